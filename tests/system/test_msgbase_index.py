# ctest-shards: 2
"""The message index reader (MI) through a real node on a pseudo-terminal at
80x25, the screen read through pyte: the rows of the list for sets of
template options, the scan and last-read changes of Ctrl-S, Ctrl-U and
Ctrl-C on tagged bases (read back from .scn and .jlr with struct), the
search over tagged bases, the view chooser and the action modes. Bases are
filled by crashmail; the groups are Main Hall (1) and Retro Corner (2)."""
import os
import re
import struct
import time

import pytest

import general_support as gs
import jam_support as js
import logon_support as ls
import msgbase_support as ms

JLR = struct.Struct("<IIII")
TAB, ENTER, ESC = "\t", "\r", "\x1b"
CTRL = {k: chr(ord(k) - 64) for k in "CFNPRSUVZ"}
DOWN = "\x1b[B"
FIRST_ROW, LAST_ROW = 4, 21  # the default template's list rows

MENU = [
    ("I", "MI", "tindex"),
    ("K", [("-R", "", "0"), ("MI", "", "tindex"), ("GT", "OK", "|CR|15Picked.|CR")]),
    ("G", "GH", ""),
]

DEFAULT_INI = os.path.join(os.path.dirname(__file__), "..", "..", "install", "themes", "default",
                           "text", "msg_index.ini")


def write_template(root, **options):
    """The default msg_index template with some options changed, as tindex."""
    text = open(DEFAULT_INI, "rb").read().decode("cp437")
    for key, value in options.items():
        text, n = re.subn(r"(?m)^%s=.*$" % key, "%s=%s" % (key, value), text)
        assert n == 1, key
    path = os.path.join(root, "themes", "default", "text", "tindex.ini")
    open(path, "wb").write(text.encode("cp437"))


def wait_for(caller, test, timeout=15):
    end = time.time() + timeout
    while True:
        caller.pump(0.05)
        value = test(caller)
        if value or time.time() >= end:
            return value


GROUP_NAMES = ("Main Hall", "Retro Corner")


def list_rows(caller):
    """The list as ('div', group), 'gap' or (base name, tagged) per row."""
    out = []
    lines = caller.text().splitlines()[FIRST_ROW - 1:LAST_ROW]
    for line in lines:
        body = line[2:77]
        group = [g for g in GROUP_NAMES if " %s " % g in body[:20]]
        if group:
            out.append(("div", group[0]))
        elif body.strip():
            out.append((body[1:35].strip(), body[0] == "*"))
        else:
            out.append("gap")
    while out and out[-1] == "gap":
        out.pop()
    return out


def names(rows):
    return [r if isinstance(r, str) else (r[0] if r[0] != "div" else "[%s]" % r[1]) for r in rows]


def shows(caller, expected):
    got = wait_for(caller, lambda c: names(list_rows(c)) == expected and c)
    if not got:
        raise AssertionError("rows %r, not %r:\n%s" % (names(list_rows(caller)), expected, caller.text()))


def selected(caller):
    """The base name on the bar (the only line drawn on a background)."""
    for y in range(FIRST_ROW, LAST_ROW + 1):
        if caller.screen.buffer[y - 1][5].bg != "default":
            return caller.text().splitlines()[y - 1][3:37].strip()
    return None


def select(caller, name, tries=20):
    """Moves the bar to a base: from the top, down, one move at a time."""
    def moved(key):
        before = selected(caller)
        caller.proc.send(key)
        wait_for(caller, lambda c: selected(c) not in (None, before), 5)
    wait_for(caller, lambda c: selected(c) is not None, 5)
    if selected(caller) != name:
        moved("\x1b[H")
    for _ in range(tries):
        if selected(caller) == name:
            return
        moved(DOWN)
    raise AssertionError("%s not reached:\n%s" % (name, caller.text()))


def perm(root, handle):
    return ls.field(gs.user_by_handle(root, handle), "PermIdx")


def new_scan(root, file_name, who):
    recs = [r for r in ms.scans(root, file_name) if r[0] == who]
    return recs[-1][1] if recs else None


def last_read(root, file_name, who):
    path = ms.base_path(root, file_name) + ".jlr"
    raw = open(path, "rb").read() if os.path.exists(path) else b""
    for i in range(0, len(raw) - JLR.size + 1, JLR.size):
        rec = JLR.unpack_from(raw, i)
        if rec[1] == who:
            return rec[2]
    return None


@pytest.fixture
def root(tmp_path):
    tmp = str(tmp_path)
    root = ms.make_root()
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    ms.toss(root, tmp, "GENERAL", "general", [ms.echo("GENERAL", n) for n in range(1, 4)])
    # The message to Ann is our own: crashmail's JAM library writes a wrong
    # receiver CRC into .jdx, which the counts read (docs/msgbase.md).
    ms.toss(root, tmp, "CHATTER", "chatter", [ms.echo("CHATTER", 1)])
    js.jam("message", ms.base_path(root, "chatter"), "Zed Zulu", "Ann Test", "For Ann", "public",
           "Apples for Ann.")
    retro = ms.echo("RETRO", 1, subj="Old game", text=("Apples of old.",))
    retro["date"] = "05 Mar 24  10:00:00"
    ms.toss(root, tmp, "RETRO", "retro", [retro])
    for name in ("coding", "news"):
        js.jam("create", ms.base_path(root, name))
    js.jam("message", ms.base_path(root, "news"), "Sysop", "All", "News item", "public",
           "Apples in the news.")
    ls.add_user(root, "Ann", "Secret12")
    ls.set_field(root, 0, "MReadType", 0)
    write_template(root)
    yield root
    ls.remove_root(root)


# Options against the rows on the screen. Chatter has a message to Ann;
# Coding has none; view mode 1 lists the bases in Ann's new scan.
ORDERS = [
    ({}, ["[Main Hall]", "Chatter", "Forced News", "General Discussion", "Coding", "gap",
          "[Retro Corner]", "Retro Games"]),
    ({"show_gaps": "false"}, ["[Main Hall]", "Chatter", "Forced News", "General Discussion",
                              "Coding", "[Retro Corner]", "Retro Games"]),
    ({"show_divs": "false"}, ["Chatter", "Forced News", "General Discussion", "Retro Games",
                              "Coding"]),
    ({"new_at_top": "false"}, ["[Main Hall]", "Chatter", "Coding", "Forced News",
                               "General Discussion", "gap", "[Retro Corner]", "Retro Games"]),
    ({"new_at_top": "false", "sort": "false"},
     ["[Main Hall]", "General Discussion", "Coding", "Forced News", "Chatter", "gap",
      "[Retro Corner]", "Retro Games"]),
    ({"exclude_groups": "2,5"}, ["[Main Hall]", "Chatter", "Forced News", "General Discussion",
                                 "Coding"]),
    ({"view_mode": "2"}, ["[Main Hall]", "Chatter"]),
    ({"view_mode": "0", "show_divs": "false", "new_at_top": "false"},
     ["Chatter", "Coding", "Forced News", "General Discussion", "Retro Games"]),
]


def test_template_options_give_the_row_order(root):
    ann = gs.logged_on(root, "Ann")
    me = perm(root, "Ann")
    for options, expected in ORDERS:
        if options.get("view_mode") == "2":
            # Chatter out of the new scan: the only base not in it.
            with open(ms.base_path(root, "chatter") + ".scn", "ab") as f:
                f.write(ms.SCAN.pack(me, 0, 1))
        write_template(root, **options)
        gs.command(ann, "I")
        shows(ann, expected)
        if not options:
            assert re.search(r"Chatter +2 +2 +1 ", ann.text()), ann.text()
        ann.proc.send(ESC)
        ann.expect(gs.SELECTION)
    # The newest date in the template's picture, the counts in their columns.
    write_template(root)
    gs.command(ann, "I")
    shows(ann, ["[Main Hall]", "Forced News", "General Discussion", "Coding", "gap",
                "[Retro Corner]", "Retro Games"])
    line = [l for l in ann.text().splitlines() if "Retro Games" in l][0]
    assert re.search(r"Retro Games +1 +1 +0 +05 Mar 2024 +ON", line), line
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_scan_switches_and_mark_read_act_on_tagged_bases(root):
    write_template(root, view_mode="0", show_divs="false", new_at_top="false")
    ann = gs.logged_on(root, "Ann")
    me = perm(root, "Ann")
    gs.command(ann, "I")
    order = ["Chatter", "Coding", "Forced News", "General Discussion", "Retro Games"]
    shows(ann, order)
    # Tag Chatter and General Discussion, switch their scan off.
    for name in ("Chatter", "General Discussion"):
        select(ann, name)
        ann.proc.send(TAB)
        wait_for(ann, lambda c: (name, True) in list_rows(c))
    ann.proc.send(CTRL["U"])
    ann.answer("Switch the new scan off for 2 base(s)? ", "Y")
    assert wait_for(ann, lambda c: "OFF" in c.text())
    assert new_scan(root, "chatter", me) == 0 and new_scan(root, "general", me) == 0
    assert not any(r[1] for r in list_rows(ann) if isinstance(r, tuple) and r[0] != "div")
    # Back on for the one under the bar, without tags.
    select(ann, "Chatter")
    ann.proc.send(CTRL["S"])
    ann.answer("Switch the new scan on for 1 base(s)? ", "Y")
    assert wait_for(ann, lambda c: new_scan(root, "chatter", me) == 1)
    # A forced base stays forced: asked, nothing changes, nothing rebuilt.
    select(ann, "Forced News")
    ann.proc.send(CTRL["U"])
    ann.answer("Switch the new scan off for 1 base(s)? ", "Y")
    wait_for(ann, lambda c: selected(c) == "Forced News")
    assert new_scan(root, "news", me) in (None, 2)
    # Ctrl-C marks the tagged bases read: their pointers at their highest.
    for name in ("Chatter", "Retro Games"):
        select(ann, name)
        ann.proc.send(TAB)
        wait_for(ann, lambda c: (name, True) in list_rows(c))
    ann.proc.send(CTRL["C"])
    ann.answer("Mark 2 base(s) as read? ", "Y")
    assert wait_for(ann, lambda c: re.search(r"Chatter +2 +0 +0", c.text()))
    assert last_read(root, "chatter", me) == 2 and last_read(root, "retro", me) == 1
    assert last_read(root, "general", me) is None
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_search_over_tagged_bases_stops_when_the_reader_quits(root):
    write_template(root, view_mode="0", show_divs="false", new_at_top="false")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "I")
    shows(ann, ["Chatter", "Coding", "Forced News", "General Discussion", "Retro Games"])
    for name in ("Chatter", "Retro Games"):
        select(ann, name)
        ann.proc.send(TAB)
        wait_for(ann, lambda c: (name, True) in list_rows(c))
    ann.proc.send(CTRL["F"])
    ann.answer("Search for: ", "apples\r")
    ann.expect("Apples for Ann.")
    ann.answer("help): ", "Q")
    # Quitting in the first leaves both tagged; the second was not searched.
    assert wait_for(ann, lambda c: ("Chatter", True) in list_rows(c)
                    and ("Retro Games", True) in list_rows(c))
    assert "Apples of old." not in ann.transcript
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_view_chooser_and_the_pick_and_toggle_modes(root):
    write_template(root, view_mode="0")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "I")
    ann.expect("Showing all bases")
    ann.proc.send(CTRL["V"])
    ann.expect("nscanned bases? ")
    ann.proc.send("x")                   # not one of the keys: still waiting
    ann.proc.send("u")
    ann.expect("Showing unscanned bases")
    shows(ann, [])
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    # Action mode 1: Enter picks the base (one without messages too) and
    # raises the command-result flag.
    write_template(root, action_mode="1", view_mode="0")
    gs.command(ann, "K")
    shows(ann, ["[Main Hall]", "Chatter", "Forced News", "General Discussion", "Coding", "gap",
                "[Retro Corner]", "Retro Games"])
    select(ann, "Coding")
    ann.proc.send(ENTER)
    ann.expect("Picked.")
    ann.expect(gs.SELECTION)
    assert ms.where(ann) == ("Main Hall", "Coding")
    # Leaving with Escape keeps the caller's base and does not raise it.
    gs.command(ann, "K")
    shows(ann, ["[Main Hall]", "Chatter", "Forced News", "General Discussion", "Coding", "gap",
                "[Retro Corner]", "Retro Games"])
    select(ann, "Retro Games")
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    assert ms.where(ann) == ("Main Hall", "Coding")
    assert ann.transcript.count("Picked.") == 1
    # Action mode 2: Enter switches the scan of the base under the bar.
    write_template(root, action_mode="2", view_mode="0", show_divs="false", new_at_top="false")
    gs.command(ann, "I")
    select(ann, "Coding")
    ann.proc.send(ENTER)
    assert wait_for(ann, lambda c: re.search(r"Coding +0 +0 +0 +OFF", c.text()))
    assert new_scan(root, "coding", perm(root, "Ann")) == 0
    ann.proc.send(ENTER)
    assert wait_for(ann, lambda c: re.search(r"Coding +0 +0 +0 +ON", c.text()))
    assert new_scan(root, "coding", perm(root, "Ann")) == 1
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_enter_reads_new_messages_and_a_plain_text_caller_sees_nothing(root):
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "I")
    shows(ann, ORDERS[0][1])
    select(ann, "General Discussion")
    ann.proc.send(ENTER)
    for n in (1, 2, 3):
        ann.answer("help): ", ENTER)
    # Read: the line is counted again, with nothing new left.
    assert wait_for(ann, lambda c: re.search(r"General Discussion +3 +0 +0", c.text()))
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    assert ms.where(ann) == ("Main Hall", "General Discussion")
    gs.log_off(ann)
    assert last_read(root, "general", perm(root, "Ann")) == 3

    ls.patch_config(root, AskEmulation=2)
    caller = ls.Caller(root)
    caller.answer("Which terminal do you use?", "0")
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    mark = len(caller.transcript)
    gs.command(caller, "I")
    caller.expect(gs.SELECTION)
    assert "Kelvox message index" not in caller.transcript[mark:]
    gs.log_off(caller)


def test_snap_to_news_next_new_and_the_help(root):
    write_template(root, view_mode="0", show_divs="false", new_at_top="false")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "I")
    shows(ann, ["Chatter", "Coding", "Forced News", "General Discussion", "Retro Games"])
    assert wait_for(ann, lambda c: selected(c) == "Chatter")
    ann.proc.send(CTRL["C"])
    ann.answer("Mark 1 base(s) as read? ", "Y")
    # Rebuilt with the bar on the first line, which has nothing new: it
    # snaps to the next base with news (Coding has none).
    assert wait_for(ann, lambda c: selected(c) == "Forced News"), ann.text()
    for name in ("General Discussion", "Retro Games", "Forced News"):
        ann.proc.send(CTRL["N"])
        assert wait_for(ann, lambda c: selected(c) == name), (name, ann.text())
    ann.proc.send(CTRL["Z"])
    ann.expect("reads the new messages of the base")
    ann.answer("Press any key", " ")
    shows(ann, ["Chatter", "Coding", "Forced News", "General Discussion", "Retro Games"])
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_ctrl_p_posts_into_the_base_under_the_bar_and_recounts_it(root):
    ls.set_field(root, 0, "EditType", 0)  # the line editor
    write_template(root, view_mode="0", show_divs="false", new_at_top="false")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "I")
    shows(ann, ["Chatter", "Coding", "Forced News", "General Discussion", "Retro Games"])
    select(ann, "Coding")
    ann.proc.send(CTRL["P"])
    ann.expect("Posting in Coding.")
    if ann.expect_any("To: ", "Subject: ") == "To: ":
        ann.answer("", "\r")
        ann.expect("Subject: ")
    ann.proc.send("From the index\r")
    ann.expect("columns. Type /")
    ann.proc.send("Posted from the message index.\r")
    ann.expect("Posted from the message index.")
    ann.proc.send("/S")
    assert wait_for(ann, lambda c: re.search(r"Coding +1 +1 +0 ", c.text())), ann.text()
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    # The caller's base is put back.
    assert ms.where(ann) == ("Main Hall", "General Discussion")
    gs.log_off(ann)
    (msg,) = js.dump(ms.base_path(root, "coding"))
    assert msg["subj"] == "From the index" and msg["from"] in ("Ann", "Ann Test")


@pytest.mark.parametrize("rows", [24, 25])
@pytest.mark.parametrize("key, question", [
    ("U", "Switch the new scan off for 1 base(s)? "),
    ("C", "Mark 1 base(s) as read? "),
])
def test_a_question_answered_no_gives_the_key_line_back(root, key, question, rows):
    ann = ls.Caller(root, rows=rows)
    ls.log_on(ann, "Ann", "Secret12")
    ls.to_menu(ann, gs.SELECTION)
    gs.command(ann, "I")
    shows(ann, ["[Main Hall]", "Chatter", "Forced News", "General Discussion", "Coding", "gap",
                "[Retro Corner]", "Retro Games"])
    ann.pump(0.5)
    before = list(ann.screen.display)
    ann.proc.send(CTRL[key])
    ann.answer(question, "N")
    assert wait_for(ann, lambda c: question.strip() not in c.text()), ann.text()
    assert wait_for(ann, lambda c: list(c.screen.display)[21:rows] == before[21:rows]), ann.text()
    ann.proc.send(ESC)
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
