// Histogram, radial means and asymmetry of an ADSC-sized frame (3072 x 3072)
// against the baseline of one plain pass that sums every pixel of the same
// frame.  Prints each operation's time as a multiple of the baseline.
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "frame/Kestrane"
#include "bench/bench_support.h"

namespace {

// The lambda runs once, on the first call; later calls return the same heap object, which is kept
// until the process ends.
KT::Kestrane& frame() {
    static KT::Kestrane* k = [] {
        const int n = 3072;
        // The fixed seed repeats the same pixel sequence on each run with a given standard
        // library.
        std::mt19937 random(5);
        std::poisson_distribution<unsigned int> background(200);
        std::vector<unsigned int> pixels(static_cast<std::size_t>(n) * n);
        for (unsigned int& v : pixels) v = background(random);
        auto* f = new KT::Kestrane;
        // setImage gets a bare pointer with no count, so the dimensions are set first.
        f->setWidth(n);
        f->setHeight(n);
        f->setImage(pixels.data());
        return f;
    }();
    return *k;
}

void baselineSumPass(benchmark::State& state) {
    KT::Kestrane& f = frame();
    const unsigned int* image = f.getImage();
    const std::size_t n = static_cast<std::size_t>(f.getWidth()) * f.getHeight();
    for (auto _ : state) {
        // 64 bits cannot overflow here: 3072 * 3072 = 9437184 pixels of 32 bits stay below 2^56.
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += image[i];
        // Without this the unused sum would let the compiler drop the loop.
        benchmark::DoNotOptimize(sum);
    }
}

void histogram(benchmark::State& state) {
    // The caller owns the returned array, so its release is timed too.
    for (auto _ : state) delete[] frame().histogram();
}

void radial(benchmark::State& state) {
    for (auto _ : state) delete[] frame().radial();
}

void asymmetry(benchmark::State& state) {
    for (auto _ : state) delete[] frame().asymmetry();
}

}  // namespace

// Registered first, so it runs first and builds the frame before its timed loop; the others call
// frame() inside theirs.
BENCHMARK(baselineSumPass)->Unit(benchmark::kMillisecond);
BENCHMARK(histogram)->Unit(benchmark::kMillisecond);
BENCHMARK(radial)->Unit(benchmark::kMillisecond);
BENCHMARK(asymmetry)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto base = reporter.times.find("baselineSumPass");
    // A command-line filter can leave the baseline out; then no ratios are printed.
    if (base == reporter.times.end() || base->second <= 0) return 0;
    for (const auto& entry : reporter.times)
        if (entry.first != base->first)
            std::printf("%-10s %6.2f x one summing pass over the frame\n", entry.first.c_str(), entry.second / base->second);
    return 0;
}
