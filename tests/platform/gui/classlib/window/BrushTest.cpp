// Bitmap brushes: a pattern of any size tiled from the brush origin, by
// every fill and by a control's erase with its Brush.

#include "ComCtrlsTestSupport.h"
#include "tests/support/PixelTools.h"

#include <functional>
#include <vector>

using namespace wintest;

namespace {

using Brushes = LayerFixture;

// A 3 x 2 pattern of six colours: which one lands where shows the tiling.
const TColor kPattern[2][3] = {{clRed, clLime, clBlue}, {clYellow, clFuchsia, clAqua}};

void MakePattern(TBitmap& pattern) {
    MakeBitmap(pattern, 3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            pattern.GetCanvas()->SetPixel(x, y, kPattern[y][x]);
        }
    }
}

// The pattern's colour at device (x, y) with the brush origin at (ox, oy).
TColor Tiled(int x, int y, int ox = 0, int oy = 0) {
    return kPattern[((y - oy) % 2 + 2) % 2][((x - ox) % 3 + 3) % 3];
}

} // namespace

TEST_F(Brushes, BitmapPattern) {
    TBitmap pattern;
    MakePattern(pattern);
    TBitmap target;
    MakeBitmap(target, 11, 7, pf32bit);
    TCanvas* canvas = target.GetCanvas();
    canvas->GetBrush()->SetBitmap(&pattern);
    ASSERT_NE(canvas->GetBrush()->GetBitmap(), nullptr);
    // The brush holds its own copy: the source may change and go.
    pattern.GetCanvas()->SetPixel(0, 0, clBlack);
    EXPECT_EQ(canvas->GetBrush()->GetBitmap()->GetCanvas()->GetPixel(0, 0), clRed);

    // Every fill tiles from the origin, not from the shape's corner.
    const struct {
        const char* name;
        std::function<void(TCanvas*)> fill;
        TRect area;
    } fills[] = {
        {"fill rect whole", [](TCanvas* c) { c->FillRect(TRect(0, 0, 11, 7)); },
         TRect(0, 0, 11, 7)},
        {"fill rect inside", [](TCanvas* c) { c->FillRect(TRect(4, 3, 9, 6)); }, TRect(4, 3, 9, 6)},
        {"rectangle without pen",
         [](TCanvas* c) {
             c->GetPen()->SetStyle(psClear);
             c->Rectangle(1, 1, 7, 6);
             c->GetPen()->SetStyle(psSolid);
         },
         TRect(1, 1, 6, 5)},
        {"pattern block",
         [](TCanvas* c) {
             SelectObject(c->GetHandle(), c->GetBrush()->GetHandle());
             PatBlt(c->GetHandle(), 2, 1, 5, 5, PATCOPY);
         },
         TRect(2, 1, 7, 6)},
        {"indirect bitmap brush",
         [&pattern](TCanvas* c) {
             // The source changed since (one black pixel): this brush takes
             // it as it is now, the canvas's brush kept the old copy.
             pattern.GetCanvas()->SetPixel(0, 0, clRed);
             const LOGBRUSH lb{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(pattern.GetHandle())};
             HBRUSH brush = CreateBrushIndirect(&lb);
             LOGBRUSH back{};
             EXPECT_EQ(GetObjectA(brush, sizeof back, &back), static_cast<int>(sizeof back));
             EXPECT_EQ(back.lbStyle, BS_PATTERN);
             const RECT r{3, 2, 10, 7};
             FillRect(c->GetHandle(), &r, brush);
             DeleteObject(brush);
         },
         TRect(3, 2, 10, 7)},
    };
    for (const auto& f : fills) {
        SCOPED_TRACE(f.name);
        PatBlt(canvas->GetHandle(), 0, 0, 11, 7, WHITENESS);
        f.fill(canvas);
        int wrong = 0;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 11; ++x) {
                const TColor want = f.area.Contains(TPoint(x, y)) ? Tiled(x, y) : clWhite;
                wrong += canvas->GetPixel(x, y) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // The brush origin moves the tiling.
    SetBrushOrgEx(canvas->GetHandle(), 1, 1, nullptr);
    canvas->FillRect(TRect(0, 0, 11, 7));
    EXPECT_EQ(canvas->GetPixel(1, 1), clRed);
    EXPECT_EQ(canvas->GetPixel(0, 0), Tiled(0, 0, 1, 1));
    EXPECT_EQ(canvas->GetPixel(10, 6), Tiled(10, 6, 1, 1));
    SetBrushOrgEx(canvas->GetHandle(), 0, 0, nullptr);

    // No bitmap (or an empty one) goes back to the colour.
    canvas->GetBrush()->SetColor(clGreen);
    canvas->GetBrush()->SetBitmap(nullptr);
    EXPECT_EQ(canvas->GetBrush()->GetBitmap(), nullptr);
    canvas->FillRect(TRect(0, 0, 11, 7));
    EXPECT_EQ(canvas->GetPixel(4, 4), clGreen);
    TBitmap empty;
    canvas->GetBrush()->SetBitmap(&empty);
    EXPECT_EQ(canvas->GetBrush()->GetBitmap(), nullptr);

    // A monochrome pattern larger than 8 x 8 paints its black pixels in the
    // font's colour and its white ones in the brush's, whole.
    TBitmap mono;
    MakeBitmap(mono, 10, 1, pf1bit);
    mono.GetCanvas()->SetPixel(9, 0, clBlack);
    canvas->GetBrush()->SetBitmap(&mono);
    canvas->GetFont()->SetColor(clNavy);
    canvas->GetBrush()->SetColor(clYellow);
    canvas->FillRect(TRect(0, 0, 11, 7));
    EXPECT_EQ(canvas->GetPixel(9, 3), clNavy);
    EXPECT_EQ(canvas->GetPixel(8, 3), clYellow);
    EXPECT_EQ(canvas->GetPixel(10, 3), clYellow);

    // Assign copies the pattern too.
    TBrush copy;
    copy.Assign(canvas->GetBrush());
    ASSERT_NE(copy.GetBitmap(), nullptr);
    EXPECT_EQ(copy.GetBitmap()->GetWidth(), 10);
}

// A control erases its background with its Brush: a bitmap brush tiles
// from the control's client origin, wherever the control sits.
TEST_F(Brushes, ControlEraseTilesTheBrushBitmap) {
    auto form = MakeForm(200, 100);
    auto* view = AddTo<TListView>(form.get(), 13, 7, 120, 60);
    TBitmap pattern;
    MakePattern(pattern);
    view->GetBrush()->SetBitmap(&pattern);
    form->Show();
    LayerTest::Pump();
    HDC dc = GetDC(view->GetHandle());
    view->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // Pixels a child of the list covers are not the list's to erase.
    int checked = 0;
    int wrong = 0;
    for (int y = 0; y < 60; y += 5) {
        for (int x = 0; x < 120; x += 7) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c != CLR_INVALID) {
                ++checked;
                wrong += static_cast<TColor>(c) != Tiled(x, y) ? 1 : 0;
            }
        }
    }
    ReleaseDC(view->GetHandle(), dc);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(wrong, 0);
}
