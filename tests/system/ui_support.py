"""The UI toolkit's widgets through ui_driver (tests/tools) on a
pseudo-terminal: the screen read through pyte with its colours, and the
step results."""
import time

import pexpect

import console_screens
from tool_caller import ToolCaller

UP, DOWN, LEFT, RIGHT = "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C"
HOME, END, PGUP, PGDN, DEL = "\x1b[H", "\x1b[F", "\x1b[5~", "\x1b[6~", "\x1b[3~"
BS, ESC, ENTER, TAB = "\x7f", "\x1b", "\r", "\t"


class Widgets(ToolCaller):
    def __init__(self, root, *steps, **kwargs):
        kwargs.setdefault("screen", console_screens.VtScreen)
        super().__init__("ui_driver", root, *steps, **kwargs)

    # The program runs ahead of the test: what it sends is kept and fed to
    # the screen only up to the step a test looks at.
    pending = ""

    def pump(self, seconds=0.1):
        end = time.time() + seconds
        while True:
            try:
                data = self.proc.read_nonblocking(65536, timeout=max(0.01, end - time.time()))
                self.raw += data
                self.pending += self.decoder.decode(data)
            except (pexpect.TIMEOUT, pexpect.EOF):
                pass
            if time.time() >= end:
                return

    def feed_all(self):
        self.stream.feed(self.pending)
        self.pending = ""

    def wait_for(self, needle, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            self.feed_all()
            if needle in "\n".join(self.screen.display):
                return True
            if not self.proc.isalive():
                return False
        return False

    def at_step(self, n, timeout=20):
        """The screen as it stands when step n (from 1) is done."""
        marker = "\x1b]2;step %d\x07" % n
        end = time.time() + timeout
        while time.time() < end:
            at = self.pending.find(marker)
            if at >= 0:
                self.stream.feed(self.pending[:at + len(marker)])
                self.pending = self.pending[at + len(marker):]
                return True
            self.pump(0.05)
        return False

    def cell(self, x, y):
        """(character, PC attribute less blink) of 1-based column x, row y."""
        ch = self.screen.buffer[y - 1][x - 1]
        return ch.data, console_screens.pyte_cell_attr(ch)

    def cells(self):
        return [[self.cell(x, y) for x in range(1, self.screen.columns + 1)]
                for y in range(1, self.screen.lines + 1)]

    def attr(self, x, y):
        return self.cell(x, y)[1]

    def text_at(self, x, y, length):
        return "".join(self.cell(x + i, y)[0] for i in range(length))

    def highlighted_rows(self, x, y1, y2, attr):
        """Rows from y1 to y2 whose column x has the colour attr."""
        return [y for y in range(y1, y2 + 1) if self.attr(x, y) == attr]
