// Structure edits: inserting, deleting and moving rows and columns, merging
// rectangles into one cell, and the cell comparison the sort uses. Every edit
// keeps the row, column and cell objects, the base grid's counts and sizes,
// the selection and every formula of every grid in step.

#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"

#include <algorithm>

using zurorova_detail::Guarded;

namespace {

// InsertGridLine refuses to add another row or column once the grid's count has reached this
// number.
constexpr int kMaxLines = 134217725;
// Spans are stored in 16 bits as the lines beyond the first, so 65535 stands for a block of 65536
// lines. A span of 65536 would wrap to 0 in the casts to uint16_t, which is why blocks are checked
// against this first.
constexpr int32_t kMaxSpan = 65535;

// Formulas name their cells by identity while f renumbers the objects, and
// by their A1 names again afterwards, also when f fails half-way.
template <class F> void WithCellIDs(F&& f) {
    FormulasToCellIDs();
    try {
        std::forward<F>(f)();
    } catch (...) {
        FormulasFromCellIDs();
        throw;
    }
    FormulasFromCellIDs();
}

int CompareTexts(const WideString& a, const WideString& b) {
    // By 16-bit code units, as the formulas compare texts: an 8-bit
    // conversion would make every letter outside its code page alike.
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A position without a cell object compares as empty text.
WideString ShownText(const TZuroRovaCell* cell) {
    return cell ? cell->GetPlainText() : WideString();
}

// One floating side is enough for DefaultCompareCells to compare both as doubles, so that
// fractions count: 2.5 stays above 2.
bool IsFloating(const Variant& v) {
    const TVarType t = v.VType();
    return t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

// Compares instead of subtracting, as the difference of two far apart integers could overflow. A
// NaN is neither greater nor less and gives 0.
template <class T> int CompareNumbers(T a, T b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Deleting rows

bool TZuroRova::DeleteRow(int32_t row) {
    // The only visible row left cannot be deleted. EditorCloses stands last so that the editor is
    // disturbed only when the deletion can go ahead.
    if (row < 0 || row > GetRowCount() - 1 || GetRowCount() == 1 || !EditorCloses()) {
        return false;
    }
    return DeleteVisibleRow(row);
}

bool TZuroRova::DeleteAbsoluteRow(int32_t absolute) {
    if (absolute < 0 || absolute > GetAbsoluteRowCount() - 1) {
        return false;
    }
    const TZuroRovaRow* row = ReadAbsoluteRow(absolute);
    // A row without an object has no hidden flag to carry and counts as visible.
    const bool visible = !row || !row->GetHidden();
    // The one-row limit concerns visible rows only; a hidden row may go even when a single visible
    // one is left.
    if ((visible && GetRowCount() == 1) || !EditorCloses()) {
        return false;
    }
    if (visible) {
        return DeleteVisibleRow(RowVisibleNumber(absolute));
    }
    // A hidden row is no line of the base grid nor of the selection.
    if (absolute < AbsoluteFixedRows) {
        // fixedRows_ counts visible rows, so a hidden row among the fixed ones lowers the absolute
        // count alone.
        --AbsoluteFixedRows;
    }
    WithCellIDs([&] {
        UsedRows->DeleteID(absolute);
        UsedCells->DeleteID2(absolute);
    });
    RecalculateFormulas(nullptr);
    ReopenEditor();
    return true;
}

bool TZuroRova::DeleteVisibleRow(int32_t visible) {
    Batch([&] {
        // Both counts fall together here, because a visible fixed row is part of each.
        if (visible < fixedRows_) {
            --fixedRows_;
            --AbsoluteFixedRows;
            if (fixedRows_ == 0) {
                SetSpreadsheetHeaders(false);
            }
        }
        // Translated before DeleteID renumbers the rows; afterwards the same visible number would
        // name the row that moved up.
        const int32_t absolute = RowAbsoluteNumber(visible);
        WithCellIDs([&] {
            UsedRows->DeleteID(absolute);
            UsedCells->DeleteID2(absolute);
        });
        // The base's line goes last with its height; a current cell on it
        // stays at its index, on the row that takes the place.
        MoveBaseLineLast(1, visible);
        // Lowering the count takes off the base's last line, hence the move just before. Deleting
        // row 1 of 5 first carries its line to index 4, then the count of 4 drops it, and the
        // other heights stay with their rows.
        UpdateInheritedCount(1, GetRowCount() - 1);
        SyncBaseFixedRows();
        RemoveSelectionLine(1, visible);
        CheckSelection();
        RecalculateFormulas(nullptr);
    });
    ReopenEditor();
    return true;
}

// ---------------------------------------------------------------------------
// Inserting rows and columns

bool TZuroRova::InsertRow(int32_t toIndex) {
    // The index must name an existing row, and the new one goes in front of it. Appending at the
    // end goes through InsertRowEx with after set.
    if (toIndex < 0 || toIndex > GetRowCount() - 1) {
        return false;
    }
    return InsertGridLine(1, toIndex, true);
}

bool TZuroRova::InsertColumn(int32_t toIndex) {
    if (toIndex < 0 || toIndex > GetColCount() - 1) {
        return false;
    }
    return InsertGridLine(0, toIndex, true);
}

bool TZuroRova::InsertRowEx(int mergeCols, int32_t row, bool after) {
    if (row < 0 || row > GetRowCount() - 1) {
        return false;
    }
    const int32_t target = after ? row + 1 : row;
    // Inserting after the last row makes target equal to the row count: with 5 rows and row 4,
    // target is 5. The base's new line is then already in place and must not be moved.
    if (!InsertGridLine(1, target, target != GetRowCount())) {
        return false;
    }
    if (mergeCols <= 0) {
        return true;
    }
    // The new row joins the leading columns of the row it was inserted at,
    // unless it landed inside a merge down those columns already.
    const int last = std::min(mergeCols, GetColCount()) - 1;
    if (const TZuroRovaCell* cell = ReadCell(last, target); cell && cell->AddRows > 0) {
        return true;
    }
    Batch([&] {
        // The pair row and row + 1 is right for both directions. With after set, the new row is
        // row + 1; without it, the new row took the index row and pushed the old one down to row +
        // 1. Each column is merged on its own, so the columns stay apart.
        for (int col = 0; col <= last; ++col) {
            MergeVert(col, row, row + 1, WideString());
        }
    });
    if (GetUpdateLockCount() == 0) {
        CheckedResizeRow(row);
    }
    ReopenEditor();
    return true;
}

// Shared insertion for columns (axis 0) and rows (axis 1). toIndex is a visible index and may
// equal the count, which appends. The result is true only when the batch ran to its end.
bool TZuroRova::InsertGridLine(int axis, int32_t toIndex, bool moveToIndex) {
    const int count = LineCount(axis);
    if (count >= kMaxLines || !EditorCloses()) {
        return false;
    }
    bool inserted = false;
    Batch([&] {
        // Read before any count changes. A line inserted at the border itself is not fixed: with 2
        // fixed rows, inserting at 1 makes them 3, while inserting at 2 leaves them 2.
        const bool inFixed = toIndex < FixedLines(axis);
        // The base grid comes first, because it can refuse the new count; at this point no object,
        // formula or selection has been touched.
        if (!UpdateInheritedCount(axis, count + 1)) {
            return;
        }
        const int32_t absolute =
            axis == 0 ? ColumnAbsoluteNumber(toIndex) : RowAbsoluteNumber(toIndex);
        WithCellIDs([&] {
            if (axis == 0) {
                UsedColumns->InsertID(absolute);
                UsedCells->InsertID1(absolute);
            } else {
                UsedRows->InsertID(absolute);
                UsedCells->InsertID2(absolute);
            }
        });
        // The base's new line is its last; it moves to its place with its
        // default size.
        if (moveToIndex && toIndex != count) {
            if (axis == 0) {
                TCustomGrid::MoveColumn(count, toIndex);
            } else {
                TCustomGrid::MoveRow(count, toIndex);
            }
        }
        if ((Options & pgoMultiSelect) != 0) {
            if (axis == 0) {
                selection_->InsertColumn(toIndex);
            } else {
                selection_->InsertRow(toIndex);
            }
        }
        if (axis == 0) {
            if (inFixed) {
                ++AbsoluteFixedCols;
                SetBaseFixedKeepingView(0, GetFixedCols() + 1, false);
            }
            // The sort stays with its column. With sort column 3, an insertion at 3 or before
            // makes it 4, and one at 4 leaves it. A negative sort column is below every valid
            // index and stays as it is.
            if (sortColumn_ >= toIndex) {
                ++sortColumn_;
            }
        } else {
            if (inFixed) {
                ++fixedRows_;
                ++AbsoluteFixedRows;
            }
            SyncBaseFixedRows();
        }
        CheckSelection();
        RecalculateFormulas(nullptr);
        inserted = true;
    });
    ReopenEditor();
    return inserted;
}

// ---------------------------------------------------------------------------
// Moving rows and columns

bool TZuroRova::MoveRow(int fromIndex, int toIndex) {
    return MoveGridLine(1, fromIndex, toIndex);
}

bool TZuroRova::MoveColumn(int fromIndex, int toIndex) {
    return MoveGridLine(0, fromIndex, toIndex);
}

bool TZuroRova::MoveGridLine(int axis, int fromIndex, int toIndex) {
    const int count = LineCount(axis);
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count ||
        fromIndex == toIndex) {
        return false;
    }
    const int fixed = FixedLines(axis);
    // A line may not cross the border of the fixed part, so the fixed counts need no change here.
    // With 2 fixed rows, 0 to 1 is allowed and 1 to 2 is refused.
    if ((fromIndex < fixed) != (toIndex < fixed) || !EditorCloses()) {
        return false;
    }
    Batch([&] {
        const int32_t lastCol = GetAbsoluteColCount() - 1;
        const int32_t lastRow = GetAbsoluteRowCount() - 1;
        WithCellIDs([&] {
            if (axis == 0) {
                // Both ends are translated before MoveID renumbers anything, since the translation
                // depends on the present order.
                const int32_t from = ColumnAbsoluteNumber(fromIndex);
                const int32_t to = ColumnAbsoluteNumber(toIndex);
                UsedColumns->MoveID(from, to);
                UsedCells->MoveID1(from, to, lastCol, lastRow);
            } else {
                const int32_t from = RowAbsoluteNumber(fromIndex);
                const int32_t to = RowAbsoluteNumber(toIndex);
                UsedRows->MoveID(from, to);
                UsedCells->MoveID2(from, to, lastCol, lastRow);
            }
        });
        if (axis == 0) {
            TCustomGrid::MoveColumn(fromIndex, toIndex);
        } else {
            TCustomGrid::MoveRow(fromIndex, toIndex);
        }
        if ((Options & pgoMultiSelect) != 0) {
            if (axis == 0) {
                selection_->MoveColumn(fromIndex, toIndex);
            } else {
                selection_->MoveRow(fromIndex, toIndex);
            }
        }
        if (axis == 0 && sortColumn_ >= 0) {
            // The sort stays with its column, also when another one passes it.
            int& s = sortColumn_;
            // With sort column 3, moving 3 to 0 gives 0, moving 1 to 4 closes the gap before it
            // and gives 2, and moving 5 to 2 pushes it on to 4.
            if (s == fromIndex) {
                s = toIndex;
            } else if (fromIndex < s && s <= toIndex) {
                --s;
            } else if (toIndex <= s && s < fromIndex) {
                ++s;
            }
        }
        CheckSelection();
        RecalculateFormulas(nullptr);
    });
    // The event comes after the batch, when objects, base lines, selection and formulas agree
    // again, and before the editor is reopened.
    if (axis == 0) {
        ColumnMoved(fromIndex, toIndex);
    } else {
        RowMoved(fromIndex, toIndex);
    }
    ReopenEditor();
    return true;
}

void TZuroRova::RowMoved(int fromIndex, int toIndex) {
    if (OnRowMoved) {
        Guarded([&] { OnRowMoved(this, fromIndex, toIndex); });
    }
}

void TZuroRova::ColumnMoved(int fromIndex, int toIndex) {
    if (OnColumnMoved) {
        Guarded([&] { OnColumnMoved(this, fromIndex, toIndex); });
    }
}

// ---------------------------------------------------------------------------
// Merging

void TZuroRova::GrowMergeBlock(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    // Only a merged cell covers more than its own position, so the block
    // grows by the merged cells that cross its edge until none does.
    for (bool grown = true; grown;) {
        // One pass is not enough, since growth can reach a merge already looked at. Take columns 0
        // to 1 with merges over 2 to 3 and 1 to 2, in that order: the first pass skips 2 to 3 and
        // grows to column 2, the second takes in 2 to 3, the third changes nothing and ends the
        // loop.
        grown = false;
        for (const TZuroRovaDualCollectionItem* m : UsedCells->MergedCells) {
            const int64_t mLeft = m->AbsoluteNumber;
            const int64_t mTop = m->AbsoluteRow;
            const int64_t mRight = mLeft + m->AddCols;
            const int64_t mBottom = mTop + m->AddRows;
            // Edges are inclusive, so a merge that merely lies beside the block is left out: with
            // right at 1, one starting at column 2 is skipped.
            if (mLeft > right || mRight < left || mTop > bottom || mBottom < top) {
                continue;
            }
            // A merge wholly inside the block must not count as growth, or the loop would never
            // end.
            if (mLeft < left || mTop < top || mRight > right || mBottom > bottom) {
                left = static_cast<int32_t>(std::min<int64_t>(left, mLeft));
                top = static_cast<int32_t>(std::min<int64_t>(top, mTop));
                right = static_cast<int32_t>(std::max<int64_t>(right, mRight));
                bottom = static_cast<int32_t>(std::max<int64_t>(bottom, mBottom));
                grown = true;
            }
        }
    }
}

bool TZuroRova::MergeRect(const TGridRect& rect, bool byRows, const WideString& columnSeparator,
                          const WideString& rowSeparator) {
    const int l = rect.Left;
    const int t = rect.Top;
    const int r = rect.Right;
    const int b = rect.Bottom;
    // The rectangle is in visible indexes, and a single position is no merge.
    if (l < 0 || l > r || r > GetColCount() - 1 || t < 0 || t > b || b > GetRowCount() - 1 ||
        (l == r && t == b)) {
        return false;
    }
    const int fixedCols = GetFixedCols();
    if ((l < fixedCols && r >= fixedCols) || (t < fixedRows_ && b >= fixedRows_)) {
        return false;
    }
    const TZuroRovaCell* topLeft = ReadCell(l, t);
    const TZuroRovaCell* bottomRight = ReadCell(r, b);
    // Both corners in the same cell object means that the rectangle already lies within one merged
    // cell.
    if (topLeft && topLeft == bottomRight) {
        return false;
    }
    // A corner inside a merged cell is taken to that cell's own outer edge. From here on the block
    // is in absolute numbers, so hidden rows between the corners belong to it.
    int32_t left = topLeft ? topLeft->AbsoluteNumber : ColumnAbsoluteNumber(l);
    int32_t top = topLeft ? topLeft->AbsoluteRow : RowAbsoluteNumber(t);
    int32_t right =
        bottomRight ? bottomRight->AbsoluteNumber + bottomRight->AddCols : ColumnAbsoluteNumber(r);
    int32_t bottom =
        bottomRight ? bottomRight->AbsoluteRow + bottomRight->AddRows : RowAbsoluteNumber(b);
    GrowMergeBlock(left, top, right, bottom);
    // Checked after the growth, which may have widened the block well beyond the rectangle asked
    // for.
    if (right - left > kMaxSpan || bottom - top > kMaxSpan || !EditorCloses()) {
        return false;
    }
    Batch([&] {
        WideString text;
        int count = 0;
        Variant value;
        const TZuroRovaCell* valueCell = nullptr;
        bool formula = false;
        // Each cell once: at its last column on its first row (by rows), or
        // at its last row on its first column (by columns).
        auto take = [&](int32_t col, int32_t row, bool lastInLine, const WideString& separator) {
            // A position without an object adds neither text nor separator.
            const TZuroRovaCell* cell = ReadAbsoluteCell(col, row);
            if (!cell) {
                return;
            }
            // By rows, a cell over columns 2 to 3 and rows 1 to 2 is taken at column 3 of row 1.
            // Waiting for its last column lets lastInLine tell whether a separator must follow.
            const bool taken =
                byRows ? cell->AbsoluteRow == row && cell->GetAbsoluteCol() + cell->AddCols == col
                       : cell->AbsoluteNumber == col && cell->AbsoluteRow + cell->AddRows == row;
            if (!taken) {
                return;
            }
            text += cell->GetPlainText();
            if (!lastInLine) {
                text += separator;
            }
            // Values are counted, not texts; the first is copied, as its cell may not outlive the
            // merge.
            if (!cell->Value.IsEmpty()) {
                if (++count == 1) {
                    value = cell->Value;
                    valueCell = cell;
                }
            }
            formula = formula || cell->GetFormula().Length() > 0;
        };
        // For cells A, B above C, D with "," between columns and ";" between rows, this branch
        // gives "A,B;C,D" and the other one "A;C,B;D".
        if (byRows) {
            for (int32_t row = top; row <= bottom; ++row) {
                for (int32_t col = left; col <= right; ++col) {
                    take(col, row, col == right, columnSeparator);
                }
                if (row < bottom) {
                    text += rowSeparator;
                }
            }
        } else {
            for (int32_t col = left; col <= right; ++col) {
                for (int32_t row = top; row <= bottom; ++row) {
                    take(col, row, row == bottom, rowSeparator);
                }
                if (col < right) {
                    text += columnSeparator;
                }
            }
        }
        // Must be settled before the spans are set, because valueCell may be one of the covered
        // cells that vanish then.
        const bool ownValue =
            valueCell && valueCell->AbsoluteNumber == left && valueCell->AbsoluteRow == top;
        // The covered cells go with their objects; their texts live on in
        // the joined text only.
        TZuroRovaCell* merged = GetAbsoluteCells(left, top);
        merged->SetAddCols(static_cast<uint16_t>(right - left));
        merged->SetAddRows(static_cast<uint16_t>(bottom - top));
        if (count > 0) {
            // A single value moves over unchanged and keeps its type; two or more become the
            // joined text. With none, the merged cell's value is left alone.
            merged->Value = count > 1 ? Variant(text) : value;
            // A formula of its own would overwrite the value it was given at
            // the next recalculation.
            if ((count > 1 || !ownValue) && merged->GetFormula().Length() > 0) {
                merged->WriteFFormula(WideString());
            }
        }
        CheckSelection();
        if (count > 0 || formula) {
            RecalculateFormulas(nullptr);
        }
    });
    if (GetUpdateLockCount() == 0) {
        // The row fit works on visible rows: the block's first shown one.
        int visibleTop = -1;
        // A hidden row has a negative visible number, so the search goes on to the next. If the
        // whole block is hidden, or the fit does nothing, the grid is repainted instead.
        for (int32_t row = top; row <= bottom && visibleTop < 0; ++row) {
            visibleTop = RowVisibleNumber(row);
        }
        if (visibleTop < 0 || !CheckedResizeRow(visibleTop)) {
            host_->Invalidate();
        }
    }
    ReopenEditor();
    return true;
}

bool TZuroRova::MergeHoriz(int col1, int col2, int row, const WideString& separator) {
    return MergeRect(TGridRect{col1, row, col2, row}, true, separator, WideString());
}

bool TZuroRova::MergeVert(int col, int row1, int row2, const WideString& separator) {
    return MergeRect(TGridRect{col, row1, col, row2}, false, WideString(), separator);
}

// Sets the spans only: no texts are joined, no formulas recalculated and the editor is not asked.
// A block reaching past the grid is cut to it, and one that starts outside is ignored.
void TZuroRova::DoMergeAbsolute(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    right = std::min(right, GetAbsoluteColCount() - 1);
    bottom = std::min(bottom, GetAbsoluteRowCount() - 1);
    if (left < 0 || top < 0 || left > right || top > bottom) {
        return;
    }
    GrowMergeBlock(left, top, right, bottom);
    if (right - left > kMaxSpan || bottom - top > kMaxSpan) {
        return;
    }
    TZuroRovaCell* cell = GetAbsoluteCells(left, top);
    cell->SetSpanID1(static_cast<uint16_t>(right - left));
    cell->SetSpanID2(static_cast<uint16_t>(bottom - top));
}

// ---------------------------------------------------------------------------
// Cell comparison

bool TZuroRova::CompareCells(TZuroRovaCell* cell1, TZuroRovaCell* cell2, int& result) {
    // False means that no handler is set and result is untouched, so the caller has to compare by
    // other means.
    if (!OnCompareCells) {
        return false;
    }
    Guarded([&] { OnCompareCells(this, cell1, cell2, result); });
    return true;
}

int TZuroRova::DefaultCompareCells(TZuroRovaCell* cell1, TZuroRovaCell* cell2) {
    static const Variant kEmpty{};
    const Variant& v1 = cell1 ? cell1->Value : kEmpty;
    const Variant& v2 = cell2 ? cell2->Value : kEmpty;
    if (v1.IsEmpty() || v2.IsEmpty()) {
        // An empty value sorts below any other: empty against 5 gives 0 - 1 = -1, and two empty
        // ones give 0.
        return static_cast<int>(!v1.IsEmpty()) - static_cast<int>(!v2.IsEmpty());
    }
    if (v1.IsText() && v2.IsText()) {
        // Texts that look like numbers still compare as texts, so "10" comes before "9".
        return CompareTexts(v1.TextValue(), v2.TextValue());
    }
    const auto shown = [&] { return CompareTexts(ShownText(cell1), ShownText(cell2)); };
    // A text against a number has no common type; both are compared as the grid shows them.
    if (v1.IsText() || v2.IsText()) {
        return shown();
    }
    try {
        if (IsFloating(v1) || IsFloating(v2)) {
            return CompareNumbers(v1.AsDouble(), v2.AsDouble());
        }
        return CompareNumbers(v1.AsInt(), v2.AsInt());
    } catch (const Exception&) {
        // Null, error and array values, and integers beyond 32 bits.
        return shown();
    }
}
