"""jamnntpd serving a base our object wrote, on a free loopback port for
127.0.0.1 only, and an article posted through it read back by our object.

jamnntpd's JAM library reads index records as 16 bytes (docs/jam.md): it
counts half the messages and serves only the odd-numbered ones, so the
base holds two messages and article 1 is the one compared."""
import pytest

from jam_support import JamNntpd, Nntp, dump, jam


@pytest.fixture
def server(tmp_path):
    base = tmp_path / "echo"
    jam("create", base)
    jam("post", base, 2, "echo", "nn")
    srv = JamNntpd(tmp_path / "nntp", {"TEST": base})
    yield base, srv
    srv.stop()


def test_group_and_article_give_what_our_object_wrote(server):
    base, srv = server
    ours = dump(base)
    c = Nntp(srv.port)
    try:
        assert c.greeting.startswith(b"200")
        reply = c.cmd("GROUP TEST").split()
        assert reply[0] == "211" and reply[4] == "TEST"
        count, first, high = map(int, reply[1:4])
        assert first == ours[0]["num"] == 1
        # Sound would be 2 2; the index fault halves both.
        assert (count, high) in ((len(ours), ours[-1]["num"]), (len(ours) // 2, 1))
        assert c.cmd("ARTICLE 1").startswith("220")
        lines = [line.decode("latin-1") for line in c.block()]
    finally:
        c.close()
    blank = lines.index("")
    head, body = lines[:blank], lines[blank + 1:]
    fields = {}
    for line in head:
        key, _, value = line.partition(": ")
        fields.setdefault(key.lower(), value)
    m = ours[0]
    assert m["from"] in fields["from"]
    assert fields["subject"] == m["subj"]
    assert fields["x-jam-msgid"] == m["lines"][0][len("\x01MSGID: "):]
    text = [line for line in m["lines"] if not line.startswith("\x01")]
    # The body is format=flowed: a line starting with a blank gets one more.
    assert [line[1:] if line.startswith(" ") else line for line in body[:len(text)]] == text


def test_a_posted_article_reads_back_through_our_object(server):
    base, srv = server
    c = Nntp(srv.port)
    try:
        c.cmd("GROUP TEST")
        assert c.cmd("POST").startswith("340")
        reply = c.send_block(["From: Poster Person <poster@example.org>", "Newsgroups: TEST",
                              "Subject: Posted subject", "", "Posted body line one",
                              "line two"])
        assert reply.startswith("240"), reply
    finally:
        c.close()
    msgs = dump(base)  # under ASan: its damaged subfield length is walked safely
    assert len(msgs) == 3
    posted = msgs[-1]
    assert (posted["from"], posted["subj"]) == ("Poster Person", "Posted subject")
    text = [line for line in posted["lines"] if not line.startswith("\x01")]
    assert text[:2] == ["Posted body line one", "line two"]
    assert any(line.startswith("\x01MSGID: 2:200/1 ") for line in posted["lines"])
