// The functions of lib_Kestrane: the operations of the shared description
// in their table order, with the six class-registration entries at the
// places of their classes.
#ifndef KESTRANE_BINDINGS_PYTHON_METHOD_TABLE_H
#define KESTRANE_BINDINGS_PYTHON_METHOD_TABLE_H

#include "bindings/common/operations.h"
#include "bindings/python/pointer_object.h"

namespace KP {

// Adds the 139 functions to the module, in table order; -1 on failure.
int addModuleFunctions(PyObject* module);
// Number of functions addModuleFunctions adds.
int moduleFunctionCount();

// The generic call of an operation: the overloads tried in order, each
// argument converted by its parameter type (the METH_FASTCALL arguments).
PyObject* callOperation(const KB::Operation& op, PyObject* const* args, Py_ssize_t given);

// The exception class of library failures (lib_Kestrane.KestraneError, a
// RuntimeError); made by the module's initialisation.
PyObject* libraryErrorClass();
int makeLibraryErrorClass(PyObject* module);

}  // namespace KP

#endif
