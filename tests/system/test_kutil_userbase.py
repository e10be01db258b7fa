"""kutil's user base tasks: the purge by days since the last call and the pack
that removes deleted users with everything of theirs in the other files."""
import binascii
import calendar
import os
import shutil
import signal
import struct
import subprocess
import time

import pytest

import kelvox_root as kr
import kutil_support as ks
import logon_support as ls

TODAY = (2026, 6, 15)
FAKETIME = ["faketime", "-f", "%04d-%02d-%02d 12:00:00" % TODAY]
FAKE_ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0", "NO_FAKE_STAT": "1"}


def days_ago(n):
    # Unix times in the data files count the local date as if it were UTC.
    return calendar.timegm(TODAY + (12, 0, 0)) - n * 86400


@pytest.fixture
def root():
    r = ks.make_root()
    yield r
    shutil.rmtree(r, ignore_errors=True)


def run(root, task, ini="", prefix=FAKETIME, extra_env=FAKE_ENV):
    ks.write_ini(root, "[General]\nlogfile=kutil.log\nloglevel=3\n" + ini)
    res = ks.run(root, "-NOSCREEN", "-RUN", task, prefix=prefix, extra_env=extra_env)
    assert res.returncode == 0, res.stderr
    return ks.log_text(root)


def flags(rec):
    return struct.unpack_from("<I", rec, 4)[0]


@pytest.mark.parametrize("days,refused", [(6, True), (7, False), (0, True)])
def test_purge_needs_seven_days(root, days, refused):
    ks.write_users(root, [ks.user(1, "Old", last_on=days_ago(400))])
    log = run(root, "PurgeUserBase", "[PurgeUserBase]\ndays=%d\n" % days)
    assert (flags(ks.read_users(root)[0]) & 4 == 0) == refused
    if refused:
        assert "Results: Cannot purge less than 7 days" in log and "Status: FATAL" in log
    else:
        assert "Results: 1 purged" in log


def test_purge_marks_only_users_away_long_enough(root):
    ks.write_users(root, [
        ks.user(1, "Seven", last_on=days_ago(7)),
        ks.user(2, "Six", last_on=days_ago(6)),
        ks.user(3, "Protected", flags=8, last_on=days_ago(5000)),
        ks.user(4, "Already", flags=4, last_on=days_ago(5000)),
        # Never called: judged by the day the account was made; a record
        # with neither date counts as away since 1970.
        ks.user(5, "Never", last_on=0),
        ks.user(6, "NewToday", first_on=days_ago(0)),
        ks.user(7, "NewSixDays", first_on=days_ago(6)),
        ks.user(8, "NewSevenDays", first_on=days_ago(7)),
        # A call counts over the day the account was made.
        ks.user(9, "OldCalledToday", first_on=days_ago(900), last_on=days_ago(0)),
    ])
    log = run(root, "PurgeUserBase", "[PurgeUserBase]\ndays=7\nloglevel=2\n")
    got = [flags(r) & 12 for r in ks.read_users(root)]
    assert got == [4, 0, 8, 4, 4, 0, 0, 4, 0]
    assert "  Purging Seven" in log and "  Purging Never" in log and "Purging Six" not in log
    assert "Purging NewSevenDays" in log and "Purging NewToday" not in log
    assert "Results: 3 purged" in log
    assert "Loglevel changed to 2" in log


def test_user_tasks_refused_while_a_caller_is_on_line(root):
    ks.write_users(root, [ks.user(1, "Old", flags=4, last_on=days_ago(400))])
    node = kr.Caller(root)
    try:
        assert node.wait_for(kr.PROMPT_LOGIN), node.text()
        log = run(root, "PurgeUserBase,PackUserBase", "[PurgeUserBase]\ndays=30\n",
                  prefix=(), extra_env=None)
    finally:
        node.send("Sysop\r")
        node.wait_exit()
    assert log.count("Results: Cannot run, users online") == 2
    assert len(ks.read_users(root)) == 1
    # A node file left by a node that died is no caller.
    ks.mark_node_active(root, 2)
    log = run(root, "PackUserBase", prefix=(), extra_env=None)
    assert "Results: 1 deleted" in log


def side_file(root, name, records):
    with open(name, "wb") as f:
        f.write(b"".join(records))


def ids(name, size, at=0):
    raw = open(name, "rb").read()
    return [struct.unpack_from("<i", raw, i + at)[0] for i in range(0, len(raw), size)]


def make_pack_fixture(root):
    msgs = ks.path(root, "msgs") + "/"
    ks.write_users(root, [ks.user(5, "Alive"), ks.user(7, "Gone Seven", flags=4),
                          ks.user(9, "Alive Nine"), ks.user(11, "Gone Eleven", flags=4)])
    ks.write_data(root, "mbases.dat", [ks.msg_base(0, "|09Local", "local", msgs),
                                       ks.msg_base(1, "Other", "other", msgs)])
    ks.write_data(root, "fbases.dat", [ks.file_base(0, "Files", "files", root + "/")])
    jlr = [struct.pack("<Iiii", 0x1234, uid, 10, 12) for uid in (5, 7, -3, 11, 9)]
    side_file(root, msgs + "local.jlr", jlr)
    side_file(root, msgs + "local.scn", [struct.pack("<iBB", uid, 1, 0) for uid in (7, 5, 11)])
    side_file(root, ks.path(root, "data", "files.scn"),
              [struct.pack("<iBi", uid, 1, 0) for uid in (9, 7)])
    for name in ("draft_7_1.txt", "draft_7_abc", "draft_70_1", "draft_11_x", "taglines_7.dat",
                 "twit_7.dat", "taglines_9.dat", "twit_11.dat", "twit_5.dat"):
        open(ks.path(root, "data", name), "w").write("x")


def test_pack_drops_deleted_users_and_their_records(root):
    make_pack_fixture(root)
    msgs = ks.path(root, "msgs") + "/"
    before = ks.read_users(root)
    log = run(root, "PackUserBase")
    assert ks.read_users(root) == [before[0], before[2]]  # positions change, indexes stay
    assert ids(msgs + "local.jlr", 16, at=4) == [5, -3, 9]  # the user id follows the name CRC
    assert ids(msgs + "local.scn", 6) == [5]
    assert ids(ks.path(root, "data", "files.scn"), 9) == [9]
    assert not os.path.exists(msgs + "other.jlr")  # a missing side file is passed over
    left = sorted(n for n in os.listdir(ks.path(root, "data"))
                  if n.startswith(("draft_", "taglines_", "twit_")))
    assert left == ["draft_70_1", "taglines_9.dat", "twit_5.dat"]
    for line in ("  Deleting user: Gone Seven", "  Deleting user: Gone Eleven",
                 "  Packing msgbase: Local", "    Packing lastread", "    Packing scan settings",
                 "  Packing filebase: Files", "Results: 2 deleted"):
        assert line in log
    assert not os.path.exists(ks.path(root, "data", "users.new"))
    assert os.stat(ks.path(root, "data", "users.dat")).st_mode & 0o077 == 0


def test_pack_killed_at_any_rename_leaves_a_whole_users_file(root, tmp_path):
    make_pack_fixture(root)
    ks.write_ini(root, "[General]\nlogfile=kutil.log\n")
    original = open(ks.path(root, "data", "users.dat"), "rb").read()
    saved = str(tmp_path / "saved")
    shutil.copytree(root, saved, symlinks=True)
    renames = 0
    for when in range(1, 10):
        shutil.rmtree(root)
        shutil.copytree(saved, root, symlinks=True)
        res = ks.run(root, "-NOSCREEN", "-RUN", "PackUserBase",
                     prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                             "inject=rename,renameat,renameat2:signal=SIGKILL:when=%d" % when],
                     extra_env={"ASAN_OPTIONS": "detect_leaks=0"})
        users = open(ks.path(root, "data", "users.dat"), "rb").read()
        if res.returncode == 0:
            break  # fewer renames than this: the pack completed
        assert res.returncode == -signal.SIGKILL, res.stderr  # strace dies the same way
        renames += 1
        assert users == original
    assert renames == 7  # three side files for each of two users, then users.dat
    assert len(users) == 2 * ks.USER_SIZE


def test_failed_rename_keeps_users_dat(root):
    make_pack_fixture(root)
    original = open(ks.path(root, "data", "users.dat"), "rb").read()
    ks.write_ini(root, "[General]\nlogfile=kutil.log\n")
    res = ks.run(root, "-NOSCREEN", "-RUN", "PackUserBase",
                 prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                         "inject=rename,renameat,renameat2:error=EIO"],
                 extra_env={"ASAN_OPTIONS": "detect_leaks=0"})
    assert res.returncode == 0
    assert open(ks.path(root, "data", "users.dat"), "rb").read() == original
    assert not os.path.exists(ks.path(root, "data", "users.new"))
    assert "Results: Cannot make user DB" in ks.log_text(root)


# --- A JAM base from the JAM format document: .jhr (base header of 1024
# bytes, then per message the 76-byte header and its subfields), .jdt (texts),
# .jdx (ToCRC and header offset per message), .jlr.
JAM_DELETED = 0x80000000
JAM_PRIVATE = 0x00000004


def jam_crc(text):
    return (binascii.crc32(text.lower().encode()) ^ 0xFFFFFFFF) & 0xFFFFFFFF


def write_jam(base, messages):
    """messages: (from, to) pairs, numbered from 1."""
    jhr = bytearray(b"JAM\0" + struct.pack("<IIIII", 1700000000, 0, len(messages), 0xFFFFFFFF, 1)
                    + b"\0" * 1000)
    jdt, jdx = b"", b""
    for n, (frm, to) in enumerate(messages, 1):
        subs = b""
        for sid, text in ((2, frm), (3, to), (6, "Subject %d" % n)):
            subs += struct.pack("<HHI", sid, 0, len(text)) + text.encode()
        body = ("Text %d\r" % n).encode()
        hdr = b"JAM\0" + struct.pack("<HHIIIIIIIIIIIIIIIII", 1, 0, len(subs), 0, 0xFFFFFFFF,
                                     0xFFFFFFFF, 0, 0, 0, 1700000000 + n, 0, 1700000000 + n, n,
                                     JAM_PRIVATE, 0, len(jdt), len(body), 0xFFFFFFFF, 0)
        jdx += struct.pack("<II", jam_crc(to), len(jhr))
        jhr += hdr + subs
        jdt += body
    open(base + ".jhr", "wb").write(bytes(jhr))
    open(base + ".jdt", "wb").write(jdt)
    open(base + ".jdx", "wb").write(jdx)


def jam_deleted(base):
    raw = open(base + ".jhr", "rb").read()
    at, out = 1024, []
    while at < len(raw):
        sub_len, = struct.unpack_from("<I", raw, at + 8)
        attr, = struct.unpack_from("<I", raw, at + 52)
        out.append(bool(attr & JAM_DELETED))
        at += 76 + sub_len
    return out, struct.unpack_from("<I", raw, 12)[0]


def test_pack_deletes_private_messages_of_deleted_users(root):
    msgs = ks.path(root, "msgs") + "/"
    ks.write_users(root, [ks.user(5, "Alive", "Alive Real"),
                          ks.user(7, "Gone", "Gone Real Name", flags=4)])
    ks.write_data(root, "mbases.dat", [ks.msg_base(0, "Email", "email", msgs, flags=16),
                                       ks.msg_base(1, "Public", "public", msgs)])
    pairs = [("Alive", "Gone"), ("GONE REAL NAME", "Alive"), ("Alive", "Alive Real"),
             ("gone", "All")]
    write_jam(msgs + "email", pairs)
    write_jam(msgs + "public", pairs)
    log = run(root, "PackUserBase")
    assert jam_deleted(msgs + "email") == ([True, True, False, True], 1)
    assert jam_deleted(msgs + "public") == ([False] * 4, 4)  # not a private base
    assert "    Deleting private messages" in log
    for n in (1, 2, 4):
        assert "    Msg #%d" % n in log
    assert "    Msg #3" not in log


def test_new_accounts_of_every_kind_survive_the_nightly_purge_and_pack(tmp_path):
    """The sysop of kinstall --sysop, an account of -NEWUSER and one of the
    user editor, all made today and none has called: a purge of 7 days and
    a pack keep them all. Thirty days on, the two that never called go, and
    the installer's sysop stays (Never Delete)."""
    import tempfile
    from test_config_users import add_in_editor, editor, leave
    root = os.path.join(tempfile.mkdtemp(prefix="kpurge-"), "bbs")
    try:
        made = subprocess.run([os.path.join(os.environ["KELVOX_BUILD"], "bin", "kinstall"),
                               "--sysop", "Sysop", root], input="Secret12\nSecret12\n",
                              capture_output=True, text=True, timeout=60)
        assert made.returncode == 0, made.stderr
        root += "/"
        kr.patch_config(root, PWIterations=1000)
        out = subprocess.run([kr.kelvox_binary(), "-NEWUSER", "handle=Bob", "name=Bob Smith",
                              "pass=Secret12"], cwd=root, env=kr.node_env(), capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=30)
        assert out.stdout.decode().strip() == "TRUE", out.stderr
        c = editor(root)
        add_in_editor(c, "Carol", "Carol Jones")
        leave(c)

        def logs_on(name):
            return ls.authenticates(root, name, "Secret12")

        names = ["Sysop", "Bob", "Carol"]
        assert all(logs_on(n) for n in names)
        # The kutil.ini that kinstall wrote, with the purge given 7 days.
        ini = open(ks.path(root, "kutil.ini")).read().replace("days = 365", "days = 7")
        ks.write_ini(root, ini)
        res = ks.run(root, "-NOSCREEN", "-RUN", "PurgeUserBase,PackUserBase")
        assert res.returncode == 0, res.stderr
        assert "Results: 0 purged" in ks.log_text(root)
        assert [ks.handle_of(r) for r in ks.read_users(root)] == names
        assert all(logs_on(n) for n in names)

        later = time.strftime("%Y-%m-%d 12:00:00", time.localtime(time.time() + 30 * 86400))
        res = ks.run(root, "-NOSCREEN", "-RUN", "PurgeUserBase,PackUserBase",
                     prefix=["faketime", "-f", later], extra_env=FAKE_ENV)
        assert res.returncode == 0, res.stderr
        assert [ks.handle_of(r) for r in ks.read_users(root)] == ["Sysop"]
        assert logs_on("Sysop")
    finally:
        shutil.rmtree(os.path.dirname(root.rstrip("/")), ignore_errors=True)
