// Header conversion, binning, trimming, truncation and reorientation of
// Bruker frames in memory.
#include "legacy/bruker_frm_convert.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/bruker_frm.h"
#include "frame/bruker_frm_lines.h"
#include "frame/text_fields.h"

namespace KT {

namespace {

// Lines count from 0. The key takes characters 0 to 6 and the colon character 7, so callers add 8
// to reach the value.
char* line(char* header, int k) { return header + k * frmLineBytes; }

// A NUL inside the field ends the text early, and the width bounds the scan, because a full header
// line has no terminator and would run on into the next one.
std::string fieldText(const char* field, std::size_t width) {
    std::size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    return std::string(field, length);
}

// A line without a number gives 0, which sizes() then refuses as a dimension and frmUpdateFilter2
// treats as an old version.
int leadingInt(const char* header, int k) { return frmLeadingInt(frmLineValue(header, k), 0); }

// Writes text into a 72-character field, blank-filled, without a terminator.
void putField(char* field, const std::string& text) {
    // Blanks go in first, so that a shorter text leaves nothing of the old value behind it. Longer
    // text is cut at 72 characters, which keeps the following header line intact.
    std::memset(field, ' ', 72);
    std::memcpy(field, text.data(), text.size() < 72 ? text.size() : 72);
}

// The column layouts of FORMAT 100: widths of the values for 1 to 6 values.
const std::vector<int>& columns100(int n) {
    // The index is the number of values. Each column is followed by one blank when written, so
    // every row fills the field exactly: five values take 13 * 4 + 15 + 5 = 72. Entry 0 is only a
    // placeholder, since callers return before asking for zero values.
    static const std::vector<int> layouts[7] = {
        {}, {71}, {35, 35}, {23, 23, 23}, {17, 17, 17, 17}, {13, 13, 13, 13, 15}, {11, 11, 11, 11, 11, 11},
    };
    return layouts[n];
}

// FORMAT 86 real layout of n values: "%14.7f" each, or with five values and a
// fifth above 99999.9 the fifth as " %13f".  Empty when a value would touch
// its neighbour or the field would pass 72 characters.
std::string reals86(const float* v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        // 123456.789 printed with "%14.7f" is "123456.7890625", which fills all 14 characters and
        // would run into the fourth value. With " %13f" it becomes " 123456.789000", the same
        // width with its blank kept.
        std::string piece = (i == 4 && n == 5 && v[4] > 99999.9f) ? printText(" %13f", static_cast<double>(v[i]))
                                                                 : printText("%14.7f", static_cast<double>(v[i]));
        // A piece that does not start with a blank has used up its column: -12345.5 gives
        // "-12345.5000000", 14 characters. The first value is exempt because nothing precedes it.
        // The empty result tells callers to fall back to compactReals.
        if (i > 0 && piece[0] != ' ') return std::string();
        out += piece;
    }
    return out.size() <= 72 ? out : std::string();
}

// The values separated by single blanks, with the nine significant digits
// that give back the same float; seven when that would pass 72 characters.
std::string compactReals(const float* v, int n) {
    // Seven digits are enough for the five values callers pass at most: a piece such as
    // "-1.234567e-05" has 13 characters, and 5 * 13 + 4 blanks = 69. With nine digits the same
    // five could reach 79.
    std::string out;
    for (const char* format : {"%.9g", "%.7g"}) {
        out.clear();
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + printText(format, static_cast<double>(v[i]));
        if (out.size() <= 72) break;
    }
    return out;
}

// CENTER and MAXXY in the FORMAT 86 layout: x in characters 8-21, y from 22.
bool readXY(char* header, int k, float* x, float* y) {
    // Cutting x off after 14 characters keeps strtof from reading on into y when the two columns
    // touch. On failure *x may already be set, so the outputs count only when the result is true.
    std::string xText = fieldText(line(header, k) + 8, 14), yText = fieldText(line(header, k) + 22, 58);
    char* end = nullptr;
    *x = std::strtof(xText.c_str(), &end);
    if (end == xText.c_str()) return false;
    *y = std::strtof(yText.c_str(), &end);
    return end != yText.c_str();
}

// The key must be the full eight characters with its colon, because the number columns are counted
// from there.
void writeXY(char* header, int k, const char* key, float x, float y) {
    float v[2] = {x, y};
    std::string text = reals86(v, 2);
    if (text.empty()) text = " " + compactReals(v, 2);
    frmReplaceLine(line(header, k), (std::string(key) + text).c_str());
}

// Applies f to the (x, y) of the CENTER and MAXXY lines; a line
// without two numbers is left as it is.
template <class F>
void moveCoordinates(char* header, F f) {
    // f receives x and y by reference and changes them in place. It runs once for each line that
    // can be read, so it must not carry state from one call to the next.
    static const int lines[2] = {FrmLine::center, FrmLine::maxXY};
    static const char* const keys[2] = {"CENTER :", "MAXXY  :"};
    for (int i = 0; i < 2; ++i) {
        float x = 0, y = 0;
        if (!readXY(header, lines[i], &x, &y)) continue;
        f(x, y);
        writeXY(header, lines[i], keys[i], x, y);
    }
}

// The eight OCTMASK integers: six 12-character columns on line 74, two on 75.
void readOctmask(char* header, int v[8]) {
    for (int i = 0; i < 8; ++i) {
        // Values 6 and 7 start again at the first column of the following line: i = 7 is read from
        // character 8 + 12 = 20 there. A blank column reads as 0.
        const char* column = line(header, i < 6 ? FrmLine::octmask : FrmLine::octmask + 1) + 8 + 12 * (i < 6 ? i : i - 6);
        std::string text = fieldText(column, 12);
        v[i] = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    }
}

void writeOctmask(char* header, const int v[8]) {
    frmPrintLine(header, FrmLine::octmask, "OCTMASK:%12d%12d%12d%12d%12d%12d", v[0], v[1], v[2], v[3], v[4], v[5]);
    frmPrintLine(header, FrmLine::octmask + 1, "OCTMASK:%12d%12d", v[6], v[7]);
}

// Integer division drops the remainder, so 511 becomes 255.
void halveOctmask(char* header) {
    int v[8];
    readOctmask(header, v);
    for (int& x : v) x /= 2;
    writeOctmask(header, v);
}

bool sizes(char* header, int* rows, int* cols) {
    *rows = leadingInt(header, FrmLine::rows);
    *cols = leadingInt(header, FrmLine::cols);
    return *rows >= 1 && *cols >= 1;
}

}  // namespace

// A null text gives an empty string, not a null pointer, so the caller can search the result and
// must release it in either case.
char* upperCaseCopy(const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    char* copy = new char[length + 1];
    for (std::size_t i = 0; i < length; ++i)
        copy[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    copy[length] = '\0';
    return copy;
}

// The new text is built completely before the field is overwritten, since the values come from
// that same field.
void frmReformatIntegers(char* field, int toFormat100) {
    const std::string text = fieldText(field, 72);
    // 64-bit values, as "%ld" keeps them: a counts total passes 2^31.
    long long v[6];
    const int n = scanNumbers(text, v, 6);
    if (n == 0) return;
    std::string out;
    bool fits = true;
    if (toFormat100) {
        const std::vector<int>& widths = columns100(n);
        for (int i = 0; i < n; ++i) {
            std::string piece = printText("%-*lld", widths[i], v[i]);
            // The width in "%-*lld" is a minimum, so a longer number widens its piece. That would
            // push later columns out of place and the field past 72 characters.
            fits = fits && static_cast<int>(piece.size()) <= widths[i];
            out += piece + " ";
        }
    } else {
        for (int i = 0; i < n; ++i) {
            std::string piece = n == 1 ? printText("%10lld", v[i]) : printText("%12lld", v[i]);
            // Columns here are right-justified with no separator, so a number of twelve digits
            // would join the one before it. The first value is not tested, but thirteen digits
            // there with six values make 73 characters, which the length test below catches.
            fits = fits && (i == 0 || piece[0] == ' ');
            out += piece;
        }
    }
    if (!fits || out.size() > 72) {
        out.clear();
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + printText("%lld", v[i]);
    }
    putField(field, out);
}

// At most five reals are read, because five columns of 14 characters take 70 of the 72 and a sixth
// would not fit.
void frmReformatReals(char* field, int toFormat100) {
    const std::string text = fieldText(field, 72);
    float v[5];
    const int n = scanNumbers(text, v, 5);
    if (n == 0) return;
    std::string out;
    if (toFormat100) {
        const std::vector<int>& widths = columns100(n);
        bool fits = true;
        for (int i = 0; i < n; ++i) {
            std::string piece = printText("%-*f", widths[i], static_cast<double>(v[i]));
            // "%f" prints six decimals, so with five values 1234567.5 becomes "1234567.500000", 14
            // characters for a column of 13, and the whole field turns to the compact form.
            fits = fits && static_cast<int>(piece.size()) <= widths[i];
            out += piece + " ";
        }
        if (!fits) out = compactReals(v, n);
    } else {
        out = reals86(v, n);
        if (out.empty()) out = compactReals(v, n);
    }
    putField(field, out);
}

int frmConvertHeader(char* header, int toFormat100) {
    if (toFormat100)
        frmPrintLine(header, FrmLine::format, "FORMAT :%-72ld", 100L);
    else
        frmPrintLine(header, FrmLine::format, "FORMAT :%10d", 86);
    // Every line that holds numbers, by line number: integer lines, then real ones.
    static const int integers[] = {1, 2, 9, 10, 19, 20, 21, 22, 23, 24, 30, 31, 35, 36, 38, 39, 40, 41, 42, 43, 52};
    static const int reals[] = {27, 28, 29, 32, 33, 34, 37, 45, 46, 48, 49, 50, 51, 53, 54, 55, 58, 59, 60};
    for (int k : integers) frmReformatIntegers(line(header, k) + 8, toFormat100);
    for (int k : reals) frmReformatReals(line(header, k) + 8, toFormat100);

    static const char* const linearLines[2] = {"CORRECT:LINEAR", "WARPFIL:LINEAR"};
    for (int i = 0; i < 2; ++i) {
        const std::string value = fieldText(line(header, FrmLine::correct + i) + 8, 72);
        char* upper = upperCaseCopy(value.c_str());
        // The search runs on an upper-case copy, so the name is found in any letter case. The
        // backslash is part of the pattern: only a name that follows a path separator matches.
        const bool linear = std::strstr(upper, "\\LINEAR") != nullptr;
        delete[] upper;
        bool blank = true;
        // Only the first 16 characters decide whether the value is blank. An empty value skips the
        // loop and counts as blank too.
        for (std::size_t c = 0; c < value.size() && c < 16; ++c) blank = blank && value[c] == ' ';
        if (linear || blank) frmReplaceLine(line(header, FrmLine::correct + i), linearLines[i]);
    }
    frmReformatReals(line(header, FrmLine::wavelength) + 8, toFormat100);

    static const int keyedIntegers[] = {65, 72, 74, 75, 79};
    static const int keyedReals[] = {64, 66, 67, 68, 70, 76, 77, 80, 87, 88, 89, 90, 91, 92, 93};
    // These lines are rewritten only if a colon stands in character 7. Without it the text is not
    // in key and value form, and reformatting could overwrite something else.
    for (int k : keyedIntegers)
        if (line(header, k)[7] == ':') frmReformatIntegers(line(header, k) + 8, toFormat100);
    for (int k : keyedReals)
        if (line(header, k)[7] == ':') frmReformatReals(line(header, k) + 8, toFormat100);
    return 0;
}

int frmUpdateFilter2(char* header, int newVersion) {
    const int version = leadingInt(header, FrmLine::version);
    // The line is written only when the version crosses from 10 or below to above 10: 9 to 11
    // writes it, 11 to 12 leaves the existing values. The version line itself is not changed here.
    if (version < newVersion && version <= 10 && newVersion > 10)
        frmPrintLine(header, FrmLine::filter2, "FILTER2:%-35lf %-35lf", -1.0, -1.0);
    return 0;
}

int frmBin2x2(char* header, int* pixels) {
    int rows = 0, cols = 0;
    // Refused: 512 columns, and sizes that are not even (the last row or
    // column would have no partner).
    if (!sizes(header, &rows, &cols) || cols == 512 || rows % 2 != 0 || cols % 2 != 0) return 1;
    const std::size_t outCols = static_cast<std::size_t>(cols) / 2, outRows = static_cast<std::size_t>(rows) / 2;
    const std::size_t c = static_cast<std::size_t>(cols);
    // Output index j * C/2 + k never exceeds its first input 2j * C + 2k, so
    // the array can be overwritten in place in increasing order.
    for (std::size_t j = 0; j < outRows; ++j)
        for (std::size_t k = 0; k < outCols; ++k) {
            // Index of the upper left pixel of the 2 x 2 block. With C = 4, output 1 sums inputs
            // 2, 3, 6 and 7, and output 2 sums 8, 9, 12 and 13.
            const std::size_t a = 2 * j * c + 2 * k;
            // The four counts are added, not averaged. The sum is unsigned because signed overflow
            // would be undefined behaviour.
            std::uint32_t sum = static_cast<std::uint32_t>(pixels[a]) + static_cast<std::uint32_t>(pixels[a + 1]) +
                                static_cast<std::uint32_t>(pixels[a + c]) + static_cast<std::uint32_t>(pixels[a + c + 1]);
            pixels[j * outCols + k] = static_cast<int>(sum);
        }
    frmPrintLine(header, FrmLine::rows, "NROWS  :%10d", rows / 2);
    frmPrintLine(header, FrmLine::cols, "NCOLS  :%10d", cols / 2);
    moveCoordinates(header, [](float& x, float& y) {
        // Whole numbers are pixel centres, so the half pixel is added before scaling and taken off
        // afterwards. The point 0.5, midway between the first two pixels, becomes 0, the centre of
        // the merged one.
        x = (x + 0.5f) * 0.5f - 0.5f;
        y = (y + 0.5f) * 0.5f - 0.5f;
    });
    frmReplaceLine(line(header, FrmLine::bitmask), "BITMASK:$NULL");
    halveOctmask(header);
    return 0;
}

int frmTrim(char* header, int* pixels) {
    int rows = 0, cols = 0;
    if (!sizes(header, &rows, &cols) || (rows == 512 && cols == 512)) return 1;
    // Dividing first rounds down to a multiple of 512. For 1100 rows and 1300 columns the side is
    // 1024, with left = 138 and top = 38. An odd surplus leaves its extra pixel to the right or
    // bottom.
    const int side = (rows < cols ? rows : cols) / 512 * 512;
    if (side == 0) return 1;  // smaller than 512: nothing to keep
    const int left = (cols - side) / 2, top = (rows - side) / 2;
    const int right = cols - left - side, bottom = rows - top - side;
    std::printf("Trimming image: Left: %d  Right: %d  Top: %d  Bottom: %d\n", left, right, top, bottom);
    std::fflush(stdout);
    const std::size_t s = static_cast<std::size_t>(side), c = static_cast<std::size_t>(cols);
    // Copying in increasing order is what makes this work in place: the side is never larger than
    // the column count, so a target index never passes its source and no pixel is overwritten
    // before it is read.
    for (std::size_t j = 0; j < s; ++j)
        for (std::size_t k = 0; k < s; ++k)
            pixels[j * s + k] = pixels[(j + static_cast<std::size_t>(top)) * c + k + static_cast<std::size_t>(left)];
    if (frmDebugLevel() > 1) {
        std::printf("Trimming image: Done\n");
        std::fflush(stdout);
    }
    frmPrintLine(header, FrmLine::rows, "NROWS  :%10d", side);
    frmPrintLine(header, FrmLine::cols, "NCOLS  :%10d", side);
    // The y shift uses the rows removed at the bottom, not the top, because header y counts
    // upwards from the last row while the array starts with the top one.
    const float dx = static_cast<float>(left), dy = static_cast<float>(bottom);
    moveCoordinates(header, [&](float& x, float& y) {
        x -= dx;
        y -= dy;
    });
    frmReplaceLine(line(header, FrmLine::bitmask), "BITMASK:$NULL");
    return 0;
}

int frmTruncate(char* header, int* pixels) {
    int rows = 0, cols = 0;
    if (!sizes(header, &rows, &cols) || (rows == 512 && cols == 512)) return 1;
    // The division comes before the multiplication, so a smaller side of 1100 gives 2 * 256 = 512,
    // not 550.
    const int t = (rows < cols ? rows : cols) / 512 * 256;
    if (t == 0) return 1;  // smaller than 512
    std::printf("Truncating image: Left: %d  Right: %d  Top: %d  Bottom: %d\n", 0, t, 0, t);
    std::fflush(stdout);
    const std::size_t ts = static_cast<std::size_t>(t), c = static_cast<std::size_t>(cols);
    // The block kept is the start of the first T rows. The increasing order again keeps each write
    // at or before its source.
    for (std::size_t j = 0; j < ts; ++j)
        for (std::size_t k = 0; k < ts; ++k) pixels[j * ts + k] = pixels[j * c + k];
    if (frmDebugLevel() > 1) {
        std::printf("Truncating image: Done\n");
        std::fflush(stdout);
    }
    // The header describes the T x T block kept (half the old sizes only
    // when the smaller side is a multiple of 1024): the writer and any reader
    // take the pixel count from NROWS and NCOLS.
    frmPrintLine(header, FrmLine::rows, "NROWS  :%10d", t);
    frmPrintLine(header, FrmLine::cols, "NCOLS  :%10d", t);
    moveCoordinates(header, [](float& x, float& y) {
        x *= 0.5f;
        y *= 0.5f;
    });
    frmReplaceLine(line(header, FrmLine::bitmask), "BITMASK:$NULL");
    halveOctmask(header);
    return 0;
}

int frmReorient(int code, char* header, int* pixels) {
    // Code 1 succeeds before the sizes are read, so header and pixels stay exactly as they were.
    if (code == 1) {
        std::printf("FRM2FRM-I-Already in requested orientation.\n");
        std::fflush(stdout);
        return 0;
    }
    if (code < 1 || code > 8) {
        std::printf("FRM2FRM-F-Bad orientation request.\n");
        std::fflush(stdout);
        return -1;
    }
    int rows = 0, cols = 0;
    if (!sizes(header, &rows, &cols)) return -1;
    if (code >= 5 && rows != cols) {
        // Rows and columns change places, but NROWS and NCOLS stay: only a
        // square frame can be turned this way.
        std::printf("FRM2FRM-F-Orientation %d needs a square frame.\n", code);
        std::fflush(stdout);
        return -1;
    }
    const std::size_t r = static_cast<std::size_t>(rows), c = static_cast<std::size_t>(cols);
    int* work = new (std::nothrow) int[r * c];
    if (!work) return -1;
    // The mapping can read a pixel whose place has already been rewritten, so it works from a full
    // copy. All refusals come before this point and leave the frame unchanged.
    std::memcpy(work, pixels, r * c * sizeof(int));
    const std::size_t X = c - 1, Y = r - 1;
    for (std::size_t j = 0; j < r; ++j)
        for (std::size_t k = 0; k < c; ++k) {
            // For each target pixel (row j, column k) this finds the source index. Codes 2 to 4
            // mirror rows, columns or both. From 5 on, k selects the source row and j the column,
            // hence the need for a square. In a 3 x 3 frame code 6 fills the upper left pixel from
            // index 6, the lower left one: a clockwise quarter turn.
            std::size_t from = 0;
            switch (code) {
            case 2: from = (Y - j) * c + k; break;
            case 3: from = j * c + (X - k); break;
            case 4: from = (Y - j) * c + (X - k); break;
            case 5: from = k * c + j; break;
            case 6: from = (Y - k) * c + j; break;
            case 7: from = k * c + (X - j); break;
            default: from = (Y - k) * c + (X - j); break;
            }
            pixels[j * c + k] = work[from];
        }
    delete[] work;

    const float fx = static_cast<float>(X), fy = static_cast<float>(Y);
    moveCoordinates(header, [&](float& x, float& y) {
        // Both old values are saved first, since several cases assign x before y needs it. The
        // formulas must match the pixel mapping above, with y counted from the bottom. Code 5 on a
        // 512 square moves row 100, column 30 (x = 30, y = 411) to row 30, column 100: x = 511 -
        // 411 = 100, y = 511 - 30 = 481.
        const float ox = x, oy = y;
        switch (code) {
        case 2: y = fy - oy; break;
        case 3: x = fx - ox; break;
        case 4: x = fx - ox, y = fy - oy; break;
        case 5: x = fy - oy, y = fx - ox; break;
        case 6: x = oy, y = fy - ox; break;
        case 7: x = fx - oy, y = ox; break;
        default: x = oy, y = ox; break;
        }
    });
    frmReplaceLine(line(header, FrmLine::bitmask), "BITMASK:$NULL");
    int oct[8];
    readOctmask(header, oct);
    writeOctmask(header, oct);
    return 0;
}

}  // namespace KT
