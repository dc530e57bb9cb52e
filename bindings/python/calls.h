// The functions of lib_Kestrane: the operations of the shared description
// in their table order, with the six class-registration entries at the
// places of their classes.
#ifndef KESTRANE_BINDINGS_PYTHON_CALLS_H
#define KESTRANE_BINDINGS_PYTHON_CALLS_H

#include "bindings/python/pointer_objects.h"

namespace KP {

// Adds the functions to the module (the operations, each class's
// registration function after its last operation), in table order; -1 on
// failure.
int addModuleFunctions(PyObject* module);

// Makes the exception class of library failures (lib_Kestrane.KestraneError,
// a RuntimeError) and adds it to the module; -1 on failure.
int makeLibraryErrorClass(PyObject* module);

}  // namespace KP

#endif
