#!/usr/bin/env bash
# Runs every test of the project: a plain build, then the same tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing round.
# Both test builds require every binding: a missing JDK, Tcl or Python
# development package fails the configure instead of skipping its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KESTRANE_JOBS:-$(nproc)}  # KESTRANE_JOBS caps it on a shared machine

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_WERROR=ON -DKESTRANE_REQUIRE_BINDINGS=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=ON -DKESTRANE_BENCH=OFF -DKESTRANE_WERROR=ON \
  -DKESTRANE_REQUIRE_BINDINGS=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

# The library and the programs in Release with clang, so that a warning of
# the other compiler or of the optimiser is seen at once (no tests: quick).
CC=clang CXX=clang++ cmake -S . -B build-clang-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRANE_WERROR=ON \
  -DKESTRANE_TESTS=OFF -DKESTRANE_BENCH=OFF -DKESTRANE_BINDINGS=OFF
cmake --build build-clang-release -j"$jobs" --target kestrane kestrane_programs kestshot kestspots

# A short fuzzing round of every reader entry on the generated seeds.
scripts/fuzz.sh --ci
