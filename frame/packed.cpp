// Decoding of the packed image format.
//
// The stream is a sequence of blocks.  A block starts with a 6-bit header:
// its low 3 bits c give 2^c differences, its high 3 bits index the table of
// bit widths below.  The differences follow, w bits each, two's complement.
// Bits are taken from the least significant end of each byte, and a field is
// assembled least significant bit first.  Each difference is added to a
// prediction: the left neighbour in the first row (and for the first pixel
// of the second row), otherwise the rounded mean of the left, upper left,
// upper and upper right neighbours (linear indices, so at the row ends these
// wrap to the neighbouring row).
#include "frame/packed.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace KT {

namespace {

const unsigned bitWidths[8] = {0, 4, 5, 6, 7, 8, 16, 32};

// Bits of the stream, least significant first; all ones past the end.  It
// reads either bytes in memory or a file, through a buffer of its own.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : at(data), end(data + size) {}
    explicit BitReader(std::FILE* file) : at(chunk), end(chunk), file(file) {}
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // Makes at least 56 bits valid.
    inline void refill() {
        if (end - at < 8 && file) more();
        if (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            bits |= word << valid;
            at += (63 - valid) >> 3;
            valid |= 56;
        } else {
            while (valid <= 56) {
                std::uint64_t byte = at < end ? *at++ : 0xffu;
                bits |= byte << valid;
                valid += 8;
            }
        }
    }
    inline std::uint32_t take(unsigned n) {
        if (valid < n) refill();
        std::uint32_t field = static_cast<std::uint32_t>(bits) & (n >= 32 ? 0xffffffffu : ((1u << n) - 1u));
        bits >>= n;
        valid -= n;
        return field;
    }

private:
    // Moves the bytes not yet taken to the front of the buffer and reads
    // more behind them; at the end of the file the file is let go.
    void more() {
        std::size_t keep = static_cast<std::size_t>(end - at);
        std::memmove(chunk, at, keep);
        std::size_t got = std::fread(chunk + keep, 1, sizeof chunk - keep, file);
        at = chunk;
        end = chunk + keep + got;
        if (got == 0) file = nullptr;
    }

    std::uint64_t bits = 0;
    unsigned valid = 0;
    const unsigned char* at;
    const unsigned char* end;
    std::FILE* file = nullptr;
    unsigned char chunk[1 << 16];
};

// Value stored at j, as a signed number of the prediction width.
template <bool Sixteen, class Out>
inline std::int32_t load(const Out* values, std::size_t j) {
    if (Sixteen) return static_cast<std::int16_t>(static_cast<std::uint16_t>(values[j]));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(values[j]));
}

template <bool Sixteen, class Out>
inline void store(Out* values, std::size_t j, std::uint32_t v) {
    if (Sixteen)
        values[j] = static_cast<Out>(static_cast<std::uint16_t>(v));
    else
        values[j] = static_cast<Out>(v);
}

// Decodes min(x * y, capacity) values.  Arithmetic wraps (unsigned), the
// mean's division truncates toward zero as signed division does.  The left
// neighbour is kept in a register, so no value is read back right after it
// was stored.
template <bool Sixteen, class Out>
std::size_t decode(BitReader& in, int x, int y, Out* values, std::size_t capacity) {
    if (x < 1 || y < 1 || !values) return 0;
    const std::size_t row = static_cast<std::size_t>(x);
    std::size_t n = static_cast<std::size_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
    if (n > capacity) n = capacity;
    // With rows of one pixel the upper right neighbour would be the pixel
    // itself, not decoded yet: it counts as 0.
    const bool upperRightExists = row > 1;

    std::size_t i = 0;
    std::int32_t left = 0;  // the last value, as a signed number of the width
    auto put = [&](std::int32_t d) {
        std::uint32_t v;
        if (i > row) {
            const Out* up = values + (i - row);
            std::int32_t upperRight = upperRightExists ? load<Sixteen>(up, 1) : 0;
            std::uint32_t sum = static_cast<std::uint32_t>(left) +
                                static_cast<std::uint32_t>(load<Sixteen>(up - 1, 0)) +
                                static_cast<std::uint32_t>(load<Sixteen>(up, 0)) +
                                static_cast<std::uint32_t>(upperRight) + 2u;
            v = static_cast<std::uint32_t>(d) + static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) / 4);
        } else {
            v = static_cast<std::uint32_t>(left) + static_cast<std::uint32_t>(d);  // left is 0 for pixel 0
        }
        store<Sixteen>(values, i, v);
        left = Sixteen ? static_cast<std::int16_t>(static_cast<std::uint16_t>(v)) : static_cast<std::int32_t>(v);
        ++i;
    };

    while (i < n) {
        const std::uint32_t header = in.take(6);
        const std::size_t count = std::size_t(1) << (header & 7u);
        const unsigned w = bitWidths[header >> 3];
        const std::size_t stop = n - i < count ? n : i + count;
        if (w == 0) {
            while (i < stop) put(0);
        } else {
            const std::uint32_t sign = 1u << (w - 1);
            while (i < stop) {
                std::uint32_t field = in.take(w);
                put(static_cast<std::int32_t>((field ^ sign) - sign));
            }
        }
    }
    return n;
}

// The size line as files write it: "CCP4 packed image" is the line of the
// instruments' software and of other libraries, "Quillon packed image" the
// one this library has always accepted.  Each number takes at most four
// digits; the line feeds match any run of white space, none included.
const char* const sizeLinePatterns[] = {
    "\nCCP4 packed image, X: %4d, Y: %4d\n",
    "\nQuillon packed image, X: %4d, Y: %4d\n",
};

void matchSizeLine(const char* line, int* x, int* y) {
    for (const char* pattern : sizeLinePatterns) {
        *x = *y = 0;
        std::sscanf(line, pattern, x, y);
        if (*x != 0 && *y != 0) return;
    }
}

// Looks for the size line the way a reader of 511-byte pieces does: each
// piece ends after a line feed, after 511 bytes or at the end of the file,
// and only a piece that ends with a line feed is matched (with a line feed
// before it).  Answers whether a line with X and Y both non-zero was found;
// the file is then at the byte after it.
bool findSizeLine(std::FILE* file, int* x, int* y) {
    for (;;) {
        char line[513];
        line[0] = '\n';
        std::size_t length = 1;
        bool atEnd = false;
        while (length < 512) {
            int c = getc_unlocked(file);
            if (c == EOF) {
                atEnd = true;
                break;
            }
            line[length++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        line[length] = '\0';
        *x = *y = 0;
        if (length > 1 && line[length - 1] == '\n') matchSizeLine(line, x, y);
        if (*x != 0 && *y != 0) return true;
        if (atEnd) return false;
    }
}

template <bool Sixteen, class Out>
std::size_t readPacked(std::FILE* file, Out* values, std::size_t capacity) {
    std::rewind(file);
    int x = 0, y = 0;
    if (!findSizeLine(file, &x, &y)) return 0;
    std::unique_ptr<BitReader> in(new BitReader(file));
    return decode<Sixteen>(*in, x, y, values, capacity);
}

template <bool Sixteen, class Out>
std::size_t unpackFile(std::FILE* file, int x, int y, Out* values, std::size_t capacity) {
    if (!file || x < 1 || y < 1) return 0;
    std::unique_ptr<BitReader> in(new BitReader(file));
    return decode<Sixteen>(*in, x, y, values, capacity);
}

template <bool Sixteen, class Out>
std::size_t unpackMemory(const unsigned char* data, std::size_t size, int x, int y, Out* values,
                         std::size_t capacity) {
    BitReader in(data, size);
    return decode<Sixteen>(in, x, y, values, capacity);
}

}  // namespace

int readPackedImage16(std::FILE* file, short* values, std::size_t capacity) {
    if (!file) return 0;
    readPacked<true>(file, values, capacity);
    return 1;
}

int readPackedImage32(std::FILE* file, int* values, std::size_t capacity) {
    if (!file) return 0;
    readPacked<false>(file, values, capacity);
    return 1;
}

std::size_t readPackedPixels(std::FILE* file, unsigned int* values, std::size_t capacity, bool sixteenBit) {
    if (!file) return 0;
    return sixteenBit ? readPacked<true>(file, values, capacity) : readPacked<false>(file, values, capacity);
}

void unpackImage16(std::FILE* file, int x, int y, short* values, std::size_t capacity) {
    unpackFile<true>(file, x, y, values, capacity);
}

void unpackImage32(std::FILE* file, int x, int y, int* values, std::size_t capacity) {
    unpackFile<false>(file, x, y, values, capacity);
}

std::size_t unpackBytes16(const unsigned char* data, std::size_t size, int x, int y, short* values,
                          std::size_t capacity) {
    return unpackMemory<true>(data, size, x, y, values, capacity);
}

std::size_t unpackBytes32(const unsigned char* data, std::size_t size, int x, int y, int* values,
                          std::size_t capacity) {
    return unpackMemory<false>(data, size, x, y, values, capacity);
}

}  // namespace KT
