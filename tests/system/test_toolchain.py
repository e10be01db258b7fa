"""The system-test interpreter has what the system tests rely on."""
import importlib


def test_python_packages_present():
    for name in ("pexpect", "pyte"):
        assert importlib.import_module(name)
