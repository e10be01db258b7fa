"""Message base and group selection, the new-scan and QWK-scan settings and
the base list through a real node on a pseudo-terminal, on a root whose
first base crashmail filled. The screens are read through the transcript,
the scan records (.scn) with struct."""
import time

import pytest

import general_support as gs
import logon_support as ls
import msgbase_support as ms

LIST_HEADER = "Message bases"
BASE_PROMPT = "Message base number (? list, Q quit): "
GROUP_PROMPT = "Message group number (Q quit): "
TOGGLE_PROMPT = "quit): "


@pytest.fixture
def make(tmp_path):
    made = []

    def build(**config):
        root = ms.make_root(**config)
        made.append(root)
        ms.toss(root, str(tmp_path), "GENERAL", "general",
                [ms.echo("GENERAL", n) for n in range(1, 4)])
        ls.add_user(root, "Ann", "Secret12")
        return root

    yield build
    for root in made:
        ls.remove_root(root)


def listed_rows(caller):
    """The rows of the last base list: (number, name, message count)."""
    t = caller.transcript
    part = t[t.rindex(LIST_HEADER):]
    rows = []
    for line in part.splitlines():
        line = line.strip()
        if line.startswith("[") and "]" in line:
            number, rest = line[1:].split("]", 1)
            words = rest.split()
            rows.append((int(number), " ".join(words[:-1]), int(words[-1])))
    return rows


@pytest.mark.parametrize("compress, numbers", [(1, [1, 2, 3, 4]), (0, [2, 4, 5, 7])])
def test_base_list_and_choice_follow_list_compression(make, compress, numbers):
    root = make(compress=compress)
    ann = gs.logged_on(root, "Ann")
    assert ms.where(ann) == ("Main Hall", "General Discussion")
    gs.command(ann, "A")
    ann.expect(BASE_PROMPT)
    # Only the bases of the caller's group that it may list; the e-mail base,
    # the sysop's base and the other group's base are not shown.
    assert listed_rows(ann) == [(numbers[0], "General Discussion", 3), (numbers[1], "Coding", 0),
                                (numbers[2], "Forced News", 0), (numbers[3], "Chatter", 0)]
    ann.proc.send(str(numbers[1]))
    gs.back_at_menu(ann)
    assert ms.where(ann) == ("Main Hall", "Coding")
    if not compress:
        # Record 2 is the sysop's base: its number resolves, but the caller
        # may not list it, so nothing changes.
        gs.command(ann, "A")
        ann.answer(BASE_PROMPT, "3")
        gs.back_at_menu(ann)
        assert ms.where(ann) == ("Main Hall", "Coding")
    gs.command(ann, "N")  # NOLIST: the prompt without the list
    ann.answer(BASE_PROMPT, "?")
    ann.expect(BASE_PROMPT)
    ann.proc.send("Q")
    gs.back_at_menu(ann)
    assert ms.where(ann) == ("Main Hall", "Coding")
    gs.log_off(ann)


def test_plus_minus_and_index_skip_bases_the_caller_may_not_list(make):
    root = make()
    ann = gs.logged_on(root, "Ann")
    steps = [("+", "Coding"), ("+", "Forced News"), ("+", "Chatter"),
             ("+", "Chatter"),  # no listable base after it: unchanged
             ("-", "Forced News"), ("-", "Coding"), ("-", "General Discussion"),
             ("-", "General Discussion"),  # the e-mail base before it is hidden
             ("S", "General Discussion"),  # index 3: the sysop's base
             ("X", "General Discussion"),  # a number past any index changes nothing
             ("Y", "General Discussion"),
             ("K", "Coding")]              # index 4
    for key, name in steps:
        gs.command(ann, key)
        gs.back_at_menu(ann)
        assert ms.where(ann) == ("Main Hall", name), key
    gs.log_off(ann)


def test_group_list_hides_hidden_groups_and_entering_one_picks_its_first_base(make):
    root = make()
    with open(root + "/themes/default/text/group2.asc", "w") as f:
        f.write("Welcome to the retro corner.\r\n")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "M")
    ann.expect(GROUP_PROMPT)
    t = ann.transcript
    part = t[t.rindex("Message groups"):]
    rows = [l.split() for l in part.splitlines() if l.split() and l.split()[0].rstrip(".").isdigit()]
    assert [(r[0], " ".join(r[1:-1]), r[-1]) for r in rows] == [
        ("1.", "Main Hall", "4"), ("2.", "Retro Corner", "1")]
    assert "Secret Room" not in part
    ann.proc.send("2")
    ann.expect("Welcome to the retro corner.")
    gs.back_at_menu(ann)
    assert ms.where(ann) == ("Retro Corner", "Retro Games")
    # "+" steps to the next group whatever its Hidden bit says.
    gs.command(ann, "]")
    gs.back_at_menu(ann)
    assert ms.where(ann) == ("Secret Room", "None")
    gs.log_off(ann)
    # The caller's record keeps the group and the base (none) for the next call.
    assert ms.struct.unpack_from("<HH", ls.users(root)[0], ms.USER_LAST_MBASE) == (0, 3)


def toggle(caller, text):
    caller.answer(TOGGLE_PROMPT, text + "\r")


def new_scan(root, file_name, perm):
    return [r[1] for r in ms.scans(root, file_name) if r[0] == perm]


def test_new_scan_toggles_ranges_all_and_forced_bases(make):
    root = make()
    perm = ls.field(ls.users(root)[0], "PermIdx")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "Z")
    ann.expect("New-message scan settings")
    toggle(ann, "1-3,5")
    ann.expect("New scan off for General Discussion.")
    ann.expect("New scan off for Coding.")
    ann.expect("The new scan of Forced News is required and stays on.")
    ann.expect(TOGGLE_PROMPT)
    got = {f: new_scan(root, f, perm) for f in ("general", "coding", "news", "chatter")}
    assert got == {"general": [0], "coding": [0], "news": [2], "chatter": []}
    # Blanks are skipped: "5 7" is base 57, which the list did not show.
    ann.proc.send("5 7\r")
    ann.expect(TOGGLE_PROMPT)
    assert new_scan(root, "chatter", perm) == []
    # A huge range stops at the highest number the list showed.
    started = time.monotonic()
    ann.proc.send("4-2000000000\r")
    ann.expect("New scan off for Chatter.")
    ann.expect(TOGGLE_PROMPT)
    assert time.monotonic() - started < 15
    ann.proc.send("A\r")
    ann.expect(TOGGLE_PROMPT)
    got = {f: new_scan(root, f, perm) for f in ("general", "coding", "news", "chatter", "retro", "sysop")}
    assert got == {"general": [1], "coding": [1], "news": [2], "chatter": [1], "retro": [], "sysop": []}
    ann.proc.send("R\r")
    ann.expect(TOGGLE_PROMPT)
    got = {f: new_scan(root, f, perm) for f in ("general", "coding", "news", "chatter")}
    assert got == {"general": [0], "coding": [0], "news": [2], "chatter": [0]}
    ann.proc.send("Q\r")
    gs.back_at_menu(ann)
    # /ALLGROUP lists the other group's base too, in record order.
    gs.command(ann, "W")
    ann.expect("New-message scan settings")
    ann.expect(TOGGLE_PROMPT)
    part = ann.transcript[ann.transcript.rindex("New-message scan settings"):]
    assert "  4  Retro Games" in part
    ann.proc.send("4\r")
    ann.expect("New scan off for Retro Games.")
    ann.proc.send("Q\r")
    gs.back_at_menu(ann)
    assert new_scan(root, "retro", perm) == [0]
    gs.log_off(ann)


def test_qwk_scan_toggles_the_qwk_byte_only(make):
    root = make(compress=0)
    perm = ls.field(ls.users(root)[0], "PermIdx")
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "O")
    ann.expect("QWK scan settings")
    toggle(ann, "4")
    ann.expect("QWK scan off for Coding.")
    toggle(ann, "4")
    ann.expect("QWK scan on for Coding.")
    ann.expect(TOGGLE_PROMPT)
    ann.proc.send("Q\r")
    gs.back_at_menu(ann)
    assert [r[1:] for r in ms.scans(root, "coding") if r[0] == perm] == [(1, 1)]
    gs.log_off(ann)
