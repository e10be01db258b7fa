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
