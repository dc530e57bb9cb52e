#include "bindings/java/jni_call.h"

#include <exception>
#include <new>
#include <string>

#include "bindings/java/java_forms.h"
#include "frame/exception.h"

namespace KJ {

namespace {

struct JavaExceptionRow {
    int code;
    const char* className;
};

// Searched from the first row; the row of code 0 ends the table and names
// the class of every code not listed.
const JavaExceptionRow javaExceptions[] = {
    {1, "java/lang/OutOfMemoryError"},
    {2, "java/io/IOException"},
    {3, "java/lang/RuntimeException"},
    {4, "java/lang/IndexOutOfBoundsException"},
    {5, "java/lang/ArithmeticException"},
    {6, "java/lang/IllegalArgumentException"},
    {7, "java/lang/NullPointerException"},
    {8, "java/lang/RuntimeException"},
    {9, "java/lang/UnknownError"},
    {0, "java/lang/UnknownError"},
};

}  // namespace

void throwJavaException(JNIEnv* env, int code, const char* message) noexcept {
    const JavaExceptionRow* row = javaExceptions;
    while (row->code != code && row->code != 0) ++row;
    env->ExceptionClear();
    jclass type = env->FindClass(row->className);
    if (type) env->ThrowNew(type, message);
}

// Nothing of the C++ exception may escape into the virtual machine.
void throwCurrentFailure(JNIEnv* env) noexcept {
    try {
        try {
            throw;
        } catch (KT::KestraneException& failure) {
            const std::string message = failure.getMessage();
            throwJavaException(env, kRuntimeException, message.c_str());
        } catch (const char* text) {  // corner's failures
            throwJavaException(env, kRuntimeException, text ? text : "");
        } catch (const std::bad_alloc&) {
            throwJavaException(env, kOutOfMemoryError, "out of memory");
        } catch (const std::exception& failure) {
            throwJavaException(env, kRuntimeException, failure.what());
        }
    } catch (...) {
        // Anything else, or a failure while reading the message.
        throwJavaException(env, kRuntimeException, "unknown failure in the library");
    }
}

namespace detail {

bool nullGoesOn(JNIEnv* env, const KB::Form& form, const KB::Param& param) noexcept {
    switch (javaNullRule(form, param)) {
    case KB::NullRule::Library: return true;
    case KB::NullRule::NoOp: return false;
    case KB::NullRule::Refuse: break;
    }
    throwJavaException(env, kNullPointerException, nullMessage(param.type));
    return false;
}

jstring textResult(JNIEnv* env, const KB::Form& form, KB::Value& value) noexcept {
    jstring text = value.text ? env->NewStringUTF(value.text) : nullptr;
    // NewStringUTF has copied the text (or failed with its error pending).
    KB::releaseResult(form, value);
    return text;
}

}  // namespace detail

}  // namespace KJ
