// Oxford Diffraction frames: a 256-byte ASCII header, the general, special
// and goniometer binary sections, then the pixels, raw 32-bit or compressed
// as one difference byte per pixel with two overflow tables.  All numbers in
// the file are little-endian.
#include "frame/oxford.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64 with GCC or clang a second decoder, 32 pixels a step, is built
// for AVX2 and chosen when the processor has it (KESTRANE_OXFORD_NO_AVX2
// leaves it out, so that the sixteen-pixel step can be tried on any machine).
#if defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__) && !defined(KESTRANE_OXFORD_NO_AVX2)
#define KESTRANE_OXFORD_AVX2 1
#include <immintrin.h>
#endif

#include "frame/Kestrane"
#include "frame/byte_order.h"
#include "frame/input_file.h"
#include "frame/difference_steps.h"
#include "frame/text_fields.h"

namespace KT {

namespace {

const std::size_t asciiHeaderSize = 256;
const char* const axisNames[6] = {"omega", "theta", "kappa / chi", "phi", "omega'", "theta'"};

// bytes[from, from + length) up to the first NUL.
std::string textPiece(const unsigned char* bytes, std::size_t from, std::size_t length) {
    const unsigned char* start = bytes + from;
    const void* nul = std::memchr(start, 0, length);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - start) : length;
    return std::string(reinterpret_cast<const char*>(start), n);
}

// The header text the keys are searched in: bytes 0-39, a line feed, bytes
// 43-255 (bytes 40-42 are dropped).
std::string headerText(const unsigned char* raw) { return textPiece(raw, 0, 40) + "\n" + textPiece(raw, 43, 213); }

// The decimal number right after key; false when the key is missing.  Text
// that is not a number gives 0.
bool keyValue(const std::string& text, const char* key, int* value) {
    std::size_t at = text.find(key);
    if (at == std::string::npos) return false;
    *value = 0;
    scanInt(text.substr(at + std::strlen(key)), value);
    return true;
}

int requiredKey(const std::string& text, const char* key) {
    int value = 0;
    if (!keyValue(text, key, &value)) {
        std::string name(key);
        name.pop_back();  // the '='
        throw KestraneException(name + " not found in header");
    }
    return value;
}

// Whether the "COMPRESSION=" value within bytes 0-39 contains "NO".
bool uncompressed(const unsigned char* raw) {
    std::string first = textPiece(raw, 0, 40);
    std::size_t at = first.find("COMPRESSION=");
    return at != std::string::npos && first.find("NO", at + 12) != std::string::npos;
}

void readAsciiHeader(InputFile& in, const string& name, unsigned char* raw) {
    if (!in.readAt(0, raw, asciiHeaderSize)) throw KestraneException("error reading Oxford file: " + name);
}

// Values of the binary sections, each read only when it lies inside them.
class Sections {
public:
    explicit Sections(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}
    bool has(std::int64_t offset, std::size_t width) const {
        return offset >= 0 && static_cast<std::uint64_t>(offset) + width <= data.size();
    }
    bool number(std::int64_t offset, int width, std::int64_t* value) const {
        if (!has(offset, static_cast<std::size_t>(width))) return false;
        *value = readLittleEndianSigned(data.data() + offset, width);
        return true;
    }
    bool real(std::int64_t offset, double* value) const {
        if (!has(offset, 8)) return false;
        std::uint64_t bits = static_cast<std::uint64_t>(readLittleEndianSigned(data.data() + offset, 8));
        std::memcpy(value, &bits, 8);
        return true;
    }
    bool real(std::int64_t offset, float* target) const {
        double v;
        if (!real(offset, &v)) return false;
        *target = static_cast<float>(v);
        return true;
    }
    std::string text(std::int64_t offset, std::size_t length) const {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= data.size()) return std::string();
        std::size_t available = data.size() - static_cast<std::size_t>(offset);
        return textPiece(data.data(), static_cast<std::size_t>(offset), length < available ? length : available);
    }

private:
    std::vector<unsigned char> data;
};

}  // namespace

namespace {

// The two overflow tables after the difference bytes.
struct OverflowTables {
    const unsigned char* t16;
    std::size_t entries16;
    const unsigned char* t32;
    std::size_t entries32;
};

// Where the decoder stands: the last pixel's value (0 before the first) and
// the next entry of each table.
struct DecoderPlace {
    std::int64_t value = 0;
    std::size_t next16 = 0, next32 = 0;
};

const std::int64_t pixelTop = 0xFFFFFFFFll;

// The difference of an overflow byte (254 or 255): the next entry of its
// table, 0 once the table is used up.
inline std::int64_t overflowDifference(const OverflowTables& t, DecoderPlace& p, unsigned char b) {
    if (b == 254) return p.next16 < t.entries16 ? readLittleEndianSigned(t.t16 + 2 * p.next16++, 2) : 0;
    return p.next32 < t.entries32 ? readLittleEndianSigned(t.t32 + 4 * p.next32++, 4) : 0;
}

inline std::int64_t difference(const OverflowTables& t, DecoderPlace& p, unsigned char b) {
    if (__builtin_expect(b < 254, 1)) return static_cast<std::int64_t>(b) - 127;
    return overflowDifference(t, p, b);
}

// Each pixel is the stored pixel before it plus its difference, held within
// 0 .. 2^32 - 1 just as the pixels are.  That clamp makes every pixel wait on
// the one before, so pixels are decoded without it wherever the value cannot
// leave the range.  Here, pixel by pixel: first without the clamp, keeping
// the least and the greatest value; only a run whose value leaves the range
// is decoded again with the clamp on every pixel.
void decodeOneByOne(const OverflowTables& t, DecoderPlace& p, const unsigned char* bytes, std::size_t n,
                    unsigned int* out) {
    const DecoderPlace start = p;
    std::int64_t v = p.value, low = v, high = v;
    for (std::size_t i = 0; i < n; ++i) {
        v += difference(t, p, bytes[i]);
        low = v < low ? v : low;
        high = v > high ? v : high;
        out[i] = static_cast<unsigned int>(v);
    }
    if (low >= 0 && high <= pixelTop) {
        p.value = v;
        return;
    }
    p = start;
    v = p.value;
    for (std::size_t i = 0; i < n; ++i) {
        v += difference(t, p, bytes[i]);
        if (v < 0) v = 0;
        if (v > pixelTop) v = pixelTop;
        out[i] = static_cast<unsigned int>(v);
    }
    p.value = v;
}

#if defined(__SSE2__)
// Thirty-two zeros, then thirty-two all-ones words: the words from
// fromLane + 32 - i on mark lanes i and after, of up to 32.
alignas(32) const std::int32_t fromLane[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Sixteen pixels at once.  Every byte is first taken as at most 253, so
// that the running sums of the bytes fit 16-bit lanes: with a bias of 4096,
// pixel i is the value less 4096 plus the sum of bytes 0..i plus
// 4096 - 127 * (i + 1), the last two together within 2064 .. 6112.  Each
// overflow byte then adds its table value less 126 to its pixel and the ones
// after it.  The pixels are summed in 32-bit lanes, which hold them exactly
// where the true values are known to stay within a span of 2^32: within
// 0 .. 2^32 - 1 the clamp never acts, and within -2^31 .. 2^31 - 1 the
// lanes' sign bits tell whether one went below 0.  False, with nothing
// written and p as it was, when a pixel needs or may need the clamp.
__attribute__((always_inline)) inline bool decodeSixteen(const OverflowTables& t, DecoderPlace& p,
                                                         const unsigned char* bytes, unsigned int* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i b = _mm_min_epu8(raw, _mm_set1_epi8(static_cast<char>(253)));
    unsigned int overflows = static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, raw))) ^ 0xFFFFu;

    // Biased running sums in 8 + 8 16-bit lanes (the bias of each lane is
    // added to its byte: the running sums of 4096 - 127, -127, -127, ... are
    // 4096 - 127 * (i + 1)).
    __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(b, zero),
                                  _mm_setr_epi16(4096 - 127, -127, -127, -127, -127, -127, -127, -127));
    __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(b, zero), _mm_set1_epi16(-127));
    runningSums16(first, second);

    // value + low and value + high bound every pixel of the sixteen.
    const std::int64_t span = 16 * 127;
    std::int64_t low = -span, high = span, added = 0;
    __m128i start = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(p.value - 4096)));
    __m128i steps[4] = {start, start, start, start};
    const DecoderPlace before = p;
    if (overflows) {
        do {
            const int at = __builtin_ctz(overflows);
            overflows &= overflows - 1;
            const std::int64_t d = overflowDifference(t, p, bytes[at]);
            if (d < 0)
                low += d;
            else
                high += d;
            const std::int64_t step = d - 126;
            added += step;
            const __m128i add = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step)));
            const std::int32_t* from = fromLane + 32 - at;
            for (int k = 0; k < 4; ++k)
                steps[k] = _mm_add_epi32(
                    steps[k], _mm_and_si128(add, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * k))));
        } while (overflows);
    }
    const std::int64_t least = p.value + low, greatest = p.value + high;
    const bool mayLeave = least < 0 || greatest > pixelTop;
    const std::int64_t half = std::int64_t(1) << 31;
    if (mayLeave && (least < -half || greatest >= half)) {
        p = before;
        return false;
    }
    const __m128i l0 = _mm_add_epi32(steps[0], _mm_unpacklo_epi16(first, zero));
    const __m128i l1 = _mm_add_epi32(steps[1], _mm_unpackhi_epi16(first, zero));
    const __m128i l2 = _mm_add_epi32(steps[2], _mm_unpacklo_epi16(second, zero));
    const __m128i l3 = _mm_add_epi32(steps[3], _mm_unpackhi_epi16(second, zero));
    if (mayLeave && _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(l0, l1), _mm_or_si128(l2, l3)))) != 0) {
        p = before;
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), l0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), l1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), l2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), l3);
    p.value += _mm_extract_epi16(second, 7) - 4096 + added;
    return true;
}
#endif

#if defined(__SSE2__)
// Pixels sixteen at a time while whole sixteens are left, one by one where
// a sixteen might need the clamp; the count decoded.
inline std::size_t decodeSixteens(const OverflowTables& t, DecoderPlace& place, const unsigned char* bytes,
                                  std::size_t n, unsigned int* out) {
    // The place is kept in a local whose address is never taken, so that the
    // compiler holds it in registers across the stores.
    DecoderPlace p = place;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        prefetchForWriting(out + i);
        if (!decodeSixteen(t, p, bytes + i, out + i)) {
            place = p;
            decodeOneByOne(t, place, bytes + i, 16, out + i);
            p = place;
        }
    }
    place = p;
    return i;
}
#endif

#if defined(KESTRANE_OXFORD_AVX2)
// Thirty-two pixels at once, as decodeSixteen does sixteen, with the bytes
// as they are (an overflow byte b adds its table value less b - 127) and a
// bias of 8192 (the biased running sums lie within 4128 .. 12288).  The
// 16-bit lanes hold pixels 0-7 and 16-23 in `low` and 8-15 and 24-31 in
// `high`, the order in which the bytes unpack within the two 128-bit halves.
template <bool Stream>
__attribute__((target("avx2"), always_inline)) inline bool decodeThirtyTwo(const OverflowTables& t, DecoderPlace& p,
                                                                          const unsigned char* bytes,
                                                                          unsigned int* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    unsigned int overflows = static_cast<unsigned int>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(raw, _mm256_set1_epi8(static_cast<char>(254))), raw)));

    __m256i low = _mm256_unpacklo_epi8(raw, zero), high = _mm256_unpackhi_epi8(raw, zero);
    low = _mm256_add_epi16(low, _mm256_slli_si256(low, 2));
    high = _mm256_add_epi16(high, _mm256_slli_si256(high, 2));
    low = _mm256_add_epi16(low, _mm256_slli_si256(low, 4));
    high = _mm256_add_epi16(high, _mm256_slli_si256(high, 4));
    low = _mm256_add_epi16(low, _mm256_slli_si256(low, 8));
    high = _mm256_add_epi16(high, _mm256_slli_si256(high, 8));
    // Pixels 8-15 and 24-31 count from the last of 0-7 and of 16-23; then
    // pixels 16-31 from the last of 8-15.
    const __m256i eighth = _mm256_shufflehi_epi16(low, 0xFF);
    high = _mm256_add_epi16(high, _mm256_unpackhi_epi64(eighth, eighth));
    __m256i sixteenth = _mm256_shufflehi_epi16(high, 0xFF);
    sixteenth = _mm256_permute2x128_si256(_mm256_unpackhi_epi64(sixteenth, sixteenth), zero, 0x08);
    // (low half zeroed, high half the low half's total)
    low = _mm256_add_epi16(low, sixteenth);
    high = _mm256_add_epi16(high, sixteenth);
    // Less 127 * (i + 1) for pixel i, plus the bias.
    low = _mm256_add_epi16(low, _mm256_setr_epi16(8065, 7938, 7811, 7684, 7557, 7430, 7303, 7176, 6033, 5906, 5779,
                                                  5652, 5525, 5398, 5271, 5144));
    high = _mm256_add_epi16(high, _mm256_setr_epi16(7049, 6922, 6795, 6668, 6541, 6414, 6287, 6160, 5017, 4890, 4763,
                                                    4636, 4509, 4382, 4255, 4128));

    const std::int64_t span = 32 * 127, half = std::int64_t(1) << 31;
    const __m256i start = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(p.value - 8192)));
    __m256i o0 = _mm256_add_epi32(start, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(low)));
    __m256i o1 = _mm256_add_epi32(start, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(high)));
    const __m128i highHalf = _mm256_extracti128_si256(high, 1);
    __m256i o2 = _mm256_add_epi32(start, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(low, 1)));
    __m256i o3 = _mm256_add_epi32(start, _mm256_cvtepu16_epi32(highHalf));
    // Whether a pixel may leave 0 .. 2^32 - 1; if so, the lanes must hold
    // the true values within -2^31 .. 2^31 - 1 for their signs to tell.
    bool mayLeave;
    std::int64_t added = 0;
    if (__builtin_expect(overflows == 0, 1)) {
        mayLeave = static_cast<std::uint64_t>(p.value - span) > static_cast<std::uint64_t>(pixelTop - 2 * span);
        if (mayLeave && p.value + span >= half) return false;
    } else {
        std::int64_t least = p.value - span, greatest = p.value + span;
        const DecoderPlace before = p;
        do {
            const int at = __builtin_ctz(overflows);
            overflows &= overflows - 1;
            const std::int64_t d = overflowDifference(t, p, bytes[at]);
            if (d < 0)
                least += d;
            else
                greatest += d;
            const std::int64_t step = d - (static_cast<std::int64_t>(bytes[at]) - 127);
            added += step;
            const __m256i add = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step)));
            const __m256i* from = reinterpret_cast<const __m256i*>(fromLane + 32 - at);
            o0 = _mm256_add_epi32(o0, _mm256_and_si256(add, _mm256_loadu_si256(from)));
            o1 = _mm256_add_epi32(o1, _mm256_and_si256(add, _mm256_loadu_si256(from + 1)));
            o2 = _mm256_add_epi32(o2, _mm256_and_si256(add, _mm256_loadu_si256(from + 2)));
            o3 = _mm256_add_epi32(o3, _mm256_and_si256(add, _mm256_loadu_si256(from + 3)));
        } while (overflows);
        mayLeave = least < 0 || greatest > pixelTop;
        if (mayLeave && (least < -half || greatest >= half)) {
            p = before;
            return false;
        }
        if (mayLeave && _mm256_movemask_ps(_mm256_castsi256_ps(
                            _mm256_or_si256(_mm256_or_si256(o0, o1), _mm256_or_si256(o2, o3)))) != 0) {
            p = before;
            return false;
        }
        mayLeave = false;
    }
    if (mayLeave &&
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(_mm256_or_si256(o0, o1), _mm256_or_si256(o2, o3)))) != 0)
        return false;
    if (Stream) {
        // out is 32-byte aligned (the caller decodes the first few pixels of
        // a buffer from new[], which starts 16 bytes past a page boundary,
        // one by one).
        __m256i* to = reinterpret_cast<__m256i*>(out);
        _mm256_stream_si256(to, o0);
        _mm256_stream_si256(to + 1, o1);
        _mm256_stream_si256(to + 2, o2);
        _mm256_stream_si256(to + 3, o3);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), o0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), o1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), o2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), o3);
    }
    p.value += _mm_extract_epi16(highHalf, 7) - 8192 + added;
    return true;
}

// Pixels 32 at a time while whole thirty-twos are left, sixteen at a time or
// one by one where thirty-two might need the clamp; the count decoded.
// Stream: the thirty-twos are written past the caches (out 32-byte aligned).
template <bool Stream>
__attribute__((target("avx2"))) std::size_t decodeThirtyTwos(const OverflowTables& t, DecoderPlace& place,
                                                             const unsigned char* bytes, std::size_t n,
                                                             unsigned int* out) {
    DecoderPlace p = place;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        if (!Stream) {
            prefetchForWriting(out + i);
            prefetchForWriting(out + i + 16);
        }
        if (!decodeThirtyTwo<Stream>(t, p, bytes + i, out + i)) {
            place = p;
            decodeSixteens(t, place, bytes + i, 32, out + i);
            p = place;
        }
    }
    place = p;
    if (Stream) _mm_sfence();
    return i;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// Pixels of a frame at least this large are written with streaming stores
// (see DifferenceDecoder::streamStores); a smaller frame stays in the cache
// for what the caller does next.
constexpr std::uint64_t streamedPixelBytes = 8u << 20;

// The decoder's state between pieces of the difference bytes.
class DifferenceDecoder {
public:
    explicit DifferenceDecoder(const OverflowTables& overflowTables) : tables(overflowTables) {}

    // Streaming stores (past the caches) from now on, with AVX2.  A frame
    // buffer larger than the caches gains from them: plain stores would
    // first read every line of it in.  That holds for a buffer used before,
    // by this frame or handed out again by the allocator, which is what a
    // series of loads mostly gets.  Pages the kernel has only now zeroed
    // for a new mapping are in the cache and would take plain stores a few
    // per cent faster.
    void streamStores() { stream = true; }

    // n difference bytes into n pixels; bytes and out do not overlap.
    void decode(const unsigned char* bytes, std::size_t n, unsigned int* out) {
        std::size_t i = 0;
#if defined(KESTRANE_OXFORD_AVX2)
        if (haveAvx2()) {
            // Streaming stores start at the first pixel on a 32-byte boundary.
            const std::size_t peel = (32 - reinterpret_cast<std::uintptr_t>(out) % 32) % 32 / sizeof(unsigned int);
            if (stream && reinterpret_cast<std::uintptr_t>(out) % sizeof(unsigned int) == 0 && n >= peel + 32) {
                decodeOneByOne(tables, place, bytes, peel, out);
                i = peel + decodeThirtyTwos<true>(tables, place, bytes + peel, n - peel, out + peel);
            } else {
                i = decodeThirtyTwos<false>(tables, place, bytes, n, out);
            }
        }
#endif
#if defined(__SSE2__)
        i += decodeSixteens(tables, place, bytes + i, n - i, out + i);
#endif
        decodeOneByOne(tables, place, bytes + i, n - i, out + i);
    }

private:
    const OverflowTables tables;
    DecoderPlace place;
    bool stream = false;
};

}  // namespace

std::size_t decodeOxfordPixels(const unsigned char* data, std::size_t size, std::size_t pixels,
                               std::size_t overflow16, std::size_t overflow32, unsigned int* out,
                               std::size_t capacity) {
    if (!data || !out) return 0;
    std::size_t n = pixels;
    if (n > capacity) n = capacity;
    if (n > size) n = size;

    // The tables start after all the difference bytes the data declare; each
    // is clipped to the bytes that are really there.
    std::size_t table16 = pixels < size ? pixels : size;
    std::size_t room16 = (size - table16) / 2;
    if (overflow16 > room16) overflow16 = room16;
    std::size_t table32 = table16 + 2 * overflow16;
    std::size_t room32 = (size - table32) / 4;
    if (overflow32 > room32) overflow32 = room32;

    DifferenceDecoder decoder({data + table16, overflow16, data + table32, overflow32});
    decoder.decode(data, n, out);
    return n;
}

void Kestrane::loadOxfordHeader() {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening Oxford file: " + filename);
    unsigned char raw[asciiHeaderSize];
    readAsciiHeader(in, filename, raw);
    readOxfordHeader(in, raw);
}

void Kestrane::readOxfordHeader(InputFile& in, const unsigned char* raw) {
    const std::string text = headerText(raw);

    // The product with the binning is rounded to float once, at the end.
    double base = 0.06;
    if (raw[3] == 'R')
        base = 0.048;
    else if (raw[3] == 'S' && raw[13] == '3')
        base = 0.03;

    const int nx = requiredKey(text, "NX=");
    const int ny = requiredKey(text, "NY=");
    const int nheader = requiredKey(text, "NHEADER=");
    const int ng = requiredKey(text, "NG=");
    const int ns = requiredKey(text, "NS=");
    const int nk = requiredKey(text, "NK=");
    width = nx;
    height = ny;
    headerBytes = nheader;

    // The binary sections must be in the file before they are read.
    if (ng < 0 || ns < 0 || nk < 0) throw KestraneException("error reading Oxford file: " + filename);
    const std::uint64_t sectionBytes =
        static_cast<std::uint64_t>(ng) + static_cast<std::uint64_t>(ns) + static_cast<std::uint64_t>(nk);
    if (in.size() < asciiHeaderSize || in.size() - asciiHeaderSize < sectionBytes)
        throw KestraneException("error reading Oxford file: " + filename);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(sectionBytes));
    if (sectionBytes > 0 && !in.readAt(asciiHeaderSize, bytes.data(), bytes.size()))
        throw KestraneException("error reading Oxford file: " + filename);
    const Sections sections(std::move(bytes));

    const std::int64_t g = 8 * (std::int64_t(ng) / 8);
    const std::int64_t k = 8 * ((std::int64_t(ng) + ns) / 8);
    const std::int64_t q = 4 * ((std::int64_t(ng) + ns) / 4);

    date += sections.text(std::int64_t(ng) + ns, 26);
    std::int64_t binX = 1, binY = 1;
    sections.number(0, 2, &binX);
    sections.number(2, 2, &binY);
    pixelX = static_cast<float>(base * static_cast<double>(binX));
    pixelY = static_cast<float>(base * static_cast<double>(binY));
    sections.real(g + 480, &exposureTime);
    sections.real(k + 552, &beamX);
    sections.real(k + 576, &beamY);
    sections.real(k + 712, &distance);
    sections.real(k + 584, &wavelength);
    r[0] = 1;
    r[1] = 0;
    r[2] = 0;
    s[0] = 0;
    s[1] = -1;
    s[2] = 0;
    twoTheta = 0;

    // The scan axis is the last of the six whose start and end counts differ.
    double scale = 0;
    bool haveScale = sections.real(k + 368, &scale);
    int scanAxis = -1;
    std::int64_t startCount = 0, endCount = 0;
    for (int j = 0; j < 6 && haveScale; ++j) {
        std::int64_t a, b;
        if (sections.number(q + 284 + 4 * j, 4, &a) && sections.number(q + 324 + 4 * j, 4, &b) && a != b) {
            scanAxis = j;
            startCount = a;
            endCount = b;
        }
    }
    if (scanAxis >= 0) {
        oscStart = static_cast<float>(static_cast<double>(startCount) * 57.29577951308232 * scale);
        oscEnd = static_cast<float>(static_cast<double>(endCount) * 57.29577951308232 * scale);
        oscAxis = axisNames[scanAxis];
    } else {
        oscAxis = "unknown";
    }

    serialNo = "N/A";
    format = "CRYSALIS";
    manufacturer = "OXFORD-DIFFRACTION";
}

void Kestrane::loadOxfordImage() {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening Oxford file: " + filename);
    unsigned char raw[asciiHeaderSize];
    readAsciiHeader(in, filename, raw);
    const bool rawPixels = uncompressed(raw);

    readOxfordHeader(in, raw);
    const std::uint64_t count = pixelCount();
    if (count == 0) allocateImage();  // "bad size"
    const string shortFile = "error reading Oxford file: " + filename;
    if (headerBytes < 0 || in.size() < static_cast<std::uint64_t>(headerBytes)) throw KestraneException(shortFile);
    const std::uint64_t available = in.size() - static_cast<std::uint64_t>(headerBytes);

    if (rawPixels) {
        // width * height 32-bit values as they stand (the host is little-endian).
        if (available / 4 < count) throw KestraneException(shortFile);
        allocateImage();
        if (!in.readAt(static_cast<std::uint64_t>(headerBytes), image, static_cast<std::size_t>(4 * count)))
            throw KestraneException(shortFile);
        return;
    }

    int oi = 0, ol = 0;
    const std::string text = headerText(raw);
    keyValue(text, "OI=", &oi);
    keyValue(text, "OL=", &ol);
    std::uint64_t table16 = 0, table32 = 0;
    if (oi > 0) multiplySize(oi, 2, 1, &table16);
    if (ol > 0) multiplySize(ol, 4, 1, &table32);
    const std::uint64_t needed = count + table16 + table32;
    // The tables go with the pixels; the file must hold them all.
    if (available < needed) throw KestraneException(shortFile);

    // The tables are read on their own, first.
    std::unique_ptr<unsigned char[]> tables(new unsigned char[static_cast<std::size_t>(table16 + table32) + 1]);
    if (!in.readAt(static_cast<std::uint64_t>(headerBytes) + count, tables.get(),
                   static_cast<std::size_t>(table16 + table32)))
        throw KestraneException(shortFile);
    // The difference bytes are read a piece at a time and decoded into the
    // pixel buffer, the decoder carrying its value and table places over.
    allocateImage();
    DifferenceDecoder decoder({tables.get(), static_cast<std::size_t>(table16 / 2), tables.get() + table16,
                               static_cast<std::size_t>(table32 / 4)});
    if (4 * count >= streamedPixelBytes) decoder.streamStores();
    std::uint64_t done = 0;
    in.readPieces(static_cast<std::uint64_t>(headerBytes), count, [&](const unsigned char* piece, std::size_t size) {
        decoder.decode(piece, size, image + done);
        done += size;
    });
    if (done < count) throw KestraneException(shortFile);
}

}  // namespace KT
