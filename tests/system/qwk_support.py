"""QWK tests: a root whose bases are written at the offsets of their layout
table, messages put in with jam_tool, the ZIP archiver of archive.dat,
packets and reply packets read and made with zipfile and struct from the
QWK layout, and multimail (mm) run in tmux as the caller's offline reader."""
import os
import shutil
import struct
import subprocess
import time
import zipfile

import general_support as gs
import jam_support as js
import kutil_support as ks
import logon_support as ls
import msgbase_support as ms

PACKET_ID = "KELVOX"
MENU = [("D", "OD", ""), ("U", "OU", ""), ("O", "OS", ""), ("G", "GH", "")]

# RECMESSAGEBASE offsets beyond those of msgbase_support.
QWK_NAME, NET_TYPE, READ_ACS, POST_ACS, NET_ADDR, ORIGIN, DEF_QSCAN = 63, 260, 294, 325, 454, 455, 507

# (permanent index, name, QWK name, file, net type, post ACS)
BASES = [
    (2, "General Discussion", "General", "general", 1, ""),
    (3, "Local Chat", "", "localchat", 0, ""),
    (4, "Netmail", "", "netmail", 3, ""),
    (5, "Sysop Notes", "", "sysnotes", 0, "s255"),
]


def base_records(root):
    records = gs.records(root, "mbases.dat", ms.MBASE_SIZE)
    out = [records[0]]
    for index, name, qwk, file_name, kind, post in BASES:
        rec = bytearray(ms.base_record(records[1], index, name, file_name, "", 1))
        ms.put_pstr(rec, QWK_NAME, 13, qwk)
        rec[NET_TYPE] = kind
        ms.put_pstr(rec, READ_ACS, 30, "")
        ms.put_pstr(rec, POST_ACS, 30, post)
        rec[NET_ADDR] = 1 if kind else 0
        ms.put_pstr(rec, ORIGIN, 50, "Kelvox test system")
        rec[DEF_QSCAN] = 1
        struct.pack_into("<I", rec, 577, 0)
        out.append(bytes(rec))
    return out


def make_root():
    root = ls.make_root()
    with open(os.path.join(root, "themes", "default", "menus", "main.mnu"), "w") as f:
        f.write(ms.menu_text(MENU))
    records = base_records(root)
    with open(gs.data(root, "mbases.dat"), "wb") as f:
        f.write(b"".join(records))
    ms.set_msg_config(root, compress=0)
    ks.write_data(root, "archive.dat", [ks.archiver("ZIP", "unzip -oqq %1 %2 -d %3", "zip -jq %1 %2")])
    # The system's address 1:2/3 in slot 1.
    with open(os.path.join(root, "kelvox.dat"), "r+b") as f:
        f.seek(2373)
        f.write(struct.pack("<4H", 1, 2, 3, 0))
    ls.add_user(root, "Ann", "Secret12")
    return root


def base(root, file_name):
    return ms.base_path(root, file_name)


def post(root, file_name, sender, to, subj, text, private=False):
    if not os.path.exists(base(root, file_name) + ".jhr"):
        js.jam("create", base(root, file_name))
    js.jam("message", base(root, file_name), sender, to, subj,
           "private" if private else "public", text)


def qwk_folder(root):
    return os.path.join(root, "qwk")


def caller(root):
    """Ann on a local node (-L), at the test menu."""
    c = ls.Caller(root, "-L")
    ls.log_on(c, "Ann", "Secret12")
    ls.to_menu(c, gs.SELECTION)
    return c


def download(root, update=True):
    """OD on a local node; the packet's path, or None when none was made."""
    c = caller(root)
    gs.command(c, "D")
    c.expect("Packing your mail")
    deadline = time.time() + 30
    while True:
        c.pump(0.2)
        t = c.transcript[c.mark:]
        if "so no packet was made" in t:
            c.expect("so no packet was made")
            gs.back_at_menu(c)
            gs.log_off(c)
            return None
        if "last-read pointers" in t:
            break
        assert time.time() < deadline, t
    c.expect("last-read pointers")
    c.proc.send("Y" if update else "N")
    gs.back_at_menu(c)
    gs.log_off(c)
    return os.path.join(qwk_folder(root), "KELVOX.qwk")


def members(packet):
    with zipfile.ZipFile(packet) as z:
        return {i.filename.lower(): z.read(i) for i in z.infolist()}


def blocks(data):
    return [data[i:i + 128] for i in range(0, len(data), 128)]


def headers(messages_dat):
    """(header fields, text) of each message: the fields cut at the table's
    offsets."""
    out = []
    b = blocks(messages_dat)
    i = 1
    while i < len(b):
        h = b[i]
        count = int(h[116:122].decode().strip())
        text = b"".join(b[i + 1:i + count])
        out.append(dict(status=chr(h[0]), number=int(h[1:8].decode()), date=h[8:16].decode(),
                        time=h[16:21].decode(), to=h[21:46].decode("cp437").rstrip(),
                        sender=h[46:71].decode("cp437").rstrip(),
                        subject=h[71:96].decode("cp437").rstrip(), reply=h[108:116].decode().strip(),
                        blocks=count, flag=h[122], conf=struct.unpack_from("<H", h, 123)[0],
                        pos=struct.unpack_from("<H", h, 125)[0], block=i, text=text))
        i += count
    return out


def msb(n):
    """The MS Binary Format single of n, worked out from the format's rule."""
    if n == 0:
        return b"\0\0\0\0"
    s = 0
    while n < 0x800000:
        n <<= 1
        s += 1
    return struct.pack("<I", n & 0x7FFFFF)[:3] + bytes([152 - s])


# --- Reply packets by hand ----------------------------------------------------------

def rep_header(conf, to, subject, blocks_field, reply="       0"):
    h = bytearray(b" " * 128)
    h[0:1] = b" "
    h[1:8] = b"0".ljust(7)
    h[8:16] = b"12/31/26"
    h[16:21] = b"12:00"
    h[21:46] = to.encode("cp437")[:25].ljust(25)
    h[46:71] = b"ANN".ljust(25)
    h[71:96] = subject.encode("cp437")[:25].ljust(25)
    h[108:116] = reply.encode().ljust(8)[:8]
    h[116:122] = blocks_field.encode().ljust(6)[:6]
    h[122] = 0xE1
    struct.pack_into("<H", h, 123, conf)
    return bytes(h)


def rep_message(conf, to, subject, lines, reply="       0", blocks_field=None):
    text = b"".join(l.encode("cp437") + b"\xe3" for l in lines)
    if len(text) % 128:
        text += b" " * (128 - len(text) % 128)
    count = 1 + len(text) // 128
    return rep_header(conf, to, subject, blocks_field or str(count), reply) + text


def rep_msg_file(messages, packet_id=PACKET_ID):
    return packet_id.encode().ljust(128) + b"".join(messages)


def write_rep(root, msg_bytes, extra=(), name="kelvox.rep"):
    """A reply packet in the local REP folder: <id>.msg and extra members
    (name, bytes) or ZipInfo entries."""
    os.makedirs(qwk_folder(root), exist_ok=True)
    path = os.path.join(qwk_folder(root), name)
    with zipfile.ZipFile(path, "w") as z:
        if msg_bytes is not None:
            z.writestr("KELVOX.MSG", msg_bytes)
        for entry, data in extra:
            z.writestr(entry, data)
    return path


def upload(root):
    """OU on a local node; the transcript from the command on."""
    c = caller(root)
    start = len(c.transcript)
    gs.command(c, "U")
    gs.back_at_menu(c)
    gs.log_off(c)
    return c.transcript[start:]


def dump(root, file_name):
    path = base(root, file_name)
    if not os.path.exists(path + ".jhr"):
        return []
    return js.dump(path)


def log_text(root):
    logs = os.path.join(root, "logs")
    return "".join(open(os.path.join(logs, n), encoding="cp437").read()
                   for n in os.listdir(logs) if n.startswith("node"))


# --- multimail ------------------------------------------------------------------------

class MultiMail:
    """mm in a tmux session of its own, HOME a test folder whose .mmailrc
    names the packet and reply folders and, as editor, a script that writes
    the reply text."""

    def __init__(self, home, packet_dir, reply_dir, reply_text="Reply from mm"):
        self.home = home
        self.sock = "mm%d" % os.getpid()
        os.makedirs(os.path.join(home, "mmail"), exist_ok=True)
        editor = os.path.join(home, "editor.sh")
        with open(editor, "w") as f:
            # The text file is the last argument.
            f.write("#!/bin/sh\nfor f; do :; done\nsleep 1.2\necho \"$@\" >> %s\nprintf '%%s\\n' %s > \"$f\"\n"
                    % (shlex_quote(os.path.join(home, "editor.log")), shlex_quote(reply_text)))
        os.chmod(editor, 0o755)
        mm = os.path.join(home, "mmail")
        rc = {"UserName": "Ann", "mmHomeDir": mm, "TempDir": mm, "signature": "",
              "editor": editor, "PacketDir": packet_dir, "ReplyDir": reply_dir,
              "SaveDir": os.path.join(mm, "save"), "UseColors": "No", "UseTaglines": "No",
              "AutoSaveReplies": "Yes", "AreaMode": "All", "LetterMode": "All",
              "LetterSort": "Msg. number", "UseLynxNav": "No", "ExpertMode": "No",
              "zipUncompressCommand": "unzip -joLq", "zipCompressCommand": "zip -jkq",
              "Mouse": "No"}
        with open(os.path.join(home, ".mmailrc"), "w") as f:
            f.write("Version: 0.52\n")
            for k, v in rc.items():
                f.write("%s: %s\n" % (k, v))

    def start(self, *args):
        env = "HOME=%s" % shlex_quote(self.home)
        cmd = "env %s mm %s" % (env, " ".join(shlex_quote(a) for a in args))
        subprocess.run(["tmux", "-L", self.sock, "new-session", "-d", "-x", "80", "-y", "25", cmd],
                       check=True)

    def screen(self):
        r = subprocess.run(["tmux", "-L", self.sock, "capture-pane", "-p"], capture_output=True)
        return r.stdout.decode("utf-8", "replace")

    def wait(self, text, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            s = self.screen()
            if text in s:
                return s
            time.sleep(0.2)
        raise AssertionError("mm never showed %r:\n%s" % (text, self.screen()))

    def keys(self, *keys):
        for k in keys:
            subprocess.run(["tmux", "-L", self.sock, "send-keys", k], check=True)
            time.sleep(0.3)

    def alive(self):
        return subprocess.run(["tmux", "-L", self.sock, "has-session"],
                              capture_output=True).returncode == 0

    def stop(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], capture_output=True)


def shlex_quote(text):
    import shlex
    return shlex.quote(text)


def clean(path):
    shutil.rmtree(path, ignore_errors=True)

