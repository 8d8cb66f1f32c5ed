// The shared routines of the toolbar library: caption texts, item arrows,
// glyph cells and mouse-leave tracking.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// googletest builds a fresh fixture for each test, so Init and Reset bracket every test. Reset
// also runs after a failed ASSERT has left the test body early.
class BarRoutines : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }
};

// Spells a colour as "r,g,b" so that a failed comparison prints readable channels. The top byte is
// dropped, so CLR_INVALID from GetPixel reads as 255,255,255, the same as white.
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
    // One mark vanishes, a pair gives one mark, and a mark with nothing after it stays. In "&&&x"
    // the first two marks give "&" and the third, standing before x, is dropped.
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

    // One arrow and its expected geometry. The size d is the length from base to tip; the base is
    // 2d - 1 pixels long. The field first is the expected corners[0], the left or upper end of the
    // base.
    struct ArrowCase {
        const char* name;
        RECT rect;
        TqbArrowType type;
        int size;
        POINT first;
    };
    // The expected corners are those of a centred arrow with halves rounded down. For 16 x 22 and
    // d = 7, x is (16 - 7) / 2 = 4 and y is (22 - 13) / 2 = 4. For the down arrow at (2, 2), 8 x
    // 10 with d = 3, x is 2 + (8 - 5) / 2 = 3 and y is 2 + (10 - 3) / 2 = 5.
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
        // The corners are asked for with the expected size, not the computed one, so a wrong
        // ItemArrowSize does not also upset the corner checks.
        ItemArrowCorners(c.rect, c.type, c.size, corners);
        EXPECT_EQ(corners[0].x, c.first.x);
        EXPECT_EQ(corners[0].y, c.first.y);
    }

    // Drawn: the triangle in the text colour, enabled and not selected; a
    // disabled arrow in the shadow colour with its embossed edge unless flat.
    TBitmap bmp;
    // The same 16 x 22 rectangle as the first arrow case, so size 7 and first corner (4, 4) hold
    // for the drawn pixels too.
    bmp.SetSize(16, 22);
    const RECT all{0, 0, 16, 22};
    // Wipes the last arrow before the next is drawn. The counts below work only while this ground
    // differs from the text, shadow and highlight colours.
    auto fill = [&] {
        HBRUSH back = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(bmp.GetCanvas()->GetHandle(), &all, back);
        DeleteObject(back);
    };
    // Counts exact matches over the whole bitmap, so a stray pixel anywhere changes the result,
    // not just one at a probed place.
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
    // The tip: from (4, 4) with d = 7 it lies at (4 + 6, 4 + 6). The pixel to its right must still
    // be ground.
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(10, 10), static_cast<TColor>(GetSysColor(COLOR_BTNTEXT)));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(11, 10), static_cast<TColor>(RGB(1, 2, 3)));
    EXPECT_EQ(count(GetSysColor(COLOR_BTNTEXT)), 49); // 1 + 3 + ... + 13
    fill();
    DrawItemArrow(bmp.GetCanvas()->GetHandle(), all, atRight, false, false, false);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 4), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
    // The edge below the lower side: (10, 11) to (4, 17) and (11, 11) to
    // (4, 18), each without its end point.
    EXPECT_EQ(count(GetSysColor(COLOR_BTNSHADOW)), 49);
    // The first line gives 6 pixels, x from 10 down to 5, and the second 7, x from 11 down to 5.
    // The shadow count stays at 49 because neither line touches the triangle.
    EXPECT_EQ(count(GetSysColor(COLOR_BTNHIGHLIGHT)), 13);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(5, 17),
              static_cast<TColor>(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 16), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
    // The end point of the first edge line, which is left out, so the ground shows directly below
    // the last corner at (4, 16).
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(4, 17), static_cast<TColor>(RGB(1, 2, 3)));
    fill();
    DrawItemArrow(bmp.GetCanvas()->GetHandle(), all, atRight, false, false, true);
    EXPECT_EQ(count(GetSysColor(COLOR_BTNSHADOW)), 49);
    EXPECT_EQ(count(GetSysColor(COLOR_BTNHIGHLIGHT)), 0);
}

// A 16 x 16 glyph of fuchsia with a blue 10 x 10 square at (3, 3).
void PaintGlyph(TBitmap& glyph) {
    // FillRect leaves out the right and bottom edges, so the blue covers pixels 3 to 12 both ways.
    // The bottom-left pixel (0, 15) stays fuchsia, which matters because the reference drawing
    // below reads its transparent colour there.
    glyph.SetSize(16, 16);
    HDC dc = glyph.GetCanvas()->GetHandle();
    RECT all{0, 0, 16, 16};
    RECT square{3, 3, 13, 13};
    HBRUSH fuchsia = CreateSolidBrush(RGB(255, 0, 255));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, fuchsia);
    FillRect(dc, &square, blue);
    // The brushes were only passed to FillRect and never selected into the DC, so they can be
    // deleted at once.
    DeleteObject(fuchsia);
    DeleteObject(blue);
}

TEST_F(BarRoutines, TransparentDraw) {
    TBitmap glyph;
    PaintGlyph(glyph);
    TCustomImageList images(nullptr, 16, 16);
    TBitmap strip;
    PaintGlyph(strip);
    // The list draws below all use index 0, so the test stops here if the image did not land
    // there.
    ASSERT_EQ(images.AddMasked(&strip, clFuchsia), 0);

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF blue = RGB(0, 0, 255);
    struct Probe {
        int x, y;
        COLORREF color;
    };
    // The five flags go to TransparentDraw in this order; the probes are in cell coordinates.
    struct Look {
        const char* name;
        bool enabled, greyed, flat, selected, down;
        std::vector<Probe> probes;
    };
    // With the glyph at (3, 3), blue pixels 3 to 12 land on 6 to 15. Disabled, the highlight copy
    // covers 7 to 16 and shows only in row and column 16. Lifted, blue covers 5 to 14 and the
    // shadow 7 to 16, so the shadow shows at 15 and 16. The last look sets down as well, which
    // cancels the lift.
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
        // Both sources hold the same picture, so the same probes must hold for a bitmap and for an
        // image list.
        for (bool fromList : {false, true}) {
            SCOPED_TRACE(std::string(look.name) +
                         (fromList ? " from the image list" : " from a bitmap"));
            TBitmap cell;
            cell.SetSize(23, 22);
            HDC dc = cell.GetCanvas()->GetHandle();
            // Just one source is passed per call. The 16 x 16 glyph area leaves at least three
            // pixels of cell on each side, so the one-pixel shifts of the looks are not cut off.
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
    // The glyph area is 32 x 32, twice the source size. The index of -1 must do no harm, as a
    // bitmap is given.
    TransparentDraw(dc, brush, RECT{10, 4, 50, 40}, RECT{12, 4, 44, 36}, &glyph, nullptr, -1, true,
                    false, false, false, false, clFuchsia);
    // Doubled, source pixels 3 to 12 cover 6 to 25 from the glyph corner (12, 4): 6 and 25 are the
    // first and last blue ones, 5 and 26 are face.
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 6, 4 + 6)), Rgb(blue));
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 5, 4 + 5)), Rgb(face));
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 25, 4 + 25)), Rgb(blue));
    EXPECT_EQ(Rgb(GetPixel(dc, 12 + 26, 4 + 26)), Rgb(face));
    EXPECT_EQ(Rgb(GetPixel(dc, 5, 5)), Rgb(RGB(255, 255, 255))); // outside the target
    DeleteObject(brush);
}

// The glyph cell as TransparentDraw first made it, bitmap by bitmap and
// pixel by pixel: new bitmaps for every cell, a mask of the transparent
// colour, and the raster operations of the looks. The cells drawn now must
// match it pixel for pixel.
namespace reference {

// Owns a memory DC together with the one bitmap selected into it, for the length of a scope.
class MemoryBitmap {
public:
    // The colour bitmap is made from the reference DC, not from dc_: a new memory DC holds a
    // monochrome bitmap, and a bitmap compatible with it would be monochrome as well.
    MemoryBitmap(HDC reference, int width, int height, bool monochrome)
        : dc_(CreateCompatibleDC(reference)),
          bitmap_(monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                             : CreateCompatibleBitmap(reference, width, height)) {
        old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        // The old bitmap goes back in first, because GDI does not delete a bitmap that is still
        // selected into a DC.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would free the same DC and bitmap a second time.
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// Fills the glyph's shape, the 0 bits of the mask, with one solid colour and leaves dest as it was
// under the 1 bits. The glyph's own colours play no part; the shadow and highlight copies are made
// this way.
void PaintThroughMask(HDC dest, int x, int y, int width, int height, HDC mask, int maskWidth,
                      int maskHeight, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ old = SelectObject(dest, brush);
    // A monochrome source takes the text colour of the destination DC for its 0 bits and the
    // background colour for its 1 bits. Here the glyph's shape becomes white and the transparent
    // part black; swapped colours would paint the surroundings instead.
    const COLORREF oldText = SetTextColor(dest, RGB(255, 255, 255));
    const COLORREF oldBk = SetBkColor(dest, RGB(0, 0, 0));
    StretchBlt(dest, x, y, width, height, mask, 0, 0, maskWidth, maskHeight, 0x00E20746);
    SetTextColor(dest, oldText);
    SetBkColor(dest, oldBk);
    // The brush must leave the DC before it is deleted, and the caller goes on using dest.
    SelectObject(dest, old);
    DeleteObject(brush);
}

// Builds the whole cell in a work bitmap: ground first, then shadow or highlight, then the glyph
// through a mask. One copy to dc ends it. A bitmap that is not empty wins over the image list.
void TransparentDraw(HDC dc, HBRUSH brush, const RECT& target, const RECT& glyphRect,
                     TBitmap* bitmap, TCustomImageList* images, int imageIndex, bool enabled,
                     bool greyed, bool flat, bool selected, bool down, TColor imageBkColor) {
    const int width = target.Right - target.Left;
    const int height = target.Bottom - target.Top;
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool fromBitmap = bitmap != nullptr && !bitmap->GetEmpty();
    // Without a usable glyph the cell is still painted with its ground. An index below 0 or past
    // the last image counts as no glyph.
    if (!fromBitmap && (images == nullptr || imageIndex < 0 || imageIndex >= images->GetCount())) {
        RECT r{0, 0, width, height};
        MemoryBitmap work(dc, width, height, false);
        FillRect(work.dc(), &r, brush);
        BitBlt(dc, target.Left, target.Top, width, height, work.dc(), 0, 0, SRCCOPY);
        return;
    }
    const int gw = fromBitmap ? bitmap->GetWidth() : images->GetWidth();
    const int gh = fromBitmap ? bitmap->GetHeight() : images->GetHeight();
    // The work bitmap starts at the target's corner, so the glyph position is made relative to it.
    // Target left 4 and glyph left 6 give 2; a glyph left of the target gives a negative value and
    // is clipped by the work bitmap.
    const int gx = glyphRect.Left - target.Left;
    const int gy = glyphRect.Top - target.Top;
    const int dw = glyphRect.Right - glyphRect.Left;
    const int dh = glyphRect.Bottom - glyphRect.Top;
    MemoryBitmap work(dc, width, height, false);
    RECT all{0, 0, width, height};
    // The brush is laid in the work DC, so a pattern starts at the cell's own corner wherever the
    // cell lies in dc.
    FillRect(work.dc(), &all, brush);
    // A private copy of the glyph, since greying and masking change its pixels below. It is
    // compatible with dc, so its colours are already reduced to the depth of the target when they
    // are compared.
    MemoryBitmap glyph(dc, gw, gh, false);
    if (fromBitmap) {
        BitBlt(glyph.dc(), 0, 0, gw, gh, bitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    } else {
        RECT g{0, 0, gw, gh};
        // The image list draws over this ground, so the transparent parts of the image take on a
        // known colour.
        HBRUSH bk = CreateSolidBrush(ColorToRGB(imageBkColor));
        FillRect(glyph.dc(), &g, bk);
        DeleteObject(bk);
        ImageList_Draw(images->GetHandle(), imageIndex, glyph.dc(), 0, 0, ILD_NORMAL);
    }
    // The bottom-left pixel, (0, 15) for a height of 16, names the transparent colour. Only a
    // disabled image from the list uses the image ground instead, whatever its corner pixel holds.
    const COLORREF transparent =
        !enabled && !fromBitmap ? ColorToRGB(imageBkColor) : GetPixel(glyph.dc(), 0, gh - 1);
    // Greying applies only to enabled glyphs and skips transparent pixels. It comes before the
    // mask is made, so a mean equal to the transparent colour drops out of the glyph: on a ground
    // of 128,128,128 the colour 100,128,156 has the mean 384 / 3 = 128 and vanishes.
    if (enabled && greyed) {
        for (int y = 0; y < gh; ++y) {
            for (int x = 0; x < gw; ++x) {
                const COLORREF c = GetPixel(glyph.dc(), x, y);
                if (c != transparent) {
                    const int mean = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
                    SetPixelV(glyph.dc(), x, y, RGB(mean, mean, mean));
                }
            }
        }
    }
    MemoryBitmap mask(dc, gw, gh, true);
    // When a colour bitmap is copied to a monochrome one, pixels equal to the source's background
    // colour become 1 and the others 0. The colour must therefore be set before the copy; 1 then
    // means transparent.
    SetBkColor(glyph.dc(), transparent);
    BitBlt(mask.dc(), 0, 0, gw, gh, glyph.dc(), 0, 0, SRCCOPY);
    if (enabled) {
        int x = gx;
        int y = gy;
        const bool lifted = flat && selected && !down;
        // The shadow goes in first and the glyph, two pixels up and left of it, covers most of it.
        // In the other order the shadow would lie on top of the glyph.
        if (lifted) {
            PaintThroughMask(work.dc(), gx + 1, gy + 1, dw, dh, mask.dc(), gw, gh,
                             GetSysColor(COLOR_BTNSHADOW));
            --x;
            --y;
        }
        // These colours turn mask bits into black for the glyph and white for the transparent
        // part, as the blits below need. They are set after PaintThroughMask, which uses the
        // opposite pair and then restores what it found.
        SetTextColor(work.dc(), RGB(0, 0, 0));
        SetBkColor(work.dc(), RGB(255, 255, 255));
        SetTextColor(glyph.dc(), RGB(0, 0, 0));
        SetBkColor(glyph.dc(), RGB(255, 255, 255));
        // Turns the transparent pixels of the glyph white, so that the later SRCAND leaves the
        // ground beneath them unchanged.
        StretchBlt(glyph.dc(), 0, 0, gw, gh, mask.dc(), 0, 0, gw, gh, SRCPAINT);
        // A black button face only swaps the two steps below. With the mask step last, all glyph
        // pixels end up white, so the glyph shows as a white shape; greyed and lifted glyphs keep
        // the normal order.
        const bool blackFace = GetSysColor(COLOR_BTNFACE) == RGB(0, 0, 0) && !greyed && !lifted;
        if (blackFace) {
            StretchBlt(work.dc(), x, y, dw, dh, glyph.dc(), 0, 0, gw, gh, SRCAND);
            StretchBlt(work.dc(), x, y, dw, dh, mask.dc(), 0, 0, gw, gh, MERGEPAINT);
        } else {
            // MERGEPAINT ors in the inverted mask: the glyph's shape becomes white and the rest
            // stays. SRCAND then puts the glyph's colours into that white, where they come out
            // unmixed with the ground.
            StretchBlt(work.dc(), x, y, dw, dh, mask.dc(), 0, 0, gw, gh, MERGEPAINT);
            StretchBlt(work.dc(), x, y, dw, dh, glyph.dc(), 0, 0, gw, gh, SRCAND);
        }
    } else {
        // The highlight must come before the shadow, which covers all of it but the lower and
        // right rim. Flat cells have no rim.
        if (!flat) {
            PaintThroughMask(work.dc(), gx + 1, gy + 1, dw, dh, mask.dc(), gw, gh,
                             GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        PaintThroughMask(work.dc(), gx, gy, dw, dh, mask.dc(), gw, gh,
                         GetSysColor(COLOR_BTNSHADOW));
    }
    // dc is written just once, with the finished cell, and nothing outside the target is touched.
    BitBlt(dc, target.Left, target.Top, width, height, work.dc(), 0, 0, SRCCOPY);
}

} // namespace reference

// The yardstick gives the pixels worked out by hand for the fuchsia glyph
// with its blue square (3, 3) - (13, 13) drawn unstretched at (3, 3) of a
// 23 x 22 cell on the face colour: the square lands on (6, 6) - (16, 16).
// Greyed, blue's channel mean is 85; disabled, the square is shadow over a
// highlight copy one pixel down and right; lifted (flat and selected), one
// pixel up and left over a shadow one pixel down and right.
TEST_F(BarRoutines, TheBitmapByBitmapCellGivesHandWorkedPixels) {
    TBitmap glyph;
    PaintGlyph(glyph);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF blue = RGB(0, 0, 255);
    struct Probe {
        int x, y;
        COLORREF color;
    };
    // There is no down flag here; the call below passes false for it.
    struct Look {
        const char* name;
        bool enabled, greyed, flat, selected;
        std::vector<Probe> probes;
    };
    const std::vector<Look> looks = {
        {"enabled",
         true,
         false,
         false,
         false,
         {{6, 6, blue}, {15, 15, blue}, {5, 5, face}, {16, 16, face}, {0, 0, face}}},
        {"greyed", true, true, false, false, {{10, 10, RGB(85, 85, 85)}, {5, 5, face}}},
        {"disabled",
         false,
         false,
         false,
         false,
         {{6, 6, shadow}, {15, 15, shadow}, {16, 16, light}, {16, 7, light}, {17, 17, face}}},
        {"lifted",
         true,
         false,
         true,
         true,
         {{5, 5, blue}, {14, 14, blue}, {15, 15, shadow}, {16, 16, shadow}, {4, 4, face}}},
    };
    HBRUSH brush = CreateSolidBrush(face);
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        TBitmap cell;
        cell.SetSize(23, 22);
        HDC dc = cell.GetCanvas()->GetHandle();
        reference::TransparentDraw(dc, brush, RECT{0, 0, 23, 22}, RECT{3, 3, 19, 19}, &glyph,
                                   nullptr, 0, look.enabled, look.greyed, look.flat, look.selected,
                                   false, clFuchsia);
        for (const Probe& p : look.probes) {
            EXPECT_EQ(Rgb(GetPixel(dc, p.x, p.y)), Rgb(p.color)) << "at " << p.x << "," << p.y;
        }
    }
    DeleteObject(brush);
}

TEST_F(BarRoutines, TransparentDrawMatchesTheBitmapByBitmapCell) {
    // Glyphs: the fuchsia one with its blue square; one of many colours
    // (greys, a colour whose mean is the transparent grey's, white, black)
    // on a grey ground; one whose bottom-left pixel is a colour the glyph
    // also uses inside; and an odd size that is stretched.
    struct Glyph {
        const char* name;
        int width, height;
        COLORREF ground;
        std::vector<std::pair<RECT, COLORREF>> parts;
    };
    const std::vector<Glyph> glyphs = {
        {"square", 16, 16, RGB(255, 0, 255), {{RECT{3, 3, 13, 13}, RGB(0, 0, 255)}}},
        {"many colours",
         16,
         16,
         RGB(128, 128, 128),
         {{RECT{1, 1, 8, 8}, RGB(255, 255, 255)},
          {RECT{8, 1, 15, 8}, RGB(100, 128, 156)},
          {RECT{1, 8, 8, 15}, RGB(0, 0, 0)},
          {RECT{8, 8, 15, 15}, RGB(160, 160, 160)},
          {RECT{5, 5, 11, 11}, RGB(12, 200, 37)},
          {RECT{7, 2, 9, 14}, RGB(128, 128, 128)}}},
        {"ground used inside",
         16,
         16,
         RGB(192, 192, 192),
         {{RECT{0, 0, 16, 6}, RGB(255, 0, 0)}, {RECT{4, 8, 12, 12}, RGB(0, 128, 0)}}},
        {"odd size", 13, 11, RGB(0, 255, 0), {{RECT{2, 1, 11, 9}, RGB(200, 40, 90)}}},
    };
    struct LookCase {
        const char* name;
        bool enabled, greyed, flat, selected, down;
    };
    const LookCase looks[] = {
        {"enabled", true, false, false, false, false},
        {"greyed", true, true, false, false, false},
        {"disabled", false, false, false, false, false},
        {"disabled flat", false, false, true, false, false},
        {"lifted", true, false, true, true, false},
        {"greyed and lifted", true, true, true, true, false},
        {"flat, selected and down", true, false, true, true, true},
    };
    struct Placement {
        const char* name;
        RECT target;
        RECT glyph;
    };
    // The second draws into an area of 33 x 34 at offset (2, 1) in its target. The third is 11
    // wide and 17 high, and reaches past the target on the left and at the bottom, so clipping is
    // compared as well.
    const Placement placements[] = {
        {"cell", {0, 0, 23, 22}, {3, 3, 19, 19}},
        {"stretched inside a larger target", {4, 2, 44, 38}, {6, 3, 39, 37}},
        {"shrunk, partly outside the target", {0, 0, 20, 18}, {-3, 5, 8, 22}},
    };
    struct Depth {
        const char* name;
        TPixelFormat format;
    };
    // At low depths colours are rounded or matched to a palette, so two different colours may
    // become one; both drawings must then agree on what is transparent.
    const Depth depths[] = {
        {"24 bits", pf24bit}, {"32 bits", pf32bit}, {"16 bits", pf16bit}, {"8 bits", pf8bit}};
    struct Ground {
        const char* name;
        COLORREF imageBk;
        bool pattern;
    };
    // The white image ground equals a colour used inside the glyph of many colours. Drawn disabled
    // from the list, those white parts count as transparent.
    const Ground grounds[] = {{"face brush, fuchsia image ground", RGB(255, 0, 255), false},
                              {"checker brush, white image ground", RGB(255, 255, 255), true}};

    // The pattern brush is shared state outside this test. It is built only if missing, and only
    // in that case deleted at the end.
    const bool hadPattern = PatternBrush() != nullptr;
    if (!hadPattern) {
        RebuildPatternBrush();
    }
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    for (const Glyph& g : glyphs) {
        TBitmap glyph;
        glyph.SetSize(g.width, g.height);
        HDC gdc = glyph.GetCanvas()->GetHandle();
        RECT all{0, 0, g.width, g.height};
        HBRUSH ground = CreateSolidBrush(g.ground);
        FillRect(gdc, &all, ground);
        DeleteObject(ground);
        // The order of the parts counts, as they overlap.
        for (const auto& [rect, colour] : g.parts) {
            HBRUSH b = CreateSolidBrush(colour);
            FillRect(gdc, &rect, b);
            DeleteObject(b);
        }
        TCustomImageList images(nullptr, g.width, g.height);
        ASSERT_EQ(images.AddMasked(&glyph, static_cast<TColor>(g.ground)), 0);
        // The loops make 4 x 2 x 4 x 3 x 7 x 2 = 1344 pairs of drawings, each compared over 48 x
        // 40 pixels. The trace names the combination that failed.
        for (const Ground& gr : grounds) {
            HBRUSH brush = gr.pattern ? PatternBrush() : face;
            for (const Depth& d : depths) {
                for (const Placement& pl : placements) {
                    for (const LookCase& look : looks) {
                        for (bool fromList : {false, true}) {
                            SCOPED_TRACE(std::string(g.name) + ", " + gr.name + ", " + d.name +
                                         ", " + pl.name + ", " + look.name +
                                         (fromList ? ", image list" : ", bitmap"));
                            TBitmap drawn;
                            TBitmap expected;
                            // Both bitmaps start with the same format, size and ground. The ground
                            // is unlike the face colour or the checker, so a pixel written outside
                            // the target by just one of the drawings shows up as a difference.
                            for (TBitmap* b : {&drawn, &expected}) {
                                b->SetPixelFormat(d.format);
                                b->SetSize(48, 40);
                                RECT whole{0, 0, 48, 40};
                                HBRUSH back = CreateSolidBrush(RGB(7, 77, 177));
                                FillRect(b->GetCanvas()->GetHandle(), &whole, back);
                                DeleteObject(back);
                            }
                            TBitmap* source = fromList ? nullptr : &glyph;
                            TCustomImageList* list = fromList ? &images : nullptr;
                            TransparentDraw(drawn.GetCanvas()->GetHandle(), brush, pl.target,
                                            pl.glyph, source, list, 0, look.enabled, look.greyed,
                                            look.flat, look.selected, look.down,
                                            static_cast<TColor>(gr.imageBk));
                            reference::TransparentDraw(
                                expected.GetCanvas()->GetHandle(), brush, pl.target, pl.glyph,
                                source, list, 0, look.enabled, look.greyed, look.flat,
                                look.selected, look.down, static_cast<TColor>(gr.imageBk));
                            int differ = 0;
                            std::string first;
                            for (int y = 0; y < 40; ++y) {
                                for (int x = 0; x < 48; ++x) {
                                    const COLORREF a =
                                        GetPixel(drawn.GetCanvas()->GetHandle(), x, y);
                                    const COLORREF b =
                                        GetPixel(expected.GetCanvas()->GetHandle(), x, y);
                                    // The count goes up only on a mismatch, and the text is stored
                                    // only for the first one, in row order. One expectation then
                                    // reports the whole pair instead of one failure per pixel.
                                    if (a != b && differ++ == 0) {
                                        first = std::to_string(x) + "," + std::to_string(y) + ": " +
                                                Rgb(a) + " not " + Rgb(b);
                                    }
                                }
                            }
                            EXPECT_EQ(differ, 0) << "first at " << first;
                        }
                    }
                }
            }
        }
    }
    DeleteObject(face);
    if (!hadPattern) {
        qbBarDeletePatternBrush();
    }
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
    // Counts the WM_MOUSELEAVE messages traced so far. Notices still waiting in the queue are not
    // in the trace, so the test pumps before each count.
    auto leaves = [] {
        const std::vector<UINT> numbers = LayerTest::TracedNumbers();
        return std::count(numbers.begin(), numbers.end(), WM_MOUSELEAVE);
    };

    // The form follows the mouse itself: start from a window not tracked.
    StopMouseLeaveTracking(hwnd);
    // Lets any notice caused by this first stop pass before the trace starts, or it would be
    // counted below.
    LayerTest::Pump();
    LayerTest::StartTrace({hwnd});
    EXPECT_FALSE(IsMouseLeaveTracked(hwnd));
    StartMouseLeaveTracking(hwnd);
    // Starting twice must leave a single tracking: one stop ends it, and only one notice is
    // expected in all.
    StartMouseLeaveTracking(hwnd);
    EXPECT_TRUE(IsMouseLeaveTracked(hwnd));
    LayerTest::Pump();
    EXPECT_EQ(leaves(), 0);
    // Stopping a tracked window is expected to bring one notice although the mouse has not left;
    // the second stop finds nothing tracked and adds none.
    StopMouseLeaveTracking(hwnd);
    EXPECT_FALSE(IsMouseLeaveTracked(hwnd));
    StopMouseLeaveTracking(hwnd);
    LayerTest::Pump();
    EXPECT_EQ(leaves(), 1);

    // Tracked again, the mouse leaving sends its one notice; stopping then
    // adds none.
    LayerTest::ClearTrace();
    StartMouseLeaveTracking(hwnd);
    // The point lies outside the window. The leave ends the tracking by itself, so the stop that
    // follows has nothing left to end.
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
    // The form owns the three bars and frees those still alive when it goes out of scope, so only
    // inner is deleted by hand.
    auto* top = new TqbTestRowBar(&form);
    auto* middle = new TqbTestRowBar(&form);
    auto* inner = new TqbTestRowBar(&form);
    EXPECT_TRUE(IsBarControlAlive(top));
    EXPECT_FALSE(IsBarControlAlive(nullptr));
    middle->SetParentBar(top);
    inner->SetParentBar(middle);
    // The chain is inner, middle, top, so the search has to climb two links. A bar without a
    // parent is its own root, and null gives null.
    EXPECT_EQ(GetRootBarControl(inner), top);
    EXPECT_EQ(GetRootToolbarControl(middle), top);
    EXPECT_EQ(GetRootBarControl(top), top);
    EXPECT_EQ(GetRootBarControl(nullptr), nullptr);
    EXPECT_EQ(GetItemRootBarControl(nullptr), nullptr);
    // The links are undone before the delete, so no bar is left pointing at another one during
    // destruction.
    inner->SetParentBar(nullptr);
    middle->SetParentBar(nullptr);
    delete inner;
    // The object is gone, so the check must work from the address alone and may not read through
    // the pointer. Deleting inner must leave middle registered.
    EXPECT_FALSE(IsBarControlAlive(inner));
    EXPECT_TRUE(IsBarControlAlive(middle));
}

} // namespace
