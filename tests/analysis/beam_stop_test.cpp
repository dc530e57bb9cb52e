// The beam-stop disc search and the arm outline on synthetic frames.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/mask_frames.h"
#include "tests/fixtures/beam_stop_writer.h"
#include "tests/test_support.h"

using KT::KestraneTestAccess;
using kt_fixtures::BeamStopScene;
using kt_fixtures::beamStopPixels;
using kt_test::flatPixels;
using kt_test::frameOf;
using kt_test::stdoutOf;
using kt_test::thrownMessage;

namespace {

struct Hot {
    int x, y;
    std::uint32_t value = 10000;
};

std::unique_ptr<KT::Kestrane> sceneFrame(const BeamStopScene& scene, std::vector<Hot> hot = {}) {
    auto pixels = beamStopPixels(scene);
    for (const Hot& h : hot) pixels[static_cast<std::size_t>(h.y) * scene.width + h.x] = h.value;
    return frameOf(pixels, scene.width, scene.height);
}

void expectDisc(const std::vector<float>& disc, const BeamStopScene& scene) {
    ASSERT_EQ(disc.size(), 3u);
    EXPECT_NEAR(disc[0], scene.discX, 2);
    EXPECT_NEAR(disc[1], scene.discY, 2);
    EXPECT_NEAR(disc[2], scene.discRadius, 2);
}

}  // namespace

TEST(FindBeamStop, FindsTheDiscWithAndWithoutAnArm) {
    BeamStopScene scenes[4];
    scenes[1].armAngle = -1;
    scenes[2].armAngle = 90;
    scenes[3].activeRadius = 185, scenes[3].discX = 200, scenes[3].discY = 200;
    for (const BeamStopScene& scene : scenes) {
        auto frame = sceneFrame(scene);
        KestraneTestAccess::ignoreX(*frame) = {1, 2};  // left from an earlier search
        KestraneTestAccess::ignoreY(*frame) = {1, 2};
        std::vector<float> disc;
        const std::string out = stdoutOf([&] {
            disc = frame->findBeamStop(static_cast<int>(scene.discX) + 3, static_cast<int>(scene.discY) - 2);
        });
        expectDisc(disc, scene);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(KestraneTestAccess::ignoreX(*frame).empty());
        EXPECT_TRUE(KestraneTestAccess::ignoreY(*frame).empty());
    }
}

TEST(FindBeamStop, HotSpotNearTheStartIsReportedAndLeftOut) {
    BeamStopScene scene;
    // 10 columns before the start: in the search box, but the start lies
    // outside the spot's own box.
    auto frame = sceneFrame(scene, {{180, 208}});
    std::vector<float> disc;
    const std::string out = stdoutOf([&] { disc = frame->findBeamStop(190, 205); });
    EXPECT_EQ(out, "Ignoring 20x20 box around (180,208)\n");
    EXPECT_EQ(KestraneTestAccess::ignoreX(*frame), std::vector<int>{180});
    EXPECT_EQ(KestraneTestAccess::ignoreY(*frame), std::vector<int>{208});
    expectDisc(disc, scene);
    EXPECT_FALSE(frame->isIgnored(190, 205));
    EXPECT_TRUE(frame->isIgnored(185, 210));

    // At most three spots, the strongest first, each outside the boxes
    // stored before it.
    auto three = sceneFrame(scene, {{186, 200, 30000}, {195, 211, 20000}, {183, 212, 15000}, {197, 198, 12000}});
    const std::string lines = stdoutOf([&] { disc = three->findBeamStop(190, 205); });
    EXPECT_EQ(lines,
              "Ignoring 20x20 box around (186,200)\n"
              "Ignoring 20x20 box around (195,211)\n"
              "Ignoring 20x20 box around (183,212)\n");
    EXPECT_EQ(KestraneTestAccess::ignoreX(*three), (std::vector<int>{186, 195, 183}));
    EXPECT_EQ(disc, (std::vector<float>{-1, -1, -1}));  // and the start now lies in a box
}

TEST(FindBeamStop, NoDiscGivesMinusOnes) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> pixels;
        int x, y;
    } cases[] = {
        // Start within 10 pixels of the hot spot on both axes.
        {"start in a hot spot's box", [] {
             auto p = beamStopPixels(BeamStopScene());
             p[209 * 400 + 194] = 10000;
             return p;
         }(), 190, 205},
        // Rays run to the border in every direction: no small circle fits.
        {"flat frame", flatPixels(400, 400, 100), 200, 200},
    };
    for (const Case& c : cases) {
        auto frame = frameOf(c.pixels, 400, 400);
        std::vector<float> disc;
        stdoutOf([&] { disc = frame->findBeamStop(c.x, c.y); });
        EXPECT_EQ(disc, (std::vector<float>{-1, -1, -1})) << c.name;
    }
    KT::Kestrane empty;
    EXPECT_EQ(thrownMessage([&] { empty.findBeamStop(10, 10); }), "image is NULL");

    // A start at the ends of the int range: its hot-spot box is empty and
    // its first ray leaves the frame at once.
    auto frame = frameOf(flatPixels(400, 400, 100), 400, 400);
    for (int start : {INT_MAX, INT_MIN}) {
        std::string message;
        const std::string out = stdoutOf([&] { message = thrownMessage([&] { frame->findBeamStop(start, start); }); });
        EXPECT_EQ(message, "rayVariance: Unexpected step out of image") << start;
        EXPECT_EQ(out, "coordinates: " + std::to_string(start) + " " + std::to_string(start) +
                           "\nException: rayVariance: Unexpected step out of image \n")
            << start;
    }
}

TEST(ArmEdgePoint, BorderPointAndDirectionOnEachSide) {
    struct Case {
        int x, y;
        std::vector<int> flat, deadBorder;
    } cases[] = {
        {99, 40, {99, 40, 0, 1}, {96, 40, 0, 1}},
        {0, 40, {0, 40, 0, -1}, {3, 40, 0, -1}},
        {40, 99, {40, 99, -1, 0}, {40, 96, -1, 0}},
        {40, 0, {40, 0, 1, 0}, {40, 3, 1, 0}},
    };
    // The dead border: three outer rows and columns of zeros.
    auto dead = flatPixels(100, 100, 50);
    for (int i = 0; i < 100; ++i)
        for (int j : {0, 1, 2, 97, 98, 99}) dead[i * 100 + j] = dead[j * 100 + i] = 0;
    auto flat = frameOf(flatPixels(100, 100, 50), 100, 100);
    auto bordered = frameOf(dead, 100, 100);
    for (const Case& c : cases) {
        EXPECT_EQ(flat->armEdgePoint(c.x, c.y), c.flat) << c.x << " " << c.y;
        EXPECT_EQ(bordered->armEdgePoint(c.x, c.y), c.deadBorder) << c.x << " " << c.y;
    }

    // Every row mostly zero: the walk ends at the opposite border.
    auto stripe = flatPixels(100, 100, 50);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x) stripe[y * 100 + x] = 0;
    EXPECT_EQ(frameOf(stripe, 100, 100)->armEdgePoint(99, 50), (std::vector<int>{0, 50, 0, 1}));

    // A circular detector: the point on its active circle.
    BeamStopScene round;
    round.activeRadius = 185, round.discX = 200, round.discY = 200;
    const std::vector<int> e = sceneFrame(round)->armEdgePoint(399, 200);
    EXPECT_GE(e[0], 380);
    EXPECT_LE(e[0], 386);
    EXPECT_EQ(e[1], 200);
    EXPECT_EQ(e[2], 0);
    EXPECT_EQ(e[3], 1);
}

TEST(ArmOutline, QuadrilateralAndPolygonAroundAStraightArm) {
    BeamStopScene scene;  // arm along row 205 (201..209) to the right border
    auto frame = sceneFrame(scene);
    const std::vector<int> q = frame->armQuadrilateral(214, 205, 399, 205, 0, 25);
    ASSERT_EQ(q.size(), 8u);
    // Near end across the arm, +t (down) first; far end at the border.
    EXPECT_EQ(q[0], 214);
    EXPECT_GE(q[1], 209);
    EXPECT_LE(q[3], 201);
    EXPECT_EQ(q[4], 399);
    EXPECT_EQ(q[6], 399);
    EXPECT_LE(q[5], 205);
    EXPECT_GE(q[7], 205);

    const std::vector<int> polygon = frame->armPolygon(214, 205, 399, 205, 0, 25);
    ASSERT_EQ(polygon.size() % 4, 1u);
    EXPECT_EQ(polygon.back(), -1);
    EXPECT_LE(polygon.size(), 41u * 4 + 1);
    EXPECT_GE(polygon.size(), 2u * 4 + 1);
    for (std::size_t j = 0; j + 1 < polygon.size(); j += 4) {
        EXPECT_GE(polygon[j + 1], 205) << j;  // left on the +t side
        EXPECT_LE(polygon[j + 3], 205) << j;
    }
    EXPECT_EQ(polygon[0], 214);
    EXPECT_EQ(polygon[polygon.size() - 5], 399);  // the last record at the border
}

TEST(ArmOutline, LoopsThatCouldRunForEverEndWithDefinedCorners) {
    BeamStopScene scene;
    auto frame = sceneFrame(scene);
    // A radius below 4/3 pixel: no near end is ever narrow enough.
    const std::vector<int> tiny = frame->armQuadrilateral(214, 205, 399, 205, 0, 0.5f);
    EXPECT_EQ(tiny.size(), 8u);
    // A huge radius leaves the near end unmeasured: both corners on the axis.
    const std::vector<int> huge = frame->armQuadrilateral(214, 205, 399, 205, 0, 700);
    EXPECT_EQ(std::vector<int>(huge.begin(), huge.begin() + 4), (std::vector<int>{214, 205, 214, 205}));
    // The far end's limit is then 0, which no measured width meets.
    EXPECT_EQ(huge[4], 399);
    // Samples whose widths always jump past three times the last ones.
    const std::vector<int> polygon = frame->armPolygon(214, 205, 399, 205, 0, 0.01f);
    EXPECT_EQ(polygon.back(), -1);
    EXPECT_EQ(polygon.size() % 4, 1u);
    // A huge radius: no sample is ever accepted, and the half-widths it
    // keeps are pinned to the int range on the +t side (down).
    const std::vector<int> wide = frame->armPolygon(214, 205, 399, 205, 0, 1e30f);
    ASSERT_EQ(wide.size() % 4, 1u);
    EXPECT_EQ(wide.back(), -1);
    EXPECT_EQ(wide[1], INT_MAX);
    EXPECT_EQ(wide[3], INT_MIN);
    // A near end at the end of the int range: its axis point lies off the
    // frame, and the ray from it is refused.
    std::string message;
    stdoutOf([&] { message = thrownMessage([&] { frame->armPolygon(INT_MIN, INT_MIN, 399, 205, 0, 25); }); });
    EXPECT_EQ(message, "rayVariance: Unexpected step out of image");
}
