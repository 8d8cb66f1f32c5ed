// A window's own scroll bars (WS_HSCROLL, WS_VSCROLL): the toolkit bar of
// the "SCROLLBAR" class laid over the band the non-client area keeps for
// each, the scroll-bar functions of the window API, and the tracking of a
// press on a bar.

#include "NativeScrollBar_p.h"
#include "ToolkitIntegration_p.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

using namespace winlayer;
using namespace winlayer::natives;

namespace {

// A bar that refuses a press on an arrow EnableScrollBar disabled.
class WindowScrollBar : public LayerScrollBar {
public:
    using LayerScrollBar::LayerScrollBar;
    UINT arrows = ESB_ENABLE_BOTH;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QStyle::SubControl part = style()->hitTestComplexControl(
            QStyle::CC_ScrollBar, &option, e->position().toPoint(), this);
        if ((part == QStyle::SC_ScrollBarSubLine && (arrows & ESB_DISABLE_LTUP) != 0) ||
            (part == QStyle::SC_ScrollBarAddLine && (arrows & ESB_DISABLE_RTDN) != 0)) {
            e->ignore();
            return;
        }
        LayerScrollBar::mousePressEvent(e);
    }
};

struct WindowBars {
    std::array<QPointer<WindowScrollBar>, 2> bar; // by SB_HORZ, SB_VERT
    // The drop of a dragged thumb: its position is the track position until
    // the reports it posted are handled.
    bool dropPending = false;
    int dropPos = 0;
};

std::unordered_map<HWND, WindowBars>& Records() {
    static std::unordered_map<HWND, WindowBars> records;
    return records;
}

WindowBars* BarsOf(HWND hwnd) {
    auto it = Records().find(hwnd);
    return it != Records().end() ? &it->second : nullptr;
}

void Forget(HWND hwnd) {
    auto it = Records().find(hwnd);
    if (it == Records().end()) {
        return;
    }
    // Deleted later, never inside an event of its own.
    for (QPointer<WindowScrollBar>& bar : it->second.bar) {
        if (bar) {
            bar->hide();
            QObject::disconnect(bar, nullptr, nullptr, nullptr);
            bar->deleteLater();
        }
    }
    Records().erase(it);
}

bool ValidBar(int bar) {
    return bar == SB_HORZ || bar == SB_VERT;
}

DWORD StyleOf(int bar) {
    return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// The bars of a window, made on first need: a window made with the style
// starts with the range 0..100, one without it with an empty range.
WindowBars* Ensure(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return nullptr;
    }
    if (WindowBars* r = BarsOf(hwnd)) {
        return r;
    }
    static bool listening = false;
    if (!listening) {
        listening = true;
        DestroyListeners().push_back(Forget);
    }
    WindowBars& r = Records()[hwnd];
    for (int i : {SB_HORZ, SB_VERT}) {
        const bool vertical = i == SB_VERT;
        auto report = [hwnd, vertical](WORD code, int pos) {
            if (code == SB_THUMBPOSITION) {
                if (WindowBars* me = BarsOf(hwnd)) {
                    me->dropPending = true;
                    me->dropPos = pos;
                }
            }
            PostMessageA(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL,
                         MAKEWPARAM(code, static_cast<int>(pos & 0xFFFF)), 0);
        };
        auto* bar =
            new WindowScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, hwnd, std::move(report));
        ApplySystemLook(bar);
        bar->hide();
        const int max = (w->style & StyleOf(i)) != 0 ? 100 : 0;
        const SCROLLINFO start{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, 0, 0, 0};
        bar->SetInfo(start);
        r.bar[static_cast<size_t>(i)] = bar;
    }
    return &r;
}

WindowScrollBar* BarOf(HWND hwnd, int bar, bool make) {
    WindowBars* r = make ? Ensure(hwnd) : BarsOf(hwnd);
    return r != nullptr && ValidBar(bar) ? r->bar[static_cast<size_t>(bar)].data() : nullptr;
}

void UpdateEnabled(WindowScrollBar& bar) {
    bar.SetWindowEnabled(bar.arrows != ESB_DISABLE_BOTH);
}

// The parts of a band that show, relative to the band.
std::vector<RECT> BandRects(const std::vector<RECT>& shown, const RECT& band) {
    std::vector<RECT> rects;
    for (const RECT& v : shown) {
        const RECT cut(std::max(v.Left, band.Left), std::max(v.Top, band.Top),
                       std::min(v.Right, band.Right), std::min(v.Bottom, band.Bottom));
        if (!cut.IsEmpty()) {
            rects.push_back(RECT(cut.Left - band.Left, cut.Top - band.Top, cut.Right - band.Left,
                                 cut.Bottom - band.Top));
        }
    }
    return rects;
}

// Lays the bars over their bands, or hides them.
void PlaceBars(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    WindowBars* r = BarsOf(hwnd);
    if (w == nullptr || r == nullptr) {
        return;
    }
    std::vector<RECT> shown;
    bool measured = false;
    for (int i : {SB_HORZ, SB_VERT}) {
        WindowScrollBar* bar = r->bar[static_cast<size_t>(i)];
        if (bar == nullptr) {
            continue;
        }
        const RECT band = ScrollBarBand(*w, i);
        if (band.IsEmpty()) {
            bar->hide();
            continue;
        }
        if (!measured) {
            shown = VisibleWindowRects(hwnd);
            measured = true;
        }
        const std::vector<RECT> rects = BandRects(shown, band);
        POINT origin = ClientOriginOnSurface(hwnd);
        origin.x += band.Left - w->client.Left;
        origin.y += band.Top - w->client.Top;
        PlaceWidget(bar, GetAncestor(hwnd, GA_ROOT), origin, band.Width(), band.Height(), rects);
    }
}

void PlaceTree(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    // Natives bring scroll bars of their own inside their widgets.
    if (NativeOf(hwnd) == nullptr &&
        ((w->style & (WS_HSCROLL | WS_VSCROLL)) != 0 || BarsOf(hwnd) != nullptr)) {
        Ensure(hwnd);
        PlaceBars(hwnd);
    }
    if ((w = Find(hwnd)) == nullptr) {
        return;
    }
    const std::vector<HWND> children = w->children;
    for (HWND c : children) {
        PlaceTree(c);
    }
}

// Sets the style bit and recalculates the frame when it changed.
void ShowBar(HWND hwnd, int bar, bool show) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    const DWORD bit = StyleOf(bar);
    if (((w->style & bit) != 0) == show) {
        return;
    }
    if (show) {
        w->style |= bit;
    } else {
        w->style &= ~bit;
    }
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    PlaceBars(hwnd);
}

// A replayed mouse event at a screen point (device pixels).
void Replay(HWND hwnd, WindowScrollBar& bar, QEvent::Type type, POINT screen, WPARAM keys) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    const POINT windowOrigin = WindowScreenOrigin(*w);
    POINT onSurface = ClientOriginOnSurface(hwnd);
    onSurface.x += screen.x - windowOrigin.x - w->client.Left;
    onSurface.y += screen.y - windowOrigin.y - w->client.Top;
    const int s = Scale();
    const QPointF local = QPointF(onSurface.x / s, onSurface.y / s) - bar.pos();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons held;
    if (type == QEvent::MouseButtonPress ||
        (type == QEvent::MouseMove && (keys & MK_LBUTTON) != 0)) {
        held = Qt::LeftButton;
    }
    QMouseEvent e(type, local, bar.mapToGlobal(local), button, held, Qt::NoModifier);
    EnterToolkit();
    QCoreApplication::sendEvent(&bar, &e);
    LeaveToolkit();
}

} // namespace

namespace winlayer {

void PlaceWindowBars(HWND top) {
    PlaceTree(top);
}

void ComposeWindowBars(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height,
                       bool whole) {
    const WindowRecord* target = Find(hwnd);
    if (target == nullptr) {
        return;
    }
    // Captured pixels begin at the client origin, or the window's with `whole`.
    POINT base = WindowScreenOrigin(*target);
    if (!whole) {
        base.x += target->client.Left;
        base.y += target->client.Top;
    }
    for (auto& [h, r] : Records()) {
        if (!(h == hwnd ? whole : IsChild(hwnd, h) != FALSE)) {
            continue;
        }
        const WindowRecord* w = Find(h);
        if (w == nullptr) {
            continue;
        }
        const std::vector<RECT> shown = VisibleWindowRects(h);
        const POINT origin = WindowScreenOrigin(*w);
        for (int i : {SB_HORZ, SB_VERT}) {
            WindowScrollBar* bar = r.bar[static_cast<size_t>(i)];
            const RECT band = ScrollBarBand(*w, i);
            if (bar == nullptr || !bar->isVisible() || band.IsEmpty()) {
                continue;
            }
            ComposeWidget(bar, POINT{origin.x + band.Left - base.x, origin.y + band.Top - base.y},
                          BandRects(shown, band), pixels, width, height);
        }
    }
}

void TrackWindowScrollBar(HWND hwnd, bool vertical, POINT screen) {
    QPointer<WindowScrollBar> bar = BarOf(hwnd, vertical ? SB_VERT : SB_HORZ, false);
    if (!bar || !bar->isVisible() || !bar->isEnabled()) {
        return;
    }
    SetCapture(hwnd);
    bar->BeforePress();
    Replay(hwnd, *bar, QEvent::MouseButtonPress, screen, MK_LBUTTON);
    if (bar) {
        bar->AfterPress();
    }
    // The loop takes the mouse while the button is held; everything else
    // is dispatched, the reports the bar posts among it.
    bool released = false;
    const auto finish = [&] {
        if (!released && bar) {
            bar->Cancel();
        }
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
    };
    MSG m{};
    try {
        while (bar && Find(hwnd) != nullptr && GetCapture() == hwnd) {
            if (!GetMessageA(&m, nullptr, 0, 0)) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (m.message == WM_MOUSEMOVE) {
                Replay(hwnd, *bar, QEvent::MouseMove, m.pt, m.wParam);
                continue;
            }
            if (m.message == WM_LBUTTONUP) {
                Replay(hwnd, *bar, QEvent::MouseButtonRelease, m.pt, 0);
                if (bar) {
                    bar->AfterRelease();
                }
                released = true;
                break;
            }
            if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    } catch (...) {
        // A handler's exception ends the tracking with the bar let go.
        finish();
        throw;
    }
    finish();
    // The click's reports are handled before the press's handling ends, as
    // the program's scroll handlers expect of a tracked bar.
    while (Find(hwnd) != nullptr && PeekMessageA(&m, hwnd, WM_HSCROLL, WM_VSCROLL, PM_REMOVE)) {
        DispatchMessageA(&m);
    }
    if (WindowBars* r = BarsOf(hwnd)) {
        r->dropPending = false;
    }
}

int SetWindowScrollInfo(HWND hwnd, int bar, const SCROLLINFO& info, BOOL) {
    WindowScrollBar* b = BarOf(hwnd, bar, true);
    if (b == nullptr) {
        return 0;
    }
    QPointer<WindowScrollBar> keep(b);
    const ScrollState before = b->State();
    SCROLLINFO applied = info;
    applied.fMask &= ~SIF_DISABLENOSCROLL;
    const int pos = b->SetInfo(applied);
    if (WindowBars* r = BarsOf(hwnd)) {
        r->dropPending = false;
    }
    const ScrollState& now = b->State();
    const bool changed = now.min != before.min || now.max != before.max || now.page != before.page;
    const bool disableNoScroll = (info.fMask & SIF_DISABLENOSCROLL) != 0;
    if ((info.fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) != 0) {
        if (!Scrollable(now)) {
            if (disableNoScroll) {
                b->arrows = ESB_DISABLE_BOTH;
                UpdateEnabled(*b);
                ShowBar(hwnd, bar, true);
            } else if (changed) {
                ShowBar(hwnd, bar, false);
            }
        } else if ((changed || disableNoScroll) && info.fMask != SIF_PAGE) {
            // A page alone never brings a bar back: the program that hid
            // it (or vetoed it in WM_NCCALCSIZE) keeps it hidden.
            if (b->arrows == ESB_DISABLE_BOTH) {
                b->arrows = ESB_ENABLE_BOTH;
            }
            UpdateEnabled(*b);
            ShowBar(hwnd, bar, true);
        }
    }
    return keep ? keep->State().pos : pos;
}

BOOL GetWindowScrollInfo(HWND hwnd, int bar, SCROLLINFO& info) {
    WindowScrollBar* b = BarOf(hwnd, bar, false);
    if (b == nullptr) {
        return FALSE;
    }
    const BOOL answered = ReadScrollInfo(b->State(), info);
    const WindowBars* r = BarsOf(hwnd);
    if ((info.fMask & SIF_TRACKPOS) != 0 && r != nullptr && r->dropPending) {
        info.nTrackPos = r->dropPos;
    }
    return answered;
}

} // namespace winlayer

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    RequireUIThread("SetScrollPos");
    if (bar == SB_CTL) {
        const int previous = static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
        SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw);
        return previous;
    }
    WindowScrollBar* b = BarOf(hwnd, bar, true);
    if (b == nullptr) {
        return 0;
    }
    const int previous = b->State().pos;
    const SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    RequireUIThread("GetScrollPos");
    if (bar == SB_CTL) {
        return static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
    }
    WindowScrollBar* b = BarOf(hwnd, bar, false);
    return b != nullptr ? b->State().pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    RequireUIThread("SetScrollRange");
    if (Find(hwnd) == nullptr || (bar != SB_CTL && !ValidBar(bar))) {
        return FALSE;
    }
    const SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    RequireUIThread("GetScrollRange");
    if (Find(hwnd) == nullptr || minPos == nullptr || maxPos == nullptr) {
        return FALSE;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &info)) {
        info.nMin = 0;
        info.nMax = 0;
    }
    *minPos = info.nMin;
    *maxPos = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    RequireUIThread("ShowScrollBar");
    if (Find(hwnd) == nullptr) {
        return FALSE;
    }
    if (bar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    if (bar != SB_BOTH && !ValidBar(bar)) {
        return FALSE;
    }
    if (Ensure(hwnd) == nullptr) {
        return FALSE;
    }
    for (int i : {SB_HORZ, SB_VERT}) {
        if (bar == SB_BOTH || bar == i) {
            ShowBar(hwnd, i, show != FALSE);
        }
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    RequireUIThread("EnableScrollBar");
    if (Find(hwnd) == nullptr || (arrows & ~ESB_DISABLE_BOTH) != 0) {
        return FALSE;
    }
    if (bar == SB_CTL) {
        const bool enable = arrows != ESB_DISABLE_BOTH;
        const bool was = IsWindowEnabled(hwnd) != FALSE;
        EnableWindow(hwnd, enable ? TRUE : FALSE);
        return was != enable ? TRUE : FALSE;
    }
    if (bar != SB_BOTH && !ValidBar(static_cast<int>(bar))) {
        return FALSE;
    }
    BOOL changed = FALSE;
    for (int i : {SB_HORZ, SB_VERT}) {
        if (bar != SB_BOTH && static_cast<int>(bar) != i) {
            continue;
        }
        WindowScrollBar* b = BarOf(hwnd, i, true);
        if (b != nullptr && b->arrows != arrows) {
            b->arrows = arrows;
            UpdateEnabled(*b);
            changed = TRUE;
        }
    }
    return changed;
}
