// What lib_Kestrane knows about the objects and arrays it handed out, on
// the shared registry of the bindings: whether an address still stands for
// a live object, how many elements an array holds, and the bookkeeping
// after each call.
#ifndef KESTRANE_BINDINGS_PYTHON_LIFETIMES_H
#define KESTRANE_BINDINGS_PYTHON_LIFETIMES_H

#include <cstdint>

#include "bindings/common/operations.h"

namespace KP {

enum class Standing {
    Unknown,  // never handed out by this module (another module's): as it is
    Live,
    Deleted,  // its object, or the object whose storage it is, was deleted
    Stale,    // storage its owner has since replaced
};

// Types are indices of the type table.
// The standing of an address given for a parameter of that type, by a
// pointer object of that serial (0: made without one).
Standing standingOf(const void* address, int type, std::uint64_t serial);
// The element count of an array this module handed out; false when unknown.
bool knownLength(const void* address, int type, std::uint64_t* count);
// True when the address is storage inside another object (a peak of a
// list), which no delete_ form may free.
bool isStorage(const void* address, int type);

// After a form ran (also when it threw): records what it made, destroyed or
// replaced.  The serial of the result's address (0 when none is recorded).
std::uint64_t noteCall(const KB::Form& form, const KB::Value* args, const KB::Value& result, bool completed);

}  // namespace KP

#endif
