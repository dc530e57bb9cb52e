// The one error type of the library, thrown and caught by value.
#ifndef KESTRANE_FRAME_EXCEPTION_H
#define KESTRANE_FRAME_EXCEPTION_H

#include <string>

namespace KT {

class KestraneException {
public:
    KestraneException();
    // Prints "Exception: <message> \n" on standard output as it is made, so
    // the line appears once at the throw site; copies print nothing.
    KestraneException(std::string newMessage);
    std::string getMessage();

private:
    std::string message;
};

// The free functions and the peak list take their inputs and outputs by
// pointer: a null one is refused with "<operation>: NULL pointer" rather
// than dereferenced.
void refuseNullPointer(const void* pointer, const char* operation);

}  // namespace KT

#endif
