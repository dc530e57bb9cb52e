// Python pointer objects: how a library address and its type cross into
// Python and back.
//
// "PySwigObject" holds an address, its type record, an ownership flag and an
// optional chain of further pointer objects; "PySwigPacked" holds a private
// copy of a few bytes.  A registered proxy class (a class of kestrane.py)
// turns results of its type into instances that keep the pointer object
// under "this".  This layer is shared by lib_Kestrane and by any other
// extension module of this kind built from the same sources: pointer objects
// of one are recognised by the other through the type's name.
#ifndef KESTRANE_BINDINGS_PYTHON_POINTER_OBJECTS_H
#define KESTRANE_BINDINGS_PYTHON_POINTER_OBJECTS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "bindings/common/type_table.h"

namespace KP {

using KB::TypeRecord;

struct PySwigObject {
    PyObject_HEAD
    void* pointer;
    TypeRecord* typeRecord;
    int owned;
    PyObject* nextObject;  // a further pointer object (append), or null
};

struct PySwigPacked {
    PyObject_HEAD
    unsigned char* packedData;
    TypeRecord* typeRecord;
    std::size_t packedSize;
};

// What a registered proxy class gives its type record (classData).
struct ProxyClassRecord {
    PyObject* proxyClass;
    PyObject* rawNew;           // the class's __new__
    PyObject* rawNewArguments;  // (class,)
    PyObject* destroyCallable;  // __swig_destroy__, or null
    int destroyWithArguments;   // 1 unless a built-in taking exactly one object
};

// The interned key "this", made on first use.
PyObject* thisKey();
// Drops the module's reference to the key (type ring release at shutdown).
void releaseThisKey();

PyTypeObject* pointerObjectType();
PyTypeObject* packedObjectType();

const char* prettyTypeName(const TypeRecord* type);
bool isPointerObject(PyObject* value);

// A new pointer object (new reference), nextObject empty.
PyObject* newPointerObject(void* address, TypeRecord* type, int owned);
// A new packed-data object holding a copy of the bytes, or null.
PyObject* newPackedObject(const void* data, std::size_t size, TypeRecord* type);

// The pointer object a Python value stands for (a new reference), or null;
// no Python error is left set.
PySwigObject* findPointerObject(PyObject* value);

// Flags of toPointer.
constexpr int kDisown = 1;

struct PointerMatch {
    void* address = nullptr;
    int owned = -1;  // the matched pointer object's ownership before the call; -1 for None
    // Made by another module of this kind: what this module knows of its
    // own objects says nothing about it.
    bool foreign = false;
};
// The address of the expected type that value stands for: None gives the
// null address.  False when no pointer object of the chain has the type.
// With kDisown the matched object stops owning.  No Python error is set.
bool toPointer(PyObject* value, TypeRecord* expected, int flags, PointerMatch* match);

// The Python result for an address: None for null; else a pointer object
// (owned as given) which, unless plain, becomes an instance of the proxy
// class registered for the type.
PyObject* newPointerResult(void* address, TypeRecord* type, int own, bool plain);
// An instance of the registered class holding the pointer object under
// "this", made without running the class's constructor; null on failure.
PyObject* newProxyInstance(const ProxyClassRecord* record, PyObject* pointerObject);

// The body of an `X_swigregister(class)` entry for the type record.
PyObject* registerProxyClass(TypeRecord* type, PyObject* args);
// Releases the proxy class record of a type (type ring release at shutdown).
void releaseProxyClass(TypeRecord* type);

}  // namespace KP

#endif
