// Pilatus mini-CBF and CBF frames.
//
// A file that names "PILATUS" on its first line is a mini-CBF: its "# "
// header lines and the MIME header of its binary section are parsed here,
// and only the byte-offset decompression of the pixels goes to CBFlib.  Any
// other CBF file is read entirely through CBFlib's handle interface.
#include "frame/cbf.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/Kestrane"
#include "frame/byte_offset.h"
#include "frame/cbf_screen.h"
#include "frame/cbflib.h"
#include "frame/input_file.h"
#include "frame/pixel_buffer.h"

namespace KT {

namespace {

using std::string_view;

// Lines of a byte range, each with its line feed (as fgets gives them).
class LineCursor {
public:
    LineCursor(const char* data, std::size_t size) : data(data), size(size) {}
    bool next(string_view& line) {
        if (pos >= size) return false;
        const void* feed = std::memchr(data + pos, '\n', size - pos);
        std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : size;
        line = string_view(data + pos, end - pos);
        pos = end;
        return true;
    }

private:
    const char* data;
    std::size_t size;
    std::size_t pos = 0;
};

bool contains(string_view line, string_view text) { return line.find(text) != string_view::npos; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The words of a line from `from` on, as "%s" reads them.
std::vector<string_view> wordsOf(string_view line, std::size_t from, std::size_t most) {
    std::vector<string_view> words;
    std::size_t i = from;
    while (words.size() < most) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string cut(string_view word, std::size_t length) { return std::string(word.substr(0, length)); }

// The text after the first word from `from` on ("%*s" skips it), ready for sscanf.
std::string afterFirstWord(string_view line, std::size_t from) {
    std::size_t i = from;
    while (i < line.size() && isBlank(line[i])) ++i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    std::string rest(line.substr(i));
    // sscanf stops at a NUL; binary junk in a line must not hide the text before it.
    rest.erase(std::find(rest.begin(), rest.end(), '\0'), rest.end());
    return rest;
}

bool sameWord(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::optional<std::int64_t> integerAfterWord(string_view line) {
    long long v;
    if (std::sscanf(afterFirstWord(line, 0).c_str(), "%lld", &v) == 1) return static_cast<std::int64_t>(v);
    return std::nullopt;
}

// One "# " line of the header.
void applyHeaderItem(MiniCbfHeader& h, string_view line) {
    if (line.size() > 2 && line[2] == '2') {  // a date line: "# 2009-03-26T10:37:47.850"
        std::vector<string_view> w = wordsOf(line, 1, 2);
        if (!w.empty()) {
            std::string date = cut(w[0], miniCbfWordLength);
            if (w.size() > 1) date += " " + cut(w[1], miniCbfWordLength);
            h.date = date;
        }
        h.items += 1;
        return;
    }
    std::vector<string_view> w = wordsOf(line, 1, 1);
    if (w.empty()) return;
    const std::string key = cut(w[0], miniCbfWordLength);
    const std::string rest = afterFirstWord(line, 1);

    if (sameWord(key, "Pixel_size")) {
        float x, y;
        int n = std::sscanf(rest.c_str(), "%f m x %f m", &x, &y);
        if (n >= 1) h.pixelX = x * 1000.0f;
        if (n >= 2) h.pixelY = y * 1000.0f;
        h.items += 2;
    } else if (sameWord(key, "Beam_xy")) {
        float x, y;
        char unit[miniCbfUnitLength + 1] = {0};
        int n = std::sscanf(rest.c_str(), " (%f, %f) %9s", &x, &y, unit);
        if (n >= 1) h.beamX = x;
        if (n >= 2) h.beamY = y;
        if (n >= 3) h.beamUnit = std::string(unit);
        h.items += 2;
    } else if (sameWord(key, "Oscillation_axis")) {
        std::vector<string_view> axis = wordsOf(rest, 0, 1);
        if (!axis.empty()) {
            std::string word = cut(axis[0], miniCbfWordLength);
            h.oscAxis = word == "X," ? std::string("phi") : word;
        }
        h.items += 1;
    } else if (sameWord(key, "N_oscillations")) {
        int n;
        if (std::sscanf(rest.c_str(), "%d", &n) == 1) h.oscillations = n;
        h.items += 1;
    } else {
        static const struct {
            const char* keyword;
            std::optional<float> MiniCbfHeader::*field;
            float scale;
        } floats[] = {
            {"Exposure_time", &MiniCbfHeader::exposureTime, 1.0f},
            {"Wavelength", &MiniCbfHeader::wavelength, 1.0f},
            {"Detector_distance", &MiniCbfHeader::distance, 1000.0f},
            {"Start_angle", &MiniCbfHeader::oscStart, 1.0f},
            {"Angle_increment", &MiniCbfHeader::angleIncrement, 1.0f},
            {"Detector_2theta", &MiniCbfHeader::twoTheta, 1.0f},
        };
        for (const auto& f : floats) {
            if (!sameWord(key, f.keyword)) continue;
            float v;
            if (std::sscanf(rest.c_str(), "%f", &v) == 1) h.*f.field = v * f.scale;
            h.items += 1;
            return;
        }
    }
}

bool beginsItem(string_view line) { return line.size() >= 2 && line[0] == '#' && line[1] == ' '; }

}  // namespace

bool isMiniCbfFirstLine(const char* data, std::size_t size) {
    string_view all(data, size);
    string_view first = all.substr(0, std::min(all.find('\n'), all.size()));
    if (first.size() > 255) first = first.substr(0, 255);
    return contains(first, "PILATUS");
}

ByteOffsetPrefix byteOffsetPrefix(const unsigned char* data, std::uint64_t size, std::uint64_t most) {
    ByteOffsetPrefix p;
    while (p.values < most && p.bytes < size) {
        // A run of one-byte values up to the next escape.
        const std::uint64_t span = std::min(size - p.bytes, most - p.values);
        const void* escape = std::memchr(data + p.bytes, 0x80, static_cast<std::size_t>(span));
        if (!escape) {
            p.bytes += span;
            p.values += span;
            continue;
        }
        const std::uint64_t at = static_cast<std::uint64_t>(static_cast<const unsigned char*>(escape) - data);
        p.values += at - p.bytes;
        p.bytes = at;
        if (p.values == most) break;
        // The escape and the wider value after it, when all its bytes are there.
        std::uint64_t width = 3;
        if (size - at >= 3 && data[at + 1] == 0x00 && data[at + 2] == 0x80) {
            width = 7;
            if (size - at >= 7 && data[at + 3] == 0x00 && data[at + 4] == 0x00 && data[at + 5] == 0x00 &&
                data[at + 6] == 0x80)
                width = 15;
        }
        if (size - at < width) break;
        p.bytes += width;
        ++p.values;
    }
    return p;
}

std::optional<std::uint64_t> byteOffsetLength(const unsigned char* data, std::uint64_t size, std::uint64_t count) {
    ByteOffsetPrefix p = byteOffsetPrefix(data, size, count);
    if (p.values < count) return std::nullopt;
    return p.bytes;
}

MiniCbfHeader parseMiniCbfHeader(const char* data, std::size_t size) {
    MiniCbfHeader h;
    LineCursor lines(data, size);
    string_view line;
    bool have = false;
    while (!have && lines.next(line)) have = beginsItem(line);
    while (have && !h.complete()) {
        if (beginsItem(line)) applyHeaderItem(h, line);
        if (h.complete()) break;
        have = lines.next(line);
    }
    if (!h.complete()) return h;

    // The dimensions, from the first "X-Binary-Size-" line of the binary header on.
    bool found = contains(line, "X-Binary-Size-");
    while (!found && lines.next(line)) found = contains(line, "X-Binary-Size-");
    while (found) {
        if (contains(line, "Fastest-Dimension") || contains(line, "First-Dimension")) {
            std::optional<std::int64_t> v = integerAfterWord(line);
            if (v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max())
                h.fastest = static_cast<int>(*v);
        } else if (contains(line, "Second-Dimension") || contains(line, "Slowest-Dimension")) {
            std::optional<std::int64_t> v = integerAfterWord(line);
            if (v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max())
                h.second = static_cast<int>(*v);
        }
        if (h.fastest && h.second) break;
        found = lines.next(line);
    }
    return h;
}

MimeBinaryHeader parseMimeBinaryHeader(const char* data, std::size_t size) {
    MimeBinaryHeader m;
    LineCursor lines(data, size);
    string_view line;
    std::uint64_t offset = 0;
    bool section = false;
    while (!section && lines.next(line)) {
        offset += line.size();
        section = contains(line, "--CIF-BINARY-FORMAT-SECTION--");
    }
    if (!section) return m;
    while (lines.next(line)) {
        offset += line.size();
        if (line == "\n" || line == "\r\n") {
            m.found = true;
            break;
        }
        if (contains(line, "signed")) m.elementsSigned = true;
        if (contains(line, "LITTLE_ENDIAN"))
            m.byteOrder = "LITTLE_ENDIAN";
        else if (contains(line, "BIG_ENDIAN"))
            m.byteOrder = "BIG_ENDIAN";
        if (contains(line, "X-Binary-Number-of-Elements:"))
            m.elements = integerAfterWord(line);
        else if (contains(line, "X-Binary-Size-Padding:"))
            m.padding = integerAfterWord(line);
        else if (contains(line, "X-Binary-Size:"))
            m.binarySize = integerAfterWord(line);
    }
    if (!m.found) return m;
    static const char marker[4] = {'\x0c', '\x1a', '\x04', '\xd5'};
    if (size - offset >= 4 && std::memcmp(data + offset, marker, 4) == 0) offset += 4;
    m.dataOffset = offset;
    return m;
}

namespace {

// CBFlib objects released on every path.  A FILE* given to cbf_make_file or
// cbf_read_file belongs to CBFlib from then on: cbf_free_file closes it, and
// cbf_read_file closes it itself when the read fails or when the handle that
// keeps it is freed.  We never fclose such a stream.
struct CbfFileOwner {
    cbf_file* file = nullptr;
    ~CbfFileOwner() {
        if (file) cbf_free_file(&file);
    }
};

struct CbfHandleOwner {
    cbf_handle handle = nullptr;
    ~CbfHandleOwner() {
        if (handle) cbf_free_handle(handle);
    }
};

struct CbfDetectorOwner {
    cbf_detector detector = nullptr;
    ~CbfDetectorOwner() {
        if (detector) cbf_free_detector(detector);
    }
};

// Negative counts (Pilatus marks gaps and bad pixels with -1 and -2) become
// 0, in place.
void clipNegative(unsigned int* pixels, std::uint64_t count) {
    std::uint64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);  // all-ones where negative
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), v);
    }
#endif
    for (; i < count; ++i)
        if (pixels[i] > 0x7fffffffu) pixels[i] = 0;
}

// Compressed bytes of a byte-offset stream read and decoded at once: about
// as many pixels, 512 KiB of them, written while the piece is in the cache.
const std::size_t pieceBytes = 128u << 10;

// The values of one column of a category; a null value ("?" or ".") is kept
// as nullopt.  False when the category or the column is missing.
bool columnValues(cbf_handle h, const char* category, const char* column, std::vector<std::optional<string>>& values) {
    unsigned int rows = 0;
    if (cbf_find_category(h, category) != 0 || cbf_find_column(h, column) != 0 || cbf_count_rows(h, &rows) != 0)
        return false;
    for (unsigned int r = 0; r < rows; ++r) {
        const char* value = nullptr;
        if (cbf_select_row(h, r) == 0 && cbf_get_value(h, &value) == 0 && value)
            values.emplace_back(value);
        else
            values.emplace_back(std::nullopt);
    }
    return true;
}

// CBFlib 0.9.7 does not come back from cbf_get_beam_center when the axes of
// the detector elements depend on axes the file does not define (a corrupted
// name is enough).  Every axis a depends_on names must exist, and following
// the chain from any axis must reach its end without coming round again.
bool axisChainsResolve(cbf_handle h) {
    std::vector<std::optional<string>> ids, dependsOn;
    if (!columnValues(h, "axis", "id", ids)) return true;
    if (!columnValues(h, "axis", "depends_on", dependsOn)) return true;
    if (dependsOn.size() != ids.size()) return false;
    auto indexOf = [&](const string& name) -> long {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] && *ids[i] == name) return static_cast<long>(i);
        return -1;
    };
    auto isEnd = [](const std::optional<string>& v) { return !v || *v == "." || *v == "?"; };
    for (std::size_t start = 0; start < ids.size(); ++start) {
        std::size_t at = start;
        for (std::size_t steps = 0; !isEnd(dependsOn[at]); ++steps) {
            const long next = indexOf(*dependsOn[at]);
            if (next < 0 || steps >= ids.size()) return false;
            at = static_cast<std::size_t>(next);
        }
    }
    return true;
}

// CBFlib 0.9.7 divides by the number of elements of a detector when it looks
// up a detector element, and so dies of SIGFPE on a file whose
// diffrn_detector_element rows name none of its detectors (a cut file is
// enough).  The calls that look up an element (image size, detector, pixel
// size, image) are made only when every detector has an element.
bool detectorElementsUsable(cbf_handle h) {
    std::vector<std::optional<string>> detectors, elements;
    if (!columnValues(h, "diffrn_detector", "id", detectors)) return true;
    if (!columnValues(h, "diffrn_detector_element", "detector_id", elements)) return true;
    for (const auto& d : detectors) {
        if (!d) return false;
        if (std::find(elements.begin(), elements.end(), d) == elements.end()) return false;
    }
    return axisChainsResolve(h);
}

// A mini-CBF header never lies this far into a file; the search for an
// incomplete one stops here.
const std::uint64_t headerSearchLimit = 256u << 20;
const std::size_t headerPrefix = 64u << 10;

bool readPrefix(InputFile& in, std::vector<char>& bytes, std::uint64_t upTo) {
    std::uint64_t want = std::min(upTo, in.size());
    if (want <= bytes.size()) return true;
    std::size_t have = bytes.size();
    bytes.resize(static_cast<std::size_t>(want));
    return in.readExact(bytes.data() + have, bytes.size() - have);
}

}  // namespace

void Kestrane::loadCbfHeader() { readCbf(false); }

void Kestrane::loadCbfImage() { readCbf(true); }

void Kestrane::readCbf(bool withPixels) {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening CBF file: " + filename);
    const std::uint64_t fileSize = in.size();
    std::vector<char> bytes;
    if (!readPrefix(in, bytes, headerPrefix)) throw KestraneException("error reading CBF file: " + filename);
    if (!isMiniCbfFirstLine(bytes.data(), bytes.size())) {
        in.close();
        readFullCbf(withPixels, fileSize);
        return;
    }

    // Parse the prefix; only a header that does not end in it makes us read on.
    // The header lines of a prefix that stops short of the file's end are
    // parsed up to its last line feed: a line cut off at its end would give a
    // wrong number.  (The MIME header counts only once its blank line and the
    // bytes after it are in the prefix.)
    auto wholeLines = [&] {
        if (bytes.size() >= fileSize) return bytes.size();
        auto feed = std::find(bytes.rbegin(), bytes.rend(), '\n');
        return static_cast<std::size_t>(bytes.rend() - feed);
    };
    MiniCbfHeader header = parseMiniCbfHeader(bytes.data(), wholeLines());
    MimeBinaryHeader mime;
    if (withPixels) mime = parseMimeBinaryHeader(bytes.data(), bytes.size());
    auto enough = [&] {
        bool headerDone = header.complete() && header.fastest && header.second;
        bool mimeDone = !withPixels || (mime.found && mime.dataOffset + 4 <= bytes.size());
        return headerDone && mimeDone;
    };
    if (!enough() && bytes.size() < fileSize) {
        if (!readPrefix(in, bytes, headerSearchLimit)) throw KestraneException("error reading CBF file: " + filename);
        header = parseMiniCbfHeader(bytes.data(), wholeLines());
        if (withPixels) mime = parseMimeBinaryHeader(bytes.data(), bytes.size());
    }
    in.close();

    applyMiniCbfHeader(header);
    if (withPixels) loadMiniCbfPixels(mime, fileSize);
}

void Kestrane::applyMiniCbfHeader(const MiniCbfHeader& h) {
    format = "MINI-CBF";
    manufacturer = "DECTRIS";
    if (h.date) date = *h.date;
    if (h.pixelX) pixelX = *h.pixelX;
    if (h.pixelY) pixelY = *h.pixelY;
    if (h.exposureTime) exposureTime = *h.exposureTime;
    if (h.wavelength) wavelength = *h.wavelength;
    if (h.distance) distance = *h.distance;
    if (h.oscStart) oscStart = *h.oscStart;
    if (h.twoTheta) twoTheta = *h.twoTheta;
    if (h.oscAxis) oscAxis = *h.oscAxis;
    if (h.beamX) beamX = *h.beamX;
    if (h.beamY) beamY = *h.beamY;
    if (!h.complete()) throw KestraneException("MiniCBF header incomplete");

    oscEnd = static_cast<float>(h.oscillations.value_or(0)) * h.angleIncrement.value_or(0.0f) + oscStart;

    const std::string unit = h.beamUnit.value_or("");
    if (sameWord(unit, "pixels")) {
        beamX *= pixelX;
        beamY *= pixelY;
    } else if (!sameWord(unit, "mm")) {
        throw KestraneException("MiniCBF Beam centre unit is neither pixel nor mm");
    }

    if (!h.fastest || !h.second) throw KestraneException("MiniCBF image dimensions not found in header");
    // Rows run along the fastest-varying dimension: a row of the frame is a
    // row of the detector (taking the fastest dimension as the height would
    // shear every frame that is not square).
    width = *h.fastest;
    height = *h.second;
}

void Kestrane::loadMiniCbfPixels(const MimeBinaryHeader& mime, std::uint64_t fileSize) {
    if (!mime.found) throw KestraneException("MiniCBF binary section not found");
    const std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");

    // Check everything the binary header says against the file before the
    // buffer is allocated: a byte-offset stream holds at least one byte per pixel.
    const std::uint64_t available = fileSize - mime.dataOffset;
    std::uint64_t compressed = available;
    if (mime.binarySize) {
        if (*mime.binarySize < 0 || static_cast<std::uint64_t>(*mime.binarySize) > available)
            throw KestraneException("MiniCBF X-Binary-Size exceeds the file");
        compressed = static_cast<std::uint64_t>(*mime.binarySize);
    }
    if (compressed < count) throw KestraneException("MiniCBF binary section too small for the image size");
    if (mime.elements && (*mime.elements < 0 || static_cast<std::uint64_t>(*mime.elements) != count))
        throw KestraneException("MiniCBF element count does not match the image size");

    allocateImage();

    // The stream is read in pieces and decoded straight into the pixel
    // buffer, negative counts becoming 0.  Only whole differences are
    // decoded from a piece; a difference cut at its end waits for the next.
    // Exactly width * height values are taken from the compressed size, as
    // CBFlib's byte-offset decompression gives them (values modulo 2^32
    // whatever the element sign, the stream little-endian whatever the
    // byte order line says); a section that ends before them is refused.
    // Bytes after them are not looked at.
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening CBF file: " + filename);
    std::vector<unsigned char> piece(pieceBytes);
    std::size_t have = 0;
    std::uint64_t unread = compressed, done = 0;
    std::uint32_t running = 0;  // the value the stream has reached
    while (done < count) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size() - have, unread));
        if (in.readFullyAt(mime.dataOffset + (compressed - unread), piece.data() + have, want) != want)
            throw KestraneException("error reading CBF file: " + filename);
        have += want;
        unread -= want;
        const ByteOffsetDecoded whole = decodeByteOffset(piece.data(), have, count - done, &running, true, image + done);
        if (whole.values == 0) throw KestraneException("MiniCBF byte-offset decompression failed");
        done += whole.values;
        have -= static_cast<std::size_t>(whole.bytes);
        std::memmove(piece.data(), piece.data() + whole.bytes, have);
    }
}

namespace {

// The steps of a full CBF read.  Each leaves alone what CBFlib does not
// answer, as the fields of the frame it fills keep their values then.

// The file screened, then read into a new handle (which owns the stream).
void readCbfHandle(const string& filename, CbfHandleOwner& cbf) {
    if (cbfTextRefused(filename)) throw KestraneException("error reading CBF file: " + filename);
    if (cbf_make_handle(&cbf.handle) != 0) throw KestraneException("error reading CBF file: " + filename);
    std::FILE* stream = std::fopen(filename.c_str(), "rb");
    if (!stream) throw KestraneException("error opening CBF file: " + filename);
    // From here CBFlib owns the stream (see CbfFileOwner).
    if (cbf_read_file(cbf.handle, stream, MSG_DIGEST) != 0) throw KestraneException("error reading CBF file: " + filename);
}

// The manufacturer the detector type names; each later match wins.
void detectorManufacturer(cbf_handle h, string& manufacturer) {
    const char* type = nullptr;
    if (cbf_find_tag(h, "_diffrn_detector.type") != 0 || cbf_get_value(h, &type) != 0 || !type) return;
    const string t(type);
    auto has = [&](const char* word) { return t.find(word) != string::npos; };
    if (has("ADSC") || has("QUANTUM")) manufacturer = "ADSC";
    if (has("MAR")) manufacturer = "MAR";
    if (has("PILATUS") || has("Pilatus")) manufacturer = "DECTRIS";
    if (has("RIGAKU") || has("RAXIS") || has("R-AXIS") || has("SATURN")) manufacturer = "RIGAKU";
}

// Width and height; false when CBFlib gives no size.
bool imageSize(cbf_handle h, int& width, int& height) {
    std::size_t ndim1 = 0, ndim2 = 0;
    if (cbf_get_image_size(h, 0, 0, &ndim1, &ndim2) != 0) return false;
    const std::size_t most = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (ndim2 == 1) ndim1 = ndim2 = static_cast<std::size_t>(std::sqrt(static_cast<double>(ndim1)));
    // A size beyond any frame is kept as 0, which the pixel load refuses.
    // CBFlib answers the slowest dimension first; rows run along the fastest.
    width = ndim2 <= most ? static_cast<int>(ndim2) : 0;
    height = ndim1 <= most ? static_cast<int>(ndim1) : 0;
    return true;
}

// Beam centre and distance from the detector, then the pixel sizes.
void detectorGeometry(cbf_handle h, float& beamX, float& beamY, float& distance, float& pixelX, float& pixelY) {
    double value = 0;
    CbfDetectorOwner detector;
    if (cbf_construct_detector(h, &detector.detector, 0) == 0 && detector.detector) {
        double index1, index2, centre1, centre2;
        if (cbf_get_beam_center(detector.detector, &index1, &index2, &centre1, &centre2) == 0) {
            beamX = static_cast<float>(std::fabs(centre2));
            beamY = static_cast<float>(std::fabs(centre1));
        }
        if (cbf_get_detector_distance(detector.detector, &value) == 0) distance = static_cast<float>(value);
    }
    if (cbf_get_pixel_size(h, 0, 1, &value) == 0) pixelX = static_cast<float>(value);
    if (cbf_get_pixel_size(h, 0, 2, &value) == 0) pixelY = static_cast<float>(value);
}

// The first goniometer axis that moves names the oscillation; without one
// the last axis read leaves its angles.
void oscillation(cbf_handle h, float& oscStart, float& oscEnd, string& oscAxis) {
    static const struct {
        const char* axis;
        const char* name;
    } axes[] = {{"GONIOMETER_PHI", "phi"}, {"GONIOMETER_OMEGA", "omega"}, {"GONIOMETER_KAPPA", "kappa"}};
    for (const auto& a : axes) {
        double start = 0, increment = 0;
        if (cbf_get_axis_setting(h, 0, a.axis, &start, &increment) != 0) continue;
        oscStart = static_cast<float>(start);
        oscEnd = static_cast<float>(start + increment);
        if (oscStart != oscEnd) {
            oscAxis = a.name;
            return;
        }
    }
    oscAxis = "unknown";
}

void dateAndExposure(cbf_handle h, string& date, float& exposureTime) {
    int year, month, day, hour, minute, timezone;
    double second;
    if (cbf_get_datestamp(h, 0, &year, &month, &day, &hour, &minute, &second, &timezone) == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:%f", day, month, year, hour, minute, second);
        date = text;
    }
    double value = 0;
    if (cbf_get_integration_time(h, 0, &value) == 0) exposureTime = static_cast<float>(value);
}

// The binary section must hold the frame of count pixels, and the file the
// binary section, before the buffer is allocated.  Whether its elements
// are signed.
bool checkImageSection(cbf_handle h, std::uint64_t count, std::uint64_t fileSize) {
    unsigned int compression = 0;
    int id = 0, elsigned = 0, elunsigned = 0, minelem = 0, maxelem = 0;
    std::size_t elsize = 0, nelem = 0, dimfast = 0, dimmid = 0, dimslow = 0, padding = 0;
    const char* byteorder = nullptr;
    if (cbf_find_category(h, "array_data") != 0 || cbf_find_column(h, "data") != 0 || cbf_rewind_row(h) != 0 ||
        cbf_get_integerarrayparameters_wdims(h, &compression, &id, &elsize, &elsigned, &elunsigned, &nelem, &minelem,
                                             &maxelem, &byteorder, &dimfast, &dimmid, &dimslow, &padding) != 0)
        throw KestraneException("CBF image not found");
    if (nelem < count) throw KestraneException("CBF image size does not match its binary section");
    // Bytes per pixel at the least: a plain array its element size, a
    // byte-offset stream one; the bit-packing schemes can do better, but
    // none stores more than a few hundred pixels in a byte.
    const unsigned int scheme = compression & CBF_COMPRESSION_MASK;
    std::uint64_t mostPixels = fileSize * 1024;
    if (scheme == CBF_NONE) mostPixels = fileSize / std::max<std::size_t>(elsize, 1);
    if (scheme == CBF_BYTE_OFFSET) mostPixels = fileSize;
    if (count > mostPixels) throw KestraneException("CBF image size does not match its binary section");
    return elsigned != 0;
}

}  // namespace

void Kestrane::readFullCbf(bool withPixels, std::uint64_t fileSize) {
    CbfHandleOwner cbf;
    readCbfHandle(filename, cbf);
    cbf_handle h = cbf.handle;
    format = "CBF";
    detectorManufacturer(h, manufacturer);
    double value = 0;
    if (cbf_get_wavelength(h, &value) == 0) wavelength = static_cast<float>(value);
    const bool elements = detectorElementsUsable(h);
    const bool sized = elements && imageSize(h, width, height);
    if (elements) detectorGeometry(h, beamX, beamY, distance, pixelX, pixelY);
    oscillation(h, oscStart, oscEnd, oscAxis);
    dateAndExposure(h, date, exposureTime);
    twoTheta = 0;
    // Without its size the file holds no frame, whatever else it says.
    if (!sized) throw KestraneException("CBF image size not found in header");
    if (!withPixels) return;

    const std::uint64_t count = pixelCount();
    if (count == 0) throw KestraneException("bad size");
    const bool elementsSigned = checkImageSection(h, count, fileSize);

    // CBFlib 0.9.7 decodes a byte-offset section to its end, whatever size
    // it is asked for, so the pixel buffer has room for as many values as
    // the file has bytes.  Only the pages CBFlib writes are ever touched:
    // for a frame whose section holds its own pixels that is the frame's
    // size, and the pixels need no copying.
    const std::uint64_t room = std::max<std::uint64_t>(count, fileSize) + 16;
    unsigned int* pixels = newPixelBuffer(room);
    if (!pixels) throw KestraneException("error allocating image");
    adoptImage(pixels, count);
    // The elements are asked for with the section's own sign: CBFlib
    // converts an uncompressed signed section asked for as unsigned (or the
    // other way round) into other numbers altogether.  Negative counts
    // (masked pixels) become 0.
    const std::size_t slow = static_cast<std::size_t>(height), fast = static_cast<std::size_t>(width);
    if (cbf_get_image(h, 0, 0, image, 4, elementsSigned ? 1 : 0, slow, fast) != 0)
        throw KestraneException("CBF image could not be read");
    if (elementsSigned) clipNegative(image, count);
}

}  // namespace KT
