// The direct way to atPos.  The generic way picks one of atPos's four forms
// by trying (pos, array) against each in turn, which converts the array
// handle up to five times; but every array type accepts only handles of its
// own name (type_table.cpp), so the element type of the handle names the
// form outright.  A language layer that recognises one of its own plain
// array handles takes the form from elementForm(), runs checkElement() and
// calls the form; anything it does not recognise (a null, an object standing
// for the handle, another module's handle, a position that is no int) goes
// the generic way, so results and errors are those of the generic path.
#ifndef KESTRANE_BINDINGS_COMMON_ELEMENT_ACCESS_H
#define KESTRANE_BINDINGS_COMMON_ELEMENT_ACCESS_H

#include "bindings/common/operations.h"
#include "bindings/common/registry.h"

namespace KB {

// The atPos form whose array parameter has the type record index
// (kIntType, kUnsignedIntType, kUnsignedShortType, kFloatType); null for
// every other index.
const Form* elementForm(int typeIndex);

// What the generic path checks once the form is chosen: the array handle
// (deleted, stale), then the position against the array's length
// (registry.h).  args: the position and the non-null array address.
Problem checkElement(const Form& form, const Value* args);

}  // namespace KB

#endif
