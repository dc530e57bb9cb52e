// Prints the natives of KestraneJJNI from the operation table: the C++
// file of the exported functions, each one forwarding to KJ::callForm,
// KestraneJJNI.java with exactly those declarations, and ArrayLengths.java,
// the element counts of the table's arrays and the sizes of the library's
// records for the Java classes.  Run by the build.
//
// It also writes, into the output folder of ArrayLengths.java, one
// <Class>Methods.java per wrapped class: the plain methods of the table
// (numbers, booleans and texts in and out, nothing replaced or handed out),
// which the hand-written class extends with the faces that need more (and
// overrides where its face keeps books, as PeakList.add does).
//
//   generate_natives <natives.cpp> <KestraneJJNI.java> <ArrayLengths.java>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "analysis/peak_list.h"
#include "analysis/profile.h"
#include "bindings/common/operations.h"
#include "bindings/java/conversions.h"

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

// ---- ArrayLengths.java: one method per array of a form that the Java
// classes measure (the results handed out and the arrays passed in), each
// the Java spelling of the row's ElementCount, so that the classes take
// their lengths from the table and not from rules of their own.  Positions
// (atPos) and the one float of a 'float &' are the arrays' own business.

// The Java expression of a count over the named int operands, or of the
// object `self`; null for the rules the classes do not measure.
std::string countExpression(const KB::Form& form, const KB::ElementCount& count) {
    using C = KB::ElementCount;
    auto operand = [&](int i) { return std::string(form.params[i].name); };
    switch (count.rule) {
    case C::Fixed: return std::to_string(count.n);
    case C::BinsPlusOne: return operand(count.a) + " < 0 ? 0 : " + operand(count.a) + " + 1L";
    case C::Area: return "area(" + operand(count.a) + ", " + operand(count.b) + ")";
    case C::Enlarged:
        return "enlarged(" + operand(count.a) + ", " + operand(count.b) + ", " + operand(count.c) + ")";
    case C::Reduced: return "reduced(" + operand(count.a) + ", " + operand(count.b) + ", " + operand(count.c) + ")";
    case C::FrameArea: return "area(self.getWidth(), self.getHeight())";
    case C::FramePixels: return "framePixels(self)";
    case C::ProfileLength: return "Math.max(0, self.getLength())";
    case C::ProfilePeaks: return "Math.max(0, self.getNPeaks())";
    case C::ListPeaks: return "Math.max(0, self.length())";
    case C::None:
    case C::Position: break;
    }
    return "";
}

// The Java parameters a count needs: the object, or the int operands.
std::string countParameters(const KB::Form& form, const KB::ElementCount& count) {
    using C = KB::ElementCount;
    auto operand = [&](int i) { return "int " + std::string(form.params[i].name); };
    switch (count.rule) {
    case C::BinsPlusOne: return operand(count.a);
    case C::Area: return operand(count.a) + ", " + operand(count.b);
    case C::Enlarged:
    case C::Reduced: return operand(count.a) + ", " + operand(count.b) + ", " + operand(count.c);
    case C::FrameArea:
    case C::FramePixels: return "Kestrane self";
    case C::ProfileLength:
    case C::ProfilePeaks: return "Profile self";
    case C::ListPeaks: return "PeakList self";
    default: return "";
    }
}

bool isArrayResult(KB::ResultType type) {
    return type == KB::ResultType::IntArray || type == KB::ResultType::FloatArray ||
           type == KB::ResultType::UnsignedIntArray;
}

// The Java classes hold int, unsigned int and float arrays; the forms that
// take an unsigned char or unsigned short array are reached through the raw
// natives only.
bool javaHoldsArrays(const KB::Form& form) {
    for (int k = 0; k < form.paramCount; ++k)
        if (form.params[k].type == KB::ArgType::UnsignedCharArray || form.params[k].type == KB::ArgType::UnsignedShortArray)
            return false;
    return true;
}

void writeCount(std::ostream& out, const KB::Form& form, const KB::ElementCount& count, const std::string& name,
                const std::string& what) {
    const std::string expression = countExpression(form, count);
    if (expression.empty()) return;
    out << "  /** " << what << " of " << form.javaName << ". */\n"
        << "  static long " << name << '(' << countParameters(form, count) << ") { return " << expression << "; }\n";
}

void writeArrayLengths(std::ostream& out) {
    out << "// Made by generate_natives from the operation table.  Do not edit.\n"
           "\n"
           "/**\n"
           " * The element counts of the arrays the operations hand out and take, by\n"
           " * the rules of the operation table, and the sizes of the library's records.\n"
           " */\n"
           "final class ArrayLengths {\n"
           "  private ArrayLengths() {}\n\n"
           "  /** A count no array holds: one that does not fit 64 bits. */\n"
           "  static final long TOO_MANY = Long.MAX_VALUE;\n"
           "  /** Bytes of a Peak record: how far apart the records of PeakList.getPeaks() are. */\n"
           "  static final long PEAK_BYTES = "
        << sizeof(Peak)
        << ";\n"
           "  /** Bytes of a ProfPeak record: how far apart the records of Profile.getPeaks() are. */\n"
           "  static final long PROF_PEAK_BYTES = "
        << sizeof(ProfPeak)
        << ";\n"
           "  /** Bytes of a float: how far apart the floats of an array are. */\n"
           "  static final long FLOAT_BYTES = "
        << sizeof(float)
        << ";\n\n"
           "  /** width x height; 0 for a width or height below 1. */\n"
           "  static long area(int width, int height) {\n"
           "    return width < 1 || height < 1 ? 0 : (long) width * height;\n"
           "  }\n\n"
           "  /** zoom >= 2: (width * zoom) x (height * zoom), TOO_MANY past 64 bits; else area. */\n"
           "  static long enlarged(int width, int height, int zoom) {\n"
           "    if (zoom <= 1) return area(width, height);\n"
           "    if (width < 1 || height < 1) return 0;\n"
           "    try {\n"
           "      return Math.multiplyExact(Math.multiplyExact((long) width, zoom), Math.multiplyExact((long) height, zoom));\n"
           "    } catch (ArithmeticException tooLarge) {\n"
           "      return TOO_MANY;\n"
           "    }\n"
           "  }\n\n"
           "  /** zoom >= 2: (width / zoom) x (height / zoom); else area. */\n"
           "  static long reduced(int width, int height, int zoom) {\n"
           "    if (zoom <= 1) return area(width, height);\n"
           "    if (width < 1 || height < 1) return 0;\n"
           "    return area(width / zoom, height / zoom);\n"
           "  }\n\n"
           "  /** A frame's pixels: width x height, at most as many as its buffer holds. */\n"
           "  static long framePixels(Kestrane self) {\n"
           "    return self.heldPixels();\n"
           "  }\n\n";
    for (int index = 0; index < KB::formCount(); ++index) {
        const KB::Form& form = KB::formTable()[index];
        if (!javaHoldsArrays(form)) continue;
        // A record handed out alone is one record, not an array.
        if (!(form.ownership == KB::Ownership::Storage && !isArrayResult(form.result)))
            writeCount(out, form, form.resultCount, form.javaName, "Elements of the result");
        for (int k = 0; k < form.paramCount; ++k) {
            if (form.params[k].type == KB::ArgType::FloatRef) continue;
            writeCount(out, form, form.params[k].elements, std::string(form.javaName) + "_" + form.params[k].name,
                       std::string("Elements that ") + form.params[k].name + " needs");
        }
    }
    out << "}\n";
}

// ---- <Class>Methods.java: the plain methods of each class.

const char* const kJavaClasses[] = {"Kestrane", "KestraneException", "PeakList", "Peak", "Profile", "ProfPeak"};

bool isPlainParam(KB::ArgType type) {
    using A = KB::ArgType;
    return type == A::Int || type == A::UnsignedInt || type == A::Float || type == A::Double || type == A::Bool ||
           type == A::CharPtr || type == A::CharConstPtr;
}

bool isPlainResult(KB::ResultType type) {
    using R = KB::ResultType;
    return type == R::Void || type == R::Int || type == R::UnsignedInt || type == R::Float || type == R::Double ||
           type == R::Bool || type == R::Text || type == R::NewText;
}

// A method of the class whose face is one native call with the same
// arguments: plain values in and out, no storage replaced.
bool isPlainMethod(const KB::Form& form, const char* cls) {
    if (!form.isMethod || (form.flags & KB::kReplacesStorage) || !isPlainResult(form.result)) return false;
    const char* owner = KB::javaClassName(form.params[0].type);
    if (!owner || std::string(owner) != cls) return false;
    for (int k = 1; k < form.paramCount; ++k)
        if (!isPlainParam(form.params[k].type)) return false;
    return true;
}

// The Java method name: the operation's name after "<Class>_", a record
// field's accessor "x_get" as getX.
std::string javaMethodName(const KB::Form& form, const char* cls) {
    std::string name = KB::operationOf(form)->name;
    name = name.substr(std::string(cls).size() + 1);
    const bool get = name.size() > 4 && name.compare(name.size() - 4, 4, "_get") == 0;
    const bool set = name.size() > 4 && name.compare(name.size() - 4, 4, "_set") == 0;
    if (!get && !set) return name;
    std::string field = name.substr(0, name.size() - 4);
    field[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    return (get ? "get" : "set") + field;
}

// A parameter name Java accepts: the row's, or "value" where the library
// has none ("float", "char *").
std::string javaParamName(const KB::Param& param) {
    const std::string name = param.name;
    const bool word = std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!word || name == "int" || name == "float" || name == "double" || name == "bool") return "value";
    return name;
}

void writeMethods(std::ostream& out, const char* cls) {
    out << "// Made by generate_natives from the operation table.  Do not edit.\n\n"
           "import java.util.function.LongConsumer;\n\n"
           "/** The plain methods of {@link " << cls << "}, one native call each. */\n"
           "abstract class " << cls << "Methods extends NativeObject {\n"
           "    " << cls << "Methods(long handle, LongConsumer delete) {\n"
           "        super(handle, delete);\n"
           "    }\n\n"
           "    " << cls << "Methods(long handle, NativeObject owner) {\n"
           "        super(handle, owner);\n"
           "    }\n";
    for (int index = 0; index < KB::formCount(); ++index) {
        const KB::Form& form = KB::formTable()[index];
        if (!isPlainMethod(form, cls)) continue;
        const JavaKind result = KJ::javaResultKind(form);
        out << "\n    public " << KJ::javaSpelling(result) << ' ' << javaMethodName(form, cls) << '(';
        std::string arguments;
        for (int k = 1; k < form.paramCount; ++k) {
            const std::string name = javaParamName(form.params[k]);
            out << (k > 1 ? ", " : "") << KJ::javaSpelling(KJ::javaParamKind(form.params[k].type)) << ' ' << name;
            arguments += ", " + name;
        }
        out << ") {\n        " << (result == JavaKind::Void ? "" : "return ") << "KestraneJJNI." << form.javaName
            << "(ptr(), (" << cls << ") this" << arguments << ");\n    }\n";
    }
    out << "}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: generate_natives <natives.cpp> <KestraneJJNI.java> <ArrayLengths.java>\n";
        return 2;
    }
    std::ofstream natives(argv[1]), java(argv[2]), lengths(argv[3]);
    if (!natives || !java || !lengths) {
        std::cerr << "generate_natives: cannot write the output files\n";
        return 1;
    }
    natives << "// Made by generate_natives from the operation table: one exported native\n"
               "// per form, each forwarding to KJ::callForm.  Do not edit.\n"
               "#include \"bindings/java/calls.h\"\n\n"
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
    writeArrayLengths(lengths);
    std::string folder = argv[3];
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    for (const char* cls : kJavaClasses) {
        std::ofstream methods(folder + cls + "Methods.java");
        writeMethods(methods, cls);
        methods.close();
        if (!methods) {
            std::cerr << "generate_natives: writing " << cls << "Methods.java failed\n";
            return 1;
        }
    }
    natives.close();
    java.close();
    lengths.close();
    if (!natives || !java || !lengths) {
        std::cerr << "generate_natives: writing the output files failed\n";
        return 1;
    }
    return 0;
}
