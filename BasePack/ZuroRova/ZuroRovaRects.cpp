// Rectangle lists of the selection and the rectangle arithmetic they share.

#include "ZuroRovaRects.h"
#include "ZuroRovaRects_p.h"

#include <algorithm>
#include <utility>

namespace {

using namespace zurorova_rects;

// Keeps lists of half-open cell rectangles and does set arithmetic on them: union, intersection,
// exclusion and symmetric difference. The methods lean on two helpers: one yields a default
// rectangle when two inputs share no cell, the other cuts what two overlapping rectangles hold
// outside their intersection into four strips. UnionWith and Exclude split the entries they meet
// that way and append the strips that hold cells. Normalize then tidies a list, and callers that
// need a compact result run it last. Regions enter through ReadRegionRects, whose bands become
// list entries.
TRect Intersection(const TRect& a, const TRect& b) {
    TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom));
    // Touching rectangles end up here too: (0,0,2,2) and (2,0,4,2) give (2,0,2,2), which has no
    // width and so counts as no overlap.
    return r.IsEmpty() ? TRect() : r;
}

TRect Bounding(const TRect& a, const TRect& b) {
    return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom));
}

// A minus B when that leaves one rectangle, else A: B must cover A across one
// whole dimension and reach past one of its edges in the other.
TRect SubtractRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty() || Intersection(a, b).IsEmpty()) {
        return a;
    }
    TRect d = a;
    const bool spansWidth = b.Left <= a.Left && b.Right >= a.Right;
    const bool spansHeight = b.Top <= a.Top && b.Bottom >= a.Bottom;
    if (spansWidth && spansHeight) {
        return TRect();
    }
    // With A (0,0,10,10), a B of (0,0,10,4) leaves (0,4,10,10). A B of (0,3,10,6) would leave two
    // pieces, so neither branch applies and A comes back whole.
    if (spansWidth) {
        if (b.Top <= a.Top) {
            d.Top = b.Bottom;
        } else if (b.Bottom >= a.Bottom) {
            d.Bottom = b.Top;
        }
    } else if (spansHeight) {
        if (b.Left <= a.Left) {
            d.Left = b.Right;
        } else if (b.Right >= a.Right) {
            d.Right = b.Left;
        }
    }
    return d;
}

} // namespace

// MakeXorRects tests corners on the right and bottom edges of its rectangles, which a half-open
// test would put outside.
bool PtInRectInclusive(int x, int y, const TRect& r) {
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}

// For A (0,0,4,4) and B (2,2,6,6) the intersection is (2,2,4,4) and the strips are (0,0,2,4),
// (2,0,4,2), (4,2,6,6) and (2,4,4,6). They do not overlap one another, and together with the
// intersection they cover exactly A and B.
void MakeXorRects(const TRect& a, const TRect& b, TXorRects& out) {
    out.fill(TRect());
    const TRect i = Intersection(a, b);
    if (i.IsEmpty()) {
        out[0] = a;
        out[1] = b;
        return;
    }
    const TRect u = Bounding(a, b);
    const auto covered = [&](const TPoint& p) {
        return PtInRectInclusive(p.x, p.y, a) || PtInRectInclusive(p.x, p.y, b);
    };
    // Each strip from three corner points: it starts at the first covered of
    // P1 and P2 and ends at P3 when covered, else at P2.
    const auto strip = [&](const TPoint& p1, const TPoint& p2, const TPoint& p3, TRect& r) {
        if (covered(p1)) {
            r = TRect(p1, covered(p3) ? p3 : p2);
            return true;
        }
        if (covered(p2)) {
            r = TRect(p2, p3);
            return true;
        }
        return false;
    };
    // The three points lie on one outer edge of the bounding box, so the strip has no thickness
    // until the line below moves its inner edge to the intersection. Where the intersection
    // already reaches that outer edge, the strip stays empty.
    if (strip(TPoint(u.Left, u.Top), TPoint(u.Left, i.Top), TPoint(u.Left, i.Bottom), out[0])) {
        out[0].Right = i.Left;
    }
    if (strip(TPoint(i.Left, u.Top), TPoint(i.Right, u.Top), TPoint(u.Right, u.Top), out[1])) {
        out[1].Bottom = i.Top;
    }
    if (strip(TPoint(u.Right, i.Top), TPoint(u.Right, i.Bottom), TPoint(u.Right, u.Bottom),
              out[2])) {
        out[2].Left = i.Right;
    }
    if (strip(TPoint(u.Left, u.Bottom), TPoint(i.Left, u.Bottom), TPoint(i.Right, u.Bottom),
              out[3])) {
        out[3].Top = i.Bottom;
    }
}

// A region's rectangles as the layer lists them: bands from top to bottom,
// left to right within a band.
bool ReadRegionRects(HRGN region, std::vector<TRect>& out) {
    out.clear();
    // The first call only asks for the size. A failure gives 0, which the header check catches
    // along with any size too small to read nCount from.
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER)) {
        return false;
    }
    std::vector<char> bytes(size);
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    if (GetRegionData(region, size, data) != size) {
        return false;
    }
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    // A count of zero leaves the list empty but still returns true, so callers can tell an empty
    // region from one that could not be read.
    out.reserve(data->rdh.nCount);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        out.emplace_back(rects[i]);
    }
    return true;
}

// ===========================================================================
// TZuroRovaRects

void TZuroRovaRects::Delete(int64_t index) {
    // The index must lie between 0 and Count() - 1, since erase does not check it.
    FItems.erase(FItems.begin() + index);
}

TRect& TZuroRovaRects::Get(int64_t index) {
    // A negative index turns into a huge size_t, so at() throws for it just as for one past the
    // end.
    return FItems.at(static_cast<size_t>(index));
}

const TRect& TZuroRovaRects::Get(int64_t index) const {
    return FItems.at(static_cast<size_t>(index));
}

void TZuroRovaRects::AssignRect(const TRect& r) {
    FItems.assign(1, r);
}

void TZuroRovaRects::AssignXorRects(const TXorRects& rects) {
    for (const TRect& r : rects) {
        if (!r.IsEmpty()) {
            FItems.push_back(r);
        }
    }
}

// Builds a new list, so entries keep their order but are not joined or freed of duplicates;
// Restrict clips as well but normalises afterwards.
void TZuroRovaRects::IntersectWith(const TRect& r) {
    std::vector<TRect> kept;
    for (const TRect& e : FItems) {
        const TRect i = Intersection(e, r);
        if (!i.IsEmpty()) {
            kept.push_back(i);
        }
    }
    FItems = std::move(kept);
}

// One entry can yield up to four pieces, one for each strip it meets, so the result may be longer
// than the list was.
void TZuroRovaRects::IntersectWithXorRects(const TXorRects& rects) {
    std::vector<TRect> kept;
    for (const TRect& e : FItems) {
        for (const TRect& x : rects) {
            const TRect i = Intersection(e, x);
            if (!i.IsEmpty()) {
                kept.push_back(i);
            }
        }
    }
    FItems = std::move(kept);
}

void TZuroRovaRects::AssignFromGDI(HRGN region) {
    // Read into a local list because ReadRegionRects clears its output before it can fail.
    std::vector<TRect> rects;
    if (ReadRegionRects(region, rects)) {
        FItems = std::move(rects);
    }
}

void TZuroRovaRects::Restrict(const TRect& r) {
    for (TRect& e : FItems) {
        e.Left = std::max(e.Left, r.Left);
        e.Top = std::max(e.Top, r.Top);
        e.Right = std::min(e.Right, r.Right);
        e.Bottom = std::min(e.Bottom, r.Bottom);
    }
    // Clipping can cross the edges: (0,0,3,2) restricted to (5,0,9,2) becomes (5,0,3,2). Such an
    // entry counts as empty and is dropped here.
    Normalize();
}

void TZuroRovaRects::SetLeftRight(int left, int right) {
    for (TRect& e : FItems) {
        e.Left = left;
        e.Right = right;
    }
    // With equal columns, entries on adjoining rows now join: rows 0 to 3 and 3 to 5 become one
    // entry of rows 0 to 5. If right is not greater than left, the list ends up empty.
    Normalize();
}

void TZuroRovaRects::UnionWith(const TRect& r) {
    bool merged = false;
    // The count is fixed before the loop, so strips appended below are not compared with R again.
    const size_t n = FItems.size();
    for (size_t k = 0; k < n; ++k) {
        const TRect e = FItems[k];
        if (e == r) {
            return;
        }
        const TRect i = Intersection(e, r);
        if (i.IsEmpty()) {
            continue;
        }
        if (i == r) {
            return;
        }
        if (i == e) {
            FItems[k] = r;
            return;
        }
        TXorRects bands;
        // The overlap replaces the entry and the strips bring in the rest of both rectangles, so R
        // itself need not be added once any entry has been split.
        MakeXorRects(e, r, bands);
        FItems[k] = i;
        AssignXorRects(bands);
        merged = true;
    }
    if (!merged) {
        FItems.push_back(r);
    }
    Normalize();
}

void TZuroRovaRects::Normalize() {
    // Restarts after every change, so each pass sees the list as it is now.
    bool changed = true;
    // A change removes exactly one entry, so the loop ends. Empty entries go first because
    // Bounding would stretch over their coordinates.
    while (changed) {
        changed = false;
        const auto empty =
            std::find_if(FItems.begin(), FItems.end(), [](const TRect& e) { return e.IsEmpty(); });
        if (empty != FItems.end()) {
            FItems.erase(empty);
            changed = true;
            continue;
        }
        for (size_t i = 0; i < FItems.size() && !changed; ++i) {
            for (size_t j = i + 1; j < FItems.size(); ++j) {
                if (FItems[i] == FItems[j]) {
                    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                    break;
                }
                const TRect u = Bounding(FItems[i], FItems[j]);
                // Holds only for two rectangles that tile their bounding box, such as (0,0,2,4)
                // and (2,0,5,4), which become (0,0,5,4). The second test turns away nested pairs:
                // for (1,1,2,2) and (0,0,4,4) the first one passes, but the second yields an empty
                // rectangle.
                if (SubtractRect(u, FItems[i]) == FItems[j] &&
                    SubtractRect(u, FItems[j]) == FItems[i]) {
                    FItems[i] = u;
                    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                    break;
                }
            }
        }
    }
}

void TZuroRovaRects::Exclude(const TRect& r) {
    // The pieces of a split entry go to the end and are not visited again.
    size_t n = FItems.size();
    size_t k = 0;
    while (k < n) {
        const TRect e = FItems[k];
        if (e == r) {
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
        const TRect i = Intersection(e, r);
        if (i.IsEmpty()) {
            ++k;
            continue;
        }
        TXorRects bands;
        // Passing the overlap instead of R leaves only strips of the entry; with R, its cells
        // outside the entry would be added to the list.
        MakeXorRects(e, i, bands);
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(k));
        // The next entry has slid into position k, so k stays while the end of the unvisited part
        // moves down by one.
        --n;
        AssignXorRects(bands);
    }
}

void TZuroRovaRects::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(), [](const TRect& a, const TRect& b) {
        return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
}

// Both differences are built in scratch lists and C is written only after A and B have been read,
// so C may be the same list as either.
void XorGridRects(const TZuroRovaRects& a, const TZuroRovaRects& b, TZuroRovaRects& c) {
    TZuroRovaRects d1;
    d1.Assign(a);
    for (const TRect& r : b.Items()) {
        d1.Exclude(r);
    }
    TZuroRovaRects d2;
    d2.Assign(b);
    for (const TRect& r : a.Items()) {
        d2.Exclude(r);
    }
    c.Assign(d1);
    for (const TRect& r : d2.Items()) {
        c.Add(r);
    }
    c.Normalize();
}
