"""ZMODEM through a line that damages bytes in both directions: the files
still arrive identical. The waits of both sides are shortened (each lost
reply costs one), still far above what a reply over a local socket takes;
lrzsz counts tenths."""
import pytest

from prot_support import damaged_line_delivers

ZWAITS = ["--handshake-wait", "300"]


# sz cancels the transfer when one ZACK of ours is lost (it gives up after
# its first time-out there), so into our receiver only our second ZRINIT is
# damaged.
@pytest.mark.parametrize("direction,peer,ours,flip_a,flip_b,first_a", [
    ("send", ["rz", "-t", "30"], ZWAITS + ["src.bin"], 20001, 211, 0),
    ("receive", ["sz", "-t", "30", "src.bin"], ZWAITS + ["--dest", "dest"], 10 ** 6, 8001, 30),
], ids=["send", "receive"])
def test_damaged_line_still_delivers(tmp_path, direction, peer, ours, flip_a, flip_b, first_a):
    damaged_line_delivers(tmp_path, "zmodem", direction, peer, ours, flip_a, flip_b, first_a=first_a)
