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
        ++a.sizesVersion;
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
    ++a.sizesVersion;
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
    ++a.sizesVersion;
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
        ++a.sizesVersion;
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
        ++a.sizesVersion;
    }
    // A coordinate on the moved line goes with it; one between the two
    // places shifts by one towards where the line came from. The top-left
    // is a place of the view, not a line: the view stays where it is.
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
    ClampCoords();
    // Only the lines from one place to the other change, the selection's
    // edges with them.
    InvalidateLines(axis, fromIndex, toIndex);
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
        const Axis& a = axes_[axis];
        const int at = At(cell, axis);
        // Inside the fixed band nothing scrolls on this axis.
        if (at < a.fixed) {
            continue;
        }
        int& first = At(topLeft, axis);
        if (at < first) {
            first = at;
            continue;
        }
        // The least scroll: the cell becomes the last wholly visible.
        TGridAxisDrawInfo info;
        CalcAxis(axis, info);
        const int room = info.GridExtent - info.FixedBoundary;
        const int lw = info.EffectiveLineWidth;
        int top = at;
        if (a.sizes.empty()) {
            // The cell and as many default lines before it as the room holds.
            const int64_t step = int64_t{a.defaultSize} + lw;
            int64_t fit = 0;
            if (step > 0) {
                fit = room / step;
            } else {
                fit = room >= 0 ? int64_t{at} + 1 : 1;
            }
            top = static_cast<int>(std::max<int64_t>(a.fixed, at - std::max<int64_t>(fit, 1) + 1));
        } else {
            int used = 0;
            while (top >= a.fixed) {
                used += LineSize(axis, top) + lw;
                if (used > room && top != at) {
                    ++top;
                    break;
                }
                if (top == a.fixed) {
                    break;
                }
                --top;
            }
        }
        first = std::max(first, std::min(top, at));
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
    CalcLines(axis, info, nullptr);
}

void TCustomGrid::CalcLines(int axis, TGridAxisDrawInfo& info, AxisLayout* layout) {
    const Axis& a = axes_[axis];
    const TSize client = ClientExtent();
    const int lw = LineWidth(axis);
    info.EffectiveLineWidth = lw;
    info.GridExtent = axis == 0 ? client.cx : client.cy;
    info.FixedCellCount = a.fixed;
    info.FirstGridCell = At(topLeft_, axis);
    info.GridCellCount = a.count;
    const int first = info.FirstGridCell;
    const int64_t extent = info.GridExtent;
    const int64_t after = int64_t{a.count} - first; // the lines from the top-left on
    if (layout != nullptr) {
        *layout = AxisLayout{};
        layout->count = a.count;
        layout->fixed = a.fixed;
        layout->defaultSize = a.defaultSize;
        layout->lineWidth = lw;
        layout->first = first;
        layout->sizesVersion = a.sizesVersion;
    }
    int64_t fixedEnd = 0;
    int64_t shown = 0; // lines from the top-left on that start inside the extent
    int64_t full = 0;  // of them, those wholly inside
    int64_t end = 0;
    int64_t fullEnd = 0;
    if (a.sizes.empty()) {
        // Every line alike: the counts are quotients, so that a grid of any
        // count costs the same.
        const int64_t step = int64_t{a.defaultSize} + lw;
        fixedEnd = a.fixed * step;
        if (fixedEnd < extent) {
            if (step <= 0) {
                shown = full = after;
            } else {
                shown = std::min(after, (extent - fixedEnd + step - 1) / step);
                full = std::min(after, (extent - fixedEnd) / step);
            }
        }
        end = fixedEnd + shown * step;
        fullEnd = fixedEnd + full * step;
        if (layout != nullptr) {
            layout->uniform = true;
            layout->step = step;
            layout->fixedBoundary = fixedEnd;
        }
    } else {
        if (layout != nullptr) {
            layout->uniform = false;
            layout->starts.reserve(static_cast<size_t>(a.fixed) + 64);
        }
        int64_t pos = 0;
        for (int i = 0; i < a.fixed; ++i) {
            if (layout != nullptr) {
                layout->starts.push_back(grids::ToInt(pos));
            }
            pos += a.sizes[static_cast<size_t>(i)] + lw;
        }
        fixedEnd = fullEnd = pos;
        for (int i = first; i < a.count && pos < extent; ++i) {
            if (layout != nullptr) {
                layout->starts.push_back(grids::ToInt(pos));
            }
            pos += a.sizes[static_cast<size_t>(i)] + lw;
            ++shown;
            if (pos <= extent) {
                fullEnd = pos;
                ++full;
            }
        }
        end = pos;
    }
    info.FixedBoundary = grids::ToInt(fixedEnd);
    info.FullVisBoundary = grids::ToInt(fullEnd);
    info.LastFullVisibleCell = static_cast<int>(first + full - 1);
    info.GridBoundary = grids::ToInt(std::min(end, extent));
    if (layout != nullptr) {
        layout->last = static_cast<int>(first + shown - 1);
    }
}

const TCustomGrid::AxisLayout* TCustomGrid::PaintLayout(int axis) const {
    const AxisLayout* l = paintLayouts_[axis];
    const Axis& a = axes_[axis];
    if (l == nullptr || l->count != a.count || l->fixed != a.fixed ||
        l->defaultSize != a.defaultSize || l->lineWidth != LineWidth(axis) ||
        l->first != At(topLeft_, axis) || l->sizesVersion != a.sizesVersion) {
        return nullptr;
    }
    return l;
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
    if (a.sizes.empty()) {
        // As many default lines as the room holds end the grid.
        const int64_t step = int64_t{a.defaultSize} + info.EffectiveLineWidth;
        int64_t fit = 0;
        if (step > 0) {
            fit = room > 0 ? room / step : 0;
        } else {
            fit = room >= 0 ? a.count : 0;
        }
        const int64_t top = std::max<int64_t>(a.fixed, a.count - fit);
        return static_cast<int>(std::min<int64_t>(top, a.count - 1));
    }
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

bool TCustomGrid::LineSpan(const AxisLayout& l, int axis, int from, int to, int& lo,
                           int& hi) const {
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    // From the first line that shows in the range to the last: the fixed
    // lines come before those from the top-left on.
    const bool fixedPart = first < l.fixed && last >= 0;
    const bool scrolledPart = first <= l.last && last >= l.first;
    if (!fixedPart && !scrolledPart) {
        return false;
    }
    const int loLine = fixedPart ? std::max(first, 0) : std::max(first, l.first);
    const int hiLine = scrolledPart ? std::min(last, l.last) : std::min(last, l.fixed - 1);
    lo = l.Start(loLine);
    hi = l.Start(hiLine) + LineSize(axis, hiLine);
    return true;
}

TRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) {
    const int from[2] = {left, top};
    const int to[2] = {right, bottom};
    int edges[2][2] = {};
    for (int axis = 0; axis < 2; ++axis) {
        AxisLayout own;
        const AxisLayout* l = PaintLayout(axis);
        if (l == nullptr) {
            TGridAxisDrawInfo info;
            CalcLines(axis, info, &own);
            l = &own;
        }
        if (!LineSpan(*l, axis, from[axis], to[axis], edges[axis][0], edges[axis][1])) {
            return TRect();
        }
    }
    return TRect(edges[0][0], edges[1][0], edges[0][1], edges[1][1]);
}

int TCustomGrid::LineAt(int axis, int pos) {
    AxisLayout own;
    TGridAxisDrawInfo info;
    CalcLines(axis, info, &own);
    const AxisLayout& l = own;
    if (pos < 0 || pos >= info.GridBoundary) {
        return -1;
    }
    if (l.uniform) {
        if (l.step <= 0) {
            return -1;
        }
        if (pos < l.fixedBoundary) {
            return static_cast<int>(pos / l.step);
        }
        const int64_t line = l.first + (pos - l.fixedBoundary) / l.step;
        return line <= l.last ? static_cast<int>(line) : -1;
    }
    // The last shown line starting at or before the position: a line of
    // size 0 without grid lines takes no pixel.
    const auto it = std::upper_bound(l.starts.begin(), l.starts.end(), pos);
    if (it == l.starts.begin()) {
        return -1;
    }
    const int k = static_cast<int>(it - l.starts.begin()) - 1;
    return k < l.fixed ? k : l.first + (k - l.fixed);
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) {
    const int col = LineAt(0, x);
    const int row = col < 0 ? -1 : LineAt(1, y);
    if (col < 0 || row < 0) {
        return TGridCoord{-1, -1};
    }
    return TGridCoord{col, row};
}

void TCustomGrid::InvalidateLines(int axis, int first, int last) {
    if (!WindowReady()) {
        Defer(kRepaint);
        return;
    }
    AxisLayout l;
    TGridAxisDrawInfo info;
    CalcLines(axis, info, &l);
    int lo = 0;
    int hi = 0;
    if (!LineSpan(l, axis, first, last, lo, hi)) {
        return;
    }
    // The lines and the grid line past the last, across the client area.
    const TRect client = GetClientRect();
    hi += info.EffectiveLineWidth;
    const TRect area = axis == 0 ? TRect(lo, client.Top, hi, client.Bottom)
                                 : TRect(client.Left, lo, client.Right, hi);
    if (!area.IsEmpty()) {
        InvalidateRect(GetHandle(), &area, FALSE);
    }
}

void TCustomGrid::InvalidateCell(int col, int row) {
    if (!WindowReady()) {
        Defer(kRepaint);
        return;
    }
    const TRect box = BoxRect(col, row, col, row);
    if (!box.IsEmpty()) {
        InvalidateRect(GetHandle(), &box, FALSE);
    }
}

void TCustomGrid::InvalidateCol(int col) {
    InvalidateLines(0, col, col);
}

void TCustomGrid::InvalidateRow(int row) {
    InvalidateLines(1, row, row);
}

void TCustomGrid::InvalidateFocus() {
    // The focus shows on the current cell, across its row with row select.
    if (options_.Contains(goRowSelect)) {
        InvalidateRow(current_.Y);
    } else {
        InvalidateCell(current_.X, current_.Y);
    }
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
        return WMHScroll(message);
    case WM_VSCROLL:
        return WMVScroll(message);
    case WM_PAINT:
        return WMPaint(message);
    case WM_SETREDRAW:
        return WMSetRedraw(message);
    case WM_NCPAINT:
        return WMNCPaint(message);
    case WM_NCCALCSIZE:
        return WMNCCalcSize(message);
    case WM_TIMER:
        return WMTimer(message);
    case WM_SETCURSOR:
        return WMSetCursor(message);
    case WM_GETDLGCODE:
        return WMGetDlgCode(message);
    case WM_ERASEBKGND:
        return WMEraseBkgnd(message);
    case WM_KEYDOWN:
        return WMKeyDown(message);
    case WM_KEYUP:
        return WMKeyUp(message);
    case WM_CHAR:
        return WMChar(message);
    case WM_COMMAND:
        return WMCommand(message);
    case WM_SETFOCUS:
        return WMSetFocus(message);
    case WM_KILLFOCUS:
        return WMKillFocus(message);
    case WM_SIZE:
        return WMSize(message);
    case CM_SHOWINGCHANGED:
        return CMShowingChanged(message);
    case CM_COLORCHANGED:
        return CMColorChanged(message);
    case CM_FONTCHANGED:
        return CMFontChanged(message);
    case CM_VISIBLECHANGED:
        return CMVisibleChanged(message);
    case WM_CANCELMODE:
        return WMCancelMode(message);
    case WM_CAPTURECHANGED:
        return WMCaptureChanged(message);
    case WM_LBUTTONUP:
        return WMLButtonUp(message);
    default:
        return TCustomControl::Dispatch(message);
    }
}

void TCustomGrid::WMEraseBkgnd(TMessage& message) {
    // The paint covers the whole client area.
    message.Result = 1;
}

void TCustomGrid::WMNCPaint(TMessage& message) {
    // The window draws the frame: the sunken edge of a single border with
    // the 3-D look, a plain line without.
    TCustomControl::Dispatch(message);
}

void TCustomGrid::WMNCCalcSize(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::WMSetRedraw(TMessage& message) {
    const bool on = message.WParam != 0;
    const bool was = std::exchange(redraw_, on);
    TCustomControl::Dispatch(message);
    // What changed while painting was off shows now.
    if (on && !was) {
        Invalidate();
    }
}

void TCustomGrid::WMKeyDown(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::WMKeyUp(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::WMChar(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::WMCommand(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::WMSetFocus(TMessage& message) {
    TCustomControl::Dispatch(message);
    InvalidateFocus();
}

void TCustomGrid::WMKillFocus(TMessage& message) {
    TCustomControl::Dispatch(message);
    InvalidateFocus();
}

void TCustomGrid::WMSize(TMessage& message) {
    TCustomControl::Dispatch(message);
    Defer(kScrollBars);
    Resized();
}

void TCustomGrid::CMColorChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::CMFontChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
}

void TCustomGrid::CMShowingChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
    ApplyPending();
    ShowingChanged();
}

void TCustomGrid::CMVisibleChanged(TMessage& message) {
    // Showing the window sends CM_SHOWINGCHANGED, which tells the grid.
    TCustomControl::Dispatch(message);
    ApplyPending();
}

void TCustomGrid::WMCancelMode(TMessage& message) {
    TCustomControl::Dispatch(message);
    CancelMouseState();
}

void TCustomGrid::WMCaptureChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
    // A release lets the capture go before MouseUp ends the state; any other
    // loss cancels it.
    if (!releasing_ && reinterpret_cast<HWND>(message.LParam) != GetWindowHandle()) {
        CancelMouseState();
    }
}

void TCustomGrid::WMLButtonUp(TMessage& message) {
    const bool outer = std::exchange(releasing_, true);
    try {
        TCustomControl::Dispatch(message);
    } catch (...) {
        releasing_ = outer;
        throw;
    }
    releasing_ = outer;
}
