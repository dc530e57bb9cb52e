#include "bindings/python/type_ring.h"

namespace KP {

namespace {

constexpr const char kTypeRingModule[] = "swig_runtime_data3";
// The capsule's name, as PyCapsule_Import finds it.
constexpr const char kCapsuleName[] = "swig_runtime_data3.type_pointer";

// The head of the ring, read once and kept for later initialisations.
KB::ModuleRecord* gTypeRingHead = nullptr;

// At interpreter shutdown, when the type ring's capsule goes: the class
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
    gTypeRingHead = nullptr;
}

// The holder stays alive while the interpreter runs, also when a program
// drops "swig_runtime_data3" from sys.modules: its release ends every class
// record, and owned objects would no longer be deleted.  The reference is
// given up when the interpreter begins to exit; the holder then goes with
// the ring's module as the interpreter clears its modules.
PyObject* gKeptHolder = nullptr;

PyObject* dropKeptHolder(PyObject*, PyObject*) {
    Py_CLEAR(gKeptHolder);
    Py_RETURN_NONE;
}

PyMethodDef gDropKeptHolder = {"release_registry_holder", dropKeptHolder, METH_NOARGS, nullptr};

void keepHolderUntilExit(PyObject* capsule) {
    PyObject* atexit = PyImport_ImportModule("atexit");
    PyObject* release = atexit ? PyCFunction_New(&gDropKeptHolder, nullptr) : nullptr;
    PyObject* done = release ? PyObject_CallMethod(atexit, "register", "O", release) : nullptr;
    if (done) {
        Py_INCREF(capsule);
        Py_XSETREF(gKeptHolder, capsule);
    } else {
        PyErr_Clear();  // the ring's module alone keeps it, as before
    }
    Py_XDECREF(done);
    Py_XDECREF(release);
    Py_XDECREF(atexit);
}

int publishTypeTable(KB::ModuleRecord* record) {
    PyObject* ringModule = PyImport_AddModule(kTypeRingModule);  // borrowed; made and put in sys.modules
    if (!ringModule) return -1;
    // A holder there that is not ours (of another kind of module): it is
    // left alone, and this module's table stays a ring of its own.
    if (PyObject_HasAttrString(ringModule, "type_pointer")) return 0;
    PyObject* capsule = PyCapsule_New(record, kCapsuleName, releaseTypeTable);
    if (!capsule) return -1;
    if (PyModule_AddObject(ringModule, "type_pointer", capsule) < 0) {
        // The record stays ours: drop the capsule without its destructor.
        PyCapsule_SetDestructor(capsule, nullptr);
        Py_DECREF(capsule);
        return -1;
    }
    keepHolderUntilExit(capsule);
    return 0;
}

}  // namespace

int initializeTypeTable() {
    KB::prepareLocalModule();
    KB::ModuleRecord* self = &KB::localModule();
    if (!gTypeRingHead) {
        void* found = PyCapsule_Import(kCapsuleName, 0);
        if (found)
            gTypeRingHead = static_cast<KB::ModuleRecord*>(found);
        else
            PyErr_Clear();  // no ring yet (or an unusable one): publish our own
    }
    if (!gTypeRingHead) {
        if (publishTypeTable(self) < 0) return -1;
        gTypeRingHead = self;
    } else if (!KB::insertIntoRing(gTypeRingHead)) {
        return 0;  // already in the ring: the table is initialised
    }
    KB::resolveTypes();
    KB::propagateClassLinks();
    return 0;
}

}  // namespace KP
