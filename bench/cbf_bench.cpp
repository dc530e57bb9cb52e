// Loading a 2463 x 2527 Pilatus mini-CBF frame already in the page cache,
// against the plainest byte-offset decoder (the compressed section read with
// one pread, decoded value by value into a fresh buffer, or again into one
// buffer reused, negative counts made 0): the header parsing, the checks and
// the reading in pieces are what we add.  CBFlib decompressing the same
// section on its own is shown as well.
#include <benchmark/benchmark.h>

#include <fcntl.h>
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

#include "bench/bench_frames.h"
#include "bench/bench_support.h"
#include "frame/Kestrane"

namespace {

const int fastest = kt_bench::PilatusFrame::fastest, second = kt_bench::PilatusFrame::second;
const std::size_t pixels = static_cast<std::size_t>(fastest) * second;

const kt_bench::PilatusFrame& frame() {
    static kt_bench::PilatusFrame f = [] {
        auto dir = std::filesystem::temp_directory_path() / ("kestrane-bench-cbf-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        kt_bench::PilatusFrame made = kt_bench::writePilatusFrame((dir / "frame.cbf").string());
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
    const kt_bench::PilatusFrame& f = frame();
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

// The plain decoder: one difference at a time, 1, 2, 4 or 8 bytes.
void plainByteOffset(const unsigned char* d, std::size_t size, std::size_t count, unsigned int* out) {
    std::uint32_t v = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at < size; ++i) {
        std::int64_t delta = static_cast<signed char>(d[at++]);
        if (delta == -128) {
            std::int16_t d16;
            std::memcpy(&d16, d + at, 2);
            at += 2;
            delta = d16;
            if (d16 == -32768) {
                std::int32_t d32;
                std::memcpy(&d32, d + at, 4);
                at += 4;
                delta = d32;
                if (d32 == INT32_MIN) {
                    std::memcpy(&delta, d + at, 8);
                    at += 8;
                }
            }
        }
        v += static_cast<std::uint32_t>(delta);
        out[i] = v > 0x7fffffffu ? 0 : v;
    }
}

// The compressed section read with one pread into a buffer kept.
const std::vector<unsigned char>& readSection() {
    static std::vector<unsigned char> bytes(frame().compressedSize);
    const int fd = ::open(frame().path.c_str(), O_RDONLY);
    if (fd < 0 || ::pread(fd, bytes.data(), bytes.size(), frame().dataOffset) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
    return bytes;
}

void BM_PlainDecoderFresh(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<unsigned char>& bytes = readSection();
        std::unique_ptr<unsigned int[]> out = kt_bench::freshBuffer(pixels);
        plainByteOffset(bytes.data(), bytes.size(), pixels, out.get());
        benchmark::DoNotOptimize(out.get());
    }
}

void BM_PlainDecoderWarm(benchmark::State& state) {
    std::unique_ptr<unsigned int[]> out = kt_bench::freshBuffer(pixels);
    for (auto _ : state) {
        const std::vector<unsigned char>& bytes = readSection();
        plainByteOffset(bytes.data(), bytes.size(), pixels, out.get());
        benchmark::DoNotOptimize(out.get());
    }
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

void BM_LoadMiniCbfAgain(benchmark::State& state) {
    KT::Kestrane k(frame().path.c_str());
    for (auto _ : state) {
        k.load(frame().path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
}

void BM_LoadMiniCbfHeader(benchmark::State& state) {
    for (auto _ : state) {
        KT::Kestrane k;
        k.loadHeader(frame().path.c_str());
        benchmark::DoNotOptimize(k.getWidth());
    }
}

BENCHMARK(BM_CbflibDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecoderFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMiniCbf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecoderWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMiniCbfAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMiniCbfHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    frame();  // made before the timing starts
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* base, const char* what) {
        const double o = kt_bench::medianTime(reporter, ours), b = kt_bench::medianTime(reporter, base);
        if (o > 0 && b > 0) std::printf("%s: %.2f ms / %.2f ms = %.3f x\n", what, o, b, o / b);
    };
    std::printf("mini-CBF %d x %d (fastest x second):\n", fastest, second);
    ratio("BM_LoadMiniCbf", "BM_PlainDecoderFresh", "new frame / plain decoder into a fresh buffer (target <= 1.5)");
    ratio("BM_LoadMiniCbfAgain", "BM_PlainDecoderWarm", "load again / plain decoder into a reused buffer (target <= 1.5)");
    ratio("BM_CbflibDecompress", "BM_PlainDecoderFresh", "CBFlib's decompression alone / plain decoder");
    benchmark::Shutdown();
    return 0;
}
