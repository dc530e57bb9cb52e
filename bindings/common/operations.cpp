// The table of the wrapped operations.  Each row names the form's Java
// name, its parameters, its result and the library call; the calls are made
// by the templates below from the library's own signatures, so a row never
// repeats a conversion.
#include "bindings/common/operations.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "analysis/jpeg.h"
#include "analysis/peak_list.h"
#include "analysis/profile.h"
#include "analysis/scaling.h"
#include "frame/Kestrane"

namespace KB {

namespace {

// ---- From a converted Value to the C++ parameter type of the library.
template <class T>
struct Arg;
template <> struct Arg<int> { static int get(const Value& v) { return v.i; } };
template <> struct Arg<unsigned> { static unsigned get(const Value& v) { return v.u; } };
template <> struct Arg<float> { static float get(const Value& v) { return v.f; } };
template <> struct Arg<double> { static double get(const Value& v) { return v.d; } };
template <> struct Arg<bool> { static bool get(const Value& v) { return v.b; } };
template <> struct Arg<const char*> { static const char* get(const Value& v) { return v.text; } };
// The library declares some texts it only reads as char*.
template <> struct Arg<char*> { static char* get(const Value& v) { return const_cast<char*>(v.text); } };
// Covers the pointers to objects and arrays; the full specialisations for char* and const char*
// above win for texts and read v.text instead. The cast from void* checks nothing, so the pointer
// must have been converted to exactly this type before the call.
template <class T> struct Arg<T*> { static T* get(const Value& v) { return static_cast<T*>(v.pointer); } };
// By value and by constant reference: the handle's object, copied by the call.
template <> struct Arg<std::string> {
    // Dereferences without a test, so a null has to be refused before the call. The library
    // receives its own copy and cannot change the host's string through it.
    static std::string get(const Value& v) { return *static_cast<const std::string*>(v.pointer); }
};
template <> struct Arg<Peak> { static Peak get(const Value& v) { return *static_cast<const Peak*>(v.pointer); } };
template <> struct Arg<const KT::PeakList&> {
    // No copy is made here: the library sees the host's list itself, which must stay alive until
    // the call returns.
    static const KT::PeakList& get(const Value& v) { return *static_cast<const KT::PeakList*>(v.pointer); }
};

// ---- From the library's result to a Value.
void store(Value& r, int v) { r.i = v; }
void store(Value& r, unsigned v) { r.u = v; }
void store(Value& r, float v) { r.f = v; }
void store(Value& r, double v) { r.d = v; }
void store(Value& r, bool v) { r.b = v; }
void store(Value& r, const char* v) { r.text = v; }
void store(Value& r, char* v) { r.text = v; }
// Non-template overloads are preferred, so char* and const char* go to r.text above and the
// remaining pointers land here. Constness is dropped because Value holds a plain void*.
template <class T> void store(Value& r, T* v) { r.pointer = const_cast<void*>(static_cast<const void*>(v)); }
// Values the host can only hold by handle become new objects.
void store(Value& r, std::string v) { r.pointer = new std::string(std::move(v)); }
// The new object belongs to whoever receives the Value. The rows with such results say so by
// NewString or OwnedCopy, and without that mark nobody would know to delete it.
void store(Value& r, Peak v) { r.pointer = new Peak(v); }

// ---- The kinds of the library's C++ types, as the rows name them.  A row
// states its parameter and result kinds (the layers convert by them, and
// the messages spell them); the call a row makes carries the kinds its
// library member declares, and the row builders below refuse, when the
// table is compiled, a row that disagrees with its member.
template <class>
struct NotConverted : std::false_type {};

// Compares exact types, so constness and reference count. A float* becomes FloatArray here,
// whatever the row calls it, and fits() bridges the difference. The final assertion depends on T
// because a plain false could be rejected even when the branch is not instantiated.
template <class T>
constexpr ArgType argTypeOf() {
    using std::is_same_v;
    if constexpr (is_same_v<T, int>) return ArgType::Int;
    else if constexpr (is_same_v<T, unsigned>) return ArgType::UnsignedInt;
    else if constexpr (is_same_v<T, float>) return ArgType::Float;
    else if constexpr (is_same_v<T, double>) return ArgType::Double;
    else if constexpr (is_same_v<T, bool>) return ArgType::Bool;
    else if constexpr (is_same_v<T, char*>) return ArgType::CharPtr;
    else if constexpr (is_same_v<T, const char*>) return ArgType::CharConstPtr;
    else if constexpr (is_same_v<T, std::string>) return ArgType::String;
    else if constexpr (is_same_v<T, KT::Kestrane*>) return ArgType::Kestrane;
    else if constexpr (is_same_v<T, KT::KestraneException*>) return ArgType::KestraneException;
    else if constexpr (is_same_v<T, KT::PeakList*>) return ArgType::PeakList;
    else if constexpr (is_same_v<T, KT::Profile*>) return ArgType::Profile;
    else if constexpr (is_same_v<T, Peak*>) return ArgType::Peak;
    else if constexpr (is_same_v<T, ProfPeak*>) return ArgType::ProfPeak;
    else if constexpr (is_same_v<T, const KT::PeakList&>) return ArgType::PeakListConstRef;
    else if constexpr (is_same_v<T, Peak>) return ArgType::PeakValue;
    else if constexpr (is_same_v<T, float&>) return ArgType::FloatRef;
    else if constexpr (is_same_v<T, int*>) return ArgType::IntArray;
    else if constexpr (is_same_v<T, float*>) return ArgType::FloatArray;
    else if constexpr (is_same_v<T, unsigned*>) return ArgType::UnsignedIntArray;
    else if constexpr (is_same_v<T, unsigned short*>) return ArgType::UnsignedShortArray;
    else if constexpr (is_same_v<T, unsigned char*>) return ArgType::UnsignedCharArray;
    else static_assert(NotConverted<T>::value, "a parameter type the bindings do not convert");
}

// The constness of a returned text decides its ownership: const char* stays with the library,
// while char* becomes NewText, which releaseResult frees. Changing that const in a library
// declaration therefore makes the matching row fail to compile until its result kind and ownership
// are reconsidered.
template <class T>
constexpr ResultType resultTypeOf() {
    using std::is_same_v;
    if constexpr (std::is_void_v<T>) return ResultType::Void;
    else if constexpr (is_same_v<T, int>) return ResultType::Int;
    else if constexpr (is_same_v<T, unsigned> || is_same_v<T, unsigned short>) return ResultType::UnsignedInt;
    else if constexpr (is_same_v<T, float>) return ResultType::Float;
    else if constexpr (is_same_v<T, double>) return ResultType::Double;
    else if constexpr (is_same_v<T, bool>) return ResultType::Bool;
    else if constexpr (is_same_v<T, const char*>) return ResultType::Text;  // the library's own text
    else if constexpr (is_same_v<T, char*>) return ResultType::NewText;     // a text made for the caller
    else if constexpr (is_same_v<T, std::string>) return ResultType::StringValue;
    else if constexpr (is_same_v<T, int*>) return ResultType::IntArray;
    else if constexpr (is_same_v<T, float*>) return ResultType::FloatArray;
    else if constexpr (is_same_v<T, unsigned*>) return ResultType::UnsignedIntArray;
    else if constexpr (is_same_v<T, KT::Kestrane*>) return ResultType::Kestrane;
    else if constexpr (is_same_v<T, KT::KestraneException*>) return ResultType::KestraneException;
    else if constexpr (is_same_v<T, KT::PeakList*>) return ResultType::PeakList;
    else if constexpr (is_same_v<T, KT::Profile*>) return ResultType::Profile;
    else if constexpr (is_same_v<T, Peak*>) return ResultType::Peak;
    else if constexpr (is_same_v<T, ProfPeak*>) return ResultType::ProfPeak;
    else if constexpr (is_same_v<T, Peak>) return ResultType::PeakValue;
    else static_assert(NotConverted<T>::value, "a result type the bindings do not convert");
}

// A row's call with the kinds of what it calls.
struct Callable {
    // The type-erased entry that a Form keeps; the kinds beside it serve checkedCall while the
    // table is compiled and are not copied into the Form.
    CallFn fn;
    // Entries from paramCount on are zero-filled and carry no meaning, so readers must stop at
    // paramCount.
    ArgType params[kMaxParams];
    int paramCount;
    ResultType result;
};

// Builds the description from a bare type list in which the object pointer, if there is one, is
// the first of A. For int getPixelAt(int, int) of the frame the list is K*, int, int, which gives
// three parameters and the result kind Int.
template <class R, class... A>
constexpr Callable callable(CallFn fn) {
    static_assert(sizeof...(A) <= kMaxParams, "a form has more parameters than kMaxParams");
    return Callable{fn, {argTypeOf<A>()...}, static_cast<int>(sizeof...(A)), resultTypeOf<R>()};
}

// ---- Calls of members and free functions, from their signatures.
template <auto F>
struct Call;

// Matches pointers to non-const member functions and takes class, result and parameters from the
// signature. A const member finds no specialisation and does not compile, so wrapping one needs a
// further specialisation.
template <class C, class R, class... A, R (C::*F)(A...)>
struct Call<F> {
    template <std::size_t... I>
    static void run(const Value* a, Value& r, std::index_sequence<I...>) {
        C* self = static_cast<C*>(a[0].pointer);
        if constexpr (std::is_void_v<R>) {
            (self->*F)(Arg<A>::get(a[I + 1])...);
        } else {
            // The overload of store is chosen by R and so decides which member of Value is
            // written. The void case needs its own branch because a void expression cannot be
            // passed as an argument.
            store(r, (self->*F)(Arg<A>::get(a[I + 1])...));
        }
    }
    static void call(const Value* a, Value& r) { run(a, r, std::index_sequence_for<A...>{}); }
    // The qualification is needed: inside this class the plain name finds this very member and not
    // the template. C* is put in front so that the object counts as the first parameter, as in the
    // rows.
    static constexpr Callable callable() { return KB::callable<R, C*, A...>(&call); }
};

template <class R, class... A, R (*F)(A...)>
struct Call<F> {
    template <std::size_t... I>
    static void run(const Value* a, Value& r, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            F(Arg<A>::get(a[I])...);
        } else {
            store(r, F(Arg<A>::get(a[I])...));
        }
    }
    static void call(const Value* a, Value& r) { run(a, r, std::index_sequence_for<A...>{}); }
    static constexpr Callable callable() { return KB::callable<R, A...>(&call); }
};

// Lets a row write call<&K::getWidth> and get the entry and its kinds in one value. An overloaded
// member needs a static_cast to one signature first, because its bare address names several
// functions.
template <auto F>
constexpr Callable call = Call<F>::callable();

// new T(arguments...)
template <class T, class... A>
struct Construct {
    // The index sequence pairs the types in A with their positions in a. The order in which the
    // values are fetched is unspecified, which does no harm since get() has no side effects on the
    // arguments.
    template <std::size_t... I>
    static void run(const Value* a, Value& r, std::index_sequence<I...>) {
        // If the constructor throws, new releases the memory and the assignment does not take
        // place, so the result holds no pointer to a half-built object.
        r.pointer = new T(Arg<A>::get(a[I])...);
    }
    static void call(const Value* a, Value& r) { run(a, r, std::index_sequence_for<A...>{}); }
};

// A constructor has no address to deduce from, so the row lists its parameter types after T. For
// construct<K, const char*> the kinds are one CharConstPtr and the result Kestrane; the row may
// still say CharPtr because fits() treats texts as one kind.
template <class T, class... A>
constexpr Callable construct = callable<T*, A...>(&Construct<T, A...>::call);

// A record made by new_Peak / new_ProfPeak has every field 0.
template <class T>
void makeRecord(const Value*, Value& r) {
    // The braces do the zeroing. A plain new T would leave the numbers of a record without a
    // constructor undetermined, and a getter could then read garbage.
    r.pointer = new T{};
}
template <class T>
constexpr Callable newRecord = callable<T*>(&makeRecord<T>);

// Pairs with the new in Construct, makeRecord and store. T must be the type the object was created
// with, as the void* does not tell. Deleting null does nothing, which agrees with the NoOp rule of
// the delete rows.
template <class T>
void deleteObject(const Value* a, Value&) {
    delete static_cast<T*>(a[0].pointer);
}
template <class T>
constexpr Callable destroy = callable<void, T*>(&deleteObject<T>);

// Field accessors of the plain records; a null record is left alone by the
// setters (the layers skip the call, this is the second line of defence).
template <auto M>
struct Field;
// Takes the record type and the field type from the member pointer, so read and write follow the
// declaration of the field. A field whose type changes alters the kinds below, and its row stops
// compiling until it is adapted.
template <class S, class T, T S::*M>
struct Field<M> {
    static void read(const Value* a, Value& r) { store(r, static_cast<S*>(a[0].pointer)->*M); }
    static void write(const Value* a, Value&) {
        // The value to store is a[1], since a[0] is the record. The read above has no such null
        // test: a getter has no value to give for a missing record, so its row must refuse null.
        if (S* s = static_cast<S*>(a[0].pointer)) s->*M = Arg<T>::get(a[1]);
    }
    // The getter reports the field type as its result, the setter as its second parameter. For the
    // unsigned intensity of ProfPeak both sides therefore say UnsignedInt.
    static constexpr Callable get = callable<T, S*>(&read);
    static constexpr Callable set = callable<void, S*, T>(&write);
};

// Peak::p, a float [3]: handed out as a float *, set from three floats.
void readPeakVector(const Value* a, Value& r) { r.pointer = static_cast<Peak*>(a[0].pointer)->p; }
// Not expressible through Field, because an array member can be neither assigned nor passed by
// value.
void writePeakVector(const Value* a, Value&) {
    Peak* peak = static_cast<Peak*>(a[0].pointer);
    if (!peak) return;
    // The size is that of the member, three floats, however long the source is. A shorter source
    // would be read past its end, which is why the row gives the parameter the count three.
    std::memcpy(peak->p, a[1].pointer, sizeof peak->p);
}
constexpr Callable peakVectorGet = callable<float*, Peak*>(&readPeakVector);
// Declared with float*, hence kind FloatArray, while the row says FloatArray3 so that messages
// spell 'float [3]'. fits() allows this pairing.
constexpr Callable peakVectorSet = callable<void, Peak*, float*>(&writePeakVector);

// atPos: element a[0] of the array a[1], as the form's result type.
template <class E, class R>
void readElement(const Value* a, Value& r) {
    // The index is used unchecked; the row's positionPlusOne count lets the array length be tested
    // beforehand. The cast to R matters for unsigned elements returned as int: 4294967295 comes
    // out as -1, whereas an unsigned short 65535 keeps its value.
    store(r, static_cast<R>(static_cast<const E*>(a[1].pointer)[a[0].i]));
}
// Lists the position before the array, in the order in which readElement indexes a. Swapping the
// two would have to be done in both places and in the parameter lists.
template <class E, class R>
constexpr Callable elementAt = callable<R, int, E*>(&readElement<E, R>);

// ---- Element counts.
using Count = ElementCount;
// The fields are the rule, the constant n and up to three argument indexes a, b and c. Which of
// them mean something depends on the rule, as elementCount reads them; Fixed uses n alone.
constexpr Count fixed(std::uint32_t n) { return Count{Count::Fixed, n, 0, 0, 0}; }
constexpr Count one = fixed(1);
constexpr Count three = fixed(3);
constexpr Count six = fixed(6);
constexpr Count eight = fixed(8);
// Used by histogram and by radial() without bins. A fixed count must follow the library: if the
// library's array became shorter, the stated length would allow reads past its end.
constexpr Count seventeen = fixed(17);
constexpr Count eighteen = fixed(18);
// atPos reads element pos (args[0]).
constexpr Count positionPlusOne{Count::Position, 0, 0, 0, 0};
// (image, width, height, ...)
constexpr Count areaOfArgs12{Count::Area, 0, 1, 2, 0};
// enlargeImage / reduceImage (original, width, height, zoom, copy)
constexpr Count enlargedCopy{Count::Enlarged, 0, 1, 2, 3};
// Names the same arguments as enlargedCopy, width 1, height 2 and zoom 3; the rule alone decides
// between multiplying and dividing by the zoom.
constexpr Count reducedCopy{Count::Reduced, 0, 1, 2, 3};
// setImage copies width x height of the frame's own size.
constexpr Count selfArea{Count::FrameArea, 0, 0, 0, 0};
// Unlike selfArea, which states how much a caller must supply, this states how much the frame can
// hand out, and it is also limited by the number of pixels held.
constexpr Count framePixels{Count::FramePixels, 0, 0, 0, 0};
// radial(bins) gives bins + 1 ring means.
constexpr Count radialBins{Count::BinsPlusOne, 0, 1, 0, 0};
// This rule and the two after it ask the object in args[0] for its current length. The answer
// holds for that moment, so it must be taken again once the object has changed.
constexpr Count profileLength{Count::ProfileLength, 0, 0, 0, 0};
constexpr Count profilePeaks{Count::ProfilePeaks, 0, 0, 0, 0};
constexpr Count listPeaks{Count::ListPeaks, 0, 0, 0, 0};

// Multiplies but stops at kTooMany instead of wrapping round. The division tests the limit before
// the product is formed, and the test for zero guards that division. A saturated factor stays
// saturated: kTooMany times 2 gives kTooMany again, while times 0 gives 0.
std::uint64_t product(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kTooMany / a) return kTooMany;
    return a * b;
}

// width x height of a buffer.  The scaling and JPEG functions refuse a size
// below 1 themselves before they touch a buffer, so such a size needs none.
std::uint64_t area(int width, int height) {
    // Testing before the casts matters, since -1 cast to 64 bits unsigned would be enormous. 300 x
    // 200 gives 60000, and 100000 x 100000 gives ten thousand million, which an int product could
    // not hold.
    if (width < 1 || height < 1) return 0;
    return product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

// A negative length from the library counts as empty; converted directly it would turn into a huge
// unsigned count and let every position pass.
std::uint64_t nonNegative(int n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n); }

// ---- Rows.
using A = ArgType;
using R = ResultType;
using K = KT::Kestrane;
using PL = KT::PeakList;
using PR = KT::Profile;

// A form under construction: the plain case in one call, the rest chained.
struct Row {
    // The chained functions work on a copy and return it, so they can be used in constant
    // expressions and in any order. Taking .f at the end of a row yields the finished Form.
    Form f;
    constexpr Row owns(Ownership o) const { Row r = *this; r.f.ownership = o; return r; }
    // For results that point into memory an object keeps: sets the ownership, which storage it is
    // and how many elements it has together, so that none of the three can be forgotten.
    constexpr Row storage(Storage s, ElementCount count) const {
        Row r = *this;
        r.f.ownership = Ownership::Storage;
        r.f.storage = s;
        r.f.resultCount = count;
        return r;
    }
    // For arrays the library returns that are not tied to a named Storage; f.storage stays None
    // and the count is still required.
    constexpr Row array(ElementCount count) const {
        Row r = *this;
        r.f.ownership = Ownership::LibraryArray;
        r.f.resultCount = count;
        return r;
    }
    // Adds to the flags already set, whereas owns() and proto() replace the earlier value. Two
    // calls of flags() therefore combine.
    constexpr Row flags(unsigned fl) const { Row r = *this; r.f.flags |= fl; return r; }
    constexpr Row proto(const char* p) const { Row r = *this; r.f.prototype = p; return r; }
};

// Whether a row's parameter kind fits the member's.  Texts are one kind
// (the rows spell them as the messages do, not always with the library's
// own constness), and a float * of the library that the bindings show as
// one float written ('float &', the circle fits) or as three floats
// ('float [3]') fits those kinds.
constexpr bool isText(ArgType type) { return type == ArgType::CharPtr || type == ArgType::CharConstPtr; }
// The relation is one-sided: a row may narrow a library float* to FloatRef or FloatArray3, but a
// row that says FloatArray does not fit a member of another kind. Apart from texts, other kinds
// must be equal, so an Int row over an unsigned parameter is refused.
constexpr bool fits(ArgType row, ArgType member) {
    if (row == member) return true;
    if (isText(row) && isText(member)) return true;
    return member == ArgType::FloatArray && (row == ArgType::FloatRef || row == ArgType::FloatArray3);
}

// A row must take and give what its library member declares; a row that
// does not fails to compile here (the throw is no constant expression).
constexpr CallFn checkedCall(const Param* p, int count, ResultType result, const Callable& c) {
    // Comes first because the loops index p and c.params up to count. Once the counts agree, count
    // is also within kMaxParams, which callable has asserted.
    if (count != c.paramCount) throw "the row's parameters are not those of its library member";
    // A C++ reference or value cannot express a missing object, so handing a null on would
    // dereference it in Arg::get. Any rule but Refuse is therefore turned down for these kinds.
    for (int k = 0; k < count; ++k)
        if (isReferenceOrValue(p[k].type) && p[k].null != NullRule::Refuse) throw "a reference or value has no null";
    // Compares position by position, the object included. Two swapped parameters of the same kind
    // are not noticed here; their order has to be checked by eye against the declaration.
    for (int k = 0; k < count; ++k)
        if (!fits(p[k].type, c.params[k]))
            throw "a parameter kind of the row differs from its library member's";
    // Keeps the layers from reading another member of Value than the one store() wrote, for
    // instance r.i where the library's float went into r.f.
    if (result != c.result) throw "the row's result kind differs from its library member's";
    return c.fn;
}

// N comes from the array itself, so a row cannot state a wrong number of parameters. The Form
// keeps the pointer p, which is why the parameter lists are constants at namespace scope; a
// temporary list would dangle. The third field, true, marks a member.
template <std::size_t N>
constexpr Row method(const char* java, const Param (&p)[N], ResultType result, const Callable& c) {
    return Row{Form{java, nullptr, true, p, static_cast<int>(N), result, Ownership::None, Storage::None, {}, 0,
                    checkedCall(p, static_cast<int>(N), result, c)}};
}
// Same as method() but with the member mark false. The new_ and delete_ rows use it too, although
// a delete row has the object as its parameter.
template <std::size_t N>
constexpr Row function(const char* java, const Param (&p)[N], ResultType result, const Callable& c) {
    return Row{Form{java, nullptr, false, p, static_cast<int>(N), result, Ownership::None, Storage::None, {}, 0,
                    checkedCall(p, static_cast<int>(N), result, c)}};
}
// A separate overload is needed because an array of length zero cannot be passed to the one above.
// The parameter pointer is null here, so readers must go by paramCount.
constexpr Row function(const char* java, ResultType result, const Callable& c) {
    return Row{Form{java, nullptr, false, nullptr, 0, result, Ownership::None, Storage::None, {}, 0,
                    checkedCall(nullptr, 0, result, c)}};
}

constexpr unsigned kFiles = kUsesFiles;
constexpr unsigned kReplaces = kReplacesStorage;

// ---- The rows, one section per class: the parameter lists of a section
// (named after the rows that take them) and then its rows.  A row is
// built by method(...) or function(...) with the library call, and its
// ownership, storage, flags and prototype chained after it.

// atPos: the binding's own array accessor, one form per element type.
constexpr Param atPosIntParams[] = {{"pos", A::Int}, {"array", A::IntArray, NullRule::Refuse, positionPlusOne}};
// The array needs one element more than the position: reading pos 4 asks for five elements. Null
// is refused since readElement would dereference it.
constexpr Param atPosUIntParams[] = {{"pos", A::Int}, {"array", A::UnsignedIntArray, NullRule::Refuse, positionPlusOne}};
constexpr Param atPosUShortParams[] = {{"pos", A::Int}, {"array", A::UnsignedShortArray, NullRule::Refuse, positionPlusOne}};
constexpr Param atPosFloatParams[] = {{"pos", A::Int}, {"array", A::FloatArray, NullRule::Refuse, positionPlusOne}};

// The array kinds have no common form, so there is one row per element type. The row order is the
// order in which the forms are numbered, and nameOperations stops the build when a suffix does not
// match it.
constexpr Form kAtPosRows[] = {
    function("atPos__SWIG_0", atPosIntParams, R::Int, elementAt<int, int>).flags(kIndexesArray).proto("atPos(int,int *)").f,
    function("atPos__SWIG_1", atPosUIntParams, R::Int, elementAt<unsigned, int>).flags(kIndexesArray).proto("atPos(int,unsigned int *)").f,
    function("atPos__SWIG_2", atPosUShortParams, R::Int, elementAt<unsigned short, int>).flags(kIndexesArray)
        .proto("atPos(int,unsigned short *)")
        .f,
    function("atPos__SWIG_3", atPosFloatParams, R::Float, elementAt<float, float>).flags(kIndexesArray).proto("atPos(int,float *)").f,
};

// KT::Kestrane, the frame.
constexpr Param frameParams[] = {{"self", A::Kestrane}};
// Destroying nothing is allowed, as with delete in C++, whereas the frame's other rows refuse a
// null self.
constexpr Param frameDeleteParams[] = {{"self", A::Kestrane, NullRule::NoOp}};
constexpr Param newFrameParams[] = {{"filename", A::CharPtr, NullRule::Library}};
// Rule Library leaves a null text to the library's own handling instead of refusing it in the
// bindings.
constexpr Param frameConstructorParams[] = {{"self", A::Kestrane}, {"filename", A::CharPtr, NullRule::Library}};
constexpr Param frameXYParams[] = {{"self", A::Kestrane}, {"x", A::Int}, {"y", A::Int}};
constexpr Param frameCutOutParams[] = {{"self", A::Kestrane}, {"rate", A::Double}, {"upleftX", A::Int},
                                       {"upleftY", A::Int},   {"boxW", A::Int},   {"boxH", A::Int}};
// The name of a parameter is printed by usageFormat. The spellings "float", "char *" and "int"
// here and below thus appear in the usage text of the setters, and renaming them changes what
// users see.
constexpr Param frameSetFloatParams[] = {{"self", A::Kestrane}, {"float", A::Float}};
constexpr Param frameSetAxisParams[] = {{"self", A::Kestrane}, {"char *", A::CharPtr, NullRule::Library}};
// The length required of copy comes from the frame in argument 0, not from another argument: a
// frame of 300 x 200 asks for 60000 elements. The size must therefore be right before setImage is
// called.
constexpr Param frameSetImageParams[] = {{"self", A::Kestrane}, {"copy", A::UnsignedIntArray, NullRule::Library, selfArea}};
constexpr Param frameSetSizeParams[] = {{"self", A::Kestrane}, {"int", A::Int}};
constexpr Param frameOtherParams[] = {{"self", A::Kestrane}, {"other", A::Kestrane, NullRule::Library}};
constexpr Param frameLoadParams[] = {{"self", A::Kestrane}, {"fileName", A::CharPtr, NullRule::Library}};
constexpr Param frameImageNameParams[] = {{"self", A::Kestrane}, {"imageName", A::String}};
constexpr Param frameHeaderImageParams[] = {{"self", A::Kestrane}, {"headerFileName", A::String}, {"imageFileName", A::String}};
constexpr Param frameBinsParams[] = {{"self", A::Kestrane}, {"bins", A::Int}};
constexpr Param frameResolutionParams[] = {{"self", A::Kestrane}, {"resolution", A::Float}};
constexpr Param frameRadiusParams[] = {{"self", A::Kestrane}, {"radius", A::Float}};
constexpr Param frameBeamParams[] = {{"self", A::Kestrane}, {"beamX", A::Int}, {"beamY", A::Int}};
constexpr Param jpegNameParams[] = {{"self", A::Kestrane}, {"filename", A::String}};
constexpr Param jpegQualityParams[] = {{"self", A::Kestrane}, {"filename", A::String}, {"quality", A::Int}};
constexpr Param jpegZoomParams[] = {{"self", A::Kestrane}, {"filename", A::String}, {"quality", A::Int}, {"zoom", A::Int}};
constexpr Param jpegAllParams[] = {{"self", A::Kestrane}, {"filename", A::String}, {"quality", A::Int}, {"zoom", A::Int},
                                   {"optmise", A::Bool}};

// Overloads picked by their signature.
using JpegName = void (K::*)(std::string);
using JpegQuality = void (K::*)(std::string, int);
using JpegZoom = void (K::*)(std::string, int, int);
using JpegAll = void (K::*)(std::string, int, int, bool);

// Rows that give up or exchange memory the frame holds carry kReplaces, so that pointers handed
// out earlier can be recognised as outdated; a new row that reallocates needs it too. The two
// texts made for the caller differ in how they are freed: the cut-out getImage is marked
// TextNewArray and autoMask TextMalloc, and releaseResult relies on this mark.
constexpr Form kFrameRows[] = {
    function("new_Kestrane__SWIG_0", R::Kestrane, construct<K>).owns(Ownership::NewObject).proto("KT::Kestrane()").f,
    function("new_Kestrane__SWIG_1", newFrameParams, R::Kestrane, construct<K, const char*>)
        .owns(Ownership::NewObject)
        .flags(kFiles)
        .proto("KT::Kestrane(char *)")
        .f,
    function("delete_Kestrane", frameDeleteParams, R::Void, destroy<K>).owns(Ownership::Destroys).f,
    method("Kestrane_constructor__SWIG_0", frameParams, R::Void, call<static_cast<void (K::*)()>(&K::constructor)>)
        .flags(kReplaces)
        .proto("constructor()")
        .f,
    method("Kestrane_constructor__SWIG_1", frameConstructorParams, R::Void,
           call<static_cast<void (K::*)(const char*)>(&K::constructor)>)
        .flags(kReplaces | kFiles)
        .proto("constructor(char *)")
        .f,
    method("Kestrane_destructor", frameParams, R::Void, call<&K::destructor>).flags(kReplaces).f,
    method("Kestrane_getWidth", frameParams, R::Int, call<&K::getWidth>).f,
    method("Kestrane_getHeight", frameParams, R::Int, call<&K::getHeight>).f,
    method("Kestrane_getBeamX", frameParams, R::Float, call<&K::getBeamX>).f,
    method("Kestrane_getBeamY", frameParams, R::Float, call<&K::getBeamY>).f,
    method("Kestrane_getWavelength", frameParams, R::Float, call<&K::getWavelength>).f,
    method("Kestrane_getDistance", frameParams, R::Float, call<&K::getDistance>).f,
    method("Kestrane_getTwoTheta", frameParams, R::Float, call<&K::getTwoTheta>).f,
    method("Kestrane_getOscStart", frameParams, R::Float, call<&K::getOscStart>).f,
    method("Kestrane_getOscEnd", frameParams, R::Float, call<&K::getOscEnd>).f,
    method("Kestrane_getPixelX", frameParams, R::Float, call<&K::getPixelX>).f,
    method("Kestrane_getPixelY", frameParams, R::Float, call<&K::getPixelY>).f,
    method("Kestrane_getExposureTime", frameParams, R::Float, call<&K::getExposureTime>).f,
    method("Kestrane_getR", frameParams, R::FloatArray, call<&K::getR>).storage(Storage::FrameR, three).f,
    method("Kestrane_getS", frameParams, R::FloatArray, call<&K::getS>).storage(Storage::FrameS, three).f,
    method("Kestrane_getP", frameParams, R::FloatArray, call<&K::getP>).storage(Storage::FrameP, three).f,
    method("Kestrane_getWarning", frameParams, R::Bool, call<&K::getWarning>).f,
    method("Kestrane_getMessage", frameParams, R::Text, call<&K::getMessage>).f,
    method("Kestrane_getDate", frameParams, R::Text, call<&K::getDate>).f,
    method("Kestrane_getSerialNo", frameParams, R::Text, call<&K::getSerialNo>).f,
    method("Kestrane_getFormat", frameParams, R::Text, call<&K::getFormat>).f,
    method("Kestrane_getManufacturer", frameParams, R::Text, call<&K::getManufacturer>).f,
    method("Kestrane_getFilename", frameParams, R::Text, call<&K::getFilename>).f,
    method("Kestrane_getOscAxis", frameParams, R::Text, call<&K::getOscAxis>).f,
    method("Kestrane_getPixelAt", frameXYParams, R::Int, call<&K::getPixelAt>).f,
    method("Kestrane_getImage__SWIG_0", frameParams, R::UnsignedIntArray,
           call<static_cast<unsigned int* (K::*)()>(&K::getImage)>)
        .storage(Storage::FramePixels, framePixels)
        .proto("getImage()")
        .f,
    method("Kestrane_getImage__SWIG_1", frameCutOutParams, R::NewText,
           call<static_cast<char* (K::*)(double, int, int, int, int)>(&K::getImage)>)
        .owns(Ownership::TextNewArray)
        .flags(kFiles)
        .proto("getImage(double,int,int,int,int)")
        .f,
    method("Kestrane_setBeamX", frameSetFloatParams, R::Void, call<&K::setBeamX>).f,
    method("Kestrane_setBeamY", frameSetFloatParams, R::Void, call<&K::setBeamY>).f,
    method("Kestrane_setWavelength", frameSetFloatParams, R::Void, call<&K::setWavelength>).f,
    method("Kestrane_setDistance", frameSetFloatParams, R::Void, call<&K::setDistance>).f,
    method("Kestrane_setTwoTheta", frameSetFloatParams, R::Void, call<&K::setTwoTheta>).f,
    method("Kestrane_setOscStart", frameSetFloatParams, R::Void, call<&K::setOscStart>).f,
    method("Kestrane_setOscEnd", frameSetFloatParams, R::Void, call<&K::setOscEnd>).f,
    method("Kestrane_setOscAxis", frameSetAxisParams, R::Void, call<&K::setOscAxis>).f,
    method("Kestrane_setPixelX", frameSetFloatParams, R::Void, call<&K::setPixelX>).f,
    method("Kestrane_setPixelY", frameSetFloatParams, R::Void, call<&K::setPixelY>).f,
    method("Kestrane_setExposureTime", frameSetFloatParams, R::Void, call<&K::setExposureTime>).f,
    method("Kestrane_setImage", frameSetImageParams, R::Void, call<&K::setImage>).flags(kReplaces).f,
    method("Kestrane_setWidth", frameSetSizeParams, R::Void, call<&K::setWidth>).f,
    method("Kestrane_setHeight", frameSetSizeParams, R::Void, call<&K::setHeight>).f,
    method("Kestrane_isOriginalImg", frameParams, R::Bool, call<&K::isOriginalImg>).f,
    method("Kestrane_min", frameOtherParams, R::Void, call<&K::min>).f,
    method("Kestrane_max", frameOtherParams, R::Void, call<&K::max>).f,
    method("Kestrane_diff", frameOtherParams, R::Void, call<&K::diff>).f,
    method("Kestrane_sum", frameOtherParams, R::Void, call<&K::sum>).f,
    method("Kestrane_load", frameLoadParams, R::Void, call<&K::load>).flags(kReplaces | kFiles).f,
    method("Kestrane_loadHeader", frameLoadParams, R::Void, call<&K::loadHeader>).flags(kReplaces | kFiles).f,
    method("Kestrane_loadCompressed__SWIG_0", frameImageNameParams, R::Void,
           call<static_cast<void (K::*)(std::string)>(&K::loadCompressed)>)
        .flags(kReplaces | kFiles)
        .proto("loadCompressed(string)")
        .f,
    method("Kestrane_loadCompressed__SWIG_1", frameHeaderImageParams, R::Void,
           call<static_cast<void (K::*)(std::string, std::string)>(&K::loadCompressed)>)
        .flags(kReplaces | kFiles)
        .proto("loadCompressed(string,string)")
        .f,
    method("Kestrane_loadCompressedImage", frameImageNameParams, R::Void, call<&K::loadCompressedImage>)
        .flags(kReplaces | kFiles)
        .f,
    method("Kestrane_regenerateHeader", frameParams, R::Void, call<&K::regenerateHeader>).f,
    method("Kestrane_histogram", frameParams, R::IntArray, call<&K::histogram>).array(seventeen).f,
    method("Kestrane_radial__SWIG_0", frameParams, R::FloatArray, call<static_cast<float* (K::*)()>(&K::radial)>)
        .array(seventeen)
        .proto("radial()")
        .f,
    method("Kestrane_radial__SWIG_1", frameBinsParams, R::FloatArray, call<static_cast<float* (K::*)(int)>(&K::radial)>)
        .array(radialBins)
        .proto("radial(int)")
        .f,
    method("Kestrane_asymmetry", frameParams, R::FloatArray, call<&K::asymmetry>).array(eighteen).f,
    method("Kestrane_corner", frameParams, R::Int, call<&K::corner>).f,
    method("Kestrane_gain", frameParams, R::Double, call<&K::gain>).f,
    method("Kestrane_gainX", frameParams, R::Int, call<&K::gainX>).f,
    method("Kestrane_gainY", frameParams, R::Int, call<&K::gainY>).f,
    method("Kestrane_resolRingRadius", frameResolutionParams, R::Double, call<&K::resolRingRadius>).f,
    method("Kestrane_resolOnRadius", frameRadiusParams, R::Double, call<&K::resolOnRadius>).f,
    method("Kestrane_autoMask", frameBeamParams, R::NewText, call<&K::autoMask>).owns(Ownership::TextMalloc).f,
    method("Kestrane_jpeg__SWIG_0", jpegNameParams, R::Void, call<static_cast<JpegName>(&K::jpeg)>)
        .flags(kFiles)
        .proto("jpeg(string)")
        .f,
    method("Kestrane_jpeg__SWIG_1", jpegQualityParams, R::Void, call<static_cast<JpegQuality>(&K::jpeg)>)
        .flags(kFiles)
        .proto("jpeg(string,int)")
        .f,
    method("Kestrane_jpeg__SWIG_2", jpegZoomParams, R::Void, call<static_cast<JpegZoom>(&K::jpeg)>)
        .flags(kFiles)
        .proto("jpeg(string,int,int)")
        .f,
    method("Kestrane_jpeg__SWIG_3", jpegAllParams, R::Void, call<static_cast<JpegAll>(&K::jpeg)>)
        .flags(kFiles)
        .proto("jpeg(string,int,int,bool)")
        .f,
};

// KT::KestraneException.
constexpr Param newExceptionParams[] = {{"newMessage", A::String}};
constexpr Param exceptionDeleteParams[] = {{"self", A::KestraneException, NullRule::NoOp}};
// No rule is given, so a null exception object is refused; getMessage would otherwise run on a
// missing object.
constexpr Param exceptionParams[] = {{"self", A::KestraneException}};

// getMessage returns its string by value, so store() puts it into a new std::string and the row
// marks that as NewString. It does not depend on the exception object afterwards.
constexpr Form kExceptionRows[] = {
    function("new_KestraneException__SWIG_0", R::KestraneException, construct<KT::KestraneException>)
        .owns(Ownership::NewObject)
        .proto("KT::KestraneException()")
        .f,
    function("new_KestraneException__SWIG_1", newExceptionParams, R::KestraneException,
             construct<KT::KestraneException, std::string>)
        .owns(Ownership::NewObject)
        .proto("KT::KestraneException(string)")
        .f,
    function("delete_KestraneException", exceptionDeleteParams, R::Void, destroy<KT::KestraneException>)
        .owns(Ownership::Destroys)
        .f,
    method("KestraneException_getMessage", exceptionParams, R::StringValue, call<&KT::KestraneException::getMessage>)
        .owns(Ownership::NewString)
        .f,
};

// The library's free functions.
constexpr Param guessFormatParams[] = {{"file", A::String}};

// The counts refer to width, height and zoom by position, so moving a parameter means changing the
// count constants as well. For 300 x 200 and zoom 2 the original needs 60000 elements and the copy
// 600 x 400 = 240000.
constexpr Param enlargeImageParams[] = {{"original", A::UnsignedIntArray, NullRule::Library, areaOfArgs12},
                                        {"width", A::Int},
                                        {"height", A::Int},
                                        {"zoom", A::Int},
                                        {"copy", A::UnsignedIntArray, NullRule::Library, enlargedCopy}};
// The copy is smaller than the original and each side is rounded down: 300 x 200 with zoom 3 needs
// 100 x 66 = 6600 elements.
constexpr Param reduceImageParams[] = {{"original", A::UnsignedIntArray, NullRule::Library, areaOfArgs12},
                                       {"width", A::Int},
                                       {"height", A::Int},
                                       {"zoom", A::Int},
                                       {"copy", A::UnsignedIntArray, NullRule::Library, reducedCopy}};
// Both buffers have width x height elements, but the original holds unsigned ints and the copy
// unsigned chars. The counts are in elements, not in bytes.
constexpr Param downSampleParams[] = {{"original", A::UnsignedIntArray, NullRule::Library, areaOfArgs12},
                                      {"width", A::Int},
                                      {"height", A::Int},
                                      {"optimise", A::Bool},
                                      {"copy", A::UnsignedCharArray, NullRule::Library, areaOfArgs12}};
constexpr Param invertImageParams[] = {
                                       {"image", A::UnsignedCharArray, NullRule::Library, areaOfArgs12}, {"width", A::Int}, {"height", A::Int}};
constexpr Param writeJpegImageParams[] = {{"image", A::UnsignedIntArray, NullRule::Library, areaOfArgs12},
                                          {"width", A::Int},
                                          {"height", A::Int},
                                          {"quality", A::Int},
                                          {"optimise", A::Bool},
                                          {"filename", A::CharConstPtr, NullRule::Library}};
// byteSwap, isInsideQuad and isInsideTriangle refuse a null array themselves
// ("byteSwap: NULL pointer"); a null float & is the bindings' own refusal.
constexpr Param byteSwap16Params[] = {{"blob", A::UnsignedShortArray, NullRule::Library, one}};
// One element is what can be asked for, since byteSwap takes no length. The two forms have the
// same number of parameters and differ by the element type alone.
constexpr Param byteSwap32Params[] = {{"blob", A::UnsignedIntArray, NullRule::Library, one}};
// The last three are outputs through which the library writes, so each needs room for one float.
// They are refused when null, in contrast to the buffers of the image functions, which go to the
// library.
constexpr Param fitCircleParams[] = {{"x0", A::Float}, {"y0", A::Float}, {"x1", A::Float},
                                     {"y1", A::Float}, {"x2", A::Float}, {"y2", A::Float},
                                     {"x", A::FloatRef, NullRule::Refuse, one},
                                     {"y", A::FloatRef, NullRule::Refuse, one},
                                     {"r", A::FloatRef, NullRule::Refuse, one}};
// The point is a pair of ints after the array, so the count cannot come from an argument and is
// fixed: eight ints for the quad, six for the triangle.
constexpr Param isInsideQuadParams[] = {{"quad", A::IntArray, NullRule::Library, eight}, {"pointX", A::Int}, {"pointY", A::Int}};
constexpr Param isInsideTriangleParams[] = {
                                            {"triangle", A::IntArray, NullRule::Library, six}, {"pointX", A::Int}, {"pointY", A::Int}};

// The five image functions carry kTestsNullBuffers in addition to the Library rule of their
// buffers. byteSwap, isInsideQuad and isInsideTriangle have that rule without the flag, so a new
// row must not take the one for the other.
constexpr Form kFreeFunctionRows[] = {
    function("guessFormat", guessFormatParams, R::StringValue, call<&KT::guessFormat>).owns(Ownership::NewString).flags(kFiles).f,
    function("enlargeImage", enlargeImageParams, R::Void, call<&KT::enlargeImage>).flags(kTestsNullBuffers).f,
    function("reduceImage", reduceImageParams, R::Void, call<&KT::reduceImage>).flags(kTestsNullBuffers).f,
    function("downSample", downSampleParams, R::Void, call<&KT::downSample>).flags(kTestsNullBuffers).f,
    function("invertImage", invertImageParams, R::Void, call<&KT::invertImage>).flags(kTestsNullBuffers).f,
    function("writeJpegImage", writeJpegImageParams, R::Void, call<&KT::writeJpegImage>).flags(kFiles | kTestsNullBuffers).f,
    function("machineBigEndian", R::Bool, call<&KT::machineBigEndian>).f,
    function("byteSwap__SWIG_0", byteSwap16Params, R::Void, call<static_cast<void (*)(unsigned short*)>(&KT::byteSwap)>)
        .proto("KT::byteSwap(unsigned short *)")
        .f,
    function("byteSwap__SWIG_1", byteSwap32Params, R::Void, call<static_cast<void (*)(unsigned int*)>(&KT::byteSwap)>)
        .proto("KT::byteSwap(unsigned int *)")
        .f,
    function("fitCircle", fitCircleParams, R::Int, call<&KT::fitCircle>).f,
    function("isInsideQuad", isInsideQuadParams, R::Bool, call<&KT::isInsideQuad>).f,
    function("isInsideTriangle", isInsideTriangleParams, R::Bool, call<&KT::isInsideTriangle>).f,
};

// Peak, the record of one spot.
constexpr Param peakParams[] = {{"self", A::Peak}};
constexpr Param peakDeleteParams[] = {{"self", A::Peak, NullRule::NoOp}};
// Writing to a null record is skipped, whereas peakParams, used by the getters, refuses it.
constexpr Param peakSetXParams[] = {{"self", A::Peak, NullRule::NoOp}, {"x", A::Float}};
constexpr Param peakSetYParams[] = {{"self", A::Peak, NullRule::NoOp}, {"y", A::Float}};
constexpr Param peakSetThetaParams[] = {{"self", A::Peak, NullRule::NoOp}, {"theta", A::Float}};
constexpr Param peakSetPhiParams[] = {{"self", A::Peak, NullRule::NoOp}, {"phi", A::Float}};
constexpr Param peakSetKappaParams[] = {{"self", A::Peak, NullRule::NoOp}, {"kappa", A::Float}};
// Two rules meet here: a null record makes the call do nothing, but a null vector is an error,
// since memcpy would read three floats from it.
constexpr Param peakSetPParams[] = {{"self", A::Peak, NullRule::NoOp}, {"p", A::FloatArray3, NullRule::Refuse, three}};
constexpr Param peakSetIntensityParams[] = {{"self", A::Peak, NullRule::NoOp}, {"intensity", A::Float}};

// Except for p, the fields are plain floats reached through Field. Peak_p_get gives a pointer into
// the record itself, so writing through it changes the peak, and it becomes invalid with the
// record; hence its Storage mark.
constexpr Form kPeakRows[] = {
    method("Peak_x_set", peakSetXParams, R::Void, Field<&Peak::x>::set).f,
    method("Peak_x_get", peakParams, R::Float, Field<&Peak::x>::get).f,
    method("Peak_y_set", peakSetYParams, R::Void, Field<&Peak::y>::set).f,
    method("Peak_y_get", peakParams, R::Float, Field<&Peak::y>::get).f,
    method("Peak_theta_set", peakSetThetaParams, R::Void, Field<&Peak::theta>::set).f,
    method("Peak_theta_get", peakParams, R::Float, Field<&Peak::theta>::get).f,
    method("Peak_phi_set", peakSetPhiParams, R::Void, Field<&Peak::phi>::set).f,
    method("Peak_phi_get", peakParams, R::Float, Field<&Peak::phi>::get).f,
    method("Peak_kappa_set", peakSetKappaParams, R::Void, Field<&Peak::kappa>::set).f,
    method("Peak_kappa_get", peakParams, R::Float, Field<&Peak::kappa>::get).f,
    method("Peak_p_set", peakSetPParams, R::Void, peakVectorSet).f,
    method("Peak_p_get", peakParams, R::FloatArray, peakVectorGet).storage(Storage::PeakVector, three).f,
    method("Peak_intensity_set", peakSetIntensityParams, R::Void, Field<&Peak::intensity>::set).f,
    method("Peak_intensity_get", peakParams, R::Float, Field<&Peak::intensity>::get).f,
    function("new_Peak", R::Peak, newRecord<Peak>).owns(Ownership::NewObject).f,
    function("delete_Peak", peakDeleteParams, R::Void, destroy<Peak>).owns(Ownership::Destroys).f,
};

// KT::PeakList.
constexpr Param newListFromFrameParams[] = {{"kestrane", A::Kestrane, NullRule::Library}};
// Written without a rule, which compiles because the default is Refuse: checkedCall accepts no
// other for a reference.
constexpr Param newListCopyParams[] = {{"peakList", A::PeakListConstRef}};
constexpr Param listParams[] = {{"self", A::PeakList}};
constexpr Param listDeleteParams[] = {{"self", A::PeakList, NullRule::NoOp}};
constexpr Param listFrameParams[] = {{"self", A::PeakList}, {"kestrane", A::Kestrane, NullRule::Library}};
constexpr Param listCopyParams[] = {{"self", A::PeakList}, {"peakList", A::PeakListConstRef}};
constexpr Param listAddXYParams[] = {{"self", A::PeakList}, {"x", A::Float}, {"y", A::Float}, {"intensity", A::Float}};
// The peak is passed by value, so the list receives a copy and later changes to the host's record
// do not reach it.
constexpr Param listAddPeakParams[] = {{"self", A::PeakList}, {"peak", A::PeakValue}};
constexpr Param listFindMaxParams[] = {
                                       {"self", A::PeakList}, {"kestrane", A::Kestrane, NullRule::Library}, {"maxPeaks", A::Int}};
// The three find forms take 2, 3 and 4 parameters with the object, so the number of arguments
// alone tells them apart. The two-parameter forms of the constructor need the argument's type as
// well.
constexpr Param listFindThresholdParams[] = {{"self", A::PeakList},
                                             {"kestrane", A::Kestrane, NullRule::Library},
                                             {"maxPeaks", A::Int},
                                             {"intensityThreshold", A::Float}};
constexpr Param listGeometryParams[] = {{"self", A::PeakList}, {"distance", A::Float}, {"wavelength", A::Float}};
constexpr Param listOffsetParams[] = {{"self", A::PeakList}, {"offset", A::Int}};
constexpr Param listCircleParams[] = {{"self", A::PeakList},
                                      {"iterations", A::Int},
                                      {"width", A::Float},
                                      {"x", A::FloatRef, NullRule::Refuse, one},
                                      {"y", A::FloatRef, NullRule::Refuse, one},
                                      {"r", A::FloatRef, NullRule::Refuse, one}};
constexpr Param listRingParams[] = {
                                    {"self", A::PeakList}, {"width", A::Float}, {"x", A::Float}, {"y", A::Float}, {"r", A::Float}};

// clear, pop and both remove forms carry kReplaces because records handed out before may no longer
// be in place afterwards. get gives a pointer into the list, while pop returns the peak by value
// and so a new record that outlives the list. getPeaks has as many elements as length() reports.
constexpr Form kPeakListRows[] = {
    function("new_PeakList__SWIG_0", R::PeakList, construct<PL>).owns(Ownership::NewObject).proto("KT::PeakList()").f,
    function("new_PeakList__SWIG_1", newListFromFrameParams, R::PeakList, construct<PL, K*>)
        .owns(Ownership::NewObject)
        .proto("KT::PeakList(KT::Kestrane *)")
        .f,
    function("new_PeakList__SWIG_2", newListCopyParams, R::PeakList, construct<PL, const PL&>)
        .owns(Ownership::NewObject)
        .proto("KT::PeakList(KT::PeakList const &)")
        .f,
    function("delete_PeakList", listDeleteParams, R::Void, destroy<PL>).owns(Ownership::Destroys).f,
    method("PeakList_constructor__SWIG_0", listParams, R::Void, call<static_cast<void (PL::*)()>(&PL::constructor)>)
        .flags(kReplaces)
        .proto("constructor()")
        .f,
    method("PeakList_constructor__SWIG_1", listFrameParams, R::Void,
           call<static_cast<void (PL::*)(K*)>(&PL::constructor)>)
        .flags(kReplaces)
        .proto("constructor(KT::Kestrane *)")
        .f,
    method("PeakList_constructor__SWIG_2", listCopyParams, R::Void,
           call<static_cast<void (PL::*)(const PL&)>(&PL::constructor)>)
        .flags(kReplaces)
        .proto("constructor(KT::PeakList const &)")
        .f,
    method("PeakList_destructor", listParams, R::Void, call<&PL::destructor>).f,
    method("PeakList_length", listParams, R::Int, call<&PL::length>).f,
    method("PeakList_clear", listParams, R::Void, call<&PL::clear>).flags(kReplaces).f,
    method("PeakList_add__SWIG_0", listAddXYParams, R::Void, call<static_cast<void (PL::*)(float, float, float)>(&PL::add)>)
        .proto("add(float,float,float)")
        .f,
    method("PeakList_add__SWIG_1", listAddPeakParams, R::Void, call<static_cast<void (PL::*)(Peak)>(&PL::add)>)
        .proto("add(Peak)")
        .f,
    // find appends: the peaks already in the list keep their records.
    method("PeakList_find__SWIG_0", listFrameParams, R::Void, call<static_cast<void (PL::*)(K*)>(&PL::find)>)
        .proto("find(KT::Kestrane *)")
        .f,
    method("PeakList_find__SWIG_1", listFindMaxParams, R::Void, call<static_cast<void (PL::*)(K*, int)>(&PL::find)>)
        .proto("find(KT::Kestrane *,int)")
        .f,
    method("PeakList_find__SWIG_2", listFindThresholdParams, R::Void, call<static_cast<void (PL::*)(K*, int, float)>(&PL::find)>)
        .proto("find(KT::Kestrane *,int,float)")
        .f,
    method("PeakList_reciprocal", listGeometryParams, R::Void, call<&PL::reciprocal>).f,
    method("PeakList_detector", listGeometryParams, R::Void, call<&PL::detector>).f,
    method("PeakList_get", listOffsetParams, R::Peak, call<&PL::get>).storage(Storage::ListPeak, one).f,
    method("PeakList_pop", listOffsetParams, R::PeakValue, call<&PL::pop>).owns(Ownership::OwnedCopy).flags(kReplaces).f,
    method("PeakList_getPeaks", listParams, R::Peak, call<&PL::getPeaks>).array(listPeaks).f,
    method("PeakList_circle", listCircleParams, R::Int, call<&PL::circle>).f,
    method("PeakList_remove__SWIG_0", listOffsetParams, R::Void, call<static_cast<void (PL::*)(int)>(&PL::remove)>)
        .flags(kReplaces)
        .proto("remove(int)")
        .f,
    method("PeakList_remove__SWIG_1", listRingParams, R::Int,
           call<static_cast<int (PL::*)(float, float, float, float)>(&PL::remove)>)
        .flags(kReplaces)
        .proto("remove(float,float,float,float)")
        .f,
};

// ProfPeak, the record of one peak of a profile.
constexpr Param profPeakParams[] = {{"self", A::ProfPeak}};
constexpr Param profPeakDeleteParams[] = {{"self", A::ProfPeak, NullRule::NoOp}};
constexpr Param profPeakSetPosXParams[] = {{"self", A::ProfPeak, NullRule::NoOp}, {"posX", A::Int}};
constexpr Param profPeakSetPosYParams[] = {{"self", A::ProfPeak, NullRule::NoOp}, {"posY", A::Int}};
constexpr Param profPeakSetIndIntParams[] = {{"self", A::ProfPeak, NullRule::NoOp}, {"indInt", A::Int}};
constexpr Param profPeakSetDistanceParams[] = {{"self", A::ProfPeak, NullRule::NoOp}, {"distFromPrevious", A::Int}};
constexpr Param profPeakSetIntensityParams[] = {{"self", A::ProfPeak, NullRule::NoOp}, {"intensity", A::UnsignedInt}};

// The same pattern as the rows of Peak, with ints in place of floats. intensity is the exception:
// it is unsigned, and its rows say UnsignedInt, without which checkedCall would refuse them.
constexpr Form kProfPeakRows[] = {
    method("ProfPeak_posX_set", profPeakSetPosXParams, R::Void, Field<&ProfPeak::posX>::set).f,
    method("ProfPeak_posX_get", profPeakParams, R::Int, Field<&ProfPeak::posX>::get).f,
    method("ProfPeak_posY_set", profPeakSetPosYParams, R::Void, Field<&ProfPeak::posY>::set).f,
    method("ProfPeak_posY_get", profPeakParams, R::Int, Field<&ProfPeak::posY>::get).f,
    method("ProfPeak_indInt_set", profPeakSetIndIntParams, R::Void, Field<&ProfPeak::indInt>::set).f,
    method("ProfPeak_indInt_get", profPeakParams, R::Int, Field<&ProfPeak::indInt>::get).f,
    method("ProfPeak_distFromPrevious_set", profPeakSetDistanceParams, R::Void, Field<&ProfPeak::distFromPrevious>::set).f,
    method("ProfPeak_distFromPrevious_get", profPeakParams, R::Int, Field<&ProfPeak::distFromPrevious>::get).f,
    method("ProfPeak_intensity_set", profPeakSetIntensityParams, R::Void, Field<&ProfPeak::intensity>::set).f,
    method("ProfPeak_intensity_get", profPeakParams, R::UnsignedInt, Field<&ProfPeak::intensity>::get).f,
    function("new_ProfPeak", R::ProfPeak, newRecord<ProfPeak>).owns(Ownership::NewObject).f,
    function("delete_ProfPeak", profPeakDeleteParams, R::Void, destroy<ProfPeak>).owns(Ownership::Destroys).f,
};

// KT::Profile.
constexpr Param newProfileParams[] = {{"kestrane", A::Kestrane, NullRule::Library},
                                      {"fromX", A::Int},
                                      {"fromY", A::Int},
                                      {"toX", A::Int},
                                      {"toY", A::Int}};
constexpr Param profileParams[] = {{"self", A::Profile}};
constexpr Param profileDeleteParams[] = {{"self", A::Profile, NullRule::NoOp}};
// Shared by the second constructor form and loadProfile, which take the same line. A change to
// either signature in the library needs a separate list for the other.
constexpr Param profileLineParams[] = {{"self", A::Profile},
                                       {"kestrane", A::Kestrane, NullRule::Library},
                                       {"fromX", A::Int},
                                       {"fromY", A::Int},
                                       {"toX", A::Int},
                                       {"toY", A::Int}};
constexpr Param profileOffsetParams[] = {{"self", A::Profile}, {"offset", A::Int}};

// get points to one record in the profile's storage and getIntensities to getLength() values
// there, while getPeaks returns a library array of getNPeaks() records. The constructor forms and
// loadProfile fill the profile anew and so carry kReplaces.
constexpr Form kProfileRows[] = {
    function("new_Profile__SWIG_0", R::Profile, construct<PR>).owns(Ownership::NewObject).proto("KT::Profile()").f,
    function("new_Profile__SWIG_1", newProfileParams, R::Profile, construct<PR, K*, int, int, int, int>)
        .owns(Ownership::NewObject)
        .proto("KT::Profile(KT::Kestrane *,int,int,int,int)")
        .f,
    function("delete_Profile", profileDeleteParams, R::Void, destroy<PR>).owns(Ownership::Destroys).f,
    method("Profile_constructor__SWIG_0", profileParams, R::Void, call<static_cast<void (PR::*)()>(&PR::constructor)>)
        .flags(kReplaces)
        .proto("constructor()")
        .f,
    method("Profile_constructor__SWIG_1", profileLineParams, R::Void,
           call<static_cast<void (PR::*)(K*, int, int, int, int)>(&PR::constructor)>)
        .flags(kReplaces)
        .proto("constructor(KT::Kestrane *,int,int,int,int)")
        .f,
    method("Profile_destructor", profileParams, R::Void, call<&PR::destructor>).f,
    method("Profile_getNPeaks", profileParams, R::Int, call<&PR::getNPeaks>).f,
    method("Profile_getLength", profileParams, R::Int, call<&PR::getLength>).f,
    method("Profile_getMax", profileParams, R::UnsignedInt, call<&PR::getMax>).f,
    method("Profile_loadProfile", profileLineParams, R::Void, call<&PR::loadProfile>).flags(kReplaces).f,
    method("Profile_get", profileOffsetParams, R::ProfPeak, call<&PR::get>).storage(Storage::ProfilePeak, one).f,
    method("Profile_getPeaks", profileParams, R::ProfPeak, call<&PR::getPeaks>).array(profilePeaks).f,
    method("Profile_getIntensities", profileParams, R::UnsignedIntArray, call<&PR::getIntensities>)
        .storage(Storage::ProfileIntensities, profileLength)
        .f,
};

// The sections in table order.
struct Section {
    // The row arrays have different lengths and so different types; a pointer and a count let one
    // loop run over them.
    const Form* rows;
    int count;
};
template <std::size_t N>
constexpr Section section(const Form (&rows)[N]) {
    return Section{rows, static_cast<int>(N)};
}
// Rows take part in the table through this list, so a new section has to be entered here. The
// order fixes the positions in formTable() and operationTable(), and with them what
// lastOperationOf returns.
constexpr Section kSections[] = {section(kAtPosRows),      section(kFrameRows),  section(kExceptionRows),
                                 section(kFreeFunctionRows), section(kPeakRows),   section(kPeakListRows),
                                 section(kProfPeakRows),     section(kProfileRows)};

constexpr int countRows() {
    int n = 0;
    for (const Section& part : kSections) n += part.count;
    return n;
}
// Has to be known before the table is built, because it is the length of the array in FormArray.
constexpr int kFormCount = countRows();

// The rows with the flags that follow from their parameters and results,
// so that a call can skip what its form does not need.
struct FormArray {
    // Wrapped in a struct because a function cannot return a bare array but can return a struct
    // holding one.
    Form forms[kFormCount];
};

// Copies the rows into one contiguous table and adds the derived flags to the copies. The section
// arrays keep their original flags, so code that needs the derived ones must go through kForms.
constexpr FormArray deriveFlags() {
    FormArray table{};
    int i = 0;
    for (const Section& part : kSections)
        for (int r = 0; r < part.count; ++r) table.forms[i++] = part.rows[r];
    for (Form& f : table.forms) {
        for (int k = 0; k < f.paramCount; ++k) {
            // A single parameter with an element count is enough; forms without one can skip the
            // length checks.
            if (f.params[k].elements) f.flags |= kHasArrays;
            if (f.params[k].null == NullRule::NoOp) f.flags |= kHasNoOp;
        }
        // A returned pointer needs recording when the row says whose it is. Kestrane_getWidth
        // gives an Int and records nothing, while Kestrane_getImage__SWIG_0 points into the frame
        // and does.
        const bool recordsResult = isPointerResult(f.result) && f.ownership != Ownership::None;
        // Destroying an object or replacing its storage changes the records as well, even when the
        // result is void: Kestrane_load gets the flag through kReplacesStorage, delete_Kestrane
        // through its ownership.
        if (recordsResult || f.ownership == Ownership::Destroys || (f.flags & kReplacesStorage)) f.flags |= kRecords;
    }
    return table;
}

constexpr FormArray kFormArray = deriveFlags();
// Points into the finished constant, so a Form reference taken from it stays valid for the whole
// run and can be identified by its address.
constexpr const Form* kForms = kFormArray.forms;

// The operations follow from the rows: consecutive forms whose Java names
// differ only by their "__SWIG_<n>" suffix are the forms of one operation,
// numbered from 0 in row order; a form without the suffix is an operation
// of its own.
constexpr char kFormSuffix[] = "__SWIG_";
// Leaves out the terminating zero, which sizeof counts, giving 7.
constexpr std::size_t kFormSuffixLength = sizeof kFormSuffix - 1;

// Written out because std::strlen cannot be relied on in constant expressions.
constexpr std::size_t textLength(const char* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Where the "__SWIG_" suffix starts, or the length of a name without one.
constexpr std::size_t operationNameLength(const char* javaName) {
    // Tries each position from the left; the loop bound keeps the comparison inside the text. In
    // "Kestrane_jpeg__SWIG_2" the suffix starts at 13, the length of "Kestrane_jpeg", and
    // "Kestrane_load" gives its full length.
    const std::size_t n = textLength(javaName);
    for (std::size_t i = 0; i + kFormSuffixLength <= n; ++i) {
        std::size_t k = 0;
        while (k < kFormSuffixLength && javaName[i + k] == kFormSuffix[k]) ++k;
        if (k == kFormSuffixLength) return i;
    }
    return n;
}

// The form number after the suffix (-1 without one).
constexpr int formNumber(const char* javaName) {
    // For a name without the suffix this is the position of the terminating zero, which the next
    // line recognises.
    const std::size_t at = operationNameLength(javaName);
    if (javaName[at] == '\0') return -1;
    int number = 0;
    for (const char* c = javaName + at + kFormSuffixLength; *c; ++c) {
        // Evaluated while the table is compiled, so a mistyped suffix breaks the build instead of
        // becoming an odd operation name.
        if (*c < '0' || *c > '9') throw "a form suffix is __SWIG_ and a number";
        number = number * 10 + (*c - '0');
    }
    return number;
}

constexpr bool sameOperation(const char* a, const char* b) {
    const std::size_t n = operationNameLength(a);
    // Comparing the lengths first keeps a name from matching its own beginning: "PeakList_get" has
    // 12 characters and "PeakList_getPeaks" 17, so they are two operations.
    if (operationNameLength(b) != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Looks at the row just above and no further, so the forms of one operation must stand next to
// each other. A form placed elsewhere would open a second operation of the same name, and its
// number would fail the check in nameOperations.
constexpr bool startsOperation(int row) {
    return row == 0 || !sameOperation(kForms[row - 1].javaName, kForms[row].javaName);
}

constexpr int countOperations() {
    int n = 0;
    for (int i = 0; i < kFormCount; ++i) n += startsOperation(i) ? 1 : 0;
    return n;
}
constexpr int kOperationCount = countOperations();
// Makes the build fail as soon as the operations outgrow the limit, before code that sizes its
// arrays by kMaxOperations could run over.
static_assert(kOperationCount <= kMaxOperations, "raise kMaxOperations for the new operations");

// The operations' names (the Java names without the suffix), first forms
// and form counts, checking the numbering on the way.
constexpr std::size_t kLongestName = 40;
struct OperationNames {
    // Zero-filled at the start, and a name is shorter than kLongestName, so each copied name ends
    // with a zero. Operation::name points into this array, which is why it is kept as a constant
    // at namespace scope.
    char text[kOperationCount][kLongestName];
    int first[kOperationCount];
    // Counts up while the rows are read, so during the pass it is also the number expected for the
    // next form of the operation.
    int forms[kOperationCount];
};

// Goes through the rows once, opening a new entry at each first form. op starts at -1 and becomes
// 0 at row 0, which startsOperation accepts unconditionally, so names is not indexed with -1.
constexpr OperationNames nameOperations() {
    OperationNames names{};
    int op = -1;
    for (int i = 0; i < kFormCount; ++i) {
        const char* javaName = kForms[i].javaName;
        if (startsOperation(i)) {
            ++op;
            const std::size_t n = operationNameLength(javaName);
            // Refuses 40 characters as well, because one place is needed for the terminating zero.
            if (n >= kLongestName) throw "an operation name is longer than kLongestName";
            for (std::size_t k = 0; k < n; ++k) names.text[op][k] = javaName[k];
            names.first[op] = i;
        }
        // A form that both starts an operation and is followed by the start of another, or by the
        // end of the table, stands alone and must give -1. Otherwise the number must equal the
        // forms counted so far: the three PeakList constructor rows have to carry 0, 1 and 2.
        const int number = formNumber(javaName);
        if (number != (startsOperation(i) && (i + 1 == kFormCount || startsOperation(i + 1)) ? -1 : names.forms[op]))
            throw "the forms of an overloaded operation are numbered from 0, a single form has no number";
        // Raised after the check, so that the first form is compared with 0.
        ++names.forms[op];
    }
    return names;
}
constexpr OperationNames kOperationNames = nameOperations();

struct OperationArray {
    Operation ops[kOperationCount];
};

// Stores pointers into kOperationNames and kForms instead of copies. Since the forms of an
// operation are consecutive, the first one and the number describe them completely.
constexpr OperationArray buildOperations() {
    OperationArray table{};
    for (int i = 0; i < kOperationCount; ++i)
        table.ops[i] = Operation{kOperationNames.text[i], kForms + kOperationNames.first[i], kOperationNames.forms[i]};
    return table;
}

constexpr OperationArray kOperations = buildOperations();

}  // namespace

// Evaluates a count rule on converted arguments and gives the number of elements that a buffer
// must have or a result has. The rules that ask an object need it alive in args[0]; except for
// FrameArea they do not test it for null.
std::uint64_t elementCount(const ElementCount& count, const Value* args) {
    switch (count.rule) {
    case Count::None: return 0;
    case Count::Fixed: return count.n;
    case Count::Position: {
        const int pos = args[count.a].i;
        // A negative position gives kTooMany, so that it fails the length check instead of passing
        // as a small count. Widening before adding 1 keeps the largest int from overflowing;
        // position 4 gives 5.
        return pos < 0 ? kTooMany : static_cast<std::uint64_t>(pos) + 1;
    }
    case Count::BinsPlusOne: {
        const int bins = args[count.a].i;
        // Negative bins describe no elements, so the result is empty rather than an error here; 16
        // bins give 17.
        return bins < 0 ? 0 : static_cast<std::uint64_t>(bins) + 1;
    }
    case Count::Area: return area(args[count.a].i, args[count.b].i);
    case Count::Enlarged:
    case Count::Reduced: {
        const int width = args[count.a].i, height = args[count.b].i, zoom = args[count.c].i;
        // A zoom of 1 or less is counted as a copy of equal size. This also keeps zero and
        // negative zooms away from the divisions and multiplications below.
        if (zoom <= 1) return area(width, height);
        // Stops negative sizes before the casts, where they would become enormous; area() would do
        // this for the reduced case but product() does not.
        if (width < 1 || height < 1) return 0;
        // Integer division drops the remainder, and a zoom larger than a side leaves 0 there and
        // so no elements.
        if (count.rule == Count::Reduced) return area(width / zoom, height / zoom);
        // The sides are enlarged in 64 bits and each product saturates, so an extreme zoom ends at
        // kTooMany and not in a small wrapped number that a short buffer would satisfy.
        return product(product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(zoom)),
                       product(static_cast<std::uint64_t>(height), static_cast<std::uint64_t>(zoom)));
    }
    case Count::FrameArea: {
        KT::Kestrane* frame = static_cast<KT::Kestrane*>(args[0].pointer);
        // Without a frame there is no size to demand, so the buffer is asked for nothing.
        return frame ? area(frame->getWidth(), frame->getHeight()) : 0;
    }
    case Count::FramePixels: {
        KT::Kestrane* frame = static_cast<KT::Kestrane*>(args[0].pointer);
        const std::uint64_t size = area(frame->getWidth(), frame->getHeight());
        const std::uint64_t held = frame->getImageCount();
        // The stated size can be larger than what is held, so the smaller one counts: a frame of
        // 300 x 200 that holds 100 pixels gives 100. Using the size alone would let readers run
        // past the pixels.
        return size < held ? size : held;
    }
    case Count::ProfileLength: return nonNegative(static_cast<KT::Profile*>(args[0].pointer)->getLength());
    case Count::ProfilePeaks: return nonNegative(static_cast<KT::Profile*>(args[0].pointer)->getNPeaks());
    case Count::ListPeaks: return nonNegative(static_cast<KT::PeakList*>(args[0].pointer)->length());
    }
    // Reached for a rule value outside the enumerators handled above; it then counts as no
    // elements.
    return 0;
}

// The tables are constants, so the pointers need no release and stay valid; each goes with its
// count function, as no end mark follows the last entry.
const Operation* operationTable() { return kOperations.ops; }
int operationCount() { return kOperationCount; }
const Form* formTable() { return kForms; }
int formCount() { return kFormCount; }

// Compares whole operation names in table order. "Kestrane_jpeg" is found, but
// "Kestrane_jpeg__SWIG_0" is the name of a form and gives null, as does a null name.
const Operation* findOperation(const char* name) {
    if (!name) return nullptr;
    for (const Operation& op : kOperations.ops)
        if (std::strcmp(op.name, name) == 0) return &op;
    return nullptr;
}

// Finds the operation by the address of the form, so the argument must be an entry of formTable().
// A copy of a Form lies outside the ranges and gives null.
const Operation* operationOf(const Form& form) {
    for (const Operation& op : kOperations.ops)
        if (&form >= op.forms && &form < op.forms + op.formCount) return &op;
    return nullptr;
}

// Walks the whole table and keeps overwriting the match, so the latest in table order remains: for
// "Peak" this is delete_Peak, which stands after the field accessors. The class name must not be
// null, and an unknown one gives null.
const Operation* lastOperationOf(const char* className) {
    const std::string cls = className;
    const Operation* last = nullptr;
    for (const Operation& op : kOperations.ops) {
        const std::string name = op.name;
        // The underscore belongs to the compared prefix, so "Peak" matches Peak_x_get but not
        // PeakList_get. The new_ and delete_ names are compared whole for the same reason.
        if (name == "new_" + cls || name == "delete_" + cls || name.compare(0, cls.size() + 1, cls + "_") == 0)
            last = &op;
    }
    return last;
}

// Writes one 'o' per parameter, a colon, the operation name and the parameter names, each followed
// by a space. getPixelAt gives "ooo:Kestrane_getPixelAt self x y " with the space at the end kept.
std::string usageFormat(const Operation& op, const Form& form) {
    std::string text(static_cast<std::size_t>(form.paramCount), 'o');
    text += ':';
    text += op.name;
    text += ' ';
    for (int i = 0; i < form.paramCount; ++i) {
        text += form.params[i].name;
        text += ' ';
    }
    return text;
}

std::string usageText(const Operation& op, const Form& form) {
    // Cuts off the letters, one per parameter, and so starts with the colon: ":Kestrane_getPixelAt
    // self x y ".
    return usageFormat(op, form).substr(static_cast<std::size_t>(form.paramCount));
}

// Collects the forms that take this many arguments, in trial order, up to four. atPos with two
// arguments yields its four forms, PeakList_constructor with two yields the frame and the copy
// form, and a number that fits no form leaves the count at 0.
OverloadGroup overloadGroup(const Operation& op, int argCount) {
    OverloadGroup group{};
    for (int i = 0; i < op.formCount && group.count < 4; ++i)
        if (op.forms[i].paramCount == argCount) group.forms[group.count++] = &op.forms[i];
    return group;
}

// To be called once the host has copied the text. Results of other kinds, such as the library's
// own texts, are left untouched, since freeing those would destroy memory still in use.
void releaseResult(const Form& form, Value& result) {
    if (form.result != ResultType::NewText) return;
    char* text = const_cast<char*>(result.text);
    // The release must match the allocation, because mixing free with new[] is undefined. Anything
    // not marked TextMalloc is taken as made by new[]; a null text is harmless either way.
    if (form.ownership == Ownership::TextMalloc)
        std::free(text);
    else
        delete[] text;
    // Makes a second call on the same result harmless, as both ways of freeing accept null.
    result.text = nullptr;
}

// ---- Types.

const char* typeSpelling(ArgType type) {
    // These spellings appear in the error messages built by argumentMessage, so they are part of
    // what scripts may compare. There is no default branch, which lets compilers warn when a new
    // ArgType is missing here.
    switch (type) {
    case ArgType::Int: return "int";
    case ArgType::UnsignedInt: return "unsigned int";
    case ArgType::Float: return "float";
    case ArgType::Double: return "double";
    case ArgType::Bool: return "bool";
    case ArgType::CharPtr: return "char *";
    case ArgType::CharConstPtr: return "char const *";
    case ArgType::String: return "string";
    case ArgType::Kestrane: return "KT::Kestrane *";
    case ArgType::KestraneException: return "KT::KestraneException *";
    case ArgType::PeakList: return "KT::PeakList *";
    case ArgType::Profile: return "KT::Profile *";
    case ArgType::Peak: return "Peak *";
    case ArgType::ProfPeak: return "ProfPeak *";
    case ArgType::PeakListConstRef: return "KT::PeakList const &";
    case ArgType::PeakValue: return "Peak";
    case ArgType::FloatRef: return "float &";
    case ArgType::FloatArray3: return "float [3]";
    case ArgType::IntArray: return "int *";
    case ArgType::FloatArray: return "float *";
    case ArgType::UnsignedIntArray: return "unsigned int *";
    case ArgType::UnsignedShortArray: return "unsigned short *";
    case ArgType::UnsignedCharArray: return "unsigned char *";
    }
    return "";
}


// Reference and value kinds share the class of their pointer kind, as the host wraps the same
// object. Numbers, texts, strings and arrays have no class in this table and give null, which
// callers must test before using the name.
const char* javaClassName(ArgType type) {
    switch (type) {
    case ArgType::Kestrane: return "Kestrane";
    case ArgType::KestraneException: return "KestraneException";
    case ArgType::PeakList:
    case ArgType::PeakListConstRef: return "PeakList";
    case ArgType::Profile: return "Profile";
    case ArgType::Peak:
    case ArgType::PeakValue: return "Peak";
    case ArgType::ProfPeak: return "ProfPeak";
    default: return nullptr;
    }
}


}  // namespace KB
