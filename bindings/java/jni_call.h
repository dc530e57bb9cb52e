// The one routine behind every native of KestraneJJNI.  Each generated
// native packs its Java arguments into JavaArg values (the Java objects that
// follow class handles are dropped) and forwards them to callForm with its
// form of KB::formTable(), naming the form's parameter and result types as
// the template's arguments so that each conversion is chosen when the native
// is compiled: the natives cost little more than the library call itself.
// callForm converts by parameter type (applying the null rules), makes the
// form's library call and converts the result.
#ifndef KESTRANE_BINDINGS_JAVA_JNI_CALL_H
#define KESTRANE_BINDINGS_JAVA_JNI_CALL_H

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "bindings/common/operations.h"

namespace KJ {

union JavaArg {
    jint i;
    jlong j;
    jfloat f;
    jdouble d;
    jboolean z;
    jobject l;
};

inline JavaArg arg(jint v) { JavaArg a; a.i = v; return a; }
inline JavaArg arg(jlong v) { JavaArg a; a.j = v; return a; }
inline JavaArg arg(jfloat v) { JavaArg a; a.f = v; return a; }
inline JavaArg arg(jdouble v) { JavaArg a; a.d = v; return a; }
inline JavaArg arg(jboolean v) { JavaArg a; a.z = v; return a; }
inline JavaArg arg(jobject v) { JavaArg a; a.l = v; return a; }

// The result in the member of its Java kind; all zero after a Java
// exception was thrown (or left pending by the virtual machine).
union JavaResult {
    jint i;
    jlong j;
    jfloat f;
    jdouble d;
    jboolean z;
    jstring s;
};

// Codes of the Java exception table.
enum JavaExceptionCode {
    kOutOfMemoryError = 1,
    kIOException = 2,
    kRuntimeException = 3,
    kIndexOutOfBoundsException = 4,
    kArithmeticException = 5,
    kIllegalArgumentException = 6,
    kNullPointerException = 7,
    kUnknownError = 9,
};

// Replaces any pending Java exception by a new one of the class that `code`
// names in the table, with `message` as its detail message.
void throwJavaException(JNIEnv* env, int code, const char* message) noexcept;

// Turns the C++ exception being handled (call it inside a catch block) into
// the Java exception of its kind: KT::KestraneException, corner's plain text
// and any other std::exception RuntimeException with their message,
// std::bad_alloc OutOfMemoryError.
void throwCurrentFailure(JNIEnv* env) noexcept;

namespace detail {

// A zero handle or a null String for `param` of `form`: true when it goes on
// to the library (which answers it itself), false when the call ends here,
// refused with a NullPointerException or (field setters, delete_) doing nothing.
bool nullGoesOn(JNIEnv* env, const KB::Form& form, const KB::Param& param) noexcept;

// A text result as a new String; texts made for the caller are released
// once NewStringUTF has copied them.
jstring textResult(JNIEnv* env, const KB::Form& form, KB::Value& value) noexcept;

inline void* toPointer(jlong handle) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)); }

template <KB::ArgType T>
constexpr bool isText = T == KB::ArgType::CharPtr || T == KB::ArgType::CharConstPtr;

// The bytes of the Strings of one call, handed back on every way out of it.
class JavaTexts {
public:
    explicit JavaTexts(JNIEnv* env) : env(env) {}
    JavaTexts(const JavaTexts&) = delete;
    JavaTexts& operator=(const JavaTexts&) = delete;
    ~JavaTexts() {
        for (int k = 0; k < count; ++k) env->ReleaseStringUTFChars(strings[k], texts[k]);
    }
    // Null when the virtual machine has no bytes (its OutOfMemoryError is then pending).
    const char* take(jstring s) {
        const char* text = env->GetStringUTFChars(s, nullptr);
        if (text && count < capacity) {
            strings[count] = s;
            texts[count++] = text;
        }
        return text;
    }

private:
    static const int capacity = 4;
    JNIEnv* env;
    jstring strings[capacity];
    const char* texts[capacity];
    int count = 0;
};

// For the forms without a text parameter.
struct NoTexts {
    explicit NoTexts(JNIEnv*) {}
    const char* take(jstring) { return nullptr; }
};

// The handles whose 0 the natives refuse in every case: a string, a Peak or
// a list passed by value or reference, a float &.  They are checked before
// anything else, so that such a 0 is answered the same way whatever the
// other arguments are (a zero object included).
template <KB::ArgType T>
constexpr bool isCheckedReference = T == KB::ArgType::String || T == KB::ArgType::PeakValue ||
                                    T == KB::ArgType::PeakListConstRef || T == KB::ArgType::FloatRef;

template <KB::ArgType T>
inline bool referencePresent(JNIEnv* env, const KB::Form& form, const KB::Param& param, const JavaArg& arg) {
    if constexpr (isCheckedReference<T>) {
        if (arg.j == 0) return nullGoesOn(env, form, param);
    }
    return true;
}

template <KB::ArgType T, class Texts>
inline bool convert(JNIEnv* env, const KB::Form& form, const KB::Param& param, const JavaArg& arg, KB::Value& value,
                    Texts& texts) {
    if constexpr (T == KB::ArgType::Int) {
        value.i = arg.i;
    } else if constexpr (T == KB::ArgType::UnsignedInt) {
        value.u = static_cast<unsigned>(arg.j);  // the low 32 bits
    } else if constexpr (T == KB::ArgType::Float) {
        value.f = arg.f;
    } else if constexpr (T == KB::ArgType::Double) {
        value.d = arg.d;
    } else if constexpr (T == KB::ArgType::Bool) {
        value.b = arg.z != 0;  // the low byte
    } else if constexpr (isText<T>) {
        if (!arg.l) {
            value.text = nullptr;
            return nullGoesOn(env, form, param);
        }
        value.text = texts.take(static_cast<jstring>(arg.l));
        return value.text != nullptr;
    } else {
        value.pointer = toPointer(arg.j);
        if (!value.pointer) return nullGoesOn(env, form, param);
    }
    return true;
}

template <KB::ResultType R>
inline JavaResult convertResult(JNIEnv* env, const KB::Form& form, KB::Value& value) {
    JavaResult result;
    result.j = 0;
    if constexpr (R == KB::ResultType::Void) {
    } else if constexpr (R == KB::ResultType::Int) {
        result.i = value.i;
    } else if constexpr (R == KB::ResultType::UnsignedInt) {
        result.j = static_cast<jlong>(value.u);  // zero-extended
    } else if constexpr (R == KB::ResultType::Float) {
        result.f = value.f;
    } else if constexpr (R == KB::ResultType::Double) {
        result.d = value.d;
    } else if constexpr (R == KB::ResultType::Bool) {
        result.z = value.b ? JNI_TRUE : JNI_FALSE;
    } else if constexpr (R == KB::ResultType::Text || R == KB::ResultType::NewText) {
        result.s = textResult(env, form, value);
    } else {
        result.j = static_cast<jlong>(reinterpret_cast<std::uintptr_t>(value.pointer));
    }
    return result;
}

template <KB::ResultType R, KB::ArgType... T, std::size_t... I>
inline JavaResult callForm(JNIEnv* env, const KB::Form& form, const JavaArg* args, std::index_sequence<I...>) noexcept {
    using Texts = std::conditional_t<(isText<T> || ...), JavaTexts, NoTexts>;
    JavaResult zero;
    zero.j = 0;
    KB::Value values[sizeof...(T) + 1];
    values[sizeof...(T)].pointer = nullptr;
    Texts texts(env);
    // The references first, then every parameter in order; the first that
    // ends the call ends it.
    if (!(referencePresent<T>(env, form, form.params[I], args[I]) && ...)) return zero;
    if (!(convert<T>(env, form, form.params[I], args[I], values[I], texts) && ...)) return zero;
    KB::Value result;
    result.pointer = nullptr;
    try {
        form.call(values, result);
    } catch (...) {
        throwCurrentFailure(env);
        return zero;
    }
    return convertResult<R>(env, form, result);
}

}  // namespace detail

// Runs the form, whose result type is R and whose parameter types are T...
// (as the table gives them), on args (one per parameter).  Never lets a C++
// exception out: library failures become RuntimeException (OutOfMemoryError
// for a failed allocation).
template <KB::ResultType R, KB::ArgType... T>
inline JavaResult callForm(JNIEnv* env, const KB::Form& form, const JavaArg* args) noexcept {
    return detail::callForm<R, T...>(env, form, args, std::make_index_sequence<sizeof...(T)>{});
}

}  // namespace KJ

#endif
