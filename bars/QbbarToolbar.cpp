// The toolbar window: its window parameters docked and floating, the drag
// state with its two windows, the change of placement, position saving,
// docking by double click, keyboard mode and the mouse handlers.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"
#include "platform/gui/WinControls.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The MDI-button press being tracked: one for the whole library.
struct MDITracking {
    bool tracking = false;
    bool inside = false;
    TqbBarMDIButton button = mdbClose;
};
MDITracking& Tracked() {
    static MDITracking tracking;
    return tracking;
}

TCustomForm* ManagerForm(TqbBarManager* manager) {
    return manager != nullptr ? dynamic_cast<TCustomForm*>(manager->GetOwner()) : nullptr;
}

// The flags, the count and the reference restored also when a step throws.
class InternalLock {
public:
    explicit InternalLock(TqbBarControl* window) : window_(window), token_(window) {
        window_->BeginInternal();
    }
    ~InternalLock() {
        if (token_.Alive()) {
            window_->EndInternal();
        }
    }
    InternalLock(const InternalLock&) = delete;
    InternalLock& operator=(const InternalLock&) = delete;

private:
    TqbBarControl* window_;
    TqbLifeToken token_;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TqbBarControl::TqbBarControl(TComponent* owner, TqbBar* bar)
    : TCustomqbBarControl(owner), FBar(bar), FLayout(std::make_unique<TqbToolbarLayout>(this)) {
    FCaptionVisible = true;
}

TqbBarControl::~TqbBarControl() {
    HideAll();
    FDestroying = true;
    FinishMoreButtonsHintTimer();
    if (FQuickControl != nullptr) {
        TqbBarQuickControl* quick = FQuickControl;
        FQuickControl = nullptr;
        delete quick;
    }
    if (FBar != nullptr && FBar->GetBars() != nullptr && GetDockingStyle() != dsNone) {
        FBar->GetBars()->UnregFromDock(GetDockingStyle(), FDockControl, this);
    }
    // A window of a drag that is not in use now goes with the control.
    for (HWND other : {FDockedHandle, FFloatingHandle}) {
        if (other != nullptr && other != GetWindowHandle() && IsWindow(other)) {
            DestroyWindow(other);
        }
    }
    FDockedHandle = FFloatingHandle = nullptr;
    if (HandleAllocated()) {
        DestroyHandle();
    } else {
        DestroyControls();
    }
}

void TqbBarControl::EndInternal() {
    if (FInternalLockCount > 0) {
        --FInternalLockCount;
    }
}

bool TqbBarControl::Horizontal() const {
    return GetDockingStyle() == dsTop || GetDockingStyle() == dsBottom;
}

bool TqbBarControl::Vertical() const {
    return GetDockingStyle() == dsLeft || GetDockingStyle() == dsRight;
}

bool TqbBarControl::MultiLine() const {
    return GetDockingStyle() == dsNone || (FBar != nullptr && FBar->GetMultiLine());
}

bool TqbBarControl::IsVerticalWindow() const {
    return Vertical();
}

bool TqbBarControl::IsRotatedWindow() const {
    return Vertical() && FBar != nullptr && FBar->GetRotateWhenVertical();
}

COLORREF TqbBarControl::CaptionBkColor() {
    return GetSysColor(GetFlatLook() ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION);
}

bool TqbBarControl::GetFlatLook() const {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat();
}

namespace {
std::vector<std::pair<TqbBarManager*, TqbBarControl*>>& FocusedBars() {
    static std::vector<std::pair<TqbBarManager*, TqbBarControl*>> list;
    return list;
}
} // namespace

TqbBarControl* qbFocusedBarControl(TqbBarManager* manager) {
    for (const auto& [m, bar] : FocusedBars()) {
        if (m == manager) {
            return bar;
        }
    }
    return nullptr;
}

void qbSetFocusedBarControl(TqbBarManager* manager, TqbBarControl* barControl) {
    auto& list = FocusedBars();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& entry) {
                                  return entry.first == manager || entry.second == barControl;
                              }),
               list.end());
    if (manager != nullptr && barControl != nullptr) {
        list.emplace_back(manager, barControl);
    }
}

// ---------------------------------------------------------------------------
// The window

void TqbBarControl::CreateParams(TCreateParams& params) {
    TCustomqbBarControl::CreateParams(params);
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.ExStyle = 0;
    if (GetDockingStyle() != dsNone) {
        params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        TqbDockControl* dock = FDockControl;
        if (dock == nullptr && FBar != nullptr && FBar->GetBars() != nullptr) {
            dock = FBar->GetBars()->GetDockControl(GetDockingStyle());
        }
        params.WndParent = dock != nullptr ? dock->GetHandle() : nullptr;
    } else {
        params.Style =
            WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_SYSMENU | WS_THICKFRAME;
        TCustomForm* form = ManagerForm(GetBarManager());
        params.WndParent = form != nullptr ? form->GetHandle() : nullptr;
    }
    params.WinClassName = "TqbBarControl";
}

void TqbBarControl::CreateWnd() {
    HWND kept = GetDockingStyle() != dsNone ? FDockedHandle : FFloatingHandle;
    if (FMoving && InternallyLocked() && kept != nullptr && IsWindow(kept)) {
        // A drag keeps both windows: take up the one of the placement.
        SetWindowHandle(kept);
    } else {
        TCustomqbBarControl::CreateWnd();
    }
    if (HandleAllocated() && FBar != nullptr) {
        SetWindowTextA(GetWindowHandle(), FBar->GetCaption().c_str());
        SendMessageA(GetWindowHandle(), WM_NCACTIVATE, TRUE, 0);
    }
}

void TqbBarControl::FrameChanged() {
    if (HandleAllocated()) {
        SetWindowPos(GetWindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

void TqbBarControl::RebuildBar() {
    FrameChanged();
    RepaintBar();
}

void TqbBarControl::CaptionChanged() {
    if (HandleAllocated() && FBar != nullptr) {
        SetWindowTextA(GetWindowHandle(), FBar->GetCaption().c_str());
        SendMessageA(GetWindowHandle(), WM_NCPAINT, 1, 0);
    }
}

void TqbBarControl::BarManagerStyleChanged() {
    UpdateControlStyle();
    if (FBar == nullptr) {
        return;
    }
    if (GetDockingStyle() != dsNone) {
        RebuildBar();
    } else if (FBar->GetVisible()) {
        TqbBar* bar = FBar;
        bar->SetVisible(false);
        bar->SetVisible(true);
    }
}

void TqbBarControl::Repaint() {
    if (FBar != nullptr && FBar->GetLockUpdate()) {
        return;
    }
    TCustomqbBarControl::Repaint();
}

void TqbBarControl::SetFont() {
    if (FBar != nullptr) {
        TCustomqbBarControl::GetFont()->Assign(FBar->GetFont());
    }
}

HFONT TqbBarControl::GetEditFontHandle() {
    if (FBar != nullptr && FBar->GetUseOwnFont() && FBar->GetFontHandle() != nullptr) {
        return FBar->GetFontHandle();
    }
    return TCustomqbBarControl::GetEditFontHandle();
}

HBRUSH TqbBarControl::GetToolbarBrush() {
    if (GetFlatLook() && FBar != nullptr && (FBar->GetIsMainMenu() || FBar->IsStatusBar())) {
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    return TCustomqbBarControl::GetToolbarBrush();
}

void TqbBarControl::SetDockingStyle(TqbBarDockingStyle style) {
    if (style != GetDockingStyle()) {
        FTruncated = false;
    }
    TCustomqbBarControl::SetDockingStyle(style);
}

bool TqbBarControl::CanCustomizing() {
    return TCustomqbBarControl::CanCustomizing() ||
           (FBar != nullptr && FBar->GetAllowCustomizing());
}

bool TqbBarControl::CanAlignControls() {
    return !MultiLine();
}

bool TqbBarControl::CanCallInheritedNCCalcSize() {
    return !(GetDockingStyle() == dsNone && GetFlatLook());
}

bool TqbBarControl::CanFinishMouseTracking(LRESULT hitTest) {
    return TCustomqbBarControl::CanFinishMouseTracking(hitTest) && FCloseButtonState != msSelected;
}

void TqbBarControl::CalcDrawingConsts() {
    TCustomqbBarControl::CalcDrawingConsts();
    FMDIButtonWidth = GetSystemMetrics(SM_CXMENUSIZE) - 2;
    FMDIButtonHeight = GetSystemMetrics(SM_CYMENUSIZE) - 4;
}

// ---------------------------------------------------------------------------
// The drag state and the placement

void TqbBarControl::SetMoving(bool value) {
    if (value == FMoving || FBar == nullptr || FBar->GetBars() == nullptr) {
        return;
    }
    TqbBars* bars = FBar->GetBars();
    const TqbLifeToken self(this);
    SetNoShadowRegion(true);
    try {
        FMoving = value;
        bars->SetMovingBarControl(value ? this : nullptr);
        if (value) {
            // The item controls go with the window they were made for (those
            // with windows of their own too) and come again with RepaintBar
            // below, in the window in use.
            InternalLock lock(this);
            const TqbBarDockingStyle barStyle = GetDockingStyle();
            TqbDockControl* barDock = FDockControl;
            if (barStyle == dsNone) {
                FFloatingHandle = GetWindowHandle();
                TCustomqbBarControl::SetDockingStyle(dsLeft);
                FDockControl = bars->GetDockControl(dsLeft);
            } else {
                FDockedHandle = GetWindowHandle();
                TCustomqbBarControl::SetDockingStyle(dsNone);
                FDockControl = nullptr;
            }
            DestroyControls();
            SetWindowHandle(nullptr);
            // No window of this placement yet: CreateWnd makes one.
            CreateHandle();
            (barStyle == dsNone ? FDockedHandle : FFloatingHandle) = GetWindowHandle();
            SetWindowHandle(nullptr);
            TCustomqbBarControl::SetDockingStyle(barStyle);
            FDockControl = barDock;
            // Both exist now: CreateWnd takes up the one of the placement.
            CreateHandle();
            if (barStyle == dsNone && FDockedHandle != nullptr) {
                ::SetParent(FDockedHandle, nullptr);
            }
            SetWindowPos(FFloatingHandle, HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        } else {
            if (FFloatingHandle != nullptr && IsWindow(FFloatingHandle)) {
                SetWindowPos(FFloatingHandle, HWND_NOTOPMOST, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            HWND unused = GetDockingStyle() == dsNone ? FDockedHandle : FFloatingHandle;
            FDockedHandle = FFloatingHandle = nullptr;
            // Forgotten by the control when it was swapped out, it has its
            // class procedure back: it goes without telling the control.
            if (unused != nullptr && unused != GetWindowHandle() && IsWindow(unused)) {
                DestroyWindow(unused);
            }
            SavePos();
        }
        if (self.Alive() && HandleAllocated()) {
            Perform(WM_SIZE, 0, 0);
            RepaintBar();
        }
        // The controls made while moving have no editors: they get them in
        // the window that stays.
        if (!value && self.Alive() && GetItemLinks() != nullptr) {
            for (int i = 0; i < GetItemLinks()->GetCount(); ++i) {
                auto* control =
                    dynamic_cast<TqbBarWinControl*>(GetItemLinks()->GetItem(i)->GetControl());
                if (control != nullptr && control->GetHandle() == nullptr) {
                    control->CreateWindowHandle();
                }
            }
        }
    } catch (...) {
        if (self.Alive()) {
            SetNoShadowRegion(false);
        }
        throw;
    }
    if (self.Alive()) {
        SetNoShadowRegion(false);
    }
}

void TqbBarControl::ChangeStyleWinTo(TqbBarDockingStyle style, TqbDockControl* dock) {
    if (FBar == nullptr || FBar->GetBars() == nullptr || FDestroying) {
        return;
    }
    if (FMoving) {
        FDockControl =
            dock != nullptr || style == dsNone ? dock : FBar->GetBars()->GetDockControl(style);
        SetDockingStyle(style);
        SetWindowHandle(nullptr);
        {
            InternalLock lock(this);
            CreateHandle();
        }
        if (style != dsNone) {
            TqbDockControl* site = dock != nullptr ? dock : FBar->GetBars()->GetDockControl(style);
            if (site != nullptr && FDockedHandle != nullptr) {
                ::SetParent(FDockedHandle, site->GetHandle());
            }
        } else if (FDockedHandle != nullptr) {
            ::SetParent(FDockedHandle, nullptr);
        }
        RepaintBar();
        return;
    }
    {
        InternalLock lock(this);
        if (HandleAllocated()) {
            DestroyHandle();
        }
        FDockControl = dock != nullptr
                           ? dock
                           : (style != dsNone ? FBar->GetBars()->GetDockControl(style) : nullptr);
        SetDockingStyle(style);
        HandleNeeded();
    }
    FrameChanged();
}

namespace {

struct DockPlace {
    int row = 0;
    int col = 0;
};

// The row and column of the dock that hold the bar control; 0 and 0 when
// none does.
DockPlace PlaceInDock(const TqbDockControl& dock, const TqbBarControl* control) {
    for (int r = 0; r < dock.GetRowCount(); ++r) {
        TqbDockRow* row = dock.GetRow(r);
        for (int c = 0; c < row->GetColCount(); ++c) {
            if (row->GetCol(c)->GetBarControl() == control) {
                return DockPlace{r, c};
            }
        }
    }
    return DockPlace{};
}

} // namespace

int TqbBarControl::GetRow() {
    if (FBar == nullptr || FDockControl == nullptr || GetDockingStyle() == dsNone) {
        return 0;
    }
    return PlaceInDock(*FDockControl, this).row;
}

int TqbBarControl::GetCol() {
    if (FBar == nullptr || FDockControl == nullptr || GetDockingStyle() == dsNone) {
        return 0;
    }
    return PlaceInDock(*FDockControl, this).col;
}

TqbDockCol* TqbBarControl::GetDockCol() {
    TqbDockControl* dock = FDockControl;
    if (FBar == nullptr || dock == nullptr || GetDockingStyle() == dsNone) {
        return nullptr;
    }
    for (int r = 0; r < dock->GetRowCount(); ++r) {
        TqbDockRow* row = dock->GetRow(r);
        for (int c = 0; c < row->GetColCount(); ++c) {
            if (row->GetCol(c)->GetBarControl() == this) {
                return row->GetCol(c);
            }
        }
    }
    return nullptr;
}

void TqbBarControl::SavePos() {
    TqbBarManager* manager = GetBarManager();
    if (FBar == nullptr || !FBar->GetVisible() || FMoving || manager == nullptr ||
        manager->GetIsDestroying() || !HandleAllocated()) {
        return;
    }
    if (GetDockingStyle() != dsNone) {
        FBar->SetDockedDockingStyle(GetDockingStyle());
        FBar->SetDockedDockControl(FDockControl != nullptr && !FDockControl->GetMain()
                                       ? dynamic_cast<TqbBarDockControl*>(FDockControl)
                                       : nullptr);
        FBar->SetRow(GetRow());
        if (TqbDockCol* col = GetDockCol()) {
            FBar->SetOneOnRow(col->GetRow()->GetColCount() == 1);
            FBar->SetDockedLeft(GetLeft());
            FBar->SetDockedTop(GetTop());
        }
    } else {
        RECT w{};
        ::GetWindowRect(GetWindowHandle(), &w);
        RECT c{};
        ::GetClientRect(GetWindowHandle(), &c);
        FBar->SetFloatLeft(w.Left);
        FBar->SetFloatTop(w.Top);
        FBar->SetFloatClientWidth(c.Right - c.Left);
        FBar->SetFloatClientHeight(c.Bottom - c.Top);
    }
}

// ---------------------------------------------------------------------------
// Keyboard mode

void TqbBarControl::BarGetFocus(TqbBarItemControl* item) {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr) {
        return;
    }
    const TqbLifeToken self(this);
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowAtScreenPoint(cursor);
    if (under != nullptr && under != GetWindowHandle()) {
        if (auto* other = dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(under))) {
            StopMouseLeaveTracking(other->GetWindowHandle());
        }
    }
    if (!self.Alive()) {
        return;
    }
    TCustomForm* form = ManagerForm(manager);
    if (form != nullptr) {
        form->SendCancelMode(this);
    }
    if (!self.Alive()) {
        return;
    }
    FPrevFocus = GetFocus();
    if (!GetIsCustomizing() && form != nullptr && form->HandleAllocated()) {
        SetWindowPos(form->GetHandle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    TqbBarItemControl* selected = item;
    if (selected == nullptr && GetItemLinks() != nullptr) {
        for (TqbBarItemLink* link = GetItemLinks()->Next(nullptr); link != nullptr;) {
            if (link->GetControl() != nullptr && link->GetControl()->CanCustomize()) {
                selected = link->GetControl();
                break;
            }
            TqbBarItemLink* next = GetItemLinks()->Next(link);
            if (next == GetItemLinks()->First()) {
                break;
            }
            link = next;
        }
    }
    SetKeySelectedItem(selected);
    if (!self.Alive()) {
        return;
    }
    SetIsActive(true);
    if (self.Alive()) {
        qbSetFocusedBarControl(manager, this);
    }
}

void TqbBarControl::BarLostFocus() {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr || qbFocusedBarControl(manager) != this) {
        return;
    }
    const TqbLifeToken self(this);
    qbSetFocusedBarControl(manager, nullptr);
    SetKeySelectedItem(nullptr);
    if (!self.Alive()) {
        return;
    }
    SetIsActive(false);
    if (!self.Alive()) {
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowAtScreenPoint(cursor);
    if (under != nullptr) {
        if (auto* other = dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(under))) {
            other->ResetLastMousePos();
            POINT client = cursor;
            ::ScreenToClient(under, &client);
            PostMessageA(under, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
        }
    }
    TCustomForm* form = ManagerForm(manager);
    if (form != nullptr && Application->GetActive() && form->GetActive() && FPrevFocus != nullptr &&
        IsWindowVisible(FPrevFocus)) {
        ::SetFocus(FPrevFocus);
    }
}

void TqbBarControl::HideAll() {
    const TqbLifeToken self(this);
    BarLostFocus();
    if (self.Alive()) {
        TCustomqbBarControl::HideAll();
    }
}

void TqbBarControl::SetIsActive(bool value) {
    if (!value) {
        const TqbLifeToken self(this);
        if (GetIsCustomizing()) {
            ClearSelectedItem();
        }
        if (GetIsActive()) {
            auto* button = dynamic_cast<TqbBarButtonControl*>(GetSelectedItem());
            if (button != nullptr && button->GetDroppedDown()) {
                button->ControlInactivate(true);
                if (!self.Alive()) {
                    return;
                }
            }
        }
        if (FMenuTracking) {
            FMenuTracking = false;
        }
        if (!GetIsCustomizing()) {
            BarLostFocus();
            if (!self.Alive()) {
                return;
            }
        }
    }
    TCustomqbBarControl::SetIsActive(value);
}

void TqbBarControl::SetKeySelectedItem(TqbBarItemControl* control) {
    TqbBarItemControl* before = GetSelectedItem();
    const TqbLifeToken self(this);
    TCustomqbBarControl::SetKeySelectedItem(control);
    if (!self.Alive() || GetSelectedItem() == before || control == nullptr ||
        control != GetSelectedItem() || control->GetActive() || GetIsCustomizing()) {
        return;
    }
    // A sub-item drops its menu when the bar is in menu mode.
    if (dynamic_cast<TqbBarSubItemControl*>(control) != nullptr) {
        control->ControlClick(false);
    } else {
        control->ControlActivate(true);
    }
}

void TqbBarControl::WMKeyDown(TMessage& m) {
    const TqbLifeToken self(this);
    const WORD key = static_cast<WORD>(m.WParam);
    TqbBarItemControl* selected = GetSelectedItem();
    const bool wants = selected != nullptr && selected->GetEnabled() && selected->WantsKey(key);
    if (!wants && (key == VK_RETURN || key == VK_UP || key == VK_DOWN || key == VK_ESCAPE) &&
        ActiveBarControl() != nullptr) {
        // These keys are the toolbar's own; the common window would take
        // Return as a click of its own.
        if (key == VK_ESCAPE) {
            m.WParam = 0;
            HideAll();
            return;
        }
        // A sub-item enters menu mode and opens on all three.
        const bool subItem = dynamic_cast<TqbBarSubItemControl*>(selected) != nullptr;
        if (!FMenuTracking && subItem && selected->GetEnabled()) {
            FMenuTracking = true;
        }
        if (selected != nullptr && (subItem || key == VK_RETURN)) {
            selected->Click(false);
        }
        return;
    }
    TCustomqbBarControl::Dispatch(m);
    (void)self;
}

// ---------------------------------------------------------------------------
// Rebuilding

void TqbBarControl::RepaintBar() {
    if (FDestroying || FBar == nullptr || FBar->GetLockUpdate() || !HandleAllocated()) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    TqbBarItemLink* remembered = nullptr;
    if (GetIsCustomizing() && manager != nullptr) {
        TqbBarItemControl* selection = manager->GetSelectedItem();
        if (selection != nullptr && selection->GetParent() == this) {
            remembered = selection->GetItemLink();
            manager->SetSelectedItem(nullptr);
        }
        ClearSelectedItem();
    }
    DestroyControls();
    CreateControls();
    if (remembered != nullptr && remembered->GetControl() != nullptr) {
        SetKeySelectedItem(remembered->GetControl());
    }
    if (GetDockingStyle() != dsNone) {
        if (FDockControl != nullptr && !FMoving) {
            FDockControl->UpdateDock();
        }
    } else {
        RECT c{};
        ::GetClientRect(GetWindowHandle(), &c);
        const TSize size = GetSizeForWidth(dsNone, c.Right - c.Left);
        SetBarClientSize(size.cx, size.cy);
    }
    CalcControlsPositions();
    Invalidate();
}

void TqbBarControl::SetBarClientSize(int width, int height) {
    RECT c{};
    ::GetClientRect(GetWindowHandle(), &c);
    if (c.Right - c.Left == width && c.Bottom - c.Top == height) {
        return;
    }
    RECT w{};
    ::GetWindowRect(GetWindowHandle(), &w);
    SetWindowPos(GetWindowHandle(), nullptr, 0, 0, w.Right - w.Left + width - (c.Right - c.Left),
                 w.Bottom - w.Top + height - (c.Bottom - c.Top),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------
// Messages

void TqbBarControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_SETFOCUS:
        return;
    case WM_CANCELMODE:
        if (Tracked().tracking) {
            ReleaseCapture();
            Tracked().tracking = false;
            qbBarSetMDIButtonPressed(false);
            RepaintBar();
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (FHitTest == 2) {
            TqbBarManager* manager = GetBarManager();
            if (manager == nullptr || !manager->GetIsDesigning()) {
                DockByDoubleClick();
            }
            return;
        }
        break;
    default:
        break;
    }
    TCustomqbBarControl::WndProc(m);
}

void TqbBarControl::DockByDoubleClick() {
    TqbBarManager* manager = GetBarManager();
    if (FBar == nullptr || FBar->GetBars() == nullptr || manager == nullptr) {
        return;
    }
    TqbBar* bar = FBar;
    TqbBars* bars = bar->GetBars();
    TqbBarDockingStyle style = dsNone;
    TqbDockControl* dock = nullptr;
    const bool everDocked = bar->GetWasDocked();
    if (GetDockingStyle() == dsNone) {
        if (everDocked) {
            style = bar->GetDockedDockingStyle();
            dock = bar->GetDockedDockControl();
            if (dock == nullptr) {
                dock = bars->GetDockControl(style);
            }
        } else {
            style = dsTop;
            dock = bars->GetDockControl(dsTop);
        }
    }
    if (!manager->DoDocking(bar, style, dock)) {
        return;
    }
    bar->SetVisible(false);
    if (style == dsNone) {
        bar->SetDockingStyle(dsNone);
    } else {
        bar->ChangeDockingStyle(style, dynamic_cast<TqbBarDockControl*>(dock));
        if (!everDocked && dock != nullptr) {
            bar->SetOneOnRow(true);
            bar->SetRow(dock->GetRowCount());
        }
    }
    bar->SetVisible(true);
}

void TqbBarControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE:
        m.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
        return;
    case WM_KEYDOWN:
        WMKeyDown(m);
        return;
    case WM_LBUTTONDOWN:
        WMLButtonDown(m);
        return;
    case WM_LBUTTONUP:
        WMLButtonUp(m);
        return;
    case WM_LBUTTONDBLCLK: {
        const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        const TqbLifeToken self(this);
        CheckMarkState(point);
        if (self.Alive()) {
            TCustomqbBarControl::Dispatch(m);
        }
        return;
    }
    case WM_MOUSEMOVE:
        WMMouseMove(m);
        return;
    case WM_RBUTTONDOWN: {
        if (GetCapture() != nullptr) {
            ReleaseCapture();
        }
        const TqbLifeToken self(this);
        if (GetIsCustomizing() && GetIsActive()) {
            SetIsActive(false);
            if (!self.Alive()) {
                return;
            }
        }
        TCustomqbBarControl::Dispatch(m);
        TqbBarManager* manager = GetBarManager();
        if (self.Alive() && manager != nullptr && !manager->GetIsCustomizing() &&
            HandleAllocated()) {
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            ::ClientToScreen(GetWindowHandle(), &p);
            ShowToolbarsPopup(manager, TPoint(p.x, p.y));
        }
        return;
    }
    case WM_MOUSEACTIVATE: {
        TCustomqbBarControl::Dispatch(m);
        if (GetDockingStyle() == dsNone && !GetIsActive() && HandleAllocated()) {
            SetWindowPos(GetWindowHandle(), HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return;
    }
    case WM_MOUSELEAVE:
        if (!GetIsActive()) {
            TCustomqbBarControl::Dispatch(m);
            SetCloseButtonState(msNone);
        } else if (auto* button = dynamic_cast<TqbBarButtonControl*>(GetSelectedItem())) {
            button->Repaint();
        }
        return;
    case WM_CAPTURECHANGED:
        TCustomqbBarControl::Dispatch(m);
        if (FEditSizing) {
            FEditSizing = false;
            if (FNewEditWidth > 0) {
                DrawEditSizingFrame(FNewEditWidth);
            }
            if (TqbBarItemControl* selected = GetSelectedItem()) {
                selected->Repaint();
            }
        }
        FNewEditWidth = 0;
        return;
    case WM_SETCURSOR:
        WMSetCursor(m);
        return;
    case WM_NCCALCSIZE:
        WMNCCalcSize(m);
        return;
    case WM_NCHITTEST:
        WMNCHitTest(m);
        return;
    case WM_NCPAINT:
        WMNCPaint(m);
        return;
    case WM_NCLBUTTONDOWN:
        WMNCLButtonDown(m);
        return;
    case WM_DESTROY:
        WMDestroy(m);
        return;
    case WM_SIZE:
        if (!FDestroying) {
            TCustomqbBarControl::Dispatch(m);
        }
        return;
    case WM_WINDOWPOSCHANGED:
        WMWindowPosChanged(m);
        return;
    case WM_SIZING:
        WMSizing(m);
        return;
    case WM_GETMINMAXINFO:
        WMGetMinMaxInfo(m);
        return;
    case WM_WINDOWPOSCHANGING:
        WMWindowPosChanging(m);
        return;
    case WM_TIMER:
        if (m.WParam == 1 && FMoreButtonsHintTimer != 0) {
            POINT p{};
            GetCursorPos(&p);
            const RECT mark = MarkRectNC();
            RECT w{};
            ::GetWindowRect(GetWindowHandle(), &w);
            const POINT inWindow{p.x - w.Left, p.y - w.Top};
            if (!(IsWindowVisible(GetWindowHandle()) && mark.Contains(inWindow))) {
                FinishMoreButtonsHintTimer();
            }
            return;
        }
        break;
    case CM_FONTCHANGED:
        CMFontChanged(m);
        return;
    default:
        break;
    }
    TCustomqbBarControl::Dispatch(m);
}

void TqbBarControl::WMWindowPosChanged(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    if (FBar != nullptr && !InternallyLocked() && !FDestroying && !FMoving) {
        const TqbLifeToken self(this);
        FBar->ChangeDockingStyle(GetDockingStyle(), dynamic_cast<TqbBarDockControl*>(FDockControl));
        if (self.Alive()) {
            SavePos();
        }
    }
}

void TqbBarControl::WMDestroy(TMessage& m) {
    FinishMoreButtonsHintTimer();
    TCustomqbBarControl::Dispatch(m);
    TqbBarManager* manager = GetBarManager();
    // The form's own window going (its destructor under way makes it no
    // form any more) takes the bars with it; nothing is hidden then.
    auto* owner = manager != nullptr ? dynamic_cast<TWinControl*>(manager->GetOwner()) : nullptr;
    if (FBar == nullptr || owner == nullptr || dynamic_cast<TCustomForm*>(owner) == nullptr ||
        owner->ComponentState.Contains(csDestroying) ||
        owner->ControlState.Contains(csDestroyingHandle) || InternallyLocked() || FMoving ||
        FDestroying || manager->GetIsDestroying()) {
        return;
    }
    // The window went with its dock site's: the bar hides, and the site
    // shows it again when its window is made anew.
    TqbBar* bar = FBar;
    if (std::vector<TqbBar*>* list = manager->GetBarsToShowAgain()) {
        if (std::find(list->begin(), list->end(), bar) == list->end()) {
            list->push_back(bar);
        }
    }
    // The window is going anyway: forgotten, so that the control that the
    // bar frees now leaves it alone. Nothing touches this object after.
    SetWindowHandle(nullptr);
    bar->SetVisible(false);
}

void TqbBarControl::CMFontChanged(TMessage& m) {
    if (IsRotatedWindow()) {
        if (!FFontRotating) {
            FFontRotating = true;
            LOGFONTA lf{};
            GetObjectA(TCustomqbBarControl::GetFont()->GetHandle(), sizeof(lf), &lf);
            lf.lfEscapement = -900;
            lf.lfOrientation = -900;
            lf.lfOutPrecision = qbOutTrueTypeOnly;
            GetCanvas()->GetFont()->SetHandle(CreateFontIndirectA(&lf));
            FFontRotating = false;
        }
    } else {
        GetCanvas()->GetFont()->Assign(TCustomqbBarControl::GetFont());
    }
    CalcDrawingConsts();
    if (!InternallyLocked()) {
        SetMouseSelectedItem(nullptr);
        RepaintBar();
    }
    TCustomqbBarControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// Mouse

bool TqbBarControl::NotHandleMouseMove(TPoint screenPoint) {
    if (TCustomqbBarControl::NotHandleMouseMove(screenPoint)) {
        return true;
    }
    if (GetDockingStyle() == dsNone) {
        return false;
    }
    TCustomForm* form = ManagerForm(GetBarManager());
    if (form == nullptr) {
        return false;
    }
    if (form->GetFormStyle() == fsMDIForm) {
        return !Application->GetActive();
    }
    if (form->GetActive()) {
        return false;
    }
    HWND active = GetActiveWindow();
    auto* bar = dynamic_cast<TqbBarControl*>(TWinControl::FindControl(active));
    return bar == nullptr || bar->GetBarManager() != GetBarManager();
}

void TqbBarControl::WMLButtonDown(TMessage& m) {
    if (GetIgnoreMouseClick()) {
        return;
    }
    const TqbLifeToken self(this);
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    TqbBarManager* manager = GetBarManager();
    const bool designing = manager != nullptr && manager->GetIsDesigning();
    TqbBarItemControl* item = ItemAtPos(point);
    auto* editor = dynamic_cast<TqbBarWinControl*>(item);
    const bool typing =
        editor != nullptr && editor->GetHandle() != nullptr && GetFocus() == editor->GetHandle();
    if (item != nullptr && ((item->GetEnabled() && item->WantMouse()) || designing)) {
        if (GetIsCustomizing()) {
            if (!GetIsActive()) {
                BarGetFocus(item);
            }
        } else if (GetIsActive() && (item != GetSelectedItem() || (editor != nullptr && !typing))) {
            FMenuTracking = false;
            SetKeySelectedItem(item);
        } else if (GetIsActive() && editor != nullptr) {
            // The editor has the press itself; one on the caption reaches it
            // at its own coordinates.
            RECT field{};
            ::GetWindowRect(editor->GetHandle(), &field);
            POINT p{point.x, point.y};
            ::ClientToScreen(GetWindowHandle(), &p);
            if (!field.Contains(p)) {
                ::ScreenToClient(editor->GetHandle(), &p);
                SendMessageA(editor->GetHandle(), WM_LBUTTONDOWN, m.WParam, MAKELPARAM(p.x, p.y));
            }
            return;
        } else if (!GetIsActive() ||
                   (dynamic_cast<TqbBarButtonControl*>(item) == nullptr && FMenuTracking)) {
            if (GetIsActive()) {
                BarLostFocus();
            } else {
                BarGetFocus(item);
            }
        }
        if (!self.Alive()) {
            return;
        }
        if (GetIsActive() && !item->IsWindowControl()) {
            FMenuTracking = true;
        }
    } else if (item == nullptr) {
        SetIsActive(false);
        if (!self.Alive()) {
            return;
        }
    }
    if (FEditSizing) {
        SetCapture(GetWindowHandle());
        return;
    }
    TCustomqbBarControl::Dispatch(m);
    if (!self.Alive() || !IsBarControlAlive(this)) {
        return;
    }
    if (MDIButtonsOnBar() && !GetIsCustomizing()) {
        const bool real = RealMDIButtonsOnBar();
        for (int b = real ? 0 : 2; b < 3; ++b) {
            const auto button = static_cast<TqbBarMDIButton>(b);
            if (real && !MDIButtonEnabled(button, qbMenuGrayed | qbMenuDisabled)) {
                continue;
            }
            const RECT r = RectMDI(button);
            if (r.Contains(point)) {
                Tracked() = {true, true, button};
                qbBarSetMDIButtonPressed(true);
                DrawMDIButton(button, true);
                SetCapture(GetWindowHandle());
                return;
            }
        }
    }
    if (FHitTest == 2) {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT w{};
        ::GetWindowRect(GetWindowHandle(), &w);
        FDragOffsetX = cursor.x - w.Left;
        FDragWidth = w.Right - w.Left;
        FDragOffsetY = cursor.y - w.Top;
        FDragHeight = w.Bottom - w.Top;
        if (FBar != nullptr && FBar->GetBars() != nullptr) {
            FBar->GetBars()->Moving(this);
        }
        return;
    }
    CheckMarkState(point);
    if (!self.Alive() || GetIsCustomizing()) {
        return;
    }
    RECT client{};
    ::GetClientRect(GetWindowHandle(), &client);
    if (!client.Contains(point)) {
        POINT screen = point;
        ::ClientToScreen(GetWindowHandle(), &screen);
        SendMessageA(GetWindowHandle(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(FHitTest),
                     MAKELPARAM(screen.x, screen.y));
    }
}

void TqbBarControl::WMLButtonUp(TMessage& m) {
    if (GetIgnoreMouseClick()) {
        SetIgnoreMouseClick(false);
        return;
    }
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    if (FEditSizing) {
        // A press and release without a move leaves the width alone.
        auto* edit = dynamic_cast<TqbBarEditControl*>(GetSelectedItem());
        TqbBarItemLink* link = edit != nullptr ? edit->GetItemLink() : nullptr;
        const int width = FNewEditWidth;
        if (width > 0) {
            DrawEditSizingFrame(width);
        }
        FNewEditWidth = 0;
        ReleaseCapture();
        if (link != nullptr && width > 0 && width != link->GetWidth()) {
            link->SetUserWidth(width);
        } else if (edit != nullptr && GetSelectedItem() == edit) {
            edit->Repaint();
        }
        return;
    }
    const TqbLifeToken self(this);
    if (MDIButtonsOnBar() && Tracked().tracking) {
        const TqbBarMDIButton tracked = Tracked().button;
        ReleaseCapture();
        Tracked().tracking = false;
        qbBarSetMDIButtonPressed(false);
        const bool real = RealMDIButtonsOnBar();
        for (int b = real ? 0 : 2; b < 3; ++b) {
            const auto button = static_cast<TqbBarMDIButton>(b);
            const RECT r = RectMDI(button);
            if (!r.Contains(point)) {
                continue;
            }
            RepaintBar();
            TqbBarManager* manager = GetBarManager();
            if (button != tracked || manager == nullptr) {
                break;
            }
            if (real) {
                // The maximised child's own command, as its caption
                // button would give it.
                if (HWND child = manager->ActiveMDIChild()) {
                    SendMessageA(child, WM_SYSCOMMAND, qbMDIButtonCommand(button), 0);
                }
            } else if (manager->OnCloseButtonClick) {
                manager->OnCloseButtonClick(manager);
            }
            break;
        }
        if (!self.Alive()) {
            return;
        }
    }
    TCustomqbBarControl::Dispatch(m);
}

// Customising: the cursor on an edge of the selected edit item arms its
// width sizing.
void TqbBarControl::WMSetCursor(TMessage& m) {
    if (GetCapture() == nullptr) {
        FEditSizing = false;
    }
    auto* edit = dynamic_cast<TqbBarEditControl*>(GetSelectedItem());
    if (!FEditSizing && GetIsCustomizing() && edit != nullptr) {
        POINT p{};
        GetCursorPos(&p);
        ::ScreenToClient(GetWindowHandle(), &p);
        const TRect r = GetItemRect(edit);
        if (p.y >= r.Top && p.y < r.Bottom) {
            if (p.x >= r.Left && p.x < r.Left + 7) {
                FEditSizing = true;
                FEditSizingRight = false;
            } else if (p.x >= r.Right - 7 && p.x < r.Right) {
                FEditSizing = true;
                FEditSizingRight = true;
            }
        }
    }
    if (FEditSizing) {
        ::SetCursor(Screen->Cursors[crqbBarEditSizingCursor]);
        m.Result = 1;
        return;
    }
    TCustomqbBarControl::Dispatch(m);
}

// The frame of the sized edit item at a width, inverted on the screen:
// drawing it twice erases it.
void TqbBarControl::DrawEditSizingFrame(int width) {
    auto* edit = dynamic_cast<TqbBarEditControl*>(GetSelectedItem());
    if (edit == nullptr || !HandleAllocated()) {
        return;
    }
    const TRect item = GetItemRect(edit);
    const int whole = width + edit->GetCaptionWidth();
    POINT a{FEditSizingRight ? item.Left : item.Right - whole, item.Top};
    ::ClientToScreen(GetWindowHandle(), &a);
    const int h = item.Bottom - item.Top;
    HDC dc = GetDC(nullptr);
    PatBlt(dc, a.x, a.y, whole, 2, DSTINVERT);
    PatBlt(dc, a.x, a.y + h - 2, whole, 2, DSTINVERT);
    PatBlt(dc, a.x, a.y + 2, 2, h - 4, DSTINVERT);
    PatBlt(dc, a.x + whole - 2, a.y + 2, 2, h - 4, DSTINVERT);
    ReleaseDC(nullptr, dc);
}

void TqbBarControl::WMMouseMove(TMessage& m) {
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    if (GetIsCustomizing() && FEditSizing && GetCapture() == GetWindowHandle()) {
        if (auto* edit = dynamic_cast<TqbBarEditControl*>(GetSelectedItem())) {
            const TRect r = GetItemRect(edit);
            int width = FEditSizingRight ? point.x - r.Left : r.Right - point.x;
            width -= edit->GetCaptionWidth();
            CheckEditWidth(width);
            if (width != FNewEditWidth) {
                if (FNewEditWidth < 1) {
                    edit->Repaint();
                } else {
                    DrawEditSizingFrame(FNewEditWidth);
                }
                FNewEditWidth = width;
                DrawEditSizingFrame(width);
            }
        }
    }
    if (Tracked().tracking) {
        const bool inside = static_cast<RECT>(RectMDI(Tracked().button)).Contains(point);
        if (inside != Tracked().inside) {
            Tracked().inside = inside;
            DrawMDIButton(Tracked().button, inside);
        }
        return;
    }
    const TqbLifeToken self(this);
    TqbBarManager* manager = GetBarManager();
    POINT screen = point;
    ::ClientToScreen(GetWindowHandle(), &screen);
    bool resetMark = false;
    if (!NotHandleMouseMove(TPoint(screen.x, screen.y)) && ActiveBarControl() == nullptr &&
        manager != nullptr) {
        if (manager->GetStyle() != bmsStandard && MarkExists() && GetMarkState() != msPressed) {
            if (static_cast<RECT>(MarkRect()).Contains(point)) {
                SetMarkState(msSelected);
            } else {
                resetMark = true;
            }
        }
        if (!self.Alive()) {
            return;
        }
        if (GetDockingStyle() == dsNone && FBar != nullptr && FBar->CanClose() &&
            manager->GetStyle() == bmsFlat) {
            if (!static_cast<RECT>(CloseButtonRect()).Contains(point)) {
                SetCloseButtonState(msNone);
            } else {
                if (!IsMouseLeaveTracked(GetWindowHandle())) {
                    StartMouseLeaveTracking(GetWindowHandle());
                }
                SetCloseButtonState(msSelected);
            }
        }
    }
    TCustomqbBarControl::Dispatch(m);
    if (self.Alive() && resetMark && GetMarkState() == msSelected) {
        SetMarkState(msNone);
    }
}
