# ctest-shards: 2
"""QWK offline mail through a real local node: OD packs the new messages
into KELVOX.qwk in the local QWK folder, read back with zipfile and struct
from the QWK layout and opened in multimail; OU posts a reply packet from
the local REP folder, made by multimail or by hand."""
import os
import re
import struct
import subprocess

import pytest

import jam_support as js
import prot_support as ps
import qwk_support as qs

THIRTY = "A subject of thirty characters"


@pytest.fixture
def root(tmp_path):
    r = qs.make_root()
    qs.post(r, "general", "Zed Zulu", "All", "Hello everyone", "First message")
    qs.post(r, "general", "Zed Zulu", "Ann", THIRTY, "To Ann")
    qs.post(r, "general", "Zed Zulu", "Carol", "Private", "Not for Ann", private=True)
    qs.post(r, "general", "Zed Zulu", "All", "Third", "Last one")
    qs.post(r, "netmail", "Zed Zulu", "Ann", "Netmail", "Net text")
    yield r
    qs.ls.remove_root(r)


def set_qwke(root, on):
    path = os.path.join(root, "data", "users.dat")
    with open(path, "r+b") as f:
        f.seek(1403)
        f.write(bytes([1 if on else 0]))


def last_read(root, file_name, perm):
    path = qs.base(root, file_name) + ".jlr"
    raw = open(path, "rb").read() if os.path.exists(path) else b""
    for i in range(0, len(raw) - 15, 16):
        crc, user, last, high = struct.unpack_from("<IIII", raw, i)
        if user == perm:
            return last
    return 0


def test_plain_qwk_packet_laid_out_as_the_tables_say(root):
    packet = qs.download(root)
    listing = subprocess.run(["unzip", "-l", packet], capture_output=True, text=True).stdout
    for name in ("messages.dat", "control.dat", "door.id", "002.ndx", "personal.ndx", "qlr.dat"):
        assert name in listing
    m = qs.members(packet)
    assert not any(n.endswith("004.ndx") or n == "toreader.ext" for n in m)

    control = m["control.dat"].decode("cp437").split("\r\n")
    assert control[:5] == ["Kelvox BBS", "", "", "Sysop", "0,KELVOX"]
    assert control[6:11] == ["Ann", "", "0", "3", "3"]
    # Every base the caller may read but the netmail base, by permanent index.
    assert control[11:19:2] == ["1", "2", "3", "5"]
    assert control[12] == "Local BBS E-M" and control[14] == "General"

    dat = m["messages.dat"]
    assert dat[:34] == b"Produced By Kelvox BBS v1.12 A48. " and len(dat) % 128 == 0
    heads = qs.headers(dat)
    assert [(h["number"], h["to"], h["subject"]) for h in heads] == [
        (1, "All", "Hello everyone"), (2, "Ann", THIRTY[:25]), (4, "All", "Third")]
    assert [h["pos"] for h in heads] == [1, 2, 3]
    assert all(h["conf"] == 2 and h["flag"] == 0xFF and h["blocks"] == 2 for h in heads)
    assert heads[0]["text"].rstrip(b" ") == b"First message\xe3"
    # Index values: the header block numbers, counted from the producer block.
    assert m["002.ndx"] == b"".join(qs.msb(h["block"]) + b"\x02" for h in heads)
    assert m["002.ndx"][:4] == b"\x00\x00\x00\x81"
    assert m["personal.ndx"] == qs.msb(3) + b"\x02"
    # qlr.dat: base records from 1 and the last message packed.
    qlr = [struct.unpack_from("<Hi", m["qlr.dat"], i) for i in range(0, len(m["qlr.dat"]), 6)]
    assert (2, 4) in qlr
    perm = struct.unpack_from("<i", open(os.path.join(root, "data", "users.dat"), "rb").read(), 0)[0]
    assert last_read(root, "general", perm) == 4
    assert "chat.tmp" not in m


def test_qwke_packet_carries_netmail_long_subjects_and_area_flags(root):
    set_qwke(root, True)
    m = qs.members(qs.download(root, update=False))
    heads = qs.headers(m["messages.dat"])
    net = [h for h in heads if h["conf"] == 4]
    assert [(h["sender"], h["to"]) for h in net] == [("Zed Zulu@0:0/0", "Ann@0:0/0")]
    long = [h for h in heads if h["number"] == 2 and h["conf"] == 2][0]
    assert long["text"].startswith(b"Subject: " + THIRTY.encode() + b"\xe3\xe3To Ann\xe3")
    ext = m["toreader.ext"].decode().split("\r\n")
    assert ext[0] == "ALIAS Ann"
    assert "AREA 4 pPHN" in ext and "AREA 5 aOHBRZL" in ext and "AREA 2 aOHE" in ext
    assert "004.ndx" in m


def test_nothing_new_makes_no_packet(root):
    qs.download(root)
    os.remove(os.path.join(qs.qwk_folder(root), "KELVOX.qwk"))
    assert qs.download(root) is None
    assert not os.path.exists(os.path.join(qs.qwk_folder(root), "KELVOX.qwk"))


def test_multimail_reads_the_packet(root, tmp_path):
    packet = qs.download(root)
    home = str(tmp_path / "mm")
    os.makedirs(home + "/up")
    mm = qs.MultiMail(home, qs.qwk_folder(root), home + "/up")
    try:
        mm.start(packet)
        s = mm.wait("Letters addressed to you")
        assert "Name: Kelvox BBS" in s and "Sysop: Sysop" in s
        # Areas and counts as control.dat and the index files give them.
        assert re.search(r"2  General\s+3\s+3", s), s
        assert re.search(r"Letters addressed to you\s+1\s+1", s), s
        assert re.search(r"5  Sysop Notes\s+\.", s) and "Netmail" not in s
        mm.keys("Home", "Down", "Down", "Down", "Enter")
        s = mm.wait("Zed Zulu")
        assert THIRTY[:25] in s and "Hello everyone" in s and "Third" in s
        assert "Not for Ann" not in s and "Private" not in s
        # The first letter by subject, with the date its header block holds.
        head = [h for h in qs.headers(qs.members(packet)["messages.dat"]) if h["number"] == 2][0]
        mm.keys("Enter")
        s = mm.wait("Subj: " + THIRTY[:25])
        assert "From: Zed Zulu" in s and "To: Ann" in s and "To Ann" in s
        assert "Date: %s %s" % (head["date"].replace("/", "-"), head["time"]) in s
    finally:
        mm.stop()


# --- Reply packets ---------------------------------------------------------------

def perm_of_ann(root):
    return struct.unpack_from("<i", open(os.path.join(root, "data", "users.dat"), "rb").read(), 0)[0]


def qwk_scan(root, file_name):
    perm = perm_of_ann(root)
    return [q for p, n, q in qs.ms.scans(root, file_name) if p == perm]


def texts(msg):
    return [l for l in msg["lines"] if not l.startswith("\x01")]


def test_hand_made_reply_packet_posts_controls_and_refuses(root):
    replies = [
        qs.rep_message(2, "Zed Zulu", "Re: Hello", ["Thanks!", "--- Reader 1.0"], reply=" 1"),
        qs.rep_message(2, "Header Name", "Short", ["To: Someone Else", "Subject: " + THIRTY + " too",
                                                   "", "", "Body"], reply="99"),
        qs.rep_message(3, "All", "Local news", ["\x01PID: fake", "Plain"]),
        qs.rep_message(3, "KELVOXQWK", "ADD", [""]),
        qs.rep_message(2, "KELVOXQWK", "DROP", [""]),
        qs.rep_message(3, "kelvoxqwk", "add", ["never posted"]),
        qs.rep_message(5, "Sysop", "No access", ["refused"]),
        qs.rep_message(4, "Bob", "No address", ["refused"]),
        qs.rep_message(4, "Bob Net@1:2/7", "Netmail out", ["Hi Bob"]),
        qs.rep_message(77, "Nobody", "No base", ["refused"]),
    ]
    qs.write_rep(root, qs.rep_msg_file(replies))
    for base in ("localchat", "sysnotes"):
        qs.post(root, base, "Zed Zulu", "All", "Seed", "Seed text")
    # Ann has no QWK scan on Local Chat yet, and General is on.
    out = qs.upload(root)
    assert "Replies imported 4, refused 3, bases added 1, bases dropped 1." in out

    general = qs.dump(root, "general")[4:]
    assert [(m["from"], m["to"], m["subj"]) for m in general] == [
        ("Ann", "Zed Zulu", "Re: Hello"), ("Ann", "Someone Else", THIRTY + " too")]
    assert texts(general[0]) == ["Thanks!", "___ Reader 1.0", "",
                                 "--- Kelvox BBS/QWK v1.12 A48 (Linux/64)",
                                 " * Origin: Kelvox test system"]
    assert any(l.startswith("\x01MSGID: 1:2/3 ") for l in general[0]["lines"])
    assert any(l.startswith("\x01TZUTC: ") for l in general[0]["lines"])
    # The empty line after the extension lines goes, the second one stays.
    assert texts(general[1])[:2] == ["", "Body"]
    b = js.read_base(qs.base(root, "general"))
    assert [b["messages"][n]["ReplyTo"] for n in (5, 6)] == [1, 0]

    local = qs.dump(root, "localchat")[1:]
    assert [(m["to"], m["subj"], texts(m)) for m in local] == [("All", "Local news", ["PID: fake", "Plain"])]
    assert any(l.startswith("\x01MSGID: ") for l in local[0]["lines"])

    net = qs.dump(root, "netmail")[1:]
    assert [(m["to"], m["dest"], m["subj"]) for m in net] == [("Bob Net", "1:2/7", "Netmail out")]
    assert qwk_scan(root, "localchat") == [1] and qwk_scan(root, "general") == [0]

    log = qs.log_text(root)
    assert ".REP Base ID5 not found or user has no access" in log
    assert ".REP Base ID77 not found or user has no access" in log
    assert ".REP netmail missing valid address" in log
    assert not os.path.exists(os.path.join(qs.qwk_folder(root), "..", "temp1", "qwkrep"))


def test_todoor_ext_adds_and_drops_bases(root):
    qs.write_rep(root, qs.rep_msg_file([]), extra=[("TODOOR.EXT", "AREA 3 a\r\nAREA 2 D\r\nAREA 5 aD\r\n")])
    out = qs.upload(root)
    assert "Replies imported 0, refused 0, bases added 2, bases dropped 2." in out
    assert qwk_scan(root, "localchat") == [1]
    assert qwk_scan(root, "general") == [0]
    assert qwk_scan(root, "sysnotes") == [0]


def symlink_member(name, target):
    info = qs.zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = (0o120777 << 16)
    return info, target


@pytest.mark.parametrize("member", ["../x", "/x", "link"])
def test_reply_packet_with_a_hostile_member_is_refused(root, member):
    good = qs.rep_msg_file([qs.rep_message(2, "All", "Good", ["Good text"])])
    outside = os.path.join(os.path.dirname(root), "x")
    extra = [symlink_member("KELVOX.MSG", outside)] if member == "link" else [(member, "evil")]
    qs.write_rep(root, None if member == "link" else good, extra=extra)
    out = qs.upload(root)
    assert "The packet holds no messages file." in out
    assert len(qs.dump(root, "general")) == 4
    for path in (outside, os.path.join(root, "x"), os.path.join(root, "temp1", "x")):
        assert not os.path.exists(path)


@pytest.mark.parametrize("count, imported, refused, last_text", [
    ("0", 1, 2, None),        # refused as one block: its text block is read as a header
    ("abc", 1, 2, None),
    ("999999", 2, 0, "Bad count text"),  # the text runs to the end of the file
])
def test_block_counts_from_the_packet(root, count, imported, refused, last_text):
    good = qs.rep_message(2, "All", "Good", ["Good text"])
    bad = qs.rep_message(2, "All", "Bad", ["Bad count text"], blocks_field=count)
    qs.write_rep(root, qs.rep_msg_file([good, bad]))
    out = qs.upload(root)
    assert "Replies imported %d, refused %d," % (imported, refused) in out
    posted = qs.dump(root, "general")[4:]
    assert posted[0]["subj"] == "Good"
    if last_text:
        assert texts(posted[1])[0] == last_text


@pytest.mark.parametrize("name", ["kelvox.rep", "KELVOX.REP"])
def test_replies_go_to_the_conferences_the_packet_numbers(root, name):
    """control.dat lists the e-mail base as 1 and General as 2 (above); a
    reply packet found whatever the case of its name goes by the same."""
    qs.write_rep(root, qs.rep_msg_file([qs.rep_message(1, "Sysop", "To one", ["Mail"]),
                                        qs.rep_message(2, "All", "To two", ["Public"])]), name=name)
    out = qs.upload(root)
    assert "Replies imported 2, refused 0," in out
    assert [(m["to"], m["subj"]) for m in qs.dump(root, "email")][-1:] == [("Sysop", "To one")]
    assert [m["subj"] for m in qs.dump(root, "general")[4:]] == ["To two"]


def test_reply_packet_of_another_system_is_refused(root):
    qs.write_rep(root, qs.rep_msg_file([qs.rep_message(2, "All", "Good", ["x"])], packet_id="OTHERBBS"))
    out = qs.upload(root)
    assert "That packet is not for this BBS." in out
    assert len(qs.dump(root, "general")) == 4


def test_multimail_reply_new_message_add_and_drop_round_trip(root, tmp_path):
    """A reply, a new message in Local Chat, the e-mail base added and
    General dropped, written by mm into the local REP folder and posted by OU."""
    packet = qs.download(root)
    home = str(tmp_path / "mm")
    mm = qs.MultiMail(home, qs.qwk_folder(root), qs.qwk_folder(root), reply_text="Written in mm")
    try:
        mm.start(packet)
        mm.wait("Letters addressed to you")
        # The area list: REPLY, PERS, 1, 2 General, 3 Local Chat, 5 Sysop Notes.
        mm.keys("Home", "Down", "Down", "Down", "Enter")
        mm.wait("Hello everyone")
        mm.keys("Home", "Enter")          # the first letter by subject: to Ann
        mm.wait("Subj: " + THIRTY[:25])
        mm.keys("r")
        mm.wait("Reply goes to area")
        mm.keys("Enter")                  # General
        mm.wait("Subj: ")
        mm.keys("Enter")
        mm.wait("Make letter private?")
        mm.keys("Enter")                  # no: the editor runs
        wait_editor(home, 1)
        mm.keys("q", "q")
        mm.wait("Letters written by you")
        mm.keys("Home", "Down", "Down", "Down", "Down", "e")
        mm.wait("Subj: ")
        mm.keys("New topic", "Enter")
        mm.wait("Make letter private?")
        mm.keys("Enter")
        wait_editor(home, 2)
        mm.wait("Letters written by you")
        mm.keys("Home", "Down", "Down", "s")
        mm.keys("Home", "Down", "Down", "Down", "u", "q")
        wait_gone(mm)
    finally:
        mm.stop()
    assert os.path.exists(os.path.join(qs.qwk_folder(root), "kelvox.rep"))
    out = qs.upload(root)
    assert "Replies imported 2, refused 0, bases added 1, bases dropped 1." in out, out[-1500:]
    general = qs.dump(root, "general")[4:]
    assert [(m["from"], m["to"], m["subj"]) for m in general] == [("Ann", "Zed Zulu", THIRTY[:25])]
    assert texts(general[0])[0] == "Written in mm"
    # multimail's own tear line turned into text, then ours and the origin.
    assert texts(general[0])[-3:] == ["", "--- Kelvox BBS/QWK v1.12 A48 (Linux/64)",
                                      " * Origin: Kelvox test system"]
    assert js.read_base(qs.base(root, "general"))["messages"][5]["ReplyTo"] == 2
    local = qs.dump(root, "localchat")
    assert [(m["to"], m["subj"]) for m in local] == [("All", "New topic")]
    assert not any(l.startswith("---") or "Origin" in l for l in texts(local[0]))
    assert qwk_scan(root, "email") == [1] and qwk_scan(root, "general") == [0]


def wait_editor(home, runs, timeout=20):
    """Waits until the editor script has run that many times and mm is back."""
    import time
    log = os.path.join(home, "editor.log")
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(log) and len(open(log).read().splitlines()) >= runs:
            time.sleep(1.0)
            return
        time.sleep(0.2)
    raise AssertionError("the editor did not run")


def wait_gone(mm, timeout=20):
    import time
    end = time.time() + timeout
    while time.time() < end and mm.alive():
        time.sleep(0.3)
    assert not mm.alive(), mm.screen()


def test_remote_od_and_ou_over_zmodem_with_rz_and_sz(root, tmp_path):
    # The caller's default protocol: the built-in ZMODEM.
    with open(os.path.join(root, "data", "users.dat"), "r+b") as f:
        f.seek(1402)
        f.write(b"Z")
    down = tmp_path / "down"
    down.mkdir()
    c = qs.ls.Caller(root)
    qs.ls.log_on(c, "Ann", "Secret12")
    qs.ls.to_menu(c, qs.gs.SELECTION)
    qs.gs.command(c, "D")
    c.expect("Building the packet")
    ps.line_peer(c, ["rz", "-vv"], str(down))
    c.expect("Sent KELVOX.qwk.")
    c.expect("last-read pointers")
    c.proc.send("Y")
    qs.gs.back_at_menu(c)
    heads = qs.headers(qs.members(str(down / "KELVOX.qwk"))["messages.dat"])
    assert [h["number"] for h in heads] == [1, 2, 4]
    assert not os.path.exists(os.path.join(root, "temp1", "KELVOX.qwk"))

    up = tmp_path / "up"
    up.mkdir()
    rep = qs.rep_msg_file([qs.rep_message(3, "All", "Over ZMODEM", ["Sent with sz"])])
    import zipfile
    with zipfile.ZipFile(str(up / "kelvox.rep"), "w") as z:
        z.writestr("KELVOX.MSG", rep)
    qs.gs.command(c, "U")
    c.expect("Protocol")
    c.proc.send("Z")
    c.expect("(A)bort: ")  # sz starts once the prompt shows, as a caller starts it
    ps.line_peer(c, ["sz", "-vv", "kelvox.rep"], str(up))
    c.expect("Replies imported 1, refused 0, bases added 0, bases dropped 0.")
    qs.gs.back_at_menu(c)
    qs.gs.log_off(c)
    assert [(m["subj"], texts(m)) for m in qs.dump(root, "localchat")] == [("Over ZMODEM", ["Sent with sz"])]
    assert not os.path.exists(os.path.join(root, "temp1", "kelvox.rep"))
