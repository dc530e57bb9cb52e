// Byte-offset decoding: a tight loop over the one-byte differences, which
// are nearly all of a detector frame, and the escapes taken one by one.
#include "frame/byte_offset.h"

#include <cstring>

namespace KT {

namespace {

inline std::uint32_t clipped(std::uint32_t v, bool clip) { return clip && v > 0x7fffffffu ? 0u : v; }

inline std::uint32_t lowWord(const unsigned char* at, int bytes) {
    // The low 32 bits of a little-endian signed difference of 2, 4 or 8
    // bytes (sign-extended from 2): the sum is kept modulo 2^32.
    if (bytes == 2) {
        std::int16_t d;
        std::memcpy(&d, at, 2);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
    }
    std::uint32_t d;
    std::memcpy(&d, at, 4);
    return d;
}

template <bool Clip>
ByteOffsetDecoded decode(const unsigned char* data, std::uint64_t size, std::uint64_t most, std::uint32_t* running,
                         unsigned int* out) {
    std::uint32_t v = *running;
    std::uint64_t at = 0, n = 0;
    while (n < most && at < size) {
        // One-byte differences up to the next escape, or to the end of the
        // data or of the room: no test but the escape in the loop.
        const std::uint64_t run = size - at < most - n ? size - at : most - n;
        const unsigned char* p = data + at;
        std::uint64_t i = 0;
        for (; i < run; ++i) {
            const unsigned char b = p[i];
            if (b == 0x80) break;
            v += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(b)));
            out[n + i] = clipped(v, Clip);
        }
        at += i;
        n += i;
        if (i == run) break;
        // An escape: the wider difference after it, when all its bytes are there.
        const std::uint64_t left = size - at;
        std::uint32_t d;
        std::uint64_t width;
        if (left < 3) break;
        if (!(data[at + 1] == 0x00 && data[at + 2] == 0x80)) {
            d = lowWord(data + at + 1, 2);
            width = 3;
        } else {
            if (left < 7) break;
            if (!(data[at + 3] == 0x00 && data[at + 4] == 0x00 && data[at + 5] == 0x00 && data[at + 6] == 0x80)) {
                d = lowWord(data + at + 3, 4);
                width = 7;
            } else {
                if (left < 15) break;
                d = lowWord(data + at + 7, 8);
                width = 15;
            }
        }
        v += d;
        out[n++] = clipped(v, Clip);
        at += width;
    }
    *running = v;
    return {n, at};
}

}  // namespace

ByteOffsetDecoded decodeByteOffset(const unsigned char* data, std::uint64_t size, std::uint64_t most,
                                   std::uint32_t* running, bool clipNegative, unsigned int* out) {
    if (!data || !out || !running) return {};
    return clipNegative ? decode<true>(data, size, most, running, out) : decode<false>(data, size, most, running, out);
}

}  // namespace KT
