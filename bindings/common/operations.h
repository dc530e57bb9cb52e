// The one description of the library operations that the Tcl package, the
// Python module and the Java natives expose: the operations and their forms.
// A row of operations.cpp is one form; the operations, their names and the
// counts follow from the rows.
//
// How a language layer uses it
//   - operationTable() lists the operations in command-table order (the Tcl
//     and Python tables without their six class / registration entries);
//     formTable() lists all forms in Java numbering order, which is the
//     operations' forms one after the other.  findOperation(name) looks an
//     operation up, operationOf(form) finds a form's.
//   - A command / function of one form converts each word by params[i].type
//     into a Value, checks it (see NullRule, Param::elements and the
//     registry in registry.h), then calls form.call(args, result) inside a
//     try block (the call may throw KT::KestraneException, the plain
//     `const char*` of corner, std::bad_alloc or another std::exception;
//     KB::currentLibraryFailure() in errors.h classifies what it caught),
//     then turns `result` into the host's value by form.result and
//     form.ownership, and finally calls releaseResult(form, result).
//   - An overloaded operation (formCount > 1) takes overloadGroup(op, n) for
//     n arguments and tries the forms in that order: the first whose
//     arguments all pass their type's test runs.
//   - Texts of messages: typeSpelling(type) ("KT::Kestrane *", "float &"),
//     usageText(op, form) (":Kestrane_getPixelAt self x y "), and
//     form.prototype for the lists of the overloaded operations
//     ("jpeg(string,int,int,bool)").
//
// Everything here is constant data (no constructors run at load time), so a
// generator program may read it at any point.
#ifndef KESTRANE_BINDINGS_COMMON_OPERATIONS_H
#define KESTRANE_BINDINGS_COMMON_OPERATIONS_H

#include <cstdint>
#include <string>

namespace KB {

// The parameter types of the wrapped operations, spelled in messages as
// typeSpelling() gives them.
enum class ArgType : std::uint8_t {
    Int,                 // "int"
    UnsignedInt,         // "unsigned int"
    Float,               // "float"
    Double,              // "double"
    Bool,                // "bool"
    CharPtr,             // "char *": host text, valid during the call
    CharConstPtr,        // "char const *"
    String,              // "string" by value: a _p_string handle, copied
    Kestrane,            // "KT::Kestrane *"
    KestraneException,   // "KT::KestraneException *"
    PeakList,            // "KT::PeakList *"
    Profile,             // "KT::Profile *"
    Peak,                // "Peak *"
    ProfPeak,            // "ProfPeak *"
    PeakListConstRef,    // "KT::PeakList const &": a _p_KT__PeakList handle
    PeakValue,           // "Peak" by value: a _p_Peak handle, copied
    FloatRef,            // "float &": a _p_float handle, one float written
    FloatArray3,         // "float [3]" (Peak_p_set): a _p_float handle, three floats read
    IntArray,            // "int *"
    FloatArray,          // "float *"
    UnsignedIntArray,    // "unsigned int *"
    UnsignedShortArray,  // "unsigned short *"
    UnsignedCharArray,   // "unsigned char *"
};

// Spelling in argument messages and in Python's prototype lists.
const char* typeSpelling(ArgType type);
// Index of the type record in the table of type_table.h, -1 for numbers and
// booleans.  A text parameter ('char *', 'char const *') has the record of
// `_p_char` (Python also accepts a `char *` pointer object there).
constexpr int typeIndex(ArgType type);
// True for parameters that are given as a handle / pointer object.
constexpr bool isHandle(ArgType type);
// True for the class pointers (the six wrapped classes by pointer).
constexpr bool isClassPointer(ArgType type);
// True for references, values and 'float [3]': a null there is refused in
// every language (the other handles' nulls follow their Param::null).
constexpr bool isReferenceOrValue(ArgType type);

// The Java class whose object reference follows the handle of a class
// parameter ("Kestrane", "PeakList", ... also for 'KT::PeakList const &' and
// 'Peak'); null for plain handles and plain values.
const char* javaClassName(ArgType type);

// What happens with a null handle or text (Tcl "NULL", Python None, Java 0
// or a null String).  This is the one null rule of the three languages: a
// reference or a value has no null and is refused whatever its row says
// (the rows say Refuse there); the field setters and delete_ forms do
// nothing for a null object; Library passes the null on, except that Java
// refuses a Library null with a NullPointerException unless the parameter
// is a frame or belongs to a form flagged kTestsNullBuffers (see
// javaNullRule), where the library answers with its own message.
enum class NullRule : std::uint8_t {
    Refuse,   // the binding refuses it (ValueError / NullPointerException)
    Library,  // passed on: the library answers with its own message
    NoOp,     // the whole call does nothing (field setters, delete_)
};

// The result of the library's call, as the layers turn it into host values.
enum class ResultType : std::uint8_t {
    Void,
    Int,
    UnsignedInt,     // also the library's unsigned short
    Float,
    Double,
    Bool,
    Text,            // the library's own const char*: copy it
    NewText,         // a text made for the caller: copy it, then releaseResult()
    StringValue,     // a new std::string copy in result.pointer (_p_string)
    IntArray,        // int *            (result.pointer)
    FloatArray,      // float *
    UnsignedIntArray,// unsigned int *
    Kestrane,        // class pointers (result.pointer)
    KestraneException,
    PeakList,
    Profile,
    Peak,
    ProfPeak,
    PeakValue,       // PeakList_pop: a new Peak copy in result.pointer
};

// Index of the result's type record (type_table.h), -1 for plain values.
constexpr int typeIndex(ResultType type);
constexpr bool isPointerResult(ResultType type);

// Who owns what a form hands out, and what a form does to its objects.
enum class Ownership : std::uint8_t {
    None,          // plain value, or a library text the layer copies
    NewObject,     // a new_ form made a new object (ownership per language)
    Destroys,      // a delete_ form: destroys args[0] (null: nothing)
    OwnedCopy,     // PeakList_pop: a new Peak the caller owns
    NewString,     // a new std::string (guessFormat, getMessage); never freed
    LibraryArray,  // a new array of the library; no binding frees it
    Storage,       // storage inside args[0]: see Form::storage
    TextNewArray,  // NewText made with new[] (cut-out file name)
    TextMalloc,    // NewText made with malloc (autoMask)
};

// Which storage of args[0] an Ownership::Storage result points into.
enum class Storage : std::uint8_t {
    None,
    FramePixels,         // Kestrane::getImage(): getImageCount() pixels
    FrameR,              // Kestrane::getR(): 3 floats
    FrameS,
    FrameP,
    PeakVector,          // Peak::p: 3 floats
    ListPeak,            // a Peak record held by a PeakList
    ProfilePeak,         // a ProfPeak record held by a Profile
    ProfileIntensities,  // Profile::getIntensities(): getLength() values
};

// One converted argument or the result.  Pointers of every kind (objects,
// arrays, std::string*, the float* behind a 'float &') travel in `pointer`.
union Value {
    int i;
    unsigned u;
    float f;
    double d;
    bool b;
    const char* text;
    void* pointer;
};

// Element counts of arrays, computed from the converted arguments.  A
// count that would overflow, or that a negative size would make
// meaningless, is kTooMany, which no array holds.
constexpr std::uint64_t kTooMany = UINT64_MAX;

struct ElementCount;
std::uint64_t elementCount(const ElementCount& count, const Value* args);

// How many elements an array parameter or result has: a rule with its
// operands, kept as data so that every face computes it by the same rule
// (elementCount() for the registry, the generated ArrayLengths for Java).
// width x height below counts 0 for a width or height below 1.
struct ElementCount {
    enum Rule : std::uint8_t {
        None,           // not an array
        Fixed,          // n
        Position,       // args[a] + 1 (the element at that position); negative: kTooMany
        BinsPlusOne,    // args[a] + 1; negative: 0
        Area,           // args[a] x args[b]
        Enlarged,       // zoom args[c] >= 2: (args[a] * zoom) x (args[b] * zoom), else Area
        Reduced,        // zoom args[c] >= 2: (args[a] / zoom) x (args[b] / zoom), else Area
        FrameArea,      // width x height of the frame args[0]
        FramePixels,    // of the frame args[0]: width x height, at most the pixels its buffer holds
        ProfileLength,  // getLength() of the profile args[0]
        ProfilePeaks,   // getNPeaks() of the profile args[0]
        ListPeaks,      // length() of the list args[0]
    };
    Rule rule = None;
    std::uint32_t n = 0;
    std::uint8_t a = 0, b = 0, c = 0;

    constexpr explicit operator bool() const { return rule != None; }
    // The rules of the per-element calls (atPos, the fixed arrays) inline.
    std::uint64_t operator()(const Value* args) const {
        if (rule == Position) return args[a].i < 0 ? kTooMany : static_cast<std::uint64_t>(args[a].i) + 1;
        if (rule == Fixed) return n;
        return elementCount(*this, args);
    }
};

// The library call of one form; may throw.
using CallFn = void (*)(const Value* args, Value& result);

// The most parameters a form has (fitCircle); every layer converts the
// arguments of one call into an array of this size on its stack.
constexpr int kMaxParams = 9;

// The most operations the table may hold: a layer that needs one entry
// point per operation when it is compiled (the Python module) makes this
// many.
constexpr int kMaxOperations = 160;

struct Param {
    const char* name;  // the usage-text name ("self", "x", or "float" where the library has none)
    ArgType type;
    NullRule null = NullRule::Refuse;
    // For array and reference parameters: how many elements the operation
    // reads or writes through it (None for other parameters).
    ElementCount elements = {};
};

// Form flags.
enum FormFlags : unsigned {
    kReplacesStorage = 1u << 0,  // may free or replace storage of args[0]
    kUsesFiles = 1u << 1,        // opens or writes files (refused in a safe Tcl interpreter)
    kIndexesArray = 1u << 2,     // atPos: a position outside the array is an IndexError
    kTestsNullBuffers = 1u << 6, // tests its buffers and file name for null before it touches them
    // Derived from the parameters and the result when the table is built:
    kHasArrays = 1u << 3,        // a parameter has an element count (Param::elements)
    kHasNoOp = 1u << 4,          // a parameter's null makes the call do nothing
    kRecords = 1u << 5,          // the registry records or forgets something after the call
};

struct Form {
    const char* javaName;   // "Kestrane_jpeg__SWIG_3", or the bare name of a one-form operation
    const char* prototype;  // Python's prototype of an overloaded form ("jpeg(string,int,int,bool)"); else null
    bool isMethod;          // a method or field accessor of params[0], self (a delete_ form is not)
    const Param* params;
    int paramCount;
    ResultType result;
    Ownership ownership;
    Storage storage;        // for Ownership::Storage
    ElementCount resultCount;  // element count of an array result (None otherwise)
    unsigned flags;
    CallFn call;
};

struct Operation {
    const char* name;  // "Kestrane_getWidth"
    const Form* forms; // in Java numbering order (= trial order within one argument count)
    int formCount;
};

// The tables.
const Operation* operationTable();
int operationCount();
const Form* formTable();
int formCount();

// Lookups (null when there is no such name).
const Operation* findOperation(const char* name);
// The operation a form belongs to.
const Operation* operationOf(const Form& form);
// The last operation of a class in table order (new_<Class>, delete_<Class>
// or <Class>_<member>): the Tcl class command and the Python registration
// function stand right after it.  Null when the class has none.
const Operation* lastOperationOf(const char* className);

// "ooo:Kestrane_getPixelAt self x y ": one 'o' per parameter, a colon, the
// operation's name and each parameter name followed by a blank.
std::string usageFormat(const Operation& op, const Form& form);
// The part from the colon on: ":Kestrane_getPixelAt self x y ".
std::string usageText(const Operation& op, const Form& form);

// The forms of an operation that take argCount arguments, in trial order.
struct OverloadGroup {
    const Form* forms[4];
    int count;
};
OverloadGroup overloadGroup(const Operation& op, int argCount);

// Frees what a NewText result holds (delete[] or free, as the form says);
// call it after the text has been copied.  Does nothing for other results.
void releaseResult(const Form& form, Value& result);

// ---- The constexpr helpers (inline, for the layers' hot paths).

constexpr int typeIndex(ArgType type) {
    switch (type) {
    case ArgType::Kestrane: return 0;
    case ArgType::KestraneException: return 1;
    case ArgType::PeakList:
    case ArgType::PeakListConstRef: return 2;
    case ArgType::Profile: return 3;
    case ArgType::Peak:
    case ArgType::PeakValue: return 4;
    case ArgType::ProfPeak: return 5;
    case ArgType::CharPtr:
    case ArgType::CharConstPtr: return 6;
    case ArgType::FloatRef:
    case ArgType::FloatArray3:
    case ArgType::FloatArray: return 7;
    case ArgType::IntArray: return 8;
    case ArgType::String: return 9;
    case ArgType::UnsignedCharArray: return 10;
    case ArgType::UnsignedIntArray: return 11;
    case ArgType::UnsignedShortArray: return 12;
    default: return -1;
    }
}

constexpr bool isHandle(ArgType type) {
    return typeIndex(type) >= 0 && type != ArgType::CharPtr && type != ArgType::CharConstPtr;
}

constexpr bool isClassPointer(ArgType type) {
    switch (type) {
    case ArgType::Kestrane:
    case ArgType::KestraneException:
    case ArgType::PeakList:
    case ArgType::Profile:
    case ArgType::Peak:
    case ArgType::ProfPeak: return true;
    default: return false;
    }
}

constexpr bool isReferenceOrValue(ArgType type) {
    switch (type) {
    case ArgType::String:
    case ArgType::PeakListConstRef:
    case ArgType::PeakValue:
    case ArgType::FloatRef:
    case ArgType::FloatArray3: return true;
    default: return false;
    }
}

constexpr int typeIndex(ResultType type) {
    switch (type) {
    case ResultType::StringValue: return 9;
    case ResultType::IntArray: return 8;
    case ResultType::FloatArray: return 7;
    case ResultType::UnsignedIntArray: return 11;
    case ResultType::Kestrane: return 0;
    case ResultType::KestraneException: return 1;
    case ResultType::PeakList: return 2;
    case ResultType::Profile: return 3;
    case ResultType::Peak:
    case ResultType::PeakValue: return 4;
    case ResultType::ProfPeak: return 5;
    default: return -1;
    }
}

constexpr bool isPointerResult(ResultType type) { return typeIndex(type) >= 0; }

}  // namespace KB

#endif
