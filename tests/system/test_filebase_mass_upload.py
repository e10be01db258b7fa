"""Mass upload (F1) through a real node on a pseudo-terminal: files lying
in the bases' folders join their lists, asked one by one or taken all, a
name listed in another letter case is a duplicate, an 80-character name is
shortened on disk, and Q ends the run. .dir, .des and .dfx are read at their
layout offsets."""
import os
import struct
import subprocess

import pytest

import general_support as gs
import logon_support as ls
import viewer_support as vs
from test_filebase_editor import CRC64, FBASE_SIZE, desc, folder, keys, read_dir, record, write_bases

CFG_DIZ_IMPORT = 5143
BASES = [(1, "General", "general"), (2, "Archive", "archive"), (3, "Third", "third")]
LONG = "a" * 76 + ".zip"  # 80 characters
SHORT = "a" * 66 + ".zip"  # its 70-character form


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("U", "F1", ""), ("G", "GH", "")]))
    # A base without a list file after them is passed over.
    write_bases(r, BASES, extra=bytes(FBASE_SIZE))
    # General lists readme.txt; the folder holds it as README.TXT.
    with open(gs.data(r, "general.dir"), "wb") as d:
        d.write(record("readme.txt", 5, 0))
    with open(gs.data(r, "general.dfx"), "wb") as d:
        d.write(struct.pack("<Q", CRC64(b"README.TXT")))
    open(gs.data(r, "general.des"), "wb").close()
    put = {"general": {"README.TXT": 5, "new1.zip": 100, "new2.zip": 200, LONG: 300},
           "archive": {"arc1.zip": 10, "arc2.zip": 20},
           "third": {"third.zip": 30}}
    for b, files in put.items():
        for name, size in files.items():
            with open(os.path.join(folder(r, b), name), "wb") as f:
                f.write(b"x" * size)
        os.makedirs(os.path.join(folder(r, b), "subfolder"))
    with open(os.path.join(r, "kelvox.dat"), "r+b") as f:
        f.seek(CFG_DIZ_IMPORT)
        f.write(b"\0")
    yield r
    ls.remove_root(r)


def names(root, base):
    return [x["name"] for x in read_dir(root, base)] if os.path.exists(gs.data(root, base + ".dir")) else []


def test_asked_one_by_one_then_global_all(root):
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("Upload files in all directories? ", "Y")
    caller.expect("Processing: General...")
    # Name order; README.TXT is listed as readme.txt and not offered.
    caller.expect("File   " + LONG[:60])
    caller.answer("(Q)uit: ", "Y")
    caller.expect("File   new1.zip")
    caller.answer("(Q)uit: ", "N")
    caller.expect("File   new2.zip")
    caller.answer("(Q)uit: ", "G")
    caller.expect("Processing: Archive...")
    caller.expect("Processing: Third...")
    caller.expect("Added 5 files")
    assert "README.TXT" not in caller.transcript
    caller.send(" ")
    gs.back_at_menu(caller)
    assert names(root, "general") == ["readme.txt", SHORT, "new2.zip"]
    assert names(root, "archive") == ["arc1.zip", "arc2.zip"]
    assert names(root, "third") == ["third.zip"]
    # The long name is shortened on disk, extension kept.
    assert os.path.exists(os.path.join(folder(root, "general"), SHORT))
    assert not os.path.exists(os.path.join(folder(root, "general"), LONG))
    recs = read_dir(root, "general")
    assert [(r["size"], r["flags"], r["uploader"]) for r in recs[1:]] == [(300, 0, "Ann"), (200, 0, "Ann")]
    assert all(desc(root, "general", r) == ["No description"] for r in recs[1:])
    assert keys(root, "general")[1:] == [CRC64(SHORT.upper().encode()), CRC64(b"NEW2.ZIP")]
    assert keys(root, "archive") == [CRC64(b"ARC1.ZIP"), CRC64(b"ARC2.ZIP")]
    assert gs.log_off(caller) == 0
    log = open(os.path.join(root, "logs", "node1.log"), encoding="cp437").read()
    assert "Mass upload" in log and "Added new2.zip to General" in log


def test_quit_in_the_second_base_leaves_the_third(root):
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("Upload files in all directories? ", "Y")
    caller.expect("File   " + LONG[:60])
    caller.answer("(Q)uit: ", "A")
    caller.expect("Processing: Archive...")
    caller.expect("File   arc1.zip")
    caller.answer("(Q)uit: ", "Q")
    caller.expect("Added 3 files")
    caller.send(" ")
    gs.back_at_menu(caller)
    assert names(root, "general") == ["readme.txt", SHORT, "new1.zip", "new2.zip"]
    assert names(root, "archive") == []
    assert names(root, "third") == []
    # A second run finds everything in General listed and asks nothing there.
    gs.command(caller, "U")
    caller.answer("Upload files in all directories? ", "N")
    caller.expect("Added 0 files")
    caller.send(" ")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_shortened_name_that_would_replace_a_file_is_skipped(root):
    # Something of the short name is in the folder already (here a folder,
    # which is never offered itself): the long file may not be renamed onto it.
    os.makedirs(os.path.join(folder(root, "general"), SHORT, "inside"))
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("Upload files in all directories? ", "N")
    caller.expect("File   ")
    caller.answer("(Q)uit: ", "A")
    caller.expect("Added ")
    caller.send(" ")
    gs.back_at_menu(caller)
    assert os.path.isdir(os.path.join(folder(root, "general"), SHORT, "inside"))
    assert os.path.exists(os.path.join(folder(root, "general"), LONG))
    assert names(root, "general") == ["readme.txt", "new1.zip", "new2.zip"]
    assert gs.log_off(caller) == 0
    log = open(os.path.join(root, "logs", "node1.log"), encoding="cp437").read()
    assert "Could not rename " + LONG in log


def test_the_sysop_shell_runs_massul_and_view(tmp_path):
    import subprocess
    r = gs.make_root([("S", "*D", ""), ("G", "GH", "")])
    try:
        ls.add_user(r, "Sys", "Secret12")
        ls.set_field(r, 0, "Security", 255)
        general = os.path.join(r, "files", "general")
        with open(os.path.join(general, "dropped.txt"), "wb") as f:
            f.write(b"dropped in by the sysop\r\n")
        src = tmp_path / "src"
        src.mkdir()
        (src / "member.txt").write_bytes(b"member\r\n")
        subprocess.run(["zip", "-q", str(tmp_path / "look.zip"), "member.txt"], cwd=src, check=True)
        caller = ls.Caller(r)
        ls.log_on(caller, "Sys", "Secret12")
        caller.answer("Log on invisibly?", "n")
        ls.to_menu(caller, gs.SELECTION)
        gs.command(caller, "S")
        caller.expect("Type HELP or ? for a list of supported commands")
        caller.send("MASSUL\r")
        caller.answer("Upload files in all directories? ", "N")
        caller.expect("File   dropped.txt")
        caller.answer("(Q)uit: ", "Y")
        # The archive gives no description: the sysop is asked.
        caller.answer("01: ", "Dropped by the sysop\r")
        caller.answer("02: ", "\r")
        caller.expect("Added 1 files")
        caller.send(" ")
        caller.expect("] ")
        rec = read_dir(r, "general")[-1]
        assert rec["name"] == "dropped.txt" and desc(r, "general", rec) == ["Dropped by the sysop"]
        caller.send("VIEW " + str(tmp_path / "look.zip") + "\r")
        assert caller.wait_for("Kelvox archive viewer")
        assert caller.wait_for("member.txt")
        caller.send("\x1b")
        caller.expect("] ")
        caller.send("EXIT\r")
        gs.back_at_menu(caller)
        assert gs.log_off(caller) == 0
    finally:
        ls.remove_root(r)


def upload_all_with_import(root, tmp_path, member, data):
    """new1.zip made to hold member, then F1 on General taking all with
    the FILE_ID import on; the records of General's list by name."""
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(CFG_DIZ_IMPORT)
        f.write(b"\1")
    src = tmp_path / "src"
    src.mkdir()
    (src / member).write_bytes(data)
    zip_path = os.path.join(folder(root, "general"), "new1.zip")
    os.remove(zip_path)
    subprocess.run(["zip", "-q", zip_path, member], cwd=src, check=True)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("Upload files in all directories? ", "N")
    caller.expect("File   ")
    caller.answer("(Q)uit: ", "A")
    caller.expect("Added 3 files")
    caller.send(" ")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    return {r["name"]: r for r in read_dir(root, "general")}


def test_descriptions_from_file_id_diz_with_import_on(root, tmp_path):
    recs = upload_all_with_import(root, tmp_path, "file_id.diz", b"\r\nNew one, from its diz\r\n")
    assert desc(root, "general", recs["new1.zip"]) == ["New one, from its diz"]
    # Taking all, a file without one gets the theme's text unasked.
    assert desc(root, "general", recs["new2.zip"]) == ["No description"]


def test_a_file_id_ans_keeps_its_font_inside_its_colour_mode(root, tmp_path):
    # iCE colours and the IBM VGA font (number 2) from its SAUCE record.
    recs = upload_all_with_import(root, tmp_path, "FILE_ID.ANS", b"\x1b[1;31mArt\x1b[0m line\r\n" +
                                  vs.sauce("Art", width=80, font="IBM VGA", ice=1))
    (line,) = desc(root, "general", recs["new1.zip"])
    assert line.startswith("|CY|SF02") and line.endswith("|LF|LC") and "Art" in line, line
