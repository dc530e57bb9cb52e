// Background on a ring through the corner regions, and the detector gain as
// the lowest index of dispersion among flat random 30 x 30 boxes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "frame/Kestrane"
#include "frame/pixel_limits.h"

namespace KT {

namespace {

// corner() throws these texts as plain char* (not as KT::KestraneException).
char imageIsNull[] = "Image is NULL";
char backgroundError[] = "Error in computing background!";

const int gainBox = 30;
const int gainBoxes = 1000;
const int gainRejectLimit = 4000;
// Once a box is accepted the rejections are not limited by gainRejectLimit;
// this bound only keeps a frame with very few flat boxes from running for
// hours.  The best ratio of the boxes accepted so far is returned then.
const long long gainDrawLimit = 1000000;

}  // namespace

// "Error compting background" keeps the spelling this message has always had.
int Kestrane::corner() {
    if (!image) {
        std::cerr << "Image NULL" << std::endl;
        throw imageIsNull;
    }
    const int W = width, H = height;
    if (!sizeFitsBuffer(W, H, imageCount)) {
        std::cerr << "Error compting background" << std::endl;
        throw backgroundError;
    }
    const int cx = W / 2, cy = H / 2;
    const double w = W, h = H;
    const double radius = (std::sqrt(w * w + h * h) + (w + h) * 0.5) * 0.25;
    const double pi = 4 * std::atan(1.0);

    std::uint64_t sum = 0;
    long long count = 0;
    for (double theta = 0; theta < 2 * pi; theta += pi * 0.01) {
        // Truncation toward zero: a sample at -0.7 lies in column 0, which
        // only a frame of at least one column has.
        const double x = cx + radius * std::cos(theta);
        const double y = cy + radius * std::sin(theta);
        if (W < 1 || H < 1 || !(x > -1 && x < W && y > -1 && y < H)) continue;
        const std::size_t col = static_cast<std::size_t>(static_cast<int>(x));
        const std::size_t row = static_cast<std::size_t>(static_cast<int>(y));
        sum += image[row * static_cast<std::size_t>(W) + col];
        ++count;
    }
    if (count == 0) {
        std::cerr << "Error compting background" << std::endl;
        throw backgroundError;
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(count);
    return mean < 1.0 ? 0 : 1;
}

double Kestrane::gain() {
    if (!image) throw KestraneException("Image has not been loaded");
    const int W = width, H = height;
    if (W <= gainBox || H <= gainBox) {
        std::printf("Image is too small (%d x %d) to estimate gain: it needs more than %d pixels in width and height\n", W,
                    H, gainBox);
        std::printf("impossible to find a proper area to estimate gain!\n");
        std::fflush(stdout);
        return -1.0;
    }
    if (!sizeFitsBuffer(W, H, imageCount)) throw KestraneException("wrong size");
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    const std::size_t stride = static_cast<std::size_t>(W);
    const double k = 1.0 / 900;
    double best = 10000.0;
    int accepted = 0, fitFailures = 0, lowCounts = 0;
    long long draws = 0;
    while (accepted < gainBoxes) {
        if (accepted > 0 && ++draws > gainDrawLimit) {
            std::printf("Gain estimated from %d areas only\n", accepted);
            std::fflush(stdout);
            break;
        }
        const int x0 = std::rand() % (W - gainBox);
        const int y0 = std::rand() % (H - gainBox);

        // Plane-fit sums in 32-bit two's complement arithmetic: unsigned
        // operations wrap modulo 2^32, and the acceptance test below works on
        // the wrapped values.
        std::uint32_t sx = 0, sy = 0, sc = 0, sxx = 0, syy = 0, sxy = 0, scx = 0, scy = 0;
        bool low = false;
        for (int x = x0; x < x0 + gainBox && !low; ++x) {
            for (int y = y0; y < y0 + gainBox; ++y) {
                const std::uint32_t c = image[static_cast<std::size_t>(y) * stride + x] & 0xFFFFu;
                if (c < 100) {
                    low = true;
                    break;
                }
                const std::uint32_t ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
                sx += ux;
                sy += uy;
                sc += c;
                sxx += ux * ux;
                syy += uy * uy;
                sxy += ux * uy;
                scx += c * ux;
                scy += c * uy;
            }
        }
        bool rejected = low;
        if (low) {
            ++lowCounts;
        } else {
            const std::uint32_t uD = syy * sxx - sxy * sxy;
            const std::uint32_t uAn = scx * syy - scy * sxy;
            const std::uint32_t uBn = scy * sxx - scx * sxy;
            const double D = static_cast<std::int32_t>(uD);
            const double An = static_cast<std::int32_t>(uAn);
            const double Bn = static_cast<std::int32_t>(uBn);
            bool flat = false;
            double mc = 0;
            if (uD != 0) {
                const double a = An * (1 / D), b = Bn * (1 / D);
                mc = static_cast<std::int32_t>(sc) * k;
                const double mx = static_cast<std::int32_t>(sx) * k, my = static_cast<std::int32_t>(sy) * k;
                const double d = mc - (my * b + mx * a);
                flat = d / std::sqrt(d * d + b * b + a * a) >= 0.9998477;
            }
            if (!flat) {
                ++fitFailures;
                rejected = true;
            } else {
                double spread = 0;
                for (int x = x0; x < x0 + gainBox; ++x)
                    for (int y = y0; y < y0 + gainBox; ++y) {
                        const double c = image[static_cast<std::size_t>(y) * stride + x] & 0xFFFFu;
                        spread += (c - mc) * (c - mc);
                    }
                const double ratio = k * spread / mc;
                if (ratio < best) {
                    best = ratio;
                    gainXValue = x0;
                    gainYValue = y0;
                }
                ++accepted;
            }
        }
        if (rejected && accepted == 0 && (fitFailures > gainRejectLimit || lowCounts > gainRejectLimit)) {
            std::printf("Plane fitting failed %d times\n", fitFailures);
            std::printf("Pixel count was too low %d times\n", lowCounts);
            std::printf("impossible to find a proper area to estimate gain!\n");
            std::fflush(stdout);
            return -1.0;
        }
    }
    return best;
}

}  // namespace KT
