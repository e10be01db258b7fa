"""An archiver made in the archiver editor of kelvox -CFG (on a
pseudo-terminal read by pyte, inserted with the Insert key, for this
platform without a change of its OS) packs and unpacks with zip and unzip through
the archiver runner of a node (the sysop shell's zip and unzip); its record
is read at the byte offsets of the archiver layout."""
import os
import pathlib
import zipfile

import general_support as gs
import kelvox_root as kr
import logon_support as ls
from test_sysop_shell import cmd

ESC, CTRL_Y = "\x1b", "\x19"
SIZE = 281


def step(c, shown, keys):
    assert c.wait_for(shown), c.text()
    c.pump(0.2)
    c.send(keys)


def test_an_archiver_made_in_the_editor_packs_and_unpacks(tmp_path):
    root = gs.make_root([("S", "*D", "/NOPW"), ("G", "GH", "")])
    try:
        ls.add_user(root, "Sys", "Secret12")
        ls.set_field(root, 0, "Security", 255)
        open(os.path.join(root, "data", "archive.dat"), "wb").close()
        c = kr.Caller(root, "-CFG")
        step(c, " Exit ", "E")
        step(c, "Archive Editor", "A")
        # The Insert key inserts as "/" then I does; the new archiver is
        # for this platform, so the node runs it without its OS changed.
        step(c, "Use  Ext    OSID      Description", "\x1b[2~")
        step(c, "New archive", "\r")
        step(c, "Pack Cmd", "A")
        c.send("X" + CTRL_Y + "zip\r")
        c.send("D" + CTRL_Y + "Info-ZIP\r")
        c.send("P" + CTRL_Y + "zip -jq %1 %2\r")
        c.send("U" + CTRL_Y + "unzip -oqq %1 %2 -d %3\r")
        c.pump(0.5)
        c.send(ESC)
        step(c, "Yes  ZIP    Linux     Info-ZIP", ESC)
        c.pump(0.3)
        for k in (ESC, "X"):
            c.send(k)
            c.pump(0.4)
        assert c.wait_exit() == 0, c.text()
        rec = open(os.path.join(root, "data", "archive.dat"), "rb").read()
        assert len(rec) == SIZE
        assert rec[0] == 1 and rec[1] == 1
        assert rec[2:3 + 8] == b"\x08Info-ZIP"
        assert rec[33:37] == b"\x03ZIP"
        assert rec[38:39 + 13] == b"\x0dzip -jq %1 %2"
        assert rec[119:120 + 22] == b"\x16unzip -oqq %1 %2 -d %3"
        assert rec[200] == 0

        work = tmp_path / "w"
        (work / "dest").mkdir(parents=True)
        (work / "p.txt").write_text("packed text")
        caller = ls.Caller(root)
        ls.log_on(caller, "Sys", "Secret12")
        caller.answer("Log on invisibly?", "n")
        ls.to_menu(caller, gs.SELECTION)
        gs.command(caller, "S")
        caller.expect("Type HELP or ? for a list of supported commands")
        cmd(caller, "cd %s" % work)
        cmd(caller, "zip out.zip *.txt")
        with zipfile.ZipFile(work / "out.zip") as z:
            assert z.namelist() == ["p.txt"]
        cmd(caller, "unzip out.zip * %s/dest" % work)
        assert (work / "dest" / "p.txt").read_text() == "packed text"
        caller.send("exit\r")
        gs.back_at_menu(caller)
    finally:
        ls.remove_root(root)
