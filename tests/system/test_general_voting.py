"""The voting booth through real nodes on pseudo-terminals: two callers vote
on one poll at the same moment, a compulsory vote, a caller's own answer,
polls added, listed, shown with results and deleted. The screens are read
through pyte and votes.dat and users.dat at their offsets afterwards."""
import pytest

import general_support as gs
import logon_support as ls


@pytest.fixture
def root():
    r = gs.make_root()
    for handle in ("Ann", "Ben"):
        ls.add_user(r, handle, "Secret12")
    yield r
    ls.remove_root(r)


def test_two_nodes_vote_on_one_poll_at_the_same_moment(root):
    gs.write_votes(root, [gs.vote_record("Best editor?", [("vi", 0), ("emacs", 0), ("nano", 4)])])
    ann, ben = gs.logged_on(root, "Ann"), gs.logged_on(root, "Ben")
    for caller, answer in ((ann, "1"), (ben, "2")):
        gs.command(caller, "V")
        caller.expect("Best editor?")
        caller.expect("Your choice")
        caller.proc.send(answer)
    # Both votes are given in the same instant.
    ann.proc.send("\r")
    ben.proc.send("\r")
    for caller in (ann, ben):
        caller.answer("See the results", "y")
        caller.expect("(votes: ")
        caller.answer(ls.PAUSE, " ")  # the results wait to be read
        gs.back_at_menu(caller)
    # The results screen of the later one shows both votes (6 in all).
    assert any("(votes: 6)" in c.transcript for c in (ann, ben))
    assert gs.log_off(ann) == 0 and gs.log_off(ben) == 0

    rec = gs.records(root, "votes.dat", gs.VOTE_SIZE)[0]
    assert gs.vote_total(rec) == 6
    assert [gs.answer_votes(rec, n) for n in (1, 2, 3)] == [1, 1, 4]
    assert gs.voted(gs.user_by_handle(root, "Ann"), 1) == 1
    assert gs.voted(gs.user_by_handle(root, "Ben"), 1) == 2


def test_results_screen_shows_counts_percents_and_bars(root):
    gs.write_votes(root, [gs.vote_record("Tea or coffee?", [("Tea", 1), ("Coffee", 4)])])
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "R")
    ann.expect("Tea or coffee?")  # chosen from the list: one question
    ann.answer("Results of which question", "1\r")
    ann.expect("(votes: 5)")
    ann.answer(ls.PAUSE, " ")
    gs.back_at_menu(ann)
    rows = [r for r in ann.screen.display if "Tea" in r or "Coffee" in r]
    tea = next(r for r in rows if "Tea" in r and "?" not in r)
    coffee = next(r for r in rows if "Coffee" in r and "?" not in r)
    assert " 1 " in tea and "20%" in tea
    assert " 4 " in coffee and "80%" in coffee
    # The theme's voting bar: 10 cells, 178 filled and 176 empty (CP437).
    high, low = bytes([178]).decode("cp437"), bytes([176]).decode("cp437")
    assert "20% " + high * 2 + low * 8 in ann.transcript
    assert "80% " + high * 8 + low * 2 in ann.transcript
    assert gs.log_off(ann) == 0


def test_a_compulsory_vote_and_an_answer_of_ones_own(root):
    gs.write_votes(root, [gs.vote_record("First", [("a", 0)]),
                          gs.vote_record("Pets?", [("Cat", 2), ("Dog", 1)], add_acs="")])
    ann = gs.logged_on(root, "Ann")
    gs.command(ann, "F")  # VV /F 2
    ann.expect("Pets?")
    ann.expect("Add an answer of your own")
    # Out of range: asked again until answered.
    ann.answer("Your choice", "9\r")
    ann.expect("Please answer this question.")
    ann.answer("Your choice", "\r")
    ann.expect("Please answer this question.")
    ann.answer("Your choice", "3\r")
    ann.answer("Your answer", "Hamster\r")
    ann.answer("See the results", "n")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0

    rec = gs.records(root, "votes.dat", gs.VOTE_SIZE)[1]
    assert rec[2] == 3
    assert gs.answer_text(rec, 3) == "Hamster"
    assert [gs.answer_votes(rec, n) for n in (1, 2, 3)] == [2, 1, 1]
    assert gs.vote_total(rec) == 4
    assert gs.voted(gs.user_by_handle(root, "Ann"), 2) == 3


def test_add_list_vote_new_and_delete(root):
    ann = gs.logged_on(root, "Ann")
    for question, answers in (("Colour?", ["Red", "Blue"]), ("Season?", ["Spring", "Fall"]),
                              ("Drink?", ["Tea", "Milk"])):
        gs.command(ann, "A")
        ann.answer("Add a new question", "y")
        ann.answer("The question", question + "\r")
        for answer in answers:
            ann.answer("Answer ", answer + "\r")
        ann.answer("Answer ", "\r")
        ann.answer("answers of their own", "n")
        ann.answer("Save this question", "y")
        gs.back_at_menu(ann)
    recs = gs.records(root, "votes.dat", gs.VOTE_SIZE)
    assert [ls.pstr(r, 97) for r in recs] == ["Colour?", "Season?", "Drink?"]
    assert all(r[2] == 2 and ls.pstr(r, 55) == "s999" and ls.pstr(r, 76) == "s999" for r in recs)

    # Vote on the new ones: all three, in file order.
    gs.command(ann, "N")
    for choice in ("2", "1", "2"):
        ann.answer("Your choice", choice + "\r")
        ann.answer("See the results", "n")
    gs.back_at_menu(ann)

    # Delete the second question: the answer to the third moves down.
    gs.command(ann, "D")
    ann.expect("Drink?")
    ann.answer("Delete which question?", "2\r")
    ann.answer("Delete this entry?", "y")
    ann.expect("Deleting...")
    gs.back_at_menu(ann)
    assert gs.log_off(ann) == 0

    recs = gs.records(root, "votes.dat", gs.VOTE_SIZE)
    assert [ls.pstr(r, 97) for r in recs] == ["Colour?", "Drink?"]
    assert [gs.answer_votes(recs[1], n) for n in (1, 2)] == [0, 1]
    user = gs.user_by_handle(root, "Ann")
    assert [gs.voted(user, q) for q in (1, 2, 3)] == [2, 2, 0]


def test_a_compulsory_poll_at_log_on(root):
    gs.write_votes(root, [gs.vote_record("Optional", [("a", 0)]),
                          gs.vote_record("Must answer", [("yes", 0), ("no", 0)], force_acs="")])
    ann = ls.Caller(root)
    ls.log_on(ann, "Ann", "Secret12")
    ann.answer(ls.PAUSE, " ")
    ann.expect("Must answer")
    ann.answer("Your choice", "5\r")
    ann.expect("Please answer this question.")
    ann.answer("Your choice", "2\r")
    ann.answer("See the results", "n")
    gs.back_at_menu(ann)
    assert "Optional" not in ann.transcript
    assert gs.log_off(ann) == 0
    user = gs.user_by_handle(root, "Ann")
    assert (gs.voted(user, 1), gs.voted(user, 2)) == (0, 2)
    assert gs.answer_votes(gs.records(root, "votes.dat", gs.VOTE_SIZE)[1], 2) == 1
