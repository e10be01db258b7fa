"""JAM base files: bases built byte for byte from the layout tables read
through our object as the tables say, and the files our object writes equal
the tables' bytes but for dates."""
import struct
import zlib

from jam_support import (DELETED, JamFixture, NONE, OADDRESS, RECEIVERNAME, SENDERNAME, SUBJECT,
                         MSGID, PID, dump, jam, jam_crc, read_base, without_dates)

TYPE_ECHO, LOCAL = 0x01000000, 0x00000001


def test_the_crc_is_crc32_without_the_final_inversion():
    assert zlib.crc32(b"abc") ^ 0xFFFFFFFF == 0xCADBBE3D == jam_crc("ABC")


def fixture_base(path):
    """Kludged, deleted, edited and to-nobody messages from the tables."""
    fx = JamFixture(created=1234)
    kludged = [(4, b"2:200/2 0000abcd"), (2002, b"200/2 1"), (2001, b"200/1 2 3"),
               (2000, b"CHRS: CP437 2"), (SENDERNAME, b"Alice"), (RECEIVERNAME, b"Bob"),
               (SUBJECT, b"Kludged"), (OADDRESS, b"2:200/2.3")]
    fx.add(kludged, b"First line\r\nLF kept\rLast\r", to="Bob", attribute=TYPE_ECHO,
           written=1767268800)
    fx.add([(SENDERNAME, b"Gone")], b"deleted text\r", to="All")
    fx.add([(SENDERNAME, b"Carol"), (SUBJECT, b"Before")], b"old text\r", to="All")
    fx.add([(SENDERNAME, b"Dave"), (SUBJECT, b"To nobody")], b"nobody\r", to="")
    fx.delete(2)
    fx.edit(3, [(SENDERNAME, b"Carol"), (RECEIVERNAME, b"Erin"), (SUBJECT, b"After")],
            b"new text\r", to="Erin")
    fx.write(path)
    return fx


def test_a_base_from_the_tables_reads_as_they_say(tmp_path):
    base = tmp_path / "fixture"
    fixture_base(base)
    msgs = dump(base)
    assert [m["num"] for m in msgs] == [1, 3, 4]  # the deleted one is never found
    first, edited, nobody = msgs
    assert (first["from"], first["to"], first["subj"], first["orig"]) == (
        "Alice", "Bob", "Kludged", "2:200/2.3")
    assert first["lines"] == ["\x01MSGID: 2:200/2 0000abcd", "\x01PATH: 200/2 1",
                              "\x01SEEN-BY: 200/1 2 3", "\x01CHRS: CP437 2",
                              "First line", "\nLF kept", "Last"]
    assert (edited["from"], edited["to"], edited["subj"], edited["lines"]) == (
        "Carol", "Erin", "After", ["new text"])
    assert (nobody["from"], nobody["to"], nobody["lines"]) == ("Dave", "", ["nobody"])
    assert jam("stats", base).stdout.split() == [b"4", b"4", b"3"]


def expected_post(fx, i, tag="k"):
    """What `jam_tool post ... echo` writes for message i, from the tables."""
    msgid = "2:200/1 %08x%s" % (0x10000000 + i, tag)
    ident = "%s-%d" % (tag, i)
    subs = [(MSGID, msgid.encode()), (PID, b"Kelvox"), (RECEIVERNAME, b"All"),
            (SENDERNAME, b"Kelvox Writer"), (SUBJECT, ("Subject " + ident).encode()),
            (OADDRESS, b"2:200/1")]
    text = ("Message %s\rSecond line of %s\r--- Kelvox\r * Origin: Kelvox test (2:200/1)\r"
            % (ident, ident)).encode()
    return fx.add(subs, text, to="All", attribute=LOCAL | TYPE_ECHO, msgidcrc=jam_crc(msgid))


def test_our_files_equal_the_tables_but_for_dates(tmp_path):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    jam("create", ours)
    jam("post", ours, 4, "echo")
    jam("delete", ours, 2)
    jam("edit", ours, 3)
    fx = JamFixture()
    for i in range(4):
        expected_post(fx, i)
    fx.delete(2)
    fx.edit(3, [(MSGID, b"2:200/1 edited"), (RECEIVERNAME, b"Joe Edited"),
                (SENDERNAME, b"Kelvox Writer"), (SUBJECT, b"Subject k-2"),
                (OADDRESS, b"2:200/1")], b"Edited text\r", to="Joe Edited")
    # The edit's new header carries the new MSGID's CRC.
    off = struct.unpack_from("<I", fx.jdx, 2 * 8 + 4)[0]
    struct.pack_into("<I", fx.jhr, off + 16, jam_crc("2:200/1 edited"))
    fx.write(theirs)
    assert without_dates(ours) == without_dates(theirs)
    b = read_base(ours)
    assert b["header"]["ActiveMsgs"] == 3 and b["header"]["ModCounter"] == 5
    assert b["index"][1] == (NONE, NONE)
    deleted_hdr = read_base(theirs)  # sanity of the fixture's own delete
    assert 2 not in deleted_hdr["messages"]
    assert b["messages"][3]["MessageNumber"] == 3
    for n in (1, 4):
        assert b["messages"][n]["Attribute"] & DELETED == 0
