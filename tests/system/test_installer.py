"""kinstall: a new BBS root, its record files read back at the offsets of the
layout tables with Python's struct (independently of our writers), the
default theme's prompts and display files, and the refusals that keep an
existing root untouched."""
import hashlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tempfile

import pexpect
import pytest

from archive_fixtures import lzh_stored, rar_stored
from conftest import BIN, SOURCE

KINSTALL = BIN / "kinstall"
DATA_VERSION = "1.12 A47"


def run_kinstall(*args):
    return subprocess.run([str(KINSTALL), *map(str, args)], capture_output=True, text=True,
                          timeout=60)


def pstr(buf, offset, size):
    """A length-prefixed text field of `size` characters at `offset`."""
    n = buf[offset]
    assert n <= size, f"length byte {n} above {size} at {offset}"
    return buf[offset + 1:offset + 1 + n].decode("cp437")


def u8(buf, o):
    return buf[o]


def u16(buf, o):
    return struct.unpack_from("<H", buf, o)[0]


def s32(buf, o):
    return struct.unpack_from("<i", buf, o)[0]


def records(path, size):
    data = path.read_bytes()
    assert len(data) % size == 0, f"{path.name}: {len(data)} bytes is not whole {size}-byte records"
    return [data[i:i + size] for i in range(0, len(data), size)]


def tree_state(folder):
    """Every entry below folder with its kind, mode, size, time and content hash."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            st = os.lstat(p)
            digest = ""
            if os.path.isfile(p) and not os.path.islink(p):
                digest = hashlib.sha256(open(p, "rb").read()).hexdigest()
            state[os.path.relpath(p, folder)] = (st.st_mode, st.st_size, st.st_mtime_ns, digest)
    return state


def short_folder():
    # Root paths must fit the 80-character folder fields; pytest's own
    # temporary folders can be too long for that.
    return pathlib.Path(tempfile.mkdtemp(prefix="kinst-", dir="/tmp"))


@pytest.fixture
def place():
    folder = short_folder()
    yield folder
    shutil.rmtree(folder)


@pytest.fixture(scope="module")
def root():
    place = short_folder()
    folder = place / "bbs"
    r = run_kinstall("--nodes", "7", folder)
    assert r.returncode == 0, r.stderr
    yield folder
    shutil.rmtree(place)


@pytest.fixture(scope="module")
def config(root):
    data = (root / "kelvox.dat").read_bytes()
    assert len(data) == 8192
    return data


# --- kelvox.dat --------------------------------------------------------------

# Folder fields of the configuration record: (offset, name).
FOLDERS = [(17, "SystemPath"), (98, "DataPath"), (179, "LogPath"), (260, "MsgsPath"),
           (341, "ThemePath"), (584, "SemaphorePath"), (665, "InboundPath"),
           (746, "InboundUnsecurePath"), (827, "OutboundPath"), (4974, "QwkLocalPath"),
           (5055, "QwkRepPath")]


def test_config_header_and_folders(root, config):
    assert (root / "kelvox.dat").stat().st_mode & 0o777 == 0o600, "kelvox.dat holds passwords"
    assert pstr(config, 0, 8) == DATA_VERSION
    assert pstr(config, 17, 80) == str(root) + "/"
    for offset, name in FOLDERS:
        path = pstr(config, offset, 80)
        assert path.endswith("/"), name
        assert path.startswith(str(root) + "/"), f"{name} {path} is outside the root"
        assert os.path.isdir(path), f"{name} {path} was not created"
    # The folders a node checks at start, besides the ones above.
    theme = pstr(config, 1188, 20)
    assert (root / "themes" / theme / "theme.ini").is_file()


def test_config_settings(config):
    assert pstr(config, 1167, 20) == "main"          # DefaultStartMenu
    assert pstr(config, 1188, 20) == "default"       # DefaultTheme
    assert u8(config, 5489) == 7                     # MaxNodes from --nodes
    assert u8(config, 5751) == 2                     # PWStorage: PBKDF2_SHA512_Hash
    assert s32(config, 5752) >= 1                    # PWIterations
    assert u16(config, 1945) == 10                   # NewUserSecurity
    assert u8(config, 1944) == 1                     # AllowNewUsers
    assert pstr(config, 1216, 30) == "s255"          # SysopACS
    # No built-in passwords: sysop, system, matrix, new-user, SMTP.
    for offset, size in ((1082, 25), (1108, 25), (1298, 25), (1947, 15), (5615, 128)):
        assert pstr(config, offset, size) == "", f"password field at {offset}"
    assert 1 <= u8(config, 1271) and 1 <= u8(config, 1272)   # login and password attempts
    assert 5 <= u8(config, 1270)                     # LoginTime


def test_config_reserved_ranges_are_zero(config):
    for start, size in ((13, 4), (908, 81), (1963, 10), (2006, 1), (2306, 31), (5153, 2),
                        (7793, 399)):
        assert config[start:start + size] == bytes(size), f"reserved bytes at {start}"


# --- mbases.dat, security.dat, servers.dat -----------------------------------

def test_message_bases(root, config):
    bases = records(root / "data" / "mbases.dat", 768)
    assert len(bases) == 2
    email, general = bases
    msgs = pstr(config, 260, 80)
    assert u16(email, 0) == 1, "record 0 must be the e-mail base with index 1"
    assert pstr(email, 2, 60) == "Local BBS E-Mail"
    assert pstr(email, 138, 40) == "email"
    assert pstr(email, 263, 30) == "%"                # never listed
    assert struct.unpack_from("<I", email, 577)[0] & 16, "the e-mail base is private"
    assert u16(general, 0) == 2
    assert pstr(general, 138, 40) == "general"
    assert pstr(general, 263, 30) == ""               # everyone may list it
    for base in bases:
        assert pstr(base, 179, 80) == msgs
        assert u8(base, 260) == 0                     # Local
        assert u8(base, 454) == 1                     # address slot 1
        assert pstr(base, 514, 20) == "msghead"
        assert s32(base, 581) > 0                     # Created
        assert base[418:449] == bytes(31) and base[632:] == bytes(136)


def test_security_levels(root, config):
    levels = records(root / "data" / "security.dat", 160)
    assert len(levels) == 255, "levels 1..255, no record for level 0"
    for rec in levels:
        assert u16(rec, 31) > 0, "every level has time per day"
        assert rec[79:] == bytes(81)
    new_user = levels[u16(config, 1945) - 1]
    assert pstr(new_user, 0, 30) != ""
    assert pstr(levels[254], 0, 30) == "Sysop"
    assert u16(levels[0], 31) == 30 and pstr(levels[0], 0, 30) == ""


def test_telnet_server(root):
    (server,) = records(root / "data" / "servers.dat", 384)
    assert u8(server, 0) == 1                         # Active
    assert pstr(server, 1, 19) == "127.0.0.1"
    assert s32(server, 62) == 0                       # Terminal (TELNET)
    assert pstr(server, 66, 8) == "TELNET"
    assert u16(server, 75) == 2323
    assert u16(server, 77) == 7                       # one connection per node
    assert server[275:] == bytes(109)


# --- archive.dat ---------------------------------------------------------------

def shell_quote(value):
    return "'" + value.replace("'", "'\\''") + "'"


def archiver_line(template, archive, mask, work):
    """The command line the node runs: %1 archive, %2 mask, %3 work folder,
    each quoted for the shell; the output is thrown away."""
    values = {"1": archive, "2": mask, "3": work}
    line = re.sub(r"%(.)", lambda m: shell_quote(values[m.group(1)]) if values.get(m.group(1)) else "",
                  template)
    return line + " > /dev/null 2>&1"


def run_on_a_terminal(line, folder):
    """Runs line with a terminal as standard input, as a caller's node does:
    an archiver that asks a question waits there, and the run times out."""
    child = pexpect.spawn("/bin/sh", ["-c", line], cwd=str(folder), timeout=30)
    try:
        child.expect(pexpect.EOF, timeout=30)
    except pexpect.TIMEOUT:
        child.terminate(force=True)
        pytest.fail("%s waits for an answer" % line)
    child.close()
    return child.exitstatus


# Extension of each default archiver, and an archive of one file when
# Debian has no packer for it (built from the format).
ARCHIVERS = [("ZIP", None), ("7Z", None), ("ARC", None), ("ARJ", None),
             ("LZH", lzh_stored), ("LHA", lzh_stored), ("RAR", rar_stored)]


@pytest.mark.parametrize("ext, build", ARCHIVERS, ids=[a[0] for a in ARCHIVERS])
def test_default_archivers_never_wait_for_an_answer(root, place, ext, build):
    recs = {pstr(r, 33, 4): r for r in records(root / "data" / "archive.dat", 281)}
    rec = recs[ext]
    assert (u8(rec, 0), u8(rec, 1)) == (1, 1)           # Linux, active
    pack, unpack = pstr(rec, 38, 80), pstr(rec, 119, 80)
    (place / "in").mkdir()
    (place / "in" / "NODES.TXT").write_bytes(b"first\r\n")
    archive = str(place / ("t." + ext.lower()))
    if build:
        assert pack == ""
        pathlib.Path(archive).write_bytes(build("NODES.TXT", b"first\r\n", 0x5C210000))
    else:
        # Packing into an archive that already holds the file replaces it.
        for _ in range(2):
            assert run_on_a_terminal(archiver_line(pack, archive, str(place / "in" / "NODES.TXT"), ""),
                                     place) == 0
    # Unpacking over the files it made before overwrites them, all of them
    # or the one named (as the archiver names it: lhasa makes the DOS name
    # of an LZH member lower case, and matches the mask against that).
    out = place / "out"
    out.mkdir()

    def unpack_into_out(mask):
        assert run_on_a_terminal(archiver_line(unpack, archive, mask, str(out) + "/"), place) == 0
        (made,) = out.iterdir()
        assert made.name.upper() == "NODES.TXT" and made.read_bytes() == b"first\r\n"
        made.write_bytes(b"old")
        return made.name

    name = unpack_into_out("")     # into an empty folder
    unpack_into_out("")            # over it: every member
    unpack_into_out(name)          # over it: the member named


def test_options_reach_the_records(place):
    folder = place / "bbs"
    assert run_kinstall("--port", "4023", "--nodes", "2", folder).returncode == 0
    (server,) = records(folder / "data" / "servers.dat", 384)
    assert u16(server, 75) == 4023
    assert (folder / "kelvox.dat").read_bytes()[5489] == 2


@pytest.mark.parametrize("args", [["--port", "0"], ["--port", "65536"], ["--nodes", "0"],
                                  ["--nodes", "256"], ["--nodes", "x"], ["--bogus"], []])
def test_bad_options_are_refused(place, args):
    folder = place / "bbs"
    r = run_kinstall(*args, *([folder] if args != [] else []))
    assert r.returncode == 2
    assert not folder.exists()


# --- Refusals -------------------------------------------------------------------

def test_second_run_refuses_and_changes_nothing(root):
    before = tree_state(root)
    r = run_kinstall(root)
    assert r.returncode == 2
    assert "kelvox.dat" in r.stderr
    assert tree_state(root) == before
    assert not [p for p in os.listdir(root.parent) if "kinstall" in p]


def test_folder_that_is_not_empty_is_left_alone(place):
    folder = place / "busy"
    folder.mkdir()
    (folder / "notes.txt").write_text("mine\n")
    before = tree_state(folder)
    assert run_kinstall(folder).returncode == 2
    assert tree_state(folder) == before
    plain = place / "plain-file"
    plain.write_text("x")
    assert run_kinstall(plain).returncode == 2
    assert plain.read_text() == "x"


def test_empty_folder_becomes_a_root(place):
    folder = place / "empty"
    folder.mkdir()
    assert run_kinstall(folder).returncode == 0
    assert (folder / "kelvox.dat").is_file()


def test_root_path_must_fit_the_folder_fields(place):
    # The longest folder below the root is "echomail/unsecure/": the root's own
    # path with its final "/" may have 80 - 18 = 62 characters.
    base = str(place) + "/"
    assert len(base) < 40
    fits = base + "r" * (61 - len(base))
    too_long = fits + "x"
    assert run_kinstall(too_long).returncode == 2
    assert not os.path.exists(too_long)
    assert run_kinstall(fits).returncode == 0
    config = open(os.path.join(fits, "kelvox.dat"), "rb").read()
    assert pstr(config, 746, 80) == fits + "/echomail/unsecure/"


def test_failure_while_building_leaves_nothing(place):
    # Install data whose theme has a file where the root needs a folder.
    data = place / "data"
    (data / "data").mkdir(parents=True)
    (data / "themes" / "default").mkdir(parents=True)
    for name in ("theme.ini", "prompts.txt"):
        (data / "themes" / "default" / name).write_text("x\n")
    (data / "themes" / "default" / "text").write_text("not a folder\n")
    for name in ("prompts.dat", "kutil.ini", "toplist.txt", "topexclude.txt", "cfgroot.ans",
                 "cfgroot1.ans", "cfgroot2.ans", "cfgroot3.ans", "cfgroot4.ans"):
        (data / "data" / name).write_text("x\n")
    (data / "bin").mkdir()
    (data / "bin" / "kxfer").write_text("#!/bin/sh\n")
    folder = place / "out" / "bbs"
    r = run_kinstall("--data", data, folder)
    assert r.returncode == 1
    assert not folder.exists()
    assert os.listdir(folder.parent) == []


def test_kelvox_program_is_linked(place):
    program = place / "kelvox-program"
    program.write_text("#!/bin/sh\n")
    folder = place / "bbs"
    assert run_kinstall("--kelvox", program, folder).returncode == 0
    assert os.path.samefile(folder / "kelvox", program)


# --- Prompts ----------------------------------------------------------------------

PROMPT_LINE = re.compile(r"^(\d{3}) (.*)$")

# Display codes of the code table (two characters after "|"), and the
# format codes, which take parameters from the text after them.
MCI_CODES = set("""AA AO AG AS AV BD BE BI BL BN BS CD CL CM CN CY CR CS CT DA DE DK DL DT DN DP
FB FG FS FK FU FO FT HK IB IF IL KT LC LF LO MB MD ME MP MF MG MS ML MN MT MU MW NA ND NE NT OS
PA PB PC PD PE PI PN PO PW QA QE QL QO RA RD RK RS SA SB SC SK ST SX SD SI SL SN SP SS TB TC TE
TF TI TM TS TL TO TT U# U1 U2 U3 UA UC UD UH UI UK UN UP UZ UB UE UF UG UJ UL UM UO UX UY UQ US
VR XD XS XX -Y -N [0 [1 [E [K""".split())
TWO_DIGIT_FORMATS = {"$C", "$L", "$R", "$T", "$D", "$X", "IN", "IS", "RP", "DI",
                     "[X", "[Y", "[A", "[B", "[C", "[D", "[L"}
SLOTS = set("1234567890ABCDEFGHIJ")


def display_codes(text):
    """The display codes of a prompt text, checked against the code table."""
    codes, i = [], 0
    while i < len(text):
        if text[i] != "|" or i + 2 >= len(text):
            i += 1
            continue
        code = text[i + 1:i + 3]
        i += 3
        if code[0] in "0123" and code.isdigit():
            assert int(code) <= 31, code
        elif code[0] == "&":
            assert code[1] in SLOTS, code
        elif code in TWO_DIGIT_FORMATS:
            assert text[i:i + 2].isdigit(), f"|{code} needs two digits: {text!r}"
            i += 2
            if code in ("$D", "$X"):
                i += 1
        else:
            assert code in MCI_CODES, f"unknown display code |{code} in {text!r}"
        codes.append(code)
    return codes


def load_prompts(path):
    """Prompt number -> (text, comment lines before it)."""
    prompts, comments = {}, []
    for line in path.read_text(encoding="cp437").split("\n"):
        if line.startswith(";"):
            assert line.startswith("; "), line
            comments.append(line[2:])
            continue
        if line == "":
            continue
        m = PROMPT_LINE.match(line)
        assert m, f"not a prompt line: {line!r}"
        n = int(m.group(1))
        assert n not in prompts, f"prompt {n:03d} twice in {path.name}"
        prompts[n] = (m.group(2), comments)
        comments = []
    return prompts


@pytest.fixture(scope="module")
def theme_prompts(root):
    return load_prompts(root / "themes" / "default" / "prompts.txt")


@pytest.fixture(scope="module")
def default_prompts(root):
    return load_prompts(root / "data" / "prompts.dat")


def test_all_prompts_once_in_both_files(theme_prompts, default_prompts):
    for prompts in (theme_prompts, default_prompts):
        assert sorted(prompts) == list(range(555))
        for n, (text, _) in prompts.items():
            assert text.strip() != "", f"prompt {n:03d} is empty"
            # A first character ! # ~ @ would run a script or show a file.
            assert text[0] not in "!#~@", f"prompt {n:03d} starts with {text[0]}"
            assert len(text) <= 255, f"prompt {n:03d} is longer than 255"
            display_codes(text)
    assert {n: t for n, (t, _) in theme_prompts.items()} == \
           {n: t for n, (t, _) in default_prompts.items()}


def test_prompt_comments(default_prompts, root):
    for n, (_, comments) in default_prompts.items():
        assert 1 <= len(comments) <= 3, f"prompt {n:03d} has {len(comments)} comment lines"
        assert all(0 < len(c) <= 75 for c in comments), n
    # The theme file carries no comments of its own.
    assert not any(line.startswith(";") for line in
                   (root / "themes" / "default" / "prompts.txt").read_text().split("\n"))


# Word lists: prompt -> number of blank-separated words.
WORD_LISTS = {150: 6, 491: 7, 516: 2, 517: 2, 518: 3, 519: 3, 520: 2, 521: 2, 522: 3,
              523: 2, 524: 2}


def test_word_and_key_lists(theme_prompts):
    text = {n: t for n, (t, _) in theme_prompts.items()}
    for n, count in WORD_LISTS.items():
        words = text[n].split(" ")
        assert len(words) == count and all(words), f"prompt {n}: {text[n]!r}"
        assert "|" not in text[n], f"prompt {n} words are data, not display text"
    assert all(len(w) <= 6 for w in text[150].split(" ")), "node status keeps 6 characters"
    status = text[490].split(",")
    assert len(status) == 6 and all(w and " " not in w for w in status)
    # 132: the first word is three keys (go on, stop, non-stop).
    keys = text[132].split(" ")[0]
    assert len(keys) == 3 and len(set(keys.upper())) == 3 and keys.isalpha()
    # 522: keys No then Yes, and the two words start with them.
    keys, no, yes = text[522].split(" ")
    assert len(keys) == 2 and keys[0] != keys[1]
    assert no[0].upper() == keys[0].upper() and yes[0].upper() == keys[1].upper()
    # 65 and 145: two key characters, a skipped third, then the text.
    for n in (65, 145):
        assert text[n][0].isalpha() and text[n][1].isalpha()
        assert text[n][0] != text[n][1] and text[n][2] == " " and text[n][3:].strip()


# Shown before the emulation is known: plain 7-bit text, no colour codes.
SEVEN_BIT = (4, 154, 258, 259, 315, 417)
# Written inside lightbar screens at a fixed row: no line ends.
LIGHTBAR = (212, 312, 313, 314, 316, 317, 323, 324, 339, 399, 400, 401, 402, 403, 404, 405,
            406, 408, 414, 415, 431, 432, 433, 434, 435, 436, 438, 495, 504, 510)
# Erased with backspaces over the cursor column, or kept on one line.
ONE_LINE = (87, 130, 132, 222, 231, 487) + (345, 346, 347, 348, 349, 350, 351)


def test_prompt_forms(theme_prompts):
    text = {n: t for n, (t, _) in theme_prompts.items()}
    for n, t in text.items():
        assert all(32 <= ord(c) < 127 for c in t), f"prompt {n:03d} is not printable ASCII"
    for n in SEVEN_BIT:
        assert not re.search(r"\|[0-3]\d", text[n]), f"prompt {n} uses colour codes"
    for n in LIGHTBAR + ONE_LINE:
        assert "|CR" not in text[n], f"prompt {n} must not end a line"
    for n in range(345, 352):
        assert len(text[n]) <= 40 and "|" not in text[n], f"node action {n}"
    # 316 and 317 are redrawn over each other: same visible width.
    visible = [len(re.sub(r"\|[0-3]\d", "", text[n])) for n in (316, 317)]
    assert visible[0] == visible[1]
    # Texts the code copies into data or input fields.
    for n in (104, 208, 252, 464):
        assert not re.search(r"\|[0-3]\d", text[n]), f"prompt {n} is stored, not shown"
    assert len(text[208]) <= 50


def test_questions_offer_their_fixed_keys(theme_prompts):
    """Prompts whose keys the code fixes must name every one of them."""
    text = {n: t for n, (t, _) in theme_prompts.items()}
    fixed = {16: "MFU", 370: "MFU", 152: "123", 371: "123", 154: "01", 303: "012", 373: "012",
             320: "01", 374: "01", 397: "01", 398: "01", 361: "DTBQ", 387: "123Q",
             267: "DQV", 296: "ABCQ!", 304: "DQRV", 328: "QRV", 509: "BEQ", 510: "BEQ",
             528: "WF", 529: "F", 530: "W", 112: "BNSYQ"}
    for n, keys in fixed.items():
        shown = re.sub(r"\|[0-3]\d", "", text[n])
        for k in keys:
            assert k in shown, f"prompt {n} does not offer key {k}: {shown!r}"


# --- Theme settings and display files ---------------------------------------------

def read_ini(path):
    sections, current = {}, None
    for line in path.read_text().split("\n"):
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            current = sections.setdefault(s[1:-1].lower(), {})
        elif "=" in s:
            key, value = s.split("=", 1)
            current[key.strip().lower()] = value.strip()
    return sections


def test_theme_ini(root):
    ini = read_ini(root / "themes" / "default" / "theme.ini")
    assert ini["info"]["name"]
    assert ini["flags"]["ascii"].lower() == "true" and ini["flags"]["ansi"].lower() == "true"
    assert ini["fallback"]["def_prompt"].lower() == "true"
    for section in ["info", "fallback", "flags", "input", "colors", "box1", "box2", "box3",
                    "box4", "bar_voting", "bar_file", "bar_msg"]:
        assert section in ini, section
    for key in map(str, range(10)):
        assert 1 <= int(ini["colors"][key]) <= 255


LOGON_FILES = ("prelogon", "newuser", "newuser1", "nonewusr", "closed", "feedback", "logon1",
               "birthday", "logoff")


# The teleconference's screens for line mode and its help.
CHAT_FILES = ("teleconf", "telehelp")


@pytest.mark.parametrize("name", LOGON_FILES + CHAT_FILES)
def test_display_file(root, name):
    import pyte
    text = root / "themes" / "default" / "text"
    asc = (text / (name + ".asc")).read_bytes()
    ans = (text / (name + ".ans")).read_bytes()
    assert all(b in (10, 13) or 32 <= b < 127 for b in asc), "the plain form is 7-bit"
    for data in (asc, ans):
        assert data and 26 not in data[:-1]
        lines = data.split(b"\n")
        assert all(l.endswith(b"\r") for l in lines[:-1]), "lines end in CR LF"
    # Drawn on an 80-column screen (codes left as typed), nothing reaches the
    # last column, so no terminal wraps a line.
    screen = pyte.Screen(80, 40)
    pyte.Stream(screen).feed(ans.decode("cp437"))
    assert all(line[79] == " " for line in screen.display)
    assert screen.cursor.y < 40


@pytest.mark.parametrize("name,markers", [("ansitele", "12345"), ("userchat", "")])
def test_ansi_only_screen(root, name, markers):
    """Screens only ANSI callers get: one screen of 80 by 25 at most, nothing
    in the last column, and the position markers the code reads, each once."""
    import pyte
    data = (root / "themes" / "default" / "text" / (name + ".ans")).read_bytes()
    assert not (root / "themes" / "default" / "text" / (name + ".asc")).exists()
    assert data.count(b"\n") < 25
    text = data.decode("cp437")
    for m in markers:
        assert text.count("|!" + m) == 1, m
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(text)
    assert all(line[79] == " " for line in screen.display)


def test_user_chat_template(root):
    """The split chat's windows lie inside the screen, the other caller's
    above the own one, and both clear of the last column."""
    ini = read_ini(root / "themes" / "default" / "text" / "userchat.ini")
    c = [[int(v) for v in ini["coords"]["coord%d" % n].split(",")] for n in range(1, 5)]
    for (x1, y1, _), (x2, y2, _) in ((c[0], c[1]), (c[2], c[3])):
        assert 1 <= x1 <= x2 <= 79 and 1 <= y1 <= y2 <= 25
    assert c[1][1] < c[2][1]
    assert c[0][2] and c[2][2], "each window has its colour"
    display_codes(ini["prompts"]["str1"])


# Menu command codes the menu engine runs (the menu editor's catalogue).
MENU_COMMANDS = set("""!C !D !E *# *1 *2 *3 *4 *A *D *E *F *G *L *M *P *R *S *T *U *Y -B -D -F
-G -I -K -M -N -P -R -S -V -Y AE AT AV BA BL BS D3 DD DX F1 F2 F3 FA FD FF FG FI FL FN FP FS FU FV
FZ G1 G? GA GD GE GH GI GL GN GO GP GR GS GT GU GV GX GY GZ IR IS IT MA MC MD MF MG MI ML MM MN MP
MQ MR MS MV MW MX MZ NA NC NP NS NW OD OS OU QA QC QD QL TD TW UF VA VD VN VR VV""".split())


def read_menu(path):
    """A menu file by its layout: 14 header lines, then items of 23 lines and
    six lines per command."""
    lines = path.read_text(encoding="cp437").split("\n")
    assert lines[-1] == "", "the last line ends with a line feed"
    lines = lines[:-1]
    header, rest = lines[:14], lines[14:]
    assert len(header[3]) == 20 and header[3].isdigit()
    assert len(header[12].split(" ")) == 6
    items = []
    while rest:
        item, rest = rest[:23], rest[23:]
        assert len(item) == 23, "an item is cut short"
        count = int(item[22])
        assert 0 <= count <= 25
        cmds = [rest[i * 6:i * 6 + 6] for i in range(count)]
        assert all(len(c) == 6 for c in cmds), "a command is cut short"
        rest = rest[count * 6:]
        items.append((item, cmds))
    return header, items


def test_start_menu(root, config):
    menu = root / "themes" / "default" / "menus" / (pstr(config, 1167, 20) + ".mnu")
    header, items = read_menu(menu)
    assert 1 <= int(header[3][3]) <= 8, "a generated menu is shown"
    assert int(header[4]) == len(items)              # LastID
    ids = [int(item[9]) for item, _ in items]
    assert len(set(ids)) == len(ids) and min(ids) >= 1
    keys = [item[3] for item, _ in items]
    assert len(set(keys)) == len(keys), "two items share a hot key"
    for item, cmds in items:
        assert item[0] and item[3] and cmds
        display_codes(item[0])
        for cmd in cmds:
            assert cmd[0] in MENU_COMMANDS, f"unknown menu command {cmd[0]!r}"
    # The caller can always leave.
    assert any(c[0] in ("GH", "GI") for _, cmds in items for c in cmds)


# --- A node on the new root -------------------------------------------------------

class AnsweringScreen:
    """A pyte screen that answers the cursor position request like a terminal."""

    def __init__(self, child, cols=80, rows=25):
        import pyte
        self.child = child
        self.screen = pyte.Screen(cols, rows)
        self.screen.write_process_input = lambda data: child.send(data)
        self.stream = pyte.ByteStream(self.screen)

    def text(self):
        return "\n".join(self.screen.display)


def test_node_reaches_the_login_prompt(root):
    kelvox = BIN / "kelvox"
    if not kelvox.exists():
        pytest.skip("the node program is not built")
    import pexpect
    prompt0 = load_prompts(root / "themes" / "default" / "prompts.txt")[0][0]
    # The visible words of prompt 000 after its codes.
    words = re.findall(r"[A-Za-z]+", re.sub(r"\|&.|\|[0-3]\d|\|CR", "", prompt0))
    child = pexpect.spawn(str(kelvox), cwd=str(root), env={**os.environ, "TERM": "ansi"},
                          dimensions=(25, 80), timeout=20)
    term = AnsweringScreen(child)
    answered = set()
    try:
        for _ in range(200):
            try:
                term.stream.feed(child.read_nonblocking(4096, timeout=0.1))
            except pexpect.TIMEOUT:
                pass
            screen = term.text()
            # The questions asked before the login, each answered once.
            if "Character set" in screen and "code page" not in answered:
                answered.add("code page")
                child.send("0")
            if "(1) ANSI colour" in screen and "emulation" not in answered:
                answered.add("emulation")
                child.send("1")
            if all(w in screen for w in words):
                break
        assert all(w in term.text() for w in words), term.text()
        # Every prompt loaded, every folder and file the start checks was there.
        errors = root / "logs" / "errors.log"
        assert not errors.exists(), errors.read_text()
    finally:
        child.terminate(force=True)


def test_file_area_protocols_and_archivers(root):
    data = root / "data"
    # protocol.dat, 167 bytes: OS 0, Active 1, Batch 2, Key 3, Desc 4,
    # Send 45, Recv 106.
    protocols = {chr(r[3]): r for r in records(data / "protocol.dat", 167)}
    assert sorted(protocols) == sorted("XCYGZ8L")
    for key, send, batch in [("X", "@XMODEM", 0), ("C", "@XMODEMCRC", 0), ("Y", "@YMODEM", 1),
                             ("G", "@YMODEMG", 1), ("Z", "@ZMODEM", 1), ("8", "@ZMODEM8", 1)]:
        r = protocols[key]
        assert (u8(r, 0), u8(r, 1), u8(r, 2)) == (1, 1, batch), key
        assert pstr(r, 45, 60) == send and pstr(r, 106, 60) == send
    lrzsz = protocols["L"]
    assert pstr(lrzsz, 45, 60) == f"{root}/bin/kxfer sz %3"
    assert pstr(lrzsz, 106, 60) == f"{root}/bin/kxfer rz %3"
    kxfer = root / "bin" / "kxfer"
    assert kxfer.read_bytes() == (SOURCE / "install" / "bin" / "kxfer").read_bytes()
    assert os.stat(kxfer).st_mode & 0o777 == 0o755

    # archive.dat, 281 bytes: OS 0, Active 1, Desc 2, Ext 33, Pack 38,
    # Unpack 119, View 200.
    arcs = {pstr(r, 33, 4): r for r in records(data / "archive.dat", 281)}
    assert sorted(arcs) == sorted(["ZIP", "7Z", "ARC", "ARJ", "LZH", "LHA", "RAR", "TXT", "ANS"])
    for r in arcs.values():
        assert (u8(r, 0), u8(r, 1)) == (1, 1)
    offered = sorted(e for e, r in arcs.items() if not pstr(r, 2, 30).startswith("@"))
    assert offered == ["7Z", "ARC", "ARJ", "ZIP"]
    assert pstr(arcs["TXT"], 119, 80) == "@TEXTDIZ"
    assert pstr(arcs["ANS"], 200, 80) == "@TEXTSHOW"
    assert "-o" in pstr(arcs["ZIP"], 119, 80)

    # One message group, open to everybody (Access empty, not hidden).
    (mgroup,) = records(data / "groups_g.dat", 206)
    assert s32(mgroup, 0) == 1 and pstr(mgroup, 4, 80) == "Message Areas"
    assert pstr(mgroup, 167, 30) == "" and s32(mgroup, 198) == 0

    # One file group and one base with its folder.
    (group,) = records(data / "groups_f.dat", 206)
    assert s32(group, 0) == 1 and pstr(group, 4, 80) == "File Areas"
    (base,) = records(data / "fbases.dat", 640)
    assert u16(base, 0) == 1
    assert pstr(base, 2, 60) == "General Files"
    assert pstr(base, 124, 40) == "general"
    assert pstr(base, 424, 80) == f"{root}/files/general/"
    assert (root / "files" / "general").is_dir()
