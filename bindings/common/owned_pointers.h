// The addresses whose objects the host owns (Tcl: an owning object command
// destroys them): one table for the whole shared library, shared by all its
// interpreters, made on first use and never torn down (a host may delete
// objects while the process exits).
#ifndef KESTRANE_BINDINGS_COMMON_OWNED_POINTERS_H
#define KESTRANE_BINDINGS_COMMON_OWNED_POINTERS_H

namespace KB {

void ownPointer(const void* address);
bool isOwnedPointer(const void* address);
// Removes the address; true when it was there.
bool disownPointer(const void* address);

}  // namespace KB

#endif
