// Image scaling (block-mean reduction, pixel enlargement), inversion and the
// mapping of 32-bit pixels to 8-bit grey.
#include "analysis/scaling.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "frame/Kestrane"

namespace KT {

namespace {

void checkBuffers(const void* original, const void* copy, bool sizeOk, const char* sizeMessage) {
    if (!original) throw KestraneException("original image NULL");
    if (!copy) throw KestraneException("copy image NULL");
    if (!sizeOk) throw KestraneException(sizeMessage);
}

std::size_t count(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

void enlargeImage(unsigned int* original, int width, int height, int zoom, unsigned int* copy) {
    checkBuffers(original, copy, width > 0 && height > 0, "wrong size");
    if (zoom <= 1) {
        std::memcpy(copy, original, count(width, height) * sizeof(unsigned int));
        return;
    }
    const std::size_t outWidth = static_cast<std::size_t>(width) * static_cast<std::size_t>(zoom);
    for (int y = 0; y < height; ++y) {
        const unsigned int* in = original + static_cast<std::size_t>(y) * width;
        unsigned int* row = copy + static_cast<std::size_t>(y) * zoom * outWidth;
        unsigned int* out = row;
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < zoom; ++k) *out++ = in[x];
        for (int k = 1; k < zoom; ++k) std::memcpy(row + k * outWidth, row, outWidth * sizeof(unsigned int));
    }
}

void reduceImage(unsigned int* original, int width, int height, int zoom, unsigned int* copy) {
    checkBuffers(original, copy, width > 0 && height > 0, "wrong size");
    if (zoom <= 1) {
        std::memcpy(copy, original, count(width, height) * sizeof(unsigned int));
        return;
    }
    const int outWidth = width / zoom, outHeight = height / zoom;
    if (outWidth == 0 || outHeight == 0) return;
    // Block sums are kept in 64 bits, so a block of bright pixels cannot wrap
    // and every block gets its true mean.
    const std::uint64_t blockSize = static_cast<std::uint64_t>(zoom) * static_cast<std::uint64_t>(zoom);
    for (int Y = 0; Y < outHeight; ++Y) {
        const unsigned int* top = original + static_cast<std::size_t>(Y) * zoom * width;
        unsigned int* out = copy + static_cast<std::size_t>(Y) * outWidth;
        for (int X = 0; X < outWidth; ++X) {
            std::uint64_t sum = 0;
            for (int y = 0; y < zoom; ++y) {
                const unsigned int* in = top + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(X) * zoom;
                for (int k = 0; k < zoom; ++k) sum += in[k];
            }
            out[X] = static_cast<unsigned int>(sum / blockSize);
        }
    }
}

namespace {

// Sum of the pixels with every value of 32768 or more counted as 32768.  The
// sum stays below 2^46, so it is exact both here and as a double.  Runs of
// 2^16 clipped values cannot pass 2^31, so each run is summed in 32 bits
// (four lanes, which the compiler keeps apart) and then added to the total.
std::uint64_t clippedSum(const unsigned int* original, std::size_t n) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = n - i > 65536 ? i + 65536 : n;
        std::uint32_t lane[4] = {0, 0, 0, 0};
        for (; i + 4 <= end; i += 4)
            for (int k = 0; k < 4; ++k) lane[k] += original[i + k] < 32768u ? original[i + k] : 32768u;
        for (; i < end; ++i) lane[0] += original[i] < 32768u ? original[i] : 32768u;
        sum += static_cast<std::uint64_t>(lane[0]) + lane[1] + lane[2] + lane[3];
    }
    return sum;
}

// The mean-relative grey level: v * 255 / scale truncated, 255 from the scale
// up.  v * 255 / scale reaches 255 exactly when v reaches the scale (v * 255
// is exact and the division rounds monotonically), so the test is the clip.
inline unsigned char meanRelativeGrey(unsigned int value, double scale) {
    const double v = value;
    return v >= scale ? 255 : static_cast<unsigned char>(static_cast<int>(v * 255.0 / scale));
}

// The exponent of the power-of-two mapping follows the bright pixels in
// buffer order, one step per pixel at most.
struct ExponentScan {
    int e = 1;  // stays below 32
    std::uint64_t sum = 0;
    // A pixel above 2^(e + 1) raises the exponent by one.
    bool raises(unsigned int value) const { return value > (std::uint64_t{1} << (e + 1)); }
    // The scan's exponent, lowered while the mean lags far behind, turned
    // into the right shift that brings a pixel into the grey range.
    int shift(std::uint64_t n) const {
        const std::uint64_t mean = sum / n;
        int exponent = e;
        while (exponent > 3 && mean < (std::uint64_t{1} << (exponent - 3))) --exponent;
        return exponent >= 24 ? exponent - 24 : 0;
    }
};

int powerOfTwoShift(const unsigned int* original, std::size_t n) {
    ExponentScan scan;
    for (std::size_t i = 0; i < n; ++i) {
        if (scan.raises(original[i])) ++scan.e;
        scan.sum += original[i];
    }
    return scan.shift(n);
}

// The same scan over the zoom x zoom enlargement of the buffer, from the
// buffer: each pixel comes zoom times in a row, each row zoom times.  A run
// of one value raises the exponent until the value no longer passes the
// limit or the run ends; once a row has gone by without raising it, its
// repeats cannot either.  The total is zoom * zoom times the buffer's, in the
// same 64-bit arithmetic (which the enlarged buffer's size keeps from
// wrapping in any case).
int enlargedPowerOfTwoShift(const unsigned int* original, int width, int height, int zoom) {
    ExponentScan scan;
    const std::size_t rowLength = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const unsigned int* row = original + static_cast<std::size_t>(y) * rowLength;
        for (int repeat = 0; repeat < zoom; ++repeat) {
            const int before = scan.e;
            for (std::size_t x = 0; x < rowLength; ++x)
                for (int k = 0; k < zoom && scan.raises(row[x]); ++k) ++scan.e;
            if (scan.e == before) break;
        }
        for (std::size_t x = 0; x < rowLength; ++x) scan.sum += row[x];
    }
    const std::uint64_t blocks = static_cast<std::uint64_t>(zoom) * static_cast<std::uint64_t>(zoom);
    scan.sum *= blocks;
    return scan.shift(static_cast<std::uint64_t>(rowLength) * static_cast<std::uint64_t>(height) * blocks);
}

inline unsigned char shiftedGrey(unsigned int value, int shift) {
    const unsigned int v = value >> shift;  // shift is 0 to 7
    return v > 255 ? 255 : static_cast<unsigned char>(v);
}

}  // namespace

GreyMapping::GreyMapping(const unsigned int* original, std::size_t n, bool optimise, bool inverted, bool withTable)
    : optimise(optimise), flip(inverted ? 255 : 0) {
    if (!optimise)
        shift = powerOfTwoShift(original, n);
    else
        setScale(clippedSum(original, n), n, withTable);
}

GreyMapping::GreyMapping(const unsigned int* original, int width, int height, int zoom, bool optimise, bool inverted,
                         bool withTable)
    : optimise(optimise), flip(inverted ? 255 : 0) {
    if (!optimise) {
        shift = enlargedPowerOfTwoShift(original, width, height, zoom);
        return;
    }
    // Every pixel comes zoom * zoom times.
    const std::size_t n = count(width, height);
    const std::uint64_t blocks = static_cast<std::uint64_t>(zoom) * static_cast<std::uint64_t>(zoom);
    setScale(clippedSum(original, n) * blocks, static_cast<std::uint64_t>(n) * blocks, withTable);
}

void GreyMapping::setScale(std::uint64_t clippedTotal, std::uint64_t n, bool withTable) {
    // Grey level proportional to the value, 255 from four times the mean up;
    // the mean counts every value of 32768 or more as 32768.
    scale = 4.0 * (static_cast<double>(clippedTotal) / static_cast<double>(n));
    if (scale == 0 || !withTable) return;
    // The scale is at most 4 * 32768, so the grey levels of all values below
    // it fit a small table, with one more entry for every value from the
    // scale up.  Without the table the levels are computed pixel by pixel,
    // with the same result.
    below = static_cast<unsigned int>(std::ceil(scale));
    table = new (std::nothrow) unsigned char[below + 1];
    if (table)
        for (unsigned int v = 0; v <= below; ++v) table[v] = static_cast<unsigned char>(meanRelativeGrey(v, scale) ^ flip);
}

GreyMapping::~GreyMapping() { delete[] table; }

void GreyMapping::apply(const unsigned int* in, std::size_t n, unsigned char* out) const {
    // The members are read into locals once: stores through out could alias
    // them, which would make the compiler read them again for every pixel.
    const unsigned char invert = flip;
    if (!optimise) {
        const int s = shift;
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(shiftedGrey(in[i], s) ^ invert);
    } else if (scale == 0) {
        std::memset(out, invert, n);  // every pixel 0
    } else if (table) {
        const unsigned char* levels = table;
        const unsigned int last = below;
        // Four pixels a step: the loop's own counting and testing then weigh
        // less against the four lookups, which do not depend on one another.
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const unsigned int a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
            out[i] = levels[a < last ? a : last];
            out[i + 1] = levels[b < last ? b : last];
            out[i + 2] = levels[c < last ? c : last];
            out[i + 3] = levels[d < last ? d : last];
        }
        for (; i < n; ++i) out[i] = levels[in[i] < last ? in[i] : last];
    } else {
        const double s = scale;
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(meanRelativeGrey(in[i], s) ^ invert);
    }
}

void downSample(unsigned int* original, int width, int height, bool optimise, unsigned char* copy) {
    checkBuffers(original, copy, width >= 1 && height >= 1, "wrong image size");
    const std::size_t n = count(width, height);
    GreyMapping(original, n, optimise, false, false).apply(original, n, copy);
}

void invertImage(unsigned char* image, int width, int height) {
    if (!image) throw KestraneException("NULL image");
    if (width <= 0 || height <= 0) throw KestraneException("wrong size");
    const std::size_t n = count(width, height);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<unsigned char>(255 - image[i]);
}

}  // namespace KT
