// Frame members and helpers that only the programs' build of the library
// carries: name setters, pixel addresses, copying one frame into another,
// rewriting the SMV header values, and two numeric helpers.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "frame/Kestrane"
#include "frame/text_fields.h"

namespace KT {

void Kestrane::setFormat(string newFormat) { format = newFormat; }

void Kestrane::setFilename(string newFilename) { filename = newFilename; }

unsigned int* Kestrane::pixelPointer(int index) {
    if (!image) throw KestraneException("NULL image");
    const std::int64_t count = static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
    if (index < 0 || index >= count) throw KestraneException("out of range");
    return image + index;
}

Kestrane* Kestrane::copyFrom(Kestrane* other) {
    // Copying a frame into itself would release the very pixels it copies.
    if (other == this) return this;
    if (!other) throw KestraneException("NULL frame");

    releaseImage();
    constructor();

    width = other->width;
    height = other->height;
    beamX = other->beamX;
    beamY = other->beamY;
    distance = other->distance;
    wavelength = other->wavelength;
    twoTheta = other->twoTheta;
    oscStart = other->oscStart;
    oscEnd = other->oscEnd;
    pixelX = other->pixelX;
    pixelY = other->pixelY;
    oscAxis = other->oscAxis;
    originalImg = other->isOriginalImg();  // a source without pixels stops here
    format = other->format;
    filename = other->filename;
    manufacturer = other->manufacturer;

    // A size that has no buffer ends the copy quietly, without pixels.
    try {
        const unsigned int* source = other->getImage();
        const std::uint64_t held = other->imageCount;
        allocateImage();
        // The source's size may have been changed after its pixels were
        // made: copy what its buffer holds and leave the rest 0.
        const std::uint64_t count = pixelCount();
        const std::uint64_t copied = held < count ? held : count;
        std::memcpy(image, source, static_cast<std::size_t>(copied) * sizeof(unsigned int));
        std::memset(image + copied, 0, static_cast<std::size_t>(count - copied) * sizeof(unsigned int));
    } catch (KestraneException&) {
        releaseImage();
    }
    return this;
}

int Kestrane::regenerateHeader() {
    // The four values the frame may have changed since the file was read,
    // under their keywords as a file writes them.
    struct Current {
        const char* key;
        float value;
    };
    const Current current[] = {
        {"beam_center_x", beamX},
        {"beam_center_y", beamY},
        {"wavelength", wavelength},
        {"distance", distance},
    };

    std::size_t length = 2;  // "{\n"
    for (const string& key : headerKeys) {
        const string normalised = normaliseKey(key);
        auto entry = headerMap.find(normalised);
        for (const Current& c : current) {
            if (key != c.key || entry == headerMap.end()) continue;
            float stored = 0;
            // A value that is not a number is out of date as well.
            if (!scanFloat(entry->second, &stored) ||
                std::fabs(static_cast<double>(stored) - static_cast<double>(c.value)) > 0.0001) {
                char text[64];
                std::snprintf(text, sizeof text, "%f", static_cast<double>(c.value));
                entry->second = text;
            }
        }
        const std::size_t valueLength = entry == headerMap.end() ? 0 : entry->second.size();
        length += key.size() + 1 + valueLength + 2;  // key "=" value ";\n"
    }
    length += 2;  // "}\n"
    return length > 2147483647u ? 2147483647 : static_cast<int>(length);
}

float resolutionAtRadius(float radius, float distance, float wavelength) {
    if (distance < 1) return 0;
    const double angle = std::atan(static_cast<double>(radius) / static_cast<double>(distance));
    if (angle < 0.0001) return 0;
    return static_cast<float>(wavelength / (2 * std::sin(angle / 2)));
}

namespace {
// Truncation toward zero into an int; values beyond the int range stop at
// its ends and NaN gives 0, where a plain conversion would be undefined.
int truncateToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(x);
}
}  // namespace

int roundHalfAway(double x) {
    const double t = std::trunc(x);
    if (t == x) return truncateToInt(t);
    return truncateToInt(x > 0 ? x + 0.5 : x - 0.5);
}

}  // namespace KT
