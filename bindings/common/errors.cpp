/*
 * Supplies the texts and kinds with which the language layers report errors. Codes map to
 * exception names, and an operation name, an argument number and a type combine into messages, the
 * null reference text being built on top of the argument text. An exception in flight is rethrown
 * and sorted into a kind and a message, so the layers need no handlers of their own per exception
 * type.
 */
#include "bindings/common/errors.h"

#include <exception>
#include <new>

#include "frame/exception.h"

namespace KB {

const char* errorKindName(int code) {
    switch (code) {
    case kMemoryError: return "MemoryError";
    case kAttributeError: return "AttributeError";
    case kSystemError: return "SystemError";
    case kValueError: return "ValueError";
    case kSyntaxError: return "SyntaxError";
    case kOverflowError: return "OverflowError";
    case kDivisionByZero: return "ZeroDivisionError";
    case kTypeError: return "TypeError";
    case kIndexError: return "IndexError";
    case kIOError: return "IOError";
    default: return "RuntimeError";
    }
}

std::string argumentMessage(const char* operation, int argument, ArgType type) {
    return std::string("in method '") + operation + "', argument " + std::to_string(argument) + " of type '" +
           typeSpelling(type) + "'";
}

std::string nullReferenceMessage(const char* operation, int argument, ArgType type) {
    if (type == ArgType::FloatArray3) return "invalid null reference in variable 'p' of type 'float [3]'";
    return "invalid null reference " + argumentMessage(operation, argument, type);
}

LibraryFailure currentLibraryFailure() noexcept {
    try {
        try {
            // Rethrows the exception being handled; with none in flight this would end the program
            // through std::terminate. The inner handlers build strings that can throw, which the
            // outer try catches.
            throw;
        } catch (KT::KestraneException& e) {
            return {kRuntimeError, e.getMessage()};
        } catch (const char* text) {
            return {kRuntimeError, text ? text : ""};
        } catch (const std::bad_alloc&) {
            return {kMemoryError, "out of memory"};
        } catch (const std::exception& e) {
            return {kRuntimeError, e.what()};
        } catch (...) {
            return {kRuntimeError, kUnknownFailureText};
        }
    } catch (...) {
        // Copying the message failed: there is no memory left for it.
        return {kMemoryError, std::string()};
    }
}

}  // namespace KB
