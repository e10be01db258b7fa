"""kutil's node list merge: editions packed by zip and arj at test time, and
tiny LZH and RAR archives built here from their public formats, unpacked by
lhasa and unar through archive.dat; the merged list compiled by crashlist."""
import os
import shutil
import signal
import struct
import subprocess
import time

import pytest

import kutil_support as ks
from archive_fixtures import lzh_stored, rar_stored

ARCHIVERS = [
    ks.archiver("ZIP", "unzip -o -qq %1 -d %3"),
    ks.archiver("ARJ", "arj e -y %1 %3"),
    ks.archiver("LZH", "lha -xqfw=%3 %1"),
    ks.archiver("RAR", "unar -q -f -D -o %3 %1"),
]


def dos_stamp(y, m, d):
    return ks.dos_date(y, m, d, 12, 0, 0)


def nodelist(zone, net, nodes, day):
    lines = [";A FidoNet Nodelist for day %03d" % day, ";S comment", "",
             "Zone,%d,Zone_%d,Somewhere,Coordinator,-Unpublished-,300,CM" % (zone, zone),
             "Host,%d,Net_%d,Somewhere,Host,-Unpublished-,300,CM" % (net, net)]
    for status, n in nodes:
        lines.append("%s,%d,Node_%d_day%03d,Town,Sysop_%d,-Unpublished-,300,CM"
                     % (status, n, n, day, n))
    return ("\r\n".join(lines) + "\r\n\x1a").encode()


@pytest.fixture
def root():
    r = ks.make_root()
    ks.write_data(r, "archive.dat", ARCHIVERS)
    yield r
    shutil.rmtree(r, ignore_errors=True)


def set_mtime(p, y, m, d):
    t = time.mktime((y, m, d, 12, 0, 0, 0, 0, -1))
    os.utime(p, (t, t))


def folder(root, name):
    p = ks.path(root, "lists", name)
    os.makedirs(p, exist_ok=True)
    return p


def make_editions(root, tmp):
    # FidoNet: a zipped day 23, an older plain day 16, and NODELIST.ZIP,
    # whose extension is no day number, holding a newer list never used.
    fido = folder(root, "fido")
    src = os.path.join(tmp, "NODELIST.023")
    open(src, "wb").write(nodelist(2, 250, [("", 1), ("Down", 2), ("Pvt", 3), ("", 4)], 23))
    set_mtime(src, 2026, 1, 23)
    subprocess.run(["zip", "-q", "-j", os.path.join(fido, "NODELIST.Z23"), src], check=True)
    open(os.path.join(fido, "NODELIST.016"), "wb").write(nodelist(2, 250, [("", 9)], 16))
    set_mtime(os.path.join(fido, "NODELIST.016"), 2026, 1, 16)
    wrong = os.path.join(tmp, "NODELIST.365")
    open(wrong, "wb").write(nodelist(2, 250, [("", 77)], 365))
    subprocess.run(["zip", "-q", "-j", os.path.join(fido, "NODELIST.ZIP"), wrong], check=True)
    # fsxNet: packed by arj.
    fsx = folder(root, "fsx")
    src = os.path.join(tmp, "FSXNET.030")
    open(src, "wb").write(nodelist(21, 1, [("", 100), ("Pvt", 101)], 30))
    subprocess.run(["arj", "a", "-e", "-y", os.path.join(fsx, "FSXNET.A30"), src], check=True,
                   capture_output=True, cwd=tmp)
    # Two small networks in LZH and RAR archives made here.
    ami = folder(root, "ami")
    open(os.path.join(ami, "AMINET.L05"), "wb").write(
        lzh_stored("AMINET.005", nodelist(39, 5, [("", 7)], 5), dos_stamp(2026, 1, 5)))
    tiny = folder(root, "tiny")
    open(os.path.join(tiny, "TINYNET.R10"), "wb").write(
        rar_stored("TINYNET.010", nodelist(44, 8, [("", 3), ("Down", 4)], 10), dos_stamp(2026, 1, 10)))


INI_LISTS = ("nodefile=lists/fido/NODELIST\nnodefile=lists/fsx/fsxnet\n"
             "nodefile=lists/ami/AMINET\nnodefile=lists/tiny/TINYNET\nnodefile=lists/none/NOLIST\n")


def run_merge(root, section):
    ks.write_ini(root, "[General]\nlogfile=kutil.log\nloglevel=3\n[MergeNodeLists]\n" + section)
    res = ks.run(root, "-NOSCREEN", "-RUN", "MergeNodeLists")
    assert res.returncode == 0, res.stderr
    return ks.log_text(root)


def merged(root):
    return open(ks.path(root, "data", "nodelist.txt"), "rb").read().decode().split("\r\n")


def test_merge_unpacks_every_kind_and_strips(root, tmp_path):
    make_editions(root, str(tmp_path))
    log = run_merge(root, "strip_down=TRUE\nstrip_private=1\n" + INI_LISTS)
    lines = merged(root)
    assert lines[-1] == ""
    lines = lines[:-1]
    assert not any(l.startswith(";") or l == "" or l.startswith("Down") or l.startswith("Pvt")
                   or l == "\x1a" for l in lines)
    text = "\n".join(lines)
    for name in ("Node_1_day023", "Node_4_day023", "Node_100_day030", "Node_7_day005",
                 "Node_3_day010"):
        assert name in text
    for name in ("day016", "day365", "Node_2_", "Node_101_", "Node_4_day010"):
        assert name not in text
    assert "Results: Merged 4 of 5 nodelist(s)" in log
    assert "Extracting NODELIST.Z23" in log and "Extracting NODELIST.ZIP" not in log
    assert not os.path.exists(ks.path(root, "data", "nodelist.$$$"))

    # crashmail's compiler reads the merged list and finds a node in it.
    data = ks.path(root, "data")
    open(os.path.join(data, "cmnodelist.prefs"), "w").write("nodelist.txt\n")
    subprocess.run(["crashlist", data], check=True, capture_output=True)
    found = subprocess.run(["crashgetnode", "21:1/100", data], capture_output=True, text=True)
    assert "Sysop_100" in found.stdout
    missing = subprocess.run(["crashgetnode", "2:250/2", data], capture_output=True, text=True)
    assert "Sysop_2" not in missing.stdout


def test_without_stripping_down_and_private_stay(root, tmp_path):
    make_editions(root, str(tmp_path))
    run_merge(root, INI_LISTS)
    text = "\n".join(merged(root))
    assert "Down,2,Node_2_day023" in text and "Pvt,101,Node_101" in text
    assert ";A FidoNet" not in text


def test_no_entry_keeps_the_old_list(root):
    old = b"Zone,2,Old,Place,Sysop,-Unpublished-,300,CM\r\n"
    open(ks.path(root, "data", "nodelist.txt"), "wb").write(old)
    log = run_merge(root, "strip_down=TRUE\n")
    assert open(ks.path(root, "data", "nodelist.txt"), "rb").read() == old
    assert "Results: Merged 0 of 0 nodelist(s)" in log


def end_leftovers(root, fifo):
    """Ends what the killed run left: kutil starts an unpacker in a process
    group of its own, so its shell and the cat blocked on the FIFO outlive
    kutil's group (as may a child forked but not yet running its program)."""
    kutil = ks.kutil_binary().encode()
    quiet = 0
    while quiet < 2:
        found = False
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                cmd = open("/proc/%s/cmdline" % pid, "rb").read()
                ours = fifo.encode() in cmd or (cmd.startswith(kutil) and
                                                os.readlink("/proc/%s/cwd" % pid) == os.path.realpath(root))
                if ours:
                    os.kill(int(pid), signal.SIGKILL)
                    found = True
            except OSError:
                pass
        quiet = 0 if found else quiet + 1
        time.sleep(0.05)


def test_an_interrupted_merge_keeps_the_old_list(root, tmp_path):
    old = b"Zone,2,Old,Place,Sysop,-Unpublished-,300,CM\r\n"
    open(ks.path(root, "data", "nodelist.txt"), "wb").write(old)
    fido = folder(root, "fido")
    open(os.path.join(fido, "NODELIST.100"), "wb").write(nodelist(2, 250, [("", 1)], 100))
    slow = folder(root, "slow")
    open(os.path.join(slow, "SLOW.Z01"), "wb").write(b"PK")
    # The second list's unpacker waits until the run is killed.
    fifo = str(tmp_path / "wait")
    os.mkfifo(fifo)
    ks.write_data(root, "archive.dat", [ks.archiver("ZIP", "cat " + fifo)])
    ks.write_ini(root, "[General]\nlogfile=kutil.log\n[MergeNodeLists]\n"
                       "nodefile=lists/fido/NODELIST\nnodefile=lists/slow/SLOW\n")
    proc = subprocess.Popen([ks.kutil_binary(), "-NOSCREEN", "-RUN", "MergeNodeLists"],
                            cwd=root, env=ks.env(), start_new_session=True)
    work = ks.path(root, "data", "nodelist.$$$")
    end = time.time() + 30
    while time.time() < end and not (os.path.exists(work) and os.path.getsize(work) > 0):
        time.sleep(0.05)
    assert os.path.getsize(work) > 0  # the first list is merged
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait(30)
    end_leftovers(root, fifo)
    assert open(ks.path(root, "data", "nodelist.txt"), "rb").read() == old
    # The next run starts its merge afresh and puts it in place.
    os.remove(ks.path(root, "semaphore", "kutil.bsy"))
    ks.write_data(root, "archive.dat", ARCHIVERS)
    run_merge(root, "nodefile=lists/fido/NODELIST\n")
    assert "Node_1_day100" in "\n".join(merged(root))
    assert not os.path.exists(work)


def test_newer_edition_across_the_year_end(root):
    # Day 365 of last year, made on 31 December, against day 2, made on
    # 2 January: the day numbers alone would pick the old one.
    fido = folder(root, "fido")
    for day, date in ((365, (2025, 12, 31)), (2, (2026, 1, 2))):
        p = os.path.join(fido, "NODELIST.%03d" % day)
        open(p, "wb").write(nodelist(2, 250, [("", day)], day))
        set_mtime(p, *date)
    log = run_merge(root, "nodefile=lists/fido/NODELIST\n")
    text = "\n".join(merged(root))
    assert "Node_2_day002" in text and "day365" not in text
    assert "      Result NODELIST.002" in log


def test_daily_log_across_midnight(root):
    # The run's clock starts a second before midnight; the unpack takes two.
    lists = folder(root, "fido")
    open(os.path.join(lists, "NODELIST.Z01"), "wb").write(b"PK")
    ks.write_data(root, "archive.dat", [ks.archiver("ZIP", "sleep 2")])
    ks.write_ini(root, "[General]\nlogfile=kutil.log\nlogtype=2\nmaxlogfiles=3\nloglevel=3\n"
                       "[MergeNodeLists]\nnodefile=lists/fido/NODELIST\n")
    res = ks.run(root, "-NOSCREEN", "-RUN", "MergeNodeLists",
                 prefix=["faketime", "-f", "@2026-12-31 23:59:59"],
                 extra_env={"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0",
                            "NO_FAKE_STAT": "1"})
    assert res.returncode == 0
    old = ks.log_text(root, "kutil.20261231.log")
    new = ks.log_text(root, "kutil.20270101.log")
    assert "Process: Merging Nodelists" in old and "Shutdown" in new
    assert all(" Dec 31 " in l for l in old.splitlines() if l[:1] in ("+", "-", "!"))
    assert all(" Jan 01 " in l for l in new.splitlines() if l[:1] in ("+", "-", "!"))
