// Loading Bruker frames of real sizes (1024 x 1024 FORMAT 86 with 2-byte
// pixels and overflow records; 4096 x 4096 FORMAT 100 with 1-byte pixels, a
// baseline and a 2-byte overflow table) through Kestrane::load, against
// reading the same file's bytes and widening its data block to 32 bits.
// Prints the ratio of the two times for each size.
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

void KestraneLoad(benchmark::State& state, const std::string* path) {
    for (auto _ : state) {
        KT::Kestrane k;
        k.load(path->c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
}

// The file's bytes read in one call and the data block widened.
void ReadAndWiden(benchmark::State& state, const std::string* path, int pixels, int bytes) {
    for (auto _ : state) {
        std::FILE* in = std::fopen(path->c_str(), "rb");
        std::fseek(in, 0, SEEK_END);
        long size = std::ftell(in);
        std::fseek(in, 0, SEEK_SET);
        std::vector<unsigned char> file(static_cast<std::size_t>(size));
        std::size_t got = std::fread(file.data(), 1, file.size(), in);
        std::fclose(in);
        std::vector<unsigned int> out(static_cast<std::size_t>(pixels));
        const unsigned char* data = file.data() + 7680;
        if (got < 7680 + static_cast<std::size_t>(pixels) * bytes) {
            state.SkipWithError("short file");
            break;
        }
        for (int i = 0; i < pixels; ++i)
            out[i] = bytes == 1 ? data[i] : static_cast<unsigned int>(data[2 * i] | data[2 * i + 1] << 8);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Fixture& f = fixture();
    benchmark::RegisterBenchmark("KestraneLoad/1024", KestraneLoad, &f.small)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadAndWiden/1024", ReadAndWiden, &f.small, 1024 * 1024, 2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KestraneLoad/4096", KestraneLoad, &f.large)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadAndWiden/4096", ReadAndWiden, &f.large, 4096 * 4096, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kt_bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"1024", "4096"}) {
        const double ours = reporter.times[std::string("KestraneLoad/") + size];
        const double baseline = reporter.times[std::string("ReadAndWiden/") + size];
        if (ours > 0 && baseline > 0)
            std::printf("Bruker load %s x %s vs reading and widening the bytes: %.3f x\n", size, size,
                        ours / baseline);
    }
    benchmark::Shutdown();
    return 0;
}
