// The registry of handed-out objects and arrays, driven the way a language
// layer drives it: check each handle, then the arrays, call, record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/peak_list.h"
#include "bindings/common/errors.h"
#include "bindings/common/operations.h"
#include "bindings/common/registry.h"
#include "bindings/common/type_table.h"
#include "frame/Kestrane"
#include "test_support.h"
#include "tests/fixtures/smv_writer.h"

namespace {

using KB::Problem;
using KB::Value;

struct Outcome {
    Problem::Kind problem;
    std::string message;
    int kind;
    Value result;
};

// One call as a layer makes it.
Outcome invoke(const char* name, int formIndex, std::vector<Value> args) {
    const KB::Operation& op = *KB::findOperation(name);
    const KB::Form& form = op.forms[formIndex];
    Outcome out{Problem::None, "", 0, {}};
    for (int i = 0; i < form.paramCount; ++i) {
        const Problem p = KB::registry().checkHandle(form, i, args[static_cast<std::size_t>(i)]);
        if (p.kind != Problem::None) return {p.kind, KB::problemMessage(op, form, p, args.data()), KB::problemKind(p), {}};
    }
    const Problem p = KB::registry().checkArrays(form, args.data());
    if (p.kind != Problem::None) return {p.kind, KB::problemMessage(op, form, p, args.data()), KB::problemKind(p), {}};
    KB::registry().run(form, args.data(), out.result);
    return out;
}

Value ptr(void* p) {
    Value v{};
    v.pointer = p;
    return v;
}
Value num(int i) {
    Value v{};
    v.i = i;
    return v;
}
Value real(float f) {
    Value v{};
    v.f = f;
    return v;
}
Value text(const char* t) {
    Value v{};
    v.text = t;
    return v;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        KB::registry().clear();
        kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(12, 10);
        for (int i = 0; i < 120; ++i) smv.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
        path = dir.path("frame.img");
        kt_fixtures::writeSmv(path, smv);
        kt_fixtures::writeSmv(dir.path("big.img"), kt_fixtures::adscFrame(20, 20, 7));
    }
    void TearDown() override { KB::registry().clear(); }

    Value newFrame(const std::string& file) { return invoke("new_Kestrane", 1, {text(file.c_str())}).result; }

    kt_test::TempDir dir;
    std::string path;
};

TEST_F(RegistryTest, ObjectsLiveUntilDeleted) {
    int foreign = 0;
    EXPECT_EQ(KB::registry().lookup(&foreign, KB::kKestraneType).lifetime, KB::Lifetime::Unknown);

    Value frame = newFrame(path);
    EXPECT_EQ(KB::registry().lookup(frame.pointer, KB::kKestraneType).lifetime, KB::Lifetime::Live);
    EXPECT_EQ(invoke("Kestrane_getWidth", 0, {frame}).result.i, 12);
    invoke("delete_Kestrane", 0, {frame});
    EXPECT_EQ(KB::registry().lookup(frame.pointer, KB::kKestraneType).lifetime, KB::Lifetime::Deleted);

    Outcome used = invoke("Kestrane_getWidth", 0, {frame});
    EXPECT_EQ(used.problem, Problem::Deleted);
    EXPECT_EQ(used.kind, KB::kValueError);
    EXPECT_EQ(used.message, "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *' was deleted");
    EXPECT_EQ(invoke("delete_Kestrane", 0, {frame}).problem, Problem::Deleted);  // never twice

    // A null self is refused; a null other frame goes to the library, a
    // null record of a setter or delete_ does nothing.
    Outcome null = invoke("Kestrane_getWidth", 0, {ptr(nullptr)});
    EXPECT_EQ(null.problem, Problem::Null);
    EXPECT_EQ(null.message, "invalid null reference in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *'");
    Value live = newFrame(path);
    EXPECT_THROW(invoke("Kestrane_min", 0, {live, ptr(nullptr)}), KT::KestraneException);
    EXPECT_EQ(invoke("Peak_x_set", 0, {ptr(nullptr), real(1)}).problem, Problem::None);
    EXPECT_EQ(invoke("delete_Peak", 0, {ptr(nullptr)}).problem, Problem::None);
    EXPECT_TRUE(KB::destroyObject(KB::kKestraneType, live.pointer));  // as an owning Tcl object command does
    EXPECT_EQ(KB::registry().lookup(live.pointer, KB::kKestraneType).lifetime, KB::Lifetime::Deleted);
    EXPECT_FALSE(KB::destroyObject(KB::kKestraneType, live.pointer));  // never twice
}

TEST_F(RegistryTest, PixelsAndVectorsOfAFrame) {
    Value frame = newFrame(path);
    Value pixels = invoke("Kestrane_getImage", 0, {frame}).result;
    Value r = invoke("Kestrane_getR", 0, {frame}).result;
    EXPECT_EQ(KB::registry().lookup(pixels.pointer, KB::kUnsignedIntType).elements, 120u);
    EXPECT_EQ(invoke("atPos", 1, {num(119), pixels}).result.i, 119);

    struct Case {
        int pos;
        std::string message;
    } outside[] = {
        {120, "in method 'atPos', argument 1 of type 'int': index 120 is outside the array of 120 elements"},
        {-1, "in method 'atPos', argument 1 of type 'int': index -1 is outside the array of 120 elements"},
    };
    for (const Case& c : outside) {
        Outcome o = invoke("atPos", 1, {num(c.pos), pixels});
        EXPECT_EQ(o.problem, Problem::OutOfRange);
        EXPECT_EQ(o.kind, KB::kIndexError);
        EXPECT_EQ(o.message, c.message);
    }
    EXPECT_EQ(invoke("atPos", 3, {num(3), r}).problem, Problem::OutOfRange);
    // A negative position is refused for arrays of other modules too.
    unsigned elsewhere[4] = {};
    EXPECT_EQ(invoke("atPos", 1, {num(-1), ptr(elsewhere)}).problem, Problem::OutOfRange);
    EXPECT_EQ(invoke("atPos", 1, {num(3), ptr(elsewhere)}).problem, Problem::None);

    // The frame emptied: its old pixels and vectors are gone.
    invoke("Kestrane_destructor", 0, {frame});
    Outcome stale = invoke("atPos", 1, {num(0), pixels});
    EXPECT_EQ(stale.problem, Problem::Stale);
    EXPECT_EQ(stale.kind, KB::kValueError);
    EXPECT_EQ(stale.message, "in method 'atPos', argument 2 of type 'unsigned int *' points into an object that was "
                             "deleted or has replaced that storage");
    EXPECT_EQ(invoke("atPos", 3, {num(0), r}).problem, Problem::Stale);

    // Loaded again: a new pixel handle of the new size.
    const std::string big = dir.path("big.img");
    invoke("Kestrane_load", 0, {frame, text(big.c_str())});
    Value again = invoke("Kestrane_getImage", 0, {frame}).result;
    EXPECT_EQ(KB::registry().lookup(again.pointer, KB::kUnsignedIntType).elements, 400u);
    EXPECT_EQ(invoke("atPos", 1, {num(399), again}).result.i, 7);

    // A frame of the same size once more: the frame keeps its buffer, so the
    // handle into it stays live, with the length of what the buffer now holds.
    const std::string same = dir.path("same.img");
    kt_fixtures::writeSmv(same, kt_fixtures::adscFrame(20, 20, 9));
    invoke("Kestrane_load", 0, {frame, text(same.c_str())});
    EXPECT_EQ(KB::registry().lookup(again.pointer, KB::kUnsignedIntType).lifetime, KB::Lifetime::Live);
    EXPECT_EQ(invoke("atPos", 1, {num(399), again}).result.i, 9);
    EXPECT_EQ(invoke("Kestrane_getImage", 0, {frame}).result.pointer, again.pointer);

    // A load that fails may have replaced the pixels before it failed: the
    // handle is live exactly when the frame still holds that buffer.
    const std::string cut = dir.path("cut.img");
    std::vector<unsigned char> bytes = kt_fixtures::smvBytes(kt_fixtures::adscFrame(30, 30));
    bytes.resize(bytes.size() - 100);
    kt_test::writeFile(cut, bytes);
    EXPECT_THROW(invoke("Kestrane_load", 0, {frame, text(cut.c_str())}), KT::KestraneException);
    const KB::Lookup after = KB::registry().lookup(again.pointer, KB::kUnsignedIntType);
    KT::Kestrane* loaded = static_cast<KT::Kestrane*>(frame.pointer);
    const bool holds = loaded->getImageCount() > 0 && loaded->getImage() == again.pointer;
    EXPECT_EQ(after.lifetime == KB::Lifetime::Live, holds);
    EXPECT_EQ(after.elements, holds ? loaded->getImageCount() : 0u);

    invoke("delete_Kestrane", 0, {frame});
    EXPECT_EQ(invoke("atPos", 1, {num(0), again}).problem, Problem::Stale);
}

TEST_F(RegistryTest, ArrayArgumentsMustHoldWhatTheOperationUses) {
    Value small = newFrame(path);
    Value large = newFrame(dir.path("big.img"));
    Value pixels = invoke("Kestrane_getImage", 0, {small}).result;

    Outcome copy = invoke("Kestrane_setImage", 0, {large, pixels});
    EXPECT_EQ(copy.problem, Problem::TooShort);
    EXPECT_EQ(copy.kind, KB::kValueError);
    EXPECT_EQ(copy.message,
              "in method 'Kestrane_setImage', argument 2 of type 'unsigned int *' holds 120 elements, the operation uses 400");
    EXPECT_EQ(invoke("Kestrane_setImage", 0, {small, pixels}).problem, Problem::None);  // its own size
    // setImage put a copy in place of the frame's buffer: the old handle is stale.
    EXPECT_EQ(invoke("atPos", 1, {num(0), pixels}).problem, Problem::Stale);
    pixels = invoke("Kestrane_getImage", 0, {small}).result;

    // enlargeImage into an array of the frame: 12 x 10 by 2 does not fit.
    Value larger = invoke("Kestrane_getImage", 0, {large}).result;
    EXPECT_EQ(invoke("enlargeImage", 0, {pixels, num(12), num(10), num(2), larger}).problem, Problem::TooShort);
    EXPECT_EQ(invoke("reduceImage", 0, {larger, num(20), num(20), num(2), pixels}).problem, Problem::None);
    // Sizes whose product overflows fit nothing, whoever made the array.
    unsigned elsewhere[4] = {};
    Outcome huge = invoke("enlargeImage", 0, {ptr(elsewhere), num(2147483647), num(2147483647), num(2147483647), ptr(elsewhere)});
    EXPECT_EQ(huge.problem, Problem::TooShort);
    EXPECT_EQ(huge.message, "in method 'enlargeImage', argument 5 of type 'unsigned int *' is too small for the sizes given");

    // The 17 bins of a histogram hold the 8 corners of a quadrilateral.
    Value bins = invoke("Kestrane_histogram", 0, {small}).result;
    EXPECT_EQ(KB::registry().lookup(bins.pointer, KB::kIntType).elements, 17u);
    EXPECT_EQ(invoke("isInsideQuad", 0, {bins, num(0), num(0)}).problem, Problem::None);
    EXPECT_EQ(invoke("atPos", 0, {num(17), bins}).problem, Problem::OutOfRange);
    delete[] static_cast<int*>(bins.pointer);

    invoke("delete_Kestrane", 0, {small});
    invoke("delete_Kestrane", 0, {large});
}

TEST_F(RegistryTest, PeaksOfAListFollowTheList) {
    Value list = invoke("new_PeakList", 0, {}).result;
    for (int i = 0; i < 3; ++i) invoke("PeakList_add", 0, {list, real(static_cast<float>(i)), real(0), real(1)});
    Value second = invoke("PeakList_get", 0, {list, num(1)}).result;
    Value p = invoke("Peak_p_get", 0, {second}).result;
    EXPECT_EQ(KB::registry().lookup(p.pointer, KB::kFloatType).elements, 3u);
    // The same peak asked for again keeps the handles taken from it.
    EXPECT_EQ(invoke("PeakList_get", 0, {list, num(1)}).result.pointer, second.pointer);
    EXPECT_EQ(invoke("atPos", 3, {num(2), p}).problem, Problem::None);

    // Another peak removed: this one is still in the list.
    invoke("PeakList_remove", 0, {list, num(0)});
    EXPECT_FLOAT_EQ(invoke("Peak_x_get", 0, {second}).result.f, 1.0f);

    // A record of the list cannot be deleted as an object of its own.
    Outcome del = invoke("delete_Peak", 0, {second});
    EXPECT_EQ(del.problem, Problem::NotOwnObject);
    EXPECT_EQ(del.message, "in method 'delete_Peak', argument 1 of type 'Peak *' is held by another object and cannot be deleted");
    EXPECT_FALSE(KB::destroyObject(KB::kPeakType, second.pointer));  // an owning Tcl command given -acquire
    Value array = invoke("PeakList_getPeaks", 0, {list}).result;
    EXPECT_EQ(invoke("delete_Peak", 0, {array}).problem, Problem::NotOwnObject);
    delete[] static_cast<Peak*>(array.pointer);

    // Popped: the copy is the caller's object, the record in the list is gone.
    Value copy = invoke("PeakList_pop", 0, {list, num(0)}).result;
    EXPECT_EQ(invoke("Peak_x_get", 0, {second}).problem, Problem::Stale);
    EXPECT_EQ(invoke("atPos", 3, {num(0), p}).problem, Problem::Stale);
    EXPECT_FLOAT_EQ(invoke("Peak_x_get", 0, {copy}).result.f, 1.0f);
    EXPECT_EQ(invoke("delete_Peak", 0, {copy}).problem, Problem::None);
    EXPECT_EQ(invoke("Peak_x_get", 0, {copy}).problem, Problem::Deleted);

    Value last = invoke("PeakList_get", 0, {list, num(0)}).result;
    KB::destroyObject(KB::kPeakListType, list.pointer);
    EXPECT_EQ(invoke("Peak_y_set", 0, {last, real(2)}).problem, Problem::Stale);
    EXPECT_EQ(invoke("PeakList_length", 0, {list}).problem, Problem::Deleted);
}

TEST_F(RegistryTest, ProfileStorage) {
    Value frame = newFrame(path);
    Value profile = invoke("new_Profile", 1, {frame, num(0), num(0), num(11), num(0)}).result;
    Value samples = invoke("Profile_getIntensities", 0, {profile}).result;
    const int length = invoke("Profile_getLength", 0, {profile}).result.i;
    ASSERT_GT(length, 0);
    EXPECT_EQ(KB::registry().lookup(samples.pointer, KB::kUnsignedIntType).elements, static_cast<std::uint64_t>(length));
    EXPECT_EQ(invoke("atPos", 1, {num(length), samples}).problem, Problem::OutOfRange);
    invoke("Profile_constructor", 0, {profile});  // drops the samples
    EXPECT_EQ(invoke("atPos", 1, {num(0), samples}).problem, Problem::Stale);
    invoke("delete_Profile", 0, {profile});
    invoke("delete_Kestrane", 0, {frame});
}

TEST_F(RegistryTest, FreedAddressesAreReused) {
    int storage[2] = {};
    KB::registry().destroyed(&storage[0], KB::kPeakType);  // destroyed without being handed out here
    EXPECT_EQ(KB::registry().lookup(&storage[0], KB::kPeakType).lifetime, KB::Lifetime::Deleted);
    KB::registry().recordObject(&storage[0], KB::kPeakType, 1);  // a new object at the same address
    EXPECT_EQ(KB::registry().lookup(&storage[0], KB::kPeakType).lifetime, KB::Lifetime::Live);
    // The same address as another type is another handle.
    EXPECT_EQ(KB::registry().lookup(&storage[0], KB::kFloatType).lifetime, KB::Lifetime::Unknown);
    KB::registry().storageChanged(&storage[1], KB::kPeakType);  // unknown: nothing to do
    EXPECT_EQ(KB::registry().lookup(&storage[1], KB::kPeakType).lifetime, KB::Lifetime::Unknown);
}

}  // namespace
