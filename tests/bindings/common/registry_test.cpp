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
    alignas(Peak) unsigned char storage[2 * sizeof(Peak)] = {};
    void* first = storage;
    void* second = storage + sizeof(Peak);
    KB::registry().destroyed(first, KB::kPeakType);  // destroyed without being handed out here
    EXPECT_EQ(KB::registry().lookup(first, KB::kPeakType).lifetime, KB::Lifetime::Deleted);
    KB::registry().recordObject(first, KB::kPeakType, 1);  // a new object at the same address
    EXPECT_EQ(KB::registry().lookup(first, KB::kPeakType).lifetime, KB::Lifetime::Live);
    KB::registry().storageChanged(second, KB::kPeakType);  // unknown: nothing to do
    EXPECT_EQ(KB::registry().lookup(second, KB::kPeakType).lifetime, KB::Lifetime::Unknown);  // just past the first

    // Memory freed and handed out again as something else: the new object
    // is what the address holds now, inside as at its start.
    KB::registry().destroyed(first, KB::kPeakType);
    KB::registry().recordObject(storage, KB::kUnsignedIntType, sizeof storage / sizeof(unsigned), false);
    EXPECT_EQ(KB::registry().lookup(second, KB::kUnsignedIntType).lifetime, KB::Lifetime::Live);
    EXPECT_EQ(KB::registry().lookup(second, KB::kPeakType).lifetime, KB::Lifetime::OtherType);
}

// Handles whose type name was changed (a Tcl script can edit a handle's
// text): an address handed out here is known with its true type.
TEST_F(RegistryTest, RelabelledHandlesAreRefused) {
    Value frame = newFrame(path);
    Value list = invoke("new_PeakList", 0, {}).result;
    invoke("PeakList_add", 0, {list, real(1), real(2), real(3)});
    invoke("PeakList_add", 0, {list, real(4), real(5), real(6)});
    Value message = invoke("new_KestraneException", 0, {}).result;
    Value profile = invoke("new_Profile", 1, {frame, num(0), num(0), num(11), num(0)}).result;
    struct Handle {
        const char* name;
        Value value;
        int type;
    } handles[] = {
        {"frame", frame, KB::kKestraneType},
        {"exception", message, KB::kKestraneExceptionType},
        {"list", list, KB::kPeakListType},
        {"profile", profile, KB::kProfileType},
        {"new peak", invoke("new_Peak", 0, {}).result, KB::kPeakType},
        {"peak of a list", invoke("PeakList_get", 0, {list, num(1)}).result, KB::kPeakType},
        {"profile peak", invoke("new_ProfPeak", 0, {}).result, KB::kProfPeakType},
        {"pixels", invoke("Kestrane_getImage", 0, {frame}).result, KB::kUnsignedIntType},
        {"r", invoke("Kestrane_getR", 0, {frame}).result, KB::kFloatType},
        {"histogram", invoke("Kestrane_histogram", 0, {frame}).result, KB::kIntType},
        {"samples", invoke("Profile_getIntensities", 0, {profile}).result, KB::kUnsignedIntType},
        {"message text", invoke("KestraneException_getMessage", 0, {message}).result, KB::kStringType},
    };
    // One form that takes each type as its first handle.
    struct Probe {
        int type;
        const char* op;
        int form;
        int argument;
    } probes[] = {
        {KB::kKestraneType, "Kestrane_getWidth", 0, 0},       {KB::kKestraneExceptionType, "KestraneException_getMessage", 0, 0},
        {KB::kPeakListType, "delete_PeakList", 0, 0},         {KB::kProfileType, "Profile_getLength", 0, 0},
        {KB::kPeakType, "Peak_x_set", 0, 0},                  {KB::kProfPeakType, "ProfPeak_intensity_set", 0, 0},
        {KB::kIntType, "atPos", 0, 1},                        {KB::kUnsignedIntType, "atPos", 1, 1},
        {KB::kUnsignedShortType, "byteSwap", 0, 0},           {KB::kFloatType, "atPos", 3, 1},
        {KB::kUnsignedCharType, "invertImage", 0, 0},         {KB::kStringType, "guessFormat", 0, 0},
    };
    for (const Handle& h : handles) {
        for (const Probe& probe : probes) {
            SCOPED_TRACE(std::string(h.name) + " as " + probe.op);
            const KB::Lifetime lifetime = KB::registry().lookup(h.value.pointer, probe.type).lifetime;
            if (probe.type == h.type) {
                EXPECT_EQ(lifetime, KB::Lifetime::Live);
                continue;
            }
            EXPECT_EQ(lifetime, KB::Lifetime::OtherType);
            const KB::Operation& op = *KB::findOperation(probe.op);
            const KB::Form& form = op.forms[probe.form];
            std::vector<Value> args(static_cast<std::size_t>(form.paramCount), num(0));
            args[static_cast<std::size_t>(probe.argument)] = h.value;
            Outcome o = invoke(probe.op, probe.form, args);
            EXPECT_EQ(o.problem, Problem::WrongType);
            EXPECT_EQ(o.kind, KB::kTypeError);
            EXPECT_EQ(o.message, KB::argumentMessage(op.name, probe.argument + 1, form.params[probe.argument].type));
            // Another module's pointer to the same address: refused as well.
            EXPECT_EQ(KB::registry().checkOtherType(form, probe.argument, h.value).kind, Problem::WrongType);
        }
    }
    EXPECT_FALSE(KB::destroyObject(KB::kPeakListType, frame.pointer));  // an owning Tcl command made with -this
    EXPECT_EQ(invoke("Kestrane_getWidth", 0, {frame}).result.i, 12);

    // A deleted object's address under another name is refused too; another
    // module's object there (the memory reused) is not this module's to refuse.
    Value doomed = newFrame(path);
    invoke("delete_Kestrane", 0, {doomed});
    EXPECT_EQ(invoke("PeakList_length", 0, {doomed}).problem, Problem::WrongType);
    EXPECT_EQ(KB::registry().checkOtherType(KB::findOperation("PeakList_length")->forms[0], 0, doomed).kind, Problem::None);
    int foreign[4] = {};
    EXPECT_EQ(invoke("atPos", 0, {num(3), ptr(foreign)}).problem, Problem::None);
    EXPECT_EQ(KB::registry().lookup(foreign, KB::kPeakType).lifetime, KB::Lifetime::Unknown);

    invoke("delete_Peak", 0, {handles[4].value});
    invoke("delete_ProfPeak", 0, {handles[6].value});
    delete[] static_cast<int*>(handles[9].value.pointer);
    delete static_cast<std::string*>(handles[11].value.pointer);
    invoke("delete_Profile", 0, {profile});
    invoke("delete_PeakList", 0, {list});
    invoke("delete_Kestrane", 0, {frame});
}

// Addresses inside what was handed out: an element of an array, a peak of
// an array of peaks, a peak's p are known with their type and the elements
// left; any other place inside an object is of no type.
TEST_F(RegistryTest, AddressesInsideHandedOutMemory) {
    Value frame = newFrame(path);
    auto* pixels = static_cast<unsigned*>(invoke("Kestrane_getImage", 0, {frame}).result.pointer);
    KB::Lookup third = KB::registry().lookup(pixels + 2, KB::kUnsignedIntType);
    EXPECT_EQ(third.lifetime, KB::Lifetime::Live);
    EXPECT_EQ(third.elements, 118u);
    EXPECT_FALSE(third.ownObject);
    EXPECT_EQ(invoke("atPos", 1, {num(117), ptr(pixels + 2)}).result.i, 119);
    EXPECT_EQ(invoke("atPos", 1, {num(118), ptr(pixels + 2)}).problem, Problem::OutOfRange);
    EXPECT_EQ(KB::registry().lookup(pixels + 2, KB::kIntType).lifetime, KB::Lifetime::OtherType);
    EXPECT_EQ(KB::registry().lookup(reinterpret_cast<char*>(pixels) + 2, KB::kUnsignedIntType).lifetime,
              KB::Lifetime::OtherType);  // between two pixels
    EXPECT_EQ(KB::registry().lookup(pixels + 120, KB::kUnsignedIntType).lifetime, KB::Lifetime::Unknown);  // past the end

    char* inFrame = static_cast<char*>(frame.pointer) + sizeof(int);
    for (int type = 0; type < KB::kTypeCount; ++type)
        EXPECT_EQ(KB::registry().lookup(inFrame, type).lifetime, KB::Lifetime::OtherType) << type;

    Value list = invoke("new_PeakList", 0, {}).result;
    for (int i = 0; i < 3; ++i) invoke("PeakList_add", 0, {list, real(static_cast<float>(i)), real(0), real(1)});
    Peak* peaks = static_cast<Peak*>(invoke("PeakList_getPeaks", 0, {list}).result.pointer);
    EXPECT_FLOAT_EQ(invoke("Peak_x_get", 0, {ptr(peaks + 2)}).result.f, 2.0f);
    EXPECT_EQ(invoke("delete_Peak", 0, {ptr(peaks + 1)}).problem, Problem::NotOwnObject);
    invoke("Peak_p_get", 0, {ptr(peaks + 1)});  // records the peak as the owner of its p
    EXPECT_EQ(invoke("delete_Peak", 0, {ptr(peaks + 1)}).problem, Problem::NotOwnObject);
    KB::Lookup vector = KB::registry().lookup(&peaks[1].p[1], KB::kFloatType);
    EXPECT_EQ(vector.lifetime, KB::Lifetime::Live);
    EXPECT_EQ(vector.elements, 2u);
    EXPECT_EQ(KB::registry().lookup(&peaks[1].y, KB::kFloatType).lifetime, KB::Lifetime::OtherType);
    delete[] peaks;

    // A frame deleted: what lay inside it is no longer known.
    invoke("delete_Kestrane", 0, {frame});
    EXPECT_EQ(KB::registry().lookup(inFrame, KB::kIntType).lifetime, KB::Lifetime::Unknown);
    EXPECT_EQ(KB::registry().lookup(pixels + 2, KB::kUnsignedIntType).lifetime, KB::Lifetime::Unknown);
    invoke("delete_PeakList", 0, {list});
}

}  // namespace
