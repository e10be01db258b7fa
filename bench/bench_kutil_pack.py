#!/usr/bin/python3
"""kutil's PackMessageBases against crashmaint PACK on the same base.

crashmail tosses 20,000 echomail messages into a JAM base; a quarter of
them are then marked deleted from the layout tables, and two copies are
made. Ours: `kutil -RUN PackMessageBases` on one copy (the whole task,
start-up included). Theirs: crashmaint with KEEPNUM 15000 and PACK on the
other. The JAM library inside crashmaint reads index records as 16 bytes
(docs/jam.md) and gives up on any base of more than one message, so its
time is that of a pack that fails early: the figure printed says so, and
the ratio is then a lower bound of how much slower crashmaint would have
to be. Goal: ours within twice crashmaint's time. Best of three runs.
Figures only, not a test.

Usage: bench_kutil_pack.py [build folder]   (default build-release)
"""
import os
import pathlib
import shutil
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

COUNT = 20000
RUNS = 3


def tossed_base(folder):
    base = folder / "tossed" / "echo"
    base.parent.mkdir(parents=True)
    cm = js.CrashMail(folder / "cm", {"BENCH": base})
    msgs = [{"from": "Sender %d" % i, "to": "Reader %d" % i, "subj": "Pack bench %d" % i,
             "body": js.echo_body("BENCH", "2:200/2 %08x" % i,
                                  ["Body %d" % i, "A second line of text for message %d" % i])}
            for i in range(COUNT)]
    pkt = cm.folder / "in" / "00000001.pkt"
    pkt.write_bytes(js.packet(msgs))
    rc, out = cm.run("TOSSFILE", str(pkt), "NOSECURITY")
    if rc != 0:
        raise SystemExit("crashmail did not toss: " + out)
    # Every fourth message deleted, as the JAM document marks it.
    jhr = bytearray(pathlib.Path(str(base) + ".jhr").read_bytes())
    jdx = bytearray(pathlib.Path(str(base) + ".jdx").read_bytes())
    for i in range(0, COUNT, 4):
        off = struct.unpack_from("<I", jdx, i * 8 + 4)[0]
        attr = struct.unpack_from("<I", jhr, off + 52)[0]
        struct.pack_into("<I", jhr, off + 52, attr | js.DELETED)
        struct.pack_into("<II", jdx, i * 8, js.NONE, js.NONE)
    pathlib.Path(str(base) + ".jhr").write_bytes(bytes(jhr))
    pathlib.Path(str(base) + ".jdx").write_bytes(bytes(jdx))
    pathlib.Path(str(base) + ".jlr").write_bytes(b"")
    return base, cm


def copy_base(src, dest):
    dest.parent.mkdir(parents=True, exist_ok=True)
    for ext in (".jhr", ".jdt", ".jdx", ".jlr"):
        shutil.copy(str(src) + ext, str(dest) + ext)


def ours(base):
    root = ks.make_root(nodes=1)
    try:
        folder = pathlib.Path(root) / "msgs"
        copy_base(base, folder / "echo")
        rec = bytearray(ks.msg_base(1, "Bench", "echo", str(folder) + "/"))
        rec[260] = 1
        ks.write_data(root, "mbases.dat", [bytes(rec)])
        ks.write_ini(root, "[General]\nloglevel=1\n")
        started = time.monotonic()
        r = ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN", timeout=900)
        took = time.monotonic() - started
        left = os.path.getsize(str(folder / "echo") + ".jdx") // 8
        if r.returncode != 0 or left != COUNT - COUNT // 4:
            raise SystemExit("our pack failed: %d records left" % left)
        return took
    finally:
        shutil.rmtree(root, ignore_errors=True)


def theirs(base, folder):
    target = folder / "theirs" / "echo"
    copy_base(base, target)
    cm = js.CrashMail(folder / "cmaint", {"BENCH": target},
                      extra=[])
    prefs = cm.prefs.read_text().replace('JAM "%s"' % target, 'JAM "%s" KEEPNUM %d' % (target, COUNT))
    cm.prefs.write_text(prefs)
    started = time.monotonic()
    rc, out = cm.run("MAINT", "PACK", program="crashmaint")
    took = time.monotonic() - started
    return took, " ".join(l.strip() for l in out.splitlines() if "BENCH" in l or "ack" in l)


def main():
    with tempfile.TemporaryDirectory(prefix="bench-pack-") as tmp:
        folder = pathlib.Path(tmp)
        base, _ = tossed_base(folder)
        our_times = [ours(base) for _ in range(RUNS)]
        their = [theirs(base, folder / ("run%d" % i)) for i in range(RUNS)]
        best_ours = min(our_times)
        best_theirs = min(t for t, _ in their)
        print("PackMessageBases, %d messages (%d deleted): %.3f s" % (COUNT, COUNT // 4, best_ours))
        print("crashmaint MAINT PACK on the same base: %.3f s (%s)" % (best_theirs, their[0][1]))
        print("ratio ours / crashmaint: %.2f (goal at most 2; crashmaint ends early on "
              "its index fault, see above)" % (best_ours / max(best_theirs, 1e-6)))


if __name__ == "__main__":
    main()
