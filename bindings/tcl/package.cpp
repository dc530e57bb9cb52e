// The package's two entry points, the only symbols the shared library
// exports: Tcl's `load` calls Kestrane_Init, or Kestrane_SafeInit for a safe
// interpreter.
#include <tcl.h>

#include "bindings/tcl/calls.h"
#include "bindings/tcl/objects.h"
#include "bindings/tcl/type_ring.h"

extern "C" {

__attribute__((visibility("default"))) int Kestrane_Init(Tcl_Interp* interp) {
    if (interp == nullptr) return TCL_ERROR;
    Tcl_PkgProvide(interp, "kestrane", "0.0");
    KTcl::attachClassRecords();
    KTcl::initTypeModule(interp);
    KTcl::propagateClassLinks();
    KTcl::createCommands(interp);
    return TCL_OK;
}

// A safe interpreter runs scripts that may not touch the file system: the
// commands that open or write files fail there; the rest work as usual.
__attribute__((visibility("default"))) int Kestrane_SafeInit(Tcl_Interp* interp) {
    if (interp == nullptr) return TCL_ERROR;
    KTcl::markSafeInterpreter(interp);
    return Kestrane_Init(interp);
}

}
