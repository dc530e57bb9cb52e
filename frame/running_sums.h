// Running sums of sixteen 16-bit lanes with SSE2, the step both difference
// decoders (Oxford's and CBF byte-offset) build their pixels from.
#ifndef KESTRANE_FRAME_RUNNING_SUMS_H
#define KESTRANE_FRAME_RUNNING_SUMS_H

#if defined(__SSE2__)
#include <emmintrin.h>

namespace KT {

// Lanes 0-7 in first and 8-15 in second become the sums of lanes 0..i, each
// modulo 2^16: three shifted additions within each vector, then the total of
// first carried into every lane of second.
inline void runningSums16(__m128i& first, __m128i& second) {
    first = _mm_add_epi16(first, _mm_slli_si128(first, 2));
    second = _mm_add_epi16(second, _mm_slli_si128(second, 2));
    first = _mm_add_epi16(first, _mm_slli_si128(first, 4));
    second = _mm_add_epi16(second, _mm_slli_si128(second, 4));
    first = _mm_add_epi16(first, _mm_slli_si128(first, 8));
    second = _mm_add_epi16(second, _mm_slli_si128(second, 8));
    const __m128i eighth = _mm_shufflehi_epi16(first, 0xFF);
    second = _mm_add_epi16(second, _mm_unpackhi_epi64(eighth, eighth));
}

}  // namespace KT

#endif

#endif
