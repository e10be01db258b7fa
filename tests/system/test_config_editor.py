"""The configuration editor: kelvox -CFG on a pseudo-terminal, its screen
read by pyte (the menu bar, a pull-down, Left/Right), and its exit, which
keeps the calls a node counted while it ran."""
import os
import struct
import time

import pytest

import kelvox_root as kr
import logon_support as ls

ESC, LEFT, RIGHT, DOWN = "\x1b", "\x1b[D", "\x1b[C", "\x1b[B"

# The bar titles and their columns.
BAR = [(" Configuration ", 5), (" Networking ", 24), (" Servers ", 39), (" Editors ", 51),
       (" Other ", 63), (" Exit ", 72)]


@pytest.fixture
def root():
    root = ls.make_root(nodes=3)
    yield root
    ls.remove_root(root)


def system_calls(root):
    with open(root + "/kelvox.dat", "rb") as f:
        return struct.unpack_from("<I", f.read(), 9)[0]


def editor(root):
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    return c


def row(c, y):
    return c.screen.display[y - 1]


@pytest.mark.parametrize("theme,bar_row", [(0, 2), (1, 2), (4, 1)])
def test_the_bar_titles_stand_at_their_columns(root, theme, bar_row):
    kr.patch_config(root, ConfigTheme=theme)
    c = editor(root)
    line = row(c, bar_row)
    for label, col in BAR:
        assert line[col - 1:col - 1 + len(label)] == label, (label, line)
    c.send("X")
    assert c.wait_exit() == 0


def test_pull_downs_open_and_left_right_wrap(root):
    c = editor(root)
    c.send("C")
    assert c.wait_for("Login/Matrix Settings"), c.text()
    # Left of Configuration is Other, and Right of Other is Configuration.
    c.send(LEFT)
    assert c.wait_for("Version Information"), c.text()
    assert "Login/Matrix Settings" not in c.text()
    c.send(RIGHT)
    assert c.wait_for("Login/Matrix Settings"), c.text()
    c.send(RIGHT)
    assert c.wait_for("QWK General Settings"), c.text()
    # The Networking pull-down's separator below "R Edit File Requests".
    lines = c.screen.display
    at = next(y for y, l in enumerate(lines) if "R Edit File Requests" in l)
    assert "-" * 22 in lines[at + 1]
    # Escape goes back to the bar, X there leaves.
    c.send(ESC)
    c.pump(0.5)
    assert "QWK General Settings" not in c.text()
    c.send("X")
    assert c.wait_exit() == 0


def test_version_box_and_a_bar_key_that_is_no_title(root):
    c = editor(root)
    c.send("O")
    assert c.wait_for("Edit Global Taglines"), c.text()
    c.send("V")
    assert c.wait_for("Kelvox BBS v1.12 A48 compiled 2023/01/15 15:59:01"), c.text()
    c.send("\r")
    c.pump(0.5)
    c.send(ESC)
    c.pump(0.3)
    c.send(ESC)
    assert c.wait_exit() == 0


def test_a_call_counted_while_the_editor_runs_survives_its_exit(root):
    ls.add_user(root, "Carol", "Secret12")
    before = system_calls(root)
    c = editor(root)
    node = kr.Caller(root)
    ls.log_on(node, "Carol", "Secret12")
    assert ls.log_off(node) == 0
    counted = system_calls(root)
    assert counted > before
    c.send("X")
    assert c.wait_exit() == 0
    assert system_calls(root) == counted


@pytest.mark.parametrize("erase,zero", [(False, True), (True, False)])
def test_reset_caller_data_asks_for_the_list_and_the_counter_apart(root, erase, zero):
    callers = root + "/data/callers.dat"
    with open(callers, "wb") as f:
        f.write(b"\0" * 64)
    with open(root + "/kelvox.dat", "r+b") as f:
        f.seek(9)
        f.write(struct.pack("<I", 1234))
    c = editor(root)
    c.send("O")
    assert c.wait_for("Reset Caller Data"), c.text()
    c.send("C")
    assert c.wait_for("Reset last caller data?"), c.text()
    c.pump(0.3)
    c.send("Y\r" if erase else "N\r")
    assert c.wait_for("Reset total system calls"), c.text()
    c.pump(0.3)
    c.send("Y\r" if zero else "N\r")
    c.pump(0.5)
    # The counter is written at once, before the editor is left.
    assert system_calls(root) == (0 if zero else 1234)
    assert os.path.exists(callers) != erase
    c.send(ESC)
    c.pump(0.3)
    c.send("X")
    assert c.wait_exit() == 0
    assert system_calls(root) == (0 if zero else 1234)


@pytest.mark.parametrize("bar,first", [("C", "S System Paths"), ("N", "A Echomail Addresses"),
                                       ("S", "O General Options"), ("E", "U User Editor"),
                                       ("O", "A ANSI Editor")])
def test_x_in_a_pull_down_ends_the_editor(root, bar, first):
    c = editor(root)
    c.send(bar)
    assert c.wait_for(first), c.text()
    c.pump(0.2)
    c.send("x")
    # Ended by itself: wait_exit's hang-up would end it too.
    end = time.time() + 15
    while c.proc.isalive() and time.time() < end:
        c.pump(0.1)
    assert not c.proc.isalive(), c.text()
    assert c.wait_exit() == 0, c.text()


@pytest.mark.parametrize("theme,bar_row", [(0, 2), (1, 2), (2, 2), (3, 2), (4, 1)])
def test_the_installer_ships_a_background_for_every_theme(root, theme, bar_row):
    # What lies behind the bar: the installer's own file of that theme,
    # drawn within the screen; the bar's row stays free for the titles.
    kr.patch_config(root, ConfigTheme=theme)
    c = editor(root)
    c.pump(0.3)
    assert "System Configuration" in row(c, 2 if bar_row == 1 else 1)
    assert "X ends the editor" in row(c, 23)
    assert all(row(c, bar_row)[col - 1:col - 1 + len(label)] == label for label, col in BAR)
    assert row(c, 12).strip() != ""
    c.send("X")
    assert c.wait_exit() == 0


def test_outside_a_root_the_editor_says_where_to_run_it(tmp_path):
    c = kr.Caller(str(tmp_path), "-CFG")
    c.expect("ERROR: Unable to read kelvox.dat")
    c.expect("BBS folder that kinstall made, or set the environment")
    c.expect("variable kelvoxbbs to that folder.")
    assert c.wait_exit() == 1
