# ctest-shards: 2
"""Posting through a real node on a pseudo-terminal: a plain-text caller with
the line editor posts into a local base, an echomail base on address slot 2
and a netmail base, and sends e-mail to a caller on a second node. The JAM
files are read with struct from the layout tables; crashmail judges what we
wrote by exporting it."""
import os
import shutil
import struct
import subprocess
import threading

import pytest

import general_support as gs
import jam_support as js
import kutil_support as ks
import logon_support as ls
import msgbase_support as ms

MENU = [
    ("1", "MA", "2"),
    ("2", "MA", "3"),
    ("3", "MA", "4"),
    ("P", "MP", ""),
    ("N", "MP", "/TO:Nick_Node /ADDR:2:250/7"),
    ("K", "MP", "/TO:Nick_Node"),
    ("L", "ML", ""),
    ("D", "MF", ""),
    ("M", "MM", ""),
    ("Y", "MW", "/TO:sysop /SUBJ:Help_me"),
    ("U", "MC", "/UNREAD"),
    ("W", "MW", "/TO:Bob /SUBJ:Hello_Bob"),
    ("X", "MX", "big.txt;2;Sysop;All;Big file"),
    ("C", "MC", ""),
    ("V", "MV", ""),
    ("G", "GH", ""),
]

# (permanent index, name, file name, List ACS, new scan); kinds patched below.
BASES = [
    (2, "Local Talk", "local", "", 1),
    (3, "Echo Talk", "echo", "", 1),
    (4, "Netmail", "netmail", "", 1),
]
NET_TYPE, NET_ADDR, ORIGIN, ECHO_TAG, FLAGS = 260, 454, 455, 585, 577
CFG_CREATE_SEM, CFG_NETADDRESS, CFG_SEM_PATH = 2371, 2373, 584

# JAM subfield ids and attribute bits (the JAM format document).
OADDRESS, DADDRESS, SENDER, RECEIVER, MSGID, REPLY, SUBJECT, TZUTC = 0, 1, 2, 3, 4, 5, 6, 2004
LOCAL, PRIVATE = 0x1, 0x4
TYPELOCAL, TYPEECHO, TYPENET = 0x800000, 0x1000000, 0x2000000
TEAR = "--- Kelvox BBS v1.12 A48 (Linux/64)"


def patch_base(root, record, **fields):
    path = gs.data(root, "mbases.dat")
    raw = bytearray(open(path, "rb").read())
    at = record * ms.MBASE_SIZE
    for name, value in fields.items():
        off = {"net_type": NET_TYPE, "net_addr": NET_ADDR}.get(name)
        if off is not None:
            raw[at + off] = value
        elif name == "origin":
            ms.put_pstr(raw, at + ORIGIN, 50, value)
        elif name == "tag":
            ms.put_pstr(raw, at + ECHO_TAG, 40, value)
    open(path, "wb").write(raw)


def patch_cfg(root, addresses, create_sem=1):
    path = os.path.join(root, "kelvox.dat")
    raw = bytearray(open(path, "rb").read())
    raw[CFG_CREATE_SEM] = create_sem
    for i, addr in enumerate(addresses):
        struct.pack_into("<4H", raw, CFG_NETADDRESS + 8 * i, *addr)
    open(path, "wb").write(raw)


def sem_folder(root):
    rec = open(os.path.join(root, "kelvox.dat"), "rb").read()
    return ms.pstr(rec, CFG_SEM_PATH)


def semaphores(root):
    folder = sem_folder(root)
    return sorted(f for f in os.listdir(folder) if f.endswith(".out")) if os.path.isdir(folder) else []


@pytest.fixture
def root(tmp_path):
    root = ms.make_root()
    ms.write_bases(root, BASES)
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    patch_base(root, 2, net_type=1, net_addr=2, tag="KELVOX.TEST", origin="Kelvox test system")
    patch_base(root, 3, net_type=3, net_addr=2, origin="Kelvox test system")
    patch_cfg(root, [(1, 100, 1, 0), (2, 200, 1, 0)])
    ls.add_user(root, "Ann", "Secret12")
    ls.add_user(root, "Bob", "Secret12")
    for i in range(len(ls.users(root))):
        ls.set_field(root, i, "EditType", 0)  # the line editor
    yield root
    ls.remove_root(root)


def messages(root, file_name):
    return js.read_base(ms.base_path(root, file_name))["messages"]


def sub(msg, lo):
    return js.subfield(msg, lo)


def tz_of(msg):
    """The time zone a peer kept: its own subfield, or a kludge subfield."""
    for lo, data in msg["subfields"]:
        text = data.decode("latin-1")
        if lo == TZUTC:
            return text
        if lo == 2000 and text.startswith("TZUTC: "):
            return text[7:]
    return ""


def text_lines(msg):
    return msg["text"].decode("cp437").split("\r")


def write_text(caller, lines, end="/S"):
    caller.expect("columns. Type /")
    caller.pump(0.3)
    for line in lines:
        caller.proc.send(line + "\r")
        caller.pump(0.1)
    caller.proc.send(end + "\r" if end != "/S" else "/S")


def post(caller, key, subject, lines, to=None):
    gs.command(caller, key)
    if to is not None:
        caller.answer("To: ", to + "\r")
    if subject is not None:
        caller.answer("Subject: ", subject + "\r")
    write_text(caller, lines)


def test_local_echomail_and_netmail_posts_carry_their_kludges_and_lines(root):
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "1")
    ann.expect(gs.SELECTION)
    post(ann, "P", "Local hello", ["First line of a local post."], to="")
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    assert semaphores(root) == []

    gs.command(ann, "2")
    ann.expect(gs.SELECTION)
    post(ann, "P", "Echo hello", ["An echomail post."], to="")
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    assert semaphores(root) == ["echomail.out"]

    gs.command(ann, "3")
    ann.expect(gs.SELECTION)
    post(ann, "N", "Net hello", ["A netmail letter."])
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    assert semaphores(root) == ["echomail.out", "netmail.out"]
    gs.log_off(ann)

    (local,) = messages(root, "local").values()
    assert sub(local, SENDER) == "Ann" and sub(local, RECEIVER) == "All"
    assert sub(local, SUBJECT) == "Local hello"
    assert local["Attribute"] & (LOCAL | TYPELOCAL) == LOCAL | TYPELOCAL
    assert not local["Attribute"] & PRIVATE
    assert sub(local, MSGID).startswith("0:0/0 ") and sub(local, TZUTC)
    assert text_lines(local)[:1] == ["First line of a local post."]
    assert not any(l.startswith("---") or "Origin" in l for l in text_lines(local))

    (echo,) = messages(root, "echo").values()
    assert echo["Attribute"] & TYPEECHO
    assert sub(echo, OADDRESS) == "2:200/1"
    msgid = sub(echo, MSGID).split()
    assert msgid[0] == "2:200/1" and len(msgid[1]) == 8
    tz = sub(echo, TZUTC)
    assert len(tz) == 4 and tz.lstrip("-").isdigit()
    lines = text_lines(echo)
    assert lines[:3] == ["An echomail post.", "", TEAR]
    assert lines[3] == " * Origin: Kelvox test system (2:200/1)"

    (net,) = messages(root, "netmail").values()
    assert net["Attribute"] & (TYPENET | PRIVATE) == TYPENET | PRIVATE
    assert sub(net, RECEIVER) == "Nick Node"
    assert sub(net, DADDRESS) == "2:250/7" and sub(net, OADDRESS) == "2:200/1"
    assert text_lines(net)[3] == " * Origin: Kelvox test system (2:200/1)"

    # crashmail exports both: the echomail in a packet for the link, the
    # netmail routed through the hub with its own destination.
    tmp = os.path.join(root, "..", "cm-out")
    cm = js.CrashMail(tmp, {"KELVOX.TEST": ms.base_path(root, "echo")}, aka="2:200/1",
                      link="2:200/2", netmail=ms.base_path(root, "netmail"),
                      extra=['ROUTE "2:*/*.*" 2:200/2.0 2:200/1.0'])
    rc, out = cm.run("SCAN")
    assert rc == 0 and "2 messages exported" in out, out
    out_dir = os.path.join(tmp, "out")
    routed = read_packet(open(os.path.join(out_dir, "00c80002.out"), "rb").read())
    assert [(m["to"], m["dest"], m["orig"]) for m in routed] == [("Nick Node", (250, 7), (200, 1))]
    body = routed[0]["body"].split("\r")
    assert "\x01MSGID: " + sub(net, MSGID) in body and TEAR in body
    assert " * Origin: Kelvox test system (2:200/1)" in body
    pkts = [f for f in os.listdir(out_dir) if f.endswith(".pkt")]
    (echoed,) = [m for p in pkts for m in read_packet(open(os.path.join(out_dir, p), "rb").read())]
    body = echoed["body"].split("\r")
    assert body[0] == "AREA:KELVOX.TEST" and "\x01MSGID: " + sub(echo, MSGID) in body
    assert TEAR in body and " * Origin: Kelvox test system (2:200/1)" in body

    # Tossed into crashmail's own base, the echomail keeps them. (crashmail's
    # export leaves TZUTC out: its JAM library knows no subfield 2004.)
    back = os.path.join(tmp, "back")
    cm2 = js.CrashMail(os.path.join(tmp, "cm2"), {"KELVOX.TEST": os.path.join(back, "echo")},
                       aka="2:200/2", link="2:200/1")
    os.makedirs(back, exist_ok=True)
    rc, out = cm2.toss(open(os.path.join(out_dir, pkts[0]), "rb").read(), name=pkts[0])
    assert rc == 0, out
    (e2,) = js.read_base(os.path.join(back, "echo"))["messages"].values()
    assert sub(e2, MSGID) == sub(echo, MSGID)
    assert TEAR in text_lines(e2)
    assert " * Origin: Kelvox test system (2:200/1)" in text_lines(e2)


def read_packet(raw):
    """The messages of a type 2 packet (FTS-0001): after the 58-byte packet
    header, each message header of seven words and a 20-byte date, then
    to, from, subject and body, each ending in a zero byte."""
    out, at = [], 58
    while at + 2 <= len(raw) and struct.unpack_from("<H", raw, at)[0] == 2:
        _, onode, dnode, onet, dnet, attr, _ = struct.unpack_from("<7H", raw, at)
        at += 14 + 20
        fields = []
        for _ in range(4):
            end = raw.index(b"\0", at)
            fields.append(raw[at:end].decode("cp437"))
            at = end + 1
        out.append(dict(to=fields[0], sender=fields[1], subj=fields[2], body=fields[3],
                        orig=(onet, onode), dest=(dnet, dnode), attr=attr))
    return out


def test_email_to_a_caller_on_another_node_sends_that_node_one_message(root):
    bob = gs.logged_on(root, "Bob")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "W")
    ann.expect("Writing to Bob.")
    write_text(ann, ["Hi Bob, this is e-mail."])
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    bob.expect("Ann sent you e-mail: Hello Bob")
    bob.expect("[Press any key to continue]")
    bob.pump(1.0)
    assert bob.transcript.count("sent you e-mail") == 1
    assert "sent you e-mail" not in ann.transcript
    gs.log_off(ann)
    mail = [m for m in messages(root, ms.pstr(gs.records(root, "mbases.dat", ms.MBASE_SIZE)[0], 138))
            .values()]
    assert [(sub(m, SENDER), sub(m, RECEIVER), sub(m, SUBJECT)) for m in mail] == [
        ("Ann", "Bob", "Hello Bob")]
    assert mail[0]["Attribute"] & PRIVATE
    assert ls.field(gs.user_by_handle(root, "Ann"), "Emails") == 1
    # Bob checks his mail: one unread message listed.
    bob.proc.send("\r")  # past the node message's pause
    bob.expect(gs.SELECTION)
    gs.command(bob, "C")
    bob.expect("Checking your e-mail")
    bob.expect("Ann")
    # The count reads right for one message.
    bob.expect("Messages for you: 1, unread: 1.")
    bob.answer("Read them now? ", "N")
    bob.expect(gs.SELECTION)
    gs.log_off(bob)


def test_a_failed_write_reports_abort_keeps_a_draft_and_raises_no_semaphore(root):
    echo = ms.base_path(root, "echo")
    js.jam("create", echo)
    os.remove(echo + ".jdt")
    os.symlink("/dev/full", echo + ".jdt")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "2")
    ann.expect(gs.SELECTION)
    post(ann, "P", "Lost words", ["This text must not be lost."], to="")
    ann.expect("Message aborted.")
    ann.expect(gs.SELECTION)
    assert "Message saved." not in ann.transcript
    gs.log_off(ann)
    assert semaphores(root) == []
    drafts = [f for f in os.listdir(os.path.join(root, "data")) if f.startswith("draft_")]
    text = [f for f in drafts if f.endswith(".text")]
    assert len(text) == 1
    assert "This text must not be lost." in open(os.path.join(root, "data", text[0]),
                                                 encoding="cp437").read()
    # (.jdt is /dev/full: reading it would never end.)
    assert os.path.getsize(echo + ".jdx") == 0


def test_a_2500_line_text_file_posts_in_three_parts(root):
    with open(os.path.join(root, "data", "big.txt"), "w") as f:
        f.write("".join("Line %d of the big file\r\n" % i for i in range(1, 2501)))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "X")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    got = list(messages(root, "local").values())
    assert [sub(m, SUBJECT) for m in got] == ["Big file (1/3)", "Big file (2/3)", "Big file (3/3)"]
    assert [len(text_lines(m)) - 1 for m in got] == [1000, 1000, 500]
    assert text_lines(got[2])[0] == "Line 2001 of the big file"
    assert {sub(m, SENDER) for m in got} == {"Sysop"}


NODELIST = os.path.join(os.path.dirname(__file__), "..", "fixtures", "nodelist", "nodelist.txt")
CFG_FORCE_NL = 2368


def crashgetnode(tmp, address):
    """What crashmail's nodelist tools know of an address, blanks for
    underscores as the nodelist's fields are shown."""
    folder = os.path.join(tmp, "cl")
    if not os.path.isdir(folder):
        os.makedirs(folder)
        shutil.copy(NODELIST, os.path.join(folder, "nodelist.txt"))
        open(os.path.join(folder, "cmnodelist.prefs"), "w").write("nodelist.txt\n")
        subprocess.run(["crashlist", folder], check=True, capture_output=True)
    out = subprocess.run(["crashgetnode", address, folder], check=True, capture_output=True,
                         text=True).stdout
    return {k: v.strip().replace("_", " ") for k, _, v in
            (l.partition(":") for l in out.splitlines() if ": " in l)}


@pytest.fixture
def nl_root(root):
    shutil.copy(NODELIST, os.path.join(root, "data", "nodelist.txt"))
    yield root


def set_force(root, on):
    path = os.path.join(root, "kelvox.dat")
    raw = bytearray(open(path, "rb").read())
    raw[CFG_FORCE_NL] = 1 if on else 0
    open(path, "wb").write(raw)


def ask(caller, answer):
    caller.answer("(? for help): ", answer + "\r")


def test_the_netmail_lookup_finds_a_name_confirms_it_and_agrees_with_crashgetnode(nl_root, tmp_path):
    root = nl_root
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "3")
    ann.expect(gs.SELECTION)
    gs.command(ann, "K")
    # Several matches: the list and the count, then the question again.
    ask(ann, "Bergen")
    ann.expect("Address          System")
    ann.expect("Matches: 2.")
    # One match: shown alone and confirmed; "no" asks again.
    ask(ann, "retro")
    ann.expect("2:200/7 Retro Board")
    known = crashgetnode(str(tmp_path), "2:200/7")
    ann.expect("%s, sysop %s" % (known["Location"], known["Sysop"]))
    assert known["Name"] == "Retro Board"
    ann.answer("Send to Nick Node at 2:200/7? ", "N")
    ask(ann, "retro")
    ann.answer("Send to Nick Node at 2:200/7? ", "Y")
    ann.answer("Subject: ", "Looked up\r")
    write_text(ann, ["Found you in the nodelist."])
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    (net,) = messages(root, "netmail").values()
    assert sub(net, DADDRESS) == "2:200/7" and sub(net, RECEIVER) == "Nick Node"


@pytest.mark.parametrize("force", [False, True])
def test_a_typed_address_not_in_the_nodelist_is_taken_only_without_force(nl_root, force):
    root = nl_root
    set_force(root, force)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "3")
    ann.expect(gs.SELECTION)
    gs.command(ann, "K")
    # Words that match nothing and are no address: asked again, at once.
    ask(ann, "zzz")
    if force:
        ann.expect("Matches: 0.")
    ask(ann, "2:999/1")
    assert "Send to Nick Node at ZZZ" not in ann.transcript
    if force:
        ann.expect("Matches: 0.")
        ask(ann, "")          # nothing: the receiver goes, nothing is posted
    else:
        ann.answer("Send to Nick Node at 2:999/1? ", "Y")
        ann.answer("Subject: ", "\r")  # no subject: nothing is posted
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    jdx = ms.base_path(root, "netmail") + ".jdx"
    assert not os.path.exists(jdx) or os.path.getsize(jdx) == 0


def test_the_browser_lists_zones_nets_and_shows_a_lone_match(nl_root, tmp_path):
    root = nl_root
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    ann.answer("Search the node list (? for help): ", "list zone\r")
    ann.expect("Matches: 3.")
    at = ann.transcript.rindex("Address          System")
    part = ann.transcript[at:]
    assert "ZONE       2" in part and "ZONE       3" in part
    ann.answer("(? for help): ", "LIST NET 2\r")
    ann.expect("Matches: 4.")
    part = ann.transcript[ann.transcript.rindex("Address          System"):]
    rows = [" ".join(l.split()[:2]) for l in part.splitlines() if l.split()[:1] in (["ZONE"], ["REGION"], ["NET"])]
    assert rows == ["ZONE 2", "REGION 20", "NET 200", "NET 250"]
    ann.answer("(? for help): ", "LIST NET 3\r")
    ann.expect("Matches: 2.")
    # A lone entry of a zone list is listed before the count.
    ann.answer("(? for help): ", "LIST NET 4\r")
    ann.expect("Matches: 1.")
    part = ann.transcript[ann.transcript.rindex("Address          System"):]
    assert "ZONE       4" in part and "Tiny Zone" in part
    # A lone match in browse mode is shown and the browser asks again.
    ann.answer("(? for help): ", "lonely\r")
    known = crashgetnode(str(tmp_path), "2:250/3")
    ann.expect("2:250/3 %s" % known["Name"])
    ann.expect("%s, sysop %s" % (known["Location"], known["Sysop"]))
    ann.answer("(? for help): ", "\r")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def draft(root, handle, subject, base_index=2):
    """A draft as its files: .info (fields split by ^A), .text."""
    perm = ls.field(gs.user_by_handle(root, handle), "PermIdx")
    name = os.path.join(root, "data", "draft_%d_260101120000" % perm)
    with open(name + ".info", "w", encoding="cp437") as f:
        f.write("\x01".join([str(base_index), "", "1767268800", "All", subject, "0:0/0"]) + "\n")
    with open(name + ".text", "w") as f:
        f.write("Kept for later.\r\n")
    return name


def test_a_resumed_draft_posts_and_is_gone_a_failed_one_stays_as_it_was(root):
    name = draft(root, "Ann", "From a draft")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "D")
    ann.answer("Draft number to post, D to delete or Q to quit: ", "1")
    ann.expect("columns. Type /")
    ann.pump(0.3)
    ann.proc.send("/S")
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    assert not os.path.exists(name + ".info") and not os.path.exists(name + ".text")
    (m,) = messages(root, "local").values()
    assert sub(m, SUBJECT) == "From a draft" and text_lines(m)[0] == "Kept for later."

    # Into a base whose text file refuses writes: the draft stays, no second one.
    echo = ms.base_path(root, "echo")
    js.jam("create", echo)
    os.remove(echo + ".jdt")
    os.symlink("/dev/full", echo + ".jdt")
    name = draft(root, "Ann", "Cannot be written", base_index=3)
    before = open(name + ".text", "rb").read()
    gs.command(ann, "D")
    ann.answer("Draft number to post, D to delete or Q to quit: ", "1")
    ann.expect("columns. Type /")
    ann.pump(0.3)
    ann.proc.send("/S")
    ann.expect("Message aborted.")
    ann.answer("Draft number to post, D to delete or Q to quit: ", "Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    assert open(name + ".text", "rb").read() == before
    assert len([f for f in os.listdir(os.path.join(root, "data")) if f.endswith(".info")]) == 1


def test_mass_mail_to_everybody_writes_one_message_each(root):
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "M")
    ann.answer("Choice: ", "3")
    ann.answer("Subject: ", "To all of you\r")
    write_text(ann, ["A word for everybody."])
    ann.expect("Writing the messages...")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    email = ms.pstr(gs.records(root, "mbases.dat", ms.MBASE_SIZE)[0], 138)
    got = messages(root, email).values()
    handles = [ls.field(u, "Handle") for u in ls.users(root)]
    assert sorted(sub(m, RECEIVER) for m in got) == sorted(handles)
    assert {sub(m, SENDER) for m in got} == {"Ann"}
    assert {sub(m, SUBJECT) for m in got} == {"To all of you"}


def test_a_plain_text_caller_posts_without_escape_codes(root):
    ls.patch_config(root, AskEmulation=2)
    caller = ls.Caller(root)
    caller.answer("Which terminal do you use?", "0")
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    gs.command(caller, "1")
    caller.expect(gs.SELECTION)
    raw = ls.raw_output(caller)
    post(caller, "P", "Plain post", ["Typed on a plain terminal."], to="")
    caller.expect("Message saved.")
    caller.expect(gs.SELECTION)
    assert b"\x1b" not in b"".join(raw)
    gs.log_off(caller)
    (m,) = messages(root, "local").values()
    assert text_lines(m)[0] == "Typed on a plain terminal."


def test_email_to_sysop_goes_to_feedback_to_and_unread_mail_is_listed(root):
    ls.patch_config(root, FeedbackTo="Bob")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "Y")
    ann.expect("Writing to Bob.")
    write_text(ann, ["Please help."])
    ann.expect("Message saved.")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
    email = ms.pstr(gs.records(root, "mbases.dat", ms.MBASE_SIZE)[0], 138)
    (m,) = messages(root, email).values()
    assert (sub(m, RECEIVER), sub(m, SUBJECT)) == ("Bob", "Help me")
    bob = gs.logged_on(root, "Bob")
    gs.command(bob, "U")
    bob.expect("Your e-mail")
    bob.expect("Help me")
    bob.answer("Read them now? ", "N")
    bob.expect(gs.SELECTION)
    gs.log_off(bob)


def test_posts_from_two_nodes_while_packs_run_back_to_back_are_all_kept(root):
    """kutil packs the bases again and again while two nodes post; every
    post the node called saved is in the base once."""
    callers = [gs.logged_on(root, name) for name in ("Ann", "Bob")]
    for c in callers:
        gs.command(c, "1")
        c.expect(gs.SELECTION)
    stop = threading.Event()
    packs = []

    def pack_loop():
        while not stop.is_set():
            packs.append(ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN").returncode)

    packer = threading.Thread(target=pack_loop)
    packer.start()
    saved = []
    try:
        for n in range(6):
            for c, name in zip(callers, ("Ann", "Bob")):
                subject = "%s post %d" % (name, n)
                post(c, "P", subject, ["Written while the base is packed."], to="")
                c.expect("Message saved.")
                c.expect(gs.SELECTION)
                saved.append(subject)
    finally:
        stop.set()
        packer.join()
    for c in callers:
        gs.log_off(c)
    assert packs and set(packs) == {0}
    assert sorted(sub(m, SUBJECT) for m in messages(root, "local").values()) == sorted(saved)
