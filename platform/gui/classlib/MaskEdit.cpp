// Masked edits over "EDIT".

#include "Mask.h"

// Keeps the mask twice: as text, which is sent to the window, and parsed, which turns the window
// text into the value and checks it. The window gets the text when the mask changes while a window
// exists, and again on creation, so a mask set before that still arrives.
TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const AnsiString& value) {
    editMask_ = value;
    mask_ =
        ParseEditMask(value.c_str(), FormatSettings.DateSeparator, FormatSettings.TimeSeparator);
    SendMask();
}

void TCustomMaskEdit::SendMask() {
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), EM_SETEDITMASK, 0, reinterpret_cast<LPARAM>(editMask_.c_str()));
    }
}

void TCustomMaskEdit::CreateWnd() {
    TCustomEdit::CreateWnd();
    if (IsMasked()) {
        SendMask();
    }
}

AnsiString TCustomMaskEdit::GetText() {
    const AnsiString shown = GetEditText();
    if (!IsMasked()) {
        return shown;
    }
    return AnsiString(EditMaskText(mask_, std::string(shown.c_str())).c_str());
}

void TCustomMaskEdit::ValidateEdit() {
    if (IsMasked() && GetModified() &&
        !EditMaskComplete(mask_, std::string(GetEditText().c_str()))) {
        throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
    }
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
    if (m.Msg == CM_EXIT) {
        // A text that does not fill the mask keeps the focus where it is.
        ValidateEdit();
    }
    // Not reached when ValidateEdit throws, so the base class does not see CM_EXIT for a refused
    // text.
    TCustomEdit::Dispatch(m);
}
