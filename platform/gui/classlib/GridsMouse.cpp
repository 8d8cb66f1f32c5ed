// The grid base class's mouse: sizing columns and rows by their lines in the
// fixed band (a dotted XOR line follows the mouse), moving them by their
// fixed cells, and selecting by dragging over the cells, with the timed
// scroll past them.

#include "Grids_p.h"

#include "WinUserControls.h"

#include <algorithm>
#include <utility>

using grids::At;

// Reports a hit through the out parameters. With no hit, state stays gsNormal and index -1, while
// sizingPos and sizingOfs keep what the caller had in them. info is filled for both axes either
// way. Columns are tried before rows, so a point that could size either one sizes the column.
void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                  int& sizingOfs, TGridDrawInfo& info) {
    state = gsNormal;
    index = -1;
    AxisLayout layouts[2];
    CalcLines(0, info.Horz, &layouts[0]);
    CalcLines(1, info.Vert, &layouts[1]);
    const int at[2] = {x, y};
    const TGridOption sizing[2] = {goColSizing, goRowSizing};
    const TGridState states[2] = {gsColSizing, gsRowSizing};
    for (int axis = 0; axis < 2; ++axis) {
        const TGridAxisDrawInfo& ai = At(info, axis);
        const TGridAxisDrawInfo& other = At(info, 1 - axis);
        const AxisLayout& l = layouts[axis];
        // Only along the fixed band across the other axis.
        if (!options_.Contains(sizing[axis]) || at[1 - axis] >= other.FixedBoundary ||
            at[axis] >= ai.GridBoundary + grids::kSizingAfter) {
            continue;
        }
        // The zone around a line's end includes both its limits. The signed offset keeps the line
        // from jumping to the mouse: a press at 98 on an end of 100 stores -2, so a release at 130
        // puts the end at 132, still 2 pixels past the mouse.
        const auto near = [&](int i) {
            const int end = l.Start(i) + LineSize(axis, i);
            const bool hit =
                at[axis] >= end - grids::kSizingBefore && at[axis] <= end + grids::kSizingAfter;
            if (hit) {
                state = states[axis];
                index = i;
                sizingPos = at[axis];
                sizingOfs = at[axis] - end;
            }
            return hit;
        };
        // The fixed lines come first, then the scrolled ones from the first shown; lines scrolled
        // out of view between the two are not tested. Where the zones of two narrow lines overlap,
        // the lower index wins.
        for (int i = 0; i < l.fixed; ++i) {
            if (near(i)) {
                return;
            }
        }
        for (int i = l.first; i <= l.last; ++i) {
            if (near(i)) {
                return;
            }
        }
    }
}

// Drawing the same XOR line twice restores the pixels, so one routine both shows and hides it.
// That holds only while sizingPos_ and gridState_ are the same in both calls. When it returns
// early, sizingShown_ is not flipped.
void TCustomGrid::DrawSizingLine() {
    if (!HandleAllocated() || !redraw_ ||
        (gridState_ != gsColSizing && gridState_ != gsRowSizing)) {
        return;
    }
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
    // The old pen goes back in first, since a GDI pen must not be deleted while it is selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(h, dc);
    sizingShown_ = !sizingShown_;
}

// Works as a toggle like DrawSizingLine, so movePos_, moveIndex_ and the view must not change
// between showing and hiding. When the target line does not show, nothing is drawn and moveShown_
// keeps its value.
void TCustomGrid::DrawMove() {
    if (!HandleAllocated() || !redraw_ ||
        (gridState_ != gsColMoving && gridState_ != gsRowMoving)) {
        return;
    }
    const int axis = gridState_ == gsColMoving ? 0 : 1;
    AxisLayout l;
    TGridAxisDrawInfo info;
    CalcLines(axis, info, &l);
    int lo = 0;
    int hi = 0;
    if (!LineSpan(l, axis, movePos_, movePos_, lo, hi)) {
        return;
    }
    // The boundary's line: the one past the target when the line moves on,
    // the one before it otherwise.
    const int boundary = movePos_ > moveIndex_ ? hi : lo - info.EffectiveLineWidth;
    // Centres the marker on the boundary: with a width of 5 and a boundary at 100, it covers
    // pixels 98 to 102.
    const int pos = boundary - grids::kMoveMarkerWidth / 2;
    const TRect client = GetClientRect();
    auto* canvas = static_cast<TControlCanvas*>(GetCanvas());
    TPen* pen = canvas->GetPen();
    // The pen belongs to the canvas that cell painting also uses, so its width, mode and style are
    // saved here and put back after the marker. The colour is left as the caller set it.
    const int width = pen->GetWidth();
    const TPenMode mode = pen->GetMode();
    const TPenStyle style = pen->GetStyle();
    pen->SetWidth(1);
    pen->SetMode(pmXor);
    pen->SetStyle(psSolid);
    // Five one-pixel lines side by side: exactly the marker's pixels, each
    // once, whatever a wide pen's ends would do.
    for (int k = 0; k < grids::kMoveMarkerWidth; ++k) {
        if (axis == 0) {
            canvas->MoveTo(pos + k, client.Top);
            canvas->LineTo(pos + k, client.Bottom);
        } else {
            canvas->MoveTo(client.Left, pos + k);
            canvas->LineTo(client.Right, pos + k);
        }
    }
    pen->SetWidth(width);
    pen->SetMode(mode);
    pen->SetStyle(style);
    canvas->FreeHandle();
    moveShown_ = !moveShown_;
}

// The marks must come off while gridState_ still names the drag, because both drawing routines
// return at once in any other state.
void TCustomGrid::CancelMouseState() {
    if (timerOn_ && HandleAllocated()) {
        KillTimer(GetHandle(), grids::kScrollTimer);
    }
    timerOn_ = false;
    if (sizingShown_) {
        DrawSizingLine();
    }
    if (moveShown_) {
        DrawMove();
    }
    // Clears the flags even if a drawing call returned early, for instance because the window
    // handle is gone.
    sizingShown_ = moveShown_ = false;
    gridState_ = gsNormal;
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
    // Writes straight into the sizing fields, so a press that hits no line leaves sizingIndex_ at
    // -1.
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
    const bool colMove =
        cell.Y < axes_[1].fixed && cell.X >= axes_[0].fixed && options_.Contains(goColMoving);
    // The two conditions exclude each other, as one needs a scrollable column and the other a
    // fixed one. A corner cell, fixed on both axes, starts neither move.
    const bool rowMove =
        cell.X < axes_[0].fixed && cell.Y >= axes_[1].fixed && options_.Contains(goRowMoving);
    if (colMove || rowMove) {
        gridState_ = colMove ? gsColMoving : gsRowMoving;
        // Source and target start out equal, so a release without a drag moves nothing.
        moveIndex_ = movePos_ = colMove ? cell.X : cell.Y;
        // XOR of white shows on every colour; a grid that wants another sets
        // the pen when it starts a move itself.
        GetCanvas()->GetPen()->SetColor(clWhite);
        DrawMove();
        SetTimer(GetHandle(), grids::kScrollTimer, grids::kScrollPeriod, nullptr);
        timerOn_ = true;
        return;
    }
    if (cell.X >= axes_[0].fixed && cell.Y >= axes_[1].fixed) {
        StartSelecting(cell.X, cell.Y, shift);
    }
}

// Takes a cell, not a pixel position. Shift with goRangeSelect leaves the anchor in place: with
// the anchor at column 2, row 3, a shift-click on column 5, row 7 selects columns 2 to 5 and rows
// 3 to 7. Without goRangeSelect the state stays gsNormal, so later mouse moves select nothing.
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
    case gsRowSizing: {
        const bool shown = sizingShown_;
        if (shown) {
            DrawSizingLine();
        }
        // The old line has to be erased before the position changes, or the second XOR would miss
        // it and leave a trace. A hidden line stays hidden and only its position moves.
        sizingPos_ = gridState_ == gsColSizing ? x : y;
        if (shown) {
            DrawSizingLine();
        }
        break;
    }
    case gsSelecting:
        DragSelection(x, y);
        break;
    case gsColMoving:
    case gsRowMoving: {
        // The target is the line under the mouse along the axis, wherever
        // the mouse is across it; past the cells the timer scrolls.
        const int axis = gridState_ == gsColMoving ? 0 : 1;
        const int line = LineAt(axis, axis == 0 ? x : y);
        // The lower limit also rejects the -1 that LineAt gives where no line is, so the last
        // valid target stands and a fixed line cannot become one.
        if (line >= axes_[axis].fixed && line != movePos_) {
            const bool shown = moveShown_;
            if (shown) {
                DrawMove();
            }
            movePos_ = line;
            if (shown) {
                DrawMove();
            }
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
        // The anchor stays put so that the selection stretches from it, and the view is not
        // scrolled.
        MoveColRow(cell.X, cell.Y, false, false);
    }
}

// The drag is finished first, so whatever the inherited handling runs finds gsNormal and the new
// sizes or order.
void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    EndMouseState(x, y);
    TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::EndMouseState(int x, int y) {
    if (timerOn_ && HandleAllocated()) {
        KillTimer(GetHandle(), grids::kScrollTimer);
    }
    timerOn_ = false;
    // The mark comes off before the change alters what lies under it.
    if (sizingShown_) {
        DrawSizingLine();
    }
    if (moveShown_) {
        DrawMove();
    }
    sizingShown_ = moveShown_ = false;
    // The state is reset only after the marks are off, which need it, and before the change is
    // applied, so that hooks such as ColumnMoved already see gsNormal.
    const TGridState state = std::exchange(gridState_, gsNormal);
    switch (state) {
    case gsColSizing:
    case gsRowSizing: {
        const int axis = state == gsColSizing ? 0 : 1;
        const int at = axis == 0 ? x : y;
        const TRect box = BoxRect(sizingIndex_, sizingIndex_, sizingIndex_, sizingIndex_);
        const int start = axis == 0 ? box.Left : box.Top;
        SetLineSize(axis, sizingIndex_, std::max(0, at - sizingOfs_ - start));
        break;
    }
    case gsColMoving:
        if (movePos_ != moveIndex_) {
            // The move comes before the notification, so ColumnMoved finds the columns in their
            // new order. A drop on the starting column does neither.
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

// WM_SETCURSOR carries no mouse position, so it is asked for. Starting from gridState_ keeps the
// split cursor through a sizing drag even when the mouse leaves the line, and the hit test writes
// to locals so that hovering leaves the sizing fields alone.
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
        // A nonzero result stops further processing, which could otherwise replace the cursor.
        message.Result = 1;
        return;
    }
    TCustomControl::Dispatch(message);
}

// Asks the dialog manager to leave the arrow keys to the grid, and Tab too with goTabs; otherwise
// Tab goes on moving between controls.
LRESULT TCustomGrid::DialogCode() {
    return DLGC_WANTARROWS | (options_.Contains(goTabs) ? DLGC_WANTTAB : 0);
}

void TCustomGrid::WMGetDlgCode(TMessage& message) {
    message.Result = DialogCode();
}
