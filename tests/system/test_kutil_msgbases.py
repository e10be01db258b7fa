"""kutil's message base tasks on bases crashmail tossed: PurgeMessageBases
and PackMessageBases (numbers, last-read, export pointer and reply links
carried over; jamnntpd and crashmail still read the base; kill -9 in the
middle leaves a readable base), PostTextFiles split into parts and
exported by crashmail, and LinkMessages building reply chains.

Known faults of the peers (docs/jam.md): their JAM library reads index
records as 16 bytes, so crashmaint PACK cannot pack a base of more than one
message and jamnntpd serves only the odd-numbered half; crashmail leaves
the upper bytes of ActiveMsgs and ModCounter wrong after a large toss."""
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import time

import pytest

import ftn_support as fs
import jam_support as js
import kutil_support as ks

INI = "[General]\nlogfile=kutil.log\nloglevel=3\n"


def msg_base(idx, name, file_name, base_path, net_type=1, max_msgs=0, max_age=0, flags=0,
             tag="", net_addr=1, origin="Kelvox test"):
    """mbases.dat: Index 0, Name 2, FileName 138, Path 179, NetType 260,
    NetAddr 454, Origin 455, MaxMsgs 508, MaxAge 512, Flags 577, EchoTag 585."""
    rec = bytearray(ks.msg_base(idx, name, file_name, base_path, flags))
    rec[260] = net_type
    rec[454] = net_addr
    rec[455:506] = ks.pstr(origin, 50)
    struct.pack_into("<iH", rec, 508, max_msgs, max_age)
    rec[585:626] = ks.pstr(tag, 40)
    return bytes(rec)


@pytest.fixture
def root():
    r = fs.make_root([fs.echo_node(3, fs.UPLINK, fix_pass="FIXPW")])
    ks.write_ini(r, INI)
    yield r
    shutil.rmtree(r, ignore_errors=True)


def msgs(root):
    return pathlib.Path(root) / "msgs"


def one_local_base(root, name, file_name):
    """mbases.dat of a single local base, its files msgs/<file_name>.*"""
    ks.write_data(root, "mbases.dat", [msg_base(1, name, file_name, str(msgs(root)) + "/", net_type=0)])


def toss_crashwrite(tmp_path, base, count, area="FIDO.TEST"):
    """count messages written by crashwrite, tossed by crashmail into base."""
    cm = js.CrashMail(tmp_path / "cm", {area: str(base)})
    for i in range(1, count + 1):
        w = tmp_path / "cw" / str(i)
        w.mkdir(parents=True)
        (w / "t").write_text("Body %03d\n" % i)
        subprocess.run(["crashwrite", "DIR", str(w), "FROMNAME", "Sender %d" % i, "FROMADDR",
                        "2:200/2", "TONAME", "All", "SUBJECT", "Msg %03d" % i, "AREA", area,
                        "TEXT", str(w / "t"), "PKTFROMADDR", "2:200/2", "PKTTOADDR", "2:200/1"],
                       check=True, capture_output=True)
        (pkt,) = w.glob("*.pkt")
        shutil.move(pkt, tmp_path / "cm" / "in" / ("%08x.pkt" % i))
    code, out = cm.run("TOSS", "NOSECURITY")
    assert code == 0, out
    return cm


def set_header(base, number, **fields):
    """Writes header fields of message number in place (the layout tables)."""
    b = js.read_base(base)
    off = b["index"][number - b["header"]["BaseMsgNum"]][1]
    jhr = bytearray(pathlib.Path(str(base) + ".jhr").read_bytes())
    for k, v in fields.items():
        struct.pack_into("<I", jhr, off + field_offset(k), v)
    pathlib.Path(str(base) + ".jhr").write_bytes(bytes(jhr))


def field_offset(name):
    return {"MSGIDcrc": 16, "REPLYcrc": 20, "ReplyTo": 24, "Reply1st": 28, "ReplyNext": 32,
            "Attribute": 52}[name]


def lastread(*records):
    return b"".join(struct.pack("<IIII", js.jam_crc(n), uid, last, high) for n, uid, last, high in records)


def read_lastread(base):
    raw = pathlib.Path(str(base) + ".jlr").read_bytes()
    return [struct.unpack_from("<IIII", raw, i)[1:] for i in range(0, len(raw), 16)]


def test_purge_to_max_msgs_and_pack_on_a_crashmail_base(root, tmp_path):
    base = msgs(root) / "fidotest"
    toss_crashwrite(tmp_path, base, 130)
    ks.write_data(root, "mbases.dat", [msg_base(1, "Fido test", "fidotest", str(msgs(root)) + "/",
                                                 max_msgs=100, tag="FIDO.TEST")])
    ks.write_users(root, [ks.user(5, "Reader Five"), ks.user(6, "Reader Six")])
    pathlib.Path(str(base) + ".jlr").write_bytes(
        lastread(("reader five", 5, 118, 120), ("reader six", 6, 10, 10), ("outsider", 99, 130, 130)))
    pathlib.Path(str(base) + ".xlr").write_bytes(struct.pack("<I", 125))
    set_header(base, 110, ReplyTo=105)
    set_header(base, 105, Reply1st=110, ReplyNext=20)   # 20 is purged: its link goes
    before = js.read_base(base)
    assert len(before["messages"]) == 130

    r = ks.run(root, "-RUN", "PurgeMessageBases,PackMessageBases", "-NOSCREEN")
    assert r.returncode == 0, r.stdout
    log = ks.log_text(root)
    assert "Purge by max msgs: 100 (130 current)" in log
    assert "Results: Purged 30 messages" in log
    assert "Results: Removed 30 msgs in 1 bases" in log

    after = js.read_base(base)
    assert after["header"]["BaseMsgNum"] == 1
    assert after["header"]["ActiveMsgs"] == 100
    assert sorted(after["messages"]) == list(range(1, 101))
    subjects = [js.subfield(after["messages"][n], js.SUBJECT) for n in range(1, 101)]
    # crashmail tosses the packets in folder order, so the subjects follow
    # the numbers it gave.
    assert subjects == [js.subfield(before["messages"][n], js.SUBJECT) for n in range(31, 131)]
    assert len(set(subjects)) == 100
    for n in range(1, 101):
        old = before["messages"][n + 30]
        new = after["messages"][n]
        assert new["text"] == old["text"] and new["subfields"] == old["subfields"]
        assert new["MSGIDcrc"] == old["MSGIDcrc"] and new["DateWritten"] == old["DateWritten"]
        assert new["MessageNumber"] == n
    assert after["messages"][80]["ReplyTo"] == 75
    assert (after["messages"][75]["Reply1st"], after["messages"][75]["ReplyNext"]) == (80, 0)
    # Last read: 120 -> 90, a purged 10 -> 0, a reader not in users.dat kept.
    assert read_lastread(base) == [(5, 88, 90), (6, 0, 0), (99, 100, 100)]
    assert struct.unpack("<I", pathlib.Path(str(base) + ".xlr").read_bytes()[:4])[0] == 95
    assert not list(msgs(root).glob("$packtemp$*")) and not list(msgs(root).glob("*-packold"))
    assert [m["num"] for m in js.dump(base)] == list(range(1, 101))

    # crashmail tosses on top of the packed base.
    cm = js.CrashMail(tmp_path / "cm2", {"FIDO.TEST": str(base)})
    body = js.echo_body("FIDO.TEST", "2:200/2 0badcafe", ["After the pack"])
    code, out = cm.toss(js.packet([{"from": "Late", "to": "All", "subj": "Late", "body": body}]))
    assert code == 0, out
    assert sorted(js.read_base(base)["messages"]) == list(range(1, 102))

    # jamnntpd: the group and the subjects of what it serves (it serves the
    # odd-numbered half).
    server = js.JamNntpd(tmp_path / "nntp", {"fido.test": str(base)})
    try:
        n = js.Nntp(server.port)
        reply = n.cmd("GROUP fido.test").split()
        assert reply[0] == "211"
        assert n.cmd("XOVER 1-101").startswith("224")
        over = [l.decode("latin-1").split("\t") for l in n.block()]
        assert over
        final = js.read_base(base)["messages"]
        # Its 16-byte index records make article k our message 2k - 1.
        assert reply[1:4] == ["50", "1", "50"]
        assert [(int(f[0]), f[1]) for f in over] == [
            (k, js.subfield(final[2 * k - 1], js.SUBJECT)) for k in range(1, 51)]
        n.close()
    finally:
        server.stop()


def test_pack_carries_kinds_and_adds_msgid(root, tmp_path):
    """Netmail stays netmail, a newsgroup's messages become echomail, and a
    message without MSGID gets one."""
    for name, kind in (("netm", 3), ("news", 2)):
        f = js.JamFixture()
        for i in range(3):
            subs = [(js.SENDERNAME, b"A"), (js.RECEIVERNAME, b"B"), (js.SUBJECT, b"S%d" % i)]
            if i != 1:
                subs.append((js.MSGID, b"2:200/9 %08x" % i))
            f.add(subs, b"Text %d\r" % i, to="B", attribute=0x00800000,
                  msgidcrc=js.NONE if i == 1 else js.jam_crc("2:200/9 %08x" % i))
        f.delete(1 + 2)
        f.write(msgs(root) / name)
    ks.write_data(root, "mbases.dat", [
        msg_base(1, "Net", "netm", str(msgs(root)) + "/", net_type=3),
        msg_base(2, "News", "news", str(msgs(root)) + "/", net_type=2)])
    r = ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN")
    assert r.returncode == 0
    assert "Generated MSGID for 2" in ks.log_text(root)
    for name, kind_bit in (("netm", 0x02000000), ("news", 0x01000000)):
        b = js.read_base(msgs(root) / name)
        assert sorted(b["messages"]) == [1, 2]
        for m in b["messages"].values():
            assert m["Attribute"] & 0x03800000 == kind_bit
        ids = [js.subfield(m, js.MSGID) for m in b["messages"].values()]
        assert ids[0] == "2:200/9 00000000" and ids[1].startswith("2:200/2 ")
        assert b["messages"][2]["MSGIDcrc"] == js.jam_crc(ids[1])


def test_kill_during_a_pack_leaves_a_readable_base(root, tmp_path):
    base = msgs(root) / "big"
    f = js.JamFixture()
    for i in range(4000):
        f.add([(js.SENDERNAME, b"From %d" % i), (js.SUBJECT, b"Subject %d" % i),
               (js.MSGID, b"2:200/9 %08x" % i)], b"Line of text %d\r" % i * 3, to="all")
    for n in range(1, 4001, 2):
        f.delete(n)
    f.write(base)
    one_local_base(root, "Big", "big")
    for delay in (0.05, 0.3, 0.8, 1.5):
        e = ks.env()
        p = subprocess.Popen([ks.kutil_binary(), "-RUN", "PackMessageBases", "-NOSCREEN"], cwd=root,
                             env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        b = js.read_base(base)      # header chain whole, every index record sound
        assert len(b["messages"]) == 2000
        assert [m["subj"] for m in js.dump(base)][:2] == ["Subject 1", "Subject 3"]
        for lock in (pathlib.Path(root) / "semaphore").glob("kutil.bsy"):
            lock.unlink()
    r = ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN")
    assert r.returncode == 0
    b = js.read_base(base)
    assert sorted(b["messages"]) == list(range(1, 2001))
    assert js.subfield(b["messages"][2000], js.SUBJECT) == "Subject 3999"


def test_posts_while_packs_run_back_to_back_are_all_kept(root):
    """Writers that opened the base before a pack swapped new files in post
    on; every message a writer was told is saved is in the base once."""
    base = msgs(root) / "busy"
    js.jam("create", base)
    one_local_base(root, "Busy", "busy")
    count = 400
    writers = [subprocess.Popen([str(js.JAM_TOOL), "post", str(base), str(count), "local", "w%d" % i],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE) for i in range(6)]
    packs = 0
    while any(w.poll() is None for w in writers) or packs < 2:
        assert ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN").returncode == 0
        packs += 1
    saved = []
    for i, w in enumerate(writers):
        out, err = w.communicate()
        n = count if w.returncode == 0 else int(err.decode().split("saved ")[1].split()[0])
        saved += ["Subject w%d-%d" % (i, k) for k in range(n)]
    assert sorted(m["subj"] for m in js.dump(base)) == sorted(saved)
    assert len(saved) >= count  # the writers were not all shut out


@pytest.mark.parametrize("field, value, why", [
    ("SubfieldLen", 0xFFFFFFF0, "subfield length 4294967280 past its bytes"),
    ("SubfieldLen", 5, "subfields do not add up to their length"),
    ("TxtLen", 0x7FFFFFFF, "text past the end of .JDT"),
    ("Signature", 0, "no header at"),
])
def test_the_pack_leaves_out_a_message_it_cannot_read_whole(root, field, value, why):
    base = msgs(root) / "hurt"
    f = js.JamFixture()
    for i in range(1, 4):
        f.add([(js.SENDERNAME, b"From %d" % i), (js.SUBJECT, b"Subject %d" % i),
               (js.MSGID, b"2:200/9 %08x" % i)], b"Text %d\r" % i, to="All")
    off = struct.unpack_from("<I", f.jdx, 8 + 4)[0]   # message 2's header
    at = off + {"Signature": 0, "SubfieldLen": 8, "TxtLen": 64}[field]
    struct.pack_into("<I", f.jhr, at, value)
    f.write(base)
    one_local_base(root, "Hurt", "hurt")
    assert ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN").returncode == 0
    assert "Left out damaged message #2: " + why in ks.log_text(root)
    b = js.read_base(base)
    assert sorted(b["messages"]) == [1, 2]
    for n, was in ((1, 1), (2, 3)):
        m = b["messages"][n]
        assert [lo for lo, _ in m["subfields"]] == [js.SENDERNAME, js.SUBJECT, js.MSGID]
        assert js.subfield(m, js.SUBJECT) == "Subject %d" % was and m["text"] == b"Text %d\r" % was
    assert b["header"]["ActiveMsgs"] == 2


def test_a_last_header_with_a_length_past_the_file_keeps_its_whole_subfields(root):
    """jamnntpd's POST writes such a header (docs/jam.md)."""
    base = msgs(root) / "nntp"
    f = js.JamFixture()
    for i in (1, 2):
        f.add([(js.SENDERNAME, b"Poster"), (js.SUBJECT, b"Posted %d" % i)], b"Body %d\r" % i)
    off = struct.unpack_from("<I", f.jdx, 8 + 4)[0]
    true_len = struct.unpack_from("<I", f.jhr, off + 8)[0]
    struct.pack_into("<I", f.jhr, off + 8, true_len + 16)
    f.write(base)
    one_local_base(root, "Nntp", "nntp")
    assert ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN").returncode == 0
    assert "Left out" not in ks.log_text(root)
    m = js.read_base(base)["messages"][2]
    assert m["SubfieldLen"] == true_len + len(js.SUB.pack(0, 0, 0)) + len(m["subfields"][-1][1])
    assert [js.subfield(m, k) for k in (js.SENDERNAME, js.SUBJECT)] == ["Poster", "Posted 2"]


def test_an_edited_message_packs_with_its_new_header_and_text(root):
    """An edit leaves the current header and text at the ends of the files,
    out of index order; the pack copies the current ones only."""
    base = msgs(root) / "edited"
    f = js.JamFixture()
    for i in range(1, 4):
        f.add([(js.SUBJECT, b"Subject %d" % i), (js.MSGID, b"2:200/9 %08x" % i)], b"Text %d\r" % i)
    f.edit(1, [(js.SUBJECT, b"Edited"), (js.MSGID, b"2:200/9 00000001")], b"New text\r", to="Joe")
    f.delete(2)
    f.write(base)
    one_local_base(root, "Edited", "edited")
    assert ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN").returncode == 0
    b = js.read_base(base)
    assert [(js.subfield(m, js.SUBJECT), m["text"]) for m in b["messages"].values()] == [
        ("Edited", b"New text\r"), ("Subject 3", b"Text 3\r")]
    assert b["index"][0][0] == js.jam_crc("Joe")
    assert os.path.getsize(str(base) + ".jdt") == len(b"New text\rText 3\r")


def test_a_base_crashmaint_packed_packs_again(root, tmp_path):
    """crashmaint PACK can pack a one-message base only (its index fault);
    our pack takes what it wrote."""
    base = msgs(root) / "one"
    cm = toss_crashwrite(tmp_path, base, 1)
    code, out = cm.run("PACK", program="crashmaint")
    assert code == 0 and "cannot pack" not in out, out
    ks.write_data(root, "mbases.dat", [msg_base(1, "One", "one", str(msgs(root)) + "/")])
    r = ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN")
    assert r.returncode == 0
    assert "Removed 0 msgs in 1 bases" in ks.log_text(root)
    (m,) = js.read_base(base)["messages"].values()
    assert js.subfield(m, js.SUBJECT) == "Msg 001" and b"Body 001" in m["text"]


# --- PostTextFiles ---------------------------------------------------------------------

def test_post_text_files_in_parts_and_exported_by_crashmail(root, tmp_path):
    text = pathlib.Path(root) / "news.txt"
    text.write_text("".join("Line %04d %s\n" % (i, "x" * 90) for i in range(1, 2501)))
    short = pathlib.Path(root) / "short.txt"
    short.write_text("Just one line\n")
    ks.write_data(root, "mbases.dat", [
        msg_base(1, "Echo", "echo", str(msgs(root)) + "/", tag="FIDO.TEST"),
        msg_base(2, "One", "one", str(msgs(root)) + "/", tag="FIDO.ONE"),
        msg_base(3, "Local", "local", str(msgs(root)) + "/", net_type=0)])
    ks.write_ini(root, INI + """[PostTextFiles]
totalfiles=5
file1_name=news.txt
file1_baseidx=1
file1_from=Sysop
file1_to=All
file1_subj=Weekly news
file1_delfile=TRUE
file2_name=short.txt
file2_baseidx=2
file2_from=Sysop
file2_to=All
file2_subj=Short one
file3_name=missing.txt
file3_baseidx=1
file3_from=Sysop
file3_to=All
file4_name=short.txt
file4_baseidx=42
file4_from=a
file4_to=b
file5_name=short.txt
file5_baseidx=3
file5_from=Sysop
""")
    r = ks.run(root, "-RUN", "PostTextFiles", "-NOSCREEN")
    assert r.returncode == 0
    log = ks.log_text(root)
    assert "Results: Posted 4 Msgs" in log
    assert "File missing.txt not found" in log and "Invalid BaseIdx: 42" in log
    assert "Invalid From to To: Sysop/" in log
    assert "Post: 1 Subj: Weekly news (3/3)" in log
    assert not text.exists()          # erased once every part was in
    ours = js.dump(msgs(root) / "echo")
    assert [m["subj"] for m in ours] == ["Weekly news (%d/3)" % k for k in (1, 2, 3)]
    plain = [[l for l in m["lines"] if not l.startswith("\x01")] for m in ours]
    assert [len(p) for p in plain] == [1000, 1000, 509]      # 997 + 3, 997 + 3, 506 + 3
    assert plain[0][0] == "Line 0001 " + "x" * 69              # cut to 79
    assert plain[1][0].startswith("Line 0998") and plain[2][-4].startswith("Line 2500")
    assert plain[2][-3:-1] == ["", "--- Kelvox BBS v1.12 A48 (Linux/64)"]
    assert plain[2][-1].startswith(" * Origin: Kelvox test (2:200/2)")
    assert (pathlib.Path(root) / "semaphore" / "echomail.out").exists()

    # crashmail SCAN exports the one-message base (its index fault skips
    # messages in larger ones) with MSGID, tear and Origin lines.
    cm = js.CrashMail(tmp_path / "cm", {"FIDO.ONE": str(msgs(root) / "one")}, aka="2:200/2",
                      link="2:200/1")
    code, out = cm.run("SCAN")
    assert code == 0, out
    pkts = list((tmp_path / "cm" / "out").rglob("*"))
    raw = b"".join(p.read_bytes() for p in pkts if p.is_file())
    if not raw.count(b"Just one line"):
        for p in pkts:
            if p.is_file() and p.suffix not in (".pkt",):
                subprocess.run(["unzip", "-oq", str(p), "-d", str(tmp_path / "un")], capture_output=True)
        raw = b"".join(p.read_bytes() for p in (tmp_path / "un").glob("*"))
    assert b"AREA:FIDO.ONE\r" in raw
    assert b"\x01MSGID: 2:200/2 " in raw
    assert b"--- Kelvox BBS v1.12 A48 (Linux/64)\r" in raw
    assert b" * Origin: Kelvox test (2:200/2)\r" in raw
    assert b"Just one line\r" in raw


def test_areafix_request_goes_to_the_netmail_base(root, tmp_path):
    ks.write_data(root, "mbases.dat", [
        msg_base(1, "Netmail", "netmail", str(msgs(root)) + "/", net_type=3),
        msg_base(2, "Echo", "echo", str(msgs(root)) + "/", tag="FIDO.TEST")])
    r = fs.tool(root, "areafix", 2)
    assert r.stdout.decode().strip() == ""
    (m,) = js.dump(msgs(root) / "netmail")
    assert (m["to"], m["subj"]) == ("Areafix", "FIXPW")
    assert "-FIDO.TEST" in m["lines"]
    b = js.read_base(msgs(root) / "netmail")
    (h,) = b["messages"].values()
    assert js.subfield(h, js.DADDRESS) == "2:200/1"
    assert h["Attribute"] & 0x02000000
    assert (pathlib.Path(root) / "semaphore" / "netmail.out").exists()
    # crashmail SCAN sends it to the uplink.
    cm = js.CrashMail(tmp_path / "cm", {}, aka="2:200/2", link="2:200/1",
                      netmail=str(msgs(root) / "netmail"), extra=['ROUTE "2:*/*.*" 2:200/1.0 2:200/2.0'])
    code, out = cm.run("SCAN")
    assert code == 0, out
    raw = b"".join(p.read_bytes() for p in (tmp_path / "cm" / "out").rglob("*") if p.is_file())
    assert raw, out + (tmp_path / "cm" / "crashmail.log").read_text()
    assert b"-FIDO.TEST\r" in raw and b"FIXPW\0" in raw


# --- LinkMessages ----------------------------------------------------------------------

def thread_packet():
    """A thread: 1 <- 2 <- 4, 1 <- 3, and 5 already replying to someone."""
    def body(msgid, reply=None, text="x"):
        b = "AREA:FIDO.TEST\r\x01MSGID: %s\r" % msgid
        if reply:
            b += "\x01REPLY: %s\r" % reply
        return (b + text + "\rSEEN-BY: 200/1 2\r\x01PATH: 200/2\r").encode()
    ms = [("2:200/2 00000001", None), ("2:200/2 00000002", "2:200/2 00000001"),
          ("2:200/2 00000003", "2:200/2 00000001"), ("2:200/2 00000004", "2:200/2 00000002"),
          ("2:200/2 00000005", "2:200/2 00000001")]
    return js.packet([{"from": "A", "to": "All", "subj": "Thread", "body": body(i, r)} for i, r in ms])


def link_fields(base):
    """ReplyTo, Reply1st, ReplyNext of each message, read with a small
    decoder of the JAM header layout (offsets 24, 28, 32)."""
    jhr = pathlib.Path(str(base) + ".jhr").read_bytes()
    jdx = pathlib.Path(str(base) + ".jdx").read_bytes()
    out = {}
    for i in range(len(jdx) // 8):
        off = struct.unpack_from("<I", jdx, i * 8 + 4)[0]
        assert jhr[off:off + 4] == b"JAM\0"
        out[i + 1] = struct.unpack_from("<III", jhr, off + 24)
    return out


def test_link_messages_on_a_crashmail_thread(root, tmp_path):
    base = msgs(root) / "thread"
    cm = js.CrashMail(tmp_path / "cm", {"FIDO.TEST": str(base)})
    code, out = cm.toss(thread_packet())
    assert code == 0, out
    set_header(base, 5, ReplyTo=3)      # already a reply: kept
    ks.write_data(root, "mbases.dat", [
        msg_base(1, "Thread", "thread", str(msgs(root)) + "/", tag="FIDO.TEST"),
        msg_base(2, "Private", "thread", str(msgs(root)) + "/", flags=16)])
    r = ks.run(root, "-RUN", "LinkMessages", "-NOSCREEN")
    assert r.returncode == 0
    log = ks.log_text(root)
    assert "Base: Thread" in log and "Results: Linked 4 msgs" in log
    assert link_fields(base) == {1: (0, 2, 0), 2: (1, 4, 3), 3: (1, 0, 0), 4: (2, 0, 0), 5: (3, 0, 0)}
    # Run again: nothing left to link.
    r = ks.run(root, "-RUN", "LinkMessages", "-NOSCREEN")
    assert "Results: Linked 0 msgs" in ks.log_text(root).split("Process: Linking Messages")[-1]
    (base.parent / "thread.jlr").touch()
    server = js.JamNntpd(tmp_path / "nntp", {"fido.test": str(base)})
    try:
        n = js.Nntp(server.port)
        assert n.cmd("GROUP fido.test").startswith("211")
        assert n.cmd("ARTICLE 1").startswith("220")
        assert any(b"Thread" in l for l in n.block())
        n.close()
    finally:
        server.stop()


def test_all_four_tasks_on_the_screen_on_a_crashmail_base(root, tmp_path):
    base = msgs(root) / "fidotest"
    cm = toss_crashwrite(tmp_path, base, 130)
    code, out = cm.toss(thread_packet(), name="00001000.pkt")
    assert code == 0, out
    (pathlib.Path(root) / "post.txt").write_text("Posted line\n")
    ks.write_data(root, "mbases.dat", [msg_base(1, "Fido test", "fidotest", str(msgs(root)) + "/",
                                                 max_msgs=100, tag="FIDO.TEST")])
    ks.write_ini(root, INI + "[PostTextFiles]\ntotalfiles=1\nfile1_name=post.txt\nfile1_baseidx=1\n"
                             "file1_from=Sysop\nfile1_to=All\nfile1_subj=Posted\n")
    con = ks.Console(root, "-RUN", "LinkMessages,PostTextFiles,PackMessageBases,PurgeMessageBases")
    assert con.finish() == 0
    rows = [con.row(y) for y in range(14, 18)]
    expected = [("Purging Message Bases", "Purged 35 messages"),
                ("Packing Message Bases", "Removed 35 msgs in 1 bases"),
                ("Post Messages", "Posted 1 Msgs"),
                ("Linking Messages", "Linked 5 msgs")]
    for row, (name, result) in zip(rows, expected):
        assert row.startswith("    " + name), rows
        assert row[28:].startswith(result), rows
        assert row[66:71] == "DONE ", rows
        assert len(row.rstrip()) <= 80
    assert con.row(18).strip() == ""
    assert "Execution of 4 processes complete" in con.row(22)
    b = js.read_base(base)
    assert sorted(b["messages"]) == list(range(1, 102))
    links = link_fields(base)
    # The thread (now 96 to 100) linked under its new numbers.
    assert [links[n] for n in range(96, 101)] == [(0, 97, 0), (96, 99, 98), (96, 0, 100), (97, 0, 0),
                                                  (96, 0, 0)]
    assert js.subfield(b["messages"][101], js.SUBJECT) == "Posted"


def test_purge_private_and_age_rules(root):
    now = int(time.time())
    day = 86400
    priv = js.JamFixture()
    for frm, to, attr in (("Known User", "Stranger", 4), ("Stranger", "Nobody", 4),
                          ("Stranger", "known user real", 0), ("Ghost", "Ghost", 0)):
        priv.add([(js.SENDERNAME, frm.encode()), (js.RECEIVERNAME, to.encode()),
                  (js.SUBJECT, b"p")], b"t\r", to=to, attribute=attr, written=now)
    priv.write(msgs(root) / "priv")
    priv.write(msgs(root) / "some")
    old = js.JamFixture()
    for age in (10, 31, 29, 45):
        old.add([(js.SENDERNAME, b"A"), (js.SUBJECT, b"%d days" % age)], b"t\r", written=now - age * day)
    old.write(msgs(root) / "old")
    ks.write_users(root, [ks.user(1, "Known User", "Known User Real"),
                          ks.user(2, "Ghost", flags=4)])   # a deleted user counts for nobody
    ks.write_data(root, "mbases.dat", [
        msg_base(1, "All private", "priv", str(msgs(root)) + "/", net_type=0, flags=16),
        msg_base(2, "Some private", "some", str(msgs(root)) + "/", net_type=0, flags=32),
        msg_base(3, "Old", "old", str(msgs(root)) + "/", net_type=0, max_age=30)])
    r = ks.run(root, "-RUN", "PurgeMessageBases", "-NOSCREEN")
    assert r.returncode == 0
    log = ks.log_text(root)
    assert "Purge #2 Unknown user(s) (From:Stranger To:Nobody)" in log
    assert "Purge by age: 30 days" in log
    assert "Results: Purged 5 messages" in log
    left = lambda name: sorted(js.read_base(msgs(root) / name)["messages"])
    assert left("priv") == [1, 3]        # every message tested
    assert left("some") == [1, 3, 4]     # only the private ones
    assert left("old") == [1, 3]


def test_a_pack_that_meets_a_disk_fault_says_so_and_keeps_the_base(root, tmp_path):
    # The N-th write (sync, rename) on a file of the base's folder fails,
    # for every N a pack reaches: the pack is logged as failed, not as done,
    # and the base reads back as it was, by the JAM rules.
    base = msgs(root) / "faults"
    f = js.JamFixture()
    for i in range(30):
        f.add([(js.SENDERNAME, b"From %d" % i), (js.SUBJECT, b"Subject %d" % i)], b"Text %d\r" % i, to="all")
    for n in range(1, 31, 3):
        f.delete(n)
    one_local_base(root, "Faults", "faults")
    fired_log = tmp_path / "fired"
    for kind in ("write", "sync", "rename"):
        for n in range(1, 1000):
            f.write(base)
            before = js.dump(base)
            log = pathlib.Path(root) / "logs" / "kutil.log"
            if log.exists():
                log.unlink()
            if fired_log.exists():
                fired_log.unlink()
            r = ks.run(root, "-RUN", "PackMessageBases", "-NOSCREEN",
                       extra_env={"KELVOX_IO_FAULT": "%s:%d:%s/" % (kind, n, os.path.realpath(msgs(root))),
                                  "KELVOX_IO_FAULT_LOG": str(fired_log)})
            text = ks.log_text(root)
            if not fired_log.exists():
                # The pack needs fewer than n of them: this run is the clean one.
                assert r.returncode == 0 and "    Removed 10 msgs" in text, (kind, n, text)
                assert len(js.read_base(base)["messages"]) == 20
                break
            assert "Pack failed, base left as it was" in text and "    Removed " not in text, (kind, n, text)
            assert js.dump(base) == before, (kind, n)
            js.read_base(base)  # header chain whole, every index record sound
            for lock in (pathlib.Path(root) / "semaphore").glob("kutil.bsy"):
                lock.unlink()
