// The package's two entry points, the only symbols the shared library
// exports: Tcl's `load` calls Kestrane_Init, or Kestrane_SafeInit for a safe
// interpreter.
#include <tcl.h>

#include "bindings/tcl/tcl_commands.h"
#include "bindings/tcl/tcl_objects.h"
#include "bindings/tcl/tcl_runtime.h"

extern "C" {

__attribute__((visibility("default"))) int Kestrane_Init(Tcl_Interp* interp) {
    if (interp == nullptr) return TCL_ERROR;
    Tcl_PkgProvide(interp, "kestrane", "0.0");
    kestrane_tcl::attachClassRecords();
    kestrane_tcl::initTypeModule(interp);
    kestrane_tcl::propagateClassLinks();
    kestrane_tcl::createCommands(interp);
    return TCL_OK;
}

// A safe interpreter runs scripts that may not touch the file system: the
// commands that open or write files fail there; the rest work as usual.
__attribute__((visibility("default"))) int Kestrane_SafeInit(Tcl_Interp* interp) {
    if (interp == nullptr) return TCL_ERROR;
    kestrane_tcl::markSafeInterpreter(interp);
    return Kestrane_Init(interp);
}

}
