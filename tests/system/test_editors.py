"""Both message editors on a real node through the signature editor (AE):
the full-screen editor for a caller whose editor setting is Full, the line
editor for one whose setting is Line. What the caller saw is compared with
what autosig.dat holds afterwards."""
import os
import pathlib
import re
import struct
import time

import pexpect
import pytest

import general_support as gs
import logon_support as ls

MENU = [("E", "AE", ""), ("G", "GH", "")]
WORDS = ("the quick brown fox jumps over a lazy dog while seven tired wizards "
         "quietly hum old tunes near the silver lake and nobody minds at all "
         "because every evening ends with tea biscuits and long stories told twice").split()


@pytest.fixture
def root():
    r = ls.without_dictionary(gs.make_root(MENU))
    ls.add_user(r, "Ann", "Secret12")
    yield r
    ls.remove_root(r)


def signature(root, index=0):
    """The caller's signature lines from autosig.dat (SigOffset 1391, SigLines 1395)."""
    rec = ls.users(root)[index]
    offset, count = struct.unpack_from("<iB", rec, 1391)
    raw = open(gs.data(root, "autosig.dat"), "rb").read()
    lines, at = [], offset
    for _ in range(count):
        n = raw[at]
        lines.append(raw[at + 1:at + 1 + n].decode("cp437"))
        at += 1 + n
    return lines


def raw_after(caller, keys, seconds=0.5):
    """The bytes the node sends after keys, also fed to the screen."""
    caller.proc.send(keys)
    got = b""
    end = time.time() + seconds
    while time.time() < end:
        try:
            data = caller.proc.read_nonblocking(65536, timeout=0.05)
            got += data
            caller.stream.feed(data)
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass
    return got


def paragraph(length):
    text, i = "", 0
    while len(text) < length:
        text += ("" if not text else " ") + WORDS[i % len(WORDS)]
        i += 1
    return text[:length].rstrip()


def test_full_screen_editor_wraps_a_paragraph_and_saves_what_was_shown(root):
    ls.set_field(root, 0, "EditType", 1)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "E")
    ann.expect("Kelvox message editor")
    ann.expect("end of text")
    text = paragraph(200)
    for chunk in range(0, len(text), 20):
        ann.proc.send(text[chunk:chunk + 20])
        ann.pump(0.1)
    ann.pump(0.8)
    shown = [ann.screen.display[y][:79].rstrip() for y in range(3, 22)]
    used = [l for l in shown[:shown.index(next(l for l in shown if "end of text" in l))]]
    assert len(used) == 3, shown
    assert " ".join(used).split() == text.split()
    assert all(len(l) <= 79 for l in used)

    # Typing at the end of the line sends the character and the cursor move only.
    raw = raw_after(ann, "!")
    assert b"!" in raw and b"\x1b[K" not in raw, raw
    assert text.split()[-1].encode() not in raw, raw
    used[-1] += "!"

    ann.proc.send("\x1a")
    ann.expect("Command")
    ann.proc.send("S")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0
    assert signature(root) == used


def test_line_editor_wraps_backs_up_and_saves(root):
    ls.set_field(root, 0, "EditType", 0)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "E")
    ann.expect("columns. Type /")
    ann.pump(0.3)
    text = paragraph(100)
    raw = b""
    for ch in text:
        raw += raw_after(ann, ch, 0.01)
    raw += raw_after(ann, "", 0.5)
    # The word that crossed the line width is taken back and written again
    # on a new line.
    first, rest = text[:78], text[78:]
    cut = first.rindex(" ")
    tail = first[cut + 1:]
    erase = re.escape(b"\x08 \x08" * len(tail))
    assert re.search(erase + rb"\r(\n|\x1b\[[0-9;]*[A-Za-z])*" + re.escape(tail.encode()), raw), raw
    # Backspace at column 1 goes back to line 2 and takes its last character.
    raw_after(ann, "\r")
    ann.proc.send("\x08")
    ann.expect("Back to line 2")
    ann.pump(0.3)
    ann.proc.send("\r/S")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0
    assert signature(root) == [first[:cut], (tail + rest)[:-1], ""]


def test_line_editor_through_kis_for_an_ascii_caller(bin_dir):
    # A plain-text caller through kis and the inetutils telnet client: the
    # line editor, with no escape codes.
    from kis_support import Kis
    from test_menus_kis import TelnetCaller
    r = ls.make_root(AskEmulation=4, AskCodePage=3)
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(MENU))
    ls.add_user(r, "Ann", "Secret12")
    kis = Kis(bin_dir / "kis", pathlib.Path(r), pathlib.Path(r).parent, node=bin_dir / "kelvox")
    try:
        caller = TelnetCaller(kis.port)
        ls.log_on(caller, "Ann", "Secret12")
        ls.to_menu(caller, gs.SELECTION)
        caller.key("E")
        caller.expect("columns. Type /")
        caller.pump(0.3)
        text = paragraph(100)
        for ch in text:
            caller.proc.send(ch)
            caller.pump(0.01)
        caller.pump(0.5)
        first, rest = text[:78], text[78:]
        cut = first.rindex(" ")
        tail = first[cut + 1:]
        assert ("\x08 \x08" * len(tail) + "\r\n" + tail) in caller.transcript, caller.transcript[-400:]
        caller.proc.send("\r")
        caller.pump(0.3)
        caller.proc.send("\x08")
        caller.expect("Back to line 2")
        caller.pump(0.3)
        caller.proc.send("\r/S")
        caller.expect(gs.SELECTION)
        start = caller.transcript.index("columns. Type /")
        edited = caller.transcript[start:caller.transcript.index(gs.SELECTION, start)]
        assert "\x1b" not in edited, edited
        caller.proc.send("G")
        caller.finish()
        assert signature(r) == [first[:cut], (tail + rest)[:-1], ""]
    finally:
        assert kis.stop() == 0
        ls.remove_root(r)


@pytest.mark.parametrize("answer,shows", [("Y", "end of text"), ("N", "columns. Type /")])
def test_the_editor_question_chooses_the_editor(root, answer, shows):
    # Editor setting "Ask": the caller's answer picks the editor for this text.
    ls.set_field(root, 0, "EditType", 2)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "E")
    ann.expect("Use the full-screen editor")
    ann.proc.send(answer)
    ann.expect(shows)
    ann.pump(0.3)
    ann.proc.send("saved by " + answer)
    ann.pump(0.3)
    ann.proc.send("\x1aS" if answer == "Y" else "\r/S")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0
    assert signature(root)[0] == "saved by " + answer
