#include "frame/exception.h"

#include <cstdio>

namespace KT {

KestraneException::KestraneException() {}

KestraneException::KestraneException(std::string newMessage) : message(std::move(newMessage)) {
    std::printf("Exception: %s \n", message.c_str());
    std::fflush(stdout);
}

std::string KestraneException::getMessage() { return message; }

void refuseNullPointer(const void* pointer, const char* operation) {
    if (!pointer) throw KestraneException(std::string(operation) + ": NULL pointer");
}

}  // namespace KT
