// SMV frames: the keyword header, the ADSC interpretation, the Saturn and
// R-AXIS SMV interpretation, and the raw 16-bit pixels behind them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/frame_header.h"
#include "test_support.h"
#include "tests/fixtures/smv_writer.h"

using KT::Kestrane;
using KT::KestraneTestAccess;
using kt_fixtures::SmvFrame;
using kt_test::TempDir;
using kt_test::thrownMessage;

namespace {

// Writes SMV files into a temporary directory, loads them through Kestrane and checks header
// fields, pixels and exception messages. Most tests take a valid ADSC or Rigaku frame from the
// writer fixtures, change it with set and erase, pass it to write and load the result; malformed
// headers go in as literal text through writeText. A fixture has one path, so a later write
// replaces the file that an earlier load used. dir must stay declared before path, which is
// initialised from it. State without a public getter is read or preset through KestraneTestAccess.
struct SmvTest : testing::Test {
    TempDir dir;
    std::string path = dir.path("frame.img");

    // Returns the path by value: in write(f).c_str() the temporary string lives until the end of
    // the full expression, so the pointer is valid for the whole load call.
    std::string write(const SmvFrame& frame) {
        kt_fixtures::writeSmv(path, frame);
        return path;
    }
    std::string writeText(const std::string& text) {
        kt_test::writeFile(path, text);
        return path;
    }
};

}  // namespace

TEST_F(SmvTest, LoadsAdscFrame) {
    SmvFrame f = kt_fixtures::adscFrame(3, 2);
    // 258 is 0x0102 and would come out as 513 with its bytes swapped; 40000 and 65535 would turn
    // negative if the pixels were read as signed 16-bit values.
    f.pixels = {0, 1, 258, 40000, 65535, 7};
    Kestrane k(write(f).c_str());
    // The end angle is not a keyword of this frame: it follows from start 10 plus range 1.
    EXPECT_HEADER(k, kt_test::FrameHeader().format("SMV").manufacturer("ADSC").width(3).height(2)
                      .pixelX(0.1024f).pixelY(0.1024f).beamX(95.5f).beamY(96.5f).distance(150.0f)
                      .wavelength(0.9795f).exposureTime(1.5f).oscStart(10.0f).oscEnd(11.0f).twoTheta(0)
                      .oscAxis("phi").serialNo("915").date("Tue Jun 24 10:11:12 2025"));
    EXPECT_EQ(KestraneTestAccess::headerBytes(k), 512);
    EXPECT_TRUE(k.isOriginalImg());
    const unsigned int expected[] = {0, 1, 258, 40000, 65535, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(k.getImage()[i], expected[i]);
    // 15 is the length of the literal without its terminating zero.
    EXPECT_EQ(std::memcmp(KestraneTestAccess::rawHeader(k), "{\nHEADER_BYTES=", 15), 0);
    // A taller frame than the buffer loaded is not read past its end.
    k.setHeight(3);
    // With width 3, pixel (0, 2) would have index 2 * 3 + 0 = 6, but six pixels were loaded, with
    // indexes 0 to 5.
    EXPECT_EQ(thrownMessage([&] { k.getPixelAt(0, 2); }), "getPixelAt: Wrong coordinates");
}

TEST_F(SmvTest, FailedReloadKeepsTheOldBuffer) {
    SmvFrame f = kt_fixtures::adscFrame(4, 4, 5);
    Kestrane k(write(f).c_str());
    unsigned int* before = k.getImage();
    // Only the width is spoilt, so the header still parses and the load fails at the size check.
    // The old buffer has to survive that, at the same address and with its 16 pixels of value 5.
    f.set("SIZE1", "0");
    EXPECT_EQ(thrownMessage([&] { k.load(write(f).c_str()); }), "bad size");
    EXPECT_EQ(k.getImage(), before);
    // The failed load got as far as the header values, so the width is put back to 4 before the
    // last pixel is read.
    k.setWidth(4);
    EXPECT_EQ(k.getPixelAt(3, 3), 5);
}

// Numbers are read the way "%d"/"%f" read them: a value that does not begin
// with a number leaves its field as it was before the load.
TEST_F(SmvTest, NonNumericValuesLeaveFieldsUnchanged) {
    // Each row names the setter that presets a field and the getter that reads it after the load.
    // An expected 7 means the preset survived. " 2.5deg" gives 2.5 because a leading blank is
    // skipped and reading stops at the first character outside the number. In "0.8 unknown" the
    // first size is usable, 0.8 / 4 pixels = 0.2, while the second is not, so pixelY keeps 7.
    struct Case {
        bool rigaku;
        const char* key;
        const char* value;
        void (Kestrane::*set)(float);
        float (Kestrane::*get)();
        float expected;
    } cases[] = {
        {false, "TWOTHETA", "n/a", &Kestrane::setTwoTheta, &Kestrane::getTwoTheta, 7},
        {false, "TWOTHETA", " 2.5deg", &Kestrane::setTwoTheta, &Kestrane::getTwoTheta, 2.5f},
        {false, "OSC_RANGE", "none", &Kestrane::setOscEnd, &Kestrane::getOscEnd, 7},
        {false, "DISTANCE", "far", &Kestrane::setDistance, &Kestrane::getDistance, 7},
        {false, "PIXEL_SIZE", "x0.1", &Kestrane::setPixelX, &Kestrane::getPixelX, 7},
        {true, "CCD_DETECTOR_SIZE", "unknown", &Kestrane::setPixelX, &Kestrane::getPixelX, 7},
        {true, "CCD_DETECTOR_SIZE", "0.8 unknown", &Kestrane::setPixelY, &Kestrane::getPixelY, 7},
        {true, "CCD_DETECTOR_SIZE", "0.8 unknown", &Kestrane::setPixelX, &Kestrane::getPixelX, 0.2f},
        {true, "ROTATION", "n/a", &Kestrane::setOscEnd, &Kestrane::getOscEnd, 7},
        {true, "CCD_GONIO_VALUES", "0 ? 0 0 0 50", &Kestrane::setTwoTheta, &Kestrane::getTwoTheta, 7},
    };
    for (const Case& c : cases) {
        SmvFrame f = c.rigaku ? kt_fixtures::rigakuSmvFrame(4, 4, true) : kt_fixtures::adscFrame(4, 4);
        f.set(c.key, c.value);
        // A new object for each row, so that no value from an earlier row can pass for the preset.
        Kestrane k;
        (k.*c.set)(7);
        k.loadHeader(write(f).c_str());
        EXPECT_FLOAT_EQ((k.*c.get)(), c.expected) << c.key << "=" << c.value;
    }
}

TEST_F(SmvTest, ByteOrderOfPixels) {
    for (bool big : {false, true}) {
        SmvFrame f = kt_fixtures::adscFrame(1, 1);
        f.set("BYTE_ORDER", big ? "big_endian" : "little_endian");
        // The writer's flag and the keyword are set apart on purpose: the file holds the same two
        // bytes in both rounds and only BYTE_ORDER changes, giving 0x0102 = 258 or 0x0201 = 513.
        f.bigEndian = false;
        f.pixels = {0x0201};  // stored as the bytes 01 02
        Kestrane k(write(f).c_str());
        EXPECT_EQ(k.getImage()[0], big ? 258u : 513u);
    }
}

TEST_F(SmvTest, KeywordsAreNormalised) {
    // Each line tries one rule: blanks around a key, a second ';' after the value, a ';' inside
    // the key, and control or non-ASCII bytes in a key. SIZE2 is absent, so the load must stop
    // with an exception.
    writeText(
        "{\n"
        "HEADER_BYTES=512;\n"
        "BEAM_CENTER_X =  95.0;\n"
        "size1=12;5;\n"
        "A;B=C;D\n"
        "Key\x01\xC3=\t value with blanks ;\n"
        "}\n");
    Kestrane k;
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "size2 not found in header");
    // The keywords are stored before they are interpreted, so the map and the key list can be
    // examined although the load threw. The map has normalised keys; the list keeps the spelling
    // of the file, even the blank before '='.
    auto& map = KestraneTestAccess::headerMap(k);
    auto& keys = KestraneTestAccess::headerKeys(k);
    EXPECT_EQ(map["beam_center_x"], "95.0");
    EXPECT_EQ(map["size1"], "12");
    EXPECT_EQ(map["a;b"], "CD");
    EXPECT_EQ(map["key"], "value with blanks ");
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[1], "BEAM_CENTER_X ");
    EXPECT_EQ(KT::normaliseKey(" Size\t1 ="), "size1");
    // Leading blanks and every ';' go, but the blank at the end stays.
    EXPECT_EQ(KT::normaliseValue("  ;12;;5 "), "125 ");
}

TEST_F(SmvTest, OscillationAndPhiRules) {
    // The frame has start 10 and range 1. A PHI keyword replaces the start and the end moves with
    // it: 12 gives 12 to 13. The warning depends on the distance from OSC_START: 2 degrees raises
    // it, 0.005 does not. AXIS decides the axis name; without it the name is "phi" if PHI is
    // present, else "unknown".
    struct Case {
        const char* phi;
        const char* axis;
        float start, end;
        bool warning;
        const char* oscAxis;
    } cases[] = {
        {nullptr, "omega", 10, 11, false, "omega"},
        {nullptr, nullptr, 10, 11, false, "unknown"},
        {"12", nullptr, 12, 13, true, "phi"},
        {"12", "omega", 12, 13, true, "omega"},
        {"10.005", nullptr, 10.005f, 11.005f, false, "phi"},
    };
    for (const Case& c : cases) {
        SmvFrame f = kt_fixtures::adscFrame(2, 2);
        // The fixture frame has an axis already, so it is erased first; a null axis in the table
        // then really means a missing keyword.
        f.erase("AXIS");
        if (c.axis) f.set("AXIS", c.axis);
        if (c.phi) f.set("PHI", c.phi);
        Kestrane k;
        k.loadHeader(write(f).c_str());
        EXPECT_FLOAT_EQ(k.getOscStart(), c.start) << (c.phi ? c.phi : "-");
        EXPECT_FLOAT_EQ(k.getOscEnd(), c.end);
        EXPECT_EQ(k.getWarning(), c.warning);
        EXPECT_STREQ(k.getMessage(), c.warning ? "ambiguous phi values;" : "");
        EXPECT_STREQ(k.getOscAxis(), c.oscAxis);
    }
    SmvFrame f = kt_fixtures::adscFrame(2, 2);
    // An explicit OSC_END wins over start plus range, which would give 11.
    f.set("OSC_END", "42.5");
    f.set("TWOTHETA", "15");
    Kestrane k;
    k.loadHeader(write(f).c_str());
    EXPECT_FLOAT_EQ(k.getOscEnd(), 42.5f);
    EXPECT_FLOAT_EQ(k.getTwoTheta(), 15);

    // Without twotheta the angle is 0; without date the earlier date stays.
    f.erase("TWOTHETA");
    f.erase("DATE");
    Kestrane again;
    // The preset 5 shows that the load writes the 0 itself and does not merely leave a new
    // object's value.
    again.setTwoTheta(5);
    KestraneTestAccess::date(again) = "earlier";
    again.loadHeader(write(f).c_str());
    EXPECT_EQ(again.getTwoTheta(), 0);
    EXPECT_STREQ(again.getDate(), "earlier");
}

TEST_F(SmvTest, RequiredAdscKeywords) {
    const char* table[][2] = {
        {"HEADER_BYTES", "header_bytes not found in ADSC header"},
        {"SIZE1", "size1 not found in header"},
        {"SIZE2", "size2 not found in header"},
        {"BYTE_ORDER", "byte_order not found in header"},
        {"DISTANCE", "distance not found in header"},
        {"WAVELENGTH", "wavelength not found in header"},
        {"BEAM_CENTER_X", "beam_center_x not found in header"},
        {"BEAM_CENTER_Y", "beam_center_y not found in header"},
        {"PIXEL_SIZE", "pixel_size not found in header"},
        {"TIME", "time not found in header"},
        {"OSC_START", "osc_start not found in header"},
        {"DETECTOR_SN", "detector_sn not found in header"},
        {"OSC_RANGE", "oscillation information not ADSC inheader"},
    };
    // One keyword is missing at a time, so the message must name exactly that one. Whole messages
    // are compared, so a change of wording in the reader has to be made here too.
    for (const auto& row : table) {
        SmvFrame f = kt_fixtures::adscFrame(2, 2);
        f.erase(row[0]);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(write(f).c_str()); }), row[1]);
    }
}

TEST_F(SmvTest, BrokenHeaders) {
    // The opening brace must be the very first byte. The two EOF rows end after a complete line
    // and in the middle of one. An empty line before the closing brace counts as a keyword line
    // without '='.
    const char* table[][2] = {
        {"\n{\nA=1;\n}\n", "not an ADSC header"},
        {"{\nA=1;\n", "EOF before ADSC header end"},
        {"{\nA=1;", "EOF before ADSC header end"},
        {"{\nA=1;\nno equals sign\n", "'=' not found in ADSC header"},
        {"{\n\n}\n", "'=' not found in ADSC header"},
        {"{\nA=1\n}\n", "';' not found in ADSC header"},
    };
    for (const auto& row : table) {
        writeText(row[0]);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), row[1]) << row[0];
    }
}

TEST_F(SmvTest, HeaderKeysGrowOverLoads) {
    SmvFrame f = kt_fixtures::adscFrame(2, 2);
    Kestrane k;
    k.loadHeader(write(f).c_str());
    std::size_t once = KestraneTestAccess::headerKeys(k).size();
    EXPECT_EQ(once, f.keywords.size());
    // constructor(path) loads again into the same object. Keys are appended and not replaced, so
    // index once is the first key of the second load.
    k.constructor(path.c_str());
    EXPECT_EQ(KestraneTestAccess::headerKeys(k).size(), 2 * once);
    EXPECT_EQ(KestraneTestAccess::headerKeys(k)[once], "HEADER_BYTES");
    EXPECT_TRUE(k.isOriginalImg());
    unsigned int pixels[4] = {};
    k.setImage(pixels);
    EXPECT_FALSE(k.isOriginalImg());
    // After setImage the pixels no longer count as the file's own; constructor() followed by a
    // load brings that state back.
    k.constructor();
    k.load(path.c_str());
    EXPECT_TRUE(k.isOriginalImg());
}

TEST_F(SmvTest, RawPixelSizesAreCheckedAgainstTheFile) {
    // The first row leaves 31 of the 4 * 4 * 2 = 32 pixel bytes. The last one declares a
    // 100000-byte header but cuts the file well below that length.
    struct Case {
        const char* key;
        const char* value;
        std::size_t cut;  // bytes removed from the end
        const char* message;
    } cases[] = {
        {nullptr, nullptr, 1, "error reading raw image"},
        {"SIZE1", "0", 0, "bad size"},
        {"SIZE2", "-4", 0, "bad size"},
        {"SIZE1", "65536", 0, "bad size"},       // 2^32 pixels with SIZE2 65536
        {"SIZE1", "40000", 0, "error reading raw image"},  // 1.6e9 pixels: refused before allocation
        {"HEADER_BYTES", "-1", 0, "error reading header"},
        {"HEADER_BYTES", "100000", 99000, "error reading header"},
    };
    for (const Case& c : cases) {
        SmvFrame f = kt_fixtures::adscFrame(4, 4);
        if (c.key) f.set(c.key, c.value);
        // The large sizes are set on both sides to reach the products named in the table; the row
        // with 0 keeps SIZE2 at 4, since one empty side must be enough for refusal.
        if (c.key && std::string(c.key) == "SIZE1" && std::string(c.value) != "0") f.set("SIZE2", c.value);
        std::vector<unsigned char> bytes = kt_fixtures::smvBytes(f);
        bytes.resize(bytes.size() - c.cut);
        kt_test::writeFile(path, bytes);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), c.message) << (c.key ? c.key : "cut");
    }
}

TEST_F(SmvTest, LongHeaderKeepsFirst4096Bytes) {
    SmvFrame f = kt_fixtures::adscFrame(2, 2);
    // The pixels start at byte 5120, beyond the 4096 header bytes kept. Correct pixel values prove
    // that the reader skips the declared length, not the kept one. Index 4095 is the last kept
    // byte and falls in the blank padding.
    f.set("HEADER_BYTES", "5120");
    f.pixels = {1, 2, 3, 65535};
    Kestrane k(write(f).c_str());
    EXPECT_EQ(k.getImage()[0], 1u);
    EXPECT_EQ(k.getImage()[3], 65535u);
    EXPECT_EQ(KestraneTestAccess::headerBytes(k), 5120);
    EXPECT_EQ(KestraneTestAccess::rawHeader(k)[4095], ' ');
}

TEST_F(SmvTest, SaturnHeader) {
    SmvFrame f = kt_fixtures::rigakuSmvFrame(1024, 512, true);
    // Pixel size is detector size over pixel count, 102.4 / 1024 = 51.2 / 512 = 0.1, and the beam
    // position is converted from pixels: 512 * 0.1 = 51.2 and 256 * 0.1 = 25.6.
    f.set("CCD_DETECTOR_SIZE", "102.4 51.2");
    f.set("CCD_SPATIAL_BEAM_POSITION", "512 256");
    f.pixels.assign(1024 * 512, 9);
    Kestrane k;
    KestraneTestAccess::manufacturer(k) = "before";
    k.load(write(f).c_str());
    EXPECT_HEADER(k, kt_test::FrameHeader().format("SMV").manufacturer("RIGAKU").pixelX(0.1f).pixelY(0.1f)
                      .beamX(51.2f).beamY(25.6f).twoTheta(-20).distance(50).wavelength(1.5418f).oscStart(5)
                      .oscEnd(6).exposureTime(0).oscAxis("Omega").serialNo("A1234").date("2025-06-24 10:11:12"));
    const float r[3] = {1, 0, 0}, s[3] = {0, -1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(k.getR()[i], r[i]);
        EXPECT_EQ(k.getS()[i], s[i]);
    }
    // The last pixel of the frame, index 511 * 1024 + 1023 = 524287.
    EXPECT_EQ(k.getPixelAt(1023, 511), 9);
}

TEST_F(SmvTest, SaturnRecognitionNeedsNoAdscKeywords) {
    writeText("{\nCCD_DETECTOR_DESCRIPTION=Rigaku Saturn;\n}\n");
    Kestrane k;
    KestraneTestAccess::manufacturer(k) = "kept";
    // The detector description alone selects the Rigaku branch, whose message lacks the word ADSC.
    // The format is already "saturn" when the exception comes, while the manufacturer is not yet
    // touched; a complete load ends with "SMV" and "RIGAKU".
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "header_bytes not found in header");
    EXPECT_STREQ(k.getFormat(), "saturn");
    EXPECT_STREQ(k.getManufacturer(), "kept");
}

TEST_F(SmvTest, RaxisSmvHeaderAndDefaults) {
    SmvFrame f = kt_fixtures::rigakuSmvFrame(8, 8, false);
    f.erase("RX_SERIAL_NUMBER");
    // This date keyword must not be used here: the date comes from RX_CREATE_DATE, and once that
    // is erased it becomes "N/A" although this one is still present.
    f.set("DTREK_DATE_TIME", "ignored");
    f.set("RX_GONIO_NAMES", "2THETA DISTANCE");
    f.set("RX_GONIO_VALUES", "12.5");  // no value for the distance
    Kestrane k;
    // Two names but one value: two-theta gets 12.5 and the distance keeps its preset 77. The
    // exposure time, in contrast, is reset to 0.
    k.setDistance(77);
    k.setExposureTime(3);
    k.load(write(f).c_str());
    EXPECT_HEADER(k, kt_test::FrameHeader().exposureTime(0).serialNo("N/A").date("2025-06-24 10:11:12")
                      .twoTheta(12.5f).distance(77));

    f.erase("RX_CREATE_DATE");
    f.erase("RX_DETECTOR_VECTORS");
    Kestrane bare;
    bare.loadHeader(write(f).c_str());
    EXPECT_STREQ(bare.getDate(), "N/A");
    EXPECT_EQ(bare.getR()[0], 0);
}

TEST_F(SmvTest, RequiredRigakuKeywords) {
    const char* keys[] = {"HEADER_BYTES", "SIZE1", "SIZE2", "BYTE_ORDER", "SCAN_WAVELENGTH",
                          "CCD_SPATIAL_BEAM_POSITION", "CCD_DETECTOR_SIZE", "CCD_GONIO_VALUES",
                          "CCD_GONIO_NAMES", "ROTATION"};
    for (const char* key : keys) {
        SmvFrame f = kt_fixtures::rigakuSmvFrame(4, 4, true);
        f.erase(key);
        // The reader names the key in normalised form, so the expected text is built with the same
        // function: SIZE1 gives "size1 not found in header".
        std::string lower = KT::normaliseKey(key);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.load(write(f).c_str()); }), lower + " not found in header");
    }
}

// Every cut of a valid frame ends in an exception of the library, never a
// crash or a read past a buffer (this runs under AddressSanitizer in CI).
TEST_F(SmvTest, EveryCutEndsInAnException) {
    for (bool saturn : {false, true}) {
        SmvFrame f = saturn ? kt_fixtures::rigakuSmvFrame(16, 8, true) : kt_fixtures::adscFrame(16, 8);
        std::vector<unsigned char> whole = kt_fixtures::smvBytes(f);
        // Lengths run from the empty file to one below the full size, as the whole file would
        // load. Up to 600 each length is tried, past the 512-byte ADSC header; after that the odd
        // step of 7 makes cuts fall both between pixels and inside one.
        for (std::size_t length = 0; length < whole.size(); length += (length < 600 ? 1 : 7)) {
            kt_test::writeFile(path, std::vector<unsigned char>(whole.begin(), whole.begin() + length));
            Kestrane k;
            EXPECT_NE(thrownMessage([&] { k.load(path.c_str()); }), "no exception") << length;
        }
    }
}
