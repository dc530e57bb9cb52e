// Byte-offset decoding: the one-byte differences, which are nearly all of a
// detector frame, sixteen at a time where the processor has SSE2 and in a
// tight loop otherwise, and the escapes taken one by one.
#include "frame/byte_offset.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/difference_steps.h"

namespace KT {

namespace {

inline std::uint32_t clipped(std::uint32_t v, bool clip) { return clip && v > 0x7fffffffu ? 0u : v; }

#if defined(__SSE2__)
// Sixteen one-byte differences at once, when none of them is the escape
// byte 0x80: v plus their running sums, worked out in 16-bit lanes (sixteen
// differences of -127 .. 127 sum to within -2032 .. 2032) and sign-extended
// to 32 bits, where adding v wraps modulo 2^32 just as the scalar sum does.
// False, with nothing written and v as it was, when an escape is among them.
template <bool Clip>
inline bool decodeSixteenOneByte(const unsigned char* p, std::uint32_t& v, unsigned int* out) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0x80))))) return false;
    const __m128i signs = _mm_cmpgt_epi8(_mm_setzero_si128(), b);
    __m128i first = _mm_unpacklo_epi8(b, signs), second = _mm_unpackhi_epi8(b, signs);
    runningSums16(first, second);

    const __m128i start = _mm_set1_epi32(static_cast<int>(v));
    const __m128i firstSigns = _mm_srai_epi16(first, 15), secondSigns = _mm_srai_epi16(second, 15);
    __m128i o0 = _mm_add_epi32(start, _mm_unpacklo_epi16(first, firstSigns));
    __m128i o1 = _mm_add_epi32(start, _mm_unpackhi_epi16(first, firstSigns));
    __m128i o2 = _mm_add_epi32(start, _mm_unpacklo_epi16(second, secondSigns));
    __m128i o3 = _mm_add_epi32(start, _mm_unpackhi_epi16(second, secondSigns));
    if (Clip) {
        // Negative as signed 32-bit numbers: stored as 0.
        o0 = _mm_andnot_si128(_mm_srai_epi32(o0, 31), o0);
        o1 = _mm_andnot_si128(_mm_srai_epi32(o1, 31), o1);
        o2 = _mm_andnot_si128(_mm_srai_epi32(o2, 31), o2);
        o3 = _mm_andnot_si128(_mm_srai_epi32(o3, 31), o3);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), o2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), o3);
    const std::int16_t total = static_cast<std::int16_t>(_mm_extract_epi16(second, 7));
    v += static_cast<std::uint32_t>(static_cast<std::int32_t>(total));
    return true;
}
#endif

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
#if defined(__SSE2__)
        // Sixteen at a time while sixteen bytes and sixteen places are left
        // and no escape is among them.
        while (size - at >= 16 && most - n >= 16) {
            prefetchForWriting(out + n);
            if (!decodeSixteenOneByte<Clip>(data + at, v, out + n)) break;
            at += 16;
            n += 16;
        }
#endif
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
