// Oxford Diffraction (CrysAlis) frames: the byte-difference pixel decoder,
// kept apart from the file reader so that it can be driven from bytes alone.
#ifndef KESTRANE_FRAME_OXFORD_H
#define KESTRANE_FRAME_OXFORD_H

#include <cstddef>

namespace KT {

// Decodes compressed Oxford pixel data.  data holds size bytes laid out as
// pixels difference bytes, then overflow16 little-endian signed 16-bit
// values, then overflow32 little-endian signed 32-bit values.  A byte of 254
// takes the next 16-bit value as its difference, 255 the next 32-bit value,
// any other byte b the difference b - 127; each pixel is the one before plus
// its difference (the first counts from 0), and a result below 0 becomes 0
// (one above 2^32 - 1 becomes 2^32 - 1, and the next pixel counts from there).  A 254 or 255 whose table is used
// up, or that the data do not hold, gives the difference 0.  Writes at most
// capacity values to out and decodes no more difference bytes than data
// holds; returns the number of pixels written.  data and out must not overlap.
std::size_t decodeOxfordPixels(const unsigned char* data, std::size_t size, std::size_t pixels,
                               std::size_t overflow16, std::size_t overflow32, unsigned int* out,
                               std::size_t capacity);

}  // namespace KT

#endif
