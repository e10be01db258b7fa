"""Our ZMODEM sender against rz: subpacket and window edges, a batch of
three, every byte value with rz -e (escape all controls), and rz --errors,
which damages the data so that we must reposition on ZRPOS, also over a
slow line with a deep buffer."""
import pytest

from prot_support import SlowLine, make_file, run

SIZES = [0, 1, 1024, 8193, 32768, 32768 + 8192 + 1, 100000]


@pytest.mark.parametrize("proto", ["zmodem", "zmodem8"])
def test_batch_to_rz(tmp_path, proto):
    src = tmp_path / "src"
    src.mkdir()
    datas = {"f%d" % s: make_file(src / ("f%d" % s), s, seed=s) for s in SIZES}
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, proto, "send", ["src/" + n for n in datas], ["rz"], out)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    for n, data in datas.items():
        assert (out / n).read_bytes() == data, n
    assert r.codes() == ["z"] * len(SIZES)
    assert r.errors() == [0] * len(SIZES)  # a clean line: no ZRPOS at all


@pytest.mark.parametrize("proto", ["zmodem", "zmodem8"])
def test_every_byte_value_to_rz_escaping_controls(tmp_path, proto):
    # Runs of each byte, and the '@' CR pairs that telnet links eat.
    data = bytes(range(256)) * 64 + b"@\r@\x8d" * 500 + bytes(range(255, -1, -1)) * 64
    (tmp_path / "all.bin").write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, proto, "send", ["all.bin"], ["rz", "-e"], out)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (out / "all.bin").read_bytes() == data


@pytest.mark.parametrize("proto", ["zmodem", "zmodem8"])
def test_rz_errors_make_us_reposition(tmp_path, proto):
    data = make_file(tmp_path / "big.bin", 400000)
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, proto, "send", ["big.bin"], ["rz", "--errors", "50000"], out)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (out / "big.bin").read_bytes() == data
    errors = int(r.events[-1].split()[6])
    assert errors >= 5


# rz reads what was on the line before its ZRPOS as garbage, counts every
# ~40 KB of it as one more error and gives up at 20 in a row: the sender must
# keep little unacknowledged data out, however deep the line's buffer. Errors
# often (the window stays narrow) and seldom (a clean megabyte first opens
# it, and the ZRPOS narrows it again).
@pytest.mark.parametrize("size,every", [(400000, 50000), (3 << 20, 1300000)])
@pytest.mark.parametrize("proto", ["zmodem", "zmodem8"])
def test_rz_errors_over_a_slow_deep_line(tmp_path, proto, size, every):
    data = make_file(tmp_path / "big.bin", size)
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, proto, "send", ["big.bin"], ["rz", "--errors", str(every)], out,
            relay=SlowLine(2_000_000))
    assert (r.ours, r.peer, r.status) == (0, 0, 0), r.events
    assert (out / "big.bin").read_bytes() == data
    assert r.errors()[-1] >= size // every
