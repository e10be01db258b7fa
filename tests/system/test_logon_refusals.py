"""Each way a log-on is refused, through real nodes: its prompt on the
caller's screen, its node log line, and an orderly end of the call; and
what the account's checks do on the way in (expiry, forced password
change, automatic log-on, compulsory polls)."""
import datetime
import os
import struct

import pytest

import kelvox_root as kr
import logon_support as ls


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Bob", "Secret12", "email=bob@example.org", "level=10")
    yield r
    ls.remove_root(r)


def bob(root):
    return ls.users(root)[0]


def test_wrong_password_up_to_the_limit(root):
    ls.patch_config(root, MaxPasswordAttempts=3, LoginAttempts=3)
    caller = ls.Caller(root)
    caller.answer(ls.LOGIN, "bob\r")
    for _ in range(3):
        caller.answer(ls.PASSWORD_FOR + "Bob", "wrong\r")
        caller.expect(ls.WRONG_PASSWORD)
    # The password limit ends the call although name attempts are left.
    caller.answer("note about your password", "n")
    assert caller.finish() == 0
    assert "Login [2/3]" not in caller.transcript
    log = ls.log_texts(root, "node1.log")
    assert log.count("Bad password attempt") == 3
    assert not any(l.endswith(" logged in") for l in log)
    assert ls.field(bob(root), "Calls") == 0


def test_unknown_names_use_up_the_attempts(root):
    ls.patch_config(root, LoginAttempts=2)
    caller = ls.Caller(root)
    for n in (1, 2):
        caller.answer("Login [%d/2]" % n, "nobody%d\r" % n)
        caller.answer(ls.APPLY, "n")
    assert caller.finish() == 0
    assert ls.users(root) == [bob(root)]


@pytest.mark.parametrize("limit", [1, 2])
def test_calls_per_day_admit_that_many_calls(root, limit):
    ls.patch_security(root, 10, max_calls=limit)
    for call in range(1, limit + 1):
        caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
        ls.log_on(caller, "bob", "Secret12")
        assert ls.log_off(caller) == 0, call
        assert ls.field(bob(root), "CallsToday") == call
    caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
    ls.log_on(caller, "bob", "Secret12")
    caller.expect("You have made all your calls for today.")
    assert caller.finish() == 0
    assert "Selection" not in caller.transcript[caller.mark:]


def test_no_calls_per_day_never_refuses(root):
    for _ in range(3):
        caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
        ls.log_on(caller, "bob", "Secret12")
        assert ls.log_off(caller) == 0
    assert ls.field(bob(root), "CallsToday") == 3


def test_expired_account_moves_to_its_expiry_level(root):
    yesterday = ls.julian(kr.FIXED_DAY - datetime.timedelta(days=1))
    ls.set_field(root, 0, "Expires", yesterday)
    ls.set_field(root, 0, "ExpiresTo", 20)
    caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
    ls.log_on(caller, "bob", "Secret12")
    caller.expect("Your account has expired and moved to another access level.")
    assert ls.log_off(caller) == 0
    assert "User expired to level 20" in ls.log_texts(root, "node1.log")
    rec = bob(root)
    assert (ls.field(rec, "Security"), ls.field(rec, "Expires")) == (20, 0)
    # Level 20 sets no expiry of its own: the next call is an ordinary one.
    caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
    ls.log_on(caller, "bob", "Secret12")
    assert ls.log_off(caller) == 0
    assert "has expired" not in caller.transcript


def test_system_password(root):
    ls.patch_config(root, SystemPassword="OPEN", MaxPasswordAttempts=2)
    caller = ls.Caller(root)
    caller.answer("System password: ", "shut\r")
    caller.answer("System password: ", "sesame\r")
    caller.expect("This system is open to invited callers only.")
    assert caller.finish() == 0
    assert ls.LOGIN not in caller.transcript
    log = ls.log_texts(root, "node1.log")
    assert "Asking for system password" in log and "Failed system password" in log
    # The right one, in any case, lets the caller on to the log-on prompt.
    caller = ls.Caller(root)
    caller.answer("System password: ", "open\r")
    caller.expect(ls.LOGIN)
    caller.hang_up()


def test_closed_to_new_users(root):
    ls.patch_config(root, AllowNewUsers=0)
    caller = ls.Caller(root)
    caller.answer(ls.LOGIN, "Stranger\r")
    caller.answer(ls.APPLY, "y")
    caller.expect("This system is not taking new accounts at the moment.")
    assert caller.finish() == 0
    assert "New user application" not in ls.log_texts(root, "node1.log")


def test_locked_out(root):
    ls.set_field(root, 0, "Flags", 1)
    caller = ls.Caller(root)
    ls.log_on(caller, "bob", "Secret12")
    caller.expect("This account is locked.")
    assert caller.finish() == 0
    assert "User has been locked out" in ls.log_texts(root, "node1.log")


def test_logged_on_at_another_node(root):
    caller = ls.Caller(root, "-N1")
    # Node 2's status record says Bob is on there, in a node process that
    # runs (a record whose process is gone counts for nobody).
    rec = bytearray(131)
    rec[0] = 1
    ls.put_pstr(rec, 1, 30, "Bob")
    struct.pack_into("<i", rec, 127, caller.proc.pid)
    with open(os.path.join(root, "data", "chat2.dat"), "wb") as f:
        f.write(rec)
    ls.log_on(caller, "bob", "Secret12")
    caller.expect("You are already logged on at another node.")
    assert caller.finish() == 0


def test_theme_without_plain_text_terminals(root):
    ls.patch_config(root, AskEmulation=4)
    ini = os.path.join(root, "themes", "default", "theme.ini")
    text = open(ini).read().replace("ASCII = true", "ASCII = false")
    open(ini, "w").write(text)
    caller = ls.Caller(root)
    caller.expect("This theme does not support plain text terminals.")
    assert caller.finish() == 0
    assert "ASCII login disabled" in ls.log_texts(root, "node1.log")


def test_forced_password_change(root):
    ls.set_field(root, 0, "Flags", 1024)
    caller = ls.Caller(root)
    ls.log_on(caller, "bob", "Secret12")
    caller.expect("Please choose a new password now.")
    caller.answer("New password", "short\r")
    caller.expect("Not accepted.")   # at once, not after a second entry
    caller.answer("New password", "Longer123\r")
    caller.answer("again", "Longer124\r")
    caller.expect("did not match")
    caller.answer("New password", "Longer123\r")
    caller.answer("again", "Longer123\r")
    assert ls.log_off(caller) == 0
    assert "Forced password change" in ls.log_texts(root, "node1.log")
    assert ls.field(bob(root), "Flags") == 0
    assert ls.authenticates(root, "bob", "Longer123")
    # The flag is gone: the next log-on asks nothing.
    caller = ls.Caller(root)
    ls.log_on(caller, "bob", "Longer123")
    assert ls.log_off(caller) == 0
    assert "choose a new password" not in caller.transcript


def test_automatic_log_on_from_the_command_line(root):
    caller = ls.Caller(root, "-UBOB", "-PSecret12")
    ls.to_menu(caller)
    assert ls.LOGIN not in caller.transcript
    caller.proc.send("G")
    assert caller.finish() == 0
    assert "Bob logged in" in ls.log_texts(root, "node1.log")
    # A wrong password on a connection of type 0 ends the call at once.
    caller = ls.Caller(root, "-UBOB", "-Pwrong")
    assert caller.finish() == 0
    assert "Bad password: BOB" in ls.log_texts(root, "node1.log")
    # On another connection type the caller is asked instead.
    caller = ls.Caller(root, "-UBOB", "-Pwrong", "-ST1")
    ls.log_on(caller, "bob", "Secret12")
    assert ls.log_off(caller) == 0


def poll(question, answers, acs="", force_acs=""):
    """A votes.dat record (822 bytes) as its layout places the fields."""
    rec = bytearray(822)
    rec[2] = len(answers)                         # AnsCount
    ls.put_pstr(rec, 34, 20, acs)                 # ACS
    ls.put_pstr(rec, 55, 20, "s999")              # AddACS
    ls.put_pstr(rec, 76, 20, force_acs)           # ForceACS
    ls.put_pstr(rec, 97, 79, question)
    for n, text in enumerate(answers):
        ls.put_pstr(rec, 177 + 43 * n, 40, text)  # 41 bytes of text, 2 of votes
    return bytes(rec)


def test_compulsory_polls_at_log_on(root):
    with open(os.path.join(root, "data", "votes.dat"), "wb") as f:
        f.write(poll("Tea or coffee?", ["Tea", "Coffee"]) +
                poll("Only for sysops?", ["Yes", "No"], force_acs="s255") +
                poll("Cats or dogs?", ["Cats", "Dogs"]))
    caller = ls.Caller(root)
    ls.log_on(caller, "bob", "Secret12")
    caller.answer(ls.PAUSE, " ")
    caller.answer("Tea or coffee?", "")
    caller.answer("Your choice", "2\r")
    caller.answer("See the results", "n")
    caller.answer("Cats or dogs?", "")
    caller.answer("Your choice", "1\r")
    caller.answer("See the results", "n")
    assert ls.log_off(caller) == 0
    assert "Only for sysops?" not in caller.transcript
    voted = bob(root)[1289:1292]
    assert list(voted) == [2, 0, 1]
    # Answered questions are not asked again.
    caller = ls.Caller(root)
    ls.log_on(caller, "bob", "Secret12")
    assert ls.log_off(caller) == 0
    assert "Tea or coffee?" not in caller.transcript


@pytest.mark.parametrize("emulation", [3, 4], ids=["ansi", "plain"])
def test_an_empty_name_asks_again_and_costs_no_try(root, emulation):
    ls.patch_config(root, LoginAttempts=2, AskEmulation=emulation)
    caller = ls.Caller(root, rows=24)
    for _ in range(3):
        caller.answer("Login [1/2]", "\r")
    caller.answer("Login [1/2]", "nobody\r")
    caller.answer(ls.APPLY, "n")
    caller.answer("Login [2/2]", "bob\r")
    caller.answer(ls.PASSWORD_FOR + "Bob", "Secret12\r")
    assert ls.log_off(caller) == 0
    # Only the real name was taken for an unknown one.
    assert caller.transcript.count("There is no account by that name") == 1
