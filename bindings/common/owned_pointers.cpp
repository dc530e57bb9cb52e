/*
 * Tracks host ownership as a set of bare addresses, so owning one twice is undone by a single
 * disown.
 */
#include "bindings/common/owned_pointers.h"

#include <unordered_set>

namespace KB {

namespace {

std::unordered_set<const void*>& ownedPointers() {
    static auto* table = new std::unordered_set<const void*>();
    return *table;
}

}  // namespace

void ownPointer(const void* address) { ownedPointers().insert(address); }

bool isOwnedPointer(const void* address) { return ownedPointers().count(address) != 0; }

// erase() returns 1 or 0, so a repeated disown yields false.
bool disownPointer(const void* address) { return ownedPointers().erase(address) != 0; }

}  // namespace KB
