"""QWK networks, echomail groups and the echomail node form of kelvox -CFG
on a pseudo-terminal (pyte, 80x25): qwknet.dat, the group slots of
echonode.dat and the form's warnings, read at their byte offsets."""
import os
import struct

import pytest

import cfg_support as cs
from cfg_support import DOWN, ESC, TAB
from test_config_echomail import msgs, node, nodes


@pytest.fixture
def root():
    root = cs.make_root()
    yield root
    cs.remove_root(root)


def qwknet(idx, name, active=0, packet=""):
    """qwknet.dat: Index 0, NetName 4, PacketID 36, ArcType 162, Active 167."""
    r = bytearray(cs.QWKNET)
    struct.pack_into("<i", r, 0, idx)
    r[4:35] = cs.pstr(name, 30)
    r[36:57] = cs.pstr(packet, 20)
    r[167] = active
    return bytes(r)


def nets(root):
    return cs.records(root, "qwknet.dat", cs.QWKNET)


def test_a_new_network_searches_from_the_count_with_its_slot(root):
    cs.write_records(root, "qwknet.dat", [qwknet(1, "One"), qwknet(2, "Two"), qwknet(4, "Four")])
    e = cs.Editor(root)
    e.open("N", "Q", "QWK Network")
    e.keys(DOWN * 3)
    e.command("I", then="New QWK Network")
    recs = nets(root)
    assert [struct.unpack_from("<i", r, 0)[0] for r in recs] == [1, 2, 4, 5]
    assert cs.get_pstr(recs[3], 162) == "ZIP"
    assert e.quit() == 0


def test_active_poll_needs_a_packet_id(root):
    cs.write_records(root, "qwknet.dat", [qwknet(1, "Hub")])
    e = cs.Editor(root)
    e.open("N", "Q", "QWK Network")
    e.keys("\r", then=" ID 1 ")
    e.keys("A")
    e.field("I", "   ")
    e.keys(ESC, then="QWK Packet ID cannot be blank")
    e.keys("\r")
    e.field("I", " HUB1 ")
    e.keys(ESC, then="Press / for command list")
    rec = cs.until(lambda: nets(root)[0][167] == 1 and nets(root)[0])
    assert cs.get_pstr(rec, 36) == "HUB1"
    assert e.quit() == 0


def test_the_network_picker_keeps_the_base_network_on_escape_and_none_clears_it(root):
    cs.write_records(root, "qwknet.dat", [qwknet(3, "Three"), qwknet(8, "Eight")])
    base = bytearray(cs.mbase(2, "Qwk", "qwk", msgs(root), nettype=1))
    struct.pack_into("<i", base, 626, 3)
    cs.write_records(root, "mbases.dat", [cs.mbase(1, "E-Mail", "email", msgs(root)), bytes(base)])

    def net_id():
        return struct.unpack_from("<i", cs.records(root, "mbases.dat", cs.MBASE)[1], 626)[0]

    e = cs.Editor(root)
    e.open("E", "B", "Message Base Editor")
    e.keys(DOWN + "\r", then=" ID 2 ")
    e.keys("0", then="Select QWK Network")
    e.keys(ESC, then="Three")
    e.keys("0", then="Select QWK Network")
    e.keys(DOWN + DOWN + "\r", then="Eight")
    e.keys(ESC, then="Note: QWK Conf ID not set")
    e.keys("\r")
    assert cs.until(lambda: net_id() == 8)
    e.keys("\r", then=" ID 2 ")
    e.keys("0", then="Select QWK Network")
    e.keys("\r", then="None")
    e.keys(ESC)
    assert cs.until(lambda: net_id() == 0)
    assert e.quit() == 0


def echogroup(idx, name):
    r = bytearray(cs.ECHOGROUP)
    struct.pack_into("<H", r, 0, idx)
    r[2:28] = cs.pstr(name, 25)
    return bytes(r)


def groups(rec):
    return list(struct.unpack_from("<15H", rec, 781))


def test_the_group_picker_gives_none_as_0_and_escape_changes_nothing(root):
    cs.write_records(root, "echogroup.dat", [echogroup(5, "Five"), echogroup(9, "Nine")])
    rec = bytearray(node(1, (2, 200, 1)))
    struct.pack_into("<3H", rec, 781, 5, 0, 77)
    cs.write_records(root, "echonode.dat", [bytes(rec)])
    e = cs.Editor(root)
    e.open("N", "N", "EchoMail Nodes")
    e.keys("\r", then="Node ID 1")
    e.keys("3", then="Five (5)")
    assert "NOT FOUND" in e.text()
    e.keys("\r", then="0      None")
    e.keys(ESC, then="Five (5)")
    e.keys(DOWN + "\r", then="0      None")
    e.keys(DOWN + DOWN + "\r", then="Nine (9)")
    e.keys("\x1b[A\r", then="0      None")
    e.keys("\r")
    e.c.pump(0.5)
    e.keys(ESC)
    rec = cs.until(lambda: groups(nodes(root)[0])[1] == 9 and nodes(root)[0])
    assert groups(rec)[:3] == [0, 9, 77]
    assert e.quit() == 0


def test_the_node_form_warns_on_leaving_and_keeps_the_record(root):
    cs.write_records(root, "echonode.dat", [node(1, (2, 200, 1), active=0), node(2, (2, 200, 1))])
    e = cs.Editor(root)
    e.open("N", "N", "EchoMail Nodes")
    e.keys("\r", then="Node ID 1")
    e.keys("\r")  # Active: Yes
    e.keys(ESC)
    e.ask("Reset node statistics for 2:200/1?")
    assert e.c.wait_for("Address already exists (ID 2)"), e.text()
    e.keys("\r")
    rec = cs.until(lambda: nodes(root)[0][40] == 1 and nodes(root)[0])
    assert struct.unpack_from("<i", rec, 369)[0] > 0
    # An already active node is not offered the reset.
    e.keys("\r", then="Node ID 1")
    e.keys(ESC, then="Address already exists (ID 2)")
    e.keys("\r")
    assert e.quit() == 0
    assert e.c.transcript.count("Reset node statistics") == 1
