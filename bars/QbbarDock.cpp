// Dock sites: the four main docks of a manager and the user's dock sites,
// the rows and columns of docked toolbar windows, and how a window enters,
// moves within and leaves a dock.

#include "bars/QbbarBars.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Rows and columns

TqbDockCol::TqbDockCol(TqbDockRow* row, TqbBarControl* barControl)
    : FRow(row), FBarControl(barControl) {}

// Records where the window really stands, which can differ from the position asked for once the
// dock has been laid out.
void TqbDockCol::AssignPosition() {
    if (FBarControl != nullptr) {
        FPos = TPoint{FBarControl->GetLeft(), FBarControl->GetTop()};
    }
}

// A row owns its columns but not the toolbar windows they refer to.
TqbDockRow::~TqbDockRow() {
    for (TqbDockCol* col : FCols) {
        delete col;
    }
}

TqbDockCol* TqbDockRow::GetCol(int index) const {
    return index >= 0 && index < GetColCount() ? FCols[static_cast<size_t>(index)] : nullptr;
}

int TqbDockRow::IndexOf(const TqbDockCol* col) const {
    auto it = std::find(FCols.begin(), FCols.end(), col);
    return it == FCols.end() ? -1 : static_cast<int>(it - FCols.begin());
}

// ---------------------------------------------------------------------------
// TqbDockControl

TqbDockControl::TqbDockControl(TComponent* owner) : TCustomControl(owner) {
    SetParentColor(true);
}

TqbDockControl::TqbDockControl(TComponent* owner, TqbBarDockingStyle style,
                               TqbBarManager* barManager)
    : TqbDockControl(owner) {
    static const TAlign aligns[] = {alNone, alLeft, alTop, alRight, alBottom};
    // Indexed by the docking style, so the table must keep the order of that enumeration.
    SetAlign(aligns[style]);
    ControlStyle = TControlStyle{csNoDesignVisible};
    if (style == dsTop) {
        ControlStyle = TControlStyle{csNoDesignVisible, csActionClient};
    }
    FMainStyle = style;
    SetBarManager(barManager);
}

TqbDockControl::~TqbDockControl() {
    // Leaves the manager before the rows are freed, so the manager is no longer given a dock whose
    // rows are going. The BarManagerChanged call this makes does not reach a derived override,
    // because the derived part is already destroyed.
    SetBarManager(nullptr);
    for (TqbDockRow* row : FRows) {
        delete row;
    }
    FRows.clear();
}

void TqbDockControl::SetBarManager(TqbBarManager* value) {
    if (FBarManager == value) {
        return;
    }
    if (FBarManager != nullptr) {
        TqbBarManager* old = FBarManager;
        // The field is cleared before RemoveDockControl, so if that call comes back here with null
        // it returns at once. BarManagerChanged runs last, when the new manager is already in
        // place and can be asked for colour and border.
        FBarManager = nullptr;
        old->RemoveDockControl(this);
    }
    FBarManager = value;
    if (value != nullptr) {
        value->AddDockControl(this);
    }
    BarManagerChanged();
}

void TqbDockControl::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == FBarManager) {
        SetBarManager(nullptr);
    }
}

// The side is derived from the alignment and not stored, so it cannot disagree with the layout.
// Alignments other than left, right and bottom, alNone among them, count as top and therefore as
// horizontal.
TqbBarDockingStyle TqbDockControl::GetDockingStyle() const {
    switch (GetAlign()) {
    case alLeft:
        return dsLeft;
    case alRight:
        return dsRight;
    case alBottom:
        return dsBottom;
    default:
        return dsTop;
    }
}

bool TqbDockControl::GetHorizontal() const {
    const TqbBarDockingStyle style = GetDockingStyle();
    return style == dsTop || style == dsBottom;
}

bool TqbDockControl::GetVertical() const {
    return !GetHorizontal();
}

bool TqbDockControl::GetTopLeft() const {
    const TqbBarDockingStyle style = GetDockingStyle();
    return style == dsLeft || style == dsTop;
}

TqbBars* TqbDockControl::GetBars() const {
    return FBarManager != nullptr ? FBarManager->GetBars() : nullptr;
}

TqbDockRow* TqbDockControl::GetRow(int index) const {
    return index >= 0 && index < GetRowCount() ? FRows[static_cast<size_t>(index)] : nullptr;
}

int TqbDockControl::IndexOfRow(const TqbDockRow* row) const {
    auto it = std::find(FRows.begin(), FRows.end(), row);
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

bool TqbDockControl::CanDocking(TqbBar*) {
    return FAllowDocking;
}

bool TqbDockControl::GetSunkenBorder() const {
    return FBarManager != nullptr && FBarManager->GetSunkenBorder();
}

// Without a manager, or with automatic dock colour, the dock follows its parent; only otherwise is
// the manager's colour applied.
void TqbDockControl::ColorChanged() {
    if (FBarManager == nullptr || FBarManager->GetAutoDockColor()) {
        SetParentColor(true);
    } else {
        SetColor(FBarManager->GetDockColor());
    }
}

// ---------------------------------------------------------------------------
// Entering, moving, leaving

void TqbDockControl::AddBarControl(TqbBarControl* barControl, TPoint point, bool update) {
    TqbBars* bars = GetBars();
    if (FBarManager == nullptr || bars == nullptr || barControl == nullptr) {
        return;
    }
    TqbBar* bar = barControl->GetBar();
    if (bar != nullptr) {
        // Decision of a double click: a bar that never docked docks at the top.
        bar->SetWasDocked(true);
    }
    // A locked window is placed from the row stored in its bar, an unlocked one from the given
    // screen point. Loading is the narrower case in which, in addition, the stored row numbers
    // must be kept exactly.
    const bool locked = barControl->InternallyLocked();
    const bool loading = locked && bars->GetLoading();
    int row = 0;
    bool oneOnRow = false;
    if (!locked) {
        row = GetRowAtPos(point, oneOnRow);
    } else if (bar != nullptr) {
        row = bar->GetRow();
        oneOnRow = bar->GetOneOnRow();
    }
    if (bar != nullptr && bar->GetWholeRow()) {
        oneOnRow = true;
    }
    if (loading) {
        // The stored row, kept in its order: at most one row per bar, so a
        // huge stored row costs nothing; rows left empty go after loading.
        row = std::clamp(row, 0, bars->GetCount());
        while (GetRowCount() <= row) {
            FRows.push_back(new TqbDockRow(this));
        }
    }
    // Outside loading, a row past the end is brought back into range. With 3 rows and row 5 asked
    // for, a bar that wants its own row gets a new row 3, while any other bar joins the last one,
    // row 2. A negative row becomes 0.
    const bool beyond = !loading && row >= GetRowCount();
    if (!loading) {
        row =
            beyond ? (oneOnRow ? GetRowCount() : std::max(GetRowCount() - 1, 0)) : std::max(row, 0);
    }
    // Happens for the first window of an empty dock: there is no row to join, so one has to be
    // made. It also keeps the index into FRows below in range.
    if (row >= GetRowCount()) {
        oneOnRow = true;
    }
    // A bar that takes a whole row shares it with nobody, so the newcomer gets a row of its own.
    // That row is inserted at the same index and pushes the whole-row bar one further, except when
    // the request was past the end: then the new row follows it.
    if (!oneOnRow) {
        for (TqbDockCol* col : FRows[static_cast<size_t>(row)]->FCols) {
            TqbBarControl* other = col->GetBarControl();
            if (other != barControl && other->GetBar() != nullptr &&
                other->GetBar()->GetWholeRow()) {
                oneOnRow = true;
                // A row asked for behind the last one stays behind it.
                if (beyond) {
                    row = GetRowCount();
                }
                break;
            }
        }
    }
    TqbDockCol* col = nullptr;
    // While loading, the column goes into the existing numbered row and no row is inserted, since
    // an insertion would shift the rows that bars still to come refer to.
    if (oneOnRow && loading) {
        TqbDockRow* target = FRows[static_cast<size_t>(row)];
        col = new TqbDockCol(target, barControl);
        target->FCols.push_back(col);
    } else if (oneOnRow) {
        auto* target = new TqbDockRow(this);
        FRows.insert(FRows.begin() + row, target);
        col = new TqbDockCol(target, barControl);
        target->FCols.push_back(col);
    } else {
        TqbDockRow* target = FRows[static_cast<size_t>(row)];
        const int index = GetColAtPos(row, point);
        col = new TqbDockCol(target, barControl);
        target->FCols.insert(target->FCols.begin() + index, col);
    }
    // An unlocked window's point is where the mouse is, so the snap offset of a running move and
    // the grip offset inside the window are taken off to get the window's corner. A locked
    // window's point is used as it stands.
    if (!locked) {
        if (bars->GetMoving()) {
            point.x -= bars->GetRowSnapOffset().x;
            point.y -= bars->GetRowSnapOffset().y;
        }
        const TPoint offset = barControl->GetDragPointOffset(GetDockingStyle());
        point.x -= offset.x;
        point.y -= offset.y;
    }
    // Up to here the point is in screen coordinates; column positions are relative to the dock.
    // Only the coordinate along the dock is kept from going negative: x for a horizontal dock, y
    // for a vertical one.
    point = ScreenToClient(point);
    if (GetHorizontal()) {
        point.x = std::max(point.x, 0);
    } else {
        point.y = std::max(point.y, 0);
    }
    col->SetPos(point);
    if (update) {
        // A window that is being moved is not given bounds here; the dock's update follows in
        // either case.
        if (!barControl->GetMoving()) {
            barControl->SetBounds(point.x, point.y, barControl->GetWidth(),
                                  barControl->GetHeight());
        }
        UpdateDock();
        // After the layout the column takes over the position the window really got. During
        // loading the requested position is kept, because the bars still to come will change the
        // layout.
        if (!bars->GetLoading()) {
            col->AssignPosition();
        }
    }
}

// Searches by column if one is given, otherwise by window. A row that loses its last column is
// freed too, so the indices of later rows drop by one and row numbers obtained earlier are stale.
// The window itself is not freed.
void TqbDockControl::DeleteBarControl(TqbBarControl* barControl, TqbDockCol* col, bool update) {
    if (FBarManager == nullptr) {
        return;
    }
    TqbDockRow* row = nullptr;
    int index = -1;
    for (TqbDockRow* r : FRows) {
        for (int i = 0; i < r->GetColCount(); ++i) {
            TqbDockCol* c = r->FCols[static_cast<size_t>(i)];
            if (col != nullptr ? c == col : c->GetBarControl() == barControl) {
                row = r;
                index = i;
                break;
            }
        }
        if (row != nullptr) {
            break;
        }
    }
    if (row == nullptr) {
        return;
    }
    delete row->FCols[static_cast<size_t>(index)];
    row->FCols.erase(row->FCols.begin() + index);
    if (row->FCols.empty()) {
        FRows.erase(FRows.begin() + IndexOfRow(row));
        delete row;
    }
    if (update) {
        UpdateDock();
    }
}

// The removal does not update the dock, so it is not laid out for the moment in which the window
// is missing. The target row is worked out after the removal, against the rows that are left.
void TqbDockControl::MoveBarControl(TqbBarControl* barControl, TPoint point) {
    DeleteBarControl(barControl, barControl->GetDockCol(), false);
    AddBarControl(barControl, point, true);
}

void TqbDockControl::AssignPositions() {
    for (TqbDockRow* row : FRows) {
        for (TqbDockCol* col : row->FCols) {
            col->AssignPosition();
        }
    }
}

// Removes the gaps that loading leaves when stored row numbers are not consecutive. Going
// backwards keeps the indices still to be visited valid after an erase.
void TqbDockControl::RemoveEmptyRows() {
    for (size_t i = FRows.size(); i-- > 0;) {
        if (FRows[i]->FCols.empty()) {
            delete FRows[i];
            FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Every layout request passes through here, so a manager's update lock suppresses them all until
// it is released. Nothing is laid out either while the main form is being destroyed.
void TqbDockControl::UpdateDock() {
    if (FBarManager == nullptr || FBarManager->GetLockUpdate()) {
        return;
    }
    TCustomForm* form = FBarManager->GetMainForm();
    if (form != nullptr && form->ComponentState.Contains(csDestroying)) {
        return;
    }
    PaintBarControls();
    SetSize();
}

void TqbDockControl::NCChanged() {
    if (HandleAllocated()) {
        // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE even though the size stays the same,
        // and that is where the border's width is taken off. The other flags leave position, size,
        // order and activation alone.
        SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (TqbDockRow* row : FRows) {
        for (TqbDockCol* col : row->FCols) {
            col->GetBarControl()->FrameChanged();
        }
    }
    UpdateDock();
}

// ---------------------------------------------------------------------------
// Window

void TqbDockControl::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // The class library's visibility stays as it asked.
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (params.Style & WS_VISIBLE);
    params.ExStyle = 0;
    // Without CS_DBLCLKS Windows sends no WM_LBUTTONDBLCLK, and the double click that starts
    // customising would not arrive.
    params.WindowClass.style = CS_DBLCLKS;
}

// Replaces the class library's own alignment of child controls, so the inherited method is
// deliberately not called: the rows and columns decide where the windows go.
void TqbDockControl::AlignControls(TControl*, TRect&) {
    if (FBarManager != nullptr && !FBarManager->GetIsLoading()) {
        UpdateDock();
    }
}

void TqbDockControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(GetHandle(), &r);
        HBRUSH brush = CreateSolidBrush(ColorToRGB(GetColor()));
        FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush);
        DeleteObject(brush);
        // A nonzero result tells Windows that the background is done and need not be erased again.
        m.Result = 1;
        return;
    }
    case WM_MOUSEACTIVATE:
        TCustomControl::WndProc(m);
        if (FBarManager != nullptr) {
            // Overrides the inherited answer so that the click does not activate the window by
            // itself, yet is still delivered. The main form is then brought to the top explicitly.
            m.Result = MA_NOACTIVATE;
            TCustomForm* form = FBarManager->GetMainForm();
            if (form != nullptr && form->HandleAllocated()) {
                SetWindowPos(form->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            }
        }
        return;
    case WM_NCCALCSIZE:
        TCustomControl::WndProc(m);
        if (GetSunkenBorder()) {
            // In both forms of this message LParam points at data that begins with the window
            // rectangle, so the cast holds for either. One pixel per side is reserved for the
            // edge: a window of 200 by 28 keeps a client area of 198 by 26.
            auto* r = reinterpret_cast<RECT*>(m.LParam);
            r->Left += 1;
            r->Top += 1;
            r->Right -= 1;
            r->Bottom -= 1;
        }
        return;
    case WM_NCPAINT:
        TCustomControl::WndProc(m);
        if (GetSunkenBorder() && HandleAllocated()) {
            HDC dc = GetWindowDC(GetHandle());
            RECT r;
            GetWindowRect(GetHandle(), &r);
            // A window DC has its origin at the window's own corner, so the screen rectangle is
            // shifted to zero: 10, 20, 210, 48 becomes 0, 0, 200, 28. The edge fills the pixel
            // that WM_NCCALCSIZE reserved.
            r = RECT{0, 0, r.Right - r.Left, r.Bottom - r.Top};
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
            ReleaseDC(GetHandle(), dc);
        }
        return;
    case WM_WINDOWPOSCHANGED: {
        TCustomControl::WndProc(m);
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        // Both flags set means that the window neither moved nor changed size, and then there is
        // nothing to do.
        if (FBarManager != nullptr && pos != nullptr &&
            (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
            TqbBarManager* manager = FBarManager;
            const bool wasLocked = manager->GetLockUpdate();
            // The lock makes UpdateDock return early while the status bars are rebuilt, so the
            // rebuilds do not each lay out the dock. The earlier state is put back afterwards, so
            // a lock held by a caller survives.
            manager->SetLockUpdateFlag(true);
            for (TqbDockRow* row : std::vector<TqbDockRow*>(FRows)) {
                for (TqbDockCol* col : std::vector<TqbDockCol*>(row->FCols)) {
                    TqbBar* bar = col->GetBarControl()->GetBar();
                    if (bar != nullptr && bar->IsStatusBar()) {
                        col->GetBarControl()->RebuildBar();
                    }
                }
            }
            manager->SetLockUpdateFlag(wasLocked);
        }
        return;
    }
    case WM_DESTROY:
        if (FBarManager != nullptr) {
            // Done before the inherited handling, while the dock's window still exists. The
            // counterpart is WM_CREATE in TqbBarDockControl, which shows the listed bars again
            // when the window is recreated.
            FBarManager->MakeBarsToShowAgain();
        }
        break;
    case WM_LBUTTONDBLCLK:
        // A double click on the dock's empty part starts customising.
        if (FBarManager != nullptr && FBarManager->GetCanCustomize()) {
            FBarManager->Customizing(true);
            return;
        }
        break;
    case WM_RBUTTONDOWN: {
        TCustomControl::WndProc(m);
        if (FBarManager != nullptr && !FBarManager->GetIsCustomizing() && HandleAllocated()) {
            // The message carries signed client coordinates, while the popup is given a screen
            // position, hence the conversion.
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            ::ClientToScreen(GetHandle(), &p);
            ShowToolbarsPopup(FBarManager, TPoint(p.x, p.y));
        }
        return;
    }
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// TqbBarDockControl

TqbBarDockControl::TqbBarDockControl(TComponent* owner) : TqbDockControl(owner) {
    SetAlign(alTop);
}

TqbBarDockControl::~TqbBarDockControl() = default;

TqbBarDockAlign TqbBarDockControl::GetDockAlign() const {
    switch (GetAlign()) {
    case alTop:
        return dalTop;
    case alBottom:
        return dalBottom;
    case alLeft:
        return dalLeft;
    case alRight:
        return dalRight;
    default:
        return dalNone;
    }
}

void TqbBarDockControl::SetDockAlign(TqbBarDockAlign value) {
    if (value == GetDockAlign()) {
        return;
    }
    // Both tables are indexed by the dock alignment and must keep its order. dalNone gives the
    // windows the top style, which matches what GetDockingStyle reports for a dock without
    // alignment.
    static const TAlign aligns[] = {alNone, alTop, alBottom, alLeft, alRight};
    static const TqbBarDockingStyle styles[] = {dsTop, dsTop, dsBottom, dsLeft, dsRight};
    TqbBarManager* manager = GetBarManager();
    // The lock state is remembered so that a call made under an outer lock does not release it at
    // the end.
    const bool wasLocked = manager != nullptr && manager->GetLockUpdate();
    if (manager != nullptr) {
        manager->SetLockUpdate(true);
    }
    // Shared by the normal and the failing path, so an exception cannot leave the manager locked.
    // Unlocking comes before the repaint.
    auto finish = [&] {
        if (manager != nullptr) {
            manager->SetLockUpdate(wasLocked);
        }
        for (TqbDockRow* row : FRows) {
            for (int i = 0; i < row->GetColCount(); ++i) {
                row->GetCol(i)->GetBarControl()->RepaintBar();
            }
        }
        if (GetParent() != nullptr) {
            GetParent()->Invalidate();
        }
    };
    try {
        // The windows learn their new style before the dock's alignment changes, so whatever the
        // alignment change sets off already finds them in the new orientation.
        for (TqbDockRow* row : FRows) {
            for (int i = 0; i < row->GetColCount(); ++i) {
                row->GetCol(i)->GetBarControl()->SetDockingStyle(styles[value]);
            }
        }
        SetAlign(aligns[value]);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TqbBarDockControl::SetAllowZeroSizeInDesignTime(bool value) {
    if (FAllowZeroSizeInDesignTime == value) {
        return;
    }
    FAllowZeroSizeInDesignTime = value;
    if (HandleAllocated()) {
        // The size itself has not changed, so the message is sent by hand: the WM_SIZE handler
        // then shrinks or widens an empty dock to the new minimum.
        SendMessage(GetHandle(), WM_SIZE, 0, 0);
    }
}

bool TqbBarDockControl::GetSunkenBorder() const {
    return FUseOwnSunkenBorder ? FSunkenBorder : TqbDockControl::GetSunkenBorder();
}

// Compares with the border in effect, not with the stored one. Setting the value the manager
// already supplies therefore changes nothing, and the dock goes on following the manager; a
// differing value makes the setting the dock's own.
void TqbBarDockControl::SetSunkenBorder(bool value) {
    if (value == GetSunkenBorder()) {
        return;
    }
    FSunkenBorder = value;
    FUseOwnSunkenBorder = true;
    NCChanged();
}

void TqbBarDockControl::SetUseOwnSunkenBorder(bool value) {
    if (FUseOwnSunkenBorder == value) {
        return;
    }
    const bool before = GetSunkenBorder();
    if (value) {
        // Taking over the border in effect keeps the look unchanged when the own setting is
        // switched on. Only switching it off can alter the border and need a new frame.
        FSunkenBorder = before;
    }
    FUseOwnSunkenBorder = value;
    if (GetSunkenBorder() != before) {
        NCChanged();
    }
}

void TqbBarDockControl::SetUseOwnColor(bool value) {
    if (FUseOwnColor == value) {
        return;
    }
    FUseOwnColor = value;
    if (!value) {
        // The flag must already be cleared here, as ColorChanged ignores the manager while it is
        // set. Switching the own colour on needs no action: the current colour simply stays.
        ColorChanged();
    }
}

void TqbBarDockControl::ColorChanged() {
    if (!FUseOwnColor) {
        TqbDockControl::ColorChanged();
    }
}

void TqbBarDockControl::BarManagerChanged() {
    // A dock being destroyed can still lose its manager, through Notification for example;
    // recolouring and a new layout are skipped then.
    if (!ComponentState.Contains(csDestroying)) {
        ColorChanged();
        NCChanged();
    }
}

bool TqbBarDockControl::CanDocking(TqbBar* bar) {
    if (!GetAllowDocking()) {
        return false;
    }
    TqbBarControl* control = bar != nullptr ? bar->GetControl() : nullptr;
    if (control == nullptr || !control->HandleAllocated() || !HandleAllocated()) {
        return true;
    }
    // A dock lying inside the bar's own window is refused, since docking there would make the
    // window a child of its own descendant. Without both window handles there is no such nesting
    // to test, and docking is allowed.
    return !IsChild(control->GetHandle(), GetHandle());
}

// In the designer an empty dock keeps 3 pixels so that it can still be seen and clicked, unless
// zero size is allowed there.
int TqbBarDockControl::GetMinSize() const {
    return ComponentState.Contains(csDesigning) && !FAllowZeroSizeInDesignTime ? 3 : 0;
}

int TqbBarDockControl::GetClientSize() {
    TqbBars* bars = GetBars();
    // While loading, the rows are incomplete, so the present size is reported instead of one
    // computed from them.
    if (ComponentState.Contains(csLoading) || (bars != nullptr && bars->GetLoading())) {
        return GetHorizontal() ? GetClientHeight() : GetClientWidth();
    }
    const int size = TqbDockControl::GetClientSize();
    return size != 0 ? size : GetMinSize();
}

void TqbBarDockControl::Paint() {
    if (ComponentState.Contains(csDesigning)) {
        TCanvas* canvas = GetCanvas();
        canvas->GetPen()->SetStyle(psDot);
        canvas->Rectangle(0, 0, GetClientWidth(), GetClientHeight());
        return;
    }
    TqbDockControl::Paint();
}

void TqbBarDockControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE: {
        TqbDockControl::WndProc(m);
        TqbBarManager* manager = GetBarManager();
        std::vector<TqbBar*>* list = manager != nullptr ? manager->GetBarsToShowAgain() : nullptr;
        if (list != nullptr) {
            // Showing a bar can change the list, hence the backward walk and the renewed check of
            // the index. Each bar is taken off the list before it is shown, so a nested pass does
            // not find it again.
            for (size_t i = list->size(); i-- > 0;) {
                TqbBar* bar = (*list)[i];
                if (i < list->size() && bar != nullptr && bar->GetDockedDockControl() == this) {
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
                    bar->SetVisible(true);
                }
            }
        }
        return;
    }
    case WM_SIZE: {
        TqbDockControl::WndProc(m);
        TqbBars* bars = GetBars();
        const bool loading =
            ComponentState.Contains(csLoading) || (bars != nullptr && bars->GetLoading());
        // An empty dock collapses to its minimum across its direction: height if horizontal, width
        // if vertical. Setting the size brings another WM_SIZE, and the comparison ends that chain
        // once the minimum is reached.
        if (!loading && GetRowCount() == 0) {
            if (GetHorizontal() && GetClientHeight() != GetMinSize()) {
                SetClientHeight(GetMinSize());
            } else if (GetVertical() && GetClientWidth() != GetMinSize()) {
                SetClientWidth(GetMinSize());
            }
        }
        return;
    }
    default:
        break;
    }
    TqbDockControl::WndProc(m);
}
