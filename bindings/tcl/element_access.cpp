#include "bindings/tcl/element_access.h"

#include "bindings/common/element_access.h"
#include "bindings/common/errors.h"
#include "bindings/common/handles.h"
#include "bindings/tcl/calls.h"
#include "bindings/tcl/type_ring.h"
#include "bindings/tcl/conversions.h"

namespace KTcl {

namespace {

// The form for a handle text, or null when the generic path must decide
// ("NULL", an object command's name, a null address, a malformed handle, a
// type no array form takes).  The forms are tested in trial order with the
// generic path's own type check, so the same form is found.
const KB::Form* directForm(const char* text, void** address) {
    if (text[0] != '_') return nullptr;
    const char* name = KB::unpackAddress(text + 1, address);
    if (!name || !*address) return nullptr;
    for (int index : {KB::kIntType, KB::kUnsignedIntType, KB::kUnsignedShortType, KB::kFloatType}) {
        const KB::CastRecord* cast = KB::typeCheck(name, typeRecord(index));
        if (cast) return cast->converter ? nullptr : KB::elementForm(index);
    }
    return nullptr;
}

}  // namespace

int atPosCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const KB::Operation& op = *static_cast<const KB::Operation*>(clientData);
    KB::Value args[2];
    const KB::Form* form = objc == 3 ? directForm(Tcl_GetString(objv[2]), &args[1].pointer) : nullptr;
    if (!form || asInt(objv[1], &args[0].i) != convertedOk) return runOperation(interp, op, objc, objv);
    try {
        const KB::Problem problem = KB::checkElement(*form, args);
        if (problem.kind != KB::Problem::None)
            return setError(interp, KB::errorKindName(KB::problemKind(problem)),
                            KB::problemMessage(op, *form, problem, args).c_str());
    } catch (...) {
        // The registry asks the array's owner whether it still holds it.
        const KB::LibraryFailure failure = KB::currentLibraryFailure();
        return setError(interp, KB::errorKindName(failure.kind), failure.message.c_str());
    }
    KB::Value element{};
    form->call(args, element);  // reads one element: nothing to throw
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, form->result == KB::ResultType::Float ? fromDouble(element.f) : fromInt(element.i));
    return TCL_OK;
}

}  // namespace KTcl
