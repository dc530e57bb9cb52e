// A second package of the same kind as kestrane, built from the same runtime:
// it publishes or links its own module record, so the tests can see two
// packages share type records through the interpreter's ring.
//
//   second_frame      a frame made by this package (a handle kestrane did not hand out)
//   second_ring       the number of module records in this package's ring
//   second_shares     1 when every type record in use is another package's
//   second_module     this package's module record, as the registry variable spells it
//   second_address h  the address a frame handle stands for, as a plain hexadecimal number
#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bindings/common/handles.h"
#include "bindings/tcl/type_ring.h"
#include "frame/Kestrane"

namespace {

// A heap block may come back where kestrane once had an object it has since
// deleted, and kestrane rightly refuses an address it knows as deleted.  So
// the frame is made once, at an address kestrane takes (asked through the
// interpreter when kestrane is there); a block it refuses is kept, not
// freed, so the next try gets another address.
KT::Kestrane* makeForeignFrame(Tcl_Interp* interp) {
    for (int tries = 0; tries < 100; ++tries) {
        KT::Kestrane* frame = new KT::Kestrane();
        Tcl_Obj* words[2] = {Tcl_NewStringObj("Kestrane_getWidth", -1),
                             KTcl::newPointerHandle(frame, KTcl::typeRecord(0))};
        for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
        const bool known = Tcl_FindCommand(interp, "Kestrane_getWidth", nullptr, 0) != nullptr;
        const bool taken = !known || Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL) == TCL_OK;
        for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
        Tcl_ResetResult(interp);
        if (taken) return frame;
    }
    return new KT::Kestrane();
}

int secondFrame(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    static KT::Kestrane* frame = makeForeignFrame(interp);  // lives as long as the process
    Tcl_SetObjResult(interp, KTcl::newPointerHandle(frame, KTcl::typeRecord(0)));
    return TCL_OK;
}

int secondRing(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    KB::ModuleRecord* self = &KB::localModule();
    int count = 1;
    for (KB::ModuleRecord* m = self->next; m != self && count < 100; m = m->next) ++count;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(count));
    return TCL_OK;
}

int secondShares(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    KB::ModuleRecord* self = &KB::localModule();
    bool shared = true;
    for (std::size_t i = 0; i < self->size; ++i) shared = shared && self->types[i] != self->initialTypes[i];
    Tcl_SetObjResult(interp, Tcl_NewIntObj(shared ? 1 : 0));
    return TCL_OK;
}

int secondModule(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    KB::ModuleRecord* self = &KB::localModule();
    std::string digits = KB::packAddress(self);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(digits.c_str(), -1));
    return TCL_OK;
}

int secondAddress(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    void* address = nullptr;
    if (objc != 2 || KTcl::convertHandle(interp, objv[1], &address, KTcl::typeRecord(0), 0) != 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: second_address frame", -1));
        return TCL_ERROR;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Kestranesecond_Init(Tcl_Interp* interp) {
    if (interp == nullptr) return TCL_ERROR;
    Tcl_PkgProvide(interp, "kestranesecond", "0.0");
    KTcl::initTypeModule(interp);
    Tcl_CreateObjCommand(interp, "second_frame", secondFrame, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "second_ring", secondRing, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "second_shares", secondShares, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "second_module", secondModule, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "second_address", secondAddress, nullptr, nullptr);
    return TCL_OK;
}
