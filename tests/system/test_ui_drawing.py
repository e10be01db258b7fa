"""The full-screen editor's drawing mode through ui_driver on an 80x25
pseudo-terminal: the status line, glyph keys and the draw menu as pyte
shows them."""
import pytest

import logon_support as ls
from test_ui_message_editor import SAVE, editor_results, text_file
from ui_support import Widgets

F10 = "\x1b[21~"
SET6 = "\u2591\u2592\u2593\u2588\u2580\u2584\u258c\u2590\u25a0\u00b7"  # CP437 B0 B1 B2 DB DF DC DD DE FE FA


@pytest.fixture(scope="module")
def root():
    r = ls.without_dictionary(ls.make_root())
    yield r
    ls.remove_root(r)


def test_status_line_glyph_keys_and_the_draw_menu(root):
    w = Widgets(root, "mseditor:1000:0:%s" % text_file(root, "draw.txt", []))
    assert w.wait_for("~ end of text"), w.text()
    w.type("\x14")
    assert w.wait_for("NORMAL"), w.text()
    row = w.text_at(1, 1, 80)
    assert row.startswith("[X:1  Y:1   ] ATTR [INS]"[:5]), row
    assert "[OVR] [NORMAL]" in row, row
    legend = "<^Z/Help> F" + " ".join("%d%s" % ((n + 1) % 10, SET6[n]) for n in range(10))
    assert row[40:].rstrip() == legend, row
    # The bottom row stays unused.
    assert w.text_at(1, 25, 80).strip() == ""
    w.type(F10)
    w.pump(0.3)
    w.type("\x01")
    assert w.wait_for(" Draw Menu (ESC/Close) "), w.text()
    # Set 6, upper case and white: the current one; set 5 beside it is not.
    assert w.text_at(56, 11, 13) == "F. " + SET6 and w.attr(56, 11) == 15
    assert w.text_at(39, 11, 3) == "e. " and w.attr(39, 11) == 8
    assert w.text_at(56, 17, 13) == "# Keys Normal"
    assert w.text_at(56, 18, 14) == "Q Quit Drawing"
    assert w.text_at(39, 18, 13) == "U Upload ANSI"
    assert w.attr(20, 16) == 7 and w.text_at(20, 16, 7) == " color "
    w.type("12\r")
    w.pump(0.3)
    w.type("0\r")
    assert w.wait_for("<^Z/Help>"), w.text()
    w.pump(0.3)
    w.feed_all()
    assert " Draw Menu" not in w.text()
    w.type("x\x01Q")
    w.pump(0.3)
    w.type(SAVE)
    _, lines = editor_results(w.finish())
    text, attrs = lines[0][1], lines[0][2]
    assert text[:2] == "\u00b7x" and attrs[:2] == [7, 12]


def test_a_selected_block_shows_in_attribute_93_and_copy_changes_nothing(root):
    w = Widgets(root, "mseditor:1000:0:%s" % text_file(root, "block.txt", ["abcd", "efgh"]))
    assert w.wait_for("~ end of text"), w.text()
    w.type("\x14")
    assert w.wait_for("NORMAL"), w.text()
    w.type("\x02\x1b[C\x1b[B")
    assert w.wait_for("Select block with arrows keys"), w.text()
    w.pump(0.5)
    w.feed_all()
    assert [w.attr(x, y) for y in (2, 3) for x in (1, 2, 3)] == [93, 93, 7, 93, 93, 7], w.text()
    w.type("\r")
    assert w.wait_for("Block operation"), w.text()
    w.type("C")
    assert w.wait_for("NORMAL"), w.text()
    w.pump(0.3)
    w.feed_all()
    assert [w.attr(x, 2) for x in (1, 2, 3)] == [7, 7, 7]
    w.type("\x01Q")
    w.pump(0.3)
    w.type(SAVE)
    _, lines = editor_results(w.finish())
    assert [l[1].rstrip() for l in lines[:2]] == ["abcd", "efgh"]
