"""Key decoding against the key strings of real terminal types (terminfo) and,
end to end, against keys that tmux types into the console demo."""
import re
import shutil
import subprocess
import time

import pytest

from console_screens import Shadow

# PC codes (after the 0 of an extended key) for what a terminfo capability
# means. F13-F20 are the shifted F3-F10 of the Linux console convention.
PC_CODE = {
    "kcuu1": 72, "kcud1": 80, "kcuf1": 77, "kcub1": 75, "khome": 71, "kend": 79,
    "kpp": 73, "knp": 81, "kich1": 82, "kdch1": 83,
    **{"kf%d" % n: 58 + n for n in range(1, 11)},
    "kf11": 133, "kf12": 134,
    **{"kf%d" % n: 73 + n for n in range(13, 21)},
}

# Where the decoder's table gives something else for a terminal's string.
NO_KEY = {("rxvt", "kf1"), ("rxvt", "kf3"), ("rxvt", "kf4")}  # [11~ [13~ [14~ give no key
NOT_DECODED = {("rxvt", "khome"), ("rxvt", "kend")}  # [7~ [8~: the bytes come back as keys
NOT_DECODED |= {("xterm", "kf%d" % n) for n in range(13, 17)}  # modifier forms such as [1;2P
# xterm's shifted F5-F8 ([15;2~ ...): the byte after two digits closes the
# sequence, so F5-F8 come out, then the "2~" as keys.
UNSHIFTED = {("xterm", "kf%d" % n): 58 + n - 12 for n in range(17, 21)}


def terminfo_keys(term):
    """{capability: bytes} of the key strings of a terminal type."""
    text = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True, check=True).stdout
    keys = {}
    for line in text.splitlines():
        m = re.match(r"\s+(k[a-z0-9]+)=(.*),$", line)
        if m:
            keys[m.group(1)] = unescape(m.group(2))
    return keys


def unescape(s):
    out, i = bytearray(), 0
    while i < len(s):
        c = s[i]
        if c == "\\":
            n = s[i + 1]
            if n in "Ee":
                out.append(27)
            elif n.isdigit():
                out.append(int(s[i + 1:i + 4], 8))
                i += 2
            else:
                out.extend({"n": b"\n", "r": b"\r", "t": b"\t", "b": b"\b", "s": b" "}.get(n, n.encode()))
            i += 2
        elif c == "^":
            n = s[i + 1]
            out.append(127 if n == "?" else ord(n.upper()) & 0x1F)
            i += 2
        else:
            out.append(ord(c))
            i += 1
    return bytes(out)


def decode(bin_dir, data):
    run = subprocess.run([str(bin_dir / "key_decode")], input=data, capture_output=True, check=True, timeout=30)
    return [int(v) for v in run.stdout.split()]


@pytest.mark.parametrize("term", ["xterm", "vt220", "linux", "screen", "rxvt"])
def test_terminfo_key_strings_decode_to_pc_codes(bin_dir, term):
    keys = terminfo_keys(term)
    tried = 0
    for cap, expected_code in PC_CODE.items():
        if cap not in keys:
            continue
        tried += 1
        got = decode(bin_dir, keys[cap])
        if (term, cap) in NO_KEY:
            want = [0]  # READKEY gives 0 with nothing queued
        elif (term, cap) in NOT_DECODED:
            want = list(keys[cap])
        elif (term, cap) in UNSHIFTED:
            want = [0, UNSHIFTED[term, cap], ord("2"), ord("~")]
        else:
            want = [0, expected_code]
        assert got == want, (term, cap, keys[cap])
    assert tried >= 18
    # The backspace key: ^H as it is; DEL is Delete here, as standard output
    # is no terminal.
    assert decode(bin_dir, keys["kbs"]) == ([8] if keys["kbs"] == b"\b" else [0, 83])


def test_all_key_strings_of_a_terminal_in_one_stream(bin_dir):
    keys = terminfo_keys("linux")
    caps = [c for c in PC_CODE if c in keys]
    got = decode(bin_dir, b"a".join(keys[c] for c in caps))
    want = []
    for n, c in enumerate(caps):
        if n:
            want.append(ord("a"))
        want += [0, PC_CODE[c]]
    assert got == want


@pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed")
def test_tmux_send_keys_end_to_end(bin_dir, tmp_path):
    sock, dump = tmp_path / "tmux.sock", tmp_path / "demo.shadow"
    tmux = ["tmux", "-S", str(sock)]
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "HOME": str(tmp_path)}
    cmd = "%s --shadow %s" % (bin_dir / "console_demo", dump)
    subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", cmd], check=True, env=env)
    try:
        def shadow_after(n):
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                if dump.exists() and Shadow.load(dump).number >= n:
                    return Shadow.load(dump)
                time.sleep(0.05)
            raise AssertionError("the demo did not answer key %d" % n)

        shadow_after(1)
        sent = [("Up", "Key: extended 72"), ("F1", "Key: extended 59"), ("Home", "Key: extended 71"),
                ("x", "Key: 120"), ("M-x", "Key: extended 45"), ("F12", "Key: extended 134"),
                ("PageDown", "Key: extended 81"), ("DC", "Key: extended 83")]
        for n, (key, _) in enumerate(sent, start=2):
            subprocess.run(tmux + ["send-keys", "-t", "0", key], check=True, env=env)
            shadow_after(n)
        shadow = shadow_after(len(sent) + 1)
        lines = [shadow.text(y).rstrip() for y in range(14, 14 + len(sent))]
        assert lines == [text for _, text in sent]
        pane = subprocess.run(tmux + ["capture-pane", "-p", "-t", "0"], capture_output=True, text=True,
                              check=True, env=env).stdout.splitlines()
        assert [line.rstrip() for line in pane[13:13 + len(sent)]] == lines
    finally:
        subprocess.run(tmux + ["kill-server"], env=env)
