// kestrane_second: a second extension module of the same kind as
// lib_Kestrane, built from the same runtime, for the tests of the shared
// registry.  It makes frames and arrays of its own and reads pointer
// objects of either module.
#include <memory>
#include <vector>

#include "bindings/python/pointer_objects.h"
#include "bindings/python/type_ring.h"
#include "frame/Kestrane"

namespace {

enum TypeIndex { kFrame = 0, kUnsignedChar = 10, kUnsignedShort = 12 };

// Buffers handed out live until the process ends.
std::vector<std::unique_ptr<unsigned char[]>>& buffers() {
    static auto* all = new std::vector<std::unique_ptr<unsigned char[]>>();
    return *all;
}

void* newBuffer(std::size_t bytes) {
    buffers().emplace_back(new unsigned char[bytes ? bytes : 1]());
    return buffers().back().get();
}

PyObject* frameAddress(PyObject*, PyObject* value) {
    KP::PointerMatch match;
    if (!KP::toPointer(value, KB::moduleType(kFrame), 0, &match)) {
        PyErr_SetString(PyExc_TypeError, "not a KT::Kestrane *");
        return nullptr;
    }
    return PyLong_FromVoidPtr(match.address);
}

// A frame of its own (not owned: deleteFrame frees it).
PyObject* newFrame(PyObject*, PyObject*) {
    return KP::newPointerResult(new KT::Kestrane(), KB::moduleType(kFrame), 0, false);
}

PyObject* deleteFrame(PyObject*, PyObject* value) {
    KP::PointerMatch match;
    if (!KP::toPointer(value, KB::moduleType(kFrame), KP::kDisown, &match)) {
        PyErr_SetString(PyExc_TypeError, "not a KT::Kestrane *");
        return nullptr;
    }
    delete static_cast<KT::Kestrane*>(match.address);
    Py_RETURN_NONE;
}

// newBytes(n): an `unsigned char *` array of n zero bytes.
PyObject* newBytes(PyObject*, PyObject* count) {
    const Py_ssize_t n = PyLong_AsSsize_t(count);
    if (n < 0 || n > (1 << 26)) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "bad size");
        return nullptr;
    }
    return KP::newPointerObject(newBuffer(static_cast<std::size_t>(n)), KB::moduleType(kUnsignedChar), 0);
}

// newShorts([values]): an `unsigned short *` array holding the values.
PyObject* newShorts(PyObject*, PyObject* list) {
    PyObject* seq = PySequence_Fast(list, "a sequence of numbers");
    if (!seq) return nullptr;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    auto* data = static_cast<unsigned short*>(newBuffer(static_cast<std::size_t>(n) * sizeof(unsigned short)));
    for (Py_ssize_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned short>(PyLong_AsUnsignedLongMask(PySequence_Fast_GET_ITEM(seq, i)));
    Py_DECREF(seq);
    if (PyErr_Occurred()) return nullptr;
    return KP::newPointerObject(data, KB::moduleType(kUnsignedShort), 0);
}

// newPacked(bytes): a packed-data object of a frame type holding a copy of
// the bytes (lib_Kestrane has no constants, so only this module makes one).
PyObject* newPacked(PyObject*, PyObject* bytes) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return nullptr;
    return KP::newPackedObject(data, static_cast<std::size_t>(size), KB::moduleType(kFrame));
}

// byteAt(array, i): byte i of an `unsigned char *` array of this module.
PyObject* byteAt(PyObject*, PyObject* args) {
    PyObject* array;
    Py_ssize_t i;
    if (!PyArg_ParseTuple(args, "On:byteAt", &array, &i)) return nullptr;
    KP::PointerMatch match;
    if (!KP::toPointer(array, KB::moduleType(kUnsignedChar), 0, &match) || !match.address) {
        PyErr_SetString(PyExc_TypeError, "not an unsigned char *");
        return nullptr;
    }
    return PyLong_FromLong(static_cast<const unsigned char*>(match.address)[i]);
}

// retyped(pointer, index): a pointer object of this module for the same
// address under the type of that index of the table.
PyObject* retyped(PyObject*, PyObject* args) {
    PyObject* pointer;
    int index;
    if (!PyArg_ParseTuple(args, "Oi:retyped", &pointer, &index)) return nullptr;
    if (!KP::isPointerObject(pointer) || index < 0 || index >= KB::kTypeCount) {
        PyErr_SetString(PyExc_TypeError, "a pointer object and a type index");
        return nullptr;
    }
    return KP::newPointerObject(reinterpret_cast<KP::PySwigObject*>(pointer)->pointer, KB::moduleType(index), 0);
}

PyMethodDef methods[] = {
    {"retyped", retyped, METH_VARARGS, nullptr},
    {"frameAddress", frameAddress, METH_O, nullptr},
    {"newFrame", newFrame, METH_NOARGS, nullptr},
    {"deleteFrame", deleteFrame, METH_O, nullptr},
    {"newBytes", newBytes, METH_O, nullptr},
    {"newShorts", newShorts, METH_O, nullptr},
    {"byteAt", byteAt, METH_VARARGS, nullptr},
    {"newPacked", newPacked, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "kestrane_second", nullptr, -1, methods,
                         nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_kestrane_second() {
    if (!KP::pointerObjectType()) return nullptr;
    PyObject* module = PyModule_Create(&moduleDef);
    if (!module) return nullptr;
    if (KP::initializeTypeTable() < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
