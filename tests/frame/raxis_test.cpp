// The R-AXIS reader: header fields, byte order, pixel scaling and bad files.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/raxis.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/frame_header.h"
#include "tests/test_support.h"

namespace {

using KT::Kestrane;
using KT::KestraneTestAccess;
using kt_fixtures::RaxisFrame;
using kt_test::TempDir;
using kt_test::thrownMessage;

// Builds R-AXIS frames in memory, changes header fields by byte offset, writes them to a temporary
// directory and compares what the reader makes of them. Offsets 768 and 772 hold width and height,
// 784 the record length in bytes and 788 the record count; several tests set these against each
// other. loadHeader fills the header fields alone, while load also checks the records and reads
// the pixels, so the same file can pass the first and fail the second. The last test calls the
// pixel reader directly.
std::string writeFrame(const TempDir& dir, const RaxisFrame& frame, const std::string& name = "frame.img") {
    std::string path = dir.path(name);
    kt_fixtures::writeRaxis(path, frame);
    return path;
}

TEST(RaxisReader, LoadsHeaderFieldsAndBigEndianPixels) {
    TempDir dir;
    RaxisFrame f = kt_fixtures::raxisFrame(4, 3);
    f.setFloat(556, 12.5f);
    // The first two values have the top bit set and would turn negative if widened through a
    // signed short. 0x0102 shows the byte order: it is 258 when read correctly and 513 with its
    // bytes the wrong way round.
    f.pixels[0] = 0x8001;
    f.pixels[1] = 0xFFFF;
    f.pixels[2] = 0x0102;
    std::string path = writeFrame(dir, f);

    Kestrane k;
    k.load(path.c_str());
    // The expected beam is the middle of the frame: 4 / 2 and 3 / 2 pixels, each times the pixel
    // size of 0.1.
    EXPECT_HEADER(k, kt_test::FrameHeader().width(4).height(3).pixelX(0.1f).pixelY(0.1f).beamX(2 * 0.1f)
                      .beamY(1.5f * 0.1f).distance(100.0f).wavelength(1.5418f).exposureTime(60.0f)
                      .twoTheta(12.5f).date("2004-05-06").serialNo("N/A").format("R-AXIS")
                      .manufacturer("RIGAKU"));

    unsigned int* image = k.getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], 32769u);  // widened without sign, not decoded
    EXPECT_EQ(image[1], 65535u);
    EXPECT_EQ(image[2], 258u);
    for (int i = 3; i < 12; ++i) EXPECT_EQ(image[i], static_cast<unsigned>(i)) << i;

    Kestrane header;
    header.loadHeader(path.c_str());
    EXPECT_EQ(header.getWidth(), 4);
    EXPECT_EQ(KestraneTestAccess::image(header), nullptr);
    EXPECT_STREQ(header.getFormat(), "R-AXIS");
}

TEST(RaxisReader, SwapsExactlyTheNumericRanges) {
    KT::RaxisHeader h;
    // Since 7 is odd, the pattern repeats only after 256 bytes. The four bytes of a word therefore
    // differ, and a missing or extra swap shows up.
    for (std::size_t i = 0; i < KT::RaxisHeader::size; ++i) h.bytes[i] = static_cast<unsigned char>(i * 7);
    KT::RaxisHeader before = h;
    KT::swapRaxisHeader(h);
    // First and last byte of each range, both inclusive. Every range is a whole number of 4-byte
    // words.
    const std::pair<std::size_t, std::size_t> ranges[] = {{52, 75},   {88, 91},   {292, 295}, {316, 319}, {344, 355},
                                                          {448, 455}, {520, 563}, {768, 811}, {832, 983}};
    for (std::size_t i = 0; i < KT::RaxisHeader::size; ++i) {
        std::size_t expected = i;
        for (auto& r : ranges)
            if (i >= r.first && i <= r.second) expected = i - (i - r.first) % 4 + 3 - (i - r.first) % 4;
        EXPECT_EQ(h.bytes[i], before.bytes[expected]) << "byte " << i;
    }
}

// One header setup and the angles and axis name expected from it. The start and end given here go
// to the slots of the chosen axis, while the fallback angles are the same for each case.
struct AxisCase {
    int index;
    std::string names;  // written at 984 followed by a NUL unless noNul
    float start, end;   // of the axis at index (when it is 0 to 4)
    float expectStart, expectEnd;
    std::string expectAxis;
    bool noNul;
};

TEST(RaxisReader, ScanAxisByIndexWithPhiFallback) {
    // An index from 0 to 4 picks both the angle slots and the name, unless both angles are 0; a
    // single 0, as in -3 to 0, is still used. Runs of blanks and commas count as one separator, so
    // index 4 of " a ,b,, c d e f" is "e".
    const AxisCase cases[] = {
        {7, "omega, phi", 5, 6, 30, 31, "phi", false},           // index outside 0 to 4
        {-1, "omega, phi", 5, 6, 30, 31, "phi", false},
        {1, "omega, phi", 0, 0, 30, 31, "phi", false},            // both angles 0: the phi fallback
        {1, "omega, phi", 10, 11, 10, 11, "phi", false},
        {0, "omega, phi", 10, 11, 10, 11, "omega", false},
        {2, "omega chi", -3, 0, -3, 0, "", false},                // fewer names than index + 1
        {0, "omegaomegaomega,phi", 1, 2, 1, 2, "omegaomeg", false},  // names cut to nine characters
        {4, " a ,b,, c d e f", 1, 2, 1, 2, "e", false},            // at most five names
        // The names text ends after 39 characters even without its NUL.
        {0, std::string(36, ' ') + "kappa" + std::string(40, 'x'), 1, 2, 1, 2, "kap", true},
    };
    TempDir dir;
    for (const AxisCase& c : cases) {
        RaxisFrame f = kt_fixtures::raxisFrame(2, 2);
        // The fallback angles are present in each file, so a result of 30 and 31 shows that the
        // axis slots were passed over.
        f.setFloat(524, 30);
        f.setFloat(528, 31);
        f.setInt(980, c.index);
        f.setText(984, c.noNul ? c.names : c.names + std::string(1, '\0'));
        // The slots are five starts from 920 and five ends from 940. Without this guard index 7
        // would write its start at 948, which is the end slot of axis 2.
        if (c.index >= 0 && c.index <= 4) {
            f.setFloat(920 + 4 * c.index, c.start);
            f.setFloat(940 + 4 * c.index, c.end);
        }
        std::string path = writeFrame(dir, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        SCOPED_TRACE(c.names + " index " + std::to_string(c.index));
        EXPECT_FLOAT_EQ(k.getOscStart(), c.expectStart);
        EXPECT_FLOAT_EQ(k.getOscEnd(), c.expectEnd);
        EXPECT_EQ(std::string(k.getOscAxis()), c.expectAxis);
    }
}

TEST(RaxisReader, DirectionFlagsAndDateWord) {
    struct Case {
        int x, y, again;
        float r0, s1;
    };
    // A nonzero x flag negates r[0] and a nonzero y flag negates s[1]. The third flag negates r[0]
    // once more when it is 1, so x = 1 with again = 1 gives +1, while a value of 2 has no effect.
    const Case cases[] = {{0, 0, 0, 1, 1}, {1, 0, 0, -1, 1}, {5, 0, 0, -1, 1}, {0, 1, 0, 1, -1},
                          {1, 0, 1, 1, 1}, {0, 0, 1, -1, 1}, {0, 0, 2, 1, 1}};
    TempDir dir;
    for (const Case& c : cases) {
        RaxisFrame f = kt_fixtures::raxisFrame(2, 2);
        f.setInt(832, c.x);
        f.setInt(836, c.y);
        f.setInt(840, c.again);
        std::string path = writeFrame(dir, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.again));
        const float* r = k.getR();
        const float* s = k.getS();
        EXPECT_EQ(r[0], c.r0);
        EXPECT_EQ(r[1], 0);
        EXPECT_EQ(r[2], 0);
        EXPECT_EQ(s[0], 0);
        EXPECT_EQ(s[1], c.s1);
        EXPECT_EQ(s[2], 0);
    }

    const std::pair<std::string, std::string> dates[] = {
        {"  12-May-2003 10:00", "12-May-2003"}, {std::string(36, ' '), ""}, {std::string(1, '\0'), ""},
        // A date field without a separator ends at the wavelength word.
        {std::string(36, 'd'), std::string(36, 'd')}};
    for (const auto& d : dates) {
        RaxisFrame f = kt_fixtures::raxisFrame(2, 2);
        // Fills the whole 36-byte field with NULs first, so that no part of the fixture's own date
        // follows a shorter text.
        f.setText(256, std::string(36, '\0'));
        f.setText(256, d.first);
        std::string path = writeFrame(dir, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_EQ(std::string(k.getDate()), d.second);
    }
}

TEST(RaxisReader, HeaderRecordLongerThanHeaderIsSkipped) {
    TempDir dir;
    // A row is 750 * 2 = 1500 bytes, more than the 1400 of the header. The header record grows to
    // that length, so pixels start at 1500; starting at 1400 would shift them by 50.
    RaxisFrame f = kt_fixtures::raxisFrame(750, 2);  // record length 1500
    f.pixels[0] = 7;
    f.pixels[1499] = 9;
    std::string path = writeFrame(dir, f);
    ASSERT_EQ(kt_test::readFile(path).size(), 1500u + 3000u);
    Kestrane k;
    k.load(path.c_str());
    EXPECT_EQ(k.getImage()[0], 7u);
    EXPECT_EQ(k.getImage()[1499], 9u);
    EXPECT_EQ(k.getImage()[1], 1u);
}

TEST(RaxisReader, FewerRecordsThanRowsLeaveTheRestZero) {
    TempDir dir;
    RaxisFrame f = kt_fixtures::raxisFrame(3, 3, 5);
    // The file still holds the third row, filled with 5, so the zeros checked below show that the
    // record count decides how much is read.
    f.setInt(788, 2);
    std::string path = writeFrame(dir, f);
    Kestrane k;
    k.load(path.c_str());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(k.getImage()[i], 5u);
    for (int i = 6; i < 9; ++i) EXPECT_EQ(k.getImage()[i], 0u);
}

// The file may end right after its last record: only the records it names
// are required, with a header record of 1400 bytes or of the record length.
TEST(RaxisReader, FileEndingAfterFewerRecordsThanRowsLoads) {
    TempDir dir;
    // Width 3 has 6-byte records after a 1400-byte header record, 1412 bytes in total. Width 750
    // has 1500-byte records and a header record of the same length, 4500 in total.
    for (int width : {3, 750}) {
        RaxisFrame f = kt_fixtures::raxisFrame(width, 4, 5);
        // Two records for four rows fill exactly half of the frame, which is still accepted.
        f.setInt(788, 2);
        f.pixels.resize(2 * static_cast<std::size_t>(width));
        std::string path = writeFrame(dir, f);
        ASSERT_EQ(kt_test::readFile(path).size(), std::max<std::size_t>(1400, 2 * width) + 4u * width);
        Kestrane k;
        k.load(path.c_str());
        EXPECT_EQ(k.getImage()[2 * width - 1], 5u) << width;
        EXPECT_EQ(k.getImage()[2 * width], 0u) << width;
        // One byte fewer is a file cut short.
        std::vector<unsigned char> bytes = kt_test::readFile(path);
        bytes.pop_back();
        kt_test::writeFile(path, bytes);
        EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), "error reading RAXIS file: " + path) << width;
    }
}

TEST(RaxisReader, BadFilesEndInTheReadersErrors) {
    TempDir dir;
    struct Case {
        const char* what;
        void (*change)(RaxisFrame&);
        const char* message;
    };
    // Each change starts from a frame of 4 x 3 pixels, with 3 records of 8 bytes.
    const Case cases[] = {
        {"more records than the frame holds", [](RaxisFrame& f) { f.setInt(788, 4); }, "error reading RAXIS file: "},
        {"records longer than rows", [](RaxisFrame& f) { f.setInt(784, 10); }, "error reading RAXIS file: "},
        {"negative record count", [](RaxisFrame& f) { f.setInt(788, -1); }, "error reading RAXIS file: "},
        {"no records", [](RaxisFrame& f) { f.setInt(788, 0); }, "error reading RAXIS file: "},
        {"records filling less than half the frame", [](RaxisFrame& f) {
             f.setInt(772, 7);  // 4 x 7 pixels, 3 records of 8 bytes
         },
         "error reading RAXIS file: "},
        {"huge frame whose records the file lacks", [](RaxisFrame& f) {
             // 40000 * 40000 is 1.6 billion pixels. That passes the size limit, since the error
             // expected is the missing data and not "bad size".
             f.setInt(768, 40000);
             f.setInt(772, 40000);
             f.setInt(784, 80000);
             f.setInt(788, 40000);
         },
         "error reading RAXIS file: "},
        {"too many pixels for a frame", [](RaxisFrame& f) {
             f.setInt(768, 0x7FFFFFFF);
             f.setInt(772, 0x7FFFFFFF);
         },
         "bad size"},
        {"zero width", [](RaxisFrame& f) { f.setInt(768, 0); }, "bad size"},
        {"pixels missing", [](RaxisFrame& f) { f.pixels.pop_back(); }, "error reading RAXIS file: "},
    };
    for (const Case& c : cases) {
        RaxisFrame f = kt_fixtures::raxisFrame(4, 3);
        c.change(f);
        std::string path = writeFrame(dir, f);
        std::string expected = c.message;
        // A message ending in a blank is a prefix that the path completes; "bad size" stands as it
        // is.
        if (expected.back() == ' ') expected += path;
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), expected) << c.what;
        Kestrane h;
        // These faults concern the records and the image size, which loadHeader does not reject,
        // so the header of such a file can still be read.
        EXPECT_EQ(thrownMessage([&] { h.loadHeader(path.c_str()); }), "no exception") << c.what;
    }

    std::string shortHeader = dir.path("short.img");
    std::vector<unsigned char> bytes = kt_fixtures::raxisBytes(kt_fixtures::raxisFrame(4, 3));
    // One byte less than the 1400-byte header.
    bytes.resize(1399);
    kt_test::writeFile(shortHeader, bytes);
    Kestrane k;
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(shortHeader.c_str()); }), "error reading RAXIS file: " + shortHeader);

    // A header record longer than the whole file.
    bytes = kt_fixtures::raxisBytes(kt_fixtures::raxisFrame(4, 3));
    // Sets the big-endian record length to 0x00010000 = 65536 in the finished bytes, so the file
    // keeps its 1424 bytes. Unlike the faults in the table, this one stops loadHeader too.
    bytes[784] = 0;
    bytes[785] = 1;
    bytes[786] = 0;
    bytes[787] = 0;
    kt_test::writeFile(shortHeader, bytes);
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(shortHeader.c_str()); }), "error reading RAXIS file: " + shortHeader);
}

TEST(RaxisReader, CutFilesNeverReadPastTheFile) {
    TempDir dir;
    std::vector<unsigned char> whole = kt_fixtures::raxisBytes(kt_fixtures::raxisFrame(750, 2));
    std::string path = dir.path("cut.img");
    // Steps of 7 cover the header, its padding up to 1500 and the first pixels closely; larger
    // steps cover the rest. The loop ends before the full length, so each file is cut short and
    // must fail.
    for (std::size_t length = 0; length < whole.size(); length += (length < 1600 ? 7 : 97)) {
        kt_test::writeFile(path, std::vector<unsigned char>(whole.begin(), whole.begin() + length));
        Kestrane k;
        std::string message = thrownMessage([&] { k.load(path.c_str()); });
        // Format detection runs before the reader and needs the first four bytes. With steps of 7,
        // the empty file is the one length that ends there.
        if (length < 4)
            EXPECT_EQ(message, "guessFormat had an error reading file: " + path);
        else
            EXPECT_EQ(message, "error reading RAXIS file: " + path) << length;
    }
}

TEST(RaxisReader, PixelReadRespectsTheBufferCapacity) {
    TempDir dir;
    std::string path = writeFrame(dir, kt_fixtures::raxisFrame(4, 3, 3));
    std::vector<unsigned short> pixels(12, 0);
    {
        KT::InputFile in(path);
        // The capacity counts pixels, not bytes: 4 * 3 needs 12, so 11 is refused and the buffer
        // keeps its zeros.
        EXPECT_FALSE(KT::readRaxisPixels(in, pixels.data(), 11));
    }
    for (unsigned short v : pixels) EXPECT_EQ(v, 0);
    // Opens the file afresh, so the second read does not depend on the position where the refused
    // one left its file.
    KT::InputFile in(path);
    EXPECT_TRUE(KT::readRaxisPixels(in, pixels.data(), 12));
    for (unsigned short v : pixels) EXPECT_EQ(v, 3);
}

}  // namespace
