// The module's record of what it handed out, keyed by address: objects it
// made (new_ results, popped peaks, string copies), storage inside another
// object (a frame's pixels and vectors, a list's peaks, a profile's
// samples) and the library's new arrays, each with its type and, for
// arrays, its element count.  One hash lookup answers whether an address
// still stands for what it was handed out as.
#include "bindings/python/lifetimes.h"

#include <unordered_map>
#include <vector>

namespace KP {

namespace {

using KB::Ownership;

enum class Kind { Object, Storage, Array };

struct Entry {
    Kind kind;
    int type;              // index in the type table
    std::uint64_t length;  // elements, for storage and arrays
    const void* owner;     // for storage
    Standing standing;
    std::uint64_t serial;  // this handing-out of the address
};

std::uint64_t gLastSerial = 0;

// Addresses to entries: open addressing with linear probing.  Entries are
// overwritten, never removed (a deleted object's entry stays to refuse it),
// so no probe sequence is ever broken.
class AddressTable {
public:
    Entry* find(const void* address) {
        if (!address || slots_.empty()) return nullptr;
        for (std::size_t i = slotOf(address);; i = (i + 1) & mask_) {
            if (slots_[i].address == address) return &slots_[i].entry;
            if (!slots_[i].address) return nullptr;
        }
    }
    Entry& operator[](const void* address) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        std::size_t i = slotOf(address);
        for (; slots_[i].address && slots_[i].address != address; i = (i + 1) & mask_) {
        }
        if (!slots_[i].address) {
            slots_[i].address = address;
            slots_[i].entry = Entry{};
            ++count_;
        }
        return slots_[i].entry;
    }

private:
    struct Slot {
        const void* address = nullptr;
        Entry entry{};
    };
    std::size_t slotOf(const void* address) const {
        // Fibonacci hashing of the address bits (allocations share low bits).
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(address) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t size = old.empty() ? 1024 : 2 * old.size();
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        shift_ = 64;
        for (std::size_t s = size; s > 1; s >>= 1) --shift_;
        count_ = 0;
        for (const Slot& slot : old)
            if (slot.address) (*this)[slot.address] = slot.entry;
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t count_ = 0;
};

AddressTable& entries() {
    static auto* table = new AddressTable();
    return *table;
}

// The storage handed out from each owner, to end with it.
std::unordered_map<const void*, std::vector<const void*>>& storageOf() {
    static auto* map = new std::unordered_map<const void*, std::vector<const void*>>();
    return *map;
}

const Entry* find(const void* address) { return entries().find(address); }

// Storage handed out again while it lives keeps its serial: the earlier
// pointer objects still stand for the same memory.
std::uint64_t record(const void* address, Kind kind, int type, std::uint64_t length, const void* owner) {
    if (!address || type < 0) return 0;
    Entry& e = entries()[address];
    const bool again = e.serial && e.kind == kind && e.type == type && e.owner == owner &&
                       e.standing == Standing::Live && kind != Kind::Object;
    const std::uint64_t serial = again ? e.serial : ++gLastSerial;
    e = Entry{kind, type, length, owner, Standing::Live, serial};
    if (kind == Kind::Storage && owner && !again) storageOf()[owner].push_back(address);
    return serial;
}

// Marks the storage handed out from owner; `deleted` when the owner died.
void endStorage(const void* owner, Standing standing) {
    auto it = storageOf().find(owner);
    if (it == storageOf().end()) return;
    for (const void* address : it->second) {
        Entry* e = entries().find(address);
        if (e && e->kind == Kind::Storage && e->owner == owner && e->standing == Standing::Live)
            e->standing = standing;
    }
    storageOf().erase(it);
}

}  // namespace

Standing standingOf(const void* address, int type, std::uint64_t serial) {
    const Entry* e = find(address);
    if (!e) return Standing::Unknown;
    // The address was handed out again since this pointer object was made:
    // what it stood for is gone.
    if (serial && serial != e->serial) return e->kind == Kind::Object ? Standing::Deleted : Standing::Stale;
    // Memory of a deleted object taken over by an object of another type:
    // the address no longer stands for what this pointer was.
    if (e->type != type) return e->standing == Standing::Live ? Standing::Deleted : e->standing;
    return e->standing;
}

bool knownLength(const void* address, int type, std::uint64_t* count) {
    const Entry* e = find(address);
    if (!e || e->kind == Kind::Object || e->type != type || e->standing != Standing::Live) return false;
    *count = e->length;
    return true;
}

bool isStorage(const void* address, int type) {
    const Entry* e = find(address);
    return e && e->kind != Kind::Object && e->type == type;
}

std::uint64_t noteCall(const KB::Form& form, const KB::Value* args, const KB::Value& result, bool completed) {
    const void* self = form.paramCount > 0 && KB::isHandle(form.params[0].type) ? args[0].pointer : nullptr;
    if (form.ownership == Ownership::Destroys) {
        if (!self || !completed) return 0;
        if (Entry* e = entries().find(self))
            e->standing = Standing::Deleted;
        else
            entries()[self] =
                Entry{Kind::Object, KB::typeIndex(form.params[0].type), 0, nullptr, Standing::Deleted, ++gLastSerial};
        endStorage(self, Standing::Deleted);
        return 0;
    }
    // Storage the call may have freed or moved, whether it finished or threw.
    if ((form.flags & KB::kReplacesStorage) && self) endStorage(self, Standing::Stale);
    if (!completed || !KB::isPointerResult(form.result)) return 0;
    const int type = KB::typeIndex(form.result);
    const std::uint64_t count = form.resultCount ? form.resultCount(args) : 0;
    switch (form.ownership) {
    case Ownership::NewObject:
    case Ownership::OwnedCopy:
    case Ownership::NewString: return record(result.pointer, Kind::Object, type, 0, nullptr);
    case Ownership::Storage: return record(result.pointer, Kind::Storage, type, count, self);
    case Ownership::LibraryArray: return record(result.pointer, Kind::Array, type, count, nullptr);
    default: return 0;
    }
}

}  // namespace KP
