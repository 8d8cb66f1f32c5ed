// The colour combo (sixteen standard colours, an optional automatic entry,
// a custom colour from the colour dialog, and its control's custom-colour
// button) and the font-name combo (the installed families, each with a mark
// for scalable outline faces, and only names of its list accepted).

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"

#include <algorithm>
#include <cstdint>

namespace {

// The standard colours in list order; their names are texts 39400 on.
constexpr TColor kStandardColors[kqbBarStandardColorCount] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// The width of an entry's colour swatch.
constexpr int kSwatchWidth = 30;
// The highest system colour a swatch shows.
constexpr int kLastSwatchSystemColor = 24;

// The string resources are named by their decimal id, so 39416 is looked up as the text "39416".
AnsiString ResourceText(int id) {
    return LoadResourceString(AnsiString(std::to_string(id).c_str()));
}

// Works on its own copy, so the caller's rectangle stays as it was. Shrinking (0, 0, 30, 16) by 1
// gives (1, 1, 29, 15); nothing stops the edges from crossing when the rectangle is smaller than
// twice the amount.
TRect Shrunk(TRect r, int by) {
    r.Left += by;
    r.Top += by;
    r.Right -= by;
    r.Bottom -= by;
    return r;
}

// Lowers an item's flag however the guarded code leaves, so that an
// exception from an event handler never leaves it set; an item that a
// handler freed is left alone.
class FlagLowered {
public:
    // Taking the guard does not touch the flag; its value changes when the guard is destroyed. The
    // flag must be a member of the owner, because the owner's life decides whether the reference
    // may still be written.
    FlagLowered(const void* owner, bool& flag) : owner_(owner), flag_(flag) {}
    ~FlagLowered() {
        // The flag lives inside the owner, so once the owner is freed the reference points into
        // released memory and must not be written.
        if (owner_.Alive()) {
            flag_ = false;
        }
    }
    // A copy would lower the flag as soon as the first of the two guards died, while the other
    // still counts on it.
    FlagLowered(const FlagLowered&) = delete;
    FlagLowered& operator=(const FlagLowered&) = delete;

private:
    TqbLifeToken owner_;
    bool& flag_;
};

// Raises the flag for the life of the guard.
class FlagRaised : public FlagLowered {
public:
    // The base part is built first and the flag raised after it; the base destructor does the
    // lowering. It lowers to false rather than to an earlier value, so two nested guards on one
    // flag would end with the inner one.
    FlagRaised(const void* owner, bool& flag) : FlagLowered(owner, flag) { flag = true; }
};

// A non-null value that serves purely as a mark in the object slot of a font entry. It points to
// no object and must never be dereferenced; IsTrueTypeEntry just compares the slot with null.
TObject* const kTrueTypeMark = reinterpret_cast<TObject*>(static_cast<intptr_t>(1));

// Callback for EnumFontFamiliesExA, run for the fonts it reports while LoadFontNames waits. lParam
// carries the string list that receives the names.
int AddFontFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD fontType, intptr_t lParam) {
    auto* items = reinterpret_cast<TStrings*>(lParam);
    // The face name ends at its zero or at the end of its array.
    const char* face = font->lfFaceName;
    size_t length = 0;
    while (length < sizeof(font->lfFaceName) && face[length] != '\0') {
        ++length;
    }
    // The whole type value is compared, so an entry gets the mark only when it is exactly
    // TRUETYPE_FONTTYPE; all others carry null.
    items->AddObject(AnsiString(std::string(face, length).c_str()),
                     fontType == TRUETYPE_FONTTYPE ? kTrueTypeMark : nullptr);
    // A nonzero result asks for the next font; zero would end the enumeration early.
    return 1;
}

} // namespace

// Accepts two forms: a plain RGB value with a zero top byte, and a system colour with the top bit
// set and an index up to 24. So 0x00FF0000 and 0x80000018 have a swatch, while 0x80000019 and
// 0x1FFFFFFF have none.
bool qbBarColorHasSwatch(TColor color) {
    const uint32_t value = static_cast<uint32_t>(color);
    if ((value & 0xFF000000u) == 0) {
        return true;
    }
    return (value & 0x80000000u) != 0 && (value & 0x7FFFFFFFu) <= kLastSwatchSystemColor;
}

// Index 9 gives 0x0000FF, which is red because the low byte holds the red part. An index outside
// the table gives clNone instead of reading past its end.
TColor qbBarStandardColor(int index) {
    return index >= 0 && index < kqbBarStandardColorCount ? kStandardColors[index] : clNone;
}

// ---------------------------------------------------------------------------
// The colour combo

TqbBarColorCombo::TqbBarColorCombo(TComponent* AOwner) : TqbBarCustomCombo(AOwner) {
    FAutoColorText = ResourceText(39416);
    FCustomColorText = ResourceText(39417);
    // Sixteen rows fit the standard colours without the automatic entry, the count
    // IsDropDownCountStored treats as the default in that state.
    SetDropDownCount(16);
    TBitmap glyph;
    if (LoadResourceBitmap("QBBARCOLORCOMBO", &glyph)) {
        SetGlyph(&glyph);
    }
    // The list has to be filled before an entry is selected, since the index refers to its rows.
    CreateItemsList();
    SetItemIndex(0);
    SetShowEditor(false);
}

// The text counts as changed when it differs from the resource text the constructor started with,
// so an untouched caption follows the resource rather than a stored copy.
bool TqbBarColorCombo::IsAutoColorTextStored() const {
    return FAutoColorText != ResourceText(39416);
}

bool TqbBarColorCombo::IsCustomColorTextStored() const {
    return FCustomColorText != ResourceText(39417);
}

// The default moves with the automatic entry: 16 without it and 17 with it. SetShowAutoColor keeps
// an untouched count in step with this rule.
bool TqbBarColorCombo::IsDropDownCountStored() const {
    return GetDropDownCount() != kqbBarStandardColorCount + (FShowAutoColor ? 1 : 0);
}

int TqbBarColorCombo::EntryCount() const {
    return kqbBarStandardColorCount + (FShowAutoColor ? 1 : 0);
}

// Maps a list row to its colour. With the automatic entry shown, row 0 is FAutoColor, row 1 is the
// first standard colour and row 16 the last. A row outside the list, above all -1 for a custom
// colour, gives FColor.
TColor TqbBarColorCombo::GetColorByIndex(int Index) const {
    if (Index < 0 || Index >= EntryCount()) {
        return FColor;
    }
    if (FShowAutoColor) {
        if (Index == 0) {
            return FAutoColor;
        }
        // The automatic entry takes row 0, so the standard colours sit one row lower than in the
        // table.
        --Index;
    }
    return kStandardColors[Index];
}

// The reverse of GetColorByIndex. The automatic colour is tested first and by exact value, so it
// wins over a standard entry of the same colour. 0x000080 gives 1, or 2 with the automatic entry
// shown; -1 means a custom colour.
int TqbBarColorCombo::GetIndexOfColor(TColor Value) const {
    if (FShowAutoColor && Value == FAutoColor) {
        return 0;
    }
    // Both sides are resolved to RGB, so a system colour that currently looks like a standard one
    // selects that entry.
    const COLORREF wanted = ColorToRGB(Value);
    for (int i = 0; i < kqbBarStandardColorCount; ++i) {
        if (ColorToRGB(kStandardColors[i]) == wanted) {
            return i + (FShowAutoColor ? 1 : 0);
        }
    }
    return -1;
}

TColor TqbBarColorCombo::GetCurColor() const {
    return GetColorByIndex(GetCurItemIndex());
}

// Moves the current index only and leaves FColor alone. A colour outside the list leads to index
// -1, the custom entry.
void TqbBarColorCombo::SetCurColor(TColor Value) {
    if (Value != GetCurColor()) {
        SetCurItemIndex(GetIndexOfColor(Value));
    }
}

void TqbBarColorCombo::SetColor(TColor Value) {
    if (Value == FColor) {
        return;
    }
    FColor = Value;
    // FColor is already final here. Without the flag, Change would read it back from the selected
    // row, and a system colour that resolves to black would turn into plain 0x000000.
    const FlagRaised internal(this, FInternalChange);
    const int index = GetIndexOfColor(Value);
    // Two custom colours in a row both map to -1, so the index cannot show that the colour
    // changed; the redraw and the notification are started directly.
    if (index == GetItemIndex()) {
        Update();
        Change();
    } else {
        SetItemIndex(index);
    }
}

void TqbBarColorCombo::SetAutoColor(TColor Value) {
    if (Value == FAutoColor) {
        return;
    }
    FAutoColor = Value;
    // While the entry is hidden the colour is merely remembered; no row depends on it.
    if (!FShowAutoColor) {
        return;
    }
    {
        const FlagRaised internal(this, FInternalChange);
        // The new automatic colour may now equal FColor, or may have stopped doing so, and then
        // the selected row moves. The raised flag keeps FColor itself unchanged through that move.
        SetItemIndex(GetIndexOfColor(FColor));
    }
    Update();
}

void TqbBarColorCombo::SetAutoColorText(const AnsiString& Value) {
    if (Value == FAutoColorText) {
        return;
    }
    FAutoColorText = Value;
    if (FShowAutoColor) {
        // Row 0 is the automatic entry exactly while FShowAutoColor is set, so the text is
        // replaced there and nowhere else.
        GetItems()->Put(0, Value);
        Update();
    }
}

void TqbBarColorCombo::SetCustomColorText(const AnsiString& Value) {
    if (Value != FCustomColorText) {
        FCustomColorText = Value;
        // The custom caption is not a list row. DrawItem reads it for index -1, which makes a
        // redraw enough.
        Update();
    }
}

void TqbBarColorCombo::SetShowCustomColorButton(bool Value) {
    if (Value != FShowCustomColorButton) {
        FShowCustomColorButton = Value;
        Update();
    }
}

void TqbBarColorCombo::SetShowAutoColor(bool Value) {
    if (Value == FShowAutoColor) {
        return;
    }
    // The flag changes before the list does, because EntryCount and GetIndexOfColor below already
    // have to count with the new layout.
    FShowAutoColor = Value;
    {
        const FlagRaised internal(this, FInternalChange);
        if (Value) {
            GetItems()->Insert(0, FAutoColorText);
        } else {
            GetItems()->Delete(0);
        }
        // A count the user chose stays; the automatic one follows the entry.
        const int oldAutomatic = kqbBarStandardColorCount + (Value ? 0 : 1);
        // When the entry is switched on, a count of 16 becomes 17, while a count of 12 stays 12.
        if (GetDropDownCount() == oldAutomatic) {
            SetDropDownCount(EntryCount());
        }
        // Adding or removing row 0 shifts the standard colours by one, so the row of the unchanged
        // FColor is looked up again.
        SetItemIndex(GetIndexOfColor(FColor));
    }
    Update();
}

// Row order must match GetColorByIndex: the automatic entry first if shown, then the standard
// colours in table order.
void TqbBarColorCombo::CreateItemsList() {
    TStrings* items = GetItems();
    items->BeginUpdate();
    try {
        items->Clear();
        if (FShowAutoColor) {
            items->Add(FAutoColorText);
        }
        for (int i = 0; i < kqbBarStandardColorCount; ++i) {
            items->Add(ResourceText(39400 + i));
        }
    } catch (...) {
        // BeginUpdate needs its EndUpdate on this path too, or the list would stay in its updating
        // state after a failed load.
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
}

void TqbBarColorCombo::Change() {
    // A selection made by the user sets the colour here. Setters that have already settled FColor
    // raise the flag and use this call just to pass the notification on.
    if (!FInternalChange) {
        FColor = GetColorByIndex(GetItemIndex());
    }
    TqbBarCustomCombo::Change();
}

void TqbBarColorCombo::DoClick() {
    const TqbLifeToken self(this);
    // Whatever way this method is left, the press noted by PressCustomButton is used up and cannot
    // colour a later click.
    const FlagLowered fromButton(this, FFromButton);
    TqbBarCustomCombo::DoClick();
    // The life check must come first, since the click handler may have freed the item and the
    // other two tests read its members. An assigned OnClick or a read-only item keeps the dialog
    // away.
    if (!self.Alive() || OnClick || GetReadOnly()) {
        return;
    }
    TColorDialog* dialog = qbBarColorDialog();
    if (dialog == nullptr) {
        return;
    }
    // A press of the custom button starts the dialog from the entry being edited at that moment,
    // other clicks from the colour already set.
    dialog->SetColor(FFromButton ? FSavedColor : FColor);
    // The item can be destroyed while the dialog is open, so it is checked again before the chosen
    // colour is written.
    if (dialog->Execute() && self.Alive()) {
        SetColor(dialog->GetColor());
    }
}

// Has to run before the click it belongs to: DoClick reads both values and then lowers the flag.
void TqbBarColorCombo::PressCustomButton() {
    FFromButton = true;
    FSavedColor = GetCurColor();
}

void TqbBarColorCombo::DrawItem(int Index, TRect R, TOwnerDrawState State) {
    if (OnDrawItem) {
        TqbBarCustomCombo::DrawItem(Index, R, State);
        return;
    }
    TCanvas* canvas = GetCanvas();
    // Index -1 stands for a colour outside the list, which has a caption of its own and takes its
    // swatch from FColor.
    const AnsiString text = Index == -1 ? FCustomColorText : GetItems()->Get(Index);
    const TColor color = GetColorByIndex(Index);
    const bool swatch = qbBarColorHasSwatch(color);
    TRect textArea = R;
    if (swatch) {
        textArea.Left += kSwatchWidth;
    }
    // Only the text part is cleared; the two frames and the fill below cover the swatch cell
    // completely.
    canvas->FillRect(textArea);
    const int oldMode = SetBkMode(canvas->GetHandle(), TRANSPARENT);
    canvas->TextOut(textArea.Left + 1, (R.Top + R.Bottom - canvas->TextHeight(text)) / 2, text);
    SetBkMode(canvas->GetHandle(), oldMode);
    if (swatch) {
        TBrush* brush = canvas->GetBrush();
        const TColor oldColor = brush->GetColor();
        TRect cell(R.Left, R.Top, R.Left + kSwatchWidth, R.Bottom);
        canvas->FrameRect(cell);
        // From 30 pixels the two one-pixel frames, the outer in the current brush and the inner in
        // shadow colour, leave a colour field 26 pixels wide.
        cell = Shrunk(cell, 1);
        brush->SetColor(clBtnShadow);
        canvas->FrameRect(cell);
        cell = Shrunk(cell, 1);
        brush->SetColor(color);
        canvas->FillRect(cell);
        // The brush belongs to the canvas that the caller goes on using, so its colour is put
        // back.
        brush->SetColor(oldColor);
    }
    if (State.Contains(odFocused)) {
        // DrawFocusRect inverts what is already there, so it comes after everything else.
        RECT r = R;
        DrawFocusRect(canvas->GetHandle(), &r);
    }
}

void TqbBarColorCombo::MeasureItem(int Index, int& Height) {
    if (OnMeasureItem) {
        TqbBarCustomCombo::MeasureItem(Index, Height);
        return;
    }
    TCanvas* canvas = GetCanvas();
    // Held until the method ends, so that it covers the text measurement below.
    const MeasuringCanvas measuring(canvas);
    Height = canvas->TextHeight("0") + 4;
}

void TqbBarColorCombo::MeasureItemWidth(int Index, int& Width) {
    TqbBarCustomCombo::MeasureItemWidth(Index, Width);
    // The swatch width is added for every row, even one whose colour has no swatch, so the widths
    // stay comparable.
    Width += kSwatchWidth;
}

// ---------------------------------------------------------------------------
// The colour combo's control

TqbBarColorCombo* TqbBarColorComboControl::GetColorCombo() const {
    return dynamic_cast<TqbBarColorCombo*>(GetItem());
}

bool TqbBarColorComboControl::DrawSelected() {
    return TqbBarEditControl::DrawSelected() || GetPressed();
}

// A pressed look only where the control stays: a menu closes instead.
bool TqbBarColorComboControl::CanVisuallyPressed() {
    return ParentIsToolbar();
}

void TqbBarColorComboControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    // Cleared before the early returns, so a paint that draws no button leaves no area in which
    // WndProc would take a press.
    FCustomButtonRect = TRect(0, 0, 0, 0);
    TqbBarColorCombo* combo = GetColorCombo();
    TCustomqbBarControl* parent = GetParent();
    if (combo == nullptr || parent == nullptr || !combo->GetShowCustomColorButton()) {
        TqbBarComboControl::Paint(rect, paintType);
        return;
    }
    // Rounds down to a multiple of 7 plus 4 so that the dots get whole pixels: a height of 22
    // gives 18, one of 17 gives 11.
    const int size = ((rect.Bottom - rect.Top - 4) / 7) * 7 + 4;
    // The button may not take half the width or more. With a size of 18, a control 36 wide goes
    // without it and one 38 wide shows it.
    if ((rect.Right - rect.Left) / 2 <= size) {
        TqbBarComboControl::Paint(rect, paintType);
        return;
    }
    TqbBarComboControl::Paint(TRect(rect.Left, rect.Top, rect.Right - size, rect.Bottom),
                              paintType);
    HDC dc = parent->GetCanvas()->GetHandle();
    HBRUSH toolbarBrush = parent->GetToolbarBrush();
    RECT cell{rect.Right - size, rect.Top, rect.Right, rect.Bottom};
    FrameRect(dc, &cell, toolbarBrush);
    cell.Top += 1;
    cell.Bottom -= 1;
    FrameRect(dc, &cell, toolbarBrush);
    const TRect button = Shrunk(TRect(cell.Left, cell.Top, cell.Right, cell.Bottom), 1);
    // Kept in the coordinates of the bar window, which is why WndProc maps a press before testing
    // it.
    FCustomButtonRect = button;
    TRect face = button;
    FrameAndFillRect(dc, face, DrawSelected(), GetPressed());

    // Seven strips of d pixels make up the pattern: a margin, three dots with two gaps, and a
    // margin. A size of 18 leaves a button 16 wide, so d is 2 and the dots start at 2, 6 and 10.
    const int d = (button.Right - button.Left) / 7;
    const bool flat = GetFlat();
    const int shift = GetPressed() && !flat ? 1 : 0;
    auto dots = [&](int dx, int dy, int systemColor) {
        HBRUSH brush = GetSysColorBrush(systemColor);
        for (int i = 0; i < 3; ++i) {
            const int left = button.Left + d + 2 * d * i + shift + dx;
            const int bottom = button.Bottom - d + shift + dy;
            RECT dot{left, bottom - d, left + d, bottom};
            FillRect(dc, &dot, brush);
        }
    };
    if (GetEnabled()) {
        dots(0, 0, COLOR_BTNTEXT);
    } else {
        if (!flat) {
            // A highlight copy one pixel down and right, drawn first so that the shadow-coloured
            // dots lie over it, gives the engraved look of a disabled button.
            dots(1, 1, COLOR_BTNHIGHLIGHT);
        }
        dots(0, 0, COLOR_BTNSHADOW);
    }
}

void TqbBarColorComboControl::WndProc(TMessage& m) {
    TqbBarColorCombo* combo = GetColorCombo();
    TCustomqbBarControl* parent = GetParent();
    bool takeOver = false;
    if (combo != nullptr && (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) &&
        !FCustomButtonRect.IsEmpty() && parent != nullptr && parent->HandleAllocated() &&
        GetHandle() != nullptr) {
        // The press comes in the editor's coordinates; the button lies in
        // the bar window's.
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        MapWindowPoints(GetHandle(), parent->GetHandle(), &p, 1);
        takeOver = static_cast<RECT>(FCustomButtonRect).Contains(p);
    } else if (combo != nullptr && m.Msg == WM_KEYDOWN && m.WParam == VK_RETURN &&
               GetKeyState(VK_CONTROL) < 0) {
        takeOver = true;
    }
    if (!takeOver) {
        TqbBarComboControl::WndProc(m);
        return;
    }
    // The click below runs event handlers and a dialog, and these may free the control, the item
    // or the bar. Each is watched separately because the later steps need different ones.
    const TqbLifeToken self(this);
    const TqbLifeToken comboWatch(combo);
    const TqbLifeToken parentWatch(parent);
    // Comes first so that the colour being edited is caught before the menus close or the click
    // changes it.
    combo->PressCustomButton();
    if (TqbBarItemLink* link = GetItemLink()) {
        link->GetRealItemLink()->BringToTopInRecentList(true);
    }
    if (!self.Alive() || !comboWatch.Alive()) {
        return;
    }
    if (CanVisuallyPressed()) {
        SetPressed(true);
    } else if (parentWatch.Alive()) {
        parent->HideAll();
    }
    if (!comboWatch.Alive()) {
        return;
    }
    const TColor colorBefore = combo->GetColor();
    combo->DirectClick();
    if (comboWatch.Alive()) {
        // A click that never reached DoClick (a disabled item) leaves no
        // pending press behind.
        combo->CancelCustomButton();
    }
    if (!self.Alive()) {
        return;
    }
    try {
        SetPressed(false);
    } catch (...) {
        // Clearing the look must not turn a finished click into an error.
    }
    // Editing that goes on shows the colour the click chose.
    if (self.Alive() && comboWatch.Alive() && GetFocused() && combo->GetColor() != colorBefore) {
        SetLocalItemIndex(combo->GetItemIndex());
    }
}

// ---------------------------------------------------------------------------
// The font-name combo

TqbBarFontNameCombo::TqbBarFontNameCombo(TComponent* AOwner) : TqbBarCustomCombo(AOwner) {
    SetDropDownCount(12);
    TBitmap glyph;
    if (LoadResourceBitmap("QBBARFONTNAMECOMBO", &glyph)) {
        SetGlyph(&glyph);
    }
    SetShowEditor(false);
    // Sorting is switched on before the names arrive, as the enumeration promises no alphabetical
    // order.
    SetSorted(true);
    LoadFontNames();
    SetWidth(160);
}

void TqbBarFontNameCombo::LoadFontNames() {
    HDC dc = GetDC(nullptr);
    TStrings* items = GetItems();
    items->BeginUpdate();
    try {
        // An empty face name with DEFAULT_CHARSET asks for the fonts of all families and character
        // sets.
        LOGFONTA font{};
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfFaceName[0] = '\0';
        font.lfPitchAndFamily = 0;
        EnumFontFamiliesExA(dc, &font, &AddFontFamily, reinterpret_cast<intptr_t>(items), 0);
    } catch (...) {
        // Both the update bracket and the screen device context are released here before the
        // exception goes on.
        items->EndUpdate();
        ReleaseDC(nullptr, dc);
        throw;
    }
    items->EndUpdate();
    ReleaseDC(nullptr, dc);
}

// The range check makes -1 and a row past the end plain "no" answers.
bool TqbBarFontNameCombo::IsTrueTypeEntry(int Index) const {
    return Index >= 0 && Index < GetItems()->Count() && GetItems()->GetObject(Index) != nullptr;
}

void TqbBarFontNameCombo::SetText(const AnsiString& Value) {
    AnsiString text = Value;
    // With a current link the text must resolve to a list entry, whose own spelling then replaces
    // what was given. Without a match the call ends and the old text stays, except that an empty
    // text may always clear the field.
    if (GetCurItemLink() != nullptr) {
        const int index = GetNearestItemIndex(Value);
        if (index >= 0) {
            text = GetItems()->Get(index);
        } else if (!Value.IsEmpty()) {
            return;
        }
    }
    TqbBarCustomCombo::SetText(text);
}

// Follows the same rules as the colour combo's click: the base click first, then the dialog unless
// the item is gone, handled by OnClick or read-only. The chosen name goes through SetText and so
// through its list check.
void TqbBarFontNameCombo::DoClick() {
    const TqbLifeToken self(this);
    TqbBarCustomCombo::DoClick();
    if (!self.Alive() || OnClick || GetReadOnly()) {
        return;
    }
    TFontDialog* dialog = qbBarFontDialog();
    if (dialog == nullptr) {
        return;
    }
    dialog->GetFont()->SetName(GetText());
    if (dialog->Execute() && self.Alive()) {
        SetText(dialog->GetFont()->GetName());
    }
}

void TqbBarFontNameCombo::DrawItem(int Index, TRect R, TOwnerDrawState State) {
    if (OnDrawItem || Index == -1) {
        TqbBarCustomCombo::DrawItem(Index, R, State);
        return;
    }
    TCanvas* canvas = GetCanvas();
    TBitmap* mark =
        IsTrueTypeEntry(Index) ? qbBarTrueTypeFontBitmap() : qbBarNonTrueTypeFontBitmap();
    // Without a bitmap the mark has no size and the text simply starts 2 pixels from the left
    // edge.
    const int markWidth = mark != nullptr ? mark->GetWidth() : 0;
    const int markHeight = mark != nullptr ? mark->GetHeight() : 0;
    // Centres the mark vertically: 12 pixels in a row from 0 to 16 start at 2.
    const int top = (R.Top + R.Bottom - markHeight) / 2;
    const RECT markRect{R.Left, top, R.Left + markWidth, top + markHeight};
    TqbBarManager* manager = GetBarManager();
    const TColor bkColor = manager != nullptr ? manager->GetImageListBkColor() : clNone;
    const RECT target = R;
    TransparentDraw(canvas->GetHandle(), canvas->GetBrush()->GetHandle(), target, markRect, mark,
                    nullptr, -1, true, false, false, false, false, bkColor);
    const AnsiString text = GetItems()->Get(Index);
    const int oldMode = SetBkMode(canvas->GetHandle(), TRANSPARENT);
    canvas->TextOut(R.Left + markWidth + 2, (R.Top + R.Bottom - canvas->TextHeight(text)) / 2,
                    text);
    SetBkMode(canvas->GetHandle(), oldMode);
    if (State.Contains(odFocused)) {
        RECT r = R;
        DrawFocusRect(canvas->GetHandle(), &r);
    }
}

void TqbBarFontNameCombo::MeasureItemWidth(int Index, int& Width) {
    TqbBarCustomCombo::MeasureItemWidth(Index, Width);
    TBitmap* mark = qbBarTrueTypeFontBitmap();
    // The TrueType mark's width is used for all rows, whichever mark DrawItem then picks.
    Width += (mark != nullptr ? mark->GetWidth() : 0) + 1;
}
