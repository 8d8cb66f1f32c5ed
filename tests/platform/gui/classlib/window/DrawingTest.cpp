/*
 * Draws on small windows through the GDI calls and compares the pixels their surface holds
 * afterwards. Painting goes through a device context from GetDC, which is released before the
 * window is captured. The inverting and region tests start from a background whose pixels all
 * differ and check the whole window. The brush and edge tests compare chosen pixels with the
 * colours set or with the system colours. Brushes, bitmaps and regions made here belong to the
 * test that made them.
 */
#include "WindowTestSupport.h"

#include <cstdint>
#include <vector>

using namespace wintest;

namespace {

using Drawing = LayerFixture;

// Every pixel of a window, as its surface holds it.
std::vector<uint32_t> Pixels(HWND w) {
    return LayerTest::Capture(w).rgb;
}

HWND PaintedWindow(int width, int height) {
    // A popup style without caption or border makes the client area the whole window, so client,
    // window and capture coordinates agree.
    HWND w = Top(0, 0, width, height, WS_POPUP | WS_VISIBLE);
    HDC dc = GetDC(w);
    // A background with every pixel different, so misplaced writes show.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red tells the column and green the row. At 20 by 20 the largest values are 133, 209
            // and 114, so no channel overflows its byte.
            SetPixelV(dc, x, y, RGB(x * 7, y * 11, (x + y) * 3));
        }
    }
    ReleaseDC(w, dc);
    return w;
}

TEST_F(Drawing, CheckerPatternInvertsExactlyTheSameParityPixelsAndAgainRestores) {
    HWND w = PaintedWindow(20, 20);
    const std::vector<uint32_t> before = Pixels(w);
    // Rows of a one-bit bitmap are padded to 16 bits, so the second byte of a pair is filler. 0xAA
    // sets the even columns and 0x55 the odd ones, which puts a 1 bit wherever x + y is even.
    const uint8_t checker[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0,
                                 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, checker);
    HBRUSH pattern = CreatePatternBrush(bits);
    DeleteObject(bits); // the brush keeps its own copy
    ASSERT_NE(pattern, nullptr);
    HDC dc = GetDC(w);
    // A monochrome pattern takes the text colour for 0 bits and the background colour for 1 bits.
    // XOR with black keeps a pixel and XOR with white inverts it.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    SelectObject(dc, pattern);
    ASSERT_TRUE(PatBlt(dc, 0, 0, 20, 20, PATINVERT));
    ReleaseDC(w, dc);
    const std::vector<uint32_t> once = Pixels(w);
    int wrong = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const size_t i = static_cast<size_t>(y * 20 + x);
            // Pixel (2, 0) starts as RGB(14, 0, 6) and must become RGB(241, 255, 249); its
            // neighbour (1, 0) keeps RGB(7, 0, 3).
            const uint32_t expected = (x + y) % 2 == 0 ? before[i] ^ 0xFFFFFFu : before[i];
            wrong += once[i] != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    dc = GetDC(w);
    // The colours are not set again: black text on a white background is also what a fresh device
    // context starts with.
    SelectObject(dc, pattern);
    PatBlt(dc, 0, 0, 20, 20, PATINVERT);
    ReleaseDC(w, dc);
    EXPECT_EQ(Pixels(w), before);
    // The focus rectangle drawn twice leaves nothing behind either.
    dc = GetDC(w);
    RECT r{2, 3, 17, 15};
    DrawFocusRect(dc, &r);
    ReleaseDC(w, dc);
    EXPECT_NE(Pixels(w), before);
    dc = GetDC(w);
    DrawFocusRect(dc, &r);
    ReleaseDC(w, dc);
    EXPECT_EQ(Pixels(w), before);
    DeleteObject(pattern);
}

TEST_F(Drawing, BrushOriginShiftsThePattern) {
    HWND w = PaintedWindow(8, 1);
    // Only the leftmost bit of a row is set, so the 8 pixel tile has one marked column.
    const uint8_t stripe[16] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0,
                                0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, stripe);
    HBRUSH pattern = CreatePatternBrush(bits);
    DeleteObject(bits);
    HDC dc = GetDC(w);
    SetTextColor(dc, RGB(0, 0, 255)); // 0 bits
    SetBkColor(dc, RGB(255, 0, 0));   // 1 bits
    SetBkMode(dc, TRANSPARENT);       // patterns ignore it
    POINT old{};
    ASSERT_TRUE(SetBrushOrgEx(dc, 3, 0, &old));
    EXPECT_EQ(old, POINT(0, 0));
    RECT r{0, 0, 8, 1};
    FillRect(dc, &r, pattern);
    ReleaseDC(w, dc);
    const CapturedImage img = LayerTest::Capture(w);
    // Column x shows tile column (x - 3) mod 8. Column 3 gets the marked one, while column 0 gets
    // tile column 5, a 0 bit.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(img.At(x, 0), x == 3 ? RGB(255, 0, 0) : RGB(0, 0, 255)) << "column " << x;
    }
    DeleteObject(pattern);
}

TEST_F(Drawing, SystemColourBrushesAndColourIndexFills) {
    HWND w = PaintedWindow(10, 10);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
    DeleteObject(face); // the layer's own: stays usable
    HDC dc = GetDC(w);
    RECT left{0, 0, 5, 10};
    RECT right{5, 0, 10, 10};
    EXPECT_EQ(FillRect(dc, &left, face), 1);
    // FillRect also takes a colour index plus one in place of a brush. The one keeps index 0 from
    // looking like a null handle.
    EXPECT_EQ(
        FillRect(dc, &right, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1))),
        1);
    ReleaseDC(w, dc);
    const CapturedImage img = LayerTest::Capture(w);
    EXPECT_EQ(img.At(2, 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(img.At(7, 7), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(Drawing, FrameRgnPaintsOnlyTheBorderInsideTheRegion) {
    HWND w = PaintedWindow(20, 20);
    const CapturedImage before = LayerTest::Capture(w);
    HDC dc = GetDC(w);
    HRGN rgn = CreateRectRgn(2, 2, 12, 10);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(FrameRgn(dc, rgn, red, 2, 1));
    ReleaseDC(w, dc);
    const CapturedImage img = LayerTest::Capture(w);
    int wrong = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 2 && y < 10;
            // The region covers columns 2 to 11 and rows 2 to 9, its right and bottom edges being
            // exclusive. Sides 2 wide and 1 high leave 6 by 6 of its 80 pixels untouched, so 44
            // turn red.
            const bool border = inside && (x < 4 || x >= 10 || y < 3 || y >= 9);
            const COLORREF expected = border ? RGB(255, 0, 0) : before.At(x, y);
            wrong += img.At(x, y) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    DeleteObject(rgn);
    DeleteObject(red);
}

TEST_F(Drawing, DrawEdgePaintsTheClassicRings) {
    HWND w = PaintedWindow(10, 10);
    HDC dc = GetDC(w);
    RECT r{0, 0, 10, 10};
    // BF_MIDDLE fills the inside, and BF_ADJUST shrinks r by the two rings, hence 2 to 8.
    ASSERT_TRUE(DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
    ReleaseDC(w, dc);
    EXPECT_EQ(r, RECT(2, 2, 8, 8));
    const CapturedImage img = LayerTest::Capture(w);
    EXPECT_EQ(img.At(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(img.At(5, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(img.At(9, 0), GetSysColor(COLOR_3DDKSHADOW)); // top-right corner belongs to the right
    EXPECT_EQ(img.At(0, 9), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(img.At(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(img.At(8, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(img.At(5, 5), GetSysColor(COLOR_BTNFACE));
    // Sunken: the shadow on the top and left.
    dc = GetDC(w);
    RECT s{0, 0, 10, 10};
    // Without BF_MIDDLE only the two rings are repainted over the raised edge.
    DrawEdge(dc, &s, EDGE_SUNKEN, BF_RECT);
    ReleaseDC(w, dc);
    const CapturedImage sunk = LayerTest::Capture(w);
    EXPECT_EQ(sunk.At(3, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(sunk.At(3, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(sunk.At(3, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(sunk.At(3, 8), GetSysColor(COLOR_3DLIGHT));
}

} // namespace
