// Spot search on a Pilatus 6M sized frame (2463 x 2527) holding about 1000
// Gaussian spots on a Poisson background, against one pass that sums every
// pixel of the same frame.  Prints the time per pixel of both and the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/peak_search.h"
#include "bench/bench_support.h"

namespace {

const int kWidth = 2463, kHeight = 2527;

const std::vector<unsigned>& frame() {
    static const std::vector<unsigned> pixels = [] {
        std::vector<unsigned> v(static_cast<std::size_t>(kWidth) * kHeight);
        std::mt19937 random(2463);
        std::poisson_distribution<unsigned> background(20.0);
        for (unsigned& p : v) p = background(random);
        std::uniform_real_distribution<double> x(10, kWidth - 10), y(10, kHeight - 10), height(100, 20000),
            sigma(0.8, 1.6);
        for (int s = 0; s < 1000; ++s) {
            const double cx = x(random), cy = y(random), h = height(random), w = sigma(random);
            for (int r = int(cy) - 6; r <= int(cy) + 6; ++r)
                for (int c = int(cx) - 6; c <= int(cx) + 6; ++c) {
                    const double d2 = (c - cx) * (c - cx) + (r - cy) * (r - cy);
                    v[static_cast<std::size_t>(r) * kWidth + c] +=
                        unsigned(std::lround(h * std::exp(-d2 / (2 * w * w))));
                }
        }
        return v;
    }();
    return pixels;
}

void perPixel(benchmark::State& state) {
    state.counters["time/pixel"] = benchmark::Counter(
        double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SumPass(benchmark::State& state) {
    const std::vector<unsigned>& v = frame();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (unsigned p : v) sum += p;
        benchmark::DoNotOptimize(sum);
    }
    perPixel(state);
}

void PeakSearch(benchmark::State& state) {
    const std::vector<unsigned>& v = frame();
    std::vector<KT::dps_spot> out(100000);
    int found = 0;
    for (auto _ : state) {
        found = KT::dps_peaksearch(v.data(), kWidth, kHeight, 100000, 2.0f, 3, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["spots"] = found;
    perPixel(state);
}

// Five repetitions each; the ratio takes the fastest of each, which is the
// least disturbed by other work on the machine.
BENCHMARK(SumPass)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(PeakSearch)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    frame();
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The fastest repetition of each, the one least disturbed by other work.
    const double sum = reporter.best("SumPass"), search = reporter.best("PeakSearch");
    if (sum > 0 && search > 0)
        std::printf("spot search / summing pass: %.2f (aim: at most 8)\n", search / sum);
    benchmark::Shutdown();
    return 0;
}
