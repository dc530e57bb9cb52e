// Line profiles: the pixels sampled along a line, and the peaks on it.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/profile.h"
#include "memory_frames.h"
#include "test_support.h"

namespace {

using Pixel = std::pair<int, int>;

// A frame whose pixel (x, y) holds 1 + x + 100 y, so that the intensities
// of a profile name the pixels it sampled.
std::unique_ptr<KT::Kestrane> numberedFrame(int width, int height) {
    std::vector<unsigned int> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(x + width * y)] = 1 + x + 100 * y;
    return kt_analysis::frameOf(width, height, pixels);
}

std::vector<Pixel> sampledPixels(KT::Profile& profile) {
    std::vector<Pixel> pixels;
    for (int i = 0; i < profile.getLength(); ++i) {
        const int v = static_cast<int>(profile.getIntensities()[i]) - 1;
        pixels.emplace_back(v % 100, v / 100);
    }
    return pixels;
}

TEST(Profile, SamplesEachPixelOnceWithoutTheEndPixel) {
    auto frame = numberedFrame(12, 6);
    const struct {
        int fromX, fromY, toX, toY;
        std::vector<Pixel> pixels;
    } cases[] = {
        {0, 0, 10, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {0, 0, 3, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 3}}},
        {3, 4, 0, 0, {{3, 4}, {2, 3}, {2, 2}, {1, 2}, {1, 1}}},
        // Steps of 0.707 meet (1, 1) and (4, 4) twice; each is sampled once.
        {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {11, 5, 11, 2, {{11, 5}, {11, 4}, {11, 3}}},
        {4, 4, 4, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromX) + "," + std::to_string(c.fromY) + " -> " + std::to_string(c.toX) + "," +
                     std::to_string(c.toY));
        KT::Profile profile(frame.get(), c.fromX, c.fromY, c.toX, c.toY);
        EXPECT_EQ(profile.getLength(), static_cast<int>(c.pixels.size()));
        EXPECT_EQ(sampledPixels(profile), c.pixels);
        unsigned int largest = 0;
        for (const Pixel& p : c.pixels) largest = std::max(largest, 1u + p.first + 100u * p.second);
        EXPECT_EQ(profile.getMax(), largest);
    }
}

struct PeakCase {
    const char* what;
    std::vector<unsigned int> samples;
    std::vector<int> peakSamples;  // indInt of each peak found
};

TEST(Profile, PeakRule) {
    const PeakCase cases[] = {
        {"single peak", {0, 10, 50, 10, 0, 0}, {2}},
        {"flat top: its first sample", {0, 10, 10, 0}, {1}},
        {"higher peak within 5 samples removes both", {0, 20, 0, 0, 30, 0}, {}},
        {"lower peak within 5 samples is ignored", {0, 20, 0, 0, 15, 0}, {1}},
        {"5 samples apart: two peaks", {0, 20, 0, 0, 0, 0, 30, 0}, {1, 6}},
        {"not above maxValue / 8", {0, 100, 0, 5, 0}, {1}},
        {"exactly maxValue / 8 is not above", {0, 80, 0, 0, 0, 0, 10, 0}, {1}},
        {"rising to the end: no fall", {0, 10, 20}, {}},
        {"too short", {0, 10}, {}},
        // Differences are signed 32-bit: a jump of 2^31 or more counts as a fall.
        {"signed differences", {0, 3000000000u, 0}, {}},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.samples.size());
        auto frame = kt_analysis::frameOf(n, 1, c.samples);
        KT::Profile profile(frame.get(), 0, 0, n, 0);
        ASSERT_EQ(profile.getLength(), n);
        ASSERT_EQ(profile.getNPeaks(), static_cast<int>(c.peakSamples.size()));
        for (int i = 0; i < profile.getNPeaks(); ++i) {
            const ProfPeak* peak = profile.get(i);
            const int at = c.peakSamples[static_cast<std::size_t>(i)];
            EXPECT_EQ(peak->indInt, at);
            EXPECT_EQ(peak->posX, at);
            EXPECT_EQ(peak->posY, 0);
            EXPECT_EQ(peak->intensity, c.samples[static_cast<std::size_t>(at)]);
            // No detector geometry on this frame: no finite spacing.
            EXPECT_EQ(peak->distFromPrevious, 0);
        }
    }
}

TEST(Profile, SpacingThroughTheDetectorGeometry) {
    // Peaks at columns 30 and 70 of a row through the beam centre (5 mm, 0),
    // 2 mm either side of it, 100 mm from the crystal, wavelength 1.
    std::vector<unsigned int> row(101, 0);
    row[30] = row[70] = 100;
    auto frame = kt_analysis::frameOf(101, 1, row);
    frame->setPixelX(0.1f);
    frame->setPixelY(0.1f);
    frame->setBeamX(5.0f);
    frame->setBeamY(0.0f);
    frame->setDistance(100.0f);
    frame->setWavelength(1.0f);
    KT::Profile profile(frame.get(), 0, 0, 101, 0);
    ASSERT_EQ(profile.getNPeaks(), 2);
    EXPECT_EQ(profile.get(0)->distFromPrevious, 0);
    const int expected = static_cast<int>(1.0 / (2 * std::sin(std::atan(2.0 / 100))));  // 25.005...
    EXPECT_EQ(profile.get(1)->distFromPrevious, expected);

    std::unique_ptr<ProfPeak[]> copy(profile.getPeaks());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0].posX, 30);
    EXPECT_EQ(copy[1].posX, 70);
    EXPECT_EQ(copy[1].distFromPrevious, expected);
    EXPECT_NE(&copy[1], profile.get(1));
}

TEST(Profile, OffsetsAndEmptyProfiles) {
    auto frame = kt_analysis::frameOf(6, 1, {0, 10, 50, 10, 0, 0});
    KT::Profile profile(frame.get(), 0, 0, 6, 0);
    ASSERT_EQ(profile.getNPeaks(), 1);
    EXPECT_EQ(profile.get(0)->intensity, 50u);
    for (int offset : {-1, 1, 2, 1000}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(kt_test::thrownMessage([&] { profile.get(offset); }), "Profile: offset greater than length");
    }

    KT::Profile empty;
    EXPECT_EQ(empty.getNPeaks(), 0);
    EXPECT_EQ(empty.getLength(), 0);
    EXPECT_EQ(empty.getMax(), 0u);
    EXPECT_EQ(empty.getIntensities(), nullptr);
    EXPECT_EQ(empty.getPeaks(), nullptr);
    EXPECT_EQ(kt_test::thrownMessage([&] { empty.get(0); }), "Profile: offset greater than length");
}

TEST(Profile, PeaksCarryOverToTheNextLine) {
    auto first = kt_analysis::frameOf(9, 1, {0, 0, 0, 0, 0, 0, 0, 50, 0});
    auto lower = kt_analysis::frameOf(3, 1, {0, 40, 0});
    auto higher = kt_analysis::frameOf(3, 1, {0, 60, 0});

    // The candidate at sample 1 is "within 5 samples" of the peak at 7.
    KT::Profile profile(first.get(), 0, 0, 9, 0);
    profile.loadProfile(lower.get(), 0, 0, 3, 0);
    EXPECT_EQ(profile.getNPeaks(), 1);
    EXPECT_EQ(profile.getLength(), 3);
    profile.loadProfile(higher.get(), 0, 0, 3, 0);
    EXPECT_EQ(profile.getNPeaks(), 0);

    // constructor() starts a fresh list; the arrays go, the length stays.
    profile.loadProfile(first.get(), 0, 0, 9, 0);
    ASSERT_EQ(profile.getNPeaks(), 1);
    profile.constructor();
    EXPECT_EQ(profile.getNPeaks(), 0);
    EXPECT_EQ(profile.getIntensities(), nullptr);
    EXPECT_EQ(profile.getLength(), 9);
    profile.constructor(higher.get(), 0, 0, 3, 0);
    EXPECT_EQ(profile.getNPeaks(), 1);
    EXPECT_EQ(profile.get(0)->intensity, 60u);
    profile.destructor();
    EXPECT_EQ(profile.getNPeaks(), 1);
}

TEST(Profile, LineLeavingTheFrame) {
    auto frame = numberedFrame(5, 2);
    auto peaked = kt_analysis::frameOf(5, 1, {0, 9, 0, 0, 0});
    KT::Profile profile(peaked.get(), 0, 0, 5, 0);
    ASSERT_EQ(profile.getNPeaks(), 1);

    // The samples inside the frame are kept, the peaks are left alone.
    EXPECT_EQ(kt_test::thrownMessage([&] { profile.loadProfile(frame.get(), 2, 1, 12, 1); }),
              "getPixelAt: Wrong coordinates");
    EXPECT_EQ(sampledPixels(profile), (std::vector<Pixel>{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(profile.getNPeaks(), 1);

    const struct {
        int fromX, fromY, toX, toY;
    } outside[] = {{-1, 0, 3, 0}, {0, 0, 0, -3}, {0, 5, 0, 0}, {4, 0, 2147483647, 0},
                   {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}};
    for (const auto& o : outside) {
        SCOPED_TRACE(std::to_string(o.fromX) + "," + std::to_string(o.fromY));
        EXPECT_EQ(kt_test::thrownMessage([&] { profile.loadProfile(frame.get(), o.fromX, o.fromY, o.toX, o.toY); }),
                  "getPixelAt: Wrong coordinates");
        EXPECT_LE(profile.getLength(), 1);
    }

    // On a frame one column wide a step off the side has the index of the
    // pixel before it; it still ends the line, however long.
    auto column = numberedFrame(1, 4);
    EXPECT_EQ(kt_test::thrownMessage([&] { profile.loadProfile(column.get(), 0, 0, -2147483647 - 1, 2147483647); }),
              "getPixelAt: Wrong coordinates");
    EXPECT_EQ(sampledPixels(profile), (std::vector<Pixel>{{0, 0}}));

    KT::Kestrane sizeOnly;
    sizeOnly.setWidth(4);
    sizeOnly.setHeight(4);
    EXPECT_EQ(kt_test::thrownMessage([&] { profile.loadProfile(&sizeOnly, 0, 0, 3, 0); }), "image is NULL");
    EXPECT_EQ(profile.getLength(), 0);
}

TEST(Profile, FrameResizedPastItsBufferIsRefusedAtOnce) {
    // setWidth and setHeight change the size, not the buffer; the line would
    // otherwise be walked over the raised size.
    const int big = 2147483647;
    const struct {
        const char* what;
        int width, height;
        int toX, toY;
    } cases[] = {
        {"width raised", big, 2, big, 0},
        {"height raised", 5, big, 0, big},
        {"one column more", 6, 2, 3, 0},
    };
    auto peaked = kt_analysis::frameOf(5, 1, {0, 9, 0, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KT::Profile profile(peaked.get(), 0, 0, 5, 0);
        auto frame = numberedFrame(5, 2);
        frame->setWidth(c.width);
        frame->setHeight(c.height);
        EXPECT_EQ(kt_test::thrownMessage([&] { profile.loadProfile(frame.get(), 0, 0, c.toX, c.toY); }), "wrong size");
        // The profile is left as it was.
        EXPECT_EQ(profile.getLength(), 5);
        EXPECT_EQ(profile.getMax(), 9u);
        EXPECT_EQ(profile.getNPeaks(), 1);
        EXPECT_EQ(kt_test::thrownMessage([&] { KT::Profile fresh(frame.get(), 0, 0, c.toX, c.toY); }), "wrong size");
    }

    // A size without any buffer fails as its first sample would.
    KT::Kestrane sizeOnly;
    sizeOnly.setWidth(big);
    sizeOnly.setHeight(big);
    EXPECT_EQ(kt_test::thrownMessage([&] { KT::Profile fresh(&sizeOnly, 0, 0, big, big); }), "image is NULL");
}

TEST(Profile, NullFrameIsRefused) {
    EXPECT_EQ(kt_test::thrownMessage([] { KT::Profile profile(nullptr, 0, 0, 3, 0); }), "Profile: frame is NULL");
    KT::Profile profile;
    EXPECT_EQ(kt_test::thrownMessage([&] { profile.loadProfile(nullptr, 0, 0, 3, 0); }), "Profile: frame is NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { profile.constructor(nullptr, 0, 0, 3, 0); }), "Profile: frame is NULL");
}

}  // namespace
