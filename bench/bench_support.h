// What the benchmark programs share: a console reporter that keeps the time
// per iteration of every run for the ratios printed at the end, a temporary
// directory for the generated frames, a whole file read into memory, and the
// process's resident memory.
#ifndef KESTRANE_BENCH_SUPPORT_H
#define KESTRANE_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace kt_bench {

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
        auto found = repetitions.find(function);
        if (found == repetitions.end() || found->second.empty()) return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    std::map<std::string, double> times;
    std::map<std::string, std::vector<double>> repetitions;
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

}  // namespace kt_bench

#endif
