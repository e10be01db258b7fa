"""Helpers of the general command tests: a root whose main menu runs each
general command from one hot key, logged-on callers, and the records of
votes.dat, oneliner.dat, the BBS lists and the time bank read and written at
the offsets of their layout tables (typed here by hand, not taken from our
own headers)."""
import os
import struct

import logon_support as ls

# Hot key, command, option data.
MENU = [
    ("V", "VV", "1"),
    ("F", "VV", "/F 2"),
    ("C", "VV", ""),
    ("R", "VR", ""),
    ("A", "VA", ""),
    ("D", "VD", ""),
    ("N", "VN", ""),
    ("U", "GU", ""),
    ("L", "GL", "5"),
    ("H", "G1", "7"),
    ("T", "TD", ""),
    ("W", "TW", ""),
    ("O", "GN", ""),
    ("S", "AV", ""),
    ("B", "BA", "boards"),
    ("X", "BL", "boards"),
    ("Y", "BS", "boards;SEARCH"),
    ("G", "GH", ""),
]

SELECTION = "Selection: "


def menu_text(items):
    """A standard hot-key menu without a generated list, in the .mnu layout:
    14 header lines, then per item 23 lines and 6 per command. An item is
    (hot key, command, data), or (hot key, [(command, access, data) ...])
    for several commands."""
    lines = ["General test menu", "", "", "00100000000000000000", str(len(items)), "",
             "|CR|15General test", "|CR|QO|11|TL min |09" + SELECTION, "", "0", "0", "", "0 0 0 0 0 0", ""]
    for n, (key, *rest) in enumerate(items, 1):
        cmds = rest[0] if len(rest) == 1 else [(rest[0], "", rest[1])]
        name = cmds[0][0]
        lines += ["(%s) %s" % (key, name), name, name, key, "", "10000000000000000000", "0", "0",
                  "0", str(n), "", ""] + ["0"] * 10 + [str(len(cmds))]
        for cmd, acs, data in cmds:
            lines += [cmd, acs, data, "0", "", ""]
    return "\n".join(lines) + "\n"


def make_root(menu=MENU):
    root = ls.make_root()
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(menu_text(menu))
    return root


def data(root, name):
    return os.path.join(root, "data", name)


def records(root, name, size):
    path = data(root, name)
    raw = open(path, "rb").read() if os.path.exists(path) else b""
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def pstr_bytes(text, size):
    raw = text.encode("cp437")[:size]
    return bytes([len(raw)]) + raw.ljust(size, b"\0")


# votes.dat, 822 bytes: Votes 0 (u16), AnsCount 2, ACS 34, AddACS 55,
# ForceACS 76, Question 97, answers from 177 (43 bytes: text, votes at 41).
VOTE_SIZE = 822


def vote_record(question, answers, add_acs="s999", force_acs="s999"):
    rec = bytearray(VOTE_SIZE)
    total = 0
    for i, (text, votes) in enumerate(answers):
        rec[177 + 43 * i:177 + 43 * i + 41] = pstr_bytes(text, 40)
        struct.pack_into("<H", rec, 177 + 43 * i + 41, votes)
        total += votes
    struct.pack_into("<H", rec, 0, total)
    rec[2] = len(answers)
    rec[34:55] = pstr_bytes("", 20)
    rec[55:76] = pstr_bytes(add_acs, 20)
    rec[76:97] = pstr_bytes(force_acs, 20)
    rec[97:177] = pstr_bytes(question, 79)
    return bytes(rec)


def write_votes(root, recs):
    with open(data(root, "votes.dat"), "wb") as f:
        f.write(b"".join(recs))


def vote_total(rec):
    return struct.unpack_from("<H", rec, 0)[0]


def answer_votes(rec, n):
    return struct.unpack_from("<H", rec, 177 + 43 * (n - 1) + 41)[0]


def answer_text(rec, n):
    return ls.pstr(rec, 177 + 43 * (n - 1))


def voted(user_rec, question):
    """The answer a user record holds for a question (bytes 1289..1308)."""
    return user_rec[1288 + question]


def time_bank(user_rec):
    return struct.unpack_from("<H", user_rec, 1279)[0]


def user_by_handle(root, handle):
    for rec in ls.users(root):
        if ls.field(rec, "Handle").lower() == handle.lower():
            return rec
    raise AssertionError("no user " + handle)


def logged_on(root, handle, password="Secret12", *args, rows=25):
    """A caller on a new node (kelvox started with args), logged on and at
    the test menu."""
    caller = ls.Caller(root, *args, rows=rows)
    ls.log_on(caller, handle, password)
    ls.to_menu(caller, SELECTION)
    return caller


def logged_on_recorded(root, handle, password="Secret12"):
    """A caller on a new 24-row node, logged on and at the test menu, and
    every byte the node sent it from the first (ls.raw_output)."""
    caller = ls.Caller(root, rows=24)
    raw = ls.raw_output(caller)
    ls.log_on(caller, handle, password)
    ls.to_menu(caller, SELECTION)
    return caller, raw


def command(caller, key):
    """Presses a hot key of the test menu (the menu prompt is on screen)."""
    caller.proc.send(key)


def back_at_menu(caller):
    caller.expect(SELECTION)


def read_then_key(caller, text=None):
    """text (what was shown last, when not given) stays on the screen with
    the pause under it until a key, which is then pressed."""
    if text:
        caller.expect(text)
    else:
        text = caller.transcript[:caller.mark].rstrip().splitlines()[-1].strip()
    caller.expect("[Press any key to continue]")
    caller.pump(0.5)
    assert text in caller.text() and "[Press any key to continue]" in caller.text(), caller.text()
    caller.proc.send(" ")


def read_then_menu(caller, text=None):
    """read_then_key, then the menu."""
    read_then_key(caller, text)
    back_at_menu(caller)


def log_off(caller):
    """Leaves the test menu (its prompt already seen) with goodbye; the
    node's exit code."""
    caller.proc.send("G")
    return caller.finish()
