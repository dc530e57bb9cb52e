// Bruker frame output in the FORMAT 86 and FORMAT 100 layouts.
#include "legacy/bruker_frm_write.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/bruker_frm.h"
#include "frame/bruker_frm_lines.h"

namespace KT {

namespace {

int leadingInt(const char* header, int k, int fallback) { return frmLeadingInt(frmLineValue(header, k), fallback); }

int writeFully(int handle, const void* data, std::uint64_t n, int* count) {
    const unsigned char* at = static_cast<const unsigned char*>(data);
    std::uint64_t done = 0;
    int error = 0;
    while (done < n) {
        std::size_t chunk = static_cast<std::size_t>(n - done < (1u << 30) ? n - done : (1u << 30));
        ssize_t put = ::write(handle, at + done, chunk);
        if (put < 0) {
            if (errno == EINTR) continue;
            error = errno ? errno : EIO;
            break;
        }
        if (put == 0) break;
        done += static_cast<std::uint64_t>(put);
    }
    *count = done > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(done);
    return error;
}

// rows * columns from the header; 0 when the sizes are not usable.
std::uint64_t pixelCountOf(const char* header) {
    int rows = leadingInt(header, FrmLine::rows, 0), cols = leadingInt(header, FrmLine::cols, 0);
    if (rows < 1 || cols < 1) return 0;
    std::uint64_t n = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols);
    return n > static_cast<std::uint64_t>(INT_MAX) ? 0 : n;
}

bool refuseSize(const char* header, std::uint64_t* n) {
    *n = pixelCountOf(header);
    if (*n != 0) return false;
    frmSay("\a\nFRM2FRM-F-bad image dimensions: rows: %d cols: %d\n", leadingInt(header, FrmLine::rows, 0),
        leadingInt(header, FrmLine::cols, 0));
    return true;
}

struct Block {
    const void* data;
    std::uint64_t bytes;
    bool byteWrite;          // frmWriteBytes (FORMAT 86 table) or frmWriteData
    const char* errorText;   // "\a\nFRM2FRM-F-out frm write ...: %d\n" stem
    const char* doneText;
};

// The output and clean-up steps common to both writers.
int writeFrame(const char* name, const char* header, const std::vector<Block>& blocks) {
    const int level = frmDebugLevel();
    ::unlink(name);
    int layout = 0, status = 0;
    int handle = frmOpen(name, 1, &layout, &status);
    bool failed = false;
    if (status != 0 || handle < 0) {
        if (status == 13) frmSay("ERROR:Access or sharing violation\n");
        if (status == 2) frmSay("ERROR:File or path not found\n");
        frmSay("\a\nFRM2FRM-F-out frm open: %d\n", status);
        failed = true;
    }
    if (!failed && level > 2) frmSay("FRM2FRM-I-opened output frm open\n");

    auto report = [&](int error, const char* what) {
        if (error == 28) frmSay("ERROR:Not enough space on device\n");
        frmSay("\a\nFRM2FRM-F-out frm write%s: %d\n", what, error);
        failed = true;
    };
    int count = 0;
    if (!failed) {
        int error = frmWriteHeader(handle, header, &count);
        if (error != 0)
            report(error, "");
        else if (level > 2)
            frmSay("FRM2FRM-I-wrote frm header block\n");
    }
    for (const Block& b : blocks) {
        if (failed) break;
        int error = b.byteWrite ? frmWriteBytes(handle, static_cast<int>(b.bytes), b.data, &count)
                                : writeFully(handle, b.data, b.bytes, &count);
        if (error != 0)
            report(error, b.errorText);
        else if (level > 2)
            frmSay("%s", b.doneText);
    }
    if (handle >= 0) {
        int error = frmClose(handle);
        if (error != 0 && !failed) {
            frmSay("\a\nFRM2FRM-F-out frm close: %d\n", error);
            failed = true;
        }
    }
    if (failed) {
        if (level == 0) ::unlink(name);
        return 1;
    }
    if (level > 2) frmSay("FRM2FRM-I-closed output frm file\n");
    return 0;
}

// A FORMAT 86 record holds the value in 9 characters and the index in 7.
bool recordFits(std::int64_t value, std::uint64_t index) {
    return value >= -99999999 && value <= 999999999 && index <= 9999999;
}

std::uint64_t pad16(std::uint64_t bytes) { return (bytes + 15) / 16 * 16; }

void storeLe(unsigned char* at, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

int frmWriteHeader(int handle, const char* header, int* count) {
    return writeFully(handle, header, frmHeaderBytes, count);
}

int frmWriteData(int handle, int n, int size, const void* data, int* count) {
    *count = 0;
    if (n < 0 || size < 0) return EINVAL;
    return writeFully(handle, data, static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(size), count);
}

int frmWriteBytes(int handle, int n, const void* data, int* count) { return frmWriteData(handle, n, 1, data, count); }

int frmWrite(const char* name, char* header, int* pixels) {
    const std::uint64_t n = pixelCountOf(header);
    std::int64_t total = 0;
    for (std::uint64_t i = 0; i < n; ++i) total += pixels[i];

    const int layout = leadingInt(header, FrmLine::format, 0);
    const std::string counts = frmLineValue(header, FrmLine::counts);
    char text[160];
    if (layout < 100) {
        // Five fields of 12 characters; the line keeps as many as it held.
        int v[5] = {0, 0, 0, 0, 0};
        int found = std::sscanf(counts.c_str(), "%12d%12d%12d%12d%12d", &v[0], &v[1], &v[2], &v[3], &v[4]);
        if (found < 1) found = 1;
        int length = std::snprintf(text, sizeof text, "NCOUNTS:%12lld", static_cast<long long>(total));
        for (int i = 1; i < found && length < static_cast<int>(sizeof text); ++i)
            length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%12d", v[i]);
    } else {
        long long first = 0, second = 0;
        if (std::sscanf(counts.c_str(), "%35lld %35lld ", &first, &second) < 2) second = 0;
        std::snprintf(text, sizeof text, "NCOUNTS:%-35lld %-35lld", static_cast<long long>(total), second);
    }
    frmReplaceLine(header + 19 * frmLineBytes, text);

    if (layout == 100) return frmWrite100(name, header, pixels);
    if (layout == 86) return frmWrite86(name, header, pixels);
    return 1;
}

int frmWrite86(const char* name, char* header, int* pixels) {
    frmPrintLine(header, FrmLine::format, "FORMAT :%10d", 86);
    std::uint64_t n = 0;
    if (refuseSize(header, &n)) return 1;

    // Overflow counts; a layout whose records would not fit the 16-character
    // form (values of more than nine digits, indices of more than seven) is
    // passed over for the next wider one.
    // A negative value survives only as a 4-byte pixel: a narrow one would
    // keep its low bits and read back as a large positive value.
    std::uint64_t c8 = 0, c16 = 0;
    bool fits8 = true, fits16 = true;
    int largest = INT_MIN;
    bool negative = false;
    for (std::uint64_t i = 0; i < n; ++i) {
        const int v = pixels[i];
        if (v > largest) largest = v;
        if (v < 0) negative = true;
        if (v > 255) {
            ++c8;
            fits8 = fits8 && recordFits(v, i);
        }
        if (v > 65535) {
            ++c16;
            fits16 = fits16 && recordFits(v, i);
        }
    }
    const std::uint64_t limit = std::getenv("SAXI$512MAXOVF") ? 512 : 4096;

    int pixelBytes = 4;
    std::uint64_t overflows = 0;
    if (negative) {
        // 4 bytes per pixel, unscaled.
    } else if (c8 < limit && fits8) {
        pixelBytes = 1;
        overflows = c8;
    } else if (c16 < limit && fits16) {
        pixelBytes = 2;
        overflows = c16;
    }

    std::vector<unsigned char> table;
    unsigned char* packed = reinterpret_cast<unsigned char*>(pixels);
    if (pixelBytes < 4) {
        std::uint64_t tableBytes = (overflows * 16 + 511) / 512 * 512;
        if (tableBytes < 512) tableBytes = 512;
        try {
            table.assign(static_cast<std::size_t>(tableBytes), 0);
        } catch (const std::bad_alloc&) {
            frmSay("\a\nFRM2FRM-F-out of memory->too many overflows\n");
            if (frmDebugLevel() == 0) ::unlink(name);
            return 1;
        }
        const int threshold = pixelBytes == 1 ? 255 : 65535;
        std::uint64_t slot = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            int v = pixels[i];
            if (v > threshold) {
                char record[32];
                std::snprintf(record, sizeof record, "%9d%7d", v, static_cast<int>(i));
                std::memcpy(&table[16 * slot++], record, 16);
                v = threshold;
            }
            storeLe(packed + i * static_cast<std::uint64_t>(pixelBytes), static_cast<std::uint32_t>(v), pixelBytes);
        }
        frmPrintLine(header, FrmLine::overflows, "NOVERFL:%10d", static_cast<int>(overflows));
        frmPrintLine(header, FrmLine::pixelBytes, "NPIXELB:%10d", pixelBytes);
    } else {
        frmPrintLine(header, FrmLine::overflows, "NOVERFL:%10d", 0);
        frmPrintLine(header, FrmLine::pixelBytes, "NPIXELB:%10d", 4);
        long long exposure[3] = {0, 0, 0};
        const bool baseline = frmScanIntegers(frmLineValue(header, FrmLine::exposures), exposure, 3) == 3 && exposure[2] > 0;
        if (!negative && leadingInt(header, FrmLine::version, 0) > 8 && baseline && largest > 65535 && largest < 0x80000) {
            int shift = 1;
            while ((largest >> shift) > 65535) ++shift;
            for (std::uint64_t i = 0; i < n; ++i)
                storeLe(packed + 2 * i, static_cast<std::uint32_t>(pixels[i] >> shift), 2);
            frmPrintLine(header, FrmLine::linear, "LINEAR :%14.7f%14.7f", static_cast<double>(1 << shift), 0.0);
            frmPrintLine(header, FrmLine::pixelBytes, "NPIXELB:%10d", 2);
            pixelBytes = 2;
        }
    }

    std::vector<Block> blocks;
    blocks.push_back({pixels, n * static_cast<std::uint64_t>(pixelBytes), false, " data",
                      "FRM2FRM-I-wrote image data block\n"});
    blocks.push_back({table.data(), table.size(), true, " overflow table", "FRM2FRM-I-wrote overflow table block\n"});
    return writeFrame(name, header, blocks);
}

namespace {

// The FORMAT 100 baseline: the third value of the NEXP line (missing: 0).
// The reader adds it back only for version 9 and later, and a negative one
// cannot be encoded, so those frames are written without a baseline.
std::int64_t baseline100(const char* header) {
    long long exposure[3] = {0, 0, 0};
    std::int64_t b = frmScanIntegers(frmLineValue(header, FrmLine::exposures), exposure, 3) == 3 ? exposure[2] : 0;
    if (b < 0 || leadingInt(header, FrmLine::version, 0) <= 8) b = 0;
    return b;
}

// The smallest of the five FORMAT 100 encodings of the pixels: 4-byte
// pixels; 1-byte with 2- and 4-byte overflows; 2-byte with 4-byte overflows;
// and the last two again with a baseline and an underflow table.
struct Encoding100 {
    int pixelBytes;
    bool withBaseline;
    long long counts[3];  // underflows (-1: no table), 2-byte and 4-byte overflows
};

Encoding100 chooseEncoding100(const int* pixels, std::uint64_t n, std::int64_t b, int entrySize) {
    std::uint64_t u = 0, o1 = 0, o2 = 0, o1b = 0, o2b = 0, negative = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::int64_t v = pixels[i];
        if (v <= b) ++u;
        if (v >= 255) ++o1;
        if (v >= 65535) ++o2;
        if (v - b >= 255) ++o1b;
        if (v - b >= 65535) ++o2b;
        if (v < 0) ++negative;
    }
    if (b == 0) u = 0;

    const std::uint64_t size[5] = {
        4 * n,
        n + pad16(2 * o1) + pad16(4 * o2),
        2 * n + pad16(4 * o2),
        n + pad16(u * static_cast<std::uint64_t>(entrySize)) + pad16(2 * o1b) + pad16(4 * o2b),
        2 * n + pad16(u * static_cast<std::uint64_t>(entrySize)) + pad16(4 * o2b),
    };
    // A negative value survives only as a 4-byte pixel or a 4-byte underflow
    // entry: in a narrow pixel it would read back as a large value, or as a
    // flag (255, 65535) taking another pixel's table entry.
    const bool keepNegatives = negative > 0;
    int choice = 0;
    for (int c = 1; c < 5; ++c) {
        if (keepNegatives && (c < 3 || b == 0 || entrySize != 4)) continue;
        if (size[c] < size[choice]) choice = c;
    }

    static const int pixelBytesOf[5] = {4, 1, 2, 1, 2};
    auto count = [](std::uint64_t c) { return static_cast<long long>(c); };
    switch (choice) {
    case 0: return {pixelBytesOf[0], false, {-1, 0, 0}};
    case 1: return {pixelBytesOf[1], false, {-1, count(o1), count(o2)}};
    case 2: return {pixelBytesOf[2], false, {-1, 0, count(o2)}};
    case 3: return {pixelBytesOf[3], true, {count(u), count(o1b), count(o2b)}};
    default: return {pixelBytesOf[4], true, {count(u), 0, count(o2b)}};
    }
}

// A zeroed, padded table of count entries; false after the message (and
// with the output removed unless debugging) when memory runs out.
bool allocateTable(std::vector<unsigned char>& table, long long count, std::uint64_t entryBytes, const char* what,
                   const char* name) {
    try {
        if (count > 0) table.assign(static_cast<std::size_t>(pad16(static_cast<std::uint64_t>(count) * entryBytes)), 0);
        return true;
    } catch (const std::bad_alloc&) {
        frmSay("\a\nFRM2FRM-F-out of memory->too many %s\n", what);
        if (frmDebugLevel() == 0) ::unlink(name);
        return false;
    }
}

// Moves the values below the baseline and the overflows into their tables
// and packs the pixels in place to the encoding's width.
void encode100(int* pixels, std::uint64_t n, const Encoding100& e, std::int64_t b, int entrySize,
               std::vector<unsigned char>& under, std::vector<unsigned char>& over2, std::vector<unsigned char>& over4) {
    unsigned char* packed = reinterpret_cast<unsigned char*>(pixels);
    std::size_t nextUnder = 0, next2 = 0, next4 = 0;
    const std::size_t maxUnder = entrySize > 0 ? under.size() / static_cast<std::size_t>(entrySize) : 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::int64_t v = pixels[i];
        if (e.withBaseline) {
            if (v > b) {
                v -= b;
            } else {
                if (nextUnder < maxUnder)
                    storeLe(&under[entrySize * nextUnder++], static_cast<std::uint32_t>(v), entrySize);
                v = 0;
            }
        }
        if (!over4.empty() && v >= 65535) {
            if (4 * (next4 + 1) <= over4.size()) storeLe(&over4[4 * next4++], static_cast<std::uint32_t>(v), 4);
            v = 65535;
        }
        if (!over2.empty() && v >= 255) {
            if (2 * (next2 + 1) <= over2.size()) storeLe(&over2[2 * next2++], static_cast<std::uint32_t>(v), 2);
            v = 255;
        }
        if (e.pixelBytes < 4)
            storeLe(packed + i * static_cast<std::uint64_t>(e.pixelBytes), static_cast<std::uint32_t>(v), e.pixelBytes);
    }
}

}  // namespace

int frmWrite100(const char* name, char* header, int* pixels) {
    frmPrintLine(header, FrmLine::format, "FORMAT :%-72ld", 100L);
    std::uint64_t n = 0;
    if (refuseSize(header, &n)) return 1;

    const std::int64_t b = baseline100(header);
    // 65354 (not 65536) is the bound the maker's writer has always used; kept
    // so that the files written pick the same entry size as the stored ones.
    const int entrySize = b >= 65354 ? 4 : b >= 256 ? 2 : b >= 1 ? 1 : 0;
    const Encoding100 e = chooseEncoding100(pixels, n, b, entrySize);
    frmPrintLine(header, FrmLine::overflows, "NOVERFL:%-23lld %-23lld %-23lld ", e.counts[0], e.counts[1], e.counts[2]);
    frmPrintLine(header, FrmLine::pixelBytes, "NPIXELB:%-35ld %-35ld ", static_cast<long>(e.pixelBytes),
                 static_cast<long>(entrySize));

    std::vector<unsigned char> under, over2, over4;
    if (!allocateTable(under, e.counts[0], static_cast<std::uint64_t>(entrySize), "underflows", name) ||
        !allocateTable(over2, e.counts[1], 2, "2-byte overflows", name) ||
        !allocateTable(over4, e.counts[2], 4, "4-byte overflows", name))
        return 1;
    encode100(pixels, n, e, b, entrySize, under, over2, over4);

    std::vector<Block> blocks;
    blocks.push_back({pixels, n * static_cast<std::uint64_t>(e.pixelBytes), false, " data",
                      "FRM2FRM-I-wrote image data block\n"});
    if (!under.empty())
        blocks.push_back({under.data(), under.size(), false, " underflow table", "FRM2FRM-I-wrote underflow table block\n"});
    if (!over2.empty())
        blocks.push_back({over2.data(), over2.size(), false, " 2-byte overflow table",
                          "FRM2FRM-I-wrote 2-byte overflow table block\n"});
    if (!over4.empty())
        blocks.push_back({over4.data(), over4.size(), false, " 4-byte overflow table",
                          "FRM2FRM-I-wrote 4-byte overflow table block\n"});
    return writeFrame(name, header, blocks);
}

}  // namespace KT
