#include "bindings/common/registry.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "analysis/peak_list.h"
#include "analysis/profile.h"
#include "bindings/common/errors.h"
#include "bindings/common/type_table.h"
#include "frame/Kestrane"

namespace KB {

// One object, array or handle into storage.  A handle into storage keeps
// its owner's record alive (shared_ptr), so it can tell when that owner was
// destroyed without a second lookup.
struct Registry::Record {
    const void* address;
    int type;
    bool alive = true;
    bool ownObject = true;
    std::uint64_t elements = 1;
    Storage storage = Storage::None;
    std::shared_ptr<Record> owner;
    // Bumped when this object may have freed or replaced its storage.
    std::uint64_t generation = 0;
    // The owner's generation when this handle was last found in its storage.
    std::uint64_t seenGeneration = 0;
};

namespace {

using Record = Registry::Record;

std::uint64_t nonNegative(int n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n); }

// Bytes of one element of each type of the table: what an address inside an
// object or array is measured in.
std::uint64_t elementBytes(int type) {
    switch (type) {
    case kKestraneType: return sizeof(KT::Kestrane);
    case kKestraneExceptionType: return sizeof(KT::KestraneException);
    case kPeakListType: return sizeof(KT::PeakList);
    case kProfileType: return sizeof(KT::Profile);
    case kPeakType: return sizeof(Peak);
    case kProfPeakType: return sizeof(ProfPeak);
    case kFloatType: return sizeof(float);
    case kIntType: return sizeof(int);
    case kStringType: return sizeof(std::string);
    case kUnsignedIntType: return sizeof(unsigned int);
    case kUnsignedShortType: return sizeof(unsigned short);
    default: return 1;  // char, unsigned char
    }
}

// Bytes a record's elements take, saturated (an extent never wraps around).
std::uint64_t extentOf(const Record& r) {
    const std::uint64_t size = elementBytes(r.type);
    return r.elements > UINT64_MAX / size ? UINT64_MAX : r.elements * size;
}

// The one field of a record that is handed out as an array of its own:
// a peak's p (Peak_p_get).
constexpr std::uint64_t kPeakVectorOffset = offsetof(Peak, p);
constexpr std::uint64_t kPeakVectorFloats = sizeof(Peak::p) / sizeof(float);

// Whether a handle of type `expected` may stand for a thing of type
// `actual`, by the cast lists of the type table (each type accepts only
// itself here; another module of the ring could add more).
bool accepts(int expected, int actual) {
    if (expected == actual) return true;
    TypeRecord* want = moduleType(expected);
    TypeRecord* have = moduleType(actual);
    return want && have && have->mangledName && typeCheck(have->mangledName, want) != nullptr;
}

// Whether the owner still holds the record's address as that storage; the
// current length of an array on the way.
bool ownerHolds(const Record& owner, Record& r) {
    void* object = const_cast<void*>(owner.address);
    switch (r.storage) {
    case Storage::FramePixels: {
        KT::Kestrane* frame = static_cast<KT::Kestrane*>(object);
        // A frame without a buffer has a count of 0 (getImage would throw).
        if (frame->getImageCount() == 0 || frame->getImage() != r.address) return false;
        r.elements = frame->getImageCount();
        return true;
    }
    case Storage::FrameR: return static_cast<KT::Kestrane*>(object)->getR() == r.address;
    case Storage::FrameS: return static_cast<KT::Kestrane*>(object)->getS() == r.address;
    case Storage::FrameP: return static_cast<KT::Kestrane*>(object)->getP() == r.address;
    case Storage::PeakVector: return true;  // p lies inside the record itself
    case Storage::ListPeak: {
        KT::PeakList* list = static_cast<KT::PeakList*>(object);
        const int n = list->length();
        for (int i = 0; i < n; ++i)  // in order: the list's cursor makes each step one
            if (list->get(i) == r.address) return true;
        return false;
    }
    case Storage::ProfilePeak: {
        KT::Profile* profile = static_cast<KT::Profile*>(object);
        const int n = profile->getNPeaks();
        for (int i = 0; i < n; ++i)
            if (profile->get(i) == r.address) return true;
        return false;
    }
    case Storage::ProfileIntensities: {
        KT::Profile* profile = static_cast<KT::Profile*>(object);
        if (!profile->getIntensities() || profile->getIntensities() != r.address) return false;
        r.elements = nonNegative(profile->getLength());
        return true;
    }
    case Storage::None: break;
    }
    return false;
}

// Live: the object was not destroyed and, for storage, its owner is live
// and still holds it.  Owner chains are at most two long (a peak's p of a
// list's peak).
bool stillValid(Record& r) {
    if (!r.alive) return false;
    if (!r.owner) return true;
    Record& owner = *r.owner;
    if (!stillValid(owner)) return false;
    if (r.seenGeneration == owner.generation) return true;
    if (!ownerHolds(owner, r)) return false;
    r.seenGeneration = owner.generation;
    return true;
}

}  // namespace

std::size_t Registry::Table::indexOf(const void* address, int type) const {
    // Fibonacci hashing of the address and the type: the high bits of the
    // product pick the slot of a power-of-two table.
    const std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)) ^
                              (static_cast<std::uint64_t>(type) << 59);
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & (entries.size() - 1);
}

std::shared_ptr<Registry::Record>* Registry::Table::find(const void* address, int type) const {
    if (entries.empty()) return nullptr;
    for (std::size_t i = indexOf(address, type);; i = (i + 1) & (entries.size() - 1)) {
        const Entry& e = entries[i];
        if (!e.address) return nullptr;
        if (e.address == address && e.type == type) return const_cast<std::shared_ptr<Record>*>(&e.record);
    }
}

std::shared_ptr<Registry::Record>& Registry::Table::slot(const void* address, int type) {
    if (std::shared_ptr<Record>* found = find(address, type)) return *found;
    if (2 * (used + 1) > entries.size()) grow();
    std::size_t i = indexOf(address, type);
    while (entries[i].address) i = (i + 1) & (entries.size() - 1);
    entries[i].address = address;
    entries[i].type = type;
    ++used;
    return entries[i].record;
}

void Registry::Table::grow() {
    std::vector<Entry> old(entries.empty() ? 64 : 2 * entries.size());
    old.swap(entries);
    for (Entry& e : old) {
        if (!e.address) continue;
        std::size_t i = indexOf(e.address, e.type);
        while (entries[i].address) i = (i + 1) & (entries.size() - 1);
        entries[i] = std::move(e);
    }
}

void Registry::Table::clear() {
    entries.clear();
    used = 0;
}

void Registry::clear() {
    records.clear();
    ranges.clear();
    ++changes;
}

Registry::Record* Registry::findRecord(const void* address, int type) {
    std::shared_ptr<Record>* found = records.find(address, type);
    return found ? found->get() : nullptr;
}

Registry& registry() {
    // Never destroyed: hosts destroy objects while the process exits.
    static Registry* instance = new Registry();
    return *instance;
}

void Registry::recordObject(const void* address, int typeIndex, std::uint64_t elements, bool ownObject) {
    if (!address) return;
    auto record = std::make_shared<Record>();
    record->address = address;
    record->type = typeIndex;
    record->elements = elements;
    record->ownObject = ownObject;
    ++changes;
    std::shared_ptr<Record>& slot = records.slot(address, typeIndex);
    // A record still there was freed behind our back: handles into it end too.
    if (slot) slot->alive = false;
    slot = std::move(record);
    indexRange(slot);
}

std::shared_ptr<Registry::Record> Registry::ownerRecord(const void* owner, int ownerType) {
    ++changes;
    if (std::shared_ptr<Record>* found = records.find(owner, ownerType))
        if (*found && stillValid(**found)) return *found;
    // The call just succeeded on the owner, so it lives: another module's
    // object, an element inside an array handed out here (a peak of a
    // list's getPeaks: no object of its own), or its record is out of date.
    Inside inside{};
    const bool element = findInside(owner, inside);
    std::shared_ptr<Record>& slot = records.slot(owner, ownerType);
    if (slot) slot->alive = false;
    slot = std::make_shared<Record>();
    slot->address = owner;
    slot->type = ownerType;
    slot->ownObject = !element;
    return slot;
}

void Registry::recordStorage(const void* address, int typeIndex, const void* owner, int ownerType, Storage storage,
                             std::uint64_t elements) {
    if (!address || !owner) return;
    std::shared_ptr<Record> ownerRec = ownerRecord(owner, ownerType);
    ++changes;
    std::shared_ptr<Record>& slot = records.slot(address, typeIndex);
    if (slot && slot->alive && slot->owner == ownerRec && slot->storage == storage) {
        // The same handle again (PeakList_get of the same peak): keep the
        // record, so handles taken from it (its p) stay valid.
        slot->elements = elements;
        slot->seenGeneration = ownerRec->generation;
        if (storage != Storage::PeakVector) indexRange(slot);
        return;
    }
    if (slot) slot->alive = false;
    slot = std::make_shared<Record>();
    slot->address = address;
    slot->type = typeIndex;
    slot->ownObject = false;
    slot->elements = elements;
    slot->storage = storage;
    slot->owner = std::move(ownerRec);
    slot->seenGeneration = slot->owner->generation;
    // A peak's p lies inside the peak's own range.
    if (storage != Storage::PeakVector) indexRange(slot);
}

void Registry::indexRange(const std::shared_ptr<Record>& record) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(record->address);
    const std::uint64_t extent = extentOf(*record);
    const std::uintptr_t end = extent > UINTPTR_MAX - start ? UINTPTR_MAX : start + extent;
    auto at = ranges.lower_bound(start);
    // The same record again (a frame's pixels asked for once more): nothing
    // new unless it grew over the next entry.
    if (at != ranges.end() && at->first == start && at->second == record) {
        auto next = std::next(at);
        if (next == ranges.end() || next->first >= end) return;
    }
    // Whatever the new memory overlaps was freed before it was handed out
    // again: those entries describe nothing any more.
    if (at != ranges.begin()) {
        auto before = std::prev(at);
        if (extentOf(*before->second) > start - before->first) ranges.erase(before);
    }
    while (at != ranges.end() && (at->first == start || at->first < end)) at = ranges.erase(at);
    ranges.emplace(start, record);
}

bool Registry::findInside(const void* address, Inside& inside) {
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(address);
    for (;;) {
        auto at = ranges.upper_bound(key);
        if (at == ranges.begin()) return false;
        --at;
        Record& r = *at->second;
        if (!stillValid(r)) {
            // Ended: an earlier entry may hold the address.
            ranges.erase(at);
            continue;
        }
        // Live entries do not overlap: the nearest one below is the only candidate.
        const std::uint64_t offset = key - at->first;
        if (offset >= extentOf(r)) return false;
        const std::uint64_t size = elementBytes(r.type);
        const std::uint64_t within = offset % size;
        if (within == 0) {
            inside = {r.type, r.elements - offset / size};
        } else if (r.type == kPeakType && within >= kPeakVectorOffset &&
                   within < kPeakVectorOffset + kPeakVectorFloats * sizeof(float) &&
                   (within - kPeakVectorOffset) % sizeof(float) == 0) {
            inside = {kFloatType, kPeakVectorFloats - (within - kPeakVectorOffset) / sizeof(float)};
        } else {
            inside = {-1, 0};  // inside an element, at no element of any type
        }
        return true;
    }
}

void Registry::destroyed(const void* address, int typeIndex) {
    if (!address) return;
    ++changes;
    std::shared_ptr<Record>& slot = records.slot(address, typeIndex);
    if (!slot) {
        // Destroyed without having been handed out here: its handle is dead all the same.
        slot = std::make_shared<Record>();
        slot->address = address;
        slot->type = typeIndex;
    }
    slot->alive = false;
    auto range = ranges.find(reinterpret_cast<std::uintptr_t>(address));
    if (range != ranges.end() && range->second == slot) ranges.erase(range);
}

void Registry::storageChanged(const void* owner, int ownerType) {
    ++changes;
    if (Record* r = findRecord(owner, ownerType)) ++r->generation;
}

Lookup Registry::lookup(const void* address, int typeIndex) {
    if (last.changes == changes && last.address == address && last.type == typeIndex) return last.result;
    Lookup result{Lifetime::Unknown, 0, false, false};
    if (Record* found = findRecord(address, typeIndex)) {
        const bool valid = stillValid(*found);
        result = {valid ? Lifetime::Live : Lifetime::Deleted, valid ? found->elements : 0, found->ownObject,
                  found->owner != nullptr};
    } else if (address) {
        result = trueTypeOf(address, typeIndex, false);
    }
    last = {address, typeIndex, changes, result};
    return result;
}

Lookup Registry::trueTypeOf(const void* address, int typeIndex, bool liveOnly) {
    const Lookup unknown{Lifetime::Unknown, 0, false, false};
    const Lookup otherType{Lifetime::OtherType, 0, false, false};
    // Handed out at this very address as another type.
    bool ended = false;
    for (int other = 0; other < kTypeCount; ++other) {
        if (other == typeIndex) continue;
        Record* r = findRecord(address, other);
        if (!r) continue;
        if (!stillValid(*r)) {
            ended = true;
            continue;
        }
        if (!accepts(typeIndex, other)) return otherType;
        return {Lifetime::Live, r->elements, r->ownObject, r->owner != nullptr};
    }
    // Inside an object or array handed out: an element of it, or the p of
    // one of its peaks, is of that element's type; any other place inside
    // is of no type at all.
    Inside inside{};
    if (findInside(address, inside)) {
        if (inside.type < 0 || !accepts(typeIndex, inside.type)) return otherType;
        return {Lifetime::Live, inside.elements, false, true};
    }
    // An ended handle under another name: the freed memory of one of ours.
    if (ended && !liveOnly) return otherType;
    return unknown;
}

Problem Registry::checkHandle(const Form& form, int argument, const Value& value) {
    const Param& param = form.params[argument];
    if (!isHandle(param.type)) return {Problem::None, argument, 0, 0};
    if (!value.pointer)
        return {param.null == NullRule::Refuse ? Problem::Null : Problem::None, argument, 0, 0};
    const Lookup found = lookup(value.pointer, typeIndex(param.type));
    if (found.lifetime == Lifetime::OtherType) return {Problem::WrongType, argument, 0, 0};
    if (found.lifetime == Lifetime::Deleted)
        return {found.inStorage ? Problem::Stale : Problem::Deleted, argument, 0, 0};
    if (form.ownership == Ownership::Destroys && found.lifetime == Lifetime::Live && !found.ownObject)
        return {Problem::NotOwnObject, argument, 0, 0};
    return {Problem::None, argument, 0, 0};
}

Problem Registry::checkOtherType(const Form& form, int argument, const Value& value) {
    const Param& param = form.params[argument];
    const Problem none{Problem::None, argument, 0, 0};
    // Also a text parameter given as a `char *` pointer (Python).
    if (typeIndex(param.type) < 0 || !value.pointer) return none;
    const int type = typeIndex(param.type);
    if (findRecord(value.pointer, type)) return none;
    if (trueTypeOf(value.pointer, type, true).lifetime == Lifetime::OtherType) return {Problem::WrongType, argument, 0, 0};
    return none;
}

Problem Registry::checkArrays(const Form& form, const Value* args) {
    if (!(form.flags & kHasArrays)) return {Problem::None, 0, 0, 0};
    for (int i = 0; i < form.paramCount; ++i) {
        const Param& param = form.params[i];
        if (!param.elements || !args[i].pointer) continue;
        const std::uint64_t needed = param.elements(args);
        const Lookup found = lookup(args[i].pointer, typeIndex(param.type));
        const bool known = found.lifetime == Lifetime::Live;
        // A negative position or an overflowing size fits no array at all.
        if (needed == kTooMany || (known && needed > found.elements)) {
            if (form.flags & kIndexesArray) return {Problem::OutOfRange, 0, needed, known ? found.elements : 0};
            return {Problem::TooShort, i, needed, known ? found.elements : 0};
        }
    }
    return {Problem::None, 0, 0, 0};
}

void Registry::run(const Form& form, const Value* args, Value& result) {
    ++changes;  // the call may change what the last lookup found
    if (!(form.flags & (kHasNoOp | kRecords))) {
        form.call(args, result);  // a plain getter or setter: nothing to note
        return;
    }
    if ((form.flags & kHasNoOp) && skipsCall(form, args)) return;
    // Before the call: a load that fails after freeing the pixels has
    // replaced them all the same.
    if ((form.flags & kReplacesStorage) && args[0].pointer) storageChanged(args[0].pointer, typeIndex(form.params[0].type));
    form.call(args, result);
    afterCall(form, args, result);
}

void Registry::afterCall(const Form& form, const Value* args, const Value& result) {
    if (!(form.flags & kRecords)) return;
    const int selfType = form.paramCount > 0 ? typeIndex(form.params[0].type) : -1;
    if (form.ownership == Ownership::Destroys) {
        destroyed(args[0].pointer, selfType);
        return;
    }
    // Again after the call (run() noted it before): a caller of afterCall
    // alone still ends the old handles.
    if ((form.flags & kReplacesStorage) && args[0].pointer) storageChanged(args[0].pointer, selfType);
    if (!isPointerResult(form.result) || !result.pointer) return;
    const int type = typeIndex(form.result);
    switch (form.ownership) {
    case Ownership::NewObject:
    case Ownership::OwnedCopy:
    case Ownership::NewString: recordObject(result.pointer, type, 1); break;
    case Ownership::LibraryArray: recordObject(result.pointer, type, form.resultCount(args), false); break;
    case Ownership::Storage:
        recordStorage(result.pointer, type, args[0].pointer, selfType, form.storage, form.resultCount(args));
        break;
    default: break;
    }
}

bool skipsCall(const Form& form, const Value* args) {
    for (int i = 0; i < form.paramCount; ++i)
        if (form.params[i].null == NullRule::NoOp && !args[i].pointer) return true;
    return false;
}

int problemKind(const Problem& problem) {
    switch (problem.kind) {
    case Problem::OutOfRange: return kIndexError;
    case Problem::WrongType: return kTypeError;
    default: return kValueError;
    }
}

std::string problemMessage(const Operation& op, const Form& form, const Problem& problem, const Value* args) {
    const ArgType type = form.params[problem.argument].type;
    const std::string base = argumentMessage(op.name, problem.argument + 1, type);
    switch (problem.kind) {
    case Problem::None: return "";
    case Problem::Null: return nullReferenceMessage(op.name, problem.argument + 1, type);
    case Problem::Deleted: return base + " was deleted";
    case Problem::Stale: return base + " points into an object that was deleted or has replaced that storage";
    case Problem::TooShort:
        if (problem.needed == kTooMany) return base + " is too small for the sizes given";
        return base + " holds " + std::to_string(problem.available) + " elements, the operation uses " +
               std::to_string(problem.needed);
    case Problem::OutOfRange: {
        std::string text = base + ": index " + std::to_string(args[problem.argument].i) + " is outside the array";
        if (problem.available) text += " of " + std::to_string(problem.available) + " elements";
        return text;
    }
    case Problem::NotOwnObject: return base + " is held by another object and cannot be deleted";
    case Problem::WrongType: return base;  // the text of a failed conversion
    }
    return base;
}

bool knownAsOtherType(int typeIndex, const void* address) {
    return address && registry().lookup(address, typeIndex).lifetime == Lifetime::OtherType;
}

bool destroyObject(int typeIndex, void* address) {
    if (!address) return false;
    // Never a record held by another object or a library array (a Tcl
    // command given -acquire on a peak of a list), never an address known
    // as another type (a command made with -this from a relabelled
    // handle), never twice.
    const Lookup found = registry().lookup(address, typeIndex);
    if (found.lifetime == Lifetime::Deleted || found.lifetime == Lifetime::OtherType ||
        (found.lifetime == Lifetime::Live && !found.ownObject))
        return false;
    for (int i = 0; i < operationCount(); ++i) {
        const Operation& op = operationTable()[i];
        const Form& form = op.forms[0];
        if (form.ownership != Ownership::Destroys || KB::typeIndex(form.params[0].type) != typeIndex) continue;
        Value args[1];
        args[0].pointer = address;
        Value result{};
        registry().run(form, args, result);
        return true;
    }
    return false;
}

}  // namespace KB
