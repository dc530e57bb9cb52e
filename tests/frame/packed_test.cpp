// Decoding of packed images: block headers, bit widths, the predictions and
// the search for the size line.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/packed.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/stdio_file.h"

using kt_fixtures::PackedBits;
using kt_test::File;
using kt_test::fileOf;

namespace {

std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<unsigned char> text(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Decodes a section with both predictions; answers {16-bit, 32-bit} values.
std::pair<std::vector<short>, std::vector<int>> decodeBoth(const std::vector<unsigned char>& file, std::size_t n) {
    std::vector<short> v16(n, 0x55);
    std::vector<int> v32(n, 0x55);
    File a = fileOf(file), b = fileOf(file);
    EXPECT_EQ(1, KT::readPackedImage16(a.get(), v16.data(), n));
    EXPECT_EQ(1, KT::readPackedImage32(b.get(), v32.data(), n));
    return {v16, v32};
}

}  // namespace

TEST(PackedImage, PredictionsOfASmallImage) {
    struct Case {
        const char* name;
        int x, y;
        std::vector<std::int32_t> differences;
        std::vector<int> expected;
    } cases[] = {
        // pixel 2 starts row 2 and uses its left neighbour; pixel 3 the mean
        // (7 + 5 + 6 + 7 + 2) / 4 = 6, plus 1.
        {"2x2", 2, 2, {5, 1, 1, 1}, {5, 6, 7, 7}},
        // neighbours -3 (left), -3 (upper left), -3 (upper), -4 (upper right):
        // (-13 + 2) / 4 truncates to -2, not -3.
        {"negative mean", 3, 2, {-3, 0, -1, 1, 0, 0}, {-3, -3, -4, -3, -2, -2}},
        // at the end of a row the upper right neighbour is the first pixel
        // of the current row: (4 + 1 + 2 + 4 + 2) / 4 = 3.
        {"row wrap", 2, 3, {1, 1, 2, 0, 0, 0}, {1, 2, 4, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        PackedBits bits;
        bits.block(3, 1, std::vector<std::int32_t>(c.differences.begin(), c.differences.end()));
        auto got = decodeBoth(kt_fixtures::packedSection(c.x, c.y, bits.bytes()), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(c.expected[i], got.first[i]) << c.name << " 16-bit pixel " << i;
            EXPECT_EQ(c.expected[i], got.second[i]) << c.name << " 32-bit pixel " << i;
        }
    }
}

TEST(PackedImage, SixteenBitNeighboursAreSigned) {
    // 32767 + 1 wraps to -32768 in 16 bits; the mean of pixel 3 is then
    // (-32768 * 3 + 32767 + 2) / 4 = -16383 (49153 as unsigned 16-bit),
    // while 32-bit prediction keeps 32768 throughout.
    PackedBits bits;
    bits.block(2, 6, {32767, 1, 0, 0});
    auto got = decodeBoth(kt_fixtures::packedSection(2, 2, bits.bytes()), 4);
    EXPECT_EQ((std::vector<short>{32767, -32768, -32768, -16383}), got.first);
    EXPECT_EQ((std::vector<int>{32767, 32768, 32768, 32768}), got.second);
}

TEST(PackedImage, BlockWidthsAndFields) {
    // A header 0b000_111: 128 differences of width 0 that take no bits; the
    // next block's header follows at once.
    PackedBits zeros;
    zeros.block(7, 0, {});
    zeros.block(0, 1, {3});
    std::vector<int> v(129, 9);
    File f = fileOf(kt_fixtures::packedSection(129, 1, zeros.bytes()));
    KT::readPackedImage32(f.get(), v.data(), v.size());
    for (int i = 0; i < 128; ++i) ASSERT_EQ(0, v[i]) << i;
    EXPECT_EQ(3, v[128]);

    // Full 32-bit fields, positive and negative, each followed by a 4-bit
    // block that must start right after it; then every other width.
    PackedBits wide;
    wide.block(0, 7, {2147483647});
    wide.block(0, 1, {-1});
    wide.block(0, 7, {-2147483647});
    wide.block(1, 2, {-16, 15});
    wide.block(0, 3, {31});
    wide.block(0, 4, {-64});
    wide.block(0, 5, {127});
    wide.block(0, 6, {-32768});
    File g = fileOf(kt_fixtures::packedSection(9, 1, wide.bytes()));
    std::vector<int> w(9);
    KT::readPackedImage32(g.get(), w.data(), w.size());
    const int expected[9] = {2147483647, 2147483646, -1, -17, -2, 29, -35, 92, -32676};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(expected[i], w[i]) << i;
}

TEST(PackedImage, DecodingStopsAtThePixelsOrTheBuffer) {
    // The last block promises four differences for three pixels.
    PackedBits bits;
    bits.block(2, 1, {1, 1, 1, 7});
    bits.block(0, 1, {5});
    std::vector<int> v(4, -99);
    File f = fileOf(kt_fixtures::packedSection(3, 1, bits.bytes()));
    KT::readPackedImage32(f.get(), v.data(), 4);
    EXPECT_EQ((std::vector<int>{1, 2, 3, -99}), v);

    // A size line naming more pixels than the buffer holds writes only the
    // buffer's capacity.
    std::vector<short> s(8, -99);
    File g = fileOf(kt_fixtures::packedSection(100, 100, bits.bytes()));
    KT::readPackedImage16(g.get(), s.data(), 5);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(-99, s[i]);
}

TEST(PackedImage, StreamEndingEarlyReadsAllOneBits) {
    // No data after the line: the header is 0b111_111 (128 fields of 32
    // bits), every field -1.
    std::vector<int> v(3);
    File f = fileOf(kt_fixtures::packedSection(3, 1, {}));
    KT::readPackedImage32(f.get(), v.data(), 3);
    EXPECT_EQ((std::vector<int>{-1, -2, -3}), v);
}

TEST(PackedImage, FindingTheSizeLine) {
    PackedBits bits;
    bits.block(1, 1, {4, 1});
    const std::vector<unsigned char> section = kt_fixtures::packedSection(2, 1, bits.bytes());
    const std::vector<int> expected{4, 5};
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
    } cases[] = {
        {"at the start", std::vector<unsigned char>(section.begin() + 1, section.end())},
        {"after text", text("mar research\nEND OF HEADER\n") + section},
        {"after a line of more than 511 bytes", text(std::string(1500, 'a') + "\n") + section},
        {"after binary bytes", std::vector<unsigned char>{0, 1, 2, 0xff, 0, '\n', 0} + section},
        {"after a line naming an empty image", text("\nCCP4 packed image, X: 0000, Y: 0004\n") + section},
        {"with five digits in a lower line", text("CCP4 packed image, X: 00002, Y: 0001\n") + section},
        {"after a line with one number", text("\nCCP4 packed image, X: 0002, Y: \n") + section},
        {"the Quillon line", kt_fixtures::packedSection(2, 1, bits.bytes(), kt_fixtures::kQuillonLine)},
        {"the Quillon line after an empty one",
         text("\nQuillon packed image, X: 0000, Y: 0004\n") +
             kt_fixtures::packedSection(2, 1, bits.bytes(), kt_fixtures::kQuillonLine)},
    };
    for (const Case& c : cases) {
        auto got = decodeBoth(c.file, 2);
        EXPECT_EQ(expected, got.second) << c.name;
        EXPECT_EQ(4, got.first[0]) << c.name;
        EXPECT_EQ(5, got.first[1]) << c.name;
    }
}

TEST(PackedImage, FilesWithoutAUsableLineLeaveTheBuffer) {
    const std::vector<std::vector<unsigned char>> files = {
        {},
        text("no packed image here\n"),
        text(std::string(3000, 'Q')),
        text("\nCCP4 packed image, X: 0000, Y: 0000\n") + std::vector<unsigned char>(50, 0xff),
        text("\nccp4 packed image, X: 0002, Y: 0002\n") + std::vector<unsigned char>(50, 0xff),
        // The size line must end with a line feed: not at the end of the
        // file, nor in a piece of a line longer than 511 bytes.
        text("\nCCP4 packed image, X: 0002, Y: 0002"),
        text("\nCCP4 packed image, X: 0002, Y: 0002" + std::string(600, 'z')),
        text("\nQuillon packed image, X: 0002, Y: 0002" + std::string(600, 'z')),
        // Negative sizes decode nothing rather than index before the buffer.
        text("\nCCP4 packed image, X: -003, Y: -004\n") + std::vector<unsigned char>(50, 0xff),
    };
    for (std::size_t k = 0; k < files.size(); ++k) {
        auto got = decodeBoth(files[k], 4);
        EXPECT_EQ(std::vector<int>(4, 0x55), got.second) << k;
        EXPECT_EQ(std::vector<short>(4, 0x55), got.first) << k;
    }
    EXPECT_EQ(0, KT::readPackedImage16(nullptr, nullptr, 0));
    EXPECT_EQ(0, KT::readPackedImage32(nullptr, nullptr, 0));
}

TEST(PackedImage, RoundTripThroughThePacker) {
    // A non-square frame with values beyond 16 bits (32-bit prediction) and a
    // square one with values above 32767 (16-bit prediction: they come back
    // as their 16-bit pattern).
    const int x = 7, y = 5;
    std::vector<std::int64_t> pixels(x * y);
    for (int i = 0; i < x * y; ++i) pixels[i] = (i * 7919) % 100000 + (i == 17 ? 2000000000 : 0);
    std::vector<int> v(x * y);
    File f = fileOf(kt_fixtures::packImage(pixels, x, y, false));
    KT::readPackedImage32(f.get(), v.data(), v.size());
    for (int i = 0; i < x * y; ++i) ASSERT_EQ(pixels[i], v[i]) << i;

    std::vector<std::int64_t> square(36);
    for (int i = 0; i < 36; ++i) square[i] = (i * 4099) % 65536;
    square[5] = 40000;
    std::vector<short> s(36);
    File g = fileOf(kt_fixtures::packImage(square, 6, 6, true));
    KT::readPackedImage16(g.get(), s.data(), s.size());
    for (int i = 0; i < 36; ++i) ASSERT_EQ(static_cast<std::uint16_t>(square[i]), static_cast<std::uint16_t>(s[i])) << i;

    // unpackImage decodes from the current position.
    std::vector<unsigned char> stream = kt_fixtures::packDifferences(kt_fixtures::packedDifferences(pixels, x, y, false));
    File h = fileOf(text("xyz") + stream);
    std::fseek(h.get(), 3, SEEK_SET);
    std::vector<int> u(x * y);
    KT::unpackImage32(h.get(), x, y, u.data(), u.size());
    for (int i = 0; i < x * y; ++i) ASSERT_EQ(pixels[i], u[i]) << i;
}
