// Cells: attributes with their fallback, values, text and merging.
#include "ZuroRova.h"
#include "ZuroRovaCalc.h"

#include "ZuroRovaA1.h"
#include "ZuroRovaCalcData.h"
#include "ZuroRova_p.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

// Gives a grid cell its look, value, formula, text and measured height. An attribute is either the
// cell's own, marked by a flag bit or a nonzero code, or falls back to the column's and then the
// grid's. Format and colour sit in a shared style reached by index, rarer things in a record made
// on demand and dropped once it holds defaults, the formula in separate bookkeeping. Setters store
// the attribute, mark it as own and then repaint or refit the row, unless the grid is loading or
// updates are held. A changed value also drops the formula and recalculates the cells that read
// it.
constexpr uint32_t kOwnFormat = 0x200;
constexpr uint32_t kOwnAlignment = 0x100;
constexpr uint32_t kOwnWordWrap = 0x02000000;
// Counts only while kOwnWordWrap is set. None of these masks overlaps the bit pairs handed to Code
// and Set2Bits further down, such as 0x80 with 0x40 for the alignment; a new mask has to keep
// clear of both groups.
constexpr uint32_t kWordWrapValue = 0x04000000;
constexpr uint32_t kOwnColor = 0x20;
// The characters a plain number is written with; its length is known when
// compiled, not counted at each measure.
constexpr std::u16string_view kNumberChars = u"-0123456789";

// Throws, so callers go on without a return after it: Assign, for one, uses its cast pointer right
// after the null test.
[[noreturn]] void AssertionFailure(const char* what) {
    throw EInvalidGridOperation(AnsiString("Assertion failure: ") + what);
}

// Undoes ColorCode. A stored 0 means that no colour was set, which lets zeroed fields start out
// unset, so black, itself 0, has to be stored under another number and borrows clDefault's. The
// two functions swap the same pair: black goes in as clDefault and comes back as 0, and other
// colours pass unchanged.
TColor ReadColorCode(TColor code) {
    if (code == 0) {
        return clDefault;
    }
    return code == clDefault ? 0 : code;
}

TColor ColorCode(TColor color) {
    if (color == clDefault) {
        return 0;
    }
    return color == 0 ? clDefault : color;
}

} // namespace

TZuroRovaCellProperties::TZuroRovaCellProperties() = default;
TZuroRovaCellProperties::~TZuroRovaCellProperties() = default;

// Decides whether the record may be freed, so a field added to the record must be tested here too,
// or CheckProperties would drop a record in which only that field is set. A font object counts
// even when the cell's font is not its own, which keeps alive a font handed out by GetFont.
bool TZuroRovaCellProperties::IsDefault() const {
    return CustomData.IsEmpty() && Hint.IsEmpty() && !Object && SortTag == 0 &&
           SelectedColor == 0 && SelectedFontColor == 0 && ButtonColor == 0 && MaxLength == 0 &&
           !Font && !Picture && !InnerBorder && !OuterBorder;
}

TZuroRovaCell::TZuroRovaCell(TZuroRovaCollection* collection)
    : TZuroRovaDualCollectionItem(collection) {}

// A grid of a million cells holds a million of these: the style index sits
// in room the item's numbers leave, not in a word of its own.
static_assert(sizeof(void*) != 8 || sizeof(TZuroRovaCell) <= 88);

TZuroRovaCell::~TZuroRovaCell() {
    // Both calls need the bookkeeping, which holds the cell's place in the formula list and the
    // positions it read, so they run here, before the members are destroyed. Bookkeeping without a
    // formula, left by a calculation tag or a cleared formula, was never listed or is listed no
    // more and is passed over.
    if (Calc && !Calc->formula.IsEmpty()) {
        UnregisterFormulaCell(this);
        RemoveCellReferences(this);
    }
    // With the grid freeing cell objects, the cell owns its object.
    if (Properties && Properties->Object && (GetGrid()->Options & pgoFreeCellObjects) != 0) {
        delete Properties->Object;
    }
}

TZuroRova* TZuroRovaCell::GetGrid() const {
    return collection_->Grid;
}

// Makes the record if there is none. A setter that stores something through it calls
// CheckProperties afterwards, since the value stored may have been a default.
TZuroRovaCellProperties& TZuroRovaCell::Record() {
    if (!Properties) {
        Properties = std::make_unique<TZuroRovaCellProperties>();
    }
    return *Properties;
}

// Frees the record once nothing in it differs from the defaults. A reference obtained from Record
// must not be used after this call.
void TZuroRovaCell::CheckProperties() {
    if (Properties && Properties->IsDefault()) {
        Properties.reset();
    }
}

// The text lives in the formula bookkeeping, so that a formula cell with
// nothing else of its own holds no record.
void TZuroRovaCell::WriteFFormula(const WideString& formula) {
    // Taken before the text changes: the cell enters the list of formula cells when it goes from
    // no formula to one, and leaves it on the way back. Replacing one formula by another keeps its
    // place in the list.
    const bool had = Calc && !Calc->formula.IsEmpty();
    if (!formula.IsEmpty()) {
        if (!Calc) {
            Calc = std::make_unique<TCalcData>();
            // From here on the cell's readers belong in its own bookkeeping, so those noted for
            // this position elsewhere must move over at once; they are never kept in both places.
            CellGotCalcData(this);
        }
        Calc->formula.Set(formula);
        if (!had) {
            RegisterFormulaCell(this);
        }
        // The recorded references and the compiled program belong to the old text. Marking the
        // first stale and letting the second go makes the next evaluation read the new text.
        Calc->refsStale = true;
        Calc->program = TFormulaProgramRef();
        return;
    }
    if (had) {
        UnregisterFormulaCell(this);
        RemoveCellReferences(this);
        // Empties the text but keeps the bookkeeping object, because it still holds the cells that
        // read this position and the calculation tag. The formula was unregistered first, while
        // its text was still there.
        Calc->formula.Set(WideString());
    }
    CheckProperties();
}

WideString TZuroRovaCell::GetFormula() const {
    return Calc ? Calc->formula.Get() : WideString();
}

WideString TZuroRovaCell::ReadFormat() const {
    return Dual()->Style(style_).Format;
}

const WideString* TZuroRovaCell::OwnFormat() const {
    return FlagEnabled(kOwnFormat) ? &Dual()->Style(style_).Format : nullptr;
}

// Styles are pairs of format and colour shared by the cells, so a new format means another pair
// with the same colour, not a change to the style in use, which other cells may point to. The
// own-format flag is left to the caller.
void TZuroRovaCell::WriteFormat(const WideString& value) {
    TZuroRovaDualCollection* cells = Dual();
    if (value == cells->Style(style_).Format) {
        return;
    }
    style_ = cells->InternStyle(value, cells->Style(style_).ColorCode);
}

void TZuroRovaCell::WriteOwnColorCode(TColor code) {
    TZuroRovaDualCollection* cells = Dual();
    if (code == cells->Style(style_).ColorCode) {
        return;
    }
    // The style's own format, not a copy: a long one is neither copied nor
    // read again for each cell given a colour.
    style_ = cells->InternStyle(cells->Style(style_).Format, code);
}

// Every evaluation writes the tag: kept beside the formula rather than in
// the cell's record, an evaluated formula cell needs no record.
uint64_t TZuroRovaCell::ReadFCalcTag() const {
    return Calc ? Calc->calcTag : 0;
}

void TZuroRovaCell::WriteFCalcTag(uint64_t tag) {
    // Without bookkeeping the tag reads as 0 already, so writing 0 need not create any.
    if (tag == 0 && !Calc) {
        return;
    }
    if (!Calc) {
        Calc = std::make_unique<TCalcData>();
        CellGotCalcData(this);
    }
    Calc->calcTag = tag;
}

AnsiString TZuroRovaCell::GetHint() const {
    return Properties ? Properties->Hint : AnsiString();
}

void TZuroRovaCell::SetHint(const AnsiString& value) {
    if (value.IsEmpty() && !Properties) {
        return;
    }
    const bool wasEmpty = GetHint().IsEmpty();
    Record().Hint = value;
    CheckProperties();
    // The comment mark shows whether a cell has a hint at all.
    TZuroRova* grid = GetGrid();
    // Only a change between no hint and some hint alters the mark; replacing one text by another
    // needs no repaint.
    if (wasEmpty != value.IsEmpty() &&
        (grid->SpreadsheetOptions & TZuroRova::soExcelStyleComments) != 0 && !grid->IsLoading()) {
        Invalidate();
    }
}

// The code is the length plus one, and 0 means that the column decides; SetMaxLength and
// GetMaxLength do the conversion.
void TZuroRovaCell::WriteFMaxLength(uint32_t code) {
    if (code == 0 && !Properties) {
        return;
    }
    Record().MaxLength = code;
    CheckProperties();
}

void TZuroRovaCell::SetObject(TPersistent* object) {
    if (!object && !Properties) {
        return;
    }
    Record().Object = object;
    CheckProperties();
}

Variant TZuroRovaCell::GetCustomData() const {
    return Properties ? Properties->CustomData : Variant();
}

void TZuroRovaCell::SetCustomData(const Variant& value) {
    if (value.IsEmpty() && !Properties) {
        return;
    }
    Record().CustomData = value;
    CheckProperties();
}

bool TZuroRovaCell::IsSpreadsheetHeading() const {
    return GetGrid()->IsSpreadsheetHeading(AbsoluteNumber, AbsoluteRow);
}

bool TZuroRovaCell::IsFixedRowCell() const {
    return AbsoluteRow < GetGrid()->AbsoluteFixedRows;
}

bool TZuroRovaCell::GetFixed() const {
    const TZuroRova* grid = GetGrid();
    return AbsoluteRow < grid->AbsoluteFixedRows || AbsoluteNumber < grid->AbsoluteFixedCols;
}

bool TZuroRovaCell::HasParentColumn() const {
    return GetGrid()->ReadAbsoluteColumn(AbsoluteNumber) != nullptr;
}

TZuroRovaColumn* TZuroRovaCell::ParentColumn() const {
    return GetGrid()->ReadAbsoluteColumn(AbsoluteNumber);
}

// The column's defaults for this cell: one set for cells in the fixed rows, another for the rest,
// fixed columns included. Null when the column has no object of its own, in which case each caller
// supplies its own fallback.
const TZuroRovaColumnValues* TZuroRovaCell::ColumnValues() const {
    const TZuroRovaColumn* column = ParentColumn();
    if (!column) {
        return nullptr;
    }
    return IsFixedRowCell() ? &column->FixedRows : &column->Normal;
}

// Looks in the order own, heading, column, grid. Spreadsheet headings get an empty format, so that
// a number format set for the column or the grid does not reach their labels.
WideString TZuroRovaCell::GetFormat() const {
    if (FlagEnabled(kOwnFormat)) {
        return ReadFormat();
    }
    if (IsSpreadsheetHeading()) {
        return WideString();
    }
    return InheritedFormat(ParentColumn());
}

WideString TZuroRovaCell::InheritedFormat(const TZuroRovaColumn* column) const {
    if (IsSpreadsheetHeading()) {
        return WideString();
    }
    return column ? column->GetFormat(IsFixedRowCell()) : GetGrid()->Format;
}

void TZuroRovaCell::SetFormat(const WideString& value) {
    TZuroRova* grid = GetGrid();
    // While loading, the format is stored and marked as own without a comparison, since what the
    // cell would inherit may not be loaded yet.
    if (grid->IsLoading()) {
        WriteFormat(value);
        EnableFlag(kOwnFormat);
        return;
    }
    // Compared with the format in effect, inherited or own. Setting what the column already gives
    // therefore leaves the cell inheriting, and a later change of the column still shows in it.
    if (GetFormat() == value) {
        return;
    }
    WriteFormat(value);
    EnableFlag(kOwnFormat);
    if (!grid->GridFileLoading) {
        ResizeOrInvalidate();
    }
}

void TZuroRovaCell::SetParentFormat(bool value) {
    if (GetGrid()->IsLoading()) {
        EnableFlag(kOwnFormat);
        return;
    }
    if (value == GetParentFormat()) {
        return;
    }
    if (value) {
        DisableFlag(kOwnFormat);
        // The style goes back to an empty format, so that cells without a format of their own can
        // share one style again.
        WriteFormat(WideString());
    } else {
        // Copied before the flag is set: GetFormat still answers with the inherited format here,
        // whereas with the flag on it would read the cell's own style, which held none.
        WriteFormat(GetFormat());
        EnableFlag(kOwnFormat);
    }
    ResizeOrInvalidate();
}

TZuroRovaHorizontalAlignment TZuroRovaCell::GetHorizontalAlignment() const {
    if (FlagEnabled(kOwnAlignment)) {
        return static_cast<TZuroRovaHorizontalAlignment>(Get2Bits(0x80, 0x40));
    }
    if (IsSpreadsheetHeading()) {
        return haCenter;
    }
    return InheritedHorizontalAlignment(ParentColumn());
}

TZuroRovaHorizontalAlignment
TZuroRovaCell::InheritedHorizontalAlignment(const TZuroRovaColumn* column) const {
    if (IsSpreadsheetHeading()) {
        return haCenter;
    }
    return column ? column->GetHorizontalAlignment(IsFixedRowCell())
                  : GetGrid()->HorizontalAlignment;
}

void TZuroRovaCell::SetHorizontalAlignment(TZuroRovaHorizontalAlignment value) {
    if (!GetGrid()->IsLoading() && GetHorizontalAlignment() == value) {
        return;
    }
    Set2Bits(0x80, 0x40, static_cast<uint8_t>(value));
    EnableFlag(kOwnAlignment);
    if (!GetGrid()->IsLoading() && !GetGrid()->GridFileLoading) {
        Invalidate();
    }
}

void TZuroRovaCell::SetParentHorizontalAlignment(bool value) {
    if (GetGrid()->IsLoading()) {
        // Only false is written to a stream.
        EnableFlag(kOwnAlignment);
        return;
    }
    if (value == GetParentHorizontalAlignment()) {
        return;
    }
    if (value) {
        DisableFlag(kOwnAlignment);
        Set2Bits(0x80, 0x40, 0);
    } else {
        // The inherited alignment is stored before the flag is set; afterwards the getter would
        // return the two bits just as they stand.
        Set2Bits(0x80, 0x40, static_cast<uint8_t>(GetHorizontalAlignment()));
        EnableFlag(kOwnAlignment);
    }
    Invalidate();
}

bool TZuroRovaCell::GetWordWrap() const {
    if (FlagEnabled(kOwnWordWrap)) {
        return FlagEnabled(kWordWrapValue);
    }
    // A heading without text does not wrap, whatever its column says; one with text of its own
    // follows the column like other cells.
    if (IsSpreadsheetHeading() && GetPlainText().IsEmpty()) {
        return false;
    }
    if (const TZuroRovaColumn* column = ParentColumn()) {
        return column->GetWordWrap(IsFixedRowCell());
    }
    return GetGrid()->WordWrap;
}

void TZuroRovaCell::SetWordWrap(bool value) {
    if (!GetGrid()->IsLoading() && GetWordWrap() == value) {
        return;
    }
    if (value) {
        EnableFlag(kWordWrapValue);
    } else {
        DisableFlag(kWordWrapValue);
    }
    EnableFlag(kOwnWordWrap);
    if (!GetGrid()->IsLoading() && !GetGrid()->GridFileLoading) {
        ResizeOrInvalidate();
    }
}

void TZuroRovaCell::SetParentWordWrap(bool value) {
    if (GetGrid()->IsLoading()) {
        EnableFlag(kOwnWordWrap);
        return;
    }
    if (value == GetParentWordWrap()) {
        return;
    }
    // Kept because switching between own and inherited often leaves the effect as it was, and then
    // no row has to be measured again.
    const bool before = GetWordWrap();
    if (value) {
        DisableFlag(kOwnWordWrap);
        DisableFlag(kWordWrapValue);
    } else {
        // Only a true needs writing: giving the wrap back to the parent clears the value bit
        // together with the own flag.
        if (before) {
            EnableFlag(kWordWrapValue);
        }
        EnableFlag(kOwnWordWrap);
    }
    if (GetWordWrap() != before) {
        ResizeOrInvalidate();
    }
}

TColor TZuroRovaCell::GetColor() const {
    if (FlagEnabled(kOwnColor)) {
        return ReadColorCode(Dual()->Style(style_).ColorCode);
    }
    if (IsSpreadsheetHeading()) {
        // No column is looked up for a heading, as InheritedColor answers from the spreadsheet
        // style before it looks at its argument.
        return InheritedColor(nullptr);
    }
    return InheritedColor(ParentColumn());
}

TColor TZuroRovaCell::InheritedColor(const TZuroRovaColumn* column) const {
    const TZuroRova* grid = GetGrid();
    if (IsSpreadsheetHeading()) {
        return grid->SpreadsheetStyle == ssExcel2000 ? 0xC8D0D4 : 0xDEEDEF;
    }
    if (column) {
        return column->GetColor(IsFixedRowCell());
    }
    return GetFixed() ? grid->GetFixedColor() : grid->GetColor();
}

void TZuroRovaCell::SetColor(TColor value) {
    // Neither is stored: clDefault would be coded as 0, the mark for no colour. To go back to the
    // inherited colour, use SetParentColor.
    if (value == clNone || value == clDefault) {
        return;
    }
    if (!GetGrid()->IsLoading() && GetColor() == value) {
        return;
    }
    WriteOwnColorCode(ColorCode(value));
    EnableFlag(kOwnColor);
    if (!GetGrid()->IsLoading() && !GetGrid()->GridFileLoading) {
        Invalidate();
    }
}

// Sets colour, alignment and format in one go, with the same outcome as the three setters but with
// one column lookup and at most one new style. Null pointers leave the alignment or the format
// alone, and clNone or clDefault leaves the colour alone.
void TZuroRovaCell::SetLook(TColor color, const TZuroRovaHorizontalAlignment* alignment,
                            const WideString* format) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        SetColor(color);
        if (alignment) {
            SetHorizontalAlignment(*alignment);
        }
        if (format) {
            SetFormat(*format);
        }
        return;
    }
    // What the three setters would find, with the column read once.
    const TZuroRovaColumn* column = ParentColumn();
    TZuroRovaDualCollection* cells = Dual();
    // Each part is first compared with what is in effect, and only afterwards is anything written,
    // so that no comparison sees a style already changed by another part. The inherited getters
    // test for a heading themselves, so the column can be passed for heading cells as well.
    const TColor oldCode = cells->Style(style_).ColorCode;
    TColor code = oldCode;
    bool colorSet = false;
    if (color != clNone && color != clDefault) {
        const TColor current =
            FlagEnabled(kOwnColor) ? ReadColorCode(oldCode) : InheritedColor(column);
        if (current != color) {
            code = ColorCode(color);
            colorSet = true;
        }
    }
    bool alignmentSet = false;
    if (alignment) {
        const TZuroRovaHorizontalAlignment current =
            FlagEnabled(kOwnAlignment)
                ? static_cast<TZuroRovaHorizontalAlignment>(Get2Bits(0x80, 0x40))
                : InheritedHorizontalAlignment(column);
        alignmentSet = current != *alignment;
    }
    bool formatSet = false;
    if (format) {
        formatSet = FlagEnabled(kOwnFormat) ? !(cells->Style(style_).Format == *format)
                                            : !(InheritedFormat(column) == *format);
    }
    // One style for both.
    if (formatSet && !(*format == cells->Style(style_).Format)) {
        style_ = cells->InternStyle(*format, code);
    } else if (code != oldCode) {
        // The style's own format, not a copy (see WriteOwnColorCode).
        style_ = cells->InternStyle(cells->Style(style_).Format, code);
    }
    if (colorSet) {
        EnableFlag(kOwnColor);
    }
    if (alignmentSet) {
        Set2Bits(0x80, 0x40, static_cast<uint8_t>(*alignment));
        EnableFlag(kOwnAlignment);
    }
    if (formatSet) {
        EnableFlag(kOwnFormat);
    }
    if (colorSet || alignmentSet) {
        Invalidate();
    }
    if (formatSet) {
        ResizeOrInvalidate();
    }
}

void TZuroRovaCell::SetParentColor(bool value) {
    if (GetGrid()->IsLoading()) {
        // In a stream the colour has to come before ParentColor, and only false is expected there.
        // Setting the colour has already marked it as own, so nothing is left to do.
        if (value || GetParentColor()) {
            AssertionFailure("ParentColor loaded before the colour");
        }
        return;
    }
    if (value == GetParentColor()) {
        return;
    }
    if (value) {
        DisableFlag(kOwnColor);
        WriteOwnColorCode(0);
    } else {
        // The colour in effect is read while the cell still inherits, so that it keeps its look
        // when the flag goes on.
        WriteOwnColorCode(ColorCode(GetColor()));
        EnableFlag(kOwnColor);
    }
    Invalidate();
}

namespace {
// Copies a font without its change notification, so that a refill from the
// inherited font does not make the font own.
void QuietAssign(TFont& target, const TFont& source) {
    TNotifyEvent saved = std::move(target.OnChange);
    // Set to null explicitly, since a callable that was moved from is not bound to be empty, and a
    // leftover handler would run during Assign.
    target.OnChange = nullptr;
    target.Assign(&source);
    target.OnChange = std::move(saved);
}
constexpr uint32_t kOwnFont = 0x01000000;
} // namespace

bool TZuroRovaCell::FontIsOwn() const {
    return FlagEnabled(kOwnFont);
}

// Headings skip the column and use the grid's font, as they do not take over the column's
// alignment or format either.
const TFont& TZuroRovaCell::CalcParentFont() const {
    if (!IsSpreadsheetHeading()) {
        if (const TZuroRovaColumn* column = ParentColumn()) {
            return column->CalcFont(IsFixedRowCell());
        }
    }
    return GetGrid()->GridFont();
}

// A font object left from reading the inherited font stays until the font is
// given back to the parent: whoever read it may still hold it.
const TFont& TZuroRovaCell::CalcFont() const {
    if (FontIsOwn() && Properties && Properties->Font) {
        return *Properties->Font;
    }
    return CalcParentFont();
}

void TZuroRovaCell::CreateFont() {
    TZuroRovaCellProperties& r = Record();
    if (r.Font) {
        return;
    }
    r.Font = std::make_unique<TFont>();
    // Filled before the handler is attached, so that the copy of the inherited font does not count
    // as a change and mark the font as own.
    r.Font->Assign(&CalcParentFont());
    // The handler captures this cell, so the font object must stay with it; Assign for that reason
    // copies fonts between cells and does not hand the object over.
    r.Font->OnChange = [this](TPersistent*) { FontChanged(); };
}

void TZuroRovaCell::DestroyFont() {
    // In the form designer the object is kept, so a font pointer obtained from GetFont stays valid
    // there after ParentFont is set. Reads are not misled by it, since CalcFont looks at the own
    // flag first.
    if (GetGrid()->IsDesigning() || !Properties) {
        return;
    }
    Properties->Font.reset();
    CheckProperties();
}

// Runs when the font object reports a change, which is how a write through the pointer from
// GetFont makes the font own. That a font differs from the column's is not checked: a reported
// change is enough.
void TZuroRovaCell::FontChanged() {
    EnableFlag(kOwnFont);
    if (!GetGrid()->IsLoading()) {
        ResizeOrInvalidate();
    }
}

TFont* TZuroRovaCell::GetFont() {
    CreateFont();
    TFont& font = *Properties->Font;
    // An inherited font may have changed since the object was made, so it is filled anew at each
    // call, without the notification that would turn a mere read into an own font. An own font is
    // left as it is.
    if (!FontIsOwn()) {
        QuietAssign(font, CalcParentFont());
    }
    return &font;
}

void TZuroRovaCell::SetFont(const TFont& font) {
    if (GetGrid()->IsLoading()) {
        AssertionFailure("SetFont while loading");
    }
    CreateFont();
    // The own flag is not set here; it comes from the font's change notification, through
    // FontChanged.
    Properties->Font->Assign(&font);
}

void TZuroRovaCell::SetParentFont(bool value) {
    if (GetGrid()->IsLoading()) {
        if (value || !FontIsOwn()) {
            AssertionFailure("ParentFont loaded before the font");
        }
        return;
    }
    if (value == GetParentFont()) {
        return;
    }
    if (value) {
        DisableFlag(kOwnFont);
        DestroyFont();
    } else {
        // Must come before the flag: GetFont refills the object from the inherited font only while
        // the font is not own, so the other order could keep an outdated font.
        GetFont();
        EnableFlag(kOwnFont);
    }
    ResizeOrInvalidate();
}

TColor TZuroRovaCell::GetSelectedColor() const {
    if (Properties && Properties->SelectedColor != 0) {
        return ReadColorCode(Properties->SelectedColor);
    }
    return GetGrid()->SelectionColor;
}

TColor TZuroRovaCell::GetSelectedFontColor() const {
    if (Properties && Properties->SelectedFontColor != 0) {
        return ReadColorCode(Properties->SelectedFontColor);
    }
    return GetGrid()->SelectionFontColor;
}

namespace {
// Stores a colour code in the record, creating or releasing it.
template <class Cell>
void WriteColorField(Cell* cell, TColor TZuroRovaCellProperties::*field, TColor value) {
    // clDefault is coded as 0, which an absent record already stands for, so no record is made.
    // Writing clDefault to an existing record clears the field and may release the record.
    if (value == clDefault && !cell->Properties) {
        return;
    }
    if (!cell->Properties) {
        cell->Properties = std::make_unique<TZuroRovaCellProperties>();
    }
    (*cell->Properties).*field = ColorCode(value);
    if (cell->Properties->IsDefault()) {
        cell->Properties.reset();
    }
}
} // namespace

void TZuroRovaCell::SetSelectedColor(TColor value) {
    if (GetSelectedColor() == value && !GetGrid()->IsLoading()) {
        return;
    }
    WriteColorField(this, &TZuroRovaCellProperties::SelectedColor, value);
    // The colour shows only in selected cells, so a cell outside the selection needs no repaint.
    // Visibility is tested first because a hidden cell has -1 as its start column or row.
    if (!GetGrid()->IsLoading() && GetVisible() &&
        GetGrid()->GetHost()->SelectionContains(GetStartCol(), GetStartRow())) {
        Invalidate();
    }
}

void TZuroRovaCell::SetSelectedFontColor(TColor value) {
    if (GetSelectedFontColor() == value && !GetGrid()->IsLoading()) {
        return;
    }
    WriteColorField(this, &TZuroRovaCellProperties::SelectedFontColor, value);
    if (!GetGrid()->IsLoading() && GetVisible() &&
        GetGrid()->GetHost()->SelectionContains(GetStartCol(), GetStartRow())) {
        Invalidate();
    }
}

TPicture* TZuroRovaCell::GetPicture() {
    TZuroRovaCellProperties& r = Record();
    if (!r.Picture) {
        r.Picture = std::make_unique<TPicture>();
    }
    return r.Picture.get();
}

void TZuroRovaCell::SetPicture(const TPicture* picture) {
    // Asked before the picture is replaced, to tell a picture that went away, after which the row
    // must be fitted again, from one that was never there.
    const bool had = GetGraphic() != nullptr;
    GetPicture()->Assign(picture);
    if (GetGrid()->IsLoading()) {
        return;
    }
    if (GetGraphic()) {
        FitGraphic();
        return;
    }
    // An empty picture is not kept; a picture that went away is re-measured.
    Properties->Picture.reset();
    CheckProperties();
    if (had) {
        ResizeOrInvalidate();
    }
}

TGraphic* TZuroRovaCell::GetGraphic() const {
    const TPicture* picture = ReadFPicture();
    return picture ? picture->GetGraphic() : nullptr;
}

void TZuroRovaCell::SetGraphic(const TGraphic* graphic) {
    TPicture* picture = ReadFPicture();
    if (!graphic) {
        if (!picture) {
            return;
        }
        // Read before the reset, after which the local pointer is no longer valid.
        const bool had = picture->GetGraphic() != nullptr;
        Properties->Picture.reset();
        CheckProperties();
        if (had) {
            ResizeOrInvalidate();
        }
        return;
    }
    GetPicture()->SetGraphic(graphic);
    FitGraphic();
}

// Makes room for the cell's picture by widening the first visible column of its span; columns are
// never narrowed here. With stretched images nothing needs room and a repaint will do.
void TZuroRovaCell::FitGraphic() {
    TZuroRova* grid = GetGrid();
    const TGraphic* graphic = GetGraphic();
    if (!graphic) {
        return;
    }
    if ((grid->Options & pgoStretchImages) != 0) {
        Invalidate();
        return;
    }
    const int startCol = GetStartCol();
    const int endCol = GetEndCol();
    // Sums up the width the cell has. For a picture of 100 pixels over columns of 40 and 30 with a
    // grid line of 1, the sum is 69; without inner borders the need is 31 and the first column
    // grows to 71.
    int64_t sum = 0;
    if (startCol >= 0) {
        for (int c = startCol; c <= endCol; ++c) {
            sum += grid->GetColWidths(c);
        }
        if (HasRightGridLine()) {
            sum -= grid->ColumnGridLineWidth(endCol);
        }
    } else {
        // Every spanned column is hidden: the widths they hold.
        for (int64_t c = AbsoluteNumber; c <= static_cast<int64_t>(AbsoluteNumber) + AddCols; ++c) {
            if (const TZuroRovaColumn* column = grid->ReadAbsoluteColumn(static_cast<int32_t>(c))) {
                sum += column->HeldWidth;
            }
        }
    }
    const TInnerBorderWidths inner = InnerBorderWidths(false);
    const int64_t need = graphic->GetWidth() - sum + inner.left + inner.right;
    // The width suffices already, so just the row's height may have to follow.
    if (need <= 0) {
        ResizeOrInvalidate();
        return;
    }
    if (startCol >= 0) {
        const int64_t width = grid->GetColWidths(startCol) + need;
        // Capped, as the sum is worked out in 64 bits while a column's width is an int.
        grid->SetColWidths(startCol, static_cast<int>(std::min<int64_t>(width, INT32_MAX)));
    } else {
        // Every column of the span is hidden here, so the extra goes into the held width of the
        // cell's first column and no row is fitted. The earlier reads passed over columns without
        // an object, but this one needs a column to write to.
        TZuroRovaColumn* column = grid->GetAbsoluteCols(AbsoluteNumber);
        column->HeldWidth =
            static_cast<int32_t>(std::min<int64_t>(column->HeldWidth + need, INT32_MAX));
    }
    if (grid->GetUpdateCount() == 0 && GetVisible()) {
        grid->GetHost()->CheckedResizeRow(GetStartRow());
    }
}

// Reading this creates the border object, so code that merely wants to know whether there is one
// uses ReadFInnerBorder, as InnerBorderWidths does.
TZuroRovaCellInnerBorder* TZuroRovaCell::GetInnerBorder() {
    TZuroRovaCellProperties& r = Record();
    if (!r.InnerBorder) {
        r.InnerBorder = std::make_unique<TZuroRovaCellInnerBorder>(this);
    }
    return r.InnerBorder.get();
}

TZuroRovaCellOuterBorder* TZuroRovaCell::GetOuterBorder() {
    TZuroRovaCellProperties& r = Record();
    if (!r.OuterBorder) {
        r.OuterBorder = std::make_unique<TZuroRovaCellOuterBorder>(this);
        // Tells the cell collection that outer borders exist in it at all; set when the object is
        // made, whether or not a width is given later.
        Dual()->OuterBordersMade = true;
    }
    return r.OuterBorder.get();
}

void TZuroRovaCell::SetInnerBorder(TZuroRovaCellInnerBorder*) {
    AssertionFailure("InnerBorder is filled through its object");
}

void TZuroRovaCell::SetOuterBorder(TZuroRovaCellOuterBorder*) {
    AssertionFailure("OuterBorder is filled through its object");
}

TZuroRovaCell::TInnerBorderWidths TZuroRovaCell::InnerBorderWidths(bool editing) const {
    TInnerBorderWidths w;
    const TZuroRovaCellInnerBorder* border = ReadFInnerBorder();
    // While the cell is edited its inner borders count only with eoPreserveInnerBorders; otherwise
    // the editor has the whole area inside the margins.
    if (border && (!editing || (GetGrid()->EditorOptions & eoPreserveInnerBorders) != 0)) {
        w.left = border->GetWidthLeft();
        w.top = border->GetWidthTop();
        w.right = border->GetWidthRight();
        w.bottom = border->GetWidthBottom();
    }
    return w;
}

TAlignment TZuroRovaCell::GetTextAlignment() const {
    switch (GetHorizontalAlignment()) {
    case haLeft:
        return taLeftJustify;
    case haCenter:
        return taCenter;
    case haRight:
        return taRightJustify;
    default:
        // Without a fixed alignment the kind of value decides, so the result can change when the
        // value does.
        return DefaultValueAlignment(Value);
    }
}

void TZuroRovaCell::SetTextAlignment(TAlignment value) {
    // A value that already aligns this way by itself is left alone, and the cell goes on following
    // its value instead of getting an alignment of its own.
    if (GetTextAlignment() == value) {
        return;
    }
    SetHorizontalAlignment(value == taLeftJustify ? haLeft
                                                  : (value == taRightJustify ? haRight : haCenter));
}

namespace {
// 2-bit code: 0 inherit, 1 false, 2 true.
bool CodeOr(uint8_t code, bool inherited) {
    return code == 0 ? inherited : code == 2;
}
} // namespace

bool TZuroRovaCell::GetReadOnly() const {
    const TZuroRovaColumnValues* v = ColumnValues();
    return CodeOr(Code(0x40000000u, 0x20000000u), v ? v->ReadOnly : false);
}

void TZuroRovaCell::SetReadOnly(bool value) {
    // Stores 1 or 2 without a comparison, so the cell stops following its column even when both
    // agree. Nothing is repainted.
    Set2Bits(0x40000000u, 0x20000000u, value ? 2 : 1);
}

bool TZuroRovaCell::GetEnabled() const {
    const TZuroRovaColumnValues* v = ColumnValues();
    return CodeOr(Code(0x10000000u, 0x08000000u), v ? v->Enabled : true);
}

// The new state is written at the very end, after the current cell has moved on. During that
// search this cell still counts as enabled, which is why its own positions have to be passed over
// explicitly.
void TZuroRovaCell::SetEnabled(bool value) {
    if (GetEnabled() == value) {
        return;
    }
    TZuroRova* grid = GetGrid();
    if (!grid->IsLoading()) {
        const int startCol = GetStartCol();
        const int startRow = GetStartRow();
        const int endCol = GetEndCol();
        const int endRow = GetEndRow();
        const auto covers = [&](int col, int row) {
            return col >= startCol && col <= endCol && row >= startRow && row <= endRow;
        };
        if (!value && grid->IsCurrentCell(this)) {
            // The current cell moves on to the first position after this
            // cell, row by row and round to the start, that takes it. The
            // cell's own positions are passed over: they stay current in
            // any part of a merged cell.
            const int lastCol = grid->GetColCount() - 1;
            const int lastRow = grid->GetRowCount() - 1;
            int col = endCol;
            int row = endRow;
            bool moved = false;
            for (;;) {
                if (++col > lastCol) {
                    col = 0;
                    if (++row > lastRow) {
                        row = 0;
                    }
                }
                // Back at the cell's last position, every other one has been tried. In a grid of 3
                // columns and 2 rows with the cell at column 2, row 0, the order is (0,1), (1,1),
                // (2,1), (0,0), (1,0), then the end.
                if (col == endCol && row == endRow) {
                    break;
                }
                if (!covers(col, row) && grid->FocusCell(col, row)) {
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                // No other position took the focus, so the grid is left without a current cell and
                // this one is painted without its mark.
                grid->ClearCurrentCell();
                Invalidate();
            }
        } else if (value && grid->IsDesigning() && grid->GetRow() >= 0 &&
                   covers(grid->GetCol(), grid->GetRow()) &&
                   (grid->GetCol() != startCol || grid->GetRow() != startRow)) {
            // In the form designer the enabled cell is current at its
            // top-left.
            Set2Bits(0x10000000u, 0x08000000u, 2);
            grid->FocusCell(startCol, startRow);
        }
        if (GetCheckBox() || !GetPlainText().IsEmpty()) {
            Invalidate();
        }
    }
    Set2Bits(0x10000000u, 0x08000000u, value ? 2 : 1);
}

bool TZuroRovaCell::IsHeadingRowCell() const {
    return GetGrid()->GetSpreadsheetHeaders() && AbsoluteRow == 0;
}

bool TZuroRovaCell::GetButton() const {
    // The heading row shows neither buttons nor check boxes of its column.
    const TZuroRovaColumnValues* v = IsHeadingRowCell() ? nullptr : ColumnValues();
    return CodeOr(Code(0x00800000u, 0x00400000u), v ? v->Button : false);
}

void TZuroRovaCell::SetButton(bool value) {
    Set2Bits(0x00800000u, 0x00400000u, value ? 2 : 1);
    // A cell shows either a button or a check box. Turning the button on stores an explicit false
    // for the check box, which also overrides a check box set for the column; turning it off
    // leaves the check box code as it is.
    if (value) {
        Set2Bits(0x00200000u, 0x00100000u, 1);
    }
    // The row is fitted again, not just repainted, because a button changes the measured height:
    // its text does not wrap, and a fixed 6 pixels replace the top and bottom margins.
    ResizeOrInvalidate();
}

bool TZuroRovaCell::GetCheckBox() const {
    const TZuroRovaColumnValues* v = IsHeadingRowCell() ? nullptr : ColumnValues();
    return CodeOr(Code(0x00200000u, 0x00100000u), v ? v->CheckBox : false);
}

void TZuroRovaCell::SetCheckBox(bool value) {
    Set2Bits(0x00200000u, 0x00100000u, value ? 2 : 1);
    if (value) {
        Set2Bits(0x00800000u, 0x00400000u, 1);
    }
    Invalidate();
}

bool TZuroRovaCell::GetCheckBoxChecked() const {
    const TZuroRovaColumnValues* v = ColumnValues();
    return CodeOr(Code(0x00080000u, 0x00040000u), v ? v->CheckBoxChecked : false);
}

void TZuroRovaCell::SetCheckBoxChecked(bool value) {
    // The state in effect, the column's included. The cell gets its own code either way, but the
    // repaint and the grid's notification follow only when what the user sees has changed, and the
    // notification only for a visible cell, since it names visible positions.
    const bool before = GetCheckBoxChecked();
    Set2Bits(0x00080000u, 0x00040000u, value ? 2 : 1);
    if (before != value) {
        Invalidate();
        const int col = GetStartCol();
        const int row = GetStartRow();
        if (col >= 0 && row >= 0) {
            GetGrid()->CheckBoxChanged(col, row, value);
        }
    }
}

TAlignment TZuroRovaCell::GetCheckBoxAlignment() const {
    const uint8_t code = Code(0x00020000u, 0x00010000u);
    if (code != 0) {
        // The code is the enumerator plus one, leaving 0 for the column's setting: code 1 stands
        // for the enumerator 0 and code 3 for the enumerator 2. The layouts and the graphic
        // alignment below are coded the same way.
        return static_cast<TAlignment>(code - 1);
    }
    const TZuroRovaColumnValues* v = ColumnValues();
    return v ? v->CheckBoxAlignment : taCenter;
}

TTextLayout TZuroRovaCell::GetTextLayout() const {
    const uint8_t code = Code(0x00008000u, 0x00004000u);
    if (code != 0) {
        return static_cast<TTextLayout>(code - 1);
    }
    if (GetGrid()->GetSpreadsheetHeaders()) {
        // The row is tested before the column, so the corner cell, which is in both headings, is
        // centred.
        if (AbsoluteRow == 0) {
            return tlCenter;
        }
        if (AbsoluteNumber == 0) {
            return tlBottom;
        }
    }
    const TZuroRovaColumnValues* v = ColumnValues();
    return v ? v->TextLayout : tlTop;
}

TTextLayout TZuroRovaCell::GetGraphicLayout() const {
    const uint8_t code = Code(0x00000800u, 0x00000400u);
    if (code != 0) {
        return static_cast<TTextLayout>(code - 1);
    }
    const TZuroRovaColumnValues* v = ColumnValues();
    return v ? v->GraphicLayout : tlTop;
}

TAlignment TZuroRovaCell::GetGraphicAlignment() const {
    const uint8_t code = Code(0x00002000u, 0x00001000u);
    if (code != 0) {
        return static_cast<TAlignment>(code - 1);
    }
    const TZuroRovaColumnValues* v = ColumnValues();
    return v ? v->GraphicAlignment : taLeftJustify;
}

int TZuroRovaCell::GetMaxLength() const {
    const uint32_t code = ReadFMaxLength();
    if (code != 0) {
        return static_cast<int>(code - 1);
    }
    const TZuroRovaColumnValues* v = ColumnValues();
    return v ? v->MaxLength : 0;
}

void TZuroRovaCell::SetMaxLength(int value) {
    // Shifted by one so that an own limit of 0 differs from no limit of its own. With 10 in the
    // column, SetMaxLength(0) stores 1 and reads back as 0, while SetMaxLength(-1) stores 0 and
    // reads back as 10.
    WriteFMaxLength(value < 0 ? 0 : static_cast<uint32_t>(value) + 1);
}

TColor TZuroRovaCell::GetButtonColor() const {
    if (Properties && Properties->ButtonColor != 0) {
        return ReadColorCode(Properties->ButtonColor);
    }
    if (const TZuroRovaColumn* column = ParentColumn()) {
        return column->GetButtonColor(IsFixedRowCell());
    }
    return GetGrid()->ButtonColor;
}

// The lines are the grid's at the cell's last visible column and row.
TColor TZuroRovaCell::GridLineColorRight() const {
    const int col = GetEndCol();
    const int row = GetEndRow();
    return col < 0 || row < 0 ? GetGrid()->GridLineColor : GetGrid()->GridLineColorRight(col, row);
}

TColor TZuroRovaCell::GridLineColorBottom() const {
    const int col = GetEndCol();
    const int row = GetEndRow();
    return col < 0 || row < 0 ? GetGrid()->GridLineColor : GetGrid()->GridLineColorBottom(col, row);
}

// The left and top lines are the right and bottom lines of the neighbours,
// asked of the grid so that no cell is created.
TColor TZuroRovaCell::GridLineColorLeft() const {
    const int col = GetStartCol();
    const int row = GetStartRow();
    // The first column has no neighbour on its left, and a hidden cell has no position; both take
    // the fixed grid line's colour.
    if (col <= 0 || row < 0) {
        return GetGrid()->FixedGridLineColor;
    }
    return GetGrid()->GridLineColorRight(col - 1, row);
}

TColor TZuroRovaCell::GridLineColorTop() const {
    const int col = GetStartCol();
    const int row = GetStartRow();
    if (row <= 0 || col < 0) {
        return GetGrid()->FixedGridLineColor;
    }
    return GetGrid()->GridLineColorBottom(col, row - 1);
}

bool TZuroRovaCell::HasRightGridLine() const {
    return (GetGrid()->Options & (GetFixed() ? pgoFixedVertLine : pgoVertLine)) != 0;
}

bool TZuroRovaCell::HasBottomGridLine() const {
    return (GetGrid()->Options & (GetFixed() ? pgoFixedHorzLine : pgoHorzLine)) != 0;
}

bool TZuroRovaCell::HasTopGridLine() const {
    if (GetStartRow() <= 0) {
        return false;
    }
    const TZuroRova* grid = GetGrid();
    // The line on top is the bottom line of the row above, so that row decides whether it is a
    // fixed one. With one fixed row, a cell in row 1 asks about row 0 and gets the fixed line
    // option, although it is not a fixed cell itself.
    const bool fixedLine =
        AbsoluteRow - 1 < grid->AbsoluteFixedRows || AbsoluteNumber < grid->AbsoluteFixedCols;
    return (grid->Options & (fixedLine ? pgoFixedHorzLine : pgoHorzLine)) != 0;
}

// Turns the cell's absolute column into the number among visible columns, taking the first visible
// column of the span; -1 when the whole span is hidden. A merged cell whose first column is hidden
// therefore still has a place on screen. GetEndCol walks from the other end, and the row functions
// do the same for rows.
int32_t TZuroRovaCell::GetStartCol() const {
    const TZuroRova* grid = GetGrid();
    // Counted in 64 bits, so that a column number near the int32_t limit plus the span cannot
    // overflow.
    for (int64_t c = AbsoluteNumber; c <= static_cast<int64_t>(AbsoluteNumber) + AddCols; ++c) {
        const int32_t v = grid->ColumnVisibleNumber(static_cast<int32_t>(c));
        if (v >= 0) {
            return v;
        }
    }
    return -1;
}

int32_t TZuroRovaCell::GetEndCol() const {
    const TZuroRova* grid = GetGrid();
    for (int64_t c = static_cast<int64_t>(AbsoluteNumber) + AddCols; c >= AbsoluteNumber; --c) {
        const int32_t v = grid->ColumnVisibleNumber(static_cast<int32_t>(c));
        if (v >= 0) {
            return v;
        }
    }
    return -1;
}

int32_t TZuroRovaCell::GetStartRow() const {
    const TZuroRova* grid = GetGrid();
    for (int64_t r = AbsoluteRow; r <= static_cast<int64_t>(AbsoluteRow) + AddRows; ++r) {
        const int32_t v = grid->RowVisibleNumber(static_cast<int32_t>(r));
        if (v >= 0) {
            return v;
        }
    }
    return -1;
}

int32_t TZuroRovaCell::GetEndRow() const {
    const TZuroRova* grid = GetGrid();
    for (int64_t r = static_cast<int64_t>(AbsoluteRow) + AddRows; r >= AbsoluteRow; --r) {
        const int32_t v = grid->RowVisibleNumber(static_cast<int32_t>(r));
        if (v >= 0) {
            return v;
        }
    }
    return -1;
}

bool TZuroRovaCell::GetVisible() const {
    return GetStartCol() >= 0 && GetStartRow() >= 0;
}

// Repaints after the span was changed. The caller reads the old end column before it writes the
// span, since it cannot be found out afterwards.
void TZuroRovaCell::SpanChanged(int32_t oldEndCol) {
    TZuroRova* grid = GetGrid();
    TZuroRovaHost* host = grid->GetHost();
    const int startCol = GetStartCol();
    const int startRow = GetStartRow();
    if (startCol >= 0 && startRow >= 0 && grid->GetCol() == startCol &&
        grid->GetRow() == startRow) {
        // The current cell's selection is extended by nothing, so that the host can work it out
        // again for the new span.
        host->SelectionAddCoord(startCol, startRow, 0, 0);
    }
    if (!ReadFOuterBorder()) {
        Invalidate();
    } else if (oldEndCol == grid->GetColCount() - 1) {
        if (grid->GetUpdateCount() == 0 && !grid->GridFileLoading) {
            host->Invalidate();
        }
    } else {
        InvalidateAround();
    }
}

void TZuroRovaCell::SetAddCols(uint16_t value) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        // Stored as read, without the range test: the grid may not have its final number of
        // columns yet.
        SetSpanID1(value);
        return;
    }
    // A span running past the last column is ignored, not shortened. In a grid of 5 columns, a
    // cell in column 3 accepts 1, as 4 is below 5, and refuses 2.
    if (value == AddCols ||
        static_cast<int64_t>(AbsoluteNumber) + value >= grid->GetAbsoluteColCount()) {
        return;
    }
    const int32_t endCol = GetEndCol();
    SetSpanID1(value);
    SpanChanged(endCol);
}

void TZuroRovaCell::SetAddRows(uint16_t value) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        SetSpanID2(value);
        return;
    }
    if (value == AddRows ||
        static_cast<int64_t>(AbsoluteRow) + value >= grid->GetAbsoluteRowCount()) {
        return;
    }
    const int32_t endCol = GetEndCol();
    SetSpanID2(value);
    SpanChanged(endCol);
}

// Serves the settable position properties. While loading it records where the cell goes; otherwise
// it acts only in the form designer and only for a position inside the grid. In a running program
// setting the position has no effect.
void TZuroRovaCell::MoveTo(int32_t col, int32_t row) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        grid->UsedCells->StorePosition(this, col, row);
        return;
    }
    if (!grid->IsDesigning() || (col == AbsoluteNumber && row == AbsoluteRow) || col < 0 ||
        row < 0 || col >= grid->GetColCount() || row >= grid->GetRowCount()) {
        return;
    }
    if (grid->UsedCells->DesignReposition(AbsoluteNumber, AbsoluteRow, col, row)) {
        AfterDesignMove(grid, grid->GetColCount() - 1, grid->GetRowCount() - 1);
    }
}

void TZuroRovaCell::SetAbsoluteCol(int32_t value) {
    MoveTo(value, AbsoluteRow);
}

void TZuroRovaCell::SetAbsoluteRow(int32_t value) {
    MoveTo(AbsoluteNumber, value);
}

AnsiString TZuroRovaCell::GetA1Name() const {
    // The offset is 1 when a heading row and column take up number 0. Column 2, row 3 is then B3,
    // while without headings, where counting starts at the first data cell, the same numbers give
    // C4. Heading cells have no name.
    const int h = GetGrid()->HeadersOffset();
    if (h == 1 && (AbsoluteNumber == 0 || AbsoluteRow == 0)) {
        return AnsiString();
    }
    return IntegerToAlpha(static_cast<int64_t>(AbsoluteNumber) - h + 1) +
           IntToStr(static_cast<long long>(AbsoluteRow) - h + 1);
}

void TZuroRovaCell::SetValue(const Variant& value) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        AssignVariantValue(Value, value);
        return;
    }
    Variant normal;
    // The value is first brought to the form in which cells keep it, so that the comparison is
    // between like and like.
    AssignVariantValue(normal, value);
    const bool same =
        normal.VType() == Value.VType() && (normal.IsEmpty() || VarSameValue(normal, Value));
    const bool hadFormula = Calc && !Calc->formula.IsEmpty();
    // The same value still goes through when the cell has a formula, because a value set directly
    // replaces the formula.
    if (same && !hadFormula) {
        return;
    }
    Value = normal;
    if (Properties || hadFormula) {
        // Clears the formula before the repaint and the recalculation, so that neither still meets
        // this cell as a formula cell. It also releases a record that has become empty.
        WriteFFormula(WideString());
    }
    if (grid->GetUpdateCount() == 0) {
        TZuroRovaHost* host = grid->GetHost();
        // The editor stands over the current cell alone. If it is open elsewhere, this cell is
        // repainted or refitted as usual.
        const bool current = grid->GetCol() == GetStartCol() && grid->GetRow() == GetStartRow();
        if (!host->EditorMode() || !current) {
            ResizeOrInvalidate();
        } else {
            // The open editor shows the new value instead of a repaint.
            WideString text;
            if (Value.VType() == varBoolean) {
                text = GetPlainText();
            } else {
                try {
                    text = VarDefaultText(Value);
                } catch (const Exception&) {
                    text = GetPlainText();
                }
            }
            if (host->HasEditControl()) {
                host->SetEditControlText(text);
            } else if (grid->RTFMode && Value.VType() != varBoolean) {
                host->SetEditorRTF(text.ToAnsi());
            } else {
                host->SetEditorText(text);
            }
        }
    }
    // Cells reading this one are recalculated only when the value really changed. The cell itself
    // is not evaluated, as it has no formula any more. The grid's notification comes last, when
    // the dependants are up to date.
    if (!same && FindCellReferrers(this)) {
        PropagateChange({this}, false);
    }
    grid->CellValueSet(this);
}

void TZuroRovaCell::SetFormula(const WideString& formula) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        // While loading, just the text is kept, without evaluation or notification.
        WriteFFormula(formula);
        return;
    }
    if (formula == GetFormula()) {
        return;
    }
    if (grid->GetSpreadsheetEnabled() && !formula.IsEmpty()) {
        grid->AssignCellFormulaFromCode(this, formula);
    } else {
        // Without spreadsheet support, or when the formula is removed, nothing is calculated: the
        // text is stored and the value emptied, so that no old result remains beside it.
        WriteFFormula(formula);
        grid->AssignCellValue(this, Variant(), true);
        ResizeOrInvalidate();
    }
    grid->CellFormulaSet(this);
}

bool TZuroRovaCell::Recalculate() {
    if (GetFormula().IsEmpty()) {
        return false;
    }
    // The cells that depend on this one follow in the same pass.
    return PropagateChange({this}, true);
}

// The text a cell shows: the value put through the format in effect. Empty, Null and error values
// are answered first and ignore the format, and so do booleans, which fall out of the switch
// below.
WideString TZuroRovaCell::GetPlainText() const {
    const TVarType kind = Value.VType();
    if (kind == varEmpty) {
        return WideString();
    }
    if (kind == varNull) {
        return u"Null";
    }
    if (kind == varError) {
        return ErrorDisplayText(Value.ErrorCode());
    }
    try {
        const WideString format = GetFormat();
        const bool rtf = GetGrid()->RTFMode;
        if (!format.IsEmpty()) {
            // The format "@" asks for the value as text, so numbers skip number formatting and a
            // date appears as its serial number.
            const bool plain = format == WideString(u"@");
            switch (kind) {
            case varSmallint:
            case varInteger:
            case varSingle:
            case varDouble:
            case varByte:
                return plain ? VarDefaultText(Value) : FormatFloatValue(format, Value.AsDouble());
            case varCurrency:
                return plain ? VarDefaultText(Value)
                             : FormatCurrencyValue(format, Value.CurrencyScaled());
            case varDate:
                return plain ? VarDefaultText(Variant(Value.AsDouble()))
                             : FormatDateTimeValue(format, Value.AsDouble());
            case varOleStr:
            case varString: {
                const WideString text =
                    rtf ? RtfPlainText(Value.TextValue().ToAnsi()) : Value.TextValue();
                if (format.Pos(u"@") > 0) {
                    // Quotes are taken out of the format before the text goes in, so that quotes
                    // within the text survive. With the format "No. "@ and the text 12, the format
                    // becomes No. @ and the result No. 12. A format without @ does not affect
                    // text.
                    const WideString unquoted =
                        ReplaceWide(format, u"\"", WideString(), rfReplaceAll);
                    return ReplaceWide(unquoted, u"@", text, rfReplaceAll);
                }
                return text;
            }
            default:
                break;
            }
        }
        if (kind == varBoolean) {
            return Value.BoolValue() ? u"TRUE" : u"FALSE";
        }
        if (kind == varCurrency) {
            return AnsiToWide(
                CurrToStrF(Value.CurrencyScaled(), ffCurrency, FormatSettings.CurrencyDecimals));
        }
        if (rtf && Value.IsText()) {
            return RtfPlainText(Value.TextValue().ToAnsi());
        }
        return VarDefaultText(Value);
    } catch (...) {
        // A value that cannot be formatted shows a question mark, so that an exception does not
        // reach whoever paints or measures the cell.
        return u"?";
    }
}

AnsiString TZuroRovaCell::GetDisplayRTF() const {
    if (Value.IsText()) {
        return Value.TextValue().ToAnsi();
    }
    return GetPlainText().ToAnsi();
}

AnsiString TZuroRovaCell::GetEditRTF() const {
    return Value.IsText() ? Value.TextValue().ToAnsi() : AnsiString();
}

bool TZuroRovaCell::IsEmpty() const {
    // Value, formula and picture decide. A cell with merely a colour, a hint or custom data counts
    // as empty.
    return Value.IsEmpty() && (!Calc || Calc->formula.IsEmpty()) && !GetGraphic();
}

namespace {

// A row is fitted no higher than a grid file keeps a height (65535 pixels).
// A long text is measured a piece at a time, each piece ending after a line
// break where one is near, and no further than that height, so that fitting
// a cell costs in proportion to what its row can show rather than to all
// its text. A piece that cuts a wrapped paragraph adds at most one line; an
// unwrapped line is as high as its start, and is measured by that.
// A text that ends with a line break has its final empty line measured as
// a blank one, added to the last piece alone rather than to a copy of the
// whole text.
int MeasureFittedHeight(TZuroRovaHost* host, const WideString& text, const TFont& font, int width,
                        bool wordWrap) {
    constexpr std::size_t kPiece = 1 << 14;
    constexpr int kMaxFittedHeight = 65535;
    const std::u16string_view all = text.view();
    const bool finalEmptyLine = all.ends_with(u"\r\n");
    const auto measure = [&](std::u16string_view piece, bool last) {
        if (last && finalEmptyLine) {
            // The added space gives the line after the final break something to measure.
            return host->MeasureTextHeight(WideString(std::u16string(piece) + u' '), font, width,
                                           wordWrap);
        }
        return host->MeasureTextHeight(WideString(piece), font, width, wordWrap);
    };
    if (all.size() <= kPiece) {
        return finalEmptyLine ? measure(all, true)
                              : host->MeasureTextHeight(text, font, width, wordWrap);
    }
    int height = 0;
    std::size_t at = 0;
    while (at < all.size() && height < kMaxFittedHeight) {
        std::size_t end = std::min(all.size(), at + kPiece);
        std::size_t next = end;
        if (end < all.size()) {
            // The search starts at the piece's last character and must not go back before its
            // first. A break found there ends the piece just after itself, so both parts can be
            // measured separately without adding a line.
            const std::size_t lineEnd = all.rfind(u'\n', end - 1);
            if (lineEnd != std::u16string_view::npos && lineEnd >= at) {
                end = next = lineEnd + 1;
            } else if (!wordWrap) {
                const std::size_t after = all.find(u'\n', end);
                // An unwrapped line longer than a piece is measured by its start, and the rest up
                // to the next break is skipped. A text of 20000 characters without breaks is
                // measured over the first 16384; next is then 20000, and the loop ends with the
                // height of one line.
                next = after == std::u16string_view::npos ? all.size() : after + 1;
            }
        }
        height += measure(all.substr(at, end - at), end == all.size());
        if (end < all.size() && next == all.size() && finalEmptyLine && height < kMaxFittedHeight) {
            // The rest of an unwrapped last line was passed over: its empty
            // line after it still counts.
            height += host->MeasureTextHeight(WideString(u" "), font, width, wordWrap);
        }
        at = next;
    }
    return std::min(height, kMaxFittedHeight);
}

// The shape of a shown real's text by which the host may tell its height
// without the text: a whole number below 1e15 shown without a format reads
// as its digits and a minus sign (FloatToStr), one line of a known length
// that is never empty; any other real without a format reads as FloatToStr's
// text, whose form (sign, digit count, exponent) is found without writing
// it; a real in a format of zeros and a point shows a sign, digits and the
// decimal separator, as many as the format and the value's magnitude decide.
struct TRealShape {
    enum TKind : uint8_t { None, Whole, Form, Fixed };
    TKind kind = None;
    int length = 0;      // Whole, Fixed
    TFloatTextForm form; // Form
    // Unequal for shapes the host may answer differently; 0 only for None.
    uint64_t Key() const {
        // The kind fills the top byte and the detail the bits below. For a form the sign is bit 0,
        // the digit count follows from bit 1 and the exponent from bit 8, so the digit count must
        // stay below 128; the offset of 100000 keeps negative exponents positive. Exponent 2 with
        // 3 digits and no sign gives 100002 * 256 + 6 = 25600518.
        const uint64_t detail =
            kind == Form
                ? (uint64_t(static_cast<uint32_t>(form.exponent + 100000)) << 8) |
                      (uint64_t(static_cast<uint8_t>(form.digits)) << 1) | (form.negative ? 1u : 0u)
                : static_cast<uint32_t>(length);
        return (uint64_t(kind) << 56) | detail;
    }
};

// How the shape of a value's text is read from its format.
struct TShapeFormat {
    bool unformatted = false;
    int16_t fixedZeros = -1; // a format of zeros and a point, else -1
    int16_t fixedDecimals = 0;
};

// Done once per format, so that cells measured through a memo can reuse the answer without reading
// the format again. Formats that are not plain zeros with a point leave fixedZeros at -1, and
// ShownRealShape then reports no shape.
TShapeFormat ShapeFormatOf(std::u16string_view format) {
    TShapeFormat f;
    f.unformatted = format.empty();
    std::size_t zeros = 0;
    int decimals = 0;
    if (!f.unformatted && PlainFixedFormat(format, zeros, decimals)) {
        f.fixedZeros = static_cast<int16_t>(zeros);
        f.fixedDecimals = static_cast<int16_t>(decimals);
    }
    return f;
}

TRealShape ShownRealShape(double v, const TShapeFormat& format) {
    TRealShape shape;
    if (format.unformatted) {
        // The magnitude is tested first, because converting a double outside int64_t's range is
        // undefined; a NaN fails this test as well.
        if (std::fabs(v) < 1e15 && static_cast<double>(static_cast<int64_t>(v)) == v) {
            shape.kind = TRealShape::Whole;
            shape.length = v < 0 ? 2 : 1;
            // Powers of ten rather than divisions: below 1e15 none overflows.
            const long long n = std::llabs(static_cast<long long>(v));
            // Adds one for each further digit. For -120 the length starts at 2 for the sign and
            // one digit, 10 and 100 each add one, and 1000 ends the loop: 4 characters.
            for (long long power = 10; power <= n; power *= 10) {
                ++shape.length;
            }
        } else if (static_cast<unsigned char>(FormatSettings.DecimalSeparator) < 0x80 &&
                   FloatTextForm(v, shape.form)) {
            shape.kind = TRealShape::Form;
        }
        return shape;
    }
    const auto separator =
        static_cast<char16_t>(static_cast<unsigned char>(FormatSettings.DecimalSeparator));
    if (separator >= 0x20 && format.fixedZeros >= 0) {
        shape.length = PlainFixedTextLength(static_cast<std::size_t>(format.fixedZeros),
                                            format.fixedDecimals, v);
        if (shape.length > 0) {
            shape.kind = TRealShape::Fixed;
        }
    }
    return shape;
}

} // namespace

int TZuroRovaCell::CalcHeight() {
    return MeasuredHeight(nullptr);
}

uint64_t zurorova_detail::UnformattedRealShape(double v) {
    // Yields the same key that the memo version of CalcHeight works out for a real without a
    // format, so that a key found ahead of time can be handed over in the memo's givenShape.
    return ShownRealShape(v, TShapeFormat{true, -1, 0}).Key();
}

// Measures like CalcHeight but remembers heights by column, style and shape of the number, so that
// a long run of numbers is hardly measured at all. An entry holds neither the column's width nor
// the font, so a memo serves only as long as these do not change.
int TZuroRovaCell::CalcHeight(TZuroRovaCellHeightMemo& memo) {
    // Taken and cleared before any return, so that a shape meant for this cell cannot be applied
    // to the next one.
    const uint64_t given = std::exchange(memo.givenShape, 0);
    TZuroRova* grid = GetGrid();
    // Everything but the value and the row's grid line comes from the
    // column, the style, the flags and whether the row is a fixed or the
    // heading row, where the cell has no properties or span of its own.
    if (Properties || AddCols != 0 || AddRows != 0 || Value.VType() != varDouble || grid->RTFMode ||
        grid->GetHost()->EditorMode()) {
        return MeasuredHeight(nullptr);
    }
    // Bit 1 marks a fixed row and bit 2 the heading row. Cells alike in column, style and flags
    // can still inherit differently in these rows, so their heights are kept apart.
    const uint8_t rowClass =
        static_cast<uint8_t>((AbsoluteRow < grid->AbsoluteFixedRows ? 1 : 0) |
                             (grid->GetSpreadsheetHeaders() && AbsoluteRow == 0 ? 2 : 0));
    // Neighbouring columns take neighbouring places, so that the cells of
    // a row as wide as the table keep theirs; a column's other styles are
    // spread among them.
    const std::size_t at =
        (static_cast<uint32_t>(AbsoluteNumber) + style_ * 37u) % std::size(memo.entries);
    TZuroRovaCellHeightMemo::TEntry& entry = memo.entries[at];
    TZuroRovaCellHeightMemo::TShapes& known = memo.shapes[at];
    // A place in use names its grid: it is taken only for a cell measured
    // by its shape.
    const bool alike = entry.grid == grid && entry.col == AbsoluteNumber && entry.style == style_ &&
                       entry.flags == Flags && entry.rowClass == rowClass;
    if (alike) {
        // A shape found ahead is that of the real shown without a format.
        const uint64_t shape =
            given != 0 && entry.unformatted
                ? given
                : ShownRealShape(Value.AsDouble(), TShapeFormat{entry.unformatted, entry.fixedZeros,
                                                                entry.fixedDecimals})
                      .Key();
        // 0 means that the shape is unknown, so the cell has to be measured in full.
        if (shape != 0) {
            // The shape met last first: the reals of a column mostly come
            // in one shape for a while.
            std::size_t k = known.last;
            if (known.shape[k] != shape) {
                k = 0;
                while (k < std::size(known.shape) && known.shape[k] != shape) {
                    ++k;
                }
            }
            if (k < std::size(known.shape)) {
                known.last = static_cast<uint8_t>(k);
                int height = known.height[k];
                // The stored height leaves out the grid line, since its width can differ from row
                // to row. It is added here as MeasuredHeight adds it, and a height of 0 stays 0.
                if (height > 0 && entry.bottomLine) {
                    // A pass meets the cells of a row together: the line
                    // below it is looked up once for them.
                    if (memo.lineGrid != grid || memo.lineRow != AbsoluteRow) {
                        memo.lineGrid = grid;
                        memo.lineRow = AbsoluteRow;
                        memo.lineWidth = grid->RowGridLineWidth(GetEndRow());
                    }
                    height += memo.lineWidth;
                }
                return height;
            }
        }
    }
    TZuroRovaCellHeightMemo::TEntry note;
    const int height = MeasuredHeight(&note);
    // The note is filled only when the shape alone gave the height. Heights found by measuring a
    // text, and the zeros returned for hidden or too narrow columns, are not kept.
    if (note.shape != 0) {
        // Shapes are kept together only as long as the format they were
        // read by and the grid line below them stay the same.
        if (!alike || entry.unformatted != note.unformatted ||
            entry.fixedZeros != note.fixedZeros || entry.fixedDecimals != note.fixedDecimals ||
            entry.bottomLine != note.bottomLine) {
            note.grid = grid;
            note.col = AbsoluteNumber;
            note.style = style_;
            note.flags = Flags;
            note.rowClass = rowClass;
            entry = note;
            known = TZuroRovaCellHeightMemo::TShapes();
        }
        // The places are filled in turn, so a new shape replaces the oldest when all are taken. It
        // also becomes the first to be tried for the next cell.
        known.shape[known.next] = note.shape;
        known.height[known.next] = note.height;
        known.last = known.next;
        known.next = static_cast<uint8_t>((known.next + 1) % std::size(known.shape));
    }
    return height;
}

// The height the cell needs, 0 when it shows nothing or has no room. It tries the cheapest way
// first: the shape of a number, then its text written into a buffer, and only then a formatted
// string measured by the host. A note, if given, receives what the memo needs.
int TZuroRovaCell::MeasuredHeight(TZuroRovaCellHeightMemo::TEntry* note) {
    TZuroRova* grid = GetGrid();
    TZuroRovaHost* host = grid->GetHost();
    // The cell under the open editor is measured by the editor's text, not by its value.
    const bool editing =
        host->EditorMode() && grid->GetCol() == GetStartCol() && grid->GetRow() == GetStartRow();
    WideString text;
    AnsiString rtf;
    // Reals are asked about before their text is made: most are answered by
    // the shape of their text alone.
    const bool shownReal = !editing && Value.VType() == varDouble && !grid->RTFMode;
    const WideString format = shownReal ? GetFormat() : WideString();
    const bool unformattedReal = shownReal && format.IsEmpty();
    const TShapeFormat shapeFormat = shownReal ? ShapeFormatOf(format.view()) : TShapeFormat();
    const TRealShape shape =
        shownReal ? ShownRealShape(Value.AsDouble(), shapeFormat) : TRealShape();
    const int plainLength = shape.kind == TRealShape::Whole ? shape.length : 0;
    const bool plainNumber = plainLength > 0;
    // Any other real shown without a format is put here without making a
    // string where its form does not tell its height.
    const TFloatTextForm& realForm = shape.form;
    const char decimal = FormatSettings.DecimalSeparator;
    const bool byForm = shape.kind == TRealShape::Form;
    char16_t realText[kFloatTextMax];
    std::size_t realLength = 0;
    // Appends to realText from realLength on, so it may run once per call. It does: the call just
    // below is for reals without a form, the one further down for those with a form.
    const auto writeReal = [&] {
        char bytes[kFloatTextMax];
        const char* end = FloatToChars(Value.AsDouble(), bytes, FormatSettings);
        for (const char* b = bytes; b < end && realLength < kFloatTextMax; ++b) {
            // A byte above 0x7F (a decimal separator) is for the code page.
            if (static_cast<unsigned char>(*b) >= 0x80) {
                // Giving up with length 0 sends the number down the general way through
                // GetPlainText, which handles the code page.
                realLength = 0;
                break;
            }
            realText[realLength++] = static_cast<char16_t>(*b);
        }
    };
    if (unformattedReal && !plainNumber && !byForm) {
        writeReal();
    }
    const std::u16string_view realView(realText, realLength);
    const int fixedLength = shape.kind == TRealShape::Fixed ? shape.length : 0;
    const auto separator =
        static_cast<char16_t>(static_cast<unsigned char>(FormatSettings.DecimalSeparator));
    const bool knownShape = plainNumber || byForm || !realView.empty() || fixedLength > 0;
    if (knownShape) {
        // The text is formatted below only when the host must measure it.
    } else if (!editing) {
        text = GetPlainText();
        if (grid->RTFMode && GetFormat().IsEmpty()) {
            rtf = GetDisplayRTF();
        }
    } else if (host->HasEditControl()) {
        text = host->GetEditControlText();
    } else if (grid->RTFMode) {
        rtf = host->GetEditorRTF();
    } else {
        text = host->GetEditorText();
    }
    const TInnerBorderWidths inner = InnerBorderWidths(editing);
    int height = 0;
    // Whether the text's height came from its shape alone.
    bool byShape = false;
    if (knownShape || !text.IsEmpty() || !rtf.IsEmpty()) {
        const int startCol = GetStartCol();
        const int endCol = GetEndCol();
        // No column of the span is visible. This and the two returns below leave the note
        // untouched, so the memo learns nothing from them.
        if (startCol < 0) {
            return 0;
        }
        int width = 0;
        for (int c = startCol; c <= endCol; ++c) {
            width += grid->GetColWidths(c);
        }
        if (width == 0) {
            return 0;
        }
        // What is left for text. Columns of 60 and 40 with side margins of 2 each, no inner
        // borders and a right grid line of 1 leave 100 - 4 - 1 = 95.
        width -= grid->CellMargins.Left + grid->CellMargins.Right + inner.left + inner.right;
        if (HasRightGridLine()) {
            width -= grid->ColumnGridLineWidth(endCol);
        }
        if (width <= 0) {
            return 0;
        }
        const TFont& font = CalcFont();
        const bool button = GetButton();
        const bool wordWrap = GetWordWrap() && !button;
        int lineHeight = -1;
        if (plainNumber) {
            lineHeight = host->PlainLineHeight(font, kNumberChars, plainLength, width, wordWrap);
            // A negative answer means that the host cannot tell the height from the shape; the
            // text is then measured below and the result is not offered to the memo.
            byShape = lineHeight >= 0;
        } else if (byForm) {
            lineHeight = host->RealTextHeight(realForm, decimal, font, width, wordWrap);
            byShape = lineHeight >= 0;
            if (lineHeight < 0) {
                // The form was not enough, so the digits are written after all and the host is
                // asked once more. Should that fail too, lineHeight is still negative and the full
                // text is measured.
                writeReal();
                if (realLength > 0) {
                    lineHeight = host->KnownTextHeight(std::u16string_view(realText, realLength),
                                                       font, width, wordWrap);
                }
            }
        } else if (!realView.empty()) {
            lineHeight = host->KnownTextHeight(realView, font, width, wordWrap);
        } else if (fixedLength > 0) {
            const char16_t chars[] = {u'-', u'0', u'1', u'2', u'3', u'4',
                                      u'5', u'6', u'7', u'8', u'9', separator};
            lineHeight = host->PlainLineHeight(font, std::u16string_view(chars, std::size(chars)),
                                               fixedLength, width, wordWrap);
            byShape = lineHeight >= 0;
        }
        if (lineHeight >= 0) {
            height = lineHeight;
        } else if (!rtf.IsEmpty()) {
            height = host->CalcRTFHeight(rtf, font, width);
        } else {
            if (knownShape) {
                text = GetPlainText();
            }
            height = MeasureFittedHeight(host, text, font, width, wordWrap);
        }
        height += button ? 6 : grid->CellMargins.Top + grid->CellMargins.Bottom;
    }
    if (!editing && (grid->Options & pgoStretchImages) == 0) {
        if (const TGraphic* graphic = GetGraphic()) {
            // A picture has a say in the height, so the shape of the number alone no longer
            // determines it.
            byShape = false;
            const int pictureHeight = graphic->GetHeight();
            if (height == 0) {
                height = pictureHeight;
            } else {
                const TTextLayout text = GetTextLayout();
                const TTextLayout picture = GetGraphicLayout();
                // Text and picture at opposite edges are stacked; in other layouts they share the
                // space. A text of 20 and a picture of 50 need 70 when stacked, otherwise 50.
                if ((text == tlTop && picture == tlBottom) ||
                    (text == tlBottom && picture == tlTop)) {
                    height += pictureHeight;
                } else {
                    height = std::max(height, pictureHeight);
                }
            }
        }
    }
    const bool bottomLine = HasBottomGridLine();
    if (height > 0) {
        height += inner.top + inner.bottom;
    }
    if (note != nullptr && byShape) {
        note->shape = shape.Key();
        // Noted before the grid line is added, because the memo adds the line's width for the row
        // at hand.
        note->height = height;
        note->bottomLine = bottomLine;
        note->unformatted = shapeFormat.unformatted;
        note->fixedZeros = shapeFormat.fixedZeros;
        note->fixedDecimals = shapeFormat.fixedDecimals;
    }
    if (height > 0 && bottomLine) {
        height += grid->RowGridLineWidth(GetEndRow());
    }
    return height;
}

bool TZuroRovaCell::Split() {
    TZuroRova* grid = GetGrid();
    // The editor has to close first, and it may refuse; the cell then stays merged.
    if (!GetMerged() || !grid->GetHost()->CloseEditor()) {
        return false;
    }
    // Read before the spans go, as afterwards the cell ends in its first row and the other rows it
    // covered could not be found.
    const int endRow = GetEndRow();
    SetSpanID2(0);
    SetSpanID1(0);
    grid->GetHost()->CheckSelection();
    if (grid->GetUpdateCount() == 0) {
        bool changed = false;
        // If the cell's own row is hidden the start is -1 once the span is gone: the loop does
        // nothing and the whole grid is repainted instead.
        for (int r = GetStartRow(); r >= 0 && r <= endRow; ++r) {
            // The call stands on the left of the ||, so that each row is fitted even after one has
            // changed.
            changed = grid->GetHost()->CheckedResizeRow(r) || changed;
        }
        if (!changed) {
            grid->GetHost()->Invalidate();
        }
    }
    // The positions the cell covered are on their own again, so every formula is calculated anew,
    // not just those that read this cell.
    RecalculateFormulas(nullptr);
    grid->GetHost()->CheckAlwaysShowEditor();
    return true;
}

// Takes the spans away and nothing more; unlike Split it leaves the editor, the row heights and
// the formulas to the caller.
void TZuroRovaCell::Unmerge() {
    SetSpanID2(0);
    SetSpanID1(0);
}

void TZuroRovaCell::Invalidate() {
    TZuroRova* grid = GetGrid();
    if (grid->GetUpdateCount() != 0 || grid->IsLoading() || grid->GridFileLoading ||
        !GetVisible()) {
        return;
    }
    grid->GetHost()->InvalidateGridCell(GetStartCol(), GetStartRow());
}

void TZuroRovaCell::InvalidateAround() {
    TZuroRova* grid = GetGrid();
    if (grid->GetUpdateCount() != 0 || grid->IsLoading() || grid->GridFileLoading ||
        !GetVisible()) {
        return;
    }
    const int startCol = GetStartCol();
    const int endCol = GetEndCol();
    const int startRow = GetStartRow();
    const int endRow = GetEndRow();
    // A cell at the right or bottom edge has no neighbour beyond it to repaint, so the whole grid
    // is repainted.
    if (endCol >= grid->GetColCount() - 1 || endRow >= grid->GetRowCount() - 1) {
        grid->GetHost()->Invalidate();
        return;
    }
    for (int r = std::max(startRow - 1, 0); r <= std::min(endRow + 1, grid->GetRowCount() - 1);
         ++r) {
        for (int c = std::max(startCol - 1, 0); c <= std::min(endCol + 1, grid->GetColCount() - 1);
             ++c) {
            // Goes round the cell and one position further on each side, within the grid, passing
            // over the positions that belong to this cell.
            if (grid->ReadCell(c, r) != this) {
                grid->GetHost()->InvalidateCell(c, r);
            }
        }
    }
}

// For changes that can alter the row's height. True when the height did change; when it did not,
// the cell is repainted here, provided the host is visible.
bool TZuroRovaCell::ResizeOrInvalidate() {
    TZuroRova* grid = GetGrid();
    if (grid->GetUpdateCount() != 0 || grid->IsLoading() || grid->GridFileLoading ||
        !GetVisible()) {
        return false;
    }
    const bool changed = grid->GetHost()->CheckedResizeRow(GetStartRow());
    if (!changed && grid->GetHost()->IsVisible()) {
        grid->GetHost()->InvalidateGridCell(GetStartCol(), GetStartRow());
    }
    return changed;
}

void TZuroRovaCell::Assign(const TZuroRovaCollectionItem* source) {
    const auto* src = dynamic_cast<const TZuroRovaCell*>(source);
    if (!src) {
        // Also reached for a null source, as the cast then gives null too.
        AssertionFailure("Assign from another class");
    }
    TZuroRovaDualCollectionItem::Assign(source);
    Value = src->Value;
    // The text goes through WriteFFormula so that this cell is listed as a formula cell and its
    // references are marked stale; the source's references are not copied. The tag comes after it,
    // as it sits in the same bookkeeping.
    WriteFFormula(src->GetFormula());
    WriteFCalcTag(src->ReadFCalcTag());
    if (src->Dual() == Dual()) {
        // A style index means something only within its own collection. Between grids, format and
        // colour are looked up or added in this grid's styles.
        style_ = src->style_;
    } else {
        const TZuroRovaDualCollection::TCellStyle& style = src->Dual()->Style(src->style_);
        style_ = Dual()->InternStyle(style.Format, style.ColorCode);
    }
    if (src->Properties) {
        TZuroRovaCellProperties& r = Record();
        r.Hint = src->Properties->Hint;
        // With the grid freeing cell objects, one object has one owner.
        if ((GetGrid()->Options & pgoFreeCellObjects) == 0) {
            r.Object = src->Properties->Object;
        }
        r.SortTag = src->Properties->SortTag;
        r.SelectedColor = src->Properties->SelectedColor;
        r.SelectedFontColor = src->Properties->SelectedFontColor;
        r.ButtonColor = src->Properties->ButtonColor;
        r.MaxLength = src->Properties->MaxLength;
        r.CustomData = src->Properties->CustomData;
    } else if (Properties) {
        auto fresh = std::make_unique<TZuroRovaCellProperties>();
        fresh->Font = std::move(Properties->Font);
        Properties = std::move(fresh);
    }
    // The font is copied without its notification: the flag word came along.
    const TZuroRovaCellProperties* from = src->Properties.get();
    if (from && from->Font) {
        // An existing font object is kept and refilled, so a pointer obtained from GetFont stays
        // valid. A notification here would mark the font as own even where the source merely held
        // a copy of its inherited font.
        CreateFont();
        QuietAssign(*Properties->Font, *from->Font);
    } else if (Properties) {
        Properties->Font.reset();
    }
    if (from && from->Picture) {
        GetPicture()->Assign(from->Picture.get());
    } else if (Properties) {
        Properties->Picture.reset();
    }
    if (from && from->InnerBorder) {
        GetInnerBorder()->Assign(from->InnerBorder.get());
    } else if (Properties) {
        Properties->InnerBorder.reset();
    }
    if (from && from->OuterBorder) {
        GetOuterBorder()->Assign(from->OuterBorder.get());
    } else if (Properties) {
        Properties->OuterBorder.reset();
    }
    // The record may have been made just to receive defaults; it is then released again.
    CheckProperties();
}
