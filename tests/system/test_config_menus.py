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


def edit_prompt(c, error=False):
    step(c, "T", "Directory            Description")
    pick_plain_theme(c)
    assert c.wait_for("Theme (plain)"), c.text()
    # The last page holds the menu and prompt editors.
    step(c, "6", "Prompt Editor")
    step(c, DOWN + "\r", "Prompts (plain)")
    assert c.wait_for("000 3 "), c.text()
    c.send("\r")
    c.pump(0.3)
    c.send(CLEAR + NEW_PROMPT + "\r")
    assert c.wait_for("000 4 |CR|11Who goes there"), c.text()
    step(c, ESC, "Save changes?")
    if error:
        step(c, "\r", "Error saving")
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


def menu_lines(root, name):
    with open(os.path.join(root, "themes", "default", "menus", name + ".mnu"), encoding="cp437") as f:
        return f.read().split("\n")


@pytest.fixture
def sysop():
    import general_support as gs
    root = gs.make_root([("E", "*#", "/NOPW"), ("T", "*T", "/NOPW"), ("X", "GO", "general"),
                         ("G", "GH", "")])
    ls.add_user(root, "Sys", "Secret12")
    ls.set_field(root, 0, "Security", 255)
    caller = kr.Caller(root)
    ls.log_on(caller, "Sys", "Secret12")
    caller.answer("Log on invisibly?", "n")
    ls.to_menu(caller, gs.SELECTION)
    yield root, caller
    ls.remove_root(root)


def field(c, hot_key, text):
    """Edits a text field of the form on screen through its hot key."""
    c.send(hot_key)
    c.pump(0.2)
    c.send(CLEAR + text + "\r")
    c.pump(0.2)


def test_a_sysop_edits_a_default_menu_through_star_hash_on_a_node(sysop):
    root, c = sysop
    step(c, "E", "Directory            Description")
    step(c, "\r", "Menus (default)")
    step(c, DOWN + "\r", "Menu Editor (general)")
    # The settings: a new description and an active marquee.
    step(c, "/", "Menu settings")
    step(c, "S", "Menu Settings (general)")
    field(c, "D", "Chat and more")
    step(c, "M", "Menu Marquee")
    c.send("\r")  # Active
    c.pump(0.2)
    c.send(DOWN * 7 + "\r")
    c.pump(0.2)
    c.send("|14Scrolling news for callers\r")
    c.pump(0.2)
    step(c, ESC, "Scrolling news for callers")
    step(c, ESC, "Press / for command list")
    # A new first item: Z shows a line of text.
    step(c, "/", "Insert item")
    step(c, "I", "Quit to Main Menu")
    step(c, "\r", "Menu Item")
    for key, text in [("T", "|09(|10Z|09) |03Zed says hi"), ("O", "|07(Z) Zed says hi"),
                      ("N", "|15(Z) Zed says hi"), ("K", "Z"), ("X", "42"), ("Z", "16")]:
        field(c, key, text)
    step(c, "C", "Description")
    step(c, "\r", "Menu Command")
    # The catalogue starts on the item's GO; GT is five entries on.
    step(c, "C", "Go to new menu")
    c.send(DOWN * 5)
    c.pump(0.3)
    step(c, "\r", "GT  Display line of text")
    field(c, "D", "|CR|14Zed was here|CR")
    step(c, ESC, "Press / for command list")
    step(c, ESC, "Lightbar Off")
    step(c, ESC, "Zed says hi")
    step(c, ESC, "Save changes?")
    c.send("\r")
    assert c.wait_for("Menus (default)"), c.text()
    c.send(ESC)
    ls.to_menu(c, "Selection: ")

    lines = menu_lines(root, "general")
    assert lines[0] == "Chat and more"
    assert lines[11] == "1;1;1;30;1;0;250;|14Scrolling news for callers"
    item = lines[14:14 + 23]
    assert item[:4] == ["|09(|10Z|09) |03Zed says hi", "|07(Z) Zed says hi", "|15(Z) Zed says hi", "Z"]
    assert item[7:9] == ["42", "16"]
    assert item[22] == "1"
    assert lines[37:41] == ["GT", "", "|CR|14Zed was here|CR", "0"]

    # A caller entering the menu sees the item and the marquee moving.
    c.send("X")
    assert c.wait_for("(Z) Zed says hi"), c.text()
    samples = []
    for _ in range(6):
        c.pump(0.3)
        samples.append(c.screen.display[0][:30])
    words = "Scrolling news for callers"
    assert all(any(words[i:i + 6] in s for i in range(len(words) - 5)) for s in samples), samples
    assert len(set(samples)) > 1, samples
    c.send("Z")
    c.expect("Zed was here")
    c.send("Q")
    ls.to_menu(c, "Selection: ")
    c.send("G")
    c.finish()


def test_star_t_edits_a_theme_and_writes_its_theme_ini(sysop):
    root, c = sysop
    step(c, "T", "Directory            Description")
    step(c, "\r", "Theme (default)")
    # The form starts on the description.
    field(c, "\r", "Edited on a node")
    step(c, ESC, "Edited on a node")
    c.send(ESC)
    ls.to_menu(c, "Selection: ")
    with open(os.path.join(root, "themes", "default", "theme.ini")) as f:
        assert "name = Edited on a node" in f.read()
    c.send("G")
    c.finish()


def items(lines):
    """(hot key, ID, command codes) of each item of a menu file's lines."""
    out, at = [], 14
    while at + 23 <= len(lines):
        count = int(lines[at + 22])
        out.append((lines[at + 3], lines[at + 9], [lines[at + 23 + 6 * n] for n in range(count)]))
        at += 23 + 6 * count
    return out


def test_items_are_copied_moved_and_deleted_and_commands_inserted(root):
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    step(c, "E", "Menu Editor")
    step(c, "M", "Directory            Description")
    pick_plain_theme(c)
    step(c, "\r", "Menu Editor (test)")
    # Copy the first item behind it, move the copy to the end.
    step(c, "/", "Copy item")
    step(c, "C", " 3  G")
    step(c, "/", "Move item")
    step(c, "M", "Move to position (1-3):")
    step(c, "3\r", " 3  A")
    # The copy gets the hot key EVERY from the hot-key words (Ctrl-L while
    # the field is edited) and a second command before its first.
    step(c, "\r", "Menu Item")
    c.send("K")
    c.pump(0.3)
    step(c, "\x0c", "HotKey Functions")
    c.send(DOWN)
    c.pump(0.3)
    step(c, "\r", "EVERY")
    step(c, "C", "Display line of text")
    step(c, "/", "Insert command")
    step(c, "I", " 2  GT")
    step(c, ESC, "Lightbar Off")
    step(c, ESC, " 3  EVERY")
    # Delete the goodbye item.
    c.send("\x1b[A")
    c.pump(0.3)
    step(c, "/", "Delete item")
    c.send("D")
    c.pump(0.5)
    step(c, ESC, "Save changes?")
    c.send("\r")
    assert c.wait_for("Menus (plain)"), c.text()
    c.send(ESC)
    c.pump(0.3)
    c.send(ESC)
    c.pump(0.3)
    c.send("X")
    assert c.wait_exit() == 0
    with open(os.path.join(root, "themes", "plain", "menus", "test.mnu"), encoding="cp437") as f:
        lines = f.read().split("\n")
    assert items(lines) == [("A", "1", ["GT"]), ("EVERY", "3", ["", "GT"])]
    assert lines[4] == "3"


def test_a_prompt_save_that_cannot_write_shows_error_saving_and_keeps_the_file(root):
    plain = os.path.join(root, "themes", "plain")
    before = read(os.path.join(plain, "prompts.txt"))
    # Something in the way of the new file.
    os.mkdir(os.path.join(plain, "prompts.new"))
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    step(c, "E", "Theme/Prompt Editor")
    edit_prompt(c, error=True)
    c.send(ESC)
    c.pump(0.3)
    c.send("X")
    assert c.wait_exit() == 0
    assert read(os.path.join(plain, "prompts.txt")) == before
    assert not os.path.exists(os.path.join(plain, "prompts.bak"))


def inherited(root, kind):
    with open(os.path.join(root, "themes", "plain", "theme.ini")) as f:
        lines = [l.strip() for l in f]
    fallback = lines.index("[Fallback]")
    return next(l for l in lines[fallback:] if l.split("=")[0].strip() == kind).split("=", 1)[1].strip()


def test_the_inherit_picker_offers_other_themes_and_ctrl_y_clears_it(root):
    c = kr.Caller(root, "-CFG")
    assert c.wait_for(" Exit "), c.text()
    c.pump(0.3)
    step(c, "E", "Theme/Prompt Editor")
    step(c, "T", "Directory            Description")
    pick_plain_theme(c)
    step(c, "2", "Inherit Prompts")
    # Ctrl-Y: no theme to inherit prompts from.
    c.send("\x19")
    c.pump(0.5)
    assert "default" not in c.screen.display[5], c.text()
    # Enter: the theme list without plain itself; the default theme again.
    step(c, "\r", "Kelvox Default")
    assert "Plain test theme" not in c.text()
    step(c, "\r", "Inherit Prompts")
    c.send(DOWN * 2)
    c.pump(0.3)
    c.send("\x19")
    c.pump(0.3)
    step(c, ESC, "Directory            Description")
    c.send(ESC)
    c.pump(0.3)
    c.send(ESC)
    c.pump(0.3)
    c.send("X")
    assert c.wait_exit() == 0
    assert inherited(root, "Prompt") == "default"
    assert inherited(root, "Text") == ""
