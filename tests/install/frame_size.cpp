// Loads a frame and prints its size: "<width> x <height>".
#include <cstdio>

#include <kestrane/analysis/peak_list.h>
#include <kestrane/analysis/profile.h>
#include "frame/Kestrane"

// Opens the frame named by the single argument and prints its size with the length of a newly made
// peak list, returning 0, 1 after a KestraneException or 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_size <frame>\n");
        return 2;
    }
    try {
        KT::Kestrane frame(argv[1]);
        KT::PeakList peaks;
        std::printf("%d x %d, %d peaks\n", frame.getWidth(), frame.getHeight(), peaks.length());
    } catch (KT::KestraneException& e) {
        std::fprintf(stderr, "frame_size: %s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}
