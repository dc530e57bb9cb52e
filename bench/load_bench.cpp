// Loading a 3072 x 3072 ADSC frame already in the page cache, against the
// limit of bench_support.h (the same bytes read in pieces and widened to 32
// bits, into a fresh or a reused buffer).  Also prints the high-water mark of
// the memory a load allocates.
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

const kt_bench::PixelBytes& pixels() {
    static const kt_bench::PixelBytes p{framePath(), 512, static_cast<std::uint64_t>(side) * side, 2, false};
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    kt_bench::registerLoadAgainstLimit<KT::Kestrane>("ADSC 3072", &pixels());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kt_bench::printLoadAgainstLimit(reporter, "ADSC 3072");

    // Reset the peak of the resident set, then load once.
    const std::string path = framePath();
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = kt_bench::statusKiB("VmRSS");
    {
        KT::Kestrane k(path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
    const double mib = 1024.0 * 1024.0;
    std::printf("peak memory of a load: %.1f MiB (32-bit buffer %.1f MiB, 16-bit data %.1f MiB)\n",
                (kt_bench::statusKiB("VmHWM") - before) / 1024.0, side * double(side) * 4 / mib, side * double(side) * 2 / mib);
    benchmark::Shutdown();
    return 0;
}
