// Frame controls in the classic look, with our own glyphs.

#include "WinControls.h"

#include "Resources.h"

#include <algorithm>

namespace {

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    const RECT rc(l, t, r, b);
    if (rc.IsEmpty()) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// The button body: raised, or sunken when pushed; flat draws one line.
RECT Body(HDC dc, const RECT& outer, UINT state) {
    RECT r = outer;
    if (state & (DFCS_FLAT | DFCS_MONO)) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER,
                 BF_RECT | BF_MIDDLE | BF_ADJUST | ((state & DFCS_MONO) ? BF_MONO : BF_FLAT));
    } else if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST | BF_SOFT);
    } else {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    }
    return r;
}

// Draws a glyph through `draw(dx, dy, colour)`: once, or for an inactive
// control embossed (highlight below right, grey on top).
template <class F> void Glyph(UINT state, F&& draw) {
    const int shift = (state & DFCS_PUSHED) ? 1 : 0;
    if (state & DFCS_INACTIVE) {
        draw(shift + 1, shift + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        draw(shift, shift, GetSysColor(COLOR_GRAYTEXT));
    } else {
        draw(shift, shift, GetSysColor(COLOR_BTNTEXT));
    }
}

// A filled triangle pointing `dir` (0 up, 1 down, 2 left, 3 right) centred
// in r.
void Arrow(HDC dc, const RECT& r, int dir, int dx, int dy, COLORREF c) {
    const int size = std::max(1, std::min(r.Width(), r.Height()) / 4);
    const int cx = (r.Left + r.Right) / 2 + dx;
    const int cy = (r.Top + r.Bottom) / 2 + dy;
    for (int i = 0; i < size; ++i) {
        switch (dir) {
        case 0: // up: the tip on top
            Fill(dc, cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1, c);
            break;
        case 1:
            Fill(dc, cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1, c);
            break;
        case 2:
            Fill(dc, cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1, c);
            break;
        default:
            Fill(dc, cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1, c);
            break;
        }
    }
}

void CaptionGlyph(HDC dc, const RECT& r, UINT kind, int dx, int dy, COLORREF c) {
    const int w = r.Width();
    const int h = r.Height();
    const int m = std::max(2, std::min(w, h) / 4);
    const int l = r.Left + m + dx;
    const int t = r.Top + m + dy;
    const int rr = r.Right - m + dx;
    const int b = r.Bottom - m + dy;
    switch (kind) {
    case DFCS_CAPTIONCLOSE:
        // A cross, two pixels thick.
        for (int i = 0; i < std::min(rr - l, b - t); ++i) {
            Fill(dc, l + i, t + i, l + i + 2, t + i + 1, c);
            Fill(dc, rr - i - 2, t + i, rr - i, t + i + 1, c);
        }
        break;
    case DFCS_CAPTIONMIN:
        Fill(dc, l, b - 2, rr, b, c);
        break;
    case DFCS_CAPTIONMAX:
        Fill(dc, l, t, rr, t + 2, c);
        Fill(dc, l, t, l + 1, b, c);
        Fill(dc, rr - 1, t, rr, b, c);
        Fill(dc, l, b - 1, rr, b, c);
        break;
    case DFCS_CAPTIONRESTORE: {
        const int s = std::max(2, (rr - l) * 2 / 3);
        // The window behind, then the one in front.
        Fill(dc, rr - s, t, rr, t + 2, c);
        Fill(dc, rr - 1, t, rr, t + s, c);
        Fill(dc, l, b - s, l + s, b - s + 2, c);
        Fill(dc, l, b - s, l + 1, b, c);
        Fill(dc, l + s - 1, b - s, l + s, b, c);
        Fill(dc, l, b - 1, l + s, b, c);
        break;
    }
    default: // help: a question mark's dot and stem
        Fill(dc, (l + rr) / 2 - 1, t, (l + rr) / 2 + 1, b - 3, c);
        Fill(dc, (l + rr) / 2 - 1, b - 2, (l + rr) / 2 + 1, b, c);
        break;
    }
}

void SizeGrip(HDC dc, const RECT& r) {
    Fill(dc, r.Left, r.Top, r.Right, r.Bottom, GetSysColor(COLOR_BTNFACE));
    const int n = std::min(r.Width(), r.Height());
    // Three diagonal ridges: a highlight line, two shadow lines, a gap.
    for (int start = n - 12; start < n; start += 4) {
        if (start < 0) {
            continue;
        }
        for (int i = 0; i < n - start; ++i) {
            const int x = r.Left + start + i;
            const int y = r.Bottom - 1 - i;
            Fill(dc, x, y, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            if (x + 1 < r.Right) {
                Fill(dc, x + 1, y, x + 3 > r.Right ? r.Right : x + 3, y + 1,
                     GetSysColor(COLOR_BTNSHADOW));
            }
        }
    }
}

void CheckBox(HDC dc, const RECT& outer, UINT state, bool radio) {
    const int size = std::min(outer.Width(), outer.Height());
    RECT box(outer.Left, outer.Top + (outer.Height() - size) / 2, outer.Left + size,
             outer.Top + (outer.Height() - size) / 2 + size);
    const COLORREF face =
        GetSysColor((state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if (radio) {
        // Rings of the classic edge colours, then the dot.
        const struct {
            int inset;
            COLORREF colour;
        } rings[] = {
            {0, GetSysColor(COLOR_BTNSHADOW)}, {1, GetSysColor(COLOR_3DDKSHADOW)}, {2, face}};
        for (const auto& ring : rings) {
            HBRUSH b = CreateSolidBrush(ring.colour);
            HPEN p = CreatePen(PS_SOLID, 1, ring.colour);
            HGDIOBJ oldB = SelectObject(dc, b);
            HGDIOBJ oldP = SelectObject(dc, p);
            Ellipse(dc, box.Left + ring.inset, box.Top + ring.inset, box.Right - ring.inset,
                    box.Bottom - ring.inset);
            SelectObject(dc, oldB);
            SelectObject(dc, oldP);
            DeleteObject(b);
            DeleteObject(p);
        }
        if (state & DFCS_CHECKED) {
            const int c = size / 2;
            const int d = std::max(1, size / 6);
            Fill(dc, box.Left + c - d, box.Top + c - d, box.Left + c + d, box.Top + c + d, mark);
        }
        return;
    }
    RECT inner = box;
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST | ((state & DFCS_FLAT) ? BF_FLAT : 0));
    Fill(dc, inner.Left, inner.Top, inner.Right, inner.Bottom, face);
    if (state & DFCS_CHECKED) {
        // A tick: down from the left, then up to the right, three pixels thick.
        const int w = inner.Width();
        const int h = inner.Height();
        const int x0 = inner.Left + w / 5;
        const int yMid = inner.Top + h / 2;
        const int low = std::max(1, w / 4);
        for (int i = 0; i <= low; ++i) {
            Fill(dc, x0 + i, yMid - 1 + i, x0 + i + 1, yMid + 2 + i, mark);
        }
        for (int i = 1; x0 + low + i < inner.Right - w / 6; ++i) {
            Fill(dc, x0 + low + i, yMid - 1 + low - i, x0 + low + i + 1, yMid + 2 + low - i, mark);
        }
    }
}

} // namespace

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
    if (rect == nullptr || rect->IsEmpty()) {
        return FALSE;
    }
    const UINT kind = state & 0xFF;
    switch (type) {
    case DFC_BUTTON:
        if (kind & DFCS_BUTTONPUSH) {
            const RECT inner = Body(dc, *rect, state);
            if (state & DFCS_ADJUSTRECT) {
                *rect = inner;
            }
            return TRUE;
        }
        CheckBox(dc, *rect, state, (kind & DFCS_BUTTONRADIO) != 0);
        return TRUE;
    case DFC_CAPTION: {
        if (kind > DFCS_CAPTIONHELP) {
            return FALSE;
        }
        const RECT inner = Body(dc, *rect, state);
        Glyph(state, [&](int dx, int dy, COLORREF c) { CaptionGlyph(dc, inner, kind, dx, dy, c); });
        return TRUE;
    }
    case DFC_SCROLL: {
        if (kind == DFCS_SCROLLSIZEGRIP) {
            SizeGrip(dc, *rect);
            return TRUE;
        }
        if (kind > DFCS_SCROLLCOMBOBOX || kind == 4) {
            return FALSE;
        }
        const RECT inner = Body(dc, *rect, state);
        const int dir = kind == DFCS_SCROLLCOMBOBOX ? 1 : static_cast<int>(kind);
        Glyph(state, [&](int dx, int dy, COLORREF c) { Arrow(dc, inner, dir, dx, dy, c); });
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                UINT flags) {
    TResourceImage image;
    if (dc == nullptr || step != 0 || flickerFree != nullptr || (flags & DI_IMAGE) == 0 ||
        !GetResourceIconImage(icon, image) || image.width <= 0 || image.height <= 0) {
        return FALSE;
    }
    if (cx == 0) {
        cx = (flags & DI_DEFAULTSIZE) != 0 ? GetSystemMetrics(SM_CXICON) : image.width;
    }
    if (cy == 0) {
        cy = (flags & DI_DEFAULTSIZE) != 0 ? GetSystemMetrics(SM_CYICON) : image.height;
    }
    if (cx < 0 || cy < 0) {
        return FALSE;
    }
    // Nearest pixel of the icon for each target pixel.
    for (int ty = 0; ty < cy; ++ty) {
        const size_t row =
            static_cast<size_t>(ty * image.height / cy) * static_cast<size_t>(image.width);
        for (int tx = 0; tx < cx; ++tx) {
            const uint32_t p = image.pixels[row + static_cast<size_t>(tx * image.width / cx)];
            const uint32_t alpha = p >> 24;
            if (alpha == 0) {
                continue;
            }
            uint32_t r = (p >> 16) & 0xFF;
            uint32_t g = (p >> 8) & 0xFF;
            uint32_t b = p & 0xFF;
            if (alpha < 0xFF) {
                const COLORREF under = GetPixel(dc, x + tx, y + ty);
                if (under != CLR_INVALID) {
                    r = (r * alpha + GetRValue(under) * (255 - alpha) + 127) / 255;
                    g = (g * alpha + GetGValue(under) * (255 - alpha) + 127) / 255;
                    b = (b * alpha + GetBValue(under) * (255 - alpha) + 127) / 255;
                }
            }
            SetPixelV(dc, x + tx, y + ty, RGB(r, g, b));
        }
    }
    return TRUE;
}
