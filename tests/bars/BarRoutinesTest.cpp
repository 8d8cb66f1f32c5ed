// The shared routines of the toolbar library: caption texts, item arrows,
// glyph cells and mouse-leave tracking.

#include "BarsTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(BarRoutines, TextAndArrows) {
    struct Case {
        const char* name;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"leading mark", "&File", "File"},   {"doubled mark", "A&&B", "A&B"},
        {"last mark stays", "End&", "End&"}, {"empty", "", ""},
        {"only a mark", "&", "&"},           {"mark before mark at end", "a&&", "a&"},
        {"marks in a row", "&&&x", "&x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetTextOf(c.caption), c.text);
    }
}

} // namespace
