#include "bindings/common/element_access.h"

#include "bindings/common/type_table.h"

namespace KB {

namespace {

// The four forms by type index, found once in atPos's trial order.
struct ElementForms {
    const Form* byType[kTypeCount] = {};
    ElementForms() {
        const Operation* op = findOperation("atPos");
        if (!op) return;
        for (int i = op->formCount - 1; i >= 0; --i) {  // backwards: the first in trial order wins
            const Form& form = op->forms[i];
            if (form.paramCount != 2) continue;
            const int index = typeIndex(form.params[1].type);
            if (index >= 0 && index < kTypeCount) byType[index] = &form;
        }
    }
};

}  // namespace

const Form* elementForm(int index) {
    static const ElementForms forms;
    return index >= 0 && index < kTypeCount ? forms.byType[index] : nullptr;
}

Problem checkElement(const Form& form, const Value* args) {
    Registry& r = registry();
    const Problem problem = r.checkHandle(form, 1, args[1]);
    if (problem.kind != Problem::None) return problem;
    return r.checkArrays(form, args);
}

}  // namespace KB
