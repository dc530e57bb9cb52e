"""A seeded random-call test: 10,000 calls of the module's functions with
objects of every kind, None, deleted and foreign objects, wrong types,
out-of-range numbers and indices, missing and cut files.  Every call ends
in a result or an exception of the module's kinds; the interpreter lives."""

import gc
import random
import re
import shutil
import weakref

import pytest

import kestrane
import kestrane_second
import lib_Kestrane as L
from test_module import TABLE

SEED = 20261231
CALLS = 10_000

EXPECTED = (TypeError, ValueError, OverflowError, IndexError, NotImplementedError, kestrane.KestraneError,
            MemoryError)


def arities(name):
    """The argument counts a function takes, read from its own messages."""
    counts = set()
    for n in range(10):
        try:
            getattr(L, name)(*([None] * n))
        except NotImplementedError as e:
            method = re.match(r"(Kestrane|PeakList|Profile)_", name) is not None
            for proto in re.findall(r"^    (.*)$", str(e), re.M):
                inside = proto[proto.index("(") + 1:-1]
                counts.add((inside.count(",") + 1 if inside else 0) + method)
            break
        except TypeError as e:
            if "takes" not in str(e):
                counts.add(n)
        except EXPECTED:
            counts.add(n)
        else:
            counts.add(n)
    return sorted(counts)


class Holder:
    def __init__(self, this):
        self.this = this


def make_pool(folder):
    frame = kestrane.Kestrane(folder / "spots.img")
    other = kestrane.Kestrane(folder / "plain.img")
    peaks = kestrane.PeakList(frame)
    peaks.add(1.0, 2.0, 3.0)
    profile = kestrane.Profile(frame, 0, 10, 90, 10)
    dead_frame = kestrane.Kestrane(folder / "plain.img")
    stale_pixels = dead_frame.getImage()
    dead_frame.delete()
    dead_peak = L.new_Peak()
    L.delete_Peak(dead_peak)
    foreign = kestrane_second.newFrame()
    objects = [
        frame, frame.this, other, weakref.proxy(other), Holder(frame), peaks, peaks[0], profile,
        kestrane.ProfPeak(), kestrane.Peak(), kestrane.KestraneException(), dead_frame, dead_peak, foreign,
        frame.getImage(), frame.getR(), frame.histogram(), frame.radial(4), frame.asymmetry(),
        profile.getIntensities(), stale_pixels, L.KestraneException_getMessage(L.new_KestraneException()),
    ]
    values = [None, 0, 1, 2, 3, 7, -1, -5, 48, 64, 95, 1000, 2 ** 31, -2 ** 31 - 1, 2 ** 64, True,
              0.0, 0.5, 2.0, -1.0, float("nan"), float("inf"), 1e39, "", "phi",
              str(folder / "plain.img"), str(folder / "cut.img"), str(folder / "missing.img"),
              str(folder / "out.jpg"), b"raw bytes", object(), [1, 2], 3j]
    return objects, values, {"foreign": foreign, "keep": [stale_pixels]}


def test_random_calls(frames, tmp_path, monkeypatch, capfd):
    for name in ("plain", "spots", "cut"):
        shutil.copy(frames[name], tmp_path / (name + ".img"))
    monkeypatch.chdir(tmp_path)  # cut-outs and JPEG files land here
    rng = random.Random(SEED)
    names = [n for n in TABLE if not n.endswith("_swigregister")]
    counts = {name: arities(name) for name in names}
    objects, values, special = make_pool(tmp_path)
    base = len(objects)
    outcomes = {"result": 0, "error": 0}
    for call in range(CALLS):
        name = rng.choice(names)
        count = rng.choice(counts[name]) if rng.random() < 0.9 else rng.randrange(0, 8)
        args = [rng.choice(objects) if rng.random() < 0.6 else rng.choice(values) for _ in range(count)]
        # Another module's objects carry nothing this module could check:
        # they are not deleted behind its back here.
        if name.startswith(("delete_", "Kestrane_destructor", "Kestrane_constructor", "Kestrane_load")):
            args = [None if a is special["foreign"] else a for a in args]
        try:
            result = getattr(L, name)(*args)
        except EXPECTED:
            outcomes["error"] += 1
            continue
        outcomes["result"] += 1
        if result is not None and not isinstance(result, (int, float, str, bool)):
            if len(objects) < base + 40:
                objects.append(result)
            else:
                objects[rng.randrange(base, len(objects))] = result
        if call % 1000 == 0:
            capfd.readouterr()
    del objects
    gc.collect()
    capfd.readouterr()
    print(outcomes)
    assert outcomes["result"] > 300 and outcomes["error"] > 3000
    # Alive and answering.
    assert kestrane.Kestrane(tmp_path / "plain.img").getWidth() == 64
