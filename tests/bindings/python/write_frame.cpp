// Writes the small ADSC frames that the Python tests load:
//   write_frame <path> <width> <height> [spots]
// A flat background of 20 counts with `spots` bright Gaussian spots (default
// 0) spread over the frame, each stronger than the one before.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/smv_writer.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: write_frame <path> <width> <height> [spots]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int spots = argc == 5 ? std::atoi(argv[4]) : 0;
    if (width < 1 || height < 1 || width > 4096 || height > 4096 || spots < 0 || spots > 100) {
        std::fprintf(stderr, "write_frame: bad size or spot count\n");
        return 2;
    }
    kt_fixtures::SmvFrame frame = kt_fixtures::adscFrame(width, height, 20);
    for (int s = 0; s < spots; ++s) {
        // Spots on a coarse grid, away from the border the search leaves out.
        const double x = 12 + (s * 23) % (width > 24 ? width - 24 : 1);
        const double y = 12 + ((s * 37) / 3) % (height > 24 ? height - 24 : 1);
        const double peak = 2000.0 + 500.0 * s;
        for (int r = static_cast<int>(y) - 4; r <= static_cast<int>(y) + 4; ++r)
            for (int c = static_cast<int>(x) - 4; c <= static_cast<int>(x) + 4; ++c) {
                if (c < 0 || r < 0 || c >= width || r >= height) continue;
                const double d2 = (c - x) * (c - x) + (r - y) * (r - y);
                std::uint16_t& p = frame.pixels[static_cast<std::size_t>(r) * width + c];
                const double v = p + peak * std::exp(-d2 / 2.0);
                p = static_cast<std::uint16_t>(v > 65535 ? 65535 : v);
            }
    }
    kt_fixtures::writeSmv(argv[1], frame);
    return 0;
}
