"""The proxy module: a full session on an ADSC frame, file names, Python
protocols, ownership through the classes and reprs."""

import gc
import os
import pathlib
import re

import pytest

import kestrane
from kestrane import Kestrane, PeakList, Peak, Profile, ProfPeak, KestraneException, atPos


def test_session_on_a_frame_with_spots(frames, tmp_path):
    frame = Kestrane(frames["spots"])
    assert (frame.getWidth(), frame.getHeight()) == (96, 96)
    assert frame.getFormat() == "SMV"
    assert frame.getWavelength() == pytest.approx(0.9795)
    assert frame.getDistance() == pytest.approx(150.0)
    assert frame.getFilename() == str(frames["spots"])
    assert frame.getPixelAt(0, 0) == 20
    histogram = frame.histogram()
    assert sum(atPos(i, histogram) for i in range(17)) == 96 * 96
    pixels = frame.getImage()
    assert atPos(0, pixels) == 20 and atPos(96 * 96 - 1, pixels) == 20

    peaks = PeakList()
    peaks.find(frame, 20)
    assert len(peaks) > 0
    strongest = peaks[0]
    assert isinstance(strongest, Peak) and strongest.thisown is False
    assert [p.intensity for p in peaks] == sorted((p.intensity for p in peaks), reverse=True)
    assert peaks[-1].intensity == peaks[len(peaks) - 1].intensity
    with pytest.raises(IndexError):
        peaks[len(peaks)]
    with pytest.raises(TypeError):
        peaks["first"]
    assert len(peaks[0:2]) == min(2, len(peaks))

    popped = peaks.pop(0)
    assert popped.thisown is True and len(peaks) >= 0

    profile = Profile(frame, 0, 12, 95, 12)
    assert profile.getLength() > 0
    assert atPos(0, profile.getIntensities()) == frame.getPixelAt(0, 12)
    assert profile.getNPeaks() > 0
    peak = profile.get(0)
    assert isinstance(peak, ProfPeak) and peak.thisown is False
    assert frame.getPixelAt(peak.posX, peak.posY) == peak.intensity > 20

    out = tmp_path / "frame.jpg"
    kestrane.writeJpegImage(frame.getImage(), 96, 96, 85, True, out)
    assert out.read_bytes()[:2] == b"\xff\xd8"


@pytest.mark.parametrize("convert", [str, pathlib.Path, os.fsencode])
def test_file_names_as_str_path_or_bytes(frames, convert):
    frame = Kestrane(convert(frames["plain"]))
    assert frame.getWidth() == 64
    frame.load(convert(frames["plain"]))
    frame.loadHeader(convert(frames["plain"]))
    assert frame.getHeight() == 48


def test_a_file_name_that_is_not_utf8(frames, tmp_path):
    name = os.fsencode(tmp_path) + b"/fr\xe4me.img"
    with open(name, "wb") as copy:
        copy.write(frames["plain"].read_bytes())
    frame = Kestrane(name)
    assert os.fsencode(frame.getFilename()) == name
    assert Kestrane(os.fsdecode(name)).getWidth() == 64


def test_cut_and_missing_files_raise_kestrane_error(frames):
    with pytest.raises(kestrane.KestraneError):
        Kestrane(frames["cut"])
    with pytest.raises(kestrane.KestraneError, match="error opening"):
        Kestrane("/nonexistent/frame.img")
    frame = Kestrane(frames["plain"])
    with pytest.raises(kestrane.KestraneError):
        frame.load(frames["cut"])
    frame.getWidth()  # half-loaded, but still a frame


def test_with_block_deletes_the_frame(frames):
    with Kestrane(frames["plain"]) as frame:
        pixels = frame.getImage()
        assert frame.getWidth() == 64
    with pytest.raises(ValueError, match="deleted"):
        frame.getWidth()
    with pytest.raises(ValueError, match="deleted"):
        atPos(0, pixels)
    assert "deleted" in repr(frame)


def test_with_block_deletes_only_what_the_instance_still_owns(frames):
    with Kestrane(frames["plain"]) as frame:
        frame.delete()                  # deleted in the block: nothing left to do
    with Kestrane(frames["plain"]) as frame:
        frame.thisown = False           # handed over: the block leaves it alone
        kept = frame.this
    assert kestrane._lib.Kestrane_getWidth(kept) == 64
    kestrane._lib.delete_Kestrane(kept)
    peaks = PeakList()
    peaks.add(1, 2, 3)
    with peaks[0] as view:              # a view into the list owns nothing
        pass
    assert view.x == 1


def test_records_as_properties():
    peak = Peak()
    peak.x, peak.y, peak.intensity = 1.5, -2.5, 9.0
    assert (peak.x, peak.y, peak.theta, peak.intensity) == (1.5, -2.5, 0.0, 9.0)
    record = ProfPeak()
    record.posX, record.intensity = 3, 4294967295
    assert (record.posX, record.intensity) == (3, 4294967295)
    with pytest.raises(TypeError):
        record.posX = 1.5
    peaks = PeakList()
    peaks.add(peak)
    copy = PeakList(peaks)
    assert len(copy) == 1 and copy[0].x == 1.5


def test_reprs(capsys):
    frame = Kestrane()
    assert re.fullmatch(r"<kestrane\.Kestrane 0x0 at 0x[0-9a-f]+>", repr(frame))
    peaks = PeakList()
    peaks.add(1, 2, 3)
    assert repr(peaks).startswith("<kestrane.PeakList of 1 peaks at 0x")
    assert repr(peaks[0]) == "Peak(x=1, y=2, theta=0, phi=0, kappa=0, intensity=3)"
    assert repr(ProfPeak()) == "ProfPeak(posX=0, posY=0, indInt=0, distFromPrevious=0, intensity=0)"
    assert repr(Profile()).startswith("<kestrane.Profile of 0 samples, 0 peaks at 0x")
    capsys.readouterr()
    assert repr(KestraneException()).startswith("<kestrane.KestraneException at 0x")
    assert capsys.readouterr().out == ""  # no string copy made and dropped


def test_peaks_of_a_deleted_list_are_refused():
    peaks = PeakList()
    peaks.add(1, 2, 3)
    view = peaks[0]
    del peaks
    gc.collect()
    with pytest.raises(ValueError, match="deleted"):
        view.x
    assert "deleted" in repr(view)


def test_thisown_hands_the_object_over():
    peak = Peak()
    peak.thisown = False
    keep = peak.this
    del peak
    gc.collect()
    assert kestrane._lib.Peak_x_get(keep) == 0.0
    kestrane._lib.delete_Peak(keep)


def test_subclasses_and_attributes_of_their_own(frames):
    class Annotated(Kestrane):
        def area(self):
            return self.getWidth() * self.getHeight()

    frame = Annotated(frames["plain"])
    frame.note = "first frame"
    assert frame.area() == 64 * 48 and frame.note == "first frame"
    assert kestrane._lib.Kestrane_getWidth(frame) == 64


def test_every_operation_has_its_face():
    """Each operation of the surface file reaches the library through the
    proxy: a constructor, delete(), a method or field of its class, or a
    function of the module."""
    from test_module import TABLE
    classes = {name: getattr(kestrane, name) for name in
               ("Kestrane", "KestraneException", "Peak", "PeakList", "ProfPeak", "Profile")}
    missing = []
    for operation in TABLE:
        owner, _, member = operation.partition("_")
        if operation.endswith("_swigregister"):
            continue
        if owner in ("new", "delete"):
            face = classes.get(member)
            found = face is not None and (owner == "new" or callable(getattr(face, "delete", None)))
        elif owner in classes:
            field = re.sub(r"_[gs]et$", "", member)
            found = hasattr(classes[owner], member) or isinstance(getattr(classes[owner], field, None), property)
        else:
            found = callable(getattr(kestrane, operation, None)) and operation in kestrane.__all__
        if not found:
            missing.append(operation)
    assert missing == []
