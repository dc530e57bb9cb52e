// The one error type of the library, thrown and caught by value.
//
// It also is a std::runtime_error whose what() is the message, so a caller
// (a binding's entry point, a program's main) can catch the library's
// failures together with the standard ones in one place.
#ifndef KESTRANE_FRAME_EXCEPTION_H
#define KESTRANE_FRAME_EXCEPTION_H

#include <stdexcept>
#include <string>

namespace KT {

class KestraneException : public std::runtime_error {
public:
    // The message is empty; prints nothing.
    KestraneException();
    // Prints "Exception: <message> \n" on standard output as it is made, so
    // the line appears once at the throw site; copies print nothing.
    KestraneException(std::string newMessage);
    // A copy of the message (the same text as what()).
    std::string getMessage();

private:
    // Kept beside the base's copy so that getMessage() returns the text whole,
    // even one holding a NUL byte (what() stops there).
    std::string message;
};

// The free functions and the peak list take their inputs and outputs by
// pointer: a null one is refused with "<operation>: NULL pointer" rather
// than dereferenced.
void refuseNullPointer(const void* pointer, const char* operation);

}  // namespace KT

#endif
