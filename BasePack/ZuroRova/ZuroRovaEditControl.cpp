// The application's edit control over the current cell: the steps of the
// editor mode that open, place, focus and close it, and its text.
//
// The grid does not host an application's control yet: a control supplied
// by OnGetEditControl is not opened, the grid forgets it and its in-place
// editor edits the cell instead, so none of the steps below but the text
// conversions finds a control to work on.

#include "ZuroRova.h"
#include "ZuroRova_p.h"

bool TZuroRova::OpenEditControl(const WideString&) {
    return false;
}

bool TZuroRova::CloseEditControl() {
    editor_.open = false;
    editor_.editControl = nullptr;
    return true;
}

void TZuroRova::PositionEditControl() {}

void TZuroRova::FocusEditControl() {}

void TZuroRova::ResolveEditControl() {}

WideString TZuroRova::ReadFEditControlText() {
    if (editor_.editControl == nullptr) {
        return WideString();
    }
    return AnsiToWide(editor_.editControl->GetText());
}

void TZuroRova::WriteFEditControlText(const WideString& text) {
    if (editor_.editControl != nullptr) {
        editor_.editControl->SetText(WideToAnsi(text));
    }
}
