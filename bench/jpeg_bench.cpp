// JPEG of a 3072 x 3072 ADSC-sized frame at quality 85 (Kestrane::jpeg:
// grey mapping, inversion and libjpeg), against libjpeg alone compressing
// the already-mapped 8-bit picture with the same calls, and the same at
// zoom 2 for reference.  Each writes a file in a private temporary
// directory.  Prints the ratios of the times.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/jpeg.h"
#include "analysis/scaling.h"
#include "frame/Kestrane"
#include "bench/bench_support.h"

namespace {

const int kSize = 3072;

struct Fixture {
    kt_bench::TempDir dir;
    KT::Kestrane frame;
    std::vector<unsigned char> mapped;

    Fixture() {
        // A diffraction-like frame: a sloping background with noise, a few
        // thousand spots and some saturated pixels.
        std::vector<unsigned int> pixels(static_cast<std::size_t>(kSize) * kSize);
        std::uint32_t state = 12345;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels[x + static_cast<std::size_t>(y) * kSize] = 40 + (x + y) / 128 + (next() >> 26);
        for (int spot = 0; spot < 4000; ++spot) {
            const int cx = static_cast<int>(next() % (kSize - 8)), cy = static_cast<int>(next() % (kSize - 8));
            const unsigned int peak = 200 + (next() >> 18);
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    pixels[cx + dx + static_cast<std::size_t>(cy + dy) * kSize] += peak >> (std::abs(dx - 2) + std::abs(dy - 2));
        }
        for (int i = 0; i < 200; ++i) pixels[next() % pixels.size()] = 65535;
        frame.setWidth(kSize);
        frame.setHeight(kSize);
        frame.setImage(pixels.data());
        mapped.resize(pixels.size());
        KT::downSample(pixels.data(), kSize, kSize, true, mapped.data());
        KT::invertImage(mapped.data(), kSize, kSize);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void KestraneJpeg(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = f.dir.path + "/ours.jpg";
    for (auto _ : state) f.frame.jpeg(path, 85);
}

// The compression alone of an 8-bit picture of size x size, with the calls
// writeJpegImage makes.
void compressAlone(benchmark::State& state, const unsigned char* picture, int size, const std::string& path) {
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            state.SkipWithError("cannot open the output file");
            break;
        }
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = size;
        info.image_height = size;
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<unsigned char*>(picture) + static_cast<std::size_t>(info.next_scanline) * size;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        std::fclose(out);
        jpeg_destroy_compress(&info);
    }
}

void LibjpegAlone(benchmark::State& state) {
    Fixture& f = fixture();
    compressAlone(state, f.mapped.data(), kSize, f.dir.path + "/libjpeg.jpg");
}

// Zoom 2, for reference: the frame written as 6144 x 6144, against libjpeg
// alone on that enlarged 8-bit picture (each grey level of the frame's a
// 2 x 2 block).
void KestraneJpegZoom2(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = f.dir.path + "/ours2.jpg";
    for (auto _ : state) f.frame.jpeg(path, 85, 2);
}

void LibjpegAloneZoom2(benchmark::State& state) {
    Fixture& f = fixture();
    static const std::vector<unsigned char> enlarged = [&f] {
        const std::size_t side = 2 * static_cast<std::size_t>(kSize);
        std::vector<unsigned char> picture(side * side);
        for (std::size_t y = 0; y < side; ++y)
            for (std::size_t x = 0; x < side; ++x) picture[y * side + x] = f.mapped[(y / 2) * kSize + x / 2];
        return picture;
    }();
    compressAlone(state, enlarged.data(), 2 * kSize, f.dir.path + "/libjpeg2.jpg");
}

// Repeated runs, interleaved at random with those of the baseline (see
// main), so that a load on the machine weighs on both alike.
const int kRepetitions = 9;
BENCHMARK(KestraneJpeg)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);
BENCHMARK(LibjpegAlone)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);
BENCHMARK(KestraneJpegZoom2)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);
BENCHMARK(LibjpegAloneZoom2)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);

// The inverted grey mapping of the whole frame alone, for reference: the
// part of the work that is ours (the JPEG writer maps row by row).
void GreyMapping(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<unsigned char> grey(f.mapped.size());
    const std::size_t n = grey.size();
    for (auto _ : state) {
        KT::GreyMapping(f.frame.getImage(), n, true, true, true).apply(f.frame.getImage(), n, grey.data());
        benchmark::DoNotOptimize(grey.data());
    }
}
BENCHMARK(GreyMapping)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    if (!kt_bench::initializeInterleaved(argc, argv)) return 1;
    kt_bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* ours = "KestraneJpeg";
    const char* baseline = "LibjpegAlone";
    if (reporter.best(ours) > 0 && reporter.best(baseline) > 0) {
        std::printf("jpeg 3072 x 3072 at quality 85 vs libjpeg alone (target at most 1.2 x):\n");
        std::printf("  best of %zu runs: %.3f x    median: %.3f x\n", reporter.repetitions[ours].size(),
                    reporter.best(ours) / reporter.best(baseline), reporter.median(ours) / reporter.median(baseline));
    }
    if (reporter.best("KestraneJpegZoom2") > 0 && reporter.best("LibjpegAloneZoom2") > 0) {
        std::printf("jpeg zoom 2 (6144 x 6144) vs libjpeg alone on the enlarged picture, for reference:\n");
        std::printf("  best of %zu runs: %.3f x    median: %.3f x\n", reporter.repetitions["KestraneJpegZoom2"].size(),
                    reporter.best("KestraneJpegZoom2") / reporter.best("LibjpegAloneZoom2"),
                    reporter.median("KestraneJpegZoom2") / reporter.median("LibjpegAloneZoom2"));
    }
    benchmark::Shutdown();
    return 0;
}
