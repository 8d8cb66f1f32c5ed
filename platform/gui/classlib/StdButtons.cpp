// Push buttons of the class library on the "BUTTON" class: the font and
// notifications every button control shares, and TButton's default and
// cancel keys, its look as the button Return presses, and its modal result.

#include "Forms.h"
#include "StdCtrlsButtons.h"

namespace {

bool NoModifiers(LPARAM keyData) {
    const TShiftState s = KeyDataToShiftState(keyData);
    return !s.Contains(ssShift) && !s.Contains(ssCtrl) && !s.Contains(ssAlt);
}

void CollectButtons(TControl* control, std::vector<TButton*>& buttons) {
    if (auto* button = dynamic_cast<TButton*>(control)) {
        buttons.push_back(button);
    }
    if (auto* parent = dynamic_cast<TWinControl*>(control)) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            CollectButtons(parent->Controls(i), buttons);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TButtonControl

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
    // The window reports clicks (BN_CLICKED); the mouse alone makes none.
    ControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
}

void TButtonControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        Notified(HIWORD(m.WParam));
        return;
    default:
        break;
    }
    TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    width_ = 75;
    height_ = 25;
    tabStop_ = true;
}

void TButton::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    active_ = default_;
    params.Style |= active_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
    TButtonControl::CreateWnd();
    UpdateButtonLooks(this);
}

void TButton::SetDefault(bool value) {
    if (value == default_) {
        return;
    }
    default_ = value;
    UpdateButtonLooks(this);
}

void TButton::SetActive(bool value) {
    if (value != active_) {
        active_ = value;
        ActiveChanged();
    }
}

void TButton::ActiveChanged() {
    if (HandleAllocated()) {
        SendMessageA(GetWindowHandle(), BM_SETSTYLE, active_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                     TRUE);
    }
}

void TButton::DoEnter() {
    UpdateButtonLooks(this);
    TButtonControl::DoEnter();
}

void TButton::DoExit() {
    UpdateButtonLooks(this);
    TButtonControl::DoExit();
}

void TButton::Click() {
    if (TCustomForm* form = GetParentForm(this)) {
        form->SetModalResult(modalResult_);
    }
    TButtonControl::Click();
}

void TButton::Notified(WORD code) {
    if (code == BN_CLICKED) {
        Click();
    }
}

void TButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        bool mine = false;
        if (m.WParam == VK_RETURN) {
            // The focused button when the focus is on one, else the default.
            TCustomForm* form = GetParentForm(this);
            TWinControl* focus = form != nullptr ? form->GetActiveControl() : nullptr;
            mine = dynamic_cast<TButton*>(focus) != nullptr ? focus == this : default_;
        } else if (m.WParam == VK_ESCAPE) {
            mine = cancel_;
        }
        if (mine && NoModifiers(m.LParam) && CanFocus()) {
            Click();
            m.Result = 1;
            return;
        }
        break;
    }
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WORD>(m.WParam), GetCaption()) && CanFocus()) {
            Click();
            m.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TButtonControl::Dispatch(m);
}

void UpdateButtonLooks(TControl* anyInForm) {
    TControl* top = anyInForm;
    while (top != nullptr && top->GetParent() != nullptr) {
        top = top->GetParent();
    }
    if (top == nullptr) {
        return;
    }
    auto* form = dynamic_cast<TCustomForm*>(top);
    TWinControl* focus = form != nullptr ? form->GetActiveControl() : nullptr;
    const bool onButton = dynamic_cast<TButton*>(focus) != nullptr;
    std::vector<TButton*> buttons;
    CollectButtons(top, buttons);
    for (TButton* b : buttons) {
        b->SetActive(onButton ? b == focus : b->default_);
    }
}
