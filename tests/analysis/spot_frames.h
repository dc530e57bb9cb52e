// Synthetic pixel buffers for the spot search tests: a flat background with
// single bright pixels or Gaussian spots at known positions.
#ifndef KESTRANE_TESTS_ANALYSIS_SPOT_FRAMES_H
#define KESTRANE_TESTS_ANALYSIS_SPOT_FRAMES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/Kestrane"

namespace kt_test {

struct Pixels {
    int nx, ny;
    std::vector<unsigned> v;
    Pixels(int width, int height, unsigned background)
        : nx(width), ny(height), v(static_cast<std::size_t>(width) * height, background) {}
    unsigned& at(int c, int r) { return v[static_cast<std::size_t>(r) * nx + c]; }
    // Adds a Gaussian of the given peak height and width centred on (x, y).
    void gaussian(double x, double y, double height, double sigma) {
        for (int r = static_cast<int>(y) - 6; r <= static_cast<int>(y) + 6; ++r)
            for (int c = static_cast<int>(x) - 6; c <= static_cast<int>(x) + 6; ++c) {
                if (c < 0 || r < 0 || c >= nx || r >= ny) continue;
                const double d2 = (c - x) * (c - x) + (r - y) * (r - y);
                at(c, r) += static_cast<unsigned>(std::lround(height * std::exp(-d2 / (2 * sigma * sigma))));
            }
    }
    // A frame holding these pixels.
    void fill(KT::Kestrane& frame) {
        frame.setWidth(nx);
        frame.setHeight(ny);
        frame.setImage(v.data());
    }
};

// The score of a lone pixel of height `signal` above a flat background:
// 25 inner and 24 border pixels of the box.
inline float loneScore(double background, double signal) {
    const std::uint64_t bits = 0x3FF0AAAAAAAAAAAAull;
    double factor;
    std::memcpy(&factor, &bits, sizeof factor);
    const double inner = 25 * background + signal, b = 24 * background * factor;
    return static_cast<float>((inner - b) / std::sqrt(inner + b));
}

}  // namespace kt_test

#endif
