// Loading a 2463 x 2527 Pilatus mini-CBF frame already in the page cache,
// against CBFlib decompressing the same byte-offset section on its own: the
// header parsing, the checks and the copying around it are what we add.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cbf.h>
#include <cbf_byte_offset.h>
#include <cbf_file.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "frame/Kestrane"
#include "tests/fixtures/cbf_writer.h"

namespace {

const int fastest = 2463, second = 2527;
const std::size_t pixels = static_cast<std::size_t>(fastest) * second;

struct Frame {
    std::string path;
    long dataOffset = 0;
    std::size_t compressedSize = 0;
};

const Frame& frame() {
    static Frame f = [] {
        Frame made;
        auto dir = std::filesystem::temp_directory_path() / ("kestrane-bench-cbf-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        made.path = (dir / "frame.cbf").string();
        kt_fixtures::MiniCbfFrame m = kt_fixtures::pilatusFrame(fastest, second);
        m.padding = 4095;
        // Diffraction-like counts: a low background with scattered strong pixels
        // and the -1 of the gaps between modules.
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < m.pixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            std::int32_t v = static_cast<std::int32_t>(seed >> 28);  // 0..15
            if ((seed & 0xfff) == 7) v = static_cast<std::int32_t>(seed >> 12);  // a strong spot
            if (i % fastest >= 487 && i % fastest < 494) v = -1;            // module gap
            m.pixels[i] = v;
        }
        std::vector<unsigned char> bytes = kt_fixtures::miniCbfBytes(m);
        std::FILE* out = std::fopen(made.path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        // Where the compressed data start: right after the binary start marker.
        static const unsigned char marker[4] = {0x0c, 0x1a, 0x04, 0xd5};
        for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::memcmp(&bytes[i], marker, 4) == 0) {
                made.dataOffset = static_cast<long>(i + 4);
                break;
            }
        made.compressedSize = kt_fixtures::byteOffsetCompress(m.pixels).size();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(frame().path).parent_path(), ignored);
        });
        return made;
    }();
    return f;
}

// CBFlib alone: open the file, position it and decompress into a fresh buffer
// (a load hands out a new frame, so it pays for fresh pages as well).
void cbflibDecompress() {
    const Frame& f = frame();
    std::unique_ptr<std::int32_t[]> out(new std::int32_t[pixels]);
    std::FILE* stream = std::fopen(f.path.c_str(), "rb");
    cbf_file* file = nullptr;
    cbf_make_file(&file, stream);
    cbf_set_fileposition(file, f.dataOffset, SEEK_SET);
    std::size_t read = 0;
    cbf_decompress_byte_offset(out.get(), 4, 1, pixels, &read, f.compressedSize, 0, 32, 1, file, 0, "LITTLE_ENDIAN", 2,
                               second, fastest, 1, 4095);
    cbf_free_file(&file);
    if (read != pixels) std::abort();
    benchmark::DoNotOptimize(out.get());
}

void load() {
    KT::Kestrane k(frame().path.c_str());
    benchmark::DoNotOptimize(k.getImage());
}

void BM_CbflibDecompress(benchmark::State& state) {
    for (auto _ : state) cbflibDecompress();
}

void BM_LoadMiniCbf(benchmark::State& state) {
    for (auto _ : state) load();
}

void BM_LoadMiniCbfHeader(benchmark::State& state) {
    for (auto _ : state) {
        KT::Kestrane k;
        k.loadHeader(frame().path.c_str());
        benchmark::DoNotOptimize(k.getWidth());
    }
}

BENCHMARK(BM_CbflibDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMiniCbf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMiniCbfHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio from the same process and the same cached file: rounds of
    // both interleaved, so that both see the same machine load, and the best
    // round of each, which is the least disturbed by other work.
    double baseline = 1e9, ours = 1e9;
    for (int round = 0; round < 6; ++round) {
        baseline = std::min(baseline, kt_bench::secondsPerRun(cbflibDecompress, 10));
        ours = std::min(ours, kt_bench::secondsPerRun(load, 10));
    }
    std::printf("load of a %d x %d (width x height) mini-CBF: %.2f ms, CBFlib decompression alone: %.2f ms, ratio %.2f (target <= 1.20)\n",
                fastest, second, ours * 1e3, baseline * 1e3, ours / baseline);
    benchmark::Shutdown();
    return 0;
}
