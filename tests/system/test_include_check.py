"""The include check on a small tree of its own: an include outside the
declared dependencies (quoted or in angle brackets), a dependency against the
order or in a cycle, one declared but unused, a library whose link needs a
library it does not declare, and a header that does not compile alone are
each refused; everything inside the rules passes."""
import json
import os
import shutil
import subprocess
import sys

import pytest

SOURCE = os.environ.get("KELVOX_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "scripts", "check-includes")

# low, then the library of low's unit "u", then mid and top; a stand-in that
# takes one header of low; a program on top.
LAYERS = [
    "order|low,unit,mid,top",
    "lib|low|low||||",
    "lib|unit|low|low||u|",
    "lib|mid|mid|low|||",
    "lib|top|top|mid,low|||",
    "lib|stub|plat/stub||low/api.h||",
    "program|prog|mid/main_prog.cpp|top|||",
]

GOOD = {
    "low/a.h": "#pragma once\n#include <string>\ninline std::string Low() { return {}; }\n",
    "low/api.h": "#pragma once\n",
    "low/u.h": '#pragma once\n#include "low/a.h"\n',
    "low/u_part.cpp": '#include "low/u.h"\n#include "low/a.h"\n',
    "mid/b.h": '#pragma once\n#include "low/a.h"\n',
    "mid/b.cpp": '#include "mid/b.h"\n#include "low/a.h"\n#include <string>\n'
                 '#include <sys/stat.h>\n#include "local.h"\n',
    "top/c.cpp": '#include "low/a.h"\n#include "mid/b.h"\n',
    "plat/stub/s.cpp": '#include "low/api.h"\n#include "plat/stub/s.h"\n',
    "mid/main_prog.cpp": '#include "top/c.h"\n',
}


def run(tmp_path, files, layers=LAYERS):
    (tmp_path / "layers.txt").write_text("\n".join(layers) + "\n")
    for folder in ("low", "mid", "top", "plat/stub"):
        (tmp_path / folder).mkdir(parents=True, exist_ok=True)
    for rel, text in files.items():
        (tmp_path / rel).write_text(text)
    return subprocess.run([sys.executable, CHECK, str(tmp_path / "layers.txt"), str(tmp_path)],
                          capture_output=True, text=True)


def test_a_tree_inside_the_rules_passes(tmp_path):
    result = run(tmp_path, GOOD)
    assert result.returncode == 0, result.stdout
    assert "0 faults" in result.stdout


@pytest.mark.parametrize("rel,text,named", [
    ("low/a.cpp", '#include "mid/b.h"\n', "low/a.cpp:1: includes mid/b.h (mid)"),
    ("mid/d.cpp", '\n#include "top/c.h"\n', "mid/d.cpp:2: includes top/c.h (top)"),
    ("plat/stub/t.cpp", '#include "low/a.h"\n', "plat/stub/t.cpp:1: includes low/a.h (low)"),
    ("low/e.h", '#include "tests/x.h"\n', "low/e.h:1: includes tests/x.h (no library)"),
    ("top/main_prog.h", '#  include "plat/stub/s.h"\n', "includes plat/stub/s.h (stub)"),
    # Angle brackets do not hide a project header.
    ("mid/f.cpp", "#include <top/c.h>\n", "mid/f.cpp:1: includes top/c.h (top)"),
    ("low/g.cpp", "#include <mid/b.h>\n", "low/g.cpp:1: includes mid/b.h (mid)"),
    # Only what a library declares itself, not what comes through it.
    ("mid/h.cpp", '#include "low/u.h"\n', "mid/h.cpp:1: includes low/u.h (unit)"),
    # A folder's library does not reach the unit library built on it.
    ("low/k.cpp", '#include "low/u.h"\n', "low/k.cpp:1: includes low/u.h (unit)"),
])
def test_an_include_outside_is_named_and_fails(tmp_path, rel, text, named):
    result = run(tmp_path, {**GOOD, rel: text})
    assert result.returncode == 1
    assert named in result.stdout


@pytest.mark.parametrize("change,named", [
    # mid declares top, which comes after it; together with top's own
    # declaration of mid that is a cycle.
    (("lib|mid|mid|low|||", "lib|mid|mid|low,top|||"),
     ["mid: declares top, which does not come before it", "dependency cycle: "]),
    # A cycle among libraries outside the order.
    (("lib|stub|plat/stub||low/api.h||", "lib|stub|plat/stub|stub||low/api.h||"),
     ["dependency cycle: stub -> stub"]),
    # Declared, but nothing of it included or called.
    (("lib|top|top|mid,low|||", "lib|top|top|mid,low,unit|||"),
     ["top: declares unit but uses nothing of it"]),
])
def test_declared_dependencies_keep_the_order_and_are_used(tmp_path, change, named):
    layers = [change[1] if line == change[0] else line for line in LAYERS]
    result = run(tmp_path, GOOD, layers)
    assert result.returncode == 1
    for text in named:
        assert text in result.stdout


def compiler():
    found = shutil.which("g++") or shutil.which("c++")
    if not found:
        pytest.skip("no C++ compiler")
    return found


def archive(tmp_path, name, source):
    """A static library of one source, as the build makes them."""
    src = tmp_path / f"{name}.cpp"
    src.write_text(source)
    obj = tmp_path / f"{name}.o"
    subprocess.run([compiler(), "-c", str(src), "-o", str(obj)], check=True)
    lib = tmp_path / f"lib{name}.a"
    subprocess.run(["ar", "rcs", str(lib), str(obj)], check=True)
    return str(lib)


def test_a_routine_from_outside_the_dependencies_fails_the_link_check(tmp_path):
    low = archive(tmp_path, "low", "int LowRoutine() { return 1; }\n")
    mid = archive(tmp_path, "mid", "int LowRoutine();\nint TopRoutine();\n"
                                   "int MidRoutine() { return LowRoutine() + TopRoutine(); }\n")
    top = archive(tmp_path, "top", "int MidRoutine();\nint TopRoutine() { return 2; }\n"
                                   "int Twice() { return MidRoutine() * 2; }\n")
    layers = [line for line in LAYERS if "|unit|" not in line]
    layers = [line + {"low": low, "mid": mid, "top": top}.get(line.split("|")[1], "")
              if line.startswith("lib|") else line for line in layers]
    files = {k: v for k, v in GOOD.items() if not k.startswith("low/u")}
    result = run(tmp_path, files, layers)
    assert result.returncode == 1
    assert "mid: uses 1 symbols of top, as TopRoutine()" in result.stdout
    # low and top link within what they declare.
    assert "low: uses" not in result.stdout and "top: uses" not in result.stdout


def test_a_routine_called_counts_as_a_use(tmp_path):
    # top includes nothing of low but calls it: the declaration is used.
    low = archive(tmp_path, "low", "int LowRoutine() { return 1; }\n")
    top = archive(tmp_path, "top", "int LowRoutine();\nint Top() { return LowRoutine(); }\n")
    layers = ["order|low,top", f"lib|low|low||||{low}", f"lib|top|top|low|||{top}"]
    result = run(tmp_path, {"low/a.h": "#pragma once\n", "top/c.cpp": "int x;\n"}, layers)
    assert result.returncode == 0, result.stdout


def test_a_header_that_does_not_compile_alone_fails(tmp_path):
    (tmp_path / "low").mkdir()
    (tmp_path / "compile_commands.json").write_text(json.dumps([{
        "directory": str(tmp_path),
        "command": f"{compiler()} -std=c++20 -Wall -Werror -o x.o -c {tmp_path}/low/a.cpp",
        "file": f"{tmp_path}/low/a.cpp",
    }]))
    files = {**GOOD, "low/a.cpp": '#include "low/a.h"\n',
             # Uses std::string without including <string>.
             "mid/lean.h": "#pragma once\ninline std::string Lean() { return {}; }\n"}
    result = run(tmp_path, files)
    assert result.returncode == 1
    assert "mid/lean.h: does not compile on its own" in result.stdout
    # The other headers compile on their own.
    assert result.stdout.count("does not compile") == 1
