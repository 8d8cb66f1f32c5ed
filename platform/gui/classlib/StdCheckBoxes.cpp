// Check boxes and radio buttons of the class library on the "BUTTON" class.
// Their windows never change their own state (BS_3STATE, BS_RADIOBUTTON): a
// click is reported and the control decides, so the state and OnClick stay
// the class library's.

#include "StdCtrlsButtons.h"

// ---------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
    width_ = 97;
    height_ = 17;
    tabStop_ = true;
}

void TCheckBox::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    params.Style |= BS_3STATE;
}

void TCheckBox::CreateWnd() {
    TButtonControl::CreateWnd();
    SendMessageA(GetWindowHandle(), BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCheckBox::SetState(TCheckBoxState value) {
    if (value == state_) {
        return;
    }
    state_ = value;
    if (HandleAllocated()) {
        SendMessageA(GetWindowHandle(), BM_SETCHECK, static_cast<WPARAM>(state_), 0);
    }
    if (!GetClicksDisabled()) {
        Click();
    }
}

void TCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCheckBox::Notified(WORD code) {
    if (code == BN_CLICKED) {
        Toggle();
    }
}

void TCheckBox::Dispatch(TMessage& m) {
    if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(m.WParam), GetCaption()) &&
        CanFocus()) {
        SetFocus();
        if (Focused()) {
            Toggle();
        }
        m.Result = 1;
        return;
    }
    TButtonControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    width_ = 113;
    height_ = 17;
}

void TRadioButton::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    params.Style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateWnd() {
    TButtonControl::CreateWnd();
    SendMessageA(GetWindowHandle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool value) {
    if (value == checked_) {
        return;
    }
    checked_ = value;
    SetTabStop(value);
    if (HandleAllocated()) {
        SendMessageA(GetWindowHandle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    if (!value) {
        return;
    }
    if (parent_ != nullptr) {
        for (int i = 0; i < parent_->ControlCount(); ++i) {
            auto* other = dynamic_cast<TRadioButton*>(parent_->Controls(i));
            if (other != nullptr && other != this) {
                other->SetChecked(false);
            }
        }
    }
    if (!GetClicksDisabled()) {
        Click();
    }
}

void TRadioButton::Notified(WORD code) {
    if (code == BN_CLICKED) {
        SetChecked(true);
    }
}

void TRadioButton::Dispatch(TMessage& m) {
    // The focus chooses a radio button reached by its letter (its window
    // reports a focus that came without a click).
    if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(m.WParam), GetCaption()) &&
        CanFocus()) {
        SetFocus();
        m.Result = 1;
        return;
    }
    TButtonControl::Dispatch(m);
}
