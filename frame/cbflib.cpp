// Loading libcbf.so.1 when the first CBF file is read (see cbflib.h).
#ifdef KESTRANE_CBFLIB_ON_DEMAND

#define KESTRANE_CBFLIB_LOADER
#include "frame/cbflib.h"

#include <dlfcn.h>

#ifndef KESTRANE_CBFLIB_SONAME
#define KESTRANE_CBFLIB_SONAME "libcbf.so.1"
#endif

namespace KT {
namespace cbflib {

namespace {

// What an entry point does when CBFlib cannot be loaded.
template <typename F>
struct Unavailable;
template <typename... A>
struct Unavailable<int (*)(A...)> {
    static int call(A...) { return CBF_NOTFOUND; }
};

Entries load() {
    Entries e;
    // Kept loaded for the rest of the process; RTLD_LOCAL keeps its names
    // (and those of its dependencies) away from the host program's.
    void* library = dlopen(KESTRANE_CBFLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    bool complete = library != nullptr;
#define KESTRANE_CBFLIB_RESOLVE(name)                                                            \
    if (library) e.name = reinterpret_cast<decltype(e.name)>(dlsym(library, #name));             \
    complete = complete && e.name;
    KESTRANE_CBFLIB_ENTRIES(KESTRANE_CBFLIB_RESOLVE)
#undef KESTRANE_CBFLIB_RESOLVE
    if (complete) return e;
    // A library without one of them is not used at all.
#define KESTRANE_CBFLIB_UNAVAILABLE(name) e.name = &Unavailable<decltype(e.name)>::call;
    KESTRANE_CBFLIB_ENTRIES(KESTRANE_CBFLIB_UNAVAILABLE)
#undef KESTRANE_CBFLIB_UNAVAILABLE
    return e;
}

}  // namespace

const Entries& entries() {
    static const Entries loaded = load();
    return loaded;
}

}  // namespace cbflib
}  // namespace KT

#endif
