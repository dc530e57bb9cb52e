// The sampling statistics under the beam-stop mask search, on small frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/mask_frames.h"
#include "tests/test_support.h"

using KT::KestraneTestAccess;
using kt_test::flatPixels;
using kt_test::frameOf;
using kt_test::stdoutOf;
using kt_test::thrownMessage;

namespace {

void setPixel(std::vector<std::uint32_t>& pixels, int width, int x, int y, std::uint32_t v) {
    pixels[static_cast<std::size_t>(y) * width + x] = v;
}

void storeSpot(KT::Kestrane& frame, int x, int y) {
    KestraneTestAccess::ignoreX(frame).push_back(x);
    KestraneTestAccess::ignoreY(frame).push_back(y);
}

}  // namespace

TEST(RayStatistics, CountsEachPixelOnceHalvesGoDownAndSkipsZeroAndIgnored) {
    auto pixels = flatPixels(100, 20, 10);
    setPixel(pixels, 100, 11, 5, 20);
    setPixel(pixels, 100, 12, 5, 0);
    auto frame = frameOf(pixels, 100, 20);
    // Steps 0, 0.3, 0.6 land on columns 10, 10, 11: column 10 counts once.
    EXPECT_FLOAT_EQ(frame->rayAverage(10, 5, 0.3, 0, 3), 15.0f);
    EXPECT_FLOAT_EQ(frame->rayVariance(10, 5, 0.3, 0, 3), 25.0f);
    // 0.5 goes down to column 10: only the first pixel is read.
    EXPECT_FLOAT_EQ(frame->rayAverage(10, 5, 0.5, 0, 2), 10.0f);
    // The zero at column 12 is not counted: 10, 20, 10 over columns 10..13.
    EXPECT_FLOAT_EQ(frame->rayAverage(10, 5, 1, 0, 4), 40.0f / 3);
    EXPECT_FLOAT_EQ(frame->rayAverage(10, 5, 1, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(frame->rayVariance(10, 5, 1, 0, -3), -1.0f);
    // Columns 21..29 lie in the box of a spot at (30, 5).
    storeSpot(*frame, 30, 5);
    EXPECT_FLOAT_EQ(frame->rayAverage(15, 5, 1, 0, 10), 10.0f);
    EXPECT_FLOAT_EQ(frame->rayAverage(21, 5, 1, 0, 5), -1.0f);
    EXPECT_FLOAT_EQ(frame->rayVariance(21, 5, 1, 0, 5), -1.0f);
}

// A zero direction samples one pixel over and over: the walk is bounded like
// rayLength's, with the result of a single sample; a real direction still
// reaches the border within the bound and throws there.
TEST(RayStatistics, ZeroDirectionStopsAtTheBound) {
    auto pixels = flatPixels(100, 20, 10);
    setPixel(pixels, 100, 10, 5, 30);
    auto frame = frameOf(pixels, 100, 20);
    const int huge = 2147483647;
    EXPECT_FLOAT_EQ(frame->rayAverage(10, 5, 0, 0, huge), 30.0f);
    EXPECT_FLOAT_EQ(frame->rayVariance(10, 5, 0, 0, huge), 0.0f);
    EXPECT_FLOAT_EQ(frame->rayAverage(10, 5, 1e-12, -1e-12, huge), 30.0f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kt_test::thrownMessage([&] { frame->rayAverage(10, 5, 0.6, 0.8, huge); }),
              "rayVariance: Unexpected step out of image");
    testing::internal::GetCapturedStdout();
}

TEST(RayStatistics, StepOutOfTheFrameIsPrintedAndThrown) {
    auto frame = frameOf(flatPixels(100, 20, 10), 100, 20);
    struct Case {
        int x, y;
        double c, s;
        bool variance;
        std::string printed;
    } cases[] = {
        {95, 5, 1, 0, false, "coordinates: 100 5\n"},
        {2, 5, -1, 0, true, "coordinates: -1 5\n"},
        {50, 17, 0, 1, false, "coordinates: 50 20\n"},
    };
    for (const Case& c : cases) {
        std::string message;
        const std::string out = stdoutOf([&] {
            message = thrownMessage([&] {
                if (c.variance)
                    frame->rayVariance(c.x, c.y, c.c, c.s, 10);
                else
                    frame->rayAverage(c.x, c.y, c.c, c.s, 10);
            });
        });
        EXPECT_EQ(message, "rayVariance: Unexpected step out of image");
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
}

TEST(RayLength, StopsWhereTheRayStopsBeingUniform) {
    auto pixels = flatPixels(100, 100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 60; x < 100; ++x) setPixel(pixels, 100, x, y, 10);
    setPixel(pixels, 100, 5, 5, 0);
    auto frame = frameOf(pixels, 100, 100);
    EXPECT_EQ(frame->rayLength(40, 50, 1, 0, 0.05), -1);
    // Uniform up to the border: the step count at which column 99 is reached.
    EXPECT_EQ(frame->rayLength(90, 50, 1, 0, 0.5), 9);
    EXPECT_EQ(frame->rayLength(10, 50, -1, 0, 0.5), 10);
    // 20 pixels of 100, then 10s: 100*20 + 10 + 10 over 22 samples still
    // passes 0.333 * mean > sd, the 23rd sample does not.
    EXPECT_EQ(frame->rayLength(40, 50, 1, 0, 0.333), 22);
    // A direction without length never reaches the border: bounded.
    EXPECT_GT(frame->rayLength(30, 50, 0, 0, 0.5), 100);
    // A zero first pixel, and an ignored one, give length 0.
    EXPECT_EQ(frame->rayLength(5, 5, 1, 0, 0.5), 0);
    storeSpot(*frame, 30, 30);
    EXPECT_EQ(frame->rayLength(30, 30, 1, 0, 0.5), 0);
}

TEST(DiscStatistics, BordersOffsetsHotSpotsAndEmptyDiscs) {
    auto pixels = flatPixels(100, 100, 10);
    setPixel(pixels, 100, 0, 50, 1000);  // offset -3 from (3, 50)
    setPixel(pixels, 100, 6, 50, 1000);  // offset +3
    auto frame = frameOf(pixels, 100, 100);
    // 29 pixels within radius 3, two of them 1000.
    EXPECT_FLOAT_EQ(frame->averageDisc(3, 50, 3.0f), (27 * 10 + 2000) / 29.0f);
    for (bool variance : {false, true}) {
        std::string message;
        const std::string out = stdoutOf([&] {
            message = thrownMessage([&] {
                if (variance)
                    frame->varianceDisc(3, 50, 3.2f);
                else
                    frame->averageDisc(3, 50, 3.2f);
            });
        });
        EXPECT_EQ(message, "averageDisc: Specified circle is partly out of the image");
        EXPECT_EQ(out.rfind("centre: 3.00 50.00, radius: 3.200000\n", 0), 0u) << out;
    }
    EXPECT_EQ(thrownMessage([&] { frame->averageDisc(50, 96, 3.0f); }), "no exception");
    EXPECT_NE(thrownMessage([&] { frame->averageDisc(50, 96, 3.1f); }), "no exception");
    EXPECT_NE(thrownMessage([&] { frame->averageDisc(50, 50, std::nanf("")); }), "no exception");

    // The centre goes to the nearest pixel, halves down.
    setPixel(pixels, 100, 51, 20, 20);
    frame = frameOf(pixels, 100, 100);
    EXPECT_FLOAT_EQ(frame->averageDisc(50.5f, 20, 0), 10.0f);
    EXPECT_FLOAT_EQ(frame->averageDisc(50.6f, 20, 0), 20.0f);
    EXPECT_FLOAT_EQ(frame->varianceDisc(50.5f, 20, 1), (4 * 100 + 400) / 5.0f - 12.0f * 12.0f);

    // A hot spot's box is left out; a disc of zeros has no mean.
    setPixel(pixels, 100, 70, 70, 100000);
    frame = frameOf(pixels, 100, 100);
    storeSpot(*frame, 70, 70);
    EXPECT_FLOAT_EQ(frame->averageDisc(70, 70, 12), 10.0f);
    EXPECT_FLOAT_EQ(frame->varianceDisc(70, 70, 12), 0.0f);
    auto zeros = frameOf(flatPixels(40, 40, 0), 40, 40);
    EXPECT_TRUE(std::isnan(zeros->averageDisc(20, 20, 5)));
    EXPECT_TRUE(std::isnan(zeros->varianceDisc(20, 20, 5)));
    // A radius below zero holds no pixel, even about a centre far off the
    // frame that the border test lets through.
    EXPECT_TRUE(std::isnan(frame->averageDisc(50, 50, -2)));
    EXPECT_TRUE(std::isnan(frame->varianceDisc(1e30f, 1e30f, -1e30f)));
}

TEST(QuadStatistics, CountZerosAndHotSpotsAndStayInsideTheFrame) {
    auto pixels = flatPixels(100, 100, 10);
    setPixel(pixels, 100, 5, 2, 0);
    setPixel(pixels, 100, 5, 7, 1000);
    auto frame = frameOf(pixels, 100, 100);
    storeSpot(*frame, 5, 7);
    int square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    int inside = 0;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) inside += KT::isInsideQuad(square, x, y);
    ASSERT_TRUE(KT::isInsideQuad(square, 5, 2) && KT::isInsideQuad(square, 5, 7));
    auto flat = frameOf(flatPixels(100, 100, 10), 100, 100);
    EXPECT_FLOAT_EQ(flat->averageQuad(0, 0, 10, 0, 10, 10, 0, 10), 10.0f);
    EXPECT_FLOAT_EQ(flat->varianceQuad(0, 0, 10, 0, 10, 10, 0, 10), 0.0f);
    // The zero and the hot pixel (its spot stored) both count.
    EXPECT_FLOAT_EQ(frame->averageQuad(0, 0, 10, 0, 10, 10, 0, 10), (10.0f * inside + 980) / inside);
    EXPECT_GT(frame->varianceQuad(0, 0, 10, 0, 10, 10, 0, 10), 0.0f);
    // Corners far beyond the frame: only the frame's pixels are read.
    EXPECT_FLOAT_EQ(flat->averageQuad(-500, -500, 600, -500, 600, 600, -500, 600), 10.0f);
    EXPECT_TRUE(std::isnan(flat->averageQuad(5, 5, 5, 5, 5, 5, 5, 5)));
    EXPECT_TRUE(std::isnan(flat->varianceQuad(200, 200, 210, 200, 210, 210, 200, 210)));
}

TEST(ArcStatistics, ArcsAboutTheFrameCentreAndTheirExtent) {
    // Pixels between 10 and 90 degrees about the frame centre (100, 100) are dark.
    auto pixels = flatPixels(200, 200, 100);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const double a = std::atan2(y - 100.0, x - 100.0) * 180 / M_PI;
            if (a > 10 && a < 90) setPixel(pixels, 200, x, y, 10);
        }
    auto frame = frameOf(pixels, 200, 200);
    EXPECT_FLOAT_EQ(frame->averageArc(80, -8, 8), 100.0f);
    EXPECT_FLOAT_EQ(frame->averageArc(80, 8, -8), 100.0f);  // the angles in either order
    EXPECT_NEAR(frame->varianceArc(80, 20, 80), 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(frame->averageArc(80, 20, 80), 10.0f);
    EXPECT_GT(frame->varianceArc(80, 0, 20), 100.0f);

    EXPECT_FLOAT_EQ(frame->arcExtent(0, 80, true, 0.05), -1.0f);
    // Clockwise the ring stays uniform past 25 degrees.
    EXPECT_FLOAT_EQ(frame->arcExtent(0, 80, false, 0.5), -1.0f);
    const float extent = frame->arcExtent(0, 80, true, 0.5);
    EXPECT_GT(extent, 10.0f);
    EXPECT_LT(extent, 16.0f);

    // Off the frame the arc has no pixels; a radius below zero does not loop.
    auto small = frameOf(flatPixels(20, 20, 5), 20, 20);
    EXPECT_TRUE(std::isnan(small->averageArc(500, 0, 90)));
    EXPECT_TRUE(std::isnan(small->averageArc(-3, 0, 90)));
    EXPECT_TRUE(std::isnan(small->averageArc(5, 0, 1e30f)));  // refused, not looped over
    EXPECT_TRUE(std::isnan(small->varianceArc(1e12f, 0, 25)));  // far too many steps of arc to walk
}

TEST(ZeroLines, ThresholdIsAShareOfTheWidthForRowsAndColumns) {
    struct Case {
        bool alongRow;
        int pos, zeros;
        bool expected;
    } cases[] = {
        {true, 3, 15, false}, {true, 3, 16, true}, {false, 7, 15, false}, {false, 7, 16, true},
        {true, -1, 0, false}, {true, 40, 0, false}, {false, 100, 0, false},
    };
    for (const Case& c : cases) {
        auto pixels = flatPixels(100, 40, 9);
        for (int i = 0; i < c.zeros; ++i) {
            if (c.alongRow)
                setPixel(pixels, 100, i, c.pos, 0);
            else
                setPixel(pixels, 100, c.pos, i, 0);
        }
        auto frame = frameOf(pixels, 100, 40);
        EXPECT_EQ(frame->isMostlyZeroLine(c.pos, c.alongRow), c.expected) << c.pos << " " << c.zeros;
    }
    auto zeros = frameOf(flatPixels(60, 60, 0), 60, 60);
    auto flat = frameOf(flatPixels(60, 60, 3), 60, 60);
    EXPECT_TRUE(zeros->isMostlyZeroCircle(30, 30, 20));
    EXPECT_FALSE(flat->isMostlyZeroCircle(30, 30, 20));
    // Points off the frame are not zeros.
    EXPECT_FALSE(zeros->isMostlyZeroCircle(30, 30, 500));
}

TEST(ModuleGaps, RaysAlongAZeroMiddleOrThirdLine) {
    auto pixels = flatPixels(100, 100, 50);
    for (int y = 0; y < 100; ++y) setPixel(pixels, 100, 50, y, 0);
    auto frame = frameOf(pixels, 100, 100);
    const double d = std::sqrt(0.5), c = 0.05, s = std::sqrt(1 - c * c);
    EXPECT_TRUE(frame->alongModuleGap(52, 10, 0, 1));
    EXPECT_TRUE(frame->alongModuleGap(48, 10, 0, -1));
    EXPECT_FALSE(frame->alongModuleGap(53, 10, 0, 1));
    EXPECT_FALSE(frame->alongModuleGap(50, 50, d, d));
    // The same number serves as a row position.
    EXPECT_TRUE(frame->alongModuleGap(10, 48, 1, 0));
    // Nearly vertical: the ray meets the gap line within the frame's rows.
    EXPECT_TRUE(frame->alongModuleGap(49, 10, c, s));
    EXPECT_FALSE(frame->alongModuleGap(45, 10, c, s));

    auto flat = frameOf(flatPixels(100, 100, 50), 100, 100);
    EXPECT_FALSE(flat->alongModuleGap(50, 10, 0, 1));

    auto thirds = flatPixels(99, 99, 50);
    for (int x = 0; x < 99; ++x) setPixel(thirds, 99, x, 33, 0);
    auto third = frameOf(thirds, 99, 99);
    EXPECT_TRUE(third->alongModuleGap(65, 10, 0, 1));
    EXPECT_TRUE(third->alongModuleGap(34, 10, 0, 1));
    EXPECT_FALSE(third->alongModuleGap(50, 10, 0, 1));
}

TEST(DarkestAlong, ClearlyDarkerNonzeroPixelFirstReached) {
    auto pixels = flatPixels(100, 100, 100);
    setPixel(pixels, 100, 50, 60, 97);  // not darker by more than 4
    setPixel(pixels, 100, 50, 40, 0);   // zero does not count
    setPixel(pixels, 100, 50, 30, 90);
    setPixel(pixels, 100, 50, 70, 90);  // the same minimum later: the first stays
    auto frame = frameOf(pixels, 100, 100);
    EXPECT_EQ(frame->darkestAlong(50, 50, 0, 1), (std::vector<int>{50, 30}));
    EXPECT_EQ(frame->darkestAlong(50, 50, 0, -1), (std::vector<int>{50, 70}));
    setPixel(pixels, 100, 50, 99, 80);
    frame = frameOf(pixels, 100, 100);
    EXPECT_EQ(frame->darkestAlong(50, 50, 0, 1), (std::vector<int>{50, 99}));
    EXPECT_EQ(frame->darkestAlong(20, 20, 1, 0), (std::vector<int>{20, 20}));
    // A start off the frame stays where it is.
    EXPECT_EQ(frame->darkestAlong(-5, 500, 1, 0), (std::vector<int>{-5, 500}));
}

TEST(HotSpots, BoxesAndTheRestartPointBesideThem) {
    auto frame = frameOf(flatPixels(100, 100, 10), 100, 100);
    EXPECT_FALSE(frame->isIgnored(50, 50));
    EXPECT_EQ(frame->pointBesideIgnored(50, 50), (std::vector<int>{50, 50}));
    storeSpot(*frame, 50, 50);
    struct Case {
        int x, y;
        bool ignored;
    } boxes[] = {{59, 59, true}, {41, 41, true}, {60, 50, false}, {50, 40, false}};
    for (const Case& c : boxes) EXPECT_EQ(frame->isIgnored(c.x, c.y), c.ignored) << c.x << " " << c.y;

    struct Restart {
        int x, y;
        std::vector<int> expected;
    } restarts[] = {
        {55, 57, {38, 38}},  // spot at or before the point: 12 before the spot
        {45, 45, {62, 62}},  // spot after the point: 12 after it
        {45, 57, {62, 38}},
        {70, 70, {70, 70}},  // outside every box: unchanged
    };
    for (const Restart& r : restarts) {
        const std::vector<int> p = frame->pointBesideIgnored(r.x, r.y);
        EXPECT_EQ(p, r.expected) << r.x << " " << r.y;
        EXPECT_FALSE(frame->isIgnored(p[0], p[1]));
    }

    // The last box that holds the point decides; its place 12 before the
    // spot lies in a third box, so another side of the spot is taken.
    auto crowded = frameOf(flatPixels(100, 100, 10), 100, 100);
    storeSpot(*crowded, 50, 50);
    storeSpot(*crowded, 24, 24);
    storeSpot(*crowded, 36, 36);
    const std::vector<int> p = crowded->pointBesideIgnored(45, 45);
    EXPECT_FALSE(crowded->isIgnored(p[0], p[1]));
    EXPECT_EQ(p, (std::vector<int>{48, 24}));
}

TEST(MaskStatistics, FrameWithoutPixelsOrWithASizeItsPixelsDoNotFill) {
    KT::Kestrane empty;
    // 10 x 10 pixels, then the size grown to 40 x 40 (or made 0 wide): the
    // pixels read must stay within the buffer.
    auto grown = frameOf(flatPixels(10, 10, 7), 10, 10);
    grown->setWidth(40), grown->setHeight(40);
    auto narrow = frameOf(flatPixels(10, 10, 7), 10, 10);
    narrow->setWidth(0);
    const struct {
        KT::Kestrane* frame;
        const char* message;
    } frames[] = {{&empty, "image is NULL"}, {grown.get(), "wrong size"}, {narrow.get(), "wrong size"}};
    for (const auto& f : frames) {
        KT::Kestrane& frame = *f.frame;
        EXPECT_EQ(thrownMessage([&] { frame.rayAverage(30, 30, 1, 0, 3); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.rayLength(30, 30, 1, 0, 0.5); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.averageDisc(30, 30, 3); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.averageQuad(20, 20, 30, 20, 30, 30, 20, 30); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.averageArc(15, 0, 90); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.isMostlyZeroLine(30, true); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.isMostlyZeroCircle(20, 20, 15); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.darkestAlong(30, 30, 1, 0); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.armEdgePoint(39, 30); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.findBeamStop(30, 30); }), f.message);
        EXPECT_EQ(thrownMessage([&] { frame.autoMask(30, 30); }), f.message);
    }
}
