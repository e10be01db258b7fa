"""Helpers of the Python script tests: a root whose test menu runs .kpy
scripts from GZ items, the scripts written into the default theme's scripts
folder, and a caller logged on at that menu."""
import os
import re
import textwrap

import general_support as gs
import logon_support as ls

SELECTION = gs.SELECTION

# kelvox.dat: the Python 3 library field.
ls.CONFIG.setdefault("Python3Library", (503, "s", 80))


def make_root(items, **fields):
    """A root whose menu holds items (hot key, command, data), with the
    users Ann (level 20 by default) and Ben."""
    root = gs.make_root(items)
    if fields:
        ls.patch_config(root, **fields)
    for handle in ("Ann", "Ben"):
        ls.add_user(root, handle, "Secret12")
    return root


def script(root, name, text, theme="default"):
    folder = os.path.join(root, "themes", theme, "scripts")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text))


def logged_on(root, handle="Ann"):
    return gs.logged_on(root, handle)


def run(caller, key):
    """Presses a hot key of the test menu."""
    caller.proc.send(key)


def errors(root):
    path = os.path.join(root, "logs", "errors.log")
    return open(path, "rb").read().decode("cp437") if os.path.exists(path) else ""


def node_files(root):
    return sorted(p for p in os.listdir(os.path.join(root, "data")) if re.fullmatch(r"chat\d+\.dat", p))


def log_off(caller):
    """Leaves the test menu (its prompt already seen); the node's exit code."""
    return gs.log_off(caller)
