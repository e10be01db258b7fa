"""The record methods of kelvox_bbs on a real node: users, message and file
bases and groups checked against the files decoded at their layout offsets
with struct (typed here by hand), the password record through Base64, JAM
bases that crashmail tossed packets made by crashwrite into, a hand-made
file list, and the class slots (21 bases, handles of the wrong kind)."""
import base64
import json
import os
import struct

import pytest

import ftn_support as fs
import jam_support as js
import logon_support as ls
import python_support as ps

MENU = [("R", "GZ", "rec"), ("G", "GH", "")]

FBASE_SIZE = 640
MBASE_SIZE = 768
FLIST_SIZE = 121


def pstr(rec, off):
    return rec[off + 1:off + 1 + rec[off]].decode("cp437")


def put_pstr(rec, off, size, text):
    raw = text.encode("cp437")[:size]
    rec[off] = len(raw)
    rec[off + 1:off + 1 + size] = raw.ljust(size, b"\0")


@pytest.fixture
def root():
    r = ps.make_root(MENU)
    yield r
    ls.remove_root(r)


def run_script(root, text, tmp_path):
    """Runs the script from the menu; what it left in out.json."""
    out = tmp_path / "out.json"
    ps.script(root, "rec.kpy", "import json, kelvox_bbs as bbs\nOUT = %r\n" % str(out) + text)
    caller = ps.logged_on(root)
    ps.run(caller, "R")
    caller.expect(ps.SELECTION)
    assert "PYTHON ERROR" not in caller.transcript, caller.transcript[-1500:]
    assert ps.log_off(caller) == 0
    return json.loads(out.read_text())


DUMP = """
def dump(value):
    with open(OUT, "w") as f:
        json.dump(value, f)
"""


def fbase_record(index, name, file_name, path, flags, tag, dl_acs):
    rec = bytearray(FBASE_SIZE)
    struct.pack_into("<H", rec, 0, index)
    put_pstr(rec, 2, 60, name)
    put_pstr(rec, 63, 60, name.lower())        # FtpName
    put_pstr(rec, 124, 40, file_name)
    put_pstr(rec, 165, 20, "fdisp")            # DispFile
    put_pstr(rec, 207, 30, "s10")              # ListACS
    put_pstr(rec, 269, 30, dl_acs)             # DLACS (after List and FTP ACS)
    put_pstr(rec, 424, 80, path)
    rec[505] = 2                               # DefScan
    struct.pack_into("<I", rec, 506, flags)
    struct.pack_into("<i", rec, 510, 1234567)  # Created
    rec[514] = 1                               # NetAddr
    put_pstr(rec, 515, 40, tag)
    return bytes(rec)


def test_user_and_base_records(root, tmp_path):
    with open(os.path.join(root, "data", "fbases.dat"), "wb") as f:
        f.write(fbase_record(7, "Uploads", "uploads", "/srv/files/up/", 5, "UPL", "s20"))
        f.write(fbase_record(9, "Caf\u00e9 Files", "cafe", "/srv/files/cafe/", 0, "CAFE", "s30"))
    data = run_script(root, DUMP + """
dump({"u1": bbs.getuser(1), "u2": bbs.getuser(2), "byid": bbs.getuserid(bbs.getuser(2)["id"]),
      "nouser": bbs.getuser(99),
      "m0": bbs.getmbase(0), "m1": bbs.getmbase(1), "mid": bbs.getmbaseid(bbs.getmbase(1)["id"]),
      "f1": bbs.getfbase(1), "f2": bbs.getfbase(2), "fid": bbs.getfbaseid(9), "nof": bbs.getfbaseid(8),
      "pw": [bbs.isuserpw(bbs.getuser(1)["pwdata"], "Secret12"),
             bbs.isuserpw(bbs.getuser(1)["pwdata"], "Secret13"),
             bbs.isuserpw("AAAA", "Secret12")],
      "pwlen": len(__import__("base64").b64decode(bbs.getuser(1)["pwdata"])),
      "keys": list(bbs.getuser(1).keys()), "mkeys": list(bbs.getmbase(0).keys()),
      "fkeys": list(bbs.getfbase(1).keys()),
      "cfg": bbs.getcfg(), "addr": bbs.getnetaddr(1), "noaddr": bbs.getnetaddr(51)})
""", tmp_path)
    users = ls.users(root)
    for key, rec in (("u1", users[0]), ("u2", users[1])):
        u = data[key]
        assert u["obj"] == "user"
        assert u["id"] == struct.unpack_from("<i", rec, 0)[0]
        assert u["flags"] == struct.unpack_from("<I", rec, 4)[0]
        assert base64.b64decode(u["pwdata"]) == rec[8:109]
        assert (u["handle"], u["name"], u["email"]) == (pstr(rec, 109), pstr(rec, 140), pstr(rec, 275))
        assert u["gender"] == chr(rec[274])
        assert u["level"] == struct.unpack_from("<h", rec, 1006)[0]
        assert u["theme"] == pstr(rec, 977) and u["menu"] == pstr(rec, 1017)
        if key == "u2":  # Ann's call counts and dates change when she logs off
            assert (u["firston"], u["laston"], u["calls"]) == struct.unpack_from("<iii", rec, 1235)
            assert u["callstoday"] == struct.unpack_from("<H", rec, 1247)[0]
            assert u["mbase"] == struct.unpack_from("<H", rec, 1283)[0]
        assert u["opt"] == [pstr(rec, 336 + 61 * i) for i in range(10)]
    assert data["u1"]["handle"] == "Ann" and data["u2"]["handle"] == "Ben"
    assert data["byid"] == data["u2"] and data["nouser"] is None
    assert data["pwlen"] == 101
    assert data["pw"] == [True, False, False]
    assert data["keys"] == ["obj", "pwdata", "id", "flags", "handle", "name", "address", "city",
                            "postal", "hphone", "dphone", "gender", "email", "emailval", "info",
                            "level", "theme", "ip", "host", "menu", "mbase", "fbase", "mgroup",
                            "fgroup", "readtype", "listtype", "firston", "laston", "calls",
                            "callstoday", "opt"]

    mbases = [open(os.path.join(root, "data", "mbases.dat"), "rb").read()[i:i + MBASE_SIZE]
              for i in (0, MBASE_SIZE)]
    for key, rec in (("m0", mbases[0]), ("m1", mbases[1])):
        m = data[key]
        assert m["id"] == struct.unpack_from("<H", rec, 0)[0]
        assert (m["name"], m["filename"], m["path"]) == (pstr(rec, 2), pstr(rec, 138), pstr(rec, 179))
        assert m["listacs"] == pstr(rec, 263) and m["nettype"] == rec[260]
        assert m["flags"] == struct.unpack_from("<I", rec, 577)[0]
        assert m["maxmsgs"] == struct.unpack_from("<i", rec, 508)[0]
        assert m["echotag"] == pstr(rec, 585) and m["origin"] == pstr(rec, 455)
    assert data["mid"] == data["m1"]
    assert data["mkeys"][:4] == ["obj", "id", "name", "filename"] and data["mkeys"][-1] == "qwkconfid"
    assert len(data["mkeys"]) == 34

    f1, f2 = data["f1"], data["f2"]
    assert (f1["obj"], f1["id"], f1["name"], f1["ftpname"], f1["filename"]) == (
        "fbase", 7, "Uploads", "uploads", "uploads")
    assert (f1["path"], f1["flags"], f1["tag"], f1["address"], f1["dlacs"], f1["listacs"]) == (
        "/srv/files/up/", 5, "UPL", 1, "s20", "s10")
    assert (f1["defscan"], f1["dispfile"], f1["created"]) == (2, "fdisp", 1234567)
    assert f2["name"] == "Caf\u00e9 Files" and data["fid"] == f2 and data["nof"] is None
    assert data["fkeys"] == ["obj", "id", "name", "ftpname", "filename", "path", "flags", "tag",
                             "address", "listacs", "ftpacs", "dlacs", "hatchacs", "sysopacs",
                             "ulacs", "defscan", "dispfile", "template", "created", "listeacs"]

    cfg = ls.read_config(root)
    c = data["cfg"]
    assert c["obj"] == "cfg"
    assert c["datapath"] == pstr(cfg, 98) and c["syspath"] == pstr(cfg, 17)
    assert c["maxnodes"] == cfg[5489]
    assert "password" not in json.dumps(c).lower()
    assert data["addr"]["obj"] == "addr" and data["noaddr"] is None


def test_message_base_tossed_by_crashmail(root, tmp_path):
    base = os.path.join(root, "msgs", "pytest")
    cm = js.CrashMail(tmp_path / "cm", {"PY.TEST": base})
    for n, (sender, subj, lines) in enumerate([
            ("Joe Sender", "First topic", ["Hello there", "Second line"]),
            ("Kim Writer", "Second topic", ["Only line \xe9"])]):
        pkt = fs.crashwrite(tmp_path / ("pkt%d" % n), lines, fromname=sender, fromaddr="2:200/2",
                            toname="All", subject=subj, area="PY.TEST", origin="Test origin",
                            pktfromaddr="2:200/2", pkttoaddr="2:200/1")
        rc, out = cm.toss(pkt.read_bytes(), name="%08x.pkt" % (n + 1))
        assert rc == 0, out
    data = run_script(root, DUMP + """
h = bbs.msg_open(%r)
out = {"handle": h, "msgs": []}
bbs.msg_seek(h, 1)
while bbs.msg_found(h):
    out["msgs"].append([bbs.msg_gethdr(h), bbs.msg_gettxt(h)])
    bbs.msg_next(h)
bbs.msg_seek(h, 2)
bbs.msg_prev(h)
out["prev"] = bbs.msg_gethdr(h)["number"]
u = bbs.getuser(1)
bbs.msg_setlr(h, u["id"], u["handle"], 1)
out["lr"] = bbs.msg_getlr(h, u["id"])
out["uid"] = u["id"]
out["stats"] = list(bbs.msg_stats(h))
out["other"] = bbs.msg_getlr(h, 4242)
bbs.msg_seek(h, 2)
bbs.msg_delete(h)
bbs.msg_seek(h, 1)
out["after"] = []
while bbs.msg_found(h):
    out["after"].append(bbs.msg_gethdr(h)["number"])
    bbs.msg_next(h)
bbs.msg_close(h)
out["closed"] = [bbs.msg_gethdr(h), bbs.msg_gettxt(h), bbs.msg_found(h)]
dump(out)
""" % base, tmp_path)
    assert data["handle"] == 1
    (h1, t1), (h2, t2) = data["msgs"]
    assert (h1["obj"], h1["from"], h1["to"], h1["subj"]) == ("msghdr", "Joe Sender", "All", "First topic")
    assert (h2["from"], h2["subj"], h2["number"]) == ("Kim Writer", "Second topic", 2)
    assert h1["number"] == 1 and h1["highmsg"] == 2 == h2["highmsg"]
    assert h1["orig"].startswith("2:200/2")
    assert h1["deleted"] is False and h1["local"] is False
    assert t1[:2] == ["Hello there", "Second line"]
    # crashwrite wrote the text as Latin-1: byte E9h, which is CP437's theta.
    assert t2[0] == "Only line \u0398"
    assert any(l.startswith(" * Origin: Test origin") for l in t1)
    # The headers as crashmail wrote them, walked from the end of the base
    # header (the script deleted message 2 afterwards: see below).
    jhr = open(base + ".jhr", "rb").read()
    heads, off = [], 1024
    while off + js.HDR.size <= len(jhr):
        heads.append(dict(zip(js.HDR_FIELDS, js.HDR.unpack_from(jhr, off))))
        off += js.HDR.size + heads[-1]["SubfieldLen"]
    assert len(heads) == 2
    for h, fields in zip((h1, h2), heads):
        assert h["number"] == fields["MessageNumber"]
        assert h["repto"] == fields["ReplyTo"] and h["repnext"] == fields["ReplyNext"]
        assert h["date"] == fields["DateWritten"]
    assert h1["msgid"] != "" and h1["msgid"] != h2["msgid"]
    assert data["prev"] == 1
    # The last-read record as the JAM layout has it: UserCRC, UserID, LastRead, HighRead.
    jlr = open(base + ".jlr", "rb").read()
    assert len(jlr) == 16
    crc, uid, last, high = struct.unpack("<IIII", jlr)
    assert crc == js.jam_crc("ann") and uid == data["uid"]
    assert last == 1 and data["lr"] == 1 and data["other"] in (0, -1)
    assert data["stats"][0] == 2
    assert data["closed"] == [None, [], False]
    # Message 2 deleted as the JAM layout marks it: the attribute bit set in
    # its header, the index record's header offset $FFFFFFFF.
    assert data["after"] == [1]
    assert heads[1]["MessageNumber"] == 2 and heads[1]["Attribute"] & js.DELETED
    assert not heads[0]["Attribute"] & js.DELETED
    idx = open(base + ".jdx", "rb").read()
    assert struct.unpack_from("<II", idx, 8)[1] == js.NONE


def write_file_list(root, name, entries):
    """<name>.dir (121-byte records) and <name>.des (length-prefixed lines)."""
    dir_raw, des_raw = bytearray(), bytearray()
    for file_name, size, date, uploader, flags, dls, desc in entries:
        rec = bytearray(FLIST_SIZE)
        put_pstr(rec, 0, 70, file_name)
        struct.pack_into("<iI", rec, 71, size, date)
        put_pstr(rec, 79, 30, uploader)
        rec[110] = flags
        struct.pack_into("<i", rec, 111, dls)
        struct.pack_into("<i", rec, 116, len(des_raw))
        rec[120] = len(desc)
        for line in desc:
            raw = line.encode("cp437")
            des_raw += bytes([len(raw)]) + raw
        dir_raw += rec
    with open(os.path.join(root, "data", name + ".dir"), "wb") as f:
        f.write(dir_raw)
    with open(os.path.join(root, "data", name + ".des"), "wb") as f:
        f.write(des_raw)


def test_file_list_and_class_slots(root, tmp_path):
    write_file_list(root, "pyfiles", [
        ("FIRST.ZIP", 1000, 0x5A210000, "Ann", 0, 3, ["The first file", "in two lines"]),
        ("GONE.ZIP", 20, 0x5A220000, "Ben", 4, 0, ["Deleted"]),  # flag 4: deleted
        ("CAF\u00c9.TXT", 300, 0x5A230000, "Ben", 0, 7, ["Caf\u00e9 notes"]),
    ])
    data = run_script(root, DUMP + """
h = bbs.fl_open("pyfiles")
out = {"handle": h, "missing": bbs.fl_open("nosuchlist"), "all": [], "live": []}
ok = bbs.fl_seek(h, 1, 0)
while ok:
    out["all"].append([bbs.fl_getfile(h), bbs.fl_getdesc(h)])
    ok = bbs.fl_next(h)
ok = bbs.fl_seek(h, 1, 1)
while ok:
    out["live"].append(bbs.fl_getfile(h)["filename"])
    ok = bbs.fl_next(h)
bbs.fl_seek(h, 3, 0)
out["prev"] = [bbs.fl_prev(h), bbs.fl_getfile(h)["filename"], bbs.fl_found(h)]
# A file list handle is no message base and the other way round.
out["wrongkind"] = [bbs.msg_gethdr(h), bbs.msg_gettxt(h), bbs.msg_found(h), bbs.msg_getlr(h, 1)]
m = [bbs.msg_open(OUT.rsplit("/", 1)[0] + "/b%d" % i) for i in range(20)]
out["slots"] = m
out["wrongkind2"] = [bbs.fl_getfile(m[0]), bbs.fl_getdesc(m[0]), bbs.fl_found(m[0])]
out["free"] = [bbs.fl_getfile(19), bbs.msg_gethdr(0), bbs.msg_gethdr(21)]
bbs.msg_close(m[4])
out["again"] = bbs.msg_open(OUT.rsplit("/", 1)[0] + "/again")
dump(out)
""", tmp_path)
    assert data["missing"] == -1 and data["handle"] == 1
    (f1, d1), (f2, d2), (f3, d3) = data["all"]
    assert (f1["obj"], f1["number"], f1["total"], f1["filename"], f1["size"], f1["date"]) == (
        "flist", 1, 3, "FIRST.ZIP", 1000, 0x5A210000)
    assert (f1["ulname"], f1["flags"], f1["dls"], f1["lines"]) == ("Ann", 0, 3, 2)
    assert d1 == ["The first file", "in two lines"] and d2 == ["Deleted"]
    assert f3["filename"] == "CAF\u00c9.TXT" and d3 == ["Caf\u00e9 notes"] and f3["number"] == 3
    assert data["live"] == ["FIRST.ZIP", "CAF\u00c9.TXT"]
    assert data["prev"] == [True, "GONE.ZIP", True]
    assert data["wrongkind"] == [None, [], False, 0]
    # Slot 1 holds the file list: 19 bases fit, the 21st request gets -1.
    assert data["slots"] == list(range(2, 21)) + [-1]
    assert data["wrongkind2"] == [None, [], False]
    assert data["free"] == [None, None, None]
    assert data["again"] == 6
