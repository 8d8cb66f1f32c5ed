#pragma once
// The spreadsheet grid: the control TZuroRova, which keeps rows, columns and
// cells only once touched, their numbering, attributes with their fallback,
// values and formulas. This is the header programs include; it brings the
// model classes (ZuroRovaModel.h) and the formula bookkeeping shared by all
// grids (ZuroRovaCalc.h) along.
//
// The boundary it keeps: the model holds no window and no toolkit object.
// It numbers rows and columns absolutely (hidden ones included) and asks its
// host (ZuroRovaHost.h) for everything that belongs to the window, in visible
// coordinates: the base grid's counts, sizes and current cell, repaints, row
// re-fitting, the in-place editor, the selection and text measuring.
//
// Threads: a grid belongs to the UI thread, with one exception, the table
// fill. The UI thread hides the grid and takes its update lock
// (DisableControls); then a worker alone may set the counts and fixed counts
// (SetColCount, SetRowCount, SetFixedCols, SetFixedRows), reach rows, columns
// and cells (GetCells, GetCols, GetRows and their absolute forms), and write
// cells through the cell setters and columns through their inherited
// attributes (format, alignment, word wrap, colour, font), until the UI
// thread releases the lock (EnableControls). Under the lock those calls ask
// the host only for the base grid's counts, sizes and current cell, never for
// a repaint, a re-fit, the editor, the selection, visibility or a
// measurement, so a fill makes no window call. The column switches that the
// cells take over (ReadOnly, Enabled, Button, CheckBox) may close or reopen
// the editor on the current cell and stay on the UI thread, as do structural
// edits, spans and formulas. Nothing here locks: while a fill runs no other
// thread may touch that grid, and the grid holds no formulas (the formula
// bookkeeping of ZuroRovaCalc.h is the UI thread's).

#include "ZuroRovaCalc.h"
#include "ZuroRovaHost.h"
#include "ZuroRovaModel.h"
#include "ZuroRovaPages.h"
#include "ZuroRovaPrintSettings.h"
#include "ZuroRovaRects.h"
#include "ZuroRovaValues.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Grids.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class TRichEdit;
class TZuroRovaSelection;
class TImage;
class TPopupMenu;
class TZuroRovaInplaceEdit;
class TZuroRovaClipboardCell;
class TZuroRovaClipboardCells;
class TZuroRovaIniReader;

// ---------------------------------------------------------------------------
// The grid

// The grid control. Its base, TCustomGrid, keeps the visible counts, sizes,
// current cell, anchor and top-left in window-free state; the grid adds its
// row, column and cell objects by absolute number, its own FixedRows (which
// may equal RowCount while the base's stays below it), the update lock's
// gates and the selection. What needs the window goes through the host
// (ZuroRovaHost.h): by default the grid's own, which repaints, re-fits rows
// and measures; a test or a benchmark may put a headless or recording host in
// its place, and such a grid is never shown.
class TZuroRova : public TCustomGrid {
public:
    explicit TZuroRova(TComponent* owner);
    ~TZuroRova() override;

    // The host that answers for the window; the grid starts on its own.
    TZuroRovaHost* GetHost() const { return host_; }
    // Replaces the host (none: the grid's own); an owned host is freed with
    // the grid.
    void SetHost(TZuroRovaHost* host, bool owned);
    // The host when it is a headless one, else none.
    TZuroRovaHeadlessHost* HeadlessHost() const;

    // Unique per grid for the life of the program: the dependency bookkeeping
    // is keyed by it, so two grids of one name do not mix.
    uint64_t GetSerial() const { return serial_; }

    std::unique_ptr<TZuroRovaCollection> UsedColumns;
    std::unique_ptr<TZuroRovaCollection> UsedRows;
    std::unique_ptr<TZuroRovaDualCollection> UsedCells;
    TZuroRovaCellMargins CellMargins{this};

    // Counts: visible counts are the base grid's; absolute counts add the
    // hidden rows and columns. FixedRows is the grid's own and may equal
    // RowCount (every row fixed); the base then keeps RowCount - 1.
    int GetColCount() const { return TCustomGrid::GetColCount(); }
    void SetColCount(int value);
    int GetRowCount() const { return TCustomGrid::GetRowCount(); }
    void SetRowCount(int value);
    int GetAbsoluteColCount() const { return GetColCount() + UsedColumns->HiddenCount; }
    int GetAbsoluteRowCount() const { return GetRowCount() + UsedRows->HiddenCount; }
    int GetFixedCols() const { return TCustomGrid::GetFixedCols(); }
    void SetFixedCols(int value);
    int GetFixedRows() const { return fixedRows_; }
    void SetFixedRows(int value);
    int GetBaseFixedRows() const { return TCustomGrid::GetFixedRows(); }
    int AbsoluteFixedCols = 1;
    int AbsoluteFixedRows = 1;
    int GetHiddenColCount() const { return UsedColumns->HiddenCount; }
    int GetHiddenRowCount() const { return UsedRows->HiddenCount; }
    // The lines' own sizes, null while every line has the default: the file
    // formats and the exchange write only the sizes that were set.
    using TCustomGrid::ReadFColWidths;
    using TCustomGrid::ReadFRowHeights;
    // The current cell; -1 when there is none.
    int GetCol() const { return ReadFCurrent().X; }
    int GetRow() const { return ReadFCurrent().Y; }
    // The base's top row, -1 while every row is fixed.
    int GetTopRow() const;
    void SetTopRow(int row);
    int GetVisibleRowCount();
    bool IsCurrentCell(const TZuroRovaCell* cell) const;

    int32_t ColumnAbsoluteNumber(int32_t visible) const {
        return UsedColumns->VisibleToAbsolute(visible);
    }
    int32_t RowAbsoluteNumber(int32_t visible) const {
        return UsedRows->VisibleToAbsolute(visible);
    }
    int32_t ColumnVisibleNumber(int32_t absolute) const {
        return UsedColumns->AbsoluteToVisible(absolute);
    }
    int32_t RowVisibleNumber(int32_t absolute) const {
        return UsedRows->AbsoluteToVisible(absolute);
    }
    void HideColumn(int32_t visible);
    void HideRow(int32_t visible);
    // The line's new visible index, or -1 when nothing was done.
    int ShowHiddenColumn(int32_t hiddenIndex);
    int ShowHiddenRow(int32_t hiddenIndex);
    bool DeleteColumn(int32_t visible);
    bool DeleteAbsoluteColumn(int32_t absolute);

    // ---- Structure edits, merging and cell comparison ----
    // Positions are visible unless called absolute. Each edit first closes
    // the editor and answers false, with nothing changed, when it stays open
    // or an index is out of range; it runs under the update lock and the
    // redraw switch, both given back on every exit, and formulas follow the
    // cells they name (a reference to a deleted line reads "#REF!").
    // One row always stays; a deleted fixed row lowers the fixed rows.
    bool DeleteRow(int32_t row);
    // A hidden row goes without touching the view.
    bool DeleteAbsoluteRow(int32_t absolute);
    // The new line takes the index; the lines from it on move on by one. An
    // index inside the fixed band makes the band one line larger.
    bool InsertRow(int32_t toIndex);
    bool InsertColumn(int32_t toIndex);
    // Inserts at row, or after it; with mergeCols the leading columns of the
    // row and the new one below it are joined, column by column.
    bool InsertRowEx(int mergeCols, int32_t row, bool after);
    // A line does not move across the fixed band's edge. The sort column
    // follows its column through inserts and moves.
    bool MoveRow(int fromIndex, int toIndex);
    bool MoveColumn(int fromIndex, int toIndex);
    // Joins a rectangle into one cell: the block grows until no merged cell
    // crosses its edge; its value becomes the one value in it, or the texts
    // joined by the separators when there are several. Refused for a single
    // position, a rectangle within one merged cell, one straddling a fixed
    // band's edge, or a block beyond 65536 lines.
    bool MergeRect(const TGridRect& rect, bool byRows, const WideString& columnSeparator,
                   const WideString& rowSeparator);
    bool MergeHoriz(int col1, int col2, int row, const WideString& separator);
    bool MergeVert(int col, int row1, int row2, const WideString& separator);
    // The loaders' merge of absolute positions, cut at the counts: only the
    // spans change (no value, event, selection or repaint).
    void DoMergeAbsolute(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // -1, 0 or 1: empty first, texts by their 16-bit code units, numbers by
    // value, a text against a number by their shown texts.
    int DefaultCompareCells(TZuroRovaCell* cell1, TZuroRovaCell* cell2);
    // Sender, from index, to index.
    std::function<void(TComponent*, int, int)> OnRowMoved;
    std::function<void(TComponent*, int, int)> OnColumnMoved;
    // Sender, the two cells, the order the handler gives (-1, 0, 1).
    std::function<void(TComponent*, TZuroRovaCell*, TZuroRovaCell*, int&)> OnCompareCells;
    void RowMoved(int fromIndex, int toIndex) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    // True when a handler gave the order.
    virtual bool CompareCells(TZuroRovaCell* cell1, TZuroRovaCell* cell2, int& result);

private:
    // Shared steps of the structure edits (ZuroRovaStructure.cpp).
    bool DeleteVisibleRow(int32_t visible);
    bool InsertGridLine(int axis, int32_t toIndex, bool moveToIndex);
    bool MoveGridLine(int axis, int fromIndex, int toIndex);
    void GrowMergeBlock(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // ---- end of structure edits ----

public:
    // Objects: the Read... forms create nothing; the Get... forms create the
    // object and raise "Grid index out of range" outside the grid.
    // Every cell asks for its column, mostly in a grid that has no column
    // objects at all: that answer needs no search.
    TZuroRovaColumn* ReadAbsoluteColumn(int32_t col) const {
        return UsedColumns->Count() == 0 ? nullptr : FindAbsoluteColumn(col);
    }
    TZuroRovaRow* ReadAbsoluteRow(int32_t row) const;
    TZuroRovaColumn* ReadColumn(int32_t visibleCol) const;
    TZuroRovaRow* ReadRow(int32_t visibleRow) const;
    TZuroRovaColumn* GetAbsoluteCols(int32_t col);
    TZuroRovaRow* GetAbsoluteRows(int32_t row);
    TZuroRovaColumn* GetCols(int32_t visibleCol);
    TZuroRovaRow* GetRows(int32_t visibleRow);
    TZuroRovaColumn* GetHiddenCols(int32_t hiddenIndex) const;
    TZuroRovaRow* GetHiddenRows(int32_t hiddenIndex) const;
    // The cell at or covering a position (a merged cell spanning it), or none.
    TZuroRovaCell* ReadAbsoluteCell(int32_t col, int32_t row) const;
    TZuroRovaCell* ReadCell(int32_t visibleCol, int32_t visibleRow) const;
    TZuroRovaCell* GetAbsoluteCells(int32_t col, int32_t row);
    TZuroRovaCell* GetCells(int32_t visibleCol, int32_t visibleRow);
    // By A1 name: CellByName raises outside the grid, CellByName2 gives none.
    TZuroRovaCell* CellByName(const AnsiString& name);
    TZuroRovaCell* CellByName2(const AnsiString& name);
    bool IsSpreadsheetHeading(int32_t absCol, int32_t absRow) const;

    // Sizes of visible lines; "Grid index out of range" outside the counts.
    int GetColWidths(int col) const;
    void SetColWidths(int col, int width);
    int GetRowHeights(int row) const;
    void SetRowHeights(int row, int height);
    void SetDefaultColWidth(int value);
    void SetDefaultRowHeight(int value);
    int GetSortColumn() const { return sortColumn_; }
    // Takes a visible column at or right of the heading column whose column
    // object, if any, is sortable.
    void SetSortColumn(int value);
    bool SortIndicator = false;

    // ---- Sort, find and replace ----
    // Sorts the rows below the fixed rows by the sort column's cells, moving
    // whole rows with their cells, row objects, heights and selection; true
    // when a sort was done. Refused (false, no event, nothing changed) while
    // a merged cell outside the sort column would be parted: one spanning
    // rows of two moving blocks or reaching from the fixed rows into the
    // sorted ones.
    bool Sort();
    // The setters repaint the sort column's heading where the arrow shows;
    // none of them sorts.
    void SetSortDescending(bool value);
    void SetSortIndicator(bool value);
    void SetSortIndicatorColor(TColor value);
    bool GetSortOnClick() const { return sortOnClick_; }
    // Click sorting brings double-click sorting with it.
    void SetSortOnClick(bool value);
    bool GetSortOnDblClick() const { return sortOnDblClick_; }
    // Double-click sorting stays on while click sorting is on.
    void SetSortOnDblClick(bool value);
    // Searches the cells' plain texts from the cell after the current one
    // (a replace from the current cell itself) and moves the current cell to
    // the match. Cols names visible columns; {-1} is every column, and a
    // list naming none of the columns from the headings on gives false.
    bool Find(const WideString& text, TFindOptions options);
    bool FindEx(const WideString& text, TFindOptions options, const std::vector<int>& cols);
    bool FindAndReplace(const WideString& findText, const WideString& replaceText,
                        TFindOptions options);
    bool FindAndReplaceEx(const WideString& findText, const WideString& replaceText,
                          TFindOptions options, const std::vector<int>& cols);
    // Sender, whether the sort may go on.
    std::function<void(TComponent*, bool&)> OnStartSort;
    TNotifyEvent OnEndSort;
    virtual bool StartSort();
    virtual void EndSort();

protected:
    virtual bool DoFindAndReplace(const WideString& findText, const WideString& replaceText,
                                  TFindOptions options, const std::vector<int>& cols);

private:
    struct TSortPlan;
    bool PlanSort(int32_t sortCol, TSortPlan& plan) const;
    void SortRows(int32_t sortCol, TSortPlan& plan);
    int CompareForSort(TZuroRovaCell* a, TZuroRovaCell* b);
    // A comparison's answer made total by the rows and turned for a
    // descending sort.
    int OrderedResult(const TZuroRovaCell* a, const TZuroRovaCell* b, int result) const;
    // The cells of rows first .. last take their new rows; the position index
    // and the list's key order follow.
    void RenumberedCells(int32_t first, int32_t last, const std::vector<int32_t>& newRow);
    // Repaints the heading cell above a column where the sort arrow is drawn.
    void InvalidateSortHeading(int col);
    bool sortOnClick_ = false;
    bool sortOnDblClick_ = false;

public:
    // Queries for a visible position that create nothing.
    WideString CellFormat(int col, int row) const;
    WideString AbsoluteCellFormat(int absCol, int absRow) const;
    TZuroRovaHorizontalAlignment CellHorizontalAlignment(int col, int row) const;
    bool CellWordWrap(int col, int row) const;
    TColor CellColor(int col, int row) const;
    WideString CellPlainText(int col, int row) const;
    // Grid-line colour and width at a visible position.
    TColor GridLineColorRight(int col, int row) const;
    TColor GridLineColorBottom(int col, int row) const;
    int ColumnGridLineWidth(int col) const;
    int RowGridLineWidth(int row) const;

    // Grid attributes (defaults of the grid's constructor). The font is the
    // control's Font, the grid colour its Color, FixedColor the base's.
    const TFont& CellFont(int col, int row) const;
    const TFont& GridFont() const { return *GetFont(); }
    WideString Format;
    TZuroRovaHorizontalAlignment HorizontalAlignment = haGeneral;
    bool WordWrap = true;
    bool EndEllipsis = true;
    TColor ButtonColor = clBtnFace;
    TColor SortIndicatorColor = clBtnFace;
    TColor SelectionColor = 0xEACAB6;
    TColor SelectionFontColor = clWindowText;
    TColor GridLineColor = 0xC0C0C0;
    TColor FixedGridLineColor = 0;
    TColor EditColor = clWindow;
    TColor EditFontColor = clWindowText;
    uint32_t Options = 0x0E8F8CDF;
    uint8_t EditorOptions = 0xDF;
    uint8_t EditControlOptions = 0x1F;
    uint8_t SpreadsheetOptions = 0x5F;
    uint16_t PrintOptions = 0x0FF4;
    TZuroRovaSpreadsheetStyle SpreadsheetStyle = ssExcelXP;
    bool RTFMode = false;
    AnsiString ExportTag = "ZuroRovaTag";
    bool IsExportTagStored() const { return !(ExportTag == "ZuroRovaTag"); }
    static AnsiString GetAbout();

    bool GetSpreadsheetHeaders() const { return spreadsheetHeaders_; }
    int HeadersOffset() const { return spreadsheetHeaders_ ? 1 : 0; }
    void SetSpreadsheetHeaders(bool value);
    bool GetSpreadsheetEnabled() const { return spreadsheetEnabled_; }
    void SetSpreadsheetEnabled(bool value);

    // The update lock: while above 0 nothing is repainted and rows are not
    // re-fitted; the return to 0 re-fits the automatic row heights once and
    // repaints. DisableControls first closes the editor and changes nothing
    // when it stays open. Both answer the count afterwards.
    int DisableControls();
    int EnableControls();
    // The re-fit of the rows that the lock's return to 0 makes, measured
    // ahead while the lock is held, `cells` more cells a call in the cell
    // list's present order: true once every cell is measured, and at once
    // where the fit cannot be measured cell by cell (EnableControls then
    // fits as usual). The lock's end applies the heights measured instead of
    // measuring every cell in one go, unless cells, rows or columns came or
    // went since; the caller leaves the cells, their fonts and the column
    // widths alone meanwhile. For a caller that serves its messages while a
    // large grid is measured (the table fill).
    bool MeasureRowsAhead(int cells);
    // The same for every cell made since the last call, where cells have
    // only been appended to the list (AddCell) since then: those measured
    // before stay measured, so that each cell is measured soon after it was
    // made and filled, while it is still in the cache. For a caller that
    // makes cells one after the other and leaves each alone once it is
    // measured (a text load into a grid without cells). The maker may give
    // the shapes of the new cells' reals where it found them already.
    bool MeasureAppendedRowsAhead(const TZuroRovaGivenShapes& shapes = {});
    int GetUpdateCount() const { return GetUpdateLockCount(); }
    // A lock taken and given back at once: the automatic row heights are
    // re-fitted and the grid repainted; nothing when the editor stays open.
    void RefitAndRepaint() {
        const int before = GetUpdateLockCount();
        if (DisableControls() != before) {
            EnableControls();
        }
    }
    // The component's flags: streaming in, in the form designer.
    bool IsLoading() const { return ComponentState.Contains(csLoading); }
    bool IsDesigning() const { return ComponentState.Contains(csDesigning); }
    bool GridFileLoading = false; // loading a grid file

    // Selection state of the base and the grid (the first selectable column
    // and row, and their repair after counts change).
    int FirstSelectableCol() const;
    int FirstSelectableRow() const;
    void Initialize();
    void CheckSelection();
    // The multi-rectangle selection the painting, the clipboard and the bulk
    // setters use.
    TZuroRovaSelection* GetCellSelection() const { return selection_.get(); }

    // Repaint requests in visible coordinates, without erasing: the
    // position's box (grown by the reach of a single rectangle's frame), a
    // cell's whole span, every shown position of a rectangle; none while the
    // window may not be touched (locked, loading, hidden).
    void InvalidateCell(int col, int row);
    void InvalidateGridCell(int col, int row);
    void InvalidateGridRect(const TGridRect& rect);
    void Invalidate() override;
    void Update() override;

    // Row fitting: a row (with the rows its merged cells join it to) grows
    // or shrinks to what its cells need; true when a height changed.
    // CheckedResizeRow follows the automatic row height options.
    bool DoResizeRow(int row, bool increase, bool decrease, int* lastRow = nullptr);
    bool CheckedResizeRow(int row);
    bool AutoSizeRow(int row);
    bool AutoSizeRows();
    bool AutoSizeRowsEx(const std::vector<int>& rows);
    // Scrolls the current cell into view when it lies in the scrolled area.
    bool DoClampInView();
    bool ClampInView() { return DoClampInView(); }
    int GetLeftCol() const;
    void SetLeftCol(int col);
    // Screen pages of the scrolled lines, behind the scroll bars' thumbs: the
    // page of a line (its page, place and count on it, the page's first
    // line), the pages of an axis, and whether the last page shows.
    TZuroRovaPage CanonicalPageOfColumn(int col);
    TZuroRovaPage CanonicalPageOfRow(int row);
    double HorzPages();
    double VertPages();
    bool IsLastHorzPage();
    bool IsLastVertPage();

    // Formula hooks.
    bool CalculateCell(TZuroRovaCell* cell);
    bool AssignCellValue(TZuroRovaCell* cell, const Variant& value, bool propagate);
    void AssignCellFormulaFromEditor(TZuroRovaCell* cell, const WideString& formula);
    void AssignCellFormulaFromClipboard(TZuroRovaCell* cell, const WideString& formula);
    void AssignCellFormulaFromCode(TZuroRovaCell* cell, const WideString& formula);

    // Events and their dispatchers (each swallows its handler's exceptions).
    std::function<void(TComponent*, TZuroRovaCell*)> OnCellValueSet;
    std::function<void(TComponent*, TZuroRovaCell*)> OnCellFormulaSet;
    std::function<void(TComponent*, TZuroRovaCell*, bool&, Variant&)> OnRecalculateCell;
    std::function<void(TComponent*, TZuroRovaCell*)> OnCellRecalculated;
    std::function<void(TComponent*)> OnRecalculated;
    // Sender, column, row, the new state.
    std::function<void(TComponent*, int, int, bool)> OnCheckBoxChanged;
    // Sender, index, old size, new size.
    std::function<void(TComponent*, int, int, int)> OnColumnWidthChanged;
    std::function<void(TComponent*, int, int, int)> OnRowHeightChanged;
    std::function<void(TComponent*, TZuroRovaColumn*)> OnColumnHidden;
    std::function<void(TComponent*, TZuroRovaRow*)> OnRowHidden;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnTopLeftChanged;
    // Sender, row, the new height, whether it may change.
    std::function<void(TComponent*, int, int&, bool&)> OnResizeRow;
    virtual void CellValueSet(TZuroRovaCell* cell);
    virtual void CellFormulaSet(TZuroRovaCell* cell);
    virtual void RecalculateCell(TZuroRovaCell* cell, bool& doCalculate, Variant& value);
    virtual void CellRecalculated(TZuroRovaCell* cell);
    virtual void Recalculated();
    virtual void CheckBoxChanged(int col, int row, bool checked);
    virtual void ColumnWidthChanged(int index, int oldSize, int newSize);
    virtual void RowHeightChanged(int index, int oldSize, int newSize);
    virtual void ColumnHidden(TZuroRovaColumn* column);
    virtual void RowHidden(TZuroRovaRow* row);
    virtual void DoShow();
    virtual void DoHide();
    virtual void ResizeRow(int row, int& newHeight, bool& canResize);

    // ---- Clipboard copy and paste ----
    // (ZuroRovaClipboard.cpp) PasteFromClipboard pastes a text of several
    // fields as a block at the current cell, anything else into every
    // selected cell; CopyToClipboard copies every cell but the headings;
    // LoadFromStrings fills rows from TAB-separated lines. Each is false
    // when the editor stays open.
    bool PasteFromClipboard();
    bool CopyToClipboard();
    bool LoadFromStrings(TStrings* strings);
    // Pastes the fields of a text as read (ClipboardTextToRead) with its
    // first field at the current cell.
    bool PasteTextBlock(const WideString& text);
    // Pastes a block of snapshots with its first at the current cell.
    bool PasteCellsBlock(TZuroRovaClipboardCells* cells);
    // ---- end of clipboard copy and paste ----

    // ---- Clipboard events, cell objects and grid line colours ----
    // (ZuroRovaEvents.cpp) Each dispatcher fires its handler with the grid as
    // the sender and swallows the handler's exceptions; a var Boolean keeps
    // the caller's preset unless the handler changes it.
    TNotifyEvent OnStartCut;
    TNotifyEvent OnEndCut;
    TNotifyEvent OnStartCopy;
    TNotifyEvent OnEndCopy;
    TNotifyEvent OnStartPaste;
    TNotifyEvent OnEndPaste;
    TNotifyEvent OnBeforePaste;
    // Sender, cell, whether it may be cut.
    std::function<void(TComponent*, TZuroRovaCell*, bool&)> OnCutCell;
    std::function<void(TComponent*, TZuroRovaCell*)> OnCellCut;
    // Sender, column, row, what is pasted there, whether it may be.
    std::function<void(TComponent*, int, int, TZuroRovaClipboardCell*, bool&)> OnPaste;
    std::function<void(TComponent*, int, int, WideString&, bool&)> OnPastePlainText;
    std::function<void(TComponent*, int, int, TGraphic*, bool&)> OnPasteGraphics;
    virtual void StartCut();
    virtual void EndCut();
    virtual void StartCopy();
    virtual void EndCopy();
    virtual void StartPaste();
    virtual void EndPaste();
    virtual void BeforePaste();
    virtual void CutCell(TZuroRovaCell* cell, bool& allow);
    virtual void CellCut(TZuroRovaCell* cell);
    virtual void Paste(int col, int row, TZuroRovaClipboardCell* cell, bool& canPaste);
    virtual void PastePlainText(int col, int row, WideString& text, bool& canPaste);
    virtual void PasteGraphics(int col, int row, TGraphic* graphic, bool& canPaste);
    // The object attached to the cell at a visible position (none without a
    // cell); attaching none creates no cell. "Grid index out of range"
    // outside the counts.
    TPersistent* GetObjects(int col, int row) const;
    void SetObjects(int col, int row, TPersistent* object);
    // The grid line colour always stores; at run time the rows' and columns'
    // own line colours go back to inheriting it (their fixed-band colours
    // stay). The fixed line colour leaves rows and columns alone.
    void SetGridLineColor(TColor value);
    void SetFixedGridLineColor(TColor value);

    // ---- Cell borders ----
    // (ZuroRovaBorders.cpp) Border commands over a rectangle of visible
    // positions, written into the outer borders of the cells concerned and
    // of their neighbours so that lines meet at corners and share the grid
    // lines between cells. Each gives false, with nothing changed, for a
    // rectangle out of order, outside the counts or touching the heading row
    // or column; a failure while cells change ends it with false, keeping
    // what was done. StartCorner closes the edge's top (left) end, EndCorner
    // its bottom (right) end.
    bool EdgeLeft(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                  bool endCorner);
    bool EdgeRight(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                   bool endCorner);
    bool EdgeTop(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                 bool endCorner);
    bool EdgeBottom(const TGridRect& rect, TColor color, uint8_t width, bool startCorner,
                    bool endCorner);
    // The lines between the rows (columns) inside; false for one row (column).
    bool BorderInsideHorizontal(const TGridRect& rect, TColor color, uint8_t width);
    bool BorderInsideVertical(const TGridRect& rect, TColor color, uint8_t width);
    // Both inside directions; true when either drew.
    bool BorderInside(const TGridRect& rect, TColor color, uint8_t width);
    // The four edges with their corners closed; true when all four drew.
    bool BorderAround(const TGridRect& rect, TColor color, uint8_t width);
    // Every side and corner of every cell.
    bool BorderAll(const TGridRect& rect, TColor color, uint8_t width);
    // Frees the outer borders of the rectangle's cells; true when one went.
    bool UnBorderAll(const TGridRect& rect);

    // Frees the row, column and cell objects (all, or one collection); false,
    // with nothing changed, when the editor stays open.
    bool Reset();
    bool ResetCells();
    bool ResetRows();
    bool ResetColumns();

    void ChangeScale(int m, int d) override;

    // Cell geometry and painting (ZuroRovaGeometry.cpp, ZuroRovaPaint.cpp).
public:
    // The left edge of a visible column (the top edge of a visible row) in
    // client pixels as painted now; a line scrolled out of view lies under
    // the fixed band.
    int GetX(int index) const;
    int GetY(int index) const;
    // The area inside the grid lines of the cell's whole span; without a
    // cell, of the position alone.
    TRect CellClientRect(const TZuroRovaCell* cell, int col, int row) const;
    // The column and row under a client pixel; false when either is -1.
    bool MouseToCell(int x, int y, int& col, int& row);
    TGridCoord CalcCoordFromPoint(int x, int y, const TGridDrawInfo& info) const;
    // The effective settings of a position, creating nothing: the cell's
    // own, else its column's (the fixed-rows variant in fixed rows, nothing
    // in heading rows), else the grid's.
    bool CellIsButton(int col, int row) const;
    bool CellIsCheckBox(int col, int row) const;
    bool CellIsEnabled(int col, int row) const;
    bool CellIsReadOnly(int col, int row) const;
    bool CellCheckBoxChecked(int col, int row) const;
    TAlignment CellCheckBoxAlignment(int col, int row) const;
    TAlignment CellGraphicAlignment(int col, int row) const;
    TTextLayout CellGraphicLayout(int col, int row) const;
    TTextLayout CellTextLayout(int col, int row) const;
    int CellMaxLength(int col, int row) const;
    bool CellIsEmpty(int col, int row) const;
    // Every cell of the column's absolute number (hidden rows too) is empty.
    bool ColumnIsEmpty(int col) const;
    bool Use2000Style() const { return SpreadsheetStyle == ssExcel2000; }
    // Whether the selection shows: not hidden, in the form designer, or focused.
    bool VisualizeSelection();
    // Edge tests of a selection that is one rectangle: the position is
    // selected and lies on that edge or corner.
    bool IsSimpleSelectionTop(int col, int row) const;
    bool IsSimpleSelectionBottom(int col, int row) const;
    bool IsSimpleSelectionLeft(int col, int row) const;
    bool IsSimpleSelectionRight(int col, int row) const;
    bool IsSimpleSelectionLeftTop(int col, int row) const;
    bool IsSimpleSelectionLeftBottom(int col, int row) const;
    bool IsSimpleSelectionRightBottom(int col, int row) const;
    bool IsSimpleSelectionRightTop(int col, int row) const;
    // The hidden rich edit that draws rich-text cells, made on first use and
    // owned by the grid; none in the form designer.
    TRichEdit* GetRichEdit();
    // A grid anchored to its parent's bottom repaints wholly when resized, so
    // that the selection frame's bottom line does not stay behind.
    void SetBounds(int left, int top, int width, int height) override;
    bool HideSelection = false;
    bool SortDescending = false;
    // Sender, column, row, and what the cell is painted with: its state, its
    // colour and its font, each of which the handler may change.
    std::function<void(TComponent*, int, int, TGridDrawState&, TColor&, TFont*)> OnGetDrawState;
    // Sender, cell, the text as the cell shows it (an ellipsis included).
    std::function<void(TComponent*, TZuroRovaCell*, const WideString&)> OnDisplayText;
    virtual void GetDrawState(int col, int row, TGridDrawState& state, TColor& color, TFont* font);

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    // The sort arrow at the right edge of the rectangle.
    void DrawSortIndicator(const TRect& rect);
    // The comment triangle at the top-right corner of the rectangle.
    void DrawCommentIndicator(const TRect& rect);
    // Takes the rectangle out of the canvas's clip region for the rest of
    // the paint.
    void DoExcludeClipRect(int left, int top, int right, int bottom);

private:
    struct TPaintState;
    // A cell: the selection touches its span; else the position is selected.
    bool SelectionTouches(int col, int row) const;
    // The one rectangle of a simple selection holding the position.
    bool SimpleSelectionAt(int col, int row, bool bare, TGridRect& rect) const;
    int LineStart(int axis, int index) const;
    void ReadPaintAttributes(TPaintState& p, bool inFixedCols, TGridDrawState& state);
    void PaintInnerBorder(TPaintState& p);
    void PaintContent(TPaintState& p);
    void PaintText(TPaintState& p, const WideString& text, const AnsiString& rtf);
    void PaintHeadingEdges(TPaintState& p);
    void PaintOwnBorder(TPaintState& p);
    void PaintNeighbourBorders(TPaintState& p);
    void PaintSelectionFrame(TPaintState& p);
    TRichEdit* richEdit_ = nullptr;

public:
    // Focus, current cell and selection operations (ZuroRovaFocus.cpp).
    //
    // Positions are visible columns and rows. The current cell and the anchor
    // are the base grid's; the selection object follows them. A move takes
    // the update lock while the base moves the current cell and then repaints
    // exactly what changed: the selection's changed cells, the old and the
    // new current cell, or the whole grid after a scroll.

    // Selects a rectangle from code: false, with nothing changed, outside
    // the selectable area, for a reversed rectangle or while the editor stays
    // open. The current cell goes to its top-left, the anchor to its
    // bottom-right (across the row under row select); SetSelection replaces
    // the selection, SetSelectionEx adds to it.
    bool DoSetSelection(int left, int top, int right, int bottom, bool replace);
    bool SetSelection(int left, int top, int right, int bottom) {
        return DoSetSelection(left, top, right, bottom, true);
    }
    bool SetSelectionEx(int left, int top, int right, int bottom) {
        return DoSetSelection(left, top, right, bottom, false);
    }
    // Selects every selectable cell; the current cell and the anchor stay.
    bool SelectAll();
    // A merged cell counts as selected when any visible part of it is.
    bool IsCellSelected(int col, int row) const;
    // Any part, or the whole, of the column (row) past the headings.
    bool IsColumnSelected(int col) const;
    bool IsRowSelected(int row) const;
    bool IsEntireColumnSelected(int col) const;
    bool IsEntireRowSelected(int row) const;
    bool IsEverythingSelected() const;

    // The move of the current cell: false for a disabled position, one that
    // SelectRange (when not shown) or SelectCell refuses, or one outside the
    // grid. LeftCol and TopRow other than -1 scroll there first. Replace
    // replaces the selection with the new current cell's, else adds to it.
    bool DoFocusCell(int col, int row, int leftCol, int topRow, bool show, bool replace);
    // A move to a selectable position, scrolled into view; the current cell
    // itself answers true at once.
    bool FocusCell(int col, int row);
    bool FocusCellEx(int col, int row);
    void SetCol(int value);
    void SetRow(int value);
    // Leaves the grid without a current cell: current cell and anchor
    // (-1, -1), an empty selection, what it covered repainted.
    void ClearCurrentCell();
    // The moves of the mouse and keyboard handling. MoveCurrent moves the
    // current cell (and with moveAnchor the anchor; with show scrolled into
    // view), replacing or adding to the selection. MoveAnchor extends the
    // selection to a new anchor under pgoRangeSelect, scrolled into view
    // (across the row under row select); without it the current cell moves
    // there.
    void MoveCurrent(int col, int row, bool moveAnchor, bool show, bool replace);
    void MoveAnchor(TGridCoord newAnchor);
    // Fires OnSelectRange; true when unassigned or when the handler fails.
    virtual bool SelectRange(int col, int row);
    // The grid's window has the focus (the in-place editor's and an
    // application edit control's focus count with the editor).
    bool Focused() override;

    // The editor as every part of the grid sees it, through the host (the
    // grid's own answers from its editor, ZuroRovaEditor.cpp): whether it
    // is open, closing it (CheckEditorMode: true when it stays open),
    // reopening it when always shown, and keeping it over its cell after a
    // scroll or a change of size.
    bool EditorMode() const { return host_->EditorMode(); }
    bool CheckEditorMode() { return !EditorCloses(); }
    void SetEditorMode(bool value) { host_->SetEditorMode(value); }
    void CheckAlwaysShowEditor() { ReopenEditor(); }
    void ResolveCurrentEditor();

private:
    // The control part's own state and steps: mouse, keys, scrolling, the
    // editor, an application edit control and the focus (ZuroRovaControl_p.h).
    class TControlPart;
    std::unique_ptr<TControlPart> control_;

    // ---- Editor mode (ZuroRovaEditor.cpp) ----
public:
    // The in-place editor and its popup menu, made with the grid at run
    // time (none in the form designer).
    TZuroRovaInplaceEdit* GetInplaceEditor() const;
    TPopupMenu* GetEditorPopupMenu() const;
    // Where a cell is edited and its hint points: the client rectangle of
    // the whole span covering the position, inside the grid lines drawn at
    // its right and bottom when the last line shows whole; empty when the
    // span starts in the scrolled area but lies partly under the fixed band.
    TRect CellRect(int col, int row);
    // The insets of the in-place editor's text: the cell margins less what
    // the rich edit keeps of its own.
    int EditorShiftLeft() const { return CellMargins.Left - 1; }
    int EditorShiftRight() const { return CellMargins.Right - 2; }
    int EditorShiftTop() const { return CellMargins.Top; }
    int EditorShiftBottom() const { return CellMargins.Bottom; }
    // The colours and scroll bar of the editor; an open editor follows.
    void SetEditColor(TColor value);
    void SetEditFontColor(TColor value);
    bool GetInplaceScrollBar() const;
    void SetInplaceScrollBar(bool value);
    // The in-place editor's selection (caret positions count a line break
    // as one); false unless the in-place editor is open.
    bool SetEditorSelection(int selStart, int selLength);
    bool GetEditorSelection(int& selStart, int& selLength, WideString& selText);
    // The popup menu's items by position: 0 Undo, 2 Cut, 3 Copy, 4 Paste,
    // 5 Delete, 7 Select All.
    void EditorPopupHandler(TPersistent* sender);

    // Sender, column, row, the text the editor opens with.
    std::function<void(TComponent*, int, int, WideString&)> OnGetEditText;
    // Sender, column, row, the editor's text after each change.
    std::function<void(TComponent*, int, int, const WideString&)> OnSetEditText;
    // Sender, column, row, the application's control to edit the cell with.
    std::function<void(TComponent*, int, int, TWinControl*&)> OnGetEditControl;
    // Sender, column, row, the old text, the new one (the handler may change
    // it), whether the editor may close.
    std::function<void(TComponent*, int, int, const WideString&, WideString&, bool&)> OnCellChanged;
    // Sender, column, row, the old value, the new one (which it may change).
    std::function<void(TComponent*, int, int, const Variant&, Variant&)> OnCellChangedEx;
    // Sender, column, row: the editor closed there.
    std::function<void(TComponent*, int, int)> OnCellExit;
    // Sender, the in-place editor's new selected text.
    std::function<void(TComponent*, const WideString&)> OnEditorSelectionChanged;
    virtual void CellChanged(int col, int row, const WideString& oldText, WideString& newText,
                             bool& allowExit);
    virtual void CellChangedEx(int col, int row, const Variant& oldValue, Variant& newValue);
    virtual void CellExit(int col, int row);
    virtual void GetEditText(int col, int row, WideString& value);
    virtual void GetEditControl(int col, int row, TWinControl*& control);
    virtual void SetEditText(int col, int row, const WideString& value);

protected:
    // Typed characters open the editor; the editor's changes are reported;
    // the dialog code asks for arrows, tabs and characters; focus changes
    // reopen an always shown editor and repaint what shows the focus.
    void WMChar(TMessage& message) override;
    void WMCommand(TMessage& message) override;
    void WMGetDlgCode(TMessage& message) override;
    void WMSetFocus(TMessage& message) override;
    void WMKillFocus(TMessage& message) override;
    void DoEnter() override;

private:
    friend class TZuroRovaInplaceEdit;
    // ---- end of editor mode ----

public:
    // ---- Application edit control (ZuroRovaEditControl.cpp) ----
    // A control the application lends for one edit (OnGetEditControl): made
    // a sibling of the grid over the current cell, loaded with the cell's
    // text in the way its class takes text, its keys that leave the cell
    // routed back to the grid, its result read back as text on closing.
    // While it shows, its visible flag stays false (its window is visible),
    // so that the form's focus order, tab order and alignment pass it by.
    // Sender, column, row, the control, the text, whether to load it.
    std::function<void(TComponent*, int, int, TWinControl*, WideString&, bool&)>
        OnGetEditControlText;
    // Sender, column, row, the control, the text read back.
    std::function<void(TComponent*, int, int, TWinControl*, WideString&)> OnGetEditControlResult;
    // Sender, column, row, the message of the control's validation error.
    std::function<void(TComponent*, int, int, const AnsiString&)> OnEditControlValidateError;
    virtual void GetEditControlText(int col, int row, TWinControl* control, WideString& text,
                                    bool& doSetText);
    virtual void GetEditControlResult(int col, int row, TWinControl* control, WideString& text);
    // The edit control's window text (the layer's controls keep 8-bit text).
    WideString ReadFEditControlText() const;
    void WriteFEditControlText(const WideString& text);
    // Places the control over the current cell, growing the row and the
    // column to it as EditControlOptions ask; ResolveEditControl also hides
    // its window while the cell is scrolled away or sticks out below.
    void PositionEditControl();
    void FocusEditControl();
    void ResolveEditControl();

protected:
    // The hook that stands in for the edit control's window procedure while
    // the editor is open.
    void EditControlWndProc(TMessage& message);
    // The editor mode's steps for an edit control: opening it with the
    // prepared text; closing it, false when it stays open (a validation
    // error, a refusing CellChanged).
    bool OpenEditControl(const WideString& text);
    bool CloseEditControl();
    // Loads the text into the control as its class takes it.
    void LoadEditControl(const WideString& text);
    // A lent control that dies while open is forgotten (Notification).
    void EditControlRemoved(TComponent* component);

    // ---- end of application edit control ----

public:
    // ---- Focus and leaving the grid (ZuroRovaFocus.cpp) ----
    // DoSetFocus focuses the grid through its parent form (the window
    // itself without one); SetFocus does so unless the grid is focused.
    void DoSetFocus();
    void SetFocus() override;
    // Hooks the parent form's close query so that the form does not close
    // while the editor refuses to; the cancel-mode notification of the
    // editor installs it, the next close query takes it off again.
    void DoCancelMode();
    // The mouse handling stamps the start of a selection drag, a row or
    // column move or a formula pick; the timed scroll waits half a second
    // from it (on the layer's clock).
    void StampMouseTime();

protected:
    // One step of the scroll while a selection is dragged outside the
    // cells: the anchor moves a line each way asked, half a second after
    // the mouse stamp at the earliest.
    void TimedScroll(TGridScrollDirection direction) override;
    // Leaving the grid while the editor refuses to close puts the focus back.
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;

public:
    // ---- Keyboard (ZuroRovaKeys.cpp) ----
    // TZuroRovaTabOptions, bit n = the n-th member: Tab steps over the rows a
    // merged cell joins; Tab past the last (Shift+Tab before the first) cell
    // leaves the grid.
    static constexpr uint8_t toSkipMergedRows = 1u << 0;
    static constexpr uint8_t toTabOutOfGrid = 1u << 1;
    uint8_t TabOptions = 0;
    // Whether Tab stops in a column (true for a column without an object);
    // "Grid index out of range" outside the column count. Setting creates
    // the column object only for a change.
    bool GetTabStops(int col) const;
    void SetTabStops(int col, bool value);
    using TWinControl::OnEnter;
    using TWinControl::OnExit;
    using TWinControl::OnKeyDown;
    using TWinControl::OnKeyPress;
    using TWinControl::OnKeyUp;
    // Sender, the typed character, column, row, the editor's text and caret
    // position: the handler may rewrite what is typed into the editor.
    std::function<void(TComponent*, char&, int, int, WideString&, int&)> OnKeyPressEx;
    // Sender, column, row of a cell button that was clicked or keyed.
    std::function<void(TComponent*, int, int)> OnButtonClicked;
    virtual void ButtonClicked(int col, int row);

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;

public:
    // Sender, column, row, whether the position may be selected; a failing
    // handler counts as permission.
    std::function<void(TComponent*, int, int, bool&)> OnSelectCell;
    std::function<void(TComponent*, int, int, bool&)> OnSelectRange;
    // TZuroRovaLoadedEvents: what Loaded fires for the streamed current cell.
    enum : uint8_t { leOnSelectCell = 1u << 0, leOnClick = 1u << 1 };
    uint8_t LoadedEvents = 0;

protected:
    // Offers the position to OnSelectCell; a refusal ends a selection drag.
    bool SelectCell(int col, int row) override;

private:
    // Whether cell repaints may reach the window now.
    bool MayInvalidateCells();

protected:
    // The base count set keeping the view: the anchor and top-left are
    // clamped into the new count, no top-left event fires. False when the
    // base did not take the count.
    bool UpdateInheritedColCount(int count) { return UpdateInheritedCount(0, count); }
    bool UpdateInheritedRowCount(int count) { return UpdateInheritedCount(1, count); }
    // Window redraw switched off at the outermost lock, on at its release.
    void DisableRedraw();
    void EnableRedraw();

    void Paint() override;
    void Loaded() override;
    void SizeChanged(int oldColCount, int oldRowCount) override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void TopLeftChanged() override;
    void VisibleChanging() override;
    // The base's scroll range, with thumbs as large as a screen page.
    void UpdateScrollRange() override;
    void WMEraseBkgnd(TMessage& message) override;
    void WMNCPaint(TMessage& message) override;
    void CMShowingChanged(TMessage& message) override;

private:
    class TOwnHost;
    friend class TOwnHost;
    // Shared steps of the shape operations (ZuroRovaShape.cpp).
    bool UpdateInheritedCount(int axis, int count);
    void SetLineCount(int axis, int value);
    void SetFixedLines(int axis, int value);
    // Sets the base's fixed count of an axis keeping current cell, anchor and
    // top-left; the top-left rises to at least the new count, or moves to it
    // when it stood at the old one (moveWithOld).
    void SetBaseFixedKeepingView(int axis, int value, bool moveWithOld);
    void ShrinkSpansToFixed(int axis, int fixedCount);
    void DeleteBeyond(int axis, int visibleCount);
    void HideLine(int axis, int32_t visible);
    int ShowHiddenLine(int axis, int32_t hiddenIndex);
    void MoveBaseLineLast(int axis, int32_t visible);
    void RetargetSortColumn(int32_t going);
    void SetLineSize(int axis, int index, int size);
    int LineCount(int axis) const;
    int FixedLines(int axis) const;
    // The base's FixedRows follows the grid's, one less while every row is fixed.
    void SyncBaseFixedRows();
    void RemoveSelectionLine(int axis, int32_t visible);
    void DropFixedColumn(int32_t visible);
    void DeleteColumnObjects(int32_t absolute);
    void ScaleContents(int m, int d);
    // Row fitting (ZuroRovaRows.cpp).
    std::vector<int> RowsToFit() const;
    bool FitRows(const std::vector<int>& rows, bool increase, bool decrease);
    // The height each visible row's cells need, by one visit of the cell
    // list in its present order; false (nothing measured) where the fit must
    // go row by row: a vertically merged cell, a handler of row sizes, many
    // more rows than cells.
    bool NeededRowHeights(std::vector<int>& needed);
    // Gives a row the needed height (0: the default) when the fit allows the
    // change and the resize handler agrees; true when its height changed.
    bool ApplyRowHeight(int row, int needed, bool increase, bool decrease);
    bool RefitRows();
    // Whether the rows' needs may be measured by one visit of the cells: no
    // handler of row sizes, no vertically merged cell, and not many more
    // rows than cells.
    bool MeasurableByCells() const;
    // The column object of a column, searched for among those there are.
    TZuroRovaColumn* FindAbsoluteColumn(int32_t col) const;
    // The rows to fit and their needs as measured ahead, when that measure
    // is complete and the grid's counts are those it began with; it is used
    // up either way.
    bool TakeRowsAhead(std::vector<bool>& cellRows, std::vector<int>& needed);
    void MergedRowRange(int& first, int& last) const;
    bool RowIsEmpty(int row) const;
    TZuroRovaPageAxis PageAxis(int axis);
    // The cells whose own position lies in a visible row, hidden columns too.
    std::vector<TZuroRovaCell*> CellsOfRow(int row) const;
    // Selection repair (ZuroRovaControl.cpp).
    void SelectBaseRectangle();
    TGridCoord ClampCoord(TGridCoord c) const;

    // The editor check of a change: while the lock is held the editor is
    // closed already (DisableControls closed it) and no window is asked.
    bool EditorCloses() { return GetUpdateLockCount() > 0 || host_->CloseEditor(); }
    void ReopenEditor() {
        if (GetUpdateLockCount() == 0) {
            host_->CheckAlwaysShowEditor();
        }
    }
    // Runs f with the update lock and the window's redraw off; both come back
    // on every exit, exceptions included.
    template <class F> void Batch(F&& f);

    TZuroRovaHost* host_ = nullptr;
    std::unique_ptr<TOwnHost> own_;
    std::unique_ptr<TZuroRovaHost> ownedHost_;
    uint64_t serial_;
    int fixedRows_ = 1;
    int sortColumn_ = -1;
    bool spreadsheetHeaders_ = false;
    bool spreadsheetEnabled_ = false;
    bool skipErase_ = false;
    bool rowHeightBatch_ = false;
    // The fit measured ahead under the lock (MeasureRowsAhead): each row's
    // need and whether a cell starts in it, the next cell to visit and the
    // counts the measure began with.
    struct TRowsAhead {
        std::vector<int> needed;
        std::vector<bool> cellRows;
        int next = 0;
        int cells = -1;
        int rows = -1;
        int cols = -1;
        // The heights kept by shape, for a measure of appended cells only:
        // their maker leaves formats, fonts and widths alone until the end.
        std::unique_ptr<TZuroRovaCellHeightMemo> memo;
    };
    TRowsAhead rowsAhead_;
    bool MeasureRowsAhead(int cells, bool appended, const TZuroRovaGivenShapes& shapes = {});
    bool scaling_ = false;
    bool suppressTopLeft_ = false;
    std::unique_ptr<TZuroRovaSelection> selection_;

    // Appearance and option settings (ZuroRovaOptions.cpp).
public:
    // TZuroRovaSpreadsheetOptions, bit n = the n-th member.
    static constexpr uint8_t soExcelStyleHeadings = 1u << 0;
    static constexpr uint8_t soExcelStyleHeadingHighlight = 1u << 1;
    static constexpr uint8_t soExcelStyleSelection = 1u << 2;
    static constexpr uint8_t soExcelStyleNavigation = 1u << 3;
    static constexpr uint8_t soExcelStyleComments = 1u << 4;
    static constexpr uint8_t soColRowHeadingClickSelect = 1u << 5;
    static constexpr uint8_t soMouseBuildUpFormula = 1u << 6;
    static constexpr uint8_t kDefaultSpreadsheetOptions = 0x5F;

    // Each setter stores only while loading. Otherwise options that exclude
    // each other are settled (the one just switched on wins), the base
    // grid's sizing, moving, range and row selection and thumb tracking
    // follow (never its line options: the grid draws its own lines), and the
    // selection is repaired, or set up afresh when row select goes. Nothing
    // changes while an open editor refuses to close.
    uint32_t GetOptions() const { return Options; }
    void SetOptions(uint32_t value);
    // eoCursorAtEnd and eoSelectAll exclude each other: the one newly set
    // wins, eoCursorAtEnd when neither was set.
    uint8_t GetEditorOptions() const { return EditorOptions; }
    void SetEditorOptions(uint8_t value);
    uint8_t GetSpreadsheetOptions() const { return SpreadsheetOptions; }
    // Repaints the headings or the whole grid when what they show changed.
    void SetSpreadsheetOptions(uint8_t value);
    // Resets the selection colour to the style's and the spreadsheet options
    // to their default, also when the style stays.
    void SetSpreadsheetStyle(TZuroRovaSpreadsheetStyle value);
    void SetHideSelection(bool value);
    void SetEndEllipsis(bool value);
    // clNone and clDefault are ignored. A grid line colour equal to the new
    // background is changed so that the lines stay visible; a sort indicator
    // that matched the fixed colour keeps matching it.
    void SetColor(TColor value);
    TColor GetFixedColor() const { return TCustomGrid::GetFixedColor(); }
    void SetFixedColor(TColor value);
    // A grid-wide selection or button colour supersedes the cells' (and the
    // columns') own, so that every cell shows it.
    void SetSelectionColor(TColor value);
    void SetSelectionFontColor(TColor value);
    void SetButtonColor(TColor value);
    // Settings are being read from an ini file: colour and font changes are
    // only taken over.
    bool IniLoading = false;

protected:
    void CMColorChanged(TMessage& message) override;
    // A change of the colour alone repaints; any other change (with or
    // without the colour) derives the default row height from the new font,
    // except while the grid is being scaled, which sets the heights itself.
    void CMFontChanged(TMessage& message) override;

private:
    void InvalidateHeadings();
    void InvalidateSelectedCells();
    int HeadingColumnWidth();
    // The grid font as last applied; made by the constructor.
    std::unique_ptr<TFont> appliedFont_;

    // ---- Mouse, drag and sizing (ZuroRovaMouse.cpp) ----
public:
    // Sender, index, whether the line may be dragged.
    std::function<void(TComponent*, int, bool&)> OnColumnStartDrag;
    std::function<void(TComponent*, int, bool&)> OnRowStartDrag;
    // Sender, from index, to index, whether the dragged line may go there.
    std::function<void(TComponent*, int, int, bool&)> OnColumnDragDrop;
    std::function<void(TComponent*, int, int, bool&)> OnRowDragDrop;
    // Sender, index, old size, new size of a line the user sized.
    std::function<void(TComponent*, int, int, int)> OnColumnResized;
    std::function<void(TComponent*, int, int, int)> OnRowResized;
    virtual bool ColumnDragDrop(int fromIndex, int toIndex);
    virtual void ColumnResized(int index, int oldSize, int newSize);
    // The column object's Movable (true without one), then OnColumnStartDrag.
    virtual bool ColumnStartDrag(int index);
    virtual bool RowDragDrop(int fromIndex, int toIndex);
    virtual void RowResized(int index, int oldSize, int newSize);
    virtual bool RowStartDrag(int index);

public:
    // A press at the client point would start or continue a sizing.
    bool Sizing(int x, int y);
    // The cell a formula reference is being picked into with the mouse; none
    // otherwise. The current cell stays while it is set.
    TZuroRovaCell* GetFormulaPickTarget() const;
    // The cell object under the mouse, for its hint; none over a position
    // without one.
    TZuroRovaCell* GetHintCell() const;
    // The layer's double-click notice comes before the press; the grid fires
    // OnDblClick from MouseDown instead, where a pressed button takes it.
    void DblClick() override;

protected:
    // The grid's own mouse: it replaces the base's selection dragging,
    // sizing and moving, and calls the mouse events inside a guard.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void WMTimer(TMessage& message) override;
    void WMSetCursor(TMessage& message) override;
    // Sizing is offered 3 pixels before to 4 after a line's end, for columns
    // inside the fixed rows and for rows inside the fixed columns, never
    // inside a merged cell or on a line that is not Resizable.
    void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                         int& sizingOfs, TGridDrawInfo& info) override;
    void Dispatch(TMessage& message) override;
    void WndProc(TMessage& message) override;

private:
    void CMShowHintChanged(TMessage& message);

    // ---- Auto-size, row resizing and scrolling (ZuroRovaScroll.cpp) ----
public:
    // Fit visible columns to their contents through the column-width
    // setter; false for an index outside the grid, else whether a width
    // changed. The bulk form notifies the changes after all are fitted.
    bool AutoSizeColumn(int col);
    bool AutoSizeColumns();
    bool AutoSizeColumnsEx(const std::vector<int>& cols);
    // ByUser: the double-click on a heading border, which keeps an empty
    // column at the default width and fires ColumnResized.
    void DoAutoSizeColumn(int col, bool byUser);
    // Sums of all widths (heights).
    int GetTotalWidth() const;
    int GetTotalHeight() const;
    // Grow: the last column takes the gap right of the columns; Shrink: a
    // last column that alone sticks out ends at the client edge. True when
    // a width was set.
    bool AdjustRightHandColumn(bool grow, bool shrink);
    // Resets the lines' own widths and derives the default row height.
    void SetGridLineWidth(int value);
    // Sender, whether each scroll bar shows; asked as a bar comes or goes.
    std::function<void(TComponent*, bool&, bool&)> OnShowScrollBars;

protected:
    void WMHScroll(TMessage& message) override;
    void WMVScroll(TMessage& message) override;
    void WMNCCalcSize(TMessage& message) override;
    // One row per notch, the current cell moving; the last (first) row
    // takes the notch without moving.
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void Resize() override;

    // ---- Grid files, print settings and text exchange ----
public:
    // The print settings the grid file stores (ZuroRovaPrintSettings.h);
    // made by the constructor with the grid's font, freed with the grid.
    std::unique_ptr<TZuroRovaPrintHeaderFooter> PrintHeader;
    std::unique_ptr<TZuroRovaPrintHeaderFooter> PrintFooter;
    std::unique_ptr<TZuroRovaPrintMargins> PrintMargins;
    std::unique_ptr<TZuroRovaPrintToFitOptions> PrintToFitOptions;

    // (ZuroRovaIniSave.cpp) The grid as a grid file, or its lines added to
    // a list; true when the text was written.
    bool SaveToIniFile(const AnsiString& fileName);
    bool SaveToIniStrings(TStrings* strings);
    bool DoSaveToIniFile(const AnsiString& fileName, TStrings* strings);
    // (ZuroRovaIniLoad.cpp, ZuroRovaIniLoadCells.cpp) A grid file back into
    // the grid: false without a change for a missing file or a null list;
    // true when every step ran.
    bool LoadFromIniFile(const AnsiString& fileName);
    bool LoadFromIniStrings(TStrings* strings);
    bool DoLoadFromIniFile(const AnsiString& fileName, TStrings* strings);

    // (ZuroRovaTextFile.h) Delimited text: kind 0 comma-separated, 1
    // tab-delimited; the loads place the text's first field at the offsets.
    bool LoadFromCSV(const AnsiString& fileName, int colOffset = 0, int rowOffset = 0);
    bool LoadFromTabDelimited(const AnsiString& fileName, int colOffset = 0, int rowOffset = 0);
    bool DoLoadFromTextFile(int kind, const AnsiString& fileName, int colOffset, int rowOffset);
    bool SaveToCSV(const AnsiString& fileName);
    bool SaveToTabDelimited(const AnsiString& fileName);
    bool DoSaveToTextFile(int kind, const AnsiString& fileName);
    // One TAB-separated line per shown row.
    bool SaveToStrings(TStrings* strings);
    // A picture of the shown grid.
    bool SaveToBitmap(TBitmap* bitmap);
    // Blanks around are removed; a tag of blanks only keeps the old one.
    void SetExportTag(const AnsiString& value);
    // Sender, finished steps, total steps, whether to stop.
    using TZuroRovaExportImportProgressEvent =
        std::function<void(TZuroRova*, int32_t, int32_t, bool&)>;
    TZuroRovaExportImportProgressEvent OnExportProgress;
    TZuroRovaExportImportProgressEvent OnImportProgress;
    // Fire their events, swallowing a handler's exception.
    virtual void ExportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop);
    virtual void ImportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop);
    // ---- end of grid files, print settings and text exchange ----

    // ---- Printing (TZuroRovaPrinter, ZuroRovaPrinter.h) ----
public:
    // PrintOptions, bit n = the n-th member.
    enum : uint16_t {
        poRepeatFixedCols = 1u << 0,
        poRepeatFixedRows = 1u << 1,
        poPrintGridLines = 1u << 2,
        poPrintSpreadsheetHeaders = 1u << 3,
        poUseCellColors = 1u << 4,
        poUseFontColors = 1u << 5,
        poUseGridColor = 1u << 6,
        poUseFixedColor = 1u << 7,
        poUseGridLineColor = 1u << 8,
        poUseFixedGridLineColor = 1u << 9,
        poUseInnerBorderColors = 1u << 10,
        poUseOuterBorderColors = 1u << 11,
    };
    // Sender, the page's number.
    using TZuroRovaPrintEvent = std::function<void(TObject*, int)>;
    TZuroRovaPrintEvent OnPrintPageBegin;
    TZuroRovaPrintEvent OnPrintPageContinued;

    // On the program's printer (Printer()). The whole-document forms answer
    // the pages printed, 0 when there is nothing to print (no document is
    // begun then), -1 for a bad page or range or an editor that stays
    // open. A page past the last prints nothing and answers 0.
    int Print();
    int PrintPage(int page);
    int PrintRange(int fromCol, int fromRow, int toCol, int toRow);
    // A document in parts: BeginPrint starts it and answers the bottom of
    // the grid on the last page in grid pixels; ContinuePrint goes on from
    // a position on the printer's current page (a fraction of its height)
    // plus an offset in grid pixels and answers the same; EndPrint goes on
    // likewise, ends the document and answers its pages.
    int BeginPrint();
    int ContinuePrint(int offset, long double position);
    int EndPrint(int offset, long double position);
    // Into a rectangle of the printer page already begun (an empty one is
    // the whole page), shrunk or expanded to it; the rectangle's right and
    // bottom become those of the last cell printed. False on an error.
    bool PrintAt(TRect& rect, bool shrink, bool expand);
    bool PrintRangeAt(int fromCol, int fromRow, int toCol, int toRow, TRect& rect, bool shrink,
                      bool expand);
    // The printer object's job (ZuroRovaPrinter.h) on the canvas.
    int DoPrint(TCanvas* canvas, int page, int mode, int offset, int fromCol, int fromRow,
                int toCol, int toRow, long double position);
    bool DoPrintAt(TRect& rect, bool shrink, bool expand, int fromCol, int fromRow, int toCol,
                   int toRow);
    // Fire the page events, swallowing a handler's exception.
    virtual void PrintPageBegin(int page);
    virtual void PrintPageContinued(int page);

    // The printer object's cell painters on the canvas.
    void PrintText(TCanvas* canvas, const TRect& rect, TZuroRovaCell* cell, long double& scaleX,
                   long double& scaleY, long double& ratioX, long double& ratioY, TColor color,
                   TFont* font);
    void PrintCheckBox(TCanvas* canvas, const TRect& rect, bool checked, TAlignment alignment,
                       long double& scaleX, long double& scaleY, long double& ratioX,
                       long double& ratioY, TZuroRovaCell* cell, TColor color, TFont* font);
    void PrintButton(TCanvas* canvas, const TRect& rect, TZuroRovaCell* cell, long double& scaleX,
                     long double& scaleY);
    void PrintSpreadsheetHeading(TCanvas* canvas, const TRect& rect, int col, int row, TFont* font,
                                 long double& scaleY, long double& ratioY);
    void PrintInnerBorder(TCanvas* canvas, TRect& rect, TZuroRovaCell* cell, long double& scaleX,
                          long double& scaleY);
    void PrintOuterBorder(TCanvas* canvas, const TRect& rect, TZuroRovaCell* cell,
                          long double& scaleX, long double& scaleY);
    void PrintGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TAlignment alignment,
                      TTextLayout layout, long double& scaleX, long double& scaleY);
    static void ScalePrintFont(TCanvas* canvas, const TFont* font, bool forceBlack,
                               long double target, long double reference);

private:
    friend class TZuroRovaPrinter;
    // ---- end of printing ----

    // ---- Print preview (ZuroRovaPrintPreview.cpp) ----
public:
    // The grid's pages as printing lays them out on the program's printer,
    // drawn into a metafile of the printer's page size whose reference
    // device is the printer's context: page n (from 1), or with -1 every
    // page over one another; a page past the last is a white page. The
    // image control gets the metafile as its picture, stretched, its height
    // following its width; without an image the pages are only counted.
    // Answers the number of pages (0 when there is nothing to print), -1
    // for a bad range or an editor that stays open (the image unchanged).
    // No printer document is begun.
    int PrintPreview(TImage* image, int page);
    int PrintPreviewRange(int fromCol, int fromRow, int toCol, int toRow, TImage* image, int page);
    // The same into a metafile (null: only counts).
    int PrintPreviewMetafile(TMetafile* metafile, int page, int fromCol, int fromRow, int toCol,
                             int toRow);

private:
    int DoPrintPreview(TImage* image, int page, int fromCol, int fromRow, int toCol, int toRow);
    // ---- end of print preview ----

    // ---- Export to a spreadsheet application (ZuroRovaExcelExport.h) ----
public:
    // The whole grid into a new workbook of "Excel.Application", driven by
    // late-bound calls: shown to the user (the running instance when there
    // is one), saved to a file (FileFormat 0: the application's default) or
    // left on the clipboard. False while the editor stays open, when the
    // application cannot be obtained (its message shown), on a stop from
    // the export progress handler and on any failure.
    bool ExportToExcel();
    bool ExportToExcelClipboard();
    bool ExportToExcelFile(const AnsiString& fileName, uint32_t fileFormat = 0);
    bool DoExportToExcel(int mode, const AnsiString& fileName, uint32_t fileFormat);
    // ---- end of export to a spreadsheet application ----

    // ---- Export to a word processor (ZuroRovaWordExport.h) ----
public:
    // The visible grid as a table of a new document of "Word.Document",
    // driven by late-bound calls: shown to the user, saved to a file (the
    // format number passed on as it is) or left on the clipboard. False
    // while the editor stays open, when no document can be made (its
    // message shown), on a stop from the export progress handler and on any
    // failure.
    bool ExportToWord();
    bool ExportToWordClipboard();
    bool ExportToWordFile(const AnsiString& fileName, int32_t fileFormat = 0);
    bool DoExportToWord(int mode, const AnsiString& fileName, int32_t fileFormat);
    // ---- end of export to a word processor ----
    // ---- Import from a spreadsheet file (ZuroRovaImport.h) ----
public:
    // Replaces the grid's content with one sheet of a file that
    // "Excel.Application" opens: Sheet Null is the active sheet, an 8-bit
    // text names one, anything else is its index from 1; cell borders come
    // too with ImportBorders. False with the grid unchanged when the file
    // does not exist, the editor stays open, the application cannot be had
    // (its message shown) or the used range holds more than 16,777,216
    // positions or more lines than the grid takes; false after a stop from
    // the import progress handler or a failure, with what was read so far.
    bool ImportFromExcelFile(const AnsiString& fileName, const Variant& sheet, bool importBorders);
    // ---- end of import from a spreadsheet file ----

    // ---- Grid file loading (ZuroRovaIniLoad.cpp, ZuroRovaIniLoadCells.cpp) ----
public:
    // Texts whose presence in a version text marks the two toolchain
    // editions that stored code-page text under UTF-8 keys; empty unless a
    // caller fills it. Our writer's version text carries none of them.
    static std::vector<AnsiString>& MarkedEditionTexts();
    // One load: the file read and checked in full, then applied
    // (ZuroRovaIniReader.h).
    using TIniLoad = TZuroRovaIniReader;

private:
    // The reader restores the grid's stored state, its own fields included.
    friend class TZuroRovaIniReader;
    // ---- end of grid file loading ----

    // ---- Cell hints (ZuroRovaHints.cpp) ----
public:
    // Sender, the hint cell's first visible column and row (-1, -1 without
    // one), the text to show, whether it shows, and the hint's record.
    std::function<void(TComponent*, int, int, AnsiString&, bool&, THintInfo&)> OnShowHint;
    // Fires OnShowHint.
    virtual void DoShowHint(int col, int row, AnsiString& hintStr, bool& canShow, THintInfo& info);

protected:
    // The hint of the cell under the mouse; with soExcelStyleComments a
    // comment balloon at the cell's top right that stays until the mouse
    // leaves the cell.
    void CMHintShow(TMessage& message);
    // ---- end of cell hints ----
};
