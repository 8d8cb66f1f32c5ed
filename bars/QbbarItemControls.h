#pragma once
// Item controls, the shapes items take on a bar or in a menu: the base,
// buttons, sub-items and containers, window items, edits and combos with
// their drop-down list, the quick-customisation and system-menu controls.

#include "bars/QbbarItems.h"
#include "platform/gui/StdCtrls.h"

#include <memory>

// The on-screen instance of one item link inside one bar window: not a
// window; the bar window lays it out, routes input to it and lets it paint
// on its canvas.
class TqbBarItemControl : public TObject {
public:
    explicit TqbBarItemControl(TqbBarItemLink* itemLink);
    ~TqbBarItemControl() override;
    TqbBarItemControl(const TqbBarItemControl&) = delete;
    TqbBarItemControl& operator=(const TqbBarItemControl&) = delete;

    TqbBarItemLink* GetItemLink() const { return itemLink_; }
    // The link forgets its control before it frees it (or the control the
    // link) so that neither reaches the other afterwards.
    void DetachItemLink() { itemLink_ = nullptr; }
    TCustomqbBarControl* GetParent() const { return parent_; }
    TqbBarManager* GetBarManager() const;
    TqbBarItem* GetItem() const;
    bool GetFlat() const;
    TqbBarItemAlign GetAlign() const;
    bool GetIsSelected() const;
    int GetRealWidth();
    int GetRealHeight();
    bool GetUnclickAfterDoing() const;
    bool GetPressed() const { return pressed_; }
    void SetPressed(bool value);
    bool GetActive() const { return active_; }
    bool GetMouseSelected() const { return mouseSelected_; }
    void SetMouseSelected(bool value) { mouseSelected_ = value; }
    bool IsWindowControl() const { return window_; }
    bool ImageIndexLinked();
    bool ImageExists();
    bool MousePressed();
    bool WantMouse() { return CanSelect() || CanClicked(); }
    bool IsDestroying() const { return destroying_; }

    // Layout fields the bar window sets.
    TRect SeparatorRect{0, 0, 0, 0};
    bool NewRow = false;
    bool Boundary = false;
    bool LastInRow = false;
    bool NonRecent = false;

    // Reactions to item changes.
    virtual void BeforeDestroyParentHandle() {}
    virtual void BeginGroupChanged();
    virtual void CaptionChanged();
    virtual void EnabledChanged();
    virtual void GlyphChanged();
    virtual void PressedChanged();
    virtual void ShortCutChanged();
    virtual void VisibleChanged();
    virtual void AlignChanged();

    virtual bool CanClicked() { return true; }
    virtual bool CanCustomize();
    virtual bool CanSelect();
    virtual void Click(bool byMouse);
    virtual void ControlActivate(bool immediately);
    virtual void ControlInactivate(bool immediately);
    virtual void ControlClick(bool byMouse);
    virtual void ControlUnclick(bool byMouse);
    virtual bool DrawSelected() { return GetIsSelected(); }
    virtual void KeyDown(WORD key);
    virtual bool WantsKey(WORD key);
    virtual AnsiString GetCaption();
    virtual bool GetEnabled();
    virtual TBitmap* GetGlyph();
    virtual int GetImageIndex();
    virtual TCustomImageList* GetImages();
    virtual AnsiString GetHint();
    virtual TCustomImageList* GetHotImages();
    virtual TCustomImageList* GetLargeImages();
    virtual TShortCut GetShortCut();
    virtual int GetTextAreaOffset();
    virtual int GetHeight() { return 0; }
    virtual int GetMinHeight() { return 1; }
    virtual int GetMinWidth() { return 1; }
    virtual int GetWidth() { return 0; }
    virtual bool HasHint();
    virtual bool IsDestroyOnClick() { return true; }
    virtual bool IsExpandable() { return false; }
    virtual bool NeedCaptureMouse() { return false; }
    virtual void Paint(const TRect& r, TqbBarPaintType paintType);
    virtual void Repaint();
    virtual void DblClick() {}
    virtual bool WantsDblClick();

    // Painting primitives every item class uses, on the parent's canvas.
    void DrawGlyph(TRect r, TqbBarPaintType paintType, bool noImage, bool selected, bool down,
                   bool pressed, bool keepRectSize, bool plainBackground);
    void DrawGlyphAndBkgnd(TRect r, TRect glyphRect, TqbBarPaintType paintType, TBitmap* glyph,
                           TCustomImageList* images, int imageIndex, bool noImage, bool selected,
                           bool down, bool pressed, bool plainBackground, bool extra);
    void DrawItemText(HDC dc, const AnsiString& s, TRect r, UINT format, bool enabled,
                      bool selected, bool rotated, bool clip, bool flat);
    void DrawGlyphAndTextInSubMenu(HDC dc, TRect& r, bool selected, bool showGlyph, bool down);
    void DrawCheckMark(HDC dc, const TRect& r, bool enabled);
    void DrawLowered(HDC dc, TRect& r);
    void FrameAndFillRect(HDC dc, TRect& r, bool selected, bool down);
    void GetArrowParams(TqbBarPaintType paintType, bool selected, bool droppedDown, HBRUSH& brush,
                        int& arrowColor);

protected:
    // The brush the parent recorded for item painting.
    HBRUSH BackgroundBrush() const;
    bool ParentIsMenu() const;
    bool ParentIsToolbar() const;
    // The width of the caption's text (accelerator marks taken out) on the
    // parent's canvas; 0 without a parent.
    int CaptionTextWidth();
    bool window_ = false;

private:
    TqbBarItemLink* itemLink_;
    TCustomqbBarControl* parent_;
    // A bar lays its items out many times over (every fitting test of a
    // row, every row of the dock), and measuring text is the dearest part of
    // it: the last measure is kept with what it depends on, the caption and
    // the canvas font object in its state of the time (the font's change
    // count moves with each of its settings, the manager's or bar's font
    // assigned to it, a system font or scale change that reaches it).
    struct CaptionMeasure {
        const TFont* font = nullptr;
        uint32_t fontChanges = 0;
        AnsiString caption;
        int width = 0;
    };
    std::optional<CaptionMeasure> captionMeasure_;
    bool active_ = false;
    bool pressed_ = false;
    bool mouseSelected_ = false;
    bool destroying_ = false;
};

// The control of a button: sizes and painting on toolbars and in menus,
// checked buttons, the drop-down arrow part.
class TqbBarButtonControl : public TqbBarItemControl {
public:
    explicit TqbBarButtonControl(TqbBarItemLink* itemLink) : TqbBarItemControl(itemLink) {}

    TqbBarButtonStyle GetButtonStyle() const;
    bool GetDown() const;
    bool GetDropDownEnabled() const;
    int GetGroupIndex() const;
    bool GetLowered() const;
    TqbBarButton* GetButton() const;
    TqbBarPaintStyle GetPaintStyle();
    bool GetDroppedDown() const { return droppedDown_; }
    bool GetClickedByMouse() const { return clickedByMouse_; }
    void SetClickedByMouse(bool value) { clickedByMouse_ = value; }
    bool MouseOverArrow();
    bool ArrowPressed();
    // The open window of the item's drop-down menu; null without one.
    TqbBarSubMenuControl* GetDropDownMenuControl() const;

    virtual int ArrowWidth();
    virtual void ButtonStyleChanged();
    virtual void DownChanged() { Repaint(); }
    virtual void DropDownEnabledChanged() { Repaint(); }
    virtual int GetDefaultHeight();
    virtual int GetDefaultWidth();
    virtual void PaintStyleChanged();
    virtual void DoCloseUp();
    virtual void DoDropDown(bool byMouse);

    void GlyphChanged() override;
    void ControlInactivate(bool immediately) override;
    void ControlClick(bool byMouse) override;
    void ControlUnclick(bool byMouse) override;
    bool DrawSelected() override;
    void KeyDown(WORD key) override;
    bool WantsKey(WORD key) override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override;
    bool NeedCaptureMouse() override { return !droppedDown_; }
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

protected:
    void DrawArrow(const TRect& r, bool selected, TqbBarPaintType paintType);
    int CaptionWidth();

private:
    bool droppedDown_ = false;
    bool clickedByMouse_ = false;
};

// The control of a sub-item: measures and paints itself, opens its menu
// (in menus after the library-wide 400 ms delay) and closes it.
class TqbBarSubItemControl : public TqbBarItemControl {
public:
    explicit TqbBarSubItemControl(TqbBarItemLink* itemLink) : TqbBarItemControl(itemLink) {}
    ~TqbBarSubItemControl() override;

    TCustomqbBarSubItem* GetSubItem() const;
    bool GetOpenedByMouse() const { return openedByMouse_; }
    void SetOpenedByMouse(bool value) { openedByMouse_ = value; }

    virtual TqbBarSubMenuControl* GetSubMenuControl();
    virtual void CreateSubMenuControl();
    virtual int GetDefaultHeight();
    virtual int GetDefaultWidth();
    virtual bool HasSubMenu() { return true; }

    void GlyphChanged() override;
    bool CanClicked() override { return false; }
    void ControlActivate(bool immediately) override;
    void ControlInactivate(bool immediately) override;
    void ControlClick(bool byMouse) override;
    void KeyDown(WORD key) override;
    bool WantsKey(WORD key) override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override { return false; }
    bool IsExpandable() override { return true; }
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

private:
    bool openedByMouse_ = false;
};

// The control of a container item: on a toolbar it opens a menu of the
// listed links.
class TqbBarContainerItemControl : public TqbBarSubItemControl {
public:
    explicit TqbBarContainerItemControl(TqbBarItemLink* itemLink)
        : TqbBarSubItemControl(itemLink) {}

    bool ShowRealCaption();
    AnsiString GetCaption() override;
    bool IsExpandable() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void CreateSubMenuControl() override;
};

// The list a string combo drops down: an owner-drawn list box made a
// top-level tool window, its 2-pixel frame the whole non-client area, with
// hot tracking and a selection by releasing the button that opened it.
class TqbBarDropDownListBox : public TCustomListBox {
public:
    explicit TqbBarDropDownListBox(TComponent* owner);

    TqbBarCustomCombo* GetCombo() const { return FCombo; }
    void SetCombo(TqbBarCustomCombo* combo) { FCombo = combo; }
    bool GetMouseTracking() const { return FMouseTracking; }
    void SetMouseTracking(bool value) { FMouseTracking = value; }

    void Click() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;

private:
    void WMNCPaint(TMessage& m);
    void WMLButtonUp(TMessage& m);
    void WMMouseMove(TMessage& m);

    TqbBarCustomCombo* FCombo = nullptr;
    bool FMouseTracking = false;
};

// A control that hosts an editor window on its bar window: made and
// subclassed with the control, shown only while the control has the focus
// (otherwise the item's text is painted).
class TqbBarWinControl : public TqbBarItemControl {
public:
    explicit TqbBarWinControl(TqbBarItemLink* itemLink);
    ~TqbBarWinControl() override;

    bool GetFocused() const { return FFocused; }
    HWND GetHandle() const { return FHandle; }
    bool GetSettingText() const { return FSettingText; }
    TqbBarWindowItem* GetWindowItem() const;
    // The text field in the bar window's client coordinates; empty when the
    // control is disabled, zero wide when the item hides its editor.
    TRect GetWindowRect();
    const TRect& GetTextFieldRect() const { return FTextFieldRect; }

    virtual void CreateWindowHandle();
    virtual void DestroyWindowHandle();
    // The editor's whole text.
    virtual AnsiString GetText();
    virtual void SetFocused(bool Value);
    virtual void SetText(const AnsiString& S);
    virtual void WndProc(TMessage& Message);

    bool CanClicked() override;
    void ControlInactivate(bool immediately) override;
    void ControlClick(bool byMouse) override;
    bool IsDestroyOnClick() override { return false; }

protected:
    bool DoKeyDown(TMessage& Message);
    bool DoKeyUp(TMessage& Message);
    bool DoKeyPress(TMessage& Message);
    // The editor's own processing of the message.
    void DefaultProcessing(TMessage& Message);
    // Removes the editor's queued character messages.
    void DiscardChars();
    // The editor a descendant made, before the base subclasses it.
    void SetEditorHandle(HWND handle) { FHandle = handle; }

    bool FSettingText = false;
    TRect FTextFieldRect{0, 0, 0, 0};

private:
    static LRESULT EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The editor's messages, one handler each.
    void WMSetFocus(TMessage& m);
    void WMKillFocus(TMessage& m);
    void WMKey(TMessage& m);
    void WMSysKey(TMessage& m);
    void WMRButtonUp(TMessage& m);
    void WMDestroy(TMessage& m);
    void OtherMessage(TMessage& m);

    bool FFocused = false;
    HWND FHandle = nullptr;
    int FSysKeyDowns = 0;
    // The item's key event already ran for the key message under way.
    bool FKeyEventRun = false;
    // The last key that went down in the editor was Alt.
    bool FAltAlone = false;
    WNDPROC FPrevWndProc = nullptr;
    HWND FPrevFocus = nullptr;
};

// The edit item's control: a standard "EDIT" editor with a caption and a
// border drawn by the bar.
class TqbBarEditControl : public TqbBarWinControl {
public:
    // Makes the editor, except on a toolbar that is moving.
    explicit TqbBarEditControl(TqbBarItemLink* itemLink);

    TqbBarEdit* GetEdit() const;
    bool GetShowCaption();
    int GetCaptionWidth();
    int GetMaxLength() const;
    bool GetReadOnly() const;

    virtual void WidthChanged();

    void ControlClick(bool byMouse) override;
    void CreateWindowHandle() override;
    bool DrawSelected() override;
    int GetHeight() override;
    int GetMinWidth() override;
    int GetWidth() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void SetFocused(bool Value) override;
    void SetText(const AnsiString& S) override;
    void WndProc(TMessage& Message) override;

protected:
    void DrawCaption(HDC dc, TRect& r, bool selected, TqbBarPaintType paintType);
    void DrawBorder(HDC dc, TRect& r, bool selected, TqbBarPaintType paintType);
    void DrawTextField(HDC dc, const TRect& r);
};

// The combo's control: the drop-down button and the opening and closing
// of the item's drop-down window.
class TCustomqbBarComboControl : public TqbBarEditControl {
public:
    explicit TCustomqbBarComboControl(TqbBarItemLink* itemLink) : TqbBarEditControl(itemLink) {}
    // An open drop-down closes with the control.
    ~TCustomqbBarComboControl() override;

    TCustomqbBarCombo* GetCombo() const;
    bool GetDroppedDown() const { return FDroppedDown; }
    HWND GetDropDownWindow();
    const TRect& GetButtonRect() const { return FButtonRect; }

    virtual void SetDroppedDown(bool Value);

    void ControlInactivate(bool immediately) override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void WndProc(TMessage& Message) override;

private:
    TRect FButtonRect{0, 0, 0, 0};
    bool FDroppedDownAtPress = false;
    bool FDroppedDown = false;
    // The last key down went to the drop-down window (its character too).
    bool FKeyForwarded = false;
};

// The string combo's control: the local index of the string the editor
// shows until the user confirms it.
class TqbBarComboControl : public TCustomqbBarComboControl {
public:
    explicit TqbBarComboControl(TqbBarItemLink* itemLink) : TCustomqbBarComboControl(itemLink) {}

    TqbBarCustomCombo* GetStringCombo() const;
    int GetLocalItemIndex() const { return FLocalItemIndex; }
    // Stores the index and shows its string (the item's Text for none).
    void SetLocalItemIndex(int Value);
    // The field alone, without showing anything.
    void StoreLocalItemIndex(int Value) { FLocalItemIndex = Value; }
    int GetItemIndex() const;
    TStrings* GetItems() const;
    bool GetSorted() const;

    void SetFocused(bool Value) override;
    void WndProc(TMessage& Message) override;

private:
    int FLocalItemIndex = -1;
};

// An entry of the list: the toolbar link's caption, glyph, hint and
// shortcut after a check square; the list stays open after a click.
class TqbBarQuickCustItemControl : public TqbBarButtonControl {
public:
    explicit TqbBarQuickCustItemControl(TqbBarItemLink* itemLink) : TqbBarButtonControl(itemLink) {}

    AnsiString GetCaption() override;
    TBitmap* GetGlyph() override;
    int GetImageIndex() override;
    TCustomImageList* GetImages() override;
    AnsiString GetHint() override;
    TShortCut GetShortCut() override;
    int GetDefaultWidth() override;
    bool IsDestroyOnClick() override { return false; }
    void ControlUnclick(bool byMouse) override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
};

// "&Reset Toolbar" and "&Customize...": an empty square where the others
// show the check box.
class TqbBarQuickCustExtButtonControl : public TqbBarButtonControl {
public:
    explicit TqbBarQuickCustExtButtonControl(TqbBarItemLink* itemLink)
        : TqbBarButtonControl(itemLink) {}

    int GetTextAreaOffset() override;
    int GetDefaultWidth() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
};

// Its control on the main menu bar: the child's small icon, never
// customised; a double click gives the child its system menu's default
// command.
class TSystemMenuSubItemControl : public TqbBarSubItemControl {
public:
    explicit TSystemMenuSubItemControl(TqbBarItemLink* itemLink) : TqbBarSubItemControl(itemLink) {}

    bool CanCustomize() override { return false; }
    bool CanSelect() override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsExpandable() override { return false; }
    bool WantsDblClick() override { return true; }
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void DblClick() override;

private:
    HWND ChildWindow() const;
};
