"""The text file editor: kelvox -TEXT on a pseudo-terminal (cut and uncut,
Enter split, joins, search, goto, save), files saved unedited written back
byte for byte, a new file, view only through ui_driver, and "*1 /OPEN" on a
real node."""
import os
import shutil
import tempfile

import pytest

import general_support as gs
import kelvox_root as kr
import logon_support as ls
from ui_support import Widgets

UP, DOWN, HOME, END, DEL, BS, ESC = "\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f", "\x1b"
CTRL_A, CTRL_G, CTRL_K, CTRL_U, CTRL_W, CTRL_Y = "\x01", "\x07", "\x0b", "\x15", "\x17", "\x19"


@pytest.fixture(scope="module")
def root():
    root = ls.make_root()
    yield root
    ls.remove_root(root)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Editor:
    def __init__(self, root, path):
        self.c = kr.Caller(root, "-TEXT", path)
        self.wait("ESC/Menu")

    def wait(self, text):
        self.c.expect(text)
        self.c.pump(0.2)

    def send(self, keys):
        self.c.proc.send(keys)
        self.c.pump(0.2)

    def status(self):
        """The "line/count" at the right end of the status row."""
        return self.c.screen.display[24][65:79].strip()

    def row(self, y):
        return self.c.screen.display[y - 1].rstrip()

    def save(self):
        self.send(ESC)
        self.wait("Continue")
        self.send("s")
        self.wait("Overwrite?")
        self.send("y")
        self.send("\r")
        self.c.pump(0.3)

    def quit(self, confirm=False):
        self.send(ESC)
        self.wait("Continue")
        self.send("q")
        if confirm:
            self.wait("Exit without save?")
            self.send("y\r")
        assert self.c.proc.wait() == 0


def test_editing_keys_search_goto_and_save(root):
    path = os.path.join(root, "edit.txt")
    long1, long2 = "z" * 200, "w" * 100
    write(path, ("\n".join(["one", "two", "three", "four", "x A y B", "only C", "A and C",
                            long1, long2]) + "\n").encode())
    e = Editor(root, path)
    assert e.row(2) == "one" and e.status() == "1/9"
    # Every key of the help is shown, none under the line count.
    assert e.row(25).startswith(" ESC/Menu   ^G Goto   ^W Where   ^Y Delete   ^K Cut   ^U Uncut  ")
    # Two cuts, then an uncut before "four": "three two"... order kept.
    e.send(CTRL_K + CTRL_K)
    assert e.row(2) == "three" and e.status() == "1/7"
    e.send(DOWN + CTRL_U)
    assert [e.row(y) for y in range(2, 6)] == ["three", "one", "two", "four"]
    assert e.status() == "2/9"
    # Enter splits at the cursor; Backspace at the start joins again.
    e.send(DOWN + DOWN + HOME + "\x1b[C\x1b[C" + "\r")
    assert [e.row(y) for y in range(5, 7)] == ["fo", "ur"]
    e.send(BS)
    assert e.row(5) == "four" and e.row(6) == "x A y B"
    # Delete at the end of a line does not join past 255 characters.
    e.send(CTRL_G)
    e.wait("Enter line number:")
    e.send("8\r")
    e.c.pump(0.2)
    assert e.status() == "8/9"
    e.send(END + DEL)
    assert e.status() == "8/9"
    # Nor does Backspace at the start of the next line.
    e.send(DOWN + HOME + BS)
    assert e.status() == "9/9" and e.row(10) == "w" * 79 + "+"
    e.send(UP)
    # Search: "|" binds closer than "&".
    e.send(HOME + UP + UP + UP + UP + UP + UP + UP)
    assert e.status() == "1/9"
    e.send(CTRL_W)
    e.wait("Enter search text")
    e.send("A&B|C\r")
    e.c.pump(0.3)
    assert e.status() == "5/9"
    e.send(CTRL_A)
    assert e.status() == "7/9"
    e.send(CTRL_A)
    assert e.status() == "5/9"
    # Delete a line, type into another, save and stay.
    e.send(CTRL_G)
    e.wait("Enter line number:")
    e.send("1\r")
    e.c.pump(0.2)
    e.send(CTRL_Y + END + "!")
    e.send(DOWN)
    assert "MODIFIED" in e.row(1)
    # The Escape menu gives the title row back with its mark.
    e.send(ESC)
    e.wait("Continue")
    e.send("c")
    assert e.row(1).endswith("MODIFIED")
    e.save()
    assert "MODIFIED" not in e.row(1)
    assert read(path) == ("\n".join(["one!", "two", "four", "x A y B", "only C", "A and C",
                                     long1, long2]) + "\n").encode()
    e.quit()


def test_a_file_saved_unedited_is_written_back_byte_for_byte(root):
    path = os.path.join(root, "raw.txt")
    data = (b"tab\there\r\n\x0cform feed\r\nescape \x1b[1m\r\n"
            b"literal ^[A-Z] and ^L\n" + b"y" * 300 + b"\ncr\rbs\x08bell\x07.\nno end")
    write(path, data)
    e = Editor(root, path)
    assert e.row(2) == "tab" + " " * 8 + "here"
    assert e.row(3) == "^Lform feed"
    assert e.row(5) == "literal ^[A-Z] and ^L"
    assert e.row(6) == "y" * 79 + "+"
    # Other control bytes are drawn as dots: sent as they are, the carriage
    # return and the backspace would draw the line over itself.
    assert e.row(7) == "cr\u00b7bs\u00b7bell\u00b7."
    e.save()
    assert read(path) == data
    # An edited line takes the typed "^[" as an escape; the others keep
    # their bytes.
    e.send(END + "^[")
    e.send(DOWN)
    e.save()
    assert read(path) == data.replace(b"tab\there", b"tab" + b" " * 8 + b"here\x1b", 1)
    e.quit()


def test_a_missing_file_is_new(root):
    folder = os.path.join(root, "a-folder-with-a-rather-long-name-for-the-title-row")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "missing.txt")
    e = Editor(root, path)
    # A long name shows its end and leaves the mark's columns free.
    assert e.row(1).endswith("NEW")
    assert " File: .." in e.row(1) and "-title-row/missing.txt" in e.row(1)
    assert e.row(1)[70:].strip() == "NEW"
    e.send("hello")
    e.send(ESC)
    e.wait("Continue")
    e.send("s")
    e.c.pump(0.5)
    assert read(path) == b"hello\n"
    e.quit()


def test_view_only_has_no_save(root):
    path = os.path.join(root, "view.txt")
    write(path, b"look\n")
    w = Widgets(root, "edit:0:0:1:" + path)
    assert w.wait_for("VIEW ONLY")
    assert "^Y Delete" not in w.text()
    w.type(ESC)
    assert w.wait_for("Continue")
    assert "S-Save" not in w.text() and "Save" not in w.text()
    w.type("c")
    w.pump(0.5)
    w.feed_all()
    assert w.screen.display[0].rstrip().endswith("VIEW ONLY")
    w.type(ESC)
    assert w.wait_for("Continue")
    w.type("q")
    assert w.finish() == ["edit=1"]


def test_without_file_management_save_closes_the_editor(root):
    path = os.path.join(root, "closes.txt")
    write(path, b"keep\n")
    w = Widgets(root, "edit:0:0:0:" + path)
    assert w.wait_for("keep")
    w.type("\x1b[F" + "s")
    w.pump(0.3)
    w.type(ESC)
    assert w.wait_for("Continue")
    assert "Save As" not in w.text() and "Open" not in w.text()
    w.type("s")
    assert w.wait_for("Save changes and exit?")
    w.pump(0.3)
    w.type("\r")
    assert w.finish() == ["edit=1"]
    assert read(path) == b"keeps\n"


def test_sysop_menu_edits_a_file(root):
    path = os.path.join(root, "sysop.txt")
    write(path, b"first\n")
    menu_root = gs.make_root([("E", "*1", "/OPEN " + path), ("G", "GH", "")])
    try:
        ls.add_user(menu_root, "Editor", "Secret12")
        caller = gs.logged_on(menu_root, "Editor")
        gs.command(caller, "E")
        caller.expect("ESC/Menu")
        caller.pump(0.3)
        caller.proc.send(ESC)
        caller.expect("Save As")
        caller.pump(0.3)
        caller.proc.send("a")
        caller.expect("Enter path/file name")
        caller.pump(0.3)
        caller.proc.send(ESC)  # Escape saves nothing
        caller.pump(0.5)
        assert not os.path.exists(os.path.join(menu_root, "new.txt"))
        caller.proc.send(END + " line")
        caller.proc.send(ESC)
        caller.expect("Continue")
        caller.pump(0.3)
        caller.proc.send("s")
        caller.expect("Overwrite?")
        caller.pump(0.3)
        caller.proc.send("y\r")
        caller.pump(0.5)
        caller.proc.send(ESC)
        caller.expect("Continue")
        caller.pump(0.3)
        caller.proc.send("q")
        gs.back_at_menu(caller)
        assert read(path) == b"first line\n"
        assert gs.log_off(caller) == 0
    finally:
        ls.remove_root(menu_root)
