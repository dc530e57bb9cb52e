// The registry of the objects and arrays a binding handed out: whether a
// handle still stands for a live object, and how many elements an array
// handle holds.  One registry per shared library (registry()), shared by all
// its interpreters; single-threaded like the hosts that drive it.
//
// How a language layer uses it, around each form (see operations.h):
//   1. While converting, after each handle argument:
//        Problem p = registry().checkHandle(form, i, args[i]);
//      p.kind != Problem::None: report problemKind(p) with
//      problemMessage(op, form, p, args) and stop.  (A null handle of a
//      Refuse parameter comes out here as Problem::Null.)
//   2. After all arguments: registry().checkArrays(form, args), reported the
//      same way (atPos: IndexError; other arrays: ValueError).
//   3. Inside the try block: registry().run(form, args, result).  It does
//      nothing for a null self of a field setter or delete_ form
//      (skipsCall), notes that the form may replace storage of its object
//      before the call (so a call that fails halfway still ends the old
//      handles), calls the library, and records what the form handed out
//      or destroyed.  Then convert `result` and releaseResult(form, result).
//   4. When the host destroys an object by itself (a Tcl object command that
//      owns it): destroyObject(typeIndex, address).
// Addresses the registry never saw (another module's) are Lifetime::Unknown
// and pass unchanged.  An address it knows under another type, or one that
// lies inside an object or array it handed out, is known with its true type:
// a handle that names it under a type that the type check would not accept
// from that one (a handle whose type name a script changed) is
// Lifetime::OtherType, refused as a failed conversion.  A lookup costs one
// hash lookup; an address with no record under the type asked for costs a
// few more and one search of the address ranges.
#ifndef KESTRANE_BINDINGS_COMMON_REGISTRY_H
#define KESTRANE_BINDINGS_COMMON_REGISTRY_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bindings/common/operations.h"

namespace KB {

enum class Lifetime : std::uint8_t {
    Unknown,  // never handed out by this binding
    Live,
    Deleted,  // destroyed, or storage its owner no longer holds
    // Known as a type that the one asked for does not accept: the address
    // of a live object or array of another type, a place inside one that
    // is not an element of the type asked for, or an ended handle of
    // another type.
    OtherType,
};

struct Lookup {
    Lifetime lifetime;
    std::uint64_t elements;  // of an array; 1 for an object
    bool ownObject;          // an object of its own (not storage of another, not a library array)
    bool inStorage;          // storage inside another object
};

// What is wrong with an argument.
struct Problem {
    enum Kind : std::uint8_t {
        None,
        Null,         // a null handle the operation cannot take
        Deleted,      // its object was destroyed
        Stale,        // storage its owner freed or replaced (or the owner was destroyed)
        TooShort,     // an array with fewer elements than the operation uses
        OutOfRange,   // atPos: a position outside the array
        NotOwnObject, // delete_ of a record held by another object or of a library array
        WrongType,    // the address is known as something of another type (Lifetime::OtherType)
    };
    Kind kind;
    int argument;             // 0-based index into the form's parameters
    std::uint64_t needed;     // TooShort / OutOfRange: elements the operation uses (kTooMany: more than any)
    std::uint64_t available;  // elements the array holds
};

// kValueError; kIndexError for OutOfRange, kTypeError for WrongType (errors.h).
int problemKind(const Problem& problem);
// "in method 'Kestrane_getWidth', argument 1 of type 'KT::Kestrane *' was deleted" and the like.
std::string problemMessage(const Operation& op, const Form& form, const Problem& problem, const Value* args);

class Registry {
public:
    // A whole object or array the binding made or handed out; replaces any
    // record of that address and type.
    void recordObject(const void* address, int typeIndex, std::uint64_t elements, bool ownObject = true);
    // A handle into storage of the owner object (kind as Storage).
    void recordStorage(const void* address, int typeIndex, const void* owner, int ownerType, Storage storage,
                       std::uint64_t elements);
    // The object is gone: it and every handle into its storage are deleted.
    void destroyed(const void* address, int typeIndex);
    // The owner may have freed or replaced storage: handles into it are
    // checked against the owner at their next use.
    void storageChanged(const void* owner, int ownerType);

    Lookup lookup(const void* address, int typeIndex);

    // The table-driven checks and the call (steps 1 to 3 above).
    Problem checkHandle(const Form& form, int argument, const Value& value);
    // Only the WrongType part of checkHandle, for an object of another
    // module, which is otherwise taken as it is: an address seen live here
    // as another type is refused, while one whose record here has ended may
    // have been reused by that module and passes.  Text parameters too,
    // for a `char *` pointer given in place of a text.
    Problem checkOtherType(const Form& form, int argument, const Value& value);
    Problem checkArrays(const Form& form, const Value* args);
    // May throw what the library throws.
    void run(const Form& form, const Value* args, Value& result);

    std::size_t size() const { return records.size(); }
    void clear();

    struct Record;

private:
    // The bookkeeping part of run() after a successful call.
    void afterCall(const Form& form, const Value* args, const Value& result);

    // Open addressing by (address, type): one probe sequence per lookup,
    // records never removed (a destroyed object keeps its record, marked).
    class Table {
    public:
        std::shared_ptr<Record>* find(const void* address, int type) const;
        // The slot of the key, made empty when it is new; valid until the next call.
        std::shared_ptr<Record>& slot(const void* address, int type);
        std::size_t size() const { return used; }
        void clear();

    private:
        struct Entry {
            const void* address = nullptr;  // null: empty (null is never recorded)
            int type = 0;
            std::shared_ptr<Record> record;
        };
        std::size_t indexOf(const void* address, int type) const;
        void grow();
        std::vector<Entry> entries;
        std::size_t used = 0;
    };

    std::shared_ptr<Record> ownerRecord(const void* owner, int ownerType);
    Record* findRecord(const void* address, int type);
    // What an address without a record of typeIndex is (Unknown, Live or
    // OtherType); liveOnly ignores ended records of other types.
    Lookup trueTypeOf(const void* address, int typeIndex, bool liveOnly);
    // The live object or array whose memory holds address: its type at
    // that place (-1 inside an element but at no element of a type) and
    // the elements from there to its end.  False when none does.
    struct Inside {
        int type;
        std::uint64_t elements;
    };
    bool findInside(const void* address, Inside& inside);
    // The memory of a whole object or array (not a field of a record,
    // which its record's range covers), for findInside.
    void indexRange(const std::shared_ptr<Record>& record);

    Table records;
    // Start address -> record, for the objects and arrays indexed by
    // indexRange.  Live ones never overlap: an entry found ended, or one
    // that a new range overlaps (its memory was freed and reused), is
    // dropped.
    std::map<std::uintptr_t, std::shared_ptr<Record>> ranges;
    // The last lookup, so that checkArrays finds the array checkHandle just
    // looked up without searching again; any change of the registry and
    // every call forget it.
    std::uint64_t changes = 0;
    struct LastLookup {
        const void* address = nullptr;
        int type = -1;
        std::uint64_t changes = ~std::uint64_t{0};
        Lookup result{};
    } last;
};

Registry& registry();

// True when a NoOp parameter (field setter's or delete_'s self) is null.
bool skipsCall(const Form& form, const Value* args);

// Destroys an object of one of the six classes the way its delete_ form
// does, and tells the registry; true when it did.  Null, an object already
// destroyed, and a record held by another object or a library array are
// left alone.
bool destroyObject(int typeIndex, void* address);
// True when the address is known as something a handle of typeIndex cannot
// stand for (Lifetime::OtherType): a host's object made over such a handle
// owns nothing there.
bool knownAsOtherType(int typeIndex, const void* address);

}  // namespace KB

#endif
