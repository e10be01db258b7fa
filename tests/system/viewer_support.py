"""Helpers of the ANSI viewer and gallery tests: pictures with and without a
SAUCE record (written from the public SAUCE layout by hand), screen
templates in the default theme's text folder, and window reads from pyte."""
import os
import struct
import time

import pyte

import general_support as gs
import logon_support as ls


def sauce(title="", author="", group="", width=80, lines=0, font="", ice=0, size=0):
    """A SAUCE record of an ANSi character file (data type 1, file type 1)
    with its end-of-file mark: "SAUCE00", Title 35, Author 20, Group 20, Date
    8, FileSize 4, DataType, FileType, TInfo1..4 (16-bit), Comments, TFlags,
    TInfoS 22 = 128 bytes."""
    def text(t, n):
        return t.encode("cp437")[:n].ljust(n, b" ")
    rec = (b"SAUCE00" + text(title, 35) + text(author, 20) + text(group, 20) + b"20260101" +
           struct.pack("<IBBHHHHBB", size, 1, 1, width, lines, 0, 0, 0, ice) +
           font.encode("ascii").ljust(22, b"\0"))
    assert len(rec) == 128
    return b"\x1a" + rec


def cell_char(col, line):
    return chr(33 + (col * 7 + line * 3) % 90)


def wide_picture(cols=160, lines=30):
    """A picture whose every cell tells its column and line, in colours that
    change every ten columns. Full lines run on without CR LF, as wide art
    is drawn: a terminal of that width wraps them."""
    out = []
    for l in range(1, lines + 1):
        row = ""
        for c in range(1, cols + 1):
            if c % 10 == 1:
                row += "\x1b[%d;%dm" % (30 + (c // 10) % 8, 40 + (c // 10 + l) % 8)
            row += cell_char(c, l)
        out.append(row)
    return ("".join(out) + "\x1b[0m").encode("cp437")


def numbered_lines(count):
    return "".join("Line %03d\r\n" % n for n in range(1, count + 1)).encode("cp437")


def reference_screen(data, cols, rows):
    """A pyte screen fed the picture, the view of a terminal that wide."""
    screen = pyte.Screen(cols, rows)
    stream = pyte.ByteStream(screen)
    stream.feed(data.split(b"\x1a")[0])
    return screen


def cells(screen, left, top, width, height):
    """(character, foreground, background, bold) of a rectangle, 1-based;
    the terminal's default colours count as light grey on black, as a reset
    shows them."""
    out = []
    for y in range(top - 1, top - 1 + height):
        row = screen.buffer[y]
        out.append([(row[x].data, "white" if row[x].fg == "default" else row[x].fg,
                     "black" if row[x].bg == "default" else row[x].bg, row[x].bold)
                    for x in range(left - 1, left - 1 + width)])
    return out


def write_template(root, name, lines):
    path = os.path.join(root, "themes", "default", "text", name + ".ini")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_text_file(root, name, data):
    with open(os.path.join(root, "themes", "default", "text", name), "wb") as f:
        f.write(data)


def wait_until(caller, check, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        caller.pump(0.1)
        if check():
            return True
    return check()


def logged_on_root(items):
    root = gs.make_root(items)
    ls.add_user(root, "Viewer", "Secret12")
    return root
