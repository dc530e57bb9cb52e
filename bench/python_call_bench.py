"""The cost of a call into lib_Kestrane, against the floor of any extension
call: kestrane_noop.noop(x), a C function of one argument that does
nothing.  10^6 calls each, in one interpreter, best of a few rounds; prints
the per-call times and the ratios (targets: 2x for the module function,
4x through the proxy class).

Run with: cmake --build build --target python_call_bench
"""

import sys
import timeit

import kestrane
import kestrane_noop
import lib_Kestrane

CALLS = 10 ** 6
ROUNDS = 5


def per_call(statement, **names):
    timer = timeit.Timer(statement, globals=names)
    return min(timer.repeat(repeat=ROUNDS, number=CALLS)) / CALLS


def main():
    frame = kestrane.Kestrane()
    pointer = frame.this
    floor = per_call("noop(f)", noop=kestrane_noop.noop, f=frame)
    cases = [
        ("lib_Kestrane.Kestrane_getWidth(pointer object)", per_call("g(f)", g=lib_Kestrane.Kestrane_getWidth, f=pointer), 2.0),
        ("lib_Kestrane.Kestrane_getWidth(proxy instance)", per_call("g(f)", g=lib_Kestrane.Kestrane_getWidth, f=frame), 2.0),
        ("frame.getWidth() through the proxy", per_call("f.getWidth()", f=frame), 4.0),
    ]
    print("Python %s, %d calls each, best of %d rounds" % (sys.version.split()[0], CALLS, ROUNDS))
    print("%-50s %8.1f ns/call" % ("floor: kestrane_noop.noop(frame)", floor * 1e9))
    for name, seconds, target in cases:
        ratio = seconds / floor
        print("%-50s %8.1f ns/call  %5.2fx the floor (target %.0fx)" % (name, seconds * 1e9, ratio, target))


if __name__ == "__main__":
    main()
