// The shadow of the arm that holds the beam stop, from the disc rim to the
// border of the active area: where it meets that border, one quadrilateral
// around it, or a strip of quadrilaterals that follows it.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/mask_geometry.h"
#include "frame/Kestrane"

namespace KT {

namespace {

// Rounds of re-measuring one end or one sample with changed uniformity
// factors.  The factors fall below the useful range (0.1) within ten rounds
// of shrinking, after which every round gives the same answer.
constexpr int kMaxRounds = 32;

int floorInt(double v) { return clampToInt(std::floor(v)); }
int ceilInt(double v) { return clampToInt(std::ceil(v)); }

}  // namespace

bool Kestrane::isCircularDetector(float* activeRadius) {
    const int cx = width / 2, cy = height / 2;
    float radius = 0.5f * width;
    const bool circular = isMostlyZeroCircle(cx, cy, radius);
    if (circular)
        while (radius > 0 && isMostlyZeroCircle(cx, cy, radius)) radius -= 1;
    *activeRadius = radius;
    return circular;
}

std::vector<int> Kestrane::arcPoint(float angleDegrees, float radius) {
    const double theta = angleDegrees * kRadiansPerDegree;
    return {clampToInt(nearestPixel(width / 2 + radius * std::cos(theta))),
            clampToInt(nearestPixel(height / 2 + radius * std::sin(theta)))};
}

std::vector<int> Kestrane::armEdgePoint(int x, int y) {
    checkMaskPixels();
    const int W = width, H = height;
    float Rm = 0;
    const bool circular = isCircularDetector(&Rm);
    int a = 0;
    double ca = 1, sa = 0;
    if (circular) {
        const double degrees = std::atan2(static_cast<double>(y) - H / 2, static_cast<double>(x) - W / 2) *
                               57.29577951308232;
        a = (static_cast<int>(std::floor(degrees)) + 360) % 360;
        ca = std::cos(a * kRadiansPerDegree);
        sa = std::sin(a * kRadiansPerDegree);
    }
    const double onCircleX = W / 2 + Rm * ca, onCircleY = H / 2 + Rm * sa;
    int ex, ey, tx, ty;
    // A walking column is tested with the row of that index, a walking row
    // with the column; each walk stops at the opposite border.
    if (x >= W - 1) {
        tx = 0, ty = 1;
        if (circular) {
            ex = floorInt(onCircleX);
            ey = a > 315 ? floorInt(onCircleY) : ceilInt(onCircleY);
        } else {
            ex = W - 1;
            while (ex > 0 && isMostlyZeroLine(ex, true)) --ex;
            ey = y;
        }
    } else if (x <= 0) {
        tx = 0, ty = -1;
        if (circular) {
            ex = ceilInt(onCircleX);
            ey = a > 180 ? floorInt(onCircleY) : ceilInt(onCircleY);
        } else {
            ex = 0;
            while (ex < W - 1 && isMostlyZeroLine(ex, true)) ++ex;
            ey = y;
        }
    } else if (y >= H - 1) {
        tx = -1, ty = 0;
        if (circular) {
            ey = floorInt(onCircleY);
            ex = a <= 90 ? ceilInt(onCircleX) : floorInt(onCircleX);
        } else {
            ey = H - 1;
            while (ey > 0 && isMostlyZeroLine(ey, false)) --ey;
            ex = x;
        }
    } else {
        tx = 1, ty = 0;
        if (circular) {
            ey = ceilInt(onCircleY);
            ex = a >= 270 ? ceilInt(onCircleX) : floorInt(onCircleX);
        } else {
            ey = 0;
            while (ey < H - 1 && isMostlyZeroLine(ey, false)) ++ey;
            ex = x;
        }
    }
    return {ex, ey, tx, ty};
}

std::vector<int> Kestrane::armQuadrilateral(int p1x, int p1y, int p2x, int p2y, float angle, float r) {
    const std::vector<int> edge = armEdgePoint(p2x, p2y);
    const int tx = edge[2], ty = edge[3];
    float Rm = 0;
    const bool circular = isCircularDetector(&Rm);
    const std::vector<int> a = darkestAlong(p1x, p1y, -tx, -ty);
    const std::vector<int> b = darkestAlong(edge[0], edge[1], -tx, -ty);
    // An end that is not measured keeps its axis point as both corners.
    std::vector<int> q = {a[0], a[1], a[0], a[1], b[0], b[1], b[0], b[1]};

    if (1.5 * r < 1000) {
        double k = 0.5;
        for (int round = 0; round < kMaxRounds; ++round) {
            const int u = rayLength(a[0], a[1], tx, ty, k);
            q[0] = a[0] + u * tx, q[1] = a[1] + u * ty;
            const int v = rayLength(a[0], a[1], -tx, -ty, k);
            q[2] = a[0] - v * tx, q[3] = a[1] - v * ty;
            k = 0.8 * k;
            if (std::abs(q[1] - q[3]) + std::abs(q[0] - q[2]) <= 1.5 * r) break;
        }
    }

    const double limit = 3.0 * (std::abs(q[1] - q[3]) + std::abs(q[0] - q[2]));
    if (limit < 1000) {
        double k = 0.45;
        for (int round = 0; round < kMaxRounds; ++round) {
            double d;
            if (circular) {
                const std::vector<int> far1 = arcPoint(arcExtent(angle, Rm, true, k) + angle, Rm);
                const std::vector<int> far2 = arcPoint(arcExtent(angle, Rm, false, k) + angle, Rm);
                q[6] = far1[0], q[7] = far1[1], q[4] = far2[0], q[5] = far2[1];
                const double dx = static_cast<double>(q[6]) - q[4], dy = static_cast<double>(q[7]) - q[5];
                d = std::sqrt(dx * dx + dy * dy);
            } else {
                const int u = rayLength(b[0], b[1], tx, ty, k);
                q[6] = b[0] + u * tx, q[7] = b[1] + u * ty;
                const int v = rayLength(b[0], b[1], -tx, -ty, k);
                q[4] = b[0] - v * tx, q[5] = b[1] - v * ty;
                d = std::abs(q[7] - q[5]) + std::abs(q[6] - q[4]);
            }
            k = 0.8 * k;
            if (d <= limit) break;
        }
    }
    return q;
}

std::vector<int> Kestrane::armPolygon(int p1x, int p1y, int p2x, int p2y, float angle, float r) {
    const std::vector<int> edge = armEdgePoint(p2x, p2y);
    const int ex = edge[0], ey = edge[1], tx = edge[2], ty = edge[3];
    float Rm = 0;
    const bool circular = isCircularDetector(&Rm);
    const int lastIndex = circular ? 39 : 40;
    // Differences in double: a near end far off the frame must not wrap.
    const double dx = static_cast<double>(ex) - p1x, dy = static_cast<double>(ey) - p1y;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double ux = L > 0 ? dx / L : 0, uy = L > 0 ? dy / L : 0;

    int left[41][2] = {}, right[41][2] = {};
    double prevL = 0.25 * r, prevR = 0.25 * r;
    for (int i = 0; i <= lastIndex; ++i) {
        int axisX = ex, axisY = ey;
        if (i < 40) {
            axisX = floorInt(p1x + i * L * ux * 0.025);
            axisY = floorInt(p1y + i * L * uy * 0.025);
        }
        std::vector<int> s = darkestAlong(axisX, axisY, tx, ty);
        if (s[1] == 2999) s[1] = 2998;
        double k1 = 0.5, k2 = 0.5;
        bool accepted = false;
        for (int round = 0; round < kMaxRounds && !accepted; ++round) {
            const int len1 = rayLength(s[0], s[1], tx, ty, k1);
            left[i][0] = s[0] + len1 * tx, left[i][1] = s[1] + len1 * ty;
            const double d1 = std::abs(left[i][0] - s[0]) + std::abs(left[i][1] - s[1]);
            const int len2 = rayLength(s[0], s[1], -tx, -ty, k2);
            right[i][0] = s[0] - len2 * tx, right[i][1] = s[1] - len2 * ty;
            const double d2 = std::abs(right[i][0] - s[0]) + std::abs(right[i][1] - s[1]);
            if (3 * (prevL + prevR) < d1 + d2) {
                k1 *= 0.8, k2 *= 0.8;
            } else if (3 * prevL < d1) {
                k1 *= 0.8;
            } else if (3 * prevR < d2) {
                k2 *= 0.8;
            } else if (3 * (d1 + d2) < prevL + prevR) {
                k1 *= 1.75, k2 *= 1.75;
            } else if (3 * d1 < prevL) {
                k1 *= 1.75;
            } else if (3 * d2 < prevR) {
                k2 *= 1.75;
            } else {
                prevL = d1, prevR = d2;
                accepted = true;
            }
        }
        if (!accepted) {
            // No factor gave a width in step with the previous sample (the
            // widths jump between too narrow and too wide): the sample keeps
            // the previous half-widths.
            // In double, pinned to the int range: a huge disc radius gives
            // huge half-widths.
            const double halfL = std::floor(prevL), halfR = std::floor(prevR);
            left[i][0] = clampToInt(s[0] + halfL * tx), left[i][1] = clampToInt(s[1] + halfL * ty);
            right[i][0] = clampToInt(s[0] - halfR * tx), right[i][1] = clampToInt(s[1] - halfR * ty);
        }
    }
    if (circular) {
        const std::vector<int> l = arcPoint(arcExtent(angle, Rm, true, 0.5) + angle, Rm);
        const std::vector<int> rt = arcPoint(arcExtent(angle, Rm, false, 0.5) + angle, Rm);
        left[40][0] = l[0], left[40][1] = l[1], right[40][0] = rt[0], right[40][1] = rt[1];
    }

    // A record is dropped where both sides run straight through it.
    auto straight = [](const int (&from)[2], const int (&at)[2], const int (&to)[2]) {
        const double ax = static_cast<double>(at[0]) - from[0], ay = static_cast<double>(at[1]) - from[1];
        const double bx = static_cast<double>(to[0]) - at[0], by = static_cast<double>(to[1]) - at[1];
        const double cosine = (ax * bx + ay * by) / (std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by));
        return std::fabs(cosine) >= 0.975;
    };
    // At most 41 records of four values and the closing -1: reserving them
    // up front keeps every append inside the buffer.
    std::vector<int> records;
    records.reserve(4 * 41 + 1);
    auto keep = [&](int i) {
        for (int v : {left[i][0], left[i][1], right[i][0], right[i][1]}) records.push_back(v);
    };
    keep(0);
    int kept = 0;
    for (int u = 1; u <= 39; ++u) {
        if (straight(left[kept], left[u], left[u + 1]) && straight(right[kept], right[u], right[u + 1])) continue;
        keep(u);
        kept = u;
    }
    keep(40);
    records.push_back(-1);
    return records;
}

}  // namespace KT
