// The library's exception: the constructor that takes a message prints it once.
#include "frame/exception.h"

#include <cstdio>

namespace KT {

KestraneException::KestraneException() : std::runtime_error(std::string()) {}

KestraneException::KestraneException(std::string newMessage)
    : std::runtime_error(newMessage), message(std::move(newMessage)) {
    std::printf("Exception: %s \n", message.c_str());
    std::fflush(stdout);
}

std::string KestraneException::getMessage() { return message; }

void refuseNullPointer(const void* pointer, const char* operation) {
    if (!pointer) throw KestraneException(std::string(operation) + ": NULL pointer");
}

}  // namespace KT
