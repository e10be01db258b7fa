"""The ANSI gallery (menu command GA) through a real node on a
pseudo-terminal, over a fixture tree with subfolders, files with and
without SAUCE, a hidden file and links that lead out of the tree and back
into it."""
import os
import re
import subprocess
import time

import pytest

import general_support as gs
import logon_support as ls
import viewer_support as vs

DOWN, ESC = "\x1b[B", "\x1b"
ROW = re.compile(r"^ ?(>?)([FSD]):([^;]*);([^;]*);([^;]*);")
PATH = re.compile(r"PATH=([^;]*);F=(\d+);D=(\d+);END")
GALLERY = ["[Coords]", "Coord1=2,3,7", "Coord2=70,20,0", "Coord3=2,22,15", "[Prompts]",
           "str1=F:|&1;|&9;|&0;|[K", "str2=>F:|&1;|&9;|&0;|[K",
           "str3=S:|&1;|&2;|&0;|[K", "str4=>S:|&1;|&2;|&0;|[K",
           "str5=D:|&1;;;|[K", "str6=>D:|&1;;;|[K",
           "str7=|[X01|[Y01|07PATH=|&1;F=|&2;D=|&3;END|[K", "str8=", "str9=",
           "[Options]", "display_file=gbg", "date_format=YYYY-MM-DD", "view_template=vtest"]
CALLERS = []


@pytest.fixture(scope="module")
def root():
    top = None
    r = gs.make_root([("A", "GA", ""), ("G", "GH", "")])
    top = os.path.dirname(r)
    gal = os.path.join(top, "gal")
    for d in ("Z", "abcdefghijkl", "sub1/inner"):
        os.makedirs(os.path.join(gal, d))
    with open(os.path.join(gal, "B.ans"), "wb") as f:
        f.write(b"B" * 2048)
    with open(os.path.join(gal, "a.ans"), "wb") as f:
        f.write(b"Picture a\r\n" + vs.sauce("Title A", "Ann", "Grp"))
    with open(os.path.join(gal, ".hidden"), "wb") as f:
        f.write(b"hidden\r\n")
    with open(os.path.join(gal, "sub1", "deep.ans"), "wb") as f:
        f.write(b"deep\r\n")
    with open(os.path.join(top, "secret.ans"), "wb") as f:
        f.write(b"SECRET\r\n")
    os.symlink("/", os.path.join(gal, "toroot"))
    os.symlink(os.path.join(top, "secret.ans"), os.path.join(gal, "outfile"))
    os.symlink("a.ans", os.path.join(gal, "inlink"))
    os.symlink("sub1", os.path.join(gal, "swap"))
    # A name without "." beside the same name with ".ans".
    two = os.path.join(top, "two")
    os.mkdir(two)
    for name, text in [("pic", b"NOEXT PICTURE\r\n"), ("pic.ans", b"DOTANS PICTURE\r\n"),
                       ("pic2", b"PIC2 PLAIN\r\n")]:
        with open(os.path.join(two, name), "wb") as f:
            f.write(text)
    # What pic2 opens as a picture or a display file leads out of the tree.
    os.symlink(os.path.join(top, "secret.ans"), os.path.join(two, "pic2.ans"))
    # More entries than the list holds.
    many = os.path.join(top, "many")
    os.mkdir(many)
    for n in range(10005):
        open(os.path.join(many, "p%05d.ans" % n), "wb").close()
    items = [("A", "GA", "/TEMPLATE=gtest " + gal), ("E", "GA", "/TEMPLATE=gkeep " + gal),
             ("P", "GA", "/TEMPLATE=gshort " + gal), ("N", "GA", "/TEMPLATE=gtest"),
             ("M", "GA", "/TEMPLATE=gtest " + os.path.join(top, "nowhere")),
             ("F", "GA", "/TEMPLATE=gfind " + gal), ("H", "GA", "/TEMPLATE=gnohelp " + gal),
             ("S", "GA", "/NOSAUCE /TEMPLATE=gtest " + gal), ("T", "GA", "/TEMPLATE=nosuch " + gal),
             ("V", "GA", "/TEMPLATE=gtest " + two), ("U", "GA", "/TEMPLATE=gplain " + two),
             ("C", "GA", "/TEMPLATE=gtest /NOSAUCE " + many), ("G", "GH", "")]
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(items))
    vs.write_template(r, "gtest", GALLERY)
    vs.write_template(r, "gkeep", GALLERY + ["escape_exit=false"])
    vs.write_template(r, "gshort", GALLERY + ["path_size=10"])
    vs.write_template(r, "gfind", [{"str8=": "str8=|[X02|[Y23SEARCH-EMPTY|[K",
                                    "str9=": "str9=|[X02|[Y23SEARCH-START|[K"}.get(l, l)
                                   for l in GALLERY] + ["search_size=4", "help_file=ghelp"])
    vs.write_template(r, "gnohelp", GALLERY + ["help_file=nosuch"])
    vs.write_template(r, "gplain", GALLERY + ["use_viewer=false"])
    vs.write_text_file(r, "ghelp.ans", b"\x1b[0m\x1b[2JGALLERY HELP TEXT\r\n|PA")
    vs.write_template(r, "vtest", ["[Coords]", "Coord1=1,1,7", "Coord2=80,20", "[Prompts]",
                                   "str2=|[X01|[Y22VIEWER |&1 END", "[Options]", "display_file=gbg"])
    vs.write_text_file(r, "gbg.ans", b"\x1b[0m\x1b[2J\x1b[1;1H")
    ls.add_user(r, "Viewer", "Secret12")
    yield r, gal
    ls.remove_root(r)


@pytest.fixture(autouse=True)
def hang_up_leftovers():
    yield
    while CALLERS:
        c = CALLERS.pop()
        if c.proc.isalive():
            c.hang_up()


def gallery(root, key):
    caller = gs.logged_on(root[0], "Viewer")
    CALLERS.append(caller)
    gs.command(caller, key)
    return caller


def rows(caller):
    """(highlighted, kind, name, word 2, date) of the list rows shown."""
    out = []
    for line in caller.screen.display[2:20]:
        m = ROW.match(line)
        if m:
            out.append((m.group(1) == ">", m.group(2), m.group(3), m.group(4), m.group(5)))
    return out


def path(caller):
    m = PATH.search(caller.screen.display[0])
    return m and m.groups()


def wait_path(caller, want):
    assert vs.wait_until(caller, lambda: path(caller) and path(caller)[0] == want), caller.text()
    caller.pump(0.3)


def to_item(caller, name):
    """Moves the highlight to the row of name."""
    names = [r[2] for r in rows(caller)]
    steps = names.index(name) - [r[0] for r in rows(caller)].index(True)
    caller.send(DOWN * steps if steps > 0 else "\x1b[A" * -steps)
    assert vs.wait_until(caller, lambda: [r[2] for r in rows(caller) if r[0]] == [name]), caller.text()


def leave(caller):
    caller.send(ESC)
    gs.back_at_menu(caller)
    gs.log_off(caller)


def test_listing_order_counts_sizes_dates_and_no_way_out(root):
    r, gal = root
    caller = gallery(root, "A")
    wait_path(caller, "/")
    shown = rows(caller)
    assert [(k, n) for _, k, n, _, _ in shown] == [
        ("D", "Z"), ("D", "abcdefghijkl"), ("D", "sub1"), ("D", "swap"),
        ("F", ".hidden"), ("F", "B.ans"), ("S", "a.ans"), ("S", "inlink")]
    assert ".." not in [n for _, _, n, _, _ in shown]
    # The counts are those of the listing, less the two links that lead out.
    def found(kind):
        out = subprocess.run(["find", "-L", gal, "-mindepth", "1", "-maxdepth", "1", "-type", kind],
                             capture_output=True, text=True).stdout.split()
        return len([p for p in out if os.path.basename(p) not in ("toroot", "outfile")])
    assert path(caller)[1:] == (str(found("f")), str(found("d")))
    by_name = {n: (w2, d) for _, _, n, w2, d in shown}
    assert by_name["B.ans"][0] == "2kb"
    assert by_name["a.ans"][0] == "Title A"
    mtime = os.stat(os.path.join(gal, "B.ans")).st_mtime
    assert by_name["B.ans"][1] == time.strftime("%Y-%m-%d", time.localtime(mtime))
    assert "toroot" not in caller.text() and "outfile" not in caller.text()
    leave(caller)


def test_folders_up_and_down_and_a_link_changed_meanwhile(root):
    r, gal = root
    caller = gallery(root, "A")
    wait_path(caller, "/")
    caller.send("\x08")  # Backspace at the top changes nothing
    caller.pump(0.5)
    assert path(caller)[0] == "/"
    to_item(caller, "sub1")
    caller.send("\r")
    wait_path(caller, "/sub1/")
    assert [(k, n) for _, k, n, _, _ in rows(caller)] == [("D", ".."), ("D", "inner"), ("F", "deep.ans")]
    assert path(caller)[1:] == ("1", "2")
    caller.send("\r")  # ".." is highlighted first
    wait_path(caller, "/")
    # The link now leads out of the tree: picking it is refused.
    to_item(caller, "swap")
    os.remove(os.path.join(gal, "swap"))
    os.symlink("/", os.path.join(gal, "swap"))
    try:
        caller.send("\r")
        caller.pump(1)
        assert path(caller)[0] == "/"
        assert "etc" not in [n for _, _, n, _, _ in rows(caller)]
    finally:
        os.remove(os.path.join(gal, "swap"))
        os.symlink("sub1", os.path.join(gal, "swap"))
    leave(caller)


def test_escape_goes_up_then_leaves_without_escape_exit(root):
    caller = gallery(root, "E")
    wait_path(caller, "/")
    to_item(caller, "sub1")
    caller.send("\r")
    wait_path(caller, "/sub1/")
    caller.send(ESC)
    wait_path(caller, "/")
    leave(caller)


def test_long_path_is_shortened(root):
    caller = gallery(root, "P")
    wait_path(caller, "/")
    to_item(caller, "abcdefghijkl")
    caller.send("\r")
    # "/abcdefghijkl/" is 14 characters: "..." and the last 7.
    wait_path(caller, "...ghijkl/")
    assert len(path(caller)[0]) == 10
    leave(caller)


def test_viewer_from_the_gallery_then_the_gallery_again(root):
    caller = gallery(root, "A")
    wait_path(caller, "/")
    to_item(caller, "a.ans")
    caller.send("\r")
    assert vs.wait_until(caller, lambda: "VIEWER a.ans END" in caller.text()), caller.text()
    assert "Picture a" in caller.text()
    caller.send(ESC)
    wait_path(caller, "/")
    assert ("S", "a.ans") in [(k, n) for _, k, n, _, _ in rows(caller)]
    leave(caller)


@pytest.mark.parametrize("key,given", [("N", ""), ("M", "nowhere")])
def test_no_root_logs_and_lists_nothing(root, key, given):
    caller = gallery(root, key)
    gs.back_at_menu(caller)
    assert "PATH=" not in caller.text()
    gs.log_off(caller)
    lines = [l for l in ls.log_texts(root[0], "errors.log") if "Missing gallery root: " in l]
    assert lines and lines[-1].endswith(given)


def test_ascii_caller_gets_prompt_466(root):
    r, _ = root
    prompt = subprocess.run(["grep", "-a", "^466", os.path.join(r, "themes", "default", "prompts.txt")],
                            capture_output=True, text=True).stdout
    ls.patch_config(r, AskEmulation=2)
    try:
        caller = ls.Caller(r)
        CALLERS.append(caller)
        caller.answer("Which terminal do you use?", "0")
        ls.log_on(caller, "Viewer", "Secret12")
        ls.to_menu(caller, gs.SELECTION)
        gs.command(caller, "A")
        # The refusal waits for a key: the menu would wipe it at once.
        gs.read_then_menu(caller, "The gallery needs an ANSI terminal.")
        assert "PATH=" not in caller.transcript
        assert prompt
        assert re.sub(r"\|\d\d", "", prompt.split(" ", 1)[1]).strip() in caller.transcript
        gs.log_off(caller)
    finally:
        ls.patch_config(r, AskEmulation=3)


def test_default_menus_reach_the_viewer_and_the_gallery():
    r = ls.make_root()
    try:
        ls.add_user(r, "Viewer", "Secret12")
        caller = ls.Caller(r)
        CALLERS.append(caller)
        ls.log_on(caller, "Viewer", "Secret12")
        ls.to_menu(caller)
        caller.send("C")
        caller.answer("General", "X")
        assert vs.wait_until(caller, lambda: "Welcome to the gallery" in caller.screen.display[23]), \
            caller.text()
        assert "Kelvox picture gallery" in caller.text()
        caller.send(ESC)
        caller.expect("Selection")
        caller.send("G")
        assert vs.wait_until(caller, lambda: "welcome.ans" in caller.text() and
                             "Welcome to the gall" in caller.text()), caller.text()
        names = [l[:78].split()[0] for l in caller.screen.display[3:21] if l[:78].strip()]
        assert names == ["more", "plain.ans", "topaz.ans", "welcome.ans", "wide.ans"], names
        caller.send("\r")
        assert vs.wait_until(caller, lambda: "/more/" in caller.screen.display[1]), caller.text()
        caller.send(ESC)
        caller.expect("Selection")
        caller.hang_up()
    finally:
        ls.remove_root(r)


def highlighted(caller):
    return [r[2] for r in rows(caller) if r[0]]


def test_search_field_and_its_texts(root):
    caller = gallery(root, "F")
    wait_path(caller, "/")
    assert vs.wait_until(caller, lambda: caller.screen.display[22][1:].startswith("SEARCH-EMPTY")), \
        caller.text()
    # The field is search_size (4) wide at Coord3, in its colour, showing the
    # last characters typed; the bar moves to the next entry that matches.
    for key, field, bar in [("s", "S   ", "sub1"), ("w", "SW  ", "swap"), ("a", "SWA ", "swap"),
                            ("p", "SWAP", "swap"), ("x", "WAPX", "swap")]:
        caller.send(key)
        assert vs.wait_until(caller, lambda: caller.screen.display[21][1:5] == field and
                             highlighted(caller) == [bar]), (key, caller.text())
        assert caller.screen.display[22][1:].startswith("SEARCH-START")
    assert vs.cells(caller.screen, 2, 22, 4, 1)[0] == [(c, "white", "black", True) for c in "WAPX"]
    caller.send(DOWN)  # any other key ends the search
    assert vs.wait_until(caller, lambda: caller.screen.display[22][1:].startswith("SEARCH-EMPTY") and
                         highlighted(caller) == [".hidden"]), caller.text()
    leave(caller)


def test_help_shows_then_the_gallery_again(root):
    caller = gallery(root, "F")
    wait_path(caller, "/")
    caller.send("\x1a")
    assert vs.wait_until(caller, lambda: "GALLERY HELP TEXT" in caller.text()), caller.text()
    caller.send(" ")  # the help file's pause
    assert vs.wait_until(caller, lambda: "GALLERY HELP TEXT" not in caller.text() and
                         path(caller) and len(rows(caller)) == 8), caller.text()
    leave(caller)


@pytest.mark.parametrize("key", ["A", "H"])
def test_no_help_file_leaves_the_list_as_it_stands(root, key):
    # No help file named, or one that is not there: nothing is drawn again.
    caller = gallery(root, key)
    wait_path(caller, "/")
    caller.pump(0.5)
    before = len(caller.transcript)
    caller.send("\x1a")
    caller.pump(1.5)
    assert "PATH=" not in caller.transcript[before:] and "D:Z" not in caller.transcript[before:]
    caller.send(DOWN)
    assert vs.wait_until(caller, lambda: highlighted(caller) == ["abcdefghijkl"]), caller.text()
    leave(caller)


def test_nosauce_option_and_the_node_log(root):
    r, gal = root
    caller = gallery(root, "S")
    wait_path(caller, "/")
    kinds = {n: k for _, k, n, _, _ in rows(caller)}
    assert kinds["a.ans"] == "F" and kinds["inlink"] == "F"
    leave(caller)
    logs = [l for n in range(1, 7) for l in ls.log_texts(r, "node%d.log" % n)]
    assert any(l.endswith("Gallery (Template=gtest Root=%s/)" % gal) for l in logs), logs[-20:]


def test_missing_template_is_logged(root):
    caller = gallery(root, "T")
    gs.back_at_menu(caller)
    assert "PATH=" not in caller.transcript
    gs.log_off(caller)
    assert any(l.endswith("Missing gallery template: nosuch")
               for l in ls.log_texts(root[0], "errors.log"))


def refused(caller, name):
    """Enter on name leaves the gallery as it stands."""
    to_item(caller, name)
    caller.send("\r")
    caller.pump(1.5)
    assert path(caller)[0] == "/" and highlighted(caller) == [name], caller.text()
    assert "SECRET" not in caller.transcript


def test_viewer_adds_ans_to_a_name_without_a_dot(root):
    caller = gallery(root, "V")
    wait_path(caller, "/")
    assert [n for _, _, n, _, _ in rows(caller)] == ["pic", "pic.ans", "pic2"]
    to_item(caller, "pic")
    caller.send("\r")
    assert vs.wait_until(caller, lambda: "VIEWER pic.ans END" in caller.text()), caller.text()
    assert "DOTANS PICTURE" in caller.text()
    caller.send(ESC)
    wait_path(caller, "/")
    refused(caller, "pic2")
    leave(caller)


def test_without_the_viewer_a_picture_is_a_display_file(root):
    # A name without "." is looked up as display files are (pic.ans first);
    # what that finds is checked against the tree like any other file.
    caller = gallery(root, "U")
    wait_path(caller, "/")
    to_item(caller, "pic")
    caller.send("\r")
    caller.expect("DOTANS PICTURE")
    caller.expect(ls.PAUSE)
    assert "VIEWER" not in caller.text()
    caller.send(" ")
    wait_path(caller, "/")
    refused(caller, "pic2")
    leave(caller)


def test_a_folder_lists_at_most_10000_entries(root):
    caller = gallery(root, "C")
    assert vs.wait_until(caller, lambda: path(caller), 60), caller.text()
    assert path(caller)[1:] == ("10000", "0")
    caller.send("\x1b[4~")  # End: the last entry, in byte order
    assert vs.wait_until(caller, lambda: len(highlighted(caller)) == 1), caller.text()
    assert highlighted(caller)[0] < "p10005.ans"
    leave(caller)
