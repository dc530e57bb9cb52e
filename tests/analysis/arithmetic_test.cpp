// Pixel-by-pixel min, max, diff and sum of two frames.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/smv_writer.h"
#include "memory_frames.h"
#include "test_support.h"

namespace {

using Operation = void (KT::Kestrane::*)(KT::Kestrane*);

// Runs the in-place min, max, diff and sum on small frames and checks the pixels left in the
// calling frame. The operations are held as member pointers, so one loop can drive all four over
// the same operands. Around the arithmetic the tests follow the original-image flag: a completed
// operation clears it on the calling frame, while a refused one leaves flag and pixels as they
// were.
const std::vector<unsigned int> left = {3, 4294967295u, 0, 7, 2147483648u};
const std::vector<unsigned int> right = {5, 1, 4294967295u, 7, 2147483648u};

struct ArithmeticCase {
    const char* name;
    Operation op;
    std::vector<unsigned int> expected;
};

// The expected values show wrap-around: 3 - 5 is 4294967294, 0 - 4294967295 is 1, and 2147483648 +
// 2147483648 is 0. A signed comparison would fail min and max, as it would put 4294967295 below 1.
TEST(FrameArithmetic, UnsignedAndModulo2To32) {
    const ArithmeticCase cases[] = {
        {"min", &KT::Kestrane::min, {3, 1, 0, 7, 2147483648u}},
        {"max", &KT::Kestrane::max, {5, 4294967295u, 4294967295u, 7, 2147483648u}},
        {"diff", &KT::Kestrane::diff, {4294967294u, 4294967294u, 1, 0, 0}},
        {"sum", &KT::Kestrane::sum, {8, 0, 4294967295u, 14, 0}},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = kt_analysis::frameOf(5, 1, left);
        auto b = kt_analysis::frameOf(5, 1, right);
        // Set by hand so that the later check shows the operation clearing it.
        KT::KestraneTestAccess::originalImg(*a) = true;
        ((*a).*c.op)(b.get());
        EXPECT_EQ(kt_analysis::pixelsOf(*a), c.expected);
        EXPECT_FALSE(a->isOriginalImg());
        EXPECT_EQ(kt_analysis::pixelsOf(*b), right);
    }
}

// Operand and result share one buffer here, so each result has to come from the pixel's old value
// on both sides.
TEST(FrameArithmetic, WithItself) {
    const std::vector<unsigned int> pixels = {0, 1, 2147483648u, 3000000000u, 4294967295u, 12};
    auto a = kt_analysis::frameOf(3, 2, pixels);
    a->diff(a.get());
    EXPECT_EQ(kt_analysis::pixelsOf(*a), std::vector<unsigned int>(6, 0));
    EXPECT_FALSE(a->isOriginalImg());

    auto b = kt_analysis::frameOf(3, 2, pixels);
    b->sum(b.get());
    // 3000000000 doubled is 6000000000, less 4294967296 leaves 1705032704.
    EXPECT_EQ(kt_analysis::pixelsOf(*b), (std::vector<unsigned int>{0, 2, 0, 1705032704u, 4294967294u, 24}));

    auto c = kt_analysis::frameOf(3, 2, pixels);
    c->min(c.get());
    c->max(c.get());
    EXPECT_EQ(kt_analysis::pixelsOf(*c), pixels);
}

TEST(FrameArithmetic, RefusalsChangeNothing) {
    const std::vector<unsigned int> pixels = {1, 2, 3, 4, 5, 6};
    auto frame = kt_analysis::frameOf(3, 2, pixels);
    KT::KestraneTestAccess::originalImg(*frame) = true;
    auto wider = kt_analysis::constantFrame(2, 3, 1);
    auto higher = kt_analysis::constantFrame(3, 3, 1);
    KT::Kestrane sizeOnly;
    sizeOnly.setWidth(3);
    sizeOnly.setHeight(2);
    KT::Kestrane empty;
    auto same = kt_analysis::constantFrame(3, 2, 1);
    // Heights changed after the pixels were set: the buffers hold one row.
    auto shortOther = kt_analysis::constantFrame(3, 1, 1);
    shortOther->setHeight(2);
    auto shortSelf = kt_analysis::constantFrame(3, 1, 1);
    shortSelf->setHeight(2);

    // The rows also fix the order of the checks. An empty calling frame is reported even when the
    // other is null, and the 2 x 3 frame, which differs in both sides, is reported for its width.
    struct Refusal {
        KT::Kestrane* self;
        KT::Kestrane* other;
        const char* message;
    } refusals[] = {
        {&empty, same.get(), "NULL image (this)"},
        {&empty, nullptr, "NULL image (this)"},
        {frame.get(), nullptr, "NULL frame (other)"},
        {frame.get(), wider.get(), "Images different width"},
        {frame.get(), higher.get(), "Images different height"},
        {frame.get(), &sizeOnly, "image is NULL"},
        {frame.get(), shortOther.get(), "wrong size"},
        {shortSelf.get(), same.get(), "wrong size"},
    };
    const Operation ops[] = {&KT::Kestrane::min, &KT::Kestrane::max, &KT::Kestrane::diff, &KT::Kestrane::sum};
    for (const Refusal& r : refusals)
        for (Operation op : ops) {
            SCOPED_TRACE(r.message);
            EXPECT_EQ(kt_test::thrownMessage([&] { ((*r.self).*op)(r.other); }), r.message);
        }
    // Checked after all 32 refused calls, so a partial write by one of them would show up here.
    EXPECT_EQ(kt_analysis::pixelsOf(*frame), pixels);
    EXPECT_TRUE(frame->isOriginalImg());
}

TEST(FrameArithmetic, LoadedFramesLoseTheirOriginalFlag) {
    kt_test::TempDir dir;
    kt_fixtures::SmvFrame first = kt_fixtures::adscFrame(3, 2);
    first.pixels = {0, 1, 2, 65535, 7, 9};
    kt_fixtures::SmvFrame second = kt_fixtures::adscFrame(3, 2);
    second.pixels = {5, 1, 65535, 65535, 0, 10};
    kt_fixtures::writeSmv(dir.path("a.img"), first);
    kt_fixtures::writeSmv(dir.path("b.img"), second);
    KT::Kestrane a(dir.path("a.img").c_str()), b(dir.path("b.img").c_str());
    ASSERT_TRUE(a.isOriginalImg());
    a.sum(&b);
    // 65535 + 65535 gives 131070: sums are kept beyond 16 bits and are not clipped.
    EXPECT_EQ(kt_analysis::pixelsOf(a), (std::vector<unsigned int>{5, 2, 65537, 131070, 7, 19}));
    EXPECT_FALSE(a.isOriginalImg());
    EXPECT_TRUE(b.isOriginalImg());
    // Subtracting the same frame restores the first file's pixels, so the sum lost nothing.
    a.diff(&b);
    EXPECT_EQ(kt_analysis::pixelsOf(a), (std::vector<unsigned int>{0, 1, 2, 65535, 7, 9}));
}

}  // namespace
