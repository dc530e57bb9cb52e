// Whole-factor scaling, the two grey mappings and the inversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "analysis/scaling.h"
#include "test_support.h"

namespace {

using Pixels = std::vector<unsigned int>;
using Bytes = std::vector<unsigned char>;

const unsigned int kUntouched = 0xDEADBEEF;

TEST(Scaling, EnlargeReplicatesEachPixelAsABlock) {
    Pixels in = {5, 7};
    Pixels out(8, kUntouched);
    KT::enlargeImage(in.data(), 2, 1, 2, out.data());
    EXPECT_EQ(out, (Pixels{5, 5, 7, 7, 5, 5, 7, 7}));

    // A 2 x 2 buffer by 3: pixel (x', y') comes from (x' / 3, y' / 3).
    Pixels square = {1, 2, 3, 4};
    Pixels big(36, kUntouched);
    KT::enlargeImage(square.data(), 2, 2, 3, big.data());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(big[x + 6 * y], square[x / 3 + 2 * (y / 3)]) << x << "," << y;
}

TEST(Scaling, ReduceTakesBlockMeansAndDropsTheRemainder) {
    // 5 x 3: two 2 x 2 blocks; the fifth column and the third row take no part.
    Pixels in = {1, 2, 10, 20, 1000,  //
                 2, 2, 30, 41, 1000,  //
                 999, 999, 999, 999, 999};
    Pixels out(3, kUntouched);
    KT::reduceImage(in.data(), 5, 3, 2, out.data());
    EXPECT_EQ(out, (Pixels{1, 25, kUntouched}));  // 7 / 4 and 101 / 4, remainders dropped

    // Narrower than the factor: nothing written, no failure.
    Pixels tall(30, 9);
    Pixels none(4, kUntouched);
    KT::reduceImage(tall.data(), 3, 10, 4, none.data());
    EXPECT_EQ(none, Pixels(4, kUntouched));
}

TEST(Scaling, ReduceKeepsTheTrueMeanOfBrightBlocks) {
    // Block sums far beyond 32 bits still give the block's mean.
    Pixels in = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x80000000u,  //
                 0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x80000001u};
    Pixels out(2, kUntouched);
    KT::reduceImage(in.data(), 4, 2, 2, out.data());
    EXPECT_EQ(out, (Pixels{0xFFFFFFFFu, 0x80000000u}));
}

TEST(Scaling, ZoomOfOneOrLessCopiesTheBuffer) {
    Pixels in = {3, 1, 4, 1, 5, 9};
    for (int zoom : {1, 0, -3}) {
        Pixels enlarged(6, kUntouched), reduced(6, kUntouched);
        KT::enlargeImage(in.data(), 3, 2, zoom, enlarged.data());
        KT::reduceImage(in.data(), 3, 2, zoom, reduced.data());
        EXPECT_EQ(enlarged, in) << zoom;
        EXPECT_EQ(reduced, in) << zoom;
    }
}

TEST(Scaling, ChecksComeFirstInTheirOrderAndWriteNothing) {
    unsigned int pixels[4] = {1, 2, 3, 4};
    unsigned int out[16];
    unsigned char grey[4] = {7, 7, 7, 7};
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"enlarge null original", [&] { KT::enlargeImage(nullptr, 2, 2, 2, out); }, "original image NULL"},
        {"enlarge null both, bad size", [&] { KT::enlargeImage(nullptr, 0, 2, 2, nullptr); }, "original image NULL"},
        {"enlarge null copy", [&] { KT::enlargeImage(pixels, 0, 2, 2, nullptr); }, "copy image NULL"},
        {"enlarge width 0", [&] { KT::enlargeImage(pixels, 0, 2, 2, out); }, "wrong size"},
        {"enlarge height -1", [&] { KT::enlargeImage(pixels, 2, -1, 1, out); }, "wrong size"},
        {"reduce null original", [&] { KT::reduceImage(nullptr, 2, 2, 2, out); }, "original image NULL"},
        {"reduce null copy", [&] { KT::reduceImage(pixels, 2, 2, 2, nullptr); }, "copy image NULL"},
        {"reduce height 0", [&] { KT::reduceImage(pixels, 2, 0, 2, out); }, "wrong size"},
        {"downSample null original", [&] { KT::downSample(nullptr, 2, 2, true, grey); }, "original image NULL"},
        {"downSample null copy", [&] { KT::downSample(pixels, 0, 2, true, nullptr); }, "copy image NULL"},
        {"downSample height 0", [&] { KT::downSample(pixels, 2, 0, false, grey); }, "wrong image size"},
        {"downSample width -2", [&] { KT::downSample(pixels, -2, 2, true, grey); }, "wrong image size"},
        {"invert null", [&] { KT::invertImage(nullptr, 0, 2); }, "NULL image"},
        {"invert width 0", [&] { KT::invertImage(grey, 0, 2); }, "wrong size"},
        {"invert height -5", [&] { KT::invertImage(grey, 2, -5); }, "wrong size"},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(out), std::end(out), kUntouched);
        EXPECT_EQ(kt_test::thrownMessage(c.call), c.message) << c.what;
        EXPECT_EQ(out[0], kUntouched) << c.what;
        EXPECT_EQ(grey[0], 7) << c.what;
    }
}

struct GreyCase {
    const char* what;
    Pixels in;
    bool optimise;
    Bytes expected;
};

TEST(Scaling, DownSampleMapsToGrey) {
    Pixels twenty(20, 1u << 27), thirty(30, 1u << 27), brightest(30, 0xFFFFFFFFu);
    Pixels lowMean = thirty;
    lowMean.resize(1030, 0);
    Bytes lowMeanTail(1000, 0);
    lowMeanTail.push_back(200);
    auto with = [](Pixels head, Pixels tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // n bright pixels (grey 255), then the levels of the tail.
    auto greyOf = [](std::size_t n, Bytes tail) {
        // Appended one by one: GCC 12 at -O3 misreads a range insert here
        // as a copy out of bounds (-Warray-bounds).
        Bytes all(n, 255);
        for (unsigned char level : tail) all.push_back(level);
        return all;
    };
    const GreyCase cases[] = {
        // Relative to four times the mean.
        {"mean 10, scale 40", {0, 10, 10, 20}, true, {0, 63, 63, 127}},
        {"clipped mean 16384", {40000, 0}, true, {155, 0}},
        {"all zero", {0, 0, 0}, true, {0, 0, 0}},
        {"above four times the mean", {0, 0, 0, 0, 0, 0, 0, 10, 90}, true, {0, 0, 0, 0, 0, 0, 0, 57, 255}},
        {"far above, clipped in the mean", {0xFFFFFFFFu, 0, 0, 8192}, true, {255, 0, 0, 51}},
        {"up to exactly the scale", {0, 1, 3, 4, 0, 0, 0, 0}, true, {0, 63, 191, 255, 0, 0, 0, 0}},
        // Power-of-two shift.
        {"shift 0", {0, 100, 300, 255}, false, {0, 100, 255, 255}},
        // The exponent climbs one step per bright pixel: 20 pixels of 2^27
        // lift it to 21 only (shift 0), 30 of them to 26 (shift 2).
        {"exponent lags the bright pixels", with(twenty, {200}), false, greyOf(20, {200})},
        {"shift 2", with(thirty, {200, 1000, 1023, 1024}), false, greyOf(30, {50, 250, 255, 255})},
        // A mean below 2^(e - 3) lowers the exponent again: 26 down to 24.
        {"low mean lowers the exponent", with(lowMean, {200}), false, greyOf(30, lowMeanTail)},
        // Pixels of 2^31 and more compare as unsigned: exponent 31, shift 7.
        {"unsigned, shift 7", with(brightest, {6400, 12799, 32767}), false, greyOf(30, {50, 99, 255})},
    };
    for (const GreyCase& c : cases) {
        Bytes out(c.in.size(), 7);
        KT::downSample(const_cast<unsigned int*>(c.in.data()), static_cast<int>(c.in.size()), 1, c.optimise, out.data());
        EXPECT_EQ(out, c.expected) << c.what;
        // The JPEG writer's mapping, with its table, gives the negative of
        // the same levels.
        Bytes inverted(c.in.size(), 7);
        KT::GreyMapping(c.in.data(), c.in.size(), c.optimise, true, true).apply(c.in.data(), c.in.size(), inverted.data());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(inverted[i], 255 - c.expected[i]) << c.what << " " << i;
    }
}

TEST(Scaling, RowByRowNegativeMatchesDownSampleThenInvert) {
    std::mt19937 random(17);
    // Rows of 79: the mapping takes pixels four at a time, and three are left.
    const int width = 79, height = 50;
    for (int round = 0; round < 6; ++round) {
        // Backgrounds of several levels, with a few very bright pixels.
        const unsigned int level = 1u << (2 * round + 1);
        Pixels in(static_cast<std::size_t>(width) * height);
        for (auto& v : in) v = random() % (2 * level + 1);
        for (int i = 0; i < 20; ++i) in[random() % in.size()] = random();
        for (bool optimise : {true, false}) {
            Bytes twoPass(in.size()), byRows(in.size());
            KT::downSample(in.data(), width, height, optimise, twoPass.data());
            KT::invertImage(twoPass.data(), width, height);
            const KT::GreyMapping mapping(in.data(), in.size(), optimise, true, true);
            for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
                mapping.apply(in.data() + width * y, width, byRows.data() + width * y);
            EXPECT_EQ(byRows, twoPass) << "level " << level << " optimise " << optimise;
        }
    }
}

TEST(Scaling, InvertGivesTheNegative) {
    Bytes grey = {0, 255, 100};
    KT::invertImage(grey.data(), 3, 1);
    EXPECT_EQ(grey, (Bytes{255, 0, 155}));
}

}  // namespace
