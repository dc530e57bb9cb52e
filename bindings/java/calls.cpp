#include "bindings/java/calls.h"

#include "bindings/common/errors.h"
#include "bindings/java/conversions.h"

namespace KJ {

namespace {

struct JavaExceptionRow {
    int code;
    const char* className;
};

// Searched from the first row; the row of code 0 ends the table and names
// the class of every code not listed.
const JavaExceptionRow javaExceptions[] = {
    {kOutOfMemoryError, "java/lang/OutOfMemoryError"},
    {kIOException, "java/io/IOException"},
    {kRuntimeException, "java/lang/RuntimeException"},
    {kIndexOutOfBoundsException, "java/lang/IndexOutOfBoundsException"},
    {kArithmeticException, "java/lang/ArithmeticException"},
    {kIllegalArgumentException, "java/lang/IllegalArgumentException"},
    {kNullPointerException, "java/lang/NullPointerException"},
    {kSystemException, "java/lang/RuntimeException"},
    {kUnknownError, "java/lang/UnknownError"},
    {kEndOfTable, "java/lang/UnknownError"},
};

}  // namespace

void throwJavaException(JNIEnv* env, int code, const char* message) noexcept {
    const JavaExceptionRow* row = javaExceptions;
    while (row->code != code && row->code != kEndOfTable) ++row;
    env->ExceptionClear();
    jclass type = env->FindClass(row->className);
    if (type) env->ThrowNew(type, message);
}

// Nothing of the C++ exception may escape into the virtual machine; the
// classification is the one of every binding (errors.h).
void throwCurrentFailure(JNIEnv* env) noexcept {
    const KB::LibraryFailure failure = KB::currentLibraryFailure();
    throwJavaException(env, failure.kind == KB::kMemoryError ? kOutOfMemoryError : kRuntimeException,
                       failure.message.c_str());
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
