#pragma once
// Tool bars, combo boxes and rich edits of the class library.

#include "Controls.h"
#include "ExtCtrls.h"
#include "ImgList.h"
#include "RichEdit.h"
#include "StdCtrlsText.h"

#include "platform/rtl/WideString.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// TRichEdit over the built-in "RICHEDIT20A" class. Attributes and the
// paragraph talk to the window (its handle is made when needed); sizes and
// indents are in points, Height in screen pixels. Lines are paragraphs;
// a line added takes the selection attributes and paragraph set before.
// Text uses CR LF. Lines' streams and files are RTF while PlainText is false
// (a stream that is no RTF loads as plain text), plain text otherwise.

class TCustomRichEdit;

enum TAttributeType { atSelected, atDefaultText };
enum TNumberingStyle { nsNone, nsBullet };
enum TSearchType { stWholeWord, stMatchCase };
using TSearchTypes = TSet<TSearchType>;

class TTextAttributes : public TPersistent {
public:
    TTextAttributes(TCustomRichEdit* owner, TAttributeType type);

    AnsiString GetName() const;
    void SetName(const AnsiString& value);
    int GetSize() const;
    void SetSize(int points);
    int GetHeight() const;
    void SetHeight(int pixels);
    TFontStyles GetStyle() const;
    void SetStyle(TFontStyles value);
    TColor GetColor() const;
    void SetColor(TColor value);
    // The character offset in points above the base line (negative: below).
    int GetOffset() const;
    void SetOffset(int points);
    // The attributes the whole range shares (CFM_ bits).
    DWORD GetConsistentAttributes() const;

    // From a TFont or another TTextAttributes.
    void Assign(const TPersistent* source) override;
    // Into a TFont; other destinations as TPersistent takes them.
    void AssignTo(TPersistent* dest) const override;

private:
    bool Read(CHARFORMAT2A& cf) const;
    void Write(CHARFORMAT2A& cf);
    TCustomRichEdit* owner_;
    TAttributeType type_;
};

class TParaAttributes : public TPersistent {
public:
    explicit TParaAttributes(TCustomRichEdit* owner) : owner_(owner) {}

    TAlignment GetAlignment();
    void SetAlignment(TAlignment value);
    int GetFirstIndent();
    void SetFirstIndent(int points);
    int GetLeftIndent();
    void SetLeftIndent(int points);
    int GetRightIndent();
    void SetRightIndent(int points);
    TNumberingStyle GetNumbering();
    void SetNumbering(TNumberingStyle value);
    int GetTab(int index);
    void SetTab(int index, int points);
    int GetTabCount();
    void SetTabCount(int count);

    void Assign(const TPersistent* source) override;

private:
    void Read(PARAFORMAT2& pf);
    void Write(PARAFORMAT2& pf);
    TCustomRichEdit* owner_;
};

class TRichEditStrings : public TStrings {
public:
    explicit TRichEditStrings(TCustomRichEdit* owner) : owner_(owner) {}

    int Count() const override;
    using TStrings::Get;
    AnsiString& Get(int index) override;
    void Insert(int index, const AnsiString& s) override;
    int Add(const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    // The whole text in or out, as the owner's PlainText says.
    void SaveToStream(TStream* stream) const override;
    void LoadFromStream(TStream* stream) override;

private:
    // The window's text (CR between paragraphs) and where each line starts.
    std::u16string Split(std::vector<int>& starts) const;
    int InsertAt(const std::u16string& text, const std::vector<int>& starts, int index,
                 const AnsiString& s);
    TCustomRichEdit* owner_;
    // Lines handed out by reference stay valid for the next few reads.
    std::array<AnsiString, 16> handedOut_;
    size_t nextOut_ = 0;
};

using TRichEditResizeEvent = std::function<void(TObject* Sender, const TRect& Rect)>;

class TCustomRichEdit : public TWinControl {
public:
    explicit TCustomRichEdit(TComponent* owner);
    ~TCustomRichEdit() override;

    TTextAttributes* GetSelAttributes() const { return selAttributes_.get(); }
    void SetSelAttributes(const TTextAttributes* value) { selAttributes_->Assign(value); }
    TTextAttributes* GetDefAttributes() const { return defAttributes_.get(); }
    void SetDefAttributes(const TTextAttributes* value) { defAttributes_->Assign(value); }
    TParaAttributes* GetParagraph() const { return paragraph_.get(); }
    TStrings* GetLines() const { return lines_.get(); }
    void SetLines(const TStrings* value) { lines_->Assign(value); }

    bool GetPlainText() const { return plainText_; }
    void SetPlainText(bool value) { plainText_ = value; }
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    // The characters the user may type or paste the text up to; 0: no
    // limit. Text the program sets is kept whole.
    int GetMaxLength() const { return maxLength_; }
    void SetMaxLength(int value);

    int GetSelStart();
    void SetSelStart(int value);
    int GetSelLength();
    void SetSelLength(int value);
    AnsiString GetSelText();
    void SetSelText(const AnsiString& value);
    void SelectAll();
    void Clear();
    // The text's length in characters, a line break counting two.
    int GetTextLen();
    // The first match within [StartPos, StartPos + Length), or -1.
    int FindText(const AnsiString& searchStr, int startPos, int length, TSearchTypes options);
    // The same for a 16-bit text (EM_FINDTEXTEXW): whole words and case are
    // judged on the UTF-16 text, so "\u03B1" is found as itself.
    int FindText(const WideString& searchStr, int startPos, int length, TSearchTypes options);
    int FindText(const char* searchStr, int startPos, int length, TSearchTypes options) {
        return FindText(AnsiString(searchStr), startPos, length, options);
    }

    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // Takes back the user's last change; text the program set whole ends
    // what can be taken back.
    void Undo();
    bool CanUndo();
    // Whether an input method is composing text that is not yet the
    // control's.
    bool IsComposing();

    TNotifyEvent OnChange;
    TNotifyEvent OnSelectionChange;
    TRichEditResizeEvent OnResizeRequest;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Change();
    virtual void SelectionChange();
    virtual void RequestSize(const TRect& rect);

private:
    std::unique_ptr<TTextAttributes> selAttributes_;
    std::unique_ptr<TTextAttributes> defAttributes_;
    std::unique_ptr<TParaAttributes> paragraph_;
    std::unique_ptr<TRichEditStrings> lines_;
    bool plainText_ = false;
    bool wordWrap_ = true;
    TScrollStyle scrollBars_ = ssNone;
    bool readOnly_ = false;
    TBorderStyle borderStyle_ = bsSingle;
    int maxLength_ = 0;
};

class TRichEdit : public TCustomRichEdit {
public:
    using TCustomRichEdit::TCustomRichEdit;
};

// ---------------------------------------------------------------------------
// TComboBox over the built-in "COMBOBOX" class. The items live here and in
// the window. ItemIndex and Text set by the program are silent; the user's
// choice (a pick in the open list, arrow keys on the closed box) fires
// OnClick, then OnSelect (OnChange when OnSelect is not set); typing fires
// OnChange. Owner-drawn styles draw each item with OnDrawItem on Canvas,
// the edit field's item with odComboBoxEdit in the state.

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox;

class TComboBoxStrings : public TObjectItemStrings {
public:
    explicit TComboBoxStrings(TCustomComboBox* owner) : owner_(owner) {}

    // A change written through the reference is not shown.
    using TObjectItemStrings::Get;
    // A sorted combo box inserts where the order puts the item.
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;

private:
    friend class TCustomComboBox;
    TCustomComboBox* owner_;
};

class TCustomComboBox : public TWinControl {
public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TStrings* GetItems() const { return items_.get(); }
    void SetItems(const TStrings* items) { items_->Assign(items); }
    int GetItemIndex();
    void SetItemIndex(int value);
    TComboBoxStyle GetStyle() const { return style_; }
    void SetStyle(TComboBoxStyle value);
    bool GetDroppedDown();
    void SetDroppedDown(bool value);
    int GetItemHeight();
    void SetItemHeight(int value);
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool value);
    int GetMaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    int GetSelStart();
    void SetSelStart(int value);
    int GetSelLength();
    void SetSelLength(int value);
    void SelectAll();
    // Sets the width of the open list (pixels).
    void SetDroppedWidth(int value);
    TCanvas* GetCanvas() const { return canvas_.get(); }

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    friend class TComboBoxStrings;
    void CreateParams(TCreateParams& params) override;
    void CreateWindowHandle(const TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);

private:
    void DrawItemMessage(DRAWITEMSTRUCT& item);
    std::unique_ptr<TComboBoxStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    TComboBoxStyle style_ = csDropDown;
    int itemIndex_ = -1; // kept while there is no window
    int itemHeight_ = 16;
    int droppedWidth_ = 0;
    bool sorted_ = false;
    int maxLength_ = 0;
};

class TComboBox : public TCustomComboBox {
public:
    using TCustomComboBox::TCustomComboBox;
};

// ---------------------------------------------------------------------------
// TToolBar and TToolButton, drawn by the layer. Buttons stand left to right
// in the order they were put on the bar. A run of check buttons with
// Grouped set is a group: a click on one puts it down and the others up;
// a click on the down one raises it only with AllowAllUp. The program may
// set any Down, none down included. Flat buttons show an edge only under
// the mouse or pressed; disabled images are drawn embossed. The hint of
// the button under the mouse becomes the application's (TApplication's
// Idle). A button with an action runs it on a click, unless its OnClick is
// another handler.

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

class TToolButton : public TGraphicControl {
public:
    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;

    TToolButtonStyle GetStyle() const { return style_; }
    void SetStyle(TToolButtonStyle value);
    bool GetGrouped() const { return grouped_; }
    void SetGrouped(bool value) { grouped_ = value; }
    bool GetAllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value) { allowAllUp_ = value; }
    bool GetDown() const { return down_; }
    void SetDown(bool value);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    // The bar's index of the button, -1 off a bar.
    int GetIndex() const;
    // Pressed with the mouse now.
    bool GetPressed() const { return pressed_; }
    // Under the mouse now.
    bool GetHot() const { return hot_; }

    void SetParent(TWinControl* parent) override;
    // On a bar the bar places the button; a separator keeps the width given.
    void SetBounds(int left, int top, int width, int height) override;
    void Click() override;
    // Besides what every control takes from its action, the action's
    // Checked shows as Down and its ImageIndex as the button's.
    void SetAction(TBasicAction* action);

protected:
    void ActionChange(TObject* sender, bool checkDefaults) override;
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Dispatch(TMessage& message) override;

private:
    friend class TToolBar;
    bool IsCheck() const { return style_ == tbsCheck; }
    // The buttons of this one's group (itself included), in bar order.
    std::vector<TToolButton*> Group() const;
    TToolBar* bar_ = nullptr;
    TToolButtonStyle style_ = tbsButton;
    bool grouped_ = false;
    bool allowAllUp_ = false;
    bool down_ = false;
    int imageIndex_ = -1;
    bool pressed_ = false;
    bool tracking_ = false;
    bool hot_ = false;
};

class TToolBar : public TCustomControl {
public:
    explicit TToolBar(TComponent* owner);
    ~TToolBar() override;

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TToolButton* Buttons(int index) const;
    bool GetFlat() const { return flat_; }
    void SetFlat(bool value);
    int GetButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value);
    int GetButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int value);
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* value);
    // Places the buttons again (the program changed a style or a width).
    void ArrangeButtons();
    // Scales the buttons' size with the bar, so that they hold the images
    // drawn at the screen's resolution.
    void ChangeScale(int m, int d) override;

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TToolButton;
    void AddButton(TToolButton* button);
    void RemoveButton(TToolButton* button);
    std::vector<TToolButton*> buttons_;
    bool flat_ = false;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> imageLink_;
    bool arranging_ = false;
};
