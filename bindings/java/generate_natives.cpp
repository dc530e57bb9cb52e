// Prints the natives of KestraneJJNI from the operation table: the C++
// file of the exported functions, each one forwarding to KJ::callForm, and
// KestraneJJNI.java with exactly those declarations.  Run by the build.
//
//   generate_natives <natives.cpp> <KestraneJJNI.java>
#include <fstream>
#include <iostream>
#include <string>

#include "bindings/common/operations.h"
#include "bindings/java/java_forms.h"

namespace {

using KJ::JavaKind;

// JNI short name of a method of the unnamed-package class KestraneJJNI:
// "_" becomes "_1" (the method names hold only ASCII letters, digits and "_").
std::string exportName(const char* javaName) {
    std::string name = "Java_KestraneJJNI_";
    for (const char* c = javaName; *c; ++c) {
        if (*c == '_') name += "_1";
        else name += *c;
    }
    return name;
}

const char* jniType(JavaKind kind) {
    switch (kind) {
    case JavaKind::Void: return "void";
    case JavaKind::Int: return "jint";
    case JavaKind::Long: return "jlong";
    case JavaKind::Float: return "jfloat";
    case JavaKind::Double: return "jdouble";
    case JavaKind::Boolean: return "jboolean";
    case JavaKind::String: return "jstring";
    }
    return "void";
}

// The C++ name of the enumerator; every one is listed, so a type added
// to the table fails the build here until the natives know it.
const char* argTypeName(KB::ArgType type) {
    switch (type) {
    case KB::ArgType::Int: return "KB::ArgType::Int";
    case KB::ArgType::UnsignedInt: return "KB::ArgType::UnsignedInt";
    case KB::ArgType::Float: return "KB::ArgType::Float";
    case KB::ArgType::Double: return "KB::ArgType::Double";
    case KB::ArgType::Bool: return "KB::ArgType::Bool";
    case KB::ArgType::CharPtr: return "KB::ArgType::CharPtr";
    case KB::ArgType::CharConstPtr: return "KB::ArgType::CharConstPtr";
    case KB::ArgType::String: return "KB::ArgType::String";
    case KB::ArgType::Kestrane: return "KB::ArgType::Kestrane";
    case KB::ArgType::KestraneException: return "KB::ArgType::KestraneException";
    case KB::ArgType::PeakList: return "KB::ArgType::PeakList";
    case KB::ArgType::Profile: return "KB::ArgType::Profile";
    case KB::ArgType::Peak: return "KB::ArgType::Peak";
    case KB::ArgType::ProfPeak: return "KB::ArgType::ProfPeak";
    case KB::ArgType::PeakListConstRef: return "KB::ArgType::PeakListConstRef";
    case KB::ArgType::PeakValue: return "KB::ArgType::PeakValue";
    case KB::ArgType::FloatRef: return "KB::ArgType::FloatRef";
    case KB::ArgType::FloatArray3: return "KB::ArgType::FloatArray3";
    case KB::ArgType::IntArray: return "KB::ArgType::IntArray";
    case KB::ArgType::FloatArray: return "KB::ArgType::FloatArray";
    case KB::ArgType::UnsignedIntArray: return "KB::ArgType::UnsignedIntArray";
    case KB::ArgType::UnsignedShortArray: return "KB::ArgType::UnsignedShortArray";
    case KB::ArgType::UnsignedCharArray: return "KB::ArgType::UnsignedCharArray";
    }
    return "";
}

// The C++ name of the enumerator; every one is listed, so a type added
// to the table fails the build here until the natives know it.
const char* resultTypeName(KB::ResultType type) {
    switch (type) {
    case KB::ResultType::Void: return "KB::ResultType::Void";
    case KB::ResultType::Int: return "KB::ResultType::Int";
    case KB::ResultType::UnsignedInt: return "KB::ResultType::UnsignedInt";
    case KB::ResultType::Float: return "KB::ResultType::Float";
    case KB::ResultType::Double: return "KB::ResultType::Double";
    case KB::ResultType::Bool: return "KB::ResultType::Bool";
    case KB::ResultType::Text: return "KB::ResultType::Text";
    case KB::ResultType::NewText: return "KB::ResultType::NewText";
    case KB::ResultType::StringValue: return "KB::ResultType::StringValue";
    case KB::ResultType::IntArray: return "KB::ResultType::IntArray";
    case KB::ResultType::FloatArray: return "KB::ResultType::FloatArray";
    case KB::ResultType::UnsignedIntArray: return "KB::ResultType::UnsignedIntArray";
    case KB::ResultType::Kestrane: return "KB::ResultType::Kestrane";
    case KB::ResultType::KestraneException: return "KB::ResultType::KestraneException";
    case KB::ResultType::PeakList: return "KB::ResultType::PeakList";
    case KB::ResultType::Profile: return "KB::ResultType::Profile";
    case KB::ResultType::Peak: return "KB::ResultType::Peak";
    case KB::ResultType::ProfPeak: return "KB::ResultType::ProfPeak";
    case KB::ResultType::PeakValue: return "KB::ResultType::PeakValue";
    }
    return "";
}

// The member of KJ::JavaResult that holds a result of this kind.
const char* resultMember(JavaKind kind) {
    switch (kind) {
    case JavaKind::Int: return ".i";
    case JavaKind::Long: return ".j";
    case JavaKind::Float: return ".f";
    case JavaKind::Double: return ".d";
    case JavaKind::Boolean: return ".z";
    case JavaKind::String: return ".s";
    case JavaKind::Void: break;
    }
    return "";
}

void writeNative(std::ostream& out, const KB::Form& form, int index) {
    const JavaKind result = KJ::javaResultKind(form);
    out << "JNIEXPORT " << jniType(result) << " JNICALL " << exportName(form.javaName) << "(JNIEnv* env, jclass";
    std::string packed;
    for (int k = 0; k < form.paramCount; ++k) {
        out << ", " << jniType(KJ::javaParamKind(form.params[k].type)) << " a" << k;
        if (KJ::takesJavaObject(form, k)) out << ", jobject";
        packed += (k ? ", " : "") + std::string("KJ::arg(a") + std::to_string(k) + ")";
    }
    out << ") {";
    std::string call = std::string("KJ::callForm<") + resultTypeName(form.result);
    for (int k = 0; k < form.paramCount; ++k) call += std::string(", ") + argTypeName(form.params[k].type);
    call += ">(env, forms[" + std::to_string(index) + "], ";
    if (form.paramCount > 0) {
        out << " const KJ::JavaArg args[] = {" << packed << "};";
        call += "args)";
    } else {
        call += "nullptr)";
    }
    out << (result == JavaKind::Void ? " " : " return ") << call << resultMember(result) << "; }\n";
}

void writeDeclaration(std::ostream& out, const KB::Form& form) {
    out << "  public final static native " << KJ::javaSpelling(KJ::javaResultKind(form)) << ' ' << form.javaName << '(';
    for (int k = 0; k < form.paramCount; ++k) {
        out << (k ? ", " : "") << KJ::javaSpelling(KJ::javaParamKind(form.params[k].type)) << " jarg" << k + 1;
        if (KJ::takesJavaObject(form, k)) out << ", " << KB::javaClassName(form.params[k].type) << " jarg" << k + 1 << '_';
    }
    out << ");\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_natives <natives.cpp> <KestraneJJNI.java>\n";
        return 2;
    }
    std::ofstream natives(argv[1]), java(argv[2]);
    if (!natives || !java) {
        std::cerr << "generate_natives: cannot write the output files\n";
        return 1;
    }
    natives << "// Made by generate_natives from the operation table: one exported native\n"
               "// per form, each forwarding to KJ::callForm.  Do not edit.\n"
               "#include \"bindings/java/jni_call.h\"\n\n"
               "namespace {\n// The operation table, fixed for the life of the process.\n"
               "const KB::Form* const forms = KB::formTable();\n}  // namespace\n\nextern \"C\" {\n\n";
    java << "// Made by generate_natives from the operation table.  Do not edit.\n"
            "\n"
            "/** The natives of libKestraneJ, one per form of the library's operations. */\n"
            "public class KestraneJJNI {\n"
            "  static {\n"
            "    // -Dkestrane.library=/path/libKestraneJ.so, else java.library.path.\n"
            "    String library = System.getProperty(\"kestrane.library\");\n"
            "    if (library != null) System.load(library);\n"
            "    else System.loadLibrary(\"KestraneJ\");\n"
            "  }\n\n";
    for (int index = 0; index < KB::formCount(); ++index) {
        const KB::Form& form = KB::formTable()[index];
        writeNative(natives, form, index);
        writeDeclaration(java, form);
    }
    natives << "\n}  // extern \"C\"\n";
    java << "}\n";
    natives.close();
    java.close();
    if (!natives || !java) {
        std::cerr << "generate_natives: writing the output files failed\n";
        return 1;
    }
    return 0;
}
