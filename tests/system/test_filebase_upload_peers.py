"""FU against more of lrzsz on the caller's side: sb (YMODEM batch) and sx
(XMODEM, one named file), a sender killed midway, FILE_ID.DIZ from a zip
made by the zip tool and unpacked by the unzip record, and two nodes
uploading into one base at once. Records, descriptions and keys are read at
their layout offsets."""
import os
import select
import signal
import socket
import struct
import subprocess
import threading
import time

import crcmod
import pytest

import general_support as gs
import logon_support as ls
from test_filebase_transfers import USER_PROTOCOL, receive, root  # noqa: F401
from test_filebase_transfers import install_menu, uploads_with
from test_filebase_upload import desc_lines, put_listed, records, upload

CONFIG_DUPE_SCAN = 5140
CONFIG_DIZ_IMPORT = 5143
CRC64 = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=2**64 - 1, rev=True, xorOut=0)


def set_config(root, offset, value):
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(offset)
        f.write(bytes([value]))


def staging(root, node=1):
    return os.listdir(os.path.join(root, "temp%d" % node, "upload"))


def keys(root):
    raw = open(gs.data(root, "general.dfx"), "rb").read()
    return list(struct.unpack("<%dQ" % (len(raw) // 8), raw))


def base_file(root, name):
    return os.path.join(root, "files", "general", name)


def no_import(root):
    set_config(root, CONFIG_DIZ_IMPORT, 0)


def test_sb_uploads_a_ymodem_batch(root, tmp_path):
    no_import(root)
    uploads_with(root, b"Y")
    out = tmp_path / "out"
    out.mkdir()
    payloads = {"one.bin": os.urandom(3000), "two words.txt": b"line\n" * 900}
    for name, data in payloads.items():
        (out / name).write_bytes(data)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("(S)tart or (A)bort: ", "S")
    receive(caller, str(out), ("sb", "-vv") + tuple(payloads))
    caller.expect("Describe one.bin")
    caller.answer("01: ", "Batch one\r")
    caller.answer("02: ", "\r")
    caller.expect("Describe two words.txt")
    caller.answer("01: ", "Batch two\r")
    caller.answer("02: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    assert gs.log_off(caller) == 0
    # YMODEM carries the size: the files arrive without padding.
    for name, data in payloads.items():
        assert open(base_file(root, name), "rb").read() == data
    recs = records(root)
    assert [(r[0], r[1], r[4]) for r in recs] == [("one.bin", 3000, 1), ("two words.txt", 4500, 1)]
    assert [desc_lines(root, r[3], 1)[0] for r in recs] == ["Batch one", "Batch two"]
    assert keys(root) == [CRC64(b"ONE.BIN"), CRC64(b"TWO WORDS.TXT")]
    assert staging(root) == []


def test_sx_uploads_one_named_file_and_never_one_over_a_listed_file(root, tmp_path):
    """XMODEM sends no name: the caller types it. With the duplicate scan
    off, a typed name of a listed file is received and then refused, the
    listed file left as it was."""
    no_import(root)
    set_config(root, CONFIG_DUPE_SCAN, 0)
    path, listed = put_listed(root)
    uploads_with(root, b"X")
    out = tmp_path / "out"
    out.mkdir()
    data = os.urandom(5 * 1024)  # whole 1K blocks: nothing padded
    (out / "src.bin").write_bytes(data)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("Name of the file to upload: ", "../Typed.bin\r")
    caller.answer("(S)tart or (A)bort: ", "S")
    receive(caller, str(out), ("sx", "-vv", "-k", "src.bin"))
    caller.expect("Received Typed.bin.")
    caller.answer("01: ", "By hand\r")
    caller.answer("02: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    # The same again under the listed file's name.
    (out / "evil.bin").write_bytes(b"E" * 1024)
    gs.command(caller, "U")
    caller.answer("Name of the file to upload: ", "listed.bin\r")
    caller.answer("(S)tart or (A)bort: ", "S")
    receive(caller, str(out), ("sx", "-vv", "-k", "evil.bin"))
    caller.answer("01: ", "\r")
    caller.expect("listed.bin is already here and was not added.")
    gs.read_then_menu(caller)
    assert gs.log_off(caller) == 0
    assert open(base_file(root, "Typed.bin"), "rb").read() == data
    assert not os.path.exists(os.path.join(root, "files", "Typed.bin"))
    assert open(path, "rb").read() == listed
    recs = records(root)
    assert [(r[0], r[1]) for r in recs] == [("listed.bin", len(listed)), ("Typed.bin", len(data))]
    assert desc_lines(root, recs[1][3], recs[1][4]) == ["By hand"]
    assert keys(root) == [CRC64(b"LISTED.BIN"), CRC64(b"TYPED.BIN")]
    assert staging(root) == []


def kill_peer_midway(caller, program, cwd, after):
    """Runs an lrzsz sender on the caller's end of the line, as line_peer
    does, and kills it once it has sent `after` bytes."""
    ours, theirs = socket.socketpair()
    peer = subprocess.Popen(list(program), stdin=theirs, stdout=theirs,
                            stderr=subprocess.DEVNULL, cwd=cwd)
    theirs.close()
    line = caller.proc.child_fd
    sent = 0
    deadline = time.monotonic() + 60
    try:
        while sent < after and time.monotonic() < deadline:
            ready, _, _ = select.select([line, ours], [], [], 0.05)
            if line in ready:
                data = os.read(line, 65536)
                if not data:
                    break
                ours.sendall(data)
            if ours in ready:
                data = ours.recv(65536)
                if not data:
                    break
                os.write(line, data)
                sent += len(data)
    finally:
        peer.send_signal(signal.SIGKILL)
        peer.wait()
        ours.close()
    assert sent >= after, "the sender ended after %d bytes" % sent


@pytest.mark.parametrize("then", ["cancels", "hangs up"])
def test_a_sender_killed_midway_leaves_nothing_listed(root, tmp_path, then):
    no_import(root)
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    out.mkdir()
    (out / "big.bin").write_bytes(os.urandom(4 * 1024 * 1024))
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("(S)tart or (A)bort: ", "S")
    kill_peer_midway(caller, ("sz", "-vv", "big.bin"), str(out), after=256 * 1024)
    assert staging(root) == ["big.bin"]
    if then == "cancels":
        # The caller's terminal program aborts what is left with Ctrl-X.
        caller.proc.send(b"\x18" * 10)
        caller.expect("The transfer of big.bin did not complete.")
        caller.expect("No files were received.")
        gs.read_then_menu(caller)
        assert gs.log_off(caller) == 0
        log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
        assert "Failed Upload: big.bin to" in log
    else:
        # The line goes with the program.
        os.close(caller.proc.child_fd)
        deadline = time.monotonic() + 60
        while caller.proc.isalive() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert not caller.proc.isalive()
    assert not os.path.exists(base_file(root, "big.bin"))
    assert not os.path.exists(gs.data(root, "general.dir")) or records(root) == []
    assert staging(root) == []


def test_fu_takes_file_id_diz_from_a_zip(root, tmp_path):
    """The installer's settings import FILE_ID.DIZ: a zip made by the zip
    tool is unpacked by the ZIP record's unzip; a file of the same batch
    without one is described by the caller."""
    uploads_with(root, b"Z")
    out = tmp_path / "out"
    (out / "src").mkdir(parents=True)
    (out / "src" / "FILE_ID.DIZ").write_bytes(
        b"\r\n\r\n  KELVOX TOOLS v2  \r\n" + b"-" * 60 + b"\r\nA set of tools\r\n\r\n\r\n")
    (out / "src" / "tool.exe").write_bytes(os.urandom(20000))
    subprocess.run(["zip", "-q", "../tools.zip", "FILE_ID.DIZ", "tool.exe"], cwd=out / "src", check=True)
    (out / "plain.bin").write_bytes(os.urandom(3000))
    caller = gs.logged_on(root, "Ann")
    with open(os.path.join(root, "temp1", "chat.tmp"), "w") as f:
        f.write("queued\n")
    gs.command(caller, "U")
    upload(caller, tmp_path, [str(out / "tools.zip"), str(out / "plain.bin")])
    caller.expect("Received tools.zip.")
    caller.expect("Looking for a description inside the file... found.")
    caller.expect("Received plain.bin.")
    caller.expect("Looking for a description inside the file... none found.")
    caller.answer("01: ", "Typed in\r")
    caller.answer("02: ", "\r")
    gs.read_then_menu(caller, "Thank you for your upload!")
    # Emptied after each import and the batch, but for the chat queue.
    assert sorted(os.listdir(os.path.join(root, "temp1"))) == ["chat.tmp", "upload"]
    assert staging(root) == []
    assert gs.log_off(caller) == 0
    recs = records(root)
    assert [(r[0], r[4]) for r in recs] == [("tools.zip", 3), ("plain.bin", 1)]
    assert desc_lines(root, recs[0][3], 3) == ["  KELVOX TOOLS v2  ", "-" * 50, "A set of tools"]
    assert desc_lines(root, recs[1][3], 1) == ["Typed in"]
    assert open(base_file(root, "tools.zip"), "rb").read() == (out / "tools.zip").read_bytes()
    assert open(base_file(root, "plain.bin"), "rb").read() == (out / "plain.bin").read_bytes()


def test_two_nodes_uploading_into_one_base_keep_every_record(root, tmp_path):
    ls.add_user(root, "Bob", "Secret12")
    no_import(root)
    for user in (0, 1):
        with open(gs.data(root, "users.dat"), "r+b") as f:
            f.seek(user * ls.USER_SIZE + USER_PROTOCOL)
            f.write(b"Z")
    install_menu(root, [("U", "FU", "")])
    callers, files = {}, {}
    for handle in ("Ann", "Bob"):
        folder = tmp_path / handle
        folder.mkdir()
        files[handle] = {}
        for i in range(4):
            name = "%s-%d.bin" % (handle.lower(), i)
            data = os.urandom(2000 + 1000 * i)
            (folder / name).write_bytes(data)
            files[handle][name] = data
        callers[handle] = gs.logged_on(root, handle)
    for handle, caller in callers.items():
        gs.command(caller, "U")
        caller.answer("(S)tart or (A)bort: ", "S")
    # Both transfers run at once.
    errors = []

    def send(handle):
        try:
            receive(callers[handle], str(tmp_path / handle), ("sz", "-vv") + tuple(files[handle]))
        except BaseException as e:  # noqa: B902 - reported below
            errors.append(e)

    threads = [threading.Thread(target=send, args=(h,)) for h in callers]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=240)
    assert not errors and not any(t.is_alive() for t in threads), errors
    # Each file's description ends on both nodes at the same moment, so the
    # two nodes append their records at once.
    for i in range(4):
        for handle, caller in callers.items():
            caller.answer("01: ", "%s wrote %s-%d\r" % (handle, handle.lower(), i))
        for caller in callers.values():
            caller.expect("02: ")
        for caller in callers.values():
            caller.proc.send("\r")
    for caller in callers.values():
        gs.read_then_menu(caller, "Thank you for your upload!")
    for caller in callers.values():
        assert gs.log_off(caller) == 0
    recs = records(root)
    raw = open(gs.data(root, "general.dir"), "rb").read()
    uploaders = [raw[i + 79 + 1:i + 80 + raw[i + 79]].decode() for i in range(0, len(raw), 121)]
    want = {name: (handle, data) for handle in files for name, data in files[handle].items()}
    assert sorted(r[0] for r in recs) == sorted(want)
    des_size = 0
    for rec, uploader in zip(recs, uploaders):
        name, size, _, ptr, count = rec
        handle, data = want[name]
        assert (uploader, size, count) == (handle, len(data), 1)
        line = desc_lines(root, ptr, 1)[0]
        assert line == "%s wrote %s" % (handle, name[:-4])
        des_size += 1 + len(line)
        assert open(base_file(root, name), "rb").read() == data
    # Nothing else in .des: no description lost or written twice.
    assert os.path.getsize(gs.data(root, "general.des")) == des_size
    assert keys(root) == [CRC64(r[0].upper().encode()) for r in recs]
    assert staging(root, 1) == [] and staging(root, 2) == []
