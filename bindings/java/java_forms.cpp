#include "bindings/java/java_forms.h"

#include <cstring>

namespace KJ {

using KB::ArgType;

namespace {

// The functions that test their buffers themselves before they touch them
// ("original image NULL", "copy image NULL", "NULL image"; writeJpegImage
// first "NULL image filename").
bool answersNullBuffers(const KB::Form& form) {
    static const char* const names[] = {"enlargeImage", "reduceImage", "downSample", "invertImage", "writeJpegImage"};
    for (const char* name : names)
        if (std::strcmp(form.javaName, name) == 0) return true;
    return false;
}

}  // namespace

JavaKind javaParamKind(ArgType type) {
    switch (type) {
    case ArgType::Int: return JavaKind::Int;
    case ArgType::Float: return JavaKind::Float;
    case ArgType::Double: return JavaKind::Double;
    case ArgType::Bool: return JavaKind::Boolean;
    case ArgType::CharPtr:
    case ArgType::CharConstPtr: return JavaKind::String;
    default: return JavaKind::Long;  // unsigned int and every handle
    }
}

bool takesJavaObject(const KB::Form& form, int i) {
    return form.ownership != KB::Ownership::Destroys && KB::javaClassName(form.params[i].type) != nullptr;
}

JavaKind javaResultKind(const KB::Form& form) {
    switch (form.result) {
    case KB::ResultType::Void: return JavaKind::Void;
    case KB::ResultType::Int: return JavaKind::Int;
    case KB::ResultType::UnsignedInt: return JavaKind::Long;  // zero-extended
    case KB::ResultType::Float: return JavaKind::Float;
    case KB::ResultType::Double: return JavaKind::Double;
    case KB::ResultType::Bool: return JavaKind::Boolean;
    case KB::ResultType::Text:
    case KB::ResultType::NewText: return JavaKind::String;
    default: return JavaKind::Long;  // handles
    }
}

const char* javaSpelling(JavaKind kind) {
    switch (kind) {
    case JavaKind::Void: return "void";
    case JavaKind::Int: return "int";
    case JavaKind::Long: return "long";
    case JavaKind::Float: return "float";
    case JavaKind::Double: return "double";
    case JavaKind::Boolean: return "boolean";
    case JavaKind::String: return "String";
    }
    return "void";
}

KB::NullRule javaNullRule(const KB::Form& form, const KB::Param& param) {
    if (param.null == KB::NullRule::NoOp) return KB::NullRule::NoOp;
    // Frames given as arguments keep the library's own answer to a null
    // ("NULL image", "NULL frame (other)"), and so do the buffers and the
    // file name of the scaling and JPEG functions; every other null that the
    // library would dereference is refused before it runs.
    if (param.null == KB::NullRule::Library && (KB::isClassPointer(param.type) || answersNullBuffers(form)))
        return KB::NullRule::Library;
    return KB::NullRule::Refuse;
}

const char* nullMessage(ArgType type) {
    switch (type) {
    case ArgType::String: return "Attempt to dereference null string";
    case ArgType::PeakValue: return "Attempt to dereference null Peak";
    case ArgType::PeakListConstRef: return "KT::PeakList const & reference is null";
    case ArgType::FloatRef: return "float & reference is null";
    case ArgType::CharPtr:
    case ArgType::CharConstPtr: return "Attempt to dereference null String";
    case ArgType::Kestrane: return "Attempt to dereference null Kestrane";
    case ArgType::KestraneException: return "Attempt to dereference null KestraneException";
    case ArgType::PeakList: return "Attempt to dereference null PeakList";
    case ArgType::Profile: return "Attempt to dereference null Profile";
    case ArgType::Peak: return "Attempt to dereference null Peak";
    case ArgType::ProfPeak: return "Attempt to dereference null ProfPeak";
    case ArgType::FloatArray3:
    case ArgType::FloatArray: return "Attempt to dereference null float array";
    case ArgType::IntArray: return "Attempt to dereference null int array";
    case ArgType::UnsignedIntArray: return "Attempt to dereference null unsigned int array";
    case ArgType::UnsignedShortArray: return "Attempt to dereference null unsigned short array";
    case ArgType::UnsignedCharArray: return "Attempt to dereference null unsigned char array";
    default: return "Attempt to dereference null pointer";
    }
}

}  // namespace KJ
