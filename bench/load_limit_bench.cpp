// Loads of the large raw and byte-difference frames of bench_frames.h
// against the limit of bench_support.h (the pixel bytes read with pread in
// 256 KiB pieces and widened to 32 bits), in a new frame against a fresh
// buffer and again into the same frame against a reused one.  The
// repetitions are interleaved: what ran just before a load (a larger frame,
// say) changes what the allocator hands out next, for the limit as for us.
//
//   load_limit_bench --benchmark_repetitions=9 [--benchmark_filter=MAR]
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_frames.h"
#include "bench/bench_support.h"
#include "frame/Kestrane"

int main(int argc, char** argv) {
    kt_bench::TempDir dir;
    if (dir.path.empty()) return 1;
    const std::vector<kt_bench::BenchFrame> frames = kt_bench::writeLoadFrames(dir.path);
    for (const auto& f : frames) kt_bench::registerLoadAgainstLimit<KT::Kestrane>(f.name, &f.pixels);
    if (!kt_bench::initializeInterleaved(argc, argv)) return 1;
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& f : frames) kt_bench::printLoadAgainstLimit(reporter, f.name);
    benchmark::Shutdown();
    return 0;
}
