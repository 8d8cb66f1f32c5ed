#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

class ValueBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        XYZValueBlocks::Release();
        XYZValueBlocks::NoteFileSize(0);
    }
    void TearDown() override { XYZValueBlocks::Release(); }
};

TEST_F(ValueBlocks, LargeBlocksAreAlignedAndWritable) {
    for (std::size_t bytes : {2 * MiB, 2 * MiB + 1, 5 * MiB + 3}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(XYZValueBlocks::Allocate(bytes));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * MiB), 0u);
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        XYZValueBlocks::Free(block, bytes);
    }
}

TEST_F(ValueBlocks, ABlockLetGoIsReusedForTheSameSize) {
    void* first = XYZValueBlocks::Allocate(3 * MiB);
    XYZValueBlocks::Free(first, 3 * MiB);
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 4 * MiB); // whole 2 MiB
    // Any size that rounds to the same whole 2 MiB takes it back.
    void* second = XYZValueBlocks::Allocate(3 * MiB + 100);
    EXPECT_EQ(second, first);
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 0u);
    // Another size gets a block of its own.
    void* other = XYZValueBlocks::Allocate(8 * MiB);
    EXPECT_NE(other, first);
    XYZValueBlocks::Free(second, 3 * MiB + 100);
    XYZValueBlocks::Free(other, 8 * MiB);
}

TEST_F(ValueBlocks, TheCacheStaysWithinItsBound) {
    EXPECT_EQ(XYZValueBlocks::CacheBound(), XYZValueBlocks::MinCacheBytes);
    // Freeing more than the bound keeps only what fits.
    std::vector<void*> blocks;
    const std::size_t size = 64 * MiB;
    const std::size_t count = XYZValueBlocks::MinCacheBytes / size + 3;
    for (std::size_t i = 0; i < count; ++i)
        blocks.push_back(XYZValueBlocks::Allocate(size));
    for (void* block : blocks) {
        XYZValueBlocks::Free(block, size);
        EXPECT_LE(XYZValueBlocks::CachedBytes(), XYZValueBlocks::CacheBound());
    }
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), XYZValueBlocks::MinCacheBytes);

    // A larger file widens the bound; a smaller one narrows it again and
    // trims what no longer fits.
    XYZValueBlocks::NoteFileSize(1024 * MiB);
    EXPECT_EQ(XYZValueBlocks::CacheBound(), 1024 * MiB);
    XYZValueBlocks::NoteFileSize(10 * MiB);
    EXPECT_EQ(XYZValueBlocks::CacheBound(), XYZValueBlocks::MinCacheBytes);
    EXPECT_LE(XYZValueBlocks::CachedBytes(), XYZValueBlocks::MinCacheBytes);

    // A block larger than the bound is never kept.
    void* huge = XYZValueBlocks::Allocate(XYZValueBlocks::MinCacheBytes + 2 * MiB);
    XYZValueBlocks::Release();
    XYZValueBlocks::Free(huge, XYZValueBlocks::MinCacheBytes + 2 * MiB);
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 0u);
}

TEST_F(ValueBlocks, ReleaseReturnsEveryCachedBlock) {
    void* a = XYZValueBlocks::Allocate(2 * MiB);
    void* b = XYZValueBlocks::Allocate(6 * MiB);
    XYZValueBlocks::Free(a, 2 * MiB);
    XYZValueBlocks::Free(b, 6 * MiB);
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 8 * MiB);
    XYZValueBlocks::Release();
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 0u);
}

// Axes of 2 MiB and more live in the blocks: a copy shares them, a change
// unshares, and dropping the last holder hands the block to the cache.
TEST_F(ValueBlocks, LargeAxesKeepCopyOnWrite) {
    const unsigned int n = static_cast<unsigned int>(3 * MiB / sizeof(double));
    const void* storage = nullptr;
    {
        TXYZNumericAxis<double> axis;
        axis.resize(n);
        EXPECT_EQ(axis[n - 1], 0.0); // resize still gives zeros
        axis[7] = 7.0;
        storage = axis.begin();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(storage) % (2 * MiB), 0u);
        TXYZNumericAxis<double> copy = axis;
        EXPECT_TRUE(copy.IsSameAs(axis));
        copy[7] = 8.0;
        EXPECT_EQ(axis[7], 7.0);
        EXPECT_EQ(copy[7], 8.0);
        EXPECT_NE(
            static_cast<const void*>(static_cast<const TXYZNumericAxis<double>&>(copy).begin()),
            storage);
    }
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 2 * 4 * MiB);
    TXYZNumericAxis<std::complex<double>> again;
    again.resize_for_overwrite(n / 2); // the same bytes
    EXPECT_TRUE(static_cast<const void*>(again.begin()) != nullptr);
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), 4 * MiB);
}

// ---------------------------------------------------------------------------
// Small blocks in slabs

// Outside a scope small blocks come from the heap; inside one they are cut
// from a 2 MiB-aligned slab one after another, each keeps its values, and
// the slab goes back to the cache with its last block.
TEST_F(ValueBlocks, SmallBlocksShareASlabWhileAScopeLives) {
    EXPECT_EQ(XYZValueBlocks::AllocateSmall(5800), nullptr) << "no scope";
    EXPECT_EQ(XYZValueBlocks::SlabsInUse(), 0u);
    std::vector<std::pair<double*, std::size_t>> blocks;
    {
        const XYZValueBlocks::TSlabScope scope;
        const XYZValueBlocks::TSlabScope nested;
        for (std::size_t i = 0; i < 600; ++i) {
            const std::size_t count = 1 + (i * 37) % 900; // 8 B to 7 KiB
            auto* block =
                static_cast<double*>(XYZValueBlocks::AllocateSmall(count * sizeof(double)));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
            for (std::size_t k = 0; k < count; ++k)
                block[k] = static_cast<double>(i);
            blocks.emplace_back(block, count);
        }
    }
    EXPECT_EQ(XYZValueBlocks::AllocateSmall(64), nullptr) << "the scope has ended";
    // About 2.7 MB of values: two slabs.
    EXPECT_EQ(XYZValueBlocks::SlabsInUse(), 2u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, count] = blocks[i];
        EXPECT_EQ(block[0], static_cast<double>(i));
        EXPECT_EQ(block[count - 1], static_cast<double>(i)) << "no block overlaps the next";
    }
    const std::size_t cachedBefore = XYZValueBlocks::CachedBytes();
    for (const auto& [block, count] : blocks)
        EXPECT_TRUE(XYZValueBlocks::FreeSmall(block, count * sizeof(double)));
    EXPECT_EQ(XYZValueBlocks::SlabsInUse(), 0u);
    // The full slab went back to the cache; the one blocks were last cut
    // from stays for the next scope.
    EXPECT_EQ(XYZValueBlocks::CachedBytes(), cachedBefore + 2 * MiB);

    // A heap block is not a slab's: FreeSmall leaves it alone.
    std::vector<double> heap(10);
    EXPECT_FALSE(XYZValueBlocks::FreeSmall(heap.data(), heap.size() * sizeof(double)));
}

// Axes read inside a scope keep copy-on-write and free their blocks as any
// axis does, also on another thread than the one that read them.
TEST_F(ValueBlocks, AxesInSlabsBehaveAsOtherAxes) {
    auto axis = std::make_unique<TXYZNumericAxis<double>>();
    {
        const XYZValueBlocks::TSlabScope scope;
        axis->resize(700);
        (*axis)[3] = 3.0;
    }
    EXPECT_EQ(XYZValueBlocks::SlabsInUse(), 1u);
    TXYZNumericAxis<double> copy = *axis;
    copy[3] = 4.0; // made outside the scope: from the heap
    EXPECT_EQ((*axis)[3], 3.0);
    EXPECT_EQ(XYZValueBlocks::SlabsInUse(), 1u);
    std::thread([&axis] { axis.reset(); }).join();
    EXPECT_EQ(XYZValueBlocks::SlabsInUse(), 0u);
    EXPECT_EQ(copy[3], 4.0);
}

} // namespace
