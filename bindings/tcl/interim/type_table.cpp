/*
 * Holds the wrapped types and finds them by name, so that modules in one interpreter share a
 * single record per type. linkModule must run first: it joins the ring of modules and fills the
 * type array and cast lists that the lookups and typeCheck read. Handles are texts made of an
 * address in hex and a mangled name, which unpackHex and typeCheck take apart and test. A separate
 * set keeps the addresses the binding owns.
 */
#include "bindings/tcl/interim/type_table.h"

#include <cstring>
#include <unordered_set>

namespace KB {

namespace {

// Must stay sorted by mangled name in strcmp order, capitals before lower case, because
// findTypeByMangledName searches the type array, filled in this order, by halving.
TypeRecord records[kTypeCount] = {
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

// Each type has a cast to itself and a closing entry whose null acceptedType ends the walk in
// linkModule.
CastRecord casts[kTypeCount][2];
CastRecord* castLists[kTypeCount];
TypeRecord* initialTypes[kTypeCount];
TypeRecord* types[kTypeCount + 1];
ModuleRecord module = {types, kTypeCount, nullptr, initialTypes, castLists, nullptr};

// Puts the cast at the head. It overwrites both links, so the cast must not stand in a list at
// that moment.
void linkCast(TypeRecord* type, CastRecord* cast) {
    cast->prev = nullptr;
    cast->next = type->casts;
    if (type->casts != nullptr) type->casts->prev = cast;
    type->casts = cast;
}

}  // namespace

ModuleRecord& moduleRecord() { return module; }

// Blanks before a compared character are skipped on both sides, so "int *" and "int*" give 0:
// after "int" the first range steps over its blank and both stand at the star.
int typeNameCompare(const char* a, const char* aEnd, const char* b, const char* bEnd) {
    for (; a != aEnd && b != bEnd; ++a, ++b) {
        while (a != aEnd && *a == ' ') ++a;
        while (b != bEnd && *b == ' ') ++b;
        if (a == aEnd || b == bEnd) break;
        // Compared as signed char so that the order does not depend on the platform's plain char.
        if (*a != *b) return static_cast<signed char>(*a) > static_cast<signed char>(*b) ? 1 : -1;
    }
    // One range has run out; the lengths left decide, so "int" against "int *" gives -2.
    return static_cast<int>((aEnd - a) - (bEnd - b));
}

bool typeNameEquivalent(const char* name, const char* list) {
    const char* nameEnd = name + std::strlen(name);
    for (const char* part = list;;) {
        const char* end = std::strchr(part, '|');
        if (end == nullptr) end = part + std::strlen(part);
        if (typeNameCompare(name, nameEnd, part, end) == 0) return true;
        if (*end == '\0') return false;
        part = end + 1;
    }
}

CastRecord* typeCheck(const char* name, TypeRecord* expected) {
    for (CastRecord* cast = expected->casts; cast != nullptr; cast = cast->next) {
        if (std::strcmp(cast->acceptedType->mangledName, name) != 0) continue;
        if (cast != expected->casts) {
            // The cast is not the head here, so prev is not null. Moving it forward makes the next
            // check for the same name quicker.
            cast->prev->next = cast->next;
            if (cast->next != nullptr) cast->next->prev = cast->prev;
            linkCast(expected, cast);
        }
        return cast;
    }
    return nullptr;
}

TypeRecord* findTypeByMangledName(ModuleRecord* start, ModuleRecord* end, const char* name) {
    ModuleRecord* m = start;
    // The test comes last so that a ring of one, where start equals end, is still searched.
    do {
        std::size_t lo = 0, hi = m->size;
        // The range runs from lo up to but not including hi. Among the 13 names, "_p_int" is
        // compared at positions 6, 10 and 8, and found at 8.
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            int c = std::strcmp(name, m->types[mid]->mangledName);
            if (c == 0) return m->types[mid];
            if (c < 0) hi = mid; else lo = mid + 1;
        }
        m = m->next;
    } while (m != end && m != nullptr);
    return nullptr;
}

TypeRecord* findType(ModuleRecord* start, ModuleRecord* end, const char* name) {
    // The whole ring is tried by mangled name before any readable name is compared, one by one.
    if (TypeRecord* t = findTypeByMangledName(start, end, name)) return t;
    ModuleRecord* m = start;
    do {
        for (std::size_t i = 0; i < m->size; ++i)
            if (typeNameEquivalent(name, m->types[i]->prettyName)) return m->types[i];
        m = m->next;
    } while (m != end && m != nullptr);
    return nullptr;
}

std::string packHex(const void* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

const char* unpackHex(const char* text, void* bytes, std::size_t n) {
    unsigned char* b = static_cast<unsigned char*>(bytes);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        char c = text[i];
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else return nullptr;
        // The first digit of a pair sets the whole byte, the second adds the low half: "3a" gives
        // 0x30, then 0x3a. A bad digit, the closing null included, stops the reading with the
        // earlier bytes already written.
        if (i % 2 == 0) b[i / 2] = static_cast<unsigned char>(v << 4);
        else b[i / 2] = static_cast<unsigned char>(b[i / 2] | v);
    }
    return text + 2 * n;
}

std::string newPointerHandle(const void* address, const TypeRecord* type) {
    if (address == nullptr) return "NULL";
    // With 64-bit little-endian addresses, 0x1000 as an int pointer gives
    // "_0010000000000000_p_int".
    return "_" + packHex(&address, sizeof address) + type->mangledName;
}

namespace {
std::unordered_set<void*>& owned() {
    static std::unordered_set<void*>* table = new std::unordered_set<void*>;
    return *table;
}
}  // namespace

void ownPointer(void* address) { owned().insert(address); }
bool isOwnedPointer(void* address) { return owned().count(address) != 0; }
// True only if the address was owned, so a second call for it returns false.
bool disownPointer(void* address) { return owned().erase(address) != 0; }

const char* errorKindName(int code) {
    switch (code) {
    case -12: return "MemoryError";
    case -11: return "AttributeError";
    case -10: return "SystemError";
    case -9: return "ValueError";
    case -8: return "SyntaxError";
    case -7: return "OverflowError";
    case -6: return "ZeroDivisionError";
    case -5: return "TypeError";
    case -4: return "IndexError";
    case -2: return "IOError";
    default: return "RuntimeError";
    }
}

void linkModule(ModuleRecord* self, ModuleRecord* first) {
    // The casts are set up once per process; later calls, as for another interpreter, must not
    // reset lists already linked.
    static bool attached = false;
    if (!attached) {
        attached = true;
        for (int i = 0; i < kTypeCount; ++i) {
            initialTypes[i] = &records[i];
            casts[i][0] = {&records[i], nullptr, nullptr, nullptr};
            casts[i][1] = {nullptr, nullptr, nullptr, nullptr};
            castLists[i] = casts[i];
        }
        self->next = self;
    }
    if (first != nullptr && first != self) {
        for (ModuleRecord* m = first->next; m != first; m = m->next)
            if (m == self) return;
        // Only a module alone in its ring is inserted; one that already belongs to another ring
        // stays there.
        if (self->next == self) {
            self->next = first->next;
            first->next = self;
        }
    }
    bool others = self->next != self;
    for (std::size_t i = 0; i < self->size; ++i) {
        TypeRecord* own = self->initialTypes[i];
        // Searches the other modules only: this module's own type array may still be unfilled at
        // this point.
        TypeRecord* found = others ? findTypeByMangledName(self->next, self, own->mangledName) : nullptr;
        TypeRecord* use = found != nullptr ? found : own;
        if (found != nullptr && own->classData != nullptr) found->classData = own->classData;
        for (CastRecord* cast = self->initialCasts[i]; cast->acceptedType != nullptr; ++cast) {
            // A cast stands in one list once: a later interpreter finds it linked.
            bool linked = false;
            // Linking a cast again would overwrite its links; for the head, next would point to
            // itself and every walk would go round forever.
            for (CastRecord* c = use->casts; c != nullptr; c = c->next) linked = linked || c == cast;
            if (linked) continue;
            if (others) {
                TypeRecord* known = findTypeByMangledName(self->next, self, cast->acceptedType->mangledName);
                if (known != nullptr) {
                    // A record kept from this module takes the shared record as its accepted type;
                    // a record from another module gains the cast only if it does not accept that
                    // name yet.
                    if (use == own) cast->acceptedType = known;
                    else if (typeCheck(known->mangledName, use) != nullptr) continue;
                }
            }
            linkCast(use, cast);
        }
        self->types[i] = use;
    }
    // Uses the extra slot of the type array, which is one longer than the number of types.
    self->types[self->size] = nullptr;
}

void propagateClassLinks() {}

}  // namespace KB
