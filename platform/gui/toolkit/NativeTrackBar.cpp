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

// Makes the protected initStyleOption public, which PartRect needs to ask the style for the thumb
// and the groove.
class Slider : public QSlider {
public:
    using QSlider::initStyleOption;
    using QSlider::QSlider;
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
    // The code the next value change is reported with. The slider announces its action before the
    // new value, so actionTriggered sets this and valueChanged reads it.
    WORD lastCode = TB_THUMBTRACK;
    // Decides whether a release has anything to report: a press that moved nothing sends neither
    // TB_THUMBPOSITION nor TB_ENDTRACK.
    bool userMoved = false; // since the press
    bool keyMoved = false;  // since the key went down
};

std::unordered_map<HWND, TrackState>& Tracks() {
    static std::unordered_map<HWND, TrackState> t;
    return t;
}

// Null once the slider is deleted, even if the entry remains. Look the state up again after
// SendScroll, since the parent may destroy the track bar in its handler.
TrackState* StateOf(HWND hwnd) {
    auto it = Tracks().find(hwnd);
    return it != Tracks().end() && it->second.slider ? &it->second : nullptr;
}

// The position clamped to Min, then to Max: with Max below Min it ends at Max.
int Clamped(const TrackState& t, int value) {
    // With Min 10 and Max 0, a value of 5 is first raised to 10 and then lowered to 0, as is any
    // other value.
    return std::min(std::max(value, t.min), t.max);
}

// Brings the slider in line with the state; call it after each change of a field. Signals are
// blocked so the update does not come back through valueChanged.
void Show(TrackState& t) {
    QSignalBlocker block(t.slider);
    // A Max below Min collapses the slider's range to Min alone. With Min 10, Max 0 and position 0
    // the slider shows 10 in the range 10..10, while the state keeps 0 for the program.
    t.slider->setRange(t.min, std::max(t.min, t.max));
    t.slider->setValue(std::max(t.min, t.pos));
    t.slider->setSingleStep(std::max(1, t.line));
    t.slider->setPageStep(std::max(1, t.page));
    // The order settles combined styles: TBS_NOTICKS wins over TBS_BOTH, and that over TBS_TOP. On
    // a vertical bar the toolkit takes above as left and below as right.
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
    // For 0..100 without TBS_AUTOTICKS the interval is 100, which leaves ticks at 0 and 100.
    t.slider->setTickInterval((t.style & TBS_AUTOTICKS) != 0 ? std::max(1, t.frequency) : span);
    // The layer's style draws a fixed-length thumb this thick (whole
    // toolkit pixels); other bars keep the toolkit's own thumb.
    if ((t.style & TBS_FIXEDLENGTH) != 0) {
        t.slider->setProperty("winThumbLength", std::max(1, t.thumbLength / Scale()));
    }
    // Changing a dynamic property such as the thumb length does not repaint a widget by itself.
    t.slider->update();
}

void SendScroll(HWND hwnd, const TrackState& t, WORD code, int pos) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || w->parent == nullptr) {
        return;
    }
    // The other codes carry 0, so the parent reads the position with TBM_GETPOS. Here it travels
    // in 16 bits: -5 arrives as 65531 unless the receiver takes it as signed.
    const bool withPos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    SendMessageA(w->parent, t.vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, withPos ? static_cast<WORD>(pos) : 0),
                 reinterpret_cast<LPARAM>(hwnd));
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
        // A dragged thumb arrives here, as the toolkit's SliderMove.
        return TB_THUMBTRACK;
    }
}

RECT DeviceRect(const QRect& r) {
    const int s = Scale();
    // The toolkit's right() and bottom() are the last pixel inside, hence the + 1. At a scale of
    // 2, x 3 with width 10 becomes 6..26.
    return RECT(r.left() * s, r.top() * s, (r.right() + 1) * s, (r.bottom() + 1) * s);
}

RECT PartRect(const TrackState& t, QStyle::SubControl part) {
    QStyleOptionSlider option;
    t.slider->initStyleOption(&option);
    return DeviceRect(
        t.slider->style()->subControlRect(QStyle::CC_Slider, &option, part, t.slider));
}

LRESULT CreateTrackBar(HWND hwnd) {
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
    // Stored before Show and before the signals are connected, because the handlers find the state
    // by window handle. They capture the handle, not a pointer, so a signal after the entry is
    // erased finds nothing.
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
        // Only changes made while input is being replayed into the slider count as the user's; one
        // that matches the stored position has nothing to report.
        if (me == nullptr || n == nullptr || !n->replaying || value == me->pos) {
            return;
        }
        // The position is stored before the message goes out, so a parent that asks TBM_GETPOS
        // from its handler gets the new value.
        me->pos = Clamped(*me, value);
        me->userMoved = true;
        SendScroll(hwnd, *me, me->lastCode, me->pos);
    });
    // The toolkit emits this when a held thumb is let go, so a drag reports TB_THUMBTRACK for its
    // moves, then TB_THUMBPOSITION, and last TB_ENDTRACK from EndPress.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, [hwnd] {
        TrackState* me = StateOf(hwnd);
        if (me != nullptr && me->userMoved) {
            SendScroll(hwnd, *me, TB_THUMBPOSITION, me->pos);
        }
    });
    Adopt(hwnd, slider);
    return 0;
}

class TrackMessage : NativeMessage<TrackState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_LBUTTONDOWN:
            return StartPress();
        case WM_MOUSEMOVE:
            return Drag();
        case WM_LBUTTONUP:
            return EndPress();
        case WM_KEYDOWN:
            return MoveByKey();
        case WM_MOUSEWHEEL:
            return MoveByWheel();
        case WM_KEYUP:
            return EndKeyMove();
        case WM_CHAR:
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_NCDESTROY:
            return Forget();
        case TBM_GETPOS:
            return st_->pos;
        case TBM_GETRANGEMIN:
            return st_->min;
        case TBM_GETRANGEMAX:
            return st_->max;
        case TBM_SETPOS:
            return SetPos();
        case TBM_SETRANGE:
            return SetRange();
        case TBM_SETRANGEMIN:
            // Hands over the field itself, so one handler serves both ends of the range; SetStep
            // does the same for page and line.
            return SetRangeEnd(st_->min);
        case TBM_SETRANGEMAX:
            return SetRangeEnd(st_->max);
        case TBM_SETTICFREQ:
            return SetTickFrequency();
        case TBM_SETPAGESIZE:
            return SetStep(st_->page);
        case TBM_GETPAGESIZE:
            return st_->page;
        case TBM_SETLINESIZE:
            return SetStep(st_->line);
        case TBM_GETLINESIZE:
            return st_->line;
        case TBM_SETTHUMBLENGTH:
            return SetThumbLength();
        case TBM_GETTHUMBLENGTH:
            return st_->thumbLength;
        case TBM_GETTHUMBRECT:
            return GetPartRect(QStyle::SC_SliderHandle);
        case TBM_GETCHANNELRECT:
            return GetPartRect(QStyle::SC_SliderGroove);
        default:
            return CommonOrDefault();
        }
    }

private:
    // A press starts a move of the user's; nothing moved yet.
    LRESULT StartPress() {
        st_->userMoved = false;
        st_->lastCode = TB_THUMBTRACK;
        return CommonOrDefault();
    }

    LRESULT Drag() {
        if ((wParam_ & MK_LBUTTON) == 0 || !n_->widget) {
            return CommonOrDefault();
        }
        // A drag: the move carries the held button, or the slider would not
        // follow it.
        const QPoint p = WidgetPoint(*n_, lParam_);
        QMouseEvent e(QEvent::MouseMove, p, n_->widget->mapToGlobal(p), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        // The valueChanged handler ignores the slider's moves unless this is set.
        n_->replaying = true;
        QCoreApplication::sendEvent(n_->widget, &e);
        // Looked up again because the move may have sent a scroll message whose handler destroyed
        // the window.
        if (Native* n = NativeOf(hwnd_)) {
            n->replaying = false;
        }
        return 0;
    }

    // A release ends what the press moved.
    LRESULT EndPress() {
        bool handled = false;
        const LRESULT r = Common(handled);
        TrackState* t = StateOf(hwnd_);
        if (t != nullptr && t->userMoved) {
            // Cleared before sending, so the end of one move is reported once even if the parent's
            // handler causes further messages.
            t->userMoved = false;
            SendScroll(hwnd_, *t, TB_ENDTRACK, 0);
        }
        return r;
    }

    // Moves the stored position and not the slider, so the slider's range does not limit it. A key
    // at the end of the range still sends its code.
    LRESULT MoveByKey() {
        int target = st_->pos;
        WORD code = 0;
        switch (wParam_) {
        case VK_LEFT:
        case VK_UP:
            target -= st_->line;
            code = TB_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            target += st_->line;
            code = TB_LINEDOWN;
            break;
        case VK_PRIOR:
            target -= st_->page;
            code = TB_PAGEUP;
            break;
        case VK_NEXT:
            target += st_->page;
            code = TB_PAGEDOWN;
            break;
        case VK_HOME:
            target = st_->min;
            code = TB_TOP;
            break;
        case VK_END:
            target = st_->max;
            code = TB_BOTTOM;
            break;
        default:
            return Default();
        }
        // From 95 with a page of 20 and Max 100, Page Down aims at 115 and stops at 100.
        st_->pos = Clamped(*st_, target);
        // Key repeat sends many WM_KEYDOWN messages; the flag lets EndKeyMove close them all with
        // a single TB_ENDTRACK.
        st_->keyMoved = true;
        Show(*st_);
        SendScroll(hwnd_, *st_, code, st_->pos);
        return 0;
    }

    LRESULT MoveByWheel() {
        // A notch away from the user is a line up (towards Min).
        const int notches = static_cast<int16_t>(HIWORD(wParam_)) / WHEEL_DELTA;
        if (notches == 0) {
            return 0;
        }
        st_->pos = Clamped(*st_, st_->pos - notches * st_->line);
        Show(*st_);
        // Several notches in one message are one jump and one report. The state is looked up again
        // afterwards because the parent has run in between.
        SendScroll(hwnd_, *st_, notches > 0 ? TB_LINEUP : TB_LINEDOWN, st_->pos);
        if (TrackState* t = StateOf(hwnd_)) {
            SendScroll(hwnd_, *t, TB_ENDTRACK, 0);
        }
        return 0;
    }

    LRESULT EndKeyMove() {
        if (st_->keyMoved) {
            st_->keyMoved = false;
            SendScroll(hwnd_, *st_, TB_ENDTRACK, 0);
        }
        return 0;
    }

    LRESULT Forget() {
        // st_ is no longer valid after this.
        Tracks().erase(hwnd_);
        return CommonOrDefault();
    }

    LRESULT SetPos() {
        st_->pos = Clamped(*st_, static_cast<int>(lParam_));
        // Shown with signals blocked, so a position set by the program is not reported to the
        // parent. The redraw flag in wParam plays no part.
        Show(*st_);
        return 0;
    }

    LRESULT SetRange() {
        // Both ends are packed into lParam as signed 16-bit values, Min in the low word: 0xFFFF
        // there means -1. Wider ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
        st_->min = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam_)));
        st_->max = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam_)));
        st_->pos = Clamped(*st_, st_->pos);
        Show(*st_);
        return 0;
    }

    // Min or Max; the position stays within the new range.
    LRESULT SetRangeEnd(int& end) {
        end = static_cast<int>(lParam_);
        // Clamped after each end, so a range set in two steps passes through a mixed one. From
        // 0..100 at 50, Min 200 puts the position at 100; Max 300 then lifts it to 200.
        st_->pos = Clamped(*st_, st_->pos);
        Show(*st_);
        return 0;
    }

    LRESULT SetTickFrequency() {
        // Kept as given; Show raises it to at least 1 and uses it only with TBS_AUTOTICKS.
        st_->frequency = static_cast<int>(wParam_);
        Show(*st_);
        return 0;
    }

    // The page or line size; answers the previous one.
    LRESULT SetStep(int& step) {
        const int previous = step;
        // Kept as given and returned so by the get messages; only the slider's copy is raised to
        // at least 1 in Show.
        step = static_cast<int>(lParam_);
        Show(*st_);
        return previous;
    }

    LRESULT SetThumbLength() {
        // In device pixels; it changes the drawing only with TBS_FIXEDLENGTH, though
        // TBM_GETTHUMBLENGTH returns it in any case.
        st_->thumbLength = static_cast<int>(wParam_);
        Show(*st_);
        return 0;
    }

    LRESULT GetPartRect(QStyle::SubControl part) {
        if (auto* rect = reinterpret_cast<RECT*>(lParam_)) {
            *rect = PartRect(*st_, part);
        }
        return 0;
    }
};

} // namespace

LRESULT TrackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        return CreateTrackBar(hwnd);
    }
    Native* n = NativeOf(hwnd);
    TrackState* t = StateOf(hwnd);
    if (n == nullptr || t == nullptr) {
        if (msg == WM_NCDESTROY) {
            // The slider may be deleted before the window ends; StateOf then answers null, and the
            // leftover entry is removed here.
            Tracks().erase(hwnd);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return TrackMessage(hwnd, *n, *t, msg, wParam, lParam).Dispatch();
}

} // namespace winlayer::natives
