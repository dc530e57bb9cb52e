// Error kinds of the bindings and the texts they report, the same in Tcl
// (the error code list {SWIG <kind>}) and Python (the exception class of
// that name).
#ifndef KESTRANE_BINDINGS_COMMON_ERRORS_H
#define KESTRANE_BINDINGS_COMMON_ERRORS_H

#include <string>

#include "bindings/common/operations.h"

namespace KB {

enum ErrorKind : int {
    kUnknownError = -1,  // a failed conversion: reported as kTypeError
    kIOError = -2,
    kRuntimeError = -3,
    kIndexError = -4,
    kTypeError = -5,
    kDivisionByZero = -6,
    kOverflowError = -7,
    kSyntaxError = -8,
    kValueError = -9,
    kSystemError = -10,
    kAttributeError = -11,
    kMemoryError = -12,
};

// "MemoryError" ... "IOError"; "RuntimeError" for any other code.
const char* errorKindName(int code);

// "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *'"
// (argument counted from 1, the object itself included).
std::string argumentMessage(const char* operation, int argument, ArgType type);
// "invalid null reference in method '...', argument N of type '...'"; for
// 'float [3]' "invalid null reference in variable 'p' of type 'float [3]'".
std::string nullReferenceMessage(const char* operation, int argument, ArgType type);

// A failure of the library, caught at a binding's boundary.
struct LibraryFailure {
    int kind;  // kRuntimeError, or kMemoryError for std::bad_alloc
    std::string message;
};
// Call inside a catch (...) block: classifies the exception in flight, the
// one rule of all three languages:
//   KT::KestraneException      kRuntimeError, its message
//   the text corner throws     kRuntimeError, the text
//   std::bad_alloc             kMemoryError, "out of memory"
//   another std::exception     kRuntimeError, what()
//   anything else              kRuntimeError, kUnknownFailureText
// Never throws: a message that cannot be copied gives kMemoryError and "".
LibraryFailure currentLibraryFailure() noexcept;

// The message of a thrown object the binding knows nothing about.
constexpr const char* kUnknownFailureText = "unknown exception";

}  // namespace KB

#endif
