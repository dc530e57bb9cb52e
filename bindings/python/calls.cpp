// Every function of the module is one generic caller bound to its entry of
// the operation table: it converts the arguments by the parameter types of
// a form, calls the form once and turns its result into a Python value.
// Nothing here is written per operation.
//
// The functions are ordinary functions of the module, made from its method
// table as for any extension module (their __self__ is the module).  Which
// table entry a call is for is fixed by the C entry point the interpreter
// calls: one small entry point per position, instantiated from a template,
// so a call finds its operation without a lookup.
#include "bindings/python/calls.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bindings/python/conversions.h"
#include "bindings/python/element_access.h"
#include "bindings/common/registry.h"

namespace KP {

namespace {

using KB::ArgType;
using KB::Form;
using KB::Operation;
using KB::Ownership;
using KB::ResultType;

PyObject* gLibraryError = nullptr;

// The registration entries stand in the table right after the last
// operation of their class.
struct Registration {
    const char* className;
    const char* name;
    ArgType type;
};
constexpr Registration kRegistrations[] = {
    {"Kestrane", "Kestrane_swigregister", ArgType::Kestrane},
    {"KestraneException", "KestraneException_swigregister", ArgType::KestraneException},
    {"Peak", "Peak_swigregister", ArgType::Peak},
    {"PeakList", "PeakList_swigregister", ArgType::PeakList},
    {"ProfPeak", "ProfPeak_swigregister", ArgType::ProfPeak},
    {"Profile", "Profile_swigregister", ArgType::Profile},
};
constexpr int kRegistrationCount = static_cast<int>(sizeof kRegistrations / sizeof kRegistrations[0]);

// What runForm needs of a form, worked out once from the description.
struct ParamPlan {
    ArgType type;
    bool handle;
    int typeIndex;
    KB::TypeRecord* record;  // for handles and texts
};
struct FormPlan {
    ParamPlan params[KB::kMaxParams];
    KB::TypeRecord* resultRecord;
};
std::vector<FormPlan>& plans() {
    static auto* all = new std::vector<FormPlan>();
    return *all;
}
const FormPlan& planOf(const Form& form) { return plans()[static_cast<std::size_t>(&form - KB::formTable())]; }

void makePlans() {
    std::vector<FormPlan>& all = plans();
    if (!all.empty()) return;
    all.resize(static_cast<std::size_t>(KB::formCount()));
    for (int f = 0; f < KB::formCount(); ++f) {
        const Form& form = KB::formTable()[f];
        FormPlan& plan = all[static_cast<std::size_t>(f)];
        for (int i = 0; i < form.paramCount; ++i) {
            const ArgType type = form.params[i].type;
            const int index = KB::typeIndex(type);
            plan.params[i] = ParamPlan{type, KB::isHandle(type), index, index >= 0 ? KB::moduleType(index) : nullptr};
        }
        const int result = KB::typeIndex(form.result);
        plan.resultRecord = result >= 0 ? KB::moduleType(result) : nullptr;
    }
}

PyObject* argumentError(int kind, const Operation& op, int index, ArgType type) {
    PyErr_SetString(errorClassFor(kind), KB::argumentMessage(op.name, index + 1, type).c_str());
    return nullptr;
}

PyObject* nullError(const Operation& op, int index, ArgType type) {
    PyErr_SetString(PyExc_ValueError, KB::nullReferenceMessage(op.name, index + 1, type).c_str());
    return nullptr;
}

// The object whose handle was checked last and found a live object of its
// own.  Only calls that change what the registry records can change that
// (they bump the epoch), so a loop of calls on one object asks the
// registry once.
struct LastLiveObject {
    const void* address = nullptr;
    int type = -1;
    std::uint64_t epoch = 0;
};
LastLiveObject gLastLive;
std::uint64_t gRegistryEpoch = 1;

KB::Problem checkHandle(const Form& form, int index, const KB::Value* values, int type) {
    const void* address = values[index].pointer;
    if (address && gLastLive.address == address && gLastLive.type == type && gLastLive.epoch == gRegistryEpoch)
        return KB::Problem{KB::Problem::None, index, 0, 0};
    const KB::Problem problem = KB::registry().checkHandle(form, index, values[index]);
    if (problem.kind == KB::Problem::None && address) {
        const KB::Lookup found = KB::registry().lookup(address, type);
        if (found.lifetime == KB::Lifetime::Live && found.ownObject && !found.inStorage)
            gLastLive = LastLiveObject{address, type, gRegistryEpoch};
    }
    return problem;
}

// What the registry finds wrong with an argument (deleted, stale, too short,
// out of range, not an object of its own); false when nothing.
bool raiseProblem(const Operation& op, const Form& form, const KB::Problem& problem, const KB::Value* args) {
    if (problem.kind == KB::Problem::None) return false;
    PyErr_SetString(errorClassFor(KB::problemKind(problem)), KB::problemMessage(op, form, problem, args).c_str());
    return true;
}

// The interpreter's own text for an argument tuple of the wrong size
// (what unpacking it with "OOO:name" reports).
PyObject* wrongCount(const char* name, int expected, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%s() takes exactly %d argument%s (%zd given)", name, expected,
                 expected == 1 ? "" : "s", given);
    return nullptr;
}

// A text of the library as the message of a Python exception.
void raiseText(PyObject* type, const char* text) {
    PyObject* message = textFromLibrary(text ? text : "");
    if (!message) return;
    PyErr_SetObject(type, message);
    Py_DECREF(message);
}

// The call, through the registry when it has something to keep track of
// (what the form hands out, destroys or replaces, or a null that skips the
// call).  The library's failures become Python exceptions: none leaves the
// module as a C++ exception.
void callLibrary(const Form& form, bool throughRegistry, const KB::Value* args, KB::Value& result) {
    try {
        if (throughRegistry)
            KB::registry().run(form, args, result);
        else
            form.call(args, result);
    } catch (...) {
        const KB::LibraryFailure failure = KB::currentLibraryFailure();
        raiseText(failure.kind == KB::kRuntimeError ? gLibraryError : errorClassFor(failure.kind),
                  failure.message.c_str());
    }
}

PyObject* resultOf(const Form& form, const FormPlan& plan, KB::Value& result) {
    switch (form.result) {
    case ResultType::Void: Py_RETURN_NONE;
    case ResultType::Int: return PyLong_FromLong(result.i);
    case ResultType::UnsignedInt: return PyLong_FromUnsignedLong(result.u);
    case ResultType::Float: return PyFloat_FromDouble(result.f);
    case ResultType::Double: return PyFloat_FromDouble(result.d);
    case ResultType::Bool: return PyBool_FromLong(result.b);
    case ResultType::Text: return textFromLibrary(result.text);
    case ResultType::NewText: {
        PyObject* text = textFromLibrary(result.text);
        KB::releaseResult(form, result);
        return text;
    }
    default: break;
    }
    const bool owned = form.ownership == Ownership::NewObject || form.ownership == Ownership::OwnedCopy ||
                       form.ownership == Ownership::NewString;
    // The new_ functions give the bare pointer object for the proxy's
    // constructor to keep under "this".
    const bool plain = form.ownership == Ownership::NewObject;
    return newPointerResult(result.pointer, plan.resultRecord, owned ? 1 : 0, plain);
}

struct HeldArguments {
    Converted converted[KB::kMaxParams];  // the first `count` are set
    int count = 0;
    ~HeldArguments() {
        for (int i = 0; i < count; ++i) Py_XDECREF(converted[i].keep);
    }
};

// The positional arguments of a call, as the interpreter passes them to a
// METH_FASTCALL function (no tuple is made).
using Arguments = PyObject* const*;

PyObject* runForm(const Operation& op, const Form& form, Arguments args) {
    const FormPlan& plan = planOf(form);
    HeldArguments held;
    KB::Value values[KB::kMaxParams];
    const bool destroys = form.ownership == Ownership::Destroys;
    const std::uint64_t epochAtStart = gRegistryEpoch;
    for (int i = 0; i < form.paramCount; ++i) {
        const KB::Param& param = form.params[i];
        const ParamPlan& p = plan.params[i];
        Converted& c = held.converted[i];
        const int status = convertArgument(args[i], p.type, p.record, destroys && i == 0, &c);
        held.count = i + 1;
        if (status != kOk) return argumentError(status, op, i, param.type);
        values[i] = c.value;
        if (!p.handle) {
            // A `char *` pointer object in place of a text comes from another module.
            if (c.foreign && raiseProblem(op, form, KB::registry().checkOtherType(form, i, values[i]), values))
                return nullptr;
            continue;
        }
        // A null reference or value is refused whatever the parameter's rule.
        if (!c.value.pointer && KB::isReferenceOrValue(param.type)) return nullError(op, i, param.type);
        // Another module's objects are taken as they are, unless their
        // address is one of ours, live as another type (a relabelled pointer).
        if (c.foreign) {
            if (raiseProblem(op, form, KB::registry().checkOtherType(form, i, values[i]), values)) return nullptr;
            continue;
        }
        if (raiseProblem(op, form, checkHandle(form, i, values, p.typeIndex), values)) return nullptr;
    }
    // Finding "this" may run Python code (a property, __getattr__) that
    // deletes or reloads an object converted before it: those are looked at
    // again, so the library never sees an object freed in the meantime.
    if (gRegistryEpoch != epochAtStart) {
        for (int i = 0; i < form.paramCount; ++i) {
            if (!plan.params[i].handle || held.converted[i].foreign) continue;
            if (raiseProblem(op, form, checkHandle(form, i, values, plan.params[i].typeIndex), values)) return nullptr;
        }
    }
    if ((form.flags & KB::kHasArrays) && raiseProblem(op, form, KB::registry().checkArrays(form, values), values)) return nullptr;
    KB::Value result{};
    const bool recorded = (form.flags & KB::kRecords) != 0;
    callLibrary(form, recorded || (form.flags & KB::kHasNoOp), values, result);
    if (recorded) ++gRegistryEpoch;
    if (PyErr_Occurred()) return nullptr;
    return resultOf(form, plan, result);
}

PyObject* noMatchingForm(const Operation& op) {
    std::string text = "Wrong number of arguments for overloaded function '";
    text += op.name;
    text += "'.\n  Possible C/C++ prototypes are:\n";
    for (int i = 0; i < op.formCount; ++i) {
        text += "    ";
        text += op.forms[i].prototype ? op.forms[i].prototype : op.name;
        text += "\n";
    }
    PyErr_SetString(PyExc_NotImplementedError, text.c_str());
    return nullptr;
}

}  // namespace

PyObject* callOperation(const Operation& op, Arguments args, Py_ssize_t given) {
    if (op.formCount == 1) {
        const Form& form = op.forms[0];
        if (given != form.paramCount) return wrongCount(op.name, form.paramCount, given);
        return runForm(op, form, args);
    }
    if (given > KB::kMaxParams) return noMatchingForm(op);
    const KB::OverloadGroup group = KB::overloadGroup(op, static_cast<int>(given));
    for (int g = 0; g < group.count; ++g) {
        const Form& form = *group.forms[g];
        bool fits = true;
        for (int i = 0; i < form.paramCount && fits; ++i)
            fits = argumentFits(args[i], form.params[i].type, planOf(form).params[i].record);
        if (fits) return runForm(op, form, args);
    }
    return noMatchingForm(op);
}

namespace {

// The entry points, one per operation and one per registration entry.
// The operation table is constant data, so the one an entry point stands
// for is known when it is compiled; there are KB::kMaxOperations of them,
// of which the first operationCount() are used.
constexpr std::size_t kOperationEntries = KB::kMaxOperations;

template <std::size_t I>
PyObject* operationEntry(PyObject*, Arguments args, Py_ssize_t given) {
    return callOperation(KB::operationTable()[I], args, given);
}

// A registration is made once per class: it keeps the argument tuple that
// registerProxyClass unpacks.
template <std::size_t I>
PyObject* registrationEntry(PyObject*, PyObject* args) {
    return registerProxyClass(KB::moduleType(KB::typeIndex(kRegistrations[I].type)), args);
}

using FastEntry = PyObject* (*)(PyObject*, Arguments, Py_ssize_t);

template <std::size_t... I>
constexpr std::array<FastEntry, sizeof...(I)> operationEntries(std::index_sequence<I...>) {
    return {{&operationEntry<I>...}};
}
template <std::size_t... I>
constexpr std::array<PyCFunction, sizeof...(I)> registrationEntries(std::index_sequence<I...>) {
    return {{&registrationEntry<I>...}};
}

constexpr auto kOperationEntryPoints = operationEntries(std::make_index_sequence<kOperationEntries>());
constexpr auto kRegistrationEntryPoints =
    registrationEntries(std::make_index_sequence<static_cast<std::size_t>(kRegistrationCount)>());

// The method table slot holds every calling convention as a PyCFunction;
// the flags tell the interpreter the real one.
PyCFunction asMethodSlot(FastEntry entry) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

// The method table: the module's functions in table order, then the end
// entry.  It must outlive the functions made from it.
std::vector<PyMethodDef>& definitions() {
    static auto* defs = new std::vector<PyMethodDef>();
    return *defs;
}

void makeDefinitions() {
    std::vector<PyMethodDef>& defs = definitions();
    if (!defs.empty()) return;
    const Operation* ops = KB::operationTable();
    defs.reserve(static_cast<std::size_t>(KB::operationCount() + kRegistrationCount) + 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(KB::operationCount()); ++i) {
        // atPos is called once per element: its own function reads an array
        // of this module without trying the four forms.
        const FastEntry entry = (ops[i].forms[0].flags & KB::kIndexesArray) ? &atPosFunction : kOperationEntryPoints[i];
        defs.push_back({ops[i].name, asMethodSlot(entry), METH_FASTCALL, nullptr});
        for (std::size_t r = 0; r < kRegistrationEntryPoints.size(); ++r)
            if (KB::lastOperationOf(kRegistrations[r].className) == &ops[i])
                defs.push_back({kRegistrations[r].name, kRegistrationEntryPoints[r], METH_VARARGS, nullptr});
    }
    defs.push_back({nullptr, nullptr, 0, nullptr});
}

}  // namespace

int addModuleFunctions(PyObject* module) {
    makePlans();
    makeDefinitions();
    // As a module's own method table is added: the module is each
    // function's self and names its __module__.
    return PyModule_AddFunctions(module, definitions().data());
}

int makeLibraryErrorClass(PyObject* module) {
    if (!gLibraryError) {
        gLibraryError = PyErr_NewExceptionWithDoc(
            "lib_Kestrane.KestraneError", "A failure reported by the Kestrane library, with its message.",
            PyExc_RuntimeError, nullptr);
        if (!gLibraryError) return -1;
    }
    Py_INCREF(gLibraryError);
    if (PyModule_AddObject(module, "KestraneError", gLibraryError) < 0) {
        Py_DECREF(gLibraryError);
        return -1;
    }
    return 0;
}

}  // namespace KP
