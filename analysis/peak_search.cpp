// Spot search: coarse grid of local maxima, 7 x 7 refinement, two-pass
// centroid, signal-to-noise score against the border of a 7 x 7 box,
// saturation, edge and dead-pixel rejection, merging and sorting.
#include "analysis/peak_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace KT {

namespace {

const int kSaturation = 55000;    // a pixel at or above this (as int32) is saturated
const int kMaxSaturated = 4;      // saturated pixels tolerated in the score box
const int kMargin = 6;            // spots this close to the frame edge are dropped
const std::size_t kBlock = 1024;  // the candidate buffer grows in whole blocks
const float kMarked = -9999.0f;   // position and score of a merged-away record

// 25/24 one unit in the last place low (bit pattern 0x3FF0AAAAAAAAAAAA):
// scales the sum of the 24 border pixels of a full box to its 25 inner ones.
double borderFactor() {
    const std::uint64_t bits = 0x3FF0AAAAAAAAAAAAull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
const double kBorderFactor = borderFactor();

inline int asSigned(unsigned v) { return static_cast<int>(v); }

// A double truncated toward zero into an int, clamped far outside any frame
// (NaN included), so that wild centroids from negative weights stay harmless.
int truncClamped(double v) {
    const double limit = 1.0e9;
    if (!(v > -limit)) return -1000000000;
    if (v > limit) return 1000000000;
    return static_cast<int>(v);
}

// Sums over the 7 x 7 window around (c, r), which lies wholly inside the
// frame: what a centroid pass needs (the pixels as signed 32-bit weights,
// summed exactly in 64 bits) and the inner 5 x 5 that the score of a box
// centred on the same pixel needs, in one visit.
struct WindowSums {
    std::int64_t sum = 0, sumX = 0, sumY = 0;  // sums of w, w * (col - c), w * (row - r)
    std::uint32_t inner = 0;                   // wraps as the score's sums do
};

WindowSums sumWindow(const unsigned* image, std::int64_t stride, int c, int r) {
    // Per row, the weighted sum of w * (col - c) is 3 (w6 - w0) + 2 (w5 - w1)
    // + (w4 - w2): the three differences are summed over the rows and
    // weighted once at the end, the same exact integer.
    WindowSums s;
    std::int64_t d1 = 0, d2 = 0, d3 = 0;
    const unsigned* line = image + (std::int64_t(r) - 3) * stride + (c - 3);
    for (int dy = -3; dy <= 3; ++dy, line += stride) {
        const std::int64_t w0 = asSigned(line[0]), w1 = asSigned(line[1]), w2 = asSigned(line[2]),
                           w3 = asSigned(line[3]), w4 = asSigned(line[4]), w5 = asSigned(line[5]),
                           w6 = asSigned(line[6]);
        const std::int64_t middle = w1 + w2 + w3 + w4 + w5;
        const std::int64_t rowSum = middle + w0 + w6;
        d1 += w4 - w2;
        d2 += w5 - w1;
        d3 += w6 - w0;
        s.sum += rowSum;
        s.sumY += rowSum * dy;
        // The low 32 bits of the exact sum are the wrapped unsigned one.
        if (dy != -3 && dy != 3) s.inner += static_cast<std::uint32_t>(middle);
    }
    s.sumX = 3 * d3 + 2 * d2 + d1;
    return s;
}

// The saturated pixels of the 7 x 7 box around (c, r), inside the frame.
int saturatedInBox(const unsigned* image, std::int64_t stride, int c, int r) {
    const unsigned* line = image + (std::int64_t(r) - 3) * stride + (c - 3);
    int saturated = 0;
    for (int row = 0; row < 7; ++row, line += stride)
        for (int col = 0; col < 7; ++col) saturated += asSigned(line[col]) >= kSaturation;
    return saturated;
}

// The weighted mean position from the sums of a pass around (cx, cy).
// Returns false (and leaves x, y) when the weights sum to zero.
bool centroidOfSums(int cx, int cy, std::int64_t sum, std::int64_t sumX, std::int64_t sumY, double* x, double* y) {
    if (sum == 0) return false;
    const double s = static_cast<double>(sum);
    *x = (static_cast<double>(cx) * s + static_cast<double>(sumX)) / s;
    *y = (static_cast<double>(cy) * s + static_cast<double>(sumY)) / s;
    return true;
}

// One centroid pass over the window around (cx, cy), clipped to the frame.
bool centroidPass(const unsigned* image, int nx, int ny, int cx, int cy, int halfW, int halfH, double* x, double* y) {
    const std::int64_t c0 = std::max<std::int64_t>(std::int64_t(cx) - halfW, 0);
    const std::int64_t c1 = std::min<std::int64_t>(std::int64_t(cx) + halfW, nx - 1);
    const std::int64_t r0 = std::max<std::int64_t>(std::int64_t(cy) - halfH, 0);
    const std::int64_t r1 = std::min<std::int64_t>(std::int64_t(cy) + halfH, ny - 1);
    if (halfW == 3 && halfH == 3 && c1 - c0 == 6 && r1 - r0 == 6) {
        // The search's own 7 x 7 window, inside the frame.
        const WindowSums w = sumWindow(image, nx, cx, cy);
        return centroidOfSums(cx, cy, w.sum, w.sumX, w.sumY, x, y);
    }
    std::int64_t sum = 0, sumX = 0, sumY = 0;
    for (std::int64_t row = r0; row <= r1; ++row) {
        const unsigned* line = image + row * std::int64_t(nx);
        std::int64_t rowSum = 0, rowX = 0;
        for (std::int64_t col = c0; col <= c1; ++col) {
            const std::int64_t w = asSigned(line[col]);
            rowSum += w;
            rowX += w * (col - cx);
        }
        sum += rowSum;
        sumX += rowX;
        sumY += rowSum * (row - cy);
    }
    return centroidOfSums(cx, cy, sum, sumX, sumY, x, y);
}

// True when the first centroid pass over the window around (c, r) is sure
// to end the centroid there: its offsets sumX / sum and sumY / sum lie within
// half a pixel by at least 1 / (2 sum), so the position rounds to (c, r) and
// its integer centre (truncating position + 0.5) is (c, r) too.  The three
// roundings of the position's double arithmetic and the one of adding 0.5
// move it by less than (c + 1) / 2^50, which stays below that margin while
// sum * (c + 1) is under 2^49 (likewise for r); a sum below 2^26 and a
// position below 2^20 keep it under 2^46 without multiplying.  The score,
// taken on the box around (c, r), then needs no division, and the position
// itself is worked out only for a spot that is kept.
bool centroidStaysOnCentre(const WindowSums& w, int c, int r) {
    if (w.sum <= 0 || w.sum >= (std::int64_t{1} << 26) || std::max(c, r) + 1 >= (1 << 20)) return false;
    return 2 * std::abs(w.sumX) < w.sum && 2 * std::abs(w.sumY) < w.sum;
}

// The rest of the centroid once the first pass around (column, row) gave
// (cx, cy), or nothing (found false): the rounding, and one more pass around
// the rounded position when that moved, but no third.
void finishCentroid(const unsigned* image, int nx, int ny, int column, int row, bool found, double cx, double cy,
                    int halfW, int halfH, double* x, double* y) {
    if (!found) {
        *x = column;
        *y = row;
        return;
    }
    const double rx = std::round(cx),
                 ry = std::round(cy);  // halves away from zero
    if (rx == column && ry == row) {
        *x = cx;
        *y = cy;
        return;
    }
    *x = rx;
    *y = ry;
    centroidPass(image, nx, ny, truncClamped(rx), truncClamped(ry), halfW, halfH, x, y);
}

// The score from the box's border and inner sums.  Returns false when the
// candidate has no finite positive noise estimate.
bool scoreOfSums(std::uint32_t border, std::uint32_t inner, float* snr) {
    const double b = static_cast<double>(static_cast<std::int32_t>(border)) * kBorderFactor;
    const double in = static_cast<double>(static_cast<std::int32_t>(inner));
    const double g = std::sqrt(in + b);
    if (!(g > 0)) return false;
    *snr = static_cast<float>((in - b) / g);
    return true;
}

// Score of a spot centred on (xr, yr): the 7 x 7 box clipped to the frame,
// its outermost rows and columns as background.  Returns false when the
// candidate has no finite positive noise estimate.
bool scoreSpot(const unsigned* image, int nx, int ny, int xr, int yr, float* snr, int* saturated) {
    const std::int64_t c0 = std::max<std::int64_t>(std::int64_t(xr) - 3, 0);
    const std::int64_t c1 = std::min<std::int64_t>(std::int64_t(xr) + 3, nx - 1);
    const std::int64_t r0 = std::max<std::int64_t>(std::int64_t(yr) - 3, 0);
    const std::int64_t r1 = std::min<std::int64_t>(std::int64_t(yr) + 3, ny - 1);
    // 32-bit sums that wrap the way int arithmetic of the detector software
    // always has, without the undefined behaviour of signed overflow.
    std::uint32_t border = 0, inner = 0;
    int sat = 0;
    if (c1 - c0 == 6 && r1 - r0 == 6) {
        // The whole box inside the frame: 49 pixels, the inner 5 x 5 of them.
        std::uint32_t all = 0;
        for (std::int64_t row = r0; row <= r1; ++row) {
            const unsigned* line = image + row * std::int64_t(nx) + c0;
            std::uint32_t rowSum = 0;
            for (int col = 0; col < 7; ++col) {
                rowSum += line[col];
                sat += asSigned(line[col]) >= kSaturation;
            }
            all += rowSum;
            if (row != r0 && row != r1) inner += line[1] + line[2] + line[3] + line[4] + line[5];
        }
        border = all - inner;
    } else {
        for (std::int64_t row = r0; row <= r1; ++row) {
            const unsigned* line = image + row * std::int64_t(nx);
            const bool edgeRow = row == r0 || row == r1;
            for (std::int64_t col = c0; col <= c1; ++col) {
                const unsigned v = line[col];
                if (asSigned(v) >= kSaturation) ++sat;
                if (edgeRow || col == c0 || col == c1)
                    border += v;
                else
                    inner += v;
            }
        }
    }
    *saturated = sat;
    return scoreOfSums(border, inner, snr);
}

// Records merged within minDist of a stronger one are marked: position and
// score -9999.  The pairs are visited as a double loop over the records in
// the order found would visit them (i, then every later j); a grid of cells
// of minDist pixels finds the close pairs without comparing every pair.  A
// marked record never changes another one (every live score exceeds it), so
// only live pairs need visiting.
void mergeClose(std::vector<dps_spot>& spots, int minDist) {
    const std::size_t n = spots.size();
    if (n < 2) return;
    const double cell = minDist;
    const float limit = static_cast<float>(minDist);
    auto cellOf = [cell](double v) { return static_cast<std::int64_t>(std::floor(v / cell)); };

    std::int64_t maxX = 0;
    for (const dps_spot& s : spots) maxX = std::max(maxX, cellOf(s.x));
    const std::int64_t rowWidth = maxX + 1;
    struct Entry {
        std::int64_t key;
        std::size_t index;
        bool operator<(const Entry& o) const { return key < o.key || (key == o.key && index < o.index); }
    };
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) entries[i] = {cellOf(spots[i].y) * rowWidth + cellOf(spots[i].x), i};
    std::sort(entries.begin(), entries.end());

    std::vector<char> marked(n, 0);
    std::vector<std::size_t> close;
    for (std::size_t i = 0; i < n; ++i) {
        if (marked[i]) continue;
        const dps_spot& a = spots[i];
        close.clear();
        const std::int64_t xLo = std::max<std::int64_t>(cellOf(double(a.x) - minDist), 0);
        const std::int64_t xHi = std::min<std::int64_t>(cellOf(double(a.x) + minDist), maxX);
        const std::int64_t yLo = std::max<std::int64_t>(cellOf(double(a.y) - minDist), 0);
        const std::int64_t yHi = cellOf(double(a.y) + minDist);
        for (std::int64_t cy = yLo; cy <= yHi; ++cy) {
            auto it = std::lower_bound(entries.begin(), entries.end(), Entry{cy * rowWidth + xLo, 0});
            const std::int64_t endKey = cy * rowWidth + xHi;
            for (; it != entries.end() && it->key <= endKey; ++it) {
                const std::size_t j = it->index;
                if (j <= i || marked[j]) continue;
                const dps_spot& b = spots[j];
                if (std::fabs(a.x - b.x) < limit && std::fabs(a.y - b.y) < limit) close.push_back(j);
            }
        }
        std::sort(close.begin(), close.end());
        for (std::size_t j : close) {
            if (a.snr > spots[j].snr) {
                marked[j] = 1;
            } else {
                marked[i] = 1;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (marked[i]) spots[i] = {kMarked, kMarked, kMarked};
}

// A pixel at least as large as its four direct neighbours.
inline bool localMaximum(const unsigned* at, std::int64_t stride) {
    const unsigned a = *at;
    return a >= at[-1] && a >= at[1] && a >= at[-stride] && a >= at[stride];
}

// Moves the candidate at (k, i) to the brightest local maximum of the 7 x 7
// block around it: visiting rows, then columns, a local maximum at least as
// large (as int32) as the best so far takes over, so ties go to the pixel
// visited last.  That pixel is the last one visited among the local maxima
// of the largest value; when the largest value of the block belongs to a
// local maximum it is found from the end without the step-by-step visit.
void refine(const unsigned* image, std::int64_t stride, int k, int i, int* c, int* r) {
    const unsigned* block = image + std::int64_t(i - 3) * stride + (k - 3);
    // Seven column maxima side by side, so that the comparisons of a row
    // do not wait for one another.
    int m0 = asSigned(block[0]), m1 = asSigned(block[1]), m2 = asSigned(block[2]), m3 = asSigned(block[3]),
        m4 = asSigned(block[4]), m5 = asSigned(block[5]), m6 = asSigned(block[6]);
    for (int rr = 1; rr < 7; ++rr) {
        const unsigned* line = block + rr * stride;
        m0 = std::max(m0, asSigned(line[0]));
        m1 = std::max(m1, asSigned(line[1]));
        m2 = std::max(m2, asSigned(line[2]));
        m3 = std::max(m3, asSigned(line[3]));
        m4 = std::max(m4, asSigned(line[4]));
        m5 = std::max(m5, asSigned(line[5]));
        m6 = std::max(m6, asSigned(line[6]));
    }
    const int largest = std::max(std::max(std::max(m0, m1), std::max(m2, m3)), std::max(std::max(m4, m5), m6));
    for (int rr = 6; rr >= 0; --rr)
        for (int cc = 6; cc >= 0; --cc) {
            const unsigned* at = block + rr * stride + cc;
            if (asSigned(*at) == largest && localMaximum(at, stride)) {
                *c = k - 3 + cc;
                *r = i - 3 + rr;
                return;
            }
        }
    // The largest value lies only on pixels with a larger neighbour outside
    // the block: the visit itself.
    int best = asSigned(image[std::int64_t(i) * stride + k]);
    for (int rr = 0; rr < 7; ++rr)
        for (int cc = 0; cc < 7; ++cc) {
            const unsigned* at = block + rr * stride + cc;
            if (asSigned(*at) >= best && localMaximum(at, stride)) {
                best = asSigned(*at);
                *c = k - 3 + cc;
                *r = i - 3 + rr;
            }
        }
}

void reportMemory(const char* text, int count, bool withCount) {
    if (withCount)
        std::fprintf(stderr, text, count);
    else
        std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

void dps_centroid(const unsigned* image, int nx, int ny, int column, int row, double* x, double* y, int windowWidth,
                  int windowHeight) {
    const int halfW = windowWidth / 2, halfH = windowHeight / 2;
    double cx = column, cy = row;
    const bool found =
        image && nx > 0 && ny > 0 && centroidPass(image, nx, ny, column, row, halfW, halfH, &cx, &cy);
    finishCentroid(image, nx, ny, column, row, found, cx, cy, halfW, halfH, x, y);
}

int dps_reject_edge(const unsigned* image, int nx, int ny, int column, int row) {
    if (column < kMargin || column >= std::int64_t(nx) - kMargin || row < kMargin ||
        row >= std::int64_t(ny) - kMargin)
        return 1;
    if (!image) return 1;
    int zeros = 0;
    for (int r = row - 5; r <= row + 5; ++r) {
        const unsigned* line = image + std::int64_t(r) * nx;
        for (int c = column - 5; c <= column + 5; ++c)
            if (line[c] == 0 && ++zeros > 1) return 1;
    }
    return 0;
}

int dps_compare_snr(const void* a, const void* b) {
    const float sa = static_cast<const dps_spot*>(a)->snr;
    const float sb = static_cast<const dps_spot*>(b)->snr;
    if (sb > sa) return 1;
    if (sb < sa) return -1;
    return 0;
}

int dps_peaksearch(const unsigned* image, int nx, int ny, int maxSpots, float threshold, int minDist, dps_spot* out) {
    const float t = threshold > 0 ? threshold : 1.0f;

    std::vector<dps_spot> spots;
    try {
        spots.reserve(kBlock);
    } catch (const std::bad_alloc&) {
        reportMemory("error: not enough memory for dps_peaksearch.\n", 0, false);
        return 0;
    }
    if (!image || !out || nx <= 12 || ny <= 12) return 0;  // nowhere to look or to write

    const std::int64_t stride = nx;
    for (int i = 6; i < ny - 6; i += 3) {
        const unsigned* up = image + std::int64_t(i - 3) * stride;
        const unsigned* mid = image + std::int64_t(i) * stride;
        const unsigned* down = image + std::int64_t(i + 3) * stride;
        // The candidates of a grid row read up to six rows below it, rows
        // the scan itself does not stream in; ask for them one grid row
        // early, each row once, so that they come in while this one is done.
        if (i + 9 < ny) {
            const unsigned* ahead = image + std::int64_t(i + 7) * stride;
            for (std::int64_t x = 0; x < 3 * stride; x += 16) __builtin_prefetch(ahead + x);
        }
        // The eight neighbours of grid point k are the pixels of rows i - 3
        // and i + 3 in columns k - 3, k and k + 3, and those of row i in
        // columns k - 3 and k + 3.  The larger of the two pixels above and
        // below a column serves three grid points, and the pixels of row i
        // two, so each is read once and handed on to the next grid point.
        unsigned left = mid[3], centre = mid[6];
        unsigned columnLeft = std::max(up[3], down[3]), columnCentre = std::max(up[6], down[6]);
        for (int k = 6; k < nx - 6; k += 3) {
            const unsigned P = centre, right = mid[k + 3];
            const unsigned columnRight = std::max(up[k + 3], down[k + 3]);
            // Most grid points fail here; the maximum of the eight avoids a
            // branch per neighbour.
            const unsigned around =
                std::max(std::max(std::max(columnLeft, columnCentre), columnRight), std::max(left, right));
            left = P;
            centre = right;
            columnLeft = columnCentre;
            columnCentre = columnRight;
            if (P <= around) continue;

            // Move to the brightest local maximum of the 7 x 7 block; ties go
            // to the pixel visited last.
            int c = k, r = i;
            refine(image, stride, k, i, &c, &r);

            // The centroid as dps_centroid makes it with a 7 x 7 window, whose
            // first pass lies inside the frame: c and r are at least 3 pixels
            // from every edge.
            const WindowSums window = sumWindow(image, stride, c, r);
            double x = c, y = r;
            int xr = c, yr = r;
            const bool stays = centroidStaysOnCentre(window, c, r);
            if (!stays) {
                double cx = c, cy = r;
                const bool found = centroidOfSums(c, r, window.sum, window.sumX, window.sumY, &cx, &cy);
                finishCentroid(image, nx, ny, c, r, found, cx, cy, 3, 3, &x, &y);
                xr = truncClamped(x + 0.5);
                yr = truncClamped(y + 0.5);
            }
            // The margin part of the edge test first: it is the cheapest, and
            // a spot is kept only when every test passes.
            if (xr < kMargin || xr >= nx - kMargin || yr < kMargin || yr >= ny - kMargin) continue;
            float snr;
            int saturated = -1;
            bool scored;
            if (xr == c && yr == r) {
                // Most often the score box is the centroid's own window, whose
                // sums are at hand; its saturated pixels are counted only for
                // a score over the threshold, the rare case.
                const std::uint32_t all = static_cast<std::uint32_t>(window.sum);
                scored = scoreOfSums(all - window.inner, window.inner, &snr);
            } else {
                scored = scoreSpot(image, nx, ny, xr, yr, &snr, &saturated);
            }
            if (!scored || !(snr > t)) continue;
            if (saturated < 0) saturated = saturatedInBox(image, stride, xr, yr);
            if (saturated > kMaxSaturated) continue;
            if (dps_reject_edge(image, nx, ny, xr, yr)) continue;

            if (spots.size() == spots.capacity()) {
                try {
                    spots.reserve(spots.capacity() * 2);  // whole blocks, doubling
                } catch (const std::bad_alloc&) {
                    reportMemory("error: not enough memory for dps_peaksearch (%d spots).\n",
                                 static_cast<int>(spots.size()), true);
                    return 0;
                }
            }
            // The first pass's position is final when it stays on the centre.
            if (stays) centroidOfSums(c, r, window.sum, window.sumX, window.sumY, &x, &y);
            spots.push_back({static_cast<float>(x), static_cast<float>(y), snr});
        }
    }

    if (minDist > 0) mergeClose(spots, minDist);

    std::sort(spots.begin(), spots.end(), [](const dps_spot& a, const dps_spot& b) { return a.snr > b.snr; });

    std::size_t n = spots.size();
    if (maxSpots > 0 && n >= static_cast<std::size_t>(maxSpots)) n = static_cast<std::size_t>(maxSpots);
    int written = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (spots[i].x >= 0 && spots[i].y >= 0) out[written++] = spots[i];
    return written;
}

}  // namespace KT
