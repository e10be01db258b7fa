"""The terminal probe answered by a real terminal: a node in a tmux window of
132 columns and 50 rows learns that size and takes the terminal for ANSI."""
import os
import shlex
import shutil
import subprocess
import time

import pytest

import kelvox_root as kr
import logon_support as ls

pytestmark = pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed")


class TmuxNode:
    def __init__(self, root, cols, rows):
        self.sock = "kelvox-logon-%d" % os.getpid()
        env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in kr.node_env().items()
                       if k in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"))
        cmd = "cd %s && env %s %s -N1" % (shlex.quote(root), env, shlex.quote(kr.kelvox_binary()))
        self.tmux("new-session", "-d", "-s", "node", "-x", str(cols), "-y", str(rows), cmd)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args],
                              capture_output=True, text=True, timeout=20)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "node").stdout

    def wait_for(self, needle, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if needle in self.screen():
                return True
            time.sleep(0.1)
        return False

    def keys(self, text):
        self.tmux("send-keys", "-t", "node", "-l", text)

    def alive(self):
        return self.tmux("has-session", "-t", "node").returncode == 0

    def close(self):
        self.tmux("kill-server")


def test_probe_answer_sets_the_screen_size(tmp_path):
    root = ls.make_root(AskEmulation=1, InvisibleACS="X132&E1")
    try:
        ls.add_user(root, "Bob", "Secret12", "level=10")
        # Display file variants by screen size: only the one for 132 x 50
        # fits a screen of exactly that size.
        text = os.path.join(root, "themes", "default", "text")
        for size in ("132x50", "133x50", "132x51"):
            with open(os.path.join(text, "prelogon.c%s.ans" % size), "w") as f:
                f.write("Variant for %s\r\n" % size)
        node = TmuxNode(root, 132, 50)
        try:
            assert node.wait_for(ls.LOGIN.strip()), node.screen()
            screen = node.screen()
            assert "Variant for 132x50" in screen
            assert "Variant for 133x50" not in screen and "Variant for 132x51" not in screen
            assert "Which terminal do you use?" not in screen   # detected, not asked
            node.keys("bob\r")
            assert node.wait_for("Password for"), node.screen()
            node.keys("Secret12\r")
            # Columns 132 and ANSI: the invisible question is asked.
            assert node.wait_for("Log on invisibly?"), node.screen()
            node.keys("n")
            # The welcome waits for a key before the first menu.
            assert node.wait_for(ls.PAUSE), node.screen()
            node.keys(" ")
            assert node.wait_for("Selection"), node.screen()
            node.keys("G")
            end = time.time() + 20
            while node.alive() and time.time() < end:
                time.sleep(0.1)
            assert not node.alive()
        finally:
            node.close()
    finally:
        ls.remove_root(root)


def test_no_answer_asks_for_the_terminal(tmp_path):
    root = ls.make_root(AskEmulation=2)
    try:
        caller = ls.Caller(root)         # pyte answers no cursor position report
        start = time.time()
        caller.answer("Which terminal do you use?", "0")
        assert time.time() - start >= 2.5    # the probe waits its 3 seconds
        caller.expect(ls.LOGIN)
        caller.hang_up()
    finally:
        ls.remove_root(root)
