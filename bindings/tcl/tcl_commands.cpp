/*
 * Turns the entries of the operation table into Tcl commands and runs them. A command's words pass
 * through runOperation, which picks a form by trial conversion when there are several, and then
 * through runForm, which converts the words, checks handles, calls the library and builds the Tcl
 * result. KB's registry is asked about handles before the call and told of the call and its result
 * afterwards. Failures end as an error in the interpreter, except in destroyWithOperation, which
 * has no interpreter and stays silent. createCommands must run before scripts can reach any of
 * this.
 */
#include "bindings/tcl/tcl_commands.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "bindings/common/operations.h"
#include "bindings/tcl/interim/registry.h"
#include "bindings/tcl/tcl_objects.h"
#include "bindings/tcl/tcl_runtime.h"
#include "bindings/tcl/tcl_values.h"
#include "frame/exception.h"

namespace kestrane_tcl {

namespace {

// The most parameters any form has (fitCircle: nine).
constexpr int kMaxParams = 12;

constexpr const char* kSafeKey = "kestrane safe interpreter";

// Either Tcl's own flag or the mark left by markSafeInterpreter is enough. Only the presence of
// the mark counts; its value is never read.
bool isSafe(Tcl_Interp* interp) {
    return Tcl_IsSafe(interp) || Tcl_GetAssocData(interp, kSafeKey, nullptr) != nullptr;
}

int plainError(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// "Wrong number of arguments :Kestrane_getPixelAt self x y  argument 3"
int checkArgs(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, int given) {
    // `given` leaves out the command word. With three parameters, two words report argument 3 (the
    // first one missing) and five words report argument 4 (the first one too many).
    if (given == form.paramCount) return TCL_OK;
    std::string text = given < form.paramCount ? "Wrong number of arguments " : "Wrong # args.";
    text += KB::usageText(op, form);
    text += " argument ";
    text += std::to_string(given < form.paramCount ? given + 1 : form.paramCount + 1);
    return plainError(interp, text);
}

// `index` counts from zero, while the message counts from one.
std::string argumentText(const KB::Operation& op, int index, KB::ArgType type) {
    return std::string("in method '") + op.name + "', argument " + std::to_string(index + 1) + " of type '" +
           KB::typeSpelling(type) + "'";
}

int argumentError(Tcl_Interp* interp, int code, const KB::Operation& op, int index, KB::ArgType type) {
    return setError(interp, KB::errorKindName(code), argumentText(op, index, type).c_str());
}

int nullReference(Tcl_Interp* interp, const KB::Operation& op, int index, KB::ArgType type) {
    // This type has a fixed message that names neither the operation nor the argument position.
    if (type == KB::ArgType::FloatArray3)
        return setError(interp, "ValueError", "invalid null reference in variable 'p' of type 'float [3]'");
    return setError(interp, "ValueError", ("invalid null reference " + argumentText(op, index, type)).c_str());
}

KB::TypeRecord* expectedType(KB::ArgType type) { return typeRecord(KB::typeIndex(type)); }

bool isText(KB::ArgType type) { return type == KB::ArgType::CharPtr || type == KB::ArgType::CharConstPtr; }

// The overload trial: does the word pass the parameter's test (nothing kept)?
bool wordFits(Tcl_Interp* interp, KB::ArgType type, Tcl_Obj* word) {
    using A = KB::ArgType;
    // These only receive converted values that are thrown away; runForm converts the words again
    // for the chosen form.
    long integer;
    unsigned int u;
    float f;
    double d;
    bool b;
    void* address;
    switch (type) {
    // The null interpreter keeps a failed trial from leaving a message. The trial accepts what Tcl
    // reads as a long, but convertWord uses asInt, so a word that fits here can still be refused
    // there.
    case A::Int: return Tcl_GetLongFromObj(nullptr, word, &integer) == TCL_OK;
    // Only wrongKind rules the form out. Any other failure status counts as a fit, so convertWord
    // reports that specific error instead of "No matching function".
    case A::UnsignedInt: return asUnsigned(word, &u) != wrongKind;
    case A::Float: return asFloat(word, &f) == convertedOk;
    case A::Double: return asDouble(word, &d) == convertedOk;
    case A::Bool: return asBool(word, &b) == convertedOk;
    // Any word fits a text parameter, so a form with text ahead of a more specific one in the
    // group would win.
    case A::CharPtr:
    case A::CharConstPtr: return true;
    // Flags are 0 even for a destroying form: a trial must not change ownership, since the form
    // may not be the one that runs.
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
    case A::CharConstPtr: status = asCString(word, &value.text); break;
    default: {
        // Only the first argument of a destroying form, the object to be destroyed, is converted
        // with kDisownFlag.
        int flags = form.ownership == KB::Ownership::Destroys && index == 0 ? kDisownFlag : 0;
        // Every nonzero code from convertHandle becomes wrongKind, so a bad handle is reported as
        // the wrong kind of argument.
        if (convertHandle(interp, word, &value.pointer, expectedType(param.type), flags) != 0) status = wrongKind;
        break;
    }
    }
    if (status != convertedOk) return argumentError(interp, status, op, index, param.type);
    return TCL_OK;
}

// Element reads past what atPos's array holds are an index fault, not a
// bad argument: the one operation whose count comes from a position.
bool isElementAccess(const KB::Operation& op) { return std::strcmp(op.name, "atPos") == 0; }

// Refuses deleted objects, stale arrays and arrays shorter than the
// operation reads or writes; decides what a null does.  Sets *skip when a
// null makes the whole call do nothing.
int checkHandles(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, const KB::Value* args,
                 bool* skip) {
    // All words must be converted by now, because the element count of one array may be computed
    // from the other arguments.
    for (int i = 0; i < form.paramCount; ++i) {
        const KB::Param& param = form.params[i];
        if (!KB::isHandle(param.type) || isText(param.type)) continue;
        void* address = args[i].pointer;
        if (address == nullptr) {
            // References and values refuse null whatever the parameter's own null rule says.
            bool refuse = param.null == KB::NullRule::Refuse || KB::isReferenceOrValue(param.type);
            if (refuse) return nullReference(interp, op, i, param.type);
            // The loop goes on after a NoOp null, so a bad handle later in the list still gives an
            // error rather than a silent skip.
            if (param.null == KB::NullRule::NoOp) *skip = true;
            continue;
        }
        KB::HandleCheck check = KB::checkHandle(param.type, address);
        if (check.state == KB::HandleState::Deleted)
            return setError(interp, "ValueError", ("invalid deleted object " + argumentText(op, i, param.type)).c_str());
        if (check.state == KB::HandleState::Stale)
            return setError(interp, "ValueError",
                            ("invalid array no longer held by its object " + argumentText(op, i, param.type)).c_str());
        // A peak inside a list, a profile's peak or an array of records was
        // not made on its own: destroying it would free memory its owner holds.
        if (form.ownership == KB::Ownership::Destroys && !check.destroyable)
            return setError(interp, "ValueError",
                            ("invalid object held by another object " + argumentText(op, i, param.type)).c_str());
        // A capacity of UINT64_MAX means there is no length to compare with. Otherwise needing
        // exactly the capacity passes: with 9 elements held, 9 is accepted and 10 refused.
        if (param.elements != nullptr && check.capacity != UINT64_MAX) {
            std::uint64_t needed = param.elements(args);
            if (needed > check.capacity) {
                // For atPos the message blames argument 1, the position, and not the array that
                // proved too short.
                if (isElementAccess(op))
                    return setError(interp, "IndexError", ("index out of range " + argumentText(op, 0, form.params[0].type)).c_str());
                return setError(interp, "ValueError", ("array too small " + argumentText(op, i, param.type)).c_str());
            }
        }
    }
    return TCL_OK;
}

// atPos on an array the binding did not hand out (another package's) has
// no length to check against; a negative position never is an element.
int checkPosition(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, const KB::Value* args) {
    if (isElementAccess(op) && args[0].i < 0)
        return setError(interp, "IndexError", ("index out of range " + argumentText(op, 0, form.params[0].type)).c_str());
    return TCL_OK;
}

// Called after runForm has reset the interpreter's result, so a Void form leaves it empty.
void setResult(Tcl_Interp* interp, const KB::Form& form, KB::Value& result) {
    using R = KB::ResultType;
    Tcl_Obj* object = nullptr;
    switch (form.result) {
    case R::Void: return;
    case R::Int: object = fromInt(result.i); break;
    case R::UnsignedInt: object = fromUnsigned(result.u); break;
    case R::Float: object = fromDouble(result.f); break;
    case R::Double: object = fromDouble(result.d); break;
    case R::Bool: object = fromBool(result.b); break;
    case R::Text: object = fromCString(result.text); break;
    case R::NewText:
        // The text is read into a Tcl object before releaseResult gives it up; the order cannot be
        // swapped.
        object = fromCString(result.text);
        KB::releaseResult(form, result);
        break;
    case R::StringValue:
    case R::IntArray:
    case R::FloatArray:
    case R::UnsignedIntArray: object = newPointerHandle(result.pointer, typeRecord(KB::typeIndex(form.result))); break;
    // A peak returned by value belongs to the script, so its object command is made as owner.
    // Class objects in the default case get a command that does not own them.
    case R::PeakValue: object = newInstanceHandle(interp, result.pointer, typeRecord(KB::typeIndex(form.result)), true); break;
    default: object = newInstanceHandle(interp, result.pointer, typeRecord(KB::typeIndex(form.result)), false); break;
    }
    Tcl_SetObjResult(interp, object);
}

// Runs work (the library call and what the package asks the library to
// check around it) with every failure it can throw turned into a Tcl error:
// nothing thrown ever crosses Tcl's C stack.
template <class Work>
int guarded(Tcl_Interp* interp, Work&& work) {
    try {
        return work();
    } catch (KT::KestraneException& failure) {
        return setError(interp, "RuntimeError", failure.getMessage().c_str());
    } catch (const char* text) {
        return setError(interp, "RuntimeError", text != nullptr ? text : "");
    } catch (std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler has to stand before that one to
        // keep its own error kind.
        return setError(interp, "MemoryError", "out of memory");
    } catch (std::exception& failure) {
        return setError(interp, "RuntimeError", failure.what());
    } catch (...) {
        return setError(interp, "RuntimeError", "unknown failure");
    }
}

int runForm(Tcl_Interp* interp, const KB::Operation& op, const KB::Form& form, int objc, Tcl_Obj* const objv[]) {
    // The count comes first because the conversion loop below reads objv[i + 1] for every
    // parameter.
    if (checkArgs(interp, op, form, objc - 1) != TCL_OK) return TCL_ERROR;
    if ((form.flags & KB::kUsesFiles) && isSafe(interp))
        return setError(interp, "IOError",
                        (std::string("in method '") + op.name + "': files cannot be opened or written in a safe interpreter").c_str());
    KB::Value args[kMaxParams] = {};
    for (int i = 0; i < form.paramCount; ++i)
        if (convertWord(interp, op, form, i, objv[i + 1], args[i]) != TCL_OK) return TCL_ERROR;
    // The outer guard covers the checks and the bookkeeping around the library call, which may
    // throw too.
    return guarded(interp, [&] {
        bool skip = false;
        if (checkHandles(interp, op, form, args, &skip) != TCL_OK) return TCL_ERROR;
        if (checkPosition(interp, op, form, args) != TCL_OK) return TCL_ERROR;
        // Clears whatever conversion or checking left behind, so a skipped call returns an empty
        // result.
        Tcl_ResetResult(interp);
        if (skip) return TCL_OK;
        KB::Value result = {};
        // The call has a guard of its own so that noteCallDone runs even when the library throws;
        // the error is returned only after that.
        int status = guarded(interp, [&] {
            form.call(args, result);
            return TCL_OK;
        });
        KB::noteCallDone(form, args);
        if (status != TCL_OK) return status;
        // The result is registered before setResult, which may release it (NewText) or hand its
        // handle to the script.
        KB::noteResult(form, args, result);
        setResult(interp, form, result);
        return TCL_OK;
    });
}

int operationCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return runOperation(interp, *static_cast<const KB::Operation*>(clientData), objc, objv);
}

}  // namespace

// objv[0] is only a placeholder for the command word; arguments start at objv[1]. Object commands
// also enter here, with their handle put in as the first argument.
int runOperation(Tcl_Interp* interp, const KB::Operation& op, int objc, Tcl_Obj* const objv[]) {
    // A single form skips the trial, so a bad word gets the exact argument error instead of "No
    // matching function".
    if (op.formCount == 1) return runForm(interp, op, op.forms[0], objc, objv);
    const int given = objc - 1;
    KB::OverloadGroup group = KB::overloadGroup(op, given);
    // The first form that fits is final: if it then fails in runForm, no other is tried. The trial
    // does not check the count, so it relies on the group's forms taking no more than `given`
    // arguments.
    for (int g = 0; g < group.count; ++g) {
        const KB::Form& form = *group.forms[g];
        bool fits = true;
        for (int i = 0; fits && i < form.paramCount; ++i) fits = wordFits(interp, form.params[i].type, objv[i + 1]);
        if (fits) return runForm(interp, op, form, objc, objv);
    }
    // Failed handle trials were given the interpreter and may have left messages there.
    Tcl_ResetResult(interp);
    return plainError(interp, std::string("No matching function for overloaded '") + op.name + "'");
}

void destroyWithOperation(const KB::Operation& deleteOperation, void* address) {
    // Expects a delete operation whose first form takes the object as its first parameter. An
    // object already gone, or held by another object, is left alone without any report.
    KB::HandleCheck check = KB::checkHandle(deleteOperation.forms[0].params[0].type, address);
    if (check.state != KB::HandleState::Usable || !check.destroyable) return;
    KB::Value args[1];
    args[0].pointer = address;
    KB::Value result = {};
    const KB::Form& form = deleteOperation.forms[0];
    try {
        form.call(args, result);
    } catch (...) {
        // Destructors of the library do not throw; nothing to report here.
    }
    KB::noteCallDone(form, args);
}

void createCommands(Tcl_Interp* interp) {
    std::vector<ClassRecord>& classes = classRecords();
    // The type records keep pointers into this vector, as do the class commands below, so it must
    // not grow or move afterwards. newInstanceHandle finds the class through classData.
    for (ClassRecord& record : classes)
        if (record.typeIndex >= 0) typeRecord(record.typeIndex)->classData = &record;
    // A class command follows the last operation of its class.
    std::vector<int> lastOf(classes.size(), -1);
    const KB::Operation* ops = KB::operationTable();
    for (int i = 0; i < KB::operationCount(); ++i)
        for (std::size_t c = 0; c < classes.size(); ++c) {
            // The underscore keeps classes with a common beginning apart: "Peak_" does not match
            // "PeakList_...", and the new_ and delete_ names are compared whole.
            std::string name = classes[c].className;
            if (ops[i].name == "new_" + name || ops[i].name == "delete_" + name ||
                std::strncmp(ops[i].name, (name + "_").c_str(), name.size() + 1) == 0)
                lastOf[c] = i;
        }
    for (int i = 0; i < KB::operationCount(); ++i) {
        // The client data points straight into the operation table, which must outlive the
        // command; there is no delete callback because nothing is allocated. operationCommand
        // casts it back to const.
        Tcl_CreateObjCommand(interp, ops[i].name, operationCommand,
                             const_cast<KB::Operation*>(&ops[i]), nullptr);
        for (std::size_t c = 0; c < classes.size(); ++c)
            if (lastOf[c] == i) Tcl_CreateObjCommand(interp, classes[c].className, classCommand, &classes[c], nullptr);
    }
}

void markSafeInterpreter(Tcl_Interp* interp) {
    // Static, so its address is non-null, as isSafe requires, and stays valid for as long as an
    // interpreter holds it.
    static int marker;
    Tcl_SetAssocData(interp, kSafeKey, nullptr, &marker);
}

}  // namespace kestrane_tcl
