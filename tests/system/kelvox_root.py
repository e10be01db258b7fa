"""A BBS root for the node tests: made by the installer, then adjusted.

Changes to kelvox.dat are written here byte by byte at the offsets of the
system configuration record (8192 bytes), not through our own writer, so a
test that reads them back through kelvox checks the loader too.
"""
import os
import re
import signal
import struct
import subprocess
import time

import pexpect
import pyte

# Offsets of the configuration fields the tests change. Text fields are a
# length byte and the characters.
TEXT = {
    "DataVersion": (0, 8),
    "DefaultStartMenu": (1167, 20),
}
BYTE = {"AskEmulation": 1209, "ConfigTheme": 1248, "LoginAttempts": 1271, "AskCodePage": 2007, "MaxNodes": 5489,
        "PWStorage": 5751}
INT32 = {"PWIterations": 5752}

USER_SIZE = 1536

# What the default theme shows on the way to the log-on prompt (prompt 0 and
# the display file "prelogon"), as the least terminal layer sends it.
PROMPT_LOGIN = "Name or user number: "
PRELOGON_TEXT = "Welcome! Please log on with your name or user number."


def patch_config(root, **fields):
    path = os.path.join(root, "kelvox.dat")
    with open(path, "r+b") as f:
        rec = bytearray(f.read())
        for name, value in fields.items():
            if name in TEXT:
                off, size = TEXT[name]
                data = value.encode("cp437")[:size]
                rec[off] = len(data)
                rec[off + 1:off + 1 + size] = data.ljust(size, b"\0")
            elif name in BYTE:
                rec[BYTE[name]] = value
            else:
                struct.pack_into("<i", rec, INT32[name], value)
        f.seek(0)
        f.write(rec)


def make_root(root, nodes=3, **fields):
    """Installs a root into the folder root with nodes nodes. The caller goes
    straight to the log-on prompt: a plain text terminal is taken for granted
    (no probe, no question) and the code page stays as the start-up set it."""
    subprocess.run([os.path.join(os.environ["KELVOX_BUILD"], "bin", "kinstall"), "--nodes",
                    str(nodes), root], check=True, capture_output=True, timeout=60)
    settings = {"AskEmulation": 4, "AskCodePage": 0}
    settings.update(fields)
    patch_config(root, **settings)
    return root


def own_program_file(root, uid, gid):
    """Makes "kelvox" in the root a plain file of that owner (the installer
    links it to the program, whose owner must not change)."""
    path = os.path.join(root, "kelvox")
    os.remove(path)
    open(path, "wb").close()
    os.chown(path, uid, gid)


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


ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[78]")
PARTIAL = re.compile(rb"\x1b(\[[0-9;?]*)?$")


class Caller:
    """A kelvox node on a pseudo-terminal. The screen is read through pyte;
    expect() also keeps a transcript, so a prompt shown twice is found
    twice. Other tests derive their callers from it (a telnet client in
    place of the node): they set screen, stream, transcript, mark and proc
    themselves."""

    def __init__(self, root, *args, cols=80, rows=25):
        self.root = root
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.transcript = ""
        self.mark = 0
        self.proc = pexpect.spawn(kelvox_binary(), list(args), cwd=root, env=node_env(),
                                  dimensions=(rows, cols), timeout=20)

    def pump(self, seconds=0.1):
        if self.proc.closed:
            return
        end = time.time() + seconds
        while True:
            try:
                self.show(self.proc.read_nonblocking(65536, timeout=max(0.01, end - time.time())))
            except (pexpect.TIMEOUT, pexpect.EOF):
                pass
            if time.time() >= end:
                return

    def show(self, data):
        """Puts what the node sent on the screen and into the transcript."""
        self.stream.feed(data)
        # A control sequence split between two reads is stripped once
        # it is whole, so it never cuts a shown line in two.
        data = getattr(self, "pending", b"") + data
        cut = PARTIAL.search(data)
        self.pending = data[cut.start():] if cut else b""
        self.transcript += ANSI.sub(b"", data[:cut.start()] if cut else data).decode("cp437")

    def text(self):
        return "\n".join(self.screen.display)

    def expect(self, needle, timeout=20):
        """Waits until needle appears after the last thing expected."""
        end = time.time() + timeout
        while True:
            at = self.transcript.find(needle, self.mark)
            if at >= 0:
                self.mark = at + len(needle)
                return
            if time.time() >= end or not self.proc.isalive():
                self.pump(0.2)
                at = self.transcript.find(needle, self.mark)
                if at >= 0:
                    self.mark = at + len(needle)
                    return
                raise AssertionError("%r not shown; after the last step:\n%s" %
                                     (needle, self.transcript[self.mark:][-2000:]))
            self.pump(0.05)

    def expect_any(self, *needles, timeout=20):
        """Waits for the first of needles to appear; which one it was."""
        end = time.time() + timeout
        while True:
            found = [(at, n) for n in needles for at in [self.transcript.find(n, self.mark)] if at >= 0]
            if found:
                at, needle = min(found)
                self.mark = at + len(needle)
                return needle
            if time.time() >= end or not self.proc.isalive():
                raise AssertionError("none of %r shown; after the last step:\n%s" %
                                     (needles, self.transcript[self.mark:][-2000:]))
            self.pump(0.05)

    def answer(self, needle, keys):
        self.expect(needle)
        self.proc.send(keys)

    def seen(self, needle):
        """Whether needle was shown anywhere in the call."""
        self.pump(0.05)
        return needle in self.transcript

    def hang_up(self):
        """Ends the call from the caller's side; the node's exit code."""
        self.proc.kill(signal.SIGHUP)
        return self.finish()

    def finish(self, timeout=20):
        """Waits for the node to end; its exit code."""
        end = time.time() + timeout
        while self.proc.isalive() and time.time() < end:
            self.pump(0.1)
        self.pump(0.1)
        if self.proc.isalive():
            self.proc.terminate(force=True)
            raise AssertionError("the node did not end:\n" + self.transcript[-2000:])
        self.proc.close()
        return self.proc.exitstatus if self.proc.exitstatus is not None else -self.proc.signalstatus

    # Screen-based waits, for callers that look at what stands on the screen
    # rather than at the order things were shown in.
    def wait_for(self, needle, timeout=20):
        """Whether needle stands on the screen within timeout (or when the
        node has ended)."""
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
        """The node's exit code; a node still running after timeout is
        closed."""
        end = time.time() + timeout
        while self.proc.isalive() and time.time() < end:
            self.pump(0.1)
        self.pump(0.1)
        self.proc.close()
        return self.proc.exitstatus if self.proc.exitstatus is not None else -self.proc.signalstatus
