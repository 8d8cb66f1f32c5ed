// The toolbar image lists as the toolbars see them: how many images each
// holds, the order of the strips, the pictures at the indexes the actions
// use, and the graph control's hot-corner glyph.

#include "BasePack/Views/KZImageList.h"

#include "platform/gui/LayerTest.h"

#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr TColor kMask = static_cast<TColor>(0xFF00FF);
// A colour none of the pictures uses, to see where an image leaves the
// canvas alone.
constexpr TColor kBackground = static_cast<TColor>(0x346512);

class KZImageLists : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }

    // The number of 16 x 16 images in the bitmap resource of that name.
    static int ImagesInStrip(const char* name) {
        TBitmap strip;
        EXPECT_TRUE(LoadResourceBitmap(name, &strip)) << name;
        EXPECT_EQ(strip.GetHeight(), 16) << name;
        EXPECT_EQ(strip.GetWidth() % 16, 0) << name;
        return strip.GetWidth() / 16;
    }

    // The image's pixels as drawn onto a canvas of the background colour.
    static std::vector<TColor> Drawn(TImageList& list, int index) {
        TBitmap bmp;
        MakeBitmap(bmp, 16, 16);
        bmp.GetCanvas()->GetBrush()->SetColor(kBackground);
        bmp.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
        list.Draw(bmp.GetCanvas(), 0, 0, index);
        std::vector<TColor> pixels;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                pixels.push_back(bmp.GetCanvas()->GetPixel(x, y));
            }
        }
        return pixels;
    }

    static int Count(const std::vector<TColor>& pixels, TColor colour) {
        int n = 0;
        for (TColor c : pixels) {
            n += c == colour ? 1 : 0;
        }
        return n;
    }
};

TEST_F(KZImageLists, HoldTheStripsInOrderWithEverySlotAPicture) {
    const int main = ImagesInStrip("MAINBUTTONS");
    const int graph = ImagesInStrip("GRAPHBUTTONS");
    const int edit = ImagesInStrip("EDITBUTTONS");
    ASSERT_GT(main, 0);
    ASSERT_GT(graph, 0);
    ASSERT_GT(edit, 0);

    TKZGImageList graphList(nullptr);
    TKZImageList all(nullptr);
    EXPECT_EQ(graphList.GetWidth(), 16);
    EXPECT_EQ(graphList.GetCount(), graph);
    EXPECT_EQ(all.GetCount(), main + graph + edit);

    for (int i = 0; i < all.GetCount(); ++i) {
        const std::vector<TColor> pixels = Drawn(all, i);
        EXPECT_LT(Count(pixels, kBackground), 256) << "image " << i << " is empty";
        EXPECT_EQ(Count(pixels, kMask), 0) << "image " << i << " shows its mask colour";
    }
    // The pictures were cut where the strips join: the graph toolbar's
    // image i is the combined list's image main + i, and the edit strip
    // follows right after.
    for (int i = 0; i < graph; ++i) {
        EXPECT_EQ(Drawn(graphList, i), Drawn(all, main + i)) << "graph image " << i;
    }
    EXPECT_NE(Drawn(all, main + graph - 1), Drawn(all, main + graph));
}

TEST_F(KZImageLists, RefillingReplacesTheImages) {
    TKZGImageList graphList(nullptr);
    TKZImageList all(nullptr);
    const int graph = graphList.GetCount();
    const int total = all.GetCount();
    const std::vector<TColor> first = Drawn(all, 0);

    graphList.Refill();
    graphList.Refill();
    all.Refill();
    EXPECT_EQ(graphList.GetCount(), graph);
    EXPECT_EQ(all.GetCount(), total);
    EXPECT_EQ(Drawn(all, 0), first);

    // A list emptied by hand gets every image back.
    all.Clear();
    ASSERT_EQ(all.GetCount(), 0);
    all.Refill();
    EXPECT_EQ(all.GetCount(), total);
}

struct NamedImage {
    const char* name;
    int index;
};

void PrintTo(const NamedImage& image, std::ostream* out) {
    *out << image.name << " (" << image.index << ")";
}

// The indexes the actions of the main, graph and table windows use.
const NamedImage kNamedImages[] = {
    {"GraphPage", 1},  {"TablePage", 2},      {"ZoomWindow", 6},   {"Cartesian", 10},
    {"Polar", 11},     {"Cartesian3D", 12},   {"Spherical", 13},   {"Zoom", 14},
    {"Pan", 15},       {"CursorReadout", 16}, {"RotateZoom", 17},  {"XZCut", 20},
    {"YZCut", 21},     {"XYCut", 22},         {"ZoomExtents", 27}, {"LinkGraph", 31},
    {"PanesTabs", 32},
};

class KZImageListNamed : public KZImageLists, public ::testing::WithParamInterface<NamedImage> {};

TEST_P(KZImageListNamed, DrawsAPictureOverTheCanvas) {
    TKZImageList all(nullptr);
    const int index = GetParam().index;
    ASSERT_LT(index, all.GetCount());
    const std::vector<TColor> pixels = Drawn(all, index);
    EXPECT_LT(Count(pixels, kBackground), 256);
    EXPECT_EQ(Count(pixels, kMask), 0);
}

// The cutting planes are three different pictures, as are the zoom tools.
TEST_F(KZImageLists, RelatedActionsHaveDistinctPictures) {
    TKZImageList all(nullptr);
    const int groups[][3] = {{20, 21, 22}, {6, 14, 27}, {10, 11, 12}};
    for (const auto& group : groups) {
        EXPECT_NE(Drawn(all, group[0]), Drawn(all, group[1]));
        EXPECT_NE(Drawn(all, group[1]), Drawn(all, group[2]));
        EXPECT_NE(Drawn(all, group[0]), Drawn(all, group[2]));
    }
}

INSTANTIATE_TEST_SUITE_P(Indexes, KZImageListNamed, ::testing::ValuesIn(kNamedImages),
                         [](const ::testing::TestParamInfo<NamedImage>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(KZImageLists, GraphGlyphIsTransparentInItsCornerColour) {
    EXPECT_FALSE(LoadGraphGlyph(nullptr));

    TBitmap glyph;
    ASSERT_TRUE(LoadGraphGlyph(&glyph));
    EXPECT_GT(glyph.GetWidth(), 1);
    EXPECT_LE(glyph.GetWidth(), 17);
    EXPECT_GT(glyph.GetHeight(), 1);
    EXPECT_LE(glyph.GetHeight(), 18);
    EXPECT_TRUE(glyph.GetTransparent());
    EXPECT_EQ(glyph.GetTransparentMode(), tmFixed);
    const TColor corner = glyph.GetCanvas()->GetPixel(1, 1);
    EXPECT_EQ(glyph.GetTransparentColor(), corner);

    // Drawn, the corner colour leaves the canvas showing and the sliders
    // cover part of it.
    TBitmap canvas;
    MakeBitmap(canvas, glyph.GetWidth(), glyph.GetHeight());
    canvas.GetCanvas()->GetBrush()->SetColor(kBackground);
    canvas.GetCanvas()->FillRect(TRect(0, 0, glyph.GetWidth(), glyph.GetHeight()));
    canvas.GetCanvas()->Draw(0, 0, &glyph);
    EXPECT_EQ(canvas.GetCanvas()->GetPixel(1, 1), kBackground);
    const int shown = CountOf(canvas, kBackground);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, glyph.GetWidth() * glyph.GetHeight());
    EXPECT_EQ(CountOf(canvas, corner), 0);
}

} // namespace
