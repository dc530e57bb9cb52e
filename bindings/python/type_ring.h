// The type ring that every extension module of this kind in one interpreter
// shares: the module "swig_runtime_data3" whose capsule "type_pointer" holds
// the first module record published; the others join its ring.  (The
// registry of bindings/common is another thing: the objects handed out.)
#ifndef KESTRANE_BINDINGS_PYTHON_TYPE_RING_H
#define KESTRANE_BINDINGS_PYTHON_TYPE_RING_H

#include "bindings/python/pointer_objects.h"

namespace KP {

// Links this module's type table into the interpreter's type ring, making
// the ring's module when there is none; -1 with a Python error on failure.
int initializeTypeTable();

}  // namespace KP

#endif
