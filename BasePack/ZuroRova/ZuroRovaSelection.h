#pragma once
// The grid's selection: any set of cells, built from rectangles that are
// added and removed, held in a selection region. It answers which cells,
// columns and rows are selected, follows structural edits, repaints exactly
// the cells whose state changed, enumerates, clears and bulk-sets the
// selected cells.
//
// Coordinates are visible column and row numbers. The public side speaks
// inclusive grid rectangles (Left = -1 stands for an empty selection); the
// region stores half-open ones.
//
// Counts, areas and indexes are 64-bit: whole columns of a grid of
// 134,217,725 rows hold more positions than 32 bits count. Walking every
// position of such a selection would take minutes, so an operation over the
// selected positions that would visit more than kPositionLimit of them acts
// on the existing cells of the selection instead.

#include "ZuroRova.h"
#include "ZuroRovaRects.h"

#include "platform/gui/Grids.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

// Columns Left ... Right and rows Top ... Bottom, both ends included.
using TZuroRovaGridRect = TGridRect;

// The scrolled part of the window that the heading highlight follows: the
// first scrolled column and row and how many of them are fully visible. A
// negative count stands for none shown (a grid without a window).
struct TZuroRovaViewport {
    int LeftCol = 0;
    int TopRow = 0;
    int VisibleColCount = -1;
    int VisibleRowCount = -1;
};

// The cells that CollectCells gathers: each cell once, in the order first
// met; safe to fill and walk from several threads, a walker holding the lock.
class TZuroRovaCellList {
public:
    // False when the cell is listed already.
    bool Add(TZuroRovaCell* cell);
    void Clear();
    int64_t Count() const;
    // The list, locked until UnlockList.
    const std::vector<TZuroRovaCell*>& LockList();
    void UnlockList();

private:
    mutable std::mutex lock_;
    std::vector<TZuroRovaCell*> items_;
    std::unordered_set<TZuroRovaCell*> listed_;
};

class TZuroRovaSelection {
public:
    // Above this many positions an operation over the selected positions
    // acts on the existing cells of the selection only.
    static constexpr int64_t kPositionLimit = int64_t(1) << 24;

    TZuroRovaSelection(TZuroRova* grid, const TZuroRovaGridRect& rect);
    TZuroRovaSelection(const TZuroRovaSelection&) = delete;
    TZuroRovaSelection& operator=(const TZuroRovaSelection&) = delete;

    TZuroRova* GetGrid() const { return FGrid; }
    const TZuroRovaRegion& GetRegion() const { return FRegion; }

    // Left = -1 empties the selection; anything else makes it that rectangle.
    void Assign(const TZuroRovaGridRect& rect);

    bool IsEmpty() const { return FRegion.IsEmpty(); }
    bool IsSimple() const { return FRegion.IsSimple(); }
    bool IsMultiple() const { return !IsEmpty() && !IsSimple(); }
    bool IsCoordSelected(int col, int row) const { return FRegion.PointInRegion(col, row); }
    // A merged cell counts when any position of its span is selected.
    bool Contains(const TZuroRovaCell* cell) const;
    // Some cell, or every cell, of the column (rows h ... RowCount - 1) or of
    // the row (columns h ... ColCount - 1); the Was forms ask the state saved
    // before the change in progress.
    bool IsColSelected(int col) const;
    bool IsRowSelected(int row) const;
    bool IsEntireColSelected(int col) const;
    bool IsEntireRowSelected(int row) const;
    bool WasColSelected(int col) const;
    bool WasRowSelected(int row) const;
    bool WasEntireColSelected(int col) const;
    bool WasEntireRowSelected(int row) const;
    // Every cell from (h, h) to (ColCount - 1, RowCount - 1); false for a
    // grid without such a cell.
    bool IsEverythingSelected() const;

    // With Replace the selection becomes the rectangle, else it is added.
    void AddGridRect(const TZuroRovaGridRect& rect, bool replace, bool invalidate);
    // Removes the cells of the old rectangle, then adds those of the new one,
    // each position taken as AddCoord and RemoveCoord take it.
    void ReplaceGridRect(const TZuroRovaGridRect& oldRect, const TZuroRovaGridRect& newRect,
                         bool invalidate);
    // The position's whole row under row select, else the span of the cell
    // covering it, else the position alone.
    void AddCoord(int col, int row, bool replace, bool invalidate);
    void RemoveCoord(int col, int row, bool invalidate, bool notify);

    // Saves the state that InvalidateChanges compares with.
    void SaveState();
    // Repaints what changed since SaveState: the whole grid when the multiple
    // or everything-selected state flipped, else the headings whose highlight
    // changed, the cells whose membership changed and the frame of a single
    // rectangle.
    void InvalidateChanges();
    // Repaints every selected cell (a visible grid outside an update lock).
    void InvalidateCells();

    int64_t GetCount() const { return FRegion.GetCount(); }
    // A merged cell counted once; -1 when memory runs out.
    int64_t GetUniqueCount() const;
    // The bounding rectangle; (-1, -1, -1, -1) when empty.
    TZuroRovaGridRect GetRect() const;
    int GetLeft() const { return GetRect().Left; }
    int GetTop() const { return GetRect().Top; }
    int GetRight() const { return GetRect().Right; }
    int GetBottom() const { return GetRect().Bottom; }

    // Selects exactly the unselected selectable cells; false on failure.
    bool Invert();
    // Drops what lies outside the selectable area.
    void Check();
    // An empty selection becomes the current row from Left to Right; else
    // every selected row widens to Left ... Right.
    void RowSelect(int left, int right);

    void InsertRow(int row);
    void InsertColumn(int col);
    void DeleteRow(int row);
    void DeleteColumn(int col);
    void MoveRow(int from, int to);
    void MoveColumn(int from, int to);

    // The selected positions in order: rectangle by rectangle as the region
    // lists them, row by row within one. GetCells creates the cell and raises
    // "Grid index out of range" outside 0 ... GetCount() - 1; ReadCell
    // creates nothing and gives none there (col and row -1).
    TZuroRovaCell* GetCells(int64_t index);
    TZuroRovaCell* ReadCell(int64_t index, int& col, int& row) const;
    // Lists the cell of every selected position, created on demand; true
    // when the selection has a rectangle and nothing failed.
    bool CollectCells(TZuroRovaCellList& list);
    // One cell selected (a merged cell counts as one when the selection lies
    // within its span).
    bool IsSingleCell(TZuroRovaCell*& cell, bool& empty);

    // ---- Clipboard copy and paste ----
    // (ZuroRovaClipboard.cpp) A single cell is copied and pasted as the
    // cell; a block is copied as the text of its bounding rectangle (empty
    // fields where nothing is selected); a paste stores one value or one
    // picture in every selected cell.
    bool CopyToClipboard();
    bool PasteFromClipboard();
    // The copy of the cells whose cut CutCell allows, which then leave the
    // grid; true when something went on the clipboard.
    bool CutToClipboard();
    // ---- end of clipboard copy and paste ----

    void DoClear(bool ignoreReadOnly);
    void ClearOnDel() { DoClear(false); }
    // Closes the editor first; nothing when it stays open.
    void Clear(bool ignoreReadOnly);

    // One attribute on every selected position's cell, created on demand.
    void SetColor(TColor value);
    void SetFont(const TFont& value);
    void SetReadOnly(bool value);
    void SetWordWrap(bool value);
    void SetTextAlignment(TAlignment value);
    void SetHorizontalAlignment(TZuroRovaHorizontalAlignment value);
    void SetButton(bool value);
    void SetCheckBox(bool value);
    void SetCheckBoxChecked(bool value);
    void SetEnabled(bool value);
    void SetFormat(const WideString& value);
    void SetFormula(const WideString& value);
    void SetGraphic(const TGraphic* value);
    void SetMaxLength(int value);
    void SetSelectedColor(TColor value);
    void SetSelectedFontColor(TColor value);
    void SetValue(const Variant& value);

    // Sender (the grid), column, row.
    std::function<void(TComponent*, int, int)> OnCellDeselected;
    // Sender, column, row, may the cell be cleared.
    std::function<void(TComponent*, int, int, bool&)> OnClearCell;
    std::function<void(TComponent*, int, int)> OnCellCleared;
    // The scrolled window's first lines and visible counts; without it no
    // scrolled heading is repainted.
    std::function<TZuroRovaViewport()> Viewport;

private:
    // The cells of a column (axis 0) or row (axis 1) that the line questions
    // ask about, and those questions, now or before the change in progress.
    TRect LineStrip(int axis, int index) const;
    bool LineSelected(int axis, int index, bool entire, bool before) const;
    int FirstSelectableCol() const;
    int FirstSelectableRow() const;
    // Half-open area of the selectable cells.
    TRect SelectableArea() const;
    // What AddCoord and RemoveCoord take for every position of R: whole
    // rows under row select, else R and the spans of the merged cells
    // meeting it.
    std::vector<TRect> Coverage(const TRect& r) const;
    void Notify(const TRect& r);
    template <class F> void ForEachPosition(F&& visit);
    // The existing cells of the selection, row by row.
    std::vector<TZuroRovaCell*> SelectedCells() const;
    template <class F> void ForEachSelectedCell(F&& apply);
    void ClearCell(TZuroRovaCell* cell, int col, int row);
    void InvalidateHeadings();
    void MoveLine(bool rows, int from, int to);

    TZuroRova* FGrid;
    TZuroRovaRegion FRegion;
    bool FWasMultiple = false;
    bool FWasEverythingSelected = false;
    bool FWasSimple = false;
    TRect FWasRect;
};
