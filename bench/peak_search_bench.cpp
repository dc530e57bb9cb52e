// Spot search on two frames holding Gaussian spots on a Poisson background,
// a Pilatus 6M sized one (2463 x 2527, about 1000 spots) and an ADSC sized
// one (3072 x 3072, about 1500), each against one pass that sums every pixel
// of the same frame.  Prints the time per pixel of both and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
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

struct FrameSize {
    const char* name;
    int width, height, spots;
};
const FrameSize kFrames[] = {{"2463 x 2527", 2463, 2527, 1000}, {"3072 x 3072", 3072, 3072, 1500}};
const int kFrameCount = sizeof kFrames / sizeof kFrames[0];

std::vector<unsigned> makeFrame(const FrameSize& size) {
    const int width = size.width, height = size.height;
    std::vector<unsigned> v(static_cast<std::size_t>(width) * height);
    std::mt19937 random(2463);
    std::poisson_distribution<unsigned> background(20.0);
    for (unsigned& p : v) p = background(random);
    std::uniform_real_distribution<double> x(10, width - 10), y(10, height - 10), peak(100, 20000), sigma(0.8, 1.6);
    for (int s = 0; s < size.spots; ++s) {
        const double cx = x(random), cy = y(random), h = peak(random), w = sigma(random);
        for (int r = int(cy) - 6; r <= int(cy) + 6; ++r)
            for (int c = int(cx) - 6; c <= int(cx) + 6; ++c) {
                const double d2 = (c - cx) * (c - cx) + (r - cy) * (r - cy);
                v[static_cast<std::size_t>(r) * width + c] += unsigned(std::lround(h * std::exp(-d2 / (2 * w * w))));
            }
    }
    return v;
}

const std::vector<unsigned>& frame(int index) {
    static std::map<int, std::vector<unsigned>> frames;
    auto found = frames.find(index);
    if (found == frames.end()) found = frames.emplace(index, makeFrame(kFrames[index])).first;
    return found->second;
}

void perPixel(benchmark::State& state, const FrameSize& size) {
    state.counters["time/pixel"] =
        benchmark::Counter(double(size.width) * size.height,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SumPass(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const std::vector<unsigned>& v = frame(index);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (unsigned p : v) sum += p;
        benchmark::DoNotOptimize(sum);
    }
    perPixel(state, kFrames[index]);
}

void PeakSearch(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const FrameSize& size = kFrames[index];
    const std::vector<unsigned>& v = frame(index);
    std::vector<KT::dps_spot> out(100000);
    int found = 0;
    for (auto _ : state) {
        found = KT::dps_peaksearch(v.data(), size.width, size.height, 100000, 2.0f, 3, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["spots"] = found;
    perPixel(state, size);
}

// Repeated runs, interleaved at random with those of the baseline (see
// main), so that a load on the machine weighs on both alike.
const int kRepetitions = 9;
BENCHMARK(SumPass)->DenseRange(0, kFrameCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(PeakSearch)->DenseRange(0, kFrameCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The fastest and the median repetition of one benchmark instance, from the
// reporter's times by full name ("PeakSearch/1/repeats:9" and the like).
struct Times {
    std::vector<double> runs;
    double best() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
    double median() const {
        if (runs.empty()) return 0;
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

class InstanceReporter : public kt_bench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const std::string instance = run.run_name.function_name + "/" + run.run_name.args;
                instances[instance].runs.push_back(run.GetAdjustedRealTime());
            }
        RatioReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> instances;
};

}  // namespace

int main(int argc, char** argv) {
    if (!kt_bench::initializeInterleaved(argc, argv)) return 1;
    for (int i = 0; i < kFrameCount; ++i) frame(i);
    InstanceReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < kFrameCount; ++i) {
        const Times& sum = reporter.instances["SumPass/" + std::to_string(i)];
        const Times& search = reporter.instances["PeakSearch/" + std::to_string(i)];
        if (sum.best() > 0 && search.best() > 0)
            std::printf("spot search / summing pass, %s (aim: at most 8): best of %zu runs %.2f, median %.2f\n",
                        kFrames[i].name, search.runs.size(), search.best() / sum.best(),
                        search.median() / sum.median());
    }
    benchmark::Shutdown();
    return 0;
}
