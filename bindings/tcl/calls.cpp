/*
 * Turns one Tcl command call into one library call, driven by an operation's description instead
 * of code per command. An operation with a single form goes straight to runForm; an overloaded one
 * first has its words tried against the forms chosen by count, and the first fit goes to runForm,
 * which converts the words again and keeps the values. The registry then checks handles and arrays
 * before the operation itself runs. createCommands ties the commands to the operation and class
 * tables, which must outlive them.
 */
#include "bindings/tcl/calls.h"

#include <cstring>
#include <string>
#include <vector>

#include "bindings/common/errors.h"
#include "bindings/common/operations.h"
#include "bindings/common/owned_pointers.h"
#include "bindings/common/registry.h"
#include "bindings/tcl/conversions.h"
#include "bindings/tcl/element_access.h"
#include "bindings/tcl/objects.h"
#include "bindings/tcl/type_ring.h"

namespace KTcl {

namespace {

constexpr const char* kSafeKey = "kestrane safe interpreter";

// Either Tcl's own safe flag or the mark left by markSafeInterpreter is enough. The mark is
// recognised by a non-null data pointer alone; what it points to is not read.
bool isSafe(Tcl_Interp* interp) {
    return Tcl_IsSafe(interp) || Tcl_GetAssocData(interp, kSafeKey, nullptr) != nullptr;
}

// Sets only the result text; the error code is left alone, unlike with setError.
int plainError(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// "Wrong number of arguments :Kestrane_getPixelAt self x y  argument 3"
int checkArgs(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, int given) {
    if (given == form.paramCount) return TCL_OK;
    std::string text = given < form.paramCount ? "Wrong number of arguments " : "Wrong # args.";
    text += KB::usageText(op, form);
    text += " argument ";
    // Names the first missing or first surplus word, counted from 1. With three parameters, one
    // given word reports argument 2 and five given words report argument 4.
    text += std::to_string(given < form.paramCount ? given + 1 : form.paramCount + 1);
    return plainError(interp, text);
}

// The index counts from 0 as in form.params, while messages count arguments from 1.
int argumentError(Tcl_Interp* interp, int code, const KB::Operation& op, int index, KB::ArgType type) {
    return setError(interp, KB::errorKindName(code), KB::argumentMessage(op.name, index + 1, type).c_str());
}

int problemError(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, const KB::Problem& problem,
                 const KB::Value* args) {
    return setError(interp, KB::errorKindName(KB::problemKind(problem)),
                    KB::problemMessage(op, form, problem, args).c_str());
}

KB::TypeRecord* expectedType(KB::ArgType type) { return typeRecord(KB::typeIndex(type)); }

// The overload trial: does the word pass the parameter's test (nothing kept)?
bool wordFits(Tcl_Interp* interp, KB::ArgType type, Tcl_Obj* word) {
    using A = KB::ArgType;
    int integer;
    unsigned int u;
    float f;
    double d;
    bool b;
    void* address;
    switch (type) {
    // An integer that is out of range still fits: the form is chosen and runForm then reports the
    // overflow, where a refusal here would end in "No matching function". So 3000000000 fits an
    // Int parameter and fails later with the overflow kind.
    case A::Int: return asInt(word, &integer) != wrongKind;
    case A::UnsignedInt: return asUnsigned(word, &u) != wrongKind;
    // Stricter than the integers: a number too large for a float, such as 1e39, does not fit,
    // which leaves a later form taking a double its chance.
    case A::Float: return asFloat(word, &f) == convertedOk;
    case A::Double: return asDouble(word, &d) == convertedOk;
    case A::Bool: return asBool(word, &b) == convertedOk;
    case A::CharPtr:
    // Every Tcl word has a string form, so a text parameter rules out no word.
    case A::CharConstPtr: return true;
    default: return convertHandle(interp, word, &address, expectedType(type), 0) == 0;
    }
}

// Converts one word into its Value; on failure the error is set.
int convertWord(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, int index, Tcl_Obj* word,
                KB::Value& value) {
    using A = KB::ArgType;
    const KB::Param& param = form.params[index];
    int status = convertedOk;
    switch (param.type) {
    case A::Int: status = asInt(word, &value.i); break;
    case A::UnsignedInt: status = asUnsigned(word, &value.u); break;
    case A::Float: status = asFloat(word, &value.f); break;
    case A::Double: status = asDouble(word, &value.d); break;
    case A::Bool: status = asBool(word, &value.b); break;
    case A::CharPtr:
    // The text is not copied: value.text points into the word's own string form and holds only as
    // long as that stays unchanged.
    case A::CharConstPtr: status = asCString(word, &value.text); break;
    default: {
        // A delete_ form's self leaves the owned-pointer table only once every
        // check has passed (runForm): a refused word takes nothing from the
        // object it names.
        if (convertHandle(interp, word, &value.pointer, expectedType(param.type), 0) != 0) {
            status = wrongKind;
        } else if (value.pointer == nullptr && KB::isReferenceOrValue(param.type)) {
            // A reference or a value has no null: its own conversion fails,
            // before the words after it are read.
            return setError(interp, KB::errorKindName(KB::kValueError),
                            KB::nullReferenceMessage(op.name, index + 1, param.type).c_str());
        }
        break;
    }
    }
    // The status values are the error kind numbers themselves, so the status passes on as the
    // error code.
    if (status != convertedOk) return argumentError(interp, status, op, index, param.type);
    return TCL_OK;
}

void setResult(Tcl_Interp* interp, const KB::Form& form, KB::Value& result) {
    using R = KB::ResultType;
    Tcl_Obj* object = nullptr;
    switch (form.result) {
    // Leaves the result as it is, which is why runForm clears it before the call.
    case R::Void: return;
    case R::Int: object = fromInt(result.i); break;
    case R::UnsignedInt: object = fromUnsigned(result.u); break;
    case R::Float: object = fromDouble(result.f); break;
    case R::Double: object = fromDouble(result.d); break;
    case R::Bool: object = fromBool(result.b); break;
    case R::Text: object = fromCString(result.text); break;
    case R::NewText:
        object = fromCString(result.text);
        // Must follow fromCString, which copies the text into the Tcl object; released first, the
        // text would be gone before the copy.
        KB::releaseResult(form, result);
        break;
    case R::StringValue:
    case R::IntArray:
    case R::FloatArray:
    case R::UnsignedIntArray: object = newPointerHandle(result.pointer, typeRecord(KB::typeIndex(form.result))); break;
    case R::PeakValue: object = newInstanceHandle(interp, result.pointer, typeRecord(KB::typeIndex(form.result)), true); break;
    default: object = newInstanceHandle(interp, result.pointer, typeRecord(KB::typeIndex(form.result)), false); break;
    }
    Tcl_SetObjResult(interp, object);
}

// Runs work (the library call and what the registry asks of the library
// around it) with every failure it can throw turned into a Tcl error:
// nothing thrown ever crosses Tcl's C stack.
template <class Work>
int guarded(Tcl_Interp* interp, Work&& work) {
    try {
        return work();
    } catch (...) {
        KB::LibraryFailure failure = KB::currentLibraryFailure();
        return setError(interp, KB::errorKindName(failure.kind), failure.message.c_str());
    }
}

// The order of the steps matters: count and file permission are settled before any word is
// converted, all words are converted before any handle is checked, and ownership changes only when
// nothing can be refused any more.
int runForm(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, int objc, Tcl_Obj* const objv[]) {
    if (checkArgs(interp, op, form, objc - 1) != TCL_OK) return TCL_ERROR;
    if ((form.flags & KB::kUsesFiles) && isSafe(interp))
        return setError(interp, KB::errorKindName(KB::kIOError),
                        (std::string("in method '") + op.name + "': files cannot be opened or written in a safe interpreter").c_str());
    // Zeroed, with room for kMaxParams values; a form's paramCount must not exceed that.
    KB::Value args[KB::kMaxParams] = {};
    return guarded(interp, [&] {
        KB::Registry& registry = KB::registry();
        for (int i = 0; i < form.paramCount; ++i)
            if (convertWord(interp, op, form, i, objv[i + 1], args[i]) != TCL_OK) return TCL_ERROR;
        // Only now: converting a word may run a script (an object command's
        // cget -this) that deletes an object an earlier word stands for.
        for (int i = 0; i < form.paramCount; ++i) {
            KB::Problem problem = registry.checkHandle(form, i, args[i]);
            if (problem.kind != KB::Problem::None) return problemError(interp, op, form, problem, args);
        }
        KB::Problem problem = registry.checkArrays(form, args);
        if (problem.kind != KB::Problem::None) return problemError(interp, op, form, problem, args);
        // Done before the call, so that the address no longer counts as owned once the object is
        // destroyed, even if the call throws.
        if (form.ownership == KB::Ownership::Destroys && args[0].pointer) KB::disownPointer(args[0].pointer);
        // Scripts run during conversion may have left a result of their own; without this a Void
        // form would return it.
        Tcl_ResetResult(interp);
        KB::Value result = {};
        registry.run(form, args, result);
        setResult(interp, form, result);
        return TCL_OK;
    });
}

int operationCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return runOperation(interp, *static_cast<const KB::Operation*>(clientData), objc, objv);
}

}  // namespace

int runOperation(Tcl_Interp* interp, const KB::Operation& op, int objc, Tcl_Obj* const objv[]) {
    // Without a trial, a bad word gets the exact message of its own conversion instead of the
    // general overload error.
    if (op.formCount == 1) return runForm(interp, op, op.forms[0], objc, objv);
    const int given = objc - 1;
    // The trial reads objv by each form's own parameter count, so the group must hold no form that
    // takes more words than were given.
    KB::OverloadGroup group = KB::overloadGroup(op, given);
    for (int g = 0; g < group.count; ++g) {
        const KB::Form& form = *group.forms[g];
        bool fits = true;
        for (int i = 0; fits && i < form.paramCount; ++i) fits = wordFits(interp, form.params[i].type, objv[i + 1]);
        if (fits) return runForm(interp, op, form, objc, objv);
    }
    Tcl_ResetResult(interp);
    return plainError(interp, std::string("No matching function for overloaded '") + op.name + "'");
}

void createCommands(Tcl_Interp* interp) {
    // Each class command keeps the address of its element in this vector, so the vector must not
    // grow or be reordered once the commands exist.
    std::vector<ClassRecord>& classes = classRecords();
    // A class command follows the last operation of its class.
    const KB::Operation* ops = KB::operationTable();
    for (int i = 0; i < KB::operationCount(); ++i) {
        // atPos is called once per element: its own command reads an array
        // handle without trying the four forms.
        Tcl_ObjCmdProc* command = (ops[i].forms[0].flags & KB::kIndexesArray) ? atPosCommand : operationCommand;
        // The cast only fits the address into Tcl's untyped client data; operationCommand reads it
        // back as const. No delete procedure is given, since the table entry is not the command's
        // to free.
        Tcl_CreateObjCommand(interp, ops[i].name, command, const_cast<KB::Operation*>(&ops[i]), nullptr);
        for (std::size_t c = 0; c < classes.size(); ++c)
            if (KB::lastOperationOf(classes[c].className) == &ops[i]) Tcl_CreateObjCommand(interp, classes[c].className, classCommand, &classes[c], nullptr);
    }
}

void markSafeInterpreter(Tcl_Interp* interp) {
    // Only the address of marker counts, so one static serves all interpreters and needs no
    // cleanup.
    static int marker;
    Tcl_SetAssocData(interp, kSafeKey, nullptr, &marker);
}

}  // namespace KTcl
