"""Argument conversions, their messages, overloads and result types."""

import math
import re

import pytest

import kestrane
import lib_Kestrane as L


@pytest.fixture
def objects(frame):
    peaks = kestrane.PeakList()
    peaks.add(1.0, 2.0, 3.0)
    return {"frame": frame, "peaks": peaks, "peak": peaks.get(0), "profpeak": kestrane.ProfPeak()}


def resolve(args, objects):
    return tuple(objects[a[1:]] if isinstance(a, str) and a.startswith("@") else a for a in args)


# (function, arguments ("@name" is a fixture object), exception, message)
FAILURES = [
    ("Kestrane_getWidth", ("a str",), TypeError, "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *'"),
    ("Kestrane_getWidth", ("@peaks",), TypeError, "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *'"),
    ("Kestrane_setBeamX", ("@frame", 1e39), OverflowError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setBeamX", ("@frame", -1e39), OverflowError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    # Just beyond the single-precision bound, and the infinities.
    ("Kestrane_setBeamX", ("@frame", math.nextafter(3.4028235e38, math.inf)), OverflowError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setBeamX", ("@frame", math.nextafter(-3.4028235e38, -math.inf)), OverflowError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setBeamX", ("@frame", math.inf), OverflowError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setBeamX", ("@frame", -math.inf), OverflowError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setBeamX", ("@frame", "1.0"), TypeError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setBeamX", ("@frame", 10 ** 400), TypeError, "in method 'Kestrane_setBeamX', argument 2 of type 'float'"),
    ("Kestrane_setWidth", ("@frame", 2.5), TypeError, "in method 'Kestrane_setWidth', argument 2 of type 'int'"),
    ("Kestrane_setWidth", ("@frame", 2 ** 31), TypeError, "in method 'Kestrane_setWidth', argument 2 of type 'int'"),
    ("Kestrane_setWidth", ("@frame", None), TypeError, "in method 'Kestrane_setWidth', argument 2 of type 'int'"),
    ("ProfPeak_intensity_set", ("@profpeak", -1), OverflowError, "in method 'ProfPeak_intensity_set', argument 2 of type 'unsigned int'"),
    ("ProfPeak_intensity_set", ("@profpeak", 2 ** 32), OverflowError, "in method 'ProfPeak_intensity_set', argument 2 of type 'unsigned int'"),
    # Beyond what a 64-bit Python 2 int held: the rule of a long.
    ("ProfPeak_intensity_set", ("@profpeak", -2 ** 64), TypeError, "in method 'ProfPeak_intensity_set', argument 2 of type 'unsigned int'"),
    ("ProfPeak_intensity_set", ("@profpeak", 2 ** 64), TypeError, "in method 'ProfPeak_intensity_set', argument 2 of type 'unsigned int'"),
    ("Kestrane_gain", ("@frame", 1), TypeError, "Kestrane_gain() takes exactly 1 argument (2 given)"),
    ("machineBigEndian", (1,), TypeError, "machineBigEndian() takes exactly 0 arguments (1 given)"),
    ("Peak_swigregister", (), TypeError, "function takes at least 1 argument (0 given)"),
    ("Peak_swigregister", (kestrane.Peak, kestrane.Peak), TypeError, "function takes at most 1 argument (2 given)"),
    ("Kestrane_getPixelAt", ("@frame", 1), TypeError, "Kestrane_getPixelAt() takes exactly 3 arguments (2 given)"),
    ("guessFormat", ("frame.img",), TypeError, "in method 'guessFormat', argument 1 of type 'string'"),
    ("Kestrane_loadCompressedImage", ("@frame", "x"), TypeError, "in method 'Kestrane_loadCompressedImage', argument 2 of type 'string'"),
    ("PeakList_add", ("@peaks", None), ValueError, "invalid null reference in method 'PeakList_add', argument 2 of type 'Peak'"),
    # None picks the frame form, whose search answers with its own message.
    ("new_PeakList", (None,), kestrane.KestraneError, "NULL image"),
    ("Kestrane_jpeg", ("@frame", None), ValueError, "invalid null reference in method 'Kestrane_jpeg', argument 2 of type 'string'"),
    ("fitCircle", (0.0, 0.0, 1.0, 0.0, 0.0, 1.0, None, None, None), ValueError, "invalid null reference in method 'fitCircle', argument 7 of type 'float &'"),
    ("Peak_p_set", ("@peak", None), ValueError, "invalid null reference in variable 'p' of type 'float [3]'"),
    ("Kestrane_setOscAxis", ("@frame", 5), TypeError, "in method 'Kestrane_setOscAxis', argument 2 of type 'char *'"),
    ("Kestrane_setOscAxis", ("@frame", "phi\0x"), ValueError, "in method 'Kestrane_setOscAxis', argument 2 of type 'char *'"),
]


@pytest.mark.parametrize("name, args, error, message", FAILURES)
def test_conversion_failures(objects, name, args, error, message):
    function = getattr(L, name)
    with pytest.raises(error) as caught:
        function(*resolve(args, objects))
    assert str(caught.value) == message


OVERLOADS = [
    ("Kestrane_radial", ("@frame", 1, 2), ["radial()", "radial(int)"]),
    ("Kestrane_jpeg", ("@frame", "out.jpg"),
     ["jpeg(string)", "jpeg(string,int)", "jpeg(string,int,int)", "jpeg(string,int,int,bool)"]),
    ("atPos", (0,), ["atPos(int,int *)", "atPos(int,unsigned int *)", "atPos(int,unsigned short *)", "atPos(int,float *)"]),
    ("new_Kestrane", (1,), ["KT::Kestrane()", "KT::Kestrane(char *)"]),
    ("PeakList_add", ("@peaks", 1.0, 2.0, 1e39), ["add(float,float,float)", "add(Peak)"]),
    ("PeakList_remove", ("@peaks", "x"), ["remove(int)", "remove(float,float,float,float)"]),
    ("byteSwap", ("@frame",), ["KT::byteSwap(unsigned short *)", "KT::byteSwap(unsigned int *)"]),
    ("new_KestraneException", ("message",), ["KT::KestraneException()", "KT::KestraneException(string)"]),
    ("Kestrane_loadCompressed", ("@frame", "a", "b"), ["loadCompressed(string)", "loadCompressed(string,string)"]),
    ("PeakList_find", ("@peaks",), ["find(KT::Kestrane *)", "find(KT::Kestrane *,int)", "find(KT::Kestrane *,int,float)"]),
    ("new_Profile", (1, 2), ["KT::Profile()", "KT::Profile(KT::Kestrane *,int,int,int,int)"]),
]


@pytest.mark.parametrize("name, args, prototypes", OVERLOADS)
def test_no_matching_overload_lists_the_prototypes(objects, name, args, prototypes):
    with pytest.raises(NotImplementedError) as caught:
        getattr(L, name)(*resolve(args, objects))
    text = str(caught.value)
    lines = text.split("\n")
    assert lines[0] == "Wrong number of arguments for overloaded function '%s'." % name
    assert lines[1].startswith("  ") and lines[1].endswith(":")
    assert lines[2:] == ["    " + p for p in prototypes] + [""]


def test_numbers_convert_by_kind(frame):
    L.Kestrane_setBeamX(frame, 5)
    assert L.Kestrane_getBeamX(frame) == 5.0 and isinstance(L.Kestrane_getBeamX(frame), float)
    L.Kestrane_setBeamX(frame, True)
    assert L.Kestrane_getBeamX(frame) == 1.0
    L.Kestrane_setWidth(frame, -2 ** 31)
    assert L.Kestrane_getWidth(frame) == -2 ** 31
    record = L.new_ProfPeak()
    L.ProfPeak_intensity_set(record, 4294967295)
    assert L.ProfPeak_intensity_get(record) == 4294967295
    L.ProfPeak_posX_set(record, True)
    assert L.ProfPeak_posX_get(record) == 1
    L.delete_ProfPeak(record)


FLT_MAX = 3.4028234663852886e38


# The bound 3.4028235e38 is inclusive on both sides; what lies between it
# and the largest float is stored as the largest float.
@pytest.mark.parametrize("value, stored", [
    (FLT_MAX, FLT_MAX),
    (-FLT_MAX, -FLT_MAX),
    (3.4028235e38, FLT_MAX),
    (-3.4028235e38, -FLT_MAX),
    (int(3.4028235e38), FLT_MAX),
    (1e-46, 0.0),                  # below the smallest float: no error
])
def test_floats_up_to_the_single_precision_bound(value, stored):
    peak = kestrane.Peak()
    L.Peak_x_set(peak, value)
    assert L.Peak_x_get(peak) == stored
    peaks = kestrane.PeakList()    # the overload test uses the same bound
    L.PeakList_add(peaks, value, -value, 0.0)
    assert (L.Peak_x_get(L.PeakList_get(peaks, 0)), L.Peak_y_get(L.PeakList_get(peaks, 0))) == (stored, -stored)


def test_nan_is_within_no_bound_and_passes():
    peak = kestrane.Peak()
    L.Peak_x_set(peak, math.nan)
    assert math.isnan(L.Peak_x_get(peak))


def test_bool_and_char_results(frame):
    assert L.machineBigEndian() is False
    assert L.Kestrane_isOriginalImg(frame) is True
    assert L.Kestrane_getFormat(frame) == "SMV"
    L.Kestrane_setOscAxis(frame, "omega")
    assert L.Kestrane_getOscAxis(frame) == "omega"
    L.Kestrane_setOscAxis(frame, b"kappa")
    assert L.Kestrane_getOscAxis(frame) == "kappa"


def test_texts_that_are_not_utf8_survive(frame):
    L.Kestrane_setOscAxis(frame, b"ph\xffi")
    text = L.Kestrane_getOscAxis(frame)
    assert text == "ph\udcffi"
    L.Kestrane_setOscAxis(frame, text)  # back through the file-system encoding
    assert L.Kestrane_getOscAxis(frame) == text


def test_string_objects_are_owned_copies():
    message = L.KestraneException_getMessage(L.new_KestraneException())
    assert repr(message).startswith("<Swig Object of type 'string *'")
    assert message.own() is True
    message.disown()


def test_overloads_choose_by_count_and_type(objects):
    peaks = objects["peaks"]
    L.PeakList_add(peaks, 4, 5, 6)                 # ints pass as floats
    L.PeakList_add(peaks, objects["peak"])         # the record form copies
    assert L.PeakList_length(peaks) == 3
    assert L.Peak_x_get(L.PeakList_get(peaks, 2)) == 1.0
    assert L.PeakList_remove(peaks, 100.0, 0.0, 0.0, 0.0) >= 0  # the ring form returns a count
    assert L.PeakList_remove(peaks, 0) is None if L.PeakList_length(peaks) else True
