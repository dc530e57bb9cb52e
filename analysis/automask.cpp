// The automatic beam-stop mask: the disc of the beam stop's shadow as a
// "-circlemask" option and, when its arm is found, the arm as "-polymask"
// quadrilaterals.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/mask_geometry.h"
#include "frame/Kestrane"
#include "frame/text_fields.h"

namespace KT {

namespace {

constexpr int kMaxStripOptions = 40;

char* callersCopy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) throw KestraneException("autoMask: out of memory");
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

std::string Kestrane::quadText(const int* q) {
    return printText(" -polymask %d %d %d %d %d %d %d %d", q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
}

char* Kestrane::autoMask(int beamXPixels, int beamYPixels) {
    const bool original = isOriginalImg();  // "image is NULL" without pixels
    checkMaskPixels();
    const double k1 = original ? 0.333 : 0.555;
    const double k2 = original ? 0.8 : 1.3333;
    const int W = width, H = height;
    auto insideFrame = [&](double px, double py) { return px >= 0 && px <= W - 1 && py >= 0 && py <= H - 1; };
    const char* noCentre = "autoMask: no good beam centre coordinates";

    // Beam centre in pixels, from the arguments or from the header.
    double x = beamXPixels, y = beamYPixels;
    if (beamXPixels < 1 || beamYPixels < 1) {
        // Millimetres over millimetres per pixel, in the fields' precision.
        x = std::trunc(static_cast<double>(beamX / pixelX));
        y = std::trunc(static_cast<double>(beamY / pixelY));
        if (format == "SMV" && manufacturer == "ADSC") y = H - y;  // ADSC counts rows from the bottom
    }
    if (!(x >= 1 && y >= 1)) throw KestraneException(noCentre);
    // A centre beyond the frame has no pixel to start from.
    if (!insideFrame(x, y)) throw KestraneException(noCentre);
    int cx = static_cast<int>(x), cy = static_cast<int>(y);

    // Off zero pixels, diagonally, as far as the frame goes.
    while (image[static_cast<std::int64_t>(cy) * W + cx] == 0) {
        cx += 5, cy += 5;
        if (!insideFrame(cx, cy)) throw KestraneException(noCentre);
    }

    std::vector<float> disc = findBeamStop(cx, cy);
    if (disc[0] == -1 && disc[1] == -1 && disc[2] == -1) {
        const std::vector<int> beside = pointBesideIgnored(cx, cy);
        disc = findBeamStop(beside[0], beside[1]);
        if (disc[0] == -1 && disc[1] == -1 && disc[2] == -1)
            throw KestraneException("autoMask: no beam stop found");
    }

    const int X = clampToInt(nearestPixel(disc[0])), Y = clampToInt(nearestPixel(disc[1]));
    const float r = disc[2];
    std::string text = printText("-circlemask %d %d %f", X, Y, r);

    // Full scan of whole-degree rays for the longest uniform one.
    int bestLen = 0;
    double bestLenReal = r;
    int bestAngle = -1, lastLen = 0;
    bool border = false;
    for (int angle = 0; angle < 360 && !border; ++angle) {
        const double c = std::cos(angle * kRadiansPerDegree), s = std::sin(angle * kRadiansPerDegree);
        if (alongModuleGap(X, Y, c, s)) continue;
        const int len = rayLength(X, Y, c, s, k1);
        border = rayReachesBorder(X, Y, c, s, len);
        if (len > bestLenReal) {
            bestLen = len;
            bestLenReal = len;
            bestAngle = angle;
        }
        lastLen = len;
    }
    if (bestAngle == -1 || std::fabs(bestLenReal - r) < 5) return callersCopy(text);

    auto strip = [&](int p1x, int p1y, int p2x, int p2y, float angle) {
        const std::vector<int> polygon = armPolygon(p1x, p1y, p2x, p2y, angle, r);
        // Records of four values and the closing -1: the records are counted
        // from the size, as a corner may itself be -1 (just off the frame).
        const std::size_t records = (polygon.size() - 1) / 4;
        std::string options;
        int count = 0;
        for (std::size_t j = 0; j + 4 < 4 * records && count < kMaxStripOptions; j += 4, ++count) {
            const int q[8] = {polygon[j],     polygon[j + 1], polygon[j + 2], polygon[j + 3],
                              polygon[j + 6], polygon[j + 7], polygon[j + 4], polygon[j + 5]};
            options += quadText(q);
        }
        return options;
    };
    auto noiseOf = [&](const std::vector<int>& q) {
        return std::sqrt(static_cast<double>(varianceQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]))) /
               averageQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    };

    if (border) {
        const double theta = bestAngle * kRadiansPerDegree;
        const int p1x = clampToInt(std::floor(X + 0.99 * r * std::cos(theta)));
        const int p1y = clampToInt(std::floor(Y + 0.99 * r * std::sin(theta)));
        const int p2x = clampToInt(std::ceil(X + bestLen * std::cos(theta)));
        const int p2y = clampToInt(std::ceil(Y + bestLen * std::sin(theta)));
        const std::vector<int> q = armQuadrilateral(p1x, p1y, p2x, p2y, static_cast<float>(bestAngle), r);
        if (noiseOf(q) < k2) return callersCopy(text + quadText(q.data()));
        std::printf("-polymask %d %d %d %d %d %d %d %d\n", q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
        return callersCopy(text + strip(p1x, p1y, p2x, p2y, static_cast<float>(bestAngle)));
    }

    // No ray reached the border: refine the arm's angle from the disc rim.
    float bestAngleF = static_cast<float>(bestAngle);
    float refAngle = bestAngleF;
    int maxLen = lastLen;
    float bestMean = 1000000.0f;
    float step = 25.0f;
    bool found = false;
    for (int pass = 0; pass < 4; ++pass) {
        const bool lastPass = found;
        step = found ? 0.02f : 0.2f * step;
        std::printf("Automask: no straight arm found, refining angle: %f\n", bestAngleF);
        const double rim = bestAngleF * kRadiansPerDegree;
        const int X0 = clampToInt(std::floor(X + r * std::cos(rim)));
        const int Y0 = clampToInt(std::floor(Y + r * std::sin(rim)));
        const float span = 10 * step;
        // refAngle may move the end of the sweep along with it; the bound
        // keeps a sweep that keeps finding longer rays from running away.
        int rays = 0;
        for (float a = bestAngleF - span; a < refAngle + span && rays < 100000; a += step, ++rays) {
            const double c = std::cos(a * kRadiansPerDegree), s = std::sin(a * kRadiansPerDegree);
            if (alongModuleGap(X0, Y0, c, s)) continue;
            const int len = rayLength(X0, Y0, c, s, k2);
            if (rayReachesBorder(X0, Y0, c, s, len)) {
                const float m = rayAverage(X0, Y0, c, s, len - 1);
                if (m < bestMean) {
                    bestMean = m;
                    refAngle = a;
                    maxLen = len;
                    if (!found) {
                        found = true;
                        bestAngleF = refAngle;
                    }
                }
            } else if (len > maxLen) {
                maxLen = len;
                refAngle = a;
            }
        }
        if (lastPass) break;
    }
    if (!found) return callersCopy(text);

    std::printf("Automask: refinement succesfull with %f deg from %d %d\n", bestAngleF, X, Y);
    const double theta = bestAngleF * kRadiansPerDegree;
    const int p1x = clampToInt(std::floor(X + 0.99 * r * std::cos(theta)));
    const int p1y = clampToInt(std::floor(Y + 0.99 * r * std::sin(theta)));
    const int p2x = clampToInt(std::ceil(X + (maxLen + r) * std::cos(theta)));
    const int p2y = clampToInt(std::ceil(Y + (maxLen + r) * std::sin(theta)));
    const std::vector<int> q = armQuadrilateral(p1x, p1y, p2x, p2y, bestAngleF, r);
    if (noiseOf(q) < k2) return callersCopy(text + quadText(q.data()));
    std::printf("-polymask %d %d %d %d %d %d %d %d\n has been rejected (std-dev is too high)", q[0], q[1], q[2],
                q[3], q[4], q[5], q[6], q[7]);
    return callersCopy(text + strip(p1x, p1y, p2x, p2y, bestAngleF));
}

}  // namespace KT
