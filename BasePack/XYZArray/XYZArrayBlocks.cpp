// Large value blocks and the cache that keeps them between files.
//
// A block is a private anonymous mapping rounded up to whole 2 MiB and aligned
// to 2 MiB, marked MADV_HUGEPAGE: where transparent huge pages are enabled
// for such mappings, a 300 MB file costs a few hundred page faults instead of
// tens of thousands; where they are off the advice is ignored. A freed block
// is kept while the cache stays within its bound, newest last; a new block of
// the same rounded size takes the newest one, so a reload touches pages that
// are already there.
//
// Small blocks made while a reader holds a TSlabScope are cut one after the
// other from slabs, each one such 2 MiB block; a slab counts its live blocks
// and goes back to the cache when the last one is freed. Under the address
// sanitizer every byte of a slab that no live block covers is poisoned and
// each block is followed by a poisoned gap, so overruns are still caught.

#include "XYZArray.h"
#include "platform/rtl/HugePages.h"
#include "platform/rtl/Sanitizer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr std::size_t kAlignment = XYZValueBlocks::LargeBlockBytes;
static_assert(kAlignment == kHugePageBytes);

std::size_t Rounded(std::size_t bytes) {
    return HugePageRounded(bytes);
}

void* MapBlock(std::size_t size) {
    return MapHugePageBlock(size);
}

struct TCachedBlock {
    void* block;
    std::size_t size;
};

class TBlockCache {
public:
    void* Take(std::size_t size) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
                if (it->size == size) {
                    void* block = it->block;
                    blocks_.erase(std::next(it).base());
                    cached_ -= size;
                    return block;
                }
            }
        }
        return MapBlock(size);
    }

    void Give(void* block, std::size_t size) noexcept {
        std::vector<TCachedBlock> dropped;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::size_t bound = Bound();
            if (size <= bound) {
                try {
                    blocks_.push_back({block, size});
                    cached_ += size;
                    block = nullptr;
                } catch (...) {
                    // No room to note it: the block goes back instead.
                }
                TrimTo(bound, dropped);
            }
        }
        if (block != nullptr)
            munmap(block, size);
        for (const TCachedBlock& b : dropped)
            munmap(b.block, b.size);
    }

    void NoteFileSize(uint64_t bytes) noexcept {
        std::vector<TCachedBlock> dropped;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            lastFile_ = static_cast<std::size_t>(std::min<uint64_t>(bytes, SIZE_MAX));
            TrimTo(Bound(), dropped);
        }
        for (const TCachedBlock& b : dropped)
            munmap(b.block, b.size);
    }

    std::size_t BoundNow() noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        return Bound();
    }
    std::size_t Cached() noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        return cached_;
    }

    void Release() noexcept {
        std::vector<TCachedBlock> dropped;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            dropped.swap(blocks_);
            cached_ = 0;
        }
        for (const TCachedBlock& b : dropped)
            munmap(b.block, b.size);
    }

private:
    std::size_t Bound() const { return std::max(XYZValueBlocks::MinCacheBytes, lastFile_); }

    // Oldest first out; `dropped` takes them to be unmapped outside the lock.
    void TrimTo(std::size_t bound, std::vector<TCachedBlock>& dropped) noexcept {
        std::size_t n = 0;
        std::size_t cached = cached_;
        while (n < blocks_.size() && cached > bound)
            cached -= blocks_[n++].size;
        if (n == 0)
            return;
        try {
            dropped.assign(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(n));
        } catch (...) {
            for (std::size_t i = 0; i < n; ++i)
                munmap(blocks_[i].block, blocks_[i].size);
        }
        blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(n));
        cached_ = cached;
    }

    std::mutex mutex_;
    std::vector<TCachedBlock> blocks_;
    std::size_t cached_ = 0;
    std::size_t lastFile_ = 0;
};

// Never destroyed: blocks may be freed by static objects during exit.
TBlockCache& Cache() {
    static TBlockCache* const cache = new TBlockCache;
    return *cache;
}

#ifdef QV_ADDRESS_SANITIZED
constexpr std::size_t kSlabGap = 32;
void Poison(void* p, std::size_t bytes) {
    ASAN_POISON_MEMORY_REGION(p, bytes);
}
void Unpoison(void* p, std::size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
}
#else
constexpr std::size_t kSlabGap = 0;
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif

constexpr std::size_t kSlabBytes = kAlignment;
// Enough for every value type an axis holds.
constexpr std::size_t kSlabGrain = 16;

thread_local int tSlabScopes = 0;

class TSlabs {
public:
    void* Take(std::size_t bytes) {
        const std::size_t need =
            (std::max<std::size_t>(bytes, 1) + kSlabGap + kSlabGrain - 1) / kSlabGrain * kSlabGrain;
        const std::lock_guard<std::mutex> lock(mutex_);
        TSlab* slab = currentSlab_;
        if (slab == nullptr || slab->used + need > kSlabBytes) {
            void* base = Cache().Take(kSlabBytes);
            const auto key = reinterpret_cast<std::uintptr_t>(base);
            try {
                slab = &slabs_.emplace(key, TSlab{}).first->second;
            } catch (...) {
                Cache().Give(base, kSlabBytes);
                throw;
            }
            // The slab it replaces stays while it has blocks; an empty one
            // goes back now.
            if (currentSlab_ != nullptr && currentSlab_->live == 0)
                Drop(current_);
            current_ = key;
            currentSlab_ = slab;
            inUse_.store(slabs_.size(), std::memory_order_relaxed);
            Poison(base, kSlabBytes);
        }
        void* block = reinterpret_cast<char*>(current_) + slab->used;
        slab->used += need;
        ++slab->live;
        Unpoison(block, bytes);
        return block;
    }

    bool Give(void* block, std::size_t bytes) noexcept {
        // Nothing to look up while no slab exists, the usual case outside
        // the readers.
        if (inUse_.load(std::memory_order_relaxed) == 0)
            return false;
        const auto key = reinterpret_cast<std::uintptr_t>(block) & ~(kSlabBytes - 1);
        const std::lock_guard<std::mutex> lock(mutex_);
        // The blocks of a file are mostly freed in the order they were cut,
        // many from one slab in a row.
        TSlab* slab = key == lastKey_ ? lastSlab_ : nullptr;
        if (slab == nullptr) {
            const auto it = slabs_.find(key);
            if (it == slabs_.end())
                return false;
            slab = &it->second;
            lastKey_ = key;
            lastSlab_ = slab;
        }
        Poison(block, bytes);
        if (--slab->live == 0) {
            if (key == current_)
                slab->used = 0;
            else
                Drop(key);
            inUse_.store(slabs_.size(), std::memory_order_relaxed);
        }
        return true;
    }

    std::size_t InUse() noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const auto& entry : slabs_)
            n += entry.second.live != 0 ? 1 : 0;
        return n;
    }

private:
    struct TSlab {
        std::size_t used = 0;
        std::size_t live = 0;
    };

    // The block cache takes the slab back whole.
    void Drop(std::uintptr_t key) noexcept {
        slabs_.erase(key);
        if (key == lastKey_) {
            lastKey_ = 0;
            lastSlab_ = nullptr;
        }
        void* base = reinterpret_cast<void*>(key);
        Unpoison(base, kSlabBytes);
        Cache().Give(base, kSlabBytes);
    }

    std::mutex mutex_;
    std::unordered_map<std::uintptr_t, TSlab> slabs_;
    // The slab blocks are cut from; the map's elements stay where they are.
    std::uintptr_t current_ = 0;
    TSlab* currentSlab_ = nullptr;
    std::uintptr_t lastKey_ = 0;
    TSlab* lastSlab_ = nullptr;
    std::atomic<std::size_t> inUse_{0};
};

// Never destroyed, as the cache.
TSlabs& Slabs() {
    static TSlabs* const slabs = new TSlabs;
    return *slabs;
}

} // namespace

XYZValueBlocks::TSlabScope::TSlabScope() noexcept {
    ++tSlabScopes;
}

XYZValueBlocks::TSlabScope::~TSlabScope() {
    --tSlabScopes;
}

void* XYZValueBlocks::AllocateSmall(std::size_t bytes) {
    if (tSlabScopes == 0 || bytes >= SlabBlockBytes)
        return nullptr;
    return Slabs().Take(bytes);
}

bool XYZValueBlocks::FreeSmall(void* block, std::size_t bytes) noexcept {
    return block != nullptr && Slabs().Give(block, bytes);
}

std::size_t XYZValueBlocks::SlabsInUse() noexcept {
    return Slabs().InUse();
}

void* XYZValueBlocks::Allocate(std::size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kAlignment)
        throw std::bad_alloc();
    return Cache().Take(Rounded(bytes));
}

void XYZValueBlocks::Free(void* block, std::size_t bytes) noexcept {
    if (block != nullptr)
        Cache().Give(block, Rounded(bytes));
}

void XYZValueBlocks::NoteFileSize(uint64_t bytes) noexcept {
    Cache().NoteFileSize(bytes);
}

std::size_t XYZValueBlocks::CacheBound() noexcept {
    return Cache().BoundNow();
}

std::size_t XYZValueBlocks::CachedBytes() noexcept {
    return Cache().Cached();
}

void XYZValueBlocks::Release() noexcept {
    Cache().Release();
}
