// Rigaku R-AXIS image-plate frames in their own binary layout.
#include "frame/raxis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/Kestrane"
#include "frame/byte_order.h"
#include "frame/pixel_buffer.h"

namespace KT {

const RaxisWordRange raxisWordRanges[9] = {{52, 75},   {88, 91},   {292, 295}, {316, 319}, {344, 355},
                                           {448, 455}, {520, 563}, {768, 811}, {832, 983}};

std::int32_t RaxisHeader::intAt(std::size_t offset) const {
    if (offset > size - 4) return 0;
    std::int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

float RaxisHeader::floatAt(std::size_t offset) const {
    if (offset > size - 4) return 0;
    float v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

std::string RaxisHeader::textAt(std::size_t offset, std::size_t maxLength) const {
    if (offset >= size) return std::string();
    std::size_t limit = size - offset < maxLength ? size - offset : maxLength;
    const unsigned char* start = bytes + offset;
    const void* nul = std::memchr(start, 0, limit);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - start) : limit;
    return std::string(reinterpret_cast<const char*>(start), length);
}

void swapRaxisHeader(RaxisHeader& header) {
    for (const RaxisWordRange& range : raxisWordRanges)
        for (std::size_t at = range.first; at + 3 <= range.last; at += 4) {
            unsigned char* w = header.bytes + at;
            std::swap(w[0], w[3]);
            std::swap(w[1], w[2]);
        }
}

std::string raxisAxisNamesText(const RaxisHeader& header) { return header.textAt(RaxisOffset::axisNames, 39); }

std::vector<std::string> raxisAxisNames(const RaxisHeader& header) {
    std::vector<std::string> names;
    std::string text = raxisAxisNamesText(header);
    std::size_t at = 0;
    while (names.size() < 5) {
        at = text.find_first_not_of(" ,", at);
        if (at == std::string::npos) break;
        std::size_t end = text.find_first_of(" ,", at);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(at, end - at < 9 ? end - at : 9));
        at = end;
    }
    return names;
}

bool readRaxisHeaderRecord(InputFile& in, RaxisHeader& header) {
    if (!in.readExact(header.bytes, RaxisHeader::size)) return false;
    swapRaxisHeader(header);
    std::int32_t recordLength = header.intAt(RaxisOffset::recordLength);
    if (recordLength > static_cast<std::int32_t>(RaxisHeader::size)) {
        std::uint64_t rest = static_cast<std::uint64_t>(recordLength) - RaxisHeader::size;
        // A seek past the end would succeed; a header record the file does not
        // hold is a failed read.
        if (in.size() < in.position() + rest || !in.skip(rest)) return false;
    }
    return true;
}

bool readRaxisPixelBytes(InputFile& in, unsigned char* pixels, std::size_t capacity, std::size_t* values) {
    *values = 0;
    RaxisHeader header;
    if (!readRaxisHeaderRecord(in, header)) return false;
    std::uint64_t bytes = 0;
    if (!multiplySize(header.intAt(RaxisOffset::recordCount), header.intAt(RaxisOffset::recordLength), 1, &bytes))
        return false;
    bytes &= ~static_cast<std::uint64_t>(1);
    if (bytes / 2 > capacity) return false;
    if (bytes == 0) return true;
    if (!pixels || !in.readExact(pixels, static_cast<std::size_t>(bytes))) return false;
    *values = static_cast<std::size_t>(bytes / 2);
    return true;
}

bool readRaxisPixels(InputFile& in, unsigned short* pixels, std::size_t capacity) {
    std::size_t values = 0;
    if (!readRaxisPixelBytes(in, reinterpret_cast<unsigned char*>(pixels), capacity, &values)) return false;
    swapWords16(pixels, values);  // the file is big-endian
    return true;
}

namespace {

// What a whole load reads: the header record (at least the 1400 header
// bytes), then record count records, rounded down to whole 16-bit values.
// False when the counts are negative or their product does not fit.
bool raxisReadSizes(const RaxisHeader& header, std::uint64_t* headerRecord, std::uint64_t* records) {
    const std::int32_t recordLength = header.intAt(RaxisOffset::recordLength);
    if (!multiplySize(header.intAt(RaxisOffset::recordCount), recordLength, 1, records)) return false;
    *records &= ~static_cast<std::uint64_t>(1);
    *headerRecord =
        recordLength > static_cast<std::int32_t>(RaxisHeader::size) ? static_cast<std::uint64_t>(recordLength) : RaxisHeader::size;
    return true;
}

// Fewer records than rows leave the missing rows 0, but records that fill
// less than half of the frame (two bytes a pixel) do not make one: such a
// header, a small file naming a frame of gigabytes, is refused before the
// buffer is allocated.
bool raxisRecordsFillHalfTheFrame(std::uint64_t recordBytes, std::uint64_t pixels) { return recordBytes >= pixels; }

}  // namespace

void Kestrane::loadRaxisHeader() {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening RAXIS file: " + filename);
    RaxisHeader h;
    if (!readRaxisHeaderRecord(in, h)) throw KestraneException("error reading RAXIS file: " + filename);

    width = h.intAt(RaxisOffset::width);
    height = h.intAt(RaxisOffset::height);
    pixelX = h.floatAt(RaxisOffset::pixelX);
    pixelY = h.floatAt(RaxisOffset::pixelY);
    distance = h.floatAt(RaxisOffset::cameraLength);
    wavelength = h.floatAt(RaxisOffset::wavelength);
    exposureTime = h.floatAt(RaxisOffset::exposureTime);
    twoTheta = h.floatAt(RaxisOffset::twoTheta);
    beamX = h.floatAt(RaxisOffset::beamX) * pixelX;
    beamY = h.floatAt(RaxisOffset::beamY) * pixelY;

    // The scan axis: the extended section's axis by index, else phi.
    std::int32_t axis = h.intAt(RaxisOffset::scanAxis);
    bool usePhi = true;
    if (axis >= 0 && axis <= 4) {
        float start = h.floatAt(RaxisOffset::axisStart + 4 * static_cast<std::size_t>(axis));
        float end = h.floatAt(RaxisOffset::axisEnd + 4 * static_cast<std::size_t>(axis));
        if (start != 0 || end != 0) {
            usePhi = false;
            oscStart = start;
            oscEnd = end;
            std::vector<std::string> names = raxisAxisNames(h);
            oscAxis = static_cast<std::size_t>(axis) < names.size() ? names[static_cast<std::size_t>(axis)] : string();
        }
    }
    if (usePhi) {
        oscStart = h.floatAt(RaxisOffset::phiStart);
        oscEnd = h.floatAt(RaxisOffset::phiEnd);
        oscAxis = "phi";
    }

    // The date is the first blank-separated word of the text fields at 256
    // (which end at the wavelength word).
    std::string dateText = h.textAt(RaxisOffset::date, RaxisOffset::wavelength - RaxisOffset::date);
    std::size_t first = dateText.find_first_not_of(' ');
    date = first == std::string::npos ? string() : dateText.substr(first, dateText.find(' ', first) - first);

    serialNo = "N/A";
    r[0] = h.intAt(RaxisOffset::xReversed) != 0 ? -1.0f : 1.0f;
    r[1] = 0;
    r[2] = 0;
    s[0] = 0;
    s[1] = h.intAt(RaxisOffset::yReversed) != 0 ? -1.0f : 1.0f;
    s[2] = 0;
    if (h.intAt(RaxisOffset::xReversedAgain) == 1) r[0] = -r[0];

    in.close();
    format = "R-AXIS";
    manufacturer = "RIGAKU";
}

void Kestrane::loadRaxisImage() {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening RAXIS file: " + filename);
    loadRaxisHeader();

    std::uint64_t count = pixelCount();
    if (count == 0) allocateImage();  // "bad size"
    // Refuse a file that ends before the records the reader will read (fewer
    // records than rows is allowed: those rows stay 0) before anything is
    // allocated.
    RaxisHeader h;
    std::uint64_t headerRecord = 0, records = 0;
    if (!readRaxisHeaderRecord(in, h) || !raxisReadSizes(h, &headerRecord, &records) ||
        in.size() < headerRecord + records || !raxisRecordsFillHalfTheFrame(records, count) || !in.seek(0))
        throw KestraneException("error reading RAXIS file: " + filename);

    // The big-endian 16-bit values are read a piece at a time and widened
    // into the pixel buffer; rows the file does not hold (fewer records than
    // rows) become 0.  The pixels follow the header record.
    const std::uint64_t values = records / 2;
    if (values > count) throw KestraneException("error reading RAXIS file: " + filename);
    allocateImage();
    if (readWidenedPixels(fileno(in.handle()), headerRecord, 2, true, values, image) < values)
        throw KestraneException("error reading RAXIS file: " + filename);
    in.close();
    std::fill(image + values, image + count, 0u);
}

}  // namespace KT
