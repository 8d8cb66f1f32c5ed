// Cell borders and the grid's cell margins.
#include "ZuroRova.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Inner border

TZuroRovaCellInnerBorder::TZuroRovaCellInnerBorder(TZuroRovaCell* cell) : Cell(cell) {
    // clNone marks a slot without a colour of its own; the EffectiveColor methods then use the
    // grid line's colour.
    std::fill(std::begin(colors_), std::end(colors_), clNone);
}

// Gives clNone for mixed colours as well as for eight unset ones, so the result alone does not
// tell these cases apart.
TColor TZuroRovaCellInnerBorder::GetColor() const {
    const bool same = std::all_of(std::begin(colors_), std::end(colors_),
                                  [&](TColor c) { return c == colors_[0]; });
    return same ? colors_[0] : clNone;
}

// Likewise 0 means either no border at all or sides of different widths.
uint8_t TZuroRovaCellInnerBorder::GetWidth() const {
    const bool same = std::all_of(std::begin(widths_), std::end(widths_),
                                  [&](uint8_t w) { return w == widths_[0]; });
    return same ? widths_[0] : 0;
}

bool TZuroRovaCellInnerBorder::Loading() const {
    return Cell->GetGrid()->IsLoading();
}

// The result says whether the value changed; the setters repaint only then, so storing an equal
// value costs nothing.
bool TZuroRovaCellInnerBorder::StoreColor(int slot, TColor value) {
    if (colors_[slot] == value) {
        return false;
    }
    colors_[slot] = value;
    return true;
}

bool TZuroRovaCellInnerBorder::StoreWidth(int side, uint8_t value) {
    if (widths_[side] == value) {
        return false;
    }
    widths_[side] = value;
    return true;
}

bool TZuroRovaCellInnerBorder::StoreColors(TColor value) {
    bool changed = false;
    for (int slot = 0; slot < 8; ++slot) {
        // StoreColor stands before the || on purpose: the other way round, the first change would
        // short-circuit the rest and leave later slots with their old colour.
        changed = StoreColor(slot, value) || changed;
    }
    return changed;
}

bool TZuroRovaCellInnerBorder::StoreWidths(uint8_t value) {
    bool changed = false;
    for (int side = 0; side < 4; ++side) {
        changed = StoreWidth(side, value) || changed;
    }
    return changed;
}

// Tells whether a slot's colour can be seen. A corner needs a width on both sides that meet in it.
// A side uses its slot number as the index into widths_ too, so the side constants must stay 0 to
// 3 in both arrays.
bool TZuroRovaCellInnerBorder::Shows(int slot) const {
    switch (slot) {
    case kTopLeft:
        return widths_[kLeft] > 0 && widths_[kTop] > 0;
    case kTopRight:
        return widths_[kRight] > 0 && widths_[kTop] > 0;
    case kBottomLeft:
        return widths_[kLeft] > 0 && widths_[kBottom] > 0;
    case kBottomRight:
        return widths_[kRight] > 0 && widths_[kBottom] > 0;
    default:
        return widths_[slot] > 0;
    }
}

bool TZuroRovaCellInnerBorder::AnyWidth() const {
    return std::any_of(std::begin(widths_), std::end(widths_), [](uint8_t w) { return w > 0; });
}

void TZuroRovaCellInnerBorder::SideColor(int slot, TColor value) {
    if (StoreColor(slot, value) && Shows(slot)) {
        Cell->Invalidate();
    }
}

// A cell with a graphic has it fitted again in place of the plain repaint.
void TZuroRovaCellInnerBorder::WidthsChanged() {
    if (Cell->GetGraphic()) {
        Cell->FitGraphic();
    } else {
        Cell->Invalidate();
    }
}

// With all widths 0 no slot shows, so the colours are stored without a repaint. They come into
// view when a width is set later.
void TZuroRovaCellInnerBorder::SetColor(TColor value) {
    if (StoreColors(value) && AnyWidth()) {
        Cell->Invalidate();
    }
}

void TZuroRovaCellInnerBorder::SetColorLeft(TColor value) {
    SideColor(kLeft, value);
}
void TZuroRovaCellInnerBorder::SetColorTop(TColor value) {
    SideColor(kTop, value);
}
void TZuroRovaCellInnerBorder::SetColorRight(TColor value) {
    SideColor(kRight, value);
}
void TZuroRovaCellInnerBorder::SetColorBottom(TColor value) {
    SideColor(kBottom, value);
}
void TZuroRovaCellInnerBorder::SetColorTopLeft(TColor value) {
    SideColor(kTopLeft, value);
}
void TZuroRovaCellInnerBorder::SetColorTopRight(TColor value) {
    SideColor(kTopRight, value);
}
void TZuroRovaCellInnerBorder::SetColorBottomLeft(TColor value) {
    SideColor(kBottomLeft, value);
}
void TZuroRovaCellInnerBorder::SetColorBottomRight(TColor value) {
    SideColor(kBottomRight, value);
}

// The width is stored during loading too; only the fitting and repainting are left out then. The
// four single-side setters follow the same rule.
void TZuroRovaCellInnerBorder::SetWidth(uint8_t value) {
    if (StoreWidths(value) && !Loading()) {
        WidthsChanged();
    }
}

void TZuroRovaCellInnerBorder::SetWidthLeft(uint8_t value) {
    if (StoreWidth(kLeft, value) && !Loading()) {
        WidthsChanged();
    }
}
void TZuroRovaCellInnerBorder::SetWidthTop(uint8_t value) {
    if (StoreWidth(kTop, value) && !Loading()) {
        WidthsChanged();
    }
}
void TZuroRovaCellInnerBorder::SetWidthRight(uint8_t value) {
    if (StoreWidth(kRight, value) && !Loading()) {
        WidthsChanged();
    }
}
void TZuroRovaCellInnerBorder::SetWidthBottom(uint8_t value) {
    if (StoreWidth(kBottom, value) && !Loading()) {
        WidthsChanged();
    }
}

namespace {
// A slot's own colour wins; clNone falls back to the line. The line's colour is asked for on each
// call, so nothing has to be updated here when it changes.
TColor Effective(TColor own, TColor line) {
    return own == clNone ? line : own;
}
} // namespace

TColor TZuroRovaCellInnerBorder::EffectiveColorLeft() const {
    return Effective(colors_[kLeft], Cell->GridLineColorLeft());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorTop() const {
    return Effective(colors_[kTop], Cell->GridLineColorTop());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorRight() const {
    return Effective(colors_[kRight], Cell->GridLineColorRight());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorBottom() const {
    return Effective(colors_[kBottom], Cell->GridLineColorBottom());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorTopLeft() const {
    return Effective(colors_[kTopLeft], Cell->GridLineColorTopLeft());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorTopRight() const {
    return Effective(colors_[kTopRight], Cell->GridLineColorTopRight());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorBottomLeft() const {
    return Effective(colors_[kBottomLeft], Cell->GridLineColorBottomLeft());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorBottomRight() const {
    return Effective(colors_[kBottomRight], Cell->GridLineColorBottomRight());
}

// Copies colours and widths but not Cell, so the border stays with its own cell. The arrays are
// written directly, without any repaint or graphic fitting, which is left to the caller. A source
// of another type, or null, goes to the base class.
void TZuroRovaCellInnerBorder::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TZuroRovaCellInnerBorder*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    std::copy(std::begin(src->colors_), std::end(src->colors_), std::begin(colors_));
    std::copy(std::begin(src->widths_), std::end(src->widths_), std::begin(widths_));
}

// ---------------------------------------------------------------------------
// Outer border

void TZuroRovaCellOuterBorder::ColorAround(int slot, TColor value, bool cellToo) {
    // The surroundings are repainted because an outer border reaches past its cell. cellToo adds
    // the cell itself; the right, bottom and bottom right slots ask for it, the left, top and
    // other corner slots do not.
    if (StoreColor(slot, value) && Shows(slot)) {
        if (cellToo) {
            Cell->Invalidate();
        }
        Cell->InvalidateAround();
    }
}

void TZuroRovaCellOuterBorder::WidthAround(int side, uint8_t value, bool cellToo) {
    // Unlike a colour, a changed width repaints even when it becomes 0, since the old border has
    // to disappear from the screen.
    if (StoreWidth(side, value) && !Loading()) {
        if (cellToo) {
            Cell->Invalidate();
        }
        Cell->InvalidateAround();
    }
}

void TZuroRovaCellOuterBorder::SetColor(TColor value) {
    if (StoreColors(value) && AnyWidth()) {
        Cell->InvalidateAround();
    }
}
void TZuroRovaCellOuterBorder::SetColorLeft(TColor value) {
    ColorAround(kLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetColorTop(TColor value) {
    ColorAround(kTop, value, false);
}
void TZuroRovaCellOuterBorder::SetColorRight(TColor value) {
    ColorAround(kRight, value, true);
}
void TZuroRovaCellOuterBorder::SetColorBottom(TColor value) {
    ColorAround(kBottom, value, true);
}
void TZuroRovaCellOuterBorder::SetColorTopLeft(TColor value) {
    ColorAround(kTopLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetColorTopRight(TColor value) {
    ColorAround(kTopRight, value, false);
}
void TZuroRovaCellOuterBorder::SetColorBottomLeft(TColor value) {
    ColorAround(kBottomLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetColorBottomRight(TColor value) {
    ColorAround(kBottomRight, value, true);
}

void TZuroRovaCellOuterBorder::SetWidth(uint8_t value) {
    if (StoreWidths(value) && !Loading()) {
        Cell->Invalidate();
        Cell->InvalidateAround();
    }
}
void TZuroRovaCellOuterBorder::SetWidthLeft(uint8_t value) {
    WidthAround(kLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetWidthTop(uint8_t value) {
    WidthAround(kTop, value, false);
}
void TZuroRovaCellOuterBorder::SetWidthRight(uint8_t value) {
    WidthAround(kRight, value, true);
}
void TZuroRovaCellOuterBorder::SetWidthBottom(uint8_t value) {
    WidthAround(kBottom, value, true);
}

// ---------------------------------------------------------------------------
// Margins

void TZuroRovaCellMargins::Refit() {
    // Nothing is refitted while the grid or a grid file is loading; the new margin is kept all the
    // same, as the setters store it before they call this.
    if (Grid->IsLoading() || Grid->GridFileLoading) {
        return;
    }
    Grid->RefitAndRepaint();
}

// Derives the default row height from the grid line, both vertical margins and the height of one
// text line: a line of 1, margins of 2 and 2 and text of 13 give 18.
void TZuroRovaCellMargins::SetDefaultRowHeight() {
    if (Grid->IsLoading() || Grid->GridFileLoading) {
        return;
    }
    const int before = Grid->GetUpdateCount();
    // An unchanged count means that the controls were not disabled. Returning here also skips
    // EnableControls, which would otherwise undo a disable that this method never made.
    if (Grid->DisableControls() == before) {
        return; // the editor stays open
    }
    try {
        TZuroRovaHost* host = Grid->GetHost();
        const int text = static_cast<uint16_t>(host->TextHeight(Grid->GridFont(), u"A"));
        Grid->SetDefaultRowHeight(Grid->GetGridLineWidth() + Top + Bottom + text);
    } catch (...) {
        // The disable has to be matched on the failing path too, or the grid would stay disabled
        // after the exception.
        Grid->EnableControls();
        throw;
    }
    Grid->EnableControls();
}

// The left and right margins do not enter the row height, so they only refit. The top and bottom
// margins go through SetDefaultRowHeight instead.
void TZuroRovaCellMargins::SetLeft(uint8_t value) {
    if (value != Left) {
        Left = value;
        Refit();
    }
}

void TZuroRovaCellMargins::SetRight(uint8_t value) {
    if (value != Right) {
        Right = value;
        Refit();
    }
}

void TZuroRovaCellMargins::SetTop(uint8_t value) {
    if (value != Top) {
        // Stored first, because SetDefaultRowHeight reads Top and Bottom to work out the height.
        Top = value;
        SetDefaultRowHeight();
    }
}

void TZuroRovaCellMargins::SetBottom(uint8_t value) {
    if (value != Bottom) {
        Bottom = value;
        SetDefaultRowHeight();
    }
}

// Scales each side by m / d and caps it at 255, as a larger number would wrap in 8 bits: 200
// scaled by 3 / 2 is 300 and becomes 255. It writes the widths directly, so it neither repaints
// nor fits a graphic.
void TZuroRovaCellInnerBorder::ScaleWidths(int m, int d) {
    for (uint8_t& w : widths_) {
        w = static_cast<uint8_t>(std::min(MulDiv(w, m, d), 255));
    }
}

// ---------------------------------------------------------------------------
// Border commands over a rectangle

namespace {

using Outer = TZuroRovaCellOuterBorder;

// The line at a column's right edge (row's bottom edge); left of the first
// column (above the first row) the grid's own width.
int ColLine(const TZuroRova* g, int col) {
    // The negative case lets the edge commands ask for x - 1 or y - 1 at the first column or row
    // without a check of their own.
    return col < 0 ? g->GetGridLineWidth() : g->ColumnGridLineWidth(col);
}

int RowLine(const TZuroRova* g, int row) {
    return row < 0 ? g->GetGridLineWidth() : g->RowGridLineWidth(row);
}

// Line width minus border width can be negative: a line of 1 under a border of 3 gives -2, which
// becomes 0 here instead of wrapping to 254.
uint8_t Width(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The outer border of the cell covering a position, made when missing.
Outer* Made(TZuroRova* g, int col, int row) {
    return g->GetCells(col, row)->GetOuterBorder();
}

// The outer border already held by the cell covering a position; none
// outside the grid.
Outer* Existing(const TZuroRova* g, int col, int row) {
    if (col < 0 || row < 0 || col >= g->GetColCount() || row >= g->GetRowCount()) {
        return nullptr;
    }
    // Either the cell or its border may be absent. Both come back as null, which the callers treat
    // as having no neighbour to adjust, and no border is made just to be looked at.
    const TZuroRovaCell* cell = g->ReadCell(col, row);
    return cell ? cell->ReadFOuterBorder() : nullptr;
}

// A neighbour across a line: not the border being drawn itself (a merged
// cell on both sides of the line has no neighbour there).
Outer* Across(const TZuroRova* g, int col, int row, const Outer* self) {
    Outer* n = Existing(g, col, row);
    return n == self ? nullptr : n;
}

// The rectangle includes its right and bottom positions, so Left equal to Right is one column.
// With spreadsheet headers, column 0 and row 0 are refused.
bool Valid(const TZuroRova* g, const TGridRect& r) {
    if (r.Right < r.Left || r.Bottom < r.Top || r.Left < 0 || r.Top < 0) {
        return false;
    }
    if (g->GetSpreadsheetHeaders() && (r.Left == 0 || r.Top == 0)) {
        return false;
    }
    return r.Right <= g->GetColCount() - 1 && r.Bottom <= g->GetRowCount() - 1;
}

// Runs a command on a valid rectangle; a failure part way keeps what was done.
template <class F> bool Command(const TZuroRova* g, const TGridRect& r, F&& body) {
    // Nothing is touched for a refused rectangle. The caller gets the same false as for an
    // exception inside the body.
    if (!Valid(g, r)) {
        return false;
    }
    try {
        return body();
    } catch (...) {
        return false;
    }
}

} // namespace

// Draws the left side of the rectangle's first column, cell by cell downwards. Besides the side
// itself it keeps three things in step: the corners at both ends if asked for, the right border of
// the column before, which shares the same grid line, and the joints between rows, so that the
// edge runs on across the horizontal lines.
bool TZuroRova::EdgeLeft(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                         bool endCorner) {
    return Command(this, rect, [&] {
        const int x = rect.Left;
        for (int y = rect.Top; y <= rect.Bottom; ++y) {
            TZuroRovaCell* cell = GetCells(x, y);
            Outer* c = cell->GetOuterBorder();
            // Colour before width: a side without width does not repaint for a colour, so a new
            // border is repainted once, by the width.
            c->SetColorLeft(color);
            c->SetWidthLeft(width);
            if (y > rect.Top && c->GetWidthTop() != 0) {
                c->SetColorTopLeft(color);
            }
            if (y == rect.Top && startCorner) {
                // If the cell above already draws a bottom border, the corner belongs to that
                // border and is coloured there. Otherwise this cell takes the corner and, where a
                // grid line exists, a top width to show it.
                Outer* above = y >= 1 ? Across(this, x, y - 1, c) : nullptr;
                if (above && above->GetWidthBottom() != 0) {
                    above->SetColorBottomLeft(color);
                } else {
                    c->SetColorTopLeft(color);
                    if (cell->HasTopGridLine()) {
                        c->SetWidthTop(Width(RowLine(this, y - 1)));
                    }
                }
            }
            if (y == rect.Bottom && endCorner) {
                c->SetColorBottomLeft(color);
                // The bottom width is only ever raised here, up to the full line; a wider border
                // stays.
                if (cell->HasBottomGridLine() && c->GetWidthBottom() < RowLine(this, y)) {
                    c->SetWidthBottom(Width(RowLine(this, y)));
                }
            }
            if (x > 0) {
                const int line = ColLine(this, x - 1);
                Outer* n = Across(this, x - 1, y, c);
                // Both borders share one grid line, so the neighbour keeps at most what this one
                // leaves over: with a line of 3 and a width of 2, a right border of 3 shrinks to
                // 1. It is never widened.
                if (n && line - width < n->GetWidthRight()) {
                    n->SetWidthRight(Width(line - width));
                }
            }
            // Closes the gap to the next row. A corner shows only with a width on both of its
            // sides, so some bottom width is needed for the colour to cross the line.
            if (y < rect.Bottom) {
                c->SetColorBottomLeft(color);
                const int line = RowLine(this, y);
                if (c->GetWidthBottom() != 0) {
                    // A bottom border narrower than the line covers part of it, and the cell below
                    // takes the rest as its top: with a line of 3 and a bottom of 1, the top
                    // becomes 2.
                    if (c->GetWidthBottom() < line) {
                        Outer* b = Made(this, x, y + 1);
                        b->SetWidthTop(Width(line - c->GetWidthBottom()));
                        b->SetColorTopLeft(color);
                    }
                } else if (cell->HasBottomGridLine()) {
                    // With no bottom border yet, the cell takes the whole line. Only the corner is
                    // coloured; the bottom side keeps its colour slot.
                    c->SetWidthBottom(Width(line));
                }
            }
        }
        return true;
    });
}

// Mirrors EdgeLeft on the last column, but its start corner always goes to the cell itself,
// without a look at the cell above.
bool TZuroRova::EdgeRight(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                          bool endCorner) {
    return Command(this, rect, [&] {
        const int x = rect.Right;
        for (int y = rect.Top; y <= rect.Bottom; ++y) {
            TZuroRovaCell* cell = GetCells(x, y);
            Outer* c = cell->GetOuterBorder();
            c->SetColorRight(color);
            c->SetWidthRight(width);
            if (y == rect.Top && startCorner) {
                c->SetColorTopRight(color);
                // A top width that is already there is kept, such as the one EdgeTop has set
                // during BorderAround.
                if (c->GetWidthTop() == 0 && cell->HasTopGridLine()) {
                    c->SetWidthTop(Width(RowLine(this, y - 1)));
                }
            }
            if (y == rect.Bottom && endCorner) {
                c->SetColorBottomRight(color);
                if (cell->HasBottomGridLine() && c->GetWidthBottom() < RowLine(this, y)) {
                    c->SetWidthBottom(Width(RowLine(this, y)));
                }
            }
            // The column after the rectangle gives up its left border as far as this one needs the
            // shared line.
            if (x < GetColCount() - 1) {
                const int line = ColLine(this, x);
                Outer* n = Across(this, x + 1, y, c);
                if (n && line - width < n->GetWidthLeft()) {
                    n->SetWidthLeft(Width(line - width));
                }
            }
            if (y < rect.Bottom) {
                c->SetColorBottomRight(color);
                const int line = RowLine(this, y);
                // Same joint as in EdgeLeft, with the right corners: the cell below fills what a
                // narrow bottom border leaves of the line.
                if (c->GetWidthBottom() != 0) {
                    if (c->GetWidthBottom() < line) {
                        Outer* b = Made(this, x, y + 1);
                        b->SetWidthTop(Width(line - c->GetWidthBottom()));
                        b->SetColorTopRight(color);
                    }
                } else if (cell->HasBottomGridLine()) {
                    c->SetWidthBottom(Width(line));
                }
            }
        }
        return true;
    });
}

// Draws the top side of the first row from left to right. Here the neighbour that shares the line
// is the row above, and the joints lie on the vertical lines between columns.
bool TZuroRova::EdgeTop(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                        bool endCorner) {
    return Command(this, rect, [&] {
        const int y = rect.Top;
        for (int x = rect.Left; x <= rect.Right; ++x) {
            TZuroRovaCell* cell = GetCells(x, y);
            Outer* c = cell->GetOuterBorder();
            c->SetColorTop(color);
            c->SetWidthTop(width);
            if (c->GetWidthLeft() != 0 && x > rect.Left) {
                c->SetColorTopLeft(color);
            }
            if (x == rect.Left && startCorner) {
                c->SetColorTopLeft(color);
                // A left width from an earlier command is kept. Only a missing one is filled, from
                // the line before this column or, at column 0, from the grid's own width.
                if (c->GetWidthLeft() == 0) {
                    c->SetWidthLeft(Width(ColLine(this, x - 1)));
                }
            }
            if (x == rect.Right && endCorner) {
                c->SetColorTopRight(color);
                if (cell->HasRightGridLine()) {
                    // This replaces whatever right width the cell had with the full line, which is
                    // why EdgeRight has to run after EdgeTop when both are drawn.
                    c->SetWidthRight(Width(ColLine(this, x)));
                }
            }
            if (y > 0) {
                const int line = RowLine(this, y - 1);
                Outer* n = Across(this, x, y - 1, c);
                if (n && line - width < n->GetWidthBottom()) {
                    n->SetWidthBottom(Width(line - width));
                }
            }
            if (x < rect.Right) {
                c->SetColorTopRight(color);
                const int line = ColLine(this, x);
                // The joint between columns: with a line of 2 and a right border of 1, the next
                // cell gets a left border of 1, so that together they cover the line.
                if (c->GetWidthRight() != 0) {
                    if (c->GetWidthRight() < line) {
                        Outer* b = Made(this, x + 1, y);
                        b->SetWidthLeft(Width(line - c->GetWidthRight()));
                        b->SetColorTopLeft(color);
                    }
                } else if (cell->HasRightGridLine()) {
                    c->SetWidthRight(Width(line));
                }
            }
        }
        return true;
    });
}

// Draws the bottom side of the last row. Its corners only fill widths that are 0, so left and
// right borders drawn before it keep their size.
bool TZuroRova::EdgeBottom(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                           bool endCorner) {
    return Command(this, rect, [&] {
        const int y = rect.Bottom;
        for (int x = rect.Left; x <= rect.Right; ++x) {
            TZuroRovaCell* cell = GetCells(x, y);
            Outer* c = cell->GetOuterBorder();
            c->SetColorBottom(color);
            c->SetWidthBottom(width);
            // Where a vertical border already meets the edge between two cells, the corner takes
            // the new colour too, so that the edge is not broken there.
            if (c->GetWidthRight() != 0 && x < rect.Right) {
                c->SetColorBottomRight(color);
            }
            if (c->GetWidthLeft() != 0 && x > rect.Left) {
                c->SetColorBottomLeft(color);
            }
            if (x == rect.Left && startCorner) {
                c->SetColorBottomLeft(color);
                if (c->GetWidthLeft() == 0) {
                    c->SetWidthLeft(Width(ColLine(this, x - 1)));
                }
            }
            if (x == rect.Right && endCorner) {
                c->SetColorBottomRight(color);
                if (c->GetWidthRight() == 0) {
                    c->SetWidthRight(Width(ColLine(this, x)));
                }
            }
            {
                // No check for the last row is needed: Across gives null for a row below the grid.
                const int line = RowLine(this, y);
                Outer* n = Across(this, x, y + 1, c);
                if (n && n->GetWidthTop() != 0 && line - width < n->GetWidthTop()) {
                    n->SetWidthTop(Width(line - width));
                }
            }
            if (x < rect.Right) {
                c->SetColorBottomRight(color);
                const int line = ColLine(this, x);
                if (c->GetWidthRight() != 0) {
                    if (c->GetWidthRight() < line) {
                        Outer* b = Made(this, x + 1, y);
                        b->SetWidthLeft(Width(line - c->GetWidthRight()));
                        b->SetColorBottomLeft(color);
                    }
                } else if (cell->HasRightGridLine()) {
                    c->SetWidthRight(Width(line));
                }
            }
        }
        return true;
    });
}

// Draws the lines between rows as bottom borders of the cells above them. A rectangle of one row
// has no such line and gives false.
bool TZuroRova::BorderInsideHorizontal(const TGridRect& rect, TColor color, uint8_t width) {
    if (rect.Bottom <= rect.Top) {
        return false;
    }
    return Command(this, rect, [&] {
        // The last row is left out, since its bottom is the outer edge of the rectangle.
        for (int y = rect.Top; y < rect.Bottom; ++y) {
            for (int x = rect.Left; x <= rect.Right; ++x) {
                Outer* c = Made(this, x, y);
                c->SetColorBottom(color);
                c->SetWidthBottom(width);
                if (x < rect.Right) {
                    c->SetColorBottomRight(color);
                    // A left border of the next cell ends on this line as well, so its corner is
                    // coloured to keep the line unbroken.
                    if (Outer* n = Across(this, x + 1, y, c); n && n->GetWidthLeft() != 0) {
                        n->SetColorBottomLeft(color);
                    }
                    const int line = ColLine(this, x);
                    if (c->GetWidthRight() != 0) {
                        if (c->GetWidthRight() < line) {
                            Outer* m = Made(this, x + 1, y);
                            m->SetColorBottomLeft(color);
                            const int rest = line - c->GetWidthRight();
                            // The next cell's left border is raised to the uncovered rest but
                            // never reduced: with a line of 3 and a right border of 1, a left of 1
                            // becomes 2 and a left of 2 stays.
                            if (m->GetWidthLeft() < rest) {
                                m->SetWidthLeft(Width(rest));
                            }
                        }
                    } else {
                        c->SetWidthRight(Width(line));
                    }
                }
                const int line = RowLine(this, y);
                Outer* b = Across(this, x, y + 1, c);
                // Taken from the row below in the same way as in the edge commands, so that its
                // top border does not claim the part just drawn.
                if (b && line - width < b->GetWidthTop()) {
                    b->SetWidthTop(Width(line - width));
                }
            }
        }
        return true;
    });
}

// The same scheme turned by 90 degrees: each inner line is the right border of the column before
// it, and the joints lie between rows. At least two columns are needed.
bool TZuroRova::BorderInsideVertical(const TGridRect& rect, TColor color, uint8_t width) {
    if (rect.Right <= rect.Left) {
        return false;
    }
    return Command(this, rect, [&] {
        for (int x = rect.Left; x < rect.Right; ++x) {
            for (int y = rect.Top; y <= rect.Bottom; ++y) {
                Outer* c = Made(this, x, y);
                c->SetColorRight(color);
                c->SetWidthRight(width);
                if (y < rect.Bottom) {
                    c->SetColorBottomRight(color);
                    if (Outer* n = Across(this, x, y + 1, c); n && n->GetWidthTop() != 0) {
                        n->SetColorTopRight(color);
                    }
                    const int line = RowLine(this, y);
                    // A bottom width that is already set, for example by the horizontal pass of
                    // BorderInside, is kept, and only the uncovered part goes to the cell below.
                    if (c->GetWidthBottom() != 0) {
                        if (c->GetWidthBottom() < line) {
                            Outer* m = Made(this, x, y + 1);
                            m->SetColorTopRight(color);
                            const int rest = line - c->GetWidthBottom();
                            if (m->GetWidthTop() < rest) {
                                m->SetWidthTop(Width(rest));
                            }
                        }
                    } else {
                        c->SetWidthBottom(Width(line));
                    }
                }
                const int line = ColLine(this, x);
                Outer* r = Across(this, x + 1, y, c);
                if (r && line - width < r->GetWidthLeft()) {
                    r->SetWidthLeft(Width(line - width));
                }
            }
        }
        return true;
    });
}

// Both passes run before the results are joined, so success in the first does not skip the second.
// A single row still succeeds through its vertical lines; a single cell gives false.
bool TZuroRova::BorderInside(const TGridRect& rect, TColor color, uint8_t width) {
    const bool horizontal = BorderInsideHorizontal(rect, color, width);
    const bool vertical = BorderInsideVertical(rect, color, width);
    return horizontal || vertical;
}

bool TZuroRova::BorderAround(const TGridRect& rect, TColor color, uint8_t width) {
    // All four run, so that a failing edge leaves the others drawn.
    const bool left = EdgeLeft(rect, color, width, true, true);
    // The order matters. EdgeLeft may set the top width of the corner cell to the full line, and
    // EdgeTop then puts the wanted width there; EdgeRight does the same for the right width that
    // EdgeTop leaves at its end corner.
    const bool top = EdgeTop(rect, color, width, true, true);
    const bool right = EdgeRight(rect, color, width, true, true);
    // Has to come after the left and right edges, whose end corners can raise the bottom width to
    // the line: with a line of 3 and a width of 1, the corner cells would otherwise end at 3.
    const bool bottom = EdgeBottom(rect, color, width, true, true);
    return left && top && right && bottom;
}

// Gives each cell the full border on all sides. Unlike the edge commands it does not split shared
// lines or trim neighbours outside the rectangle. A merged cell is met once per position it
// covers; the repeats store equal values and repaint nothing.
bool TZuroRova::BorderAll(const TGridRect& rect, TColor color, uint8_t width) {
    return Command(this, rect, [&] {
        for (int x = rect.Left; x <= rect.Right; ++x) {
            for (int y = rect.Top; y <= rect.Bottom; ++y) {
                Outer* c = Made(this, x, y);
                c->SetColor(color);
                c->SetWidth(width);
            }
        }
        return true;
    });
}

// Removes the border objects themselves rather than setting widths to 0. The result is true only
// if at least one border was there and the whole rectangle was worked through.
bool TZuroRova::UnBorderAll(const TGridRect& rect) {
    bool removed = false;
    const bool done = Command(this, rect, [&] {
        for (int x = rect.Left; x <= rect.Right; ++x) {
            for (int y = rect.Top; y <= rect.Bottom; ++y) {
                TZuroRovaCell* cell = ReadCell(x, y);
                // Cells without an outer border are passed over, and none is made for them.
                if (!cell || !cell->ReadFOuterBorder()) {
                    continue;
                }
                // Repainted while the border is still there to say how far
                // it reached.
                cell->Invalidate();
                cell->InvalidateAround();
                cell->Properties->OuterBorder.reset();
                // Asked only after the border is gone. Properties that hold nothing but defaults
                // are dropped as a whole, so cell->Properties may be null from here on.
                if (cell->Properties->IsDefault()) {
                    cell->Properties.reset();
                }
                removed = true;
            }
        }
        return true;
    });
    // A failure part way gives false even though the borders removed up to then stay removed.
    return done && removed;
}
