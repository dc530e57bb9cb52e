// atPos without the overload trial: a plain pointer object of this module
// whose type is one of the four array types reads its element at once.
#ifndef KESTRANE_BINDINGS_PYTHON_ELEMENT_ACCESS_H
#define KESTRANE_BINDINGS_PYTHON_ELEMENT_ACCESS_H

#include "bindings/python/pointer_objects.h"

namespace KP {

// The METH_FASTCALL function of atPos: the direct path where it applies,
// else the generic callOperation (calls.h).
PyObject* atPosFunction(PyObject* module, PyObject* const* args, Py_ssize_t given);

}  // namespace KP

#endif
