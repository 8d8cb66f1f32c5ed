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
    // The cells to draw are those the update region meets when the paint
    // begins: an exclusion a DrawCell makes then holds for the rest of the
    // paint without hiding cells from the loop.
    RegionHandle update;
    const bool own = message.WParam == 0 && HandleAllocated() &&
                     GetUpdateRgn(GetWindowHandle(), update.h, FALSE) > NULLREGION;
    HRGN outer = std::exchange(paintRegion_, own ? update.h : nullptr);
    try {
        TCustomControl::Dispatch(message);
    } catch (...) {
        paintRegion_ = outer;
        throw;
    }
    paintRegion_ = outer;
}

void TCustomGrid::Paint() {
    HDC dc = GetCanvas()->GetHandle();
    RegionHandle whole;
    if (paintRegion_ == nullptr) {
        const TRect client = GetClientRect();
        SetRectRgn(whole.h, client.Left, client.Top, client.Right, client.Bottom);
    }
    HRGN update = paintRegion_ != nullptr ? paintRegion_ : whole.h;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int lastCol = std::max(info.Horz.FirstGridCell - 1, axes_[0].count - 1);
    const int lastRow = std::max(info.Vert.FirstGridCell - 1, axes_[1].count - 1);
    PaintCells(dc, update, info, 0, axes_[0].fixed - 1, 0, axes_[1].fixed - 1, true);
    PaintCells(dc, update, info, topLeft_.X, lastCol, 0, axes_[1].fixed - 1, true);
    PaintCells(dc, update, info, 0, axes_[0].fixed - 1, topLeft_.Y, lastRow, true);
    PaintCells(dc, update, info, topLeft_.X, lastCol, topLeft_.Y, lastRow, false);
    if (defaultDrawing_) {
        DrawLines(dc, info);
    }
    // The room past the last column and below the last row.
    const TRect client = GetClientRect();
    Fill(dc, TRect(info.Horz.GridBoundary, 0, client.Right, client.Bottom), color_);
    Fill(dc, TRect(0, info.Vert.GridBoundary, info.Horz.GridBoundary, client.Bottom), color_);
}

void TCustomGrid::PaintCells(HDC dc, HRGN update, const TGridDrawInfo& info, int firstCol,
                             int lastCol, int firstRow, int lastRow, bool fixed) {
    for (int row = firstRow; row <= lastRow; ++row) {
        const TRect rowBox = BoxRect(firstCol, row, firstCol, row);
        if (rowBox.Top >= info.Vert.GridBoundary || rowBox.IsEmpty()) {
            break;
        }
        for (int col = firstCol; col <= lastCol; ++col) {
            const TRect box = BoxRect(col, row, col, row);
            if (box.IsEmpty() || box.Left >= info.Horz.GridBoundary) {
                break;
            }
            if (!RectInRegion(update, &box)) {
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
    if (current && Focused()) {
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
        int pos = 0;
        const auto line = [&](int i, bool fixedLine) {
            pos += LineSize(axis, i);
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
            pos += lw;
        };
        for (int i = 0; i < ai.FixedCellCount; ++i) {
            line(i, true);
        }
        for (int i = ai.FirstGridCell; i < ai.GridCellCount && pos < ai.GridExtent; ++i) {
            line(i, false);
        }
    }
}

void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}
