#!/usr/bin/python3
"""Accepts one TCP connection on an ephemeral loopback port and reports what
arrived. Prints "PORT <n>" first; after the peer closes, prints
"LEN <count> MD5 <hex> HEAD <hex of the first 32 bytes>".

--slow makes the reader start late, so that a sender meets a full socket
buffer and has to finish its write in several sends."""
import hashlib
import socket
import sys
import time

slow = "--slow" in sys.argv
family = socket.AF_INET6 if "--v6" in sys.argv else socket.AF_INET
ls = socket.socket(family, socket.SOCK_STREAM)
ls.bind(("::1" if family == socket.AF_INET6 else "127.0.0.1", 0))
ls.listen(1)
print("PORT", ls.getsockname()[1], flush=True)
ls.settimeout(30)
conn, _ = ls.accept()
if slow:
    time.sleep(0.5)
md5 = hashlib.md5()
total = 0
head = b""
while True:
    data = conn.recv(65536)
    if not data:
        break
    if len(head) < 32:
        head += data[: 32 - len(head)]
    md5.update(data)
    total += len(data)
print("LEN", total, "MD5", md5.hexdigest(), "HEAD", head.hex(), flush=True)
