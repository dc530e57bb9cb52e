#include "bindings/java/jni_call.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "bindings/common/operations.h"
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

void* toPointer(jlong handle) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

jlong fromPointer(const void* pointer) {
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The texts taken from Java Strings during one call, handed back on every
// way out of it.  No form has more than a few parameters.
class JavaTexts {
public:
    explicit JavaTexts(JNIEnv* env) : env(env) {}
    JavaTexts(const JavaTexts&) = delete;
    JavaTexts& operator=(const JavaTexts&) = delete;
    ~JavaTexts() {
        for (int k = 0; k < count; ++k) env->ReleaseStringUTFChars(strings[k], texts[k]);
    }
    // The modified UTF-8 bytes of s; null when the virtual machine has none
    // (its OutOfMemoryError is then pending).
    const char* take(jstring s) {
        const char* text = env->GetStringUTFChars(s, nullptr);
        if (text) {
            strings[count] = s;
            texts[count] = text;
            ++count;
        }
        return text;
    }

private:
    static const int capacity = 8;
    JNIEnv* env;
    jstring strings[capacity];
    const char* texts[capacity];
    int count = 0;
};

enum class Converted { Ready, Refused, NoOp, Pending };

// Turns the Java arguments into the library's values and applies the null
// rules, parameter by parameter in order.
Converted convertArgs(JNIEnv* env, const KB::Form& form, const JavaArg* args, KB::Value* values,
                      JavaTexts& texts) {
    for (int k = 0; k < form.paramCount; ++k) {
        const KB::Param& param = form.params[k];
        KB::Value& value = values[k];
        bool null = false;
        switch (param.type) {
        case KB::ArgType::Int: value.i = args[k].i; continue;
        case KB::ArgType::UnsignedInt: value.u = static_cast<unsigned>(args[k].j); continue;  // low 32 bits
        case KB::ArgType::Float: value.f = args[k].f; continue;
        case KB::ArgType::Double: value.d = args[k].d; continue;
        case KB::ArgType::Bool: value.b = args[k].z != 0; continue;  // the low byte
        case KB::ArgType::CharPtr:
        case KB::ArgType::CharConstPtr:
            if (args[k].l == nullptr) {
                value.text = nullptr;
                null = true;
            } else {
                value.text = texts.take(static_cast<jstring>(args[k].l));
                if (!value.text) return Converted::Pending;
            }
            break;
        default:
            value.pointer = toPointer(args[k].j);
            null = value.pointer == nullptr;
            break;
        }
        if (!null) continue;
        switch (javaNullRule(param)) {
        case KB::NullRule::Library: break;
        case KB::NullRule::NoOp: return Converted::NoOp;
        case KB::NullRule::Refuse:
            throwJavaException(env, kNullPointerException, nullMessage(param.type));
            return Converted::Refused;
        }
    }
    return Converted::Ready;
}

JavaResult convertResult(JNIEnv* env, const KB::Form& form, KB::Value& value) {
    JavaResult result;
    result.j = 0;
    switch (form.result) {
    case KB::ResultType::Void: break;
    case KB::ResultType::Int: result.i = value.i; break;
    case KB::ResultType::UnsignedInt: result.j = static_cast<jlong>(value.u); break;  // zero-extended
    case KB::ResultType::Float: result.f = value.f; break;
    case KB::ResultType::Double: result.d = value.d; break;
    case KB::ResultType::Bool: result.z = value.b ? JNI_TRUE : JNI_FALSE; break;
    case KB::ResultType::Text:
    case KB::ResultType::NewText:
        result.s = value.text ? env->NewStringUTF(value.text) : nullptr;
        // NewStringUTF has copied the text (or failed with its error pending).
        KB::releaseResult(form, value);
        break;
    default: result.j = fromPointer(value.pointer); break;
    }
    return result;
}

}  // namespace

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

void throwJavaException(JNIEnv* env, int code, const char* message) noexcept {
    const JavaExceptionRow* row = javaExceptions;
    while (row->code != code && row->code != 0) ++row;
    env->ExceptionClear();
    jclass type = env->FindClass(row->className);
    if (type) env->ThrowNew(type, message);
}

JavaResult callForm(JNIEnv* env, int index, const JavaArg* args) noexcept {
    const KB::Form& form = KB::formTable()[index];
    JavaResult zero;
    zero.j = 0;
    KB::Value values[kMaxParams];
    JavaTexts texts(env);
    if (convertArgs(env, form, args, values, texts) != Converted::Ready) return zero;
    KB::Value result;
    result.pointer = nullptr;
    try {
        form.call(values, result);
    } catch (...) {
        throwCurrentFailure(env);
        return zero;
    }
    return convertResult(env, form, result);
}

}  // namespace KJ
