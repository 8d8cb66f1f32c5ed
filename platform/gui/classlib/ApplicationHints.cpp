// The application's hints: the control the mouse rests over, the pauses on
// the layer's clock (the application window's timer), CM_HINTSHOW, and the
// one hint window shown at a time.

#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"

#include <algorithm>
#include <climits>

namespace {

constexpr UINT_PTR kHintTimer = 1;
// A hint shows this far below the mouse's point, clear of the arrow.
constexpr int kCursorMargin = 20;

const THintWindowClass kDefaultHintWindow = &NewHintWindow<THintWindow>;

// The control whose hint shows for the mouse over control: the control
// itself when its ShowHint holds, else its nearest parent whose does.
TControl* HintControlOf(TControl* control) {
    while (control != nullptr && !control->GetShowHint()) {
        control = control->GetParent();
    }
    if (control != nullptr && control->ComponentState.Contains(csDesigning)) {
        return nullptr;
    }
    return control;
}

// The hint of a control, else of the nearest parent that has one.
AnsiString HintTextOf(TControl* control) {
    for (; control != nullptr; control = control->GetParent()) {
        if (!control->GetHint().IsEmpty()) {
            return control->GetHint();
        }
    }
    return AnsiString();
}

// The whole control in its client coordinates, a window's non-client area
// included.
TRect ControlArea(TControl* control) {
    if (control->IsWindowed()) {
        auto* windowed = static_cast<TWinControl*>(control);
        RECT r{};
        if (windowed->HandleAllocated() && GetWindowRect(windowed->GetWindowHandle(), &r)) {
            const TPoint at = control->ScreenToClient(TPoint(r.Left, r.Top));
            return Bounds(at.x, at.y, r.Width(), r.Height());
        }
    }
    return TRect(0, 0, control->GetWidth(), control->GetHeight());
}

bool EndsHint(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
           (msg > WM_MOUSEMOVE && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

} // namespace

// The controls core and the message step reach the application's hint
// state through here.
struct ApplicationHints {
    static void MouseMove(TApplication& app, TControl* control, const TPoint& screen) {
        app.HintMouseMessage(control, screen);
    }
    static void TimerExpired(TApplication& app) { app.HintTimerExpired(); }
    // The mouse left a window of the program: the hint goes, but the next
    // one, in another window maybe, still follows after the short pause.
    static void MouseLeft(TApplication& app) {
        const bool wasActive = app.hintActive_;
        app.CancelHint();
        app.hintActive_ = wasActive;
    }
    static TControl* Control(const TApplication& app) { return app.hintControl_; }
    static THintWindow* Window(const TApplication& app) { return app.hintWindow_.get(); }
};

namespace controls_internal {

void HintMouseMove(TControl* control, const TMessage& message) {
    TApplication* app = forms_internal::ExistingApplication();
    if (app == nullptr) {
        return;
    }
    // A move with a button held (a drag) shows no hint.
    if ((message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0) {
        app->CancelHint();
        return;
    }
    const TPoint client(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
    ApplicationHints::MouseMove(*app, control, control->ClientToScreen(client));
}

void HintMouseLeft() {
    if (TApplication* app = forms_internal::ExistingApplication()) {
        ApplicationHints::MouseLeft(*app);
    }
}

void HintControlGone(TControl* control) {
    TApplication* app = forms_internal::ExistingApplication();
    if (app != nullptr && control != nullptr && ApplicationHints::Control(*app) == control) {
        app->CancelHint();
    }
}

} // namespace controls_internal

namespace forms_internal {

void HintMessage(const MSG& msg) {
    TApplication* app = ExistingApplication();
    if (app != nullptr && EndsHint(msg.message) && ApplicationHints::Control(*app) != nullptr) {
        app->CancelHint();
    }
}

void HintTimerExpired() {
    if (TApplication* app = ExistingApplication()) {
        ApplicationHints::TimerExpired(*app);
    }
}

HWND ShownHintWindow() {
    const TApplication* app = ExistingApplication();
    THintWindow* window = app != nullptr ? ApplicationHints::Window(*app) : nullptr;
    if (window == nullptr || !window->HandleAllocated()) {
        return nullptr;
    }
    const HWND hwnd = window->GetWindowHandle();
    return IsWindowVisible(hwnd) ? hwnd : nullptr;
}

} // namespace forms_internal

// ---------------------------------------------------------------------------
// TApplication

void TApplication::SetShowHint(bool value) {
    if (value == showHint_) {
        return;
    }
    showHint_ = value;
    if (!value) {
        CancelHint();
        hintWindow_.reset();
        hintWindowClass_ = nullptr;
    }
}

void TApplication::HintMouseMessage(TControl* control, const TPoint& screen) {
    TControl* target = showHint_ ? HintControlOf(control) : nullptr;
    if (target == nullptr) {
        CancelHint();
        return;
    }
    if (target == hintControl_ && hintCursorRect_.Contains(screen)) {
        return;
    }
    // A new place to rest: the pause starts again, short when a hint was
    // showing.
    const bool wasActive = hintActive_;
    CancelHint();
    hintActive_ = wasActive;
    hintControl_ = target;
    StartHintTimer(wasActive ? hintShortPause_ : hintPause_, THintTimer::show);
}

void TApplication::ActivateHint(const TPoint& cursorPos) {
    StopHintTimer();
    hintActive_ = false;
    // The hint of the control under the point, at once: a control that
    // shows a hint of its own making (a readout) calls this from its mouse
    // handling, and the mouse's pause ends here too.
    TControl* control = showHint_ ? HintControlOf(FindDragTarget(cursorPos, false)) : nullptr;
    if (control == nullptr) {
        CancelHint();
        return;
    }
    if (control != hintControl_) {
        hintCursorRect_ = TRect();
        hintControl_ = control;
    }
    THintInfo info;
    info.HintControl = control;
    info.HintWindowClass = kDefaultHintWindow;
    info.HintPos = TPoint(cursorPos.x, cursorPos.y + kCursorMargin);
    info.HintMaxWidth = Screen->GetWidth();
    info.HintColor = hintColor_;
    info.CursorRect = ControlArea(control);
    info.CursorPos = control->ScreenToClient(cursorPos);
    info.HintStr = GetShortHint(HintTextOf(control));
    info.ReshowTimeout = 0;
    info.HideTimeout = hintHidePause_;
    bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
    if (hintControl_ != control) {
        return; // the control went, or the hint was cancelled meanwhile
    }
    if (canShow && OnShowHint) {
        OnShowHint(info.HintStr, canShow, info);
        if (hintControl_ != control) {
            return;
        }
    }
    // Resting in the rectangle asks no more, whether a hint shows or not.
    hintCursorRect_ = TRect(control->ClientToScreen(info.CursorRect.TopLeft()),
                            control->ClientToScreen(info.CursorRect.BottomRight()));
    const AnsiString text = GetShortHint(info.HintStr);
    const THintWindowClass windowClass =
        info.HintWindowClass != nullptr ? info.HintWindowClass : kDefaultHintWindow;
    if (canShow && !text.IsEmpty()) {
        if (!hintWindow_ || hintWindowClass_ != windowClass) {
            hintWindow_.reset();
            hintWindowClass_ = nullptr;
            hintWindow_.reset(windowClass(nullptr));
            hintWindowClass_ = hintWindow_ ? windowClass : nullptr;
        }
    }
    THintWindow* window = canShow && !text.IsEmpty() ? hintWindow_.get() : nullptr;
    if (window == nullptr) {
        HideHint();
        if (info.ReshowTimeout > 0) {
            StartHintTimer(info.ReshowTimeout, THintTimer::show);
        }
        return;
    }
    window->SetColor(info.HintColor);
    TRect r = window->CalcHintRect(info.HintMaxWidth, text, info.HintData);
    r = Bounds(info.HintPos.x + r.Left, info.HintPos.y + r.Top, r.Width(), r.Height());
    window->ActivateHintData(r, text, info.HintData);
    hintActive_ = true;
    if (info.ReshowTimeout > 0) {
        StartHintTimer(info.ReshowTimeout, THintTimer::show);
    } else if (info.HideTimeout > 0 && info.HideTimeout != INT_MAX) {
        StartHintTimer(info.HideTimeout, THintTimer::hide);
    }
}

void TApplication::HideHint() {
    hintActive_ = false;
    if (hintWindow_ && hintWindow_->HandleAllocated() &&
        IsWindowVisible(hintWindow_->GetWindowHandle())) {
        ShowWindow(hintWindow_->GetWindowHandle(), SW_HIDE);
    }
    if (hintWindow_) {
        hintWindow_->SetVisibleFlag(false);
    }
}

void TApplication::CancelHint() {
    StopHintTimer();
    HideHint();
    hintControl_ = nullptr;
    hintCursorRect_ = TRect();
}

void TApplication::HintTimerExpired() {
    const THintTimer mode = hintTimer_;
    StopHintTimer();
    if (mode == THintTimer::show) {
        POINT p{};
        GetCursorPos(&p);
        ActivateHint(TPoint(p.x, p.y));
    } else if (mode == THintTimer::hide) {
        HideHint();
    }
}

void TApplication::StartHintTimer(int ms, THintTimer mode) {
    StopHintTimer();
    SetTimer(GetHandle(), kHintTimer, static_cast<UINT>(std::max(ms, 0)), nullptr);
    hintTimer_ = mode;
}

void TApplication::StopHintTimer() {
    if (hintTimer_ != THintTimer::none && handle_ != nullptr && IsWindow(handle_)) {
        KillTimer(handle_, kHintTimer);
    }
    hintTimer_ = THintTimer::none;
}

void TApplication::ResetHints() {
    StopHintTimer();
    hintWindow_.reset();
    hintWindowClass_ = nullptr;
    hintControl_ = nullptr;
    hintCursorRect_ = TRect();
    hintActive_ = false;
    showHint_ = true;
    hintPause_ = 500;
    hintShortPause_ = 50;
    hintHidePause_ = 2500;
    hintColor_ = clInfoBk;
    OnShowHint = nullptr;
}
