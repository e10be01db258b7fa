"""XMODEM through a line that damages bytes in both directions: the files
still arrive identical (as the original plus padding). The waits of both sides are shortened (each lost
reply costs one), still far above what a reply over a local socket takes;
lrzsz counts tenths."""
import pytest

from prot_support import damaged_line_delivers

XWAITS = ["--block-wait", "200", "--handshake-wait", "300"]


@pytest.mark.parametrize("direction,peer,ours,flip_a,flip_b", [
    ("send", ["rx", "-t", "30", "-c", "got.bin"], XWAITS + ["src.bin"], 8001, 47),
    ("receive", ["sx", "-t", "30", "-k", "src.bin"], XWAITS + ["got.bin"], 47, 8001),
], ids=["send", "receive"])
def test_damaged_line_still_delivers(tmp_path, direction, peer, ours, flip_a, flip_b):
    damaged_line_delivers(tmp_path, "xmodem", direction, peer, ours, flip_a, flip_b)
