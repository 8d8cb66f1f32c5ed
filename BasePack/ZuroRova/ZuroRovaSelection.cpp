// The grid's multi-rectangle selection over its selection region.

#include "ZuroRovaSelection.h"
#include "ZuroRovaRects_p.h"

#include <algorithm>
#include <new>
#include <unordered_set>

using namespace zurorova_rects;

namespace {

// Holds the selection as a region with one unit per cell position, in half-open rectangles;
// inclusive grid rectangles therefore gain one at the right and bottom here and lose it on the way
// out. The editing methods that are asked to repaint call SaveState first, change the region and
// end with InvalidateChanges, which repaints the difference. Bulk setters and clearing walk the
// region position by position, or only the stored cells once the selection exceeds kPositionLimit.
TRect ToRegion(const TZuroRovaGridRect& r) {
    return TRect(r.Left, r.Top, r.Right + 1, r.Bottom + 1);
}

// Rectangles that miss each other would give crossed edges, such as Left 5 with Right 2, so such a
// result is replaced by the plain empty rectangle.
TRect Intersection(const TRect& a, const TRect& b) {
    const TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom));
    return r.IsEmpty() ? TRect() : r;
}

// The visible span of a cell, half-open; empty for a cell wholly hidden.
TRect SpanOf(const TZuroRovaCell* cell) {
    const int left = cell->GetStartCol();
    const int top = cell->GetStartRow();
    if (left < 0 || top < 0) {
        return TRect();
    }
    // End indexes are inclusive: a cell over columns 2 to 4 in row 1 becomes (2, 1, 5, 2).
    return TRect(left, top, cell->GetEndCol() + 1, cell->GetEndRow() + 1);
}

// Positions covered by the region inside R.
int64_t CountIn(HRGN region, const TRect& r) {
    ScratchRgn part;
    SetRectOrEmpty(part.h, r);
    // The scratch region is both source and target, which CombineRgn allows, so the selection
    // itself stays unchanged.
    CombineRgn(part.h, part.h, region, RGN_AND);
    std::vector<TRect> rects;
    ReadRegionRects(part.h, rects);
    int64_t count = 0;
    for (const TRect& e : rects) {
        // A region's rectangles never overlap, so their areas add up to the exact count; 64 bits
        // keep large selections from overflowing.
        count += int64_t(e.Width()) * e.Height();
    }
    return count;
}

template <class F> void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        // A handler's failure never reaches the selection.
    }
}

} // namespace

// ===========================================================================
// TZuroRovaCellList

bool TZuroRovaCellList::Add(TZuroRovaCell* cell) {
    std::lock_guard<std::mutex> guard(lock_);
    // The set rejects repeats and the vector keeps the order of first arrival. Both must change
    // under the same lock, or Count and the duplicate test would disagree.
    if (!listed_.insert(cell).second) {
        return false;
    }
    items_.push_back(cell);
    return true;
}

void TZuroRovaCellList::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // Only the pointers are dropped; the cells are not deleted.
    items_.clear();
    listed_.clear();
}

int64_t TZuroRovaCellList::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int64_t>(items_.size());
}

// Returns with the mutex held, so each call needs one UnlockList from the same thread. The mutex
// is not recursive: Add, Clear or Count must not be called by that thread in between.
const std::vector<TZuroRovaCell*>& TZuroRovaCellList::LockList() {
    lock_.lock();
    return items_;
}

void TZuroRovaCellList::UnlockList() {
    lock_.unlock();
}

// ===========================================================================
// TZuroRovaSelection

TZuroRovaSelection::TZuroRovaSelection(TZuroRova* grid, const TZuroRovaGridRect& rect)
    : FGrid(grid), FRegion(0, 0, 0, 0) {
    Assign(rect);
}

void TZuroRovaSelection::Assign(const TZuroRovaGridRect& rect) {
    // A Left of -1 stands for no selection, the same form that GetRect returns for an empty
    // region.
    if (rect.Left == -1) {
        FRegion.Clear();
        return;
    }
    const TRect r = ToRegion(rect);
    FRegion.SetRectRegion(r.Left, r.Top, r.Right, r.Bottom);
}

int TZuroRovaSelection::FirstSelectableCol() const {
    return (FGrid->Options & pgoSelectFixedCols) != 0 ? FGrid->HeadersOffset()
                                                      : FGrid->GetFixedCols();
}

int TZuroRovaSelection::FirstSelectableRow() const {
    return (FGrid->Options & pgoSelectFixedRows) != 0 ? FGrid->HeadersOffset()
                                                      : FGrid->GetFixedRows();
}

// Half-open bounds of what may be selected; Invert and Check keep the region inside it.
TRect TZuroRovaSelection::SelectableArea() const {
    return TRect(FirstSelectableCol(), FirstSelectableRow(), FGrid->GetColCount(),
                 FGrid->GetRowCount());
}

// A merged cell counts as selected as soon as one position of its span is in the region, while a
// plain cell needs its own position there. Null and hidden plain cells give false.
bool TZuroRovaSelection::Contains(const TZuroRovaCell* cell) const {
    if (!cell) {
        return false;
    }
    if (cell->GetMerged()) {
        return FRegion.IsPartOfRectInRegion(SpanOf(cell));
    }
    const int col = cell->GetStartCol();
    const int row = cell->GetStartRow();
    return col >= 0 && row >= 0 && IsCoordSelected(col, row);
}

TRect TZuroRovaSelection::LineStrip(int axis, int index) const {
    // A column below the heading row, a row right of the heading column.
    const int h = FGrid->HeadersOffset();
    // With a headers offset of 1 and 10 rows, column 3 becomes (3, 1, 4, 10), so the heading cell
    // never has to be selected.
    return axis == 0 ? TRect(index, h, index + 1, FGrid->GetRowCount())
                     : TRect(h, index, FGrid->GetColCount(), index + 1);
}

// All the row and column questions end here. Axis 0 asks about a column and 1 about a row, entire
// demands the whole strip instead of any part, and before looks at the backup made by SaveState.
bool TZuroRovaSelection::LineSelected(int axis, int index, bool entire, bool before) const {
    const TRect r = LineStrip(axis, index);
    if (!entire) {
        return before ? FRegion.WasPartOfRectInRegion(r) : FRegion.IsPartOfRectInRegion(r);
    }
    // A grid without cells past the headers gives an empty strip, which must not count as entirely
    // selected.
    return !r.IsEmpty() &&
           (before ? FRegion.WasEntireRectInRegion(r) : FRegion.IsEntireRectInRegion(r));
}

bool TZuroRovaSelection::IsColSelected(int col) const {
    return LineSelected(0, col, false, false);
}

bool TZuroRovaSelection::IsRowSelected(int row) const {
    return LineSelected(1, row, false, false);
}

bool TZuroRovaSelection::IsEntireColSelected(int col) const {
    return LineSelected(0, col, true, false);
}

bool TZuroRovaSelection::IsEntireRowSelected(int row) const {
    return LineSelected(1, row, true, false);
}

// The Was variants answer from the last backup, so they mean something only between a SaveState
// and the next one.
bool TZuroRovaSelection::WasColSelected(int col) const {
    return LineSelected(0, col, false, true);
}

bool TZuroRovaSelection::WasRowSelected(int row) const {
    return LineSelected(1, row, false, true);
}

bool TZuroRovaSelection::WasEntireColSelected(int col) const {
    return LineSelected(0, col, true, true);
}

bool TZuroRovaSelection::WasEntireRowSelected(int row) const {
    return LineSelected(1, row, true, true);
}

// Measured from the headers offset, so fixed rows and columns beyond the headers must be selected
// as well. A grid with nothing past its headers gives false.
bool TZuroRovaSelection::IsEverythingSelected() const {
    const int h = FGrid->HeadersOffset();
    const TRect all(h, h, FGrid->GetColCount(), FGrid->GetRowCount());
    return !all.IsEmpty() && FRegion.IsEntireRectInRegion(all);
}

// ---------------------------------------------------------------------------
// Changes and their repaint

void TZuroRovaSelection::SaveState() {
    // Must run before the region is edited. InvalidateChanges compares these flags, the old
    // rectangle and the backup with the new state; taken afterwards, they would show no
    // difference.
    FWasMultiple = IsMultiple();
    FWasEverythingSelected = IsEverythingSelected();
    FWasSimple = IsSimple();
    FWasRect = FRegion.GetRect();
    FRegion.Backup();
}

void TZuroRovaSelection::InvalidateChanges() {
    TZuroRovaHost* host = FGrid->GetHost();
    if (IsMultiple() != FWasMultiple || IsEverythingSelected() != FWasEverythingSelected) {
        // The selection colours of every cell may change.
        host->Invalidate();
        return;
    }
    if (FGrid->GetSpreadsheetHeaders() &&
        (FGrid->SpreadsheetOptions & TZuroRova::soExcelStyleHeadingHighlight) != 0) {
        InvalidateHeadings();
    }
    TZuroRovaRects changes;
    // The changes are the areas where the region differs from its backup.
    FRegion.CollectChanges(changes);
    const TRect nowRect = FRegion.GetRect();
    const bool simple = IsSimple();
    // Frame repainting is needed when the selection was or is a single rectangle, unless it was
    // and still is the same one.
    const bool frame = (FGrid->SpreadsheetOptions & TZuroRova::soExcelStyleSelection) != 0 &&
                       (FWasSimple || simple) && !(FWasSimple && simple && FWasRect == nowRect);
    if (!frame) {
        for (const TRect& r : changes.Items()) {
            // InvalidateGridRect takes inclusive bounds, so the half-open columns 2 to 5 are
            // passed as 2 to 4.
            host->InvalidateGridRect(TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
        }
        return;
    }
    // A single rectangle is framed three pixels either side of its outline,
    // over the cells on both sides of it: the old frame and the new one are
    // repainted with the changed cells, each cell once.
    ScratchRgn area, piece;
    for (const TRect& r : changes.Items()) {
        SetRectOrEmpty(piece.h, r);
        CombineRgn(area.h, area.h, piece.h, RGN_OR);
    }
    const auto addFrame = [&](const TRect& r) {
        // Each strip is two cells thick, one inside the outline and one outside. For Left 2 and
        // Right 5 the left strip covers columns 1 and 2 and the right strip columns 4 and 5.
        const TRect sides[] = {
            TRect(r.Left - 1, r.Top - 1, r.Right + 1, r.Top + 1),
            TRect(r.Left - 1, r.Bottom - 1, r.Right + 1, r.Bottom + 1),
            TRect(r.Left - 1, r.Top - 1, r.Left + 1, r.Bottom + 1),
            TRect(r.Right - 1, r.Top - 1, r.Right + 1, r.Bottom + 1),
        };
        for (const TRect& s : sides) {
            SetRectOrEmpty(piece.h, s);
            CombineRgn(area.h, area.h, piece.h, RGN_OR);
        }
    };
    if (FWasSimple) {
        addFrame(FWasRect);
    }
    if (simple) {
        addFrame(nowRect);
    }
    // Strips around a selection at the grid's edge reach index -1 or past the last line, so the
    // area is cut back to the grid.
    SetRectOrEmpty(piece.h, 0, 0, FGrid->GetColCount(), FGrid->GetRowCount());
    CombineRgn(area.h, area.h, piece.h, RGN_AND);
    std::vector<TRect> rects;
    ReadRegionRects(area.h, rects);
    for (const TRect& r : rects) {
        host->InvalidateGridRect(TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
    }
}

// Compares each heading's partial and entire selection before and now, and repaints only those
// that differ. It relies on the backup still being the one from before the edit.
void TZuroRovaSelection::InvalidateHeadings() {
    TZuroRovaHost* host = FGrid->GetHost();
    // Viewport is a callback that may be unset; a default viewport is used then.
    const TZuroRovaViewport view = Viewport ? Viewport() : TZuroRovaViewport();
    const int colCount = FGrid->GetColCount();
    const int rowCount = FGrid->GetRowCount();
    const auto colChanged = [&](int col) {
        return IsColSelected(col) != WasColSelected(col) ||
               IsEntireColSelected(col) != WasEntireColSelected(col);
    };
    const auto rowChanged = [&](int row) {
        return IsRowSelected(row) != WasRowSelected(row) ||
               IsEntireRowSelected(row) != WasEntireRowSelected(row);
    };
    const auto visit = [](int first, int last, int count, const auto& changed, const auto& paint) {
        // Index 0, the corner heading, is skipped. The 64-bit counter cannot overflow when last is
        // close to the largest int.
        for (int64_t i = std::max(first, 1); i <= last && i < count; ++i) {
            if (changed(static_cast<int>(i))) {
                paint(static_cast<int>(i));
            }
        }
    };
    const auto paintCol = [&](int col) { host->InvalidateCell(col, 0); };
    const auto paintRow = [&](int row) { host->InvalidateCell(0, row); };
    // Fixed columns stay on screen however far the grid is scrolled, so they are checked apart
    // from the scrolled range.
    visit(1, FGrid->GetFixedCols() - 1, colCount, colChanged, paintCol);
    if (view.VisibleColCount >= 0) {
        // One column beyond the last fully visible one shows in part.
        visit(view.LeftCol, view.LeftCol + view.VisibleColCount, colCount, colChanged, paintCol);
    }
    visit(1, FGrid->GetFixedRows() - 1, rowCount, rowChanged, paintRow);
    if (view.VisibleRowCount >= 0) {
        visit(view.TopRow, view.TopRow + view.VisibleRowCount, rowCount, rowChanged, paintRow);
    }
}

void TZuroRovaSelection::InvalidateCells() {
    TZuroRovaHost* host = FGrid->GetHost();
    // Nothing is repainted while the grid is hidden or its updates are locked.
    if (!host->IsVisible() || FGrid->GetUpdateCount() != 0) {
        return;
    }
    std::vector<TRect> rects;
    // Repaints the whole selection, whatever changed; it needs no SaveState.
    ReadRegionRects(FRegion.Handle(), rects);
    for (const TRect& r : rects) {
        host->InvalidateGridRect(TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
    }
}

// ---------------------------------------------------------------------------
// Adding and removing

std::vector<TRect> TZuroRovaSelection::Coverage(const TRect& r) const {
    if (r.IsEmpty()) {
        return {};
    }
    // In row-select mode the rows are widened to all selectable columns, and this is the only part
    // returned.
    if ((FGrid->Options & pgoRowSelect) != 0) {
        return {TRect(FirstSelectableCol(), r.Top, FGrid->GetColCount(), r.Bottom)};
    }
    // The asked rectangle comes first and the span of each merged cell it touches follows.
    // AddCoord and RemoveCoord depend on this order when they take the last part.
    std::vector<TRect> out{r};
    for (TZuroRovaDualCollectionItem* item : FGrid->UsedCells->MergedCells) {
        const TRect span = SpanOf(static_cast<TZuroRovaCell*>(item));
        if (!Intersection(span, r).IsEmpty()) {
            out.push_back(span);
        }
    }
    return out;
}

// Takes the rectangle as given, without widening it to merged cells or rows as ReplaceGridRect and
// AddCoord do. With invalidate false there is neither a backup nor a repaint.
void TZuroRovaSelection::AddGridRect(const TZuroRovaGridRect& rect, bool replace, bool invalidate) {
    if (invalidate) {
        SaveState();
    }
    const TRect r = ToRegion(rect);
    if (replace) {
        FRegion.SetRectRegion(r.Left, r.Top, r.Right, r.Bottom);
    } else {
        FRegion.AddRectRgn(r);
    }
    if (invalidate) {
        InvalidateChanges();
    }
}

// Swaps one rectangle for another while the rest of the selection stays. Positions under the old
// coverage go even if another rectangle had added them too, unless the new coverage brings them
// back.
void TZuroRovaSelection::ReplaceGridRect(const TZuroRovaGridRect& oldRect,
                                         const TZuroRovaGridRect& newRect, bool invalidate) {
    if (invalidate) {
        SaveState();
    }
    // Every removal precedes every addition, so the union of what the
    // positions take is removed and added whole.
    for (const TRect& r : Coverage(ToRegion(oldRect))) {
        FRegion.RemoveRect(r);
    }
    for (const TRect& r : Coverage(ToRegion(newRect))) {
        FRegion.AddRectRgn(r);
    }
    if (invalidate) {
        InvalidateChanges();
    }
}

void TZuroRovaSelection::AddCoord(int col, int row, bool replace, bool invalidate) {
    if (invalidate) {
        SaveState();
    }
    // One position is never an empty rectangle, so there is at least one part and back() below is
    // valid.
    const std::vector<TRect> parts = Coverage(TRect(col, row, col + 1, row + 1));
    // A covering cell's span holds the position, so the last part is the
    // whole of what is added.
    const TRect r = parts.back();
    if (replace) {
        FRegion.SetRectRegion(r.Left, r.Top, r.Right, r.Bottom);
    } else {
        FRegion.AddRectRgn(r);
    }
    if (invalidate) {
        InvalidateChanges();
    }
}

// Takes out the whole merged cell or row that holds the position. The handler is told last, when
// the region and its repaint are already settled.
void TZuroRovaSelection::RemoveCoord(int col, int row, bool invalidate, bool notify) {
    if (invalidate) {
        SaveState();
    }
    // As in AddCoord, the last part is the covering span if there is one, otherwise the position
    // itself.
    const TRect r = Coverage(TRect(col, row, col + 1, row + 1)).back();
    FRegion.RemoveRect(r);
    if (invalidate) {
        InvalidateChanges();
    }
    if (notify && OnCellDeselected) {
        Notify(r);
    }
}

// The caller has to make sure that OnCellDeselected is set; it is not tested here.
void TZuroRovaSelection::Notify(const TRect& r) {
    std::unordered_set<TZuroRovaCell*> told;
    try {
        for (int col = r.Left; col < r.Right; ++col) {
            for (int row = r.Top; row < r.Bottom; ++row) {
                TZuroRovaCell* cell = FGrid->ReadCell(col, row);
                // A merged cell is met at each position of its span but reported only at the
                // first, going down each column in turn. Positions without a stored cell are
                // reported as well.
                if (cell && cell->GetMerged() && !told.insert(cell).second) {
                    continue;
                }
                OnCellDeselected(FGrid, col, row);
            }
        }
    } catch (...) {
        // A failing handler ends the notifications.
    }
}

TZuroRovaGridRect TZuroRovaSelection::GetRect() const {
    const TRect r = FRegion.GetRect();
    // Four times -1 marks an empty selection, and Assign turns that back into an empty region.
    if (r.IsEmpty()) {
        return {-1, -1, -1, -1};
    }
    return {r.Left, r.Top, r.Right - 1, r.Bottom - 1};
}

// Counts a merged cell once, however many of its positions are selected. One over 2 by 3 fully
// selected positions adds 6 to the count and then loses 5. Running out of memory gives -1.
int64_t TZuroRovaSelection::GetUniqueCount() const {
    try {
        int64_t count = GetCount();
        for (TZuroRovaDualCollectionItem* item : FGrid->UsedCells->MergedCells) {
            const int64_t inSpan =
                CountIn(FRegion.Handle(), SpanOf(static_cast<TZuroRovaCell*>(item)));
            if (inSpan > 1) {
                count -= inSpan - 1;
            }
        }
        return count;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

bool TZuroRovaSelection::Invert() {
    try {
        // Only the selectable area is inverted, so headers and fixed lines that cannot be selected
        // are not picked up.
        FRegion.Invert(SelectableArea());
        FGrid->GetHost()->Invalidate();
        return true;
    } catch (...) {
        return false;
    }
}

void TZuroRovaSelection::Check() {
    // Cuts the selection back to the selectable area, for use after the counts or options shrink
    // it. Nothing is repainted here.
    FRegion.Restrict(SelectableArea());
}

void TZuroRovaSelection::RowSelect(int left, int right) {
    // Without a selection the current row is taken, provided there is one; otherwise the existing
    // selection is stretched. The right bound is inclusive, hence the added one.
    if (IsEmpty()) {
        const int row = FGrid->GetRow();
        if (row >= 0) {
            FRegion.SetRectRegion(left, row, right + 1, row + 1);
        }
        return;
    }
    FRegion.ExpandLeftRight(left, right + 1);
}

// ---------------------------------------------------------------------------
// Structural edits

void TZuroRovaSelection::InsertRow(int row) {
    FRegion.MoveDown(row);
}

void TZuroRovaSelection::InsertColumn(int col) {
    FRegion.MoveRight(col);
}

void TZuroRovaSelection::DeleteRow(int row) {
    // The deleted row is cleared first and the rows below then close the gap. In the other order
    // the row moving up would mix with the deleted row's selection.
    FRegion.RemoveRect(TRect(-kZuroRovaRegionLimit, row, kZuroRovaRegionLimit, row + 1));
    FRegion.MoveUp(row + 1);
}

void TZuroRovaSelection::DeleteColumn(int col) {
    // Follows the same order as DeleteRow: clear the column, then pull in the columns to its
    // right.
    FRegion.RemoveRect(TRect(col, -kZuroRovaRegionLimit, col + 1, kZuroRovaRegionLimit));
    FRegion.MoveLeft(col + 1);
}

void TZuroRovaSelection::MoveRow(int from, int to) {
    MoveLine(true, from, to);
}

void TZuroRovaSelection::MoveColumn(int from, int to) {
    MoveLine(false, from, to);
}

// Carries the selected stretches of one line to its new index. They are copied out first, because
// the line's old place is wiped and its neighbours shift before they return.
void TZuroRovaSelection::MoveLine(bool rows, int from, int to) {
    if (from == to) {
        return;
    }
    const int across = rows ? FGrid->GetColCount() : FGrid->GetRowCount();
    const TRect line = rows ? TRect(0, from, across, from + 1) : TRect(from, 0, from + 1, across);
    std::vector<TRect> rects;
    ReadRegionRects(FRegion.Handle(), rects);
    std::vector<TRect> kept;
    for (const TRect& r : rects) {
        TRect part = Intersection(r, line);
        if (!part.IsEmpty()) {
            if (rows) {
                // Moving row 2 to row 5 turns a part with top 2 and bottom 3 into top 5 and bottom
                // 6.
                part.Top = part.Top - from + to;
                part.Bottom = part.Bottom - from + to;
            } else {
                part.Left = part.Left - from + to;
                part.Right = part.Right - from + to;
            }
            kept.push_back(part);
        }
    }
    FRegion.RemoveRect(rows ? TRect(-kZuroRovaRegionLimit, from, kZuroRovaRegionLimit, from + 1)
                            : TRect(from, -kZuroRovaRegionLimit, from + 1, kZuroRovaRegionLimit));
    // The emptied line closes up first when it lies before the target, so
    // the target line opens among the lines as they are then.
    const auto closeUp = [&] { rows ? FRegion.MoveUp(from + 1) : FRegion.MoveLeft(from + 1); };
    const auto open = [&] { rows ? FRegion.MoveDown(to) : FRegion.MoveRight(to); };
    // Moving row 2 to row 5, closing up brings rows 3 to 5 to 2 to 4, and opening at 5 then makes
    // the free row.
    if (from < to) {
        closeUp();
        open();
    } else {
        open();
        closeUp();
    }
    // The kept parts already carry their final coordinates; added any earlier, they would be
    // shifted along with the rest.
    for (const TRect& r : kept) {
        FRegion.AddRectRgn(r);
    }
}

// ---------------------------------------------------------------------------
// Enumeration

TZuroRovaCell* TZuroRovaSelection::ReadCell(int64_t index, int& col, int& row) const {
    // Coordinates of -1 mean that the index is out of range. A null result with valid coordinates
    // means a selected position without a stored cell.
    col = -1;
    row = -1;
    if (index < 0) {
        return nullptr;
    }
    std::vector<TRect> rects;
    ReadRegionRects(FRegion.Handle(), rects);
    for (const TRect& r : rects) {
        const int64_t width = r.Width();
        const int64_t area = width * r.Height();
        if (index < area) {
            // Positions are numbered row by row inside each rectangle. For Left 2, Top 4 and width
            // 3, index 4 is column 2 + 1 = 3 and row 4 + 1 = 5.
            col = static_cast<int>(r.Left + index % width);
            row = static_cast<int>(r.Top + index / width);
            return FGrid->ReadCell(col, row);
        }
        // The remaining index counts from the start of the next rectangle.
        index -= area;
    }
    return nullptr;
}

TZuroRovaCell* TZuroRovaSelection::GetCells(int64_t index) {
    int col = -1;
    int row = -1;
    // Only the coordinates matter here, because a null cell can also mean an empty position; the
    // column tells the two apart.
    ReadCell(index, col, row);
    if (col < 0) {
        throw EInvalidGridOperation("Grid index out of range");
    }
    return FGrid->GetCells(col, row);
}

template <class F> void TZuroRovaSelection::ForEachPosition(F&& visit) {
    std::vector<TRect> rects;
    // The rectangles are copied before the first visit, so a visitor that changes the selection
    // does not disturb the walk.
    ReadRegionRects(FRegion.Handle(), rects);
    const TRect grid(0, 0, FGrid->GetColCount(), FGrid->GetRowCount());
    for (const TRect& whole : rects) {
        // Positions left outside the grid by shrunken counts have no cell.
        const TRect r = Intersection(whole, grid);
        for (int row = r.Top; row < r.Bottom; ++row) {
            for (int col = r.Left; col < r.Right; ++col) {
                visit(col, row);
            }
        }
    }
}

// Lists only cells that exist in UsedCells, so its cost follows the number of stored cells and not
// the size of the selection.
std::vector<TZuroRovaCell*> TZuroRovaSelection::SelectedCells() const {
    std::vector<TZuroRovaCell*> cells;
    const TZuroRovaDualCollection& list = *FGrid->UsedCells;
    for (int i = 0; i < list.Count(); ++i) {
        TZuroRovaCell* cell = list.Cell(i);
        if (Contains(cell)) {
            cells.push_back(cell);
        }
    }
    // Sorts by visible position, top to bottom and then left to right, which gives callers a
    // reading order.
    std::sort(cells.begin(), cells.end(), [](const TZuroRovaCell* a, const TZuroRovaCell* b) {
        const int ra = a->GetStartRow();
        const int rb = b->GetStartRow();
        return ra != rb ? ra < rb : a->GetStartCol() < b->GetStartCol();
    });
    return cells;
}

template <class F> void TZuroRovaSelection::ForEachSelectedCell(F&& apply) {
    // Above the limit only stored cells are changed and empty positions stay as they are. Up to
    // the limit GetCells supplies a cell for each position, so empty ones take the setting too.
    if (GetCount() > kPositionLimit) {
        for (TZuroRovaCell* cell : SelectedCells()) {
            apply(cell);
        }
        return;
    }
    ForEachPosition([&](int col, int row) { apply(FGrid->GetCells(col, row)); });
}

// New cells join whatever the list already holds. False means an empty selection or a failure, and
// after a failure the list may hold part of the cells.
bool TZuroRovaSelection::CollectCells(TZuroRovaCellList& list) {
    try {
        if (IsEmpty()) {
            return false;
        }
        // A cell met at several positions is kept once, since Add refuses repeats.
        ForEachSelectedCell([&](TZuroRovaCell* cell) { list.Add(cell); });
        return true;
    } catch (...) {
        return false;
    }
}

// True also for a selection that lies inside one merged cell. On false the cell is null, and empty
// tells whether there was no selection at all.
bool TZuroRovaSelection::IsSingleCell(TZuroRovaCell*& cell, bool& empty) {
    cell = nullptr;
    empty = IsEmpty();
    if (!IsSimple()) {
        return false;
    }
    const TRect r = FRegion.GetRect();
    if (r.Width() == 1 && r.Height() == 1) {
        cell = FGrid->GetCells(r.Left, r.Top);
        return true;
    }
    TZuroRovaCell* covering = FGrid->ReadCell(r.Left, r.Top);
    if (!covering || !covering->GetMerged()) {
        return false;
    }
    const TRect span = SpanOf(covering);
    // The selection need not fill the span: with a merged cell over columns 2 to 4, selecting only
    // columns 2 and 3 still gives that cell.
    if (Intersection(span, r) == r) {
        cell = covering;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Clearing

void TZuroRovaSelection::ClearCell(TZuroRovaCell* cell, int col, int row) {
    const bool checkBox = cell->GetCheckBox();
    if (checkBox) {
        // An unchecked box has nothing to clear, so no handler is called for it.
        if (!cell->GetCheckBoxChecked()) {
            return;
        }
    } else if ((cell->Value.IsEmpty() || cell->GetButton()) && cell->GetFormula().IsEmpty() &&
               !cell->ReadFPicture()) {
        // Nothing to remove: no formula or picture, and either no value or the value of a button,
        // which is kept.
        return;
    }
    if (OnClearCell) {
        bool canClear = true;
        try {
            OnClearCell(FGrid, col, row, canClear);
        } catch (...) {
            // A handler that throws counts as a refusal, so the cell keeps its content.
            canClear = false;
        }
        if (!canClear) {
            return;
        }
    }
    if (checkBox) {
        // The box itself stays; clearing only unchecks it.
        cell->SetCheckBoxChecked(false);
    } else {
        cell->WriteFFormula(WideString());
        cell->SetGraphic(nullptr);
        FGrid->AssignCellValue(cell, Variant(), true);
        const int cellRow = cell->GetStartRow();
        // A row taller than the default may owe its height to the cleared content, so it gets the
        // chance to resize; otherwise a repaint is enough.
        if (cellRow >= 0 && FGrid->GetRowHeights(cellRow) > FGrid->GetDefaultRowHeight()) {
            cell->ResizeOrInvalidate();
        } else {
            cell->Invalidate();
        }
    }
    if (OnCellCleared) {
        Guarded([&] { OnCellCleared(FGrid, col, row); });
    }
}

void TZuroRovaSelection::DoClear(bool ignoreReadOnly) {
    // A very large selection is cleared through its stored cells instead of by visiting each
    // position.
    if (GetCount() > kPositionLimit) {
        for (TZuroRovaCell* cell : SelectedCells()) {
            if (ignoreReadOnly || !cell->GetReadOnly()) {
                ClearCell(cell, cell->GetStartCol(), cell->GetStartRow());
            }
        }
        return;
    }
    ForEachPosition([&](int col, int row) {
        if (TZuroRovaCell* cell = FGrid->ReadCell(col, row)) {
            if (ignoreReadOnly || !cell->GetReadOnly()) {
                ClearCell(cell, col, row);
            }
            return;
        }
        // A checked default check box shows on an empty position too.
        const TZuroRovaColumn* column = FGrid->ReadColumn(col);
        // The column's default shows a checked box here, so GetCells supplies a cell that can hold
        // its own unchecked state.
        if (column && column->Normal.CheckBox && column->Normal.CheckBoxChecked &&
            (ignoreReadOnly || !column->Normal.ReadOnly)) {
            ClearCell(FGrid->GetCells(col, row), col, row);
        }
    });
}

void TZuroRovaSelection::Clear(bool ignoreReadOnly) {
    TZuroRovaHost* host = FGrid->GetHost();
    // An open editor must close first, or it could write its text back after the clear. If it
    // refuses, nothing is cleared.
    if (host->EditorMode() && !host->CloseEditor()) {
        return;
    }
    DoClear(ignoreReadOnly);
    // Runs after the clear, so an editor shown at this point starts from the cleared content.
    host->CheckAlwaysShowEditor();
}

// ---------------------------------------------------------------------------
// Bulk setters

void TZuroRovaSelection::SetColor(TColor value) {
    // This and the setters below share ForEachSelectedCell, so kPositionLimit decides for each of
    // them whether empty positions are included.
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetColor(value); });
}
void TZuroRovaSelection::SetFont(const TFont& value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetFont(value); });
}
void TZuroRovaSelection::SetReadOnly(bool value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetReadOnly(value); });
}
void TZuroRovaSelection::SetWordWrap(bool value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetWordWrap(value); });
}
void TZuroRovaSelection::SetTextAlignment(TAlignment value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetTextAlignment(value); });
}
void TZuroRovaSelection::SetHorizontalAlignment(TZuroRovaHorizontalAlignment value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetHorizontalAlignment(value); });
}
void TZuroRovaSelection::SetButton(bool value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetButton(value); });
}
void TZuroRovaSelection::SetCheckBox(bool value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetCheckBox(value); });
}
void TZuroRovaSelection::SetCheckBoxChecked(bool value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetCheckBoxChecked(value); });
}
void TZuroRovaSelection::SetEnabled(bool value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetEnabled(value); });
}
void TZuroRovaSelection::SetFormat(const WideString& value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetFormat(value); });
}
void TZuroRovaSelection::SetFormula(const WideString& value) {
    // Each cell receives the same formula text; nothing is adjusted to its position.
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetFormula(value); });
}
void TZuroRovaSelection::SetGraphic(const TGraphic* value) {
    // Null takes the picture away, as ClearCell does for a single cell.
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetGraphic(value); });
}
void TZuroRovaSelection::SetMaxLength(int value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetMaxLength(value); });
}
void TZuroRovaSelection::SetSelectedColor(TColor value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetSelectedColor(value); });
}
void TZuroRovaSelection::SetSelectedFontColor(TColor value) {
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetSelectedFontColor(value); });
}
void TZuroRovaSelection::SetValue(const Variant& value) {
    // Unlike Clear, this neither closes an open editor first nor consults OnClearCell.
    ForEachSelectedCell([&](TZuroRovaCell* c) { c->SetValue(value); });
}
