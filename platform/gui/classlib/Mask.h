#pragma once
// Masked edits: single-line edits whose text keeps to an edit mask
// (EditMask.h gives the mask's syntax). The "EDIT" window takes the mask
// and the user's keys fill its positions; the window text shows every
// position, the mask's blank character in those not filled (EditText).
// Text is the value: blanks as spaces, the literals only when the mask
// keeps them, and empty while no position is filled. On leaving after the
// user changed it, the control refuses a text whose required positions are
// not all filled by raising EDBEditError.

#include "EditMask.h"
#include "StdCtrls.h"

// A masked edit's input does not satisfy its mask.
class EDBEditError : public Exception {
public:
    using Exception::Exception;
};

class TCustomMaskEdit : public TCustomEdit {
public:
    explicit TCustomMaskEdit(TComponent* owner);

    AnsiString GetEditMask() const { return editMask_; }
    void SetEditMask(const AnsiString& value);
    bool IsMasked() const { return !mask_.positions.empty(); }
    // The window text: every position of the mask.
    AnsiString GetEditText() { return TControl::GetText(); }
    void SetEditText(const AnsiString& value) { TControl::SetText(value); }
    // Without a mask, the window text. Setting it places the text in the
    // mask's positions as if typed (literals of the mask in it are passed).
    AnsiString GetText();
    void SetText(const AnsiString& value) { TControl::SetText(value); }
    // Raises EDBEditError when the user changed the text and a required
    // position is not filled.
    virtual void ValidateEdit();

protected:
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;

private:
    void SendMask();

    AnsiString editMask_;
    EditMask mask_;
};

class TMaskEdit : public TCustomMaskEdit {
public:
    using TCustomMaskEdit::TCustomMaskEdit;
};
