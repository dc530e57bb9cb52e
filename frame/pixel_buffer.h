// The one way the readers make a pixel array and widen narrow pixels into it.
#ifndef KESTRANE_FRAME_PIXEL_BUFFER_H
#define KESTRANE_FRAME_PIXEL_BUFFER_H

#include <cstdint>

namespace KT {

// An array of count 32-bit pixels (made with new[], contents not cleared),
// with huge pages asked for; null when the memory is not there.
unsigned int* newPixelBuffer(std::uint64_t count);

// Widens count unsigned little-endian values of bytesPerValue bytes (1 or 2;
// 2-byte values big-endian when swap is set) into out, forwards a block at a
// time.  The narrow values may lie in the same array as out, from byte
// (4 - bytesPerValue) * count on: a block is copied out before its widened
// values land, and those never reach the bytes of a later block.  So a reader
// reads its pixels straight into the top of the frame's buffer and widens
// them there, with no second buffer.
void widenPixels(const unsigned char* narrow, int bytesPerValue, bool swap, std::uint64_t count, unsigned int* out);

// Reads count values of bytesPerValue bytes (1 or 2) from byte offset of the
// file fd, a cache-sized piece at a time, and widens each piece into out
// (2-byte values big-endian when swap is set): out is written once and the
// narrow values never touch it.  Returns the values read, fewer than count
// when the file ends early or a read fails.
std::uint64_t readWidenedPixels(int fd, std::uint64_t offset, int bytesPerValue, bool swap, std::uint64_t count,
                                unsigned int* out);

}  // namespace KT

#endif
