"""crashmail and crashmaint against our JAM bases: what crashmail tosses
reads whole through our object, what we write crashmail exports, and the
base lock keeps two of our writers and a tossing crashmail apart.

The JAM library inside these programs reads index records as 16 bytes (see
docs/jam.md): TOSS is sound, SCAN is used on a one-message base, and
crashmaint cannot pack a base holding deleted messages at all. After a toss
of more than about a hundred messages crashmail also leaves garbage in the
upper bytes of the base header's counters, so those are checked only where
our own writers alone wrote."""
import fcntl
import os
import subprocess
import time

from jam_support import (JAM_TOOL, CrashMail, NONE, dump, echo_body, expected_lines, jam, packet, read_base,
                         subfield, RECEIVERNAME, SENDERNAME, SUBJECT)

LONG_SEENBY = ["200/%d %s" % (i, " ".join(str(n) for n in range(1000 + i * 20, 1020 + i * 20)))
               for i in range(50)]  # about 5,000 bytes of SEEN-BY


def tossed_messages(count, area="TEST", start=0, tag="c"):
    out = []
    for i in range(start, start + count):
        seenby = LONG_SEENBY if i % 97 == 5 else ["200/1 2"]
        out.append({"from": "Sender %d" % i, "to": "" if i == 1234 else "Reader %d" % i,
                    "subj": "Tossed %s%d" % (tag, i),
                    "body": echo_body(area, "2:200/2 %08x" % i,
                                      ["Body %s%d" % (tag, i), "\x8e\x99 high bytes", "--- tosser",
                                       " * Origin: peer (2:200/2)"], seenby)})
    return out


def test_crashmail_tosses_2000_messages_that_read_whole(tmp_path):
    base = tmp_path / "echo"
    jam("create", base)
    cm = CrashMail(tmp_path / "cm", {"TEST": base})
    sent = tossed_messages(2000)
    for part in range(4):
        rc, out = cm.toss(packet(sent[part * 500:(part + 1) * 500]), name="0000000%d.pkt" % part)
        assert rc == 0, out
    tables = read_base(base)
    assert len(tables["index"]) == 2000
    assert any(m["SubfieldLen"] > 4000 for m in tables["messages"].values())
    ours = dump(base)  # under ASan: any overrun ends jam_tool with an error
    assert [m["num"] for m in ours] == list(range(1, 2001))
    for m, s in zip(ours, sent):
        t = tables["messages"][m["num"]]
        assert (m["from"], m["to"], m["subj"]) == (s["from"], s["to"], s["subj"])
        assert (subfield(t, SENDERNAME), subfield(t, RECEIVERNAME), subfield(t, SUBJECT)) == (
            s["from"], s["to"], s["subj"])
        assert m["lines"] == expected_lines(t), m["num"]
        i = m["num"] - 1
        assert m["lines"][0] == "\x01MSGID: 2:200/2 %08x" % i
        body = [line for line in m["lines"] if not line.startswith("\x01")]
        assert body == ["Body c%d" % i, "\x8e\x99 high bytes", "--- tosser",
                        " * Origin: peer (2:200/2)"]
    assert ours[1234]["to"] == "" and tables["index"][1234][0] == NONE


def test_what_we_write_crashmail_exports_and_tosses_back_the_same(tmp_path):
    # SCAN meets the index fault from the second message on: one message.
    ours = tmp_path / "ours"
    jam("create", ours)
    jam("post", ours, 1, "echo", "scan")
    cm = CrashMail(tmp_path / "cm", {"TEST": ours})
    rc, out = cm.run("SCAN")
    assert rc == 0, out
    [written] = dump(ours)
    assert written["sent"] == 1
    pkts = list((tmp_path / "cm" / "out").glob("*.pkt"))
    assert len(pkts) == 1, out

    other = tmp_path / "other"
    jam("create", other)
    peer = CrashMail(tmp_path / "peer", {"TEST": other}, aka="2:200/2", link="2:200/1")
    rc, out = peer.run("TOSSFILE", str(pkts[0]), "NOSECURITY")
    assert rc == 0, out
    [back] = dump(other)
    for key in ("from", "to", "subj", "orig"):
        assert back[key] == written[key], key
    text = [line for line in written["lines"] if not line.startswith("\x01")]
    assert [line for line in back["lines"] if not line.startswith("\x01")] == text
    assert "\x01MSGID: 2:200/1 10000000scan" in back["lines"]
    assert any(line.startswith("\x01PATH: ") for line in back["lines"])


def test_crashmaint_after_our_deletes_leaves_nothing_our_object_disagrees_with(tmp_path):
    base = tmp_path / "echo"
    jam("create", base)
    cm = CrashMail(tmp_path / "cm", {"TEST": base})
    rc, out = cm.toss(packet(tossed_messages(6)))
    assert rc == 0, out
    jam("delete", base, 2, 3, 5)
    before = dump(base)
    assert [m["num"] for m in before] == [1, 4, 6]
    rc, out = cm.run("PACK", "VERBOSE", program="crashmaint")
    after = dump(base)
    if "cannot pack" in out:
        # The index fault: the base is left as it was.
        assert after == before
    else:
        assert [m["subj"] for m in after] == [m["subj"] for m in before]
    t = read_base(base)
    assert t["header"]["ActiveMsgs"] == len(after)


def run_writers(base, crashmail=None):
    """Two of our writers posting 500 messages each, and a third party
    (crashmail tossing 500, else a third writer of ours) at the same time."""
    procs = [subprocess.Popen([str(JAM_TOOL), "post", str(base), "500", "echo", w],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
             for w in ("a", "b") + (() if crashmail else ("t",))]
    if crashmail:
        pkt = crashmail.folder / "in" / "00000001.pkt"
        pkt.write_bytes(packet(tossed_messages(500, tag="t")))
        procs.append(subprocess.Popen(
            ["crashmail", "SETTINGS", str(crashmail.prefs), "TOSSFILE", str(pkt), "NOSECURITY"],
            cwd=crashmail.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            stdin=subprocess.DEVNULL))
    for p in procs:
        out, err = p.communicate(timeout=600)
        assert p.returncode == 0, (out, err)
    t = read_base(base)
    assert len(t["index"]) == 1500
    for i, (tocrc, off) in enumerate(t["index"]):
        assert off != NONE and t["messages"][i + 1]["MessageNumber"] == i + 1
    subjects = [m["subj"] for m in dump(base)]
    third = ["Tossed t%d" % i for i in range(500)] if crashmail else [
        "Subject t-%d" % i for i in range(500)]
    assert sorted(subjects) == sorted(["Subject %s-%d" % (w, i) for w in "ab" for i in range(500)]
                                      + third)
    return t


def test_three_of_our_writers_at_once_keep_every_message_and_the_counters(tmp_path):
    base = tmp_path / "echo"
    jam("create", base)
    t = run_writers(base)
    assert t["header"]["ActiveMsgs"] == 1500
    assert t["header"]["ModCounter"] == 1500


def test_two_writers_and_crashmail_at_once_lose_and_repeat_nothing(tmp_path):
    base = tmp_path / "echo"
    jam("create", base)
    run_writers(base, CrashMail(tmp_path / "cm", {"TEST": base}))


def test_a_record_lock_on_byte_0_gives_status_5(tmp_path):
    base = tmp_path / "echo"
    jam("create", base)
    with open(str(base) + ".jhr", "r+b") as f:
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
        started = time.monotonic()
        r = jam("lock", base, check=False)
        waited = time.monotonic() - started
    assert r.stdout.strip() == b"status 5"
    assert waited >= 2.5  # it tried for about three seconds
    assert os.path.getsize(str(base) + ".jdx") == 0
    assert jam("lock", base).stdout == b""
