// Up-down buttons, drawn by the layer. A press steps at once; held, the
// button steps again after kFirstDelay and then every kRepeat of the layer
// clock, until it is released or the capture is lost.

#include "ComCtrlsPages.h"
#include "WinControls.h"

#include <algorithm>
#include <cstdio>

namespace {

// Tells this timer apart in WM_TIMER; other timers' messages go on to the base class.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 500;
constexpr UINT kRepeat = 100;

} // namespace

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = TControlStyle{csCaptureMouse, csOpaque};
    width_ = 16;
    height_ = 24;
    SetColor(clBtnFace);
}

TUpDown::~TUpDown() {
    // Gives the associate its own window procedure back; otherwise it would call into this object
    // after its end.
    SetAssociate(nullptr);
}

void TUpDown::SetMin(int value) {
    min_ = value;
    SetPosition(position_);
}

void TUpDown::SetMax(int value) {
    max_ = value;
    SetPosition(position_);
}

void TUpDown::SetPosition(int value) {
    // std::clamp needs min_ <= max_. While the limits are crossed the position stays, so they can
    // be set one after the other: at 50 in 0..100, a minimum of 200 leaves 50, and a maximum of
    // 300 then makes it 200.
    if (min_ <= max_) {
        value = std::clamp(value, min_, max_);
    }
    position_ = value;
    UpdateAssociate();
}

bool TUpDown::CanChange() {
    bool allow = true;
    if (OnChanging) {
        OnChanging(this, allow);
    }
    return allow;
}

void TUpDown::Step(TUDBtnType button) {
    if (!CanChange()) {
        return;
    }
    int next = button == btNext ? position_ + increment_ : position_ - increment_;
    // A step past a limit lands on a limit, not on the remainder: at 9 in 0..10 with an increment
    // of 3, 12 becomes 0 with wrap_ and 10 without.
    if (next > max_) {
        next = wrap_ ? min_ : max_;
    } else if (next < min_) {
        next = wrap_ ? max_ : min_;
    }
    position_ = next;
    UpdateAssociate();
    if (OnClick) {
        OnClick(this, button);
    }
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !enabled_) {
        return;
    }
    // The press is recorded and the timer started before Step, so if a handler ends the press,
    // Release finds both and undoes them.
    held_ = true;
    heldButton_ = y < height_ / 2 ? btNext : btPrev;
    Invalidate();
    if (HandleAllocated()) {
        SetTimer(handle_, kRepeatTimer, kFirstDelay, nullptr);
    }
    Step(heldButton_);
}

void TUpDown::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        Release();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TUpDown::Release() {
    if (!held_) {
        return;
    }
    held_ = false;
    if (HandleAllocated()) {
        KillTimer(handle_, kRepeatTimer);
    }
    Invalidate();
}

void TUpDown::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_TIMER:
        if (m.WParam == kRepeatTimer) {
            if (held_) {
                // Setting the same timer again replaces the first delay with the repeat interval.
                // It comes before Step so that a Release from a handler still stops it.
                SetTimer(handle_, kRepeatTimer, kRepeat, nullptr);
                Step(heldButton_);
            } else {
                // A tick that was already queued when the button was released must not step.
                KillTimer(handle_, kRepeatTimer);
            }
            return;
        }
        break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
    case CM_ENABLEDCHANGED:
        Release();
        break;
    case WM_ERASEBKGND:
        m.Result = 1;
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
}

void TUpDown::Paint() {
    TCanvas* canvas = GetCanvas();
    const HDC dc = canvas->GetHandle();
    // Split at the same height_ / 2 as in MouseDown, so the half drawn pressed is the half that
    // was hit. A height of 25 gives 12 and 13 rows without a gap.
    RECT next(0, 0, width_, height_ / 2);
    RECT previous(0, height_ / 2, width_, height_);
    const UINT disabled = enabled_ ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, &next, DFC_SCROLL,
                     DFCS_SCROLLUP | disabled | (held_ && heldButton_ == btNext ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &previous, DFC_SCROLL,
                     DFCS_SCROLLDOWN | disabled |
                         (held_ && heldButton_ == btPrev ? DFCS_PUSHED : 0));
}

// ---------------------------------------------------------------------------
// The associated control

void TUpDown::SetAssociate(TWinControl* control) {
    if (control == associate_) {
        return;
    }
    if (associate_ != nullptr) {
        associate_->WindowProc = associateProc_;
        associateProc_ = TWndMethod();
    }
    associate_ = control;
    if (control == nullptr) {
        return;
    }
    associateProc_ = control->WindowProc;
    control->WindowProc = TWndMethod(this, &TUpDown::AssociateWndProc);
    if (control->GetParent() != nullptr) {
        SetParent(control->GetParent());
        SetBounds(control->GetLeft() + control->GetWidth(), control->GetTop(), width_,
                  control->GetHeight());
    }
    UpdateAssociate();
}

void TUpDown::UpdateAssociate() {
    if (associate_ != nullptr) {
        // The longest int, -2147483648, takes 11 characters and a terminator, so it fits.
        char text[16];
        std::snprintf(text, sizeof text, "%d", position_);
        associate_->SetText(text);
    }
}

void TUpDown::AssociateWndProc(TMessage& m) {
    TWinControl* control = associate_;
    // A copy, because the WM_DESTROY branch empties associateProc_ and the message still has to be
    // passed on after that.
    const TWndMethod previous = associateProc_;
    if (m.Msg == WM_KEYDOWN && arrowKeys_ && (m.WParam == VK_UP || m.WParam == VK_DOWN)) {
        Step(m.WParam == VK_UP ? btNext : btPrev);
        return;
    }
    if (m.Msg == WM_GETDLGCODE && arrowKeys_) {
        // The arrows stay with the control, whatever it is, to reach here.
        previous(m);
        m.Result |= DLGC_WANTARROWS;
        return;
    }
    // WM_DESTROY also comes when a window is merely recreated; the csDestroying test keeps the tie
    // in that case.
    if (m.Msg == WM_DESTROY && control != nullptr &&
        control->ComponentState.Contains(csDestroying)) {
        // The control goes away: it keeps no tie to this up-down.
        control->WindowProc = previous;
        associate_ = nullptr;
        associateProc_ = TWndMethod();
    }
    previous(m);
}
