"""What every screen test looks for, at each of the screen sizes callers
open with: a caller through kis and the telnet command whose pyte screen
notes each cursor move past the last row, each scroll while a full screen
is drawn, and a text that is gone before the caller pressed a key.

SIZES is the table the screen tests are run over (80x24 is what most
terminal programs open with); PLAIN marks a plain-text caller."""
import contextlib
import os
import pathlib
import time

import pexpect
import pyte

import logon_support as ls
from console_screens import VtScreen
from kis_support import Kis

SIZES = [(80, 24), (80, 25), (132, 50)]
SIZE_IDS = ["%dx%d" % s for s in SIZES]
# The sizes with the plain-text caller beside them: (columns, rows, ANSI?).
CALLERS = [(c, r, True) for c, r in SIZES] + [(80, 24, False)]
CALLER_IDS = SIZE_IDS + ["plain"]
PAUSE = "[Press any key to continue]"


class WatchedScreen(VtScreen):
    """A pyte screen that keeps a list of the faults a caller would see
    while watch is on: a cursor sent past the last row (the terminal puts
    it on the last row, over what stands there) and a scroll (a line feed or
    a wrap on the last row moves the whole drawn screen up a line)."""

    def __init__(self, cols, rows):
        super().__init__(cols, rows)
        self.watch = False
        self.faults = []

    def _fault(self, what):
        if self.watch:
            self.faults.append("%s; the screen was:\n%s" % (what, "\n".join(self.display)))

    def cursor_position(self, line=None, column=None):
        if line is not None and line > self.lines:
            self._fault("the cursor was sent to row %d of %d" % (line, self.lines))
        super().cursor_position(line, column)

    def index(self):
        top, bottom = self.margins or (0, self.lines - 1)
        if self.cursor.y == bottom:
            self._fault("the screen scrolled")
        super().index()


class TelnetCaller(ls.Caller):
    """The telnet command on a pseudo-terminal of the given size as the
    caller's terminal, read through a WatchedScreen; pyte answers what the
    node asks of the terminal."""

    def __init__(self, port, cols=80, rows=24):
        self.root = None
        self.screen = WatchedScreen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.transcript = ""
        self.mark = 0
        self.proc = pexpect.spawn("telnet", ["127.0.0.1", str(port)], dimensions=(rows, cols),
                                  env={"TERM": "xterm", "PATH": os.environ["PATH"]}, timeout=20)
        self.screen.write_process_input = lambda data: self.proc.send(data)

    def key(self, keys):
        # Lightbar screens drop keys typed ahead of them: a key waits a
        # moment for the node to be waiting again.
        time.sleep(0.1)
        self.proc.send(keys)

    def watch(self, on=True):
        """From now on, any scroll or cursor past the last row is a fault."""
        self.pump(0.3)
        self.screen.watch = on

    def no_faults(self):
        self.pump(0.3)
        faults, self.screen.faults = self.screen.faults, []
        assert not faults, faults[0]

    def wait_screen(self, needle, timeout=20):
        """Waits until needle stands on the screen."""
        assert self.wait_for(needle, timeout), "%r not on the screen:\n%s" % (needle, self.text())

    def stays(self, needle, seconds=1.5):
        """needle is on the screen and still there a while later: a text
        that must be read is not wiped by what comes next."""
        self.wait_screen(needle)
        self.pump(seconds)
        assert needle in self.text(), "%r was wiped before a key:\n%s" % (needle, self.text())

    def pause_then(self, back):
        """The pause stands until a key; after it back is on the screen."""
        self.stays(PAUSE)
        self.key(" ")
        self.wait_screen(back)

    def row_of(self, needle):
        for y, line in enumerate(self.screen.display):
            if needle in line:
                return y
        return None


@contextlib.contextmanager
def served(bin_dir, ascii=False, users=("Ann", "Bob"), **config):
    """A root made by the installer with users, behind kis: (root, kis).
    A plain-text root takes every caller for a plain-text terminal."""
    settings = {"AskCodePage": 3}  # UTF-8, as pyte reads it
    if ascii:
        settings["AskEmulation"] = 4
    settings.update(config)
    root = ls.make_root(**settings)
    for user in users:
        ls.add_user(root, user, "Secret12")
    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent, node=bin_dir / "kelvox")
    try:
        yield root, kis
    finally:
        kis.stop()
        ls.remove_root(root)


def logged_on(kis, handle="Ann", cols=80, rows=24):
    """A caller at the main menu's prompt."""
    caller = TelnetCaller(kis.port, cols, rows)
    ls.log_on(caller, handle, "Secret12")
    ls.to_menu(caller)
    return caller
