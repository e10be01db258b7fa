#!/usr/bin/python3
"""JAM bases, like with like, as whole processes timed from start to exit.

Tossing: one packet of 10,000 echomail messages, tossed by `crashmail TOSS`
(from its inbound folder, with its settings, dupe check and statistics, into
a fresh base) against `bench_jam toss`, a small program of ours made of our
packet reader and our JAM writer, reading the same packet and writing every
message into a fresh base. Ratio ours / crashmail; goal at most 1.
Reading: `bench_jam read` (our JAM reader: every header, its subfields and
the text) over each of the two bases; ratio of our base / crashmail's base.
crashmail's JAM library writes sound bases on TOSS (its faults are in
reading; see docs/jam.md), so its base is a fair second input.
Median of 5 runs. Figures only, not a test.

Usage: bench_jam.py [build folder]   (default build-release)
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else SOURCE / "build-release").resolve()
os.environ["KELVOX_BUILD"] = str(BUILD)
sys.path.insert(0, str(SOURCE / "tests" / "system"))
from jam_support import CrashMail, echo_body, packet  # noqa: E402

COUNT = 10000
RUNS = 5
BENCH = BUILD / "bin" / "bench_jam"


def messages():
    return [{"from": "Sender %d" % i, "to": "Reader %d" % i, "subj": "Benchmark %d" % i,
             "body": echo_body("BENCH", "2:200/2 %d" % i,
                               ["Body %d" % i, "A second line of text for message %d" % i,
                                "--- bench", " * Origin: bench (2:200/2)"])}
            for i in range(COUNT)]


def timed(cmd, **kw):
    started = time.monotonic()
    r = subprocess.run(cmd, capture_output=True, timeout=600, stdin=subprocess.DEVNULL, **kw)
    took = time.monotonic() - started
    if r.returncode != 0:
        raise SystemExit("%s failed: %s" % (cmd[0], r.stdout.decode("latin-1") + r.stderr.decode("latin-1")))
    return took, r.stdout.decode("latin-1")


def count_in(base):
    """Messages in a base: records of its index (8 bytes each)."""
    return os.path.getsize(str(base) + ".jdx") // 8


def crashmail_toss(folder, data):
    base = folder / "theirs"
    cm = CrashMail(folder / "cm", {"BENCH": base})
    (cm.folder / "in" / "00000001.pkt").write_bytes(data)
    took, out = timed(["crashmail", "SETTINGS", str(cm.prefs), "TOSS", "NOSECURITY"], cwd=cm.folder)
    if count_in(base) != COUNT:
        raise SystemExit("crashmail did not toss every message: " + out)
    return took, base


def ours_toss(folder, pkt):
    base = folder / "ours"
    took, out = timed([str(BENCH), "toss", str(pkt), str(base)])
    if int(out.split()[1]) != COUNT or count_in(base) != COUNT:
        raise SystemExit("bench_jam toss did not write every message: " + out)
    return took, base


def read(base):
    took, out = timed([str(BENCH), "read", str(base)])
    if int(out.split()[1]) != COUNT:
        raise SystemExit("bench_jam read did not read every message of %s: %s" % (base, out))
    return took


def main():
    if not BENCH.exists():
        raise SystemExit("no %s: build the Release tree first" % BENCH)
    toss_ours, toss_theirs, read_ours, read_theirs = [], [], [], []
    with tempfile.TemporaryDirectory(prefix="kvx-bench-jam-") as tmp:
        tmp = pathlib.Path(tmp)
        data = packet(messages())
        pkt = tmp / "bench.pkt"
        pkt.write_bytes(data)
        for run in range(RUNS):
            folder = tmp / ("run%d" % run)
            folder.mkdir()
            t, theirs = crashmail_toss(folder, data)
            toss_theirs.append(t)
            t, ours = ours_toss(folder, pkt)
            toss_ours.append(t)
            read_theirs.append(read(theirs))
            read_ours.append(read(ours))
    med = statistics.median
    print("JAM, whole processes, median of %d runs, one packet of %d echomail messages (%d KB)"
          % (RUNS, COUNT, len(data) // 1000))
    print("  tossing into a fresh base: bench_jam toss (our packet reader + JAM writer) %.3f s, "
          "crashmail TOSS %.3f s, ratio ours/crashmail %.2f (goal <= 1)"
          % (med(toss_ours), med(toss_theirs), med(toss_ours) / med(toss_theirs)))
    print("  reading every message with our reader: our base %.3f s, crashmail's base %.3f s, "
          "ratio %.2f" % (med(read_ours), med(read_theirs), med(read_ours) / med(read_theirs)))


if __name__ == "__main__":
    main()
