"""sz into our ZMODEM receiver: plain, 8K subpackets, CRC-16, short
subpackets, escaped controls, folder paths, a remote command, protected and
resumed files."""
import os

import pytest

from prot_support import PROT_RUN, make_file, run


@pytest.mark.parametrize("proto,flags", [
    ("zmodem", []),
    ("zmodem8", ["-8"]),
    ("zmodem", ["-o"]),
    ("zmodem", ["-L", "256"]),
    ("zmodem", ["-e"]),
])
def test_sz_to_our_receiver(tmp_path, proto, flags):
    src = tmp_path / "src"
    src.mkdir()
    datas = {
        "a.bin": make_file(src / "a.bin", 150000, seed=1),
        "b.bin": make_file(src / "b.bin", 1, seed=2),
        "all.bin": bytes(range(256)) * 40,
    }
    (src / "all.bin").write_bytes(datas["all.bin"])
    dest = tmp_path / "dest"
    dest.mkdir()
    r = run(tmp_path, proto, "receive", ["--dest", "dest"], ["sz"] + flags + list(datas), src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    for n, data in datas.items():
        assert (dest / n).read_bytes() == data, n
    assert r.codes() == ["Z"] * 3


@pytest.mark.parametrize("sender", [
    ["sz"],
    ["sz", "-8"],
    [str(PROT_RUN), "zmodem", "send"],
    [str(PROT_RUN), "zmodem8", "send"],
], ids=["sz", "sz-8", "ours", "ours-8"])
def test_a_batch_of_small_files(tmp_path, sender):
    # The receiver answers each next file at once; every file of the batch
    # arrives whole and is logged once.
    src = tmp_path / "src"
    src.mkdir()
    datas = {"f%02d.bin" % i: make_file(src / ("f%02d.bin" % i), 10000, seed=i) for i in range(20)}
    dest = tmp_path / "dest"
    dest.mkdir()
    r = run(tmp_path, "zmodem8" if "-8" in sender or "zmodem8" in sender else "zmodem", "receive",
            ["--dest", "dest"], sender + sorted(datas), src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert sorted(os.listdir(dest)) == sorted(datas)
    for n, data in datas.items():
        assert (dest / n).read_bytes() == data, n
    assert r.codes() == ["Z"] * 20


def test_folder_paths_land_as_plain_names(tmp_path):
    deep = tmp_path / "src" / "sub" / "-dir"
    deep.mkdir(parents=True)
    data = make_file(deep / "-x.bin", 3000)
    dest = tmp_path / "dest"
    dest.mkdir()
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "-f", str(deep / "-x.bin")], tmp_path)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert os.listdir(dest) == ["x.bin"]
    assert (dest / "x.bin").read_bytes() == data


def test_remote_command_runs_nothing(tmp_path):
    marker = tmp_path / "ran"
    dest = tmp_path / "dest"
    dest.mkdir()
    run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "-c", "touch %s" % marker], tmp_path)
    assert not marker.exists()
    assert os.listdir(dest) == []


def test_protected_existing_file_is_skipped(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    make_file(src / "a.bin", 5000)
    dest = tmp_path / "dest"
    dest.mkdir()
    (dest / "a.bin").write_bytes(b"mine")
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "-p", "a.bin"], src)
    assert (dest / "a.bin").read_bytes() == b"mine"
    assert r.codes() == ["s"]


def test_resume_only_when_the_sender_asks(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    data = make_file(src / "a.bin", 200000)
    dest = tmp_path / "dest"
    dest.mkdir()
    # A shorter file with other bytes: with -r its bytes stay and the rest
    # is appended, which shows the transfer resumed.
    (dest / "a.bin").write_bytes(b"\0" * 70000)
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "-r", "a.bin"], src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (dest / "a.bin").read_bytes() == b"\0" * 70000 + data[70000:]
    # Without -r the old file is not spliced into the new one.
    (dest / "a.bin").write_bytes(b"\0" * 70000)
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "a.bin"], src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert (dest / "a.bin").read_bytes() == data


# sz's management flags against what is already in our folder: None for no
# file there, SKIP for a file that is not received.
SKIP = object()


@pytest.mark.parametrize("flags,there,want", [
    (["-+"], b"old part ", "old+new"),      # append
    (["-y"], b"old", "new"),                # overwrite
    (["-Y"], b"old", "new"),                # overwrite, skip when missing
    (["-Y"], None, SKIP),
    (["-p"], None, "new"),                  # protect: a new file comes in
], ids=["append", "overwrite", "overwrite-existing", "skip-missing", "protect-new"])
def test_management_options(tmp_path, flags, there, want):
    src = tmp_path / "src"
    src.mkdir()
    data = make_file(src / "a.bin", 20000)
    dest = tmp_path / "dest"
    dest.mkdir()
    if there is not None:
        (dest / "a.bin").write_bytes(there)
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz"] + flags + ["a.bin"], src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    if want is SKIP:
        assert os.listdir(dest) == [] and r.codes() == ["s"]
        return
    expected = there + data if want == "old+new" else data
    assert (dest / "a.bin").read_bytes() == expected
    assert r.codes() == ["Z"]


def test_a_name_with_nothing_plain_left_is_skipped(tmp_path):
    # "---" loses its leading dashes and leaves no name: ZSKIP, and the
    # batch goes on with the next file.
    src = tmp_path / "src"
    src.mkdir()
    make_file(src / "---", 2000)
    data = make_file(src / "b.bin", 3000)
    dest = tmp_path / "dest"
    dest.mkdir()
    r = run(tmp_path, "zmodem", "receive", ["--dest", "dest"], ["sz", "--", "---", "b.bin"], src)
    assert (r.ours, r.peer, r.status) == (0, 0, 0)
    assert os.listdir(dest) == ["b.bin"]
    assert (dest / "b.bin").read_bytes() == data
    assert r.codes() == ["s", "Z"]
