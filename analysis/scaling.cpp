#include "analysis/scaling.h"

#include <cstdint>
#include <cstring>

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
    // Block sums are kept in 64 bits, so blocks of bright pixels cannot wrap.
    const std::uint64_t blockSize = static_cast<std::uint64_t>(zoom) * static_cast<std::uint64_t>(zoom);
    std::uint64_t* sums = new std::uint64_t[static_cast<std::size_t>(outWidth)];
    for (int Y = 0; Y < outHeight; ++Y) {
        std::memset(sums, 0, static_cast<std::size_t>(outWidth) * sizeof(std::uint64_t));
        for (int y = Y * zoom; y < Y * zoom + zoom; ++y) {
            const unsigned int* in = original + static_cast<std::size_t>(y) * width;
            for (int X = 0; X < outWidth; ++X) {
                std::uint64_t sum = 0;
                const unsigned int* block = in + static_cast<std::size_t>(X) * zoom;
                for (int k = 0; k < zoom; ++k) sum += block[k];
                sums[X] += sum;
            }
        }
        unsigned int* out = copy + static_cast<std::size_t>(Y) * outWidth;
        for (int X = 0; X < outWidth; ++X) out[X] = static_cast<unsigned int>(sums[X] / blockSize);
    }
    delete[] sums;
}

void downSample(unsigned int* original, int width, int height, bool optimise, unsigned char* copy) {
    checkBuffers(original, copy, width >= 1 && height >= 1, "wrong image size");
    const std::size_t n = count(width, height);
    if (optimise) {
        // Grey level proportional to the value, 255 from four times the mean up;
        // the mean counts every value of 32768 or more as 32768.
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += original[i] < 32768u ? original[i] : 32768u;
        const double scale = 4.0 * (sum / static_cast<double>(n));
        if (scale == 0) {
            std::memset(copy, 0, n);
            return;
        }
        // v * 255 / scale > 255 exactly when v > scale (both sides exact in doubles).
        for (std::size_t i = 0; i < n; ++i) {
            const double v = original[i];
            copy[i] = v >= scale ? 255 : static_cast<unsigned char>(static_cast<int>(v * 255.0 / scale));
        }
        return;
    }
    // The exponent follows the bright pixels, one step per pixel at most.
    int e = 1;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t limit = e + 1 < 64 ? (std::uint64_t{1} << (e + 1)) : UINT64_MAX;
        if (original[i] > limit) ++e;
        sum += original[i];
    }
    const std::uint64_t mean = sum / n;
    while (e > 3 && mean < (std::uint64_t{1} << (e - 3))) --e;
    const int shift = e >= 24 ? e - 24 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned int v = shift < 32 ? original[i] >> shift : 0;
        copy[i] = v > 255 ? 255 : static_cast<unsigned char>(v);
    }
}

void invertImage(unsigned char* image, int width, int height) {
    if (!image) throw KestraneException("NULL image");
    if (width <= 0 || height <= 0) throw KestraneException("wrong size");
    const std::size_t n = count(width, height);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<unsigned char>(255 - image[i]);
}

}  // namespace KT
