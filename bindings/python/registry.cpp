#include "bindings/python/registry.h"

namespace KP {

namespace {

constexpr const char kRegistryModule[] = "swig_runtime_data3";
// The capsule's name, as PyCapsule_Import finds it.
constexpr const char kCapsuleName[] = "swig_runtime_data3.type_pointer";

// The head of the ring, read once and kept for later initialisations.
KB::ModuleRecord* gRegistryHead = nullptr;

// At interpreter shutdown, when the registry's capsule goes: the class
// records the proxy module registered are released.
void releaseTypeTable(PyObject* capsule) {
    auto* record = static_cast<KB::ModuleRecord*>(PyCapsule_GetPointer(capsule, kCapsuleName));
    if (!record) {
        PyErr_Clear();
        return;
    }
    for (std::size_t i = 0; i < record->size; ++i)
        if (KB::TypeRecord* type = record->types[i]) releaseProxyClass(type);
    releaseThisKey();
    gRegistryHead = nullptr;
}

int publishTypeTable(KB::ModuleRecord* record) {
    PyObject* registry = PyImport_AddModule(kRegistryModule);  // borrowed; made and put in sys.modules
    if (!registry) return -1;
    // A holder there that is not ours (of another kind of module): it is
    // left alone, and this module's table stays a ring of its own.
    if (PyObject_HasAttrString(registry, "type_pointer")) return 0;
    PyObject* capsule = PyCapsule_New(record, kCapsuleName, releaseTypeTable);
    if (!capsule) return -1;
    if (PyModule_AddObject(registry, "type_pointer", capsule) < 0) {
        // The record stays ours: drop the capsule without its destructor.
        PyCapsule_SetDestructor(capsule, nullptr);
        Py_DECREF(capsule);
        return -1;
    }
    return 0;
}

}  // namespace

int initializeTypeTable() {
    KB::prepareLocalModule();
    KB::ModuleRecord* self = &KB::localModule();
    if (!gRegistryHead) {
        void* found = PyCapsule_Import(kCapsuleName, 0);
        if (found)
            gRegistryHead = static_cast<KB::ModuleRecord*>(found);
        else
            PyErr_Clear();  // no registry yet (or an unusable one): publish our own
    }
    if (!gRegistryHead) {
        if (publishTypeTable(self) < 0) return -1;
        gRegistryHead = self;
    } else if (!KB::insertIntoRing(gRegistryHead)) {
        return 0;  // already in the ring: the table is initialised
    }
    KB::resolveTypes();
    KB::propagateClassLinks();
    return 0;
}

}  // namespace KP
