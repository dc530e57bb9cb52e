#include "frame/Kestrane"

namespace KT {

// Every platform the library is built for stores the least significant byte first.
bool machineBigEndian() { return false; }

void byteSwap(unsigned short* blob) {
    refuseNullPointer(blob, "byteSwap");
    *blob = static_cast<unsigned short>((*blob >> 8) | (*blob << 8));
}

void byteSwap(unsigned int* blob) {
    refuseNullPointer(blob, "byteSwap");
    unsigned int v = *blob;
    *blob = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

}  // namespace KT
