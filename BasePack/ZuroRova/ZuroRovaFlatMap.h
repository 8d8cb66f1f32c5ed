#pragma once
// Internal: a hash map of open addressing for the grid's hottest look-ups
// (cells by position, formulas by the position they read). A look-up reads
// one run of adjacent slots, mostly one cache line, where a node map reads a
// bucket and then a node elsewhere; a missing key, the common answer when
// a row is searched column by column, ends at the first empty slot.
//
// Slots are probed linearly; an erase shifts the following slots of its run
// back, so that no tombstones build up. One key value marks an empty slot;
// that key itself, should it be stored, lives in a slot of its own.
// Pointers into the map hold only until the next insert or erase.
//
// Where an empty slot is all zero bytes (an empty key of zero bytes and a
// value that is zero bytes when made empty, see TZuroRovaZeroIsEmpty), the
// slots come zeroed rather than written one by one, so that a table's memory
// is first touched by the inserts that fill it. A large table of such slots
// takes a mapping of its own, aligned to 2 MiB and advised to take huge
// pages: filled at random, it faults a few times instead of once per page
// (each fault is dear on a virtual machine). Those mappings are counted in
// ZuroRovaTableMappingBytes, as the heap's figures do not see them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

#include "platform/rtl/HugePages.h"

// Hashes that differ only in this many lowest bits share an aligned group of
// slots (see Home), unless a map is given its own width: wide groups make a
// walk down a column (a sum over a long range) read one run of memory, while
// two groups whose homes meet push the later one on by its whole width, so
// that a map filled group by group at random (who reads each position) walks
// long runs on every insert; such a map takes small groups.
inline constexpr unsigned kZuroRovaFlatMapGroupBits = 6;

inline std::atomic<std::size_t> zuroRovaTableMappingBytes{0};

// The bytes of the tables held in mappings of their own.
inline std::size_t ZuroRovaTableMappingBytes() {
    return zuroRovaTableMappingBytes.load(std::memory_order_relaxed);
}

// Whether a value made by Value() is all zero bytes; a class value that is
// says so by a specialisation beside it.
template <class Value> struct TZuroRovaZeroIsEmpty : std::bool_constant<std::is_scalar_v<Value>> {};

template <class Key, class Value, class Hash, unsigned GroupBits = kZuroRovaFlatMapGroupBits>
class TZuroRovaFlatMap {
public:
    // emptyKey marks free slots; it may still be stored as a key.
    explicit TZuroRovaFlatMap(const Key& emptyKey) : empty_(emptyKey), zeroed_(ZeroKey(emptyKey)) {}
    TZuroRovaFlatMap(const TZuroRovaFlatMap&) = delete;
    TZuroRovaFlatMap& operator=(const TZuroRovaFlatMap&) = delete;
    ~TZuroRovaFlatMap() { Release(slots_, capacity_, size_ != 0); }

    std::size_t Size() const { return size_ + (hasEmptyKey_ ? 1 : 0); }
    // The slots held, used or free.
    std::size_t Capacity() const { return capacity_; }

    Value* Find(const Key& key) {
        if (key == empty_) {
            return hasEmptyKey_ ? &emptyKeyValue_ : nullptr;
        }
        if (size_ == 0) {
            return nullptr;
        }
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key) {
                return &s.value;
            }
            if (s.key == empty_) {
                return nullptr;
            }
        }
    }
    const Value* Find(const Key& key) const {
        return const_cast<TZuroRovaFlatMap*>(this)->Find(key);
    }
    // Starts loading the slots a look-up of key begins at, so that a walk
    // that knows its next keys ahead meets them in the cache.
    void Prefetch(const Key& key) const {
        if (capacity_ != 0) {
            __builtin_prefetch(&slots_[Home(key)]);
        }
    }

    // The value of key, made empty when the key is new.
    Value& operator[](const Key& key) { return *Insert(key, Value()).first; }

    // Stores value under key unless the key is there already; the stored
    // value and whether it was inserted.
    std::pair<Value*, bool> Insert(const Key& key, Value value) {
        if (key == empty_) {
            if (hasEmptyKey_) {
                return {&emptyKeyValue_, false};
            }
            hasEmptyKey_ = true;
            emptyKeyValue_ = std::move(value);
            return {&emptyKeyValue_, true};
        }
        if ((size_ + 1) * 4 > capacity_ * 3) {
            Grow(capacity_ == 0 ? kMinCapacity : capacity_ * 2);
        }
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key) {
                return {&s.value, false};
            }
            if (s.key == empty_) {
                s.key = key;
                s.value = std::move(value);
                ++size_;
                return {&s.value, true};
            }
        }
    }

    bool Erase(const Key& key) {
        if (key == empty_) {
            const bool had = hasEmptyKey_;
            hasEmptyKey_ = false;
            emptyKeyValue_ = Value();
            return had;
        }
        if (size_ == 0) {
            return false;
        }
        std::size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].key == key) {
                break;
            }
            if (slots_[i].key == empty_) {
                return false;
            }
        }
        // Later slots of the run whose home is not between the hole and
        // themselves move back into the hole.
        for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            Slot& s = slots_[j];
            if (s.key == empty_) {
                break;
            }
            const std::size_t home = Home(s.key);
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i].key = s.key;
                slots_[i].value = std::move(s.value);
                i = j;
            }
        }
        slots_[i].key = empty_;
        slots_[i].value = Value();
        --size_;
        // A table emptied after it grew lets its slots go: a table that lives
        // as long as the program keeps nothing of the grids it served.
        if (size_ == 0 && capacity_ > kMinCapacity) {
            Release(slots_, capacity_, false);
            slots_ = nullptr;
            capacity_ = 0;
            mask_ = 0;
            shift_ = 64;
        }
        return true;
    }

    void Clear() {
        Release(slots_, capacity_, size_ != 0);
        slots_ = nullptr;
        capacity_ = 0;
        mask_ = 0;
        shift_ = 64;
        size_ = 0;
        hasEmptyKey_ = false;
        emptyKeyValue_ = Value();
    }

    // Room for count keys without growing.
    void Reserve(std::size_t count) {
        std::size_t capacity = kMinCapacity;
        while (capacity * 3 < count * 4) {
            capacity *= 2;
        }
        if (capacity > capacity_) {
            Grow(capacity);
        }
    }

private:
    struct Slot {
        Key key;
        Value value;
    };
    // Room for two groups.
    static constexpr std::size_t kMinCapacity = std::size_t(2) << GroupBits;

    std::size_t Home(const Key& key) const {
        // Hashes that differ only in their lowest bits (neighbouring rows of
        // one column) share an aligned group of slots, so that a walk down a
        // column reads neighbouring memory; the groups are spread by
        // Fibonacci hashing, so that long runs of keys never fill long runs
        // of slots, which would make a search for a missing key walk to the
        // end of the run.
        constexpr uint64_t low = (uint64_t(1) << GroupBits) - 1;
        const uint64_t h = static_cast<uint64_t>(Hash()(key));
        const auto group =
            static_cast<std::size_t>(((h >> GroupBits) * 0x9E3779B97F4A7C15ull) >> shift_);
        return (group & ~std::size_t(low)) | static_cast<std::size_t>(h & low);
    }

    static bool ZeroKey(const Key& key) {
        if constexpr (TZuroRovaZeroIsEmpty<Value>::value &&
                      std::has_unique_object_representations_v<Key>) {
            unsigned char zero[sizeof(Key)] = {};
            return std::memcmp(&key, zero, sizeof(Key)) == 0;
        } else {
            return false;
        }
    }

    // The bytes of capacity slots; a mapped table's rounded to huge pages.
    static std::size_t SlotBytes(std::size_t capacity) { return capacity * sizeof(Slot); }
    bool Mapped(std::size_t capacity) const {
        return zeroed_ && SlotBytes(capacity) >= kHugePageBytes;
    }
    static std::size_t MappingBytes(std::size_t capacity) {
        return HugePageRounded(SlotBytes(capacity));
    }

    // capacity empty slots.
    Slot* Allocate(std::size_t capacity) const {
        static_assert(alignof(Slot) <= alignof(std::max_align_t));
        if (Mapped(capacity)) {
            const std::size_t bytes = MappingBytes(capacity);
            void* block = MapHugePageBlock(bytes);
            zuroRovaTableMappingBytes.fetch_add(bytes, std::memory_order_relaxed);
            return static_cast<Slot*>(block);
        }
        if (zeroed_) {
            void* block = std::calloc(capacity, sizeof(Slot));
            if (!block) {
                throw std::bad_alloc();
            }
            return static_cast<Slot*>(block);
        }
        void* block = std::malloc(SlotBytes(capacity));
        if (!block) {
            throw std::bad_alloc();
        }
        auto* slots = static_cast<Slot*>(block);
        for (std::size_t i = 0; i < capacity; ++i) {
            new (slots + i) Slot{empty_, Value()};
        }
        return slots;
    }

    // Destroys and frees slots. A zeroed table's empty slots hold nothing to
    // destroy: one that may hold keys destroys its used slots, one known to
    // hold none reads no slot, so that memory never written stays so.
    void Release(Slot* slots, std::size_t capacity, bool mayHoldKeys) const {
        if (!slots) {
            return;
        }
        for (std::size_t i = 0; i < capacity && (!zeroed_ || mayHoldKeys); ++i) {
            if (!zeroed_ || !(slots[i].key == empty_)) {
                slots[i].~Slot();
            }
        }
        if (Mapped(capacity)) {
            munmap(slots, MappingBytes(capacity));
            zuroRovaTableMappingBytes.fetch_sub(MappingBytes(capacity), std::memory_order_relaxed);
            return;
        }
        std::free(slots);
    }

    void Grow(std::size_t capacity) {
        Slot* old = slots_;
        const std::size_t oldCapacity = capacity_;
        slots_ = Allocate(capacity);
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) {
            --shift_;
        }
        for (std::size_t k = 0; k < oldCapacity; ++k) {
            Slot& s = old[k];
            if (!(s.key == empty_)) {
                std::size_t i = Home(s.key);
                while (!(slots_[i].key == empty_)) {
                    i = (i + 1) & mask_;
                }
                slots_[i].key = s.key;
                slots_[i].value = std::move(s.value);
            }
        }
        Release(old, oldCapacity, true);
    }

    Key empty_;
    // An empty slot is all zero bytes (see the overview).
    bool zeroed_;
    Slot* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
    bool hasEmptyKey_ = false;
    Value emptyKeyValue_{};
};
