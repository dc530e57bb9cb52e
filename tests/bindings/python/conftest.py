"""Shared fixtures of the lib_Kestrane tests: the modules and small ADSC
frames written by the tests' frame writer."""

import os
import subprocess

import pytest

import lib_Kestrane
import kestrane  # registers the proxy classes


def write_frame(path, width, height, spots=0):
    writer = os.environ["KESTRANE_WRITE_FRAME"]
    subprocess.run([writer, str(path), str(width), str(height), str(spots)], check=True)
    return path


@pytest.fixture(scope="session")
def frames(tmp_path_factory):
    """Paths of the frames: "plain" (64 x 48, flat), "spots" (96 x 96 with
    six spots) and "cut" (the plain frame without its last pixels)."""
    folder = tmp_path_factory.mktemp("frames")
    paths = {
        "plain": write_frame(folder / "plain.img", 64, 48),
        "spots": write_frame(folder / "spots.img", 96, 96, 6),
    }
    data = paths["plain"].read_bytes()
    cut = folder / "cut.img"
    cut.write_bytes(data[: len(data) - 100])
    paths["cut"] = cut
    return paths


@pytest.fixture
def lib():
    return lib_Kestrane


@pytest.fixture
def frame(frames):
    return kestrane.Kestrane(frames["plain"])


@pytest.fixture
def raw_frame(frames):
    """A bare owned pointer object of a loaded frame."""
    return lib_Kestrane.new_Kestrane(str(frames["plain"]))
