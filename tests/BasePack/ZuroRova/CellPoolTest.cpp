#include "BasePack/ZuroRova/ZuroRovaCellPool.h"

#include "platform/rtl/Sanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr std::size_t kSlot = 88;

// Writes a slot whole with a pattern of its number, so that two slots that
// overlap show in the other's bytes.
void Stamp(void* p, uint32_t n) {
    auto* bytes = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < kSlot; ++i) {
        bytes[i] = static_cast<unsigned char>(n * 31 + i);
    }
}

bool Stamped(const void* p, uint32_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < kSlot; ++i) {
        if (bytes[i] != static_cast<unsigned char>(n * 31 + i)) {
            return false;
        }
    }
    return true;
}

// Slots until the pool takes its third block: two blocks full, one begun.
std::vector<void*> FillTwoBlocks(TZuroRovaCellPool& pool, std::size_t& perBlock) {
    std::vector<void*> slots;
    while (pool.Blocks() < 3) {
        slots.push_back(pool.Allocate());
        if (pool.Blocks() == 2 && perBlock == 0) {
            perBlock = slots.size() - 1;
        }
    }
    return slots;
}

TEST(CellPool, SlotsAreDistinctAndFreedOnesAreMadeAgain) {
    const std::size_t before = ZuroRovaCellBlockBytes();
    {
        TZuroRovaCellPool pool(kSlot);
        std::size_t perBlock = 0;
        std::vector<void*> slots = FillTwoBlocks(pool, perBlock);
        // A block holds as many slots as fit after its header.
        ASSERT_GT(perBlock, (TZuroRovaCellPool::kBlockBytes - 4096) / kSlot);
        ASSERT_LE(perBlock, TZuroRovaCellPool::kBlockBytes / kSlot);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_TRUE(pool.Holds(slots[i]));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slots[i]) % alignof(void*), 0u);
            Stamp(slots[i], static_cast<uint32_t>(i));
        }
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_TRUE(Stamped(slots[i], static_cast<uint32_t>(i))) << i;
        }
        EXPECT_GT(ZuroRovaCellBlockBytes(), before);

        // Every third slot of both full blocks freed, then as many asked for
        // again: the same slots, no block more, the others untouched.
        std::set<void*> freed;
        for (std::size_t i = 0; i < 2 * perBlock; i += 3) {
            pool.Free(slots[i]);
            freed.insert(slots[i]);
        }
        const std::size_t held = ZuroRovaCellBlockBytes();
        std::set<void*> again;
        for (std::size_t k = 0; k < freed.size(); ++k) {
            again.insert(pool.Allocate());
        }
        EXPECT_EQ(again, freed);
        EXPECT_EQ(pool.Blocks(), 3u);
        EXPECT_EQ(ZuroRovaCellBlockBytes(), held);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (i % 3 != 0 || i >= 2 * perBlock) {
                ASSERT_TRUE(Stamped(slots[i], static_cast<uint32_t>(i))) << i;
            }
        }

        // The first block emptied goes back to the system; the one being
        // filled stays even when empty.
        for (std::size_t i = 0; i < perBlock; ++i) {
            pool.Free(slots[i]);
        }
        EXPECT_EQ(pool.Blocks(), 2u);
        EXPECT_FALSE(pool.Holds(slots[0]));
        EXPECT_LT(ZuroRovaCellBlockBytes(), held);
        for (std::size_t i = perBlock; i < slots.size(); ++i) {
            pool.Free(slots[i]);
        }
        EXPECT_EQ(pool.Blocks(), 1u);
    }
    EXPECT_EQ(ZuroRovaCellBlockBytes(), before);
}

TEST(CellPool, SlotsMayOutliveTheirPool) {
    const std::size_t before = ZuroRovaCellBlockBytes();
    auto pool = std::make_unique<TZuroRovaCellPool>(kSlot);
    std::size_t perBlock = 0;
    std::vector<void*> slots = FillTwoBlocks(*pool, perBlock);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Stamp(slots[i], static_cast<uint32_t>(i));
    }
    // The block being filled, emptied, goes with the pool; the full ones
    // with their last slot, in any order.
    for (std::size_t i = 2 * perBlock; i < slots.size(); ++i) {
        pool->Free(slots[i]);
    }
    pool.reset();
    const std::size_t kept = ZuroRovaCellBlockBytes();
    EXPECT_EQ(kept - before, 2 * TZuroRovaCellPool::kBlockBytes);
    for (std::size_t k = 0; k < 2 * perBlock; ++k) {
        const std::size_t i = k % 2 == 0 ? k / 2 : 2 * perBlock - 1 - k / 2;
        ASSERT_TRUE(Stamped(slots[i], static_cast<uint32_t>(i))) << i;
        TZuroRovaCellPool::Free(slots[i]);
    }
    EXPECT_EQ(ZuroRovaCellBlockBytes(), before);
}

TEST(CellPool, ABlockCountsOnlyThePagesSlotsWereTakenFrom) {
    // A grid of a few cells holds a few pages, not a block; a full block
    // counts whole, the next one again from its first page.
    const std::size_t before = ZuroRovaCellBlockBytes();
    TZuroRovaCellPool pool(kSlot);
    pool.Allocate();
    EXPECT_EQ(ZuroRovaCellBlockBytes() - before, 4096u);
    for (int i = 0; i < 100; ++i) {
        pool.Allocate();
    }
    EXPECT_EQ(ZuroRovaCellBlockBytes() - before, 3 * 4096u);
    while (pool.Blocks() < 2) {
        pool.Allocate();
    }
    EXPECT_EQ(ZuroRovaCellBlockBytes() - before, TZuroRovaCellPool::kBlockBytes + 4096u);
}

TEST(CellPool, TheBlocksOfAListGoneAreTakenByTheNext) {
    // Their pages are not faulted in again, and they are not counted as
    // held while they wait.
    const auto blockOf = [](const void* p) {
        return reinterpret_cast<std::uintptr_t>(p) & ~(TZuroRovaCellPool::kBlockBytes - 1);
    };
    const std::size_t heldBefore = ZuroRovaCellBlockBytes();
    // What is kept once the list has its blocks, some perhaps taken from
    // those the tests before left.
    std::size_t keptBefore = 0;
    std::set<std::uintptr_t> goneBlocks;
    {
        TZuroRovaCellPool gone(kSlot);
        std::vector<void*> slots;
        while (gone.Blocks() < 3) {
            slots.push_back(gone.Allocate());
            goneBlocks.insert(blockOf(slots.back()));
        }
        keptBefore = ZuroRovaCellBlocksKept();
        // One emptied while the list lives, the others with it.
        std::size_t k = 0;
        for (; blockOf(slots[k]) == blockOf(slots.front()); ++k) {
            TZuroRovaCellPool::Free(slots[k]);
        }
        EXPECT_EQ(gone.Blocks(), 2u);
        EXPECT_EQ(ZuroRovaCellBlocksKept(), keptBefore + TZuroRovaCellPool::kBlockBytes);
        for (; k < slots.size(); ++k) {
            TZuroRovaCellPool::Free(slots[k]);
        }
    }
    const std::size_t kept = ZuroRovaCellBlocksKept();
    EXPECT_EQ(kept, keptBefore + 3 * TZuroRovaCellPool::kBlockBytes);
    EXPECT_EQ(ZuroRovaCellBlockBytes(), heldBefore);

    TZuroRovaCellPool next(kSlot);
    std::set<std::uintptr_t> nextBlocks;
    std::vector<void*> slots;
    while (next.Blocks() < 3) {
        slots.push_back(next.Allocate());
        nextBlocks.insert(blockOf(slots.back()));
    }
    EXPECT_EQ(nextBlocks, goneBlocks);
    EXPECT_EQ(ZuroRovaCellBlocksKept(), keptBefore);
    EXPECT_EQ(ZuroRovaCellBlockBytes(), heldBefore + 2 * TZuroRovaCellPool::kBlockBytes + 4096u);
    // A slot of a block taken again is as good as a new one.
    Stamp(slots.back(), 9);
    EXPECT_TRUE(Stamped(slots.back(), 9));
    for (void* p : slots) {
        TZuroRovaCellPool::Free(p);
    }
}

#ifdef QV_ADDRESS_SANITIZED
TEST(CellPoolDeathTest, AFreedSlotCannotBeRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TZuroRovaCellPool pool(kSlot);
    void* kept = pool.Allocate();
    auto* slot = static_cast<volatile unsigned char*>(pool.Allocate());
    slot[40] = 7;
    EXPECT_EQ(slot[40], 7);
    TZuroRovaCellPool::Free(const_cast<unsigned char*>(slot));
    EXPECT_DEATH(static_cast<void>(slot[40]), "use-after-poison");
    // Nor a slot never handed out.
    EXPECT_DEATH(static_cast<void>(static_cast<volatile unsigned char*>(kept)[3 * kSlot]),
                 "use-after-poison");
    TZuroRovaCellPool::Free(kept);
}
#endif

} // namespace
