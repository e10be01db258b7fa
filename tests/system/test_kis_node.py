"""kis with the real node on a root made by the installer, reached by the
inetutils `telnet` command (real option negotiation, NAWS from its own
terminal size) and read through pyte."""
import os
import pathlib
import re
import shutil
import signal
import tempfile

import pytest

import kelvox_root as kr
from kis_support import Caller, Kis, TelnetCommand, wait_for


@pytest.fixture
def served(bin_dir):
    """A ten-node root from the installer, served by kis with kelvox."""
    # The folders of kelvox.dat hold 80 characters: a short folder of its own.
    top = pathlib.Path(tempfile.mkdtemp(prefix="kis-"))
    root = top / "bbs"
    kr.make_root(str(root), nodes=10)
    kis = Kis(bin_dir / "kis", root, top, node=bin_dir / "kelvox")
    yield root, kis
    assert kis.stop() == 0
    shutil.rmtree(top, ignore_errors=True)


def chat_file(root, node):
    return root / "data" / ("chat%d.dat" % node)


def node_pid(kis, node):
    line = kis.wait_log(r"node %d started \(pid \d+" % node)
    return int(re.search(r"pid (\d+)", line).group(1))


def test_ten_callers_at_once_then_one_too_many_then_a_hang_up(served):
    root, kis = served
    callers = [TelnetCommand(kis.port) for _ in range(10)]
    try:
        for c in callers:
            c.shows(kr.PROMPT_LOGIN.strip(), timeout=30)
        connected = [kis.wait_log(r"connected, node \d+") for _ in range(10)]
        nodes = {int(l.rsplit(" ", 1)[1]) for l in connected}
        assert nodes == set(range(1, 11))
        wait_for(lambda: all(chat_file(root, n).exists() for n in nodes), 10, "ten node files")

        # The installer's server record allows ten connections: the next
        # caller is told so and let go.
        extra = Caller(kis.port)
        assert extra.read_to_close() == b"BUSY\r\n"
        kis.wait_log(r"refused: BUSY \(10 connections in use\)")

        # A caller leaves: the node is hung up and its node file goes.
        callers[0].close()
        gone = wait_for(lambda: [n for n in nodes if not chat_file(root, n).exists()], 30,
                        "a node file to disappear")[0]
        kis.wait_log(r"node %d hung up: caller disconnected" % gone)
        kis.wait_log(r"node %d ended, exit code 0" % gone, timeout=30)
        assert sum(chat_file(root, n).exists() for n in nodes) == 9
    finally:
        for c in callers:
            c.close()


def test_a_node_that_ends_asks_no_resize_of_the_caller(served):
    root, kis = served
    t = TelnetCommand(kis.port, rows=30, cols=100)
    try:
        t.shows(kr.PROMPT_LOGIN.strip(), timeout=30)
        pid = node_pid(kis, 1)
        # A node that ends never asks the caller's terminal to change its
        # size (ESC [ 8 ; rows ; cols t): that is for the sysop's console.
        os.kill(pid, signal.SIGTERM)
        raw = t.wait_end(timeout=30)
        assert b"\x1b[8;" not in raw
        kis.wait_log(r"node 1 ended, exit code 0", timeout=30)
        assert not chat_file(root, 1).exists()
    finally:
        t.close()


def test_enter_on_an_empty_name_through_telnet_asks_again(served):
    # A plain-text caller at 80x24 (the installer's root with no probe).
    root, kis = served
    caller = TelnetCommand(kis.port)
    try:
        caller.shows("Login [1/3]", timeout=30)
        for _ in range(2):
            caller.child.send("\r")
        caller.child.send("nobody\r")
        caller.shows("Apply as a new user?")
        text = caller.raw.decode("cp437")
        assert text.count("Login [1/3]") == 3 and "Login [2/3]" not in text
        assert text.count("There is no account by that name") == 1
        assert b"\x1b[" not in caller.raw.split(b"Login [1/3]", 1)[1]
    finally:
        caller.close()
