"""JAM message bases for the peer tests: the files read and written straight
from the layout tables of the JAM format document (struct), FTN packets
(FTS-0001 type 2+), settings for crashmail and jamnntpd, and our jam_tool."""
import json
import pathlib
import socket
import struct
import subprocess
import time
import zlib

from conftest import BIN

BASE = struct.Struct("<4sIIIII1000s")   # JAMBASETYPE, 1024 bytes
HDR = struct.Struct("<4sHHI16I")        # JAMHEADERTYPE, 76 bytes
SUB = struct.Struct("<HHI")             # JAMSUBFIELDTYPE head
IDX = struct.Struct("<II")              # JAMINDEXTYPE
HDR_FIELDS = ("Signature Revision ReservedWord SubfieldLen TimesRead MSGIDcrc REPLYcrc "
              "ReplyTo Reply1st ReplyNext DateWritten DateReceived DateProcessed MessageNumber "
              "Attribute Attribute2 TxtOffset TxtLen PasswordCRC Cost").split()
NONE = 0xFFFFFFFF
DELETED = 0x80000000

# Subfield identifiers and how our object gives them back as kludge lines.
OADDRESS, DADDRESS, SENDERNAME, RECEIVERNAME, MSGID, REPLYID, SUBJECT, PID = range(8)
KLUDGE_KEYWORD = {4: "MSGID: ", 5: "REPLY: ", 7: "PID: ", 8: "Via: ", 11: "",
                  2000: "", 2001: "SEEN-BY: ", 2002: "PATH: ", 2003: "FLAGS: ", 2004: "TZUTC: "}
KLUDGE_MAX = {2004: 65}
PREFIX_MAX = 2001


def jam_crc(text):
    """The JAM CRC: CRC-32 of the lower-cased text without the final inversion."""
    data = text.encode("latin-1") if isinstance(text, str) else text
    return zlib.crc32(data.lower()) ^ 0xFFFFFFFF


# --- Reading and writing the files from the tables ----------------------------

def read_base(path):
    """{header, index, messages}; messages by number, each the header fields,
    the subfields as (id, bytes) in storage order and the text bytes."""
    path = str(path)
    jhr = pathlib.Path(path + ".jhr").read_bytes()
    jdx = pathlib.Path(path + ".jdx").read_bytes()
    jdt = pathlib.Path(path + ".jdt").read_bytes()
    sig, created, mod, active, pw, basenum, _ = BASE.unpack_from(jhr, 0)
    base = dict(Signature=sig, DateCreated=created, ModCounter=mod, ActiveMsgs=active,
                PasswordCRC=pw, BaseMsgNum=basenum)
    index = [IDX.unpack_from(jdx, i * 8) for i in range(len(jdx) // 8)]
    messages = {}
    for i, (tocrc, off) in enumerate(index):
        if off == NONE:
            continue
        messages[basenum + i] = read_header(jhr, jdt, off)
    return dict(header=base, index=index, messages=messages)


def read_header(jhr, jdt, off):
    h = dict(zip(HDR_FIELDS, HDR.unpack_from(jhr, off)))
    subs, at, end = [], off + HDR.size, off + HDR.size + h["SubfieldLen"]
    while at + SUB.size <= min(end, len(jhr)):
        lo, _, n = SUB.unpack_from(jhr, at)
        subs.append((lo, jhr[at + SUB.size:at + SUB.size + n]))
        at += SUB.size + n
    h["subfields"] = subs
    h["text"] = jdt[h["TxtOffset"]:h["TxtOffset"] + h["TxtLen"]]
    return h


def expected_lines(msg):
    """The lines our object should give for a message read from the tables:
    the rebuilt kludge lines in storage order, whole, as long as they fit
    the 2001-byte prefix, then the text split at CRs."""
    lines, size = [], 0
    for lo, data in msg["subfields"]:
        if lo in (OADDRESS, DADDRESS, SENDERNAME, RECEIVERNAME, SUBJECT):
            continue
        kw = KLUDGE_KEYWORD.get(lo, "")
        line = "\x01" + kw + data[:KLUDGE_MAX.get(lo, 240)].decode("latin-1")
        if size + len(line) + 1 > PREFIX_MAX:
            break
        lines.append(line)
        size += len(line) + 1
    text = msg["text"].decode("latin-1")
    body = text.split("\r")
    if body and body[-1] == "":
        body.pop()
    return lines + body


def subfield(msg, lo):
    for i, d in msg["subfields"]:
        if i == lo:
            return d.decode("latin-1")
    return ""


class JamFixture:
    """Builds a base byte for byte from the layout tables."""

    def __init__(self, created=0, basenum=1):
        self.base = [b"JAM\0", created, 0, 0, NONE, basenum]
        self.jhr = bytearray(BASE.pack(*self.base, bytes(1000)))
        self.jdt = bytearray()
        self.jdx = bytearray()

    def header(self, **f):
        return HDR.pack(*[f.get(k, 0) for k in HDR_FIELDS])

    def add(self, subfields, text, to="", attribute=0, written=0, processed=0, msgidcrc=NONE,
            replycrc=NONE):
        number = self.base[5] + len(self.jdx) // 8
        subs = b"".join(SUB.pack(lo, 0, len(d)) + d for lo, d in subfields)
        hdr = self.header(Signature=b"JAM\0", Revision=1, SubfieldLen=len(subs), MSGIDcrc=msgidcrc,
                          REPLYcrc=replycrc, DateWritten=written, DateProcessed=processed,
                          MessageNumber=number, Attribute=attribute, TxtOffset=len(self.jdt),
                          TxtLen=len(text), PasswordCRC=NONE)
        self.jdx += IDX.pack(jam_crc(to), len(self.jhr))
        self.jhr += hdr + subs
        self.jdt += text
        self.base[2] += 1
        self.base[3] += 1
        return number

    def _offset(self, number):
        return IDX.unpack_from(self.jdx, (number - self.base[5]) * 8)[1]

    def delete(self, number):
        off = self._offset(number)
        attr = struct.unpack_from("<I", self.jhr, off + 52)[0]
        struct.pack_into("<I", self.jhr, off + 52, attr | DELETED)
        struct.pack_into("<II", self.jdx, (number - self.base[5]) * 8, NONE, NONE)
        self.base[2] += 1
        self.base[3] -= 1

    def edit(self, number, subfields, text, to):
        """A new text and header appended; the old header kept with
        Attribute 0 and TxtLen 0."""
        old = self._offset(number)
        h = dict(zip(HDR_FIELDS, HDR.unpack_from(self.jhr, old)))
        subs = b"".join(SUB.pack(lo, 0, len(d)) + d for lo, d in subfields)
        new = dict(h, SubfieldLen=len(subs), TxtOffset=len(self.jdt), TxtLen=len(text))
        struct.pack_into("<II", self.jdx, (number - self.base[5]) * 8, jam_crc(to), len(self.jhr))
        self.jhr += self.header(**new) + subs
        self.jdt += text
        struct.pack_into("<I", self.jhr, old + 52, 0)
        struct.pack_into("<I", self.jhr, old + 64, 0)

    def write(self, path, jlr=True):
        self.jhr[:24] = struct.pack("<4sIIIII", *self.base)
        for ext, data in ((".jhr", self.jhr), (".jdt", self.jdt), (".jdx", self.jdx)):
            pathlib.Path(str(path) + ext).write_bytes(bytes(data))
        if jlr:
            pathlib.Path(str(path) + ".jlr").write_bytes(b"")


def without_dates(path):
    """The four files with every date field zeroed, for comparisons."""
    b = read_base(path)
    jhr = bytearray(pathlib.Path(str(path) + ".jhr").read_bytes())
    struct.pack_into("<I", jhr, 4, 0)
    at = BASE.size
    while at + HDR.size <= len(jhr):
        h = dict(zip(HDR_FIELDS, HDR.unpack_from(jhr, at)))
        assert h["Signature"] == b"JAM\0", "header chain broken at %d" % at
        struct.pack_into("<I", jhr, at + 36, 0)
        struct.pack_into("<I", jhr, at + 44, 0)
        at += HDR.size + h["SubfieldLen"]
    assert b["header"]["Signature"] == b"JAM\0"
    return (bytes(jhr), pathlib.Path(str(path) + ".jdt").read_bytes(),
            pathlib.Path(str(path) + ".jdx").read_bytes())


# --- Our object through jam_tool ------------------------------------------------

JAM_TOOL = BIN / "jam_tool"


def jam(*args, check=True, timeout=300):
    r = subprocess.run([str(JAM_TOOL), *map(str, args)], capture_output=True, timeout=timeout)
    if check:
        assert r.returncode == 0, (args, r.stdout, r.stderr)
    return r


def dump(path):
    """Every message our object finds, in order."""
    out = jam("dump", path).stdout.decode("latin-1")
    return [json.loads(line) for line in out.splitlines()]


# --- FTN packets -------------------------------------------------------------------

def packet(messages, orig=(2, 200, 2), dest=(2, 200, 1)):
    """A type 2+ packet; each message a dict with from, to, subj, date, body
    and optionally attr (the FTS-0001 attribute word, 1 = private)."""
    oz, on, onode = orig
    dz, dn, dnode = dest
    out = struct.pack("<12HBB", onode, dnode, 2026, 0, 1, 12, 0, 0, 0, 2, on, dn, 0xFE, 0)
    out += bytes(8)  # no password
    out += struct.pack("<HHHHBBHHHHH", oz, dz, 0, 0x0100, 0, 0, 0x0001, oz, dz, 0, 0)
    out += bytes(4)
    assert len(out) == 58
    for m in messages:
        out += struct.pack("<7H", 2, onode, dnode, on, dn, m.get("attr", 0), 0)
        out += m.get("date", "01 Jan 26  12:00:00").encode().ljust(20, b"\0")[:20]
        for key in ("to", "from", "subj"):
            out += m[key].encode("latin-1") + b"\0"
        out += m["body"] + b"\0"
    return out + b"\0\0"


def echo_body(area, msgid, text_lines, seenby_lines=("200/1 2",), path="200/2"):
    body = "AREA:%s\r\x01MSGID: %s\r" % (area, msgid)
    body += "".join(line + "\r" for line in text_lines)
    body += "".join("SEEN-BY: %s\r" % s for s in seenby_lines)
    body += "\x01PATH: %s\r" % path
    return body.encode("latin-1")


class CrashMail:
    """crashmail and crashmaint with a settings file in a temporary folder;
    areas is {tag: base path}."""

    def __init__(self, folder, areas, aka="2:200/1", link="2:200/2", netmail=None, extra=()):
        self.folder = pathlib.Path(folder)
        for sub in ("in", "out", "tmp"):
            (self.folder / sub).mkdir(parents=True, exist_ok=True)
        f = self.folder
        lines = [
            'SYSOP "Test Sysop"', 'LOGFILE "%s/crashmail.log"' % f, "LOGLEVEL 3",
            'DUPEFILE "%s/dupes" 0' % f, "DUPEMODE IGNORE", "DEFAULTZONE 2",
            'INBOUND "%s/in"' % f, 'OUTBOUND "%s/out"' % f, 'TEMPDIR "%s/tmp"' % f,
            'CREATEPKTDIR "%s/tmp"' % f, 'PACKETDIR "%s/out"' % f, 'STATSFILE "%s/stats"' % f,
            "IMPORTSEENBY", "AKA %s.0" % aka, 'DOMAIN "FidoNet"',
            'NODE %s.0 "" "" AUTOADD' % link,
            'AREA "BAD" %s.0 JAM "%s/bad"' % (aka, f),
            'PACKER "ZIP" "/usr/bin/zip -j %a %f" "/usr/bin/unzip -j %a" "PK"',
        ] + list(extra)
        if netmail:
            lines.append('NETMAIL "NETMAIL" %s.0 JAM "%s"' % (aka, netmail))
        for tag, path in areas.items():
            lines += ['AREA "%s" %s.0 JAM "%s"' % (tag, aka, path), "EXPORT %s.0" % link]
        self.prefs = f / "crashmail.prefs"
        self.prefs.write_text("\n".join(lines) + "\n")

    def run(self, *args, program="crashmail", timeout=600):
        r = subprocess.run([program, "SETTINGS", str(self.prefs), *args], capture_output=True,
                           timeout=timeout, cwd=self.folder, stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout.decode("latin-1", "replace")

    def toss(self, data, name="00000001.pkt", **kw):
        p = self.folder / "in" / name
        p.write_bytes(data)
        return self.run("TOSSFILE", str(p), "NOSECURITY", **kw)


# --- jamnntpd -------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class JamNntpd:
    """jamnntpd on a free loopback port, serving groups {tag: base path} to
    127.0.0.1 only."""

    def __init__(self, folder, groups, aka="2:200/1"):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        (self.folder / "groups").write_text(
            "".join("%s A %s %s\n" % (tag, aka, path) for tag, path in groups.items()))
        (self.folder / "allow").write_text("127.0.0.1 * *\n")
        (self.folder / "users").write_text("")
        (self.folder / "xlat").write_text(pathlib.Path("/etc/jamnntpd.xlat").read_text())
        self.proc = None
        for _ in range(5):
            self.port = free_port()
            self.proc = subprocess.Popen(
                ["jamnntpd", "-p", str(self.port), "-g", "groups", "-a", "allow", "-u", "users",
                 "-x", "xlat", "-l", "log"], cwd=self.folder, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self._wait_listening():
                return
            self.stop()
        raise AssertionError("jamnntpd did not start")

    def _wait_listening(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=2).close()
                return True
            except OSError:
                time.sleep(0.1)
        return False

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Nntp:
    """A small NNTP client: command lines and multi-line answers."""

    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.f = self.sock.makefile("rwb")
        self.greeting = self.f.readline()

    def cmd(self, line):
        self.f.write(line.encode("latin-1") + b"\r\n")
        self.f.flush()
        return self.f.readline().decode("latin-1").rstrip("\r\n")

    def block(self):
        lines = []
        while True:
            line = self.f.readline()
            assert line, "connection closed inside a block"
            line = line.rstrip(b"\r\n")
            if line == b".":
                return lines
            lines.append(line[1:] if line.startswith(b"..") else line)

    def send_block(self, lines):
        for line in lines:
            self.f.write((("." + line) if line.startswith(".") else line).encode("latin-1") + b"\r\n")
        self.f.write(b".\r\n")
        self.f.flush()
        return self.f.readline().decode("latin-1").rstrip("\r\n")

    def close(self):
        try:
            self.cmd("QUIT")
        except OSError:
            pass
        self.sock.close()
