// Standard actions: edit commands on the focused edit, window commands on
// the MDI frame.

#include "StdActns.h"

#include "Clipbrd.h"
#include "Forms.h"

#include <vector>

namespace {

TMdiFrameHooks& Hooks() {
    static TMdiFrameHooks hooks;
    return hooks;
}

TCustomForm* FrameOf(TCustomForm* preferred) {
    return Hooks().Frame ? Hooks().Frame(preferred) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Edit actions

HWND TEditAction::FocusedEdit() {
    const HWND focus = GetFocus();
    if (focus == nullptr) {
        return nullptr;
    }
    // The window tells: an edit field takes a selection (DLGC_HASSETSEL), as
    // the edit (a line or a memo), the rich edit and a combo box with an edit
    // field answer, whatever name their class was made under and whichever
    // procedure of the class library sits in front of them.
    return (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0 ? focus : nullptr;
}

bool TEditAction::CanRun(HWND) const {
    return true;
}

bool TEditAction::UpdateStandard() {
    const HWND edit = FocusedEdit();
    if (edit == nullptr) {
        return false;
    }
    SetEnabled(CanRun(edit));
    return true;
}

bool TEditAction::ExecuteStandard() {
    const HWND edit = FocusedEdit();
    if (edit == nullptr || !CanRun(edit)) {
        return false;
    }
    SendMessageA(edit, Command(), 0, 0);
    return true;
}

UINT TEditCut::Command() const {
    return WM_CUT;
}

UINT TEditCopy::Command() const {
    return WM_COPY;
}

UINT TEditPaste::Command() const {
    return WM_PASTE;
}

bool TEditPaste::CanRun(HWND) const {
    return Clipboard()->HasFormat(CF_TEXT);
}

// ---------------------------------------------------------------------------
// Window actions

TMdiFrameHooks SetMdiFrameHooks(TMdiFrameHooks hooks) {
    TMdiFrameHooks previous = std::move(Hooks());
    Hooks() = std::move(hooks);
    return previous;
}

bool TWindowAction::UpdateStandard() {
    TCustomForm* frame = FrameOf(form_);
    if (frame == nullptr) {
        return false;
    }
    SetEnabled(Hooks().ChildCount && Hooks().ChildCount(frame) > 0);
    return true;
}

bool TWindowAction::ExecuteStandard() {
    TCustomForm* frame = FrameOf(form_);
    if (frame == nullptr || !Hooks().Run || !Hooks().ChildCount || Hooks().ChildCount(frame) == 0) {
        return false;
    }
    Hooks().Run(frame, Command());
    return true;
}

// ---------------------------------------------------------------------------
// Hint action

namespace {

bool OfferToControls(TWinControl* parent, TBasicAction* action) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* child = parent->Controls(i);
        if (!child->Showing()) {
            continue;
        }
        if (child->ExecuteAction(action)) {
            return true;
        }
        if (child->IsWindowed() && OfferToControls(static_cast<TWinControl*>(child), action)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool THintAction::ExecuteStandard() {
    std::vector<TCustomForm*> forms;
    TCustomForm* active = Screen->GetActiveForm();
    if (active != nullptr) {
        forms.push_back(active);
    }
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (TCustomForm* form = Screen->Forms(i); form != active) {
            forms.push_back(form);
        }
    }
    for (TCustomForm* form : forms) {
        if (form->Showing() && (form->ExecuteAction(this) || OfferToControls(form, this))) {
            return true;
        }
    }
    return false;
}
