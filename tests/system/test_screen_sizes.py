# ctest-shards: 3
"""The default system as callers meet it through kis and telnet, at 80x24,
80x25 and 132x50 and as a plain-text caller: full screens drawn whole,
without a more prompt and without scrolling their frame away, status lines
on rows of their own at the bottom, keys typed ahead of a pause kept for
what comes after it, and results that stay until a key is pressed."""
import os

import pytest

import cfg_support as cs
import filelist_support as fl
import test_filebase_archive_view as av
import screen_checks as sc

ANSI_SIZES = pytest.mark.parametrize("cols, rows", sc.SIZES, ids=sc.SIZE_IDS)
ALL_CALLERS = pytest.mark.parametrize("cols, rows, ansi", sc.CALLERS, ids=sc.CALLER_IDS)


def general_menu(caller):
    caller.key("C")
    caller.wait_screen("Teleconference")


# --- The teleconference ----------------------------------------------------------

@ALL_CALLERS
def test_the_teleconference_is_drawn_whole_and_keeps_keys_typed_ahead(bin_dir, cols, rows, ansi):
    with sc.served(bin_dir, ascii=not ansi) as (root, kis):
        bob = sc.logged_on(kis, "Bob")
        general_menu(bob)
        bob.key("T")
        bob.expect("Bob>" if ansi else ">")

        ann = sc.logged_on(kis, "Ann", cols, rows)
        general_menu(ann)
        if ansi:
            ann.watch()
        # Typed at once, before the teleconference is on the screen: every
        # key goes to the input line.
        ann.key("T/T Bob this is private\r")
        bob.expect("this is private")
        assert "his is private" not in bob.transcript.replace("this is private", "")
        assert "More?" not in ann.transcript
        if not ansi:
            return
        ann.wait_screen("Teleconference")
        ann.wait_screen("Ann>")
        # The whole frame stands: its title on the first row, its last line
        # on row 24.
        assert "Teleconference" in ann.screen.display[0] and ann.row_of("/? help") == 23, ann.text()
        ann.no_faults()

        # The help's pause takes a key typed after it was shown; the line
        # typed before it goes to the input line afterwards.
        ann.key("/?\r/T Bob typed before the pause\r")
        ann.stays(sc.PAUSE)
        ann.no_faults()
        assert "typed before the pause" not in bob.transcript
        ann.key(" ")
        bob.expect("typed before the pause")
        ann.wait_screen("Ann>")
        ann.no_faults()
        ann.hang_up()
        bob.hang_up()


# --- The ANSI viewer -------------------------------------------------------------

@ANSI_SIZES
def test_the_viewer_keeps_its_title_and_status_on_rows_of_their_own(bin_dir, cols, rows):
    with sc.served(bin_dir) as (root, kis):
        ann = sc.logged_on(kis, "Ann", cols, rows)
        general_menu(ann)
        ann.watch()
        ann.key("X")
        ann.wait_screen("? keys")
        ann.wait_screen("Welcome to the gallery")
        status = ann.row_of("? keys")
        title = ann.row_of("Welcome to the gallery")
        line = ann.screen.display[status]
        assert "0%" in line and "lines" in line and "cols" in line, ann.text()
        assert title == status - 1 and "%" not in ann.screen.display[title], ann.text()
        # The picture's window ends above the title.
        assert "Kelvox picture gallery" in ann.text()
        ann.no_faults()
        ann.key("\x1b")
        ann.wait_screen("Teleconference")
        ann.hang_up()


# --- The lightbar file list ------------------------------------------------------

def with_files(root, count=30):
    """count files in the default base, and the lightbar list for Ann."""
    files = [("FILE%02d.ZIP" % n, 1000 + n, fl.dos_date(2024, 1, n % 28 + 1), ["Description of file %d" % n])
             for n in range(count)]
    fl.write_files(root, "general", files)
    for name, size, _, _ in files:
        with open(os.path.join(root, "files", "general", name), "wb") as f:
            f.write(b"x" * size)
    fl.set_file_list(root, 1)


@ANSI_SIZES
def test_the_lightbar_file_list_keeps_its_frame_and_leaves_without_scrolling(bin_dir, cols, rows):
    with sc.served(bin_dir, users=("Ann",)) as (root, kis):
        with_files(root)
        ann = sc.logged_on(kis, "Ann", cols, rows)
        ann.key("F")
        ann.wait_screen("List files")
        ann.watch()
        ann.key("L")
        ann.wait_screen("FILE08.ZIP")
        ann.wait_screen("Listed")
        assert "File list General Files" in ann.screen.display[0], ann.text()
        assert ann.row_of("Queued") is not None and ann.row_of("Up/Down move") is not None
        ann.no_faults()
        ann.key("Q")
        ann.pause_then("List files")
        ann.no_faults()
        ann.hang_up()


# --- The full-screen editor ------------------------------------------------------

@ANSI_SIZES
def test_the_editors_command_list_keeps_the_editor_in_place(bin_dir, cols, rows):
    with sc.served(bin_dir, users=("Ann",)) as (root, kis):
        ann = sc.logged_on(kis, "Ann", cols, rows)
        ann.key("M")
        ann.wait_screen("Post a message")
        ann.key("P")
        ann.expect("To: ")
        ann.key("\r")
        ann.expect("Subject:")
        ann.key("Hello\r")
        ann.wait_screen("end of text")
        ann.watch()
        ann.key("/")
        ann.wait_screen("Command (? for the list)")
        ann.key("?")
        ann.wait_screen("Keep as draft")
        assert "Kelvox message editor" in ann.screen.display[0], ann.text()
        assert "Title: Hello" in ann.screen.display[1], ann.text()
        assert ann.row_of("Keep as draft") + 1 == ann.row_of("Command (? for the list)")
        ann.no_faults()
        ann.key("A")
        ann.expect("Abandon this text?")
        ann.key("y")
        ann.wait_screen(sc.PAUSE)
        ann.key(" ")
        ann.wait_screen("Post a message")
        ann.hang_up()


# --- Results that wait to be read ------------------------------------------------

def test_the_gallery_tells_a_plain_text_caller_why_and_waits(bin_dir):
    with sc.served(bin_dir, ascii=True, users=("Ann",)) as (root, kis):
        ann = sc.logged_on(kis, "Ann")
        ann.key("C")
        ann.expect("Selection")
        ann.key("G")
        ann.stays("The gallery needs an ANSI terminal.")
        ann.pause_then("Selection")
        ann.hang_up()


# --- The archive viewer ----------------------------------------------------------

@ANSI_SIZES
def test_the_archive_viewers_pause_stands_on_a_line_of_its_own(bin_dir, cols, rows):
    with sc.served(bin_dir, users=("Ann",)) as (root, kis):
        av.tree_zip(root)
        open(os.path.join(root, "data", "general.des"), "wb").close()
        ann = sc.logged_on(kis, "Ann", cols, rows)
        ann.key("F")
        ann.wait_screen("Look inside an archive")
        ann.key("V")
        ann.answer("Archive to view: ", "test.zip\r")
        ann.wait_screen("inner.zip")
        ann.watch()
        ann.key("\x1b")
        ann.wait_screen(sc.PAUSE)
        assert ann.screen.display[ann.row_of(sc.PAUSE)].strip() == sc.PAUSE, ann.text()
        ann.pause_then("Look inside an archive")
        ann.no_faults()
        ann.hang_up()


# --- The search field of a list box ----------------------------------------------

@ANSI_SIZES
def test_a_list_search_leaves_the_frame_whole(cols, rows):
    root = cs.make_root()
    try:
        e = cs.Editor(root, cols, rows)
        e.open("E", "B", "Message Base Editor")
        bottom = next(y for y, line in enumerate(e.c.screen.display) if "Press / for command list" in line) - 1
        frame = e.c.screen.display[bottom]
        e.keys("ge")
        assert " ge " in e.c.screen.display[bottom], e.text()
        # Any key but a search key erases the search: the rule is as it was.
        e.keys(cs.DOWN)
        assert e.c.screen.display[bottom] == frame, e.text()
        e.quit()
    finally:
        cs.remove_root(root)
