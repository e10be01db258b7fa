#!/usr/bin/python3
"""JAM bases against the peers that sysops run beside the system.

Posting: 10,000 echomail messages through our object (bench_jam post)
against crashmail tossing the same 10,000 from one packet into an empty
base; ratio ours / crashmail, goal at most 1.
Reading: every message through our object (bench_jam read) against
jamnntpd on loopback giving the overview (XOVER) and then each article;
ratio printed. jamnntpd's JAM library reads index records as 16 bytes
(docs/jam.md), so it serves only half of the messages: the figures say how
many each side read. Best of three runs each. Figures only, not a test.

Usage: bench_jam.py [build folder]   (default build-release)
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else SOURCE / "build-release").resolve()
os.environ["KELVOX_BUILD"] = str(BUILD)
sys.path.insert(0, str(SOURCE / "tests" / "system"))
from jam_support import CrashMail, JamNntpd, Nntp, echo_body, packet  # noqa: E402

COUNT = 10000
RUNS = 3
BENCH = BUILD / "bin" / "bench_jam"


def same_messages():
    """What bench_jam post writes, as a packet for crashmail."""
    return [{"from": "Sender %d" % i, "to": "Reader %d" % i, "subj": "Benchmark %d" % i,
             "body": echo_body("BENCH", "2:200/2 %d" % i,
                               ["Body %d" % i, "A second line of text for message %d" % i,
                                "--- bench", " * Origin: bench (2:200/2)"])}
            for i in range(COUNT)]


def ours(*args):
    out = subprocess.run([str(BENCH), *map(str, args)], capture_output=True, check=True,
                         timeout=600).stdout.split()
    return float(out[0]), int(out[1])


def crashmail_toss(folder, data):
    base = folder / "theirs"
    cm = CrashMail(folder / "cm", {"BENCH": base})
    pkt = cm.folder / "in" / "00000001.pkt"  # crashmail knows packets by such names
    pkt.write_bytes(data)
    started = time.monotonic()
    rc, out = cm.run("TOSSFILE", str(pkt), "NOSECURITY")
    took = time.monotonic() - started
    if rc != 0 or os.path.getsize(str(base) + ".jdx") != COUNT * 8:
        raise SystemExit("crashmail did not toss every message: " + out)
    return took


def jamnntpd_read(folder, base):
    srv = JamNntpd(folder / "nntp", {"BENCH": base})
    try:
        started = time.monotonic()
        c = Nntp(srv.port)
        c.cmd("GROUP BENCH")
        served = 0
        if c.cmd("XOVER 1-%d" % (COUNT * 2)).startswith("224"):
            numbers = [int(line.split(b"\t")[0]) for line in c.block()]
            # Pipelined in batches, as a news reader fetching a group does:
            # one command per round trip would time the loopback's delayed
            # acknowledgements, not the server.
            for at in range(0, len(numbers), 100):
                batch = numbers[at:at + 100]
                c.f.write(b"".join(b"ARTICLE %d\r\n" % n for n in batch))
                c.f.flush()
                for _ in batch:
                    if c.f.readline().startswith(b"220"):
                        c.block()
                        served += 1
        c.close()
        return time.monotonic() - started, served
    finally:
        srv.stop()


def main():
    if not BENCH.exists():
        raise SystemExit("no %s: build the Release tree first" % BENCH)
    post_ours, post_theirs, read_ours, read_theirs = [], [], [], []
    with tempfile.TemporaryDirectory(prefix="kvx-bench-jam-") as tmp:
        tmp = pathlib.Path(tmp)
        pkt = packet(same_messages())
        for run in range(RUNS):
            folder = tmp / ("run%d" % run)
            folder.mkdir()
            t, n = ours("post", folder / "ours", COUNT)
            assert n == COUNT
            post_ours.append(t)
            post_theirs.append(crashmail_toss(folder, pkt))
            read_ours.append(ours("read", folder / "ours"))
            read_theirs.append(jamnntpd_read(folder, folder / "ours"))
    po, pt = min(post_ours), min(post_theirs)
    ro = min(read_ours)
    rt = min(read_theirs)
    print("posting %d messages: ours %.3f s, crashmail toss %.3f s, ratio %.2f (goal <= 1)"
          % (COUNT, po, pt, po / pt))
    print("reading: ours %d messages in %.3f s, jamnntpd XOVER+ARTICLE %d messages in %.3f s,"
          " ratio %.2f (per message %.2f)"
          % (ro[1], ro[0], rt[1], rt[0], ro[0] / rt[0],
             (ro[0] / max(ro[1], 1)) / (rt[0] / max(rt[1], 1))))


if __name__ == "__main__":
    main()
