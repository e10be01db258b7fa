"""The other methods of kelvox_bbs on a real node on a pseudo-terminal: the
method set and the module texts, keys and input lines sent by the test,
display codes, prompts (one starting "~" runs a script), dates, logs, the
caller's access, a -Z log-on script and the theme's script fall-back."""
import datetime
import os
import re

import pytest

import kelvox_root as kr
import logon_support as ls
import python_support as ps

MENU = [("S", "GZ", "probe"), ("F", "GZ", "fb"), ("G", "GH", "")]

METHODS = sorted("""
access acsnogroup backspace charxy dated2u dateu2d datestr delay find_config find_display
fl_close fl_found fl_getdesc fl_getfile fl_next fl_open fl_prev fl_seek flush getcfg
getfbase getfbaseid getfgroup getfgroupid getkey getmbase getmbaseid getmgroup getmgroupid
getnetaddr getprompt getstr getuser getuserid getyn gotoxy isuser isuserpw isvalidpw
keypressed logerror mci2str menucmd msg_close msg_delete msg_found msg_getlr msg_gethdr
msg_gettxt msg_next msg_open msg_prev msg_seek msg_setlr msg_stats onekey param_count
param_str purgeinput pwrite pwriteln rwrite rwriteln setlogininfo setpinfo setprompt
showfile shutdown stuffkey sysoplog termsize termtype textattr textcolor upuser wherex
wherey write writeln
""".split())


@pytest.fixture
def root():
    r = ps.make_root(MENU)
    yield r
    ls.remove_root(r)


def test_method_set_input_and_prompts(root):
    level = ls.field(ls.users(root)[0], "Security")
    ps.script(root, "probe.kpy", """\
        import kelvox_bbs as bbs, kelvox_error
        names = sorted(n for n in dir(bbs) if not n.startswith("_"))
        bbs.writeln("|CLmethods %d %s" % (len(names), ",".join(names)))
        bbs.writeln("docs [%s] [%s]" % (bbs.__doc__, kelvox_error.__doc__))
        line = bbs.getstr(20, 20, 1, "")
        bbs.writeln("line [%s]" % line)
        bbs.write("key? ")
        bbs.writeln("onekey " + bbs.onekey("ABC", 1))
        bbs.writeln("yn %s" % bbs.getyn("Sure? ", 1))
        bbs.stuffkey("Q")
        bbs.writeln("waiting %s key %s" % (bbs.keypressed(), bbs.getkey()))
        bbs.writeln("mci [%s] [%s] [%s]" % (bbs.mci2str("UH"), bbs.mci2str("BN"), bbs.mci2str("~~")))
        bbs.setprompt(3, "~hello2 x")
        bbs.writeln(bbs.getprompt(3) + "[empty]")
        bbs.setpinfo(1, "filled")
        bbs.writeln("pinfo |&1")
        bbs.pwriteln("|14pipe |CLnot a code")
        bbs.rwriteln("raw |14 kept")
        bbs.writeln("term %r %s" % (bbs.termsize(), bbs.shutdown()))
        bbs.writeln("access %s %s %s" % (bbs.access("sLEVEL"), bbs.access("sABOVE"), bbs.acsnogroup("sLEVEL")))
        bbs.writeln("users %s %s" % (bbs.isuser("Ben"), bbs.isuser("Nobody Here")))
        bbs.writeln("policy %s %s" % (bbs.isvalidpw("Secret12"), bbs.isvalidpw("a")))
        d = bbs.dateu2d(1609502400)
        bbs.writeln("dates %d %d %s" % (d, bbs.dated2u(d), bbs.datestr(1609502400, "YYYY-MM-DD HH:II")))
        bbs.sysoplog(1, "python log line")
        bbs.logerror("python error line")
        bbs.textcolor(0x1F)
        bbs.writeln("attr %d" % bbs.textattr())
        bbs.textcolor(7)
        bbs.write("abcdef")
        bbs.backspace(3, 1)
        bbs.writeln("|")
        bbs.writeln("done")
    """.replace("LEVEL", str(level)).replace("ABOVE", str(level + 1)))
    ps.script(root, "hello2.kpy", """\
        import kelvox_bbs as bbs
        bbs.write("prompt script ran with " + bbs.param_str(1) + " ")
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "S")
    caller.expect("methods 79 " + ",".join(METHODS))
    caller.expect("docs [Kelvox library] [Kelvox error handler]")
    caller.send("hello world\r")
    caller.expect("line [hello world]")
    caller.expect("key? ")
    caller.send("xb")
    caller.expect("onekey B")
    caller.expect("Sure? ")
    caller.send("n")
    caller.expect("yn False")
    caller.expect("waiting True key Q")
    caller.expect("mci [Ann] [")
    caller.expect("] []")
    caller.expect("prompt script ran with x [empty]")
    caller.expect("pinfo filled")
    caller.expect("pipe |CLnot a code")
    caller.expect("raw |14 kept")
    caller.expect("term (80, 25) False")
    caller.expect("access True False True")
    caller.expect("users True False")
    caller.expect("policy True False")
    dos = (41 << 25) | (1 << 21) | (1 << 16) | (12 << 11)  # 2021-01-01 12:00
    unix = int(datetime.datetime(2021, 1, 1, 12, 0, tzinfo=datetime.timezone.utc).timestamp())
    assert unix == 1609502400
    caller.expect("dates %d %d 2021-01-01 12:00" % (dos, unix))
    caller.expect("attr 31")
    caller.expect("done")
    caller.expect(ps.SELECTION)
    rows = caller.screen.display
    assert any(r.startswith("abc|") for r in rows)
    assert "PYTHON ERROR" not in caller.transcript
    assert ps.log_off(caller) == 0
    assert "python error line" in ps.errors(root)
    assert any("python log line" in l for l in ls.log_texts(root, "node1.log"))


def test_logon_script_with_minus_z(root):
    ps.script(root, "greet.kpy", """\
        import kelvox_bbs as bbs
        bbs.writeln("log-on script for %s with %s" % (bbs.getuser(1)["handle"], bbs.param_str(1)))
        bbs.write("press ")
        bbs.getkey()
    """)
    # A log-on script runs for an automatic log-on, in place of the menus.
    caller = kr.Caller(root, "-UAnn", "-PSecret12", "-Zgreet hello")
    if caller.expect_any(ls.PAUSE, "log-on script for Ann with hello") == ls.PAUSE:
        caller.send(" ")
        caller.expect("log-on script for Ann with hello")
    caller.expect("press ")
    caller.send("x")
    assert caller.finish() == 0
    assert ps.node_files(root) == []


def test_script_from_the_fallback_themes(root):
    theme_ini = os.path.join(root, "themes", "default", "theme.ini")
    text = open(theme_ini).read()
    open(theme_ini, "w").write(re.sub(r"(?m)^(\s*)Script = *$", r"\1Script = extra", text))
    ps.script(root, "fb.kpy", "import kelvox_bbs as bbs\nbbs.writeln('from the extra theme')\n",
              theme="extra")
    caller = ps.logged_on(root)
    ps.run(caller, "F")
    caller.expect("from the extra theme")
    caller.expect(ps.SELECTION)
    # The theme's own folder comes first.
    ps.script(root, "fb.kpy", "import kelvox_bbs as bbs\nbbs.writeln('from my own theme')\n")
    ps.run(caller, "F")
    caller.expect("from my own theme")
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0


def test_display_files_level_and_log_on_facts(root):
    text = os.path.join(root, "themes", "default", "text")
    with open(os.path.join(text, "pyshow.asc"), "w") as f:
        f.write("a display file for |UH\r\n")
    ps.script(root, "probe.kpy", """\
        import kelvox_bbs as bbs
        bbs.writeln("|CL")
        shown = bbs.showfile("pyshow", 0, 0, 0, 1)
        bbs.writeln("showfile %s %s" % (shown, bbs.showfile("nosuchfile", 0, 0, 0, 1)))
        bbs.writeln("display [%s]" % bbs.find_display("pyshow"))
        bbs.writeln("level before %s" % bbs.access("s40"))
        bbs.upuser(40)
        bbs.writeln("level after %s" % bbs.access("s40"))
        bbs.setlogininfo("Ben", "Secret12", 0)
        bbs.writeln("done")
    """)
    caller = ps.logged_on(root)
    ps.run(caller, "S")
    caller.expect("a display file for Ann")
    caller.expect("showfile True False")
    caller.expect("display [")
    caller.expect("pyshow.asc]")
    caller.expect("level before False")
    caller.expect("level after True")
    caller.expect("done")
    caller.expect(ps.SELECTION)
    assert ps.log_off(caller) == 0
    assert ls.field(ls.users(root)[0], "Security") == 40
