// Loading whole MAR frames: raw MAR CCD pixels, packed mar345 and older mar
// images, and what cut or hostile files do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "tests/fixtures/mar_writer.h"
#include "tests/test_support.h"

using KT::KestraneTestAccess;
using kt_test::thrownMessage;

namespace {

// Copies the pixels out through the raw image pointer, so the result stays valid when the frame is
// loaded again or destroyed. The frame must hold an image: the pointer is not checked before width
// x height values are read from it.
std::vector<unsigned int> pixelsOf(KT::Kestrane& k) {
    unsigned int* image = KestraneTestAccess::image(k);
    return std::vector<unsigned int>(image, image + k.getWidth() * k.getHeight());
}

// The fixtures keep pixels as 64-bit integers while a loaded frame holds unsigned ones, so the
// expected values are narrowed, modulo 2^32, before the two vectors are compared.
std::vector<unsigned int> unsignedOf(const std::vector<std::int64_t>& values) {
    std::vector<unsigned int> out;
    for (std::int64_t v : values) out.push_back(static_cast<unsigned int>(v));
    return out;
}

}  // namespace

TEST(MarLoad, MarCcdPixelsAreLittleEndianInBothHeaderOrders) {
    for (bool bigEndian : {false, true}) {
        kt_test::TempDir dir;
        kt_fixtures::MarCcdFrame frame = kt_fixtures::marCcdFrame(5, 3);
        frame.bigEndian = bigEndian;
        // The largest 16-bit value: a reader that took the pixel as signed would extend it to
        // 4294967295.
        frame.pixels[4] = 65535;
        std::string path = dir.path("frame.mccd");
        std::vector<unsigned char> bytes = kt_fixtures::marCcdBytes(frame);
        // MAR CCD frames are TIFF files: "II" (detected as "mar") or "MM"
        // ("unknown"); both reach the MAR reader.
        std::memcpy(bytes.data(), bigEndian ? "MM\0*" : "II*\0", 4);
        kt_fixtures::writeBytes(path, bytes);
        KT::Kestrane k;
        k.load(path.c_str());
        EXPECT_EQ(std::vector<unsigned int>(frame.pixels.begin(), frame.pixels.end()), pixelsOf(k)) << bigEndian;
        EXPECT_STREQ("MARCCD", k.getFormat());
        // The raw header has to equal the file's first 4096 bytes in both orders, so a reader that
        // swaps header fields must not swap them in this stored copy.
        EXPECT_EQ(0, std::memcmp(bytes.data(), KestraneTestAccess::rawHeader(k), 4096));
    }
}

TEST(MarLoad, ShortMarCcdFile) {
    kt_test::TempDir dir;
    std::vector<unsigned char> bytes = kt_fixtures::marCcdBytes(kt_fixtures::marCcdFrame(5, 3));
    // One byte less leaves the last 16-bit pixel half there, the smallest cut that makes the pixel
    // data incomplete.
    bytes.pop_back();
    std::string path = dir.path("frame.mccd");
    kt_fixtures::writeBytes(path, bytes);
    KT::Kestrane k;
    EXPECT_EQ("unknown image format", thrownMessage([&] { k.load(path.c_str()); }));
    // loadMarImage() takes no path, so the file name is put in place first. Calling the reader
    // directly shows its own message, which load() replaces with the general "unknown image
    // format".
    KestraneTestAccess::filename(k) = path;
    EXPECT_EQ("error reading raw image", thrownMessage([&] { k.loadMarImage(); }));
}

TEST(MarLoad, Mar345SquareAndNonSquare) {
    kt_test::TempDir dir;
    std::string path = dir.path("frame.mar2300");
    // Square frames use 16-bit prediction: 40000 and 65535 stay as they are
    // (the decoded 16-bit value is taken as unsigned).
    kt_fixtures::Mar345Frame square = kt_fixtures::mar345Frame(6, 6);
    // As signed 16-bit numbers these three would be -25536, -1 and -32768, so each one shows
    // whether the decoded value is widened without its sign. They lie inside the 6 x 6 frame, away
    // from its first row, at indexes 7 and 8 (row 1) and 20 (row 3).
    square.pixels[7] = 40000;
    square.pixels[8] = 65535;
    square.pixels[20] = 32768;
    kt_fixtures::writeBytes(path, kt_fixtures::mar345Bytes(square));
    KT::Kestrane k;
    k.load(path.c_str());
    EXPECT_STREQ("MAR345", k.getFormat());
    EXPECT_EQ(unsignedOf(square.pixels), pixelsOf(k));
    // A plain number as well, independent of the conversion that unsignedOf() applies to the
    // expected vector.
    EXPECT_EQ(40000u, pixelsOf(k)[7]);

    // Non-square frames use 32-bit prediction and keep values beyond 16 bits.
    // This one opens its packed section with the "Quillon" line.
    kt_fixtures::Mar345Frame wide = kt_fixtures::mar345Frame(7, 3);
    wide.packedLineWord = kt_fixtures::kQuillonLine;
    wide.pixels[3] = 40000;
    // Cut to 16 bits this would come back as 250000 - 3 * 65536 = 53392.
    wide.pixels[10] = 250000;
    kt_fixtures::writeBytes(path, kt_fixtures::mar345Bytes(wide));
    // A second object, so that no size or pixel left from the square frame can make the checks
    // below pass.
    KT::Kestrane k2;
    k2.load(path.c_str());
    EXPECT_EQ(7, k2.getWidth());
    EXPECT_EQ(3, k2.getHeight());
    EXPECT_EQ(unsignedOf(wide.pixels), pixelsOf(k2));
}

// The same bytes are written under two names. With ".pck" they load, with ".img" they are refused,
// so the content alone does not identify this format, and the refused object still reports
// "unknown".
TEST(MarLoad, OlderMarImageNeedsItsName) {
    kt_test::TempDir dir;
    kt_fixtures::OldMarFrame frame = kt_fixtures::oldMarFrame(120, 100);
    std::vector<unsigned char> bytes = kt_fixtures::oldMarBytes(frame);
    std::string path = dir.path("image.pck");
    kt_fixtures::writeBytes(path, bytes);
    KT::Kestrane k;
    k.load(path.c_str());
    EXPECT_STREQ("MAR300", k.getFormat());
    EXPECT_EQ(unsignedOf(frame.pixels), pixelsOf(k));

    std::string other = dir.path("image.img");
    kt_fixtures::writeBytes(other, bytes);
    KT::Kestrane k2;
    EXPECT_EQ("unknown image format", thrownMessage([&] { k2.load(other.c_str()); }));
    EXPECT_STREQ("unknown", k2.getFormat());
}

TEST(MarLoad, PackedSectionDisagreeingWithTheHeader) {
    kt_test::TempDir dir;
    std::string path = dir.path("frame.mar2300");
    kt_fixtures::Mar345Frame frame = kt_fixtures::mar345Frame(4, 4);
    std::vector<unsigned char> header = kt_fixtures::mar345Bytes(frame);
    // Cuts the fixture's own packed section off after the 4096-byte header, so that each case can
    // attach its own. The header goes on announcing 4 x 4 pixels.
    header.resize(4096);

    // The header fixes the frame at 16 pixels whatever the section's line says. The 2 x 3 section
    // fills the first six pixels in file order, not as a 2 x 3 corner: row 0 becomes 1, 2, 3, 4
    // and row 1 becomes 5, 6, 0, 0. Of the 10000 pixels in the larger section, 16 are written.
    struct Case {
        const char* name;
        std::vector<unsigned char> section;
        std::vector<unsigned int> expected;
    } cases[] = {
        // A line naming fewer pixels: the rest stay 0.
        {"smaller line", kt_fixtures::packImage({1, 2, 3, 4, 5, 6}, 2, 3, false),
         {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A line naming far more pixels: only the frame's pixels are written.
        {"larger line", kt_fixtures::packImage(std::vector<std::int64_t>(100 * 100, 9), 100, 100, false),
         std::vector<unsigned int>(16, 9)},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = header;
        bytes.insert(bytes.end(), c.section.begin(), c.section.end());
        kt_fixtures::writeBytes(path, bytes);
        KT::Kestrane k;
        k.load(path.c_str());
        EXPECT_EQ(c.expected, pixelsOf(k)) << c.name;
    }
}

TEST(MarLoad, PackedFramesNeedTheirSizeLine) {
    // Without a size line there are no pixels: the file is refused, not
    // shown as a frame of zeros.
    kt_test::TempDir dir;
    kt_fixtures::Mar345Frame mar345 = kt_fixtures::mar345Frame(4, 4);
    std::vector<unsigned char> mar345Header = kt_fixtures::mar345Bytes(mar345);
    mar345Header.resize(4096);
    kt_fixtures::OldMarFrame old = kt_fixtures::oldMarFrame(100, 100);
    std::vector<unsigned char> oldHeader = kt_fixtures::oldMarBytes(old);
    oldHeader.resize(200);        // its header: 2 * I0 bytes
    oldHeader.resize(1100, ' ');  // the reader looks for a MAR CCD mark at 1028
    // The size line without its line feed. It serves as a section of its own here, and its length
    // marks the start of the packed stream in the last part of the test.
    const std::string text = "\nCCP4 packed image, X: 0004, Y: 0004";
    // The 40 filler bytes stand where packed pixels would be, so those sections are refused for
    // their line and not because the file ends early.
    const struct {
        const char* name;
        std::string section;
    } sections[] = {
        {"no line", std::string(40, '\x12')},
        {"a line naming no pixels", "\nCCP4 packed image, X: 0000, Y: 0004\n" + std::string(40, '\x12')},
        {"a line cut before its line feed", text},
        {"a line of another word", "\nRaw packed image, X: 0004, Y: 0004\n" + std::string(40, '\x12')},
    };
    for (const auto& s : sections) {
        // Both kinds of header are paired with each bad section, which gives eight files. The
        // width is what the header alone announces, and it has to be readable even though the
        // pixels are not.
        const struct {
            std::string name;
            const std::vector<unsigned char>& header;
            int width;
        } files[] = {{"frame.mar2300", mar345Header, 4}, {"frame.pck", oldHeader, 100}};
        for (const auto& file : files) {
            SCOPED_TRACE(file.name + ": " + s.name);
            const std::string path = dir.path(file.name);
            std::vector<unsigned char> bytes = file.header;
            bytes.insert(bytes.end(), s.section.begin(), s.section.end());
            kt_fixtures::writeBytes(path, bytes);
            // The capture covers both failing loads below and ends where the text is compared,
            // before the header is loaded on its own.
            testing::internal::CaptureStdout();
            KT::Kestrane k;
            KestraneTestAccess::filename(k) = path;
            EXPECT_EQ("no packed image in " + path, thrownMessage([&] { k.loadMarImage(); }));
            // Through the dispatch, as every refusal of the MAR reader; the
            // reader's own line is printed first.
            KT::Kestrane k2;
            EXPECT_EQ("unknown image format", thrownMessage([&] { k2.load(path.c_str()); }));
            // Three lines for two loads: the direct loadMarImage() prints the first, the same
            // reader called through load() the second, and the refusal by load() itself the third.
            EXPECT_EQ("Exception: no packed image in " + path + " \nException: no packed image in " + path +
                          " \nException: unknown image format \n",
                      testing::internal::GetCapturedStdout());
            // The header alone reads no pixels and still loads.
            KT::Kestrane k3;
            k3.loadHeader(path.c_str());
            EXPECT_EQ(file.width, k3.getWidth());
        }
    }

    // A stream cut short after its line still decodes, so that a frame being
    // written can be shown: past the end the stream reads as all-one bits,
    // 32-bit fields of -1 (the first row counts down from 65535).
    std::vector<unsigned char> full = kt_fixtures::mar345Bytes(mar345);
    const std::string path = dir.path("frame.mar2300");
    // Keeps the header, the 36 characters of the size line and its line feed, 4133 bytes in all,
    // and nothing of the packed stream.
    kt_fixtures::writeBytes(path, std::vector<unsigned char>(full.begin(), full.begin() + 4096 + text.size() + 1));
    KT::Kestrane k;
    k.load(path.c_str());
    const std::vector<unsigned int> pixels = pixelsOf(k);
    // Differences of -1 from a start of 0 give 65535, 65534 and so on in the 16-bit arithmetic of
    // a square frame. The check stops after the four pixels of the first row.
    EXPECT_EQ((std::vector<unsigned int>{65535, 65534, 65533, 65532}),
              std::vector<unsigned int>(pixels.begin(), pixels.begin() + 4));
}

TEST(MarLoad, BadSizesFailBeforeAllocating) {
    kt_test::TempDir dir;
    std::string path = dir.path("frame.mar2300");
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // These go into words 1 and 5 of the header block. The row count is the pixel count
        // divided by the size, rounded down, so 3 pixels at size 4 give 0 rows and 2147483647 at
        // 30000 give 71582. That last frame would take about 8.6 GB at four bytes a pixel.
        std::int32_t blockSize, blockPixels;
        const char* message;
    } cases[] = {
        {"size 0", {}, 0, 16, "bad size"},
        {"no rows", {}, 4, 3, "bad size"},
        {"negative size", {}, -4, 16, "bad size"},
        {"negative pixels", {}, 4, -16, "bad size"},
        // 30000 x 71582 pixels from a file of a few kilobytes.
        {"huge frame", {"FORMAT 30000 PCK 2147483647"}, 0, 0, "error reading packed image"},
    };
    for (const Case& c : cases) {
        kt_fixtures::Mar345Frame frame = kt_fixtures::mar345Frame(4, 4);
        frame.block[1] = c.blockSize;
        frame.block[5] = c.blockPixels;
        frame.lines = c.lines;
        kt_fixtures::writeBytes(path, kt_fixtures::mar345Bytes(frame));
        KT::Kestrane k;
        KestraneTestAccess::filename(k) = path;
        EXPECT_EQ(c.message, thrownMessage([&] { k.loadMarImage(); })) << c.name;
        // The image pointer is still null after the exception, so a refused size leaves no buffer
        // behind.
        EXPECT_EQ(nullptr, KestraneTestAccess::image(k)) << c.name;
        KT::Kestrane k2;
        EXPECT_EQ("unknown image format", thrownMessage([&] { k2.load(path.c_str()); })) << c.name;
    }
}

// Cuts four kinds of file at many lengths. Each load must either throw one of two known messages
// or leave a frame with an image, a positive size and readable pixels.
TEST(MarLoad, CutFilesEndInAnExceptionOrAFrame) {
    kt_fixtures::MarCcdFrame ccd = kt_fixtures::marCcdFrame(9, 7);
    kt_fixtures::Mar345Frame square = kt_fixtures::mar345Frame(12, 12);
    square.pixels[5] = 60000;
    kt_fixtures::Mar345Frame wide = kt_fixtures::mar345Frame(13, 7);
    wide.pixels[5] = 3000000;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"frame.mccd", kt_fixtures::marCcdBytes(ccd)},
        {"square.mar2300", kt_fixtures::mar345Bytes(square)},
        {"wide.mar2300", kt_fixtures::mar345Bytes(wide)},
        {"old.pck", kt_fixtures::oldMarBytes(kt_fixtures::oldMarFrame(110, 100))},
    };
    kt_test::TempDir dir;
    for (const Case& c : cases) {
        const std::size_t size = c.bytes.size();
        // Fixed lengths, including those on both sides of 128, 192 and 4096, come first. The loops
        // below add the last 39 lengths before the full size and about 50 spread over the file.
        std::vector<std::size_t> cuts = {0, 1, 3, 4, 100, 127, 128, 129, 191, 192, 250, 1027, 1031, 1032, 1052, 1056,
                                         2000, 3000, 4095, 4096, 4097, 4100, 4130};
        for (std::size_t step = 1; step < 40; ++step) cuts.push_back(size - step);
        // The + 1 keeps the step above 0 for a file under 50 bytes, where the loop would otherwise
        // not end. A file of 4222 bytes is cut every 85 bytes, from 0 to 4165.
        for (std::size_t at = 0; at < size; at += size / 50 + 1) cuts.push_back(at);
        for (std::size_t cut : cuts) {
            // Drops lengths that are no cut at all. The check also has to come before begin() +
            // cut, which must not pass the end of the vector.
            if (cut >= size) continue;
            std::string path = dir.path(c.name);
            kt_fixtures::writeBytes(path, std::vector<unsigned char>(c.bytes.begin(), c.bytes.begin() + cut));
            KT::Kestrane k;
            // Keeps the error output of the many failing loads out of the test log. GoogleTest
            // allows one stderr capture at a time, so it has to be ended in each round before the
            // next begins.
            testing::internal::CaptureStderr();
            std::string message = thrownMessage([&] { k.load(path.c_str()); });
            testing::internal::GetCapturedStderr();
            if (message == "no exception") {
                // ASSERT leaves the test at once, so pixelsOf() below is not reached with a null
                // image.
                ASSERT_NE(nullptr, KestraneTestAccess::image(k)) << c.name << " cut at " << cut;
                ASSERT_GT(k.getWidth() * k.getHeight(), 0) << c.name << " cut at " << cut;
                // Every pixel is defined (the sanitizers see any read).
                unsigned long long sum = 0;
                for (unsigned int v : pixelsOf(k)) sum += v;
                (void)sum;
            } else {
                // The second message ends with the path, so its beginning alone is compared:
                // rfind() with position 0 matches at the start of the string or not at all.
                EXPECT_TRUE(message == "unknown image format" ||
                            message.rfind("guessFormat had an error reading file: ", 0) == 0)
                    << c.name << " cut at " << cut << ": " << message;
            }
        }
    }
}
