// mar345 frames of the real size (3450 x 3450, square: 16-bit prediction):
// the packed decoder in Mpixel/s, and a whole load against reading the
// file's bytes alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "bench/bench_support.h"
#include "frame/packed.h"
#include "tests/fixtures/mar_writer.h"

namespace {

const int side = 3450;

// Diffraction-like content: a background falling off from the beam centre,
// a solvent ring, counting noise and a few thousand spots, some saturated.
std::vector<std::int64_t> diffractionPixels() {
    std::mt19937 random(12345);
    std::vector<double> level(static_cast<std::size_t>(side) * side);
    const double cx = side / 2.0 + 13, cy = side / 2.0 - 7;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double r = std::hypot(x - cx, y - cy);
            double ring = 60.0 * std::exp(-std::pow((r - 900.0) / 60.0, 2));
            level[static_cast<std::size_t>(y) * side + x] = r < 40 ? 5.0 : 40.0 + 400.0 * std::exp(-r / 700.0) + ring;
        }
    std::uniform_real_distribution<double> where(0, side), height(200, 80000);
    for (int s = 0; s < 4000; ++s) {
        double sx = where(random), sy = where(random), peak = height(random);
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                int x = int(sx) + dx, y = int(sy) + dy;
                if (x < 0 || y < 0 || x >= side || y >= side) continue;
                level[static_cast<std::size_t>(y) * side + x] += peak * std::exp(-(dx * dx + dy * dy) / 3.0);
            }
    }
    std::vector<std::int64_t> pixels(level.size());
    std::normal_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < level.size(); ++i) {
        double v = level[i] + std::sqrt(level[i]) * unit(random);
        pixels[i] = v < 0 ? 0 : v > 65535 ? 65535 : static_cast<std::int64_t>(v);
    }
    return pixels;
}

struct Frame {
    std::string path;
    std::vector<unsigned char> bytes;
    std::size_t streamStart = 0;
    Frame() {
        kt_fixtures::Mar345Frame frame = kt_fixtures::mar345Frame(side, side);
        frame.block[5] = side * side;
        frame.pixels = diffractionPixels();
        bytes = kt_fixtures::mar345Bytes(frame);
        // The stream starts after the size line that follows the 4096-byte header.
        for (std::size_t i = 4097; i < bytes.size(); ++i)
            if (bytes[i] == '\n') {
                streamStart = i + 1;
                break;
            }
        char name[] = "/tmp/kestrane-mar-bench-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        std::FILE* file = fdopen(fd, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    ~Frame() { unlink(path.c_str()); }
};

Frame& frame() {
    static Frame f;
    return f;
}

void Decode(benchmark::State& state) {
    Frame& f = frame();
    std::vector<short> values(static_cast<std::size_t>(side) * side);
    for (auto _ : state) {
        KT::unpackBytes16(f.bytes.data() + f.streamStart, f.bytes.size() - f.streamStart, side, side, values.data(),
                          values.size());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(side) * side * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void Load(benchmark::State& state) {
    Frame& f = frame();
    for (auto _ : state) {
        KT::Kestrane k;
        k.load(f.path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
}

// The file's bytes read into a buffer allocated once.
void readInto(const std::string& path, std::vector<unsigned char>& buffer) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    benchmark::DoNotOptimize(got);
}

void ReadBytes(benchmark::State& state) {
    Frame& f = frame();
    std::vector<unsigned char> buffer(f.bytes.size());
    for (auto _ : state) readInto(f.path, buffer);
}

// The floor of any loader: read the bytes and fill a fresh 32-bit frame
// buffer (here by widening the first 8 MB of bytes), so the page faults of the new
// buffer count as they do in a load.
void ReadAndFillFrame(benchmark::State& state) {
    Frame& f = frame();
    std::vector<unsigned char> buffer(f.bytes.size());
    for (auto _ : state) {
        readInto(f.path, buffer);
        std::unique_ptr<unsigned int[]> image(new unsigned int[static_cast<std::size_t>(side) * side]);
        for (std::size_t i = 0; i < static_cast<std::size_t>(side) * side; ++i) image[i] = buffer[i & 0x7fffff];
        benchmark::DoNotOptimize(image.get());
    }
}

BENCHMARK(Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndFillFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    frame();  // build the frame before timing
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.times.count("Load") && reporter.times.count("ReadBytes") && reporter.times["ReadBytes"] > 0)
        std::printf("load / read bytes alone: %.2f (packed file %zu bytes)\n",
                    reporter.times["Load"] / reporter.times["ReadBytes"], frame().bytes.size());
    if (reporter.times.count("Load") && reporter.times.count("ReadAndFillFrame"))
        std::printf("load / read bytes and fill a new frame buffer: %.2f\n",
                    reporter.times["Load"] / reporter.times["ReadAndFillFrame"]);
    if (reporter.times.count("Decode") && reporter.times["Decode"] > 0)
        std::printf("decoder: %.0f Mpixel/s\n", double(side) * side * 1e-6 / (reporter.times["Decode"] * 1e-3));
    benchmark::Shutdown();
    return 0;
}
