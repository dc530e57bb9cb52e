// The circular shadow of the beam stop around a start near the beam centre:
// hot spots near the start are set aside, circles are fitted through the
// ends of rays cast from the start and from just outside the first circle,
// then the centre moves pixel by pixel and the radius grows to where the
// shadow stops being uniform.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "analysis/mask_geometry.h"
#include "frame/Kestrane"

namespace KT {

namespace {

struct CircleSums {
    long long sumX = 0, sumY = 0;
    float largestRadius = 0;
    int fits = 0;

    // A fit through three points; collinear points give a centre that is not
    // finite (or far beyond any frame) and are not a circle.
    void fit(const double (&px)[3], const double (&py)[3]) {
        float cx, cy, r;
        if (fitCircle(static_cast<float>(px[0]), static_cast<float>(py[0]), static_cast<float>(px[1]),
                      static_cast<float>(py[1]), static_cast<float>(px[2]), static_cast<float>(py[2]), &cx, &cy,
                      &r) != 0)
            return;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || std::fabs(cx) > 1e9f ||
            std::fabs(cy) > 1e9f)
            return;
        sumX += static_cast<long long>(std::trunc(cx));
        sumY += static_cast<long long>(std::trunc(cy));
        if (r > largestRadius) largestRadius = r;
        ++fits;
    }
};

// One of three distances exceeds 1.5 times each of the other two.
bool oneStandsOut(const double (&d)[3]) {
    for (int i = 0; i < 3; ++i) {
        const double a = d[(i + 1) % 3], b = d[(i + 2) % 3];
        if (d[i] > 1.5 * a && d[i] > 1.5 * b) return true;
    }
    return false;
}

void ray(double degrees, double& c, double& s) {
    c = std::cos(degrees * kRadiansPerDegree);
    s = std::sin(degrees * kRadiansPerDegree);
}

// A circle in pixels: the centre whole, the radius as fitted.
struct Disc {
    double cx, cy;
    float r;
};

// First circle: twelve triples of rays from the start, each ray to where
// the shadow ends; a triple with one ray much longer than the others is
// cast the other way instead.
CircleSums firstCircleFits(Kestrane& frame, int x, int y, double k) {
    CircleSums first;
    for (int a0 = 15; a0 <= 345; a0 += 30) {
        double angle[3] = {static_cast<double>(a0), a0 + 121.0, a0 + 242.0};
        double c[3], s[3], px[3], py[3], d[3];
        for (int i = 0; i < 3; ++i) {
            ray(angle[i], c[i], s[i]);
            if (frame.alongModuleGap(x, y, c[i], s[i])) {
                angle[i] += 10;
                ray(angle[i], c[i], s[i]);
            }
            const int len = frame.rayLength(x, y, c[i], s[i], k);
            px[i] = std::ceil(x + len * c[i]);
            py[i] = std::ceil(y + len * s[i]);
            d[i] = std::sqrt((px[i] - x) * (px[i] - x) + (py[i] - y) * (py[i] - y));
        }
        if (oneStandsOut(d)) {
            for (int i = 0; i < 3; ++i) {
                const int len = frame.rayLength(x, y, -c[i], -s[i], k);
                px[i] = std::ceil(x + (len - 1) * -c[i]);
                py[i] = std::ceil(y + (len - 1) * -s[i]);
            }
        }
        first.fit(px, py);
    }
    return first;
}

// Second circle: rays from just outside the first.  It replaces the first
// when it fits and its centre lies near the first one's.
void refineFromOutside(Kestrane& frame, double k, int W, int H, Disc& disc) {
    const double cxF = disc.cx, cyF = disc.cy;
    const double r1 = 1.01 * disc.r, k2 = 0.75 * k;
    CircleSums second;
    for (int a0 = 0; a0 <= 330; a0 += 30) {
        double angle[3] = {static_cast<double>(a0), a0 + 120.0, a0 + 240.0};
        double c[3], s[3], px[3], py[3], d[3];
        auto distances = [&]() {
            for (int i = 0; i < 3; ++i) d[i] = std::sqrt((px[i] - cxF) * (px[i] - cxF) + (py[i] - cyF) * (py[i] - cyF));
        };
        for (int i = 0; i < 3; ++i) {
            ray(angle[i], c[i], s[i]);
            int sx = static_cast<int>(std::ceil(cxF + r1 * c[i]));
            int sy = static_cast<int>(std::ceil(cyF + r1 * s[i]));
            if (frame.alongModuleGap(sx, sy, c[i], s[i])) {
                angle[i] += 10;
                ray(angle[i], c[i], s[i]);
                sx = static_cast<int>(std::ceil(cxF + r1 * c[i]));
                sy = static_cast<int>(std::ceil(cyF + r1 * s[i]));
            }
            const int len = frame.rayLength(sx, sy, c[i], s[i], k2);
            px[i] = std::ceil(len * c[i] + sx);
            py[i] = std::ceil(len * s[i] + sy);
        }
        distances();
        if (oneStandsOut(d)) {
            for (int i = 0; i < 3; ++i) {
                const int sx = static_cast<int>(std::ceil(cxF - r1 * c[i]));
                const int sy = static_cast<int>(std::ceil(cyF - r1 * s[i]));
                const int len = frame.rayLength(sx, sy, -c[i], -s[i], k2);
                px[i] = std::ceil((len - 1) * -c[i] + sx);
                py[i] = std::ceil((len - 1) * -s[i] + sy);
            }
            distances();
            if (oneStandsOut(d)) continue;
        }
        second.fit(px, py);
    }
    if (second.largestRadius < 0.1 * W && second.fits > 1) {
        const double mx = static_cast<double>(second.sumX) / second.fits;
        const double my = static_cast<double>(second.sumY) / second.fits;
        if (std::fabs(mx - cxF) < 0.02 * W && std::fabs(my - cyF) < 0.02 * H)
            disc = {std::floor(mx), std::floor(my), second.largestRadius};
    }
}

// Local search.  Every iteration, the first included, grows the radius
// while the disc stays uniform (so the first comparison is with the
// starting disc's own variance), then moves to the first neighbour whose
// disc is at least as uniform.
void searchUniformDisc(Kestrane& frame, double k, int W, int H, const Disc& start, int& X, int& Y, float& R) {
    float best = 10000.0f;
    X = static_cast<int>(start.cx);
    Y = static_cast<int>(start.cy);
    R = start.r;
    const int neighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // Each move lowers the variance at one radius, and the radius only grows
    // up to its limit, so the search ends; the bound is a guard.
    const long long rounds = 4LL * (static_cast<long long>(W) + H) + 100;
    for (long long round = 0; round < rounds; ++round) {
        float m = frame.averageDisc(static_cast<float>(X), static_cast<float>(Y), R);
        float v = frame.varianceDisc(static_cast<float>(X), static_cast<float>(Y), R);
        while (k * m > std::sqrt(static_cast<double>(v))) {
            m = frame.averageDisc(static_cast<float>(X), static_cast<float>(Y), R);
            v = frame.varianceDisc(static_cast<float>(X), static_cast<float>(Y), R);
            R = R + 0.25f;
            if (R - start.r > 0.05 * W) {
                m = -1;
                best = -1;
            }
        }
        if (m != -1) best = v;

        bool moved = false;
        float g = best;
        for (const auto& n : neighbours) {
            g = frame.varianceDisc(static_cast<float>(X + n[0]), static_cast<float>(Y + n[1]), R);
            if (g <= best) {
                X += n[0];
                Y += n[1];
                moved = true;
                break;
            }
        }
        if (!moved || !(g < best)) break;
    }
}

}  // namespace

// Hot spots in a box of 2.5 % of the frame around the start: the brightest
// pixel when it passes 5 times the box's mean of non-zero pixels, then twice
// the brightest not yet set aside, under the same threshold.
void Kestrane::setAsideHotSpots(int x, int y) {
    const int W = width, H = height;
    // In 64 bits: a start far off the frame must not wrap around.
    auto clampTo = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
        return static_cast<int>(std::min(std::max(v, lo), hi));
    };
    const std::int64_t halfH = static_cast<std::int64_t>(std::floor(0.025 * H));
    const std::int64_t halfW = static_cast<std::int64_t>(std::floor(0.025 * W));
    const std::int64_t upH = static_cast<std::int64_t>(std::ceil(0.025 * H));
    const std::int64_t upW = static_cast<std::int64_t>(std::ceil(0.025 * W));
    const int y0 = clampTo(static_cast<std::int64_t>(y) - halfH, 0, H);
    const int y1 = clampTo(static_cast<std::int64_t>(y) + upH, 0, H);
    const int x0 = clampTo(static_cast<std::int64_t>(x) - halfW, 0, W);
    const int x1 = clampTo(static_cast<std::int64_t>(x) + upW, 0, W);
    auto pixel = [&](int px, int py) { return image[static_cast<std::int64_t>(py) * W + px]; };
    auto store = [&](int px, int py) {
        ignoreX.push_back(px);
        ignoreY.push_back(py);
        std::printf("Ignoring 20x20 box around (%d,%d)\n", px, py);
    };
    std::uint64_t sum = 0, count = 0;
    unsigned int largest = 0;
    int bestX = -1, bestY = -1;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const unsigned int v = pixel(px, py);
            if (v == 0) continue;
            sum += v;
            ++count;
            if (v > largest) {
                largest = v;
                bestX = px;
                bestY = py;
            }
        }
    }
    if (count == 0) return;
    const float threshold = 5 * static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
    if (static_cast<float>(largest) > threshold) store(bestX, bestY);
    for (int pass = 0; pass < 2; ++pass) {
        largest = 0;
        bestX = bestY = -1;
        for (int px = x0; px < x1; ++px) {
            for (int py = y0; py < y1; ++py) {
                const unsigned int v = pixel(px, py);
                if (v > largest && !isIgnored(px, py)) {
                    largest = v;
                    bestX = px;
                    bestY = py;
                }
            }
        }
        if (bestX >= 0 && static_cast<float>(largest) > threshold) store(bestX, bestY);
    }
}

std::vector<float> Kestrane::findBeamStop(int x, int y) {
    ignoreX.clear();
    ignoreY.clear();
    const double k = isOriginalImg() ? 0.333 : 0.555;
    checkMaskPixels();
    const int W = width, H = height;
    const std::vector<float> none = {-1, -1, -1};

    setAsideHotSpots(x, y);
    if (isIgnored(x, y)) return none;

    const CircleSums first = firstCircleFits(*this, x, y, k);
    // Without a circle of the first fits there is nothing to refine.
    if (!(first.largestRadius < 0.1 * W && first.fits > 1)) return none;
    Disc disc = {std::floor(static_cast<double>(first.sumX) / first.fits),
                 std::floor(static_cast<double>(first.sumY) / first.fits), first.largestRadius};
    refineFromOutside(*this, k, W, H, disc);

    int X, Y;
    float R;
    searchUniformDisc(*this, k, W, H, disc, X, Y, R);
    const double ddx = static_cast<double>(x) - X, ddy = static_cast<double>(y) - Y;
    if (std::fabs(X - disc.cx) <= 0.05 * W && std::fabs(Y - disc.cy) <= 0.05 * H &&
        static_cast<double>(R) * R >= ddx * ddx + ddy * ddy)
        return {static_cast<float>(X), static_cast<float>(Y), R};
    return {static_cast<float>(disc.cx), static_cast<float>(disc.cy), disc.r};
}

}  // namespace KT
