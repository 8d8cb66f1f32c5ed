// TCustomForm as far as focus and keys need it: activation, the focus
// chain with CM_EXIT and CM_ENTER, the active control, short cuts, dialog
// keys and help.

#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"
#include "Menus.h"

namespace {

constexpr DWORD kMinimizeBox = 0x00020000;
constexpr DWORD kMaximizeBox = 0x00010000;
constexpr DWORD kDlgModalFrame = 0x00000001;

// The form holding the focus, and a count of focus changes that tells a
// focus chain that a handler moved the focus elsewhere meanwhile.
TCustomForm* focusedForm = nullptr;
int focusCount = 0;

} // namespace

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                 csDoubleClicks};
    visible_ = false;
    width_ = 320;
    height_ = 240;
    color_ = clBtnFace;
    parentColor_ = false;
    brush_->SetColor(color_);
    parentFont_ = false;
    canvas_ = std::make_unique<TControlCanvas>();
    canvas_->SetControl(this);
    if (forms_internal::ConsumeBuild()) {
        building_ = true;
        ComponentState << csLoading;
    }
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    *alive_ = false;
    if (!destroyed_) {
        destroyed_ = true;
        DoDestroy();
    }
    forms_internal::ForgetRelease(this);
    if (TScreen* screen = forms_internal::ExistingScreen()) {
        screen->RemoveForm(this);
    }
    if (TApplication* app = forms_internal::ExistingApplication();
        app != nullptr && app->mainForm_ == this) {
        app->mainForm_ = nullptr;
    }
    if (focusedForm == this) {
        focusedForm = nullptr;
    }
    ComponentState << csDestroying;
    SetMenu(nullptr);
    activeControl_ = nullptr;
    focusedControl_ = nullptr;
    canvas_->FreeHandle();
}

void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style &= ~(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    params.Style |= WS_CLIPCHILDREN;
    if (parent_ != nullptr) {
        params.Style |= WS_CHILD;
    }
    // The border icons a frame can carry: none without a caption, only
    // the system menu on a dialog or tool window.
    DWORD icons = 0;
    if (borderIcons_.Contains(biSystemMenu)) {
        icons |= WS_SYSMENU;
        if (borderIcons_.Contains(biMinimize)) {
            icons |= kMinimizeBox;
        }
        if (borderIcons_.Contains(biMaximize)) {
            icons |= kMaximizeBox;
        }
    }
    switch (borderStyle_) {
    case bsNone:
        params.Style |= WS_POPUP;
        break;
    case bsSingle:
        params.Style |= WS_CAPTION | icons;
        break;
    case bsSizeable:
        params.Style |= WS_CAPTION | WS_THICKFRAME | icons;
        break;
    case bsDialog:
        params.Style |= WS_POPUP | WS_CAPTION | (icons & WS_SYSMENU);
        params.ExStyle |= kDlgModalFrame;
        break;
    case bsToolWindow:
        params.Style |= WS_CAPTION | (icons & WS_SYSMENU);
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME | (icons & WS_SYSMENU);
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    if (parent_ == nullptr && params.WndParent == nullptr && formStyle_ != fsMDIChild) {
        params.WndParent = DefaultOwnerWindow();
    }
    if (parent_ == nullptr) {
        if (formStyle_ == fsStayOnTop) {
            params.ExStyle |= WS_EX_TOPMOST;
        }
        // The system places and sizes the form's first window; a window made
        // again keeps where the user put the one before.
        if (!placed_ && (position_ == poDefault || position_ == poDefaultPosOnly)) {
            params.X = CW_USEDEFAULT;
            params.Y = CW_USEDEFAULT;
        }
        if (!placed_ && (position_ == poDefault || position_ == poDefaultSizeOnly) &&
            (borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin)) {
            params.Width = CW_USEDEFAULT;
            params.Height = CW_USEDEFAULT;
        }
    }
    params.WindowClass.hbrBackground = nullptr;
    params.WinClassName = "TForm";
    if (formStyle_ == fsMDIChild) {
        MDIChildParams(params);
    }
}

// A form other than the main form is owned by the form that owns it as a
// component, else by the main form, so that the desktop keeps it above that
// window and it goes with it.
HWND TCustomForm::DefaultOwnerWindow() const {
    for (TComponent* c = GetOwner(); c != nullptr; c = c->GetOwner()) {
        auto* form = dynamic_cast<TCustomForm*>(c);
        if (form != nullptr && form != this && form->HandleAllocated()) {
            return GetAncestor(form->GetWindowHandle(), GA_ROOT);
        }
    }
    TApplication* app = forms_internal::ExistingApplication();
    TCustomForm* main = app != nullptr ? app->GetMainForm() : nullptr;
    if (main == nullptr || main == this || !main->HandleAllocated()) {
        return nullptr;
    }
    return main->GetWindowHandle();
}

void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    placed_ = true;
    ShowIcon();
    if (menu_ != nullptr && HandleAllocated()) {
        ::SetMenu(GetWindowHandle(), menu_->GetHandle());
    }
    // After the menu: the MDI client takes the client area the band leaves.
    CreateMDIClient();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style != borderStyle_) {
        borderStyle_ = style;
        RecreateWnd();
        KeepBuiltClientSize();
    }
}

// ---------------------------------------------------------------------------
// Activation and focus

void TCustomForm::SetActive(bool active) {
    active_ = active;
    if (active) {
        if (activeControl_ == nullptr && !ComponentState.Contains(csDesigning)) {
            activeControl_ = FindNextControl(nullptr, true, true, false);
        }
        SetWindowFocus();
    }
}

void TCustomForm::SendCancelMode(TControl* sender) {
    if (activeControl_ != nullptr && activeControl_->HandleAllocated()) {
        activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
    }
    if (formStyle_ == fsMDIForm) {
        if (TCustomForm* child = GetActiveMDIChild(); child != nullptr && child != this) {
            child->SendCancelMode(sender);
        }
    }
}

void TCustomForm::SetWindowFocus() {
    if (formStyle_ == fsMDIForm && activeControl_ == nullptr) {
        // A frame's focus lies in its active child.
        if (TCustomForm* child = GetActiveMDIChild(); child != nullptr && child != this) {
            child->SetWindowFocus();
            return;
        }
    }
    HWND target = nullptr;
    if (activeControl_ != nullptr && activeControl_->HandleAllocated()) {
        target = activeControl_->GetHandle();
    } else if (HandleAllocated()) {
        target = GetHandle();
    }
    if (target != nullptr) {
        ::SetFocus(target);
    }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == activeControl_) {
        return;
    }
    if (control != nullptr && (control == this || GetParentForm(control) != this ||
                               !(ComponentState.Contains(csLoading) || control->CanFocus()))) {
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    }
    activeControl_ = control;
    if (control != nullptr) {
        // It may move to another parent before it dies.
        control->FreeNotification(this);
    }
    if (!ComponentState.Contains(csLoading) && active_) {
        SetWindowFocus();
    }
}

void TCustomForm::FocusControl(TWinControl* control) {
    const bool wasActive = active_;
    SetActiveControl(control);
    if (!wasActive) {
        if (!(visible_ && enabled_)) {
            return; // the form gives the focus when it is activated
        }
        SetWindowFocus();
    }
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    if (control == nullptr) {
        return;
    }
    if (removing && focusedControl_ != nullptr && control->ContainsControl(focusedControl_)) {
        focusedControl_ = control->GetParent();
    }
    if (activeControl_ != nullptr && control->ContainsControl(activeControl_)) {
        activeControl_ = nullptr;
        if (active_ && !ComponentState.Contains(csDestroying) && HandleAllocated() &&
            control->HandleAllocated() && GetFocus() == control->GetWindowHandle()) {
            ::SetFocus(GetHandle());
        }
    }
}

bool TCustomForm::SendFocusMessage(TWinControl* control, UINT msg) {
    const int saved = focusCount;
    if (control->HandleAllocated()) {
        SendMessageA(control->GetWindowHandle(), msg, 0, 0);
    } else {
        control->Perform(msg, 0, 0);
    }
    return focusCount == saved;
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
    ++focusCount;
    activeControl_ = control != this ? control : nullptr;
    if (activeControl_ != nullptr) {
        activeControl_->FreeNotification(this);
    }
    if (control->ControlState.Contains(csFocusing)) {
        return false;
    }
    control->ControlState << csFocusing;
    const auto done = [&](bool result) {
        control->ControlState >> csFocusing;
        return result;
    };
    if (focusedForm != this) {
        if (focusedForm != nullptr) {
            TCustomForm* old = focusedForm;
            focusedForm = nullptr;
            if (!SendFocusMessage(old, CM_DEACTIVATE)) {
                return done(false);
            }
        }
        focusedForm = this;
        if (!SendFocusMessage(this, CM_ACTIVATE)) {
            return done(false);
        }
    }
    if (focusedControl_ == nullptr) {
        focusedControl_ = this;
    }
    if (focusedControl_ != control) {
        // Leave up to the common parent, then enter down to the control.
        while (focusedControl_ != nullptr && !focusedControl_->ContainsControl(control)) {
            TWinControl* leaving = focusedControl_;
            focusedControl_ = focusedControl_->GetParent();
            if (!SendFocusMessage(leaving, CM_EXIT)) {
                return done(false);
            }
        }
        while (focusedControl_ != control) {
            TWinControl* entering = control;
            while (entering->GetParent() != focusedControl_) {
                entering = entering->GetParent();
            }
            focusedControl_ = entering;
            if (!SendFocusMessage(entering, CM_ENTER)) {
                return done(false);
            }
        }
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    }
    return done(true);
}

void TCustomForm::Activate() {
    if (OnActivate) {
        OnActivate(this);
    }
}

void TCustomForm::Deactivate() {
    if (OnDeactivate) {
        OnDeactivate(this);
    }
}

bool TCustomForm::IsShortCut(TWMKey& message) {
    bool handled = false;
    if (OnShortCut) {
        OnShortCut(message, handled);
    }
    return handled || MenuAndActionShortCut(this, message);
}

// ---------------------------------------------------------------------------
// Messages

void TCustomForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case WM_SIZE:
        // The state of a shown form follows the desktop's minimising and
        // maximising too; a hidden one keeps the state asked for.
        if (HandleAllocated() && IsWindowVisible(GetWindowHandle())) {
            windowState_ = m.WParam == SIZE_MINIMIZED   ? wsMinimized
                           : m.WParam == SIZE_MAXIMIZED ? wsMaximized
                                                        : wsNormal;
        }
        TWinControl::Dispatch(m);
        return;
    case WM_GETICON:
        // The form's Icon stands for both sizes; without one the window's
        // own, else its class's.
        if (icon_ != nullptr && (m.WParam == ICON_SMALL || m.WParam == ICON_BIG)) {
            m.Result = reinterpret_cast<LRESULT>(icon_);
            return;
        }
        TWinControl::Dispatch(m);
        return;
    case WM_PAINT:
        // The form paints itself (OnPaint) before its windowless children.
        controls_internal::WithCustomPaint(ControlState, [&] { TWinControl::Dispatch(m); });
        return;
    case CM_VISIBLECHANGED:
        // While building, Visible is only noted: the form shows once built.
        if (building_) {
            return;
        }
        if (m.WParam != 0) {
            if (parent_ == nullptr) {
                HandleNeeded();
                if (formStyle_ != fsMDIChild) {
                    ApplyPosition();
                }
            }
            DoShow();
        } else {
            DoHide();
        }
        {
            // Showing sizes the window; the state asked for while hidden holds.
            const TWindowState wanted = windowState_;
            TWinControl::Dispatch(m);
            if (m.WParam != 0 && parent_ == nullptr && HandleAllocated() &&
                IsWindowVisible(GetWindowHandle())) {
                windowState_ = wanted;
                ApplyWindowState();
            }
            if (m.WParam != 0 && formStyle_ == fsMDIChild && HandleAllocated()) {
                // An MDI child shown is the active one.
                SendMessageA(::GetParent(GetWindowHandle()), WM_MDIACTIVATE,
                             reinterpret_cast<WPARAM>(GetWindowHandle()), 0);
            }
        }
        return;
    case WM_ACTIVATE:
        SetActive(LOWORD(m.WParam) != WA_INACTIVE);
        return;
    case WM_MDIACTIVATE:
        if (formStyle_ == fsMDIChild) {
            MDIActivated(reinterpret_cast<HWND>(m.LParam) == GetWindowHandle());
        }
        TWinControl::Dispatch(m);
        return;
    case CM_ACTIVATE:
        Activate();
        return;
    case CM_DEACTIVATE:
        Deactivate();
        return;
    case CM_DIALOGKEY:
        if (GetKeyState(VK_MENU) >= 0) {
            switch (m.WParam) {
            case VK_TAB:
                if (GetKeyState(VK_CONTROL) >= 0) {
                    SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
                    m.Result = 1;
                    return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                // The arrows move within the focus control's parent.
                if (activeControl_ != nullptr && activeControl_->GetParent() != nullptr) {
                    activeControl_->GetParent()->SelectNext(
                        activeControl_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
                    m.Result = 1;
                }
                return;
            default:
                break;
            }
        }
        TWinControl::Dispatch(m);
        return;
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(m.LParam);
        int context = 0;
        if (info != nullptr && info->iContextType == HELPINFO_WINDOW) {
            TControl* c = FindControl(static_cast<HWND>(info->hItemHandle));
            while (c != nullptr && c->GetHelpContext() == 0) {
                c = c->GetParent();
            }
            if (c != nullptr) {
                context = c->GetHelpContext();
            }
        } else if (info != nullptr) {
            context = static_cast<int>(info->dwContextId);
        }
        if (context != 0) {
            // Through the application, which knows the help file.
            Application->HelpContext(context);
        }
        m.Result = 1;
        return;
    }
    default:
        TWinControl::Dispatch(m);
        return;
    }
}
