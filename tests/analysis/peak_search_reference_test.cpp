// The search against a plain, step-by-step rendering of the same rules
// (every block visited pixel by pixel, every pair of records compared), on
// frames with noise, ties, dead pixels and values above 2^31.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "analysis/peak_search.h"
#include "tests/analysis/spot_frames.h"

using KT::dps_spot;
using kt_test::Pixels;

namespace {

// Values from 2^31 up turn negative, so 4294967295 counts as -1. Centroid weights, the running
// maximum and the saturation test use this reading, while neighbour comparisons stay unsigned.
int sgn(unsigned v) { return static_cast<int>(v); }

// Takes the weighted mean position over the 7 x 7 window, cut at the frame's edges. If the weights
// sum to zero, x and y keep their values.
void plainCentroidPass(const Pixels& p, int c, int r, double* x, double* y, bool* any) {
    double s = 0, sx = 0, sy = 0;
    for (int row = r - 3; row <= r + 3; ++row)
        for (int col = c - 3; col <= c + 3; ++col) {
            if (row < 0 || row >= p.ny || col < 0 || col >= p.nx) continue;
            const double w = sgn(p.v[static_cast<std::size_t>(row) * p.nx + col]);
            s += w;
            sx += w * col;
            sy += w * row;
        }
    *any = s != 0;
    if (*any) {
        *x = sx / s;
        *y = sy / s;
    }
}

std::vector<dps_spot> plainSearch(const Pixels& p, float threshold, int minDist) {
    // A threshold of zero or less counts as 1.
    const float t = threshold > 0 ? threshold : 1.0f;
    auto px = [&](int c, int r) { return p.v[static_cast<std::size_t>(r) * p.nx + c]; };
    std::vector<dps_spot> spots;
    // The margin of 6 keeps all reads inside: the refinement goes 3 pixels out and its neighbours
    // one more, so column 6 reads down to column 2.
    for (int i = 6; i < p.ny - 6; i += 3)
        for (int k = 6; k < p.nx - 6; k += 3) {
            const unsigned P = px(k, i);
            bool candidate = true;
            // The pixel must be strictly greater than the eight others three steps away; a tie
            // rules it out.
            for (int dy = -3; dy <= 3; dy += 3)
                for (int dx = -3; dx <= 3; dx += 3)
                    if ((dx || dy) && !(P > px(k + dx, i + dy))) candidate = false;
            if (!candidate) continue;
            unsigned M = P;
            int c = k, r = i;
            for (int rr = i - 3; rr <= i + 3; ++rr)
                for (int cc = k - 3; cc <= k + 3; ++cc) {
                    const unsigned A = px(cc, rr);
                    // Among equal local maxima the last in row order wins, because the comparison
                    // with M lets equals through. If none qualifies, the grid point stays.
                    if (A >= px(cc - 1, rr) && A >= px(cc + 1, rr) && A >= px(cc, rr - 1) && A >= px(cc, rr + 1) &&
                        sgn(A) >= sgn(M)) {
                        M = A;
                        c = cc;
                        r = rr;
                    }
                }
            double x = c, y = r;
            bool any;
            plainCentroidPass(p, c, r, &x, &y, &any);
            if (any && (std::round(x) != c || std::round(y) != r)) {
                // The rounded position is stored first because the second pass overwrites x and y.
                // If that pass has no weight, the rounded position stands.
                const double rx = std::round(x), ry = std::round(y);
                x = rx;
                y = ry;
                plainCentroidPass(p, int(rx), int(ry), &x, &y, &any);
            }
            // The cast cuts towards zero: 50.5 becomes 51, but -0.7 becomes 0.
            const int xr = int(x + 0.5), yr = int(y + 0.5);
            std::int64_t border = 0, inner = 0;
            int saturated = 0;
            // The window is cut at the frame, and the outermost lines of what is left form the
            // border. Uncut, it has 24 border and 25 inner pixels.
            const int c0 = std::max(xr - 3, 0), c1 = std::min(xr + 3, p.nx - 1);
            const int r0 = std::max(yr - 3, 0), r1 = std::min(yr + 3, p.ny - 1);
            for (int row = r0; row <= r1; ++row)
                for (int col = c0; col <= c1; ++col) {
                    const unsigned v = px(col, row);
                    if (sgn(v) >= 55000) ++saturated;
                    (row == r0 || row == r1 || col == c0 || col == c1 ? border : inner) += v;
                }
            const std::uint64_t factorBits = 0x3FF0AAAAAAAAAAAAull;
            double factor;
            // Copying the bits fixes the factor to its last digit, which matters because scores
            // are compared exactly.
            std::memcpy(&factor, &factorBits, sizeof factor);
            // The sums wrap to 32 bits, so a total of 2^32 + 5 counts as 5 and one of 2^31 turns
            // negative.
            const double b = double(std::int32_t(std::uint32_t(border))) * factor;
            const double in = double(std::int32_t(std::uint32_t(inner)));
            const double g = std::sqrt(in + b);
            // Written this way the test also drops NaN, the root of a negative sum.
            if (!(g > 0)) continue;
            const float snr = float((in - b) / g);
            if (!(snr > t) || saturated > 4 || KT::dps_reject_edge(p.v.data(), p.nx, p.ny, xr, yr)) continue;
            spots.push_back({float(x), float(y), snr});
        }
    if (minDist > 0)
        for (std::size_t i = 0; i < spots.size(); ++i)
            for (std::size_t j = i + 1; j < spots.size(); ++j)
                if (std::fabs(spots[i].x - spots[j].x) < minDist && std::fabs(spots[i].y - spots[j].y) < minDist) {
                    dps_spot& weaker = spots[i].snr > spots[j].snr ? spots[j] : spots[i];
                    weaker = {-9999, -9999, -9999};
                }
    std::vector<dps_spot> kept;
    for (const dps_spot& s : spots)
        if (s.x >= 0 && s.y >= 0) kept.push_back(s);
    return kept;
}

// Sorting by falling score, then x and y, makes the comparison independent of how the search
// orders equal scores.
std::vector<std::tuple<float, float, float>> ordered(const std::vector<dps_spot>& spots) {
    std::vector<std::tuple<float, float, float>> out;
    for (const dps_spot& s : spots) out.emplace_back(-s.snr, s.x, s.y);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PeakSearchAgainstPlainRules, SameRecords) {
    std::mt19937 random(5);
    struct Frame {
        const char* what;
        Pixels pixels;
    };
    std::vector<Frame> frames;
    {
        Pixels p(331, 297, 0);
        std::poisson_distribution<unsigned> noise(15.0);
        for (unsigned& v : p.v) v = noise(random);
        std::uniform_real_distribution<double> x(3, 328), y(3, 294);
        for (int s = 0; s < 150; ++s) p.gaussian(x(random), y(random), 50 + 300 * s, 0.7 + 0.01 * s);
        frames.push_back({"poisson noise and spots", p});
    }
    {
        Pixels p(200, 150, 0);
        std::uniform_int_distribution<unsigned> small(1, 4), dead(0, 150);
        // About one pixel in 151 is dead; the rest take just four values, so ties are common.
        for (unsigned& v : p.v) v = dead(random) ? small(random) : 0;
        frames.push_back({"ties and dead pixels", p});
    }
    {
        Pixels p(120, 130, 0);
        std::poisson_distribution<unsigned> noise(100.0);
        std::uniform_int_distribution<int> wild(0, 40);
        // About one pixel in 41 takes any 32-bit value, which brings in negative weights and
        // wrapped sums.
        for (unsigned& v : p.v) v = wild(random) ? noise(random) : static_cast<unsigned>(random());
        frames.push_back({"values up to 2^32 - 1", p});
    }
    {
        Pixels p(150, 150, 0);
        // About one pixel in 36 reaches 55000, so a window of 49 holds one or two on average, and
        // some pass the limit of 4.
        std::uniform_int_distribution<unsigned> level(20000, 56000);
        for (unsigned& v : p.v) v = level(random);
        frames.push_back({"near saturation", p});
    }
    {
        // A peak of 1000 on a background of 10 with a pixel of 306 three
        // columns (or rows) away: the first centroid lies exactly half a
        // pixel off, (3 * 306 - 3 * 10) / (1000 + 306 + 47 * 10) = 0.5, and
        // rounds away to the next pixel.
        Pixels p(160, 160, 10);
        int n = 0;
        for (int r = 12; r < 148; r += 18)
            for (int c = 12; c < 148; c += 18, ++n) {
                // Positions are multiples of 3 from 12 on, so each peak lies on the search grid.
                p.at(c, r) = 1000;
                p.at(c + (n % 2 ? 0 : 3), r + (n % 2 ? 3 : 0)) = 306;
            }
        frames.push_back({"first centroid half a pixel off", p});
    }
    for (Frame& f : frames)
        for (int minDist : {0, 3, 8}) {
            // Each grid point yields at most one record, and there is at most one per nine pixels,
            // so the buffer is large enough.
            std::vector<dps_spot> out(f.pixels.v.size() / 9 + 1);
            const int n = KT::dps_peaksearch(f.pixels.v.data(), f.pixels.nx, f.pixels.ny, 0, 1.5f, minDist, out.data());
            out.resize(static_cast<std::size_t>(n));
            const auto expected = plainSearch(f.pixels, 1.5f, minDist);
            EXPECT_EQ(ordered(out), ordered(expected)) << f.what << ", minDist " << minDist;
            // Two empty results would agree without testing anything.
            EXPECT_FALSE(expected.empty()) << f.what;
            // The falling order is checked on the raw output, since ordered would hide a wrong
            // one.
            for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i - 1].snr, out[i].snr);
        }
}

}  // namespace
