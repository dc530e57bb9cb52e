"""The cost of a call into lib_Kestrane, against the floor of any extension
call: kestrane_noop.noop(x), a C function of one argument that does
nothing.  10^6 calls each, in one interpreter, best of a few rounds; prints
the per-call times and the ratios (targets: 2x for the module function,
4x through the proxy class).

Run with: cmake --build build --target bench_python_calls
"""

import sys
import timeit

import kestrane
import kestrane_noop
import lib_Kestrane

CALLS = 10 ** 6
ROUNDS = 7


def main():
    frame = kestrane.Kestrane()
    pointer = frame.this
    width = lib_Kestrane.Kestrane_getWidth
    cases = [
        ("floor: kestrane_noop.noop(frame)", "g(f)", kestrane_noop.noop, frame, None),
        ("lib_Kestrane.Kestrane_getWidth(pointer object)", "g(f)", width, pointer, 2.0),
        ("lib_Kestrane.Kestrane_getWidth(proxy instance)", "g(f)", width, frame, 2.0),
        ("frame.getWidth() through the proxy", "f.getWidth()", None, frame, 4.0),
    ]
    timers = [timeit.Timer(statement, globals={"g": function, "f": argument})
              for _, statement, function, argument, _ in cases]
    # Rounds of all cases one after the other, the best of each: a busy
    # machine slows single rounds, not a whole case.
    best = [float("inf")] * len(cases)
    for _ in range(ROUNDS):
        for i, timer in enumerate(timers):
            best[i] = min(best[i], timer.timeit(CALLS) / CALLS)
    floor = best[0]
    print("Python %s, %d calls per round, best of %d rounds" % (sys.version.split()[0], CALLS, ROUNDS))
    for (name, _, _, _, target), seconds in zip(cases, best):
        if target is None:
            print("%-50s %8.1f ns/call" % (name, seconds * 1e9))
        else:
            print("%-50s %8.1f ns/call  %5.2fx the floor (target %.0fx)" % (
                name, seconds * 1e9, seconds / floor, target))


if __name__ == "__main__":
    main()
