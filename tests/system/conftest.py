"""Shared fixtures of the system tests: where the build and the sources are."""
import os
import pathlib

import pytest

SOURCE = pathlib.Path(os.environ.get("KELVOX_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
BUILD = pathlib.Path(os.environ.get("KELVOX_BUILD", SOURCE / "build"))
BIN = BUILD / "bin"


@pytest.fixture
def bin_dir():
    return BIN


@pytest.fixture
def source_dir():
    return SOURCE


# A long file runs as several CTest entries ("# ctest-shards: N" in the file,
# see tests/CMakeLists.txt), each taking every N-th of its cases.
def pytest_addoption(parser):
    parser.addoption("--shard", default=None, help="K/N: run only the cases whose place modulo N is K")


def pytest_collection_modifyitems(config, items):
    shard = config.getoption("--shard")
    if not shard:
        return
    k, n = (int(x) for x in shard.split("/"))
    keep = [item for i, item in enumerate(items) if i % n == k]
    config.hook.pytest_deselected(items=[item for i, item in enumerate(items) if i % n != k])
    items[:] = keep
