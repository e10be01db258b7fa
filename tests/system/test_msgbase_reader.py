# ctest-shards: 2
"""The line reader through a real node on a pseudo-terminal, on bases that
crashmail filled (real SEEN-BY and PATH, private messages tossed with the
packet's private bit) and that our JAM object added to (messages written
locally, reply links). The last-read pointers (.jlr) and the scan records
(.scn) are read with struct; the screens through the transcript."""
import os
import re
import struct

import pytest

import general_support as gs
import jam_support as js
import logon_support as ls
import msgbase_support as ms

PROMPT = "help): "
JLR = struct.Struct("<IIII")  # UserCRC, UserID, LastReadMsg, HighReadMsg

MENU = [
    ("1", "MR", "N"),
    ("2", "MR", "F"),
    ("3", "MR", "L"),
    ("4", "MR", "Y"),
    ("5", "MR", "E"),
    ("6", "MR", "S"),
    ("7", "MR", "B"),
    ("8", "MR", "N /YOU"),
    ("9", "MR", "N /NOFROM"),
    ("0", "MR", "Y /NOREAD"),
    ("X", "MR", "N /NOLR"),
    ("T", "MR", "T"),
    ("R", "MR", ""),
    ("P", "MA", "4"),
    ("J", "MA", "6"),
    ("D", "MF", ""),
    ("S", "MF", "/SCAN"),
    ("G", "GH", ""),
]

# Coding is a private base here (flag 16).
BASES = [
    (2, "General Discussion", "general", "g1", 1),
    (3, "Sysop Corner", "sysop", "s255", 1),
    (4, "Private Letters", "coding", "g1", 1, 16),
    (6, "Forced News", "news", "g1", 2),
    (5, "Retro Games", "retro", "g2", 1),
    (7, "Chatter", "chatter", "g1", 1),
]

# general, in number order: what each message is.
SUBJECTS = {1: "Topic 1", 2: "Topic 2", 3: "Topic 3", 4: "For Ann", 5: "For Bob",
            6: "From Ann", 7: "Secret reply", 8: "Re: secret"}


def echo(n, to="All", subj=None, private=False, text="Hello there."):
    m = ms.echo("GENERAL", n, to=to, subj=subj, text=(text,))
    if private:
        m["attr"] = 1
    return m


def message(path, sender, to, subj, private, text):
    js.jam("message", path, sender, to, subj, "private" if private else "public", text)


@pytest.fixture
def root(tmp_path):
    tmp = str(tmp_path)
    root = ms.make_root()
    ms.write_bases(root, BASES)
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    ms.toss(root, tmp, "GENERAL", "general", [
        echo(1), echo(2), echo(3, text="Third text mentions apples."),
        echo(4, to="Ann Test", subj="For Ann", private=True),
        echo(5, to="Bob Test", subj="For Bob", private=True, text="Only Bob may read this.")])
    general = ms.base_path(root, "general")
    message(general, "Ann", "All", "From Ann", False, "Ann writes to everyone.")
    message(general, "Bob Test", "Zed Zulu", "Secret reply", True, "Bob answers Zed.")
    message(general, "Zed Zulu", "All", "Re: secret", False, "Nothing to see here.")
    js.jam("link", general, 1, 7)
    js.jam("link", general, 2, 3)
    js.jam("link", general, 5, 8)
    coding = ms.base_path(root, "coding")
    js.jam("create", coding)
    message(coding, "Zed Zulu", "Ann Test", "Private to Ann", False, "One.")
    message(coding, "Ann", "Zed Zulu", "Private from Ann", False, "Two.")
    message(coding, "Zed Zulu", "Bob", "Private to Bob", False, "Three.")
    news = ms.base_path(root, "news")
    js.jam("create", news)
    message(news, "Sysop", "All", "News item", False, "Forced reading.")
    ls.add_user(root, "Ann", "Secret12")
    ls.add_user(root, "Bob", "Secret12")
    for i in range(len(ls.users(root))):
        ls.set_field(root, i, "MReadType", 0)  # the line reader
    yield root
    ls.remove_root(root)


def perm(root, handle):
    return ls.field(gs.user_by_handle(root, handle), "PermIdx")


def last_read(root, file_name, handle):
    path = ms.base_path(root, file_name) + ".jlr"
    raw = open(path, "rb").read() if os.path.exists(path) else b""
    for i in range(0, len(raw) - JLR.size + 1, JLR.size):
        rec = JLR.unpack_from(raw, i)
        if rec[1] == perm(root, handle):
            return rec[2]
    return None


def set_last_read(root, file_name, handle, value):
    path = ms.base_path(root, file_name) + ".jlr"
    raw = bytearray(open(path, "rb").read())
    for i in range(0, len(raw), JLR.size):
        if JLR.unpack_from(raw, i)[1] == perm(root, handle):
            struct.pack_into("<I", raw, i + 8, value)
            struct.pack_into("<I", raw, i + 12, value)
    open(path, "wb").write(raw)


def shown(caller):
    """The message numbers and subjects of the headers shown since the last
    look, in order."""
    part = caller.transcript[caller.mark_read:] if hasattr(caller, "mark_read") else caller.transcript
    caller.mark_read = len(caller.transcript)
    nums = [int(n) for n in re.findall(r"Msg # +: (\d+) of", part)]
    subjects = [s.strip() for s in re.findall(r"Subj : (.*?) +Reply to", part)]
    return list(zip(nums, subjects))


def read_through(caller, key, first=None):
    """Starts a reading command (at the menu prompt), answers a first
    question (needle, keys) and presses Enter until the reader ends."""
    shown(caller)
    gs.command(caller, key)
    if first:
        caller.answer(*first)
    while caller.expect_any(PROMPT, gs.SELECTION) == PROMPT:
        caller.proc.send("\r")
    return shown(caller)


def logged_on(root, handle):
    caller = gs.logged_on(root, handle)
    caller.mark_read = len(caller.transcript)
    return caller


def nums(read):
    return [n for n, _ in read]


def test_modes_select_what_the_caller_may_read_and_the_pointer_is_kept_per_mode(root):
    ann = logged_on(root, "Ann")
    # Search and e-mail modes and /NOLR never store a pointer.
    gs.command(ann, "6")
    ann.answer("Search for: ", "apples\r")
    ann.answer(PROMPT, "\r")
    ann.expect(gs.SELECTION)
    assert nums(shown(ann)) == [3]
    assert read_through(ann, "5") == [(4, "For Ann")]
    assert nums(read_through(ann, "X")) == [1, 2, 3, 4, 6, 8]
    assert nums(read_through(ann, "T")) == [1, 2, 3, 4, 6, 8]
    assert last_read(root, "general", "Ann") is None
    # New messages: the private ones to others (5, 7) are not shown.
    assert nums(read_through(ann, "1")) == [1, 2, 3, 4, 6, 8]
    assert last_read(root, "general", "Ann") == 8
    assert nums(read_through(ann, "4")) == [4, 6]        # to or from the caller
    assert nums(read_through(ann, "0")) == [6]           # 4 has been received
    assert nums(read_through(ann, "7")) == [6]           # written by the caller
    assert nums(read_through(ann, "2", ("first): ", "3"))) == [3, 4, 6, 8]  # forward from 3
    assert nums(read_through(ann, "3")) == [8]           # the last one
    gs.log_off(ann)

    # A pointer beyond the highest message is lowered to it.
    set_last_read(root, "general", "Ann", 50)
    ann = logged_on(root, "Ann")
    gs.command(ann, "1")
    ann.expect("No messages found.")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    assert last_read(root, "general", "Ann") == 8

    bob = logged_on(root, "Bob")
    assert nums(read_through(bob, "9")) == [1, 2, 3, 5, 6, 8]  # /NOFROM: not 7
    assert last_read(root, "general", "Bob") == 8
    gs.log_off(bob)


def test_private_base_shows_only_the_callers_messages_and_you_only_those_to_them(root):
    ann = logged_on(root, "Ann")
    gs.command(ann, "P")
    ann.expect(gs.SELECTION)
    assert [s for _, s in read_through(ann, "X")] == ["Private to Ann", "Private from Ann"]
    assert [s for _, s in read_through(ann, "8")] == ["Private to Ann"]
    gs.log_off(ann)


def test_linked_private_messages_are_refused_kludges_and_the_lowered_pointer(root):
    ann = logged_on(root, "Ann")
    gs.command(ann, "2")
    ann.answer("first)", "1")
    ann.expect(PROMPT)
    # The first reply of message 1 is Bob's private message.
    ann.proc.send("]")
    ann.expect("This message has no replies.")
    ann.expect(PROMPT)
    ann.proc.send("V")
    ann.expect("@MSGID: 2:200/2 00001001")
    ann.expect("@SEEN-BY: 200/1 2")
    ann.expect("@PATH: 200/2 1")
    ann.expect(PROMPT)
    ann.proc.send("V")
    ann.expect(PROMPT)
    ann.proc.send("\r")   # message 2; its reply 3 is public
    ann.expect(PROMPT)
    ann.proc.send("]")
    ann.expect(PROMPT)
    ann.proc.send("[")
    ann.expect(PROMPT)
    ann.proc.send("8")    # message 8 replies to Bob's private message 5
    ann.expect(PROMPT)
    ann.proc.send("[")
    ann.expect("This message is not a reply.")
    ann.expect(PROMPT)
    assert nums(shown(ann)) == [1, 1, 1, 2, 3, 2, 8]
    assert "Only Bob may read this." not in ann.transcript
    # H lowers the pointer and shows the message again without raising it.
    before = last_read(root, "general", "Ann")
    ann.proc.send("H")
    ann.expect("Last-read pointer set to 7.")
    ann.expect(PROMPT)
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    assert nums(shown(ann)) == [8]
    gs.log_off(ann)
    assert before != 7 and last_read(root, "general", "Ann") == 7


def test_quit_re_asks_in_a_forced_base_and_the_header_without_msghead(root):
    text = os.path.join(root, "themes", "default", "text")
    os.rename(os.path.join(text, "msghead.asc"), os.path.join(text, "msghead.off"))
    try:
        ann = logged_on(root, "Ann")
        gs.command(ann, "J")
        ann.expect(gs.SELECTION)
        gs.command(ann, "1")
        ann.expect(PROMPT)
        t = ann.transcript
        for line in ["From : Sysop", "Msg #    : 1 of 1", "To   : All", "Subj : News item",
                     "Stat : Local", "Base : Forced News"]:
            assert line in t, line
        ann.proc.send("Q")
        ann.expect("The new scan of Forced News is required and stays on.")
        ann.expect(PROMPT)
        ann.proc.send("G")
        ann.expect(gs.SELECTION)
        # Without a mode the reader asks for one.
        gs.command(ann, "R")
        ann.answer("uit: ", "Q")
        ann.expect(gs.SELECTION)
        gs.log_off(ann)
    finally:
        os.rename(os.path.join(text, "msghead.off"), os.path.join(text, "msghead.asc"))


SAVED = 1767268800  # 01 Jan 2026 12:00:00, as the node counts local time


def write_draft(root, handle, stamp, base, tag, receiver, subject, quote=True):
    """A draft as its three files: .info (six fields split by ^A), .text and
    .quote."""
    name = os.path.join(root, "data", "draft_%d_%s" % (perm(root, handle), stamp))
    fields = [str(base), tag, str(SAVED), receiver, subject, "0:0/0"]
    with open(name + ".info", "w", encoding="cp437") as f:
        f.write("\x01".join(fields) + "\n")
    with open(name + ".text", "w") as f:
        f.write("Draft text for %s.\r\n" % receiver)
    if quote:
        with open(name + ".quote", "w") as f:
            f.write("On 01 Jan 2026 at 12:00p, Zed wrote:\n \n Ze> Hi.\n")
    return name


def draft_names(root):
    return sorted(f for f in os.listdir(os.path.join(root, "data")) if f.startswith("draft_"))


def test_drafts_are_listed_deleted_and_dropped_when_their_base_is_gone(root):
    ann = logged_on(root, "Ann")
    gs.command(ann, "D")
    ann.expect("You have no saved drafts.")
    ann.expect(gs.SELECTION)
    write_draft(root, "Ann", "260101120000", 2, "", "Bob", "Hello Bob")
    write_draft(root, "Ann", "260101120001", 7, "", "All", "Chatter draft", quote=False)
    gone = write_draft(root, "Ann", "260101120002", 99, "", "Zed", "Base gone")
    retagged = write_draft(root, "Ann", "260101120003", 2, "OLDTAG", "Zed", "Old tag")
    bobs = write_draft(root, "Bob", "260101120004", 2, "", "Ann", "Bob's own")
    gs.command(ann, "D")
    ann.expect("Saved drafts:")
    ann.expect("Draft number to post, D to delete or Q to quit: ")
    part = ann.transcript[ann.transcript.rindex("Saved drafts:"):]
    rows = [" ".join(l.split()) for l in part.splitlines() if re.match(r"\s*\d+\. ", l)]
    assert rows == ["1. 01 Jan 2026 12:00 pm Bob Hello Bob",
                    "2. 01 Jan 2026 12:00 pm All Chatter draft"]
    for name in (gone, retagged):
        assert not any(os.path.exists(name + ext) for ext in (".info", ".text", ".quote"))
    assert os.path.exists(bobs + ".info")
    ann.proc.send("D")
    ann.answer("Delete which draft (Q quit): ", "1")
    ann.expect("Draft number to post, D to delete or Q to quit: ")
    part = ann.transcript[ann.transcript.rindex("Saved drafts:"):]
    assert "Hello Bob" not in part and "Chatter draft" in part
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    assert draft_names(root) == ["draft_%d_260101120001.info" % perm(root, "Ann"),
                                 "draft_%d_260101120001.text" % perm(root, "Ann"),
                                 "draft_%d_260101120004.info" % perm(root, "Bob"),
                                 "draft_%d_260101120004.quote" % perm(root, "Bob"),
                                 "draft_%d_260101120004.text" % perm(root, "Bob")]
    # With /SCAN the caller is asked first, and only when drafts are left.
    ann = logged_on(root, "Ann")
    gs.command(ann, "S")
    ann.answer("Look at them now? ", "Y")
    ann.expect("Chatter draft")
    ann.answer("Draft number to post, D to delete or Q to quit: ", "Q")
    ann.expect(gs.SELECTION)
    bob = logged_on(root, "Bob")
    gs.command(bob, "D")
    bob.answer("Draft number to post, D to delete or Q to quit: ", "D")
    bob.answer("Delete which draft (Q quit): ", "1")
    bob.expect(gs.SELECTION)
    gs.command(bob, "S")
    bob.expect(gs.SELECTION)
    assert "Look at them now?" not in bob.transcript
    gs.log_off(bob)
    gs.log_off(ann)


def test_a_plain_text_caller_reads_a_long_message_without_escape_codes(root):
    message(ms.base_path(root, "general"), "Zed Zulu", "All", "Long one", False,
            "\r".join("Line %d of the long message" % i for i in range(1, 41)) + "\r")
    ls.patch_config(root, AskEmulation=2)
    caller = ls.Caller(root)
    caller.answer("Which terminal do you use?", "0")
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    raw = ls.raw_output(caller)
    gs.command(caller, "2")
    caller.answer("first): ", "9")
    # The page ends in the more-prompt with the header still on the screen.
    caller.expect("Line 17 of the long message")
    caller.expect("More?")
    caller.pump(0.3)
    screen = caller.text().splitlines()
    assert screen[1].startswith(" From : Zed Zulu") and screen[-1].startswith("More?")
    caller.proc.send("C")
    caller.answer(PROMPT, "Q")
    caller.expect(gs.SELECTION)
    assert b"\x1b" not in b"".join(raw)
    gs.log_off(caller)


def test_sender_deletes_toggles_the_new_scan_and_skips_the_rest_of_a_base(root):
    ann = logged_on(root, "Ann")
    gs.command(ann, "7")   # by you: Ann's own message 6, with the sender's keys
    ann.expect("Reading, Delete Edit Move")
    ann.answer(PROMPT, "T")
    ann.expect("New scan off for General Discussion.")
    assert [r[1] for r in ms.scans(root, "general") if r[0] == perm(root, "Ann")] == [0]
    ann.answer(PROMPT, "T")
    ann.expect("New scan on for General Discussion.")
    ann.answer(PROMPT, "D")
    ann.answer("Delete this message? ", "Y")
    ann.expect(gs.SELECTION)
    assert 6 not in [m["num"] for m in js.dump(ms.base_path(root, "general"))]
    assert last_read(root, "general", "Ann") == 6
    gs.command(ann, "1")   # new messages: 8 is next
    ann.answer(PROMPT, "I")
    ann.answer("Take this base out of your new scan? ", "Y")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    assert [r[1] for r in ms.scans(root, "general") if r[0] == perm(root, "Ann")] == [0]
    assert last_read(root, "general", "Ann") == 8


def test_the_twit_filter_hides_messages_from_and_to_a_twitted_name(root):
    with open(os.path.join(root, "data", "twit_%d.dat" % perm(root, "Bob")), "w") as f:
        f.write("zed zulu\n")
    bob = logged_on(root, "Bob")
    assert nums(read_through(bob, "X")) == [6]
    gs.log_off(bob)


def test_numbers_jumps_and_previous_never_land_on_a_private_message(root):
    ann = logged_on(root, "Ann")
    gs.command(ann, "2")
    ann.answer("first): ", "\r")   # Enter: from the first message
    ann.answer(PROMPT, "P")         # nothing before 1: it stays
    ann.answer(PROMPT, "5")         # Bob's private 5: the next one Ann may read
    ann.answer(PROMPT, "J")
    ann.answer("Jump to message: ", "7")  # Bob's private reply: on to 8
    ann.answer(PROMPT, "P")         # back over 7 to 6
    ann.answer(PROMPT, "A")
    ann.answer(PROMPT, "Q")
    ann.expect(gs.SELECTION)
    assert nums(shown(ann)) == [1, 1, 6, 8, 6, 6]
    assert "Only Bob may read this." not in ann.transcript
    gs.log_off(ann)


def test_messages_are_numbered_by_their_place_in_the_index(root):
    """jamnntpd writes headers whose number disagrees with the index: the
    reader goes by the index, and the pointer moves to the last one read."""
    general = ms.base_path(root, "general")
    jhr = bytearray(open(general + ".jhr", "rb").read())
    jdx = open(general + ".jdx", "rb").read()
    for number, stored in ((3, 2), (8, 7)):
        off = struct.unpack_from("<I", jdx, (number - 1) * 8 + 4)[0]
        struct.pack_into("<I", jhr, off + 48, stored)
    open(general + ".jhr", "wb").write(bytes(jhr))
    ann = logged_on(root, "Ann")
    assert read_through(ann, "1") == [(1, "Topic 1"), (2, "Topic 2"), (3, "Topic 3"),
                                      (4, "For Ann"), (6, "From Ann"), (8, "Re: secret")]
    gs.log_off(ann)
    assert last_read(root, "general", "Ann") == 8


@pytest.mark.parametrize("text, last", [
    ("".join("Line %d of a long message\r" % i for i in range(1, 2501)), "Line 2500 of a long message"),
    (" ".join("w%05d" % i for i in range(1, 17001)) + " END-OF-LINE\r", "w17000 END-OF-LINE"),
], ids=["many-lines", "one-long-line"])
def test_the_reader_reaches_the_end_of_a_long_message(root, text, last):
    """2,500 lines, and one line of about 120,000 characters (some 1,500
    screen lines): both longer than the reader's first buffer."""
    message(ms.base_path(root, "general"), "Zed Zulu", "All", "Long one", False, text)
    caller = logged_on(root, "Ann")
    gs.command(caller, "2")
    caller.answer("first): ", "9")
    caller.expect("More?")
    caller.proc.send("C")
    caller.expect(last, timeout=120)
    caller.answer(PROMPT, "Q")
    caller.expect(gs.SELECTION)
    gs.log_off(caller)
