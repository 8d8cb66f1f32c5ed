// The grid's mouse: buttons and check boxes held down in cells, clicking and
// dragging the selection (Ctrl for several rectangles), heading selection,
// the click on the current cell that opens the editor, sorting by a click on
// a column heading, sizing rows and columns by their lines (a double-click
// fits), moving them by their fixed cells, and picking cell references into
// a formula being typed.
//
// Half a second on the layer clock separates a click from a drag: the move
// marker waits for it, the auto-scroll (the timed scroll) and a picked
// range too. The base grid's own dragging is not used: the grid keeps the
// state, and reuses only the base's sizing line, move marker and the
// marker's scrolling once it shows.

#include "ZuroRova.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaInplaceEdit.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUserControls.h"

#include <algorithm>
#include <cmath>
#include <utility>

using zurorova_detail::Guarded;

namespace {

// The cell's own pushed flag, which painting reads.
constexpr uint32_t kButtonPushed = 0x80000000u;
// The timer of the auto-scroll and of the move marker's delay.
constexpr UINT_PTR kMouseTimer = 1;
// Milliseconds between ticks. The hold is tested on ticks, so the marker shows a little late: the
// eighth tick comes at about 480 ms, still short of 500, and the ninth at about 540 ms lets it
// through.
constexpr UINT kMouseTimerPeriod = 60;
constexpr double kHoldMs = 500.0;

// Compares the whole set, so a Shift, Ctrl or double-click flag next to the left button makes it
// false.
bool OnlyLeft(TShiftState shift) {
    return shift == TShiftState{ssLeft};
}

} // namespace

// ---------------------------------------------------------------------------
// Dispatchers

bool TZuroRova::TControlPart::LineDragDrop(TZuroRovaAxis axis, int fromIndex, int toIndex) {
    const auto& handler = axis == TZuroRovaAxis::Columns ? g.OnColumnDragDrop : g.OnRowDragDrop;
    // Without a handler the drop is allowed. MouseUp goes on to MoveRow or MoveColumn only when
    // this answer is true.
    bool canDrop = true;
    if (handler) {
        Guarded([&] { handler(&g, fromIndex, toIndex, canDrop); });
    }
    return canDrop;
}

void TZuroRova::TControlPart::LineResized(TZuroRovaAxis axis, int index, int oldSize, int newSize) {
    const auto& handler = axis == TZuroRovaAxis::Columns ? g.OnColumnResized : g.OnRowResized;
    if (handler) {
        Guarded([&] { handler(&g, index, oldSize, newSize); });
    }
}

// canDrag comes in as the line's own Movable setting and is the answer when there is no handler. A
// handler gets it as the starting value, so it can decide either way.
bool TZuroRova::TControlPart::LineStartDrag(TZuroRovaAxis axis, int index, bool canDrag) {
    const auto& handler = axis == TZuroRovaAxis::Columns ? g.OnColumnStartDrag : g.OnRowStartDrag;
    if (handler) {
        Guarded([&] { handler(&g, index, canDrag); });
    }
    return canDrag;
}

bool TZuroRova::ColumnDragDrop(int fromIndex, int toIndex) {
    return control_->LineDragDrop(TZuroRovaAxis::Columns, fromIndex, toIndex);
}

void TZuroRova::ColumnResized(int index, int oldSize, int newSize) {
    control_->LineResized(TZuroRovaAxis::Columns, index, oldSize, newSize);
}

bool TZuroRova::ColumnStartDrag(int index) {
    // A column that has no settings object gives null here and counts as movable.
    const TZuroRovaColumn* column = ReadColumn(index);
    return control_->LineStartDrag(TZuroRovaAxis::Columns, index, column ? column->Movable : true);
}

bool TZuroRova::RowDragDrop(int fromIndex, int toIndex) {
    return control_->LineDragDrop(TZuroRovaAxis::Rows, fromIndex, toIndex);
}

void TZuroRova::RowResized(int index, int oldSize, int newSize) {
    control_->LineResized(TZuroRovaAxis::Rows, index, oldSize, newSize);
}

bool TZuroRova::RowStartDrag(int index) {
    const TZuroRovaRow* row = ReadRow(index);
    return control_->LineStartDrag(TZuroRovaAxis::Rows, index, row ? row->Movable : true);
}

// Does nothing when reached as a virtual call. MouseDoubleClick calls TControl::DblClick by its
// qualified name, which passes by this override, so the event is raised there and at that point in
// the sequence.
void TZuroRova::DblClick() {}

// ---------------------------------------------------------------------------
// Helpers

double TZuroRova::TControlPart::MouseHeldMs() const {
    // Compared in whole milliseconds, so that day fractions do not round a
    // held half second below itself.
    return std::round((Now() - mouseTime) * 86400000.0);
}

TZuroRovaCell* TZuroRova::TControlPart::PressedCell() const {
    // A cell destroyed while held (an edit in a handler) is let go.
    if (!pressedCell || pressedPos.X >= g.GetColCount() || pressedPos.Y >= g.GetRowCount() ||
        g.ReadCell(pressedPos.X, pressedPos.Y) != pressedCell) {
        return nullptr;
    }
    return pressedCell;
}

void TZuroRova::TControlPart::StopMouseTimer() {
    if (g.HandleAllocated()) {
        KillTimer(g.GetHandle(), kMouseTimer);
    }
}

void TZuroRova::TControlPart::StartSelectionDrag() {
    // Shared by a press on a selectable cell and by a drag that leaves a pushed button. The state
    // makes MouseMove extend the selection, and the timer's ticks go through WMTimer to the base
    // for scrolling. MouseUp stops the timer in its gsSelecting branch.
    g.WriteFGridState(gsSelecting);
    g.StampMouseTime();
    if (g.HandleAllocated()) {
        SetTimer(g.GetHandle(), kMouseTimer, kMouseTimerPeriod, nullptr);
    }
}

bool TZuroRova::TControlPart::PositionSelectable(TGridCoord p) const {
    if (p.X < 0 || p.Y < 0 || p.X >= g.GetColCount() || p.Y >= g.GetRowCount()) {
        return false;
    }
    // Fixed cells can be selected only with the matching option and only past the headings. With h
    // = 1 and two fixed columns, column 0 is refused, column 1 needs pgoSelectFixedCols and column
    // 2 needs no option.
    const int h = g.HeadersOffset();
    const bool colOk =
        p.X >= g.GetFixedCols() || ((g.Options & pgoSelectFixedCols) != 0 && p.X >= h);
    const bool rowOk = p.Y >= g.fixedRows_ || ((g.Options & pgoSelectFixedRows) != 0 && p.Y >= h);
    return colOk && rowOk && g.CellIsEnabled(p.X, p.Y);
}

TZuroRovaCell* TZuroRova::TControlPart::PressableCell(TGridCoord p, TShiftState shift) {
    if (p.X < 0 || p.Y < 0 || p.X >= g.GetColCount() || p.Y >= g.GetRowCount()) {
        return nullptr;
    }
    // Asked of the effective settings first, so that a plain click creates
    // no cell.
    const bool button = g.CellIsButton(p.X, p.Y);
    // A check box needs more than a button does: editing allowed, a cell that is not read-only,
    // and no Shift or Ctrl. With those keys the click falls through to the selection code, so
    // checked cells can still be added to a selection.
    const bool box = !button && g.CellIsCheckBox(p.X, p.Y) && (g.Options & pgoEditing) != 0 &&
                     !shift.Contains(ssShift) && !shift.Contains(ssCtrl) &&
                     !g.CellIsReadOnly(p.X, p.Y);
    if (!button && !box) {
        return nullptr;
    }
    // GetCells and not ReadCell: the caller needs a real cell object to keep the pushed flag in.
    return g.GetCells(p.X, p.Y);
}

void TZuroRova::TControlPart::BaseMouseMove(TShiftState shift, int x, int y,
                                            TGridState shownState) {
    // Lends the base another state for the length of one call, so that OnMouseMove and the base's
    // own work run without the base starting its version of the drag. A selection drag goes in as
    // gsNormal and is gsSelecting again afterwards, unless something changed the state during the
    // call.
    const TGridState state = g.GetGridState();
    g.WriteFGridState(shownState);
    try {
        g.TCustomGrid::MouseMove(shift, x, y);
    } catch (...) {
        // An OnMouseMove handler's failure stays with the handler.
    }
    // The base may have ended its own state meanwhile; the grid's stays.
    if (g.GetGridState() == shownState) {
        g.WriteFGridState(state);
    }
}

bool TZuroRova::TControlPart::FocusForMouse() {
    TCustomForm* form = GetParentForm(&g);
    // True means that the press may go on. A grid on a form that cannot take the focus is still
    // usable by mouse, so this case does not stop the press.
    if (form && !g.CanFocus()) {
        return true;
    }
    if (!form && !g.HandleAllocated()) {
        return false;
    }
    g.DoSetFocus();
    if (form) {
        // Taking the focus can fail, for instance when another control keeps it. The form's active
        // control tells whether the change took place.
        return form->GetActiveControl() == &g;
    }
    const HWND focus = GetFocus();
    // With no form to ask, the system focus decides. A child window of the grid holding it counts
    // as the grid.
    return focus == g.GetHandle() || (focus && IsChild(g.GetHandle(), focus));
}

// ---------------------------------------------------------------------------
// Pressing

void TZuroRova::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The handler runs before the hit test, so the cell below is found in the grid as the handler
    // left it.
    if (OnMouseDown) {
        Guarded([&] { OnMouseDown(this, button, shift, x, y); });
    }
    const bool designing = IsDesigning();
    TGridCoord p{-1, -1};
    if (!designing) {
        p = MouseCoord(x, y);
    }
    if (EditorMode()) {
        // Picking a reference is tried before anything that could close the editor, since the
        // click must add to the text being typed and not end it.
        if (control_->StartFormulaPick(shift, p)) {
            return;
        }
        // The press also ends here if the mouse capture went away meanwhile, because the grid
        // could then miss the release that finishes a drag.
        if (CheckEditorMode() || !GetMouseCapture()) {
            return;
        }
    }
    if (!designing) {
        if (!control_->FocusForMouse()) {
            // Nothing has been started yet, so letting go of the capture is enough to drop the
            // press.
            SetMouseCapture(false);
            return;
        }
        // Moving the focus can run handlers that remove rows or columns. A cell now out of range
        // is looked up again from the same point.
        if (p.X >= GetColCount() || p.Y >= GetRowCount()) {
            p = MouseCoord(x, y);
        }
    }
    // Tested after the focus step: other buttons focus the grid and can close the editor, but they
    // neither select nor drag.
    if (button != mbLeft) {
        return;
    }
    if (shift.Contains(ssDouble) && !designing) {
        control_->MouseDoubleClick(shift, x, y, p);
        return;
    }
    // Sizing by a line in the fixed band.
    TGridState state = gsNormal;
    int index = -1;
    int sizingPos = 0;
    int sizingOfs = 0;
    TGridDrawInfo info;
    // Comes before headings, buttons and selection, so a press close to a line in the fixed band
    // sizes even where the cell under it would react to a click.
    CalcSizingState(x, y, state, index, sizingPos, sizingOfs, info);
    if (state != gsNormal) {
        WriteFGridState(state);
        WriteFSizingIndex(index);
        WriteFSizingPos(sizingPos);
        WriteFSizingOfs(sizingOfs);
        GetCanvas()->GetPen()->SetColor(clBlack);
        DrawSizingLine();
        return;
    }
    // Sizing is the one mouse action that also works at design time; everything below needs the
    // cell p, which was not looked up there.
    if (designing) {
        return;
    }
    // Comes before the sort test, so a click taken as heading selection does not also sort.
    if ((SpreadsheetOptions & soColRowHeadingClickSelect) != 0 &&
        control_->HeadingClickSelect(shift, p)) {
        return;
    }
    // A click on a column heading sorts at the release, unless the press
    // turns into something else.
    if (sortOnClick_ && p.X >= 0 && p.Y >= 0) {
        const TZuroRovaCell* cell = ReadCell(p.X, p.Y);
        // A merged heading counts by its last row. With two fixed rows, a cell merged over rows 0
        // and 1 ends at row 1 and sorts when clicked in either; an unmerged cell in row 0 does
        // not.
        const int endRow = cell ? cell->GetEndRow() : p.Y;
        if (endRow == fixedRows_ - 1) {
            // Encodes the sort for DoPendingSort: 0 is none, -1 turns the order of the present
            // sort column, and any other value is the column plus one, so column 0 is stored as 1.
            control_->pendingSort = p.X == sortColumn_ ? -1 : p.X + 1;
        }
    }
    const bool outsideFixed = p.X >= GetFixedCols() && p.Y >= TCustomGrid::GetFixedRows();
    if (TZuroRovaCell* cell = control_->PressableCell(p, shift); cell && CellIsEnabled(p.X, p.Y)) {
        // The grid state stays gsNormal during the press. MouseUp finishes the click in its
        // gsNormal branch, and MouseMove lets the cell go once the pointer leaves it.
        control_->pressedCell = cell;
        control_->pressedPos = p;
        cell->EnableFlag(kButtonPushed);
        if (control_->PositionSelectable(p) && !(p == ReadFCurrent())) {
            MoveCurrent(p.X, p.Y, true, outsideFixed, true);
        } else {
            cell->Invalidate();
        }
        return;
    }
    if (control_->PositionSelectable(p)) {
        const TGridCoord current = ReadFCurrent();
        const bool rowSelect = (Options & pgoRowSelect) != 0;
        // Ctrl on a cell already selected takes it out of the selection. It returns before
        // StartSelectionDrag, so moving the mouse afterwards selects nothing.
        if ((Options & pgoMultiSelect) != 0 && shift.Contains(ssCtrl) && IsCellSelected(p.X, p.Y)) {
            // The current cell (row) always stays selected.
            const bool isCurrent = rowSelect ? p.Y == current.Y : p == current;
            if (!isCurrent) {
                selection_->RemoveCoord(p.X, p.Y, true, true);
            }
            return;
        }
        // Only a plain click on the cell that is already current opens the editor. While
        // enteredByMouse is set, the click falls through instead and clears the flag below, so the
        // next click on the same cell opens it.
        if ((Options & pgoEditing) != 0 && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) &&
            p == current && !CellIsReadOnly(p.X, p.Y) && !CellIsCheckBox(p.X, p.Y) &&
            !control_->editor.enteredByMouse) {
            SetEditorMode(true);
            return;
        }
        control_->editor.enteredByMouse = false;
        if ((Options & pgoRangeSelect) != 0) {
            control_->StartSelectionDrag();
        }
        // Shift extends the selection through MoveAnchor, the same call that MouseMove makes while
        // dragging.
        if (shift.Contains(ssShift)) {
            MoveAnchor(p);
        } else {
            MoveCurrent(p.X, p.Y, true, outsideFixed,
                        !((Options & pgoMultiSelect) != 0 && shift.Contains(ssCtrl)));
        }
        // Making the cell current can scroll the grid and put another cell under the still
        // pointer. If column 7 was clicked and the grid scrolled by one, the point now lies over
        // column 8, and the slightest move would select both. MouseMove leaves the selection alone
        // while this is set.
        control_->moveSuppressed = !(MouseCoord(x, y) == p);
        // With range selection off, a drag in the data has no other use, so the press that selects
        // the row also starts moving it.
        if ((Options & pgoRowMoving) != 0 && (Options & pgoRangeSelect) == 0 && OnlyLeft(shift)) {
            control_->StartLineMove(1, p.Y);
        }
        return;
    }
    // Reached for cells that cannot be selected. Rows are taken by their fixed columns, or
    // anywhere along them with pgoRowSelect; columns are taken by the fixed rows. Where both
    // column and row are fixed, neither test passes.
    if ((Options & pgoRowMoving) != 0 && p.X >= 0 &&
        (p.X < GetFixedCols() || (Options & pgoRowSelect) != 0) && p.Y >= fixedRows_) {
        control_->StartLineMove(1, p.Y);
    } else if ((Options & pgoColMoving) != 0 && p.Y >= 0 && p.Y < fixedRows_ &&
               p.X >= GetFixedCols()) {
        control_->StartLineMove(0, p.X);
    }
}

void TZuroRova::TControlPart::MouseDoubleClick(TShiftState shift, int x, int y, TGridCoord p) {
    // The second press of a quick pair arrives as a double-click. Treating it as an ordinary press
    // keeps fast clicking on a button or check box from losing every other click.
    if (TZuroRovaCell* cell = PressableCell(p, shift); cell && g.CellIsEnabled(p.X, p.Y)) {
        pressedCell = cell;
        pressedPos = p;
        cell->EnableFlag(kButtonPushed);
        cell->Invalidate();
        return;
    }
    // Raised before the sizing test, so that test sees the grid as an OnDblClick handler left it.
    g.TControl::DblClick();
    TGridState state = gsNormal;
    int index = -1;
    int sizingPos = 0;
    int sizingOfs = 0;
    TGridDrawInfo info;
    g.CalcSizingState(x, y, state, index, sizingPos, sizingOfs, info);
    if (state == gsColSizing) {
        g.DoAutoSizeColumn(index, true);
        return;
    }
    if (state == gsRowSizing) {
        // Read before DoResizeRow changes it, because RowResized reports both heights.
        const int old = g.TCustomGrid::GetRowHeights(index);
        if (g.DoResizeRow(index, true, true)) {
            g.RowResized(index, old, g.TCustomGrid::GetRowHeights(index));
        }
        return;
    }
    // With sorting by single click on, the first click of the pair has already sorted at its
    // release, and sorting again here would turn the order straight back.
    if (!g.sortOnDblClick_ || g.sortOnClick_ || p.X < 0 || p.Y < 0) {
        return;
    }
    const TZuroRovaCell* cell = g.ReadCell(p.X, p.Y);
    if ((cell ? cell->GetEndRow() : p.Y) != g.fixedRows_ - 1) {
        return;
    }
    const bool hasData = g.GetRowCount() != g.fixedRows_;
    if (p.X == g.sortColumn_) {
        g.SetSortDescending(!g.SortDescending);
        const TZuroRovaColumn* column = g.ReadColumn(p.X);
        // With fixed rows only there is nothing to sort, but the order has changed, so just the
        // heading cell is repainted.
        if (!hasData) {
            g.InvalidateCell(g.sortColumn_, g.fixedRows_ - 1);
        } else if (!column || column->Sortable) {
            g.Sort();
        }
        return;
    }
    g.SetSortColumn(p.X);
    if (g.sortColumn_ == p.X) {
        g.SetSortDescending(false);
        if (hasData) {
            g.Sort();
        }
    }
}

// Returns true when the press was on a heading and has been used up. Selections start at column 1
// or row 1, leaving the heading line itself out.
bool TZuroRova::TControlPart::HeadingClickSelect(TShiftState shift, TGridCoord p) {
    const int lastCol = g.GetColCount() - 1;
    const int lastRow = g.GetRowCount() - 1;
    const bool rowHeading = p.X == 0 && p.Y >= g.fixedRows_ && g.GetFixedCols() >= 1;
    const bool colHeading = p.Y == 0 && p.X >= g.GetFixedCols() && g.fixedRows_ >= 1;
    if (!rowHeading && !colHeading) {
        return false;
    }
    // The sets are compared exactly, so Ctrl and Shift held together match neither and select like
    // a plain click.
    const TShiftState ctrlLeft{ssCtrl, ssLeft};
    const TShiftState shiftLeft{ssShift, ssLeft};
    if (rowHeading) {
        if (shift == ctrlLeft) {
            g.SetSelectionEx(1, p.Y, lastCol, p.Y);
        } else if (shift == shiftLeft) {
            // The range runs between the selection's top and the clicked row in either direction.
            // With the top at 3, Shift on row 7 selects rows 3 to 7, and Shift on row 1 selects
            // rows 1 to 3.
            const int top = g.selection_->GetTop();
            g.SetSelection(1, std::min(top, p.Y), lastCol, std::max(top, p.Y));
        } else {
            g.SetSelection(1, p.Y, lastCol, p.Y);
        }
        return true;
    }
    if (shift == ctrlLeft) {
        g.SetSelectionEx(p.X, 1, p.X, lastRow);
    } else if (shift == shiftLeft) {
        const int left = g.selection_->GetLeft();
        g.SetSelection(std::min(left, p.X), 1, std::max(left, p.X), lastRow);
    } else {
        g.SetSelection(p.X, 1, p.X, lastRow);
    }
    return true;
}

bool TZuroRova::TControlPart::StartFormulaPick(TShiftState shift, TGridCoord p) {
    const int h = g.HeadersOffset();
    // Picking works just with the grid's own in-place edit, with its window present and no other
    // edit control in use, and on cells past the headings. A false result sends the press on to
    // the usual editor check.
    if (!g.spreadsheetEnabled_ || (g.SpreadsheetOptions & soMouseBuildUpFormula) == 0 ||
        !OnlyLeft(shift) || p.X < h || p.Y < h || p.X >= g.GetColCount() ||
        p.Y >= g.GetRowCount() || editor.editControl != nullptr || inplaceEdit == nullptr ||
        !inplaceEdit->HandleAllocated()) {
        return false;
    }
    const WideString text = inplaceEdit->GetText();
    // The first character has index 1 here. The empty test must come first, as an empty text has
    // no such character.
    if (text.IsEmpty() || text[1] != u'=') {
        return false;
    }
    g.StampMouseTime();
    // While this is set a pick is under way, and MouseUp calls EndFormulaPick. The name goes in at
    // the selection in the edit: with the caret after "=SUM(", clicking the cell named B3 gives
    // "=SUM(B3".
    formulaPick = g.GetCells(p.X, p.Y);
    inplaceEdit->SetSelText(AnsiToWide(formulaPick->GetA1Name()));
    // Out of editor mode while the button is held, the editor still showing
    // and keeping the focus: nothing closes or stores the edit meanwhile.
    editor.open = false;
    return true;
}

void TZuroRova::TControlPart::EndFormulaPick(int x, int y) {
    TZuroRovaCell* target = std::exchange(formulaPick, nullptr);
    // Undone before the early returns below, so the editor is open again however the pick ends.
    editor.open = true;
    // A short click leaves the single reference that was inserted at the press. Only a hold of
    // half a second or more can add a range end.
    if (MouseHeldMs() < kHoldMs || inplaceEdit == nullptr || !inplaceEdit->HandleAllocated()) {
        return;
    }
    const TGridCoord p = g.MouseCoord(x, y);
    const int h = g.HeadersOffset();
    if (p.X < h || p.Y < h || p.X >= g.GetColCount() || p.Y >= g.GetRowCount()) {
        return;
    }
    const TZuroRovaCell* end = g.GetCells(p.X, p.Y);
    if (end == target) {
        return;
    }
    // Adds to the text already inserted: "=SUM(B3" released over C5 becomes "=SUM(B3:C5". The
    // caret must still stand after the first name for this to join up.
    inplaceEdit->SetSelText(WideString(u":") + AnsiToWide(end->GetA1Name()));
}

void TZuroRova::TControlPart::StartLineMove(int axis, int index) {
    // Start and target are the same at first, so a release before any real movement finds them
    // equal and moves nothing.
    g.WriteFMoveIndex(index);
    g.WriteFMovePos(index);
    if (!(axis == 0 ? g.ColumnStartDrag(index) : g.RowStartDrag(index))) {
        return;
    }
    // The marker is drawn by XOR: a black line colour would not show.
    const TColor lines = ColorToRGB(g.GridLineColor) == 0 ? RGB(192, 192, 192) : g.GridLineColor;
    g.GetCanvas()->GetPen()->SetColor(lines);
    g.WriteFGridState(axis == 0 ? gsColMoving : gsRowMoving);
    // A mouseTime other than 0 means that the marker is not showing yet. WMTimer sets it to 0 when
    // it draws the marker, and MouseMove reads it to tell the two phases apart.
    g.StampMouseTime();
    if (g.HandleAllocated()) {
        SetTimer(g.GetHandle(), kMouseTimer, kMouseTimerPeriod, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Moving

void TZuroRova::MouseMove(TShiftState shift, int x, int y) {
    if (IsDesigning()) {
        TCustomGrid::MouseMove(shift, x, y);
        return;
    }
    const TGridCoord p = MouseCoord(x, y);
    if (TZuroRovaCell* cell = control_->PressedCell()) {
        const bool over = p.X >= 0 && p.Y >= 0 && ReadCell(p.X, p.Y) == cell;
        if (!over) {
            // Letting go is final for this press: coming back over the cell does not push it
            // again, and the release then clicks nothing.
            control_->pressedCell = nullptr;
            cell->DisableFlag(kButtonPushed);
            cell->Invalidate();
            // Dragging off a button becomes a selection drag.
            if ((Options & pgoRangeSelect) != 0) {
                control_->StartSelectionDrag();
            }
        }
    }
    switch (GetGridState()) {
    case gsSelecting: {
        if (!control_->moveSuppressed) {
            const TGridCoord anchor = ReadFAnchor();
            const int h = HeadersOffset();
            const bool colOk =
                p.X >= GetFixedCols() || ((Options & pgoSelectFixedCols) != 0 && p.X >= h);
            const bool rowOk =
                p.Y >= fixedRows_ || ((Options & pgoSelectFixedRows) != 0 && p.Y >= h);
            // With row selection only a change of row matters, so moving sideways within a row
            // causes no further work.
            const bool differs = (Options & pgoRowSelect) != 0 ? p.Y != anchor.Y : !(p == anchor);
            // Follows the pointer at most one line past the visible ones and leaves the rest to
            // the timed scroll. With the left column at 5 and four columns visible, 5 to 8 show
            // and 9 is the last one accepted.
            const bool near = p.X <= TCustomGrid::GetLeftCol() + VisibleColCount() &&
                              p.Y <= TCustomGrid::GetTopRow() + VisibleRowCount();
            if (p.X >= 0 && p.Y >= 0 && colOk && rowOk && differs && near) {
                MoveAnchor(p);
            }
        }
        control_->BaseMouseMove(shift, x, y, gsNormal);
        break;
    }
    case gsRowMoving:
    case gsColMoving:
        // Until the marker shows, the move only waits for the half second.
        control_->BaseMouseMove(shift, x, y, control_->mouseTime != 0 ? gsNormal : GetGridState());
        break;
    case gsRowSizing:
    case gsColSizing: {
        const int at = GetGridState() == gsColSizing ? x : y;
        // Drawing the line a second time in the same place takes it off, so the position may
        // change only between the two calls. Changing it earlier would leave the old line on the
        // screen.
        DrawSizingLine();
        // The offset keeps the line at the same distance from the pointer as when it was gripped.
        // A line at 120 gripped at 118 has offset 2, and moving to 150 puts it at 152.
        WriteFSizingPos(at + ReadFSizingOfs());
        DrawSizingLine();
        control_->BaseMouseMove(shift, x, y, gsNormal);
        break;
    }
    default:
        control_->BaseMouseMove(shift, x, y, gsNormal);
        break;
    }
}

void TZuroRova::WndProc(TMessage& message) {
    // The hint cell follows the mouse before the application's hint flow
    // sees the move: another cell ends the hint shown, and the rest over the
    // new one counts from this move.
    if (message.Msg == WM_MOUSEMOVE && !IsDesigning() && GetShowHint() &&
        GetGridState() == gsNormal) {
        const TGridCoord p = MouseCoord(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
        // Read before hintPos changes, as GetHintCell works from that field. Positions without a
        // cell object all give null, so moving among them cancels no hint.
        const TZuroRovaCell* before = GetHintCell();
        control_->hintPos = p.X >= 0 && p.Y >= 0 ? p : TGridCoord{-1, -1};
        if (GetHintCell() != before) {
            if (TApplication* app = Application.Get()) {
                app->CancelHint();
            }
        }
    }
    TCustomGrid::WndProc(message);
}

// ---------------------------------------------------------------------------
// Releasing

void TZuroRova::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Finished first, so that the editor is open again before the rest of the release runs.
    if (control_->formulaPick) {
        control_->EndFormulaPick(x, y);
    }
    const TGridState state = GetGridState();
    switch (state) {
    case gsNormal:
        if (TZuroRovaCell* cell = control_->PressedCell()) {
            // Cleared before the click is reported, so code run by the click does not find the
            // cell still held.
            control_->pressedCell = nullptr;
            cell->DisableFlag(kButtonPushed);
            if (cell->GetButton()) {
                cell->Invalidate();
                ButtonClicked(cell->GetStartCol(), cell->GetStartRow());
            } else {
                cell->SetCheckBoxChecked(!cell->GetCheckBoxChecked());
            }
        }
        control_->DoPendingSort();
        break;
    case gsSelecting:
        control_->StopMouseTimer();
        break;
    case gsRowSizing:
    case gsColSizing:
        // The release point is where the line ends.
        WriteFSizingPos((state == gsColSizing ? x : y) + ReadFSizingOfs());
        control_->EndUserSizing(state);
        break;
    case gsRowMoving:
    case gsColMoving: {
        control_->StopMouseTimer();
        CancelMouseState(); // the marker comes off before the lines move
        const int from = ReadFMoveIndex();
        const int to = ReadFMovePos();
        // The target changes only once the marker shows. A press released within the half second
        // therefore has equal indexes, and on a column it carries out the pending sort.
        if (to != from) {
            if (state == gsRowMoving ? RowDragDrop(from, to) : ColumnDragDrop(from, to)) {
                if (state == gsRowMoving) {
                    MoveRow(from, to);
                } else {
                    MoveColumn(from, to);
                }
            }
        } else if (state == gsColMoving) {
            // Held in place: a click on the heading.
            control_->DoPendingSort();
        }
        break;
    }
    default:
        break;
    }
    // A sort click not carried out above is over with the release.
    control_->pendingSort = 0;
    if (GetGridState() != gsNormal) {
        CancelMouseState();
    }
    WriteFGridState(gsNormal);
    // Runs after the drag has been cleared away, so the handler sees the grid in gsNormal with any
    // move, resize or sort done.
    if (OnMouseUp) {
        Guarded([&] { OnMouseUp(this, button, shift, x, y); });
    }
    const int col = GetCol();
    // The always-shown editor is checked only if the current column is fixed or not scrolled out
    // to the left.
    if (col >= 0 && (col < GetFixedCols() || col >= TCustomGrid::GetLeftCol())) {
        CheckAlwaysShowEditor();
    }
}

void TZuroRova::TControlPart::EndUserSizing(TGridState state) {
    // Index and position are copied before CancelMouseState, which ends the sizing they belong to.
    const int index = g.ReadFSizingIndex();
    const int pos = g.ReadFSizingPos();
    g.CancelMouseState(); // the line comes off before the size changes
    const int axis = state == gsColSizing ? 0 : 1;
    if (index < 0 || index >= (axis == 0 ? g.GetColCount() : g.GetRowCount())) {
        return;
    }
    // The line's start: the lines before it that show, fixed ones and those
    // from the top-left on.
    const int fixed = axis == 0 ? g.GetFixedCols() : g.TCustomGrid::GetFixedRows();
    const int first = axis == 0 ? g.TCustomGrid::GetLeftCol() : g.TCustomGrid::GetTopRow();
    int64_t start = 0;
    // Example: with one fixed column, the left column at 4 and index 5, columns 0 and 4 are added
    // and 1 to 3 skipped. If those two are 30 and 60 wide, the start is 90, and a line released at
    // 150 gives a width of 60.
    for (int i = 0; i < index; ++i) {
        if (i >= fixed && i < first) {
            continue;
        }
        start += axis == 0 ? g.TCustomGrid::GetColWidths(i) : g.TCustomGrid::GetRowHeights(i);
    }
    // A drag past the line's start gives 0, never a wrap through the
    // 16-bit size.
    int size = static_cast<int>(std::max<int64_t>(0, pos - start));
    if (axis == 0) {
        if (const TZuroRovaColumn* column = g.ReadColumn(index)) {
            // A maximum of 0 means no limit. The minimum is applied last and so wins a conflict: a
            // maximum of 50 with a minimum of 80 gives 80.
            if (column->MaxWidth != 0) {
                size = std::min(size, static_cast<int>(column->MaxWidth));
            }
            size = std::max(size, static_cast<int>(column->MinWidth));
        }
    } else if (const TZuroRovaRow* row = g.ReadRow(index)) {
        if (row->MaxHeight != 0) {
            size = std::min(size, static_cast<int>(row->MaxHeight));
        }
        size = std::max(size, static_cast<int>(row->MinHeight));
    }
    const int old =
        axis == 0 ? g.TCustomGrid::GetColWidths(index) : g.TCustomGrid::GetRowHeights(index);
    // An unchanged size is not set again and raises no resize event, so just clicking on a line is
    // not reported.
    if (size == old) {
        return;
    }
    if (axis == 0) {
        g.TCustomGrid::SetColWidths(index, size);
        g.ColumnResized(index, old, size);
    } else {
        g.TCustomGrid::SetRowHeights(index, size);
        g.RowResized(index, old, size);
    }
}

void TZuroRova::TControlPart::DoPendingSort() {
    // Taken and cleared in one step, so a sort that leads back here does not run twice.
    const int pending = std::exchange(pendingSort, 0);
    if (pending == 0) {
        return;
    }
    const bool hasData = g.GetRowCount() != g.fixedRows_;
    if (pending < 0) {
        g.SetSortDescending(!g.SortDescending);
        if (!hasData) {
            if (g.sortColumn_ >= 0) {
                g.InvalidateCell(g.sortColumn_, g.fixedRows_ - 1);
            }
        } else {
            g.Sort();
        }
        return;
    }
    const int col = pending - 1;
    // The column was noted at the press, and the grid may have lost columns before the release.
    if (col >= g.GetColCount()) {
        return;
    }
    g.SetSortColumn(col);
    // The column is read back because SetSortColumn may not have accepted it; in that case neither
    // the order nor the rows are touched.
    if (g.sortColumn_ == col) {
        g.SetSortDescending(false);
        if (hasData) {
            g.Sort();
        }
    }
}

// ---------------------------------------------------------------------------
// Timer, cursor and messages

void TZuroRova::WMTimer(TMessage& message) {
    const TGridState state = GetGridState();
    if (message.WParam == kMouseTimer && (state == gsRowMoving || state == gsColMoving) &&
        control_->mouseTime != 0) {
        message.Result = 0;
        if (control_->MouseHeldMs() < kHoldMs) {
            return;
        }
        // Marks the marker as showing. Later ticks no longer enter this branch and reach the base,
        // which scrolls, and MouseMove now passes the real moving state on.
        control_->mouseTime = 0;
        // Waiting paint must be done before the marker is drawn by XOR. A repaint coming
        // afterwards would wipe the marker, and the next XOR meant to remove it would draw it
        // instead.
        Update();
        DrawMove();
        return;
    }
    if (message.WParam == kMouseTimer && state == gsNormal) {
        control_->StopMouseTimer(); // a drag that ended without its release
    }
    TCustomGrid::WMTimer(message);
}

void TZuroRova::WMSetCursor(TMessage& message) {
    // The low word is the hit-test code, and the cast keeps its sign because some of the codes are
    // negative.
    if (static_cast<short>(LOWORD(message.LParam)) == HTCLIENT) {
        TGridState state = GetGridState();
        if (state == gsNormal) {
            // This message carries no mouse position, so the pointer is asked for and turned into
            // client coordinates. During a sizing drag the state alone decides, and the cursor
            // stays even when the pointer is off the line.
            POINT p{};
            GetCursorPos(&p);
            const TPoint at = ScreenToClient(TPoint(p.x, p.y));
            int index = 0;
            int pos = 0;
            int ofs = 0;
            TGridDrawInfo info;
            CalcSizingState(at.x, at.y, state, index, pos, ofs, info);
        }
        if (state == gsRowSizing || state == gsColSizing) {
            ::SetCursor(CursorHandle(state == gsColSizing ? crHSplit : crVSplit));
            // A result of 1 tells Windows that the cursor is set, so it is not replaced by further
            // processing.
            message.Result = 1;
            return;
        }
    }
    // The base never shows its own sizing cursors: it sees a drag.
    const TGridState state = GetGridState();
    WriteFGridState(gsSelecting);
    try {
        TCustomGrid::WMSetCursor(message);
    } catch (...) {
        // The borrowed state must come off on a failure too, or the grid would go on as if a
        // selection were being dragged.
        WriteFGridState(state);
        throw;
    }
    WriteFGridState(state);
}

TZuroRovaCell* TZuroRova::GetFormulaPickTarget() const {
    return control_->formulaPick;
}

TZuroRovaCell* TZuroRova::GetHintCell() const {
    const TGridCoord p = control_->hintPos;
    // Testing X alone is enough, because WndProc stores -1 in both parts when the pointer is on no
    // cell.
    return p.X >= 0 ? ReadCell(p.X, p.Y) : nullptr;
}

bool TZuroRova::Sizing(int x, int y) {
    // A drag already running counts as a hit, so at design time the grid goes on getting the mouse
    // after the pointer has left the line.
    if (GetGridState() != gsNormal) {
        return true;
    }
    TGridState state = gsNormal;
    int index = 0;
    int pos = 0;
    int ofs = 0;
    TGridDrawInfo info;
    CalcSizingState(x, y, state, index, pos, ofs, info);
    return state != gsNormal;
}

void TZuroRova::CMShowHintChanged(TMessage& message) {
    // Calls the base's Dispatch by its qualified name. A virtual call would come back through this
    // class's Dispatch and into this method without end.
    TCustomGrid::Dispatch(message);
    // The comment marks follow ShowHint.
    if (HandleAllocated() && (SpreadsheetOptions & soExcelStyleComments) != 0 &&
        UsedCells->Count() > 0) {
        Invalidate();
    }
}

void TZuroRova::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_SHOWHINTCHANGED:
        CMShowHintChanged(message);
        return;
    case CM_HINTSHOW:
        CMHintShow(message);
        return;
    case CM_DESIGNHITTEST:
        // A result of 1 makes the designer hand the mouse to the grid, which is how lines can be
        // sized at design time; elsewhere the designer keeps it.
        message.Result = Sizing(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)) ? 1 : 0;
        return;
    case WM_NCMOUSEMOVE:
        // Goes straight to the default handling, past the base grid's Dispatch.
        DefaultHandler(message);
        return;
    case CM_CANCELMODE:
        TCustomGrid::Dispatch(message);
        // A refused exit leaves the focus on the grid with the edit still
        // open: a press on the form's frame must guard it as the editor's
        // own notice does, or closing the form would drop the edit.
        if (TCustomForm* form = GetParentForm(this);
            form != nullptr && EditorMode() &&
            reinterpret_cast<TControl*>(message.LParam) == form) {
            DoCancelMode();
        }
        return;
    default:
        TCustomGrid::Dispatch(message);
        return;
    }
}

// ---------------------------------------------------------------------------
// Sizing hit test

void TZuroRova::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos,
                                int& sizingOfs, TGridDrawInfo& info) {
    // Tests the column lines first, within the fixed rows, and the row lines only if none was hit.
    // The outputs start as no hit, and info is filled even when sizing is switched off, so callers
    // must go by state.
    state = gsNormal;
    index = -1;
    CalcDrawInfo(info);
    const TGridOptions options = TCustomGrid::GetOptions();
    const bool cols = options.Contains(goColSizing);
    const bool rows = options.Contains(goRowSizing);
    if (!cols && !rows) {
        return;
    }
    const auto extentOf = [this](int axis, int count) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += axis == 0 ? TCustomGrid::GetColWidths(i) : TCustomGrid::GetRowHeights(i);
        }
        return sum;
    };
    // The boundary test along one axis.
    const auto boundary = [&](int axis, int pos, int clientExtent, int gridExtent) {
        const int count = axis == 0 ? GetColCount() : GetRowCount();
        const int fixed = axis == 0 ? GetFixedCols() : TCustomGrid::GetFixedRows();
        const int first = axis == 0 ? TCustomGrid::GetLeftCol() : TCustomGrid::GetTopRow();
        int64_t sum = 0;
        int i = 0;
        for (; i < count; ++i) {
            // Lines scrolled out between the fixed ones and the first visible one take no space on
            // the screen, so the running sum stays in client coordinates.
            if (i >= fixed && i < first) {
                continue;
            }
            sum += axis == 0 ? TCustomGrid::GetColWidths(i) : TCustomGrid::GetRowHeights(i);
            if (sum > gridExtent) {
                break;
            }
            // The grip reaches from 3 pixels before the line's end to 4 after it: an end at 100 is
            // hit from 97 to 104. Where two ends lie close together, the earlier line wins.
            if (sum - 3 <= pos && pos <= sum + 4) {
                state = axis == 0 ? gsColSizing : gsRowSizing;
                sizingPos = static_cast<int>(sum);
                sizingOfs = static_cast<int>(sum - pos);
                index = i;
                return true;
            }
        }
        // Handles a grid that fills the window, where the last line's own end may be cut off. If
        // both extents are 400, positions 397 to 400 size the line at which the loop stopped; the
        // min covers a loop that ran through all the lines.
        if (clientExtent == gridExtent && clientExtent - 3 <= pos && pos <= clientExtent) {
            state = axis == 0 ? gsColSizing : gsRowSizing;
            sizingPos = clientExtent;
            sizingOfs = clientExtent - pos;
            index = std::min(i, count - 1);
            return true;
        }
        return false;
    };
    bool hit = false;
    if (cols) {
        // Inside the fixed rows (all rows when every row is fixed).
        const int64_t band = extentOf(1, std::min(fixedRows_, GetRowCount()));
        if (y < band) {
            hit = boundary(0, x, info.Horz.GridExtent, info.Horz.GridBoundary);
        }
    }
    // Row lines can be gripped only over the fixed columns, so a grid without any offers no row
    // sizing by mouse.
    if (!hit && rows && x < extentOf(0, GetFixedCols())) {
        hit = boundary(1, y, info.Vert.GridExtent, info.Vert.GridBoundary);
    }
    if (!hit) {
        return;
    }
    // Refused on a line that may not be sized and inside a merged cell.
    const TGridCoord at = MouseCoord(x, y);
    if (state == gsColSizing) {
        if (const TZuroRovaColumn* column = ReadColumn(index); column && !column->Resizable) {
            state = gsNormal;
        } else if (at.Y >= 0) {
            // Only the last column of a merged cell may be sized from it. For a cell over columns
            // 2 to 4, the lines after 2 and 3 run inside it and are refused, and the one after 4
            // is accepted.
            if (const TZuroRovaCell* cell = ReadCell(index, at.Y);
                cell && cell->GetEndCol() != index) {
                state = gsNormal;
            }
        }
    } else {
        if (const TZuroRovaRow* row = ReadRow(index); row && !row->Resizable) {
            state = gsNormal;
        } else if (at.X >= 0) {
            if (const TZuroRovaCell* cell = ReadCell(at.X, index);
                cell && cell->GetEndRow() != index) {
                state = gsNormal;
            }
        }
    }
    if (state == gsNormal) {
        // Resets the index to match the refused state. sizingPos and sizingOfs keep the values of
        // the hit and mean nothing then.
        index = -1;
    }
}
