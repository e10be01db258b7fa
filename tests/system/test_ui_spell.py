"""Spell checking in the full-screen editor through ui_driver on an 80x25
pseudo-terminal, with hunspell itself as the judge: the cells pyte shows
in the spell colour are the words `hunspell -a` flags, Ctrl-W lists its
suggestions in its order, and the suggestion line shows them too."""
import os
import re
import time
import shutil
import subprocess

import pytest

import logon_support as ls
from test_ui_message_editor import SAVE, TOP, WIDTH, editor_results, text_file
from ui_support import Widgets, DOWN, ENTER, HOME, RIGHT

SPELL = 12  # spell_attr of the default theme
PUNCT = set(chr(c) for c in list(range(33, 48)) + list(range(58, 65)) + list(range(91, 97)) +
            list(range(123, 127)))

LINES = [
    "Thiss is a tset, of the (speling) checker.",
    "It's dont wont' 4ever b4 recieve 'quoted' words!",
    "Caf\u00e9 na\u00efve caf\u00e8 wierd x2y 123 teh",
    "> teh quoted lyne is nevr marked",
    "Anna Berg wrote: teh end",
]


@pytest.fixture(scope="module")
def root():
    r = ls.make_root()
    yield r
    ls.remove_root(r)


def data(root):
    return os.path.join(root, "data")


def hunspell(root, words, extra=()):
    """hunspell -a on the root's dictionary (and extra .dic files): for each
    word None when it is accepted, else its suggestions in order."""
    dic = os.path.join(data(root), "dictionary")
    d = ",".join([dic, *extra])
    out = subprocess.run(["hunspell", "-a", "-d", d], input="".join("^" + w + "\n" for w in words),
                         capture_output=True, text=True, check=True).stdout.splitlines()
    verdicts = [line for line in out[1:] if line]
    assert len(verdicts) == len(words), out
    result = []
    for v in verdicts:
        if v[0] in "*+-":
            result.append(None)
        elif v[0] == "#":
            result.append([])
        else:
            assert v[0] == "&", v
            result.append(v.split(": ", 1)[1].split(", "))
    return result


def candidates(line):
    """(first column, word) of every word the editor checks: blank-separated,
    punctuation off both ends, only letters and apostrophes left."""
    out, col = [], 0
    for raw in line.split(" "):
        start, word = col + 1, raw
        col += len(raw) + 1
        word = word.rstrip("".join(PUNCT))
        stripped = word.lstrip("".join(PUNCT))
        start += len(word) - len(stripped)
        if stripped and all(c.isascii() and (c.isalpha() or c == "'") for c in stripped):
            out.append((start, stripped))
    return out


def expected_marks(root, line, extra=()):
    if line[:4].find(">") >= 0:
        return set()
    words = candidates(line)
    verdicts = hunspell(root, [w for _, w in words], extra)
    cols = set()
    for (start, w), v in zip(words, verdicts):
        if v is not None:
            cols.update(range(start, start + len(w)))
    return cols


def marked(w, y):
    return {x for x in range(1, WIDTH + 1) if w.attr(x, y) == SPELL and w.cell(x, y)[0] != " "}


def open_editor(root, lines, name="spell.txt"):
    w = Widgets(root, "mseditor:1000:0:%s" % text_file(root, name, lines))
    assert w.wait_for("~ end of text"), w.text()
    return w


def test_marked_cells_are_the_words_hunspell_flags(root):
    w = open_editor(root, LINES)
    w.pump(0.3)
    w.feed_all()
    for n, line in enumerate(LINES):
        assert marked(w, TOP + n) == expected_marks(root, line), (line, w.text())
    # The fixture means something: misspelt words on lines 1 to 3 are marked,
    # the quoted line holds some and shows none.
    assert all(marked(w, TOP + n) for n in range(3))
    assert expected_marks(root, LINES[3][2:])
    assert "Spell" in w.text_at(44, 1, 8)
    w.type(SAVE)
    w.finish()


def test_ctrl_w_lists_hunspell_suggestions_and_types_the_choice(root):
    line = "We recieve teh mail, daily"
    w = open_editor(root, [line])
    sugg = hunspell(root, ["recieve"])[0]
    assert sugg
    w.type(HOME + RIGHT * 5 + "\x17")
    header = ' Suggestions (%d) "recieve" ' % len(sugg)
    assert w.wait_for(header), w.text()
    # The list is drawn after its header: wait for its last visible row.
    assert w.wait_for(sugg[min(len(sugg), 10) - 1]), w.text()
    screen = w.text()
    rows = screen.splitlines()
    hy = next(i for i, r in enumerate(rows) if header in r)
    shown = rows[hy + 1:hy + 12]
    # Every suggestion in hunspell's order, one a row under the header.
    got = []
    for r in shown:
        inner = re.sub(r"^[^A-Za-z']*|[^A-Za-z']*$", "", r)
        if inner:
            got.append(inner)
    assert got[:len(sugg)] == sugg[:len(got)], (got, sugg)
    assert len(got) >= min(len(sugg), 10)
    w.type(DOWN + ENTER)
    w.pump(0.3)
    w.type(SAVE)
    results = w.finish()
    _, lines = editor_results(results)
    assert lines[0][1].rstrip() == line.replace("recieve", sugg[1])


def test_ctrl_w_on_a_right_word_does_nothing_and_no_suggestion_says_so(root):
    nothing = [wd for wd in ("xqzvkjwpq", "qqqxzzjk", "zzxxqqjj") if hunspell(root, [wd])[0] == []]
    assert nothing, "need a word without suggestions"
    w = open_editor(root, ["mail " + nothing[0]])
    w.type(HOME + "\x17")
    w.pump(0.8)
    w.feed_all()
    assert "Suggestions" not in w.text() and "No words" not in w.text()
    w.type(RIGHT * 6 + "\x17")
    assert w.wait_for("No words to suggest"), w.text()
    w.type(ENTER)
    w.pump(0.3)
    w.type(SAVE)
    _, lines = editor_results(w.finish())
    assert lines[0][1].rstrip() == "mail " + nothing[0]


def test_the_suggestion_line_follows_the_cursor(root):
    w = open_editor(root, ["good recieve good"])
    sugg = hunspell(root, ["recieve"])[0]
    w.type(HOME + RIGHT * 7)
    assert w.wait_for(sugg[0]), w.text()
    row = w.text_at(1, 23, 80)
    text = sugg[0]
    for s in sugg[1:]:
        if len(text) + len(s) + 3 > 80 - 5:
            break
        text += "   " + s
    assert row.strip() == text
    assert row.index(text) + 1 == (80 - len(text) + 2) // 2
    # Off the word: the separator of the template comes back.
    w.type(HOME)
    end = time.time() + 10
    while time.time() < end and w.text_at(1, 23, 79) != "\u2500" * 79:
        w.pump(0.05)
        w.feed_all()
    assert w.text_at(1, 23, 79) == "\u2500" * 79, w.text()
    assert w.attr(1, 23) == 1
    w.type(SAVE)
    w.finish()


def test_wordlist_and_dictlist_words_are_accepted(root):
    own = os.path.join(data(root), "small.dic")
    other = os.path.join(root, "other.dic")
    with open(own, "w") as f:
        f.write("1\nzorblat\n")
    with open(other, "w") as f:
        f.write("1\nquimbler\n")
    with open(os.path.join(data(root), "dictlist.txt"), "w") as f:
        f.write("; extra dictionaries\n  small.dic  \n\n@ROOT@other.dic\n")
    with open(os.path.join(data(root), "wordlist.txt"), "w") as f:
        f.write("; our words\n kelvoxian \n")
    line = "zorblat quimbler kelvoxian florbix"
    try:
        w = open_editor(root, [line])
        w.pump(0.3)
        w.feed_all()
        # Only the word in no list is marked.
        assert marked(w, TOP) == set(range(line.index("florbix") + 1, len(line) + 1)), w.text()
        assert hunspell(root, ["zorblat", "kelvoxian"]) != [None, None]
        w.type(SAVE)
        w.finish()
    finally:
        for f in ("dictlist.txt", "wordlist.txt", "small.dic"):
            os.remove(os.path.join(data(root), f))
        os.remove(other)


def test_without_the_dictionary_nothing_is_marked_and_the_log_says_so():
    r = ls.make_root()
    try:
        for ext in (".aff", ".dic"):
            os.remove(os.path.join(r, "data", "dictionary" + ext))
        w = open_editor(r, ["teh recieve wierd"])
        w.pump(0.3)
        w.feed_all()
        assert marked(w, TOP) == set()
        w.type(HOME + "\x17")
        w.pump(0.5)
        w.feed_all()
        assert "Suggestions" not in w.text()
        w.type(SAVE)
        w.finish()
        found = False
        for dirpath, _, files in os.walk(r):
            if "errors.log" in files:
                with open(os.path.join(dirpath, "errors.log"), encoding="cp437") as f:
                    found = found or "Unable to open hunspell dictionary" in f.read()
        assert found
    finally:
        ls.remove_root(r)


def test_the_installer_copies_the_en_us_dictionary(root):
    for ext in (".aff", ".dic"):
        with open(os.path.join(data(root), "dictionary" + ext), "rb") as a, \
                open("/usr/share/hunspell/en_US" + ext, "rb") as b:
            assert a.read() == b.read()
    assert shutil.which("hunspell")
