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

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Hashes that differ only in this many lowest bits share an aligned group of
// slots (see Home), unless a map is given its own width: wide groups make a
// walk down a column (a sum over a long range) read one run of memory, while
// two groups whose homes meet push the later one on by its whole width, so
// that a map filled group by group at random (who reads each position) walks
// long runs on every insert; such a map takes small groups.
inline constexpr unsigned kZuroRovaFlatMapGroupBits = 6;

template <class Key, class Value, class Hash, unsigned GroupBits = kZuroRovaFlatMapGroupBits>
class TZuroRovaFlatMap {
public:
    // emptyKey marks free slots; it may still be stored as a key.
    explicit TZuroRovaFlatMap(const Key& emptyKey) : empty_(emptyKey) {}

    std::size_t Size() const { return size_ + (hasEmptyKey_ ? 1 : 0); }
    // The slots held, used or free.
    std::size_t Capacity() const { return slots_.size(); }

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
        if (!slots_.empty()) {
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
        if ((size_ + 1) * 4 > slots_.size() * 3) {
            Grow(slots_.empty() ? kMinCapacity : slots_.size() * 2);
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
        if (size_ == 0 && slots_.size() > kMinCapacity) {
            std::vector<Slot>().swap(slots_);
            mask_ = 0;
            shift_ = 64;
        }
        return true;
    }

    void Clear() {
        std::vector<Slot>().swap(slots_);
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
        if (capacity > slots_.size()) {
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

    void Grow(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{empty_, Value()});
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) {
            --shift_;
        }
        for (Slot& s : old) {
            if (!(s.key == empty_)) {
                std::size_t i = Home(s.key);
                while (!(slots_[i].key == empty_)) {
                    i = (i + 1) & mask_;
                }
                slots_[i].key = s.key;
                slots_[i].value = std::move(s.value);
            }
        }
    }

    Key empty_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
    bool hasEmptyKey_ = false;
    Value emptyKeyValue_{};
};
