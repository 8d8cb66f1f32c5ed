// The geometry of a dock site: row thickness, the zones that pick a row
// while a toolbar is dragged, how the toolbar windows of a row share its
// length (shortened, truncated, rest space) and the site's own size.

#include "bars/QbbarBars.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include <algorithm>
#include <vector>

namespace {

// The dock zone width, the new-row band and its offset into a row, and the
// room a shortened toolbar keeps for its mark.
constexpr int kBandWidth = 5;
constexpr int kMarkAllowance = 11;

// Centres the band in a strip one zone wide. With a zone of 23 the band starts (23 - 5) / 2 = 9
// into the strip and ends at 14, leaving 9 on its other side.
int BandOffset(int zone) {
    return (zone - kBandWidth) / 2;
}

// A bar window of a dock row as the row's layout sees it: its lengths along
// the row with the bar's frame, and where and how long it ends up.
struct Slot {
    TqbDockCol* col;
    TqbBarControl* window;
    TqbBar* bar;
    // The frame's share along and across the row. The windows report their lengths without it, so
    // RowSlots adds it to min and max, and the layout takes it off again before asking a window
    // for its size.
    int ncAlong, ncAcross;
    int min, max;
    // Filled in by the layout in PaintBarControls and only then written to the window by
    // PlaceSlots, so a row can be worked out in several passes without moving anything on screen.
    int left = 0, len = 0;
    bool truncated = false;
    bool multiLine = false;
};

// The row's windows, each untruncated and told its least and greatest
// length along the row.
std::vector<Slot> RowSlots(const std::vector<TqbDockCol*>& cols, TqbBarDockingStyle style,
                           bool horizontal) {
    std::vector<Slot> slots;
    for (TqbDockCol* col : cols) {
        TqbBarControl* window = col->GetBarControl();
        TqbBar* bar = window->GetBar();
        Slot s{col, window, bar, 0, 0, 0, 0};
        // A window without a bar counts as having no frame, and later as neither multi-line nor
        // using the rest space.
        s.ncAlong = bar == nullptr ? 0
                    : horizontal   ? bar->BarNCSizeX(style)
                                   : bar->BarNCSizeY(style);
        s.ncAcross = bar == nullptr ? 0
                     : horizontal   ? bar->BarNCSizeY(style)
                                    : bar->BarNCSizeX(style);
        s.multiLine = bar != nullptr && bar->GetMultiLine();
        // The shortening left by the previous layout is undone before the lengths are read.
        // Otherwise a window that was truncated once would be measured in that state and the row
        // would be shared out from the wrong figures.
        window->SetTruncated(false);
        if (window->GetItemLinks() != nullptr) {
            window->GetItemLinks()->SetRecentItemCount(-1);
        }
        s.min = (horizontal ? window->GetMinWidth(style) : window->GetMinHeight(style)) + s.ncAlong;
        s.max = (horizontal ? window->GetMaxWidth(style) : window->GetMaxHeight(style)) + s.ncAlong;
        // A window that can shrink must still show its mark at its least length, so a range of 40
        // to 120 becomes 51 to 120. One that already has the mark, or whose length is fixed (min
        // equal to max), keeps its minimum.
        if (!window->MarkExists() && s.min != s.max) {
            s.min += kMarkAllowance;
        }
        window->FMinLength = s.min;
        window->FMaxLength = s.max;
        slots.push_back(s);
    }
    return slots;
}

// Each window takes its place in the row, all of the row's thickness.
void PlaceSlots(std::vector<Slot>& slots, bool horizontal, int rowTop, int thickness) {
    for (Slot& s : slots) {
        // The truncated state goes in before the bounds and CalcControlsPositions, so the window
        // resizes and arranges its controls with the state of this layout and not of the last one.
        s.window->SetTruncated(s.truncated);
        s.window->FDockLeft = horizontal ? s.left : rowTop;
        s.window->FDockTop = horizontal ? rowTop : s.left;
        s.window->FDockLength = s.len;
        s.window->FDockThickness = thickness;
        const int x = horizontal ? s.left : rowTop;
        const int y = horizontal ? rowTop : s.left;
        const int w = horizontal ? s.len : thickness;
        const int h = horizontal ? thickness : s.len;
        // Bounds are set only when they differ, which spares needless window moves. The controls
        // are positioned either way, because truncation or the items can change while the
        // rectangle stays the same.
        if (s.window->GetLeft() != x || s.window->GetTop() != y || s.window->GetWidth() != w ||
            s.window->GetHeight() != h) {
            s.window->SetBounds(x, y, w, h);
        }
        s.window->CalcControlsPositions();
    }
}

} // namespace

// Takes the largest actual window size across the row, not a planned one, so the answer follows
// the layout only after PlaceSlots has run for that row. An unknown or empty row gives 0.
int TqbDockControl::GetRowThickness(int row) const {
    TqbDockRow* r = GetRow(row);
    if (r == nullptr) {
        return 0;
    }
    const bool horizontal = GetHorizontal();
    int thickness = 0;
    for (TqbDockCol* col : r->FCols) {
        TqbBarControl* window = col->GetBarControl();
        thickness = std::max(thickness, horizontal ? window->GetHeight() : window->GetWidth());
    }
    return thickness;
}

// Adds up row thicknesses to find where the row starts, and spans the whole client length. Rows
// outside the range give an empty rectangle at the origin.
TRect TqbDockControl::GetRectForRow(int row) const {
    if (row < 0 || row >= GetRowCount()) {
        return TRect{0, 0, 0, 0};
    }
    auto* self = const_cast<TqbDockControl*>(this);
    const bool horizontal = GetHorizontal();
    const TqbBarDockingStyle style = GetDockingStyle();
    TqbBars* bars = GetBars();
    int start = 0;
    if (bars != nullptr && bars->GetMoving() && (style == dsRight || style == dsBottom)) {
        // During a drag the far sites stack their rows from the far edge.
        start = horizontal ? self->GetClientHeight() : self->GetClientWidth();
        for (int r = GetRowCount() - 1; r >= row; --r) {
            start -= GetRowThickness(r);
        }
    } else {
        for (int r = 0; r < row; ++r) {
            start += GetRowThickness(r);
        }
    }
    const int thickness = GetRowThickness(row);
    if (horizontal) {
        return TRect{0, start, self->GetClientWidth(), start + thickness};
    }
    return TRect{start, 0, start + thickness, self->GetClientHeight()};
}

int TqbDockControl::GetClientSize() {
    int size = 0;
    for (int r = 0; r < GetRowCount(); ++r) {
        size += GetRowThickness(r);
    }
    return size;
}

int TqbDockControl::GetSize() {
    const int size = GetClientSize();
    // The sunken border adds 2 only when there is something to frame, so a site without rows still
    // collapses to 0.
    return size > 0 && GetSunkenBorder() ? size + 2 : size;
}

// Only the size across the rows is changed. Bottom and right sites keep their outer edge still: a
// bottom site at top 500 and height 26 that grows to 52 moves to top 474, and its lower edge stays
// at 526.
void TqbDockControl::SetSize() {
    const int size = GetSize();
    const TqbBarDockingStyle style = GetDockingStyle();
    bool changed = false;
    if (GetHorizontal()) {
        if (GetHeight() != size) {
            changed = true;
            const int top = style == dsBottom ? GetTop() + GetHeight() - size : GetTop();
            SetBounds(GetLeft(), top, GetWidth(), size);
        }
    } else if (GetWidth() != size) {
        changed = true;
        const int left = style == dsRight ? GetLeft() + GetWidth() - size : GetLeft();
        SetBounds(left, GetTop(), size, GetHeight());
    }
    // Open menus would hang in the air: the active chain closes, unless its
    // window holds the mouse (a drag of its own).
    TCustomqbBarControl* active = ActiveBarControl();
    // The handle is compared with the capture only once it is known to exist. An active window
    // without a handle cannot hold the mouse, so its chain is closed.
    if (changed && active != nullptr && FBarManager != nullptr &&
        (!active->HandleAllocated() || GetCapture() != active->GetHandle())) {
        active->HideAll();
    }
}

// Widens the site by one zone so that even an empty site of size 0 can be hit: with a zone of 23
// it offers a strip 46 thick. A vertical site is widened only sideways, while a horizontal one
// also reaches past both its ends.
TRect TqbDockControl::GetDockZoneBounds() const {
    auto* self = const_cast<TqbDockControl*>(this);
    const int zone = GetBars() != nullptr ? GetBars()->GetDockZoneWidth() : 23;
    TRect r{GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
    r.Left -= zone;
    r.Right += zone;
    if (GetHorizontal()) {
        r.Top -= zone;
        r.Bottom += zone;
    }
    TWinControl* parent = self->GetParent();
    if (parent != nullptr) {
        // The site's position is relative to its parent, so the parent does the conversion to
        // screen coordinates, which is what the docking code compares with the pointer.
        const TPoint topLeft = parent->ClientToScreen(TPoint{r.Left, r.Top});
        r = TRect{topLeft.x, topLeft.y, topLeft.x + r.Width(), topLeft.y + r.Height()};
    }
    return r;
}

// Cuts a row's strip into three half-open ranges: kind 0 before the band, kind 1 the new-row band,
// and any other kind what lies after it. Row -1 means the strip one zone wide before the first
// row, and the row count means the strip after the last. GetRowAtPos reads these ranges forwards
// and GetPosForRow backwards, so both depend on the same cuts.
void TqbDockControl::GetDockZoneMargins(int row, int kind, int& lo, int& hi) {
    const int zone = GetBars() != nullptr ? GetBars()->GetDockZoneWidth() : 23;
    const TqbBarDockingStyle style = GetDockingStyle();
    const bool farSite = style == dsRight || style == dsBottom;
    const bool horizontal = GetHorizontal();
    const int size = GetClientSize();
    const int client = horizontal ? GetClientHeight() : GetClientWidth();
    if (row == -1) {
        lo = farSite ? client - size - zone : -zone;
        hi = lo + zone;
    } else if (row == GetRowCount()) {
        lo = farSite ? client : size;
        hi = lo + zone;
    } else {
        const TRect r = GetRectForRow(row);
        lo = horizontal ? r.Top : r.Left;
        hi = horizontal ? r.Bottom : r.Right;
    }
    // The band is measured from the row's inner edge on near sites and from the opposite edge on
    // far ones. With a zone of 23 and a row from 0 to 26, a top site has its band at 9 to 14 and a
    // bottom site at 12 to 17. In a row thinner than 14 a range can come out empty or reversed,
    // and then it matches no position.
    const int split = farSite ? hi - BandOffset(zone) - kBandWidth : lo + BandOffset(zone);
    switch (kind) {
    case 0:
        hi = split;
        break;
    case 1:
        lo = split;
        hi = split + kBandWidth;
        break;
    default:
        lo = split + kBandWidth;
        break;
    }
}

// Turns a screen point into a row index, with oneOnRow telling whether the band was hit. The part
// before a row's band picks that row; the band and the part after it both give the next index.
// With two rows of 26 and a zone of 23 on a top site, 3 gives row 0, 10 gives index 1 with
// oneOnRow set, and 20 gives row 1 without it.
int TqbDockControl::GetRowAtPos(TPoint screenPoint, bool& oneOnRow) {
    oneOnRow = true;
    if (GetRowCount() == 0) {
        return 0;
    }
    const TPoint p = ScreenToClient(screenPoint);
    const int v = GetHorizontal() ? p.y : p.x;
    // The value -2 means nothing has matched yet. It has to differ from -1, which is a real match
    // in the outermost part of the strip before the first row and must also end the search.
    int answer = -2;
    for (int r = -1; r < GetRowCount() && answer == -2; ++r) {
        for (int kind = 0; kind < 3; ++kind) {
            int lo = 0;
            int hi = 0;
            GetDockZoneMargins(r, kind, lo, hi);
            if (v >= lo && v < hi) {
                answer = kind == 0 ? r : r + 1;
                oneOnRow = kind == 1;
                break;
            }
        }
    }
    // Both -1 and no match end here: the point lies outside the rows' ranges, so it goes before
    // the first row or after the last, on a row of its own.
    if (answer < 0) {
        oneOnRow = true;
        answer = v < GetClientSize() ? 0 : GetRowCount();
    }
    // An index past the last row has no existing row to join, so it always means a row of its own.
    if (answer >= GetRowCount()) {
        oneOnRow = true;
    }
    return answer;
}

// Finds the column index for a point by comparing it with the positions stored in the bars, not
// with where the layout has pushed their windows. With stored positions 0, 120 and 300, a point at
// 150 gives 2, one at exactly 120 gives 1, and one at 400 gives 3, the end of the row.
int TqbDockControl::GetColAtPos(int row, TPoint screenPoint) {
    TqbDockRow* r = GetRow(row);
    if (r == nullptr || r->GetColCount() == 0) {
        return 0;
    }
    const bool horizontal = GetHorizontal();
    TPoint p = ScreenToClient(screenPoint);
    TqbBars* bars = GetBars();
    TqbBarControl* moving =
        bars != nullptr && bars->GetMoving() ? bars->GetMovingBarControl() : nullptr;
    // During a drag the point is the pointer, somewhere inside the bar, so the grab offset is
    // taken off to compare leading edges. An internally locked window has its point used as it is.
    if (moving != nullptr && !moving->InternallyLocked()) {
        const TPoint offset = moving->GetDragPointOffset(GetDockingStyle());
        p.x -= offset.x;
        p.y -= offset.y;
    }
    const int along = horizontal ? p.x : p.y;
    for (int i = 0; i < r->GetColCount(); ++i) {
        TqbBar* bar = r->FCols[static_cast<size_t>(i)]->GetBarControl()->GetBar();
        const int stored = bar == nullptr ? 0
                           : horizontal   ? bar->GetDockedLeft()
                                          : bar->GetDockedTop();
        if (stored >= along) {
            return i;
        }
    }
    return r->GetColCount();
}

// The reverse of GetRowAtPos: keeps the point's place along the row and moves it across to the
// middle of the range that picks the given row. Moving uses the distance between the two points as
// its snap offset.
TPoint TqbDockControl::GetPosForRow(int row, bool oneOnRow, TPoint screenPoint) {
    if (row == GetRowCount()) {
        oneOnRow = false;
    }
    int across = 0;
    if (oneOnRow) {
        int lo = 0;
        int hi = 0;
        GetDockZoneMargins(row - 1, 1, lo, hi);
        across = (lo + hi) / 2;
    } else {
        int lo2 = 0;
        int hi2 = 0;
        GetDockZoneMargins(row - 1, 2, lo2, hi2);
        int lo0 = 0;
        int hi0 = 0;
        GetDockZoneMargins(row, 0, lo0, hi0);
        // The range that joins a row runs from after the previous band to before the row's own.
        // When the earlier part is the longer, it is cut to match, so the middle falls on the
        // row's starting edge: 14 to 26 and 26 to 35 become 17 to 35, whose middle is 26.
        if (hi0 - lo0 < lo0 - lo2) {
            lo2 = lo0 - (hi0 - lo0);
        }
        across = (lo2 + hi0) / 2;
    }
    TPoint p = ScreenToClient(screenPoint);
    if (GetVertical()) {
        p.x = across;
    } else {
        p.y = across;
    }
    return ClientToScreen(p);
}

// ---------------------------------------------------------------------------
// The row layout

void TqbDockControl::PaintBarControls() {
    TqbBars* bars = GetBars();
    if (FBarManager == nullptr || bars == nullptr || bars->GetLoading()) {
        return;
    }
    TCustomForm* form = FBarManager->GetMainForm();
    if (form != nullptr && form->ComponentState.Contains(csDestroying)) {
        return;
    }
    if (!ComponentState.Contains(csDesigning) && HandleAllocated()) {
        SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Alignment is held off while the windows are moved one by one, and must be released by the
    // EnableAlign at the end. The early returns all come before this point.
    DisableAlign();
    const TqbBarDockingStyle style = GetDockingStyle();
    const bool horizontal = GetHorizontal();
    const bool standard = FBarManager->GetStyle() == bmsStandard;
    const int length = horizontal ? GetClientWidth() : GetClientHeight();
    TqbBarControl* dragged = bars->GetMoving() ? bars->GetMovingBarControl() : nullptr;

    for (int ri = 0; ri < GetRowCount(); ++ri) {
        TqbDockRow* row = FRows[static_cast<size_t>(ri)];
        if (row->FCols.empty()) {
            continue;
        }
        std::vector<Slot> slots = RowSlots(row->FCols, style, horizontal);
        int sumMax = 0;
        for (const Slot& s : slots) {
            sumMax += s.max;
        }
        // This start depends on the actual thickness of other rows. Going through the rows in
        // ascending order means the ones before this row already have their new bounds when it is
        // read.
        const TRect rowRect = GetRectForRow(ri);
        const int rowTop = horizontal ? rowRect.Top : rowRect.Left;
        int thickness = 0;
        // The size across for a length along, recorded into the row's
        // thickness.
        auto sizeFor = [&](Slot& s, int len) {
            int inner = len - s.ncAlong;
            // In the standard style the mark takes 11 of a truncated window's length. For a length
            // of 200 with a frame of 10, the items are measured for 200 - 10 - 11 = 179.
            if (s.truncated && standard) {
                inner -= kMarkAllowance;
            }
            inner = std::max(inner, 1);
            const TSize size = horizontal ? s.window->GetSizeForWidth(style, inner)
                                          : s.window->GetSizeForHeight(style, inner);
            const int across = (horizontal ? size.cy : size.cx) + s.ncAcross;
            thickness = std::max(thickness, across);
            return across;
        };
        auto maxAcross = [&](Slot& s) {
            const int across =
                (horizontal ? s.window->GetMaxHeight(style) : s.window->GetMaxWidth(style)) +
                s.ncAcross;
            thickness = std::max(thickness, across);
            return across;
        };
        auto wanted = [&](const Slot& s) {
            return horizontal ? s.col->GetPos().x : s.col->GetPos().y;
        };
        const int n = static_cast<int>(slots.size());
        // Entry i holds the total least, or greatest, length of the windows before window i. These
        // totals bound how far left or right window i may start while the ones before it still
        // fit.
        std::vector<int> sumMinBefore(static_cast<size_t>(n) + 1, 0);
        std::vector<int> sumMaxBefore(static_cast<size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i) {
            sumMinBefore[static_cast<size_t>(i) + 1] =
                sumMinBefore[static_cast<size_t>(i)] + slots[static_cast<size_t>(i)].min;
            sumMaxBefore[static_cast<size_t>(i) + 1] =
                sumMaxBefore[static_cast<size_t>(i)] + slots[static_cast<size_t>(i)].max;
        }

        // A whole-row bar takes the full length whatever position is stored for it, and is decided
        // by the first window alone.
        if (slots[0].bar != nullptr && slots[0].bar->GetWholeRow()) {
            Slot& s = slots[0];
            s.left = 0;
            s.len = std::max(length, s.min);
            s.truncated = !s.multiLine && s.len < s.max;
            sizeFor(s, s.len);
        } else if (length < sumMax) {
            // Not all windows fit at full length, so the row is shared from the right, each window
            // getting what lies between its wanted position and the one after it. With a length of
            // 300 and two windows of 80 to 200 wanting 0 and 180, the second gets 300 - 180 = 120
            // and the first the remaining 180; both are truncated.
            int right = length;
            for (int i = n - 1; i >= 0; --i) {
                Slot& s = slots[static_cast<size_t>(i)];
                const int lo = sumMinBefore[static_cast<size_t>(i)];
                const int hi = sumMaxBefore[static_cast<size_t>(i)];
                int p = std::clamp(wanted(s), lo, hi);
                if (i > 0 && dragged != nullptr &&
                    slots[static_cast<size_t>(i) - 1].window == dragged) {
                    const Slot& prev = slots[static_cast<size_t>(i) - 1];
                    const int q = std::max(wanted(prev), sumMinBefore[static_cast<size_t>(i) - 1]);
                    const int g = q + prev.max;
                    // The window after the dragged one follows it to the left, so no gap opens
                    // between them. If the dragged bar wants 50 and is 100 long at most, a
                    // neighbour at 200 comes to 150, and that position is stored in its column for
                    // later layouts.
                    if (g < p) {
                        TPoint pos = s.col->GetPos();
                        (horizontal ? pos.x : pos.y) = g;
                        s.col->SetPos(pos);
                        p = g;
                    }
                }
                const int avail = right - p;
                if (avail < s.max) {
                    // Multi-line windows wrap when they get less length and fixed ones cannot
                    // shrink, so neither is marked as truncated.
                    s.truncated = !(s.multiLine || s.min == s.max);
                    s.len = std::max(s.min, avail);
                    sizeFor(s, s.len);
                } else {
                    s.len = s.max;
                    if (s.multiLine) {
                        sizeFor(s, s.len);
                    } else {
                        maxAcross(s);
                    }
                }
                // The first window takes up whatever is left, so that a crowded row has no gap at
                // its start.
                if (i == 0 && s.len < right) {
                    s.len = right;
                }
                s.left = std::clamp(right - s.len, lo, hi);
                right -= s.len;
            }
        } else {
            // Everything fits, so windows keep their wanted positions and gaps are allowed. Going
            // from the right, each is pushed left only if it would overlap the next: with a length
            // of 500 and three windows of 100 wanting 0, 350 and 420, the last moves to 400 and
            // the middle one to 300.
            int limit = length;
            for (int i = n - 1; i >= 0; --i) {
                Slot& s = slots[static_cast<size_t>(i)];
                s.len = s.max;
                if (s.multiLine) {
                    sizeFor(s, s.len);
                } else {
                    maxAcross(s);
                }
                s.left = wanted(s);
                if (s.left + s.len > limit) {
                    s.left = limit - s.len;
                }
                // Leaves room for the full lengths of the windows before this one. This cannot
                // push it back over its neighbour, since the greatest lengths together fit the
                // row.
                s.left = std::max(s.left, sumMaxBefore[static_cast<size_t>(i)]);
                limit = s.left;
            }
        }
        for (int i = 0; i < n; ++i) {
            Slot& s = slots[static_cast<size_t>(i)];
            if (s.bar == nullptr || !s.bar->GetUseRestSpace()) {
                continue;
            }
            const Slot* prev = i > 0 ? &slots[static_cast<size_t>(i) - 1] : nullptr;
            // The bar is stretched over the gaps on both sides, from the end of the previous
            // window to the start of the next or the end of the row. Ascending order matters, as
            // the previous window may itself have just been stretched.
            s.left = prev != nullptr ? prev->left + prev->len : 0;
            const int end = i + 1 < n ? slots[static_cast<size_t>(i) + 1].left : length;
            s.len = std::max(end - s.left, s.min);
        }
        for (int i = 0; i < n; ++i) {
            Slot& s = slots[static_cast<size_t>(i)];
            // A truncated last window is run to the end of the row, so it does not hide items
            // beside unused length.
            if (s.truncated && i == n - 1) {
                s.len = std::max(length - s.left, s.min);
            }
            // The window lays itself out for its final length.
            const int saved = thickness;
            sizeFor(s, s.len);
            thickness = std::max(saved, thickness);
        }
        // Placed only now, because every window gets the thickness of the thickest one, which is
        // not known until all have been measured.
        PlaceSlots(slots, horizontal, rowTop, thickness);
    }
    EnableAlign();
    Invalidate();
}
