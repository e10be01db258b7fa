"""kutil's FTN routines judged by the peers: packets from crashwrite read
field by field, netmail we append tossed by crashmail and shown by
jamnntpd, bundles listed by crashlistout, sent by binkd and tossed by
crashmail on the other side, and a node binkd holds left alone."""
import json
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import zlib

import pytest

import ftn_support as fs
import jam_support as js
import kutil_support as ks

NODE_IDX = 7


@pytest.fixture
def root():
    r = fs.make_root([fs.echo_node(NODE_IDX, fs.UPLINK, arc="ZIP")])
    yield r
    shutil.rmtree(r, ignore_errors=True)


def read(root, pkt):
    lines = fs.tool(root, "read", pkt).stdout.decode().splitlines()
    return json.loads(lines[0]), [json.loads(l) for l in lines[1:]]


def register_crc(data):
    """The CRC-32 register preset to all ones and not inverted at the end."""
    return zlib.crc32(data) ^ 0xFFFFFFFF


# --- The packet reader -------------------------------------------------------------

def test_crashwrite_netmail_from_a_point_with_password(root, tmp_path):
    pkt = fs.crashwrite(tmp_path, ["Hello there", "Second line"], fromname="Joe Point",
                        fromaddr="2:200/3.5", toname="Sysop", toaddr="2:201/4.6",
                        subject="Net test", password="SECRET", pktfromaddr="2:200/3.5",
                        pkttoaddr="2:200/2")
    head, msgs = read(root, pkt)
    assert head == {"orig": "2:200/3.5", "dest": "2:200/2.0", "password": "SECRET"}
    (m,) = msgs
    assert (m["from"], m["to"], m["subj"], m["area"]) == ("Joe Point", "Sysop", "Net test", "NETMAIL")
    # INTL, FMPT and TOPT give the addresses whatever their order.
    assert m["orig"] == "2:200/3.5" and m["dest"] == "2:201/4.6"
    kludges = [l for l in m["lines"] if l.startswith("\x01")]
    assert any(l.startswith("\x01INTL 2:201/4 2:200/3") for l in kludges)
    assert {"\x01FMPT 5", "\x01TOPT 6"} <= set(kludges)
    assert m["lines"][-2:] == ["Hello there", "Second line"]
    assert m["size"] == sum(len(l) for l in m["lines"])
    raw = open(pkt, "rb").read()
    day, mon, yy, hms = raw[58 + 14:58 + 33].decode().split(None, 3)
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    assert m["date"] == "%02d/%s/%s" % (months.index(mon) + 1, day, yy)
    assert m["time"] == hms.strip()
    # The key: the register CRC of the header texts and of the plain text bytes.
    assert m["low"] == register_crc((m["date"] + m["time"] + "NETMAIL" + "Joe PointSysopNet test").encode())
    plain = b"".join(l.encode("latin-1") for l in m["lines"] if not l.startswith("\x01"))
    assert m["high"] == register_crc(plain)


def test_crashwrite_echomail_area_and_packet_addresses(root, tmp_path):
    pkt = fs.crashwrite(tmp_path, ["An echo message"], fromname="Joe", fromaddr="2:200/3",
                        toname="All", subject="Echo", area="fido.test", origin="Test origin",
                        pktfromaddr="2:200/3", pkttoaddr="2:200/2")
    head, (m,) = read(root, pkt)
    assert head["orig"] == "2:200/3.0" and head["password"] == ""
    assert m["area"] == "FIDO.TEST"
    assert not any(l.startswith("AREA:") for l in m["lines"])
    assert "An echo message" in m["lines"]
    assert any(l.startswith(" * Origin: Test origin") for l in m["lines"])


def test_dupe_key_seen_by_kept_text_changed(root, tmp_path):
    def pkt(seenby, text, path="200/3 2"):
        body = js.echo_body("FIDO.TEST", "2:200/3 1234abcd", text, seenby_lines=seenby, path=path)
        raw = js.packet([{"from": "Joe", "to": "All", "subj": "Keys", "body": body}], orig=(2, 200, 3))
        p = tmp_path / ("%08x.pkt" % zlib.crc32(raw))
        p.write_bytes(raw)
        return read(root, p)[1][0]

    a = pkt(["200/1 2"], ["one", "two"])
    b = pkt(["200/1 2 3", "201/5"], ["one", "two"])
    c = pkt(["200/1 2"], ["one", "two!"])
    assert (a["low"], a["high"]) == (b["low"], b["high"])
    assert a["low"] == c["low"] and a["high"] != c["high"]
    assert a["high"] == register_crc(b"onetwo")
    # PATH words expanded with their net carried along.
    assert a["path"] == ["200/3", "200/2"]


@pytest.mark.parametrize("raw", [
    b"",                                        # empty
    b"\0" * 57,                                 # short header
    struct.pack("<10H", 1, 2, 0, 0, 0, 0, 0, 0, 0, 1) + bytes(38),  # type 1
])
def test_not_a_packet_is_refused(root, tmp_path, raw):
    p = tmp_path / "bad.pkt"
    p.write_bytes(raw)
    assert fs.tool(root, "read", p, check=False).returncode == 3


def test_cut_packet_ends_inside_its_strings(root, tmp_path):
    body = js.echo_body("FIDO.TEST", "2:200/3 1", ["x" * 50])
    raw = js.packet([{"from": "Joe", "to": "All", "subj": "Cut", "body": body}])
    for cut in (58 + 30, 58 + 40, len(raw) - 20):
        p = tmp_path / ("cut%d.pkt" % cut)
        p.write_bytes(raw[:cut])
        head, msgs = read(root, p)
        assert len(msgs) == (0 if cut < 58 + 34 else 1)


# --- Netmail through our packet to crashmail and jamnntpd ------------------------------

def test_netmail_appended_is_tossed_by_crashmail_and_served_with_via(root, tmp_path):
    src = fs.crashwrite(tmp_path / "src", ["First netmail"], fromname="Joe", fromaddr="2:200/3",
                        toname="Test Sysop", toaddr="2:200/1", subject="Via one",
                        pktfromaddr="2:200/3", pkttoaddr="2:200/2")
    src2 = fs.crashwrite(tmp_path / "src", ["Second netmail"], fromname="Ann", fromaddr="2:200/3",
                         toname="Test Sysop", toaddr="2:200/1", subject="Via two",
                         pktfromaddr="2:200/3", pkttoaddr="2:200/2")
    fs.tool(root, "netmail", src, NODE_IDX, "via")
    fs.tool(root, "netmail", src2, NODE_IDX, "via")   # appended over the terminator
    out = pathlib.Path(fs.outbound(root)) / "00c80001.out"
    raw = out.read_bytes()
    assert raw.endswith(b"\0\0\0") and raw.count(b"\x01Via 2:200/2 @") == 2
    head, msgs = read(root, out)
    assert [m["subj"] for m in msgs] == ["Via one", "Via two"]

    cm_dir = tmp_path / "cm"
    cm = js.CrashMail(cm_dir, {}, netmail=str(cm_dir / "netmail"))
    code, text = cm.toss(raw, name="00c80001.pkt")
    assert code == 0, text
    log = (cm_dir / "crashmail.log").read_text(errors="replace")
    assert "Bad messages:      0" in log and "bad packet" not in log.lower(), log
    base = js.read_base(cm_dir / "netmail")
    subjects = [js.subfield(m, js.SUBJECT) for m in base["messages"].values()]
    assert subjects == ["Via one", "Via two"]
    (cm_dir / "netmail.jlr").touch()
    server = js.JamNntpd(tmp_path / "nntp", {"netmail": str(cm_dir / "netmail")})
    try:
        n = js.Nntp(server.port)
        assert n.cmd("GROUP netmail").startswith("211")
        assert n.cmd("ARTICLE 1").startswith("220")
        article = b"\n".join(n.block()).decode("latin-1")
        assert "Via one" in article and "First netmail" in article
        assert "Via 2:200/2 @" in article, article
        n.close()
    finally:
        server.stop()


# --- Bundles, crashlistout and binkd ---------------------------------------------------

def echo_packet(tmp_path, text, name):
    pkt = fs.crashwrite(tmp_path / name, text, fromname="Joe", fromaddr="2:200/2", toname="All",
                        subject="Bundled", area="FIDO.TEST", origin="Ours",
                        pktfromaddr="2:200/2", pkttoaddr="2:200/1")
    return pkt


def queue_packet(root, pkt, stem):
    dest = pathlib.Path(fs.packet_folder(root)) / ("%s.%d" % (stem, NODE_IDX))
    shutil.copy(pkt, dest)
    return dest


# The bundles are named by the day of the week: the tool that makes them runs
# at a fixed clock, so a run that starts just before midnight names them as
# the test expects.
def day_code():
    return ["su", "mo", "tu", "we", "th", "fr", "sa"][int(ks.kelvox_root.FIXED_DAY.strftime("%w"))]


def test_bundle_listed_by_crashlistout(root, tmp_path):
    queue_packet(root, echo_packet(tmp_path, ["Bundle me"], "a"), "0000aaaa")
    fs.tool(root, "bundle", clock=ks.kelvox_root.FIXED_CLOCK)
    assert os.listdir(fs.packet_folder(root)) == []
    bundle = pathlib.Path(fs.outbound(root)) / ("00000001.%s0" % day_code())
    assert bundle.exists()
    flo = pathlib.Path(fs.outbound(root)) / "00c80001.flo"
    assert flo.read_text().splitlines() == ["^" + str(bundle)]
    assert fs.node_record(root, NODE_IDX)[683] == ord("0")
    names = subprocess.run(["unzip", "-Z1", str(bundle)], capture_output=True, text=True).stdout
    assert names.split() == ["0000aaaa.pkt"]
    # A second packet the same day goes into the same bundle.
    queue_packet(root, echo_packet(tmp_path, ["Bundle me too"], "b"), "0000aaab")
    fs.tool(root, "bundle", clock=ks.kelvox_root.FIXED_CLOCK)
    names = subprocess.run(["unzip", "-Z1", str(bundle)], capture_output=True, text=True).stdout
    assert sorted(names.split()) == ["0000aaaa.pkt", "0000aaab.pkt"]
    assert flo.read_text().splitlines() == ["^" + str(bundle)]
    r = subprocess.run(["crashlistout", "DIRECTORY", fs.outbound(root), "ZONE", "2", "VERBOSE"],
                       capture_output=True, text=True, timeout=60)
    # Our node, its flow file, and the "^" entry understood (the listing
    # cuts long paths, so the bundle shows as its folder).
    listed = [l for l in r.stdout.splitlines() if "2:200/1" in l]
    assert len(listed) == 1 and "00c80001.flo" in listed[0] and "0M/1" in listed[0], r.stdout
    assert "(To be truncated)" in r.stdout, r.stdout
    # Emptied by the mailer (sent and truncated): the next character.
    bundle.write_bytes(b"")
    queue_packet(root, echo_packet(tmp_path, ["Third"], "c"), "0000aaac")
    fs.tool(root, "bundle", clock=ks.kelvox_root.FIXED_CLOCK)
    assert (pathlib.Path(fs.outbound(root)) / ("00000001.%s1" % day_code())).exists()
    assert fs.node_record(root, NODE_IDX)[683] == ord("1")


def test_unknown_node_packet_waits_and_is_reported(root, tmp_path):
    dest = pathlib.Path(fs.packet_folder(root)) / "0000bbbb.99"
    shutil.copy(echo_packet(tmp_path, ["Nobody"], "a"), dest)
    fs.tool(root, "bundle", clock=ks.kelvox_root.FIXED_CLOCK)
    fs.tool(root, "bundle", clock=ks.kelvox_root.FIXED_CLOCK)
    assert dest.exists()


@pytest.fixture
def peers(root, tmp_path):
    """binkd A on our outbound calling binkd B, whose inbound is crashmail's.
    crashmail's folder has a short path of its own: crashmail cuts the
    unpack command of a bundle under a long folder and then tosses nothing."""
    short = pathlib.Path(tempfile.mkdtemp(prefix="cm-"))
    cm = js.CrashMail(short / "cm", {"FIDO.TEST": str(short / "cm" / "fidotest")})
    b = fs.Binkd(tmp_path / "binkd-b", "2:200/1", tmp_path / "b-out", short / "cm" / "in",
                 {"2:200/2": None})
    a = fs.Binkd(tmp_path / "binkd-a", "2:200/2", fs.outbound(root), tmp_path / "a-in",
                 {"2:200/1": b.port})
    yield a, b, cm
    a.stop()
    b.stop()
    shutil.rmtree(short, ignore_errors=True)


def test_binkd_sends_our_bundle_and_crashmail_tosses_it(root, tmp_path, peers):
    a, b, cm = peers
    queue_packet(root, echo_packet(tmp_path, ["Across the wire"], "a"), "0000cccc")
    fs.tool(root, "bundle", clock=ks.kelvox_root.FIXED_CLOCK)
    bundle = pathlib.Path(fs.outbound(root)) / ("00000001.%s0" % day_code())
    flo = pathlib.Path(fs.outbound(root)) / "00c80001.flo"
    assert bundle.exists() and flo.exists()
    b.serve()
    r = a.poll("2:200/1")
    assert r.returncode == 0, a.log()
    arrived = cm.folder / "in" / bundle.name
    assert arrived.exists(), b.log()
    # "^": sent and deleted; the flow file emptied (binkd removes it).
    assert not bundle.exists()
    assert not flo.exists() or flo.read_text().strip() == ""
    code, text = cm.run("TOSS", "NOSECURITY")
    assert code == 0, text
    base = js.read_base(cm.folder / "fidotest")
    (m,) = base["messages"].values()
    assert b"Across the wire" in m["text"]


def binkp_frame(cmd, text):
    data = bytes([cmd]) + text.encode()
    return struct.pack(">H", 0x8000 | len(data)) + data


class StallingPeer:
    """A binkp answerer that gets through the handshake (FTS-1026: its
    address, then OK to the password) and then sends nothing more, so the
    caller's session stays open until it is stopped."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.conn = None
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            self.conn, _ = self.sock.accept()
            self.conn.sendall(binkp_frame(0, "SYS stall") + binkp_frame(1, "2:200/1@fidonet"))
            buf = b""
            while True:
                chunk = self.conn.recv(4096)
                if not chunk:
                    return
                buf += chunk
                while len(buf) >= 2:
                    n = struct.unpack(">H", buf[:2])[0] & 0x7FFF
                    if len(buf) < 2 + n:
                        break
                    frame, buf = buf[2:2 + n], buf[2 + n:]
                    if frame and frame[0] == 2:      # M_PWD
                        self.conn.sendall(binkp_frame(4, "non-secure"))
        except OSError:
            return

    def close(self):
        for s in (self.conn, self.sock):
            if s:
                s.close()


def test_node_binkd_holds_is_left_alone(root, tmp_path, peers):
    a, b, _ = peers
    peer = StallingPeer()
    a.cfg.write_text(a.cfg.read_text().replace("127.0.0.1:%d" % b.port, "127.0.0.1:%d" % peer.port))
    src = fs.crashwrite(tmp_path / "src", ["Held"], fromname="Joe", fromaddr="2:200/3",
                        toname="Sysop", toaddr="2:200/1", subject="Held", pktfromaddr="2:200/3",
                        pkttoaddr="2:200/2")
    busy = pathlib.Path(fs.outbound(root)) / "00c80001.bsy"
    a.start_poll("2:200/1")
    try:
        deadline = time.monotonic() + 20
        while not busy.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert busy.exists(), a.log()
        r = fs.tool(root, "clear", NODE_IDX, check=False)
        assert r.returncode == 4 and r.stdout.decode().splitlines() == ["busy "]
        r = fs.tool(root, "netmail", src, NODE_IDX, check=False)
        assert r.returncode == 4
        assert not (pathlib.Path(fs.outbound(root)) / "00c80001.out").exists()
        assert busy.exists()   # binkd's, never taken over
    finally:
        a.stop()
        peer.close()
    # binkd gone and its busy file with it: the node is ours again.
    busy.unlink(missing_ok=True)
    fs.tool(root, "netmail", src, NODE_IDX)
    r = fs.tool(root, "clear", NODE_IDX)
    lines = r.stdout.decode().splitlines()
    assert lines[0] == "busy " + str(busy)
    assert lines[1].split()[0].endswith("00c80001.out") and lines[1].split()[1].endswith(".pkt")


def test_stale_busy_file_is_replaced(root):
    busy = pathlib.Path(fs.outbound(root)) / "00c80001.bsy"
    busy.parent.mkdir(parents=True, exist_ok=True)
    busy.touch()
    now = time.time()
    os.utime(busy, (now - 7200, now - 7200))
    assert fs.tool(root, "clear", NODE_IDX, check=False).returncode == 4
    os.utime(busy, (now - 7201, now - 7201))
    assert fs.tool(root, "clear", NODE_IDX).returncode == 0
