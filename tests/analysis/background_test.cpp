// Corner background and the gain estimate.
#include <cmath>
#include <ctime>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_frames.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Runs corner() and returns the plain string it throws, or "no throw".
std::string cornerThrow(KT::Kestrane& frame) {
    try {
        frame.corner();
    } catch (char* text) {
        return text;
    }
    return "no throw";
}

TEST(Corner, CornerRegionsDecide) {
    // A round active area inside a square frame: the ring through the
    // corner regions reads 0.
    const int n = 64;
    std::vector<unsigned int> disc(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) disc[static_cast<std::size_t>(x + n * y)] = std::hypot(x - 32, y - 32) < 30 ? 500 : 0;
    EXPECT_EQ(kt_analysis::frameOf(n, n, disc)->corner(), 0);
    EXPECT_EQ(kt_analysis::constantFrame(n, n, 1)->corner(), 1);

    // Wide and tall frames: only the samples inside both sides are counted,
    // so a frame of ones still averages 1.
    EXPECT_EQ(kt_analysis::constantFrame(100, 10, 1)->corner(), 1);
    EXPECT_EQ(kt_analysis::constantFrame(10, 100, 1)->corner(), 1);
    // Large values are summed without wrap-around.
    EXPECT_EQ(kt_analysis::constantFrame(64, 64, 4294967295u)->corner(), 1);
}

TEST(Corner, FailuresThrowPlainStrings) {
    KT::Kestrane empty;
    CaptureStderr();
    EXPECT_EQ(cornerThrow(empty), "Image is NULL");
    EXPECT_EQ(GetCapturedStderr(), "Image NULL\n");

    // Pixels, but a width that leaves no sample inside.
    auto frame = kt_analysis::constantFrame(4, 4, 1);
    frame->setWidth(0);
    CaptureStderr();
    EXPECT_EQ(cornerThrow(*frame), "Error in computing background!");
    EXPECT_EQ(GetCapturedStderr(), "Error compting background\n");

    // A size changed after the pixels were set names rows the buffer does
    // not hold.
    auto taller = kt_analysis::constantFrame(40, 4, 1);
    taller->setHeight(40);
    CaptureStderr();
    EXPECT_EQ(cornerThrow(*taller), "Error in computing background!");
    EXPECT_EQ(GetCapturedStderr(), "Error compting background\n");
}

// Most boxes of a constant frame pass the flatness test only through the
// wrapped 32-bit plane-fit sums (exact sums would reject them all).
TEST(Gain, ConstantFrameHasNoDispersion) {
    auto frame = kt_analysis::constantFrame(64, 64, 1000);
    CaptureStdout();
    EXPECT_EQ(frame->gain(), 0.0);
    EXPECT_EQ(GetCapturedStdout(), "");
    // The first accepted box wins; every box lies inside the frame.
    EXPECT_GE(frame->gainX(), 0);
    EXPECT_LT(frame->gainX(), 34);
    EXPECT_GE(frame->gainY(), 0);
    EXPECT_LT(frame->gainY(), 34);
}

TEST(Gain, ReseededAtEveryCall) {
    // On a constant frame the first accepted box wins, so two calls within
    // one second report the same box; one that went on drawing from the
    // generator without reseeding would most likely not.
    auto frame = kt_analysis::constantFrame(400, 400, 1000);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        std::vector<std::pair<int, int>> boxes;
        for (int call = 0; call < 3; ++call) {
            ASSERT_EQ(frame->gain(), 0.0);
            boxes.emplace_back(frame->gainX(), frame->gainY());
        }
        if (std::time(nullptr) != before) continue;  // the second changed in between
        EXPECT_EQ(boxes[1], boxes[0]);
        EXPECT_EQ(boxes[2], boxes[0]);
        return;
    }
}

TEST(Gain, NoUsableBoxGivesMinusOne) {
    const std::string lowLines =
        "Plane fitting failed 0 times\n"
        "Pixel count was too low 4001 times\n"
        "impossible to find a proper area to estimate gain!\n";
    const struct {
        const char* what;
        int width, height;
        unsigned int value;
        std::string output;
    } cases[] = {
        {"below 100", 64, 64, 99, lowLines},
        {"only the low 16 bits count", 64, 48, 65536 + 50, lowLines},
        {"too narrow", 30, 64, 1000,
         "Image is too small (30 x 64) to estimate gain: it needs more than 30 pixels in width and height\n"
         "impossible to find a proper area to estimate gain!\n"},
        {"too low", 64, 1, 1000,
         "Image is too small (64 x 1) to estimate gain: it needs more than 30 pixels in width and height\n"
         "impossible to find a proper area to estimate gain!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = kt_analysis::constantFrame(c.width, c.height, c.value);
        KT::KestraneTestAccess::gainXValue(*frame) = 7;
        KT::KestraneTestAccess::gainYValue(*frame) = 9;
        CaptureStdout();
        EXPECT_EQ(frame->gain(), -1.0);
        EXPECT_EQ(GetCapturedStdout(), c.output);
        EXPECT_EQ(frame->gainX(), 7);
        EXPECT_EQ(frame->gainY(), 9);
    }
}

TEST(Gain, FrameWithoutPixels) {
    KT::Kestrane frame;
    frame.setWidth(100);
    frame.setHeight(100);
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.gain(); }), "Image has not been loaded");

    auto taller = kt_analysis::constantFrame(64, 4, 1000);
    taller->setHeight(64);
    EXPECT_EQ(kt_test::thrownMessage([&] { taller->gain(); }), "wrong size");
}

TEST(Gain, NoisyFlatFrameGivesItsIndexOfDispersion) {
    // Values alternate 900 and 1100 in a checkerboard: every box has mean
    // 1000 and variance 10000, an index of dispersion of 10.
    const int n = 80;
    std::vector<unsigned int> pixels(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) pixels[static_cast<std::size_t>(x + n * y)] = (x + y) % 2 ? 1100 : 900;
    auto frame = kt_analysis::frameOf(n, n, pixels);
    CaptureStdout();
    EXPECT_NEAR(frame->gain(), 10.0, 1e-9);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(Gain, BestBoxIsRecorded) {
    // Columns 0 to 49 alternate 900 and 1100, columns 50 to 99 hold 1000:
    // only boxes starting at column 50 or later have no dispersion at all.
    const int w = 100, h = 64;
    std::vector<unsigned int> pixels(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(x + w * y)] = x >= 50 ? 1000 : (x + y) % 2 ? 1100 : 900;
    auto frame = kt_analysis::frameOf(w, h, pixels);
    EXPECT_EQ(frame->gain(), 0.0);
    EXPECT_GE(frame->gainX(), 50);
    EXPECT_LT(frame->gainX(), 70);
    EXPECT_GE(frame->gainY(), 0);
    EXPECT_LT(frame->gainY(), 34);
}

}  // namespace
