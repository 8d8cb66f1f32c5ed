#pragma once
// Internal: the memory of a cell list's cells. A filled grid holds a million
// cell objects of one size; taken one by one from the heap each costs a call
// of the allocator and a word of its bookkeeping, and the pages they land on
// fault one at a time. The pool hands them out of blocks of 2 MiB instead:
// in address order from the block being filled, then from the slots that
// cells deleted left, block by block. A block goes back to the system when
// its last cell goes, or with the pool when it holds none. A block whose
// cells outlive the pool stays until they are gone: it knows its pool, not
// the other way round, so that a cell finds its block from its address.
//
// The first block a pool maps is faulted page by page (a small grid takes
// only the pages it writes); the later ones are written in one call. The
// blocks are mappings of their own, which the heap's figures do not see:
// ZuroRovaCellBlockBytes counts the pages of them that slots were handed
// out from.
//
// The blocks of lists gone are kept, up to a bound, for the lists made
// next: a file read again, or another of its size, takes them without
// faulting their pages in again, as the heap would have kept its cells'
// memory. They are not counted as held (no more than the heap's free
// memory is); ZuroRovaCellBlocksKept tells their bytes.
//
// A pool serves one thread at a time, as its list does; the kept blocks are
// shared under a lock.

#include "platform/rtl/Sanitizer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline std::atomic<std::size_t> zuroRovaCellBlockBytes{0};

// The bytes of cell blocks held in the process.
inline std::size_t ZuroRovaCellBlockBytes() {
    return zuroRovaCellBlockBytes.load(std::memory_order_relaxed);
}

// The bytes of the blocks kept for lists to come.
std::size_t ZuroRovaCellBlocksKept();

class TZuroRovaCellPool {
public:
    // Every slot holds slotBytes (a multiple of the pointer's alignment).
    explicit TZuroRovaCellPool(std::size_t slotBytes);
    ~TZuroRovaCellPool();
    TZuroRovaCellPool(const TZuroRovaCellPool&) = delete;
    TZuroRovaCellPool& operator=(const TZuroRovaCellPool&) = delete;

    std::size_t SlotBytes() const { return slot_; }

    // A slot of SlotBytes; throws std::bad_alloc when no block can be had.
    void* Allocate() {
        // The common case of a fill: no slot left free, room in the block.
        if (!withFree_ && static_cast<std::size_t>(written_ - bump_) >= slot_) {
            void* p = bump_;
            bump_ += slot_;
            ++current_->live;
            Unpoison(p);
            return p;
        }
        return AllocateSlow();
    }
    // Gives back a slot that Allocate of any pool handed out, of this pool
    // or of one already destroyed.
    static void Free(void* p);
    // Whether p is a slot of one of this pool's blocks.
    bool Holds(const void* p) const;
    // The blocks held, for the tests.
    std::size_t Blocks() const { return blocks_; }

    static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

private:
    // The header of a block, at its start: a slot's block is its address
    // rounded down to the block size.
    struct TBlock {
        // None once the pool is gone: the block then goes with its last cell.
        TZuroRovaCellPool* pool = nullptr;
        TBlock* prev = nullptr;
        TBlock* next = nullptr;
        TBlock* prevWithFree = nullptr;
        TBlock* nextWithFree = nullptr;
        // Slots freed, each holding the next.
        void* free = nullptr;
        std::size_t live = 0;
        // Its bytes counted in zuroRovaCellBlockBytes.
        std::size_t counted = 0;
        char* end = nullptr;

        static constexpr std::size_t kHeaderBytes = 128;
        char* Slots() { return reinterpret_cast<char*>(this) + kHeaderBytes; }
        static TBlock* Of(const void* p) {
            return reinterpret_cast<TBlock*>(reinterpret_cast<std::uintptr_t>(p) &
                                             ~(kBlockBytes - 1));
        }
    };
    static_assert(sizeof(TBlock) <= TBlock::kHeaderBytes);

    void* AllocateSlow();
    void NewBlock();
    // Counts more of the current block as written, a page at a time.
    void Write(std::size_t bytes);
    // Takes a block out of the list with free slots.
    void Unlink(TBlock* block);
    void Freed(TBlock* block);
    static void Release(TBlock* block);
    void Unpoison([[maybe_unused]] void* p) const {
#ifdef QV_ADDRESS_SANITIZED
        ASAN_UNPOISON_MEMORY_REGION(p, slot_);
#endif
    }

    std::size_t slot_;
    // All blocks, and those with a slot freed, each a list through the
    // blocks' headers.
    TBlock* all_ = nullptr;
    TBlock* withFree_ = nullptr;
    TBlock* current_ = nullptr;
    char* bump_ = nullptr;
    // The current block's bytes counted as written: the bump allocation
    // stays below it and moves it on a page at a time.
    char* written_ = nullptr;
    std::size_t blocks_ = 0;
};
