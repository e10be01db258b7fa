# ctest-shards: 3
"""The kelvox program as a node: start-up stops, node allocation, the end of
a call, the one-shot commands, and the way to the log-on prompt. Every test
runs real kelvox processes, on pseudo-terminals where a caller is needed."""
import hashlib
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import time

import pexpect
import pyte
import pytest

import kelvox_root as kr


def run(root, *args, timeout=30):
    """kelvox without a terminal: its standard output as text, and its code."""
    p = subprocess.run([kr.kelvox_binary(), *args], cwd=root, env=kr.node_env(),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return p.stdout.decode("cp437"), p.returncode


def read(path):
    with open(path, "rb") as f:
        return f.read()


def log_lines(root, name):
    path = os.path.join(root, "logs", name)
    if not os.path.exists(path):
        return []
    return read(path).decode("cp437").splitlines()


@pytest.fixture
def root():
    # The folders of kelvox.dat hold 80 characters, so the root lives in a
    # short folder of its own. A dot in its name: templates and display
    # files must still be found below it.
    top = tempfile.mkdtemp(prefix="kx-")
    os.chmod(top, 0o755)
    yield kr.make_root(os.path.join(top, "bbs.v1"))
    shutil.rmtree(top, ignore_errors=True)


# --- Stops before the session -----------------------------------------------------

def test_missing_config(tmp_path):
    out, code = run(str(tmp_path))
    assert out == ("ERROR: Unable to read kelvox.dat\n"
                   "Run kelvox in the BBS folder that kinstall made, or set the environment\n"
                   "variable kelvoxbbs to that folder.\n")
    assert code == 1


def test_other_data_version(root):
    kr.patch_config(root, DataVersion="1.10 A12")
    out, code = run(root)
    assert out.splitlines() == [
        "ERROR: Data files do not match version of Kelvox",
        "",
        "Kelvox Version: 1.12 A48",
        "  Data Version: 1.10 A12",
    ]
    assert code == 1
    assert not os.listdir(os.path.join(root, "logs"))


def test_no_access_to_config(root):
    # The node becomes the owner of "kelvox", who may not write kelvox.dat.
    kr.own_program_file(root, 65534, 65534)
    os.chmod(os.path.join(root, "kelvox.dat"), 0o600)
    out, code = run(root)
    assert out == "Access denied\n"
    assert code == 1


def test_takes_the_owner_of_the_program_file(root):
    kr.own_program_file(root, 65534, 65534)
    for dirpath, dirs, files in os.walk(root):
        for n in dirs + files:
            os.lchown(os.path.join(dirpath, n), 65534, 65534)
    os.chown(root, 65534, 65534)
    out, code = run(root)
    assert code == 0, out
    log = os.path.join(root, "logs", "node1.log")
    assert os.stat(log).st_uid == 65534
    assert stat.S_IMODE(os.stat(log).st_mode) & 0o007 == 0


def test_node_file_refused_by_the_system(root):
    # The node runs as nobody, who may not make files in the data folder.
    kr.own_program_file(root, 65534, 65534)
    for dirpath, dirs, files in os.walk(root):
        for n in dirs + files:
            os.lchown(os.path.join(dirpath, n), 65534, 65534)
    os.chown(root, 65534, 65534)
    os.chown(os.path.join(root, "data"), 0, 0)
    os.chmod(os.path.join(root, "data"), 0o755)
    out, code = run(root)
    assert out.index("Access denied") < out.index("BUSY")
    assert code == 0
    assert log_lines(root, "node0.log")[-1].endswith(" BUSY")


def test_refused_privilege_change_stops(root):
    # In a user namespace where only root is mapped, the owner of "kelvox"
    # cannot be taken: a root process must not go on with its rights.
    if shutil.which("unshare") is None or subprocess.run(
            ["unshare", "-r", "true"], capture_output=True).returncode != 0:
        pytest.skip("user namespaces are not available here")
    kr.own_program_file(root, 1234, 1234)
    p = subprocess.run(["unshare", "-r", kr.kelvox_binary(), "-VER"], cwd=root,
                       env=kr.node_env(), capture_output=True, timeout=30)
    assert p.returncode == 1
    assert b"Kelvox BBS" not in p.stdout


# --- One-shot commands -------------------------------------------------------------

def test_version_line(root):
    for arg in ("-VER", "-version"):
        out, code = run(root, arg)
        assert out == "Kelvox BBS v1.12 A48 Linux/64 Compiled 2023/01/15 15:59:03\n"
        assert code == 0
    assert not os.listdir(os.path.join(root, "logs"))


def user_records(root):
    data = read(os.path.join(root, "data", "users.dat"))
    return [data[i:i + kr.USER_SIZE] for i in range(0, len(data), kr.USER_SIZE)]


def pstr(rec, off):
    return rec[off + 1:off + 1 + rec[off]].decode("cp437")


def test_new_user_gets_a_pbkdf2_password(root):
    kr.patch_config(root, PWStorage=2, PWIterations=1000)
    new_level = struct.unpack_from("<H", read(os.path.join(root, "kelvox.dat")), 1945)[0]
    out, code = run(root, "-NEWUSER", "handle=  Bob\x01 ", "name=Bob Smith", "pass=Secret1",
                    "email=bob@example.org", "level=0")
    assert (out, code) == ("TRUE\n", 0)
    recs = user_records(root)
    assert len(recs) == 1
    rec = recs[0]
    assert struct.unpack_from("<i", rec, 0)[0] == 1           # permanent index
    assert pstr(rec, 109) == "Bob"                             # handle, cleaned
    assert pstr(rec, 140) == "Bob Smith"
    assert pstr(rec, 275) == "bob@example.org"
    assert struct.unpack_from("<h", rec, 1006)[0] == new_level  # NewUserSecurity
    assert stat.S_IMODE(os.stat(os.path.join(root, "data", "users.dat")).st_mode) == 0o600
    # The password record at offset 8: kind 2, iterations, salt, key.
    kind, iterations = struct.unpack_from("<Bi", rec, 8)
    salt, key = rec[13:45], rec[45:109]
    assert (kind, iterations) == (2, 1000)
    want = hashlib.pbkdf2_hmac("sha512", hashlib.sha512(b"Secret1").digest(), salt, 1000, 64)
    assert key == want


def test_new_user_refusals_and_update(root):
    assert run(root, "-NEWUSER", "handle=Ann", "pass=pw1")[0] == "TRUE\n"
    # Each refusal prints FALSE, writes nothing and ends with code 1 (the
    # reason goes to standard error: see test_setup.py).
    cases = [
        ["handle=Ann", "pass=other"],       # exists, no update
        ["name=ANN", "pass=other"],          # found by either name
        ["handle=Carl"],                     # no password
        ["pass=x"],                          # no name at all
        [],
        ["handle=Dora", "pass=x", "level=250"],  # a level it does not give
        ["handle=Ann", "update", "level=300"],
    ]
    for args in cases:
        assert run(root, "-NEWUSER", *args) == ("FALSE\n", 1), args
    assert len(user_records(root)) == 1
    assert struct.unpack_from("<h", user_records(root)[0], 1006)[0] != 0
    assert run(root, "-NEWUSER", "handle=Ann", "pass=newpw", "update", "level=249")[0] == "TRUE\n"
    rec = user_records(root)[0]
    assert struct.unpack_from("<h", rec, 1006)[0] == 249
    assert run(root, "-AUTH", "ann", "newpw")[0] == "TRUE\n"
    assert run(root, "-AUTH", "ann", "pw1")[0] == "FALSE\n"


def test_new_user_refuses_the_names_that_badusers_lists(root):
    with open(os.path.join(root, "data", "badusers.txt"), "w") as f:
        f.write("; names nobody may take\n\nHitler\n*badguy*\nroot\n")
    cases = [
        (["handle=hitler", "pass=x"], "hitler"),
        (["handle=The BadGuy Here", "pass=x"], "The BadGuy Here"),
        (["handle=Carl", "name=Root", "pass=x"], "Root"),  # the real name counts too
    ]
    for args, name in cases:
        p = subprocess.run([kr.kelvox_binary(), "-NEWUSER", *args], cwd=root, env=kr.node_env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        assert (p.stdout, p.returncode) == (b"FALSE\n", 1), args
        assert p.stderr.decode() == "kelvox: -NEWUSER: the name %s is not allowed here (badusers.txt)\n" % name
    assert not os.path.exists(os.path.join(root, "data", "users.dat")) or user_records(root) == []
    assert run(root, "-NEWUSER", "handle=Rooted Tree", "name=Goodguy", "pass=x") == ("TRUE\n", 0)


def test_auth(root):
    assert run(root, "-NEWUSER", "handle=Bob", "pass=Secret1")[0] == "TRUE\n"
    cases = [
        (["-AUTH", "Bob", "Secret1"], "TRUE\n"),
        (["-auth", "BOB", "Secret1"], "TRUE\n"),
        (["-AUTHX", "Bob", "Secret1"], "TRUE\n"),
        (["-AUTH", "Bob", "secret1"], "FALSE\n"),
        (["-AUTH", "Nobody", "Secret1"], "FALSE\n"),
        (["-AUTH", "Bob"], "FALSE\n"),
        (["-AUTH"], "FALSE\n"),
    ]
    for args, want in cases:
        assert run(root, *args) == (want, 0), args
    assert not os.listdir(os.path.join(root, "logs"))


# --- Stops after the session exists --------------------------------------------------

def test_a_node_file_being_made_keeps_its_node(root):
    # Empty and new: another node has just created it and is writing its
    # record (an old empty one, or one whose process is gone, is stale).
    open(os.path.join(root, "data", "chat1.dat"), "wb").close()
    out, code = run(root)
    assert code == 0 and "BUSY" not in out
    assert log_lines(root, "node2.log")[1] == "------------------- Node 2 (Kelvox v1.12 A48 2023/01/15)"
    assert os.path.exists(os.path.join(root, "data", "chat1.dat"))
    assert not os.path.exists(os.path.join(root, "data", "chat2.dat"))


def test_busy_when_every_node_is_taken(root):
    for n in (1, 2, 3):
        open(os.path.join(root, "data", "chat%d.dat" % n), "wb").close()
    out, code = run(root)
    assert "BUSY" in out
    assert code == 0
    assert log_lines(root, "node0.log")[-1].endswith(" BUSY")


def test_busy_for_a_taken_node_number(root):
    open(os.path.join(root, "data", "chat2.dat"), "wb").close()
    out, code = run(root, "-N2")
    assert "BUSY" in out and code == 0
    # No other node was tried, and the node that was taken keeps its file.
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))
    assert os.path.exists(os.path.join(root, "data", "chat2.dat"))
    for arg in ("-N0", "-N999", "-Nx"):
        out, code = run(root, arg)
        assert "BUSY" in out and code == 0, arg
    assert not os.path.exists(os.path.join(root, "data", "chat0.dat"))


def test_missing_folder(root):
    missing = os.path.join(root, "semaphore") + "/"
    shutil.rmtree(missing)
    out, code = run(root)
    text = 'Directory "%s does not exist' % missing
    assert "ERROR: " + text in out
    assert code == 0
    err = log_lines(root, "errors.log")
    assert len(err) == 1 and err[0].endswith(" KELVOX 001 " + text)
    assert any(l.endswith(" " + text) for l in log_lines(root, "node1.log"))
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))


def test_no_message_base_list(root):
    os.remove(os.path.join(root, "data", "mbases.dat"))
    out, code = run(root)
    assert "ERROR: No message base configuration. Use KELVOX -CFG" in out
    assert code == 0
    assert log_lines(root, "errors.log")[-1].endswith(" KELVOX 001 No message base configuration")
    assert not os.path.exists(os.path.join(root, "data", "mbases.dat"))
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))


def test_data_files_made_when_missing(root):
    # The installer writes a file base and the groups: take them away too.
    for name in ("security.dat", "fbases.dat", "groups_g.dat", "groups_f.dat"):
        os.remove(os.path.join(root, "data", name))
    out, code = run(root)
    assert code == 0
    data = os.path.join(root, "data")
    sec = read(os.path.join(data, "security.dat"))
    assert len(sec) == 255 * 160
    for n in range(255):
        rec = sec[n * 160:(n + 1) * 160]
        assert struct.unpack_from("<H", rec, 31)[0] == 30
        assert rec[:31] == bytes(31) and rec[33:] == bytes(127)
    for name in ("users.dat", "votes.dat", "fbases.dat", "groups_g.dat", "groups_f.dat"):
        assert os.path.getsize(os.path.join(data, name)) == 0, name
    # An existing file is left alone.
    with open(os.path.join(data, "security.dat"), "wb") as f:
        f.write(b"x" * 160)
    run(root)
    assert read(os.path.join(data, "security.dat")) == b"x" * 160


# --- Sessions on terminals ----------------------------------------------------------

def test_reaches_the_logon_prompt_and_ends_the_call(root):
    node = kr.Caller(root)
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    text = node.text()
    assert kr.PRELOGON_TEXT in text
    assert text.index(kr.PRELOGON_TEXT) < text.index(kr.PROMPT_LOGIN)
    chat = read(os.path.join(root, "data", "chat1.dat"))
    assert len(chat) == 131 and chat[0] == 1
    node.send("Sysop\r")
    assert node.wait_exit() == 0
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))
    lines = log_lines(root, "node1.log")
    assert lines[0] == ""
    assert lines[1] == "------------------- Node 1 (Kelvox v1.12 A48 2023/01/15)"
    assert lines[2].endswith(" Connect from local (local)")
    assert any(l.endswith(' Setting menu to "main" (Default start menu)') for l in lines)
    assert lines[-1].endswith(" Shutting down")


def test_call_header_carries_the_connection_facts(root):
    node = kr.Caller(root, "-IPfe80::1", "-HOSTcaller.example.org", "-CSweden", "-T5", "-NODC",
                   "-N3")
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    lines = log_lines(root, "node3.log")
    assert lines[1] == "------------------- Node 3 (Kelvox v1.12 A48 2023/01/15)"
    assert lines[2].endswith(" Connect from FE80::1 (caller.example.org)")
    assert lines[3].endswith(" Country: Sweden")
    assert any(l.endswith(" Setting time left to 5") for l in lines)
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0


def test_nodes_started_at_once_get_distinct_numbers(root):
    nodes = [kr.Caller(root) for _ in range(3)]
    try:
        for n in nodes:
            assert n.wait_for(kr.PROMPT_LOGIN), n.text()
        for i in (1, 2, 3):
            assert os.path.exists(os.path.join(root, "data", "chat%d.dat" % i))
        headers = set()
        for i in (1, 2, 3):
            headers.update(l for l in log_lines(root, "node%d.log" % i) if "Node" in l)
        assert len(headers) == 3
        out, code = run(root)
        assert "BUSY" in out and code == 0
    finally:
        for n in nodes:
            n.proc.kill(signal.SIGTERM)
        for n in nodes:
            assert n.wait_exit() == 0
    for i in (1, 2, 3):
        assert not os.path.exists(os.path.join(root, "data", "chat%d.dat" % i))


def test_term_signal_ends_the_call_cleanly(root):
    node = kr.Caller(root)
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    temp = os.path.join(root, "temp1")
    with open(os.path.join(temp, "chat.tmp"), "wb") as f:
        f.write(b"\0" * 316)
    with open(os.path.join(temp, "leftover.txt"), "w") as f:
        f.write("x")
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))
    assert os.listdir(temp) == []
    assert log_lines(root, "node1.log")[-1].endswith(" Shutting down")


def test_password_hand_over_file_is_read_once(root):
    pf = os.path.join(root, "data", "pf7.dat")
    with open(pf, "w") as f:
        f.write(hashlib.sha512(b"pw").hexdigest())
    os.chmod(pf, 0o600)
    node = kr.Caller(root, "-PF7", "-UBob")
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    assert not os.path.exists(pf)
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0
    # A missing file changes nothing.
    node = kr.Caller(root, "-PF8")
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0


def test_node_files_are_not_world_accessible(root):
    node = kr.Caller(root)
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    for path in (os.path.join(root, "data", "chat1.dat"), os.path.join(root, "logs", "node1.log")):
        assert stat.S_IMODE(os.stat(path).st_mode) & 0o007 == 0, path
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0


def test_users_file_that_cannot_be_opened(root):
    import fcntl
    path = os.path.join(root, "data", "users.dat")
    open(path, "wb").close()
    with open(path, "rb") as held:
        # Another process holds it exclusively: every retry is refused.
        fcntl.flock(held, fcntl.LOCK_EX)
        out, code = run(root)
    assert "ERROR: Unable to access USERS.DAT" in out
    assert code == 0
    assert log_lines(root, "errors.log")[-1].endswith(" KELVOX 001 Unable to access users file (5)")
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))


def test_local_editor_runs_and_the_node_option_still_counts(root):
    for args in (["-CFG", "-N2"], ["-TEXT", "notes.txt", "-N2"], ["-ANSI", "art.ans"]):
        out, code = run(*([root] + args))
        assert code == 0, args
        assert "BUSY" not in out, args
        assert not os.path.exists(os.path.join(root, "data", "chat2.dat")), args
    # The node was taken and given back again: its log says so.
    lines = log_lines(root, "node2.log")
    assert lines and lines[-1].endswith(" Shutting down")
    assert not any("Connect from" in l for l in lines)


def event_record(name, minute, last_ran=0):
    rec = bytearray(640)
    rec[4] = 1                                   # Active
    data = name.encode("cp437")
    rec[6] = len(data)
    rec[7:7 + len(data)] = data                  # Name
    rec[47] = 0                                  # a BBS event
    struct.pack_into("<h", rec, 48, minute)      # ExecTime
    rec[50:57] = b"\1" * 7                       # every day
    struct.pack_into("<i", rec, 547, last_ran)   # LastRan, DOS date and time
    return bytes(rec)


def test_an_event_due_now_ends_the_call_and_is_stamped(root):
    path = os.path.join(root, "data", "event.dat")
    for attempt in range(3):
        now = time.localtime()
        if now.tm_sec > 50:                      # not across a minute boundary
            time.sleep(61 - now.tm_sec)
            now = time.localtime()
        minute = now.tm_hour * 60 + now.tm_min
        with open(path, "wb") as f:
            f.write(event_record("Backup", minute) + event_record("Other", (minute + 30) % 1440)
                    + event_record("Backup", (minute + 60) % 1440))
        out, code = run(root)
        if time.localtime().tm_min == now.tm_min:
            break
    assert code == 0
    lines = log_lines(root, "node1.log")
    assert any(l.endswith(" User disconnected for system event") for l in lines)
    assert any(l.endswith(" Event: Backup") for l in lines)
    data = read(path)
    stamps = [struct.unpack_from("<I", data, i * 640 + 547)[0] for i in range(3)]
    today = ((now.tm_year - 1980) << 9) | (now.tm_mon << 5) | now.tm_mday
    # Both events of that description ran; the other one did not.
    assert [s >> 16 for s in stamps] == [today, 0, today]


def test_code_page_choice_reaches_the_console(root):
    with open(os.path.join(root, "themes", "default", "text", "prelogon.asc"), "wb") as f:
        f.write(b"\xdb block\r\n")
    for arg, want in (("-CPutf8", b"\xe2\x96\x88 block"), ("-CP437", b"\xdb block")):
        node = kr.Caller(root, arg)
        raw = b""
        end = time.time() + 20
        while kr.PROMPT_LOGIN.encode() not in raw and time.time() < end:
            try:
                raw += node.proc.read_nonblocking(65536, timeout=0.5)
            except pexpect.TIMEOUT:
                pass
        assert want in raw, (arg, raw)
        node.proc.kill(signal.SIGTERM)
        assert node.wait_exit() == 0


def test_a_caller_gone_during_the_call_leaves_no_node_file(root):
    # The caller's connection is a socket, as a door or server may hand over.
    # Once the caller hangs up, every write raises SIGPIPE; the shutdown
    # still writes, and must not be killed before the node file is erased.
    ours, theirs = socket.socketpair()
    p = subprocess.Popen([kr.kelvox_binary()], cwd=root, env=kr.node_env(),
                         stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
    theirs.close()
    seen = b""
    ours.settimeout(20)
    while kr.PROMPT_LOGIN.encode() not in seen:
        chunk = ours.recv(65536)
        assert chunk, seen
        seen += chunk
    ours.close()
    assert p.wait(timeout=30) == 0
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))
    assert log_lines(root, "node1.log")[-1].endswith(" Shutting down")


# --- Node messages and snoop ------------------------------------------------------

def node_message(from_node, from_user, to_user, text, kind, room=0):
    """A node message record (316 bytes) as its layout places the fields."""
    rec = bytearray(316)
    rec[0] = from_node
    for off, size, value in ((1, 30, from_user), (32, 30, to_user), (63, 250, text)):
        data = value.encode("cp437")[:size]
        rec[off] = len(data)
        rec[off + 1:off + 1 + len(data)] = data
    rec[314] = kind
    rec[315] = room
    return bytes(rec)


def queue_message(root, node, rec):
    with open(os.path.join(root, "temp%d" % node, "chat.tmp"), "ab") as f:
        f.write(rec)


def test_node_message_is_shown_on_the_receiving_node(root):
    node = kr.Caller(root)
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    queue_message(root, 1, node_message(2, "Alice", "", "Lunch is ready", 2))
    assert node.wait_for("Lunch is ready", timeout=15), node.text()
    assert "Message from Alice on node 2:" in node.text()
    # The message was taken from the queue.
    assert os.path.getsize(os.path.join(root, "temp1", "chat.tmp")) == 0
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0


def test_snoop_reader_sees_the_callers_screen(root):
    node = kr.Caller(root)
    assert node.wait_for(kr.PROMPT_LOGIN), node.text()
    queue_message(root, 1, node_message(2, "Sysop", "", "1;S", 11))
    fifo = os.path.join(root, "data", "kelvox_1")
    end = time.time() + 15
    while not os.path.exists(fifo) and time.time() < end:
        node.pump(0.2)
    assert stat.S_ISFIFO(os.stat(fifo).st_mode)
    assert stat.S_IMODE(os.stat(fifo).st_mode) == 0o600
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        seen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(seen)
        node.send("Wat")
        end = time.time() + 15
        got = b""
        while b"Wat" not in got and time.time() < end:
            node.pump(0.2)
            try:
                chunk = os.read(reader, 65536)
                got += chunk
                stream.feed(chunk)
            except BlockingIOError:
                pass
        assert b"Wat" in got
        assert "Wat" in "\n".join(seen.display)
        # Ending the snoop closes the pipe: later output no longer arrives.
        queue_message(root, 1, node_message(2, "Sysop", "", "1;L", 12, 12))
        time.sleep(4)
        node.pump(0.2)
        try:
            while os.read(reader, 65536):
                pass
        except BlockingIOError:
            pass
        node.send("son")
        node.pump(1.0)
        try:
            later = os.read(reader, 65536)
        except BlockingIOError:
            later = b""
        assert b"son" not in later
    finally:
        os.close(reader)
    node.proc.kill(signal.SIGTERM)
    assert node.wait_exit() == 0
