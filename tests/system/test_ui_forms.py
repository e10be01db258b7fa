"""The page form and the command pop-up through ui_driver on a
pseudo-terminal: hot keys and their colours read through pyte, the page
keys, and the values the forms wrote back."""
import os
import shutil
import tempfile

import pytest

import kelvox_root as kr
from ui_support import DOWN, END, ENTER, ESC, PGDN, TAB, Widgets

LOW_KEY, HIGH_KEY, LOW = 127, 31, 112


@pytest.fixture(scope="module")
def root():
    top = tempfile.mkdtemp(prefix="kx-")
    os.chmod(top, 0o755)
    yield kr.make_root(os.path.join(top, "bbs"))
    shutil.rmtree(top, ignore_errors=True)


def test_page_form_hot_keys_are_drawn_in_their_colour(root):
    w = Widgets(root, "pageform:2")
    assert w.wait_for("Page 1 of 2")
    # Rare letters first: Zone gets Z, Zip the P, Count the U.
    assert w.text_at(5, 6, 5) == " Zone"
    assert w.cell(6, 6) == ("Z", HIGH_KEY)
    assert w.cell(8, 7) == ("p", LOW_KEY)
    assert w.cell(7, 7)[1] == LOW
    assert w.cell(8, 8) == ("u", LOW_KEY)
    assert "1:PAGE1" in w.screen.display[5]
    assert "2:Page2" in w.screen.display[6]
    w.type("p" + ESC)
    assert w.finish() == ["pageform=1|0;1;0|0;0;0"]


@pytest.mark.parametrize("pages,keys,result", [
    # Tab after the last page comes back to page 1.
    (3, TAB + TAB + TAB + "z", "pageform=1|1;0;0|0;0;0|0;0;0"),
    # PgDn on the last page stays there; Down off a page's end goes on.
    (3, END + PGDN + "p", "pageform=1|0;0;0|0;0;0|0;1;0"),
    (2, DOWN + DOWN + DOWN + "z", "pageform=1|0;0;0|1;0;0"),
    # A seventh page is not made: its items join page 6.
    (7, END + "z", "pageform=1|0;0;0|0;0;0|0;0;0|0;0;0|0;0;0|1;0;0|0;0;0"),
    # Enter on a number edits it in place.
    (1, "u" + "\x19" + "42" + ENTER, "pageform=1|0;0;42"),
])
def test_page_keys(root, pages, keys, result):
    w = Widgets(root, "pageform:%d" % pages)
    assert w.wait_for(" Zone")
    w.type(keys)
    w.type(ESC)
    assert w.finish() == [result]


def test_seven_pages_list_six(root):
    w = Widgets(root, "pageform:7")
    assert w.wait_for("Page 1 of 6")
    assert "6:Page6" in "\n".join(w.screen.display)
    assert "7:Page7" not in "\n".join(w.screen.display)
    w.type(ESC)
    w.finish()


def test_command_option(root):
    w = Widgets(root, "cmdoption:5:0:H-Toggle Hide|D-Delete|")
    assert w.wait_for("Toggle Hide")
    assert w.text_at(29, 6, 14) == " H Toggle Hide"
    assert w.text_at(29, 7, 9) == " D Delete"
    w.type("d")
    assert w.finish() == ["cmdoption=68"]
    w = Widgets(root, "cmdoption:5:0:H-Toggle Hide|D-Delete|")
    assert w.wait_for("Toggle Hide")
    w.type(ESC)
    assert w.finish() == ["cmdoption=27"]


@pytest.fixture()
def folder(root):
    top = os.path.join(root, "pick")
    os.makedirs(os.path.join(top, "sub"), exist_ok=True)
    for name in ("a.txt", "b.txt", "c.log", os.path.join("sub", "inner.txt")):
        with open(os.path.join(top, name), "w") as f:
            f.write("x\n")
    yield top
    shutil.rmtree(top, ignore_errors=True)


@pytest.mark.parametrize("keys,result", [
    # "../", then the folder, then the files the mask takes.
    ([DOWN + DOWN + ENTER], "a.txt"),
    ([DOWN + ENTER, DOWN + ENTER], "sub/inner.txt"),
    # Tab hides the folders; Escape chooses nothing.
    ([TAB, DOWN + ENTER], "b.txt"),
    ([ESC], None),
    # Ctrl-F asks for another mask.
    (["\x06", "\x19*.log" + ENTER, DOWN + DOWN + ENTER], "c.log"),
])
def test_file_picker(root, folder, keys, result):
    w = Widgets(root, "selectfile:4:21:" + folder + "/*.txt")
    assert w.wait_for("a.txt")
    assert "c.log" not in "\n".join(w.screen.display)
    for chunk in keys:
        w.type(chunk)
        w.pump(0.4)
    expected = "selectfile=" + (folder + "/" + result if result else "")
    assert w.finish() == [expected]
