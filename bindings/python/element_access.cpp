#include "bindings/python/element_access.h"

#include "bindings/common/element_access.h"
#include "bindings/common/type_table.h"
#include "bindings/python/conversions.h"
#include "bindings/python/calls.h"

namespace KP {

namespace {

const KB::Operation& atPosOperation() {
    static const KB::Operation* const op = KB::findOperation("atPos");
    return *op;
}

// The form for an array pointer object, or null when the generic path must
// decide: only a bare pointer object of this module (not an instance
// holding one, not another module's, no chain whose later links the trial
// would also look at) whose record is the one this module uses for an
// array type.
struct ArrayRecord {
    const KB::TypeRecord* record;
    const KB::Form* form;
};

// The records of the array types are fixed once the module has joined its
// ring (its own initialisation; another module's records never change them).
struct ArrayRecords {
    PyTypeObject* pointerType = pointerObjectType();
    ArrayRecord arrays[4];
    ArrayRecords() {
        const int types[4] = {KB::kIntType, KB::kUnsignedIntType, KB::kUnsignedShortType, KB::kFloatType};
        for (int i = 0; i < 4; ++i) arrays[i] = {KB::moduleType(types[i]), KB::elementForm(types[i])};
    }
};

const KB::Form* directForm(PyObject* array) {
    static const ArrayRecords known;
    if (Py_TYPE(array) != known.pointerType) return nullptr;
    const PySwigObject* p = reinterpret_cast<const PySwigObject*>(array);
    if (p->nextObject || !p->pointer) return nullptr;
    for (const ArrayRecord& a : known.arrays)
        if (p->typeRecord == a.record) return a.form;
    return nullptr;
}

}  // namespace

PyObject* atPosFunction(PyObject*, PyObject* const* args, Py_ssize_t given) {
    const KB::Operation& op = atPosOperation();
    const KB::Form* form = given == 2 ? directForm(args[1]) : nullptr;
    Converted position;
    if (!form || convertArgument(args[0], KB::ArgType::Int, nullptr, false, &position) != kOk)
        return callOperation(op, args, given);
    KB::Value values[2];
    values[0] = position.value;
    values[1].pointer = reinterpret_cast<PySwigObject*>(args[1])->pointer;
    const KB::Problem problem = KB::checkElement(*form, values);
    if (problem.kind != KB::Problem::None) {
        PyErr_SetString(errorClassFor(KB::problemKind(problem)), KB::problemMessage(op, *form, problem, values).c_str());
        return nullptr;
    }
    KB::Value element{};
    form->call(values, element);  // reads one element: nothing to throw
    return form->result == KB::ResultType::Float ? PyFloat_FromDouble(element.f) : PyLong_FromLong(element.i);
}

}  // namespace KP
