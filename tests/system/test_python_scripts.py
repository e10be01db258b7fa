"""Python scripts (.kpy) run by a real node on a pseudo-terminal against
Debian's libpython3: the terminal methods of kelvox_bbs with the screen read
through pyte, the error report and its errors.log line, sys.exit, standard
modules imported again and again, nesting, and the library setting."""
import os

import pytest

import console_screens
import general_support as gs
import logon_support as ls
import python_support as ps

MENU = [
    ("T", "GZ", "term first second"),
    ("E", "GZ", "boom"),
    ("X", "GZ", "leave"),
    ("I", "GZ", "imports"),
    ("N", "GZ", "outer"),
    ("D", "GZ", "deep 1"),
    ("M", "GZ", "missing"),
    ("Y", "GY", "term"),
    ("H", "GZ", "header"),
    ("P", "GZ", "printer"),
    ("G", "GH", ""),
]

TERM = """\
    import kelvox_bbs as bbs
    bbs.write("|CL")
    bbs.writeln("|14Hello |12caf\u00e9|07")
    bbs.gotoxy(10, 5)
    bbs.textcolor(0x1E)
    bbs.write("XY")
    ch, attr = bbs.charxy(11, 5)
    x, y = bbs.wherex(), bbs.wherey()
    bbs.gotoxy(1, 7)
    bbs.textcolor(7)
    bbs.writeln("cell %s %d at %d,%d" % (ch, attr, x, y))
    bbs.writeln("params %d %s %s [%s]" % (bbs.param_count(), bbs.param_str(1), bbs.param_str(2), bbs.param_str(3)))
    bbs.writeln("outside %r" % (bbs.charxy(161, 1),))
    bbs.write("Press: ")
    k = bbs.getkey()
    bbs.writeln("got " + k)
"""


@pytest.fixture
def root():
    r = ps.make_root(MENU)
    ps.script(r, "term.kpy", TERM)
    yield r
    ls.remove_root(r)


def test_terminal_methods_on_a_cp437_caller(root):
    caller = ps.logged_on(root)
    ps.run(caller, "T")
    caller.expect("Press: ")
    assert caller.wait_for("params")
    screen = caller.screen
    # The transcript is read as CP437, where byte 82h is the letter; pyte
    # reads UTF-8 and shows the lone byte as a replacement.
    assert "Hello caf\u00e9\r\n" in caller.transcript
    assert screen.display[0].startswith("Hello caf\ufffd ")
    cell = screen.buffer[4][9]
    assert (cell.data, console_screens.pyte_cell_attr(cell)) == ("X", 0x1E)
    assert screen.display[6].startswith("cell Y 30 at 12,5")
    assert screen.display[7].startswith("params 2 first second []")
    assert screen.display[8].startswith("outside (' ', 7)")
    caller.send("q")
    caller.expect("got q")
    caller.expect(ps.SELECTION)
    assert ps.errors(root) == ""
    assert ps.log_off(caller) == 0


def test_utf8_caller_gets_the_character(root):
    ls.patch_config(root, AskCodePage=3)
    caller = ps.logged_on(root)
    ps.run(caller, "T")
    caller.expect("Press: ")
    assert "caf" + "\u00e9".encode("utf-8").decode("cp437") in caller.transcript
    assert caller.screen.display[0].startswith("Hello caf\u00e9")
    caller.send("\u00e9")
    caller.expect("got " + "\u00e9".encode("utf-8").decode("cp437"))
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0


def test_plain_text_caller_gets_no_escape_codes(root):
    ls.patch_config(root, AskEmulation=4)
    caller = ps.logged_on(root)
    raw = ls.raw_output(caller)
    ps.run(caller, "T")
    caller.expect("Press: ")
    caller.send("k")
    caller.expect("got k")
    caller.expect(ps.SELECTION)
    shown = b"".join(raw)
    assert b"Hello caf\x82" in shown and b"XY" in shown
    assert b"\x1b" not in shown
    assert ps.log_off(caller) == 0


PRINTER = """\
    import sys
    import kelvox_bbs as bbs
    bbs.write("|CL")
    print("caf\u00e9 |12one")
    print("two", "three", flush=True)
    sys.stdout.write("four\\n")
    bbs.writeln("copy %s%s" % (bbs.charxy(1, 1)[0], bbs.charxy(1, 3)[0]))
    bbs.write("Press: ")
    bbs.getkey()
"""


@pytest.mark.parametrize("emulation", [3, 4], ids=["ansi", "plain"])
def test_print_goes_through_the_terminal_layer(root, emulation):
    ls.patch_config(root, AskEmulation=emulation)
    ps.script(root, "printer.kpy", PRINTER)
    caller, raw = gs.logged_on_recorded(root, "Ann")
    ps.run(caller, "P")
    caller.expect("Press: ")
    caller.pump(0.3)
    shown = b"".join(raw)
    # In the caller's code page, as text (no pipe codes read), each line
    # from the left edge, and in the node's screen copy.
    assert "caf\u00e9 |12one\r\ntwo three\r\nfour\r\ncopy" in caller.transcript
    rows = caller.screen.display
    at = next(y for y, r in enumerate(rows) if r.startswith("caf"))
    assert [r.rstrip() for r in rows[at:at + 3]] == ["caf\ufffd |12one", "two three", "four"]
    if emulation == 3:
        # The node's copy of an ANSI screen, which a snoop and a restore use.
        assert rows[at + 3].startswith("copy cf")
    else:
        assert b"\x1b" not in shown
    caller.send(" ")
    caller.expect(ps.SELECTION)
    assert ps.errors(root) == ""
    assert ps.log_off(caller) == 0


def test_script_that_raises(root):
    ps.script(root, "boom.kpy", """\
        import kelvox_bbs as bbs
        bbs.writeln("before")
        def fail():
            raise ValueError("it went wrong")
        fail()
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "E")
    caller.expect("before")
    caller.expect("PYTHON ERROR (boom.kpy)")
    caller.expect('line 5, in <module>')
    caller.expect("ValueError: it went wrong")
    caller.expect("Press a key")
    assert "Traceback" not in caller.transcript
    # Each line of the report starts at the left edge.
    rows = caller.screen.display
    assert any(r.startswith("ValueError: it went wrong") for r in rows)
    caller.send(" ")
    caller.expect(ps.SELECTION)
    log = ps.errors(root)
    assert "PYTHON boom.kpy" in log and "ValueError: it went wrong" in log
    assert "Traceback" not in log
    assert ps.log_off(caller) == 0


def test_syntax_error_and_wrong_arguments(root):
    ps.script(root, "boom.kpy", """\
        import kelvox_bbs as bbs
        try:
            bbs.gotoxy("a", 1)
        except TypeError as e:
            bbs.writeln("type error caught")
        bbs.writeln(1, 2)
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "E")
    caller.expect("type error caught")
    caller.expect("PYTHON ERROR (boom.kpy)")
    caller.expect("TypeError")
    caller.send(" ")
    caller.expect(ps.SELECTION)
    ps.script(root, "boom.kpy", "x = (\n")
    ps.run(caller, "E")
    caller.expect("PYTHON ERROR (boom.kpy)")
    caller.expect("SyntaxError")
    caller.send(" ")
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0


def test_script_that_cannot_be_read(root):
    # A folder of the script's name exists but reads as no file (EISDIR).
    os.makedirs(os.path.join(root, "themes", "default", "scripts", "boom.kpy"))
    caller = ps.logged_on(root)
    ps.run(caller, "E")
    caller.expect("PYTHON ERROR (boom.kpy)")
    caller.expect("Cannot open script file: 21")
    caller.send(" ")
    caller.expect(ps.SELECTION)
    assert "Cannot open script file: 21" in ps.errors(root)
    assert ps.log_off(caller) == 0


def test_header_alone_is_not_collected(root):
    # A script writing only the traceback header collects nothing; one that
    # fails with nothing collected still reports the failure.
    ps.script(root, "header.kpy", """\
        import sys, kelvox_bbs as bbs
        sys.stderr.write("Traceback (most recent call last):\\n")
        sys.stderr.flush()
        bbs.writeln("header written")
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "H")
    caller.expect("header written")
    caller.expect(ps.SELECTION)
    assert "PYTHON ERROR" not in caller.transcript
    ps.script(root, "header.kpy", """\
        import sys
        sys.stderr = None
        raise KeyError("quiet")
    """)
    ps.run(caller, "H")
    caller.expect("PYTHON ERROR (header.kpy)")
    caller.expect("Python execution exception")
    caller.send(" ")
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0


def test_sys_exit_ends_only_the_script(root):
    ps.script(root, "leave.kpy", """\
        import sys, kelvox_bbs as bbs
        bbs.writeln("leaving")
        sys.exit(3)
        bbs.writeln("not reached")
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "X")
    caller.expect("leaving")
    caller.expect(ps.SELECTION)
    assert "not reached" not in caller.transcript
    assert "PYTHON ERROR" not in caller.transcript
    ps.run(caller, "X")
    caller.expect("leaving")
    caller.expect(ps.SELECTION)
    assert ps.node_files(root) == ["chat1.dat"]
    assert caller.hang_up() is not None
    assert ps.node_files(root) == []


def test_hang_up_ends_a_script_waiting_for_keys(root):
    # The loop never tests shutdown(): the node must end all the same.
    ps.script(root, "leave.kpy", """\
        import kelvox_bbs as bbs
        with open("tidy.txt", "w") as f:
            try:
                while True:
                    bbs.writeln("key [" + bbs.getkey() + "]")
            finally:
                f.write("shutdown %s" % bbs.shutdown())
                bbs.sysoplog(1, "script tidied up")
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "X")
    caller.send("a")
    caller.expect("key [a]")
    assert caller.hang_up() is not None
    assert ps.node_files(root) == []
    with open(os.path.join(root, "tidy.txt")) as f:
        assert f.read() == "shutdown True"
    assert any("script tidied up" in l for l in ls.log_texts(root, "node1.log"))
    assert "PYTHON" not in ps.errors(root)


def test_standard_modules_again_and_nested(root):
    ps.script(root, "imports.kpy", """\
        import json, hashlib, ssl, kelvox_bbs as bbs
        bbs.writeln("digest " + hashlib.sha256(json.dumps([1]).encode()).hexdigest()[:8] + " " + str(ssl.OPENSSL_VERSION_NUMBER > 0))
    """)
    ps.script(root, "outer.kpy", """\
        import json, hashlib, ssl, kelvox_bbs as bbs
        here = "outer"
        bbs.writeln("outer starts")
        bbs.menucmd("GZ", "imports")
        bbs.writeln("outer again " + here + " " + bbs.param_str(1))
    """)
    caller = ps.logged_on(root)
    for _ in range(2):
        ps.run(caller, "I")
        caller.expect("digest 080a9ed4 True")
        caller.expect(ps.SELECTION)
    ps.run(caller, "N")
    caller.expect("outer starts")
    caller.expect("digest 080a9ed4 True")
    caller.expect("outer again outer ")
    caller.expect(ps.SELECTION)
    ps.run(caller, "I")
    caller.expect("digest 080a9ed4 True")
    caller.expect(ps.SELECTION)
    assert "PYTHON ERROR" not in caller.transcript
    assert ps.log_off(caller) == 0


def test_five_deep_the_fifth_does_not_run(root):
    ps.script(root, "deep.kpy", """\
        import kelvox_bbs as bbs
        n = int(bbs.param_str(1))
        bbs.writeln("level %d" % n)
        bbs.menucmd("GZ", "deep %d" % (n + 1))
        bbs.writeln("back %d" % n)
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "D")
    for n in (1, 2, 3, 4):
        caller.expect("level %d" % n)
    caller.expect("back 4")
    caller.expect("back 1")
    caller.expect(ps.SELECTION)
    assert "level 5" not in caller.transcript
    assert ps.log_off(caller) == 0


def test_missing_script_and_python_2(root):
    caller = ps.logged_on(root)
    ps.run(caller, "M")
    caller.expect(ps.SELECTION)
    assert "PYTHON" not in caller.transcript and "Cannot initialize" not in caller.transcript
    ps.run(caller, "Y")
    caller.expect("Cannot initialize Python, press a key")
    caller.send(" ")
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0


def test_configured_library_that_does_not_open(root):
    ls.patch_config(root, Python3Library="libpython3.11-missing.so")
    caller = ps.logged_on(root)
    ps.run(caller, "T")
    caller.expect("Cannot initialize Python, press a key")
    caller.send(" ")
    caller.expect(ps.SELECTION)
    assert "Hello" not in caller.transcript
    assert ps.log_off(caller) == 0


def test_configured_library_by_its_path(root):
    ls.patch_config(root, Python3Library="/usr/lib/x86_64-linux-gnu/libpython3.11.so.1.0")
    caller = ps.logged_on(root)
    ps.run(caller, "T")
    caller.expect("Press: ")
    caller.send("z")
    caller.expect("got z")
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0
