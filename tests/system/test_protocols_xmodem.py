"""XMODEM against lrzsz: our sender to rx (checksum and CRC, 128-byte and
1K blocks) and sx / sx -k to our receiver. XMODEM carries no length, so a
received file is the original padded with Ctrl-Z to whole blocks."""
import pytest

from prot_support import make_file, run


def padded(data, block):
    rest = -len(data) % block
    return data + b"\x1a" * rest


# Sizes at the block edges and around the 32768-byte read-ahead window.
@pytest.mark.parametrize("proto,block", [("xmodemcrc", 128), ("xmodem", 1024)])
@pytest.mark.parametrize("rx_flags", [[], ["-c"]])
@pytest.mark.parametrize("size", [1, 128, 1000, 1025, 32768, 32769 + 1024])
def test_our_sender_to_rx(tmp_path, proto, block, rx_flags, size):
    data = make_file(tmp_path / "src.bin", size, seed=size)
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, proto, "send", ["src.bin"], ["rx"] + rx_flags + ["got.bin"], out)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (out / "got.bin").read_bytes() == padded(data, block)
    assert r.codes() == ["x"]


@pytest.mark.parametrize("sx_flags,block", [([], 128), (["-k"], 1024)])
@pytest.mark.parametrize("size", [128, 1000, 40000])
def test_sx_to_our_receiver(tmp_path, sx_flags, block, size):
    data = make_file(tmp_path / "src.bin", size, seed=size)
    r = run(tmp_path, "xmodem", "receive", ["got.bin"], ["sx"] + sx_flags + ["src.bin"], tmp_path)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    got = (tmp_path / "got.bin").read_bytes()
    # sx may end with a short block of 128 after 1K blocks.
    assert got[:size] == data and set(got[size:]) <= {0x1a} and len(got) % 128 == 0
    assert r.codes() == ["X"]


def test_our_receiver_refuses_an_existing_file(tmp_path):
    make_file(tmp_path / "src.bin", 500)
    (tmp_path / "got.bin").write_bytes(b"keep me")
    r = run(tmp_path, "xmodem", "receive", ["got.bin"], ["sx", "src.bin"], tmp_path)
    assert r.ours == 1 and r.status == 9911
    assert (tmp_path / "got.bin").read_bytes() == b"keep me"
    assert r.codes() == ["E"]


def test_missing_file_to_send_fails(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, "xmodem", "send", ["--handshake-wait", "100", "nothing.bin"],
            ["rx", "-t", "10", "got.bin"], out)
    assert r.ours == 1 and r.status == 2
    assert r.codes() == ["E"]
