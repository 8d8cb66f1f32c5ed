// The grid base class's scroll bars: a range of 0 to 127 on an axis that can
// scroll, the thumb at the top-left's share of the scrollable lines, the
// scroll codes, and the timed scroll of a selection dragged past the cells.

#include "Grids_p.h"

#include "WinUserControls.h"

#include <algorithm>

using grids::At;
using grids::kScrollMax;

namespace {

int BarOf(int axis) {
    return axis == 0 ? SB_HORZ : SB_VERT;
}

} // namespace

int TCustomGrid::ScrollPosition(int axis) {
    const int fixed = axes_[axis].fixed;
    const int span = MaxTopLeft(axis) - fixed;
    if (span <= 0) {
        return 0;
    }
    return std::clamp(MulDiv(At(topLeft_, axis) - fixed, kScrollMax, span), 0, kScrollMax);
}

void TCustomGrid::UpdateScrollRange() {
    if (!HandleAllocated()) {
        return;
    }
    // Showing one bar narrows the room of both axes: a second pass settles.
    for (int pass = 0; pass < 2; ++pass) {
        const TGridCoord maxTopLeft = CalcMaxTopLeft();
        ApplyScrollBar(0, maxTopLeft);
        ApplyScrollBar(1, maxTopLeft);
    }
    // A top-left the room no longer needs comes back.
    MoveTopLeft(TGridCoord{std::min(topLeft_.X, std::max(MaxTopLeft(0), axes_[0].fixed)),
                           std::min(topLeft_.Y, std::max(MaxTopLeft(1), axes_[1].fixed))});
}

void TCustomGrid::ApplyScrollBar(int axis, const TGridCoord& maxTopLeft) {
    const HWND h = GetHandle();
    const bool wanted = scrollBars_ == ssBoth ||
                        (axis == 0 ? scrollBars_ == ssHorizontal : scrollBars_ == ssVertical);
    const bool scrolls = wanted && At(maxTopLeft, axis) > axes_[axis].fixed;
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 0, scrolls ? kScrollMax : 0, 0, 0, 0};
    si.nPos = scrolls ? ScrollPosition(axis) : 0;
    SetScrollInfo(h, BarOf(axis), &si, TRUE);
    ShowScrollBar(h, BarOf(axis), scrolls ? TRUE : FALSE);
}

void TCustomGrid::WMScroll(int axis, TMessage& message) {
    // A scroll bar control's message goes to that control.
    if (message.LParam != 0) {
        TCustomControl::Dispatch(message);
        return;
    }
    message.Result = 0;
    const int fixed = axes_[axis].fixed;
    const int maxTopLeft = std::max(MaxTopLeft(axis), fixed);
    const int page = std::max(1, VisibleCount(axis));
    const int now = At(topLeft_, axis);
    int target = now;
    switch (message.WParamLo()) {
    case SB_LINEUP:
        target = now - 1;
        break;
    case SB_LINEDOWN:
        target = now + 1;
        break;
    case SB_PAGEUP:
        target = now - page;
        break;
    case SB_PAGEDOWN:
        target = now + page;
        break;
    case SB_TOP:
        target = fixed;
        break;
    case SB_BOTTOM:
        target = maxTopLeft;
        break;
    case SB_THUMBTRACK:
        if (!options_.Contains(goThumbTracking)) {
            return;
        }
        [[fallthrough]];
    case SB_THUMBPOSITION:
        target = fixed + MulDiv(message.WParamHi(), maxTopLeft - fixed, kScrollMax);
        break;
    default:
        return;
    }
    SetTopLeftAxis(axis, std::clamp(target, fixed, maxTopLeft));
}

void TCustomGrid::TimedScroll(TGridScrollDirection direction) {
    TGridCoord topLeft = topLeft_;
    const TGridCoord maxTopLeft = CalcMaxTopLeft();
    const TGridScrollDirectionItem back[2] = {sdLeft, sdUp};
    const TGridScrollDirectionItem on[2] = {sdRight, sdDown};
    for (int axis = 0; axis < 2; ++axis) {
        int& first = At(topLeft, axis);
        if (direction.Contains(back[axis]) && first > axes_[axis].fixed) {
            --first;
        } else if (direction.Contains(on[axis]) && first < At(maxTopLeft, axis)) {
            ++first;
        }
    }
    MoveTopLeft(topLeft);
    // The current cell goes onto the edge the view moved towards.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridCoord cell = current_;
    for (int axis = 0; axis < 2; ++axis) {
        const TGridAxisDrawInfo& ai = At(info, axis);
        if (direction.Contains(back[axis])) {
            At(cell, axis) = ai.FirstGridCell;
        } else if (direction.Contains(on[axis])) {
            At(cell, axis) = std::max(ai.LastFullVisibleCell, ai.FirstGridCell);
        }
    }
    if (cell != current_) {
        MoveColRow(cell.X, cell.Y, false, false);
    }
}

void TCustomGrid::WMTimer(TMessage& message) {
    message.Result = 0;
    if (message.WParam != grids::kScrollTimer) {
        return;
    }
    TGridDrawInfo info;
    CalcDrawInfo(info);
    if (gridState_ == gsColMoving || gridState_ == gsRowMoving) {
        MoveScroll(info);
        return;
    }
    if (gridState_ != gsSelecting) {
        return;
    }
    // Past the scrolled cells on a side, the view follows that way.
    TGridScrollDirection direction;
    if (lastMouse_.x < info.Horz.FixedBoundary) {
        direction << sdLeft;
    } else if (lastMouse_.x >= info.Horz.GridBoundary) {
        direction << sdRight;
    }
    if (lastMouse_.y < info.Vert.FixedBoundary) {
        direction << sdUp;
    } else if (lastMouse_.y >= info.Vert.GridBoundary) {
        direction << sdDown;
    }
    if (!direction.Empty()) {
        TimedScroll(direction);
    }
}

void TCustomGrid::MoveScroll(const TGridDrawInfo& info) {
    // A move held past the scrolled cells scrolls its axis a line that way,
    // and the target becomes the line at that edge.
    const int axis = gridState_ == gsColMoving ? 0 : 1;
    const TGridAxisDrawInfo& ai = At(info, axis);
    const int at = axis == 0 ? lastMouse_.x : lastMouse_.y;
    const bool back = at < ai.FixedBoundary;
    const bool on = at >= ai.GridBoundary;
    if (!back && !on) {
        return;
    }
    const bool shown = moveShown_;
    if (shown) {
        DrawMove();
    }
    TGridCoord topLeft = topLeft_;
    int& first = At(topLeft, axis);
    if (back && first > axes_[axis].fixed) {
        --first;
    } else if (on && first < MaxTopLeft(axis)) {
        ++first;
    }
    MoveTopLeft(topLeft);
    TGridAxisDrawInfo now;
    CalcAxis(axis, now);
    movePos_ = back ? now.FirstGridCell : std::max(now.LastFullVisibleCell, now.FirstGridCell);
    if (shown) {
        DrawMove();
    }
}
