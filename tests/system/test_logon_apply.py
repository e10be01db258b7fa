# ctest-shards: 2
"""The new-user application through real nodes: a caller applies and logs on
again, two callers apply at once, the handle question's tries, the refusal
lists, and a users file that refuses the new account."""
import concurrent.futures
import datetime
import fcntl
import os
import struct

import pytest

import kelvox_root as kr
import logon_support as ls


@pytest.fixture
def root():
    r = ls.make_root()
    yield r
    ls.remove_root(r)


def test_apply_then_log_on_again(root):
    caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
    ls.apply(caller)
    caller.expect("Creating your account")
    assert ls.log_off(caller) == 0

    recs = ls.users(root)
    assert len(recs) == 1
    rec = recs[0]
    cfg = ls.read_config(root)
    new_level = struct.unpack_from("<H", cfg, 1945)[0]
    want = {
        "PermIdx": 1, "Handle": "Alice", "RealName": "Alice Smith", "City": "Springfield",
        "Gender": "F", "Birthday": ls.julian(datetime.date(1980, 1, 2)),
        "Email": "alice@example.org", "UserNote": "Hello there", "Theme": "default",
        "Security": new_level, "DateType": 1, "EditType": 1, "FileList": 0, "MReadType": 1,
        "UseQuoteWin": 0, "NodeChat": 1, "HotKeys": 1, "Calls": 1, "CallsToday": 1,
        "LastPWChange": ls.julian(kr.FIXED_DAY),
    }
    assert {k: ls.field(rec, k) for k in want} == want
    assert ls.authenticates(root, "alice", "Secret12")
    assert not ls.authenticates(root, "alice", "secret12")
    log = ls.log_texts(root, "node1.log")
    assert "New user application" in log
    assert "Created Account: Alice #1" in log

    caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
    ls.log_on(caller, "alice", "Secret12")
    assert ls.log_off(caller) == 0
    rec = ls.users(root)[0]
    assert (ls.field(rec, "Calls"), ls.field(rec, "CallsToday")) == (2, 2)
    assert "Alice logged in" in ls.log_texts(root, "node1.log")

    # One last-callers record per call; the first marks a new user.
    calls = ls.callers(root)
    assert len(calls) == 2
    system_calls = struct.unpack_from("<I", ls.read_config(root), ls.SYSTEM_CALLS)[0]
    for n, rec in enumerate(calls):
        assert rec[4] == (1 if n == 0 else 0)
        assert ls.pstr(rec, 77) == "Alice"
        assert ls.pstr(rec, 108) == "Springfield"
        assert rec[72] == 1                                     # node
        assert struct.unpack_from("<i", rec, 844)[0] == n + 1   # the account's calls
        assert struct.unpack_from("<i", rec, 848)[0] == 1       # permanent index
        assert struct.unpack_from("<I", rec, 73)[0] == system_calls - 1 + n
        assert rec[882:] == bytes(14)


def system_calls(root):
    return struct.unpack_from("<I", ls.read_config(root), ls.SYSTEM_CALLS)[0]


def test_two_callers_apply_at_once(root):
    # A new history file would restart the system's call counter.
    open(os.path.join(root, "data", "history.dat"), "wb").close()
    calls = system_calls(root)
    a, b = ls.Caller(root), ls.Caller(root)
    for caller, name in ((a, "Ann"), (b, "Ben")):
        caller.answer(ls.LOGIN, name + "\r")
        caller.answer(ls.APPLY, "y")
        ls.application(caller, "\r", name + " Jones", "Password1", name.lower() + "@example.org",
                       confirm=False)
    # Both accounts are appended at the same moment.
    a.proc.send("Password1\r")
    b.proc.send("Password1\r")
    assert ls.log_off(a) == 0 and ls.log_off(b) == 0

    recs = ls.users(root)
    assert sorted(ls.field(r, "Handle") for r in recs) == ["Ann", "Ben"]
    assert sorted(ls.field(r, "PermIdx") for r in recs) == [1, 2]
    created = sorted(l for n in (1, 2) for l in ls.log_texts(root, "node%d.log" % n)
                     if l.startswith("Created Account: "))
    assert created == sorted("Created Account: %s #%d" % (ls.field(r, "Handle"),
                                                          ls.field(r, "PermIdx")) for r in recs)
    assert ls.authenticates(root, "Ann", "Password1") and ls.authenticates(root, "Ben", "Password1")
    # Both calls are counted, and both are among the last callers.
    assert system_calls(root) == calls + 2
    assert sorted(ls.pstr(r, 77) for r in ls.callers(root)) == ["Ann", "Ben"]


def test_twenty_callers_apply_with_one_handle_at_once():
    root = ls.make_root(nodes=20)
    try:
        callers = [ls.Caller(root) for _ in range(20)]

        def apply(n):
            caller = callers[n]
            caller.answer(ls.LOGIN, "Racer R1\r")
            caller.answer(ls.APPLY, "y")
            ls.application(caller, "\r", "Racer Rider%d" % n, "Password1", "r%d@example.org" % n,
                           confirm=False)

        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            list(pool.map(apply, range(20)))
        # Every handle was free when asked; the accounts are appended at once.
        for caller in callers:
            caller.proc.send("Password1\r")
        renamed = 0
        for n, caller in enumerate(callers):
            if caller.expect_any("That name is already in use.", ls.PAUSE) != ls.PAUSE:
                # Asked again for the handle only; the rest was kept.
                renamed += 1
                caller.answer("(your handle)", "Racer Again%d\r" % n)
                ls.to_menu(caller)
            else:
                caller.proc.send(" ")
                caller.expect("Selection")
            caller.proc.send("G")
        for caller in callers:
            assert caller.finish() == 0
        recs = ls.users(root)
        handles = [ls.field(r, "Handle") for r in recs]
        assert handles.count("Racer R1") == 1 and renamed == 19
        assert len(recs) == 20 and len(set(handles)) == 20
        assert sorted(ls.field(r, "RealName") for r in recs) == sorted("Racer Rider%d" % n for n in range(20))
        for r in recs:
            n = int(ls.field(r, "RealName")[len("Racer Rider"):])
            assert ls.field(r, "Email") == "r%d@example.org" % n
            assert ls.authenticates(root, ls.field(r, "Handle"), "Password1")
    finally:
        ls.remove_root(root)


def test_last_callers_stay_at_99_with_two_callers_at_once(root):
    ls.add_user(root, "Ann", "Password1")
    ls.add_user(root, "Ben", "Password1")
    old = bytearray()
    for n in range(99):
        rec = bytearray(ls.CALLER_SIZE)
        struct.pack_into("<i", rec, 848, 1000 + n)   # permanent index
        old += rec
    with open(os.path.join(root, "data", "callers.dat"), "wb") as f:
        f.write(old)
    a, b = ls.Caller(root), ls.Caller(root)
    for caller, name in ((a, "ann"), (b, "ben")):
        caller.answer(ls.LOGIN, name + "\r")
        caller.expect(ls.PASSWORD_FOR)
    a.proc.send("Password1\r")
    b.proc.send("Password1\r")
    assert ls.log_off(a) == 0 and ls.log_off(b) == 0
    recs = ls.callers(root)
    assert len(recs) == 99
    indexes = [struct.unpack_from("<i", r, 848)[0] for r in recs]
    assert indexes[:97] == list(range(1002, 1099))
    assert sorted(ls.pstr(r, 77) for r in recs[97:]) == ["Ann", "Ben"]


def test_handle_question_closes_only_after_refused_tries(root):
    ls.patch_config(root, LoginAttempts=2)
    # One refused handle and then an accepted one: the application goes on.
    caller = ls.Caller(root)
    caller.answer(ls.LOGIN, "new\r")
    caller.answer(ls.APPLY, "y")
    caller.answer("(your handle)", "1234\r")       # numbers are for log-on by index
    caller.answer("(your handle)", "Dora\r")
    caller.expect("Your real name")
    caller.hang_up()
    # Two refused handles with two attempts: the call ends, nothing is made.
    caller = ls.Caller(root)
    caller.answer(ls.LOGIN, "new\r")
    caller.answer(ls.APPLY, "y")
    caller.answer("(your handle)", "1234\r")
    caller.answer("(your handle)", "5678\r")
    assert caller.finish() == 0
    assert not caller.seen("Your real name")
    assert ls.users(root) == []


def test_refusal_lists_take_their_lines_as_patterns(root):
    data = os.path.join(root, "data")
    with open(os.path.join(data, "badusers.txt"), "w") as f:
        f.write("; names nobody may take\n\nSYS*\n")
    with open(os.path.join(data, "bademail.txt"), "w") as f:
        f.write("*@spam.example\n")
    caller = ls.Caller(root)
    # At the login prompt a listed name uses up an attempt without the
    # new-user question.
    caller.answer(ls.LOGIN, "sysop1\r")
    caller.expect("That name is not allowed here.")
    caller.expect("Login [2/3]")
    assert ls.APPLY not in caller.transcript
    # A caller's wildcard is text, not a pattern: "*" is refused by nothing.
    caller.answer(ls.LOGIN, "*\r")
    caller.answer(ls.APPLY, "n")
    caller.answer(ls.LOGIN, "new\r")
    caller.answer(ls.APPLY, "y")
    caller.answer("(your handle)", "SysAdmin\r")
    caller.expect("That name is not allowed here.")
    caller.answer("(your handle)", "Carol\r")
    caller.answer("Your real name", "Carol King\r")
    for needle, keys in (("City", "Town\r"), ("Gender", "F"), ("Date format", "1"),
                         ("Date of birth", "05/06/90\r")):
        caller.answer(needle, keys)
    caller.answer("E-mail address", "carol@spam.example\r")
    caller.expect("That e-mail address cannot be used.")
    caller.answer("E-mail address", "carol@ok.example\r")
    for needle, keys in (("A short note", "\r"), ("Message editor", "0"), ("quote window", "n"),
                         ("File list style", "0"), ("Message reader", "0"), ("node chat", "n"),
                         ("New password", "Password1\r"), ("again", "Password1\r")):
        caller.answer(needle, keys)
    assert ls.log_off(caller) == 0
    rec = ls.users(root)[0]
    assert (ls.field(rec, "Handle"), ls.field(rec, "Email")) == ("Carol", "carol@ok.example")


def test_a_refused_append_is_reported_and_makes_no_account(root):
    caller = ls.Caller(root)
    path = os.path.join(root, "data", "users.dat")
    open(path, "ab").close()
    held = open(path, "rb")
    try:
        caller.answer(ls.LOGIN, "Eve\r")
        caller.answer(ls.APPLY, "y")
        ls.application(caller, "\r", "Eve Adams", "Password1", "eve@example.org", confirm=False)
        # Another process holds the users file while the account is appended.
        fcntl.flock(held, fcntl.LOCK_EX)
        caller.proc.send("Password1\r")
        caller.expect("ERROR: Unable to access USERS.DAT", timeout=30)
    finally:
        held.close()
    assert caller.finish() == 0
    assert ls.users(root) == []
    errors = ls.log_lines(root, "errors.log")
    assert errors and errors[-1].endswith(" KELVOX 001 Unable to access users file (5)")
    log = ls.log_texts(root, "node1.log")
    assert not any(l.startswith("Created Account") for l in log)
    assert not any(l.startswith("First login today") for l in log)
