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
import statistics
import subprocess
import sys
import tempfile
import threading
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
        kis = subprocess.Popen([str(bin_dir / "kis"), "--port=0", str(root)], stdout=subprocess.PIPE)
        try:
            line = b""
            deadline = time.monotonic() + 10
            while b"listening on" not in line:
                assert time.monotonic() < deadline, "kis did not start"
                line = kis.stdout.readline()
            port = int(re.search(rb":(\d+) \(", line).group(1))

            barrier = threading.Barrier(CALLERS)
            times = [None] * CALLERS
            callers = [None] * CALLERS

            def call(i):
                barrier.wait()
                start = time.perf_counter()
                c = Caller(port, cols=80, rows=25, ttype=b"ANSI")
                while not c.data:
                    if not c.pump(5):
                        break
                times[i] = (time.perf_counter() - start) * 1000
                callers[i] = c

            threads = [threading.Thread(target=call, args=(i,)) for i in range(CALLERS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(30)
            got = sorted(t for t in times if t is not None)

            # Let the nodes settle at their log-on screen before measuring.
            time.sleep(1.0)
            for c in callers:
                if c:
                    c.pump(0)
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
            for c in callers:
                if c:
                    c.close()
        finally:
            kis.terminate()
            kis.wait(30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
