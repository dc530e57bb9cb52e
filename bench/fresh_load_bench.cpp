// Loads of 2048 x 2048 and 4096 x 4096 frames (Bruker FORMAT 86 with 2-byte
// pixels and overflow records, Bruker FORMAT 100 with 1-byte pixels, a
// baseline and a 2-byte overflow table, R-AXIS, and ADSC for comparison),
// each in a fresh process, as a script that loads one frame per run sees
// them: the pixel buffer's pages are new, not reused from an earlier load.
// The baseline, also in a fresh process each time, is the limit of
// bench_support.h: the same pixel bytes read in pieces and widened into a
// fresh buffer.  Each child then repeats its work into the same frame (or
// buffer): load() again against the warm limit.  Each child times its own
// work and prints the seconds; the median of several children is kept.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "frame/Kestrane"
#include "frame/bruker_frm.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The child's work: one load through the library into a new frame, then
// load() again into the same frame; prints both times.
int childLoad(const char* path) {
    auto start = std::chrono::steady_clock::now();
    KT::Kestrane k;
    k.load(path);
    const double fresh = secondsSince(start);
    if (!k.getImage()) return 1;
    start = std::chrono::steady_clock::now();
    k.load(path);
    const double again = secondsSince(start);
    if (!k.getImage()) return 1;
    std::printf("%.9f %.9f %u\n", fresh, again, k.getImage()[k.getWidth() / 2]);
    return 0;
}

// The child's baseline: the limit of bench_support.h, into a fresh buffer
// and then again into the same buffer; prints both times.
int childWiden(const kt_bench::PixelBytes& p) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<unsigned int[]> pixels = kt_bench::freshBuffer(p.count);
    if (!kt_bench::readAndWiden(p, pixels.get())) return 1;
    const double fresh = secondsSince(start);
    start = std::chrono::steady_clock::now();
    if (!kt_bench::readAndWiden(p, pixels.get())) return 1;
    const double again = secondsSince(start);
    std::printf("%.9f %.9f %u\n", fresh, again, pixels[p.count / 2]);
    return 0;
}

std::string self() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The two times the child printed (fresh, again), negative when it failed.
std::pair<double, double> runChild(const std::string& arguments) {
    const std::string command = "'" + self() + "' " + arguments;
    std::FILE* child = popen(command.c_str(), "r");
    if (!child) return {-1, -1};
    double fresh = -1, again = -1;
    if (std::fscanf(child, "%lf %lf", &fresh, &again) != 2) fresh = again = -1;
    if (pclose(child) != 0) return {-1, -1};
    return {fresh, again};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

struct Frame {
    std::string name, path;
    int side;
    std::uint64_t offset;  // of the pixel bytes
    int width;             // bytes per stored pixel
    bool swap;
};

std::uint32_t nextRandom(std::uint32_t& state) { return state = state * 1664525u + 1013904223u; }

std::vector<Frame> writeFrames(const std::string& dir) {
    std::vector<Frame> frames;
    std::uint32_t state = 4321;
    for (int side : {2048, 4096}) {
        const std::string size = std::to_string(side);
        const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);

        kt_fixtures::BrukerFrame a = kt_fixtures::brukerFrame(86, side, side, 2);
        for (auto& v : a.stored) v = 100 + (nextRandom(state) >> 22);
        for (int i = 0; i < 2000; ++i) {
            const std::size_t at = nextRandom(state) % count;
            a.stored[at] = 65535;
            a.records.push_back({70000 + i, static_cast<long long>(at)});
        }
        frames.push_back({"Bruker FORMAT 86", dir + "/b86-" + size + ".gfrm", side, KT::frmHeaderBytes, 2, false});
        kt_fixtures::writeBruker(frames.back().path, a);

        kt_fixtures::BrukerFrame b = kt_fixtures::brukerFrame(100, side, side, 1);
        b.version = 11;
        b.set(79, "NEXP   :1 0 32");
        b.underflowCount = 0;
        b.underflowEntrySize = 1;
        for (auto& v : b.stored) {
            v = 1 + (nextRandom(state) >> 26);
            if ((nextRandom(state) >> 20) == 0) {
                v = 255;
                b.overflow2.push_back(300 + (nextRandom(state) >> 24));
            }
        }
        frames.push_back({"Bruker FORMAT 100", dir + "/b100-" + size + ".gfrm", side, KT::frmHeaderBytes, 1, false});
        kt_fixtures::writeBruker(frames.back().path, b);

        kt_fixtures::RaxisFrame r = kt_fixtures::raxisFrame(side, side);
        for (std::size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<std::uint16_t>(100 + i * 37 % 4000);
        const std::string raxisPath = dir + "/raxis-" + size + ".img";
        kt_fixtures::writeRaxis(raxisPath, r);
        const std::uint64_t raxisSize = kt_bench::readAll(raxisPath).size();
        frames.push_back({"R-AXIS", raxisPath, side, raxisSize - 2 * count, 2, true});

        kt_fixtures::SmvFrame s = kt_fixtures::adscFrame(side, side);
        for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 20);
        frames.push_back({"ADSC", dir + "/adsc-" + size + ".img", side, 512, 2, false});
        kt_fixtures::writeSmv(frames.back().path, s);
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return childLoad(argv[2]);
    if (argc == 7 && std::strcmp(argv[1], "--widen") == 0)
        return childWiden({argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10),
                           std::atoi(argv[5]), std::atoi(argv[6]) != 0});
    // Optional: the number of children per measurement, and a word that the
    // frame's name and size must contain.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string only = argc > 2 ? argv[2] : "";

    kt_bench::TempDir dir;
    if (dir.path.empty()) return 1;
    const std::vector<Frame> frames = writeFrames(dir.path);
    std::printf("%-18s %5s %9s %9s %7s  %9s %9s %7s\n", "frame", "side", "new ms", "fresh ms", "ratio", "again ms",
                "warm ms", "ratio");
    for (const Frame& f : frames) {
        if ((f.name + " " + std::to_string(f.side)).find(only) == std::string::npos) continue;
        const std::uint64_t count = static_cast<std::uint64_t>(f.side) * static_cast<std::uint64_t>(f.side);
        const std::string load = "--load '" + f.path + "'";
        const std::string widen = "--widen '" + f.path + "' " + std::to_string(f.offset) + " " + std::to_string(count) +
                                  " " + std::to_string(f.width) + " " + (f.swap ? "1" : "0");
        runChild(load);  // the file into the page cache
        std::vector<double> loads, agains, freshes, warms;
        for (int i = 0; i < rounds; ++i) {
            const auto l = runChild(load), w = runChild(widen);
            loads.push_back(l.first);
            agains.push_back(l.second);
            freshes.push_back(w.first);
            warms.push_back(w.second);
        }
        const double l = median(loads), a = median(agains), fr = median(freshes), w = median(warms);
        if (l <= 0 || a <= 0 || fr <= 0 || w <= 0) {
            std::printf("%-18s %5d failed\n", f.name.c_str(), f.side);
            continue;
        }
        std::printf("%-18s %5d %9.2f %9.2f %6.3fx  %9.2f %9.2f %6.3fx\n", f.name.c_str(), f.side, 1e3 * l, 1e3 * fr,
                    l / fr, 1e3 * a, 1e3 * w, a / w);
    }
    return 0;
}
