"""The default menus through kis and the inetutils telnet client (real
option negotiation): a caller applies, logs on, walks from the main menu to
each sub-menu and back, with hot keys and with the lightbar arrows, and logs
off; an ASCII caller gets the generated menus; only a sysop reaches the
sysop menu. Every step is read off the caller's screen through pyte."""
import pathlib
import time

import pytest

import logon_support as ls
import screen_checks as sc
from kis_support import Kis

# Sub-menus of the main menu: hot key, title, the number of bars before its
# own in the main menu, and the bars of the sub-menu (its last bar goes back).
SUBMENUS = [
    ("M", "Message bases", 0, 19),
    ("F", "File bases", 1, 17),
    ("C", "Chat and general", 2, 20),
    ("S", "Your settings", 3, 21),
]
MAIN_TITLE = "Main menu"
BACK = "Back to the main menu"


class TelnetCaller(sc.TelnetCaller):
    """The telnet command on a pseudo-terminal as the caller's terminal, at
    80x25 unless told otherwise."""

    def __init__(self, port, cols=80, rows=25):
        super().__init__(port, cols, rows)

    def key(self, keys):
        # The menus drop keys typed ahead: each key waits for the screen it
        # answers, and a moment more for the node to be waiting again.
        time.sleep(0.05)
        self.proc.send(keys)

    def title(self):
        return self.screen.display[0].strip()

    def wait_screen(self, cond, what, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if cond():
                return
        raise AssertionError("%s not on the screen:\n%s" % (what, self.text()))

    def shows_title(self, title):
        self.wait_screen(lambda: title in self.title(), "title %r" % title)

    def row_of(self, label):
        for y, line in enumerate(self.screen.display):
            if label in line:
                return y, line.index(label)
        return None

    def selected(self, label):
        """Whether the bar with this label is drawn as the selection."""
        at = self.row_of(label)
        return at is not None and self.screen.buffer[at[0]][at[1]].bg == "blue"

    def wait_selected(self, label):
        self.wait_screen(lambda: self.selected(label), "the selected bar %r" % label)


@pytest.fixture
def served(bin_dir):
    root = ls.make_root(AskCodePage=3)  # UTF-8, as pyte reads it
    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent,
              node=bin_dir / "kelvox")
    yield root, kis
    assert kis.stop() == 0
    ls.remove_root(root)


def test_walk_the_menus_with_hot_keys_and_arrows(served):
    root, kis = served
    caller = TelnetCaller(kis.port)
    ls.apply(caller)
    caller.answer(ls.PAUSE, " ")
    caller.shows_title(MAIN_TITLE)
    caller.wait_selected("Message bases")  # the first bar

    # Hot keys there, Q or Escape back.
    for n, (key, title, _, _) in enumerate(SUBMENUS):
        caller.key(key)
        caller.shows_title(title)
        assert caller.row_of(BACK) is not None
        caller.key("Q" if n % 2 == 0 else "\x1b")
        caller.shows_title(MAIN_TITLE)

    # The arrows: down the main menu's first column to the sub-menu's bar,
    # Enter, down the sub-menu to its last bar, Enter.
    for key, title, before, bars in SUBMENUS:
        caller.wait_selected("Message bases")  # a new menu starts at its first bar
        for _ in range(before):
            caller.key("\x1b[B")
        caller.wait_selected(title)
        caller.key("\r")
        caller.shows_title(title)
        for _ in range(bars - 1):
            caller.key("\x1b[B")
        caller.wait_selected(BACK)
        caller.key("\x1b[B")  # no wrap past the last bar
        caller.key("\x1b[A")  # up one and down again
        caller.key("\x1b[B")
        caller.wait_selected(BACK)
        caller.key("\r")
        caller.shows_title(MAIN_TITLE)

    # Not a sysop: the sysop bar is not there and its key does nothing.
    assert caller.row_of("Sysop menu") is None
    caller.key("*")
    caller.pump(1)
    assert caller.title().endswith(MAIN_TITLE)
    assert ls.log_off(caller) == 0
    assert "User logged off" in ls.log_texts(root, "node1.log")


def test_ascii_caller_and_the_sysop_menu(served):
    root, kis = served
    # The one-shot command makes no level above 249: the record is given
    # level 255 by hand.
    ls.add_user(root, "Boss", "Secret12")
    ls.set_field(root, 0, "Security", 255)

    # An ASCII caller gets the generated two-column menus.
    ls.patch_config(root, AskEmulation=4)
    caller = TelnetCaller(kis.port)
    ls.log_on(caller, "boss", "Secret12")
    caller.answer("Log on invisibly?", "n")
    ls.to_menu(caller)
    caller.pump(0.5)
    text = caller.text()
    assert "(M) Message bases" in text and "(F) File bases" in text
    assert "(*) Sysop menu" in text
    caller.key("M")
    caller.expect("(Q) Back to the main menu")
    caller.expect("Messages [")
    caller.key("Q")
    caller.expect("Main [")
    caller.key("*")
    caller.expect("(S) System configuration")
    caller.expect("Sysop [")
    caller.key("Q")
    caller.expect("Main [")
    assert ls.log_off(caller) == 0

    # On ANSI the sysop's main menu has the sysop bar.
    ls.patch_config(root, AskEmulation=3)
    caller = TelnetCaller(kis.port)
    ls.log_on(caller, "boss", "Secret12")
    caller.answer("Log on invisibly?", "n")
    caller.answer(ls.PAUSE, " ")
    caller.shows_title(MAIN_TITLE)
    caller.wait_selected("Message bases")
    for _ in range(14):
        caller.key("\x1b[B")
    caller.wait_selected("Sysop menu")
    caller.key("\r")
    caller.shows_title("Sysop menu")
    caller.wait_selected("System configuration")
    caller.key("\x1b")
    caller.shows_title(MAIN_TITLE)
    assert ls.log_off(caller) == 0
