"""The lightbar reader through a real node on a pseudo-terminal at 80x25,
the screen read through pyte: the message index (a page of entries with a
bar) and the full-screen viewer, on bases that crashmail filled. Templates
of the tests are display files written into the root's theme; the base
records name them at the offsets of their layout table."""
import os
import re
import time

import pytest

import general_support as gs
import jam_support as js
import logon_support as ls
import msgbase_support as ms

MENU = [("1", "MR", "N"), ("2", "MR", "F /NOIDX"), ("J", "MA", "6"), ("G", "GH", "")]
R_TEMPLATE, L_TEMPLATE = 535, 556  # RECMESSAGEBASE: R Template, L Template

UP, DOWN, PGUP, PGDN = "\x1b[A", "\x1b[B", "\x1b[5~", "\x1b[6~"
HOME, END, LEFT, RIGHT = "\x1b[H", "\x1b[F", "\x1b[D", "\x1b[C"
FORCED = "The new scan of this base is required; please read on."

# A ten-row index: marks 1 and 2 on rows 2 and 11, mark 3 on row 13; the
# prompt line is row 12, where the file ends.
INDEX10 = ["|CL|15Test index |MB", "|!1"] + [""] * 8 + ["|!2", "|07", "|!3"]


def click(x, y):
    """An xterm mouse press and release at column x, row y."""
    return "\x1b[M" + chr(32) + chr(32 + x) + chr(32 + y) + "\x1b[M" + chr(35) + chr(32 + x) + chr(32 + y)


def write_display(root, name, lines):
    path = os.path.join(root, "themes", "default", "text", name + ".ans")
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp437"))


def set_templates(root, file_name, index=None, viewer=None):
    """Points a base's L Template and R Template at display files."""
    path = gs.data(root, "mbases.dat")
    raw = bytearray(open(path, "rb").read())
    for n in range(len(raw) // ms.MBASE_SIZE):
        at = n * ms.MBASE_SIZE
        if ms.pstr(raw[at:at + ms.MBASE_SIZE], 138) != file_name:
            continue
        rec = bytearray(raw[at:at + ms.MBASE_SIZE])
        if index:
            ms.put_pstr(rec, L_TEMPLATE, 20, index)
        if viewer:
            ms.put_pstr(rec, R_TEMPLATE, 20, viewer)
        raw[at:at + ms.MBASE_SIZE] = rec
    open(path, "wb").write(raw)


def wait_for(caller, test, timeout=15):
    """Pumps the screen until test(caller) holds; its last value."""
    end = time.time() + timeout
    while True:
        caller.pump(0.05)
        value = test(caller)
        if value or time.time() >= end:
            return value


def until(caller, key, needle, tries=20):
    """Presses key until needle shows (a key typed during a pause is dropped)."""
    for _ in range(tries):
        caller.proc.send(key)
        try:
            caller.expect(needle, timeout=1)
            return
        except AssertionError:
            pass
    raise AssertionError("%r not shown after %r" % (needle, key))


def rows(caller, first, last):
    return caller.text().splitlines()[first - 1:last]


def index_numbers(caller, first=2, last=11):
    """The message numbers of the index lines on the screen."""
    out = []
    for line in rows(caller, first, last):
        m = re.match(r"\s*(\d+)[* ] ", line)
        if m:
            out.append(int(m.group(1)))
    return out


def bar_row(caller, first=2, last=11):
    """The row (from first) whose line is drawn on the bar's blue."""
    hits = [y for y in range(first, last + 1) if caller.screen.buffer[y - 1][2].bg == "blue"]
    return hits[0] if len(hits) == 1 else None


def page(caller, numbers, selected, first=2, last=11):
    """Waits for a page of the index: its numbers and the selected one."""
    def shown(c):
        nums = index_numbers(c, first, last)
        row = bar_row(c, first, last)
        return nums == numbers and row is not None and nums[row - first] == selected
    if not wait_for(caller, shown):
        raise AssertionError("page %r / %r not shown:\n%s" % (numbers, selected, caller.text()))


@pytest.fixture
def root(tmp_path):
    root = ms.make_root()
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    ms.toss(root, str(tmp_path), "GENERAL", "general",
            [ms.echo("GENERAL", n) for n in range(1, 26)])
    news = ms.base_path(root, "news")
    js.jam("create", news)
    js.jam("message", news, "Sysop", "All", "News item", "public", "Forced reading.")
    js.jam("message", news, "Sysop", "All", "More news", "public", "Read this too.")
    write_display(root, "index10", INDEX10)
    ls.add_user(root, "Ann", "Secret12")
    ls.set_field(root, 0, "MReadType", 1)
    ls.set_field(root, 0, "UseMIndex", 1)
    yield root
    ls.remove_root(root)


def test_index_pages_move_at_both_edges_and_the_backward_read_tops_up(root):
    set_templates(root, "general", index="index10")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "1")
    first = list(range(1, 11))
    page(ann, first, 1)
    ann.proc.send(UP)                      # nothing above the first line
    page(ann, first, 1)
    ann.proc.send(END)                     # the last page, bar on the last
    page(ann, list(range(16, 26)), 25)
    ann.proc.send(DOWN)                    # nothing below the last line
    page(ann, list(range(16, 26)), 25)
    ann.proc.send(HOME)
    page(ann, first, 1)
    ann.proc.send(PGDN)
    page(ann, list(range(11, 21)), 11)
    ann.proc.send(PGDN)
    page(ann, list(range(21, 26)), 21)
    ann.proc.send(PGDN)                    # nothing after: bar to the last
    page(ann, list(range(21, 26)), 25)
    ann.proc.send(PGUP)                    # bar kept on its line
    page(ann, list(range(11, 21)), 15)
    # Each key is read after typed-ahead input is dropped: one at a time.
    for n in (14, 13, 12, 11):
        ann.proc.send(UP)
        page(ann, list(range(11, 21)), n)
    ann.proc.send(UP)                      # page before, bar on its last line
    page(ann, first, 10)
    ann.proc.send(DOWN)                    # page after, bar on its first line
    page(ann, list(range(11, 21)), 11)
    ann.proc.send(HOME)
    page(ann, first, 1)
    for n in (2, 3, 4, 5):
        ann.proc.send(DOWN)
        page(ann, first, n)
    ann.proc.send("\r")                    # the viewer at message 5, back to the index
    ann.expect("Msg #   : 5 of 25")
    ann.proc.send("L")
    page(ann, list(range(5, 15)), 5)
    ann.proc.send(PGUP)                    # the start is reached: 1-10, topped up
    page(ann, first, 1)
    ann.proc.send(LEFT)                    # PgUp with nothing before: no change
    page(ann, first, 1)
    # A mouse click on another line moves the bar; on the bar it opens.
    ann.proc.send(click(10, 4))
    page(ann, first, 3)
    ann.proc.send(click(30, 4))
    ann.expect("Msg #   : 3 of 25")
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    # Nothing was drawn past the last column or over the menu's prompt.
    assert all(len(l.rstrip()) <= 80 for l in ann.text().splitlines())
    gs.log_off(ann)


def test_forced_base_refuses_leaving_while_messages_are_unread(root):
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "J")
    ann.expect(gs.SELECTION)
    gs.command(ann, "1")
    ann.expect("More news")
    page(ann, [1, 2], 1, 4, 21)
    for key in ("Q", "\x1b", "G"):
        ann.proc.send(key)
        ann.expect(FORCED)
        ann.expect("News item")            # the bar again, after the prompt's pause
    # The viewer refuses the same way, then everything is read.
    ann.proc.send("\r")
    ann.expect("Forced reading.")
    ann.proc.send("Q")
    ann.expect(FORCED)
    # The screen stays as it was: A (show again), pressed until it is taken
    # after the prompt's pause, tells when the next key is awaited.
    until(ann, "A", "Forced reading.")
    ann.proc.send(RIGHT)
    ann.expect("Read this too.")
    ann.proc.send("L")
    ann.expect("More news")
    mark = ann.mark
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    assert FORCED not in ann.transcript[mark:]
    gs.log_off(ann)


def long_message(root, lines=60):
    js.jam("message", ms.base_path(root, "general"), "Zed Zulu", "All", "Long one", "public",
           "\r".join("Line %02d of the long text" % i for i in range(1, lines + 1)) + "\r")


def text_rows(caller, first=7, last=21):
    return [l.strip() for l in rows(caller, first, last)]


def shows_lines(caller, a, b, first=7, last=21):
    want = ["Line %02d of the long text" % i for i in range(a, b + 1)]
    return wait_for(caller, lambda c: text_rows(c, first, last)[:len(want)] == want)


def test_viewer_pages_a_long_message_with_the_percent_on_its_marks(root):
    long_message(root)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "2")
    ann.answer("first)", "26\r")
    assert shows_lines(ann, 1, 15)
    percent = lambda c: rows(c, 22, 22)[0][50:54]
    assert wait_for(ann, lambda c: percent(c) == " 25%"), ann.text()
    # The bar (theme Bar_Msg, 10 cells) starts at mark 5, in its colours.
    def filled(c):
        cells = [c.screen.buffer[21][x].bg for x in range(55, 65)]
        return cells.count("blue") if cells == sorted(cells, key=lambda b: b != "blue") else -1
    assert filled(ann) in (2, 3)
    ann.proc.send(PGDN)
    assert shows_lines(ann, 16, 30)
    assert wait_for(ann, lambda c: percent(c) == " 50%")
    ann.proc.send(END)
    assert shows_lines(ann, 46, 60)
    assert wait_for(ann, lambda c: percent(c) == "100%")
    assert filled(ann) == 10
    ann.proc.send(HOME)
    assert shows_lines(ann, 1, 15)
    ann.proc.send("\r")                    # Enter pages while text is hidden below
    assert shows_lines(ann, 16, 30)
    ann.proc.send("\r")
    assert shows_lines(ann, 31, 45)
    ann.proc.send("\r")
    assert shows_lines(ann, 46, 60)
    ann.proc.send("\r")                    # from the last page: no next message
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_the_viewer_reaches_the_end_of_a_message_longer_than_its_first_buffer(root):
    long_message(root, lines=3000)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "2")
    ann.answer("first)", "26\r")
    assert shows_lines(ann, 1, 15)
    ann.proc.send(END)
    assert shows_lines(ann, 2986, 3000), ann.text()
    assert wait_for(ann, lambda c: rows(c, 22, 22)[0][50:54] == "100%")
    ann.proc.send("\r")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_templates_without_percent_marks_and_with_one_line_pages(root):
    long_message(root)
    # Marks 1 and 2 on one row: one index line and one text line.
    write_display(root, "oneidx", ["|CL|15One line index", "|!1|!2", "", "|!3"])
    write_display(root, "oneview", ["|CL|15Viewer |&5 of |&6", "|!1|!2", "", "|07"])
    set_templates(root, "general", index="oneidx", viewer="oneview")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "1")
    assert wait_for(ann, lambda c: index_numbers(c, 2, 2) == [1])
    ann.proc.send(DOWN)
    assert wait_for(ann, lambda c: index_numbers(c, 2, 2) == [2])
    ann.proc.send(END)
    assert wait_for(ann, lambda c: index_numbers(c, 2, 2) == [26])
    assert rows(ann, 3, 3)[0].strip() == ""
    ann.proc.send("\r")
    assert shows_lines(ann, 1, 1, 2, 2)
    ann.proc.send(PGDN)
    assert shows_lines(ann, 2, 2, 2, 2)
    ann.proc.send(END)
    assert shows_lines(ann, 60, 60, 2, 2)
    # No percent value and no bar anywhere: the template has no marks 4 and 5.
    assert "%" not in ann.text()
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)


def test_a_plain_text_caller_with_the_lightbar_setting_gets_the_line_reader(root):
    ls.patch_config(root, AskEmulation=2)
    caller = ls.Caller(root)
    caller.answer("Which terminal do you use?", "0")
    ls.log_on(caller, "Ann", "Secret12")
    ls.to_menu(caller, gs.SELECTION)
    raw = ls.raw_output(caller)
    gs.command(caller, "1")
    caller.expect("Topic 1")
    caller.answer("help): ", "Q")
    caller.expect(gs.SELECTION)
    assert b"\x1b" not in b"".join(raw)
    gs.log_off(caller)


def test_links_follow_the_selection_rule_and_the_text_as_stored(root):
    general = ms.base_path(root, "general")
    js.jam("message", general, "Bob Test", "Zed Zulu", "Private answer", "private", "Not for Ann.")
    js.jam("message", general, "Zed Zulu", "All", "Public answer", "public", "For everyone.")
    js.jam("link", general, 1, 26)   # 1's first reply is private to others
    js.jam("link", general, 2, 27)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "2")
    ann.answer("first)", "1\r")
    ann.expect("Msg #   : 1 of 27")
    ann.expect("Hello there.")
    ann.proc.send("]")
    ann.expect("This message has no replies.")
    ann.proc.send("$")                     # the text as stored, kludges and all
    ann.expect("MSGID: 2:200/2 00001001")
    ann.expect("Hello there.")
    ann.answer("Press any key", " ")
    ann.expect("Msg #   : 1 of 27")
    ann.expect("Hello there.")            # drawn once typed-ahead keys are dropped
    ann.proc.send(RIGHT)
    ann.expect("Hello there.")
    ann.proc.send("]")
    ann.expect("For everyone.")
    ann.proc.send("[")
    ann.expect("Msg #   : 2 of 27")
    ann.expect("Hello there.")
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    assert "Not for Ann." not in ann.transcript
    gs.log_off(ann)


def test_an_index_template_with_mark_2_above_mark_1_has_one_line(root):
    write_display(root, "upside", ["|CL|15Upside down", "|!2", "", "|!1", "", "|!3"])
    set_templates(root, "general", index="upside")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "1")
    assert wait_for(ann, lambda c: index_numbers(c, 4, 4) == [1])
    ann.proc.send(DOWN)
    assert wait_for(ann, lambda c: index_numbers(c, 4, 4) == [2])
    assert index_numbers(ann, 1, 3) == [] and index_numbers(ann, 5, 25) == []
    ann.proc.send("Q")
    ann.expect(gs.SELECTION)
    gs.log_off(ann)
