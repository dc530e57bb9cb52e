#include "bindings/python/conversions.h"

#include <cfloat>
#include <climits>
#include <cstring>

namespace KP {

using KB::ArgType;
using KB::kOverflowError;
using KB::kTypeError;
using KB::kValueError;

PyObject* errorClassFor(int kind) {
    switch (kind == KB::kUnknownError ? KB::kTypeError : kind) {
    case KB::kMemoryError: return PyExc_MemoryError;
    case KB::kAttributeError: return PyExc_AttributeError;
    case KB::kSystemError: return PyExc_SystemError;
    case KB::kValueError: return PyExc_ValueError;
    case KB::kSyntaxError: return PyExc_SyntaxError;
    case KB::kOverflowError: return PyExc_OverflowError;
    case KB::kDivisionByZero: return PyExc_ZeroDivisionError;
    case KB::kTypeError: return PyExc_TypeError;
    case KB::kIndexError: return PyExc_IndexError;
    case KB::kIOError: return PyExc_IOError;
    default: return PyExc_RuntimeError;
    }
}

namespace {

// Python 3 has one integer type.  Values a 64-bit Python 2 int could hold
// follow the rules of an int; the rest those of a long.
bool isInteger(PyObject* v) { return PyLong_Check(v); }

// An integer as 64 bits; false (no error left) when it needs more.
bool asInt64(PyObject* v, long long* out) {
    int overflow = 0;
    *out = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow) return false;
    if (*out == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

int toInt(PyObject* v, int* out) {
    long long n;
    if (!isInteger(v) || !asInt64(v, &n) || n < INT_MIN || n > INT_MAX) return kTypeError;
    *out = static_cast<int>(n);
    return kOk;
}

int toUnsigned(PyObject* v, unsigned* out) {
    if (!isInteger(v)) return kTypeError;
    long long n;
    if (!asInt64(v, &n)) return kTypeError;  // a long beyond 64 bits, either sign
    if (n < 0 || n > static_cast<long long>(UINT_MAX)) return kOverflowError;
    *out = static_cast<unsigned>(n);
    return kOk;
}

int toDouble(PyObject* v, double* out) {
    if (PyFloat_Check(v)) {
        *out = PyFloat_AS_DOUBLE(v);
        return kOk;
    }
    if (!isInteger(v)) return kTypeError;
    const double d = PyLong_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return kTypeError;
    }
    *out = d;
    return kOk;
}

// The single-precision range as a bound on doubles: 3.4028235e38, the
// shortest decimal text that reads back as the largest float.  As a
// double it lies a little above FLT_MAX (3.4028234663852886e38), and the
// values between the two round to FLT_MAX, so the bound is taken inclusive
// and those values become FLT_MAX.  NaN is inside no bound and passes as it
// is; the infinities are beyond it.
constexpr double kFloatBound = 3.4028235e38;

int toFloat(PyObject* v, float* out) {
    double d;
    const int status = toDouble(v, &d);
    if (status != kOk) return status;
    if (d < -kFloatBound || d > kFloatBound) return kOverflowError;
    *out = d > FLT_MAX ? FLT_MAX : (d < -FLT_MAX ? -FLT_MAX : static_cast<float>(d));
    return kOk;
}

int toBool(PyObject* v, bool* out) {
    if (v == Py_True || v == Py_False) {
        *out = v == Py_True;
        return kOk;
    }
    long long n;
    if (!isInteger(v) || !asInt64(v, &n)) return kTypeError;
    *out = n != 0;
    return kOk;
}

// A text argument: str (encoded as file names are, so names that are not
// UTF-8 reach the library byte for byte), bytes, a `char *` pointer object
// or None.  A text with a NUL inside would be cut short by the library.
int toCharPointer(PyObject* v, KB::TypeRecord* record, Converted* out) {
    if (v == Py_None) {
        out->value.text = nullptr;
        return kOk;
    }
    PyObject* bytes = nullptr;
    if (PyUnicode_Check(v)) {
        bytes = PyUnicode_EncodeFSDefault(v);
        if (!bytes) {
            PyErr_Clear();
            return kTypeError;
        }
    } else if (PyBytes_Check(v)) {
        Py_INCREF(v);
        bytes = v;
    }
    if (bytes) {
        const char* text = PyBytes_AS_STRING(bytes);
        if (std::strlen(text) != static_cast<std::size_t>(PyBytes_GET_SIZE(bytes))) {
            Py_DECREF(bytes);
            return kValueError;
        }
        out->value.text = text;
        out->keep = bytes;
        return kOk;
    }
    PointerMatch match;
    if (!toPointer(v, record, 0, &match)) return kTypeError;
    out->value.text = static_cast<const char*>(match.address);
    out->foreign = match.foreign;

    return kOk;
}

}  // namespace

int convertArgument(PyObject* value, ArgType type, KB::TypeRecord* record, bool disown, Converted* out) {
    out->keep = nullptr;
    out->foreign = false;
    switch (type) {
    case ArgType::Int: return toInt(value, &out->value.i);
    case ArgType::UnsignedInt: return toUnsigned(value, &out->value.u);
    case ArgType::Float: return toFloat(value, &out->value.f);
    case ArgType::Double: return toDouble(value, &out->value.d);
    case ArgType::Bool: return toBool(value, &out->value.b);
    case ArgType::CharPtr:
    case ArgType::CharConstPtr: return toCharPointer(value, record, out);
    default: break;
    }
    PointerMatch match;
    if (!toPointer(value, record, disown ? kDisown : 0, &match)) return kTypeError;
    out->value.pointer = match.address;
    out->foreign = match.foreign;

    return kOk;
}

bool argumentFits(PyObject* value, ArgType type, KB::TypeRecord* record) {
    Converted probe;
    switch (type) {
    case ArgType::Int: return toInt(value, &probe.value.i) == kOk;
    case ArgType::UnsignedInt: return toUnsigned(value, &probe.value.u) == kOk;
    case ArgType::Float: return toFloat(value, &probe.value.f) == kOk;
    case ArgType::Double: return toDouble(value, &probe.value.d) == kOk;
    case ArgType::Bool: return toBool(value, &probe.value.b) == kOk;
    case ArgType::CharPtr:
    case ArgType::CharConstPtr: {
        if (value == Py_None || PyUnicode_Check(value) || PyBytes_Check(value)) return true;
        PointerMatch match;
        return toPointer(value, record, 0, &match);
    }
    default: {
        PointerMatch match;
        return toPointer(value, record, 0, &match);
    }
    }
}

PyObject* textFromLibrary(const char* text) {
    if (!text) Py_RETURN_NONE;
    return PyUnicode_DecodeFSDefault(text);
}

}  // namespace KP
