#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each for a fixed time on its seeds, which the fixture writers generate.
#
#   scripts/fuzz.sh [seconds per target]      (default 30; CI runs 15)
#
# The corpus grows in build-fuzz/corpus/<target> between runs.  A crash
# leaves its input as build-fuzz/crash-<target>-*; once the fault is fixed,
# keep the input in fuzz/regressions/<target>/, where the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRANE_FUZZ=ON -DKESTRANE_TESTS=OFF -DKESTRANE_BENCH=OFF > /dev/null
cmake --build build-fuzz -j"$(nproc)"

corpus=build-fuzz/corpus
rm -rf "$corpus/seeds"
build-fuzz/fuzz/make_fuzz_seeds "$corpus/seeds"

# CBFlib keeps part of its parse tree when it rejects a file; that is its leak, not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$corpus/$name" "$corpus/seeds/$name"
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
       -seed=1 -print_final_stats=1 -artifact_prefix="build-fuzz/crash-$name-" \
       "$corpus/$name" "$corpus/seeds/$name" 2> "build-fuzz/$name.log"; then
    echo "!! $name found a fault:"; tail -n 40 "build-fuzz/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "build-fuzz/$name.log" || true
  fi
done
exit $status
