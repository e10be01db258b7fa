# ctest-shards: 2
"""Results and texts a caller reads, each through a real node on a
pseudo-terminal: birth dates and date format 3, the first call, the
settings (real name kept on Enter, a short password refused at once, the
policy's rules without those set to 0, what a change or switch did, the
signature question), the birthday greeting, the time bank's balance and
moves, counts, deleting a poll, a message to a node nobody is on, and the
automatic log-on from the hand-over file in both of its forms."""
import datetime
import hashlib
import os

import pytest

import general_support as gs
import kelvox_root as kr
import logon_support as ls

MENU = [
    ("U", "GU", ""),
    ("D", "VD", ""),
    ("M", "NS", ""),
    ("N", "GE", "12"),
    ("P", "GE", "11"),
    ("T", "TD", ""),
    ("W", "TW", ""),
    ("A", "GE", "18"),
    ("C", "GE", "29"),
    ("S", "AT", ""),
    ("G", "GH", ""),
]


@pytest.fixture
def root():
    r = ls.make_root()
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(MENU))
    ls.add_user(r, "Ann", "Secret12")
    yield r
    ls.remove_root(r)


def apply_until_birth_date(caller, date_format):
    caller.answer(ls.LOGIN, "Newbie\r")
    caller.answer(ls.APPLY, "y")
    caller.answer("(your handle)", "\r")
    caller.answer("Your real name", "Newbie Person\r")
    caller.answer("City and state", "Springfield\r")
    caller.answer("Gender", "F")
    caller.answer("Date format", date_format)


def finish_application(caller):
    caller.answer("E-mail address", "new@example.org\r")
    caller.answer("A short note", "Hi\r")
    caller.answer("Message editor", "1")
    caller.answer("quote window", "n")
    caller.answer("File list style", "0")
    caller.answer("Message reader", "1")
    caller.answer("node chat", "y")
    caller.answer("New password", "Secret12\r")
    caller.answer("again", "Secret12\r")


# Date format, what is typed at the birth date (refused ones first), the
# label the question shows, the date stored.
BIRTH_DATES = [
    ("1", ["999999", "023080", "130180"], "01/15/80", "MM/DD/YY", datetime.date(1980, 1, 15)),
    ("2", ["320180", "290281"], "15/01/80", "DD/MM/YY", datetime.date(1980, 1, 15)),
    ("3", ["801301", "800230"], "800115", "YY/MM/DD", datetime.date(1980, 1, 15)),
]


@pytest.mark.parametrize("fmt, refused, good, label, stored", BIRTH_DATES)
def test_birth_dates_are_real_days_in_the_callers_format(root, fmt, refused, good, label, stored):
    caller = ls.Caller(root)
    apply_until_birth_date(caller, fmt)
    for typed in refused:
        caller.expect("Date of birth (%s)" % label)
        caller.proc.send(typed.replace("/", "") + "\r")
    caller.answer("Date of birth (%s)" % label, good.replace("/", "") + "\r")
    finish_application(caller)
    caller.expect(ls.PAUSE)
    caller.hang_up()
    rec = gs.user_by_handle(root, "Newbie")
    assert ls.field(rec, "Birthday") == ls.julian(stored)
    assert caller.transcript.count("Date of birth (%s)" % label) == len(refused) + 1


def test_a_first_call_is_no_return_visit(root):
    caller = ls.Caller(root)
    apply_until_birth_date(caller, "1")
    caller.answer("Date of birth", "010280\r")
    finish_application(caller)
    caller.expect(ls.PAUSE)
    welcome = caller.transcript[caller.transcript.rindex("Creating your account"):]
    assert "Welcome, Newbie!" in welcome and "Welcome back" not in welcome
    assert "01/01/70" not in welcome
    caller.proc.send(" ")
    # Ann never called: the user list shows her without a last call.
    caller.answer(gs.SELECTION, "U")
    gs.back_at_menu(caller)
    row = next(l for l in caller.screen.display if l.startswith("Ann"))
    assert "01/01/70" not in row
    assert "Users listed: 2" in caller.text()
    assert gs.log_off(caller) == 0


# The birth date, against today; whether the log-on wishes a happy birthday.
BIRTHDAYS = [
    ("today", False),          # what an account made today holds by default
    ("this day in 1980", True),
    ("another day in 1980", False),
]


@pytest.mark.parametrize("born, greeted", BIRTHDAYS)
def test_a_birthday_is_the_day_coming_round_again(root, born, greeted):
    today = kr.FIXED_DAY
    date = {"today": today, "this day in 1980": today.replace(year=1980),
            "another day in 1980": (today + datetime.timedelta(days=3)).replace(year=1980)}[born]
    ls.set_field(root, 0, "Birthday", ls.julian(date))
    caller = ls.Caller(root, clock=kr.FIXED_CLOCK)
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    assert ("Happy birthday" in caller.transcript) == greeted
    assert gs.log_off(caller) == 0


def test_settings_keep_the_name_on_enter_and_refuse_a_short_password_at_once(root):
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "N")
    caller.answer("Your real name", "\r")
    gs.back_at_menu(caller)
    assert ls.field(gs.user_by_handle(root, "Ann"), "RealName") == "Ann Test"
    gs.command(caller, "P")
    caller.answer("Your current password", "Secret12\r")
    caller.answer("New password", "short\r")
    # Refused before it is asked a second time.
    caller.expect("Not accepted.")
    caller.answer("New password", "Longer123\r")
    caller.answer("Type the new password again", "Longer123\r")
    caller.expect("Your password is changed.")
    caller.answer(ls.PAUSE, " ")
    gs.back_at_menu(caller)
    assert "Type the new password again" not in caller.transcript.split("Not accepted.")[0][-200:]
    assert gs.log_off(caller) == 0
    assert ls.authenticates(root, "Ann", "Longer123")


# The policy (length, capitals, digits, symbols), the rules the texts name,
# a password it refuses at once.
POLICIES = [
    ((8, 0, 0, 0), "8+ characters", "short"),
    ((6, 0, 2, 0), "6+ characters and 2+ digits", "nodigits"),
    ((8, 1, 1, 1), "8+ characters, 1+ capitals, 1+ digits and 1+ symbols", "Longer123"),
    ((0, 2, 0, 0), "2+ capitals", "lower-case"),
]


@pytest.mark.parametrize("policy, rules, refused", POLICIES)
def test_the_password_policy_names_only_its_rules(root, policy, rules, refused):
    length, upper, digits, symbols = policy
    ls.patch_config(root, PWMinLength=length, PWMinUpper=upper, PWMinDigits=digits,
                    PWMinSymbols=symbols)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "P")
    caller.answer("Your current password", "Secret12\r")
    caller.expect("A password needs %s.\r\n" % rules)
    caller.answer("New password", refused + "\r")
    caller.expect("Not accepted. A password needs %s.\r\n" % rules)
    caller.answer("New password", "Good-Pass12\r")
    caller.answer("Type the new password again", "Good-Pass12\r")
    caller.expect("Your password is changed.")
    caller.answer(ls.PAUSE, " ")
    gs.back_at_menu(caller)
    assert " 0+ " not in caller.transcript
    assert gs.log_off(caller) == 0
    assert ls.authenticates(root, "Ann", "Good-Pass12")


def test_switches_in_the_settings_say_what_they_are_now(root):
    caller = gs.logged_on(root, "Ann")
    shown = {}
    for key, text in (("A", "Available for chat: "), ("A", "Available for chat: "),
                      ("C", "Node chat requests: ")):
        gs.command(caller, key)
        caller.expect(text)
        caller.expect(ls.PAUSE)
        word = caller.transcript[caller.transcript.rindex(text) + len(text):].split()[0]
        shown.setdefault(key, []).append(word)
        # The line waits on the screen before the menu is drawn again.
        assert text + word in caller.text()
        caller.proc.send(" ")
        gs.back_at_menu(caller)
    assert sorted(shown["A"]) == ["Off", "On"]
    gs.command(caller, "S")
    caller.answer("Add your signature to your messages? ", "y")
    gs.back_at_menu(caller)
    assert "this message" not in caller.transcript
    assert gs.log_off(caller) == 0
    assert ls.field(gs.user_by_handle(root, "Ann"), "NodeChat") == (1 if shown["C"] == ["On"] else 0)


# Hot key, the minutes typed, the balance shown before the question, the
# result (it waits for a key). The bank holds 2 minutes at the end.
TIME_BANK = [
    ("T", "5", "0", "Minutes put in the time bank: 5, in the bank now: 5"),
    ("T", "9999", "5", "A deposit must leave you more than 4 minutes."),
    ("W", "9", "5", "That is more than the time bank holds (5 min)."),
    ("W", "3", "5", "Minutes taken from the time bank: 3, in the bank now: 2"),
]


def test_the_time_bank_shows_its_balance_and_what_each_move_did(root):
    caller = gs.logged_on(root, "Ann")
    for key, minutes, before, result in TIME_BANK:
        gs.command(caller, key)
        caller.expect("In the time bank: %s min" % before)
        caller.answer("Minutes to ", minutes + "\r")
        caller.expect(result)
        caller.expect(ls.PAUSE)
        caller.pump(0.3)
        assert result in caller.text()
        caller.proc.send(" ")
        gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    assert ls.field(gs.user_by_handle(root, "Ann"), "TimeBank") == 2


def test_a_poll_is_deleted_only_after_yes(root):
    ls.set_field(root, 0, "Security", 255)
    gs.write_votes(root, [gs.vote_record("Tea?", [("Tea", 1)]), gs.vote_record("Cats?", [("Cats", 2)])])
    caller = ls.Caller(root)
    ls.log_on(caller, "Ann", "Secret12")
    caller.answer("Log on invisibly?", "n")    # a sysop is asked
    ls.to_menu(caller, gs.SELECTION)
    for answer, left in (("n", ["Tea?", "Cats?"]), ("y", ["Cats?"])):
        gs.command(caller, "D")
        caller.answer("Delete which question?", "1\r")
        caller.answer("Delete this entry?", answer)
        gs.back_at_menu(caller)
        assert [ls.pstr(r, 97) for r in gs.records(root, "votes.dat", gs.VOTE_SIZE)] == left
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("node", ["3", "5"])
def test_a_message_to_a_node_nobody_is_on_says_so(root, node):
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "M")
    caller.answer("Send a message to which node", node)
    caller.expect("That node is not in use.")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


# --- The automatic log-on hand-over file --------------------------------------------

def hex_form(password):
    return hashlib.sha512(password.encode()).hexdigest().encode()


def raw_form(password):
    return hashlib.sha512(password.encode()).digest() + hashlib.sha512(password.upper().encode()).digest()


@pytest.mark.parametrize("storage", [1, 2], ids=["clear", "pbkdf2"])
@pytest.mark.parametrize("form", [hex_form, raw_form], ids=["hex", "raw"])
def test_automatic_log_on_through_the_hand_over_file(root, storage, form):
    ls.patch_config(root, PWIterations=1000)
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(5751)                       # PWStorage
        f.write(bytes([storage]))
    ls.add_user(root, "Pat", "Secret34")
    pf = os.path.join(root, "data", "pf4.dat")
    for password, logs_on in (("Secret34", True), ("Wrong999", False)):
        with open(pf, "wb") as f:
            f.write(form(password))
        caller = ls.Caller(root, "-UPAT", "-PF4")
        if logs_on:
            ls.to_menu(caller, gs.SELECTION)
            assert ls.LOGIN not in caller.transcript
            assert gs.log_off(caller) == 0
        else:
            assert caller.finish() == 0
            assert "Bad password: PAT" in ls.log_texts(root, "node1.log")
        assert not os.path.exists(pf)


@pytest.mark.parametrize("emulation", [3, 4], ids=["ansi", "plain"])
def test_an_empty_node_message_is_not_sent_and_the_caller_is_told(root, emulation):
    ls.patch_config(root, AskEmulation=emulation)
    ls.add_user(root, "Bob", "Secret12")
    bob = gs.logged_on(root, "Bob", "Secret12", "-N2", rows=24)
    ann = gs.logged_on(root, "Ann", "Secret12", "-N1", rows=24)
    gs.command(ann, "M")
    # The node is taken on its digit; the Enter typed after it ends the text.
    ann.answer("Send a message to which node", "2\r")
    ann.expect("Message aborted.")
    gs.back_at_menu(ann)
    ann.pump(0.3)
    assert "Message aborted." in ann.text()
    chat = os.path.join(root, "temp2", "chat.tmp")
    assert not os.path.exists(chat) or os.path.getsize(chat) == 0
    assert gs.log_off(ann) == 0
    bob.hang_up()
