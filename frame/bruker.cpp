// Bruker frames: the experiment header from the 96 header lines, and the
// pixels through the frame-file module (frame/bruker_frm.cpp).
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/Kestrane"
#include "frame/bruker_frm.h"
#include "frame/text_fields.h"

namespace KT {

namespace {

float floatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Pixel size in mm of the detector types of version-7 headers; 0 for a type
// that is not known.
float version7PixelSize(const string& type) {
    struct Entry {
        const char* name;
        float size;
    };
    static const Entry table[] = {
        {"MULTIWIRE", floatFromBits(0x3E579436)},      {"CCD-PXL-2K", floatFromBits(0x3E36CAB7)},
        {"CCD-PXL-L6000", floatFromBits(0x3E36CAB7)},  {"CCD-PXL-ARR", 0.3125f},
        {"CCD-PXL-L6500N", 0.3125f},                   {"CCD-PXL-l6500F", 0.3125f},
        {"CCD-PXL-KAF1500", 0.1953125f},               {"CCD-PXL-KAF", 0.1220703125f},
        {"CCD-PXL-KAF2", 0.1220703125f},               {"CCD-PXL-MSPD", 0.1220703125f},
        {"CCD-PXL", 0.1220703125f},                    {"CCD-LDI", floatFromBits(0x3DF5C2D0)},
    };
    for (const Entry& e : table)
        if (type == e.name) return e.size;
    return 0.0f;
}

// The 96 lines of a header block as the reader sees them: the first 79
// characters of each line, ending early at a NUL; a line of fewer than 10
// characters is "empty field", any other is reduced to its value (from the
// ninth character on).
std::vector<string> headerValues(const char* block) {
    std::vector<string> values;
    values.reserve(frmLineCount);
    for (int k = 0; k < frmLineCount; ++k) {
        const char* line = block + k * frmLineBytes;
        std::size_t length = 0;
        while (length < frmLineBytes - 1 && line[length] != '\0') ++length;
        if (length < 10)
            values.emplace_back("empty field");
        else
            values.emplace_back(line + 8, length - 8);
    }
    return values;
}

}  // namespace

void Kestrane::loadBrukerHeader() {
    int layout = 0, status = 0;
    int handle = frmOpen(filename.c_str(), 0, &layout, &status);
    if (status != 0 || (layout != 86 && layout != 100)) {
        if (handle >= 0) frmClose(handle);
        throw KestraneException("error opening Bruker file: " + filename);
    }
    char block[frmHeaderBytes];
    int count = 0;
    frmReadHeader(handle, block, &count);  // a short block reads as blank lines
    frmClose(handle);

    const std::vector<string> v = headerValues(block);

    int version = 0;
    scanInt(v[FrmLine::version], &version);
    scanInt(v[FrmLine::rows], &width);
    scanInt(v[FrmLine::cols], &height);
    float center[2];
    int centerCount = scanFloats(v[FrmLine::center], center, 2);
    if (centerCount > 0) beamX = center[0];
    if (centerCount > 1) beamY = center[1];
    float cm = 0;
    if (scanFloat(v[FrmLine::distance], &cm)) distance = cm * 10.0f;
    scanFloat(v[FrmLine::wavelength], &wavelength);

    // Pixel size: 10 / pixels per cm from version 8 on, the detector-type
    // table for version 7, unchanged before.
    const std::vector<string> detector = splitWords(v[FrmLine::detectorType]);
    if (version >= 8) {
        float perCm = 0;
        if (detector.size() >= 2 && scanFloat(detector[1], &perCm) && std::isfinite(perCm) && perCm > 0) {
            pixelX = pixelY = 10.0f / perCm;
        }
        // No usable pixels-per-cm number: the previous pixel sizes stay.
    } else if (version == 7) {
        pixelX = pixelY = version7PixelSize(detector.empty() ? string() : detector[0]);
    }
    beamX *= pixelX;
    beamY *= pixelY;

    scanFloat(v[FrmLine::start], &oscStart);
    float increment = 0;
    if (scanFloat(v[FrmLine::increment], &increment)) oscEnd = oscStart + increment;
    int axis = 0;
    if (scanInt(v[FrmLine::axis], &axis)) {
        static const char* const names[] = {"none", "2 theta", "omega", "phi", "chi"};
        oscAxis = axis >= 0 && axis <= 4 ? names[axis] : "unknown";
    }
    scanFloat(v[FrmLine::cumulative], &exposureTime);
    const std::vector<string> dateWords = splitWords(v[FrmLine::created]);
    date.clear();
    for (std::size_t i = 0; i < dateWords.size() && i < 2; ++i) date += (i ? " " : "") + dateWords[i];
    scanFloat(v[FrmLine::angles], &twoTheta);
    serialNo = "N/A";
    int wordOrder = 0;
    if (scanInt(v[FrmLine::wordOrder], &wordOrder)) bigEndian = wordOrder != 0;
    r[0] = 1, r[1] = 0, r[2] = 0;
    s[0] = 0, s[1] = 1, s[2] = 0;
    format = "BRUKER-FRAME";
    manufacturer = "BRUKER";
}

void Kestrane::loadBrukerImage() {
    loadBrukerHeader();
    // frmRead allocates the pixel array itself; the frame's own buffer is
    // made only when the file can fill it, so that a hostile size line does
    // not make us allocate what the file cannot hold ("bad size" and
    // "error allocating image" still come from allocateImage).
    std::uint64_t count = pixelCount();
    struct stat info;
    bool fits = true;
    if (count != 0 && ::stat(filename.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::uint64_t bytes = static_cast<std::uint64_t>(info.st_size);
        fits = bytes >= static_cast<std::uint64_t>(frmHeaderBytes) && bytes - frmHeaderBytes >= count;
    }
    if (count == 0 || fits)
        allocateImage();
    else
        releaseImage();

    // frmRead fills the frame's buffer when it is large enough (a series of
    // frames of one size), else makes its own array.
    char block[frmHeaderBytes];
    int* pixels = frmRead(filename.c_str(), block, image, imageCount);
    const bool ours = pixels && reinterpret_cast<unsigned int*>(pixels) == image;
    // The array has the size of frmRead's own reading of the header, which
    // can differ from width and height: a size line that the reader above
    // could not use (cut by a NUL, or a number in the last column) keeps the
    // size of an earlier frame, and the file may have changed in between.
    // Pixels of another size are not kept.
    if (pixels) {
        int rows = 0, cols = 0;
        frmImageSize(block, &rows, &cols);
        if (rows != width || cols != height) {
            std::printf("\a\nFRM2FRM-F-image size does not match the header: rows: %d cols: %d\n", rows, cols);
            std::fflush(stdout);
            if (!ours) frmFree(pixels);
            pixels = nullptr;
        }
    }
    if (ours && pixels) {
        imageCount = count;
        return;
    }
    // Without pixels (a failed read) the frame's own buffer goes as well.
    adoptImage(reinterpret_cast<unsigned int*>(pixels), count);
}

}  // namespace KT
