#pragma once
// Forms of the class library, as far as focus and keys need them: a
// top-level windowed control shown and hidden through Visible, with its
// active control, key preview, short cuts and dialog keys.

#include "Controls.h"

class TMainMenu;

using TShortCutEvent = std::function<void(TWMKey& Msg, bool& Handled)>;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    TWinControl* GetActiveControl() const { return activeControl_; }
    // EInvalidOperation "Cannot focus a disabled or invisible window" for a
    // control that cannot take the focus.
    void SetActiveControl(TWinControl* control);
    bool GetKeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    bool GetActive() const { return active_; }
    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);

    // The focus moved to control: CM_EXIT and CM_ENTER along the chain from
    // the old focus control to the new one. False when a handler moved the
    // focus elsewhere meanwhile.
    bool SetFocusedControl(TWinControl* control);
    void DefocusControl(TWinControl* control, bool removing);
    void FocusControl(TWinControl* control);
    virtual bool IsShortCut(TWMKey& message);

    // The main menu shown in the form's menu band.
    TMainMenu* GetMenu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    TShortCutEvent OnShortCut;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    int GetAccessibleRole() const override { return ROLE_SYSTEM_CLIENT; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Activate();
    virtual void Deactivate();

private:
    void SetActive(bool active);
    void SetWindowFocus();
    bool SendFocusMessage(TWinControl* control, UINT msg);

    TWinControl* activeControl_ = nullptr;
    TWinControl* focusedControl_ = nullptr;
    bool keyPreview_ = false;
    bool active_ = false;
    TFormBorderStyle borderStyle_ = bsSizeable;
    friend class TMainMenu;
    TMainMenu* menu_ = nullptr;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};
