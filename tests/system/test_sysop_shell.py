"""The sysop shell on a real node: help, listings checked against stat and
find, copies that never truncate their own source, deletes, archives and
node messages."""
import os
import pathlib
import re
import subprocess
import time
import zipfile

import pytest

import general_support as gs
import logon_support as ls

PROMPT_END = "] "
PROMPT = re.compile(r"\n\[[^\]\n]*\] *$")


@pytest.fixture
def shell(tmp_path):
    root = gs.make_root([("S", "*D", ""), ("G", "GH", "")])
    ls.add_user(root, "Sys", "Secret12")
    ls.set_field(root, 0, "Security", 255)
    work = tmp_path / "w"
    work.mkdir()
    caller = ls.Caller(root)
    ls.log_on(caller, "Sys", "Secret12")
    caller.answer("Log on invisibly?", "n")
    ls.to_menu(caller, gs.SELECTION)
    gs.command(caller, "S")
    caller.expect("Type HELP or ? for a list of supported commands")
    yield caller, pathlib.Path(root), work
    ls.remove_root(root)


def cmd(caller, line):
    """Types a shell line; the text shown from it up to the next prompt."""
    mark = len(caller.transcript)
    caller.send(line + "\r")
    deadline = time.time() + 20
    while time.time() < deadline:
        caller.pump()
        tail = caller.transcript[mark:]
        start = tail.find("\n")
        if start >= 0 and PROMPT.search(tail):
            return tail[start + 1:tail.rfind("[")]
        time.sleep(0.05)
    raise AssertionError("no prompt after %r:\n%s" % (line, caller.transcript[mark:]))


def test_help_texts(shell):
    caller, root, work = shell
    listing = cmd(caller, "help")
    lines = [l.rstrip() for l in listing.splitlines() if l.strip()]
    assert lines[0] == "Kelvox-DOS Supported Commands"
    assert lines[2].split() == ["X:", "ANSI", "BYE", "CD", "CHAT"]
    assert lines[-1] == "Type HELP or ? [Command] for help on a specific command"
    assert cmd(caller, "help cp").strip() == ""
    assert "COPY or CP [source file(s)] [destination dir/filename]" in cmd(caller, "help copy")
    assert "Bad command or syntax: Type HELP for reference" in cmd(caller, "frobnicate")


def test_dir_against_stat_and_df(shell):
    caller, root, work = shell
    (work / "big.bin").write_bytes(b"x" * 1234567)
    (work / "sub").mkdir()
    out = cmd(caller, "dir -la %s" % work)
    assert "Directory of %s/*" % work in out
    row = [l for l in out.splitlines() if "big.bin" in l][0]
    assert "1,234,567" in row
    st = os.stat(work / "big.bin")
    assert time.strftime("%m.%d.%Y %H:%M", time.localtime(st.st_mtime)) in row
    assert any("<DIR>" in l and "sub" in l for l in out.splitlines())
    assert "1 file(s)" in out and "1,234,567 bytes" in out
    assert "bytes free" in out


def test_copy_move_and_rename_keep_their_files(shell):
    caller, root, work = shell
    (work / "a.txt").write_text("alpha")
    (work / "b.txt").write_text("beta")
    cmd(caller, "cd %s" % work)
    out = cmd(caller, "copy a.txt a.txt")
    assert "same file" in out and (work / "a.txt").read_text() == "alpha"
    cmd(caller, "move *.txt .")
    assert (work / "a.txt").read_text() == "alpha" and (work / "b.txt").read_text() == "beta"
    os.utime(work / "a.txt", (1000000000, 1000000000))
    cmd(caller, "move a.txt c.txt")
    assert not (work / "a.txt").exists() and (work / "c.txt").read_text() == "alpha"
    assert int(os.stat(work / "c.txt").st_mtime) == 1000000000
    assert "REN or RN or RENAME" in cmd(caller, "ren c.txt *.bak")
    assert "COPY or CP" in cmd(caller, "copy *.txt /nonexistent")
    cmd(caller, 'copy "c.txt" "with space.txt"')
    assert (work / "with space.txt").read_text() == "alpha"


def test_delete_asks_for_a_mask(shell):
    caller, root, work = shell
    for name in ("x.tmp", "y.tmp"):
        (work / name).write_text(name)
    cmd(caller, "cd %s" % work)
    caller.send("del *.tmp\r")
    caller.expect("Are you sure?")
    caller.send("n")
    caller.expect("]")
    assert (work / "x.tmp").exists() and (work / "y.tmp").exists()
    cmd(caller, "del x.tmp")
    assert not (work / "x.tmp").exists()


def test_find_against_find_on_a_tree_with_a_link_loop(shell):
    caller, root, work = shell
    (work / "t" / "a" / "b").mkdir(parents=True)
    for p in ("t/one.TXT", "t/a/two.txt", "t/a/b/three.txt", "t/a/b/skip.dat"):
        (work / p).write_text("x")
    os.symlink(work / "t", work / "t" / "a" / "loop")
    out = cmd(caller, "find %s/t *.txt" % work)
    shown = sorted(l.split("Found: ")[1].strip() for l in out.splitlines() if "Found:" in l)
    want = sorted(subprocess.run(["find", str(work / "t"), "-iname", "*.txt"], capture_output=True,
                                 text=True).stdout.split())
    assert shown == want


def test_zip_unzip_and_kick(shell):
    caller, root, work = shell
    (work / "p.txt").write_text("packed text")
    cmd(caller, "cd %s" % work)
    cmd(caller, "zip out.zip *.txt")
    with zipfile.ZipFile(work / "out.zip") as z:
        assert z.namelist() == ["p.txt"]
    (work / "dest").mkdir()
    cmd(caller, "unzip out.zip * %s/dest" % work)
    assert (work / "dest" / "p.txt").read_text() == "packed text"
    caller.send("kick 3\r")
    caller.expect("Kick user on node 3?")
    caller.send("n")
    caller.expect("]")
    assert "KICK [node number]" in cmd(caller, "kick abc")
    assert "KICK [node number]" in cmd(caller, "kick 0")
    caller.send("exit\r")
    gs.back_at_menu(caller)
