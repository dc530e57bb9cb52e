// What a program run costs as a whole process: kestshot on a 64 x 48 ADSC
// frame against an empty C program, and kestshot on a 2048 x 2048 frame
// against the same work (load, full-size JPEG) done inside one process.
// Also times a run of kestshot -thumbnail and of kestspots on the large
// frame.  Each figure is the median of several runs; pass the number of
// runs as the first argument.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "frame/Kestrane"
#include "tests/fixtures/smv_writer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds of one run of the program with its output sent to /dev/null, or
// a negative number when it did not end with status 0.
double runProgram(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double medianRun(const std::vector<std::string>& words, int runs) {
    runProgram(words);  // the program and the frame into the page cache
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(runProgram(words));
    return median(times);
}

// The medians of two programs' runs taken in turns, so that both see the
// same load of a shared machine.
std::pair<double, double> medianRunsInTurn(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                           int runs) {
    runProgram(a);
    runProgram(b);
    std::vector<double> first, second;
    for (int i = 0; i < runs; ++i) {
        first.push_back(runProgram(a));
        second.push_back(runProgram(b));
    }
    return {median(first), median(second)};
}

// kestshot's work without the process: the frame loaded and its JPEG written.
double inProcess(const std::string& frame, const std::string& picture) {
    const auto start = Clock::now();
    KT::Kestrane k(frame.c_str());
    k.jpeg(picture);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The medians of kestshot's runs on a frame and of the same work in this
// process, taken in turns.
std::pair<double, double> medianRunAndWork(const std::string& frame, const std::string& picture, int runs) {
    runProgram({KESTSHOT_PROGRAM, frame});
    inProcess(frame, picture);
    std::vector<double> run, work;
    for (int i = 0; i < runs; ++i) {
        run.push_back(runProgram({KESTSHOT_PROGRAM, frame}));
        work.push_back(inProcess(frame, picture));
    }
    return {median(run), median(work)};
}

std::string writeFrame(const std::string& dir, const char* name, int width, int height) {
    kt_fixtures::SmvFrame f = kt_fixtures::adscFrame(width, height);
    for (std::size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = static_cast<std::uint16_t>(100 + (i * 2654435761u >> 24) + (i % 4099 == 0 ? 20000 : 0));
    const std::string path = dir + "/" + name + ".img";
    kt_fixtures::writeSmv(path, f);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    kt_bench::TempDir dir;
    if (dir.path.empty()) return 1;
    const std::string small = writeFrame(dir.path, "small", 64, 48);
    const std::string large = writeFrame(dir.path, "large", 2048, 2048);

    const auto [empty, shotSmall] = medianRunsInTurn({KESTRANE_EMPTY_PROGRAM}, {KESTSHOT_PROGRAM, small}, runs);
    const auto [shotLarge, sameWork] = medianRunAndWork(large, dir.path + "/inprocess.jpg", runs);
    const double thumbnail = medianRun({KESTSHOT_PROGRAM, "-thumbnail", large}, runs);
    const double spots = medianRun({KESTSPOTS_PROGRAM, large}, runs);
    if (empty <= 0 || shotSmall <= 0 || shotLarge <= 0 || thumbnail <= 0 || spots <= 0) {
        std::printf("a program run failed\n");
        return 1;
    }
    std::printf("empty C program run                  %8.2f ms\n", 1e3 * empty);
    std::printf("kestshot, 64 x 48 frame              %8.2f ms  %6.2f x the empty program\n", 1e3 * shotSmall,
                shotSmall / empty);
    std::printf("kestshot, 2048 x 2048 frame          %8.2f ms  %6.2f x the same work in one process (%.2f ms)\n",
                1e3 * shotLarge, shotLarge / sameWork, 1e3 * sameWork);
    std::printf("kestshot -thumbnail, 2048 x 2048     %8.2f ms\n", 1e3 * thumbnail);
    std::printf("kestspots, 2048 x 2048               %8.2f ms\n", 1e3 * spots);
    return 0;
}
