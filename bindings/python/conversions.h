// Python values to the library's parameter types and back, by the types of
// the one description of the operations (bindings/common/operations.h).
#ifndef KESTRANE_BINDINGS_PYTHON_CONVERSIONS_H
#define KESTRANE_BINDINGS_PYTHON_CONVERSIONS_H

#include "bindings/common/errors.h"
#include "bindings/common/operations.h"
#include "bindings/python/pointer_objects.h"

namespace KP {

// A conversion that succeeded (the failures are the kinds of errors.h).
constexpr int kOk = 0;

// The Python exception class of an error kind (the generic kind is a TypeError).
PyObject* errorClassFor(int kind);

// One converted argument: the value, and a reference that keeps the memory
// behind a text alive for the call (the encoded bytes of a str).
struct Converted {
    KB::Value value;
    PyObject* keep;
    bool foreign;  // for handles: made by another module of this kind
};

// Converts value to the parameter type (record: its type record, for
// handles and texts); kOk or the failure kind.  With disown (the delete_
// forms) the matched pointer object stops owning.
int convertArgument(PyObject* value, KB::ArgType type, KB::TypeRecord* record, bool disown, Converted* out);
// The overload test: would convertArgument succeed?  Converts nothing.
bool argumentFits(PyObject* value, KB::ArgType type, KB::TypeRecord* record);

// A text of the library as a str: bytes that are not UTF-8 survive as the
// file-system decoding keeps them (os.fsdecode).  None for null.
PyObject* textFromLibrary(const char* text);


}  // namespace KP

#endif
