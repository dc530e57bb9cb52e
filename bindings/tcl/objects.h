// Class commands and object commands: the object style of the package, where
// a script makes an object through its class command (`Kestrane f frame.img`)
// and calls methods on the object command (`f getWidth`), reads and writes
// the fields of Peak and ProfPeak with cget and configure, and destroys an
// object it owns by deleting the command.
#ifndef KESTRANE_BINDINGS_TCL_OBJECTS_H
#define KESTRANE_BINDINGS_TCL_OBJECTS_H

#include <tcl.h>

#include <string>
#include <vector>

#include "bindings/common/operations.h"
#include "bindings/common/type_table.h"

namespace KTcl {

struct MethodRow {
    const char* name;                // "getWidth"
    const KB::Operation* operation;  // Kestrane_getWidth
};

struct AttributeRow {
    std::string name;          // "-x"
    const KB::Operation* get;  // Peak_x_get
    const KB::Operation* set;  // Peak_x_set
};

struct ClassRecord {
    const char* className;
    int typeIndex;                            // entry of the module's types
    const KB::Operation* constructorCommand;  // new_<class>
    // An owned object is destroyed the way its class's delete_ operation
    // does (KB::destroyObject), so the registry hears of it.
    std::vector<MethodRow> methodTable;
    std::vector<AttributeRow> attributeTable;
};

// The six classes, made once from the operation table.
std::vector<ClassRecord>& classRecords();

// Puts each class record into its type record (before the types are
// resolved, so that a record shared with another package gets it too).
void attachClassRecords();

// The class command; its client data is the ClassRecord.
int classCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

// The handle of a pointer result; for a class object also an object command
// named by it when none exists (or always, owning it, with own = true).
Tcl_Obj* newInstanceHandle(Tcl_Interp* interp, void* address, KB::TypeRecord* type, bool own);

}  // namespace KTcl

#endif
