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



SELF_TYPES = {"Kestrane_": "KT::Kestrane *", "PeakList_": "KT::PeakList *", "Profile_": "KT::Profile *"}


def signatures(name, sample):
    """The parameter types of each form, read from the module's messages:
    the prototype lists of an overloaded function, else the type named by
    each failed conversion while the arguments are filled in one by one."""
    try:
        getattr(L, name)(*([object()] * 12))
    except NotImplementedError as e:
        self_type = next((t for p, t in SELF_TYPES.items() if name.startswith(p)), None)
        forms = []
        for proto in re.findall(r"^    (.*)$", str(e), re.M):
            inside = proto[proto.index("(") + 1:-1]
            types = [t.strip() for t in inside.split(",")] if inside else []
            forms.append(([self_type] if self_type else []) + types)
        return forms
    except TypeError:
        pass
    for count in arities(name):
        types, args = [], [object()] * count
        for _ in range(count + 1):
            try:
                getattr(L, name)(*args)
            except TypeError as e:
                found = re.search(r"argument (\d+) of type '(.*)'$", str(e))
                if not found:
                    break
                index, type_name = int(found.group(1)) - 1, found.group(2)
                types.append(type_name)
                args[index] = sample(type_name)
            except EXPECTED:
                break
            else:
                break
        if len(types) == count:
            return [types]
    return []


class Holder:
    def __init__(self, this):
        self.this = this


def make_pool(folder):
    """Objects and values of every kind, good and bad; by type name the
    candidates of a parameter of that type."""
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
    text = L.KestraneException_getMessage(L.new_KestraneException())
    vector, histogram = frame.getR(), frame.histogram()
    frame_values = [frame, frame.this, other, weakref.proxy(other), Holder(frame), dead_frame, None]
    by_type = {
        "int": [0, 1, 2, 3, 7, -1, -5, 48, 64, 95, 1000, -2 ** 31, 2 ** 31, True],
        "unsigned int": [0, 1, 4294967295, -1, 2 ** 32],
        "float": [0.0, 1.5, -3.0, 100.0, 1e39, float("nan")],
        "double": [0.0, 0.5, 2.0, -1.0, float("inf"), float("nan")],
        "bool": [True, False, 0, 2],
        "char *": [str(folder / n) for n in ("plain.img", "cut.img", "missing.img", "out.jpg")] + ["", b"x", None],
        "string": [text, None],
        "KT::Kestrane *": frame_values,
        "KT::KestraneException *": [kestrane.KestraneException(), None],
        "KT::PeakList *": [peaks, kestrane.PeakList(), None],
        "KT::PeakList const &": [peaks, None],
        "KT::Profile *": [profile, kestrane.Profile(), None],
        "Peak *": [peaks[0], kestrane.Peak(), dead_peak, None],
        "Peak": [peaks[0], kestrane.Peak(), None],
        "ProfPeak *": [kestrane.ProfPeak(), None],
        "float *": [vector, frame.radial(4), frame.asymmetry(), None],
        "float &": [vector, None],
        "float [3]": [vector, None],
        "int *": [histogram, None],
        "unsigned int *": [frame.getImage(), other.getImage(), profile.getIntensities(), stale_pixels, None],
        # Another module's arrays carry no length this module could check:
        # these hold more than any index of the pool reaches.
        "unsigned short *": [kestrane_second.newShorts(range(1024)), None],
        "unsigned char *": [None],
    }
    by_type["char const *"] = by_type["char *"]
    objects = [obj for values in by_type.values() for obj in values if obj is not None] + [foreign]
    values = [None, 0, 1, -1, 2 ** 64, 0.5, float("inf"), "", "phi", b"raw bytes", object(), [1, 2], 3j]
    return objects, values, by_type, {"foreign": foreign}


def probe_sample(folder, by_type):
    """Good arguments for the probes of signatures(): new objects each time,
    since a probe may delete or change what it is given."""
    kept = []

    def frame():
        kept.append(kestrane.Kestrane(folder / "spots.img"))
        return kept[-1]

    makers = {
        "KT::Kestrane *": frame,
        "KT::KestraneException *": kestrane.KestraneException,
        "KT::PeakList *": kestrane.PeakList,
        "KT::PeakList const &": kestrane.PeakList,
        "KT::Profile *": kestrane.Profile,
        "Peak *": kestrane.Peak,
        "Peak": kestrane.Peak,
        "ProfPeak *": kestrane.ProfPeak,
        "float *": lambda: frame().getR(),
        "float &": lambda: frame().getR(),
        "float [3]": lambda: frame().getR(),
        "int *": lambda: frame().histogram(),
        "unsigned int *": lambda: frame().getImage(),
    }
    return lambda type_name: makers[type_name]() if type_name in makers else by_type[type_name][0]


def test_random_calls(frames, tmp_path, monkeypatch, capfd):
    for name in ("plain", "spots", "cut"):
        shutil.copy(frames[name], tmp_path / (name + ".img"))
    monkeypatch.chdir(tmp_path)  # cut-outs and JPEG files land here
    rng = random.Random(SEED)
    names = [n for n in TABLE if not n.endswith("_swigregister")]
    objects, values, by_type, special = make_pool(tmp_path)
    counts = {name: arities(name) for name in names}
    forms = {name: signatures(name, probe_sample(tmp_path, by_type)) for name in names}
    assert all(forms.values())
    base = len(objects)
    outcomes = {"result": 0, "error": 0}
    for call in range(CALLS):
        name = rng.choice(names)
        if forms[name] and rng.random() < 0.6:
            # Arguments of the right types: mostly the first, good one of
            # each type, else any, bad ones among them.
            args = [by_type[t][0] if rng.random() < 0.7 else rng.choice(by_type[t]) for t in rng.choice(forms[name])]
        else:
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
        if call % 500 == 499:
            # Fresh objects now and then: the random deletes and loads wear
            # the good ones out.  The old ones die here, owners deleting.
            objects, values, by_type, special = make_pool(tmp_path)
            base = len(objects)
            capfd.readouterr()
    del objects, by_type
    gc.collect()
    capfd.readouterr()
    assert outcomes["result"] > 500 and outcomes["error"] > 5000, outcomes
    # Alive and answering.
    assert kestrane.Kestrane(tmp_path / "plain.img").getWidth() == 64
