# ctest-shards: 2
"""FL, FS and FN through a real node on a pseudo-terminal read by pyte at
80x25: the lightbar list in the base's template and the scrolling list of
a plain-text caller, paging with descriptions split across pages and back,
flagging into the download queue, the status flags and masks, the search by
name and description and the new-file scan with its scan dates. The .dir,
.des, fbases.dat and .scn files are written by hand from their layouts
(filelist_support)."""
import os
import struct
import time

import pytest

import filelist_support as fl
import general_support as gs
import logon_support as ls
import prot_support as ps

DOWN, UP, PGDN, PGUP = "\x1b[B", "\x1b[A", "\x1b[6~", "\x1b[5~"
HOME, END = "\x1b[H", "\x1b[F"
PAGE_PROMPT = "Quit or a number: "
MENU = [("L", "FL", ""), ("M", "FL", "*.ZIP"), ("K", "FL", "SEARCH"), ("S", "FS", ""),
        ("N", "FN", ""), ("A", "FN", "A"), ("C", "FN", "C"), ("B", "QL", ""), ("D", "FD", "")]

# Seven files of eight lines each (a file line and seven description lines).
SEVEN = [("file%02d.zip" % i, 37000 * i, fl.dos_date(2026, 5, i),
          ["Description %d line %d" % (i, j) for j in range(1, 8)]) for i in range(1, 8)]


@pytest.fixture
def make():
    made = []

    def build(ascii=False, lightbar=True, files=SEVEN):
        root = fl.make_root(ascii=ascii)
        fl.install_menu(root, MENU)
        fl.set_file_list(root, 1 if lightbar else 0)
        if files is not None:
            fl.write_files(root, "general", files)
        made.append(root)
        return root

    yield build
    for root in made:
        ls.remove_root(root)


def screen(caller, needle, row=None):
    """The screen's rows once needle stands on it (on that row, from 1)."""
    end = time.time() + 20
    while True:
        caller.pump(0.1)
        rows = caller.screen.display
        if (needle in rows[row - 1]) if row else any(needle in r for r in rows):
            caller.pump(0.3)
            return caller.screen.display
        assert time.time() < end, "%r not on the screen:\n%s" % (needle, caller.text())


def file_line(number, name, size, date, downloads=0):
    """A file line of the default theme: number, tag, name in 30 columns,
    size right-aligned in 8, date and downloads."""
    return "%02d %-30s %8s %s (%d)" % (number, name, size, date, downloads)


def list_rows(rows):
    """The lightbar window: rows 4 to 21 of the default template."""
    return [r.rstrip() for r in rows[3:21]]


def highlighted(caller):
    """The window's rows (from 1) whose first column has the bar's blue
    background."""
    return [y + 1 for y in range(3, 21) if caller.screen.buffer[y][0].bg == "blue"]


def test_lightbar_pages_split_descriptions_and_goes_back_into_them(make):
    root = make()
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    rows = screen(ann, "Listed", 24)
    assert rows[0].startswith(" File list General Files")
    # Three files, the third cut after its first description line; the
    # percentage counts the records read (3 of 7).
    shown = list_rows(rows)
    assert shown[0].startswith("01 file01.zip") and "36kb 05/01/26 (0)" in shown[0]
    assert shown[8].startswith("02 file02.zip") and shown[16].startswith("03 file03.zip")
    assert shown[17] == "   Description 3 line 1"
    assert " 43%" in rows[23] and rows[23].startswith(" Queued 00")
    assert rows[22].startswith("Up/Down move")
    assert highlighted(ann) == [4]

    pages = {1: shown}
    for page, first in [(2, "   Description 3 line 2"), (3, "   Description 5 line 4"),
                        (4, "   Description 7 line 6")]:
        ann.send(PGDN)
        pages[page] = list_rows(screen(ann, first, 4))
    # The last page holds only the tail of file 7: the whole list is read.
    assert [r for r in pages[4] if r] == ["   Description 7 line 6", "   Description 7 line 7"]
    assert "100%" in ann.screen.display[23]
    # Back into the pages that start inside a description, at the right line.
    ann.send(PGUP)
    assert list_rows(screen(ann, "Description 5 line 4", 4)) == pages[3]
    assert pages[3][4].startswith("01 file06.zip") and pages[3][12].startswith("02 file07.zip")
    assert highlighted(ann) == [4 + 12]  # PgUp puts the bar on the page's last file
    ann.send(PGUP)
    assert list_rows(screen(ann, "Description 3 line 2", 4)) == pages[2]
    ann.send(HOME)
    assert list_rows(screen(ann, "01 file01.zip", 4)) == pages[1]
    ann.send(END)
    assert list_rows(screen(ann, "Description 7 line 6", 4)) == pages[4]
    ann.send(UP)  # from a page without files to the page before, on its last
    screen(ann, "Description 5 line 4", 4)
    assert highlighted(ann) == [16]
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)


def test_lightbar_flags_with_space_number_and_mouse_and_unflags(make):
    root = make()
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    screen(ann, "Listed", 24)
    ann.send(DOWN)
    screen(ann, "Listed", 24)
    assert highlighted(ann) == [12]
    ann.send(" ")  # flags file02 and moves the bar on
    rows = screen(ann, "Queued 01", 24)
    assert rows[11].startswith("02*file02.zip") and highlighted(ann) == [20]
    ann.send("1")  # a number flags that entry; the bar stays
    rows = screen(ann, "Queued 02", 24)
    assert rows[3].startswith("01*file01.zip") and highlighted(ann) == [20]
    # A click on another row moves the bar; a click on the bar flags it.
    click = "\x1b[M" + chr(32) + chr(32 + 5) + chr(32 + 4) + "\x1b[M" + chr(35) + chr(32 + 5) + chr(32 + 4)
    ann.send(click)
    screen(ann, "Queued 02", 24)
    assert highlighted(ann) == [4]
    ann.send(click)  # file01 was queued: this click takes it off again
    rows = screen(ann, "Queued 01", 24)
    assert rows[3].startswith("01 file01.zip")
    ann.send("?")
    screen(ann, "File list keys", 1)
    assert "Press any key" in ann.text()
    ann.send("x")
    rows = screen(ann, "File list General", 1)
    assert rows[11].startswith("02*file02.zip") and "Queued 01" in rows[23]
    ann.send("\x1b")
    gs.back_at_menu(ann)
    assert queue_names(ann) == ["file02.zip"]
    assert log_off_queued(ann) == 0


def test_files_flagged_in_the_lightbar_go_down_as_one_batch(make, tmp_path):
    files = [("one.bin", 0, fl.dos_date(2026, 5, 1), ["First"]),
             ("two.bin", 0, fl.dos_date(2026, 5, 2), ["Second"]),
             ("three.bin", 0, fl.dos_date(2026, 5, 3), ["Third"])]
    root = make(files=None)
    payloads = {}
    for i, (name, _, date, lines) in enumerate(files):
        payloads[name] = os.urandom(4000 + 3000 * i)
        with open(os.path.join(root, "files", "general", name), "wb") as f:
            f.write(payloads[name])
    fl.write_files(root, "general", [(n, len(payloads[n]), d, l) for n, _, d, l in files])
    with open(gs.data(root, "users.dat"), "r+b") as f:
        f.seek(1402)  # the caller's default protocol: the built-in Zmodem
        f.write(b"Z")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    screen(ann, "Listed", 24)
    ann.send(" ")
    screen(ann, "Queued 01", 24)
    ann.send(DOWN)  # the space moved the bar to two.bin; on to three.bin
    end = time.time() + 20
    while highlighted(ann) != [8] and time.time() < end:
        ann.pump(0.1)
    ann.send(" ")
    rows = screen(ann, "Queued 02", 24)
    assert rows[3].startswith("01*one.bin") and rows[7].startswith("03*three.bin")
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.command(ann, "D")
    ann.answer("Download the files in your queue? ", "Y")
    ann.answer("Hang up when the transfer is done? ", "N")
    ps.line_peer(ann, ["rz", "-vv"], str(tmp_path))
    for name in ("one.bin", "three.bin"):
        assert (tmp_path / name).read_bytes() == payloads[name]
    assert not (tmp_path / "two.bin").exists()
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0
    raw = open(gs.data(root, "general.dir"), "rb").read()
    assert [struct.unpack_from("<i", raw, i + 111)[0] for i in range(0, len(raw), 121)] == [1, 0, 1]
    log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
    assert "Download: one.bin" in log and "Download: three.bin" in log


def test_uploader_line_left_over_starts_the_next_page(make):
    # One file of 17 description lines fills the 18-row window but for its
    # uploader line, which opens page 2.
    files = [("big.zip", 5000, fl.dos_date(2026, 1, 2), ["Line %02d" % i for i in range(1, 18)], 0, "Bob"),
             ("small.zip", 700, fl.dos_date(2026, 1, 3), ["Short one"], 0, "Cy")]
    root = make(files=files)
    with open(gs.data(root, "fbases.dat"), "r+b") as f:
        f.seek(506)
        f.write(bytes([1]))  # Uploader: show the uploader line
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    rows = list_rows(screen(ann, "Listed", 24))
    assert rows[0].startswith("01 big.zip") and rows[17] == "   Line 17"
    ann.send(PGDN)
    rows = list_rows(screen(ann, "Uploaded by Bob", 4))
    assert rows[:4] == ["   Uploaded by Bob", file_line(1, "small.zip", "700b", "01/03/26"),
                        "   Short one", "   Uploaded by Cy"]
    ann.send(PGUP)
    assert list_rows(screen(ann, "01 big.zip", 4))[17] == "   Line 17"
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)


def test_long_names_and_description_lines_stay_within_their_rows(make):
    name = "a-very-long-file-name-" + "x" * 44 + ".zip"  # 70 characters
    files = [(name, 123456789, fl.dos_date(2026, 4, 9), ["W" * 120, "second line"]),
             ("next.zip", 1, fl.dos_date(2026, 4, 10), [])]
    root = make(files=files)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    rows = list_rows(screen(ann, "Listed", 24))
    assert rows[0] == file_line(1, name[:30], "120.56mb", "04/09/26")
    assert rows[1] == "   " + "W" * 76
    assert rows[2:4] == ["   second line", file_line(2, "next.zip", "1b", "04/10/26")]
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)


def queue_names(caller):
    """The files the download queue list (QL) shows."""
    gs.command(caller, "B")
    gs.back_at_menu(caller)
    t = caller.transcript
    part = t[t.rindex("No  File Name"):t.rindex(gs.SELECTION)]
    return [l.split()[1] for l in part.splitlines() if l.split() and l.split()[0].isdigit() and ".zip" in l]


def log_off_queued(caller):
    """Goodbye with files in the queue: they are not downloaded."""
    caller.send("G")
    caller.answer("Download them before you go? ", "N")
    return caller.finish()


@pytest.mark.parametrize("template", ["", "nosuchtpl"])
def test_lightbar_without_its_template_gives_the_scrolling_list(make, template):
    # No window to draw into: the page scrolls in below the menu instead of
    # landing on whatever the screen held.
    root = make()
    with open(gs.data(root, "fbases.dat"), "r+b") as f:
        f.seek(186)
        f.write(gs.pstr_bytes(template, 20))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    rows = screen(ann, "[3/7]", 25)
    top = [i for i, r in enumerate(rows) if r.startswith("No File Name")]
    assert len(top) == 1 and rows[top[0] + 1].startswith("-----")
    body = [r.rstrip() for r in rows[top[0] + 2:23]]
    assert body[0].startswith("01 file01.zip") and body[8].startswith("02 file02.zip")
    assert all(r.startswith(("0", "   Description")) for r in body), "\n".join(rows)
    assert rows[23].strip() == "" and rows[24].startswith("[3/7] Flag")
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)
    log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
    assert ("Missing template: nosuchtpl" in log) == bool(template)


def test_plain_text_caller_pages_back_and_flags_without_escape_codes(make):
    root = make(ascii=True)  # the caller chose the lightbar, but has no ANSI
    ann = gs.logged_on(root, "Ann")
    raw = ls.raw_output(ann)
    gs.command(ann, "L")
    rows = screen(ann, "[3/7]", 25)
    assert rows[2].startswith("No File Name") and rows[3].startswith("-----")
    assert rows[4].startswith("01 file01.zip") and rows[22] == "   Description 3 line 2".ljust(80)
    ann.send("\r")
    rows = screen(ann, "[5/7]", 25)
    assert rows[4].rstrip() == "   Description 3 line 3" and rows[9].startswith("01 file04.zip")
    page2 = rows[2:24]
    ann.send("N")
    screen(ann, "[7/7]", 25)
    ann.send("P")
    rows = screen(ann, "[5/7]", 25)
    assert rows[2:24] == page2
    ann.send("2")  # flags the page's second file, file05
    rows = screen(ann, "02*file05.zip")
    ann.send("F")
    ann.expect("Flag which file (Q done): ")
    ann.send("1")
    ann.expect("Queued file04.zip (148,000 bytes)")
    ann.answer("Flag which file (Q done): ", "2")
    ann.expect("Removed file05.zip (185,000 bytes) from your queue.")
    ann.answer("Flag which file (Q done): ", "Q")
    rows = screen(ann, "01*file04.zip")
    assert any(r.startswith("02 file05.zip") for r in rows)
    ann.send("Q")
    gs.back_at_menu(ann)
    assert queue_names(ann) == ["file04.zip"]
    assert b"\x1b" not in b"".join(raw)
    assert log_off_queued(ann) == 0


def test_a_tall_screen_ends_a_page_after_thirty_files(make):
    root = make(ascii=True, files=[("f%02d.txt" % i, 10, fl.dos_date(2026, 1, 1), [])
                                   for i in range(1, 41)])
    ann = ls.Caller(root, rows=60)
    ls.log_on(ann, "Ann", "Secret12")
    ls.to_menu(ann, gs.SELECTION)
    gs.command(ann, "L")
    ann.expect("[30/40]")
    part = ann.transcript[ann.transcript.rindex("No File Name"):]
    numbered = [l.split()[:2] for l in part.splitlines() if l[:2].isdigit()]
    assert numbered == [["%02d" % i, "f%02d.txt" % i] for i in range(1, 31)]
    ann.send("\r")
    ann.expect("[40/40]")
    part = ann.transcript[ann.transcript.rindex("No File Name"):]
    assert [l.split()[1] for l in part.splitlines() if l[:2].isdigit()] == [
        "f%02d.txt" % i for i in range(31, 41)]
    ann.send("P")  # back to the first page, from its first file
    ann.expect("[30/40]")
    part = ann.transcript[ann.transcript.rindex("No File Name"):]
    assert part.splitlines()[2].startswith("01 f01.txt")
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)


# RECCONFIG See Unvalidated 5270, See Failed 5332, See Offline 5394.
SEE = {"unvalidated": 5270, "failed": 5332, "offline": 5394}
FLAGGED = [("plain.zip", 2048, 0), ("gone.zip", 2048, 4), ("away.zip", 2048, 1),
           ("check.zip", 2048, 2), ("broke.zip", 2048, 8), ("NODOT", 10, 0),
           ("UPPER.ZIP", 1536000, 0)]


@pytest.mark.parametrize("see, shown", [
    ("", ["plain.zip 2kb", "away.zip Offline", "check.zip Pending", "broke.zip Failed",
          "NODOT 10b", "UPPER.ZIP 1.50mb"]),
    ("s255", ["plain.zip 2kb", "NODOT 10b", "UPPER.ZIP 1.50mb"]),
])
def test_status_flags_need_their_see_access_and_deleted_never_shows(make, see, shown):
    root = make(ascii=True, lightbar=False,
                files=[(n, size, fl.dos_date(2026, 2, 1), [], flags) for n, size, flags in FLAGGED])
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        for off in SEE.values():
            f.seek(off)
            f.write(gs.pstr_bytes(see, 30))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "L")
    ann.expect(PAGE_PROMPT)
    part = ann.transcript[ann.transcript.rindex("No File Name"):]
    got = [" ".join(l.split()[1:3]) for l in part.splitlines() if l[:2].isdigit()]
    assert got == shown
    ann.send("Q")
    gs.back_at_menu(ann)
    gs.log_off(ann)


@pytest.mark.parametrize("ascii", [True, False], ids=["plain", "ansi"])
def test_masks_match_without_case_with_dots_and_counts_of_what_is_listed(make, ascii):
    root = make(ascii=ascii, lightbar=False,
                files=[(n, size, fl.dos_date(2026, 2, 1), []) for n, size, _ in FLAGGED if _ == 0])
    ann = gs.logged_on(root, "Ann", rows=24)
    # The menu's option is upper-cased; names on disk keep their own case.
    for key, typed, listed in (("M", None, ["plain.zip", "UPPER.ZIP"]),
                               ("K", "*.Zip", ["plain.zip", "UPPER.ZIP"]),
                               ("K", "*.*", ["plain.zip", "UPPER.ZIP"]),
                               ("K", "nodot", ["NODOT"])):
        gs.command(ann, key)
        if typed:
            ann.answer("File name or mask", "\b\b\b" + typed + "\r")
        ann.expect(PAGE_PROMPT)
        part = ann.transcript[ann.transcript.rindex("No File Name"):]
        assert [l.split()[1] for l in part.splitlines() if l[:2].isdigit()] == listed
        # The page prompt counts the files listed, not the records behind them.
        assert "[%d/%d]" % (len(listed), len(listed)) in part
        ann.send("Q")
        gs.back_at_menu(ann)
    gs.command(ann, "K")
    ann.answer("File name or mask", "\b\b\b*.rar\r")
    ann.expect("There are no files to show here.")
    gs.back_at_menu(ann)
    gs.log_off(ann)


# ---- FN and FS over several bases ---------------------------------------------------

OLD = fl.dos_date(2026, 3, 1)
NEW = fl.dos_date(2026, 6, 1)


def dos_now():
    t = time.localtime()
    return fl.dos_date(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min) | (t.tm_sec // 2)


def five_bases(root, scan_off=(), list_acs=("",) * 5):
    records = []
    for i in range(1, 6):
        name = "b%d" % i
        path = os.path.join(root, "files", name) + "/"
        os.makedirs(path, exist_ok=True)
        records.append(fl.base_record(i, "Base %d" % i, name, path, list_acs=list_acs[i - 1]))
        fl.write_files(root, name, [
            ("old%d.zip" % i, 1000, fl.dos_date(2026, 1, 1), ["Seen before"]),
            ("new%d.zip" % i, 2000, NEW, ["Fresh in base %d" % i])])
    fl.write_bases(root, records)
    perm = ls.field(ls.users(root)[0], "PermIdx")
    for i in range(1, 6):
        fl.write_scan(root, "b%d" % i, perm, OLD, on=0 if i in scan_off else 1)
    return perm


def test_new_file_scan_quit_in_base_two_stamps_bases_one_and_two(make):
    root = make(ascii=True, lightbar=False, files=None)
    perm = five_bases(root)
    ann = gs.logged_on(root, "Ann")
    before = dos_now()
    gs.command(ann, "A")
    ann.expect("Scanning Base 1...")
    ann.expect(PAGE_PROMPT)
    part = ann.transcript[ann.transcript.rindex("No File Name"):]
    # The file dated before the last scan is not new.
    assert "new1.zip" in part and "old1.zip" not in part and "Fresh in base 1" in part
    ann.send("\r")  # at the end: on to the next base
    ann.expect("Scanning Base 2...")
    ann.expect(PAGE_PROMPT)
    ann.send("Q")
    ann.expect("New-file scan complete.")
    gs.back_at_menu(ann)
    gs.log_off(ann)
    assert "Scanning Base 3" not in ann.transcript
    dates = [fl.scan_date(root, "b%d" % i, perm) for i in range(1, 6)]
    assert dates[2:] == [OLD, OLD, OLD]
    # The scan date is the local time the base's scan ended.
    assert all(before <= d <= dos_now() for d in dates[:2])
    log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
    assert "Scan for new files" in log


def test_new_file_scan_skips_bases_with_the_scan_off_and_lightbar_n_goes_on(make):
    root = make(files=None)
    perm = five_bases(root, scan_off=(2, 3, 4))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "N")
    ann.answer("Scan all file bases for new files? ", "Y")
    rows = screen(ann, "Base 1", 1)
    assert list_rows(rows)[0].startswith("01 new1.zip")
    ann.send("N")  # the next base
    rows = screen(ann, "Base 5", 1)
    assert list_rows(rows)[0].startswith("01 new5.zip")
    ann.send("\r")
    ann.expect("New-file scan complete.")
    gs.back_at_menu(ann)
    gs.log_off(ann)
    assert [fl.scan_date(root, "b%d" % i, perm) == OLD for i in range(1, 6)] == [
        False, True, True, True, False]


def test_new_file_scan_of_all_groups_and_then_the_callers_group_again(make):
    root = make(ascii=True, lightbar=False, files=None)
    # Bases 1 and 2 in group 1, the rest in group 2 (the "z" condition).
    five_bases(root, list_acs=("z1", "z1", "z2", "z2", "z2"))
    with open(gs.data(root, "groups_f.dat"), "wb") as f:
        for index, name in [(1, "Main Files"), (2, "Other Files")]:
            rec = bytearray(206)  # Index 0, Name 4, ACS 167, Flags 198
            struct.pack_into("<i", rec, 0, index)
            rec[4:85] = gs.pstr_bytes(name, 80)
            f.write(rec)
    ann = gs.logged_on(root, "Ann")

    def scanned(key):
        start = len(ann.transcript)
        gs.command(ann, key)
        if key == "N":
            ann.answer("Scan all file bases for new files? ", "Y")
        while ann.expect_any(PAGE_PROMPT, "New-file scan complete.", "No new files were found.") \
                == PAGE_PROMPT:
            ann.send("\r")
        gs.back_at_menu(ann)
        part = ann.transcript[start:]
        return [i for i in range(1, 6) if "Scanning Base %d..." % i in part]

    assert scanned("N") == [1, 2]           # the caller's group
    assert scanned("A") == [1, 2, 3, 4, 5]  # every group
    five_bases(root, list_acs=("z1", "z1", "z2", "z2", "z2"))  # new files again
    assert scanned("N") == [1, 2]           # the group test is back
    gs.log_off(ann)


def test_new_file_scan_of_the_current_base_without_one(make):
    root = make(ascii=True, lightbar=False, files=None)
    five_bases(root)
    # No base the caller may list: the log-on chooses none.
    with open(gs.data(root, "fbases.dat"), "r+b") as f:
        for i in range(5):
            f.seek(i * fl.FBASE_SIZE + 207)
            f.write(gs.pstr_bytes("s255", 30))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "C")
    ann.expect("No file base is selected")
    ann.expect("No new files were found.")
    gs.back_at_menu(ann)
    gs.log_off(ann)


@pytest.mark.parametrize("text, found", [
    ("ZIP", ["archive.lzh", "colours.txt"]),       # a description holds "zip"
    ("REPORT", ["report.txt"]),                    # by name
    ("14", []),                                    # only inside a pipe colour code
    ("YELLOW&LETTERS", ["colours.txt"]),
])
def test_file_search_matches_names_and_descriptions_not_pipe_codes(make, text, found):
    files = [("archive.lzh", 100, NEW, ["An old", "zip-like archive"]),
             ("report.txt", 200, NEW, ["Yearly numbers"]),
             ("colours.txt", 300, NEW, ["|14Yellow letters", "and a ZIP"]),
             ("other.bin", 400, NEW, ["Nothing to see"])]
    root = make(ascii=True, lightbar=False, files=files)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "S")
    ann.answer("Search for: ", text + "\r")
    ann.answer("Search all file bases? ", "N")
    ann.expect("Scanning General Files...")
    if found:
        ann.expect(PAGE_PROMPT)
        part = ann.transcript[ann.transcript.rindex("No File Name"):]
        assert [l.split()[1] for l in part.splitlines() if l[:2].isdigit()] == found
        assert "|14" not in part
        ann.send("\r")
    ann.expect("Search complete.")
    gs.back_at_menu(ann)
    gs.log_off(ann)
    log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
    assert 'File search: "%s"' % text in log


def test_file_search_of_all_bases_lists_each_base_with_matches(make):
    root = make(files=None)
    five_bases(root)
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "S")
    ann.answer("Search for: ", "fresh\r")
    ann.answer("Search all file bases? ", "Y")
    ann.answer("Search every file group as well? ", "N")
    for i in range(1, 6):
        rows = screen(ann, "Base %d" % i, 1)
        assert list_rows(rows)[0].startswith("01 new%d.zip" % i)
        assert "Fresh in base %d" % i in list_rows(rows)[1]
        ann.send("\r")
    ann.expect("Search complete.")
    gs.back_at_menu(ann)
    gs.log_off(ann)
