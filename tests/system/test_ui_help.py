"""The help viewer (menu command G?) on a real node: links highlighted at
their columns after colour codes, the back history of 10, command links,
the INDEX fallback; and the default theme's help."""
import os

import pytest

import console_screens
import general_support as gs
import logon_support as ls

UP, DOWN, BS, ESC = "\x1b[A", "\x1b[B", "\x7f", "\x1b"
PGUP, PGDN, HOME, END = "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F"

TOPICS = ["<keyword> INDEX",
          "|14Start |12here <link=T01>first</link> <link=T05>fifth</link>",
          "<link=[GT;AAA|CR][GT;BBB|CR]>run two</link>",
          "<end>"]
for n in range(1, 13):
    TOPICS += ["<keyword> T%02d" % n,
               "Topic %02d <link=T%02d>next</link>" % (n, n + 1),
               "<link=NOWHERE>lost</link>",
               "<end>"]

# Line 2 holds a tab and a carriage return: sent as they are they would
# leave cells of the window unwritten and draw the line over itself.
TOPICS += (["<keyword> LONG", "Line 01", "Line\t02\rx"] + ["Line %02d" % n for n in range(3, 31)]
           + ["<end>"])
TOPICS += ["<keyword> SHORT"] + ["Short %d" % n for n in range(1, 6)] + ["<end>"]
SCRIPT = ["Script line %02d" % n for n in range(1, 26)]
SCRIPT[21] += " <link=!nothing>run it</link>"
TOPICS += ["<keyword> SCRIPT"] + SCRIPT + ["<end>"]

MENU = [("?", "G?", "fixture"), ("L", "G?", "fixture;ansihelp;LONG"), ("S", "G?", "fixture;ansihelp;SHORT"), ("D", "G?", "kelvox"),
        ("K", "G?", "fixture;ansihelp;SCRIPT"), ("G", "GH", "")]


@pytest.fixture(scope="module")
def root():
    root = gs.make_root(MENU)
    ls.add_user(root, "Reader", "Secret12")
    with open(os.path.join(root, "themes", "default", "text", "fixture.hlp"), "w") as f:
        f.write("\n".join(TOPICS) + "\n")
    yield root
    ls.remove_root(root)


def attr(caller, x, y):
    return console_screens.pyte_cell_attr(caller.screen.buffer[y - 1][x - 1])


def shown(caller, text):
    caller.expect(text)
    caller.pump(0.2)


def test_links_history_commands_and_fallback(root):
    caller = gs.logged_on(root, "Reader")
    gs.command(caller, "?")
    shown(caller, "Start here")
    # The window starts at (2, 3); "Start here " is 11 columns without its
    # colour codes, so the first link starts at column 13, selected.
    assert caller.screen.display[2][1:23] == "Start here first fifth"
    assert caller.screen.buffer[2][12].data == "f"
    assert attr(caller, 13, 3) == 31
    assert attr(caller, 19, 3) == 9
    assert attr(caller, 2, 3) == 14
    # Twelve links in a row, then back twelve times: the last ten topics,
    # then the first one.
    for n in range(1, 13):
        caller.proc.send("\r")
        shown(caller, "Topic %02d" % n)
    for n in range(11, 1, -1):
        caller.proc.send(BS)
        shown(caller, "Topic %02d" % n)
    caller.proc.send(BS)
    shown(caller, "Start here")
    caller.proc.send(BS)
    shown(caller, "Start here")
    # A missing topic falls back to INDEX.
    caller.proc.send("\r")
    shown(caller, "Topic 01")
    caller.proc.send(DOWN + "\r")
    shown(caller, "Start here")
    # A command link runs both commands in order, then shows the topic again.
    caller.proc.send(DOWN + "\r")
    shown(caller, "AAA")
    shown(caller, "BBB")
    shown(caller, "Start here")
    caller.proc.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_default_theme_help(root):
    caller = gs.logged_on(root, "Reader")
    gs.command(caller, "D")
    shown(caller, "Kelvox help")
    assert "Moving around the menus" in caller.text()
    caller.proc.send("\r")
    shown(caller, "Escape goes back")
    caller.proc.send("\r")  # the "Back" link
    shown(caller, "Pick a topic")
    caller.proc.send(ESC)
    gs.back_at_menu(caller)
    caller.pump(0.3)
    # The menu's prompt comes on a clear screen, not over the help window.
    assert "Kelvox help" not in caller.text() and "Enter follows a link" not in caller.text()
    assert gs.log_off(caller) == 0


def first_row(caller):
    return caller.screen.display[2][1:8]


def test_paging_a_long_topic(root):
    caller = gs.logged_on(root, "Reader")
    gs.command(caller, "L")
    shown(caller, "Line 20")
    assert first_row(caller) == "Line 01"
    row = caller.screen.display[3]
    assert row[1:15] == "Line        02" and row[16:18] == "x "
    # The window holds 20 lines: PgDn shows the last page (from line 11).
    caller.proc.send(PGDN)
    shown(caller, "Line 30")
    assert first_row(caller) == "Line 11"
    caller.proc.send(PGUP)
    shown(caller, "Line 01")
    assert first_row(caller) == "Line 01"
    # Top line 3 with the cursor on row 1: PgUp shows the topic from line 1.
    caller.proc.send(DOWN * 21)
    shown(caller, "Line 22")
    caller.proc.send(UP * 19)
    caller.pump(0.5)
    assert first_row(caller) == "Line 03" and caller.screen.cursor.y == 2
    caller.proc.send(PGUP)
    shown(caller, "Line 01")
    assert first_row(caller) == "Line 01"
    caller.proc.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_short_topic_pages_to_its_last_line(root):
    caller = gs.logged_on(root, "Reader")
    gs.command(caller, "S")
    shown(caller, "Short 5")
    assert caller.screen.cursor.y == 2
    for key, row in ((PGDN, 6), (HOME, 2), (END, 6)):
        caller.proc.send(key)
        caller.pump(0.5)
        assert (caller.screen.cursor.x, caller.screen.cursor.y) == (1, row), key
    caller.proc.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_script_link_shows_the_topic_again_from_its_first_line(root):
    caller = gs.logged_on(root, "Reader")
    gs.command(caller, "K")
    shown(caller, "Script line 20")
    # PgDn shows lines 6 to 25; three rows up is line 22 with the link.
    caller.proc.send(PGDN)
    shown(caller, "Script line 25")
    caller.proc.send(UP * 3)
    caller.pump(0.5)
    assert caller.screen.display[caller.screen.cursor.y][1:15] == "Script line 22"
    caller.proc.send("\r")
    caller.pump(1.0)
    assert caller.screen.display[2][1:15] == "Script line 01"
    assert (caller.screen.cursor.x, caller.screen.cursor.y) == (1, 2)
    caller.proc.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_plain_text_caller_reads_the_topic_page_by_page():
    root = gs.make_root(MENU)
    try:
        ls.add_user(root, "Reader", "Secret12")
        ls.patch_config(root, AskEmulation=4)
        with open(os.path.join(root, "themes", "default", "text", "fixture.hlp"), "w") as f:
            f.write("\n".join(TOPICS) + "\n")
        caller, raw = gs.logged_on_recorded(root, "Reader")
        # The links read as their text, without their markup.
        gs.command(caller, "?")
        caller.expect("Start here first fifth")
        caller.expect("run two")
        caller.expect(ls.PAUSE)
        caller.pump(0.3)
        assert "Start here first fifth" in caller.text()
        caller.proc.send(" ")
        gs.back_at_menu(caller)
        # A topic longer than the screen stops at the pager, then goes on.
        gs.command(caller, "L")
        caller.expect("More?")
        caller.pump(0.3)
        rows = caller.text().split("\n")
        assert "Line 01" in caller.text() and "Line 25" not in caller.transcript
        assert rows[-1].startswith("More?")
        caller.proc.send("Y")
        caller.expect("Line 30")
        caller.expect(ls.PAUSE)
        caller.proc.send(" ")
        gs.back_at_menu(caller)
        assert gs.log_off(caller) == 0
        assert b"\x1b" not in b"".join(raw)
    finally:
        ls.remove_root(root)
