// The Bruker frame-file module: open and check, read the header block and the
// pixel data, expand the FORMAT 86 and FORMAT 100 overflow tables, apply the
// LINEAR scale.  Plain functions with status results; messages on stdout.
#include "frame/bruker_frm.h"
#include "frame/bruker_frm_lines.h"
#include "frame/byte_order.h"
#include "frame/pixel_buffer.h"
#include "frame/text_fields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace KT {

// Nothing is appended to the message, so the caller supplies its own newlines. The flush pushes
// the text out at once even when stdout is a pipe or a file, where it would otherwise wait in the
// buffer.
void frmSay(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Formats into a local buffer first, because vsnprintf ends its text with a NUL and header lines
// carry none. frmReplaceLine then cuts or blank-pads the text to exactly one line, so the
// neighbouring lines stay untouched.
void frmPrintLine(char* header, int k, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    frmReplaceLine(header + k * frmLineBytes, text);
}

// Skips the eight characters of the keyword and takes the rest of line k. The length limit matters
// because the header block has no terminator: without it the value would run on into the next
// line.
std::string frmLineValue(const char* header, int k) {
    const char* value = header + k * frmLineBytes + 8;
    std::size_t length = 0;
    while (length < frmLineBytes - 8 && value[length] != '\0') ++length;
    return std::string(value, length);
}

// Wraps each number to a signed 32-bit value: 4294967295 becomes -1 and 4294967296 becomes 0.
// Entries past the returned count are not converted, so callers preset their arrays with the
// defaults they want.
int frmScanIntegers(const std::string& text, long long* values, int max) {
    const int count = scanNumbers(text, values, max);
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(values[i])));
    return count;
}

int frmLeadingInt(const std::string& text, int fallback) {
    long long v = 0;
    return frmScanIntegers(text, &v, 1) == 1 ? static_cast<int>(v) : fallback;
}

namespace {

// Reads up to n bytes, retrying on interruption; *count gets the bytes read.
int readFully(int handle, void* buffer, std::uint64_t n, std::uint64_t* count) {
    unsigned char* at = static_cast<unsigned char*>(buffer);
    std::uint64_t done = 0;
    while (done < n) {
        // One read call asks for at most 1 GiB, since the system may limit a single transfer; the
        // loop joins the pieces.
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, 1u << 30));
        ssize_t got = ::read(handle, at + done, chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            *count = done;
            // The result must be non-zero here even if errno is 0, or the caller would take the
            // failure for a success.
            return errno ? errno : EIO;
        }
        // End of file is not an error: the function returns 0 and the caller has to compare the
        // count with what it asked for.
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    *count = done;
    return 0;
}

int toCount(std::uint64_t v) { return v > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

bool validPixelBytes(int b) { return b == 1 || b == 2 || b == 4; }

unsigned int readLe(const unsigned char* p, int size) { return static_cast<unsigned int>(readLittleEndian(p, size)); }

// Memory of one read: the pixel array and the tables, released on every path.
struct ReadState {
    // -1 means that there is no open file. frmRead puts this value back before it closes the
    // handle itself.
    int handle = -1;
    unsigned int* pixels = nullptr;
    bool ownsPixels = true;  // false: the caller's array, never released here
    bool widened = false;    // the data block was widened as it was read
    // Index 0 holds the underflow table, or the overflow records of FORMAT 86; index 1 holds the
    // two-byte and index 2 the four-byte overflow entries.
    unsigned char* tables[3] = {nullptr, nullptr, nullptr};
    // Every early return of frmRead relies on this destructor. On success frmRead first takes the
    // handle and the pixel pointer out, so that just the tables are released here.
    ~ReadState() {
        if (handle >= 0) ::close(handle);
        if (ownsPixels) delete[] pixels;
        for (unsigned char* t : tables) delete[] t;
    }
};

}  // namespace

// The first value wins whenever it is set, even if it is not a number: "abc" gives 0 without a
// look at the second. Trailing text is ignored, so "3x" gives 3, and numbers outside the range of
// int are clamped.
int frmDebugLevelFrom(const char* dollarValue, const char* underscoreValue) {
    const char* text = dollarValue ? dollarValue : underscoreValue;
    if (!text) return 0;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int frmDebugLevel() {
    // The environment is read once, at the first call; later changes to either variable have no
    // effect in this process.
    static const int level = frmDebugLevelFrom(std::getenv("SAXI$DBGLEVEL"), std::getenv("SAXI_DBGLEVEL"));
    return level;
}

// The status is 0 on success, an errno value when a system call fails, and -1 when the file does
// not start like a Bruker frame. Opening for writing skips the format check, leaves *formatOut
// alone and keeps the contents of an existing file.
int frmOpen(const char* name, int forWriting, int* formatOut, int* status) {
    *status = 0;
    if (!name) {
        *status = ENOENT;
        return -1;
    }
    if (forWriting) {
        int handle = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (handle < 0) *status = errno;
        return handle;
    }
    int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        *status = errno;
        return -1;
    }
    if (frmDebugLevel() > 3) frmSay("\nCheck for BRUKER frame file format\n");
    // 88 bytes cover the first 80-character line and the eight-character keyword of the second,
    // which is all the check below compares.
    char first[88];
    std::uint64_t got = 0;
    int error = readFully(handle, first, sizeof first, &got);
    if (error != 0 || got < sizeof first || std::memcmp(first, "FORMAT :", 8) != 0 ||
        std::memcmp(first + 80, "VERSION:", 8) != 0) {
        ::close(handle);
        *status = -1;
        return -1;
    }
    if (formatOut) *formatOut = frmLeadingInt(std::string(first + 8, 72), 0);
    // Goes back to the start because frmReadHeader reads from the current position. If this fails,
    // the open handle is returned together with a non-zero status, so a caller must close it even
    // after an error.
    if (::lseek(handle, 0, SEEK_SET) != 0) *status = errno ? errno : EIO;
    return handle;
}

int frmClose(int handle) { return ::close(handle) == 0 ? 0 : errno; }

// The buffer must have room for frmHeaderBytes and gets no terminator. A file shorter than the
// header still returns 0; the smaller *count is the sign of it.
int frmReadHeader(int handle, char* header, int* count) {
    std::uint64_t got = 0;
    int error = readFully(handle, header, frmHeaderBytes, &got);
    *count = toCount(got);
    // The part of a short block that was not read reads as blank lines.
    if (got < static_cast<std::uint64_t>(frmHeaderBytes))
        std::memset(header + got, ' ', frmHeaderBytes - static_cast<std::size_t>(got));
    return error;
}

// Reads n items of the given size from the current position. The product is formed in 64 bits,
// because two valid int values can exceed the range of int when multiplied. Reaching the end of
// the file returns 0 with a smaller byte count.
int frmReadData(int handle, int n, int size, void* buffer, int* count) {
    *count = 0;
    if (n < 0 || size < 0) return EINVAL;
    std::uint64_t got = 0;
    int error = readFully(handle, buffer, static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(size), &got);
    *count = toCount(got);
    return error;
}

int frmReadBytes(int handle, int n, void* buffer, int* count) { return frmReadData(handle, n, 1, buffer, count); }

// Copying stops at a line end, a NUL or the full width, and the remainder is blank; a null text
// gives a blank line. The text must not lie inside the line itself, because the line is blanked
// before the copy.
int frmReplaceLine(char* line, const char* text) {
    std::size_t length = 0;
    if (text)
        while (length < frmLineBytes && text[length] != '\0' && text[length] != '\r' && text[length] != '\n')
            ++length;
    std::memset(line, ' ', frmLineBytes);
    if (length) std::memcpy(line, text, length);
    return 0;
}

// Each record has 16 characters, nine for the value and seven for the pixel index: "    70000"
// followed by "    123" sets pixels[123] to 70000. If two records name the same pixel, the later
// one stands.
void frmApplyRecords86(const unsigned char* records, std::size_t recordBytes, unsigned int* pixels,
                       std::size_t pixelCount) {
    // An incomplete record at the end is left out: 40 bytes give two records. With no bytes the
    // loop does not run, so the records pointer may then be null.
    for (std::size_t at = 0; at + 16 <= recordBytes; at += 16) {
        // The two fields touch, so each is copied and terminated separately; scanned in place, the
        // digits of the value and the index could run together into one number.
        char valueText[10], indexText[8];
        std::memcpy(valueText, records + at, 9);
        valueText[9] = '\0';
        std::memcpy(indexText, records + at + 9, 7);
        indexText[7] = '\0';
        long long value = 0, index = 0;
        if (frmScanIntegers(valueText, &value, 1) != 1 || frmScanIntegers(indexText, &index, 1) != 1) continue;
        // The sign is tested before the conversion to unsigned. An index outside the image drops
        // the record instead of writing past the array.
        if (index < 0 || static_cast<unsigned long long>(index) >= pixelCount) continue;
        pixels[index] = static_cast<unsigned int>(static_cast<int>(value));
    }
}

// The usable entries of each table are limited by the bytes present, so a table cut short is not
// read past its end: 10 announced underflows of two bytes with 12 bytes present give 6. An
// underflow count of -1 switches the baseline off, while 0 means no underflow table but still a
// baseline.
Frm100Expander::Frm100Expander(const Frm100Tables& t)
    : tables(t),
      underSize(validPixelBytes(t.underflowEntrySize) ? t.underflowEntrySize : 4),
      under(t.underflowCount > 0 && t.underflow
                ? std::min<std::size_t>(static_cast<std::size_t>(t.underflowCount), t.underflowBytes / static_cast<std::size_t>(underSize))
                : 0),
      over2(t.overflow2 ? t.overflow2Bytes / 2 : 0),
      over4(t.overflow4 ? t.overflow4Bytes / 4 : 0),
      addBaseline(t.underflowCount != -1) {}

namespace {

// Fixed trip counts, so that the compiler vectorises these at -O2.
const std::size_t expandBlock = 256;
// Combines all comparisons without leaving early, which keeps the trip count fixed. The pointer
// must have a whole block of values behind it.
bool anyFlagOrZero(const unsigned int* p) {
    unsigned int flagged = 0;
    for (std::size_t i = 0; i < expandBlock; ++i) flagged |= (p[i] == 255) | (p[i] == 65535) | (p[i] == 0);
    return flagged != 0;
}
// Unsigned addition wraps, so a negative baseline held as its 32-bit pattern subtracts: 100 plus
// 4294967291 (-5) gives 95.
void addToBlock(unsigned int* p, unsigned int value) {
    for (std::size_t i = 0; i < expandBlock; ++i) p[i] += value;
}

}  // namespace

// The positions in the three tables carry over from one call to the next. An image may therefore
// be passed in pieces, but the pieces must come in pixel order, each once, and a new image needs a
// new expander.
void Frm100Expander::expand(unsigned int* pixels, std::size_t count) {
    // A whole block without a flag value or a 0 (the common case) only takes
    // the baseline.
    const unsigned int baseline = addBaseline ? tables.baseline : 0;
    std::size_t at = 0;
    for (; at + expandBlock <= count; at += expandBlock) {
        if (anyFlagOrZero(pixels + at))
            expandEach(pixels + at, expandBlock);
        else
            addToBlock(pixels + at, baseline);
    }
    // Handles what is left after the whole blocks: of 600 pixels, two blocks cover 512 and this
    // call takes the other 88. A count of 0 does nothing.
    expandEach(pixels + at, count - at);
}

void Frm100Expander::expandEach(unsigned int* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned int v = p[i];
        // The order of the two tests forms a chain: 255 is replaced by the next two-byte entry,
        // and if that entry is 65535 it is replaced in turn by the next four-byte entry. Once a
        // table is used up, the flag value stays as the pixel's value.
        if (v == 255 && next2 < over2) v = readLe(tables.overflow2 + 2 * next2++, 2);
        if (v == 65535 && next4 < over4) v = readLe(tables.overflow4 + 4 * next4++, 4);
        // An underflow entry replaces a 0 as it stands, without the baseline; other values have
        // the baseline added. With a baseline of 32, a stored 255 whose entry is 300 becomes 332,
        // while a stored 0 whose entry is 7 becomes 7.
        if (tables.underflowCount > 0 && v == 0 && nextUnder < under)
            v = readLe(tables.underflow + underSize * nextUnder++, underSize);
        else if (addBaseline)
            v += tables.baseline;
        p[i] = v;
    }
}

void frmExpandTables100(const Frm100Tables& t, unsigned int* pixels, std::size_t pixelCount) {
    Frm100Expander(t).expand(pixels, pixelCount);
}

// Casts back to the type the array was allocated with before deleting it. It is meant for arrays
// frmRead made itself, not for a caller's buffer that frmRead filled and returned; null is
// accepted.
void frmFree(int* pixels) { delete[] reinterpret_cast<unsigned int*>(pixels); }

// A line without a number gives 0, which frameLayout refuses. loadBrukerImage calls this on the
// block frmRead filled, to compare the size of the pixels with its own width and height.
void frmImageSize(const char* header, int* rows, int* cols) {
    *rows = frmLeadingInt(frmLineValue(header, FrmLine::rows), 0);
    *cols = frmLeadingInt(frmLineValue(header, FrmLine::cols), 0);
}

namespace {

// What the header says about the data block and the tables after it.
struct FrameLayout {
    int layout = 0;  // 86 or 100
    int pixelBytes = 0;
    int rows = 0, cols = 0;
    std::uint64_t n = 0;  // pixels
    std::uint64_t dataBytes = 0;
    // FORMAT 86 uses just the first count, its number of overflow records. FORMAT 100 has
    // underflows, two-byte overflows and four-byte overflows, in the same order as the tables.
    long long overflowCounts[3] = {0, 0, 0};
    int underSize = 1;
    // Set from the header by frameLayout, then lowered by readTables to the bytes actually read,
    // so later steps see the real length.
    std::uint64_t tableBytes[3] = {0, 0, 0};
};

// Step 1: the file opened and its layout known; false after the message.
bool openFrame(const char* name, ReadState& st, int* layout) {
    int layoutNumber = 0, status = 0;
    // The handle goes straight into the state, so the failing returns below need no close of their
    // own.
    st.handle = frmOpen(name, 0, &layoutNumber, &status);
    *layout = layoutNumber == 86 ? 86 : layoutNumber == 100 ? 100 : 0;
    if (status == -1) {
        frmSay("\aFRM2FRM-F-unknown file format (must be Bruker format)\n");
        return false;
    }
    if (status != 0) {
        if (status == 13) frmSay("ERROR:Access or sharing violation\n");
        if (status == 2) frmSay("ERROR:File or path not found\n");
        frmSay("\a\nFRM2FRM-F-in frm open: %d\n", status);
        return false;
    }
    if (*layout == 0) {
        frmSay("\aFRM2FRM-F-unknown Bruker file format (not 86 or 100)\n");
        return false;
    }
    return true;
}

// Step 2: sizes from the header, all checked against the file before
// anything is allocated: a hostile header cannot ask for more than the file
// holds.  False after the message.
bool frameLayout(const char* header, int handle, FrameLayout& f) {
    // The zeros stand in for missing numbers: an absent pixel size fails the check below, and an
    // absent underflow size is turned into 1.
    long long pixelFields[2] = {0, 0};
    frmScanIntegers(frmLineValue(header, FrmLine::pixelBytes), pixelFields, 2);
    f.pixelBytes = static_cast<int>(pixelFields[0]);
    frmImageSize(header, &f.rows, &f.cols);
    if (!validPixelBytes(f.pixelBytes)) {
        frmSay("\a\nFRM2FRM-F-unsupported number of bytes per pixel: %d\n", f.pixelBytes);
        return false;
    }
    if (f.rows < 1 || f.cols < 1) {
        frmSay("Image dimensions: rows: %d cols: %d", f.rows, f.cols);
        frmSay("\a\nFRM2FRM-F-bad image dimensions\n");
        return false;
    }
    // Multiplied in 64 bits: 70000 rows by 70000 columns are 4,900,000,000 pixels, more than 32
    // bits can hold.
    f.n = static_cast<std::uint64_t>(f.rows) * static_cast<std::uint64_t>(f.cols);
    f.dataBytes = f.n * static_cast<std::uint64_t>(f.pixelBytes);

    if (f.layout == 86) {
        frmScanIntegers(frmLineValue(header, FrmLine::overflows), f.overflowCounts, 1);
        if (f.overflowCounts[0] > 0) f.tableBytes[0] = 16 * static_cast<std::uint64_t>(f.overflowCounts[0]);
    } else {
        frmScanIntegers(frmLineValue(header, FrmLine::overflows), f.overflowCounts, 3);
        f.underSize = pixelFields[1] == 0 ? 1 : static_cast<int>(pixelFields[1]);
        // The entry size matters only if there are underflows, so an odd size next to a count of 0
        // or -1 does not reject the frame.
        if (f.overflowCounts[0] > 0 && !validPixelBytes(f.underSize)) {
            frmSay("\a\nFRM2FRM-F-unsupported number of bytes per underflow: %d\n", f.underSize);
            return false;
        }
        f.tableBytes[0] = f.overflowCounts[0] > 0 ? frmPaddedTableBytes(f.overflowCounts[0], f.underSize) : 0;
        f.tableBytes[1] = frmPaddedTableBytes(f.overflowCounts[1], 2);
        f.tableBytes[2] = frmPaddedTableBytes(f.overflowCounts[2], 4);
    }

    struct stat info;
    // Stays at the maximum when the size cannot be known, as for a pipe, so the comparison with
    // the file passes and the reads themselves show what is missing.
    std::uint64_t fileBytes = UINT64_MAX;
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode)) fileBytes = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t available = fileBytes > static_cast<std::uint64_t>(frmHeaderBytes)
                                        ? fileBytes - frmHeaderBytes : 0;
    // Some writers leave the padding of the last table out: the file must hold
    // the data and every table, but not that padding (a short read of it is
    // reported and tolerated below).
    std::uint64_t lastPadding = 0;
    if (f.layout != 86) {
        const std::int64_t entries[3] = {f.overflowCounts[0] > 0 ? f.overflowCounts[0] : 0, f.overflowCounts[1],
                                         f.overflowCounts[2]};
        const int sizes[3] = {f.underSize, 2, 4};
        // Searches from the back for the last table that has any bytes, as that is the one whose
        // padding may be absent. If its entries take 10 bytes and the padded table 16, the file
        // may be 6 bytes shorter.
        for (int t = 2; t >= 0; --t)
            if (f.tableBytes[t] > 0) {
                lastPadding = f.tableBytes[t] - static_cast<std::uint64_t>(entries[t]) * static_cast<std::uint64_t>(sizes[t]);
                break;
            }
    }
    const std::uint64_t needed = f.dataBytes + f.tableBytes[0] + f.tableBytes[1] + f.tableBytes[2] - lastPadding;
    // Later steps pass the pixel count and the table sizes to frmReadData as int, so this limit
    // keeps those casts exact. An image of 50000 by 50000 pixels is refused here whatever the file
    // holds.
    const bool tooLarge = f.n > static_cast<std::uint64_t>(INT_MAX) ||
                          std::max({f.tableBytes[0], f.tableBytes[1], f.tableBytes[2]}) > static_cast<std::uint64_t>(INT_MAX);
    if (tooLarge || needed > available) {
        frmSay("Image dimensions: rows: %d cols: %d", f.rows, f.cols);
        frmSay("\a\nFRM2FRM-F-image data and tables do not fit the file: %llu bytes needed, %llu present\n",
            static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available));
        return false;
    }
    return true;
}

// Where the stored pixels lie in the pixel array: narrow ones at its top,
// so that they widen in place.
unsigned char* storedData(const ReadState& st, const FrameLayout& f) {
    // For 1000 one-byte pixels the data starts at byte 3000 of 4000, for two-byte pixels at 2000,
    // for four-byte pixels at 0. Widened pixel i ends at byte 4i + 3, not beyond stored pixel i,
    // so going from front to back overwrites no value still to be read.
    return reinterpret_cast<unsigned char*>(st.pixels) + static_cast<std::uint64_t>(4 - f.pixelBytes) * f.n;
}

// FORMAT 86 narrow pixels are read a piece at a time and widened straight
// into the pixel array (their overflow records come after, wherever they
// point); the reads go past the descriptor's position, which is then set
// after the data block for the tables.
bool readWidenedDataBlock(ReadState& st, const FrameLayout& f, bool verbose) {
    const std::uint64_t values =
        readWidenedPixels(st.handle, frmHeaderBytes, f.pixelBytes, false, f.n, st.pixels);
    // Tells widenAndExpand that the array already holds 32-bit values, so it must not widen them
    // again.
    st.widened = true;
    if (::lseek(st.handle, static_cast<off_t>(frmHeaderBytes + f.dataBytes), SEEK_SET) < 0) {
        frmSay("\a\nFRM2FRM-F-in frm read data: %d\n", errno ? errno : EIO);
        return false;
    }
    // A short data block is a warning, not a failure. The missing pixels are set to 0 because a
    // reused buffer may still hold the values of an earlier frame.
    if (values < f.n) {
        frmSay("\nFRM2FRM-W-possible incomplete read of image data block: %d\n",
               toCount(values * static_cast<std::uint64_t>(f.pixelBytes)));
        std::fill(st.pixels + values, st.pixels + f.n, 0u);
    }
    if (verbose) frmSay("FRM2FRM-I-read image data block\n");
    return true;
}

// Step 3: the pixel array made (or the caller's taken, when it holds them
// all) and the data block read into it.
bool readDataBlock(ReadState& st, const FrameLayout& f, bool verbose, unsigned int* reuse, std::uint64_t reuseCount) {
    // The caller's buffer is taken if it has room for the whole image, larger ones included.
    // Clearing ownsPixels keeps the destructor from deleting it when a later step fails.
    if (reuse && reuseCount >= f.n) {
        st.pixels = reuse;
        st.ownsPixels = false;
    } else {
        st.pixels = newPixelBuffer(f.n);
    }
    if (!st.pixels) {
        frmSay("Image dimensions: rows: %d cols: %d", f.rows, f.cols);
        frmSay("\a\nFRM2FRM-F-out of memory->too many counts in image\n");
        return false;
    }
    // Narrow FORMAT 100 pixels do not go this way: they are read to the top of the array and
    // widened in stretches by widenAndExpand. Four-byte pixels are read straight into their final
    // place.
    if (f.layout == 86 && f.pixelBytes != 4) return readWidenedDataBlock(st, f, verbose);
    unsigned char* data = storedData(st, f);
    int count = 0;
    const int error = frmReadData(st.handle, static_cast<int>(f.n), f.pixelBytes, data, &count);
    if (error != 0) {
        frmSay("\a\nFRM2FRM-F-in frm read data: %d\n", error);
        return false;
    }
    if (static_cast<std::uint64_t>(count) < f.dataBytes) {
        frmSay("\nFRM2FRM-W-possible incomplete read of image data block: %d\n", count);
        std::memset(data + count, 0, static_cast<std::size_t>(f.dataBytes) - static_cast<std::size_t>(count));
    }
    if (verbose) frmSay("FRM2FRM-I-read image data block\n");
    return true;
}

// Step 4: the tables of the layout; a short table keeps the entries read.
bool readTables(ReadState& st, FrameLayout& f, bool verbose) {
    static const char* const tableNames[3] = {"underflow", "over1flow", "over2flow"};
    static const char* const memoryNames[3] = {"underflows", "over1flows", "over2flows"};
    // The tables follow the data block in the file in this order, and each read continues where
    // the last one ended, so the order of the loop and of the calls in frmRead must stay.
    for (int t = 0; t < 3; ++t) {
        if (f.layout == 86 && t > 0) break;
        if (f.tableBytes[t] == 0) {
            if (f.layout == 86 && verbose) frmSay("FRM2FRM-I-read overflow table block\n");
            continue;
        }
        st.tables[t] = new (std::nothrow) unsigned char[f.tableBytes[t]];
        if (!st.tables[t]) {
            frmSay("\a\nFRM2FRM-F-out of memory->too many %s\n", f.layout == 86 ? "overflows" : memoryNames[t]);
            return false;
        }
        int count = 0;
        const int error = frmReadData(st.handle, static_cast<int>(f.tableBytes[t]), 1, st.tables[t], &count);
        // Keeping the shorter length makes the later steps stop at the last complete entry instead
        // of using bytes that were not read.
        if (error == 0 && static_cast<std::uint64_t>(count) < f.tableBytes[t])
            f.tableBytes[t] = static_cast<std::uint64_t>(count);
        if (error != 0) {
            frmSay("\a\nFRM2FRM-F-in frm read %s table: %d\n", f.layout == 86 ? "overflow" : tableNames[t], error);
            return false;
        }
        if (verbose) frmSay("FRM2FRM-I-read %s table block\n", f.layout == 86 ? "overflow" : tableNames[t]);
    }
    return true;
}

Frm100Tables tablesOf(const ReadState& st, const FrameLayout& f, const char* header) {
    Frm100Tables tables;
    tables.underflowCount = static_cast<int>(f.overflowCounts[0]);
    tables.underflowEntrySize = f.underSize;
    tables.underflow = st.tables[0];
    tables.underflowBytes = static_cast<std::size_t>(f.tableBytes[0]);
    tables.overflow2 = st.tables[1];
    // Leaves the padding out of the two overflow tables, whose entries are counted from their
    // bytes: five two-byte entries padded to 16 bytes give 10, not 16. The underflow table needs
    // no such cut, since the expander also limits it by its count.
    tables.overflow2Bytes = static_cast<std::size_t>(std::min<std::uint64_t>(
        f.tableBytes[1], f.overflowCounts[1] > 0 ? 2 * static_cast<std::uint64_t>(f.overflowCounts[1]) : 0));
    tables.overflow4 = st.tables[2];
    tables.overflow4Bytes = static_cast<std::size_t>(std::min<std::uint64_t>(
        f.tableBytes[2], f.overflowCounts[2] > 0 ? 4 * static_cast<std::uint64_t>(f.overflowCounts[2]) : 0));
    // The baseline is the third number of the exposures line and is taken for versions above 8 if
    // all three numbers are there; otherwise the field keeps its initial value. An unreadable
    // version counts as 0.
    if (frmLeadingInt(frmLineValue(header, FrmLine::version), 0) > 8) {
        long long exposure[3] = {0, 0, 0};
        if (frmScanIntegers(frmLineValue(header, FrmLine::exposures), exposure, 3) == 3)
            tables.baseline = static_cast<unsigned int>(static_cast<int>(exposure[2]));
    }
    return tables;
}

// Step 5: the stored values widened to 32 bits and the tables applied.  A
// FORMAT 100 stretch is expanded right after it is widened, while it is in
// the cache; FORMAT 86 records point anywhere and come after.
void widenAndExpand(ReadState& st, const FrameLayout& f, char* header) {
    const unsigned char* data = storedData(st, f);
    if (f.layout == 100) {
        // One expander serves the whole image, because its table positions must continue from
        // stretch to stretch.
        Frm100Expander expander(tablesOf(st, f, header));
        // A multiple of the expander's block of 256 values, so only the last stretch can leave a
        // remainder for the slower loop.
        const std::uint64_t stretch = 16384;
        for (std::uint64_t at = 0; at < f.n; at += stretch) {
            const std::uint64_t length = std::min(stretch, f.n - at);
            if (f.pixelBytes != 4) widenPixels(data + at * static_cast<std::uint64_t>(f.pixelBytes), f.pixelBytes, false,
                                               length, st.pixels + at);
            expander.expand(st.pixels + at, static_cast<std::size_t>(length));
        }
    } else if (f.pixelBytes != 4 && !st.widened) {
        widenPixels(data, f.pixelBytes, false, f.n, st.pixels);
    }
    // The header block goes back to the caller together with 32-bit pixels, so its pixel-size line
    // has to say 4 instead of the width stored in the file.
    if (f.pixelBytes != 4) {
        if (f.layout == 100)
            frmPrintLine(header, FrmLine::pixelBytes, "NPIXELB:%-35ld%-35ld ", 4L, 0L);
        else
            frmPrintLine(header, FrmLine::pixelBytes, "NPIXELB:%10d", 4);
    }
    if (f.layout == 86)
        frmApplyRecords86(st.tables[0], static_cast<std::size_t>(f.tableBytes[0]), st.pixels, static_cast<std::size_t>(f.n));
}

// Step 6: the LINEAR scale folded into the values and its line reset.
void applyLinearScale(const FrameLayout& f, unsigned int* pixels, char* header) {
    double linear[2] = {1.0, 0.0};
    // Both numbers are needed. The defaults are set again on failure because a scan that found
    // just one may already have changed the slope.
    if (scanNumbers(frmLineValue(header, FrmLine::linear), linear, 2) != 2) {
        linear[0] = 1.0;
        linear[1] = 0.0;
    }
    if (linear[0] == 1.0 && linear[1] == 0.0) return;
    for (std::uint64_t i = 0; i < f.n; ++i) {
        // The stored bits are read as a signed number. The cast below cuts towards zero, so the
        // added 0.5 rounds non-negative results: 10 with slope 0.25 and offset 1 gives 3.5, then
        // 4.0, and is stored as 4.
        double v = static_cast<double>(static_cast<int>(pixels[i])) * linear[0] + linear[1] + 0.5;
        int scaled;
        // Converting a double outside the range of int is undefined, so the limits are tested
        // before the cast. The negated comparison also catches NaN, which becomes 0; values too
        // small become INT_MIN.
        if (!(v > static_cast<double>(INT_MIN) - 1.0))  // also NaN
            scaled = v != v ? 0 : INT_MIN;
        else if (v >= static_cast<double>(INT_MAX) + 1.0)
            scaled = INT_MAX;
        else
            scaled = static_cast<int>(v);
        pixels[i] = static_cast<unsigned int>(scaled);
    }
    // The scale is now part of the values, so the line is reset to slope 1 and offset 0; a reader
    // of the returned block would otherwise apply it a second time. The field widths differ
    // between the two layouts.
    if (f.layout == 100)
        frmPrintLine(header, FrmLine::linear, "LINEAR :%-35lf %-35lf", 1.0, 0.0);
    else
        frmPrintLine(header, FrmLine::linear, "LINEAR :%14.7f%14.7f", 1.0, 0.0);
}

}  // namespace

// Without a buffer to reuse, the result is a new array that the caller releases with frmFree.
int* frmRead(const char* name, char* header) { return frmRead(name, header, nullptr, 0); }

// Returns null on failure. When the caller's buffer was used, the result is that same pointer,
// which is how a caller tells whether there is a new array to free. The header must have room for
// frmHeaderBytes. A failure after the data read has begun can leave the reused buffer changed.
int* frmRead(const char* name, char* header, unsigned int* reuse, std::uint64_t reuseCount) {
    ReadState st;
    FrameLayout f;
    if (!openFrame(name, st, &f.layout)) return nullptr;
    const bool verbose = frmDebugLevel() > 2;
    if (verbose) frmSay("FRM2FRM-I-opened input frm open\n");

    int count = 0;
    const int error = frmReadHeader(st.handle, header, &count);
    if (error != 0) {
        frmSay("\a\nFRM2FRM-F-in frm read: %d\n", error);
        return nullptr;
    }
    if (verbose) frmSay("FRM2FRM-I-read frm header block\n");

    // The short-circuit order is needed: the sizes are checked against the file before memory is
    // allocated, and the tables are read from where the data block ends.
    if (!frameLayout(header, st.handle, f) || !readDataBlock(st, f, verbose, reuse, reuseCount) || !readTables(st, f, verbose))
        return nullptr;
    widenAndExpand(st, f, header);
    applyLinearScale(f, st.pixels, header);

    const int handle = st.handle;
    // Taken out of the state before closing, so that the destructor does not close the same
    // descriptor number again.
    st.handle = -1;
    // If closing fails, the pixels still belong to the state, so an array allocated here is
    // released on return.
    if (frmClose(handle) != 0) return nullptr;
    unsigned int* result = st.pixels;
    // Hands the array over to the caller; without this the destructor would delete what is being
    // returned.
    st.pixels = nullptr;
    return reinterpret_cast<int*>(result);
}

}  // namespace KT
