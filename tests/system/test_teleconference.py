# ctest-shards: 2
"""The teleconference between real nodes on pseudo-terminals: lines, rooms,
private messages, topics and the lists in line mode and in full-screen
mode; the scrollback and the window; nothing lost from a busy queue; and
the room file's topics kept when another program holds the file. Screens
are read through pyte (and the transcript of what was shown), the data
files at the offsets of their layout tables."""
import fcntl
import os
import re
import threading
import time


import chat_support as cs
from chat_support import callers, wait_screen  # noqa: F401 (fixture)
import logon_support as ls



def test_rooms_private_lines_topics_and_names_in_line_mode(callers):
    root = cs.make_root(["Ann Lee", "Ben"])
    ann = cs.caller(root, 1, "Ann Lee")
    callers.append(ann)
    ben = cs.caller(root, 2, "Ben")
    callers.append(ben)
    cs.enter_chat(ann)
    # A new room file: 99 rooms, topic "None".
    assert [cs.topic(r) for r in cs.rooms(root)] == ["None"] * 99
    assert cs.node_record(root, 1)["InChat"] == 1 and cs.node_record(root, 1)["Available"] == 0
    cs.enter_chat(ben)
    ann.expect("*** Ben has entered chat")

    # A caller alone sees the own line too; here both see it, after prompt
    # 181 in node 1's colours (bright and dark green).
    cs.say(ann, "hello there")
    ann.expect("Ann Lee: hello there")
    ben.expect("Ann Lee: hello there")
    row = cs.row_of(ben, "Ann Lee: hello there")
    name, text = cs.cell(ben, row, "Ann Lee"), cs.cell(ben, row, "hello there")
    assert (name.fg, name.bold) == ("green", True)
    assert (text.fg, text.bold) == ("green", False)

    # Room 2 keeps to itself; a broadcast, the notices and private lines
    # cross rooms.
    cs.say(ben, "/JOIN 2")
    ben.expect("*** Now chatting in channel 2")
    assert cs.node_record(root, 2)["ChatRoom"] == 2
    cs.say(ann, "only room one")
    cs.say(ann, "/ME waves")
    ann.expect("only room one")
    ann.expect("* Ann Lee waves")
    cs.say(ann, "/B to every room")
    ann.expect("Ann Lee (to all): to every room")
    ben.expect("Ann Lee (to all): to every room")
    assert not ben.seen("only room one") and not ben.seen("waves")
    cs.say(ben, "in room two")
    ben.expect("Ben: in room two")

    cs.say(ben, "/T ann_lee are you there")
    ann.expect("Ben (private): are you there")
    cs.say(ann, "/R yes I am")
    ben.expect("Ann Lee (private): yes I am")
    cs.say(ann, "/T Nobody hello")
    ann.expect("*** User NOBODY not found")
    assert not ben.seen("NOBODY")

    # A topic from room 1: stored in record 0, not shown in room 2.
    cs.say(ann, "/TOPIC Cats and dogs")
    ann.expect('*** Topic changed to "Cats and dogs"')
    assert cs.topic(cs.rooms(root)[0]) == "Cats and dogs"
    assert not ben.seen("Topic changed")

    cs.say(ben, "/NAMES")
    ben.expect("In the teleconference")
    ben.expect("Ann Lee")
    listed = ben.transcript[ben.mark - 200:ben.mark + 400]
    ben.expect("Teleconference")  # the screen again
    assert "Cats and dogs" in listed and "Ben" in listed

    cs.say(ann, "/Q")
    ann.expect(cs.SELECTION)
    ben.expect("*** Ann Lee has left chat")
    rec = cs.node_record(root, 1)
    assert rec["InChat"] == 0 and rec["Available"] == 1
    # A second visit shows the stored topic in the name list.
    cs.enter_chat(ann)
    cs.say(ann, "/JOIN 2")
    cs.say(ann, "/NAMES")
    ann.expect("In the teleconference")
    ann.expect("Teleconference")
    for c in (ann, ben):
        cs.say(c, "/Q")
        c.expect(cs.SELECTION)
    ls.remove_root(root)


def window(c):
    """The chat window of the default "ansitele": screen rows 3 to 21."""
    return [line.rstrip() for line in c.screen.display[2:21]]



def test_full_screen_topic_window_and_scrollback(callers):
    root = cs.make_root(["Ann", "Ben"], full_screen=("Ann", "Ben"))
    ann = cs.caller(root, 1, "Ann")
    callers.append(ann)
    ben = cs.caller(root, 2, "Ben")
    callers.append(ben)
    cs.enter_chat(ann, full_screen=True)
    cs.enter_chat(ben, full_screen=True)
    assert ben.screen.display[0].startswith(" Teleconference Channel 1    Topic None ")

    # A topic set on node 1 changes node 2's topic line at its next poll,
    # in marker 5's colour, and record 0 of the room file.
    cs.say(ann, "/TOPIC Weekend plans")
    wait_screen(ben, "Topic Weekend plans")
    assert ben.screen.display[0].startswith(" Teleconference Channel 1    Topic Weekend plans ")
    assert (cs.cell(ben, 0, "Weekend").fg, cs.cell(ben, 0, "Weekend").bg) == ("cyan", "blue")
    assert cs.topic(cs.rooms(root)[0]) == "Weekend plans"
    wait_screen(ben, '*** Topic changed to "Weekend plans"')

    # Wrapping: a text that fits with its prefix is one line; 200 characters
    # without blanks are cut into parts of 79 - W, indented by W blanks.
    cs.say(ann, "y" * 75)  # "Ann: " is 5 wide: 80 columns in all
    cs.say(ann, "z" * 74)
    cs.say(ann, "w" * 200)
    wait_screen(ben, "w" * 44)
    shown = window(ben)
    def lines_of(ch):
        return [l for l in shown if set(l[5:]) == {ch}]
    assert lines_of("z") == ["Ann: " + "z" * 74]
    assert lines_of("y") == ["Ann: " + "y" * 74, "     y"]
    assert lines_of("w") == ["Ann: " + "w" * 74, "     " + "w" * 74, "     " + "w" * 52]

    # New lines go below the last one while they end above the window's last
    # row; the one that would reach it makes the window full: the newest
    # lines are drawn again in its upper half, h + 1 = 18 div 2 - 2 + 1 = 8
    # of them from the first row.
    cs.say(ann, "/CLS")
    wait_screen(ann, "Ann>")
    assert all(l == "" for l in window(ann))
    cs.append_messages(root, 1, [cs.message(2, "Ben", "line %02d" % n) for n in range(1, 19)])
    wait_screen(ann, "line 18")
    assert window(ann) == ["Ben: line %02d" % n for n in range(1, 19)] + [""]
    cs.append_messages(root, 1, [cs.message(2, "Ben", "line 19")])
    wait_screen(ann, "line 19")
    assert window(ann) == ["Ben: line %02d" % n for n in range(12, 20)] + [""] * 11

    # 1000 scrollback lines at most: of 1005, the first five are gone.
    cs.say(ann, "/CLS")
    wait_screen(ann, "Ann>")
    cs.append_messages(root, 1, [cs.message(2, "Ben", "n%04d" % n) for n in range(1, 1006)])
    wait_screen(ann, "n1005")
    newest = window(ann)
    cs.say(ann, "/SB")
    wait_screen(ann, "Scroll-back")
    ann.proc.send("\x1b[H")  # Home: line 1
    wait_screen(ann, "n0006")
    assert window(ann)[0] == "Ben: n0006" and "n0005" not in ann.text()
    ann.proc.send("\x1b[A")  # Up: never above line 1
    ann.proc.send("\x1b[B")  # Down: line 2
    wait_screen(ann, "n0025")
    assert window(ann)[0] == "Ben: n0007"
    ann.proc.send("\x1b[F")  # End: the newest view
    ann.proc.send("\x1b[B")  # Down: never below it
    ann.pump(1)
    assert window(ann) == newest
    ann.proc.send("\x1b[5~")  # Page Up, then Escape: back to the newest view
    ann.pump(1)
    assert window(ann) != newest
    ann.proc.send("\x1b")
    wait_screen(ann, "Ann>")
    assert window(ann) == newest

    # The help stays until a key is pressed; then the screen comes back.
    cs.say(ann, "/?")
    wait_screen(ann, "Press any key")
    assert "/TOPIC text" in ann.text()
    ann.proc.send(" ")
    end = time.time() + 20
    while "Press any key" in ann.text() and time.time() < end:
        ann.pump(0.1)
    wait_screen(ann, "Ann>")
    assert ann.screen.display[0].startswith(" Teleconference Channel 1    Topic Weekend plans ")
    assert window(ann) == newest

    for c in (ann, ben):
        cs.say(c, "/Q")
        c.expect(cs.SELECTION)
    ls.remove_root(root)


def test_no_line_lost_while_a_writer_appends(callers):
    """Node 2 sends 200 lines as fast as it can while another writer appends
    records to node 1's queue under the same hold: node 1 shows every one,
    in order."""
    root = cs.make_root(["Ann", "Ben"])
    ann = cs.caller(root, 1, "Ann")
    callers.append(ann)
    ben = cs.caller(root, 2, "Ben")
    callers.append(ben)
    cs.enter_chat(ann)
    cs.enter_chat(ben)
    ann.expect("*** Ben has entered chat")

    def writer():
        for n in range(1, 201):
            cs.append_messages(root, 1, [cs.message(3, "Cy", "cy %03d" % n)])
            time.sleep(0.005)

    t = threading.Thread(target=writer)
    t.start()
    ben.proc.send("".join("ben %03d\r" % n for n in range(1, 201)))
    # Both screens are read meanwhile, so neither node waits on its output.
    end = time.time() + 60
    while time.time() < end and not ("ben 200" in ann.transcript and "cy 200" in ann.transcript):
        ann.pump(0.05)
        ben.pump(0.05)
    t.join()
    ann.pump(1)
    for who in ("Ben: ben", "Cy: cy"):
        got = [int(n) for n in re.findall(who + r" (\d\d\d)", ann.transcript)]
        assert got == list(range(1, 201)), who
    for c in (ann, ben):
        cs.say(c, "/Q")
        c.expect(cs.SELECTION)
    ls.remove_root(root)


def test_topics_survive_a_room_file_held_by_another_program(callers):
    root = cs.make_root(["Ann"])
    recs = [cs.room_record("Topic %d" % n, filler=n) for n in range(1, 100)]
    with open(cs.rooms_file(root), "wb") as f:
        f.write(b"".join(recs))
    before = open(cs.rooms_file(root), "rb").read()
    ann = cs.caller(root, 1, "Ann")
    callers.append(ann)
    with open(cs.rooms_file(root), "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        cs.enter_chat(ann)
        cs.say(ann, "/NAMES")
        ann.expect("In the teleconference", timeout=30)
        ann.expect(">", timeout=30)
        fcntl.flock(held, fcntl.LOCK_UN)
    assert open(cs.rooms_file(root), "rb").read() == before
    # Once the file is free again the room's topic is read as stored.
    cs.say(ann, "/JOIN 7")
    cs.say(ann, "/NAMES")
    ann.expect("Topic 7")
    cs.say(ann, "/Q")
    ann.expect(cs.SELECTION)
    assert open(cs.rooms_file(root), "rb").read() == before
    ls.remove_root(root)


def test_plain_text_caller_and_a_leave_order_during_the_teleconference(callers):
    """An ASCII caller gets line mode whatever the setting; a user message
    is dropped by the poll, and a leave-now order ends the call."""
    root = cs.make_root(["Ann"], full_screen=("Ann",), ascii=True)
    ann = cs.caller(root, 1, "Ann", graphics="0")
    callers.append(ann)
    cs.enter_chat(ann)
    ann.expect("*** Now chatting in channel 1")
    ann.expect(">")
    ann.proc.send("half typed")
    ann.expect("half typed")
    cs.append_messages(root, 1, [cs.message(3, "Cy", "hi from three"),
                                 cs.message(3, "Cy", "pop-up text", kind=3, room=0)])
    ann.expect("Cy: hi from three")
    # The half-typed line was taken off and comes back under the new line.
    ann.expect("Ann> half typed")
    assert ann.text().count("half typed") == 1
    assert not ann.seen("pop-up text")
    cs.append_messages(root, 1, [cs.message(3, "Cy", "", kind=13, room=0)])
    assert ann.finish() == 0
    ls.remove_root(root)


def test_other_callers_codes_are_shown_not_run(callers):
    """Lines, names and topics from other callers keep their pipe colours
    but run no display code: no clear screen, no pause, no value put in."""
    root = cs.make_root(["Ann", "Ben"], full_screen=("Ben",))
    ann = cs.caller(root, 1, "Ann")
    callers.append(ann)
    ben = cs.caller(root, 2, "Ben")
    callers.append(ben)
    cs.enter_chat(ann)
    cs.enter_chat(ben, full_screen=True)
    ann.expect("*** Ben has entered chat")
    starts = len(ann.transcript), len(ben.transcript)

    # Line mode: the codes arrive as they were typed.
    cs.say(ben, "see |CL|PA|UH here")
    wait_screen(ann, "Ben: see |CL|PA|UH here")
    cs.append_messages(root, 1, [cs.message(3, "Cy|CL", "from |PA three")])
    wait_screen(ann, "Cy|CL: from |PA three")
    cs.say(ben, "/TOPIC |CL|UH topic")
    wait_screen(ann, '*** Topic changed to "|CL|UH topic"')
    assert "*** Ben has entered chat" in ann.text()
    assert "Press any key" not in ann.transcript[starts[0]:]

    # Full-screen mode: the text loses its pipe codes; the name and the
    # topic line keep them as text.
    cs.append_messages(root, 2, [cs.message(3, "Cy|CL", "more |PA text")])
    wait_screen(ben, "Cy|CL: more  text")
    assert ben.screen.display[0].startswith(" Teleconference Channel 1    Topic |CL|UH topic ")
    assert "*** Ben has entered chat" in ben.text()
    assert "Press any key" not in ben.transcript[starts[1]:]
    for c in (ann, ben):
        cs.say(c, "/Q")
        c.expect(cs.SELECTION)
    ls.remove_root(root)


def test_a_prefix_as_wide_as_the_window_still_wraps(callers):
    """A theme whose chat line prefix takes 79 columns: each window line
    keeps one character of the text, and the node goes on."""
    root = cs.make_root(["Ann"], full_screen=("Ann",))
    prompts = os.path.join(root, "themes", "default", "prompts.txt")
    with open(prompts, encoding="cp437") as f:
        lines = f.read().split("\n")
    wide = "|&4" + "=" * 75 + "|&1: |&3"  # 75 + "Cy" + ": " = 79 columns
    lines = [("181 " + wide) if l.startswith("181 ") else l for l in lines]
    with open(prompts, "w", encoding="cp437") as f:
        f.write("\n".join(lines))
    ann = cs.caller(root, 1, "Ann")
    callers.append(ann)
    cs.enter_chat(ann, full_screen=True)
    cs.append_messages(root, 1, [cs.message(3, "Cy", "abc")])
    wait_screen(ann, "=" * 75 + "Cy: a")
    shown = window(ann)
    at = shown.index("=" * 75 + "Cy: a")
    assert shown[at + 1:at + 3] == [" " * 79 + "b", " " * 79 + "c"]
    cs.say(ann, "/Q")
    ann.expect(cs.SELECTION)
    ls.remove_root(root)


def test_who_list_pause_starts_its_own_line(callers):
    """In full-screen mode the who-is-online list waits to be read, with
    the pause prompt on a line of its own inside the screen's width."""
    root = cs.make_root(["Ann"], full_screen=("Ann",))
    ann = cs.caller(root, 1, "Ann")
    callers.append(ann)
    cs.enter_chat(ann, full_screen=True)
    cs.say(ann, "/WHO")
    wait_screen(ann, "Press any key")
    row = cs.row_of(ann, "Press any key")
    assert ann.screen.display[row].startswith("[Press any key to continue]")
    assert "-[P" not in ann.transcript, "\n".join(ann.screen.display)
    ann.proc.send(" ")
    wait_screen(ann, "Ann>")
    assert ann.screen.display[0].startswith(" Teleconference Channel 1")
    cs.say(ann, "/Q")
    ann.expect(cs.SELECTION)
    ls.remove_root(root)
