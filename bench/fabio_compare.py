"""Loads of the same frames by kestrane and by fabio, the Python library
most crystallographic scripts read frames with, in one interpreter: a new
frame each time on both sides (fabio.open hands out a new array, kestrane a
new Kestrane), the two taken in turns, the median of each.  The frames are
written by write_bench_frames, the ones the load benchmarks read; a frame
fabio cannot read is named and skipped.  Before timing, every frame is
checked to give the same pixels both ways (fabio keeps the -1 of a Pilatus
module gap, kestrane stores it as 0).

Target: the Pilatus 6M mini-CBF in at most 0.6 x fabio's time.

Run with: cmake --build build --target bench_fabio
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 15
SAMPLES = 20000  # pixels compared per frame, spread over the whole frame
TARGETS = {"Pilatus 6M mini-CBF": 0.6}


def frames(writer, folder):
    """(name, path) of every frame write_bench_frames writes into folder."""
    listing = subprocess.run([writer, folder], check=True, capture_output=True, text=True).stdout
    return [tuple(line.split("\t")) for line in listing.splitlines() if line]


def same_pixels(kestrane, lib, path, data):
    """Whether kestrane's pixels agree with fabio's array at SAMPLES places."""
    frame = kestrane.Kestrane(path)
    width, height = frame.getWidth(), frame.getHeight()
    if (height, width) != tuple(data.shape):
        return False
    pixels = frame.getImage()
    flat = data.reshape(-1)
    step = max(1, flat.size // SAMPLES)
    return all(lib.atPos(i, pixels) == max(int(flat[i]), 0) for i in range(0, flat.size, step))


def seconds(load):
    start = time.perf_counter()
    load()
    return time.perf_counter() - start


def main():
    try:
        import fabio
    except ImportError:
        print("fabio is not installed (Debian: python3-fabio); nothing to compare")
        return 0
    import kestrane
    import lib_Kestrane

    writer = sys.argv[1]
    print("Python %s, fabio %s, median of %d loads each, taken in turns" % (
        sys.version.split()[0], fabio.version, ROUNDS))
    with tempfile.TemporaryDirectory() as folder:
        for name, path in frames(writer, folder):
            try:
                data = fabio.open(path).data
            except Exception as error:  # fabio's readers raise what they meet
                print("%-22s fabio cannot read it (%s: %s)" % (name, type(error).__name__, error))
                continue
            if not same_pixels(kestrane, lib_Kestrane, path, data):
                print("%-22s fabio and kestrane give different pixels: not compared" % name)
                continue
            ours, theirs = [], []
            for _ in range(ROUNDS):
                ours.append(seconds(lambda: kestrane.Kestrane(path)))
                theirs.append(seconds(lambda: fabio.open(path).data))
            a, b = statistics.median(ours), statistics.median(theirs)
            target = TARGETS.get(name)
            print("%-22s kestrane %7.2f ms / fabio %7.2f ms = %5.3f x%s" % (
                name, a * 1e3, b * 1e3, a / b, " (target <= %.1f)" % target if target else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
