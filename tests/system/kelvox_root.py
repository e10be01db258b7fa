"""A small BBS root for the node tests, written from the record layouts.

kelvox.dat is built here byte by byte from the offsets of the system
configuration record (8192 bytes), not by our own writer, so a test that
reads it through kelvox checks the loader too.
"""
import os
import struct
import time

import pexpect
import pyte

CONFIG_SIZE = 8192
DATA_VERSION = "1.12 A47"

# Offsets of the configuration fields the node uses (text fields are a
# length byte and the characters).
OFF = {
    "DataVersion": (0, 8),
    "SystemPath": (17, 80),
    "DataPath": (98, 80),
    "LogPath": (179, 80),
    "MsgsPath": (260, 80),
    "ThemePath": (341, 80),
    "SemaphorePath": (584, 80),
    "DefaultStartMenu": (1167, 20),
    "DefaultTheme": (1188, 20),
    "QwkLocalPath": (4974, 80),
}
LOGIN_TIME = 1270        # byte
LOGIN_ATTEMPTS = 1271    # byte
NEW_USER_SECURITY = 1945 # u16
MAX_NODES = 5489         # byte
PW_STORAGE = 5751        # byte
PW_ITERATIONS = 5752     # i32

USER_SIZE = 1536
MBASE_SIZE = 768

PROMPT_LOGIN = "Enter your name or NEW: "
PRELOGON_TEXT = "Welcome to the test system"


def config_record(root, **over):
    rec = bytearray(CONFIG_SIZE)
    paths = {
        "SystemPath": root + "/",
        "DataPath": root + "/data/",
        "LogPath": root + "/logs/",
        "MsgsPath": root + "/msgs/",
        "ThemePath": root + "/themes/",
        "SemaphorePath": root + "/semaphore/",
        "QwkLocalPath": root + "/qwk/",
        "DataVersion": DATA_VERSION,
        "DefaultStartMenu": "main",
        "DefaultTheme": "default",
    }
    paths.update({k: v for k, v in over.items() if k in OFF})
    for name, text in paths.items():
        off, size = OFF[name]
        data = text.encode("cp437")[:size]
        rec[off] = len(data)
        rec[off + 1:off + 1 + len(data)] = data
    rec[LOGIN_TIME] = over.get("LoginTime", 10)
    rec[LOGIN_ATTEMPTS] = over.get("LoginAttempts", 3)
    struct.pack_into("<H", rec, NEW_USER_SECURITY, over.get("NewUserSecurity", 20))
    rec[MAX_NODES] = over.get("MaxNodes", 3)
    rec[PW_STORAGE] = over.get("PWStorage", 2)
    struct.pack_into("<i", rec, PW_ITERATIONS, over.get("PWIterations", 1000))
    return bytes(rec)


def prompts_text():
    lines = ["; prompts of the test theme"]
    for n in range(555):
        text = "prompt %d" % n
        if n == 0:
            text = "|CR|09" + PROMPT_LOGIN + "|14"
        elif n == 150:
            text = "Local Telnet RLogin SSH Web Other"
        lines.append("%03d %s" % (n, text))
    return "\n".join(lines) + "\n"


def make_root(root, with_mbases=True, **over):
    """Writes a root into the folder root (made when missing)."""
    os.makedirs(root, exist_ok=True)
    for sub in ("data", "logs", "msgs", "semaphore", "qwk", "themes/default/text",
                "themes/default/menus"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    with open(os.path.join(root, "kelvox.dat"), "wb") as f:
        f.write(config_record(root, **over))
    # The program file whose owner the node takes on.
    open(os.path.join(root, "kelvox"), "wb").close()
    theme = os.path.join(root, "themes", "default")
    with open(os.path.join(theme, "theme.ini"), "w") as f:
        f.write("[Info]\nName=Test theme\n")
    with open(os.path.join(theme, "prompts.txt"), "w") as f:
        f.write(prompts_text())
    with open(os.path.join(theme, "text", "prelogon.asc"), "w") as f:
        f.write(PRELOGON_TEXT + "\r\n")
    if with_mbases:
        rec = bytearray(MBASE_SIZE)
        struct.pack_into("<H", rec, 0, 1)
        name = b"E-mail"
        rec[2] = len(name)
        rec[3:3 + len(name)] = name
        with open(os.path.join(root, "data", "mbases.dat"), "wb") as f:
            f.write(rec)
    return root


def kelvox_binary():
    return os.path.join(os.environ["KELVOX_BUILD"], "bin", "kelvox")


def node_env():
    env = dict(os.environ)
    env.pop("kelvoxbbs", None)
    env["TERM"] = "xterm"
    # The sanitizers must not turn a leak report into a changed exit code
    # of a node that was killed on purpose.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    return env


class Node:
    """A kelvox process on a pseudo-terminal, its screen read through pyte."""

    def __init__(self, root, *args, cols=80, rows=25):
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.proc = pexpect.spawn(kelvox_binary(), list(args), cwd=root, env=node_env(),
                                  dimensions=(rows, cols), timeout=20)

    def pump(self, seconds=0.2):
        end = time.time() + seconds
        while True:
            try:
                data = self.proc.read_nonblocking(65536, timeout=max(0.01, end - time.time()))
                self.stream.feed(data)
            except (pexpect.TIMEOUT, pexpect.EOF):
                pass
            if time.time() >= end:
                return

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, needle, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.1)
            if needle in self.text():
                return True
            if not self.proc.isalive():
                self.pump(0.1)
                return needle in self.text()
        return False

    def send(self, text):
        self.proc.send(text)

    def wait_exit(self, timeout=20):
        end = time.time() + timeout
        while self.proc.isalive() and time.time() < end:
            self.pump(0.1)
        self.pump(0.1)
        self.proc.close()
        return self.proc.exitstatus if self.proc.exitstatus is not None else -self.proc.signalstatus
