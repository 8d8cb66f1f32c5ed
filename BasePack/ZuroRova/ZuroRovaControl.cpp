// The grid as a control: construction, its own host, the update lock and the
// gates that keep the window quiet while it is held, the bridge to the base
// grid's counts, and the repair of the current cell and the selection.
//
// The boundary: a fill worker may reach the counts, fixed counts, sizes and
// the current cell of a hidden grid whose lock the UI thread took; those
// paths here touch only the base grid's window-free state and test the
// control's Visible field and the lock count, never the window.

#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaCalcData.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaInplaceEdit.h"
#include "ZuroRovaRTF.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UIThread.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

using zurorova_detail::Guarded;

namespace {

// Incremented before use, so the first grid gets serial 1 and 0 is not handed out until the
// counter wraps. Atomic, so grids built on different threads still get different numbers.
std::atomic<uint64_t> gridSerials{0};

} // namespace

// ---------------------------------------------------------------------------
// The grid's own host: the window side of the seam is the grid itself.

class TZuroRova::TOwnHost : public TZuroRovaHeadlessHost {
public:
    explicit TOwnHost(TZuroRova* grid) : TZuroRovaHeadlessHost(grid), grid_(grid) {}

    void Invalidate() override { grid_->Invalidate(); }
    void InvalidateCell(int col, int row) override { grid_->InvalidateCell(col, row); }
    void InvalidateGridCell(int col, int row) override { grid_->InvalidateGridCell(col, row); }
    void InvalidateGridRect(const TRect& r) override {
        // The edges pass unchanged because they are cell indices with the right column and bottom
        // row included, not the exclusive edges of a pixel rectangle.
        grid_->InvalidateGridRect(TGridRect{r.Left, r.Top, r.Right, r.Bottom});
    }
    bool CheckedResizeRow(int row) override { return grid_->CheckedResizeRow(row); }
    void CheckSelection() override { grid_->CheckSelection(); }
    void SelectionAddCoord(int col, int row, int addCols, int addRows) override {
        // The added counts become the far edges: column 2 with addCols 1 covers columns 2 to 3,
        // and zero for both gives the single cell.
        grid_->selection_->AddGridRect(TGridRect{col, row, col + addCols, row + addRows}, false,
                                       false);
    }
    bool SelectionContains(int col, int row) const override {
        return grid_->selection_->IsCoordSelected(col, row);
    }
    bool IsVisible() const override { return grid_->GetVisible(); }
    // The editor is the grid's own (ZuroRovaEditor.cpp).
    bool EditorMode() const override { return grid_->control_->editor.open; }
    void SetEditorMode(bool value) override { grid_->control_->DoSetEditorMode(value); }
    bool CloseEditor() override { return grid_->control_->DoCloseEditor(); }
    void CheckAlwaysShowEditor() override { grid_->control_->DoCheckAlwaysShowEditor(); }
    // An editor that is missing and one that has no window yet are treated alike here and in the
    // three methods below: reads give an empty string and writes are dropped.
    WideString GetEditorText() const override {
        return Editor() != nullptr ? Editor()->GetText() : WideString();
    }
    void SetEditorText(const WideString& text) override {
        if (Editor() != nullptr) {
            Editor()->SetText(text);
        }
    }
    AnsiString GetEditorRTF() const override {
        return Editor() != nullptr ? Editor()->GetRTF() : AnsiString();
    }
    void SetEditorRTF(const AnsiString& rtf) override {
        if (Editor() != nullptr) {
            Editor()->SetRTF(rtf);
        }
    }
    bool HasEditControl() const override { return grid_->control_->editor.editControl != nullptr; }
    WideString GetEditControlText() const override { return grid_->ReadFEditControlText(); }
    void SetEditControlText(const WideString& text) override { grid_->WriteFEditControlText(text); }
    // Rich text is measured by the grid's hidden rich edit; without a
    // window to measure on (a worker, a grid never made a window) by its
    // plain text.
    int CalcRTFHeight(const AnsiString& rtf, const TFont& font, int width) override {
        if (!IsVCLThread() || !grid_->HandleAllocated() || grid_->IsDesigning()) {
            return TZuroRovaHeadlessHost::CalcRTFHeight(rtf, font, width);
        }
        return MeasureRTFHeight(grid_->GetRichEdit(), grid_, grid_->GetCanvas()->GetHandle(), rtf,
                                font, TRect(0, 0, width, 0));
    }
    // The owner stands in only when the grid has no parent form; the application, if there is one,
    // comes last. The list can be empty.
    std::vector<TComponent*> SearchRoots() const override {
        std::vector<TComponent*> roots;
        if (TCustomForm* form = GetParentForm(grid_)) {
            roots.push_back(form);
        } else if (grid_->GetOwner()) {
            roots.push_back(grid_->GetOwner());
        }
        if (TApplication* app = Application.Get()) {
            roots.push_back(app);
        }
        return roots;
    }

private:
    // The in-place editor while it has a window to ask.
    TZuroRovaInplaceEdit* Editor() const {
        TZuroRovaInplaceEdit* edit = grid_->control_->inplaceEdit;
        return edit != nullptr && edit->HandleAllocated() ? edit : nullptr;
    }
    // Not owned. The grid holds this host in own_, so the pointer stays good for as long as the
    // host lives.
    TZuroRova* grid_;
};

// ---------------------------------------------------------------------------
// Construction

TZuroRova::TZuroRova(TComponent* owner)
    : TCustomGrid(owner), control_(std::make_unique<TControlPart>(*this)), serial_(++gridSerials) {
    // The host comes before the setters and collections below, so code they reach through host_
    // has something to call.
    own_ = std::make_unique<TOwnHost>(this);
    host_ = own_.get();
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    SetFont(&font);
    SetShowHint(true);
    WriteFDefaultRowHeight(TCustomGrid::GetGridLineWidth() + 16);
    SetBounds(GetLeft(), GetTop(), GetColCount() * GetDefaultColWidth() + 4,
              GetRowCount() * GetDefaultRowHeight() + 4);
    // The grid's own count of fixed rows may equal the row count, a state that GetTopRow,
    // Initialize and ClampCoord treat as having no scrollable row.
    fixedRows_ = TCustomGrid::GetFixedRows();
    AbsoluteFixedRows = fixedRows_;
    SetDefaultDrawing(false);
    // A separate copy of the font's values, so later changes to the grid's font can be told from
    // what was applied here.
    appliedFont_ = std::make_unique<TFont>();
    appliedFont_->Assign(GetFont());
    PrintHeader = std::make_unique<TZuroRovaPrintHeaderFooter>(GetFont());
    PrintFooter = std::make_unique<TZuroRovaPrintHeaderFooter>(GetFont());
    PrintMargins = std::make_unique<TZuroRovaPrintMargins>();
    PrintToFitOptions = std::make_unique<TZuroRovaPrintToFitOptions>();
    AbsoluteFixedCols = TCustomGrid::GetFixedCols();
    // The grid draws its own lines; the base lays cells out without them.
    WriteFOptions(TGridOptions::FromBits(
        static_cast<uint16_t>((TCustomGrid::GetOptions().Bits() & ~0x400Fu) | 0x08C0u)));
    EditColor = GetColor();
    EditFontColor = GetFont()->GetColor();
    UsedColumns = std::make_unique<TZuroRovaCollection>(
        this, [](TZuroRovaCollection* c) { return std::make_unique<TZuroRovaColumn>(c); });
    UsedRows = std::make_unique<TZuroRovaCollection>(
        this, [](TZuroRovaCollection* c) { return std::make_unique<TZuroRovaRow>(c); });
    UsedCells = std::make_unique<TZuroRovaDualCollection>(this);
    // Starts from the base grid's own selection. The viewport is connected on the next line
    // because it needs selection_ to exist.
    selection_ = std::make_unique<TZuroRovaSelection>(this, GetSelection());
    control_->ConnectSelectionViewport();
    // A grid in the designer gets neither the virtual view nor an in-place editor, so inplaceEdit
    // has to be tested before use.
    if (!IsDesigning()) {
        SetVirtualView(true);
        control_->CreateEditor();
    }
    // Registered last, when the collections and the selection are in place; the destructor takes
    // the grid off the list again.
    RegisterGrid(this);
}

TZuroRova::~TZuroRova() {
    // A lent control outlives the grid with its own window procedure.
    if (control_->editor.editControl != nullptr && control_->editor.savedWndProc) {
        // The control belongs to someone else. Left with the grid's procedure, it would call into
        // a destroyed grid at its next message.
        control_->editor.editControl->WindowProc = control_->editor.savedWndProc;
    }
    // The editor goes while the grid it reports to is whole.
    delete control_->inplaceEdit;
    // Cleared at once, since the host's Editor() reads this pointer and the rest of the teardown
    // may still ask for it.
    control_->inplaceEdit = nullptr;
    delete control_->editorMenu;
    control_->editorMenu = nullptr;
    // Cells leave the formula list before the collections go.
    UsedCells.reset();
    UnregisterGrid(this);
    UsedRows.reset();
    UsedColumns.reset();
}

// A null host returns the grid to its own one. With `owned` the grid takes over deletion of the
// host; without it the caller must keep the host alive while it is set.
void TZuroRova::SetHost(TZuroRovaHost* host, bool owned) {
    if (!host) {
        // host_ is switched before the owned host is destroyed, so it does not point at a dead
        // object during that destruction.
        host_ = own_.get();
        ownedHost_.reset();
        return;
    }
    host_ = host;
    if (owned) {
        ownedHost_.reset(host);
    }
}

TZuroRovaHeadlessHost* TZuroRova::HeadlessHost() const {
    // The grid's own host derives from TZuroRovaHeadlessHost too, so the cast would succeed for
    // it. It is ruled out first to answer null for a grid that acts as its own window.
    if (host_ == own_.get()) {
        return nullptr;
    }
    return dynamic_cast<TZuroRovaHeadlessHost*>(host_);
}

AnsiString TZuroRova::GetAbout() {
    return "v3.4.4.9 GCC Linux";
}

// ---------------------------------------------------------------------------
// Resetting

namespace {

// The shared frame of the four resets. The editor closes first, while the cell it edits still
// exists; if it refuses, nothing is freed and the answer is false. Afterwards the view is
// repainted and an always-shown editor is brought back over the new contents.
template <class F> bool ResetWith(TZuroRova* grid, F&& free) {
    if (!grid->GetHost()->CloseEditor()) {
        return false;
    }
    free();
    grid->GetHost()->Invalidate();
    grid->GetHost()->CheckAlwaysShowEditor();
    return true;
}

} // namespace

bool TZuroRova::Reset() {
    return ResetWith(this, [this] {
        // The cells go before the columns and rows are cleared, and UsedCells stays null until the
        // last step creates an empty collection.
        UsedCells.reset();
        UsedColumns->Clear();
        UsedRows->Clear();
        UsedCells = std::make_unique<TZuroRovaDualCollection>(this);
    });
}

bool TZuroRova::ResetCells() {
    // Assigning puts the new collection in place before the old one is destroyed, so unlike in
    // Reset there is no stretch with UsedCells null. Columns and rows keep their settings.
    return ResetWith(this, [this] { UsedCells = std::make_unique<TZuroRovaDualCollection>(this); });
}

bool TZuroRova::ResetRows() {
    return ResetWith(this, [this] { UsedRows->Clear(); });
}

bool TZuroRova::ResetColumns() {
    return ResetWith(this, [this] { UsedColumns->Clear(); });
}

// ---------------------------------------------------------------------------
// The update lock and the window's redraw

int TZuroRova::DisableControls() {
    // If the editor will not close, no lock is taken. The caller can tell because the count has
    // not risen, and then has no EnableControls call to make.
    if (!EditorCloses()) {
        return GetUpdateLockCount();
    }
    LockUpdates();
    // Follows LockUpdates because it acts only at a count of exactly 1; nested locks therefore
    // send the window nothing.
    DisableRedraw();
    if (GetUpdateLockCount() == 1) {
        // What was measured under an earlier lock says nothing of this one.
        rowsAhead_ = TRowsAhead();
    }
    return GetUpdateLockCount();
}

// Releases one level of the lock. Only the last release does the real work: fit the rows, let the
// window draw again, reopen the editor. Inner levels just count down, and a call without a lock
// changes nothing.
int TZuroRova::EnableControls() {
    const int count = GetUpdateLockCount();
    if (count <= 0) {
        return count;
    }
    if (count > 1) {
        return UnlockUpdates();
    }
    // Still held while the rows are fitted, so the fit repaints nothing.
    if ((Options & (pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights)) != 0) {
        // Marks the refit as a batch, so that the change of heights is reported once below for all
        // rows together.
        rowHeightBatch_ = true;
        bool changed = false;
        try {
            changed = RefitRows();
        } catch (...) {
            // A failed fit still has to give back the lock. Otherwise the count would stay at 1
            // and Paint and Invalidate would go on doing nothing.
            rowHeightBatch_ = false;
            UnlockUpdates();
            EnableRedraw();
            throw;
        }
        rowHeightBatch_ = false;
        // Done while the lock is held, so the new heights and any shift of the view reach the
        // screen in the one repaint that follows.
        if (changed) {
            RowHeightsChanged();
            DoClampInView();
        }
    }
    // The order matters: EnableRedraw returns early unless the count is already 0, and the editor
    // is reopened only once the window can draw.
    UnlockUpdates();
    EnableRedraw();
    ReopenEditor();
    return 0;
}

namespace {

// The handle is tested before anyone calls GetHandle, which would create a window as a side
// effect. The thread is tested because a message sent from a worker waits for the UI thread to
// answer it.
bool MayTouchWindow(TZuroRova* grid) {
    return grid->GetVisible() && grid->HandleAllocated() && IsVCLThread();
}

} // namespace

void TZuroRova::DisableRedraw() {
    // Only the outermost lock switches drawing off, matching EnableRedraw, which switches it on
    // only at 0.
    if (GetUpdateLockCount() == 1 && MayTouchWindow(this)) {
        SendMessage(GetHandle(), WM_SETREDRAW, FALSE, 0);
    }
}

void TZuroRova::EnableRedraw() {
    if (GetUpdateLockCount() != 0) {
        return;
    }
    if (MayTouchWindow(this)) {
        SendMessage(GetHandle(), WM_SETREDRAW, TRUE, 0);
        // The value 1 asks for the whole frame. WMNCPaint ignored frame painting during the lock,
        // so it has to be made up for here.
        SendMessage(GetHandle(), WM_NCPAINT, 1, 0);
    }
    // Sent even when the window was not touched, so that a replacement host also learns that the
    // contents may have changed.
    host_->Invalidate();
}

// ---------------------------------------------------------------------------
// Repaint gates

void TZuroRova::Invalidate() {
    // Requests made under a lock are dropped, not remembered; EnableRedraw repaints everything at
    // the end instead. In the designer a grid whose Visible is false still repaints.
    if (GetUpdateLockCount() != 0 || IsLoading() || !(GetVisible() || IsDesigning())) {
        return;
    }
    TCustomGrid::Invalidate();
}

void TZuroRova::Update() {
    if (GetUpdateLockCount() == 0 && MayTouchWindow(this)) {
        TCustomGrid::Update();
    }
}

void TZuroRova::Paint() {
    if (GetUpdateLockCount() == 0) {
        TCustomGrid::Paint();
    }
}

// Stricter than the gate in Invalidate: the cell paths compute pixels and call the window
// directly, so they also need an existing handle, the UI thread and no grid file being loaded.
bool TZuroRova::MayInvalidateCells() {
    return GetUpdateLockCount() == 0 && !IsLoading() && !GridFileLoading && GetVisible() &&
           HandleAllocated() && IsVCLThread();
}

void TZuroRova::InvalidateCell(int col, int row) {
    if (!MayInvalidateCells()) {
        return;
    }
    TRect box = BoxRect(col, row, col, row);
    // Tested before the widening below, which would turn a box of (0,0,0,0) into (-3,-3,3,3) and
    // repaint a corner for a cell that does not show.
    if (box.IsEmpty()) {
        return;
    }
    // The frame of a single selected rectangle reaches three pixels into
    // the cells around it.
    if ((SpreadsheetOptions & TZuroRova::soExcelStyleSelection) != 0 && selection_->IsSimple()) {
        box = TRect(box.Left - 3, box.Top - 3, box.Right + 3, box.Bottom + 3);
    }
    RECT r{box.Left, box.Top, box.Right, box.Bottom};
    // FALSE leaves the background unerased before the repaint, which avoids flicker.
    InvalidateRect(GetHandle(), &r, FALSE);
}

void TZuroRova::InvalidateGridCell(int col, int row) {
    if (!MayInvalidateCells()) {
        return;
    }
    const TZuroRovaCell* cell = ReadCell(col, row);
    if (!cell || !cell->GetMerged()) {
        InvalidateCell(col, row);
        return;
    }
    const int startCol = cell->GetStartCol();
    const int startRow = cell->GetStartRow();
    if (startCol < 0 || startRow < 0) {
        return;
    }
    // Every position of the span that shows: the fixed lines and those from
    // the top-left to one past the last wholly visible one.
    const auto shown = [](int first, int last, int fixed, int firstScrolled, int lastShown,
                          const auto& visit) {
        for (int i = first; i <= last && i <= lastShown; ++i) {
            // Jumps over the lines scrolled out of sight. With 1 fixed column and 10 as the left
            // one, a span of columns 0 to 12 visits 0, then at 1 is set to 9, steps to 10 and goes
            // on to 12. Without the jump a tall merge would walk all its hidden rows.
            if (i >= fixed && i < firstScrolled) {
                i = firstScrolled - 1;
                continue;
            }
            visit(i);
        }
    };
    const int leftCol = TCustomGrid::GetLeftCol();
    const int topRow = TCustomGrid::GetTopRow();
    const int lastCol = leftCol + VisibleColCount();
    const int lastRow = topRow + VisibleRowCount();
    shown(startCol, cell->GetEndCol(), GetFixedCols(), leftCol, lastCol, [&](int c) {
        shown(startRow, cell->GetEndRow(), TCustomGrid::GetFixedRows(), topRow, lastRow,
              [&](int r) { InvalidateCell(c, r); });
    });
}

void TZuroRova::InvalidateGridRect(const TGridRect& rect) {
    if (!MayInvalidateCells()) {
        return;
    }
    const int fixedCols = GetFixedCols();
    const int fixedRows = TCustomGrid::GetFixedRows();
    const int leftCol = TCustomGrid::GetLeftCol();
    const int topRow = TCustomGrid::GetTopRow();
    // The scrolled lines that show: the wholly visible ones and the one
    // partly visible after them.
    const int lastCol = std::min(leftCol + VisibleColCount(), GetColCount() - 1);
    // The partly visible line may not exist at the end of the grid: with top row 10, three rows
    // wholly visible and 13 in all, the sum 13 is cut to 12.
    const int lastRow = std::min(topRow + VisibleRowCount(), GetRowCount() - 1);
    // A merged cell repaints its whole span once, however many of its
    // positions the rectangle holds.
    std::unordered_set<const TZuroRovaCell*> spansDone;
    // Both ends are included. Negative starts are raised to 0, and a block whose end lies before
    // its start does nothing, so the callers need not test for empty parts.
    const auto block = [&](int left, int right, int top, int bottom) {
        for (int r = std::max(top, 0); r <= bottom; ++r) {
            for (int c = std::max(left, 0); c <= right; ++c) {
                const TZuroRovaCell* cell = ReadCell(c, r);
                // A merged cell is entered in the set at its first position; at later ones the
                // insert fails and the position is skipped. Plain cells never enter the set.
                if (cell && cell->GetMerged() && !spansDone.insert(cell).second) {
                    continue;
                }
                InvalidateGridCell(c, r);
            }
        }
    };
    // The rectangle is cut into four parts: the fixed corner, the fixed rows over the scrolled
    // columns, the fixed columns beside the scrolled rows, and the body. With 1 fixed column and
    // columns 10 to 15 showing, a rectangle of columns 0 to 20 is walked as 0 and 10 to 15, not
    // through the hidden 1 to 9.
    const int fixedRight = std::min(fixedCols - 1, rect.Right);
    const int fixedBottom = std::min(fixedRows - 1, rect.Bottom);
    const int scrolledLeft = std::max(leftCol, rect.Left);
    const int scrolledRight = std::min(lastCol, rect.Right);
    const int scrolledTop = std::max(topRow, rect.Top);
    const int scrolledBottom = std::min(lastRow, rect.Bottom);
    block(rect.Left, fixedRight, rect.Top, fixedBottom);
    block(scrolledLeft, scrolledRight, rect.Top, fixedBottom);
    block(rect.Left, fixedRight, scrolledTop, scrolledBottom);
    block(scrolledLeft, scrolledRight, scrolledTop, scrolledBottom);
}

void TZuroRova::WMEraseBkgnd(TMessage& message) {
    // skipErase_ works once: the erase it suppresses also clears it. The result 1 tells Windows
    // that the background needs no further erasing.
    if (skipErase_ || GridFileLoading) {
        skipErase_ = false;
        message.Result = 1;
        return;
    }
    if (GetUpdateLockCount() == 0) {
        TCustomGrid::WMEraseBkgnd(message);
    }
}

void TZuroRova::WMNCPaint(TMessage& message) {
    if (GetUpdateLockCount() == 0) {
        TCustomGrid::WMNCPaint(message);
    }
}

void TZuroRova::CMShowingChanged(TMessage& message) {
    const bool showing = Showing();
    // The designer gets the base behaviour and a scroll range, but OnShow and OnHide are not
    // raised.
    if (IsDesigning()) {
        TCustomGrid::CMShowingChanged(message);
        if (showing) {
            UpdateScrollRange();
        }
        return;
    }
    if (showing) {
        // OnShow runs before the base shows the window, so the handler can still prepare the grid.
        // An Exception from it is reported through the application and does not keep the grid from
        // showing.
        try {
            DoShow();
        } catch (Exception& e) {
            if (TApplication* app = Application.Get()) {
                app->ShowException(&e);
            }
        }
        // Takes back the redraw stop sent when the grid was hidden. Under a lock it is left off,
        // and EnableRedraw turns it on at the last release.
        if (GetUpdateLockCount() == 0 && HandleAllocated()) {
            SendMessage(GetHandle(), WM_SETREDRAW, TRUE, 0);
        }
        TCustomGrid::CMShowingChanged(message);
        UpdateScrollRange();
        Invalidate();
        return;
    }
    try {
        DoHide();
    } catch (Exception& e) {
        if (TApplication* app = Application.Get()) {
            app->ShowException(&e);
        }
    }
    TCustomGrid::CMShowingChanged(message);
    if (HandleAllocated()) {
        // Sent after the base has hidden the window, so the hiding itself is not held up; the
        // showing branch reverses it.
        SendMessage(GetHandle(), WM_SETREDRAW, FALSE, 0);
    }
}

void TZuroRova::VisibleChanging() {
    // Called before the Visible field changes, so true here means the grid is about to be hidden.
    // The answer of CloseEditor is not used: an editor that refuses does not stop the hiding.
    if (GetVisible()) {
        host_->CloseEditor();
    }
}

void TZuroRova::DoShow() {
    if (OnShow) {
        OnShow(this);
    }
}

void TZuroRova::DoHide() {
    if (OnHide) {
        OnHide(this);
    }
}

// ---------------------------------------------------------------------------
// The bridge: base counts set keeping the view

bool TZuroRova::UpdateInheritedCount(int axis, int count) {
    // The base may move the anchor and the top-left cell when a count changes, so both are saved
    // and written back. suppressTopLeft_ keeps TopLeftChanged from reporting the moves in between.
    TGridCoord anchor = ReadFAnchor();
    TGridCoord topLeft = ReadFTopLeft();
    suppressTopLeft_ = true;
    try {
        if (axis == 0) {
            TCustomGrid::SetColCount(count);
        } else {
            TCustomGrid::SetRowCount(count);
        }
    } catch (const EInvalidGridOperation&) {
        // The base refused the count. The caller gets false, and the saved positions are not
        // written back.
        suppressTopLeft_ = false;
        return false;
    }
    suppressTopLeft_ = false;
    // Taken from the count the base ended up with. If the rows shrink to 20 while the top row was
    // 40, the top row becomes 19; the other axis is restored as it was.
    const int last = (axis == 0 ? GetColCount() : GetRowCount()) - 1;
    int& anchorPos = axis == 0 ? anchor.X : anchor.Y;
    int& topPos = axis == 0 ? topLeft.X : topLeft.Y;
    anchorPos = std::min(anchorPos, last);
    topPos = std::min(topPos, last);
    WriteFAnchor(anchor);
    WriteFTopLeft(topLeft);
    return (axis == 0 ? GetColCount() : GetRowCount()) == count;
}

void TZuroRova::TopLeftChanged() {
    // Covers the positions that pass through while UpdateInheritedCount changes a count; neither
    // the editor nor the application's handler hears of them.
    if (suppressTopLeft_) {
        return;
    }
    TCustomGrid::TopLeftChanged();
    // A current cell in the fixed corner does not move with the view.
    const TGridCoord c = ReadFCurrent();
    if (EditorMode() && !(c.X < GetFixedCols() && c.Y < TCustomGrid::GetFixedRows())) {
        ResolveCurrentEditor();
    }
    if (OnTopLeftChanged) {
        Guarded([&] { OnTopLeftChanged(this); });
    }
}

// ---------------------------------------------------------------------------
// Top row and current cell

int TZuroRova::GetTopRow() const {
    // With all rows fixed there is no scrolled row to name, so the answer is -1 rather than the
    // base's value.
    return fixedRows_ == GetRowCount() ? -1 : TCustomGrid::GetTopRow();
}

void TZuroRova::SetTopRow(int row) {
    // A row out of range is ignored without an error: with 2 fixed rows of 10, only 2 to 9 are
    // taken. The -1 that GetTopRow can return may thus be written back without effect.
    if (fixedRows_ != GetRowCount() && row >= fixedRows_ && row <= GetRowCount() - 1) {
        TCustomGrid::SetTopRow(row);
    }
}

int TZuroRova::GetVisibleRowCount() {
    return fixedRows_ == GetRowCount() ? 0 : VisibleRowCount();
}

int TZuroRova::GetLeftCol() const {
    return TCustomGrid::GetLeftCol();
}

void TZuroRova::SetLeftCol(int col) {
    if (col >= GetFixedCols() && col < GetColCount()) {
        TCustomGrid::SetLeftCol(col);
    }
}

bool TZuroRova::IsCurrentCell(const TZuroRovaCell* cell) const {
    if (GetRow() == -1) {
        return false;
    }
    // Objects are compared, not positions. A current position with no stored cell reads as null,
    // and the test of `cell` keeps a null argument from matching it.
    return cell != nullptr && cell == ReadCell(GetCol(), GetRow());
}

// ---------------------------------------------------------------------------
// Selection state

int TZuroRova::FirstSelectableCol() const {
    // With selectable fixed columns the first one is that after the headers; otherwise selection
    // starts behind all the fixed columns. Rows follow the same rule below.
    return (Options & pgoSelectFixedCols) != 0 ? HeadersOffset() : GetFixedCols();
}

int TZuroRova::FirstSelectableRow() const {
    return (Options & pgoSelectFixedRows) != 0 ? HeadersOffset() : fixedRows_;
}

void TZuroRova::SelectBaseRectangle() {
    const TGridCoord a = ReadFAnchor();
    const TGridCoord c = ReadFCurrent();
    // Without a current cell the selection becomes the -1 rectangle, whatever the anchor holds.
    if (c.X < 0 || c.Y < 0) {
        selection_->Assign(TGridRect{-1, -1, -1, -1});
        return;
    }
    // The anchor may lie on either side of the current cell: anchor (5,2) with current (3,7)
    // selects columns 3 to 5 and rows 2 to 7.
    selection_->Assign(
        TGridRect{std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y)});
}

void TZuroRova::Initialize() {
    WriteFTopLeft(TGridCoord{GetFixedCols(), TCustomGrid::GetFixedRows()});
    const bool fixedRowsSelectable = (Options & pgoSelectFixedRows) != 0;
    TGridCoord current{FirstSelectableCol(),
                       fixedRowsSelectable ? FirstSelectableRow() : TCustomGrid::GetFixedRows()};
    // When all rows are fixed and those may not be selected, no cell can be current, which -1 in
    // both fields stands for.
    if (GetRowCount() == fixedRows_ && !fixedRowsSelectable) {
        current = TGridCoord{-1, -1};
    }
    TGridCoord anchor = current;
    // The anchor goes to the last column so that the rectangle spans the row: with 8 columns and 1
    // fixed, not selectable, it runs from 1 to 7.
    if ((Options & pgoRowSelect) != 0 && current.X != -1) {
        anchor.X = GetColCount() - 1;
    }
    WriteFCurrent(current);
    WriteFAnchor(anchor);
    // Comes last, as it reads the current cell and the anchor back from the base grid.
    SelectBaseRectangle();
}

// The upper bound is applied first, so that a position pulled back into the fixed lines is still
// caught by the tests after it. If the rows shrink to 2 and both are fixed and not selectable, row
// 5 becomes 1 and then (-1,-1), meaning no cell.
TGridCoord TZuroRova::ClampCoord(TGridCoord c) const {
    c.X = std::min(c.X, GetColCount() - 1);
    c.Y = std::min(c.Y, GetRowCount() - 1);
    if (c.X < GetFixedCols() && (Options & pgoSelectFixedCols) == 0) {
        c.X = GetFixedCols();
    }
    if (c.Y < fixedRows_ && (Options & pgoSelectFixedRows) == 0) {
        if (fixedRows_ == GetRowCount()) {
            return TGridCoord{-1, -1};
        }
        c.Y = fixedRows_;
    }
    return c;
}

// Repairs the current cell, then the anchor, then the selection, since each is derived from the
// one before. To be called after counts, fixed lines or options change; it does nothing while a
// grid file loads.
void TZuroRova::CheckSelection() {
    if (GridFileLoading) {
        return;
    }
    TGridCoord current = ReadFCurrent();
    // With no current cell there is nothing to repair, so everything, the top-left cell included,
    // starts afresh. This is also how a grid regains a current cell once it has selectable rows.
    if (current.X == -1) {
        Initialize();
        return;
    }
    const bool rowSelect = (Options & pgoRowSelect) != 0;
    current = ClampCoord(current);
    if (rowSelect && current.X != -1) {
        current.X = FirstSelectableCol();
    }
    WriteFCurrent(current);
    TGridCoord anchor = ClampCoord(ReadFAnchor());
    // Without range selection the anchor falls onto the current cell. This precedes the row-select
    // step, which must still be able to stretch the anchor to the last column.
    if ((Options & pgoRangeSelect) == 0) {
        anchor = current;
    }
    if (rowSelect && current.X != -1) {
        anchor.X = GetColCount() - 1;
    }
    WriteFAnchor(anchor);
    // Where only one rectangle can be selected, it is rebuilt from anchor and current cell. With
    // multiple selection the existing region is kept and only checked and completed below.
    if (current.Y == -1 || (Options & pgoMultiSelect) == 0) {
        SelectBaseRectangle();
        return;
    }
    selection_->Check();
    if (rowSelect) {
        // Passes the column range in ascending order, from the first selectable column set above
        // to the last column.
        selection_->RowSelect(std::min(current.X, anchor.X), std::max(current.X, anchor.X));
        return;
    }
    // The current cell's whole merged block joins the selection.
    selection_->AddCoord(current.X, current.Y, false, false);
}

// ---------------------------------------------------------------------------
// Streaming

void TZuroRova::Loaded() {
    TCustomGrid::Loaded();
    // Runs only now that streaming has ended: the cells are put in order first, and the formulas
    // are then calculated with all streamed cells present.
    UsedCells->Sort();
    RecalculateFormulas(nullptr);
    // A grid in the designer, or one without a current row, has no cell to select after loading.
    if (IsDesigning() || GetRow() == -1) {
        return;
    }
    control_->LoadedSelectCell();
}
