// Fonts made in a fresh process measure alike whether the font configuration
// was read ahead on a thread of its own or not, and whichever size of a face
// is made first: a face's design metrics are read once, from the first font
// made of it.

#include "platform/gui/GuiToolkit.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Face {
    const char* name;
    int height; // negative: the em; positive: the whole cell
    int weight;
    bool italic;
};

// Both ways of giving a height, several weights, italic and three families,
// with sizes of one face on both sides of each other.
const std::vector<Face> faces = {
    {"Arial", -13, FW_NORMAL, false},         {"Arial", 30, FW_NORMAL, false},
    {"Arial", -16, FW_BOLD, false},           {"Arial", -11, FW_BOLD, false},
    {"MS Sans Serif", -11, FW_NORMAL, false}, {"Times New Roman", 20, FW_NORMAL, true},
    {"Times New Roman", -9, FW_NORMAL, true}, {"Courier New", -11, FW_NORMAL, false},
    {"Courier New", -40, 900, false},
};

// Each face's line of measures, in the order of `faces`, the fonts made in
// `order`.
std::string Measures(const std::vector<std::size_t>& order) {
    std::vector<std::string> lines(faces.size());
    HDC dc = CreateCompatibleDC(nullptr);
    for (const std::size_t i : order) {
        const Face& f = faces[i];
        LOGFONTA lf{};
        lf.lfHeight = f.height;
        lf.lfWeight = f.weight;
        lf.lfItalic = f.italic ? 1 : 0;
        std::strncpy(lf.lfFaceName, f.name, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SIZE extent{};
        GetTextExtentPoint32A(dc, "Quarvel 0123", 12, &extent);
        char line[200];
        std::snprintf(line, sizeof line, "%s %d %d %d: %d %d %d %d %d %d %d\n", f.name, f.height,
                      f.weight, f.italic ? 1 : 0, static_cast<int>(tm.tmHeight),
                      static_cast<int>(tm.tmAscent), static_cast<int>(tm.tmDescent),
                      static_cast<int>(tm.tmInternalLeading), static_cast<int>(tm.tmAveCharWidth),
                      static_cast<int>(extent.cx), static_cast<int>(extent.cy));
        lines[i] = line;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
    std::string all;
    for (const std::string& line : lines) {
        all += line;
    }
    return all;
}

std::vector<std::size_t> Forward() {
    std::vector<std::size_t> order(faces.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    return order;
}

std::vector<std::size_t> Backward() {
    std::vector<std::size_t> order = Forward();
    std::reverse(order.begin(), order.end());
    return order;
}

} // namespace

TEST(FontsAhead, FreshProcessesMeasureAlikeWithOrWithoutTheReadAheadInEitherOrder) {
    // Each case runs in a process of its own, started anew, so that nothing
    // of this one's fonts is made before; such a process runs this test
    // again up to its case, so only this one measures first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool inCase = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const std::string expected = inCase ? std::string() : Measures(Forward());
    if (!inCase) {
        ASSERT_NE(expected.find("Arial -13 400 0: "), std::string::npos) << expected;
    }
    const struct {
        const char* name;
        bool ahead;
        bool backward;
    } cases[] = {
        {"read ahead, smaller sizes first", true, false},
        {"read ahead, larger sizes first", true, true},
        {"not read ahead, larger sizes first", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                if (c.ahead) {
                    PrepareFontsAhead();
                    PrepareFontsAhead();
                }
                std::fputs(Measures(c.backward ? Backward() : Forward()).c_str(), stderr);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), expected);
    }
}

TEST(FontsAhead, AProcessThatMakesNoFontEndsNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareFontsAhead();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
