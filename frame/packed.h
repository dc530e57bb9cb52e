// The packed image format of mar345 and older mar images: a text line
// "CCP4 packed image, X: %04d, Y: %04d" (or the same with "Quillon" in place
// of "CCP4") naming the image size, then a bit stream of pixel differences
// against a predicted value, in blocks of equal bit width.
//
// Every decoder is given the capacity of its output buffer (in values) and
// never writes past it, whatever the size line says.
#ifndef KESTRANE_FRAME_PACKED_H
#define KESTRANE_FRAME_PACKED_H

#include <cstddef>
#include <cstdio>

namespace KT {

// Rewind the file, find the size line and decode X * Y values (at most
// `capacity`) into the buffer, with 16-bit or 32-bit signed prediction.
// Answer 0 for a null file, else 1 (also when no size line was found: the
// buffer is then untouched).
int readPackedImage16(std::FILE* file, short* values, std::size_t capacity);
int readPackedImage32(std::FILE* file, int* values, std::size_t capacity);

// Decode x * y values (at most `capacity`) from the current file position.
void unpackImage16(std::FILE* file, int x, int y, short* values, std::size_t capacity);
void unpackImage32(std::FILE* file, int x, int y, int* values, std::size_t capacity);

// The same from bytes in memory; the stream reads as all-one bits past the
// end of the data.  Answer the number of values written.
std::size_t unpackBytes16(const unsigned char* data, std::size_t size, int x, int y, short* values,
                          std::size_t capacity);
std::size_t unpackBytes32(const unsigned char* data, std::size_t size, int x, int y, int* values,
                          std::size_t capacity);

// For the frame loader: find the size line and decode into unsigned pixels,
// with 16-bit prediction (each value taken as unsigned 16-bit, 0 to 65535)
// or 32-bit prediction.  Answer the number of values written (0 when the
// file holds no size line naming at least one pixel).
std::size_t readPackedPixels(std::FILE* file, unsigned int* values, std::size_t capacity, bool sixteenBit);

}  // namespace KT

#endif
