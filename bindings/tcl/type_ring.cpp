#include "bindings/tcl/type_ring.h"

#include <cstring>
#include <string>

#include "bindings/common/handles.h"
#include "bindings/common/owned_pointers.h"

namespace KTcl {

namespace {

// An object command may answer `cget -this` with the name of yet another
// command; the chain is followed this many steps at most.
constexpr int kMaxCgetSteps = 8;

}  // namespace

KB::TypeRecord* typeRecord(int index) { return KB::moduleType(index); }

int convertHandle(Tcl_Interp* interp, const char* text, void** out, KB::TypeRecord* expected, int flags) {
    std::string current;  // the text an object command answered with
    int steps = 0;
    while (text[0] != '_') {
        *out = nullptr;
        if (std::strcmp(text, "NULL") == 0) return 0;
        if (++steps > kMaxCgetSteps) return -1;
        // The word names an object command: ask it for its handle with one
        // call whose three words are never parsed.  A name that is no
        // command fails here, so Tcl's `unknown` never runs a program.
        Tcl_CmdInfo info;
        if (interp == nullptr || !Tcl_GetCommandInfo(interp, text, &info)) return -1;
        Tcl_Obj* words[3] = {Tcl_NewStringObj(text, -1),
                             Tcl_NewStringObj("cget", 4), Tcl_NewStringObj("-this", 5)};
        for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
        int status = Tcl_EvalObjv(interp, 3, words, 0);
        for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
        if (status != TCL_OK) {
            Tcl_ResetResult(interp);
            return -1;
        }
        current = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        text = current.c_str();
    }
    const char* rest = KB::unpackAddress(text + 1, out);
    if (expected == nullptr) return 0;
    if (rest == nullptr) return -1;
    KB::CastRecord* cast = KB::typeCheck(rest, expected);
    if (cast == nullptr) return -1;
    if (flags & kDisownFlag) KB::disownPointer(*out);
    if (cast->converter != nullptr) {
        int newMemory = 0;
        *out = cast->converter(*out, &newMemory);
    }
    return 0;
}

int convertHandle(Tcl_Interp* interp, Tcl_Obj* object, void** out, KB::TypeRecord* expected, int flags) {
    return convertHandle(interp, Tcl_GetString(object), out, expected, flags);
}

Tcl_Obj* newPointerHandle(void* address, const KB::TypeRecord* type) {
    char text[64];
    std::size_t length = KB::formatPointerHandle(text, sizeof text, address, type);
    if (length > 0) return Tcl_NewStringObj(text, static_cast<int>(length));
    std::string handle = KB::newPointerHandle(address, type);
    return Tcl_NewStringObj(handle.c_str(), static_cast<int>(handle.size()));
}

// The variable can be rewritten by any script, so the address it holds is
// only trusted when it is the one published here, which is also kept where
// scripts cannot reach it: the interpreter's associated data under the same
// name.  Every package of this kind keeps it the same way.
void publishModule(Tcl_Interp* interp, KB::ModuleRecord* module) {
    std::string digits = KB::packAddress(module);
    Tcl_SetVar(interp, kTypeRingVariable, digits.c_str(), 0);
    Tcl_SetAssocData(interp, kTypeRingVariable, nullptr, module);
}

namespace {

KB::ModuleRecord* publishedModule(Tcl_Interp* interp) {
    const char* digits = Tcl_GetVar(interp, kTypeRingVariable, TCL_GLOBAL_ONLY);
    if (digits == nullptr) return nullptr;
    void* address = nullptr;
    const char* end = KB::unpackAddress(digits, &address);
    if (end == nullptr || address == nullptr) return nullptr;
    if (address != Tcl_GetAssocData(interp, kTypeRingVariable, nullptr)) return nullptr;
    return static_cast<KB::ModuleRecord*>(address);
}

}  // namespace

void initTypeModule(Tcl_Interp* interp) {
    KB::prepareLocalModule();
    KB::ModuleRecord* first = publishedModule(interp);
    if (first != nullptr) {
        // Loaded into this interpreter before: the ring stands as it is.
        if (first == &KB::localModule() || !KB::insertIntoRing(first)) return;
    } else {
        publishModule(interp, &KB::localModule());
    }
    KB::resolveTypes();
}

void propagateClassLinks() { KB::propagateClassLinks(); }

}  // namespace KTcl
