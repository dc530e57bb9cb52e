// Sampling statistics of the beam-stop mask search: means and variances of
// the pixels along a ray, on a disc, inside a quadrilateral and on an arc
// about the frame centre; how far a ray stays uniform; mostly-zero lines and
// circles; module gaps; the darkest point across a line; and the hot spots
// that the search leaves out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "analysis/mask_geometry.h"
#include "frame/Kestrane"
#include "frame/pixel_limits.h"

namespace KT {

// Running sums of one sample set.  The ray and arc statistics keep their
// sums in single precision, the disc and quadrilateral ones in double; the
// mean always divides the exact integer sum.
struct Kestrane::MaskSums {
    std::int64_t count = 0;
    std::uint64_t total = 0;
    float floatSum = 0, floatSquares = 0;
    double doubleSum = 0, doubleSquares = 0;
    std::int64_t lastNonzero = -1;  // index of the last nonzero pixel met

    void add(unsigned int v) {
        const double dv = static_cast<double>(v);
        ++count;
        total += v;
        floatSum += static_cast<float>(dv);
        floatSquares += static_cast<float>(dv * dv);
        doubleSum += dv;
        doubleSquares += dv * dv;
    }
    float mean() const {
        return static_cast<float>(static_cast<double>(total) / static_cast<double>(count));
    }
    // Population variances, sum(v^2) * w - (sum(v) * w)^2 with w = 1 / count.
    // On equal values the two terms cancel up to rounding, which can leave a
    // tiny negative number (and a not-a-number standard deviation): a
    // variance is never below zero.
    float floatVariance() const {
        const float w = 1.0f / static_cast<float>(count);
        const float m = floatSum * w;
        return std::max(0.0f, floatSquares * w - m * m);
    }
    float doubleVariance() const {
        const double n = static_cast<double>(count);
        const double m = doubleSum / n;
        return static_cast<float>(std::max(0.0, doubleSquares / n - m * m));
    }

    // Sample j of the ray from (x, y) along (c, s).  Throws when it leaves
    // the frame.  A pixel is counted once per run: a sample landing again on
    // the last nonzero pixel met is skipped, and so are zero and ignored ones.
    void addRaySample(Kestrane& f, int x, int y, double c, double s, int j) {
        const double sx = static_cast<double>(x) + nearestPixel(j * c);
        const double sy = static_cast<double>(y) + nearestPixel(j * s);
        if (!(sx >= 0 && sx <= f.width - 1 && sy >= 0 && sy <= f.height - 1)) {
            std::printf("coordinates: %d %d\n", clampToInt(sx), clampToInt(sy));
            throw KestraneException("rayVariance: Unexpected step out of image");
        }
        const int px = static_cast<int>(sx), py = static_cast<int>(sy);
        const std::int64_t index = static_cast<std::int64_t>(py) * f.width + px;
        const unsigned int v = f.image[index];
        if (v == 0) return;
        if (index != lastNonzero && !f.isIgnored(px, py)) add(v);
        lastNonzero = index;
    }
};

void Kestrane::checkMaskPixels() {
    if (!image) throw KestraneException("image is NULL");
    // Every pixel index below is y * width + x inside width x height: the
    // buffer must hold that many pixels.
    if (pixelCount() == 0 || !sizeFitsBuffer(width, height, imageCount)) throw KestraneException("wrong size");
}

// A direction of unit length leaves the frame within width + height steps
// (and throws there); the samples of a zero or tiny direction stay on the
// same few pixels, which are counted once, so the walk stops where rayLength
// stops instead of running the whole count.
std::int64_t Kestrane::raySampleLimit() const {
    return 2 * (static_cast<std::int64_t>(width) + height) + 2;
}

Kestrane::MaskSums Kestrane::sampleRay(int x, int y, double c, double s, int n) {
    checkMaskPixels();
    MaskSums sums;
    const std::int64_t samples = std::min<std::int64_t>(n, raySampleLimit());
    for (int j = 0; j < samples; ++j) sums.addRaySample(*this, x, y, c, s, j);
    return sums;
}

float Kestrane::rayAverage(int x, int y, double c, double s, int n) {
    if (n < 1) return -1;
    MaskSums sums = sampleRay(x, y, c, s, n);
    return sums.count ? sums.mean() : -1.0f;
}

float Kestrane::rayVariance(int x, int y, double c, double s, int n) {
    if (n < 1) return -1;
    MaskSums sums = sampleRay(x, y, c, s, n);
    return sums.count ? sums.floatVariance() : -1.0f;
}

// The real point at step n has reached the border of the frame.
bool Kestrane::rayReachesBorder(int x, int y, double c, double s, double len) {
    const double ex = x + len * c, ey = y + len * s;
    return ex >= width - 1 || ey >= height - 1 || ex <= 0 || ey <= 0;
}

int Kestrane::rayLength(int x, int y, double c, double s, double k) {
    if (k < 0.1) return -1;
    checkMaskPixels();
    // The statistics over the first n samples are those over the first n - 1
    // plus sample n - 1, so the ray is read once instead of from its start at
    // every step; the results are the same.
    MaskSums sums;
    sums.addRaySample(*this, x, y, c, s, 0);
    auto uniform = [&]() {
        const float m = sums.count ? sums.mean() : -1.0f;
        const float v = sums.count ? sums.floatVariance() : -1.0f;
        return k * m > std::sqrt(static_cast<double>(v));
    };
    if (!uniform()) return 0;
    // The bound keeps a degenerate direction from running forever.
    const std::int64_t limit = raySampleLimit();
    for (int n = 2;; ++n) {
        if (rayReachesBorder(x, y, c, s, n) || n > limit) return n;
        sums.addRaySample(*this, x, y, c, s, n - 1);
        if (!uniform()) return n - 1;
    }
}

Kestrane::MaskSums Kestrane::sampleDisc(float cx, float cy, float r) {
    checkMaskPixels();
    const double R = std::ceil(static_cast<double>(r));
    const double icx = nearestPixel(cx), icy = nearestPixel(cy);
    if (!(icx - R >= 0 && icy - R >= 0 && icx + R <= width - 1 && icy + R <= height - 1)) {
        std::printf("centre: %.2f %.2f, radius: %f\n", cx, cy, r);
        throw KestraneException("averageDisc: Specified circle is partly out of the image");
    }
    MaskSums sums;
    // A radius below zero has no offsets, whatever its centre (the test above
    // then bounds nothing).
    if (R < 0) return sums;
    const int radius = static_cast<int>(R), x0 = static_cast<int>(icx), y0 = static_cast<int>(icy);
    const float r2 = r * r;
    for (int dx = -radius; dx <= radius; ++dx) {
        for (int dy = -radius; dy <= radius; ++dy) {
            if (static_cast<float>(dx * dx + dy * dy) > r2) continue;
            const int px = x0 + dx, py = y0 + dy;
            const unsigned int v = image[static_cast<std::int64_t>(py) * width + px];
            if (v > 0 && !isIgnored(px, py)) sums.add(v);
        }
    }
    return sums;
}

float Kestrane::averageDisc(float cx, float cy, float r) {
    MaskSums sums = sampleDisc(cx, cy, r);
    return sums.count ? sums.mean() : std::numeric_limits<float>::quiet_NaN();
}

float Kestrane::varianceDisc(float cx, float cy, float r) {
    MaskSums sums = sampleDisc(cx, cy, r);
    return sums.count ? sums.doubleVariance() : std::numeric_limits<float>::quiet_NaN();
}

Kestrane::MaskSums Kestrane::sampleQuad(const int* quad) {
    checkMaskPixels();
    int minX = width + 1, maxX = -1, minY = height + 1, maxY = -1;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, quad[2 * i]);
        maxX = std::max(maxX, quad[2 * i]);
        minY = std::min(minY, quad[2 * i + 1]);
        maxY = std::max(maxY, quad[2 * i + 1]);
    }
    // Pixels outside the frame are not read.
    minX = std::max(minX, 0);
    minY = std::max(minY, 0);
    maxX = std::min(maxX, width - 1);
    maxY = std::min(maxY, height - 1);
    int corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = quad[i];
    MaskSums sums;
    for (int px = minX; px <= maxX; ++px) {
        for (int py = minY; py <= maxY; ++py) {
            if (isInsideQuad(corners, px, py)) sums.add(image[static_cast<std::int64_t>(py) * width + px]);
        }
    }
    return sums;
}

float Kestrane::averageQuad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
    const int q[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    MaskSums sums = sampleQuad(q);
    return sums.count ? sums.mean() : std::numeric_limits<float>::quiet_NaN();
}

float Kestrane::varianceQuad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
    const int q[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    MaskSums sums = sampleQuad(q);
    return sums.count ? sums.doubleVariance() : std::numeric_limits<float>::quiet_NaN();
}

Kestrane::MaskSums Kestrane::sampleArc(float r, float a1, float a2) {
    checkMaskPixels();
    MaskSums sums;
    const double lo = std::min(a1, a2) * kRadiansPerDegree;
    const float hi = static_cast<float>(std::max(a1, a2) * kRadiansPerDegree);
    const float step = static_cast<float>(std::atan(1.0 / r));  // one pixel of arc
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return sums;
    const double cx = width / 2, cy = height / 2;
    // A circle wider than the frame has no point on it (its points lie at
    // least |r| - 1 from the centre): nothing to walk along.
    if (std::fabs(r) > static_cast<double>(width) + height + 2) return sums;
    // An arc of more than a few turns cannot come from the mask search;
    // the bound keeps a huge angle range from running for ever.
    const double turns = (hi - lo) / (2 * kPi);
    if (turns > 64) return sums;
    for (double theta = lo; theta <= hi; theta += step) {
        const double px = nearestPixel(cx + r * std::cos(theta));
        const double py = nearestPixel(cy + r * std::sin(theta));
        if (!(px >= 0 && px <= width - 1 && py >= 0 && py <= height - 1)) continue;
        const std::int64_t index = static_cast<std::int64_t>(py) * width + static_cast<std::int64_t>(px);
        const unsigned int v = image[index];
        if (v > 0 && index != sums.lastNonzero) {
            sums.add(v);
            sums.lastNonzero = index;
        }
        if (theta + step == theta) break;  // no progress left in the angle
    }
    return sums;
}

float Kestrane::averageArc(float r, float a1, float a2) {
    MaskSums sums = sampleArc(r, a1, a2);
    return sums.count ? sums.mean() : std::numeric_limits<float>::quiet_NaN();
}

float Kestrane::varianceArc(float r, float a1, float a2) {
    MaskSums sums = sampleArc(r, a1, a2);
    return sums.count ? sums.floatVariance() : std::numeric_limits<float>::quiet_NaN();
}

float Kestrane::arcExtent(float a0, float r, bool counterClockwise, double k) {
    float step = static_cast<float>(std::atan(1.0 / r) * 180.0 / kPi);
    if (!counterClockwise) step = -step;
    if (k < 0.1) return -1;
    if (!(std::fabs(step) > 0)) return -1;  // no arc to grow along
    float ext = step;
    float m = averageArc(r, a0, a0 + step);
    float v = varianceArc(r, a0, a0 + step);
    while (k * m > std::sqrt(static_cast<double>(v)) && std::fabs(ext) < 25) {
        m = averageArc(r, a0, a0 + ext);
        v = varianceArc(r, a0, a0 + ext);
        ext = ext + step;
    }
    if (std::fabs(ext) > 25) return -1;
    return ext - step;
}

bool Kestrane::isMostlyZeroLine(int pos, bool alongRow) {
    checkMaskPixels();
    std::int64_t zeros = 0;
    if (alongRow) {
        if (pos < 0 || pos >= height) return false;
        const unsigned int* row = image + static_cast<std::int64_t>(pos) * width;
        for (int x = 0; x < width; ++x) zeros += row[x] == 0;
    } else {
        if (pos < 0 || pos >= width) return false;
        for (int y = 0; y < height; ++y) zeros += image[static_cast<std::int64_t>(y) * width + pos] == 0;
    }
    // The threshold is a share of the width for a column as for a row.
    return static_cast<double>(zeros) > 0.15 * width;
}

bool Kestrane::isMostlyZeroCircle(int cx, int cy, float r) {
    checkMaskPixels();
    int zeros = 0;
    for (int i = 0; i < 360; ++i) {
        const double a = i * kRadiansPerDegree;
        const double px = std::ceil(cx + r * std::cos(a));
        const double py = std::ceil(cy + r * std::sin(a));
        if (!(px >= 0 && px <= width - 1 && py >= 0 && py <= height - 1)) continue;
        zeros += image[static_cast<std::int64_t>(py) * width + static_cast<std::int64_t>(px)] == 0;
    }
    return zeros > 120;
}

bool Kestrane::alongModuleGap(int x, int y, double c, double s) {
    // Gap positions: the middle, or the thirds, when those lines are mostly
    // zero.  One number serves as a column and as a row position.
    int gaps[3];
    int gapCount = 0;
    if (width % 2 == 0 && height % 2 == 0 &&
        (isMostlyZeroLine(width / 2, true) || isMostlyZeroLine(width / 2, false)))
        gaps[gapCount++] = width / 2;
    if (width % 3 == 0 && height % 3 == 0 &&
        (isMostlyZeroLine(width / 3, true) || isMostlyZeroLine(width / 3, false))) {
        gaps[gapCount++] = width / 3;
        gaps[gapCount++] = 2 * width / 3;
    }
    for (int i = 0; i < gapCount; ++i) {
        const double g = gaps[i];
        if (std::fabs(s) > 0.998) {  // nearly vertical
            if (std::fabs(s) == 1) {
                if (std::fabs(x - g) < 3) return true;
            } else {
                const double row = std::floor((g - x) / c * s + y);
                if (row >= 0 && row <= height - 1) return true;
            }
        } else if (std::fabs(c) > 0.998) {  // nearly horizontal
            if (std::fabs(c) == 1) {
                if (std::fabs(y - g) < 3) return true;
            } else {
                const double column = std::floor((g - y) / s * c + x);
                if (column >= 0 && column <= width - 1) return true;
            }
        }
    }
    return false;
}

std::vector<int> Kestrane::darkestAlong(int x, int y, int dx, int dy) {
    checkMaskPixels();
    auto inside = [&](std::int64_t px, std::int64_t py) {
        return px >= 0 && px < width && py >= 0 && py < height;
    };
    // A start outside the frame has no value of its own to compare with:
    // it stays where it is.
    if (!inside(x, y)) return {x, y};
    const std::int64_t d = image[static_cast<std::int64_t>(y) * width + x];
    std::int64_t minimum = d;
    std::vector<int> best = {x, y};
    for (int k = 50; k >= -49; --k) {
        const std::int64_t px = x - static_cast<std::int64_t>(k) * dx;
        const std::int64_t py = y - static_cast<std::int64_t>(k) * dy;
        if (!inside(px, py)) continue;
        const std::int64_t v = image[py * width + px];
        if (v != 0 && v < minimum && d - v > 4) {
            minimum = v;
            best = {static_cast<int>(px), static_cast<int>(py)};
        }
    }
    return best;
}

bool Kestrane::isIgnored(int x, int y) {
    for (std::size_t i = 0; i < ignoreX.size() && i < ignoreY.size(); ++i) {
        if (std::abs(static_cast<std::int64_t>(ignoreX[i]) - x) < 10 &&
            std::abs(static_cast<std::int64_t>(ignoreY[i]) - y) < 10)
            return true;
    }
    return false;
}

std::vector<int> Kestrane::pointBesideIgnored(int x, int y) {
    // The last stored spot whose box holds the point decides.
    int spot = -1;
    for (std::size_t i = 0; i < ignoreX.size() && i < ignoreY.size(); ++i) {
        if (std::abs(static_cast<std::int64_t>(ignoreX[i]) - x) < 10 &&
            std::abs(static_cast<std::int64_t>(ignoreY[i]) - y) < 10)
            spot = static_cast<int>(i);
    }
    if (spot < 0) return {x, y};
    const int sx = ignoreX[spot], sy = ignoreY[spot];
    // 12 pixels from the spot, past it: before it when the point lies at or
    // after it, after it when the point lies before it.
    const int nx = sx <= x ? sx - 12 : sx + 12;
    const int ny = sy <= y ? sy - 12 : sy + 12;
    auto usable = [&](int px, int py) {
        return px >= 0 && px < width && py >= 0 && py < height && !isIgnored(px, py);
    };
    if (usable(nx, ny)) return {nx, ny};
    // That place lies in another stored box (or off the frame): try the
    // other places 12 pixels beside the spot.
    const int other[3][2] = {{2 * sx - nx, ny}, {nx, 2 * sy - ny}, {2 * sx - nx, 2 * sy - ny}};
    for (const auto& candidate : other)
        if (usable(candidate[0], candidate[1])) return {candidate[0], candidate[1]};
    return {nx, ny};
}

}  // namespace KT
