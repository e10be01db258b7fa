"""Callers who hang up at any step, through kis with the real node: every
node ends and erases its node file, so no node stays taken."""
import concurrent.futures
import pathlib
import re
import time

import pytest

import kelvox_root as kr
import logon_support as ls
from kis_support import Caller, Kis, wait_for

# Sent at a prompt just before the hang-up: a lone NUL and escape sequences
# cut after their first bytes.
CUT_KEYS = [b"\0", b"\x1b[", b"\x1b[M", b"\x1bO", b"\x1b[2"]


class KisCall(Caller):
    """A telnet caller that reads the node's text without its colour codes."""

    def __init__(self, port):
        super().__init__(port)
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

    def log_on(self, name, password):
        self.expect(ls.LOGIN)
        self.write(name.encode() + b"\r")
        self.expect(ls.PASSWORD_FOR)
        self.write(password.encode() + b"\r")
        self.expect("Selection")
        # The menu drops keys typed before it waits: wait for its lightbar.
        wait_for(lambda: self.pump() and b"\x1b[0;1;44m(M) Message bases" in self.data, 20, "the lightbar")
        time.sleep(0.2)


@pytest.fixture
def served(bin_dir):
    root = ls.make_root()
    kr.patch_config(root, MaxNodes=20)
    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent, node=bin_dir / "kelvox")
    yield pathlib.Path(root), kis
    kis.stop()
    ls.remove_root(root)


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


@pytest.mark.parametrize("where", ["name prompt", "menu"])
def test_a_cut_key_then_a_hang_up_ends_the_node(served, where):
    root, kis = served
    if where == "menu":
        for n in range(len(CUT_KEYS)):
            ls.add_user(str(root), "Cutter%d" % n, "Secret12")
    calls = [KisCall(kis.port) for _ in CUT_KEYS]
    for n, call in enumerate(calls):
        if where == "menu":
            call.log_on("Cutter%d" % n, "Secret12")
        else:
            call.expect(ls.LOGIN)
    for call, keys in zip(calls, CUT_KEYS):
        call.write(keys)
    time.sleep(0.3)  # the bytes reach the nodes before the hang-ups
    for call in calls:
        call.close()
    # Well within the inactivity and log-on limits.
    wait_ended(kis, len(calls), 10)
    wait_for(lambda: not node_files(root), 5, "the node files to go")
    assert all("exit code 0" in l for l in ended(kis)), ended(kis)


def test_200_log_offs_with_a_hang_up_at_goodbye(served):
    root, kis = served
    workers = 4  # with the nodes still ending, within the server's 10 connections
    for n in range(workers):
        ls.add_user(str(root), "Leaver%d" % n, "Secret12")

    def calls(n):
        for _ in range(200 // workers + (n < 200 % workers)):
            call = KisCall(kis.port)
            call.log_on("Leaver%d" % n, "Secret12")
            call.write(b"G")
            call.expect("Come back soon!")
            call.close()  # the hang-up reaches the node in its shutdown

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        list(pool.map(calls, range(workers)))
    wait_ended(kis, 200, 60)
    wait_for(lambda: not node_files(root), 10, "the node files to go")
    assert not [l for l in ended(kis) if "exit code 0" not in l]
