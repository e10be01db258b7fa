"""Framed boxes, theme message boxes, the editor's message and input boxes,
the colour picker and the colour schemes, through ui_driver on a
pseudo-terminal; the screen read through pyte with its colours, and once
through tmux's own picture of it."""
import os
import shutil
import subprocess
import tempfile
import time

import pyte
import pytest

import console_screens
import kelvox_root as kr
from ui_support import BS, DOWN, ENTER, ESC, LEFT, RIGHT, UP, Widgets

FRAME2 = "╔═╗║║╚═╝"
FRAME6 = "█▀▄██▀▄█"


@pytest.fixture(scope="module")
def root():
    top = tempfile.mkdtemp(prefix="kx-")
    os.chmod(top, 0o755)
    yield kr.make_root(os.path.join(top, "bbs"))
    shutil.rmtree(top, ignore_errors=True)


def test_boxes_save_and_restore_what_lies_under_them(root):
    w = Widgets(root, "bg", "box:A:5:3:40:12:header=Alpha,shadowattr=8",
                "box:B:20:8:60:18:frame=2,header=Beta", "close:B", "close:A", "wait")
    assert w.at_step(1)
    background = w.cells()
    assert w.at_step(2)
    a = w.cells()
    # Frame set 6 with its colours, the header centred on the top line.
    assert w.text_at(5, 3, 1) + w.text_at(40, 3, 1) + w.text_at(5, 12, 1) + w.text_at(40, 12, 1) == "█▄▀█"
    assert w.row(3)[4:40] == "█" + "▀" * 14 + "Alpha" + "▀" * 15 + "▄"
    assert w.attr(5, 3) == 127 and w.attr(40, 3) == 120 and w.attr(40, 5) == 120
    assert w.attr(5, 12) == 127 and w.attr(6, 12) == 120 and w.attr(20, 3) == 31
    assert w.row(6)[5:39] == " " * 34 and w.attr(10, 6) == 127
    # The shadow: two columns right, one row below, offset by one row and
    # two columns; the characters under it stay, in the shadow colour.
    shadow = [(x, y) for y in range(4, 14) for x in (41, 42)] + [(x, 13) for x in range(7, 41)]
    for x, y in shadow:
        assert a[y - 1][x - 1] == (background[y - 1][x - 1][0], 8), (x, y)
    for x, y in [(41, 3), (42, 3), (5, 13), (6, 13), (43, 8)]:
        assert a[y - 1][x - 1] == background[y - 1][x - 1], (x, y)
    assert w.at_step(3)
    assert w.row(8)[19:60] == "╔" + "═" * 17 + "Beta" + "═" * 18 + "╗"
    assert w.at_step(4)
    assert w.cells() == a
    assert w.at_step(5)
    assert w.cells() == background
    w.type("x")
    w.finish()


def test_frame_sets_and_one_colour_without_three_d(root):
    w = Widgets(root, "bg", "box:A:2:2:12:6:frame=2,shadow=0",
                "box:B:20:2:30:6:threed=0,shadow=0,attr1=30", "box:C:40:2:50:6:frame=8,shadow=0", "wait")
    assert w.at_step(4)
    corners = lambda x1, y1, x2, y2: "".join(w.text_at(x, y, 1) for x, y in [
        (x1, y1), (x1 + 1, y1), (x2, y1), (x1, y1 + 1), (x2, y1 + 1), (x1, y2), (x1 + 1, y2), (x2, y2)])
    assert corners(2, 2, 12, 6) == FRAME2
    assert corners(40, 2, 50, 6) == ".-.||`-'"
    frame = [(x, y) for x in range(20, 31) for y in (2, 6)] + [(x, y) for x in (20, 30) for y in range(2, 7)]
    assert {w.attr(x, y) for x, y in frame} == {30}
    assert corners(20, 2, 30, 6) == FRAME6
    w.type("x")
    w.finish()


def test_a_box_past_the_screen_edge_writes_nothing_outside(root):
    # The shadow of a box on the last column and row would fall off the
    # screen; nothing wraps, nothing scrolls, and closing puts it all back.
    w = Widgets(root, "bg", "box:A:60:18:80:25:header=Edge", "close:A", "wait")
    assert w.at_step(1)
    background = w.cells()
    assert w.at_step(2)
    assert w.row(1) == "".join(c for c, _ in background[0]).rstrip()
    assert w.text_at(60, 18, 1) == "█" and w.text_at(80, 18, 1) == "▄"
    assert w.text_at(60, 25, 1) == "▀" and w.text_at(80, 25, 1) == background[24][79][0]
    assert w.at_step(3)
    assert w.cells() == background
    w.type("x")
    w.finish()


def test_hide_and_show_put_the_box_back_as_it_was(root):
    w = Widgets(root, "bg", "box:A:10:5:30:10:header=Kept", "hide:A", "show:A", "wait")
    assert w.at_step(1)
    background = w.cells()
    assert w.at_step(2)
    shown = w.cells()
    assert w.at_step(3)
    assert w.cells() == background
    assert w.at_step(4)
    assert w.cells() == shown
    w.type("x")
    w.finish()


@pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed")
def test_tmux_sees_the_same_screen(root, tmp_path):
    steps = ["bg", "box:A:5:3:40:12:header=Alpha,shadowattr=8", "box:B:20:8:60:18:frame=2,header=Beta",
             "wait"]
    w = Widgets(root, *steps, utf8=True)
    assert w.at_step(3)
    ours = w.cells()
    w.type("x")
    w.finish()
    sock = tmp_path / "tmux.sock"
    tmux = ["tmux", "-S", str(sock)]
    env = dict(kr.node_env(), HOME=str(tmp_path), LANG="C.UTF-8", LC_ALL="C.UTF-8")
    cmd = " ".join([os.path.join(os.environ["KELVOX_BUILD"], "bin", "ui_driver"), root,
                    str(tmp_path / "results"), "ansi=1", "utf8=1"] + ["'%s'" % s for s in steps])
    subprocess.run(tmux + ["-f", "/dev/null", "-u", "new-session", "-d", "-x", "80", "-y", "25", cmd],
                   check=True, env=env)
    try:
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            title = subprocess.run(tmux + ["display", "-p", "-t", "0", "#{pane_title}"], capture_output=True,
                                   text=True, env=env).stdout.strip()
            if title == "step 3":
                break
            time.sleep(0.05)
        assert title == "step 3"
        pane = subprocess.run(tmux + ["capture-pane", "-e", "-p", "-t", "0"], capture_output=True,
                              check=True, env=env).stdout.decode("utf-8")
    finally:
        subprocess.run(tmux + ["kill-server"], env=env)
    screen = console_screens.VtScreen(80, 25)
    stream = pyte.Stream(screen)
    stream.feed("\x1b[0m\r\n".join(pane.split("\n")[:25]))
    theirs = [[(screen.buffer[y][x].data, console_screens.pyte_cell_attr(screen.buffer[y][x]))
               for x in range(80)] for y in range(25)]
    assert theirs == ours


# ---- Message boxes ------------------------------------------------------------

# Keys, the answer of the theme box (answers at once on Y and N) and of the
# editor's box (Y and N only move the selection; Enter answers).
YES_NO_KEYS = [
    ("y", "1", None),
    ("n", "0", None),
    (ENTER, "1", "1"),
    (RIGHT + ENTER, "0", "0"),
    (RIGHT + LEFT + ENTER, "1", "1"),
    (" " + ENTER, "0", "0"),
    ("N" + ENTER, "0", "0"),
    ("n" + "y" + ENTER, "0", "1"),
    ("xz" + ENTER, "1", "1"),
]


@pytest.mark.parametrize("keys,theme_answer,editor_answer", YES_NO_KEYS)
def test_yes_no_keys_of_both_box_families(root, keys, theme_answer, editor_answer):
    w = Widgets(root, "msgbox:2:1:5:Question:Overwrite the file?", "showmsg:1:1:0:Overwrite the file?", "wait")
    assert w.wait_for("Overwrite")
    w.type(keys)
    assert w.at_step(1)
    if editor_answer is not None:
        assert w.wait_for(" YES ")
        w.type(keys)
        assert w.at_step(2)
    w.type("x" if editor_answer is not None else ENTER + "x")
    results = w.finish()
    assert results[0] == "msgbox=" + theme_answer
    assert results[1] == "showmsg=" + (editor_answer if editor_answer is not None else "1")


def test_theme_message_boxes_draw_centred_and_close(root):
    text = "|14Hello |UH, welcome"  # 19 visible characters once expanded
    w = Widgets(root, "bg", "msgbox:0:1:4:Note:" + text, "msgbox:1:1:15:Status:Working", "wait")
    assert w.at_step(1)
    background = w.cells()
    assert w.wait_for(" OK ")
    # Left column (80 - (19 + 3)) / 2 = 29; the text at (31, 6), OK at row 8.
    assert w.text_at(31, 6, 19) == "Hello Anna, welcome" and w.attr(31, 6) & 15 == 14
    assert w.text_at(29, 4, 1) == "█" and w.text_at(51, 4, 1) == "▄" and "Note" in w.row(4)
    assert w.text_at(31 + 7, 8, 4) == " OK "
    w.type("k")
    assert w.at_step(3)
    # The OK box is gone; the status box stays (rows 15 to 19).
    assert [r for r in w.cells()[2:10]] == background[2:10]
    assert "Working" in w.row(17)
    w.type("x")
    w.finish()


def test_a_long_text_is_cut_to_seventy_columns(root):
    w = Widgets(root, "msgbox:1:1:3:Long:" + "x" * 80, "wait")
    assert w.at_step(1)
    # Width 70: the box runs from column 3 to 76.
    assert w.text_at(3, 3, 1) == "█" and w.text_at(76, 3, 1) == "▄"
    assert w.row(5).strip() == "█ " + "x" * 70 + " █"
    w.type("x")
    w.finish()


LONG_TEXT = ("The folder /home/bbs/files/uploads/incoming/this/is/quite/deep does not exist. "
             "Create it now?")
LONG_PROMPT = "Enter path/file name (Escape to Abort), or leave it empty to give up"


def box_rows(w):
    """The rows a box covers on an empty screen: (row, first column, last
    column) of what is drawn there, 1-based."""
    rows = []
    for y, line in enumerate(w.screen.display, 1):
        if line.strip():
            rows.append((y, len(line) - len(line.lstrip()) + 1, len(line.rstrip())))
    return rows


def inside_text(w, rows):
    """The words written inside the frame, row after row."""
    words = []
    for y, first, last in rows[1:-1]:
        words += w.row(y)[first:last - 1].split()
    return " ".join(words)


@pytest.mark.parametrize("cols", [80, 50])
@pytest.mark.parametrize("step,wait,shown", [
    ("showmsg:0:1:0:" + LONG_TEXT, " OK ", LONG_TEXT + " OK"),
    ("showmsg:1:1:0:" + LONG_TEXT, " YES ", LONG_TEXT + " YES NO"),
    ("inbox:60:255:0:0:Save As:%s:new.txt" % LONG_PROMPT, "new.txt", LONG_PROMPT + " new.txt"),
])
def test_editor_boxes_wrap_a_long_text_inside_the_screen(root, cols, step, wait, shown):
    # Centred on the caller's own width, with the frame and its shadow on
    # the screen: nothing is cut off at the left edge, every word is shown.
    w = Widgets(root, step, "wait", cols=cols)
    assert w.wait_for(wait)
    w.pump(0.3)
    rows = box_rows(w)
    frame = w.row(rows[0][0])[rows[0][1] - 1]
    for y, first, last in rows:
        assert first >= 1 and last <= cols - 2, (y, w.text())
        assert w.row(y)[first - 1] in (frame, "▀"), (y, w.text())
    # A word longer than a line (the path) goes on at the start of the next.
    assert "".join(inside_text(w, rows).replace("░", " ").split()) == "".join(shown.split())
    w.type(ENTER)
    assert w.at_step(1)
    w.type("x")
    w.finish()


def test_a_theme_box_on_a_narrow_screen_is_cut_to_its_width(root):
    w = Widgets(root, "msgbox:1:1:3:Long:" + "x" * 80, "wait", cols=50)
    assert w.at_step(1)
    # 50 columns: 44 of the text, the box from column 1 to 48 and its shadow.
    assert w.text_at(1, 3, 1) == "█" and w.text_at(48, 3, 1) == "▄"
    assert w.row(5) == "█ " + "x" * 44 + " █"
    w.type("x")
    w.finish()


@pytest.mark.parametrize("empty,keys,result", [
    (0, "abc" + ENTER, "Draft abc"),
    (0, "abc" + ESC, "Draft abc"),
    (1, "abc" + ESC, ""),
    (1, ENTER, "Draft "),
])
def test_input_box(root, empty, keys, result):
    w = Widgets(root, "inbox:20:30:%d:0:Name:Your name please:Draft " % empty, "wait")
    assert w.wait_for("Your name please")
    # Width 20 (the field is longer than the prompt's 16): box 30..53, rows 10..15.
    assert w.text_at(30, 10, 1) == "█" and "Name" in w.row(10)
    w.type(keys)
    assert w.at_step(1)
    w.type("x")
    assert w.finish() == ["inbox=" + result]


def test_colour_picker_starts_on_the_colour_and_drops_blink(root):
    w = Widgets(root, "bg", "attr:158:0", "attr:158:0", "attr:158:0", "wait")
    assert w.at_step(1)
    background = w.cells()
    assert w.wait_for("Select color")
    # 0x9E: yellow on blue; the palette's cell for it is at (14 + 33, 1 + 9).
    assert w.cell(47, 10) == ("*", 0x1E)
    assert w.text_at(37, 18, 8) == " Sample " and w.attr(38, 18) == 0x1E
    assert w.text_at(45, 9, 1) != "*" and w.text_at(49, 11, 1) != "*"  # the cursor box around it
    w.type(ENTER)
    assert w.at_step(2)
    assert w.wait_for("Select color")
    w.type(ESC)
    assert w.at_step(3)
    assert w.wait_for("Select color")
    w.type(UP + LEFT + LEFT + RIGHT + DOWN + DOWN + ENTER)
    assert w.at_step(4)
    assert w.cells() == background
    w.type("x")
    assert w.finish() == ["attr=30", "attr=158", "attr=45"]


# ---- Colour schemes -----------------------------------------------------------

# The box frame colours, list row, highlighted row and bar colours, the
# separator line colour, and the four editor colours per scheme.
SCHEMES = [
    (0, FRAME6, 127, 120, 113, 31, 120, 112, "127|112|113|31"),
    (1, "╒═╕││╘═╛", 9, 9, 11, 31, 1, 3, "11|3|11|30"),
    (2, FRAME2, 8, 8, 7, 93, 8, 8, "7|8|15|93"),
    (3, FRAME2, 8, 8, 7, 31, 8, 8, "7|8|15|31"),
    (4, "┌─┐││└─┘", 112, 112, 48, 31, 19, 112, "127|112|113|31"),
]


@pytest.mark.parametrize("scheme,frame,attr1,attr2,row,high,bar,line,colours", SCHEMES)
def test_each_scheme_as_the_caller_sees_it(root, scheme, frame, attr1, attr2, row, high, bar, line, colours):
    w = Widgets(root, "scheme:%d" % scheme, "wait")
    assert w.at_step(1)
    corners = "".join(w.text_at(x, y, 1) for x, y in [(2, 2), (3, 2), (30, 2), (2, 3), (30, 3), (2, 8), (3, 8),
                                                     (30, 8)])
    assert corners == frame
    assert w.attr(2, 3) == attr1 and w.attr(30, 3) == attr2
    assert "Scheme" in w.row(2)
    # The list's rows: the first highlighted, the second plain; its bar on
    # the right frame column.
    assert w.text_at(41, 3, 7) == " First " and w.attr(41, 3) == high
    assert w.text_at(41, 4, 8) == " Second " and w.attr(41, 4) == row
    assert w.attr(60, 4) == bar
    assert w.text_at(70, 2, 1) == "│" and w.attr(70, 5) == line
    shadowed = scheme not in (2, 3)
    assert (w.attr(31, 4) == (8 if scheme in (1, 4) else 0)) == shadowed
    w.type("x")
    assert w.finish() == ["scheme=" + colours]


def test_scheme_minus_one_follows_the_configuration(root):
    kr.patch_config(root, ConfigTheme=1)
    try:
        w = Widgets(root, "scheme:-1", "wait")
        assert w.at_step(1)
        assert w.text_at(2, 2, 1) == "╒"
        w.type("x")
        assert w.finish() == ["scheme=11|3|11|30"]
    finally:
        kr.patch_config(root, ConfigTheme=0)
