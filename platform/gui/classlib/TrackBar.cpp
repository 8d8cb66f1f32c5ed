// Track bars on "msctls_trackbar32".

#include "ComCtrlsPages.h"

#include <algorithm>

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
    width_ = 150;
    height_ = 45;
    tabStop_ = true;
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};
}

void TTrackBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "msctls_trackbar32");
    // Lets TBM_SETTHUMBLENGTH in CreateWnd take effect.
    params.Style |= TBS_FIXEDLENGTH;
    if (orientation_ == trVertical) {
        params.Style |= TBS_VERT;
    }
    params.Style |= TBS_AUTOTICKS;
    // Ticks below or to the right are the window class's default and need no flag.
    if (tickMarks_ == tmTopLeft) {
        params.Style |= TBS_TOP;
    } else if (tickMarks_ == tmBoth) {
        params.Style |= TBS_BOTH;
    }
}

void TTrackBar::CreateWnd() {
    TWinControl::CreateWnd();
    // The fields hold the settings and the window gets a copy, so values set before it existed, or
    // before RecreateWnd, reach it here.
    SendRange();
    SendMessageA(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
    SendMessageA(handle_, TBM_SETPAGESIZE, 0, pageSize_);
    SendMessageA(handle_, TBM_SETLINESIZE, 0, lineSize_);
    SendMessageA(handle_, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(thumbLength_), 0);
}

void TTrackBar::SendRange() {
    if (HandleAllocated()) {
        // The range goes first, since the window limits a position to the range it has: 500 sent
        // ahead of a range of 0 to 1000 would be cut to the default maximum of 100. Only the last
        // message redraws.
        SendMessageA(handle_, TBM_SETRANGEMIN, FALSE, min_);
        SendMessageA(handle_, TBM_SETRANGEMAX, FALSE, max_);
        SendMessageA(handle_, TBM_SETPOS, TRUE, position_);
    }
}

void TTrackBar::SetMin(int value) {
    SetRange(value, max_);
}

void TTrackBar::SetMax(int value) {
    SetRange(min_, value);
}

void TTrackBar::SetRange(int min, int max) {
    if (min == min_ && max == max_) {
        return;
    }
    min_ = min;
    max_ = max;
    ClampToRange();
}

void TTrackBar::ClampToRange() {
    const int previous = position_;
    // Narrowing the range can move the position: 80 in a new range of 0 to 50 becomes 50.
    // SendRange passes it on, and Changed fires after the window has it.
    position_ = std::min(std::max(position_, min_), max_);
    SendRange();
    if (position_ != previous) {
        Changed();
    }
}

void TTrackBar::SetPosition(int value) {
    StorePosition(std::min(std::max(value, min_), max_));
}

// Shared by SetPosition, which clamps first, and by Dispatch, which brings the user's moves. An
// equal value ends here, so OnChange does not fire for it. TBM_SETPOS sends no scroll message
// back, so this does not loop.
void TTrackBar::StorePosition(int value) {
    if (value == position_) {
        return;
    }
    position_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, TBM_SETPOS, TRUE, position_);
    }
    Changed();
}

void TTrackBar::SetFrequency(int value) {
    frequency_ = value;
    // Without a window the value just waits in its field for CreateWnd; the setters below work the
    // same way.
    if (HandleAllocated()) {
        SendMessageA(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(value), 0);
    }
}

void TTrackBar::SetPageSize(int value) {
    pageSize_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, TBM_SETPAGESIZE, 0, value);
    }
}

void TTrackBar::SetLineSize(int value) {
    lineSize_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, TBM_SETLINESIZE, 0, value);
    }
}

void TTrackBar::SetThumbLength(int value) {
    thumbLength_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(value), 0);
    }
}

void TTrackBar::SetTickMarks(TTickMark value) {
    if (value != tickMarks_) {
        tickMarks_ = value;
        // The side of the ticks is a window style chosen in CreateParams, so a new window is
        // needed.
        RecreateWnd();
    }
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
    if (value == orientation_) {
        return;
    }
    orientation_ = value;
    // The bar turns: its width becomes its height.
    if (!ComponentState.Contains(csLoading)) {
        // A bar of 150 by 45 becomes 45 by 150. During loading the bounds are left as they are.
        SetBounds(left_, top_, height_, width_);
    }
    RecreateWnd();
}

void TTrackBar::Changed() {
    TControl::Changed();
    if (OnChange) {
        OnChange(this);
    }
}

void TTrackBar::WndProc(TMessage& m) {
    // An unhandled wheel moves the bar, as the window class does it, rather
    // than going on to the parent control.
    if (m.Msg == CM_MOUSEWHEEL && HandleAllocated()) {
        const TCMMouseWheel wheel(m);
        // The program's wheel handling comes first; if it declines, the window class moves the
        // thumb and reports that as a scroll message, which ends in StorePosition. The result is 1
        // in both cases, so the parent does not scroll too.
        if (!DoMouseWheel(KeyboardStateToShiftState(), wheel.WheelDelta(), wheel.Pos())) {
            TMessage native{WM_MOUSEWHEEL, m.WParam, m.LParam, 0};
            DefaultHandler(native);
        }
        m.Result = 1;
        return;
    }
    TWinControl::WndProc(m);
}

void TTrackBar::Dispatch(TMessage& m) {
    if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
        // The position is read from the window because the message carries one only for thumb
        // moves, and then only in 16 bits.
        StorePosition(static_cast<int>(SendMessageA(handle_, TBM_GETPOS, 0, 0)));
        m.Result = 0;
        return;
    }
    TWinControl::Dispatch(m);
}
