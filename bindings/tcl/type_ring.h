// Pointer handles in a Tcl interpreter: reading a handle (or "NULL", or the
// name of an object command) back into an address of the expected type,
// making handles for results, and publishing this package's type table in
// the interpreter so that other packages built the same way share it.
#ifndef KESTRANE_BINDINGS_TCL_RUNTIME_H
#define KESTRANE_BINDINGS_TCL_RUNTIME_H

#include <tcl.h>

#include "bindings/common/type_table.h"

namespace KTcl {

// The interpreter variable that holds the address of the first module record
// published in an interpreter.
constexpr const char* kTypeRingVariable = "swig_runtime_data_type_pointer3";

// The type record in use for table index i (this package's, or the one of
// another package in the ring that knows the same mangled name).
KB::TypeRecord* typeRecord(int index);

// Disowns the address (leaves ownedPointers) when the conversion succeeds.
constexpr int kDisownFlag = 1;

// 0 and the address in *out when the text is "NULL", a handle of the expected
// type, or the name of a command that answers `cget -this` with one; -1
// otherwise (the failed command call's result cleared).
int convertHandle(Tcl_Interp* interp, const char* text, void** out, KB::TypeRecord* expected, int flags);
int convertHandle(Tcl_Interp* interp, Tcl_Obj* object, void** out, KB::TypeRecord* expected, int flags);

// "_<16 hex digits><mangled name>", or "NULL".
Tcl_Obj* newPointerHandle(void* address, const KB::TypeRecord* type);

void publishModule(Tcl_Interp* interp, KB::ModuleRecord* module);
void initTypeModule(Tcl_Interp* interp);
void propagateClassLinks();

}  // namespace KTcl

#endif
