"""kutil's file base list tasks on hand-made file lists: the all-files text,
the pack with and without the disk check, and the sort."""
import os
import shutil
import struct

import crcmod
import pytest

import kutil_support as ks

CRC64 = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=0xFFFFFFFFFFFFFFFF, rev=True, xorOut=0)


@pytest.fixture
def root():
    r = ks.make_root()
    ks.write_ini(r, "[General]\nlogfile=kutil.log\nloglevel=3\n")
    os.makedirs(ks.path(r, "files", "one"), exist_ok=True)
    yield r
    shutil.rmtree(r, ignore_errors=True)


def dfx(root, data_file):
    raw = open(ks.path(root, "data", data_file + ".dfx"), "rb").read()
    return [struct.unpack_from("<Q", raw, i)[0] for i in range(0, len(raw), 8)]


def key(name):
    return CRC64(name.strip().upper().encode("cp437"))


def run_task(root, task, ini=""):
    ks.write_ini(root, "[General]\nlogfile=kutil.log\nloglevel=3\n" + ini)
    res = ks.run(root, "-NOSCREEN", "-RUN", task)
    assert res.returncode == 0, res.stderr
    return ks.log_text(root)


def test_all_files_list_text(root):
    files = ks.path(root, "files", "one") + "/"
    ks.write_data(root, "fbases.dat", [
        ks.file_base(0, "|09Main |15Files", "main", files),
        ks.file_base(1, "Only Deleted", "gone", files),
        ks.file_base(2, "No Lists", "nolists", files),
        ks.file_base(3, "Second", "second", files),
    ])
    ks.write_file_list(root, "main", [
        {"name": "BIG.ZIP", "size": 3 * 1024 * 1024 + 5, "date": ks.dos_date(2023, 1, 15),
         "desc": ["  First line of text  ", "x" * 60, "third"]},
        {"name": "OLD.ZIP", "size": 10, "flags": 4, "desc": ["deleted"]},
        {"name": "SMALL.TXT", "size": 1023, "date": ks.dos_date(2022, 12, 31)},
    ])
    ks.write_file_list(root, "gone", [{"name": "X.ZIP", "size": 5000, "flags": 4}])
    ks.write_file_list(root, "second", [
        {"name": "MID.ARJ", "size": 2048 * 1024, "date": ks.dos_date(2021, 6, 7), "desc": ["one"]},
    ])
    log = run_task(root, "GenerateAllFiles")
    want = [
        "", "Main Files", "==========", "",
        "Filename   Size    Date    Description", "-" * 79,
        "BIG.ZIP",
        "        3145733  01/15/23  First line of text",
        " " * 27 + "x" * 50,
        " " * 27 + "third",
        "SMALL.TXT",
        "           1023  12/31/22  ",
        "-" * 79, "Total files: 2 (3mb)",
        "", "Second", "======", "",
        "Filename   Size    Date    Description", "-" * 79,
        "MID.ARJ",
        "        2097152  06/07/21  one",
        "-" * 79, "Total files: 1 (2mb)",
        "", "* Total bases: 2", "* Total files: 3", "* Total  size: 5mb",
    ]
    assert open(ks.path(root, "allfiles.txt"), encoding="cp437").read().split("\n")[:-1] == want
    assert "Results: Added 3 file(s)" in log


def test_all_files_without_file_bases(root):
    os.remove(ks.path(root, "data", "fbases.dat"))  # the installer's first base
    log = run_task(root, "GenerateAllFiles,PackFileBases,FileSort")
    assert "Results: Cannot open fbases.dat" in log and "Status: WARNING" in log
    assert not os.path.exists(ks.path(root, "allfiles.txt"))
    assert "Results: Removed 0 records, 0 bytes" in log
    assert "Results: Sorted 0 files in 0 bases" in log
    open(ks.path(root, "data", "fbases.dat"), "wb").close()
    log = run_task(root, "GenerateAllFiles", "[GenerateAllFiles]\nfilename=out/list.txt\n")
    assert "Results: Cannot create output file" in log  # no such folder
    os.makedirs(ks.path(root, "out"))
    run_task(root, "GenerateAllFiles", "[GenerateAllFiles]\nfilename=out/list.txt\n")
    assert open(ks.path(root, "out", "list.txt")).read() == ""


PACK_LIST = [
    {"name": "KEEP.ZIP", "size": 5, "desc": ["keep me", "second"]},
    {"name": "DELETED.ZIP", "size": 1, "flags": 4, "desc": ["gone"]},
    {"name": "RESIZED.ZIP", "size": 999, "desc": ["resized"]},
    {"name": "MISSING.ZIP", "size": 7, "desc": ["missing"]},
    {"name": "OFFLINE.ZIP", "size": 8, "flags": 1, "desc": ["was offline"]},
]


@pytest.mark.parametrize("check,remove,names,flags,logged,absent", [
    (False, False, ["KEEP.ZIP", "RESIZED.ZIP", "MISSING.ZIP", "OFFLINE.ZIP"], [0, 0, 0, 1],
     ["    Removing entry DELETED.ZIP"], ["Adjust size", "OFFLINE", "missing file"]),
    (True, False, ["KEEP.ZIP", "RESIZED.ZIP", "MISSING.ZIP", "OFFLINE.ZIP"], [0, 0, 1, 1],
     ["    Removing entry DELETED.ZIP", "    Adjust size 3 RESIZED.ZIP",
      "    Setting OFFLINE MISSING.ZIP"], ["Setting OFFLINE OFFLINE.ZIP", "Adjust size 5"]),
    (True, True, ["KEEP.ZIP", "RESIZED.ZIP"], [0, 0],
     ["    Removing missing file MISSING.ZIP", "    Removing missing file OFFLINE.ZIP"], []),
    (False, True, ["KEEP.ZIP", "RESIZED.ZIP", "MISSING.ZIP", "OFFLINE.ZIP"], [0, 0, 0, 1], [],
     ["missing file"]),
])
def test_pack_file_bases(root, check, remove, names, flags, logged, absent):
    files = ks.path(root, "files", "one") + "/"
    open(files + "KEEP.ZIP", "wb").write(b"12345")
    open(files + "RESIZED.ZIP", "wb").write(b"abc")
    ks.write_data(root, "fbases.dat", [ks.file_base(0, "Base", "one", files)])
    ks.write_file_list(root, "one", PACK_LIST)
    old_dir = os.path.getsize(ks.path(root, "data", "one.dir"))
    old_des = os.path.getsize(ks.path(root, "data", "one.des"))
    log = run_task(root, "PackFileBases", "[PackFileBases]\ncheck_files=%s\nremove_missing=%s\n"
                   % ("TRUE" if check else "FALSE", "1" if remove else "0"))
    entries = ks.read_dir(root, "one")
    assert [e["name"] for e in entries] == names
    assert [e["flags"] for e in entries] == flags
    descs = {e["name"]: ks.descriptions(root, "one", e) for e in entries}
    assert descs["KEEP.ZIP"] == ["keep me", "second"]
    assert descs["RESIZED.ZIP"] == ["resized"]
    assert dfx(root, "one") == [key(n) for n in names]
    for line in logged:
        assert line in log
    for text in absent:
        assert text not in log
    removed = len(PACK_LIST) - len(names)
    saved = (old_dir - os.path.getsize(ks.path(root, "data", "one.dir"))) + \
        (old_des - os.path.getsize(ks.path(root, "data", "one.des")))
    assert "Results: Removed %d records, %d bytes" % (removed, saved) in log
    assert os.listdir(ks.path(root, "temputil")) == []  # everything moved in
    if check:
        assert {e["name"]: e["size"] for e in entries}["RESIZED.ZIP"] == 3


SORT_LIST = [
    {"name": "bravo.zip", "size": 300, "date": ks.dos_date(2020, 1, 1), "downloads": 5, "desc": ["B"]},
    {"name": "ALPHA.ZIP", "size": 20, "date": ks.dos_date(2023, 1, 1), "downloads": 50, "desc": ["A"]},
    {"name": "GONE.ZIP", "size": 1, "flags": 4, "desc": ["G"]},
    {"name": "charlie.zip", "size": 1000, "date": ks.dos_date(2021, 5, 5), "downloads": 0,
     "desc": ["C"]},
]


@pytest.mark.parametrize("attribute,direction,order", [
    (0, 0, ["ALPHA.ZIP", "bravo.zip", "charlie.zip"]),
    (0, 1, ["charlie.zip", "bravo.zip", "ALPHA.ZIP"]),
    (252, 0, ["ALPHA.ZIP", "bravo.zip", "charlie.zip"]),      # above 251: by name
    (1, 0, ["ALPHA.ZIP", "bravo.zip", "charlie.zip"]),        # size 20 < 300 < 1000
    (1, 253, ["charlie.zip", "bravo.zip", "ALPHA.ZIP"]),
    (2, 0, ["bravo.zip", "charlie.zip", "ALPHA.ZIP"]),
    (3, 1, ["ALPHA.ZIP", "bravo.zip", "charlie.zip"]),        # downloads 50, 5, 0
    (3, 254, ["charlie.zip", "bravo.zip", "ALPHA.ZIP"]),      # 254 sorts ascending
])
def test_file_sort(root, attribute, direction, order):
    ks.write_data(root, "fbases.dat", [ks.file_base(0, "Base", "one", root + "/")])
    ks.write_file_list(root, "one", SORT_LIST)
    log = run_task(root, "FileSort", "[FileSort]\nattribute=%d\ndirection=%d\n"
                   % (attribute, direction))
    entries = ks.read_dir(root, "one")
    assert [e["name"] for e in entries] == order
    # The descriptions still belong to their files, and the name index follows the order.
    assert [ks.descriptions(root, "one", e)[0] for e in entries] == [n[0].upper() for n in order]
    assert dfx(root, "one") == [key(n) for n in order]
    assert "Results: Sorted 3 files in 1 bases" in log
    assert not os.path.exists(ks.path(root, "data", "one.bak"))


@pytest.mark.parametrize("count,sorted_", [(250000, True), (250001, False)])
def test_file_sort_limit(root, count, sorted_):
    ks.write_data(root, "fbases.dat", [ks.file_base(0, "Base", "big", root + "/")])
    first = bytearray(ks.file_list([{"name": "ZZZ.ZIP"}])[0])
    rest = ks.file_list([{"name": "AAA.ZIP"}])[0]
    with open(ks.path(root, "data", "big.dir"), "wb") as f:
        f.write(bytes(first) + rest * (count - 1))
    open(ks.path(root, "data", "big.des"), "wb").close()
    log = run_task(root, "FileSort")
    head = open(ks.path(root, "data", "big.dir"), "rb").read(8)[1:8]
    if sorted_:
        assert head == b"AAA.ZIP"
        assert "Results: Sorted 250000 files in 1 bases" in log
    else:
        assert "    Too many files to sort" in log
        assert head == b"ZZZ.ZIP"


def test_failed_renames_leave_the_old_lists_whole(root, tmp_path):
    files = ks.path(root, "files", "one") + "/"
    ks.write_data(root, "fbases.dat", [ks.file_base(0, "Base", "one", files)])
    ks.write_file_list(root, "one", PACK_LIST)
    before = {ext: open(ks.path(root, "data", "one" + ext), "rb").read() for ext in (".dir", ".des")}
    ks.write_ini(root, "[General]\nlogfile=kutil.log\n")
    res = ks.run(root, "-NOSCREEN", "-RUN", "PackFileBases,FileSort",
                 prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                         "-e", "inject=rename,renameat,renameat2:error=EIO"],
                 extra_env={"ASAN_OPTIONS": "detect_leaks=0"})
    assert res.returncode == 0
    for ext, raw in before.items():
        assert open(ks.path(root, "data", "one" + ext), "rb").read() == raw
    assert not os.path.exists(ks.path(root, "data", "one.bak"))


def test_busy_file_is_touched_at_every_task_and_base(root, tmp_path):
    # A run longer than two hours must not look stale: the busy file's time
    # is renewed at each task and each base (seen as the calls that set it).
    ks.write_data(root, "fbases.dat", [ks.file_base(i, "Base %d" % i, "b%d" % i, root + "/")
                                       for i in range(3)])
    trace = str(tmp_path / "trace")
    res = ks.run(root, "-NOSCREEN", "-RUN", "PackFileBases,GenerateAllFiles",
                 prefix=["strace", "-f", "-qq", "-o", trace, "-e", "trace=utimensat,utime"],
                 extra_env={"ASAN_OPTIONS": "detect_leaks=0"})
    assert res.returncode == 0
    touches = [l for l in open(trace) if "kutil.bsy" in l]
    assert len(touches) >= 2 + 2 * 3
