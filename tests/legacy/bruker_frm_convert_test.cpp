// Header conversion, FILTER2, binning, trimming, truncation and
// reorientation of Bruker frames in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/bruker_frm.h"
#include "legacy/bruker_frm_convert.h"
#include "legacy/bruker_frm_write.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/bruker_lines.h"
#include "tests/test_support.h"

using kt_fixtures::BrukerFrame;
using kt_fixtures::brukerFrame;
using kt_test::padded;

namespace {

// Builds Bruker frames in memory, runs the conversion functions on them in place and compares
// header lines and pixels with worked values. Frame numbers its pixels in order, so a value found
// after an operation tells which old row and column it came from. An operation that changes size
// or orientation has to change the header and the pixel array together, because later steps take
// the frame's shape from the header. The last two tests check this by passing changed frames
// through frmWrite and frmRead.
std::string xyLine(const char* key, float x, float y) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%14.7f%14.7f", key, static_cast<double>(x), static_cast<double>(y));
    return padded(text);
}

// A FORMAT 86 header with CENTER, MAXXY and OCTMASK lines.
struct Frame {
    // Line k occupies bytes 80 * k to 80 * k + 79, with nothing between lines and no terminator at
    // the end.
    std::vector<char> header;
    std::vector<int> pixels;
    // The size at construction. The conversion functions see only the header and pixel pointers,
    // so these two keep their old values after a resize.
    int rows, cols;
    Frame(int r, int c, float cx, float cy) : rows(r), cols(c) {
        BrukerFrame f = brukerFrame(86, r, c);
        f.set(54, xyLine("CENTER :", cx, cy));
        f.set(64, xyLine("MAXXY  :", 10.0f, 20.0f));
        f.set(73, "BITMASK:C:\\masks\\frame.bmk");
        // Eight values spread over two lines, six and two, so the tests can tell whether an
        // operation scales both lines or leaves them alone.
        f.set(74, "OCTMASK:           0          10          21          30          40          51");
        f.set(75, "OCTMASK:          61          71");
        std::string text = kt_fixtures::brukerHeader(f);
        header.assign(text.begin(), text.end());
        pixels.resize(static_cast<std::size_t>(r) * c);
        // Pixel (row, col) holds row * cols + col. In a 3 x 4 frame, row 2, column 1 holds 9.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<int>(i);
    }
    std::string line(int k) const { return std::string(header.begin() + 80 * k, header.begin() + 80 * k + 80); }
    // Valid only while the frame still has its first column count. After binning, trimming or
    // truncation the tests index pixels themselves with the new width.
    int at(int row, int col) const { return pixels[static_cast<std::size_t>(row) * cols + col]; }
};

// The part of an 80-character header line that follows the 8-character key, padded to its full 72
// characters.
std::string field(const std::string& text) { return padded(text, 72); }

}  // namespace

TEST(BrukerConvert, UpperCaseCopy) {
    char* copy = KT::upperCaseCopy("c:\\Frames\\linear 1a");
    EXPECT_STREQ(copy, "C:\\FRAMES\\LINEAR 1A");
    // The copy is allocated with new[] and belongs to the caller.
    delete[] copy;
}

// The number of values selects the column layout. Towards FORMAT 100, two values take 35
// characters and a blank each, while six take 11 and a blank, and 6 * 12 = 72 fills the field
// exactly. Text without numbers stays as it is.
TEST(BrukerConvert, FieldLayouts) {
    struct Case {
        bool reals;
        int to100;
        std::string in, out;
    } cases[] = {
        {false, 1, "         5", field("5")},
        {false, 1, "1 2", field(padded("1", 35) + " " + padded("2", 35) + " ")},
        {false, 1, "1 2 3 4 5", field("1             2             3             4             5               ")},
        {false, 1, "-2147483648 2 3 4 5 -2147483647",
         field("-2147483648 2           3           4           5           -2147483647 ")},
        // A counts total beyond 32 bits keeps its value both ways.
        {false, 1, "  5000000000           7", field(padded("5000000000", 35) + " " + padded("7", 35) + " ")},
        {false, 0, "5000000000 7", field("  5000000000           7")},
        {false, 0, "5", field("         5")},
        {false, 0, "1 -2 3", field("           1          -2           3")},
        {false, 0, "no numbers here", field("no numbers here")},
        {true, 1, "  0.7107300     0.7093000", field(padded("0.710730", 35) + " " + padded("0.709300", 35) + " ")},
        {true, 0, "0.5 1e3", field("     0.5000000  1000.0000000")},
        {true, 0, "1 2 3 4 123456.5", field("     1.0000000     2.0000000     3.0000000     4.0000000 123456.500000")},
        // Too wide for the columns: the values separated by single blanks.
        {true, 0, "1 1234567.5", field("1 1234567.5")},
        {true, 1, "1 2 3 4 1e30", field("1 2 3 4 1.00000002e+30")},
        {true, 1, "-1e30 -2e30 -3e30 -4e30 -5e30", field("-1e+30 -2e+30 -3e+30 -4e+30 -5e+30")},
    };
    for (const Case& c : cases) {
        // The '#' stands directly behind the 72 characters, so a write one place too far, such as
        // a terminating zero, shows up in the second check below.
        std::string buffer = padded(c.in, 72) + "#";
        if (c.reals)
            KT::frmReformatReals(&buffer[0], c.to100);
        else
            KT::frmReformatIntegers(&buffer[0], c.to100);
        EXPECT_EQ(buffer.substr(0, 72), c.out) << c.in;
        EXPECT_EQ(buffer[72], '#') << c.in;
    }
}

TEST(BrukerConvert, WholeHeaderBothWays) {
    Frame f(4, 4, 1.5f, 2.5f);
    KT::frmReplaceLine(&f.header[20 * 80], "NOVERFL:         5");
    // An empty value, a value with leading blanks and a path ending in "linear" all become LINEAR,
    // whereas UNWARP is kept.
    struct LinearCase {
        std::string value;
        bool becomesLinear;
    } linear[] = {
        {"C:\\BRUKER\\linear", true}, {"", true}, {"                fred", true}, {"UNWARP", false},
    };
    for (const LinearCase& c : linear) {
        Frame g(4, 4, 1.5f, 2.5f);
        KT::frmReplaceLine(&g.header[61 * 80], ("CORRECT:" + c.value).c_str());
        KT::frmReplaceLine(&g.header[62 * 80], ("WARPFIL:" + c.value).c_str());
        KT::frmReplaceLine(&g.header[65 * 80], "AXIS    2");  // no colon: left as it is
        EXPECT_EQ(KT::frmConvertHeader(g.header.data(), 1), 0);
        EXPECT_EQ(g.line(61), padded(c.becomesLinear ? "CORRECT:LINEAR" : "CORRECT:" + c.value)) << c.value;
        EXPECT_EQ(g.line(62), padded(c.becomesLinear ? "WARPFIL:LINEAR" : "WARPFIL:" + c.value)) << c.value;
        EXPECT_EQ(g.line(65), padded("AXIS    2"));
    }
    // The frame goes to FORMAT 100 and back in the same buffer. The coordinates 1.5 and 2.5
    // survive the six decimals of the FORMAT 100 line exactly, so the last check can ask for the
    // original CENTER line.
    EXPECT_EQ(KT::frmConvertHeader(f.header.data(), 1), 0);
    EXPECT_EQ(f.line(0), padded("FORMAT :100"));
    EXPECT_EQ(f.line(20), padded("NOVERFL:5"));
    EXPECT_EQ(f.line(40), padded("NROWS  :4"));
    EXPECT_EQ(f.line(54), padded("CENTER :" + padded("1.500000", 35) + " 2.500000"));
    // With more than five values the columns are 12 characters wide: "0" and 11 blanks, then "10".
    EXPECT_EQ(f.line(74).substr(0, 28), "OCTMASK:0           10      ");
    EXPECT_EQ(KT::frmConvertHeader(f.header.data(), 0), 0);
    EXPECT_EQ(f.line(0), padded("FORMAT :        86"));
    EXPECT_EQ(f.line(20), padded("NOVERFL:         5"));
    EXPECT_EQ(f.line(54), xyLine("CENTER :", 1.5f, 2.5f));
}

// The line is written only when the old version is at most 10 and the new one is above 10. Going
// from 9 to 10 stays below the boundary, and going from 12 to 11 stays above it.
TEST(BrukerConvert, Filter2OnlyWhenCrossingVersion10) {
    struct Case {
        int version, newVersion;
        bool marked;
    } cases[] = {{9, 11, true}, {10, 11, true}, {11, 12, false}, {9, 10, false}, {12, 11, false}};
    for (const Case& c : cases) {
        BrukerFrame b = brukerFrame(86, 2, 2);
        b.version = c.version;
        std::string text = kt_fixtures::brukerHeader(b);
        std::vector<char> header(text.begin(), text.end());
        EXPECT_EQ(KT::frmUpdateFilter2(header.data(), c.newVersion), 0);
        char expected[96];
        std::snprintf(expected, sizeof expected, "FILTER2:%-35lf %-35lf", -1.0, -1.0);
        EXPECT_EQ(std::string(header.begin() + 93 * 80, header.begin() + 94 * 80), c.marked ? padded(expected) : padded(""))
            << c.version << " -> " << c.newVersion;
        EXPECT_EQ(std::string(header.begin() + 80, header.begin() + 160), text.substr(80, 80));
    }
}

TEST(BrukerConvert, Binning) {
    // Binning maps a coordinate c to (c - 0.5) / 2, because the centre of a 2 x 2 block lies
    // between its pixels. So 511.5 becomes 255.5, and MAXXY 10 and 20 become 4.75 and 9.75. The
    // OCTMASK values are halved as integers instead, so 21 gives 10 and 51 gives 25.
    Frame f(1024, 1024, 511.5f, 511.5f);
    ASSERT_EQ(KT::frmBin2x2(f.header.data(), f.pixels.data()), 0);
    EXPECT_EQ(f.line(40), padded("NROWS  :       512"));
    EXPECT_EQ(f.line(41), padded("NCOLS  :       512"));
    EXPECT_EQ(f.line(54), xyLine("CENTER :", 255.5f, 255.5f));
    EXPECT_EQ(f.line(64), xyLine("MAXXY  :", 4.75f, 9.75f));
    EXPECT_EQ(f.line(73), padded("BITMASK:$NULL"));
    EXPECT_EQ(f.line(74), padded("OCTMASK:           0           5          10          15          20          25"));
    EXPECT_EQ(f.line(75), padded("OCTMASK:          30          35"));
    for (int j : {0, 7, 511})
        for (int k : {0, 3, 511}) {
            // Old index of the block's first pixel; its neighbour in the next row is 1024 further
            // on. For j = 0 and k = 3, a is 6 and the sum is 6 + 7 + 1030 + 1031 = 2074. The
            // results are packed with a row length of 512.
            int a = 2 * j * 1024 + 2 * k;
            EXPECT_EQ(f.pixels[j * 512 + k], a + (a + 1) + (a + 1024) + (a + 1025)) << j << "," << k;
        }

    // Refused, nothing changed: 512 columns, odd sizes, no pixels.
    for (auto size : {std::pair<int, int>{4, 512}, {3, 4}, {4, 5}, {0, 4}}) {
        Frame g(size.first > 0 ? size.first : 1, size.second, 1, 1);
        // A frame without rows is built with one real row and then given a zero count in its
        // header, so the refusal has to come from the header line.
        if (size.first == 0) KT::frmReplaceLine(&g.header[40 * 80], "NROWS  :         0");
        std::vector<char> header = g.header;
        std::vector<int> pixels = g.pixels;
        EXPECT_EQ(KT::frmBin2x2(g.header.data(), g.pixels.data()), 1) << size.first << "x" << size.second;
        EXPECT_EQ(g.header, header);
        EXPECT_EQ(g.pixels, pixels);
    }
}

// The border is split evenly: (1100 - 1024) / 2 = 38 columns on the left and (1200 - 1024) / 2 =
// 88 rows at the top. CENTER moves by the same amounts, 600 - 38 = 562 and 550 - 88 = 462.
TEST(BrukerConvert, TrimKeepsTheCentredSquare) {
    Frame f(1200, 1100, 600.0f, 550.0f);
    testing::internal::CaptureStdout();
    ASSERT_EQ(KT::frmTrim(f.header.data(), f.pixels.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trimming image: Left: 38  Right: 38  Top: 88  Bottom: 88\n");
    EXPECT_EQ(f.line(40), padded("NROWS  :      1024"));
    EXPECT_EQ(f.line(41), padded("NCOLS  :      1024"));
    EXPECT_EQ(f.line(54), xyLine("CENTER :", 562.0f, 462.0f));
    EXPECT_EQ(f.line(73), padded("BITMASK:$NULL"));
    // Trimming shifts the frame without scaling it, and this line keeps its values, unlike after
    // binning.
    EXPECT_EQ(f.line(74), padded("OCTMASK:           0          10          21          30          40          51"));
    for (int j : {0, 500, 1023})
        for (int k : {0, 1, 1023}) EXPECT_EQ(f.pixels[j * 1024 + k], (j + 88) * 1100 + k + 38);

    // A frame that is already 512 x 512, or that has a side below 512, is refused with 1 and keeps
    // its header and pixels.
    for (auto size : {std::pair<int, int>{512, 512}, {300, 700}, {100, 100}}) {
        Frame g(size.first, size.second, 1, 1);
        std::vector<char> header = g.header;
        std::vector<int> pixels = g.pixels;
        EXPECT_EQ(KT::frmTrim(g.header.data(), g.pixels.data()), 1);
        EXPECT_EQ(g.header, header);
        EXPECT_EQ(g.pixels, pixels);
    }
}

TEST(BrukerConvert, TruncateKeepsTheFirstCorner) {
    Frame f(2048, 2048, 1023.5f, 1000.0f);
    testing::internal::CaptureStdout();
    ASSERT_EQ(KT::frmTruncate(f.header.data(), f.pixels.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Truncating image: Left: 0  Right: 1024  Top: 0  Bottom: 1024\n");
    EXPECT_EQ(f.line(40), padded("NROWS  :      1024"));
    EXPECT_EQ(f.line(41), padded("NCOLS  :      1024"));
    EXPECT_EQ(f.line(54), xyLine("CENTER :", 511.75f, 500.0f));
    EXPECT_EQ(f.line(75), padded("OCTMASK:          30          35"));
    // The kept block starts at the first pixel, so only the row length changes. Row 1, column 77
    // moves from index 2125 to index 1101 and keeps the value 2125.
    for (int j : {0, 1, 1023})
        for (int k : {0, 77, 1023}) EXPECT_EQ(f.pixels[j * 1024 + k], j * 2048 + k);

    // There is nothing to cut from 512 x 512, and a side of 511 is too short however long the
    // other one is.
    for (auto size : {std::pair<int, int>{512, 512}, {511, 2048}}) {
        Frame g(size.first, size.second, 1, 1);
        std::vector<int> pixels = g.pixels;
        EXPECT_EQ(KT::frmTruncate(g.header.data(), g.pixels.data()), 1);
        EXPECT_EQ(g.pixels, pixels);
    }
}

TEST(BrukerConvert, ReorientCodesAndTheirInverses) {
    // Formulas on a 3 x 4 frame (codes that keep rows and columns).
    struct Formula {
        int code;
        // Returns the old pixel that has to arrive at new row j, column k. The lambdas capture
        // nothing, which lets them convert to plain function pointers.
        int (*from)(const Frame&, int, int);
        // CENTER is mirrored like the pixels, about the last index. With 3 rows, code 2 turns y =
        // 0.5 into 2 - 0.5 = 1.5; with 4 columns, code 3 turns x = 1 into 3 - 1 = 2.
        float x, y;  // CENTER (1, 0.5) afterwards
    } formulas[] = {
        {2, [](const Frame& f, int j, int k) { return f.at(2 - j, k); }, 1.0f, 1.5f},
        {3, [](const Frame& f, int j, int k) { return f.at(j, 3 - k); }, 2.0f, 0.5f},
        {4, [](const Frame& f, int j, int k) { return f.at(2 - j, 3 - k); }, 2.0f, 1.5f},
    };
    for (const Formula& c : formulas) {
        // The reorientation works in place, so a second, identical frame keeps the old pixels for
        // comparison.
        Frame f(3, 4, 1.0f, 0.5f), original(3, 4, 1.0f, 0.5f);
        ASSERT_EQ(KT::frmReorient(c.code, f.header.data(), f.pixels.data()), 0) << c.code;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(f.at(j, k), c.from(original, j, k)) << c.code;
        EXPECT_EQ(f.line(54), xyLine("CENTER :", c.x, c.y)) << c.code;
        EXPECT_EQ(f.line(73), padded("BITMASK:$NULL"));
    }

    // Square frames: each code followed by its inverse restores pixels and coordinates.
    const int pairs[][2] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 6}, {8, 8}};
    // Codes 6 and 7 undo each other; the other codes listed are their own inverses.
    for (const auto& p : pairs) {
        Frame f(5, 5, 1.25f, 3.5f), original(5, 5, 1.25f, 3.5f);
        ASSERT_EQ(KT::frmReorient(p[0], f.header.data(), f.pixels.data()), 0);
        // Without this check a code that did nothing would also pass the comparison after the
        // second step.
        EXPECT_NE(f.pixels, original.pixels) << p[0];
        ASSERT_EQ(KT::frmReorient(p[1], f.header.data(), f.pixels.data()), 0);
        EXPECT_EQ(f.pixels, original.pixels) << p[0] << " then " << p[1];
        // The coordinates are exact in binary, so 4 - (4 - 1.25) gives 1.25 again and the line
        // matches character for character.
        EXPECT_EQ(f.line(54), original.line(54)) << p[0];
        EXPECT_EQ(f.line(64), original.line(64)) << p[0];
        EXPECT_EQ(f.line(74), original.line(74));
    }
    // One exchanging code checked by its formula: 6 takes (Y - k, j); (x, y) -> (y, Y - x).
    Frame f(5, 5, 1.25f, 3.5f), original(5, 5, 1.25f, 3.5f);
    ASSERT_EQ(KT::frmReorient(6, f.header.data(), f.pixels.data()), 0);
    for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(f.at(j, k), original.at(4 - k, j));
    // The last index Y is 4, so (1.25, 3.5) becomes (3.5, 4 - 1.25).
    EXPECT_EQ(f.line(54), xyLine("CENTER :", 3.5f, 2.75f));

    // Refusals.
    struct Refusal {
        // Code 1 asks for the orientation the frame already has: it prints a message but returns
        // 0, a success. Codes outside the range, and codes that exchange rows and columns on a
        // frame that is not square, return -1.
        int code, rows, cols, result;
        std::string output;
    } refusals[] = {
        {1, 5, 5, 0, "FRM2FRM-I-Already in requested orientation.\n"},
        {0, 5, 5, -1, "FRM2FRM-F-Bad orientation request.\n"},
        {9, 5, 5, -1, "FRM2FRM-F-Bad orientation request.\n"},
        {5, 3, 4, -1, "FRM2FRM-F-Orientation 5 needs a square frame.\n"},
        {8, 4, 3, -1, "FRM2FRM-F-Orientation 8 needs a square frame.\n"},
    };
    for (const Refusal& r : refusals) {
        Frame g(r.rows, r.cols, 1, 1);
        std::vector<int> pixels = g.pixels;
        std::vector<char> header = g.header;
        testing::internal::CaptureStdout();
        EXPECT_EQ(KT::frmReorient(r.code, g.header.data(), g.pixels.data()), r.result) << r.code;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.output);
        EXPECT_EQ(g.pixels, pixels);
        EXPECT_EQ(g.header, header);
    }
}

// 1100 x 1100 keeps a 512 x 512 corner, which is what the header must
// describe: written and read back, the frame is that block.
TEST(BrukerConvert, TruncatedFrameWritesAndReadsBack) {
    Frame f(1100, 1100, 550.0f, 550.0f);
    testing::internal::CaptureStdout();
    ASSERT_EQ(KT::frmTruncate(f.header.data(), f.pixels.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Truncating image: Left: 0  Right: 512  Top: 0  Bottom: 512\n");
    EXPECT_EQ(f.line(40), padded("NROWS  :       512"));
    EXPECT_EQ(f.line(41), padded("NCOLS  :       512"));
    kt_test::TempDir dir;
    std::string path = dir.path("truncated.gfrm");
    ASSERT_EQ(KT::frmWrite(path.c_str(), f.header.data(), f.pixels.data()), 0);
    std::vector<char> header(KT::frmHeaderBytes);
    // frmRead returns an array that must be released with frmFree, or null on failure, and fills
    // the header buffer passed to it.
    int* back = KT::frmRead(path.c_str(), header.data());
    ASSERT_NE(back, nullptr);
    for (int j : {0, 1, 511})
        for (int k : {0, 77, 511}) EXPECT_EQ(back[j * 512 + k], j * 1100 + k) << j << "," << k;
    KT::frmFree(back);
    KT::Kestrane frame(path.c_str());
    EXPECT_EQ(frame.getWidth(), 512);
    EXPECT_EQ(frame.getHeight(), 512);
    // getPixelAt takes the column first and the row second, the reverse of the index order used
    // above.
    EXPECT_EQ(frame.getPixelAt(77, 1), 1 * 1100 + 77);
}

// A converted, reoriented and binned frame is still written and read back.
TEST(BrukerConvert, ChangedFrameWritesAndReadsBack) {
    Frame f(8, 8, 3.5f, 3.5f);
    // Scrambles the numbering and keeps each value below 1000, so four binned pixels add up to at
    // most 3996.
    for (int& v : f.pixels) v = v * 37 % 1000;
    ASSERT_EQ(KT::frmReorient(4, f.header.data(), f.pixels.data()), 0);
    ASSERT_EQ(KT::frmBin2x2(f.header.data(), f.pixels.data()), 0);
    // Converting last leaves a FORMAT 100 header, so frmWrite takes its FORMAT 100 path. The two
    // operations before it run on the FORMAT 86 layout.
    ASSERT_EQ(KT::frmConvertHeader(f.header.data(), 1), 0);
    // Binning 8 x 8 leaves 4 x 4 pixels at the front of the array. The vector itself does not
    // shrink, so only the first 16 values count.
    std::vector<int> expected(f.pixels.begin(), f.pixels.begin() + 16);
    kt_test::TempDir dir;
    std::string path = dir.path("changed.gfrm");
    ASSERT_EQ(KT::frmWrite(path.c_str(), f.header.data(), f.pixels.data()), 0);
    std::vector<char> header(KT::frmHeaderBytes);
    int* back = KT::frmRead(path.c_str(), header.data());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<int>(back, back + 16), expected);
    KT::frmFree(back);
}
