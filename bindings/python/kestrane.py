"""Frames of X-ray area detectors, from Python.

A thin layer of classes over the extension module ``lib_Kestrane``: one class
per library class (Kestrane, KestraneException, PeakList, Peak, Profile,
ProfPeak) whose methods carry the library's names and forward to the module's
functions with the instance as the first argument.

    >>> import kestrane
    >>> frame = kestrane.Kestrane("frame.img")
    >>> frame.getWidth(), frame.getHeight()
    >>> peaks = kestrane.PeakList()
    >>> peaks.find(frame, 20)
    >>> [(p.x, p.y, p.intensity) for p in peaks]

An instance owns the library object its constructor made and deletes it when
it dies (or at the end of a ``with`` block).  Objects that another object
hands out (the peaks of a list, the peaks of a profile) are views into it and
own nothing.  Arrays (vectors, pixels, histograms) are pointer objects read
with ``atPos(index, array)``.  Library failures raise ``KestraneError``.
"""

import operator
import os

import lib_Kestrane as _lib
from lib_Kestrane import KestraneError, atPos

__all__ = [
    "Kestrane", "KestraneException", "PeakList", "Peak", "Profile", "ProfPeak",
    "KestraneError", "atPos",
    "guessFormat", "enlargeImage", "reduceImage", "downSample", "invertImage",
    "writeJpegImage", "machineBigEndian", "byteSwap", "fitCircle",
    "isInsideQuad", "isInsideTriangle",
]

# The free functions, as the module has them.
guessFormat = _lib.guessFormat
enlargeImage = _lib.enlargeImage
reduceImage = _lib.reduceImage
downSample = _lib.downSample
invertImage = _lib.invertImage
machineBigEndian = _lib.machineBigEndian
byteSwap = _lib.byteSwap
fitCircle = _lib.fitCircle
isInsideQuad = _lib.isInsideQuad
isInsideTriangle = _lib.isInsideTriangle


def _file_name(name):
    """A file name for the library: str and bytes as they are, any path-like
    object (pathlib.Path) through os.fspath."""
    if name is None or isinstance(name, (str, bytes)):
        return name
    return os.fspath(name)


def writeJpegImage(image, width, height, quality, optimise, filename):
    """Writes width x height pixels of image as a greyscale JPEG file."""
    _lib.writeJpegImage(image, width, height, quality, optimise, _file_name(filename))


def _forward(function, doc=None):
    """A method that calls a module function with the instance first."""
    def method(self, *args):
        return function(self, *args)
    method.__name__ = function.__name__.split("_", 1)[1]
    method.__qualname__ = method.__name__
    method.__doc__ = doc or "Calls lib_Kestrane.%s with the object first." % function.__name__
    return method


def _getter(function):
    """A method of the object alone (the common accessor case), without the
    cost of packing further arguments."""
    def method(self):
        return function(self)
    method.__name__ = function.__name__.split("_", 1)[1]
    method.__qualname__ = method.__name__
    method.__doc__ = "Calls lib_Kestrane.%s with the object." % function.__name__
    return method


def _add_methods(cls, prefix, getters, others):
    for name in getters.split():
        setattr(cls, name, _getter(getattr(_lib, prefix + name)))
    for name in others.split():
        setattr(cls, name, _forward(getattr(_lib, prefix + name)))


def _field(prefix, name):
    """A property over a record field; the module's own getter and setter
    functions serve as its accessors directly."""
    return property(getattr(_lib, "%s_%s_get" % (prefix, name)),
                    getattr(_lib, "%s_%s_set" % (prefix, name)),
                    doc="the %s field of the record" % name)


class _Proxy:
    """What every proxy class shares: the pointer object under "this",
    ownership, deletion and a ``with`` block."""

    # "this" in a slot of its own (the module reads it there directly);
    # instances keep a dictionary for whatever else a caller stores.
    __slots__ = ("this", "__dict__", "__weakref__")

    _delete = None  # the class's delete_ function
    _probe = None   # a cheap call on the object that fails once it is deleted

    def _adopt(self, this):
        self.this = this

    @property
    def thisown(self):
        """True while this instance owns (and will delete) the object."""
        return self.this.own()

    @thisown.setter
    def thisown(self, value):
        self.this.own(value)

    def delete(self):
        """Deletes the library object now; later calls on it raise ValueError."""
        type(self)._delete(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # What the instance still owns: not an object deleted already in
        # the block, nor one handed over (thisown = False) or held by another.
        this = getattr(self, "this", None)
        if this is not None and this.own():
            self.delete()
        return False

    def _alive(self):
        if type(self)._probe is None:
            return True
        try:
            type(self)._probe(self)
            return True
        except ValueError:
            return False

    def __repr__(self):
        this = getattr(self, "this", None)
        if this is None:
            return "<%s.%s (no object)>" % (__name__, type(self).__name__)
        if not self._alive():
            return "<%s.%s (deleted) at 0x%x>" % (__name__, type(self).__name__, int(this))
        return "<%s.%s %sat 0x%x%s>" % (__name__, type(self).__name__, self._describe(),
                                      int(this), "" if this.own() else ", not owned")

    def _describe(self):
        return ""


class Kestrane(_Proxy):
    """One detector frame: unsigned 32-bit pixels and the experiment header.

    Kestrane() makes an empty frame; Kestrane(filename) loads a file (str,
    bytes or a path-like object) in any of the supported formats.
    """

    __swig_destroy__ = _lib.delete_Kestrane
    _delete = _lib.delete_Kestrane
    _probe = _lib.Kestrane_getWidth

    def __init__(self, filename=None):
        if filename is None:
            self._adopt(_lib.new_Kestrane())
        else:
            self._adopt(_lib.new_Kestrane(_file_name(filename)))

    def constructor(self, filename=None):
        if filename is None:
            _lib.Kestrane_constructor(self)
        else:
            _lib.Kestrane_constructor(self, _file_name(filename))

    def load(self, fileName):
        _lib.Kestrane_load(self, _file_name(fileName))

    def loadHeader(self, fileName):
        _lib.Kestrane_loadHeader(self, _file_name(fileName))

    def _describe(self):
        name = self.getFilename()
        size = "%dx%d " % (self.getWidth(), self.getHeight())
        return (repr(name) + " " if name else "") + size


_add_methods(Kestrane, "Kestrane_",
             "destructor getWidth getHeight getBeamX getBeamY getWavelength getDistance "
             "getTwoTheta getOscStart getOscEnd getPixelX getPixelY getExposureTime "
             "getR getS getP getWarning getMessage getDate getSerialNo getFormat "
             "getManufacturer getFilename getOscAxis isOriginalImg regenerateHeader "
             "histogram asymmetry corner gain gainX gainY",
             "getPixelAt getImage setBeamX setBeamY setWavelength setDistance setTwoTheta "
             "setOscStart setOscEnd setOscAxis setPixelX setPixelY setExposureTime "
             "setImage setWidth setHeight min max diff sum loadCompressed "
             "loadCompressedImage radial resolRingRadius resolOnRadius autoMask jpeg")
_lib.Kestrane_swigregister(Kestrane)


class KestraneException(_Proxy):
    """The library's error object; getMessage() gives its message as an
    opaque ``string *`` pointer object (library failures themselves arrive
    as KestraneError)."""

    __swig_destroy__ = _lib.delete_KestraneException
    _delete = _lib.delete_KestraneException
    # (no probe: its one method makes a string copy for the caller)

    def __init__(self, *args):
        self._adopt(_lib.new_KestraneException(*args))


_add_methods(KestraneException, "KestraneException_", "getMessage", "")
_lib.KestraneException_swigregister(KestraneException)


class _Record(_Proxy):
    """A plain record of the library: its fields are properties."""

    _shown = ()     # the fields the repr shows
    _number = "%g"  # how it shows them

    def __init__(self):
        self._adopt(self._new())

    def __repr__(self):
        if not self._alive():
            return _Proxy.__repr__(self)
        return "%s(%s)" % (type(self).__name__, ", ".join(
            ("%s=" + self._number) % (name, getattr(self, name)) for name in self._shown))


def _record_fields(cls, names):
    prefix = cls.__name__
    for name in names.split():
        setattr(cls, name, _field(prefix, name))


class Peak(_Record):
    """One spot: x, y (millimetres from the beam centre), theta, phi, kappa,
    p (three floats, read with atPos) and intensity."""

    __swig_destroy__ = _lib.delete_Peak
    _delete = _lib.delete_Peak
    _new = _lib.new_Peak
    _probe = _lib.Peak_x_get
    _shown = ("x", "y", "theta", "phi", "kappa", "intensity")


_record_fields(Peak, "x y theta phi kappa p intensity")
_lib.Peak_swigregister(Peak)


class PeakList(_Proxy):
    """An ordered list of peaks: PeakList(), PeakList(frame) (the spots of
    the frame) or PeakList(other) (a copy).  len(), [] and iteration give
    the peaks as views into the list."""

    __swig_destroy__ = _lib.delete_PeakList
    _delete = _lib.delete_PeakList
    _probe = _lib.PeakList_length

    def __init__(self, *args):
        self._adopt(_lib.new_PeakList(*args))

    def __len__(self):
        return _lib.PeakList_length(self)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        index = operator.index(index)
        count = _lib.PeakList_length(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError("peak list index out of range")
        return _lib.PeakList_get(self, index)

    def __iter__(self):
        for index in range(_lib.PeakList_length(self)):
            yield _lib.PeakList_get(self, index)

    def _describe(self):
        return "of %d peaks " % _lib.PeakList_length(self)


_add_methods(PeakList, "PeakList_", "destructor length clear getPeaks",
             "constructor add find reciprocal detector get pop circle remove")
_lib.PeakList_swigregister(PeakList)


class ProfPeak(_Record):
    """One peak of a line profile: posX, posY, indInt, distFromPrevious and
    intensity."""

    __swig_destroy__ = _lib.delete_ProfPeak
    _delete = _lib.delete_ProfPeak
    _new = _lib.new_ProfPeak
    _probe = _lib.ProfPeak_posX_get
    _shown = ("posX", "posY", "indInt", "distFromPrevious", "intensity")
    _number = "%d"


_record_fields(ProfPeak, "posX posY indInt distFromPrevious intensity")
_lib.ProfPeak_swigregister(ProfPeak)


class Profile(_Proxy):
    """The pixel values along a line of a frame and the peaks on it:
    Profile() or Profile(frame, fromX, fromY, toX, toY)."""

    __swig_destroy__ = _lib.delete_Profile
    _delete = _lib.delete_Profile
    _probe = _lib.Profile_getLength

    def __init__(self, *args):
        self._adopt(_lib.new_Profile(*args))

    def _describe(self):
        return "of %d samples, %d peaks " % (_lib.Profile_getLength(self),
                                             _lib.Profile_getNPeaks(self))


_add_methods(Profile, "Profile_", "destructor getNPeaks getLength getMax getPeaks getIntensities",
             "constructor loadProfile get")
_lib.Profile_swigregister(Profile)
