#pragma once
// The class library's buttons, check boxes, radio buttons, group boxes,
// radio groups and scroll bars. Buttons, check boxes and radio buttons are
// windows of the built-in "BUTTON" class and scroll bars of "SCROLLBAR";
// group boxes draw themselves. Clicks reach OnClick through BN_CLICKED;
// setting Checked, State or ItemIndex fires OnClick too, as the class
// library does.

#include "Controls.h"

#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Buttons

class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* owner);

protected:
    // While set, a change of the check state fires no OnClick.
    bool GetClicksDisabled() const { return clicksDisabled_; }
    void SetClicksDisabled(bool value) { clicksDisabled_ = value; }
    void Dispatch(TMessage& message) override;
    // The BN_ notification that the window sent its parent.
    virtual void Notified(WORD code) { (void)code; }

private:
    bool clicksDisabled_ = false;
};

// A push button. Return presses the focused button, or the Default one when
// the focus is on no button; Escape presses the first Cancel button that can
// take the focus. A click sets the parent form's ModalResult to the
// button's.
class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* owner);

    bool GetDefault() const { return default_; }
    void SetDefault(bool value);
    bool GetCancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }

    void Click() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void Notified(WORD code) override;
    void DoEnter() override;
    void DoExit() override;
    // Whether the button shows as the one Return presses: focused, or the
    // default while the focus is on no button.
    bool GetActive() const { return active_; }
    virtual void ActiveChanged();

private:
    friend void UpdateButtonLooks(TControl* anyInForm);
    void SetActive(bool value);

    bool default_ = false;
    bool cancel_ = false;
    bool active_ = false;
    TModalResult modalResult_ = mrNone;
};

// Every button of the form holding control shows whether Return presses it.
void UpdateButtonLooks(TControl* anyInForm);

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box: a click or its "&" letter toggles it (through cbGrayed with
// AllowGrayed); each change of State fires one OnClick.
class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* owner);

    TCheckBoxState GetState() const { return state_; }
    void SetState(TCheckBoxState value);
    bool GetChecked() const { return state_ == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool GetAllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool value) { allowGrayed_ = value; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void Notified(WORD code) override;
    virtual void Toggle();

private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
};

// A radio button: checking it unchecks the radio buttons beside it in the
// same parent and fires OnClick; the checked one is the tab stop.
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* owner);

    bool GetChecked() const { return checked_; }
    void SetChecked(bool value);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void Notified(WORD code) override;

private:
    bool checked_ = false;
};

// ---------------------------------------------------------------------------
// Group boxes and radio groups

// A frame with its caption in the top edge, around controls.
class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* owner);
    void AdjustClientRect(TRect& rect) override;
    int GetAccessibleRole() const override { return ROLE_SYSTEM_GROUPING; }

protected:
    void Paint() override;
    void Dispatch(TMessage& message) override;
    int CaptionHeight();
};

class TGroupBox : public TCustomGroupBox {
public:
    using TCustomGroupBox::TCustomGroupBox;
};

// A group box of radio buttons, one per line of Items, in Columns columns.
// Setting ItemIndex checks that button and fires OnClick; a click on a
// button sets ItemIndex and fires OnClick.
class TCustomRadioGroup : public TCustomGroupBox {
public:
    explicit TCustomRadioGroup(TComponent* owner);
    ~TCustomRadioGroup() override;

    TStrings* GetItems() const { return items_.get(); }
    void SetItems(const TStrings* items);
    int GetItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    int GetColumns() const { return columns_; }
    // 1 to 16.
    void SetColumns(int value);
    // The radio button of item index, null outside the items.
    TRadioButton* GetButton(int index) const;

protected:
    void BoundsChanged() override;
    void Dispatch(TMessage& message) override;

private:
    class Items;
    class GroupButton;
    friend class Items;
    friend class GroupButton;

    void ItemsChanged();
    void ButtonClicked(GroupButton* button);
    void ArrangeButtons();

    std::unique_ptr<TStrings> items_;
    std::vector<GroupButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};

// ---------------------------------------------------------------------------
// Scroll bars

enum TScrollBarKind { sbHorizontal, sbVertical };
// The SB_ codes of WM_HSCROLL and WM_VSCROLL.
enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// A scroll bar control. A user's action becomes OnScroll with the position
// it proposes (SmallChange or LargeChange away, the dragged thumb's, an
// end), which the handler may change; the bar then takes that position and
// fires OnChange when it moved. Min above Max raises EInvalidOperation
// "Scrollbar property out of range"; the position keeps within
// Min..Max - PageSize + 1 and the page within the range.
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* owner);

    TScrollBarKind GetKind() const { return kind_; }
    void SetKind(TScrollBarKind value);
    int GetMin() const { return min_; }
    void SetMin(int value) { SetParams(position_, value, max_); }
    int GetMax() const { return max_; }
    void SetMax(int value) { SetParams(position_, min_, value); }
    int GetPosition() const { return position_; }
    void SetPosition(int value) { SetParams(value, min_, max_); }
    int GetPageSize() const { return pageSize_; }
    void SetPageSize(int value);
    int GetSmallChange() const { return smallChange_; }
    void SetSmallChange(int value) { smallChange_ = value; }
    int GetLargeChange() const { return largeChange_; }
    void SetLargeChange(int value) { largeChange_ = value; }
    void SetParams(int position, int min, int max);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Change();
    virtual void Scroll(TScrollCode code, int& position);

private:
    void DoScroll(WORD code);
    void UpdateBar();
    int LastPosition() const;

    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int pageSize_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};
