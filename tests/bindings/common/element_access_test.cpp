// The direct path of atPos: the form it takes for each array type is the
// one the overload trial would pick, and it checks what the generic path
// checks.
#include <gtest/gtest.h>

#include "bindings/common/element_access.h"
#include "bindings/common/type_table.h"

namespace {

// The form the trial picks for a (pos, array of this type) call: the first
// of atPos's two-argument forms whose array parameter has the type.
const KB::Form* trialForm(int typeIndex) {
    const KB::OverloadGroup group = KB::overloadGroup(*KB::findOperation("atPos"), 2);
    for (int g = 0; g < group.count; ++g)
        if (KB::typeIndex(group.forms[g]->params[1].type) == typeIndex) return group.forms[g];
    return nullptr;
}

TEST(ElementAccess, EachArrayTypeTakesTheFormTheTrialPicks) {
    for (int index = -1; index <= KB::kTypeCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(KB::elementForm(index), index >= 0 && index < KB::kTypeCount ? trialForm(index) : nullptr);
    }
    for (int index : {KB::kIntType, KB::kUnsignedIntType, KB::kUnsignedShortType, KB::kFloatType})
        EXPECT_NE(KB::elementForm(index), nullptr);
}

TEST(ElementAccess, ChecksTheHandleThenTheBounds) {
    KB::Registry& registry = KB::registry();
    static int values[4] = {1, 2, 3, 4};
    static float unknown[2] = {};
    registry.recordObject(values, KB::kIntType, 4, false);
    const KB::Form& ints = *KB::elementForm(KB::kIntType);
    const KB::Form& floats = *KB::elementForm(KB::kFloatType);
    struct Case {
        const KB::Form* form;
        void* array;
        int position;
        KB::Problem::Kind expected;
    } cases[] = {
        {&ints, values, 0, KB::Problem::None},
        {&ints, values, 3, KB::Problem::None},
        {&ints, values, 4, KB::Problem::OutOfRange},
        {&ints, values, -1, KB::Problem::OutOfRange},
        // Never handed out: no length to check, only a negative position fails.
        {&floats, unknown, 1, KB::Problem::None},
        {&floats, unknown, -1, KB::Problem::OutOfRange},
    };
    for (const Case& c : cases) {
        KB::Value args[2];
        args[0].i = c.position;
        args[1].pointer = c.array;
        EXPECT_EQ(KB::checkElement(*c.form, args).kind, c.expected) << c.position;
    }
    registry.destroyed(values, KB::kIntType);
    KB::Value args[2];
    args[0].i = 0;
    args[1].pointer = values;
    EXPECT_EQ(KB::checkElement(ints, args).kind, KB::Problem::Deleted);
}

}  // namespace
