# ctest-shards: 4
"""What a caller's screen shows, read through pyte after each step: node
messages that arrive in a menu or a field, fields at the right edge and
fields full to their length, results that wait to be read, a window
resized during the call (through kis and at the node's own terminal), no
resize request at hang-up, plain-text and UTF-8 callers, the terminal probe
that gets no answer, and the colours of the poll results' bars."""
import datetime
import os
import re
import struct
import time

import pyte
import pytest

import general_support as gs
import kis_support as ks
import logon_support as ls

ESC = re.compile(rb"\x1b")


def notice(root, node, text, kind=2, sender="Bob", from_node=2):
    """Queues a node message (316 bytes: from node, from user, to user, text,
    type, room) for node as another node would."""
    rec = bytearray(316)
    rec[0] = from_node
    ls.put_pstr(rec, 1, 30, sender)
    ls.put_pstr(rec, 32, 30, "Ann")
    ls.put_pstr(rec, 63, 250, text)
    rec[314] = kind
    with open(os.path.join(root, "temp%d" % node, "chat.tmp"), "ab") as f:
        f.write(rec)


def settle(caller, seconds=0.6):
    caller.pump(seconds)
    return list(caller.screen.display)


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    ls.add_user(r, "Bob", "Secret12")
    yield r
    ls.remove_root(r)


def on_main_menu(root, emulation, handle="Ann", node=None):
    ls.patch_config(root, AskEmulation=emulation)
    caller = ls.Caller(root, *(["-N%d" % node] if node else []))
    ls.log_on(caller, handle, "Secret12")
    ls.to_menu(caller)
    return caller


# --- Node messages -----------------------------------------------------------------

@pytest.mark.parametrize("emulation", [3, 4], ids=["ansi", "ascii"])
def test_a_node_message_in_a_menu_never_mixes_with_it(root, emulation):
    ann = on_main_menu(root, emulation)
    before = settle(ann)
    notice(root, 1, "The system goes down at noon")
    ann.expect("[Press any key to continue]")
    during = settle(ann, 0.3)
    text = [row for row in during if "The system goes down at noon" in row]
    assert text and text[0].strip() == "The system goes down at noon", during
    heading = [row for row in during if "Message from Bob" in row]
    assert heading and heading[0].strip() == "Message from Bob on node 2:", during
    if emulation == 3:
        # On ANSI the message has the screen to itself, and the menu comes back.
        assert not any("Message bases" in row for row in during), during
        ann.proc.send(" ")
        # The minutes left may tick on while the message is shown.
        left = re.compile(r"\[\d+ min left\]")
        assert [left.sub("", r) for r in settle(ann)] == [left.sub("", r) for r in before]
    else:
        ann.proc.send(" ")
        ann.expect("Selection")
    ann.hang_up()


@pytest.mark.parametrize("cols", [80, 132])
def test_a_message_field_stays_on_its_row_and_the_screen_comes_back(root, cols):
    bob = on_main_menu(root, 3, "Bob", node=2)
    ls.patch_config(root, AskEmulation=3)
    ann = ls.Caller(root, "-N1", cols=cols, rows=25)
    ls.log_on(ann, "Ann", "Secret12")
    ls.to_menu(ann)
    ann.proc.send("@")
    ann.answer("Send a message to which node", "2")
    ann.expect("Message to Bob on node 2: ")
    typed = "".join("%d" % (n % 10) for n in range(70))
    ann.proc.send(typed)
    screen = settle(ann)
    row = next(y for y, line in enumerate(screen) if "Message to Bob on node 2:" in line)
    # Nothing of the field or the text went past the last column onto the
    # next row; what is shown is the end of what was typed.
    assert screen[row + 1].strip() == "", screen
    shown = screen[row].split("node 2: ", 1)[1].rstrip()
    assert typed.endswith(shown) and len(shown) >= 40
    assert ann.screen.cursor.y == row and ann.screen.cursor.x < cols
    # A message arrives while the field is open: afterwards the field and
    # its text are back as they were, and the typing goes on in it.
    notice(root, 1, "Hello from the sysop", sender="Sysop", from_node=3)
    ann.expect("[Press any key to continue]")
    ann.proc.send(" ")
    assert settle(ann) == screen
    ann.proc.send("!\r")
    bob.expect(typed + "!")
    ann.hang_up()
    bob.hang_up()


# Hot key of the general test menu, the questions answered before the field,
# the prompt of the field.
WIDE_FIELDS = [
    ("O", [("Add a one-liner", "y")], "Your one-liner: "),
    ("A", [("Add a new question", "y")], "The question: "),
]


@pytest.mark.parametrize("cols", [80, 40])
@pytest.mark.parametrize("key, before, prompt", WIDE_FIELDS, ids=["one-liner", "poll question"])
def test_a_wide_field_never_runs_past_the_last_column(cols, key, before, prompt):
    root = gs.make_root()
    try:
        ls.add_user(root, "Ann", "Secret12")
        ls.set_field(root, 0, "Security", 255)      # may add polls
        ls.patch_config(root, AskEmulation=3)
        caller = ls.Caller(root, cols=cols, rows=25)
        ls.log_on(caller, "Ann", "Secret12")
        caller.answer("Log on invisibly?", "n")
        ls.to_menu(caller, gs.SELECTION)
        gs.command(caller, key)
        for question, keys in before:
            caller.answer(question, keys)
        caller.expect(prompt)
        settle(caller, 0.3)
        typed = "".join(chr(ord("a") + n % 26) for n in range(90))
        caller.proc.send(typed)
        screen = settle(caller)
        y, x = caller.screen.cursor.y, caller.screen.cursor.x
        # The prompt is whole on its row, the text typed stays on the
        # cursor's row (nothing wrapped onto another one), and what shows
        # is one piece of what was typed.
        assert any(prompt.strip() in row for row in screen[:y + 1]), screen
        with_text = [n for n, row in enumerate(screen)
                     if any(typed[i:i + 4] in row for i in range(len(typed) - 3))]
        assert with_text == [y] and x < cols, screen
        shown = screen[y].split(prompt.strip())[-1].strip()
        assert len(shown) >= 5 and shown in typed, screen
        caller.hang_up()
    finally:
        ls.remove_root(root)


# --- Fields full to their length ---------------------------------------------------

# Question of the application, what is typed, what the field must show.
FULL_FIELDS = [
    ("Your real name", "Alexandra Constantinopolitana", "Alexandra Constantinopolitana"),
    ("Your real name", "Bartholomew Featherstonehaugh", "Bartholomew Featherstonehaugh"),
    ("Date of birth", "150180", "15/01/80"),
    ("Date of birth", "01021980", "01/02/19"),
]


@pytest.mark.parametrize("question, typed, shown", FULL_FIELDS)
def test_a_full_field_shows_its_whole_value(root, question, typed, shown):
    caller = ls.Caller(root)
    caller.answer(ls.LOGIN, "Newbie\r")
    caller.answer(ls.APPLY, "y")
    order = ["(your handle)", "Your real name", "City and state", "Gender", "Date format",
             "Date of birth"]
    answers = {"(your handle)": "\r", "Your real name": "Newbie Person\r",
               "City and state": "Springfield\r", "Gender": "F", "Date format": "2"}
    for q in order:
        if q == question:
            caller.expect(q)
            break
        caller.answer(q, answers[q])
    settle(caller, 0.3)
    caller.proc.send(typed)
    screen = settle(caller)
    y = caller.screen.cursor.y
    assert shown in screen[y], screen[y]
    # The cursor rests right after the last character.
    assert screen[y].index(shown) + len(shown) == caller.screen.cursor.x
    caller.hang_up()


# Settings item, what is typed into the field, what it must show whole.
FULL_SETTINGS = [
    ("6", "", "05/03/85"),                   # the birth date there is, pre-filled
    ("4", "+44-20-7946-012", "+44-20-7946-012"),  # a phone number to the field's end
    ("12", "Alexandra Constantinopolitana", "Alexandra Constantinopolitana"),
]


@pytest.mark.parametrize("item, typed, shown", FULL_SETTINGS)
def test_a_full_settings_field_shows_its_whole_value(root, item, typed, shown):
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("E", "GE", item), ("G", "GH", "")]))
    ls.set_field(root, 0, "Birthday", ls.julian(datetime.date(1985, 5, 3)))
    ls.set_field(root, 0, "DateType", 1)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "E")
    settle(caller, 0.3)
    caller.proc.send(typed)
    screen = settle(caller)
    y = caller.screen.cursor.y
    assert shown in screen[y], screen[y]
    # The cursor rests right after the last character.
    assert screen[y].index(shown) + len(shown) == caller.screen.cursor.x
    caller.proc.send("\r")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


# --- Results that wait to be read --------------------------------------------------

# Hot key of the general test menu, what is set up, the text that must stay.
RESULTS = [
    ("C", "no polls", "There are no polls for you right now."),
    ("X", "no list", "The BBS list cannot be opened."),
    ("R", "a poll", "(votes: 3)"),
    ("P", "a wrong password", "The passwords do not match."),
    ("T", "a deposit", "in the bank now: 5"),
]


@pytest.mark.parametrize("key, setup, text", RESULTS)
def test_results_wait_for_a_key(key, setup, text):
    root = gs.make_root(gs.MENU + [("P", "GE", "11")])
    try:
        ls.add_user(root, "Ann", "Secret12")
        if setup == "a poll":
            gs.write_votes(root, [gs.vote_record("Tea?", [("Tea", 1), ("Coffee", 2)])])
        caller = gs.logged_on(root, "Ann")
        gs.command(caller, key)
        if setup == "a poll":
            caller.answer("Results of which question", "1\r")
        if setup == "a wrong password":
            caller.answer("Your current password", "Wrong999\r")
        if setup == "a deposit":
            caller.answer("Minutes to deposit", "5\r")
        caller.expect(text)
        caller.expect(ls.PAUSE)
        settle(caller)
        assert text in "\n".join(caller.screen.display)
        # Not back at the menu yet: nothing came after the pause.
        assert gs.SELECTION not in caller.transcript[caller.mark:]
        caller.proc.send(" ")
        gs.back_at_menu(caller)
        assert gs.log_off(caller) == 0
    finally:
        ls.remove_root(root)


def test_the_welcome_after_log_on_waits_for_a_key(root):
    ls.patch_config(root, AskEmulation=3)
    caller = ls.Caller(root)
    ls.log_on(caller, "Ann", "Secret12")
    caller.expect(ls.PAUSE)
    screen = "\n".join(settle(caller))
    assert "Calls so far" in screen and "Time left today" in screen
    caller.proc.send(" ")
    caller.expect("Main menu")
    caller.hang_up()


# --- Through kis: resize, plain text, UTF-8 ----------------------------------------

@pytest.fixture
def served(bin_dir):
    import pathlib
    r = ls.make_root(AskCodePage=2)
    ls.add_user(r, "Ann", "Secret12")
    kis = ks.Kis(bin_dir / "kis", pathlib.Path(r), pathlib.Path(r).parent, node=bin_dir / "kelvox")
    yield r, kis
    kis.stop()
    ls.remove_root(r)


class Telnet(ks.Caller):
    """Our RFC 854 caller, its data also fed to a pyte screen."""

    def __init__(self, port, cols=80, rows=25, utf8=False):
        super().__init__(port, cols=cols, rows=rows)
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen) if utf8 else pyte.Stream(self.screen)
        self.utf8 = utf8
        self.seen_to = 0

    def feed(self, chunk):
        before = len(self.data)
        super().feed(chunk)
        new = bytes(self.data[before:])
        self.stream.feed(new if self.utf8 else new.decode("cp437"))

    def expect(self, text, timeout=20):
        marker = text.encode("utf-8" if self.utf8 else "cp437")
        deadline = time.monotonic() + timeout
        while marker not in self.data[self.seen_to:]:
            assert time.monotonic() < deadline, "no %r in %r" % (text, bytes(self.data[-800:]))
            assert self.pump(), "closed before %r" % text
        self.seen_to = self.data.index(marker, self.seen_to) + len(marker)

    def settle(self, seconds=0.5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(0.05)
        return list(self.screen.display)


def test_a_resized_window_reaches_the_paging(served):
    root, kis = served
    ls.patch_config(root, AskEmulation=4)
    for n in range(30):
        ls.add_user(root, "User%02d" % n, "Secret12")
    gs_menu = os.path.join(root, "themes", "default", "menus", "main.mnu")
    with open(gs_menu, "w") as f:
        f.write(gs.menu_text([("U", "GU", ""), ("G", "GH", "")]))
    t = Telnet(kis.port, rows=25)
    t.expect(ls.LOGIN)
    t.write(b"User00\r")
    t.expect(ls.PASSWORD_FOR)
    t.write(b"Secret12\r")
    t.expect(ls.PAUSE)
    t.write(b" ")
    t.expect(gs.SELECTION)
    t.write(b"U")
    t.expect("More")           # 30 users do not fit 25 rows
    t.write(b"N")
    t.expect(gs.SELECTION)
    t.send_size(80, 50)
    time.sleep(1.5)            # the node looks at the size once a second
    t.write(b"U")
    t.expect("User29")
    t.expect(gs.SELECTION)
    assert b"More" not in bytes(t.data[t.data.rindex(b"User00"):])
    t.write(b"G")
    t.read_to_close()


def test_a_resized_pseudo_terminal_reaches_the_paging(root):
    # The node's own terminal changes size (SIGWINCH), no telnet between.
    for n in range(30):
        ls.add_user(root, "User%02d" % n, "Secret12")
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("U", "GU", ""), ("G", "GH", "")]))
    ls.patch_config(root, AskEmulation=3)
    caller = ls.Caller(root, rows=25)
    ls.log_on(caller, "User00", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    caller.proc.send("U")
    caller.answer("More", "N")
    gs.back_at_menu(caller)
    caller.proc.setwinsize(50, 80)
    caller.screen.resize(50, 80)
    time.sleep(1.5)            # the node looks at the size once a second
    caller.proc.send("U")
    caller.expect("User29")
    gs.back_at_menu(caller)
    assert "More" not in caller.transcript[caller.transcript.rindex("User00"):]
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("emulation, keys", [(3, b""), (0, b"1")], ids=["configured", "asked"])
def test_hang_up_sends_an_ansi_caller_no_resize_request(served, emulation, keys):
    # The node's screen size is the caller's own: at log-off the node never
    # asks the caller's terminal to take another one.
    root, kis = served
    ls.patch_config(root, AskEmulation=emulation)
    t = Telnet(kis.port, cols=132, rows=50)
    if keys:
        t.expect("Which terminal")
        t.write(keys)
    t.expect("Name or user number")  # colour codes before the colon
    t.write(b"Ann\r")
    t.expect("Password for")
    t.write(b"Secret12\r")
    t.expect("Press any key")
    t.write(b" ")
    t.expect("Selection")
    # The menu drops keys typed before it is shown, never one typed once
    # its lightbar is there.
    t.expect("(M) Message bases")
    t.write(b"G")
    raw = t.read_to_close()
    assert b"Come back soon" in raw
    assert not re.search(rb"\x1b\[8;\d+;\d+t", raw), raw[-300:]


@pytest.mark.parametrize("emulation, keys", [(4, b""), (0, b"0")], ids=["configured", "asked"])
def test_a_plain_text_caller_gets_no_escape_codes(served, emulation, keys):
    root, kis = served
    ls.patch_config(root, AskEmulation=emulation)
    t = Telnet(kis.port)
    if keys:
        t.expect("Which terminal")
        t.write(keys)
    t.expect(ls.LOGIN)
    t.write(b"Ann\r")
    t.expect(ls.PASSWORD_FOR)
    t.write(b"Secret12\r")
    t.expect(ls.PAUSE)
    t.write(b" ")
    t.expect("Selection")
    t.write(b"G")
    raw = t.read_to_close()
    assert b"Come back soon" in raw
    assert not ESC.search(raw), raw[max(0, raw.find(b"\x1b") - 80):raw.find(b"\x1b") + 20]


def test_an_unanswered_probe_leaves_the_question_whole(served):
    root, kis = served
    ls.patch_config(root, AskEmulation=2)   # detect, else ask
    t = Telnet(kis.port)
    # A terminal that knows no escape codes prints what follows the ESC.
    t.stream = pyte.Stream(t.screen)
    def dumb(chunk):
        before = len(t.data)
        ks.Caller.feed(t, chunk)
        t.stream.feed(bytes(t.data[before:]).replace(b"\x1b", b"").decode("cp437"))
    t.feed = dumb
    t.expect("Which terminal")
    screen = t.settle()
    rows = [r.rstrip() for r in screen if "Checking your terminal" in r]
    assert rows == ["Checking your terminal... done."], screen
    t.close()


@pytest.mark.parametrize("typed, stored", [
    ("Jürgen Groß", "Jürgen Groß"),
    ("Zoë € Smith", "Zoë ? Smith"),   # CP437 has no euro sign
])
def test_a_utf8_caller_types_in_utf8(root, typed, stored):
    ls.patch_config(root, AskCodePage=3)   # UTF-8, as pyte reads it
    caller = ls.Caller(root)
    caller.answer(ls.LOGIN, "Newbie\r")
    caller.answer(ls.APPLY, "y")
    caller.answer("(your handle)", "\r")
    caller.expect("Your real name")
    settle(caller, 0.3)
    caller.proc.send(typed)
    screen = settle(caller)
    assert stored in screen[caller.screen.cursor.y]
    caller.proc.send("\r")
    caller.answer("City and state", "Springfield\r")
    caller.answer("Gender", "M")
    caller.answer("Date format", "1")
    caller.answer("Date of birth", "01/02/80\r")
    caller.answer("E-mail address", "new@example.org\r")
    caller.answer("A short note", "Hi\r")
    caller.answer("Message editor", "1")
    caller.answer("quote window", "n")
    caller.answer("File list style", "0")
    caller.answer("Message reader", "1")
    caller.answer("node chat", "y")
    caller.answer("New password", "Secret12\r")
    caller.answer("again", "Secret12\r")
    caller.expect("Creating your account")
    caller.hang_up()
    rec = [r for r in ls.users(root) if ls.field(r, "Handle") == "Newbie"][0]
    assert ls.field(rec, "RealName") == stored


# --- The poll results' bars --------------------------------------------------------

def test_the_bars_of_the_results_have_their_colours():
    root = gs.make_root()
    try:
        ls.add_user(root, "Ann", "Secret12")
        gs.write_votes(root, [gs.vote_record("Tea?", [("Tea", 1), ("Coffee", 3)])])
        caller = gs.logged_on(root, "Ann")
        gs.command(caller, "R")
        caller.answer("Results of which question", "1\r")
        caller.expect(ls.PAUSE)
        settle(caller)
        rows = [y for y, line in enumerate(caller.screen.display) if "%" in line]
        assert len(rows) == 2
        for y in rows:
            line = caller.screen.display[y]
            start = line.index("%") + 2
            cells = [caller.screen.buffer[y][x] for x in range(start, start + 10)]
            filled = [c for c in cells if c.bg == "blue"]
            empty = cells[len(filled):]
            assert filled and empty, line
            # High: bright white on blue; low: dark grey (bold black) on black.
            assert all(c.fg in ("white", "default") and c.bold for c in filled), \
                [(c.fg, c.bg, c.bold) for c in cells]
            assert all(c.fg == "black" and c.bold and c.bg in ("black", "default") for c in empty), \
                [(c.fg, c.bg, c.bold) for c in empty]
        caller.proc.send(" ")
        assert gs.log_off(caller) == 0
    finally:
        ls.remove_root(root)
