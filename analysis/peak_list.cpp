// The peak list: spots of a frame in detector millimetres.
#include "analysis/peak_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include "analysis/peak_search.h"

namespace KT {

namespace {

const int kDefaultMaxPeaks = 100000;
// Compared with the search's signal-to-noise score, not with raw pixel values.
const float kDefaultThreshold = 2.0f;
const int kMergeDistance = 3;  // pixels

// Grid points of the search: no search returns more spots than this.
std::int64_t gridPoints(int nx, int ny) {
    // The search visits 6, 9, 12 and so on while below n - 6, so this is n - 12 positions in steps
    // of 3, rounded up. For n = 20 they are 6, 9 and 12, and (20 - 12 + 2) / 3 gives 3.
    auto count = [](int n) -> std::int64_t { return n > 12 ? (std::int64_t(n) - 12 + 2) / 3 : 0; };
    return count(nx) * count(ny);
}

// Shared by circle() and the ring form of remove(): given the width and ring that circle() worked
// with, remove() takes out the same peaks that were counted.
double ringDistance(float px, float py, float cx, float cy) {
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

}  // namespace

PeakList::PeakList() : peakCount(0) {}

// The cursor is not copied, since it would point into the other list's nodes; the new list starts
// with cursorOffset -1.
PeakList::PeakList(const PeakList& peakList) : peaks(peakList.peaks), peakCount(peakList.peakCount) {}

PeakList::PeakList(Kestrane* frame) : peakCount(0) { find(frame, kDefaultMaxPeaks, kDefaultThreshold); }

PeakList::~PeakList() = default;

PeakList& PeakList::operator=(const PeakList& peakList) {
    if (this != &peakList) {
        // The copy is made first, so a failed allocation leaves this list as it was.
        std::list<Peak> copy(peakList.peaks);
        peaks.swap(copy);
        peakCount = peakList.peakCount;
        // The old nodes now belong to the local copy and go with it, so a remembered position
        // would dangle.
        cursorOffset = -1;
    }
    return *this;
}

void PeakList::constructor() { clear(); }

void PeakList::constructor(const PeakList& peakList) { *this = peakList; }

void PeakList::constructor(Kestrane* frame) {
    clear();
    find(frame, kDefaultMaxPeaks, kDefaultThreshold);
}

void PeakList::destructor() {}

// The count is kept beside the list: whatever changes peaks must change it too, because at() and
// circle() take their bounds from it.
int PeakList::length() { return peakCount; }

void PeakList::clear() {
    peaks.clear();
    peakCount = 0;
    cursorOffset = -1;
}

void PeakList::detector(float, float) {}

void PeakList::add(float x, float y, float intensity) {
    Peak peak{};
    peak.x = x;
    peak.y = y;
    peak.intensity = intensity;
    add(peak);
}

void PeakList::add(Peak peak) {
    peaks.push_back(peak);
    ++peakCount;
}

void PeakList::find(Kestrane* frame) { find(frame, kDefaultMaxPeaks, kDefaultThreshold); }

void PeakList::find(Kestrane* frame, int maxPeaks) { find(frame, maxPeaks, kDefaultThreshold); }

void PeakList::find(Kestrane* frame, int maxPeaks, float intensityThreshold) {
    if (!frame) throw KestraneException("NULL image");
    if (maxPeaks <= 0) throw KestraneException("bad input");
    const int nx = frame->getWidth(), ny = frame->getHeight();
    if (nx == 0 || ny == 0) throw KestraneException("bad image dimensions");
    const unsigned* pixels = frame->getImage();
    // The size may have been changed after the pixels were set: the search
    // reads width x height of them, so the buffer must hold the last one
    // (getPixelAt throws, with its own message, when it does not).
    if (nx > 0 && ny > 0) frame->getPixelAt(nx - 1, ny - 1);

    // Room for maxPeaks spots, or for one per grid point when that is fewer.
    const std::int64_t room = std::max<std::int64_t>(1, std::min<std::int64_t>(maxPeaks, gridPoints(nx, ny)));
    std::vector<dps_spot> spots;
    // Spots gather here first, so an exception part-way leaves the peaks already held untouched.
    std::list<Peak> found;
    try {
        spots.resize(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
        throw KestraneException("error allocating temporary spot storage");
    }
    // The cast loses nothing, as room never exceeds maxPeaks, itself an int.
    const int n =
        dps_peaksearch(pixels, nx, ny, static_cast<int>(room), intensityThreshold, kMergeDistance, spots.data());

    // The beam centre is subtracted after scaling, so it is in millimetres: with 0.1 mm pixels and
    // beamX 94, a spot at column 1000 gets x = 6.
    const float pixelX = frame->getPixelX(), pixelY = frame->getPixelY();
    const float beamX = frame->getBeamX(), beamY = frame->getBeamY();
    const float phiMid = static_cast<float>((frame->getOscStart() + frame->getOscEnd()) * 0.5);
    for (int i = 0; i < n; ++i) {
        Peak peak{};
        peak.x = pixelX * spots[i].x - beamX;
        peak.y = pixelY * spots[i].y - beamY;
        peak.phi = phiMid;
        peak.intensity = spots[i].snr;
        found.push_back(peak);
    }
    // Splicing relinks the nodes without allocating, so list and count change together and the
    // cursor stays usable.
    peaks.splice(peaks.end(), found);
    peakCount += n;
}

std::list<Peak>::iterator PeakList::at(int offset) {
    // Also refuses every non-negative offset on an empty list, so the step back from end() below
    // always has a node to land on.
    if (offset >= peakCount) throw KestraneException("offset greater than length");
    if (offset < 0) throw KestraneException("cannot reach this point");
    // Walk from the nearest of the front, the back and the last position
    // reached.
    auto it = peaks.begin();
    int from = 0, steps = offset;
    if (peakCount - 1 - offset < steps) {
        it = std::prev(peaks.end());
        from = peakCount - 1;
        steps = peakCount - 1 - offset;
    }
    // With 100 peaks, the cursor at 60 and offset 70, the front is 70 steps away, the back 29 and
    // the cursor 10, so the walk starts at the cursor.
    if (cursorOffset >= 0 && std::abs(offset - cursorOffset) < steps) {
        it = cursor;
        from = cursorOffset;
    }
    // The difference is negative when walking toward the front, which list iterators allow.
    std::advance(it, offset - from);
    cursor = it;
    cursorOffset = offset;
    return it;
}

Peak* PeakList::get(int offset) { return &*at(offset); }

Peak PeakList::pop(int offset) {
    auto it = at(offset);
    Peak copy = *it;
    peaks.erase(it);
    --peakCount;
    // at() has just put the cursor on the node that was erased.
    cursorOffset = -1;
    return copy;
}

void PeakList::remove(int offset) {
    peaks.erase(at(offset));
    --peakCount;
    cursorOffset = -1;
}

Peak* PeakList::getPeaks() {
    if (peakCount == 0) return nullptr;
    Peak* copy = new Peak[peakCount];
    int i = 0;
    for (const Peak& peak : peaks) copy[i++] = peak;
    return copy;
}

void PeakList::reciprocal(float distance, float wavelength) {
    if (peaks.empty()) return;
    const float d2 = distance * distance;
    // The degree as it has always been written here: 3.141592654 / 180.
    const double radians = 0.017453292522222223;
    // Each p is computed afresh from x, y and phi, so repeated calls do not accumulate. For x = 3,
    // y = 0, distance 4 and wavelength 1, r is 5 and m 0.2: phi 0 gives p = (0.6, 0, 0.8), phi 90
    // about (-0.8, 0, 0.6).
    for (Peak& peak : peaks) {
        // The distance itself stays in double; only m is rounded.
        const double r = std::sqrt(static_cast<double>(peak.x * peak.x + peak.y * peak.y + d2));
        const float m = static_cast<float>(1.0 / (r * wavelength));
        const float X = peak.x * m;
        const float Z = distance * m;
        const double a = -static_cast<double>(peak.phi) * radians;
        const float C = static_cast<float>(std::cos(a));
        const double S = std::sin(a);
        peak.p[0] = static_cast<float>(S * Z + C * X);
        peak.p[1] = peak.y * m;
        peak.p[2] = C * Z - static_cast<float>(S) * X;
    }
}

// When no circle gathers a peak the result is 0 and x, y and r are left unwritten, so check the
// result before reading them.
int PeakList::circle(int iterations, float width, float* x, float* y, float* r) {
    for (const float* out : {x, y, r}) refuseNullPointer(out, "circle");
    if (peakCount == 0) throw KestraneException("trying to find circles without any spots");
    // Flat copies, because the random picks below need indexed access that a list lacks.
    std::vector<float> xs, ys;
    try {
        xs.reserve(peaks.size());
        ys.reserve(peaks.size());
    } catch (const std::bad_alloc&) {
        throw KestraneException("error allocating workspace");
    }
    for (const Peak& peak : peaks) {
        xs.push_back(peak.x);
        ys.push_back(peak.y);
    }
    int best = 0;
    for (int round = 0; round < iterations; ++round) {
        // The three picks are independent and may coincide. They come from std::rand, so results
        // depend on the program's seeding.
        const int i1 = std::rand() % peakCount;
        const int i2 = std::rand() % peakCount;
        const int i3 = std::rand() % peakCount;
        float cx, cy, cr;
        // A failed fit still uses up one of the iterations.
        if (fitCircle(xs[i1], ys[i1], xs[i2], ys[i2], xs[i3], ys[i3], &cx, &cy, &cr) != 0) continue;
        int count = 0;
        for (int j = 0; j < peakCount; ++j)
            if (std::fabs(ringDistance(xs[j], ys[j], cx, cy) - cr) < width) ++count;
        // Strictly greater, so the earliest of equally good circles is kept.
        if (count > best) {
            best = count;
            *x = cx;
            *y = cy;
            *r = cr;
        }
    }
    return best;
}

int PeakList::remove(float width, float x, float y, float r) {
    int removed = 0;
    for (auto it = peaks.begin(); it != peaks.end();) {
        // The bound is strict: for a ring of radius 50 about the origin and width 1, a peak at
        // (30, 40) goes, one at (51, 0) stays.
        if (std::fabs(ringDistance(it->x, it->y, x, y) - r) < width) {
            it = peaks.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    peakCount -= removed;
    // Any removal may shift later offsets or free the cursor's node; with none, the cursor still
    // holds.
    if (removed) cursorOffset = -1;
    return removed;
}

}  // namespace KT
