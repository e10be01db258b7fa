"""Compiled KPL scripts: the loader's answers on hand-made files, the
assembler's round trip, the interpreter's statements and argument rules,
built-ins against Python's own results, and scripts run on a real node
from a menu item."""
import datetime
import hashlib
import pathlib
import struct
import subprocess
import sys
import time

import pytest

from conftest import BIN, SOURCE

sys.path.insert(0, str(SOURCE / "tests" / "tools"))
import kpl_asm  # noqa: E402

KPL_RUN = str(BIN / "kpl_run")
HEADER = b"[KPX 11247F]\x1a"


def load(cwd, *command):
    out = subprocess.run([KPL_RUN, "load", *command], cwd=cwd, capture_output=True, text=True,
                         timeout=30, check=True).stdout
    return dict(line.split(" ", 1) if " " in line else (line, "") for line in out.splitlines())


def run_code(tmp_path, text, budget=0):
    """Assembles text, runs it, gives (error line, {id: value text})."""
    kpx = tmp_path / "t.kpx"
    kpx.write_bytes(kpl_asm.assemble(text))
    out = subprocess.run([KPL_RUN, "run", str(kpx), str(budget)], capture_output=True, text=True,
                         timeout=60, check=True).stdout.splitlines()
    values = dict(line.split("=", 1) for line in out[1:])
    return out[0], {int(k): v for k, v in values.items()}


# ---- the loader ---------------------------------------------------------------

def test_loader_sizes_and_header(tmp_path):
    def file(name, data):
        (tmp_path / name).write_bytes(data)
        return name

    cases = [
        # name, bytes, result, error-log line ("" none)
        (file("short.kpx", HEADER), "0", "KPL Invalid executable: short.kpx(short)"),
        (file("empty14.kpx", HEADER + b"\x01"), "1", ""),
        (file("max.kpx", HEADER + b"\x01" + struct.pack("<H", 0) + bytes(131072 - 16)), "1", ""),
        (file("over.kpx", HEADER + b"\x01" + bytes(131073 - 14)), "0",
         "KPL Invalid executable: over.kpx(over)"),
        (file("badhead.kpx", HEADER[:12] + b"\x1b" + b"\x01\x00\x00"), "1",
         "KPL Version mismatch. Script:[KPX 11247F]\x1b / Kelvox:[KPX 11247F]\x1a(badhead)"),
        # A statement cut off by the end of the file.
        (file("cut.kpx", HEADER + b"\x01\x10\x00\x05\xe8"), "1", "KPL Unexpected end of file(cut)"),
        (file("token.kpx", HEADER + b"\x01\x02\x00\x63\x01"), "1", "KPL Unknown Token: EB 99(token)"),
    ]
    for name, result, log in cases:
        got = load(tmp_path, name.rsplit(".", 1)[0])
        assert got["result"] == result, name
        # The log line carries no control characters (the header's end mark).
        assert got.get("log", "") == log.replace("\x1b", "").replace("\x1a", ""), name
    assert load(tmp_path, "missing")["result"] == "0"


def test_script_names_and_parameters(tmp_path):
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "x.kpx").write_bytes(HEADER + b"\x01")
    (tmp_path / "y.bin").write_bytes(HEADER + b"\x01")
    rows = [
        (["x"], "x.kpx", ""),
        (["y.bin"], "y.bin", ""),
        (["sub/x"], "sub/x.kpx", ""),
        (["sub/x.kpx", "  one", "two  three"], "sub/x.kpx", "one two  three"),
    ]
    for command, path, params in rows:
        got = load(tmp_path, " ".join(command))
        assert got["path"] == path and got["params"] == params, command


# ---- assembler ------------------------------------------------------------------

EVERY_FORM = """
(var 1000 L 0)
(var 1001 S 20)
(var 1002 R 0 (array 3 0))
(var 1003 X 0 (fields (L 0) (S 10) (B 0 (array 2 1))))
(var 1004 O 0)
(uses 1 3)
(set (v 1000) (op + (i 2) (op d (n 7.5) (i 2))))
(set (v 1001) (op + (s "a\\x01\\"b") (chr (i 65))))
(set (v 1002 (idx (i 1))) (neg (ord (s "A"))))
(set (v 1003 (fld 2) (idx (i 2))) (bnot (i 0)))
(set (v 1004) (not (op | (cmp l (v 1000) (i 3)) (scmp # (v 1001) (s "x")))))
(proc 2000 S (params (s 2001) (L 2002) (* 2003))
  (set (v 2000) (v 2001))
  (leave))
(call 1 (f 2000 (s "t") (v 1000) (v 1001)))
(if (b 1) (then (nop)) (else (exit)))
(loop (b 0) (brk))
(repeat (body (cont)) (b 1))
(for (v 1000) (i 3) (i 1) 1 (halt))
(case num (v 1000) (when (((i 1) (i 2)) ((i 5) (i 5))) (nop)) (else (nop)))
(case str (v 1001) (when (((s "a") (s "z"))) (nop)))
(call 12 (s "abc") (i 2) (i 1))
"""


def test_assembler_round_trip():
    code = kpl_asm.assemble(EVERY_FORM)
    text = kpl_asm.disassemble(code)
    assert kpl_asm.assemble(text) == code
    assert kpl_asm.disassemble(kpl_asm.assemble(text)) == text


# ---- statements and arguments -------------------------------------------------------

def test_statements_and_argument_rules(tmp_path):
    err, v = run_code(tmp_path, """
(var 1000 B 0) (var 1001 B 0) (var 1002 B 0) (var 1003 W 0)
(var 1004 S 10 (array 3 1))
(var 1005 L 0) (var 1006 S 40) (var 1007 O 0) (var 1008 L 0)
(proc 2000 B (params (b 2001)) (set (v 2000) (v 2001)))
(proc 2010 W (params (w 2011)) (set (v 2010) (v 2011)))
(proc 2020 S (params (s 2021)))
(proc 2030 L (params (l 2031))
  (if (cmp > (v 2031) (i 0)) (then (set (v 2030) (op + (v 2031) (f 2030 (op - (v 2031) (i 1))))))))
(set (v 1000) (f 2000 (n 3.9)))
(set (v 1001) (f 2000 (i -1)))
(set (v 1002) (f 2000 (i 256)))
(set (v 1003) (f 2010 (i 70000)))
(set (v 1004 (idx (i 1))) (s "aaa"))
(set (v 1004 (idx (i 2))) (s "bbbb"))
(set (v 1004 (idx (i 3))) (s "cc"))
; delete in the second element only, through the by-reference parameter
(call 13 (v 1004 (idx (i 2))) (i 1) (i 2))
(set (v 1006) (op + (f 2020 (s "x")) (s "|")))
(set (v 1005) (f 2030 (i 4)))
(loop (cmp < (v 1008) (i 100))
  (set (v 1008) (op + (v 1008) (i 1)))
  (if (cmp = (v 1008) (i 7)) (then (brk))))
(set (v 1007) (scmp = (s "b") (s "b")))
""")
    assert err == "error 0 "
    assert v[1000] == "3" and v[1001] == "255" and v[1002] == "0" and v[1003] == "4464"
    assert v[1004] == '"aaa","bb","cc"'
    assert v[1006] == '"|"'  # an unassigned result is empty
    assert v[1005] == "10"   # recursion keeps each call's result
    assert v[1008] == "7" and v[1007] == "true"


@pytest.mark.parametrize("text,error", [
    ("(var 1000 L 0) (set (v 1000) (op / (i 1) (i 0)))", "error 6 Division by zero"),
    ("(var 1000 L 0) (set (v 1000) (op m (i 1) (i 0)))", "error 6 Division by zero"),
    ("(set (v 1234) (i 1))", "error 7 Parsing error"),
    ("(var 1000 L 0 (array 2 1)) (set (v 1000 (idx (i 3))) (i 1))", "error 7 Parsing error"),
    ("(raw 63)", "error 4 Unknown Token: EB 99"),
    ("(proc 2000 Q (params)) ", "error 5 Unable to initialize variable"),
    ("(var 1000 L 0) (set (v 1000) " + "(neg " * 100 + "(i 1)" + ")" * 100 + ")",
     "error 7 Parsing error"),
    ("(var 1000 L 0) (call 95 (v 1000) (s \"WINDOW\"))", "error 9 Invalid class type: WINDOW"),
    ("(call 96 (i 7))", "error 10 Invalid class handle"),
    ("(var 1000 L 0) (for (v 1000) (i 1) (i 51) 0 (call 95 (v 1000) (s \"box\")))",
     "error 8 Too many open classes"),
])
def test_run_time_errors(tmp_path, text, error):
    assert run_code(tmp_path, text)[0] == error


def test_endless_loop_stops_on_its_budget(tmp_path):
    err, v = run_code(tmp_path, "(var 1000 L 0) (loop (b 1) (set (v 1000) (op + (v 1000) (i 1))))",
                      budget=500)
    assert err == "error 0 " and 0 < int(v[1000]) <= 500


# ---- built-ins ---------------------------------------------------------------------

def dos(dt):
    return ((dt.year - 1980) << 25) | (dt.month << 21) | (dt.day << 16) | (dt.hour << 11) | \
        (dt.minute << 5) | (dt.second // 2)


STRING_CASES = [
    # expression, expected value text
    ('(f 12 (s "Kelvox") (i 2) (i 3))', '"elv"'),
    ('(f 19 (s "ab") (i 5) (s "."))', '"ab..."'),
    ('(f 20 (s "ab") (i 5) (s "."))', '"...ab"'),
    ('(f 19 (s "abcdef") (i 3) (s "."))', '"abc"'),  # the pad routine's cut
    ('(f 22 (s "Mixed Case"))', '"MIXED CASE"'),
    ('(f 24 (s "=") (i 4))', '"===="'),
    ('(f 25 (i 1234567))', '"1,234,567"'),
    ('(f 28 (i 255))', '"000000ff"'),
    ('(f 29 (i 2) (s "a b c") (s " "))', '"b"'),
    ('(f 34 (s "  x  ") (s " "))', '"x"'),
    ('(f 40 (s "a-b-c") (s "-") (s "+"))', '"a+b+c"'),
    ('(f 88 (s "|12red|07"))', '"red"'),
    ('(f 26 (f 94 (i -2147483648)))', '"-2147483648"'),
    ('(f 26 (f 11 (s "")))', '"0"'),
    ('(f 26 (f 17 (s "lv") (s "Kelvox")))', '"3"'),
]


def test_string_built_ins(tmp_path):
    text = "".join("(var %d S 80) (set (v %d) %s)" % (1000 + i, 1000 + i, e)
                   for i, (e, _) in enumerate(STRING_CASES))
    err, v = run_code(tmp_path, text)
    assert err == "error 0 "
    for i, (e, want) in enumerate(STRING_CASES):
        assert v[1000 + i] == want, e


def test_date_built_ins_against_python(tmp_path):
    moment = datetime.datetime(2024, 2, 29, 13, 45, 30)
    packed = dos(moment)
    err, v = run_code(tmp_path, """
(var 1000 L 0) (var 1001 I 0) (var 1002 I 0) (var 1003 I 0) (var 1004 L 0) (var 1005 B 0)
(call 53 (i 2024) (i 2) (i 29) (v 1000))
(call 54 (v 1000) (v 1001) (v 1002) (v 1003))
(set (v 1004) (f 564 (f 565 (i %d))))
(set (v 1005) (f 57 (i %d)))
""" % (packed, packed))
    assert err == "error 0 "
    assert (v[1001], v[1002], v[1003]) == ("2024", "2", "29")
    assert v[1004] == str(packed)
    assert v[1005] == str(moment.isoweekday() % 7)


def test_file_variables_and_directory_search(tmp_path):
    folder = tmp_path / "d"
    folder.mkdir()
    (folder / "a.txt").write_bytes(b"first\r\nsecond\n")
    (folder / "b.txt").write_bytes(b"x" * 10)
    (folder / "c.dat").write_bytes(b"")
    out = tmp_path / "out.bin"
    err, v = run_code(tmp_path, f"""
(var 1000 F 0) (var 1001 S 40) (var 1002 S 40) (var 1003 L 0) (var 1004 L 0)
(var 1005 S 200) (var 1006 L 0) (var 1007 B 0 (array 4 1)) (var 1008 L 0)
(call 62 (v 1000) (s "{folder}/a.txt") (i 0))
(call 63 (v 1000))
(set (v 1003) (v 570))
(call 72 (v 1000) (v 1001))
(call 72 (v 1000) (v 1002))
(call 65 (v 1000))
; a missing file leaves a non-zero result
(call 62 (v 1000) (s "{folder}/none") (i 0))
(call 63 (v 1000))
(set (v 1004) (v 570))
; names of *.txt in order
(call 78 (s "{folder}/*.txt") (i 0))
(loop (cmp = (v 571) (i 0))
  (set (v 1005) (op + (v 1005) (op + (v 596) (s ";"))))
  (set (v 1006) (op + (v 1006) (v 597)))
  (call 79))
(call 80)
; a byte count cut to the variable: writes 4 bytes, not 400
(call 90 (v 1007) (i 400) (s "Z"))
(call 62 (v 1000) (s "{out}") (i 2))
(call 64 (v 1000))
(call 71 (v 1000) (v 1007) (i 400))
(set (v 1008) (f 68 (v 1000)))
(call 65 (v 1000))
""")
    assert err == "error 0 "
    assert v[1003] == "0" and v[1004] != "0"
    assert v[1001] == '"first"' and v[1002] == '"second"'
    assert v[1005] == '"a.txt;b.txt;"' and v[1006] == str(14 + 10)
    assert out.read_bytes() == b"ZZZZ" and v[1008] == "4"


def test_file_class(tmp_path):
    data = tmp_path / "records.dat"
    err, v = run_code(tmp_path, f"""
(var 1000 L 0) (var 1001 L 0) (var 1002 L 0) (var 1003 O 0) (var 1004 L 0) (var 1005 L 0)
(call 95 (v 1000) (s "file"))
(set (v 1003) (f 100 (v 1000) (s "{data}") (i 4) (i 4) (i 66)))
(set (v 1001) (i 305419896))
(call 106 (v 1000) (v 1001))
(set (v 1001) (i 7))
(call 106 (v 1000) (v 1001))
(call 109 (v 1000))
(call 100 (v 1000) (s "{data}") (i 4) (i 1) (i 66))
(set (v 1004) (f 105 (v 1000)))
(call 103 (v 1000) (i 1))
(call 102 (v 1000) (v 1002))
; a handle of another class does nothing
(call 95 (v 1005) (s "BOX"))
(set (v 1003) (f 101 (v 1005)))
(call 109 (v 1000))
(call 96 (v 1000))
""")
    assert err == "error 0 "
    assert data.read_bytes() == struct.pack("<ii", 305419896, 7)
    assert v[1004] == "2" and v[1002] == "7" and v[1003] == "true"


def test_user_group_password_built_ins(tmp_path):
    # Without a session: the user variables of "uses 1" take a password.
    err, v = run_code(tmp_path, """
(uses 1)
(var 1000 O 0) (var 1001 O 0)
(call 567 (s "Secret12"))
(set (v 1000) (f 566 (s "Secret12")))
(set (v 1001) (f 566 (s "wrong")))
""")
    assert err == "error 0 "
    assert v[1000] == "true" and v[1001] == "false"


# ---- on a real node ------------------------------------------------------------------

def test_scripts_on_a_real_node():
    import general_support as gs
    import kelvox_root as kr
    import logon_support as ls

    root = gs.make_root([("K", "GX", "paint Ann"), ("E", "GX", "broken"), ("J", "GX", "jump"), ("N", "GX", "outer"), ("U", "GX", "userpw"), ("P", "GX", "viaprompt"),
                         ("G", "GH", "")])
    try:
        ls.add_user(root, "Ann", "Secret12")
        scripts = pathlib.Path(root, "themes", "default", "scripts")
        scripts.mkdir(exist_ok=True)
        (scripts / "paint.kpx").write_bytes(kpl_asm.assemble("""
(var 1000 S 30)
(call 2)
(call 4 (i 10) (i 5))
(call 86 (i 12))
(call 0 (s "Hello"))
(set (v 1000) (f 84 (i 1)))
(call 542 (i 20) (i 7) (i 30) (op + (s "to ") (v 1000)))
(call 543 (i 20) (i 8) (i 14) (i 10) (s "|12pad"))
(call 4 (i 1) (i 9))
(call 0 (s "Press a key"))
(call 7)
"""))
        (scripts / "broken.kpx").write_bytes(kpl_asm.assemble("""
(var 1000 L 0)
(call 1 (s "before"))
(set (v 1000) (op / (i 1) (i 0)))
(call 1 (s "after"))
"""))
        # A menu change from a script ends the script.
        (scripts / "jump.kpx").write_bytes(kpl_asm.assemble("""
(call 508 (s "GO") (s "main"))
(call 1 (s "not shown"))
"""))
        # A nested script's error is its own; the outer script goes on.
        (scripts / "outer.kpx").write_bytes(kpl_asm.assemble("""
(call 508 (s "GX") (s "broken"))
(call 1 (s "outer goes on"))
"""))
        # A log-on hook.
        (scripts / "before_menus.kpx").write_bytes(kpl_asm.assemble("""
(call 1 (s "Hook before the menus"))
"""))
        # The user variables: a new password set and written to users.dat.
        (scripts / "userpw.kpx").write_bytes(kpl_asm.assemble("""
(uses 1)
(call 567 (s "NewPass99"))
(call 539 (i 1))
(call 1 (v 601))
"""))
        # A prompt starting "!" runs the script it names.
        (scripts / "viaprompt.kpx").write_bytes(kpl_asm.assemble("""
(call 530 (i 3) (s "!hello2 x"))
(call 1 (op + (f 515 (i 3)) (s "[empty]")))
"""))
        (scripts / "hello2.kpx").write_bytes(kpl_asm.assemble("""
(call 1 (op + (s "prompt script ran with ") (f 84 (i 1))))
"""))
        kr.patch_config(root, PWStorage=2)
        ann = gs.logged_on(root, "Ann")
        assert "Hook before the menus" in ann.transcript
        gs.command(ann, "P")
        ann.expect("[empty]")
        assert "prompt script ran with x" in ann.transcript
        gs.back_at_menu(ann)
        gs.command(ann, "U")
        gs.back_at_menu(ann)
        rec = gs.user_by_handle(root, "Ann")
        kind, iterations = struct.unpack_from("<Bi", rec, 8)
        salt, key = rec[13:45], rec[45:109]
        assert (kind, iterations) == (2, 1000)
        assert key == hashlib.pbkdf2_hmac("sha512", hashlib.sha512(b"NewPass99").digest(), salt,
                                          1000, 64)
        gs.command(ann, "N")
        ann.expect("outer goes on")
        gs.back_at_menu(ann)
        gs.command(ann, "K")
        ann.expect("Press a key")
        time.sleep(0.3)
        ann.pump()
        line5 = ann.screen.display[4]
        assert line5[9:14] == "Hello"
        assert ann.screen.buffer[4][9].fg == "ff5555" or ann.screen.buffer[4][9].fg in ("red", "brightred")
        assert ann.screen.display[6][19:25] == "to Ann"
        # Pipe colours in the text, padded to 10 in colour 7.
        assert ann.screen.display[7][19:29] == "pad       "
        assert ann.screen.buffer[7][19].fg != ann.screen.buffer[7][25].fg
        ann.send("x")
        gs.back_at_menu(ann)

        gs.command(ann, "E")
        ann.expect("KPL Division by zero")
        gs.back_at_menu(ann)
        assert "after" not in ann.transcript
        errors = pathlib.Path(root, "logs", "errors.log").read_text(errors="replace")
        assert "KPL Division by zero(broken)" in errors

        gs.command(ann, "J")
        gs.back_at_menu(ann)
        assert "not shown" not in ann.transcript
        assert gs.log_off(ann) == 0
    finally:
        ls.remove_root(root)
