#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each on its seeds, which the fixture writers generate.
#
#   scripts/fuzz.sh [seconds per target]   on demand: each target runs for the
#                                          given time (default 300), and its
#                                          corpus grows in build-fuzz/corpus/
#   scripts/fuzz.sh --ci                   the short round of the test run: a
#                                          fixed seed and a fixed number of
#                                          inputs per target, from the seeds
#                                          alone, so a result repeats exactly
#                                          (about a minute in all)
#
# A crash leaves its input as build-fuzz/crash-<target>-*; once the fault is
# fixed, keep the input in fuzz/regressions/<target>/, where the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=false
seconds=300
if [ "${1:-}" = "--ci" ]; then ci=true; elif [ -n "${1:-}" ]; then seconds=$1; fi

# Inputs per target in the --ci round (each takes 5 to 20 seconds).
declare -A ciRuns=(
  [fuzz_load]=25000 [fuzz_load_header]=25000 [fuzz_packed]=15000
  [fuzz_bruker_tables]=2000000 [fuzz_oxford_differences]=300000
  [fuzz_oxford_differences_sse2]=300000 [fuzz_minicbf_header]=300000
  [fuzz_byte_offset]=500000
)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRANE_FUZZ=ON -DKESTRANE_TESTS=OFF -DKESTRANE_BENCH=OFF > /dev/null
cmake --build build-fuzz -j"${KESTRANE_JOBS:-$(nproc)}"

seeds=build-fuzz/seeds
rm -rf "$seeds"
build-fuzz/fuzz/make_fuzz_seeds "$seeds"

# CBFlib keeps part of its parse tree when it rejects a file; that is its leak, not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$seeds/$name"
  if $ci; then
    corpus=build-fuzz/ci-corpus/$name
    rm -rf "$corpus"
    limit=(-seed=1 -runs="${ciRuns[$name]:-20000}" -max_total_time=120)
    echo "== $name: ${ciRuns[$name]:-20000} inputs"
  else
    corpus=build-fuzz/corpus/$name
    limit=(-max_total_time="$seconds")
    echo "== $name: ${seconds}s"
  fi
  mkdir -p "$corpus"
  if ! "$target" "${limit[@]}" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 -print_final_stats=1 \
       -artifact_prefix="build-fuzz/crash-$name-" "$corpus" "$seeds/$name" 2> "build-fuzz/$name.log"; then
    echo "!! $name found a fault:"; tail -n 40 "build-fuzz/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "build-fuzz/$name.log" || true
    grep -o 'Done [0-9]* runs in [0-9]* second.*' "build-fuzz/$name.log" || true
  fi
done
exit $status
