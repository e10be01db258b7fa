"""The record lists of kelvox -CFG on a pseudo-terminal read by pyte: where
each draws its column headings, its two rules and its hint, and the Insert
key, which inserts as "/" then I does, in every form terminals send it."""
import os
import struct

import pytest

import cfg_support as cs

RULE = "\u2500"

# bar, item, title, headings, heading (x, y), rule column, rule length,
# rule rows, hint (x, y)
FRAMES = [
    ("E", "A", "Archive Editor", "Use  Ext    OSID      Description", (15, 7), 15, 51, (8, 18),
     (29, 19)),
    ("E", "P", "Protocol Editor", "Active   OSID     Batch   Key  Description", (15, 7), 15, 51,
     (8, 18), (29, 19)),
    ("E", "E", "Event Editor", "Active  Type             Description                Time   Days",
     (8, 7), 8, 66, (8, 18), (29, 19)),
    ("S", "S", "Available Servers", "Active  Server Type           ID         Port  IPV4  IPV6",
     (12, 7), 12, 57, (8, 18), (29, 19)),
    ("N", "Q", "QWK Network", "###   Active  Dscription                      Type", (16, 7), 16, 50,
     (8, 18), (30, 19)),
    ("N", "G", "EchoMail Groups", "ID     Description", (25, 7), 25, 32, (8, 18), (29, 19)),
    ("E", "G", "Message Group Editor", "Message Group Name", (12, 7), 12, 57, (8, 18), (29, 19)),
    ("E", "R", "File Group Editor", "File Group Name", (12, 7), 12, 57, (8, 18), (29, 19)),
    ("E", "B", "Message Base Editor", "ID     Message Base Description", (13, 6), 12, 57, (7, 18),
     (29, 19)),
]


@pytest.fixture
def root():
    r = cs.make_root()
    yield r
    cs.remove_root(r)


def at(line, x, text):
    return line[x - 1:x - 1 + len(text)] == text


@pytest.mark.parametrize("bar,item,title,heading,head,rule_x,rule_len,rule_rows,hint", FRAMES,
                         ids=[f[2] for f in FRAMES])
def test_list_frames_stand_where_their_screens_place_them(root, bar, item, title, heading, head,
                                                          rule_x, rule_len, rule_rows, hint):
    e = cs.Editor(root)
    e.open(bar, item, title)
    e.c.pump(0.3)
    assert at(e.row(head[1]), head[0], heading), e.text()
    for y in rule_rows:
        line = e.row(y)
        assert at(line, rule_x, RULE * rule_len), (y, line)
        # Exactly that long: no rule beside it.
        assert line[rule_x - 2] != RULE and line[rule_x - 1 + rule_len] != RULE, (y, line)
    assert at(e.row(hint[1]), hint[0], "Press / for command list"), e.text()
    assert e.quit() == 0


def protocols(root):
    raw = open(os.path.join(root, "data", "protocol.dat"), "rb").read()
    return [raw[i:i + 167] for i in range(0, len(raw), 167)]


@pytest.mark.parametrize("insert", ["\x1b[2~", "\x1b[@", "\x1b[L"], ids=["vt220", "ansi", "sco"])
def test_the_insert_key_adds_a_protocol_for_this_platform(root, insert):
    before = protocols(root)
    e = cs.Editor(root)
    e.open("E", "P", "Protocol Editor")
    e.keys(insert, then="New protocol")
    line = next(l for l in e.text().split("\n") if "New protocol" in l)
    assert "Linux" in line and " ! " in line, line
    # The list keeps its frame after the insert.
    assert cs.until(lambda: len(protocols(root)) == len(before) + 1)
    new = protocols(root)[0]
    assert (new[0], new[1], new[2], new[3:4]) == (1, 0, 0, b"!")
    assert at(e.row(7), 15, "Active   OSID     Batch   Key  Description")
    assert at(e.row(19), 29, "Press / for command list")
    assert e.quit() == 0


@pytest.mark.parametrize("bar,item,title,made", [
    ("N", "Q", "QWK Network", "New QWK Network"),
    ("N", "G", "EchoMail Groups", "New Group"),
    ("E", "E", "Event Editor", "New Event"),
    ("E", "A", "Archive Editor", "New archive"),
])
def test_the_insert_key_inserts_in_every_record_list(root, bar, item, title, made):
    e = cs.Editor(root)
    e.open(bar, item, title)
    e.keys("\x1b[2~", then=made)
    assert e.quit() == 0


def test_insert_among_servers_still_asks_the_server_type(root):
    e = cs.Editor(root)
    e.open("S", "S", "Available Servers")
    # Only the list's own command is taken for the key: the type is asked.
    e.keys("\x1b[2~", then="Terminal (RLOGIN)")
    e.keys("R")
    e.c.pump(0.5)
    assert any("Terminal (RLOGIN)" in l and "513" in l for l in e.text().split("\n")), e.text()
    raw = open(os.path.join(root, "data", "servers.dat"), "rb").read()
    assert len(raw) == 2 * 384
    assert struct.unpack_from("<i", raw, 62)[0] == 1 and struct.unpack_from("<H", raw, 75)[0] == 513
    assert e.quit() == 0
