"""The include check on a small tree of its own: a header of a library that
the including library does not build on is refused, also when it comes in
through a program's main unit or a layer's single allowed header is not the
one included; everything inside the dependencies passes."""
import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get("KELVOX_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "scripts", "check-includes")

LAYERS = "\n".join([
    "lib|low|low||",
    "lib|mid|mid|low|",
    "lib|top|top|mid|",
    "lib|stub|plat/stub||low/api.h",
    "program|prog|mid/main_prog.cpp|top|",
]) + "\n"


def tree(tmp_path, files):
    (tmp_path / "layers.txt").write_text(LAYERS)
    for folder in ("low", "mid", "top", "plat/stub"):
        (tmp_path / folder).mkdir(parents=True, exist_ok=True)
    for rel, text in files.items():
        (tmp_path / rel).write_text(text)
    return subprocess.run([sys.executable, CHECK, str(tmp_path / "layers.txt"), str(tmp_path)],
                          capture_output=True, text=True)


GOOD = {
    "low/a.h": "#pragma once\n",
    "low/api.h": "#pragma once\n",
    "mid/b.cpp": '#include "mid/b.h"\n#include "low/a.h"\n#include <string>\n#include "local.h"\n',
    "top/c.cpp": '#include "low/a.h"\n#include "mid/b.h"\n',
    "plat/stub/s.cpp": '#include "low/api.h"\n#include "plat/stub/s.h"\n',
    "mid/main_prog.cpp": '#include "top/c.h"\n',
}


def test_includes_inside_the_dependencies_pass(tmp_path):
    result = tree(tmp_path, GOOD)
    assert result.returncode == 0, result.stdout
    assert "0 includes outside" in result.stdout


@pytest.mark.parametrize("rel,text,named", [
    ("low/a.cpp", '#include "mid/b.h"\n', "low/a.cpp:1: includes mid/b.h (mid)"),
    ("mid/d.cpp", '\n#include "top/c.h"\n', "mid/d.cpp:2: includes top/c.h (top)"),
    ("plat/stub/t.cpp", '#include "low/a.h"\n', "plat/stub/t.cpp:1: includes low/a.h (low)"),
    ("low/e.h", '#include "tests/x.h"\n', "low/e.h:1: includes tests/x.h (no library)"),
    ("top/main_prog.h", '#  include "plat/stub/s.h"\n', "includes plat/stub/s.h (stub)"),
])
def test_an_include_outside_is_named_and_fails(tmp_path, rel, text, named):
    result = tree(tmp_path, {**GOOD, rel: text})
    assert result.returncode == 1
    assert named in result.stdout
