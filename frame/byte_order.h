// Numbers stored in a file's byte order, read from raw bytes, and byte
// reversal of whole arrays.  Inline: the readers call them once per pixel
// or table entry.  (The one-value byteSwap overloads of the chief header
// are built on these.)
#ifndef KESTRANE_FRAME_BYTE_ORDER_H
#define KESTRANE_FRAME_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace KT {

// The unsigned value of the `bytes` bytes (1 to 8) at `at`, least
// significant byte first.
inline std::uint64_t readLittleEndian(const unsigned char* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

// The same, sign-extended from its stored width.
inline std::int64_t readLittleEndianSigned(const unsigned char* at, int bytes) {
    const std::uint64_t sign = std::uint64_t(1) << (8 * bytes - 1);
    return static_cast<std::int64_t>((readLittleEndian(at, bytes) ^ sign) - sign);
}

// A 32-bit word as it lies in memory (the host's order, little-endian).
inline std::int32_t readHostWord32(const unsigned char* at) {
    std::int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

inline std::uint16_t reversed16(std::uint16_t v) { return static_cast<std::uint16_t>(v << 8 | v >> 8); }

inline std::uint32_t reversed32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

inline std::int32_t reversed32(std::int32_t v) {
    return static_cast<std::int32_t>(reversed32(static_cast<std::uint32_t>(v)));
}

// Reverses the two bytes of each of count 16-bit values.
inline void swapWords16(std::uint16_t* values, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) values[i] = reversed16(values[i]);
}

// Reverses the four bytes of each of byteCount / 4 words.
void swapWords32(void* data, int byteCount);

}  // namespace KT

#endif
