"""Line input (GETSTR, GETNUM, GETCHAR) and the list box through ui_driver on
a pseudo-terminal, with real key sequences; results from the widgets, the
screen read through pyte."""
import os
import shutil
import tempfile

import pytest

import kelvox_root as kr
from ui_support import BS, DEL, DOWN, END, ENTER, ESC, HOME, LEFT, PGUP, RIGHT, TAB, Widgets

PAD = "░"


@pytest.fixture(scope="module")
def root():
    top = tempfile.mkdtemp(prefix="kx-")
    os.chmod(top, 0o755)
    yield kr.make_root(os.path.join(top, "bbs"))
    shutil.rmtree(top, ignore_errors=True)


def run(root, step, keys):
    """One widget step answered by keys: its result line and the screen."""
    w = Widgets(root, step, "wait")
    w.type(keys)
    assert w.at_step(1)
    w.type("x")
    return w.finish()[0], w


# Step, keys, result line, what the field at (5, 5) shows afterwards.
INPUTS = [
    # Mode 3: digits only, "/" put in by itself.
    ("getstr:5:5:10:8:3::", "12a3199" + ENTER, "getstr=12/31/99|1|13|9", "12/31/99" + PAD * 2),
    # A first Backspace on an unchanged start value clears it, unless
    # ClearOnBack is off; it then deletes the last letter.
    ("getstr:5:5:10:10:1::abc", BS + ENTER, "getstr=|1|13|1", PAD * 10),
    ("getstr:5:5:10:10:1:clearonback=0:abc", BS + ENTER, "getstr=ab|1|13|3", "ab" + PAD * 8),
    ("getstr:5:5:10:10:1::abc", LEFT + BS + ENTER, "getstr=ac|1|13|2", "ac" + PAD * 8),
    # A long start value starts scrolled to its end.
    ("getstr:5:5:10:20:1::abcdefghijklmnop", ENTER, "getstr=abcdefghijklmnop|0|13|17", "ghijklmnop"),
    ("getstr:5:5:10:20:1::abcdefghijklmnop", HOME + ENTER, "getstr=abcdefghijklmnop|0|13|1", "abcdefghij"),
    # Typing past the field scrolls it; the text stops at its maximum.
    ("getstr:5:5:5:10:1::", "abcdefg" + ENTER, "getstr=abcdefg|1|13|8", "defg" + PAD),
    ("getstr:5:5:10:5:1::abcde", "x" + ENTER, "getstr=abcde|0|13|6", "abcde" + PAD * 5),
    # Mode 0 takes digits and "-" anywhere; modes 2 and 4.
    ("getstr:5:5:10:10:0::", "1a2-3" + ENTER, "getstr=12-3|1|13|5", "12-3" + PAD * 6),
    ("getstr:5:5:10:10:2::", "abc" + ENTER, "getstr=ABC|1|13|4", "ABC" + PAD * 7),
    ("getstr:5:5:10:10:4::", "pw" + ENTER, "getstr=pw|1|13|3", "**" + PAD * 8),
    # Read-only: nothing changes; with KeepPos, Backspace ends the input.
    ("getstr:5:5:10:10:1:readonly=1:abc", BS + DEL + "x" + ENTER, "getstr=abc|0|13|4", "abc" + PAD * 7),
    ("getstr:5:5:10:10:1:readonly=1,keeppos=1,savedpos=2:abc", "x" + BS, "getstr=abc|0|8|1", "abc" + PAD * 7),
    # KeepPos: Delete at the end and Backspace at the start end the input.
    ("getstr:5:5:10:10:1:keeppos=1,savedpos=2:abc", DEL + DEL + DEL, "getstr=a|1|83|2", "a" + PAD * 9),
    ("getstr:5:5:10:10:1:keeppos=1:abc", BS, "getstr=abc|0|8|1", "abc" + PAD * 7),
    # Escape that is no exit key gives the start value back, unchanged,
    # and leaves the exit code alone; as an exit key it keeps the text.
    ("getstr:5:5:10:10:1::abc", "zz" + ESC, "getstr=abc|0|0|0", "abc" + PAD * 7),
    ("getstr:5:5:10:10:1:escexit=1:abc", "zz" + ESC, "getstr=abczz|1|27|6", "abczz" + PAD * 5),
    ("getstr:5:5:10:10:1::abc", "\x19" + "xy" + ENTER, "getstr=xy|1|13|3", "xy" + PAD * 8),
    # GETNUM 1 to 80: 0 gives 1, 999 gives 80, an empty field gives 1.
    ("getnum:5:5:10:5:1:80:5", "\x19" + "0" + ENTER, "getnum=1", None),
    ("getnum:5:5:10:5:1:80:5", "\x19" + "999" + ENTER, "getnum=80", None),
    ("getnum:5:5:10:5:1:80:5", "\x19" + ENTER, "getnum=1", None),
    ("getnum:5:5:10:5:1:80:5", "2" + ENTER, "getnum=52", None),
    # GETCHAR: a typed character becomes the value; Escape restores it.
    ("getchar:5:5:A", "b" + ENTER, "getchar=b|13", None),
    ("getchar:5:5:A", "b" + ESC + ENTER, "getchar=A|13", None),
]


@pytest.mark.parametrize("step,keys,result,shown", INPUTS)
def test_line_input_keys(root, step, keys, result, shown):
    line, w = run(root, step, keys)
    assert line == result
    if shown is not None:
        assert w.text_at(5, 5, len(shown) + 1) == shown + " "


# ---- The list box -------------------------------------------------------------------

TWENTY = ";".join("item %02d" % i for i in range(1, 21))
LIST = "list:10:3:40:10:%s:%s"  # rows 4 to 9 (6 rows), columns 11 to 39 (29)
HIGH = 31


def click(x, y):
    """A mouse press and release at column x, row y."""
    return "\x1b[M" + chr(32) + chr(32 + x) + chr(32 + y) + "\x1b[M" + chr(35) + chr(32 + x) + chr(32 + y)


# Options, items, keys, result (exit code, Current, Top, tagged), the row
# pyte shows highlighted.
LISTS = [
    ("", "^sep;one;two", ENTER, "13|2|1|0", 5),
    # PgUp near the top: Current 1 when Current - Rows would be below 2.
    ("current=7,top=2", TWENTY, PGUP + ENTER, "13|1|1|0", 4),
    ("current=8,top=3", TWENTY, PGUP + ENTER, "13|2|1|0", 5),
    ("", TWENTY, END + ENTER, "13|20|15|0", 9),
    ("", TWENTY, END + HOME + ENTER, "13|1|1|0", 4),
    ("", TWENTY, "\x1b[6~" + ENTER, "13|7|7|0", 4),
    # Search: each character looks from the next item on; Ctrl-A looks
    # again, wrapping to the top once.
    ("", "apple;banana;cherry;apricot;grape", "ap" + ENTER, "13|4|1|0", 7),
    ("", "apple;banana;cherry;apricot;grape", "ap\x01" + ENTER, "13|5|1|0", 8),
    ("", "apple;banana;cherry;apricot;grape", "ap\x01\x01" + ENTER, "13|1|1|0", 4),
    ("", "apple;banana;cherry;apricot;grape", "zz" + ENTER, "13|1|1|0", 4),
    # Tagging moves down; an item with tag byte 2 cannot be tagged.
    ("tag=1", "a;b;c", TAB + TAB + ENTER, "13|3|1|2", 6),
    ("tag=1,current=2", "a;~b;c", TAB + ENTER, "13|2|1|0", 5),
    ("tag=1", "+a;b;c", TAB + ENTER, "13|2|1|0", 5),
    # A click on the highlighted row is Enter; on another row it moves.
    ("", "a;b;c", click(15, 4), "13|1|1|0", 4),
    ("", "a;b;c", click(15, 6) + click(15, 6), "13|3|1|0", 6),
    ("", "a;b;c", click(15, 6) + ESC, "27|3|1|0", 6),
    ("closex=30,closey=3", "a;b;c", click(31, 3), "27|1|1|0", 4),
]


@pytest.mark.parametrize("opts,items,keys,result,high_row", LISTS)
def test_list_box(root, opts, items, keys, result, high_row):
    w = Widgets(root, LIST % (opts, items), "open", "wait")
    assert w.wait_for("\u2588")  # the frame is up
    w.type(keys)
    assert w.at_step(2)
    assert w.highlighted_rows(12, 4, 9, HIGH) == [high_row]
    if "tag" in opts:
        tags = result.split("|")[3]
        assert sum(w.text_at(11, y, 1) == "*" for y in range(4, 10)) == int(tags)
    if keys.startswith(END) and keys.endswith(ENTER) and len(keys) == 4:
        # The vertical bar's mark on its last row at Current = Count.
        assert [y for y in range(4, 10) if w.text_at(40, y, 1) == "▓"] == [9]
    w.type("x")
    assert w.finish() == ["list=" + result]


@pytest.mark.parametrize("sort,result", [(2, "9;10;100"), (0, "10;100;9")])
def test_list_sort_numbers_and_texts(root, sort, result):
    w = Widgets(root, LIST % ("sort=%d" % sort, "10;9;100"), "sort:1:3")
    assert w.finish() == ["sort=" + result]


def test_close_button_and_no_frame(root):
    w = Widgets(root, "bg", LIST % ("nobox=1,closex=30,closey=3,bar=none", "a;b"), "open", "lclose", "wait")
    assert w.at_step(1)
    background = w.cells()
    w.type(ENTER)
    assert w.at_step(3)
    assert w.text_at(30, 3, 3) == " X " and w.attr(31, 3) == 113
    # No frame drawn, none taken away: the rows stay after CLOSE.
    assert w.text_at(10, 4, 1) == background[3][9][0] and w.text_at(40, 5, 1) == background[4][39][0]
    assert w.text_at(11, 4, 4) == " a  " and w.text_at(11, 6, 4) == "    "
    w.type("x")
    assert w.finish() == ["list=13|1|1|0"]


def test_a_list_opened_without_redraw_keeps_the_screen(root):
    w = Widgets(root, LIST % ("", TWENTY), "open", "themebox:1:12:4:38:9:Over", "noredraw", "open", "wait")
    w.type(ENTER)
    assert w.at_step(4)
    covered = [w.row(y) for y in range(4, 10)]
    w.type(DOWN + ENTER)
    assert w.at_step(5)
    # Only the row left and the row reached are drawn again.
    assert w.text_at(11, 5, 9) == " item 02 " and w.attr(12, 5) == HIGH
    assert w.text_at(11, 4, 9) == " item 01 " and w.attr(12, 4) == 113
    assert [w.row(y) for y in range(6, 10)] == covered[2:]
    w.type("x")
    assert w.finish() == ["list=13|1|1|0", "list=13|2|1|0"]


def test_a_list_opened_twice_and_closed_gives_the_screen_back(root):
    w = Widgets(root, "bg", LIST % ("", TWENTY), "open", "open", "lclose", "wait")
    assert w.at_step(1)
    background = w.cells()
    w.type(DOWN + ENTER)
    assert w.at_step(3)
    w.type(DOWN + ENTER)
    assert w.at_step(4)
    assert w.attr(12, 6) == HIGH
    assert w.at_step(5)
    assert w.cells() == background
    w.type("x")
    assert w.finish() == ["list=13|2|1|0", "list=13|3|1|0"]


def test_list_search_text_shows_on_the_frame(root):
    w = Widgets(root, LIST % ("", "apple;banana;cherry"), "open", "wait")
    assert w.wait_for("apple")
    w.type("Ch")
    assert w.wait_for(" ch ")
    # On the bottom line from X1 + 2, in the frame's Attr4.
    assert w.text_at(12, 10, 4) == " ch " and w.attr(13, 10) == 120
    w.type(RIGHT)  # any other key clears it
    assert w.wait_for("▄" * 17)
    w.type(ENTER)
    assert w.at_step(2)
    w.type("x")
    assert w.finish() == ["list=13|3|1|0"]
