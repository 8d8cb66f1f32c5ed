// The shared routines of the toolbar library: caption texts, item arrows,
// glyph cells and mouse-leave tracking.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class BarRoutines : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }
};

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

TEST_F(BarRoutines, TextAndArrows) {
    struct TextCase {
        const char* name;
        const char* caption;
        const char* text;
    };
    const TextCase texts[] = {
        {"leading mark", "&File", "File"},   {"doubled mark", "A&&B", "A&B"},
        {"last mark stays", "End&", "End&"}, {"empty", "", ""},
        {"only a mark", "&", "&"},           {"doubled mark at the end", "a&&", "a&"},
        {"three marks", "&&&x", "&x"},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetTextOf(c.caption), c.text);
    }

    struct ArrowCase {
        const char* name;
        RECT rect;
        TqbArrowType type;
        int size;
        POINT first;
    };
    const ArrowCase arrows[] = {
        {"right on 16 x 22", {0, 0, 16, 22}, atRight, 7, {4, 4}},
        {"right on 16 x 8 takes the least size", {0, 0, 16, 8}, atRight, 3, {6, 1}},
        {"right, odd d", {0, 0, 16, 21}, atRight, 8, {4, 3}},
        {"down on 20 x 22", {0, 0, 20, 22}, atDown, 5, {5, 8}},
        {"down on a narrow rectangle", {2, 2, 10, 12}, atDown, 3, {3, 5}},
    };
    for (const ArrowCase& c : arrows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ItemArrowSize(c.rect, c.type), c.size);
        POINT corners[3];
        ItemArrowCorners(c.rect, c.type, c.size, corners);
        EXPECT_EQ(corners[0].x, c.first.x);
        EXPECT_EQ(corners[0].y, c.first.y);
    }

    // Drawn: the triangle in the text colour, enabled and not selected; a
    // disabled arrow in the shadow colour with its embossed edge unless flat.
    TBitmap bmp;
    bmp.SetSize(16, 22);
    const RECT all{0, 0, 16, 22};
    auto fill = [&] {
        HBRUSH back = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(bmp.GetCanvas()->GetHandle(), &all, back);
        DeleteObject(back);
    };
    auto count = [&](COLORREF color) {
        int n = 0;
        for (int y = 0; y < 22; ++y) {
            for (int x = 0; x < 16; ++x) {
                n += bmp.GetCanvas()->GetPixel(x, y) == static_cast<TColor>(color) ? 1 : 0;
            }
        }
        return n;
    };
    fill();
    DrawItemArrow(bmp.GetCanvas()->GetHandle(), all, atRight, true, false, false);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 4), static_cast<TColor>(GetSysColor(COLOR_BTNTEXT)));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(10, 10), static_cast<TColor>(GetSysColor(COLOR_BTNTEXT)));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(11, 10), static_cast<TColor>(RGB(1, 2, 3)));
    EXPECT_EQ(count(GetSysColor(COLOR_BTNTEXT)), 49); // 1 + 3 + ... + 13
    fill();
    DrawItemArrow(bmp.GetCanvas()->GetHandle(), all, atRight, false, false, false);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 4), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
    // The edge below the lower side: (10, 11) to (4, 17) and (11, 11) to
    // (4, 18), each without its end point.
    EXPECT_EQ(count(GetSysColor(COLOR_BTNSHADOW)), 49);
    EXPECT_EQ(count(GetSysColor(COLOR_BTNHIGHLIGHT)), 13);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(5, 17),
              static_cast<TColor>(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 16), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 17), static_cast<TColor>(RGB(1, 2, 3)));
    fill();
    DrawItemArrow(bmp.GetCanvas()->GetHandle(), all, atRight, false, false, true);
    EXPECT_EQ(count(GetSysColor(COLOR_BTNSHADOW)), 49);
    EXPECT_EQ(count(GetSysColor(COLOR_BTNHIGHLIGHT)), 0);
}

// A 16 x 16 glyph of fuchsia with a blue 10 x 10 square at (3, 3).
void PaintGlyph(TBitmap& glyph) {
    glyph.SetSize(16, 16);
    HDC dc = glyph.GetCanvas()->GetHandle();
    RECT all{0, 0, 16, 16};
    RECT square{3, 3, 13, 13};
    HBRUSH fuchsia = CreateSolidBrush(RGB(255, 0, 255));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, fuchsia);
    FillRect(dc, &square, blue);
    DeleteObject(fuchsia);
    DeleteObject(blue);
}

TEST_F(BarRoutines, TransparentDraw) {
    TBitmap glyph;
    PaintGlyph(glyph);
    TCustomImageList images(nullptr, 16, 16);
    TBitmap strip;
    PaintGlyph(strip);
    ASSERT_EQ(images.AddMasked(&strip, clFuchsia), 0);

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF blue = RGB(0, 0, 255);
    struct Probe {
        int x, y;
        COLORREF color;
    };
    struct Look {
        const char* name;
        bool enabled, greyed, flat, selected, down;
        std::vector<Probe> probes;
    };
    const std::vector<Look> looks = {
        {"enabled",
         true,
         false,
         false,
         false,
         false,
         {{10, 10, blue},
          {6, 6, blue},
          {5, 5, face},
          {15, 15, blue},
          {16, 16, face},
          {0, 0, face}}},
        {"greyed", true, true, false, false, false, {{10, 10, RGB(85, 85, 85)}, {5, 5, face}}},
        {"disabled",
         false,
         false,
         false,
         false,
         false,
         {{10, 10, shadow}, {16, 16, light}, {5, 5, face}, {16, 7, light}, {17, 17, face}}},
        {"disabled flat", false, false, true, false, false, {{10, 10, shadow}, {16, 16, face}}},
        {"lifted",
         true,
         false,
         true,
         true,
         false,
         {{9, 9, blue},
          {5, 5, blue},
          {14, 14, blue},
          {15, 15, shadow},
          {16, 16, shadow},
          {17, 17, face},
          {4, 4, face}}},
        {"flat and down is not lifted",
         true,
         false,
         true,
         true,
         true,
         {{6, 6, blue}, {5, 5, face}, {16, 16, face}}},
    };
    HBRUSH brush = CreateSolidBrush(face);
    for (const Look& look : looks) {
        for (bool fromList : {false, true}) {
            SCOPED_TRACE(std::string(look.name) +
                         (fromList ? " from the image list" : " from a bitmap"));
            TBitmap cell;
            cell.SetSize(23, 22);
            HDC dc = cell.GetCanvas()->GetHandle();
            TransparentDraw(dc, brush, RECT{0, 0, 23, 22}, RECT{3, 3, 19, 19},
                            fromList ? nullptr : &glyph, fromList ? &images : nullptr, 0,
                            look.enabled, look.greyed, look.flat, look.selected, look.down,
                            clFuchsia);
            for (const Probe& p : look.probes) {
                EXPECT_EQ(Rgb(GetPixel(dc, p.x, p.y)), Rgb(p.color)) << "at " << p.x << "," << p.y;
            }
        }
    }
    // Into a rectangle inside a larger target, stretched to twice its size.
    TBitmap wide;
    wide.SetSize(60, 40);
    HDC dc = wide.GetCanvas()->GetHandle();
    TransparentDraw(dc, brush, RECT{10, 4, 50, 40}, RECT{12, 4, 44, 36}, &glyph, nullptr, -1, true,
                    false, false, false, false, clFuchsia);
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 6, 4 + 6)), Rgb(blue));
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 5, 4 + 5)), Rgb(face));
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 25, 4 + 25)), Rgb(blue));
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 26, 4 + 26)), Rgb(face));
    EXPECT_EQ(Rgb(GetPixel(dc, 5, 5)), Rgb(RGB(255, 255, 255))); // outside the target
    DeleteObject(brush);
}

TEST_F(BarRoutines, MouseLeave) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 100, 50);
    form->Show();
    LayerTest::Pump();
    HWND hwnd = form->GetHandle();
    LayerTest::QtMouse(hwnd, RawMouseKind::Move, POINT{20, 20});
    LayerTest::Pump();
    auto leaves = [] {
        const std::vector<UINT> numbers = LayerTest::TracedNumbers();
        return std::count(numbers.begin(), numbers.end(), WM_MOUSELEAVE);
    };

    // The form follows the mouse itself: start from a window not tracked.
    StopMouseLeaveTracking(hwnd);
    LayerTest::Pump();
    LayerTest::StartTrace({hwnd});
    EXPECT_FALSE(IsMouseLeaveTracked(hwnd));
    StartMouseLeaveTracking(hwnd);
    StartMouseLeaveTracking(hwnd);
    EXPECT_TRUE(IsMouseLeaveTracked(hwnd));
    LayerTest::Pump();
    EXPECT_EQ(leaves(), 0);
    StopMouseLeaveTracking(hwnd);
    EXPECT_FALSE(IsMouseLeaveTracked(hwnd));
    StopMouseLeaveTracking(hwnd);
    LayerTest::Pump();
    EXPECT_EQ(leaves(), 1);

    // Tracked again, the mouse leaving sends its one notice; stopping then
    // adds none.
    LayerTest::ClearTrace();
    StartMouseLeaveTracking(hwnd);
    LayerTest::QtMouse(hwnd, RawMouseKind::Leave, POINT{-5, -5});
    LayerTest::Pump();
    StopMouseLeaveTracking(hwnd);
    LayerTest::Pump();
    EXPECT_EQ(leaves(), 1);
    EXPECT_FALSE(IsMouseLeaveTracked(hwnd));
    LayerTest::StopTrace();
}

TEST_F(BarRoutines, BarWindows) {
    TForm form(nullptr);
    auto* top = new TqbTestRowBar(&form);
    auto* middle = new TqbTestRowBar(&form);
    auto* inner = new TqbTestRowBar(&form);
    EXPECT_TRUE(IsBarControlAlive(top));
    EXPECT_FALSE(IsBarControlAlive(nullptr));
    middle->SetParentBar(top);
    inner->SetParentBar(middle);
    EXPECT_EQ(GetRootBarControl(inner), top);
    EXPECT_EQ(GetRootToolbarControl(middle), top);
    EXPECT_EQ(GetRootBarControl(top), top);
    EXPECT_EQ(GetRootBarControl(nullptr), nullptr);
    EXPECT_EQ(GetItemRootBarControl(nullptr), nullptr);
    inner->SetParentBar(nullptr);
    middle->SetParentBar(nullptr);
    delete inner;
    EXPECT_FALSE(IsBarControlAlive(inner));
    EXPECT_TRUE(IsBarControlAlive(middle));
}

} // namespace
