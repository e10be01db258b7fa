# ctest-shards: 3
"""The message base, file base and group editors of kelvox -CFG on a
pseudo-terminal (pyte, 80x25): the records they write, read back at their
byte offsets, and the files of a base they move or erase."""
import os
import struct
import time

import pytest

import cfg_support as cs
from cfg_support import CTRL_U, DOWN, ESC, TAB

LEFT = "\x1b[D"


@pytest.fixture
def root():
    root = cs.make_root()
    yield root
    cs.remove_root(root)


def msgs(root):
    return os.path.join(root, "msgs") + "/"


def indexes(root, name="mbases.dat", size=cs.MBASE):
    return [struct.unpack_from("<H", r, 0)[0] for r in cs.records(root, name, size)]


def test_an_empty_base_list_gets_the_protected_email_base(root):
    open(cs.data(root, "mbases.dat"), "wb").close()
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    (rec,) = cs.until(lambda: cs.records(root, "mbases.dat", cs.MBASE))
    assert struct.unpack_from("<H", rec, 0)[0] == 1
    assert cs.get_pstr(rec, 2) == "Local BBS E-Mail"
    assert cs.get_pstr(rec, 138) == "email"
    assert cs.get_pstr(rec, 263) == "%"
    assert cs.get_pstr(rec, 356) == "s255"
    assert struct.unpack_from("<I", rec, 577)[0] == 16 | 4
    assert struct.unpack_from("<i", rec, 508)[0] == 500
    # Line 1 takes no tag, and no delete, reset or insert acts on it.
    e.keys(TAB)
    assert "*" not in e.row(8)
    e.command("D")
    e.command("R")
    e.command("I")
    e.c.pump(0.5)
    assert "Delete this entry?" not in e.c.transcript
    assert "Reset msgs" not in e.c.transcript
    assert len(cs.records(root, "mbases.dat", cs.MBASE)) == 1
    # On the blank line Insert appends a base.
    e.keys(DOWN)
    e.command("I", then="New Base")
    assert indexes(root) == [1, 2]
    assert e.quit() == 0


@pytest.mark.parametrize("existing,new", [([1, 3, 4], 5), ([1, 2], 3), ([1, 9], 3)])
def test_a_new_base_takes_the_first_free_index_from_the_count(root, existing, new):
    cs.write_records(root, "mbases.dat", [cs.mbase(i, "Base %d" % i, "b%d" % i, msgs(root))
                                          for i in existing])
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN * len(existing))
    e.command("I", then="New Base")
    assert indexes(root) == existing + [new]
    rec = cs.records(root, "mbases.dat", cs.MBASE)[-1]
    assert cs.get_pstr(rec, 138) == "new"
    assert (cs.get_pstr(rec, 514), cs.get_pstr(rec, 535), cs.get_pstr(rec, 556)) == (
        "msghead", "ansimrd", "ansimlst")
    assert e.quit() == 0


def test_paste_gives_a_new_index_and_move_keeps_it(root):
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(7, "Seven", "seven", msgs(root)),
                                          cs.mbase(8, "Eight", "eight", msgs(root))])
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN)
    e.command("C")
    e.keys(DOWN * 2)
    e.command("P")
    assert cs.until(lambda: len(indexes(root)) == 4)
    assert indexes(root) == [1, 7, 8, 4]
    assert cs.get_pstr(cs.records(root, "mbases.dat", cs.MBASE)[3], 2) == "Seven"
    # Move "Eight" before "Seven": its index goes with it.
    e.keys("\x1b[A")
    e.command("C")
    e.keys("\x1b[A")
    e.command("M")
    assert cs.until(lambda: indexes(root) == [1, 8, 7, 4]), indexes(root)
    assert e.quit() == 0


def test_sort_by_network_puts_slot_10_before_slot_9_and_leaves_no_work_file(root):
    cs.write_records(root, "mbases.dat", [
        cs.mbase(1, "E-Mail", "email", msgs(root)),
        cs.mbase(2, "Nine", "nine", msgs(root), nettype=1, slot=9),
        cs.mbase(3, "Ten", "ten", msgs(root), nettype=1, slot=10),
        cs.mbase(4, "Two", "two", msgs(root), nettype=1, slot=2)])
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.command("S", then="Sort from entry:")
    e.keys("\r", then="Sort to entry:")
    e.keys("\r", then="Network")
    e.keys("N")
    assert cs.until(lambda: indexes(root) == [1, 3, 4, 2]), indexes(root)
    assert sorted(os.listdir(os.path.join(root, "data"))) == sorted(
        n for n in os.listdir(os.path.join(root, "data")) if not n.startswith("mbases.") or n == "mbases.dat")
    assert e.quit() == 0


def base_files(folder, name):
    return sorted(f for f in os.listdir(folder) if f.startswith(name + "."))


SEVEN = [".jdt", ".jdx", ".jhr", ".jlr", ".lnk", ".scn", ".xlr"]


def edit_base_two(root, keys):
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "General", "general", msgs(root))])
    for ext in SEVEN:
        open(msgs(root) + "general" + ext, "wb").write(ext.encode())
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + "\r", then=" ID 2 ")
    for k, v in keys:
        e.field(k, v)
    e.keys(ESC)
    return e


def test_a_changed_path_moves_the_seven_files_and_a_newsgroup_gets_dots(root):
    moved = os.path.join(root, "moved") + "/"
    os.mkdir(moved)
    e = edit_base_two(root, [("W", "alt test group"), ("P", moved)])
    e.ask("Path/Filename changed. Rename?")
    rec = cs.until(lambda: [r for r in cs.records(root, "mbases.dat", cs.MBASE) if cs.get_pstr(r, 179) == moved])
    assert cs.get_pstr(rec[0], 77) == "alt.test.group"
    assert base_files(moved, "general") == ["general" + x for x in SEVEN]
    assert base_files(msgs(root), "general") == []
    assert open(moved + "general.jhr", "rb").read() == b".jhr"
    assert e.quit() == 0


def test_a_failed_move_puts_the_files_back_and_keeps_the_old_path(root):
    moved = os.path.join(root, "moved") + "/"
    os.mkdir(moved)
    # A base of that name is already there: its header file is never replaced.
    open(moved + "general.jhr", "wb").write(b"other")
    e = edit_base_two(root, [("P", moved)])
    e.ask("Path/Filename changed. Rename?")
    assert e.c.wait_for("Path and File Name kept"), e.text()
    e.keys("\r")
    rec = cs.until(lambda: cs.records(root, "mbases.dat", cs.MBASE)[1])
    assert cs.get_pstr(rec, 179) == msgs(root)
    assert base_files(msgs(root), "general") == ["general" + x for x in SEVEN]
    assert open(moved + "general.jhr", "rb").read() == b"other"
    assert e.quit() == 0


# --- File bases -------------------------------------------------------------------------

def test_a_missing_file_base_list_returns_at_once(root):
    os.remove(cs.data(root, "fbases.dat"))
    e = cs.Editor(root)
    e.keys("E", then=" F File Base Editor ")
    e.keys("F")
    e.c.pump(1)
    assert "File Base Editor" not in e.c.transcript.split("F File Base Editor")[-1]
    assert not os.path.exists(cs.data(root, "fbases.dat"))
    assert e.quit() == 0


def test_slashes_in_the_ftp_name_become_underscores(root):
    cs.write_records(root, "fbases.dat", [cs.fbase(1, "Uploads", "uploads")])
    e = cs.Editor(root)
    e.open("E", "F", "File Base Editor")
    e.keys("\r", then=" ID 1 ")
    e.field("F", "new/files\\here")
    assert "Base name in FTP directory list" in e.row(25)
    e.keys(ESC)
    assert cs.until(lambda: cs.get_pstr(cs.records(root, "fbases.dat", cs.FBASE)[0], 63) == "new_files_here")
    # The form's help row goes with the form.
    assert e.gone("Base name in FTP directory list"), e.row(25)
    assert e.quit() == 0


def test_a_global_export_add_writes_the_tagged_bases_lnk_in_the_data_folder(root):
    cs.write_records(root, "fbases.dat", [cs.fbase(1, "One", "one"), cs.fbase(2, "Two", "two"),
                                          cs.fbase(3, "Three", "three")])
    node = bytearray(cs.NODE)
    struct.pack_into("<i", node, 0, 42)
    node[4:40] = cs.pstr("Uplink", 35)
    node[40] = 1
    struct.pack_into("<4H", node, 41, 2, 200, 1, 0)
    cs.write_records(root, "echonode.dat", [bytes(node)])
    e = cs.Editor(root)
    e.open("E", "F", "File Base Editor")
    # Tab tags a line and moves on.
    e.keys(TAB + DOWN + TAB)
    e.command("G", then="CTRL-U/Update")
    e.keys("1", then="EchoMail Nodes")
    e.keys("\r", then="2:200/1")
    # The change flag left of Export Add.
    e.keys(LEFT + "\r")
    e.keys(CTRL_U)
    e.ask("Update 1 settings per base?")
    assert cs.until(lambda: cs.lnk(cs.data(root, "three.lnk")) == [42])
    assert cs.lnk(cs.data(root, "one.lnk")) == [42]
    assert cs.lnk(cs.data(root, "two.lnk")) is None
    assert e.quit() == 0


# --- Groups -----------------------------------------------------------------------------

@pytest.mark.parametrize("key,name", [("G", "groups_g.dat"), ("R", "groups_f.dat")])
def test_a_pasted_group_gets_an_id_unused_in_its_file(root, key, name):
    cs.write_records(root, name, [cs.group(4, "Four"), cs.group(1, "One"), cs.group(2, "Two")])
    e = cs.Editor(root)
    e.open("E", key, "Group Editor")
    e.command("C")
    e.keys(DOWN * 3)
    e.command("P")
    recs = cs.until(lambda: len(cs.records(root, name, cs.GROUP)) == 4 and cs.records(root, name, cs.GROUP))
    assert [struct.unpack_from("<i", r, 0)[0] for r in recs] == [4, 1, 2, 5]
    assert cs.get_pstr(recs[3], 4) == "Four"
    assert e.quit() == 0


def make_files(folder, name, exts):
    for ext in exts:
        open(os.path.join(folder, name + ext), "wb").write(b"x")


def three_bases(root):
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "General", "general", msgs(root)),
                                          cs.mbase(3, "Other", "other", msgs(root))])
    for name in ("general", "other"):
        make_files(msgs(root), name, SEVEN)


def test_deleting_tagged_bases_without_their_data_still_erases_each_lnk(root):
    three_bases(root)
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + TAB + TAB)
    e.command("D")
    e.ask("Delete 2 bases?")
    e.ask("Delete data files for 2 bases?", answer=False)
    assert cs.until(lambda: indexes(root) == [1])
    for name in ("general", "other"):
        assert base_files(msgs(root), name) == [name + x for x in SEVEN if x != ".lnk"]
    assert e.quit() == 0


def test_a_single_delete_answered_no_keeps_every_file_and_reset_keeps_scans_and_exports(root):
    three_bases(root)
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN)
    e.command("D")
    e.ask("Delete this entry?")
    e.ask("Delete data: General", answer=False)
    assert cs.until(lambda: indexes(root) == [1, 3])
    assert base_files(msgs(root), "general") == ["general" + x for x in SEVEN]
    e.command("R")
    e.ask("Reset msgs in this base?")
    assert cs.until(lambda: base_files(msgs(root), "other") == ["other.lnk", "other.scn"])
    assert e.quit() == 0


def test_file_base_line_1_can_be_deleted_with_its_files(root):
    cs.write_records(root, "fbases.dat", [cs.fbase(1, "One", "one"), cs.fbase(2, "Two", "two")])
    make_files(os.path.join(root, "data"), "one", [".dir", ".des", ".dfx", ".lnk", ".scn"])
    e = cs.Editor(root)
    e.open("E", "F", "File Base Editor")
    e.command("D")
    e.ask("Delete this entry?")
    e.ask('Delete data files "one"?')
    assert cs.until(lambda: indexes(root, "fbases.dat", cs.FBASE) == [2])
    assert base_files(os.path.join(root, "data"), "one") == []
    assert e.quit() == 0


# --- The sysop's menu commands on a node ----------------------------------------------

@pytest.fixture
def sysop():
    import general_support as gs
    import kelvox_root as kr
    import logon_support as ls
    root = gs.make_root([("M", "*M", "/NOPW"), ("F", "*F", "/NOPW"), ("G", "*G", "/NOPW"),
                         ("R", "*R", "/NOPW"), ("X", "GH", "")])
    ls.add_user(root, "Sys", "Secret12")
    ls.set_field(root, 0, "Security", 255)
    caller = kr.Caller(root)
    ls.log_on(caller, "Sys", "Secret12")
    caller.answer("Log on invisibly?", "n")
    ls.to_menu(caller, gs.SELECTION)
    yield root, caller
    ls.remove_root(root)


@pytest.mark.parametrize("key,title,name,size", [
    ("M", "Message Base Editor", "mbases.dat", cs.MBASE),
    ("F", "File Base Editor", "fbases.dat", cs.FBASE),
    ("G", "Message Group Editor", "groups_g.dat", cs.GROUP),
    ("R", "File Group Editor", "groups_f.dat", cs.GROUP),
])
def test_the_sysop_commands_run_the_editors_on_a_node(sysop, key, title, name, size):
    root, c = sysop
    before = len(cs.records(root, name, size))
    c.send(key)
    assert c.wait_for(title), c.text()
    c.pump(0.3)
    # Insert on the blank line appends a record.
    c.send(DOWN * before)
    c.pump(0.3)
    c.send("/")
    assert c.wait_for("Insert"), c.text()
    c.send("I")
    assert cs.until(lambda: len(cs.records(root, name, size)) == before + 1)
    c.pump(0.3)
    c.send(ESC)
    # The caller's screen comes back as the menu left it.
    end = time.time() + 10
    while title in c.text() and time.time() < end:
        c.pump(0.1)
    assert title not in c.text() and "Selection: " + key in c.text(), c.text()
    c.send("X")
    assert c.wait_exit() == 0


def test_a_node_uses_the_bases_as_the_editor_left_them():
    import general_support as gs
    import logon_support as ls
    import msgbase_support as ms
    root = ms.make_root()
    try:
        ls.add_user(root, "Ann", "Secret12")
        e = cs.Editor(root)
        e.open("E", "B", "Message Base Editor")
        e.keys(DOWN + "\r", then=" ID 2 ")
        e.field("N", "Sysop Talk")
        e.keys(ESC, then="Sysop Talk")
        e.keys(DOWN * 6)
        e.command("I", then="New Base")
        e.keys("\r", then=" ID 8 ")
        e.field("N", "Fresh Base")
        e.field("L", "g1")
        e.keys(ESC, then="Fresh Base")
        assert e.quit() == 0
        ann = gs.logged_on(root, "Ann")
        assert ms.where(ann) == ("Main Hall", "Sysop Talk")
        gs.command(ann, "A")
        ann.expect("Message base number (? list, Q quit): ")
        assert "Fresh Base" in ann.transcript
        ann.proc.send("Q")
        gs.back_at_menu(ann)
        gs.log_off(ann)
    finally:
        ls.remove_root(root)
