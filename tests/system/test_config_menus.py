"""The menu and prompt editors of kelvox -CFG on a pseudo-terminal read by
pyte at 80x25: an item of a menu and a prompt of a theme are edited and
saved, the saved files are compared with hand-written fixtures byte for
byte, and a real node then shows the edited prompt and menu."""
import os
import shutil

import pytest

import kelvox_root as kr
import logon_support as ls

ESC, DOWN, CLEAR = "\x1b", "\x1b[B", "\x19"
FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures", "config")

NEW_ITEM = "|09(|10A|09) |03Edited item"
NEW_PROMPT = "|CR|11Who goes there|08: "


@pytest.fixture
def root():
    root = ls.make_root(nodes=3)
    shutil.copytree(os.path.join(FIXTURES, "plain"), os.path.join(root, "themes", "plain"))
    yield root
    ls.remove_root(root)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def set_default_theme(root, theme, start_menu):
    path = os.path.join(root, "kelvox.dat")
    with open(path, "r+b") as f:
        rec = bytearray(f.read())
        ls.put_pstr(rec, 1188, 20, theme)
        f.seek(0)
        f.write(rec)
    kr.patch_config(root, DefaultStartMenu=start_menu)


def step(c, keys, needle, timeout=20):
    c.send(keys)
    assert c.wait_for(needle, timeout), (keys, needle, c.text())


def pick_plain_theme(c):
    # The themes by order: the default theme (1), then plain (5).
    assert c.wait_for("Directory            Description"), c.text()
    assert c.wait_for("Plain test theme"), c.text()
    step(c, DOWN + "\r", "(plain)")


def edit_menu_item(c):
    step(c, "E", "Menu Editor")
    step(c, "M", "Directory            Description")
    pick_plain_theme(c)
    assert c.wait_for("Menus (plain)"), c.text()
    step(c, "\r", "Menu Editor (test)")
    assert c.wait_for("First item"), c.text()
    step(c, "\r", "Menu Item")
    c.send("T")
    c.pump(0.3)
    c.send(CLEAR + NEW_ITEM + "\r")
    c.pump(0.3)
    step(c, ESC, "Edited item")
    step(c, ESC, "Save changes?")
    c.send("\r")
    # Back at the menu file list; Escape ends the menu editor.
    assert c.wait_for("Menus (plain)"), c.text()
    c.send(ESC)
    c.pump(0.5)


def edit_prompt(c):
    step(c, "T", "Directory            Description")
    pick_plain_theme(c)
    assert c.wait_for("Theme (plain)"), c.text()
    # The last page holds the menu and prompt editors.
    step(c, "5", "Prompt Editor")
    step(c, DOWN + "\r", "Prompts (plain)")
    assert c.wait_for("000 3 "), c.text()
    c.send("\r")
    c.pump(0.3)
    c.send(CLEAR + NEW_PROMPT + "\r")
    assert c.wait_for("000 4 |CR|11Who goes there"), c.text()
    step(c, ESC, "Save changes?")
    c.send("\r")
    assert c.wait_for("Theme (plain)"), c.text()
    step(c, ESC, "Directory            Description")
    c.send(ESC)
    c.pump(0.3)


def test_an_edited_menu_item_and_prompt_are_saved_and_shown_on_a_node(root):
    set_default_theme(root, "plain", "test")
    plain = os.path.join(root, "themes", "plain")
    before = read(os.path.join(plain, "prompts.txt"))
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    edit_menu_item(c)
    edit_prompt(c)
    c.send(ESC)
    c.pump(0.3)
    c.send("X")
    assert c.wait_exit() == 0

    assert read(os.path.join(plain, "menus", "test.mnu")) == read(os.path.join(FIXTURES, "test_edited.mnu"))
    assert read(os.path.join(plain, "prompts.txt")) == read(os.path.join(FIXTURES, "prompts_plain.txt"))
    assert read(os.path.join(plain, "prompts.bak")) == before

    ls.add_user(root, "Carol", "Secret12")
    node = kr.Caller(root)
    node.answer("Who goes there: ", "Carol\r")
    node.answer(ls.PASSWORD_FOR, "Secret12\r")
    ls.to_menu(node, "Test selection")
    assert node.seen("(A) Edited item"), node.transcript[-2000:]
    node.send("G")
    node.finish()
