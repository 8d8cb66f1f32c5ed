// The grid base class's mouse: sizing columns and rows by their lines in the
// fixed band (a dotted XOR line follows the mouse), moving them by their
// fixed cells, and selecting by dragging over the cells, with the timed
// scroll past them.

#include "Grids_p.h"

#include "WinUserControls.h"

#include <algorithm>
#include <utility>

using grids::At;

void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                  int& sizingOfs, TGridDrawInfo& info) {
    state = gsNormal;
    index = -1;
    CalcDrawInfo(info);
    const int at[2] = {x, y};
    const TGridOption sizing[2] = {goColSizing, goRowSizing};
    const TGridState states[2] = {gsColSizing, gsRowSizing};
    for (int axis = 0; axis < 2; ++axis) {
        const TGridAxisDrawInfo& ai = At(info, axis);
        const TGridAxisDrawInfo& other = At(info, 1 - axis);
        // Only along the fixed band across the other axis.
        if (!options_.Contains(sizing[axis]) || at[1 - axis] >= other.FixedBoundary ||
            at[axis] >= ai.GridBoundary + grids::kSizingAfter) {
            continue;
        }
        int pos = 0;
        const auto near = [&](int i) {
            pos += LineSize(axis, i);
            const bool hit =
                at[axis] >= pos - grids::kSizingBefore && at[axis] <= pos + grids::kSizingAfter;
            if (hit) {
                state = states[axis];
                index = i;
                sizingPos = at[axis];
                sizingOfs = at[axis] - pos;
            }
            pos += ai.EffectiveLineWidth;
            return hit;
        };
        for (int i = 0; i < ai.FixedCellCount; ++i) {
            if (near(i)) {
                return;
            }
        }
        for (int i = ai.FirstGridCell; i < ai.GridCellCount && pos < ai.GridExtent; ++i) {
            if (near(i)) {
                return;
            }
        }
    }
}

void TCustomGrid::DrawSizingLine() {
    const HWND h = GetHandle();
    HDC dc = GetDC(h);
    const TRect client = GetClientRect();
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    const int mode = SetROP2(dc, R2_XORPEN);
    if (gridState_ == gsColSizing) {
        MoveToEx(dc, sizingPos_, 0, nullptr);
        LineTo(dc, sizingPos_, client.Bottom);
    } else {
        MoveToEx(dc, 0, sizingPos_, nullptr);
        LineTo(dc, client.Right, sizingPos_);
    }
    SetROP2(dc, mode);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(h, dc);
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !HandleAllocated()) {
        return;
    }
    if (CanFocus() && !Focused()) {
        SetFocus();
    }
    lastMouse_ = TPoint(x, y);
    TGridDrawInfo info;
    TGridState state = gsNormal;
    CalcSizingState(x, y, state, sizingIndex_, sizingPos_, sizingOfs_, info);
    if (state != gsNormal) {
        gridState_ = state;
        DrawSizingLine();
        return;
    }
    const TGridCoord cell = MouseCoord(x, y);
    if (cell.X < 0) {
        return;
    }
    // A fixed cell across the scrolled lines moves its line.
    if (cell.Y < axes_[1].fixed && cell.X >= axes_[0].fixed && options_.Contains(goColMoving)) {
        gridState_ = gsColMoving;
        moveIndex_ = movePos_ = cell.X;
        return;
    }
    if (cell.X < axes_[0].fixed && cell.Y >= axes_[1].fixed && options_.Contains(goRowMoving)) {
        gridState_ = gsRowMoving;
        moveIndex_ = movePos_ = cell.Y;
        return;
    }
    if (cell.X >= axes_[0].fixed && cell.Y >= axes_[1].fixed) {
        StartSelecting(cell.X, cell.Y, shift);
    }
}

void TCustomGrid::StartSelecting(int col, int row, TShiftState shift) {
    const bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
    MoveColRow(col, row, !extend, true);
    if (options_.Contains(goRangeSelect)) {
        gridState_ = gsSelecting;
        SetTimer(GetHandle(), grids::kScrollTimer, grids::kScrollPeriod, nullptr);
        timerOn_ = true;
    }
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    lastMouse_ = TPoint(x, y);
    switch (gridState_) {
    case gsColSizing:
    case gsRowSizing:
        DrawSizingLine();
        sizingPos_ = gridState_ == gsColSizing ? x : y;
        DrawSizingLine();
        break;
    case gsSelecting:
        DragSelection(x, y);
        break;
    case gsColMoving:
    case gsRowMoving: {
        const TGridCoord cell = MouseCoord(x, y);
        const int at = gridState_ == gsColMoving ? cell.X : cell.Y;
        const int fixed = axes_[gridState_ == gsColMoving ? 0 : 1].fixed;
        if (at >= fixed) {
            movePos_ = at;
        }
        break;
    }
    default:
        break;
    }
}

void TCustomGrid::DragSelection(int x, int y) {
    const TGridCoord cell = MouseCoord(x, y);
    if (cell.X >= axes_[0].fixed && cell.Y >= axes_[1].fixed && cell != current_) {
        MoveColRow(cell.X, cell.Y, false, false);
    }
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    EndMouseState(x, y);
    TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::EndMouseState(int x, int y) {
    const TGridState state = std::exchange(gridState_, gsNormal);
    if (timerOn_ && HandleAllocated()) {
        KillTimer(GetHandle(), grids::kScrollTimer);
    }
    timerOn_ = false;
    switch (state) {
    case gsColSizing:
    case gsRowSizing: {
        // The line comes off before the size changes what lies under it.
        gridState_ = state;
        DrawSizingLine();
        gridState_ = gsNormal;
        const int axis = state == gsColSizing ? 0 : 1;
        const int at = axis == 0 ? x : y;
        const TRect box = BoxRect(sizingIndex_, sizingIndex_, sizingIndex_, sizingIndex_);
        const int start = axis == 0 ? box.Left : box.Top;
        SetLineSize(axis, sizingIndex_, std::max(0, at - sizingOfs_ - start));
        break;
    }
    case gsColMoving:
        if (movePos_ != moveIndex_) {
            MoveColumn(moveIndex_, movePos_);
            ColumnMoved(moveIndex_, movePos_);
        }
        break;
    case gsRowMoving:
        if (movePos_ != moveIndex_) {
            MoveRow(moveIndex_, movePos_);
            RowMoved(moveIndex_, movePos_);
        }
        break;
    default:
        break;
    }
}

void TCustomGrid::WMSetCursor(TMessage& message) {
    POINT p{};
    GetCursorPos(&p);
    const TPoint at = ScreenToClient(TPoint(p.x, p.y));
    TGridState state = gridState_;
    if (state == gsNormal && static_cast<short>(LOWORD(message.LParam)) == HTCLIENT) {
        int index = 0;
        int pos = 0;
        int ofs = 0;
        TGridDrawInfo info;
        CalcSizingState(at.x, at.y, state, index, pos, ofs, info);
    }
    if (state == gsColSizing || state == gsRowSizing) {
        ::SetCursor(CursorHandle(state == gsColSizing ? crHSplit : crVSplit));
        message.Result = 1;
        return;
    }
    TCustomControl::Dispatch(message);
}

LRESULT TCustomGrid::DialogCode() {
    return DLGC_WANTARROWS | (options_.Contains(goTabs) ? DLGC_WANTTAB : 0);
}

void TCustomGrid::WMGetDlgCode(TMessage& message) {
    message.Result = DialogCode();
}
