// The members and helpers of the programs' build of the frame.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "tests/frame_header.h"
#include "test_support.h"
#include "tests/fixtures/smv_writer.h"

namespace {

using KT::KestraneTestAccess;

// The programs' frame copies only through copyFrom.
static_assert(!std::is_copy_constructible_v<KT::Kestrane> && !std::is_copy_assignable_v<KT::Kestrane>);
static_assert(std::is_same_v<decltype(std::declval<KT::Kestrane&>().regenerateHeader()), int>);

// An ADSC frame of 6 x 4 pixels 0, 1, 2, ... loaded from a file in dir.
void loadFrame(KT::Kestrane& frame, const kt_test::TempDir& dir, kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(6, 4)) {
    for (std::size_t i = 0; i < smv.pixels.size(); ++i) smv.pixels[i] = static_cast<std::uint16_t>(i);
    kt_fixtures::writeSmv(dir.path("frame.img"), smv);
    frame.load(dir.path("frame.img").c_str());
}

TEST(ProgramsFrame, SettersAndPixelPointer) {
    kt_test::TempDir dir;
    KT::Kestrane frame;
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.pixelPointer(0); }), "NULL image");
    loadFrame(frame, dir);
    frame.setFormat("mar");
    frame.setFilename("other.img");
    EXPECT_STREQ(frame.getFormat(), "mar");
    EXPECT_STREQ(frame.getFilename(), "other.img");

    EXPECT_EQ(frame.pixelPointer(0), frame.getImage());
    EXPECT_EQ(*frame.pixelPointer(23), 23u);
    for (int index : {24, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(kt_test::thrownMessage([&] { frame.pixelPointer(index); }), "out of range") << index;
}

TEST(ProgramsFrame, CopyFromTakesSizeGeometryNamesAndPixels) {
    kt_test::TempDir dir;
    KT::Kestrane source;
    loadFrame(source, dir);
    source.setTwoTheta(12.5f);
    source.setOscAxis("omega");
    KT::Kestrane copy;
    KestraneTestAccess::headerKeys(copy).push_back("KEPT");
    unsigned int three[3] = {1, 2, 3};
    copy.setWidth(3);
    copy.setHeight(1);
    copy.setImage(three);

    EXPECT_EQ(copy.copyFrom(&source), &copy);
    EXPECT_HEADER(copy, kt_test::FrameHeader().width(6).height(4).beamX(95.5f).beamY(96.5f).distance(150.0f)
                      .wavelength(0.9795f).twoTheta(12.5f).oscStart(10.0f).oscEnd(11.0f).pixelX(0.1024f)
                      .pixelY(0.1024f).oscAxis("omega").format("SMV").manufacturer("ADSC"));
    EXPECT_STREQ(copy.getFilename(), dir.path("frame.img").c_str());
    EXPECT_TRUE(copy.isOriginalImg());
    ASSERT_NE(copy.getImage(), source.getImage());
    EXPECT_EQ(0, std::memcmp(copy.getImage(), source.getImage(), 24 * sizeof(unsigned int)));
    // What the copy leaves out: the source holds "915" and a date.
    EXPECT_STREQ(copy.getSerialNo(), "unknown");
    EXPECT_STREQ(copy.getDate(), "");
    EXPECT_FLOAT_EQ(copy.getExposureTime(), 0.0f);
    EXPECT_EQ(KestraneTestAccess::headerKeys(copy), std::vector<std::string>{"KEPT"});

    // A source whose pixels were replaced passes that on.
    source.setImage(source.getImage());
    copy.copyFrom(&source);
    EXPECT_FALSE(copy.isOriginalImg());
}

TEST(ProgramsFrame, CopyFromWithoutSourcePixels) {
    kt_test::TempDir dir;
    KT::Kestrane empty, frame;
    loadFrame(frame, dir);
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.copyFrom(&empty); }), "image is NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.getImage(); }), "image is NULL");

    // Pixels but no size: the copy ends quietly, without pixels.
    KT::Kestrane sizeless, target;
    loadFrame(sizeless, dir);
    sizeless.setWidth(0);
    EXPECT_EQ(target.copyFrom(&sizeless), &target);
    EXPECT_EQ(target.getWidth(), 0);
    EXPECT_EQ(kt_test::thrownMessage([&] { target.getImage(); }), "image is NULL");

    // A source made larger than its buffer: its 24 pixels, then zeros.
    KT::Kestrane grown, larger;
    loadFrame(grown, dir);
    grown.setHeight(40);
    larger.copyFrom(&grown);
    ASSERT_EQ(larger.getHeight(), 40);
    EXPECT_EQ(larger.getPixelAt(5, 3), 23);
    EXPECT_EQ(larger.getPixelAt(5, 39), 0);
}

TEST(ProgramsFrame, CopyFromItselfKeepsTheFrame) {
    kt_test::TempDir dir;
    KT::Kestrane frame;
    loadFrame(frame, dir);
    EXPECT_EQ(frame.copyFrom(&frame), &frame);
    EXPECT_EQ(frame.getWidth(), 6);
    EXPECT_EQ(frame.getPixelAt(5, 3), 23);
    EXPECT_STREQ(frame.getSerialNo(), "915");
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.copyFrom(nullptr); }), "NULL frame");
    EXPECT_EQ(frame.getPixelAt(5, 3), 23);
}

TEST(ProgramsFrame, RegenerateHeaderCountsTheHeaderText) {
    KT::Kestrane frame;
    KestraneTestAccess::headerKeys(frame) = {"HEADER_BYTES", "SIZE1"};
    KestraneTestAccess::headerMap(frame) = {{"header_bytes", "512"}, {"size1", "16"}};
    frame.setBeamX(100);
    EXPECT_EQ(frame.regenerateHeader(), static_cast<int>(std::strlen("{\nHEADER_BYTES=512;\nSIZE1=16;\n}\n")));
    EXPECT_EQ(KestraneTestAccess::headerMap(frame).size(), 2u);

    // A loaded frame with keywords in capitals: nothing matches, nothing
    // changes, and the text is the file's header with the blanks that
    // begin a value dropped ("HEADER_BYTES=  512;").
    kt_test::TempDir dir;
    kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(6, 4);
    KT::Kestrane loaded;
    loadFrame(loaded, dir, smv);
    const std::map<std::string, std::string> before = KestraneTestAccess::headerMap(loaded);
    loaded.setBeamX(1);
    loaded.setDistance(1);
    std::string text = "{\n";
    for (const auto& entry : smv.keywords) text += entry.first + "=" + entry.second + ";\n";
    text += "}\n";
    EXPECT_EQ(loaded.regenerateHeader(), static_cast<int>(text.size()) - 2);
    EXPECT_EQ(KestraneTestAccess::headerMap(loaded), before);
}

TEST(ProgramsFrame, RegenerateHeaderUpdatesTheFourValues) {
    kt_test::TempDir dir;
    kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(6, 4);
    for (const char* key : {"BEAM_CENTER_X", "BEAM_CENTER_Y", "WAVELENGTH", "DISTANCE"}) smv.erase(key);
    smv.set("beam_center_x", "95.0");
    smv.set("beam_center_y", "96.5");
    smv.set("wavelength", "0.9795");
    smv.set("distance", "150.0");
    KT::Kestrane frame;
    loadFrame(frame, dir, smv);
    const int before = frame.regenerateHeader();

    frame.setBeamX(100);              // far off: rewritten
    frame.setBeamY(96.50005f);        // within 0.0001: kept as written
    frame.setWavelength(1.0f);        // rewritten
    frame.setDistance(150.0f);        // unchanged
    const int after = frame.regenerateHeader();
    auto& map = KestraneTestAccess::headerMap(frame);
    EXPECT_EQ(map["beam_center_x"], "100.000000");
    EXPECT_EQ(map["beam_center_y"], "96.5");
    EXPECT_EQ(map["wavelength"], "1.000000");
    EXPECT_EQ(map["distance"], "150.0");
    EXPECT_EQ(after - before, (10 - 4) + (8 - 6));
}

TEST(ProgramsHelpers, ResolutionAtRadius) {
    struct Case {
        float radius, distance, wavelength, expected;
    };
    const Case cases[] = {
        {10, 0.5f, 1, 0},             // distance below 1
        {0, 100, 1, 0},               // on the beam
        {0.005f, 100, 1, 0},          // angle below 0.0001
        {100, 100, 1, 1.3065630f},    // 45 degrees: 1 / (2 sin 22.5)
        {50, 1, 1.5418f, 1.5418f / (2 * std::sin(std::atan(50.0f) / 2))},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KT::resolutionAtRadius(c.radius, c.distance, c.wavelength), c.expected, 1e-5)
            << c.radius << " " << c.distance;
}

TEST(ProgramsHelpers, RoundHalfAway) {
    struct Case {
        double x;
        int expected;
    };
    const Case cases[] = {
        {2.5, 3}, {-2.5, -3}, {2.4, 2}, {-0.2, 0}, {0.5, 1}, {-0.5, -1}, {3.0, 3}, {-7.0, -7}, {-2.6, -3},
        // Beyond the int range the result stops at its ends; NaN gives 0.
        {1e300, INT_MAX}, {-1e300, INT_MIN}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KT::roundHalfAway(c.x), c.expected) << c.x;
}

}  // namespace
