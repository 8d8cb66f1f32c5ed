// Large value blocks and the cache that keeps them between files.
//
// A block is a private anonymous mapping rounded up to whole 2 MiB and aligned
// to 2 MiB, marked MADV_HUGEPAGE: where transparent huge pages are enabled
// for such mappings, a 300 MB file costs a few hundred page faults instead of
// tens of thousands; where they are off the advice is ignored. A freed block
// is kept while the cache stays within its bound, newest last; a new block of
// the same rounded size takes the newest one, so a reload touches pages that
// are already there.

#include "XYZArray.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr std::size_t kAlignment = XYZValueBlocks::LargeBlockBytes;

std::size_t Rounded(std::size_t bytes) {
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

void* MapBlock(std::size_t size) {
    // Map one alignment more and cut the ends off, so that the block starts
    // on a 2 MiB boundary whatever address the kernel picks.
    const std::size_t mapped = size + kAlignment;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - size;
    if (head > 0)
        munmap(raw, head);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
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

} // namespace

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
