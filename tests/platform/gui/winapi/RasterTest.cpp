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
