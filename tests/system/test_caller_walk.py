# ctest-shards: 4
"""A caller's walk through the default system on a real node, read through
pyte: the welcome of a first call, results of the default menus that wait
to be read, the general menu's bars without holes, a theme box on a narrow
screen, the quote listing of the full-screen editor at the last column,
and a teleconference notice that reaches a plain-text caller outside the
teleconference."""
import datetime
import os
import time

import pytest

import general_support as gs
import logon_support as ls
import screen_checks as sc
from test_screens import notice, settle


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    ls.add_user(r, "Bob", "Secret12")
    yield r
    ls.remove_root(r)


def screen_text(caller):
    return "\n".join(settle(caller, 0.4))


def key(caller, keys):
    # The lightbar menus drop keys typed ahead: each key waits a moment
    # for the node to be waiting again.
    time.sleep(0.3)
    caller.proc.send(keys)


# --- Log-on ----------------------------------------------------------------------

def test_the_welcome_of_a_first_call_names_no_blank_last_call(root):
    before = datetime.date.today()
    caller = ls.Caller(root)
    ls.apply(caller, name="Walker", real="Walt Walker")
    caller.expect(ls.PAUSE)
    row = [line for line in settle(caller) if "Your last call" in line]
    assert row and row[0].split("Your last call", 1)[1].strip() == "Never", row
    caller.proc.send(" ")
    assert ls.log_off(caller) == 0
    after = datetime.date.today()

    # The next call shows the date of this one (either day when it ran over midnight).
    caller = ls.Caller(root)
    ls.log_on(caller, "Walker", "Secret12")
    caller.expect(ls.PAUSE)
    row = [line for line in settle(caller) if "Your last call" in line]
    assert row[0].split("Your last call", 1)[1].strip() in {d.strftime("%m/%d/%y") for d in (before, after)}
    caller.proc.send(" ")
    assert ls.log_off(caller) == 0


# --- The default menus -------------------------------------------------------------

# The menu reached from the main menu (None: the main menu itself), the hot
# key, what is answered on the way, the result that must stay readable.
RESULTS = [
    (None, "E", [], "You have no e-mail waiting."),
    (None, "R", [], "New-message scan complete."),
    ("M", "N", [], "New-message scan complete."),
    ("M", "W", [("Send to", "Nobody\r")], "No matching user was found."),
    ("M", "O", [], "There are no new messages, so no packet was made."),
    ("M", "S", [("Search all messages for", "nothing like it\r")], "Search complete."),
    ("M", "R", [("Read", "\r")], "This message base cannot be opened, or it is empty."),
    ("M", "V", [], "This message base cannot be opened, or it is empty."),
    ("M", "F", [], "You have no saved drafts."),
    ("M", "D", [("Mark as read everything before", "\r"), ("for all message bases", "y")],
     "Your message pointers are set."),
    ("S", "R", [("Your archive type", "1\r")], "Your archive type is now ZIP."),
    ("F", "D", [("File to download", "nothere.zip\r")], "File not found."),
    ("F", "V", [("Archive to view", "nothere.zip\r")], "File not found."),
    ("F", "C", [], "Your download queue is now empty."),
    ("F", "L", [], "There are no files to show here."),
    ("C", "Y", [], "The sysop has been paged."),
    (None, "%", [], "The sysop has been paged."),
]


@pytest.mark.parametrize("cols, rows, ansi", sc.CALLERS, ids=sc.CALLER_IDS)
@pytest.mark.parametrize("menu, hot, answers, text", RESULTS)
def test_results_of_the_default_menus_wait_for_a_key(root, menu, hot, answers, text, cols, rows, ansi):
    if not ansi:
        ls.patch_config(root, AskEmulation=4)
    caller = ls.Caller(root, cols=cols, rows=rows)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller)
    # The lightbar menus are drawn after their prompt, the generated menus
    # of a plain-text caller before it.
    if ansi:
        caller.expect("(M) Message bases")
    if menu:
        key(caller, menu)
        caller.expect("Back to the main menu" if ansi else "Selection")
    key(caller, hot)
    for question, reply in answers:
        caller.answer(question, reply)
    caller.expect(text)
    caller.expect(ls.PAUSE)
    assert text in screen_text(caller)
    # Not drawn over by the menu: nothing came after the pause.
    assert "Selection" not in caller.transcript[caller.mark:]
    caller.proc.send(" ")
    caller.expect("Selection")
    caller.hang_up()


# A sub-menu's question below its bars, display file and all, fits on the
# screen of most terminal programs: the menu's title stays on the first row.
@pytest.mark.parametrize("menu, hot, question", [
    (menu, hot, answers[0][0]) for menu, hot, answers, _ in RESULTS if menu and answers] + [
    ("F", "S", "Search for")])
def test_a_sub_menus_question_keeps_the_menu_on_an_80x24_screen(root, menu, hot, question):
    caller = ls.Caller(root, cols=80, rows=24)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller)
    caller.expect("(M) Message bases")
    key(caller, menu)
    caller.expect("Back to the main menu")
    title = settle(caller, 0.4)[0]
    key(caller, hot)
    caller.expect(question)
    assert settle(caller, 0.4)[0] == title
    caller.hang_up()


# A list that can be taller than the room below its menu starts on a clean
# screen rather than scrolling half the menu away above it: the menu (None:
# the main menu), the hot key, the list's first and last line.
CLEAN_LISTS = [
    ("F", "U", "Xmodem 1K", "Quit, send nothing"),
    ("S", "X", "Xmodem 1K", "Quit, send nothing"),
    (None, "W", "Who is online", "[Press any key to continue]"),
    (None, "L", "The last 10 callers", "[Press any key to continue]"),
    ("C", "U", "Last On", "Users listed: 2"),
    ("C", "H", "history", "[Press any key to continue]"),
    ("M", "Z", "New-message scan settings", "Toggle bases"),
    ("M", "B", "General Discussion", "Toggle bases"),
    ("F", "Z", "General Files", "Toggle bases"),
]


@pytest.mark.parametrize("menu, hot, first, last", CLEAN_LISTS)
def test_a_long_list_starts_on_a_clean_80x24_screen(root, menu, hot, first, last):
    caller = ls.Caller(root, cols=80, rows=24)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller)
    caller.expect("(M) Message bases")
    if menu:
        key(caller, menu)
        caller.expect("Back to the main menu")
    key(caller, hot)
    caller.expect(last)
    shown = "\n".join(settle(caller, 0.4))
    assert "Back to the main menu" not in shown and "Main menu" not in shown
    assert first in shown and last in shown
    caller.hang_up()


def test_the_general_menu_has_no_hole_for_a_caller_without_the_poll_editor(root):
    caller = ls.Caller(root)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller)
    caller.expect("(M) Message bases")
    key(caller, "C")
    caller.expect("Back to the main menu")
    rows = settle(caller)
    assert "Add a poll" not in "\n".join(rows)
    # The bars stand from row 6 down without a gap in either column.
    for column in (2, 41):
        filled = [y for y, line in enumerate(rows) if line[column:column + 3].startswith("(")]
        assert filled == list(range(5, 5 + len(filled))), rows
    caller.hang_up()


# --- Boxes ---------------------------------------------------------------------------

def test_a_theme_box_fits_a_narrow_screen(root):
    ls.patch_config(root, AskCodePage=3)  # UTF-8, as pyte reads it
    text = "A box of the theme with a text that is longer than this narrow screen is wide"
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("B", "GT", "|#B#1#4#Note#%s#" % text), ("G", "GH", "")]))
    ls.patch_config(root, AskEmulation=3)
    caller = ls.Caller(root, cols=50, rows=25)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    caller.proc.send("B")
    caller.expect(" OK ")
    rows = settle(caller)
    box = rows[3:9]
    # The frame's left side on the first column, its right side and the
    # shadow inside the last; the text cut to the box.
    assert all(line[0] in "█▀" for line in box), "\n".join(rows)
    assert all(line[47] in "█▄" and line[48:].strip("▓ ") == "" for line in box), "\n".join(rows)
    assert box[2] == "█ " + text[:44] + " █  "
    caller.proc.send(" ")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


# --- The full-screen editor's quote listing ---------------------------------------------

def test_quote_lines_end_before_the_last_column(root):
    for n in range(2):
        ls.set_field(root, n, "EditType", 1)
        ls.set_field(root, n, "UseQuoteWin", 0)
        ls.set_field(root, n, "MReadType", 0)
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("A", "MA", ""), ("P", "MP", ""), ("R", "MR", ""), ("G", "GH", "")]))
    words = "Hello everyone, this is a long line of text that should wrap around at the edge of the screen nicely."

    bob = gs.logged_on(root, "Bob")
    bob.proc.send("A")
    bob.answer("Message base number", "1\r")
    gs.back_at_menu(bob)
    bob.proc.send("P")
    bob.answer("To:", "\r")
    bob.answer("Subject:", "Walking\r")
    bob.expect("end of text")
    bob.proc.send(words + "\rSecond line.\r\x1b")
    bob.answer("Command", "S")
    bob.expect("Message saved")
    bob.hang_up()

    ann = gs.logged_on(root, "Ann")
    ann.proc.send("A")
    ann.answer("Message base number", "1\r")
    gs.back_at_menu(ann)
    ann.proc.send("R")
    ann.answer("Read:", "\r")
    ann.answer("Start at which message", "\r")
    ann.answer("Reading", "R")
    ann.answer("To:", "\r")
    ann.answer("Subject:", "\r")
    ann.expect("end of text")
    ann.proc.send("\x11")
    ann.expect("First line to quote")
    rows = settle(ann)
    listed = [line.rstrip() for line in rows[1:rows.index(next(r for r in rows if "First line" in r))]]
    while listed and not listed[-1]:
        listed.pop()
    # One row a line, none of them on the last column, no empty row
    # between two numbered lines.
    numbered = [line for line in listed if line]
    assert [line.split(":")[0].strip() for line in numbered] == [str(n) for n in range(1, len(numbered) + 1)]
    assert all(len(line) < 80 for line in numbered), rows
    assert len(numbered) == len(listed), rows
    assert any("wrap around" in line for line in numbered)
    ann.hang_up()


# --- Node messages on plain text --------------------------------------------------------

def test_a_teleconference_notice_outside_the_teleconference_sends_nothing(root):
    ls.patch_config(root, AskEmulation=4)
    ann = ls.Caller(root, "-N1")
    ls.log_on(ann, "Ann", "Secret12")
    ls.to_menu(ann)
    settle(ann, 1.0)
    shown = len(ann.transcript)
    # A line of a room the caller has left: read and dropped, and the menu
    # is not sent again (on plain text that is the whole screen once more).
    notice(root, 1, "Bob has left the teleconference", kind=5)
    queue = os.path.join(root, "temp1", "chat.tmp")
    end = time.time() + 5
    while os.path.exists(queue) and os.path.getsize(queue) > 0 and time.time() < end:
        ann.pump(0.1)
    assert not os.path.exists(queue) or os.path.getsize(queue) == 0
    settle(ann, 1.0)
    assert ann.transcript[shown:] == ""
    assert b"\x1b" not in ann.transcript.encode("cp437")
    ann.proc.send("G")
    assert ann.finish() == 0
