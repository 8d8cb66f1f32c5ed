// The selection's cell set, held in the layer's regions in every state: they
// are exact to 2^27, so no state needs the rectangle-list fallback of 16-bit
// regions.

#include "ZuroRovaRects.h"
#include "ZuroRovaRects_p.h"

#include <algorithm>

using namespace zurorova_rects;

namespace {

// Holds a set of selected cells as two regions, the current state and a backup, and answers
// queries and edits by combining them with scratch regions. Edits touch only the current region;
// Backup copies it over the other, and CollectChanges later reports where the two differ, so
// Backup has to run before the edits whose effect is wanted. Rectangles enter through
// SetRectOrEmpty, which turns one without cells into an empty region.
HRGN NewRgn(int left, int top, int right, int bottom) {
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    SetRectOrEmpty(h, left, top, right, bottom);
    return h;
}

// Region with R added is unchanged: R lies in it entirely.
bool HoldsEntireRect(HRGN region, const TRect& r) {
    // An empty rectangle counts as held by any region, while MeetsRect says no region meets it.
    if (r.IsEmpty()) {
        return true;
    }
    ScratchRgn rect, joined;
    SetRectOrEmpty(rect.h, r);
    CombineRgn(joined.h, region, rect.h, RGN_OR);
    return EqualRgn(joined.h, region) != FALSE;
}

bool MeetsRect(HRGN region, const TRect& r) {
    return !r.IsEmpty() && RectInRegion(region, &r) != FALSE;
}

// An empty R leaves the region as it is for RGN_OR and RGN_DIFF but clears it for RGN_AND, so
// Restrict to an empty rectangle empties the selection.
void Combine(HRGN region, const TRect& r, int mode) {
    ScratchRgn rect;
    SetRectOrEmpty(rect.h, r);
    CombineRgn(region, region, rect.h, mode);
}

} // namespace

// The backup starts empty, so until Backup is called CollectChanges reports the whole current
// state.
TZuroRovaRegion::TZuroRovaRegion(int left, int top, int right, int bottom)
    : FCurrent(NewRgn(left, top, right, bottom)), FBackup(NewRgn(0, 0, 0, 0)) {}

// A handle obtained from Handle() must not be used after this.
TZuroRovaRegion::~TZuroRovaRegion() {
    DeleteObject(FCurrent);
    DeleteObject(FBackup);
}

bool TZuroRovaRegion::IsEmpty() const {
    RECT box;
    return GetRgnBox(FCurrent, &box) == NULLREGION;
}

bool TZuroRovaRegion::IsSimple() const {
    RECT box;
    return GetRgnBox(FCurrent, &box) == SIMPLEREGION;
}

bool TZuroRovaRegion::PointInRegion(int x, int y) const {
    return PtInRegion(FCurrent, x, y) != FALSE;
}

bool TZuroRovaRegion::IsEntireRectInRegion(const TRect& r) const {
    return HoldsEntireRect(FCurrent, r);
}

bool TZuroRovaRegion::WasEntireRectInRegion(const TRect& r) const {
    return HoldsEntireRect(FBackup, r);
}

bool TZuroRovaRegion::IsPartOfRectInRegion(const TRect& r) const {
    return MeetsRect(FCurrent, r);
}

bool TZuroRovaRegion::WasPartOfRectInRegion(const TRect& r) const {
    return MeetsRect(FBackup, r);
}

void TZuroRovaRegion::Backup() {
    CombineRgn(FBackup, FCurrent, nullptr, RGN_COPY);
}

void TZuroRovaRegion::Clear() {
    SetRectRgn(FCurrent, 0, 0, 0, 0);
}

void TZuroRovaRegion::SetRectRegion(int left, int top, int right, int bottom) {
    SetRectOrEmpty(FCurrent, left, top, right, bottom);
}

void TZuroRovaRegion::AddRectRgn(const TRect& r) {
    Combine(FCurrent, r, RGN_OR);
}

void TZuroRovaRegion::RemoveRect(const TRect& r) {
    Combine(FCurrent, r, RGN_DIFF);
}

void TZuroRovaRegion::Restrict(const TRect& r) {
    Combine(FCurrent, r, RGN_AND);
}

void TZuroRovaRegion::Invert(const TRect& r) {
    ScratchRgn rect;
    SetRectOrEmpty(rect.h, r);
    // The operand order matters: R comes first, so selected cells outside R are lost. Columns 0 to
    // 3 inverted within columns 0 to 5 leave columns 3 to 5.
    CombineRgn(FCurrent, rect.h, FCurrent, RGN_DIFF);
}

void TZuroRovaRegion::ExpandLeftRight(int left, int right) {
    // Band by band: every rectangle of the region names rows that hold a
    // selected cell, so no row is visited on its own.
    std::vector<TRect> rects;
    // The rectangles are copied out first because the loop changes the region they come from.
    ReadRegionRects(FCurrent, rects);
    for (const TRect& r : rects) {
        AddRectRgn(TRect(left, r.Top, right, r.Bottom));
    }
}

// Cuts off the part from v on, shifts it and joins it again. With rows 2, 3 and 4 selected,
// MoveDown(3) lifts out rows 3 and 4, puts them back as 4 and 5, and leaves row 3 unselected.
void TZuroRovaRegion::ShiftFrom(int v, bool rows, int by) {
    RECT box;
    // Covers an empty region and a failed call, whose result is lower still.
    if (GetRgnBox(FCurrent, &box) <= NULLREGION) {
        return;
    }
    TRect moved = box;
    if (rows) {
        moved.Top = std::max(v, box.Top);
    } else {
        moved.Left = std::max(v, box.Left);
    }
    ScratchRgn strip, part;
    SetRectOrEmpty(strip.h, moved);
    // The part must be copied out before the next line removes it from the current state.
    CombineRgn(part.h, FCurrent, strip.h, RGN_AND);
    CombineRgn(FCurrent, FCurrent, strip.h, RGN_DIFF);
    if (by > 0) {
        // Cells pushed past the regions' limit leave the set.
        SetRectOrEmpty(strip.h, -kZuroRovaRegionLimit, -kZuroRovaRegionLimit,
                       rows ? kZuroRovaRegionLimit : kZuroRovaRegionLimit - by,
                       rows ? kZuroRovaRegionLimit - by : kZuroRovaRegionLimit);
        // Clipped before the shift, so that the far edge lands on the limit at most.
        CombineRgn(part.h, part.h, strip.h, RGN_AND);
    }
    OffsetRgn(part.h, rows ? 0 : by, rows ? by : 0);
    CombineRgn(FCurrent, FCurrent, part.h, RGN_OR);
}

void TZuroRovaRegion::MoveDown(int v) {
    ShiftFrom(v, true, 1);
}

void TZuroRovaRegion::MoveUp(int v) {
    ShiftFrom(v, true, -1);
}

void TZuroRovaRegion::MoveRight(int v) {
    ShiftFrom(v, false, 1);
}

void TZuroRovaRegion::MoveLeft(int v) {
    ShiftFrom(v, false, -1);
}

void TZuroRovaRegion::CollectChanges(TZuroRovaRects& out) const {
    ScratchRgn changed;
    CombineRgn(changed.h, FCurrent, FBackup, RGN_XOR);
    // Cleared here because AssignFromGDI keeps the old entries when the region cannot be read.
    out.Clear();
    out.AssignFromGDI(changed.h);
}

int64_t TZuroRovaRegion::GetCount() const {
    RECT box;
    const int kind = GetRgnBox(FCurrent, &box);
    if (kind == SIMPLEREGION) {
        // Widened before multiplying: 100 full columns of 134,217,725 rows are 13,421,772,500
        // cells, too many for 32 bits.
        return int64_t(box.Width()) * box.Height();
    }
    if (kind != COMPLEXREGION) {
        return 0;
    }
    std::vector<TRect> rects;
    ReadRegionRects(FCurrent, rects);
    int64_t count = 0;
    for (const TRect& r : rects) {
        // The region's rectangles do not overlap, so no cell is counted twice.
        count += int64_t(r.Width()) * r.Height();
    }
    return count;
}

// For a region of several rectangles the box can also span cells that are not selected.
TRect TZuroRovaRegion::GetRect() const {
    RECT box;
    if (GetRgnBox(FCurrent, &box) <= NULLREGION) {
        return TRect();
    }
    return box;
}
