// The grid base class: its state, the operations on counts, sizes and the
// current cell, its geometry and the deferred window work.

#include "Grids_p.h"

#include "UIThread.h"

#include <algorithm>
#include <utility>

using grids::At;

namespace {

[[noreturn]] void OutOfRange() {
    throw EInvalidGridOperation("Grid index out of range");
}

} // namespace

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks};
    axes_[0] = Axis{5, 1, 64, {}};
    axes_[1] = Axis{5, 1, 24, {}};
    options_ = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    current_ = anchor_ = topLeft_ = TGridCoord{1, 1};
    color_ = clWindow;
    parentColor_ = false;
    SetTabStop(true);
    width_ = 320;
    height_ = 120;
}

TCustomGrid::~TCustomGrid() = default;

// ---------------------------------------------------------------------------
// Counts and sizes

void TCustomGrid::SetCount(int axis, int value) {
    Axis& a = axes_[axis];
    if (value == a.count) {
        return;
    }
    if (value < 1) {
        OutOfRange();
    }
    const int oldCols = axes_[0].count;
    const int oldRows = axes_[1].count;
    // The fixed lines keep one scrollable line after them.
    if (a.fixed >= value) {
        a.fixed = value - 1;
    }
    if (!a.sizes.empty()) {
        a.sizes.resize(static_cast<size_t>(value), a.defaultSize);
    }
    a.count = value;
    ClampCoords();
    SizeChanged(oldCols, oldRows);
    Defer(kScrollBars | kRepaint);
}

void TCustomGrid::SetFixed(int axis, int value) {
    Axis& a = axes_[axis];
    if (value < 0 || value >= a.count) {
        OutOfRange();
    }
    if (value == a.fixed) {
        return;
    }
    a.fixed = value;
    ClampCoords();
    Defer(kScrollBars | kRepaint);
}

void TCustomGrid::ClampCoords() {
    for (int axis = 0; axis < 2; ++axis) {
        const Axis& a = axes_[axis];
        for (TGridCoord* c : {&current_, &anchor_, &topLeft_}) {
            At(*c, axis) = std::clamp(At(*c, axis), a.fixed, a.count - 1);
        }
    }
}

void TCustomGrid::SetDefaultSize(int axis, int value) {
    Axis& a = axes_[axis];
    if (value == a.defaultSize && a.sizes.empty()) {
        return;
    }
    a.defaultSize = value;
    a.sizes.clear();
    SizesChanged(axis);
}

int TCustomGrid::LineSize(int axis, int index) const {
    const Axis& a = axes_[axis];
    if (index < 0 || index >= a.count) {
        OutOfRange();
    }
    return a.sizes.empty() ? a.defaultSize : a.sizes[static_cast<size_t>(index)];
}

void TCustomGrid::SetLineSize(int axis, int index, int value) {
    Axis& a = axes_[axis];
    if (index < 0 || index >= a.count) {
        OutOfRange();
    }
    if (value == LineSize(axis, index)) {
        return;
    }
    // The array comes with the first size of a line's own.
    if (a.sizes.empty()) {
        a.sizes.assign(static_cast<size_t>(a.count), a.defaultSize);
    }
    a.sizes[static_cast<size_t>(index)] = value;
    SizesChanged(axis);
}

const std::vector<int>* TCustomGrid::Sizes(int axis) const {
    return axes_[axis].sizes.empty() ? nullptr : &axes_[axis].sizes;
}

void TCustomGrid::SizesChanged(int axis) {
    if (axis == 0) {
        ColWidthsChanged();
    } else {
        RowHeightsChanged();
    }
}

void TCustomGrid::SetGridLineWidth(int value) {
    if (value != gridLineWidth_ && value >= 0) {
        gridLineWidth_ = value;
        ColWidthsChanged();
        RowHeightsChanged();
    }
}

void TCustomGrid::SizeChanged(int, int) {}

void TCustomGrid::ColWidthsChanged() {
    Defer(kScrollBars | kRepaint);
}

void TCustomGrid::RowHeightsChanged() {
    Defer(kScrollBars | kRepaint);
}

void TCustomGrid::TopLeftChanged() {}
void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}

bool TCustomGrid::SelectCell(int, int) {
    return true;
}

void TCustomGrid::SetOptions(TGridOptions value) {
    if (value == options_) {
        return;
    }
    options_ = value;
    // Row select spans the anchor across the row.
    if (options_.Contains(goRowSelect)) {
        anchor_ = TGridCoord{axes_[0].count - 1, current_.Y};
        current_.X = axes_[0].fixed;
    }
    Defer(kScrollBars | kRepaint);
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
    if (value != scrollBars_) {
        scrollBars_ = value;
        Defer(kScrollBars);
    }
}

void TCustomGrid::SetDefaultDrawing(bool value) {
    if (value != defaultDrawing_) {
        defaultDrawing_ = value;
        Defer(kRepaint);
    }
}

void TCustomGrid::SetFixedColor(TColor value) {
    if (value != fixedColor_) {
        fixedColor_ = value;
        Defer(kRepaint);
    }
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        if (HandleAllocated() && IsVCLThread()) {
            RecreateWnd();
        }
    }
}

void TCustomGrid::SetCtl3D(bool value) {
    if (value != ctl3D_) {
        ctl3D_ = value;
        if (HandleAllocated() && IsVCLThread()) {
            RecreateWnd();
        }
    }
}

void TCustomGrid::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style |= WS_TABSTOP;
    if (borderStyle_ == bsSingle) {
        // A sunken edge with the 3-D look, a plain line without.
        if (ctl3D_) {
            params.ExStyle |= WS_EX_CLIENTEDGE;
        } else {
            params.Style |= WS_BORDER;
        }
    }
    params.WinClassName = "TCustomGrid";
}

void TCustomGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    pending_ |= kScrollBars;
    ApplyPending();
}

void TCustomGrid::Loaded() {
    TCustomControl::Loaded();
    Defer(kScrollBars | kRepaint);
}

void TCustomGrid::ChangeScale(int m, int d) {
    TCustomControl::ChangeScale(m, d);
    if (m == d || d == 0) {
        return;
    }
    for (int axis = 0; axis < 2; ++axis) {
        Axis& a = axes_[axis];
        a.defaultSize = MulDiv(a.defaultSize, m, d);
        for (int& s : a.sizes) {
            s = MulDiv(s, m, d);
        }
        SizesChanged(axis);
    }
}

// ---------------------------------------------------------------------------
// Moving lines and the current cell

void TCustomGrid::MoveLine(int axis, int fromIndex, int toIndex) {
    Axis& a = axes_[axis];
    if (fromIndex < 0 || fromIndex >= a.count || toIndex < 0 || toIndex >= a.count) {
        OutOfRange();
    }
    if (fromIndex == toIndex) {
        return;
    }
    if (!a.sizes.empty()) {
        auto from = a.sizes.begin() + fromIndex;
        auto to = a.sizes.begin() + toIndex;
        if (fromIndex < toIndex) {
            std::rotate(from, from + 1, to + 1);
        } else {
            std::rotate(to, from, from + 1);
        }
    }
    // A coordinate on the moved line goes with it; one between the two
    // places shifts by one towards where the line came from.
    const auto follow = [&](int& v) {
        if (v == fromIndex) {
            v = toIndex;
        } else if (fromIndex < toIndex && v > fromIndex && v <= toIndex) {
            --v;
        } else if (fromIndex > toIndex && v >= toIndex && v < fromIndex) {
            ++v;
        }
    };
    follow(At(current_, axis));
    follow(At(anchor_, axis));
    follow(At(topLeft_, axis));
    ClampCoords();
    Defer(kRepaint);
}

void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show) {
    if (col < 0 || col >= axes_[0].count || row < 0 || row >= axes_[1].count) {
        OutOfRange();
    }
    if (!SelectCell(col, row)) {
        return;
    }
    const TGridRect before = GetSelection();
    current_ = TGridCoord{col, row};
    if (options_.Contains(goRowSelect)) {
        current_.X = axes_[0].fixed;
        anchor_ = TGridCoord{axes_[0].count - 1, row};
    } else if (moveAnchor || !options_.Contains(goRangeSelect)) {
        anchor_ = current_;
    }
    if (show) {
        ScrollToShow(current_);
    }
    if (GetSelection() != before || show) {
        Defer(kRepaint);
    }
}

TGridRect TCustomGrid::GetSelection() const {
    return TGridRect{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y),
                     std::max(anchor_.X, current_.X), std::max(anchor_.Y, current_.Y)};
}

void TCustomGrid::SetSelection(const TGridRect& value) {
    if (value.Left < 0 || value.Top < 0 || value.Right >= axes_[0].count ||
        value.Bottom >= axes_[1].count) {
        OutOfRange();
    }
    anchor_ = TGridCoord{value.Left, value.Top};
    current_ = TGridCoord{value.Right, value.Bottom};
    ScrollToShow(current_);
    Defer(kRepaint);
}

void TCustomGrid::ScrollToShow(TGridCoord cell) {
    TGridCoord topLeft = topLeft_;
    for (int axis = 0; axis < 2; ++axis) {
        const int at = At(cell, axis);
        // Inside the fixed band nothing scrolls on this axis.
        if (at < axes_[axis].fixed) {
            continue;
        }
        int& first = At(topLeft, axis);
        if (at < first) {
            first = at;
        } else {
            // The least scroll: the cell becomes the last wholly visible.
            TGridDrawInfo info;
            CalcDrawInfo(info);
            const int room = At(info, axis).GridExtent - At(info, axis).FixedBoundary;
            const int lw = LineWidth(axis);
            int used = 0;
            int top = at;
            while (top >= axes_[axis].fixed) {
                used += LineSize(axis, top) + lw;
                if (used > room && top != at) {
                    ++top;
                    break;
                }
                if (top == axes_[axis].fixed) {
                    break;
                }
                --top;
            }
            first = std::max(first, std::min(top, at));
        }
    }
    MoveTopLeft(topLeft);
}

void TCustomGrid::SetTopLeftAxis(int axis, int value) {
    TGridCoord topLeft = topLeft_;
    At(topLeft, axis) = value;
    MoveTopLeft(topLeft);
}

void TCustomGrid::MoveTopLeft(TGridCoord value) {
    for (int axis = 0; axis < 2; ++axis) {
        At(value, axis) = std::clamp(At(value, axis), axes_[axis].fixed, axes_[axis].count - 1);
    }
    if (value == topLeft_) {
        return;
    }
    topLeft_ = value;
    Defer(kScrollBars | kRepaint);
    TopLeftChanged();
}

// ---------------------------------------------------------------------------
// Geometry

int TCustomGrid::LineWidth(int axis) const {
    // Columns are parted by vertical lines, rows by horizontal ones; with
    // neither option the cells lie edge to edge.
    const bool lines = axis == 0
                           ? options_.Contains(goFixedVertLine) || options_.Contains(goVertLine)
                           : options_.Contains(goFixedHorzLine) || options_.Contains(goHorzLine);
    return lines ? gridLineWidth_ : 0;
}

void TCustomGrid::CalcAxis(int axis, TGridAxisDrawInfo& info) {
    const Axis& a = axes_[axis];
    const TSize client = ClientExtent();
    info.EffectiveLineWidth = LineWidth(axis);
    info.GridExtent = axis == 0 ? client.cx : client.cy;
    info.FixedCellCount = a.fixed;
    info.FirstGridCell = At(topLeft_, axis);
    info.GridCellCount = a.count;
    int pos = 0;
    for (int i = 0; i < a.fixed; ++i) {
        pos += LineSize(axis, i) + info.EffectiveLineWidth;
    }
    info.FixedBoundary = pos;
    info.FullVisBoundary = pos;
    info.LastFullVisibleCell = info.FirstGridCell - 1;
    for (int i = info.FirstGridCell; i < a.count && pos < info.GridExtent; ++i) {
        pos += LineSize(axis, i) + info.EffectiveLineWidth;
        if (pos <= info.GridExtent) {
            info.FullVisBoundary = pos;
            info.LastFullVisibleCell = i;
        }
    }
    info.GridBoundary = std::min(pos, info.GridExtent);
}

TSize TCustomGrid::ClientExtent() {
    // Off the UI thread the window may not be asked: the extent it last had
    // stands in, so that a worker's moves scroll as the window would.
    if (IsVCLThread()) {
        const TRect client = GetClientRect();
        clientExtent_ = TSize{client.Width(), client.Height()};
    }
    return clientExtent_;
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) {
    CalcAxis(0, info.Horz);
    CalcAxis(1, info.Vert);
}

int TCustomGrid::VisibleCount(int axis) {
    TGridAxisDrawInfo info;
    CalcAxis(axis, info);
    return info.LastFullVisibleCell - info.FirstGridCell + 1;
}

int TCustomGrid::VisibleColCount() {
    return VisibleCount(0);
}

int TCustomGrid::VisibleRowCount() {
    return VisibleCount(1);
}

int TCustomGrid::MaxTopLeft(int axis) {
    TGridAxisDrawInfo info;
    CalcAxis(axis, info);
    const Axis& a = axes_[axis];
    const int room = info.GridExtent - info.FixedBoundary;
    int used = 0;
    int top = a.count;
    while (top > a.fixed && used + LineSize(axis, top - 1) + info.EffectiveLineWidth <= room) {
        --top;
        used += LineSize(axis, top) + info.EffectiveLineWidth;
    }
    return std::min(top, a.count - 1);
}

TGridCoord TCustomGrid::CalcMaxTopLeft() {
    return TGridCoord{MaxTopLeft(0), MaxTopLeft(1)};
}

TRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int from[2] = {left, top};
    int to[2] = {right, bottom};
    int edges[2][2] = {};
    for (int axis = 0; axis < 2; ++axis) {
        const TGridAxisDrawInfo& ai = At(info, axis);
        const int first = std::min(from[axis], to[axis]);
        const int last = std::max(from[axis], to[axis]);
        // Client positions of the lines that show: the fixed ones, then those
        // from the top-left on.
        int lo = -1;
        int hi = -1;
        int pos = 0;
        const auto take = [&](int i) {
            const int size = LineSize(axis, i);
            if (i >= first && i <= last) {
                lo = lo < 0 ? pos : lo;
                hi = pos + size;
            }
            pos += size + ai.EffectiveLineWidth;
        };
        for (int i = 0; i < ai.FixedCellCount && i < ai.GridCellCount; ++i) {
            take(i);
        }
        for (int i = ai.FirstGridCell; i < ai.GridCellCount && pos < ai.GridExtent; ++i) {
            take(i);
        }
        if (lo < 0) {
            return TRect();
        }
        edges[axis][0] = lo;
        edges[axis][1] = hi;
    }
    return TRect(edges[0][0], edges[1][0], edges[0][1], edges[1][1]);
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int at[2] = {x, y};
    TGridCoord cell{-1, -1};
    for (int axis = 0; axis < 2; ++axis) {
        const TGridAxisDrawInfo& ai = At(info, axis);
        if (at[axis] < 0 || at[axis] >= ai.GridBoundary) {
            return TGridCoord{-1, -1};
        }
        int pos = 0;
        int i = 0;
        const auto step = [&](int line) {
            pos += LineSize(axis, line) + ai.EffectiveLineWidth;
            return at[axis] < pos;
        };
        for (; i < ai.FixedCellCount; ++i) {
            if (step(i)) {
                break;
            }
        }
        if (i == ai.FixedCellCount) {
            for (i = ai.FirstGridCell; i < ai.GridCellCount; ++i) {
                if (step(i)) {
                    break;
                }
            }
        }
        if (i >= ai.GridCellCount) {
            return TGridCoord{-1, -1};
        }
        At(cell, axis) = i;
    }
    return cell;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) {
    const TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

// ---------------------------------------------------------------------------
// Deferred window work

bool TCustomGrid::WindowReady() const {
    return IsVCLThread() && updateLock_ == 0 && visible_ && HandleAllocated() &&
           !ComponentState.Contains(csLoading) && !ComponentState.Contains(csDestroying);
}

void TCustomGrid::Defer(unsigned what) {
    pending_ |= what;
    if (WindowReady()) {
        ApplyPending();
    }
}

void TCustomGrid::ApplyPending() {
    if (!WindowReady()) {
        return;
    }
    const unsigned what = std::exchange(pending_, 0u);
    if ((what & kScrollBars) != 0) {
        UpdateScrollRange();
    }
    if ((what & kRepaint) != 0) {
        TCustomControl::Invalidate();
    }
}

void TCustomGrid::Invalidate() {
    Defer(kRepaint);
}

int TCustomGrid::UnlockUpdates() {
    if (updateLock_ > 0 && --updateLock_ == 0) {
        ApplyPending();
    }
    return updateLock_;
}

// ---------------------------------------------------------------------------
// Messages

void TCustomGrid::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_HSCROLL:
        return WMScroll(0, message);
    case WM_VSCROLL:
        return WMScroll(1, message);
    case WM_PAINT:
        return WMPaint(message);
    case WM_TIMER:
        return WMTimer(message);
    case WM_SETCURSOR:
        return WMSetCursor(message);
    case WM_GETDLGCODE:
        return WMGetDlgCode(message);
    case WM_ERASEBKGND:
        return WMEraseBkgnd(message);
    case WM_SIZE:
        return WMSize(message);
    case CM_SHOWINGCHANGED:
        return CMShowingChanged(message);
    case CM_VISIBLECHANGED:
        return CMShowingChanged(message);
    case WM_CANCELMODE:
        return WMCancelMode(message);
    default:
        return TCustomControl::Dispatch(message);
    }
}

void TCustomGrid::WMEraseBkgnd(TMessage& message) {
    // The paint covers the whole client area.
    message.Result = 1;
}

void TCustomGrid::WMSize(TMessage& message) {
    TCustomControl::Dispatch(message);
    Defer(kScrollBars);
    Resized();
}

void TCustomGrid::CMShowingChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
    ApplyPending();
    ShowingChanged();
}

void TCustomGrid::WMCancelMode(TMessage& message) {
    TCustomControl::Dispatch(message);
    if (gridState_ != gsNormal) {
        EndMouseState(lastMouse_.x, lastMouse_.y);
    }
}
