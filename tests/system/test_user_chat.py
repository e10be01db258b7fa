"""Paging a user and the private user chat between real nodes on
pseudo-terminals: the split screen for two ANSI callers, the line chat when
one is on plain text, keys typed the moment the chat opens, the forced chat
of a sysop, a hang-up ending the other side, and pages that are refused.
Screens are read through pyte, node records at their layout offsets."""
import os

import chat_support as cs
import general_support as gs
from chat_support import callers, wait_screen  # noqa: F401 (fixture)
import logon_support as ls

CANNOT_PAGE = "cannot be paged right now"


def page(c, node):
    c.proc.send("P")
    c.answer("Page which node", str(node))


def refused(c):
    """The refusal stays on the screen until a key; then the menu."""
    wait_screen(c, "Press any key")
    assert CANNOT_PAGE in c.text()
    c.proc.send(" ")
    c.expect(cs.SELECTION)


def rows(c, first, last):
    """Screen rows first to last, counted from 1 as the template does."""
    return [line.rstrip() for line in c.screen.display[first - 1:last]]



def chat_files(root):
    return sorted(n for n in os.listdir(os.path.join(root, "data")) if n.startswith("userchat."))


def test_split_chat_between_two_ansi_callers(callers):
    root = cs.make_root(["Ann", "Ben", "Cy"])
    ann = cs.caller(root, 1, "Ann")
    ben = cs.caller(root, 2, "Ben")
    cy = cs.caller(root, 3, "Cy")
    callers.extend([ann, ben, cy])

    page(ann, 2)
    ann.expect("Paging Ben on node 2...")
    # The paging message waits to be read; the answer opens the chat from
    # that wait.
    wait_screen(ann, "Press any key")
    assert "Paging Ben on node 2..." in ann.text()
    ben.answer("would like to chat", "y")
    # Typed the instant the chat opens on node 2, before node 1 has seen the
    # answer: nothing is lost.
    ben.expect("Chat started")
    ben.proc.send("hi ann")
    ann.expect("Chat started")
    wait_screen(ann, "hi ann")
    # The other caller's window (rows 2-11) and the own one (rows 13-22).
    assert "Ben" in ann.screen.display[0] and "Ann" in ann.screen.display[11]
    assert rows(ann, 2, 2) == [" hi ann"]
    assert (cs.cell(ann, 1, "hi ann").fg, cs.cell(ann, 1, "hi ann").bold) == ("cyan", True)
    assert cs.node_record(root, 2)["Available"] == 0

    # A line typed past the window's right edge goes on in the next row with
    # its last word; Enter on the last row starts the window again with the
    # finished line on its first row.
    ann.proc.send("hello ben " + "word " * 14 + "lastword" + "\r")
    wait_screen(ben, "lastword")
    # 77 columns: the 14th "word" is cut at the edge and moves down whole.
    assert rows(ben, 2, 3) == [" hello ben " + ("word " * 13).rstrip(), " word lastword"]
    wait_screen(ann, "lastword")
    assert rows(ann, 13, 14) == rows(ben, 2, 3)
    ann.proc.send("".join("line %d\r" % n for n in range(3, 11)))
    wait_screen(ben, "line 10")
    ann.proc.send("done\r")
    wait_screen(ben, " done")
    assert rows(ben, 2, 11) == [" line 10", " done"] + [""] * 8

    # A third caller cannot page a node in a chat: its files stay.
    page(cy, 2)
    refused(cy)
    assert chat_files(root) == ["userchat.1", "userchat.2"]

    # Ctrl-R draws the screen again only here; it is not sent.
    ann.proc.send("\x12")
    wait_screen(ann, "Esc ends the chat")
    ann.pump(0.5)
    assert rows(ann, 2, 11) == [""] * 10
    assert "\x12" not in ben.transcript

    ben.proc.send("\x1b")
    # "Chat ended" waits for a key on both sides.
    gs.read_then_menu(ben, "Chat ended")
    gs.read_then_key(ann, "Chat ended")
    # Back where the page left off: the paging message and its pause.
    ann.answer(ls.PAUSE, " ")
    ann.expect(cs.SELECTION)
    assert chat_files(root) == []
    assert cs.node_record(root, 2)["Available"] == 1
    ls.remove_root(root)


def test_line_chat_when_one_caller_is_on_plain_text(callers):
    root = cs.make_root(["Ann", "Ben"], ascii=True)
    ann = cs.caller(root, 1, "Ann", graphics="1")
    ben = cs.caller(root, 2, "Ben", graphics="0")
    callers.extend([ann, ben])

    # Paging the own node, a free node and a node in the teleconference.
    for node in (1, 4):
        page(ann, node)
        refused(ann)
    ben.proc.send("C")
    ben.expect("/? lists the commands")
    page(ann, 2)
    refused(ann)
    cs.say(ben, "/Q")
    ben.expect(cs.SELECTION)

    page(ann, 2)
    ben.answer("would like to chat", "y")
    ann.expect("Chat started")
    ben.expect("Chat started")
    # Both sides share one line; 80 characters without a blank go on in a
    # new line without the 80th, with a blank the last word moves down.
    ann.proc.send("a" * 80)
    wait_screen(ben, "a" * 79)
    ann.proc.send("bbb")
    wait_screen(ben, "bbb")
    assert rows(ben, 1, 25).count("a" * 79) == 1
    assert "a" * 80 not in ben.text() and "\nbbb" in "\n" + "\n".join(rows(ben, 1, 25))
    ann.proc.send("\r" + "x" * 70 + " tail567890")
    wait_screen(ben, "tail567890")
    shown = rows(ben, 1, 25)
    assert "x" * 70 in shown and "tail567890" in shown
    ben.proc.send("from ben")
    wait_screen(ann, "from ben")

    ann.proc.send("\x1b")
    gs.read_then_menu(ann, "Chat ended")
    gs.read_then_menu(ben, "Chat ended")
    ls.remove_root(root)


def test_forced_chat_and_a_hang_up(callers):
    root = cs.make_root(["Sysop", "Ben"])
    ls.set_field(root, 0, "Security", 255)
    sysop = cs.caller(root, 1, "Sysop", sysop=True)
    ben = cs.caller(root, 2, "Ben")
    callers.extend([sysop, ben])

    page(sysop, 2)
    sysop.answer("Break in", "y")
    ben.expect("Chat started")
    assert not ben.seen("would like to chat")
    sysop.expect("Chat started")
    # The forced side's Escape ends nothing; its keys still arrive.
    ben.proc.send("\x1b")
    ben.proc.send("still here")
    wait_screen(sysop, "still here")
    assert not ben.seen("Chat ended")

    # The sysop hangs up: node 2's chat ends too.
    sysop.hang_up()
    gs.read_then_menu(ben, "Chat ended")
    assert chat_files(root) == []
    ls.remove_root(root)


def test_chat_chosen_as_the_answer_to_a_node_message(callers):
    root = cs.make_root(["Ann", "Ben"])
    ann = cs.caller(root, 1, "Ann")
    ben = cs.caller(root, 2, "Ben")
    callers.extend([ann, ben])
    cs.append_messages(root, 1, [cs.message(2, "Ben", "want to talk?", kind=3, room=0)])
    ann.answer("page for a (C)hat", "C")
    ann.expect("Paging Ben on node 2...")
    # The paging message waits for a key; back at the menu the answer opens
    # the chat.
    ann.answer(ls.PAUSE, " ")
    ben.answer("would like to chat", "y")
    ben.expect("Chat started")
    ann.expect("Chat started")
    ben.proc.send("yes")
    wait_screen(ann, " yes")
    ann.proc.send("\x1b")
    ben.expect("Chat ended")
    ls.remove_root(root)
