#!/usr/bin/python3
"""kutil's PackMessageBases against `cp` of the base's four files.

Bases of 10,000 and 100,000 messages are built from the JAM layout tables
(three subfields, a MSGID among them, and two text lines each); every
fourth message is marked deleted. Each side is one whole process, timed
from its start to its exit, on a fresh copy of the base made beforehand
(warm page cache for both):
- ours: `kutil -RUN PackMessageBases -NOSCREEN` in a BBS root made by the
  installer: start-up, settings, the base lock, reading the four files,
  writing the four new ones (buffered, front to back), the renames, the
  removal of the old files, the log;
- cp: `cp` of the same four files into an empty folder.
Neither side syncs to the disk. Both are started through GNU time, which
gives the peak memory.
Printed: the median of 5 runs of each, the ratio ours / cp (goal: at most
5 at both sizes) and the peak resident memory of each process. Figures
only, not a test. (crashmaint's PACK fails on amd64 on any base of more
than one message, docs/jam.md, so it is no anchor.)

Usage: bench_kutil_pack.py [build folder]   (default build-release)
"""
import os
import pathlib
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else SOURCE / "build-release").resolve()
os.environ["KELVOX_BUILD"] = str(BUILD)
sys.path.insert(0, str(SOURCE / "tests" / "system"))
import jam_support as js  # noqa: E402
import kutil_support as ks  # noqa: E402

SIZES = (10000, 100000)
RUNS = 5
GOAL = 5.0
EXTS = (".jhr", ".jdt", ".jdx", ".jlr")


def make_base(path, count):
    f = js.JamFixture()
    for i in range(count):
        f.add([(js.SENDERNAME, b"Sender %d" % i), (js.SUBJECT, b"Pack bench %d" % i),
               (js.MSGID, b"2:200/2 %08x" % i)],
              b"Body %d\rA second line of text for message %d\r" % (i, i), to="Reader %d" % i)
    for n in range(1, count + 1, 4):
        f.delete(n)
    f.write(path)


def timed(argv, cwd=None):
    """Wall time and peak resident memory (KiB) of one whole process. GNU
    time starts it, so the figure is the program's own, not that of a copy
    of this Python process."""
    report = tempfile.NamedTemporaryFile(prefix="bench-time-")
    started = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + argv, cwd=cwd,
                       env=ks.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.monotonic() - started
    if r.returncode != 0:
        raise SystemExit("%s failed: %d" % (argv[0], r.returncode))
    return took, int(pathlib.Path(report.name).read_text().split()[-1])


def copy_base(src, dest):
    for ext in EXTS:
        shutil.copyfile(str(src) + ext, str(dest) + ext)


def measure(folder, count):
    source = folder / ("src%d" % count) / "echo"
    source.parent.mkdir()
    make_base(source, count)
    root = ks.make_root(nodes=1)
    try:
        msgs = pathlib.Path(root) / "msgs"
        rec = bytearray(ks.msg_base(1, "Bench", "echo", str(msgs) + "/"))
        rec[260] = 1
        ks.write_data(root, "mbases.dat", [bytes(rec)])
        ks.write_ini(root, "[General]\nloglevel=1\n")
        ours, theirs = [], []
        for run in range(RUNS):
            copy_base(source, msgs / "echo")
            ours.append(timed([ks.kutil_binary(), "-RUN", "PackMessageBases", "-NOSCREEN"], cwd=root))
            left = os.path.getsize(str(msgs / "echo") + ".jdx") // 8
            if left != count - (count + 3) // 4:
                raise SystemExit("our pack left %d records" % left)
            target = folder / ("cp%d-%d" % (count, run))
            target.mkdir()
            theirs.append(timed(["cp"] + [str(source) + e for e in EXTS] + [str(target)]))
            shutil.rmtree(target)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    size = sum(os.path.getsize(str(source) + e) for e in EXTS)
    t_ours = statistics.median(t for t, _ in ours)
    t_cp = statistics.median(t for t, _ in theirs)
    ratio = t_ours / max(t_cp, 1e-6)
    print("%d messages (%d deleted, %.1f MB in the four files):" % (count, (count + 3) // 4, size / 1e6))
    print("  PackMessageBases (whole kutil run): %.4f s, peak memory %d KiB"
          % (t_ours, max(m for _, m in ours)))
    print("  cp of the four files (whole cp run): %.4f s, peak memory %d KiB"
          % (t_cp, max(m for _, m in theirs)))
    print("  ratio ours / cp: %.2f (goal at most %.0f: %s)"
          % (ratio, GOAL, "met" if ratio <= GOAL else "NOT met"))


def main():
    with tempfile.TemporaryDirectory(prefix="bench-pack-") as tmp:
        print("median of %d runs each" % RUNS)
        for count in SIZES:
            measure(pathlib.Path(tmp), count)


if __name__ == "__main__":
    main()
