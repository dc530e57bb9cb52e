// A readable report of an R-AXIS header and of three sample pixels, the
// decoding of pixel values of 32768 and above, and the usage text of the
// stand-alone reader built from them.  Carried only by the programs' build.
#ifndef KESTRANE_LEGACY_RAXIS_REPORT_H
#define KESTRANE_LEGACY_RAXIS_REPORT_H

#include <cstddef>
#include <iosfwd>
#include <string>

#include "frame/raxis.h"

namespace KT {

// One goniometer axis of the report; an empty name marks an unused record.
struct RaxisAxisRecord {
    double start = 0;
    double end = 0;
    double offset = 0;
    std::string name;
};

// name, ": start = ", start, ", end = ", end, ", offset = ", offset
std::ostream& operator<<(std::ostream& out, const RaxisAxisRecord& record);

// The low 16 bits of v with their two bytes exchanged.
int swapValue16(int v);
// v with its four bytes in reverse order.
int swapValue32(int v);
// The float whose bit pattern is bits with its four bytes reversed.
float swapFloat(int bits);

// v when v <= 32767, else (v - 32768) times the header's ratio (the float at
// 800), truncated toward zero; a product outside the range of int is held at
// its nearest end, and one that is not a number gives 0.
int decodeRaxisPixel(const RaxisHeader& header, unsigned short v);

// The header report, on standard output or on the given stream.  The header
// is one read (and swapped) by readRaxisHeaderRecord.
void printRaxisHeader(const RaxisHeader& header);
void printRaxisHeader(const RaxisHeader& header, std::ostream& out);

// The first, middle and last pixel, decoded.  pixels holds the values of
// readRaxisPixels; the two-argument form takes it to hold (pixels per row) x
// (record count) values, the other form count values.  A pixel that does not
// lie inside the buffer is reported as "unavailable".
void printRaxisSamplePixels(const RaxisHeader& header, const unsigned short* pixels);
void printRaxisSamplePixels(const RaxisHeader& header, const unsigned short* pixels, std::size_t count,
                            std::ostream& out);

// "Heronry.exe image_filename\n\nimage_filename : Filename of image to be read.\n"
std::string raxisUsage();

}  // namespace KT

#endif
