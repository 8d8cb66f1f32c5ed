#pragma once
// The toolbar library's special items: static and large-button items,
// colour and font-name combos, the calendar and date navigator, the tree
// view and tree-view combo, the date combo, the image combo, the
// toolbars-list and spin-edit items, the control container, progress,
// recently-used-list and in-place sub-item items, and the start-up that
// registers their classes. One public header; the sources split it by
// topic behind Qbbarextitems_p.h.

#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarTypes.h"
#include "platform/gui/Dialogs.h"

// ---- Special items' start-up and shared unit state ----

// Runs once with the core unit's start-up (the library's first use, UI
// thread) and shuts down just before it: the shared colour and font
// dialogs, the font-type marks, the first day of the week, the date
// buttons' captions and the item classes of these items, registered in a
// fixed order and removed in the reverse one.
void qbBarExtItemsStartUp();
void qbBarExtItemsShutDown();
bool qbBarExtItemsStarted();

// The locale's first day of the week as the calendar counts it: 0 Sunday,
// 1 Monday ... 6 Saturday.
int qbBarFirstDayOfWeek();
// The captions of the date items' Today and Clear buttons.
const AnsiString& qbBarTodayCaption();
const AnsiString& qbBarClearCaption();
// The shared dialogs of the colour and font-name combos (null before the
// start-up and after the shut-down).
TColorDialog* qbBarColorDialog();
TFontDialog* qbBarFontDialog();
// The font-name combo's marks of outline (TrueType) and other fonts,
// 13 x 13.
TBitmap* qbBarTrueTypeFontBitmap();
TBitmap* qbBarNonTrueTypeFontBitmap();
// ---- end of special items' start-up and shared unit state ----

// ---- Static and large-button items ----

enum TqbBarStaticBorderStyle { sbsNone, sbsLowered, sbsRaised, sbsEtched, sbsBump };
// The side of the glyph on which the caption is not: glTop puts the glyph
// above the caption.
enum TqbBarGlyphLayout { glLeft, glRight, glTop, glBottom };

// A passive caption on a toolbar or in a menu: text with an optional glyph,
// a border, blank indents before and after it and a size that can be
// fixed. It reacts to clicks only when allowed and never takes an
// accelerator key from its caption.
class TqbBarStatic : public TqbBarItem {
public:
    // The indexes of the four sizes SetSizeValue and GetSizeValue share.
    static constexpr int siLeftIndent = 1;
    static constexpr int siRightIndent = 2;
    static constexpr int siWidth = 3;
    static constexpr int siHeight = 4;

    explicit TqbBarStatic(TComponent* AOwner);

    TAlignment GetAlignment() const { return FAlignment; }
    bool GetAllowClick() const { return FAllowClick; }
    TqbBarStaticBorderStyle GetBorderStyle() const { return FBorderStyle; }
    int GetHeight() const { return FHeight; }
    int GetLeftIndent() const { return FLeftIndent; }
    int GetRightIndent() const { return FRightIndent; }
    bool GetShowCaption() const { return FShowCaption; }
    int GetWidth() const { return FWidth; }
    // 0 for an index other than the four above.
    int GetSizeValue(int Index) const;

    void SetAlignment(TAlignment Value);
    void SetAllowClick(bool Value) { FAllowClick = Value; }
    // Only a repaint when Width and Height are both fixed.
    void SetBorderStyle(TqbBarStaticBorderStyle Value);
    void SetHeight(int Value) { SetSizeValue(siHeight, Value); }
    void SetLeftIndent(int Value) { SetSizeValue(siLeftIndent, Value); }
    void SetRightIndent(int Value) { SetSizeValue(siRightIndent, Value); }
    void SetShowCaption(bool Value);
    void SetWidth(int Value) { SetSizeValue(siWidth, Value); }
    // Clamped to 0..600 (0: automatic for Width and Height).
    void SetSizeValue(int Index, int Value);

    bool CanClicked() override { return FAllowClick; }
    bool HasAccel(TqbBarItemLink*) override { return false; }

private:
    TAlignment FAlignment = taCenter;
    bool FAllowClick = false;
    TqbBarStaticBorderStyle FBorderStyle = sbsNone;
    int FHeight = 0;
    int FLeftIndent = 0;
    int FRightIndent = 0;
    bool FShowCaption = true;
    int FWidth = 0;
};

class TqbBarStaticControl : public TqbBarItemControl {
public:
    explicit TqbBarStaticControl(TqbBarItemLink* itemLink) : TqbBarItemControl(itemLink) {}

    TqbBarStatic* GetItem() const;
    TqbBarStaticBorderStyle GetBorderStyle() const;
    // 0, 1, 1, 2, 2 pixels by border style.
    int GetBorderWidth() const;
    int GetSizeValue(int Index) const;
    int GetAutoWidth();
    void DrawGlyphAndCaption(HDC DC, TRect R, TqbBarPaintType PaintType, bool Centred);

    void CaptionChanged() override;
    void GlyphChanged() override;
    bool CanClicked() override;
    bool CanSelect() override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

    // Whether the control may be 0 pixels wide without caption and image.
    virtual bool CanHaveZeroSize() { return false; }
    virtual void DrawInterior(HDC DC, TRect R, TqbBarPaintType PaintType);
    virtual TAlignment GetAlignment();
    virtual int GetDefaultHeight();
    virtual int GetDefaultWidth();

protected:
    bool ShowsCaption() const;
    // The bar draws rotated (a vertical toolbar whose bar rotates).
    bool IsVerticalBar() const;
};

// A toolbar button with a large glyph (its own bitmap or an image of the
// manager's large image list), an optional glyph shown under the mouse and
// its caption on one side of the glyph. In a menu it is an ordinary button.
class TqbBarLargeButton : public TqbBarButton {
public:
    explicit TqbBarLargeButton(TComponent* AOwner);
    ~TqbBarLargeButton() override;

    bool GetAutoGrayScale() const { return FAutoGrayScale; }
    TqbBarGlyphLayout GetGlyphLayout() const { return FGlyphLayout; }
    int GetHeight() const { return FHeight; }
    int GetHotImageIndex() const { return FHotImageIndex; }
    TBitmap* GetLargeGlyph() const { return FLargeGlyph.get(); }
    TBitmap* GetHotGlyph() const { return FHotGlyph.get(); }
    int GetLargeImageIndex() const { return FLargeImageIndex; }
    bool GetShowCaption() const { return FShowCaption; }
    int GetWidth() const { return FWidth; }

    void SetAutoGrayScale(bool Value);
    void SetGlyphLayout(TqbBarGlyphLayout Value);
    // A negative value is ignored.
    void SetHeight(int Value);
    void SetHotImageIndex(int Value);
    // Copied; null empties the bitmap.
    void SetLargeGlyph(TBitmap* Value);
    void SetHotGlyph(TBitmap* Value);
    void SetLargeImageIndex(int Value);
    void SetShowCaption(bool Value);
    // A negative value is ignored.
    void SetWidth(int Value);

    // The manager has the list and the index lies inside it.
    bool IsHotImageLinked() const;
    bool IsLargeImageLinked() const;

    // On a toolbar the accelerator works only while the caption shows.
    bool HasAccel(TqbBarItemLink* ItemLink) override;
    void HotGlyphChanged() override;
    void LargeGlyphChanged() override;
    bool UseHotImages() override { return FHotImageIndex >= 0; }
    bool UseLargeImages() override { return FLargeImageIndex >= 0; }
    virtual void GlyphLayoutChanged();
    virtual void HeightChanged();
    virtual void ShowCaptionChanged();
    virtual void WidthChanged();

private:
    template <class F> void ForEachLargeButtonControl(F f);
    bool FAutoGrayScale = true;
    TqbBarGlyphLayout FGlyphLayout = glTop;
    int FHeight = 0;
    int FHotImageIndex = -1;
    std::unique_ptr<TBitmap> FLargeGlyph;
    std::unique_ptr<TBitmap> FHotGlyph;
    int FLargeImageIndex = -1;
    bool FShowCaption = true;
    int FWidth = 0;
};

class TqbBarLargeButtonControl : public TqbBarButtonControl {
public:
    explicit TqbBarLargeButtonControl(TqbBarItemLink* itemLink) : TqbBarButtonControl(itemLink) {}

    TqbBarLargeButton* GetItem() const;
    TBitmap* GetHotGlyph() const;
    TBitmap* GetLargeGlyph() const;
    // The glyph to show: the hot source first when Hot, else the large one
    // first. False when neither gives an image; Images is then the large
    // list if there is one, else the hot list (possibly null).
    bool GetCurrentImage(bool Hot, TBitmap*& Glyph, TCustomImageList*& Images, int& ImageIndex);
    // Width and Height both fixed.
    bool IsSizeAssigned() const;

    int GetHeight() override;
    int GetWidth() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    int ArrowWidth() override;
    int GetDefaultHeight() override;
    int GetDefaultWidth() override;

    virtual void GlyphLayoutChanged();
    virtual void HeightChanged();
    virtual void HotGlyphChanged();
    virtual void LargeGlyphChanged();
    virtual void ShowCaptionChanged();
    virtual void WidthChanged();

private:
    bool ShowsCaption() const;
    bool IsVerticalBar() const;
    // The size of the image GetCurrentImage(Hot) gives: the bitmap's, else
    // the list's image size, else 20 x 20.
    TSize ImageSize(bool Hot);
};
// ---- end of static and large-button items ----

// ---- Colour and font-name combos ----

// The colour combo's standard colours: Black, Maroon, Green, Olive, Navy,
// Purple, Teal, Gray, Silver, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White.
inline constexpr int kqbBarStandardColorCount = 16;
// The standard colour at a list position of the table (clNone outside it).
TColor qbBarStandardColor(int index);
// Whether an entry of that colour shows a swatch: RGB values and the system
// colours 0 to 24 only (clNone, clDefault and the like have no colour).
bool qbBarColorHasSwatch(TColor color);

// Picks one of the sixteen standard colours, the automatic colour (an
// optional first entry) or a custom colour chosen in the colour dialog.
// The list shows a swatch before each name; Color is the colour chosen.
class TqbBarColorCombo : public TqbBarCustomCombo {
public:
    explicit TqbBarColorCombo(TComponent* AOwner);

    TColor GetAutoColor() const { return FAutoColor; }
    void SetAutoColor(TColor Value);
    const AnsiString& GetAutoColorText() const { return FAutoColorText; }
    void SetAutoColorText(const AnsiString& Value);
    TColor GetColor() const { return FColor; }
    // The entry of the colour becomes ItemIndex (-1, the custom entry, for
    // a colour of none); OnChange fires even when the entry stays.
    void SetColor(TColor Value);
    const AnsiString& GetCustomColorText() const { return FCustomColorText; }
    void SetCustomColorText(const AnsiString& Value);
    bool GetShowAutoColor() const { return FShowAutoColor; }
    // The automatic entry comes or goes at position 0; a DropDownCount that
    // had the automatic value (16 or 17) follows it.
    void SetShowAutoColor(bool Value);
    bool GetShowCustomColorButton() const { return FShowCustomColorButton; }
    void SetShowCustomColorButton(bool Value);
    // The colour of the entry the current link's control shows.
    TColor GetCurColor() const;
    void SetCurColor(TColor Value);

    bool IsAutoColorTextStored() const;
    bool IsCustomColorTextStored() const;
    bool IsDropDownCountStored() const;

    // Color outside the list; AutoColor for the automatic entry.
    TColor GetColorByIndex(int Index) const;
    // The automatic entry for exactly AutoColor, else the first standard
    // colour of the same current RGB value (system colours resolved); -1
    // for none.
    int GetIndexOfColor(TColor Value) const;
    void CreateItemsList();
    // What the custom-colour button does before the click: the dialog will
    // open at the colour shown now.
    void PressCustomButton();
    void CancelCustomButton() { FFromButton = false; }
    bool GetFromButton() const { return FFromButton; }
    TColor GetSavedColor() const { return FSavedColor; }

    void DrawItem(int Index, TRect R, TOwnerDrawState State) override;
    void MeasureItem(int Index, int& Height) override;
    void MeasureItemWidth(int Index, int& Width) override;
    void Change() override;
    // OnClick; without a handler (and not ReadOnly) the colour dialog.
    void DoClick() override;

private:
    int EntryCount() const;

    TColor FAutoColor = clWindowText;
    AnsiString FAutoColorText;
    TColor FColor = clBlack;
    AnsiString FCustomColorText;
    TColor FSavedColor = clBlack;
    bool FFromButton = false;
    bool FInternalChange = false;
    bool FShowAutoColor = false;
    bool FShowCustomColorButton = false;
};

// The colour combo's control: with ShowCustomColorButton a small button
// with three dots beside the combo (when the control is more than twice as
// wide as it) opens the colour dialog; so does Ctrl+Return.
class TqbBarColorComboControl : public TqbBarComboControl {
public:
    explicit TqbBarColorComboControl(TqbBarItemLink* itemLink) : TqbBarComboControl(itemLink) {}

    TqbBarColorCombo* GetColorCombo() const;
    // The custom-colour button in the bar window's client coordinates;
    // empty when none is shown.
    const TRect& GetCustomButtonRect() const { return FCustomButtonRect; }

    void PressedChanged() override { Repaint(); }
    bool DrawSelected() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void WndProc(TMessage& Message) override;

private:
    bool CanVisuallyPressed();
    TRect FCustomButtonRect{0, 0, 0, 0};
};

// Lists the installed font families, sorted, each with a mark for outline
// (TrueType) faces; on a bar it takes only names of its list.
class TqbBarFontNameCombo : public TqbBarCustomCombo {
public:
    explicit TqbBarFontNameCombo(TComponent* AOwner);

    // Adds every family of the screen; an entry's object is 1 for an
    // outline face, else 0.
    void LoadFontNames();
    bool IsTrueTypeEntry(int Index) const;

    // While shown, the nearest entry of the list replaces the text; a text
    // that no entry begins with is refused.
    void SetText(const AnsiString& Value) override;
    void DrawItem(int Index, TRect R, TOwnerDrawState State) override;
    void MeasureItemWidth(int Index, int& Width) override;
    // OnClick; without a handler (and not ReadOnly) the font dialog.
    void DoClick() override;
};
// ---- end of colour and font-name combos ----

// ---- Calendar and date navigator ----
#include "platform/rtl/ClockService.h"

class TqbBarDateCombo;
class TAMonthListBox;

enum TqbBarCalendarStyle { cs3D, csFlat, csUltraFlat };

// No date: a day before year 1.
constexpr TDateTime qbNullDate = -700000;

// The whole day a date falls on; a value a hair below midnight counts as
// the next day.
TDateTime qbDateOf(TDateTime Date);
// Year (Part = 1), month (2) or day (3) of a date; -1 for another part or a
// date outside 1 January 1 to 31 December 9999.
int qbGetDatePart(TDateTime Date, int Part);

// The dates, the selection and the mouse selection of a one-month or
// longer calendar; descendants give the layout.
class TqbBarCustomCalendar : public TCustomControl {
public:
    explicit TqbBarCustomCalendar(TComponent* AOwner);
    ~TqbBarCustomCalendar() override;

    TDateTime GetFirstDate() const { return FFirstDate; }
    TqbBarCalendarStyle GetStoredStyle() const { return FStyle; }
    // Re-creates the window of a calendar that has one.
    void SetStyle(TqbBarCalendarStyle Value);

    virtual TqbBarCalendarStyle GetStyle() const { return FStyle; }
    virtual TDateTime GetRealFirstDate() { return FFirstDate; }
    virtual TDateTime GetRealLastDate() { return GetLastDate(); }
    virtual TDateTime GetLastDate() = 0;
    // The earlier of the two ends (a null finish left aside) and the later.
    virtual TDateTime GetSelStart() const;
    virtual TDateTime GetSelFinish() const;
    virtual void SetFirstDate(TDateTime Value);
    virtual void SetSelStart(TDateTime Value);
    virtual void SetSelFinish(TDateTime Value);
    virtual void CheckFirstDate() = 0;
    virtual TDateTime PosToDateTime(TPoint P) = 0;

    bool IsFlat() const { return GetStyle() != cs3D; }
    bool IsUltraFlat() const { return GetStyle() == csUltraFlat; }
    // Moves the selection's finish to the date and repaints.
    void DoInternalSelectPeriod(TDateTime Date);

    // Called with the calendar when the user chose a date.
    TNotifyEvent OnDateTimeChanged;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

    // Ends whatever the mouse began, as a release outside would.
    virtual void CancelAll();
    virtual void DoDateTimeChanged();

    TDateTime FAnchorDate = qbNullDate;
    TDateTime FFirstDate = qbNullDate;
    TDateTime FSelStart = qbNullDate;
    TDateTime FSelFinish = qbNullDate;

private:
    TqbBarCalendarStyle FStyle = csFlat;
};

// The one-month navigator: month caption with arrows and a month list,
// weekday row, 6 x 7 day grid and, in pop-up mode, Today and Clear.
class TqbBarDateNavigator : public TqbBarCustomCalendar {
public:
    explicit TqbBarDateNavigator(TComponent* AOwner);
    ~TqbBarDateNavigator() override;

    TqbBarDateCombo* GetCombo() const { return FCombo; }
    void SetCombo(TqbBarDateCombo* Value) { FCombo = Value; }
    bool GetPopupMode() const { return FPopupMode; }
    void SetPopupMode(bool Value) { FPopupMode = Value; }
    bool GetShowTodayButton() const { return FShowTodayButton; }
    void SetShowTodayButton(bool Value);
    bool GetShowClearButton() const { return FShowClearButton; }
    void SetShowClearButton(bool Value);
    TAMonthListBox* GetMonthList() const { return FMonthList.get(); }
    // The running arrow timer's id (1 left, 2 right), 0 for none.
    UINT_PTR GetArrowTimer() const { return FArrowTimer; }
    bool GetTodayPressed() const { return FTodayPressed; }
    bool GetClearPressed() const { return FClearPressed; }

    // Layout metrics, from the font.
    int GetCellWidth() const { return FColWidth; }
    int GetCellHeight() const { return FRowHeight; }
    int GetSideWidth() const { return FSideWidth; }
    int GetHeaderHeight() const { return FHeaderHeight; }
    int GetDaysOfWeekHeight() const { return FDaysOfWeekHeight; }
    int GetTodayButtonWidth() const { return FTodayButtonWidth; }
    int GetClearButtonWidth() const { return FClearButtonWidth; }
    int GetButtonsOffset() const { return FButtonsOffset; }
    int GetButtonsHeight() const { return FButtonsHeight; }
    int GetButtonsRegionHeight() const { return FButtonsRegionHeight; }

    // Client rectangles of the parts.
    TRect GetHeaderRect();
    TRect GetLeftArrowRect();
    TRect GetRightArrowRect();
    TRect GetMonthNameRect();
    TRect GetDaysRect();
    // Empty when the button is not shown.
    TRect GetTodayButtonRect();
    TRect GetClearButtonRect();

    // The column of a date: 0 is the locale's first day of the week.
    int ColOfDate(TDateTime Date) const;
    void StepToPast();
    void StepToFuture();
    // Ends the arrow timer, the month list and Today and Clear tracking.
    void DeactivateAll();
    bool GetShowButtonsArea() const { return FShowTodayButton || FShowClearButton; }
    int GetNavWidth();
    int GetNavHeight();
    void SetSize();

    TqbBarCalendarStyle GetStyle() const override;
    TDateTime GetRealFirstDate() override;
    TDateTime GetRealLastDate() override;
    TDateTime GetLastDate() override;
    void SetFirstDate(TDateTime Value) override;
    void SetSelFinish(TDateTime Value) override;
    void CheckFirstDate() override;
    TDateTime PosToDateTime(TPoint P) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    void CancelAll() override;
    void DblClick() override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    friend class TAMonthListBox;
    void FontChanged();
    void NCCalcSize(TMessage& Message);
    void NCPaint();
    void Timer(UINT_PTR Id);
    void StopArrowTimer();
    void DrawButton(HDC DC, TRect R, const AnsiString& Caption, bool Pressed);
    void RepaintButton(const TRect& R);

    TqbBarDateCombo* FCombo = nullptr;
    int FColWidth = 0;
    int FSideWidth = 0;
    int FRowHeight = 0;
    int FHeaderHeight = 0;
    int FDaysOfWeekHeight = 0;
    int FTodayButtonWidth = 0;
    int FClearButtonWidth = 0;
    int FButtonsOffset = 0;
    int FButtonsHeight = 0;
    int FButtonsRegionHeight = 0;
    std::unique_ptr<TAMonthListBox> FMonthList;
    UINT_PTR FArrowTimer = 0;
    bool FTodayTracking = false;
    bool FTodayPressed = false;
    bool FClearTracking = false;
    bool FClearPressed = false;
    bool FPopupMode = false;
    bool FShowTodayButton = true;
    bool FShowClearButton = false;
    // The press under way was the second of a double click.
    bool FDoublePress = false;
};

// The month list a press on the navigator's month name opens: seven months
// around the shown one, scrolling while the mouse is held beyond its edges.
class TAMonthListBox : public TCustomControl {
public:
    explicit TAMonthListBox(TqbBarDateNavigator* Navigator);
    ~TAMonthListBox() override;

    TDateTime GetTopDate() const { return FTopDate; }
    void SetTopDate(TDateTime Value);
    int GetItemHeight() const { return FItemHeight; }
    int GetSelectedRow() const { return FSelectedRow; }
    // 1 to 4 scroll up, 6 to 9 down, 0 while none runs.
    UINT_PTR GetTimerId() const { return FTimerId; }
    // The first day of the hovered row's month, else the null date.
    TDateTime GetDate() const;
    // Mouse moves the navigator forwards, in the list's client coordinates.
    void TrackMove(int X, int Y);

protected:
    void CreateParams(TCreateParams& Params) override;
    void Dispatch(TMessage& Message) override;
    void Paint() override;

private:
    void StopTimer();
    void InvalidateRow(int Row);

    TqbBarDateNavigator* FNavigator;
    TDateTime FTopDate = qbNullDate;
    int FItemHeight = 0;
    int FSelectedRow = -1;
    UINT_PTR FTimer = 0;
    UINT_PTR FTimerId = 0;
};
// ---- end of calendar and date navigator ----

// ---- Tree view and tree-view combo ----
#include "platform/gui/ComCtrls.h"

class TqbBarTreeViewCombo;

using TqbBarTreeViewComboCanSelectNodeEvent =
    std::function<void(TqbBarTreeViewCombo* Sender, TTreeNode* Node, bool& CanSelect)>;

// A read-only tree view that is either the tree-view combo's drop-down (in
// pop-up mode: a loose window with the drop-down frame, a size grip and a
// close button) or the tree of its "Select item" dialog. Return, a double
// click on a node (or, without ChooseByDblClick, a release on one) chooses
// the selected node.
class TqbBarTreeView : public TCustomTreeView {
public:
    explicit TqbBarTreeView(TComponent* AOwner);
    // The nodes go before the base, each telling the combo as it goes.
    ~TqbBarTreeView() override;

    TqbBarTreeViewCombo* GetCombo() const { return FCombo; }
    void SetCombo(TqbBarTreeViewCombo* Value) { FCombo = Value; }
    bool GetPopupMode() const { return FPopupMode; }
    void SetPopupMode(bool Value) { FPopupMode = Value; }
    TqbCorner GetCorner() const { return FCorner; }
    // Screen rectangles of the frame's close button and size grip, as last
    // painted; empty without the strip.
    const TRect& GetCloseButtonRect() const { return FCloseButtonRect; }
    const TRect& GetGripRect() const { return FGripRect; }
    bool GetCloseButtonPressed() const { return FCloseButtonIsTracking; }
    bool GetMouseAboveCloseButton() const { return FMouseAboveCloseButton; }

    // The first node in tree order whose text equals S ignoring case; null
    // when none.
    TTreeNode* FindNode(const AnsiString& S) const;
    // Chooses the selected node when the combo agrees: the drop-down closes
    // with the menus and the combo takes the node; the dialog closes with OK.
    void SaveAndHide();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void Change(TTreeNode* node) override;
    void DblClick() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void WMNCHitTest(TMessage& message);
    void WMNCLButtonDown(TMessage& message);
    // The release that ends the close button's press.
    void WMLButtonUp(bool overCloseButton);
    void RepaintFrame();
    // Whether a client point lies on a node's icon, label or state icon.
    bool IsOnNode(int x, int y);

    TRect FCloseButtonRect{0, 0, 0, 0};
    TRect FGripRect{0, 0, 0, 0};
    bool FCloseButtonIsTracking = false;
    TqbBarTreeViewCombo* FCombo = nullptr;
    TqbCorner FCorner = coBottomRight;
    bool FMouseAboveCloseButton = false;
    bool FPopupMode = false;
    // The window being made pushes the image lists it already had.
    bool FCreating = false;
};

// The combo whose drop-down is a tree: choosing a node sets the text to the
// node's and remembers the node; a click on the item opens the "Select
// item" dialog with a copy of the tree.
class TqbBarTreeViewCombo : public TCustomqbBarCombo {
public:
    explicit TqbBarTreeViewCombo(TComponent* AOwner);
    ~TqbBarTreeViewCombo() override;

    bool GetAllowResizing() const { return FAllowResizing; }
    void SetAllowResizing(bool Value) { FAllowResizing = Value; }
    bool GetChooseByDblClick() const { return FChooseByDblClick; }
    void SetChooseByDblClick(bool Value) { FChooseByDblClick = Value; }
    bool GetFullExpand() const { return FFullExpand; }
    void SetFullExpand(bool Value) { FFullExpand = Value; }
    bool GetShowImageInEdit() const { return FShowImageInEdit; }
    // A change re-lays out the bars when an image list is assigned.
    void SetShowImageInEdit(bool Value);
    TTreeNode* GetSelectedNode() const { return FSelectedNode; }
    // Stores the node and tells the item (DoSelectedNodeChanged).
    void SetSelectedNode(TTreeNode* Value);
    // The drop-down tree; null once it has gone.
    TqbBarTreeView* GetTreeView() const { return FTreeView; }

    // The properties the drop-down tree keeps. Sizes below 100 become 100.
    int GetDropDownHeight() const;
    void SetDropDownHeight(int Value);
    int GetDropDownWidth() const;
    void SetDropDownWidth(int Value);
    TCustomImageList* GetImages() const;
    void SetImages(TCustomImageList* Value);
    int GetIndent() const;
    void SetIndent(int Value);
    TTreeNodes* GetItems() const;
    // Assigns the nodes.
    void SetItems(TTreeNodes* Value);
    bool GetShowButtons() const;
    void SetShowButtons(bool Value);
    bool GetShowLines() const;
    void SetShowLines(bool Value);
    bool GetShowRoot() const;
    void SetShowRoot(bool Value);
    TSortType GetSortType() const;
    void SetSortType(TSortType Value);
    TCustomImageList* GetStateImages() const;
    void SetStateImages(TCustomImageList* Value);
    // The tree's events.
    void SetOnChanging(TTVChangingEvent Value);
    void SetOnCollapsed(TTVExpandedEvent Value);
    void SetOnCollapsing(TTVCollapsingEvent Value);
    void SetOnCompare(TTVCompareEvent Value);
    void SetOnExpanded(TTVExpandedEvent Value);
    void SetOnExpanding(TTVExpandingEvent Value);
    void SetOnGetImageIndex(TTVExpandedEvent Value);
    void SetOnGetSelectedIndex(TTVExpandedEvent Value);
    void SetOnTreeViewChange(TTVChangedEvent Value);

    // True, or what OnCanSelectNode makes of it for the node.
    bool DoCanSelectNode(TTreeNode* Node);
    // ShowImageInEdit with Images or StateImages assigned.
    bool HasImageInEdit() const;
    // The dialog's layout at its client size (its OnResize).
    void FormSize(TObject* Sender);
    // The dialog's tree while the dialog shows; null otherwise.
    TqbBarTreeView* GetDialogTreeView() const { return FDialogTreeView; }
    TForm* GetDialogForm() const { return FDialogForm; }

    void Loaded() override;
    void SetText(const AnsiString& Value) override;
    void DrawInterior(TCanvas* Canvas, TRect R, TqbBarItemLink* ItemLink) override;
    bool CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) override;
    HWND GetDropDownWindow() override;
    void AfterDropDown() override;
    void DropDown(int X, int Y) override;
    void DoClick() override;
    virtual void DoSelectedNodeChanged();

    TqbBarTreeViewComboCanSelectNodeEvent OnCanSelectNode;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TqbBarTreeView;
    // The drop-down tree's node at the place of a node of the dialog's tree.
    TTreeNode* DropDownNodeOf(TTreeNode* DialogNode) const;
    // The dialog's choice: the drop-down tree's node at its place.
    void ChooseDialogNode(TTreeNode* DialogNode);

    bool FAllowResizing = true;
    TButton* FDialogOK = nullptr;
    TButton* FDialogCancel = nullptr;
    bool FChooseByDblClick = true;
    TForm* FDialogForm = nullptr;
    TqbBarTreeView* FDialogTreeView = nullptr;
    TqbBarTreeView* FTreeView = nullptr;
    bool FFullExpand = false;
    AnsiString FLoadedText;
    TTreeNode* FSelectedNode = nullptr;
    bool FShowImageInEdit = true;
    bool FChanging = false;
};

// The tree-view combo's control: room for the chosen node's image in the
// edit part, and the tree's selection following the item when focused.
class TqbBarTreeViewComboControl : public TCustomqbBarComboControl {
public:
    explicit TqbBarTreeViewComboControl(TqbBarItemLink* itemLink)
        : TCustomqbBarComboControl(itemLink) {}

    TqbBarTreeViewCombo* GetItem() const;

    int GetHeight() override;
    void SetFocused(bool Value) override;
};
// ---- end of tree view and tree-view combo ----

// ---- Date combo ----

// "ddd " and the locale's short date; empty for the null date and for a
// date outside 1 January 100 to 31 December 9999, whose text would not
// read back.
AnsiString qbGetDateText(TDateTime Date);
// The date a text names: a leading short or long day name and its blank
// are dropped, "." reads as a blank; the null date when it names none.
TDateTime qbGetDateOfText(const AnsiString& Text);

// The combo whose text is a date: a navigator drops down, the button
// opens the "Select the date" dialog.
class TqbBarDateCombo : public TCustomqbBarCombo {
public:
    explicit TqbBarDateCombo(TComponent* AOwner);
    ~TqbBarDateCombo() override;

    TDateTime GetDate() const;
    void SetDate(TDateTime Value);
    TDateTime GetCurDate() const;
    void SetCurDate(TDateTime Value);
    bool GetShowTodayButton() const { return FShowTodayButton; }
    void SetShowTodayButton(bool Value) { FShowTodayButton = Value; }
    bool GetShowClearButton() const { return FShowClearButton; }
    void SetShowClearButton(bool Value) { FShowClearButton = Value; }
    TqbBarDateNavigator* GetDateNavigator() const { return FDateNavigator.get(); }
    // While the dialog is open: its form, edit and navigator.
    TForm* GetDialogForm() const { return FForm; }
    TEdit* GetDialogEdit() const { return FDateEdit; }
    TqbBarDateNavigator* GetDialogNavigator() const { return FDialogNavigator; }

    void SetText(const AnsiString& Value) override;
    bool CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) override;
    HWND GetDropDownWindow() override;
    void CloseUp() override;
    void DropDown(int X, int Y) override;
    void DoClick() override;

    // The drop-down navigator's choice.
    void DateChanged(TObject* Sender);
    // The dialog's navigator, its Today and Clear buttons and its edit.
    void DialogDateChanged(TObject* Sender);
    void DialogClick(TObject* Sender);
    void DialogDateEditChange(TObject* Sender);

private:
    std::unique_ptr<TqbBarDateNavigator> FDateNavigator;
    TqbBarDateNavigator* FDialogNavigator = nullptr;
    TEdit* FDateEdit = nullptr;
    TForm* FForm = nullptr;
    bool FShowTodayButton = true;
    bool FShowClearButton = true;
};

// The date combo's control: '+' and '-' step its date by a day.
class TqbBarDateComboControl : public TCustomqbBarComboControl {
public:
    explicit TqbBarDateComboControl(TqbBarItemLink* itemLink)
        : TCustomqbBarComboControl(itemLink) {}

    TqbBarDateCombo* GetItem() const;
    TDateTime GetDate();
    void SetDate(TDateTime Value);

    void WndProc(TMessage& Message) override;
};
// ---- end of date combo ----

// ---- Image combo, toolbars-list and spin-edit items ----
#include "platform/rtl/Filer.h"

// A string combo whose entries carry an image of an image list. The image
// index of entry i lives in the object slot of Items as the index plus 1,
// so an empty slot is index -1.
class TqbBarImageCombo : public TqbBarCustomCombo {
public:
    explicit TqbBarImageCombo(TComponent* AOwner);
    ~TqbBarImageCombo() override;

    TCustomImageList* GetImages() const { return FImages; }
    // Follows the list's changes and its going; repaints the controls.
    void SetImages(TCustomImageList* Value);
    bool GetShowText() const { return FShowText; }
    void SetShowText(bool Value);
    // -1 for an entry without an image; an index outside Items is
    // EListError, as the strings' own index is.
    int GetImageIndexes(int Index) const;
    void SetImageIndexes(int Index, int Value);
    // Open only while the selection dialog shows.
    TForm* GetDialogForm() const { return FForm; }
    TListBox* GetDialogListBox() const { return FListBox; }

    // The "ImageIndexes" property: one integer per entry of Items, in order.
    // Reading takes the whole list: values past the last entry are dropped
    // and entries without a value get -1.
    void ReadImageIndexes(TReader& Reader);
    void WriteImageIndexes(TWriter& Writer);

    // Repaints the bars that show the item's controls.
    virtual void ImagesChanged();
    void DrawItem(int Index, TRect R, TOwnerDrawState State) override;
    TCanvas* GetCanvas() override;
    void MeasureItem(int Index, int& Height) override;
    void MeasureItemWidth(int Index, int& Width) override;
    // After the item's click, without an OnClick and unless read-only: the
    // modal selection dialog.
    void DoClick() override;

protected:
    void DefineProperties(TFiler* Filer) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ImageListChange(TObject* Sender);
    void ShowSelectionDialog();

    TListBox* FListBox = nullptr;
    TForm* FForm = nullptr;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    TCustomImageList* FImages = nullptr;
    bool FShowText = true;
    // The dialog's list box draws and measures on its own canvas.
    TCanvas* FDialogCanvas = nullptr;
};

class TqbBarImageComboControl : public TqbBarComboControl {
public:
    explicit TqbBarImageComboControl(TqbBarItemLink* itemLink) : TqbBarComboControl(itemLink) {}

    TqbBarImageCombo* GetImageCombo() const;
    // Tall enough for the images on a horizontal bar.
    int GetHeight() override;
    virtual void ImagesChanged();
};

// A sub-item whose menu lists the manager's toolbars, each checked while
// visible.
class TqbBarToolbarsListItem : public TCustomqbBarSubItem {
public:
    explicit TqbBarToolbarsListItem(TComponent* AOwner) : TCustomqbBarSubItem(AOwner) {}
};

class TqbBarToolbarsListItemControl : public TqbBarSubItemControl {
public:
    explicit TqbBarToolbarsListItemControl(TqbBarItemLink* itemLink)
        : TqbBarSubItemControl(itemLink) {}

    // Nothing while the manager customises.
    void CreateSubMenuControl() override;
};

enum TqbBarSpinEditButton { sbNone, sbUp, sbDown };
enum TqbBarSpinEditPrefixPlace { ppStart, ppEnd };
enum TqbBarSpinEditValueType { svtInteger, svtFloat };

class TqbBarSpinEdit;
class TqbBarSpinEditControl;
using TqbBarSpinEditButtonClickEvent =
    std::function<void(TqbBarSpinEdit* Sender, TqbBarSpinEditButton Button)>;

// An edit item for a number, with two arrow buttons that step it. The
// value is the item's text and the current value the editor's text, both
// read anew on every access; integers are 64-bit, the bounds and the step
// extended precision.
class TqbBarSpinEdit : public TqbBarEdit {
public:
    explicit TqbBarSpinEdit(TComponent* AOwner);

    long double GetIncrement() const { return FIncrement; }
    void SetIncrement(long double Value);
    long double GetMaxValue() const { return FMaxValue; }
    void SetMaxValue(long double Value);
    long double GetMinValue() const { return FMinValue; }
    void SetMinValue(long double Value);
    const AnsiString& GetPrefix() const { return FPrefix; }
    void SetPrefix(const AnsiString& Value);
    TqbBarSpinEditPrefixPlace GetPrefixPlace() const { return FPrefixPlace; }
    void SetPrefixPlace(TqbBarSpinEditPrefixPlace Value);
    TqbBarSpinEditValueType GetValueType() const { return FValueType; }
    void SetValueType(TqbBarSpinEditValueType Value);

    long double GetValue() const;
    // Values that are not finite are ignored.
    void SetValue(long double Value);
    long double GetCurValue() const;
    void SetCurValue(long double Value);
    int64_t GetIntValue() const;
    void SetIntValue(int64_t Value) { SetValue(static_cast<long double>(Value)); }
    int64_t GetIntCurValue() const;
    void SetIntCurValue(int64_t Value) { SetCurValue(static_cast<long double>(Value)); }

    bool IsIncrementStored() const { return FIncrement != 1; }
    bool IsMaxValueStored() const { return FMaxValue != 0; }
    bool IsMinValueStored() const { return FMinValue != 0; }
    bool IsValueStored() const { return GetValue() != 0; }

    // Up or down by Increment on the current value, then OnButtonClick.
    void DoButtonClick(TqbBarSpinEditButton Button);
    // The prefix removed, read by the value type; MinValue when that fails.
    long double TextToValue(const AnsiString& S) const;
    AnsiString ValueToText(long double Value) const;
    AnsiString AddPrefix(const AnsiString& S) const;
    AnsiString RemovePrefix(const AnsiString& S) const;
    long double PrepareValue(long double Value) const;
    // Whether MinValue and MaxValue bound the value (not both 0).
    bool CheckRange() const;
    long double GetCheckedValue(long double Value) const;

    // A text that does not read as a number is refused; any other is
    // stored in its canonical form, inside the range.
    void SetText(const AnsiString& Value) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void KeyUp(WORD& Key, TShiftState Shift) override;

    TqbBarSpinEditButtonClickEvent OnButtonClick;

private:
    // The focused link's control, if it is a spin control.
    TqbBarSpinEditControl* FocusedSpinControl() const;

    long double FIncrement = 1;
    long double FMaxValue = 0;
    long double FMinValue = 0;
    AnsiString FPrefix;
    TqbBarSpinEditPrefixPlace FPrefixPlace = ppEnd;
    TqbBarSpinEditValueType FValueType = svtInteger;
};

// The spin edit's control: the edit part narrowed by the two arrow
// buttons, and the buttons' mouse auto-repeat (a first step at once, the
// second after the double-click time less 100 ms, then every 100 ms while
// the mouse stays on the button).
class TqbBarSpinEditControl : public TqbBarEditControl {
public:
    explicit TqbBarSpinEditControl(TqbBarItemLink* itemLink) : TqbBarEditControl(itemLink) {}
    ~TqbBarSpinEditControl() override;

    TqbBarSpinEdit* GetSpinEdit() const;
    TqbBarSpinEditButton GetActiveButton() const { return FActiveButton; }
    bool GetButtonPressed() const { return FButtonPressed; }
    // In the bar window's client coordinates; empty without buttons.
    const TRect& GetButtonsRect() const { return FButtonsRect; }
    // 0 when no repeat timer runs.
    UINT_PTR GetTimerID() const { return FTimerID; }

    // P in the editor window's coordinates.
    TqbBarSpinEditButton ButtonFromPoint(POINT P);
    // Stores B; the pressed flag follows (B is not sbNone).
    void SetActiveButton(TqbBarSpinEditButton B);
    void SetButtonPressed(bool B);
    // Ends a mouse repeat: capture, active button and timer.
    void BreakProcess();

    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void WndProc(TMessage& Message) override;

private:
    void StartTimer(UINT_PTR id, UINT interval);
    void StopTimer();

    TqbBarSpinEditButton FActiveButton = sbNone;
    bool FButtonPressed = false;
    TRect FButtonsRect{0, 0, 0, 0};
    UINT_PTR FTimerID = 0;
};
// ---- end of image combo, toolbars-list and spin-edit items ----

// ---- Control container, progress, recently-used list, in-place sub-item ----

// Places an ordinary window control of the form on the bars: the control
// moves onto a borderless place the item owns, and the place onto the bar
// window of the link that shows it.
class TqbBarControlContainerItem : public TqbBarItem {
public:
    explicit TqbBarControlContainerItem(TComponent* AOwner);
    ~TqbBarControlContainerItem() override;

    TControl* GetControl() const { return FControl; }
    // Exception when another container item of the manager holds Value;
    // the item keeps its old control then.
    void SetControl(TControl* Value);
    TCustomForm* GetPlace() const { return FPlace; }
    // Whether another container item of the manager holds AControl.
    bool IsControlAssigned(TControl* AControl) const;

    void SetName(const AnsiString& NewName) override;
    bool CanClicked() override { return false; }
    bool GetHidden() override { return true; }
    bool HasAccel(TqbBarItemLink* ItemLink) override;
    void HideControl(TqbBarItemControl* AControl) override;
    bool NeedToBeHidden() override { return true; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TqbBarControlContainerControl;
    void ControlWndProc(TMessage& Message);
    // The item control placing the control right now, if any.
    TqbBarItemControl* GetInPlaceControl() const;

    TControl* FControl = nullptr;
    TCustomForm* FPlace = nullptr; // owned
    TWndMethod FSavedWindowProc;
};

class TqbBarControlContainerControl : public TqbBarItemControl {
public:
    explicit TqbBarControlContainerControl(TqbBarItemLink* itemLink)
        : TqbBarItemControl(itemLink) {}
    ~TqbBarControlContainerControl() override;

    TqbBarControlContainerItem* GetItem() const;
    bool GetPlacing() const { return FPlacing; }
    // A control is assigned, the link is not in the quick-customisation
    // list and the manager is not designing.
    bool ShowsControl();
    // A control is assigned and the place sits in this bar window.
    bool IsShowingControl();

    void BeforeDestroyParentHandle() override;
    bool CanClicked() override;
    bool CanSelect() override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override;
    bool NeedCaptureMouse() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

private:
    bool InQuickList() const;
    void PlaceControl();
    bool FPlacing = false;
};

// A static item with a progress bar after its glyph and caption: Position
// between Min and Max, filled smoothly or in blocks.
class TqbBarProgressItem : public TqbBarStatic {
public:
    explicit TqbBarProgressItem(TComponent* AOwner);

    int GetMax() const { return FMax; }
    int GetMin() const { return FMin; }
    int GetPosition() const { return FPosition; }
    bool GetSmooth() const { return FSmooth; }
    int GetStep() const { return FStep; }
    // Min follows a smaller Max down.
    void SetMax(int Value);
    // Max follows a larger Min up.
    void SetMin(int Value);
    // Clamped to Min..Max.
    void SetPosition(int Value);
    void SetSmooth(bool Value);
    void SetStep(int Value) { FStep = Value; }
    void StepBy(int Delta);
    // Position + Step, wrapping past Max to the excess and below Min by the
    // range, then clamped.
    void StepIt();

private:
    void SetParams(int AMin, int AMax);
    void UpdateBar();
    int FMax = 100;
    int FMin = 0;
    int FPosition = 0;
    bool FSmooth = false;
    int FStep = 10;
};

class TqbBarProgressControl : public TqbBarStaticControl {
public:
    explicit TqbBarProgressControl(TqbBarItemLink* itemLink) : TqbBarStaticControl(itemLink) {}

    TqbBarProgressItem* GetItem() const;
    // The bar's length and thickness and its rectangle in the bar window.
    int BarWidth();
    int BarHeight();
    TRect BarRect();

    bool CanHaveZeroSize() override { return true; }
    void DrawInterior(HDC DC, TRect R, TqbBarPaintType PaintType) override;
    TAlignment GetAlignment() override { return taLeftJustify; }
    int GetDefaultWidth() override;
    virtual HBRUSH BarBrush();
};

// A list item keeping the most recently used texts (typically file names)
// first; display texts of long paths are shortened with an ellipsis.
class TqbBarMRUListItem : public TqbBarListItem {
public:
    explicit TqbBarMRUListItem(TComponent* AOwner);

    int GetMaxItemCount() const { return FMaxItemCount; }
    // Negative values store 0 (no limit); the list is trimmed.
    void SetMaxItemCount(int Value);
    bool GetRemoveItemOnClick() const { return FRemoveItemOnClick; }
    void SetRemoveItemOnClick(bool Value) { FRemoveItemOnClick = Value; }

    // Moves the entry with text S (else with object AObject) to the front,
    // or inserts S with AObject there and trims the list.
    void AddItem(const AnsiString& S, TObject* AObject);
    // Deletes the entry with text S, or with an empty S the one with
    // object AObject.
    void RemoveItem(const AnsiString& S, TObject* AObject);

    void DirectClick() override;
    AnsiString GetDisplayText(const AnsiString& S) override;

private:
    void CheckItemCount();
    int FMaxItemCount = 5;
    bool FRemoveItemOnClick = false;
};

class TqbBarInPlaceSubItem;
using TqbBarInPlaceSubItemEvent =
    std::function<void(TqbBarInPlaceSubItem* Sender, TqbBarItemLink* Link)>;

// A container that, in a menu, lists its own links in place under a
// header line that expands and collapses them; on a toolbar it drops down
// as a sub-item.
class TqbBarInPlaceSubItem : public TqbBarContainerItem {
public:
    explicit TqbBarInPlaceSubItem(TComponent* AOwner) : TqbBarContainerItem(AOwner) {}

    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    bool GetKeepBeginGroupWhileExpanded() const { return FKeepBeginGroupWhileExpanded; }
    void SetKeepBeginGroupWhileExpanded(bool Value) { FKeepBeginGroupWhileExpanded = Value; }

    void AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index, bool FireGetData,
                            TqbBarItemLink* ContainerLink) override;
    void DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) override;
    bool HideWhenRun() override { return false; }
    virtual void DoAfterExpand(TqbBarItemLink* Link);
    virtual void DoBeforeCollapse(TqbBarItemLink* Link);

    TqbBarInPlaceSubItemEvent OnAfterExpand;
    TqbBarInPlaceSubItemEvent OnBeforeCollapse;

private:
    void SetBeginGroupAfter(TqbBarItemLink* Link, bool Value);
    bool FExpanded = false;
    bool FChanging = false;
    bool FKeepBeginGroupWhileExpanded = false;
};

class TqbBarInPlaceSubItemControl : public TqbBarContainerItemControl {
public:
    explicit TqbBarInPlaceSubItemControl(TqbBarItemLink* itemLink)
        : TqbBarContainerItemControl(itemLink) {}

    TqbBarInPlaceSubItem* GetItem() const;

    void ControlClick(bool byMouse) override;
    void KeyDown(WORD key) override;
    bool WantsKey(WORD key) override;
    bool IsExpandable() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    int GetDefaultHeight() override;
    int GetDefaultWidth() override;
    bool HasSubMenu() override;
    void DblClick() override;
};
// ---- end of control container, progress, recently-used list, in-place sub-item ----
