"""Outbound connections from a menu of a real node: a caller logs on, picks
the menu item whose command is IT, and talks to inetutils telnetd on a
loopback port through the node; IS with the encryption library moved away
shows its "not found" message.
"""
import os
import shutil
import socket
import subprocess
import threading

import pytest

import logon_support as ls

TELNETD = "/usr/sbin/telnetd"

# The log-in program telnetd starts: it waits for the window size, which may
# come after it starts, reports it, answers one line and ends on the next
# (telnetd may drop the last output of a program that has already exited).
LOGIN_SCRIPT = """#!/bin/sh
i=0
while [ "$(stty size)" = "0 0" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
echo "READY SIZE=[$(stty size)] TERM=[$TERM]"
read line
echo "GOT[$line]"
read end
"""


def menu_item(text, key, item_id, cmd, data):
    """One item of a menu file, line by line as the menu format has it:
    texts, hot key, access, flags, timer, position, ID, two spare lines, ten
    grid jumps, the command count, then per command its code, access, data,
    grid event and two spare lines."""
    return [text, text, text, key, "", "10000000000000000000", "0", "0", "0", str(item_id), "", ""] + \
        ["0"] * 10 + ["1", cmd, "", data, "0", "", ""]


def write_main_menu(root, items):
    """Replaces the theme's main menu with a plain one holding items."""
    header = ["Outbound test", "", "", "00000000000000000000", str(len(items)), "",
              "|CROutbound test menu", "|CROutbound selection: ", "", "0", "0", "", "0 0 0 0 0 0", ""]
    lines = header + [line for item in items for line in item]
    path = os.path.join(root, "themes", "default", "menus", "main.mnu")
    with open(path, "w", encoding="cp437") as f:
        f.write("\n".join(lines) + "\n")


class Telnetd:
    """inetutils telnetd serving the next connection to an ephemeral
    loopback port, inetd style."""

    def __init__(self, folder):
        self.script = os.path.join(folder, "login.sh")
        with open(self.script, "w") as f:
            f.write(LOGIN_SCRIPT)
        os.chmod(self.script, 0o700)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.server = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(30)
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        self.server = subprocess.Popen([TELNETD, "-h", "-E", self.script], stdin=conn, stdout=conn,
                                       stderr=subprocess.DEVNULL)
        conn.close()

    def close(self):
        self.listener.close()
        self.thread.join(5)
        if self.server:
            self.server.kill()
            self.server.wait()


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Dial Out", "Secret12")
    yield r
    ls.remove_root(r)


@pytest.mark.skipif(not os.access(TELNETD, os.X_OK), reason="inetutils-telnetd not installed")
def test_menu_item_telnets_out_and_back(root):
    telnetd = Telnetd(os.path.dirname(root))
    try:
        write_main_menu(root, [
            menu_item("(T) Telnet out", "T", 1, "IT", "/ADDR=127.0.0.1 /PORT=%d" % telnetd.port),
            menu_item("(G) Goodbye", "G", 2, "GH", ""),
        ])
        caller = ls.Caller(root, cols=100, rows=30)
        ls.log_on(caller, "dial out", "Secret12")
        ls.to_menu(caller, "Outbound selection: ")
        caller.proc.send("T")
        # The remote program runs on a terminal of the caller's size.
        caller.expect("READY SIZE=[30 100] TERM=[ansi]")
        caller.proc.send("hello there\r")
        caller.expect("GOT[hello there]")
        caller.proc.send("bye\r")
        # The remote end closed: back in the menu.
        caller.answer("Outbound selection: ", "G")
        assert caller.finish() == 0
        log = ls.log_texts(root, "node1.log")
        assert "Outbound to 127.0.0.1:%d" % telnetd.port in log
    finally:
        telnetd.close()


def test_ssh_without_the_encryption_library_says_so(root):
    # The node binds libs/libcl.so of the folder it starts in; moved away,
    # there is no encryption library.
    libs = os.path.join(root, "libs")
    if os.path.exists(libs):
        shutil.rmtree(libs)
    write_main_menu(root, [
        menu_item("(S) SSH out", "S", 1, "IS", "/ADDR=127.0.0.1 /USER=a /PASS=b"),
        menu_item("(G) Goodbye", "G", 2, "GH", ""),
    ])
    caller = ls.Caller(root)
    ls.log_on(caller, "dial out", "Secret12")
    ls.to_menu(caller, "Outbound selection: ")
    caller.proc.send("S")
    caller.expect("Cryptlib not found: Press a key")
    caller.proc.send(" ")
    caller.answer("Outbound selection: ", "G")
    assert caller.finish() == 0
    assert not any(l.startswith("Outbound to") for l in ls.log_texts(root, "node1.log"))
