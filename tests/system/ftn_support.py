"""FTN set-ups for kutil's echomail routines: a BBS root whose kelvox.dat has
an FTN address, echomail node records and the ZIP archiver written from the
layout tables, our ftn_tool, crashwrite packets and two binkd on loopback."""
import os
import pathlib
import socket
import struct
import subprocess
import time

import jam_support as js
import kutil_support as ks
from conftest import BIN

NODE_SIZE = 901
FTN_TOOL = BIN / "ftn_tool"
OUR_AKA = (2, 200, 2)      # the BBS
UPLINK = (2, 200, 1)       # the crashmail system on the other side


def set_aka(root, aka=OUR_AKA, domain="fidonet"):
    """AKA 1 of kelvox.dat (2373, four words), its Primary flag (2773) and
    its domain (2823, String[8])."""
    p = os.path.join(root, "kelvox.dat")
    rec = bytearray(open(p, "rb").read())
    struct.pack_into("<4H", rec, 2373, *aka, 0)
    rec[2773] = 1
    rec[2823:2832] = ks.pstr(domain, 8)
    open(p, "wb").write(rec)


def echo_node(idx, addr, arc="", export_type=0, fix_pass="", active=1, domain="fidonet"):
    """echonode.dat record: Index 0, Active 40, Address 41, Domain 49, ArcType
    58, Export Type 63, FIX Password 539."""
    rec = bytearray(NODE_SIZE)
    struct.pack_into("<i", rec, 0, idx)
    rec[40] = active
    struct.pack_into("<4H", rec, 41, *addr, 0)
    rec[49:58] = ks.pstr(domain, 8)
    rec[58:63] = ks.pstr(arc, 4)
    rec[63] = export_type
    rec[539:560] = ks.pstr(fix_pass, 20)
    return bytes(rec)


def node_record(root, idx):
    raw = open(os.path.join(root, "data", "echonode.dat"), "rb").read()
    for at in range(0, len(raw), NODE_SIZE):
        if struct.unpack_from("<i", raw, at)[0] == idx:
            return raw[at:at + NODE_SIZE]
    return None


def zip_archiver():
    return ks.archiver("ZIP", "unzip -oqj %1 -d %3", "zip -jq %1 %2")


def make_root(nodes=(), archivers=True):
    root = ks.make_root(nodes=1)
    set_aka(root)
    ks.write_data(root, "echonode.dat", list(nodes))
    if archivers:
        ks.write_data(root, "archive.dat", [zip_archiver()])
    return root


def outbound(root):
    return os.path.join(root, "echomail", "outbound")


def packet_folder(root):
    p = os.path.join(root, "kutilpkt")
    os.makedirs(p, exist_ok=True)
    return p


def tool(root, *args, check=True, clock=None):
    """Runs the ftn test tool; with clock, its clock starts there (see
    kelvox_root.at_clock)."""
    env = ks.env() if clock is None else ks.kelvox_root.at_clock(ks.env(), clock)
    r = subprocess.run([str(FTN_TOOL), root, *map(str, args)], capture_output=True, timeout=120,
                       env=env)
    if check:
        assert r.returncode == 0, (args, r.stdout, r.stderr)
    return r


def crashwrite(folder, text_lines, **fields):
    """One message through crashwrite into folder; the packet's path."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    before = set(folder.glob("*.pkt"))
    text = folder / "text.txt"
    text.write_text("\n".join(text_lines) + "\n", encoding="latin-1")
    args = ["crashwrite", "DIR", str(folder), "TEXT", str(text)]
    for k, v in fields.items():
        args += [k.upper(), v]
    subprocess.run(args, check=True, capture_output=True, timeout=60)
    text.unlink()
    new = set(folder.glob("*.pkt")) - before
    assert len(new) == 1, new
    time.sleep(1.1)  # crashwrite names packets by the second
    return new.pop()


# --- binkd -------------------------------------------------------------------------

def free_port():
    return js.free_port()


class Binkd:
    """One binkd with its own configuration: address, outbound (the domain's
    folder for zone 2), inbound and its links {address: port or None}."""

    def __init__(self, folder, address, outbound_dir, inbound_dir, links, port=None):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        pathlib.Path(outbound_dir).mkdir(parents=True, exist_ok=True)
        pathlib.Path(inbound_dir).mkdir(parents=True, exist_ok=True)
        self.port = port or free_port()
        lines = [
            "log %s/binkd.log" % self.folder, "loglevel 6", "conlog 0",
            "domain fidonet %s 2" % str(outbound_dir).rstrip("/"),
            "address %s@fidonet" % address, 'sysname "test"', 'location "test"',
            'sysop "test"', "nodeinfo 115200,TCP,BINKP", "iport %d" % self.port,
            "oport %d" % self.port, "pid-file %s/binkd.pid" % self.folder,
            "inbound %s" % inbound_dir, "inbound-nonsecure %s" % inbound_dir,
            "temp-inbound %s/tmp" % self.folder, "minfree 0", "minfree-nonsecure 0",
            "try 1", "hold 0", "call-delay 1", "rescan-delay 1", "timeout 20",
        ]
        (self.folder / "tmp").mkdir(exist_ok=True)
        for addr, port in links.items():
            lines.append("node %s@fidonet %s -" % (addr, "127.0.0.1:%d" % port if port else "-"))
        self.cfg = self.folder / "binkd.cfg"
        self.cfg.write_text("\n".join(lines) + "\n")
        self.proc = None

    def serve(self):
        self.proc = subprocess.Popen(["binkd", "-s", str(self.cfg)], cwd=self.folder,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            assert self.proc.poll() is None, self.log()
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise AssertionError("binkd did not listen: " + self.log())

    def poll(self, node, timeout=60):
        """Calls node once and ends when the session is over."""
        return subprocess.run(["binkd", "-p", "-P", "%s@fidonet" % node, str(self.cfg)],
                              cwd=self.folder, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)

    def start_poll(self, node):
        self.proc = subprocess.Popen(["binkd", "-p", "-P", "%s@fidonet" % node, str(self.cfg)],
                                     cwd=self.folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.proc

    def log(self):
        p = self.folder / "binkd.log"
        return p.read_text(errors="replace") if p.exists() else ""

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
