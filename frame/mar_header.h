// Headers of MAR frames: the MAR CCD header area, the mar345 image-plate
// header (a binary block and 64-byte keyword lines) and the older mar image
// header (a 124-byte block and 16-byte text fields).  The two image-plate
// records are shared with the header writers of the programs' build.
#ifndef KESTRANE_FRAME_MAR_HEADER_H
#define KESTRANE_FRAME_MAR_HEADER_H

#include <cstdio>

namespace KT {

// Byte offsets from the start of a MAR CCD file: a 4096-byte header (the
// first 1024 bytes a TIFF header) of 32-bit numbers in the order that
// byteOrder tells, and texts, then 16-bit pixels.  Distances, angles and
// times are stored in thousandths, pixel sizes in millionths of a
// millimetre and the wavelength in units of 0.00001.
namespace MarCcdOffset {
constexpr int headerBytes = 4096;
constexpr int area = 1024;  // the part of the header the reader takes: 3072 bytes
constexpr int areaBytes = 3072;
constexpr int mark = 1028;       // "MARCCD" (or "MMX")
constexpr int byteOrder = 1052;  // 1234 (little-endian) or 4321, in the file's order
constexpr int width = 1104;
constexpr int height = 1108;
constexpr int distance = 1664;
constexpr int beamX = 1668;
constexpr int beamY = 1672;
constexpr int exposureTime = 1680;
constexpr int startAngles = 1692;    // seven axes, in the order of rotationAxis
constexpr int startDistance = 1720;  // used when distance is 0
constexpr int endAngles = 1728;      // seven axes
constexpr int endDistance = 1752;    // used when both distances above are 0
constexpr int rotationAxis = 1756;   // 0 2 theta, 1 omega, 2 chi, 3 kappa, 4 phi, 5 delta, 6 gamma
constexpr int rotationRange = 1760;
constexpr int pixelX = 1796;
constexpr int pixelY = 1800;
constexpr int wavelength = 1932;
constexpr int dates = 2368;  // three texts of 32 bytes; the first not empty is the date
constexpr int dateBytes = 32;
}  // namespace MarCcdOffset

// The mar345 header in memory.  Text fields hold NUL-terminated strings; a
// longer value is cut to fit.
struct Mar345Header {
    int byteOrder;
    char version[8];
    char program[16];
    short scanner;      // scanner serial number
    short size;         // pixels per row
    char format;        // 0 image, 1 pck, 2 spiral
    char mode;          // 0 dose, 1 time
    int high;           // number of high-intensity pixels
    int pixels;         // total number of pixels
    int adcA, adcB;
    int addA, addB;
    int gap[8];
    float pixelLength, pixelHeight;  // micrometres
    float multiplier;
    float xCenter, yCenter;  // pixels
    float rOffset, tOffset;
    float gain;
    float time;  // exposure time
    float doseBegin, doseEnd, doseMin, doseMax, doseAverage, doseSigma;
    float wavelength;
    float distance;
    float resolution;
    float phiBegin, phiEnd, omegaBegin, omegaEnd;
    float twoTheta, chi;
    int phiOscillations, omegaOscillations, doseCount;
    char source[32];  // generator
    float kV, mA;
    char filter[32];  // monochromator
    float polarisation;
    float slitWidth, slitHeight;
    int valueMin, valueMax;
    float valueAverage, valueSigma;
    int histogramBegin, histogramEnd, histogramMax;
    char remark[56];
    char date[24];
};

// The 124-byte block at the start of an older mar image, stored as it is in
// memory (little-endian): ten integers, fifteen floats and a 24-character
// date (not necessarily NUL-terminated).
//   I0 pixels per row, I1 rows, I8 exposure time, F15/F16 pixel size x/y,
//   F17/F18 beam centre x/y, F19 wavelength, F20 distance, F21/F22 phi
//   start/end.  The whole header occupies 2 * I0 bytes.
struct OldMarHeader {
    int I0, I1, I2, I3, I4, I5, I6, I7, I8, I9;
    float F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24;
    char date[24];
};
static_assert(sizeof(OldMarHeader) == 124, "the older mar header block is 124 bytes");

// -1 the file cannot be opened; 0 not a MAR file; 1 mar345; 2 older mar
// image (only with ".pck" in the name); 9 MAR CCD.
int marImageType(const char* fileName);

Mar345Header mar345HeaderDefaults();
// The defaults overwritten by the file's binary block and keyword lines; a
// null file gives the defaults.  Reports bad values on standard error.
Mar345Header readMar345Header(std::FILE* file);
// The block, corrected from the text fields and for byte order; leaves the
// file at byte 2 * I0.  Reports problems on standard error.
OldMarHeader readOldMarHeader(std::FILE* file);

// For a non-empty word: 1 integer, 2 decimal, 0 neither.  Turns the white
// space it examines into blanks.
int numberKind(char* word);
// "INPUT ERROR at key ..." on standard error; type 1 integer expected,
// type 2 decimal expected.
void reportInputError(int type, const char* key, const char* word);
// Drops every white-space character; a word that would become empty is
// left as it was.
void removeBlanks(char* word);
// swapWords32, which the older header needs, lives in frame/byte_order.h.

}  // namespace KT

#endif
