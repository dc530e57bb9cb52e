// The pixel buffer and the simplest pixel layout: a fixed-size header
// followed by width * height unsigned 16-bit values, row after row.
#include <cstring>
#include <new>

#include "frame/Kestrane"
#include "frame/input_file.h"

namespace KT {

namespace {
const std::uint64_t maxPixels = 2147483647u;  // 2^31 - 1
}

std::uint64_t Kestrane::pixelCount() const {
    std::uint64_t count = 0;
    if (width < 1 || height < 1 || !multiplySize(width, height, 1, &count) || count > maxPixels)
        return 0;
    return count;
}

void Kestrane::allocateImage() {
    std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    delete[] image;
    image = new (std::nothrow) unsigned int[count];
    if (!image) throw KestraneException("error allocating image");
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
    if (!image) {
        image = new (std::nothrow) unsigned int[count];
        if (!image) throw KestraneException("error allocating image");
    }
    if (in.remaining() < 2 * count) throw KestraneException("error reading raw image");

    // Read the 16-bit values into the upper half of the 32-bit buffer and
    // widen them forwards in place: value i is read (at byte 2n + 2i) before
    // the write of value i (bytes 4i to 4i + 3) can reach it.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(image);
    unsigned char* packed = bytes + 2 * count;
    if (!in.readExact(packed, 2 * count)) throw KestraneException("error reading raw image");
    in.close();

    const bool swap = bigEndian != machineBigEndian();
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned int lo = packed[2 * i], hi = packed[2 * i + 1];
        image[i] = swap ? (lo << 8 | hi) : (hi << 8 | lo);
    }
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
