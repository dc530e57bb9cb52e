// Loading an R-AXIS frame (3000 x 3000, big-endian 16-bit) and an Oxford
// frame (2048 x 2048, byte-difference compressed) against the limit of
// bench_support.h (the pixel bytes read in pieces and widened to 32 bits,
// fresh and warm; the Oxford bytes widened as one-byte values), and the
// Oxford difference decoder alone against a plain decode of the same bytes
// in memory.  Prints each time as a ratio to its baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "frame/oxford.h"
#include "bench/bench_support.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/fixtures/raxis_writer.h"

namespace {

std::string raxisPath, oxfordPath;

// The plainest decode of count difference bytes and the 16-bit table after
// them (the frame has no 32-bit overflows).
void plainDecode(const unsigned char* d, std::size_t count, unsigned int* image) {
    const unsigned char* t16 = d + count;
    long long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int diff;
        if (d[i] == 254) {
            short v;
            std::memcpy(&v, t16, 2);
            t16 += 2;
            diff = v;
        } else {
            diff = d[i] - 127;
        }
        value += diff;
        if (value < 0) value = 0;
        image[i] = static_cast<unsigned int>(value);
    }
}

// The decoder alone on the frame's bytes in memory, against the plain
// pixel-by-pixel decode into the same buffer.
std::vector<unsigned char> oxfordData;
std::size_t oxfordOverflow16 = 0, oxfordOverflow32 = 0;
std::vector<unsigned int> oxfordOut(2048u * 2048u);

void BM_OxfordDecode(benchmark::State& state) {
    for (auto _ : state) {
        KT::decodeOxfordPixels(oxfordData.data(), oxfordData.size(), oxfordOut.size(), oxfordOverflow16, oxfordOverflow32,
                               oxfordOut.data(), oxfordOut.size());
        benchmark::DoNotOptimize(oxfordOut.data());
    }
}

void BM_OxfordPlainDecode(benchmark::State& state) {
    for (auto _ : state) {
        plainDecode(oxfordData.data(), oxfordOut.size(), oxfordOut.data());
        benchmark::DoNotOptimize(oxfordOut.data());
    }
}

BENCHMARK(BM_OxfordDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OxfordPlainDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    kt_bench::TempDir dir;
    if (dir.path.empty()) return 1;
    raxisPath = dir.path + "/frame.img";
    oxfordPath = dir.path + "/frame.oxf";

    kt_fixtures::RaxisFrame raxis = kt_fixtures::raxisFrame(3000, 3000);
    for (std::size_t i = 0; i < raxis.pixels.size(); ++i)
        raxis.pixels[i] = static_cast<std::uint16_t>(100 + i * 37 % 4000);
    kt_fixtures::writeRaxis(raxisPath, raxis);

    // Mostly small differences with a spike now and then, like a real frame.
    kt_fixtures::OxfordFrame oxford = kt_fixtures::oxfordFrame(0, 0);
    oxford.width = oxford.height = 2048;
    oxford.pixels.resize(2048u * 2048u);
    for (std::size_t i = 0; i < oxford.pixels.size(); ++i)
        oxford.pixels[i] = static_cast<std::uint32_t>(200 + i * 13 % 61 + (i % 97 == 0 ? 5000 : 0));
    oxford.compress();
    kt_fixtures::writeOxford(oxfordPath, oxford);
    oxfordData = kt_bench::readAll(oxfordPath);
    oxfordOverflow16 = oxford.overflow16.size();
    oxfordOverflow32 = oxford.overflow32.size();
    oxfordData.erase(oxfordData.begin(), oxfordData.begin() + 256 + 512 + 768 + 1024);

    const kt_bench::PixelBytes raxisPixels{raxisPath, kt_bench::readAll(raxisPath).size() - 2 * raxis.pixels.size(),
                                           raxis.pixels.size(), 2, true};
    const kt_bench::PixelBytes oxfordPixels{oxfordPath, 256 + 512 + 768 + 1024, oxford.pixels.size(), 1, false};
    kt_bench::registerLoadAgainstLimit<KT::Kestrane>("R-AXIS 3000", &raxisPixels);
    kt_bench::registerLoadAgainstLimit<KT::Kestrane>("Oxford 2048", &oxfordPixels);
    benchmark::Initialize(&argc, argv);
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* base) {
        if (reporter.times.count(ours) && reporter.times.count(base) && reporter.times[base] > 0)
            std::cout << ours << " / " << base << " = " << reporter.times[ours] / reporter.times[base] << "\n";
    };
    kt_bench::printLoadAgainstLimit(reporter, "R-AXIS 3000");
    kt_bench::printLoadAgainstLimit(reporter, "Oxford 2048");
    ratio("BM_OxfordDecode", "BM_OxfordPlainDecode");
    return 0;
}
