#!/usr/bin/python3
"""Assembler and disassembler between a readable text form of compiled KPL
scripts and .kpx files (docs/kpl-bytecode.md gives both).

  kpl_asm.py asm IN.kas OUT.kpx
  kpl_asm.py dis IN.kpx

The text form is one s-expression per statement; the disassembler prints
the canonical form, which assembles to the same bytes.
"""
import pathlib
import re
import struct
import sys

HEADER = b"[KPX 11247F]\x1a"
ST = dict(nop=0, end=1, var=2, set=5, proc=11, call=12, **{"for": 14, "if": 27}, loop=29,
          repeat=30, exit=38, case=39, brk=42, cont=43, uses=44, leave=45)
NUM_TYPES = set("BHWILAR")
STR_TYPES = set("SC")

# Built-in signatures, read from the interpreter's own table.
_TABLE = pathlib.Path(__file__).resolve().parents[2] / "script" / "KPL_Procs.cpp"
BUILTINS = {}
for m in re.finditer(r'\{(\d+), "([^"]*)", (?:\'(.)\'|0)\}', _TABLE.read_text()):
    BUILTINS[int(m.group(1))] = (m.group(2), m.group(3) or "")

# The built-in variables 570-599 and the record groups' variables, by type.
BUILTIN_VARS = "LISSBOBOOOBOSSOBLOOBBBBBOSSLLL"
GROUP_VARS = {
    1: "LSSSICLLBLLLLLLLSSSLLLSBXW",
    2: "SSSSSSSSSSSWSBBBBBCSSSOOOOS",
    3: "ISSSSSBBL",
    4: "SSSSL", 5: "SSSW", 6: "SSSSL",
}


# ---- the text form ----------------------------------------------------------

def tokenize(text):
    tokens = re.findall(r'"(?:[^"\\]|\\.)*"|;[^\n]*|[()]|[^\s()]+', text)
    return [t for t in tokens if not t.startswith(";")]


def parse(tokens):
    stack = [[]]
    for tok in tokens:
        if tok == "(":
            stack.append([])
        elif tok == ")":
            item = stack.pop()
            stack[-1].append(item)
        else:
            stack[-1].append(tok)
    if len(stack) != 1:
        raise SyntaxError("unbalanced parentheses")
    return stack[0]


def unquote(tok):
    body = tok[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            n = body[i + 1]
            if n == "x":
                out.append(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            out.append(ord({"n": "\n", "r": "\r", "t": "\t"}.get(n, n)))
            i += 2
            continue
        out.extend(c.encode("cp437"))
        i += 1
    return bytes(out)


def quote(data):
    out = '"'
    for b in data:
        ch = chr(b)
        if ch in '"\\':
            out += "\\" + ch
        elif 32 <= b < 127:
            out += ch
        else:
            out += "\\x%02x" % b
    return out + '"'


# ---- assembling ---------------------------------------------------------------

class Asm:
    def __init__(self):
        self.types = {570 + i: t for i, t in enumerate(BUILTIN_VARS)}
        self.procs = dict(BUILTINS)
        self.counter = 600

    def u16(self, v):
        return struct.pack("<H", int(v) & 0xFFFF)

    def block(self, stmts):
        body = b"".join(self.stmt(s) for s in stmts) + bytes([ST["end"]])
        return bytes([1]) + self.u16(len(body)) + body

    def ref(self, r):
        assert r[0] == "v", r
        out = self.u16(int(r[1]))
        for sel in r[2:]:
            if sel[0] == "idx":
                out += b"[" + self.expr("N", sel[1])
            elif sel[0] == "fld":
                out += b"." + bytes([int(sel[1])])
        return out + b"\0"

    def ref_type(self, r):
        t = self.types.get(int(r[1]), "L")
        if isinstance(t, tuple):  # a record: its field's type
            for sel in r[2:]:
                if sel[0] == "fld":
                    return t[int(sel[1])]
            return "X"
        return t

    def kind_of(self, letter):
        letter = letter.upper()
        return "S" if letter in STR_TYPES else "O" if letter == "O" else "N"

    def expr(self, kind, e):
        op = e[0]
        if op == "n":
            return b"\x01" + struct.pack("<d", float(e[1]))
        if op == "i":
            return b"\x02" + struct.pack("<i", int(e[1]))
        if op == "s":
            data = unquote(e[1])
            return b"\x01" + bytes([len(data)]) + data
        if op == "b":
            return b"\x01" + bytes([int(e[1])])
        if op == "v":
            return b"\x03" + self.ref(e)
        if op == "f":
            return b"\x04" + self.call(e[1:])
        if op in ("neg", "not"):
            return b"\x05" + self.expr(kind, e[1])
        if op == "bnot":
            return b"\x08" + self.expr("N", e[1])
        if op == "ord":
            return b"\x07" + self.expr("S", e[1])
        if op == "chr":
            return b"\x07" + self.expr("N", e[1])
        if op in ("cmp", "scmp"):
            sub = "N" if op == "cmp" else "S"
            return (b"\x0a" if op == "cmp" else b"\x0b") + e[1].encode() + \
                self.expr(sub, e[2]) + self.expr(sub, e[3])
        if op == "op":
            return b"\x06" + e[1].encode() + self.expr(kind, e[2]) + self.expr(kind, e[3])
        if op == "raw":
            return bytes.fromhex(e[1])
        raise SyntaxError("unknown expression %r" % (e,))

    def call(self, c):
        pid = int(c[0])
        params = self.procs.get(pid, ("", ""))[0]
        out = self.u16(pid)
        for letter, arg in zip(params, c[1:]):
            if letter == "*" or letter.isupper():
                out += self.ref(arg)
            elif letter == "x":
                out += b"@" + self.ref(arg)
            else:
                out += self.expr(self.kind_of(letter), arg)
            out += b","
        return out

    def stmt(self, s):
        op = s[0]
        if op == "raw":
            return bytes.fromhex(s[1])
        if op in ("nop", "brk", "cont", "leave"):
            return bytes([ST[op]])
        if op in ("exit", "halt"):
            return bytes([ST["exit"], 1 if op == "halt" else 0])
        if op == "var":
            vid, letter = int(s[1]), s[2]
            rest = s[3:]
            size = 0
            if rest and not isinstance(rest[0], list):
                size = int(rest[0])
                rest = rest[1:]
            count, low, fields = 0, 1, []
            for part in rest:
                if part[0] == "array":
                    count, low = int(part[1]), int(part[2])
                elif part[0] == "fields":
                    fields = part[1:]
            out = bytes([ST["var"]]) + self.u16(vid) + letter.encode() + self.u16(size) + self.u16(count)
            if count:
                out += struct.pack("<i", low)
            if letter == "X":
                out += bytes([len(fields)])
                for f in fields:
                    fsize = int(f[1]) if len(f) > 1 and not isinstance(f[1], list) else 0
                    arr = [p for p in f[1:] if isinstance(p, list)]
                    fc, fl = (int(arr[0][1]), int(arr[0][2])) if arr else (0, 1)
                    out += f[0].encode() + self.u16(fsize) + self.u16(fc)
                    if fc:
                        out += struct.pack("<i", fl)
                self.types[vid] = tuple(f[0] for f in fields)
            else:
                self.types[vid] = letter
            return out
        if op == "set":
            kind = self.kind_of(self.ref_type(s[1]))
            if self.ref_type(s[1]) == "X":
                return bytes([ST["set"]]) + self.ref(s[1]) + b"\x03" + self.ref(s[2])
            return bytes([ST["set"]]) + self.ref(s[1]) + self.expr(kind, s[2])
        if op == "call":
            return bytes([ST["call"]]) + self.call(s[1:])
        if op == "proc":
            pid, result = int(s[1]), s[2]
            params = s[3][1:]
            letters = "".join(p[0] for p in params)
            result_byte = b"\0" if result == "-" else result.encode()
            self.procs[pid] = (letters, "" if result == "-" else result)
            for p in params:
                self.types[int(p[1])] = p[0].upper() if p[0] != "*" else "L"
            if result != "-":
                self.types[pid] = result
            out = bytes([ST["proc"]]) + self.u16(pid) + result_byte + bytes([len(params)])
            out += letters.encode() + b"".join(self.u16(int(p[1])) for p in params)
            return out + self.block(s[4:])
        if op == "if":
            out = bytes([ST["if"]]) + self.expr("O", s[1]) + self.block(s[2][1:])
            if len(s) > 3:
                return out + b"\x01" + self.block(s[3][1:])
            return out + b"\x00"
        if op == "loop":
            return bytes([ST["loop"]]) + self.expr("O", s[1]) + self.block(s[2:])
        if op == "repeat":
            inner = self.block(s[1][1:]) + self.expr("O", s[2])
            return bytes([ST["repeat"]]) + self.u16(len(inner)) + inner
        if op == "for":
            return (bytes([ST["for"]]) + self.ref(s[1]) + self.expr("N", s[2]) + self.expr("N", s[3])
                    + bytes([int(s[4])]) + self.block(s[5:]))
        if op == "uses":
            groups = [int(g) for g in s[1:]]
            for g in groups:
                for t in GROUP_VARS[g]:
                    self.types[self.counter] = t
                    self.counter += 1
            return bytes([ST["uses"]]) + b"\x0d".join(bytes([g]) for g in groups)
        if op == "case":
            kind = s[1]
            sub = "S" if kind == "str" else "N"
            out = bytes([ST["case"], 1 if kind == "str" else 0]) + self.expr(sub, s[2])
            whens = [w for w in s[3:] if w[0] == "when"]
            other = [w for w in s[3:] if w[0] == "else"]
            out += bytes([len(whens)])
            for w in whens:
                labels = w[1]
                out += bytes([len(labels)])
                for lo, hi in labels:
                    out += self.expr(sub, lo) + self.expr(sub, hi)
                out += self.block(w[2:])
            if other:
                return out + b"\x01" + self.block(other[0][1:])
            return out + b"\x00"
        raise SyntaxError("unknown statement %r" % (s,))


def assemble(text):
    items = parse(tokenize(text))
    a = Asm()
    return HEADER + a.block(items)


# ---- disassembling -------------------------------------------------------------

class Dis:
    def __init__(self, data):
        self.d = data
        self.p = 0
        self.types = {570 + i: t for i, t in enumerate(BUILTIN_VARS)}
        self.procs = dict(BUILTINS)
        self.counter = 600

    def b(self):
        v = self.d[self.p]
        self.p += 1
        return v

    def u16(self):
        v = struct.unpack_from("<H", self.d, self.p)[0]
        self.p += 2
        return v

    def i32(self):
        v = struct.unpack_from("<i", self.d, self.p)[0]
        self.p += 4
        return v

    def block(self, indent):
        self.b()
        length = self.u16()
        end = self.p + length
        out = []
        while self.p < end:
            tok = self.b()
            if tok == ST["end"]:
                break
            out.append(self.stmt(tok, indent))
        self.p = end
        return out

    def ref(self):
        vid = self.u16()
        parts = ["v", str(vid)]
        t = self.types.get(vid, "L")
        while True:
            sel = self.b()
            if sel == 0:
                break
            if sel == ord("["):
                parts.append("(idx %s)" % self.expr("N"))
            else:
                f = self.b()
                parts.append("(fld %d)" % f)
                if isinstance(t, tuple):
                    t = t[f]
        return "(" + " ".join(parts) + ")", (t if not isinstance(t, tuple) else "X")

    def kind_of(self, letter):
        letter = letter.upper()
        return "S" if letter in STR_TYPES else "O" if letter == "O" else "N"

    def expr(self, kind):
        k = self.b()
        if k == 1:
            if kind == "N":
                v = struct.unpack_from("<d", self.d, self.p)[0]
                self.p += 8
                return "(n %r)" % v
            if kind == "S":
                n = self.b()
                data = self.d[self.p:self.p + n]
                self.p += n
                return "(s %s)" % quote(data)
            return "(b %d)" % self.b()
        if k == 2:
            return "(i %d)" % self.i32()
        if k == 3:
            return self.ref()[0]
        if k == 4:
            return "(f %s)" % self.call()
        if k == 5:
            return "(%s %s)" % ("not" if kind == "O" else "neg", self.expr(kind))
        if k == 8:
            return "(bnot %s)" % self.expr("N")
        if k == 7:
            return "(ord %s)" % self.expr("S") if kind == "N" else "(chr %s)" % self.expr("N")
        if k in (10, 11):
            op = chr(self.b())
            sub = "N" if k == 10 else "S"
            return "(%s %s %s %s)" % ("cmp" if k == 10 else "scmp", op, self.expr(sub), self.expr(sub))
        if k == 6:
            op = chr(self.b())
            return "(op %s %s %s)" % (op, self.expr(kind), self.expr(kind))
        raise ValueError("unknown expression node %d at %d" % (k, self.p - 1))

    def call(self):
        pid = self.u16()
        params = self.procs.get(pid, ("", ""))[0]
        parts = [str(pid)]
        for letter in params:
            if letter == "*" or letter.isupper():
                parts.append(self.ref()[0])
            elif letter == "x":
                self.b()
                parts.append(self.ref()[0])
            else:
                parts.append(self.expr(self.kind_of(letter)))
            self.b()
        return " ".join(parts)

    def body(self, stmts, indent):
        pad = "\n" + "  " * (indent + 1)
        return "".join(pad + s for s in stmts)

    def stmt(self, tok, indent):
        if tok in (ST["nop"], ST["brk"], ST["cont"], ST["leave"]):
            return "(%s)" % {0: "nop", 42: "brk", 43: "cont", 45: "leave"}[tok]
        if tok == ST["exit"]:
            return "(halt)" if self.b() else "(exit)"
        if tok == ST["var"]:
            vid = self.u16()
            letter = chr(self.b())
            size = self.u16()
            count = self.u16()
            low = self.i32() if count else 1
            parts = ["var", str(vid), letter, str(size)]
            if count:
                parts.append("(array %d %d)" % (count, low))
            if letter == "X":
                fields = []
                ftypes = []
                for _ in range(self.b()):
                    fl = chr(self.b())
                    fs = self.u16()
                    fc = self.u16()
                    f = "(%s %d" % (fl, fs)
                    if fc:
                        f += " (array %d %d)" % (fc, self.i32())
                    fields.append(f + ")")
                    ftypes.append(fl)
                parts.append("(fields %s)" % " ".join(fields))
                self.types[vid] = tuple(ftypes)
            else:
                self.types[vid] = letter
            return "(" + " ".join(parts) + ")"
        if tok == ST["set"]:
            r, t = self.ref()
            if t == "X":
                self.b()
                return "(set %s %s)" % (r, self.ref()[0])
            return "(set %s %s)" % (r, self.expr(self.kind_of(t)))
        if tok == ST["call"]:
            return "(call %s)" % self.call()
        if tok == ST["proc"]:
            pid = self.u16()
            result = self.b()
            n = self.b()
            letters = self.d[self.p:self.p + n].decode()
            self.p += n
            ids = [self.u16() for _ in range(n)]
            res = "-" if result == 0 else chr(result)
            self.procs[pid] = (letters, "" if res == "-" else res)
            for l, i in zip(letters, ids):
                self.types[i] = l.upper() if l != "*" else "L"
            if res != "-":
                self.types[pid] = res
            params = " ".join("(%s %d)" % (l, i) for l, i in zip(letters, ids))
            return "(proc %d %s (params%s)%s)" % (pid, res, " " + params if params else "",
                                                  self.body(self.block(indent + 1), indent))
        if tok == ST["if"]:
            cond = self.expr("O")
            then = self.block(indent + 1)
            out = "(if %s (then%s)" % (cond, self.body(then, indent + 1))
            if self.b():
                out += " (else%s)" % self.body(self.block(indent + 1), indent + 1)
            return out + ")"
        if tok == ST["loop"]:
            cond = self.expr("O")
            return "(loop %s%s)" % (cond, self.body(self.block(indent + 1), indent))
        if tok == ST["repeat"]:
            self.u16()
            body = self.block(indent + 1)
            return "(repeat (body%s) %s)" % (self.body(body, indent + 1), self.expr("O"))
        if tok == ST["for"]:
            r, _ = self.ref()
            a = self.expr("N")
            z = self.expr("N")
            down = self.b()
            return "(for %s %s %s %d%s)" % (r, a, z, down, self.body(self.block(indent + 1), indent))
        if tok == ST["uses"]:
            groups = [self.b()]
            while self.p < len(self.d) and self.d[self.p] == 13:
                self.p += 1
                groups.append(self.b())
            for g in groups:
                for t in GROUP_VARS[g]:
                    self.types[self.counter] = t
                    self.counter += 1
            return "(uses %s)" % " ".join(map(str, groups))
        if tok == ST["case"]:
            text = self.b()
            sub = "S" if text else "N"
            head = "(case %s %s" % ("str" if text else "num", self.expr(sub))
            parts = []
            for _ in range(self.b()):
                labels = []
                for _ in range(self.b()):
                    labels.append("(%s %s)" % (self.expr(sub), self.expr(sub)))
                parts.append("(when (%s)%s)" % (" ".join(labels), self.body(self.block(indent + 1), indent + 1)))
            if self.b():
                parts.append("(else%s)" % self.body(self.block(indent + 1), indent + 1))
            return head + "".join(" " + p for p in parts) + ")"
        raise ValueError("unknown statement token %d at %d" % (tok, self.p - 1))


def disassemble(data):
    if data[:13] != HEADER:
        raise ValueError("not a .kpx file")
    d = Dis(data)
    d.p = 13
    return "\n".join(d.block(0)) + "\n"


def main(argv):
    if len(argv) == 4 and argv[1] == "asm":
        pathlib.Path(argv[3]).write_bytes(assemble(pathlib.Path(argv[2]).read_text()))
        return 0
    if len(argv) == 3 and argv[1] == "dis":
        sys.stdout.write(disassemble(pathlib.Path(argv[2]).read_bytes()))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
