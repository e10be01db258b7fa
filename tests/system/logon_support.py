"""Helpers of the log-on tests: a root with the fields the tests change, the
records they read back, and a caller that answers the node's questions.

Offsets are those of the record layout tables (system configuration, users,
security levels, last callers), typed here by hand rather than taken from
our own headers.
"""
import asyncio
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import warnings

import kelvox_root as kr

# kelvox.dat: (offset, kind, size) with kind "s" a text of that many
# characters, "b" a byte, "h" a 16-bit word, "i" a 32-bit number.
CONFIG = {
    "SystemPassword": (1108, "s", 25),
    "FeedbackTo": (1134, "s", 30),
    "AskEmulation": (1209, "b", 1),
    "StartMsgPointers": (1980, "b", 1),
    "StartPointerValue": (1981, "h", 2),
    "AskMessagePost": (2372, "b", 1),
    "UseMatrix": (1276, "b", 1),
    "MatrixMenu": (1277, "s", 20),
    "MatrixPassword": (1298, "s", 25),
    "MatrixACS": (1324, "s", 30),
    "LoginAfterApply": (1449, "b", 1),
    "LoginAttempts": (1271, "b", 1),
    "MaxPasswordAttempts": (1272, "b", 1),
    "ForcePasswordDays": (1273, "h", 2),
    "AllowPasswordInquiry": (1275, "b", 1),
    "InvisibleACS": (1355, "s", 30),
    "MultiLoginACS": (1417, "s", 30),
    "AllowNewUsers": (1944, "b", 1),
    "NewUserSecurity": (1945, "h", 2),
    "AskCodePage": (2007, "b", 1),
    "DomainName": (5427, "s", 60),
    "SMTPEnable": (5491, "b", 1),
    "SMTPUseTLS": (5492, "b", 1),
    "SMTPHost": (5493, "s", 60),
    "SMTPLogin": (5554, "s", 60),
    "SMTPPassword": (5615, "s", 128),
    "SMTPAuth": (5744, "b", 1),
    "SMTPIPType": (5745, "b", 1),
    "PWResetByEmail": (5746, "b", 1),
    "PWMinLength": (5747, "b", 1),
    "PWMinUpper": (5748, "b", 1),
    "PWMinDigits": (5749, "b", 1),
    "PWMinSymbols": (5750, "b", 1),
    "PWIterations": (5752, "i", 4),
}
SYSTEM_CALLS = 9  # u32 after the version text

USER_SIZE = 1536
SECURITY_SIZE = 160
CALLER_SIZE = 896


def pstr(rec, off):
    return rec[off + 1:off + 1 + rec[off]].decode("cp437")


def put_pstr(rec, off, size, text):
    data = text.encode("cp437")[:size]
    rec[off] = len(data)
    rec[off + 1:off + 1 + size] = data.ljust(size, b"\0")


def patch_config(root, **fields):
    path = os.path.join(root, "kelvox.dat")
    with open(path, "r+b") as f:
        rec = bytearray(f.read())
        for name, value in fields.items():
            off, kind, size = CONFIG[name]
            if kind == "s":
                put_pstr(rec, off, size, value)
            else:
                struct.pack_into("<" + {"b": "B", "h": "H", "i": "i"}[kind], rec, off, value)
        f.seek(0)
        f.write(rec)


def read_config(root):
    with open(os.path.join(root, "kelvox.dat"), "rb") as f:
        return f.read()


def patch_security(root, level, time_per_day=None, max_calls=None, expires=None,
                   expires_to=None):
    """Changes the record of a level in security.dat (level n is record n-1)."""
    path = os.path.join(root, "data", "security.dat")
    with open(path, "r+b") as f:
        f.seek((level - 1) * SECURITY_SIZE)
        rec = bytearray(f.read(SECURITY_SIZE))
        if time_per_day is not None:
            struct.pack_into("<H", rec, 31, time_per_day)
        if max_calls is not None:
            struct.pack_into("<H", rec, 33, max_calls)
        if expires is not None:
            struct.pack_into("<H", rec, 76, expires)
        if expires_to is not None:
            rec[78] = expires_to
        f.seek((level - 1) * SECURITY_SIZE)
        f.write(rec)


def users(root):
    path = os.path.join(root, "data", "users.dat")
    data = open(path, "rb").read() if os.path.exists(path) else b""
    return [data[i:i + USER_SIZE] for i in range(0, len(data), USER_SIZE)]


# Fields of a user record: (offset, struct format) or (offset, "s") for text.
USER = {
    "PermIdx": (0, "<i"), "Flags": (4, "<I"), "Handle": (109, "s"), "RealName": (140, "s"),
    "Address": (171, "s"), "City": (202, "s"), "Birthday": (270, "<i"), "Gender": (274, "c"),
    "Email": (275, "s"), "UserNote": (946, "s"), "Theme": (977, "s"), "AF1": (998, "<I"),
    "Security": (1006, "<h"), "Expires": (1008, "<i"), "ExpiresTo": (1012, "B"),
    "LastPWChange": (1013, "<i"), "DateType": (1044, "B"), "LastOn": (1239, "<i"),
    "Calls": (1243, "<i"), "CallsToday": (1247, "<H"), "TimeLeft": (1277, "<H"),
    "TimeBank": (1279, "<H"),
    "EditType": (1388, "B"), "FileList": (1389, "B"), "HotKeys": (1396, "B"),
    "MReadType": (1397, "B"), "UseMIndex": (1398, "B"), "UseQuoteWin": (1399, "B"),
    "UseEIndex": (1400, "B"), "NodeChat": (1401, "B"),
    "EmailValDate": (1408, "<i"), "Posts": (1269, "<i"), "Emails": (1273, "<i"),
}


def field(rec, name):
    off, fmt = USER[name]
    if fmt == "s":
        return pstr(rec, off)
    if fmt == "c":
        return chr(rec[off])
    return struct.unpack_from(fmt, rec, off)[0]


def set_field(root, index, name, value):
    """Changes one field of user record index (from 0) in place."""
    path = os.path.join(root, "data", "users.dat")
    off, fmt = USER[name]
    with open(path, "r+b") as f:
        f.seek(index * USER_SIZE)
        rec = bytearray(f.read(USER_SIZE))
        if fmt == "s":
            put_pstr(rec, off, 30, value)
        elif fmt == "c":
            rec[off] = ord(value)
        else:
            struct.pack_into(fmt, rec, off, value)
        f.seek(index * USER_SIZE)
        f.write(rec)


def julian(date):
    """Julian day number of a datetime.date (1 January 2000 is 2451545)."""
    return date.toordinal() + 1721425


def callers(root):
    path = os.path.join(root, "data", "callers.dat")
    data = open(path, "rb").read() if os.path.exists(path) else b""
    return [data[i:i + CALLER_SIZE] for i in range(0, len(data), CALLER_SIZE)]


def log_lines(root, name):
    path = os.path.join(root, "logs", name)
    if not os.path.exists(path):
        return []
    return open(path, "rb").read().decode("cp437").splitlines()


def log_texts(root, name):
    """The node log's lines without their time stamps."""
    return [re.sub(r"^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d ", "", l) for l in log_lines(root, name)]


def make_root(nodes=6, **fields):
    """An installed root in a short folder of its own, answering without the
    terminal probe and the code page question unless a test asks for them."""
    top = tempfile.mkdtemp(prefix="kx-")
    os.chmod(top, 0o755)
    root = kr.make_root(os.path.join(top, "bbs"), nodes=nodes)
    settings = {"AskEmulation": 3, "AskCodePage": 2, "PWIterations": 1000}
    settings.update(fields)
    patch_config(root, **settings)
    return root


def without_dictionary(root):
    """Takes the spell checker's dictionary out of a root: made-up words of
    editing tests would show in the spell colour and get suggestion lines."""
    for ext in (".aff", ".dic"):
        path = os.path.join(root, "data", "dictionary" + ext)
        if os.path.exists(path):
            os.remove(path)
    return root


def remove_root(root):
    shutil.rmtree(os.path.dirname(root), ignore_errors=True)


def run_kelvox(root, *args):
    p = subprocess.run([kr.kelvox_binary(), *args], cwd=root, env=kr.node_env(),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return p.stdout.decode("cp437").strip()


def add_user(root, handle, password, *extra):
    """An account made by the node's own one-shot command."""
    out = run_kelvox(root, "-NEWUSER", "handle=" + handle, "name=" + handle + " Test",
                     "pass=" + password, *extra)
    assert out == "TRUE", out


def authenticates(root, name, password):
    return run_kelvox(root, "-AUTH", name, password) == "TRUE"


# The one caller of the node tests lives with the root helpers.
Caller = kr.Caller
ANSI = kr.ANSI


# What the default theme shows, as far as the tests look for it.
LOGIN = "Name or user number: "
APPLY = "Apply as a new user? "
PASSWORD_FOR = "Password for "
WRONG_PASSWORD = "Wrong password."


def apply(caller, name="Alice", real="Alice Smith", password="Secret12",
          email="alice@example.org"):
    """Answers the default application after the login prompt."""
    caller.answer(LOGIN, name + "\r")
    caller.answer(APPLY, "y")
    application(caller, "\r", real, password, email)


def application(caller, handle, real, password, email, confirm=True):
    """Answers the default application's questions, from the handle on.
    Without confirm it stops at the second password question."""
    caller.answer("(your handle)", handle)
    caller.answer("Your real name", real + "\r")
    caller.answer("City and state", "Springfield\r")
    caller.answer("Gender", "F")
    caller.answer("Date format", "1")
    caller.answer("Date of birth", "01/02/80\r")
    caller.answer("E-mail address", email + "\r")
    caller.answer("A short note", "Hello there\r")
    caller.answer("Message editor", "1")
    caller.answer("quote window", "n")
    caller.answer("File list style", "0")
    caller.answer("Message reader", "1")
    caller.answer("node chat", "y")
    caller.answer("New password", password + "\r")
    if confirm:
        caller.answer("again", password + "\r")
    else:
        caller.expect("again")


# The node's pause: after the log-on display files (the welcome is read
# before the first menu clears the screen), and after results and refusals.
PAUSE = "Press any key to continue"


def to_menu(caller, prompt="Selection"):
    """Goes on from the end of the log-on to the menu prompt, pressing a key
    at the pause after the welcome when it comes first."""
    if caller.expect_any(PAUSE, prompt) == PAUSE:
        caller.proc.send(" ")
        caller.expect(prompt)


def log_off(caller):
    """Leaves the main menu with its goodbye command; the node's exit code."""
    to_menu(caller)
    caller.proc.send("G")
    return caller.finish()


def raw_output(caller):
    """The bytes the node sends from now on, as a list that grows; for
    checks that a plain-text caller gets no escape codes."""
    raw = []
    feed = caller.stream.feed
    caller.stream.feed = lambda data: (raw.append(bytes(data)), feed(data))
    return raw


def log_on(caller, name, password):
    caller.answer(LOGIN, name + "\r")
    caller.answer(PASSWORD_FOR, password + "\r")


class MailSink:
    """An aiosmtpd server on an ephemeral loopback port, in a thread; the
    messages it receives are kept as (envelope recipients, parsed message)."""

    def __init__(self, login=None):
        from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
        import email

        self.messages = []
        sink = self

        class Handler:
            async def handle_DATA(self, server, session, envelope):
                raw = envelope.original_content or envelope.content
                sink.messages.append((envelope.rcpt_tos, email.message_from_bytes(raw)))
                return "250 OK"

        self.loop = asyncio.new_event_loop()
        ready = threading.Event()

        def run():
            asyncio.set_event_loop(self.loop)
            kwargs = {"hostname": "mail.test"}
            if login:
                def check(server, session, envelope, mechanism, data):
                    ok = isinstance(data, LoginPassword) and (data.login, data.password) == \
                        (login[0].encode(), login[1].encode())
                    return AuthResult(success=ok)
                kwargs.update(authenticator=check, auth_require_tls=False, auth_required=True)
            def make():
                # Log-in without TLS is what these tests want on loopback.
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    return SMTP(Handler(), **kwargs)
            self.server = self.loop.run_until_complete(self.loop.create_server(
                make, "127.0.0.1", 0))
            self.port = self.server.sockets[0].getsockname()[1]
            ready.set()
            self.loop.run_forever()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        ready.wait(10)

    def wait(self, count=1, timeout=20):
        end = time.time() + timeout
        while len(self.messages) < count and time.time() < end:
            time.sleep(0.05)
        return self.messages

    def close(self):
        def stop():
            self.server.close()
            self.loop.stop()
        self.loop.call_soon_threadsafe(stop)
        self.thread.join(10)
        self.loop.close()


def menu_file(title, prompt, items):
    """A menu file in the theme's menu layout, built on the header and the
    first item of the default main menu. items: (hot key, text, command,
    data) for one command each."""
    main = open(os.path.join(os.environ.get("KELVOX_SOURCE", os.path.join(os.path.dirname(__file__), "..", "..")),
                             "install", "themes", "default", "menus", "main.mnu")).read().split("\n")
    header = main[:14]
    header[0] = title
    header[7] = prompt
    template = main[14:14 + 29]
    lines = list(header)
    for n, (key, text, cmd, data) in enumerate(items, 1):
        item = list(template)
        item[0], item[1], item[2], item[3] = "(%s) %s" % (key, text), text, text, key
        item[9] = str(n)           # ID
        item[22] = "1"             # one command
        item[23], item[24], item[25] = cmd, "", data
        lines += item
    return "\n".join(lines) + "\n"


def install_menu(root, name, text):
    with open(os.path.join(root, "themes", "default", "menus", name + ".mnu"), "w") as f:
        f.write(text)
