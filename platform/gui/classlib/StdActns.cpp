// Standard actions: edit commands on the focused edit, window commands on
// the MDI frame.

#include "StdActns.h"

#include "Clipbrd.h"
#include "Forms.h"
#include "Natives_p.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr UINT kCut = 0x0300;   // WM_CUT
constexpr UINT kCopy = 0x0301;  // WM_COPY
constexpr UINT kPaste = 0x0302; // WM_PASTE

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
    // The toolkit's widget tells: a line edit, a memo or a rich edit,
    // whatever class the window was made under.
    const winlayer::natives::Native* n = winlayer::natives::NativeOf(focus);
    if (n == nullptr || !n->widget) {
        return nullptr;
    }
    QWidget* w = n->widget;
    const bool edit = n->edit || qobject_cast<QLineEdit*>(w) != nullptr ||
                      qobject_cast<QTextEdit*>(w) != nullptr ||
                      qobject_cast<QPlainTextEdit*>(w) != nullptr;
    return edit ? focus : nullptr;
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
    return kCut;
}

UINT TEditCopy::Command() const {
    return kCopy;
}

UINT TEditPaste::Command() const {
    return kPaste;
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
