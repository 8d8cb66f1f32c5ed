// Screen pages of a grid axis: the walk over the lines' sizes, and its closed
// form for axes whose lines all have the default size.

#include "BasePack/ZuroRova/ZuroRovaPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

void PrintTo(const TZuroRovaPage& p, std::ostream* os) {
    *os << "page " << p.Page << " pos " << p.PosInPage << " count " << p.CountInPage << " first "
        << p.First;
}

namespace {

TZuroRovaPageAxis AxisOf(int client, std::vector<int> sizes, int32_t fixed) {
    TZuroRovaPageAxis axis;
    axis.Count = static_cast<int32_t>(sizes.size());
    axis.Fixed = fixed;
    axis.ClientExtent = client;
    axis.DefaultSize = 64;
    axis.SizeOf = [sizes](int32_t line) { return sizes.at(static_cast<size_t>(line)); };
    return axis;
}

TEST(GridPages, Arithmetic) {
    // Page extent 80 after a fixed line of 20.
    const TZuroRovaPageAxis narrow = AxisOf(100, {20, 30, 30, 30, 30}, 1);
    const TZuroRovaPageAxis wide = AxisOf(100, {20, 30, 200, 30, 30}, 1);
    struct Row {
        const char* name;
        const TZuroRovaPageAxis* axis;
        int32_t line;
        TZuroRovaPage expected;
    };
    const Row rows[] = {
        {"first line, its neighbour fits", &narrow, 1, {0, 0, 2, 1}},
        {"last line of a page opens the next", &narrow, 2, {1, 0, 2, 2}},
        {"next page begins with the previous page's last line", &narrow, 3, {2, 0, 2, 3}},
        {"last line of the axis stays on its page", &narrow, 4, {2, 1, 2, 3}},
        {"a line wider than the page has one of its own", &wide, 2, {1, 0, 1, 2}},
        {"the line after a wide one starts a new page", &wide, 3, {2, 0, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CanonicalPageOfLine(*row.axis, row.line), row.expected);
    }

    // The last page counts as the lines from its first over the extent.
    EXPECT_DOUBLE_EQ(PagesOfAxis(narrow), 2 + 60.0 / 80);
    EXPECT_DOUBLE_EQ(PagesOfAxis(wide), 2 + 60.0 / 80);
    EXPECT_EQ(PagesOfAxis(AxisOf(100, {60, 40, 30}, 2)), 1.7e308);

    EXPECT_TRUE(IsLastPage(4, 10, 14));
    EXPECT_FALSE(IsLastPage(3, 10, 14));
}

// Every combination of a few extents, default sizes (none, narrow, exactly
// half, exactly the page, wider), fixed counts and lengths: the closed form
// answers as the walk does.
TEST(GridPages, DefaultSizesAnswerAsTheWalk) {
    for (int client : {-10, 0, 80, 100, 121}) {
        for (int size : {0, 1, 7, 20, 39, 40, 41, 60, 80, 81, 200}) {
            for (int32_t fixed : {0, 1, 3}) {
                for (int32_t count = fixed + 1; count <= fixed + 14; ++count) {
                    TZuroRovaPageAxis uniform;
                    uniform.Count = count;
                    uniform.Fixed = fixed;
                    uniform.ClientExtent = client;
                    uniform.DefaultSize = size;
                    TZuroRovaPageAxis walked = uniform;
                    walked.SizeOf = [size](int32_t) { return size; };
                    SCOPED_TRACE(testing::Message() << "client " << client << " size " << size
                                                    << " fixed " << fixed << " count " << count);
                    for (int32_t line = fixed; line < count; ++line) {
                        ASSERT_EQ(CanonicalPageOfLine(uniform, line), WalkPageOfLine(walked, line))
                            << "line " << line;
                    }
                    ASSERT_DOUBLE_EQ(PagesOfAxis(uniform), PagesOfAxis(walked));
                }
            }
        }
    }
}

TEST(GridPages, LargestGridIsPagedAtOnce) {
    TZuroRovaPageAxis rows;
    rows.Count = 134217725;
    rows.Fixed = 1;
    rows.ClientExtent = 600;
    rows.DefaultSize = 16;
    // Extent 584 holds 36 rows; pages after the first advance by 35.
    const int64_t page = (134217723 - 1) / 35;
    const TZuroRovaPage last = CanonicalPageOfLine(rows, rows.Count - 1);
    EXPECT_EQ(last, (TZuroRovaPage{page, 3, 4, static_cast<int32_t>(1 + page * 35)}));
    EXPECT_DOUBLE_EQ(PagesOfAxis(rows), double(page) + 4 * 16 / 584.0);
}

} // namespace
