"""What the module refuses before the library runs: None where an object is
needed, deleted objects and their storage, array bounds and sizes."""

import gc

import pytest

import kestrane
import lib_Kestrane as L


# None where the library would dereference it: ValueError, never a crash.
@pytest.mark.parametrize("name, args, argument, type_name", [
    ("Kestrane_getWidth", (None,), 1, "KT::Kestrane *"),
    ("Kestrane_getPixelAt", (None, 0, 0), 1, "KT::Kestrane *"),
    ("Peak_x_get", (None,), 1, "Peak *"),
    ("ProfPeak_intensity_get", (None,), 1, "ProfPeak *"),
    ("PeakList_length", (None,), 1, "KT::PeakList *"),
    ("Profile_getIntensities", (None,), 1, "KT::Profile *"),
    ("KestraneException_getMessage", (None,), 1, "KT::KestraneException *"),
    ("atPos", (0, None), 2, "int *"),
])
def test_none_where_an_object_is_needed(name, args, argument, type_name):
    with pytest.raises(ValueError) as caught:
        getattr(L, name)(*args)
    assert str(caught.value) == "invalid null reference in method '%s', argument %d of type '%s'" % (
        name, argument, type_name)


def test_none_that_the_library_answers_itself(frame):
    with pytest.raises(kestrane.KestraneError, match="NULL image"):
        L.PeakList_find(L.new_PeakList(), None)
    with pytest.raises(kestrane.KestraneError, match=r"NULL frame \(other\)"):
        L.Kestrane_sum(frame, None)
    with pytest.raises(kestrane.KestraneError, match="isInsideQuad: NULL pointer"):
        L.isInsideQuad(None, 0, 0)


def test_none_that_does_nothing():
    assert L.delete_Kestrane(None) is None
    assert L.Peak_x_set(None, 1.0) is None
    assert L.ProfPeak_posX_set(None, 1) is None


@pytest.mark.parametrize("delete, make, use", [
    (L.delete_Kestrane, L.new_Kestrane, L.Kestrane_getWidth),
    (L.delete_Peak, L.new_Peak, L.Peak_x_get),
    (L.delete_PeakList, L.new_PeakList, L.PeakList_length),
    (L.delete_Profile, L.new_Profile, L.Profile_getLength),
    (L.delete_ProfPeak, L.new_ProfPeak, L.ProfPeak_posX_get),
    (L.delete_KestraneException, L.new_KestraneException, L.KestraneException_getMessage),
])
def test_deleted_objects_are_refused(delete, make, use):
    this = make()
    delete(this)
    with pytest.raises(ValueError, match="was deleted"):
        use(this)
    with pytest.raises(ValueError, match="was deleted"):
        delete(this)  # deleting twice


def test_storage_of_a_deleted_or_reloaded_owner(frames):
    frame = L.new_Kestrane(str(frames["plain"]))
    pixels = L.Kestrane_getImage(frame)
    L.Kestrane_load(frame, str(frames["spots"]))  # a larger pixel buffer in place of the first
    with pytest.raises(ValueError, match="has replaced that storage"):
        L.atPos(0, pixels)
    pixels, vector = L.Kestrane_getImage(frame), L.Kestrane_getR(frame)
    assert L.atPos(96 * 96 - 1, pixels) == 20
    L.delete_Kestrane(frame)
    for array in (pixels, vector):
        with pytest.raises(ValueError, match="deleted"):
            L.atPos(0, array)

    peaks = L.new_PeakList()
    L.PeakList_add(peaks, 1.0, 2.0, 3.0)
    peak = L.PeakList_get(peaks, 0)
    L.PeakList_clear(peaks)
    with pytest.raises(ValueError):
        L.Peak_x_get(peak)
    L.delete_PeakList(peaks)


def test_a_peak_inside_a_list_cannot_be_deleted():
    peaks = kestrane.PeakList()
    peaks.add(1.0, 2.0, 3.0)
    with pytest.raises(ValueError, match="held by another object"):
        L.delete_Peak(peaks[0])
    assert peaks[0].x == 1.0


@pytest.mark.parametrize("getter, length", [
    (L.Kestrane_getR, 3),
    (L.Kestrane_histogram, 17),
    (L.Kestrane_asymmetry, 18),
    (L.Kestrane_radial, 17),
    (lambda f: L.Kestrane_radial(f, 4), 5),
    (L.Kestrane_getImage, 64 * 48),
])
def test_atpos_bounds(frame, getter, length):
    array = getter(frame)
    L.atPos(length - 1, array)
    for index in (length, -1, 2 ** 31 - 1):
        with pytest.raises(IndexError):
            L.atPos(index, array)


def test_atpos_reads_unsigned_pixels_as_signed(frames):
    low, high = (L.new_Kestrane(str(frames["plain"])) for _ in range(2))
    L.Kestrane_sum(high, low)   # 40
    L.Kestrane_diff(low, high)  # 20 - 40, modulo 2**32
    assert L.atPos(0, L.Kestrane_getImage(low)) == -20
    L.delete_Kestrane(low)
    L.delete_Kestrane(high)


def short_line(frame, kept=[]):
    kept.append(kestrane.Profile(frame, 0, 0, 5, 0))  # kept alive with its samples
    return kept[-1]


# Arrays this module handed out, too small for what the operation reads or
# writes through them: refused before the library runs.
@pytest.mark.parametrize("call, argument", [
    (lambda f: L.enlargeImage(f.getImage(), 64, 48, 2, f.getImage()), 5),
    (lambda f: L.reduceImage(f.getImage(), 64, 96, 1, f.getImage()), 1),
    (lambda f: L.writeJpegImage(f.getImage(), 1000, 1000, 85, True, "never.jpg"), 1),
    (lambda f: L.Peak_p_set(kestrane.Peak(), L.Kestrane_radial(f, 1)), 2),
    (lambda f: L.Kestrane_setImage(f, short_line(f).getIntensities()), 2),
])
def test_arrays_too_small_for_the_operation(frame, call, argument):
    with pytest.raises(ValueError, match="argument %d of type .* holds" % argument):
        call(frame)
