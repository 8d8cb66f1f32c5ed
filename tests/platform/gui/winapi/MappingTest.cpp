// Mapping modes: logical units to device pixels at the context's resolution,
// y upwards in the metric modes, pens, fonts, text measures and clipping in
// logical units, and the mapping kept with the saved state.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A white 32-bit page of w x h pixels in a memory context at a resolution.
struct Page {
    Page(int w, int h, int dpi) : width(w), height(h) {
        bmp = CreateBitmap(w, h, 1, 32, nullptr);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bmp);
        SetDeviceResolution(dc, dpi);
    }
    ~Page() {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The device pixel at (x, y), whatever the mapping.
    COLORREF At(int x, int y) const {
        const BYTE* row = GetBitmapRow(bmp, y);
        const BYTE* p = row + 4 * x;
        return RGB(p[2], p[1], p[0]);
    }
    // Device pixels that are not white.
    int Inked() const {
        int n = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                n += At(x, y) != RGB(255, 255, 255) ? 1 : 0;
            }
        }
        return n;
    }
    // The device box of the pixels that are not white.
    RECT InkBox() const {
        RECT box(width, height, -1, -1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) != RGB(255, 255, 255)) {
                    box.Left = std::min<int>(box.Left, x);
                    box.Top = std::min<int>(box.Top, y);
                    box.Right = std::max<int>(box.Right, x + 1);
                    box.Bottom = std::max<int>(box.Bottom, y + 1);
                }
            }
        }
        return box;
    }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> all;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                all.push_back(At(x, y));
            }
        }
        return all;
    }

    int width;
    int height;
    HBITMAP bmp;
    HDC dc;
};

POINT ToDevice(HDC dc, int x, int y) {
    POINT p(x, y);
    EXPECT_TRUE(LPtoDP(dc, &p, 1));
    return p;
}

} // namespace

// A 10 mm line is 100 units and as many device pixels as 10 mm make at the
// context's resolution; the page lies below y = 0.
TEST(MapModes, LoMetric) {
    const struct {
        const char* name;
        int dpi;
        int pixels10mm; // 10 / 25.4 * dpi, rounded
    } rows[] = {{"screen 96", 96, 38}, {"printer 600", 600, 236}, {"254 per inch", 254, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Page page(300, 400, row.dpi);
        EXPECT_EQ(SetMapMode(page.dc, MM_LOMETRIC), MM_TEXT);
        EXPECT_EQ(GetMapMode(page.dc), MM_LOMETRIC);
        EXPECT_EQ(ToDevice(page.dc, 100, -100), POINT(row.pixels10mm, row.pixels10mm));
        EXPECT_EQ(ToDevice(page.dc, 0, 100), POINT(0, -row.pixels10mm));

        // A 10 mm level line 5 mm down: the end point left out as ever.
        HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
        SelectObject(page.dc, pen);
        MoveToEx(page.dc, 0, -50, nullptr);
        LineTo(page.dc, 100, -50);
        const int y = ToDevice(page.dc, 0, -50).y;
        EXPECT_EQ(page.InkBox(), RECT(0, y, row.pixels10mm, y + 1));
        EXPECT_EQ(page.Inked(), row.pixels10mm);
        SelectObject(page.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);

        // The whole page: the box's bottom below its top, in logical units.
        RECT box;
        EXPECT_EQ(GetClipBox(page.dc, &box), SIMPLEREGION);
        EXPECT_EQ(box, RECT(0, 0, MulDiv(300, 254, row.dpi), -MulDiv(400, 254, row.dpi)));
        // The device's own measures stay in pixels.
        EXPECT_EQ(GetDeviceCaps(page.dc, HORZRES), 300);
        EXPECT_EQ(GetDeviceCaps(page.dc, VERTRES), 400);
        EXPECT_EQ(GetDeviceCaps(page.dc, LOGPIXELSY), row.dpi);
    }
}

// Each metric mode maps an inch of its units to the context's pixels per
// inch, y upwards; a resolution set later rescales a context already in it.
TEST(MapModes, MetricModesMapAnInchToTheResolution) {
    const struct {
        const char* name;
        int mode;
        int unitsPerInch;
    } rows[] = {{"lometric", MM_LOMETRIC, 254},
                {"himetric", MM_HIMETRIC, 2540},
                {"loenglish", MM_LOENGLISH, 100},
                {"hienglish", MM_HIENGLISH, 1000},
                {"twips", MM_TWIPS, 1440}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Page page(10, 10, 96);
        ASSERT_EQ(SetMapMode(page.dc, row.mode), MM_TEXT);
        EXPECT_EQ(ToDevice(page.dc, row.unitsPerInch, -row.unitsPerInch), POINT(96, 96));
        SIZE window, viewport;
        ASSERT_TRUE(GetWindowExtEx(page.dc, &window));
        ASSERT_TRUE(GetViewportExtEx(page.dc, &viewport));
        EXPECT_EQ(window, SIZE(row.unitsPerInch, row.unitsPerInch));
        EXPECT_EQ(viewport, SIZE(96, -96));
        // Extents belong to the mode here: setting them changes nothing.
        EXPECT_TRUE(SetWindowExtEx(page.dc, 5, 5, nullptr));
        EXPECT_EQ(ToDevice(page.dc, row.unitsPerInch, 0), POINT(96, 0));
        ASSERT_TRUE(SetDeviceResolution(page.dc, 300));
        EXPECT_EQ(ToDevice(page.dc, 2 * row.unitsPerInch, -row.unitsPerInch), POINT(600, 300));
        EXPECT_EQ(SetMapMode(page.dc, MM_TEXT), row.mode);
        EXPECT_EQ(ToDevice(page.dc, 7, -3), POINT(7, -3));
    }
}

// Device points survive the way to logical units and back in every mode
// whose units are finer than a pixel, with both origins moved.
TEST(MapModes, DeviceToLogicalAndBackRoundTrips) {
    const int modes[] = {MM_TEXT, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS};
    const std::vector<POINT> device = {{0, 0}, {1, 1}, {-1, 7}, {37, -38}, {95, 96}, {1234, -987}};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        Page page(4, 4, 96);
        SetMapMode(page.dc, mode);
        SetWindowOrgEx(page.dc, 40, -25, nullptr);
        SetViewportOrgEx(page.dc, 3, 9, nullptr);
        std::vector<POINT> points = device;
        ASSERT_TRUE(DPtoLP(page.dc, points.data(), static_cast<int>(points.size())));
        // The device origin is the window origin in logical units.
        POINT origin(3, 9);
        DPtoLP(page.dc, &origin, 1);
        EXPECT_EQ(origin, POINT(40, -25));
        ASSERT_TRUE(LPtoDP(page.dc, points.data(), static_cast<int>(points.size())));
        EXPECT_EQ(points, device);
    }
    Page page(4, 4, 96);
    EXPECT_FALSE(LPtoDP(page.dc, nullptr, 1));
    EXPECT_FALSE(DPtoLP(page.dc, nullptr, -1));
    EXPECT_FALSE(LPtoDP(nullptr, nullptr, 0));
    EXPECT_EQ(SetMapMode(page.dc, 9), 0);
    EXPECT_EQ(SetMapMode(page.dc, 0), 0);
    EXPECT_EQ(GetMapMode(page.dc), MM_TEXT);
}

// MM_TEXT with a window origin moves the drawing by it, one unit a pixel.
TEST(MapModes, WindowOriginMovesTextModeDrawing) {
    Page page(20, 20, 96);
    POINT previous(-1, -1);
    ASSERT_TRUE(SetWindowOrgEx(page.dc, 10, 20, &previous));
    EXPECT_EQ(previous, POINT(0, 0));
    SetPixel(page.dc, 12, 25, RGB(255, 0, 0));
    EXPECT_EQ(page.At(2, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(page.dc, 12, 25), RGB(255, 0, 0));
    RECT box;
    GetClipBox(page.dc, &box);
    EXPECT_EQ(box, RECT(10, 20, 30, 40));
    ASSERT_TRUE(OffsetWindowOrgEx(page.dc, -10, -20, nullptr));
    EXPECT_EQ(ToDevice(page.dc, 2, 5), POINT(2, 5));
}

// Pen widths, clip rectangles and filled shapes are logical units; a
// rectangle is the same pixels whichever way up its corners are given.
TEST(MapModes, PensShapesAndClippingInLogicalUnits) {
    // 127 pixels per inch: two tenths of a millimetre make one pixel.
    Page page(100, 100, 127);
    SetMapMode(page.dc, MM_LOMETRIC);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT down(20, -20, 60, -80);
    FillRect(page.dc, &down, red);
    EXPECT_EQ(page.InkBox(), RECT(10, 10, 30, 40));
    const std::vector<COLORREF> once = page.Pixels();
    PatBlt(page.dc, 0, 0, 200, -200, WHITENESS);
    EXPECT_EQ(page.Inked(), 0);
    const RECT up(20, -80, 60, -20);
    FillRect(page.dc, &up, red);
    EXPECT_EQ(page.Pixels(), once);
    PatBlt(page.dc, 0, 0, 200, -200, WHITENESS);

    // A pen 10 units wide is 5 pixels thick.
    HPEN wide = CreatePen(PS_SOLID, 10, RGB(0, 0, 255));
    SelectObject(page.dc, wide);
    MoveToEx(page.dc, 20, -100, nullptr);
    LineTo(page.dc, 160, -100);
    const RECT line = page.InkBox();
    EXPECT_EQ(line.Bottom - line.Top, 5);
    EXPECT_EQ(line.Right - line.Left, 70);
    SelectObject(page.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
    PatBlt(page.dc, 0, 0, 200, -200, WHITENESS);

    // A clip rectangle of 100 x 100 units is 50 x 50 pixels; the clip box
    // answers it in units, its bottom below its top.
    EXPECT_EQ(IntersectClipRect(page.dc, 0, 0, 100, -100), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(page.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, RECT(0, 0, 100, -100));
    const RECT all(0, 0, 200, -200);
    FillRect(page.dc, &all, red);
    EXPECT_EQ(page.InkBox(), RECT(0, 0, 50, 50));
    EXPECT_TRUE(PtVisible(page.dc, 98, -98));
    EXPECT_FALSE(PtVisible(page.dc, 102, -50));
    const RECT outside(110, -10, 150, -50);
    EXPECT_FALSE(RectVisible(page.dc, &outside));
    EXPECT_EQ(ExcludeClipRect(page.dc, 0, 0, 50, -100), SIMPLEREGION);
    GetClipBox(page.dc, &box);
    EXPECT_EQ(box, RECT(50, 0, 100, -100));
    DeleteObject(red);
}

// A font of height -h is an em of h units: text in LOMETRIC at 127 pixels
// per inch with a -40 font is the same pixels as -20 in MM_TEXT, and its
// measures come back doubled.
TEST(MapModes, TextAndFontHeightsInLogicalUnits) {
    Page plain(160, 60, 127);
    Page metric(160, 60, 127);
    HFONT small = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HFONT large = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(plain.dc, small);
    SelectObject(metric.dc, large);
    SetMapMode(metric.dc, MM_LOMETRIC);
    for (HDC dc : {plain.dc, metric.dc}) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
    }
    const char* text = "Hb 10 mm";
    const int n = static_cast<int>(std::strlen(text));
    ASSERT_TRUE(TextOutA(plain.dc, 4, 6, text, n));
    ASSERT_TRUE(TextOutA(metric.dc, 8, -12, text, n));
    EXPECT_GT(plain.Inked(), 50);
    EXPECT_EQ(metric.Pixels(), plain.Pixels());

    SIZE devSize, logSize;
    GetTextExtentPoint32A(plain.dc, text, n, &devSize);
    GetTextExtentPoint32A(metric.dc, text, n, &logSize);
    EXPECT_EQ(logSize, SIZE(2 * devSize.cx, 2 * devSize.cy));
    TEXTMETRICA devTm, logTm;
    GetTextMetricsA(plain.dc, &devTm);
    GetTextMetricsA(metric.dc, &logTm);
    EXPECT_EQ(logTm.tmHeight, 2 * devTm.tmHeight);
    EXPECT_EQ(logTm.tmAscent, 2 * devTm.tmAscent);
    EXPECT_EQ(logTm.tmAveCharWidth, 2 * devTm.tmAveCharWidth);

    // DrawText measures in units, the rectangle's bottom below its top, and
    // draws what MM_TEXT draws in the matching pixels.
    RECT devCalc(0, 0, 150, 0), logCalc(0, 0, 300, 0);
    const int devHeight = DrawTextA(plain.dc, text, n, &devCalc, DT_CALCRECT | DT_SINGLELINE);
    const int logHeight = DrawTextA(metric.dc, text, n, &logCalc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(logHeight, 2 * devHeight);
    EXPECT_EQ(logCalc, RECT(0, 0, 2 * devCalc.Right, -2 * devCalc.Bottom));
    PatBlt(plain.dc, 0, 0, 160, 60, WHITENESS);
    PatBlt(metric.dc, 0, 0, 320, -120, WHITENESS);
    RECT devRect(10, 20, 150, 60), logRect(20, -40, 300, -120);
    DrawTextA(plain.dc, text, n, &devRect, DT_CENTER | DT_WORDBREAK);
    DrawTextA(metric.dc, text, n, &logRect, DT_CENTER | DT_WORDBREAK);
    EXPECT_GT(plain.Inked(), 50);
    EXPECT_EQ(metric.Pixels(), plain.Pixels());

    // With TA_UPDATECP the current position moves by the text's logical
    // width.
    SetTextAlign(metric.dc, TA_UPDATECP);
    MoveToEx(metric.dc, 10, -10, nullptr);
    TextOutA(metric.dc, 0, 0, text, n);
    POINT pos;
    GetCurrentPositionEx(metric.dc, &pos);
    EXPECT_EQ(pos, POINT(10 + logSize.cx, -10));
    SelectObject(plain.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(metric.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(small);
    DeleteObject(large);
}

// The mapping is part of the saved state.
TEST(MapModes, SaveAndRestoreKeepTheMapping) {
    Page page(10, 10, 96);
    SetMapMode(page.dc, MM_ANISOTROPIC);
    SetWindowExtEx(page.dc, 10, 10, nullptr);
    SetViewportExtEx(page.dc, 30, 20, nullptr);
    SetWindowOrgEx(page.dc, 127, -127, nullptr);
    const int level = SaveDC(page.dc);
    ASSERT_GT(level, 0);
    SetMapMode(page.dc, MM_LOMETRIC);
    // The window origin stays with the new mode.
    EXPECT_EQ(ToDevice(page.dc, 254, -254), POINT(48, 48));
    SetMapMode(page.dc, MM_TEXT);
    SetWindowOrgEx(page.dc, 0, 0, nullptr);
    EXPECT_EQ(ToDevice(page.dc, 5, 5), POINT(5, 5));
    ASSERT_TRUE(RestoreDC(page.dc, level));
    EXPECT_EQ(GetMapMode(page.dc), MM_ANISOTROPIC);
    EXPECT_EQ(ToDevice(page.dc, 137, -122), POINT(30, 10));
    SIZE ext;
    GetViewportExtEx(page.dc, &ext);
    EXPECT_EQ(ext, SIZE(30, 20));
}

// The anisotropic extents scale each axis alone; the isotropic mode shrinks
// the viewport extent of the axis whose units would come out longer, so a
// unit is as long both ways.
TEST(MapModes, AnisotropicAndIsotropicExtents) {
    const struct {
        const char* name;
        int mode;
        SIZE window;
        SIZE viewport;
        SIZE viewportAfter;
        POINT device; // of logical (10, 10)
    } rows[] = {
        {"anisotropic", MM_ANISOTROPIC, {100, 100}, {200, 50}, {200, 50}, {20, 5}},
        {"anisotropic flipped", MM_ANISOTROPIC, {100, -100}, {50, 50}, {50, 50}, {5, -5}},
        {"isotropic x shrunk", MM_ISOTROPIC, {100, 100}, {200, -50}, {50, -50}, {5, -5}},
        {"isotropic y shrunk", MM_ISOTROPIC, {100, 200}, {40, 400}, {40, 80}, {4, 4}},
        {"isotropic sign kept", MM_ISOTROPIC, {1000, 10}, {-1, 300}, {-1, 1}, {0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Page page(10, 10, 96);
        SetMapMode(page.dc, row.mode);
        ASSERT_TRUE(SetWindowExtEx(page.dc, row.window.cx, row.window.cy, nullptr));
        ASSERT_TRUE(SetViewportExtEx(page.dc, row.viewport.cx, row.viewport.cy, nullptr));
        SIZE ext;
        GetViewportExtEx(page.dc, &ext);
        EXPECT_EQ(ext, row.viewportAfter);
        EXPECT_EQ(ToDevice(page.dc, 10, 10), row.device);
    }
    // Drawing follows: a 50 x 100 unit rectangle in 2 : 0.5 is 100 x 50
    // pixels.
    Page page(120, 60, 96);
    SetMapMode(page.dc, MM_ANISOTROPIC);
    SetWindowExtEx(page.dc, 100, 100, nullptr);
    SetViewportExtEx(page.dc, 200, 50, nullptr);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT r(0, 0, 50, 100);
    FillRect(page.dc, &r, black);
    EXPECT_EQ(page.InkBox(), RECT(0, 0, 100, 50));
    // A zero extent is refused; a metric mode left for MM_ANISOTROPIC keeps
    // its scale until the program sets its own.
    EXPECT_FALSE(SetWindowExtEx(page.dc, 0, 5, nullptr));
    SetMapMode(page.dc, MM_LOMETRIC);
    SetMapMode(page.dc, MM_ANISOTROPIC);
    EXPECT_EQ(ToDevice(page.dc, 254, -254), POINT(96, 96));
}

// Extreme extents and origins draw what fits and fail the conversions that
// do not fit, without overflowing anywhere.
TEST(MapModes, ExtremeExtentsAndOriginsStayInRange) {
    const struct {
        const char* name;
        int mode;
        SIZE window;
        SIZE viewport;
        POINT origin;
        bool farFits; // the corners of the 32-bit plane in device units
    } rows[] = {
        {"isotropic extremes", MM_ISOTROPIC, {1, 1}, {INT32_MIN, INT32_MAX}, {0, 0}, false},
        {"anisotropic blow-up", MM_ANISOTROPIC, {1, -1}, {INT32_MAX, INT32_MIN}, {5, 5}, false},
        {"anisotropic shrink",
         MM_ANISOTROPIC,
         {INT32_MAX, INT32_MIN},
         {1, 1},
         {INT32_MIN, 0},
         true},
        {"twips far origin", MM_TWIPS, {1, 1}, {1, 1}, {INT32_MAX, INT32_MIN}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Page page(16, 16, 96);
        SetMapMode(page.dc, row.mode);
        SetWindowExtEx(page.dc, row.window.cx, row.window.cy, nullptr);
        SetViewportExtEx(page.dc, row.viewport.cx, row.viewport.cy, nullptr);
        SetWindowOrgEx(page.dc, row.origin.x, row.origin.y, nullptr);
        SIZE ext;
        GetViewportExtEx(page.dc, &ext);
        EXPECT_NE(ext.cx, 0);
        EXPECT_NE(ext.cy, 0);
        HPEN pen = CreatePen(PS_SOLID, INT32_MAX, RGB(0, 0, 0));
        SelectObject(page.dc, pen);
        MoveToEx(page.dc, INT32_MIN, INT32_MIN, nullptr);
        LineTo(page.dc, INT32_MAX, INT32_MAX);
        Rectangle(page.dc, -3, -3, 3, 3);
        const RECT r(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        FillRect(page.dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        DrawTextA(page.dc, "x", 1, const_cast<RECT*>(&r), DT_CALCRECT);
        TextOutA(page.dc, 1, 1, "x", 1);
        RECT box;
        GetClipBox(page.dc, &box);
        IntersectClipRect(page.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        POINT far[2] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
        EXPECT_EQ(LPtoDP(page.dc, far, 2), row.farFits ? TRUE : FALSE);
        DPtoLP(page.dc, far, 2);
        SelectObject(page.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

// A block transfer into a metric mode takes its size in units: a bitmap
// drawn with a height going down the page stays upright, one drawn upwards
// is mirrored.
TEST(MapModes, BlockTransfersScaleAndKeepTheirWayUp) {
    Page source(2, 2, 96);
    SetPixelV(source.dc, 0, 0, RGB(255, 0, 0));
    SetPixelV(source.dc, 1, 0, RGB(255, 0, 0));
    SetPixelV(source.dc, 0, 1, RGB(0, 0, 255));
    SetPixelV(source.dc, 1, 1, RGB(0, 0, 255));
    Page page(20, 20, 127); // two units a pixel
    SetMapMode(page.dc, MM_LOMETRIC);
    ASSERT_TRUE(StretchBlt(page.dc, 0, 0, 20, -20, source.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(page.InkBox(), RECT(0, 0, 10, 10));
    EXPECT_EQ(page.At(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(page.At(3, 7), RGB(0, 0, 255));
    ASSERT_TRUE(StretchBlt(page.dc, 0, -20, 20, 20, source.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(page.At(3, 2), RGB(0, 0, 255));
    EXPECT_EQ(page.At(3, 7), RGB(255, 0, 0));
}
