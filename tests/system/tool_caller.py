"""A test program of tests/tools (io_driver, ui_driver) on a pseudo-terminal,
its screen read through pyte. The program runs the steps given on its
command line on a root made by the installer and writes each step's result
as a line to a result file."""
import codecs
import os
import termios
import time

import pexpect
import pyte

import kelvox_root as kr


class ToolCaller:
    def __init__(self, program, root, *steps, cols=80, rows=25, utf8=False, ansi=True, options=(),
                 screen=pyte.Screen):
        self.results = os.path.join(root, "results-%d-%s.txt" % (os.getpid(), program))
        self.screen = screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8" if utf8 else "cp437")()
        self.raw = b""
        args = [root, self.results, "ansi=%d" % ansi, "utf8=%d" % utf8, *options, *steps]
        self.proc = pexpect.spawn(os.path.join(os.environ["KELVOX_BUILD"], "bin", program),
                                  args, env=kr.node_env(), dimensions=(rows, cols), timeout=20)

    def pump(self, seconds=0.1):
        """Shows the program's output for up to seconds; returns sooner once
        it waits for a key with all it drew shown, or has ended."""
        kr.pump_until_idle(self.proc, self.show, self.proc.pid, seconds)

    def show(self, data):
        self.raw += data
        self.stream.feed(self.decoder.decode(data))

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def row(self, y):
        return self.screen.display[y - 1].rstrip()

    def wait_for(self, needle, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if needle in "\n".join(self.screen.display):
                return True
            if not self.proc.isalive():
                self.pump(0.05)
                return needle in "\n".join(self.screen.display)
        return False

    def type(self, keys):
        # Keys sent before the program takes the terminal raw go through the
        # cooked start-up mode, which reads a carriage return as a line feed.
        end = time.time() + 20
        while time.time() < end and self.proc.isalive():
            try:
                if not termios.tcgetattr(self.proc.child_fd)[3] & termios.ICANON:
                    break
            except termios.error:
                break
            self.pump(0.02)
        self.proc.send(keys)

    def finish(self):
        """The results once the program has ended."""
        end = time.time() + 20
        while self.proc.isalive() and time.time() < end:
            self.pump(0.05)
        self.pump(0.05)
        self.proc.close()
        assert self.proc.exitstatus == 0
        with open(self.results, encoding="cp437") as f:
            lines = f.read().splitlines()
        os.remove(self.results)
        assert lines[-1] == "done"
        return lines[:-1]
