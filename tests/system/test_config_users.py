"""The user editor of kelvox -CFG on a pseudo-terminal read by pyte: a
sysop adds a user (Ctrl-N), gives a password (Ctrl-P) and level 255 from
the level picker (Ctrl-U), and that user logs on through kis and reaches
the sysop menu. The record is read at its byte offsets; the password's
PBKDF2 record is checked with hashlib."""
import hashlib
import pathlib
import struct

import pytest

import kelvox_root as kr
import logon_support as ls
from kis_support import Kis
from test_menus_kis import TelnetCaller

ESC, DOWN = "\x1b", "\x1b[B"
CTRL_N, CTRL_P, CTRL_U = "\x0e", "\x10", "\x15"


@pytest.fixture
def root():
    root = ls.make_root(nodes=2, AskCodePage=3)
    kr.patch_config(root, PWStorage=2)
    yield root
    ls.remove_root(root)


def editor(root):
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    c.send("E")
    c.pump(0.4)
    c.send("U")
    assert c.wait_for("Type to search, or CTRL+N to add user"), c.text()
    return c


def step(c, shown, keys):
    assert c.wait_for(shown), c.text()
    c.pump(0.2)
    c.send(keys)


def add_in_editor(c, handle, real, password="Secret12"):
    """Ctrl-N in the user list: the new user's names and password; the list
    shows the handle after."""
    step(c, "Type to search", CTRL_N)
    step(c, "Enter user name:", handle + "\r")
    step(c, "Enter real name:", real + "\r")
    step(c, "Enter password:", password + "\r")
    step(c, "Validate password:", password + "\r")
    assert c.wait_for(handle), c.text()


def leave(c):
    for k in (ESC, ESC, "X"):
        c.send(k)
        c.pump(0.4)
    assert c.wait_exit() == 0, c.text()


def user(root, handle):
    return next(r for r in ls.users(root) if ls.field(r, "Handle") == handle)


def test_a_sysop_made_in_the_editor_logs_on_and_reaches_the_sysop_menu(root, bin_dir):
    new_user_level = ls.read_config(root)[1945]
    c = editor(root)
    add_in_editor(c, "Boss", "Boss Man")
    # The form: Escape in the level picker keeps the level; Ctrl-P gives
    # a new password.
    c.send("\r")
    assert c.wait_for("User Edit"), c.text()
    assert c.wait_for("CTRL+U Upgrade") and c.wait_for("CTRL+P Reset PW"), c.text()
    step(c, "User Edit", CTRL_U)
    step(c, "Security Levels", ESC)
    step(c, "User Edit", CTRL_P)
    step(c, "Change user password", "Y")
    c.pump(0.2)
    c.send("\r")
    step(c, "Enter new password", "Newpass99\r")
    step(c, "Confirm password", "Newpass99\r")
    assert "Newpass99" not in c.text()
    c.pump(0.3)
    c.send(ESC)
    step(c, "Save changes?", "Y")
    c.pump(0.2)
    c.send("\r")
    c.pump(0.4)
    leave(c)
    rec = user(root, "Boss")
    assert ls.field(rec, "RealName") == "Boss Man"
    assert struct.unpack_from("<h", rec, 1006)[0] == new_user_level
    kind, iterations = struct.unpack_from("<Bi", rec, 8)
    assert (kind, iterations) == (2, 1000)
    salt, key = rec[13:45], rec[45:109]
    assert key == hashlib.pbkdf2_hmac("sha512", hashlib.sha512(b"Newpass99").digest(), salt, 1000, 64)

    # Level 255 from the picker (its third line: 10, 20, 255).
    c = editor(root)
    step(c, "Boss", "\r")
    step(c, "User Edit", CTRL_U)
    step(c, "Security Levels", DOWN + DOWN + "\r")
    c.pump(0.4)
    c.send(ESC)
    step(c, "Save changes?", "Y")
    c.pump(0.2)
    c.send("\r")
    c.pump(0.4)
    leave(c)
    rec = user(root, "Boss")
    assert struct.unpack_from("<h", rec, 1006)[0] == 255

    kis = Kis(bin_dir / "kis", pathlib.Path(root), pathlib.Path(root).parent, node=bin_dir / "kelvox")
    try:
        ls.patch_config(root, AskEmulation=4)
        caller = TelnetCaller(kis.port)
        ls.log_on(caller, "boss", "Newpass99")
        caller.answer("Log on invisibly?", "n")
        ls.to_menu(caller)
        caller.pump(0.5)
        assert "(*) Sysop menu" in caller.text()
        caller.key("*")
        caller.expect("(S) System configuration")
        caller.expect("Sysop [")
        caller.key("Q")
        caller.expect("Main [")
        assert ls.log_off(caller) == 0
    finally:
        assert kis.stop() == 0


def test_a_user_on_line_is_not_edited(root):
    ls.add_user(root, "Carol", "Secret12")
    node = kr.Caller(root)
    ls.log_on(node, "Carol", "Secret12")
    ls.to_menu(node)
    c = editor(root)
    step(c, "Carol", "\r")
    assert c.wait_for("Cannot edit user while they are online"), c.text()
    c.send("\r")
    c.pump(0.3)
    assert "1:INFORMATION" not in c.text()
    leave(c)
    node.send("G")
    assert node.finish() == 0


def test_a_name_taken_is_refused_and_escape_adds_nobody(root):
    ls.add_user(root, "Carol", "Secret12")
    before = len(ls.users(root))
    c = editor(root)
    step(c, "Type to search", CTRL_N)
    step(c, "Enter user name:", "carol\r")
    step(c, "Enter real name:", "Someone Else\r")
    assert c.wait_for("User exists"), c.text()
    c.send("\r")
    c.pump(0.3)
    step(c, "Type to search", CTRL_N)
    step(c, "Enter user name:", ESC)
    c.pump(0.3)
    leave(c)
    assert len(ls.users(root)) == before
