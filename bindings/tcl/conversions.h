// Tcl values to and from the library's numbers, booleans and texts, and the
// one way this package reports a failure to a script.
#ifndef KESTRANE_BINDINGS_TCL_VALUES_H
#define KESTRANE_BINDINGS_TCL_VALUES_H

#include <tcl.h>

#include "bindings/common/errors.h"

namespace KTcl {

// Status of an argument conversion, as the error kinds number them.
enum ConversionStatus {
    convertedOk = 0,
    wrongKind = KB::kTypeError,
    outOfRange = KB::kOverflowError,
};

// Clears the result, sets the error code to {SWIG kind} and the result to
// "kind message".  Returns TCL_ERROR for the caller to pass on.
int setError(Tcl_Interp* interp, const char* kind, const char* message);

int asInt(Tcl_Obj* object, int* out);
int asUnsigned(Tcl_Obj* object, unsigned int* out);
int asFloat(Tcl_Obj* object, float* out);
int asDouble(Tcl_Obj* object, double* out);
int asBool(Tcl_Obj* object, bool* out);
int asCString(Tcl_Obj* object, const char** out);

Tcl_Obj* fromInt(int value);
Tcl_Obj* fromUnsigned(unsigned long value);
Tcl_Obj* fromDouble(double value);
Tcl_Obj* fromBool(bool value);
Tcl_Obj* fromCString(const char* text);

}  // namespace KTcl

#endif
