// The grid's current cell and selection from code: selecting rectangles and
// everything, the selection queries, moving the current cell with its
// permission tests and the repaint of what changed, and the walk that finds a
// current cell after loading.
//
// The base moves the current cell (MoveColRow, which asks SelectCell) and
// asks for a repaint of the whole grid when it does. A move here holds the
// update lock meanwhile, takes that request back and repaints only what the
// move changed: the selection's changed cells (with the frame of a single
// rectangle), the old and the new current cell, or, after a scroll, the grid.

#include "ZuroRova.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaInplaceEdit.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/ClockService.h"

#include <algorithm>
#include <utility>

namespace {

// Runs f when the scope ends, exceptions included.
template <class F> class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { f_(); }

private:
    F f_;
};

// FocusCell and FocusCellEx: the guards of a move to a selectable position.
bool FocusSelectable(TZuroRova* grid, int col, int row, bool replace) {
    if (col >= 0 && col == grid->GetCol() && row == grid->GetRow()) {
        return true;
    }
    const int h = grid->HeadersOffset();
    if (col < h || row < h || col >= grid->GetColCount() || row >= grid->GetRowCount()) {
        return false;
    }
    if (col < grid->GetFixedCols() && (grid->Options & pgoSelectFixedCols) == 0) {
        return false;
    }
    if (row < grid->GetFixedRows() && (grid->Options & pgoSelectFixedRows) == 0) {
        return false;
    }
    if (grid->CheckEditorMode()) {
        return false;
    }
    const bool moved = grid->DoFocusCell(col, row, -1, -1, true, replace);
    grid->CheckAlwaysShowEditor();
    return moved;
}

} // namespace

// ---------------------------------------------------------------------------
// Selecting from code

bool TZuroRova::DoSetSelection(int left, int top, int right, int bottom, bool replace) {
    const int h = HeadersOffset();
    const int cols = GetColCount();
    const int rows = GetRowCount();
    const auto inside = [h](int v, int count) { return v >= h && v < count; };
    if (!inside(left, cols) || !inside(right, cols) || !inside(top, rows) ||
        !inside(bottom, rows) || left > right || top > bottom) {
        return false;
    }
    if ((top < fixedRows_ && (Options & pgoSelectFixedRows) == 0) ||
        (left < GetFixedCols() && (Options & pgoSelectFixedCols) == 0)) {
        return false;
    }
    if (CheckEditorMode()) {
        return false;
    }
    if ((Options & pgoRowSelect) != 0) {
        left = FirstSelectableCol();
        right = cols - 1;
    }
    WriteFCurrent(TGridCoord{left, top});
    WriteFAnchor(TGridCoord{right, bottom});
    selection_->AddGridRect(TGridRect{left, top, right, bottom}, replace, false);
    Invalidate();
    CheckAlwaysShowEditor();
    return true;
}

bool TZuroRova::SelectAll() {
    if (CheckEditorMode()) {
        return false;
    }
    const int left = FirstSelectableCol();
    const int top = FirstSelectableRow();
    if (left < GetColCount() && top < GetRowCount()) {
        selection_->AddGridRect(TGridRect{left, top, GetColCount() - 1, GetRowCount() - 1}, true,
                                false);
    } else {
        // Every row (or column) fixed and not selectable: nothing is.
        selection_->Assign(TGridRect{-1, -1, -1, -1});
    }
    Invalidate();
    CheckAlwaysShowEditor();
    return true;
}

bool TZuroRova::IsCellSelected(int col, int row) const {
    if (const TZuroRovaCell* cell = ReadCell(col, row); cell && cell->GetMerged()) {
        return selection_->Contains(cell);
    }
    return selection_->IsCoordSelected(col, row);
}

bool TZuroRova::IsColumnSelected(int col) const {
    return selection_->IsColSelected(col);
}

bool TZuroRova::IsRowSelected(int row) const {
    return selection_->IsRowSelected(row);
}

bool TZuroRova::IsEntireColumnSelected(int col) const {
    return selection_->IsEntireColSelected(col);
}

bool TZuroRova::IsEntireRowSelected(int row) const {
    return selection_->IsEntireRowSelected(row);
}

bool TZuroRova::IsEverythingSelected() const {
    return selection_->IsEverythingSelected();
}

// ---------------------------------------------------------------------------
// Moving the current cell

bool TZuroRova::TControlPart::PositionEnabled(int col, int row) const {
    if (const TZuroRovaCell* cell = g.ReadCell(col, row)) {
        return cell->GetEnabled();
    }
    const TZuroRovaColumn* column = g.ReadColumn(col);
    if (!column) {
        return true;
    }
    if (row < g.fixedRows_) {
        return row >= g.HeadersOffset() && column->FixedRows.Enabled;
    }
    return column->Normal.Enabled;
}

void TZuroRova::TControlPart::ShowFixedBandTarget(int col, int row) {
    const TRect client = g.GetClientRect();
    // For one axis: the first scrolled line that shows the target's line, the
    // current one when it does already. Lines are laid edge to edge (the
    // grid draws its lines inside the cells).
    const auto firstShowing = [](int first, int target, int fixed, int room, const auto& size) {
        if (first > target) {
            first = std::max(target, fixed);
        }
        // The last wholly visible line from first on (first itself when none is).
        int last = first;
        for (int used = size(first); last < target && used + size(last + 1) <= room;) {
            ++last;
            used += size(last);
        }
        if (last >= target) {
            return first;
        }
        // The target becomes the last wholly visible line.
        first = target;
        for (int used = size(target); first - 1 >= fixed && used + size(first - 1) <= room;) {
            --first;
            used += size(first);
        }
        return first;
    };
    const auto fixedExtent = [](int fixed, const auto& size) {
        int sum = 0;
        for (int i = 0; i < fixed; ++i) {
            sum += size(i);
        }
        return sum;
    };
    const auto width = [this](int i) { return g.TCustomGrid::GetColWidths(i); };
    const auto height = [this](int i) { return g.TCustomGrid::GetRowHeights(i); };
    const int fixedCols = g.GetFixedCols();
    const int fixedRows = g.TCustomGrid::GetFixedRows();
    const int top = firstShowing(g.TCustomGrid::GetTopRow(), row, fixedRows,
                                 client.Height() - fixedExtent(fixedRows, height), height);
    g.SetTopRow(top);
    const int left = firstShowing(g.TCustomGrid::GetLeftCol(), col, fixedCols,
                                  client.Width() - fixedExtent(fixedCols, width), width);
    g.SetLeftCol(left);
}

void TZuroRova::TControlPart::MoveColRowHoldingLeft(int col, int row, bool moveAnchor, bool show,
                                                    bool holdLeft, TGridCoord oldTopLeft) {
    TNotifyEvent handler;
    if (holdLeft) {
        handler = std::exchange(g.OnTopLeftChanged, nullptr);
    }
    {
        ScopeExit giveBack([&] {
            if (holdLeft) {
                g.OnTopLeftChanged = std::move(handler);
            }
        });
        g.MoveColRow(col, row, moveAnchor, show);
        if (holdLeft) {
            g.SetLeftCol(oldTopLeft.X);
        }
    }
    if (holdLeft && g.ReadFTopLeft().Y != oldTopLeft.Y) {
        g.TopLeftChanged();
    }
}

bool TZuroRova::DoFocusCell(int col, int row, int leftCol, int topRow, bool show, bool replace) {
    if (col < 0 || row < 0 || col >= GetColCount() || row >= GetRowCount()) {
        return false;
    }
    if (!control_->PositionEnabled(col, row)) {
        return false;
    }
    if (!show && !SelectRange(col, row)) {
        return false;
    }
    const bool rowSelect = (Options & pgoRowSelect) != 0;
    const bool inFixedCols = col < GetFixedCols();
    const bool inFixedRows = row < TCustomGrid::GetFixedRows();
    const bool outsideFixed = !inFixedCols && !inFixedRows;
    // With a handler of its own the application may paint or ask the user
    // while SelectCell runs, so the grid then stays unlocked.
    const bool locking = !OnSelectCell;
    const bool shownUnlocked = GetVisible() && GetUpdateLockCount() == 0;
    if (locking && shownUnlocked) {
        Update();
    }
    const TGridCoord oldTopLeft = ReadFTopLeft();
    const TGridCoord oldCurrent = ReadFCurrent();
    const bool repaintPending = ReadFRepaintPending();
    control_->selectRefused = false;
    if (locking) {
        LockUpdates();
    }
    try {
        if (leftCol != -1) {
            SetLeftCol(leftCol);
        }
        if (topRow != -1) {
            SetTopRow(topRow);
        }
        if (leftCol == -1 && topRow == -1 && inFixedCols != inFixedRows) {
            control_->ShowFixedBandTarget(col, row);
        }
        // Under row select the view keeps its left column: the move's own
        // scrolling is undone and reported once.
        const bool holdLeft = rowSelect && outsideFixed;
        control_->MoveColRowHoldingLeft(col, row, outsideFixed, show, holdLeft, oldTopLeft);
    } catch (...) {
        if (locking) {
            UnlockUpdates();
        }
        throw;
    }
    if (locking) {
        // The grid repaints what the move changed itself, unless the view
        // scrolled or the window is not to be touched now.
        if (shownUnlocked && ReadFTopLeft() == oldTopLeft) {
            WriteFRepaintPending(repaintPending);
        }
        UnlockUpdates();
    }
    TGridCoord current = ReadFCurrent();
    if (control_->selectRefused || current.Y != row || (!rowSelect && current.X != col)) {
        return false;
    }
    if (rowSelect && (Options & pgoSelectFixedCols) != 0) {
        current.X = HeadersOffset();
        WriteFCurrent(current);
    }
    const bool stillShownUnlocked = GetVisible() && GetUpdateLockCount() == 0;
    const bool sameView = ReadFTopLeft() == oldTopLeft;
    const bool inv = stillShownUnlocked && sameView;
    const TGridRect rect = GetSelection();
    if (inv) {
        selection_->SaveState();
    }
    selection_->AddGridRect(rect, replace, false);
    // The merged cells that the rectangle meets are selected whole.
    for (TZuroRovaDualCollectionItem* item : UsedCells->MergedCells) {
        const auto* cell = static_cast<const TZuroRovaCell*>(item);
        const int left = cell->GetStartCol();
        const int top = cell->GetStartRow();
        if (left < 0 || top < 0) {
            continue;
        }
        const TGridRect span{left, top, cell->GetEndCol(), cell->GetEndRow()};
        if (span.Left <= rect.Right && rect.Left <= span.Right && span.Top <= rect.Bottom &&
            rect.Top <= span.Bottom) {
            selection_->AddGridRect(span, false, false);
        }
    }
    if (inv) {
        selection_->InvalidateChanges();
    }
    if (stillShownUnlocked) {
        if (!sameView) {
            skipErase_ = true;
            Invalidate();
        } else if (current.X != oldCurrent.X || (!rowSelect && current.Y != oldCurrent.Y)) {
            if (oldCurrent.X >= 0 && oldCurrent.Y >= 0) {
                InvalidateGridCell(oldCurrent.X, oldCurrent.Y);
            }
            InvalidateGridCell(current.X, current.Y);
        }
    }
    Click();
    return true;
}

bool TZuroRova::FocusCell(int col, int row) {
    return FocusSelectable(this, col, row, true);
}

bool TZuroRova::FocusCellEx(int col, int row) {
    return FocusSelectable(this, col, row, false);
}

void TZuroRova::SetCol(int value) {
    if (value < HeadersOffset() || value >= GetColCount() || value == GetCol() || GetRow() < 0) {
        return;
    }
    if (value < GetFixedCols() && (Options & pgoSelectFixedCols) == 0) {
        return;
    }
    if (CheckEditorMode()) {
        return;
    }
    DoFocusCell(value, GetRow(), -1, -1, true, true);
    CheckAlwaysShowEditor();
}

void TZuroRova::SetRow(int value) {
    if (value < HeadersOffset() || value >= GetRowCount() || value == GetRow() || GetCol() < 0) {
        return;
    }
    if (value < fixedRows_ && (Options & pgoSelectFixedRows) == 0) {
        return;
    }
    if (CheckEditorMode()) {
        return;
    }
    DoFocusCell(GetCol(), value, -1, -1, true, true);
    CheckAlwaysShowEditor();
}

void TZuroRova::ClearCurrentCell() {
    WriteFCurrent(TGridCoord{-1, -1});
    WriteFAnchor(TGridCoord{-1, -1});
    const bool inv = GetVisible() && GetUpdateLockCount() == 0;
    if (inv) {
        selection_->SaveState();
    }
    selection_->Assign(TGridRect{-1, -1, -1, -1});
    if (inv) {
        selection_->InvalidateChanges();
    }
}

void TZuroRova::MoveCurrent(int col, int row, bool moveAnchor, bool show, bool replace) {
    Update();
    const bool rowSelect = (Options & pgoRowSelect) != 0;
    const bool locking = !OnSelectCell;
    const bool shownUnlocked = GetVisible() && GetUpdateLockCount() == 0;
    const TGridCoord oldTopLeft = ReadFTopLeft();
    const TGridCoord oldCurrent = ReadFCurrent();
    const bool repaintPending = ReadFRepaintPending();
    control_->selectRefused = false;
    if (locking) {
        LockUpdates();
    }
    try {
        // Under row select a shown move keeps the view's left column and
        // reports a change of the top row once.
        const bool holdLeft = show && rowSelect;
        control_->MoveColRowHoldingLeft(col, row, moveAnchor, show, holdLeft, oldTopLeft);
    } catch (...) {
        if (locking) {
            UnlockUpdates();
        }
        throw;
    }
    if (locking) {
        if (shownUnlocked && ReadFTopLeft() == oldTopLeft) {
            WriteFRepaintPending(repaintPending);
        }
        UnlockUpdates();
    }
    if (control_->selectRefused) {
        // A refused move leaves the selection as it was.
        return;
    }
    const TGridCoord current = ReadFCurrent();
    const bool stillShownUnlocked = GetVisible() && GetUpdateLockCount() == 0;
    const bool sameView = ReadFTopLeft() == oldTopLeft;
    selection_->AddCoord(current.X, current.Y, replace, stillShownUnlocked && sameView);
    if (stillShownUnlocked) {
        if (!sameView) {
            skipErase_ = true;
            Invalidate();
        } else if (current.X != oldCurrent.X || (!rowSelect && current.Y != oldCurrent.Y)) {
            if (oldCurrent.X >= 0 && oldCurrent.Y >= 0) {
                InvalidateGridCell(oldCurrent.X, oldCurrent.Y);
            }
            InvalidateGridCell(current.X, current.Y);
        }
    }
    Click();
}

void TZuroRova::MoveAnchor(TGridCoord newAnchor) {
    const int fixedCols = GetFixedCols();
    const int fixedRows = TCustomGrid::GetFixedRows();
    const bool inFixed = newAnchor.X < fixedCols || newAnchor.Y < fixedRows;
    if ((Options & pgoRangeSelect) == 0) {
        MoveCurrent(newAnchor.X, newAnchor.Y, true, !inFixed, true);
        return;
    }
    if (newAnchor.X < 0 || newAnchor.Y < 0 || newAnchor.X >= GetColCount() ||
        newAnchor.Y >= GetRowCount() || !SelectRange(newAnchor.X, newAnchor.Y)) {
        return;
    }
    Update();
    const TGridRect oldRect = GetSelection();
    const TGridCoord oldTopLeft = ReadFTopLeft();
    const bool shownUnlocked = GetVisible() && GetUpdateLockCount() == 0;
    const bool repaintPending = ReadFRepaintPending();
    // Under the lock (the window untouched) the anchor goes to the target
    // and the view scrolls the least that shows it; a target in a fixed band
    // scrolls to the first scrolled line of that axis.
    LockUpdates();
    try {
        control_->ShowFixedBandTarget(std::max(newAnchor.X, fixedCols),
                                      std::max(newAnchor.Y, fixedRows));
        TGridCoord anchor = newAnchor;
        if ((Options & pgoRowSelect) != 0) {
            anchor.X = GetColCount() - 1;
        }
        WriteFAnchor(anchor);
    } catch (...) {
        UnlockUpdates();
        throw;
    }
    const bool sameView = ReadFTopLeft() == oldTopLeft;
    if (shownUnlocked && sameView) {
        WriteFRepaintPending(repaintPending);
    }
    UnlockUpdates();
    if ((Options & pgoRowSelect) != 0 && (Options & pgoSelectFixedCols) != 0) {
        TGridCoord current = ReadFCurrent();
        current.X = HeadersOffset();
        WriteFCurrent(current);
    }
    const bool stillShownUnlocked = GetVisible() && GetUpdateLockCount() == 0;
    selection_->ReplaceGridRect(oldRect, GetSelection(), stillShownUnlocked && sameView);
    if (stillShownUnlocked && !sameView) {
        skipErase_ = true;
        Invalidate();
    }
}

void TZuroRova::StampMouseTime() {
    control_->mouseTime = Now();
}

void TZuroRova::TimedScroll(TGridScrollDirection direction) {
    // Half a second as a fraction of a day, the clock's unit.
    constexpr double kHalfSecond = 0.5 / 86400.0;
    if (Now() - control_->mouseTime < kHalfSecond) {
        return;
    }
    control_->moveSuppressed = false;
    const TGridCoord anchor = ReadFAnchor();
    TGridCoord next = anchor;
    if (direction.Contains(sdLeft) && next.X > GetFixedCols()) {
        --next.X;
    }
    if (direction.Contains(sdRight) && next.X < GetColCount() - 1) {
        ++next.X;
    }
    if (direction.Contains(sdUp) && next.Y > GetFixedRows()) {
        --next.Y;
    }
    if (direction.Contains(sdDown) && next.Y < GetRowCount() - 1) {
        ++next.Y;
    }
    if (next != anchor) {
        MoveAnchor(next);
    }
}

// ---------------------------------------------------------------------------
// Permissions and focus

bool TZuroRova::SelectCell(int col, int row) {
    // The current cell stays while a formula reference is picked with the
    // mouse.
    if (control_->formulaPick) {
        return false;
    }
    bool canSelect = TCustomGrid::SelectCell(col, row);
    if (canSelect && OnSelectCell) {
        try {
            OnSelectCell(this, col, row, canSelect);
        } catch (...) {
            canSelect = true;
        }
    }
    if (!canSelect) {
        control_->selectRefused = true;
        if (GetGridState() == gsSelecting) {
            CancelMouseState();
        }
    }
    return canSelect;
}

bool TZuroRova::SelectRange(int col, int row) {
    bool canSelect = true;
    if (OnSelectRange) {
        try {
            OnSelectRange(this, col, row, canSelect);
        } catch (...) {
            canSelect = true;
        }
    }
    return canSelect;
}

bool TZuroRova::Focused() {
    if (IsDesigning() || IsLoading()) {
        return TCustomGrid::Focused();
    }
    if (!HandleAllocated()) {
        return false;
    }
    if (TCustomGrid::Focused()) {
        return true;
    }
    // The editor's focus is the grid's.
    const HWND focus = ::GetFocus();
    if (control_->inplaceEdit != nullptr && control_->inplaceEdit->HandleAllocated() &&
        focus == control_->inplaceEdit->GetWindowHandle()) {
        return true;
    }
    return control_->editor.editControl != nullptr && control_->editor.editControl->Focused();
}

void TZuroRova::DoSetFocus() {
    if (TCustomForm* form = GetParentForm(this)) {
        form->FocusControl(this);
    } else if (HandleAllocated()) {
        ::SetFocus(GetHandle());
    }
}

void TZuroRova::SetFocus() {
    if (!Focused()) {
        DoSetFocus();
    }
}

void TZuroRova::DoExit() {
    if (control_->editor.editControl) {
        // The focus moving between the grid and the application's edit
        // control, or resting on the container holding the grid, is no exit.
        TCustomForm* form = GetParentForm(this);
        TWinControl* active = form ? form->GetActiveControl() : nullptr;
        const bool container =
            active != nullptr && active == GetParent() &&
            (dynamic_cast<TCustomForm*>(active) || dynamic_cast<TCustomPanel*>(active) ||
             dynamic_cast<TCustomGroupBox*>(active));
        if (active == control_->editor.editControl || active == this || container) {
            return;
        }
    }
    if (CheckEditorMode()) {
        // The edit cannot be committed: the focus comes back, and the grid's
        // entering does nothing meanwhile.
        control_->editor.exiting = true;
        ScopeExit done([this] { control_->editor.exiting = false; });
        DoSetFocus();
        return;
    }
    TCustomGrid::DoExit();
}

struct TZuroRova::TControlPart::TCloseQueryHook {
    TZuroRova* grid;
    void operator()(TObject* sender, bool& canClose) const {
        grid->control_->CloseQuery(sender, canClose);
    }
};

void TZuroRova::DoCancelMode() {
    TCustomForm* form = GetParentForm(this);
    if (!form) {
        return;
    }
    if (const auto* hook = form->OnCloseQuery.target<TControlPart::TCloseQueryHook>();
        hook && hook->grid == this) {
        return;
    }
    control_->closeQuery.Release();
    control_->closeQuery.form = form;
    control_->closeQuery.saved = form->OnCloseQuery;
    form->OnCloseQuery = TControlPart::TCloseQueryHook{this};
    form->FreeNotification(this);
}

void TZuroRova::TControlPart::CloseQuery(TObject* sender, bool& canClose) {
    TCustomForm* form = closeQuery.form;
    std::function<void(TObject*, bool&)> saved = std::move(closeQuery.saved);
    closeQuery.saved = nullptr;
    closeQuery.form = nullptr;
    if (g.CheckEditorMode()) {
        canClose = false;
    } else if (saved) {
        saved(sender, canClose);
    }
    // The form's own handler answers its next close query.
    if (form) {
        form->OnCloseQuery = std::move(saved);
    }
}

void TZuroRova::TControlPart::TCloseQueryLink::Release() {
    if (!form) {
        return;
    }
    if (const auto* hook = form->OnCloseQuery.target<TCloseQueryHook>();
        hook && hook->grid == grid) {
        form->OnCloseQuery = std::move(saved);
    }
    form = nullptr;
    saved = nullptr;
}

void TZuroRova::Notification(TComponent* component, TOperation operation) {
    TCustomGrid::Notification(component, operation);
    if (operation == opRemove && component == control_->closeQuery.form) {
        control_->closeQuery.form = nullptr;
        control_->closeQuery.saved = nullptr;
    }
    if (operation == opRemove) {
        EditControlRemoved(component);
    }
}

void TZuroRova::TControlPart::ConnectSelectionViewport() {
    g.selection_->Viewport = [this] {
        TZuroRovaViewport view;
        view.LeftCol = g.TCustomGrid::GetLeftCol();
        view.TopRow = g.TCustomGrid::GetTopRow();
        if (g.HandleAllocated() && g.GetVisible()) {
            view.VisibleColCount = g.VisibleColCount();
            view.VisibleRowCount = g.VisibleRowCount();
        }
        return view;
    };
}

// ---------------------------------------------------------------------------
// After loading

void TZuroRova::TControlPart::LoadedSelectCell() {
    const bool click = (g.LoadedEvents & leOnClick) != 0;
    if ((g.LoadedEvents & leOnSelectCell) == 0) {
        if (click) {
            g.Click();
        }
        return;
    }
    const TGridCoord start = g.ReadFCurrent();
    if (g.SelectCell(start.X, start.Y)) {
        if (click) {
            g.Click();
        }
        return;
    }
    // Forward in row-major order to the first position SelectCell accepts;
    // the walk ends at the last cell, and when none accepts the streamed
    // current cell stays.
    const int lastCol = g.GetColCount() - 1;
    const int lastRow = g.GetRowCount() - 1;
    const int firstCol = std::min(g.FirstSelectableCol(), lastCol);
    TGridCoord at = start;
    bool moved = false;
    while (!moved && !(at.X >= lastCol && at.Y >= lastRow)) {
        if (++at.X > lastCol) {
            at.X = firstCol;
            ++at.Y;
        }
        const bool show = at.X < g.GetFixedCols() && at.Y < g.TCustomGrid::GetFixedRows();
        selectRefused = false;
        g.MoveColRow(at.X, at.Y, true, show);
        moved = !selectRefused;
    }
    if (moved) {
        g.SelectBaseRectangle();
    }
    if (click) {
        g.Click();
    }
}
