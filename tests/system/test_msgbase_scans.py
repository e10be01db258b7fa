"""The walks over many bases through a real node on a pseudo-terminal: the
new scan (MN, with /P and /M), the quick scan (MQ) and its lines and
totals, the text search (MS) and the last-read pointers set by a date (MD)
and by the new-user sequence (a count). Bases are filled by crashmail; the
pointers are read from the .jlr files with struct at the offsets of the
JAM layout (UserCRC, UserID, LastReadMsg, HighReadMsg)."""
import os
import re
import struct

import pytest

import general_support as gs
import jam_support as js
import logon_support as ls
import msgbase_support as ms

PROMPT = "help): "
JLR = struct.Struct("<IIII")
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug".split()

MENU = [
    ("N", "MN", ""),
    ("P", "MN", "/P /NOLR"),
    ("M", "MN", "/M"),
    ("Q", "MQ", "/NOSCAN"),
    ("W", "MQ", "/NOSCAN /NEW"),
    ("Y", "MQ", "/NOSCAN /YOU"),
    ("C", "MQ", "/NOSCAN /CURRENT /GROUP"),
    ("S", "MS", "A"),
    ("D", "MD", ""),
    ("B", "MA", "4"),
    ("G", "GH", ""),
]


def echo(tag, n, month=None, to="All", subj=None, text="Hello there."):
    m = ms.echo(tag, n, to=to, subj=subj, text=(text,))
    if month:
        m["date"] = "01 %s 26  12:00:00" % MONTHS[month - 1]
    return m


def put_scan(root, file_name, perm, new_scan):
    with open(ms.base_path(root, file_name) + ".scn", "ab") as f:
        f.write(ms.SCAN.pack(perm, new_scan, 1))


def perm(root, handle):
    return ls.field(gs.user_by_handle(root, handle), "PermIdx")


def pointers(root, file_name):
    """{user id: (last read, high read)} of a base's .jlr."""
    path = ms.base_path(root, file_name) + ".jlr"
    raw = open(path, "rb").read() if os.path.exists(path) else b""
    out = {}
    for i in range(0, len(raw) - JLR.size + 1, JLR.size):
        crc, uid, last, high = JLR.unpack_from(raw, i)
        out[uid] = (last, high)
    return out


@pytest.fixture
def root(tmp_path):
    tmp = str(tmp_path)
    root = ms.make_root()
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    ms.toss(root, tmp, "GENERAL", "general", [
        echo("GENERAL", n, month=n, to="Ann Test" if n == 2 else "All",
             subj="For Ann" if n == 2 else None,
             text="Apples are red." if n == 3 else "Hello there.")
        for n in range(1, 9)])
    ms.toss(root, tmp, "CODING", "coding", [echo("CODING", 1, subj="Code one"),
                                            echo("CODING", 2, subj="Code two")])
    ms.toss(root, tmp, "CHATTER", "chatter", [
        echo("CHATTER", 1, subj="Chat apples", text="Apples here too."),
        echo("CHATTER", 2, subj="Chat two")])
    news = ms.base_path(root, "news")
    js.jam("create", news)
    js.jam("message", news, "Sysop", "All", "News item", "public", "Forced reading.")
    js.jam("create", ms.base_path(root, "retro"))
    email = ms.base_path(root, "email")
    js.jam("create", email)
    js.jam("message", email, "Zed Zulu", "Ann Test", "Mail for Ann", "private", "Hi Ann.")
    ls.add_user(root, "Ann", "Secret12")
    ls.set_field(root, 0, "MReadType", 0)
    ann = perm(root, "Ann")
    put_scan(root, "chatter", ann, 0)     # switched off
    put_scan(root, "news", ann, 0)        # a stored "off" does not hold: the base forces it
    yield root
    ls.remove_root(root)


def subjects(part):
    return [s.strip() for s in re.findall(r"Subj : (.*?) +Reply to", part)]


def read_all(caller, key, first=None):
    """Runs a command that reads, pressing Enter at every reader prompt
    until the menu comes back; the subjects shown."""
    start = len(caller.transcript)
    gs.command(caller, key)
    if first:
        caller.answer(*first)
    while caller.expect_any(PROMPT, gs.SELECTION) == PROMPT:
        caller.proc.send("\r")
    return subjects(caller.transcript[start:])


def test_new_scan_personal_scan_and_forced_bases(root):
    ann = gs.logged_on(root, "Ann")
    # /M: only what a base forces, also where the caller switched it off.
    assert read_all(ann, "M") == ["News item"]
    # /P: messages to or from the caller, the e-mail base first.
    assert read_all(ann, "P") == ["Mail for Ann", "For Ann"]
    # The new scan skips the e-mail base and the bases switched off.
    got = read_all(ann, "N")
    assert got == ["Topic 1", "For Ann", "Topic 3"] + ["Topic %d" % n for n in range(4, 9)] + \
        ["Code one", "Code two"], got
    assert "New-message scan complete." in ann.transcript
    # The caller's base is the one it was before the walks.
    assert ms.where(ann) == ("Main Hall", "General Discussion")
    gs.log_off(ann)
    last = {f: pointers(root, f).get(perm(root, "Ann"), (None,))[0]
            for f in ("general", "coding", "news", "chatter")}
    assert last == {"general": 8, "coding": 2, "news": 1, "chatter": None}


def quick_lines(part):
    """(base, total, new, to you) of the quick scan's lines."""
    return [(m.group(1).strip(), int(m.group(2)), int(m.group(3)), int(m.group(4)))
            for m in re.finditer(r"^(.{30}) +(\d+) +(\d+) +(\d+)\s*$", part, re.M)]


def quick(caller, key):
    start = len(caller.transcript)
    gs.command(caller, key)
    caller.expect("to you ")
    caller.expect(gs.SELECTION)
    part = caller.transcript[start:]
    total = re.search(r"Total (\d+), new (\d+), to you (\d+)", part)
    return quick_lines(part), tuple(int(x) for x in total.groups())


def test_quick_scan_lines_and_totals(root):
    ann = gs.logged_on(root, "Ann")
    every = [("Local BBS E-Mail", 1, 1, 1), ("General Discussion", 8, 8, 1),
             ("Sysop Corner", 0, 0, 0), ("Coding", 2, 2, 0), ("Forced News", 1, 1, 0),
             ("Retro Games", 0, 0, 0)]
    assert quick(ann, "Q") == (every, (12, 12, 2))
    assert quick(ann, "W") == ([l for l in every if l[2] > 0], (12, 12, 2))
    assert quick(ann, "Y") == ([l for l in every if l[3] > 0], (12, 12, 2))
    # /CURRENT wins over /GROUP: only the caller's base.
    assert quick(ann, "C") == ([("General Discussion", 8, 8, 1)], (8, 8, 1))
    gs.log_off(ann)


def test_search_reads_only_bases_of_the_callers_new_scan(root):
    ann = gs.logged_on(root, "Ann")
    start = len(ann.transcript)
    gs.command(ann, "S")
    ann.answer("Search all messages for: ", "apples\r")
    while ann.expect_any(PROMPT, "Search complete.") == PROMPT:
        ann.proc.send("\r")
    ann.expect(gs.SELECTION)
    # Chatter holds apples too, but is out of the caller's new scan.
    assert subjects(ann.transcript[start:]) == ["Topic 3"]
    assert ms.where(ann) == ("Main Hall", "General Discussion")
    gs.log_off(ann)


def test_pointers_by_a_typed_date_and_an_invalid_date(root):
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "D")
    ann.expect("Mark as read everything before")
    ann.proc.send("\b" * 8 + "13/45/26\r")   # no such day: nothing changes
    ann.expect(gs.SELECTION)
    assert perm(root, "Ann") not in pointers(root, "general")
    gs.command(ann, "D")
    ann.expect("Mark as read everything before")
    ann.proc.send("\b" * 8 + "03/15/26\r")
    ann.answer("Do this for all message bases? ", "Y")
    ann.expect("Your message pointers are set.")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    me = perm(root, "Ann")
    # general: April's message 4 is the first on or after 15 March; the
    # local messages of news were written today; the e-mail base is left.
    assert pointers(root, "general")[me] == (3, 3)
    assert pointers(root, "news")[me] == (0, 0)
    assert pointers(root, "coding")[me][0] == 2   # both dated 1 Jan 2026
    assert me not in pointers(root, "email")


def test_new_user_keeps_the_last_five_messages_of_each_base_new(root):
    ls.patch_config(root, StartMsgPointers=2, StartPointerValue=5)
    caller = ls.Caller(root)
    ls.apply(caller)
    caller.expect("Creating your account")
    assert ls.log_off(caller) == 0
    me = perm(root, "Alice")
    assert pointers(root, "general")[me] == (3, 3)     # 4..8 stay new
    assert pointers(root, "coding")[me] == (0, 0)      # fewer than five
    assert pointers(root, "retro")[me] == (0, 0)       # an empty base
    assert me not in pointers(root, "email")


def test_a_plain_text_caller_scans_without_escape_codes(root):
    ls.patch_config(root, AskEmulation=2)
    caller = ls.Caller(root)
    caller.answer("Which terminal do you use?", "0")
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    raw = ls.raw_output(caller)
    quick(caller, "Q")
    assert read_all(caller, "M") == ["News item"]
    gs.command(caller, "D")
    caller.answer("Mark as read everything before", "\b" * 8 + "03/15/26\r")
    caller.answer("Do this for all message bases? ", "N")
    caller.expect("Your message pointers are set.")
    caller.expect(gs.SELECTION)
    assert b"\x1b" not in b"".join(raw)
    gs.log_off(caller)
    # Only the caller's current base.
    me = perm(root, "Ann")
    assert pointers(root, "general")[me] == (3, 3) and me not in pointers(root, "coding")


def test_log_on_scans_and_reads_create_no_base(tmp_path):
    """Bases nobody has written to stay without files through a log-on,
    the new scans, the quick scan, the e-mail check and the message index;
    only a write makes a base."""
    root = ls.make_root()
    try:
        ls.add_user(root, "Ann", "Secret12")

        def jam_files():
            return sorted(f for _, _, fs in os.walk(root) for f in fs
                          if f.rsplit(".", 1)[-1] in ("jhr", "jdt", "jdx", "jlr", "scn"))

        assert jam_files() == []
        caller = ls.Caller(root)
        ls.log_on(caller, "Ann", "Secret12")
        ls.to_menu(caller)
        for keys in ("R", "E", "M", "K", "N", "E", "I", "Q"):
            caller.proc.send(keys)
            if keys == "I":
                caller.expect("Message index")
                caller.proc.send("\x1b")
            elif keys not in "MQ":
                caller.expect(ls.PAUSE)
                caller.proc.send(" ")
            caller.expect("Selection")
        caller.proc.send("G")
        assert caller.finish() == 0
        assert jam_files() == []
    finally:
        ls.remove_root(root)
