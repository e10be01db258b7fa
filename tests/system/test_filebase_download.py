"""FD through a real node on a pseudo-terminal with lrzsz's rz on the
caller's side: one file by name and the download queue as a batch (the
built-in ZMODEM), the counters of the caller and of the .dir records, the
log lines, and a web download request written against its layout."""
import os
import struct
import time

import general_support as gs
import logon_support as ls
from test_filebase_transfers import USER_PROTOCOL, dir_record, dos_date, install_menu, receive, root  # noqa: F401
from test_filebase_transfers import set_user_bytes

USER_DLS = 1249  # DLs, DLs Today (words), DL KB, DL KB Today (longints)
DOWNLOADS = 111  # RECFILELIST


def put_files(root, names):
    folder = os.path.join(root, "files", "general")
    payloads = {}
    with open(gs.data(root, "general.dir"), "wb") as f:
        # A deleted record of the same name comes first: it is never counted.
        f.write(dir_record(names[0], 1, dos_date(2026, 6, 1), flags=4))
        for name in names:
            payloads[name] = os.urandom(5000 + 3000 * len(payloads))
            with open(os.path.join(folder, name), "wb") as p:
                p.write(payloads[name])
            f.write(dir_record(name, len(payloads[name]), dos_date(2026, 6, 1)))
    return payloads


def downloads(root):
    raw = open(gs.data(root, "general.dir"), "rb").read()
    return [struct.unpack_from("<i", raw, i + DOWNLOADS)[0] for i in range(0, len(raw), 121)]


def wait_log(root, text):
    log = os.path.join(root, "logs", "node1.log")
    deadline = time.time() + 60
    while text not in open(log, errors="replace").read():
        assert time.time() < deadline, text
        time.sleep(0.1)


def test_fd_sends_one_file_by_name_and_counts_it(root, tmp_path):
    payloads = put_files(root, ["one.bin"])
    set_user_bytes(root, USER_PROTOCOL, b"Z")
    install_menu(root, [("D", "FD", "")])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "D")
    caller.answer("File to download: ", "../one.bin\r")
    caller.answer("Hang up when the transfer is done? ", "N")
    receive(caller, str(tmp_path / "in"))
    assert (tmp_path / "in" / "one.bin").read_bytes() == payloads["one.bin"]
    caller.expect("Sent one.bin.")
    gs.back_at_menu(caller)
    wait_log(root, "Downloaded: one.bin")
    assert gs.log_off(caller) == 0
    assert downloads(root) == [0, 1]
    assert struct.unpack_from("<HHii", ls.users(root)[0], USER_DLS) == (1, 1, 4, 4)


def test_fd_sends_the_queue_as_one_batch(root, tmp_path):
    payloads = put_files(root, ["a.bin", "b.bin"])
    set_user_bytes(root, USER_PROTOCOL, b"Z")
    install_menu(root, [("A", "QA", ""), ("D", "FD", "")])
    caller = gs.logged_on(root, "Ann")
    for name in ("a.bin", "b.bin"):
        gs.command(caller, "A")
        caller.answer("File to add to your download queue: ", name + "\r")
        gs.back_at_menu(caller)
    gs.command(caller, "D")
    caller.answer("Download the files in your queue? ", "Y")
    caller.expect("Files in the batch: 2, 13,000 bytes")
    caller.answer("Hang up when the transfer is done? ", "N")
    receive(caller, str(tmp_path / "in"))
    for name, data in payloads.items():
        assert (tmp_path / "in" / name).read_bytes() == data
    wait_log(root, "Download: b.bin")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    assert downloads(root) == [0, 1, 1]
    assert struct.unpack_from("<HHii", ls.users(root)[0], USER_DLS) == (2, 2, 4 + 7, 4 + 7)  # KB of each file: 5000 and 8000 bytes
    log = open(os.path.join(root, "logs", "node1.log"), errors="replace").read()
    assert "Download: a.bin" in log and "FAILED" not in log
    assert not os.path.exists(os.path.join(root, "temp1", "file.lst"))


def test_single_and_batch_downloads_ask_to_hang_up_before_the_protocol(root):
    put_files(root, ["a.bin"])
    install_menu(root, [("A", "QA", ""), ("D", "FD", "")])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "A")
    caller.answer("File to add to your download queue: ", "a.bin\r")
    gs.back_at_menu(caller)
    for batch in ("Y", "N"):
        gs.command(caller, "D")
        caller.answer("Download the files in your queue? ", batch)
        if batch == "N":
            caller.answer("File to download: ", "a.bin\r")
        caller.answer("Hang up when the transfer is done? ", "N")
        caller.answer("Protocol", "Q")
        gs.back_at_menu(caller)
        # The question has its line to itself, the answer after it.
        shown = [row.strip() for row in caller.screen.display]
        assert "Hang up when the transfer is done? No" in shown or \
            "Hang up when the transfer is done?  Yes  No" in shown, caller.text()
    caller.proc.send("G")
    caller.answer("Download them before you go?", "N")
    assert caller.finish() == 0


def test_a_web_link_writes_the_request_and_empties_the_queue(root):
    put_files(root, ["a.bin"])
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(5425)
        f.write(bytes([0, 1]) + gs.pstr_bytes("bbs.example.org", 60))
    install_menu(root, [("A", "QA", ""), ("D", "FD", ""), ("L", "QL", "")])
    caller = gs.logged_on(root, "Ann")
    gs.command(caller, "A")
    caller.answer("File to add to your download queue: ", "a.bin\r")
    gs.back_at_menu(caller)
    gs.command(caller, "D")
    caller.answer("Download the files in your queue? ", "Y")
    caller.answer("for a web link", "W")
    caller.expect("Your download link: ")
    caller.expect("/dlreq?")
    gs.back_at_menu(caller)
    link = caller.transcript[caller.transcript.rindex("/dlreq?") + 7:].split()[0][:8]
    gs.command(caller, "L")
    caller.expect("Your download queue is empty.")
    gs.back_at_menu(caller)
    assert gs.log_off(caller) == 0
    assert "http://bbs.example.org" in caller.transcript
    path = gs.data(root, link + ".dlreq")
    lines = open(path).read().splitlines()
    assert abs(int(lines[0]) - (time.time() + 3600)) < 120
    assert lines[2] == str(struct.unpack_from("<i", ls.users(root)[0], 0)[0])
    base = lines[3].split(",", 3)
    assert base[1:3] == ["5000", "0"]
    assert base[3] == os.path.join(root, "files", "general", "a.bin")
    assert len(lines) == 4 and len(link) == 8 and all(c in "0123456789abcdef" for c in link)
