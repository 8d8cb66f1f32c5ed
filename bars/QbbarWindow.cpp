// The common bar window: the item controls of one link collection, the
// selection by mouse and keyboard, mouse tracking over the controls,
// accelerators, the flat shadow, and the chain of active bar windows.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Every bar window of this unit, so that one that goes leaves no other
// pointing at it as parent, child or previous active window.
std::vector<TCustomqbBarControl*>& AllBars() {
    // Built on first use, so a bar window created early in the program finds the list ready. The
    // constructor adds to it and the destructor removes from it; the list does not own the
    // windows.
    static std::vector<TCustomqbBarControl*> list;
    return list;
}

// Thickness in pixels of the strips at the right and bottom edges. The non-client size, the shadow
// painting, the window region and GetWindowRect all use it and must agree.
const int kShadow = 2;

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TCustomqbBarControl::TCustomqbBarControl(TComponent* owner) : TCustomControl(owner) {
    // Life tracking begins before anything else and ends as the destructor's last step, so tokens
    // can watch the window throughout.
    qbLifeBegin(this);
    RegisterBarControl(this);
    AllBars().push_back(this);
    // The window takes the mouse capture itself, for a pressed control or an armed drag, so the
    // automatic capture is turned off.
    ControlStyle >> csCaptureMouse;
    UpdateControlStyle();
    SetColor(clBtnFace);
    SetVisible(false);
    SetBounds(100, 100, 50, 30);
}

// Deactivation comes first, while links, parent and previous window can still be reached. Only
// then are the controls destroyed, the links released and the other windows' pointers to this one
// cleared.
TCustomqbBarControl::~TCustomqbBarControl() {
    if (IsToolbarWindow()) {
        HideAll();
    } else {
        SetIsActive(false);
    }
    destroying_ = true;
    TqbBarManager* manager = GetBarManager();
    // The manager's selection is cleared only if it is this window's control; a selection that
    // belongs to another bar stays.
    if (manager != nullptr && selectedItem_ != nullptr &&
        manager->GetSelectedItem() == selectedItem_) {
        manager->SetSelectedItem(nullptr);
    }
    if (HandleAllocated()) {
        // Painting stays locked for the rest of the destructor, so destroying controls does not
        // draw on a window that is going away.
        lockPainting_ = true;
        DestroyControls();
    }
    if (itemLinks_ != nullptr) {
        // The collection may meanwhile have been given to another window, so the back pointer is
        // cleared only if it still points here.
        if (itemLinks_->GetBarControl() == this) {
            itemLinks_->SetBarControl(nullptr);
        }
        itemLinks_ = nullptr;
    }
    // The head of the active chain passes to the previous window, provided that one is still
    // alive; otherwise the chain becomes empty.
    if (ActiveBarControl() == this) {
        SetActiveBarControl(prevActive_ != nullptr && IsBarControlAlive(prevActive_) ? prevActive_
                                                                                     : nullptr);
    }
    auto& all = AllBars();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // These are plain pointers without ownership. Any left pointing here would dangle once the
    // destructor returns.
    for (TCustomqbBarControl* other : all) {
        if (other->prevActive_ == this) {
            other->prevActive_ = nullptr;
        }
        if (other->parentBar_ == this) {
            other->parentBar_ = nullptr;
        }
        if (other->childBar_ == this) {
            other->childBar_ = nullptr;
        }
    }
    UnregisterBarControl(this);
    qbLifeEnd(this);
}

// The manager is the window's component owner. With any other owner the result is null, which
// callers have to allow for.
TqbBarManager* TCustomqbBarControl::GetBarManager() const {
    return dynamic_cast<TqbBarManager*>(GetOwner());
}

// Drops a press held by this control, so later mouse messages do not reach it. The pointer is
// cleared before the capture is released, because the release itself sends WM_CAPTURECHANGED to
// the window.
void TCustomqbBarControl::ForgetControl(TqbBarItemControl* control) {
    if (pressedControl_ == control) {
        pressedControl_ = nullptr;
        mouseOverPressed_ = false;
        if (HandleAllocated() && GetCapture() == GetWindowHandle()) {
            ReleaseCapture();
        }
    }
}

// ---------------------------------------------------------------------------
// Queries

TqbBarItemControl* TCustomqbBarControl::ItemAtPos(TPoint point) {
    // While customising, no item is hit unless CanCustomizing agrees, which at this level means
    // that the manager is designing.
    if (GetIsCustomizing() && !CanCustomizing()) {
        return nullptr;
    }
    if (itemLinks_ == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < itemLinks_->GetVisibleItemCount(); ++i) {
        TqbBarItemLink* link = itemLinks_->GetVisibleItem(i);
        RECT r = link->GetItemRect();
        // The first visible link whose rectangle holds the point decides. If its control is
        // missing or cannot be selected the answer is null, and later links are not tried.
        if (r.Contains(point)) {
            TqbBarItemControl* control = link->GetControl();
            return control != nullptr && control->CanSelect() ? control : nullptr;
        }
    }
    return nullptr;
}

// Finds the control a dragged item would land next to. The item's region decides the hit, outside
// tells that the point lies beyond the full item rectangle, and before tells on which side of the
// control the drop falls.
TqbBarItemControl* TCustomqbBarControl::ItemAtPosEx(TPoint point, bool& outside, bool& vertical,
                                                    bool& before) {
    outside = false;
    before = false;
    vertical = IsMenuWindow() || IsVerticalWindow();
    if (itemLinks_ == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < itemLinks_->GetVisibleItemCount(); ++i) {
        TqbBarItemControl* control = itemLinks_->GetVisibleItem(i)->GetControl();
        if (control == nullptr || !control->CanCustomize()) {
            continue;
        }
        HRGN region = GetItemRegion(control);
        const bool inside = PtInRegion(region, point.x, point.y) != 0;
        // GetItemRegion makes a new region on each call, so it is deleted here before either way
        // out of the loop step.
        DeleteObject(region);
        if (!inside) {
            continue;
        }
        TRect r = GetFullItemRect(control);
        RECT full = r;
        outside = !full.Contains(point);
        if (outside) {
            // A point above the item switches to comparing top and bottom, even on a horizontal
            // bar.
            if (point.y < r.Top) {
                vertical = true;
            }
            r = GetItemRect(control);
        }
        // The nearer edge wins. With edges at 10 and 50, x = 25 gives 15 < 25, so before; x = 30
        // gives 20 < 20, which is false, so the exact middle counts as after.
        before =
            vertical ? point.y - r.Top < r.Bottom - point.y : point.x - r.Left < r.Right - point.x;
        return control;
    }
    return nullptr;
}

// The control is only compared by address and not dereferenced, so the question can be asked about
// a pointer whose object may be gone.
bool TCustomqbBarControl::ItemExists(TqbBarItemControl* control) {
    if (itemLinks_ == nullptr || control == nullptr) {
        return false;
    }
    for (int i = 0; i < itemLinks_->GetCount(); ++i) {
        if (itemLinks_->GetItem(i)->GetControl() == control) {
            return true;
        }
    }
    return false;
}

// A control without a link has no place on the bar and gets an empty rectangle, which contains no
// point.
TRect TCustomqbBarControl::GetItemRect(TqbBarItemControl* control) {
    if (control == nullptr || control->GetItemLink() == nullptr) {
        return TRect(0, 0, 0, 0);
    }
    return control->GetItemLink()->GetItemRect();
}

// The caller owns the returned region and must delete it.
HRGN TCustomqbBarControl::GetItemRegion(TqbBarItemControl* control) {
    const TRect r = GetItemRectEx(control);
    return CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
}

// Gives screen coordinates once there is a handle, and the stored bounds before that. The shadow
// is left out: a shadowed window of 100 by 40 is reported as 98 by 38.
TRect TCustomqbBarControl::GetWindowRect() {
    RECT r{};
    if (HandleAllocated()) {
        ::GetWindowRect(GetHandle(), &r);
    } else {
        r = GetBoundsRect();
    }
    if (HasShadow()) {
        r.Right -= kShadow;
        r.Bottom -= kShadow;
    }
    return r;
}

// Only an undocked bar of a flat manager has a shadow. A true result also guarantees that the
// manager is not null, which the shadow painting relies on.
bool TCustomqbBarControl::HasShadow() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat() && dockingStyle_ == dsNone;
}

// Climbs from the given window through its parents. A window counts as its own child, and null
// gives false.
bool TCustomqbBarControl::IsChildBar(TCustomqbBarControl* window) {
    for (TCustomqbBarControl* bar = window; bar != nullptr; bar = bar->parentBar_) {
        if (bar == this) {
            return true;
        }
    }
    return false;
}

// No member is read after KeyDown, since handling the key may free the window. The caller checks
// with its own token.
bool TCustomqbBarControl::SelectedItemWantsKey(WORD key) {
    if (selectedItem_ != nullptr && selectedItem_->GetEnabled() && selectedItem_->WantsKey(key)) {
        selectedItem_->KeyDown(key);
        return true;
    }
    return false;
}

// True only when this very window lies under the cursor; a child window such as an editor in front
// of it makes the answer false.
bool TCustomqbBarControl::WantMouse() {
    POINT p{};
    GetCursorPos(&p);
    return HandleAllocated() && WindowAtScreenPoint(p) == GetHandle();
}

// Double clicks are on for managers of a style other than bmsStandard, and off while customising.
// Call it again after the manager's style or mode changes, as Customizing does.
void TCustomqbBarControl::UpdateControlStyle() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetStyle() != bmsStandard && !GetIsCustomizing()) {
        ControlStyle << csDoubleClicks;
    } else {
        ControlStyle >> csDoubleClicks;
    }
}

bool TCustomqbBarControl::CanCustomizing() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetIsDesigning();
}

bool TCustomqbBarControl::GetIsCustomizing() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetIsCustomizing();
}

HFONT TCustomqbBarControl::GetEditFontHandle() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr ? manager->GetEditFontHandle() : nullptr;
}

// The brush is borrowed in both cases: it belongs to the manager or to the system, so callers must
// not delete it. The same holds for the brushes of the next three methods where they come from
// those two sources.
HBRUSH TCustomqbBarControl::GetToolbarBrush() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetFlat()) {
        return manager->GetFlatToolbarsBrush();
    }
    return GetSysColorBrush(COLOR_BTNFACE);
}

HBRUSH TCustomqbBarControl::GetToolbarDownedBrush() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetFlat()) {
        return manager->GetFlatToolbarsDownedBrush();
    }
    return PatternBrush();
}

HBRUSH TCustomqbBarControl::GetToolbarDownedSelBrush() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetFlat()) {
        return manager->GetFlatToolbarsDownedSelBrush();
    }
    return GetSysColorBrush(COLOR_BTNFACE);
}

HBRUSH TCustomqbBarControl::GetToolbarSelBrush() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetFlat()) {
        return manager->GetFlatToolbarsSelBrush();
    }
    return GetSysColorBrush(COLOR_HIGHLIGHT);
}

// Windows can send a mouse move although the pointer stands still, for instance when a window
// appears beneath it. Comparing screen positions keeps such a message from overriding a selection
// made by key.
bool TCustomqbBarControl::NotHandleMouseMove(TPoint screenPoint) {
    return GetIsCustomizing() ||
           (screenPoint.x == lastMousePos_.x && screenPoint.y == lastMousePos_.y);
}

void TCustomqbBarControl::SetDockingStyle(TqbBarDockingStyle style) {
    if (dockingStyle_ != style) {
        dockingStyle_ = style;
        Perform(CM_FONTCHANGED, 0, 0);
    }
}

// This level draws nothing; it picks the background brush for the drawing done in subclasses.
void TCustomqbBarControl::PaintItem(TqbBarItemControl*) {
    bkBrush_ = GetToolbarBrush();
}

void TCustomqbBarControl::PaintSelectedItem(TqbBarItemControl* previous) {
    if (lockPainting_) {
        return;
    }
    // The selection may have moved because the previous control is being destroyed, so neither a
    // dying control nor one with a dying item is painted.
    if (previous != nullptr && !previous->IsDestroying()) {
        TqbBarItem* item = previous->GetItem();
        if (item != nullptr && !item->GetIsDestroying()) {
            PaintItem(previous);
        }
    }
    if (selectedItem_ != nullptr) {
        PaintItem(selectedItem_);
    }
}

// Draws the customising frame, and only for one control: the dragged link's while a drag is on,
// otherwise this window's selected control if the manager has the same one selected.
void TCustomqbBarControl::DrawSelectedItem(TqbBarItemControl* control) {
    TqbBarManager* manager = GetBarManager();
    if (control == nullptr || manager == nullptr || !GetIsCustomizing() || !HandleAllocated()) {
        return;
    }
    TqbBarItemControl* framed = nullptr;
    if (manager->GetDragging()) {
        TqbBarItemLink* dragged = manager->GetDraggingItemLink();
        framed = dragged != nullptr ? dragged->GetControl() : nullptr;
    } else if (selectedItem_ == manager->GetSelectedItem()) {
        framed = selectedItem_;
    }
    if (control != framed) {
        return;
    }
    TRect r = GetItemRect(control);
    HDC dc = GetCanvas()->GetHandle();
    if (IsMenuWindow() && dynamic_cast<TqbBarSubItemControl*>(control) != nullptr) {
        // An open sub-menu's row is drawn over by its selection: inverted
        // lines stay visible on any colour.
        --r.Right;
        // A rectangle's right and bottom edges lie one pixel past its area, while Polyline draws
        // on the points it is given. An item from 0 to 20 therefore gets its last line at 19.
        --r.Bottom;
        const int oldRop = SetROP2(dc, R2_NOT);
        // Two nested outlines make the frame two pixels thick, like the pair of FrameRect calls
        // below.
        for (int inset = 0; inset < 2; ++inset) {
            const POINT p[5] = {{r.Left + inset, r.Top + inset},
                                {r.Right - inset, r.Top + inset},
                                {r.Right - inset, r.Bottom - inset},
                                {r.Left + inset, r.Bottom - inset},
                                {r.Left + inset, r.Top + inset}};
            Polyline(dc, p, 5);
        }
        // The raster mode belongs to the canvas's device context, so it is put back for the
        // drawing that follows.
        SetROP2(dc, oldRop);
        return;
    }
    HBRUSH brush = GetSysColorBrush(COLOR_WINDOWTEXT);
    RECT outer = r;
    FrameRect(dc, &outer, brush);
    RECT inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    FrameRect(dc, &inner, brush);
}

// Works out the sizes the item controls are laid out with, so it must run again after the bar font
// or the edit font changes.
void TCustomqbBarControl::CalcDrawingConsts() {
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(GetFont());
    textHeight_ = canvas->TextHeight("0") + 6;
    // A fifth of the text height, but at least 4. Text 13 high gives 19, and 19 / 5 = 3 is raised
    // to 4; text 20 high gives 26, and so 5.
    textSize_ = std::max(4, textHeight_ / 5);
    HFONT editFont = GetEditFontHandle();
    // The edit font is measured in a device context of the window, which needs a handle. Without
    // the handle or the font, the bar font's figures stand in.
    if (editFont != nullptr && HandleAllocated()) {
        HDC dc = GetDC(GetHandle());
        HGDIOBJ old = SelectObject(dc, editFont);
        SIZE size{};
        GetTextExtentPoint32A(dc, "0", 1, &size);
        // The old font goes back before the context is released, so the edit font does not stay
        // selected in it.
        SelectObject(dc, old);
        ReleaseDC(GetHandle(), dc);
        TqbBarManager* manager = GetBarManager();
        // A digit 13 high gives an edit height of 19, or 20 in flat style.
        editHeight_ = size.cy + 6 + (manager != nullptr && manager->GetFlat() ? 1 : 0);
        // Two digit widths less one pixel: a digit 6 wide gives 11.
        editTextSize_ = 2 * size.cx - 1;
    } else {
        editHeight_ = textHeight_;
        editTextSize_ = 2 * canvas->TextWidth("0") - 1;
    }
}

// Covers the links that can be visible, which may be more than those shown now, so the visibility
// lists must be up to date before the call.
void TCustomqbBarControl::CreateControls() {
    if (itemLinks_ == nullptr) {
        return;
    }
    for (int i = 0; i < itemLinks_->GetCanVisibleItemCount(); ++i) {
        itemLinks_->GetCanVisibleItem(i)->CreateControl();
    }
}

void TCustomqbBarControl::DestroyControls() {
    if (itemLinks_ == nullptr) {
        return;
    }
    // The earlier lock is restored rather than simply cleared, because the destructor calls this
    // with painting already locked and needs it to stay so.
    const bool locked = lockPainting_;
    lockPainting_ = true;
    // Goes through the whole collection, not just the links that can be visible, so a link that
    // has since dropped out of that list also loses its control.
    for (int i = 0; i < itemLinks_->GetCount(); ++i) {
        itemLinks_->GetItem(i)->DestroyControl();
    }
    lockPainting_ = locked;
}

// Tells the controls while the window handle still exists, so they can let go of whatever depends
// on it.
void TCustomqbBarControl::BeforeDestroyHandle() {
    if (itemLinks_ == nullptr) {
        return;
    }
    for (int i = 0; i < itemLinks_->GetCanVisibleItemCount(); ++i) {
        if (TqbBarItemControl* control = itemLinks_->GetCanVisibleItem(i)->GetControl()) {
            control->BeforeDestroyParentHandle();
        }
    }
}

// Deactivates this window and then climbs to its parents, so calling it on the innermost menu
// closes the whole chain. Deactivation may free this window, so the parent pointer is read only if
// the window survived.
void TCustomqbBarControl::HideAll() {
    const TqbLifeToken self(this);
    SetIsActive(false);
    if (self.Alive() && parentBar_ != nullptr && IsBarControlAlive(parentBar_)) {
        parentBar_->HideAll();
    }
}

// ---------------------------------------------------------------------------
// Window handle

void TCustomqbBarControl::CreateWindowHandle(const TCreateParams& params) {
    // The handle is made first, so the controls are created when the window they sit on exists.
    TCustomControl::CreateWindowHandle(params);
    CreateControls();
}

void TCustomqbBarControl::CreateWnd() {
    // The font and the measurements follow the handle, since measuring the edit font needs the
    // window's device context.
    TCustomControl::CreateWnd();
    SetFont();
    CalcDrawingConsts();
}

// The order matters: the controls are warned while the handle is valid, then destroyed, and only
// then does the window itself go.
void TCustomqbBarControl::DestroyWindowHandle() {
    if (HandleAllocated()) {
        BeforeDestroyHandle();
    }
    DestroyControls();
    TCustomControl::DestroyWindowHandle();
}

// ---------------------------------------------------------------------------
// Activation and selection

void TCustomqbBarControl::SetIsActive(bool value) {
    TqbBarManager* manager = GetBarManager();
    const TqbLifeToken self(this);
    if (manager != nullptr) {
        // The hint is taken down even when the active state does not change, as this comes before
        // the comparison. It can run foreign code, hence the check that follows.
        manager->HintActivate(false);
        if (!self.Alive()) {
            return;
        }
    }
    if (isActive_ == value) {
        return;
    }
    isActive_ = value;
    if (value) {
        // The first window of a new chain sets whether menus start expanded: yes while
        // customising, no otherwise. Windows opened after it leave the setting alone.
        if (ActiveBarControl() == nullptr) {
            qbBarMenusExpanded() = GetIsCustomizing();
        }
        // The previous window is remembered, which makes the active windows a stack. If B opens
        // over A, B keeps A, and closing B makes A the head again.
        prevActive_ = ActiveBarControl();
        SetActiveBarControl(this);
        if (!GetIsCustomizing() && itemLinks_ != nullptr) {
            itemLinks_->InitiateActions();
        }
    } else {
        // While customising, the selection is dropped without calling the control. In normal use
        // it goes through SetKeySelectedItem, which closes an active control and may free this
        // window.
        if (GetIsCustomizing()) {
            selectedItem_ = nullptr;
        } else {
            SetKeySelectedItem(nullptr);
            if (!self.Alive()) {
                return;
            }
        }
        // Only the head of the chain hands over. A window further down goes inactive without
        // disturbing the one on top.
        if (ActiveBarControl() == this) {
            SetActiveBarControl(prevActive_);
        }
        TCustomqbBarControl* head = ActiveBarControl();
        // The window that became head may itself have been freed or deactivated meanwhile. The
        // chain is then emptied, so no dead head is left to block the mouse.
        if (head != nullptr && (!IsBarControlAlive(head) || !head->isActive_)) {
            SetActiveBarControl(nullptr);
        }
    }
}

// Both the key and the mouse selection end here. It changes the selection, tells the manager,
// repaints and sets the hint, but does not activate or deactivate controls; the two callers do
// that around it.
void TCustomqbBarControl::SetSelectedItem(TqbBarItemControl* control) {
    if (selectedItem_ == control) {
        return;
    }
    const TqbLifeToken self(this);
    // An open quick-customisation window that is not in use closes when the
    // selection moves to another toolbar: its close timer looks.
    if (control != nullptr) {
        TqbBarQuickControl* quick = qbBarQuickControl();
        if (quick != nullptr && quick != this && !quick->GetIsActive()) {
            StartQuickCloseTimer();
        }
    }
    TqbBarItemControl* previous = selectedItem_;
    // Set before the manager is told and anything is painted, so code that runs from there already
    // sees the new selection.
    selectedItem_ = control;
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr) {
        if (GetIsCustomizing()) {
            manager->SetSelectedItem(control);
            if (!self.Alive()) {
                return;
            }
        } else {
            manager->SetSelectedItem(control);
        }
    }
    PaintSelectedItem(previous);
    POINT p{};
    GetCursorPos(&p);
    // Remembering the pointer's position makes a mouse move reported at the same spot count as no
    // movement, so it cannot undo this selection.
    lastMousePos_ = TPoint(p.x, p.y);
    if (selectedItem_ == nullptr) {
        ::SetCursor(Screen->Cursors[crDefault]);
    }
    if (manager != nullptr && (selectedItem_ != nullptr || IsMenuWindow() || markState_ == 0)) {
        manager->HintActivate(true);
        if (!self.Alive()) {
            return;
        }
    }
    // Stays empty when nothing is selected, or when the control is disabled and the manager shows
    // no hints for such items. Setting the empty text then clears the hint of the previous item.
    AnsiString hint;
    if (selectedItem_ != nullptr &&
        (selectedItem_->GetEnabled() ||
         (manager != nullptr && manager->GetShowHintForDisabledItems()))) {
        hint = GetLongHint(selectedItem_->GetHint());
    }
    SetHint(hint);
}

// Closes the old control if it is active and marks the new one as not chosen by mouse. Unlike the
// mouse version, it does not activate the new control.
void TCustomqbBarControl::SetKeySelectedItem(TqbBarItemControl* control) {
    if (control == selectedItem_) {
        return;
    }
    const TqbLifeToken self(this);
    if (selectedItem_ != nullptr && selectedItem_->GetActive()) {
        selectedItem_->ControlInactivate(true);
    }
    if (!self.Alive()) {
        return;
    }
    if (control != nullptr) {
        control->SetMouseSelected(false);
    }
    SetSelectedItem(control);
}

void TCustomqbBarControl::SetMouseSelectedItem(TqbBarItemControl* control) {
    if (!HandleAllocated() || control == selectedItem_) {
        return;
    }
    // While the focus is inside this bar and an editor is selected, moving the mouse does not take
    // the selection away from the typing user.
    if (selectedItem_ != nullptr && selectedItem_->IsWindowControl() &&
        IsChildWindowOf(GetFocus(), GetHandle())) {
        return;
    }
    const TqbLifeToken self(this);
    if (selectedItem_ != nullptr && selectedItem_->GetActive()) {
        selectedItem_->ControlInactivate(false);
        if (!self.Alive()) {
            return;
        }
    }
    if (control != nullptr) {
        control->SetMouseSelected(true);
    }
    SetSelectedItem(control);
    // The member is read again instead of using the parameter, since the calls made while
    // selecting can change the selection.
    if (self.Alive() && selectedItem_ != nullptr) {
        selectedItem_->ControlActivate(false);
    }
}

void TCustomqbBarControl::DblClickOnItem(TqbBarItemControl* control) {
    if (control == nullptr) {
        return;
    }
    // While designing, a double click opens the item for editing.
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetIsDesigning()) {
        if (qbBarDesigner != nullptr && control->GetItem() != nullptr) {
            qbBarDesigner->ShowDefaultEventHandler(control->GetItem());
        }
        return;
    }
    control->DblClick();
}

// Climbs from the head of the active chain through parent windows, not through previously active
// ones. A window that is neither the head nor one of its ancestors is outside the chain.
bool TCustomqbBarControl::InActiveChain() {
    for (TCustomqbBarControl* bar = ActiveBarControl(); bar != nullptr; bar = bar->parentBar_) {
        if (bar == this) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Messages

void TCustomqbBarControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    // Edit controls ask their parent for colours. The brush returned is a system one, so nobody
    // has to free it.
    case WM_CTLCOLOREDIT:
        SetTextColor(reinterpret_cast<HDC>(m.WParam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(reinterpret_cast<HDC>(m.WParam), GetSysColor(COLOR_WINDOW));
        m.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        return;
    case WM_KILLFOCUS:
        // A null WParam means that no window receives the focus from this one, as when the user
        // switches to another program, and the open bars then close. A move of focus to another
        // window takes the normal path.
        if (m.WParam == 0) {
            const TqbLifeToken self(this);
            TCustomControl::WndProc(m);
            if (self.Alive()) {
                HideAll();
            }
            return;
        }
        break;
    case WM_SETFOCUS:
        // A bar window keeps no focus of its own: it goes back to the
        // customising form while that is open, else to the manager's form.
        if (selectedItem_ == nullptr || !selectedItem_->IsWindowControl()) {
            TqbBarCustomizingForm* customizing = qbBarCustomizingForm();
            if (GetIsCustomizing() && customizing != nullptr && customizing->HandleAllocated() &&
                HandleAllocated()) {
                // Raised above the form for the moment the focus moves, so
                // that the form does not cover it.
                const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
                SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, flags);
                ::SetFocus(customizing->GetHandle());
                SetWindowPos(GetHandle(), HWND_NOTOPMOST, 0, 0, 0, 0, flags);
                return;
            }
            TqbBarManager* manager = GetBarManager();
            auto* form =
                manager != nullptr ? dynamic_cast<TCustomForm*>(manager->GetOwner()) : nullptr;
            if (form != nullptr && form->GetVisible() && form->HandleAllocated()) {
                ::SetFocus(form->GetHandle());
            } else if (HandleAllocated()) {
                ::SetFocus(GetWindow(GetHandle(), GW_HWNDNEXT));
            }
            return;
        }
        break;
    case WM_NCACTIVATE:
        // A bar window always draws as active.
        m.WParam = 1;
        break;
    default:
        break;
    }
    // While a bar is active, mouse messages for bars outside its chain are dropped, so an open
    // menu keeps the other bars from reacting.
    if (((m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSEWHEEL) ||
         (m.Msg >= WM_NCMOUSEMOVE && m.Msg <= WM_NCMBUTTONDBLCLK)) &&
        ActiveBarControl() != nullptr && !InActiveChain()) {
        return;
    }
    TCustomControl::WndProc(m);
}

void TCustomqbBarControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
        WMKeyDown(m);
        return;
    case WM_SYSKEYDOWN:
        WMKeyDown(m);
        return;
    case WM_LBUTTONDOWN:
        WMLButtonDown(m);
        return;
    case WM_LBUTTONUP:
        WMLButtonUp(m);
        return;
    case WM_LBUTTONDBLCLK:
        WMLButtonDblClk(m);
        return;
    case WM_MOUSEMOVE:
        WMMouseMove(m);
        return;
    case WM_MOUSELEAVE:
        WMMouseLeave(m);
        return;
    case WM_CAPTURECHANGED:
        // The one place that resets the press and the armed drag when the capture ends. Other
        // methods just release the capture and rely on this, so they must first copy any of this
        // state they still need.
        TCustomControl::Dispatch(m);
        if (dragPending_) {
            // The armed drag is given up: nothing is carried.
            if (TqbBarManager* manager = GetBarManager()) {
                manager->SetDraggingItem(nullptr, nullptr);
            }
        }
        dragPending_ = false;
        pressedControl_ = nullptr;
        mouseOverPressed_ = false;
        return;
    case WM_RBUTTONDOWN: {
        const TqbLifeToken self(this);
        TCustomControl::Dispatch(m);
        if (self.Alive() && GetIsCustomizing()) {
            CustomizingRightClick(TPoint(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)));
        }
        return;
    }
    case WM_MOUSEACTIVATE:
        // A click does not activate the bar, so the form the user works in stays active.
        m.Result = MA_NOACTIVATE;
        return;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(m.WParam) == GetWindowHandle() && m.LParamLo() == HTCLIENT) {
            ::SetCursor(Screen->Cursors[GetCursor()]);
            m.Result = 1;
            return;
        }
        break;
    case WM_NCCALCSIZE:
        WMNCCalcSize(m);
        return;
    case WM_NCPAINT:
        WMNCPaint(m);
        return;
    case WM_SIZE:
        WMSize(m);
        return;
    case WM_NCHITTEST: {
        TCustomControl::Dispatch(m);
        // The hit test result is kept aside and written back, so ending the tracking cannot alter
        // the answer given to the system.
        if (CanFinishMouseTracking(m.Result)) {
            const LRESULT result = m.Result;
            StopMouseLeaveTracking(GetHandle());
            m.Result = result;
        }
        return;
    }
    case WM_DESTROY:
        StopMouseLeaveTracking(GetWindowHandle());
        markState_ = 0;
        BeforeDestroyHandle();
        break;
    case WM_ERASEBKGND:
        // Only a bar without items is filled here. Otherwise the background is left to the
        // painting, and the result of 1 stops the default erasing that would flicker under it.
        if (itemLinks_ == nullptr || itemLinks_->GetCanVisibleItemCount() == 0) {
            RECT r{};
            ::GetClientRect(GetHandle(), &r);
            FillRect(reinterpret_cast<HDC>(m.WParam), &r, GetToolbarBrush());
        }
        m.Result = 1;
        return;
    case WM_REPAINTBAR:
        RepaintBar();
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
    // An edit's change notice goes to its parent window. If nothing here handled it, it is sent
    // back to the edit whose handle LParam carries, so the edit's own code can react.
    if (m.Msg == WM_COMMAND && m.Result == 0 && HIWORD(m.WParam) == EN_CHANGE && m.LParam != 0) {
        SendMessageA(reinterpret_cast<HWND>(m.LParam), WM_COMMAND, m.WParam, m.LParam);
    }
}

// A null link, as when there is nothing to move to, leaves the selection alone. Moving by Tab also
// clicks a window control, so its editor starts editing at once, while the arrow keys merely
// select it.
void TCustomqbBarControl::SelectByKey(TqbBarItemLink* link, bool tab) {
    if (link == nullptr) {
        return;
    }
    TqbBarItemControl* control = link->GetControl();
    const TqbLifeToken self(this);
    SetKeySelectedItem(control);
    if (self.Alive() && tab && control != nullptr && control->IsWindowControl()) {
        control->Click(false);
    }
}

void TCustomqbBarControl::WMKeyDown(TMessage& m) {
    const TqbLifeToken self(this);
    // Cleared for each key and set only if the selected control used it, so code that runs after
    // this method can tell whether the key is spent.
    keyTakenBySelected_ = false;
    TCustomControl::Dispatch(m);
    if (!self.Alive() || ActiveBarControl() == nullptr || itemLinks_ == nullptr) {
        return;
    }
    WORD key = static_cast<WORD>(m.WParam);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // The selected control has the first claim on a key, ahead of all navigation below.
    if (SelectedItemWantsKey(key)) {
        if (self.Alive()) {
            keyTakenBySelected_ = true;
        }
        return;
    }
    bool tab = false;
    if (key == VK_TAB) {
        tab = true;
        // Tab becomes Right and Shift+Tab becomes Left, and the flag remembers that it was a Tab.
        // In menus this also takes Tab past the test below that leaves the real arrow keys to the
        // menu window.
        key = shift ? VK_LEFT : VK_RIGHT;
    } else if (IsMenuWindow()) {
        // The menu window handles Left, Right, Return and Escape itself.
        if (key == VK_LEFT || key == VK_RIGHT || key == VK_RETURN || key == VK_ESCAPE) {
            return;
        }
        if (key == VK_UP) {
            // A menu runs downwards, so Up and Down take the places of Left and Right, and one
            // pair of cases below serves both directions.
            key = VK_LEFT;
        } else if (key == VK_DOWN) {
            key = VK_RIGHT;
        }
    }
    TqbBarItemLink* selected = selectedItem_ != nullptr ? selectedItem_->GetItemLink() : nullptr;
    switch (key) {
    case VK_END:
        SelectByKey(itemLinks_->Last(), false);
        return;
    case VK_HOME:
        SelectByKey(itemLinks_->First(), false);
        return;
    case VK_LEFT:
        // With nothing selected, Left and Right both start at the first item.
        SelectByKey(selected != nullptr ? itemLinks_->Prev(selected) : itemLinks_->First(), tab);
        return;
    case VK_RIGHT:
        SelectByKey(selected != nullptr ? itemLinks_->Next(selected) : itemLinks_->First(), tab);
        return;
    case VK_RETURN:
        // The subclasses' execution of the selected control.
        if (selectedItem_ != nullptr && selectedItem_->GetEnabled()) {
            selectedItem_->Click(false);
        }
        return;
    case VK_ESCAPE:
        HideAll();
        return;
    default:
        break;
    }
    // Windows gives the digit and letter keys the codes of their characters, so these ranges cover
    // exactly those keys. Numeric keypad digits have codes of their own and are not matched.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        const TShiftState state = KeyDataToShiftState(m.LParam);
        // The search starts from the selected link, so pressing the same letter again moves on to
        // the next item that shares it.
        TqbBarItemLink* found = itemLinks_->FindItemWithAccel(key, state, selected);
        if (found == nullptr || found->GetItem() == nullptr || !found->GetItem()->GetEnabled()) {
            return;
        }
        // Searching on from the match until it turns up again shows whether another item has the
        // same key. It stops early at one that is not currently shown, that is, whose visible
        // index is -1.
        bool unique = true;
        bool hiddenMet = false;
        for (TqbBarItemLink* next = itemLinks_->FindItemWithAccel(key, state, found);
             next != nullptr && next != found;
             next = itemLinks_->FindItemWithAccel(key, state, next)) {
            unique = false;
            if (next->GetVisibleIndex() == -1) {
                hiddenMet = true;
                break;
            }
        }
        TqbBarManager* manager = GetBarManager();
        if (IsMenuWindow() && manager != nullptr && manager->GetStyle() != bmsStandard) {
            const bool foundHidden = found->GetVisibleIndex() == -1;
            // The menu's mark state changes when the key is shared and a hidden item is among the
            // further matches, or when the sole match is hidden and its control is not destroyed
            // on click.
            if ((!unique && hiddenMet) ||
                (unique && foundHidden && found->GetControl() != nullptr &&
                 !found->GetControl()->IsDestroyOnClick())) {
                SetMarkState(2);
                if (!self.Alive()) {
                    return;
                }
            }
        }
        SelectByKey(found, false);
        // A sole match is executed by sending Return, while a shared key only selects, leaving the
        // user to choose. If A and C share a letter and A is selected, the key selects C without
        // running it.
        if (self.Alive() && unique) {
            SendMessageA(GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
        }
        return;
    }
    TqbBarManager* manager = GetBarManager();
    if (key == VK_MENU || (key == VK_F10 && manager != nullptr && manager->GetUseF10ForMenu())) {
        // With the key code zeroed, handlers that look at this message afterwards no longer see
        // Alt or F10 and do not act on it again.
        m.WParam = 0;
        HideAll();
    }
}

// A press, release or double click on a window control's item reaches its
// editor, unless the point lies in the editor itself (which had it).
void TCustomqbBarControl::ForwardToEditor(TqbBarWinControl* control, const TMessage& m,
                                          TPoint point) {
    // An editor without a window, or a bar without one, has nothing to forward.
    const HWND editor = control->GetHandle();
    if (editor == nullptr || !HandleAllocated()) {
        return;
    }
    RECT field{};
    ::GetWindowRect(editor, &field);
    POINT p{point.x, point.y};
    ::ClientToScreen(GetHandle(), &p);
    if (IsWindowVisible(editor) && field.Contains(p)) {
        return;
    }
    ::ScreenToClient(editor, &p);
    // The point goes from bar to screen to editor coordinates and may turn negative. With the bar
    // at (100, 100) and the editor at (120, 100), the point (5, 3) becomes (105, 103) and then
    // (-15, 3).
    SendMessageA(editor, m.Msg, m.WParam, MAKELPARAM(p.x, p.y));
}

void TCustomqbBarControl::WMLButtonDown(TMessage& m) {
    // The flag is left set here and cleared by the release, so a press and its release are
    // swallowed as a pair.
    if (ignoreMouseClick_ || itemLinks_ == nullptr || itemLinks_->GetVisibleItemCount() == 0) {
        return;
    }
    const TqbLifeToken self(this);
    TCustomControl::Dispatch(m);
    if (!self.Alive()) {
        return;
    }
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    const bool inClient = client.Contains(point);
    TqbBarItemControl* control = inClient ? ItemAtPos(point) : nullptr;
    // While customising, a press selects and arms a drag; the item's own click does not run.
    if (GetIsCustomizing()) {
        CustomizingPress(control, inClient, point);
        return;
    }
    if (control == nullptr || !control->GetEnabled() || !control->WantMouse()) {
        return;
    }
    // Selecting or clicking can free the control, the window or both, so each is watched and
    // checked after every such call.
    const TqbLifeToken controlWatch(control);
    SetKeySelectedItem(control);
    if (!self.Alive() || !controlWatch.Alive()) {
        return;
    }
    auto* button = dynamic_cast<TqbBarButtonControl*>(control);
    if (button != nullptr) {
        // The mark is set just around the click, so the button can tell a mouse press from a key
        // press while it handles it.
        button->SetClickedByMouse(true);
    }
    control->ControlClick(true);
    if (!self.Alive() || !controlWatch.Alive()) {
        return;
    }
    if (button != nullptr) {
        button->SetClickedByMouse(false);
    }
    // A window control passes the press on to its editor and takes no capture, which would keep
    // the mouse from that editor.
    if (auto* windowControl = dynamic_cast<TqbBarWinControl*>(control)) {
        ForwardToEditor(windowControl, m, point);
        return;
    }
    if (IsToolbarWindow() && control->NeedCaptureMouse()) {
        // The capture brings the release to this window even when the pointer has left it, so the
        // pressed look can be ended.
        pressedControl_ = control;
        mouseOverPressed_ = true;
        SetCapture(GetHandle());
        control->Repaint();
    }
}

// Customising: a press selects the control under it (a second press on the
// selected one toggles it: a sub-item opens or closes its menu) and arms a
// drag that the mouse starts once it leaves the drag box.
void TCustomqbBarControl::CustomizingPress(TqbBarItemControl* control, bool inClient,
                                           TPoint point) {
    TqbBarManager* manager = GetBarManager();
    // A press on an empty spot inside the window changes nothing. A press outside the client area
    // arrives with a null control and clears the selection further down.
    if (manager == nullptr || (control == nullptr && inClient)) {
        return;
    }
    const TqbLifeToken self(this);
    if (control != nullptr && control == selectedItem_) {
        const TqbLifeToken controlWatch(control);
        if (control->GetActive()) {
            control->ControlInactivate(false);
        } else {
            control->ControlActivate(false);
        }
        if (!self.Alive() || !controlWatch.Alive()) {
            return;
        }
        manager->SetSelectedItem(control);
        control->Repaint();
    }
    const TqbLifeToken controlWatch(control);
    // Returns at once for a control that is already selected, so the toggle above is not undone
    // here.
    SetMouseSelectedItem(control);
    if (!self.Alive() || control == nullptr || !controlWatch.Alive()) {
        return;
    }
    // From here the drag is armed but not started. The manager holds the item and link, and the
    // capture keeps mouse moves coming until the pointer leaves the drag box or the button is
    // released.
    dragPoint_ = point;
    manager->SetDraggingItem(control->GetItem(), control->GetItemLink());
    dragPending_ = true;
    SetCapture(GetHandle());
}

// Customising: the mouse left the drag box around the press, so the armed
// drag of the pressed link starts.
void TCustomqbBarControl::StartCustomizingDrag() {
    TqbBarManager* manager = GetBarManager();
    // Cleared before the capture is released: the WM_CAPTURECHANGED that follows would otherwise
    // take the drag as given up and clear the manager's dragged item.
    dragPending_ = false;
    if (manager == nullptr) {
        return;
    }
    TqbBarItem* item = manager->GetDraggingItem();
    TqbBarItemLink* link = manager->GetDraggingItemLink();
    const TqbLifeToken self(this);
    if (GetCapture() == GetHandle()) {
        ReleaseCapture();
    }
    if (!self.Alive() || item == nullptr) {
        return;
    }
    if (link != nullptr && link->GetControl() != nullptr) {
        // An open menu or editor of the dragged item closes before the drag begins.
        link->GetControl()->ControlInactivate(true);
    }
    manager->DragAndDrop(item, link);
}

// Customising: a right click selects the control under it and opens the
// customizing popup for its link.
void TCustomqbBarControl::CustomizingRightClick(TPoint point) {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr || !HandleAllocated()) {
        return;
    }
    const TqbLifeToken self(this);
    if (selectedItem_ != nullptr && selectedItem_->GetActive()) {
        // Whatever the old selection had open is closed before looking for the item under the
        // pointer.
        selectedItem_->ControlInactivate(true);
        if (!self.Alive()) {
            return;
        }
    }
    TqbBarItemControl* control = ItemAtPos(point);
    if (control == nullptr) {
        // Nothing to edit: no popup for no link.
        return;
    }
    const TqbLifeToken controlWatch(control);
    const bool wasSelected = manager->GetSelectedItem() == control;
    manager->SetSelectedItem(control);
    // The manager may see no change when the control was already its selection, so the repaint is
    // asked for directly.
    if (wasSelected && controlWatch.Alive()) {
        control->Repaint();
    }
    if (!self.Alive() || !controlWatch.Alive()) {
        return;
    }
    SetKeySelectedItem(control);
    if (!self.Alive() || !controlWatch.Alive() || control->GetItemLink() == nullptr) {
        return;
    }
    POINT screen{point.x, point.y};
    ::ClientToScreen(GetHandle(), &screen);
    auto* popup = new TqbBarCustomizingPopup(manager);
    qbBarSetCustomizingPopup(popup);
    // The popup is filled for the link before it is shown, and it appears at the click's position
    // in screen coordinates.
    popup->PrepareForItemLink(control->GetItemLink());
    qbBarShowMenuAt(popup, TPoint(screen.x, screen.y), 0, 0, false);
}

void TCustomqbBarControl::WMLButtonUp(TMessage& m) {
    if (ignoreMouseClick_) {
        // This release belongs to the press that was ignored; the next press counts again.
        ignoreMouseClick_ = false;
        return;
    }
    const TqbLifeToken self(this);
    TCustomControl::Dispatch(m);
    if (!self.Alive()) {
        return;
    }
    // The mouse did not leave the drag box, so this was a plain click. Releasing the capture lets
    // the WM_CAPTURECHANGED handler disarm the drag and clear the manager's dragged item.
    if (dragPending_) {
        ReleaseCapture();
        return;
    }
    // Noted beforehand, because releasing the capture clears the pressed control.
    const bool hadPressed = pressedControl_ != nullptr;
    if (hadPressed) {
        ReleaseCapture();
        if (!self.Alive()) {
            return;
        }
    }
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    // The release counts for an item only inside the client area and while the bar is active. A
    // press that had closed the bar is thus not followed by an item's action.
    if (client.Contains(point) && isActive_) {
        TqbBarItemControl* control = ItemAtPos(point);
        if (control != nullptr && !GetIsCustomizing() && control->WantMouse()) {
            if (control->GetEnabled() && control == selectedItem_) {
                if (auto* windowControl = dynamic_cast<TqbBarWinControl*>(control)) {
                    const TqbLifeToken controlWatch(control);
                    // The editor gets the matching release for the press it was sent, before the
                    // control handles it.
                    ForwardToEditor(windowControl, m, point);
                    if (!self.Alive() || !controlWatch.Alive()) {
                        return;
                    }
                }
                control->ControlUnclick(true);
                if (!self.Alive()) {
                    return;
                }
            } else if (!control->GetEnabled() && !(IsToolbarWindow() && control == selectedItem_)) {
                // A release on a disabled item closes the open bars, unless it is the toolbar's
                // own selected item or the selected button has its drop-down open.
                auto* button = dynamic_cast<TqbBarButtonControl*>(selectedItem_);
                if (button == nullptr || !button->GetDroppedDown()) {
                    HideAll();
                    if (!self.Alive()) {
                        return;
                    }
                }
            }
        }
    }
    // A captured press ends by closing the bars wherever the button was released, even outside the
    // window.
    if (hadPressed && self.Alive()) {
        HideAll();
    }
}

void TCustomqbBarControl::WMLButtonDblClk(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomControl::Dispatch(m);
    if (!self.Alive()) {
        return;
    }
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    if (!client.Contains(point)) {
        return;
    }
    TqbBarItemControl* control = ItemAtPos(point);
    // If the second press falls on another item than the selected one, it is not a double click on
    // either.
    if (control == nullptr || control != selectedItem_) {
        return;
    }
    // Only an editor that is editing takes the second press as a double
    // click; otherwise the press starts the editing as a first one does.
    if (auto* windowControl = dynamic_cast<TqbBarWinControl*>(control);
        windowControl != nullptr && windowControl->GetFocused()) {
        const TqbLifeToken controlWatch(control);
        ForwardToEditor(windowControl, m, point);
        if (!self.Alive() || !controlWatch.Alive()) {
            return;
        }
    }
    if (control->WantsDblClick()) {
        DblClickOnItem(control);
    } else {
        // Controls without a use for double clicks get the second press as a normal one, so quick
        // clicking on a button counts every click.
        TMessage down{WM_LBUTTONDOWN, m.WParam, m.LParam, 0};
        WMLButtonDown(down);
    }
}

void TCustomqbBarControl::WMMouseMove(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomControl::Dispatch(m);
    // Moves are ignored while painting is locked, since a change of selection could not be drawn.
    if (!self.Alive() || lockPainting_) {
        return;
    }
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    if (dragPending_) {
        // The system's drag width spans both sides of the press point, so half of it applies each
        // way. With a width of 4 the limit is 2: a move of 2 pixels does nothing and 3 starts the
        // drag.
        const int halfX = GetSystemMetrics(SM_CXDRAG) / 2;
        const int halfY = GetSystemMetrics(SM_CYDRAG) / 2;
        if (std::abs(point.x - dragPoint_.x) > halfX || std::abs(point.y - dragPoint_.y) > halfY) {
            StartCustomizingDrag();
        }
        return;
    }
    if (pressedControl_ != nullptr) {
        RECT r = GetItemRect(pressedControl_);
        const bool over = r.Contains(point);
        // Repaints just when the pointer crosses the item's edge, so the button pops up outside
        // and sinks again inside without being redrawn on every move.
        if (over != mouseOverPressed_) {
            mouseOverPressed_ = over;
            pressedControl_->Repaint();
        }
    }
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    if (!client.Contains(point)) {
        return;
    }
    POINT screen = point;
    ::ClientToScreen(GetHandle(), &screen);
    // While customising, the method stops here, so hovering does not move the selection; it takes
    // a click.
    if (NotHandleMouseMove(TPoint(screen.x, screen.y))) {
        return;
    }
    lastMousePos_ = TPoint(screen.x, screen.y);
    TqbBarItemControl* control = ItemAtPos(point);
    // The cursor is left alone while another bar is active, which then decides on it.
    if (ActiveBarControl() == nullptr || ActiveBarControl() == this) {
        // The I-beam over an editor's field, unless another editor types.
        auto* windowControl = dynamic_cast<TqbBarWinControl*>(control);
        auto* focused = dynamic_cast<TqbBarWinControl*>(selectedItem_);
        const bool otherTypes = focused != nullptr && focused != windowControl &&
                                focused->GetHandle() != nullptr &&
                                GetFocus() == focused->GetHandle();
        const bool overField =
            windowControl != nullptr &&
            static_cast<RECT>(windowControl->GetWindowRect()).Contains(POINT{point.x, point.y});
        ::SetCursor(Screen->Cursors[overField && !otherTypes ? crIBeam : crDefault]);
    }
    if (selectedItem_ != nullptr && selectedItem_->IsWindowControl() &&
        IsChildWindowOf(GetFocus(), GetHandle())) {
        return;
    }
    // Leave tracking begins with the first move over the window. A selected button already under
    // the pointer is repainted then, because its selection does not change and nothing else would
    // redraw it.
    if (!IsMouseLeaveTracked(GetHandle())) {
        StartMouseLeaveTracking(GetHandle());
        if (auto* button = dynamic_cast<TqbBarButtonControl*>(selectedItem_)) {
            if (button == control) {
                button->Repaint();
            }
        }
    }
    if (control != nullptr && !control->CanSelect()) {
        control = nullptr;
    }
    // An active toolbar keeps its selected item while the pointer crosses gaps between items, and
    // so does a bar with a button held down.
    if (control == nullptr && ((IsToolbarWindow() && isActive_) || pressedControl_ != nullptr)) {
        return;
    }
    // The sub-item whose menu is open stays selected while the mouse is on
    // no item.
    if (control == nullptr && selectedItem_ != nullptr && selectedItem_->IsExpandable() &&
        childBar_ != nullptr) {
        return;
    }
    SetMouseSelectedItem(control);
}

// Leaving the window clears the selection made by hovering. It stays while a child bar is open,
// while customising, or while the selected button has its drop-down open.
void TCustomqbBarControl::WMMouseLeave(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomControl::Dispatch(m);
    if (!self.Alive()) {
        return;
    }
    // Mark state 1 goes back to 0 when the pointer leaves; other states are kept.
    if (markState_ == 1) {
        SetMarkState(0);
        if (!self.Alive()) {
            return;
        }
    }
    auto* button = dynamic_cast<TqbBarButtonControl*>(selectedItem_);
    if (childBar_ == nullptr && !GetIsCustomizing() &&
        (button == nullptr || !button->GetDroppedDown())) {
        SetMouseSelectedItem(nullptr);
    }
}

void TCustomqbBarControl::WMNCCalcSize(TMessage& m) {
    if (CanCallInheritedNCCalcSize()) {
        TCustomControl::Dispatch(m);
    }
    if (HasShadow()) {
        // LParam points to a full parameter block when WParam is nonzero and to a bare rectangle
        // otherwise. In the block, the first rectangle is the one to shrink.
        RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                : reinterpret_cast<RECT*>(m.LParam);
        if (r != nullptr) {
            // Taking the strips off the client area leaves them to WMNCPaint, so item drawing
            // cannot reach the shadow.
            r->Right -= kShadow;
            r->Bottom -= kShadow;
        }
    }
}

void TCustomqbBarControl::WMNCPaint(TMessage& m) {
    (void)m;
    if (!HasShadow()) {
        return;
    }
    RECT w{};
    ::GetWindowRect(GetHandle(), &w);
    const int width = w.Right - w.Left;
    const int height = w.Bottom - w.Top;
    // The window's own context has its origin at the outer corner, so the strips are given from
    // the window's width and height.
    HDC dc = GetWindowDC(GetHandle());
    HBRUSH brush = GetBarManager()->GetShadowBrush();
    // The strips start a shadow's width in from the top and from the left. For a window of 100 by
    // 40 they are (98, 2) to (100, 40) and (2, 38) to (98, 40), which meet without overlapping.
    RECT right{width - kShadow, kShadow, width, height};
    FillRect(dc, &right, brush);
    RECT bottom{kShadow, height - kShadow, width - kShadow, height};
    FillRect(dc, &bottom, brush);
    ReleaseDC(GetHandle(), dc);
}

// Cuts away the two corners the shadow leaves unpainted, so what lies behind shows through. For
// 100 by 40 these are (98, 0) to (100, 2) and (0, 38) to (2, 40). The region depends on the size,
// so it is rebuilt on each resize.
void TCustomqbBarControl::WMSize(TMessage& m) {
    TCustomControl::Dispatch(m);
    if (!HasShadow() || noShadowRegion_ || !HandleAllocated()) {
        return;
    }
    RECT w{};
    ::GetWindowRect(GetHandle(), &w);
    const int width = w.Right - w.Left;
    const int height = w.Bottom - w.Top;
    HRGN region = CreateRectRgn(0, 0, width, height);
    HRGN corner = CreateRectRgn(width - kShadow, 0, width, kShadow);
    CombineRgn(region, region, corner, RGN_DIFF);
    DeleteObject(corner);
    corner = CreateRectRgn(0, height - kShadow, kShadow, height);
    CombineRgn(region, region, corner, RGN_DIFF);
    DeleteObject(corner);
    // Once set, the region belongs to the system and must not be deleted here, unlike the corner
    // pieces.
    SetWindowRgn(GetHandle(), region, TRUE);
}
