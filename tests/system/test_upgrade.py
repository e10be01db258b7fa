"""The data file updater on hand-made release 1.10 roots: the conversions,
the version chain's answers, and runs cut short by failed writes and renames
or killed outright (strace's fault injection)."""
import os
import shutil
import struct
import subprocess

import crcmod
import pytest

from conftest import BIN

UPGRADE = str(BIN / "upgrade")
CRC64 = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=0xFFFFFFFFFFFFFFFF, rev=True, xorOut=0)

BANNER = ["", "Kelvox BBS Data File Updater v1.12 A48", ""]
CLOSING = ["", "Complete!", "",
           "NOTE: Steps from UPGRADE.TXT must also be followed. You may need to perform",
           "      additional steps depending on the version you are upgrading from."]


def pstr(text, width):
    """A length-prefixed string field of the given width."""
    data = text.encode("cp437")
    return bytes([len(data)]) + data.ljust(width, b"\0")


def config_head(version, data_path="data/"):
    # 0 version String[8], 9 unused, 17 system path String[80], 98 data path
    # String[80], 179 log and message base paths: 341 bytes in all. A tail
    # stands for the rest of the record, which the updater never touches.
    head = pstr(version, 8) + b"\x11" * 8 + pstr("/bbs/", 80) + pstr(data_path, 80)
    head += pstr("logs/", 80) + pstr("msgs/", 80)
    assert len(head) == 341
    return head + bytes(range(256)) * 4


def user_record(perm_index):
    # The permanent index is the first LongInt of the 1536-byte record.
    return struct.pack("<i", perm_index) + bytes([perm_index % 251]) * 1532


def mbase_record(file_name, path):
    # Release 1.10 message base, 640 bytes: file name String[40] at 116,
    # base path String[80] at 157.
    rec = bytearray(b"\x5a" * 640)
    rec[116:157] = pstr(file_name, 40)
    rec[157:238] = pstr(path, 80)
    return bytes(rec)


def lastread(crc, user, last, high):
    # JAM last-read record: name CRC, user id, last read, highest read.
    return struct.pack("<Iiii", crc, user, last, high)


def old_group(name, acs, hidden):
    # Release 1.10 group, 63 bytes: name String[30], access String[30], hidden.
    return pstr(name, 30) + pstr(acs, 30) + bytes([hidden])


def fbase_record(file_name):
    # Release 1.10 file base, 640 bytes, its list's file name String[40] at 104.
    rec = bytearray(b"\x33" * 640)
    rec[104:145] = pstr(file_name, 40)
    return bytes(rec)


def dir_record(name):
    # 121-byte file list record beginning with the file name as a String.
    return (pstr(name, 70) + b"\x44" * 121)[:121]


UPLOADS = ["FILE1.ZIP", "readme.txt", "Mixed.Case.arj"]


def make_110_root(root):
    """A release 1.10 BBS root holding every file the first row converts."""
    (root / "data").mkdir(parents=True)
    (root / "msgs").mkdir()
    (root / "kelvox.dat").write_bytes(config_head("1.10 A11"))
    data = root / "data"
    # Users 1..3 with permanent indexes that differ from their record numbers.
    (data / "users.dat").write_bytes(b"".join(user_record(i) for i in (101, 205, 309)))
    (data / "mbases.dat").write_bytes(
        mbase_record("general", "msgs/") + mbase_record("local", "msgs/")
        + mbase_record("nojlr", "msgs/") + mbase_record("", "msgs/"))
    # Record numbers 1, 2, 3 and the edge cases 0 and one past the end; the
    # trailing half record stays as it is.
    (root / "msgs" / "general.jlr").write_bytes(
        lastread(0xAAAA0001, 1, 10, 12) + lastread(0xAAAA0002, 2, 20, 22)
        + lastread(0xAAAA0003, 3, 30, 33) + lastread(0xAAAA0004, 0, 40, 44)
        + lastread(0xAAAA0005, 4, 50, 55) + b"\x01\x02\x03\x04\x05\x06\x07\x08")
    (root / "msgs" / "local.jlr").write_bytes(lastread(0xBBBB0001, 3, 7, 8))
    (data / "groups_g.dat").write_bytes(old_group("General", "s10", 0) + old_group("Sysop", "s255", 1))
    (data / "groups_f.dat").write_bytes(b"")
    (data / "fbases.dat").write_bytes(
        fbase_record("uploads") + fbase_record("empty") + fbase_record("missing"))
    (data / "uploads.dir").write_bytes(b"".join(dir_record(n) for n in UPLOADS))
    (data / "empty.dir").write_bytes(b"")


def run(root, *args, strace=None):
    cmd = [UPGRADE, *args]
    if strace:
        cmd = ["strace", "-f", "-qq", "-o", "/dev/null", *strace, "--", *cmd]
    # The leak checker cannot work under ptrace.
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0") if strace else None
    p = subprocess.run(cmd, cwd=root, capture_output=True, text=True, timeout=60, env=env)
    return p.returncode, p.stdout.split("\n")[:-1]


def snapshot(root):
    return {str(p.relative_to(root)): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def version_of(root):
    head = (root / "kelvox.dat").read_bytes()
    return head[1:1 + head[0]].decode()


def test_release_110_root_is_converted(tmp_path):
    root = tmp_path / "bbs"
    make_110_root(root)
    before = snapshot(root)

    status, out = run(root)

    assert out[:6] == BANNER + ["Current data file version.....: v1.10 A11",
                                "Latest data file revision is..: v1.12 A47", ""]
    assert out[6:9] == ["Updating Lastread pointers: 1.10 -> 1.12 : DONE",
                        "Updating group data       : 1.10 -> 1.12 : DONE",
                        "Creating filebase list indexes           : DONE"]
    # The next row is not in this build: it says so, records nothing, status 2.
    assert "NOT SUPPORTED" in out[9]
    assert out[10] == "The conversion from v1.12 A3 is not supported by this build."
    assert out[-5:] == CLOSING
    assert status == 2

    after = snapshot(root)
    assert version_of(root) == "1.12 A3"
    # Only the version field of kelvox.dat changed.
    assert after["kelvox.dat"][9:] == before["kelvox.dat"][9:]

    # Last-read user ids: permanent indexes, -1 for 0 and past the end.
    general = after["msgs/general.jlr"]
    recs = [struct.unpack_from("<Iiii", general, i * 16) for i in range(5)]
    assert [r[1] for r in recs] == [101, 205, 309, -1, -1]
    assert [(r[0], r[2], r[3]) for r in recs] == [
        (0xAAAA0001, 10, 12), (0xAAAA0002, 20, 22), (0xAAAA0003, 30, 33),
        (0xAAAA0004, 40, 44), (0xAAAA0005, 50, 55)]
    assert general[80:] == b"\x01\x02\x03\x04\x05\x06\x07\x08"
    assert struct.unpack("<Iiii", after["msgs/local.jlr"]) == (0xBBBB0001, 309, 7, 8)

    # Groups: 67 bytes, a record index 1..n before the old record.
    groups = after["data/groups_g.dat"]
    assert len(groups) == 2 * 67
    assert groups == (struct.pack("<i", 1) + old_group("General", "s10", 0)
                      + struct.pack("<i", 2) + old_group("Sysop", "s255", 1))
    assert after["data/groups_f.dat"] == b""

    # Name indexes: CRC-64 of the upper-cased names; an empty list gives an
    # empty index, a missing list none.
    assert after["data/uploads.dfx"] == b"".join(
        struct.pack("<Q", CRC64(n.upper().encode())) for n in UPLOADS)
    assert after["data/empty.dfx"] == b""
    assert "data/missing.dfx" not in after

    # Nothing else was made and nothing else changed.
    assert set(after) == set(before) | {"data/uploads.dfx", "data/empty.dfx"}
    for name in set(before) - {"kelvox.dat", "msgs/general.jlr", "msgs/local.jlr",
                               "data/groups_g.dat"}:
        assert after[name] == before[name], name

    # A second run starts at the row that failed and converts nothing twice.
    status, out = run(root)
    assert status == 2 and snapshot(root) == after


def version_root(tmp_path, version, prompts=False):
    root = tmp_path / "bbs"
    (root / "data").mkdir(parents=True)
    (root / "kelvox.dat").write_bytes(config_head(version))
    if prompts:
        (root / "data" / "prompts.dat").write_text("prompts\n")
    return root


def lines_for(version):
    return BANNER + [f"Current data file version.....: v{version}",
                     "Latest data file revision is..: v1.12 A47", ""]


NOT_SUPPORTED = object()

# version, arguments, prompts.dat present, status, the lines after the head
# (NOT_SUPPORTED: a not-supported step and then the closing lines), whether
# "Complete!" shows.
VERSIONS = [
    ("1.12 A47", [], False, 0, ["No actions to take, your data files are up to date"]),
    ("1.05 A2", [], False, 0, CLOSING),
    ("1.12 A43", [], False, 1, ["Copy prompts.dat as detailed in upgrade instructions"]),
    ("1.12 A40", [], False, 1, ["Copy prompts.dat as detailed in upgrade instructions"]),
    ("1.12 A43", [], True, 2, NOT_SUPPORTED),
    ("1.12 A3", [], False, 2, NOT_SUPPORTED),
    ("1.12 A37", [], False, 2, NOT_SUPPORTED),
    ("1.12 A44", [], False, 2, NOT_SUPPORTED),
    ("1.12 A46", [], False, 2, NOT_SUPPORTED),
    # The password step alone, and no closing lines.
    ("1.12 A40", ["password"], False, 2, None),
    # The word is ignored at any other version.
    ("1.12 A39", ["PASSWORD"], False, 2, NOT_SUPPORTED),
]


@pytest.mark.parametrize("version,args,prompts,status,rest", VERSIONS)
def test_version_chain_answers(tmp_path, version, args, prompts, status, rest):
    root = version_root(tmp_path, version, prompts)
    before = snapshot(root)
    got_status, out = run(root, *args)
    assert got_status == status
    assert out[:6] == lines_for(version)
    if rest is NOT_SUPPORTED:
        assert "NOT SUPPORTED" in out[6]
        assert out[7] == f"The conversion from v{version} is not supported by this build."
        assert out[8:] == CLOSING
    elif rest is None:
        assert "NOT SUPPORTED" in out[6] and "Complete!" not in out
    else:
        assert out[6:] == rest
    # Nothing is recorded or written by a row that did not finish.
    assert snapshot(root) == before


def test_scan_row_failure_gives_its_advice(tmp_path):
    root = version_root(tmp_path, "1.12 A19")
    status, out = run(root)
    assert status == 2 and version_of(root) == "1.12 A19"
    assert out[8:11] == ["An error occured during conversion.",
                         "You may need to delete *.scn in the DATA directory",
                         "and MSGS directory"]
    assert out[11:] == CLOSING


def test_no_configuration_is_refused(tmp_path):
    status, out = run(tmp_path)
    assert status == 1
    assert out == BANNER + ["Error opening KELVOX.DAT run this in root Kelvox directory"]
    assert list(tmp_path.iterdir()) == []


@pytest.fixture(scope="module")
def reference(tmp_path_factory):
    """The fixture root and what one uninterrupted run makes of it."""
    base = tmp_path_factory.mktemp("reference")
    make_110_root(base / "fixture")
    shutil.copytree(base / "fixture", base / "converted")
    run(base / "converted")
    return base / "fixture", snapshot(base / "fixture"), snapshot(base / "converted")


def count_calls(root, syscall):
    trace = root.parent / "trace.txt"
    subprocess.run(["strace", "-f", "-qq", "-o", str(trace), "-e", f"trace={syscall}", UPGRADE],
                   cwd=root, capture_output=True, check=False, timeout=60)
    calls = sum(1 for line in trace.read_text().splitlines() if f"{syscall}(" in line)
    trace.unlink()
    return calls


def check_interrupted_then_finished(tmp_path, reference, fault, n):
    fixture, original, converted = reference
    root = tmp_path / f"run{n}"
    shutil.copytree(fixture, root)
    run(root, strace=["-e", f"inject={fault}:when={n}"])
    # Cut short: every file is either as it was or converted, never half.
    middle = snapshot(root)
    for name, data in middle.items():
        if name.endswith(".upg") or name in ("data/upgrade.pending", "data/upgrade.pending.upg"):
            continue
        assert data in (original.get(name), converted.get(name)), (fault, n, name)
    for name in original:
        assert name in middle, (fault, n, name)
    assert version_of(root) in ("1.10 A11", "1.12 A3")
    # The next run ends with exactly what an uninterrupted run makes: a file
    # already renamed in is not converted a second time (a last-read id
    # converted twice would read as -1).
    run(root)
    assert snapshot(root) == converted, (fault, n)
    shutil.rmtree(root)


@pytest.mark.parametrize("syscall,fault", [
    ("rename", "rename:error=EIO"),
    ("rename", "rename:signal=KILL"),
    ("write", "write:error=ENOSPC"),
    ("write", "write:signal=KILL"),
    ("fsync", "fsync:error=EIO"),
    ("pwrite64", "pwrite64:error=EIO"),
])
def test_interrupted_run_leaves_files_whole(tmp_path, reference, syscall, fault):
    fixture = reference[0]
    probe = tmp_path / "probe"
    shutil.copytree(fixture, probe)
    calls = count_calls(probe, syscall)
    assert calls > 0
    for n in range(1, calls + 1):
        check_interrupted_then_finished(tmp_path, reference, fault, n)
