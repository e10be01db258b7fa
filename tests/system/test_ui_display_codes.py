"""The theme box display codes on a real node: "#X" draws a box that stays,
"#I" a status box, "#B" a box that waits for a key and then gives the
screen back, "#Y" a yes/no box whose answer the next yes/no question
takes; a hang-up while a yes/no box waits ends the node."""
import glob
import os

import pytest

import general_support as gs
import logon_support as ls

LINES = "|CL" + "".join("|07Line %02d|CR" % n for n in range(1, 17))
MENU = [
    # The prompt with "#Y" answers the yes/no question after it.
    ("A", [("GT", "", "|CR|#Y#1#5#Confirm#Delete all files?#"),
           ("-N", "", "Really? "),
           ("GT", "OK", "|CRANSWER YES|CR"),
           ("GT", "", "|CRASKED|CR")]),
    ("B", [("GT", "", LINES),
           ("GT", "", "|#B#1#5#Notice#The box waits for a key#|CRAFTER B")]),
    ("X", [("GT", "", LINES),
           ("GT", "", "|#X#1#Kept#10#3#40#8#|#I#1#12#Status#Working on it#|CRAFTER X")]),
    # The key chosen in a lightbar menu is the next key read: here the
    # answer to the yes/no question after it.
    ("V", [("GT", "", "|CR|#V#1#10#5#Pick#Y-Yes please,,N-No thanks,Q- #"),
           ("-N", "", "Really? "),
           ("GT", "OK", "|CRANSWER YES|CR"),
           ("GT", "", "|CRASKED|CR")]),
    ("H", [("GT", "", "|CR|07Choose: |#H#7#31#14#2#Y-Yes[Do it],N-No[Leave it]#"),
           ("-N", "", "Really? "),
           ("GT", "OK", "|CRANSWER YES|CR"),
           ("GT", "", "|CRASKED|CR")]),
    ("G", "GH", ""),
]


@pytest.fixture(scope="module")
def root():
    root = gs.make_root(MENU)
    ls.add_user(root, "Boxer", "Secret12")
    yield root
    ls.remove_root(root)


def box_rows(caller, first, last):
    return [caller.screen.display[y - 1] for y in range(first, last + 1)]


@pytest.mark.parametrize("keys,answer", [("y", True), ("n", False), ("\r", True), ("\x1b[C\r", False)])
def test_a_yes_no_box_answers_the_next_question(root, keys, answer):
    caller = gs.logged_on(root, "Boxer")
    gs.command(caller, "A")
    caller.expect("Delete all files?")
    caller.pump(0.3)
    assert " YES " in caller.text() and "Confirm" in caller.text()
    caller.proc.send(keys)
    caller.expect("ASKED")
    # The question took the box's answer without asking itself.
    assert caller.seen("ANSWER YES") == answer
    assert "Really? Yes" not in caller.transcript and "Really? No" not in caller.transcript
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("keys,answer", [("y", True), ("N", False), ("\x1b[B\r", False), ("\r", True)])
def test_a_vertical_menu_key_is_the_next_key_read(root, keys, answer):
    caller = gs.logged_on(root, "Boxer")
    gs.command(caller, "V")
    caller.expect("No thanks")
    caller.pump(0.3)
    rows = caller.screen.display
    # Box from column 10, row 5; items "  K text" from column 11, an empty
    # row between them; the hidden key Q is not shown.
    assert rows[5][10:24] == "  Y Yes please"
    assert rows[6][10:24].strip() == ""
    assert rows[7][10:24] == "  N No thanks "
    assert "Q" not in rows[8][10:24]
    caller.proc.send(keys)
    caller.expect("ASKED")
    assert caller.seen("ANSWER YES") == answer
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("keys,answer", [("\r", False), ("\x1b[D\r", True), ("y", True), (" \r", True)])
def test_a_horizontal_menu_key_is_the_next_key_read(root, keys, answer):
    caller = gs.logged_on(root, "Boxer")
    gs.command(caller, "H")
    caller.expect("Leave it")
    caller.pump(0.3)
    text = caller.text()
    assert "Choose: YesNo" in text
    caller.proc.send(keys)
    caller.expect("ASKED")
    assert caller.seen("ANSWER YES") == answer
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_message_box_gives_the_screen_back_after_its_key(root):
    caller = gs.logged_on(root, "Boxer")
    gs.command(caller, "B")
    caller.expect("Line 16")
    caller.expect("The box waits for a key")
    caller.pump(0.3)
    # Centred at row 5: the text's 23 columns give a box from 27 to 53, the text from 29.
    assert "Notice" in caller.screen.display[4]
    assert caller.screen.display[6][28:51] == "The box waits for a key"
    assert " OK " in caller.screen.display[8]
    assert caller.screen.display[5].startswith("Line 06")
    caller.proc.send("k")
    caller.expect("AFTER B")
    caller.pump(0.2)
    assert [r.rstrip() for r in box_rows(caller, 1, 16)] == ["Line %02d" % n for n in range(1, 17)]
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_theme_box_and_a_status_box_stay(root):
    caller = gs.logged_on(root, "Boxer")
    gs.command(caller, "X")
    caller.expect("AFTER X")
    caller.pump(0.2)
    rows = caller.screen.display
    # The frame from column 10 to 40, rows 3 to 8 (its CP437 lines read as
    # no text here); the lines under it are covered.
    assert rows[2].startswith("Line 03  ") and "Kept" in rows[2][9:40]
    assert rows[7][9] != " " and rows[7][39] != " " and "Line" not in rows[5][9:40]
    assert "Status" in rows[11] and "Working on it" in rows[13]
    assert rows[0].startswith("Line 01") and rows[1].startswith("Line 02")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_a_hang_up_during_a_yes_no_box_ends_the_node(root):
    caller = gs.logged_on(root, "Boxer")
    gs.command(caller, "A")
    caller.expect("Delete all files?")
    caller.hang_up()
    # The box's loop ended with the session; no command after it ran, and
    # the node is gone.
    assert not caller.seen("ANSWER YES") and not caller.seen("ASKED")
    assert not glob.glob(os.path.join(root, "data", "chat*.dat"))
