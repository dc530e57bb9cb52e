// The registry that every extension module of this kind in one interpreter
// shares: the module "swig_runtime_data3" whose capsule "type_pointer" holds
// the first module record published; the others join its ring.
#ifndef KESTRANE_BINDINGS_PYTHON_REGISTRY_H
#define KESTRANE_BINDINGS_PYTHON_REGISTRY_H

#include "bindings/python/pointer_object.h"

namespace KP {

// Links this module's type table into the interpreter's registry, making
// the registry when there is none; -1 with a Python error on failure.
int initializeTypeTable();

}  // namespace KP

#endif
