"""The programs a node starts, through a real node on a pseudo-terminal:
real zip/unzip and lrzsz. A password-protected archive never holds the node
(unzip finds no terminal to ask on), and when the caller hangs up while an
archiver, an external protocol or a door runs, the program's whole group
ends and the node with it within seconds."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pytest
import struct
import zipfile

import general_support as gs
import kutil_support as ks
import logon_support as ls
import qwk_support as qs
from kis_support import wait_for
from node_calls import KisCall, node_files, serve, wait_ended
from test_filebase_transfers import install_menu, root  # noqa: F401
from test_filebase_transfers import upload_started, uploads_with
from test_filebase_upload import upload
CONFIG_MIN_UPLOAD_SPACE = 5144  # RECCONFIG: KB that uploads must leave free (s32)
TOO_BIG = "That archive unpacks to more than this system allows, so it was not unpacked."
NO_ROOM = "There is not enough free disk space to unpack that archive right now."


def bomb_zip(path, members, zeros=100 * 1024 * 1024, zeros_name="ZEROS.DAT"):
    """A zip of a few hundred KB: members (name, bytes) and one member of
    that many zero bytes, written by zipfile in chunks."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
        if zeros:
            with z.open(zeros_name, "w", force_zip64=False) as w:
                chunk = bytes(1024 * 1024)
                for _ in range(zeros // len(chunk)):
                    w.write(chunk)


def set_min_upload_space(root, kb):
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(CONFIG_MIN_UPLOAD_SPACE)
        f.write(struct.pack("<i", kb))


def temp_left(root):
    """What the node left in its temp folder, but for its upload folder."""
    return sorted(n for n in os.listdir(os.path.join(root, "temp1")) if n != "upload")


def password_zip(path, members):
    """A zip made by the zip tool with the password "secret"; members are
    (name, bytes)."""
    src = pathlib.Path(str(path) + ".src")
    src.mkdir()
    for name, data in members:
        (src / name).write_bytes(data)
    subprocess.run(["zip", "-q", "-P", "secret", str(path)] + [n for n, _ in members], cwd=src, check=True)


def processes_naming(text):
    """Ids of the processes whose command line holds text."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if text.encode() in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def running(pid):
    """Whether the process runs (a zombie that init has not reaped yet does
    not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[-1].split()[0] != "Z"
    except OSError:
        return False


def hang_up_and_wait(caller, within=10):
    """Closes the caller's side of the line, as a dropped call does, and
    waits for the node to end."""
    start = time.monotonic()
    os.close(caller.proc.child_fd)
    while caller.proc.isalive() and time.monotonic() - start < within:
        time.sleep(0.1)
    if caller.proc.isalive():
        caller.proc.kill(9)
        raise AssertionError("the node still ran %d s after the hang-up" % within)


def wait_for_file(caller, path, timeout=30):
    """Waits for the program to write its id, reading the node's output
    meanwhile so that it never waits on a full line."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) or not open(path).read().strip():
        assert time.monotonic() < deadline, "%s never written:\n%s" % (path, caller.transcript[-1500:])
        caller.pump(0.05)
    return open(path).read().strip()


def start_archiver(root, tmp_path):
    """OU on a local node whose ZIP unpack command never ends; the id of the
    program it started."""
    # An archiver command has 80 characters: the script sits in a short
    # folder of its own.
    short = pathlib.Path(tempfile.mkdtemp(prefix="kx"))
    mark = short / "pid"
    (short / "a.sh").write_text("echo $$ > %s\nexec sleep 600\n" % mark)
    try:
        ks.write_data(root, "archive.dat", [ks.archiver("ZIP", "sh %s %%1" % (short / "a.sh"))])
        qs.write_rep(root, qs.rep_msg_file([qs.rep_message(2, "All", "Hi", ["Hello"])]))
        caller = qs.caller(root)
        gs.command(caller, "U")
        return caller, int(wait_for_file(caller, str(mark)))
    finally:
        shutil.rmtree(short, ignore_errors=True)


def start_protocol(root, tmp_path):
    """FU with the installer's lrzsz protocol; the caller never starts its
    sender, so rz waits on the line."""
    caller = upload_started(root, b"L")
    # rz's first frame: it waits for the file.
    caller.expect("**\x18B01")
    pids = processes_naming(os.path.join(root, "temp1"))
    assert pids, "no rz running"
    return caller, pids[0]


def start_door(root, tmp_path):
    mark = tmp_path / "door.pid"
    install_menu(root, [("D", "DD", "sh -c 'echo $$ > %s; exec sleep 600'" % mark)])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "D")
    return caller, int(wait_for_file(caller, str(mark)))


@pytest.mark.parametrize("start", [start_archiver, start_protocol, start_door], ids=["archiver", "lrzsz", "door"])
def test_a_hang_up_ends_the_running_program_and_the_node(tmp_path, start):
    root = qs.make_root() if start is start_archiver else ls.make_root()
    try:
        if start is not start_archiver:
            ls.add_user(root, "Ann", "Secret12")
        caller, pid = start(root, tmp_path)
        hang_up_and_wait(caller)
        deadline = time.monotonic() + 5
        while running(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert not running(pid), "the program outlived the call"
        assert not (pathlib.Path(root) / "data" / "chat1.dat").exists()
    finally:
        ls.remove_root(root)


def reply_packet(path, holds):
    msg = qs.rep_msg_file([qs.rep_message(2, "All", "Hi", ["Hello"])])
    if holds == "password":
        password_zip(path, [("KELVOX.MSG", msg)])
    else:
        bomb_zip(path, [("KELVOX.MSG", msg)], zeros=100 * 1024 * 1024 if holds == "zeros" else 0)


# (what the reply packet holds, upload minimum in KB, what the caller is told)
REPLY_CASES = [
    # unzip finds no terminal to ask for the password on: it skips the member.
    ("password", 0, "The packet holds no messages file."),
    ("zeros", 0, TOO_BIG),
    ("small", 2**31 - 1, NO_ROOM),
]


@pytest.mark.parametrize("holds,min_kb,told", REPLY_CASES, ids=["password", "past the limit", "past the free space"])
def test_a_reply_packet_that_cannot_be_unpacked_does_not_hold_the_node(tmp_path, holds, min_kb, told):
    root = qs.make_root()
    try:
        set_min_upload_space(root, min_kb)
        os.makedirs(qs.qwk_folder(root), exist_ok=True)
        packet = os.path.join(qs.qwk_folder(root), "kelvox.rep")
        reply_packet(packet, holds)
        assert os.path.getsize(packet) < 1024 * 1024
        text = qs.upload(root)
        assert told in text
        assert "KELVOX.MSG password" not in text
        assert "Importing your replies" not in text
        assert qs.dump(root, "general") == []
        assert temp_left(root) == []
        if holds != "password":
            assert "Not unpacked: kelvox.rep" in qs.log_text(root)
    finally:
        ls.remove_root(root)


# (how the upload is made, what the description search says)
UPLOAD_CASES = [
    (lambda path: password_zip(path, [("FILE_ID.DIZ", b"Inside the lock\r\n"), ("tool.bin", os.urandom(5000))]),
     "none found."),
    (lambda path: bomb_zip(path, [("tool.bin", b"tool")], zeros_name="FILE_ID.DIZ"), TOO_BIG),
]


@pytest.mark.parametrize("make,said", UPLOAD_CASES, ids=["password", "zeros"])
def test_an_upload_whose_description_cannot_be_unpacked_is_described_by_the_caller(
        root, tmp_path, make, said):  # noqa: F811
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    out.mkdir()
    make(out / "upload.zip")
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / "upload.zip")])
    caller.expect("Received upload.zip.")
    caller.expect("Looking for a description inside the file... ")
    caller.expect(said)
    caller.answer("01: ", "Typed in\r")
    caller.answer("02: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    assert "FILE_ID.DIZ password" not in caller.transcript
    assert temp_left(root) == []
    assert gs.log_off(caller) == 0
    assert open(os.path.join(root, "files", "general", "upload.zip"), "rb").read() == \
        (out / "upload.zip").read_bytes()


def test_a_caller_who_hangs_up_during_lrzsz_through_kis_frees_the_node(bin_dir):
    """kis sees the hang-up and tells the node; rz, in a session of its own,
    ends with it."""
    root, kis = serve(bin_dir, 2)
    try:
        ls.add_user(str(root), "Ann", "Secret12")
        uploads_with(str(root), b"L")
        call = KisCall(kis.port)
        call.log_on("Ann", "Secret12", lightbar=False)
        call.write(b"U")
        call.expect("(S)tart or (A)bort: ")
        call.write(b"S")
        call.expect("**\x18B01")
        rz = processes_naming(str(root / "temp1"))
        assert rz, "no rz running"
        call.close()
        wait_ended(kis, 1, 10)
        wait_for(lambda: not node_files(root), 5, "the node file to go")
        wait_for(lambda: not any(running(p) for p in rz), 5, "rz to end")
    finally:
        kis.stop()
        ls.remove_root(str(root))
