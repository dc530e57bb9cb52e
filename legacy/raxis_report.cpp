// The R-AXIS header report of the programs' build: every header field with
// its name, numbers in the file's byte order.
#include "legacy/raxis_report.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

namespace KT {

// Turns an R-AXIS header into a text report and decodes stored pixel values. printRaxisHeader
// writes the fields in a fixed order and has axisSection fill an array of records, which it then
// prints up to the first empty name. printRaxisSamplePixels works out three indices from the
// header's width and record count, and printSample bounds-checks each one before decodeRaxisPixel
// turns the value into a number. No state is kept between calls; the header supplies the numbers.
std::ostream& operator<<(std::ostream& out, const RaxisAxisRecord& record) {
    return out << record.name << ": start = " << record.start << ", end = " << record.end
               << ", offset = " << record.offset;
}

int swapValue16(int v) {
    unsigned int u = static_cast<unsigned int>(v);
    // Shifts bind tighter than &, so the right half is (u >> 8) & 0xFF. The upper 16 bits of v are
    // dropped and the result is 0 to 65535: 0x1234 gives 0x3412.
    return static_cast<int>((u & 0xFFu) << 8 | (u >> 8 & 0xFFu));
}

int swapValue32(int v) {
    unsigned int u = static_cast<unsigned int>(v);
    // Unsigned arithmetic makes u >> 24 bring in zeros even when v is negative. 0x12345678 becomes
    // 0x78563412.
    return static_cast<int>((u & 0xFFu) << 24 | (u & 0xFF00u) << 8 | (u >> 8 & 0xFF00u) | u >> 24);
}

float swapFloat(int bits) {
    std::int32_t swapped = swapValue32(bits);
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead. Bits 0x0000803F
    // swap to 0x3F800000, which is 1.0f.
    std::memcpy(&f, &swapped, sizeof f);
    return f;
}

int decodeRaxisPixel(const RaxisHeader& header, unsigned short v) {
    if (v <= 32767) return v;
    // With a ratio of 8, a stored 33000 gives (33000 - 32768) * 8 = 1856.
    float value = static_cast<float>(v - 32768) * header.floatAt(RaxisOffset::ratio);
    // Has to come before the range tests: comparisons with NaN are false, so it would reach the
    // cast, where the conversion is undefined. A stored 32768 with an infinite ratio is such a
    // case (0 times infinity).
    if (std::isnan(value)) return 0;
    // The bound is 2^31, which a float holds exactly; INT_MAX itself has no exact float, hence >=
    // and not >.
    if (value >= 2147483648.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// Size of the array printRaxisHeader passes in; the limits on count and scan index below rely on
// it.
const int axisRecords = 5;

// The axis records and the scan axis name, from the extended section or
// from the conventional one.
std::string axisSection(const RaxisHeader& h, RaxisAxisRecord* records) {
    if (h.intAt(RaxisOffset::extendedSection) != 0) {
        std::istringstream words(raxisAxisNamesText(h));
        std::vector<std::string> names;
        std::string word;
        while (words >> word) names.push_back(word);
        std::int32_t count = h.intAt(RaxisOffset::axisCount);
        // Only the upper end needs a limit: with a zero or negative count the loop does not run
        // and the records stay unnamed.
        if (count > axisRecords) count = axisRecords;
        for (std::int32_t i = 0; i < count; ++i) {
            std::size_t at = static_cast<std::size_t>(i);
            // Names and numbers are matched by position. A missing name leaves the record empty,
            // which ends the printed list there.
            records[i].name = at < names.size() ? names[at] : std::string();
            records[i].start = h.floatAt(RaxisOffset::axisStart + 4 * at);
            records[i].end = h.floatAt(RaxisOffset::axisEnd + 4 * at);
            records[i].offset = h.floatAt(RaxisOffset::axisOffset + 4 * at);
        }
        std::int32_t scan = h.intAt(RaxisOffset::scanAxis);
        // The index is tested against the array size, not the count; with 2 axes and index 3 the
        // record is still unnamed and the result is empty.
        return scan >= 0 && scan < axisRecords ? records[scan].name : std::string();
    }

    RaxisAxisRecord& omega = records[0];
    RaxisAxisRecord& chi = records[1];
    RaxisAxisRecord& phi = records[2];
    omega.name = "Omega";
    chi.name = "Chi";
    phi.name = "Phi";
    chi.start = chi.end = h.floatAt(RaxisOffset::chi);
    // The R-AXIS-CS scans omega; the others scan phi.
    const bool cs = h.textAt(RaxisOffset::deviceName, raxisWordRanges[0].first).find("R-AXIS-CS") != std::string::npos;
    // The header has one scan range and one fixed angle; these references send them to the right
    // axes while the printed order stays Omega, Chi, Phi.
    RaxisAxisRecord& scanned = cs ? omega : phi;
    RaxisAxisRecord& fixed = cs ? phi : omega;
    scanned.start = h.floatAt(RaxisOffset::phiStart);
    scanned.end = h.floatAt(RaxisOffset::phiEnd);
    scanned.offset = h.floatAt(RaxisOffset::datum);
    fixed.start = fixed.end = h.floatAt(RaxisOffset::fixedAngle);
    return cs ? "Omega" : "Phi";
}

}  // namespace

void printRaxisHeader(const RaxisHeader& h, std::ostream& out) {
    out << "Header information: " << std::endl;
    out << "   Wavelength: " << h.floatAt(RaxisOffset::wavelength) << std::endl;
    out << "   Exposure time: " << h.floatAt(RaxisOffset::exposureTime) << std::endl;
    out << "   Direct beam position: (" << h.floatAt(RaxisOffset::beamX) << "," << h.floatAt(RaxisOffset::beamY) << ")"
        << std::endl;
    out << "   Pixel information" << std::endl;
    out << "      size: (" << h.floatAt(RaxisOffset::pixelX) << "," << h.floatAt(RaxisOffset::pixelY) << ")"
        << std::endl;
    out << "      number: (" << h.intAt(RaxisOffset::width) << "," << h.intAt(RaxisOffset::height) << ")" << std::endl;
    out << "   Line information" << std::endl;
    out << "      total: " << h.intAt(RaxisOffset::recordCount) << std::endl;
    out << "      starting: " << h.intAt(RaxisOffset::firstLine) << std::endl;
    out << "   IP shape: " << (h.intAt(RaxisOffset::plateShape) == 1 ? "cylindrical" : "flat") << std::endl;
    const bool extended = h.intAt(RaxisOffset::extendedSection) != 0;
    out << "   Instrument axes (using " << (extended ? "extended" : "conventional") << " section of header):"
        << std::endl;

    // The default member values matter: records that axisSection leaves alone keep an empty name,
    // so the conventional section prints three.
    RaxisAxisRecord records[axisRecords];
    std::string scanAxis = axisSection(h, records);
    out << "      Scan axis: " << scanAxis << std::endl;
    for (const RaxisAxisRecord& record : records) {
        if (record.name.empty()) break;
        out << "      " << record << std::endl;
    }
    RaxisAxisRecord twoTheta, distance;
    twoTheta.name = "2Theta";
    twoTheta.start = twoTheta.end = h.floatAt(RaxisOffset::twoTheta);
    distance.name = "Distance";
    distance.start = distance.end = h.floatAt(RaxisOffset::cameraLength);
    out << "      " << twoTheta << std::endl;
    out << "      " << distance << std::endl;
}

void printRaxisHeader(const RaxisHeader& header) { printRaxisHeader(header, std::cout); }

namespace {

void printSample(std::ostream& out, const RaxisHeader& h, const unsigned short* pixels, std::size_t count,
                 std::int64_t index) {
    // The index can be negative: 100 pixels per row and 1 record put the middle pixel at 100 * (0
    // - 1) + 50 - 1 = -51.
    if (pixels && index >= 0 && static_cast<std::uint64_t>(index) < count)
        out << decodeRaxisPixel(h, pixels[index]);
    else
        out << "unavailable";
    out << std::endl;
}

}  // namespace

void printRaxisSamplePixels(const RaxisHeader& h, const unsigned short* pixels, std::size_t count, std::ostream& out) {
    // Held in 64 bits because a product such as 50000 * 50000 does not fit in an int.
    const std::int64_t nx = h.intAt(RaxisOffset::width);
    const std::int64_t n = h.intAt(RaxisOffset::recordCount);
    const std::int64_t s = h.intAt(RaxisOffset::firstLine);
    out << std::endl;
    out << "Sample pixel information: " << std::endl;
    out << "   First pixel (0," << s << ") in image = ";
    printSample(out, h, pixels, count, 0);
    out << "   Middle pixel (" << nx / 2 << "," << n / 2 + s << ") in image = ";
    printSample(out, h, pixels, count, nx * (n / 2 - 1) + nx / 2 - 1);
    out << "   Last pixel (" << nx << "," << n + s << ") in image = ";
    printSample(out, h, pixels, count, nx * n - 1);
}

void printRaxisSamplePixels(const RaxisHeader& h, const unsigned short* pixels) {
    const std::int64_t nx = h.intAt(RaxisOffset::width);
    const std::int64_t n = h.intAt(RaxisOffset::recordCount);
    // Both factors are tested, since two negative ones would give a positive product. A count of 0
    // makes all three pixels "unavailable".
    const std::size_t count = nx > 0 && n > 0 ? static_cast<std::size_t>(nx * n) : 0;
    printRaxisSamplePixels(h, pixels, count, std::cout);
}

std::string raxisUsage() {
    return "Heronry.exe image_filename\n\n"
           "image_filename : Filename of image to be read.\n";
}

}  // namespace KT
