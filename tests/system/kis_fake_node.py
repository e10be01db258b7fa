#!/usr/bin/python3
"""A stand-in for the kelvox node that kis starts in the system tests.

It takes its node the way kelvox does (chat<N>.dat created exclusively in
the data folder with its process id in the record, erased at the end), reports what it was given (command
line, terminal size, TERM) in $KIS_FAKE_OUT/node<N>.json, writes a line to its error output, shows a small
log-on screen, and appends every byte it reads to $KIS_FAKE_OUT/in<N>.bin.
KIS_FAKE_MODE=bytes-out also writes the bytes 0..255 after its screen.
In screen mode the key "q" ends it with exit code 3; a hang-up (SIGHUP) or
the end of its input ends it with 0.
"""
import fcntl
import json
import os
import signal
import struct
import sys
import termios

OUT = os.environ["KIS_FAKE_OUT"]
DATA = os.environ["KIS_FAKE_DATA"]
MODE = os.environ.get("KIS_FAKE_MODE", "screen")

node = 0
for a in sys.argv[1:]:
    if a.upper().startswith("-N"):
        node = int(a[2:])
chat = os.path.join(DATA, "chat%d.dat" % node)


def size():
    rows, cols, _, _ = struct.unpack("HHHH", fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8))
    return cols, rows


def finish(code):
    try:
        os.unlink(chat)
    except FileNotFoundError:
        pass
    os._exit(code)


def out(data):
    os.write(1, data)


def stale():
    """A node file whose process no longer runs (kelvox also checks the
    program's name)."""
    try:
        with open(chat, "rb") as f:
            rec = f.read()
        os.kill(struct.unpack_from("<i", rec, 127)[0], 0)
    except ProcessLookupError:
        return True
    except (OSError, struct.error):
        pass
    return False


for attempt in (1, 2):
    try:
        fd = os.open(chat, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o660)
        # The node record (131 bytes): Active at 0, the process id at 127.
        os.write(fd, b"\1" + b"\0" * 126 + struct.pack("<i", os.getpid()))
        os.close(fd)
        break
    except FileExistsError:
        if attempt == 1 and stale():
            os.unlink(chat)
            continue
        out(b"BUSY\r\n")
        os._exit(0)

signal.signal(signal.SIGHUP, lambda *_: finish(0))
signal.signal(signal.SIGWINCH, lambda *_: out(b"SIZE %dx%d\r\n" % size()))

cols, rows = size()
report = {
    "argv": sys.argv[1:],
    "cols": cols,
    "rows": rows,
    "term": os.environ.get("TERM", ""),
    "pid": os.getpid(),
    "sid": os.getsid(0),
    "cwd": os.getcwd(),
}
tmp = os.path.join(OUT, "node%d.json.tmp" % node)
with open(tmp, "w") as f:
    json.dump(report, f)
os.rename(tmp, os.path.join(OUT, "node%d.json" % node))

os.write(2, b"fake node %d: a line on the error output\n" % node)
out(b"\x1b[2J\x1b[HFAKE NODE %d %dx%d\r\nLogin: " % (node, cols, rows))
if MODE == "bytes-out":
    out(bytes(range(256)) + b"<END>")

dump = os.path.join(OUT, "in%d.bin" % node)
while True:
    try:
        data = os.read(0, 4096)
    except OSError:
        data = b""
    if not data:
        finish(0)
    with open(dump, "ab") as f:
        f.write(data)
    if MODE == "screen" and b"q" in data:
        out(b"\r\nBye\r\n")
        finish(3)
