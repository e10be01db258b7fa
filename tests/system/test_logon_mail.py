"""Codes by mail through real nodes and an aiosmtpd server on loopback: the
password reset after a failed password, the e-mail validation and the
application of the matrix menu."""
import base64
import os
import re
import struct
import time

import pytest

import logon_support as ls


@pytest.fixture
def mail():
    sink = ls.MailSink()
    yield sink
    sink.close()


@pytest.fixture
def root(mail):
    r = ls.make_root(SMTPEnable=1, PWResetByEmail=1, SMTPHost="127.0.0.1:%d" % mail.port,
                     SMTPUseTLS=0, SMTPAuth=0, SMTPIPType=0, MaxPasswordAttempts=2)
    ls.add_user(r, "Bob", "Secret12", "email=bob@example.org", "level=10")
    yield r
    ls.remove_root(r)


def body_lines(msg):
    return msg.get_payload().replace("\r\n", "\n").rstrip("\n").split("\n")


def fail_password(caller):
    caller.answer(ls.LOGIN, "bob\r")
    for _ in range(2):
        caller.answer(ls.PASSWORD_FOR, "wrong\r")
        caller.expect(ls.WRONG_PASSWORD)


def test_reset_by_mail_sets_the_new_password(root, mail):
    caller = ls.Caller(root)
    fail_password(caller)
    caller.answer("Mail a reset code to bob@example.org?", "y")
    caller.expect("sent. Please check your mailbox.")
    (rcpt, msg), = mail.wait(1)
    assert rcpt == ["bob@example.org"]
    assert msg["Subject"] == "Password reset code for Kelvox BBS"
    assert "sysop@localhost" in msg["From"] and "Bob" in msg["To"]
    lines = body_lines(msg)
    assert lines[0] == "Enter the following code when prompted by the BBS to reset your password:"
    code = lines[1]
    assert re.fullmatch("[A-Y]{8}", code), code
    # Typed in lower case: the input is upper-cased.
    caller.answer("Reset code from the mail", code.lower() + "\r")
    caller.answer("New password", "NewSecret9\r")
    caller.answer("again", "NewSecret9\r")
    assert ls.log_off(caller) == 0
    assert ls.authenticates(root, "Bob", "NewSecret9")
    assert not ls.authenticates(root, "Bob", "Secret12")
    log = ls.log_texts(root, "node1.log")
    assert "Bob logged in" in log
    assert any(l.startswith("SMTP S:MAIL FROM:") for l in log)
    assert any(l.startswith("SMTP R:250") for l in log)
    # The code lets its holder set a password: it stays out of the log.
    assert not any(code in l for l in log)


def test_reset_mail_from_the_theme_template(root, mail):
    with open(os.path.join(root, "themes", "default", "text", "resetpw.ini"), "w") as f:
        f.write("[General]\nfrom_name = The Keeper\nfrom_addr = keeper@bbs.example\n"
                "subject = Your code\n\n[Text]\nHello,\nyour code is @CODE@ today.\n")
    caller = ls.Caller(root)
    fail_password(caller)
    caller.answer("Mail a reset code", "y")
    (rcpt, msg), = mail.wait(1)
    assert msg["Subject"] == "Your code"
    assert "The Keeper" in msg["From"] and "keeper@bbs.example" in msg["From"]
    lines = body_lines(msg)
    assert lines[0] == "Hello,"
    code = re.fullmatch("your code is ([A-Y]{8}) today.", lines[1]).group(1)
    caller.answer("Reset code from the mail", code + "\r")
    caller.answer("New password", "Template1\r")
    caller.answer("again", "Template1\r")
    assert ls.log_off(caller) == 0
    assert ls.authenticates(root, "Bob", "Template1")


def test_wrong_codes_change_nothing(root, mail):
    caller = ls.Caller(root)
    fail_password(caller)
    caller.answer("Mail a reset code", "y")
    (rcpt, msg), = mail.wait(1)
    code = body_lines(msg)[1]
    wrong = "Z" * 8                      # "Z" never occurs in a code
    assert wrong != code
    for _ in range(2):
        caller.answer("Reset code from the mail", wrong + "\r")
    caller.answer("note about your password", "n")
    assert caller.finish() == 0
    assert ls.authenticates(root, "Bob", "Secret12")


def test_codes_differ_between_mails(root, mail):
    codes = []
    for n in range(2):
        caller = ls.Caller(root)
        fail_password(caller)
        caller.answer("Mail a reset code", "y")
        (rcpt, msg) = mail.wait(n + 1)[n]
        codes.append(body_lines(msg)[1])
        caller.hang_up()
    assert codes[0] != codes[1]


def test_smtp_login_stays_out_of_the_log(root):
    sink = ls.MailSink(login=("mailer", "Pa55-word!"))
    try:
        ls.patch_config(root, SMTPHost="127.0.0.1:%d" % sink.port, SMTPAuth=1, SMTPLogin="mailer",
                        SMTPPassword="Pa55-word!")
        caller = ls.Caller(root)
        fail_password(caller)
        caller.answer("Mail a reset code", "y")
        caller.expect("sent. Please check your mailbox.")
        assert len(sink.wait(1)) == 1
        caller.hang_up()
    finally:
        sink.close()
    log = open(os.path.join(root, "logs", "node1.log"), "rb").read()
    assert b"SMTP S:AUTH LOGIN" in log
    for secret in (b"Pa55-word!", base64.b64encode(b"Pa55-word!")):
        assert secret not in log


def test_smtp_off_offers_no_reset(root):
    ls.patch_config(root, SMTPEnable=0)
    caller = ls.Caller(root)
    fail_password(caller)
    caller.answer("note about your password", "n")
    assert caller.finish() == 0
    assert "reset code" not in caller.transcript


MATRIX = ls.menu_file("Matrix", "|CRMatrix choice: ", [
    ("A", "Apply for an account", "XA", ""),
    ("V", "Validate your e-mail", "XV", "S 20"),
    ("L", "Log on", "XL", ""),
])


def test_matrix_validation_raises_the_level_then_logs_on(root, mail):
    ls.install_menu(root, "matrix", MATRIX)
    ls.patch_config(root, UseMatrix=1, MatrixMenu="matrix", MatrixACS="s20")
    caller = ls.Caller(root)
    # Level 10 may not log on through the matrix yet.
    caller.answer("Matrix choice", "L")
    caller.answer("Your user name", "bob\r")
    caller.answer(ls.PASSWORD_FOR, "Secret12\r")
    caller.expect("Your account has no matrix access.")
    caller.answer("Matrix choice", "V")
    caller.expect("Sending a validation code to bob@example.org")
    (rcpt, msg), = mail.wait(1)
    assert msg["Subject"] == "E-mail validation code for Kelvox BBS"
    lines = body_lines(msg)
    assert lines[0] == "Enter the following code when prompted by the BBS to validate e-mail:"
    caller.answer("Validation code from the mail", lines[1] + "\r")
    caller.expect("your e-mail address is confirmed.")
    caller.answer("Matrix choice", "L")
    assert ls.log_off(caller) == 0
    rec = ls.users(root)[0]
    assert ls.field(rec, "Security") == 20
    assert abs(ls.field(rec, "EmailValDate") - (time.time() + time.localtime().tm_gmtoff)) < 120
    log = ls.log_texts(root, "node1.log")
    assert "Validated e-mail: bob@example.org" in log
    assert "Bob logged in" in log


def test_matrix_application_counts_the_call_once(root):
    ls.install_menu(root, "matrix", MATRIX)
    ls.patch_config(root, UseMatrix=1, MatrixMenu="matrix", LoginAfterApply=1)
    calls_before = struct.unpack_from("<I", ls.read_config(root), ls.SYSTEM_CALLS)[0]
    caller = ls.Caller(root)
    caller.answer("Matrix choice", "A")
    caller.answer("Apply for an account?", "y")
    ls.application(caller, "Zed\r", "Zed Zulu", "Password1", "zed@example.org")
    assert ls.log_off(caller) == 0
    rec = ls.users(root)[1]
    assert ls.field(rec, "Handle") == "Zed"
    assert (ls.field(rec, "Calls"), ls.field(rec, "CallsToday")) == (1, 1)
    calls_after = struct.unpack_from("<I", ls.read_config(root), ls.SYSTEM_CALLS)[0]
    assert calls_after == calls_before + 1
    log = ls.log_texts(root, "node1.log")
    assert sum(l.startswith("First login today") for l in log) == 1
    assert "Zed logged in" in log
