#pragma once
// Helpers for reading what was drawn on a bitmap, for the test programs that
// link the drawing layer. Header only: the test_support library itself does
// not depend on it.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Windows.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The bitmap's rows as text: each pixel's character from the legend, '?' for
// a colour that is not in it.
inline std::vector<std::string> Picture(TBitmap& bmp, const std::map<TColor, char>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            const auto it = legend.find(bmp.GetCanvas()->GetPixel(x, y));
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// The smallest rectangle holding every pixel whose colour matches (right and
// bottom outside), within the band of rows [top, bottom) when one is given;
// empty when there is none.
template <typename Matches>
TRect InkBoxWhere(TBitmap& bmp, Matches matches, int top = 0, int bottom = -1) {
    TRect box(0, 0, 0, 0);
    bool any = false;
    const int end = bottom < 0 ? bmp.GetHeight() : std::min(bottom, bmp.GetHeight());
    for (int y = std::max(top, 0); y < end; ++y) {
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            if (!matches(bmp.GetCanvas()->GetPixel(x, y))) {
                continue;
            }
            if (!any) {
                box = TRect(x, y, x + 1, y + 1);
                any = true;
            }
            box.Left = std::min(box.Left, x);
            box.Top = std::min(box.Top, y);
            box.Right = std::max(box.Right, x + 1);
            box.Bottom = std::max(box.Bottom, y + 1);
        }
    }
    return box;
}

// The smallest rectangle holding every pixel of the colour, as InkBoxWhere.
inline TRect InkBox(TBitmap& bmp, TColor colour, int top = 0, int bottom = -1) {
    return InkBoxWhere(
        bmp, [colour](TColor c) { return c == colour; }, top, bottom);
}

inline int CountOf(TBitmap& bmp, TColor colour) {
    int n = 0;
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            n += bmp.GetCanvas()->GetPixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

inline std::vector<TColor> Snapshot(TBitmap& bmp) {
    std::vector<TColor> pixels;
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            pixels.push_back(bmp.GetCanvas()->GetPixel(x, y));
        }
    }
    return pixels;
}

// A 32-bit bitmap selected into a memory context of its own, for drawing
// through the window layer's calls and reading the pixels back.
struct MemoryPage {
    MemoryPage(int width, int height) {
        bmp = CreateBitmap(width, height, 1, 32, nullptr);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bmp);
    }
    ~MemoryPage() {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    MemoryPage(const MemoryPage&) = delete;
    MemoryPage& operator=(const MemoryPage&) = delete;
    COLORREF At(int x, int y) const {
        const BYTE* p = GetBitmapRow(bmp, y) + 4 * x;
        return RGB(p[2], p[1], p[0]);
    }
    HBITMAP bmp;
    HDC dc;
};

// A white bitmap of the size and format.
inline void MakeBitmap(TBitmap& bmp, int width, int height, TPixelFormat format = pf24bit) {
    bmp.SetPixelFormat(format);
    bmp.SetSize(width, height);
}

// What a cursor of the program's resources shows, as the test kit's
// HostCursor names it: "bitmap WxH at X,Y" (its hot spot), "no picture" for
// a cursor that is not one of the resources'.
inline std::string CursorPicture(HCURSOR cursor) {
    TResourceImage image;
    if (!GetResourceCursorImage(cursor, image)) {
        return "no picture";
    }
    char text[64];
    std::snprintf(text, sizeof text, "bitmap %dx%d at %ld,%ld", image.width, image.height,
                  static_cast<long>(image.hotspot.x), static_cast<long>(image.hotspot.y));
    return text;
}
