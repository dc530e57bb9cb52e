// The CBF "byte_offset" compression of integer arrays, decoded.
//
// Each value is the one before it (0 before the first) plus a signed
// difference, stored little-endian in the fewest bytes of these that hold
// it: one byte; else the byte 0x80 and two bytes; else 0x80, 0x8000 and four
// bytes; else 0x80, 0x8000, 0x80000000 and eight bytes.  So 0x80 never
// stands as a one-byte difference, nor 0x8000 as a two-byte one, nor
// 0x80000000 as a four-byte one.
//
// Values are kept as 32-bit elements are, modulo 2^32 (an eight-byte
// difference counts by its low 32 bits), for signed and unsigned elements
// alike: the byte order of the binary header does not change the stream,
// which is little-endian by definition.
#ifndef KESTRANE_FRAME_BYTE_OFFSET_H
#define KESTRANE_FRAME_BYTE_OFFSET_H

#include <cstdint>

namespace KT {

// Where a decode stopped: the values written and the bytes they took.
struct ByteOffsetDecoded {
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
};

// Decodes whole differences from [data, data + size), at most `most` of them,
// into out (room for `most` values), each value the running sum starting
// from *running, which is left at the last value.  A difference whose bytes
// do not all lie inside the data ends the decode before it: nothing past
// data + size is read and nothing past out + most is written.  With
// clipNegative, a value that is negative as a signed 32-bit number is
// stored as 0 (the running sum goes on from the value itself).
ByteOffsetDecoded decodeByteOffset(const unsigned char* data, std::uint64_t size, std::uint64_t most,
                                   std::uint32_t* running, bool clipNegative, unsigned int* out);

}  // namespace KT

#endif
