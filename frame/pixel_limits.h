// How many pixels a frame may hold, and whether a size fits a buffer.
#ifndef KESTRANE_FRAME_PIXEL_LIMITS_H
#define KESTRANE_FRAME_PIXEL_LIMITS_H

#include <cstdint>

namespace KT {

// The largest pixel buffer a frame (or a picture made from one) may have:
// 2^31 - 1 pixels, so that every pixel index fits an int.
constexpr std::uint64_t maxFramePixels = 2147483647u;

// Whether a width x height frame lies inside a buffer of `held` pixels.  A
// size of 0 (either side below 1) names no pixel and fits any buffer.
// width and height can change after the buffer is made (setWidth,
// setHeight, a failed load), so code that walks the buffer by the size
// asks this first.
inline bool sizeFitsBuffer(int width, int height, std::uint64_t held) {
    return width <= 0 || height <= 0 ||
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= held;
}

}  // namespace KT

#endif
