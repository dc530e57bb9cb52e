// The atPos command: a plain array handle of one of the four array types
// reads its element without the overload trial.
#ifndef KESTRANE_BINDINGS_TCL_ELEMENT_ACCESS_H
#define KESTRANE_BINDINGS_TCL_ELEMENT_ACCESS_H

#include <tcl.h>

namespace KTcl {

// The command procedure of atPos; clientData is its operation.  Words it
// does not recognise go to runOperation.
int atPosCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

}  // namespace KTcl

#endif
