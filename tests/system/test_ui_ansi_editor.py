# ctest-shards: 2
"""The sysop's ANSI file editor: kelvox -ANSI on a pseudo-terminal read by
pyte (80, 100, 132 and 160 columns), drawings saved as ANSI, pipe-code and
plain text checked byte for byte against hand-written files, the ANSI save
judged by ansilove and by pyte, files reopened, a second file opened, the
leaving keys, and "*2 /OPEN" on a real node."""
import codecs
import os
import shutil
import struct
import subprocess
import termios
import time

import pexpect
import pyte
import pytest

import console_screens
import general_support as gs
import kelvox_root as kr
import logon_support as ls
from test_ansi_buffer import render
from ui_support import Widgets

ESC, ENTER = "\x1b", "\r"
DOWN, RIGHT, HOME = "\x1b[B", "\x1b[C", "\x1b[H"
F10 = "\x1b[21~"
CTRL_B, CTRL_D, CTRL_O, CTRL_S, CTRL_X, CTRL_Y, CTRL_Z = "\x02", "\x04", "\x0f", "\x13", "\x18", "\x19", "\x1a"
DOT = "\u00b7"  # CP437 FA: F10 of glyph set 6


@pytest.fixture(scope="module")
def root():
    r = ls.without_dictionary(ls.make_root())
    yield r
    ls.remove_root(r)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class AnsiEditor:
    """kelvox with the given arguments (-ANSI and a file) on a terminal of
    cols by rows, its screen (UTF-8, as the local console sends it, with colours) read through pyte."""

    def __init__(self, root, *args, cols=80, rows=25):
        self.screen = console_screens.VtScreen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")()
        self.proc = pexpect.spawn(kr.kelvox_binary(), list(args), cwd=root, env=kr.node_env(),
                                  dimensions=(rows, cols), timeout=20)

    def pump(self, seconds=0.1):
        end = time.time() + seconds
        while True:
            try:
                self.stream.feed(self.decoder.decode(
                    self.proc.read_nonblocking(65536, timeout=max(0.01, end - time.time()))))
            except (pexpect.TIMEOUT, pexpect.EOF):
                pass
            if time.time() >= end:
                return

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, needle, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if needle in self.text():
                return True
            if not self.proc.isalive():
                self.pump(0.1)
                return needle in self.text()
        return False

    def wait_gone(self, needle, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if needle not in self.text():
                return True
        return False

    def send(self, keys, settle=0.25):
        # Keys typed before the program has the terminal raw would be read
        # as a cooked line.
        end = time.time() + 20
        while time.time() < end and self.proc.isalive():
            try:
                if not termios.tcgetattr(self.proc.child_fd)[3] & termios.ICANON:
                    break
            except termios.error:
                break
            self.pump(0.02)
        self.proc.send(keys)
        self.pump(settle)

    def cell(self, x, y):
        ch = self.screen.buffer[y - 1][x - 1]
        return ch.data, console_screens.pyte_cell_attr(ch)

    def text_at(self, x, y, length):
        return "".join(self.cell(x + i, y)[0] for i in range(length))

    def exit_code(self, timeout=20):
        end = time.time() + timeout
        while self.proc.isalive() and time.time() < end:
            self.pump(0.1)
        self.pump(0.1)
        alive = self.proc.isalive()
        self.proc.close(force=True)
        assert not alive, "the editor did not end:\n" + self.text()
        return self.proc.exitstatus

    # ---- Editor steps ---------------------------------------------------------
    def started(self):
        assert self.wait_for("NORMAL"), self.text()
        self.pump(0.3)

    def colour(self, fg, bg):
        """The draw menu's colour fields: foreground, Enter, background, Enter."""
        self.send(ESC)
        assert self.wait_for(" Draw Menu (ESC/Close) "), self.text()
        self.send("%d\r" % fg)
        self.send("%d\r" % bg)
        assert self.wait_gone(" Draw Menu "), self.text()

    def save_form(self):
        self.send(CTRL_S)
        assert self.wait_for(" Save File "), self.text()

    def save(self, types=0, overwrite=False, name=None):
        """The save form: T pressed types times, S; the answers after it."""
        self.save_form()
        if name is not None:
            self.send("F" + CTRL_Y + name + ENTER)
        for _ in range(types):
            self.send("T")
        self.send("S")
        if overwrite:
            assert self.wait_for("File exists. Overwrite?"), self.text()
            self.send("y")
            self.send(ENTER)
        assert self.wait_for("File saved: "), self.text()
        self.send(ENTER)
        assert self.wait_gone(" Save File "), self.text()

    def cells(self, y, x1, x2):
        return [self.cell(x, y) for x in range(x1, x2 + 1)]


def drawn(ed, cols, rows):
    """The cells the editor shows for buffer lines 1 to rows (screen rows 2
    on), up to the line's last non-blank cell."""
    out = []
    for y in range(2, rows + 2):
        line = ed.cells(y, 1, cols)
        while line and line[-1] == (" ", 7):
            line.pop()
        out.append(line)
    return out


def rendered(data, cols, rows):
    screen = render(data, cols)
    out = []
    for y in range(rows):
        line = []
        for x in range(cols):
            ch = screen.buffer[y][x]
            line.append((ch.data, console_screens.pyte_cell_attr(ch)))
        while line and line[-1] == (" ", 7):
            line.pop()
        out.append(line)
    return out


# A drawing typed as: "Hi" in 7, then in colour 12 on 1 "AB", Enter, F10.
# Its saves, written out from the formats by hand:
#  ANSI: header (reset, home, and clear for a new file), "Hi", bold red on
#  blue, "AB", a line feed, the glyph in the same colour, the end's CR LF.
ANSI_FIXTURE = b"\x1b[0m\x1b[1;1H\x1b[2JHi\x1b[1;31;44mAB\n\xfa\r\n"
#  Pipe codes: header, each colour change as foreground and background
#  codes, CR LF after each line.
PIPE_FIXTURE = b"|07|16|CLHi|12|17AB\r\n\xfa\r\n"
#  Plain text: the clear-screen code, the characters, CR LF after each line.
ASCII_FIXTURE = b"|CLHiAB\r\n\xfa\r\n"

RED_ON_BLUE = 0x1C


def test_draw_save_in_three_forms_and_reopen(root):
    folder = os.path.join(root, "pics")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "new.ans")
    ed = AnsiEditor(root, "-ANSI", path)
    ed.started()
    # 80 columns: no width question; the end marker centred in dark grey.
    assert "Select ANSI screen size" not in ed.text()
    assert ed.text_at(37, 3, 5) == "(EOF)" and ed.cell(37, 3)[1] == 8
    ed.send("Hi")
    ed.send(ESC)
    assert ed.wait_for(" Draw Menu (ESC/Close) "), ed.text()
    assert ed.text_at(39, 17, 11) == "O Open File" and ed.text_at(39, 18, 11) == "S Save File"
    assert "Upload" not in ed.text()
    ed.send("12\r1\r")
    assert ed.wait_gone(" Draw Menu "), ed.text()
    ed.send("AB\r" + F10)
    picture = [[("H", 7), ("i", 7), ("A", RED_ON_BLUE), ("B", RED_ON_BLUE)], [(DOT, RED_ON_BLUE)]]
    assert drawn(ed, 80, 2) == picture

    # The save form: every item, ANSI proposed for ".ans".
    ed.save_form()
    for x, y, label in [(10, 9, " File Name"), (7, 10, " Clear Screen"), (8, 11, " Allow Abort"),
                        (7, 12, " Pause Screen"), (6, 13, " Display Speed"), (10, 14, " File Type"),
                        (8, 15, " CRLF at EOF"), (8, 16, " Line Length"), (6, 18, " Save"),
                        (13, 18, " Abort Save")]:
        assert ed.text_at(x, y, len(label)) == label, (label, ed.text())
    assert ed.text_at(23, 9, len(path)) == path
    assert ed.text_at(23, 10, 3) == "Yes"  # a new file clears the screen
    assert ed.text_at(23, 14, 9).strip() == "ANSI"
    assert ed.cell(21, 12)[0] == "\u2502"
    ed.send("S")
    assert ed.wait_for("File saved: " + path), ed.text()
    ed.send(ENTER)
    assert ed.wait_gone(" Save File ")
    assert read(path) == ANSI_FIXTURE
    # The screen under the form is back.
    assert drawn(ed, 80, 2) == picture

    ansi, pipe, plain = (os.path.join(folder, n) for n in ("copy.ans", "copy.pip", "copy.txt"))
    shutil.copy(path, ansi)
    ed.save(types=1, overwrite=True)
    assert read(path) == PIPE_FIXTURE
    shutil.copy(path, pipe)
    ed.save(types=2, overwrite=True)
    assert read(path) == ASCII_FIXTURE
    shutil.copy(path, plain)
    # Saved: Ctrl-X leaves at once, asking nothing.
    ed.send(CTRL_X)
    assert ed.exit_code() == 0
    assert "Exit without save?" not in ed.text()

    # pyte fed the ANSI file shows the buffer's cells.
    assert rendered(read(ansi), 80, 2) == picture
    # Reopened, each file gives the drawing back (plain text without colour).
    for name, want in [(ansi, picture), (pipe, picture),
                       (plain, [[(c, 7) for c, _ in line] for line in picture])]:
        again = AnsiEditor(root, "-ANSI", name)
        again.started()
        assert drawn(again, 80, 2) == want, name
        again.send(CTRL_X)
        assert again.exit_code() == 0


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def plain_ansi(cells, cols):
    """The same picture as simply as ANSI can say it: every cell with its
    own full colour code, CR LF after each line shorter than the width."""
    fg_code = [0, 4, 2, 6, 1, 5, 3, 7]
    out = b"\x1b[0m"
    for line in cells:
        for ch, attr in line:
            fg, bg = attr & 15, attr >> 4
            out += b"\x1b[0;%s3%d;4%dm" % (b"1;" if fg > 7 else b"", fg_code[fg & 7], fg_code[bg & 7])
            out += ch.encode("cp437")
        if len(line) < cols:
            out += b"\r\n"
    return out + b"\x1b[0m"


@pytest.mark.parametrize("cols,offered", [
    (100, [" 80 Columns", "100 Columns"]),
    (132, [" 80 Columns", "132 Columns"]),
    (160, [" 80 Columns", "132 Columns", "160 Columns"]),
])
def test_wide_canvas_saved_and_judged_by_ansilove(root, tmp_path, cols, offered):
    path = str(tmp_path / ("wide%d.ans" % cols))
    ed = AnsiEditor(root, "-ANSI", path, cols=cols)
    assert ed.wait_for(" Select ANSI screen size "), ed.text()
    ed.pump(0.3)
    items = [ed.text_at(27, y, 27).strip() for y in range(6, 6 + len(offered) + 2)]
    assert [i for i in items if "Columns" in i] == [o.strip() for o in offered], ed.text()
    # The last entry is the terminal's own width.
    ed.send(DOWN * len(offered) + ENTER)
    ed.started()
    assert ed.text_at((cols - 80) // 2 + 37, 3, 5) == "(EOF)"
    # A full-width line in two colours, a short one, and a glyph line.
    ed.send("A" + "-" * (cols - 2) + "Z\r")
    ed.colour(14, 4)
    ed.send("wide " + str(cols) + "\r" + F10 * 3)
    lines = drawn(ed, cols, 3)
    assert len(lines[0]) == cols and lines[0][-1] == ("Z", 7)
    assert lines[1][0] == ("w", 0x4E) and lines[2] == [(DOT, 0x4E)] * 3
    # The status line's legend sits at the width's own place.
    assert ed.text_at(cols - 80 + 41, 1, 9) == "<^Z/Help>"
    ed.save()
    ed.send(CTRL_X)
    assert ed.exit_code() == 0

    data = read(path)
    assert rendered(data, cols, 3) == lines
    # ansilove draws the file at that width exactly as it draws the same
    # cells written the plain way.
    reference = str(tmp_path / "reference.ans")
    write(reference, plain_ansi(lines, cols))
    pngs = []
    for source in (path, reference):
        png = source + ".png"
        subprocess.run(["ansilove", "-c", str(cols), "-o", png, source], check=True,
                       capture_output=True, timeout=60)
        pngs.append(png)
    assert png_size(pngs[0])[0] == cols * 8
    assert png_size(pngs[0]) == png_size(pngs[1])
    assert read(pngs[0]) == read(pngs[1])

    # Reopened at its width, the buffer is the same.
    again = AnsiEditor(root, "-ANSI", path, cols=cols)
    assert again.wait_for(" Select ANSI screen size "), again.text()
    again.pump(0.3)
    again.send(DOWN * len(offered) + ENTER)
    again.started()
    assert drawn(again, cols, 3) == lines
    again.send(CTRL_X)
    assert again.exit_code() == 0


def test_asc_proposes_pipe_codes_and_bad_names_are_refused(root, tmp_path):
    path = str(tmp_path / "menu.asc")
    write(path, b"|14menu\r\n")
    ed = AnsiEditor(root, "-ANSI", path)
    ed.started()
    assert ed.cells(2, 1, 4) == [(c, 14) for c in "menu"]
    ed.save_form()
    assert ed.text_at(23, 14, 9) == "Pipe Code"
    assert ed.text_at(23, 10, 3) == "No "  # a file that loaded keeps its header
    # A name that is only a folder is no file name.
    ed.send("F" + CTRL_Y + str(tmp_path) + "/" + ENTER)
    ed.send("S")
    assert ed.wait_for("Invalid file name"), ed.text()
    ed.send(ENTER)
    assert ed.wait_gone(" Save File "), ed.text()
    # A save that fails says so with its code and leaves the text modified.
    ed.save_form()
    ed.send("F" + CTRL_Y + str(tmp_path / "no" / "such" / "x.asc") + ENTER)
    ed.send("S")
    assert ed.wait_for("Cannot save file ("), ed.text()
    ed.send(ENTER)
    assert ed.wait_gone(" Save File "), ed.text()
    # Abort Save writes nothing; the existing file is only overwritten on yes.
    ed.send("x")
    ed.save_form()
    ed.send("A")
    assert ed.wait_gone(" Save File "), ed.text()
    ed.save_form()
    ed.send("S")
    assert ed.wait_for("File exists. Overwrite?"), ed.text()
    ed.send(ENTER)  # the default is No
    assert ed.wait_gone("Overwrite?"), ed.text()
    assert read(path) == b"|14menu\r\n"
    # Ctrl-X on a changed text asks first; No runs the save form, whose
    # Abort still leaves.
    ed.send(CTRL_X)
    assert ed.wait_for("Exit without save?"), ed.text()
    ed.send(ENTER)
    assert ed.wait_for(" Save File "), ed.text()
    ed.send("A")
    assert ed.exit_code() == 0
    assert read(path) == b"|14menu\r\n"


def test_help_quit_and_a_missing_file_without_open(root):
    path = os.path.join(root, "quit.ans")
    write(path, b"old\r\n")
    # Without Open a missing file is not edited and nothing is drawn.
    w = Widgets(root, "ansiedit:0:0:" + os.path.join(root, "missing.ans"))
    assert w.finish() == ["ansiedit=0"]
    w.feed_all()
    assert w.text().strip() == ""
    w = Widgets(root, "ansiedit:0:0:" + path)
    assert w.wait_for("NORMAL"), w.text()
    w.pump(0.3)
    # Ctrl-Z shows the help file and waits for a key.
    w.type(CTRL_Z)
    assert w.wait_for("Keys of the ANSI file editor"), w.text()
    w.type(" ")
    assert w.wait_for("NORMAL"), w.text()
    w.pump(0.3)
    w.feed_all()
    assert "Keys of the ANSI file editor" not in w.text()
    # Without Open the draw menu has no O and the form no file name field.
    w.type(ESC)
    assert w.wait_for(" Draw Menu (ESC/Close) "), w.text()
    assert "Open File" not in w.text()
    w.type("S")
    assert w.wait_for(" Save File "), w.text()
    w.pump(0.3)
    w.feed_all()
    assert w.text_at(11, 9, 12 + len(path)) == "File Name \u2502 " + path
    w.type("A")
    w.pump(0.3)
    # Quit with a change asks; No keeps editing, Yes leaves with true.
    w.type("new")
    w.pump(0.3)
    w.type(ESC)
    assert w.wait_for(" Draw Menu (ESC/Close) "), w.text()
    w.type("Q")
    assert w.wait_for("Exit without save?"), w.text()
    w.pump(0.3)
    w.type(ENTER)
    assert w.wait_for("NORMAL"), w.text()
    w.type(ESC)
    assert w.wait_for(" Draw Menu (ESC/Close) "), w.text()
    w.type("Q")
    assert w.wait_for("Exit without save?"), w.text()
    w.pump(0.3)
    w.type("y")
    w.pump(0.2)
    w.type(ENTER)
    assert w.finish() == ["ansiedit=1"]
    assert read(path) == b"old\r\n"


class Cp437Stream(pyte.Stream):
    def __init__(self, screen):
        super().__init__(screen)
        self.decoder = codecs.getincrementaldecoder("cp437")()

    def feed(self, data):
        super().feed(self.decoder.decode(data))


def test_open_a_second_file_from_the_sysop_menu(root):
    folder = os.path.join(root, "open")
    os.makedirs(folder, exist_ok=True)
    first, second = os.path.join(folder, "a.ans"), os.path.join(folder, "b.ans")
    write(first, b"first\r\n")
    write(second, b"\x1b[1;33msecond\r\n")
    menu_root = gs.make_root([("E", "*2", "/OPEN " + first), ("G", "GH", "")])
    try:
        ls.without_dictionary(menu_root)
        ls.add_user(menu_root, "Drawer", "Secret12")
        # A node sends CP437 to a caller: the screen reads it so, and cell
        # for cell.
        caller = ls.Caller(menu_root)
        caller.stream = Cp437Stream(caller.screen)
        ls.log_on(caller, "Drawer", "Secret12")
        ls.to_menu(caller, gs.SELECTION)
        caller.pump(0.8)
        menu = caller.text()
        gs.command(caller, "E")
        caller.expect("NORMAL")
        caller.pump(0.3)
        assert caller.screen.display[1].startswith("first")
        caller.send("1")
        caller.pump(0.3)
        # Ctrl-O: the picker, pointed at the folder with Ctrl-D.
        caller.send(CTRL_O)
        caller.expect("*.a??")
        caller.pump(0.3)
        caller.send(CTRL_D)
        caller.expect("Enter directory:")
        caller.pump(0.3)
        caller.send(CTRL_Y + folder + "/\r")
        caller.pump(0.5)
        # "../", a.ans, b.ans
        caller.send(DOWN + DOWN + ENTER)
        caller.expect("Save Changes?")
        caller.pump(0.3)
        caller.send("n")
        caller.pump(0.2)
        caller.send(ENTER)
        caller.pump(0.8)
        assert caller.screen.display[1].startswith("second"), caller.text()
        assert "Save Changes?" not in caller.text()
        # The draw menu's S saves the second file under its own name.
        caller.send("!")
        caller.pump(0.2)
        caller.send(ESC)
        caller.expect("Draw Menu")
        caller.pump(0.3)
        caller.send("S")
        caller.expect("Save File")
        caller.pump(0.3)
        caller.send("T")
        caller.pump(0.2)
        caller.send("S")
        caller.expect("Overwrite?")
        caller.pump(0.3)
        caller.send("y")
        caller.pump(0.2)
        caller.send(ENTER)
        caller.expect("File saved: " + second)
        caller.pump(0.3)
        caller.send(ENTER)
        caller.pump(0.3)
        caller.send(ESC)
        caller.expect("Draw Menu")
        caller.pump(0.3)
        caller.send("Q")
        gs.back_at_menu(caller)
        caller.pump(0.5)
        # The menu's screen is back, and neither buffer was freed twice
        # (the sanitizers would end the node)
        # (the menu's echo of "E" and its prompt again scroll it two rows).
        now, before = caller.screen.display, menu.split("\n")
        assert now[:22] == before[2:24], caller.text()
        assert now[22].startswith(before[24].rstrip() + " E"), caller.text()
        assert read(first) == b"first\r\n"
        assert read(second) == b"|07|16|[X01|[Y01!|14econd\r\n"
        assert gs.log_off(caller) == 0
    finally:
        ls.remove_root(menu_root)


@pytest.mark.parametrize("cols", [80, 100, 132])
def test_centre_and_fill_a_block_at_each_width(root, tmp_path, cols):
    ed = AnsiEditor(root, "-ANSI", str(tmp_path / "block.ans"), cols=cols)
    if cols != 80:
        assert ed.wait_for(" Select ANSI screen size "), ed.text()
        ed.pump(0.3)
        ed.send(DOWN * 2 + ENTER)
    ed.started()
    # "ab" at the left of a block 10 columns wide moves 4 columns right.
    ed.send("ab" + HOME + CTRL_B)
    assert ed.wait_for("Select block with arrows keys"), ed.text()
    ed.send(RIGHT * 9 + ENTER)
    assert ed.wait_for("Block operation:"), ed.text()
    ed.send("N")
    assert ed.wait_for("NORMAL"), ed.text()
    assert drawn(ed, cols, 1) == [[(" ", 7)] * 4 + [("a", 7), ("b", 7)]]
    # Fill both: the block's cells take the character in the current colour.
    ed.colour(11, 0)
    ed.send(HOME + CTRL_B)
    assert ed.wait_for("Select block with arrows keys"), ed.text()
    ed.send(RIGHT * 2 + ENTER)
    assert ed.wait_for("Block operation:"), ed.text()
    ed.send("F")
    assert ed.wait_for("Fill with:"), ed.text()
    ed.send("B")
    assert ed.wait_for("Enter fill character"), ed.text()
    ed.send("*")
    assert ed.wait_for("NORMAL"), ed.text()
    assert drawn(ed, cols, 1) == [[("*", 11)] * 3 + [(" ", 7), ("a", 7), ("b", 7)]]
    ed.send(CTRL_X)
    assert ed.wait_for("Exit without save?"), ed.text()
    ed.send("y")
    ed.send(ENTER)
    assert ed.exit_code() == 0
