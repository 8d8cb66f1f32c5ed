// Drawing additions the window layer's controls rely on: pattern brushes
// and their origin, system colour brushes, region frames and 3-D edges.

#include "Gdi_p.h"

#include <array>
#include <mutex>

using namespace gdi;

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto bmp = LookupBitmap(bitmap);
    if (!bmp || bmp->img.isNull() || bmp->width < 1 || bmp->height < 1) {
        return nullptr;
    }
    if (bmp->bpp != 1 || bmp->width != 8 || bmp->height != 8) {
        // Any other size or depth: the pixels as they are, tiled whole.
        auto pattern = std::make_shared<BrushPattern>();
        pattern->width = bmp->width;
        pattern->height = bmp->height;
        pattern->mono = bmp->bpp == 1;
        const Surface s = SurfaceOf(*bmp);
        const size_t count = static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height);
        if (pattern->mono) {
            pattern->white.reserve(count);
        } else {
            pattern->colours.reserve(count);
            pattern->device32.reserve(count);
        }
        for (int y = 0; y < bmp->height; ++y) {
            for (int x = 0; x < bmp->width; ++x) {
                const COLORREF c = FromDevice(bmp->bpp, s.Get(x, y));
                if (pattern->mono) {
                    pattern->white.push_back(c == RGB(255, 255, 255) ? 1 : 0);
                } else {
                    pattern->colours.push_back(c);
                    pattern->device32.push_back(ToDevice(32, c));
                }
            }
        }
        auto brush = std::make_shared<BrushObj>();
        brush->lb = LOGBRUSH{BS_PATTERN, 0, 0};
        brush->pattern = std::move(pattern);
        return static_cast<HBRUSH>(G().table.Add(brush));
    }
    // An 8 x 8 monochrome bitmap packs into the brush itself: rows low byte
    // first.
    uint64_t rows = 0;
    for (int y = 0; y < 8; ++y) {
        uint64_t row = 0;
        for (int x = 0; x < 8; ++x) {
            const QRgb c = bmp->img.pixel(x % bmp->width, y % bmp->height);
            const bool white = qGray(c) >= 128;
            row |= static_cast<uint64_t>(white ? 1 : 0) << (7 - x);
        }
        rows |= row << (8 * y);
    }
    auto brush = std::make_shared<BrushObj>();
    brush->lb = LOGBRUSH{kPatternBrushStyle, 0, static_cast<ULONG_PTR>(rows)};
    return static_cast<HBRUSH>(G().table.Add(brush));
}

BOOL SetBrushOrgEx(HDC dcH, int x, int y, POINT* previous) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.brushOrg;
    }
    dc->st.brushOrg = POINT{x, y};
    if (dc->rec) {
        RecBrushOrg(*dc, x, y);
    }
    return TRUE;
}

BOOL GetBrushOrgEx(HDC dcH, POINT* origin) {
    auto dc = LookupDc(dcH);
    if (!dc || origin == nullptr) {
        return FALSE;
    }
    *origin = dc->st.brushOrg;
    return TRUE;
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index > COLOR_MENUBAR) {
        return nullptr;
    }
    static std::mutex mutex;
    static std::array<HBRUSH, COLOR_MENUBAR + 1> brushes{};
    std::lock_guard<std::mutex> lock(mutex);
    HBRUSH& b = brushes[static_cast<size_t>(index)];
    if (b == nullptr) {
        auto brush = std::make_shared<BrushObj>();
        brush->lb = LOGBRUSH{BS_SOLID, GetSysColor(index), 0};
        brush->stock = true; // DeleteObject leaves it alone
        b = static_cast<HBRUSH>(G().table.Add(brush));
    }
    return b;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    if (width < 0 || height < 0) {
        return FALSE;
    }
    HRGN inner = CreateRectRgn(0, 0, 0, 0);
    HRGN shifted = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(inner, region, nullptr, RGN_COPY) == ERROR) {
        DeleteObject(inner);
        DeleteObject(shifted);
        return FALSE;
    }
    // What stays inside the region when moved by the frame's thickness in
    // every direction is the inside; the rest is the frame.
    const int moves[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
    for (const auto& m : moves) {
        CombineRgn(shifted, region, nullptr, RGN_COPY);
        OffsetRgn(shifted, m[0], m[1]);
        CombineRgn(inner, inner, shifted, RGN_AND);
    }
    HRGN frame = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(frame, region, inner, RGN_DIFF);
    const BOOL ok = FillRgn(dc, frame, brush);
    DeleteObject(frame);
    DeleteObject(inner);
    DeleteObject(shifted);
    return ok;
}

namespace {

void Line(HDC dc, int l, int t, int r, int b, int colour) {
    const RECT rc(l, t, r, b);
    if (!rc.IsEmpty()) {
        FillRect(dc, &rc, GetSysColorBrush(colour));
    }
}

// One ring of the border: top-left colour, bottom-right colour.
void Ring(HDC dc, RECT& r, UINT flags, int topLeft, int bottomRight) {
    if (flags & BF_TOP) {
        Line(dc, r.Left, r.Top, r.Right - ((flags & BF_RIGHT) ? 1 : 0), r.Top + 1, topLeft);
    }
    if (flags & BF_LEFT) {
        Line(dc, r.Left, r.Top, r.Left + 1, r.Bottom - ((flags & BF_BOTTOM) ? 1 : 0), topLeft);
    }
    if (flags & BF_BOTTOM) {
        Line(dc, r.Left, r.Bottom - 1, r.Right, r.Bottom, bottomRight);
    }
    if (flags & BF_RIGHT) {
        Line(dc, r.Right - 1, r.Top, r.Right, r.Bottom, bottomRight);
    }
    if (flags & BF_LEFT) {
        ++r.Left;
    }
    if (flags & BF_TOP) {
        ++r.Top;
    }
    if (flags & BF_RIGHT) {
        --r.Right;
    }
    if (flags & BF_BOTTOM) {
        --r.Bottom;
    }
}

} // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    if (rect == nullptr || !LookupDc(dc)) {
        return FALSE;
    }
    RECT r = *rect;
    const UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    const UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (flags & (BF_FLAT | BF_MONO)) {
        // Flat and mono borders: one shadow (or frame) line per ring.
        const int colour = (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW;
        if (outer != 0) {
            Ring(dc, r, flags, colour, colour);
        }
        if (inner != 0) {
            const int in = (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE;
            Ring(dc, r, flags, in, in);
        }
    } else {
        if (outer == BDR_RAISEDOUTER) {
            Ring(dc, r, flags, (flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT,
                 COLOR_3DDKSHADOW);
        } else if (outer == BDR_SUNKENOUTER) {
            Ring(dc, r, flags, (flags & BF_SOFT) ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW,
                 COLOR_BTNHIGHLIGHT);
        }
        if (inner == BDR_RAISEDINNER) {
            Ring(dc, r, flags, (flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT,
                 COLOR_BTNSHADOW);
        } else if (inner == BDR_SUNKENINNER) {
            Ring(dc, r, flags, (flags & BF_SOFT) ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW,
                 COLOR_3DLIGHT);
        }
    }
    if (flags & BF_MIDDLE) {
        FillRect(dc, &r, GetSysColorBrush((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    if (flags & BF_ADJUST) {
        *rect = r;
    }
    return TRUE;
}
