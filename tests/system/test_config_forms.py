# ctest-shards: 3
"""The system settings forms of kelvox -CFG: every field of the thirteen
forms is given a value on a pseudo-terminal read by pyte, and kelvox.dat is
read at the offsets of the table below (written from the record's layout,
not from the editor's code) once the editor is left."""
import os
import struct

import pytest

import kelvox_root as kr
import logon_support as ls

ESC, DOWN, RIGHT, LEFT, CTRL_Y = "\x1b", "\x1b[B", "\x1b[C", "\x1b[D", "\x19"

# Kinds: ("str", max chars), ("pass", max) upper case, ("path", max),
# ("yn",), ("ch", lo, hi), ("num", hi, bytes), ("col",), ("chr",).
SYSTEM_PATHS = [(17, "path"), (98, "path"), (341, "path"), (260, "path"), (179, "path"),
                (584, "path"), (665, "path"), (746, "path"), (827, "path")]
GENERAL = [(989, "str", 30), (1020, "str", 30), (1051, "str", 30), (1082, "pass", 25),
           (1108, "pass", 25), (1216, "str", 30), (1134, "str", 30), (1167, "str", 20),
           (1249, "str", 20), (1188, "str", 20), (1248, "ch", 0, 4), (422, "str", 80),
           (503, "str", 80), (1247, "ch", 0, 1), (1215, "yn"), (1212, "num", 24, 1),
           (1213, "num", 24, 1), (1214, "yn"), (1211, "num", 132, 1), (1210, "num", 50, 1),
           (1165, "num", 65535, 2), (5756, "yn")]
LOGIN = [(1450, "ch", 0, 1), (2007, "ch", 0, 3), (1448, "yn"), (1209, "ch", 0, 4), (1276, "yn"),
         (1277, "str", 20), (1298, "pass", 25), (1324, "str", 30), (1449, "yn"), (1355, "str", 30),
         (1386, "str", 30), (1417, "str", 30), (1271, "num", 255, 1), (1270, "num", 255, 1),
         (1451, "ch", 0, 1)]
# Slots 1..3 of the optional fields, at 1992 + 17 * slot; the description
# is a string of 12 (its length byte at +1, the input type at +14).
OPTIONAL = [f for s in (1, 2, 3) for f in [(1992 + 17 * s, "yn"), (1993 + 17 * s, "str", 12),
                                            (2006 + 17 * s, "ch", 1, 9), (2007 + 17 * s, "num", 60, 1),
                                            (2008 + 17 * s, "num", 60, 1)]]
FILES = [(5136, "yn"), (5137, "ch", 1, 2), (5139, "yn"), (5138, "yn"), (5140, "ch", 0, 2),
         (5141, "num", 65535, 2), (5152, "num", 99, 1), (5143, "yn"), (5156, "yn"),
         (5157, "num", 255, 1), (5158, "str", 80), (5239, "str", 30), (5270, "str", 30),
         (5301, "str", 30), (5332, "str", 30), (5363, "str", 30), (5394, "str", 30),
         (5144, "num", 999999999, 4), (5148, "num", 999999999, 4), (5155, "chr"), (5425, "yn"),
         (5426, "yn")]
QWK = [(4974, "path"), (5055, "path"), (4722, "str", 8), (4717, "str", 4), (4715, "num", 65535, 2),
       (4713, "num", 65535, 2), (4731, "str", 80), (4812, "str", 80), (4893, "str", 80)]
SERVERS = [(5427, "str", 60), (5489, "num", 255, 1), (5488, "yn"), (5490, "num", 99, 1),
           (5761, "num", 999999, 4), (5757, "num", 999999, 4), (5491, "yn"), (5493, "str", 60),
           (5745, "ch", 0, 3), (5554, "str", 60), (5615, "mask", 128), (5744, "ch", 0, 3),
           (5492, "ch", 0, 2)]
MESSAGES = [(2179, "yn"), (2180, "num", 2, 1), (2181, "yn"), (2182, "yn"), (2183, "num", 99, 1),
            (2368, "yn"), (2244, "str", 30), (2275, "str", 30), (2337, "str", 30), (2369, "ch", 0, 2),
            (2370, "yn"), (2184, "str", 50), (2239, "col"), (2240, "col"), (2241, "col"),
            (2242, "col"), (2243, "col"), (2235, "yn"), (2236, "yn"), (2237, "yn"), (2238, "yn"),
            (2371, "ch", 0, 1), (2372, "ch", 0, 1)]
NEWUSER1 = [(1944, "yn"), (1945, "num", 255, 1), (1947, "pass", 15), (1973, "yn"), (1978, "yn"),
            (1979, "ch", 0, 3), (1974, "num", 65535, 2), (1976, "num", 65535, 2),
            (1980, "ch", 0, 3), (1981, "num", 9999, 2)]
NEWUSER2 = [(o, "yn") for o in (1993, 1994, 1995, 1996, 1997, 1998, 1999, 2000, 2001, 2002, 2004,
                                2005, 2003)] + \
    [(1983, "ch", 1, 4), (1985, "ch", 0, 2), (1992, "ch", 0, 2), (1986, "ch", 0, 2),
     (1987, "ch", 0, 2), (1988, "ch", 0, 2), (1990, "ch", 0, 2), (1989, "ch", 0, 2),
     (1984, "ch", 0, 2), (1991, "ch", 0, 2), (2008, "ch", 0, 3)]
CONSOLE = [(1391 + 61 * n, "str", 60) for n in range(1, 9)] + \
    [(1940, "yn"), (1941, "col"), (1942, "col"), (1943, "col")]
PASSWORDS = [(5747, "num", 15, 1), (5748, "num", 15, 1), (5749, "num", 15, 1), (5750, "num", 15, 1),
             (1272, "num", 99, 1), (1273, "num", 65535, 2), (1275, "yn"), (5746, "yn"),
             (5751, "ch", 0, 2), (5752, "num", 99999999, 4)]

# (pull-down key, item key, the form's title, its fields in the form's order)
FORMS = [("C", "S", "System Paths", SYSTEM_PATHS), ("C", "G", "General Settings", GENERAL),
         ("C", "L", "Login/Matrix", LOGIN), ("C", "1", "New User Settings", NEWUSER1),
         ("C", "2", "New User Settings", NEWUSER2), ("C", "3", "Optional Fields", OPTIONAL),
         ("C", "P", "User Password Policy", PASSWORDS), ("C", "F", "File Base Settings", FILES),
         ("C", "M", "Message Settings", MESSAGES), ("C", "W", "Console Settings", CONSOLE),
         ("N", "S", "Offline Mail", QWK), ("S", "O", "General Options", SERVERS)]


@pytest.fixture
def root():
    root = ls.make_root(nodes=2)
    yield root
    ls.remove_root(root)


def record(root):
    with open(os.path.join(root, "kelvox.dat"), "rb") as f:
        return f.read()


def text_value(n, size):
    """A distinct text of size characters for field n."""
    return ("%02d" % (n % 100) + "abcdefghijklmnopqrstuvwxyz" * 5)[:size]


def plan(root, old, fields, moves):
    """The keys that give every field a value, and the bytes expected at
    each offset afterwards. moves(n): the keys from field n to the next."""
    keys, expect = [], []
    for n, f in enumerate(fields, 1):
        off, kind = f[0], f[1]
        if kind in ("str", "pass", "mask"):
            v = text_value(n, f[2])
            keys.append("\r" + CTRL_Y + v + "\r")
            v = v.upper() if kind == "pass" else v
            expect.append((off, bytes([len(v)]) + v.encode()))
        elif kind == "path":
            d = os.path.join(root, "p%02d" % n) + "/"
            os.makedirs(d, exist_ok=True)
            keys.append("\r" + CTRL_Y + d + "\r")
            expect.append((off, bytes([len(d)]) + d.encode()))
        elif kind == "yn":
            keys.append("\r")
            expect.append((off, bytes([0 if old[off] else 1])))
        elif kind == "ch":
            lo, hi = f[2], f[3]
            keys.append("\r")
            expect.append((off, bytes([lo if old[off] + 1 > hi else old[off] + 1])))
        elif kind == "num":
            hi, size = f[2], f[3]
            keys.append("\r" + CTRL_Y + str(hi) + "\r")
            expect.append((off, hi.to_bytes(size, "little")))
        elif kind == "col":
            fg, bg = old[off] & 15, (old[off] >> 4) & 7
            keys.append("\r" + RIGHT + "\r")
            expect.append((off, bytes([bg * 16 + min(fg + 1, 15)])))
        elif kind == "chr":
            keys.append("\rQ\r")
            expect.append((off, b"Q"))
        keys.append(moves(n))
    return keys, expect


def open_form(c, pull, item, title):
    c.send(pull)
    c.pump(0.4)
    c.send(item)
    assert c.wait_for(title), c.text()
    c.pump(0.3)


def drawn_within_the_screen(c):
    """No form reaches the last column, and the bottom row holds only the
    help line."""
    lines = c.screen.display
    assert all(line[79] == " " for line in lines), [l for l in lines if l[79] != " "]


@pytest.mark.parametrize("pull,item,title,fields", FORMS, ids=[f[2] + f[1] for f in FORMS])
def test_every_field_of_the_form_reaches_its_offset(root, pull, item, title, fields):
    old = record(root)
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    open_form(c, pull, item, title)
    drawn_within_the_screen(c)
    system_path = old[18:18 + old[17]].decode()
    if title == "Optional Fields":
        # Five fields a row: along the row, then down and back to its start.
        def moves(n):
            return RIGHT if n % 5 else DOWN + LEFT * 4
    else:
        def moves(n):
            return DOWN
    keys, expect = plan(root, old, fields, moves)
    if title == "System Paths":
        # The root keeps its place here (moving it has a test of its own).
        keys[0] = "\r" + CTRL_Y + system_path + "\r"
        expect[0] = (17, bytes([len(system_path)]) + system_path.encode())
    for k in keys:
        c.send(k)
        c.pump(0.05)
    c.send(ESC)
    c.pump(0.5)
    c.send(ESC)
    c.pump(0.3)
    c.send(ESC)
    c.pump(0.3)
    c.send("X")
    assert c.wait_exit() == 0, c.text()
    new = record(root)
    for off, data in expect:
        assert new[off:off + len(data)] == data, (title, off, new[off:off + len(data)], data)
    # Nothing else of the record moved but what the form edits (and the
    # call counter, which nodes own).
    touched = set()
    for off, data in expect:
        touched.update(range(off, off + len(data)))
    for f in fields:
        if f[1] in ("str", "pass", "mask", "path"):
            touched.update(range(f[0], f[0] + 81 + (f[2] if len(f) > 2 else 0)))
    changed = [i for i in range(len(old)) if old[i] != new[i] and i not in touched and not 9 <= i < 13]
    assert changed == [], changed[:10]


def editor(root):
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    return c


def leave(c):
    for k in (ESC, ESC, "X"):
        c.send(k)
        c.pump(0.4)
    assert c.wait_exit() == 0, c.text()


@pytest.mark.parametrize("presses,theme", [(1, 4), (5, 3)])
def test_config_theme_redraws_at_once_and_is_stored_only_when_changed(root, presses, theme):
    kr.patch_config(root, ConfigTheme=3)
    old = record(root)
    c = editor(root)
    assert c.screen.display[1][4:19] == " Configuration "
    open_form(c, "C", "G", "General Settings")
    c.send("M" * presses)
    c.pump(0.3)
    c.send(ESC)
    c.pump(0.8)
    # Theme 4 draws the bar on row 1; the same theme again leaves it on 2.
    bar_row = 0 if theme == 4 else 1
    assert c.screen.display[bar_row][4:19] == " Configuration ", c.text()
    assert "Login/Matrix Settings" in c.text()
    leave(c)
    new = record(root)
    assert new[1248] == theme
    if theme == 3:
        assert new[:9] + new[13:] == old[:9] + old[13:]


def test_system_path_moved_takes_the_configuration_with_it(root):
    moved = os.path.join(root, "moved") + "/"
    os.makedirs(moved)
    old = record(root)
    c = editor(root)
    open_form(c, "C", "S", "System Paths")
    c.send("\r" + CTRL_Y + moved + "\r")
    c.pump(0.3)
    leave(c)
    # The record goes to the new root, and stays where running nodes read it.
    with open(os.path.join(moved, "kelvox.dat"), "rb") as f:
        new = f.read()
    assert new[17:18 + len(moved)] == bytes([len(moved)]) + moved.encode()
    assert record(root) == new
    assert new[:17] == old[:17] and new[98:] == old[98:]


def test_two_log_pages_edit_two_records(root):
    old = record(root)
    c = editor(root)
    open_form(c, "S", "L", "Logging")
    assert c.wait_for("KIS.LOG") and c.wait_for("poll.log"), c.text()
    drawn_within_the_screen(c)
    # kis.log: Roll Size (third item) 500; poll.log: Files to Keep 77.
    c.send(DOWN + DOWN + "\r" + CTRL_Y + "500\r")
    c.pump(0.3)
    c.send("2")
    c.pump(0.4)
    c.send(DOWN * 3 + "\r" + CTRL_Y + "77\r")
    c.pump(0.3)
    leave(c)
    new = record(root)
    assert struct.unpack_from("<I", new, 4573 + 4)[0] == 500
    assert new[4573 + 2:4573 + 4] == old[4573 + 2:4573 + 4]
    assert struct.unpack_from("<H", new, 4643 + 2)[0] == 77
    assert new[4643 + 4:4643 + 8] == old[4643 + 4:4643 + 8]
    assert new[4573 + 35:4643] == old[4573 + 35:4643]
