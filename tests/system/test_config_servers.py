"""The server editor of kelvox -CFG on a pseudo-terminal read by pyte: each
type's new record is read at its byte offsets (a table written from the
record's layout), the TELNET form leaves out what telnet does not use, and
a TELNET server added on a free port is served by kis to a telnet client."""
import os
import pathlib
import re
import select
import socket
import struct
import subprocess
import time

import pytest

import kelvox_root as kr
import logon_support as ls
from test_menus_kis import TelnetCaller

ESC, DOWN, CTRL_Y = "\x1b", "\x1b[B", "\x19"
SIZE = 384

# Type key of the new-server menu, and the record a new server of that
# type starts as: (offset, bytes).
COMMON = [(0, b"\x00"), (1, b"\x070.0.0.0"), (21, b"\x02::"), (61, b"\x02")]
TYPES = {
    "T": (0, [(66, b"\x06TELNET"), (75, struct.pack("<H", 23)), (77, struct.pack("<H", 8)), (79, b"\x01"),
              (80, b"\x04"), (81, struct.pack("<H", 120)), (83, struct.pack("<H", 30))]),
    "R": (1, [(66, b"\x06RLOGIN"), (75, struct.pack("<H", 513)), (80, b"\x04"), (81, struct.pack("<H", 120))]),
    "S": (2, [(66, b"\x03SSH"), (75, struct.pack("<H", 22)), (80, b"\x04"), (81, struct.pack("<H", 120))]),
    "B": (3, [(66, b"\x05BINKP"), (75, struct.pack("<H", 24554)), (88, b"\x01"), (80, b"\x00")]),
    "F": (4, [(66, b"\x03FTP"), (75, struct.pack("<H", 21)), (79, b"\x03"), (90, struct.pack("<H", 60000)),
              (92, b"\x01")]),
    "N": (5, [(66, b"\x04NNTP"), (75, struct.pack("<H", 119)), (79, b"\x03"), (178, struct.pack("<H", 563))]),
    "P": (6, [(66, b"\x04POP3"), (75, struct.pack("<H", 110)), (79, b"\x01")]),
    "M": (7, [(66, b"\x04SMTP"), (75, struct.pack("<H", 25)), (83, struct.pack("<H", 30))]),
    "H": (8, [(66, b"\x04HTTP"), (75, struct.pack("<H", 80)), (77, struct.pack("<H", 20)), (79, b"\x00")]),
}


@pytest.fixture
def root():
    root = ls.make_root(nodes=2, AskCodePage=3)
    yield root
    ls.remove_root(root)


def servers(root):
    data = open(os.path.join(root, "data", "servers.dat"), "rb").read()
    return [data[i:i + SIZE] for i in range(0, len(data), SIZE)]


def editor(root):
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    c.send("S")
    c.pump(0.4)
    c.send("S")
    assert c.wait_for("Available Servers"), c.text()
    c.pump(0.3)
    return c


def leave(c):
    for k in (ESC, ESC, ESC, "X"):
        c.send(k)
        c.pump(0.4)
    assert c.wait_exit() == 0, c.text()


def add(c, key):
    c.send("/")
    assert c.wait_for("Insert New Server"), c.text()
    c.pump(0.2)
    c.send("I")
    assert c.wait_for("Terminal (RLOGIN)"), c.text()
    c.pump(0.2)
    c.send(key)
    c.pump(0.5)


def test_each_type_starts_with_its_own_values(root):
    before = servers(root)
    c = editor(root)
    for key in TYPES:
        add(c, key)
    # The last added, HTTP, on the first line of the list.
    first = c.screen.display[8]
    assert first[11:14] == "No " and "HTTP" in first and "   80  Yes   Yes" in first, first
    leave(c)
    recs = servers(root)
    assert len(recs) == len(before) + len(TYPES)
    # Each was put at the cursor, the first line: the last added comes first.
    for rec, (key, (stype, fields)) in zip(recs, reversed(list(TYPES.items()))):
        assert struct.unpack_from("<i", rec, 62)[0] == stype, key
        for off, data in COMMON + fields:
            assert rec[off:off + len(data)] == data, (key, off, rec[off:off + len(data)], data)
    http = recs[0]
    root_path = (ls.pstr(ls.read_config(root), 17) + "webroot/").encode()
    assert http[96:97 + len(root_path)] == bytes([len(root_path)]) + root_path
    assert recs[len(TYPES):] == before


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def test_a_telnet_server_added_in_the_editor_is_served_by_kis(root, bin_dir):
    port = free_port()
    c = editor(root)
    # The installed server is switched off; a new one is made on the port.
    c.send("\r")
    assert c.wait_for("Is server active?"), c.text()
    c.send("A")
    c.pump(0.2)
    c.send(ESC)
    c.pump(0.4)
    add(c, "T")
    c.send("\r")
    assert c.wait_for("Is server active?"), c.text()
    text = c.text()
    # The TELNET form: Dupe IP Limit, no Time Out and no SSL Port.
    assert "Dupe IP Limit" in text and "Time Out" not in text and "SSL Port" not in text
    assert all(line[79] == " " for line in c.screen.display)
    c.send("A")
    c.pump(0.2)
    c.send("T")  # IPV4 only (from IPV4+IPV6): the test listens on 127.0.0.1
    c.pump(0.2)
    c.send("4" + CTRL_Y + "127.0.0.1\r")
    c.pump(0.2)
    c.send("P" + CTRL_Y + str(port) + "\r")
    c.pump(0.3)
    c.send(ESC)
    c.pump(0.4)
    line = next(l for l in c.screen.display if "127.0.0.1" not in l and str(port) in l)
    assert line[11:14] == "Yes" and "Terminal (TELNET)" in line and "Yes   No" in line, line
    leave(c)
    new = servers(root)[0]
    assert new[0] == 1 and struct.unpack_from("<H", new, 75)[0] == port and new[61] == 0
    assert new[1:11] == b"\x09127.0.0.1"

    kis = subprocess.Popen([str(bin_dir / "kis"), "--node=%s" % (bin_dir / "kelvox"), root],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        out, deadline = b"", time.monotonic() + 10
        while b":%d" % port not in out and time.monotonic() < deadline:
            r, _, _ = select.select([kis.stdout], [], [], 0.2)
            if r:
                out += os.read(kis.stdout.fileno(), 4096)
        assert re.search(rb"listening on .*:%d" % port, out), out
        caller = TelnetCaller(port)
        caller.expect("name", timeout=20)
        caller.proc.terminate(force=True)
    finally:
        kis.terminate()
        kis.wait(15)
