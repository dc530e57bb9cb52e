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

// The quadrilateral's noise: standard deviation over mean of its pixels.
double quadNoise(Kestrane& frame, const std::vector<int>& q) {
    return std::sqrt(static_cast<double>(frame.varianceQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]))) /
           frame.averageQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
}

}  // namespace

std::string Kestrane::quadText(const int* q) {
    return printText(" -polymask %d %d %d %d %d %d %d %d", q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
}

// The beam centre in pixels, from the arguments or from the header, moved
// diagonally off zero pixels as far as the frame goes.
std::vector<int> Kestrane::maskStart(int beamXPixels, int beamYPixels) {
    const int W = width, H = height;
    auto insideFrame = [&](double px, double py) { return px >= 0 && px <= W - 1 && py >= 0 && py <= H - 1; };
    const char* noCentre = "autoMask: no good beam centre coordinates";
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
    while (image[static_cast<std::int64_t>(cy) * W + cx] == 0) {
        cx += 5, cy += 5;
        if (!insideFrame(cx, cy)) throw KestraneException(noCentre);
    }
    return {cx, cy};
}

// The arm as "-polymask" quadrilaterals along its polygon, at most 40.
std::string Kestrane::armStripText(int p1x, int p1y, int p2x, int p2y, float angle, float r) {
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
}

// The arm from the disc rim at `angle` to `reach` pixels from the centre:
// one quadrilateral when it is quiet enough, else the strip along it.
std::string Kestrane::armText(int X, int Y, float r, float angle, double reach, double k2, bool refined) {
    const double theta = angle * kRadiansPerDegree;
    const int p1x = clampToInt(std::floor(X + 0.99 * r * std::cos(theta)));
    const int p1y = clampToInt(std::floor(Y + 0.99 * r * std::sin(theta)));
    const int p2x = clampToInt(std::ceil(X + reach * std::cos(theta)));
    const int p2y = clampToInt(std::ceil(Y + reach * std::sin(theta)));
    const std::vector<int> q = armQuadrilateral(p1x, p1y, p2x, p2y, angle, r);
    if (quadNoise(*this, q) < k2) return quadText(q.data());
    if (refined)
        std::printf("-polymask %d %d %d %d %d %d %d %d\n has been rejected (std-dev is too high)", q[0], q[1], q[2],
                    q[3], q[4], q[5], q[6], q[7]);
    else
        std::printf("-polymask %d %d %d %d %d %d %d %d\n", q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    return armStripText(p1x, p1y, p2x, p2y, angle, r);
}

// No ray reached the border: the arm's angle refined from rays cast from
// the disc rim, each sweep finer than the last.  False when no ray from the
// rim reaches the border.
bool Kestrane::refineArmAngle(int X, int Y, float r, double k2, float& bestAngleF, int& maxLen) {
    float refAngle = bestAngleF;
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
    return found;
}

char* Kestrane::autoMask(int beamXPixels, int beamYPixels) {
    const bool original = isOriginalImg();  // "image is NULL" without pixels
    checkMaskPixels();
    const double k1 = original ? 0.333 : 0.555;
    const double k2 = original ? 0.8 : 1.3333;
    const std::vector<int> start = maskStart(beamXPixels, beamYPixels);

    std::vector<float> disc = findBeamStop(start[0], start[1]);
    if (disc[0] == -1 && disc[1] == -1 && disc[2] == -1) {
        const std::vector<int> beside = pointBesideIgnored(start[0], start[1]);
        disc = findBeamStop(beside[0], beside[1]);
        if (disc[0] == -1 && disc[1] == -1 && disc[2] == -1)
            throw KestraneException("autoMask: no beam stop found");
    }

    const int X = clampToInt(nearestPixel(disc[0])), Y = clampToInt(nearestPixel(disc[1]));
    const float r = disc[2];
    const std::string text = printText("-circlemask %d %d %f", X, Y, r);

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
    if (border) return callersCopy(text + armText(X, Y, r, static_cast<float>(bestAngle), bestLen, k2, false));

    float angle = static_cast<float>(bestAngle);
    int maxLen = lastLen;
    if (!refineArmAngle(X, Y, r, k2, angle, maxLen)) return callersCopy(text);
    // The spelling is the one this message has always had; logs are matched on it.
    std::printf("Automask: refinement succesfull with %f deg from %d %d\n", angle, X, Y);
    return callersCopy(text + armText(X, Y, r, angle, maxLen + r, k2, true));
}

}  // namespace KT
