// Writes a synthetic ADSC (SMV) frame to try the programs on: a smooth
// background, a shadow of the beam stop and a few hundred Gaussian spots.
//
//   make_example_frame frame.img [size]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>

#include "tests/fixtures/smv_writer.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_example_frame <file.img> [size]\n");
        return 1;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 1024;
    if (size < 16 || size > 8192) {
        std::fprintf(stderr, "make_example_frame: size must lie between 16 and 8192\n");
        return 1;
    }
    kt_fixtures::SmvFrame frame = kt_fixtures::adscFrame(size, size);
    const double centre = size / 2.0;
    std::mt19937 random(20261231);
    std::poisson_distribution<int> noise(40);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = std::hypot(x - centre, y - centre);
            double value = noise(random) + 200.0 * std::exp(-r / (size / 4.0));
            if (r < size / 40.0) value = 2;  // beam-stop shadow
            frame.pixels[static_cast<std::size_t>(y) * size + x] = static_cast<std::uint16_t>(value);
        }
    std::uniform_real_distribution<double> where(size / 20.0, size - size / 20.0);
    for (int spot = 0; spot < 300; ++spot) {
        double sx = where(random), sy = where(random), peak = 500 + 20000.0 * (spot % 7) / 7.0;
        for (int y = static_cast<int>(sy) - 4; y <= static_cast<int>(sy) + 4; ++y)
            for (int x = static_cast<int>(sx) - 4; x <= static_cast<int>(sx) + 4; ++x) {
                // On a small frame a spot near the margin reaches past the edge.
                if (x < 0 || y < 0 || x >= size || y >= size) continue;
                double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                std::uint16_t& pixel = frame.pixels[static_cast<std::size_t>(y) * size + x];
                pixel = static_cast<std::uint16_t>(std::min(65535.0, pixel + peak * std::exp(-d2 / 2.0)));
            }
    }
    frame.set("BEAM_CENTER_X", std::to_string(centre * 0.1024));
    frame.set("BEAM_CENTER_Y", std::to_string(centre * 0.1024));
    kt_fixtures::writeSmv(argv[1], frame);
    std::printf("wrote %s (%d x %d)\n", argv[1], size, size);
    return 0;
}
