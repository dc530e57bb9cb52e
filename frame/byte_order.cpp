// Byte order: the host is taken to store the least significant byte first,
// and the byte reversal the big-endian readers need.
#include "frame/byte_order.h"

#include "frame/Kestrane"

namespace KT {

// Every platform the library is built for stores the least significant byte first.
bool machineBigEndian() { return false; }

void byteSwap(unsigned short* blob) {
    refuseNullPointer(blob, "byteSwap");
    *blob = reversed16(*blob);
}

void byteSwap(unsigned int* blob) {
    refuseNullPointer(blob, "byteSwap");
    *blob = reversed32(static_cast<std::uint32_t>(*blob));
}

void swapWords32(void* data, int byteCount) {
    if (!data || byteCount < 4) return;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    for (int i = 0; i < byteCount / 4; ++i) {
        std::uint32_t w;
        std::memcpy(&w, bytes + 4 * i, 4);
        w = reversed32(w);
        std::memcpy(bytes + 4 * i, &w, 4);
    }
}

}  // namespace KT
