"""Nodes killed outright (kill -9) and the nodes that come after them, with
the real node: the node and the account of a killed node are free again."""
import concurrent.futures
import os
import random
import re
import signal
import threading
import time

import logon_support as ls
from kis_support import wait_for
from node_calls import KisCall, node_files, serve, wait_ended


def node_pid(log_line):
    return int(re.search(r"started \(pid (\d+)", log_line).group(1))


def test_a_killed_node_leaves_its_node_and_its_user_free(bin_dir):
    root = ls.make_root(nodes=1)
    try:
        ls.add_user(root, "Bob", "Secret12")
        # Without kis, nobody erases the file of the killed node: the next
        # node finds it stale and takes the node over.
        first = ls.Caller(root)
        ls.log_on(first, "bob", "Secret12")
        ls.to_menu(first)
        first.proc.kill(signal.SIGKILL)
        first.proc.wait()
        assert os.path.exists(os.path.join(root, "data", "chat1.dat"))

        again = ls.Caller(root)
        ls.log_on(again, "bob", "Secret12")
        ls.to_menu(again)
        assert "already logged on" not in again.transcript
        again.proc.send("G")
        assert again.finish() == 0
        assert "Stale node file taken over (process %d no longer runs)" % first.proc.pid in \
            ls.log_texts(root, "node1.log")
        assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))
    finally:
        ls.remove_root(root)


STORM_SECONDS = 25
STORM_CALLERS = 20


def test_a_storm_of_kills_leaves_no_node_taken(bin_dir):
    root, kis = serve(bin_dir, STORM_CALLERS + 10)
    try:
        for n in range(STORM_CALLERS):
            ls.add_user(str(root), "Storm%d" % n, "Secret12")
        started = {}  # pid -> still to be killed
        lock = threading.Lock()
        stop = time.monotonic() + STORM_SECONDS
        seen = []

        def caller(n):
            calls = 0
            while time.monotonic() < stop:
                call = KisCall(kis.port)
                calls += 1
                try:
                    call.log_on("Storm%d" % n, "Secret12")
                    if random.random() < 0.3:
                        call.write(b"G")
                        call.expect("Come back soon!")
                    else:
                        # Wait at the menu for the killer, or for the end.
                        wait_for(lambda: not call.pump(0.1) or time.monotonic() >= stop, STORM_SECONDS + 30,
                                 "the kill")
                except AssertionError:
                    pass  # killed half-way; what it was shown is checked below
                finally:
                    call.close()
                    with lock:
                        seen.append(call.text())
            return calls

        def killer():
            kills = 0
            while time.monotonic() < stop:
                time.sleep(random.uniform(0.05, 0.3))
                with lock:
                    pids = [p for p, alive in started.items() if alive]
                    if not pids:
                        continue
                    pid = random.choice(pids)
                    started[pid] = False
                try:
                    os.kill(pid, signal.SIGKILL)
                    kills += 1
                except ProcessLookupError:
                    pass
            return kills

        def watch_log():
            deadline = stop + 60
            while time.monotonic() < stop:
                line = kis._line(min(deadline, time.monotonic() + 0.2))
                if line and "started (pid" in line:
                    with lock:
                        started[node_pid(line)] = True

        with concurrent.futures.ThreadPoolExecutor(STORM_CALLERS + 2) as pool:
            watcher = pool.submit(watch_log)
            kills = pool.submit(killer)
            calls = list(pool.map(caller, range(STORM_CALLERS)))
            watcher.result()
            assert kills.result() > 20
        wait_ended(kis, sum(calls), 60)
        wait_for(lambda: not node_files(root), 10, "the node files to go")
        assert not [l for l in kis.lines if "refused" in l]
        for text in seen:
            assert "BUSY" not in text
            assert "already logged on" not in text
    finally:
        kis.stop()
        ls.remove_root(str(root))
