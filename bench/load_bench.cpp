// Loading a 3072 x 3072 ADSC frame already in the page cache, against the
// least any loader must do: one read of the same bytes and widening them to
// 32 bits.  Also prints the high-water mark of the memory a load allocates.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "frame/Kestrane"
#include "tests/fixtures/smv_writer.h"

namespace {


const int side = 3072;

std::string framePath() {
    static std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("kestrane-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string p = (dir / "frame.img").string();
        kt_fixtures::SmvFrame f = kt_fixtures::adscFrame(side, side);
        for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 20);
        kt_fixtures::writeSmv(p, f);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(framePath()).parent_path(), ignored);
        });
        return p;
    }();
    return path;
}

// The frame's 16-bit samples after its 512-byte header, read in one call;
// returns how many were read.
std::size_t readSamples(std::uint16_t* into, std::size_t n) {
    std::FILE* f = std::fopen(framePath().c_str(), "rb");
    std::fseek(f, 512, SEEK_SET);
    std::size_t got = std::fread(into, 2, n, f);
    std::fclose(f);
    return got;
}

void BM_BaselineReadAndWiden(benchmark::State& state) {
    framePath();  // made before the timing starts
    const std::size_t n = static_cast<std::size_t>(side) * side;
    std::vector<std::uint16_t> raw(n);
    std::vector<std::uint32_t> wide(n);
    for (auto _ : state) {
        if (readSamples(raw.data(), n) != n) state.SkipWithError("short read");
        for (std::size_t i = 0; i < n; ++i) wide[i] = raw[i];
        benchmark::DoNotOptimize(wide.data());
    }
}

void BM_Load(benchmark::State& state) {
    const std::string path = framePath();
    for (auto _ : state) {
        KT::Kestrane k(path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
}

BENCHMARK(BM_BaselineReadAndWiden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio, from the same process and the same cached file.
    const std::string path = framePath();
    static std::vector<std::uint16_t> raw(static_cast<std::size_t>(side) * side);
    static std::vector<std::uint32_t> wide(raw.size());
    double baseline = kt_bench::secondsPerRun([] {
        std::size_t got = readSamples(raw.data(), raw.size());
        for (std::size_t i = 0; i < got; ++i) wide[i] = raw[i];
        benchmark::DoNotOptimize(wide.data());
    }, 20);
    // The same with fresh buffers for every frame, as any loader that hands
    // out a new frame must have: the kernel then zeroes and maps new pages.
    double freshBaseline = kt_bench::secondsPerRun([] {
        std::vector<std::uint16_t> fresh16(static_cast<std::size_t>(side) * side);
        std::unique_ptr<std::uint32_t[]> fresh32(new std::uint32_t[fresh16.size()]);
        std::size_t got = readSamples(fresh16.data(), fresh16.size());
        for (std::size_t i = 0; i < got; ++i) fresh32[i] = fresh16[i];
        benchmark::DoNotOptimize(fresh32.get());
    }, 20);
    double load = kt_bench::secondsPerRun([] {
        KT::Kestrane k(framePath().c_str());
        benchmark::DoNotOptimize(k.getImage());
    }, 20);
    // Reset the peak of the resident set, then load once.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = kt_bench::statusKiB("VmRSS");
    {
        KT::Kestrane k(path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
    const double mib = 1024.0 * 1024.0;
    std::printf("load against read + widen into fresh buffers (%.2f ms): ratio %.2f\n", freshBaseline * 1e3,
                load / freshBaseline);
    std::printf("load of a %d x %d SMV frame: %.2f ms, read + widen baseline: %.2f ms, ratio %.2f (target <= 1.30)\n",
                side, side, load * 1e3, baseline * 1e3, load / baseline);
    std::printf("peak memory of a load: %.1f MiB (32-bit buffer %.1f MiB, 16-bit data %.1f MiB)\n",
                (kt_bench::statusKiB("VmHWM") - before) / 1024.0, side * double(side) * 4 / mib, side * double(side) * 2 / mib);
    benchmark::Shutdown();
    return 0;
}
