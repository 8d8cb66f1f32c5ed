// Sorting the scrollable rows by the cells of one column, and the sort
// settings.
//
// The sort moves rows by renumbering: every cell, row object, row height and
// selected part of a sorted row takes its new row number in place; no cell is
// copied. The rows fall into blocks, each headed by one cell of the sort
// column (a cell spanning rows heads that many), and the blocks are ordered
// by their heads. Formulas name their cells by identity meanwhile, so that
// references follow the cells.

#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace zurorova_detail;

namespace {

// A stable merge sort, bottom-up: however the order it is given contradicts
// itself, it makes O(n log n) comparisons and reads nothing outside the list.
template <class T, class Less> void MergeSort(std::vector<T>& items, Less less) {
    const std::size_t n = items.size();
    std::vector<T> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            while (i < mid && j < hi) {
                buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            }
            while (i < mid) {
                buffer[k++] = items[i++];
            }
            while (j < hi) {
                buffer[k++] = items[j++];
            }
        }
        items.swap(buffer);
    }
}

} // namespace

// The rows to be sorted and their blocks, worked out before anything changes.
struct TZuroRova::TSortPlan {
    int32_t first = 0; // first sorted absolute row
    int32_t last = -1; // last absolute row
    // The absolute first row of each block, in row order; a block ends where
    // the next begins.
    std::vector<int32_t> starts;
    // Merged cells reaching into the sort column from the left: they end
    // before it, so that each of their rows gets a cell there.
    std::vector<TZuroRovaCell*> shorten;

    int32_t Length(std::size_t block) const {
        const int32_t end = block + 1 < starts.size() ? starts[block + 1] : last + 1;
        return end - starts[block];
    }
};

bool TZuroRova::PlanSort(int32_t sortCol, TSortPlan& plan) const {
    plan = TSortPlan();
    plan.first = AbsoluteFixedRows;
    plan.last = GetAbsoluteRowCount() - 1;
    const int64_t first = plan.first;
    const int64_t last = plan.last;
    const auto n = static_cast<std::size_t>(last - first + 1);
    // The rows below a head of the sort column that its block takes along.
    std::vector<int32_t> extra(n, 0);
    std::vector<const TZuroRovaDualCollectionItem*> others;
    for (TZuroRovaDualCollectionItem* m : UsedCells->MergedCells) {
        const int64_t top = m->AbsoluteRow;
        const int64_t bottom = std::min<int64_t>(top + m->AddRows, last);
        const int64_t left = m->AbsoluteNumber;
        const int64_t right = left + m->AddCols;
        if (bottom < first) {
            continue;
        }
        if (top < first) {
            // Parting it from the fixed rows would uncover one cell and hide
            // another.
            return false;
        }
        if (left == sortCol) {
            extra[static_cast<std::size_t>(top - first)] = static_cast<int32_t>(bottom - top);
            continue;
        }
        if (left < sortCol && sortCol <= right) {
            plan.shorten.push_back(static_cast<TZuroRovaCell*>(m));
        }
        if (bottom > top) {
            others.push_back(m);
        }
    }
    std::vector<int32_t> blockOf(n);
    for (std::size_t i = 0; i < n;) {
        const auto block = static_cast<int32_t>(plan.starts.size());
        plan.starts.push_back(static_cast<int32_t>(first + static_cast<int64_t>(i)));
        const std::size_t end = std::min(n, i + 1 + static_cast<std::size_t>(extra[i]));
        for (; i < end; ++i) {
            blockOf[i] = block;
        }
    }
    for (const TZuroRovaDualCollectionItem* m : others) {
        const int64_t top = m->AbsoluteRow;
        const int64_t bottom = std::min<int64_t>(top + m->AddRows, last);
        if (blockOf[static_cast<std::size_t>(top - first)] !=
            blockOf[static_cast<std::size_t>(bottom - first)]) {
            return false;
        }
    }
    return true;
}

int TZuroRova::CompareForSort(TZuroRovaCell* a, TZuroRovaCell* b) {
    if (a == b) {
        return 0;
    }
    int result = 0;
    if (!CompareCells(a, b, result)) {
        result = DefaultCompareCells(a, b);
    }
    return OrderedResult(a, b, result);
}

int TZuroRova::OrderedResult(const TZuroRovaCell* a, const TZuroRovaCell* b, int result) const {
    if (a == b) {
        return 0;
    }
    if (result == 0) {
        // The earlier row first in both directions: equal keys keep their
        // order.
        return a->AbsoluteRow < b->AbsoluteRow ? -1 : 1;
    }
    const int sign = result > 0 ? 1 : -1;
    return SortDescending ? -sign : sign;
}

void TZuroRova::SortRows(int32_t sortCol, TSortPlan& plan) {
    const int32_t first = plan.first;
    const auto n = static_cast<std::size_t>(plan.last - first + 1);

    // Where the current cell is, and whether it shows in the scrolled area.
    const TGridCoord current = ReadFCurrent();
    TZuroRovaCell* currentCell =
        current.X >= 0 && current.Y >= 0 ? ReadCell(current.X, current.Y) : nullptr;
    const int topRow = GetTopRow();
    const int leftCol = GetLeftCol();
    const bool currentShown = topRow >= 0 && current.X >= leftCol &&
                              current.X < leftCol + VisibleColCount() && current.Y >= topRow &&
                              current.Y < topRow + VisibleRowCount();

    // The rows' hidden states and visible numbers before the sort.
    std::vector<char> hiddenOld(n, 0);
    int32_t hiddenAbove = 0;
    for (int i = 0; i < UsedRows->Count(); ++i) {
        const TZuroRovaCollectionItem* row = UsedRows->Items(i);
        if (!row->GetHidden()) {
            continue;
        }
        if (row->AbsoluteNumber < first) {
            ++hiddenAbove;
        } else if (row->AbsoluteNumber <= plan.last) {
            hiddenOld[static_cast<std::size_t>(row->AbsoluteNumber - first)] = 1;
        }
    }
    const int32_t visibleFirst = first - hiddenAbove;

    FormulasToCellIDs();
    std::vector<int32_t> visibleMap; // old visible row - visibleFirst -> new visible row
    try {
        for (TZuroRovaCell* m : plan.shorten) {
            m->SetAddCols(static_cast<uint16_t>(sortCol - 1 - m->AbsoluteNumber));
        }
        std::vector<TZuroRovaCell*> heads(plan.starts.size());
        for (std::size_t k = 0; k < heads.size(); ++k) {
            TZuroRovaCell* head = UsedCells->FindCell(sortCol, plan.starts[k]);
            heads[k] = head ? head : GetAbsoluteCells(sortCol, plan.starts[k]);
        }
        std::vector<int32_t> order(heads.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = static_cast<int32_t>(k);
        }
        // Heads that all hold reals are compared by their numbers read once,
        // as the default comparison would compare them.
        std::vector<double> reals;
        if (std::all_of(heads.begin(), heads.end(),
                        [](const TZuroRovaCell* c) { return c->Value.VType() == varDouble; })) {
            reals.reserve(heads.size());
            for (const TZuroRovaCell* c : heads) {
                reals.push_back(c->Value.AsDouble());
            }
        }
        MergeSort(order, [&](int32_t a, int32_t b) {
            const auto ia = static_cast<std::size_t>(a);
            const auto ib = static_cast<std::size_t>(b);
            if (reals.empty()) {
                return CompareForSort(heads[ia], heads[ib]) < 0;
            }
            int result = 0;
            if (!CompareCells(heads[ia], heads[ib], result)) {
                result = reals[ia] > reals[ib] ? 1 : (reals[ia] < reals[ib] ? -1 : 0);
            }
            return OrderedResult(heads[ia], heads[ib], result) < 0;
        });

        // The new absolute number of every sorted row.
        std::vector<int32_t> newRow(n);
        int32_t at = first;
        for (const int32_t k : order) {
            const auto block = static_cast<std::size_t>(k);
            const int32_t start = plan.starts[block];
            const int32_t length = plan.Length(block);
            for (int32_t j = 0; j < length; ++j) {
                newRow[static_cast<std::size_t>(start - first + j)] = at + j;
            }
            at += length;
        }

        // Visible numbers move with the rows; hidden rows have none.
        std::vector<char> hiddenNew(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            hiddenNew[static_cast<std::size_t>(newRow[i] - first)] = hiddenOld[i];
        }
        std::vector<int32_t> newVisible(n, -1);
        int32_t v = visibleFirst;
        for (std::size_t i = 0; i < n; ++i) {
            if (!hiddenNew[i]) {
                newVisible[i] = v++;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!hiddenOld[i]) {
                visibleMap.push_back(newVisible[static_cast<std::size_t>(newRow[i] - first)]);
            }
        }

        RenumberedCells(first, plan.last, newRow);
        for (int i = 0; i < UsedRows->Count(); ++i) {
            TZuroRovaCollectionItem* row = UsedRows->Items(i);
            if (row->AbsoluteNumber >= first && row->AbsoluteNumber <= plan.last) {
                row->AbsoluteNumber = newRow[static_cast<std::size_t>(row->AbsoluteNumber - first)];
            }
        }
        UsedRows->Sort();

        // The heights of visible rows follow them; a hidden row keeps its
        // height in its row object, which moved.
        if (const std::vector<int>* heights = ReadFRowHeights()) {
            const auto base = static_cast<std::ptrdiff_t>(visibleFirst);
            const std::vector<int> old(heights->begin() + base,
                                       heights->begin() + base +
                                           static_cast<std::ptrdiff_t>(visibleMap.size()));
            const bool batch = std::exchange(rowHeightBatch_, true);
            try {
                for (std::size_t k = 0; k < old.size(); ++k) {
                    TCustomGrid::SetRowHeights(visibleMap[k], old[k]);
                }
            } catch (...) {
                rowHeightBatch_ = batch;
                throw;
            }
            rowHeightBatch_ = batch;
            TCustomGrid::RowHeightsChanged();
        }
        UsedCells->CheckAllSpans(GetAbsoluteColCount() - 1, GetAbsoluteRowCount() - 1);
    } catch (...) {
        FormulasFromCellIDs();
        throw;
    }
    FormulasFromCellIDs();

    // The selected parts of the sorted rows move with them.
    const int32_t visibleEnd = visibleFirst + static_cast<int32_t>(visibleMap.size());
    std::vector<TRect> rects;
    ReadRegionRects(selection_->GetRegion().Handle(), rects);
    std::vector<TRect> moved;
    std::vector<int32_t> rows;
    for (const TRect& r : rects) {
        if (r.Top < visibleFirst) {
            moved.emplace_back(r.Left, r.Top, r.Right, std::min(r.Bottom, visibleFirst));
        }
        if (r.Bottom > visibleEnd) {
            moved.emplace_back(r.Left, std::max(r.Top, visibleEnd), r.Right, r.Bottom);
        }
        rows.clear();
        for (int32_t row = std::max(r.Top, visibleFirst); row < std::min(r.Bottom, visibleEnd);
             ++row) {
            rows.push_back(visibleMap[static_cast<std::size_t>(row - visibleFirst)]);
        }
        std::sort(rows.begin(), rows.end());
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i + 1;
            while (j < rows.size() && rows[j] == rows[j - 1] + 1) {
                ++j;
            }
            moved.emplace_back(r.Left, rows[i], r.Right, rows[j - 1] + 1);
            i = j;
        }
    }
    selection_->Assign(TGridRect{-1, -1, -1, -1});
    for (const TRect& r : moved) {
        selection_->AddGridRect(TGridRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}, false, false);
    }

    // The current cell goes where its cell went, without asking OnSelectCell.
    if (current.X >= 0 && current.Y >= 0) {
        TGridCoord to = current;
        if (currentCell && currentCell->GetStartCol() >= 0 && currentCell->GetStartRow() >= 0) {
            to.X = currentCell->GetStartCol();
            to.Y = currentCell->GetStartRow();
        } else if (current.Y >= visibleFirst && current.Y < visibleEnd) {
            to.Y = visibleMap[static_cast<std::size_t>(current.Y - visibleFirst)];
        }
        auto handler = std::exchange(OnSelectCell, nullptr);
        try {
            MoveColRow(to.X, to.Y, true, currentShown);
        } catch (...) {
            OnSelectCell = std::move(handler);
            throw;
        }
        OnSelectCell = std::move(handler);
        CheckSelection();
    }
    RecalculateFormulas(nullptr);
}

void TZuroRova::RenumberedCells(int32_t first, int32_t last, const std::vector<int32_t>& newRow) {
    TZuroRovaDualCollection& cells = *UsedCells;
    // Every moving entry of the position index leaves before any is put back, so that an entry
    // never lands on one that is still to move; a place taken twice keeps
    // the first.
    std::vector<TZuroRovaCell*> moving;
    cells.ForEachCell([&](TZuroRovaCell* cell) {
        if (cell->AbsoluteRow < first || cell->AbsoluteRow > last) {
            return;
        }
        const uint64_t key =
            TZuroRovaDualCollection::PosKey(cell->AbsoluteNumber, cell->AbsoluteRow);
        const int32_t oldRow = cell->AbsoluteRow;
        cell->AbsoluteRow = newRow[static_cast<std::size_t>(cell->AbsoluteRow - first)];
        if (TZuroRovaCell** at = cells.byPos_.Find(key); at && *at == cell) {
            CellLeavesPlace(cell, cell->AbsoluteNumber, oldRow);
            cells.byPos_.Erase(key);
            moving.push_back(cell);
        }
    });
    for (TZuroRovaCell* cell : moving) {
        const bool placed =
            cells.byPos_
                .Insert(TZuroRovaDualCollection::PosKey(cell->AbsoluteNumber, cell->AbsoluteRow),
                        cell)
                .second;
        cells.byPosColBound_ = std::max(cells.byPosColBound_, cell->AbsoluteNumber);
        if (placed) {
            CellTakesPlace(cell);
        }
    }
    cells.MergedChanged();
    cells.MaxRow = -1;
    cells.ForEachCell(
        [&](TZuroRovaCell* cell) { cells.MaxRow = std::max(cells.MaxRow, cell->AbsoluteRow); });

    // The list goes back into its key order by a radix sort of the position
    // keys, four passes of 16 bits over the list.
    if (cells.SortOrder == 0 || cells.items_.empty()) {
        cells.Sort();
        return;
    }
    auto& items = cells.items_;
    const bool byRow = cells.SortOrder == 2;
    const auto key = [byRow](const std::unique_ptr<TZuroRovaCollectionItem>& p) {
        const auto* c = static_cast<const TZuroRovaCell*>(p.get());
        const auto row = static_cast<uint32_t>(c->AbsoluteRow);
        const auto col = static_cast<uint32_t>(c->AbsoluteNumber);
        return byRow ? (uint64_t{row} << 32) | col : (uint64_t{col} << 32) | row;
    };
    std::vector<std::unique_ptr<TZuroRovaCollectionItem>> buffer(items.size());
    std::vector<std::size_t> count(65537);
    for (unsigned shift = 0; shift < 64; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (const auto& p : items) {
            ++count[((key(p) >> shift) & 0xFFFF) + 1];
        }
        if (count[1 + ((key(items.front()) >> shift) & 0xFFFF)] == items.size()) {
            continue;
        }
        for (std::size_t d = 1; d < count.size(); ++d) {
            count[d] += count[d - 1];
        }
        for (auto& p : items) {
            const std::size_t d = (key(p) >> shift) & 0xFFFF;
            buffer[count[d]++] = std::move(p);
        }
        items.swap(buffer);
    }
    cells.unsorted_ = false;
}

bool TZuroRova::Sort() {
    const auto sortable = [this](TSortPlan& plan) {
        return GetAbsoluteRowCount() > AbsoluteFixedRows && sortColumn_ >= HeadersOffset() &&
               sortColumn_ < GetColCount() && PlanSort(ColumnAbsoluteNumber(sortColumn_), plan);
    };
    TSortPlan plan;
    if (!sortable(plan) || CheckEditorMode()) {
        return false;
    }
    // The handler may change the grid: the plan is made again after it.
    if (!StartSort() || !sortable(plan)) {
        CheckAlwaysShowEditor();
        return false;
    }
    const int32_t sortCol = ColumnAbsoluteNumber(sortColumn_);
    Batch([&] { SortRows(sortCol, plan); });
    EndSort();
    CheckAlwaysShowEditor();
    return true;
}

bool TZuroRova::StartSort() {
    bool allow = true;
    if (OnStartSort) {
        try {
            OnStartSort(this, allow);
        } catch (...) {
            allow = true;
        }
    }
    return allow;
}

void TZuroRova::EndSort() {
    if (OnEndSort) {
        Guarded([&] { OnEndSort(this); });
    }
}

// ---------------------------------------------------------------------------
// Settings

void TZuroRova::SetSortDescending(bool value) {
    if (IsLoading()) {
        SortDescending = value;
        return;
    }
    if (value != SortDescending) {
        SortDescending = value;
        if (SortIndicator) {
            InvalidateSortHeading(sortColumn_);
        }
    }
}

void TZuroRova::SetSortIndicator(bool value) {
    if (IsLoading()) {
        SortIndicator = value;
        return;
    }
    if (value != SortIndicator) {
        SortIndicator = value;
        InvalidateSortHeading(sortColumn_);
    }
}

void TZuroRova::SetSortIndicatorColor(TColor value) {
    if (IsLoading()) {
        SortIndicatorColor = value;
        return;
    }
    if (value != SortIndicatorColor) {
        SortIndicatorColor = value;
        if (SortIndicator) {
            InvalidateSortHeading(sortColumn_);
        }
    }
}

void TZuroRova::SetSortOnClick(bool value) {
    sortOnClick_ = value;
    if (value) {
        sortOnDblClick_ = true;
    }
}

void TZuroRova::SetSortOnDblClick(bool value) {
    if (value || !sortOnClick_) {
        sortOnDblClick_ = value;
    }
}

void TZuroRova::InvalidateSortHeading(int col) {
    if (fixedRows_ <= 0 || col < 0 || col >= GetColCount() || GetUpdateLockCount() != 0) {
        return;
    }
    const int row = fixedRows_ - 1;
    if (TZuroRovaCell* cell = ReadCell(col, row)) {
        cell->Invalidate();
    } else {
        host_->InvalidateCell(col, row);
    }
}
