"""Helpers of the chat tests: a root whose main menu starts the
teleconference and the chat page from hot keys, callers logged on to given
nodes, and the records of chatroom.dat and chat.tmp written and read at the
offsets of their layout tables (typed here by hand, not taken from our own
headers)."""
import fcntl
import os
import time

import pytest

import general_support as gs
import logon_support as ls

# Hot key, command, option data.
MENU = [
    ("C", "NC", ""),
    ("P", "NP", ""),
    ("W", "NW", ""),
    ("G", "GH", ""),
]

SELECTION = gs.SELECTION

# chatroom.dat: 169 bytes, Topic 0 (40 characters), reserved 41..168.
ROOM_SIZE = 169
# chat.tmp: 316 bytes, FromNode 0, FromUser 1, ToUser 32, Text 63,
# MsgType 314, Room 315.
MSG_SIZE = 316


def make_root(users, full_screen=(), ascii=False):
    """A root with one account per handle (password Secret12); the handles
    in full_screen get the full-screen teleconference. With ascii the node
    asks for the terminal."""
    root = ls.make_root(**({"AskEmulation": 0} if ascii else {}))
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(MENU))
    for n, handle in enumerate(users):
        ls.add_user(root, handle, "Secret12")
        ls.set_field(root, n, "NodeChat", 1 if handle in full_screen else 0)
    return root


def caller(root, node, handle, graphics=None, sysop=False):
    """A caller logged on to node node, at the test menu. graphics "0" or
    "1" answers the terminal question of an ascii root; a sysop is asked
    whether to log on invisibly and says no."""
    c = ls.Caller(root, "-N%d" % node)
    if graphics is not None:
        c.answer("Which terminal", graphics)
    ls.log_on(c, handle, "Secret12")
    if sysop:
        c.answer("Log on invisibly?", "n")
    ls.to_menu(c, SELECTION)
    return c


def enter_chat(c, full_screen=False):
    c.proc.send("C")
    c.expect("/? help" if full_screen else "/? lists the commands")
    c.expect(">")


def say(c, line):
    c.proc.send(line + "\r")


def rooms_file(root):
    return os.path.join(root, "data", "chatroom.dat")


def topic(rec):
    return ls.pstr(rec, 0)


def rooms(root):
    return gs.records(root, "chatroom.dat", ROOM_SIZE)


def room_record(text, filler=0):
    rec = bytearray([filler]) * ROOM_SIZE
    rec[0:41] = gs.pstr_bytes(text, 40)
    return bytes(rec)


def queue_file(root, node):
    return os.path.join(root, "temp%d" % node, "chat.tmp")


def message(from_node, from_user, text, kind=1, room=1, to_user=""):
    rec = bytearray(MSG_SIZE)
    rec[0] = from_node
    rec[1:32] = gs.pstr_bytes(from_user, 30)
    rec[32:63] = gs.pstr_bytes(to_user, 30)
    rec[63:314] = gs.pstr_bytes(text, 250)
    rec[314] = kind
    rec[315] = room
    return bytes(rec)


def append_messages(root, node, recs):
    """Appends records to a node's queue under the exclusive hold that the
    nodes take themselves."""
    with open(queue_file(root, node), "ab") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.write(b"".join(recs))
        f.flush()
        fcntl.flock(f, fcntl.LOCK_UN)


def node_record(root, node):
    """chat<N>.dat, 131 bytes: Active 0, Handle 1, Available 114, InChat 115,
    ChatRoom 116."""
    with open(os.path.join(root, "data", "chat%d.dat" % node), "rb") as f:
        rec = f.read(131)
    return {"Active": rec[0], "Handle": ls.pstr(rec, 1), "Available": rec[114],
            "InChat": rec[115], "ChatRoom": rec[116]}


def cell(c, row, text):
    """The pyte character at the start of text on screen row row (from 0)."""
    line = c.screen.display[row]
    return c.screen.buffer[row][line.index(text)]


def row_of(c, text):
    """The last screen row (from 0) that shows text; -1 when none does."""
    rows = [n for n, line in enumerate(c.screen.display) if text in line]
    return rows[-1] if rows else -1


@pytest.fixture
def callers():
    """The callers a test starts; those still on are ended afterwards."""
    started = []
    yield started
    for c in started:
        if c.proc.isalive():
            c.proc.terminate(force=True)


def wait_screen(c, needle, timeout=20):
    """Waits until needle is on the screen, then a little for the rest."""
    end = time.time() + timeout
    while time.time() < end:
        c.pump(0.1)
        if needle in c.text():
            c.pump(0.3)
            return
    raise AssertionError("%r not on the screen:\n%s" % (needle, c.text()))

