"""The file area index (FI) through a real node on a pseudo-terminal read
by pyte: group dividers and gaps, new bases first, the view modes and their
chooser, excluded groups, tagging with the scan switches and marking as
read. fbases.dat, groups_f.dat, .dir and the scan records (.scn) are written
and read at the offsets of their layout tables."""
import os
import struct

import pytest

import general_support as gs
import logon_support as ls
from test_filebase_transfers import dir_record, dos_date

FBASE_SIZE = 640  # Index 0, Name 2, FileName 124, ListACS 207, DefScan 505
GROUP_SIZE = 206  # ID 0, Name 4, Access 167, Flags 198 (bit 0 hidden)
SCAN = struct.Struct("<iBi")  # RECFILESCAN: user PermIdx, new scan, last scan date
SEEN = dos_date(2026, 1, 1)
OLD, NEW = dos_date(2025, 5, 5), dos_date(2026, 6, 1)
TAB, ESC, UP, DOWN = "\t", "\x1b", "\x1b[A", "\x1b[B"
CTRL = {k: chr(ord(k) - 64) for k in "CNRSUVZ"}

# (index, name, file name, List ACS, files: dates)
BASES = [(2, "Charlie", "charlie", "z1", [OLD, NEW, NEW]),
         (3, "Alpha", "alpha", "z1", [OLD, NEW]),
         (4, "Bravo", "bravo", "z1", [OLD]),
         (5, "Delta", "delta", "z2", [NEW]),
         (6, "Echo", "echo", "z5", [OLD]),
         (7, "Hidden", "hidden", "z3", [NEW])]
GROUPS = [(1, "Main Files", False), (2, "Retro Files", False), (3, "Vault", True), (5, "Extra", False)]

# A test template: each row tells its state, name, files, new files and scan state.
LINE = "|$R10|&1 F|&3 N|&4 S|&7 T|&6|$X77 |07"


def template(**options):
    opts = {"view_mode": 0}
    opts.update(options)
    lines = ["[Options]"] + ["%s=%s" % kv for kv in opts.items()] + [
        "scan_on=on", "scan_off=off",
        "[Info]", "display_file=ftestbg", "help_file=ftesthelp",
        "[Coords]", "Coord1=3,4,7", "Coord2=77,20,7", "Coord3=10,23,15",
        "[Prompts]"]
    marks = {1: "..", 2: "*.", 3: ".+", 4: "*+"}
    for n, m in marks.items():
        lines.append("str%d=|16|07-%s:%s" % (n, m, LINE))
        lines.append("str%d=|16|07>%s:%s" % (n + 4, m, LINE))
    lines += ["str11=|16|07 ==|&1|$X77 |07", "str21=|16|07 GAP|$X77 |07",
              "str14=|[X60|[Y02VIEW-ALL", "str15=|[X60|[Y02VIEW-SCAN", "str16=|[X60|[Y02VIEW-UNSC",
              "str17=abc |[X01|[Y24|[KWhich view?",
              "str18=|[X01|[Y24|[KScan on for |&1? |07", "str19=|[X01|[Y24|[KScan off for |&1? |07",
              "str20=|[X01|[Y24|[KRead |&1? |07",
              "str22=|[X03|[Y02ALL GROUPS", "str23=|[X03|[Y02ONE GROUP"]
    return "\n".join(lines) + "\n"


def put_pstr(rec, off, size, text):
    raw = text.encode("cp437")[:size]
    rec[off] = len(raw)
    rec[off + 1:off + 1 + len(raw)] = raw


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("I", "FI", "ftest"), ("G", "GH", "")]))
    text = os.path.join(r, "themes", "default", "text")
    with open(os.path.join(text, "ftestbg.asc"), "w") as f:
        f.write("|CLINDEX BACKGROUND\r\n")
    with open(os.path.join(text, "ftesthelp.asc"), "w") as f:
        f.write("|CLINDEX HELP TEXT\r\n|PA")
    perm = ls.field(ls.users(r)[0], "PermIdx")
    with open(gs.data(r, "fbases.dat"), "wb") as f:
        for index, name, file_name, acs, dates in BASES:
            rec = bytearray(FBASE_SIZE)
            struct.pack_into("<H", rec, 0, index)
            put_pstr(rec, 2, 60, name)
            put_pstr(rec, 124, 40, file_name)
            put_pstr(rec, 207, 30, acs)
            rec[505] = 1
            f.write(rec)
            with open(gs.data(r, file_name + ".dir"), "wb") as d:
                for n, date in enumerate(dates):
                    d.write(dir_record("f%d.zip" % n, 100, date))
            open(gs.data(r, file_name + ".des"), "wb").close()
            with open(gs.data(r, file_name + ".scn"), "wb") as s:
                s.write(SCAN.pack(perm, 1, SEEN))
    with open(gs.data(r, "groups_f.dat"), "wb") as f:
        for index, name, hidden in GROUPS:
            rec = bytearray(GROUP_SIZE)
            struct.pack_into("<i", rec, 0, index)
            put_pstr(rec, 4, 80, name)
            struct.pack_into("<I", rec, 198, 1 if hidden else 0)
            f.write(rec)
    r_perm = (r, perm)
    yield r_perm
    ls.remove_root(r)


def write_template(root, **options):
    with open(os.path.join(root, "themes", "default", "text", "ftest.ini"), "w") as f:
        f.write(template(**options))


def set_scan(root, perm, file_name, flag):
    with open(gs.data(root, file_name + ".scn"), "wb") as s:
        s.write(SCAN.pack(perm, flag, SEEN))


def scan_of(root, perm, file_name):
    raw = open(gs.data(root, file_name + ".scn"), "rb").read()
    recs = [SCAN.unpack_from(raw, i) for i in range(0, len(raw), SCAN.size)]
    return [(flag, date) for p, flag, date in recs if p == perm]


def rows(caller):
    """The list rows 4 to 20, trailing empty rows dropped."""
    out = [line[2:77].rstrip() for line in caller.screen.display[3:20]]
    while out and not out[-1]:
        out.pop()
    return out


def wait_rows(caller, want):
    for _ in range(100):
        caller.pump(0.1)
        if [" ".join(r.split()) for r in rows(caller)] == want:
            return
    raise AssertionError("rows:\n%s\nwanted:\n%s" % ("\n".join(rows(caller)), "\n".join(want)))


def open_index(root):
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "I")
    assert caller.wait_for("INDEX BACKGROUND")
    return caller


def test_groups_dividers_gaps_and_new_bases_first(root):
    r, _ = root
    write_template(r)
    caller = open_index(r)
    wait_rows(caller, ["==Main Files",
                       ">.+:Alpha F2 N1 Son T0", "-.+:Charlie F3 N2 Son T0", "-..:Bravo F1 N0 Son T0",
                       "GAP", "==Retro Files", "-.+:Delta F1 N1 Son T0",
                       "GAP", "==Extra", "-..:Echo F1 N0 Son T0"])
    assert caller.wait_for("ALL GROUPS") and caller.wait_for("VIEW-ALL")
    assert all(len(line.rstrip()) <= 80 for line in caller.screen.display)
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("options, want", [
    ({"show_gaps": "false", "exclude_groups": "2,5"},
     ["==Main Files", ">.+:Alpha F2 N1 Son T0", "-.+:Charlie F3 N2 Son T0", "-..:Bravo F1 N0 Son T0"]),
    ({"show_divs": "false", "new_at_top": "false", "exclude_groups": " 5"},
     [">.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Son T0", "-.+:Charlie F3 N2 Son T0", "-.+:Delta F1 N1 Son T0"]),
    ({"show_divs": "false", "new_at_top": "false", "sort": "false", "snap_new": "false", "all_groups": "false"},
     [">.+:Charlie F3 N2 Son T0", "-.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Son T0"]),
])
def test_template_options_shape_the_list(root, options, want):
    r, _ = root
    write_template(r, **options)
    caller = open_index(r)
    wait_rows(caller, want)
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_view_modes_and_their_chooser(root):
    r, perm = root
    set_scan(r, perm, "bravo", 0)
    write_template(r, view_mode=1, show_divs="false", new_at_top="false", snap_new="false",
                   exclude_groups="2,5")
    caller = open_index(r)
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-.+:Charlie F3 N2 Son T0"])
    assert caller.wait_for("VIEW-SCAN")
    # The chooser's first word holds the keys of modes 0, 1 and 2.
    caller.send(CTRL["V"])
    caller.answer("Which view?", "c")
    wait_rows(caller, [">..:Bravo F1 N0 Soff T0"])
    assert caller.wait_for("VIEW-UNSC")
    caller.send(CTRL["V"])
    caller.answer("Which view?", "a")
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Soff T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send(CTRL["V"])
    caller.answer("Which view?", "b")
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_tagged_bases_switch_their_scan_and_forced_stays_forced(root):
    r, perm = root
    set_scan(r, perm, "bravo", 0)
    set_scan(r, perm, "charlie", 2)
    write_template(r, show_divs="false", new_at_top="false", snap_new="false", exclude_groups="2,5")
    caller = open_index(r)
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Soff T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send(TAB + TAB + TAB)
    # Each row shows the tagged count as it stood when the row was drawn.
    wait_rows(caller, ["-*+:Alpha F2 N1 Son T1", "-*.:Bravo F1 N0 Soff T2", ">*+:Charlie F3 N2 Son T3"])
    caller.send(CTRL["S"])
    caller.answer("Scan on for 3? ", "Y")
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Son T0", "-.+:Charlie F3 N2 Son T0"])
    assert scan_of(r, perm, "alpha") == [(1, SEEN)]
    assert scan_of(r, perm, "bravo") == [(1, SEEN)]
    assert scan_of(r, perm, "charlie") == [(2, SEEN)]
    # Off for all three: the forced base keeps its flag.
    caller.send(TAB + TAB + TAB)
    caller.send(CTRL["U"])
    caller.answer("Scan off for 3? ", "Y")
    wait_rows(caller, [">.+:Alpha F2 N1 Soff T0", "-..:Bravo F1 N0 Soff T0", "-.+:Charlie F3 N2 Son T0"])
    assert [scan_of(r, perm, b)[0][0] for b in ("alpha", "bravo", "charlie")] == [0, 0, 2]
    # No tag: the question counts the selected base alone; marked as read,
    # it has no new files left.
    caller.send(CTRL["C"])
    caller.answer("Read 1? ", "Y")
    wait_rows(caller, [">..:Alpha F2 N0 Soff T0", "-..:Bravo F1 N0 Soff T0", "-.+:Charlie F3 N2 Son T0"])
    flag, date = scan_of(r, perm, "alpha")[0]
    assert flag == 0 and date > NEW
    # Ctrl-N goes to the next base with new files.
    caller.send(CTRL["N"])
    wait_rows(caller, ["-..:Alpha F2 N0 Soff T0", "-..:Bravo F1 N0 Soff T0", ">.+:Charlie F3 N2 Son T0"])
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_action_mode_two_switches_the_selected_base(root):
    r, perm = root
    write_template(r, action_mode=2, show_divs="false", new_at_top="false", exclude_groups="2,5")
    caller = open_index(r)
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Son T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send(DOWN + "\r")
    wait_rows(caller, ["-.+:Alpha F2 N1 Son T0", ">..:Bravo F1 N0 Soff T0", "-.+:Charlie F3 N2 Son T0"])
    assert scan_of(r, perm, "bravo") == [(0, SEEN)]
    # Help, then the screen comes back, the bar snapped to a base with new files.
    caller.send(CTRL["Z"])
    assert caller.wait_for("INDEX HELP TEXT")
    caller.send(" ")
    wait_rows(caller, ["-.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Soff T0", ">.+:Charlie F3 N2 Son T0"])
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_enter_lists_the_new_files_and_the_base_is_read_afterwards(root):
    r, perm = root
    write_template(r, show_divs="false", new_at_top="false", snap_new="false", exclude_groups="2,5")
    caller = open_index(r)
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-..:Bravo F1 N0 Son T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send("\r")
    # Only the new file of Alpha is listed (the caller's lightbar lister).
    assert caller.wait_for("f1.zip")
    caller.pump(0.5)
    assert "f0.zip" not in caller.text()
    caller.send("Q")
    wait_rows(caller, [">..:Alpha F2 N0 Son T0", "-..:Bravo F1 N0 Son T0", "-.+:Charlie F3 N2 Son T0"])
    flag, date = scan_of(r, perm, "alpha")[0]
    assert flag == 1 and date > NEW
    # Without new files the whole base is listed.
    caller.send(DOWN + "\r")
    assert caller.wait_for("f0.zip")
    caller.send("Q")
    wait_rows(caller, ["-..:Alpha F2 N0 Son T0", ">..:Bravo F1 N0 Son T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    # Leaving puts the caller's base and group back (LastFBase 1281,
    # LastFGroup 1287): the log-on gave the first base of group 1, Charlie
    # (index 2); the listing made Alpha (index 3) current only for a while.
    rec = ls.users(r)[0]
    assert struct.unpack_from("<HH", rec, 1281)[0] == 2
    assert struct.unpack_from("<H", rec, 1287)[0] == 1


def test_action_mode_one_picks_the_base_and_leaves(root):
    r, _ = root
    # An empty base is picked all the same.
    open(gs.data(r, "bravo.dir"), "wb").close()
    write_template(r, action_mode=1, show_divs="false", new_at_top="false", snap_new="false",
                   exclude_groups="2,5")
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("I", [("FI", "", "ftest"), ("FA", "OK", "NOLIST")]), ("G", "GH", "")]))
    caller = open_index(r)
    wait_rows(caller, [">.+:Alpha F2 N1 Son T0", "-..:Bravo F0 N0 Son T0", "-.+:Charlie F3 N2 Son T0"])
    caller.send(DOWN + "\r")
    # The OK condition of the next command sees the pick.
    caller.expect("File base number (? list, Q quit): ")
    caller.send("Q")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    rec = ls.users(r)[0]
    assert struct.unpack_from("<H", rec, 1281)[0] == 4  # LastFBase: Bravo


@pytest.mark.parametrize("key, question, answer", [
    ("S", "Switch the new-file scan on for 1 base(s)? ", "N"),
    ("U", "Switch the new-file scan off for 1 base(s)? ", "N"),
    ("U", "Switch the new-file scan off for 1 base(s)? ", "Y"),
    ("C", "Mark 1 base(s) as read? ", "N"),
    ("V", "Show All, Scanned or Unscanned bases? ", "A"),
])
def test_default_template_asks_without_moving_the_screen(root, key, question, answer):
    # The default theme's index: the answer's line end must not scroll the
    # screen, and the question makes way for the key line again.
    r, _ = root
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("I", "FI", ""), ("G", "GH", "")]))
    caller = gs.logged_on(r, "Ann")
    gs.command(caller, "I")
    assert caller.wait_for("Kelvox file base index")
    caller.pump(0.5)
    before = list(caller.screen.display)
    assert "Enter open" in before[23]
    caller.send(CTRL[key])
    caller.answer(question, answer)
    for _ in range(100):
        caller.pump(0.1)
        shown = caller.screen.display
        if question.strip() not in "\n".join(shown) and "Enter open" in shown[23]:
            break
    shown = caller.screen.display
    assert question.strip() not in "\n".join(shown)
    assert shown[0] == before[0] and shown[2] == before[2] and shown[21:24] == before[21:24]
    assert shown[24].strip() == ""
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
