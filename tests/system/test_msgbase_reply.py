"""The reader's reply, copy, move and export keys through a real node: replies
chain through Reply1st and ReplyNext (read with struct from the layout
tables), a chain that runs in a circle still ends, a move into a base whose
text file refuses writes keeps its source, and jamnntpd serves our reply
with a References header naming its parent."""
import os
import struct

import pytest

import general_support as gs
import jam_support as js
import logon_support as ls
import msgbase_support as ms

PROMPT = "help): "
MENU = [("1", "MR", "F"), ("G", "GH", "")]
BASES = [
    (2, "General Discussion", "general", "g1", 1),
    (3, "Archive", "archive", "g1", 1),
]
# JAMHEADERTYPE: ReplyTo, Reply1st, ReplyNext at 24, 28 and 32.
REPLY_NEXT = 32
MSGID, REPLY, SUBJECT = 4, 5, 6


@pytest.fixture
def root(tmp_path):
    root = ms.make_root()
    ms.write_bases(root, BASES)
    # Ann may move and copy: the base's Sysop ACS (offset 356) lets anybody.
    mb = bytearray(open(gs.data(root, "mbases.dat"), "rb").read())
    ms.put_pstr(mb, ms.MBASE_SIZE + 356, 30, "")
    open(gs.data(root, "mbases.dat"), "wb").write(mb)
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    ms.toss(root, str(tmp_path), "GENERAL", "general",
            [ms.echo("GENERAL", 1, subj="Re: Re: Old topic", text=("The parent.",)),
             ms.echo("GENERAL", 2, subj="Second")])
    ls.add_user(root, "Ann", "Secret12")
    for i in range(len(ls.users(root))):
        ls.set_field(root, i, "EditType", 0)
        ls.set_field(root, i, "MReadType", 0)
    yield root
    ls.remove_root(root)


def base(root, name="general"):
    return js.read_base(ms.base_path(root, name))


def read_from(caller, number):
    gs.command(caller, "1")
    caller.answer("first): ", str(number) + "\r")
    caller.expect(PROMPT)


def reply(caller, text):
    caller.proc.send("R")
    if caller.expect_any("uit: ", "Replying in ") == "uit: ":
        caller.proc.send("\r")          # here, in this base
        caller.expect("Replying in ")
    caller.expect("General Discussion.")
    caller.answer("To: ", "\r")         # the parent's sender
    caller.answer("Subject: ", "\r")    # offered without the old prefixes
    caller.expect("columns. Type /")
    caller.pump(0.3)
    caller.proc.send(text + "\r")
    caller.pump(0.2)
    caller.proc.send("/S")
    caller.expect("Message saved.")
    caller.expect(PROMPT)


def test_replies_chain_to_their_parent_and_name_its_msgid(root):
    ann = gs.logged_on(root, "Ann")
    temps = [os.path.join(root, d) for d in os.listdir(root) if d.startswith("temp")]
    for t in temps:
        open(os.path.join(t, "chat.tmp"), "wb").close()
        open(os.path.join(t, "leftover.txt"), "w").close()
    read_from(ann, 1)
    reply(ann, "First answer.")
    # The node temp folder was emptied, but not of the node message queue.
    assert sum(os.path.exists(os.path.join(t, "leftover.txt")) for t in temps) == len(temps) - 1
    assert all(os.path.exists(os.path.join(t, "chat.tmp")) for t in temps)
    reply(ann, "Second answer.")
    # The parent shown again knows its replies: ] goes to the first one.
    ann.proc.send("]")
    ann.expect("First answer.")
    ann.expect(PROMPT)
    assert "has no replies" not in ann.transcript
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    msgs = base(root)["messages"]
    assert sorted(msgs) == [1, 2, 3, 4]
    parent_id = js.subfield(msgs[1], MSGID)
    assert msgs[1]["Reply1st"] == 3 and msgs[3]["ReplyNext"] == 4 and msgs[4]["ReplyNext"] == 0
    for n in (3, 4):
        assert msgs[n]["ReplyTo"] == 1
        assert js.subfield(msgs[n], REPLY) == parent_id
        assert js.subfield(msgs[n], SUBJECT) == "Re: Old topic"
    assert msgs[3]["text"].decode("cp437").startswith("First answer.")

    # jamnntpd (its index fault: it sees our messages 1 and 3 as articles
    # 1 and 2) names the parent in the reply's References header.
    srv = js.JamNntpd(os.path.join(root, "..", "nntp"), {"GENERAL": ms.base_path(root, "general")})
    try:
        c = js.Nntp(srv.port)
        heads = {}
        assert c.cmd("GROUP GENERAL").startswith("211")
        for n in (1, 2):
            assert c.cmd("HEAD %d" % n).startswith("221")
            heads[n] = {k.lower(): v for k, _, v in
                        (l.decode("latin-1").partition(": ") for l in c.block())}
        c.close()
    finally:
        srv.stop()
    assert heads[2]["subject"] == "Re: Old topic"
    assert heads[1]["message-id"] and heads[2]["references"] == heads[1]["message-id"]


def test_a_reply_into_a_circular_chain_ends(root):
    path = ms.base_path(root, "general")
    js.jam("message", path, "Bob", "All", "Loop one", "public", "A.")
    js.jam("message", path, "Bob", "All", "Loop two", "public", "B.")
    js.jam("link", path, 1, 3)
    # 3 -> 4 -> 3: a chain in a circle, as foreign tools can leave it.
    b = base(root)
    jhr = bytearray(open(path + ".jhr", "rb").read())
    offsets = {n: b["index"][n - b["header"]["BaseMsgNum"]][1] for n in (3, 4)}
    struct.pack_into("<I", jhr, offsets[3] + REPLY_NEXT, 4)
    struct.pack_into("<I", jhr, offsets[4] + REPLY_NEXT, 3)
    open(path + ".jhr", "wb").write(jhr)
    ann = gs.logged_on(root, "Ann")
    read_from(ann, 1)
    reply(ann, "Into the loop.")
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    msgs = base(root)["messages"]
    assert 5 in msgs and msgs[5]["ReplyTo"] == 1
    assert (msgs[3]["ReplyNext"], msgs[4]["ReplyNext"]) == (4, 3)


def test_a_move_into_a_base_that_refuses_writes_keeps_the_source(root):
    archive = ms.base_path(root, "archive")
    js.jam("create", archive)
    os.remove(archive + ".jdt")
    os.symlink("/dev/full", archive + ".jdt")
    ann = gs.logged_on(root, "Ann")
    read_from(ann, 2)
    ann.proc.send("M")
    ann.answer("quit): ", "2")
    ann.expect("Target base: Archive")
    ann.expect("Message aborted.")
    ann.expect(PROMPT)
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    assert sorted(base(root)["messages"]) == [1, 2]
    assert os.path.getsize(archive + ".jdx") == 0  # (.jdt is /dev/full: never read it)


def test_copy_and_move_write_the_target_and_a_move_deletes_the_source(root):
    js.jam("create", ms.base_path(root, "archive"))
    ann = gs.logged_on(root, "Ann")
    read_from(ann, 1)
    ann.proc.send("F")
    ann.answer("quit): ", "2")
    ann.expect(PROMPT)
    ann.proc.send("M")
    ann.answer("quit): ", "2")
    ann.expect(PROMPT)
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    assert sorted(base(root)["messages"]) == [2]
    copied = base(root, "archive")["messages"]
    assert [js.subfield(m, SUBJECT) for m in copied.values()] == ["Re: Re: Old topic"] * 2
    assert all(m["text"].decode("cp437").startswith("The parent.") for m in copied.values())


ATTRIBUTE, SENT = 52, 0x10  # JAMHEADERTYPE Attribute; MSG_SENT


def test_edit_changes_the_subject_and_un_sending_erases_the_export_pointer(root):
    # General becomes an echomail base (Base Type 1 at offset 260).
    mb = bytearray(open(gs.data(root, "mbases.dat"), "rb").read())
    mb[ms.MBASE_SIZE + 260] = 1
    open(gs.data(root, "mbases.dat"), "wb").write(mb)
    path = ms.base_path(root, "general")
    b = base(root)
    off = b["index"][0][1]
    jhr = bytearray(open(path + ".jhr", "rb").read())
    struct.pack_into("<I", jhr, off + ATTRIBUTE, struct.unpack_from("<I", jhr, off + ATTRIBUTE)[0] | SENT)
    open(path + ".jhr", "wb").write(jhr)
    open(path + ".xlr", "wb").write(b"\0" * 8)
    msgid = js.subfield(b["messages"][1], MSGID)

    ann = gs.logged_on(root, "Ann")
    read_from(ann, 1)
    ann.proc.send("E")
    ann.answer("Continue editing?", "Y")
    ann.answer("Choice: ", "C")
    ann.answer("Choice: ", "B")
    ann.answer("New subject: ", "\x15Edited topic\r")
    ann.answer("Choice: ", "Q")
    ann.answer("Save your changes? ", "Y")
    ann.expect(PROMPT)
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    m = base(root)["messages"][1]
    assert js.subfield(m, SUBJECT) == "Edited topic"
    assert not m["Attribute"] & SENT
    assert js.subfield(m, MSGID) == msgid
    assert m["text"].decode("cp437").startswith("The parent.")
    assert not os.path.exists(path + ".xlr")


def test_the_thread_view_over_circular_links_lists_what_the_caller_may_read(root):
    path = ms.base_path(root, "general")
    js.jam("message", path, "Bob", "Zed Zulu", "Secret branch", "private", "Only for Zed.")
    js.jam("message", path, "Zed Zulu", "All", "Third word", "public", "More.")
    b = base(root)
    jhr = bytearray(open(path + ".jhr", "rb").read())
    off = {n: b["index"][n - b["header"]["BaseMsgNum"]][1] for n in (1, 2, 3, 4)}
    # 1 -> 2 -> 3 (private to others) -> 4 -> 2 again: the siblings run in a circle.
    struct.pack_into("<I", jhr, off[1] + 28, 2)
    for n, nxt in ((2, 3), (3, 4), (4, 2)):
        struct.pack_into("<I", jhr, off[n] + 24, 1)
        struct.pack_into("<I", jhr, off[n] + REPLY_NEXT, nxt)
    open(path + ".jhr", "wb").write(jhr)
    ann = gs.logged_on(root, "Ann")
    read_from(ann, 1)
    ann.proc.send(">")
    ann.expect("Thread Viewer")
    ann.pump(0.5)
    rows = [l for l in ann.text().splitlines() if l[3:8].strip().isdigit()]
    assert [int(r[3:8]) for r in rows] == [1, 2, 4], ann.text()
    assert "Secret branch" not in ann.text()
    ann.proc.send("\x1b[B\r")   # down to message 2, Enter: it is shown
    ann.expect(PROMPT)
    ann.pump(0.3)
    assert "Subj : Second" in ann.transcript[ann.transcript.rindex("Thread Viewer"):]
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
