// The table view's layout of a nested array into cells. It runs on the fill's
// worker (or on the UI thread for the unthreaded fill) while the grid is
// hidden and locked, and writes counts and cells only.

#include "BasePack/Views/KZZuroRova.h"

#include <algorithm>

namespace {

// The cells the layout of a node writes, counting a block's X column once
// (the curves of a block mostly share their X values): the room a fill
// reserves in the grid.
int64_t CellEstimate(const TXYZArray& array, bool xColumn) {
    const int64_t n = array.size();
    if (!array.HasZAxis()) {
        int64_t cells = 1 + (array.HasYAxis()            ? std::min<int64_t>(n, array.Y.size())
                             : array.HasCAxis() && n > 0 ? 1
                                                         : 0);
        if (xColumn) {
            cells += 1 + std::min<int64_t>(n, array.X.size());
        }
        return cells;
    }
    int64_t cells = array.HasXAxis() ? 1 + std::min<int64_t>(n, array.X.size()) : 0;
    const bool block = array.Is3D();
    for (unsigned i = 0; i < array.Z.size(); ++i) {
        cells += CellEstimate(array.Z[i], !block || i == 0);
    }
    return cells;
}

} // namespace

void TKZZuroRova::ReserveCells(const TXYZArray& array) {
    const int64_t room = std::min<int64_t>(CellEstimate(array, true), FillCellLimit);
    UsedCells->Reserve(static_cast<int>(room));
}

void TKZZuroRova::AtLeastRows(int count) {
    if (GetRowCount() < count) {
        SetRowCount(count);
    }
}

void TKZZuroRova::AtLeastCols(int count) {
    if (GetColCount() < count) {
        SetColCount(count);
    }
}

bool TKZZuroRova::PutCell(int col, int row, const Variant& value, TColor color, bool rightAligned,
                          const AnsiString& mask) {
    if (cellsWritten_ >= FillCellLimit) {
        return false;
    }
    ++cellsWritten_;
    TZuroRovaCell* cell = GetCells(col, row);
    cell->SetValue(value);
    if (!mask.IsEmpty() && !(mask == lastMask_)) {
        lastMask_ = mask;
        lastWideMask_ = WideString(mask);
    }
    const TZuroRovaHorizontalAlignment right = haRight;
    cell->SetLook(color, rightAligned ? &right : nullptr,
                  mask.IsEmpty() ? nullptr : &lastWideMask_);
    return true;
}

bool TKZZuroRova::AddToTable(TXYZArray& array) {
    const int n = static_cast<int>(array.size());
    int& col = layoutCol_;
    int& row = layoutRow_;

    if (!array.HasZAxis()) {
        // A curve: its X column unless the block has one already, then its
        // Y column. Only values an axis has are written: a complex curve has
        // no Y values and its column carries the label alone.
        AtLeastRows(row + n + 2);
        AnsiString mask;
        if (!xColumnWritten_) {
            AtLeastCols(col + 2);
            if (!PutLabel(col, row, array.X.GetAxisLabel())) {
                return false;
            }
            const int xs = std::min<int>(n, static_cast<int>(array.X.size()));
            for (int i = 0; i < xs; ++i) {
                const Variant value = array.X.GetFormattedVariant(i, mask);
                if (!PutCell(col, row + 1 + i, value, ValueColor, true, mask)) {
                    return false;
                }
            }
            ++col;
            xColumnWritten_ = true;
        }
        AtLeastCols(col + 2);
        if (!array.HasYAxis() && array.HasCAxis() && n > 0) {
            // The table lists real values only: the column names the
            // complex values and says so, instead of standing empty.
            const AnsiString label = array.C.GetAxisLabel();
            if (!PutLabel(col, row, label.IsEmpty() ? array.Y.GetAxisLabel() : label) ||
                !PutCell(col, row + 1, Variant(AnsiString(ComplexNotListedText)), ValueColor, false,
                         AnsiString())) {
                return false;
            }
            ++col;
            return true;
        }
        if (!PutLabel(col, row, array.Y.GetAxisLabel())) {
            return false;
        }
        const int ys = array.HasYAxis() ? std::min<int>(n, static_cast<int>(array.Y.size())) : 0;
        for (int i = 0; i < ys; ++i) {
            const Variant value = array.Y.GetFormattedVariant(i, mask);
            if (!PutCell(col, row + 1 + i, value, ValueColor, true, mask)) {
                return false;
            }
        }
        ++col;
        return true;
    }

    if (n == 0) {
        return true;
    }
    // A finished subtree counts exactly one step of its parent.
    TempChange<double> step(progressStep_, progressStep_ / n);
    TempChange<double> position(progressPosition_, progressPosition_);
    const bool hasX = array.HasXAxis();
    AnsiString mask;

    if (array.Is3D()) {
        // Curves side by side under one header row carrying their X values.
        AtLeastRows(row + 2);
        if (hasX) {
            AtLeastCols(col + n + 2);
            if (!PutLabel(col, row, array.X.GetAxisLabel())) {
                return false;
            }
        }
        const int blockCol = col;
        const int headerRow = row;
        xColumnWritten_ = false;
        ++row;
        for (int i = 0; i < n; ++i) {
            TXYZArray& child = array[static_cast<unsigned>(i)];
            if (i > 0 && child.X != array[static_cast<unsigned>(i - 1)].X) {
                xColumnWritten_ = false;
            }
            if (!AddToTable(child)) {
                return false;
            }
            if (hasX && i < static_cast<int>(array.X.size())) {
                const Variant value = array.X.GetFormattedVariant(i, mask);
                if (!PutCell(col - 1, headerRow, value, ValueColor, true, mask)) {
                    return false;
                }
            }
            if (UpdateFillProgress()) {
                return false;
            }
        }
        col = blockCol;
        row = GetRowCount() - 1;
        return true;
    }

    // Deeper nesting: one block below the other, each with its X value on
    // the left.
    AtLeastCols(col + 2);
    AtLeastRows(row + 2);
    if (hasX && !PutLabel(col, row, array.X.GetAxisLabel())) {
        return false;
    }
    const int blockCol = col;
    ++row;
    for (int i = 0; i < n; ++i) {
        if (hasX && i < static_cast<int>(array.X.size())) {
            const Variant value = array.X.GetFormattedVariant(i, mask);
            if (!PutCell(col, row, value, ValueColor, true, mask)) {
                return false;
            }
        }
        col = blockCol + 1;
        xColumnWritten_ = false;
        TXYZArray& child = array[static_cast<unsigned>(i)];
        if (!AddToTable(child)) {
            return false;
        }
        col = blockCol;
        SetRowCount(GetRowCount() + 1);
        if (child.HasZAxis()) {
            ++row;
        } else {
            row = GetRowCount() - 1;
        }
        if (UpdateFillProgress()) {
            return false;
        }
    }
    --row;
    SetRowCount(GetRowCount() - 1);
    return true;
}
