"""The cost of a call into lib_Kestrane, against the floor of any extension
call: kestrane_noop.noop(x), a C function of one argument that does
nothing.  10^6 calls each, in one interpreter, best of a few rounds; prints
the per-call times and the ratios (targets: 2x for the module function,
4x through the proxy class, and atPos on the pixels at most 1.3x the
one-argument getter Kestrane_getWidth).

Run with: cmake --build build --target bench_python_calls
"""

import os
import struct
import sys
import tempfile
import timeit

import kestrane
import kestrane_noop
import lib_Kestrane

CALLS = 10 ** 6
ROUNDS = 7
SIDE = 64


# The keywords an ADSC header must hold, as the detector writes them.
ADSC_KEYWORDS = [
    ("HEADER_BYTES", "  512"), ("DIM", "2"), ("BYTE_ORDER", "little_endian"), ("TYPE", "unsigned_short"),
    ("SIZE1", str(SIDE)), ("SIZE2", str(SIDE)), ("PIXEL_SIZE", "0.1024"), ("BIN", "2x2"), ("ADC", "slow"),
    ("DETECTOR_SN", "915"), ("DATE", "Tue Jun 24 10:11:12 2025"), ("TIME", "1.5"), ("DISTANCE", "150.0"),
    ("TWOTHETA", "0.00"), ("AXIS", "phi"), ("OSC_START", "10.0"), ("OSC_RANGE", "1.0"),
    ("WAVELENGTH", "0.9795"), ("BEAM_CENTER_X", "3.2"), ("BEAM_CENTER_Y", "3.2"),
]


def write_small_frame(path):
    """A flat ADSC frame of SIDE x SIDE 16-bit pixels behind a 512-byte header."""
    header = "{\n" + "".join("%s=%s;\n" % entry for entry in ADSC_KEYWORDS) + "}\n"
    with open(path, "wb") as out:
        out.write(header.encode("ascii").ljust(512, b" "))
        out.write(struct.pack("<%dH" % (SIDE * SIDE), *([20] * (SIDE * SIDE))))


def main():
    frame = kestrane.Kestrane()
    pointer = frame.this
    width = lib_Kestrane.Kestrane_getWidth
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "flat.img")
        write_small_frame(path)
        loaded = lib_Kestrane.new_Kestrane(path)
    pixels = lib_Kestrane.Kestrane_getImage(loaded)
    vector = lib_Kestrane.Kestrane_getR(loaded)
    cases = [
        ("floor: kestrane_noop.noop(frame)", "g(f)", kestrane_noop.noop, frame, None),
        ("lib_Kestrane.Kestrane_getWidth(pointer object)", "g(f)", width, pointer, 2.0),
        ("lib_Kestrane.Kestrane_getWidth(proxy instance)", "g(f)", width, frame, 2.0),
        ("frame.getWidth() through the proxy", "f.getWidth()", None, frame, 4.0),
        ("lib_Kestrane.atPos(4000, pixels)", "g(4000, f)", lib_Kestrane.atPos, pixels, None),
        ("lib_Kestrane.atPos(2, float vector)", "g(2, f)", lib_Kestrane.atPos, vector, None),
    ]
    timers = [timeit.Timer(statement, globals={"g": function, "f": argument})
              for _, statement, function, argument, _ in cases]
    # Rounds of all cases one after the other, the best of each: a busy
    # machine slows single rounds, not a whole case.
    best = [float("inf")] * len(cases)
    for _ in range(ROUNDS):
        for i, timer in enumerate(timers):
            best[i] = min(best[i], timer.timeit(CALLS) / CALLS)
    floor, getter = best[0], best[1]
    print("Python %s, %d calls per round, best of %d rounds" % (sys.version.split()[0], CALLS, ROUNDS))
    for (name, _, _, _, target), seconds in zip(cases, best):
        if name.startswith("lib_Kestrane.atPos"):
            print("%-50s %8.1f ns/call  %5.2fx the floor, %5.2fx Kestrane_getWidth (target 1.3x)" % (
                name, seconds * 1e9, seconds / floor, seconds / getter))
        elif target is None:
            print("%-50s %8.1f ns/call" % (name, seconds * 1e9))
        else:
            print("%-50s %8.1f ns/call  %5.2fx the floor (target %.0fx)" % (
                name, seconds * 1e9, seconds / floor, target))
    lib_Kestrane.delete_Kestrane(loaded)


if __name__ == "__main__":
    main()
