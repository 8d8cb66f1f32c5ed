#pragma once
// Compact tables for stores that hold millions of small named items (ini
// files, the registry's file): a hash index over 32-bit item numbers and a
// list that grows without moving what it holds. Each costs a few bytes per
// item beside the items' own text, where a map of strings costs a hundred,
// so that a file's parse stays within a small multiple of its size.
// Private to the runtime layer.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace rtlindex {

// Names compare without regard to ASCII case.
bool CaselessEqual(std::string_view a, std::string_view b);
// A hash of the lower-cased name, seeded once per process so that no file
// can be made of names that all fall into one slot.
uint64_t CaselessHash(std::string_view name);
// The same hash taken in pieces: after each Add, Value() is CaselessHash of
// everything added so far, so that the hashes of all beginnings of a name
// cost one pass over it.
class CaselessHasher {
public:
    CaselessHasher();
    void Add(std::string_view part);
    uint64_t Value() const;

private:
    // The name is taken eight bytes at a time; the bytes of a word not yet
    // complete wait in pending_, the first in its lowest byte.
    uint64_t state_;
    uint64_t pending_ = 0;
    uint64_t length_ = 0;
};
// Mixes a number into a hash, for names that are unique only within a group.
uint64_t HashWith(uint64_t hash, uint64_t number);

// Item numbers filed by hash, by open addressing with linear probing. The
// items keep their names: the index asks the caller whether an item is the
// one sought and what an item's hash is when it grows. Beside each slot a
// byte of the hash lets a probe pass other items without reading them.
class NameIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The filed item for which same(item) holds, or kNone.
    template <class Same> uint32_t Find(uint64_t hash, Same same) const {
        if (count_ == 0) {
            return kNone;
        }
        const std::size_t mask = slots_.size() - 1;
        const uint8_t tag = Tag(hash);
        for (std::size_t i = hash & mask; tags_[i] != kEmpty; i = (i + 1) & mask) {
            if (tags_[i] == tag && same(slots_[i])) {
                return slots_[i];
            }
        }
        return kNone;
    }

    // Files an item that is not filed yet; hashOf(item) answers the hash of
    // any filed item.
    template <class HashOf> void Insert(uint32_t item, uint64_t hash, HashOf hashOf) {
        // At most 70% of the slots taken, removed ones included, so that a
        // probe stays short.
        if (Full()) {
            Grow(hashOf);
        }
        Place(item, hash);
        ++count_;
    }

    // Removes a filed item. Its slot is marked removed rather than refilled
    // from the items that probed past it: refilling would ask for the hash of
    // each of those, which for a name means reading it again. Removed slots
    // are reused by later items and dropped when the table is filed anew.
    void Erase(uint32_t item, uint64_t hash) {
        if (count_ == 0) {
            return;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; tags_[i] != kEmpty; i = (i + 1) & mask) {
            if (tags_[i] != kRemoved && slots_[i] == item) {
                tags_[i] = kRemoved;
                slots_[i] = kNone;
                --count_;
                ++removed_;
                return;
            }
        }
    }

    // Room for this many items before the table grows, given while it is
    // empty: filing items known to come in one go costs no refiling.
    void Reserve(std::size_t items) {
        if (count_ != 0 || removed_ != 0) {
            return;
        }
        const std::size_t size = SizeFor(items, kFullTwentieths);
        if (size != slots_.size()) {
            slots_.assign(size, kNone);
            tags_.assign(size, kEmpty);
        }
    }

    // Whether the next Insert files the table anew.
    bool Full() const { return (count_ + removed_ + 1) * 20 > slots_.size() * kFullTwentieths; }
    // Files the items anew, for callers that can tell the hashes of all their
    // items faster together than one by one: fill(place) calls place(item,
    // hash) for every filed item.
    template <class Fill> void Regrow(Fill fill) {
        const std::size_t size = NextSize();
        std::vector<uint32_t>(size, kNone).swap(slots_);
        std::vector<uint8_t>(size, kEmpty).swap(tags_);
        removed_ = 0;
        fill([&](uint32_t item, uint64_t hash) { Place(item, hash); });
    }

    // Files anew only the items fill(place) gives, `items` of them, dropping
    // every other: for callers whose filed items went out of use in bulk.
    // The table keeps its size, which their successors are likely to need,
    // unless the items fill more than half of it.
    template <class Fill> void Refile(std::size_t items, Fill fill) {
        const std::size_t size = SizeFor(items + 1, kRefiledTwentieths);
        slots_.assign(size, kNone);
        tags_.assign(size, kEmpty);
        count_ = 0;
        removed_ = 0;
        fill([&](uint32_t item, uint64_t hash) {
            Place(item, hash);
            ++count_;
        });
    }

    void Clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        tags_.clear();
        tags_.shrink_to_fit();
        count_ = 0;
        removed_ = 0;
    }
    std::size_t Size() const { return count_; }

private:
    static constexpr uint8_t kEmpty = 0;
    static constexpr uint8_t kRemoved = 1;

    static uint8_t Tag(uint64_t hash) {
        const auto tag = static_cast<uint8_t>(hash >> 56);
        return tag <= kRemoved ? 2 : tag;
    }
    // A table is filed anew once its items and removed slots fill 70% of it;
    // a table filed anew is sized so that its items fill at most half of
    // that, so at least as many insertions as there are items come before
    // the next refiling.
    static constexpr std::size_t kFullTwentieths = 14;
    static constexpr std::size_t kRefiledTwentieths = kFullTwentieths / 2;
    // The present size (16 for a table without slots), doubled until `items`
    // fill at most `twentieths` twentieths of it.
    std::size_t SizeFor(std::size_t items, std::size_t twentieths) const {
        std::size_t size = slots_.empty() ? 16 : slots_.size();
        while (items * 20 > size * twentieths) {
            size *= 2;
        }
        return size;
    }
    // The size of the next refiling: the same size with the removed slots
    // cleared, or larger where the items alone need it.
    std::size_t NextSize() const { return SizeFor(count_ + 1, kRefiledTwentieths); }
    template <class HashOf> void Grow(HashOf hashOf) {
        const std::size_t size = NextSize();
        std::vector<uint32_t> oldSlots = std::move(slots_);
        std::vector<uint8_t> oldTags = std::move(tags_);
        slots_.assign(size, kNone);
        tags_.assign(size, kEmpty);
        removed_ = 0;
        for (std::size_t i = 0; i < oldSlots.size(); ++i) {
            if (oldTags[i] > kRemoved) {
                Place(oldSlots[i], hashOf(oldSlots[i]));
            }
        }
    }
    void Place(uint32_t item, uint64_t hash) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (tags_[i] > kRemoved) {
            i = (i + 1) & mask;
        }
        if (tags_[i] == kRemoved) {
            --removed_;
        }
        slots_[i] = item;
        tags_[i] = Tag(hash);
    }

    std::vector<uint32_t> slots_;
    std::vector<uint8_t> tags_;
    std::size_t count_ = 0;
    // Slots marked removed, which probes pass like taken ones.
    std::size_t removed_ = 0;
};

// A list that only grows at its end and never moves its items: blocks of
// 16, 32, 64 ... items up to 65,536, then blocks of 65,536. Growing costs no
// copy of what is there, so its peak is the list itself, where a vector
// briefly holds its old and its new storage.
template <class T> class SegmentedList {
public:
    SegmentedList() = default;
    SegmentedList(SegmentedList&&) noexcept = default;
    SegmentedList& operator=(SegmentedList&&) noexcept = default;
    SegmentedList(const SegmentedList& other) {
        for (std::size_t i = 0; i < other.size_; ++i) {
            PushBack(other[i]);
        }
    }
    SegmentedList& operator=(const SegmentedList& other) {
        if (this != &other) {
            SegmentedList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    T& operator[](std::size_t i) {
        const auto [block, offset] = Locate(i);
        return blocks_[block][offset];
    }
    const T& operator[](std::size_t i) const {
        const auto [block, offset] = Locate(i);
        return blocks_[block][offset];
    }

    void PushBack(const T& item) {
        const auto [block, offset] = Locate(size_);
        if (block == blocks_.size()) {
            blocks_.push_back(std::make_unique<T[]>(BlockSize(block)));
        }
        blocks_[block][offset] = item;
        ++size_;
    }
    T& Back() { return (*this)[size_ - 1]; }

    void Clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
    }

private:
    static constexpr std::size_t kFirstShift = 4;
    static constexpr std::size_t kGrowingBlocks = 13; // 16 << 12 == 65,536
    static constexpr std::size_t kLargest = std::size_t{1} << (kFirstShift + kGrowingBlocks - 1);
    static constexpr std::size_t kInGrowing = ((std::size_t{1} << kGrowingBlocks) - 1)
                                              << kFirstShift;

    static std::size_t BlockSize(std::size_t block) {
        return block < kGrowingBlocks ? std::size_t{1} << (kFirstShift + block) : kLargest;
    }
    static std::pair<std::size_t, std::size_t> Locate(std::size_t i) {
        if (i < kInGrowing) {
            const std::size_t block = std::bit_width((i >> kFirstShift) + 1) - 1;
            return {block, i - (((std::size_t{1} << block) - 1) << kFirstShift)};
        }
        const std::size_t j = i - kInGrowing;
        return {kGrowingBlocks + j / kLargest, j % kLargest};
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

} // namespace rtlindex
