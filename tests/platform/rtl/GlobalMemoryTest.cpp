/*
 * Takes global memory blocks through allocation, nested locks and freeing, and checks what stale,
 * foreign and zero-sized handles answer.
 */
#include "platform/rtl/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, BlocksLockUnlockAndFree) {
    // GHND asks for a moveable block filled with zeros, hence the five zero bytes expected below.
    const HGLOBAL block = GlobalAlloc(GHND, 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 5u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "\0\0\0\0\0", 5), 0);
    std::memcpy(bytes, "abcde", 5);
    // Locks count; the block stays where it is.
    EXPECT_EQ(GlobalLock(block), bytes);
    // Two locks are held here: the first unlock leaves one and answers non-zero, the second
    // releases the last and answers 0, and a further one still answers 0.
    EXPECT_NE(GlobalUnlock(block), 0);
    EXPECT_EQ(GlobalUnlock(block), 0);
    EXPECT_EQ(GlobalUnlock(block), 0);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "abcde", 5), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);

    // A freed or foreign handle fails without harm.
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);
    int local = 0;
    const auto foreign = reinterpret_cast<HGLOBAL>(&local);
    EXPECT_EQ(GlobalLock(foreign), nullptr);
    EXPECT_EQ(GlobalFree(foreign), foreign);

    const HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

} // namespace
