"""kis, the internet server, with real telnet peers: the inetutils `telnet`
command on a pseudo-terminal, the standard library's telnetlib, and a raw
RFC 854 caller of these tests. The node program here is kis_fake_node.py,
which reports what kis gave it and dumps what it reads: the byte tests need
that, since the real node interprets keys. test_kis_node.py runs kis with
the real node."""
import json
import os
import signal
import socket
import subprocess
import time

import pytest

from kis_support import (BINARY, DO, FAKE_NODE, NAWS, TTYPE, WILL, Caller, Kis, LibCaller, TelnetCommand,
                         make_root, server_record, wait_for)


@pytest.fixture
def kis_bin(bin_dir):
    return bin_dir / "kis"


def node_report(out, node, timeout=10):
    path = out / ("node%d.json" % node)
    wait_for(path.exists, timeout, "node %d to start" % node)
    return json.loads(path.read_text())


def chat_file(root, node):
    return root / "data" / ("chat%d.dat" % node)


def test_a_hung_up_node_gives_its_slot_and_its_number_to_the_next_caller(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record(max_allowed=2)], max_nodes=16)
    kis = Kis(kis_bin, root, out)
    try:
        first, second = Caller(kis.port), Caller(kis.port)
        first.read_until(b"FAKE NODE 1 ")
        second.read_until(b"FAKE NODE 2 ")
        assert Caller(kis.port).read_to_close() == b"BUSY\r\n"

        first.close()
        wait_for(lambda: not chat_file(root, 1).exists(), 10, "chat1.dat to disappear")
        kis.wait_log(r"node 1 hung up: caller disconnected")
        kis.wait_log(r"node 1 ended, exit code 0")
        third = Caller(kis.port)
        third.read_until(b"FAKE NODE 1 ")
        assert node_report(out, 1)["argv"][-1] == "-N1"
        second.close()
        third.close()
    finally:
        assert kis.stop() == 0


def node_record(pid):
    """A node status record (131 bytes): Active at 0, the process id at 127."""
    return b"\1" + b"\0" * 126 + pid.to_bytes(4, "little")


def test_the_bbs_node_count_limits_callers_and_a_held_node_is_skipped(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record(max_allowed=8)], max_nodes=2)
    # Node 1 is held by a node process that kis did not start.
    other = tmp_path / "kelvox"
    other.write_bytes(open("/bin/sleep", "rb").read())
    other.chmod(0o755)
    holder = subprocess.Popen([str(other), "60"])
    chat_file(root, 1).write_bytes(node_record(holder.pid))
    kis = Kis(kis_bin, root, out)
    try:
        first = Caller(kis.port)
        first.read_until(b"Login: ")
        assert node_report(out, 2)["argv"][-1] == "-N2"
        second = Caller(kis.port)
        assert second.read_to_close() == b"BUSY\r\n"
        kis.wait_log(r"refused: BUSY \(all 2 nodes in use\)")

        # Its process gone, the node file is stale: node 1 is free again.
        holder.kill()
        holder.wait()
        third = Caller(kis.port)
        third.read_until(b"Login: ")
        assert node_report(out, 1)["argv"][-1] == "-N1"
        first.close()
        third.close()
    finally:
        holder.kill()
        holder.wait()
        assert kis.stop() == 0


def test_the_node_file_of_a_killed_node_is_erased(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record(max_allowed=8)], max_nodes=2)
    kis = Kis(kis_bin, root, out)
    try:
        first = Caller(kis.port)
        first.read_until(b"Login: ")
        os.kill(node_report(out, 1)["pid"], signal.SIGKILL)
        kis.wait_log(r"node 1 ended, killed by signal 9")
        kis.wait_log(r"node 1 left its node file; erased")
        assert not chat_file(root, 1).exists()
        first.close()
    finally:
        assert kis.stop() == 0


def test_a_nodes_error_output_goes_to_the_server_log(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record(max_allowed=8)], max_nodes=2)
    kis = Kis(kis_bin, root, out)
    try:
        first = Caller(kis.port)
        first.read_until(b"Login: ")
        first.close()
        kis.wait_log(r"node 1 ended")
    finally:
        assert kis.stop() == 0
    assert b"error output" not in first.data
    assert (root / "logs" / "node1.err").read_text() == "fake node 1: a line on the error output\n"

    # A node program gone since kis started: the failed start is told there
    # too, not to the caller.
    gone = tmp_path / "gone-node"
    gone.write_bytes(FAKE_NODE.read_bytes())
    gone.chmod(0o755)
    kis = Kis(kis_bin, root, out, node=gone)
    try:
        gone.unlink()
        second = Caller(kis.port)
        kis.wait_log(r"node 1 ended, exit code 127")
        assert b"cannot start" not in second.read_to_close()
    finally:
        assert kis.stop() == 0
    assert "kis: cannot start %s: No such file or directory" % gone in (root / "logs" / "node1.err").read_text()


@pytest.mark.parametrize("send_blocked, told", [(1, b"BLOCKED\r\n"), (0, b"")])
def test_connections_per_address(kis_bin, tmp_path, send_blocked, told):
    root, out = make_root(tmp_path, [server_record(ipv4="0.0.0.0", max_allowed=8, dupe_ip=2,
                                                   send_blocked=send_blocked)])
    kis = Kis(kis_bin, root, out)
    try:
        a, b = Caller(kis.port), Caller(kis.port)
        a.read_until(b"Login: ")
        b.read_until(b"Login: ")
        third = Caller(kis.port)
        assert third.read_to_close() == told
        kis.wait_log(r"127\.0\.0\.1 refused: BLOCKED \(2 connections from this address\)")
        # Another address is not held to this one's count.
        other = Caller(kis.port, source="127.0.0.2")
        other.read_until(b"Login: ")
        assert "-IP127.0.0.2" in node_report(out, 3)["argv"]
        for c in (a, b, other):
            c.close()
    finally:
        assert kis.stop() == 0


def test_the_window_size_of_the_telnet_client_is_the_node_screen_size(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out)
    try:
        t = TelnetCommand(kis.port, rows=30, cols=100)
        t.shows("FAKE NODE 1 100x30")
        rep = node_report(out, 1)
        assert (rep["cols"], rep["rows"]) == (100, 30)
        # A resized client window reaches the node as SIGWINCH with the new size.
        t.child.setwinsize(40, 132)
        t.shows("SIZE 132x40")
        t.close()

        # A client that will not tell gets a terminal of unknown size.
        quiet = Caller(kis.port, naws=False)
        quiet.read_until(b"Login: ")
        rep = node_report(out, 1)
        assert (rep["cols"], rep["rows"]) == (0, 0)
        quiet.close()
    finally:
        assert kis.stop() == 0


def test_the_node_gets_the_connection_facts(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record(max_allowed=5)])
    kis = Kis(kis_bin, root, out)
    try:
        c = Caller(kis.port, ttype=b"VT100")
        c.read_until(b"Login: ")
        rep = node_report(out, 1)
        argv = rep["argv"]
        sid = [a for a in argv if a.startswith("-SID")]
        assert len(sid) == 1 and len(sid[0]) == 12
        assert [a for a in argv if not a.startswith("-SID")] == [
            "-IP127.0.0.1", "-HOST" + socket.getnameinfo(("127.0.0.1", 0), socket.NI_NAMEREQD)[0],
            "-ST0", "-ML5", "-SL1", "-TTVT100", "-N1"]
        assert rep["term"] == "vt100"
        assert rep["cwd"] == str(root)
        assert rep["sid"] == rep["pid"]  # a session of its own, the terminal its own
        heard = set(c.heard)
        assert {(WILL, 1), (WILL, 3), (WILL, BINARY), (DO, BINARY), (DO, TTYPE), (DO, NAWS)} <= heard
        c.close()
    finally:
        assert kis.stop() == 0


def test_a_client_that_does_not_negotiate_still_gets_its_node(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out)
    try:
        s = socket.create_connection(("127.0.0.1", kis.port), timeout=10)
        got = b""
        started = time.monotonic()
        while b"Login: " not in got:
            got += s.recv(4096)
        assert time.monotonic() - started < 5
        rep = node_report(out, 1)
        assert (rep["cols"], rep["rows"]) == (0, 0)
        assert not any(a.startswith("-TT") for a in rep["argv"])
        s.close()
    finally:
        assert kis.stop() == 0


def test_binary_input_reaches_the_node_unchanged(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out, mode="bytes-in")
    try:
        c = LibCaller(kis.port)
        c.read_until(b"Login: ")
        sent = bytes(range(256)) * 2 + b"\r\x00\r\n\xff\xff"
        c.write(sent)  # telnetlib doubles each 255
        dump = out / "in1.bin"
        wait_for(lambda: dump.exists() and dump.stat().st_size >= len(sent), 10, "the node to read it all")
        assert dump.read_bytes() == sent
        c.close()
    finally:
        assert kis.stop() == 0


def test_node_output_reaches_a_binary_client_unchanged(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out, mode="bytes-out")
    try:
        c = Caller(kis.port)
        data = c.read_until(b"<END>")
        body = data[data.index(b"Login: ") + 7:]
        assert body == bytes(range(256)) + b"<END>"
        assert b"\xfe\xff\xff<END>" in c.raw  # 255 went out doubled
        c.close()
    finally:
        assert kis.stop() == 0


def test_a_client_in_nvt_mode_gets_its_line_ends_translated(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out, mode="bytes-out")
    try:
        c = Caller(kis.port, binary=False)
        data = c.read_until(b"<END>")
        body = data[data.index(b"Login: ") + 7:]
        # A CR the node sends without LF goes out as CR NUL; CR LF stays.
        expected = bytes(range(13)) + b"\r\x00" + bytes(range(14, 256)) + b"<END>"
        assert body == expected
        assert b"FAKE NODE 1 80x24\r\nLogin: " in data

        c.write(b"a\r\x00b\r\nc")
        dump = out / "in1.bin"
        wait_for(lambda: dump.exists() and dump.stat().st_size >= 5, 10, "the node to read")
        assert dump.read_bytes() == b"a\rb\rc"
        c.close()
    finally:
        assert kis.stop() == 0


def test_the_end_of_the_node_closes_the_connection_and_the_log_tells(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out)
    try:
        c = Caller(kis.port)
        c.read_until(b"Login: ")
        c.write(b"q")
        assert c.read_to_close().endswith(b"\r\nBye\r\n")
        kis.wait_log(r"node 1 ended, exit code 3")
        log = (root / "logs" / "kis.log").read_text()
        lines = [l for l in log.splitlines() if "TELNET 127.0.0.1" in l]
        assert lines[0].endswith("TELNET 127.0.0.1 connected, node 1")
        assert "TELNET 127.0.0.1 node 1 started (pid " in lines[1]
        assert "TELNET 127.0.0.1 node 1 ended, exit code 3 (" in lines[2]
        # Every line starts with its date and time.
        assert all(len(l) > 20 and l[4] == "." and l[13] == ":" for l in log.splitlines())
        assert not chat_file(root, 1).exists()
    finally:
        assert kis.stop() == 0


def test_stopping_kis_hangs_up_every_node(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out)
    a, b = Caller(kis.port), Caller(kis.port)
    a.read_until(b"Login: ")
    b.read_until(b"Login: ")
    pids = [node_report(out, n)["pid"] for n in (1, 2)]
    kis.proc.send_signal(signal.SIGTERM)
    assert kis.proc.wait(15) == 0
    a.read_to_close()
    b.read_to_close()
    assert not chat_file(root, 1).exists() and not chat_file(root, 2).exists()
    for pid in pids:
        assert not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split()[2] == "Z"
    kis.stop()


def test_daemon_mode(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    env = dict(os.environ, KIS_FAKE_OUT=str(out), KIS_FAKE_DATA=str(root / "data"))
    run = subprocess.run([str(kis_bin), "--daemon", "--port=0", "--node=%s" % FAKE_NODE], cwd=root, env=env,
                         capture_output=True, text=True, timeout=10)
    assert run.returncode == 0, run.stderr
    pid = int(run.stdout.split("pid")[1])
    pidfile = root / "logs" / "kis.pid"
    try:
        assert int(pidfile.read_text()) == pid
        log = root / "logs" / "kis.log"
        wait_for(lambda: "listening on" in log.read_text(), 5, "the listening line")
        port = int(log.read_text().split("listening on 127.0.0.1:")[1].split()[0])
        c = Caller(port)
        c.read_until(b"Login: ")
        c.close()
    finally:
        os.kill(pid, signal.SIGTERM)
    wait_for(lambda: not pidfile.exists(), 15, "the daemon to end")
    wait_for(lambda: "kis: stopped" in (root / "logs" / "kis.log").read_text(), 5, "the stop line")


def test_ipv6_and_ipv4_listen_side_by_side(kis_bin, tmp_path):
    try:
        probe = socket.socket(socket.AF_INET6)
        probe.bind(("::1", 0))
        probe.close()
    except OSError:
        pytest.skip("no IPv6 loopback here")
    root, out = make_root(tmp_path, [server_record(adapter=2, ipv4="127.0.0.1", ipv6="::1")])
    kis = Kis(kis_bin, root, out)
    try:
        kis.wait_log(r"listening on \[::1\]:%d" % kis.port)
        s6 = socket.create_connection(("::1", kis.port), timeout=10)
        got = b""
        while b"Login: " not in got:
            got += s6.recv(4096)
        assert "-IP::1" in node_report(out, 1)["argv"]
        s6.close()
    finally:
        assert kis.stop() == 0


@pytest.mark.parametrize("servers, message", [
    ([server_record(active=0), server_record(stype=2, sid="SSH")], "no active telnet server"),
    ([server_record(adapter=0, ipv4="eth0")], "not a numeric IPv4 address"),
])
def test_nothing_to_listen_on_is_an_error(kis_bin, tmp_path, servers, message):
    root, out = make_root(tmp_path, servers)
    run = subprocess.run([str(kis_bin), "--port=0", "--node=%s" % FAKE_NODE, str(root)], capture_output=True,
                         text=True, timeout=10)
    assert run.returncode == 1
    assert message in run.stderr


def test_a_folder_without_a_bbs_is_an_error(kis_bin, tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "kelvoxbbs"}
    run = subprocess.run([str(kis_bin), str(tmp_path)], capture_output=True, text=True, timeout=10, env=env)
    assert run.returncode == 1
    assert "Unable to read kelvox.dat" in run.stderr


def test_the_root_is_found_through_kelvoxbbs(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    env = dict(os.environ, kelvoxbbs=str(root))
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env.update(KIS_FAKE_OUT=str(out), KIS_FAKE_DATA=str(root / "data"))
    proc = subprocess.Popen([str(kis_bin), "--port=0", "--node=%s" % FAKE_NODE], cwd=elsewhere, env=env,
                            stdout=subprocess.PIPE, text=True)
    try:
        line = proc.stdout.readline()
        port = int(line.split("listening on 127.0.0.1:")[1].split()[0])
        c = Caller(port)
        c.read_until(b"Login: ")
        assert node_report(out, 1)["cwd"] == str(root)
        c.close()
    finally:
        proc.terminate()
        assert proc.wait(15) == 0
        proc.stdout.close()


def test_a_caller_that_asks_without_reading_holds_bounded_memory(kis_bin, tmp_path):
    root, out = make_root(tmp_path, [server_record()])
    kis = Kis(kis_bin, root, out)
    try:
        flood = socket.socket()
        flood.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        flood.connect(("127.0.0.1", kis.port))
        flood.setblocking(False)
        # Each IAC DO 5 earns an IAC WONT 5 that this caller never reads.
        chunk = bytes([255, 253, 5]) * 20000
        sent, stalled_since = 0, None
        while sent < 256 << 20:
            try:
                sent += flood.send(chunk)
                stalled_since = None
            except BlockingIOError:
                stalled_since = stalled_since or time.monotonic()
                if time.monotonic() - stalled_since > 1.0:
                    break
                time.sleep(0.01)
        assert sent < 64 << 20, "kis kept reading a caller that does not read"
        rss = int(next(l for l in open("/proc/%d/status" % kis.proc.pid) if l.startswith("VmRSS:")).split()[1])
        assert rss < 64 * 1024, rss
        # Everyone else is still served.
        other = Caller(kis.port)
        other.read_until(b"Login: ")
        other.close()
        flood.close()
    finally:
        assert kis.stop() == 0
