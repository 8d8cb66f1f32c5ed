// The drop-down frame's geometry and drawing primitives. Colours are system
// colours throughout; every region, bitmap and memory context made here is
// deleted before returning, and the caller's clip region is restored.

#include "bars/Qbcommon.h"
#include "bars/QbbarTypes.h"

#include "platform/gui/WinControls.h"

#include <algorithm>

namespace {

bool IsLeftCorner(TqbCorner corner) {
    return corner == coTopLeft || corner == coBottomLeft;
}

bool IsTopCorner(TqbCorner corner) {
    return corner == coTopLeft || corner == coTopRight;
}

void FillFace(HDC dc, const TRect& r) {
    if (!r.IsEmpty()) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
}

} // namespace

int qbDropDownNCHeight() {
    return std::max(GetSystemMetrics(SM_CYHSCROLL) + 2, GetSystemMetrics(SM_CYSIZE)) + 1;
}

TqbCorner GetCornerForRects(const TRect& itemRect, const TRect& dropDownRect) {
    const bool right = itemRect.Left < dropDownRect.Right;
    const bool below = itemRect.Bottom < dropDownRect.Bottom;
    if (below) {
        return right ? coBottomRight : coBottomLeft;
    }
    return right ? coTopRight : coTopLeft;
}

LRESULT GetHitTestByCorner(TqbCorner corner) {
    switch (corner) {
    case coTopLeft:
        return HTTOPLEFT;
    case coTopRight:
        return HTTOPRIGHT;
    case coBottomLeft:
        return HTBOTTOMLEFT;
    case coBottomRight:
        break;
    }
    return HTBOTTOMRIGHT;
}

void DrawSizeGrip(HDC dc, TRect& rect, TqbCorner corner) {
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    const int h = GetSystemMetrics(SM_CYHSCROLL);
    const bool left = IsLeftCorner(corner);
    const bool top = IsTopCorner(corner);
    const int x = left ? rect.Left : rect.Right - w;
    const int y = top ? rect.Top : rect.Bottom - h;
    rect = Bounds(x, y, w, h);

    // Two pixels of face along the cell's outer edges, the glyph in the rest.
    const int margin = 2;
    FillFace(dc, left ? TRect(x, y, x + margin, y + h) : TRect(x + w - margin, y, x + w, y + h));
    FillFace(dc, top ? TRect(x, y, x + w, y + margin) : TRect(x, y + h - margin, x + w, y + h));
    const int gw = w - margin;
    const int gh = h - margin;
    if (gw <= 0 || gh <= 0) {
        return;
    }
    const int gx = left ? x + margin : x;
    const int gy = top ? y + margin : y;

    // The system's glyph points into the bottom-right corner; it is drawn
    // aside and copied mirrored so that its ridges point into this corner.
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) {
        return;
    }
    HBITMAP bitmap = CreateCompatibleBitmap(dc, gw, gh);
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT glyph(0, 0, gw, gh);
        DrawFrameControl(memory, &glyph, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        // A negative source extent runs from the origin's edge backwards:
        // from the far edge (gw, gh) it covers every pixel, mirrored.
        StretchBlt(dc, gx, gy, gw, gh, memory, left ? gw : 0, top ? gh : 0, left ? -gw : gw,
                   top ? -gh : gh, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
}

void DrawCloseButton(HDC dc, TRect& rect, bool hot, bool pressed, TqbCorner corner) {
    const int w = GetSystemMetrics(SM_CXSIZE);
    const bool bottom = !IsTopCorner(corner);
    // The button stands at the strip's end away from the grip.
    const bool atLeft = corner == coTopRight || corner == coBottomRight;
    const int x = atLeft ? rect.Left : rect.Right - w;
    const int y = (rect.Top + rect.Bottom - (w + 1)) / 2 + (bottom ? 1 : 0);
    const TRect cell = Bounds(x, y, w, w + 1);

    RECT edge(cell.Left + 1, cell.Top + 2, cell.Right - 1, cell.Bottom - 2);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    if (hot) {
        RECT e = edge;
        DrawEdge(dc, &e, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    } else {
        FrameRect(dc, &edge, face);
    }
    const RECT inner(edge.Left + 1, edge.Top + 1, edge.Right - 1, edge.Bottom - 1);
    FrameRect(dc, &inner, face);

    // The glyph is clipped to the edge's inside; the caller's clip region
    // (or none) comes back afterwards.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = GetClipRgn(dc, saved) == 1;
    IntersectClipRect(dc, edge.Left + 2, edge.Top + 2, edge.Right - 2, edge.Bottom - 2);
    RECT glyph = edge;
    if (w != 22) {
        glyph.Top += 1;
        glyph.Bottom += 1;
    }
    DrawFrameControl(dc, &glyph, DFC_CAPTION,
                     DFCS_CAPTIONCLOSE | DFCS_FLAT | (pressed ? DFCS_PUSHED : 0));
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(saved);
    rect = edge;
}
