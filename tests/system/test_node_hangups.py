"""Callers who hang up at any step, through kis with the real node: every
node ends and erases its node file, so no node stays taken."""
import concurrent.futures
import time

import pytest

import logon_support as ls
from kis_support import wait_for
from node_calls import KisCall, ended, node_files, serve, wait_ended

# Sent at a prompt just before the hang-up: a lone NUL and escape sequences
# cut after their first bytes.
CUT_KEYS = [b"\0", b"\x1b[", b"\x1b[M", b"\x1bO", b"\x1b[2"]


@pytest.fixture
def served(bin_dir):
    root, kis = serve(bin_dir, 12)
    yield root, kis
    kis.stop()
    ls.remove_root(str(root))


@pytest.mark.parametrize("where", ["name prompt", "menu"])
def test_a_cut_key_then_a_hang_up_ends_the_node(served, where):
    root, kis = served
    if where == "menu":
        for n in range(len(CUT_KEYS)):
            ls.add_user(str(root), "Cutter%d" % n, "Secret12")
    calls = [KisCall(kis.port) for _ in CUT_KEYS]
    for n, call in enumerate(calls):
        if where == "menu":
            call.log_on("Cutter%d" % n, "Secret12")
        else:
            call.expect(ls.LOGIN)
    for call, keys in zip(calls, CUT_KEYS):
        call.write(keys)
    time.sleep(0.3)  # the bytes reach the nodes before the hang-ups
    for call in calls:
        call.close()
    # Well within the inactivity and log-on limits.
    wait_ended(kis, len(calls), 10)
    wait_for(lambda: not node_files(root), 5, "the node files to go")
    assert all("exit code 0" in l for l in ended(kis)), ended(kis)


def test_200_log_offs_with_a_hang_up_at_goodbye(served):
    root, kis = served
    workers = 6  # each with a node that may still be ending: within the 12 nodes
    for n in range(workers):
        ls.add_user(str(root), "Leaver%d" % n, "Secret12")

    def calls(n):
        for _ in range(200 // workers + (n < 200 % workers)):
            call = KisCall(kis.port)
            call.log_on("Leaver%d" % n, "Secret12")
            call.write(b"G")
            call.expect("Come back soon!")
            call.close()  # the hang-up reaches the node in its shutdown

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        list(pool.map(calls, range(workers)))
    wait_ended(kis, 200, 60)
    wait_for(lambda: not node_files(root), 10, "the node files to go")
    assert not [l for l in ended(kis) if "exit code 0" not in l]
