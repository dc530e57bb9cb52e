// Interim type runtime (until the shared one in bindings/common lands).
#ifndef KESTRANE_BINDINGS_TCL_INTERIM_TYPE_TABLE_H
#define KESTRANE_BINDINGS_TCL_INTERIM_TYPE_TABLE_H

#include <cstddef>
#include <string>

namespace KB {

struct TypeRecord;

struct CastRecord {
    TypeRecord* acceptedType;
    void* (*converter)(void*);
    CastRecord* next;
    CastRecord* prev;
};

struct TypeRecord {
    const char* mangledName;
    const char* prettyName;
    void* (*dynamicCast)(void**);
    CastRecord* casts;
    void* classData;
    int ownsClassData;
};

struct ModuleRecord {
    TypeRecord** types;
    std::size_t size;
    ModuleRecord* next;
    TypeRecord** initialTypes;
    CastRecord** initialCasts;
    void* clientData;
};

constexpr int kTypeCount = 13;

ModuleRecord& moduleRecord();

int typeNameCompare(const char* a, const char* aEnd, const char* b, const char* bEnd);
bool typeNameEquivalent(const char* name, const char* list);
CastRecord* typeCheck(const char* name, TypeRecord* expected);
TypeRecord* findTypeByMangledName(ModuleRecord* start, ModuleRecord* end, const char* name);
TypeRecord* findType(ModuleRecord* start, ModuleRecord* end, const char* name);

std::string packHex(const void* bytes, std::size_t n);
const char* unpackHex(const char* text, void* bytes, std::size_t n);
std::string newPointerHandle(const void* address, const TypeRecord* type);

void ownPointer(void* address);
bool isOwnedPointer(void* address);
bool disownPointer(void* address);

const char* errorKindName(int code);

// Links `self` into the ring after `first` (or alone when first is null)
// and fills self's types, sharing records by mangled name.
void linkModule(ModuleRecord* self, ModuleRecord* first);
void propagateClassLinks();

}  // namespace KB

#endif
