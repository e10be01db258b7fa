#!/usr/bin/python3
"""Node start-up through kis against the cost of starting any program on a
pseudo-terminal, measured in the same run.

Callers: 50 telnet callers connect at once to kis serving a fresh BBS root
made by kinstall; each is timed from its connect to the log-on screen's
first prompt (the first question the caller must answer), answering the
node's terminal probe at once as a terminal would. What a caller's time
holds: kis's accept and telnet negotiation, the pseudo-terminal, fork and
exec of kelvox, the node's start (configuration, node file, log) and the
log-on screen up to that prompt.
Baseline: 50 at once of fork, pseudo-terminal and exec of /bin/true (os.forkpty
and execv from this process), each timed to the program's end.
Median of 5 runs (each run's median and worst, then their medians); the
ratios are callers / baseline. Goal: worst under 200 ms at 50 callers.
Also the resident memory of a node waiting at that prompt (VmRSS, and PSS,
which shares the pages of the program among the nodes) and of kis.
Figures only, not a test.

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
RUNS = 5
PROBE = b"\x1b[6n"
# The first question of the log-on screen, whichever the settings ask first.
FIRST_PROMPTS = (b"Character set: ", b"Which terminal do you use?", b"Name or user number: ")


def proc_kib(pid, name, field):
    """A figure (KiB) of /proc/<pid>/<name>, such as VmRSS of status or Pss
    of smaps_rollup; 0 when it cannot be read."""
    try:
        for line in pathlib.Path("/proc/%d/%s" % (pid, name)).read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    kids = []
    for task in pathlib.Path("/proc/%d/task" % pid).iterdir():
        kids += [int(p) for p in (task / "children").read_text().split()]
    return kids


def baseline():
    """Milliseconds of each of CALLERS fork+pty+exec of /bin/true, at once."""
    sel = selectors.DefaultSelector()
    starts, ends = {}, {}
    for i in range(CALLERS):
        starts[i] = time.perf_counter()
        pid, fd = os.forkpty()
        if pid == 0:
            try:
                os.execv("/bin/true", ["/bin/true"])
            finally:
                os._exit(127)
        sel.register(fd, selectors.EVENT_READ, (i, pid))
    while len(ends) < CALLERS:
        for key, _ in sel.select(5):
            i, pid = key.data
            try:
                data = os.read(key.fd, 1024)
            except OSError:
                data = b""
            if not data:
                os.waitpid(pid, 0)
                ends[i] = time.perf_counter()
                sel.unregister(key.fd)
                os.close(key.fd)
    sel.close()
    return sorted((ends[i] - starts[i]) * 1000 for i in range(CALLERS))


def callers(port):
    """Milliseconds from the connect to the first prompt of each caller, and
    the sockets (still open)."""
    # One thread drives every caller, so the figures are the server's and
    # not the scheduling of many client threads.
    sel = selectors.DefaultSelector()
    starts, firsts, socks = {}, {}, []
    probes = [0] * CALLERS
    for i in range(CALLERS):
        s = socket.socket()
        s.setblocking(False)
        starts[i] = time.perf_counter()
        s.connect_ex(("127.0.0.1", port))
        socks.append(s)
        sel.register(s, selectors.EVENT_WRITE, i)
    line = [None] * CALLERS
    deadline = time.monotonic() + 60
    while len(firsts) < CALLERS and time.monotonic() < deadline:
        for key, _ in sel.select(0.5):
            i = key.data
            if line[i] is None:
                if key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                    sel.unregister(key.fileobj)
                    continue
                key.fileobj.setblocking(True)
                line[i] = Caller(port, cols=80, rows=25, ttype=b"ANSI", sock=key.fileobj)
                sel.modify(key.fileobj, selectors.EVENT_READ, i)
                continue
            chunk = key.fileobj.recv(65536)
            if not chunk:
                sel.unregister(key.fileobj)
                continue
            c = line[i]
            c.feed(chunk)
            # Every position question answered at once, as a terminal does.
            asked = bytes(c.data).count(PROBE)
            while probes[i] < asked:
                c.write(b"\x1b[25;80R")
                probes[i] += 1
            if i not in firsts and any(p in c.data for p in FIRST_PROMPTS):
                firsts[i] = time.perf_counter()
                sel.unregister(key.fileobj)
    sel.close()
    return sorted((firsts[i] - starts[i]) * 1000 for i in firsts), socks


def wait_idle(kis, timeout=60):
    deadline = time.monotonic() + timeout
    while children(kis.pid) and time.monotonic() < deadline:
        time.sleep(0.05)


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

            runs = []
            memory = None
            for run in range(RUNS):
                base = baseline()
                got, socks = callers(port)
                if memory is None:
                    # The nodes settle at their prompt before they are measured.
                    time.sleep(1.0)
                    nodes = children(kis.pid)
                    memory = (sorted(proc_kib(p, "status", "VmRSS") for p in nodes),
                              sorted(proc_kib(p, "smaps_rollup", "Pss") for p in nodes),
                              proc_kib(kis.pid, "status", "VmRSS"))
                for s in socks:
                    s.close()
                runs.append((len(got), got, base))
                wait_idle(kis)

            print("%d callers at once through kis against %d fork+pty+exec of /bin/true, median of %d runs"
                  % (CALLERS, CALLERS, RUNS))
            reached = min(r[0] for r in runs)
            print("  callers reaching the first prompt: at least %d of %d in every run" % (reached, CALLERS))
            if reached:
                med = statistics.median(statistics.median(r[1]) for r in runs)
                worst = statistics.median(r[1][-1] for r in runs)
                bmed = statistics.median(statistics.median(r[2]) for r in runs)
                bworst = statistics.median(r[2][-1] for r in runs)
                print("  connect to the first prompt: median %.1f ms, worst %.1f ms (goal worst < 200 ms: %s)"
                      % (med, worst, "met" if worst < 200 else "NOT met"))
                print("  the worst of any run: %.1f ms" % max(r[1][-1] for r in runs))
                print("  fork+pty+exec of /bin/true:  median %.1f ms, worst %.1f ms" % (bmed, bworst))
                print("  ratio callers / baseline: median %.1f, worst %.1f" % (med / bmed, worst / bworst))
            rss, pss, kis_rss = memory
            if rss:
                print("  node memory at the prompt: resident (VmRSS) median %.2f MiB, largest %.2f MiB; "
                      "proportional (PSS) median %.2f MiB; %d nodes"
                      % (statistics.median(rss) / 1024, rss[-1] / 1024, statistics.median(pss) / 1024, len(rss)))
            print("  kis resident memory: %.2f MiB" % (kis_rss / 1024))
        finally:
            kis.terminate()
            kis.wait(30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
