// Line profile: samples along a line, each pixel once, and the peaks on it.
#include "analysis/profile.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "frame/pixel_limits.h"

namespace KT {

namespace {

// Lattice spacing between two peak pixels through the detector geometry: the
// unit vectors from the crystal to both pixels (the detector swung by the
// two-theta angle) differ by |u1 - u2| = lambda / spacing.  Single precision.
int latticeSpacing(Kestrane* frame, int x1, int y1, int x2, int y2) {
    const float t = static_cast<float>(frame->getTwoTheta() * 0.017453292519943295);
    const float C = std::cos(t), S = std::sin(t);
    const float D = frame->getDistance();
    float u[2][3];
    const int xs[2] = {x1, x2}, ys[2] = {y1, y2};
    for (int i = 0; i < 2; ++i) {
        const float a = static_cast<float>(xs[i]) * frame->getPixelX() - frame->getBeamX();
        const float b = static_cast<float>(ys[i]) * frame->getPixelY() - frame->getBeamY();
        const float v[3] = {a, C * b + S * D, S * b - C * D};
        const float norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int j = 0; j < 3; ++j) u[i][j] = v[j] / norm;
        u[i][2] += 1;
    }
    const float d0 = u[0][0] - u[1][0], d1 = u[0][1] - u[1][1], d2 = u[0][2] - u[1][2];
    const float spacing = frame->getWavelength() / std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    // Pixels in one direction, or a frame without geometry: no finite spacing.
    if (!(spacing >= -2147483648.0f && spacing < 2147483648.0f)) return 0;
    return static_cast<int>(spacing);
}

// Nearest whole number, a fraction of exactly one half rounding down.
std::int64_t roundHalfDown(float p) {
    const float low = std::floor(p);
    return static_cast<std::int64_t>(p - low > 0.5f ? std::ceil(p) : low);
}

}  // namespace

Profile::Profile()
    : intensities(nullptr), maxValue(0), sampleX(nullptr), sampleY(nullptr), nPeaks(0), nSamples(0) {}

// Delegating: when loadProfile throws, the destructor still frees the arrays.
Profile::Profile(Kestrane* kestrane, int fromX, int fromY, int toX, int toY) : Profile() {
    loadProfile(kestrane, fromX, fromY, toX, toY);
}

Profile::~Profile() { dropSamples(); }

void Profile::dropSamples() {
    delete[] intensities;
    delete[] sampleX;
    delete[] sampleY;
    intensities = nullptr;
    sampleX = sampleY = nullptr;
}

void Profile::constructor() {
    peaks.clear();
    nPeaks = 0;
    dropSamples();
}

void Profile::constructor(Kestrane* kestrane, int fromX, int fromY, int toX, int toY) {
    constructor();
    loadProfile(kestrane, fromX, fromY, toX, toY);
}

void Profile::destructor() {}

int Profile::getNPeaks() { return nPeaks; }
int Profile::getLength() { return nSamples; }
unsigned int* Profile::getIntensities() { return intensities; }
unsigned int Profile::getMax() { return maxValue; }

ProfPeak* Profile::get(int offset) {
    if (offset < 0 || offset >= nPeaks) throw KestraneException("Profile: offset greater than length");
    return &peaks[static_cast<std::size_t>(offset)];
}

ProfPeak* Profile::getPeaks() {
    if (nPeaks == 0) return nullptr;
    ProfPeak* copy = new ProfPeak[static_cast<std::size_t>(nPeaks)];
    for (int i = 0; i < nPeaks; ++i) copy[i] = peaks[static_cast<std::size_t>(i)];
    return copy;
}

void Profile::loadProfile(Kestrane* kestrane, int fromX, int fromY, int toX, int toY) {
    if (!kestrane) throw KestraneException("Profile: frame is NULL");
    const int frameWidth = kestrane->getWidth(), frameHeight = kestrane->getHeight();
    const std::uint64_t held = kestrane->getImageCount();  // 0 without a buffer
    // The walk below is bounded by width and height alone, which setWidth
    // and setHeight can raise past the pixel buffer: such a frame is refused
    // before the walk, as by every other pixel operation.
    if (held > 0 && !sizeFitsBuffer(frameWidth, frameHeight, held)) throw KestraneException("wrong size");
    maxValue = 0;

    const std::int64_t dx = static_cast<std::int64_t>(toX) - fromX, dy = static_cast<std::int64_t>(toY) - fromY;
    const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const std::int64_t steps = static_cast<std::int64_t>(length);
    const float stepX = steps > 0 ? static_cast<float>(dx / length) : 0.0f;
    const float stepY = steps > 0 ? static_cast<float>(dy / length) : 0.0f;
    const std::int64_t width = frameWidth, height = frameHeight;

    // Without a buffer the first sample fails: fail before the walk too.
    if (held == 0 && steps > 0 && fromX >= 0 && fromX < width && fromY >= 0 && fromY < height) {
        dropSamples();
        nSamples = 0;
        throw KestraneException("image is NULL");
    }

    // Walks the positions, calling visit(x, y) for each one whose pixel
    // differs from the previous position's.  Stops at the first position
    // outside the frame (which is not visited) and tells whether it met one.
    auto walk = [&](auto&& visit) {
        std::int64_t previous = 0;
        for (std::int64_t i = 0; i < steps; ++i) {
            const std::int64_t x = fromX + roundHalfDown(static_cast<float>(i) * stepX);
            const std::int64_t y = fromY + roundHalfDown(static_cast<float>(i) * stepY);
            // Outside first: on a frame one column wide a step off the side
            // has the index of the pixel before it.
            if (x < 0 || x >= width || y < 0 || y >= height) return true;
            const std::int64_t index = y * width + x;
            if (i > 0 && index == previous) continue;
            previous = index;
            visit(static_cast<int>(x), static_cast<int>(y));
        }
        return false;
    };

    // The line can stay inside the frame only for about its diagonal, so
    // counting up to the first pixel outside bounds the arrays by the frame.
    std::int64_t count = 0;
    const bool leavesFrame = walk([&](int, int) { ++count; });

    dropSamples();
    nSamples = 0;
    intensities = new unsigned int[static_cast<std::size_t>(count)]();
    sampleX = new int[static_cast<std::size_t>(count)]();
    sampleY = new int[static_cast<std::size_t>(count)]();

    // nSamples counts the samples stored, so that a failure leaves no
    // element unset within the profile's length.
    walk([&](int x, int y) {
        const unsigned int value = static_cast<unsigned int>(kestrane->getPixelAt(x, y));
        sampleX[nSamples] = x;
        sampleY[nSamples] = y;
        intensities[nSamples] = value;
        if (value > maxValue) maxValue = value;
        ++nSamples;
    });
    if (leavesFrame) throw KestraneException("getPixelAt: Wrong coordinates");

    // A peak rises from the sample before and does not fall short of the one
    // after (the first sample of a flat top), and stands above maxValue / 8.
    // Within 5 samples of the last peak a higher candidate removes that peak
    // and is not recorded itself.
    const unsigned int* I = intensities;
    for (int j = 2; j < nSamples; ++j) {
        const std::int32_t rise = static_cast<std::int32_t>(I[j - 1] - I[j - 2]);
        const std::int32_t fall = static_cast<std::int32_t>(I[j] - I[j - 1]);
        if (!(rise > 0 && fall <= 0 && I[j - 1] > maxValue / 8)) continue;
        if (nPeaks > 0 && static_cast<std::int64_t>(j - 1) - peaks.back().indInt < 5) {
            if (I[j - 1] > peaks.back().intensity) {
                peaks.pop_back();
                --nPeaks;
            }
            continue;
        }
        ProfPeak peak;
        peak.posX = sampleX[j - 1];
        peak.posY = sampleY[j - 1];
        peak.indInt = j - 1;
        peak.intensity = I[j - 1];
        peak.distFromPrevious = 0;
        if (nPeaks > 0) {
            const ProfPeak* last = get(nPeaks - 1);
            peak.distFromPrevious = latticeSpacing(kestrane, last->posX, last->posY, peak.posX, peak.posY);
        }
        peaks.push_back(peak);
        ++nPeaks;
    }
}

}  // namespace KT
