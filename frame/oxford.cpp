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

#include "frame/Kestrane"
#include "frame/byte_order.h"
#include "frame/input_file.h"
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

// The decoder's state between blocks: the running value and the next entry
// of each overflow table.
struct DifferenceDecoder {
    const unsigned char* t16;
    std::size_t overflow16;
    const unsigned char* t32;
    std::size_t overflow32;
    std::size_t next16 = 0, next32 = 0;
    std::int64_t value = 0;

    std::int64_t difference(unsigned char b) {
        if (__builtin_expect(b < 254, 1)) return static_cast<std::int64_t>(b) - 127;
        if (b == 254) return next16 < overflow16 ? readLittleEndianSigned(t16 + 2 * next16++, 2) : 0;
        return next32 < overflow32 ? readLittleEndianSigned(t32 + 4 * next32++, 4) : 0;
    }

    // A block of pixels: sixteen at a time where they hold no overflow flag
    // and stay inside the range, the others one by one.
    void block(const unsigned char* bytes, std::size_t n, unsigned int* out) {
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16)
            if (!plainSixteen(bytes + i, out + i)) oneByOne(bytes + i, 16, out + i);
#endif
        oneByOne(bytes + i, n - i, out + i);
    }

    // Each pixel is the stored pixel before it plus its difference, so the
    // running value is held within 0 .. 2^32 - 1 just as the pixels are.
    // The clamp makes every pixel wait on the one before, so the run is
    // first decoded without it; only a run whose value leaves the range is
    // decoded again with the clamp on every pixel.
    void oneByOne(const unsigned char* bytes, std::size_t n, unsigned int* out) {
        const DifferenceDecoder start = *this;
        const std::int64_t top = 0xFFFFFFFFll;
        std::int64_t v = value, low = v, high = v;
        for (std::size_t i = 0; i < n; ++i) {
            v += difference(bytes[i]);
            low = v < low ? v : low;
            high = v > high ? v : high;
            out[i] = static_cast<unsigned int>(v);
        }
        if (low >= 0 && high <= top) {
            value = v;
            return;
        }
        *this = start;
        v = value;
        for (std::size_t i = 0; i < n; ++i) {
            v += difference(bytes[i]);
            if (v < 0) v = 0;
            if (v > top) v = top;
            out[i] = static_cast<unsigned int>(v);
        }
        value = v;
    }

#if defined(__SSE2__)
    // Sixteen difference bytes without an overflow flag decode at once: each
    // pixel is the running value plus the running sum of the differences,
    // when no pixel of the sixteen leaves the range (only a value within
    // 16 * 127 of either end can).  False, with nothing changed, otherwise.
    bool plainSixteen(const unsigned char* bytes, unsigned int* out) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(b, _mm_set1_epi8(static_cast<char>(253))), zero)) != 0xFFFF)
            return false;
        const __m128i bias = _mm_set1_epi16(127);
        __m128i first = _mm_sub_epi16(_mm_unpacklo_epi8(b, zero), bias);
        __m128i second = _mm_sub_epi16(_mm_unpackhi_epi8(b, zero), bias);
        auto runningSums = [](__m128i d) {
            d = _mm_add_epi16(d, _mm_slli_si128(d, 2));
            d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
            return _mm_add_epi16(d, _mm_slli_si128(d, 8));
        };
        auto lastLane = [](__m128i d) {
            const __m128i top = _mm_shufflehi_epi16(d, 0xFF);
            return _mm_unpackhi_epi64(top, top);
        };
        // The least and the greatest of the eight lanes.
        auto least = [](__m128i v) {
            v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0x4E));
            v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0xB1));
            v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
            return static_cast<std::int16_t>(_mm_cvtsi128_si32(v));
        };
        auto greatest = [](__m128i v) {
            v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0x4E));
            v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0xB1));
            v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
            return static_cast<std::int16_t>(_mm_cvtsi128_si32(v));
        };
        first = runningSums(first);
        second = _mm_add_epi16(runningSums(second), lastLane(first));
        const std::int64_t span = 16 * 127;
        if (value < span && value + least(_mm_min_epi16(first, second)) < 0) return false;
        if (value > 0xFFFFFFFFll - span && value + greatest(_mm_max_epi16(first, second)) > 0xFFFFFFFFll) return false;
        const __m128i start = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(value)));
        auto widen = [&](__m128i sums, unsigned int* at) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(start, _mm_srai_epi32(_mm_unpacklo_epi16(sums, sums), 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4),
                             _mm_add_epi32(start, _mm_srai_epi32(_mm_unpackhi_epi16(sums, sums), 16)));
        };
        widen(first, out);
        widen(second, out + 8);
        value += static_cast<std::int16_t>(_mm_extract_epi16(second, 7));
        return true;
    }
#endif
};

// Difference bytes go through the decoder a block at a time, each block
// copied out first, so `out` may overlap the bytes from their start on as
// long as it begins at least 3 bytes per pixel before them (the in-place
// decoding of loadOxfordImage): the widened values of a block (up to byte
// 4 * (s + block)) never reach the bytes of a later one (from 3 * n + s + block).
const std::size_t differenceBlock = 256;
void decodeDifferences(DifferenceDecoder& decoder, const unsigned char* bytes, std::size_t n, unsigned int* out) {
    unsigned char copy[differenceBlock];
    for (std::size_t at = 0; at < n; at += differenceBlock) {
        const std::size_t length = std::min(differenceBlock, n - at);
        std::memcpy(copy, bytes + at, length);
        decoder.block(copy, length, out + at);
    }
}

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

    DifferenceDecoder decoder{data + table16, overflow16, data + table32, overflow32};
    decodeDifferences(decoder, data, n, out);
    return n;
}

void Kestrane::loadOxfordHeader() {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening Oxford file: " + filename);
    unsigned char raw[asciiHeaderSize];
    readAsciiHeader(in, filename, raw);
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
    in.close();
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

    loadOxfordHeader();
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

    // The tables are read on their own; the difference bytes go straight
    // into the last quarter of the pixel buffer and are decoded in place.
    std::unique_ptr<unsigned char[]> tables(new unsigned char[static_cast<std::size_t>(table16 + table32) + 1]);
    if (!in.readAt(static_cast<std::uint64_t>(headerBytes) + count, tables.get(),
                   static_cast<std::size_t>(table16 + table32)))
        throw KestraneException(shortFile);
    // The difference bytes are read a piece at a time and decoded into the
    // pixel buffer, the decoder carrying its value and table places over.
    allocateImage();
    DifferenceDecoder decoder{tables.get(), static_cast<std::size_t>(table16 / 2), tables.get() + table16,
                              static_cast<std::size_t>(table32 / 4)};
    std::uint64_t done = 0;
    in.readPieces(static_cast<std::uint64_t>(headerBytes), count, [&](const unsigned char* piece, std::size_t size) {
        decodeDifferences(decoder, piece, size, image + done);
        done += size;
    });
    if (done < count) throw KestraneException(shortFile);
}

}  // namespace KT
