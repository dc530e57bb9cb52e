// Pixel-by-pixel arithmetic between two frames of the same size.  The result
// stays in this frame; values are unsigned 32-bit and wrap modulo 2^32.
#include <cstdint>

#include "frame/Kestrane"
#include "frame/pixel_limits.h"

namespace KT {

namespace {

// Checks both frames, then applies op(a, b) -> new a at every index.  The
// other frame may be this one: each pixel is read before it is written.
// held and otherHeld are the pixel counts of the two buffers: a size changed
// after the buffer was made (setWidth, setHeight, a failed load) may name
// more pixels than a buffer holds.
template <class Op>
void combine(unsigned int* image, int width, int height, std::uint64_t held, Kestrane* other,
             std::uint64_t otherHeld, Op op) {
    if (!image) throw KestraneException("NULL image (this)");
    if (!other) throw KestraneException("NULL frame (other)");
    if (other->getWidth() != width) throw KestraneException("Images different width");
    if (other->getHeight() != height) throw KestraneException("Images different height");
    const unsigned int* pixels = other->getImage();
    std::uint64_t count = 0;
    if (width > 0 && height > 0) count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (!sizeFitsBuffer(width, height, held) || !sizeFitsBuffer(width, height, otherHeld))
        throw KestraneException("wrong size");
    for (std::uint64_t k = 0; k < count; ++k) image[k] = op(image[k], pixels[k]);
}

}  // namespace

void Kestrane::min(Kestrane* other) {
    combine(image, width, height, imageCount, other, other ? other->imageCount : 0,
            [](unsigned int a, unsigned int b) { return b < a ? b : a; });
    originalImg = false;
}

void Kestrane::max(Kestrane* other) {
    combine(image, width, height, imageCount, other, other ? other->imageCount : 0,
            [](unsigned int a, unsigned int b) { return b > a ? b : a; });
    originalImg = false;
}

void Kestrane::diff(Kestrane* other) {
    combine(image, width, height, imageCount, other, other ? other->imageCount : 0,
            [](unsigned int a, unsigned int b) { return a - b; });
    originalImg = false;
}

void Kestrane::sum(Kestrane* other) {
    combine(image, width, height, imageCount, other, other ? other->imageCount : 0,
            [](unsigned int a, unsigned int b) { return a + b; });
    originalImg = false;
}

}  // namespace KT
