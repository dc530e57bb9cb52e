// Writes the frames the Java tests read into one folder (made if need be):
//   frame.img  ADSC 200 x 200, a noisy background with five bright spots
//   other.img  ADSC 200 x 200, flat 7
//   small.img  ADSC 20 x 10, flat 3
//   cut.img    the first 700 bytes of frame.img (header whole, pixels cut)
//   large.img  ADSC 2048 x 2048, flat 9: 16 MB of pixels once loaded
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/fixtures/smv_writer.h"

namespace {

kt_fixtures::SmvFrame spotFrame() {
    kt_fixtures::SmvFrame frame = kt_fixtures::adscFrame(200, 200);
    std::uint32_t state = 12345;
    for (auto& pixel : frame.pixels) {
        state = state * 1103515245u + 12345u;
        pixel = static_cast<std::uint16_t>(20 + (state >> 16) % 7);
    }
    const int spots[][2] = {{40, 50}, {120, 60}, {80, 150}, {160, 140}, {60, 100}};
    for (const auto& spot : spots)
        for (int y = spot[1] - 4; y <= spot[1] + 4; ++y)
            for (int x = spot[0] - 4; x <= spot[0] + 4; ++x) {
                const double d2 = (x - spot[0]) * (x - spot[0]) + (y - spot[1]) * (y - spot[1]);
                frame.pixels[static_cast<std::size_t>(y) * 200 + x] +=
                    static_cast<std::uint16_t>(std::lround(3000 * std::exp(-d2 / 2.0)));
            }
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_test_frames <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    const kt_fixtures::SmvFrame frame = spotFrame();
    kt_fixtures::writeSmv(folder + "/frame.img", frame);
    kt_fixtures::writeSmv(folder + "/other.img", kt_fixtures::adscFrame(200, 200, 7));
    kt_fixtures::writeSmv(folder + "/small.img", kt_fixtures::adscFrame(20, 10, 3));
    kt_fixtures::writeSmv(folder + "/large.img", kt_fixtures::adscFrame(2048, 2048, 9));
    const std::vector<unsigned char> bytes = kt_fixtures::smvBytes(frame);
    std::ofstream cut(folder + "/cut.img", std::ios::binary);
    cut.write(reinterpret_cast<const char*>(bytes.data()), 700);
    return cut ? 0 : 1;
}
