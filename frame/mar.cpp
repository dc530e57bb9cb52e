// Loading a whole MAR frame: raw 16-bit pixels after the 4096-byte header of
// a MAR CCD frame, or the packed image of a mar345 or older mar image.
#include <algorithm>

#include "frame/Kestrane"
#include "frame/input_file.h"
#include "frame/mar_header.h"
#include "frame/packed.h"

namespace KT {

namespace {

// The densest packed stream spends a 6-bit block header on 128 pixels of
// difference 0, so a file of n bytes holds at most n * 8 * 128 / 6 pixels.
bool packedFileCanHold(std::uint64_t fileSize, std::uint64_t pixels) {
    return pixels * 3 <= fileSize * 512 + 127 * 3;
}

}  // namespace

void Kestrane::loadMarImage() {
    loadMarHeader();
    if (marImageType(filename.c_str()) == 9) {
        // Checks that the file holds all the pixels before allocating.
        loadRawPixels(MarCcdOffset::headerBytes);
        return;
    }

    const std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening packed image");
    // A header naming far more pixels than the file could encode is refused
    // before the buffer is allocated.
    if (!packedFileCanHold(in.size(), count)) throw KestraneException("error reading packed image");
    allocateImage();

    // Square frames are decoded with 16-bit prediction, the others with
    // 32-bit prediction.  A file without a size line holds no pixels at all:
    // it is refused rather than shown as a frame of zeros.  A stream cut
    // short still decodes (a frame being written can be shown); pixels that
    // a line naming fewer pixels than the frame header does not reach are 0.
    std::size_t written = readPackedPixels(in.handle(), image, count, width == height);
    std::fill(image + written, image + count, 0u);
    if (written == 0) throw KestraneException("no packed image in " + filename);
}

}  // namespace KT
