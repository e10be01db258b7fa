"""Helpers of the kis system tests: a BBS root made by hand from the record
layouts (kelvox.dat and servers.dat), kis started on it, and telnet peers."""
import os
import pathlib
import re
import select
import socket
import struct
import subprocess
import time
import warnings

import pexpect
import pyte

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import telnetlib  # noqa: E402  the standard library's own client, not ours

HERE = pathlib.Path(__file__).resolve().parent
FAKE_NODE = HERE / "kis_fake_node.py"

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31


def pstr(buf, off, cap, text):
    data = text.encode("latin-1")[:cap]
    buf[off] = len(data)
    buf[off + 1:off + 1 + len(data)] = data


def kelvox_dat(root, max_nodes):
    """kelvox.dat: version at 0, system folder at 17, data at 98, logs at 179,
    node count at 5489 (8192 bytes)."""
    b = bytearray(8192)
    pstr(b, 0, 8, "1.12 A47")
    pstr(b, 17, 80, "%s/" % root)
    pstr(b, 98, 80, "%s/data/" % root)
    pstr(b, 179, 80, "%s/logs/" % root)
    b[5489] = max_nodes
    return bytes(b)


def server_record(active=1, ipv4="127.0.0.1", ipv6="::1", adapter=0, stype=0, sid="TELNET",
                  port=0, max_allowed=8, dupe_ip=0, send_blocked=0):
    """One servers.dat record (384 bytes) at the offsets of its layout table."""
    b = bytearray(384)
    b[0] = active
    pstr(b, 1, 19, ipv4)
    pstr(b, 21, 39, ipv6)
    b[61] = adapter
    struct.pack_into("<i", b, 62, stype)
    pstr(b, 66, 8, sid)
    struct.pack_into("<H", b, 75, port)
    struct.pack_into("<H", b, 77, max_allowed)
    b[79] = dupe_ip
    b[86] = send_blocked
    return bytes(b)


def make_root(tmp, servers, max_nodes=16):
    root = pathlib.Path(tmp) / "bbs"
    for sub in ("data", "logs"):
        (root / sub).mkdir(parents=True)
    (root / "kelvox.dat").write_bytes(kelvox_dat(root, max_nodes))
    (root / "data" / "servers.dat").write_bytes(b"".join(servers))
    out = pathlib.Path(tmp) / "out"
    out.mkdir()
    return root, out


class Kis:
    """A running kis; .port is where its first telnet server listens."""

    def __init__(self, kis_bin, root, out, mode="screen", node=None, args=(), cwd=None):
        env = dict(os.environ, KIS_FAKE_OUT=str(out), KIS_FAKE_DATA=str(root / "data"),
                   KIS_FAKE_MODE=mode)
        cmd = [str(kis_bin), "--port=0", "--node=%s" % (node or FAKE_NODE), *args]
        if cwd is None:
            cmd.append(str(root))
        self.root = root
        self.out = out
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                                     cwd=cwd)
        self.lines = []
        self._pending = b""
        self.ports = []
        deadline = time.monotonic() + 10
        while not self.ports:
            line = self._line(deadline)
            assert line is not None, "kis did not start:\n" + "".join(self.lines)
            m = re.search(r"listening on \[?[0-9a-f.:]+\]?:(\d+)", line)
            if m:
                self.ports.append(int(m.group(1)))
        self.port = self.ports[0]

    def _line(self, deadline):
        """The next whole line of kis's output, or None at its end or the deadline."""
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            r, _, _ = select.select([self.proc.stdout], [], [], min(left, 0.1))
            if r:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    return None
                self._pending += chunk
        line, _, self._pending = self._pending.partition(b"\n")
        line = line.decode("latin-1") + "\n"
        self.lines.append(line)
        return line

    def wait_log(self, pattern, timeout=10):
        """The first log line from now on matching pattern."""
        deadline = time.monotonic() + timeout
        rx = re.compile(pattern)
        while True:
            line = self._line(deadline)
            assert line is not None, "no log line %r in:\n%s" % (pattern, "".join(self.lines))
            if rx.search(line):
                return line

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        rest = self._pending + self.proc.stdout.read()
        self.lines.append(rest.decode("latin-1"))
        self.proc.stdout.close()
        return self.proc.returncode


def wait_for(cond, timeout=10, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        v = cond()
        if v:
            return v
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class Caller:
    """A telnet caller written here from RFC 854: it keeps every data byte
    (the standard library's client drops NUL and DC1), answers the server's
    questions, agrees to binary both ways when binary is set, reports a
    window size and tells a terminal type. Writes double IAC."""

    def __init__(self, port, binary=True, cols=80, rows=24, ttype=b"XTERM", naws=True, source=None, sock=None):
        self.binary, self.cols, self.rows, self.ttype, self.naws = binary, cols, rows, ttype, naws
        # sock: a connection made by the caller of this (the benchmark connects many at once).
        self.sock = sock or socket.create_connection(("127.0.0.1", port), timeout=10,
                                                     source_address=(source, 0) if source else None)
        self.data = bytearray()
        self.heard = []  # (command, option) of every negotiation received
        self.raw = bytearray()
        self.state = "data"
        self.sb = bytearray()
        self.closed = False

    def _answer(self, cmd, opt):
        self.heard.append((cmd, opt))
        if cmd == DO:
            ok = (opt == NAWS and self.naws) or opt == TTYPE or (opt == BINARY and self.binary)
            self.sock.sendall(bytes([IAC, WILL if ok else WONT, opt]))
            if opt == NAWS and ok:
                self.send_size(self.cols, self.rows)
        elif cmd == WILL:
            ok = opt in (ECHO, SGA) or (opt == BINARY and self.binary)
            self.sock.sendall(bytes([IAC, DO if ok else DONT, opt]))

    def feed(self, chunk):
        """Takes bytes received from the server, answering what it asks."""
        self.raw += chunk
        for b in chunk:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    self.data.append(b)
            elif self.state == "iac":
                if b == IAC:
                    self.data.append(b)
                    self.state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self.cmd = b
                    self.state = "opt"
                elif b == SB:
                    self.sb = bytearray()
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "opt":
                self._answer(self.cmd, b)
                self.state = "data"
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sbiac"
                else:
                    self.sb.append(b)
            elif self.state == "sbiac":
                if b == SE:
                    if self.sb[:2] == bytes([TTYPE, 1]):
                        self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + self.ttype + bytes([IAC, SE]))
                    self.state = "data"
                else:
                    self.sb.append(b)
                    self.state = "sb"

    def pump(self, timeout=0.05):
        """Reads what has arrived; False once the server has closed."""
        if self.closed:
            return False
        r, _, _ = select.select([self.sock], [], [], timeout)
        if r:
            try:
                chunk = self.sock.recv(65536)
            except ConnectionResetError:
                chunk = b""
            if not chunk:
                self.closed = True
                return False
            self.feed(chunk)
        return True

    def read_until(self, marker, timeout=10):
        deadline = time.monotonic() + timeout
        while marker not in self.data:
            assert time.monotonic() < deadline, "no %r in %r" % (marker, bytes(self.data))
            assert self.pump(), "closed before %r; got %r" % (marker, bytes(self.data))
        return bytes(self.data)

    def read_to_close(self, timeout=10):
        deadline = time.monotonic() + timeout
        while self.pump():
            assert time.monotonic() < deadline, "still open; got %r" % bytes(self.data)
        return bytes(self.data)

    def send_size(self, cols, rows):
        body = struct.pack(">HH", cols, rows).replace(b"\xff", b"\xff\xff")
        self.sock.sendall(bytes([IAC, SB, NAWS]) + body + bytes([IAC, SE]))

    def write(self, data):
        self.sock.sendall(bytes(data).replace(b"\xff", b"\xff\xff"))

    def close(self):
        self.sock.close()


class LibCaller:
    """A caller through the standard library's telnetlib (its write doubles
    IAC), agreeing to binary both ways."""

    def __init__(self, port, cols=80, rows=24):
        self.cols, self.rows = cols, rows
        self.tn = telnetlib.Telnet()
        self.tn.set_option_negotiation_callback(self._negotiate)
        self.tn.open("127.0.0.1", port, timeout=10)

    def _negotiate(self, sock, cmd, opt):
        if cmd == DO_B:
            ok = opt in (bytes([NAWS]), bytes([TTYPE]), bytes([BINARY]))
            sock.sendall(bytes([IAC, WILL if ok else WONT]) + opt)
            if opt == bytes([NAWS]):
                sock.sendall(bytes([IAC, SB, NAWS]) + struct.pack(">HH", self.cols, self.rows) + bytes([IAC, SE]))
        elif cmd == WILL_B:
            ok = opt in (bytes([ECHO]), bytes([SGA]), bytes([BINARY]))
            sock.sendall(bytes([IAC, DO if ok else DONT]) + opt)
        elif cmd == SE_B and self.tn.read_sb_data()[:2] == bytes([TTYPE, 1]):
            sock.sendall(bytes([IAC, SB, TTYPE, 0]) + b"XTERM" + bytes([IAC, SE]))

    def read_until(self, marker, timeout=10):
        data = self.tn.read_until(marker, timeout)
        assert data.endswith(marker), "no %r in %r" % (marker, data)
        return data

    def write(self, data):
        self.tn.write(data)

    def close(self):
        self.tn.close()


DO_B, WILL_B, SE_B = bytes([DO]), bytes([WILL]), bytes([SE])


class TelnetCommand:
    """The inetutils telnet client on a pseudo-terminal, read through pyte."""

    def __init__(self, port, rows=24, cols=80):
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn("telnet", ["127.0.0.1", str(port)], dimensions=(rows, cols),
                                   env={"TERM": "xterm", "PATH": os.environ["PATH"]})
        self.raw = b""

    def pump(self):
        """Reads what has arrived; False once telnet has ended."""
        try:
            while True:
                chunk = self.child.read_nonblocking(65536, timeout=0.05)
                self.raw += chunk
                self.stream.feed(chunk)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False

    def shows(self, text, timeout=10):
        def seen():
            self.pump()
            return any(text in line for line in self.screen.display)
        wait_for(seen, timeout, "%r on the telnet screen" % text)

    def wait_end(self, timeout=20):
        """Everything telnet showed, once the server has closed."""
        wait_for(lambda: not self.pump(), timeout, "telnet to see the connection closed")
        return self.raw

    def close(self):
        self.child.close(force=True)
