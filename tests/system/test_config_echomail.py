# ctest-shards: 3
"""The echomail editors of kelvox -CFG on a pseudo-terminal (pyte, 80x25):
the FTN addresses kelvox.dat holds after the editor is left, the echomail
nodes in echonode.dat and the export lists, read at their byte offsets;
the Areafix requests the editors write, exported by crashmail."""
import os
import pathlib
import struct
import subprocess

import pytest

import cfg_support as cs
import jam_support as js
from cfg_support import CTRL_U, DOWN, ESC, TAB

LEFT = "\x1b[D"


@pytest.fixture
def root():
    root = cs.make_root()
    yield root
    cs.remove_root(root)


def msgs(root):
    return os.path.join(root, "msgs") + "/"


def node(idx, addr, desc="Node", active=1, domain="fidonet", fix="", sysop="", route="", arc="ZIP"):
    """echonode.dat: Index 0, Description 4, Active 40, Address 41, Domain 49,
    ArcType 58, RouteInfo 410, FixPass 539, SysopName 815."""
    r = bytearray(cs.NODE)
    struct.pack_into("<i", r, 0, idx)
    r[4:40] = cs.pstr(desc, 35)
    r[40] = active
    struct.pack_into("<4H", r, 41, *(tuple(addr) + (0,) * (4 - len(addr))))
    r[49:58] = cs.pstr(domain, 8)
    r[58:63] = cs.pstr(arc, 4)
    r[410:539] = cs.pstr(route, 128)
    r[539:560] = cs.pstr(fix, 20)
    r[815:846] = cs.pstr(sysop, 30)
    return bytes(r)


def nodes(root):
    return cs.records(root, "echonode.dat", cs.NODE)


def index(rec):
    return struct.unpack_from("<i", rec, 0)[0]


# --- FTN addresses -----------------------------------------------------------------------

def address(cfg, slot):
    i = slot - 1
    return (struct.unpack_from("<4H", cfg, 2373 + 8 * i), cfg[2773 + i], cs.get_pstr(cfg, 2823 + 9 * i),
            cs.get_pstr(cfg, 3273 + 26 * i))


def test_addresses_slot_1_a_domain_and_one_primary(root):
    cs.set_address(root, 1, (0, 0, 0, 0), domain="", desc="Local")
    cs.set_address(root, 3, (2, 200, 2, 0), primary=1, desc="Fido")
    e = cs.Editor(root)
    e.open("N", "A", "Echomail Addresses")
    # Slot 1 keeps its description only.
    e.keys("\r", then="only edit description of the local address")
    e.keys("\r", then="Echomail Network")
    e.field("Z", "5")
    e.field("M", "fidonet")
    e.field("D", "Our BBS")
    e.keys("I\r")
    e.keys(ESC, then="Echomail Addresses")
    # Slot 2: an address needs a domain.
    e.keys(DOWN + "\r", then="Echomail Network")
    e.field("Z", "1")
    e.field("N", "2")
    e.field("O", "3")
    e.keys(ESC, then="You must supply a domain")
    e.keys("\r")
    e.field("M", "testnet")
    e.keys(ESC, then="1:2/3")
    # Slot 3 gives up its primary flag; leaving makes the first used slot primary.
    e.keys(DOWN + "\r", then="Echomail Network")
    e.keys("I")
    e.keys(ESC, then="Echomail Addresses")
    assert e.quit() == 0
    cfg = cs.config(root)
    assert address(cfg, 1) == ((0, 0, 0, 0), 0, "", "Our BBS")
    assert address(cfg, 2) == ((1, 2, 3, 0), 1, "testnet", "")
    assert address(cfg, 3) == ((2, 200, 2, 0), 0, "fidonet", "Fido")


def test_the_address_picker_gives_the_slot_and_escape_keeps_the_current_one(root):
    cs.set_address(root, 3, (2, 200, 2, 0), primary=1, desc="Fido")
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "Echo", "echo", msgs(root), nettype=1, slot=1)])
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + "\r", then=" ID 2 ")
    e.keys("D", then="Select Echomail Addresses")
    e.keys(DOWN + DOWN + "\r", then="2:200/2 (Fido)")
    e.keys("D", then="Select Echomail Addresses")
    e.keys(ESC, then="2:200/2 (Fido)")
    e.keys(ESC)
    assert cs.until(lambda: cs.records(root, "mbases.dat", cs.MBASE)[1][454] == 3)
    assert e.quit() == 0


# --- Echomail nodes -------------------------------------------------------------------------

def open_nodes(root):
    e = cs.Editor(root)
    e.open("N", "N", "EchoMail Nodes")
    return e


def test_a_new_node_takes_its_defaults_at_their_offsets(root):
    cs.write_records(root, "echonode.dat", [])
    e = open_nodes(root)
    e.command("I", then="New echomail node")
    (rec,) = nodes(root)
    assert index(rec) == 1
    assert cs.get_pstr(rec, 4) == "New echomail node"
    assert rec[40] == 0
    assert cs.get_pstr(rec, 58) == "ZIP"
    assert rec[125] == 1
    assert struct.unpack_from("<HH", rec, 127) == (30, 16384)
    assert struct.unpack_from("<H", rec, 359)[0] == 512
    assert struct.unpack_from("<H", rec, 685)[0] == 2048
    assert rec[875] == 0
    assert struct.unpack_from("<4H", rec, 41) == (0, 0, 0, 0)
    assert e.quit() == 0


def test_paste_is_a_new_inactive_copy_and_move_keeps_the_index(root):
    cs.write_records(root, "echonode.dat", [node(5, (2, 200, 1), "Uplink"), node(9, (2, 200, 3), "Other")])
    e = open_nodes(root)
    e.command("C")
    e.keys(DOWN + DOWN)
    e.command("P", then="COPY:Uplink")
    recs = nodes(root)
    assert [index(r) for r in recs[:2]] == [5, 9]
    assert index(recs[2]) not in (5, 9) and recs[2][40] == 0
    assert cs.get_pstr(recs[2], 4) == "COPY:Uplink"
    # A second paste is another new index.
    e.command("P")
    assert cs.until(lambda: len(nodes(root)) == 4)
    assert len({index(r) for r in nodes(root)}) == 4
    # Move "Other" (line 2) to the top: same index, the source gone.
    e.keys("\x1b[A")
    e.command("C")
    e.keys("\x1b[A")
    e.command("M")
    assert cs.until(lambda: index(nodes(root)[0]) == 9), [index(r) for r in nodes(root)]
    assert [index(r) for r in nodes(root)].count(9) == 1 and len(nodes(root)) == 4
    assert e.quit() == 0


def test_delete_takes_the_node_out_of_every_export_list(root):
    cs.write_records(root, "echonode.dat", [node(5, (2, 200, 1)), node(6, (2, 200, 3))])
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "Echo", "echo", msgs(root), 1, 1, "ECHO")])
    cs.write_records(root, "fbases.dat", [cs.fbase(1, "Files", "files", 1, "FILES")])
    open(msgs(root) + "echo.lnk", "wb").write(struct.pack("<3i", 6, 5, 6))
    open(cs.data(root, "files.lnk"), "wb").write(struct.pack("<2i", 5, 6))
    e = open_nodes(root)
    e.keys(DOWN)
    e.command("D")
    e.ask("Delete this entry?")
    assert cs.until(lambda: [index(r) for r in nodes(root)] == [5])
    assert cs.lnk(msgs(root) + "echo.lnk") == [5]
    assert cs.lnk(cs.data(root, "files.lnk")) == [5]
    assert e.quit() == 0


def test_global_edit_changes_only_the_flagged_fields_of_the_tagged_nodes(root):
    cs.write_records(root, "echonode.dat", [node(1, (2, 200, 1), arc="ZIP"), node(2, (2, 200, 3), arc="ARC"),
                                            node(3, (2, 200, 4), arc="LZH")])
    e = open_nodes(root)
    e.keys(TAB + DOWN + TAB)
    e.command("G", then="CTRL-U/Update")
    # Domain's value and its flag; the archive type typed but not flagged.
    e.field("O", "othernet")
    e.keys(LEFT + "\r")
    e.field("A", "RAR")
    e.keys(CTRL_U)
    e.ask("Update 1 settings per node?")
    recs = cs.until(lambda: [r for r in nodes(root) if cs.get_pstr(r, 49) == "othernet"] and nodes(root))
    assert [cs.get_pstr(r, 49) for r in recs] == ["othernet", "fidonet", "othernet"]
    assert [cs.get_pstr(r, 58) for r in recs] == ["ZIP", "ARC", "LZH"]
    assert e.quit() == 0


@pytest.mark.parametrize("addr,folder", [((1, 2, 3, 0), "fidonet_z1n2n3"), ((1, 2, 3, 4), "fidonet_z1n2n3p4")])
def test_the_default_filebox_folder_is_made_with_its_parents(root, addr, folder):
    cs.write_records(root, "echonode.dat", [node(1, addr)])
    e = open_nodes(root)
    e.keys("\r", then="Node ID 1")
    # Use Filebox is the thirteenth item of the first page.
    e.keys(DOWN * 12 + "\r")
    e.ask("Generate default filebox?")
    want = os.path.join(root, "filebox", folder) + "/"
    e.ask("Create: " + want + "?")
    e.keys(ESC)
    rec = cs.until(lambda: nodes(root)[0][696] == 1 and nodes(root)[0])
    assert cs.get_pstr(rec, 697) == want
    assert os.path.isdir(want)
    assert e.quit() == 0


def test_netmail_to_a_zone_without_a_netmail_base_is_refused_before_the_editor(root):
    cs.write_records(root, "echonode.dat", [node(1, (3, 633, 1), sysop="Ann Other")])
    e = open_nodes(root)
    e.command("3", then="Subject:")
    e.keys("Hello\r", then="No Netmail base")
    assert "msg_editor" not in e.c.transcript
    assert e.quit() == 0


# --- Exports ---------------------------------------------------------------------------

def test_exports_by_node_take_the_picked_bases_and_refuse_one_without_a_tag(root):
    cs.write_records(root, "echonode.dat", [node(7, (2, 200, 1), "Hub")])
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "One", "one", msgs(root), 1, 1, "ONE"),
                                          cs.mbase(3, "|12Bare", "bare", msgs(root), 1, 1, ""),
                                          cs.mbase(4, "Two", "two", msgs(root), 1, 1, "TWO")])
    e = open_nodes(root)
    e.command("E", then="Echo Exports to Hub")
    e.command("I", then="Select Message Base Editor")
    # Three bases tagged: the picker gives them all.
    e.keys(DOWN + TAB + TAB + TAB)
    e.keys("\r", then="Missing ECHOTAG: Bare")
    e.keys("\r", then="TWO")
    assert cs.lnk(msgs(root) + "one.lnk") == [7]
    assert cs.lnk(msgs(root) + "two.lnk") == [7]
    assert cs.lnk(msgs(root) + "bare.lnk") is None
    assert e.quit() == 0


def test_a_missing_export_list_is_made_empty(root):
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "One", "one", msgs(root), 1, 1, "ONE")])
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + "\r", then=" ID 2 ")
    e.keys("7", then="EchoMail Exports")
    assert cs.lnk(msgs(root) + "one.lnk") == []
    assert e.quit() == 0


def test_reset_stats_clears_the_counters_of_the_node_under_the_bar(root):
    rec = bytearray(node(1, (2, 200, 1)))
    struct.pack_into("<7i", rec, 361, 1000, 2000, 3000, 4, 5, 6, 7)
    struct.pack_into("<H", rec, 872, 9)
    cs.write_records(root, "echonode.dat", [bytes(rec), node(2, (2, 200, 3))])
    e = open_nodes(root)
    assert e.c.wait_for("6 (7KB)"), e.text()
    e.command("R")
    e.ask("Reset stats for 1 nodes")
    rec = cs.until(lambda: struct.unpack_from("<i", nodes(root)[0], 361)[0] == 0 and nodes(root)[0])
    assert struct.unpack_from("<7i", rec, 361)[:2] + struct.unpack_from("<7i", rec, 361)[3:] == (0,) * 6
    assert struct.unpack_from("<i", rec, 369)[0] > 3000
    assert struct.unpack_from("<H", rec, 872)[0] == 0
    assert nodes(root)[1] == node(2, (2, 200, 3))
    assert e.quit() == 0


def test_exports_by_base_list_an_unknown_node_and_add_a_node_once(root):
    cs.write_records(root, "echonode.dat", [node(7, (2, 200, 1), "Hub")])
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)),
                                          cs.mbase(2, "One", "one", msgs(root), 1, 1, "ONE")])
    open(msgs(root) + "one.lnk", "wb").write(struct.pack("<2i", 99, 7))
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + "\r", then=" ID 2 ")
    e.keys("7", then="XXX  UNKNOWN ID 99")
    e.command("I", then="Select EchoMail Nodes")
    e.keys("\r", then="EchoMail Exports")
    e.c.pump(0.5)
    assert cs.lnk(msgs(root) + "one.lnk") == [99, 7]
    assert e.quit() == 0


# --- Areafix requests through crashmail ------------------------------------------------

def fido_root(root):
    cs.set_address(root, 2, (2, 200, 2, 0), primary=1)
    cs.write_records(root, "echonode.dat", [node(1, (2, 200, 1), "Uplink", fix="SECRET", route="2:*")])
    cs.write_records(root, "mbases.dat", [
        cs.mbase(1, "E-Mail", "email", msgs(root)),
        cs.mbase(2, "Netmail", "netmail", msgs(root), nettype=3, slot=2),
        cs.mbase(3, "Test Echo", "testecho", msgs(root), nettype=1, slot=2, tag="TEST.ECHO")])


def scan_to_uplink(root, tmp_path):
    """crashmail SCAN of our netmail base: the packet in its outbound."""
    cm = js.CrashMail(tmp_path / "cm", {}, aka="2:200/2", link="2:200/1", netmail=msgs(root) + "netmail",
                      extra=['ROUTE "2:*/*.*" 2:200/1.0 2:200/2.0'])
    code, out = cm.run("SCAN")
    assert code == 0, out
    files = [p for p in (tmp_path / "cm" / "out").rglob("*") if p.is_file()]
    raw = b"".join(p.read_bytes() for p in files)
    assert raw, out
    return tmp_path / "cm" / "out", raw


def unsubscribe_from_the_base_editor(e):
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + DOWN)
    e.command("U")
    e.ask("Generate Areafix to unsubscribe?")
    e.ask("Areafix request sent. Delete base?", answer=False)


def filefix_from_the_file_base_editor(e):
    e.open("E", "F", "File Base Editor")
    e.command("U")
    e.ask("Generate Filefix to unsubscribe?")
    e.ask("Filefix request sent. Delete base?", answer=False)


def areafix_from_the_node_list(e):
    e.open("N", "N", "EchoMail Nodes")
    e.command("1", then="Title: Areafix: 2:200/1@fidonet")
    e.keys("-TEST.ECHO\r")
    e.keys(ESC, then="Command (? for the list)")
    e.keys("S", then="Message sent")
    e.keys("\r")


@pytest.mark.parametrize("send,robot,tag", [(unsubscribe_from_the_base_editor, "Areafix", "TEST.ECHO"),
                                            (areafix_from_the_node_list, "Areafix", "TEST.ECHO"),
                                            (filefix_from_the_file_base_editor, "Filefix", "TEST.FILES")])
def test_an_areafix_request_reaches_the_uplink(root, tmp_path, send, robot, tag):
    fido_root(root)
    cs.write_records(root, "fbases.dat", [cs.fbase(1, "Test Files", "testfiles", slot=2, tag="TEST.FILES")])
    e = cs.Editor(root)
    send(e)
    assert e.quit() == 0
    (m,) = js.dump(msgs(root) + "netmail")
    assert (m["to"], m["subj"], m["dest"]) == (robot, "SECRET", "2:200/1")
    assert "-" + tag in m["lines"]
    # The base stays when the sysop keeps it.
    assert len(cs.records(root, "mbases.dat", cs.MBASE)) == 3
    assert len(cs.records(root, "fbases.dat", cs.FBASE)) == 1
    out, raw = scan_to_uplink(root, tmp_path)
    assert robot.encode() + b"\0" in raw and b"SECRET\0" in raw and ("-" + tag + "\r").encode() in raw
    listed = subprocess.run(["crashlistout", "DIRECTORY", str(out), "ZONE", "2", "VERBOSE"],
                            capture_output=True, text=True, timeout=60)
    assert "2:200/1" in listed.stdout, listed.stdout + listed.stderr


@pytest.mark.parametrize("fix,slot,tag,message", [
    ("SECRET", 0, "TEST.ECHO", "Address not set"),
    ("SECRET", 2, "", "Echotag not set"),
    ("", 2, "TEST.ECHO", "Areafix password not set for 2:200/1"),
])
def test_an_unsubscribe_that_cannot_be_sent_says_why_and_saves_nothing(root, fix, slot, tag, message):
    fido_root(root)
    cs.write_records(root, "echonode.dat", [node(1, (2, 200, 1), "Uplink", fix=fix, route="2:*")])
    recs = cs.records(root, "mbases.dat", cs.MBASE)
    recs[2] = cs.mbase(3, "Test Echo", "testecho", msgs(root), nettype=1, slot=slot, tag=tag)
    cs.write_records(root, "mbases.dat", recs)
    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + DOWN)
    e.command("U", then=message)
    assert not os.path.exists(msgs(root) + "netmail.jhr")
    assert e.quit() == 0


def test_netmail_to_a_sysop_named_with_an_address_goes_to_that_address(root):
    fido_root(root)
    cs.write_records(root, "echonode.dat", [node(1, (2, 200, 1), "Uplink", sysop="Ann Other@2:200/5")])
    e = open_nodes(root)
    e.command("3", then="Subject:")
    e.keys("Hello there\r", then="Title: Hello there")
    e.keys("Just a note.\r")
    e.keys(ESC, then="Command (? for the list)")
    e.keys("S", then="Message sent")
    e.keys("\r")
    assert e.quit() == 0
    (m,) = js.dump(msgs(root) + "netmail")
    assert (m["to"], m["subj"], m["dest"]) == ("Ann Other", "Hello there", "2:200/5")
    assert "Just a note." in m["lines"]
