"""A BBS root for the node tests: made by the installer, then adjusted.

Changes to kelvox.dat are written here byte by byte at the offsets of the
system configuration record (8192 bytes), not through our own writer, so a
test that reads them back through kelvox checks the loader too.
"""
import datetime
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


def add_asan_options(env, options):
    """Adds sanitizer options to those env already has (a later option wins),
    so an outer runner's own (such as the link-order check turned off under
    a preloaded faketime) stay in force."""
    have = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = have + ":" + options if have else options
    return env


# A fixed clock for the cases that compare a date the node took with one of
# their own: the node runs under libfaketime from noon of this day, so no
# midnight falls between the two.
FIXED_DAY = datetime.date(2026, 6, 17)
FIXED_CLOCK = FIXED_DAY.isoformat() + " 12:00:00"
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def at_clock(env, clock):
    """env for a program whose clock starts at clock ("YYYY-MM-DD hh:mm:ss")
    and runs on; file times and the monotonic clock stay real."""
    env["LD_PRELOAD"] = FAKETIME_LIB
    env["FAKETIME"] = "@" + clock
    env["NO_FAKE_STAT"] = "1"
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
    # The preloaded clock library comes before the sanitizer runtime.
    return add_asan_options(env, "verify_asan_link_order=0")


def node_env():
    env = dict(os.environ)
    env.pop("kelvoxbbs", None)
    env["TERM"] = "xterm"
    # The sanitizers must not turn a leak report into a changed exit code
    # of a node that was killed on purpose.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    return env


# Whether a program on a pseudo-terminal sits in its key wait, read from
# /proc: the system call it is blocked in (x86-64 numbers: poll, ppoll,
# select, pselect6, read) and the count of its voluntary waits. A poll shorter
# than KEY_WAIT_MS is the wait for the rest of an escape sequence, not for the
# caller's next key.
KEY_WAIT_MS = 100
IDLE_PROOF = os.uname().machine == "x86_64" and os.path.exists("/proc/self/syscall")


def key_wait_count(pid):
    """The program's count of voluntary waits while it sits in a key wait,
    else None."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        with open("/proc/%d/status" % pid) as f:
            switches = [l for l in f if l.startswith("voluntary_ctxt_switches")]
    except OSError:
        return None
    if not fields or not fields[0].isdigit() or not switches:
        return None
    call = int(fields[0])
    args = [int(a, 16) for a in fields[1:7]]
    if call == 7:        # poll(fds, n, timeout ms)
        timeout = args[2] & 0xFFFFFFFF
        waiting = timeout >= 0x80000000 or timeout >= KEY_WAIT_MS
    elif call == 23:     # select(n, r, w, x, timeval)
        waiting = args[4] == 0
    elif call in (271, 270):  # ppoll, pselect6 without a time limit
        waiting = (args[2] if call == 271 else args[4]) == 0
    elif call == 0:      # a blocking read of the terminal
        waiting = args[0] == 0
    else:
        waiting = False
    return int(switches[0].split()[1]) if waiting else None


def pump_until_idle(proc, show, pid, seconds, quiet=0.05, least=0.1):
    """Passes what the program writes on proc (a pexpect child, or what reads
    like one) to show(bytes) for up to seconds, returning at its end or as
    soon as the program (pid) waits for a key with all it drew read: the
    same key wait seen for quiet seconds with no output, and either a wait
    begun since the call or least seconds gone (keys sent just before may
    not have reached it yet)."""
    def read(timeout):
        try:
            data = proc.read_nonblocking(65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return b""
        except pexpect.EOF:
            return None
        show(data)
        return data

    start = time.time()
    end = start + seconds
    first = key_wait_count(pid) if pid and IDLE_PROOF else None
    held = None
    while True:
        now = time.time()
        data = read(max(0.005, min(0.02, end - now)))
        if data is None:
            return
        now = time.time()
        if now >= end:
            return
        if data or not pid or not IDLE_PROOF:
            held = None
            continue
        count = key_wait_count(pid)
        if count is None:
            held = None
        elif held is None or held[0] != count:
            held = (count, now)
        elif now - held[1] >= quiet and (count != first or now - start >= least):
            return


ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[78]")
PARTIAL = re.compile(rb"\x1b(\[[0-9;?]*)?$")


class Caller:
    """A kelvox node on a pseudo-terminal. The screen is read through pyte;
    expect() also keeps a transcript, so a prompt shown twice is found
    twice. Other tests derive their callers from it (a telnet client in
    place of the node): they set screen, stream, transcript, mark and proc
    themselves."""

    def __init__(self, root, *args, cols=80, rows=25, clock=None):
        self.root = root
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.transcript = ""
        self.mark = 0
        env = node_env() if clock is None else at_clock(node_env(), clock)
        self.proc = pexpect.spawn(kelvox_binary(), list(args), cwd=root, env=env,
                                  dimensions=(rows, cols), timeout=20)
        # The node itself is on the terminal, so its key wait can be seen.
        self.node_on_pty = True

    def pump(self, seconds=0.1):
        """Shows what the node sends for up to seconds; returns sooner once
        the node waits for a key with all it drew shown, or has ended."""
        if self.proc.closed:
            return
        pid = self.proc.pid if getattr(self, "node_on_pty", False) else None
        pump_until_idle(self.proc, self.show, pid, seconds)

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
