// Loading a 2463 x 2527 full imgCIF frame (byte-offset compressed, read
// through CBFlib's handle interface) already in the page cache, against what
// any CBFlib program does to get the same pixels: read the file into a
// handle and cbf_get_image into a fresh buffer.  Prints the ratio of the two
// times, and the peak memory each adds to a fresh process, where the
// baseline's is the pixel buffer plus what CBFlib itself holds.
#include <unistd.h>

#include <cbf.h>
#include <cbf_simple.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "frame/Kestrane"
#include "tests/fixtures/cbf_writer.h"

namespace {

const std::size_t fastest = 2463, slow = 2527;
std::string framePath;

void cbflibImage() {
    std::unique_ptr<std::int32_t[]> out(new std::int32_t[fastest * slow]);
    cbf_handle h = nullptr;
    cbf_make_handle(&h);
    std::FILE* stream = std::fopen(framePath.c_str(), "rb");
    int failed = cbf_read_file(h, stream, MSG_DIGEST);
    failed |= cbf_get_image(h, 0, 0, out.get(), 4, 1, slow, fastest);
    cbf_free_handle(h);
    if (failed) std::abort();
    benchmark::DoNotOptimize(out.get());
}

void load() {
    KT::Kestrane k(framePath.c_str());
    if (!k.getImage()) std::abort();
    benchmark::DoNotOptimize(k.getImage());
}


// CBFlib's code paged in (and, where the library loads it on demand,
// loaded) without the pixels: the file's header read once.
void warmLoad() {
    KT::Kestrane k;
    k.loadHeader(framePath.c_str());
}
void warmCbflib() {
    cbf_handle h = nullptr;
    cbf_make_handle(&h);
    cbf_read_file(h, std::fopen(framePath.c_str(), "rb"), MSG_DIGEST);
    cbf_free_handle(h);
}

// In a child of its own: the peak memory one call adds, in KiB, after the
// warm-up.
int child(void (*warm)(), void (*work)()) {
    warm();
    const long before = kt_bench::statusKiB("VmRSS:");
    work();
    std::printf("%ld\n", kt_bench::statusKiB("VmHWM:") - before);
    return 0;
}

long peakInChild(const char* mode) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    const std::string command = std::string("'") + self + "' " + mode + " '" + framePath + "'";
    std::FILE* in = popen(command.c_str(), "r");
    if (!in) return -1;
    long kib = -1;
    if (std::fscanf(in, "%ld", &kib) != 1) kib = -1;
    return pclose(in) == 0 ? kib : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        framePath = argv[2];
        if (std::strcmp(argv[1], "--peak-load") == 0) return child(warmLoad, load);
        if (std::strcmp(argv[1], "--peak-cbflib") == 0) return child(warmCbflib, cbflibImage);
        return 1;
    }
    kt_bench::TempDir dir;
    if (dir.path.empty()) return 1;
    framePath = dir.path + "/frame.cbf";
    kt_fixtures::FullCbfFrame f = kt_fixtures::fullCbfFrame(fastest, slow);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        std::int32_t v = static_cast<std::int32_t>(seed >> 28);              // background 0..15
        if ((seed & 0xfff) == 7) v = static_cast<std::int32_t>(seed >> 12);  // a strong spot
        if (i % fastest >= 487 && i % fastest < 494) v = -1;                 // module gap
        f.pixels[i] = v;
    }
    kt_fixtures::writeFullCbf(framePath, f);

    // Rounds of both interleaved, so that both see the same machine load,
    // and the best round of each, the least disturbed by other work.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    double baseline = 1e9, ours = 1e9;
    for (int round = 0; round < rounds; ++round) {
        baseline = std::min(baseline, kt_bench::secondsPerRun(cbflibImage, 5));
        ours = std::min(ours, kt_bench::secondsPerRun(load, 5));
    }
    std::printf("load of a %zu x %zu full CBF: %.2f ms, CBFlib reading it and cbf_get_image alone: %.2f ms, ratio %.2f\n",
                fastest, slow, ours * 1e3, baseline * 1e3, ours / baseline);
    const long pixelKiB = static_cast<long>(fastest * slow * 4 / 1024);
    std::printf("peak memory added by one load in a fresh process: %ld KiB; by CBFlib alone (pixel buffer %ld KiB "
                "plus what CBFlib holds): %ld KiB\n",
                peakInChild("--peak-load"), pixelKiB, peakInChild("--peak-cbflib"));
    return 0;
}
