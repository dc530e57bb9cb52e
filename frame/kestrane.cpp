// The frame object: defaults, re-initialisation, accessors and pixel access.
#include <cstring>
#include <new>

#include "frame/Kestrane"
#include "frame/input_file.h"
#include "frame/pixel_limits.h"

namespace KT {

Kestrane::Kestrane() : gainXValue(0), gainYValue(0), image(nullptr), r(nullptr), s(nullptr), p(nullptr), imageCount(0) {
    constructor();
}

// The delegated constructor has completed, so if load throws the destructor
// runs and frees what the half-loaded frame holds.
Kestrane::Kestrane(const char* filename) : Kestrane() { load(filename); }

Kestrane::~Kestrane() {
    delete[] image;
    delete[] r;
    delete[] s;
    delete[] p;
}

void Kestrane::constructor() {
    std::memset(rawHeader, 0, sizeof rawHeader);
    headerBytes = 0;
    bigEndian = false;
    width = 0;
    height = 0;
    beamX = beamY = 0;
    distance = wavelength = twoTheta = 0;
    oscStart = oscEnd = 0;
    pixelX = pixelY = 0;
    date.clear();
    oscAxis.clear();
    serialNo = "unknown";
    exposureTime = 0;
    // Pointers handed out by getImage() end here in any case; releasing the
    // buffer (rather than only forgetting it) keeps a reset frame from leaking.
    delete[] image;
    image = nullptr;
    imageCount = 0;
    delete[] r;
    delete[] s;
    delete[] p;
    r = new float[3]();
    s = new float[3]();
    p = new float[3]();
    originalImg = true;
    warning = false;
    message.clear();
    format.clear();
    manufacturer.clear();
    filename.clear();
}

void Kestrane::constructor(const char* fileName) {
    constructor();
    load(fileName);
}

void Kestrane::destructor() {
    delete[] image;
    image = nullptr;
    imageCount = 0;
    constructor();
}

int Kestrane::getWidth() { return width; }
int Kestrane::getHeight() { return height; }
void Kestrane::setWidth(int w) { width = w; }
void Kestrane::setHeight(int h) { height = h; }
float Kestrane::getBeamX() { return beamX; }
float Kestrane::getBeamY() { return beamY; }
float Kestrane::getWavelength() { return wavelength; }
float Kestrane::getDistance() { return distance; }
float Kestrane::getTwoTheta() { return twoTheta; }
float Kestrane::getOscStart() { return oscStart; }
float Kestrane::getOscEnd() { return oscEnd; }
float Kestrane::getPixelX() { return pixelX; }
float Kestrane::getPixelY() { return pixelY; }
float Kestrane::getExposureTime() { return exposureTime; }
void Kestrane::setBeamX(float v) { beamX = v; }
void Kestrane::setBeamY(float v) { beamY = v; }
void Kestrane::setWavelength(float v) { wavelength = v; }
void Kestrane::setDistance(float v) { distance = v; }
void Kestrane::setTwoTheta(float v) { twoTheta = v; }
void Kestrane::setOscStart(float v) { oscStart = v; }
void Kestrane::setOscEnd(float v) { oscEnd = v; }
void Kestrane::setPixelX(float v) { pixelX = v; }
void Kestrane::setPixelY(float v) { pixelY = v; }
void Kestrane::setExposureTime(float v) { exposureTime = v; }
bool Kestrane::getWarning() { return warning; }
float* Kestrane::getR() { return r; }
float* Kestrane::getS() { return s; }
float* Kestrane::getP() { return p; }
int Kestrane::gainX() { return gainXValue; }
int Kestrane::gainY() { return gainYValue; }

const char* Kestrane::getMessage() { return message.c_str(); }
const char* Kestrane::getOscAxis() { return oscAxis.c_str(); }
const char* Kestrane::getFormat() { return format.c_str(); }
const char* Kestrane::getManufacturer() { return manufacturer.c_str(); }
const char* Kestrane::getFilename() { return filename.c_str(); }
const char* Kestrane::getSerialNo() { return serialNo.c_str(); }
const char* Kestrane::getDate() { return date.c_str(); }
void Kestrane::setOscAxis(const char* name) { oscAxis = name ? name : ""; }

unsigned int* Kestrane::getImage() {
    if (!image) throw KestraneException("image is NULL");
    return image;
}

bool Kestrane::isOriginalImg() {
    if (!image) throw KestraneException("image is NULL");
    return originalImg;
}

int Kestrane::getPixelAt(int x, int y) {
    if (x < 0 || x >= width || y < 0 || y >= height)
        throw KestraneException("getPixelAt: Wrong coordinates");
    // A size without a buffer (setWidth/setHeight, or a failed read) has nothing to read.
    if (!image) throw KestraneException("image is NULL");
    // width and height may have been changed since the buffer was made.
    const std::uint64_t index = static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width);
    if (index >= imageCount) throw KestraneException("getPixelAt: Wrong coordinates");
    return static_cast<int>(image[index]);
}

void Kestrane::setImage(unsigned int* copy) {
    std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    if (!copy) throw KestraneException("image is NULL");
    // The pixels handed to setImage are most often the frame's own buffer
    // (getImage()), which holds imageCount values: a size grown since it was
    // made (setWidth, setHeight, a failed load of a larger frame) would read
    // past it.  Without a buffer the caller's array is taken to match
    // width x height.
    if (image && !sizeFitsBuffer(width, height, imageCount)) throw KestraneException("wrong size");
    unsigned int* fresh = new (std::nothrow) unsigned int[count];
    if (!fresh) throw KestraneException("error allocating image");
    std::memcpy(fresh, copy, count * sizeof(unsigned int));
    delete[] image;
    image = fresh;
    imageCount = count;
    originalImg = false;
}

#ifndef KESTRANE_PROGRAMS_BUILD
void Kestrane::regenerateHeader() {}
#endif

}  // namespace KT
