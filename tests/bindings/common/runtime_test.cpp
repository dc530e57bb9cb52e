// The runtime shared by the Tcl package and the Python module: handles and
// their hex packing, type names, the type table and its ring, owned
// pointers and error kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "bindings/common/errors.h"
#include "bindings/common/handles.h"
#include "bindings/common/owned_pointers.h"
#include "bindings/common/type_table.h"
#include "frame/exception.h"

namespace {

using namespace KB;

// The addresses are made up. The tests print, parse and compare them but never read through them,
// so they need not point at real memory.
void* address(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

TEST(Handles, PackAllEightBytesLeastSignificantFirst) {
    // The lowest byte comes first, and within a byte the high digit does: 0x01234567 is stored as
    // 67 45 23 01 and then four zero bytes, which prints as 6745230100000000.
    EXPECT_EQ(newPointerHandle(address(0x01234567), &localType(kKestraneType)), "_6745230100000000_p_KT__Kestrane");
    EXPECT_EQ(newPointerHandle(address(0xfedcba9876543210ull), &localType(kUnsignedIntType)),
              "_1032547698badcfe_p_unsigned_int");
    // A null pointer is written without digits or a type name, so the text alone doesn't tell
    // which type it was meant for.
    EXPECT_EQ(newPointerHandle(nullptr, &localType(kKestraneType)), "NULL");
    EXPECT_EQ(packAddress(address(0xab)), "ab00000000000000");

    char buffer[64];
    // The result is the text length without its closing zero: one underscore, 16 digits and the 7
    // characters of "_p_Peak" make 24. The buffer therefore needs 25 bytes, and a size of 24 gives
    // 0.
    EXPECT_EQ(formatPointerHandle(buffer, sizeof buffer, address(0x01234567), &localType(kPeakType)), 24u);
    EXPECT_STREQ(buffer, "_6745230100000000_p_Peak");
    EXPECT_EQ(formatPointerHandle(buffer, 24, address(0x01234567), &localType(kPeakType)), 0u);  // no room for the zero
    EXPECT_EQ(formatPointerHandle(buffer, sizeof buffer, nullptr, &localType(kPeakType)), 4u);
    EXPECT_STREQ(buffer, "NULL");
}

TEST(Handles, UnpackAcceptsOnlyLowerCaseDigits) {
    void* out = nullptr;
    const char* text = "1032547698badcfe_p_int";
    // On success the result points just past the 16 digits, where the type name starts, so the
    // caller can go on to check it.
    EXPECT_EQ(unpackAddress(text, &out), text + 16);
    EXPECT_EQ(out, address(0xfedcba9876543210ull));

    // In turn: capital digits, a letter that is no hex digit, 8 digits, none, and 15. A refused
    // text gives null and leaves the caller's pointer as it was, even when the bad digit comes
    // after good ones.
    for (const char* bad : {"1032547698BADCFE", "103254769gbadcfe", "10325476", "", "1032547698badcf"}) {
        void* untouched = address(1);
        EXPECT_EQ(unpackAddress(bad, &untouched), nullptr) << bad;
        EXPECT_EQ(untouched, address(1)) << bad;
    }
    unsigned char bytes[2];
    EXPECT_NE(unpackHex("0aff", bytes, 2), nullptr);
    EXPECT_EQ(bytes[0], 0x0a);
    EXPECT_EQ(bytes[1], 0xff);
}

TEST(Handles, PackedHandleLimit) {
    unsigned char bytes[600] = {0x12, 0x34};
    std::string out = "unchanged";
    // "_p_KT__Kestrane" is 15 characters: 15 + 2n + 1 may not pass 1000.
    EXPECT_TRUE(newPackedHandle(bytes, 492, &localType(kKestraneType), out));
    // 492 bytes give an underscore, 984 digits and the 15 characters of the type name, 1000 in
    // all. One byte more would need 1002.
    EXPECT_EQ(out.size(), 1u + 984u + 15u);
    EXPECT_EQ(out.substr(0, 5), "_1234");
    out = "unchanged";
    EXPECT_FALSE(newPackedHandle(bytes, 493, &localType(kKestraneType), out));
    EXPECT_EQ(out, "unchanged");
    // Twice this count wraps round to 0, so a limit worked out from 2n alone would let it pass. It
    // has to be refused before bytes is read.
    EXPECT_FALSE(newPackedHandle(bytes, static_cast<std::size_t>(-1) / 2 + 1, &localType(kKestraneType), out));
}

// typeNameCompare takes a start and an end for both names, so it can also compare a piece of a
// longer text that has no closing zero of its own.
int compare(const char* a, const char* b) { return typeNameCompare(a, a + std::strlen(a), b, b + std::strlen(b)); }

TEST(TypeNames, CompareSkipsBlanks) {
    EXPECT_EQ(compare("KT::Kestrane *", "KT::Kestrane*"), 0);
    EXPECT_EQ(compare(" unsigned  int *", "unsigned int*"), 0);
    EXPECT_EQ(compare("a", "b"), -1);
    EXPECT_EQ(compare("b", "a"), 1);
    EXPECT_EQ(compare("abc", "a"), 2);  // what is left over
    EXPECT_EQ(compare("a", "abc"), -2);
    // As a signed byte 0x80 is -128 and sorts before 'a', which is 97. Compared unsigned it would
    // be 128, and the result would be 1.
    EXPECT_EQ(compare("\x80", "a"), -1);  // signed bytes
    // The second name may list alternatives parted by a bar, and one equal alternative is enough.
    // Blanks don't count, but a further star does.
    EXPECT_TRUE(typeNameEquivalent("Peak *", "ProfPeak *|Peak*"));
    EXPECT_FALSE(typeNameEquivalent("Peak *", "ProfPeak *|Peak **"));
}

TEST(TypeTable, ThirteenRecordsInByteOrder) {
    const char* expected[kTypeCount] = {"_p_KT__Kestrane", "_p_KT__KestraneException", "_p_KT__PeakList",
                                        "_p_KT__Profile", "_p_Peak", "_p_ProfPeak", "_p_char", "_p_float", "_p_int",
                                        "_p_string", "_p_unsigned_char", "_p_unsigned_int", "_p_unsigned_short"};
    for (int i = 0; i < kTypeCount; ++i) {
        EXPECT_STREQ(localType(i).mangledName, expected[i]);
        if (i > 0) {
            // Strictly less also rules out two records with the same name. A new type has to go in
            // at its sorted place, with its index constant to match.
            EXPECT_LT(std::strcmp(localType(i - 1).mangledName, localType(i).mangledName), 0);
        }
    }
    EXPECT_STREQ(localType(kStringType).prettyName, "string *");
    EXPECT_STREQ(localType(kProfPeakType).prettyName, "ProfPeak *");
}

TEST(TypeTable, CheckMovesTheHitToTheFront) {
    TypeRecord a{"_p_a", "a *", nullptr, nullptr, nullptr, 0};
    TypeRecord b{"_p_b", "b *", nullptr, nullptr, nullptr, 0};
    TypeRecord c{"_p_c", "c *", nullptr, nullptr, nullptr, 0};
    CastRecord castC{&c, nullptr, nullptr, nullptr};
    CastRecord castB{&b, nullptr, &castC, nullptr};
    CastRecord castA{&a, nullptr, &castB, nullptr};
    // The back links are filled in afterwards because castA and castB are declared after the
    // records that point back to them. The list now reads a, b, c.
    castB.prev = &castA;
    castC.prev = &castB;
    a.casts = &castA;

    EXPECT_EQ(typeCheck("_p_a", &a), &castA);
    EXPECT_EQ(typeCheck("_p_d", &a), nullptr);
    // The miss on _p_d left the order alone. This hit on c turns a, b, c into c, a, b, and the
    // later hit on b gives b, c, a.
    EXPECT_EQ(typeCheck("_p_c", &a), &castC);
    EXPECT_EQ(a.casts, &castC);
    EXPECT_EQ(castC.next, &castA);
    EXPECT_EQ(castA.prev, &castC);
    EXPECT_EQ(castB.next, nullptr);
    EXPECT_EQ(typeCheck("_p_b", &a), &castB);
    EXPECT_EQ(a.casts, &castB);
    EXPECT_EQ(castB.next, &castC);
    EXPECT_EQ(castC.next, &castA);
    EXPECT_EQ(castA.next, nullptr);
    EXPECT_EQ(typeCheck("_p_c", nullptr), nullptr);
}

// A second extension of this kind that shares the interpreter: it has
// `_p_KT__Kestrane` and a type of its own.
TEST(TypeTable, RingSharesRecordsByMangledName) {
    TypeRecord otherFrame{"_p_KT__Kestrane", "KT::Kestrane *", nullptr, nullptr, nullptr, 0};
    TypeRecord otherOwn{"_p_zebra", "zebra *|Zebra", nullptr, nullptr, nullptr, 0};
    CastRecord frameCasts[] = {{&otherFrame, nullptr, nullptr, nullptr}, {}};
    otherFrame.casts = frameCasts;
    TypeRecord* otherTypes[] = {&otherFrame, &otherOwn, nullptr};
    ModuleRecord other{otherTypes, 2, nullptr, nullptr, nullptr, nullptr};
    // A module on its own is a ring of one, so its next pointer leads to itself and not to null.
    other.next = &other;

    prepareLocalModule();
    ModuleRecord& local = localModule();
    EXPECT_EQ(local.next, &local);
    resolveTypes();  // alone: its own records, each accepting itself
    EXPECT_EQ(local.types[kKestraneType], &localType(kKestraneType));
    EXPECT_NE(typeCheck("_p_KT__Kestrane", moduleType(kKestraneType)), nullptr);
    EXPECT_EQ(typeCheck("_p_KT__PeakList", moduleType(kKestraneType)), nullptr);
    EXPECT_EQ(local.types[kTypeCount], nullptr);

    int classRecord = 0;
    // The class is set on the local record before the rings are joined, so that resolveTypes has
    // something to carry over to the other module's record.
    localType(kKestraneType).classData = &classRecord;
    EXPECT_TRUE(insertIntoRing(&other));
    EXPECT_FALSE(insertIntoRing(&other));  // a second load changes nothing
    EXPECT_TRUE(moduleInRing(&other, &local));
    EXPECT_EQ(other.next, &local);
    EXPECT_EQ(local.next, &other);
    resolveTypes();
    EXPECT_EQ(local.types[kKestraneType], &otherFrame);  // the other's record is used, with our class
    EXPECT_EQ(otherFrame.classData, &classRecord);
    EXPECT_EQ(local.types[kPeakListType], &localType(kPeakListType));
    resolveTypes();  // once more (another interpreter): nothing is linked twice
    EXPECT_EQ(localType(kPeakListType).casts->next, nullptr);

    // Passing the same module as start and end searches the whole ring once round, which is how a
    // type that only the other module has is found.
    EXPECT_EQ(findTypeByMangledName(&local, &local, "_p_zebra"), &otherOwn);
    EXPECT_EQ(findTypeByMangledName(&local, &local, "_p_int"), &localType(kIntType));
    EXPECT_EQ(findTypeByMangledName(&local, &local, "_p_nothing"), nullptr);
    // findType goes by the readable name, here the second alternative of "zebra *|Zebra", where
    // the mangled lookup needs the exact name.
    EXPECT_EQ(findType(&local, &local, "Zebra"), &otherOwn);
    EXPECT_EQ(findType(&local, &local, "unsigned short*"), &localType(kUnsignedShortType));
    propagateClassLinks();  // each type accepts only itself: nothing changes
    EXPECT_EQ(localType(kPeakType).classData, nullptr);

    // Leave the process-wide ring as it was for the other tests.
    other.next = &other;
    // The other module and its records are locals of this test, so no process-wide pointer to them
    // may remain. resolveTypes runs last, when the local module is alone again, to put its own
    // record back in the table.
    local.next = &local;
    localType(kKestraneType).classData = nullptr;
    otherFrame.classData = nullptr;
    resolveTypes();
}

TEST(OwnedPointers, OwnDisown) {
    int object = 0;
    EXPECT_FALSE(isOwnedPointer(&object));
    ownPointer(&object);
    // Owning twice counts once: a single disown is enough to release the pointer, and the next one
    // reports false.
    ownPointer(&object);
    EXPECT_TRUE(isOwnedPointer(&object));
    EXPECT_TRUE(disownPointer(&object));
    EXPECT_FALSE(disownPointer(&object));
    EXPECT_FALSE(isOwnedPointer(&object));
}

TEST(Errors, KindNamesAndMessages) {
    const char* names[] = {"MemoryError", "AttributeError", "SystemError", "ValueError", "SyntaxError",
                           "OverflowError", "ZeroDivisionError", "TypeError", "IndexError", "RuntimeError",
                           "IOError", "RuntimeError"};
    // Code -12 picks the first name and -1 the last; -5, for instance, picks names[7], TypeError.
    // Codes outside that range fall back to RuntimeError.
    for (int code = -12; code <= -1; ++code) EXPECT_STREQ(errorKindName(code), names[code + 12]) << code;
    EXPECT_STREQ(errorKindName(0), "RuntimeError");
    EXPECT_STREQ(errorKindName(-13), "RuntimeError");

    EXPECT_EQ(argumentMessage("Kestrane_getWidth", 1, ArgType::Kestrane),
              "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *'");
    EXPECT_EQ(nullReferenceMessage("fitCircle", 7, ArgType::FloatRef),
              "invalid null reference in method 'fitCircle', argument 7 of type 'float &'");
    // For the setter of a member the message names the variable, taken from the method name, and
    // leaves out the argument number.
    EXPECT_EQ(nullReferenceMessage("Peak_p_set", 2, ArgType::FloatArray3),
              "invalid null reference in variable 'p' of type 'float [3]'");
}

// Takes a plain function pointer, so the lambdas passed in can't capture anything; cornerText is
// static for that reason.
LibraryFailure failureOf(void (*thrower)()) {
    try {
        thrower();
    } catch (...) {
        // This takes no argument and works on the exception being handled, so it must be called
        // inside a catch block.
        return currentLibraryFailure();
    }
    // Reached when nothing was thrown.
    return {0, ""};
}

TEST(Errors, LibraryFailuresAtTheBoundary) {
    LibraryFailure f = failureOf([] { throw KT::KestraneException("getPixelAt: Wrong coordinates"); });
    EXPECT_EQ(f.kind, kRuntimeError);
    EXPECT_EQ(f.message, "getPixelAt: Wrong coordinates");
    static char cornerText[] = "Image is NULL";  // corner throws a plain char*
    f = failureOf([] { throw static_cast<char*>(cornerText); });
    EXPECT_EQ(f.kind, kRuntimeError);
    EXPECT_EQ(f.message, "Image is NULL");
    f = failureOf([] { throw std::bad_alloc(); });
    EXPECT_EQ(f.kind, kMemoryError);
    // A standard exception with no kind of its own becomes a RuntimeError that keeps its what()
    // text, even where IndexError might seem closer.
    f = failureOf([] { throw std::out_of_range("vector"); });
    EXPECT_EQ(f.kind, kRuntimeError);
    EXPECT_EQ(f.message, "vector");
    // Even a thrown int, which carries no text, has to come out as a failure and not escape into
    // the interpreter.
    f = failureOf([] { throw 42; });
    EXPECT_EQ(f.kind, kRuntimeError);
}

}  // namespace
