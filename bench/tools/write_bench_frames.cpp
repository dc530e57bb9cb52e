// Writes the frames of the load benchmarks into a folder and prints a line
// "<name><TAB><path>" for each, so that a program outside C++ (a peer
// library's reader, say) can be timed on the very same files.
//
//   write_bench_frames <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_frames.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bench_frames <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const kt_bench::PilatusFrame pilatus = kt_bench::writePilatusFrame(dir + "/pilatus6m.cbf");
    if (pilatus.path.empty()) {
        std::fprintf(stderr, "write_bench_frames: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("Pilatus 6M mini-CBF\t%s\n", pilatus.path.c_str());
    for (const kt_bench::BenchFrame& f : kt_bench::writeLoadFrames(dir))
        std::printf("%s\t%s\n", f.name.c_str(), f.pixels.path.c_str());
    return 0;
}
