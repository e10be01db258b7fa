"""Doors on a real node: the door line's options and codes, the five drop
files, values a caller controls reaching the door as one literal argument,
and a door's end when the caller hangs up."""
import json
import os
import pathlib
import time

import pytest

import general_support as gs
import kelvox_root as kr
import logon_support as ls

DOOR = pathlib.Path(__file__).resolve().parent / "doors" / "test_door.py"
PY = "/usr/bin/python3"


@pytest.fixture
def world(tmp_path):
    """A root whose menu runs the test door in several ways."""
    out = tmp_path / "out"
    out.mkdir()
    folder = tmp_path / "game"
    folder.mkdir()
    users = None  # filled in below, once the root exists

    def line(name, rest):
        return "%s %s %s %%P %s" % (PY, DOOR, out / (name + ".json"), rest)

    menu = [
        ("A", "DD", "CD<%s> %s /NOSTAT" % (folder, line("a", "%N %U exit=7"))),
        ("B", "DD", line("b", "/DOS")),
        ("C", "DD", line("c", "%R \"%R\" '%R' %U %B %E")),
        ("W", "DD", line("w", "wait")),
        ("K", "DD", line("k", "ask")),
        ("H", "D3", line("h", "hi")),
        ("P", "DD", line("p", "50%% x%Zy %")),
        ("G", "GH", ""),
    ]
    root = gs.make_root(menu)
    users = pathlib.Path(root, "data", "users.dat")
    menu.append(("U", "DD", line("u", "users=%s city=Doorville" % users)))
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(menu))
    yield pathlib.Path(root), out, folder
    ls.remove_root(root)


def report(out, name):
    data = json.loads((out / (name + ".json")).read_text())
    data["files"] = {k: bytes.fromhex(v) for k, v in data["files"].items()}
    return data


def lines(data, end=b"\n"):
    assert data.endswith(end)
    return data[:-len(end)].split(end)


def doors_count(root, handle):
    rec = gs.user_by_handle(str(root), handle)
    return int.from_bytes(rec[1428:1432], "little", signed=True)


def test_door_line_drop_files_and_clean_up(world):
    root, out, folder = world
    ls.add_user(str(root), "Big Bob", "Secret12", "name=Robert Roe")
    with open(root / "kelvox.dat", "r+b") as f:  # SysopName at 1051, String[30]
        f.seek(1051)
        f.write(b"\x05Sysop".ljust(31, b"\0"))
    bob = gs.logged_on(str(root), "Big Bob")
    gs.command(bob, "A")
    gs.back_at_menu(bob)
    a = report(out, "a")
    door32 = lines(a["files"]["door32.sys"])
    n = door32[10].decode()
    assert a["argv"][2:] == [n, "Big_Bob", "exit=7"]
    assert a["cwd"] == str(folder)
    counts = {name: len(lines(data)) for name, data in a["files"].items()}
    assert counts == {"DORINFO1.DEF": 13, "DOOR.SYS": 52, "CHAIN.TXT": 30, "pipedoor.ini": 17,
                      "door32.sys": 11}
    dorinfo = lines(a["files"]["DORINFO1.DEF"])
    assert dorinfo[1:3] == [b"Sysop", b""]            # a sysop name without a space
    assert dorinfo[6:8] == [b"Big", b"Bob"]
    doorsys = lines(a["files"]["DOOR.SYS"])
    assert doorsys[9] == b"Robert Roe" and doorsys[35] == b"Big Bob" and doorsys[3] == n.encode()
    chain = lines(a["files"]["CHAIN.TXT"])
    assert chain[1:3] == [b"Big Bob", b"Robert Roe"] and chain[29] == b"8N1"
    pipedoor = lines(a["files"]["pipedoor.ini"])
    assert pipedoor[:5] == [b"Revision=1", b"Software=Kelvox", b"Version=1.12 A48",
                           b"DoorType=STDIO", b"UserName=Big Bob"]
    assert door32[3:8] == [b"Kelvox 1.12 A48", door32[4], b"Robert Roe", b"Big Bob", door32[7]]
    # Gone afterwards; /NOSTAT counts no door run; the exit code is logged.
    temp = pathlib.Path(a["argv"][1])
    assert not any((temp / name).exists() for name in a["files"])
    log = "".join(p.read_text(errors="replace") for p in (root / "logs").glob("node*.log"))
    assert "Change directory: %s" % folder in log and "Execution complete: 7" in log
    gs.command(bob, "B")
    gs.back_at_menu(bob)
    b = report(out, "b")
    assert b["argv"][2:] == []
    for data in b["files"].values():
        assert data.count(b"\n") == data.count(b"\r\n") > 0  # CR LF on every line
    # "%%" and an unknown code add nothing; a "%" at the end is dropped.
    gs.command(bob, "P")
    gs.back_at_menu(bob)
    assert report(out, "p")["argv"][2:] == ["50", "xy"]
    assert gs.log_off(bob) == 0
    assert doors_count(root, "Big Bob") == 2  # B and P counted, A did not


HANDLES = ["a;touch x$(touch y)", "O'Brien `touch z`", 'say "hi" \\ok']


@pytest.mark.parametrize("handle", HANDLES)
def test_caller_values_reach_the_door_literally(world, handle):
    root, out, folder = world
    ls.add_user(str(root), handle, "Secret12", "name=%s Jr" % handle)
    caller = gs.logged_on(str(root), handle)
    gs.command(caller, "C")
    gs.back_at_menu(caller)
    c = report(out, "c")
    # The terminal type is empty here: it still takes its place as one word.
    assert c["argv"][2:] == [handle, handle, handle, handle.replace(" ", "_"),
                             handle + " Jr", ""]
    for name in ("x", "y", "z"):
        assert not (root / name).exists() and not (folder / name).exists()
    gs.log_off(caller)


def test_door_ends_with_the_call(world):
    root, out, folder = world
    ls.add_user(str(root), "Ann", "Secret12")
    ann = gs.logged_on(str(root), "Ann")
    gs.command(ann, "W")
    ann.expect("door waiting")
    pids = [int(p) for p in (out / "w.json.pids").read_text().split()]
    ann.hang_up()
    deadline = time.time() + 15
    while time.time() < deadline and any(os.path.exists("/proc/%d" % p) for p in pids):
        time.sleep(0.1)
    assert (out / "w.json.term").read_text() == "marker"
    assert not any(os.path.exists("/proc/%d" % p) for p in pids)  # none left, no zombie


def test_ctrl_c_reaches_the_door_only_and_changes_are_kept(world):
    root, out, folder = world
    ls.add_user(str(root), "Ann", "Secret12")
    ann = gs.logged_on(str(root), "Ann")
    gs.command(ann, "K")
    ann.expect("Door says hi")
    ann.send("\x03")
    gs.back_at_menu(ann)
    # The door wrote the caller's record; the node keeps what it wrote.
    gs.command(ann, "U")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0
    assert ls.field(gs.user_by_handle(str(root), "Ann"), "City") == "Doorville"


def test_door32_writes_on_the_connection_handle(world):
    """The node started with -TID of a socket the test holds: the door
    writes on the handle door32.sys names and the test reads it."""
    import pexpect
    import socket

    root, out, folder = world
    ls.add_user(str(root), "Ann", "Secret12")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]

    def connect():  # in the node's child, after the pty's own set-up
        s = socket.create_connection(("127.0.0.1", port))
        os.dup2(s.fileno(), 7)

    caller = ls.Caller(str(root))
    caller.proc.close(force=True)
    caller.proc = pexpect.spawn(kr.kelvox_binary(), ["-TID7"], cwd=str(root), env=kr.node_env(),
                                dimensions=(25, 80), timeout=20, preexec_fn=connect)
    peer, _ = server.accept()
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    gs.command(caller, "H")
    gs.back_at_menu(caller)
    h = report(out, "h")
    door32 = lines(h["files"]["door32.sys"])
    assert door32[:2] == [b"2", b"7"]
    peer.settimeout(10)
    assert peer.recv(16) == b"hi"
    gs.log_off(caller)
    peer.close()
    server.close()


# Enter as telnet clients send it: a bare CR in binary mode, CR LF on an NVT
# line (which kis makes a CR).
@pytest.mark.parametrize("binary,enter", [(True, b"\r"), (False, b"\r\n")], ids=["binary", "nvt"])
def test_a_line_reading_door_gets_the_terminal_in_line_mode_through_kis(bin_dir, tmp_path, binary, enter):
    """kis gives the node a raw terminal; a door gets it as a shell would
    give it: the caller's Enter ends the line, what is typed is echoed, and
    the door's line ends reach the caller as CR LF. The node's menu takes
    single keys again afterwards."""
    from node_calls import KisCall, serve
    root, kis = serve(bin_dir, 2)
    try:
        door = tmp_path / "ask.sh"
        door.write_text('printf "Your name? "\nread name\nprintf "Hello, %s!\\nBye\\n" "$name"\n')
        with open(root / "themes" / "default" / "menus" / "main.mnu", "w") as f:
            f.write(gs.menu_text([("D", "DD", "sh %s" % door), ("G", "GH", "")]))
        ls.add_user(str(root), "Ann", "Secret12")
        call = KisCall(kis.port, binary=binary)
        call.log_on("Ann", "Secret12", lightbar=False)
        call.write(b"D")
        call.expect("Your name? ")
        call.write(b"Zed" + enter)
        call.expect("Bye\r\n")
        assert "Your name? Zed\r\nHello, Zed!\r\nBye\r\n" in call.text()
        call.expect(gs.SELECTION)
        time.sleep(0.2)
        call.write(b"G")
        call.expect("Come back soon!")
        call.close()
    finally:
        kis.stop()
        ls.remove_root(str(root))
