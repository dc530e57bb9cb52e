// Prints the natives of KestraneJJNI from the operation table: the C++
// file of the exported functions, each one forwarding to KJ::callForm, and
// KestraneJJNI.java with exactly those declarations.  Run by the build.
//
//   generate_natives <natives.cpp> <KestraneJJNI.java>
#include <cstdio>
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

// The member of KJ::JavaResult that holds a result of this kind.
std::string resultMember(JavaKind kind) {
    switch (kind) {
    case JavaKind::Int: return "KJ::callForm(env, %d, %s).i";
    case JavaKind::Long: return "KJ::callForm(env, %d, %s).j";
    case JavaKind::Float: return "KJ::callForm(env, %d, %s).f";
    case JavaKind::Double: return "KJ::callForm(env, %d, %s).d";
    case JavaKind::Boolean: return "KJ::callForm(env, %d, %s).z";
    case JavaKind::String: return "KJ::callForm(env, %d, %s).s";
    case JavaKind::Void: break;
    }
    return "KJ::callForm(env, %d, %s)";
}

std::string format(const std::string& pattern, int index, const std::string& args) {
    char line[256];
    std::snprintf(line, sizeof line, pattern.c_str(), index, args.c_str());
    return line;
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
    std::string args = "nullptr";
    if (form.paramCount > 0) {
        out << " const KJ::JavaArg args[] = {" << packed << "};";
        args = "args";
    }
    const std::string call = format(resultMember(result), index, args);
    out << (result == JavaKind::Void ? " " : " return ") << call << "; }\n";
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
               "#include \"bindings/java/jni_call.h\"\n\nextern \"C\" {\n\n";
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
        if (form.paramCount > KJ::kMaxParams) {
            std::cerr << "generate_natives: " << form.javaName << " has more parameters than callForm converts\n";
            return 1;
        }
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
