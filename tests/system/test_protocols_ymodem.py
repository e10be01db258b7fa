"""YMODEM against lrzsz: our batch sender to rb (exact sizes, the source's
modification time, a long name in a 1K block 0) and sb to our receiver
(an existing name arrives as $name)."""
import os

import pytest

from prot_support import make_file, run


@pytest.mark.parametrize("proto", ["ymodem", "ymodemg"])
def test_our_batch_to_rb(tmp_path, proto):
    src = tmp_path / "src"
    src.mkdir()
    long_name = "n" * 150
    files = {"a.zip": 1000, "b.bin": 32768 + 1025, long_name: 5000, "empty": 0}
    datas = {n: make_file(src / n, s, seed=len(n) + s) for n, s in files.items()}
    os.utime(src / "a.zip", (1577836800, 1577836800))  # 2020-01-01 00:00:00 UTC
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, proto, "send", ["src/" + n for n in files], ["rb"], out)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    for n, data in datas.items():
        assert (out / n).read_bytes() == data, n
    assert abs(os.stat(out / "a.zip").st_mtime - 1577836800) <= 2
    assert r.codes() == ["y"] * 4


def test_sb_to_our_receiver(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    one = make_file(src / "one.txt", 1000, seed=1)
    two = make_file(src / "two.bin", 70000, seed=2)
    empty = make_file(src / "empty", 0)
    dest = tmp_path / "dest"
    dest.mkdir()
    (dest / "one.txt").write_bytes(b"older one")
    r = run(tmp_path, "ymodem", "receive", ["--dest", "dest"],
            ["sb", "one.txt", "two.bin", "empty"], src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (dest / "one.txt").read_bytes() == b"older one"
    assert (dest / "$ne.txt").read_bytes() == one
    assert (dest / "two.bin").read_bytes() == two
    assert (dest / "empty").read_bytes() == empty
    assert r.codes() == ["Y"] * 3


def test_existing_dollar_name_is_not_replaced(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    make_file(src / "one.txt", 1000)
    dest = tmp_path / "dest"
    dest.mkdir()
    (dest / "one.txt").write_bytes(b"first")
    (dest / "$ne.txt").write_bytes(b"second")
    r = run(tmp_path, "ymodem", "receive", ["--dest", "dest"], ["sb", "one.txt"], src)
    assert r.ours == 1 and r.status == 9911
    assert (dest / "one.txt").read_bytes() == b"first"
    assert (dest / "$ne.txt").read_bytes() == b"second"
    assert r.codes() == ["E"]


def test_ymodem_g_receiver_and_full_paths(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    data = make_file(src / "deep.bin", 50000)
    dest = tmp_path / "dest"
    dest.mkdir()
    # sb -f sends the whole path; it lands as a plain name.
    r = run(tmp_path, "ymodemg", "receive", ["--dest", "dest"], ["sb", "-f", str(src / "deep.bin")], src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert os.listdir(dest) == ["deep.bin"]
    assert (dest / "deep.bin").read_bytes() == data


def test_a_file_that_cannot_be_opened_ends_the_batch_as_failed(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    first = make_file(src / "first.bin", 3000)
    make_file(src / "third.bin", 3000)
    out = tmp_path / "out"
    out.mkdir()
    r = run(tmp_path, "ymodem", "send", ["--handshake-wait", "100", "src/first.bin", "src/missing.bin",
                                         "src/third.bin"], ["rb", "-t", "10"], out)
    assert r.ours == 1 and r.status == 2
    # The file before it arrived; the failed one is logged and the rest of
    # the list is not offered.
    assert (out / "first.bin").read_bytes() == first
    assert sorted(os.listdir(out)) == ["first.bin"]
    assert r.codes() == ["y", "E"]


def test_a_name_with_nothing_plain_left_cancels(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    make_file(src / "---", 2000)
    dest = tmp_path / "dest"
    dest.mkdir()
    r = run(tmp_path, "ymodem", "receive", ["--dest", "dest"], ["sb", "--", "---"], src)
    assert r.ours == 1 and r.peer != 0
    assert os.listdir(dest) == []
