"""What the module refuses before the library runs: None where an object is
needed, deleted objects and their storage, array bounds and sizes."""

import gc
import subprocess
import sys
import textwrap

import pytest

import kestrane
import kestrane_second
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


def run_alone(script):
    """Runs a script in an interpreter of its own (what it tries could take
    the test's interpreter down) and gives what it printed."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True,
                          timeout=240)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout


def test_a_python_class_named_like_pointer_objects_is_no_pointer_object():
    # Same name and instance size as a pointer object, but its slots hold
    # Python objects.
    out = run_alone("""
        import kestrane, lib_Kestrane as L
        Fake = type("PySwigObject", (), {"__slots__": ("a", "b", "c", "d")})
        fake = Fake()
        fake.a, fake.b, fake.c, fake.d = 1, "text", 3, 4
        assert Fake.__basicsize__ == type(L.new_Peak()).__basicsize__
        try:
            L.Kestrane_getWidth(fake)
        except TypeError as e:
            print(e)
        """)
    assert out == "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *'\n"


def test_a_slot_descriptor_of_another_class_is_not_read_as_this(frame):
    class Owner:
        __slots__ = ("first", "this")

    class Borrower:
        __slots__ = ("x", "y")       # "y" lies where Owner keeps "this"
        this = Owner.__dict__["this"]

    value = Borrower()
    value.x, value.y = None, frame.this
    with pytest.raises(TypeError):
        value.this                   # the descriptor does not apply here ...
    with pytest.raises(TypeError, match="argument 1 of type 'KT::Kestrane \\*'"):
        L.Kestrane_getWidth(value)   # ... so there is no "this" to find


class DeletesOnLookup:
    """A "this" that runs Python code: it deletes or reloads another
    argument of the same call before handing over its own object."""

    def __init__(self, action, this):
        self.action, self.inner = action, this

    @property
    def this(self):
        self.action()
        return self.inner


def test_an_argument_deleted_while_a_later_one_is_looked_up(frames):
    first, second = kestrane.Kestrane(frames["plain"]), kestrane.Kestrane(frames["plain"])
    with pytest.raises(ValueError, match="argument 1 of type 'KT::Kestrane \\*' was deleted"):
        L.Kestrane_sum(first, DeletesOnLookup(first.delete, second))

    frame = kestrane.Kestrane(frames["plain"])
    pixels = frame.getImage()
    copy = second.getImage()
    reload = DeletesOnLookup(lambda: frame.load(frames["spots"]), copy)  # frees the first pixels
    with pytest.raises(ValueError, match="argument 1 of type 'unsigned int \\*' points into"):
        L.enlargeImage(pixels, 2, 2, 1, reload)


# Another module's pointer object for one of this module's live addresses
# under another type (kestrane_second.retyped relabels a pointer): refused
# as a failed conversion, never given to the library.
@pytest.mark.parametrize("make, type_index, call, argument, type_name", [
    (lambda f: L.new_PeakList(), 0, lambda p: L.Kestrane_getWidth(p), 1, "KT::Kestrane *"),
    (lambda f: f, 2, lambda p: L.delete_PeakList(p), 1, "KT::PeakList *"),
    (lambda f: L.new_Peak(), 5, lambda p: L.ProfPeak_intensity_set(p, 1), 1, "ProfPeak *"),
    (lambda f: L.Kestrane_getR(f), 8, lambda p: L.atPos(100000, p), 2, "int *"),
    (lambda f: L.Kestrane_getImage(f), 12, lambda p: L.byteSwap(p), 1, "unsigned short *"),
    (lambda f: L.Kestrane_getImage(f), 9, lambda p: L.new_KestraneException(p), 1, "string"),
    (lambda f: L.Kestrane_getImage(f), 6, lambda p: L.new_Kestrane(p), 1, "char *"),
])
def test_relabelled_pointers_of_another_module(raw_frame, make, type_index, call, argument, type_name):
    import kestrane_second
    source = make(raw_frame)  # kept: an owned pointer object dropped would delete its object
    relabelled = kestrane_second.retyped(source, type_index)
    with pytest.raises(TypeError) as caught:
        call(relabelled)
    assert str(caught.value).endswith("argument %d of type '%s'" % (argument, type_name))
    assert L.Kestrane_getWidth(raw_frame) == 64


class Holder:
    """Stands for an array under "this", which sends atPos the generic way
    (every form tried in turn) instead of reading the array directly."""

    def __init__(self, array):
        self.this = array


def outcome(call):
    try:
        return ("value", call())
    except Exception as failure:  # the class and the text are what is compared
        return (type(failure).__name__, str(failure))


def deleted_vector(frames):
    doomed = L.new_Kestrane(str(frames["plain"]))
    vector = L.Kestrane_getR(doomed)
    L.delete_Kestrane(doomed)
    return vector


def stale_pixels(frames):
    reloaded = L.new_Kestrane(str(frames["plain"]))
    pixels = L.Kestrane_getImage(reloaded)
    L.Kestrane_load(reloaded, str(frames["spots"]))
    return pixels


IN_RANGE, PAST, NO_INT = "in range", "past the end", "no int"
# (array, its length, whether the module knows that length, the error every
# position that is an int meets, if any).  An array of another module has
# no length here: only positions inside it are read.
ARRAYS = {
    "int *": (lambda frame, frames: L.Kestrane_histogram(frame), 17, True, None),
    "unsigned int *": (lambda frame, frames: L.Kestrane_getImage(frame), 64 * 48, True, None),
    "float * in the frame": (lambda frame, frames: L.Kestrane_getR(frame), 3, True, None),
    "float * of the library": (lambda frame, frames: L.Kestrane_radial(frame, 4), 5, True, None),
    "unsigned short * of another module": (
        lambda frame, frames: kestrane_second.newShorts([7, 0xffff]), 2, False, None),
    "float vector relabelled int * by another module": (
        lambda frame, frames: kestrane_second.retyped(L.Kestrane_getR(frame), 8), 3, True, "TypeError"),
    "deleted": (lambda frame, frames: deleted_vector(frames), 3, True, "ValueError"),
    "stale": (lambda frame, frames: stale_pixels(frames), 64 * 48, True, "ValueError"),
    "None": (lambda frame, frames: None, 0, True, "ValueError"),
}


def positions(length, known):
    yield from ((p, IN_RANGE) for p in (0, length - 1, True) if 0 <= p < length)
    yield from ((p, PAST) for p in (-1, -2 ** 31))
    if known:
        yield from ((p, PAST) for p in (length, 2 ** 31 - 1))
    yield from ((p, NO_INT) for p in (2 ** 31, -2 ** 31 - 1, 1.5, "0", None))


@pytest.mark.parametrize("name", ARRAYS)
def test_atpos_reads_directly_what_the_generic_path_reads(frame, frames, name):
    make, length, known, refusal = ARRAYS[name]
    array = make(frame, frames)
    for position, kind in positions(length, known):
        direct = outcome(lambda: L.atPos(position, array))
        generic = outcome(lambda: L.atPos(position, Holder(array) if array is not None else None))
        assert direct == generic, (name, position)
        expected = {IN_RANGE: "value", PAST: "IndexError", NO_INT: "NotImplementedError"}[kind]
        if refusal and kind != NO_INT:
            expected = refusal
        assert direct[0] == expected, (name, position, direct)
