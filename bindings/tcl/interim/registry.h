// Interim registry of handed-out objects and arrays (until the shared one
// in bindings/common lands).
#ifndef KESTRANE_BINDINGS_TCL_INTERIM_REGISTRY_H
#define KESTRANE_BINDINGS_TCL_INTERIM_REGISTRY_H

#include <cstdint>

#include "bindings/common/operations.h"

namespace KB {

enum class HandleState { Usable, Deleted, Stale };

struct HandleCheck {
    HandleState state;
    std::uint64_t capacity;  // elements an array handle holds; UINT64_MAX when unknown
    bool destroyable;        // an object of its own (not storage inside another, not an array)
};

// One lookup: what the binding knows of an address it may have handed out.
HandleCheck checkHandle(ArgType type, void* address);
// After a successful call: records what the result hands out.
void noteResult(const Form& form, const Value* args, const Value& result);
// After a call (also a failed one): the object destroyed, the storage replaced.
void noteCallDone(const Form& form, const Value* args);
// An object destroyed by the binding outside a delete_ call.
void noteDestroyed(void* address);

}  // namespace KB

#endif
