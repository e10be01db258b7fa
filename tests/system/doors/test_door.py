#!/usr/bin/python3
"""A door for the door tests. argv[1] is where it writes its report (its
argv, its folder and the drop files as it found them), argv[2] the folder
of the drop files; then, by the words that follow:
  exit=N    end with code N
  ask       show "Door says hi" and read one line
  city=X    write X as the user's city into USERS (the users.dat given by
            users=USERS before it; the record by the user number in door32.sys)
  wait      write "door waiting" and sleep, with a child of its own and a
            TERM handler that writes argv[1] + ".term"
  hi        write "hi" on the connection handle that door32.sys names
"""
import json
import os
import signal
import struct
import subprocess
import sys
import time

report = sys.argv[1]
temp = sys.argv[2]
words = sys.argv[3:]
files = {}
for name in ("DORINFO1.DEF", "DOOR.SYS", "CHAIN.TXT", "pipedoor.ini", "door32.sys"):
    path = os.path.join(temp, name)
    if os.path.exists(path):
        files[name] = open(path, "rb").read().hex()
users = None
with open(report, "w") as f:
    json.dump({"argv": sys.argv[1:], "cwd": os.getcwd(), "files": files}, f)

for w in words:
    if w.startswith("exit="):
        sys.exit(int(w[5:]))
    if w == "ask":
        sys.stdout.write("Door says hi\r\n")
        sys.stdout.flush()
        line = sys.stdin.readline()
        with open(report + ".answer", "w") as f:
            f.write(line)
    if w.startswith("users="):
        users = w[6:]
    if w.startswith("city="):
        door32 = bytes.fromhex(files["door32.sys"]).decode().split("\n")
        number = int(door32[4])
        with open(users, "r+b") as f:
            f.seek((number - 1) * 1536 + 202)
            city = w[5:].encode()
            f.write(bytes([len(city)]) + city.ljust(25, b"\0"))
    if w == "hi":
        handle = int(bytes.fromhex(files["door32.sys"]).decode().split("\n")[1])
        os.write(handle, b"hi")
    if w == "wait":
        def term(*_):
            open(report + ".term", "w").write("marker")
            sys.exit(0)
        signal.signal(signal.SIGTERM, term)
        child = subprocess.Popen(["sleep", "1000"])
        open(report + ".pids", "w").write("%d %d" % (os.getpid(), child.pid))
        sys.stdout.write("door waiting\r\n")
        sys.stdout.flush()
        time.sleep(1000)
