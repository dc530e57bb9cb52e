// Frame statistics: histogram of pixel magnitudes, radial means around the
// frame centre, asymmetry in 18 directions, and the resolution of a ring.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "frame/Kestrane"
#include "frame/pixel_limits.h"

namespace KT {

namespace {

// A frame of size 0 has nothing to summarise, buffer or not: its results are
// the empty sums.  A frame with a size needs a buffer.
void requireImage(const unsigned int* image, int width, int height) {
    if (width > 0 && height > 0 && !image) throw KestraneException("image is NULL");
}

void checkBuffer(int width, int height, std::uint64_t held) {
    if (!sizeFitsBuffer(width, height, held)) throw KestraneException("wrong size");
}

// The three tables of radial(bins) (sums, counts, result: 16 bytes a bin)
// are refused when they would take more than half the machine's memory: a
// count that large cannot be had, and asking for it would end in bad_alloc
// or the system killing the process while the tables are cleared.
void checkRadialTables(std::uint64_t entries) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t bytes = entries * (2 * sizeof(float) + sizeof(std::uint64_t));
    if (pages > 0 && pageSize > 0 && bytes > static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2)
        throw KestraneException("error allocating radial tables");
}

}  // namespace

int* Kestrane::histogram() {
    requireImage(image, width, height);
    checkBuffer(width, height, imageCount);
    int* bins = new int[17]();
    const std::uint64_t count = pixelCount();
    // The bin is the number of significant bits of the low 16 bits.  Four
    // partial tables keep runs of equal bins from waiting on each other.
    auto bin = [](unsigned int pixel) {
        const unsigned int v = pixel & 0xFFFFu;
        return v ? 32 - __builtin_clz(v) : 0;
    };
    std::uint32_t partial[4][17] = {};
    std::uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        ++partial[0][bin(image[i])];
        ++partial[1][bin(image[i + 1])];
        ++partial[2][bin(image[i + 2])];
        ++partial[3][bin(image[i + 3])];
    }
    for (; i < count; ++i) ++partial[0][bin(image[i])];
    for (int b = 0; b < 17; ++b)
        bins[b] = static_cast<int>(partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b]);
    return bins;
}

float* Kestrane::radial() { return radial(16); }

// The ring of a pixel is trunc(distance * (1 / ring width)).  Along a row
// the distance falls up to the centre column and rises after it, and every
// step of the expression is monotonic, so each half of a row splits into
// runs of one ring whose ends are found by binary search with the very
// expression a pixel test would use.  A ring's sum is single precision,
// added pixel by pixel in row order (the order fixes the rounding), but a
// run's chain stays in a register; rings are independent, so two runs of a
// half row are added side by side.
namespace {

class RingMap {
public:
    RingMap(int width, int height, int bins)
        : width(width), bins(bins), cx(width * 0.5), cy(height * 0.5),
          perRing(1 / static_cast<float>((width * 0.5) / bins)) {}
    void setRow(int y) { dy2 = (y - cy) * (y - cy); }
    std::size_t ringOf(int x) const {
        const double d = std::sqrt((x - cx) * (x - cx) + dy2);
        const double ring = d * perRing;
        return ring < bins ? static_cast<std::size_t>(ring) : static_cast<std::size_t>(bins);
    }
    // The first column of [from, end) whose ring differs from the ring at
    // from; the ring is monotonic over the range.
    int runEnd(int from, int end) const {
        const std::size_t k = ringOf(from);
        int lo = from + 1, hi = end;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (ringOf(mid) == k)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    const int width, bins;

private:
    const double cx, cy;
    const float perRing;  // 0 for radial(0): everything is beyond
    double dy2 = 0;
};

struct RingRun {
    std::size_t ring;
    int begin, end;
};

// Adds the pixels of each run to its ring's sum, in column order; the runs
// all belong to different rings.
void addRuns(const unsigned int* row, const RingRun* runs, std::size_t n, float* sums, std::uint64_t* counts) {
    std::size_t r = 0;
    for (; r + 2 <= n; r += 2) {
        const RingRun& a = runs[r];
        const RingRun& b = runs[r + 1];
        float sa = sums[a.ring], sb = sums[b.ring];
        const int common = std::min(a.end - a.begin, b.end - b.begin);
        const unsigned int* pa = row + a.begin;
        const unsigned int* pb = row + b.begin;
        for (int i = 0; i < common; ++i) {
            sa += static_cast<float>(pa[i] & 0xFFFFu);
            sb += static_cast<float>(pb[i] & 0xFFFFu);
        }
        for (int i = a.begin + common; i < a.end; ++i) sa += static_cast<float>(row[i] & 0xFFFFu);
        for (int i = b.begin + common; i < b.end; ++i) sb += static_cast<float>(row[i] & 0xFFFFu);
        sums[a.ring] = sa;
        sums[b.ring] = sb;
        counts[a.ring] += static_cast<std::uint64_t>(a.end - a.begin);
        counts[b.ring] += static_cast<std::uint64_t>(b.end - b.begin);
    }
    if (r < n) {
        const RingRun& a = runs[r];
        float sa = sums[a.ring];
        for (int i = a.begin; i < a.end; ++i) sa += static_cast<float>(row[i] & 0xFFFFu);
        sums[a.ring] = sa;
        counts[a.ring] += static_cast<std::uint64_t>(a.end - a.begin);
    }
}

}  // namespace

float* Kestrane::radial(int bins) {
    requireImage(image, width, height);
    if (bins < 0) throw KestraneException("wrong number of bins");
    checkBuffer(width, height, imageCount);
    const std::size_t n = static_cast<std::size_t>(bins) + 1;
    checkRadialTables(n);
    std::vector<float> sums;
    std::vector<std::uint64_t> counts;
    float* result = nullptr;
    try {
        sums.assign(n, 0.0f);
        counts.assign(n, 0);
        result = new float[n]();
    } catch (const std::bad_alloc&) {
        throw KestraneException("error allocating radial tables");
    }

    if (pixelCount() > 0) {
        RingMap rings(width, height, bins);
        // Columns left of the centre (x - width / 2 < 0) and the others.
        const int middle = (width + 1) / 2;
        std::vector<RingRun> runs;
        for (int y = 0; y < height; ++y) {
            const unsigned int* row = image + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            rings.setRow(y);
            for (const auto& half : {std::make_pair(0, middle), std::make_pair(middle, width)}) {
                runs.clear();
                for (int x = half.first; x < half.second;) {
                    const int end = rings.runEnd(x, half.second);
                    runs.push_back({rings.ringOf(x), x, end});
                    x = end;
                }
                addRuns(row, runs.data(), runs.size(), sums.data(), counts.data());
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        result[i] = counts[i] ? sums[i] / static_cast<float>(counts[i]) : 0.0f;
    return result;
}

// For each direction the pixels with sin(t) * ry + cos(t) * cx > 0 (offsets
// from the centre, integer halves) go to B, the others to A.  Along a row the
// left side is monotonic in cx, so each row splits into two runs whose sums
// come from the row's prefix sums; the split column is found with the same
// expression the pixel test uses.
float* Kestrane::asymmetry() {
    requireImage(image, width, height);
    checkBuffer(width, height, imageCount);
    const int directions = 18;
    double cosines[directions], sines[directions];
    for (int i = 0; i < directions; ++i) {
        const double theta = i * std::atan(1.0) * 0.2222222222222222;
        cosines[i] = std::cos(theta);
        sines[i] = std::sin(theta);
    }
    std::uint64_t sumA[directions] = {}, sumB[directions] = {};

    if (pixelCount() > 0) {
        std::vector<std::uint64_t> prefix(static_cast<std::size_t>(width) + 1, 0);
        const int halfW = width / 2, halfH = height / 2;
        for (int r = 0; r < height; ++r) {
            const unsigned int* row = image + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
            for (int c = 0; c < width; ++c) prefix[c + 1] = prefix[c] + row[c];
            const std::uint64_t total = prefix[width];
            const int ry = r - halfH;
            for (int i = 0; i < directions; ++i) {
                const double along = sines[i] * ry, cosine = cosines[i];
                auto inB = [&](int c) { return along + cosine * (c - halfW) > 0; };
                // First column of the second run: binary search on the monotonic test.
                const bool rising = cosine > 0;
                int lo = 0, hi = width;
                while (lo < hi) {
                    const int mid = lo + (hi - lo) / 2;
                    if (inB(mid) == rising)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                const std::uint64_t head = prefix[lo], tail = total - head;
                if (rising) {
                    sumA[i] += head;
                    sumB[i] += tail;
                } else {
                    sumB[i] += head;
                    sumA[i] += tail;
                }
            }
        }
    }
    float* result = new float[directions];
    for (int i = 0; i < directions; ++i) {
        const double a = static_cast<double>(sumA[i]), b = static_cast<double>(sumB[i]);
        result[i] = static_cast<float>((b - a) / (a + b));
    }
    return result;
}

double Kestrane::resolRingRadius(float resolution) {
    const double lambda = wavelength, d = distance;
    return d * std::tan(2 * std::asin(lambda / (2 * static_cast<double>(resolution))));
}

double Kestrane::resolOnRadius(float radius) {
    const double theta = std::atan(static_cast<double>(radius) / distance) / 2;
    return wavelength / (2 * std::sin(theta));
}

}  // namespace KT
