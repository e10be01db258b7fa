"""The message editors through ui_driver on an 80x25 pseudo-terminal with
the default theme's "msg_editor" (a window of 79 columns, rows 4 to 22):
one table of (buffer, keys, lines with wrap flags after) for the
full-screen editor, each checked against pyte's screen, character and
colour; the line editor for a plain-text terminal."""
import os

import pytest

import logon_support as ls
from test_editors import paragraph
from ui_support import Widgets, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, DEL, BS

INS = "\x1b[2~"
SAVE = "\x1aS"  # the command menu's save
TOP, WIDTH = 4, 79
A70, B7 = "a" * 70, "b" * 7


@pytest.fixture(scope="module")
def root():
    r = ls.without_dictionary(ls.make_root())
    yield r
    ls.remove_root(r)


def text_file(root, name, lines):
    """Lines of (text, wrap) or plain texts into a file for the driver."""
    path = os.path.join(root, name)
    with open(path, "w", encoding="cp437") as f:
        for line in lines:
            text, wrap = line if isinstance(line, tuple) else (line, 0)
            f.write(text + ("\\" if wrap else "") + "\n")
    return path


def editor_results(lines, with_top=False):
    """The results of one mseditor step: saved, (wrap, text, attrs) a line
    and, when asked, the window's top line."""
    assert lines[0].startswith("mseditor=") and lines[1].startswith("top="), lines
    out = []
    for line in lines[2:]:
        wrap, rest = line[len("line="):].split("|", 1)
        text, attrs = rest.rsplit("|", 1)
        out.append((int(wrap), text, [int(attrs[i:i + 2], 16) for i in range(0, len(attrs), 2)]))
    if with_top:
        return lines[0] == "mseditor=1", out, int(lines[1][4:])
    return lines[0] == "mseditor=1", out


def assert_screen_is_buffer(w, lines, name, top=1):
    """The window shows the buffer's lines from the top line on, each cell
    in its colour, then the end-of-text marker and nothing after it."""
    lines = lines[top - 1:]
    for n, (_, text, attrs) in enumerate(lines[:22 - TOP + 1]):
        y = TOP + n
        assert w.text_at(1, y, WIDTH).rstrip() == text.rstrip(), (name, y, w.text())
        for x, attr in enumerate(attrs, 1):
            if text[x - 1] != " ":
                assert w.attr(x, y) == attr, (name, x, y)
    # Empty lines the editor still held at the end (after a quote) may
    # stand before the marker.
    if TOP + len(lines) > 22:
        return
    y = TOP + len(lines)
    while y < 22 and w.text_at(1, y, WIDTH).strip() == "":
        y += 1
    assert w.text_at(1, y, WIDTH).rstrip() == "~ end of text", (name, w.text())
    for r in range(y + 1, 23):
        assert w.text_at(1, r, WIDTH).strip() == "", (name, r, w.text())


CASES = [
    ("typing past the wrap column moves the last word down, the cursor with it",
     [], "a" * 70 + " bbbbbbb" + "cc", [(A70, 1), ("bbbbbbbcc", 0)]),
    ("a wrap that runs through a full line sets the flag of each line it breaks",
     [(A70 + " " + B7, 1), "c" * 70 + " " + "d" * 7], HOME + "X",
     [("X" + A70, 1), (B7, 1), ("c" * 70 + " " + "d" * 7, 0)]),
    ("at a paragraph end the word goes into a new line before the blank line",
     [A70 + " " + B7, "", "zz"], END + "c", [(A70, 1), (B7 + "c", 0), ("", 0), ("zz", 0)]),
    ("the 80th letter of a word without spaces comes after a forced Enter",
     [], "x" * 80, [("x" * 79, 0), ("x", 0)]),
    ("a word carried into a line it cannot share keeps that line's text",
     [(" " + "x" * 77, 1), "abc def"], END + "y", [("", 1), ("x" * 77 + "y", 1), ("abc def", 0)]),
    ("Enter in insert mode splits the line", ["hello world"], HOME + RIGHT * 5 + "\r",
     [("hello", 0), (" world", 0)]),
    ("Enter in overwrite mode only moves down", ["hello world", "next"],
     HOME + INS + RIGHT * 2 + "\r", [("hello world", 0), ("next", 0)]),
    ("Enter in overwrite mode on the last line adds a line", ["hello"], INS + END + "\rx",
     [("hello", 0), ("x", 0)]),
    ("Enter at column 1 of a continued line ends the paragraph above",
     [(A70 + " " + B7, 1), "dddd"], DOWN + HOME + "\r", [(A70 + " " + B7, 0), ("", 0), ("dddd", 0)]),
    ("Backspace at column 1 appends a line that fits, without a space", ["abc", "def"],
     DOWN + HOME + BS, [("abcdef", 0)]),
    ("Backspace at column 1 that appends a paragraph's last line ends the paragraph there",
     [("aaaa", 1), "bb", "cc"], DOWN + HOME + BS, [("aaaabb", 0), ("cc", 0)]),
    ("Backspace at column 1 pulls up the words that fit", [A70 + " bb", "cc ddddddddddd"],
     DOWN + HOME + BS, [(A70 + " bb cc", 1), ("d" * 11, 0)]),
    ("Backspace in a wrapped paragraph pulls the next word back once it fits",
     [(A70 + " " + B7, 1), "cc"], END + BS + BS, [(A70 + " bbbbb cc", 0)]),
    ("Delete at a line end pulls the next line up with one space", ["abc", "def"], END + DEL,
     [("abc def", 0)]),
    ("Delete at a line end before a blank line removes the blank line", ["abc", "", "def"],
     END + DEL, [("abc", 0), ("def", 0)]),
    ("Delete in a wrapped line pulls up the next word that fits", [(A70 + " " + B7, 1), "c " + "d" * 10],
     HOME + DEL, [(A70[1:] + " " + B7 + " c", 1), ("d" * 10, 0)]),
    ("Delete in a wrapped line pulls up the next line when it fits whole", [(A70 + " " + B7, 1), "c d"],
     HOME + DEL + DEL + DEL, [(A70[3:] + " " + B7 + " c d", 0)]),
    ("Ctrl-B fills the paragraph and stops at the blank line",
     ["aa", "bb", "cc", "", "dd", "ee"], "\x02", [("aa bb cc", 0), ("", 0), ("dd", 0), ("ee", 0)]),
    ("Ctrl-B on long lines moves the words that fit", [A70, "bb cc " + "d" * 70],
     "\x02", [(A70 + " bb cc", 1), ("d" * 70, 0)]),
    ("Tab from column 1 goes to column 5", [], "\tx", [("    x", 0)]),
    ("Tab at column 5 goes to column 10", [], "abcd\tx", [("abcd     x", 0)]),
    ("two lines cut and pasted twice stand above the cursor in their order",
     ["l1", "l2", "l3", "l4"], "\x0b\x0b" + DOWN + "\x15\x15",
     [("l3", 0), ("l1", 0), ("l2", 0), ("l1", 0), ("l2", 0), ("l4", 0)]),
    ("a cut after a paste starts a new cut buffer", ["l1", "l2", "l3"], "\x0b\x15\x0b\x15",
     [("l1", 0), ("l2", 0), ("l3", 0)]),
    ("Ctrl-Y deletes the line", ["l1", "l2", "l3"], DOWN + "\x19", [("l1", 0), ("l3", 0)]),
    ("a slash at column 1 then a slash types one slash", [], "//x", [("/x", 0)]),
    ("Left at column 1 of line 1 and Right at the end of the text do nothing", ["ab"],
     LEFT + "x" + END + RIGHT + "y", [("xaby", 0)]),
    ("Up keeps the column where the line is long enough", ["abcdef", "ab"],
     DOWN + END + UP + "x", [("abxcdef", 0), ("ab", 0)]),
]


def edit(root, name, lines, keys, max_lines=1000, with_top=False, options=()):
    """One editor run; its lines (and top line), checked against pyte's
    last screen."""
    w = Widgets(root, "mseditor:%d:0:%s" % (max_lines, text_file(root, "edit.txt", lines)),
                options=list(options))
    assert w.wait_for("~ end of text" if len(lines) < 19 else lines[0]), (name, w.text())
    w.type(keys + SAVE)
    results = w.finish()
    assert w.at_step(1)  # the screen as the editor left it
    saved, got, top = editor_results(results, True)
    assert saved, name
    assert_screen_is_buffer(w, got, name, top)
    return (got, top) if with_top else got


@pytest.mark.parametrize("name,lines,keys,after", CASES, ids=[c[0] for c in CASES])
def test_editing_table(root, name, lines, keys, after):
    got = edit(root, name, lines, keys)
    assert [(t, f) for f, t, _ in got] == after


COLOURS = [
    ("digits, symbols, capitals and the space have their colour classes", [], "a1.B x",
     [[7, 3, 9, 15, 15, 7]]),
    ("a text without colour shows its quoted lines in the quote colour", ["> quoted", "plain"],
     "", [[11] * 8, [7] * 5]),
]


@pytest.mark.parametrize("name,lines,keys,attrs", COLOURS, ids=[c[0] for c in COLOURS])
def test_colours(root, name, lines, keys, attrs):
    got = edit(root, name, lines, keys)
    assert [a for _, _, a in got] == attrs


LINES30 = ["line %d" % n for n in range(1, 31)]
SCROLLS = [
    ("PgDn moves a window down", PGDN + "x", 20, 20, "xline 20"),
    ("PgDn with the last line in the window goes to it, column 1", PGDN + PGDN + END + HOME + "y",
     20, 30, "yline 30"),
    ("Down past the window's bottom scrolls half a window", DOWN * 19 + "z", 11, 20, "zline 20"),
    ("Up past the window's top scrolls back", DOWN * 19 + UP * 10 + "u", 3, 10, "uline 10"),
    ("PgUp from the second page goes to line 1", PGDN + DOWN + PGUP + "p", 1, 2, "pline 2"),
    ("Enter on the window's last row scrolls", DOWN * 18 + END + "\rq", 11, 20, "q"),
]


@pytest.mark.parametrize("name,keys,top,line,text", SCROLLS, ids=[c[0] for c in SCROLLS])
def test_scrolling_and_paging(root, name, keys, top, line, text):
    got, shown_top = edit(root, name, LINES30, keys, with_top=True)
    assert shown_top == top
    assert got[line - 1][1] == text


def test_a_full_buffer_refuses_the_character_a_wrap_has_no_room_for(root):
    got = edit(root, "full", [(A70 + " " + B7, 1), "c" * 70 + " " + "d" * 7], DOWN + END + "dx", 2)
    assert [(t, f) for f, t, _ in got] == [(A70 + " " + B7, 1), ("c" * 70 + " " + "d" * 7, 0)]


# ---- Quoting from msgtmp ----------------------------------------------------------------


def quote_file(root, count):
    os.makedirs(os.path.join(root, "temp1"), exist_ok=True)
    with open(os.path.join(root, "temp1", "msgtmp"), "w") as f:
        for i in range(1, count + 1):
            f.write("> quote line %d\r\n" % i)


@pytest.mark.parametrize("first,last,after", [
    ("3", "", ["> quote line 3", "end"]),
    ("2", "4", ["> quote line 2", "> quote line 3", "> quote line 4", "end"]),
    ("5", "3", ["end"]),
    ("0", "", ["end"]),
    ("7", "", ["end"]),
])
def test_the_numbered_list_quotes_a_range(root, first, last, after):
    quote_file(root, 6)
    w = Widgets(root, "mseditor:1000:0:" + text_file(root, "quote.txt", []), options=["quotewin=0"])
    assert w.wait_for("end of text")
    w.type("\x11")
    assert w.wait_for("First line to quote")
    w.type(first + "\r")
    assert w.wait_for("Last line to quote")
    w.type(last + "\r")
    assert w.wait_for("end of text")
    # Typing goes on in the empty line after the quote.
    w.type("end" + SAVE)
    results = w.finish()
    assert w.at_step(1)
    saved, got = editor_results(results)
    assert [t for _, t, _ in got][-len(after):] == after
    assert all(t == "" for _, t, _ in got[:-len(after)])
    for _, t, attrs in got:
        if t.startswith(">"):
            assert set(attrs) == {11}
    assert_screen_is_buffer(w, got, "quote %s-%s" % (first, last))


def test_the_numbered_list_shows_a_thousand_lines(root):
    quote_file(root, 2500)
    w = Widgets(root, "mseditor:1000:0:" + text_file(root, "quote.txt", []), options=["quotewin=0"])
    assert w.wait_for("end of text")
    w.type("\x11")
    assert w.wait_for("ontinuous")  # the more prompt
    w.type("C")
    assert w.wait_for("First line to quote")
    w.type("999\r\r" + SAVE)
    results = w.finish()
    shown = w.raw.decode("cp437")
    assert "> quote line 1000" in shown and "> quote line 1001" not in shown
    _, got = editor_results(results)
    assert got[0][1] == "> quote line 999"


def test_the_quote_window_shows_two_thousand_lines_and_copies_the_last_once(root):
    quote_file(root, 2500)
    w = Widgets(root, "mseditor:1000:0:" + text_file(root, "quote.txt", []), options=["quotewin=1"])
    assert w.wait_for("end of text")
    w.type("\x11")
    assert w.wait_for("Enter copies the line")
    w.type(END)
    assert w.wait_for("> quote line 2000")
    assert "> quote line 2001" not in w.text()
    # Enter twice on the last line copies it once; Escape goes back.
    w.type("\r\r\x1b")
    assert w.wait_for("end of text")
    w.type(SAVE)
    results = w.finish()
    assert w.at_step(1)
    _, got = editor_results(results)
    assert [t for _, t, _ in got] == ["> quote line 2000"]
    assert_screen_is_buffer(w, got, "quote window")


# ---- The line editor on a plain-text terminal ---------------------------------------------


def line_edit(root, keys, width=72, no_abort=0, lines=()):
    w = Widgets(root, "lineeditor:%d:%d:%s" % (width, no_abort, text_file(root, "line.txt", lines)),
                ansi=False)
    assert w.wait_for("columns. Type /")
    w.type(keys)
    results = w.finish()
    raw = w.raw.decode("cp437")
    # From the editor's header to the end of its step (the driver's own
    # console clears the screen when it starts).
    shown = raw[raw.index("Up to "):raw.index("\x1b]2;step 1\x07")]
    assert "\x1b" not in shown, shown  # no escape codes for a plain-text caller
    assert results[0].startswith("lineeditor="), results
    return results[0] == "lineeditor=1", [l[len("line="):] for l in results[1:]], shown


def test_the_line_editor_carries_the_word_past_the_width_and_saves(root):
    text = paragraph(100)
    saved, lines, shown = line_edit(root, text + "\r/S")
    # Typing at column 72 cuts the line at its last blank before column 71.
    first = text[:71]
    cut = first.rindex(" ")
    tail = first[cut + 1:]
    assert saved
    assert lines == [first[:cut], tail + text[71:], ""]
    # The tail is taken back and written again on a new line.
    assert ("\b \b" * len(tail) + "\r\n" + tail) in shown
    assert " ".join(lines).split() == text.split()


def test_the_line_editor_goes_back_a_line_and_refuses_an_abort(root):
    saved, lines, shown = line_edit(root, "abc\r\x08" + "\r/A" + "x\r/S", no_abort=1)
    assert saved
    assert lines == ["ab", "x", ""]
    # The line is written again after prompt 165 and loses its last character.
    assert "Back to line 1:\r\nabc\b \b" in shown
    assert "This message cannot be abandoned." in shown
    # Abort asked and answered: nothing saved.
    saved, _, shown = line_edit(root, "abc\r/AY")
    assert not saved and "Abort this message?" in shown


def test_a_local_upload_appends_an_ansi_file_with_its_colours(root):
    # The driver is a local console session: the name typed is a path.
    path = os.path.join(root, "upload.ans")
    with open(path, "wb") as f:
        f.write(b"\x1b[1;31mRed\x1b[0m plain\r\n\x1b[32mgreen\x1b[0m\r\n")
    junk = os.path.join(root, "temp1", "left.tmp")
    quote_file(root, 1)
    open(junk, "w").close()
    # The default "Msg Upload ACS" is level 20.
    got = edit(root, "upload", ["first"], "\x1aU" + path + "\r", options=["security=20"])
    assert [t for _, t, _ in got] == ["first", "Red plain", "green"]
    assert got[1][2][:4] == [0x0C, 0x0C, 0x0C, 0x07] and got[2][2] == [0x02] * 5
    # The temp folder is cleaned but for the quote file.
    assert not os.path.exists(junk)
    assert os.path.exists(os.path.join(root, "temp1", "msgtmp"))


def test_without_a_quote_file_the_editor_says_so_and_logs_it(root):
    quote = os.path.join(root, "temp1", "msgtmp")
    if os.path.exists(quote):
        os.remove(quote)
    w = Widgets(root, "mseditor:1000:0:" + text_file(root, "quote.txt", []), options=["quotewin=0"])
    assert w.wait_for("end of text")
    w.type("\x11")
    assert w.wait_for("There is nothing to quote.")
    w.type(" x" + SAVE)
    _, got = editor_results(w.finish())
    assert [t for _, t, _ in got] == ["x"]
    logs = [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs if f == "node1.log"]
    assert any("Editor quote data result: " in open(p, encoding="cp437").read() for p in logs)
