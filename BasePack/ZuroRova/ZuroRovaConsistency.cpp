/*
 * Checks the grid's model at four levels and puts the first fault it meets into words. The grid
 * check runs the cell check and then the selection check, which passes its region to the region
 * check and prefixes the fault. The cell check works in stages: one walk gathers the cells and the
 * spans of the merged ones, then those lists are held against MergedCells, against each other and
 * against FindMerged, each stage building on what the earlier ones established. The model is only
 * read, and `fault` is written only when the answer is false.
 */
#include "ZuroRovaConsistency.h"

#include "ZuroRova.h"
#include "ZuroRovaRects.h"
#include "ZuroRovaSelection.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

std::string RectText(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
           std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
}

std::string PlaceText(const TZuroRovaDualCollectionItem* cell) {
    return "(" + std::to_string(cell->AbsoluteNumber) + "," + std::to_string(cell->AbsoluteRow) +
           ")";
}

// The span of a merged cell, both ends included.
struct Span {
    const TZuroRovaDualCollectionItem* cell;
    int64_t left, top, right, bottom;
};

// The positions are widened before the addition, so a cell at column 2147483647 with AddCols 1
// ends at 2147483648 instead of overflowing.
Span SpanOf(const TZuroRovaDualCollectionItem* cell) {
    return {cell, cell->AbsoluteNumber, cell->AbsoluteRow,
            int64_t(cell->AbsoluteNumber) + cell->AddCols,
            int64_t(cell->AbsoluteRow) + cell->AddRows};
}

} // namespace

bool ZuroRovaRegionConsistent(const TZuroRovaRegion& region, std::string& fault) {
    // The rectangles come from the region's handle, so that the region's own count, bounds and
    // states can be measured against them further down.
    std::vector<TRect> rects;
    if (!ReadRegionRects(region.Handle(), rects)) {
        fault = "the region cannot be read";
        return false;
    }
    int64_t count = 0;
    TRect bounds;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const TRect& r = rects[i];
        if (r.Right <= r.Left || r.Bottom <= r.Top) {
            fault = "an empty rectangle " + RectText(r);
            return false;
        }
        if (r.Left < 0 || r.Top < 0 || r.Right > kZuroRovaRegionLimit ||
            r.Bottom > kZuroRovaRegionLimit) {
            fault = "a rectangle outside the region's range " + RectText(r);
            return false;
        }
        // Comparing with the previous rectangle alone is enough: a band must start at or below the
        // bottom of the one before it, so nothing can reach back to an earlier band.
        if (i > 0) {
            const TRect& p = rects[i - 1];
            // Same top means same band. After (0,0,3,2), a rectangle (2,0,5,2) fails because 3 >
            // 2, and (4,0,5,3) fails because the bottoms differ.
            if (p.Top == r.Top && (p.Bottom != r.Bottom || p.Right > r.Left)) {
                fault = "rectangles of one band that differ in height or overlap " + RectText(p) +
                        " " + RectText(r);
                return false;
            }
            // After (0,0,3,2), a rectangle (0,1,3,4) fails because 1 < 2. One that starts above
            // the previous band fails here as well, which enforces the top to bottom order.
            if (p.Top != r.Top && r.Top < p.Bottom) {
                fault =
                    "a band that starts inside the one above " + RectText(p) + " " + RectText(r);
                return false;
            }
        }
        // The sum counts each cell once because overlaps were ruled out above. It is 64-bit since
        // a single rectangle of 100000 by 100000 cells already exceeds 32 bits.
        count += int64_t(r.Width()) * r.Height();
        bounds = i == 0 ? r
                        : TRect(std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top),
                                std::max(bounds.Right, r.Right), std::max(bounds.Bottom, r.Bottom));
    }
    if (region.GetCount() != count) {
        fault = "a count of " + std::to_string(region.GetCount()) + " for rectangles of " +
                std::to_string(count) + " cells";
        return false;
    }
    const TRect box = region.GetRect();
    if (box.Left != bounds.Left || box.Top != bounds.Top || box.Right != bounds.Right ||
        box.Bottom != bounds.Bottom) {
        fault =
            "a bounding rectangle " + RectText(box) + " for rectangles within " + RectText(bounds);
        return false;
    }
    // No rectangles must read as empty and not simple, one as simple and not empty, two or more as
    // neither.
    if (region.IsEmpty() != rects.empty() || region.IsSimple() != (rects.size() == 1)) {
        fault = "an empty or simple state that " + std::to_string(rects.size()) +
                " rectangles do not have";
        return false;
    }
    return true;
}

bool ZuroRovaSelectionConsistent(const TZuroRovaSelection& selection, std::string& fault) {
    if (!ZuroRovaRegionConsistent(selection.GetRegion(), fault)) {
        fault = "selection: " + fault;
        return false;
    }
    return true;
}

bool ZuroRovaCellsConsistent(const TZuroRovaDualCollection& cells, std::string& fault) {
    std::vector<const TZuroRovaDualCollectionItem*> all;
    std::vector<Span> spanned;
    bool ok = true;
    cells.ForEachCell([&](TZuroRovaCell* cell) {
        // The walk goes on after a fault, so the remaining cells are passed over here to keep the
        // first fault's text.
        if (!ok) {
            return;
        }
        all.push_back(cell);
        if (cells.FindCell(cell->AbsoluteNumber, cell->AbsoluteRow) != cell) {
            fault = "the cell at " + PlaceText(cell) + " is not found at its position";
            ok = false;
        } else if (cell->AbsoluteNumber > cells.MaxCol || cell->AbsoluteRow > cells.MaxRow) {
            fault = "the cell at " + PlaceText(cell) + " lies beyond MaxCol " +
                    std::to_string(cells.MaxCol) + ", MaxRow " + std::to_string(cells.MaxRow);
            ok = false;
        } else if (cell->GetMerged()) {
            spanned.push_back(SpanOf(cell));
        }
    });
    if (!ok) {
        return false;
    }
    std::unordered_set<const TZuroRovaDualCollectionItem*> listed;
    for (const TZuroRovaDualCollectionItem* m : cells.MergedCells) {
        if (!listed.insert(m).second) {
            fault = "the merged cell at " + PlaceText(m) + " is listed twice";
            return false;
        }
        if (m->AddCols == 0 && m->AddRows == 0) {
            fault = "the cell at " + PlaceText(m) + " is listed as merged without a span";
            return false;
        }
    }
    for (const Span& s : spanned) {
        if (listed.count(s.cell) == 0) {
            fault = "the merged cell at " + PlaceText(s.cell) + " is missing from MergedCells";
            return false;
        }
    }
    // Each spanned cell is known to be listed and the list has no duplicates, so equal sizes mean
    // equal sets. Four listed against three spanned leaves one entry that the walk never met.
    if (listed.size() != spanned.size()) {
        fault = "MergedCells lists a cell the grid does not hold";
        return false;
    }
    // Spans by first row: one can only overlap those that start above its
    // last row, which a sweep keeps as the open ones.
    std::sort(spanned.begin(), spanned.end(),
              [](const Span& a, const Span& b) { return a.top < b.top; });
    std::vector<Span> open;
    for (const Span& s : spanned) {
        // Both ends belong to a span: one with bottom row 4 stays open for a span that starts at
        // row 4 and is dropped for one that starts at row 5.
        std::erase_if(open, [&](const Span& o) { return o.bottom < s.top; });
        for (const Span& o : open) {
            // Only columns need testing, as every open span starts no lower than this one and
            // reaches its first row. Columns 2 to 4 and 4 to 6 overlap at 4.
            if (o.left <= s.right && s.left <= o.right) {
                fault = "the spans of the merged cells at " + PlaceText(o.cell) + " and " +
                        PlaceText(s.cell) + " overlap";
                return false;
            }
        }
        open.push_back(s);
    }
    for (const TZuroRovaDualCollectionItem* cell : all) {
        // Asked for unmerged cells too, which is how a cell left stored beneath someone else's
        // span comes to light.
        const TZuroRovaCell* cover = cells.FindMerged(cell->AbsoluteNumber, cell->AbsoluteRow);
        if (cover != nullptr && cover != cell) {
            fault = "the cell at " + PlaceText(cell) +
                    " lies inside the span of the merged cell at " + PlaceText(cover);
            return false;
        }
    }
    for (const Span& s : spanned) {
        const int32_t right = static_cast<int32_t>(s.right);
        const int32_t bottom = static_cast<int32_t>(s.bottom);
        if (cells.FindMerged(s.cell->AbsoluteNumber, s.cell->AbsoluteRow) != s.cell ||
            cells.FindMerged(right, bottom) != s.cell) {
            fault = "FindMerged misses the merged cell at " + PlaceText(s.cell);
            return false;
        }
    }
    return true;
}

bool ZuroRovaGridConsistent(const TZuroRova& grid, std::string& fault) {
    // A grid without a cell collection or without a selection has nothing to contradict there, so
    // either one missing passes.
    if (grid.UsedCells != nullptr && !ZuroRovaCellsConsistent(*grid.UsedCells, fault)) {
        return false;
    }
    const TZuroRovaSelection* selection = grid.GetCellSelection();
    return selection == nullptr || ZuroRovaSelectionConsistent(*selection, fault);
}
