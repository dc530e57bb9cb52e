// Loading Bruker frames of real sizes (1024 x 1024 FORMAT 86 with 2-byte
// pixels and overflow records; 4096 x 4096 FORMAT 100 with 1-byte pixels, a
// baseline and a 2-byte overflow table) through Kestrane::load, against the
// limit of bench_support.h: the data block read in pieces and widened to 32
// bits, into a fresh and into a reused buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "bench/bench_support.h"
#include "tests/fixtures/bruker_writer.h"

namespace {

struct Fixture {
    kt_bench::TempDir dir;
    std::string small, large;
    Fixture() {
        small = dir.path + "/small.gfrm";
        large = dir.path + "/large.gfrm";
        std::uint32_t state = 4321;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };

        kt_fixtures::BrukerFrame a = kt_fixtures::brukerFrame(86, 1024, 1024, 2);
        for (auto& v : a.stored) v = 100 + (next() >> 22);
        for (int i = 0; i < 2000; ++i) {
            std::size_t at = next() % a.stored.size();
            a.stored[at] = 65535;
            a.records.push_back({70000 + i, static_cast<long long>(at)});
        }
        kt_fixtures::writeBruker(small, a);

        kt_fixtures::BrukerFrame b = kt_fixtures::brukerFrame(100, 4096, 4096, 1);
        b.version = 11;
        b.set(79, "NEXP   :1 0 32");
        b.underflowCount = 0;
        b.underflowEntrySize = 1;
        for (auto& v : b.stored) {
            v = 1 + (next() >> 26);
            if ((next() >> 20) == 0) {
                v = 255;
                b.overflow2.push_back(300 + (next() >> 24));
            }
        }
        kt_fixtures::writeBruker(large, b);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Fixture& f = fixture();
    const kt_bench::PixelBytes small{f.small, 7680, 1024 * 1024, 2, false};
    const kt_bench::PixelBytes large{f.large, 7680, 4096 * 4096, 1, false};
    kt_bench::registerLoadAgainstLimit<KT::Kestrane>("Bruker 86 1024", &small);
    kt_bench::registerLoadAgainstLimit<KT::Kestrane>("Bruker 100 4096", &large);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kt_bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kt_bench::printLoadAgainstLimit(reporter, "Bruker 86 1024");
    kt_bench::printLoadAgainstLimit(reporter, "Bruker 100 4096");
    benchmark::Shutdown();
    return 0;
}
