// The frame of the bindings' build: no copy, and a regenerateHeader that
// does nothing.
#include <gtest/gtest.h>

#include <type_traits>

#include "test_support.h"
#include "tests/fixtures/smv_writer.h"

namespace {

// Two compile-time checks pin that the frame type cannot be copied and that regenerateHeader
// returns void; the test then changes the beam of a loaded frame and compares its header map
// before and after the call.
static_assert(!std::is_copy_constructible_v<KT::Kestrane> && !std::is_copy_assignable_v<KT::Kestrane>);
static_assert(std::is_same_v<decltype(std::declval<KT::Kestrane&>().regenerateHeader()), void>);

TEST(PlainBuildFrame, RegenerateHeaderLeavesTheHeaderAlone) {
    kt_test::TempDir dir;
    kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(4, 4);
    smv.erase("BEAM_CENTER_X");
    smv.set("beam_center_x", "95.0");
    kt_fixtures::writeSmv(dir.path("frame.img"), smv);
    KT::Kestrane frame(dir.path("frame.img").c_str());
    // Plain auto drops any reference, so this is a separate copy that later changes to the frame
    // cannot reach.
    const auto before = KT::KestraneTestAccess::headerMap(frame);
    frame.setBeamX(100);
    frame.regenerateHeader();
    EXPECT_EQ(KT::KestraneTestAccess::headerMap(frame), before);
}

}  // namespace
