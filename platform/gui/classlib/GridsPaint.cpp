// The grid base class's paint loop: DrawCell for every cell the update
// region meets, the base's own fill and lines with default drawing, and the
// room past the last line in the grid's colour.

#include "Grids_p.h"

#include "Graphics.h"

#include <algorithm>
#include <utility>

using grids::At;

namespace {

struct RegionHandle {
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    ~RegionHandle() { DeleteObject(h); }
    RegionHandle() = default;
    RegionHandle(const RegionHandle&) = delete;
    RegionHandle& operator=(const RegionHandle&) = delete;
};

void Fill(HDC dc, const TRect& r, TColor colour) {
    if (r.Left >= r.Right || r.Top >= r.Bottom) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(ColorToRGB(colour));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

} // namespace

void TCustomGrid::WMPaint(TMessage& message) {
    // With redraw off nothing reaches the screen; turning it on repaints.
    if (!redraw_ && message.WParam == 0) {
        return;
    }
    // The cells to draw are those the update region meets when the paint
    // begins: an exclusion a DrawCell makes then holds for the rest of the
    // paint without hiding cells from the loop.
    RegionHandle update;
    const bool own = message.WParam == 0 && HandleAllocated() &&
                     GetUpdateRgn(GetWindowHandle(), update.h, FALSE) > NULLREGION;
    // A mouse state's mark comes off the window before the paint and back
    // after it, on what the paint left.
    const bool marks = own && (sizingShown_ || moveShown_);
    if (marks) {
        ToggleMarks();
    }
    HRGN outer = std::exchange(paintRegion_, own ? update.h : nullptr);
    try {
        TCustomControl::Dispatch(message);
    } catch (...) {
        paintRegion_ = outer;
        throw;
    }
    paintRegion_ = outer;
    if (marks) {
        ToggleMarks();
    }
}

void TCustomGrid::ToggleMarks() {
    if (sizingShown_) {
        DrawSizingLine();
        sizingShown_ = true; // still shown as far as the state goes
    }
    if (moveShown_) {
        DrawMove();
        moveShown_ = true;
    }
}

void TCustomGrid::Paint() {
    HDC dc = GetCanvas()->GetHandle();
    RegionHandle whole;
    if (paintRegion_ == nullptr) {
        const TRect client = GetClientRect();
        SetRectRgn(whole.h, client.Left, client.Top, client.Right, client.Bottom);
    }
    HRGN update = paintRegion_ != nullptr ? paintRegion_ : whole.h;
    // The lines' positions once for the paint: each cell's box, the base's
    // and DrawCell's own through CellRect, is then a look-up.
    TGridDrawInfo info;
    AxisLayout layouts[2];
    CalcLines(0, info.Horz, &layouts[0]);
    CalcLines(1, info.Vert, &layouts[1]);
    const AxisLayout* outer[2] = {paintLayouts_[0], paintLayouts_[1]};
    const bool outerFocused = paintFocused_;
    paintLayouts_[0] = &layouts[0];
    paintLayouts_[1] = &layouts[1];
    paintFocused_ = Focused();
    const auto restore = [&] {
        paintLayouts_[0] = outer[0];
        paintLayouts_[1] = outer[1];
        paintFocused_ = outerFocused;
    };
    try {
        const int fixedCols = axes_[0].fixed;
        const int fixedRows = axes_[1].fixed;
        const int lastCol = layouts[0].last;
        const int lastRow = layouts[1].last;
        PaintCells(dc, update, info, 0, fixedCols - 1, 0, fixedRows - 1, true);
        PaintCells(dc, update, info, topLeft_.X, lastCol, 0, fixedRows - 1, true);
        PaintCells(dc, update, info, 0, fixedCols - 1, topLeft_.Y, lastRow, true);
        PaintCells(dc, update, info, topLeft_.X, lastCol, topLeft_.Y, lastRow, false);
        if (defaultDrawing_) {
            DrawLines(dc, info);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The room past the last column and below the last row.
    const TRect client = GetClientRect();
    Fill(dc, TRect(info.Horz.GridBoundary, 0, client.Right, client.Bottom), color_);
    Fill(dc, TRect(0, info.Vert.GridBoundary, info.Horz.GridBoundary, client.Bottom), color_);
}

void TCustomGrid::PaintCells(HDC dc, HRGN update, const TGridDrawInfo& info, int firstCol,
                             int lastCol, int firstRow, int lastRow, bool fixed) {
    if (firstCol > lastCol || firstRow > lastRow) {
        return;
    }
    const AxisLayout& cols = *paintLayouts_[0];
    const AxisLayout& rows = *paintLayouts_[1];
    // The band's columns end at the grid boundary: a fixed one may start
    // past it.
    int colsEnd = lastCol;
    while (colsEnd >= firstCol && cols.Start(colsEnd) >= info.Horz.GridBoundary) {
        --colsEnd;
    }
    if (colsEnd < firstCol) {
        return;
    }
    const int bandLeft = cols.Start(firstCol);
    const int bandRight = cols.Start(colsEnd) + LineSize(0, colsEnd);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int top = rows.Start(row);
        if (top >= info.Vert.GridBoundary) {
            break;
        }
        const int bottom = top + LineSize(1, row);
        // A row the update region misses costs one test.
        const TRect band(bandLeft, top, bandRight, bottom);
        if (band.IsEmpty() || !RectInRegion(update, &band)) {
            continue;
        }
        for (int col = firstCol; col <= colsEnd; ++col) {
            const int left = cols.Start(col);
            const TRect box(left, top, left + LineSize(0, col), bottom);
            if (box.IsEmpty() || !RectInRegion(update, &box)) {
                continue;
            }
            const TGridDrawState state = CellState(col, row, fixed);
            if (defaultDrawing_) {
                Fill(dc, box,
                     state.Contains(gdFixed)      ? fixedColor_
                     : state.Contains(gdSelected) ? clHighlight
                                                  : color_);
            }
            DrawCell(col, row, box, state);
            if (defaultDrawing_ && state.Contains(gdFocused) && !options_.Contains(goRowSelect)) {
                DrawFocusRect(dc, &box);
            }
        }
    }
}

TGridDrawState TCustomGrid::CellState(int col, int row, bool fixed) {
    TGridDrawState state;
    if (fixed || col < axes_[0].fixed || row < axes_[1].fixed) {
        return TGridDrawState{gdFixed};
    }
    const bool current = col == current_.X && row == current_.Y;
    const TGridRect sel = GetSelection();
    const bool inside = col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom;
    if (current && (paintLayouts_[0] != nullptr ? paintFocused_ : Focused())) {
        state << gdFocused;
    }
    if (inside &&
        (!current || options_.Contains(goDrawFocusSelected) || options_.Contains(goRowSelect))) {
        state << gdSelected;
    }
    return state;
}

void TCustomGrid::DrawLines(HDC dc, const TGridDrawInfo& info) {
    // Each line lies past its cell, across the other axis as far as the
    // cells reach: black in the fixed band, silver among the scrolled cells.
    for (int axis = 0; axis < 2; ++axis) {
        const TGridAxisDrawInfo& ai = At(info, axis);
        const TGridAxisDrawInfo& other = At(info, 1 - axis);
        const AxisLayout& layout = *paintLayouts_[axis];
        const int lw = ai.EffectiveLineWidth;
        if (lw == 0) {
            continue;
        }
        const bool fixedLines = options_.Contains(axis == 0 ? goFixedVertLine : goFixedHorzLine);
        const bool lines = options_.Contains(axis == 0 ? goVertLine : goHorzLine);
        const auto draw = [&](int pos, int from, int to, TColor colour) {
            if (from >= to) {
                return;
            }
            const TRect r =
                axis == 0 ? TRect(pos, from, pos + lw, to) : TRect(from, pos, to, pos + lw);
            Fill(dc, r, colour);
        };
        const auto line = [&](int i, bool fixedLine) {
            const int pos = layout.Start(i) + LineSize(axis, i);
            // A fixed line runs the whole way; a scrolled one in both bands.
            if (fixedLine) {
                if (fixedLines) {
                    draw(pos, 0, other.GridBoundary, clBlack);
                }
            } else {
                if (fixedLines) {
                    draw(pos, 0, other.FixedBoundary, clBlack);
                }
                if (lines) {
                    draw(pos, other.FixedBoundary, other.GridBoundary, clSilver);
                }
            }
        };
        for (int i = 0; i < layout.fixed; ++i) {
            line(i, true);
        }
        for (int i = layout.first; i <= layout.last; ++i) {
            line(i, false);
        }
    }
}

void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}
