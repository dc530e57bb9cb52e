// Loads of the large raw and byte-difference frames against the limit of
// bench_support.h (the pixel bytes read with pread in 256 KiB pieces and
// widened to 32 bits), in a new frame against a fresh buffer and again into
// the same frame against a reused one: ADSC 3072 x 3072, MAR CCD 4096 x 4096,
// Bruker FORMAT 86 4096 x 4096 (2-byte pixels and overflow records), R-AXIS
// 3000 x 3000 (big-endian) and Oxford 2048 x 2048 (one difference byte a
// pixel, widened as such by the limit; and raw, 32 bits a pixel).
//
//   load_limit_bench --benchmark_repetitions=9 [--benchmark_filter=MAR]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "frame/Kestrane"
#include "frame/bruker_frm.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace {

std::uint32_t nextRandom(std::uint32_t& state) { return state = state * 1664525u + 1013904223u; }

struct Frames {
    kt_bench::TempDir dir;
    std::vector<std::pair<std::string, kt_bench::PixelBytes>> all;

    void add(const std::string& name, const std::string& path, std::uint64_t offset, std::uint64_t count, int bytes,
             bool bigEndian) {
        all.push_back({name, {path, offset, count, bytes, bigEndian}});
    }

    Frames() {
        std::uint32_t state = 4321;
        {
            const int side = 3072;
            kt_fixtures::SmvFrame s = kt_fixtures::adscFrame(side, side);
            for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 20);
            const std::string path = dir.path + "/adsc.img";
            kt_fixtures::writeSmv(path, s);
            add("ADSC 3072", path, 512, s.pixels.size(), 2, false);
        }
        {
            const int side = 4096;
            kt_fixtures::MarCcdFrame m = kt_fixtures::marCcdFrame(side, side);
            for (auto& v : m.pixels) v = static_cast<std::uint16_t>(100 + (nextRandom(state) >> 22));
            const std::string path = dir.path + "/frame.mccd";
            std::vector<unsigned char> bytes = kt_fixtures::marCcdBytes(m);
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (out) {
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
            }
            add("MAR CCD 4096", path, 4096, m.pixels.size(), 2, false);
        }
        {
            const int side = 4096;
            kt_fixtures::BrukerFrame b = kt_fixtures::brukerFrame(86, side, side, 2);
            for (auto& v : b.stored) v = 100 + (nextRandom(state) >> 22);
            for (int i = 0; i < 2000; ++i) {
                const std::size_t at = nextRandom(state) % b.stored.size();
                b.stored[at] = 65535;
                b.records.push_back({70000 + i, static_cast<long long>(at)});
            }
            const std::string path = dir.path + "/b86.gfrm";
            kt_fixtures::writeBruker(path, b);
            add("Bruker 86 4096", path, KT::frmHeaderBytes, b.stored.size(), 2, false);
        }
        {
            const int side = 3000;
            kt_fixtures::RaxisFrame r = kt_fixtures::raxisFrame(side, side);
            for (std::size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<std::uint16_t>(100 + i * 37 % 4000);
            const std::string path = dir.path + "/raxis.img";
            kt_fixtures::writeRaxis(path, r);
            const std::uint64_t size = kt_bench::readAll(path).size();
            add("R-AXIS 3000", path, size - 2 * r.pixels.size(), r.pixels.size(), 2, true);
        }
        {
            const int side = 2048;
            kt_fixtures::OxfordFrame o = kt_fixtures::oxfordFrame(0, 0);
            o.width = o.height = side;
            o.pixels.resize(static_cast<std::size_t>(side) * side);
            for (std::size_t i = 0; i < o.pixels.size(); ++i)
                o.pixels[i] = static_cast<std::uint32_t>(200 + i * 13 % 61 + (i % 97 == 0 ? 5000 : 0));
            o.compress();
            const std::string path = dir.path + "/frame.oxf";
            kt_fixtures::writeOxford(path, o);
            add("Oxford 2048", path, 256 + 512 + 768 + 1024, o.pixels.size(), 1, false);
            // The same pixels raw, 32 bits each (the limit reads them straight into its buffer).
            o.compression = "NO";
            const std::string rawPath = dir.path + "/raw.oxf";
            kt_fixtures::writeOxford(rawPath, o);
            add("Oxford raw 2048", rawPath, 256 + 512 + 768 + 1024, o.pixels.size(), 4, false);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    Frames frames;
    if (frames.dir.path.empty()) return 1;
    for (const auto& f : frames.all) kt_bench::registerLoadAgainstLimit<KT::Kestrane>(f.first, &f.second);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& f : frames.all) kt_bench::printLoadAgainstLimit(reporter, f.first);
    benchmark::Shutdown();
    return 0;
}
