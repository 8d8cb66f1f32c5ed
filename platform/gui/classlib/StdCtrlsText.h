#pragma once
// The class library's text controls: edits and memos over the built-in
// "EDIT" class, labels drawn by the layer, list boxes over "LISTBOX".
//
// Events fire for what the user does and for what the program asks of the
// class library (setting Text fires OnChange once); the built-in classes
// never raise them on their own for a change the program made (setting
// ItemIndex fires no OnClick).
//
// A right click on an edit that nobody handles (OnContextPopup, a pop-up
// menu of the control's) reaches the "EDIT" class, which opens the edit's
// own menu without waiting for it.

#include "Controls.h"
#include "ExtCtrls.h"

#include <memory>
#include <set>
#include <vector>

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
// odComboBoxEdit marks a combo box's edit field.
enum TOwnerDrawStateItem {
    odSelected,
    odGrayed,
    odDisabled,
    odChecked,
    odFocused,
    odDefault,
    odHotLight,
    odInactive,
    odNoAccel,
    odNoFocusRect,
    odReserved1,
    odReserved2,
    odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;

// ---------------------------------------------------------------------------
// Edits

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner);

    int GetMaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    bool GetAutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    // A bordered single-line edit as high as its font asks (the font's
    // cell and 8 pixels of border and margin), whenever its font changes.
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    char GetPasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char value);
    bool GetModified();
    void SetModified(bool value);

    // Positions count a line break as two characters (CR LF).
    int GetSelStart();
    void SetSelStart(int value);
    int GetSelLength();
    void SetSelLength(int value);
    AnsiString GetSelText();
    // Replaces the selection (OnChange fires when the text changed).
    void SetSelText(const AnsiString& value);
    void SelectAll();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Undo();
    bool CanUndo();
    void Clear();

    TNotifyEvent OnChange;

    int GetAccessibleRole() const override { return ROLE_SYSTEM_TEXT; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Change();
    void DoEnter() override;
    // Colours for the "EDIT" class: the control's font colour on its colour.
    void ControlColours(TMessage& message);
    virtual void AdjustHeight();

private:
    bool autoSize_ = true;
    int maxLength_ = 0;
    bool readOnly_ = false;
    TBorderStyle borderStyle_ = bsSingle;
    bool autoSelect_ = true;
    char passwordChar_ = '\0';
    bool modified_ = false; // kept while the control has no window
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
};

class TCustomMemo;

// A memo's lines: its text split at CR LF, read and written through the
// control.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}

    int Count() const override;
    using TStrings::Get;
    // A line written through the reference reaches the control at the next
    // call to the lines or the memo.
    AnsiString& Get(int index) override;
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;

    // Writes lines changed through Get into the control.
    void Flush();

private:
    void Load() const;
    void Store(const std::vector<AnsiString>& lines);

    TCustomMemo* memo_;
    mutable std::vector<AnsiString> lines_;
    mutable std::vector<AnsiString> loaded_; // the lines as last read
    mutable AnsiString raw_;                 // the text they were read from
    mutable bool hasRaw_ = false;
    bool handedOut_ = false;
};

class TCustomMemo : public TCustomEdit {
public:
    explicit TCustomMemo(TComponent* owner);
    ~TCustomMemo() override;

    TMemoStrings* GetLines() const { return lines_.get(); }
    void SetLines(const TStrings* lines) { lines_->Assign(lines); }
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool GetWantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }
    bool GetWantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;

private:
    std::unique_ptr<TMemoStrings> lines_;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
    TAlignment alignment_ = taLeftJustify;
};

class TMemo : public TCustomMemo {
public:
    using TCustomMemo::TCustomMemo;
};

// ---------------------------------------------------------------------------
// Labels

class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* owner);

    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TTextLayout GetLayout() const { return layout_; }
    void SetLayout(TTextLayout value);
    bool GetShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    // The control an Alt+letter of the caption focuses; null once that
    // control is freed.
    TWinControl* GetFocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* value);

    int GetAccessibleRole() const override { return ROLE_SYSTEM_TEXT; }

protected:
    void Paint() override;
    void Dispatch(TMessage& message) override;
    // Draws (or with DT_CALCRECT measures) the caption into rect on the
    // canvas.
    virtual void DoDrawText(TRect& rect, UINT flags);
    virtual void AdjustBounds();
    AnsiString GetLabelText() { return GetCaption(); }
    void Notification(TComponent* component, TOperation operation) override;

private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    TTextLayout layout_ = tlTop;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    bool wordWrap_ = false;
    TWinControl* focusControl_ = nullptr;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};

// ---------------------------------------------------------------------------
// List boxes

class TCustomListBox;

// Strings with an object per item, kept in the control object while its
// window shows them: the items of list and combo boxes.
class TObjectItemStrings : public TStrings {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    using TStrings::Get;
    AnsiString& Get(int index) override;

    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;

protected:
    struct Item {
        AnsiString text;
        TObject* object = nullptr;
        int extra = 0; // a derived list box's own per-item value
    };
    void Check(int index) const;
    // An insertion point: 0 to Count.
    void CheckInsert(int index) const;
    // Where a sorted list puts s: after the items equal to it in ASCII case.
    int SortedIndex(const AnsiString& s) const;
    static void SortItems(std::vector<Item>& items);

    std::vector<Item> items_;
};

// A list box's items. They live in the control object; its window shows them.
class TListBoxStrings : public TObjectItemStrings {
public:
    explicit TListBoxStrings(TCustomListBox* listBox) : listBox_(listBox) {}

    using TStrings::Get;
    // An item written through the reference shows at the list's next paint
    // or the next call to the items or the list.
    AnsiString& Get(int index) override;
    // A sorted list box inserts where the order puts the item.
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const AnsiString& s) override { return AddObject(s, nullptr); }

    int AddObject(const AnsiString& s, TObject* object) override;
    void InsertObject(int index, const AnsiString& s, TObject* object) override;
    void Exchange(int a, int b) override;
    void Move(int from, int to) override;

    // Shows items changed through Get in the window.
    void Flush();

private:
    friend class TCustomListBox;
    int InsertAt(int index, const Item& item);

    TCustomListBox* listBox_;
    std::set<int> handedOut_;
};

class TCustomListBox : public TWinControl {
public:
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TListBoxStrings* GetItems() const { return items_.get(); }
    void SetItems(const TStrings* items) { items_->Assign(items); }
    int Count() const { return items_->Count(); }
    // -1 for none; setting it fires no event.
    int GetItemIndex();
    void SetItemIndex(int value);
    bool GetMultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    bool GetExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool value);
    bool GetSelected(int index);
    void SetSelected(int index, bool value);
    int GetSelCount();
    TListBoxStyle GetStyle() const { return style_; }
    void SetStyle(TListBoxStyle value);
    // The height of an item: the font's for lbStandard, the property's for
    // the owner-drawn styles.
    int GetItemHeight();
    void SetItemHeight(int value);
    // A list that shows only whole items.
    bool GetIntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool value);
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool value);
    int GetTopIndex();
    void SetTopIndex(int value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TCanvas* GetCanvas() const { return canvas_.get(); }

    void Clear() { items_->Clear(); }
    // The item at a client point; -1 when none (with existing false, the
    // index an item there would have).
    int ItemAtPos(const TPoint& pos, bool existing);
    TRect ItemRect(int index);

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void WndProc(TMessage& message) override;

protected:
    friend class TListBoxStrings;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void CreateWindowHandle(const TCreateParams& params) override;
    void DestroyWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    // Draws an item for the window (WM_DRAWITEM through the parent).
    virtual void DrawItemMessage(DRAWITEMSTRUCT& item);
    // A value kept with each item, moving with it (a check state).
    int GetItemExtra(int index) const;
    void SetItemExtra(int index, int value);

private:
    std::unique_ptr<TListBoxStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    TListBoxStyle style_ = lbStandard;
    int itemHeight_ = 16;
    bool integralHeight_ = false;
    bool sorted_ = false;
    TBorderStyle borderStyle_ = bsSingle;
    // Kept while the control has no window.
    int savedIndex_ = -1;
    int savedTop_ = 0;
    std::vector<int> savedSelection_;
};

class TListBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
};
