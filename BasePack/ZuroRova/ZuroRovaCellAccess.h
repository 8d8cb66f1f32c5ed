#pragma once
// The narrow face of a grid that its file formats work through: the extent of
// its lines, its cells and columns by position, making cells and growing the
// counts, the update lock while cells are stored, the editor that is closed
// around an exchange and put back after it, and the export tag. A reader or
// writer of the grid's text holds one of these and never the grid, so that
// this list is what those formats may read and write of a grid; nothing here
// paints, scrolls or fires a cell event of its own.

#include "ZuroRova.h"

#include <cstdint>

class TZuroRovaCellAccess {
public:
    explicit TZuroRovaCellAccess(TZuroRova& grid) : grid_(grid) {}

    // ---- Extent ----
    // The lines in front that only the spreadsheet headings take (0 or 1).
    int HeadersOffset() const { return grid_.HeadersOffset(); }
    int ColCount() const { return grid_.GetColCount(); }
    int RowCount() const { return grid_.GetRowCount(); }
    int AbsoluteColCount() const { return grid_.GetAbsoluteColCount(); }
    int AbsoluteRowCount() const { return grid_.GetAbsoluteRowCount(); }
    int AbsoluteFixedRows() const { return grid_.AbsoluteFixedRows; }
    int HiddenColCount() const { return grid_.GetHiddenColCount(); }
    int HiddenRowCount() const { return grid_.GetHiddenRowCount(); }
    int32_t AbsoluteCol(int32_t visible) const { return grid_.ColumnAbsoluteNumber(visible); }
    int32_t AbsoluteRow(int32_t visible) const { return grid_.RowAbsoluteNumber(visible); }

    // ---- Cells and columns ----
    // The cell covering the place (a merged cell from elsewhere included),
    // null when none does.
    TZuroRovaCell* Cell(int32_t absCol, int32_t absRow) const {
        return grid_.ReadAbsoluteCell(absCol, absRow);
    }
    TZuroRovaCell* VisibleCell(int32_t col, int32_t row) const { return grid_.ReadCell(col, row); }
    TZuroRovaColumn* Column(int32_t absCol) const { return grid_.ReadAbsoluteColumn(absCol); }
    int CellCount() const { return grid_.UsedCells->Count(); }
    TZuroRovaCell* AddCell(int32_t absCol, int32_t absRow) {
        return grid_.UsedCells->AddCell(absCol, absRow);
    }
    // Whether storing a value calls the program back (which may then make
    // or move cells of its own).
    bool ReportsStoredValues() const { return static_cast<bool>(grid_.OnCellValueSet); }
    // Measures the rows' heights of the cells made since the last call for
    // the update lock's end (the grid's MeasureAppendedRowsAhead).
    void MeasureNewCells(const TZuroRovaGivenShapes& shapes = {}) {
        grid_.MeasureAppendedRowsAhead(shapes);
    }
    // Room for that many more cells, so that the list does not grow by steps.
    void ReserveCells(int count) { grid_.UsedCells->Reserve(count); }
    // The visible counts grow to at least these; they never shrink here.
    void GrowCounts(int cols, int rows) {
        if (cols > grid_.GetColCount()) {
            grid_.SetColCount(cols);
        }
        if (rows > grid_.GetRowCount()) {
            grid_.SetRowCount(rows);
        }
    }

    // ---- Around an exchange ----
    // True when the editor stays open (and nothing may be exchanged).
    bool EditorStaysOpen() { return grid_.CheckEditorMode(); }
    void ReopenEditor() { grid_.CheckAlwaysShowEditor(); }
    // Holds the grid's update lock while cells are stored and gives it back
    // on every exit.
    class TUpdateLock {
    public:
        explicit TUpdateLock(TZuroRovaCellAccess& cells) : grid_(cells.grid_) {
            const int before = grid_.GetUpdateCount();
            held_ = grid_.DisableControls() != before;
        }
        ~TUpdateLock() {
            if (held_) {
                grid_.EnableControls();
            }
        }
        TUpdateLock(const TUpdateLock&) = delete;
        TUpdateLock& operator=(const TUpdateLock&) = delete;

    private:
        TZuroRova& grid_;
        bool held_ = false;
    };
    const AnsiString& ExportTag() const { return grid_.ExportTag; }

private:
    TZuroRova& grid_;
};
