"""Reading the console's shadow dumps and comparing them with pyte screens.

A dump (written by the term_feed and console_demo tools) is an 8-byte header
(a 4-byte number, screen width and height as 2 bytes each, little-endian)
followed by a TBUFFERIMAGEREC: 60 x 160 cells of attribute byte then
character byte, then cursor column, cursor row, attribute and the rectangle.
"""
import struct

import pyte

# pyte colour names to PC colour numbers (the PC order: blue is 1, red 4).
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5, "brown": 6, "white": 7}


class Shadow:
    def __init__(self, raw):
        self.number, self.cols, self.rows = struct.unpack_from("<IHH", raw, 0)
        self.cells = raw[8:8 + 19200]
        self.cursor_x, self.cursor_y, self.attr = raw[8 + 19200:8 + 19203]

    @classmethod
    def load(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def cell(self, x, y):
        """(character byte, attribute) of 1-based column x, row y."""
        i = ((y - 1) * 160 + (x - 1)) * 2
        return self.cells[i + 1], self.cells[i]

    def text(self, y):
        return bytes(self.cell(x, y)[0] or 32 for x in range(1, self.cols + 1)).decode("cp437")


class VtScreen(pyte.Screen):
    """pyte's screen with erase in display filling every cell: pyte 0.8
    recolours only the cells it has stored, so never-written cells kept the
    default background."""

    def erase_in_display(self, how=0, *args, **kwargs):
        rows = {0: range(self.cursor.y + 1, self.lines), 1: range(self.cursor.y)}.get(how, range(self.lines))
        self.dirty.update(rows)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
        if how in (0, 1):
            self.erase_in_line(how)


class AnsiSysScreen(VtScreen):
    """pyte with ESC [ s and ESC [ u as ANSI.SYS has them: the cursor
    position alone is saved (pyte 0.8 knows only ESC 7 / ESC 8)."""

    saved_position = None

    def save_position(self, *args, **kwargs):
        self.saved_position = (self.cursor.x, self.cursor.y)

    def restore_position(self, *args, **kwargs):
        x, y = self.saved_position or (0, 0)
        self.cursor_position(y + 1, x + 1)


class AnsiSysStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position")


def pyte_cell_attr(ch):
    """A pyte cell's colours as a PC attribute byte, less the blink bit:
    pyte 0.8 does not keep blink (the unit tests check it)."""
    fg = 7 if ch.fg == "default" else PC_COLOUR[ch.fg]
    bg = 0 if ch.bg == "default" else PC_COLOUR[ch.bg]
    return fg | (8 if ch.bold else 0) | (bg << 4)


def differences(shadow, screen, limit=10):
    """Cells where the shadow and the pyte screen disagree. A blank cell
    shows only its background, so only that is compared there."""
    out = []
    for y in range(1, shadow.rows + 1):
        for x in range(1, shadow.cols + 1):
            code, attr = shadow.cell(x, y)
            attr &= 0x7F
            ours = bytes([code or 32]).decode("cp437")
            theirs = screen.buffer[y - 1][x - 1]
            their_attr = pyte_cell_attr(theirs)
            if ours == " " and theirs.data == " ":
                same = (attr >> 4) & 7 == (their_attr >> 4) & 7
            else:
                same = ours == theirs.data and attr == their_attr
            if not same:
                out.append((x, y, ours, hex(attr), theirs.data, hex(their_attr)))
                if len(out) >= limit:
                    return out
    return out
