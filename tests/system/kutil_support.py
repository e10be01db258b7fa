"""kutil in a BBS root made by the installer: its INI file, runs on a pipe or
a pseudo-terminal, and the records of the files its tasks work on, built
here byte by byte from the layout tables (not through our own writers)."""
import os
import struct
import subprocess
import tempfile
import time

import pexpect
import pyte

import kelvox_root

USER_SIZE = 1536
FBASE_SIZE = 640
MBASE_SIZE = 768
DIR_SIZE = 121
ARCHIVE_SIZE = 281


def kutil_binary():
    return os.path.join(os.environ["KELVOX_BUILD"], "bin", "kutil")


def env():
    e = dict(os.environ)
    e.pop("kelvoxbbs", None)
    return kelvox_root.add_asan_options(e, "detect_leaks=1")


def make_root(nodes=2):
    root = tempfile.mkdtemp(prefix="kutil-")
    return kelvox_root.make_root(root, nodes=nodes)


def path(root, *parts):
    return os.path.join(root, *parts)


def write_ini(root, text, name="kutil.ini"):
    with open(path(root, name), "w") as f:
        f.write(text)


def run(root, *args, timeout=120, extra_env=None, prefix=()):
    e = env()
    if extra_env:
        extra = dict(extra_env)
        if "ASAN_OPTIONS" in extra:
            kelvox_root.add_asan_options(e, extra.pop("ASAN_OPTIONS"))
        e.update(extra)
    return subprocess.run(list(prefix) + [kutil_binary(), *args], cwd=root, env=e,
                          capture_output=True, timeout=timeout)


def log_text(root, name="kutil.log"):
    p = path(root, "logs", name)
    return open(p, encoding="cp437").read() if os.path.exists(p) else ""


def errors(root):
    p = path(root, "logs", "errors.log")
    return open(p).read().splitlines() if os.path.exists(p) else []


def pstr(text, size):
    raw = text.encode("cp437")[:size] if isinstance(text, str) else text[:size]
    return bytes([len(raw)]) + raw.ljust(size, b"\0")


# --- users.dat: PermIdx 0, Flags 4, Handle 109, RealName 140, FirstOn 1235,
# LastOn 1239, Calls 1243, DLs 1249, ULs 1261, Posts 1269.
def user(idx, handle, real="", flags=0, last_on=0, calls=0, dls=0, uls=0, posts=0, first_on=0):
    rec = bytearray(USER_SIZE)
    struct.pack_into("<iI", rec, 0, idx, flags)
    rec[109:140] = pstr(handle, 30)
    rec[140:171] = pstr(real or handle + " Real", 30)
    struct.pack_into("<iii", rec, 1235, first_on, last_on, calls)
    struct.pack_into("<H", rec, 1249, dls)
    struct.pack_into("<i", rec, 1261, uls)
    struct.pack_into("<i", rec, 1269, posts)
    return bytes(rec)


def write_users(root, recs):
    with open(path(root, "data", "users.dat"), "wb") as f:
        f.write(b"".join(recs))


def read_users(root):
    raw = open(path(root, "data", "users.dat"), "rb").read()
    return [raw[i:i + USER_SIZE] for i in range(0, len(raw), USER_SIZE)]


def handle_of(rec):
    return rec[110:110 + rec[109]].decode("cp437")


# --- fbases.dat: Index 0, Name 2, FileName 124, Path 424.
def file_base(idx, name, data_file, files_path):
    rec = bytearray(FBASE_SIZE)
    struct.pack_into("<H", rec, 0, idx)
    rec[2:63] = pstr(name, 60)
    rec[124:165] = pstr(data_file, 40)
    rec[424:505] = pstr(files_path, 80)
    return bytes(rec)


# --- mbases.dat: Index 0, Name 2, FileName 138, Path 179, Flags 577.
def msg_base(idx, name, file_name, base_path, flags=0):
    rec = bytearray(MBASE_SIZE)
    struct.pack_into("<H", rec, 0, idx)
    rec[2:63] = pstr(name, 60)
    rec[138:179] = pstr(file_name, 40)
    rec[179:260] = pstr(base_path, 80)
    struct.pack_into("<I", rec, 577, flags)
    return bytes(rec)


def write_data(root, name, recs):
    with open(path(root, "data", name), "wb") as f:
        f.write(b"".join(recs))


# --- <name>.dir (121 bytes): FileName 0 (String[70]), Size 71, DateTime 75,
# Uploader 79, Flags 110 (1 offline, 4 deleted), Downloads 111, DescPtr 116,
# DescLines 120. <name>.des: length byte and text per line.
def dos_date(y, m, d, hh=0, mm=0, ss=0):
    return ((y - 1980) << 25) | (m << 21) | (d << 16) | (hh << 11) | (mm << 5) | (ss // 2)


def file_list(entries):
    """entries: dicts of name, size, date, flags, downloads, desc (lines).
    Returns the .dir and .des bytes."""
    dir_raw, des = b"", b""
    for e in entries:
        rec = bytearray(DIR_SIZE)
        rec[0:71] = pstr(e["name"], 70)
        struct.pack_into("<II", rec, 71, e.get("size", 0), e.get("date", dos_date(2023, 1, 15)))
        rec[79:110] = pstr(e.get("uploader", "Sysop"), 30)
        rec[110] = e.get("flags", 0)
        struct.pack_into("<i", rec, 111, e.get("downloads", 0))
        lines = e.get("desc", [])
        struct.pack_into("<I", rec, 116, len(des))
        rec[120] = len(lines)
        for line in lines:
            raw = line.encode("cp437")
            des += bytes([len(raw)]) + raw
        dir_raw += bytes(rec)
    return dir_raw, des


def write_file_list(root, data_file, entries):
    d, s = file_list(entries)
    open(path(root, "data", data_file + ".dir"), "wb").write(d)
    open(path(root, "data", data_file + ".des"), "wb").write(s)


def read_dir(root, data_file):
    raw = open(path(root, "data", data_file + ".dir"), "rb").read()
    out = []
    for i in range(0, len(raw), DIR_SIZE):
        r = raw[i:i + DIR_SIZE]
        size, date = struct.unpack_from("<II", r, 71)
        downloads, = struct.unpack_from("<i", r, 111)
        ptr, = struct.unpack_from("<I", r, 116)
        out.append({"name": r[1:1 + r[0]].decode("cp437"), "size": size, "date": date,
                    "flags": r[110], "downloads": downloads, "ptr": ptr, "lines": r[120]})
    return out


def descriptions(root, data_file, entry):
    raw = open(path(root, "data", data_file + ".des"), "rb").read()
    at, lines = entry["ptr"], []
    for _ in range(entry["lines"]):
        n = raw[at]
        lines.append(raw[at + 1:at + 1 + n].decode("cp437"))
        at += 1 + n
    return lines


# --- archive.dat (281 bytes): OSType 0 (3 All), Active 1, Desc 2, Ext 33,
# Pack 38, Unpack 119, View 200.
def archiver(ext, unpack, pack=""):
    rec = bytearray(ARCHIVE_SIZE)
    rec[0], rec[1] = 3, 1
    rec[2:33] = pstr(ext + " archives", 30)
    rec[33:38] = pstr(ext, 4)
    rec[38:119] = pstr(pack, 80)
    rec[119:200] = pstr(unpack, 80)
    return bytes(rec)


# --- chat<N>.dat: Active at 0 (131-byte record).
def mark_node_active(root, node, active=True):
    rec = bytearray(131)
    rec[0] = 1 if active else 0
    open(path(root, "data", "chat%d.dat" % node), "wb").write(bytes(rec))


class Console:
    """kutil on a pseudo-terminal, its screen read through pyte."""

    def __init__(self, root, *args, cols=80, rows=25):
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        e = env()
        e["TERM"] = "xterm"
        e["LANG"] = "C.UTF-8"
        self.proc = pexpect.spawn(kutil_binary(), list(args), cwd=root, env=e,
                                  dimensions=(rows, cols), timeout=60)

    def finish(self, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            try:
                self.stream.feed(self.proc.read_nonblocking(65536, timeout=0.2))
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                break
        self.proc.close()
        return self.proc.exitstatus

    def row(self, y):
        return self.screen.display[y - 1]

    def cell(self, x, y):
        return self.screen.buffer[y - 1][x - 1]
