// What both difference decoders (Oxford's and CBF byte-offset) share: the
// prefetch ahead of their stores, and with SSE2 the running sums of sixteen
// 16-bit lanes they build their pixels from.
#ifndef KESTRANE_FRAME_DIFFERENCE_STEPS_H
#define KESTRANE_FRAME_DIFFERENCE_STEPS_H

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KT {

// Asks for the cache line 4 KiB past out, to be written.  A decoder does
// more work per line than a plain copy, and without this its stores wait
// for each line to be fetched (or, in a new buffer, for the zeroed page to
// come back from the outer caches) and hold up the decoding behind them.  A
// prefetch never faults, so reaching past the end of the buffer is harmless
// (the address is worked out as a number, never as a pointer past the
// buffer).  One call for every 64 bytes written.
inline void prefetchForWriting(const unsigned int* out) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(out) + 4096), 1, 3);
}

#if defined(__SSE2__)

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

#endif

}  // namespace KT

#endif
