#include "ZuroRovaCellPool.h"

#include "platform/rtl/HugePages.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <string_view>

#include <sys/mman.h>

#ifdef QV_ADDRESS_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

static_assert(TZuroRovaCellPool::kBlockBytes == kHugePageBytes,
              "a slot finds its block by the alignment the mapping gives");

namespace {

constexpr std::size_t kPageBytes = 4096;

#ifdef QV_ADDRESS_SANITIZED
void Poison(void* p, std::size_t bytes) {
    ASAN_POISON_MEMORY_REGION(p, bytes);
}
void UnpoisonBytes(void* p, std::size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
}
#else
void Poison(void*, std::size_t) {}
void UnpoisonBytes(void*, std::size_t) {}
#endif

// Takes a block out of one of the lists threaded through the headers.
template <class Block>
void UnlinkFrom(Block*& head, Block* block, Block* Block::*prev, Block* Block::*next) {
    if (block->*prev) {
        (block->*prev)->*next = block->*next;
    } else {
        head = block->*next;
    }
    if (block->*next) {
        (block->*next)->*prev = block->*prev;
    }
    block->*prev = nullptr;
    block->*next = nullptr;
}

// Blocks of lists gone, for the lists made next, their pages still
// written (a reload, or another file of the same size, faults none in
// again, as the heap keeps what its cells freed); the most recently kept
// first out, its pages the likeliest still in the caches.
class TKeptBlocks {
public:
    void* Take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return count_ == 0 ? nullptr : blocks_[--count_];
    }
    bool Keep(void* block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == kMost) {
            return false;
        }
        blocks_[count_++] = block;
        return true;
    }
    std::size_t Count() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    // 256 MiB: the cells of a grid of some 3,000,000, more than a file
    // that the readers take is likely to have; beyond it a block goes back.
    static constexpr std::size_t kMost = 128;
    std::mutex mutex_;
    void* blocks_[kMost] = {};
    std::size_t count_ = 0;
};

// Whether a block advised to take huge pages is faulted without the kernel
// compacting memory there and then: where it would, one fault may stall for
// longer than the 512 small ones it saves.
bool HugePagesWithoutStalls() {
    static const bool without = [] {
        std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/defrag", "r");
        if (file == nullptr) {
            return false;
        }
        char mode[128] = {};
        const std::size_t read = std::fread(mode, 1, sizeof mode - 1, file);
        std::fclose(file);
        const std::string_view modes(mode, read);
        return modes.find("[defer]") != std::string_view::npos ||
               modes.find("[never]") != std::string_view::npos;
    }();
    return without;
}

// Never destroyed: cells may go during exit.
TKeptBlocks& Kept() {
    static TKeptBlocks* const kept = new TKeptBlocks;
    return *kept;
}

} // namespace

std::size_t ZuroRovaCellBlocksKept() {
    return Kept().Count() * TZuroRovaCellPool::kBlockBytes;
}

TZuroRovaCellPool::TZuroRovaCellPool(std::size_t slotBytes)
    : slot_(std::max(slotBytes, sizeof(void*))) {}

TZuroRovaCellPool::~TZuroRovaCellPool() {
    for (TBlock* block = all_; block;) {
        TBlock* next = block->next;
        if (block->live == 0) {
            Release(block);
        } else {
            block->pool = nullptr;
        }
        block = next;
    }
}

void* TZuroRovaCellPool::AllocateSlow() {
    if (TBlock* block = withFree_) {
        void* p = block->free;
        Unpoison(p);
        block->free = *static_cast<void**>(p);
        if (!block->free) {
            Unlink(block);
        }
        ++block->live;
        return p;
    }
    if (!current_ || static_cast<std::size_t>(current_->end - bump_) < slot_) {
        NewBlock();
    }
    if (static_cast<std::size_t>(written_ - bump_) < slot_) {
        Write(static_cast<std::size_t>(bump_ + slot_ - written_));
    }
    void* p = bump_;
    bump_ += slot_;
    ++current_->live;
    Unpoison(p);
    return p;
}

void TZuroRovaCellPool::NewBlock() {
    void* raw = Kept().Take();
    if (raw) {
        UnpoisonBytes(raw, TBlock::kHeaderBytes);
    } else {
        // A list that filled a block is large and fills more: its later
        // blocks are written in one call rather than faulted page by page
        // (each fault is dear on a virtual machine); the first is faulted
        // as it is written, so that a small grid costs only its pages.
        const bool large = blocks_ > 0;
        raw = MapHugePageBlock(kBlockBytes, large && HugePagesWithoutStalls());
#ifdef MADV_POPULATE_WRITE
        if (large) {
            // Where the kernel cannot, the pages fault as they are written.
            madvise(raw, kBlockBytes, MADV_POPULATE_WRITE);
        }
#endif
    }
    auto* block = new (raw) TBlock;
    block->pool = this;
    char* const slots = block->Slots();
    block->end = slots + (kBlockBytes - TBlock::kHeaderBytes) / slot_ * slot_;
    Poison(slots, static_cast<std::size_t>(block->end - slots));
#ifdef QV_ADDRESS_SANITIZED
    // The leak checker does not look into mappings of our own: the cells'
    // pointers to what they own are found from here.
    __lsan_register_root_region(raw, kBlockBytes);
#endif
    block->next = all_;
    if (all_) {
        all_->prev = block;
    }
    all_ = block;
    ++blocks_;
    current_ = block;
    bump_ = slots;
    block->counted = kPageBytes;
    written_ = reinterpret_cast<char*>(block) + block->counted;
    zuroRovaCellBlockBytes.fetch_add(block->counted, std::memory_order_relaxed);
}

void TZuroRovaCellPool::Write(std::size_t bytes) {
    const std::size_t pages = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    written_ += pages;
    current_->counted += pages;
    zuroRovaCellBlockBytes.fetch_add(pages, std::memory_order_relaxed);
}

void TZuroRovaCellPool::Unlink(TBlock* block) {
    UnlinkFrom(withFree_, block, &TBlock::prevWithFree, &TBlock::nextWithFree);
}

void TZuroRovaCellPool::Free(void* p) {
    TBlock* const block = TBlock::Of(p);
    const bool hadFree = block->free != nullptr;
    *static_cast<void**>(p) = block->free;
    block->free = p;
    --block->live;
    TZuroRovaCellPool* const pool = block->pool;
    if (pool) {
        Poison(p, pool->slot_);
        if (!hadFree) {
            block->nextWithFree = pool->withFree_;
            if (pool->withFree_) {
                pool->withFree_->prevWithFree = block;
            }
            pool->withFree_ = block;
        }
        pool->Freed(block);
    } else if (block->live == 0) {
        Release(block);
    }
}

void TZuroRovaCellPool::Freed(TBlock* block) {
    // The block being filled stays, empty or not: a list emptied and filled
    // again (a reload) does not map it anew.
    if (block->live != 0 || block == current_) {
        return;
    }
    Unlink(block);
    UnlinkFrom(all_, block, &TBlock::prev, &TBlock::next);
    --blocks_;
    Release(block);
}

void TZuroRovaCellPool::Release(TBlock* block) {
    zuroRovaCellBlockBytes.fetch_sub(block->counted, std::memory_order_relaxed);
#ifdef QV_ADDRESS_SANITIZED
    __lsan_unregister_root_region(block, kBlockBytes);
#endif
    block->~TBlock();
    if (Kept().Keep(block)) {
        // Nothing may touch it until a list takes it.
        Poison(block, kBlockBytes);
        return;
    }
    // The addresses may be mapped again for something else.
    UnpoisonBytes(block, kBlockBytes);
    munmap(block, kBlockBytes);
}

bool TZuroRovaCellPool::Holds(const void* p) const {
    for (const TBlock* block = all_; block; block = block->next) {
        if (TBlock::Of(p) == block) {
            const auto* at = static_cast<const char*>(p);
            return at >= const_cast<TBlock*>(block)->Slots() && at < block->end;
        }
    }
    return false;
}
