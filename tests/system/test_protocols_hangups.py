"""A caller who hangs up in the middle of a transfer through kis: the built-in
XMODEM, YMODEM and ZMODEM end the transfer and the node ends with the call,
although kis keeps the node's pseudo-terminal open (the line itself shows
nothing; only the hang-up signal tells). lrzsz is the caller's program,
relayed over the telnet connection and killed with it."""
import os
import pathlib
import select
import shutil
import signal
import socket
import subprocess

import pexpect
import pyte
import pytest

import general_support as gs
import kelvox_root as kr
import logon_support as ls
from kis_support import Caller as TelnetCaller
from kis_support import Kis
from test_filebase_transfers import install_menu, uploads_with
from test_filebase_upload import records

# Bytes of the transfer relayed before the caller hangs up: well under way,
# far from its end.
UNDER_WAY = 256 * 1024
SIZE = 4 * 1024 * 1024


class TelnetProc:
    """The part of a pexpect child that kelvox_root.Caller uses, over a
    telnet connection to kis: what the node shows, decoded."""

    def __init__(self, port):
        self.telnet = TelnetCaller(port, cols=80, rows=25, ttype=b"ANSI")
        self.taken = 0
        self.closed = False

    def fresh(self):
        data = bytes(self.telnet.data[self.taken:])
        self.taken = len(self.telnet.data)
        return data

    def read_nonblocking(self, size, timeout):
        if not self.telnet.pump(timeout):
            self.closed = True
            raise pexpect.EOF("kis closed the call")
        data = self.fresh()
        if not data:
            raise pexpect.TIMEOUT("nothing yet")
        return data

    def send(self, text):
        self.telnet.write(text.encode("latin-1") if isinstance(text, str) else text)

    def isalive(self):
        return not self.closed

    def hang_up(self):
        self.telnet.close()
        self.closed = True


class KisCaller(kr.Caller):
    def __init__(self, port):
        self.root = None
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.transcript = ""
        self.mark = 0
        self.proc = TelnetProc(port)


def relay_then_hang_up(caller, program, cwd):
    """Runs an lrzsz program on the caller's end of the call until UNDER_WAY
    bytes have passed either way, then hangs up and kills it."""
    line = caller.proc.telnet
    ours, theirs = socket.socketpair()
    peer = subprocess.Popen(list(program), stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL, cwd=cwd)
    theirs.close()
    line.sock.setblocking(False)
    ours.setblocking(False)
    to_line, to_peer = bytearray(), bytearray()
    passed = 0
    try:
        while passed < UNDER_WAY:
            assert peer.poll() is None, "%s ended after %d bytes" % (program[0], passed)
            writers = ([line.sock] if to_line else []) + ([ours] if to_peer else [])
            readable, writable, _ = select.select([line.sock, ours], writers, [], 0.05)
            if line.sock in readable:
                chunk = line.sock.recv(65536)
                assert chunk, "kis closed the call"
                line.feed(chunk)
                fresh = caller.proc.fresh()
                passed += len(fresh)
                to_peer += fresh
            if ours in readable:
                data = ours.recv(65536)
                assert data, "%s closed its line" % program[0]
                passed += len(data)
                to_line += data.replace(b"\xff", b"\xff\xff")
            if line.sock in writable:
                del to_line[:line.sock.send(to_line)]
            if ours in writable:
                del to_peer[:ours.send(to_peer)]
    finally:
        caller.proc.hang_up()
        peer.send_signal(signal.SIGKILL)
        peer.wait()
        ours.close()


@pytest.fixture
def served(bin_dir):
    root = ls.make_root()
    ls.add_user(root, "Ann", "Secret12")
    top = pathlib.Path(root).parent
    kis = Kis(bin_dir / "kis", pathlib.Path(root), top, node=bin_dir / "kelvox")
    yield root, kis
    kis.stop()
    shutil.rmtree(top, ignore_errors=True)


def call(kis):
    caller = KisCaller(kis.port)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    return caller


def ends_with_the_call(kis):
    kis.wait_log(r"node \d+ hung up")
    # The bound only keeps a failure from hanging the run: the waits of the
    # protocols on a silent line are 10 to 90 s, a hang-up ends far sooner.
    kis.wait_log(r"node \d+ ended, exit code", timeout=40)


# key, the caller's sender, the caller's receiver (in its own folder).
PROTOCOLS = [
    ("X", ["sx", "-k", "big.bin"], ["rx", "-c", "got.bin"]),
    ("Y", ["sb", "big.bin"], ["rb"]),
    ("Z", ["sz", "big.bin"], ["rz"]),
]


@pytest.mark.parametrize("key,sender,receiver", PROTOCOLS, ids=["xmodem", "ymodem", "zmodem"])
def test_a_hang_up_during_an_upload_ends_the_node(served, tmp_path, key, sender, receiver):
    root, kis = served
    uploads_with(root, key.encode())
    (tmp_path / "big.bin").write_bytes(os.urandom(SIZE))
    caller = call(kis)
    gs.command(caller, "U")
    if key == "X":
        caller.answer("Name of the file to upload: ", "big.bin\r")
    caller.answer("(S)tart or (A)bort: ", "S")
    relay_then_hang_up(caller, sender, str(tmp_path))
    ends_with_the_call(kis)
    assert not os.path.exists(gs.data(root, "general.dir")) or records(root) == []
    assert not os.path.exists(os.path.join(root, "files", "general", "big.bin"))


@pytest.mark.parametrize("key,sender,receiver", PROTOCOLS, ids=["xmodem", "ymodem", "zmodem"])
def test_a_hang_up_during_a_download_ends_the_node(served, tmp_path, key, sender, receiver):
    root, kis = served
    path = os.path.join(root, "files", "general", "big.bin")
    with open(path, "wb") as f:
        f.write(os.urandom(SIZE))
    install_menu(root, [("D", "F3", "/PROT=%s /NOPROMPT %s" % (key, path))])
    caller = call(kis)
    gs.command(caller, "D")
    relay_then_hang_up(caller, receiver, str(tmp_path))
    ends_with_the_call(kis)
