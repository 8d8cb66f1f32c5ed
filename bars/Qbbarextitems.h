#pragma once
// The toolbar library's special items: static and large-button items,
// colour and font-name combos, the calendar and date navigator, the tree
// view and tree-view combo, the date combo, the image combo, the
// toolbars-list and spin-edit items, the control container, progress,
// recently-used-list and in-place sub-item items, and the start-up that
// registers their classes. One public header; the sources split it by
// topic behind Qbbarextitems_p.h.

#include "bars/Qbbar.h"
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
// ---- end of calendar and date navigator ----

// ---- Tree view and tree-view combo ----
// ---- end of tree view and tree-view combo ----

// ---- Date combo ----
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
