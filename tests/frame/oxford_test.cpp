// The Oxford reader: header fields, raw and difference-compressed pixels, bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "frame/oxford.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/frame_header.h"
#include "tests/test_support.h"

namespace {

using KT::Kestrane;
using KT::KestraneTestAccess;
using kt_fixtures::OxfordFrame;
using kt_test::TempDir;
using kt_test::thrownMessage;

// 1280 bytes, without the 256 bytes of header text at the start of the file. Offsets given to
// setInt16() and setInt32() count from the end of that text.
const std::size_t goniometer = 512 + 768;  // the default sections' k and q

// Frames written under the same name in one directory replace each other, so a test that needs two
// files at once has to pass two names.
std::string writeFrame(const TempDir& dir, const OxfordFrame& frame, const std::string& name = "frame.img") {
    std::string path = dir.path(name);
    kt_fixtures::writeOxford(path, frame);
    return path;
}

// Returns a copy, so the values can still be compared after another load has overwritten the
// frame's buffer. The frame must hold an image when this is called.
std::vector<unsigned int> imageOf(Kestrane& k) {
    return std::vector<unsigned int>(k.getImage(), k.getImage() + k.getWidth() * k.getHeight());
}

TEST(OxfordReader, LoadsHeaderValuesAndCompressedPixels) {
    TempDir dir;
    OxfordFrame f = kt_fixtures::oxfordFrame(7, 5);
    // The default frame has to use both overflow tables. Otherwise the pixel comparison below
    // would pass without having decoded a 16-bit or a 32-bit step.
    ASSERT_FALSE(f.overflow16.empty());
    ASSERT_FALSE(f.overflow32.empty());
    std::string path = writeFrame(dir, f);

    Kestrane k;
    k.load(path.c_str());
    EXPECT_EQ(k.getWidth(), 7);
    EXPECT_EQ(k.getHeight(), 5);
    // The header text and the three binary sections, 2560 bytes together.
    EXPECT_EQ(KestraneTestAccess::headerBytes(k), 256 + 512 + 768 + 1024);
    EXPECT_HEADER(k, kt_test::FrameHeader().pixelX(0.03f).pixelY(0.03f).exposureTime(20.0f).beamX(100.5f)
                      .beamY(101.5f).wavelength(0.71073f).distance(55.0f).twoTheta(0.0f));
    EXPECT_NEAR(k.getOscStart(), 1.0f, 1e-5);
    EXPECT_NEAR(k.getOscEnd(), 2.0f, 1e-5);
    EXPECT_HEADER(k, kt_test::FrameHeader().oscAxis("phi").date("Wed Jan 05 10:20:30 2011").serialNo("N/A")
                      .format("CRYSALIS").manufacturer("OXFORD-DIFFRACTION"));
    EXPECT_EQ(k.getR()[0], 1);
    EXPECT_EQ(k.getR()[1], 0);
    EXPECT_EQ(k.getS()[1], -1);
    EXPECT_EQ(k.getS()[0], 0);
    EXPECT_EQ(imageOf(k), std::vector<unsigned int>(f.pixels.begin(), f.pixels.end()));

    Kestrane header;
    // loadHeader() reads the sizes but leaves the image null, so code that uses it must not touch
    // the pixels afterwards.
    header.loadHeader(path.c_str());
    EXPECT_EQ(header.getWidth(), 7);
    EXPECT_EQ(KestraneTestAccess::image(header), nullptr);
}

TEST(OxfordReader, RawPixelsWhenCompressionSaysNo) {
    TempDir dir;
    OxfordFrame f = kt_fixtures::oxfordFrame(3, 2);
    f.compression = "NO";
    // Values that need all 32 bits, and 65536, which needs 17: reading them as signed or 16-bit
    // numbers, or as differences, would change them.
    f.pixels = {0, 1, 0x80000000u, 0xFFFFFFFFu, 1000, 65536};
    f.nheader = 256 + 512 + 768 + 1024 + 100;  // pixels start at NHEADER, not after the sections
    std::string path = writeFrame(dir, f);
    Kestrane k;
    k.load(path.c_str());
    EXPECT_EQ(imageOf(k), std::vector<unsigned int>(f.pixels.begin(), f.pixels.end()));

    // Only a "NO" in the value of "COMPRESSION=" within the first 40 bytes
    // means raw pixels: not one in the detector's name, nor a key further on.
    struct Case {
        std::string firstLine, extraText;
    };
    const Case compressed[] = {{"OD NOVA", ""}, {"OD SAPPHIRE  3.0", "COMPRESSION=NO"}};
    for (const Case& c : compressed) {
        // If the wrong "NO" counted, the one-byte differences would be taken for four-byte pixels,
        // 48 bytes for the 12 pixels of this frame.
        OxfordFrame g = kt_fixtures::oxfordFrame(4, 3);
        g.firstLine = c.firstLine;
        g.extraText = c.extraText;
        path = writeFrame(dir, g);
        Kestrane m;
        m.load(path.c_str());
        EXPECT_EQ(imageOf(m), std::vector<unsigned int>(g.pixels.begin(), g.pixels.end())) << c.firstLine;
    }
}

TEST(OxfordReader, PixelSizeByDetectorAndBinning) {
    struct Case {
        std::string firstLine;
        std::int16_t binX, binY;
        float x, y;
    };
    // The base size comes from the detector's name and is multiplied by the binning of each axis
    // on its own: 0.06 with 1 x 2 gives 0.06 and 0.12. "OD RUBY      3.0" has to keep the base of
    // 0.048, giving 0.192 at binning 4, although it carries the same "3.0" as the detector with a
    // base of 0.03.
    const Case cases[] = {{"OD SAPPHIRE  3.0", 1, 1, 0.03f, 0.03f}, {"OD SAPPHIRE  3.0", 2, 2, 0.06f, 0.06f},
                          {"OD SAPPHIRE  2.0", 1, 2, 0.06f, 0.12f}, {"OD RUBY", 1, 1, 0.048f, 0.048f},
                          {"OD RUBY      3.0", 4, 1, 0.192f, 0.048f}, {"OD ONYX", 1, 1, 0.06f, 0.06f},
                          // The nearest float to base x binning, not a product of floats.
                          {"OD SAPPHIRE  2.0", 3, 5, 0.18f, 0.3f}};
    TempDir dir;
    for (const Case& c : cases) {
        OxfordFrame f = kt_fixtures::oxfordFrame(2, 2);
        f.firstLine = c.firstLine;
        // The binnings are the first two 16-bit values after the header text, x at offset 0 and y
        // at 2.
        f.setInt16(0, c.binX);
        f.setInt16(2, c.binY);
        std::string path = writeFrame(dir, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        SCOPED_TRACE(c.firstLine);
        // Compared exactly, not with a tolerance: 0.06f * 3 in float arithmetic rounds to about
        // 0.17999999, which is not the float nearest to 0.18.
        EXPECT_EQ(k.getPixelX(), c.x);
        EXPECT_EQ(k.getPixelY(), c.y);
    }
}

TEST(OxfordReader, ScanAxisIsTheLastMovingAxis) {
    struct Case {
        std::vector<std::pair<int, std::pair<int, int>>> moves;  // axis, start, end counts
        std::string axis;
        float start, end;
    };
    // In these frames 400 counts make one degree, so 400 to 800 is 1 to 2 degrees and 40 to 0 is
    // 0.1 to 0. Where two axes move, the one with the higher index is reported, even if the lower
    // one is listed first and moves too. A scan may run backwards, so the end can be smaller than
    // the start.
    const Case cases[] = {
        {{{0, {0, 400}}, {3, {400, 800}}}, "phi", 1, 2},
        {{{0, {-400, 400}}}, "omega", -1, 1},
        {{{2, {40, 0}}}, "kappa / chi", 0.1f, 0},
        {{{1, {1, 2}}, {5, {4000, 8000}}}, "theta'", 10, 20},
        {{}, "unknown", 42, 43},  // nothing moves: the angles stay as they were
    };
    TempDir dir;
    for (const Case& c : cases) {
        OxfordFrame f = kt_fixtures::oxfordFrame(2, 2);
        // Axis 3 moves in the default frame, from 1 to 2 degrees. Equal start and end counts stop
        // it; otherwise it would be reported in the cases that move a lower axis or none. This
        // comes before the loop so that a case can still move axis 3 itself.
        f.setInt32(goniometer + 284 + 12, 7);
        f.setInt32(goniometer + 324 + 12, 7);
        for (auto& m : c.moves) {
            // Start counts lie at 284 and end counts at 324, four bytes per axis: axis 5 has its
            // start at 304 and its end at 344.
            f.setInt32(goniometer + 284 + 4 * m.first, m.second.first);
            f.setInt32(goniometer + 324 + 4 * m.first, m.second.second);
        }
        std::string path = writeFrame(dir, f);
        Kestrane k;
        // Set before loading, to show that a header without a moving axis leaves both angles
        // untouched.
        k.setOscStart(42);
        k.setOscEnd(43);
        k.loadHeader(path.c_str());
        SCOPED_TRACE(c.axis);
        EXPECT_EQ(std::string(k.getOscAxis()), c.axis);
        EXPECT_NEAR(k.getOscStart(), c.start, 1e-4);
        EXPECT_NEAR(k.getOscEnd(), c.end, 1e-4);
    }
}

// The decoding rule applied pixel by pixel.
std::vector<unsigned int> decodeByPixel(const std::vector<unsigned char>& bytes, const std::vector<std::int16_t>& t16,
                                        const std::vector<std::int32_t>& t32) {
    std::vector<unsigned int> pixels(bytes.size());
    // 64 bits hold the sum before it is clipped: a 32-bit step from 2^32 - 1 or from 0 goes beyond
    // what 32 bits can represent.
    long long value = 0;
    std::size_t next16 = 0, next32 = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 254 takes the next 16-bit entry and 255 the next 32-bit one; other bytes are a
        // difference of -127 to 126. The tables are read without a bounds check, so they must hold
        // an entry for each such byte. Cases with used-up tables therefore have their pixels
        // written out instead of going through this function.
        value += bytes[i] == 254 ? t16[next16++] : bytes[i] == 255 ? t32[next32++] : bytes[i] - 127;
        // Clipping happens inside the loop because the next difference counts from the clipped
        // pixel. After 0, a step of -127 gives 0 and a following +3 gives 3, where clipping at the
        // end would give 0.
        value = std::min(std::max(value, 0LL), 0xFFFFFFFFLL);
        pixels[i] = static_cast<unsigned int>(value);
    }
    return pixels;
}

// Puts the tables right behind the differences, the 16-bit one first, low byte first whatever the
// machine's byte order. The cast to unsigned makes the shift work on the bit pattern, so -5
// becomes FB FF.
std::vector<unsigned char> withTables(std::vector<unsigned char> data, const std::vector<std::int16_t>& t16,
                                      const std::vector<std::int32_t>& t32) {
    for (std::int16_t v : t16)
        for (int i = 0; i < 2; ++i) data.push_back(static_cast<unsigned char>(static_cast<std::uint16_t>(v) >> (8 * i)));
    for (std::int32_t v : t32)
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return data;
}

TEST(OxfordReader, DecodesDifferencesAndOverflowTables) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::vector<std::int16_t> t16;
        std::vector<std::int32_t> t32;
        std::vector<unsigned int> pixels;
    };
    // In the first case 127 means no change (0), 130 adds 3 (3), 254 adds the table's 1000 (1003)
    // and 0 subtracts 127 (876). An overflow byte without an entry left adds nothing, so with the
    // single entry 5 the bytes 254, 254, 128 give 5, 5, 6.
    const Case cases[] = {
        {"differences and a 16-bit overflow", {127, 130, 254, 0}, {1000}, {}, {0, 3, 1003, 876}},
        {"first byte", {200}, {}, {}, {73}},
        {"clipped at 0, then counting from 0", {127, 0, 130, 127}, {}, {}, {0, 0, 3, 3}},
        {"first pixel below 0", {3, 128}, {}, {}, {0, 1}},
        {"tables used in order", {254, 255, 254, 255}, {10, -5}, {100000, -99990}, {10, 100010, 100005, 15}},
        {"negative 16-bit overflow", {254, 254}, {500, -600}, {}, {500, 0}},
        {"16-bit table used up", {254, 254, 128}, {5}, {}, {5, 5, 6}},
        {"empty tables", {254, 255, 130}, {}, {}, {0, 0, 3}},
        // Held at 2^32 - 1; the next difference counts from the held pixel.
        {"32-bit overflow beyond 2^32 - 1", {255, 255, 255, 0}, {}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
         {0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFF80u}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Straight from bytes.
        const std::vector<unsigned char> data = withTables(c.bytes, c.t16, c.t32);
        // The filler makes a pixel that the decoder skips show up as a difference.
        std::vector<unsigned int> out(c.bytes.size(), 0xDEAD);
        // The return value is the number of pixels written, which for complete input is one for
        // each difference byte.
        EXPECT_EQ(KT::decodeOxfordPixels(data.data(), data.size(), c.bytes.size(), c.t16.size(), c.t32.size(), out.data(),
                                         out.size()),
                  c.bytes.size());
        EXPECT_EQ(out, c.pixels);

        // Through a file.
        OxfordFrame f = kt_fixtures::oxfordFrame(static_cast<int>(c.bytes.size()), 1);
        // Replaces the differences and tables the fixture made from its own pixels. The frame is
        // one row as wide as the byte count, because each difference byte stands for one pixel.
        f.differences = c.bytes;
        f.overflow16 = c.t16;
        f.overflow32 = c.t32;
        std::string path = writeFrame(dir, f);
        Kestrane k;
        k.load(path.c_str());
        EXPECT_EQ(imageOf(k), c.pixels);
    }
}

TEST(OxfordReader, DecoderStaysInsideItsBuffers) {
    // Tables that claim more than the data hold, data shorter than the pixel
    // count, and an output smaller than either.
    const unsigned char data[] = {254, 255, 130, 0xE8, 0x03};
    std::vector<unsigned int> out(8, 0xDEAD);
    // A data length of 3 leaves no bytes for the five entries claimed for each table, so both
    // overflow bytes add 0 and the pixels are 0, 0, 3.
    EXPECT_EQ(KT::decodeOxfordPixels(data, 3, 3, 5, 5, out.data(), out.size()), 3u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 3u);
    // Now the 16-bit entry lies within the data and gives 1000. None of the nine 32-bit entries
    // does, so the second pixel repeats 1000 and the third is 1003.
    EXPECT_EQ(KT::decodeOxfordPixels(data, 5, 3, 1, 9, out.data(), out.size()), 3u);
    EXPECT_EQ(out[0], 1000u);
    EXPECT_EQ(out[1], 1000u);
    EXPECT_EQ(out[2], 1003u);
    // 100 pixels are asked for but the data hold five bytes, so five pixels are written, the table
    // bytes being used up as differences. The sixth keeps its filler.
    EXPECT_EQ(KT::decodeOxfordPixels(data, 5, 100, 1, 1, out.data(), out.size()), 5u);
    EXPECT_EQ(out[5], 0xDEADu);
    // The output length of 2 limits the count here, although the data and the pixel count would
    // both allow five.
    EXPECT_EQ(KT::decodeOxfordPixels(data, 5, 5, 0, 0, out.data(), 2), 2u);
    EXPECT_EQ(out[2], 3u);  // untouched by the last call
    // Null data yield 0 pixels even with a length of 5 given.
    EXPECT_EQ(KT::decodeOxfordPixels(nullptr, 5, 5, 0, 0, out.data(), 2), 0u);
}

TEST(OxfordReader, BlockwiseDecodingMatchesThePixelByPixelRule) {
    // Runs of sixteen and more plain differences that cross 0 or 2^32 - 1
    // right after a jump there, and long random runs that drop below 0 and
    // climb past 2^32 - 1 in the middle of a block next to blocks that stay
    // inside, against the rule applied pixel by pixel; the random bytes
    // through a file as well.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::vector<std::int16_t> t16;
        std::vector<std::int32_t> t32;
    };
    std::vector<Case> cases;
    {
        Case c{"clamped at 0 inside a plain run", {130}, {}, {}};  // 3, then -7 a pixel
        c.bytes.insert(c.bytes.end(), 40, 120);
        cases.push_back(c);
    }
    {
        // The two steps add up to 0xFFFFFFEF. Five steps of +3 lead to 2^32 - 2, the sixth is held
        // at 2^32 - 1, and the bytes of 100 then step down by 27 from the held value.
        Case c{"clamped at the top inside a plain run", {255, 255}, {}, {0x7FFFFFFF, 0x7FFFFFF0}};
        c.bytes.insert(c.bytes.end(), 40, 130);  // +3 a pixel from 2^32 - 17
        c.bytes.insert(c.bytes.end(), 20, 100);
        cases.push_back(c);
    }
    {
        // From just below 2^31 past it, where a 32-bit lane's sign flips
        // without any clamp; then a fall close to 0 and below it.
        Case c{"across 2^31, then down to 0", {255}, {}, {0x7FFFFF00, -0x7FFFFEF0}};
        // From 2^31 - 256 the 86th of these steps is the first above 2^31, and the hundredth ends
        // at 2^31 + 44.
        c.bytes.insert(c.bytes.end(), 100, 130);  // +3 a pixel
        // The second table entry takes the value from 2^31 + 44 down to 316. After 45 steps of -7
        // it is 1, and the 46th is held at 0.
        c.bytes.push_back(255);
        c.bytes.insert(c.bytes.end(), 60, 120);  // -7 a pixel
        cases.push_back(c);
    }
    {
        // The standard fixes the sequence of this generator, so seed 3 gives the same bytes in
        // each run and a failure can be repeated.
        std::mt19937 random(3);
        Case c{"random", std::vector<unsigned char>(5000), {}, {}};
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // About 3 % of the bytes call for a 16-bit step and 3 % for a 32-bit one. Each gets
            // its table entry as it is written, which keeps the entries in the order in which the
            // decoder takes them.
            const unsigned int r = random() % 100;
            if (r < 3) {
                c.bytes[i] = 254;
                c.t16.push_back(static_cast<std::int16_t>(random()));
            } else if (r < 6) {
                c.bytes[i] = 255;
                // Between pixels 2501 and 2999 bit 30 is set in each jump: positive ones are at
                // least 2^30 and negative ones no lower than -2^30, which drives the values
                // towards the upper limit.
                c.t32.push_back(static_cast<std::int32_t>(random()) | (i > 2500 && i < 3000 ? 0x40000000 : 0));
            } else {
                // Neither range reaches 254 or 255, which would use table entries that were not
                // added. The first 1500 bytes span the full -127 to 126; later ones stay within
                // -27 to 26, so that many blocks need no clipping.
                c.bytes[i] = static_cast<unsigned char>(i < 1500 ? random() % 254 : 100 + random() % 54);
            }
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned int> expected = decodeByPixel(c.bytes, c.t16, c.t32);
        const std::vector<unsigned char> data = withTables(c.bytes, c.t16, c.t32);
        std::vector<unsigned int> out(c.bytes.size());
        ASSERT_EQ(KT::decodeOxfordPixels(data.data(), data.size(), out.size(), c.t16.size(), c.t32.size(), out.data(),
                                         out.size()),
                  out.size());
        EXPECT_EQ(out, expected);
    }
    // Confirms that the rule itself reaches the limits in the cases built for them. Otherwise the
    // comparison above could agree without a single clipped pixel.
    EXPECT_EQ(decodeByPixel(cases[0].bytes, {}, {}).back(), 0u);
    EXPECT_EQ(decodeByPixel(cases[1].bytes, {}, cases[1].t32)[30], 0xFFFFFFFFu);
    const std::vector<unsigned int> across = decodeByPixel(cases[2].bytes, {}, cases[2].t32);
    EXPECT_GT(across[100], 0x80000000u);
    // 2^31 + 44 - 0x7FFFFEF0 = 316, at index 101 after the first jump and the 100 steps.
    EXPECT_EQ(across[101], 316u);
    EXPECT_EQ(across.back(), 0u);

    // The random case has to stay the last one, since its 5000 bytes must match the 100 x 50
    // pixels of the frame below.
    const Case& big = cases.back();
    TempDir dir;
    OxfordFrame f = kt_fixtures::oxfordFrame(100, 50);
    f.differences = big.bytes;
    f.overflow16 = big.t16;
    f.overflow32 = big.t32;
    Kestrane k;
    k.load(writeFrame(dir, f).c_str());
    EXPECT_EQ(imageOf(k), decodeByPixel(big.bytes, big.t16, big.t32));
}

// A frame larger than the caches is written past the caches, into a new
// buffer and again into the buffer it has; the pixels must be exact.
TEST(OxfordReader, LargeFramesWrittenPastTheCachesGiveTheSamePixels) {
    TempDir dir;
    // 2048 x 1024 pixels of four bytes take 8 MiB.
    OxfordFrame first = kt_fixtures::oxfordFrame(2048, 1024);
    OxfordFrame second = first;
    std::reverse(second.pixels.begin(), second.pixels.end());
    second.pixels[5000] = 0x7FFF0000u;  // 32-bit table steps within a run
    // The copied frame still holds the differences of the first one, so they have to be made again
    // after the pixels have changed.
    second.compress();
    const std::string a = writeFrame(dir, first, "a.img"), b = writeFrame(dir, second, "b.img");

    Kestrane k;
    k.load(a.c_str());
    EXPECT_TRUE(imageOf(k) == std::vector<unsigned int>(first.pixels.begin(), first.pixels.end()));
    const unsigned int* buffer = k.getImage();
    // Neighbouring loads use different images, so pixels left over from the load before would be
    // noticed. The size stays the same, and load() then has to keep the buffer at its address.
    for (const OxfordFrame* f : {&second, &first, &second}) {
        k.load((f == &first ? a : b).c_str());
        EXPECT_EQ(k.getImage(), buffer);
        EXPECT_TRUE(imageOf(k) == std::vector<unsigned int>(f->pixels.begin(), f->pixels.end()));
    }
}

// Replaces the 256-byte ASCII header of the file.
void replaceAsciiHeader(std::vector<unsigned char>& bytes, const std::string& first40, const std::string& from43) {
    std::string text = first40;
    // Pads with blanks, or cuts, to exactly 40 bytes, so that the line end and blank take bytes 40
    // to 42 and the second text starts at byte 43.
    text.resize(40, ' ');
    text += "\r\n ";
    text += from43;
    text.resize(256, '\0');
    // Copies 256 bytes unconditionally, so the vector must be at least that long.
    std::memcpy(bytes.data(), text.data(), 256);
}

TEST(OxfordReader, HeaderTextDropsBytes40To42) {
    TempDir dir;
    OxfordFrame f = kt_fixtures::oxfordFrame(2, 1);
    f.compression = "NO";
    f.pixels = {11, 12};
    std::vector<unsigned char> bytes = kt_fixtures::oxfordBytes(f);
    // "NX=" ends byte 39; "999" in bytes 40-42 is dropped and the value is the 2 at byte 43.
    std::string first = "OD SAPPHIRE  3.0\nCOMPRESSION=NO";
    // The text so far has 31 characters. Six blanks bring it to 37, and "NX=" then fills bytes 37
    // to 39.
    first += std::string(37 - first.size(), ' ') + "NX=";
    replaceAsciiHeader(bytes, first, "");
    // Has to follow replaceAsciiHeader(), which writes a line end and a blank to these three
    // bytes. If they were not dropped, the width would read 9992.
    std::memcpy(bytes.data() + 40, "999", 3);
    const std::string rest = "2 NY=1 OI=0 OL=0\nNHEADER=2560 NG=512 NS=768 NK=1024\n";
    std::memcpy(bytes.data() + 43, rest.data(), rest.size());
    std::string path = dir.path("dropped.img");
    kt_test::writeFile(path, bytes);
    Kestrane k;
    k.load(path.c_str());
    EXPECT_EQ(k.getWidth(), 2);
    EXPECT_EQ(imageOf(k), (std::vector<unsigned int>{11, 12}));
}

TEST(OxfordReader, BadHeadersEndInErrors) {
    TempDir dir;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(OxfordFrame&);
        std::string message;  // a trailing blank takes the file name
    };
    // 40000 x 40000 pixels still fit a 32-bit int, but their 6.4 billion bytes do not, nor do the
    // 8 billion bytes of the 32-bit table. A size check done in 32 bits could wrap round and let
    // such a file pass.
    const Case cases[] = {
        {"huge frame", [](OxfordFrame& f) {
             f.width = 40000;
             f.height = 40000;
         },
         "error reading Oxford file: "},
        {"huge raw frame", [](OxfordFrame& f) {
             f.width = 40000;
             f.height = 40000;
             f.compression = "NO";
         },
         "error reading Oxford file: "},
        {"16-bit table longer than the file", [](OxfordFrame& f) { f.oi = 1000000; }, "error reading Oxford file: "},
        {"32-bit table longer than the file", [](OxfordFrame& f) { f.ol = 2000000000; }, "error reading Oxford file: "},
        {"negative section", [](OxfordFrame& f) { f.ns = -8; }, "error reading Oxford file: "},
        {"pixels start past the end", [](OxfordFrame& f) { f.nheader = 100000; }, "error reading Oxford file: "},
        {"zero width", [](OxfordFrame& f) { f.width = 0; }, "bad size"},
    };
    for (const Case& c : cases) {
        OxfordFrame f = kt_fixtures::oxfordFrame(3, 3);
        c.change(f);
        std::vector<unsigned char> bytes = kt_fixtures::oxfordBytes(f);
        // Ends the file well before the pixel start of 100000, whatever length the writer gave it.
        if (f.nheader == 100000) bytes.resize(4000);
        std::string path = dir.path("bad.img");
        kt_test::writeFile(path, bytes);
        std::string expected = c.message.back() == ' ' ? c.message + path : c.message;
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), expected) << c.what;
    }

    // Sizes in the header text that the file cannot hold, and a missing key.
    const std::pair<std::string, std::string> texts[] = {
        {"NX=2 NY=2 OI=0 OL=0 NHEADER=2147483647 NG=512 NS=768 NK=1024", "error reading Oxford file: "},
        {"NX=2 NY=2 OI=0 OL=0 NHEADER=2560 NG=512 NS=768 NK=2000000000", "error reading Oxford file: "},
        {"NX=2 NY=2 OI=0 OL=0 NHEADER=2560 NG=2147483647 NS=2147483647 NK=2147483647", "error reading Oxford file: "},
        {"NY=2 OI=0 OL=0 NHEADER=2560 NG=512 NS=768 NK=1024", "NX not found in header"},
        {"NX=2 NY=2 OI=0 OL=0 NG=512 NS=768 NK=1024", "NHEADER not found in header"},
    };
    for (const auto& t : texts) {
        std::vector<unsigned char> bytes = kt_fixtures::oxfordBytes(kt_fixtures::oxfordFrame(2, 2));
        replaceAsciiHeader(bytes, "OD SAPPHIRE  3.0\nCOMPRESSION=TY1(1)", t.first);
        std::string path = dir.path("text.img");
        kt_test::writeFile(path, bytes);
        std::string expected = t.second.back() == ' ' ? t.second + path : t.second;
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), expected) << t.first;
    }
}

TEST(OxfordReader, ValuesOutsideShortSectionsAreLeftAlone) {
    TempDir dir;
    OxfordFrame f = kt_fixtures::oxfordFrame(2, 2);
    // A section of 2 bytes holds the x binning at offset 0 and ends where the y binning would
    // start.
    f.ng = 2;  // binning y, exposure and the goniometer values lie outside
    f.ns = 0;
    f.nk = 0;
    std::string path = writeFrame(dir, f);
    Kestrane k;
    // Values set beforehand show that a field outside its section is skipped, not overwritten with
    // zero or with bytes from whatever follows.
    k.setExposureTime(5);
    k.setWavelength(1.5f);
    k.load(path.c_str());
    EXPECT_HEADER(k, kt_test::FrameHeader().pixelX(0.03f).pixelY(0.03f).exposureTime(5).wavelength(1.5f)
                      .oscAxis("unknown"));
    // The pixels still load, so reading them does not depend on the sections being long enough for
    // the header values.
    EXPECT_EQ(imageOf(k), std::vector<unsigned int>(f.pixels.begin(), f.pixels.end()));
}

TEST(OxfordReader, CutFilesEndInAnError) {
    TempDir dir;
    for (bool raw : {false, true}) {
        OxfordFrame f = kt_fixtures::oxfordFrame(9, 7);
        if (raw) f.compression = "NO";
        std::vector<unsigned char> whole = kt_fixtures::oxfordBytes(f);
        std::string path = dir.path("cut.img");
        // Steps of 3 bytes cover the header text and everything beyond byte 2500, where the pixels
        // start; steps of 61 through the sections in between keep the number of loads down. The
        // full length is excluded, so each file lacks at least one byte.
        for (std::size_t length = 0; length < whole.size(); length += (length < 300 || length > 2500 ? 3 : 61)) {
            kt_test::writeFile(path, std::vector<unsigned char>(whole.begin(), whole.begin() + length));
            Kestrane k;
            std::string message = thrownMessage([&] { k.load(path.c_str()); });
            std::string expected =
                (length < 4 ? "guessFormat had an error reading file: " : "error reading Oxford file: ") + path;
            EXPECT_EQ(message, expected) << length << (raw ? " raw" : "");
        }
    }
}

}  // namespace
