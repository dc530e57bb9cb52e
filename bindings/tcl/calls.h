// The package's commands, made from the one description of the operations:
// each command checks its word count, converts every word by the type of its
// parameter, refuses nulls, deleted objects and short arrays, calls the
// library inside one exception guard and turns the result into Tcl's.
#ifndef KESTRANE_BINDINGS_TCL_COMMANDS_H
#define KESTRANE_BINDINGS_TCL_COMMANDS_H

#include <tcl.h>

#include "bindings/common/operations.h"

namespace KTcl {

// Runs the operation with objv[0] as the command word and objv[1..] as its
// arguments (the overloads chosen by count and type).
int runOperation(Tcl_Interp* interp, const KB::Operation& op, int objc, Tcl_Obj* const objv[]);

// Creates the commands in table order (each class command after the
// operations of its class).
void createCommands(Tcl_Interp* interp);

// Marks an interpreter in which the commands that open or write files fail.
void markSafeInterpreter(Tcl_Interp* interp);

}  // namespace KTcl

#endif
