"""The ANSI viewer (menu command GV) through a real node on a
pseudo-terminal: windows of a wide picture compared cell by cell with a
terminal of the picture's width, the width and speed rules, the Amiga
template, the empty rows' colour and the SAUCE values against ansilove."""
import os
import re
import struct
import subprocess

import pytest

import general_support as gs
import logon_support as ls
import viewer_support as vs

WIDE = vs.wide_picture(160, 30) + vs.sauce("Wide", width=160, lines=30)
PICTURES = {
    "wide.ans": WIDE,
    "long.ans": vs.numbered_lines(300),
    "w180.ans": vs.numbered_lines(5) + vs.sauce("Too wide", width=180),
    "plain.ans": vs.numbered_lines(5),
    "tiny.ans": b"Hi\r\n",
    "amiga.ans": vs.numbered_lines(3) + vs.sauce("Topaz", font="Amiga Topaz 1"),
    "love.ans": b"".join(b"\x1b[1;3%dmRow %02d of the test picture\x1b[0m\r\n" % (n % 8, n)
                         for n in range(1, 13)) +
                vs.sauce("Kelvox Test", "Ann Artist", "Test Group", width=80, lines=12),
}
INFO = re.compile(r"(\w+) T=([^;]*);A=([^;]*);G=([^;]*);L=(\d+);C=(\d+);S=(-?\d+);END")
TEMPLATE = ["[Coords]", "Coord1=1,1,23", "Coord2=80,20", "[Percent]", "active=true",
            "bar_format=0", "bar_length=10", "location_x=1", "location_y=24", "[Prompts]",
            "str1=none", "str2=%s T=|&2;A=|&3;G=|&4;L=|&5;C=|&6;S=|&7;END",
            "str3=|[X01|[Y23PCT=|&1;", "str4=Speed: ", "str5=Width: ",
            "[Options]", "display_file=vbg", "help_file=vhelp", "columns=120"]
HELP = b"\x1b[0m\x1b[2JVIEWER HELP TEXT\r\n|PA"


@pytest.fixture(scope="module")
def root():
    pics = {}
    items = [("V", "GV", "vtest;{wide.ans}"), ("E", "GV", "/END vtest;{long.ans}"),
             ("W", "GV", "/COLS=100 vtest;{w180.ans}"), ("C", "GV", "/COLS=20 vtest;{plain.ans}"),
             ("S", "GV", "vtest;{tiny.ans}"), ("A", "GV", "vtest;{amiga.ans}"),
             ("M", "GV", "nosuch;{tiny.ans}"), ("L", "GV", "vtest;{love.ans}"),
             ("P", "GV", "vtest;plain"), ("O", "GV", "vtest;{long.ans}"),
             ("N", "GV", "vtest;/nonexistent/none.ans"), ("Z", "GV", ""), ("G", "GH", "")]
    r = gs.make_root(items)
    folder = os.path.join(os.path.dirname(r), "pics")
    os.mkdir(folder)
    for name, data in PICTURES.items():
        pics[name] = os.path.join(folder, name)
        with open(pics[name], "wb") as f:
            f.write(data)
    def fill(d):
        for name, path in pics.items():
            d = d.replace("{%s}" % name, path)
        return d
    menu = [(k, c, fill(d)) for k, c, d in items]
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(menu))
    vs.write_template(r, "vtest", [l.replace("%s", "INFO") for l in TEMPLATE])
    vs.write_template(r, "vtest_amiga", [l.replace("%s", "AMIGA") for l in TEMPLATE])
    vs.write_text_file(r, "vbg.ans", b"\x1b[0m\x1b[2J\x1b[22;1H")
    vs.write_text_file(r, "plain.ans", vs.numbered_lines(2))
    vs.write_text_file(r, "vhelp.ans", HELP)
    ls.add_user(r, "Viewer", "Secret12")
    r_pics = (r, pics)
    yield r_pics
    ls.remove_root(r)


CALLERS = []


@pytest.fixture(autouse=True)
def hang_up_leftovers():
    # A failed test must not leave its caller logged on for the next one.
    yield
    while CALLERS:
        c = CALLERS.pop()
        if c.proc.isalive():
            c.hang_up()


def view(root, key):
    """A caller at the test menu who opened item key."""
    caller = gs.logged_on(root[0], "Viewer")
    CALLERS.append(caller)
    gs.command(caller, key)
    return caller


def info(caller):
    assert vs.wait_until(caller, lambda: INFO.search(caller.text())), caller.text()
    return INFO.search(caller.text()).groups()


def leave(caller):
    caller.send("\x1b")
    gs.back_at_menu(caller)
    gs.log_off(caller)


REF = vs.reference_screen(WIDE, 160, 30)


def shows(caller, col, line):
    """Whether the window shows the wide picture from column col of line."""
    want = vs.cells(REF, col, line, 80, 20)
    ok = vs.wait_until(caller, lambda: vs.cells(caller.screen, 1, 1, 80, 20) == want, 10)
    if not ok:
        got = vs.cells(caller.screen, 1, 1, 80, 20)
        print([(y, x, got[y][x], want[y][x]) for y in range(20) for x in range(80)
               if got[y][x] != want[y][x]][:5])
    return ok


def test_wide_picture_windows_match_a_terminal_of_its_width(root):
    caller = view(root, "V")
    assert info(caller)[4] == "30"
    assert shows(caller, 1, 1)
    for key, col, line in [("\t", 80, 1), ("\t", 81, 1), ("\t", 1, 11),
                           ("\x1b[6~", 1, 11), ("\r", 1, 11),  # last page: PgDn, Enter stay
                           ("\t", 80, 11), ("\t", 81, 11), ("\t", 1, 1)]:  # Tab wraps to the top
        caller.send(key)
        assert shows(caller, col, line), (key, col, line, caller.text())
    leave(caller)


LEFT, RIGHT, INS, DEL = "\x1b[D", "\x1b[C", "\x1b[2~", "\x1b[3~"


def test_wide_picture_sideways_keys(root):
    # A page right keeps the last column seen; a page left is a whole window
    # and stops at column 1; nothing goes past the right edge (column 81).
    caller = view(root, "V")
    assert shows(caller, 1, 1)
    for key, col in [(LEFT, 1), (RIGHT, 2), (RIGHT, 3), (LEFT, 2), ("]", 81), ("]", 81),
                     (RIGHT, 81), ("[", 1), ("[", 1), (DEL, 80), (DEL, 81), (INS, 1),
                     ("]", 80), (LEFT, 79), (INS, 1)]:
        caller.send(key)
        assert shows(caller, col, 1), (repr(key), col, caller.text())
    leave(caller)


HOME, UP, DOWN, END, PGUP, PGDN = "\x1b[1~", "\x1b[A", "\x1b[B", "\x1b[4~", "\x1b[5~", "\x1b[6~"


def test_long_picture_up_and_down_with_the_percent(root):
    # 300 lines in a 20-row window: the last window starts at line 281; the
    # percent text follows the vertical bar.
    caller = view(root, "O")
    info(caller)

    def top(line, pct):
        return vs.wait_until(caller, lambda: caller.screen.display[0].startswith("Line %03d" % line)
                             and caller.screen.display[22].startswith("PCT=%d;" % pct), 10)

    assert top(1, 0), caller.text()
    # The percent is the first line's share of 281, rounded.
    for key, line, pct in [(UP, 1, 0), (PGUP, 1, 0), (DOWN, 2, 1), (END, 281, 100), (DOWN, 281, 100),
                           (PGDN, 281, 100), ("\r", 281, 100), (PGUP, 261, 93), (UP, 260, 93),
                           (HOME, 1, 0), (PGDN, 21, 7), ("\r", 41, 15), (PGUP, 21, 7)]:
        caller.send(key)
        assert top(line, pct), (repr(key), line, pct, caller.text())
    leave(caller)


def test_colour_codes_only_where_the_colour_changes(root):
    # Each row of plain grey text in a blue window: one code for the text
    # and one for the blank rest, not one per cell.
    caller = view(root, "O")
    info(caller)
    caller.pump(0.5)
    raw = bytearray()
    feed = caller.stream.feed
    caller.stream.feed = lambda data: (raw.extend(data), feed(data))
    caller.send(DOWN)
    assert vs.wait_until(caller, lambda: caller.screen.display[19].startswith("Line 021")), caller.text()
    caller.pump(0.5)
    codes = re.findall(rb"\x1b\[[0-9;]*m", bytes(raw))
    assert 20 <= len(codes) <= 2 * 20 + 2, codes
    leave(caller)


def test_end_starts_on_the_last_window(root):
    caller = view(root, "E")
    assert info(caller)[4] == "300"
    assert caller.screen.display[0].startswith("Line 281")
    assert caller.screen.display[19].startswith("Line 300")
    leave(caller)


@pytest.mark.parametrize("key,cols", [("W", "160"), ("C", "120")])
def test_width_from_sauce_option_and_template(root, key, cols):
    # A SAUCE width of 180 beats /COLS=100 and stops at 160; /COLS=20 without
    # SAUCE gives the template's columns.
    caller = view(root, key)
    assert info(caller)[5] == cols
    leave(caller)


def test_short_picture_rows_are_blank_in_the_window_colour(root):
    caller = view(root, "C")
    info(caller)
    assert caller.screen.display[4].startswith("Line 005")
    for y in (5, 19):  # rows 6 and 20
        row = caller.screen.buffer[y]
        assert all(row[x].data == " " and row[x].bg == "blue" for x in range(80)), y
    # Row 5's text is followed by blanks in the window colour too.
    assert caller.screen.buffer[4][79].bg == "blue"
    leave(caller)


def test_speed_is_kept_within_300_and_115200(root):
    caller = view(root, "S")
    assert info(caller)[6] == "0"
    for typed, shown in [("50", "300"), ("200000", "115200")]:
        caller.send(" ")
        caller.expect("Speed:")
        caller.send("\x08" * 7 + typed + "\r")
        caller.expect("Hi")
        caller.pump(1)
        caller.send("\r")  # the pause prompt
        assert vs.wait_until(caller, lambda: (INFO.search(caller.text()) or [None]) and
                             INFO.search(caller.text()).group(7) == shown), caller.text()
    leave(caller)


def test_amiga_font_takes_the_amiga_template(root):
    caller = view(root, "A")
    assert vs.wait_until(caller, lambda: "AMIGA T=Topaz;" in caller.text()), caller.text()
    leave(caller)


def test_missing_template_is_logged_and_nothing_shown(root):
    caller = view(root, "M")
    gs.back_at_menu(caller)
    assert "INFO" not in caller.text()
    gs.log_off(caller)
    assert any("Missing viewer template: nosuch" in l for l in ls.log_texts(root[0], "errors.log"))


def test_plain_name_comes_from_the_text_folder(root):
    # "vtest;plain": the theme's text folder in front and ".ans" appended.
    caller = view(root, "P")
    assert info(caller)[4] == "2"
    leave(caller)


def test_sauce_values_match_ansilove(root):
    pic = root[1]["love.ans"]
    out = subprocess.run(["ansilove", "-s", pic], capture_output=True, text=True).stdout
    said = {k.strip(): v.strip() for k, v in
            (l.split(":", 1) for l in out.splitlines() if ":" in l)}
    png = os.path.join(os.path.dirname(pic), "love.png")
    subprocess.run(["ansilove", "-o", png, pic], capture_output=True, check=True)
    with open(png, "rb") as f:
        height = struct.unpack(">I", f.read(24)[20:24])[0]

    caller = view(root, "L")
    _, title, author, group, lines, cols, _ = info(caller)
    assert (title.strip(), author.strip(), group.strip(), cols) == \
        (said["Title"], said["Author"], said["Group"], said["Tinfo1"])
    assert height // 16 == int(lines)
    leave(caller)


@pytest.mark.parametrize("key", ["?", "\x1a"])
def test_help_then_the_picture_again(root, key):
    caller = view(root, "S")
    info(caller)
    caller.send(key)
    assert vs.wait_until(caller, lambda: "VIEWER HELP TEXT" in caller.text()), caller.text()
    caller.send(" ")  # the help file's pause
    assert vs.wait_until(caller, lambda: "VIEWER HELP TEXT" not in caller.text() and
                         INFO.search(caller.text())), caller.text()
    assert caller.screen.display[0].startswith("Hi")
    leave(caller)


def test_width_change_keeps_40_to_160(root):
    caller = view(root, "S")
    assert info(caller)[5] == "120"
    for typed, cols in [("30", "80"), ("100", "100"), ("161", "80"), ("40", "40")]:
        caller.send("\x12")
        caller.expect("Width:")
        caller.send("\x08" * 4 + typed + "\r")
        assert vs.wait_until(caller, lambda: (INFO.search(caller.text()) or [None]) and
                             INFO.search(caller.text()).group(6) == cols), (typed, caller.text())
    leave(caller)


@pytest.mark.parametrize("key", ["N", "Z"])
def test_missing_picture_or_no_data_shows_nothing(root, key):
    caller = view(root, key)
    gs.back_at_menu(caller)
    caller.pump(0.5)
    assert "INFO" not in caller.transcript
    gs.log_off(caller)


def test_picture_font_and_ice_colours_then_the_themes_again():
    # A theme that switches fonts and colour modes: the viewer selects the
    # picture's Amiga font and iCE colours, and puts the theme's back when
    # it ends.
    r = ls.make_root()
    try:
        pic = os.path.join(os.path.dirname(r), "topaz.ans")
        with open(pic, "wb") as f:
            f.write(vs.numbered_lines(3) + vs.sauce("Topaz", font="Amiga Topaz 1", ice=1))
        with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
            f.write(gs.menu_text([("A", "GV", "vtest;" + pic), ("G", "GH", "")]))
        vs.write_template(r, "vtest", [l.replace("%s", "INFO") for l in TEMPLATE])
        vs.write_text_file(r, "vbg.ans", b"\x1b[0m\x1b[2J\x1b[22;1H")
        theme = os.path.join(r, "themes", "default", "theme.ini")
        with open(theme) as f:
            text = f.read().replace("Font = 0", "Font = 1").replace("Color = 0", "Color = 1")
        with open(theme, "w") as f:
            f.write(text)
        ls.add_user(r, "Viewer", "Secret12")
        caller = ls.Caller(r)
        CALLERS.append(caller)
        raw, pending = bytearray(), [b""]
        feed = caller.stream.feed

        def without_fonts(data):
            # pyte has no font selection (it would take it for a cursor
            # move): taken out, a sequence cut between two reads included.
            data = pending[0] + data
            cut = re.search(rb"\x1b[\[0-9; ]*$", data)
            pending[0], data = (data[cut.start():], data[:cut.start()]) if cut else (b"", data)
            raw.extend(data)
            feed(re.sub(rb"\x1b\[0;\d+ D", b"", data))
        caller.stream.feed = without_fonts
        ls.log_on(caller, "Viewer", "Secret12")
        ls.to_menu(caller, gs.SELECTION)
        del raw[:]
        gs.command(caller, "A")
        info(caller)
        shown = bytes(raw)
        assert b"\x1b[0;42 D" in shown and b"\x1b[?33h\x1b[?35h" in shown
        del raw[:]
        leave(caller)
        left = bytes(raw)
        assert b"\x1b[0;0 D" in left and b"\x1b[?33l\x1b[?35l" in left
        assert left.index(b"\x1b[25;1H") < left.index(b"\x1b[0;0 D")  # from the last row
    finally:
        ls.remove_root(r)


def test_a_plain_text_caller_gets_each_picture_row_on_a_line_of_its_own(root):
    ls.patch_config(root[0], AskEmulation=4)
    try:
        caller, raw = gs.logged_on_recorded(root[0], "Viewer")
        CALLERS.append(caller)
        gs.command(caller, "L")
        caller.expect("Row 12 of the test picture")
        caller.pump(0.3)
        rows = [r.rstrip() for r in caller.screen.display]
        at = rows.index("Row 01 of the test picture")
        assert rows[at:at + 12] == ["Row %02d of the test picture" % n for n in range(1, 13)]
        assert b"\x1b" not in b"".join(raw)
        leave(caller)
    finally:
        ls.patch_config(root[0], AskEmulation=3)
