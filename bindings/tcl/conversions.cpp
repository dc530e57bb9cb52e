#include "bindings/tcl/conversions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KTcl {

int setError(Tcl_Interp* interp, const char* kind, const char* message) {
    Tcl_ResetResult(interp);
    Tcl_Obj* code[2] = {Tcl_NewStringObj("SWIG", -1), Tcl_NewStringObj(kind, -1)};
    Tcl_SetObjErrorCode(interp, Tcl_NewListObj(2, code));
    Tcl_Obj* result = Tcl_NewStringObj(kind, -1);
    Tcl_AppendStringsToObj(result, " ", message, static_cast<char*>(nullptr));
    Tcl_SetObjResult(interp, result);
    return TCL_ERROR;
}

namespace {

// Tcl keeps an integer beyond 64 bits as a bignum, and its long reading
// hands one of magnitude up to 2^64 - 1 back wrapped into 64 bits
// (18446744073709551615 reads as -1): such a word is out of range for every
// integer the library takes, never the wrapped value.
bool isBignum(Tcl_Obj* object) {
    static const Tcl_ObjType* const intType = Tcl_GetObjType("int");
    return object->typePtr != intType && object->typePtr != nullptr &&
           std::strcmp(object->typePtr->name, "bignum") == 0;
}

}  // namespace

// Tcl reads integers as 64-bit longs here; the library's int is 32 bits, so
// a value outside its range is refused instead of being cut to 32 bits.
int asInt(Tcl_Obj* object, int* out) {
    long value;
    if (Tcl_GetLongFromObj(nullptr, object, &value) != TCL_OK) return isBignum(object) ? outOfRange : wrongKind;
    if (value < INT_MIN || value > INT_MAX || isBignum(object)) return outOfRange;
    *out = static_cast<int>(value);
    return convertedOk;
}

int asUnsigned(Tcl_Obj* object, unsigned int* out) {
    long value;
    if (Tcl_GetLongFromObj(nullptr, object, &value) == TCL_OK && value >= 0) {
        if (static_cast<unsigned long>(value) > UINT_MAX || isBignum(object)) return outOfRange;
        *out = static_cast<unsigned int>(value);
        return convertedOk;
    }
    int length = 0;
    const char* text = Tcl_GetStringFromObj(object, &length);
    if (text == nullptr || length == 0) return wrongKind;
    if (text[0] == '-') return outOfRange;
    char* end = nullptr;
    errno = 0;
    unsigned long parsed = std::strtoul(text, &end, 0);
    if (errno == ERANGE || parsed > UINT_MAX) {
        errno = 0;
        return outOfRange;
    }
    if (end == text || *end != '\0') return wrongKind;
    *out = static_cast<unsigned int>(parsed);
    return convertedOk;
}

int asFloat(Tcl_Obj* object, float* out) {
    double value;
    if (Tcl_GetDoubleFromObj(nullptr, object, &value) != TCL_OK) return wrongKind;
    const double largest = 3.4028234663852886e38;
    if (value < -largest || value > largest) return outOfRange;
    *out = static_cast<float>(value);
    return convertedOk;
}

int asDouble(Tcl_Obj* object, double* out) {
    return Tcl_GetDoubleFromObj(nullptr, object, out) == TCL_OK ? convertedOk : wrongKind;
}

int asBool(Tcl_Obj* object, bool* out) {
    int value;
    if (Tcl_GetBooleanFromObj(nullptr, object, &value) != TCL_OK) return wrongKind;
    *out = value != 0;
    return convertedOk;
}

int asCString(Tcl_Obj* object, const char** out) {
    const char* text = Tcl_GetString(object);
    if (text == nullptr) return wrongKind;
    *out = text;
    return convertedOk;
}

Tcl_Obj* fromInt(int value) { return Tcl_NewIntObj(value); }

// Values from 2147483647 up come back as decimal text, so a script always
// sees the non-negative number whatever width Tcl gives its integers.
Tcl_Obj* fromUnsigned(unsigned long value) {
    if (value < 2147483647UL) return Tcl_NewIntObj(static_cast<int>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%lu", value);
    return Tcl_NewStringObj(text, -1);
}

Tcl_Obj* fromDouble(double value) { return Tcl_NewDoubleObj(value); }

Tcl_Obj* fromBool(bool value) { return Tcl_NewBooleanObj(value ? 1 : 0); }

Tcl_Obj* fromCString(const char* text) { return Tcl_NewStringObj(text != nullptr ? text : "", -1); }

}  // namespace KTcl
