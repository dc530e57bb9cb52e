"""Pointer objects: texts, comparison, ownership, chains, "this" lookup,
registration of proxy classes and the death of owned objects."""

import gc
import re
import struct
import sys
import types
import weakref

import pytest

import kestrane
import kestrane_second
import lib_Kestrane as L


def test_repr_str_and_int_of_a_frame(raw_frame):
    address = int(raw_frame)
    assert repr(raw_frame) == "<Swig Object of type 'KT::Kestrane *' at 0x%x>" % address
    # The handle text: all 8 bytes of the address, least significant first.
    assert str(raw_frame) == "_" + struct.pack("<Q", address).hex() + "_p_KT__Kestrane"
    assert len(str(raw_frame)) == 1 + 16 + len("_p_KT__Kestrane")
    assert hex(raw_frame) == "0x%x" % address
    assert raw_frame.__index__() == address
    assert type(raw_frame).__name__ == "PySwigObject"
    assert "pointer" in type(raw_frame).__doc__


@pytest.mark.parametrize("method, doc", [
    ("disown", "releases ownership of the pointer"),
    ("acquire", "aquires ownership of the pointer"),
    ("own", "returns/sets ownership of the pointer"),
    ("append", "appends another 'this' object"),
    ("next", "returns the next 'this' object"),
    ("__repr__", "returns object representation"),
])
def test_method_doc_strings(raw_frame, method, doc):
    assert getattr(type(raw_frame), method).__doc__ == doc


def test_pointer_objects_cannot_be_made_from_python(raw_frame):
    with pytest.raises(TypeError):
        type(raw_frame)()


def test_equality_by_address_across_types(frame):
    pixels = frame.getImage()
    again = frame.getImage()
    assert pixels == again and pixels is not again
    assert hash(pixels) == hash(again)
    # The same address under another type: equal, the types play no part.
    as_floats = kestrane_second.retyped(frame.this, 7)
    assert repr(as_floats).startswith("<Swig Object of type 'float *'")
    assert as_floats == frame.this and hash(as_floats) == hash(frame.this)
    r, s = frame.getR(), frame.getS()
    assert (r < s) == (int(r) < int(s))
    assert (r != s) and not (r == s)
    assert (frame.this == 5) is False


def test_own_disown_acquire(raw_frame):
    assert raw_frame.own() is True
    raw_frame.disown()
    assert raw_frame.own() is False
    raw_frame.acquire()
    assert raw_frame.own(0) is True
    assert raw_frame.own(1) is False
    assert raw_frame.own() is True
    with pytest.raises(TypeError):
        raw_frame.own(1, 2)


def test_append_and_next(raw_frame):
    other = L.new_Peak()
    assert raw_frame.next() is None
    raw_frame.append(other)
    assert raw_frame.next() is other
    assert repr(raw_frame) == ("<Swig Object of type 'KT::Kestrane *' at 0x%x>"
                               "<Swig Object of type 'Peak *' at 0x%x>" % (int(raw_frame), int(other)))
    with pytest.raises(TypeError):
        raw_frame.append("not a pointer")
    assert raw_frame.next() is other
    # A chain converts for any of its types: the peak is found behind the frame.
    L.Peak_x_set(raw_frame, 4.5)
    assert L.Peak_x_get(other) == 4.5
    # A chain that loops back fails the conversion instead of hanging.
    other.append(raw_frame)
    with pytest.raises(TypeError):
        L.Profile_getLength(raw_frame)
    other.append(L.new_Peak())  # breaks the loop again


def test_leak_line_for_a_dropped_string(capsys, frames):
    text = L.KestraneException_getMessage(L.new_KestraneException())
    capsys.readouterr()
    del text
    gc.collect()
    assert capsys.readouterr().out == \
        "swig/python detected a memory leak of type 'string *', no destructor found.\n"


def test_a_disowned_object_dies_silently(capsys):
    text = L.KestraneException_getMessage(L.new_KestraneException())
    assert text.own() is True
    text.disown()
    capsys.readouterr()
    del text
    assert capsys.readouterr().out == ""


class Tracked:
    """A proxy class whose destroy callable counts its calls."""
    destroyed = []

    def _destroy(pointer):
        Tracked.destroyed.append(int(pointer))
        L.delete_Kestrane(pointer)

    __swig_destroy__ = _destroy


def test_owned_frame_destroyed_once_when_its_proxy_dies():
    L.Kestrane_swigregister(Tracked)
    try:
        Tracked.destroyed.clear()
        this = L.new_Kestrane()
        address = int(this)
        instance = L.Kestrane_getR  # any non-owning result
        proxy = object.__new__(Tracked)
        proxy.this = this
        r = L.Kestrane_getR(proxy)
        del this
        assert sys.getrefcount(proxy.this) == 3  # the dictionary's, the expression's, the call's
        del proxy
        gc.collect()
        assert Tracked.destroyed == [address]
        # Its storage went with it.
        with pytest.raises(ValueError, match="deleted"):
            L.atPos(0, r)
        del instance
    finally:
        L.Kestrane_swigregister(kestrane.Kestrane)


def test_disowned_frame_survives_its_proxy():
    L.Kestrane_swigregister(Tracked)
    try:
        Tracked.destroyed.clear()
        proxy = object.__new__(Tracked)
        proxy.this = L.new_Kestrane()
        proxy.this.disown()
        kept = L.Kestrane_getR(proxy)
        del proxy
        gc.collect()
        assert Tracked.destroyed == []
        assert isinstance(L.atPos(0, kept), float)
    finally:
        L.Kestrane_swigregister(kestrane.Kestrane)


def test_delete_clears_ownership_and_the_later_death_deletes_nothing(capsys):
    this = L.new_Peak()
    L.delete_Peak(this)
    assert this.own() is False
    capsys.readouterr()
    del this
    assert capsys.readouterr().out == ""


def test_a_class_without_destroy_callable_leaks_loudly(capsys):
    class Bare:
        pass
    L.Profile_swigregister(Bare)
    try:
        capsys.readouterr()
        pointer = L.new_Profile()
        del pointer
        assert "memory leak of type 'KT::Profile *'" in capsys.readouterr().out
    finally:
        L.Profile_swigregister(kestrane.Profile)


def test_registration_takes_exactly_one_argument():
    with pytest.raises(TypeError):
        L.Peak_swigregister()
    with pytest.raises(TypeError):
        L.Peak_swigregister(kestrane.Peak, kestrane.Peak)


def test_registration_makes_later_results_instances_of_the_new_class():
    class Other:
        __swig_destroy__ = L.delete_Peak
    peaks = kestrane.PeakList()
    peaks.add(1.0, 2.0, 3.0)
    L.Peak_swigregister(Other)
    try:
        assert type(peaks.get(0)) is Other
    finally:
        L.Peak_swigregister(kestrane.Peak)
    assert type(peaks.get(0)) is kestrane.Peak
    # The instance was made without running a constructor: no new peak.
    assert len(peaks) == 1


def test_new_functions_give_bare_pointer_objects_other_results_instances():
    assert type(L.new_PeakList()).__name__ == "PySwigObject"
    peaks = kestrane.PeakList()
    peaks.add(1.0, 2.0, 3.0)
    assert type(peaks.get(0)) is kestrane.Peak
    assert peaks.get(0).this.own() is False
    popped = peaks.pop(0)
    assert type(popped) is kestrane.Peak and popped.thisown is True


class Holder:
    """Not a proxy class: "this" reached through attributes."""
    def __init__(self, this):
        self.this = this


class PropertyHolder:
    def __init__(self, inner):
        self._inner = inner

    @property
    def this(self):
        return self._inner


def test_this_lookup_through_dictionaries_properties_and_chains(frame):
    assert L.Kestrane_getWidth(Holder(frame.this)) == 64
    assert L.Kestrane_getWidth(Holder(frame)) == 64            # a "this" with a "this"
    assert L.Kestrane_getWidth(Holder(Holder(frame))) == 64
    assert L.Kestrane_getWidth(PropertyHolder(frame)) == 64    # found by attribute lookup
    # Instance dictionaries the type places itself: at a fixed offset, after
    # the items of a variable-size object, and one without "this" whose
    # class offers it.
    assert L.Kestrane_getWidth(types.SimpleNamespace(this=frame.this)) == 64
    Counted = type("Counted", (int,), {})
    counted = Counted(10 ** 30)
    counted.this = frame
    assert L.Kestrane_getWidth(counted) == 64
    ClassThis = type("ClassThis", (types.SimpleNamespace,), {"this": frame.this})
    assert L.Kestrane_getWidth(ClassThis(other=1)) == 64
    with pytest.raises(TypeError):
        L.Kestrane_getWidth(types.SimpleNamespace(that=frame.this))
    loop = Holder(None)
    loop.this = loop                                           # a cycle fails, it does not hang
    with pytest.raises(TypeError):
        L.Kestrane_getWidth(loop)


def test_weak_reference_proxies(frame):
    proxy = weakref.proxy(frame)
    assert L.Kestrane_getWidth(proxy) == 64
    doomed = kestrane.Kestrane()
    dead = weakref.proxy(doomed)
    del doomed
    gc.collect()
    with pytest.raises(TypeError, match=re.escape("argument 1 of type 'KT::Kestrane *'")):
        L.Kestrane_getWidth(dead)


def test_results_keep_no_stray_references(frame):
    before = sys.getrefcount(frame), sys.getrefcount(frame.this)
    for _ in range(1000):
        L.Kestrane_getWidth(frame)
        L.Kestrane_getPixelAt(frame, 1, 1)
        L.Kestrane_getFormat(frame)
        try:
            L.Kestrane_getPixelAt(frame, 1000, 1)
        except kestrane.KestraneError:
            pass
    assert (sys.getrefcount(frame), sys.getrefcount(frame.this)) == before


def test_a_destroy_callable_that_takes_ownership_of_its_argument():
    class Grabbing:
        calls = []

        def __swig_destroy__(pointer):
            Grabbing.calls.append(int(pointer))
            pointer.acquire()   # and drops it: nothing may destroy again

    L.Peak_swigregister(Grabbing)
    try:
        peak = L.new_Peak()
        address = int(peak)
        del peak
        gc.collect()
        assert Grabbing.calls == [address]
    finally:
        L.Peak_swigregister(kestrane.Peak)


def test_a_long_chain_dies_without_exhausting_the_stack(frame):
    head = frame.getR()
    link = head
    for _ in range(300_000):
        following = frame.getS()
        link.append(following)
        link = following
    del link, following
    del head  # each link's death must not nest the next one's
    gc.collect()
    assert frame.getWidth() == 64


def test_owned_objects_in_a_ring_of_chains_are_destroyed_by_the_collector():
    L.Kestrane_swigregister(Tracked)
    try:
        Tracked.destroyed.clear()
        first, second = L.new_Kestrane(), L.new_Kestrane()
        addresses = sorted([int(first), int(second)])
        first.append(second)
        second.append(first)
        del first, second
        gc.collect()
        assert sorted(Tracked.destroyed) == addresses
    finally:
        L.Kestrane_swigregister(kestrane.Kestrane)


@pytest.mark.parametrize("width, readable", [(1000, 64 * 48), (10, 10 * 48), (64, 64 * 48)])
def test_frame_pixels_are_width_by_height_at_most_the_buffer(frame, width, readable):
    frame.setWidth(width)
    pixels = frame.getImage()
    kestrane.atPos(readable - 1, pixels)
    with pytest.raises(IndexError):
        kestrane.atPos(readable, pixels)


def test_packed_data_objects():
    small = kestrane_second.newPacked(b"\x01\xab")
    assert type(small).__name__ == "PySwigPacked"
    assert str(small) == "_01ab_p_KT__Kestrane"
    assert repr(small) == "<Swig Packed at _01ab_p_KT__Kestrane>"
    # Ordered by size first, then by the bytes.
    assert small == kestrane_second.newPacked(b"\x01\xab")
    assert small < kestrane_second.newPacked(b"\x02\x00") < kestrane_second.newPacked(b"\x00\x00\x00")
    # Past the 1024-byte text only the type's name is shown.
    large = kestrane_second.newPacked(bytes(512))
    assert (str(large), repr(large)) == ("_p_KT__Kestrane", "<Swig Packed _p_KT__Kestrane>")
    assert str(kestrane_second.newPacked(bytes(511))).startswith("_" + "00" * 511)
