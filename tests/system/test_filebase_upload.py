# ctest-shards: 2
"""FU through a real node on a pseudo-terminal with lrzsz's sz on the
caller's side (the node receives with its built-in ZMODEM): records,
descriptions and keys at their layout offsets, a refused duplicate, a
hostile sz -y over a listed file that leaves it as it was, and an external
batch receiver whose log names a file that is no plain name."""
import os
import struct
import tempfile

import crcmod
import pytest

import general_support as gs
import logon_support as ls
from test_filebase_transfers import dir_record, dos_date, receive, root  # noqa: F401
from test_filebase_transfers import install_menu, upload_started, uploads_with

USER_ULS = 1261  # ULs, ULk (longints)


def started(caller):
    """Waits for the transfer prompt, as a caller starts sz once it shows:
    sz takes a "C" in the screen before it (the upload screen's "Choose")
    for a YMODEM receiver."""
    caller.expect("(A)bort: ")


def upload(caller, tmp_path, names, extra=()):
    folder = tmp_path / "out"
    folder.mkdir(exist_ok=True)
    started(caller)
    receive(caller, str(folder), ("sz", "-vv") + tuple(extra) + tuple(names))


def records(root):
    raw = open(gs.data(root, "general.dir"), "rb").read()
    out = []
    for i in range(0, len(raw), 121):
        r = raw[i:i + 121]
        size, _ = struct.unpack_from("<iI", r, 71)
        ptr = struct.unpack_from("<i", r, 116)[0]
        out.append((r[1:1 + r[0]].decode(), size, r[110], ptr, r[120]))
    return out


def desc_lines(root, ptr, count):
    raw = open(gs.data(root, "general.des"), "rb").read()
    lines = []
    for _ in range(count):
        n = raw[ptr]
        lines.append(raw[ptr + 1:ptr + 1 + n].decode())
        ptr += 1 + n
    return lines


def test_fu_takes_a_batch_with_descriptions_and_refuses_a_duplicate(root, tmp_path):
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    out.mkdir()
    payloads = {"first.bin": os.urandom(7000), "second.txt": b"hello\n" * 300}
    for name, data in payloads.items():
        (out / name).write_bytes(data)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / n) for n in payloads])
    caller.expect("Describe first.bin")
    caller.answer("01: ", "A first file\r")
    caller.answer("02: ", "\r")
    caller.expect("Describe second.txt")
    caller.answer("01: ", "\r")  # no description: the theme's text
    gs.read_then_menu(caller, "Thank you for your upload!")
    folder = os.path.join(root, "files", "general")
    for name, data in payloads.items():
        assert open(os.path.join(folder, name), "rb").read() == data
    recs = records(root)
    assert [(r[0], r[1], r[4]) for r in recs] == [("first.bin", 7000, 1), ("second.txt", 1800, 1)]
    assert desc_lines(root, recs[0][3], 1) == ["A first file"]
    assert desc_lines(root, recs[1][3], 1) == ["No description"]
    assert recs[1][3] == 1 + len("A first file")
    # .dfx: one key per record, the CRC-64 of the upper-cased name.
    crc = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=2**64 - 1, rev=True, xorOut=0)
    dfx = open(gs.data(root, "general.dfx"), "rb").read()
    assert list(struct.unpack("<2Q", dfx)) == [crc(b"FIRST.BIN"), crc(b"SECOND.TXT")]
    assert os.listdir(os.path.join(root, "temp1", "upload")) == []
    # The same name again over ZMODEM with clobber: refused, the listed file kept.
    (out / "first.bin").write_bytes(b"evil")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / "first.bin")], extra=("-y",))
    caller.expect("first.bin is already here and was not added.")
    gs.read_then_menu(caller)
    assert open(os.path.join(folder, "first.bin"), "rb").read() == payloads["first.bin"]
    assert len(records(root)) == 2
    assert os.listdir(os.path.join(root, "temp1", "upload")) == []
    assert gs.log_off(caller) == 0
    assert struct.unpack_from("<ii", ls.users(root)[0], USER_ULS) == (2, 6 + 1)
    log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
    assert "Uploaded: first.bin to" in log and "Uploaded: second.txt to" in log


def put_listed(root):
    folder = os.path.join(root, "files", "general")
    listed = os.urandom(9000)
    with open(os.path.join(folder, "listed.bin"), "wb") as f:
        f.write(listed)
    with open(gs.data(root, "general.dir"), "wb") as f:
        f.write(dir_record("listed.bin", len(listed), dos_date(2026, 6, 1)))
    crc = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=2**64 - 1, rev=True, xorOut=0)
    with open(gs.data(root, "general.dfx"), "wb") as f:
        f.write(struct.pack("<Q", crc(b"LISTED.BIN")))
    return os.path.join(folder, "listed.bin"), listed


@pytest.mark.parametrize("flags", [["-y"], ["-+"], ["-r"], ["-p"]])
def test_hostile_uploads_leave_a_listed_file_as_it_was(root, tmp_path, flags):
    path, listed = put_listed(root)
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    out.mkdir()
    (out / "listed.bin").write_bytes(b"short unrelated")
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / "listed.bin")], extra=flags)
    caller.expect("listed.bin is already here and was not added.")
    gs.read_then_menu(caller)
    assert gs.log_off(caller) == 0
    assert open(path, "rb").read() == listed
    assert len(records(root)) == 1
    assert os.listdir(os.path.join(root, "temp1", "upload")) == []


def test_long_names_are_shortened_and_folder_parts_dropped(root, tmp_path):
    put_listed(root)
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    (out / "sub").mkdir(parents=True)
    long_name = "x" * 76 + ".zip"
    (out / long_name).write_bytes(b"long" * 100)
    (out / "evil.bin").write_bytes(b"evil" * 100)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    folder = out / "sub"
    rc_in = str(folder)
    started(caller)
    receive(caller, rc_in, ("sz", "-vv", "-f", "../" + long_name, "../evil.bin"))
    for _ in range(2):
        caller.answer("01: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    assert gs.log_off(caller) == 0
    names = [r[0] for r in records(root)]
    assert names == ["listed.bin", "x" * 66 + ".zip", "evil.bin"]
    files = os.path.join(root, "files", "general")
    assert open(os.path.join(files, "x" * 66 + ".zip"), "rb").read() == b"long" * 100
    assert not os.path.exists(os.path.join(root, "files", "evil.bin"))
    assert not os.path.exists(os.path.join(root, "temp1", "evil.bin"))


def test_the_upload_test_passes_a_good_zip_and_flags_a_truncated_one(root, tmp_path):
    import zipfile
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(5156)  # Test BBS Uploads, Pass Level, Command Line
        f.write(bytes([1, 0]) + gs.pstr_bytes("unzip -t %3", 80))
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    out.mkdir()
    with zipfile.ZipFile(out / "good.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", os.urandom(4000).hex())
    (out / "bad.zip").write_bytes((out / "good.zip").read_bytes()[:-40])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / "good.zip"), str(out / "bad.zip")])
    caller.expect("The upload test passed.")
    caller.answer("01: ", "\r")
    caller.expect("The upload test of bad.zip failed")
    caller.answer("01: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    assert gs.log_off(caller) == 0
    # Flag 8: failed the test (2, unvalidated, comes from the Auto Validate ACS).
    assert [(r[0], r[2] & 8) for r in records(root)] == [("good.zip", 0), ("bad.zip", 8)]
    assert "bad.zip has failed upload test" in open(os.path.join(root, "logs", "node1.log"),
                                                    errors="replace").read()


@pytest.mark.parametrize("broken", ["dir", "des", "dfx"])
def test_a_list_that_cannot_be_written_keeps_the_file_and_says_so(root, tmp_path, broken):
    # A folder where the list file should be fails for root as well.
    path, listed = put_listed(root)
    lists = {ext: gs.data(root, "general." + ext) for ext in ("dir", "des", "dfx")}
    open(lists["des"], "ab").close()
    sizes = {ext: os.path.getsize(p) for ext, p in lists.items()}
    os.remove(lists[broken])
    os.mkdir(lists[broken])
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    out.mkdir()
    payload = os.urandom(5000)
    (out / "new.bin").write_bytes(payload)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / "new.bin")])
    caller.answer("01: ", "Kept all the same\r")
    caller.answer("02: ", "\r")
    caller.expect("new.bin could not be added to the file list; the sysop has been told.")
    gs.read_then_menu(caller)
    assert "already here" not in caller.transcript
    assert gs.log_off(caller) == 0
    # The caller's file is kept where the sysop lists it from; the other
    # list files hold nothing of it.
    folder = os.path.join(root, "files", "general")
    assert open(os.path.join(folder, "new.bin"), "rb").read() == payload
    assert open(path, "rb").read() == listed
    for ext, p in lists.items():
        if ext != broken:
            assert os.path.getsize(p) == sizes[ext], ext
    assert os.listdir(os.path.join(root, "temp1", "upload")) == []
    assert struct.unpack_from("<i", ls.users(root)[0], USER_ULS)[0] == 0
    errors = open(os.path.join(root, "logs", "errors.log"), errors="replace").read()
    assert "Cannot list upload new.bin" in errors and "kept in" in errors


def test_an_upload_reaches_a_file_path_on_another_disk_than_the_temp_folder(root, tmp_path):
    import shutil
    import tempfile
    if not os.path.isdir("/dev/shm"):
        pytest.skip("no second file system here")
    other = tempfile.mkdtemp(dir="/dev/shm", prefix="kx-temp-")
    try:
        if os.stat(other).st_dev == os.stat(os.path.join(root, "files")).st_dev:
            pytest.skip("/dev/shm is on the root's file system here")
        # The node's temp folder on the other disk: no rename reaches File Path.
        temp = os.path.join(root, "temp1")
        shutil.rmtree(temp, ignore_errors=True)
        os.symlink(other, temp)
        uploads_with(root, b"Z")
        out = tmp_path / "out"
        out.mkdir()
        payload = os.urandom(70000)
        (out / "far.bin").write_bytes(payload)
        caller = gs.logged_on(root, "Ann")
        gs.command(caller, "U")
        upload(caller, tmp_path, [str(out / "far.bin")])
        caller.answer("01: ", "Across disks\r")
        caller.answer("02: ", "\r")
        gs.read_then_menu(caller, "Thank you for your upload!")
        assert gs.log_off(caller) == 0
        folder = os.path.join(root, "files", "general")
        assert open(os.path.join(folder, "far.bin"), "rb").read() == payload
        assert sorted(os.listdir(folder)) == ["far.bin"]  # no copy left beside it
        assert [r[0] for r in records(root)] == ["far.bin"]
        assert os.listdir(os.path.join(other, "upload")) == []
    finally:
        shutil.rmtree(other, ignore_errors=True)


def test_too_little_free_space_is_said_and_waits_for_a_key(root):
    # MinUploadSpace (s32 KB at 5144) past any disk's free space.
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(5144)
        f.write(struct.pack("<i", 2**31 - 1))
    install_menu(root, [("U", "FU", "")])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.expect("There is not enough free disk space for uploads right now.")
    caller.expect(ls.PAUSE)
    caller.pump(0.5)
    assert gs.SELECTION not in caller.transcript[caller.mark:]
    caller.proc.send(" ")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def add_protocol(root, key, recv):
    """A batch protocol of this platform (protocol.dat, 167 bytes: OSType,
    Active, Batch, Key, Desc 40, SendCmd 60, RecvCmd 60)."""
    rec = bytes([1, 1, 1]) + key.encode() + gs.pstr_bytes("Fake batch", 40) + \
        gs.pstr_bytes("", 60) + gs.pstr_bytes(recv, 60)
    assert len(rec) == 167
    with open(gs.data(root, "protocol.dat"), "ab") as f:
        f.write(rec)


def test_batch_names_from_the_transfer_log_are_plain_names(root, request):
    # The external receiver leaves two files and logs both; a name that
    # could be taken for an option is refused like a typed one.
    # A short absolute name: the command holds at most 60 characters.
    with tempfile.NamedTemporaryFile("w", dir="/tmp", suffix=".sh", delete=False) as f:
        script = f.name
        request.addfinalizer(lambda: os.unlink(script))
        f.write('printf x > "$1/-rf"\nprintf ok > "$1/fine.txt"\n'
                'for n in -rf fine.txt; do\n'
                '  printf "Z  2 38400 bps 2 cps 0 errors 0 1024 %s -1\\n" "$1/$n" >> "$DSZLOG"\n'
                'done\n')
    add_protocol(root, "9", "sh %s %%3" % script)
    caller = upload_started(root, b"9")
    caller.expect("That is not a valid file name.")
    caller.expect("Describe fine.txt")
    caller.answer("01: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    folder = os.path.join(root, "files", "general")
    assert sorted(os.listdir(folder)) == ["fine.txt"]
    assert [r[0] for r in records(root)] == ["fine.txt"]
    assert gs.log_off(caller) == 0
