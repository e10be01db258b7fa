"""Access conditions evaluated by a real node for a known caller. The
condition to log on invisibly decides whether the node asks "Log on
invisibly?", so each row of the table is one log-on that shows its truth
value on the caller's screen."""
import os
import shutil

import pytest

import logon_support as ls


def flags(*letters):
    return sum(1 << (ord(c) - 64) for c in letters)


# The caller: level 20, flags A, C and F in the first set and B in the
# second, permanent index 1, on node 1 with an ANSI terminal of 80 columns,
# on the first call of the account.
TABLE = [
    ("", True), ("^", True), ("%", False), ("!%", True),
    ("S20", True), ("S21", False), ("s20", True), ("S", True),
    ("FA", True), ("FB", False), ("FF", True), ("DB", True), ("DA", False),
    ("S20FA", True), ("S20FB", False),
    ("S10|S99&FZ", False), ("S99|S10&FA", True), ("!(S10|S30)", False),
    ("N1", True), ("N2", False), ("U1", True), ("U2", False),
    ("E1", True), ("E0", False), ("X80", True), ("X81", False),
    ("OC", True), ("OF", True), ("OV", False), ("OS", False), ("O1", False), ("O9", False),
]


@pytest.fixture(scope="module")
def known():
    root = ls.make_root()
    ls.add_user(root, "Bob", "Secret12", "level=20")
    path = os.path.join(root, "data", "users.dat")
    with open(path, "r+b") as f:
        rec = bytearray(f.read())
        rec[998:1002] = flags("A", "C", "F").to_bytes(4, "little")
        rec[1002:1006] = flags("B").to_bytes(4, "little")
        f.seek(0)
        f.write(rec)
    shutil.copy(path, path + ".orig")
    yield root
    ls.remove_root(root)


def asks_invisible(root, condition):
    ls.patch_config(root, InvisibleACS=condition)
    path = os.path.join(root, "data", "users.dat")
    shutil.copy(path + ".orig", path)   # every call is the account's first
    caller = ls.Caller(root, "-N1")
    ls.log_on(caller, "bob", "Secret12")
    asked = caller.expect_any("Log on invisibly?", ls.PAUSE) != ls.PAUSE
    if asked:
        caller.proc.send("n")
    else:
        caller.proc.send(" ")
    ls.to_menu(caller)
    caller.proc.send("G")
    assert caller.finish() == 0
    return asked


def test_truth_table(known):
    got = [(cond, asks_invisible(known, cond)) for cond, _ in TABLE]
    assert got == TABLE


def test_an_invisible_answer_keeps_the_call_out_of_the_last_callers(known):
    ls.patch_config(known, InvisibleACS="S20")
    before = len(ls.callers(known))
    caller = ls.Caller(known, "-N1")
    ls.log_on(caller, "bob", "Secret12")
    caller.answer("Log on invisibly?", "y")
    ls.to_menu(caller)
    caller.proc.send("G")
    assert caller.finish() == 0
    assert len(ls.callers(known)) == before
