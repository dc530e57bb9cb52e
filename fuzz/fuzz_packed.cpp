// The packed-image decoder on any bytes: byte 0 picks 16-bit (even) or
// 32-bit (odd) prediction, bytes 1 and 2 give X and Y, the rest is the
// stream.  The output buffer is a little smaller than X * Y, so the
// capacity bound is exercised as well.
#include <cstdint>
#include <vector>

#include "frame/packed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool sixteen = data[0] % 2 == 0;
    const int x = data[1], y = data[2];
    const std::size_t count = static_cast<std::size_t>(x) * static_cast<std::size_t>(y);
    const std::size_t capacity = count > 5 ? count - 5 : count;
    if (sixteen) {
        std::vector<short> out(capacity);
        KT::unpackBytes16(data + 3, size - 3, x, y, out.data(), out.size());
    } else {
        std::vector<int> out(capacity);
        KT::unpackBytes32(data + 3, size - 3, x, y, out.data(), out.size());
    }
    return 0;
}
