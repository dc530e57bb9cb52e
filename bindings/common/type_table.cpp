/*
 * Keeps the static type and cast tables of this library and joins them to a ring of like tables
 * owned by other modules. prepareLocalModule sets up the module record, insertIntoRing splices it
 * into another ring, and resolveTypes then picks one record per type, preferring one that another
 * module already has. Name lookups walk the ring module by module, while typeCheck searches the
 * cast list of a single record. The records are shared, mutable state: resolving writes into
 * records of other modules, and even a successful typeCheck reorders a list.
 */
#include "bindings/common/type_table.h"

#include <cstring>

namespace KB {

namespace {

// The own records, in byte order of their mangled names.
TypeRecord ownTypes[kTypeCount] = {
    {"_p_KT__Kestrane", "KT::Kestrane *", nullptr, nullptr, nullptr, 0},
    {"_p_KT__KestraneException", "KT::KestraneException *", nullptr, nullptr, nullptr, 0},
    {"_p_KT__PeakList", "KT::PeakList *", nullptr, nullptr, nullptr, 0},
    {"_p_KT__Profile", "KT::Profile *", nullptr, nullptr, nullptr, 0},
    {"_p_Peak", "Peak *", nullptr, nullptr, nullptr, 0},
    {"_p_ProfPeak", "ProfPeak *", nullptr, nullptr, nullptr, 0},
    {"_p_char", "char *", nullptr, nullptr, nullptr, 0},
    {"_p_float", "float *", nullptr, nullptr, nullptr, 0},
    {"_p_int", "int *", nullptr, nullptr, nullptr, 0},
    {"_p_string", "string *", nullptr, nullptr, nullptr, 0},
    {"_p_unsigned_char", "unsigned char *", nullptr, nullptr, nullptr, 0},
    {"_p_unsigned_int", "unsigned int *", nullptr, nullptr, nullptr, 0},
    {"_p_unsigned_short", "unsigned short *", nullptr, nullptr, nullptr, 0},
};

// Each type accepts only itself: one cast naming the type, then the end.
CastRecord ownCasts[kTypeCount][2] = {
    {{&ownTypes[0], nullptr, nullptr, nullptr}, {}},  {{&ownTypes[1], nullptr, nullptr, nullptr}, {}},
    {{&ownTypes[2], nullptr, nullptr, nullptr}, {}},  {{&ownTypes[3], nullptr, nullptr, nullptr}, {}},
    {{&ownTypes[4], nullptr, nullptr, nullptr}, {}},  {{&ownTypes[5], nullptr, nullptr, nullptr}, {}},
    {{&ownTypes[6], nullptr, nullptr, nullptr}, {}},  {{&ownTypes[7], nullptr, nullptr, nullptr}, {}},
    {{&ownTypes[8], nullptr, nullptr, nullptr}, {}},  {{&ownTypes[9], nullptr, nullptr, nullptr}, {}},
    {{&ownTypes[10], nullptr, nullptr, nullptr}, {}}, {{&ownTypes[11], nullptr, nullptr, nullptr}, {}},
    {{&ownTypes[12], nullptr, nullptr, nullptr}, {}},
};

// Slot i of this table and of the cast table below must belong to the type with index i, because
// resolveTypes walks both with one counter.
TypeRecord* initialTypes[kTypeCount] = {
    &ownTypes[0], &ownTypes[1], &ownTypes[2],  &ownTypes[3],  &ownTypes[4],  &ownTypes[5], &ownTypes[6],
    &ownTypes[7], &ownTypes[8], &ownTypes[9], &ownTypes[10], &ownTypes[11], &ownTypes[12],
};

CastRecord* initialCasts[kTypeCount] = {
    ownCasts[0], ownCasts[1], ownCasts[2], ownCasts[3],  ownCasts[4],  ownCasts[5],  ownCasts[6],
    ownCasts[7], ownCasts[8], ownCasts[9], ownCasts[10], ownCasts[11], ownCasts[12],
};

// All slots are null until resolveTypes fills them; searchModule and moduleType both allow for
// that. The extra slot stays null as the end mark.
TypeRecord* types[kTypeCount + 1] = {};

// The null initialTypes here is what tells prepareLocalModule that it has not run yet.
ModuleRecord module = {types, kTypeCount, nullptr, nullptr, nullptr, nullptr};

// Whether each own cast stands in a cast list (a cast is linked once).
bool castLinked[kTypeCount] = {};

// The cast must not be in a list at this point: its prev and next are overwritten, so neighbours
// in an old list would keep pointing at it.
void linkAtHead(TypeRecord* record, CastRecord* cast) {
    cast->prev = nullptr;
    cast->next = record->casts;
    if (record->casts) record->casts->prev = cast;
    record->casts = cast;
}

const char* skipBlanks(const char* p, const char* end) {
    while (p != end && *p == ' ') ++p;
    return p;
}

TypeRecord* searchModule(const ModuleRecord* m, const char* name) {
    if (!m->types) return nullptr;
    // Binary search while the slots are filled; a module whose table is
    // still being filled is searched slot by slot.
    std::size_t low = 0, high = m->size;
    // The range is half open. With the 13 own records, "_p_float" is compared at slots 6, 10 and 8
    // and found at 7.
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        TypeRecord* t = m->types[mid];
        if (!t) {
            for (std::size_t i = 0; i < m->size; ++i)
                if (m->types[i] && std::strcmp(m->types[i]->mangledName, name) == 0) return m->types[i];
            return nullptr;
        }
        const int order = std::strcmp(name, t->mangledName);
        if (order == 0) return t;
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

}  // namespace

ModuleRecord& localModule() { return module; }

// The index is not checked here, unlike in moduleType; it must lie in 0 to kTypeCount - 1.
TypeRecord& localType(int index) { return ownTypes[index]; }

TypeRecord* moduleType(int index) {
    if (index < 0 || index >= kTypeCount) return nullptr;
    return types[index] ? types[index] : &ownTypes[index];
}

int typeNameCompare(const char* a, const char* aEnd, const char* b, const char* bEnd) {
    for (;;) {
        a = skipBlanks(a, aEnd);
        b = skipBlanks(b, bEnd);
        // Blanks are skipped before this test, so trailing blanks do not count: "int *" and "int*
        // " give 0, while "int" against "int *" leaves one character and gives -1.
        if (a == aEnd || b == bEnd) break;
        // The cast fixes the order on platforms where plain char is unsigned. For bytes above 127
        // it differs from the strcmp order that the binary search uses.
        const signed char ca = static_cast<signed char>(*a), cb = static_cast<signed char>(*b);
        if (ca != cb) return ca > cb ? 1 : -1;
        ++a;
        ++b;
    }
    return static_cast<int>((aEnd - a) - (bEnd - b));
}

// For "float*" against "int *|float *", the first part differs at its first character and the
// second matches.
bool typeNameEquivalent(const char* name, const char* list) {
    if (!name || !list) return false;
    const char* nameEnd = name + std::strlen(name);
    const char* part = list;
    for (;;) {
        const char* bar = std::strchr(part, '|');
        const char* partEnd = bar ? bar : part + std::strlen(part);
        if (typeNameCompare(name, nameEnd, part, partEnd) == 0) return true;
        if (!bar) return false;
        part = bar + 1;
    }
}

CastRecord* typeCheck(const char* name, TypeRecord* expected) {
    if (!name || !expected) return nullptr;
    for (CastRecord* cast = expected->casts; cast; cast = cast->next) {
        if (std::strcmp(cast->acceptedType->mangledName, name) != 0) continue;
        // A cast that is not the head has a predecessor, so prev can be used unchecked. It must be
        // unhooked before linkAtHead overwrites its links.
        if (cast != expected->casts) {
            // Most recently used first.
            cast->prev->next = cast->next;
            if (cast->next) cast->next->prev = cast->prev;
            linkAtHead(expected, cast);
        }
        return cast;
    }
    return nullptr;
}

TypeRecord* findTypeByMangledName(ModuleRecord* start, ModuleRecord* end, const char* name) {
    if (!start || !name) return nullptr;
    ModuleRecord* m = start;
    // Testing after the step lets start == end cover the whole ring; otherwise end itself is not
    // searched. A null next also ends the walk.
    do {
        if (TypeRecord* t = searchModule(m, name)) return t;
        m = m->next;
    } while (m && m != end);
    return nullptr;
}

TypeRecord* findType(ModuleRecord* start, ModuleRecord* end, const char* name) {
    // The mangled name is tried in the whole range first, so an exact match in a later module wins
    // over a matching pretty name in an earlier one.
    if (TypeRecord* t = findTypeByMangledName(start, end, name)) return t;
    if (!start || !name) return nullptr;
    ModuleRecord* m = start;
    do {
        for (std::size_t i = 0; m->types && i < m->size; ++i)
            if (m->types[i] && m->types[i]->prettyName && typeNameEquivalent(name, m->types[i]->prettyName))
                return m->types[i];
        m = m->next;
    } while (m && m != end);
    return nullptr;
}

void prepareLocalModule() {
    // Running the rest twice would point next back at the module itself and drop the ring it had
    // joined.
    if (module.initialTypes) return;
    module.initialTypes = initialTypes;
    module.initialCasts = initialCasts;
    module.next = &module;
}

bool moduleInRing(const ModuleRecord* head, const ModuleRecord* m) {
    if (!head) return false;
    const ModuleRecord* at = head;
    do {
        if (at == m) return true;
        at = at->next;
    } while (at && at != head);
    return false;
}

bool insertIntoRing(ModuleRecord* head) {
    prepareLocalModule();
    // The splice needs two separate rings; swapping successors within one ring would split it.
    if (!head || moduleInRing(head, &module)) return false;
    // Swapping the two successors splices the rings: a module alone lands
    // right after head; one already in a ring (an earlier interpreter's)
    // brings that ring along, so no ring is ever cut.
    ModuleRecord* after = head->next;
    // With head ring A, B and local ring M, N, A now leads to N and M to B, giving A, N, M, B.
    head->next = module.next;
    module.next = after;
    return true;
}

void resolveTypes() {
    prepareLocalModule();
    // When the module is alone, a search from module.next to itself would go through its own
    // table, which is still being filled.
    const bool others = module.next != &module;
    for (int i = 0; i < kTypeCount; ++i) {
        TypeRecord* own = initialTypes[i];
        TypeRecord* use = own;
        if (others) {
            if (TypeRecord* found = findTypeByMangledName(module.next, &module, own->mangledName)) {
                use = found;
                // Only class data set before this call reaches the other module's record, where it
                // replaces what was there.
                if (own->classData) found->classData = own->classData;
            }
        }
        // The one cast of the type (its casts are ended by an empty record).
        for (CastRecord* cast = initialCasts[i]; cast->acceptedType; ++cast) {
            TypeRecord* known = others ? findTypeByMangledName(module.next, &module, cast->acceptedType->mangledName)
                                       : nullptr;
            // Each own cast names its own type, so a type found elsewhere is checked for already
            // accepting itself; if it does, the own cast stays out of the list.
            bool link = true;
            if (known) {
                if (use == own)
                    cast->acceptedType = known;
                else if (typeCheck(known->mangledName, use))
                    link = false;
            }
            // Linking a cast again would overwrite its links and damage the list it is in. One
            // flag per type is enough because each type has one cast.
            if (link && !castLinked[i]) {
                linkAtHead(use, cast);
                castLinked[i] = true;
            }
        }
        types[i] = use;
    }
    types[kTypeCount] = nullptr;
}

namespace {

void giveClassData(TypeRecord* record, void* classData, int depth) {
    // Cast lists are short and acyclic through classData (a type that has
    // it is not entered again); the depth bounds a malformed ring anyway.
    if (depth > kTypeCount) return;
    for (CastRecord* cast = record->casts; cast; cast = cast->next) {
        if (cast->converter || !cast->acceptedType || cast->acceptedType->classData) continue;
        // Set before descending, so that a cycle of casts meets a filled record and stops.
        cast->acceptedType->classData = classData;
        giveClassData(cast->acceptedType, classData, depth + 1);
    }
}

}  // namespace

void propagateClassLinks() {
    static bool done = false;
    if (done) return;
    // The first call uses up the only run, so class data must be in place and the types resolved
    // by then.
    done = true;
    for (int i = 0; i < kTypeCount; ++i) {
        TypeRecord* record = moduleType(i);
        if (record->classData) giveClassData(record, record->classData, 0);
    }
}

}  // namespace KB
