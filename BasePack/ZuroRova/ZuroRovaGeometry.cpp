// The grid's read-only queries of cell geometry and effective settings:
// where lines start on the screen, the rectangle a (merged) cell occupies,
// the cell under a pixel, the settings of a position without creating its
// objects, emptiness, and the edge tests of a one-rectangle selection that
// the painter's frame follows. None of them changes the grid.

#include "ZuroRova.h"
#include "ZuroRovaSelection.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace {

// Screen positions come from LineStart, which serves both axes (0 for columns, 1 for rows) and
// carries GetX, GetY and CellClientRect. LineUnder goes the other way, from pixel to line, for
// MouseToCell. The getters for a position's settings share Resolve, which asks the cell first and
// then its column. The edge tests share SimpleSelectionAt, which hands them the selection's
// rectangle. Pixel sums are kept in 64 bits and limited to int at the end by this helper, so very
// large grids do not wrap around.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------
// Positions

int TZuroRova::LineStart(int axis, int index) const {
    const int fixed = axis == 0 ? GetFixedCols() : fixedRows_;
    const int first = axis == 0 ? TCustomGrid::GetLeftCol() : TCustomGrid::GetTopRow();
    const std::vector<int>* sizes = axis == 0 ? ReadFColWidths() : ReadFRowHeights();
    if (!sizes) {
        const int64_t size = axis == 0 ? GetDefaultColWidth() : GetDefaultRowHeight();
        return ClampToInt(index < fixed ? index * size : (int64_t{index} - first + fixed) * size);
    }
    const auto at = [&](int i) -> int64_t {
        // A line outside the list adds nothing to the position.
        return i >= 0 && static_cast<std::size_t>(i) < sizes->size()
                   ? (*sizes)[static_cast<std::size_t>(i)]
                   : 0;
    };
    int64_t pos = 0;
    if (index < fixed) {
        for (int i = 0; i < index; ++i) {
            pos += at(i);
        }
        return ClampToInt(pos);
    }
    for (int i = 0; i < fixed; ++i) {
        pos += at(i);
    }
    // A line scrolled out before the first shown one lies under the fixed
    // band, so that a merged cell starting there is clipped by the painter.
    for (int i = first; i < index; ++i) {
        pos += at(i);
    }
    // At most one of these two loops runs: the one above for a line after the first shown, this
    // one for a line scrolled out before it.
    for (int i = index; i < first; ++i) {
        pos -= at(i);
    }
    return ClampToInt(pos);
}

int TZuroRova::GetX(int index) const {
    return LineStart(0, index);
}

int TZuroRova::GetY(int index) const {
    return LineStart(1, index);
}

// A merged cell reaches from the start of its first line to the end of its last, whichever of its
// positions is asked for. Without a cell, or with one that has no valid start, the rectangle is
// that of the single position.
TRect TZuroRova::CellClientRect(const TZuroRovaCell* cell, int col, int row) const {
    int startCol = col;
    int startRow = row;
    int endCol = col;
    int endRow = row;
    bool fixed = col < GetFixedCols() || row < fixedRows_;
    if (cell && cell->GetStartCol() >= 0 && cell->GetStartRow() >= 0) {
        startCol = cell->GetStartCol();
        startRow = cell->GetStartRow();
        endCol = cell->GetEndCol();
        endRow = cell->GetEndRow();
        fixed = cell->GetFixed();
    }
    TRect r;
    r.Left = GetX(startCol);
    r.Top = GetY(startRow);
    r.Right = GetX(endCol) + TCustomGrid::GetColWidths(endCol);
    r.Bottom = GetY(endRow) + TCustomGrid::GetRowHeights(endRow);
    // The grid line is drawn inside the cell's extent, so its width comes off when that kind of
    // line is switched on. Fixed and normal cells have separate options, and the last column or
    // row of a merged cell supplies the width.
    if ((Options & (fixed ? pgoFixedVertLine : pgoVertLine)) != 0) {
        r.Right -= ColumnGridLineWidth(endCol);
    }
    if ((Options & (fixed ? pgoFixedHorzLine : pgoHorzLine)) != 0) {
        r.Bottom -= RowGridLineWidth(endRow);
    }
    return r;
}

namespace {

// The line of one axis under a pixel: the fixed lines from 0 left of (above)
// the fixed boundary, the scrolled ones from the first shown one past it.
int LineUnder(const TGridAxisDrawInfo& info, int pos, const std::vector<int>* sizes,
              int defaultSize) {
    // The answer is -1 wherever no line lies under the pixel.
    if (pos < 0) {
        return -1;
    }
    const int64_t lw = info.EffectiveLineWidth;
    const auto extent = [&](int i) -> int64_t {
        if (!sizes) {
            return defaultSize;
        }
        return static_cast<std::size_t>(i) < sizes->size() ? (*sizes)[static_cast<std::size_t>(i)]
                                                           : defaultSize;
    };
    if (pos < info.FixedBoundary) {
        int64_t end = 0;
        for (int i = 0; i < info.FixedCellCount; ++i) {
            end += extent(i) + lw;
            if (end > pos) {
                return i;
            }
        }
        return -1;
    }
    const int first = info.FirstGridCell;
    const int count = info.GridCellCount;
    if (!sizes) {
        // Every line alike: the walk's answer in one step.
        const int64_t step = int64_t{defaultSize} + lw;
        // Guards the division below against a step of zero.
        if (step <= 0) {
            return -1;
        }
        const int64_t i = first + (int64_t{pos} - info.FixedBoundary) / step;
        return i < count ? static_cast<int>(i) : -1;
    }
    int64_t end = info.FixedBoundary;
    for (int i = first; i < count; ++i) {
        end += extent(i) + lw;
        if (end > pos) {
            return i;
        }
    }
    return -1;
}

} // namespace

TGridCoord TZuroRova::CalcCoordFromPoint(int x, int y, const TGridDrawInfo& info) const {
    return TGridCoord{LineUnder(info.Horz, x, ReadFColWidths(), GetDefaultColWidth()),
                      LineUnder(info.Vert, y, ReadFRowHeights(), GetDefaultRowHeight())};
}

// CalcDrawInfo has to fill info before the lookup uses it. col and row are written even when the
// result is false, and then at least one of them is -1.
bool TZuroRova::MouseToCell(int x, int y, int& col, int& row) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridCoord c = CalcCoordFromPoint(x, y, info);
    col = c.X;
    row = c.Y;
    return col != -1 && row != -1;
}

// ---------------------------------------------------------------------------
// Effective settings of a position

namespace {

// Where a position without a cell takes its column's setting from: the
// normal rows, the fixed rows below the headings, or nowhere (headings).
enum class Band { Normal, Fixed, Heading };

// With three fixed rows and a heading offset of 1, row 0 is a heading, rows 1 and 2 are fixed and
// row 3 is normal.
Band BandOf(const TZuroRova* grid, int row) {
    if (row >= grid->GetFixedRows()) {
        return Band::Normal;
    }
    return row >= grid->HeadersOffset() ? Band::Fixed : Band::Heading;
}

// An existing cell always decides. Otherwise the column's values for the row's band apply. Callers
// supply two fallbacks: neither when there is no column object, and heading when the column exists
// but the row is a heading.
template <class T, class Cell, class Column>
T Resolve(const TZuroRova* grid, int col, int row, T neither, T heading, Cell ofCell,
          Column ofColumn) {
    if (const TZuroRovaCell* cell = grid->ReadCell(col, row)) {
        return ofCell(cell);
    }
    const TZuroRovaColumn* column = grid->ReadColumn(col);
    if (!column) {
        return neither;
    }
    const Band band = BandOf(grid, row);
    if (band == Band::Heading) {
        return heading;
    }
    return ofColumn(band == Band::Fixed ? column->FixedRows : column->Normal);
}

} // namespace

bool TZuroRova::CellIsButton(int col, int row) const {
    return Resolve<bool>(
        this, col, row, false, false, [](const TZuroRovaCell* c) { return c->GetButton(); },
        [](const TZuroRovaColumnValues& v) { return v.Button; });
}

bool TZuroRova::CellIsCheckBox(int col, int row) const {
    return Resolve<bool>(
        this, col, row, false, false, [](const TZuroRovaCell* c) { return c->GetCheckBox(); },
        [](const TZuroRovaColumnValues& v) { return v.CheckBox; });
}

// The one getter here whose two fallbacks differ: a position with neither cell nor column is
// enabled, while the heading of an existing column is not.
bool TZuroRova::CellIsEnabled(int col, int row) const {
    return Resolve<bool>(
        this, col, row, true, false, [](const TZuroRovaCell* c) { return c->GetEnabled(); },
        [](const TZuroRovaColumnValues& v) { return v.Enabled; });
}

bool TZuroRova::CellIsReadOnly(int col, int row) const {
    return Resolve<bool>(
        this, col, row, false, false, [](const TZuroRovaCell* c) { return c->GetReadOnly(); },
        [](const TZuroRovaColumnValues& v) { return v.ReadOnly; });
}

bool TZuroRova::CellCheckBoxChecked(int col, int row) const {
    return Resolve<bool>(
        this, col, row, false, false,
        [](const TZuroRovaCell* c) { return c->GetCheckBoxChecked(); },
        [](const TZuroRovaColumnValues& v) { return v.CheckBoxChecked; });
}

TAlignment TZuroRova::CellCheckBoxAlignment(int col, int row) const {
    return Resolve<TAlignment>(
        this, col, row, taCenter, taCenter,
        [](const TZuroRovaCell* c) { return c->GetCheckBoxAlignment(); },
        [](const TZuroRovaColumnValues& v) { return v.CheckBoxAlignment; });
}

TAlignment TZuroRova::CellGraphicAlignment(int col, int row) const {
    return Resolve<TAlignment>(
        this, col, row, taLeftJustify, taLeftJustify,
        [](const TZuroRovaCell* c) { return c->GetGraphicAlignment(); },
        [](const TZuroRovaColumnValues& v) { return v.GraphicAlignment; });
}

TTextLayout TZuroRova::CellGraphicLayout(int col, int row) const {
    return Resolve<TTextLayout>(
        this, col, row, tlTop, tlTop, [](const TZuroRovaCell* c) { return c->GetGraphicLayout(); },
        [](const TZuroRovaColumnValues& v) { return v.GraphicLayout; });
}

TTextLayout TZuroRova::CellTextLayout(int col, int row) const {
    return Resolve<TTextLayout>(
        this, col, row, tlTop, tlTop, [](const TZuroRovaCell* c) { return c->GetTextLayout(); },
        [](const TZuroRovaColumnValues& v) { return v.TextLayout; });
}

int TZuroRova::CellMaxLength(int col, int row) const {
    return Resolve<int>(
        this, col, row, 0, 0, [](const TZuroRovaCell* c) { return c->GetMaxLength(); },
        [](const TZuroRovaColumnValues& v) { return static_cast<int>(v.MaxLength); });
}

// A position that has no cell object counts as empty.
bool TZuroRova::CellIsEmpty(int col, int row) const {
    const TZuroRovaCell* cell = ReadCell(col, row);
    return !cell || cell->IsEmpty();
}

bool TZuroRova::ColumnIsEmpty(int col) const {
    int first = 0;
    // The initial range 0 to -1 is empty, so the loop does nothing unless MakeListID1 sets bounds.
    int last = -1;
    UsedCells->MakeListID1(ColumnAbsoluteNumber(col), 0, std::numeric_limits<int32_t>::max(), first,
                           last);
    for (int i = first; i <= last; ++i) {
        // Cell objects may exist without content, so finding one is not enough; each has to be
        // asked.
        if (!UsedCells->Cell(i)->IsEmpty()) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The selection as the painter sees it

bool TZuroRova::VisualizeSelection() {
    return !HideSelection || IsDesigning() || Focused();
}

// Where a cell object exists the question is put for the cell, otherwise for the bare coordinate.
bool TZuroRova::SelectionTouches(int col, int row) const {
    if (const TZuroRovaCell* cell = ReadCell(col, row)) {
        return selection_->Contains(cell);
    }
    return selection_->IsCoordSelected(col, row);
}

// The gate of all the edge tests. It fails unless the selection is a simple one that includes the
// position, and rect is written only on success, so callers must test the result before reading
// it. bare selects the coordinate test even where a cell object exists.
bool TZuroRova::SimpleSelectionAt(int col, int row, bool bare, TGridRect& rect) const {
    if (!selection_->IsSimple()) {
        return false;
    }
    if (bare ? !selection_->IsCoordSelected(col, row) : !SelectionTouches(col, row)) {
        return false;
    }
    rect = selection_->GetRect();
    return true;
}

bool TZuroRova::IsSimpleSelectionTop(int col, int row) const {
    TGridRect s;
    // The && keeps s from being read while unset. The comparison is <= and not ==, so a position
    // above the rectangle still counts as the top edge when its cell belongs to the selection.
    return SimpleSelectionAt(col, row, false, s) && row <= s.Top;
}

bool TZuroRova::IsSimpleSelectionBottom(int col, int row) const {
    TGridRect s;
    return SimpleSelectionAt(col, row, false, s) && row >= s.Bottom;
}

bool TZuroRova::IsSimpleSelectionLeft(int col, int row) const {
    TGridRect s;
    return SimpleSelectionAt(col, row, false, s) && col <= s.Left;
}

bool TZuroRova::IsSimpleSelectionRight(int col, int row) const {
    TGridRect s;
    return SimpleSelectionAt(col, row, false, s) && col >= s.Right;
}

bool TZuroRova::IsSimpleSelectionLeftTop(int col, int row) const {
    TGridRect s;
    return SimpleSelectionAt(col, row, false, s) && col <= s.Left && row <= s.Top;
}

bool TZuroRova::IsSimpleSelectionLeftBottom(int col, int row) const {
    TGridRect s;
    return SimpleSelectionAt(col, row, false, s) && col <= s.Left && row >= s.Bottom;
}

bool TZuroRova::IsSimpleSelectionRightBottom(int col, int row) const {
    TGridRect s;
    // The two right corners pass bare as true, unlike the other edge tests: the coordinate itself
    // must be selected, and belonging to a selected cell is not enough.
    return SimpleSelectionAt(col, row, true, s) && col >= s.Right && row >= s.Bottom;
}

bool TZuroRova::IsSimpleSelectionRightTop(int col, int row) const {
    TGridRect s;
    return SimpleSelectionAt(col, row, true, s) && col >= s.Right && row <= s.Top;
}
