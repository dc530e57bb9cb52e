// Histogram, radial means, asymmetry and the resolution of a ring.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_frames.h"
#include "test_support.h"

namespace {

std::vector<int> histogramOf(KT::Kestrane& frame) {
    std::unique_ptr<int[]> bins(frame.histogram());
    return std::vector<int>(bins.get(), bins.get() + 17);
}

TEST(Histogram, BinIsTheNumberOfSignificantBitsOfTheLow16Bits) {
    auto frame = kt_analysis::frameOf(2, 2, {0, 1, 2, 3});
    std::vector<int> expected(17, 0);
    expected[0] = 1;
    expected[1] = 1;
    expected[2] = 2;
    EXPECT_EQ(histogramOf(*frame), expected);

    const struct {
        unsigned int value;
        int bin;
    } cases[] = {{0, 0},      {1, 1},      {3, 2},      {4, 3},      {32767, 15},     {32768, 16},
                 {65535, 16}, {65536, 0},  {65537, 1},  {70000, 13}, {4294967295u, 16}, {131072 + 256, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto one = kt_analysis::frameOf(1, 1, {c.value});
        std::vector<int> single(17, 0);
        single[static_cast<std::size_t>(c.bin)] = 1;
        EXPECT_EQ(histogramOf(*one), single);
    }
}

std::vector<float> radialOf(KT::Kestrane& frame, int bins) {
    std::unique_ptr<float[]> means(frame.radial(bins));
    return std::vector<float>(means.get(), means.get() + bins + 1);
}

TEST(Radial, OneRingOnFourByFour) {
    // Ring width 2 around (2, 2): the pixels nearer than 2 are columns and
    // rows 1 to 3; (0, 2) and (2, 0) lie at exactly 2 and so beyond.
    std::vector<unsigned int> pixels(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels[static_cast<std::size_t>(x + 4 * y)] = (x >= 1 && y >= 1) ? 10 : 65536 + 3;
    pixels[5] = 13;  // (1, 1): ring 0 now holds 8 x 10 + 13
    auto frame = kt_analysis::frameOf(4, 4, pixels);
    const std::vector<float> means = radialOf(*frame, 1);
    EXPECT_FLOAT_EQ(means[0], 93.0f / 9);
    EXPECT_FLOAT_EQ(means[1], 3.0f);  // only the low 16 bits count
}

TEST(Radial, SixteenRingsAndTheCornersBeyond) {
    const int n = 32;
    std::vector<unsigned int> pixels(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double d = std::hypot(x - 16.0, y - 16.0);
            pixels[static_cast<std::size_t>(x + n * y)] = d >= 16 ? 7 : 100 + static_cast<unsigned int>(d);
        }
    auto frame = kt_analysis::frameOf(n, n, pixels);
    std::unique_ptr<float[]> means(frame->radial());
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(means[k], 100.0f + k);
    }
    EXPECT_FLOAT_EQ(means[16], 7.0f);

    // No rings at all: one value, the mean of every pixel.
    auto small = kt_analysis::frameOf(2, 2, {1, 2, 3, 6});
    EXPECT_EQ(radialOf(*small, 0), std::vector<float>{3.0f});
    EXPECT_EQ(kt_test::thrownMessage([&] { small->radial(-1); }), "wrong number of bins");
    // Tables of 16 bytes a bin that no machine of ours holds are refused up front.
    EXPECT_EQ(kt_test::thrownMessage([&] { delete[] small->radial(2147483647); }), "error allocating radial tables");
}

// The rule as stated, pixel by pixel in row order, to check the run-wise
// sums against bit for bit.
std::vector<float> radialByPixel(int width, int height, int bins, const std::vector<unsigned int>& pixels) {
    std::vector<float> sums(static_cast<std::size_t>(bins) + 1, 0.0f), result(sums.size(), 0.0f);
    std::vector<long> counts(sums.size(), 0);
    const float w = static_cast<float>((width * 0.5) / bins);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::sqrt((x - width * 0.5) * (x - width * 0.5) + (y - height * 0.5) * (y - height * 0.5));
            const double ring = d * (1 / w);
            const std::size_t k = ring < bins ? static_cast<std::size_t>(ring) : static_cast<std::size_t>(bins);
            sums[k] += static_cast<float>(pixels[static_cast<std::size_t>(x + y * width)] & 0xFFFFu);
            ++counts[k];
        }
    for (std::size_t i = 0; i < sums.size(); ++i)
        result[i] = counts[i] ? sums[i] / static_cast<float>(counts[i]) : 0.0f;
    return result;
}

TEST(Radial, SameBitsAsThePixelByPixelRule) {
    // Large values make the single-precision sums round, so the order of
    // the additions shows in the result.
    std::mt19937 random(11);
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {2, 7}, {5, 3}, {31, 17}, {64, 64}, {100, 37}, {257, 300}};
    for (const auto& size : sizes)
        for (int bins : {0, 1, 3, 16, 50, 1000}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", bins " +
                         std::to_string(bins));
            std::vector<unsigned int> pixels(static_cast<std::size_t>(size.width) * size.height);
            for (unsigned int& v : pixels) v = random();
            auto frame = kt_analysis::frameOf(size.width, size.height, pixels);
            EXPECT_EQ(radialOf(*frame, bins), radialByPixel(size.width, size.height, bins, pixels));
        }
}

// The rule as stated, pixel by pixel, to check the row-wise sums against.
std::vector<float> asymmetryByPixel(int width, int height, const std::vector<unsigned int>& pixels) {
    std::vector<float> values;
    for (int i = 0; i < 18; ++i) {
        const double theta = i * std::atan(1.0) * 0.2222222222222222;
        double a = 0, b = 0;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const unsigned int v = pixels[static_cast<std::size_t>(c + r * width)];
                if (std::sin(theta) * (r - height / 2) + std::cos(theta) * (c - width / 2) > 0)
                    b += v;
                else
                    a += v;
            }
        values.push_back(static_cast<float>((b - a) / (a + b)));
    }
    return values;
}

TEST(Asymmetry, BrightBottomRow) {
    std::vector<unsigned int> pixels(16, 0);
    for (int x = 0; x < 4; ++x) pixels[static_cast<std::size_t>(12 + x)] = 1;
    auto frame = kt_analysis::frameOf(4, 4, pixels);
    std::unique_ptr<float[]> values(frame->asymmetry());
    EXPECT_FLOAT_EQ(values[0], -0.5f);
    EXPECT_FLOAT_EQ(values[9], 1.0f);
    EXPECT_EQ(std::vector<float>(values.get(), values.get() + 18), asymmetryByPixel(4, 4, pixels));
}

TEST(Asymmetry, AgreesWithThePixelRuleOnOddAndEvenSizes) {
    std::mt19937 random(17);
    const int sizes[][2] = {{7, 5}, {6, 6}, {1, 9}, {9, 1}, {13, 4}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        std::vector<unsigned int> pixels(static_cast<std::size_t>(size[0] * size[1]));
        for (unsigned int& v : pixels) v = random() % 5000;
        auto frame = kt_analysis::frameOf(size[0], size[1], pixels);
        std::unique_ptr<float[]> values(frame->asymmetry());
        EXPECT_EQ(std::vector<float>(values.get(), values.get() + 18), asymmetryByPixel(size[0], size[1], pixels));
    }
    // Whole 32-bit values count.
    auto bright = kt_analysis::frameOf(2, 1, {4000000000u, 0});
    std::unique_ptr<float[]> values(bright->asymmetry());
    EXPECT_FLOAT_EQ(values[0], -1.0f);  // cx = -1 and 0: both on the line or before it
}

TEST(FrameStatistics, FrameWithoutPixelsIsRefused) {
    KT::Kestrane frame;
    frame.setWidth(4);
    frame.setHeight(4);
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.histogram(); }), "image is NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.radial(); }), "image is NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.radial(3); }), "image is NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.asymmetry(); }), "image is NULL");

    // A height changed after the pixels were set: the buffer holds 4 x 4.
    auto taller = kt_analysis::constantFrame(4, 4, 1);
    taller->setHeight(40);
    EXPECT_EQ(kt_test::thrownMessage([&] { delete[] taller->histogram(); }), "wrong size");
    EXPECT_EQ(kt_test::thrownMessage([&] { delete[] taller->radial(); }), "wrong size");
    EXPECT_EQ(kt_test::thrownMessage([&] { delete[] taller->asymmetry(); }), "wrong size");
}

// A frame of size 0 gives the empty results whether or not it has a buffer:
// zero counts, zero means and 18 values 0 / 0.
TEST(FrameStatistics, FrameOfSizeZeroGivesEmptyResults) {
    KT::Kestrane fresh;  // no buffer, 0 x 0
    KT::Kestrane wide;   // no buffer, 5 x 0
    wide.setWidth(5);
    auto emptied = kt_analysis::constantFrame(2, 2, 7);  // a buffer, then 0 x 2
    emptied->setWidth(0);
    for (KT::Kestrane* frame : {&fresh, &wide, emptied.get()}) {
        std::unique_ptr<int[]> bins(frame->histogram());
        EXPECT_EQ(std::vector<int>(bins.get(), bins.get() + 17), std::vector<int>(17, 0));
        std::unique_ptr<float[]> rings(frame->radial(3));
        EXPECT_EQ(std::vector<float>(rings.get(), rings.get() + 4), std::vector<float>(4, 0.0f));
        std::unique_ptr<float[]> sides(frame->asymmetry());
        for (int i = 0; i < 18; ++i) EXPECT_TRUE(std::isnan(sides[i])) << i;
    }
}

TEST(Resolution, RingRadiusAndBack) {
    KT::Kestrane frame;
    frame.setWavelength(1.0f);
    frame.setDistance(100.0f);
    EXPECT_NEAR(frame.resolRingRadius(1.0f), 100 * std::tan(M_PI / 3), 1e-9);
    EXPECT_LT(frame.resolRingRadius(0.6f), 0.0);  // scattered beyond 90 degrees
    EXPECT_TRUE(std::isnan(frame.resolRingRadius(0.4f)));
    EXPECT_TRUE(std::isinf(frame.resolOnRadius(0.0f)));
    for (float d : {0.75f, 1.0f, 2.5f, 10.0f}) {
        SCOPED_TRACE(d);
        const double radius = frame.resolRingRadius(d);
        EXPECT_NEAR(frame.resolOnRadius(static_cast<float>(radius)), d, 1e-5 * d);
    }
    // The results are not rounded to single precision.
    frame.setWavelength(0.9795f);
    frame.setDistance(250.3f);
    const double radius = frame.resolRingRadius(2.1f);
    const double expected = 250.3f * std::tan(2 * std::asin(0.9795f / (2 * static_cast<double>(2.1f))));
    EXPECT_DOUBLE_EQ(radius, expected);
}

}  // namespace
