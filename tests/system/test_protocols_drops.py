"""A line that drops halfway: our side ends at once with a failure event
(no waiting out the time-outs), and ZMODEM crash recovery then completes
the partial file both ways (sz -r into our receiver, our sender to rz -r)."""
import pytest

from prot_support import Relay, make_file, run

SIZE = 400000

# protocol, direction, peer command, our arguments.
XWAITS = ["--block-wait", "2000", "--handshake-wait", "2000"]
CASES = [
    ("xmodem", "send", ["rx", "-c", "got.bin"], XWAITS + ["src.bin"]),
    ("xmodem", "receive", ["sx", "-k", "src.bin"], XWAITS + ["got.bin"]),
    ("ymodem", "send", ["rb"], XWAITS + ["src.bin"]),
    ("ymodem", "receive", ["sb", "src.bin"], XWAITS + ["--dest", "dest"]),
    ("zmodem", "send", ["rz"], ["src.bin"]),
    ("zmodem", "receive", ["sz", "src.bin"], ["--dest", "dest"]),
]


def dropped(tmp_path, proto, direction, peer, ours):
    sending = direction == "send"
    peer_cwd = tmp_path / "peer" if sending else tmp_path
    relay = Relay(kill_after=SIZE // 2, kill_from="A" if sending else "B")
    r = run(tmp_path, proto, direction, ours, peer, peer_cwd, relay=relay)
    assert relay.killed_at is not None
    return r, r.ended - relay.killed_at


@pytest.mark.parametrize("proto,direction,peer,ours", CASES, ids=["%s-%s" % (c[0], c[1]) for c in CASES])
def test_drop_ends_at_once_with_a_failure(tmp_path, proto, direction, peer, ours):
    make_file(tmp_path / "src.bin", SIZE)
    (tmp_path / "dest").mkdir()
    (tmp_path / "peer").mkdir()
    r, took = dropped(tmp_path, proto, direction, peer, ours)
    assert r.ours == 1 and r.status != 0
    assert r.codes() == ["E"]
    # Our waits on the line are 10 s or more (ZMODEM's header wait; XMODEM's
    # are made longer here): ending sooner means none was waited out.
    assert took < 8


def test_sz_resume_completes_our_partial_file(tmp_path):
    data = make_file(tmp_path / "src.bin", SIZE)
    (tmp_path / "dest").mkdir()
    dropped(tmp_path, "zmodem", "receive", ["sz", "src.bin"], ["--dest", "dest"])
    part = (tmp_path / "dest" / "src.bin").read_bytes()
    assert 0 < len(part) < SIZE and data.startswith(part)
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "-r", "src.bin"], tmp_path)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (tmp_path / "dest" / "src.bin").read_bytes() == data


def test_our_sender_completes_rz_partial_file(tmp_path):
    data = make_file(tmp_path / "src.bin", SIZE)
    (tmp_path / "peer").mkdir()
    dropped(tmp_path, "zmodem", "send", ["rz"], ["src.bin"])
    part = (tmp_path / "peer" / "src.bin").read_bytes()
    assert 0 < len(part) < SIZE and data.startswith(part)
    r = run(tmp_path, "zmodem", "send", ["src.bin"], ["rz", "-r"], tmp_path / "peer")
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (tmp_path / "peer" / "src.bin").read_bytes() == data
