"""The session's terminal layer on a real pseudo-terminal: the line editor in
every mode with real key sequences, history and Ctrl-Y, the date and phone
masks, number ranges, display files with their variants and theme
fallbacks, paging with the more prompt, and the same screen for UTF-8 and
CP437 callers. The caller's screen is read through pyte.

The program under test is io_driver (tests/tools), which runs the terminal
layer of a session on a root made by the installer, with the default theme
loaded, and writes each step's result to a file.
"""
import os
import shutil
import tempfile

import pytest

import kelvox_root as kr
from tool_caller import ToolCaller

UP, DOWN, LEFT, RIGHT = "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C"
HOME, END, DEL, BS = "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f"


@pytest.fixture(scope="module")
def root():
    top = tempfile.mkdtemp(prefix="kx-")
    os.chmod(top, 0o755)
    path = kr.make_root(os.path.join(top, "bbs"))
    text = os.path.join(path, "themes", "default", "text")
    # A small fixture theme of display files: three variants of one screen,
    # and a second theme that the default theme falls back to.
    files = {
        os.path.join(text, "sample.ans"): b"\x1b[1;33mANSI 80\x1b[0m\r\n",
        os.path.join(text, "sample.c100x30.ans"): b"ANSI 100x30\r\n",
        os.path.join(text, "sample.c200x30.ans"): b"too wide\r\n",
        os.path.join(text, "sample.asc"): b"ASCII\r\n",
        os.path.join(text, "long.asc"): b"".join(b"line %d\r\n" % i for i in range(1, 41)),
        os.path.join(path, "themes", "extra", "text", "extraonly.asc"): b"from extra\r\n",
        # CP437 box drawing, shades and letters, in colour.
        os.path.join(text, "boxes.ans"): (b"\x1b[0;1;37;44m\xc9\xcd\xcd\xbb \xb0\xb1\xb2\xdb"
                                          b"\x1b[0;32m \x8f\x94\x81 \xe1\xe3\r\n"
                                          b"|14|UH |11\xba\xba|07\r\n"),
    }
    for name, data in files.items():
        os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as f:
            f.write(data)
    ini = os.path.join(path, "themes", "default", "theme.ini")
    with open(ini, encoding="cp437") as f:
        lines = f.read().splitlines()
    with open(ini, "w", encoding="cp437") as f:
        for line in lines:
            f.write(("\tText = extra" if line.strip().startswith("Text =") else line) + "\n")
    yield path
    shutil.rmtree(top, ignore_errors=True)


class Caller(ToolCaller):
    """io_driver on a pseudo-terminal; its screen read through pyte."""

    def __init__(self, root, *steps, **kwargs):
        super().__init__("io_driver", root, *steps, **kwargs)


def run_inputs(root, cases, options=()):
    """One caller answering one prompt per case: (step, keys). Gives the
    results and, per case, the text its line shows after its keys."""
    steps = []
    for i, (step, _keys) in enumerate(cases):
        steps += ["text:|07p%d: " % i, step]
    c = Caller(root, *steps, "text:|07p%d: " % len(cases), "wait", options=options)
    screen = {}
    for i, (_step, keys) in enumerate(cases):
        assert c.wait_for("p%d: " % i), c.text()
        c.type(keys)
        # The next prompt shows once this line is done; the screen may
        # scroll later, so the line is read now.
        assert c.wait_for("p%d: " % (i + 1)), c.text()
        for line in c.screen.display:
            if line.startswith("p%d: " % i):
                screen[i] = line[len("p%d: " % i):].rstrip()
    c.type("x")
    return c.finish(), screen


# Mode, field width, maximum, default, keys, result, what the line shows.
MODES = [
    (1, 20, 30, "", "Hello World\r", "Hello World", "Hello World"),
    (2, 20, 30, "", "hello\r", "HELLO", "HELLO"),
    (3, 20, 30, "", "jOHN o'NEIL.smith\r", "John O'neil.Smith", "John O'neil.Smith"),
    (4, 13, 12, "", "5551234567\r", "555-123-4567", "555-123-4567"),
    (5, 9, 8, "", "123199\r", "12/31/99", "12/31/99"),
    (6, 20, 30, "", "secret\r", "secret", "******"),
    (7, 20, 30, "", "HeLLo\r", "hello", "hello"),
    (8, 20, 30, "", "anna berg\r", "ANNA BERG", "ANNA BERG"),
    (10, 20, 30, "", "+1.5-x3\r", "+1.5-3", "+1.5-3"),
    (0, 20, 30, "shown", "\r", "shown", "shown"),
    (1, 20, 30, "abc", "x\r", "x", "x"),
    (1, 20, 30, "abc", BS + "\r", "", ""),
    (1, 20, 30, "abc", "\r", "abc", "abc"),
    (1, 20, 30, "", "hello" + LEFT + LEFT + BS + "X" + HOME + "<" + END + ">\r", "<heXlo>",
     "<heXlo>"),
    (1, 20, 30, "", "abc" + HOME + DEL + "\r", "bc", "bc"),
    (1, 20, 30, "", "abc\x19xyz\r", "xyz", "xyz"),
    (1, 5, 30, "", "abcdefghij\r", "abcdefghij", "ghij"),
    # Fields: mode + 10.
    (11, 10, 30, "", "field\r", "field", "field"),
    (16, 10, 30, "", "pw\r", "pw", "**"),
]


def test_every_line_editor_mode(root):
    cases = [("input:%d:%d:%d:%s" % (w, m, mode, d), keys) for mode, w, m, d, keys, _r, _s in MODES]
    results, screen = run_inputs(root, cases, options=["namefmt=1"])
    assert results == ["input=" + r for _m, _w, _x, _d, _k, r, _s in MODES]
    for i, (mode, *_rest, shown) in enumerate(MODES):
        assert screen[i] == shown, (mode, screen[i])


def test_mode_nine_keeps_the_line(root):
    c = Caller(root, "text:|CRq: ", "input:10:10:9:", "text:<after", "wait")
    assert c.wait_for("q: ")
    c.type("abc\r")
    assert c.wait_for("<after")
    assert "q: abc<after" in c.text()
    c.type("x")
    assert c.finish() == ["input=abc"]


def test_history_recalls_the_five_newest_lines(root):
    cases = [("input:20:30:1:", "line%d\r" % i) for i in range(1, 7)]
    cases += [
        ("input:20:30:1:", UP * 6 + "\r"),           # no further back than five
        ("input:20:30:1:", "new" + UP + DOWN + "\r"),  # down again gives the kept text
        ("input:20:30:1:", UP + UP + "\x19again\r"),   # Ctrl-Y clears a recalled line
    ]
    results, screen = run_inputs(root, cases)
    assert results[6:] == ["input=line2", "input=new", "input=again"]
    assert screen[6] == "line2"


@pytest.mark.parametrize("datetype,keys,default,shown,result", [
    (1, "123199\r", "", "12/31/99", "12/31/99"),
    (2, "311299\r", "", "31/12/99", "12/31/99"),
    # Year, month and day, typed in the order the format shows them.
    (3, "991231\r", "", "99/12/31", "12/31/99"),
    # Enter on a date shown in the user's format keeps day and month.
    (3, "\r", "99/12/31", "99/12/31", "12/31/99"),
    (2, "\r", "31/12/99", "31/12/99", "12/31/99"),
])
def test_date_mask(root, datetype, keys, default, shown, result):
    results, screen = run_inputs(root, [("input:9:8:15:" + default, keys)],
                                 options=["datetype=%d" % datetype])
    assert results == ["input=" + result]
    assert screen[0] == shown


def test_phone_mask_ignores_other_keys(root):
    results, screen = run_inputs(root, [("input:13:12:4:", "(555) 123x4567\r"),
                                        ("input:13:12:4:", "5551234567890\r")])
    assert results == ["input=555-123-4567", "input=555-123-4567"]
    assert screen == {0: "555-123-4567", 1: "555-123-4567"}


def test_number_ranges(root):
    cases = [
        ("range:Q:1:250", "250"),
        ("range:Q:1:250", "26"),
        ("range:Q:1:250", "07\r"),
        ("range:Q:10:99", "15"),     # 1 is below 10 but starts numbers of the range
        ("range:Q:10:99", "1\r5"),   # Enter on a number below the range waits
        ("range:Q:1:250", "q"),
    ]
    results, screen = run_inputs(root, cases)
    assert results == ["range=0,250", "range=0,26", "range=0,7", "range=0,15", "range=0,15",
                       "range=81,-1"]
    assert screen[0] == "250" and screen[5] == "Q"


def test_yes_no_lightbar(root):
    # The default theme asks yes/no questions as lightbars.
    cases = [("yn:1:Go? ", "\r"), ("yn:1:Go? ", RIGHT + "\r"), ("yn:0:Go? ", "y")]
    results, _screen = run_inputs(root, cases)
    assert results == ["yn=1", "yn=0", "yn=1"]


@pytest.mark.parametrize("cols,rows,ansi,shown", [
    (80, 25, True, "ANSI 80"),
    (100, 30, True, "ANSI 100x30"),
    (120, 40, True, "ANSI 100x30"),
    (100, 29, True, "ANSI 80"),
    (80, 25, False, "ASCII"),
])
def test_display_file_variant(root, cols, rows, ansi, shown):
    c = Caller(root, "file:sample", "text:|CR<end>", "wait", cols=cols, rows=rows, ansi=ansi)
    assert c.wait_for("<end>")
    assert c.row(1) == shown
    if shown == "ANSI 80":
        assert c.screen.buffer[0][0].fg == "brown" and c.screen.buffer[0][0].bold
    c.type("x")
    c.finish()


def test_display_file_from_the_fallback_theme(root):
    c = Caller(root, "file:extraonly", "file:nosuchfile", "text:<end>", "wait", ansi=False)
    assert c.wait_for("<end>")
    assert c.row(1) == "from extra"
    assert c.row(2) == "<end>"
    c.type("x")
    c.finish()


def test_paging_stops_at_the_screen_height(root):
    c = Caller(root, "file:long", "text:<end>", "wait")
    assert c.wait_for("[C]ontinuous"), c.text()
    rows = c.screen.display
    assert [r.rstrip() for r in rows[:24]] == ["line %d" % i for i in range(1, 25)]
    assert rows[24].startswith("More? [Y]es [N]o [C]ontinuous")
    c.type("\r")
    assert c.wait_for("line 40")
    assert c.text().count("ontinuous") == 0
    # The second page ends with the last line: no prompt is needed.
    c.type("x")
    c.finish()

    c = Caller(root, "file:long", "text:<end>", "wait")
    assert c.wait_for("[C]ontinuous")
    c.type("n")
    assert c.wait_for("<end>")
    assert "line 25" not in c.text()
    assert "ontinuous" not in c.text()
    c.type("x")
    c.finish()


def cells(screen):
    return [[(ch.data, ch.fg, ch.bg, ch.bold) for ch in (screen.buffer[y][x] for x in range(screen.columns))]
            for y in range(screen.lines)]


def test_utf8_and_cp437_callers_see_the_same_screen(root):
    shown = {}
    for utf8 in (False, True):
        c = Caller(root, "file:boxes", "text:|CR|07Name: ", "input:12:20:11:Ann",
                   "text:|CR<end>", "wait", utf8=utf8)
        assert c.wait_for("Name: ")
        c.type(BS + RIGHT + "Zoe\r")  # Backspace first clears the default
        assert c.wait_for("<end>")
        shown[utf8] = (c.text(), cells(c.screen))
        # What went over the wire differs: UTF-8 or the CP437 bytes.
        if utf8:
            assert "\u2554\u2550\u2550\u2557".encode() in c.raw
            assert b"\xc9" not in c.raw
        else:
            assert b"\xc9\xcd\xcd\xbb" in c.raw
        c.type("x")
        assert c.finish() == ["input=Zoe"]
    text_cp, cells_cp = shown[False]
    text_u8, cells_u8 = shown[True]
    assert text_cp.splitlines()[:4] == ["╔══╗ ░▒▓█ Åöü ßπ", "Anna ║║", "", "Name: Zoe"]
    assert text_cp == text_u8
    assert cells_cp == cells_u8
