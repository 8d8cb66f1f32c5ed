#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaClipboard.h"
#include "ZuroRova_p.h"

#include "ZuroRovaA1.h"
#include "ZuroRovaCalcData.h"
#include "ZuroRovaExpression.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

using zurorova_detail::AssertionFailure;
using zurorova_detail::Guarded;
using zurorova_detail::IndexError;

// ---------------------------------------------------------------------------
// Rows

TZuroRova* TZuroRovaRow::GetGrid() const {
    return collection_->Grid;
}

bool TZuroRovaRow::GetFixed() const {
    return AbsoluteNumber < GetGrid()->AbsoluteFixedRows;
}

AnsiString TZuroRovaRow::GetA1Name() const {
    const int h = GetGrid()->HeadersOffset();
    if (h == 1 && AbsoluteNumber == 0) {
        return AnsiString();
    }
    return IntToStr(static_cast<long long>(AbsoluteNumber) - h + 1);
}

int TZuroRovaRow::GetHeight() const {
    if (GetHidden()) {
        return HeldHeight;
    }
    return GetGrid()->GetRowHeights(GetVisibleIndex());
}

void TZuroRovaRow::SetHeight(int value) {
    if (GetHidden()) {
        HeldHeight = value;
    } else {
        GetGrid()->SetRowHeights(GetVisibleIndex(), value);
    }
}

void TZuroRovaRow::SetMinHeight(uint16_t value) {
    if (GetGrid()->IsLoading()) {
        MinHeight = value;
        return;
    }
    if (value == MinHeight || (MaxHeight != 0 && MaxHeight < value)) {
        return;
    }
    MinHeight = value;
    if (GetHeight() < value) {
        SetHeight(value);
    }
}

void TZuroRovaRow::SetMaxHeight(uint16_t value) {
    if (GetGrid()->IsLoading()) {
        MaxHeight = value;
        return;
    }
    if (value == MaxHeight || (value != 0 && value < MinHeight)) {
        return;
    }
    MaxHeight = value;
    if (value != 0 && GetHeight() > value) {
        SetHeight(value);
    }
}

void TZuroRovaRow::SetVisible(bool value) {
    if (value == GetVisible()) {
        return;
    }
    if (value) {
        GetGrid()->ShowHiddenRow(GetHiddenIndex());
    } else {
        GetGrid()->HideRow(GetVisibleIndex());
    }
}

TZuroRovaCell* TZuroRovaRow::GetCells(int32_t visibleCol) {
    TZuroRova* grid = GetGrid();
    if (visibleCol < 0 || visibleCol >= grid->GetColCount()) {
        IndexError();
    }
    return grid->GetAbsoluteCells(grid->ColumnAbsoluteNumber(visibleCol), AbsoluteNumber);
}

TZuroRovaCell* TZuroRovaRow::GetAbsoluteCells(int32_t absoluteCol) {
    return GetGrid()->GetAbsoluteCells(absoluteCol, AbsoluteNumber);
}

void TZuroRovaRow::Invalidate() {
    TZuroRova* grid = GetGrid();
    if (GetHidden() || grid->GetUpdateCount() > 0 || grid->IsLoading() || grid->GridFileLoading) {
        return;
    }
    const int v = GetVisibleIndex();
    grid->GetHost()->InvalidateGridRect(
        TRect(grid->HeadersOffset(), v, grid->GetColCount() - 1, v));
}

namespace {

// Grid line settings of rows and columns: a value equal to the effective one
// changes nothing (so the inherited value stays not set); the not-set value
// itself returns to not set; stored also while loading.
// A row's or column's line colour: its own, else the grid's for a fixed or a
// normal item; a line width: its own, else the grid's.
template <class Item> TColor LineColor(const Item* item, TColor own) {
    if (own != clDefault) {
        return own;
    }
    const TZuroRova* grid = item->GetGrid();
    return item->GetFixed() ? grid->FixedGridLineColor : grid->GridLineColor;
}

TColor FixedLineColor(const TZuroRova* grid, TColor own) {
    return own != clDefault ? own : grid->FixedGridLineColor;
}

int LineWidth(const TZuroRova* grid, uint8_t own) {
    return own != 255 ? own : grid->GetGridLineWidth();
}

template <class Item, class T> void SetGridLineSetting(Item* item, T& field, T value, T effective) {
    if (value == effective) {
        return;
    }
    field = value;
    if (!item->GetGrid()->IsLoading()) {
        item->Invalidate();
    }
}

} // namespace

namespace {

// A row or column moved in the form designer to a free number: its height
// (width) goes with it, spans meeting other cells narrow, formulas are
// recalculated and the grid repainted. At run time the grid's move of the
// visible line decides (a hidden line or target is not moved).
template <class Item, class Exchange, class RunTimeMove>
void DesignMove(Item* item, int32_t value, int32_t count, Exchange exchange,
                RunTimeMove runTimeMove) {
    TZuroRova* grid = item->GetGrid();
    TZuroRovaCollection* collection = item->GetCollection();
    if (grid->IsLoading()) {
        item->AbsoluteNumber = value;
        collection->Sort();
        return;
    }
    const int32_t old = item->AbsoluteNumber;
    if (value == old || value < 0 || value >= count) {
        return;
    }
    if (!grid->IsDesigning()) {
        const int32_t from = item->GetVisibleIndex();
        const int32_t to = collection->AbsoluteToVisible(value);
        if (from >= 0 && to >= 0) {
            runTimeMove(from, to);
        }
        return;
    }
    if (!collection->DesignReposition(old, value)) {
        return;
    }
    exchange(old, value);
    AfterDesignMove(grid, grid->GetAbsoluteColCount() - 1, grid->GetAbsoluteRowCount() - 1);
}

} // namespace

void AfterDesignMove(TZuroRova* grid, int32_t lastCol, int32_t lastRow) {
    grid->UsedCells->CheckAllSpans(lastCol, lastRow);
    RecalculateFormulas(nullptr);
    grid->GetHost()->Invalidate();
}

void TZuroRovaRow::SetAbsoluteNumber(int32_t value) {
    TZuroRova* grid = GetGrid();
    DesignMove(
        this, value, grid->GetAbsoluteRowCount(),
        [grid](int32_t a, int32_t b) {
            const int32_t va = grid->RowVisibleNumber(a);
            const int32_t vb = grid->RowVisibleNumber(b);
            if (va >= 0 && vb >= 0) {
                const int ha = grid->GetRowHeights(va);
                grid->SetRowHeights(va, grid->GetRowHeights(vb));
                grid->SetRowHeights(vb, ha);
            }
        },
        [grid](int32_t from, int32_t to) { grid->MoveRow(from, to); });
}

void TZuroRovaColumn::SetAbsoluteNumber(int32_t value) {
    TZuroRova* grid = GetGrid();
    DesignMove(
        this, value, grid->GetAbsoluteColCount(),
        [grid](int32_t a, int32_t b) {
            const int32_t va = grid->ColumnVisibleNumber(a);
            const int32_t vb = grid->ColumnVisibleNumber(b);
            if (va >= 0 && vb >= 0) {
                const int wa = grid->GetColWidths(va);
                grid->SetColWidths(va, grid->GetColWidths(vb));
                grid->SetColWidths(vb, wa);
            }
        },
        [grid](int32_t from, int32_t to) { grid->MoveColumn(from, to); });
}

TColor TZuroRovaRow::GetGridLineColor() const {
    return LineColor(this, GridLineColor);
}

void TZuroRovaRow::SetGridLineColor(TColor value) {
    SetGridLineSetting(this, GridLineColor, value, GetGridLineColor());
}

TColor TZuroRovaRow::GetFixedColumnsGridLineColor() const {
    return FixedLineColor(GetGrid(), FixedColumnsGridLineColor);
}

void TZuroRovaRow::SetFixedColumnsGridLineColor(TColor value) {
    SetGridLineSetting(this, FixedColumnsGridLineColor, value, GetFixedColumnsGridLineColor());
}

int TZuroRovaRow::GetGridLineWidth() const {
    return LineWidth(GetGrid(), GridLineWidth);
}

void TZuroRovaRow::SetGridLineWidth(uint8_t value) {
    SetGridLineSetting(this, GridLineWidth, value, static_cast<uint8_t>(GetGridLineWidth()));
}

void TZuroRovaRow::Assign(const TZuroRovaCollectionItem* source) {
    const auto* src = dynamic_cast<const TZuroRovaRow*>(source);
    if (!src) {
        AssertionFailure("Assign from another class");
    }
    TZuroRovaCollectionItem::Assign(source);
    HeldHeight = src->HeldHeight;
    MinHeight = src->MinHeight;
    MaxHeight = src->MaxHeight;
    GridLineWidth = src->GridLineWidth;
    GridLineColor = src->GridLineColor;
    FixedColumnsGridLineColor = src->FixedColumnsGridLineColor;
    Movable = src->Movable;
    Resizable = src->Resizable;
    CustomData = src->CustomData;
}

// ---------------------------------------------------------------------------
// Columns

TZuroRova* TZuroRovaColumn::GetGrid() const {
    return collection_->Grid;
}

bool TZuroRovaColumn::GetFixed() const {
    return AbsoluteNumber < GetGrid()->AbsoluteFixedCols;
}

AnsiString TZuroRovaColumn::GetA1Name() const {
    const int h = GetGrid()->HeadersOffset();
    if (h == 1 && AbsoluteNumber == 0) {
        return AnsiString();
    }
    return IntegerToAlpha(static_cast<int64_t>(AbsoluteNumber) - h + 1);
}

int TZuroRovaColumn::GetWidth() const {
    if (GetHidden()) {
        return HeldWidth;
    }
    return GetGrid()->GetColWidths(GetVisibleIndex());
}

void TZuroRovaColumn::SetWidth(int value) {
    if (GetHidden()) {
        HeldWidth = value;
    } else {
        GetGrid()->SetColWidths(GetVisibleIndex(), value);
    }
}

void TZuroRovaColumn::SetVisible(bool value) {
    if (value == GetVisible()) {
        return;
    }
    if (value) {
        GetGrid()->ShowHiddenColumn(GetHiddenIndex());
    } else {
        GetGrid()->HideColumn(GetVisibleIndex());
    }
}

TColor TZuroRovaColumn::GetGridLineColor() const {
    return LineColor(this, GridLineColor);
}

void TZuroRovaColumn::SetGridLineColor(TColor value) {
    SetGridLineSetting(this, GridLineColor, value, GetGridLineColor());
}

TColor TZuroRovaColumn::GetFixedRowsGridLineColor() const {
    return FixedLineColor(GetGrid(), FixedRowsGridLineColor);
}

void TZuroRovaColumn::SetFixedRowsGridLineColor(TColor value) {
    SetGridLineSetting(this, FixedRowsGridLineColor, value, GetFixedRowsGridLineColor());
}

int TZuroRovaColumn::GetGridLineWidth() const {
    return LineWidth(GetGrid(), GridLineWidth);
}

void TZuroRovaColumn::SetGridLineWidth(uint8_t value) {
    SetGridLineSetting(this, GridLineWidth, value, static_cast<uint8_t>(GetGridLineWidth()));
}

namespace {
constexpr uint32_t kOwnFont[2] = {0x1000000, 0x1000};

// Copies a font without its change notification: a refill from the inherited
// font does not make the font own.
void QuietAssign(TFont& target, const TFont& source) {
    TNotifyEvent saved = std::move(target.OnChange);
    target.OnChange = nullptr;
    target.Assign(&source);
    target.OnChange = std::move(saved);
}
} // namespace

void TZuroRovaColumn::CreateFont(bool fixedRows) {
    std::unique_ptr<TFont>& font = fonts_[fixedRows];
    if (font) {
        return;
    }
    font = std::make_unique<TFont>();
    font->Assign(&GetGrid()->GridFont());
    font->OnChange = [this, fixedRows](TPersistent*) { FontChanged(fixedRows); };
}

void TZuroRovaColumn::DestroyFont(bool fixedRows) {
    if (!GetGrid()->IsDesigning()) {
        fonts_[fixedRows].reset();
    }
}

TFont* TZuroRovaColumn::GetFont(bool fixedRows) {
    CreateFont(fixedRows);
    if (GetParentFont(fixedRows)) {
        QuietAssign(*fonts_[fixedRows], GetGrid()->GridFont());
    }
    return fonts_[fixedRows].get();
}

void TZuroRovaColumn::SetFont(bool fixedRows, const TFont& font) {
    if (GetGrid()->IsLoading()) {
        AssertionFailure("SetFont while loading");
    }
    CreateFont(fixedRows);
    fonts_[fixedRows]->Assign(&font);
}

bool TZuroRovaColumn::GetParentFont(bool fixedRows) const {
    return !FlagEnabled(kOwnFont[fixedRows]);
}

void TZuroRovaColumn::SetParentFont(bool fixedRows, bool value) {
    if (GetGrid()->IsLoading()) {
        if (value || GetParentFont(fixedRows)) {
            AssertionFailure("ParentFont loaded before the font");
        }
        return;
    }
    if (value == GetParentFont(fixedRows)) {
        return;
    }
    if (value) {
        DisableFlag(kOwnFont[fixedRows]);
        DestroyFont(fixedRows);
    } else {
        GetFont(fixedRows);
        EnableFlag(kOwnFont[fixedRows]);
    }
    RefreshFont(fixedRows);
}

void TZuroRovaColumn::FontChanged(bool fixedRows) {
    EnableFlag(kOwnFont[fixedRows]);
    RefreshFont(fixedRows);
}

void TZuroRovaColumn::RefreshFont(bool fixedRows) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading() || GetHidden()) {
        return;
    }
    if (!fixedRows) {
        // Every row may change its height: the update re-fits them.
        grid->RefitAndRepaint();
        return;
    }
    CellsOfRange(true, [](TZuroRovaCell* c) {
        if (c->GetParentFont()) {
            c->ResizeOrInvalidate();
        }
    });
}

// As for cells, an inherited font's object stays while the column lives:
// whoever read it may still hold it.
const TFont& TZuroRovaColumn::CalcFont(bool fixedRows) const {
    if (!GetParentFont(fixedRows) && fonts_[fixedRows]) {
        return *fonts_[fixedRows];
    }
    return GetGrid()->GridFont();
}

void TZuroRovaColumn::Invalidate() {
    if (GetHidden()) {
        return;
    }
    TZuroRova* grid = GetGrid();
    if (grid->GetUpdateCount() > 0 || grid->GridFileLoading) {
        return;
    }
    const int v = GetVisibleIndex();
    grid->GetHost()->InvalidateGridRect(
        TRect(v, grid->HeadersOffset(), v, grid->GetRowCount() - 1));
}

TZuroRovaCell* TZuroRovaColumn::GetCells(int32_t visibleRow) {
    TZuroRova* grid = GetGrid();
    if (visibleRow < 0 || visibleRow >= grid->GetRowCount()) {
        IndexError();
    }
    return grid->GetAbsoluteCells(AbsoluteNumber, grid->RowAbsoluteNumber(visibleRow));
}

TZuroRovaCell* TZuroRovaColumn::GetAbsoluteCells(int32_t absoluteRow) {
    return GetGrid()->GetAbsoluteCells(AbsoluteNumber, absoluteRow);
}

void TZuroRovaColumn::MakeList(bool fixedRows, int& first, int& last) {
    TZuroRova* grid = GetGrid();
    const int h = grid->HeadersOffset();
    const int firstRow = fixedRows ? h : grid->AbsoluteFixedRows;
    const int lastRow = fixedRows ? grid->AbsoluteFixedRows - 1 : grid->GetAbsoluteRowCount() - 1;
    grid->UsedCells->MakeListID1(AbsoluteNumber, firstRow, lastRow, first, last);
}

void TZuroRovaColumn::MakeList2(int& first, int& last) {
    TZuroRova* grid = GetGrid();
    grid->UsedCells->MakeListID1(AbsoluteNumber, grid->HeadersOffset(),
                                 grid->GetAbsoluteRowCount() - 1, first, last);
}

void TZuroRovaColumn::CellsOfRange(bool fixedRows,
                                   const std::function<void(TZuroRovaCell*)>& visit) {
    TZuroRova* grid = GetGrid();
    if (grid->GridFileLoading) {
        return;
    }
    int first = 0;
    int last = -1;
    MakeList(fixedRows, first, last);
    std::vector<TZuroRovaCell*> cells;
    for (int i = first; i <= last; ++i) {
        cells.push_back(grid->UsedCells->Cell(i));
    }
    for (TZuroRovaCell* c : cells) {
        visit(c);
    }
}

// ---------------------------------------------------------------------------
// Family A: the values a column's cells inherit, each its own or the grid's

template <class T> struct TZuroRovaColumn::TInheritable {
    T TZuroRovaColumnValues::*field;
    // The own flag of the normal rows and of the fixed rows.
    uint32_t own[2];
    // The grid's value, which the column shows while it inherits.
    T (*inherited)(const TZuroRovaColumn& column, bool fixedRows);
    // After a change the cells of the range that inherit the attribute too
    // are re-measured or repainted; without one the column is repainted.
    bool (TZuroRovaCell::*cellInherits)() const;
    // An own empty format is not written to a stream, so its false Parent...
    // arrives alone and sets the flag; every other attribute's value arrives
    // first, and a Parent... out of that order fails this assertion.
    const char* loadOrder;
    // Returning to the grid's value drops the own one (the format's text).
    bool dropOwnWhenInherited;
};

const TZuroRovaColumn::TInheritable<WideString> TZuroRovaColumn::kFormat{
    &TZuroRovaColumnValues::Format,
    {0x200, 0x80},
    [](const TZuroRovaColumn& c, bool) { return c.GetGrid()->Format; },
    &TZuroRovaCell::GetParentFormat,
    nullptr,
    true};

const TZuroRovaColumn::TInheritable<TZuroRovaHorizontalAlignment>
    TZuroRovaColumn::kHorizontalAlignment{
        &TZuroRovaColumnValues::HorizontalAlignment,
        {0x100, 0x40},
        [](const TZuroRovaColumn& c, bool) { return c.GetGrid()->HorizontalAlignment; },
        nullptr,
        "ParentHorizontalAlignment loaded before the alignment",
        false};

const TZuroRovaColumn::TInheritable<bool> TZuroRovaColumn::kWordWrap{
    &TZuroRovaColumnValues::WordWrap,
    {0x2000000, 0x2000},
    [](const TZuroRovaColumn& c, bool) { return c.GetGrid()->WordWrap; },
    &TZuroRovaCell::GetParentWordWrap,
    "ParentWordWrap loaded before the word wrap",
    false};

// The fixed rows, and every row of a fixed column, take the fixed colour.
const TZuroRovaColumn::TInheritable<TColor> TZuroRovaColumn::kColor{
    &TZuroRovaColumnValues::Color,
    {0x20, 0x4000000},
    [](const TZuroRovaColumn& c, bool fixedRows) {
        const TZuroRova* grid = c.GetGrid();
        return fixedRows || c.GetFixed() ? grid->GetFixedColor() : grid->GetColor();
    },
    nullptr,
    "ParentColor loaded before the colour",
    false};

template <class T> T TZuroRovaColumn::Effective(bool fixedRows, const TInheritable<T>& a) const {
    return FlagEnabled(a.own[fixedRows]) ? (fixedRows ? FixedRows : Normal).*a.field
                                         : a.inherited(*this, fixedRows);
}

template <class T> bool TZuroRovaColumn::Inherits(bool fixedRows, const TInheritable<T>& a) const {
    return !FlagEnabled(a.own[fixedRows]);
}

template <class T>
void TZuroRovaColumn::SetValueOf(bool fixedRows, const TInheritable<T>& a, const T& value) {
    const bool loading = GetGrid()->IsLoading();
    if (!loading && Effective(fixedRows, a) == value) {
        return;
    }
    (fixedRows ? FixedRows : Normal).*a.field = value;
    EnableFlag(a.own[fixedRows]);
    if (!loading) {
        RefreshInheriting(fixedRows, a.cellInherits);
    }
}

template <class T>
void TZuroRovaColumn::SetParentOf(bool fixedRows, const TInheritable<T>& a, bool value) {
    if (GetGrid()->IsLoading()) {
        if (!a.loadOrder) {
            EnableFlag(a.own[fixedRows]);
        } else if (value || Inherits(fixedRows, a)) {
            AssertionFailure(a.loadOrder);
        }
        return;
    }
    if (value == Inherits(fixedRows, a)) {
        return;
    }
    T& field = (fixedRows ? FixedRows : Normal).*a.field;
    if (value) {
        DisableFlag(a.own[fixedRows]);
        if (a.dropOwnWhenInherited) {
            field = T();
        }
    } else {
        field = Effective(fixedRows, a);
        EnableFlag(a.own[fixedRows]);
    }
    RefreshInheriting(fixedRows, a.cellInherits);
}

void TZuroRovaColumn::RefreshInheriting(bool fixedRows,
                                        bool (TZuroRovaCell::*cellInherits)() const) {
    if (!cellInherits) {
        Invalidate();
        return;
    }
    if (!GetHidden()) {
        CellsOfRange(fixedRows, [cellInherits](TZuroRovaCell* c) {
            if ((c->*cellInherits)()) {
                c->ResizeOrInvalidate();
            }
        });
    }
}

WideString TZuroRovaColumn::GetFormat(bool fixedRows) const {
    return Effective(fixedRows, kFormat);
}

void TZuroRovaColumn::SetFormat(bool fixedRows, const WideString& value) {
    SetValueOf(fixedRows, kFormat, value);
}

bool TZuroRovaColumn::GetParentFormat(bool fixedRows) const {
    return Inherits(fixedRows, kFormat);
}

void TZuroRovaColumn::SetParentFormat(bool fixedRows, bool value) {
    SetParentOf(fixedRows, kFormat, value);
}

TZuroRovaHorizontalAlignment TZuroRovaColumn::GetHorizontalAlignment(bool fixedRows) const {
    return Effective(fixedRows, kHorizontalAlignment);
}

void TZuroRovaColumn::SetHorizontalAlignment(bool fixedRows, TZuroRovaHorizontalAlignment value) {
    SetValueOf(fixedRows, kHorizontalAlignment, value);
}

bool TZuroRovaColumn::GetParentHorizontalAlignment(bool fixedRows) const {
    return Inherits(fixedRows, kHorizontalAlignment);
}

void TZuroRovaColumn::SetParentHorizontalAlignment(bool fixedRows, bool value) {
    SetParentOf(fixedRows, kHorizontalAlignment, value);
}

bool TZuroRovaColumn::GetWordWrap(bool fixedRows) const {
    return Effective(fixedRows, kWordWrap);
}

void TZuroRovaColumn::SetWordWrap(bool fixedRows, bool value) {
    SetValueOf(fixedRows, kWordWrap, value);
}

bool TZuroRovaColumn::GetParentWordWrap(bool fixedRows) const {
    return Inherits(fixedRows, kWordWrap);
}

void TZuroRovaColumn::SetParentWordWrap(bool fixedRows, bool value) {
    SetParentOf(fixedRows, kWordWrap, value);
}

TColor TZuroRovaColumn::GetColor(bool fixedRows) const {
    return Effective(fixedRows, kColor);
}

void TZuroRovaColumn::SetColor(bool fixedRows, TColor value) {
    // The not-set colours are no colour a column can own.
    if (value != clNone && value != clDefault) {
        SetValueOf(fixedRows, kColor, value);
    }
}

bool TZuroRovaColumn::GetParentColor(bool fixedRows) const {
    return Inherits(fixedRows, kColor);
}

void TZuroRovaColumn::SetParentColor(bool fixedRows, bool value) {
    SetParentOf(fixedRows, kColor, value);
}

bool TZuroRovaColumn::CurrentCellInRange(bool fixedRows) const {
    const TZuroRova* grid = GetGrid();
    if (GetHidden() || grid->GetCol() != GetVisibleIndex() || grid->GetRow() < 0) {
        return false;
    }
    const int32_t row = grid->RowAbsoluteNumber(grid->GetRow());
    return fixedRows ? row >= grid->HeadersOffset() && row < grid->AbsoluteFixedRows
                     : row >= grid->AbsoluteFixedRows;
}

void TZuroRovaColumn::EditorFollows(bool fixedRows, bool closes) {
    if (!CurrentCellInRange(fixedRows)) {
        return;
    }
    if (closes) {
        GetGrid()->GetHost()->SetEditorMode(false);
    } else {
        GetGrid()->GetHost()->CheckAlwaysShowEditor();
    }
}

void TZuroRovaColumn::SetReadOnly(bool fixedRows, bool value) {
    (fixedRows ? FixedRows : Normal).ReadOnly = value;
    if (!GetGrid()->IsLoading()) {
        CellsOfRange(fixedRows, [](TZuroRovaCell* c) { c->Set2Bits(0x40000000u, 0x20000000u, 0); });
        EditorFollows(fixedRows, value);
    }
}

void TZuroRovaColumn::SetCellKind(bool fixedRows, bool TZuroRovaColumnValues::*kind,
                                  bool TZuroRovaColumnValues::*other, bool value) {
    TZuroRovaColumnValues& v = fixedRows ? FixedRows : Normal;
    v.*kind = value;
    if (value) {
        v.*other = false;
    }
    if (!GetGrid()->IsLoading()) {
        CellsOfRange(fixedRows, [](TZuroRovaCell* c) {
            c->Set2Bits(0x00800000u, 0x00400000u, 0);
            c->Set2Bits(0x00200000u, 0x00100000u, 0);
        });
        EditorFollows(fixedRows, value);
        Invalidate();
    }
}

void TZuroRovaColumn::SetCheckBox(bool fixedRows, bool value) {
    SetCellKind(fixedRows, &TZuroRovaColumnValues::CheckBox, &TZuroRovaColumnValues::Button, value);
}

void TZuroRovaColumn::SetButton(bool fixedRows, bool value) {
    SetCellKind(fixedRows, &TZuroRovaColumnValues::Button, &TZuroRovaColumnValues::CheckBox, value);
}

void TZuroRovaColumn::SetMaxLength(bool fixedRows, uint16_t value) {
    (fixedRows ? FixedRows : Normal).MaxLength = value;
    if (!GetGrid()->IsLoading()) {
        CellsOfRange(fixedRows, [](TZuroRovaCell* c) { c->WriteFMaxLength(0); });
    }
}

void TZuroRovaColumn::SetEnabled(bool fixedRows, bool value) {
    (fixedRows ? FixedRows : Normal).Enabled = value;
    if (!GetGrid()->IsLoading()) {
        CellsOfRange(fixedRows, [](TZuroRovaCell* c) {
            c->Set2Bits(0x10000000u, 0x08000000u, 0);
            if (c->GetButton() && !c->GetPlainText().IsEmpty()) {
                c->Invalidate();
            }
        });
        if (!value && CurrentCellInRange(fixedRows)) {
            GetGrid()->GetHost()->SetEditorMode(false);
        }
    }
}

void TZuroRovaColumn::SetCheckBoxChecked(bool fixedRows, bool value) {
    TZuroRovaColumnValues& v = fixedRows ? FixedRows : Normal;
    if (GetGrid()->IsLoading()) {
        v.CheckBoxChecked = value;
        return;
    }
    // Cells whose shown state changes by the clearing are reported.
    std::vector<std::pair<TZuroRovaCell*, bool>> before;
    CellsOfRange(fixedRows,
                 [&](TZuroRovaCell* c) { before.emplace_back(c, c->GetCheckBoxChecked()); });
    v.CheckBoxChecked = value;
    for (auto& [c, was] : before) {
        c->Set2Bits(0x00080000u, 0x00040000u, 0);
        const bool now = c->GetCheckBoxChecked();
        if (now != was && !GetHidden()) {
            const int row = c->GetStartRow();
            if (row >= 0) {
                GetGrid()->CheckBoxChanged(GetVisibleIndex(), row, now);
            }
        }
    }
    if (v.CheckBox) {
        Invalidate();
    }
}

void TZuroRovaColumn::SetCheckBoxAlignment(bool fixedRows, TAlignment value) {
    TZuroRovaColumnValues& v = fixedRows ? FixedRows : Normal;
    v.CheckBoxAlignment = value;
    if (!GetGrid()->IsLoading()) {
        CellsOfRange(fixedRows, [](TZuroRovaCell* c) { c->Set2Bits(0x00020000u, 0x00010000u, 0); });
        if (v.CheckBox) {
            Invalidate();
        }
    }
}

void TZuroRovaColumn::SetGraphicAlignment(bool fixedRows, TAlignment value) {
    (fixedRows ? FixedRows : Normal).GraphicAlignment = value;
    if (!GetGrid()->IsLoading()) {
        CellsOfRange(fixedRows, [](TZuroRovaCell* c) { c->Set2Bits(0x00002000u, 0x00001000u, 0); });
        Invalidate();
    }
}

bool TZuroRovaColumn::LayoutMovesAPicture(bool fixedRows, TTextLayout value,
                                          TTextLayout (TZuroRovaCell::*layout)() const) {
    TZuroRova* grid = GetGrid();
    bool moves = false;
    if (!GetHidden() && grid->GetUpdateCount() == 0 &&
        (grid->Options & (pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights)) != 0) {
        CellsOfRange(fixedRows, [&](TZuroRovaCell* c) {
            moves = moves || (c->GetGraphic() && (c->*layout)() != value);
        });
    }
    return moves;
}

void TZuroRovaColumn::SetLayout(bool fixedRows, TTextLayout value,
                                TTextLayout TZuroRovaColumnValues::*field,
                                TTextLayout (TZuroRovaCell::*layout)() const, uint32_t mask1,
                                uint32_t mask2) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        (fixedRows ? FixedRows : Normal).*field = value;
        return;
    }
    // Cells are examined as they show before the change, inheriting ones
    // too: a picture that moves changes the height its row needs.
    const bool refit = LayoutMovesAPicture(fixedRows, value, layout);
    (fixedRows ? FixedRows : Normal).*field = value;
    CellsOfRange(fixedRows, [&](TZuroRovaCell* c) { c->Set2Bits(mask1, mask2, 0); });
    if (refit) {
        grid->RefitAndRepaint();
    } else {
        Invalidate();
    }
}

void TZuroRovaColumn::SetTextLayout(bool fixedRows, TTextLayout value) {
    SetLayout(fixedRows, value, &TZuroRovaColumnValues::TextLayout, &TZuroRovaCell::GetTextLayout,
              0x00008000u, 0x00004000u);
}

void TZuroRovaColumn::SetGraphicLayout(bool fixedRows, TTextLayout value) {
    SetLayout(fixedRows, value, &TZuroRovaColumnValues::GraphicLayout,
              &TZuroRovaCell::GetGraphicLayout, 0x00000800u, 0x00000400u);
}

void TZuroRovaColumn::SetButtonColor(bool fixedRows, TColor value) {
    TZuroRovaColumnValues& v = fixedRows ? FixedRows : Normal;
    if (GetGrid()->IsLoading()) {
        if (value != GetButtonColor(fixedRows)) {
            v.ButtonColor = value;
        }
        return;
    }
    v.ButtonColor = value;
    CellsOfRange(fixedRows, [](TZuroRovaCell* c) {
        if (c->Properties) {
            c->Properties->ButtonColor = 0;
            if (c->Properties->IsDefault()) {
                c->Properties.reset();
            }
        }
    });
    Invalidate();
}

void TZuroRovaColumn::SetMinWidth(uint16_t value) {
    if (GetGrid()->IsLoading()) {
        MinWidth = value;
        return;
    }
    if (value == MinWidth || (MaxWidth != 0 && MaxWidth < value)) {
        return;
    }
    MinWidth = value;
    if (GetWidth() < value) {
        SetWidth(value);
    }
}

void TZuroRovaColumn::SetMaxWidth(uint16_t value) {
    if (GetGrid()->IsLoading()) {
        MaxWidth = value;
        return;
    }
    if (value == MaxWidth || (value != 0 && value < MinWidth)) {
        return;
    }
    MaxWidth = value;
    if (value != 0 && GetWidth() > value) {
        SetWidth(value);
    }
}

void TZuroRovaColumn::SetSortable(bool value) {
    TZuroRova* grid = GetGrid();
    if (grid->IsLoading()) {
        Sortable = value;
        return;
    }
    if (value == Sortable) {
        return;
    }
    Sortable = value;
    if (GetHidden()) {
        return;
    }
    const int visible = GetVisibleIndex();
    if (!value && grid->GetSortColumn() == visible) {
        for (int c = visible + 1; c < grid->GetColCount() && grid->GetSortColumn() == visible;
             ++c) {
            grid->SetSortColumn(c);
        }
        for (int c = visible - 1; c >= grid->HeadersOffset() && grid->GetSortColumn() == visible;
             --c) {
            grid->SetSortColumn(c);
        }
    }
    if (grid->GetSortColumn() == visible && grid->SortIndicator && grid->GetFixedRows() > 0) {
        grid->GetCells(visible, grid->GetFixedRows() - 1)->Invalidate();
    }
}

TColor TZuroRovaColumn::GetButtonColor(bool fixedRows) const {
    const TColor c = (fixedRows ? FixedRows : Normal).ButtonColor;
    return c == clDefault ? GetGrid()->ButtonColor : c;
}

void TZuroRovaColumn::Assign(const TZuroRovaCollectionItem* source) {
    const auto* src = dynamic_cast<const TZuroRovaColumn*>(source);
    if (!src) {
        AssertionFailure("Assign from another class");
    }
    TZuroRovaCollectionItem::Assign(source);
    HeldWidth = src->HeldWidth;
    MinWidth = src->MinWidth;
    MaxWidth = src->MaxWidth;
    Movable = src->Movable;
    Resizable = src->Resizable;
    TabStop = src->TabStop;
    Sortable = src->Sortable;
    GridLineWidth = src->GridLineWidth;
    GridLineColor = src->GridLineColor;
    FixedRowsGridLineColor = src->FixedRowsGridLineColor;
    CustomData = src->CustomData;
    Normal = src->Normal;
    FixedRows = src->FixedRows;
    for (int i = 0; i < 2; ++i) {
        if (src->fonts_[i]) {
            CreateFont(i == 1);
            QuietAssign(*fonts_[i], *src->fonts_[i]);
        } else {
            fonts_[i].reset();
        }
    }
}

// ---------------------------------------------------------------------------
// The headless host

TZuroRovaHeadlessHost::TZuroRovaHeadlessHost(TZuroRova* grid) : grid_(grid) {}

void TZuroRovaHeadlessHost::Invalidate() {
    ++repaints_;
    ++gridRepaints_;
}
void TZuroRovaHeadlessHost::InvalidateCell(int, int) {
    ++repaints_;
}
void TZuroRovaHeadlessHost::InvalidateGridCell(int, int) {
    ++repaints_;
}
void TZuroRovaHeadlessHost::InvalidateGridRect(const TRect&) {
    ++repaints_;
}

bool TZuroRovaHeadlessHost::CheckedResizeRow(int row) {
    // Row heights are the base grid's business; without a window they stay,
    // and the request is only recorded.
    if (recordResized_) {
        resized_.push_back(row);
    }
    return false;
}

TCanvas* TZuroRovaHeadlessHost::MeasureCanvas(const TFont& font) {
    if (!measure_) {
        measure_ = std::make_unique<TBitmap>();
        measure_->SetSize(1, 1);
    }
    TCanvas* canvas = measure_->GetCanvas();
    canvas->GetFont()->Assign(&font);
    return canvas;
}

int TZuroRovaHeadlessHost::MeasureTextHeight(const WideString& text, const TFont& font, int width,
                                             bool wordWrap) {
    if (text.IsEmpty() || width <= 0) {
        return 0;
    }
    TLineMetrics* shapes = nullptr;
    if (const int height = KnownTextHeight(text.view(), font, width, wordWrap, &shapes);
        height >= 0) {
        return height;
    }
    TCanvas* canvas = MeasureCanvas(font);
    RECT rect{0, 0, width, 0};
    UINT flags = DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX;
    if (wordWrap) {
        flags |= DT_WORDBREAK | DT_EDITCONTROL;
    }
    const int height = DrawTextWide(canvas->GetHandle(), text.c_bstr(),
                                    static_cast<int>(text.Length()), &rect, flags);
    if (shapes != nullptr) {
        // Texts of many shapes (not numbers) would only fill the memory.
        constexpr std::size_t kMostShapes = 4096;
        if (shapes->wrappedHeights.size() >= kMostShapes) {
            shapes->wrappedHeights.clear();
        }
        shapes->wrappedHeights.emplace(shapeKey_, height);
    }
    return height;
}

int TZuroRovaHeadlessHost::CalcRTFHeight(const AnsiString& rtf, const TFont& font, int width) {
    WideString text = RtfPlainText(rtf);
    if (text.IsEmpty()) {
        return 0;
    }
    // Rich text lays out its final empty paragraph as a line of its own.
    if (text.view().ends_with(u"\r\n")) {
        text += u' ';
    }
    return MeasureTextHeight(text, font, width, true);
}

int TZuroRovaHeadlessHost::TextHeight(const TFont& font, const WideString& text) {
    TCanvas* canvas = MeasureCanvas(font);
    RECT rect{0, 0, 0, 0};
    return DrawTextWide(canvas->GetHandle(), text.c_bstr(), static_cast<int>(text.Length()), &rect,
                        DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE);
}

std::vector<TComponent*> TZuroRovaHeadlessHost::SearchRoots() const {
    std::vector<TComponent*> roots;
    if (grid_->GetOwner()) {
        roots.push_back(grid_->GetOwner());
    }
    if (application_) {
        roots.push_back(application_);
    }
    return roots;
}

// ---------------------------------------------------------------------------
// The grid

TZuroRovaColumn* TZuroRova::FindAbsoluteColumn(int32_t col) const {
    int index = 0;
    TZuroRovaCollectionItem* item = nullptr;
    return UsedColumns->FindItemID(col, index, item) ? static_cast<TZuroRovaColumn*>(item)
                                                     : nullptr;
}

TZuroRovaRow* TZuroRova::ReadAbsoluteRow(int32_t row) const {
    int index = 0;
    TZuroRovaCollectionItem* item = nullptr;
    return UsedRows->FindItemID(row, index, item) ? static_cast<TZuroRovaRow*>(item) : nullptr;
}

TZuroRovaColumn* TZuroRova::ReadColumn(int32_t visibleCol) const {
    return ReadAbsoluteColumn(ColumnAbsoluteNumber(visibleCol));
}

TZuroRovaRow* TZuroRova::ReadRow(int32_t visibleRow) const {
    return ReadAbsoluteRow(RowAbsoluteNumber(visibleRow));
}

TZuroRovaColumn* TZuroRova::GetHiddenCols(int32_t hiddenIndex) const {
    return static_cast<TZuroRovaColumn*>(UsedColumns->GetHiddenItems(hiddenIndex));
}

TZuroRovaRow* TZuroRova::GetHiddenRows(int32_t hiddenIndex) const {
    return static_cast<TZuroRovaRow*>(UsedRows->GetHiddenItems(hiddenIndex));
}

TZuroRovaColumn* TZuroRova::GetAbsoluteCols(int32_t col) {
    if (col < 0 || col >= GetAbsoluteColCount()) {
        IndexError();
    }
    int index = 0;
    TZuroRovaCollectionItem* item = nullptr;
    if (UsedColumns->FindItemID(col, index, item)) {
        return static_cast<TZuroRovaColumn*>(item);
    }
    return static_cast<TZuroRovaColumn*>(UsedColumns->Add(col, index));
}

TZuroRovaRow* TZuroRova::GetAbsoluteRows(int32_t row) {
    if (row < 0 || row >= GetAbsoluteRowCount()) {
        IndexError();
    }
    int index = 0;
    TZuroRovaCollectionItem* item = nullptr;
    if (UsedRows->FindItemID(row, index, item)) {
        return static_cast<TZuroRovaRow*>(item);
    }
    return static_cast<TZuroRovaRow*>(UsedRows->Add(row, index));
}

TZuroRovaColumn* TZuroRova::GetCols(int32_t visibleCol) {
    if (visibleCol < 0 || visibleCol >= GetColCount()) {
        IndexError();
    }
    return GetAbsoluteCols(ColumnAbsoluteNumber(visibleCol));
}

TZuroRovaRow* TZuroRova::GetRows(int32_t visibleRow) {
    if (visibleRow < 0 || visibleRow >= GetRowCount()) {
        IndexError();
    }
    return GetAbsoluteRows(RowAbsoluteNumber(visibleRow));
}

TZuroRovaCell* TZuroRova::ReadAbsoluteCell(int32_t col, int32_t row) const {
    if (TZuroRovaCell* cell = UsedCells->FindCell(col, row)) {
        return cell;
    }
    return UsedCells->FindMerged(col, row);
}

TZuroRovaCell* TZuroRova::ReadCell(int32_t visibleCol, int32_t visibleRow) const {
    return ReadAbsoluteCell(ColumnAbsoluteNumber(visibleCol), RowAbsoluteNumber(visibleRow));
}

TZuroRovaCell* TZuroRova::GetAbsoluteCells(int32_t col, int32_t row) {
    if (col < 0 || row < 0 || col >= GetAbsoluteColCount() || row >= GetAbsoluteRowCount()) {
        IndexError();
    }
    if (UsedCells->MergedCells.empty()) {
        // No merged cell covers another's place: one look finds the cell or
        // makes it.
        return UsedCells->FindOrAddCell(col, row);
    }
    if (TZuroRovaCell* cell = ReadAbsoluteCell(col, row)) {
        return cell;
    }
    return UsedCells->AddCell(col, row);
}

TZuroRovaCell* TZuroRova::GetCells(int32_t visibleCol, int32_t visibleRow) {
    if (visibleCol < 0 || visibleRow < 0 || visibleCol >= GetColCount() ||
        visibleRow >= GetRowCount()) {
        IndexError();
    }
    return GetAbsoluteCells(ColumnAbsoluteNumber(visibleCol), RowAbsoluteNumber(visibleRow));
}

TZuroRovaCell* TZuroRova::CellByName(const AnsiString& name) {
    int32_t col = 0;
    int32_t row = 0;
    const WideString wide = AnsiToWide(name.UpperCase());
    if (!IsA1Name(wide) || !SplitA1Name(wide, col, row)) {
        IndexError();
    }
    const int h = HeadersOffset();
    return GetAbsoluteCells(col + h - 1, row + h - 1);
}

TZuroRovaCell* TZuroRova::CellByName2(const AnsiString& name) {
    int32_t col = 0;
    int32_t row = 0;
    const WideString wide = AnsiToWide(name.UpperCase());
    try {
        if (!IsA1Name(wide) || !SplitA1Name(wide, col, row)) {
            return nullptr;
        }
    } catch (const Exception&) {
        return nullptr;
    }
    const int h = HeadersOffset();
    const int64_t c = static_cast<int64_t>(col) + h - 1;
    const int64_t r = static_cast<int64_t>(row) + h - 1;
    if (c < 0 || r < 0 || c >= GetAbsoluteColCount() || r >= GetAbsoluteRowCount()) {
        return nullptr;
    }
    return GetAbsoluteCells(static_cast<int32_t>(c), static_cast<int32_t>(r));
}

bool TZuroRova::IsSpreadsheetHeading(int32_t absCol, int32_t absRow) const {
    return spreadsheetHeaders_ && (absCol == 0 || absRow == 0);
}

void TZuroRova::SetSortColumn(int value) {
    if (IsLoading()) {
        sortColumn_ = value;
        return;
    }
    if (value == sortColumn_) {
        return;
    }
    if (value < HeadersOffset() || value >= GetColCount()) {
        IndexError();
    }
    if (const TZuroRovaColumn* column = ReadColumn(value); column && !column->Sortable) {
        return;
    }
    const int old = sortColumn_;
    sortColumn_ = value;
    if (SortIndicator && fixedRows_ > 0 && GetUpdateLockCount() == 0 && !GridFileLoading) {
        if (old >= 0 && old < GetColCount()) {
            host_->InvalidateCell(old, fixedRows_ - 1);
        }
        host_->InvalidateCell(value, fixedRows_ - 1);
    }
}

void TZuroRova::SetSpreadsheetEnabled(bool value) {
    if (IsLoading()) {
        spreadsheetEnabled_ = value;
        return;
    }
    if (value == spreadsheetEnabled_) {
        return;
    }
    spreadsheetEnabled_ = value;
    if (value) {
        RecalculateFormulas(nullptr);
    }
}

WideString TZuroRova::AbsoluteCellFormat(int absCol, int absRow) const {
    if (const TZuroRovaCell* cell = ReadAbsoluteCell(absCol, absRow)) {
        return cell->GetFormat();
    }
    if (IsSpreadsheetHeading(absCol, absRow)) {
        return WideString();
    }
    if (const TZuroRovaColumn* column = ReadAbsoluteColumn(absCol)) {
        return column->GetFormat(absRow < AbsoluteFixedRows);
    }
    return Format;
}

WideString TZuroRova::CellFormat(int col, int row) const {
    return AbsoluteCellFormat(ColumnAbsoluteNumber(col), RowAbsoluteNumber(row));
}

TZuroRovaHorizontalAlignment TZuroRova::CellHorizontalAlignment(int col, int row) const {
    const int32_t ac = ColumnAbsoluteNumber(col);
    const int32_t ar = RowAbsoluteNumber(row);
    if (const TZuroRovaCell* cell = ReadAbsoluteCell(ac, ar)) {
        return cell->GetHorizontalAlignment();
    }
    if (IsSpreadsheetHeading(ac, ar)) {
        return haCenter;
    }
    if (const TZuroRovaColumn* column = ReadAbsoluteColumn(ac)) {
        return column->GetHorizontalAlignment(row < fixedRows_);
    }
    return HorizontalAlignment;
}

bool TZuroRova::CellWordWrap(int col, int row) const {
    const int32_t ac = ColumnAbsoluteNumber(col);
    const int32_t ar = RowAbsoluteNumber(row);
    if (const TZuroRovaCell* cell = ReadAbsoluteCell(ac, ar)) {
        return cell->GetWordWrap();
    }
    if (IsSpreadsheetHeading(ac, ar)) {
        return false;
    }
    if (const TZuroRovaColumn* column = ReadAbsoluteColumn(ac)) {
        return column->GetWordWrap(row < fixedRows_);
    }
    return WordWrap;
}

const TFont& TZuroRova::CellFont(int col, int row) const {
    const int32_t ac = ColumnAbsoluteNumber(col);
    const int32_t ar = RowAbsoluteNumber(row);
    if (const TZuroRovaCell* cell = ReadAbsoluteCell(ac, ar)) {
        return cell->CalcFont();
    }
    if (IsSpreadsheetHeading(ac, ar)) {
        return *GetFont();
    }
    if (const TZuroRovaColumn* column = ReadAbsoluteColumn(ac)) {
        return column->CalcFont(row < fixedRows_);
    }
    return *GetFont();
}

TColor TZuroRova::CellColor(int col, int row) const {
    const int32_t ac = ColumnAbsoluteNumber(col);
    const int32_t ar = RowAbsoluteNumber(row);
    if (const TZuroRovaCell* cell = ReadAbsoluteCell(ac, ar)) {
        return cell->GetColor();
    }
    if (IsSpreadsheetHeading(ac, ar)) {
        return SpreadsheetStyle == ssExcel2000 ? 0xC8D0D4 : 0xDEEDEF;
    }
    if (const TZuroRovaColumn* column = ReadAbsoluteColumn(ac)) {
        return column->GetColor(row < fixedRows_);
    }
    return col < GetFixedCols() || row < fixedRows_ ? GetFixedColor() : GetColor();
}

WideString TZuroRova::CellPlainText(int col, int row) const {
    const TZuroRovaCell* cell = ReadCell(col, row);
    return cell ? cell->GetPlainText() : WideString();
}

TColor TZuroRova::GridLineColorRight(int col, int row) const {
    const int32_t ac = ColumnAbsoluteNumber(col);
    const int32_t ar = RowAbsoluteNumber(row);
    const bool fixedRow = ar < AbsoluteFixedRows;
    const bool fixedCol = ac < AbsoluteFixedCols;
    if (const TZuroRovaColumn* column = ReadAbsoluteColumn(ac)) {
        const TColor c = fixedRow ? column->FixedRowsGridLineColor : column->GridLineColor;
        if (c != clDefault) {
            return c;
        }
    }
    return fixedRow || fixedCol ? FixedGridLineColor : GridLineColor;
}

TColor TZuroRova::GridLineColorBottom(int col, int row) const {
    const int32_t ac = ColumnAbsoluteNumber(col);
    const int32_t ar = RowAbsoluteNumber(row);
    const bool fixedRow = ar < AbsoluteFixedRows;
    const bool fixedCol = ac < AbsoluteFixedCols;
    if (const TZuroRovaRow* r = ReadAbsoluteRow(ar)) {
        const TColor c = fixedCol ? r->FixedColumnsGridLineColor : r->GridLineColor;
        if (c != clDefault) {
            return c;
        }
    }
    return fixedRow || fixedCol ? FixedGridLineColor : GridLineColor;
}

int TZuroRova::ColumnGridLineWidth(int col) const {
    if (const TZuroRovaColumn* column = ReadColumn(col)) {
        if (column->GridLineWidth != 255) {
            return column->GridLineWidth;
        }
    }
    return GetGridLineWidth();
}

int TZuroRova::RowGridLineWidth(int row) const {
    if (const TZuroRovaRow* r = ReadAbsoluteRow(RowAbsoluteNumber(row))) {
        if (r->GridLineWidth != 255) {
            return r->GridLineWidth;
        }
    }
    return GetGridLineWidth();
}

void TZuroRova::CellValueSet(TZuroRovaCell* cell) {
    if (OnCellValueSet) {
        Guarded([&] { OnCellValueSet(this, cell); });
    }
}

void TZuroRova::CellFormulaSet(TZuroRovaCell* cell) {
    if (OnCellFormulaSet) {
        Guarded([&] { OnCellFormulaSet(this, cell); });
    }
}

void TZuroRova::RecalculateCell(TZuroRovaCell* cell, bool& doCalculate, Variant& value) {
    if (OnRecalculateCell) {
        Guarded([&] { OnRecalculateCell(this, cell, doCalculate, value); });
    }
}

void TZuroRova::CellRecalculated(TZuroRovaCell* cell) {
    if (OnCellRecalculated) {
        Guarded([&] { OnCellRecalculated(this, cell); });
    }
}

void TZuroRova::Recalculated() {
    if (OnRecalculated) {
        Guarded([&] { OnRecalculated(this); });
    }
}

void TZuroRova::CheckBoxChanged(int col, int row, bool checked) {
    if (OnCheckBoxChanged) {
        Guarded([&] { OnCheckBoxChanged(this, col, row, checked); });
    }
}

void AssignVariantValue(Variant& target, const Variant& source) {
    if (!source.IsText()) {
        target = source;
        return;
    }
    WideString text = source.TextValue();
    if (text.view().empty()) {
        target = Variant();
        return;
    }
    if (source.VType() == varOleStr && LineBreaksNormal(text.view())) {
        // The value shares the source's text rather than holding a copy:
        // one huge cell costs its text once.
        target = source;
        return;
    }
    NormalizeLineBreaks(text);
    target = Variant(text);
}

namespace {

bool SameNameIC(const AnsiString& a, const WideString& b) {
    const WideString wa = AnsiToWide(a);
    return UpperCaseWide(wa) == UpperCaseWide(b);
}

bool FindIn(const WideString& name, TComponent* root, TZuroRova*& grid, int depth) {
    if (!root || depth > 64) {
        return false;
    }
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        if (auto* g = dynamic_cast<TZuroRova*>(c); g && SameNameIC(g->GetName(), name)) {
            grid = g;
            return true;
        }
        if (FindIn(name, c, grid, depth + 1)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool FindGridByName(const WideString& name, TComponent* root, TZuroRova*& grid) {
    return FindIn(name, root, grid, 0);
}

TZuroRova* FindGridFrom(TZuroRova* grid, const WideString& name) {
    for (TComponent* root : grid->GetHost()->SearchRoots()) {
        TZuroRova* found = nullptr;
        if (FindGridByName(name, root, found)) {
            return found;
        }
    }
    if (SameNameIC(grid->GetName(), name)) {
        return grid;
    }
    return nullptr;
}
