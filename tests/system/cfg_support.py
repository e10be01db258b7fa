"""The configuration editor's list editors on a pseudo-terminal: kelvox -CFG
read by pyte at 80x25, and the record files it writes, built and read at
their byte offsets here (not through our own writer)."""
import os
import struct
import time

import kelvox_root as kr
import logon_support as ls

ESC, UP, DOWN, TAB, CTRL_Y, CTRL_U = "\x1b", "\x1b[A", "\x1b[B", "\t", "\x19", "\x15"
MBASE, FBASE, GROUP, NODE, QWKNET, ECHOGROUP = 768, 640, 206, 901, 242, 28


def pstr(text, size):
    raw = text.encode("cp437")[:size]
    return bytes([len(raw)]) + raw.ljust(size, b"\0")


def get_pstr(rec, off):
    return rec[off + 1:off + 1 + rec[off]].decode("cp437")


def data(root, name):
    return os.path.join(root, "data", name)


def write_records(root, name, recs):
    with open(data(root, name), "wb") as f:
        f.write(b"".join(recs))


def records(root, name, size):
    path = data(root, name)
    if not os.path.exists(path):
        return []
    raw = open(path, "rb").read()
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def mbase(idx, name, fname, path, nettype=0, slot=1, tag="", news=""):
    """mbases.dat: Index 0 (word), Name 2, NewsName 77, FileName 138, Path
    179, Base Type 260, Net Address slot 454, Echo Tag 585."""
    r = bytearray(MBASE)
    struct.pack_into("<H", r, 0, idx)
    r[2:63] = pstr(name, 60)
    r[77:138] = pstr(news, 60)
    r[138:179] = pstr(fname, 40)
    r[179:260] = pstr(path, 80)
    r[260] = nettype
    r[454] = slot
    r[585:626] = pstr(tag, 40)
    return bytes(r)


def fbase(idx, name, fname, slot=1, tag=""):
    """fbases.dat: Index 0 (word), Name 2, FileName 124, slot 514, Echo Tag 515."""
    r = bytearray(FBASE)
    struct.pack_into("<H", r, 0, idx)
    r[2:63] = pstr(name, 60)
    r[124:165] = pstr(fname, 40)
    r[514] = slot
    r[515:556] = pstr(tag, 40)
    return bytes(r)


def group(idx, name):
    r = bytearray(GROUP)
    struct.pack_into("<i", r, 0, idx)
    r[4:85] = pstr(name, 80)
    return bytes(r)


def set_address(root, slot, addr, domain="fidonet", primary=0, desc=""):
    """AKA slot n: address 2373 + 8(n-1), primary 2773 + n-1, domain 2823 +
    9(n-1), description 3273 + 26(n-1)."""
    p = os.path.join(root, "kelvox.dat")
    rec = bytearray(open(p, "rb").read())
    i = slot - 1
    struct.pack_into("<4H", rec, 2373 + 8 * i, *addr)
    rec[2773 + i] = primary
    rec[2823 + 9 * i:2823 + 9 * i + 9] = pstr(domain, 8)
    rec[3273 + 26 * i:3273 + 26 * i + 26] = pstr(desc, 25)
    open(p, "wb").write(rec)


def config(root):
    return open(os.path.join(root, "kelvox.dat"), "rb").read()


def lnk(path):
    if not os.path.exists(path):
        return None
    raw = open(path, "rb").read()
    return [struct.unpack_from("<i", raw, i)[0] for i in range(0, len(raw), 4)]


def until(check, timeout=10):
    """Waits for a file to show what a step wrote (the editor writes at once)."""
    end = time.time() + timeout
    while time.time() < end:
        v = check()
        if v:
            return v
        time.sleep(0.05)
    return check()


class Editor:
    """kelvox -CFG at its main menu."""

    def __init__(self, root, cols=80, rows=25):
        self.c = kr.Caller(root, "-CFG", cols=cols, rows=rows)
        assert self.c.wait_for(" Exit "), self.c.text()
        self.c.pump(0.3)

    def text(self):
        return self.c.text()

    def row(self, y):
        return self.c.screen.display[y - 1]

    def keys(self, keys, then=None, timeout=10):
        """Sends keys and, with then, waits for that text on the screen."""
        self.c.send(keys)
        if then is not None:
            assert self.c.wait_for(then, timeout), (then, self.text())
        else:
            self.c.pump(0.4)

    def gone(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            self.c.pump(0.1)
            if text not in self.text():
                return True
        return False

    def open(self, bar, item, title):
        self.keys(bar, then=" " + item + " ")
        self.keys(item, then=title)
        self.c.pump(0.3)

    def command(self, key, then=None):
        self.keys("/", then="Insert")
        self.keys(key, then=then)

    def ask(self, question, answer=True):
        assert self.c.wait_for(question), (question, self.text())
        self.c.pump(0.2)
        # Y or N moves the bar, Enter answers.
        self.keys(("Y" if answer else "N") + "\r")

    def field(self, key, value):
        """A text field of a form: its hot key, cleared, the value, Enter."""
        self.keys(key)
        self.keys(CTRL_Y + value + "\r")

    def quit(self):
        """Escape until the editor has left (the bar's Escape leaves it)."""
        for _ in range(12):
            if not self.c.proc.isalive():
                break
            self.c.send(ESC)
            self.c.pump(0.4)
        return self.c.wait_exit()


def make_root():
    return ls.make_root(nodes=2)


remove_root = ls.remove_root
