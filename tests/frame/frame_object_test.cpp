// The frame object: defaults, re-initialisation and pixel access; the
// exception and the byte-order helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tests/frame_header.h"
#include "test_support.h"
#include "tests/fixtures/smv_writer.h"

using KT::Kestrane;
using KT::KestraneException;
using KT::KestraneTestAccess;
using kt_test::thrownMessage;

TEST(FrameObject, FreshFrameHasDefaults) {
    Kestrane k;
    EXPECT_STREQ(k.getSerialNo(), "unknown");
    EXPECT_STREQ(k.getFormat(), "");
    EXPECT_STREQ(k.getManufacturer(), "");
    EXPECT_STREQ(k.getFilename(), "");
    EXPECT_STREQ(k.getOscAxis(), "");
    EXPECT_FALSE(k.getWarning());
    EXPECT_EQ(k.getWidth(), 0);
    EXPECT_EQ(k.getHeight(), 0);
    EXPECT_EQ(k.getBeamX(), 0);
    EXPECT_EQ(k.gainX(), 0);
    for (float* v : {k.getR(), k.getS(), k.getP()})
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], 0);
    EXPECT_EQ(thrownMessage([&] { k.getImage(); }), "image is NULL");
    EXPECT_EQ(thrownMessage([&] { k.isOriginalImg(); }), "image is NULL");
}

TEST(FrameObject, AccessorsStoreWhatTheyAreGiven) {
    Kestrane k;
    k.setBeamX(1.5f);
    k.setBeamY(2.5f);
    k.setWavelength(0.98f);
    k.setDistance(150);
    k.setTwoTheta(-20);
    k.setOscStart(10);
    k.setOscEnd(11);
    k.setPixelX(0.1f);
    k.setPixelY(0.2f);
    k.setExposureTime(3);
    k.setOscAxis("omega");
    EXPECT_HEADER(k, kt_test::FrameHeader().beamX(1.5f).beamY(2.5f).wavelength(0.98f).distance(150)
                      .twoTheta(-20).oscStart(10).oscEnd(11).pixelX(0.1f).pixelY(0.2f).exposureTime(3)
                      .oscAxis("omega"));
    k.constructor();
    EXPECT_EQ(k.getBeamX(), 0);
    EXPECT_STREQ(k.getOscAxis(), "");
}

TEST(FrameObject, PixelAccessChecksCoordinates) {
    Kestrane k;
    k.setWidth(3);
    k.setHeight(2);
    // A size without a buffer is never read.
    EXPECT_EQ(thrownMessage([&] { k.getPixelAt(0, 0); }), "image is NULL");
    unsigned int pixels[6] = {1, 2, 3, 4, 5, 4000000000u};
    k.setImage(pixels);
    pixels[0] = 99;  // the frame keeps its own copy
    EXPECT_EQ(k.getPixelAt(0, 0), 1);
    EXPECT_EQ(k.getPixelAt(1, 1), 5);
    EXPECT_EQ(static_cast<unsigned int>(k.getPixelAt(2, 1)), 4000000000u);
    EXPECT_FALSE(k.isOriginalImg());
    const int bad[][2] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}};
    for (const auto& xy : bad)
        EXPECT_EQ(thrownMessage([&] { k.getPixelAt(xy[0], xy[1]); }), "getPixelAt: Wrong coordinates")
            << xy[0] << "," << xy[1];
    // The frame's own buffer handed back is copied before it is released.
    k.setImage(k.getImage());
    EXPECT_EQ(k.getPixelAt(1, 1), 5);
}

// width and height can be set after the buffer is made: pixel access must
// still stay inside the buffer it has.
TEST(FrameObject, PixelAccessStaysInsideTheBufferAfterResize) {
    const struct {
        int width, height, x, y;
        int value;  // -1: "getPixelAt: Wrong coordinates"
    } cases[] = {
        {100, 2, 50, 0, -1}, {100, 2, 2, 0, 3},  // wider rows: only the first six indices exist
        {3, 50, 0, 10, -1},  {3, 50, 2, 1, 6},   // more rows
        {1, 6, 0, 5, 6},     {6, 1, 5, 0, 6},    // same count, other shape
        {7, 1, 6, 0, -1},
    };
    for (const auto& c : cases) {
        Kestrane k;
        k.setWidth(3);
        k.setHeight(2);
        unsigned int pixels[6] = {1, 2, 3, 4, 5, 6};
        k.setImage(pixels);
        k.setWidth(c.width);
        k.setHeight(c.height);
        if (c.value < 0)
            EXPECT_EQ(thrownMessage([&] { k.getPixelAt(c.x, c.y); }), "getPixelAt: Wrong coordinates")
                << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        else
            EXPECT_EQ(k.getPixelAt(c.x, c.y), c.value) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

// setImage(getImage()) copies width x height values out of the frame's own
// buffer: a size larger than that buffer is refused, not read past its end.
TEST(FrameObject, SetImageRefusesASizeLargerThanTheBuffer) {
    Kestrane k;
    k.setWidth(3);
    k.setHeight(2);
    unsigned int pixels[6] = {1, 2, 3, 4, 5, 6};
    k.setImage(pixels);
    k.setWidth(300);
    k.setHeight(200);
    EXPECT_EQ(thrownMessage([&] { k.setImage(k.getImage()); }), "wrong size");
    // A smaller size still copies the first values.
    k.setWidth(2);
    k.setHeight(1);
    k.setImage(k.getImage());
    EXPECT_EQ(k.getPixelAt(1, 0), 2);

    // A failed load of a larger frame leaves its size with the old buffer.
    kt_test::TempDir dir;
    const std::string small = dir.path("small.img"), large = dir.path("large.img");
    kt_fixtures::writeSmv(small, kt_fixtures::adscFrame(4, 4, 7));
    kt_fixtures::writeSmv(large, kt_fixtures::adscFrame(64, 64, 7));
    std::filesystem::resize_file(large, std::filesystem::file_size(large) - 100);
    Kestrane frame(small.c_str());
    EXPECT_NE(thrownMessage([&] { frame.load(large.c_str()); }), "no exception");
    ASSERT_EQ(frame.getWidth(), 64);
    EXPECT_EQ(thrownMessage([&] { frame.setImage(frame.getImage()); }), "wrong size");
}

TEST(FrameObject, ConstructorKeepsHeaderListsAndPixels) {
    Kestrane k;
    KestraneTestAccess::headerKeys(k).push_back("SIZE1");
    KestraneTestAccess::headerMap(k)["size1"] = "4";
    KestraneTestAccess::ignoreX(k).push_back(7);
    KestraneTestAccess::gainXValue(k) = 12;
    k.constructor();
    EXPECT_EQ(KestraneTestAccess::headerKeys(k).size(), 1u);
    EXPECT_EQ(KestraneTestAccess::headerMap(k).size(), 1u);
    EXPECT_EQ(KestraneTestAccess::ignoreX(k).size(), 1u);
    EXPECT_EQ(k.gainX(), 12);
}

TEST(FrameObject, DestructorDropsPixelsAndIsHarmlessWithout) {
    Kestrane k;
    k.destructor();
    EXPECT_EQ(k.getWidth(), 0);
    k.setWidth(2);
    k.setHeight(1);
    unsigned int pixels[2] = {1, 2};
    k.setImage(pixels);
    k.destructor();
    EXPECT_EQ(thrownMessage([&] { k.getImage(); }), "image is NULL");
    EXPECT_EQ(k.getWidth(), 0);
}

TEST(Exception, MessageConstructorPrintsOnce) {
    testing::internal::CaptureStdout();
    KestraneException e("bad size");
    KestraneException copy = e;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exception: bad size \n");
    EXPECT_EQ(copy.getMessage(), "bad size");

    testing::internal::CaptureStdout();
    KestraneException quiet;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(quiet.getMessage(), "");
}

// A boundary catches the library's failures with the standard ones.
TEST(Exception, CaughtAsRuntimeErrorWithTheMessage) {
    testing::internal::CaptureStdout();
    Kestrane k;
    std::string what;
    try {
        k.getImage();
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exception: image is NULL \n");
    EXPECT_EQ(what, "image is NULL");
    EXPECT_STREQ(KestraneException().what(), "");
}

TEST(ByteOrder, SwapsOneValueInPlace) {
    EXPECT_FALSE(KT::machineBigEndian());
    unsigned short v16 = 0x1234;
    KT::byteSwap(&v16);
    EXPECT_EQ(v16, 0x3412);
    unsigned char bytes[4] = {0x11, 0x22, 0x33, 0x44};
    unsigned int v32;
    std::memcpy(&v32, bytes, 4);
    KT::byteSwap(&v32);
    std::memcpy(bytes, &v32, 4);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[1], 0x33);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0x11);
}
