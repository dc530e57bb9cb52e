// The table of the 13 types that cross the Tcl and Python boundaries, and the
// ring of such tables that extensions of this kind loaded into one
// interpreter share, so that a handle made by one converts in the other.
//
// How a language layer uses it
//   - At initialisation: prepareLocalModule(); find the interpreter's first
//     module record (Tcl: the variable "swig_runtime_data_type_pointer3";
//     Python: "swig_runtime_data3".type_pointer); if there is one,
//     insertIntoRing(head) (false: already there, stop), else publish
//     &localModule() the language's way; then resolveTypes() and, once,
//     propagateClassLinks().
//   - localModule().types[i] is the record in use for type i afterwards
//     (another module's record when it had the type first); moduleType(i)
//     gives it, or this module's own record before resolveTypes().
//   - The layers put their class records into TypeRecord::classData.
//   - typeCheck(name, record) tests a handle's type name against the record
//     an argument expects.
#ifndef KESTRANE_BINDINGS_COMMON_TYPE_TABLE_H
#define KESTRANE_BINDINGS_COMMON_TYPE_TABLE_H

#include <cstddef>

namespace KB {

struct TypeRecord;

// A cast record says that a value of acceptedType is accepted where the type
// record owning the cast list is expected.
struct CastRecord {
    TypeRecord* acceptedType;
    void* (*converter)(void* address, int* newMemory);  // adjusts the address; none here
    CastRecord* next;
    CastRecord* prev;
};

struct TypeRecord {
    const char* mangledName;  // "_p_KT__Kestrane"
    const char* prettyName;   // "KT::Kestrane *"; alternatives separated by "|"
    TypeRecord* (*dynamicCast)(void** address);  // none here
    CastRecord* casts;        // head of the cast list
    void* classData;          // the layer's class record, for the six classes
    int ownsClassData;        // set by the Python layer when it made classData
};

// The type table of one extension: the records in byte order of their
// mangled names (lookup relies on it), linked in a ring with the tables of
// the other extensions of this kind in the interpreter.
struct ModuleRecord {
    TypeRecord** types;         // size records, then an empty slot
    std::size_t size;
    ModuleRecord* next;         // next module of the ring (itself when alone)
    TypeRecord** initialTypes;  // this module's own records
    CastRecord** initialCasts;  // per type, its casts ended by an empty record
    void* clientData;
};

constexpr int kTypeCount = 13;
// Indices of the type table.
enum TypeIndex : int {
    kKestraneType = 0,
    kKestraneExceptionType = 1,
    kPeakListType = 2,
    kProfileType = 3,
    kPeakType = 4,
    kProfPeakType = 5,
    kCharType = 6,
    kFloatType = 7,
    kIntType = 8,
    kStringType = 9,
    kUnsignedCharType = 10,
    kUnsignedIntType = 11,
    kUnsignedShortType = 12,
};

// This shared library's module record and its own type records.
ModuleRecord& localModule();
TypeRecord& localType(int index);
// The record in use for type index: types[index] once resolved, else the own record.
TypeRecord* moduleType(int index);

// Compares two name ranges, skipping blanks in both: 0 when they agree apart
// from blanks; else 1 or -1 at the first differing character (as signed
// bytes), or the difference of the lengths left over.
int typeNameCompare(const char* a, const char* aEnd, const char* b, const char* bEnd);
// True when name equals (typeNameCompare) one of the "|"-separated parts of list.
bool typeNameEquivalent(const char* name, const char* list);
// The cast of expected's list whose accepted type has exactly this mangled
// name, moved to the head of the list; null when there is none.
CastRecord* typeCheck(const char* name, TypeRecord* expected);
// Searches the ring from start on, following next, until end is reached
// again (start == end: the whole ring once); a binary search in each.
TypeRecord* findTypeByMangledName(ModuleRecord* start, ModuleRecord* end, const char* name);
// findTypeByMangledName, else the first record whose pretty name is equivalent.
TypeRecord* findType(ModuleRecord* start, ModuleRecord* end, const char* name);

// Attaches the own records and casts; the module alone in its ring.  Once
// per process; later calls do nothing.
void prepareLocalModule();
bool moduleInRing(const ModuleRecord* head, const ModuleRecord* module);
// Links the local module into head's ring right after head; false (and
// nothing changed) when it is in that ring already.
bool insertIntoRing(ModuleRecord* head);
// Fills localModule().types: for each type the record of another module of
// the ring that has the same mangled name (given this module's classData),
// else the own record; links the own casts where they are needed.  May run
// again (another interpreter): a cast record is never linked twice.
void resolveTypes();
// Gives the types a class accepts without converter the class's classData
// where they have none.  Once per process.
void propagateClassLinks();

}  // namespace KB

#endif
