"""The other general commands through a real node on a pseudo-terminal: the
user list, last callers, system history, the time bank, one-liners, the
random quote, the auto-signature view and BBS lists. Screens are read
through pyte (and the transcript of what was shown), the data files at
their offsets afterwards."""
import os
import re
import struct

import pytest

import general_support as gs
import logon_support as ls


@pytest.fixture
def root():
    r = gs.make_root()
    for handle in ("Ann", "Ben", "Gone"):
        ls.add_user(r, handle, "Secret12")
    ls.set_field(r, 2, "Flags", 4)  # deleted
    yield r
    ls.remove_root(r)


def dos_date(year, month, day, hour=0, minute=0):
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5)


def minutes_left(caller):
    """The minutes the menu prompt showed last."""
    return int(re.findall(r"(\d+) min Selection", caller.transcript)[-1])


def test_user_list_last_callers_and_history(root):
    # callers.dat: 896 bytes, DateTime 0, Node 72, CallNum 73, Handle 77, City 108.
    with open(gs.data(root, "callers.dat"), "wb") as f:
        for n in range(1, 8):
            rec = bytearray(896)
            struct.pack_into("<I", rec, 0, dos_date(2021, 6, n, 9, 30))
            rec[72] = 2
            struct.pack_into("<I", rec, 73, 500 + n)
            rec[77:108] = gs.pstr_bytes("Old%d" % n, 30)
            rec[108:134] = gs.pstr_bytes("Place%d" % n, 25)
            f.write(rec)
    # history.dat: 64 bytes, Date 0, Calls 20.
    with open(gs.data(root, "history.dat"), "wb") as f:
        for n in range(1, 11):
            rec = bytearray(64)
            struct.pack_into("<I", rec, 0, dos_date(2020, 1, n))
            struct.pack_into("<i", rec, 20, 100 + n)
            f.write(rec)

    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "U")
    gs.back_at_menu(ann)
    shown = ann.text()
    listed = shown[shown.rindex("Last On"):shown.rindex("Users listed")]
    assert [l.split()[0] for l in listed.splitlines()[2:-1]] == ["Ann", "Ben"]
    assert "Gone" not in shown
    assert "Users listed: 2" in shown

    # GL 5: the last five, oldest first; this call was added at log-on.
    gs.command(ann, "L")
    gs.back_at_menu(ann)
    shown = ann.text()
    shown = shown[shown.rindex("The last 5 callers"):]
    for n in (3, 4, 5, 6, 7):
        assert ("Old%d" % n in shown) == (n >= 4), n
    assert shown.index("Old4") < shown.index("Old7") < shown.index("Ann")
    assert re.search(r"Old5\s+2\s+Place5\s+06/05/21 09:30", shown)

    # G1 7: the last seven days of the ten.
    gs.command(ann, "H")
    gs.back_at_menu(ann)
    shown = ann.text()
    days = re.findall(r"^01/(\d\d)/20\s+(\d+)", shown, re.M)
    assert days[-1] == ("10", "110")
    assert ("01", "101") not in days and ("03", "103") not in days
    assert "Days shown: 7." in shown
    assert gs.log_off(ann) == 0


def test_time_bank_deposit_withdraw_and_refusals(root):
    ann = gs.logged_on(root, "Ann")
    start = minutes_left(ann)
    # Each result and refusal waits for a key before the menu comes back.
    for key, typed, result in (
            ("T", "10", "in the bank now: 10"),
            ("T", "9999", "A deposit must leave you more than 4 minutes."),
            ("W", "3", "in the bank now: 7"),
            ("W", "50", "That is more than the time bank holds (7 min).")):
        gs.command(ann, key)
        ann.answer("Minutes to " + ("deposit" if key == "T" else "withdraw"), typed + "\r")
        ann.expect(result)
        ann.answer(ls.PAUSE, " ")
        gs.back_at_menu(ann)
        if typed == "10":
            assert minutes_left(ann) in (start - 10, start - 11)  # a minute may pass
    assert minutes_left(ann) in (start - 7, start - 8)
    assert gs.log_off(ann) == 0
    assert gs.time_bank(gs.user_by_handle(root, "Ann")) == 7


def test_one_liners_and_the_random_quote(root):
    with open(gs.data(root, "quotes.dat"), "w") as f:
        f.write("*\r\nA quote worth |15reading|07\r\n")
    ann = gs.logged_on(root, "Ann")
    # The menu prompt holds the display code of the random quote.
    assert ann.seen("A quote worth reading\r\n")
    assert "\n*\r" not in ann.transcript  # the separator line is never shown
    gs.command(ann, "O")
    ann.answer("Add a one-liner", "y")
    ann.answer("Your one-liner", "Hello from node one\r")
    ann.expect("[A] Hello from node one")
    ann.answer("Add a one-liner", "n")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0

    # oneliner.dat: 111 bytes, text 0 (79), name 80 (30).
    lines = gs.records(root, "oneliner.dat", 111)
    assert len(lines) == 1
    assert ls.pstr(lines[0], 0) == "Hello from node one"
    assert ls.pstr(lines[0], 80) == "Ann"


def test_signature_view(root):
    # autosig.dat: a heap of lines, each a length byte and the characters; the
    # user record points at them (SigOffset 1391, SigLines 1395).
    with open(gs.data(root, "autosig.dat"), "wb") as f:
        f.write(b"\x05stale" + b"\x03-- " + b"\x0dAnn of Kelvox")
    path = gs.data(root, "users.dat")
    with open(path, "r+b") as f:
        f.seek(0 * ls.USER_SIZE + 1391)
        f.write(struct.pack("<iB", 6, 2))
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "S")
    ann.expect("-- \r\nAnn of Kelvox")
    gs.back_at_menu(ann)
    assert "stale" not in ann.transcript
    assert gs.log_off(ann) == 0

    ben = gs.logged_on(root, "Ben")
    gs.command(ben, "S")
    ben.expect("You have no signature yet.")
    gs.back_at_menu(ben)
    assert gs.log_off(ben) == 0


def test_bbs_list_add_search_and_verify(root):
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "B")
    ann.answer("Type", "T")
    ann.answer("Telnet address", "bbs.example.org:2323\r")
    ann.answer("BBS name", "The Example Board\r")
    ann.answer("Location", "lisbon\r")
    ann.answer("Sysop name", "Al Sysop\r")
    ann.answer("Top speed", "115200\r")
    ann.answer("Software", "Kelvox\r")
    ann.answer("Save this entry", "y")
    gs.back_at_menu(ann)

    # The same address in other letters is refused.
    gs.command(ann, "B")
    ann.answer("Type", "T")
    ann.answer("Telnet address", "BBS.EXAMPLE.ORG:2323\r")
    ann.expect("That BBS is already in the list.")
    gs.back_at_menu(ann)

    gs.command(ann, "Y")  # BS boards;SEARCH
    ann.answer("Search for", "example board\r")
    ann.expect("The Example Board")
    gs.back_at_menu(ann)
    assert re.search(r"The Example Board\s+TELNET\s+bbs\.example\.org:2323", ann.text())

    gs.command(ann, "X")  # BL boards: verify the entry
    ann.expect("Al Sysop")
    ann.answer("(Enter) next", "v")
    ann.answer("checked and working", "y")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0

    # boards.bbi: 206 bytes: type 0, phone 1, telnet 17, name 58, location 89,
    # sysop 115, baud 146, software 153, deleted 164, added by 165, date 196.
    entries = gs.records(root, "boards.bbi", 206)
    assert len(entries) == 1
    e = entries[0]
    assert e[0] == 1
    assert [ls.pstr(e, o) for o in (1, 17, 58, 115, 146, 153, 165)] == [
        "None", "bbs.example.org:2323", "The Example Board", "Al Sysop", "115200", "Kelvox", "Ann"]
    assert ls.pstr(e, 89).lower() == "lisbon"
    assert e[164] == 0
    date = struct.unpack_from("<I", e, 196)[0]
    assert (date >> 25) + 1980 >= 2024
    assert e[200:206] == bytes(6)
