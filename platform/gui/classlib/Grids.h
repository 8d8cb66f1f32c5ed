#pragma once
// The grid base class: a control of cells in columns and rows, the first
// FixedCols columns and FixedRows rows fixed at the top-left, the rest
// scrolled under them. It keeps the counts, sizes, options, the current
// cell, the anchor and the top-left cell, paints by calling DrawCell for
// each cell the update region meets, scrolls with its window's scroll bars
// (a range of 0 to 127 standing for the scrollable lines), sizes columns
// and rows when their lines in the fixed band are dragged, moves them when
// their fixed cells are dragged (an XOR marker shows where the line would
// go), and selects by dragging over the cells. Each window message has a
// virtual handler; the base does no keyboard navigation and leaves the
// wheel to the grid above it.
//
// While every line of an axis has the default size its positions are
// products, so that a grid of any count costs the same; a paint lays the
// shown lines out once and each cell's box is then a look-up.
//
// Its state needs no window: a worker may set counts, sizes and the current
// cell of a hidden grid, or of one whose update lock it holds. Such a change
// only marks what the window must learn (the scroll bars, a repaint); the
// UI thread applies it when the grid is shown or the lock returns to 0.
// Everything else is for the UI thread.

#include "Controls.h"

#include <cstdint>
#include <vector>

// "Grid index out of range" and the grid's other programming errors.
class EInvalidGridOperation : public Exception {
public:
    using Exception::Exception;
};

struct TGridCoord {
    int X = 0; // column
    int Y = 0; // row
    friend constexpr bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// Columns Left .. Right and rows Top .. Bottom, both ends included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend constexpr bool operator==(const TGridRect&, const TGridRect&) = default;
};

// Where the lines of one axis lie on the client area, in pixels.
struct TGridAxisDrawInfo {
    int EffectiveLineWidth = 0; // 0 while the axis draws no lines
    int FixedBoundary = 0;      // past the fixed lines
    int GridBoundary = 0;       // past the last line shown, at most GridExtent
    int GridExtent = 0;         // the client extent
    int LastFullVisibleCell = 0;
    int FullVisBoundary = 0; // past the last wholly visible line
    int FixedCellCount = 0;
    int FirstGridCell = 0; // the top-left's column or row
    int GridCellCount = 0;
};

struct TGridDrawInfo {
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
};

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

enum TGridOption {
    goFixedVertLine = 0,
    goFixedHorzLine = 1,
    goVertLine = 2,
    goHorzLine = 3,
    goRangeSelect = 4,
    goDrawFocusSelected = 5,
    goRowSizing = 6,
    goColSizing = 7,
    goRowMoving = 8,
    goColMoving = 9,
    goEditing = 10,
    goTabs = 11,
    goRowSelect = 12,
    goAlwaysShowEditor = 13,
    goThumbTracking = 14,
};

// The options as a 16-bit set: bit n is option n.
class TGridOptions {
public:
    constexpr TGridOptions() = default;
    constexpr TGridOptions(std::initializer_list<TGridOption> items) {
        for (TGridOption o : items) {
            bits_ = static_cast<uint16_t>(bits_ | Bit(o));
        }
    }
    static constexpr TGridOptions FromBits(uint16_t bits) {
        TGridOptions o;
        o.bits_ = bits;
        return o;
    }
    constexpr uint16_t Bits() const { return bits_; }
    TGridOptions& operator<<(TGridOption o) {
        bits_ = static_cast<uint16_t>(bits_ | Bit(o));
        return *this;
    }
    TGridOptions& operator>>(TGridOption o) {
        bits_ = static_cast<uint16_t>(bits_ & ~Bit(o));
        return *this;
    }
    constexpr bool Contains(TGridOption o) const { return (bits_ & Bit(o)) != 0; }
    friend constexpr bool operator==(TGridOptions, TGridOptions) = default;

private:
    static constexpr uint16_t Bit(TGridOption o) {
        return static_cast<uint16_t>(1u << static_cast<unsigned>(o));
    }
    uint16_t bits_ = 0;
};

// Directions of a timed scroll.
enum TGridScrollDirectionItem { sdLeft, sdRight, sdUp, sdDown };
using TGridScrollDirection = TSet<TGridScrollDirectionItem>;

class TCustomGrid : public TCustomControl {
public:
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;

    // Counts. A count below its fixed count plus one, or a fixed count
    // leaving no scrollable line, raises "Grid index out of range"; the
    // current cell, the anchor and the top-left move back inside.
    int GetColCount() const { return axes_[0].count; }
    void SetColCount(int value) { SetCount(0, value); }
    int GetRowCount() const { return axes_[1].count; }
    void SetRowCount(int value) { SetCount(1, value); }
    int GetFixedCols() const { return axes_[0].fixed; }
    void SetFixedCols(int value) { SetFixed(0, value); }
    int GetFixedRows() const { return axes_[1].fixed; }
    void SetFixedRows(int value) { SetFixed(1, value); }

    // Sizes. Setting a default drops the lines' own sizes.
    int GetDefaultColWidth() const { return axes_[0].defaultSize; }
    void SetDefaultColWidth(int value) { SetDefaultSize(0, value); }
    int GetDefaultRowHeight() const { return axes_[1].defaultSize; }
    void SetDefaultRowHeight(int value) { SetDefaultSize(1, value); }
    int GetColWidths(int index) const { return LineSize(0, index); }
    void SetColWidths(int index, int value) { SetLineSize(0, index, value); }
    int GetRowHeights(int index) const { return LineSize(1, index); }
    void SetRowHeights(int index, int value) { SetLineSize(1, index, value); }
    int GetGridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int value);

    TGridOptions GetOptions() const { return options_; }
    void SetOptions(TGridOptions value);

    // The current cell; setting one moves the anchor with it and scrolls it
    // into view.
    int GetCol() const { return current_.X; }
    void SetCol(int value) { FocusCell(value, current_.Y); }
    int GetRow() const { return current_.Y; }
    void SetRow(int value) { FocusCell(current_.X, value); }
    // The top-left scrollable cell.
    int GetLeftCol() const { return topLeft_.X; }
    void SetLeftCol(int value) { SetTopLeftAxis(0, value); }
    int GetTopRow() const { return topLeft_.Y; }
    void SetTopRow(int value) { SetTopLeftAxis(1, value); }
    // The rectangle between the anchor and the current cell; setting it
    // puts the anchor at its top-left and the current cell at its
    // bottom-right.
    TGridRect GetSelection() const;
    void SetSelection(const TGridRect& value);
    // The scrollable columns (rows) wholly inside the client area.
    int VisibleColCount();
    int VisibleRowCount();

    TGridState GetGridState() const { return gridState_; }
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool GetDefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool value);
    bool GetVirtualView() const { return virtualView_; }
    void SetVirtualView(bool value) { virtualView_ = value; }
    TColor GetFixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    bool GetCtl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);

    // The client rectangle of the cells in columns left .. right and rows
    // top .. bottom that show (fixed or from the top-left on), clipped to
    // what lies on the client area past the fixed band; empty when none shows.
    TRect CellRect(int col, int row) { return BoxRect(col, row, col, row); }
    // The cell under a client point, (-1, -1) outside the cells.
    TGridCoord MouseCoord(int x, int y);
    void MouseToCell(int x, int y, int& col, int& row);

    // While the count is above 0 the grid does not touch its window; the
    // return to 0 brings the scroll bars and a repaint.
    int LockUpdates() { return ++updateLock_; }
    int UnlockUpdates();
    int GetUpdateLockCount() const { return updateLock_; }

    void Invalidate() override;
    void ChangeScale(int m, int d) override;

protected:
    // Hooks; the base's own do nothing but what is said.
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    virtual bool SelectCell(int col, int row);
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void TopLeftChanged();
    virtual void ColumnMoved(int fromIndex, int toIndex);
    virtual void RowMoved(int fromIndex, int toIndex);
    // One step of the scroll while a selection is dragged outside the
    // cells: the base scrolls one line each way asked and moves the current
    // cell onto the new edge.
    virtual void TimedScroll(TGridScrollDirection direction);
    // Whether a press at (x, y) would size a column or a row: the state, the
    // line, the position and the offset of the point from the line's end.
    virtual void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                 int& sizingOfs, TGridDrawInfo& info);
    // The window's notifications of its own, for the grid to take further.
    virtual void ShowingChanged() {}
    virtual void Resized() {}
    virtual LRESULT DialogCode();
    // The wheel comes a notch a call through the control's DoMouseWheelDown
    // and DoMouseWheelUp; the base takes neither, so the wheel goes on to
    // the parent.

    // The window's messages, one handler each, for the grid to override; each
    // base handler says what it does.
    virtual void WMPaint(TMessage& message);
    virtual void WMSetRedraw(TMessage& message);
    virtual void WMEraseBkgnd(TMessage& message);
    virtual void WMNCPaint(TMessage& message);
    virtual void WMNCCalcSize(TMessage& message);
    virtual void WMHScroll(TMessage& message) { WMScroll(0, message); }
    virtual void WMVScroll(TMessage& message) { WMScroll(1, message); }
    virtual void WMTimer(TMessage& message);
    virtual void WMSetCursor(TMessage& message);
    virtual void WMGetDlgCode(TMessage& message);
    virtual void WMKeyDown(TMessage& message);
    virtual void WMKeyUp(TMessage& message);
    virtual void WMChar(TMessage& message);
    virtual void WMSetFocus(TMessage& message);
    virtual void WMKillFocus(TMessage& message);
    virtual void WMSize(TMessage& message);
    virtual void CMShowingChanged(TMessage& message);
    // A change of the control's colour or font: the base passes both on to
    // the control, which repaints.
    virtual void CMColorChanged(TMessage& message);
    virtual void CMFontChanged(TMessage& message);
    virtual void WMCancelMode(TMessage& message);
    virtual void WMCaptureChanged(TMessage& message);

    void Paint() override;
    void Loaded() override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    // Moves the current cell to (col, row): outside the counts raises
    // "Grid index out of range"; SelectCell may refuse. With moveAnchor the
    // anchor follows (across the row with row select); with show the view
    // scrolls the least that shows the cell.
    void MoveColRow(int col, int row, bool moveAnchor, bool show);
    // Moves the line and everything keyed to it: its size, the current cell
    // and the anchor follow; the view keeps its top-left.
    void MoveColumn(int fromIndex, int toIndex) { MoveLine(0, fromIndex, toIndex); }
    void MoveRow(int fromIndex, int toIndex) { MoveLine(1, fromIndex, toIndex); }
    void FocusCell(int col, int row) { MoveColRow(col, row, true, true); }
    TRect BoxRect(int left, int top, int right, int bottom);
    void CalcDrawInfo(TGridDrawInfo& info);
    // Repaint what shows of a cell, a column, a row or the whole grid; off the
    // UI thread or while the window may not be touched, the whole grid later.
    void InvalidateCell(int col, int row);
    void InvalidateCol(int col);
    void InvalidateRow(int row);
    void InvalidateGrid() { Invalidate(); }
    // Whether WM_SETREDRAW left painting on.
    bool GetRedraw() const { return redraw_; }
    // The XOR marks of the mouse states, through the control's window: each
    // call shows the mark where it is hidden and hides it where it shows.
    // The sizing line stands at the sizing position across the client area;
    // the move marker, 5 pixels wide in the canvas's pen colour, at the
    // boundary where the moved line would go: past the target line when it
    // lies after the moved one, before it otherwise.
    void DrawSizingLine();
    void DrawMove();
    // Ends a mouse state without applying it: the timer stops, a mark comes
    // off, nothing is sized or moved.
    void CancelMouseState();
    // The largest top-left that still fills the client area.
    TGridCoord CalcMaxTopLeft();
    // Brings the scroll bars in step with the counts, sizes and top-left.
    virtual void UpdateScrollRange();

    // The state as it is, without side effects.
    TGridCoord ReadFCurrent() const { return current_; }
    void WriteFCurrent(TGridCoord value) { current_ = value; }
    TGridCoord ReadFAnchor() const { return anchor_; }
    void WriteFAnchor(TGridCoord value) { anchor_ = value; }
    TGridCoord ReadFTopLeft() const { return topLeft_; }
    void WriteFTopLeft(TGridCoord value) { topLeft_ = value; }
    int ReadFSizingIndex() const { return sizingIndex_; }
    void WriteFSizingIndex(int value) { sizingIndex_ = value; }
    int ReadFSizingPos() const { return sizingPos_; }
    void WriteFSizingPos(int value) { sizingPos_ = value; }
    int ReadFSizingOfs() const { return sizingOfs_; }
    void WriteFSizingOfs(int value) { sizingOfs_ = value; }
    int ReadFMoveIndex() const { return moveIndex_; }
    void WriteFMoveIndex(int value) { moveIndex_ = value; }
    int ReadFMovePos() const { return movePos_; }
    void WriteFMovePos(int value) { movePos_ = value; }
    // The lines' own sizes, null while every line has the default.
    const std::vector<int>* ReadFColWidths() const { return Sizes(0); }
    const std::vector<int>* ReadFRowHeights() const { return Sizes(1); }
    void WriteFOptions(TGridOptions value) { options_ = value; }
    void WriteFDefaultColWidth(int value) { axes_[0].defaultSize = value; }
    void WriteFDefaultRowHeight(int value) { axes_[1].defaultSize = value; }
    void WriteFGridState(TGridState value) { gridState_ = value; }
    // Whether a repaint of the whole grid waits until the window may be
    // touched (the updates unlocked, the window shown). A grid that repaints
    // exactly what a move under its lock changed takes the move's whole-grid
    // repaint back before it unlocks.
    bool ReadFRepaintPending() const { return (pending_ & kRepaint) != 0; }
    void WriteFRepaintPending(bool value) {
        pending_ = value ? (pending_ | kRepaint) : (pending_ & ~unsigned(kRepaint));
    }

private:
    // One axis: 0 columns, 1 rows.
    struct Axis {
        int count = 0;
        int fixed = 0;
        int defaultSize = 0;
        std::vector<int> sizes;    // empty while every line has the default
        unsigned sizesVersion = 0; // counts the changes of sizes
    };
    // Where the lines of one axis that show lie (Grids_p.h).
    struct AxisLayout;
    enum Pending : unsigned { kScrollBars = 1, kRepaint = 2 };

    void SetCount(int axis, int value);
    void SetFixed(int axis, int value);
    void SetDefaultSize(int axis, int value);
    int LineSize(int axis, int index) const;
    void SetLineSize(int axis, int index, int value);
    const std::vector<int>* Sizes(int axis) const;
    void SizesChanged(int axis);
    void MoveLine(int axis, int fromIndex, int toIndex);
    void SetTopLeftAxis(int axis, int value);
    void MoveTopLeft(TGridCoord value);
    // Keeps the current cell, anchor and top-left inside the counts.
    void ClampCoords();
    void CalcAxis(int axis, TGridAxisDrawInfo& info);
    // The axis's draw info and, given a layout, the positions of its shown
    // lines: closed-form while every line has the default size.
    void CalcLines(int axis, TGridAxisDrawInfo& info, AxisLayout* layout);
    // The layout the paint under way made, while the grid has not changed
    // since; null otherwise.
    const AxisLayout* PaintLayout(int axis) const;
    // The client positions from the first shown line of from .. to to the end
    // of the last; false when none of them shows.
    bool LineSpan(const AxisLayout& layout, int axis, int from, int to, int& lo, int& hi) const;
    // The shown line at a client position along the axis, -1 where none is.
    int LineAt(int axis, int pos);
    void InvalidateLines(int axis, int first, int last);
    void InvalidateFocus();
    void MoveScroll(const TGridDrawInfo& info);
    int LineWidth(int axis) const;
    TSize ClientExtent();
    int VisibleCount(int axis);
    int MaxTopLeft(int axis);
    void ScrollToShow(TGridCoord cell);

    // Window work: done now when the window may be touched, else marked.
    bool WindowReady() const;
    void Defer(unsigned what);
    void ApplyPending();

    // Painting (GridsPaint.cpp).
    void PaintCells(HDC dc, HRGN update, const TGridDrawInfo& info, int firstCol, int lastCol,
                    int firstRow, int lastRow, bool fixed);
    TGridDrawState CellState(int col, int row, bool fixed);
    void DrawLines(HDC dc, const TGridDrawInfo& info);
    // Takes the mouse state's XOR mark off before a paint and puts it back
    // after, so that the mark never lands on what it did not cover.
    void ToggleMarks();

    // Scrolling (GridsScroll.cpp).
    void WMScroll(int axis, TMessage& message);
    int ScrollPosition(int axis);
    void ApplyScrollBar(int axis, const TGridCoord& maxTopLeft);

    // Mouse (GridsMouse.cpp).
    void CMVisibleChanged(TMessage& message);
    void WMLButtonUp(TMessage& message);
    void StartSelecting(int x, int y, TShiftState shift);
    void EndMouseState(int x, int y);
    void DragSelection(int x, int y);

    Axis axes_[2];
    int gridLineWidth_ = 1;
    TGridOptions options_;
    TGridCoord current_;
    TGridCoord anchor_;
    TGridCoord topLeft_;
    TGridState gridState_ = gsNormal;
    int sizingIndex_ = 0;
    int sizingPos_ = 0;
    int sizingOfs_ = 0;
    int moveIndex_ = 0;
    int movePos_ = 0;
    TScrollStyle scrollBars_ = ssBoth;
    bool defaultDrawing_ = true;
    bool virtualView_ = false;
    TColor fixedColor_ = clBtnFace;
    TBorderStyle borderStyle_ = bsSingle;
    bool ctl3D_ = true;
    int updateLock_ = 0;
    unsigned pending_ = 0;
    bool timerOn_ = false;
    TPoint lastMouse_;
    TSize clientExtent_{320, 120};                           // as the UI thread last saw it
    HRGN paintRegion_ = nullptr;                             // the update region while a paint runs
    const AxisLayout* paintLayouts_[2] = {nullptr, nullptr}; // while a paint runs
    bool paintFocused_ = false;                              // while a paint runs
    bool redraw_ = true;
    bool sizingShown_ = false;
    bool moveShown_ = false;
    bool releasing_ = false; // while a button release is handled
};
