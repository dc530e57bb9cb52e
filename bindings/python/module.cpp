// The entry of the extension module lib_Kestrane.
#include "bindings/python/calls.h"
#include "bindings/python/type_ring.h"

namespace {

PyModuleDef gModule = {
    PyModuleDef_HEAD_INIT,
    "lib_Kestrane",
    nullptr,  // no doc string
    -1,       // state lives in the process: one interpreter
    nullptr,  // the functions are added once the type table is linked
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_lib_Kestrane() {
    if (!KP::pointerObjectType() || !KP::packedObjectType()) return nullptr;
    PyObject* module = PyModule_Create(&gModule);
    if (!module) return nullptr;
    // The type table first: the functions take their type records from it.
    if (KP::initializeTypeTable() < 0 || KP::addModuleFunctions(module) < 0 ||
        KP::makeLibraryErrorClass(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
