"""The sysop menu's configuration commands during a call through kis and a
telnet client (and on a local node): *U, *L, *A, *P, *E, *4 and *S open
their editors after the sysop password, and the editors that keep the
caller's screen put it back as it was. A plain-text caller gets no editor
and no escape codes."""
import os
import pathlib
import re
import time

import pytest

import kelvox_root as kr
import logon_support as ls
from kis_support import Kis
from test_menus_kis import TelnetCaller

ESC = "\x1b"


def set_sysop_password(root, text):
    path = os.path.join(root, "kelvox.dat")
    with open(path, "r+b") as f:
        rec = bytearray(f.read())
        rec[1082] = len(text)
        rec[1083:1083 + len(text)] = text.encode()
        f.seek(0)
        f.write(rec)


@pytest.fixture
def served(bin_dir):
    root = ls.make_root(AskCodePage=3, AskEmulation=3)
    ls.add_user(root, "Boss", "Secret12")
    ls.set_field(root, 0, "Security", 255)
    set_sysop_password(root, "TOPSECRET")
    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent, node=bin_dir / "kelvox")
    yield root, kis
    assert kis.stop() == 0
    ls.remove_root(root)


def settle(caller, seconds=0.6):
    """The screen once nothing more comes for a moment."""
    last, end = None, time.time() + 10
    while time.time() < end:
        caller.pump(seconds)
        now = list(caller.screen.display)
        if now == last:
            return now
        last = now
    return last


def to_sysop_menu(caller):
    ls.log_on(caller, "boss", "Secret12")
    caller.answer("Log on invisibly?", "n")
    caller.answer(ls.PAUSE, " ")
    caller.shows_title("Main menu")
    caller.key("*")
    caller.shows_title("Sysop menu")


LEFT = re.compile(r"\[\d+ min left\]")


# The command's hot key in the sysop menu, what its editor shows, and the
# keys that leave it.
EDITORS = [
    ("U", "Type to search, or CTRL+N to add user", ESC),
    ("L", "Lvl  Description", ESC),
    ("A", "Use  Ext    OSID      Description", ESC),
    ("P", "Active   OSID     Batch   Key  Description", ESC),
]


def test_the_editors_put_the_callers_screen_back(served):
    root, kis = served
    caller = TelnetCaller(kis.port)
    to_sysop_menu(caller)
    for key, shown, leave in EDITORS:
        caller.key(key)
        caller.expect("Sysop password")
        before = settle(caller, 0.3)
        caller.key("topsecret\r")
        caller.wait_screen(lambda: shown in caller.text(), shown)
        # The editor stays inside the caller's 80 columns.
        assert all(len(line.rstrip()) <= 80 for line in caller.screen.display)
        caller.key(leave)
        caller.wait_screen(lambda: shown not in caller.text(), "the editor gone")
        after = settle(caller)
        # Only the password's own row (with the masked answer) may differ;
        # the minutes left may tick on while the editor runs.
        changed = [y for y in range(24) if LEFT.sub("", before[y]) != LEFT.sub("", after[y])]
        assert len(changed) <= 1, (key, [(before[y], after[y]) for y in changed])
        caller.shows_title("Sysop menu")
    caller.key("\x1b")
    caller.shows_title("Main menu")
    assert ls.log_off(caller) == 0


def test_events_log_files_and_the_main_menu_from_a_call(served):
    root, kis = served
    caller = TelnetCaller(kis.port)
    to_sysop_menu(caller)
    caller.key("E")
    caller.answer("Sysop password", "topsecret\r")
    caller.wait_screen(lambda: "Event Editor" in caller.text(), "the event editor")
    caller.key(ESC)
    caller.wait_screen(lambda: "Event Editor" not in caller.text(), "the event editor gone")
    settle(caller)
    caller.key("V")
    caller.answer("Sysop password", "topsecret\r")
    caller.wait_screen(lambda: "kis.log" in caller.text(), "the log file picker")
    # Down past "../" to kis.log, Enter shows it read-only, its menu's Quit
    # leaves it.
    caller.key("\x1b[B")
    caller.key("\r")
    caller.wait_screen(lambda: "VIEW ONLY" in caller.text() and "kis: listening on" in caller.text(), "the log")
    caller.key(ESC)
    caller.wait_screen(lambda: "Q Quit" in caller.text(), "the viewer's menu")
    caller.key("Q")
    caller.wait_screen(lambda: "VIEW ONLY" not in caller.text() and "kis.log" in caller.text(), "the picker again")
    caller.key(ESC)
    caller.wait_screen(lambda: "kis.log" not in caller.text(), "the picker gone")
    settle(caller)
    caller.key("S")
    caller.answer("Sysop password", "topsecret\r")
    caller.wait_screen(lambda: " Configuration " in caller.text() and " Exit " in caller.text(), "the bar")
    caller.key("X")
    caller.wait_screen(lambda: " Networking " not in caller.text(), "the bar gone")
    settle(caller)
    caller.key("\x1b")
    caller.shows_title("Main menu")
    assert ls.log_off(caller) == 0


def test_a_plain_text_caller_gets_no_editor(served):
    root, kis = served
    ls.patch_config(root, AskEmulation=4)
    caller = TelnetCaller(kis.port)
    ls.log_on(caller, "boss", "Secret12")
    caller.answer("Log on invisibly?", "n")
    ls.to_menu(caller)
    caller.key("*")
    caller.expect("Sysop [")
    mark = len(caller.transcript)
    raw = []
    feed = caller.stream.feed
    caller.stream.feed = lambda data: (raw.append(data), feed(data))
    caller.key("U")
    caller.answer("Sysop password", "topsecret\r")
    caller.expect("Sysop [")
    caller.stream.feed = feed
    assert "Type to search" not in caller.transcript[mark:]
    assert b"\x1b[" not in b"".join(raw)
    caller.key("Q")
    caller.expect("Main [")
    assert ls.log_off(caller) == 0


def test_a_local_node_runs_the_user_editor(served):
    root, kis = served
    node = kr.Caller(root)
    ls.log_on(node, "Boss", "Secret12")
    node.answer("Log on invisibly?", "n")
    ls.to_menu(node)
    node.send("*")
    node.expect("Sysop")
    node.pump(0.5)
    node.send("U")
    node.answer("Sysop password", "topsecret\r")
    assert node.wait_for("Type to search, or CTRL+N to add user"), node.text()
    assert node.wait_for("Boss"), node.text()
    node.send(ESC)
    node.pump(0.8)
    assert "Type to search" not in node.text()
    node.send("Q")
    node.pump(0.5)
    node.send("G")
    assert node.finish() == 0
