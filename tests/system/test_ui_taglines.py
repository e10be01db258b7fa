"""Taglines through ui_driver on an 80x25 pseudo-terminal with the default
theme's "taglines" list: picking, adding, deleting, copying and switching
databases as a caller does it, and two programs changing one database at
once."""
import os
import time

import pytest

import logon_support as ls
from ui_support import Widgets, DOWN, ENTER, ESC

CTRL_D, CTRL_K, CTRL_N, CTRL_R, CTRL_V = "\x04", "\x0b", "\x0e", "\x12", "\x16"


@pytest.fixture
def root():
    r = ls.make_root()
    yield r
    ls.remove_root(r)


def data(root, name):
    return os.path.join(root, "data", name)


def write(path, lines, end="\r\n"):
    with open(path, "w", encoding="cp437", newline="") as f:
        f.write("".join(line + end for line in lines))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def choose(root, setting, db, security, keys, wait=None):
    w = Widgets(root, "tagline:%d:%d:%d" % (setting, db, security))
    if wait is not None:
        assert w.wait_for(wait), w.text()
        w.type(keys)
    results = w.finish()
    got = dict(line.split("=", 1) for line in results)
    return w, got


def highlighted(w):
    """The text of the highlighted list row (rows 5 to 20, white on cyan)."""
    rows = w.highlighted_rows(3, 5, 20, 15 + 16 * 3)
    assert len(rows) == 1, w.text()
    return w.text_at(3, rows[0], 75).rstrip()


def test_ask_shows_the_list_and_enter_picks_the_highlighted_line(root):
    sayings = ["Saying number %d" % i for i in range(1, 31)]
    write(data(root, "taglines.dat"), sayings)
    w = Widgets(root, "tagline:0:0:10")
    assert w.wait_for("Global taglines: 30"), w.text()
    assert "Kelvox taglines" in w.text_at(1, 1, 80)
    first = highlighted(w)
    assert first in sayings
    # Everything stays within the screen's columns, and the list's rows show taglines.
    for y in range(5, 21):
        text = w.text_at(3, y, 75).rstrip()
        assert text == "" or text in sayings, (y, text)
    w.type(ENTER)
    got = dict(line.split("=", 1) for line in w.finish())
    assert got["tagline"] == first
    assert got["db"] == "0"


def test_escape_gives_no_tagline_and_a_missing_database_is_made_empty(root):
    _, got = choose(root, 0, 1, 10, ESC, wait="Your taglines: 0")
    assert got["tagline"] == ""
    assert read(data(root, "taglines_12.dat")) == b""


def test_adding_needs_the_sysop_in_the_global_list_and_appends(root):
    write(data(root, "taglines.dat"), ["old one"])
    w = Widgets(root, "tagline:0:0:10")
    assert w.wait_for("Global taglines: 1"), w.text()
    w.type(CTRL_N)
    assert w.wait_for("Only the sysop may change the global list"), w.text()
    w.type(ESC)
    w.finish()
    assert read(data(root, "taglines.dat")) == b"old one\r\n"

    w = Widgets(root, "tagline:0:0:255")
    assert w.wait_for("Global taglines: 1"), w.text()
    w.type(CTRL_N)
    assert w.wait_for("New tagline"), w.text()
    w.type("  A fresh one  " + ENTER)
    assert w.wait_for("Global taglines: 2"), w.text()
    w.type(ESC)
    w.finish()
    assert read(data(root, "taglines.dat")) == b"old one\r\nA fresh one\r\n"


def test_delete_asks_and_removes_the_highlighted_line_only(root):
    long_line = "L" * 90
    write(data(root, "taglines_12.dat"), ["one", long_line, "three"])
    w = Widgets(root, "tagline:0:1:10")
    assert w.wait_for("Your taglines: 3"), w.text()
    gone = highlighted(w)
    w.type(CTRL_D)
    assert w.wait_for("Delete this tagline?"), w.text()
    w.type("Y")
    assert w.wait_for("Your taglines: 2"), w.text()
    w.type(ESC)
    w.finish()
    left = [l for l in ["one", long_line, "three"] if l[:75] != gone]
    assert read(data(root, "taglines_12.dat")) == "".join(l + "\r\n" for l in left).encode()


def test_copy_from_global_to_personal_and_not_from_personal(root):
    write(data(root, "taglines.dat"), ["only global"])
    w = Widgets(root, "tagline:0:0:10")
    assert w.wait_for("Global taglines: 1"), w.text()
    w.type(CTRL_K)
    assert w.wait_for("Copy this tagline to your own list?"), w.text()
    w.type("Y")
    w.pump(0.3)
    # The personal list now holds it; switch to it, Ctrl-K there does nothing.
    w.type(CTRL_V)
    assert w.wait_for("lobal or"), w.text()
    w.type("P")
    assert w.wait_for("Your taglines: 1"), w.text()
    w.type(CTRL_K)
    w.pump(0.5)
    w.feed_all()
    assert "Copy this tagline" not in w.text_at(1, 24, 80)
    w.type(ENTER)
    got = dict(line.split("=", 1) for line in w.finish())
    assert got["tagline"] == "only global"
    assert got["db"] == "1"
    assert read(data(root, "taglines_12.dat")) == b"only global\r\n"
    assert read(data(root, "taglines.dat")) == b"only global\r\n"
    with open(os.path.join(root, "logs", "node1.log"), encoding="cp437") as f:
        assert "TagCopy: " in f.read()


def test_automatic_choices(root):
    write(data(root, "taglines.dat"), ["", "x" * 100])
    _, got = choose(root, 2, 0, 10, "")
    assert got["tagline"] == "x" * 100  # the whole line, not the list's 75
    _, got = choose(root, 3, 0, 10, "")
    assert got["tagline"] == ""
    assert not os.path.exists(data(root, "taglines_12.dat"))
    _, got = choose(root, 1, 0, 10, "")
    assert got["tagline"] == ""
    _, got = choose(root, 9, 5, 10, ESC, wait="Global taglines")
    assert got["setting"] == "0" and got["db"] == "0"


def test_two_programs_deleting_and_adding_at_once_keep_both_changes(root):
    path = data(root, "taglines.dat")
    write(path, ["d%d" % i for i in range(1, 301)] + ["keep %d" % i for i in range(50)])
    deleting = Widgets(root, "tagops:del:%s:300" % path)
    adding = Widgets(root, "tagops:add:%s:300" % path)
    # Both write one results file (it is named by the test's process).
    end = time.time() + 60
    while adding.proc.isalive() and time.time() < end:
        adding.pump(0.05)
    adding.proc.close()
    assert adding.proc.exitstatus == 0
    assert sorted(deleting.finish()) == ["done", "tagops=0", "tagops=0"]
    lines = read(path).decode().split("\r\n")
    assert lines[-1] == ""
    lines = lines[:-1]
    assert sorted(lines) == sorted(["keep %d" % i for i in range(50)] + ["a%d" % i for i in range(1, 301)])
    # The adder's lines stay in its order.
    adds = [l for l in lines if l.startswith("a")]
    assert adds == ["a%d" % i for i in range(1, 301)]
