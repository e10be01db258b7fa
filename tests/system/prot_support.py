"""Runs a built-in transfer protocol (tests/tools/prot_run) against an lrzsz
program: the two are joined by a socketpair, or through a relay that can
flip bytes in both directions or cut the line after a number of bytes."""
import fcntl
import os
import pathlib
import random
import select
import selectors
import socket
import subprocess
import time

from conftest import BIN

PROT_RUN = BIN / "prot_run"
# Far longer than any transfer here takes; only a hung run reaches it.
RUN_TIMEOUT = 240


def make_file(path, size, seed=1):
    """A file of size pseudo-random bytes (the same for the same seed)."""
    data = random.Random(seed).randbytes(size)
    pathlib.Path(path).write_bytes(data)
    return data


class Result:
    def __init__(self, ours, peer, events, status):
        self.ours = ours        # exit code of prot_run
        self.peer = peer        # exit code of the lrzsz program
        self.events = events    # DSZ lines and "> name" lines of our log
        self.status = status    # our final ProtocolStatus
        self.ended = time.monotonic()

    def codes(self):
        """The first letter of each final event line, in order."""
        return [e.split()[0] for e in self.events if not e.startswith(">")]

    def errors(self):
        """The error count of each final event line, in order."""
        return [int(e.split()[6]) for e in self.events if not e.startswith(">")]


def _read_log(log):
    lines = pathlib.Path(log).read_text().splitlines() if os.path.exists(log) else []
    status = None
    events = []
    for line in lines:
        if line.startswith("status "):
            status = int(line.split()[1])
        else:
            events.append(line)
    return events, status


def _spawn(cmd, sock, cwd, env):
    return subprocess.Popen(cmd, stdin=sock.fileno(), stdout=sock.fileno(),
                            stderr=subprocess.DEVNULL, cwd=cwd, env=env)


def _wait_all(procs, deadline):
    codes = []
    for p in procs:
        try:
            codes.append(p.wait(timeout=max(1, deadline - time.monotonic())))
        except subprocess.TimeoutExpired:
            for q in procs:
                q.kill()
            raise AssertionError("transfer did not end within %d s" % RUN_TIMEOUT)
    return codes


def run(tmp, proto, direction, our_args, peer_cmd, peer_cwd, relay=None):
    """Runs prot_run PROTO DIRECTION OUR_ARGS against PEER_CMD (a list, run
    in PEER_CWD). relay: None for a direct socketpair, else a Relay."""
    log = os.path.join(str(tmp), "prot.log")
    if os.path.exists(log):
        os.unlink(log)
    env = dict(os.environ, TZ="UTC")
    ours_cmd = [str(PROT_RUN), proto, direction, "--log", log] + list(our_args)
    deadline = time.monotonic() + RUN_TIMEOUT
    if relay is None:
        a, b = socket.socketpair()
        ours = _spawn(ours_cmd, a, str(tmp), env)
        peer = _spawn(peer_cmd, b, str(peer_cwd), env)
        a.close()
        b.close()
        codes = _wait_all([ours, peer], deadline)
    else:
        a, a_relay = socket.socketpair()
        b, b_relay = socket.socketpair()
        ours = _spawn(ours_cmd, a, str(tmp), env)
        peer = _spawn(peer_cmd, b, str(peer_cwd), env)
        a.close()
        b.close()
        relay.pump(a_relay, b_relay, peer, deadline)
        codes = _wait_all([ours, peer], deadline)
    events, status = _read_log(log)
    return Result(codes[0], codes[1], events, status)


def damaged_line_delivers(tmp_path, proto, direction, peer, ours, flip_a, flip_b, size=60000, first_a=0):
    """Runs one transfer through a Relay that damages bytes both ways and
    checks that the file arrived whole (XMODEM: plus its padding)."""
    data = make_file(tmp_path / "src.bin", size)
    (tmp_path / "dest").mkdir()
    (tmp_path / "peer").mkdir()
    sending = direction == "send"
    peer_cwd = tmp_path / "peer" if sending else tmp_path
    relay = Relay(flip_a=flip_a, flip_b=flip_b, first_a=first_a)
    r = run(tmp_path, proto, direction, ours, peer, peer_cwd, relay=relay)
    assert relay.flips["A"] > 0 and relay.flips["B"] > 0, relay.flips
    assert (r.ours, r.status) == (0, 0), (r.ours, r.status, r.events)
    where = tmp_path / "peer" if sending else (tmp_path if proto == "xmodem" else tmp_path / "dest")
    received = (where / ("got.bin" if proto == "xmodem" else "src.bin")).read_bytes()
    if proto == "xmodem":
        assert received[:size] == data and set(received[size:]) <= {0x1a}, "damaged XMODEM file"
    else:
        assert received == data, "damaged file"


class Relay:
    """Passes bytes between our side (A) and the peer (B). About every
    flip_a-th byte from A and flip_b-th byte from B has one bit inverted (0: none);
    once kill_after bytes came from kill_from, the peer is killed and the
    line closed."""

    def __init__(self, flip_a=0, flip_b=0, kill_after=0, kill_from="A", seed=7, first_a=0):
        self.every = {"A": flip_a, "B": flip_b}
        self.first_a = first_a  # byte of A's first flip, when not a random one
        self.kill_after = kill_after
        self.kill_from = kill_from
        self.rnd = random.Random(seed)
        self.flips = {"A": 0, "B": 0}
        self.killed_at = None

    def _gap(self, side):
        # Gaps of 1/2 to 3/2 of the interval: a fixed period could keep
        # hitting the same byte of equal-sized headers.
        every = self.every[side]
        return self.rnd.randint(max(1, every // 2), every * 3 // 2) if every else 0

    def _flip(self, side, data, counter):
        if not self.every[side]:
            return data, counter
        buf = bytearray(data)
        for i in range(len(buf)):
            counter -= 1
            if counter <= 0:
                counter = self._gap(side)
                buf[i] ^= 1 << self.rnd.randrange(8)
                self.flips[side] += 1
        return bytes(buf), counter

    def pump(self, a, b, peer, deadline):
        sel = selectors.DefaultSelector()
        sel.register(a, selectors.EVENT_READ, ("A", b))
        sel.register(b, selectors.EVENT_READ, ("B", a))
        counters = {"A": self.first_a or self._gap("A"), "B": self._gap("B")}
        moved = {"A": 0, "B": 0}
        open_ends = 2
        while open_ends and time.monotonic() < deadline:
            for key, _ in sel.select(1):
                side, other = key.data
                try:
                    data = key.fileobj.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(key.fileobj)
                    try:
                        other.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
                    open_ends -= 1
                    continue
                moved[side] += len(data)
                data, counters[side] = self._flip(side, data, counters[side])
                try:
                    other.sendall(data)
                except OSError:
                    pass
                if self.kill_after and moved[self.kill_from] >= self.kill_after:
                    peer.kill()
                    peer.wait()
                    self.killed_at = time.monotonic()
                    # The line goes too, as when a caller drops.
                    sel.close()
                    a.close()
                    b.close()
                    return
        a.close()
        b.close()


class SlowLine:
    """A slow line with a deep buffer: it takes all that our side (A) sends
    at once and passes it on to the peer at rate bytes a second; the peer's
    answers pass at once. After a ZRPOS the peer still reads what was
    queued before it, as over a modem with a large buffer or a slow link."""

    def __init__(self, rate):
        self.rate = rate

    def pump(self, a, b, peer, deadline):
        sel = selectors.DefaultSelector()
        sel.register(a, selectors.EVENT_READ, "A")
        sel.register(b, selectors.EVENT_READ, "B")
        queued = bytearray()
        passed = 0
        start = time.monotonic()
        open_ends = 2
        a_ended = False
        while (open_ends or queued) and time.monotonic() < deadline:
            for key, _ in sel.select(0.005):
                try:
                    data = key.fileobj.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(key.fileobj)
                    open_ends -= 1
                    if key.data == "A":
                        a_ended = True
                    else:
                        queued.clear()  # the peer is gone: nothing more reaches it
                        try:
                            a.shutdown(socket.SHUT_WR)
                        except OSError:
                            pass
                elif key.data == "A":
                    queued += data
                else:
                    try:
                        a.sendall(data)
                    except OSError:
                        pass
            room = int((time.monotonic() - start) * self.rate) - passed
            if queued and room > 0:
                chunk = bytes(queued[:room])
                del queued[:len(chunk)]
                passed += len(chunk)
                try:
                    b.sendall(chunk)
                except OSError:
                    queued.clear()
            if a_ended and not queued:
                try:
                    b.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                a_ended = False
        a.close()
        b.close()


def line_peer(caller, program, cwd, timeout=150):
    """Runs an lrzsz program on the caller's end of the node's line until it
    ends, through a socket relayed to the pseudo-terminal (given the terminal
    itself it would set the node's own line modes)."""
    ours, theirs = socket.socketpair()
    err_path = os.path.join(cwd, "..", "peer.err")
    with open(err_path, "wb") as err:
        peer = subprocess.Popen(list(program), stdin=theirs, stdout=theirs, stderr=err, cwd=cwd)
    theirs.close()
    line = caller.proc.child_fd
    relayed = bytearray()
    # Both ends are written only when select says they take bytes, so the
    # relay never blocks on one while the other waits for it.
    to_line, to_peer = bytearray(), bytearray()
    line_flags = fcntl.fcntl(line, fcntl.F_GETFL)
    fcntl.fcntl(line, fcntl.F_SETFL, line_flags | os.O_NONBLOCK)
    ours.setblocking(False)
    # lrzsz's own retries end a stuck transfer well within this; past it
    # the test fails with what passed rather than hanging the run.
    deadline = time.monotonic() + timeout
    try:
        try:
            while peer.poll() is None:
                if time.monotonic() > deadline:
                    peer.kill()
                    peer.wait()
                    raise AssertionError("%s still running after %d s; the line's last bytes: %r; its log: %r"
                                         % (program[0], timeout, bytes(relayed[-600:]),
                                            open(err_path, "rb").read()[-2000:]))
                readers = ([line] if len(to_peer) < 1 << 20 else []) + \
                    ([ours] if len(to_line) < 1 << 20 else [])
                writers = ([line] if to_line else []) + ([ours] if to_peer else [])
                readable, writable, _ = select.select(readers, writers, [], 0.05)
                if line in readable:
                    data = os.read(line, 65536)
                    if not data:
                        break
                    relayed += data
                    to_peer += data
                if ours in readable:
                    to_line += ours.recv(65536)
                if line in writable:
                    del to_line[:os.write(line, to_line)]
                if ours in writable:
                    del to_peer[:ours.send(to_peer)]
        except OSError:   # the peer closed its end with bytes unread: it has ended
            pass
        status = peer.wait(timeout=90)
        # What the peer sent last still goes to the node.
        try:
            while True:
                data = ours.recv(65536)
                if not data:
                    break
                to_line += data
        except OSError:
            pass
        ours.close()
        end = time.monotonic() + 10
        while to_line and time.monotonic() < end:
            try:
                del to_line[:os.write(line, to_line)]
            except BlockingIOError:
                select.select([], [line], [], 0.05)
            except OSError:
                break
    finally:
        fcntl.fcntl(line, fcntl.F_SETFL, line_flags)
    assert status == 0, open(err_path, "rb").read()[-2000:]
    # The peer reads on after the node's last ZMODEM header (ZFIN, then "OO"
    # if it came) until it has ended: what the node showed by then went to
    # the peer. It is put on the caller's screen, as the caller's terminal
    # program shows what comes after its transfer.
    fin = relayed.rfind(b"**\x18B08")
    cr = relayed.find(b"\r", fin) if fin >= 0 else -1
    if cr >= 0:
        rest = bytes(relayed[cr + 2:])
        for closing in (b"\x11", b"OO"):
            if rest.startswith(closing):
                rest = rest[len(closing):]
        caller.show(rest)
