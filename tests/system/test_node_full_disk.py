"""A BBS root on a small tmpfs that fills up: the node that cannot make its
node file says why in errors.log, and callers.dat keeps whole records."""
import os
import shutil
import struct
import subprocess
import tempfile

import pytest

import kelvox_root as kr
import logon_support as ls


@pytest.fixture
def small_disk():
    top = tempfile.mkdtemp(prefix="kx-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=755", "tmpfs", top],
                      capture_output=True).returncode != 0:
        os.rmdir(top)
        pytest.skip("no tmpfs can be mounted here (needs root)")
    try:
        root = kr.make_root(os.path.join(top, "bbs"), nodes=2)
        ls.patch_config(root, AskEmulation=3, AskCodePage=2, PWIterations=1000)
        yield root
    finally:
        subprocess.run(["umount", "-l", top])
        shutil.rmtree(top, ignore_errors=True)


def fill(root):
    """Takes every free page of the disk; a file that gives them back."""
    filler = os.path.join(root, "filler")
    with open(filler, "ab", buffering=0) as f:
        while True:
            try:
                f.write(b"\0" * 4096)
            except OSError:
                break
    return filler


def busy_on_a_full_disk(root):
    """A node started with no free page on the disk: it says BUSY and ends.
    The room comes back afterwards."""
    filler = fill(root)
    try:
        busy = ls.Caller(root)
        busy.expect("BUSY")
        assert busy.finish() == 0
    finally:
        os.unlink(filler)
    return busy


def errors(root):
    path = os.path.join(root, "logs", "errors.log")
    return ls.log_texts(root, "errors.log") if os.path.exists(path) else []


def test_a_full_disk_is_logged_and_leaves_whole_records(small_disk):
    root = small_disk
    ls.add_user(root, "Bob", "Secret12")
    # The error log has a line already: its page has room for more when the
    # disk has none.
    with open(os.path.join(root, "logs", "errors.log"), "w") as f:
        f.write("2026.01.01 00:00:00 KELVOX 001 an older line\n")
    # Four earlier calls: the page of callers.dat has 512 bytes left.
    with open(os.path.join(root, "data", "callers.dat"), "wb") as f:
        for n in range(4):
            rec = bytearray(ls.CALLER_SIZE)
            struct.pack_into("<i", rec, 848, 100 + n)  # permanent index
            f.write(rec)

    # No room for a node file: the node says BUSY, and errors.log says why.
    busy_on_a_full_disk(root)
    assert any(l.endswith("Unable to create a node file: Disk full") for l in errors(root))
    assert not [n for n in os.listdir(os.path.join(root, "data")) if n.startswith("chat")]

    # The disk fills up while a caller logs on: the call is not recorded,
    # and no part of its record is left behind.
    caller = ls.Caller(root)
    caller.expect(ls.LOGIN)
    filler = fill(root)
    caller.proc.send("bob\r")
    caller.answer(ls.PASSWORD_FOR, "Secret12\r")
    assert ls.log_off(caller) == 0
    assert any(l.endswith("Unable to write callers.dat: Disk full") for l in errors(root))
    size = os.path.getsize(os.path.join(root, "data", "callers.dat"))
    assert size == 4 * ls.CALLER_SIZE
    assert [struct.unpack_from("<i", r, 848)[0] for r in ls.callers(root)] == [100, 101, 102, 103]
    assert not os.path.exists(os.path.join(root, "data", "chat1.dat"))
    os.unlink(filler)


def test_a_node_that_cannot_log_says_why_on_its_standard_error(small_disk):
    """No errors.log yet and no room to write one: the reason goes to the
    node's standard error (here the caller's terminal; kis keeps it in a
    file), in words."""
    root = small_disk
    log = os.path.join(root, "logs", "errors.log")
    if os.path.exists(log):
        os.unlink(log)
    busy = busy_on_a_full_disk(root)
    assert "could not start: Unable to create a node file: Disk full" in busy.transcript
