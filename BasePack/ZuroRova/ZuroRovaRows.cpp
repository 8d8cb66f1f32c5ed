// Row fitting and the size settings around it: a row grows or shrinks to the
// height its cells need, a vertically merged cell's extra height going to its
// last row; the default sizes; the reactions to changed sizes and counts.
//
// Only rows that hold cells or a height of their own are ever visited: every
// other row has the default already, so a grid of 134,217,725 rows fits as
// fast as one of ten.

#include "ZuroRova.h"
#include "ZuroRovaPages.h"
#include "ZuroRova_p.h"
#include "platform/gui/UIThread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

using zurorova_detail::Guarded;

namespace {

// The visible rows a cell spans, or an empty range when it lies in a hidden
// row or column.
bool VisibleRows(const TZuroRovaCell* cell, int& first, int& last) {
    const int start = cell->GetStartRow();
    if (start < 0 || cell->GetStartCol() < 0) {
        return false;
    }
    first = start;
    // A cell of one row ends where it starts.
    last = cell->AddRows == 0 ? start : cell->GetEndRow();
    return last >= first;
}

// How many columns from the first a row's cells are searched in, one by one:
// none is found beyond the cell list's bound.
int32_t SearchedColumns(const TZuroRovaDualCollection& cells, int32_t colCount) {
    return static_cast<int32_t>(
        std::min<int64_t>(colCount, static_cast<int64_t>(cells.FoundColumnBound()) + 1));
}

} // namespace

bool TZuroRova::CheckedResizeRow(int row) {
    const bool increase = (Options & pgoAutoIncreaseRowHeights) != 0;
    const bool decrease = (Options & pgoAutoDecreaseRowHeights) != 0;
    if (!increase && !decrease) {
        return false;
    }
    return DoResizeRow(row, increase, decrease);
}

bool TZuroRova::AutoSizeRow(int row) {
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    return DoResizeRow(row, true, true);
}

bool TZuroRova::AutoSizeRows() {
    bool changed = false;
    Batch([&] {
        changed = FitRows(RowsToFit(), true, true);
        if (changed) {
            DoClampInView();
        }
    });
    return changed;
}

bool TZuroRova::AutoSizeRowsEx(const std::vector<int>& rows) {
    if (rows.empty()) {
        return false;
    }
    bool changed = false;
    Batch([&] {
        for (int row : rows) {
            if (row >= 0 && row < GetRowCount()) {
                changed = DoResizeRow(row, true, true) || changed;
            }
        }
        if (changed) {
            DoClampInView();
        }
    });
    return changed;
}

void TZuroRova::ResizeRow(int row, int& newHeight, bool& canResize) {
    if (OnResizeRow) {
        Guarded([&] { OnResizeRow(this, row, newHeight, canResize); });
    }
}

std::vector<int> TZuroRova::RowsToFit() const {
    // The cells are visited in the list's present order, so that a list
    // filled column by column is not sorted for this. A row is noted once:
    // by a flag per row while the rows are not many more than the cells,
    // else once per run of its cells (cells mostly come row by row), the
    // notes then sorted.
    std::vector<int> rows;
    const int64_t rowCount = GetRowCount();
    std::vector<bool> noted;
    if (rowCount <= 64 * (static_cast<int64_t>(UsedCells->Count()) + 1)) {
        noted.assign(static_cast<std::size_t>(rowCount), false);
    }
    const auto note = [&](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < noted.size()) {
            if (noted[static_cast<std::size_t>(row)]) {
                return;
            }
            noted[static_cast<std::size_t>(row)] = true;
        } else if (!rows.empty() && rows.back() == row) {
            return;
        }
        rows.push_back(row);
    };
    UsedCells->ForEachCell([&](const TZuroRovaCell* cell) {
        int first = 0;
        int last = 0;
        if (VisibleRows(cell, first, last)) {
            note(first);
        }
    });
    if (const std::vector<int>* heights = ReadFRowHeights()) {
        const int def = GetDefaultRowHeight();
        for (std::size_t r = 0; r < heights->size(); ++r) {
            if ((*heights)[r] != def) {
                note(static_cast<int>(r));
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TZuroRova::MeasurableByCells() const {
    if (OnResizeRow || OnRowHeightChanged) {
        return false;
    }
    for (const TZuroRovaDualCollectionItem* item : UsedCells->MergedCells) {
        if (item->AddRows != 0) {
            return false;
        }
    }
    return GetRowCount() <= 64 * (static_cast<int64_t>(UsedCells->Count()) + 1);
}

namespace {

// Raises each row's need to what its cells from index `first` to `end` of
// the list need, and marks the rows in which a cell starts; every cell spans
// one row here.
void MeasureCells(const TZuroRovaDualCollection& cells, int first, int end,
                  std::vector<int>& needed, std::vector<bool>* cellRows,
                  TZuroRovaCellHeightMemo* kept = nullptr, const TZuroRovaGivenShapes& given = {}) {
    const int64_t rowCount = static_cast<int64_t>(needed.size());
    // Nothing but the cells' heights is asked for meanwhile: cells alike
    // whose texts have one shape are measured once.
    std::unique_ptr<TZuroRovaCellHeightMemo> own;
    if (kept == nullptr) {
        own = std::make_unique<TZuroRovaCellHeightMemo>();
    }
    TZuroRovaCellHeightMemo& memo = kept != nullptr ? *kept : *own;
    int index = first;
    cells.ForEachCell(first, end, [&](TZuroRovaCell* cell) {
        const int64_t at = int64_t(index++) - given.first;
        int top = 0;
        int bottom = 0;
        if (VisibleRows(cell, top, bottom) && top < rowCount) {
            memo.givenShape = at >= 0 && at < given.count ? given.keys[at] : 0;
            if (cellRows != nullptr) {
                (*cellRows)[static_cast<std::size_t>(top)] = true;
            }
            int& height = needed[static_cast<std::size_t>(top)];
            height = std::max(height, cell->CalcHeight(memo));
        }
    });
}

} // namespace

bool TZuroRova::NeededRowHeights(std::vector<int>& needed) {
    if (!MeasurableByCells()) {
        return false;
    }
    needed.assign(static_cast<std::size_t>(GetRowCount()), 0);
    // The list's order is the order the cells were made in, so that the
    // visit walks the memory as it was filled.
    MeasureCells(*UsedCells, 0, UsedCells->Count(), needed, nullptr);
    return true;
}

bool TZuroRova::MeasureRowsAhead(int cells) {
    return MeasureRowsAhead(cells, false);
}

bool TZuroRova::MeasureRowsAhead(int cells, bool appended, const TZuroRovaGivenShapes& shapes) {
    if (GetUpdateLockCount() <= 0 ||
        (Options & (pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights)) == 0 ||
        !MeasurableByCells()) {
        rowsAhead_ = TRowsAhead();
        return true;
    }
    const int count = UsedCells->Count();
    TRowsAhead& a = rowsAhead_;
    if (a.cells != count || a.rows != GetRowCount() || a.cols != GetColCount()) {
        // Begun anew whenever the grid changed its shape in between.
        a = TRowsAhead();
        a.cells = count;
        a.rows = GetRowCount();
        a.cols = GetColCount();
        a.needed.assign(static_cast<std::size_t>(a.rows), 0);
        a.cellRows.assign(static_cast<std::size_t>(a.rows), false);
    }
    const int end = static_cast<int>(
        std::min<int64_t>(count, static_cast<int64_t>(a.next) + std::max(cells, 1)));
    // Cells appended in turn keep the heights measured by shape from one
    // call to the next, rather than measuring each shape again every call.
    if (!appended) {
        a.memo.reset();
    } else if (!a.memo) {
        a.memo = std::make_unique<TZuroRovaCellHeightMemo>();
    }
    MeasureCells(*UsedCells, a.next, end, a.needed, &a.cellRows, a.memo.get(), shapes);
    a.next = end;
    return end >= count;
}

bool TZuroRova::MeasureAppendedRowsAhead(const TZuroRovaGivenShapes& shapes) {
    TRowsAhead& a = rowsAhead_;
    const int count = UsedCells->Count();
    if (a.cells >= 0 && a.next == a.cells && count > a.cells && a.rows == GetRowCount() &&
        a.cols == GetColCount()) {
        // Only new cells at the end: the measure goes on with them.
        a.cells = count;
    }
    return MeasureRowsAhead(std::max(count, 1), true, shapes);
}

bool TZuroRova::TakeRowsAhead(std::vector<bool>& cellRows, std::vector<int>& needed) {
    TRowsAhead a = std::move(rowsAhead_);
    rowsAhead_ = TRowsAhead();
    if (a.cells < 0 || a.next != a.cells || a.cells != UsedCells->Count() ||
        a.rows != GetRowCount() || a.cols != GetColCount() || !MeasurableByCells()) {
        return false;
    }
    cellRows = std::move(a.cellRows);
    needed = std::move(a.needed);
    return true;
}

bool TZuroRova::ApplyRowHeight(int row, int needed, bool increase, bool decrease) {
    int target = needed == 0 ? GetDefaultRowHeight() : needed;
    const int current = TCustomGrid::GetRowHeights(row);
    if ((increase && current < target) || (decrease && target < current)) {
        bool canResize = true;
        ResizeRow(row, target, canResize);
        if (canResize && target != current) {
            SetRowHeights(row, target);
            return TCustomGrid::GetRowHeights(row) != current;
        }
    }
    return false;
}

bool TZuroRova::FitRows(const std::vector<int>& rows, bool increase, bool decrease) {
    bool changed = false;
    // Without merged rows and size handlers the rows' needs are measured in
    // one visit of the cells; nothing then changes the grid between rows.
    if (std::vector<int> needed; !rows.empty() && NeededRowHeights(needed)) {
        for (int row : rows) {
            if (row >= 0 && static_cast<std::size_t>(row) < needed.size()) {
                changed = ApplyRowHeight(row, needed[static_cast<std::size_t>(row)], increase,
                                         decrease) ||
                          changed;
            }
        }
        return changed;
    }
    int fittedUpTo = -1;
    for (int row : rows) {
        // A row fitted with a merged neighbour is not fitted again.
        if (row <= fittedUpTo || row >= GetRowCount()) {
            continue;
        }
        int last = row;
        changed = DoResizeRow(row, increase, decrease, &last) || changed;
        fittedUpTo = std::max(fittedUpTo, last);
    }
    return changed;
}

bool TZuroRova::RefitRows() {
    const bool increase = (Options & pgoAutoIncreaseRowHeights) != 0;
    const bool decrease = (Options & pgoAutoDecreaseRowHeights) != 0;
    std::vector<bool> cellRows;
    std::vector<int> needed;
    if (!TakeRowsAhead(cellRows, needed)) {
        return FitRows(RowsToFit(), increase, decrease);
    }
    // The rows RowsToFit would give, in the same ascending order: those in
    // which a cell starts and those with a height of their own.
    const std::vector<int>* heights = ReadFRowHeights();
    const int def = GetDefaultRowHeight();
    bool changed = false;
    for (std::size_t r = 0; r < needed.size(); ++r) {
        if (cellRows[r] || (heights != nullptr && r < heights->size() && (*heights)[r] != def)) {
            changed = ApplyRowHeight(static_cast<int>(r), needed[r], increase, decrease) || changed;
        }
    }
    return changed;
}

void TZuroRova::MergedRowRange(int& first, int& last) const {
    if (UsedCells->MergedCells.empty()) {
        return;
    }
    // The visible rows of the vertically merged cells, as intervals sorted by
    // start; one sweep joins those chained to the row, however long the chain.
    std::vector<std::pair<int, int>> spans;
    for (TZuroRovaDualCollectionItem* item : UsedCells->MergedCells) {
        int a = 0;
        int b = 0;
        if (item->AddRows != 0 && VisibleRows(static_cast<TZuroRovaCell*>(item), a, b) && b > a) {
            spans.emplace_back(a, b);
        }
    }
    std::sort(spans.begin(), spans.end());
    // One sweep joins the spans that share a row into chains; the row's
    // chain is the range.
    int64_t chainFirst = -1;
    int64_t chainLast = -2;
    for (const auto& [a, b] : spans) {
        if (a > chainLast) {
            if (chainFirst <= last && chainLast >= first) {
                break; // the chain holding the range is complete
            }
            chainFirst = a;
            chainLast = b;
        } else {
            chainLast = std::max<int64_t>(chainLast, b);
        }
    }
    if (chainFirst <= last && chainLast >= first) {
        first = static_cast<int>(std::min<int64_t>(first, chainFirst));
        last = static_cast<int>(std::max<int64_t>(last, chainLast));
    }
}

std::vector<TZuroRovaCell*> TZuroRova::CellsOfRow(int row) const {
    std::vector<TZuroRovaCell*> cells;
    const int32_t absRow = RowAbsoluteNumber(row);
    // A narrow grid looks its row up cell by cell; the cell list's row order
    // would be a sort of the whole list whenever another order was asked
    // for in between.
    if (GetAbsoluteColCount() <= 1024) {
        const int32_t cols = SearchedColumns(*UsedCells, GetAbsoluteColCount());
        for (int32_t c = 0; c < cols; ++c) {
            if (TZuroRovaCell* cell = UsedCells->FindCell(c, absRow)) {
                cells.push_back(cell);
            }
        }
        return cells;
    }
    int from = 0;
    int to = -1;
    UsedCells->MakeListID2(absRow, 0, std::numeric_limits<int32_t>::max(), from, to);
    for (int i = from; i <= to; ++i) {
        cells.push_back(UsedCells->Cell(i));
    }
    return cells;
}

bool TZuroRova::DoResizeRow(int row, bool increase, bool decrease, int* lastRow) {
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    if (UsedCells->MergedCells.empty() && GetAbsoluteColCount() <= 1024) {
        // No merged cell joins rows: the row needs what its tallest cell of
        // one row needs, measured column by column as CellsOfRow lists them,
        // without the bookkeeping of merged spans. A formula pass fits one
        // row per changed value, so this is its common road.
        if (lastRow) {
            *lastRow = row;
        }
        const int32_t absRow = RowAbsoluteNumber(row);
        int needed = 0;
        const int32_t cols = SearchedColumns(*UsedCells, GetAbsoluteColCount());
        for (int32_t c = 0; c < cols; ++c) {
            TZuroRovaCell* cell = UsedCells->FindCell(c, absRow);
            int a = 0;
            int b = 0;
            if (cell && VisibleRows(cell, a, b) && a == b) {
                needed = std::max(needed, cell->CalcHeight());
            }
        }
        return ApplyRowHeight(row, needed, increase, decrease);
    }
    int first = row;
    int last = row;
    MergedRowRange(first, last);
    if (lastRow) {
        *lastRow = last;
    }
    const bool merged = first != row || last != row;
    std::map<int, int> needed;
    std::vector<std::pair<TZuroRovaCell*, int>> vertical; // cell, its height
    for (int r = first; r <= last; ++r) {
        needed[r] = 0;
        for (TZuroRovaCell* cell : CellsOfRow(r)) {
            int a = 0;
            int b = 0;
            if (!VisibleRows(cell, a, b)) {
                continue;
            }
            if (a != b) {
                vertical.emplace_back(cell, -1);
                continue;
            }
            needed[r] = std::max(needed[r], cell->CalcHeight());
        }
    }
    if (merged) {
        for (auto& [cell, height] : vertical) {
            height = cell->CalcHeight();
        }
        // Each round grows one row by the smallest shortfall of a merged
        // cell, at the cell's last row.
        for (;;) {
            int best = 0;
            int bestRow = -1;
            for (const auto& [cell, height] : vertical) {
                const int a = std::max(cell->GetStartRow(), first);
                const int b = std::min(cell->GetEndRow(), last);
                int sum = 0;
                for (int r = a; r <= b; ++r) {
                    sum += needed[r];
                }
                const int shortfall = height - sum;
                if (shortfall > 0 && (bestRow < 0 || shortfall < best)) {
                    best = shortfall;
                    bestRow = b;
                }
            }
            if (bestRow < 0) {
                break;
            }
            needed[bestRow] += best;
        }
    }
    bool changed = false;
    for (int r = first; r <= last; ++r) {
        changed = ApplyRowHeight(r, needed[r], increase, decrease) || changed;
    }
    return changed;
}

bool TZuroRova::DoClampInView() {
    const TGridCoord c = ReadFCurrent();
    if (c.X < GetFixedCols() || c.Y < fixedRows_ || (Options & pgoRowSelect) != 0) {
        return false;
    }
    const TGridCoord anchor = ReadFAnchor();
    // The base repaints the whole grid after any move it is told to show;
    // the current cell stays, so only a scroll changes what shows. With a
    // SelectCell handler of its own the application may paint meanwhile, so
    // the grid then stays unlocked.
    const bool locking = !OnSelectCell && GetVisible() && GetUpdateLockCount() == 0;
    const TGridCoord oldTopLeft = ReadFTopLeft();
    const bool repaintPending = ReadFRepaintPending();
    if (locking) {
        LockUpdates();
    }
    try {
        MoveColRow(c.X, c.Y, false, true);
    } catch (...) {
        if (locking) {
            UnlockUpdates();
        }
        throw;
    }
    WriteFAnchor(anchor);
    if (locking) {
        if (ReadFTopLeft() == oldTopLeft) {
            WriteFRepaintPending(repaintPending);
        }
        UnlockUpdates();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Default sizes

void TZuroRova::SetDefaultColWidth(int value) {
    if (!EditorCloses()) {
        return;
    }
    TCustomGrid::SetDefaultColWidth(value);
    ReopenEditor();
}

bool TZuroRova::RowIsEmpty(int row) const {
    for (const TZuroRovaCell* cell : CellsOfRow(row)) {
        if (!cell->IsEmpty() || cell->GetMerged()) {
            return false;
        }
    }
    return true;
}

void TZuroRova::SetDefaultRowHeight(int value) {
    if (IsLoading()) {
        TCustomGrid::SetDefaultRowHeight(value);
        return;
    }
    if (value == GetDefaultRowHeight()) {
        return;
    }
    const std::vector<int>* heights = ReadFRowHeights();
    WriteFDefaultRowHeight(value);
    if (!heights) {
        RowHeightsChanged();
        Invalidate();
        return;
    }
    // Rows keep a height of their own unless it is too low for the new
    // default or the row is empty.
    bool changed = false;
    LockUpdates();
    rowHeightBatch_ = true;
    for (int r = 0; r < GetRowCount(); ++r) {
        const int h = TCustomGrid::GetRowHeights(r);
        if (h < value || (h > value && RowIsEmpty(r))) {
            TCustomGrid::SetRowHeights(r, value);
            changed = true;
        }
    }
    rowHeightBatch_ = false;
    UnlockUpdates();
    if (changed) {
        RowHeightsChanged();
        Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Reactions of the base

void TZuroRova::RowHeightsChanged() {
    if (!rowHeightBatch_) {
        TCustomGrid::RowHeightsChanged();
    }
    // The editor follows its cell's new place and size.
    if (EditorMode()) {
        ResolveCurrentEditor();
    }
}

void TZuroRova::ColWidthsChanged() {
    TCustomGrid::ColWidthsChanged();
}

void TZuroRova::SizeChanged(int oldColCount, int oldRowCount) {
    TCustomGrid::SizeChanged(oldColCount, oldRowCount);
}

// ---------------------------------------------------------------------------
// Scroll bar thumbs

TZuroRovaPageAxis TZuroRova::PageAxis(int axis) {
    TZuroRovaPageAxis a;
    const TRect client = GetClientRect();
    a.Count = LineCount(axis);
    a.Fixed = axis == 0 ? TCustomGrid::GetFixedCols() : TCustomGrid::GetFixedRows();
    a.ClientExtent = axis == 0 ? client.Width() : client.Height();
    a.DefaultSize = axis == 0 ? GetDefaultColWidth() : GetDefaultRowHeight();
    if (const std::vector<int>* sizes = axis == 0 ? ReadFColWidths() : ReadFRowHeights()) {
        a.SizeOf = [sizes](int32_t line) { return (*sizes)[static_cast<std::size_t>(line)]; };
    }
    return a;
}

TZuroRovaPage TZuroRova::CanonicalPageOfColumn(int col) {
    return CanonicalPageOfLine(PageAxis(0), col);
}

TZuroRovaPage TZuroRova::CanonicalPageOfRow(int row) {
    return CanonicalPageOfLine(PageAxis(1), row);
}

double TZuroRova::HorzPages() {
    return PagesOfAxis(PageAxis(0));
}

double TZuroRova::VertPages() {
    return PagesOfAxis(PageAxis(1));
}

bool TZuroRova::IsLastHorzPage() {
    return IsLastPage(VisibleColCount(), TCustomGrid::GetLeftCol(), GetColCount());
}

bool TZuroRova::IsLastVertPage() {
    return IsLastPage(VisibleRowCount(), TCustomGrid::GetTopRow(), GetRowCount());
}

void TZuroRova::UpdateScrollRange() {
    TCustomGrid::UpdateScrollRange();
    if (GetScrollBars() == ssNone || !HandleAllocated() || !IsVCLThread() || !Showing()) {
        return;
    }
    // The base keeps its range and position; the thumb shows how much of the
    // axis one screen page is.
    for (int axis = 0; axis < 2; ++axis) {
        const int bar = axis == 0 ? SB_HORZ : SB_VERT;
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        if (!GetScrollInfo(GetHandle(), bar, &si) || si.nMax != 127) {
            continue;
        }
        const double pages = axis == 0 ? HorzPages() : VertPages();
        int page = static_cast<int>(std::nearbyint((si.nMax - si.nMin + 1) / pages));
        page = std::max(page, 1);
        if (static_cast<UINT>(page) != si.nPage) {
            SCROLLINFO set{sizeof(SCROLLINFO), SIF_PAGE, 0, 0, static_cast<UINT>(page), 0, 0};
            SetScrollInfo(GetHandle(), bar, &set, TRUE);
        }
    }
}
