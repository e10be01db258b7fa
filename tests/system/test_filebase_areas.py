"""File group and base selection, the base list and the new-file scan
editor through a real node on a pseudo-terminal. fbases.dat, groups_f.dat
and the scan records (.scn) are written and read at the offsets of their
layout tables."""
import os
import struct

import pytest

import general_support as gs
import logon_support as ls

FBASE_SIZE = 640  # Index 0, Name 2, FileName 124, ListACS 207, DefScan 505
GROUP_SIZE = 206  # ID 0, Name 4, Access 167, Flags 198 (bit 0 hidden)
SCAN = struct.Struct("<iBi")  # RECFILESCAN: user PermIdx, new scan, last scan date
CFG_COMPRESS, CFG_COLUMNS, CFG_BASES_IN_GROUPS = 5136, 5137, 5139
USER_LAST_FBASE, USER_LAST_FGROUP = 1281, 1287

MENU = [("A", "FA", ""), ("N", "FA", "NOLIST"), ("+", "FA", "+"), ("-", "FA", "-"),
        ("K", "FA", "4"), ("M", "FG", ""), ("]", "FG", "+"), ("H", "FG", "3"),
        ("Z", "FZ", ""), ("W", "FZ", "/ALLGROUP")]

# Record order: (index, name, file name, List ACS, default scan).
BASES = [(2, "Uploads", "uploads", "z1", 1), (3, "Sysop Files", "sysop", "s255", 1),
         (4, "Utilities", "utils", "z1", 1), (6, "Forced Files", "forced", "z1", 2),
         (5, "Retro Games", "retro", "z2", 1), (7, "Music", "music", "z1", 1),
         (8, "Texts", "texts", "z1", 1), (9, "Images", "images", "z1", 1)]
GROUPS = [(1, "Main Files", "", False), (2, "Retro Files", "", False), (3, "Hidden Vault", "", True)]

BASE_PROMPT = "File base number (? list, Q quit): "
GROUP_PROMPT = "File group number (Q quit): "
TOGGLE_PROMPT = "quit): "


def put_pstr(rec, off, size, text):
    raw = text.encode("cp437")[:size]
    rec[off] = len(raw)
    rec[off + 1:off + 1 + len(raw)] = raw


def make_root(compress=1, columns=1):
    root = ls.make_root()
    ls.add_user(root, "Ann", "Secret12")
    items = MENU
    text = gs.menu_text(items + [("G", "GH", "")])
    text = text.replace("|CR|QO|11|TL min |09" + gs.SELECTION, "|CR|11[|FG/|FB] |09" + gs.SELECTION)
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(text)
    with open(gs.data(root, "fbases.dat"), "wb") as f:
        for index, name, file_name, acs, scan in BASES:
            rec = bytearray(FBASE_SIZE)
            struct.pack_into("<H", rec, 0, index)
            put_pstr(rec, 2, 60, name)
            put_pstr(rec, 124, 40, file_name)
            put_pstr(rec, 207, 30, acs)
            rec[505] = scan
            f.write(rec)
    with open(gs.data(root, "groups_f.dat"), "wb") as f:
        for index, name, acs, hidden in GROUPS:
            rec = bytearray(GROUP_SIZE)
            struct.pack_into("<i", rec, 0, index)
            put_pstr(rec, 4, 80, name)
            put_pstr(rec, 167, 30, acs)
            struct.pack_into("<I", rec, 198, 1 if hidden else 0)
            f.write(rec)
    # Three files in Uploads.
    with open(gs.data(root, "uploads.dir"), "wb") as f:
        f.write(bytes(121 * 3))
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(CFG_COMPRESS)
        f.write(bytes([compress, columns, 0, 1]))
    return root


@pytest.fixture
def make():
    made = []

    def build(**config):
        made.append(make_root(**config))
        return made[-1]

    yield build
    for root in made:
        ls.remove_root(root)


def where(caller):
    t = caller.transcript
    at = t.rindex(gs.SELECTION)
    start = t.rindex("[", 0, at)
    return tuple(t[start + 1:t.rindex("]", 0, at)].split("/", 1))


def listed_rows(caller, header="File bases"):
    t = caller.transcript
    part = t[t.rindex(header):]
    rows = []
    for line in part.splitlines():
        while "[" in line and "]" in line:
            line = line[line.index("[") + 1:]
            number, rest = line.split("]", 1)
            cell = rest.split("[")[0].split()
            rows.append((int(number), " ".join(cell[:-1]), int(cell[-1])))
            line = rest
    return rows


def scans(root, file_name, perm):
    path = gs.data(root, file_name + ".scn")
    if not os.path.exists(path):
        return []
    raw = open(path, "rb").read()
    return [SCAN.unpack_from(raw, i)[1] for i in range(0, len(raw), SCAN.size)
            if SCAN.unpack_from(raw, i)[0] == perm]


@pytest.mark.parametrize("compress, columns, numbers",
                         [(1, 1, [1, 2, 3, 4, 5, 6]), (0, 2, [1, 3, 4, 6, 7, 8])])
def test_fg_enters_a_group_and_fa_lists_and_chooses_by_list_compression(make, compress, columns,
                                                                        numbers):
    root = make(compress=compress, columns=columns)
    ann = gs.logged_on(root, "Ann")
    # The log-on entered the first group and its first base.
    assert where(ann) == ("Main Files", "Uploads")
    gs.command(ann, "M")
    ann.expect(GROUP_PROMPT)
    part = ann.transcript[ann.transcript.rindex("File groups"):]
    assert "Hidden Vault" not in part
    rows = [l.split() for l in part.splitlines() if l.split() and l.split()[0].rstrip(".").isdigit()]
    # The base count of each group: the bases the caller may list in it.
    assert [(r[0], " ".join(r[1:-1]), r[-1]) for r in rows] == [
        ("1.", "Main Files", "6"), ("2.", "Retro Files", "1")]
    ann.proc.send("2")
    gs.back_at_menu(ann)
    assert where(ann) == ("Retro Files", "Retro Games")
    gs.command(ann, "M")
    ann.answer(GROUP_PROMPT, "1")
    gs.back_at_menu(ann)
    gs.command(ann, "A")
    ann.expect(BASE_PROMPT)
    names = ["Uploads", "Utilities", "Forced Files", "Music", "Texts", "Images"]
    counts = [3, 0, 0, 0, 0, 0]
    assert listed_rows(ann) == list(zip(numbers, names, counts))
    if columns == 2:
        part = ann.transcript[ann.transcript.rindex("File bases"):]
        assert "Uploads" in part and "Utilities" in [l for l in part.splitlines() if "Uploads" in l][0]
    ann.proc.send(str(numbers[3]))
    gs.back_at_menu(ann)
    assert where(ann) == ("Main Files", "Music")
    if not compress:
        # Record 2 is the sysop's base: the caller may not list it.
        gs.command(ann, "A")
        ann.answer(BASE_PROMPT, "2")
        gs.back_at_menu(ann)
        assert where(ann) == ("Main Files", "Music")
    gs.command(ann, "N")  # no list, asked at once
    ann.expect(BASE_PROMPT)
    assert not ann.transcript[ann.transcript.rindex("Selection"):].count("File bases")
    ann.proc.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)
    user = ls.users(root)[0]
    assert struct.unpack_from("<H", user, USER_LAST_FBASE)[0] == 7
    assert struct.unpack_from("<H", user, USER_LAST_FGROUP)[0] == 1


def test_plus_minus_by_index_and_a_hidden_group_by_number(make):
    root = make()
    ann = gs.logged_on(root, "Ann")
    steps = [("+", "Main Files", "Utilities"), ("+", "Main Files", "Forced Files"),
             ("+", "Main Files", "Music"), ("-", "Main Files", "Forced Files"),
             ("-", "Main Files", "Utilities"), ("-", "Main Files", "Uploads"),
             ("-", "Main Files", "Uploads"), ("K", "Main Files", "Utilities"),
             ("]", "Retro Files", "Retro Games"),
             ("]", "Retro Files", "Retro Games"),  # the next group is hidden
             ("H", "Hidden Vault", "None")]        # by its number it is entered
    for key, group, base in steps:
        gs.command(ann, key)
        gs.back_at_menu(ann)
        assert where(ann) == (group, base), key
    gs.log_off(ann)


def test_fz_toggles_ranges_all_and_forced_bases(make):
    root = make()
    perm = ls.field(ls.users(root)[0], "PermIdx")
    # A forced flag comes from the caller's stored record (a default of
    # Forced is stored as on).
    with open(gs.data(root, "forced.scn"), "wb") as f:
        f.write(SCAN.pack(perm, 2, 0))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "Z")
    ann.expect("New-file scan settings")
    ann.answer(TOGGLE_PROMPT, "1-3,5\r")
    ann.expect("New-file scan off for Uploads.")
    ann.expect("New-file scan off for Utilities.")
    ann.expect("The new-file scan of Forced Files is required and stays on.")
    ann.expect("New-file scan off for Texts.")
    ann.expect(TOGGLE_PROMPT)
    got = {f: scans(root, f, perm) for f in ("uploads", "utils", "forced", "music", "texts")}
    assert got == {"uploads": [0], "utils": [0], "forced": [2], "music": [], "texts": [0]}
    part = ann.transcript[ann.transcript.rindex("New-file scan settings"):]
    assert [l.split()[-1] for l in part.splitlines() if l.strip()[:1].isdigit()] == [
        "Off", "Off", "On", "On", "Off", "On"]
    ann.proc.send("5-2\r")  # a range ending below its start toggles nothing
    ann.expect(TOGGLE_PROMPT)
    assert scans(root, "texts", perm) == [0]
    ann.proc.send("4-2000000000\r")  # stops at the highest base listed
    ann.expect("New-file scan off for Images.")
    ann.expect(TOGGLE_PROMPT)
    ann.proc.send("A\r")
    ann.expect(TOGGLE_PROMPT)
    got = {f: scans(root, f, perm) for f in ("uploads", "forced", "texts", "retro", "sysop")}
    assert got == {"uploads": [1], "forced": [2], "texts": [1], "retro": [], "sysop": []}
    ann.proc.send("R\r")
    ann.expect(TOGGLE_PROMPT)
    assert scans(root, "uploads", perm) == [0] and scans(root, "forced", perm) == [2]
    ann.proc.send("Q\r")
    gs.back_at_menu(ann)
    # /ALLGROUP lists the other group's base too.
    gs.command(ann, "W")
    ann.expect(TOGGLE_PROMPT)
    assert "  4  Retro Games" in ann.transcript[ann.transcript.rindex("New-file scan settings"):]
    ann.proc.send("4\r")
    ann.expect("New-file scan off for Retro Games.")
    ann.proc.send("Q\r")
    gs.back_at_menu(ann)
    assert scans(root, "retro", perm) == [0]
    gs.log_off(ann)
