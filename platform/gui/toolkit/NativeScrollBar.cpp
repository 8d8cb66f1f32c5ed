// "SCROLLBAR": a scroll bar control on the toolkit's scroll bar, and the bar
// itself (see NativeScrollBar_p.h), which a window's own bars share.

#include "NativeScrollBar_p.h"

#include <QSignalBlocker>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <utility>

namespace winlayer::natives {

namespace {

// Milliseconds from the press to the first repeat, and then between repeats.
constexpr UINT kFirstRepeat = 250;
constexpr UINT kNextRepeat = 50;
// Timer ids of the layer's own on a window, one per kind of bar.
constexpr UINT_PTR kRepeatTimerBase = 0xFFFF5C00u;

// The highest position the thumb can take, with the last page in view: 0 to 99 with a page of 10
// gives 90. A page of 0 acts like 1 and gives 99. The sum is done in 64 bits because page is
// unsigned and may exceed an int, and the result never falls below min.
int ThumbTop(const ScrollState& s) {
    const int64_t top = static_cast<int64_t>(s.max) - std::max<int64_t>(int64_t{s.page} - 1, 0);
    return static_cast<int>(std::max<int64_t>(s.min, top));
}

// The timer procedure receives only a window and an id, so this map leads it back to the bar. The
// QPointer turns null if the bar goes away first.
std::map<std::pair<HWND, UINT_PTR>, QPointer<LayerScrollBar>>& RepeatingBars() {
    static std::map<std::pair<HWND, UINT_PTR>, QPointer<LayerScrollBar>> bars;
    return bars;
}

} // namespace

// Range, page and position are applied in that order, since each is limited by the ones before it.
int ApplyScrollInfo(ScrollState& s, const SCROLLINFO& info) {
    if ((info.fMask & SIF_RANGE) != 0) {
        // An inverted range is stored as the empty range 0 to 0.
        if (info.nMin > info.nMax) {
            s.min = 0;
            s.max = 0;
        } else {
            s.min = info.nMin;
            s.max = info.nMax;
        }
    }
    if ((info.fMask & SIF_PAGE) != 0) {
        s.page = info.nPage;
    }
    // In 64 bits, as a range across most of int would overflow. The page may not exceed this
    // length: 0 to 9 holds at most 10.
    const int64_t length = static_cast<int64_t>(s.max) - s.min + 1;
    if (static_cast<int64_t>(s.page) > length) {
        s.page = static_cast<UINT>(length);
    }
    if ((info.fMask & SIF_POS) != 0) {
        s.pos = info.nPos;
    }
    // Held in range even when no position was given: at position 90 with a page of 10, shrinking 0
    // to 99 down to 0 to 49 moves it to 40.
    s.pos = std::clamp(s.pos, s.min, ThumbTop(s));
    s.trackPos = std::clamp(s.trackPos, s.min, ThumbTop(s));
    return s.pos;
}

// Only the fields asked for by the mask are written; a mask with none of the known flags answers
// FALSE.
BOOL ReadScrollInfo(const ScrollState& s, SCROLLINFO& info) {
    if ((info.fMask & SIF_RANGE) != 0) {
        info.nMin = s.min;
        info.nMax = s.max;
    }
    if ((info.fMask & SIF_PAGE) != 0) {
        info.nPage = s.page;
    }
    if ((info.fMask & SIF_POS) != 0) {
        info.nPos = s.pos;
    }
    if ((info.fMask & SIF_TRACKPOS) != 0) {
        // Outside a drag the track position reads as the plain position.
        info.nTrackPos = s.tracking ? s.trackPos : s.pos;
    }
    return (info.fMask & SIF_ALL) != 0 ? TRUE : FALSE;
}

bool Scrollable(const ScrollState& s) {
    // False when the page covers the range: 0 to 9 with a page of 10 leaves the thumb no room to
    // move.
    return ThumbTop(s) > s.min;
}

// The timer id differs by orientation, so a vertical and a horizontal bar on one window can each
// have their own repeat.
LayerScrollBar::LayerScrollBar(Qt::Orientation orientation, HWND timerWindow, Report report)
    : QScrollBar(orientation), timerWindow_(timerWindow),
      timerId_(kRepeatTimerBase + (orientation == Qt::Vertical ? 1 : 0)),
      report_(std::move(report)) {
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::NoFocus);
    // The value moves only by SetInfo; a drag moves the slider alone.
    setTracking(false);
    setSingleStep(1);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { Action(action); });
    // A drag starts from the program's position. acted_ makes the release report SB_ENDSCROLL even
    // if the thumb never moved.
    connect(this, &QAbstractSlider::sliderPressed, this, [this] {
        acted_ = true;
        state_.tracking = true;
        state_.trackPos = state_.pos;
    });
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) {
        // Slider moves outside a drag, or made by Show itself, are not the user's and are not
        // reported.
        if (!state_.tracking || settingInfo_) {
            return;
        }
        state_.trackPos = position;
        report_(SB_THUMBTRACK, position);
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (!state_.tracking) {
            return;
        }
        // The track position still reads the thumb while the program
        // answers the drop.
        report_(SB_THUMBPOSITION, state_.trackPos);
        // Only now does the drag end; Show then puts the thumb at state_.pos, which is the old
        // place unless the answer to the report changed it.
        state_.tracking = false;
        Show();
    });
    Show();
}

LayerScrollBar::~LayerScrollBar() {
    auto it = RepeatingBars().find({timerWindow_, timerId_});
    // The entry may by now belong to another bar with the same window and id; that one and its
    // timer are left running.
    if (it != RepeatingBars().end() && (it->second == this || it->second.isNull())) {
        RepeatingBars().erase(it);
        if (Find(timerWindow_) != nullptr) {
            KillTimer(timerWindow_, timerId_);
        }
    }
}

int LayerScrollBar::SetInfo(const SCROLLINFO& info) {
    ApplyScrollInfo(state_, info);
    // Room to scroll always lifts the disabling. With no room, only a call that carries
    // SIF_DISABLENOSCROLL sets it, and later calls without the flag leave it as it was.
    if (Scrollable(state_)) {
        noScrollDisabled_ = false;
    } else if ((info.fMask & SIF_DISABLENOSCROLL) != 0) {
        noScrollDisabled_ = true;
    }
    Show();
    UpdateEnabled();
    return state_.pos;
}

void LayerScrollBar::SetWindowEnabled(bool enabled) {
    windowEnabled_ = enabled;
    UpdateEnabled();
}

void LayerScrollBar::UpdateEnabled() {
    // Two separate reasons to be disabled are kept apart, so lifting one does not undo the other.
    setEnabled(windowEnabled_ && !noScrollDisabled_);
}

// Carries state_ over to the Qt bar. Signals are blocked and settingInfo_ is set, so that these
// changes are not taken for the user's and reported back to the program.
void LayerScrollBar::Show() {
    QSignalBlocker block(this);
    settingInfo_ = true;
    const int top = ThumbTop(state_);
    // Qt's maximum is the highest thumb position, not the end of the program's range.
    setRange(state_.min, top);
    setPageStep(static_cast<int>(std::min<UINT>(state_.page, INT_MAX)));
    setValue(state_.pos);
    // During a drag the thumb stays at the track position, even when the program sets new values
    // meanwhile.
    setSliderPosition(state_.tracking ? state_.trackPos : state_.pos);
    settingInfo_ = false;
}

// Turns Qt's slider actions into scroll codes. The vertical names serve both orientations, as
// SB_LINELEFT and its kin have the same values.
void LayerScrollBar::Action(int action) {
    if (settingInfo_) {
        return;
    }
    WORD code = SB_ENDSCROLL;
    switch (action) {
    case SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case SliderToMinimum:
        code = SB_TOP;
        break;
    case SliderToMaximum:
        code = SB_BOTTOM;
        break;
    default:
        // The drop of a dragged thumb (reported by the release): the thumb
        // goes back to the program's position.
        setSliderPosition(state_.pos);
        return;
    }
    acted_ = true;
    // Qt raises actionTriggered after moving the slider position but before taking it over as the
    // value, so the position set below is the one that counts. The program may call SetInfo from
    // inside this report.
    report_(code, 0);
    // The thumb stays where the program put it, the report's answer included.
    setSliderPosition(state_.tracking ? state_.trackPos : state_.pos);
}

// Left empty to silence QAbstractSlider's own repeat timer; otherwise a held arrow would step from
// it and from Repeat both.
void LayerScrollBar::timerEvent(QTimerEvent*) {}

void LayerScrollBar::BeforePress() {
    // Cleared before the press is replayed, so AfterRelease sends SB_ENDSCROLL only if this press
    // caused something.
    acted_ = false;
}

void LayerScrollBar::AfterPress() {
    // After the replayed press Qt keeps a repeat action if an arrow or the page area was hit. A
    // press on the thumb leaves none, and no timer starts.
    if (repeatAction() != SliderNoAction && Find(timerWindow_) != nullptr) {
        RepeatingBars()[{timerWindow_, timerId_}] = this;
        SetTimer(timerWindow_, timerId_, kFirstRepeat, Repeat);
    }
}

void LayerScrollBar::AfterRelease() {
    RepeatingBars().erase({timerWindow_, timerId_});
    if (Find(timerWindow_) != nullptr) {
        KillTimer(timerWindow_, timerId_);
    }
    if (acted_) {
        // Cleared before the report, so a second call, such as Cancel when the capture is given
        // up, does not send SB_ENDSCROLL again.
        acted_ = false;
        report_(SB_ENDSCROLL, 0);
    }
}

void LayerScrollBar::Cancel() {
    if (isSliderDown()) {
        // This raises sliderReleased, so a drag broken off still reports SB_THUMBPOSITION at its
        // last track position, before the SB_ENDSCROLL from AfterRelease.
        setSliderDown(false);
    }
    setRepeatAction(SliderNoAction);
    AfterRelease();
}

void LayerScrollBar::Repeat(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    auto it = RepeatingBars().find({hwnd, id});
    LayerScrollBar* bar = it != RepeatingBars().end() ? it->second.data() : nullptr;
    // The bar is gone or its press has ended: a late tick stops the timer and does nothing more.
    if (bar == nullptr) {
        KillTimer(hwnd, id);
        return;
    }
    // Held outside the arrow or page it started on, the repeat pauses.
    SetTimer(hwnd, id, kNextRepeat, Repeat);
    if (bar->repeatAction() != SliderNoAction) {
        EnterToolkit();
        // Runs the same path as a click: actionTriggered, then Action, then the report.
        bar->triggerAction(bar->repeatAction());
        LeaveToolkit();
    }
}

int UpdateScrollBar(QPointer<LayerScrollBar>& bar, HWND timerWindow, bool vertical,
                    const SCROLLINFO& info, LayerScrollBar::Report report) {
    // Orientation, timer window and report count only when the bar is created; later calls just
    // pass their values to the existing one.
    if (bar.isNull()) {
        bar = new LayerScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, timerWindow,
                                 std::move(report));
        ApplySystemLook(bar);
    }
    return bar->SetInfo(info);
}

namespace {

LayerScrollBar* BarOf(Native* n) {
    // The cast is unchecked and relies on ScrollBarProc, which adopts a LayerScrollBar and nothing
    // else for its windows.
    return n != nullptr ? static_cast<LayerScrollBar*>(n->widget.data()) : nullptr;
}

} // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        const WindowRecord* w = Find(hwnd);
        const bool vertical = w != nullptr && (w->style & SBS_VERT) != 0;
        // The user's actions are the layer's input being handled, so they
        // reach the parent at once (from inside the toolkit's frames when a
        // replayed event or the repeat made them).
        auto report = [hwnd, vertical](WORD code, int pos) {
            // The report outlives this message, so it holds the handle and looks the record up
            // each time. A window without a parent, or one being destroyed, sends nothing.
            const WindowRecord* me = Find(hwnd);
            if (me != nullptr && me->parent != nullptr && !me->destroying) {
                SendNotification(me->parent, vertical ? WM_VSCROLL : WM_HSCROLL,
                                 MAKEWPARAM(code, static_cast<int>(pos & 0xFFFF)),
                                 reinterpret_cast<LPARAM>(hwnd));
            }
        };
        QPointer<LayerScrollBar> bar;
        // A new control's range is empty.
        const SCROLLINFO empty{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        UpdateScrollBar(bar, hwnd, vertical, empty, report);
        // The window may have been created disabled, so the new bar takes over its state.
        bar->SetWindowEnabled(IsWindowEnabled(hwnd) != FALSE);
        Adopt(hwnd, bar);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    LayerScrollBar* bar = BarOf(n);
    // Covers messages that come before WM_CREATE made the bar or after the widget is gone.
    if (n == nullptr || bar == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The bar keeps the mouse until the release; it takes the focus
        // only as a tab stop.
        SetCapture(hwnd);
        if (const WindowRecord* w = Find(hwnd); w != nullptr && (w->style & WS_TABSTOP) != 0) {
            SetFocus(hwnd);
        }
        // The replay runs the program's handlers through the report, and these may destroy the
        // control. Bar and window are therefore both checked again before AfterPress.
        QPointer<LayerScrollBar> keep(bar);
        bar->BeforePress();
        if ((n = NativeOf(hwnd)) != nullptr) {
            // A double click is replayed as a plain press, so quick clicks on an arrow each count
            // as a step.
            ReplayMouse(*n, WM_LBUTTONDOWN, wParam, lParam);
        }
        if (keep && NativeOf(hwnd) != nullptr) {
            keep->AfterPress();
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        ReplayMouse(*n, msg, wParam, lParam);
        return 0;
    case WM_LBUTTONUP: {
        QPointer<LayerScrollBar> keep(bar);
        ReplayMouse(*n, msg, wParam, lParam);
        if (keep && NativeOf(hwnd) != nullptr) {
            keep->AfterRelease();
        }
        // Released only if still held here. The Cancel this can bring finds the press already
        // finished by AfterRelease.
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // For WM_CAPTURECHANGED lParam is the window gaining the mouse, so capturing again for
        // this same bar cancels nothing.
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            bar->Cancel();
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
        // The bar has no menu and leaves the wheel to its parent.
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP: {
        // Keys do not move the bar: the code goes to the parent, which is to set the new position
        // itself. Letting go of one of these keys sends SB_ENDSCROLL in place of its code.
        WORD code = SB_ENDSCROLL;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        const WindowRecord* w = Find(hwnd);
        if (w != nullptr && w->parent != nullptr) {
            SendMessageA(w->parent, bar->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL,
                         MAKEWPARAM(msg == WM_KEYDOWN ? code : SB_ENDSCROLL, 0),
                         reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
    }
    case WM_CHAR:
        return 0;
    case WM_ENABLE:
        bar->SetWindowEnabled(wParam != 0);
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move the focus, so that they reach
        // WM_KEYDOWN above.
        return DLGC_WANTARROWS;
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        // A null record changes nothing and answers the current position.
        return info != nullptr ? bar->SetInfo(*info) : bar->State().pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        return info != nullptr ? ReadScrollInfo(bar->State(), *info) : FALSE;
    }
    case SBM_SETPOS: {
        const int previous = bar->State().pos;
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        const int now = bar->SetInfo(info);
        // The old position is answered only if it changed. In 0 to 99 with a page of 10, going
        // from 5 to 200 stops at 90 and answers 5; setting 5 again answers 0.
        return now != previous ? previous : 0;
    }
    case SBM_GETPOS:
        return bar->State().pos;
    case SBM_SETRANGE: {
        // A new range can move the position too: at 80 with no page, 0 to 49 pulls it to 49 and
        // the answer is 80. If it stays in place the answer is 0.
        const int previous = bar->State().pos;
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE,
                        static_cast<int>(wParam),
                        static_cast<int>(lParam),
                        0,
                        0,
                        0};
        const int now = bar->SetInfo(info);
        return now != previous ? previous : 0;
    }
    default:
        break;
    }
    return OtherMessage(*n, hwnd, msg, wParam, lParam, "SCROLLBAR",
                        msg >= SBM_SETPOS && msg <= 0x00EF);
}

} // namespace winlayer::natives
