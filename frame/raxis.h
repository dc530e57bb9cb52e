// The R-AXIS image-plate frame layout: a header record whose first 1400 bytes
// hold text fields and big-endian 32-bit numbers, then one record per row of
// big-endian 16-bit pixels.  Shared by the frame reader (frame/raxis.cpp) and
// the header report of the programs' build (legacy/raxis_report.cpp).
#ifndef KESTRANE_FRAME_RAXIS_H
#define KESTRANE_FRAME_RAXIS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/input_file.h"

namespace KT {

// Byte offsets of the fields in the 1400-byte header.
namespace RaxisOffset {
constexpr std::size_t deviceName = 0;
constexpr std::size_t date = 256;
constexpr std::size_t wavelength = 292;
constexpr std::size_t cameraLength = 344;
constexpr std::size_t plateShape = 448;  // 1 = cylindrical
constexpr std::size_t datum = 520;       // zero point of the conventional scan axis
constexpr std::size_t phiStart = 524;
constexpr std::size_t phiEnd = 528;
constexpr std::size_t exposureTime = 536;
constexpr std::size_t beamX = 540;  // pixels
constexpr std::size_t beamY = 544;
constexpr std::size_t fixedAngle = 548;  // omega or phi of the conventional section
constexpr std::size_t chi = 552;
constexpr std::size_t twoTheta = 556;
constexpr std::size_t width = 768;
constexpr std::size_t height = 772;
constexpr std::size_t pixelX = 776;
constexpr std::size_t pixelY = 780;
constexpr std::size_t recordLength = 784;
constexpr std::size_t recordCount = 788;
constexpr std::size_t firstLine = 792;
constexpr std::size_t ratio = 800;  // scale of pixel values of 32768 and above
constexpr std::size_t xReversed = 832;
constexpr std::size_t yReversed = 836;
constexpr std::size_t xReversedAgain = 840;  // 1 reverses x once more
constexpr std::size_t extendedSection = 852;
constexpr std::size_t axisCount = 856;
constexpr std::size_t axisStart = 920;   // 5 floats
constexpr std::size_t axisEnd = 940;     // 5 floats
constexpr std::size_t axisOffset = 960;  // 5 floats
constexpr std::size_t scanAxis = 980;
constexpr std::size_t axisNames = 984;
}  // namespace RaxisOffset

// Byte ranges (first, last) of the 32-bit numbers in the header.
struct RaxisWordRange {
    std::size_t first;
    std::size_t last;
};
extern const RaxisWordRange raxisWordRanges[9];

// The first 1400 bytes of an R-AXIS header record.  After swapRaxisHeader the
// numbers are in host order and can be read with intAt / floatAt.
struct RaxisHeader {
    static constexpr std::size_t size = 1400;
    unsigned char bytes[size];

    // The 32-bit word at offset (0 when it does not lie inside the header).
    std::int32_t intAt(std::size_t offset) const;
    float floatAt(std::size_t offset) const;
    // The text at offset up to its NUL, at most maxLength characters and
    // never past the end of the header.
    std::string textAt(std::size_t offset, std::size_t maxLength) const;
};

// Reverses the byte order of every 32-bit word in the numeric ranges,
// leaving the text fields as they are.
void swapRaxisHeader(RaxisHeader& header);

// The axis names text at 984: up to its NUL, at most 39 characters.
std::string raxisAxisNamesText(const RaxisHeader& header);
// The axis names as the reader takes them: split at blanks and commas, at
// most five names, each cut to its first nine characters.
std::vector<std::string> raxisAxisNames(const RaxisHeader& header);

// Reads the 1400 header bytes, swaps the numbers and skips the rest of the
// header record (nothing when the record length is below 1400).  False when
// a read or the skip fails.
bool readRaxisHeaderRecord(InputFile& in, RaxisHeader& header);

// At the stream's position (the start of the file): the header record into a buffer of its own,
// then record count x record length bytes (rounded down to an even number)
// into pixels, which holds capacity values, each value's bytes swapped.
// False when a read fails, when the count or the length is negative, or when
// the records would not fit into the buffer (nothing is read then).
bool readRaxisPixels(InputFile& in, unsigned short* pixels, std::size_t capacity);
// The same without the swap: the stored bytes into pixels (room for
// capacity 16-bit values); *values gets the number of values read.
bool readRaxisPixelBytes(InputFile& in, unsigned char* pixels, std::size_t capacity, std::size_t* values);

}  // namespace KT

#endif
