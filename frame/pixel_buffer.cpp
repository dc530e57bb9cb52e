// The pixel buffer and the simplest pixel layout: a fixed-size header
// followed by width * height unsigned 16-bit values, row after row.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <new>

#include "frame/Kestrane"
#include "frame/input_file.h"
#include "frame/pixel_buffer.h"
#include "frame/pixel_limits.h"

namespace KT {

std::uint64_t Kestrane::pixelCount() const {
    std::uint64_t count = 0;
    if (width < 1 || height < 1 || !multiplySize(width, height, 1, &count) || count > maxFramePixels)
        return 0;
    return count;
}

namespace {

// A frame buffer is tens of megabytes that are written once, right away:
// asking for huge pages saves most of the page faults of the first write.
void preferHugePages(void* buffer, std::uint64_t bytes) {
    const std::uintptr_t huge = 2u << 20;
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(buffer) + huge - 1) & ~(huge - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Widens one block; a fixed trip count lets the compiler vectorise it.
const std::uint64_t widenBlock = 4096;
template <int Bytes>
void widenOneBlock(const unsigned char* in, unsigned int* out, bool swap) {
    if constexpr (Bytes == 1) {
        unsigned char values[widenBlock];
        std::memcpy(values, in, sizeof values);
        for (std::uint64_t i = 0; i < widenBlock; ++i) out[i] = values[i];
        return;
    }
    std::uint16_t values[widenBlock];
    std::memcpy(values, in, sizeof values);
    if (swap)
        for (std::uint64_t i = 0; i < widenBlock; ++i) out[i] = static_cast<std::uint16_t>(values[i] << 8 | values[i] >> 8);
    else
        for (std::uint64_t i = 0; i < widenBlock; ++i) out[i] = values[i];
}

template <int Bytes>
void widenAll(const unsigned char* narrow, bool swap, std::uint64_t count, unsigned int* out) {
    std::uint64_t start = 0;
    for (; start + widenBlock <= count; start += widenBlock) widenOneBlock<Bytes>(narrow + Bytes * start, out + start, swap);
    if (start < count) {
        // The last, shorter block goes through a zero-padded copy.
        unsigned char tail[Bytes * widenBlock] = {};
        unsigned int widened[widenBlock];
        std::memcpy(tail, narrow + Bytes * start, Bytes * (count - start));
        widenOneBlock<Bytes>(tail, widened, swap);
        std::memcpy(out + start, widened, (count - start) * sizeof(unsigned int));
    }
}

}  // namespace

unsigned int* newPixelBuffer(std::uint64_t count) {
    unsigned int* buffer = new (std::nothrow) unsigned int[count];
    if (buffer) preferHugePages(buffer, count * sizeof(unsigned int));
    return buffer;
}

void widenPixels(const unsigned char* narrow, int bytesPerValue, bool swap, std::uint64_t count, unsigned int* out) {
    if (bytesPerValue == 1)
        widenAll<1>(narrow, swap, count, out);
    else if (bytesPerValue == 2)
        widenAll<2>(narrow, swap, count, out);
}

std::uint64_t readWidenedPixels(int fd, std::uint64_t offset, int bytesPerValue, bool swap, std::uint64_t count,
                                unsigned int* out) {
    if (bytesPerValue != 1 && bytesPerValue != 2) return 0;
    const std::uint64_t width = static_cast<std::uint64_t>(bytesPerValue);
    std::uint64_t done = 0;
    readPieces(fd, offset, count * width, [&](const unsigned char* piece, std::size_t size) {
        const std::uint64_t values = size / width;
        widenPixels(piece, bytesPerValue, swap, values, out + done);
        done += values;
    });
    return done;
}

void Kestrane::releaseImage() {
    delete[] image;
    image = nullptr;
    imageCount = 0;
}

void Kestrane::adoptImage(unsigned int* buffer, std::uint64_t count) {
    releaseImage();
    image = buffer;
    imageCount = buffer ? count : 0;
}

void Kestrane::allocateImage() {
    std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    // A series of frames of one size loaded into one frame keeps its buffer:
    // its pages are mapped already, where a new buffer's must be zeroed and
    // mapped by the kernel again.  The bindings end every handle into the
    // old pixels at each load, whether or not the address stays the same.
    if (image && imageCount >= count) {
        imageCount = count;
        return;
    }
    delete[] image;
    imageCount = 0;
    image = newPixelBuffer(count);
    if (!image) throw KestraneException("error allocating image");
    imageCount = count;
}

void Kestrane::readRawImage(string fileName, int headerSize) {
    InputFile in(fileName);
    if (!in.isOpen()) throw KestraneException("error opening raw image");
    if (headerSize < 0) throw KestraneException("error reading header");

    // rawHeader keeps the first 4096 bytes of a longer header; the rest is skipped.
    std::size_t kept = headerSize < 4096 ? static_cast<std::size_t>(headerSize) : sizeof rawHeader;
    if (in.size() < static_cast<std::uint64_t>(headerSize) || !in.readExact(rawHeader, kept))
        throw KestraneException("error reading header");
    if (!in.seek(static_cast<std::uint64_t>(headerSize))) throw KestraneException("error reading header");

    std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    // A buffer made for another size (width or height changed since) is
    // replaced: the pixels below must fit in it.
    if (!image || imageCount < count) {
        delete[] image;
        imageCount = 0;
        image = newPixelBuffer(count);
        if (!image) throw KestraneException("error allocating image");
        imageCount = count;
    }
    if (in.remaining() < 2 * count) throw KestraneException("error reading raw image");

    // Read a piece at a time and widened into the buffer, byte order swapped
    // on the way when the file's differs from ours.
    const bool swap = bigEndian != machineBigEndian();
    if (readWidenedPixels(fileno(in.handle()), static_cast<std::uint64_t>(headerSize), 2, swap, count, image) < count)
        throw KestraneException("error reading raw image");
}

void Kestrane::loadRawPixels(int headerSize) {
    std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    // Refuse a frame the file cannot fill before the buffer is allocated.
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening raw image");
    if (headerSize < 0 || in.size() < static_cast<std::uint64_t>(headerSize))
        throw KestraneException("error reading header");
    if (in.size() - static_cast<std::uint64_t>(headerSize) < 2 * count)
        throw KestraneException("error reading raw image");
    in.close();
    allocateImage();
    readRawImage(filename, headerSize);
}

}  // namespace KT
