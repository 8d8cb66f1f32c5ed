#pragma once
// The class library's check list box: a list box whose items carry a check
// box drawn before their text. The user toggles a box with a click on it or
// with Space; OnClickCheck follows. Setting Checked or State fires nothing.

#include "StdCtrls.h"

class TCheckListBox : public TCustomListBox {
public:
    explicit TCheckListBox(TComponent* owner);

    bool GetChecked(int index) const { return GetState(index) == cbChecked; }
    void SetChecked(int index, bool value) { SetState(index, value ? cbChecked : cbUnchecked); }
    TCheckBoxState GetState(int index) const;
    void SetState(int index, TCheckBoxState value);
    // Whether a click cycles through cbGrayed too.
    bool GetAllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool value) { allowGrayed_ = value; }

    TNotifyEvent OnClickCheck;

protected:
    void Dispatch(TMessage& message) override;
    void KeyPress(char& key) override;
    void DrawItemMessage(DRAWITEMSTRUCT& item) override;
    virtual void ClickCheck();

private:
    void ToggleClickCheck(int index);
    void InvalidateItem(int index);
    int CheckWidth();

    bool allowGrayed_ = false;
};
