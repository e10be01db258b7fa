"""kutil's top lists: user rankings filled into templates."""
import os
import shutil

import pytest

import kutil_support as ks


@pytest.fixture
def root():
    r = ks.make_root()
    yield r
    shutil.rmtree(r, ignore_errors=True)


def users_150():
    recs = [ks.user(i, "User%03d" % i, "Real %03d" % i, calls=i, posts=2 * i, dls=i % 7,
                    uls=1000 - i) for i in range(1, 151)]
    recs.append(ks.user(200, "Deleted", flags=4, calls=10 ** 6, posts=10 ** 6))
    recs.append(ks.user(201, "QwkNet", flags=256, calls=10 ** 6, posts=10 ** 6))
    recs.append(ks.user(202, "Excluded Guy", "Hidden Name", calls=10 ** 6, posts=10 ** 6))
    recs.append(ks.user(203, "Never Called", calls=0, posts=9))
    return recs


def run_lists(root, ini):
    ks.write_ini(root, "[General]\nlogfile=kutil.log\nloglevel=3\n[GenerateTopLists]\n" + ini)
    res = ks.run(root, "-NOSCREEN", "-RUN", "GenerateTopLists")
    assert res.returncode == 0, res.stderr
    return ks.log_text(root)


def out(root, name):
    return open(ks.path(root, name), "rb").read().decode("cp437")


def test_every_code_and_the_99_best(root):
    ks.write_users(root, users_150())
    open(ks.path(root, "exclude.txt"), "w").write("; comment\n\n  hidden name \n")
    # "@NA02" straddles the first 2048-byte read of the template.
    filler = "x" * (2046 - len("[@DE]\n"))
    template = ("[@DE]\n" + filler + "@NA02|@DA01|@RN01|@NA99|@DA99|@RN99|@NA00|@XY|@NAab|@DE"
                "\n\x1aafter the end @NA01")
    open(ks.path(root, "calls.tpl"), "wb").write(template.encode("cp437"))
    log = run_lists(root, "top_call=1\ntop_call_template=calls.tpl\ntop_call_output=calls.asc\n"
                          "top_call_desc=Most calls\ntop_call_namelen=12\ntop_call_datalen=6\n")
    want = ("[Most calls]\n" + filler + "User149     |   150|Real 150    |User052     |    52|"
            "Real 052    |No one      |@XY|@NAab|Most calls\n")
    assert out(root, "calls.asc") == want
    assert "Results: Created 1 list(s)" in log


@pytest.mark.parametrize("kind,sort_top,first,value", [
    ("post", 1, "User150", 300),
    ("post", 0, "User001", 2),
    ("dl", 1, "User006", 6),          # ties keep the file's order
    ("ul", 1, "User001", 999),
    ("pcr", 1, "Twice", 250),         # posts x 100 / calls, rounded
    ("pcr", 0, "Never Called", 0),    # no calls counts 0
])
def test_lists_and_order(root, kind, sort_top, first, value):
    recs = users_150()
    if kind == "pcr":
        # 200 for the 150; 1 post in 3 calls gives 33, 5 in 2 gives 250.
        recs.append(ks.user(300, "Third", calls=3, posts=1))
        recs.append(ks.user(301, "Twice", calls=2, posts=5))  # 250
    ks.write_users(root, recs)
    open(ks.path(root, "t.txt"), "w").write("@NA01@DA01")
    open(ks.path(root, "exclude.txt"), "w").write("excluded guy\n")
    run_lists(root, "top_%s=1\nsort_top=%d\ntop_%s_template=t.txt\ntop_%s_output=o.txt\n"
              % (kind, sort_top, kind, kind))
    text = out(root, "o.txt")
    assert text == "%-30s%10d" % (first, value)


def test_no_eligible_user_and_missing_template(root):
    ks.write_users(root, [ks.user(1, "Gone", flags=4, calls=5)])
    open(ks.path(root, "t.txt"), "w").write("@NA01|@RN01|@DA01")
    log = run_lists(root, "top_call=1\ntop_call_template=t.txt\ntop_call_output=o.txt\n"
                          "no_user=Nobody at all, not one single user here\n"
                          "top_post=1\ntop_post_template=missing.txt\ntop_dl=0\n")
    assert out(root, "o.txt") == "Nobody at all, not one single " + "|" + " " * 30 + "|" + \
        "%10d" % 0
    assert "  Template not found" in log
    assert "Results: Created 1 list(s)" in log


def test_default_names_and_no_user_base(root):
    open(ks.path(root, "template.txt"), "w").write("@NA01!")
    log = run_lists(root, "top_call=1\n")
    assert "Results: Created 0 list(s)" in log
    ks.write_users(root, [])
    run_lists(root, "top_call=1\n")
    assert out(root, "top.asc") == "No one" + " " * 24 + "!"
