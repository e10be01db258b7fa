"""Setting a board up as a new sysop does: the demo from the Makefile with a
port of its own, the option forms and help of kinstall and kis, the sysop
account made by kinstall with a password typed at the terminal (and used to
reach the sysop menu), and -NEWUSER telling why it refused."""
import os
import pathlib
import re
import signal
import socket
import subprocess
import time

import pexpect
import pytest

import logon_support as ls
from conftest import BIN, SOURCE
from kis_support import TelnetCommand

KINSTALL = str(BIN / "kinstall")
KIS = str(BIN / "kis")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def server_port(root):
    """The port of the first servers.dat record (u16 at offset 75)."""
    rec = (pathlib.Path(root) / "data" / "servers.dat").read_bytes()[:384]
    return int.from_bytes(rec[75:77], "little")


@pytest.fixture
def place():
    folder = pathlib.Path(ls.make_root()).parent
    yield folder
    ls.remove_root(str(folder / "bbs"))


# --- make demo -------------------------------------------------------------------

def test_make_demo_installs_the_packages_before_it_builds():
    out = subprocess.run(["make", "-n", "-C", str(SOURCE), "demo", "RELEASE=/nonexistent-kx",
                          "PORT=2399"], capture_output=True, text=True, timeout=60).stdout
    lines = out.splitlines()
    deps = [n for n, l in enumerate(lines) if "scripts/install-deps" in l]
    build = [n for n, l in enumerate(lines) if "cmake" in l]
    assert deps and build and deps[0] < build[0], out
    assert any("PORT=2399" in l and "scripts/demo" in l for l in lines), out


def fake_programs(folder, **scripts):
    folder.mkdir()
    for name, body in scripts.items():
        (folder / name).write_text("#!/bin/sh\n" + body + "\n")
        (folder / name).chmod(0o755)
    return folder


# What the machine has: the user's id, whether sudo exists; the exit code
# and what install-deps says.
INSTALL_DEPS = [
    ("1000", False, 1, "run this script (or make) as root, or install sudo first"),
    ("1000", True, 0, "sudo apt-get install"),
    ("0", False, 0, "apt-get install"),
]


@pytest.mark.parametrize("uid, sudo, code, says", INSTALL_DEPS)
def test_install_deps_on_a_bare_machine(place, uid, sudo, code, says):
    # Nothing is installed (dpkg knows no package); apt-get and sudo only
    # say how they were called.
    scripts = {"id": "echo %s" % uid, "dpkg": "exit 1", "apt-get": 'echo "apt-get $1"'}
    if sudo:
        scripts["sudo"] = 'echo "sudo $1 $2"'
    bin_dir = fake_programs(place / "fakebin", **scripts)
    r = subprocess.run(["/bin/sh", str(SOURCE / "scripts" / "install-deps")], capture_output=True,
                       text=True, timeout=30, env={"PATH": str(bin_dir)})
    assert r.returncode == code, r.stdout + r.stderr
    assert says in r.stdout + r.stderr
    assert "not found" not in r.stderr


def test_demo_script_serves_on_the_port_given(place):
    port = free_port()
    root = place / "demo"
    env = dict(os.environ, PORT=str(port), DEMO_ROOT=str(root))
    demo = subprocess.Popen([str(SOURCE / "scripts" / "demo"), str(BIN.parent)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=str(place))
    seen = ""
    try:
        while "listening on" not in seen:
            line = demo.stdout.readline().decode()
            assert line, seen
            seen += line
        caller = TelnetCommand(port, rows=25)
        caller.screen.write_process_input = caller.child.send  # answers the probe
        caller.shows("Character set", timeout=20)  # the demo asks for the code page
        caller.close()
        assert server_port(root) == port
    finally:
        demo.send_signal(signal.SIGTERM)
        out = demo.communicate(timeout=20)[0].decode()
    assert "telnet 127.0.0.1 %d" % port in seen + out


# --- Options and help ------------------------------------------------------------

@pytest.mark.parametrize("args, port, nodes", [
    (["--port", "2401"], 2401, 10),
    (["--port=2402"], 2402, 10),
    (["--nodes", "3", "--port=2403"], 2403, 3),
    (["--nodes=4"], 2323, 4),
])
def test_kinstall_takes_both_option_forms(place, args, port, nodes):
    root = place / "made"
    r = subprocess.run([KINSTALL, *args, str(root)], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert server_port(root) == port
    assert (root / "kelvox.dat").read_bytes()[5489] == nodes


@pytest.mark.parametrize("program", [KINSTALL, KIS])
@pytest.mark.parametrize("flag", ["--help", "-h"])
def test_help_goes_to_standard_output_with_code_0(program, flag):
    r = subprocess.run([program, flag], capture_output=True, text=True, timeout=30)
    assert r.returncode == 0
    assert re.search(r"^usage: ", r.stdout, re.I | re.M), r.stdout
    assert "--port" in r.stdout and r.stderr == ""


@pytest.mark.parametrize("form", [["--port", "0"], ["--port=0"]])
def test_kis_takes_both_port_forms(place, form):
    kis = subprocess.Popen([KIS, *form, str(place / "bbs")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
    try:
        line = kis.stdout.readline()
        while line and "listening on" not in line:
            line = kis.stdout.readline()
        port = int(re.search(r"listening on \[?[0-9a-f.:]+\]?:(\d+)", line).group(1))
        assert port not in (0, server_port(place / "bbs"))
        caller = TelnetCommand(port, rows=25)
        caller.shows("Name or user number")
        caller.close()
    finally:
        kis.terminate()
        kis.wait(15)


def test_bad_options_are_refused_with_code_2(place):
    for cmd in ([KINSTALL, "--port", str(place / "x")], [KINSTALL, "--port=0", str(place / "x")],
                [KINSTALL, "--nodes"], [KIS, "--port", "abc"], [KIS, "--bogus"]):
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=30)
        assert r.returncode == 2, cmd
        assert r.stderr, cmd
    assert not (place / "x").exists()


# --- The sysop account -----------------------------------------------------------

def kinstall_sysop(folder, answers, name="Sysop"):
    """kinstall --sysop on a terminal, typing each answer at the password
    questions; its exit code and everything it showed."""
    child = pexpect.spawn(KINSTALL, ["--sysop", name, str(folder)], timeout=60, encoding="utf-8")
    shown = ""
    for answer in answers:
        child.expect(["Password for the sysop account: ", "The same password again: "])
        shown += child.before + child.after
        child.sendline(answer)
    child.expect(pexpect.EOF)
    shown += child.before
    child.close()
    return child.exitstatus, shown


def test_kinstall_makes_the_sysop_on_a_new_root_and_it_reaches_the_sysop_menu(place):
    folder = place / "fresh"
    code, shown = kinstall_sysop(folder, ["Big-Board7", "Big-Board7"])
    assert code == 0, shown
    assert "Big-Board7" not in shown, "the password is not echoed"
    assert "The sysop account Sysop (level 255) is ready" in shown
    recs = ls.users(str(folder))
    assert len(recs) == 1
    assert ls.field(recs[0], "Handle") == "Sysop" and ls.field(recs[0], "Security") == 255
    assert ls.authenticates(str(folder), "Sysop", "Big-Board7")
    ls.patch_config(str(folder), AskEmulation=3, AskCodePage=2)
    caller = ls.Caller(str(folder))
    ls.log_on(caller, "Sysop", "Big-Board7")
    caller.answer("Log on invisibly?", "n")
    caller.answer(ls.PAUSE, " ")
    caller.expect("Sysop menu")
    caller.hang_up()


@pytest.mark.parametrize("answers, code, says, made", [
    (["Secret12", "Secret12"], 0, "is ready", True),                  # on an existing root
    (["Secret12", "Other123"] * 3, 2, "the passwords do not match", False),
    (["short"] * 3, 2, "too short", False),                           # the root's policy: 8
    (["short", "Secret12", "Secret12"], 0, "is ready", True),         # asked again after a refusal
])
def test_kinstall_sysop_password_questions(place, answers, code, says, made):
    root = place / "bbs"
    before = ls.users(str(root))
    got, shown = kinstall_sysop(root, answers)
    assert got == code and says in shown, shown
    assert "0 capitals" not in shown   # the rules set to 0 are no rules
    assert len(ls.users(str(root))) == len(before) + (1 if made else 0)
    if made:
        assert ls.field(ls.users(str(root))[-1], "Security") == 255


def test_kinstall_sysop_refuses_a_name_in_use(place):
    root = str(place / "bbs")
    ls.add_user(root, "Sysop", "Secret12")
    r = subprocess.run([KINSTALL, "--sysop", "sysop", root], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL, timeout=30)
    assert r.returncode == 2 and "already exists" in r.stderr
    assert len(ls.users(root)) == 1


# --- -NEWUSER says why -----------------------------------------------------------

@pytest.mark.parametrize("args, reason", [
    (["handle=Ann", "pass=x"], "exists (add update"),
    (["handle=Carl"], "needs handle= or name=, and pass="),
    ([], "needs handle= or name=, and pass="),
    (["handle=Dora", "pass=x", "level=255"], "level 255 is not given here"),
    (["handle=Ann", "update", "level=250"], "level 250 is not given here"),
])
def test_newuser_refusals_say_why(place, args, reason):
    root = str(place / "bbs")
    ls.add_user(root, "Ann", "Secret12")
    p = subprocess.run([str(BIN / "kelvox"), "-NEWUSER", *args], cwd=root, capture_output=True,
                       text=True, stdin=subprocess.DEVNULL, timeout=30)
    assert (p.stdout, p.returncode) == ("FALSE\n", 1)
    assert reason in p.stderr
    assert len(ls.users(root)) == 1
    assert ls.field(ls.users(root)[0], "Security") != 250
