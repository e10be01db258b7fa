"""Helpers of the message base tests: a root whose bases and groups are
written at the offsets of their layout tables (typed here by hand), bases
filled by crashmail, the scan records read back, and a test menu that runs
the message commands from hot keys and shows the current group and base."""
import os
import struct

import general_support as gs
import jam_support as js
import logon_support as ls

MBASE_SIZE = 768
USER_LAST_MBASE = 1283  # RECUSER: LastMBase, then LastMGroup (16-bit words)
GROUP_SIZE = 206
SCAN = struct.Struct("<iBB")  # RECMESSAGESCAN: user PermIdx, new scan, QWK scan

# kelvox.dat message settings.
CFG_LIST_COMPRESS, CFG_LIST_COLUMNS, CFG_SHOW_HEADER, CFG_BASES_IN_GROUPS = 2179, 2180, 2181, 2182

MENU = [
    ("A", "MA", ""),
    ("N", "MA", "NOLIST"),
    ("+", "MA", "+"),
    ("-", "MA", "-"),
    ("K", "MA", "4"),
    ("S", "MA", "3"),
    ("X", "MA", "4294967300"),  # 2**32 + 4: no base, not base 4
    ("Y", "MG", "4294967298"),  # 2**32 + 2: no group, not group 2
    ("M", "MG", ""),
    ("G", "GH", ""),
    ("]", "MG", "+"),
    ("Z", "MZ", ""),
    ("W", "MZ", "/ALLGROUP"),
    ("O", "OS", ""),
]

# The bases of the test root, in record order: (permanent index, name, file
# name, List ACS, default new scan). Record 0 is the installer's e-mail base.
BASES = [
    (2, "General Discussion", "general", "g1", 1),
    (3, "Sysop Corner", "sysop", "s255", 1),
    (4, "Coding", "coding", "g1", 1),
    (6, "Forced News", "news", "g1", 2),
    (5, "Retro Games", "retro", "g2", 1),
    (7, "Chatter", "chatter", "g1", 1),
]
# (permanent index, name, Access, hidden)
GROUPS = [(1, "Main Hall", "", False), (2, "Retro Corner", "", False), (3, "Secret Room", "", True)]


def put_pstr(rec, off, size, text):
    raw = text.encode("cp437")[:size]
    rec[off] = len(raw)
    rec[off + 1:off + 1 + size] = raw.ljust(size, b"\0")


def pstr(rec, off):
    return rec[off + 1:off + 1 + rec[off]].decode("cp437")


def set_msg_config(root, compress=1, columns=1, show_header=0, bases_in_groups=1):
    path = os.path.join(root, "kelvox.dat")
    with open(path, "r+b") as f:
        rec = bytearray(f.read())
        rec[CFG_LIST_COMPRESS], rec[CFG_LIST_COLUMNS] = compress, columns
        rec[CFG_SHOW_HEADER], rec[CFG_BASES_IN_GROUPS] = show_header, bases_in_groups
        f.seek(0)
        f.write(rec)


def base_record(template, index, name, file_name, list_acs, new_scan, flags=None):
    rec = bytearray(template)
    struct.pack_into("<H", rec, 0, index)
    put_pstr(rec, 2, 60, name)
    put_pstr(rec, 138, 40, file_name)
    put_pstr(rec, 263, 30, list_acs)
    rec[506] = new_scan
    if flags is not None:
        struct.pack_into("<I", rec, 577, flags)
    return bytes(rec)


def base_path(root, file_name):
    """The JAM base path (without extension) of a base of the test root."""
    rec = gs.records(root, "mbases.dat", MBASE_SIZE)[0]
    return os.path.join(pstr(rec, 179), file_name)


def write_bases(root, bases=BASES):
    records = gs.records(root, "mbases.dat", MBASE_SIZE)
    out = [records[0]] + [base_record(records[1], *b) for b in bases]
    with open(gs.data(root, "mbases.dat"), "wb") as f:
        f.write(b"".join(out))


def write_groups(root, groups=GROUPS):
    with open(gs.data(root, "groups_g.dat"), "wb") as f:
        for index, name, acs, hidden in groups:
            rec = bytearray(GROUP_SIZE)
            struct.pack_into("<i", rec, 0, index)
            put_pstr(rec, 4, 80, name)
            put_pstr(rec, 167, 30, acs)
            struct.pack_into("<I", rec, 198, 1 if hidden else 0)
            f.write(rec)


def toss(root, tmp, tag, file_name, messages):
    """crashmail tosses messages (dicts for js.packet) into a base."""
    cm = js.CrashMail(os.path.join(tmp, "cm-" + file_name), {tag: base_path(root, file_name)})
    rc, out = cm.toss(js.packet(messages))
    assert rc == 0, out


def echo(tag, n, to="All", sender="Zed Zulu", subj=None, text=("Hello there.",)):
    return {"from": sender, "to": to, "subj": subj or "Topic %d" % n,
            "body": js.echo_body(tag, "2:200/2 %08x" % (0x1000 + n), list(text))}


def scans(root, file_name):
    path = base_path(root, file_name) + ".scn"
    if not os.path.exists(path):
        return []
    raw = open(path, "rb").read()
    return [SCAN.unpack_from(raw, i) for i in range(0, len(raw) - SCAN.size + 1, SCAN.size)]


def menu_text(items=MENU):
    """The test menu, its prompt showing the current group and base."""
    return gs.menu_text(items).replace("|CR|QO|11|TL min |09" + gs.SELECTION,
                                       "|CR|11[|MG/|MB] |09" + gs.SELECTION)


def make_root(**config):
    root = ls.make_root()
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(menu_text())
    write_bases(root)
    write_groups(root)
    set_msg_config(root, **config)
    return root


def where(caller):
    """The last group and base the menu prompt showed."""
    t = caller.transcript
    at = t.rindex(gs.SELECTION)
    start = t.rindex("[", 0, at)
    return tuple(t[start + 1:t.rindex("]", 0, at)].split("/", 1))
