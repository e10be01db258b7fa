"""The file base commands through a real node on a pseudo-terminal, with
lrzsz's rz on the caller's side of the line: F3 with the built-in ZMODEM and
with lrzsz's sz through our kxfer wrapper, FF with the list packed by zip,
the download queue commands and FP. Records are written and read at the
offsets of their layout tables."""
import os
import socket
import struct
import subprocess
import zipfile

import pytest

import general_support as gs
import logon_support as ls
import prot_support as ps

USER = 0  # the caller's record in users.dat


def dos_date(year, month, day, hour=0, minute=0):
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5)


def dir_record(name, size, date, flags=0, desc_ptr=0, desc_lines=0):
    """RECFILELIST, 121 bytes: FileName 0, Size 71, DateTime 75, Uploader 79,
    Flags 110, Downloads 111, DescPtr 116, DescLines 120."""
    rec = bytearray(121)
    rec[0:71] = gs.pstr_bytes(name, 70)
    struct.pack_into("<iI", rec, 71, size, date)
    rec[110] = flags
    struct.pack_into("<i", rec, 116, desc_ptr)
    rec[120] = desc_lines
    return bytes(rec)


def set_user_bytes(root, offset, data):
    with open(gs.data(root, "users.dat"), "r+b") as f:
        f.seek(USER * ls.USER_SIZE + offset)
        f.write(data)


USER_PROTOCOL = 1402  # the user's transfer protocol key (1 character)


@pytest.fixture
def root():
    r = ls.make_root()
    ls.add_user(r, "Ann", "Secret12")
    # Archive (offset 1038, 4 characters): the caller packs with zip.
    set_user_bytes(r, 1038, gs.pstr_bytes("ZIP", 4))
    yield r
    ls.remove_root(r)


def install_menu(root, items):
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(items + [("G", "GH", "")]))


def uploads_with(root, key):
    """The test menu's U uploads (FU), by the protocol key given for Ann."""
    set_user_bytes(root, USER_PROTOCOL, key)
    install_menu(root, [("U", "FU", "")])


def upload_started(root, key):
    """Ann at the menu of uploads_with, having pressed U and chosen Start."""
    uploads_with(root, key)
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "U")
    caller.answer("(S)tart or (A)bort: ", "S")
    return caller


def receive(caller, folder, program=("rz", "-vv")):
    """Runs lrzsz's receiver on the caller's end of the line until it ends
    (prot_support.line_peer)."""
    os.makedirs(folder, exist_ok=True)
    ps.line_peer(caller, list(program), folder)


@pytest.mark.parametrize("key", ["Z", "L"])
def test_f3_sends_a_file_to_rz(root, key, tmp_path):
    folder = os.path.join(root, "files", "general")
    path = os.path.join(folder, "it's a test.bin")
    payload = os.urandom(150000)
    with open(path, "wb") as f:
        f.write(payload)
    install_menu(root, [("D", "F3", "/PROT=%s /NOPROMPT %s" % (key, path))])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "D")
    receive(caller, str(tmp_path / "in"))
    assert (tmp_path / "in" / "it's a test.bin").read_bytes() == payload
    caller.expect("Sent it's a test.bin.")
    assert "Sent it's a test.bin." in caller.text()
    # The menu drops keys typed before it is back: wait for its prompt.
    gs.back_at_menu(caller)
    # The log is read and erased; xfer.sh is left owner-only.
    temp = os.path.join(root, "temp1")
    assert not os.path.exists(os.path.join(temp, "xfer.log"))
    if key == "L":
        assert os.stat(os.path.join(temp, "xfer.sh")).st_mode & 0o777 == 0o600
    caller.proc.send("G")
    assert caller.finish(timeout=60) == 0


def test_ff_packs_the_list_alone_and_sends_it(root, tmp_path):
    with open(gs.data(root, "general.dir"), "wb") as f:
        f.write(dir_record("readme.txt", 1234, dos_date(2026, 6, 1, 12)))
    install_menu(root, [("F", "FF", "")])
    caller = gs.logged_on(root, "Ann")
    # Another node's chat message waiting in this node's temp folder.
    temp = os.path.join(root, "temp1")
    with open(os.path.join(temp, "chat.tmp"), "w") as f:
        f.write("queued\n")
    gs.command(caller, "F")
    caller.answer("Pack the list into an archive?", "Y")
    caller.answer("Protocol: ", "Z")
    caller.answer("(S)tart or (A)bort: ", "S")
    receive(caller, str(tmp_path / "in"))
    caller.expect("Sent allfiles.ZIP.")
    gs.back_at_menu(caller)
    with zipfile.ZipFile(tmp_path / "in" / "allfiles.ZIP") as z:
        assert z.namelist() == ["allfiles.txt"]
        text = z.read("allfiles.txt").decode("cp437")
    assert "| General Files |" in text and "readme.txt\n `-       1,234  06/01/26  \n" in text
    # The temp folder is emptied, all but the chat queue.
    assert os.listdir(temp) == ["chat.tmp"]
    assert gs.log_off(caller) == 0


def test_queue_commands(root):
    with open(gs.data(root, "general.dir"), "wb") as f:
        f.write(dir_record("a.zip", 1023, dos_date(2026, 6, 1)))
        f.write(dir_record("b.zip", 123456, dos_date(2026, 6, 1)))
        f.write(dir_record("gone.zip", 5, dos_date(2026, 6, 1), flags=1))
    install_menu(root, [("A", "QA", ""), ("L", "QL", ""), ("D", "QD", ""), ("C", "QC", "")])
    caller = gs.logged_on(root, "Ann")
    for name, answer in [("a.zip", "Queued a.zip (1,023 bytes)"), ("b.zip", "Queued b.zip (123,456 bytes)"),
                         ("a.zip", "That file is already in your download queue."),
                         ("gone.zip", "That file is not available to you."), ("nothing.zip", "File not found.")]:
        gs.command(caller, "A")
        caller.answer("File to add to your download queue: ", name + "\r")
        caller.expect(answer)
        gs.back_at_menu(caller)
    gs.command(caller, "L")
    caller.expect("b.zip")
    gs.back_at_menu(caller)
    screen = caller.text()
    assert " 1  a.zip" in screen and " 2  b.zip" in screen and "123,456" in screen
    assert all(len(line) <= 80 for line in screen.split("\n"))
    gs.command(caller, "D")
    caller.answer("Remove which entry (1-2): ", "1\r")
    caller.expect("Removed a.zip (1,023 bytes) from your queue.")
    gs.back_at_menu(caller)
    gs.command(caller, "L")
    caller.expect(" 1  b.zip")
    gs.back_at_menu(caller)
    gs.command(caller, "C")
    caller.expect("Your download queue is now empty.")
    gs.back_at_menu(caller)
    gs.command(caller, "L")
    caller.expect("Your download queue is empty.")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0


@pytest.mark.parametrize("emulation", [3, 4], ids=["ansi", "plain"])
def test_a_mask_queues_the_files_it_matches_or_says_none_match(root, emulation):
    ls.patch_config(root, AskEmulation=emulation)
    with open(gs.data(root, "general.dir"), "wb") as f:
        f.write(dir_record("a.zip", 1023, dos_date(2026, 6, 1)))
        f.write(dir_record("notes.txt", 10, dos_date(2026, 6, 1)))
        f.write(dir_record("B.ZIP", 2048, dos_date(2026, 6, 1)))
        f.write(dir_record("gone.zip", 5, dos_date(2026, 6, 1), flags=1))
        f.write(dir_record("away.zip", 5, dos_date(2026, 6, 1), flags=1))
    install_menu(root, [("A", "QA", ""), ("L", "QL", "")])
    caller = gs.logged_on(root, "Ann", rows=24)
    for mask, answers in [("*.zip", ["Queued a.zip (1,023 bytes)", "Queued B.ZIP (2,048 bytes)",
                                     "That file is not available to you."]),
                          ("*.ZIP", ["That file is not available to you.",
                                     "That file is already in your download queue."]),
                          ("*.rar", ["File not found."])]:
        gs.command(caller, "A")
        caller.answer("File to add to your download queue: ", mask + "\r")
        for answer in answers:
            caller.expect(answer)
        gs.back_at_menu(caller)
        part = caller.transcript[caller.transcript.rindex(mask):]
        # Two offline files are refused with one line.
        assert part.count("not available") == (0 if mask == "*.rar" else 1)
    gs.command(caller, "L")
    caller.expect("B.ZIP")
    gs.back_at_menu(caller)
    screen = caller.text()
    assert " 1  a.zip" in screen and " 2  B.ZIP" in screen and "notes.txt" not in screen
    gs.command(caller, "G")
    caller.answer("Download them before you go? ", "N")
    assert caller.finish() == 0


def test_fp_sets_the_scan_date_of_every_base(root):
    install_menu(root, [("P", "FP", "")])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "P")
    caller.expect("New-file scan date")
    caller.proc.send("\x7f" * 8 + "02/03/25\r")
    caller.answer("Use this date for all file bases? ", "Y")
    caller.expect("New-file scan date set to 02/03/25.")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    # general.scn: user index 0, new-scan flag 4, last-scan date 5.
    scan = open(gs.data(root, "general.scn"), "rb").read()
    assert len(scan) == 9
    perm = struct.unpack_from("<i", ls.users(root)[USER], 0)[0]
    assert struct.unpack_from("<i", scan, 0)[0] == perm
    assert struct.unpack_from("<I", scan, 5)[0] >> 16 == dos_date(2025, 2, 3) >> 16


def test_kxfer_logs_what_lrzsz_confirms(tmp_path):
    """kxfer between lrzsz's own programs, joined by a socket pair: one DSZ
    line per file, S and R only for files that arrived whole."""
    kxfer = os.path.join(os.path.dirname(__file__), "..", "..", "install", "bin", "kxfer")
    src, dst = tmp_path / "src", tmp_path / "dst"
    src.mkdir()
    dst.mkdir()
    (src / "a b.bin").write_bytes(os.urandom(50000))
    (src / "it's.txt").write_bytes(b"hi")
    lst = tmp_path / "file.lst"
    lst.write_text("%s\n%s\n%s\n" % (src / "a b.bin", src / "it's.txt", src / "missing"))
    a, b = socket.socketpair()
    env = dict(os.environ, DSZLOG=str(tmp_path / "xfer.log"))
    rz = subprocess.Popen([kxfer, "rz", str(dst)], stdin=b, stdout=b, env=env)
    sz = subprocess.Popen([kxfer, "sz", str(lst)], stdin=a, stdout=a, env=env)
    a.close()
    b.close()
    sz.wait(timeout=60)
    assert rz.wait(timeout=60) == 0
    lines = sorted((tmp_path / "xfer.log").read_text().splitlines())
    assert lines == sorted([
        "S 0 0 0 0 0 0 0 0 0 %s -1" % (src / "a b.bin"),
        "S 0 0 0 0 0 0 0 0 0 %s -1" % (src / "it's.txt"),
        "E 0 0 0 0 0 0 0 0 0 %s -1" % (src / "missing"),
        "R 0 0 0 0 0 0 0 0 0 %s -1" % (dst / "a b.bin"),
        "R 0 0 0 0 0 0 0 0 0 %s -1" % (dst / "it's.txt"),
    ])
    assert (dst / "a b.bin").read_bytes() == (src / "a b.bin").read_bytes()
