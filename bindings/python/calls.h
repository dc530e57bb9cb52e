// The functions of lib_Kestrane: the operations of the shared description
// in their table order, with the six class-registration entries at the
// places of their classes.
#ifndef KESTRANE_BINDINGS_PYTHON_CALLS_H
#define KESTRANE_BINDINGS_PYTHON_CALLS_H

#include "bindings/common/operations.h"
#include "bindings/python/pointer_objects.h"

namespace KP {

// Adds the functions to the module (the operations, each class's
// registration function after its last operation), in table order; -1 on
// failure.
int addModuleFunctions(PyObject* module);

// The generic call of an operation: the overloads tried in order, each
// argument converted by its parameter type (the METH_FASTCALL arguments).
PyObject* callOperation(const KB::Operation& op, PyObject* const* args, Py_ssize_t given);

// Makes the exception class of library failures (lib_Kestrane.KestraneError,
// a RuntimeError) and adds it to the module; -1 on failure.
int makeLibraryErrorClass(PyObject* module);

}  // namespace KP

#endif
