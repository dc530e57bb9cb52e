// Pilatus mini-CBF text headers, parsed from bytes in memory.
//
// A mini-CBF file is a CIF text whose "# " lines (inside the header_contents
// text field) carry the experiment values, followed by one MIME binary
// section holding the byte-offset compressed pixels.  The two parsers below
// work on any bytes and never read outside [data, data + size).
#ifndef KESTRANE_FRAME_CBF_H
#define KESTRANE_FRAME_CBF_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace KT {

// The items of the "# " header lines, each present only when the file gave
// it, and the two dimension lines of the binary header that follow them.
struct MiniCbfHeader {
    // Header items counted as the reader always has: a date line 1,
    // Pixel_size 2, Beam_xy 2, each other known keyword 1.  The header is
    // complete at 13.
    int items = 0;
    bool complete() const { return items >= 13; }

    std::optional<std::string> date;  // first word, a blank, second word
    std::optional<float> pixelX;      // mm (the file gives metres)
    std::optional<float> pixelY;      // mm
    std::optional<float> exposureTime;
    std::optional<float> wavelength;
    std::optional<float> distance;  // mm (the file gives metres)
    std::optional<float> oscStart;
    std::optional<float> angleIncrement;
    std::optional<float> twoTheta;
    std::optional<int> oscillations;
    std::optional<std::string> oscAxis;  // "X," already turned into "phi"
    std::optional<float> beamX;          // in beamUnit
    std::optional<float> beamY;
    std::optional<std::string> beamUnit;

    // From the binary header, looked for only once the header is complete:
    // the fastest-varying dimension and the second one.
    std::optional<int> fastest;
    std::optional<int> second;
};

// Header words are cut to the buffers the format has always used: keywords
// and date words to 19 characters, the beam unit to 9.
constexpr std::size_t miniCbfWordLength = 19;
constexpr std::size_t miniCbfUnitLength = 9;

// Reads the header items from the first line that begins with "# " until the
// count of 13 is reached or the bytes end, then the dimension lines from the
// first line containing "X-Binary-Size-" on.
MiniCbfHeader parseMiniCbfHeader(const char* data, std::size_t size);

// The MIME header of the binary section.
struct MimeBinaryHeader {
    // The "--CIF-BINARY-FORMAT-SECTION--" line and the blank line that ends
    // the MIME header were both seen.
    bool found = false;
    // Offset of the first compressed byte: right after the blank line, and
    // after the binary start marker 0C 1A 04 D5 when the file has one.
    std::uint64_t dataOffset = 0;
    bool elementsSigned = false;  // a line mentioning "signed" (or "unsigned")
    std::string byteOrder;        // "LITTLE_ENDIAN", "BIG_ENDIAN" or ""
    std::optional<std::int64_t> binarySize;  // X-Binary-Size:
    std::optional<std::int64_t> elements;    // X-Binary-Number-of-Elements:
    std::optional<std::int64_t> padding;     // X-Binary-Size-Padding:
};

// Finds the binary section from the start of the bytes and reads its header.
// A blank line is a line feed alone or a carriage return and a line feed.
MimeBinaryHeader parseMimeBinaryHeader(const char* data, std::size_t size);

// The number of bytes that hold the first `count` values of a byte-offset
// stream (one byte per value, or the escape 0x80 and a 16-bit value, whose
// escape 0x8000 leads to a 32-bit value, whose escape 0x80000000 leads to a
// 64-bit one); nullopt when the bytes end before the values do.
std::optional<std::uint64_t> byteOffsetLength(const unsigned char* data, std::uint64_t size, std::uint64_t count);

// The longest run of whole values, at most `most` of them, at the start of
// the bytes of a byte-offset stream, and the bytes it takes.
struct ByteOffsetPrefix {
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
};
ByteOffsetPrefix byteOffsetPrefix(const unsigned char* data, std::uint64_t size, std::uint64_t most);

// The first line of a file, cut to 255 characters, tells a Pilatus mini-CBF
// (it names "PILATUS") from any other CBF file.
bool isMiniCbfFirstLine(const char* data, std::size_t size);

}  // namespace KT

#endif
