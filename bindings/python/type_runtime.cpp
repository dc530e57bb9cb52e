/*
 * Holds the module's table of pointer types and joins it to the tables of other modules in a
 * circular list, so that types with the same mangled name can share one record. linkModule fills
 * the slots and the cast lists; until it has run, typeCheck finds nothing, because the lists start
 * empty. Names are looked up by bisection over the mangled names, or by a linear pass over the
 * readable ones. The hex functions stand apart and turn raw bytes into text and back.
 */
#include "bindings/python/type_runtime.h"

#include <cstring>

namespace KB {

namespace {

// In byte order of the mangled names: findTypeByMangledName searches them
// by bisection.
TypeRecord gTypes[kTypeCount] = {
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

// Must keep the order of gTypes and gCasts: linkModule pairs a type with its casts by index alone.
TypeRecord* gInitialTypes[kTypeCount + 1] = {
    &gTypes[0], &gTypes[1], &gTypes[2], &gTypes[3], &gTypes[4], &gTypes[5], &gTypes[6],
    &gTypes[7], &gTypes[8], &gTypes[9], &gTypes[10], &gTypes[11], &gTypes[12], nullptr,
};

// Each type accepts only itself: one cast, no converter, plus the end record.
CastRecord gCasts[kTypeCount][2] = {
    {{&gTypes[0], nullptr, nullptr, nullptr}, {}},  {{&gTypes[1], nullptr, nullptr, nullptr}, {}},
    {{&gTypes[2], nullptr, nullptr, nullptr}, {}},  {{&gTypes[3], nullptr, nullptr, nullptr}, {}},
    {{&gTypes[4], nullptr, nullptr, nullptr}, {}},  {{&gTypes[5], nullptr, nullptr, nullptr}, {}},
    {{&gTypes[6], nullptr, nullptr, nullptr}, {}},  {{&gTypes[7], nullptr, nullptr, nullptr}, {}},
    {{&gTypes[8], nullptr, nullptr, nullptr}, {}},  {{&gTypes[9], nullptr, nullptr, nullptr}, {}},
    {{&gTypes[10], nullptr, nullptr, nullptr}, {}}, {{&gTypes[11], nullptr, nullptr, nullptr}, {}},
    {{&gTypes[12], nullptr, nullptr, nullptr}, {}},
};

CastRecord* gInitialCasts[kTypeCount + 1] = {
    gCasts[0], gCasts[1], gCasts[2], gCasts[3], gCasts[4], gCasts[5], gCasts[6],
    gCasts[7], gCasts[8], gCasts[9], gCasts[10], gCasts[11], gCasts[12], nullptr,
};

// Null until linkModule stores the chosen records, which may then belong to another module. The
// extra slot holds the closing null.
TypeRecord* gSlots[kTypeCount + 1] = {};

ModuleRecord gModule = {gSlots, kTypeCount, nullptr, nullptr, nullptr, nullptr};

// Guards against a second fill: linking a cast that already heads its list would make its next
// point to itself, and typeCheck would loop on a name that does not match.
bool gTypesFilled = false;

// Puts the cast at the front. The links live in the record itself, so one record can be in only
// one list at a time.
void linkCast(TypeRecord* type, CastRecord* cast) {
    cast->prev = nullptr;
    cast->next = type->casts;
    if (type->casts) type->casts->prev = cast;
    type->casts = cast;
}

bool inRing(ModuleRecord* head, const ModuleRecord* record) {
    ModuleRecord* m = head;
    do {
        if (m == record) return true;
        m = m->next;
    } while (m && m != head);
    return false;
}

}  // namespace

ModuleRecord* moduleRecord() { return &gModule; }

TypeRecord* typeAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kTypeCount) return nullptr;
    // Before linking the slot is still empty, so the module's own record answers; afterwards the
    // result can be a different, shared record.
    return gModule.types[index] ? gModule.types[index] : &gTypes[index];
}

// Skips spaces inside the names, so "char *" and "char*" compare as 0. When one name runs out
// first, the difference in remaining length decides the sign.
int typeNameCompare(const char* a, const char* aEnd, const char* b, const char* bEnd) {
    for (; a != aEnd && b != bEnd; ++a, ++b) {
        while (a != aEnd && *a == ' ') ++a;
        while (b != bEnd && *b == ' ') ++b;
        if (a == aEnd || b == bEnd) break;
        if (*a != *b) return static_cast<signed char>(*a) > static_cast<signed char>(*b) ? 1 : -1;
    }
    return static_cast<int>((aEnd - a) - (bEnd - b));
}

// The list holds alternatives separated by '|': "b" matches "a|b" on the second pass.
bool typeNameEquivalent(const char* name, const char* list) {
    const char* nameEnd = name + std::strlen(name);
    for (const char* part = list;;) {
        const char* end = std::strchr(part, '|');
        const char* partEnd = end ? end : part + std::strlen(part);
        if (typeNameCompare(name, nameEnd, part, partEnd) == 0) return true;
        if (!end) return false;
        part = end + 1;
    }
}

CastRecord* typeCheck(const char* name, TypeRecord* expected) {
    if (!expected) return nullptr;
    for (CastRecord* cast = expected->casts; cast; cast = cast->next) {
        if (std::strcmp(cast->acceptedType->mangledName, name) != 0) continue;
        // A lookup may reorder the list. A cast that is not the head has a predecessor, so prev
        // needs no null test.
        if (cast != expected->casts) {
            // Most recently used first.
            cast->prev->next = cast->next;
            if (cast->next) cast->next->prev = cast->prev;
            linkCast(expected, cast);
        }
        return cast;
    }
    return nullptr;
}

// Searches from start up to, but not including, end; with start equal to end the whole ring is
// searched once. For "_p_int" among these 13 types, mid goes 6, 10, 8 and hits.
TypeRecord* findTypeByMangledName(ModuleRecord* start, ModuleRecord* end, const char* name) {
    ModuleRecord* m = start;
    do {
        if (!m) return nullptr;
        std::size_t lo = 0, hi = m->size;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            TypeRecord* t = m->types[mid];
            // An empty slot means this table is not filled yet; the search goes on with the next
            // module.
            if (!t) break;
            const int order = std::strcmp(name, t->mangledName);
            if (order == 0) return t;
            if (order < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        m = m->next;
    } while (m != end);
    return nullptr;
}

TypeRecord* findType(ModuleRecord* start, ModuleRecord* end, const char* name) {
    if (TypeRecord* t = findTypeByMangledName(start, end, name)) return t;
    ModuleRecord* m = start;
    do {
        if (!m) return nullptr;
        for (std::size_t i = 0; i < m->size; ++i)
            if (m->types[i] && m->types[i]->prettyName && typeNameEquivalent(name, m->types[i]->prettyName))
                return m->types[i];
        m = m->next;
    } while (m != end);
    return nullptr;
}

// Writes 2 * n characters, high digit first, and no terminating null; the returned end lets the
// caller append.
char* packHex(const void* bytes, std::size_t n, char* out) {
    static const char digits[] = "0123456789abcdef";
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        *out++ = digits[b[i] >> 4];
        *out++ = digits[b[i] & 0xf];
    }
    return out;
}

// Accepts lower-case digits only. A terminating null is no digit, so short text fails there
// without being read further; bytes decoded before the failure stay written.
const char* unpackHex(const char* text, void* bytes, std::size_t n) {
    unsigned char* b = static_cast<unsigned char*>(bytes);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const char c = text[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            return nullptr;
        // The high digit overwrites the byte and the low one is merged in: "3f" gives 0x30, then
        // 0x3f.
        if (i % 2 == 0)
            b[i / 2] = static_cast<unsigned char>(v << 4);
        else
            b[i / 2] = static_cast<unsigned char>(b[i / 2] | v);
    }
    return text + 2 * n;
}

void linkModule(ModuleRecord* head) {
    ModuleRecord* self = &gModule;
    if (!self->next) {
        self->initialTypes = gInitialTypes;
        self->initialCasts = gInitialCasts;
        self->next = self;
    }
    if (head && head != self) {
        if (inRing(head, self)) return;
        // Takes over head's successor before head is redirected; the other order would lose the
        // rest of the ring.
        self->next = head->next;
        head->next = self;
    } else if (gTypesFilled) {
        return;
    }
    const bool others = self->next != self;
    for (std::size_t i = 0; i < self->size; ++i) {
        TypeRecord* own = self->initialTypes[i];
        TypeRecord* type = own;
        if (others) {
            // Starting after self and ending at self searches the other modules only, not the
            // slots being filled here.
            if (TypeRecord* found = findTypeByMangledName(self->next, self, own->mangledName)) {
                type = found;
                if (own->classData) found->classData = own->classData;
            }
        }
        for (CastRecord* cast = self->initialCasts[i]; cast->acceptedType; ++cast) {
            TypeRecord* accepted = cast->acceptedType;
            if (others) {
                if (TypeRecord* found = findTypeByMangledName(self->next, self, accepted->mangledName)) {
                    // A type that stays our own has its cast redirected to the shared record. A
                    // type taken from another module may already list this cast by name, and then
                    // ours is left out to avoid a duplicate.
                    if (type == own) {
                        cast->acceptedType = found;
                    } else if (typeCheck(found->mangledName, type)) {
                        continue;
                    }
                }
            }
            linkCast(type, cast);
        }
        self->types[i] = type;
    }
    self->types[self->size] = nullptr;
    gTypesFilled = true;
}

}  // namespace KB
