// The grid's shape: counts and fixed counts, hidden and deleted lines, line
// sizes and scaling. Each operation keeps the base grid's counts and sizes,
// the row, column and cell objects, and the current cell, anchor, top-left
// and selection in step. Columns and rows go through one routine indexed by
// the axis (0 columns, 1 rows) wherever the two behave alike.

#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaCalcData.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"

#include <algorithm>
#include <limits>

using zurorova_detail::AssertionFailure;
using zurorova_detail::Guarded;
using zurorova_detail::IndexError;

namespace {

// Ceiling that SetLineCount clamps either count to once loading is over.
constexpr int kMaxLines = 134217725;

TZuroRovaCollection* Lines(TZuroRova* grid, int axis) {
    return axis == 0 ? grid->UsedColumns.get() : grid->UsedRows.get();
}

// Scales x by m / d and cuts the result to cap before it is narrowed, so a caller can store it in
// a smaller type: 200 scaled by 3 / 2 with cap 254 gives 254, not 300. x is narrowed to int first
// and has to fit one.
int MulDivCap(int64_t x, int m, int d, int64_t cap) {
    return static_cast<int>(std::min<int64_t>(MulDiv(static_cast<int>(x), m, d), cap));
}

} // namespace

// ---------------------------------------------------------------------------
// Counts

int TZuroRova::LineCount(int axis) const {
    return axis == 0 ? GetColCount() : GetRowCount();
}

// Rows answer from fixedRows_ and not from the base grid, whose own count is one lower while all
// rows are fixed.
int TZuroRova::FixedLines(int axis) const {
    return axis == 0 ? GetFixedCols() : fixedRows_;
}

void TZuroRova::SetColCount(int value) {
    SetLineCount(0, value);
}

void TZuroRova::SetRowCount(int value) {
    SetLineCount(1, value);
}

void TZuroRova::DeleteBeyond(int axis, int visibleCount) {
    // Objects from the first line removed on go, hidden ones beyond it too.
    const int32_t first =
        axis == 0 ? ColumnAbsoluteNumber(visibleCount) : RowAbsoluteNumber(visibleCount);
    Lines(this, axis)->DeleteIDUp(first);
    if (axis == 0) {
        UsedCells->DeleteID1Up(first);
    } else {
        UsedCells->DeleteID2Up(first);
    }
}

void TZuroRova::SetLineCount(int axis, int value) {
    // While loading, the value goes to the base count without clamping, closing the editor or
    // checking the selection; Initialize follows instead.
    if (IsLoading()) {
        UpdateInheritedCount(axis, value);
        if (axis == 1) {
            SyncBaseFixedRows();
        }
        Initialize();
        return;
    }
    value = std::clamp(value, 1, kMaxLines);
    // The editor is asked to close only when the count really changes; if it stays open, nothing
    // has been touched yet.
    if (value == LineCount(axis) || !EditorCloses()) {
        return;
    }
    Batch([&] {
        const int oldFixedRows = fixedRows_;
        // Columns must keep one that is not fixed, so the fixed count gives way before the base
        // count shrinks: going to 3 columns with 3 fixed leaves 2 fixed.
        if (axis == 0 && GetFixedCols() >= value) {
            SetFixedCols(value - 1);
        }
        // Rows may all be fixed, so an equal count is fine here and only a larger fixed count is
        // cut: 5 fixed rows become 3 when 3 rows remain.
        if (axis == 1 && value < fixedRows_) {
            SetFixedRows(value);
        }
        const int old = LineCount(axis);
        // When the base does not take the new count, the fixed rows cut above are put back and no
        // objects are deleted.
        if (!UpdateInheritedCount(axis, value)) {
            if (axis == 1) {
                SetFixedRows(oldFixedRows);
            }
            return;
        }
        if (value < old) {
            DeleteBeyond(axis, value);
        }
        // The base's fixed rows depend on the row count as well: 3 rows, all fixed, give the base
        // 2, and growing to 5 rows raises that to 3.
        if (axis == 1) {
            SyncBaseFixedRows();
        }
        CheckSelection();
    });
    ReopenEditor();
}

// The base grid gets at most rows - 1 fixed rows, so it keeps one scrollable row, while fixedRows_
// holds the real number. With 4 rows, fixedRows_ 4 gives the base 3 and fixedRows_ 2 gives it 2.
void TZuroRova::SyncBaseFixedRows() {
    const int rows = GetRowCount();
    const int wanted = fixedRows_ < rows ? fixedRows_ : rows - 1;
    if (TCustomGrid::GetFixedRows() != wanted) {
        SetBaseFixedKeepingView(1, wanted, false);
    }
}

// Changes the base's fixed count without losing the view: the base setter resets the current cell,
// anchor and top-left, so all three are read first and written back after it. axis is 0 for
// columns and 1 for rows.
void TZuroRova::SetBaseFixedKeepingView(int axis, int value, bool moveWithOld) {
    TGridCoord topLeft = ReadFTopLeft();
    const TGridCoord current = ReadFCurrent();
    const TGridCoord anchor = ReadFAnchor();
    const int old = axis == 0 ? TCustomGrid::GetFixedCols() : TCustomGrid::GetFixedRows();
    if (axis == 0) {
        TCustomGrid::SetFixedCols(value);
    } else {
        TCustomGrid::SetFixedRows(value);
    }
    // The first scrolled line may not lie inside the fixed band: raising the count from 2 to 3
    // moves a top of 2 to 3. With moveWithOld an unscrolled view also follows a shrinking band:
    // from 2 to 1, a top of 2 becomes 1, while a top of 5 stays.
    int& top = axis == 0 ? topLeft.X : topLeft.Y;
    if (top < value || (moveWithOld && top == old)) {
        top = value;
    }
    WriteFCurrent(current);
    WriteFAnchor(anchor);
    WriteFTopLeft(topLeft);
}

void TZuroRova::ShrinkSpansToFixed(int axis, int fixedCount) {
    // No merged cell starting in the fixed band may reach past it.
    std::vector<TZuroRovaDualCollectionItem*> merged = UsedCells->MergedCells;
    // The loop walks a copy of the merged list, so shrinking a span cannot disturb the iteration.
    for (TZuroRovaDualCollectionItem* item : merged) {
        auto* cell = static_cast<TZuroRovaCell*>(item);
        // Both sides are absolute numbers, and SetFixedLines calls this before it updates the
        // absolute fixed count, so the test picks the cells that start in the old band.
        const int32_t start = axis == 0 ? cell->AbsoluteNumber : cell->AbsoluteRow;
        const int32_t absFixed = axis == 0 ? AbsoluteFixedCols : AbsoluteFixedRows;
        if (start >= absFixed) {
            continue;
        }
        // Takes one line off the span at a time and asks for the end again. With fixedCount 2, a
        // cell at column 0 with AddCols 3 ends at 3, then 2, then 1, and stops with AddCols 1. A
        // cell that itself starts at or past fixedCount shrinks until it has no added lines.
        while ((axis == 0 ? cell->AddCols : cell->AddRows) > 0 &&
               (axis == 0 ? cell->GetEndCol() : cell->GetEndRow()) >= fixedCount) {
            if (axis == 0) {
                cell->SetAddCols(static_cast<uint16_t>(cell->AddCols - 1));
            } else {
                cell->SetAddRows(static_cast<uint16_t>(cell->AddRows - 1));
            }
        }
    }
}

void TZuroRova::SetFixedCols(int value) {
    SetFixedLines(0, value);
}

void TZuroRova::SetFixedRows(int value) {
    SetFixedLines(1, value);
}

void TZuroRova::SetFixedLines(int axis, int value) {
    if (IsLoading()) {
        if (axis == 0) {
            // The absolute count also includes hidden columns of the band, so it moves by the
            // difference instead of taking the value: 2 visible and 3 absolute become 4 and 5. The
            // difference needs the old count, hence this comes before the base setter.
            AbsoluteFixedCols += value - GetFixedCols();
            TCustomGrid::SetFixedCols(value);
        } else {
            AbsoluteFixedRows += value - fixedRows_;
            fixedRows_ = value;
            SyncBaseFixedRows();
        }
        Initialize();
        return;
    }
    const int count = LineCount(axis);
    // One column has to stay unfixed, but every row may be fixed.
    value = std::clamp(value, 0, axis == 0 ? count - 1 : count);
    if (value == FixedLines(axis) || !EditorCloses()) {
        return;
    }
    Batch([&] {
        // With no fixed rows or only fixed rows there is no border for a span to cross, so rows
        // skip this. Columns run it for 0 too, which strips the added columns from cells starting
        // in the old band.
        if (axis == 0 || (value > 0 && value < count)) {
            ShrinkSpansToFixed(axis, value);
        }
        if (value == 0) {
            SetSpreadsheetHeaders(false);
        }
        if (axis == 0) {
            AbsoluteFixedCols += value - GetFixedCols();
            SetBaseFixedKeepingView(0, value, true);
        } else {
            AbsoluteFixedRows += value - fixedRows_;
            fixedRows_ = value;
            // Same rule as in SyncBaseFixedRows, but here an unscrolled view moves along with the
            // band.
            const int base = value == count ? value - 1 : value;
            if (TCustomGrid::GetFixedRows() != base) {
                SetBaseFixedKeepingView(1, base, true);
            }
        }
        if (IsDesigning()) {
            Initialize();
        } else {
            CheckSelection();
        }
    });
    ReopenEditor();
}

// ---------------------------------------------------------------------------
// Hidden lines

void TZuroRova::MoveBaseLineLast(int axis, int32_t visible) {
    // Hiding and deleting move the doomed line to the end of the base grid, so that lowering the
    // count by one drops that line and the others keep their sizes: of columns 0 to 4, moving 1
    // gives 0, 2, 3, 4, 1. It must run before the count falls, because the target comes from
    // LineCount.
    const int last = LineCount(axis) - 1;
    if (visible >= last) {
        return;
    }
    const TGridCoord current = ReadFCurrent();
    const TGridCoord anchor = ReadFAnchor();
    const bool isCurrent = (axis == 0 ? current.X : current.Y) == visible;
    if (axis == 0) {
        TCustomGrid::MoveColumn(visible, last);
    } else {
        TCustomGrid::MoveRow(visible, last);
    }
    // The base's move carries the current cell along to the end, where it would be cut off.
    // Writing the old position back leaves the current cell at the same index, now held by the
    // next line.
    if (isCurrent) {
        WriteFCurrent(current);
        WriteFAnchor(anchor);
    }
}

void TZuroRova::RemoveSelectionLine(int axis, int32_t visible) {
    // Without multi-select the region does not follow structural edits; the callers run
    // CheckSelection afterwards in either case.
    if ((Options & pgoMultiSelect) == 0) {
        return;
    }
    if (axis == 0) {
        selection_->DeleteColumn(visible);
    } else {
        selection_->DeleteRow(visible);
    }
}

void TZuroRova::HideColumn(int32_t visible) {
    HideLine(0, visible);
}

void TZuroRova::HideRow(int32_t visible) {
    HideLine(1, visible);
}

void TZuroRova::HideLine(int axis, int32_t visible) {
    const int count = LineCount(axis);
    if (visible < 0 || visible > count - 1) {
        return;
    }
    if (axis == 0 ? count == GetFixedCols() + 1 && visible == count - 1 : count == 1) {
        return;
    }
    // While only one unfixed column is visible, no column can be hidden, not even a fixed one.
    // Rows only need one visible row to remain.
    if (axis == 0 && count == GetFixedCols() + 1) {
        return;
    }
    if (!EditorCloses()) {
        return;
    }
    // Kept outside the batch because the hidden event, raised after it, needs the object.
    TZuroRovaCollectionItem* item = nullptr;
    Batch([&] {
        if (axis == 0) {
            // Has to see the old numbering, so it comes before the column is hidden.
            RetargetSortColumn(visible);
            TZuroRovaColumn* column = GetCols(visible);
            // The base is about to drop this line with its width, so the object keeps the width
            // until ShowHiddenLine hands it back.
            column->HeldWidth = TCustomGrid::GetColWidths(visible);
            column->Hide();
            item = column;
        } else {
            TZuroRovaRow* row = GetRows(visible);
            row->HeldHeight = TCustomGrid::GetRowHeights(visible);
            row->Hide();
            item = row;
        }
        // Only the visible fixed count falls. AbsoluteFixedCols stays, so the hidden column still
        // belongs to the band and ShowHiddenLine can tell that it returns there.
        if (axis == 0 && visible < GetFixedCols()) {
            const int base = GetFixedCols() - 1;
            const bool atOld = ReadFTopLeft().X == TCustomGrid::GetFixedCols();
            SetBaseFixedKeepingView(0, base, base == 0 || atOld);
            if (base == 0) {
                spreadsheetHeaders_ = false;
            }
        } else if (axis == 1 && visible < fixedRows_) {
            // The row count and the base's count drop together, which keeps them in step when all
            // rows are fixed: 4 rows with fixedRows_ 4 and base 3 become 3 rows with 3 and 2.
            --fixedRows_;
            if (TCustomGrid::GetFixedRows() > 0) {
                const int base = TCustomGrid::GetFixedRows() - 1;
                const bool atOld = ReadFTopLeft().Y == TCustomGrid::GetFixedRows();
                SetBaseFixedKeepingView(1, base, base == 0 || atOld);
            }
            if (fixedRows_ == 0) {
                spreadsheetHeaders_ = false;
            }
        }
        MoveBaseLineLast(axis, visible);
        UpdateInheritedCount(axis, count - 1);
        RemoveSelectionLine(axis, visible);
        CheckSelection();
    });
    // The event comes after the batch, when counts, fixed band and selection already reflect the
    // hidden line.
    if (axis == 0) {
        ColumnHidden(static_cast<TZuroRovaColumn*>(item));
    } else {
        RowHidden(static_cast<TZuroRovaRow*>(item));
    }
    ReopenEditor();
}

int TZuroRova::ShowHiddenColumn(int32_t hiddenIndex) {
    return ShowHiddenLine(0, hiddenIndex);
}

int TZuroRova::ShowHiddenRow(int32_t hiddenIndex) {
    return ShowHiddenLine(1, hiddenIndex);
}

// Returns the visible index the line comes back at, or -1 when hiddenIndex names no hidden line,
// the editor stays open or the base does not accept one more line.
int TZuroRova::ShowHiddenLine(int axis, int32_t hiddenIndex) {
    TZuroRovaCollection* lines = Lines(this, axis);
    if (hiddenIndex < 0 || hiddenIndex > lines->HiddenCount - 1 || !EditorCloses()) {
        return -1;
    }
    int result = -1;
    Batch([&] {
        const int count = LineCount(axis);
        const bool allFixed = axis == 1 && fixedRows_ == count;
        // The base grows first, so a refusal leaves the line hidden.
        if (!UpdateInheritedCount(axis, count + 1)) {
            return;
        }
        TZuroRovaCollectionItem* item = lines->GetHiddenItems(hiddenIndex);
        const int32_t absFixed = axis == 0 ? AbsoluteFixedCols : AbsoluteFixedRows;
        const bool inFixed = item->AbsoluteNumber < absFixed;
        item->Unhide();
        const int v = item->GetVisibleIndex();
        result = v;
        if (axis == 0) {
            // The line the base has just added sits at index count, the end. It takes the held
            // width there and then moves into place: with 4 columns and v = 1, column 4 gets the
            // width and moves to 1.
            TCustomGrid::SetColWidths(count, static_cast<TZuroRovaColumn*>(item)->HeldWidth);
            if (v != count) {
                TCustomGrid::MoveColumn(count, v);
            }
        } else {
            TCustomGrid::SetRowHeights(count, static_cast<TZuroRovaRow*>(item)->HeldHeight);
            if (v != count) {
                TCustomGrid::MoveRow(count, v);
            }
        }
        // The line was counted in the absolute fixed number while hidden, so only the visible
        // count grows here.
        if (axis == 0 && inFixed) {
            SetBaseFixedKeepingView(0, GetFixedCols() + 1, false);
        } else if (axis == 1 && inFixed) {
            ++fixedRows_;
            // The base count rises by one even when all rows are fixed, since it was one short
            // before and stays one short.
            SetBaseFixedKeepingView(1, TCustomGrid::GetFixedRows() + 1, false);
        } else if (allFixed) {
            // The returning row lies below a band that held every row, so the base no longer needs
            // to be one short: 3 rows with fixedRows_ 3 and base 2 become 4 rows with 3 and 3. The
            // first scrolled row moves down by one to match.
            TGridCoord topLeft = ReadFTopLeft();
            SetBaseFixedKeepingView(1, TCustomGrid::GetFixedRows() + 1, false);
            topLeft.Y += 1;
            WriteFTopLeft(topLeft);
        }
        if ((Options & pgoMultiSelect) != 0) {
            if (axis == 0) {
                selection_->InsertColumn(v);
            } else {
                selection_->InsertRow(v);
            }
        }
        CheckSelection();
    });
    ReopenEditor();
    return result;
}

// ---------------------------------------------------------------------------
// Deleting columns

void TZuroRova::RetargetSortColumn(int32_t going) {
    const int s = sortColumn_;
    // Nothing to do without a sort column, or when the column going lies to its right and leaves
    // its index alone.
    if (s < 0 || going > s) {
        return;
    }
    const int h = HeadersOffset();
    const int last = GetColCount() - 1;
    // SetSortColumn may turn a column down, so the result is read back to see whether it took.
    auto tryColumn = [&](int c) {
        SetSortColumn(c);
        return sortColumn_ == c;
    };
    // The last index ceases to exist once a column goes, so the sort steps left: with 5 columns
    // and a sort on 4 it tries 3, then 2, down to the first column after the headers.
    if (s == last) {
        for (int c = last - 1; c >= h; --c) {
            if (tryColumn(c)) {
                return;
            }
        }
        return;
    }
    if (s != going) {
        return;
    }
    // The column right of the one going takes its index once it has gone,
    // so the sort stays with the neighbour that moves into its place.
    for (int c = going + 1; c <= last; ++c) {
        // Stored directly as c - 1, the number the column will have after the removal;
        // SetSortColumn would act on today's numbering. With 2 going, a sortable column 3 gives 2,
        // and if only 4 is sortable the sort becomes 3. A column without an object counts as
        // sortable.
        if (const TZuroRovaColumn* column = ReadColumn(c); !column || column->Sortable) {
            sortColumn_ = c - 1;
            return;
        }
    }
    // Columns left of the one going keep their numbers, so these can be set the normal way.
    for (int c = going - 1; c >= h; --c) {
        if (tryColumn(c)) {
            return;
        }
    }
}

bool TZuroRova::DeleteColumn(int32_t visible) {
    if (visible < 0 || visible > GetColCount() - 1 || GetColCount() == 1 || !EditorCloses()) {
        return false;
    }
    Batch([&] {
        // The sort, the fixed band and the absolute number are all worked out from the numbering
        // before the deletion, so these steps precede the removal of the objects.
        RetargetSortColumn(visible);
        DropFixedColumn(visible);
        DeleteColumnObjects(ColumnAbsoluteNumber(visible));
        MoveBaseLineLast(0, visible);
        UpdateInheritedCount(0, GetColCount() - 1);
        RemoveSelectionLine(0, visible);
        CheckSelection();
        RecalculateFormulas(nullptr);
    });
    ReopenEditor();
    return true;
}

void TZuroRova::DropFixedColumn(int32_t visible) {
    if (visible < GetFixedCols()) {
        const int base = GetFixedCols() - 1;
        const bool atOld = ReadFTopLeft().X == TCustomGrid::GetFixedCols();
        SetBaseFixedKeepingView(0, base, base == 0 || atOld);
        // Unlike hiding, deletion takes the column out of the band for good, so the absolute count
        // falls too.
        --AbsoluteFixedCols;
        if (base == 0) {
            SetSpreadsheetHeaders(false);
        }
    } else if (GetColCount() == GetFixedCols() + 1 && visible == GetFixedCols()) {
        // The only unfixed column is going, so the last fixed one is released to take its role: 3
        // columns with 2 fixed become 2 with 1 fixed.
        SetFixedCols(GetFixedCols() - 1);
    }
}

void TZuroRova::DeleteColumnObjects(int32_t absolute) {
    // Formulas name their cells by identity across the deletion; references
    // to the cells that go come back as "#REF!".
    FormulasToCellIDs();
    try {
        UsedColumns->DeleteID(absolute);
        UsedCells->DeleteID1(absolute);
    } catch (...) {
        // Formulas must not stay in their identity form, so they are converted back on failure as
        // well before the exception goes on.
        FormulasFromCellIDs();
        throw;
    }
    FormulasFromCellIDs();
}

bool TZuroRova::DeleteAbsoluteColumn(int32_t absolute) {
    if (absolute < 0 || absolute > GetAbsoluteColCount() - 1) {
        return false;
    }
    const TZuroRovaColumn* column = ReadAbsoluteColumn(absolute);
    // A column without an object has never been hidden and counts as visible.
    const bool visible = !column || !column->GetHidden();
    if ((visible && GetColCount() == 1) || !EditorCloses()) {
        return false;
    }
    // Taken before the deletion shifts the numbers; used only for a visible column.
    const int32_t v = ColumnVisibleNumber(absolute);
    Batch([&] {
        if (visible) {
            RetargetSortColumn(v);
            DropFixedColumn(v);
        } else if (absolute < AbsoluteFixedCols) {
            // A hidden column has no line in the base grid, so only the absolute fixed count and
            // the objects change, and count, sizes and selection stay as they are.
            --AbsoluteFixedCols;
        }
        DeleteColumnObjects(absolute);
        if (visible) {
            MoveBaseLineLast(0, v);
            UpdateInheritedCount(0, GetColCount() - 1);
            RemoveSelectionLine(0, v);
            CheckSelection();
        }
        RecalculateFormulas(nullptr);
    });
    ReopenEditor();
    return true;
}

// ---------------------------------------------------------------------------
// Sizes

int TZuroRova::GetColWidths(int col) const {
    if (col < 0 || col >= GetColCount()) {
        IndexError();
    }
    return TCustomGrid::GetColWidths(col);
}

int TZuroRova::GetRowHeights(int row) const {
    if (row < 0 || row >= GetRowCount()) {
        IndexError();
    }
    return TCustomGrid::GetRowHeights(row);
}

void TZuroRova::SetColWidths(int col, int width) {
    SetLineSize(0, col, width);
}

void TZuroRova::SetRowHeights(int row, int height) {
    SetLineSize(1, row, height);
}

void TZuroRova::SetLineSize(int axis, int index, int size) {
    if (IsLoading()) {
        AssertionFailure("size set while loading");
    }
    if (index < 0 || index >= LineCount(axis)) {
        IndexError();
    }
    if (axis == 1) {
        size = std::max(size, 0);
    }
    if (axis == 0) {
        if (const TZuroRovaColumn* column = ReadColumn(index)) {
            // The maximum is applied last and wins over a larger minimum: limits of 50 and 40 turn
            // 60 into 40. A maximum of 0 means no limit, and a line without an object has no
            // limits.
            size = std::max(size, static_cast<int>(column->MinWidth));
            if (column->MaxWidth != 0) {
                size = std::min(size, static_cast<int>(column->MaxWidth));
            }
        }
    } else if (const TZuroRovaRow* row = ReadRow(index)) {
        size = std::max(size, static_cast<int>(row->MinHeight));
        if (row->MaxHeight != 0) {
            size = std::min(size, static_cast<int>(row->MaxHeight));
        }
    }
    const int old =
        axis == 0 ? TCustomGrid::GetColWidths(index) : TCustomGrid::GetRowHeights(index);
    // Compared after the limits, so a request that is cut back to the present size raises no
    // event.
    if (size == old) {
        return;
    }
    if (axis == 0) {
        TCustomGrid::SetColWidths(index, size);
    } else {
        TCustomGrid::SetRowHeights(index, size);
    }
    // Back to the default everywhere: the base drops its size array.
    const int def = axis == 0 ? GetDefaultColWidth() : GetDefaultRowHeight();
    const std::vector<int>* sizes = axis == 0 ? ReadFColWidths() : ReadFRowHeights();
    if (size == def && sizes &&
        std::all_of(sizes->begin(), sizes->end(), [def](int s) { return s == def; })) {
        LockUpdates();
        // Marks a row height batch while the default height is set, and leaves the flag on if an
        // outer batch had already set it.
        const bool batch = std::exchange(rowHeightBatch_, rowHeightBatch_ || axis == 1);
        if (axis == 0) {
            TCustomGrid::SetDefaultColWidth(def);
        } else {
            TCustomGrid::SetDefaultRowHeight(def);
        }
        rowHeightBatch_ = batch;
        UnlockUpdates();
    }
    // Reports the size after limits, which may differ from the one asked for.
    if (axis == 0) {
        ColumnWidthChanged(index, old, size);
    } else {
        RowHeightChanged(index, old, size);
    }
}

void TZuroRova::ColumnWidthChanged(int index, int oldSize, int newSize) {
    if (OnColumnWidthChanged) {
        Guarded([&] { OnColumnWidthChanged(this, index, oldSize, newSize); });
    }
}

void TZuroRova::RowHeightChanged(int index, int oldSize, int newSize) {
    if (OnRowHeightChanged) {
        Guarded([&] { OnRowHeightChanged(this, index, oldSize, newSize); });
    }
}

void TZuroRova::ColumnHidden(TZuroRovaColumn* column) {
    if (OnColumnHidden) {
        Guarded([&] { OnColumnHidden(this, column); });
    }
}

void TZuroRova::RowHidden(TZuroRovaRow* row) {
    if (OnRowHidden) {
        Guarded([&] { OnRowHidden(this, row); });
    }
}

// ---------------------------------------------------------------------------
// Scaling

void TZuroRova::ChangeScale(int m, int d) {
    // Loading and designing use the base's scaling alone, without the own fonts, borders, margins
    // and held sizes.
    if (IsLoading() || IsDesigning()) {
        TCustomGrid::ChangeScale(m, d);
        return;
    }
    if (m == d || d == 0) {
        return;
    }
    LockUpdates();
    try {
        ScaleContents(m, d);
    } catch (...) {
        // ScaleContents leaves the flag set if the base's scaling throws, so it is cleared here
        // before the updates are unlocked.
        scaling_ = false;
        UnlockUpdates();
        throw;
    }
    UnlockUpdates();
}

void TZuroRova::ScaleContents(int m, int d) {
    scaling_ = true;
    SetParentFont(false);
    // The control's scaling scales the sizes the lines own (and the default
    // sizes); lines without a size of their own follow the scaled default.
    TCustomGrid::ChangeScale(m, d);
    scaling_ = false;
    auto scaleFont = [m, d](TFont& font, bool atLeastOne) {
        const int64_t size = MulDiv(font.GetSize(), m, d);
        int scaled = static_cast<int>(std::min<int64_t>(size, std::numeric_limits<int>::max()));
        if (atLeastOne) {
            scaled = std::max(scaled, 1);
        }
        // The handler is detached while the size changes, so scaling a font triggers no change
        // notification, and is put back afterwards.
        auto change = std::exchange(font.OnChange, nullptr);
        font.SetSize(scaled);
        font.OnChange = std::move(change);
    };
    for (int i = 0; i < UsedCells->Count(); ++i) {
        TZuroRovaCell* cell = UsedCells->Cell(i);
        for (TZuroRovaCellInnerBorder* border :
             {static_cast<TZuroRovaCellInnerBorder*>(cell->ReadFInnerBorder()),
              static_cast<TZuroRovaCellInnerBorder*>(cell->ReadFOuterBorder())}) {
            if (border) {
                border->ScaleWidths(m, d);
            }
        }
        // Only a cell with a font of its own is scaled. The floor of 1 matters for strong
        // reductions: size 1 at 1 / 4 would round to 0.
        if (!cell->GetParentFont() && cell->Properties && cell->Properties->Font) {
            scaleFont(*cell->Properties->Font, true);
        }
    }
    for (int i = 0; i < UsedColumns->Count(); ++i) {
        auto* column = static_cast<TZuroRovaColumn*>(UsedColumns->Items(i));
        // Each column has two fonts, one for fixed cells and one for the rest, and either may
        // follow its parent.
        for (bool fixed : {false, true}) {
            if (!column->GetParentFont(fixed)) {
                scaleFont(*column->GetFont(fixed), false);
            }
        }
        // A width of 255 is exempt from scaling, and the cap of 254 keeps a scaled width from
        // turning into that value.
        if (column->GridLineWidth != 255) {
            column->GridLineWidth =
                static_cast<uint8_t>(MulDivCap(column->GridLineWidth, m, d, 254));
        }
        // The base has no line for a hidden column and cannot scale it, so the held width is
        // scaled here; otherwise the column would come back at its old size.
        if (column->GetHidden()) {
            column->HeldWidth = MulDivCap(column->HeldWidth, m, d, 65535);
        }
    }
    for (int i = 0; i < UsedRows->Count(); ++i) {
        auto* row = static_cast<TZuroRovaRow*>(UsedRows->Items(i));
        if (row->GridLineWidth != 255) {
            row->GridLineWidth = static_cast<uint8_t>(MulDivCap(row->GridLineWidth, m, d, 254));
        }
        if (row->GetHidden()) {
            row->HeldHeight = MulDivCap(row->HeldHeight, m, d, std::numeric_limits<int>::max());
        }
    }
    // The margins are bytes, so the cap stops the cast from wrapping: 200 at 3 / 2 becomes 255,
    // where an uncapped 300 would end up as 44.
    CellMargins.Left = static_cast<uint8_t>(MulDivCap(CellMargins.Left, m, d, 255));
    CellMargins.Top = static_cast<uint8_t>(MulDivCap(CellMargins.Top, m, d, 255));
    CellMargins.Right = static_cast<uint8_t>(MulDivCap(CellMargins.Right, m, d, 255));
    CellMargins.Bottom = static_cast<uint8_t>(MulDivCap(CellMargins.Bottom, m, d, 255));
}
