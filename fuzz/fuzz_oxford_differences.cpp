// The Oxford byte-difference decoder on any bytes, against the decoding rule
// applied pixel by pixel.  The first seven bytes set the call: the 16-bit
// and the 32-bit overflow table counts and the pixel count (16-bit
// little-endian each, so any of them may claim more than the data hold),
// and how far the output falls short of the pixel count or exceeds it; the
// rest is the data.  The output has exactly its capacity (a write past it
// is a heap overflow), and every value after the ones written must stay
// untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/oxford.h"

namespace {

// The rule as the decoder documents it, one pixel at a time.
std::size_t referenceDecode(const uint8_t* data, std::size_t size, std::size_t pixels, std::size_t overflow16,
                            std::size_t overflow32, unsigned int* out, std::size_t capacity) {
    const std::size_t n = std::min({pixels, capacity, size});
    const std::size_t table16 = std::min(pixels, size);
    overflow16 = std::min(overflow16, (size - table16) / 2);
    const std::size_t table32 = table16 + 2 * overflow16;
    overflow32 = std::min(overflow32, (size - table32) / 4);
    std::size_t next16 = 0, next32 = 0;
    long long value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        long long d = static_cast<long long>(b) - 127;
        if (b == 254) {
            d = 0;
            if (next16 < overflow16) {
                const uint8_t* at = data + table16 + 2 * next16++;
                d = static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
            }
        } else if (b == 255) {
            d = 0;
            if (next32 < overflow32) {
                const uint8_t* at = data + table32 + 4 * next32++;
                d = static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
            }
        }
        value += d;
        value = std::min(std::max(value, 0LL), 0xFFFFFFFFLL);
        out[i] = static_cast<unsigned int>(value);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const std::size_t overflow16 = data[0] | data[1] << 8, overflow32 = data[2] | data[3] << 8;
    const std::size_t pixels = data[4] | data[5] << 8;
    const int shift = static_cast<int8_t>(data[6]);  // capacity - pixels
    data += 7;
    size -= 7;
    // Beyond the data's length a larger output changes nothing but the
    // time an input takes.
    const std::size_t asked = shift < 0 ? pixels - std::min(pixels, static_cast<std::size_t>(-shift))
                                        : pixels + static_cast<std::size_t>(shift);
    const std::size_t capacity = std::min(size + 64, asked);

    const unsigned int untouched = 0xA5A5A5A5u;
    std::vector<unsigned int> expected(capacity, untouched), got(capacity, untouched);
    const std::size_t n = referenceDecode(data, size, pixels, overflow16, overflow32, expected.data(), capacity);
    // The data on their own heap block, so that a read past them is caught
    // even where the fuzzer's own copy is followed by other bytes.
    std::vector<uint8_t> own(data, data + size);
    if (KT::decodeOxfordPixels(own.data(), own.size(), pixels, overflow16, overflow32, got.data(), capacity) != n ||
        got != expected)
        std::abort();
    return 0;
}
