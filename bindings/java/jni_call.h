// The one routine behind every native of KestraneJJNI.  Each generated
// native packs its Java arguments into JavaArg values (the Java objects that
// follow class handles are dropped) and forwards them to callForm with the
// index of its form in KB::formTable(); callForm converts by parameter type,
// makes the library call and converts the result.
#ifndef KESTRANE_BINDINGS_JAVA_JNI_CALL_H
#define KESTRANE_BINDINGS_JAVA_JNI_CALL_H

#include <jni.h>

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

// Runs form number `form` of KB::formTable() on args (one per parameter of
// the form).  Never lets a C++ exception out: library failures become
// RuntimeException (OutOfMemoryError for a failed allocation).
JavaResult callForm(JNIEnv* env, int form, const JavaArg* args) noexcept;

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

// Turns the C++ exception being handled (call it inside a catch block) into
// the Java exception of its kind: KT::KestraneException, corner's plain text
// and any other std::exception RuntimeException with their message,
// std::bad_alloc OutOfMemoryError.
void throwCurrentFailure(JNIEnv* env) noexcept;

// Replaces any pending Java exception by a new one of the class that `code`
// names in the table, with `message` as its detail message.
void throwJavaException(JNIEnv* env, int code, const char* message) noexcept;

}  // namespace KJ

#endif
