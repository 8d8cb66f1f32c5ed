// A process that prepares its heap ahead and ends as soon as the toolkit has
// started ends normally, its filler waited for. That the heap is made ready
// is seen in HeapAheadResidencyTest.cpp, a program of its own built without
// the sanitizers.

#include "platform/gui/GuiToolkit.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(HeapAhead, AProcessThatEndsAsSoonAsTheToolkitStartsEndsNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareHeapAhead(8 << 20);
            EnsureGuiToolkit();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
