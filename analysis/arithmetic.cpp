// Pixel-by-pixel arithmetic between two frames of the same size.  The result
// stays in this frame; values are unsigned 32-bit and wrap modulo 2^32.
#include <cstdint>

#include "frame/Kestrane"

namespace KT {

namespace {

// Checks both frames, then applies op(a, b) -> new a at every index.  The
// other frame may be this one: each pixel is read before it is written.
template <class Op>
void combine(unsigned int* image, int width, int height, std::uint64_t count, Kestrane* other, Op op) {
    if (!image) throw KestraneException("NULL image (this)");
    if (!other) throw KestraneException("NULL frame (other)");
    if (other->getWidth() != width) throw KestraneException("Images different width");
    if (other->getHeight() != height) throw KestraneException("Images different height");
    const unsigned int* pixels = other->getImage();
    for (std::uint64_t k = 0; k < count; ++k) image[k] = op(image[k], pixels[k]);
}

}  // namespace

void Kestrane::min(Kestrane* other) {
    combine(image, width, height, pixelCount(), other,
            [](unsigned int a, unsigned int b) { return b < a ? b : a; });
    originalImg = false;
}

void Kestrane::max(Kestrane* other) {
    combine(image, width, height, pixelCount(), other,
            [](unsigned int a, unsigned int b) { return b > a ? b : a; });
    originalImg = false;
}

void Kestrane::diff(Kestrane* other) {
    combine(image, width, height, pixelCount(), other, [](unsigned int a, unsigned int b) { return a - b; });
    originalImg = false;
}

void Kestrane::sum(Kestrane* other) {
    combine(image, width, height, pixelCount(), other, [](unsigned int a, unsigned int b) { return a + b; });
    originalImg = false;
}

}  // namespace KT
