# ctest-shards: 2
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
    # Ctrl-F asks for another mask, Ctrl-D for another folder.
    (["\x06", "\x19*.log" + ENTER, DOWN + DOWN + ENTER], "c.log"),
    (["\x04", "\x19{folder}/sub" + ENTER, DOWN + ENTER], "sub/inner.txt"),
])
def test_file_picker(root, folder, keys, result):
    w = Widgets(root, "selectfile:4:21:" + folder + "/*.txt")
    assert w.wait_for("a.txt")
    assert "c.log" not in "\n".join(w.screen.display)
    for chunk in keys:
        w.type(chunk.replace("{folder}", folder))
        w.pump(0.4)
    expected = "selectfile=" + (folder + "/" + result if result else "")
    assert w.finish() == [expected]


# A menu form with an item of every type over one record (ui_driver's
# FormStep): labels at columns 2 and 42, fields at 14 and 54, from row 3.
UP, RIGHT, CLEAR = "\x1b[A", "\x1b[C", "\x19"


def form_values(line):
    key, _, fields = line.partition("|")
    values = dict(kv.split("=", 1) for kv in fields.split(";"))
    values["key"] = key[len("form="):]
    return values


def test_form_shows_every_type(root):
    w = Widgets(root, "form")
    assert w.wait_for("Shared 2")
    assert w.text_at(14, 3, 5) == "old  "
    assert w.text_at(14, 4, 3) == "No "
    assert w.text_at(14, 8, 5) == "One  "
    assert w.text_at(14, 11, 8) == " Sample " and w.attr(14, 11) == 0x1E
    assert w.text_at(14, 12, 26) == "-" * 26
    assert w.text_at(54, 3, 8) == "00/00/00"
    assert w.text_at(54, 5, 3) == "** "
    # Colour codes of a type 17 value are shown as colours.
    assert w.text_at(54, 7, 3) == "hi " and w.attr(54, 7) == 14
    assert w.text_at(54, 11, 9) == "1:2/3    "
    # The first label is selected and the help line shows its help.
    assert w.text_at(2, 3, 4) == "Text" and w.attr(3, 3) != w.attr(3, 4)
    assert "Any text" in w.screen.display[23]
    w.type(ESC)
    assert form_values(w.finish()[0])["key"] == "27"


@pytest.mark.parametrize("opts,keys,expected", [
    # An option list with low 1 and high 3 steps 1, 2, 3, 1.
    ("", ["o"], {"tog": "2"}),
    ("", ["oo"], {"tog": "3"}),
    ("", ["ooo"], {"tog": "1", "changed": "1"}),
    # "00/00/00" stores 0.
    ("", ["u", CLEAR + "000000" + ENTER], {"unix": "0"}),
    ("", ["j", CLEAR + "123126" + ENTER], {"julian": "2461406"}),
    # 300 in the character dialog's number field gives character 44.
    ("", ["c", DOWN, CLEAR + "300" + ENTER], {"char": "44"}),
    ("", ["c", "q" + ENTER], {"char": "113"}),
    # A hot key shared by two items edits both.
    ("", ["h"], {"shared1": "1", "shared2": "1"}),
    # Up on the first item with ExitOnFirstUp ends the form with 255.
    ("firstup", [UP], {"key": "255", "exitedup": "1", "changed": "0"}),
    ("", [UP + "t", CLEAR + "still" + ENTER], {"text": "still"}),
    # The hot key of a type 0 item ends the form with that key.
    ("", ["n"], {"key": "78"}),
    ("", ["t", CLEAR + "hello" + ENTER], {"text": "hello"}),
    ("", ["k", CLEAR + "up" + ENTER], {"caps": "UP"}),
    ("", ["s", CLEAR + "secret" + ENTER], {"pass": "SECRET"}),
    ("", ["m", CLEAR + "MiXed" + ENTER], {"mask": "MiXed"}),
    ("", ["i", CLEAR + "|12Red" + ENTER], {"pipe": "|12Red"}),
    ("", ["b", CLEAR + "250" + ENTER], {"byte": "200"}),
    ("", ["w", CLEAR + "60000" + ENTER], {"word": "60000"}),
    ("", ["l", CLEAR + "-42" + ENTER], {"long": "-42"}),
    ("", ["y"], {"flag": "1"}),
    ("", ["g"], {"bits": "5"}),
    ("", ["a", RIGHT + DOWN + ENTER], {"attr": "47"}),
    ("", ["f", "c", ENTER, CLEAR + "Sysop" + ENTER, ESC], {"flags": "8", "descC": "Sysop"}),
    ("", ["r", "t", "f", ESC], {"bar": "1,1"}),
    ("", ["d", CLEAR + "2:250/7.1" + ENTER], {"addr": "2:250/7.1"}),
    # Right goes to the label on the same row, Down to the field below.
    ("", [RIGHT + DOWN + DOWN + ENTER, CLEAR + "ab" + ENTER], {"pass": "AB"}),
])
def test_form_edits_every_type(root, opts, keys, expected):
    w = Widgets(root, "form:" + opts)
    assert w.wait_for("Shared 2")
    for chunk in keys:
        w.type(chunk)
        w.pump(0.4)
    if expected.get("key", "27") == "27":
        w.type(ESC)
    values = form_values(w.finish()[0])
    for name, value in expected.items():
        assert values[name] == value, name
    untouched = form_values("form=27|text=old;tog=1;unix=1700000000;char=65;shared1=0;shared2=0")
    for name, value in untouched.items():
        if name not in expected and name != "key":
            assert values[name] == value, name
