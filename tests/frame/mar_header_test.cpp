// MAR headers: recognising the three kinds and reading MAR CCD, mar345 and
// older mar headers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "frame/byte_order.h"
#include "frame/mar_header.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/frame_header.h"
#include "tests/stdio_file.h"
#include "tests/test_support.h"

using KT::KestraneTestAccess;
using kt_test::thrownMessage;
using kt_test::File;
using kt_test::fileOf;

namespace {

// Reads a 4x4 mar345 frame whose keyword lines are replaced by the given ones. The fixture's
// binary block stays, so a field that no line names keeps the block's value, not the reader's
// default: distance comes out as 150, while the default is 70. With a null errors pointer the
// reports are captured and dropped.
KT::Mar345Header headerWithLines(const std::vector<std::string>& lines, std::string* errors = nullptr) {
    kt_fixtures::Mar345Frame frame = kt_fixtures::mar345Frame(4, 4);
    frame.lines = lines;
    File f = fileOf(kt_fixtures::mar345Bytes(frame));
    // GoogleTest permits a single stderr capture at a time, so a caller must not hold one of its
    // own around this helper.
    testing::internal::CaptureStderr();
    KT::Mar345Header h = KT::readMar345Header(f.get());
    std::string said = testing::internal::GetCapturedStderr();
    if (errors) *errors = said;
    return h;
}

// A zero-filled file that differs from nothing but its first word. The default size reaches well
// past byte 1028, where the kind check also looks; size must be at least 4 for the copy.
std::vector<unsigned char> firstWordFile(std::uint32_t word, std::size_t size = 2048) {
    std::vector<unsigned char> bytes(size, 0);
    // The word is stored in the machine's order. On a little-endian machine 0xd2040000 becomes the
    // bytes 00 00 04 d2, which is 1234 written big-endian.
    std::memcpy(bytes.data(), &word, 4);
    return bytes;
}

}  // namespace

// The expected codes are 1 for mar345, 9 for MAR CCD, 2 for the older format, 0 for none of them
// and -1 for a file that cannot be opened. Content alone does not decide: the first word 2000
// gives 2 under a .pck or .pck.gz name but 0 under .img. A CCD mark also wins over 1234 in the
// first word.
TEST(MarImageType, TellsTheKindsApart) {
    kt_test::TempDir dir;
    std::vector<unsigned char> ccd = kt_fixtures::marCcdBytes(kt_fixtures::marCcdFrame(2, 2));
    std::vector<unsigned char> mmx = firstWordFile(1234);
    // The first word still says mar345, so the answer 9 can come from nothing but these three
    // bytes.
    std::memcpy(mmx.data() + 1030, "MMX", 3);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int expected;
    } cases[] = {
        {"a.mar3450", firstWordFile(1234), 1},
        {"big-endian.mar3450", firstWordFile(0xd2040000u), 1},  // 1234 stored big-endian
        {"ccd.mccd", ccd, 9},
        {"mmx.img", mmx, 9},
        {"ccd-over-1234.img", [&] { auto b = ccd; std::memcpy(b.data(), "\xd2\x04\0\0", 4); return b; }(), 9},
        {"old.pck", firstWordFile(2000), 2},
        {"old.pck.gz", firstWordFile(2000), 2},
        {"old-swapped.pck", firstWordFile(0xd0070000u), 2},  // 2000 big-endian
        {"old.img", firstWordFile(2000), 0},
        {"small.pck", firstWordFile(50), 0},
        {"large.pck", firstWordFile(0x7fffffffu), 0},
        {"short.pck", firstWordFile(2000, 1031), 0},  // fewer than 4 bytes at 1028
    };
    // Each case is written under its own name because the extension is part of what is tested.
    for (const Case& c : cases) {
        std::string path = dir.path(c.name);
        kt_test::writeFile(path, c.bytes);
        EXPECT_EQ(c.expected, KT::marImageType(path.c_str())) << c.name;
    }
    // A missing file is told apart by the return value, with no exception, so callers must handle
    // -1 separately from 0.
    EXPECT_EQ(-1, KT::marImageType(dir.path("missing").c_str()));
}

// Both passes expect the same field values, so a word left unswapped in the big-endian pass shows
// up as a wrong number. This one goes through loadHeader and so also covers the dispatch.
TEST(MarCcdHeader, FieldsInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        kt_test::TempDir dir;
        kt_fixtures::MarCcdFrame frame = kt_fixtures::marCcdFrame(3, 2);
        frame.bigEndian = bigEndian;
        std::string path = dir.path("frame.mccd");
        kt_fixtures::writeBytes(path, kt_fixtures::marCcdBytes(frame));
        KT::Kestrane k;
        k.loadHeader(path.c_str());
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // The date is the first non-empty text field, read as bytes in either order.
        EXPECT_HEADER(k, kt_test::FrameHeader().width(3).height(2).distance(100.0f).beamX(50.0f).beamY(60.0f)
                          .exposureTime(2.0f).oscStart(10.0f).oscEnd(11.0f).oscAxis("omega").pixelX(0.079f)
                          .pixelY(0.08f).wavelength(1.0f).twoTheta(0.0f).date("12/31/2026 10:11:12")
                          .serialNo("N/A").format("MARCCD").manufacturer("MAR"));
    }
}

// Calls the MAR reader directly, with the file name planted through the test access. Distances and
// angles are stored as integers in thousandths, so 250000 stands for 250.0 and 500 for 0.5. The
// frame is changed step by step, and later loads build on the words set earlier.
TEST(MarCcdHeader, DistanceAxisAndRange) {
    namespace at = KT::MarCcdOffset;
    kt_test::TempDir dir;
    std::string path = dir.path("frame.mccd");
    // Rewrites the same path for each load and returns the exception's message, or "no exception"
    // when the load succeeds. The frame object comes from the caller so that its fields can be
    // inspected even after a failure.
    auto load = [&](const kt_fixtures::MarCcdFrame& frame, KT::Kestrane& k) {
        kt_fixtures::writeBytes(path, kt_fixtures::marCcdBytes(frame));
        KestraneTestAccess::filename(k) = path;
        return thrownMessage([&] { k.loadMarHeader(); });
    };

    // Distance from the third word when the first two are 0; axis 4 (phi)
    // with equal start and end angles ends at start + range.
    kt_fixtures::MarCcdFrame frame = kt_fixtures::marCcdFrame(2, 2);
    frame.words[at::distance] = 0;
    frame.words[at::startDistance] = 0;
    frame.words[at::endDistance] = 250000;
    frame.words[at::rotationAxis] = 4;
    // Start and end angles are tables with one 4-byte entry per axis, so axis 4 is found 16 bytes
    // in. Writing the entry of another axis would leave phi at the fixture's value.
    frame.words[at::startAngles + 16] = 30000;
    frame.words[at::endAngles + 16] = 30000;
    frame.words[at::rotationRange] = 500;
    KT::Kestrane k;
    EXPECT_EQ("no exception", load(frame, k));
    EXPECT_HEADER(k, kt_test::FrameHeader().distance(250.0f).oscAxis("phi").oscStart(30.0f).oscEnd(30.5f));

    // A missing end angle (0) is filled the same way.
    frame.words[at::endAngles + 16] = 0;
    // A fresh object for every load keeps an angle from the previous one from passing as a result
    // of this one.
    KT::Kestrane k2;
    load(frame, k2);
    EXPECT_FLOAT_EQ(30.5f, k2.getOscEnd());

    // The sum is rounded once: start 0.001 plus range 0.014 is the float
    // nearest 0.015 in double arithmetic, not the float sum 0.0150000006.
    frame.words[at::startAngles + 16] = 1;
    // With the end angle still 0, the end is again start plus range, now with values whose sum
    // depends on where the rounding to float happens.
    frame.words[at::rotationRange] = 14;
    KT::Kestrane k6;
    load(frame, k6);
    // The start is already a float when the range is added in double, and the sum is narrowed once
    // at the end. The next check makes sure that these inputs really tell the two ways of adding
    // apart.
    EXPECT_EQ(static_cast<float>(static_cast<float>(0.001) + 14 * 0.001), k6.getOscEnd());
    EXPECT_NE(static_cast<float>(0.001) + static_cast<float>(0.014), k6.getOscEnd());

    // The axis indexes the angle tables, so a number beyond them has to be refused before any
    // angle is read.
    frame.words[at::rotationAxis] = 7;
    KT::Kestrane k3;
    EXPECT_EQ("MARCCD rotation axis out of range", load(frame, k3));
    EXPECT_FLOAT_EQ(250.0f, k3.getDistance());  // set before the axis was read

    // Puts the axis back in range, so that the byte order word is the one left to cause the
    // failure.
    frame.words[at::rotationAxis] = 0;
    frame.words[at::byteOrder] = 99;
    KT::Kestrane k4;
    EXPECT_EQ("Error byte swapping CCD header", load(frame, k4));

    std::vector<unsigned char> cut = kt_fixtures::marCcdBytes(kt_fixtures::marCcdFrame(2, 2));
    // 4000 bytes still include the marks that identify a CCD file but not the whole header, so the
    // failure comes from reading the header and not from recognising the kind.
    cut.resize(4000);
    kt_test::writeFile(path, cut);
    KT::Kestrane k5;
    KestraneTestAccess::filename(k5) = path;
    EXPECT_EQ("Error reading Mar CCD image header", thrownMessage([&] { k5.loadMarHeader(); }));
}

// The reader called on its own distinguishes a file of no MAR kind from one it cannot open, and
// puts the path into both messages.
TEST(MarHeader, MessagesOfTheFrameReader) {
    kt_test::TempDir dir;
    std::string plain = dir.path("old.img");
    kt_test::writeFile(plain, firstWordFile(2000));
    KT::Kestrane k;
    KestraneTestAccess::filename(k) = plain;
    EXPECT_EQ(plain + ", not a proper MAR image", thrownMessage([&] { k.loadMarHeader(); }));
    KestraneTestAccess::filename(k) = dir.path("missing");
    EXPECT_EQ("Error opening file :" + dir.path("missing"), thrownMessage([&] { k.loadMarHeader(); }));
    // Through the dispatch both become "unknown image format".
    KT::Kestrane k2;
    EXPECT_EQ("unknown image format", thrownMessage([&] { k2.loadHeader(plain.c_str()); }));
    // The failed call still records the format and the file name, so a caller can report them
    // after catching the exception.
    EXPECT_STREQ("unknown", k2.getFormat());
    EXPECT_STREQ(plain.c_str(), k2.getFilename());
}

TEST(Mar345Header, DefaultsAndBinaryBlock) {
    // A null stream is accepted and yields the defaults, which makes this the way to see them
    // without a file.
    KT::Mar345Header d = KT::readMar345Header(nullptr);
    EXPECT_EQ(1234, d.byteOrder);
    EXPECT_EQ(1, d.scanner);
    EXPECT_EQ(1, d.format);
    EXPECT_EQ(1, d.mode);
    EXPECT_EQ(-1, d.adcA);
    EXPECT_FLOAT_EQ(150.0f, d.pixelLength);
    EXPECT_FLOAT_EQ(600.0f, d.xCenter);
    EXPECT_FLOAT_EQ(1.541789f, d.wavelength);
    EXPECT_FLOAT_EQ(70.0f, d.distance);
    EXPECT_FLOAT_EQ(40.0f, d.kV);
    EXPECT_FLOAT_EQ(0.3f, d.slitHeight);
    EXPECT_STREQ("", d.program);

    // Fewer than 32 words: the defaults.
    File shortFile = fileOf(std::vector<unsigned char>(100, 1));
    // 100 bytes are 25 words. Were they used, each word would be 0x01010101, or 16843009, so a
    // distance of 70 shows that the partial block was discarded as a whole.
    EXPECT_FLOAT_EQ(70.0f, KT::readMar345Header(shortFile.get()).distance);

    kt_fixtures::Mar345Frame frame = kt_fixtures::mar345Frame(4, 4);
    // Without keyword lines the values below can come from the block alone.
    frame.lines.clear();
    frame.block[1] = 0x10000 + 3450;  // only the low 16 bits count
    frame.block[2] = 12;
    // 0x102 is 258, but the format read back is 2: the bits above the low byte are dropped.
    frame.block[3] = 0x102;
    frame.block[5] = 3450 * 3450;
    frame.block[10] = 1500;
    frame.block[11] = 2500;
    // Angles are signed thousandths, so the word must not be read as unsigned: -45000 becomes
    // -45.0.
    frame.block[14] = -45000;
    frame.block[15] = 12000;
    File f = fileOf(kt_fixtures::mar345Bytes(frame));
    KT::Mar345Header h = KT::readMar345Header(f.get());
    EXPECT_EQ(3450, h.size);
    EXPECT_EQ(12, h.high);
    EXPECT_EQ(2, h.format);
    EXPECT_EQ(3450 * 3450, h.pixels);
    // This and the other values not set above come from the fixture's block. The distance of 150
    // differs from the default of 70, which shows that the block was read.
    EXPECT_FLOAT_EQ(100.0f, h.pixelLength);
    EXPECT_FLOAT_EQ(150.0f, h.distance);
    EXPECT_FLOAT_EQ(1.0f, h.wavelength);
    EXPECT_FLOAT_EQ(1.5f, h.phiBegin);
    EXPECT_FLOAT_EQ(2.5f, h.phiEnd);
    EXPECT_FLOAT_EQ(10.0f, h.omegaBegin);
    EXPECT_FLOAT_EQ(-45.0f, h.chi);
    EXPECT_FLOAT_EQ(12.0f, h.twoTheta);
}

// One line or more for each keyword, with values that mostly differ from the defaults. The three
// COUNTS lines fill different dose fields, so a later line must not reset what an earlier one set.
TEST(Mar345Header, KeywordLines) {
    std::string errors;
    KT::Mar345Header h = headerWithLines(
        {"PROGRAM        marscan Version 3.2", "PIXEL          LENGTH 120  HEIGHT 130", "MODE           TIME",
         "DATE           Thu Dec 31 00:28:47 2026", "REMARK         a remark\ttext",
         "FORMAT         3450  PCK 11902500", "OFFSET         ROFF 1.5  TOFF -2  GAP 7",
         "ADC            A 10  B 11  ADD_A 12  ADD_B 13", "MULTIPLIER     2.5", "GAIN           1.75",
         "COUNTS         START 1.0 END 2.0  NMEAS 3", "COUNTS         MIN 0.5  MAX 9.5",
         "COUNTS         AVE 4.5  SIG 0.25", "DISTANCE       245.5", "SCANNER        42", "HIGH           17",
         "WAVELENGTH     0.979", "MONOCHROMATOR  graphite  POLAR 0.9", "PHI            START 1.0  END 2.0  OSC 1",
         "OMEGA          START 3.0  END 4.0  OSC 2", "TWOTHETA       5.5", "CHI            6.5",
         "RESOLUTION     1.8", "TIME           60.25", "CENTER         X 1725.5  Y 1700.25",
         "COLLIMATOR     WIDTH 0.2  HEIGHT 0.4", "GENERATOR      rigaku  kV 50.0  mA 100.0",
         "INTENSITY      MIN 1  MAX 65000  AVE 120.5  SIG 30.5", "HISTOGRAM      START 1  END 900  MAX 77"},
        &errors);
    // Silence alone proves little, since an unknown keyword is not reported either. That is why
    // every value is checked below.
    EXPECT_EQ("", errors);
    EXPECT_STREQ("marscan", h.program);  // not upper-cased
    EXPECT_STREQ("3.2", h.version);
    EXPECT_FLOAT_EQ(120.0f, h.pixelLength);
    EXPECT_FLOAT_EQ(130.0f, h.pixelHeight);
    EXPECT_EQ(1, h.mode);
    // The text has 24 characters and 23 are kept, which leaves room for the terminator.
    EXPECT_STREQ("THU DEC 31 00:28:47 202", h.date);  // cut to the field
    // The tab has become a blank. Comparing 13 characters leaves open what follows the text in the
    // field.
    EXPECT_EQ(0, std::strncmp("A REMARK TEXT", h.remark, 13));
    EXPECT_EQ(3450, h.size);
    EXPECT_EQ(1, h.format);
    EXPECT_EQ(11902500, h.pixels);
    EXPECT_FLOAT_EQ(1.5f, h.rOffset);
    EXPECT_FLOAT_EQ(-2.0f, h.tOffset);
    // A single GAP value on the OFFSET line goes to index 1, while GAPS lines fill the array from
    // index 0.
    EXPECT_EQ(7, h.gap[1]);
    EXPECT_EQ(10, h.adcA);
    EXPECT_EQ(11, h.adcB);
    EXPECT_EQ(12, h.addA);
    EXPECT_EQ(13, h.addB);
    EXPECT_FLOAT_EQ(2.5f, h.multiplier);
    EXPECT_FLOAT_EQ(1.75f, h.gain);
    EXPECT_FLOAT_EQ(1.0f, h.doseBegin);
    EXPECT_FLOAT_EQ(2.0f, h.doseEnd);
    EXPECT_EQ(3, h.doseCount);
    EXPECT_FLOAT_EQ(0.5f, h.doseMin);
    EXPECT_FLOAT_EQ(9.5f, h.doseMax);
    EXPECT_FLOAT_EQ(4.5f, h.doseAverage);
    EXPECT_FLOAT_EQ(0.25f, h.doseSigma);
    EXPECT_FLOAT_EQ(245.5f, h.distance);
    EXPECT_EQ(42, h.scanner);
    EXPECT_EQ(17, h.high);
    EXPECT_FLOAT_EQ(0.979f, h.wavelength);
    EXPECT_STREQ("GRAPHITE", h.filter);
    EXPECT_FLOAT_EQ(0.9f, h.polarisation);
    EXPECT_FLOAT_EQ(1.0f, h.phiBegin);
    EXPECT_FLOAT_EQ(2.0f, h.phiEnd);
    EXPECT_EQ(1, h.phiOscillations);
    EXPECT_FLOAT_EQ(3.0f, h.omegaBegin);
    EXPECT_FLOAT_EQ(4.0f, h.omegaEnd);
    EXPECT_EQ(2, h.omegaOscillations);
    EXPECT_FLOAT_EQ(5.5f, h.twoTheta);
    EXPECT_FLOAT_EQ(6.5f, h.chi);
    EXPECT_FLOAT_EQ(1.8f, h.resolution);
    EXPECT_FLOAT_EQ(60.25f, h.time);
    EXPECT_FLOAT_EQ(1725.5f, h.xCenter);
    EXPECT_FLOAT_EQ(1700.25f, h.yCenter);
    EXPECT_FLOAT_EQ(0.2f, h.slitWidth);
    EXPECT_FLOAT_EQ(0.4f, h.slitHeight);
    EXPECT_STREQ("RIGAKU", h.source);
    EXPECT_FLOAT_EQ(50.0f, h.kV);
    EXPECT_FLOAT_EQ(100.0f, h.mA);
    EXPECT_EQ(1, h.valueMin);
    EXPECT_EQ(65000, h.valueMax);
    EXPECT_FLOAT_EQ(120.5f, h.valueAverage);
    EXPECT_FLOAT_EQ(30.5f, h.valueSigma);
    EXPECT_EQ(1, h.histogramBegin);
    EXPECT_EQ(900, h.histogramEnd);
    EXPECT_EQ(77, h.histogramMax);
}

// Each case gives the exact text expected on stderr and a check of the fields. A word that cannot
// be read leaves the field as it was, and parsing goes on with the next word: "GAPS 4 x5 6"
// reports X5 and stores 4 and 6 side by side.
TEST(Mar345Header, KeywordRulesAndReports) {
    const std::string floatReport = "            Expected data type is: FLOAT...\n";
    const std::string integerReport = "            Expected data type is: INTEGER...\n";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string errors;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        bool (*check)(const KT::Mar345Header&);
    } cases[] = {
        {"pair name without a value", {"PIXEL HEIGHT"}, "",
         [](const KT::Mar345Header& h) { return h.pixelHeight == 100.0f && h.pixelLength == 100.0f; }},
        {"bad decimal", {"GAIN 1.2.3"}, "INPUT ERROR at key 'GAIN' and argument '1.2.3'!\n" + floatReport,
         [](const KT::Mar345Header& h) { return h.gain == 1.0f; }},
        {"bad integer", {"SCANNER 1.5"}, "INPUT ERROR at key 'SCANNER' and argument '1.5'!\n" + integerReport,
         [](const KT::Mar345Header& h) { return h.scanner == 1; }},
        {"bad mode", {"MODE fast"}, "INPUT ERROR at key 'MODE' and argument 'FAST'!\n",
         [](const KT::Mar345Header& h) { return h.mode == 1; }},
        {"dose mode", {"mode dose"}, "", [](const KT::Mar345Header& h) { return h.mode == 0; }},
        {"gaps across lines, extra values dropped", {"GAPS 1 2 3 4", "GAPS 5 6 7 8 9 10"}, "",
         [](const KT::Mar345Header& h) {
             // The second line continues where the first stopped: 1 to 4 fill indices 0 to 3, 5 to
             // 8 fill 4 to 7, and 9 and 10 find no room.
             for (int i = 0; i < 8; ++i)
                 if (h.gap[i] != i + 1) return false;
             return true;
         }},
        {"gaps with a bad value", {"GAPS 4 x5 6"}, "INPUT ERROR at key 'GAPS' and argument 'X5'!\n" + integerReport,
         [](const KT::Mar345Header& h) { return h.gap[0] == 4 && h.gap[1] == 6; }},
        {"ignored lines", {"SKIP DISTANCE 1", "# DISTANCE 2", "!DISTANCE 3", "D", "TWOTHETA"}, "",
         [](const KT::Mar345Header& h) { return h.distance == 150.0f && h.twoTheta == 0.0f; }},
        {"end of header stops", {"DISTANCE 99", "END OF HEADER", "DISTANCE 1"}, "",
         [](const KT::Mar345Header& h) { return h.distance == 99.0f; }},
        {"tabs and a carriage return", {"DISTANCE\t123.5\r 77"}, "",
         [](const KT::Mar345Header& h) { return h.distance == 123.5f; }},
        {"keyword by its first letters", {"wave 0.5", "LAMBDA 0.7", "CHIX 3", "SLIT WID 2.5"}, "",
         [](const KT::Mar345Header& h) { return h.wavelength == 0.7f && h.chi == 3.0f && h.slitWidth == 2.5f; }},
        {"unknown keyword", {"COLOUR BLUE", "XYZ 1"}, "", [](const KT::Mar345Header& h) { return h.gain == 1.0f; }},
        {"integers accept a last non-digit", {"HIGH 12x", "TIME 5."}, "",
         [](const KT::Mar345Header& h) { return h.high == 12 && h.time == 5.0f; }},
        {"adc names are exact", {"ADC AA 5 A 6 XB 7"}, "",
         [](const KT::Mar345Header& h) { return h.adcA == 6 && h.adcB == -1; }},
        {"format codes and bad words", {"FORMAT 100 IMAGE spiral 10000 %%"},
         "INPUT ERROR at key 'FORMAT' and argument '%%'!\n" + integerReport,
         [](const KT::Mar345Header& h) { return h.size == 100 && h.format == 2 && h.pixels == 10000; }},
        {"generator text appended, mA first", {"GENERATOR rot ating MAX 20 KV 45"}, "",
         [](const KT::Mar345Header& h) {
             // The words "rot" and "ating" are joined without a blank. MAX is taken as mA because
             // names match by their first letters.
             return std::string(h.source) == "ROTATING" && h.mA == 20.0f && h.kV == 45.0f;
         }},
        {"long texts cut to their fields",
         {"MONOCHROMATOR " + std::string(40, 'm'), "REMARK " + std::string(60, 'r')}, "",
         [](const KT::Mar345Header& h) {
             // 31 of 40 and 55 of 60 characters remain. Building a std::string from each field
             // also relies on the cut text being terminated.
             return std::string(h.filter) == std::string(31, 'M') && std::string(h.remark) == std::string(55, 'R');
         }},
        {"program with one argument", {"PROGRAM marscan"}, "",
         [](const KT::Mar345Header& h) { return h.program[0] == '\0'; }},
    };
    for (const Case& c : cases) {
        std::string errors;
        KT::Mar345Header h = headerWithLines(c.lines, &errors);
        EXPECT_EQ(c.errors, errors) << c.name;
        EXPECT_TRUE(c.check(h)) << c.name;
    }
}

// The kinds are 1 for an integer, 2 for a decimal and 0 for anything else. The rule is loose about
// the last character, so "12x", "5." and even "x" count as integers, while exponents and a second
// point are refused.
TEST(Mar345Header, WordHelpers) {
    struct Kind {
        const char* word;
        int kind;
    } kinds[] = {{"7", 1}, {"x", 1}, {"12", 1}, {"12x", 1}, {"5.", 1}, {"-12", 1}, {"1.5", 2}, {"-1.5", 2},
                 {".5", 2}, {"1.2.3", 0}, {"+-1", 0}, {"abc", 0}, {"", 0}, {"1e5", 0}, {"-.5", 2}, {"1-.5", 2}};
    for (const Kind& k : kinds) {
        // numberKind may write into its argument, so it gets a mutable copy; the extra element is
        // the terminator, which also gives the empty word a valid buffer.
        std::vector<char> word(k.word, k.word + std::strlen(k.word) + 1);
        EXPECT_EQ(k.kind, KT::numberKind(word.data())) << k.word;
    }
    char spaced[] = "1\t2";
    EXPECT_EQ(1, KT::numberKind(spaced));
    // The tab was replaced by a blank in the caller's own buffer.
    EXPECT_STREQ("1 2", spaced);

    char word[] = " a\tb c\n";
    KT::removeBlanks(word);
    EXPECT_STREQ("abc", word);
    char blanks[] = " \t ";
    KT::removeBlanks(blanks);
    // A string of nothing but blanks is left untouched, so callers cannot count on getting an
    // empty string back.
    EXPECT_STREQ(" \t ", blanks);

    unsigned char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten bytes hold two whole words; the last two bytes are not a full word and stay in place.
    KT::swapWords32(bytes, 10);
    const unsigned char swapped[10] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
    EXPECT_EQ(0, std::memcmp(bytes, swapped, 10));

    testing::internal::CaptureStderr();
    // Code 3 prints no line about the expected data type, unlike the integer and decimal reports
    // above.
    KT::reportInputError(3, "KEY", "WORD");
    EXPECT_EQ("INPUT ERROR at key 'KEY' and argument 'WORD'!\n", testing::internal::GetCapturedStderr());
}

TEST(Mar345Header, FrameFields) {
    kt_test::TempDir dir;
    kt_fixtures::Mar345Frame frame = kt_fixtures::mar345Frame(6, 4);
    frame.block[1] = 3450;  // the lines below correct what the block says
    // Row length 6 and 24 pixels give the expected height of 24 / 6 = 4.
    frame.lines.push_back("FORMAT         6  PCK 24");
    // The oscillation count of 1 is what makes phi the axis of the frame.
    frame.lines.push_back("PHI            START 1.0  END 2.0  OSC 1");
    frame.lines.push_back("DATE           Mon Jan  1 10:00:00");
    std::string path = dir.path("frame.mar2300");
    kt_fixtures::writeBytes(path, kt_fixtures::mar345Bytes(frame));
    KT::Kestrane k;
    k.loadHeader(path.c_str());
    EXPECT_HEADER(k, kt_test::FrameHeader().width(6).height(4).pixelX(0.1f).beamX(20.0f * 0.1f)
                      .beamY(30.0f * 0.1f).distance(150.0f).wavelength(1.0f).exposureTime(30.0f).oscAxis("phi")
                      .oscStart(1.0f).oscEnd(2.0f));
    EXPECT_EQ(0, std::strncmp("MON JAN  1 10:00:00", k.getDate(), 19));
    EXPECT_STREQ("17", k.getSerialNo());
    EXPECT_STREQ("MAR345", k.getFormat());
    EXPECT_STREQ("MAR", k.getManufacturer());

    // Without phi oscillations the omega angles are used; a big-endian
    // block is taken as it stands (its sizes are nonsense) and the lines
    // correct what they name.
    kt_fixtures::Mar345Frame other = kt_fixtures::mar345Frame(3450, 1);
    // One pixel is enough although the lines claim 3450 x 3450, since loadHeader does not read the
    // pixels.
    other.pixels.assign(1, 0);
    other.width = other.height = 1;
    other.bigEndianBlock = true;
    // These lines replace the fixture's, so no phi oscillation is given. The expected height is
    // again pixels over row length: 11902500 / 3450 = 3450.
    other.lines = {"FORMAT 3450 PCK 11902500", "OMEGA START 3 END 4", "DISTANCE 80", "WAVELENGTH 1.2"};
    kt_fixtures::writeBytes(path, kt_fixtures::mar345Bytes(other));
    KT::Kestrane k2;
    k2.loadHeader(path.c_str());
    EXPECT_HEADER(k2, kt_test::FrameHeader().width(3450).height(3450).oscAxis("omega").oscStart(3.0f)
                      .distance(80.0f).wavelength(1.2f));
    // 100 is 0x64, and its bytes in the other order read as 0x64000000, or 1677721600, which stays
    // far above 1000 after the division by 1000.
    EXPECT_GT(k2.getPixelX(), 1000.0f);  // 100 stored big-endian is not 100
}

TEST(OldMarHeader, TextFieldsBlockAndByteOrder) {
    // The text fields say 120 pixels per row, the block 300: the text wins.
    std::vector<unsigned char> bytes = kt_fixtures::oldMarBytes(kt_fixtures::oldMarFrame(120, 110));
    std::int32_t block0 = 300;
    // Changes the block's first word and leaves the text fields alone, so the two now disagree.
    std::memcpy(bytes.data(), &block0, 4);
    File g = fileOf(bytes);
    testing::internal::CaptureStderr();
    KT::OldMarHeader h = KT::readOldMarHeader(g.get());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(120, h.I0);
    EXPECT_EQ(110, h.I1);
    EXPECT_EQ(45, h.I8);
    EXPECT_FLOAT_EQ(150.0f, h.F15);
    EXPECT_FLOAT_EQ(1.542f, h.F19);  // from "%16.3f"
    // The stream is left at 240, which is 2 x 120 and lies before the end of the 588 header bytes,
    // so the reader has moved back after reading.
    EXPECT_EQ(240, std::ftell(g.get()));

    // No text fields: the block alone, as stored, or byte-swapped.
    for (bool bigEndian : {false, true}) {
        kt_fixtures::OldMarFrame plain = kt_fixtures::oldMarFrame(200, 150);
        plain.withText = false;
        plain.bigEndianBlock = bigEndian;
        File p = fileOf(kt_fixtures::oldMarBytes(plain));
        testing::internal::CaptureStderr();
        KT::OldMarHeader o = KT::readOldMarHeader(p.get());
        std::string said = testing::internal::GetCapturedStderr();
        // Missing text fields are reported, yet the 140-byte block is still used. A message on
        // stderr therefore does not mean that the header was rejected.
        EXPECT_EQ("ERROR: only 140 out of 588 bytes read from image header!!!\n", said);
        EXPECT_EQ(200, o.I0) << bigEndian;
        EXPECT_EQ(150, o.I1) << bigEndian;
        // The block holds the float itself, so the fourth decimal survives that the text form
        // rounds away.
        EXPECT_FLOAT_EQ(1.5418f, o.F19) << bigEndian;
        EXPECT_FLOAT_EQ(4.5f, o.F22) << bigEndian;
    }

    // Bytes of 0x01 read as 16843009 in either byte order, so swapping cannot turn that size into
    // a plausible one.
    struct Broken {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string errors;
    } broken[] = {
        {"nonsense size", std::vector<unsigned char>(600, 0x01),
         "ERROR: something wrong with image header!!!\n"},
        {"short file", std::vector<unsigned char>(60, 0),
         "ERROR: only 60 out of 140 bytes read from image header!!!\n"
         "ERROR: something wrong with image header!!!\n"},
    };
    for (const Broken& b : broken) {
        File p = fileOf(b.bytes);
        testing::internal::CaptureStderr();
        KT::OldMarHeader o = KT::readOldMarHeader(p.get());
        EXPECT_EQ(b.errors, testing::internal::GetCapturedStderr()) << b.name;
        // A rejected header comes back with both sizes 0, which is how a caller can notice the
        // failure, as nothing is thrown.
        EXPECT_EQ(0, o.I0) << b.name;
        EXPECT_EQ(0, o.I1) << b.name;
    }
    KT::OldMarHeader none = KT::readOldMarHeader(nullptr);
    EXPECT_EQ(0, none.I0);
    EXPECT_FLOAT_EQ(0.0f, none.F24);
}

TEST(OldMarHeader, FrameFields) {
    kt_test::TempDir dir;
    // The .pck name is needed: the first word of an older file is its row length, here 120, and
    // that is not accepted as a mark under a name such as .img.
    std::string path = dir.path("image.pck");
    kt_fixtures::writeBytes(path, kt_fixtures::oldMarBytes(kt_fixtures::oldMarFrame(120, 110)));
    KT::Kestrane k;
    k.loadHeader(path.c_str());
    // The x and y values of beam and pixel size differ on purpose in effect: exchanging the two
    // directions would fail the comparison.
    EXPECT_HEADER(k, kt_test::FrameHeader().width(120).height(110).exposureTime(45.0f).beamX(9.0f).beamY(9.5f)
                      .distance(200.0f).oscStart(3.0f).oscEnd(4.5f).pixelX(0.15f).pixelY(0.16f).oscAxis("phi")
                      .date("N/A").format("MAR300"));
}
