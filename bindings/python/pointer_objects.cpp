#include "bindings/python/pointer_objects.h"

#include "bindings/common/handles.h"
#include "bindings/common/registry.h"
#include "bindings/python/python_compat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace KP {

namespace {

PyObject* gThisKey = nullptr;
// Set when the type ring went at interpreter shutdown: objects still alive
// then are left to the end of the process without a word.
bool gShutDown = false;

// A type object of static storage, every slot empty, referenced once.
PyTypeObject staticType() {
    PyTypeObject t{};
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
    return t;
}

// Steps allowed from a value to its pointer object through "this" (a "this"
// may hold a further object with a "this"); a cycle must not hang the call.
constexpr int kMaxThisSteps = 32;

// Links of a chain of pointer objects that a conversion walks at most.
constexpr int kMaxChainLinks = 64;

// Large enough for the handle text of any type of ours.
constexpr std::size_t kTextBuffer = 1024;

PySwigObject* asPointer(PyObject* self) { return reinterpret_cast<PySwigObject*>(self); }

std::uintptr_t addressOf(PyObject* self) {
    return reinterpret_cast<std::uintptr_t>(asPointer(self)->pointer);
}

// "_" + the address packed in memory order + the mangled name.
bool pointerText(const PySwigObject* p, char* out, std::size_t size) {
    const char* name = p->typeRecord ? p->typeRecord->mangledName : "";
    const std::size_t need = 1 + 2 * sizeof(void*) + std::strlen(name) + 1;
    if (need > size) return false;
    out[0] = '_';
    char* end = KB::packHex(&p->pointer, sizeof(void*), out + 1);
    std::strcpy(end, name);
    return true;
}

PyObject* pointerDisown(PyObject* self, PyObject*) {
    asPointer(self)->owned = 0;
    Py_RETURN_NONE;
}

PyObject* pointerAcquire(PyObject* self, PyObject*) {
    asPointer(self)->owned = 1;
    Py_RETURN_NONE;
}

PyObject* pointerOwn(PyObject* self, PyObject* args) {
    PyObject* value = nullptr;
    if (!PyArg_UnpackTuple(args, "own", 0, 1, &value)) return nullptr;
    PyObject* previous = PyBool_FromLong(asPointer(self)->owned);
    if (value) {
        const int truth = PyObject_IsTrue(value);
        if (truth < 0) {
            Py_DECREF(previous);
            return nullptr;
        }
        asPointer(self)->owned = truth ? 1 : 0;
    }
    return previous;
}

PyObject* pointerAppend(PyObject* self, PyObject* other) {
    if (!isPointerObject(other)) {
        PyErr_SetString(PyExc_TypeError, "append: the argument must be a pointer object");
        return nullptr;
    }
    Py_INCREF(other);
    Py_XSETREF(asPointer(self)->nextObject, other);
    // Only a pointer object with a chain can stand in a reference cycle.
    if (!PyObject_GC_IsTracked(self)) PyObject_GC_Track(self);
    Py_RETURN_NONE;
}

PyObject* pointerNext(PyObject* self, PyObject*) {
    PyObject* next = asPointer(self)->nextObject;
    if (!next) Py_RETURN_NONE;
    Py_INCREF(next);
    return next;
}

PyObject* pointerRepr(PyObject* self) {
    const PySwigObject* p = asPointer(self);
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%llx", static_cast<unsigned long long>(addressOf(self)));
    PyObject* text =
        PyUnicode_FromFormat("<Swig Object of type '%s' at 0x%s>", prettyTypeName(p->typeRecord), address);
    if (!text || !p->nextObject) return text;
    PyObject* rest = PyObject_Repr(p->nextObject);
    if (!rest) {
        Py_DECREF(text);
        return nullptr;
    }
    PyObject* both = PyUnicode_Concat(text, rest);
    Py_DECREF(text);
    Py_DECREF(rest);
    return both;
}

PyObject* pointerReprMethod(PyObject* self, PyObject*) { return pointerRepr(self); }

PyObject* pointerStr(PyObject* self) {
    char text[kTextBuffer];
    if (!pointerText(asPointer(self), text, sizeof text)) {
        PyErr_SetString(PyExc_ValueError, "pointer text too long");
        return nullptr;
    }
    return PyUnicode_FromString(text);
}

PyObject* pointerRichCompare(PyObject* a, PyObject* b, int op) {
    if (!isPointerObject(a) || !isPointerObject(b)) Py_RETURN_NOTIMPLEMENTED;
    const std::uintptr_t x = addressOf(a), y = addressOf(b);
    const int order = x < y ? -1 : (x > y ? 1 : 0);
    Py_RETURN_RICHCOMPARE(order, 0, op);
}

Py_hash_t pointerHash(PyObject* self) {
    // Equal objects (the same address) hash alike; -1 is reserved for errors.
    const Py_hash_t h = static_cast<Py_hash_t>(addressOf(self) >> 3 | addressOf(self) << 61);
    return h == -1 ? -2 : h;
}

PyObject* pointerInt(PyObject* self) { return PyLong_FromVoidPtr(asPointer(self)->pointer); }

// An owned object that was deleted through another pointer object for the
// same address (one kept from before, made for an earlier object there):
// nothing is left to delete.
bool alreadyDeleted(const PySwigObject* p) {
    for (int i = 0; i < KB::kTypeCount; ++i)
        if (KB::moduleType(i) == p->typeRecord)
            return KB::registry().lookup(p->pointer, i).lifetime == KB::Lifetime::Deleted;
    return false;
}

// The death of an owned pointer object deletes its library object through
// the class's __swig_destroy__, called with a temporary non-owning pointer
// object for the same address (never with the dying object itself, which
// the callable could otherwise keep alive).
void destroyOwned(PySwigObject* p) {
    TypeRecord* type = p->typeRecord;
    const ProxyClassRecord* record = type ? static_cast<const ProxyClassRecord*>(type->classData) : nullptr;
    PyObject* callable = record ? record->destroyCallable : nullptr;
    if (!callable) {
        // Past the release of the class records (by whichever module of
        // this kind made the type ring) the interpreter is going away.
        if (gShutDown || compat::interpreterFinalizing()) return;
        PySys_WriteStdout("swig/python detected a memory leak of type '%s', no destructor found.\n",
                          prettyTypeName(type));
        return;
    }
    if (alreadyDeleted(p)) return;
    PyObject *errType, *errValue, *errTrace;
    PyErr_Fetch(&errType, &errValue, &errTrace);
    Py_INCREF(callable);
    PyObject* temporary = newPointerObject(p->pointer, type, 0);
    PyObject* result = temporary ? PyObject_CallOneArg(callable, temporary) : nullptr;
    if (!result) PyErr_WriteUnraisable(callable);
    Py_XDECREF(result);
    // A callable that took ownership of the temporary (acquire) without
    // keeping it would have its death destroy again, and so on without end.
    if (temporary && Py_REFCNT(temporary) == 1) asPointer(temporary)->owned = 0;
    Py_XDECREF(temporary);
    Py_DECREF(callable);
    PyErr_Restore(errType, errValue, errTrace);
}

void pointerDealloc(PyObject* self) {
    PySwigObject* p = asPointer(self);
    PyObject_GC_UnTrack(self);
    if (p->owned) destroyOwned(p);
    PyObject* next = p->nextObject;
    p->nextObject = nullptr;
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    // A long chain (append after append) is released link by link here, not
    // by one nested death per link, which would run out of stack.
    while (next && Py_REFCNT(next) == 1 && Py_TYPE(next) == type) {
        PyObject* after = asPointer(next)->nextObject;
        asPointer(next)->nextObject = nullptr;
        Py_DECREF(next);
        next = after;
    }
    Py_XDECREF(next);
}

// Chains may loop (a.append(b), b.append(a)): the collector finds such
// rings and releases them, and with them their owned objects.
int pointerTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(asPointer(self)->nextObject);
    return 0;
}

int pointerClear(PyObject* self) {
    Py_CLEAR(asPointer(self)->nextObject);
    return 0;
}

PyMethodDef pointerMethods[] = {
    {"disown", pointerDisown, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", pointerAcquire, METH_NOARGS, "aquires ownership of the pointer"},
    {"own", pointerOwn, METH_VARARGS, "returns/sets ownership of the pointer"},
    {"append", pointerAppend, METH_O, "appends another 'this' object"},
    {"next", pointerNext, METH_NOARGS, "returns the next 'this' object"},
    {"__repr__", pointerReprMethod, METH_NOARGS, "returns object representation"},
    {nullptr, nullptr, 0, nullptr},
};

PyNumberMethods pointerNumber = [] {
    PyNumberMethods n{};
    n.nb_int = pointerInt;
    n.nb_index = pointerInt;
    return n;
}();

const char kTypeDoc[] = "Swig object carries a C/C++ instance pointer";

// The two types share flags, attribute lookup and doc string.
PyTypeObject objectType(const char* name, Py_ssize_t size, destructor dealloc, reprfunc repr, reprfunc str,
                        richcmpfunc compare) {
    PyTypeObject t = staticType();
    t.tp_name = name;
    t.tp_basicsize = size;
    t.tp_dealloc = dealloc;
    t.tp_repr = repr;
    t.tp_str = str;
    t.tp_getattro = PyObject_GenericGetAttr;
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_doc = kTypeDoc;
    t.tp_richcompare = compare;
    return t;
}

PyTypeObject gPointerType = [] {
    PyTypeObject t = objectType("PySwigObject", sizeof(PySwigObject), pointerDealloc, pointerRepr, pointerStr,
                                pointerRichCompare);
    t.tp_flags |= Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = pointerTraverse;
    t.tp_clear = pointerClear;
    t.tp_free = PyObject_GC_Del;
    t.tp_as_number = &pointerNumber;
    t.tp_hash = pointerHash;
    t.tp_methods = pointerMethods;
    return t;
}();

// ---- PySwigPacked

PySwigPacked* asPacked(PyObject* self) { return reinterpret_cast<PySwigPacked*>(self); }

// "_" + 2 hex digits per byte, or empty when that would not fit the buffer.
bool packedText(const PySwigPacked* p, char* out, std::size_t size) {
    if (2 * p->packedSize + 2 > size) return false;
    out[0] = '_';
    *KB::packHex(p->packedData, p->packedSize, out + 1) = '\0';
    return true;
}

const char* packedName(const PySwigPacked* p) { return p->typeRecord ? p->typeRecord->mangledName : ""; }

PyObject* packedRepr(PyObject* self) {
    char text[kTextBuffer];
    if (packedText(asPacked(self), text, sizeof text))
        return PyUnicode_FromFormat("<Swig Packed at %s%s>", text, packedName(asPacked(self)));
    return PyUnicode_FromFormat("<Swig Packed %s>", packedName(asPacked(self)));
}

PyObject* packedStr(PyObject* self) {
    char text[kTextBuffer];
    if (packedText(asPacked(self), text, sizeof text))
        return PyUnicode_FromFormat("%s%s", text, packedName(asPacked(self)));
    return PyUnicode_FromString(packedName(asPacked(self)));
}

PyObject* packedRichCompare(PyObject* a, PyObject* b, int op) {
    if (Py_TYPE(a) != Py_TYPE(b)) Py_RETURN_NOTIMPLEMENTED;
    const PySwigPacked *x = asPacked(a), *y = asPacked(b);
    int order = x->packedSize < y->packedSize ? -1 : (x->packedSize > y->packedSize ? 1 : 0);
    if (order == 0 && x->packedSize) order = std::memcmp(x->packedData, y->packedData, x->packedSize);
    order = order < 0 ? -1 : (order > 0 ? 1 : 0);
    Py_RETURN_RICHCOMPARE(order, 0, op);
}

void packedDealloc(PyObject* self) {
    PyMem_Free(asPacked(self)->packedData);
    Py_TYPE(self)->tp_free(self);
}

PyTypeObject gPackedType =
    objectType("PySwigPacked", sizeof(PySwigPacked), packedDealloc, packedRepr, packedStr, packedRichCompare);

PyTypeObject* readyType(PyTypeObject* type) {
    if (type->tp_flags & Py_TPFLAGS_READY) return type;
    if (PyType_Ready(type) < 0) return nullptr;
    // The slot's own wrapper took the name __repr__; the method with the
    // documented doc string stands there instead.
    for (PyMethodDef* def = type->tp_methods; def && def->ml_name; ++def) {
        if (std::strcmp(def->ml_name, "__repr__") != 0) continue;
        PyObject* method = PyDescr_NewMethod(type, def);
        if (!method || PyDict_SetItemString(type->tp_dict, def->ml_name, method) < 0) {
            Py_XDECREF(method);
            return nullptr;
        }
        Py_DECREF(method);
        PyType_Modified(type);
    }
    return type;
}

// Classes that keep "this" in a slot of their instances (the proxy classes
// declare it in __slots__): where the slot lies, per class and version of
// the class, so that the common case reads one field.
struct ThisSlot {
    PyTypeObject* type = nullptr;
    unsigned int version = 0;
    Py_ssize_t offset = -1;  // -1: the class keeps "this" some other way
};
ThisSlot gThisSlots[16];

// What the class or the first of its bases in method resolution order
// holds under key, as a new reference, or null (no error left).  Only
// dictionaries are read: no Python code runs.
PyObject* classAttribute(PyTypeObject* type, PyObject* key) {
    PyObject* mro = type->tp_mro;
    if (!mro || !PyTuple_Check(mro)) return nullptr;
    Py_INCREF(mro);
    PyObject* found = nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro) && !found; ++i) {
        PyObject* base = PyTuple_GET_ITEM(mro, i);
        PyObject* dict = PyType_Check(base) ? compat::typeDictionary(reinterpret_cast<PyTypeObject*>(base)) : nullptr;
        if (!dict) continue;
        found = PyDict_GetItemWithError(dict, key);
        Py_XINCREF(found);
        Py_DECREF(dict);
        if (!found && PyErr_Occurred()) {
            PyErr_Clear();
            break;
        }
    }
    Py_DECREF(mro);
    return found;
}

ThisSlot& thisSlotFor(PyTypeObject* type) {
    ThisSlot& slot = gThisSlots[(reinterpret_cast<std::uintptr_t>(type) >> 4) % 16];
    if (slot.type == type && slot.version == type->tp_version_tag && slot.version != 0) return slot;
    slot = ThisSlot{};
    if (!PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) return slot;
    PyObject* descriptor = classAttribute(type, thisKey());
    // The slot lies in the instance only when the descriptor belongs to the
    // class or one of its bases: a class may hold another class's slot
    // descriptor as a plain attribute, and that offset would lie outside
    // its instances.
    if (descriptor && Py_TYPE(descriptor) == &PyMemberDescr_Type &&
        PyType_IsSubtype(type, PyDescr_TYPE(descriptor))) {
        const PyMemberDef* member = reinterpret_cast<PyMemberDescrObject*>(descriptor)->d_member;
        if (member->type == compat::kObjectSlotMember) slot.offset = member->offset;
    }
    Py_XDECREF(descriptor);
    slot.type = type;
    slot.version = type->tp_version_tag;
    return slot;
}

// "this" of a value by the rules of findPointerObject, as a new reference,
// or null when there is none; no error is left set.
PyObject* thisOf(PyObject* value) {
    if (PyType_HasFeature(Py_TYPE(value), Py_TPFLAGS_HEAPTYPE)) {
        const ThisSlot& slot = thisSlotFor(Py_TYPE(value));
        if (slot.offset >= 0) {
            PyObject* found = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(value) + slot.offset);
            Py_XINCREF(found);
            return found;
        }
    }
    // A dead proxy stands for nothing.
    if (PyWeakref_CheckProxy(value)) return compat::weakReferent(value);
    // The instance dictionary where the class gives its place.  An instance
    // whose attributes the interpreter keeps without a dictionary object
    // (managed dictionaries) is asked the ordinary way below: making its
    // dictionary would slow every later attribute access of that instance.
    // So is an instance of a variable-size class, whose dictionary lies
    // after its items.
    PyTypeObject* type = Py_TYPE(value);
    PyObject** dict = nullptr;
    if (!PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) && type->tp_dictoffset > 0)
        dict = reinterpret_cast<PyObject**>(reinterpret_cast<char*>(value) + type->tp_dictoffset);
    if (dict && *dict) {
        PyObject* found = PyDict_GetItemWithError(*dict, thisKey());
        if (found) {
            Py_INCREF(found);
            return found;
        }
        PyErr_Clear();
        // Not in the instance dictionary: the class may still offer "this".
    }
    PyObject* found = PyObject_GetAttr(value, thisKey());
    if (!found) PyErr_Clear();
    return found;
}

}  // namespace

PyObject* thisKey() {
    if (!gThisKey) gThisKey = PyUnicode_InternFromString("this");
    return gThisKey;
}

void releaseThisKey() {
    Py_CLEAR(gThisKey);
    gShutDown = true;
}

PyTypeObject* pointerObjectType() { return readyType(&gPointerType); }
PyTypeObject* packedObjectType() { return readyType(&gPackedType); }

const char* prettyTypeName(const TypeRecord* type) {
    if (!type) return "";
    if (!type->prettyName) return type->mangledName;
    const char* last = std::strrchr(type->prettyName, '|');
    return last ? last + 1 : type->prettyName;
}

bool isPointerObject(PyObject* value) {
    PyTypeObject* type = Py_TYPE(value);
    if (type == &gPointerType) return true;
    // Another module's pointer objects: same name, same layout, and a type
    // of C (a class written in Python may take the name and the size, but
    // its slots hold Python objects, not an address and a type record).
    return !PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) &&
           type->tp_basicsize == static_cast<Py_ssize_t>(sizeof(PySwigObject)) &&
           std::strcmp(type->tp_name, "PySwigObject") == 0;
}

PyObject* newPointerObject(void* address, TypeRecord* type, int owned) {
    PyTypeObject* pointerType = pointerObjectType();
    if (!pointerType) return nullptr;
    PySwigObject* p = PyObject_GC_New(PySwigObject, pointerType);
    if (!p) return nullptr;
    p->pointer = address;
    p->typeRecord = type;
    p->owned = owned;
    p->nextObject = nullptr;
    return reinterpret_cast<PyObject*>(p);
}

PyObject* newPackedObject(const void* data, std::size_t size, TypeRecord* type) {
    PyTypeObject* packedType = packedObjectType();
    if (!packedType) return nullptr;
    unsigned char* copy = static_cast<unsigned char*>(PyMem_Malloc(size ? size : 1));
    if (!copy) return nullptr;
    if (size) std::memcpy(copy, data, size);
    PySwigPacked* p = PyObject_New(PySwigPacked, packedType);
    if (!p) {
        PyMem_Free(copy);
        return nullptr;
    }
    p->packedData = copy;
    p->typeRecord = type;
    p->packedSize = size;
    return reinterpret_cast<PyObject*>(p);
}

PySwigObject* findPointerObject(PyObject* value) {
    if (!value) return nullptr;
    Py_INCREF(value);
    for (int step = 0; step < kMaxThisSteps; ++step) {
        if (isPointerObject(value)) return asPointer(value);
        PyObject* next = thisOf(value);
        Py_DECREF(value);
        if (!next) return nullptr;
        value = next;
    }
    Py_DECREF(value);
    return nullptr;
}

bool toPointer(PyObject* value, TypeRecord* expected, int flags, PointerMatch* match) {
    match->address = nullptr;
    match->owned = -1;
    match->foreign = false;
    if (!value) return false;
    if (value == Py_None) return true;
    PySwigObject* p = findPointerObject(value);
    bool matched = false;
    // A chain may loop back on itself (append of an object to its own
    // chain): the walk stops after a fixed number of links.
    int links = 0;
    for (PySwigObject* link = p; link && !matched && links < kMaxChainLinks; ++links) {
        KB::CastRecord* cast = nullptr;
        if (link->typeRecord == expected ||
            (link->typeRecord && (cast = KB::typeCheck(link->typeRecord->mangledName, expected)))) {
            int newMemory = 0;
            match->address = cast && cast->converter ? cast->converter(link->pointer, &newMemory) : link->pointer;
            match->owned = link->owned;
            match->foreign = Py_TYPE(link) != &gPointerType;
            if (flags & kDisown) link->owned = 0;
            matched = true;
        }
        PyObject* next = link->nextObject;
        link = next && isPointerObject(next) ? asPointer(next) : nullptr;
    }
    Py_XDECREF(reinterpret_cast<PyObject*>(p));
    return matched;
}

PyObject* newProxyInstance(const ProxyClassRecord* record, PyObject* pointerObject) {
    PyObject* instance = PyObject_Call(record->rawNew, record->rawNewArguments, nullptr);
    if (!instance) return nullptr;
    if (PyObject_GenericSetAttr(instance, thisKey(), pointerObject) < 0) {
        Py_DECREF(instance);
        return nullptr;
    }
    return instance;
}

PyObject* newPointerResult(void* address, TypeRecord* type, int own, bool plain) {
    if (!address) Py_RETURN_NONE;
    PyObject* pointer = newPointerObject(address, type, own);
    if (!pointer || plain) return pointer;
    const ProxyClassRecord* record = static_cast<const ProxyClassRecord*>(type->classData);
    if (!record) return pointer;
    PyObject* instance = newProxyInstance(record, pointer);
    if (!instance) {
        PyErr_Clear();  // the bare pointer object serves instead
        return pointer;
    }
    Py_DECREF(pointer);
    return instance;
}

namespace {

void releaseRecord(ProxyClassRecord* record) {
    if (!record) return;
    Py_XDECREF(record->proxyClass);
    Py_XDECREF(record->rawNew);
    Py_XDECREF(record->rawNewArguments);
    Py_XDECREF(record->destroyCallable);
    delete record;
}

// Gives the record to every type the class's type accepts without a
// converter and that has no class of its own yet.
void propagateClass(TypeRecord* type, ProxyClassRecord* record, int depth) {
    if (depth > 16) return;
    for (KB::CastRecord* cast = type->casts; cast; cast = cast->next) {
        TypeRecord* accepted = cast->acceptedType;
        if (cast->converter || !accepted || accepted == type || accepted->classData) continue;
        accepted->classData = record;
        propagateClass(accepted, record, depth + 1);
    }
}

}  // namespace

PyObject* registerProxyClass(TypeRecord* type, PyObject* args) {
    // The entries unpack one object with a format that names no function:
    // the interpreter's text for such a format.
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given != 1) {
        PyErr_Format(PyExc_TypeError, "function takes at %s 1 argument (%zd given)", given < 1 ? "least" : "most",
                     given);
        return nullptr;
    }
    PyObject* cls = PyTuple_GET_ITEM(args, 0);
    ProxyClassRecord* record = new (std::nothrow) ProxyClassRecord{};
    if (!record) return PyErr_NoMemory();
    Py_INCREF(cls);
    record->proxyClass = cls;
    record->rawNew = PyObject_GetAttrString(cls, "__new__");
    record->rawNewArguments = record->rawNew ? PyTuple_Pack(1, cls) : nullptr;
    if (!record->rawNew || !record->rawNewArguments) {
        releaseRecord(record);
        return nullptr;
    }
    record->destroyCallable = PyObject_GetAttrString(cls, "__swig_destroy__");
    if (!record->destroyCallable) PyErr_Clear();
    record->destroyWithArguments =
        record->destroyCallable &&
        !(PyCFunction_Check(record->destroyCallable) &&
          (PyCFunction_GET_FLAGS(record->destroyCallable) & METH_O));

    // A second registration replaces the first; the earlier record may
    // still stand on types it was passed on to, so it is kept.
    type->classData = record;
    type->ownsClassData = 1;
    propagateClass(type, record, 0);
    Py_RETURN_NONE;
}

void releaseProxyClass(TypeRecord* type) {
    if (!type->ownsClassData || !type->classData) return;
    ProxyClassRecord* record = static_cast<ProxyClassRecord*>(type->classData);
    type->classData = nullptr;
    type->ownsClassData = 0;
    releaseRecord(record);
}

}  // namespace KP
