// The heap a program is about to fill is faulted in ahead on a thread of its
// own: memory the program then takes from the heap is resident before it is
// first written and keeps what is written to it. Built without the
// sanitizers in every configuration, with the heap code alone, since a
// sanitizer's heap is never made ready.

#include "platform/gui/GuiToolkit.h"
#include "platform/gui/HeapAhead_p.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// How many of the whole pages within [data, data + size) are resident.
std::size_t ResidentPages(const unsigned char* data, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end <= first) {
        return 0;
    }
    std::vector<unsigned char> flags((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, flags.data()) != 0) {
        return 0;
    }
    std::size_t resident = 0;
    for (const unsigned char f : flags) {
        resident += f & 1;
    }
    return resident;
}

} // namespace

TEST(HeapAhead, MemoryTakenNextIsResidentBeforeItIsWrittenAndKeepsItsBytes) {
    // A process of its own, so that nothing of its heap's top was written
    // before; the block is taken before the toolkit starts, which would write
    // much of the heap itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareHeapAhead(8 << 20);
            constexpr std::size_t kBlock = 4 << 20;
            auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
            if (block == nullptr) {
                std::fputs("no block\n", stderr);
                std::exit(1);
            }
            const std::size_t pages = kBlock / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            std::size_t resident = ResidentPages(block, kBlock);
            while (resident + 1 < pages && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                resident = ResidentPages(block, kBlock);
            }
            if (resident + 1 < pages) {
                std::fprintf(stderr, "resident %zu of %zu pages\n", resident, pages);
                std::exit(1);
            }
            for (std::size_t i = 0; i < kBlock; ++i) {
                block[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
            }
            for (std::size_t i = 0; i < kBlock; ++i) {
                if (block[i] != static_cast<unsigned char>(i * 7 + (i >> 12))) {
                    std::fprintf(stderr, "byte %zu changed\n", i);
                    std::exit(1);
                }
            }
            std::free(block);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The filler writes each page it makes ready while the program takes and
// writes the same pages: whatever the order, what the program wrote stays.
TEST(HeapAhead, WhatTheProgramWritesMeanwhileStaysWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareHeapAhead(8 << 20);
            constexpr std::size_t kBlock = 6 << 20;
            auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
            if (block == nullptr) {
                std::fputs("no block\n", stderr);
                std::exit(1);
            }
            // Written at once, from the top down, so that much of it is
            // written before the filler, which goes up, reaches it.
            for (std::size_t i = kBlock; i-- > 0;) {
                block[i] = static_cast<unsigned char>(i * 13 + (i >> 12) + 1);
            }
            winlayer::WaitForHeapAhead();
            for (std::size_t i = 0; i < kBlock; ++i) {
                if (block[i] != static_cast<unsigned char>(i * 13 + (i >> 12) + 1)) {
                    std::fprintf(stderr, "byte %zu changed\n", i);
                    std::exit(1);
                }
            }
            std::free(block);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The heap is not given back while it is made ready; once it is, a heap
// grown far past the fixed threshold and freed is given back again.
TEST(HeapAhead, OnceReadyAHeapFreedPastTheThresholdIsGivenBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareHeapAhead(8 << 20);
            winlayer::WaitForHeapAhead();
            // Reserved first, so that the list lies below the blocks, which
            // then all run on into the heap's top as they are freed.
            std::vector<void*> blocks;
            blocks.reserve(96);
            for (int i = 0; i < 96; ++i) {
                blocks.push_back(std::malloc(1 << 20));
                std::memset(blocks.back(), 1, 1 << 20);
            }
            const auto grown = reinterpret_cast<std::uintptr_t>(sbrk(0));
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
                std::free(*it);
            }
            const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
            if (after + (32u << 20) > grown) {
                std::fprintf(stderr, "heap end %#zx after the frees, %#zx before\n",
                             static_cast<std::size_t>(after), static_cast<std::size_t>(grown));
                std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
