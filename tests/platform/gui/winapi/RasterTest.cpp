// The line walker steps a line's pixels without a division per pixel; it
// must give exactly the pixels of LineSteps::At, in every direction.

#include "platform/gui/Raster.h"

#include <gtest/gtest.h>

TEST(Raster, LineWalkerGivesThePixelsOfAt) {
    struct Line {
        int64_t x0, y0, x1, y1;
    };
    const Line lines[] = {{0, 0, 10, 3},   {0, 0, -10, 3},  {0, 0, 10, -3},    {0, 0, -10, -3},
                          {0, 0, 3, 10},   {0, 0, -3, 10},  {0, 0, 3, -10},    {0, 0, -3, -10},
                          {5, 5, 12, 12},  {5, 5, -2, 12},  {0, 0, 7, 0},      {0, 0, 0, -7},
                          {-4, 9, 97, 40}, {3, -8, -61, 7}, {0, 0, 1000, 999}, {0, 0, 2, 1}};
    for (const Line& l : lines) {
        const raster::LineSteps line(l.x0, l.y0, l.x1, l.y1);
        for (int64_t first : {int64_t(0), line.steps / 3}) {
            raster::LineWalker walk(line, first);
            for (int64_t i = first; i < line.steps; ++i, walk.Next()) {
                int64_t x, y;
                line.At(i, x, y);
                ASSERT_EQ(walk.x, x)
                    << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " step " << i;
                ASSERT_EQ(walk.y, y)
                    << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " step " << i;
            }
        }
    }
}

// The quotient rounded toward minus infinity, for divisors that are powers of
// two (a shift) and on both sides of the 32-bit range where the division
// takes its narrower path: q * den <= num and
// num - q * den < |den| (signs mirrored for a negative divisor).
TEST(Raster, FloorDivRoundsDownInAndBeyondThirtyTwoBits) {
    struct Case {
        const char* name;
        int64_t num;
        int64_t den;
    };
    const int64_t big = int64_t(1) << 40;
    const Case cases[] = {
        {"exact positive", 12, 4},
        {"positive remainder", 13, 4},
        {"negative remainder", -13, 4},
        {"exact negative", -12, 4},
        {"zero", 0, 7},
        {"smallest 32-bit numerator", INT32_MIN, 3},
        {"largest 32-bit numerator", INT32_MAX, 2},
        {"just below 32 bits", int64_t(INT32_MIN) - 1, 3},
        {"just above 32 bits", int64_t(INT32_MAX) + 1, 3},
        {"largest 32-bit divisor", -5, INT32_MAX},
        {"divisor beyond 32 bits", -5, int64_t(INT32_MAX) + 1},
        {"wide numerator", -big - 1, 1000},
        {"power of two, negative", -13, 8},
        {"power of two, exact negative", -16, 8},
        {"by one", -7, 1},
        {"by two, negative", -7, 2},
        {"wide power of two", -big - 3, int64_t(1) << 33},
        {"negative divisor", 13, -4},
        {"negative divisor and numerator", -13, -4},
        {"smallest numerator by minus one", INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t q = raster::FloorDiv(c.num, c.den);
        const __int128 product = static_cast<__int128>(q) * c.den;
        const __int128 rest = static_cast<__int128>(c.num) - product;
        if (c.den > 0) {
            EXPECT_GE(rest, 0);
            EXPECT_LT(rest, c.den);
        } else {
            EXPECT_LE(rest, 0);
            EXPECT_GT(rest, c.den);
        }
    }
}
