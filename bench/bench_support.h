// What the benchmark programs share: a console reporter that keeps the time
// per iteration of every run for the ratios printed at the end, a temporary
// directory for the generated frames, a whole file read into memory, the
// process's resident memory, and the limit every load is measured against.
#ifndef KESTRANE_BENCH_SUPPORT_H
#define KESTRANE_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kt_bench {

// Google Benchmark's start-up with the repetitions interleaved (a flag on
// the command line still wins): on a busy machine the ratio of two
// benchmarks then compares runs made in the same stretch of time.
// False when the command line has words it does not know.
inline bool initializeInterleaved(int argc, char** argv) {
    // Kept for the life of the program, as main's own argv would be.
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, &interleave[0]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Mean seconds of one call of run over `rounds` calls, after one call that
// warms the page cache.
inline double secondsPerRun(void (*run)(), int rounds) {
    run();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Console output plus the real time per iteration (in the benchmark's own
// unit) of every iteration run: the last one by full benchmark name, and all
// repetitions by function name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                repetitions[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // The fastest and the median repetition of a function (0 when it did not run).
    double best(const std::string& function) const {
        auto found = repetitions.find(function);
        if (found == repetitions.end() || found->second.empty()) return 0;
        return *std::min_element(found->second.begin(), found->second.end());
    }
    double median(const std::string& function) const {
        auto aggregate = medians.find(function);
        if (aggregate != medians.end()) return aggregate->second;
        auto found = repetitions.find(function);
        if (found == repetitions.end() || found->second.empty()) return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    std::map<std::string, double> times;
    std::map<std::string, std::vector<double>> repetitions;
    std::map<std::string, double> medians;  // of the repetitions, as the library computed them
};

// A fresh directory under /tmp, removed with its contents at the end.
// path is empty when it could not be made.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/kestrane-bench-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Resident memory in KiB from /proc/self/status ("VmRSS" now, "VmHWM" peak);
// -1 when the field is missing.
inline long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// The whole file, or nothing when it cannot be read in full.
inline std::vector<unsigned char> readAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

// ---- The limit of a load ---------------------------------------------------
//
// The fastest simple program that does what every load must: the file's pixel
// bytes read from the page cache with pread in 256 KiB pieces into a
// page-aligned piece buffer, and each piece widened to 32 bits (its 16-bit
// values byte-swapped first for a big-endian file) into the frame buffer;
// 32-bit values, with nothing to widen, are read straight into it.
// "fresh": into a new buffer each time, as a load into a new frame must (the
// kernel then zeroes and maps its pages; huge pages are asked for, as the
// cheapest new memory there is); "warm": into one buffer reused, as a load
// again into the same frame can.

struct PixelBytes {
    std::string path;
    std::uint64_t offset = 0;  // of the first pixel byte
    std::uint64_t count = 0;   // pixels
    int bytesPerValue = 2;     // 1, 2 or 4 (32-bit values, read straight into the frame buffer)
    bool bigEndian = false;
};

// One value widened; 16-bit values byte-swapped for a big-endian file.
inline unsigned int widenOne(const unsigned char* in, std::size_t i, int bytesPerValue, bool bigEndian) {
    if (bytesPerValue == 1) return in[i];
    std::uint16_t v;
    std::memcpy(&v, in + 2 * i, 2);
    return bigEndian ? static_cast<std::uint16_t>(v << 8 | v >> 8) : v;
}

// Blocks of a fixed length, copied to a local array first, so that the
// compiler vectorises the plain loop at any optimisation level (no length to
// test, no aliasing to rule out), then the values left over.
template <int BytesPerValue, bool BigEndian>
inline void widenPiece(const unsigned char* in, std::size_t n, unsigned int* out) {
    const std::size_t block = 4096;
    std::size_t at = 0;
    for (; at + block <= n; at += block) {
        unsigned char b[block * BytesPerValue];
        std::memcpy(b, in + at * BytesPerValue, sizeof b);
        for (std::size_t i = 0; i < block; ++i) out[at + i] = widenOne(b, i, BytesPerValue, BigEndian);
    }
    for (; at < n; ++at) out[at] = widenOne(in, at, BytesPerValue, BigEndian);
}

inline void widenPiece(const unsigned char* in, std::size_t n, int bytesPerValue, bool bigEndian, unsigned int* out) {
    if (bytesPerValue == 1)
        widenPiece<1, false>(in, n, out);
    else if (bigEndian)
        widenPiece<2, true>(in, n, out);
    else
        widenPiece<2, false>(in, n, out);
}

// False when the file does not hold the pixels.
inline bool readAndWiden(const PixelBytes& p, unsigned int* out) {
    const std::size_t piece = 256u << 10;
    static unsigned char* buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, piece));
    const int fd = ::open(p.path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const std::uint64_t total = p.count * static_cast<std::uint64_t>(p.bytesPerValue);
    std::uint64_t done = 0;
    while (done < total) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, total - done));
        if (p.bytesPerValue == 4) {
            if (::pread(fd, reinterpret_cast<unsigned char*>(out) + done, want, static_cast<off_t>(p.offset + done)) !=
                static_cast<ssize_t>(want))
                break;
            done += want;
            continue;
        }
        const ssize_t got = ::pread(fd, buffer, want, static_cast<off_t>(p.offset + done));
        if (got != static_cast<ssize_t>(want)) break;
        widenPiece(buffer, want / static_cast<std::size_t>(p.bytesPerValue), p.bytesPerValue, p.bigEndian,
                   out + done / static_cast<std::uint64_t>(p.bytesPerValue));
        done += want;
    }
    ::close(fd);
    return done == total;
}

// A new frame buffer of count pixels, huge pages asked for.
inline std::unique_ptr<unsigned int[]> freshBuffer(std::uint64_t count) {
    std::unique_ptr<unsigned int[]> buffer(new unsigned int[count]);
    const std::uintptr_t huge = 2u << 20;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(buffer.get());
    const std::uintptr_t begin = (at + huge - 1) & ~(huge - 1), end = (at + 4 * count) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    return buffer;
}

inline void FreshLimit(benchmark::State& state, const PixelBytes* p) {
    for (auto _ : state) {
        std::unique_ptr<unsigned int[]> out = freshBuffer(p->count);
        if (!readAndWiden(*p, out.get())) state.SkipWithError("short file");
        benchmark::DoNotOptimize(out.get());
    }
}

inline void WarmLimit(benchmark::State& state, const PixelBytes* p) {
    std::unique_ptr<unsigned int[]> out = freshBuffer(p->count);
    readAndWiden(*p, out.get());
    for (auto _ : state) {
        if (!readAndWiden(*p, out.get())) state.SkipWithError("short file");
        benchmark::DoNotOptimize(out.get());
    }
}

// A load into a new frame each time, and load() again into one frame, of
// any frame type with a default constructor and load(const char*).
template <typename Frame>
void LoadNew(benchmark::State& state, const PixelBytes* p) {
    for (auto _ : state) {
        Frame k;
        k.load(p->path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
}

template <typename Frame>
void LoadAgain(benchmark::State& state, const PixelBytes* p) {
    Frame k;
    k.load(p->path.c_str());
    for (auto _ : state) {
        k.load(p->path.c_str());
        benchmark::DoNotOptimize(k.getImage());
    }
}

// The four benchmarks of one frame, named "<name>/LoadNew", "/FreshLimit",
// "/LoadAgain" and "/WarmLimit"; p must outlive the run.
template <typename Frame>
void registerLoadAgainstLimit(const std::string& name, const PixelBytes* p) {
    benchmark::RegisterBenchmark((name + "/LoadNew").c_str(), LoadNew<Frame>, p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/FreshLimit").c_str(), FreshLimit, p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/LoadAgain").c_str(), LoadAgain<Frame>, p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/WarmLimit").c_str(), WarmLimit, p)->Unit(benchmark::kMillisecond);
}

// The medians of the repetitions (the last run without repetitions).
inline double medianTime(const RatioReporter& r, const std::string& name) {
    const double m = r.median(name);
    if (m > 0) return m;
    auto found = r.times.find(name);
    return found == r.times.end() ? 0 : found->second;
}

// Prints a new frame's load against the fresh limit and a load again
// against the warm one, with the targets.
inline void printLoadAgainstLimit(const RatioReporter& r, const std::string& name) {
    const double fresh = medianTime(r, name + "/FreshLimit"), warm = medianTime(r, name + "/WarmLimit");
    const double loadNew = medianTime(r, name + "/LoadNew"), loadAgain = medianTime(r, name + "/LoadAgain");
    if (fresh > 0 && loadNew > 0)
        std::printf("%-22s new frame  %8.2f ms / fresh limit %8.2f ms = %.3f x (target <= 1.15)\n", name.c_str(), loadNew,
                    fresh, loadNew / fresh);
    if (warm > 0 && loadAgain > 0)
        std::printf("%-22s load again %8.2f ms / warm limit  %8.2f ms = %.3f x (target <= 1.20)\n", name.c_str(),
                    loadAgain, warm, loadAgain / warm);
}

}  // namespace kt_bench

#endif
