"""YMODEM through a line that damages bytes in both directions: the files
still arrive identical. The waits of both sides are shortened (each lost
reply costs one), still far above what a reply over a local socket takes;
lrzsz counts tenths."""
import pytest

from prot_support import damaged_line_delivers

XWAITS = ["--block-wait", "200", "--handshake-wait", "300"]


@pytest.mark.parametrize("direction,peer,ours,flip_a,flip_b", [
    ("send", ["rb", "-t", "30"], XWAITS + ["src.bin"], 8001, 47),
    ("receive", ["sb", "-t", "30", "src.bin"], XWAITS + ["--dest", "dest"], 47, 8001),
], ids=["send", "receive"])
def test_damaged_line_still_delivers(tmp_path, direction, peer, ours, flip_a, flip_b):
    damaged_line_delivers(tmp_path, "ymodem", direction, peer, ours, flip_a, flip_b)
