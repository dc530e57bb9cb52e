// The Bruker reader: header lines to frame fields, pixel sizes by header
// version, the dispatch, and frames whose pixels cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "tests/fixtures/bruker_writer.h"
#include "tests/frame_header.h"
#include "tests/test_support.h"

using kt_fixtures::BrukerFrame;
using kt_fixtures::brukerFrame;
using KT::KestraneTestAccess;

namespace {

// Copies the bytes with memcpy, since reading a float through an integer pointer is undefined
// behaviour. Comparing bits is stricter than EXPECT_FLOAT_EQ: a result one last place off fails.
// For example, 0.3125f gives 0x3EA00000.
std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A version-9 header with every line the reader uses.
BrukerFrame fullFrame(int layout = 86) {
    BrukerFrame f = brukerFrame(layout, 4, 2, 1);
    // Values run from 0 to 70, well below the 255 that marks an overflow in a FORMAT 100 frame, so
    // the same pixels can be expected from both layouts.
    for (int i = 0; i < 8; ++i) f.stored[i] = 10 * i;
    f.set(26, "CREATED:12/31/2026 23:59:58");
    f.set(27, "CUMULAT:    30.0000000    30.5000000");
    f.set(33, "START  :    12.5000000");
    f.set(34, "INCREME:     0.2500000");
    f.set(37, "ANGLES :   -20.0000000     1.0000000");
    f.set(42, "WORDORD:         1");
    f.set(54, "CENTER :   512.0000000   256.0000000");
    f.set(55, "DISTANC:     5.0000000");
    f.set(63, "WAVELEN:     0.7107300     0.7093000");
    f.set(65, "AXIS   :         1");
    f.set(78, "DETTYPE:CCD-PXL-2K      5.0000000");
    return f;
}

// A FORMAT 100 frame with an underflow table of one entry and one 2-byte
// overflow (for the stored 255).
BrukerFrame tableFrame100() {
    BrukerFrame f = fullFrame(100);
    // Eight values for 4 rows by 2 columns. The 255 sits at index 2, and CutFramesNeverCrash
    // relies on that place when it looks for 1000 there.
    f.stored = {10, 0, 255, 1, 2, 3, 4, 5};
    f.underflowCount = 1;
    f.underflow = {3};
    f.overflow2 = {1000};
    return f;
}

}  // namespace

TEST(BrukerReader, HeaderLinesFillTheFrame) {
    // Both layouts must give identical fields and pixels, so one set of expectations serves for
    // the two.
    for (int layout : {86, 100}) {
        kt_test::TempDir dir;
        std::string path = dir.path("frame.gfrm");
        kt_fixtures::writeBruker(path, fullFrame(layout));
        KT::Kestrane k;
        k.load(path.c_str());
        EXPECT_EQ(k.getWidth(), 4);  // rows
        EXPECT_EQ(k.getHeight(), 2);  // columns
        // Several of these are derived. Pixel size is 10 / 5.0 = 2.0, from pixels per cm to mm.
        // The beam is the centre in pixels times that size: 512 * 2 = 1024 and 256 * 2 = 512.
        // Distance goes from 5 cm to 50 mm, and the oscillation ends at 12.5 + 0.25 = 12.75. From
        // lines with two numbers, such as CUMULAT, ANGLES and WAVELEN, the expected value is the
        // first.
        EXPECT_HEADER(k, kt_test::FrameHeader().pixelX(2.0f).pixelY(2.0f).beamX(1024.0f).beamY(512.0f)
                          .distance(50.0f).wavelength(0.71073f).oscStart(12.5f).oscEnd(12.75f)
                          .exposureTime(30.0f).twoTheta(-20.0f).oscAxis("2 theta").date("12/31/2026 23:59:58")
                          .serialNo("N/A").format("BRUKER-FRAME").manufacturer("BRUKER"));
        EXPECT_TRUE(KestraneTestAccess::bigEndian(k));
        EXPECT_EQ(std::vector<float>(k.getR(), k.getR() + 3), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(std::vector<float>(k.getS(), k.getS() + 3), (std::vector<float>{0, 1, 0}));
        ASSERT_NE(KestraneTestAccess::image(k), nullptr);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(KestraneTestAccess::image(k)[i], 10u * i);
        EXPECT_TRUE(KestraneTestAccess::headerKeys(k).empty());

        // A fresh object, so the null image below shows that loadHeader fills the fields without
        // reading pixels, and nothing is left over from the load above.
        KT::Kestrane h;
        h.loadHeader(path.c_str());
        EXPECT_EQ(KestraneTestAccess::image(h), nullptr);
        EXPECT_FLOAT_EQ(h.getBeamX(), 1024.0f);
        EXPECT_STREQ(h.getFormat(), "BRUKER-FRAME");
    }
}

// For version 7 the pixel size comes from the detector's type name. The match is on the whole name
// and on case: CCD-PXL-KAF3 does not fall back to CCD-PXL-KAF, and CCD-PXL-l6500F is known with
// its small l while CCD-PXL-L6500F is not.
TEST(BrukerReader, Version7DetectorTypeTable) {
    struct Case {
        const char* type;
        // Expected bit pattern of the pixel size; 0 marks a name that the table does not hold.
        std::uint32_t bits;
    } cases[] = {
        {"MULTIWIRE", 0x3E579436},       {"CCD-PXL-2K", 0x3E36CAB7},     {"CCD-PXL-L6000", 0x3E36CAB7},
        {"CCD-PXL-ARR", bitsOf(0.3125f)}, {"CCD-PXL-L6500N", bitsOf(0.3125f)}, {"CCD-PXL-l6500F", bitsOf(0.3125f)},
        {"CCD-PXL-KAF1500", bitsOf(0.1953125f)}, {"CCD-PXL-KAF", bitsOf(0.1220703125f)},
        {"CCD-PXL-KAF2", bitsOf(0.1220703125f)}, {"CCD-PXL-MSPD", bitsOf(0.1220703125f)},
        {"CCD-PXL", bitsOf(0.1220703125f)},      {"CCD-LDI", 0x3DF5C2D0},
        {"CCD-PXL-KAF3", 0},             {"ccd-pxl", 0},                {"CCD-PXL-L6500F", 0},
    };
    kt_test::TempDir dir;
    std::string path = dir.path("v7");
    for (const Case& c : cases) {
        BrukerFrame f = fullFrame();
        f.version = 7;
        // The trailing 12.3 is a decoy. Under the rule for version 8 and later it would give 10 /
        // 12.3, about 0.81, which matches no row of the table.
        f.set(78, std::string("DETTYPE:") + c.type + "  12.3");
        kt_fixtures::writeBruker(path, f);
        KT::Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_EQ(bitsOf(k.getPixelX()), c.bits) << c.type;
        EXPECT_EQ(bitsOf(k.getPixelY()), c.bits) << c.type;
        // The beam position is the centre times the pixel size, so an unknown detector gives 0
        // here although the CENTER line holds 512 and 256.
        if (c.bits == 0) {
            EXPECT_EQ(k.getBeamX(), 0.0f) << c.type;
            EXPECT_EQ(k.getBeamY(), 0.0f) << c.type;
        }
    }
}

// From version 8 on, the size is 10 divided by the number after the type name. A missing, zero or
// non-numeric value leaves the size as it was, and so does version 6, even with a usable 5.0 on
// the line.
TEST(BrukerReader, PixelSizeByVersion) {
    struct Case {
        const char* name;
        int version;
        std::string detectorLine;
        float pixel;  // expected; the frame held 0.5 before the load
    } cases[] = {
        {"version 9, 5 per cm", 9, "DETTYPE:CCD-PXL-2K 5.0", 2.0f},
        {"version 8, 10 per cm", 8, "DETTYPE:X 10", 1.0f},
        {"version 8, no number", 8, "DETTYPE:CCD-PXL-2K", 0.5f},
        {"version 8, zero", 8, "DETTYPE:CCD-PXL-2K 0.0", 0.5f},
        {"version 8, text", 8, "DETTYPE:CCD-PXL-2K abc", 0.5f},
        {"version 12, empty line", 12, "", 0.5f},
        {"version 6", 6, "DETTYPE:CCD-PXL-2K 5.0", 0.5f},
    };
    kt_test::TempDir dir;
    std::string path = dir.path("v");
    for (const Case& c : cases) {
        BrukerFrame f = fullFrame();
        f.version = c.version;
        f.set(78, c.detectorLine);
        kt_fixtures::writeBruker(path, f);
        KT::Kestrane k;
        // Set before the load so that a size left alone (0.5) can be told from one reset to 0.
        k.setPixelX(0.5f);
        k.setPixelY(0.5f);
        k.loadHeader(path.c_str());
        EXPECT_FLOAT_EQ(k.getPixelX(), c.pixel) << c.name;
        EXPECT_FLOAT_EQ(k.getPixelY(), c.pixel) << c.name;
        // The beam uses whichever pixel size is in force after the header is read, kept ones
        // included: 512 * 0.5 = 256 in the rows without a usable number.
        EXPECT_FLOAT_EQ(k.getBeamX(), 512.0f * c.pixel) << c.name;
        EXPECT_FLOAT_EQ(k.getBeamY(), 256.0f * c.pixel) << c.name;
    }
}

TEST(BrukerReader, AxisNamesAndDateTokens) {
    const char* axes[] = {"none", "2 theta", "omega", "phi", "chi", "unknown", "unknown"};
    // Paired by index with the names above. 7 and -1 lie beyond either end of the known range 0 to
    // 4 and must both give "unknown".
    const int numbers[] = {0, 1, 2, 3, 4, 7, -1};
    kt_test::TempDir dir;
    std::string path = dir.path("a");
    for (int i = 0; i < 7; ++i) {
        BrukerFrame f = fullFrame();
        f.set(65, "AXIS   :" + std::to_string(numbers[i]));
        kt_fixtures::writeBruker(path, f);
        KT::Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_STREQ(k.getOscAxis(), axes[i]) << numbers[i];
    }
    // The date is made of the first two tokens after the colon: further text is dropped, a lone
    // token stands by itself, and an empty line gives an empty string.
    struct DateCase {
        std::string line, date;
    } dates[] = {
        {"CREATED:01/02/2026 10:11:12 extra", "01/02/2026 10:11:12"},
        {"CREATED:01/02/2026", "01/02/2026"},
        {"CREATED:", ""},
    };
    for (const DateCase& c : dates) {
        BrukerFrame f = fullFrame();
        f.set(26, c.line);
        kt_fixtures::writeBruker(path, f);
        KT::Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_EQ(std::string(k.getDate()), c.date) << c.line;
    }
}

TEST(BrukerReader, RowsGiveWidthColumnsHeight) {
    kt_test::TempDir dir;
    std::string path = dir.path("big");
    BrukerFrame f = brukerFrame(100, 2048, 1024, 1);
    // Pixels are stored row by row with the column count as stride, so this is row 5, column 3, at
    // index 5123. Unequal sides make swapped dimensions show up in the checks below.
    f.stored[1024 * 5 + 3] = 200;
    kt_fixtures::writeBruker(path, f);
    KT::Kestrane k;
    k.load(path.c_str());
    EXPECT_EQ(k.getWidth(), 2048);
    EXPECT_EQ(k.getHeight(), 1024);
    ASSERT_NE(KestraneTestAccess::image(k), nullptr);
    EXPECT_EQ(KestraneTestAccess::image(k)[1024 * 5 + 3], 200u);
}

TEST(BrukerReader, OpenFailuresThrow) {
    kt_test::TempDir dir;
    std::string path87 = dir.path("layout87");
    kt_fixtures::writeBruker(path87, brukerFrame(87, 2, 2));
    std::string noVersion = dir.path("noversion");
    std::string header = kt_fixtures::brukerHeader(brukerFrame(86, 2, 2));
    // Offset 80 is the start of the second 80-character header line. Swapping the colon for an X
    // spoils the keyword but keeps the length, so the lines after it stay in place.
    header.replace(80, 8, "VERSIONX");
    kt_test::writeFile(noVersion, header);
    for (const std::string& path : {path87, noVersion}) {
        // One object serves both calls, so loadHeader is also tried after a failed load.
        KT::Kestrane k;
        EXPECT_EQ(kt_test::thrownMessage([&] { k.load(path.c_str()); }), "error opening Bruker file: " + path);
        EXPECT_EQ(kt_test::thrownMessage([&] { k.loadHeader(path.c_str()); }), "error opening Bruker file: " + path);
    }
}

TEST(BrukerReader, UnreadablePixelsLeaveTheHeader) {
    kt_test::TempDir dir;
    std::string path = dir.path("cut");
    BrukerFrame f = tableFrame100();
    std::vector<unsigned char> bytes = kt_fixtures::brukerBytes(f);
    // The last table takes 16 bytes with its padding, so this removes it whole and 4 bytes of what
    // comes before.
    bytes.resize(bytes.size() - 20);  // inside the tables
    kt_test::writeFile(path, bytes);
    KT::Kestrane k;
    testing::internal::CaptureStdout();
    // Pixels that cannot be read do not throw: the reader prints a message, leaves the image null
    // and keeps the header fields. "no exception" is the text expected when nothing was thrown.
    EXPECT_EQ(kt_test::thrownMessage([&] { k.load(path.c_str()); }), "no exception");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FRM2FRM-F-"), std::string::npos);
    EXPECT_EQ(KestraneTestAccess::image(k), nullptr);
    EXPECT_FLOAT_EQ(k.getDistance(), 50.0f);
    EXPECT_STREQ(k.getFormat(), "BRUKER-FRAME");

    // A hostile size line: refused without allocating what the file cannot hold.
    f = fullFrame(86);
    // The size lines claim 1.6 billion pixels while the file still stores eight.
    f.set(40, "NROWS  :     40000");
    f.set(41, "NCOLS  :     40000");
    kt_fixtures::writeBruker(path, f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kt_test::thrownMessage([&] { k.load(path.c_str()); }), "no exception");
    // The text is not checked, but the capture has to be ended before another can start.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(KestraneTestAccess::image(k), nullptr);
    EXPECT_EQ(k.getWidth(), 40000);

    // No rows: allocateImage's "bad size".
    f.set(40, "NROWS  :         0");
    kt_fixtures::writeBruker(path, f);
    // Unlike unreadable pixels, a size of 0 rows by 40000 columns does reach the caller as an
    // exception.
    EXPECT_EQ(kt_test::thrownMessage([&] { k.load(path.c_str()); }), "bad size");
}

TEST(BrukerReader, CutFramesNeverCrash) {
    BrukerFrame f = tableFrame100();
    std::vector<unsigned char> bytes = kt_fixtures::brukerBytes(f);
    kt_test::TempDir dir;
    std::string path = dir.path("cut");
    // Steps of 37 bytes keep the test short, with single steps in one band. The first multiple of
    // 37 at or past 7600 is 7622, so lengths 7622 to 7681 are tried one by one. Length 0 tests an
    // empty file.
    for (std::size_t n = 0; n <= bytes.size(); n += (n < 7600 || n > 7680) ? 37 : 1) {
        kt_test::writeFile(path, std::vector<unsigned char>(bytes.begin(), bytes.begin() + n));
        KT::Kestrane k;
        testing::internal::CaptureStdout();
        try {
            k.load(path.c_str());
            // Only the padding after the last table (here 14 of its 16 bytes) may be missing.
            if (KestraneTestAccess::image(k)) {
                EXPECT_GE(n, bytes.size() - 14);
                // A cut frame that loads must load correctly: the stored 255 at index 2 has to be
                // replaced by its overflow entry.
                EXPECT_EQ(KestraneTestAccess::image(k)[2], 1000u);
            }
        } catch (KT::KestraneException&) {
        }
        // Placed after the catch so that the capture ends whether or not the load threw a
        // KestraneException.
        testing::internal::GetCapturedStdout();
    }
}

// The pixel array must have the frame's size.  A size line that the header
// reader cannot use keeps the size of the frame loaded before, while the
// pixel read may still find a number there: such pixels are not kept.
TEST(BrukerReader, PixelsOfAnotherSizeAreNotKept) {
    // The explicit length 10 keeps the NUL in the first string; without it the string would end at
    // the 1. In the second, 8 + 71 characters put the digit in column 80.
    const std::string rowLines[] = {
        std::string("NROWS  :1\0", 10),            // the header reader stops at the NUL
        "NROWS  :" + std::string(71, ' ') + "1",  // in the 80th column, which it drops
    };
    kt_test::TempDir dir;
    std::string before = dir.path("before"), odd = dir.path("odd");
    kt_fixtures::writeBruker(before, fullFrame(86));  // 4 rows, 2 columns
    for (const std::string& rowLine : rowLines) {
        BrukerFrame f = brukerFrame(86, 1, 2, 1);
        f.stored = {1, 2};
        f.set(40, rowLine);
        kt_fixtures::writeBruker(odd, f);
        KT::Kestrane k;
        // Leaves 4 by 2 in the object. The second load cannot use its row line, so the width stays
        // 4 while the pixel read finds 1 by 2.
        k.load(before.c_str());
        testing::internal::CaptureStdout();
        k.load(odd.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(k.getWidth(), 4);
        EXPECT_EQ(k.getHeight(), 2);
        EXPECT_EQ(KestraneTestAccess::image(k), nullptr);
        // The last pixel of a 4 by 2 frame. Had the two pixels been kept under the old size, this
        // would read past their end.
        EXPECT_EQ(kt_test::thrownMessage([&] { k.getPixelAt(3, 1); }), "image is NULL");
        EXPECT_NE(out.find("FRM2FRM-F-image size does not match the header: rows: 1 cols: 2"), std::string::npos)
            << out;
    }
}

TEST(BrukerReader, LastTableWithoutItsPaddingStillLoads) {
    // Some writers leave out the padding after the last FORMAT 100 table.
    kt_test::TempDir dir;
    std::string path = dir.path("unpadded");
    BrukerFrame f = brukerFrame(100, 4, 4, 1);
    f.stored[2] = 255;
    f.stored[9] = 255;
    // Entries go to the stored 255s in pixel order: index 2 takes 1064 and index 9 takes 300.
    f.overflow2 = {1064, 300};
    f.padTables = false;
    kt_fixtures::writeBruker(path, f);
    KT::Kestrane k;
    testing::internal::CaptureStdout();
    k.load(path.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(KestraneTestAccess::image(k), nullptr);
    EXPECT_EQ(KestraneTestAccess::image(k)[2], 1064u);
    EXPECT_EQ(KestraneTestAccess::image(k)[9], 300u);

    // A table cut inside its entries is still refused.
    std::vector<unsigned char> bytes = kt_fixtures::brukerBytes(f);
    // Without padding the file ends with the table itself, so dropping one byte leaves 3 of the 4
    // bytes of its two entries.
    bytes.pop_back();
    kt_test::writeFile(path, bytes);
    KT::Kestrane cut;
    testing::internal::CaptureStdout();
    cut.load(path.c_str());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("do not fit the file"), std::string::npos);
    EXPECT_EQ(KestraneTestAccess::image(cut), nullptr);
}
