# ctest-shards: 2
"""The archive viewer through a real node on a pseudo-terminal (FV): the
lightbar folder tree over archives made by zip and over hand-built LZH and
RAR files unpacked by lhasa and unar, nested archives, a hostile zip, the
View Cmd fallback for 7z and arc, and the plain one-key viewer with a
download to lrzsz's rz."""
import os
import struct
import subprocess
import zipfile

import pytest

import archive_fixtures as af
import general_support as gs
import logon_support as ls
from test_filebase_transfers import USER_PROTOCOL, dir_record, dos_date, receive, set_user_bytes

DOWN, ENTER, ESC = "\x1b[B", "\r", "\x1b"
USER_SECURITY = 1006  # int16
USER_DLS = 1249  # DLs, DLsToday (words), DLk, DLkToday (longints)
SECURITY_MAXDLS = 35  # word


def files_folder(root):
    return os.path.join(root, "files", "general")


def make_zip(folder, name, members):
    """A zip made by zip itself from real files: members maps a path inside
    the archive to its bytes."""
    work = os.path.join(folder, ".work-" + name)
    os.makedirs(work)
    for path, data in members.items():
        full = os.path.join(work, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    target = os.path.join(folder, name)
    subprocess.run(["zip", "-qr", target] + list(members), cwd=work, check=True)
    subprocess.run(["rm", "-rf", work], check=True)
    return target


def list_files(root, names):
    with open(gs.data(root, "general.dir"), "wb") as f:
        for n in names:
            size = os.path.getsize(os.path.join(files_folder(root), n))
            f.write(dir_record(n, size, dos_date(2026, 6, 1, 12)))


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text([("V", "FV", ""), ("G", "GH", "")]))
    yield r
    ls.remove_root(r)


def tree_zip(root):
    inner = make_zip(files_folder(root), "inner.zip",
                     {"a/b/c.txt": b"c text\r\n", "a/d.txt": b"d text\r\n", "e.txt": b"Hello from e\r\n"})
    data = open(inner, "rb").read()
    os.remove(inner)
    make_zip(files_folder(root), "test.zip",
             {"a/b/c.txt": b"c text\r\n", "a/d.txt": b"d text\r\n", "e.txt": b"Hello from e\r\n",
              "inner.zip": data})
    list_files(root, ["test.zip"])


def rows(caller):
    """The list rows of the default archive_view template (rows 5 to 21),
    stripped, without the empty ones."""
    return [line[2:77].strip() for line in caller.screen.display[4:21] if line[2:77].strip()]


def names(caller):
    return [r.split()[0] for r in rows(caller)]


def open_viewer(caller, name):
    gs.command(caller, "V")
    caller.answer("Archive to view: ", name + "\r")


def wait_rows(caller, want):
    for _ in range(100):
        caller.pump(0.1)
        if names(caller) == want:
            return
    raise AssertionError("rows %r, wanted %r:\n%s" % (names(caller), want, caller.text()))


def flat(caller):
    return " ".join(caller.text().split())


def wait_screen(caller, needle):
    """Waits for needle on the screen, runs of blanks read as one."""
    for _ in range(100):
        caller.pump(0.1)
        if needle in flat(caller):
            return
    raise AssertionError("%r not on the screen:\n%s" % (needle, caller.text()))


def no_line_past_80(caller):
    assert all(len(line.rstrip()) <= 80 for line in caller.screen.display)


def test_zip_browses_as_a_folder_tree(root):
    tree_zip(root)
    caller = gs.logged_on(root, "Ann")
    open_viewer(caller, "test.zip")
    wait_rows(caller, ["a", "e.txt", "inner.zip"])
    assert "test.zip Files 4 Folders 2" in flat(caller), caller.text()
    assert caller.screen.display[2].strip() == "Path /"
    assert "<DIR>" in rows(caller)[0]
    no_line_past_80(caller)
    # Into a: the parent item, the folder b, then d.txt.
    caller.send(ENTER)
    wait_rows(caller, ["..", "b", "d.txt"])
    assert caller.screen.display[2].strip() == "Path /a/"
    caller.send(DOWN + ENTER)
    wait_rows(caller, ["..", "c.txt"])
    assert caller.screen.display[2].strip() == "Path /a/b/"
    # Escape goes up a level; Enter on ".." too.
    caller.send(ESC)
    wait_rows(caller, ["..", "b", "d.txt"])
    caller.send(ENTER)
    wait_rows(caller, ["a", "e.txt", "inner.zip"])
    # A nested archive opens in a viewer of its own; Escape returns.
    caller.send(DOWN + DOWN + ENTER)
    wait_screen(caller, "inner.zip Files 3 Folders 2")
    wait_rows(caller, ["a", "e.txt"])
    caller.send(ESC)
    wait_screen(caller, "test.zip Files 4 Folders 2")
    wait_rows(caller, ["a", "e.txt", "inner.zip"])
    # A text member opens in the ANSI viewer.
    caller.send(DOWN + ENTER)
    wait_screen(caller, "Hello from e")
    caller.send(ESC)
    wait_rows(caller, ["a", "e.txt", "inner.zip"])
    caller.send(ESC)
    gs.back_at_menu(caller)
    # Nothing is left in the node temp folder.
    temp = os.path.join(root, "temp1")
    assert [n for n in os.listdir(temp) if n not in ("chat.tmp",)] == []
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("kind", ["lzh", "rar"])
def test_lzh_and_rar_members_are_unpacked_by_their_archivers(root, kind):
    stamp = dos_date(2026, 6, 1, 12)
    text = b"Hello from the %s member\r\n" % kind.encode()
    if kind == "lzh":
        # Level 0 keeps the folder in the name, with DOS separators.
        data = af.lzh_stored("docs\\readme.txt", text, stamp)
    else:
        data = af.rar_stored("docs\\readme.txt", text, stamp)
    with open(os.path.join(files_folder(root), "pack." + kind), "wb") as f:
        f.write(data)
    list_files(root, ["pack." + kind])
    caller = gs.logged_on(root, "Ann")
    open_viewer(caller, "pack." + kind)
    wait_rows(caller, ["docs"])
    wait_screen(caller, " Files 1 Folders 1")
    caller.send(ENTER)
    wait_rows(caller, ["..", "readme.txt"])
    caller.send(DOWN + ENTER)
    wait_screen(caller, "Hello from the %s member" % kind)
    caller.send(ESC)
    wait_rows(caller, ["..", "readme.txt"])
    caller.send(ESC + ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("kind", ["7z", "arc"])
def test_archives_without_a_reader_fall_back_to_the_view_command(root, kind, tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    (src / "notes.txt").write_bytes(b"Line inside the notes\r\n")
    target = os.path.join(files_folder(root), "pack." + kind)
    if kind == "7z":
        subprocess.run(["7z", "a", "-bd", "-y", target, "notes.txt"], cwd=src, check=True,
                       stdout=subprocess.DEVNULL)
    else:
        subprocess.run(["arc", "aw", target, "notes.txt"], cwd=src, check=True, stdout=subprocess.DEVNULL)
    list_files(root, ["pack." + kind])
    caller = gs.logged_on(root, "Ann")
    open_viewer(caller, "pack." + kind)
    caller.expect("notes.txt")
    # V unpacks the member with the Unpack Cmd and shows it.
    caller.answer("(Q)uit: ", "V")
    caller.answer("Name of the file in the archive: ", "notes.txt\r")
    wait_screen(caller, "Line inside the notes")
    caller.send(ESC)
    caller.answer("(Q)uit: ", "Q")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_hostile_zip_reaches_nothing_outside_its_member_folder(root):
    temp = os.path.join(root, "temp1")
    target = os.path.join(files_folder(root), "evil.zip")
    with zipfile.ZipFile(target, "w") as z:
        z.writestr("../x", b"escaped\r\n")
        z.writestr("..", b"dots\r\n")
        z.writestr("xfer.sh", b"Harmless member text\r\n")
        z.writestr("pipe|1|2|name.txt", b"Piped member text\r\n")
        info = zipfile.ZipInfo("broken.txt")
        z.writestr(info, b"never unpacked\r\n")
    # broken.txt gets a compression method no unzip knows.
    raw = bytearray(open(target, "rb").read())
    for sig in (b"PK\x03\x04", b"PK\x01\x02"):
        at = 0
        while True:
            at = raw.find(sig, at)
            if at < 0:
                break
            name_at = at + (30 if sig == b"PK\x03\x04" else 46)
            n = int.from_bytes(raw[at + (26 if sig == b"PK\x03\x04" else 28):][:2], "little")
            if bytes(raw[name_at:name_at + n]) == b"broken.txt":
                off = at + (8 if sig == b"PK\x03\x04" else 10)
                raw[off:off + 2] = (99).to_bytes(2, "little")
            at += 4
    open(target, "wb").write(bytes(raw))
    list_files(root, ["evil.zip"])
    caller = gs.logged_on(root, "Ann")
    # Files of the node temp folder that the members are named after.
    keep = {"xfer.sh": b"#!/bin/sh\necho node script\n", "broken.txt": b"NODE OWN TEXT\r\n", "x": b"NODE X\r\n"}
    for n, data in keep.items():
        with open(os.path.join(temp, n), "wb") as f:
            f.write(data)
    open_viewer(caller, "evil.zip")
    # "../x" and ".." are not listed: they name no place inside the archive.
    listed = ["broken.txt", "pipe|1|2|name.txt", "xfer.sh"]
    wait_rows(caller, listed)
    caller.send(ENTER)  # broken.txt: nothing unpacked, nothing shown
    caller.pump(1.5)
    assert "NODE OWN TEXT" not in caller.transcript
    wait_rows(caller, listed)
    # A name holding "|" keeps all of it.
    caller.send(DOWN + ENTER)
    wait_screen(caller, "Piped member text")
    caller.send(ESC)
    wait_rows(caller, listed)
    caller.send(DOWN + ENTER)
    wait_screen(caller, "Harmless member text")
    caller.send(ESC)
    wait_rows(caller, listed)
    caller.send(ESC)
    gs.back_at_menu(caller)
    for n, data in keep.items():
        assert open(os.path.join(temp, n), "rb").read() == data
    assert not os.path.exists(os.path.join(root, "x"))
    assert sorted(os.listdir(temp)) == sorted(list(keep) + ["chat.tmp"]) or \
        sorted(os.listdir(temp)) == sorted(keep)
    assert gs.log_off(caller) == 0


def test_plain_viewer_sends_a_member_within_the_download_limits(tmp_path):
    """A plain-text caller: the listing and its one-key menu; D sends a
    member to rz, counts it, logs it, and the daily limit of one file then
    refuses the next one."""
    r = ls.make_root(AskEmulation=0)
    try:
        ls.add_user(r, "Ann", "Secret12")
        with open(os.path.join(r, "themes", "default", "menus", "main.mnu"), "w") as f:
            f.write(gs.menu_text([("V", "FV", ""), ("G", "GH", "")]))
        set_user_bytes(r, USER_PROTOCOL, b"Z")
        level = int.from_bytes(ls.users(r)[0][USER_SECURITY:USER_SECURITY + 2], "little")
        with open(gs.data(r, "security.dat"), "r+b") as f:
            f.seek((level - 1) * ls.SECURITY_SIZE + SECURITY_MAXDLS)
            f.write((1).to_bytes(2, "little"))
        payload = os.urandom(5000)
        make_zip(files_folder(r), "pack.zip", {"docs/big.bin": payload, "small.txt": b"small\r\n"})
        list_files(r, ["pack.zip"])
        caller = ls.Caller(r)
        caller.answer("(1) ANSI colour: ", "0")
        ls.log_on(caller, "Ann", "Secret12")
        ls.to_menu(caller, gs.SELECTION)
        raw = bytearray()
        show = caller.show

        def keep(data):
            raw.extend(data)
            show(data)
        caller.show = keep
        open_viewer(caller, "pack.zip")
        caller.expect("docs/big.bin")
        caller.expect("(Q)uit: ")
        assert "Kelvox archive viewer" not in caller.transcript
        # Nothing but text reaches a plain-text caller.
        assert b"\x1b" not in raw, bytes(raw)
        # A name that could lead out of the archive is refused before anything runs.
        caller.send("D")
        caller.answer("Name of the file in the archive: ", "../small.txt\r")
        caller.expect("That is not a valid name.")
        caller.answer("(Q)uit: ", "D")
        caller.answer("Name of the file in the archive: ", "docs/big.bin\r")
        receive(caller, str(tmp_path / "in"))
        assert (tmp_path / "in" / "big.bin").read_bytes() == payload
        caller.expect("(Q)uit: ")
        caller.send("D")
        caller.answer("Name of the file in the archive: ", "small.txt\r")
        caller.expect("That download would go over your daily limit.")
        caller.answer("(Q)uit: ", "Q")
        gs.back_at_menu(caller)
        temp = os.path.join(r, "temp1")
        assert [n for n in os.listdir(temp) if n.startswith("member.")] == []
        assert gs.log_off(caller) == 0
        rec = ls.users(r)[0]
        dls, dls_today = struct.unpack_from("<HH", rec, USER_DLS)
        dlk, dlk_today = struct.unpack_from("<ii", rec, USER_DLS + 4)
        assert (dls, dlk, dlk_today) == (1, 4, 4)
        assert dls_today == 1
        log = open(os.path.join(r, "logs", "node1.log"), encoding="cp437").read()
        assert "Download from %s: big.bin" % os.path.join(files_folder(r), "pack.zip") in log
    finally:
        ls.remove_root(r)


def test_long_paths_and_search_text_are_cut_to_their_widths(root):
    ini = os.path.join(root, "themes", "default", "text", "archive_view.ini")
    text = open(ini).read().replace("dir_len=70", "dir_len=10").replace("search_len=15", "search_len=4")
    open(ini, "w").write(text)
    make_zip(files_folder(root), "deep.zip", {"alpha/beta/gamma/x.txt": b"x\r\n", "a/b/y.txt": b"y\r\n",
                                              "zebra.txt": b"z\r\n"})
    list_files(root, ["deep.zip"])
    caller = gs.logged_on(root, "Ann")
    open_viewer(caller, "deep.zip")
    wait_rows(caller, ["a", "alpha", "zebra.txt"])
    caller.send(ENTER)
    wait_rows(caller, ["..", "b"])
    caller.send(DOWN + ENTER)
    wait_rows(caller, ["..", "y.txt"])
    assert caller.screen.display[2].strip() == "Path /a/b/"
    caller.send(ESC)
    wait_rows(caller, ["..", "b"])
    caller.send(ESC)
    wait_rows(caller, ["a", "alpha", "zebra.txt"])
    caller.send(DOWN + ENTER)
    wait_rows(caller, ["..", "beta"])
    caller.send(DOWN + ENTER)
    wait_rows(caller, ["..", "gamma"])
    caller.send(DOWN + ENTER)
    wait_rows(caller, ["..", "x.txt"])
    assert caller.screen.display[2].strip() == "Path .../gamma/"
    # Typed search text shows its last four characters at Coord3.
    for up in (["..", "gamma"], ["..", "beta"], ["a", "alpha", "zebra.txt"]):
        caller.send(ESC)
        wait_rows(caller, up)
    caller.send("ZEBR")
    caller.pump(0.5)
    caller.send("A")
    for _ in range(50):
        caller.pump(0.1)
        if caller.screen.display[22][9:13] == "EBRA":
            break
    assert caller.screen.display[22][9:14] == "EBRA ", caller.text()
    caller.send(ESC)
    caller.pump(0.5)
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


def test_from_the_default_menus_through_kis_and_telnet(bin_dir):
    """The default file menu's V and I items through kis and the telnet
    client at 80x25, in UTF-8 as pyte reads it."""
    import pathlib
    from kis_support import Kis
    from test_menus_kis import TelnetCaller
    r = ls.make_root(AskCodePage=3)
    kis = Kis(bin_dir / "kis", pathlib.Path(r), pathlib.Path(r).parent, node=bin_dir / "kelvox")
    try:
        ls.add_user(r, "Ann", "Secret12")
        tree_zip(r)
        open(gs.data(r, "general.des"), "wb").close()
        caller = TelnetCaller(kis.port)
        ls.log_on(caller, "Ann", "Secret12")
        caller.answer(ls.PAUSE, " ")
        caller.shows_title("Main menu")
        caller.key("F")
        caller.shows_title("File bases")
        caller.key("V")
        caller.answer("Archive to view: ", "test.zip\r")
        wait_rows(caller, ["a", "e.txt", "inner.zip"])
        assert all(len(line.rstrip()) <= 80 for line in caller.screen.display)
        caller.key(ENTER)
        wait_rows(caller, ["..", "b", "d.txt"])
        caller.key(ESC)
        wait_rows(caller, ["a", "e.txt", "inner.zip"])
        caller.key(ESC)
        # The menu waits for a key after the viewer, so an error stays readable.
        caller.answer(ls.PAUSE, " ")
        caller.shows_title("File bases")
        # I: the file base index of the default theme.
        caller.key("I")
        assert caller.wait_for("Kelvox file base index")
        assert caller.wait_for("General Files")
        caller.key(ESC)
        caller.shows_title("File bases")
        caller.key("Q")
        caller.shows_title("Main menu")
        assert ls.log_off(caller) == 0
    finally:
        assert kis.stop() == 0
        ls.remove_root(r)


def test_a_member_that_would_unpack_past_the_limit_is_refused_on_a_screen_of_its_own(root):
    """A small zip holding 100 MiB of zeros: opening that member says why
    it stays packed, waits for a key, and the viewer comes back."""
    with zipfile.ZipFile(os.path.join(files_folder(root), "bomb.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("e.txt", b"Hello from e\r\n")
        with z.open("zeros.txt", "w") as w:
            for _ in range(100):
                w.write(bytes(1024 * 1024))
    list_files(root, ["bomb.zip"])
    caller = gs.logged_on(root, "Ann")
    open_viewer(caller, "bomb.zip")
    wait_rows(caller, ["e.txt", "zeros.txt"])
    caller.send(DOWN + ENTER)
    wait_screen(caller, "That archive unpacks to more than this system allows, so it was not unpacked.")
    wait_screen(caller, "[Press any key to continue]")
    assert names(caller) == []  # the viewer's frame is gone, not drawn over
    caller.send(" ")
    wait_rows(caller, ["e.txt", "zeros.txt"])
    caller.send(ESC)
    gs.back_at_menu(caller)
    assert [n for n in os.listdir(os.path.join(root, "temp1")) if n != "chat.tmp"] == []
    assert gs.log_off(caller) == 0
