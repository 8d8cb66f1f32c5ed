// The non-client frame of a bar item's resizable drop-down window: its size
// (border and strip) and its painting, called from the window's own
// WM_NCCALCSIZE and WM_NCPAINT after the default handling.

#include "bars/Qbbarcommon.h"
#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarTypes.h"

#include <algorithm>

namespace {

bool IsBottomCorner(TqbCorner corner) {
    return corner == coBottomLeft || corner == coBottomRight;
}

TRect Moved(TRect r, int dx, int dy) {
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

// The item control's rectangle in its bar window's client coordinates: a
// window control's text field, else the place the bar window gave it.
TRect ControlRect(TqbBarItemControl* control) {
    if (auto* windowControl = dynamic_cast<TqbBarWinControl*>(control)) {
        return windowControl->GetWindowRect();
    }
    return control->GetParent()->GetItemRect(control);
}

// The window's device context, released however the painting ends.
class TWindowDC {
public:
    explicit TWindowDC(HWND wnd) : FWnd(wnd), FDC(GetWindowDC(wnd)) {}
    ~TWindowDC() {
        if (FDC != nullptr) {
            ReleaseDC(FWnd, FDC);
        }
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
};

} // namespace

void DrawCloseButton(HDC dc, TRect& rect, bool hot, bool pressed, bool flat, TqbCorner corner) {
    // The flat style shows neither the 3-D edge nor the pushed glyph.
    DrawCloseButton(dc, rect, hot && !flat, pressed && !flat, corner);
}

void qbBarPopupNCCalcSize(HWND wnd, TRect& clientRect, TqbCorner& corner, TqbBarItem* item,
                          bool allowResizing) {
    clientRect =
        TRect(clientRect.Left + 1, clientRect.Top + 1, clientRect.Right - 1, clientRect.Bottom - 1);
    if (!allowResizing || item == nullptr) {
        return;
    }
    TqbBarItemLink* link = item->GetCurItemLink();
    if (link == nullptr || link->GetControl() == nullptr) {
        return;
    }
    TqbBarItemControl* control = link->GetControl();
    TCustomqbBarControl* bar = control->GetParent();
    if (bar == nullptr || !bar->HandleAllocated()) {
        return;
    }
    RECT dropDown{};
    GetWindowRect(wnd, &dropDown);
    POINT topLeft{dropDown.Left, dropDown.Top};
    POINT bottomRight{dropDown.Right, dropDown.Bottom};
    ScreenToClient(bar->GetHandle(), &topLeft);
    ScreenToClient(bar->GetHandle(), &bottomRight);
    corner = GetCornerForRects(ControlRect(control), TRect(topLeft, bottomRight));
    if (IsBottomCorner(corner)) {
        clientRect.Bottom -= qbDropDownNCHeight();
    } else {
        clientRect.Top += qbDropDownNCHeight();
    }
}

void qbBarPopupNCPaint(HWND wnd, bool allowResizing, bool flat, bool mouseAboveCloseButton,
                       bool closeButtonIsTracking, TRect& closeButtonRect, TRect& gripRect,
                       TqbCorner corner) {
    TWindowDC windowDC(wnd);
    HDC dc = windowDC.Get();
    if (dc == nullptr) {
        return;
    }
    RECT screen{};
    GetWindowRect(wnd, &screen);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    const TRect window(0, 0, screen.Width(), screen.Height());
    const int b = origin.x - screen.Left;

    HBRUSH border = GetSysColorBrush(flat ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME);
    FrameRect(dc, &window, border);
    if (!allowResizing) {
        closeButtonRect = TRect();
        gripRect = TRect();
        return;
    }

    const TRect inset(window.Left + b, window.Top + b, window.Right - b, window.Bottom - b);
    const int height = qbDropDownNCHeight();
    const bool bottom = IsBottomCorner(corner);
    TRect strip = inset;
    TRect separator;
    if (bottom) {
        strip.Top = inset.Bottom - height + 1;
        separator = TRect(strip.Left, strip.Top - 1, strip.Right, strip.Top);
    } else {
        strip.Bottom = inset.Top + height - 1;
        separator = TRect(strip.Left, strip.Bottom, strip.Right, strip.Bottom + 1);
    }
    FillRect(dc, &separator, border);

    TRect grip = strip;
    DrawSizeGrip(dc, grip, corner);
    ExcludeClipRect(dc, grip.Left, grip.Top, grip.Right, grip.Bottom);
    grip = TRect(grip.Left - 2, std::max(grip.Top - 2, strip.Top), grip.Right + 2,
                 std::min(grip.Bottom + 2, strip.Bottom));
    gripRect = Moved(grip, screen.Left, screen.Top);

    TRect close = strip;
    DrawCloseButton(dc, close, mouseAboveCloseButton || closeButtonIsTracking,
                    mouseAboveCloseButton && closeButtonIsTracking, flat, corner);
    ExcludeClipRect(dc, close.Left, close.Top, close.Right, close.Bottom);
    closeButtonRect = Moved(close, screen.Left, screen.Top);

    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &strip, face);

    // With both scroll bars the square where they meet is the frame's, not
    // the client's; only a bottom strip lies under it.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE));
    if (bottom && (style & WS_HSCROLL) != 0 && (style & WS_VSCROLL) != 0) {
        const int w = GetSystemMetrics(SM_CXVSCROLL);
        const int h = GetSystemMetrics(SM_CYHSCROLL);
        const TRect square(strip.Right - w, separator.Top - h, strip.Right, separator.Top);
        FillRect(dc, &square, face);
    }
}
