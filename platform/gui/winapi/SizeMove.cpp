// The non-client mouse of windows whose frame the layer draws: caption
// buttons tracked from press to release, a double click on the caption, and
// the move-and-size loop of SC_MOVE and SC_SIZE. Both loops hold the
// capture and read the mouse from the messages' screen positions; other
// messages are dispatched meanwhile.

#include "Mdi_p.h"

#include <algorithm>

namespace winlayer {

namespace {

bool IsMouseMove(UINT msg) {
    return msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE;
}

bool IsLeftRelease(UINT msg) {
    return msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP;
}

bool IsInput(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
           (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

// One message of a tracking loop; false when the loop must end (WM_QUIT,
// which is posted again for the loops outside).
bool NextMessage(MSG& m) {
    if (!GetMessageA(&m, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return false;
    }
    return true;
}

void Pass(const MSG& m) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
}

RECT ButtonOnScreen(HWND hwnd, LRESULT hit) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return RECT();
    }
    const RECT r = CaptionButtonRect(*w, hit);
    const POINT o = WindowScreenOrigin(*w);
    return RECT(r.Left + o.x, r.Top + o.y, r.Right + o.x, r.Bottom + o.y);
}

void DrawButton(HWND hwnd, LRESULT hit, bool pushed) {
    if (WindowRecord* w = Find(hwnd)) {
        DrawCaptionButton(*w, hit, pushed);
    }
}

// The button shows pressed while the mouse is over it; released over it,
// its command goes out.
void TrackCaptionButton(HWND hwnd, LRESULT hit) {
    const WindowRecord* w = Find(hwnd);
    if ((w->style & WS_DISABLED) != 0 || (hit == HTMAXBUTTON && (w->style & WS_MAXIMIZEBOX) == 0) ||
        (hit == HTMINBUTTON && (w->style & WS_MINIMIZEBOX) == 0)) {
        return;
    }
    SetCapture(hwnd);
    bool pushed = true;
    DrawButton(hwnd, hit, true);
    bool chosen = false;
    POINT at{0, 0};
    MSG m{};
    while (IsWindow(hwnd) && GetCapture() == hwnd && NextMessage(m)) {
        if (IsMouseMove(m.message)) {
            const bool over = ButtonOnScreen(hwnd, hit).Contains(m.pt);
            if (over != pushed) {
                pushed = over;
                DrawButton(hwnd, hit, pushed);
            }
        } else if (IsLeftRelease(m.message)) {
            chosen = ButtonOnScreen(hwnd, hit).Contains(m.pt);
            at = m.pt;
            break;
        } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            break;
        } else if (!IsInput(m.message)) {
            Pass(m);
        }
    }
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (!IsWindow(hwnd)) {
        return;
    }
    DrawButton(hwnd, hit, false);
    if (!chosen) {
        return;
    }
    WPARAM command = SC_CLOSE;
    if (hit == HTMAXBUTTON) {
        command = IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    } else if (hit == HTMINBUTTON) {
        command = IsIconic(hwnd) ? SC_RESTORE : SC_MINIMIZE;
    }
    SendMessageA(hwnd, WM_SYSCOMMAND, command, MAKELPARAM(at.x, at.y));
}

MINMAXINFO DefaultMinMax(const WindowRecord& w) {
    const int b = GetSystemMetrics(SM_CXBORDER);
    const int f = GetSystemMetrics(SM_CXFRAME);
    MINMAXINFO info{};
    RECT area{};
    if (w.parent != nullptr) {
        GetClientRect(w.parent, &area);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    const RECT in = NonClientInsets(w.style, w.exStyle);
    info.ptMaxPosition = POINT{area.Left - in.Left, area.Top - in.Top};
    info.ptMaxSize = POINT{area.Width() + in.Left + in.Right, area.Height() + in.Top + in.Bottom};
    info.ptMinTrackSize =
        POINT{112 * b, GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + 2 * f,
                                GetSystemMetrics(SM_CYVIRTUALSCREEN) + 2 * f};
    return info;
}

// The edges of `from` moved by (dx, dy) as the edge being dragged says,
// kept within the tracking sizes.
RECT Sized(const RECT& from, WPARAM edge, int dx, int dy, const MINMAXINFO& mm) {
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    const int minW = mm.ptMinTrackSize.x;
    const int maxW = std::max(minW, static_cast<int>(mm.ptMaxTrackSize.x));
    const int minH = mm.ptMinTrackSize.y;
    const int maxH = std::max(minH, static_cast<int>(mm.ptMaxTrackSize.y));
    RECT r = from;
    if (left) {
        r.Left = std::clamp(static_cast<int>(from.Left) + dx, static_cast<int>(from.Right) - maxW,
                            static_cast<int>(from.Right) - minW);
    } else if (right) {
        r.Right = std::clamp(static_cast<int>(from.Right) + dx, static_cast<int>(from.Left) + minW,
                             static_cast<int>(from.Left) + maxW);
    }
    if (top) {
        r.Top = std::clamp(static_cast<int>(from.Top) + dy, static_cast<int>(from.Bottom) - maxH,
                           static_cast<int>(from.Bottom) - minH);
    } else if (bottom) {
        r.Bottom = std::clamp(static_cast<int>(from.Bottom) + dy, static_cast<int>(from.Top) + minH,
                              static_cast<int>(from.Top) + maxH);
    }
    return r;
}

// Places the window at a screen rectangle.
void PlaceOnScreen(HWND hwnd, const RECT& screen, bool size) {
    const WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    POINT o{0, 0};
    if (w->parent != nullptr) {
        if (const WindowRecord* p = Find(w->parent)) {
            o = ScreenOrigin(*p);
        }
    }
    SetWindowPos(hwnd, nullptr, screen.Left - o.x, screen.Top - o.y, screen.Width(),
                 screen.Height(), SWP_NOZORDER | SWP_NOACTIVATE | (size ? 0 : SWP_NOSIZE));
}

} // namespace

LRESULT DefNonClientButton(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = w.handle;
    const LRESULT hit = static_cast<LRESULT>(wParam);
    const bool zoomed = (w.style & WS_MAXIMIZE) != 0;
    const bool iconic = (w.style & WS_MINIMIZE) != 0;
    if (msg == WM_NCLBUTTONDBLCLK && hit == HTCAPTION) {
        if ((w.style & WS_MAXIMIZEBOX) != 0 || iconic) {
            SendMessageA(hwnd, WM_SYSCOMMAND, zoomed || iconic ? SC_RESTORE : SC_MAXIMIZE, lParam);
        }
        return 0;
    }
    switch (hit) {
    case HTCAPTION:
        if (!zoomed) {
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        }
        return 0;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        // A top-level window without a sizing frame that answers an edge or
        // corner itself (a drop-down's size grip) is sized as the system
        // sizes it; a child's own grip sizes nothing here.
        if (!zoomed && !iconic && ((w.style & WS_THICKFRAME) != 0 || w.parent == nullptr)) {
            SendMessageA(hwnd, WM_SYSCOMMAND,
                         SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), lParam);
        }
        return 0;
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE:
        TrackCaptionButton(hwnd, hit);
        return 0;
    default:
        return 0;
    }
}

void RunSizeMove(HWND hwnd, WPARAM command, POINT start) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_MAXIMIZE) != 0) {
        return;
    }
    const bool sizing = (command & 0xFFF0) == SC_SIZE;
    WPARAM edge = command & 0x000F;
    // From the keyboard only a sizing frame can be sized; the mouse also
    // sizes a top-level window from the edge or corner it answered.
    const bool ownFrame = (command & 0x000F) != 0 && w->parent == nullptr;
    if (sizing &&
        ((w->style & WS_MINIMIZE) != 0 || ((w->style & WS_THICKFRAME) == 0 && !ownFrame))) {
        return;
    }
    if ((command & 0x000F) == 0) {
        // From the keyboard (no edge, no caption): the mouse goes on from
        // where it is.
        GetCursorPos(&start);
    }
    if (sizing && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) {
        edge = WMSZ_BOTTOMRIGHT;
    }
    RECT original{};
    GetWindowRect(hwnd, &original);
    MINMAXINFO limits = DefaultMinMax(*w);
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    SetCapture(hwnd);
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    RECT current = original;
    bool cancelled = false;
    MSG m{};
    while (IsWindow(hwnd) && GetCapture() == hwnd && NextMessage(m)) {
        if (IsMouseMove(m.message)) {
            const int dx = m.pt.x - start.x;
            const int dy = m.pt.y - start.y;
            RECT r = original;
            if (sizing) {
                r = Sized(original, edge, dx, dy, limits);
            } else {
                r = RECT(original.Left + dx, original.Top + dy, original.Right + dx,
                         original.Bottom + dy);
            }
            // The window's procedure may rewrite the rectangle.
            SendMessageA(hwnd, sizing ? WM_SIZING : WM_MOVING, sizing ? edge : 0,
                         reinterpret_cast<LPARAM>(&r));
            if (!(r == current)) {
                current = r;
                PlaceOnScreen(hwnd, current, sizing);
            }
        } else if (IsLeftRelease(m.message)) {
            break;
        } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            if (m.wParam == VK_ESCAPE) {
                cancelled = true;
                break;
            }
            if (m.wParam == VK_RETURN) {
                break;
            }
        } else if (!IsInput(m.message)) {
            Pass(m);
        }
    }
    if (cancelled && IsWindow(hwnd) && !(current == original)) {
        PlaceOnScreen(hwnd, original, sizing);
    }
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (IsWindow(hwnd)) {
        SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    }
}

} // namespace winlayer
