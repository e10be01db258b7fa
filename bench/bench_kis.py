#!/usr/bin/python3
"""Node start-up through kis: 50 telnet callers connect at once to a fresh
BBS root made by kinstall; prints the median and the worst time from the
connect to the first byte of the log-on screen, and the resident memory of
a node and of kis. Goals: median under 30 ms, worst under 200 ms, a node
under 6 MiB. Figures only, not a test.

Usage: bench_kis.py [build folder]   (default build-release)
"""
import os
import pathlib
import re
import selectors
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE / "tests" / "system"))
from kis_support import Caller  # noqa: E402  the RFC 854 caller of the system tests

CALLERS = 50


def rss_kib(pid):
    for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def children(pid):
    kids = []
    for task in pathlib.Path("/proc/%d/task" % pid).iterdir():
        kids += [int(p) for p in (task / "children").read_text().split()]
    return kids


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else SOURCE / "build-release").resolve()
    bin_dir = build / "bin"
    for prog in ("kis", "kinstall", "kelvox"):
        if not (bin_dir / prog).exists():
            print("bench_kis: %s is missing; build the Release build first" % (bin_dir / prog))
            return 1

    with tempfile.TemporaryDirectory(prefix="kisbench") as tmp:
        root = pathlib.Path(tmp) / "bbs"
        subprocess.run([str(bin_dir / "kinstall"), "--nodes", str(CALLERS + 5), str(root)], check=True,
                       stdout=subprocess.DEVNULL)
        kis = subprocess.Popen([str(bin_dir / "kis"), "--port=0", str(root)], stdout=subprocess.DEVNULL)
        try:
            log = root / "logs" / "kis.log"
            deadline = time.monotonic() + 10
            while not (log.exists() and "listening on" in log.read_text()):
                assert time.monotonic() < deadline and kis.poll() is None, "kis did not start"
                time.sleep(0.01)
            port = int(re.search(r"listening on [0-9.]+:(\d+)", log.read_text()).group(1))

            # One thread drives every caller, so the figures are the
            # server's and not the scheduling of many client threads.
            sel = selectors.DefaultSelector()
            starts, firsts, socks = {}, {}, []
            for i in range(CALLERS):
                s = socket.socket()
                s.setblocking(False)
                starts[i] = time.perf_counter()
                s.connect_ex(("127.0.0.1", port))
                socks.append(s)
                sel.register(s, selectors.EVENT_WRITE, i)
            callers = [None] * CALLERS
            deadline = time.monotonic() + 30
            while len(firsts) < CALLERS and time.monotonic() < deadline:
                for key, events in sel.select(0.5):
                    i = key.data
                    if callers[i] is None:
                        if key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                            sel.unregister(key.fileobj)
                            continue
                        # Connected: from now on, a caller reading.
                        key.fileobj.setblocking(True)
                        callers[i] = Caller(port, cols=80, rows=25, ttype=b"ANSI", sock=key.fileobj)
                        sel.modify(key.fileobj, selectors.EVENT_READ, i)
                        continue
                    chunk = key.fileobj.recv(65536)
                    if not chunk:
                        sel.unregister(key.fileobj)
                        continue
                    callers[i].feed(chunk)
                    if callers[i].data and i not in firsts:
                        firsts[i] = time.perf_counter()
            sel.close()
            got = sorted((firsts[i] - starts[i]) * 1000 for i in firsts)

            # Let the nodes settle at their log-on screen before measuring.
            time.sleep(1.0)
            nodes = children(kis.pid)
            node_rss = sorted(rss_kib(p) for p in nodes)
            kis_rss = rss_kib(kis.pid)

            print("callers: %d at once, %d reached the log-on screen" % (CALLERS, len(got)))
            if got:
                print("connect to first byte: median %.1f ms (goal < 30), worst %.1f ms (goal < 200)"
                      % (statistics.median(got), got[-1]))
            if node_rss:
                print("node resident memory: median %.2f MiB, largest %.2f MiB (goal < 6 MiB), %d nodes"
                      % (statistics.median(node_rss) / 1024, node_rss[-1] / 1024, len(node_rss)))
            print("kis resident memory: %.2f MiB" % (kis_rss / 1024))
            for s in socks:
                s.close()
        finally:
            kis.terminate()
            kis.wait(30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
