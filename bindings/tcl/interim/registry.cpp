/*
 * Remembers, by address, what the binding has handed out, so that a handle to something deleted or
 * replaced can be refused before use. noteResult files an address with its owner and kind of
 * storage, noteCallDone and noteDestroyed update the entries, and checkHandle reads them. Storage
 * inside another object is listed with its owner, so the owner's end reaches it too. All of this
 * shares one table.
 */
#include "bindings/tcl/interim/registry.h"

#include <unordered_map>
#include <vector>

#include "analysis/peak_list.h"
#include "analysis/profile.h"
#include "frame/Kestrane"

namespace KB {

namespace {

// A deleted entry stays in the table, so old handles are still recognised, until the same address
// is handed out again.
struct Entry {
    bool deleted = false;
    void* owner = nullptr;
    Storage storage = Storage::None;
    std::uint64_t length = UINT64_MAX;
    bool destroyable = true;
    std::vector<void*> dependents;
};

std::unordered_map<void*, Entry>& entries() {
    static auto* table = new std::unordered_map<void*, Entry>;
    return *table;
}

void markDeleted(void* address) {
    auto it = entries().find(address);
    if (it == entries().end()) {
        entries()[address].deleted = true;
        return;
    }
    it->second.deleted = true;
    std::vector<void*> dependents;
    // Emptied before the recursion: a nested call may insert into the table and invalidate the
    // iterator, and a second visit finds no list to walk again.
    dependents.swap(it->second.dependents);
    for (void* d : dependents) markDeleted(d);
}

// Whether the owner still holds a record it handed out: a list or a profile
// may have dropped it; arrays are compared with their owner's at each use.
bool stillHeld(void* owner, void* dependent, Storage storage) {
    // Calls into the owner, which must therefore still be alive, and compares the records by
    // address.
    if (storage == Storage::ListPeak) {
        auto* list = static_cast<KT::PeakList*>(owner);
        for (int i = 0, n = list->length(); i < n; ++i)
            if (list->get(i) == dependent) return true;
        return false;
    }
    if (storage == Storage::ProfilePeak) {
        auto* profile = static_cast<KT::Profile*>(owner);
        for (int i = 0, n = profile->getNPeaks(); i < n; ++i)
            if (profile->get(i) == dependent) return true;
        return false;
    }
    return true;
}

void dropDependents(void* owner) {
    auto it = entries().find(owner);
    if (it == entries().end()) return;
    std::vector<void*> dependents;
    dependents.swap(it->second.dependents);
    std::vector<void*> kept;
    for (void* d : dependents) {
        auto e = entries().find(d);
        // Entries deleted meanwhile, or since filed under another owner, just leave this list.
        if (e == entries().end() || e->second.deleted || e->second.owner != owner) continue;
        if (stillHeld(owner, d, e->second.storage)) kept.push_back(d);
        else markDeleted(d);
    }
    // Looked up afresh, because markDeleted may have inserted entries and made the iterator
    // invalid.
    entries()[owner].dependents = std::move(kept);
}

void handOut(void* address, void* owner, Storage storage, std::uint64_t length, bool destroyable) {
    if (address == nullptr) return;
    Entry& e = entries()[address];
    // Read before the entry is overwritten. A record fetched twice from the same list has the same
    // owner the second time and is not listed again.
    bool listed = !e.deleted && owner != nullptr && e.owner == owner;
    // A deleted address that comes back is a new object in reused memory, so nothing of the old
    // entry may survive.
    if (e.deleted) e = Entry{};
    e.owner = owner;
    e.storage = storage;
    e.length = length;
    e.destroyable = destroyable;
    if (owner != nullptr && !listed) entries()[owner].dependents.push_back(address);
}

}  // namespace

HandleCheck checkHandle(ArgType, void* address) {
    auto it = entries().find(address);
    // An address with no entry passes, with unknown capacity.
    if (it == entries().end()) return {HandleState::Usable, UINT64_MAX, true};
    const Entry& e = it->second;
    // Must come before the switch: the cases below call the owner, and deleting an owner marks its
    // dependents deleted.
    if (e.deleted) return {HandleState::Deleted, 0, false};
    void* owner = e.owner;
    switch (e.storage) {
    case Storage::FramePixels: {
        auto* f = static_cast<KT::Kestrane*>(owner);
        if (f->getImageCount() == 0 || f->getImage() != address) return {HandleState::Stale, 0, false};
        // The count is read from the frame now, so an image that changed size at the same address
        // gets its present capacity.
        return {HandleState::Usable, f->getImageCount(), false};
    }
    case Storage::FrameR: return {static_cast<KT::Kestrane*>(owner)->getR() == address ? HandleState::Usable : HandleState::Stale, 3, false};
    case Storage::FrameS: return {static_cast<KT::Kestrane*>(owner)->getS() == address ? HandleState::Usable : HandleState::Stale, 3, false};
    case Storage::FrameP: return {static_cast<KT::Kestrane*>(owner)->getP() == address ? HandleState::Usable : HandleState::Stale, 3, false};
    case Storage::ProfileIntensities: {
        auto* p = static_cast<KT::Profile*>(owner);
        if (p->getIntensities() != address) return {HandleState::Stale, 0, false};
        int n = p->getLength();
        // A negative length becomes 0; cast directly, it would turn into a huge capacity.
        return {HandleState::Usable, n < 0 ? 0 : static_cast<std::uint64_t>(n), false};
    }
    default: return {HandleState::Usable, e.length, e.destroyable};
    }
}

void noteResult(const Form& form, const Value* args, const Value& result) {
    if (!isPointerResult(form.result)) return;
    void* self = form.isMethod || form.paramCount > 0 ? args[0].pointer : nullptr;
    switch (form.ownership) {
    case Ownership::Storage:
        handOut(result.pointer, self, form.storage, form.resultCount ? form.resultCount(args) : UINT64_MAX, false);
        break;
    case Ownership::LibraryArray:
        handOut(result.pointer, nullptr, Storage::None, form.resultCount ? form.resultCount(args) : UINT64_MAX, false);
        break;
    default:
        handOut(result.pointer, nullptr, Storage::None, 1, true);
        break;
    }
}

void noteCallDone(const Form& form, const Value* args) {
    // Deleting already takes the dependents along, so the two cases exclude each other.
    if (form.ownership == Ownership::Destroys && args[0].pointer != nullptr) markDeleted(args[0].pointer);
    else if ((form.flags & kReplacesStorage) && args[0].pointer != nullptr) dropDependents(args[0].pointer);
}

void noteDestroyed(void* address) { markDeleted(address); }

}  // namespace KB
