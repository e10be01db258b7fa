"""Helpers of the tests of callers who hang up and nodes that are killed:
a root served by kis with the real node, and a telnet caller that reads the
node's text without its colour codes."""
import pathlib
import re
import time

import logon_support as ls
from kis_support import Caller, Kis, wait_for


class KisCall(Caller):
    """A telnet caller that reads the node's text without its colour codes."""

    def __init__(self, port, **options):
        super().__init__(port, **options)
        self.mark = 0

    def text(self):
        return ls.ANSI.sub(b"", bytes(self.data)).decode("cp437")

    def expect(self, needle, timeout=20):
        def found():
            at = self.text().find(needle, self.mark)
            if at >= 0:
                self.mark = at + len(needle)
                return True
            assert self.pump(), "closed before %r: %r" % (needle, self.text()[-500:])
            return False
        wait_for(found, timeout, "%r from the node" % needle)

    def log_on(self, name, password, lightbar=True):
        """Logs on up to the main menu: the default one with its lightbar,
        or (lightbar False) a plain test menu."""
        self.expect(ls.LOGIN)
        self.write(name.encode() + b"\r")
        self.expect(ls.PASSWORD_FOR)
        self.write(password.encode() + b"\r")
        self.expect(ls.PAUSE)
        self.write(b" ")
        self.expect("Selection")
        # The menu drops keys typed before it waits: wait for its lightbar.
        if lightbar:
            wait_for(lambda: self.pump() and b"\x1b[0;1;44m(M) Message bases" in self.data, 20, "the lightbar")
        time.sleep(0.2)


def serve(bin_dir, nodes):
    """A root with that many nodes (and connections), served by kis."""
    root = ls.make_root(nodes=nodes)
    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent, node=bin_dir / "kelvox")
    return pathlib.Path(root), kis


def node_files(root):
    return sorted(p.name for p in (root / "data").glob("chat*.dat"))


def ended(kis):
    """The kis log lines of nodes that ended, read so far."""
    return [l for l in kis.lines if re.search(r"node \d+ ended", l)]


def wait_ended(kis, count, timeout):
    deadline = time.monotonic() + timeout
    while len(ended(kis)) < count:
        assert kis._line(deadline) is not None, "%d of %d nodes ended:\n%s" % (
            len(ended(kis)), count, "".join(kis.lines[-30:]))
