"""The console's shadow against pyte, an independent terminal emulator.

Streams go through term_feed (the ANSI emulator driving the console, as a
node's terminal layer does). Two comparisons each time:
- pyte fed the same stream must show what the shadow holds, except where the
  emulator is meant to differ from a VT-style terminal (DEPARTURES below);
- pyte fed what the console actually wrote must show the shadow exactly: that
  is what the caller's terminal displays.
"""
import os
import random
import struct
import subprocess
import time

import pexpect
import pyte
import pytest

from console_screens import AnsiSysScreen, AnsiSysStream, Shadow, VtScreen, differences

ESC = b"\x1b"
HOME_CLEAR = b"\x1b[1;1H\x1b[2J\x1b[1;1H"  # what the console sends as it is created


def feed(bin_dir, tmp_path, stream, utf8=False, cols=80, rows=25):
    """Runs term_feed; gives the shadow and the bytes sent to the terminal."""
    src, out, dump = tmp_path / "in", tmp_path / "out", tmp_path / "shadow"
    src.write_bytes(stream)
    args = [str(bin_dir / "term_feed"), "--cols", str(cols), "--rows", str(rows)]
    if utf8:
        args.append("--utf8")
    subprocess.run(args + [str(src), str(out), str(dump)], check=True, timeout=30)
    shadow = Shadow.load(dump)
    return shadow, out.read_bytes()[:shadow.number]


def pyte_of_input(stream, cols, rows):
    """pyte fed the stream itself; LF also returns the carriage, as the
    emulator supplies the CR a bare LF lacks."""
    screen = AnsiSysScreen(cols, rows)
    screen.set_mode(pyte.modes.LNM)
    AnsiSysStream(screen).feed(stream.decode("cp437"))
    return screen


def pyte_of_output(output, cols, rows, utf8):
    screen = VtScreen(cols, rows)
    if utf8:
        pyte.ByteStream(screen).feed(output)
    else:
        pyte.Stream(screen).feed(output.decode("cp437"))
    return screen


def check_both(bin_dir, tmp_path, stream, cols=80, rows=25):
    for utf8 in (False, True):
        shadow, output = feed(bin_dir, tmp_path, stream, utf8, cols, rows)
        assert differences(shadow, pyte_of_input(stream, cols, rows)) == [], ("input", utf8)
        real = pyte_of_output(output, cols, rows, utf8)
        assert differences(shadow, real) == [], ("output", utf8)
        assert (real.cursor.x + 1, real.cursor.y + 1) == (shadow.cursor_x, shadow.cursor_y)
    return shadow


HAND_WRITTEN = {
    "movement": b"\x1b[5;10Hx\x1b[3Ay\x1b[2Bz\x1b[4Cw\x1b[7Dv\x1b[Hh\x1b[99;999H\x1b[1Dc\x1b[;5Hs\x1b[0;0H0",
    "erase": b"\x1b[44m\x1b[2J\x1b[H" + b"abcdefghij" * 3 + b"\x1b[1;5H\x1b[K\x1b[2;3H\x1b[0K\x1b[41m\x1b[3;1H\x1b[K",
    "sgr": b"\x1b[1;33;44mA\x1b[0mB\x1b[31mC\x1b[1mD\x1b[5mE\x1b[42mF\x1b[mG\x1b[0;1;30;47mH\x1b[;36mI",
    "tabs_at_stops": b"\t\tA\x1b[1;73H\tCD\r\n\t\t\tE",
    "wrap": b"\x1b[3;75H" + b"0123456789" * 2 + b"\r\n" + b"x" * 200 + b"!",
    "scroll": b"\x1b[1;37;41m" + b"".join(b"line %d\r\n" % i for i in range(40)) + b"\x1b[0mend",
    "scroll_bare_lf": b"".join(b"row %d\n" % i for i in range(30)),
    "bottom_right_then_text": b"\x1b[25;79Hab" + b"c" * 5,
    "save_restore": b"\x1b[10;20H\x1b[sHERE\x1b[1;1Htop\x1b[uback\x1b[24;1H\x1b[s\x1b[5;5H\x1b[u!",
    "cp437_art": b"\x1b[0;1;36m\xc9" + b"\xcd" * 20 + b"\xbb\r\n\xba\x1b[0;31m \xb0\xb1\xb2\xdb \x1b[1;36m\xba\r\n",
    "backspace": b"abc\x08\x08X\r\x08Y\x1b[5;1H\x08Z",
    "passed_through": b"\x1b[?25lhidden cursor\x1b[?25h\x1b[6n\x1b[n.",
}


@pytest.mark.parametrize("name", sorted(HAND_WRITTEN))
def test_hand_written_streams_agree_with_pyte(bin_dir, tmp_path, name):
    check_both(bin_dir, tmp_path, HAND_WRITTEN[name])


def test_other_screen_sizes(bin_dir, tmp_path):
    stream = b"\x1b[1;32m" + b"wide " * 60 + b"\x1b[99;200H\x1b[D#" + b"".join(b"\r\n%d" % i for i in range(70))
    check_both(bin_dir, tmp_path, stream, cols=132, rows=43)
    check_both(bin_dir, tmp_path, stream, cols=160, rows=60)


def random_stream(rng, cols, rows, ops=300):
    """A random stream that a VT-style terminal and the emulator must show
    alike: it keeps to the common sequences, puts tabs only on tab stops, and
    never leaves the cursor in a VT's pending-wrap state (see DEPARTURES)."""
    screen = AnsiSysScreen(cols, rows)
    screen.set_mode(pyte.modes.LNM)
    st = AnsiSysStream(screen)
    out = bytearray()

    def emit(b):
        out.extend(b)
        st.feed(b.decode("cp437"))

    printable = [c for c in range(32, 256) if c != 127]
    num = lambda hi: b"" if rng.random() < 0.15 else str(rng.randint(0, hi)).encode()
    for _ in range(ops):
        r = rng.random()
        if r < 0.30:
            emit(bytes(rng.choice(printable) for _ in range(rng.randint(1, 40))))
            if screen.cursor.x == cols:
                emit(bytes([rng.choice(printable)]))
        elif r < 0.40:
            emit(ESC + b"[" + num(rows + 5) + (b";" + num(cols + 10) if rng.random() < 0.8 else b"") + rng.choice([b"H", b"f"]))
        elif r < 0.52:
            emit(ESC + b"[" + num(30) + rng.choice([b"A", b"B", b"C", b"D"]))
        elif r < 0.66:
            codes = [0, 1, 5] + list(range(30, 38)) + list(range(40, 48))
            emit(ESC + b"[" + b";".join(str(rng.choice(codes)).encode() for _ in range(rng.randint(0, 4))) + b"m")
        elif r < 0.76:
            emit(rng.choice([b"\r\n", b"\n", b"\r", b"\x08", b"\r\n\r\n"]))
        elif r < 0.80:
            if screen.cursor.x % 8 == 0:
                emit(b"\t")
        elif r < 0.85:
            emit(rng.choice([ESC + b"[K", ESC + b"[0K"]))
        elif r < 0.87:
            emit(rng.choice([ESC + b"[2J" + ESC + b"[H", ESC + b"[H" + ESC + b"[J"]))
        elif r < 0.93:
            emit(rng.choice([ESC + b"[s", ESC + b"[u"]))
        else:
            emit(rng.choice([ESC + b"[6n", ESC + b"[?25l", ESC + b"[?25h", b"\x00"]))
    return bytes(out)


@pytest.mark.parametrize("seed", range(12))
def test_random_streams_agree_with_pyte(bin_dir, tmp_path, seed):
    rng = random.Random(seed)
    cols, rows = rng.choice([(80, 25), (80, 24), (132, 50)])
    check_both(bin_dir, tmp_path, random_stream(rng, cols, rows), cols, rows)


# Where the emulator is meant to differ from a VT-style terminal such as
# pyte: (name, stream, check of the shadow). Each entry also shows that pyte
# does otherwise, so the list stays honest.
DEPARTURES = [
    # A tab moves 8 columns; there are no tab stops.
    ("tab_without_stops", b"ab\tX", lambda s: s.cell(11, 1)[0] == ord("X")),
    # ESC [ J clears the whole window and homes the cursor, whatever its parameter.
    ("erase_display_any_param", b"top\x1b[5;5Hmid\x1b[1JX", lambda s: s.text(1).startswith("X  ") and s.cell(5, 5)[0] == 32),
    # ESC [ K clears from the cursor to the end of the line, whatever its parameter.
    ("erase_line_any_param", b"abcdef\x1b[1;3H\x1b[2K", lambda s: s.text(1).startswith("ab   ")),
    # A form feed clears the screen.
    ("form_feed_clears", b"old\x0cnew", lambda s: s.text(1).startswith("new ")),
    # Bytes 14 and 15 show as X instead of switching character sets.
    ("shift_bytes_show_x", b"\x0ea\x0f", lambda s: s.text(1).startswith("XaX")),
    # Other control bytes are CP437 glyphs in the shadow (a terminal ignores them).
    ("control_glyphs", b"\x01\x07\x1f", lambda s: [s.cell(x, 1)[0] for x in (1, 2, 3)] == [1, 7, 31]),
    # Only CSI sequences are understood: ESC 7, ESC 8, ESC M, ESC D are dropped.
    ("non_csi_dropped", b"\x1b[3;3H\x1b7\x1b[1;1H\x1b8X\x1bMY", lambda s: s.cell(1, 1)[0] == ord("X") and s.cell(2, 1)[0] == ord("Y")),
    # Reverse swaps the colours once and loses the brightness.
    ("reverse_loses_bright", b"\x1b[1;33;44m\x1b[7mR", lambda s: s.cell(1, 1)[1] == 0x61),
    # SGR 22, 39 and 49 are ignored.
    ("sgr_resets_ignored", b"\x1b[1;31;42m\x1b[22;39;49mQ", lambda s: s.cell(1, 1)[1] == 0x2C),
    # ESC [ M starts ANSI music (not delete line); the first non-music byte is lost.
    ("music_not_delete_line", b"a\r\n\x1b[Mhello", lambda s: s.text(2).startswith("ello")),
    # A sequence broken by a control byte drops that byte too.
    ("control_byte_abandons", b"x\x1b[1\ry", lambda s: s.text(1).startswith("xy")),
    # Writing the last column wraps at once, so a CR after it stays on the new row.
    ("immediate_wrap", b"\x1b[3;80HZ\rW", lambda s: s.cell(1, 4)[0] == ord("W")),
]


@pytest.mark.parametrize("name,stream,check", DEPARTURES, ids=[d[0] for d in DEPARTURES])
def test_documented_departures_from_a_vt_terminal(bin_dir, tmp_path, name, stream, check):
    shadow, output = feed(bin_dir, tmp_path, stream)
    assert check(shadow), name
    assert differences(shadow, pyte_of_input(stream, 80, 25)) != [], "pyte agrees, so this is no departure"


def test_utf8_mode_matches_iconv(bin_dir, tmp_path):
    high = bytes(range(128, 256))
    _, output = feed(bin_dir, tmp_path, high, utf8=True)
    want = subprocess.run(["iconv", "-f", "CP437", "-t", "UTF-8"], input=high, capture_output=True, check=True).stdout
    assert output.startswith(HOME_CLEAR)
    assert output[len(HOME_CLEAR):] == want
    _, raw = feed(bin_dir, tmp_path, high, utf8=False)
    assert raw[len(HOME_CLEAR):] == high


# The demonstration program on a real pseudo-terminal, its screen read by pyte.

def demo_session(bin_dir, tmp_path, utf8, rows=25, cols=80):
    dump = tmp_path / "demo.shadow"
    args = ["--shadow", str(dump)] + (["--utf8"] if utf8 else [])
    child = pexpect.spawn(str(bin_dir / "console_demo"), args, dimensions=(rows, cols))
    screen = VtScreen(cols, rows)
    stream = pyte.ByteStream(screen) if utf8 else pyte.Stream(screen)

    def drain(timeout):
        try:
            while True:
                data = child.read_nonblocking(65536, timeout=timeout)
                stream.feed(data if utf8 else data.decode("cp437"))
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass

    def wait_for(n):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if dump.exists():
                shadow = Shadow.load(dump)
                if shadow.number >= n:
                    break
            drain(0.02)  # keep reading so the demo never waits on a full pty
        else:
            raise AssertionError("the demo did not update its shadow")
        # The output was flushed before the dump was written: it is all here.
        drain(0.1)
        return shadow

    return child, screen, wait_for


@pytest.mark.parametrize("utf8", [False, True], ids=["cp437", "utf8"])
def test_demo_on_a_pty_matches_its_shadow(bin_dir, tmp_path, utf8):
    child, screen, wait_for = demo_session(bin_dir, tmp_path, utf8)
    shadow = wait_for(1)
    assert differences(shadow, screen) == []
    assert "Boxes in colour" in shadow.text(5)
    # Keys, a pop-up over a saved region, its restore, and enough keys to
    # scroll the echo window above the status line.
    keys = ["\x1b[A", "p", "x", "r"] + list("abcdefghijklmnop") + ["\x1bOP", "\x1b[5~"]
    for n, key in enumerate(keys, start=2):
        child.send(key)
        shadow = wait_for(n)
        assert differences(shadow, screen) == [], (n, key)
        if key == "p":
            assert "Saved screen region" in shadow.text(7)
        if key == "r":
            assert "Double frame" in shadow.text(5) and "Saved" not in shadow.text(7)
    assert "p pop-up" in shadow.text(25)  # kept while the window scrolled
    assert "extended 73" in shadow.text(23)
    child.send("q")
    child.expect(pexpect.EOF, timeout=20)
