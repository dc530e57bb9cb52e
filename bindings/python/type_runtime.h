// The type table of the module: the 13 wrapped types, their cast lists, the
// module record that links the table into the ring of every extension
// module of this kind in one interpreter, and the lookups by name.
#ifndef KESTRANE_BINDINGS_PYTHON_TYPE_RUNTIME_H
#define KESTRANE_BINDINGS_PYTHON_TYPE_RUNTIME_H

#include <cstddef>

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

// Number of types of the table.
constexpr std::size_t kTypeCount = 13;

// This module's record (its `types` filled by linkModule).
ModuleRecord* moduleRecord();
// The record the module uses for the type at index (after linkModule).
TypeRecord* typeAt(int index);

// Blank-insensitive comparison of two name ranges (0 when equal).
int typeNameCompare(const char* a, const char* aEnd, const char* b, const char* bEnd);
// True when name equals one of the "|"-separated parts of list.
bool typeNameEquivalent(const char* name, const char* list);
// The cast of expected's list accepting the mangled name, moved to the head.
CastRecord* typeCheck(const char* name, TypeRecord* expected);
// Searches the ring from start up to (not including) end again.
TypeRecord* findTypeByMangledName(ModuleRecord* start, ModuleRecord* end, const char* name);
TypeRecord* findType(ModuleRecord* start, ModuleRecord* end, const char* name);

// Two lower-case hex digits per byte, in memory order; returns the end.
char* packHex(const void* bytes, std::size_t n, char* out);
// Reads exactly 2n digits ("0"-"9", "a"-"f"); null on a bad digit.
const char* unpackHex(const char* text, void* bytes, std::size_t n);

// Links this module's record into the ring whose head is given (null: this
// record heads its own ring) and fills `types`, sharing the records of
// equal mangled names with the other modules.  A record already in the
// ring changes nothing.
void linkModule(ModuleRecord* head);

}  // namespace KB

#endif
