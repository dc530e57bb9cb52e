// The Oxford byte-difference decoder on any bytes: the first four bytes give
// the two overflow table counts (16-bit little-endian each), the rest is the
// data; the pixel count is what the data could hold at one byte a pixel.
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/oxford.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::size_t overflow16 = data[0] | data[1] << 8, overflow32 = data[2] | data[3] << 8;
    data += 4;
    size -= 4;
    const std::size_t pixels = size;
    // A capacity a little below the pixel count checks the output bound too.
    std::vector<unsigned int> out(pixels > 3 ? pixels - 3 : pixels);
    KT::decodeOxfordPixels(data, size, pixels, overflow16, overflow32, out.data(), out.size());
    return 0;
}
