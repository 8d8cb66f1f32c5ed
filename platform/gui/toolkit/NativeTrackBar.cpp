// "msctls_trackbar32": the track bar on the toolkit's slider. The window
// keeps its own range and position, so Max may lie below Min (the toolkit's
// slider would lift it); the slider only shows them. The user's moves go to
// the parent as WM_HSCROLL / WM_VSCROLL with the track bar's codes.

#include "CommCtrl.h"
#include "Natives_p.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace winlayer::natives {

namespace {

class Slider : public QSlider {
public:
    using QSlider::QSlider;
    using QSlider::initStyleOption;
};

struct TrackState {
    QPointer<Slider> slider;
    bool vertical = false;
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    int frequency = 1;
    int thumbLength = 20;
    DWORD style = 0;
    WORD lastCode = TB_THUMBTRACK;
    bool userMoved = false; // since the press
    bool keyMoved = false;  // since the key went down
};

std::unordered_map<HWND, TrackState>& Tracks() {
    static std::unordered_map<HWND, TrackState> t;
    return t;
}

TrackState* StateOf(HWND hwnd) {
    auto it = Tracks().find(hwnd);
    return it != Tracks().end() && it->second.slider ? &it->second : nullptr;
}

// The position clamped to Min, then to Max: with Max below Min it ends at Max.
int Clamped(const TrackState& t, int value) {
    return std::min(std::max(value, t.min), t.max);
}

void Show(TrackState& t) {
    QSignalBlocker block(t.slider);
    t.slider->setRange(t.min, std::max(t.min, t.max));
    t.slider->setValue(std::max(t.min, t.pos));
    t.slider->setSingleStep(std::max(1, t.line));
    t.slider->setPageStep(std::max(1, t.page));
    if ((t.style & TBS_NOTICKS) != 0) {
        t.slider->setTickPosition(QSlider::NoTicks);
    } else if ((t.style & TBS_BOTH) != 0) {
        t.slider->setTickPosition(QSlider::TicksBothSides);
    } else if ((t.style & TBS_TOP) != 0) {
        t.slider->setTickPosition(QSlider::TicksAbove);
    } else {
        t.slider->setTickPosition(QSlider::TicksBelow);
    }
    // Without automatic ticks only the two ends carry one.
    const int span = std::max(1, t.max - t.min);
    t.slider->setTickInterval((t.style & TBS_AUTOTICKS) != 0 ? std::max(1, t.frequency) : span);
    // The layer's style draws a fixed-length thumb this thick (whole
    // toolkit pixels); other bars keep the toolkit's own thumb.
    if ((t.style & TBS_FIXEDLENGTH) != 0) {
        t.slider->setProperty("winThumbLength", std::max(1, t.thumbLength / Scale()));
    }
    t.slider->update();
}

void SendScroll(HWND hwnd, const TrackState& t, WORD code, int pos) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || w->parent == nullptr) {
        return;
    }
    const bool withPos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    SendMessageA(w->parent, t.vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, withPos ? static_cast<WORD>(pos) : 0), reinterpret_cast<LPARAM>(hwnd));
}

WORD CodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return TB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return TB_BOTTOM;
    default:
        return TB_THUMBTRACK;
    }
}

RECT DeviceRect(const QRect& r) {
    const int s = Scale();
    return RECT(r.left() * s, r.top() * s, (r.right() + 1) * s, (r.bottom() + 1) * s);
}

RECT PartRect(const TrackState& t, QStyle::SubControl part) {
    QStyleOptionSlider option;
    t.slider->initStyleOption(&option);
    return DeviceRect(t.slider->style()->subControlRect(QStyle::CC_Slider, &option, part, t.slider));
}

} // namespace

LRESULT TrackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        const auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        auto* slider = new Slider((style & TBS_VERT) != 0 ? Qt::Vertical : Qt::Horizontal);
        slider->setAttribute(Qt::WA_DontCreateNativeAncestors);
        ApplySystemLook(slider);
        slider->setAcceptDrops(false);
        slider->setFocusPolicy(Qt::NoFocus);
        TrackState t;
        t.slider = slider;
        t.vertical = (style & TBS_VERT) != 0;
        t.style = style;
        // The minimum lies at the top of a vertical bar.
        slider->setInvertedAppearance(t.vertical);
        Tracks()[hwnd] = t;
        Show(Tracks()[hwnd]);
        QObject::connect(slider, &QAbstractSlider::actionTriggered, [hwnd](int action) {
            if (TrackState* me = StateOf(hwnd)) {
                me->lastCode = CodeOf(action);
            }
        });
        QObject::connect(slider, &QAbstractSlider::valueChanged, [hwnd](int value) {
            TrackState* me = StateOf(hwnd);
            Native* n = NativeOf(hwnd);
            if (me == nullptr || n == nullptr || !n->replaying || value == me->pos) {
                return;
            }
            me->pos = Clamped(*me, value);
            me->userMoved = true;
            SendScroll(hwnd, *me, me->lastCode, me->pos);
        });
        QObject::connect(slider, &QAbstractSlider::sliderReleased, [hwnd] {
            TrackState* me = StateOf(hwnd);
            if (me != nullptr && me->userMoved) {
                SendScroll(hwnd, *me, TB_THUMBPOSITION, me->pos);
            }
        });
        Adopt(hwnd, slider);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    TrackState* t = StateOf(hwnd);
    if (n == nullptr || t == nullptr) {
        if (msg == WM_NCDESTROY) {
            Tracks().erase(hwnd);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
        t->userMoved = false;
        t->lastCode = TB_THUMBTRACK;
        break;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) != 0 && n->widget) {
            // A drag: the move carries the held button, or the slider
            // would not follow it.
            const QPoint p = WidgetPoint(*n, lParam);
            QMouseEvent e(QEvent::MouseMove, p, n->widget->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
            n->replaying = true;
            QCoreApplication::sendEvent(n->widget, &e);
            if ((n = NativeOf(hwnd)) != nullptr) {
                n->replaying = false;
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP: {
        bool handled = false;
        const LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
        if ((t = StateOf(hwnd)) != nullptr && t->userMoved) {
            t->userMoved = false;
            SendScroll(hwnd, *t, TB_ENDTRACK, 0);
        }
        return r;
    }
    case WM_KEYDOWN: {
        int target = t->pos;
        WORD code = 0;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            target -= t->line;
            code = TB_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            target += t->line;
            code = TB_LINEDOWN;
            break;
        case VK_PRIOR:
            target -= t->page;
            code = TB_PAGEUP;
            break;
        case VK_NEXT:
            target += t->page;
            code = TB_PAGEDOWN;
            break;
        case VK_HOME:
            target = t->min;
            code = TB_TOP;
            break;
        case VK_END:
            target = t->max;
            code = TB_BOTTOM;
            break;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        t->pos = Clamped(*t, target);
        t->keyMoved = true;
        Show(*t);
        SendScroll(hwnd, *t, code, t->pos);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // A notch away from the user is a line up (towards Min).
        const int notches = static_cast<int16_t>(HIWORD(wParam)) / WHEEL_DELTA;
        if (notches == 0) {
            return 0;
        }
        t->pos = Clamped(*t, t->pos - notches * t->line);
        Show(*t);
        SendScroll(hwnd, *t, notches > 0 ? TB_LINEUP : TB_LINEDOWN, t->pos);
        if ((t = StateOf(hwnd)) != nullptr) {
            SendScroll(hwnd, *t, TB_ENDTRACK, 0);
        }
        return 0;
    }
    case WM_KEYUP:
        if (t->keyMoved) {
            t->keyMoved = false;
            SendScroll(hwnd, *t, TB_ENDTRACK, 0);
        }
        return 0;
    case WM_CHAR:
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_NCDESTROY:
        Tracks().erase(hwnd);
        break;
    default:
        break;
    }
    bool handled = false;
    const LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    if (handled) {
        return r;
    }
    switch (msg) {
    case TBM_GETPOS:
        return t->pos;
    case TBM_GETRANGEMIN:
        return t->min;
    case TBM_GETRANGEMAX:
        return t->max;
    case TBM_SETPOS:
        t->pos = Clamped(*t, static_cast<int>(lParam));
        Show(*t);
        return 0;
    case TBM_SETRANGE:
        t->min = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        t->max = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
        t->pos = Clamped(*t, t->pos);
        Show(*t);
        return 0;
    case TBM_SETRANGEMIN:
        t->min = static_cast<int>(lParam);
        t->pos = Clamped(*t, t->pos);
        Show(*t);
        return 0;
    case TBM_SETRANGEMAX:
        t->max = static_cast<int>(lParam);
        t->pos = Clamped(*t, t->pos);
        Show(*t);
        return 0;
    case TBM_SETTICFREQ:
        t->frequency = static_cast<int>(wParam);
        Show(*t);
        return 0;
    case TBM_SETPAGESIZE: {
        const int previous = t->page;
        t->page = static_cast<int>(lParam);
        Show(*t);
        return previous;
    }
    case TBM_GETPAGESIZE:
        return t->page;
    case TBM_SETLINESIZE: {
        const int previous = t->line;
        t->line = static_cast<int>(lParam);
        Show(*t);
        return previous;
    }
    case TBM_GETLINESIZE:
        return t->line;
    case TBM_SETTHUMBLENGTH:
        t->thumbLength = static_cast<int>(wParam);
        Show(*t);
        return 0;
    case TBM_GETTHUMBLENGTH:
        return t->thumbLength;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
        if (auto* rect = reinterpret_cast<RECT*>(lParam)) {
            *rect = PartRect(*t, msg == TBM_GETTHUMBRECT ? QStyle::SC_SliderHandle : QStyle::SC_SliderGroove);
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace winlayer::natives
