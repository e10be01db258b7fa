"""The file record editor (F2) through a real node on a pseudo-terminal
read by pyte: stepping, rename, flags, delete and undelete, a move to
another base (also with the node killed right after it), the description
editor and FILE_ID.DIZ written into the archive (read back by unzip).
.dir, .des and .dfx are written and read at their layout offsets."""
import os
import signal
import struct
import subprocess
import time

import crcmod
import pytest

import general_support as gs
import logon_support as ls
from test_filebase_transfers import dos_date

FBASE_SIZE = 640  # Index 0, Name 2, FileName 124, ListACS 207, SysopACS 362, Path 424
CRC64 = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=2**64 - 1, rev=True, xorOut=0)
NO_KEY = 2**64 - 1  # the key of a deleted or moved-away record (-1)
DATE = dos_date(2026, 6, 1, 12, 30)
DEL, ESC = "\x7f", "\x1b"


def put_pstr(rec, off, size, text):
    raw = text.encode("cp437")[:size]
    rec[off] = len(raw)
    rec[off + 1:off + 1 + len(raw)] = raw


def pstr(raw, off):
    return raw[off + 1:off + 1 + raw[off]].decode("cp437")


def record(name, size, date, uploader="Ann", flags=0, desc_ptr=0, desc_lines=0, downloads=0):
    """RECFILELIST, 121 bytes: FileName 0, Size 71, DateTime 75, Uploader 79,
    Flags 110, Downloads 111, DescPtr 116, DescLines 120."""
    rec = bytearray(121)
    put_pstr(rec, 0, 70, name)
    struct.pack_into("<iI", rec, 71, size, date)
    put_pstr(rec, 79, 30, uploader)
    rec[110] = flags
    struct.pack_into("<i", rec, 111, downloads)
    struct.pack_into("<i", rec, 116, desc_ptr)
    rec[120] = desc_lines
    return bytes(rec)


def read_dir(root, base):
    raw = open(gs.data(root, base + ".dir"), "rb").read()
    out = []
    for i in range(0, len(raw), 121):
        r = raw[i:i + 121]
        out.append({"name": pstr(r, 0), "size": struct.unpack_from("<i", r, 71)[0],
                    "date": struct.unpack_from("<I", r, 75)[0], "uploader": pstr(r, 79),
                    "flags": r[110], "ptr": struct.unpack_from("<i", r, 116)[0], "lines": r[120]})
    return out


def desc(root, base, rec):
    raw = open(gs.data(root, base + ".des"), "rb").read()
    lines, at = [], rec["ptr"]
    for _ in range(rec["lines"]):
        lines.append(raw[at + 1:at + 1 + raw[at]].decode("cp437"))
        at += 1 + raw[at]
    return lines


def keys(root, base):
    raw = open(gs.data(root, base + ".dfx"), "rb").read()
    return list(struct.unpack("<%dQ" % (len(raw) // 8), raw))


def folder(root, base):
    return os.path.join(root, "files", base)


def write_bases(root, bases, extra=b""):
    """fbases.dat of (index, name, file name) bases with their folders under
    files/, and Extra (raw records) after them."""
    with open(gs.data(root, "fbases.dat"), "wb") as f:
        for index, name, file_name in bases:
            rec = bytearray(FBASE_SIZE)
            struct.pack_into("<H", rec, 0, index)
            put_pstr(rec, 2, 60, name)
            put_pstr(rec, 124, 40, file_name)
            put_pstr(rec, 186, 20, "ansiflst")  # the lightbar file list template
            put_pstr(rec, 424, 80, folder(root, file_name) + "/")
            f.write(rec)
        f.write(extra)
    for _, _, file_name in bases:
        os.makedirs(folder(root, file_name), exist_ok=True)


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("E", "F2", ""), ("G", "GH", "")]))
    write_bases(r, [(1, "General", "general"), (2, "Archive", "archive")])
    files = {"a.zip": b"A" * 3000, "b.txt": b"B" * 20, "README": b"R" * 5}
    descs = {"a.zip": ["First line of a", "Second line of a"], "b.txt": ["About b"], "README": []}
    des = b""
    with open(gs.data(r, "general.dir"), "wb") as d:
        for name, data in files.items():
            with open(os.path.join(folder(r, "general"), name), "wb") as f:
                f.write(data)
            ptr = len(des)
            for line in descs[name]:
                des += bytes([len(line)]) + line.encode()
            d.write(record(name, len(data), DATE, desc_ptr=ptr, desc_lines=len(descs[name])))
    open(gs.data(r, "general.des"), "wb").write(des)
    with open(gs.data(r, "general.dfx"), "wb") as f:
        for name in files:
            f.write(struct.pack("<Q", CRC64(name.upper().encode())))
    # The caller's last file base is General (LastFBase 1281).
    ls.set_field(r, 0, "EditType", 1)
    with open(gs.data(r, "users.dat"), "r+b") as f:
        f.seek(1281)
        f.write(struct.pack("<H", 1))
    yield r
    ls.remove_root(r)


def screen_has(caller, needle):
    return caller.wait_for(needle)


def open_editor(caller):
    gs.command(caller, "E")
    caller.answer("File name or mask", "\r")
    assert caller.wait_for("Quit:"), caller.text()


def shown_record(caller):
    """The file name and status of the record on screen."""
    lines = caller.screen.display
    name = lines[3][3:].strip()
    status = lines[7].split("Status", 1)[1].strip()
    return name, status


def wait_record(caller, name, status=None):
    for _ in range(100):
        caller.pump(0.1)
        got = shown_record(caller)
        if got[0] == name and (status is None or got[1] == status):
            return
    raise AssertionError("record %r, wanted %r:\n%s" % (shown_record(caller), (name, status), caller.text()))


def test_stepping_rename_flags_delete_and_undelete(root):
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "a.zip", "Normal")
    screen = caller.text()
    assert "Editing General" in screen and "1 of 3" in screen
    assert "3,000 bytes" in screen and "First line of a" in screen and "Second line of a" in screen
    assert all(len(l.rstrip()) <= 80 for l in caller.screen.display)
    # Stepping: ] on, [ back, and [ at the first record stays there.
    caller.send("]")
    wait_record(caller, "b.txt")
    caller.send("]")
    wait_record(caller, "README")  # no dot: "*.*" still takes it
    caller.send("]")
    caller.pump(0.5)
    wait_record(caller, "README")
    caller.send("[[[")
    wait_record(caller, "a.zip")
    # Flags: free and offline.
    caller.send("6")
    caller.answer("(Q)uit: ", "F")
    wait_record(caller, "a.zip", "Free")
    caller.send("6")
    caller.answer("(Q)uit: ", "O")
    wait_record(caller, "a.zip", "Offline Free")
    # A rename onto another listed file, or out of the folder, is refused.
    for name in ("b.txt", "../x.zip"):
        caller.send("1")
        caller.pump(0.3)
        caller.send(DEL * 10 + name + "\r")
        caller.pump(0.5)
        wait_record(caller, "a.zip")
    assert open(os.path.join(folder(root, "general"), "b.txt"), "rb").read() == b"B" * 20
    caller.send("1")
    caller.pump(0.3)
    caller.send(DEL * 10 + "A.ZIP\r")
    wait_record(caller, "A.ZIP")
    assert os.path.exists(os.path.join(folder(root, "general"), "A.ZIP"))
    assert not os.path.exists(os.path.join(folder(root, "general"), "a.zip"))
    assert keys(root, "general")[0] == CRC64(b"A.ZIP")
    # Delete, keeping the file; then answer no: undeleted.
    caller.send("D")
    caller.answer("Delete this entry?", "Y")
    caller.answer("A.ZIP? ", "N")
    wait_record(caller, "A.ZIP", "DELETED")
    assert read_dir(root, "general")[0]["flags"] & 4
    assert keys(root, "general")[0] == NO_KEY
    assert os.path.exists(os.path.join(folder(root, "general"), "A.ZIP"))
    caller.send("D")
    caller.answer("Delete this entry?", "N")
    wait_record(caller, "A.ZIP", "Offline Free")
    assert keys(root, "general")[0] == CRC64(b"A.ZIP")
    caller.send("Q")
    gs.back_at_menu(caller)
    recs = read_dir(root, "general")
    assert (recs[0]["name"], recs[0]["flags"], recs[0]["size"]) == ("A.ZIP", 16 | 1, 3000)
    assert gs.log_off(caller) == 0
    log = open(os.path.join(root, "logs", "node1.log"), encoding="cp437").read()
    assert "File DIR editor" in log


def test_a_move_deletes_the_old_record_at_once(root):
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "a.zip")
    caller.send("M")
    caller.answer("Move to which base (?/List): ", "2\r")
    caller.expect("Moving a.zip: ")
    wait_record(caller, "a.zip", "DELETED")
    # Killed before any other key: nothing is left for a later write-back.
    caller.proc.kill(signal.SIGKILL)
    caller.proc.wait()
    old = read_dir(root, "general")[0]
    assert old["flags"] & 4
    assert keys(root, "general")[0] == NO_KEY
    moved = read_dir(root, "archive")
    assert [(m["name"], m["size"], m["date"], m["uploader"], m["flags"]) for m in moved] == \
        [("a.zip", 3000, DATE, "Ann", 0)]
    assert desc(root, "archive", moved[0]) == ["First line of a", "Second line of a"]
    assert keys(root, "archive") == [CRC64(b"A.ZIP")]
    assert os.path.exists(os.path.join(folder(root, "archive"), "a.zip"))
    assert not os.path.exists(os.path.join(folder(root, "general"), "a.zip"))


def test_a_move_onto_an_existing_file_changes_nothing(root):
    open(os.path.join(folder(root, "archive"), "a.zip"), "wb").write(b"other")
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "a.zip")
    caller.send("M")
    caller.answer("Move to which base (?/List): ", "2\r")
    caller.expect("ERROR")
    caller.send(" ")
    wait_record(caller, "a.zip", "Normal")
    caller.send("Q")
    gs.back_at_menu(caller)
    assert read_dir(root, "general")[0]["flags"] == 0
    assert open(os.path.join(folder(root, "archive"), "a.zip"), "rb").read() == b"other"
    assert not os.path.exists(gs.data(root, "archive.dir")) or read_dir(root, "archive") == []
    assert gs.log_off(caller) == 0


def test_a_move_into_a_list_that_cannot_be_written_keeps_the_file_where_it_was(root):
    # A folder where the target's .dir should be fails for root as well.
    os.mkdir(gs.data(root, "archive.dir"))
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "a.zip")
    caller.send("M")
    caller.answer("Move to which base (?/List): ", "2\r")
    caller.expect("ERROR")
    caller.send(" ")
    wait_record(caller, "a.zip", "Normal")
    caller.send("Q")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    assert read_dir(root, "general")[0]["flags"] == 0
    assert keys(root, "general")[0] == CRC64(b"A.ZIP")
    assert os.path.exists(os.path.join(folder(root, "general"), "a.zip"))
    assert not os.path.exists(os.path.join(folder(root, "archive"), "a.zip"))
    for ext in ("des", "dfx"):
        p = gs.data(root, "archive." + ext)
        assert not os.path.exists(p) or os.path.getsize(p) == 0, ext
    errors = open(os.path.join(root, "logs", "errors.log"), errors="replace").read()
    assert "Cannot list a.zip in" in errors


def test_description_editor_and_file_id_diz_into_the_archive(root, tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    (src / "prog.exe").write_bytes(b"MZ" + b"\0" * 100)
    zip_path = os.path.join(folder(root, "general"), "a.zip")
    os.remove(zip_path)
    subprocess.run(["zip", "-q", zip_path, "prog.exe"], cwd=src, check=True)
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "b.txt" if False else "a.zip")
    caller.send("]")
    wait_record(caller, "b.txt")
    caller.send("!")
    caller.expect("Description Editor")
    caller.pump(1)
    # The editor holds the old line; a new one goes above it.
    caller.send("Edited line one\r")
    caller.pump(0.5)
    caller.send("\x1a")
    caller.answer("Command", "S")
    wait_record(caller, "b.txt")
    assert caller.wait_for("Edited line one")
    caller.send("[")
    wait_record(caller, "a.zip")
    caller.send("]")
    wait_record(caller, "b.txt")
    rec = read_dir(root, "general")[1]
    assert desc(root, "general", rec) == ["Edited line one", "About b"]
    assert rec["ptr"] > 0
    # U on the zip writes its description in as FILE_ID.DIZ.
    caller.send("[")
    wait_record(caller, "a.zip")
    caller.send("U")
    caller.answer("Update archive with current file desc? ", "Y")
    caller.expect("Updating FILE_ID.DIZ...")
    wait_record(caller, "a.zip")
    out = subprocess.run(["unzip", "-p", zip_path, "file_id.diz"], capture_output=True, check=True).stdout
    assert out == b"First line of a\r\nSecond line of a\r\n"
    assert not os.path.exists(os.path.join(root, "temp1", "file_id.diz"))
    # I takes the description from the archive: a FILE_ID.DIZ put in by zip.
    (src / "FILE_ID.DIZ").write_bytes(b"\r\nFrom the archive\r\n\r\n")
    subprocess.run(["zip", "-qd", zip_path, "file_id.diz"], check=True)
    subprocess.run(["zip", "-q", zip_path, "FILE_ID.DIZ"], cwd=src, check=True)
    caller.send("I")
    caller.expect("Importing file_id.diz...")
    wait_record(caller, "a.zip")
    assert caller.wait_for("From the archive")
    caller.send("Q")
    gs.back_at_menu(caller)
    assert desc(root, "general", read_dir(root, "general")[0]) == ["From the archive"]
    assert gs.log_off(caller) == 0


def test_hatch_and_archive_view_from_the_editor(root, tmp_path):
    with open(gs.data(root, "fbases.dat"), "r+b") as f:
        f.seek(515)  # EchoTag of the first base
        f.write(bytes([8]) + b"KX_FILES")
    src = tmp_path / "src"
    src.mkdir()
    (src / "inside.txt").write_bytes(b"inside\r\n")
    zip_path = os.path.join(folder(root, "general"), "a.zip")
    os.remove(zip_path)
    subprocess.run(["zip", "-q", zip_path, "inside.txt"], cwd=src, check=True)
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "a.zip", "Normal")
    caller.send("H")
    caller.answer("Do you want to replace an existing file? ", "N")
    caller.answer("Hatch this file? ", "Y")
    wait_record(caller, "a.zip", "Normal (Pending Hatch)")
    assert open(gs.data(root, "hatch.dat")).read() == "1:a.zip:\n"
    assert open(os.path.join(root, "semaphore", "filebone.out")).read() == "0\n"
    # V opens the archive viewer; Escape comes back to the record.
    caller.send("V")
    assert caller.wait_for("Kelvox archive viewer")
    assert caller.wait_for("inside.txt")
    caller.send(ESC)
    wait_record(caller, "a.zip", "Normal (Pending Hatch)")
    caller.send("Q")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_size_uploader_date_and_downloads(root):
    caller = gs.logged_on(root, "Ann")
    open_editor(caller)
    wait_record(caller, "a.zip")
    caller.send("2")
    caller.answer("Size: ", DEL * 8 + "4321\r")
    assert caller.wait_for("4,321 bytes")
    for key, value, shown in [("3", "Bob Smith", "Uploader  Bob Smith"), ("4", "12/24/25", "File Date   12/24/25"),
                              ("5", "42", "Downloads 42")]:
        caller.send(key)
        caller.pump(0.3)
        caller.send(DEL * 30 + value + "\r")
        assert caller.wait_for(shown), caller.text()
    # A refused move (no such base) changes nothing and the editor goes on.
    caller.send("M")
    caller.answer("Move to which base (?/List): ", "9\r")
    wait_record(caller, "a.zip", "Normal")
    caller.send("Q")
    gs.back_at_menu(caller)
    rec = read_dir(root, "general")[0]
    assert (rec["size"], rec["uploader"], rec["date"] >> 16) == (4321, "Bob Smith", dos_date(2025, 12, 24) >> 16)
    assert rec["date"] & 0xFFFF == DATE & 0xFFFF  # the time of day is kept
    raw = open(gs.data(root, "general.dir"), "rb").read()
    assert struct.unpack_from("<i", raw, 111)[0] == 42
    assert gs.log_off(caller) == 0


def test_the_file_lister_opens_the_editor_and_the_viewer(root, tmp_path):
    """FL's E starts the editor at the page's file and steps over all files
    from there; V opens the archive viewer. Both come back to the list."""
    src = tmp_path / "src"
    src.mkdir()
    (src / "inside.txt").write_bytes(b"inside\r\n")
    zip_path = os.path.join(folder(root, "general"), "a.zip")
    os.remove(zip_path)
    subprocess.run(["zip", "-q", zip_path, "inside.txt"], cwd=src, check=True)
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("L", "FL", ""), ("G", "GH", "")]))
    ls.set_field(root, 0, "FileList", 0)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "L")
    caller.answer("Quit or a number: ", "E")
    wait_record(caller, "a.zip")
    caller.send("]")
    wait_record(caller, "b.txt")
    caller.send("]")
    wait_record(caller, "README")
    caller.send("Q")
    caller.answer("Quit or a number: ", "V")
    caller.answer("View which file (Q done): ", "1")
    assert caller.wait_for("Kelvox archive viewer")
    assert caller.wait_for("inside.txt")
    caller.send(ESC)
    caller.answer("Quit or a number: ", "Q")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_the_lightbar_lister_opens_the_editor_at_the_highlighted_file(root):
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("L", "FL", ""), ("G", "GH", "")]))
    ls.set_field(root, 0, "FileList", 1)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "L")
    assert caller.wait_for("README")
    caller.send("\x1b[B")
    caller.pump(0.5)
    caller.send("E")
    # Started on the second of three: [ shows the first, ] steps on to the third.
    wait_record(caller, "b.txt")
    caller.send("[")
    wait_record(caller, "a.zip")
    caller.send("]")
    wait_record(caller, "b.txt")
    caller.send("]")
    wait_record(caller, "README")
    caller.send("Q")
    assert caller.wait_for("File list General")
    caller.send("Q")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
