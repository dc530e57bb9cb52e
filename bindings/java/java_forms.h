// How the operations of bindings/common cross into Java: the Java kinds of
// each parameter and result, and the texts of the null-handle refusals.
// Both the generator of the natives and the natives themselves use it, so
// the declarations and the conversions cannot drift apart.
#ifndef KESTRANE_BINDINGS_JAVA_JAVA_FORMS_H
#define KESTRANE_BINDINGS_JAVA_JAVA_FORMS_H

#include "bindings/common/operations.h"

namespace KJ {

// The most parameters a form may have: callForm converts them on its stack.
constexpr int kMaxParams = 12;

enum class JavaKind { Void, Int, Long, Float, Double, Boolean, String };

// The Java type of a parameter: numbers as themselves, texts as String,
// every handle and the unsigned 32-bit values as long.
JavaKind javaParamKind(KB::ArgType type);
// Whether parameter i of the form is followed by the Java object holding it
// (of the class KB::javaClassName names): class handles are, except in the
// delete_ natives, which take the bare long.
bool takesJavaObject(const KB::Form& form, int i);
// The Java result type of the form.
JavaKind javaResultKind(const KB::Form& form);
// Java spelling of a kind ("int", "long", ..., "String", "void").
const char* javaSpelling(JavaKind kind);

// What a zero handle or a null String for `param` of `form` does in Java.
KB::NullRule javaNullRule(const KB::Form& form, const KB::Param& param);
// The NullPointerException message for a refused zero handle or null String.
const char* nullMessage(KB::ArgType type);

}  // namespace KJ

#endif
