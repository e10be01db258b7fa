"""Helpers of the file list tests: a base's .dir and .des written by hand
from their layouts (RECFILELIST 121 bytes: FileName 0, Size 71, DateTime 75,
Uploader 79, Flags 110, Downloads 111, DescPtr 116, DescLines 120; .des:
each line a length byte and its characters), fbases.dat records (640 bytes)
and the caller's scan records (.scn, 9 bytes)."""
import os
import struct

import general_support as gs
import logon_support as ls

USER_FILE_LIST = 1389  # RECUSER: 0 standard (scrolling), 1 full (lightbar)
SCAN = struct.Struct("<iBi")  # RECFILESCAN: user PermIdx, new scan, last scan date
FBASE_SIZE = 640


def dos_date(year, month, day, hour=0, minute=0):
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5)


def write_files(root, base, files):
    """files: (name, size, date, description lines, flags, uploader, downloads)
    with the last three optional."""
    des = bytearray()
    dir_ = bytearray()
    for f in files:
        name, size, date, lines = f[:4]
        flags = f[4] if len(f) > 4 else 0
        uploader = f[5] if len(f) > 5 else "Ann"
        dls = f[6] if len(f) > 6 else 0
        rec = bytearray(121)
        rec[0:71] = gs.pstr_bytes(name, 70)
        struct.pack_into("<iI", rec, 71, size, date)
        rec[79:110] = gs.pstr_bytes(uploader, 30)
        rec[110] = flags
        struct.pack_into("<i", rec, 111, dls)
        struct.pack_into("<i", rec, 116, len(des))
        rec[120] = len(lines)
        for line in lines:
            raw = line.encode("cp437")
            des += bytes([len(raw)]) + raw
        dir_ += rec
    with open(gs.data(root, base + ".dir"), "wb") as f:
        f.write(dir_)
    with open(gs.data(root, base + ".des"), "wb") as f:
        f.write(des)


def base_record(index, name, file_name, path, list_acs="", template="ansiflst", flags=0,
                def_scan=1, dl_acs=""):
    rec = bytearray(FBASE_SIZE)
    struct.pack_into("<H", rec, 0, index)
    rec[2:63] = gs.pstr_bytes(name, 60)
    rec[124:165] = gs.pstr_bytes(file_name, 40)
    rec[186:207] = gs.pstr_bytes(template, 20)
    rec[207:238] = gs.pstr_bytes(list_acs, 30)
    rec[269:300] = gs.pstr_bytes(dl_acs, 30)
    rec[362:393] = gs.pstr_bytes("s255", 30)
    rec[424:505] = gs.pstr_bytes(path, 80)
    rec[505] = def_scan
    struct.pack_into("<I", rec, 506, flags)
    return bytes(rec)


def write_bases(root, records):
    with open(gs.data(root, "fbases.dat"), "wb") as f:
        f.write(b"".join(records))


def write_scan(root, base, perm, date, on=1):
    with open(gs.data(root, base + ".scn"), "wb") as f:
        f.write(SCAN.pack(perm, on, date))


def scan_date(root, base, perm):
    raw = open(gs.data(root, base + ".scn"), "rb").read()
    for i in range(0, len(raw), SCAN.size):
        user, _, date = SCAN.unpack_from(raw, i)
        if user == perm:
            return date
    return None


def set_file_list(root, value):
    with open(gs.data(root, "users.dat"), "r+b") as f:
        f.seek(USER_FILE_LIST)
        f.write(bytes([value]))


def install_menu(root, items):
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(gs.menu_text(items + [("G", "GH", "")]))


def make_root(ascii=False):
    root = ls.make_root(**({"AskEmulation": 4} if ascii else {}))
    ls.add_user(root, "Ann", "Secret12")
    return root
