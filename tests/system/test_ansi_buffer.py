"""The screen buffer against pyte, an independent terminal emulator.

ANSI pictures made for the tests (tests/fixtures/ansibuf) are loaded into a
TAnsiBuffer by the ansibuf_dump tool. Two comparisons:
- pyte fed the picture itself must show what the buffer's cells hold;
- pyte fed the buffer's own ANSI save must show the same cells again.
pyte is set up as a DOS-style ANSI terminal, the kind BBS pictures are drawn
for: a line feed also returns the carriage, ESC [ s / ESC [ u save and
restore the cursor, and writing the last column wraps at once (a VT100
waits for the next character).
"""
import struct
import subprocess

import pyte
import pytest

from console_screens import AnsiSysScreen, AnsiSysStream, differences

ROWS = 100  # taller than any picture, so nothing scrolls


class DosScreen(AnsiSysScreen):
    def draw(self, data):
        for ch in data:
            super().draw(ch)
            if self.cursor.x >= self.columns and pyte.modes.DECAWM in self.mode:
                self.carriage_return()
                self.linefeed()


class Buffer:
    """A dump of ansibuf_dump: width, lines, last line, then 160 cells of
    character and attribute per line. It reads like the console's shadow
    (cols, rows, cell), so the shadow comparison serves; past a line's
    length nothing is drawn."""

    def __init__(self, raw):
        self.width, self.lines, self.last_line = struct.unpack_from("<HHH", raw, 0)
        self.cells = raw[6:]
        assert len(self.cells) == self.lines * 160 * 2
        self.cols, self.rows = self.width, ROWS
        self.lengths = [max((x for x in range(1, 161) if self.raw_cell(x, y)[0]), default=0)
                        for y in range(1, self.lines + 1)]

    def raw_cell(self, x, y):
        i = ((y - 1) * 160 + (x - 1)) * 2
        return self.cells[i], self.cells[i + 1]

    def cell(self, x, y):
        """(character, attribute) as drawn; blink is not compared, as pyte
        keeps none."""
        if y > self.lines or x > self.lengths[y - 1]:
            return 32, 0
        code, attr = self.raw_cell(x, y)
        return code, attr & 0x7F


def load(bin_dir, tmp_path, picture, width, save=None):
    dump = tmp_path / "dump"
    args = [str(bin_dir / "ansibuf_dump"), str(width), "1000", str(picture), str(dump)]
    if save:
        args += [str(tmp_path / "saved.ans"), str(save[0]), "1" if save[1] else "0"]
    subprocess.run(args, check=True, timeout=30)
    return Buffer(dump.read_bytes())


def render(data, width):
    screen = DosScreen(width, ROWS)
    screen.set_mode(pyte.modes.LNM)
    stream = AnsiSysStream(screen)
    stream.feed(data.split(b"\x1a")[0].decode("cp437"))
    return screen


PICTURES = [("box.ans", 80), ("blocks.ans", 80), ("wide.ans", 132)]


@pytest.mark.parametrize("name,width", PICTURES)
def test_loaded_picture_matches_the_terminal(bin_dir, source_dir, tmp_path, name, width):
    picture = source_dir / "tests" / "fixtures" / "ansibuf" / name
    buf = load(bin_dir, tmp_path, picture, width)
    assert buf.last_line > 3
    assert differences(buf, render(picture.read_bytes(), width)) == []


@pytest.mark.parametrize("name,width", PICTURES)
@pytest.mark.parametrize("line_length,compress", [(0, True), (0, False), (79, True), (39, False)])
def test_ansi_save_draws_the_same_picture(bin_dir, source_dir, tmp_path, name, width, line_length, compress):
    picture = source_dir / "tests" / "fixtures" / "ansibuf" / name
    buf = load(bin_dir, tmp_path, picture, width, save=(line_length, compress))
    saved = (tmp_path / "saved.ans").read_bytes()
    assert differences(buf, render(saved, width)) == []
    if line_length:
        # Every physical line stays within the line length.
        assert max(len(line) for line in saved.split(b"\n")) <= line_length


def test_pictures_are_what_the_script_makes(source_dir):
    """The fixtures are made by make_pictures.py; they must not drift."""
    folder = source_dir / "tests" / "fixtures" / "ansibuf"
    import importlib.util

    found = importlib.util.spec_from_file_location("make_pictures", folder / "make_pictures.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    for name, make in [("box.ans", module.box), ("blocks.ans", module.blocks), ("wide.ans", module.wide)]:
        assert (folder / name).read_bytes() == make()
