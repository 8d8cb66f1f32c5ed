// The class library's progress bar over "msctls_progress32".

#include "ComCtrlsPages.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    width_ = 150;
    height_ = 16;
}

void TProgressBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "msctls_progress32");
}

void TProgressBar::CreateWnd() {
    TWinControl::CreateWnd();
    SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::Clamp() {
    position_ = max_ < min_ ? min_ : std::clamp(position_, min_, max_);
    if (HandleAllocated()) {
        SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
        SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    }
}

void TProgressBar::SetMin(int value) {
    min_ = value;
    Clamp();
}

void TProgressBar::SetMax(int value) {
    max_ = value;
    Clamp();
}

void TProgressBar::SetPosition(int value) {
    position_ = value;
    Clamp();
}

void TProgressBar::SetStep(int value) {
    step_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(value), 0);
    }
}

void TProgressBar::StepIt() {
    if (HandleAllocated()) {
        SendMessageA(handle_, PBM_STEPIT, 0, 0);
        position_ = static_cast<int>(SendMessageA(handle_, PBM_GETPOS, 0, 0));
        return;
    }
    SetPosition(ProgressStep(position_, step_, min_, max_));
}
