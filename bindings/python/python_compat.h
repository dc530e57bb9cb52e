// The one home of what differs between the CPython versions the module
// builds for (3.11 on).  Everything else in bindings/python/ uses the
// public C API that all of them share; a call that one version has and
// another lacks or deprecates is made here alone, under #if on
// PY_VERSION_HEX.  No private (underscore) function of the interpreter is
// called anywhere in the module.
#ifndef KESTRANE_BINDINGS_PYTHON_PYTHON_COMPAT_H
#define KESTRANE_BINDINGS_PYTHON_PYTHON_COMPAT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// The member types of PyMemberDef came into Python.h in 3.12; before, they
// live in structmember.h (kept, deprecated, in 3.12 and 3.13).
#if PY_VERSION_HEX < 0x030C0000
#include <structmember.h>
#endif

namespace KP::compat {

// The member type of a __slots__ entry: an object slot that raises
// AttributeError while it is empty.
#if PY_VERSION_HEX >= 0x030C0000
constexpr int kObjectSlotMember = Py_T_OBJECT_EX;
#else
constexpr int kObjectSlotMember = T_OBJECT_EX;
#endif

// True once the interpreter has begun to shut down.  Before 3.13 the C API
// has no public form of this: sys.is_finalizing() answers, and when sys or
// its function is already gone the interpreter is past that point.  Any
// error set on entry is kept (this runs in deallocators).
inline bool interpreterFinalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* ask = PySys_GetObject("is_finalizing");  // borrowed
    PyObject* answer = ask ? PyObject_CallNoArgs(ask) : nullptr;
    const bool finalizing = !answer || PyObject_IsTrue(answer) != 0;
    Py_XDECREF(answer);
    PyErr_Clear();
    PyErr_Restore(type, value, trace);
    return finalizing;
#endif
}

// The object a weak reference or weak-reference proxy refers to, as a new
// reference; null (no error set) when it is dead.  PyWeakref_GET_OBJECT,
// which lends its result, is deprecated from 3.13 on.
inline PyObject* weakReferent(PyObject* reference) {
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* referent = nullptr;
    if (PyWeakref_GetRef(reference, &referent) < 0) {
        PyErr_Clear();
        return nullptr;
    }
    return referent;
#else
    PyObject* referent = PyWeakref_GET_OBJECT(reference);
    if (referent == Py_None) return nullptr;  // None cannot be referred to weakly
    Py_INCREF(referent);
    return referent;
#endif
}

// The dictionary of a class as a new reference, or null.  From 3.12 on the
// interpreter's own static types keep theirs outside tp_dict.
inline PyObject* typeDictionary(PyTypeObject* type) {
#if PY_VERSION_HEX >= 0x030C0000
    return PyType_GetDict(type);
#else
    Py_XINCREF(type->tp_dict);
    return type->tp_dict;
#endif
}

}  // namespace KP::compat

#endif
