"""Outbound telnet from a menu: a caller reaches the BBS through kis and the
telnet client, picks the menu item whose command is IT, and is relayed to
inetutils telnetd on loopback; when the remote side ends the caller is back
at the menu. Outbound SSH without the encryption library says so."""
import os
import pathlib
import socket
import stat
import subprocess
import threading

import pytest

import kelvox_root as kr
import logon_support as ls
from kis_support import Kis
from test_menus_kis import TelnetCaller

TELNETD = "/usr/sbin/telnetd"


def menu_file(items):
    """A standard one-column menu in the .mnu layout, written line by line:
    14 header lines, then per item 22 lines, the command count and six lines
    per command. items: (hot key, text, [(code, data)])."""
    lines = ["Outbound test", "", "", "00110000000000000000", str(len(items)), "",
             "|CROutbound test menu", "|CRPick: ", "", "0", "0", "", "0 0 0 0 0 0", ""]
    for n, (key, text, cmds) in enumerate(items, 1):
        lines += [text, "", "", key, "", "10000000000000000000", "0", "0", "0", str(n), "", ""]
        lines += ["0"] * 10 + [str(len(cmds))]
        for code, data in cmds:
            lines += [code, "", data, "0", "", ""]
    return "\n".join(lines) + "\n"


class Telnetd:
    """Accepts one connection on an ephemeral loopback port and gives it to
    telnetd, which runs a small program instead of a log-in: it reports the
    window it was given and echoes one line back."""

    def __init__(self, folder):
        self.program = os.path.join(folder, "remote.sh")
        with open(self.program, "w") as f:
            f.write("#!/bin/sh\n"
                    "i=0\n"
                    "while [ \"$(stty size)\" = \"0 0\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
                    "echo \"REMOTE SIZE=[$(stty size)]\"\n"
                    "read line\n"
                    "echo \"REMOTE GOT [$line]\"\n"
                    "sleep 1\n")
        os.chmod(self.program, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.child = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        self.child = subprocess.Popen([TELNETD, "-h", "-E", self.program], stdin=conn, stdout=conn,
                                      stderr=subprocess.DEVNULL)
        conn.close()

    def close(self):
        self.listener.close()
        self.thread.join(5)
        if self.child:
            self.child.terminate()
            self.child.wait(10)


@pytest.fixture
def served(bin_dir):
    if not os.access(TELNETD, os.X_OK):
        pytest.skip("inetutils-telnetd not installed")
    root = ls.make_root(AskCodePage=3)
    remote = Telnetd(os.path.dirname(root))
    menus = pathlib.Path(root) / "themes" / "default" / "menus"
    (menus / "outbound.mnu").write_text(menu_file([
        ("T", "(T) Telnet out", [("IT", "/ADDR=127.0.0.1 /PORT=%d" % remote.port)]),
        ("S", "(S) SSH out", [("IS", "/ADDR=127.0.0.1 /USER=@USER@ /PASS=x")]),
        ("G", "(G) Goodbye", [("GI", "")]),
    ]))
    kr.patch_config(root, DefaultStartMenu="outbound")
    ls.add_user(root, "Alice", "Secret12")
    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent,
              node=bin_dir / "kelvox")
    yield root, kis, remote.port
    assert kis.stop() == 0
    remote.close()
    ls.remove_root(root)


def test_telnet_out_from_a_menu_and_back(served):
    root, kis, port = served
    caller = TelnetCaller(kis.port, cols=80, rows=25)
    ls.log_on(caller, "alice", "Secret12")
    caller.expect("Outbound test menu")
    caller.answer("Pick: ", "T")
    caller.expect("Connecting to 127.0.0.1 port")
    caller.expect("connected.")
    # The remote terminal has the caller's window, passed on by the node.
    caller.expect("REMOTE SIZE=[25 80]")
    caller.key("typed through\r")
    caller.expect("REMOTE GOT [typed through]")
    # The remote program ends: the node is back at its menu.
    caller.expect("Pick: ")
    assert caller.proc.isalive()

    # The node finds the encryption library in libs/ of the folder it starts
    # in, and the root has none: SSH says so, waits for a key and goes back.
    assert not (pathlib.Path(root) / "libs").exists()
    caller.key("S")
    caller.expect("Cryptlib not found: Press a key")
    caller.key("x")
    caller.expect("Pick: ")
    caller.key("G")
    assert caller.finish() == 0
    log = ls.log_texts(root, "node1.log")
    # The telnet call is logged; the SSH call without the library is not.
    assert [l for l in log if l.startswith("Outbound to ")] == ["Outbound to 127.0.0.1:%d" % port]
