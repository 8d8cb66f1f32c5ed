// The menu window: made for one showing by its opener, shown beside it and
// kept on the screen, scrolled by the arrows, torn off into its sub-item's
// floating bar, closed with its chain. Also the menu chains' entry points
// and the one pending sub-menu delay of the library.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"

#include <algorithm>

namespace {

// Runs the life of a menu window and the library's delayed opening and closing of sub-menus. An
// opener places the menu through qbBarShowMenuBeside or qbBarShowMenuAt; Show then creates the
// window, and CreateWnd lays out its items. From there Dispatch routes input to handlers that
// select, scroll, expand, tear off or pass keys up the chain. Closing goes through Hide, which
// destroys the window and deletes the object, so code that calls out first takes a TqbLifeToken
// and checks it before touching members again. The pending delay and the list of tear-offs under
// way are function statics shared by all menus.
const UINT_PTR kScrollTimerId = 1;
// Milliseconds between scroll steps while the cursor rests on an arrow.
const UINT kScrollInterval = 80;
// Pixels the cursor must travel beyond the detach caption, on either axis, before the tear-off
// starts.
const int kDetachThreshold = 15;

// Null both for a missing manager and for one whose owner is not a form, so callers check just the
// result.
TCustomForm* FormOfManager(TqbBarManager* manager) {
    return manager != nullptr ? dynamic_cast<TCustomForm*>(manager->GetOwner()) : nullptr;
}

// GetKeyState sets the high bit of a SHORT for a pressed key, which makes the value negative; the
// toggle bit in the low end does not matter here.
bool KeyIsDown(int key) {
    return GetKeyState(key) < 0;
}

// The one pending sub-menu control of the library and its timer.
struct PendingSubMenu {
    // Null when nothing is pending; both cancelling and firing reset it.
    TqbBarItemControl* control = nullptr;
    // A control that went without cancelling is not called.
    TqbLifeToken life;
    // The id SetTimer returned, or 0 for none. The timer procedure compares it with the id it
    // receives to tell a current tick from a stale one.
    UINT_PTR timer = 0;
    // True to activate the control when the delay ends, false to inactivate it.
    bool open = false;
};

// A function static, so the state is built on first use whatever the order of static
// initialisation.
PendingSubMenu& Pending() {
    static PendingSubMenu pending;
    return pending;
}

// Fires once per delay: a Windows timer repeats until killed, so it is killed before anything else
// happens.
void PendingTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    PendingSubMenu& pending = Pending();
    KillTimer(nullptr, id);
    // KillTimer does not remove a WM_TIMER already posted, so a tick of a cancelled or replaced
    // delay can still arrive. Its id differs from the current one, and the newer delay stays
    // untouched.
    if (id != pending.timer) {
        return;
    }
    // Everything needed is copied out and the pending state cleared before the control is called,
    // because that call may start a new delay, which clearing afterwards would wipe out.
    TqbBarItemControl* control = pending.control;
    const bool alive = pending.life.Alive();
    const bool open = pending.open;
    pending.control = nullptr;
    pending.timer = 0;
    if (control == nullptr || !alive) {
        return;
    }
    try {
        if (open) {
            control->ControlActivate(true);
        } else {
            control->ControlInactivate(true);
        }
    } catch (...) {
        // A failing opener must not take the timer's message loop down.
    }
}

// The managers tearing a menu off now.
std::vector<TqbBarManager*>& DetachingManagers() {
    static std::vector<TqbBarManager*> list;
    return list;
}

} // namespace

// ---------------------------------------------------------------------------
// Pending sub-menu delay

void qbBarStartSubMenuDelay(TqbBarItemControl* control, bool open) {
    // A null control cancels whichever delay is pending, so a new delay replaces the old one and
    // two never run side by side.
    qbBarCancelSubMenuDelay(nullptr);
    PendingSubMenu& pending = Pending();
    pending.control = control;
    pending.life = TqbLifeToken(control);
    pending.open = open;
    // Without a window, SetTimer ignores the id passed in and returns a fresh one, which is what
    // PendingTimerProc compares against.
    pending.timer = SetTimer(nullptr, 0, qbBarSubMenuDelay, PendingTimerProc);
}

// Cancels the pending delay if it belongs to the given control, or whatever is pending if null is
// given. A control can therefore cancel its own delay without disturbing another's.
void qbBarCancelSubMenuDelay(TqbBarItemControl* control) {
    PendingSubMenu& pending = Pending();
    if (pending.control == nullptr || (control != nullptr && pending.control != control)) {
        return;
    }
    if (pending.timer != 0) {
        KillTimer(nullptr, pending.timer);
    }
    pending.control = nullptr;
    pending.timer = 0;
}

// Null when no delay is running. The pointer is not checked against the life token here.
TqbBarItemControl* qbBarPendingSubMenuControl() {
    return Pending().control;
}

// True while DoDetachMenu runs its message loop for this manager; the entry is added before the
// loop and removed after it.
bool qbBarMenuDetaching(TqbBarManager* manager) {
    const auto& list = DetachingManagers();
    return std::find(list.begin(), list.end(), manager) != list.end();
}

// ---------------------------------------------------------------------------
// Menu chains

TqbBarSubMenuControl* qbBarActiveMenu() {
    // Null also when the active bar control is not a menu, such as a toolbar.
    return dynamic_cast<TqbBarSubMenuControl*>(ActiveBarControl());
}

void qbBarCloseMenus() {
    if (TCustomqbBarControl* active = ActiveBarControl()) {
        active->HideAll();
    }
}

// Works out the corner in the parent bar's client coordinates, then converts it to the screen.
// Position, owner extent, chain links and the animate flag must all be set before Show, since
// showing creates the window, and CreateWnd records Left and Top while SetFont reads the parent
// bar.
void qbBarShowMenuBeside(TqbBarSubMenuControl* menu, TqbBarItemControl* opener, bool animate) {
    if (menu == nullptr || opener == nullptr || opener->GetParent() == nullptr) {
        return;
    }
    TCustomqbBarControl* parent = opener->GetParent();
    const TRect r = parent->GetItemRect(opener);
    POINT p{};
    if (auto* parentMenu = dynamic_cast<TqbBarSubMenuControl*>(parent)) {
        // Raised by the parent's border so that the new menu's frame sits above the opener's row.
        // With an opener whose Right is 150 and Top is 40 and a border of 2, the corner is (150,
        // 38).
        p = POINT{r.Right, r.Top - parentMenu->GetBorderSize()};
        // The extent is the opener's size along the axis the menu opens on: its width for a menu
        // opening to the side, its height for one dropping below. The other axis stays 0.
        menu->SetOwnerExtent(r.Width(), 0);
    } else if (parent->IsVerticalWindow()) {
        p = POINT{r.Right, r.Top};
        menu->SetOwnerExtent(r.Width(), 0);
    } else {
        p = POINT{r.Left, r.Bottom};
        menu->SetOwnerExtent(0, r.Height());
    }
    ::ClientToScreen(parent->GetHandle(), &p);
    menu->SetLeft(p.x);
    menu->SetTop(p.y);
    // The link is made in both directions: the destructor clears the parent's side, and closing,
    // fonts and keys follow the child's side.
    parent->SetChildBar(menu);
    menu->SetParentBar(parent);
    menu->SetAnimate(animate);
    menu->Show();
}

// Shows a menu at a point already in screen coordinates, without linking it to a parent bar.
// HideAll then ends at this menu, and its font does not come from a parent.
void qbBarShowMenuAt(TqbBarSubMenuControl* menu, TPoint point, int ownerWidth, int ownerHeight,
                     bool animate) {
    if (menu == nullptr) {
        return;
    }
    menu->SetLeft(point.x);
    menu->SetTop(point.y);
    menu->SetOwnerExtent(ownerWidth, ownerHeight);
    menu->SetAnimate(animate);
    menu->Show();
}

// ---------------------------------------------------------------------------
// Construction and destruction

TqbBarSubMenuControl::TqbBarSubMenuControl(TComponent* owner) : TCustomqbBarControl(owner) {
    SetWidth(0);
}

// Covers deletion without Hide as well as through it. The selection is handed back first, while
// the menu's controls still exist, and the window is destroyed here because a base destructor
// could no longer reach this class's DestroyWnd.
TqbBarSubMenuControl::~TqbBarSubMenuControl() {
    StopScrollTimer();
    HandSelectionToOpener();
    if (TCustomqbBarControl* child = GetChildBar()) {
        if (IsBarControlAlive(child) && !child->IsDestroying()) {
            if (auto* menu = dynamic_cast<TqbBarSubMenuControl*>(child)) {
                // Hide deletes the child, so the pointer must not be used after this call.
                menu->Hide();
            }
        }
    }
    if (TCustomqbBarControl* parent = GetParentBar()) {
        // The parent may already show another menu as its child; its link is cleared just when it
        // still points here.
        if (IsBarControlAlive(parent) && parent->GetChildBar() == this) {
            parent->SetChildBar(nullptr);
        }
    }
    if (HandleAllocated()) {
        DestroyWnd();
    }
}

// A sub-item takes precedence over a button. The result is null for a menu opened by neither.
TqbBarItemControl* TqbBarSubMenuControl::GetOpenerControl() const {
    if (FSubItemControl != nullptr) {
        return FSubItemControl;
    }
    return FButtonControl;
}

void TqbBarSubMenuControl::DoPopup() {
    if (OnPopup) {
        OnPopup(this);
    }
}

void TqbBarSubMenuControl::DoCloseUp() {
    if (OnCloseUp) {
        OnCloseUp(this);
    }
}

// ---------------------------------------------------------------------------
// Showing and closing

void TqbBarSubMenuControl::CreateParams(TCreateParams& params) {
    TCustomqbBarControl::CreateParams(params);
    // The style is replaced, not extended, so the child-window style from the base class does not
    // survive and the window becomes a popup.
    params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // A tool window: the window layer gives it the tool host, which never
    // takes the activation or the keyboard focus from the form.
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    params.WindowClass.style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    // An owner window set beforehand wins; otherwise the manager's form owns the menu. With
    // neither, the popup is created without an owner.
    HWND owner = FOwnerWindow;
    if (owner == nullptr) {
        TCustomForm* form = FormOfManager(GetBarManager());
        owner = form != nullptr ? form->GetHandle() : nullptr;
    }
    params.WndParent = owner;
    params.WinClassName = "TqbBarSubMenuControl";
}

// Lets the popup handler run, settles the animation and then shows the window. Asking for the
// handle creates the window, so whatever CreateWnd depends on has to be decided before
// SetWindowPos is called.
void TqbBarSubMenuControl::Show() {
    const TqbLifeToken self(this);
    // The handler runs before any layout, so items it adds or hides are counted below. It may also
    // free the menu, hence the check after it.
    DoPopup();
    if (!self.Alive()) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    // The manager of the toolbar at the root of the chain takes precedence over the menu's own
    // when choosing the animation.
    TCustomqbBarControl* root = GetRootToolbarControl(this);
    if (root != nullptr && root->GetBarManager() != nullptr) {
        manager = root->GetBarManager();
    }
    FAnimation = manager != nullptr ? manager->GetMenuAnimations() : maNone;
    TqbBarItemLinks* links = GetItemLinks();
    // Animation needs a style, at least one item that can be visible, and no customising.
    // CreateWnd reads this flag to decide whether to start it.
    FAnimate = FAnimate && FAnimation != maNone && links != nullptr &&
               links->GetCanVisibleItemCount() > 0 && !GetIsCustomizing();
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER;
    // An animated menu is not shown by this call: CreateWnd has already started the animation,
    // which is left to reveal the window.
    if (!FAnimate) {
        flags |= SWP_SHOWWINDOW;
    }
    // Shown by the window alone: the class library's Visible would show it
    // activated, taking the keyboard focus from the form's control.
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0, flags);
    if (!self.Alive()) {
        return;
    }
    ProcessPaintMessages();
}

// The order matters: the position is recorded before the bounds check can move the window, and the
// recent-item count is set before the items are laid out.
void TqbBarSubMenuControl::CreateWnd() {
    ProcessPaintMessages();
    CreateLightBrush();
    TCustomqbBarControl::CreateWnd();
    FInitialLeft = GetLeft();
    FInitialTop = GetTop();
    SetIsActive(true);
    SetRecentItemCount();
    // SetTopIndex does nothing when the value is unchanged. Starting from -1 makes the call with 0
    // count as a change, so the control positions are computed for the new window.
    FTopIndex = -1;
    SetTopIndex(0);
    bool flippedHorizontally = false;
    bool flippedVertically = false;
    SetSizeAndCheckBounds(flippedHorizontally, flippedVertically);
    PlayMenuSound(0);
    if (FAnimate) {
        StartAnimation();
    }
}

// Ends the menu's life: the object deletes itself, so it must live on the heap, and neither the
// caller nor this method may touch it afterwards.
void TqbBarSubMenuControl::Hide() {
    if (IsDestroying() || FHiding) {
        return;
    }
    // DestroyWnd calls handlers and HideAll on other bars, which can lead back here; the flag
    // turns such a nested call into a no-op instead of a second delete.
    FHiding = true;
    if (HandleAllocated()) {
        DestroyWnd();
    }
    delete this;
}

void TqbBarSubMenuControl::HideAll() {
    // A menu within a chain leaves the closing to the base class; one without a parent bar is
    // itself the end of the chain.
    if (GetParentBar() != nullptr) {
        TCustomqbBarControl::HideAll();
        return;
    }
    Hide();
    ProcessPaintMessages();
}

// Customising: the selection goes back to the sub-item whose menu this
// was, which shows closed now. Done before the menu's controls go, so that
// the manager never forgets its selection on the way.
void TqbBarSubMenuControl::HandSelectionToOpener() {
    TqbBarManager* manager = GetBarManager();
    TqbBarItemControl* opener = FSubItemControl;
    // Gives up unless the manager is running, customising is on and the opener still stands on a
    // live bar. The opener's bar is checked before ItemExists is called on it.
    if (manager == nullptr || manager->GetIsDestroying() || !GetIsCustomizing() ||
        opener == nullptr || opener->IsDestroying() || !IsBarControlAlive(opener->GetParent()) ||
        !opener->GetParent()->ItemExists(opener)) {
        return;
    }
    // Remembered before clearing, so that a manager still pointing at this menu's item can be
    // recognised below.
    TqbBarItemControl* selected = GetSelectedItem();
    ClearSelectedItem();
    // Both DestroyWnd and the destructor call this method; once the opener holds the selection,
    // the later call stops here.
    if (manager->GetSelectedItem() == opener) {
        return;
    }
    if (selected != nullptr && manager->GetSelectedItem() == selected) {
        manager->ClearSelectedItemQuietly();
    }
    manager->SetSelectedItem(opener);
    // The qualified name runs the base version and bypasses any override in the opener's class.
    opener->TqbBarItemControl::ControlInactivate(true);
    opener->Repaint();
}

// Closes from the inside out: timers and animation stop, child menus lose their windows, the
// selection and the opening button are told, and then this window goes. Several of these steps can
// free the menu, so its life is checked again before members are used.
void TqbBarSubMenuControl::DestroyWnd() {
    const TqbLifeToken self(this);
    FinishAnimation();
    StopScrollTimer();
    StopExpandMenuTimer();
    if (TCustomqbBarControl* child = GetChildBar()) {
        if (IsBarControlAlive(child) && child->HandleAllocated()) {
            if (auto* menu = dynamic_cast<TqbBarSubMenuControl*>(child)) {
                menu->DestroyWnd();
            }
        }
    }
    if (!self.Alive()) {
        return;
    }
    // A window that is merely being recreated keeps its active state and selection, and the
    // button's bar is not closed.
    if (!FRecreating) {
        SetIsActive(false);
        if (!self.Alive()) {
            return;
        }
        HandSelectionToOpener();
        if (!self.Alive()) {
            return;
        }
        // Button and bar are held in locals with a token each, because the close-up handler may
        // free either of them, or this menu.
        TqbBarButtonControl* button = FButtonControl;
        TCustomqbBarControl* buttonBar = button != nullptr ? button->GetParent() : nullptr;
        if (button != nullptr && buttonBar != nullptr && buttonBar->HandleAllocated()) {
            const TqbLifeToken buttonWatch(button);
            const TqbLifeToken barWatch(buttonBar);
            button->DoCloseUp();
            if (buttonWatch.Alive()) {
                button->Repaint();
            }
            if (buttonWatch.Alive() && barWatch.Alive() && LeftButtonPressed()) {
                // The press that closes the menu is still on its way to the
                // button's bar (the hooks close menus before it arrives):
                // the button is pressed on its arrow when the cursor is.
                buttonBar->SetIgnoreMouseClick(button->MouseOverArrow());
                if (buttonBar->IsToolbarWindow()) {
                    buttonBar->HideAll();
                }
            }
            // Closing by mouse or other means takes the button's whole bar chain along. Escape,
            // Left and Right close one level or move sideways, so while one of them is held the
            // button's bar stays open.
            if (barWatch.Alive() && !KeyIsDown(VK_ESCAPE) && !KeyIsDown(VK_LEFT) &&
                !KeyIsDown(VK_RIGHT)) {
                buttonBar->HideAll();
            }
            if (!self.Alive()) {
                return;
            }
        }
    }
    TCustomqbBarControl::DestroyWnd();
    if (!self.Alive()) {
        return;
    }
    // Called after the base class has destroyed the window, so the handler finds the menu already
    // gone from the screen.
    DoCloseUp();
    if (!self.Alive()) {
        return;
    }
    DestroyLightBrush();
}

void TqbBarSubMenuControl::DestroyWindowHandle() {
    // The library runs no customising drag that would keep this window for
    // its dragged link: the common destruction always runs.
    TCustomqbBarControl::DestroyWindowHandle();
}

// ---------------------------------------------------------------------------
// Queries

void TqbBarSubMenuControl::SetTopIndex(int value) {
    value = std::max(0, value);
    if (FTopIndex != value) {
        FTopIndex = value;
        if (HandleAllocated()) {
            CalcControlsPositions();
            Invalidate();
        }
    }
}

bool TqbBarSubMenuControl::UpArrowExists() {
    return FTopIndex > 0;
}

bool TqbBarSubMenuControl::DownArrowExists() {
    TqbBarItemLinks* links = GetItemLinks();
    // Compares the rows that fit with the items left from the top index on. With 10 rows and 25
    // items, top index 0 gives 10 < 25 and an arrow; top index 15 gives 10 < 10 and none.
    return links != nullptr && GetMaxVisibleCount() < links->GetVisibleItemCount() - FTopIndex;
}

// Rows left for items, since each arrow takes the place of one. Ten rows with both arrows showing
// leave 8.
int TqbBarSubMenuControl::VisibleCount() {
    return GetMaxVisibleCount() - (UpArrowExists() ? 1 : 0) - (DownArrowExists() ? 1 : 0);
}

bool TqbBarSubMenuControl::MouseOnUpArrow() {
    if (!UpArrowExists() || !HandleAllocated()) {
        return false;
    }
    TqbBarItemLinks* links = GetItemLinks();
    // The up arrow covers the row of the first item in view, so that item's rectangle serves as
    // the arrow's.
    TqbBarItemLink* link = links->GetVisibleItem(FTopIndex);
    if (link == nullptr) {
        return false;
    }
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    RECT r = link->GetItemRect();
    return r.Contains(TPoint(p.x, p.y));
}

bool TqbBarSubMenuControl::MouseOnDownArrow() {
    if (!DownArrowExists() || !HandleAllocated()) {
        return false;
    }
    TqbBarItemLinks* links = GetItemLinks();
    // The down arrow covers the last row that fits: with top index 3 and 10 rows that is item 12.
    const int last = FTopIndex + GetMaxVisibleCount() - 1;
    TqbBarItemLink* link = links->GetVisibleItem(last);
    if (link == nullptr || link->GetControl() == nullptr) {
        return false;
    }
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    TRect r = GetItemRectEx(link->GetControl());
    // The hit area is stretched down to the bottom edge, less the height of the expand mark when
    // there is one, so that no dead strip remains below the arrow.
    r.Bottom = client.Bottom - 2 - (MarkExists() ? GetTextHeight() : 0);
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    RECT rr = r;
    return rr.Contains(TPoint(p.x, p.y));
}

bool TqbBarSubMenuControl::MouseOnMark() {
    if (!MarkExists() || !HandleAllocated()) {
        return false;
    }
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    RECT r = MarkRect();
    return r.Contains(TPoint(p.x, p.y));
}

bool TqbBarSubMenuControl::MouseOnDetachCaption() {
    if (!Detachable() || !HandleAllocated()) {
        return false;
    }
    POINT p{};
    GetCursorPos(&p);
    RECT w{};
    ::GetWindowRect(GetHandle(), &w);
    RECT r = DetachCaptionRect();
    // The caption lies outside the client area, so the cursor is compared in coordinates relative
    // to the window's corner, as DetachCaptionRect gives them.
    return r.Contains(TPoint(p.x - w.Left, p.y - w.Top));
}

// Just menus opened from a sub-item can be torn off; one opened by a button or at a point answers
// false.
bool TqbBarSubMenuControl::Detachable() {
    TCustomqbBarSubItem* item =
        FSubItemControl != nullptr ? FSubItemControl->GetSubItem() : nullptr;
    return item != nullptr && item->GetDetachable();
}

// Beyond being detachable, the sub-item needs a bar to tear off into, and that bar must not be the
// one at the root of this very chain. A bar with no control yet is acceptable.
bool TqbBarSubMenuControl::CanDetach() {
    if (!Detachable()) {
        return false;
    }
    TqbBar* bar = FSubItemControl->GetSubItem()->GetDetachingBar();
    if (bar == nullptr) {
        return false;
    }
    TCustomqbBarControl* root = GetRootToolbarControl(FSubItemControl->GetParent());
    return bar->GetControl() == nullptr || bar->GetControl() != root;
}

// Extra height WMNCCalcSize reserves at the top of the window for the detach caption.
int TqbBarSubMenuControl::DetachCaptionAreaSize() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat() ? 8 : 10;
}

// In window coordinates. A flat menu 200 pixels wide has a border of 2, giving left 2, top 2,
// right 198, bottom 9. Without a window the width counts as 0 and the rectangle is not usable.
TRect TqbBarSubMenuControl::DetachCaptionRect() {
    RECT w{};
    if (HandleAllocated()) {
        ::GetWindowRect(GetHandle(), &w);
    }
    const int border = GetBorderSize();
    const int width = w.Right - w.Left;
    return TRect(border, border, width - border, border + 7);
}

int TqbBarSubMenuControl::GetBorderSize() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat() ? 2 : 3;
}

TPersistent* TqbBarSubMenuControl::LinksOwner() const {
    TqbBarItemLinks* links = GetItemLinks();
    return links != nullptr ? links->GetOwner() : nullptr;
}

// The base class may allow customising outright. Otherwise the owner of the links decides: a
// sub-item by its own setting, a popup menu always, any other owner not.
bool TqbBarSubMenuControl::CanCustomizing() {
    if (TCustomqbBarControl::CanCustomizing()) {
        return true;
    }
    TPersistent* owner = LinksOwner();
    if (auto* subItem = dynamic_cast<TqbBarSubItem*>(owner)) {
        return subItem->GetAllowCustomizing();
    }
    return dynamic_cast<TqbBarPopupMenu*>(owner) != nullptr;
}

// The first source found wins: parent bar, then popup menu, then manager. A sub-menu thus looks
// like the bar it opened from, and the canvas is given the same font so that measuring and drawing
// agree.
void TqbBarSubMenuControl::SetFont() {
    if (TCustomqbBarControl* parent = GetParentBar()) {
        GetFont()->Assign(parent->GetFont());
    } else if (auto* popup = dynamic_cast<TqbBarPopupMenu*>(LinksOwner())) {
        GetFont()->Assign(popup->GetFont());
    } else if (TqbBarManager* manager = GetBarManager()) {
        GetFont()->Assign(manager->GetFont());
    }
    GetCanvas()->GetFont()->Assign(GetFont());
}

HFONT TqbBarSubMenuControl::GetEditFontHandle() {
    if (TCustomqbBarControl* parent = GetParentBar()) {
        return parent->GetEditFontHandle();
    }
    auto* popup = dynamic_cast<TqbBarPopupMenu*>(LinksOwner());
    // A popup menu's font counts here just when it uses its own; otherwise the base class picks
    // the edit font.
    if (popup != nullptr && popup->GetUseOwnFont()) {
        return popup->GetFontHandle();
    }
    return TCustomqbBarControl::GetEditFontHandle();
}

// Arrows and the expand mark cover rows that belong to items. Over them no item is reported, yet
// the point counts as inside, so hidden items below cannot be hit.
TqbBarItemControl* TqbBarSubMenuControl::ItemAtPosEx(TPoint point, bool& outside, bool& vertical,
                                                     bool& before) {
    if (MouseOnUpArrow() || MouseOnDownArrow() || MouseOnMark()) {
        outside = false;
        vertical = true;
        before = false;
        return nullptr;
    }
    return TCustomqbBarControl::ItemAtPosEx(point, outside, vertical, before);
}

void TqbBarSubMenuControl::SetDetachCaptionSelected(bool value) {
    // Ignored while customising and while a window of this thread holds the mouse capture, so the
    // highlight does not change during a drag.
    if (GetIsCustomizing() || GetCapture() != nullptr || FDetachCaptionSelected == value) {
        return;
    }
    // Tracking is stopped and started anew below, so that the leave message is armed for the
    // caption highlight and WMMouseLeave can clear it.
    if (value && HandleAllocated()) {
        StopMouseLeaveTracking(GetHandle());
    }
    FDetachCaptionSelected = value;
    InvalidateDetachCaption();
    TqbBarManager* manager = GetBarManager();
    if (value) {
        if (HandleAllocated()) {
            StartMouseLeaveTracking(GetHandle());
        }
        if (manager != nullptr) {
            manager->HintActivate(true, LoadResourceString("39305"));
        }
    } else if (manager != nullptr && GetSelectedItem() == nullptr) {
        manager->HintActivate(false);
    }
}

// ---------------------------------------------------------------------------
// Container items

void TqbBarSubMenuControl::CreateControls() {
    TqbBarItemLinks* links = GetItemLinks();
    if (links != nullptr && !GetIsCustomizing() && !FContainersExpanding) {
        // Changing the links can lead back into CreateControls or DestroyControls; the flag keeps
        // a nested call from expanding or collapsing again.
        FContainersExpanding = true;
        std::vector<TCustomqbBarContainerItem*> met;
        // Walks from last to first, so links inserted behind one container do not shift those
        // still to be visited. With containers at 1 and 4, 4 is expanded first, and 1 is still at
        // 1 afterwards.
        for (int i = links->GetCanVisibleItemCount() - 1; i >= 0; --i) {
            TqbBarItemLink* link = links->GetCanVisibleItem(i);
            auto* container = dynamic_cast<TCustomqbBarContainerItem*>(link->GetItem());
            if (container == nullptr) {
                continue;
            }
            const int index = link->GetIndex();
            // The slot number is the container's index in the link list before expansion; slots of
            // ordinary items stay null.
            if (static_cast<int>(FContainerLinks.size()) <= index) {
                FContainerLinks.resize(index + 1, nullptr);
            }
            FContainerLinks[index] = link;
            const bool hide = container->HideWhenRun();
            if (hide) {
                link->SaveRecentIndex();
            }
            // Several links may lead to the same container; this tells it whether the current walk
            // meets it for the first time.
            const bool first = std::find(met.begin(), met.end(), container) == met.end();
            met.push_back(container);
            // OnGetData may free the container (and its link with it) or
            // this menu's owner.
            const TqbLifeToken self(this);
            const TqbLifeToken linkLife(link);
            container->AddListedItemLinks(links, index + 1, first, link);
            if (!self.Alive()) {
                return;
            }
            if (!linkLife.Alive()) {
                FContainerLinks[index] = nullptr;
                // The list may have shrunk. If i was 4 and 3 links remain, i becomes 3 and the
                // loop's decrement moves on to 2, the last valid index.
                i = std::min(i, links->GetCanVisibleItemCount());
                continue;
            }
            // A container that hides at run time leaves the list once its entries are in, so it
            // shows no control itself. FContainerLinks keeps the link for DestroyControls to put
            // back.
            if (hide) {
                link->SendToBottomInRecentList();
                link->SetCollection(nullptr);
            }
        }
        FContainersExpanding = false;
    }
    TCustomqbBarControl::CreateControls();
}

// Collapses the containers again. The base class destroys the controls first, as they refer to the
// links about to be deleted.
void TqbBarSubMenuControl::DestroyControls() {
    TCustomqbBarControl::DestroyControls();
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr || GetIsCustomizing() || FContainerLinks.empty() || FContainersExpanding) {
        return;
    }
    FContainersExpanding = true;
    std::vector<TqbBarItemLink*> entries;
    // Swapping empties the member at once, so a nested or repeated call finds nothing left to
    // collapse.
    entries.swap(FContainerLinks);
    // Runs upwards, opposite to the expansion: once the entries of a lower container are gone, the
    // next recorded index is correct again. With containers at 1 and 4, clearing behind 1 brings
    // the other back to 4.
    for (size_t i = 0; i < entries.size(); ++i) {
        TqbBarItemLink* link = entries[i];
        if (link == nullptr) {
            continue;
        }
        auto* container = dynamic_cast<TCustomqbBarContainerItem*>(link->GetItem());
        if (container == nullptr) {
            continue;
        }
        const bool hide = container->HideWhenRun();
        // The listed links start right behind the container, or in its own place if it was taken
        // out: for slot 4 that is index 5 or 4.
        container->DeleteListedItemLinks(links,
                                         hide ? static_cast<int>(i) : static_cast<int>(i) + 1);
        if (hide) {
            // Back into the collection first, then to its old index, and last the recent index
            // saved during the expansion.
            link->SetCollection(links);
            link->SetIndex(static_cast<int>(i));
            link->RestoreRecentIndex();
        }
    }
    // A separate pass, because one container may stand behind several links and its list must last
    // until all of them are collapsed.
    for (TqbBarItemLink* link : entries) {
        if (link == nullptr) {
            continue;
        }
        if (auto* container = dynamic_cast<TCustomqbBarContainerItem*>(link->GetItem())) {
            container->NeedClearItemList();
        }
    }
    FContainersExpanding = false;
}

// ---------------------------------------------------------------------------
// Selection and scrolling

void TqbBarSubMenuControl::SetSelectedItem(TqbBarItemControl* control) {
    const TqbLifeToken self(this);
    if (GetMarkState() == msNone) {
        // A later highlight of the expand button, while the menu would
        // expand by itself.
        StopExpandMenuTimer();
        StartExpandMenuTimer(4000);
    }
    TqbBarItemLinks* links = GetItemLinks();
    TqbBarItemLink* link = control != nullptr ? control->GetItemLink() : nullptr;
    const int v = link != nullptr && links != nullptr ? links->VisibleIndexOf(link) : -1;
    if (v >= 0 && HandleAllocated()) {
        // The row at the top index is covered by the up arrow, so the item must sit at least one
        // below it. With top index 5 and item 5 the top becomes 4, and item 5 gets the second row.
        if (UpArrowExists() && FTopIndex >= v) {
            SetTopIndex(v - 1);
        } else if (DownArrowExists() && v >= GetMaxVisibleCount() + FTopIndex - 1) {
            // Steps until the item lies above the down arrow. With 10 rows, top 0 and item 9, the
            // last usable row is 10 + 0 - 1 - 1 = 8, so the top moves to 1, where 9 fits.
            // Positions are recomputed at each step but painting is requested once, and the second
            // condition bounds the loop.
            while (GetMaxVisibleCount() + FTopIndex - (DownArrowExists() ? 1 : 0) - 1 < v &&
                   FTopIndex < links->GetVisibleItemCount() - 1) {
                ++FTopIndex;
                CalcControlsPositions();
            }
            Invalidate();
        }
    }
    if (!self.Alive()) {
        return;
    }
    TCustomqbBarControl::SetSelectedItem(control);
}

// May be called at any time. With the window gone its timer is gone too, and just the field needs
// resetting.
void TqbBarSubMenuControl::StopScrollTimer() {
    if (FScrollTimer != 0) {
        if (HandleAllocated()) {
            KillTimer(GetHandle(), kScrollTimerId);
        }
        FScrollTimer = 0;
    }
}

// One step per tick, checked afresh each time: top index 3 becomes 2 when scrolling up or 4 when
// scrolling down.
void TqbBarSubMenuControl::ScrollTick() {
    const bool onArrow = FScrollUp ? (UpArrowExists() && MouseOnUpArrow())
                                   : (DownArrowExists() && MouseOnDownArrow());
    if (onArrow) {
        SetTopIndex(FTopIndex + (FScrollUp ? -1 : 1));
        return;
    }
    // The arrow is gone or the cursor left it: the item under the cursor
    // becomes the selection (with no customising drag in the library the
    // move always goes to this menu).
    StopScrollTimer();
    // The cursor may not have moved since the last real mouse message; forgetting that position
    // lets the message sent below count as a move.
    ResetLastMousePos();
    POINT q{};
    GetCursorPos(&q);
    ::ScreenToClient(GetHandle(), &q);
    SendMessageA(GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(q.x, q.y));
}

// ---------------------------------------------------------------------------
// Tear-off

void TqbBarSubMenuControl::DoDetachMenu() {
    TqbBarSubItemControl* opener = FSubItemControl;
    if (opener == nullptr || opener->GetSubItem() == nullptr) {
        return;
    }
    const TqbLifeToken self(this);
    const TqbLifeToken openerWatch(opener);
    TCustomqbBarSubItem* item = opener->GetSubItem();
    const TqbLifeToken itemWatch(item);
    item->DoDetaching();
    // The handler may have freed any of the three, or changed the sub-item so that detaching is no
    // longer possible.
    if (!self.Alive() || !openerWatch.Alive() || !itemWatch.Alive() || !CanDetach()) {
        return;
    }
    TqbBar* bar = item->GetDetachingBar();
    // The parent bar takes the capture because it outlives this menu, whose window goes when the
    // opener is inactivated.
    TCustomqbBarControl* captureWindow = GetParentBar();
    if (bar == nullptr || captureWindow == nullptr || !captureWindow->HandleAllocated()) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    RECT window{};
    ::GetWindowRect(GetHandle(), &window);
    const TRect caption = DetachCaptionRect();
    // The caption rectangle moved to the screen and widened on all sides. A window at (300, 200)
    // with the caption from (2, 2) to (198, 9) gives left 287, top 187, right 513, bottom 224.
    const RECT threshold{window.Left + caption.Left - kDetachThreshold,
                         window.Top + caption.Top - kDetachThreshold,
                         window.Left + caption.Right + kDetachThreshold,
                         window.Top + caption.Bottom + kDetachThreshold};
    const TqbLifeToken captureWatch(captureWindow);
    const HWND captureHandle = captureWindow->GetHandle();
    DetachingManagers().push_back(manager);
    SetCapture(captureHandle);

    const int halfCaption = GetSmallCaptionHeight() / 2;
    bool underWay = false;
    bool done = false;
    // A position no cursor has, so the first move is not dismissed as a repeat.
    POINT last{-100000, -100000};
    MSG msg{};
    // Losing the capture to another window ends the loop like a cancel: the bar is hidden below,
    // as no release was seen.
    while (GetCapture() == captureHandle) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT was taken out of the queue here, so it is posted again for the outer message
            // loop to end on. An error result just breaks off.
            if (got == 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
            }
            break;
        }
        // Keys are swallowed during the drag. Escape hides a bar already floating and opens the
        // menu again through its opener; clearing underWay keeps the block after the loop from
        // acting as well.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                if (underWay) {
                    bar->SetVisible(false);
                }
                if (openerWatch.Alive()) {
                    opener->ControlActivate(true);
                }
                underWay = false;
                break;
            }
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ::ClientToScreen(msg.hwnd, &p);
            // Windows can send mouse moves without movement; they are skipped.
            if (p.x == last.x && p.y == last.y) {
                continue;
            }
            last = p;
            const bool inside = threshold.Contains(TPoint(p.x, p.y));
            if (!underWay) {
                if (inside) {
                    continue;
                }
                if (openerWatch.Alive()) {
                    opener->ControlInactivate(true);
                }
                // A docked bar is hidden first and then set floating, so that it appears at the
                // cursor below instead of at its dock.
                if (bar->GetDockingStyle() != dsNone) {
                    bar->SetVisible(false);
                    bar->SetDockingStyle(dsNone);
                }
                if (!bar->GetVisible()) {
                    // Places the cursor 100 pixels in from the bar's left edge and halfway down
                    // its small caption. Later moves centre the bar on the cursor.
                    bar->SetFloatLeft(p.x - 100);
                    bar->SetFloatTop(p.y - halfCaption);
                    bar->SetVisible(true);
                }
                underWay = true;
                continue;
            }
            // Coming back to the caption undoes the tear-off: the bar is hidden, the menu opens
            // again and the loop ends, though the button may still be down.
            if (inside) {
                bar->SetVisible(false);
                underWay = false;
                if (openerWatch.Alive()) {
                    opener->ControlActivate(true);
                }
                break;
            }
            if (TqbBarControl* control = bar->GetControl();
                control != nullptr && control->HandleAllocated()) {
                const int width = control->GetWidth();
                // Moves the window directly. For a bar 240 wide and the cursor at x 500, the left
                // edge goes to 380.
                SetWindowPos(control->GetHandle(), nullptr, p.x - width / 2, p.y - halfCaption, 0,
                             0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            done = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (GetCapture() == captureHandle) {
        ReleaseCapture();
    }
    // A release outside the threshold keeps the bar and closes the remaining menus; any other end
    // while under way withdraws the bar. A release before the drag began changes nothing.
    if (underWay) {
        if (done) {
            qbBarCloseMenus();
        } else {
            bar->SetVisible(false);
        }
    }
    auto& detaching = DetachingManagers();
    // Removes one entry, matching the one pushed before the loop.
    detaching.erase(std::find(detaching.begin(), detaching.end(), manager));
    (void)captureWatch;
}

// ---------------------------------------------------------------------------
// Messages

void TqbBarSubMenuControl::Dispatch(TMessage& m) {
    // Menu painting gets the first look at each message; what it handles goes no further.
    if (MenuPaintMessage(m)) {
        return;
    }
    switch (m.Msg) {
    case WM_GETDLGCODE:
        m.Result = 7;
        return;
    case WM_KEYDOWN:
        WMKeyDown(m);
        return;
    case WM_LBUTTONDOWN:
        WMLButtonDown(m);
        return;
    case WM_MOUSEMOVE:
        WMMouseMove(m);
        return;
    case WM_MOUSELEAVE:
        WMMouseLeave(m);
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
    case WM_TIMER:
        // Just the scroll timer is handled here, and only while it counts as running; other
        // timers, and late ticks after StopScrollTimer, go to the base class.
        if (m.WParam == kScrollTimerId && FScrollTimer != 0) {
            WMTimer(m);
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

// Deals with the expand mark first, then lets the base class act, and interprets what is left as
// menu navigation. Most paths can close and delete the menu, so members are used after a call just
// where the token or the flow allows it.
void TqbBarSubMenuControl::WMKeyDown(TMessage& m) {
    const TqbLifeToken self(this);
    FinishAnimation();
    if (!self.Alive()) {
        return;
    }
    const WORD key = static_cast<WORD>(m.WParam);
    const bool ctrl = KeyIsDown(VK_CONTROL);
    const bool plain = !ctrl && !KeyIsDown(VK_SHIFT) && !KeyIsDown(VK_MENU);
    if (MarkExists()) {
        if (key == VK_DOWN && ctrl) {
            SetMarkState(msPressed);
            return;
        }
        TqbBarItemLinks* links = GetItemLinks();
        TqbBarItemControl* selected = GetSelectedItem();
        // Going down past the last visible item presses the expand mark; the same key is then sent
        // again, so the selection moves on in the menu as it stands after that.
        if ((key == VK_TAB || key == VK_DOWN) && plain && selected != nullptr && links != nullptr &&
            links->GetVisibleItemCount() > 0 &&
            selected->GetItemLink() == links->GetVisibleItem(links->GetVisibleItemCount() - 1)) {
            SetMarkState(msPressed);
            if (self.Alive() && HandleAllocated()) {
                SendMessageA(GetHandle(), WM_KEYDOWN, key, m.LParam);
            }
            return;
        }
    }
    TCustomqbBarControl::Dispatch(m);
    // Stops if the base class closed the menus or if the selected item, an edit for instance, took
    // or wants the key.
    if (!self.Alive() || ActiveBarControl() == nullptr || GetKeyTakenBySelected() ||
        SelectedItemWantsKey(key)) {
        return;
    }
    switch (key) {
    case VK_RETURN:
        if (TqbBarItemControl* selected = GetSelectedItem()) {
            selected->Click(false);
        }
        return;
    case VK_ESCAPE: {
        TCustomqbBarControl* parent = GetParentBar();
        // Closes one level by inactivating the parent's selected item. That may delete this menu,
        // so just the local parent is used afterwards; a toolbar also leaves its menu mode. With
        // no such parent the menu hides itself.
        if (parent != nullptr && parent->GetSelectedItem() != nullptr) {
            parent->GetSelectedItem()->ControlInactivate(true);
            if (IsBarControlAlive(parent)) {
                if (auto* toolbar = dynamic_cast<TqbBarControl*>(parent)) {
                    toolbar->SetMenuTracking(false);
                }
            }
        } else {
            Hide();
        }
        return;
    }
    case VK_LEFT: {
        TCustomqbBarControl* bar = GetParentBar();
        // A menu dropped from a button may have no parent bar; the button's bar stands in for it.
        if (bar == nullptr && FButtonControl != nullptr) {
            bar = FButtonControl->GetParent();
        }
        if (bar == nullptr || bar->GetSelectedItem() == nullptr) {
            return;
        }
        // From a menu parent, Left closes just this sub-menu. From a toolbar it falls through to
        // the code below the switch.
        if (bar->IsMenuWindow()) {
            bar->GetSelectedItem()->ControlInactivate(true);
            return;
        }
        break;
    }
    case VK_RIGHT:
        break;
    default:
        return;
    }
    // Right, and Left from a toolbar parent: the toolbar at the root of the
    // chain moves to its neighbouring item and opens that item's menu.
    TCustomqbBarControl* root = GetRootToolbarControl(this);
    if (root != nullptr && root->HandleAllocated()) {
        m.Result = SendMessageA(root->GetHandle(), WM_KEYDOWN, key, m.LParam);
    }
}

void TqbBarSubMenuControl::WMLButtonDown(TMessage& m) {
    // While an arrow is scrolling the cursor is on it, so the press has no item to go to.
    if (FScrollTimer != 0) {
        return;
    }
    const TqbLifeToken self(this);
    TCustomqbBarControl::Dispatch(m);
    if (!self.Alive() || !HandleAllocated() || GetIgnoreMouseClick()) {
        return;
    }
    FinishAnimation();
    if (!self.Alive()) {
        return;
    }
    // Returns at once, since the menu may have been deleted during the tear-off.
    if (FDetachCaptionSelected) {
        DoDetachMenu();
        return;
    }
    if (MarkExists()) {
        if (GetMarkState() != msNone) {
            SetMarkState(msPressed);
        } else {
            SetKeySelectedItem(nullptr);
            if (self.Alive()) {
                SetMarkState(msSelected);
            }
        }
    }
}

void TqbBarSubMenuControl::WMMouseMove(TMessage& m) {
    const TqbLifeToken self(this);
    POINT screen{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    ::ClientToScreen(GetHandle(), &screen);
    // Repeated moves at an unchanged position must not cut the opening animation short; a real
    // move finishes it at once so that items can be hit.
    if (NotHandleMouseMove(TPoint(screen.x, screen.y))) {
        if (IsAnimating()) {
            return;
        }
    } else {
        FinishAnimation();
        if (!self.Alive() || !HandleAllocated()) {
            return;
        }
    }
    TCustomqbBarControl* parent = GetParentBar();
    TqbBarItemControl* opener = GetOpenerControl();
    if (WantMouse() && parent != nullptr && FSubItemControl != nullptr && opener != nullptr &&
        IsBarControlAlive(parent)) {
        // On the way into this menu the cursor may have crossed other items of the parent; this
        // puts the selection back on the opener.
        parent->SetMouseSelectedItem(opener);
        if (!self.Alive()) {
            return;
        }
    }
    if (Detachable()) {
        SetDetachCaptionSelected(MouseOnDetachCaption());
        if (!self.Alive()) {
            return;
        }
    }
    if (MarkExists()) {
        SetMarkState(MouseOnMark() ? msSelected : msNone);
        if (!self.Alive()) {
            return;
        }
    }
    const bool onUp = UpArrowExists() && MouseOnUpArrow();
    const bool onDown = !onUp && DownArrowExists() && MouseOnDownArrow();
    if (onUp || onDown) {
        // The running timer does the scrolling, so further moves on the arrow have nothing to add.
        if (FScrollTimer != 0 || NotHandleMouseMove(TPoint(screen.x, screen.y))) {
            return;
        }
        TqbBarManager* manager = GetBarManager();
        // While customising, the manager holds a selection of its own; it is cleared as well if it
        // is this menu's item, which may scroll out of view.
        if (manager != nullptr && GetSelectedItem() != nullptr &&
            manager->GetSelectedItem() == GetSelectedItem() && GetIsCustomizing()) {
            manager->SetSelectedItem(nullptr);
        }
        SetKeySelectedItem(nullptr);
        if (!self.Alive()) {
            return;
        }
        // Set before the timer starts, as ScrollTick reads the direction from it.
        FScrollUp = onUp;
        FScrollTimer = SetTimer(GetHandle(), kScrollTimerId, kScrollInterval, nullptr);
        return;
    }
    // Off the arrows scrolling stops at once, and the forgotten last position lets the base class
    // treat this move as new when selecting an item.
    StopScrollTimer();
    ResetLastMousePos();
    TCustomqbBarControl::Dispatch(m);
}

void TqbBarSubMenuControl::WMMouseLeave(TMessage& m) {
    const TqbLifeToken self(this);
    // Drops the caption highlight before the base class sees the message; its hint calls may free
    // the menu, hence the check.
    SetDetachCaptionSelected(false);
    if (self.Alive()) {
        TCustomqbBarControl::Dispatch(m);
    }
}

void TqbBarSubMenuControl::WMNCCalcSize(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    // A nonzero WParam means LParam points to NCCALCSIZE_PARAMS, whose first rectangle is the
    // proposed window; otherwise LParam is a plain rectangle.
    RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<RECT*>(m.LParam);
    if (r == nullptr) {
        return;
    }
    r->Left += 1;
    // Makes room for the detach caption on top of the one-pixel frame: 1 + 8 = 9 for a flat
    // detachable menu, 1 + 10 = 11 otherwise, and 1 without a caption.
    r->Top += 1 + (Detachable() ? DetachCaptionAreaSize() : 0);
    r->Right -= 1;
    r->Bottom -= 1;
}

void TqbBarSubMenuControl::WMNCHitTest(TMessage& m) {
    // The caption lies in the non-client area. Answering HTCLIENT makes Windows send ordinary
    // client mouse messages for it, which WMMouseMove and WMLButtonDown need to highlight it and
    // start the tear-off.
    if (Detachable() && HandleAllocated()) {
        RECT w{};
        ::GetWindowRect(GetHandle(), &w);
        const TPoint p(GET_X_LPARAM(m.LParam) - w.Left, GET_Y_LPARAM(m.LParam) - w.Top);
        RECT caption = DetachCaptionRect();
        if (caption.Contains(p)) {
            m.Result = HTCLIENT;
            return;
        }
    }
    TCustomqbBarControl::Dispatch(m);
}

void TqbBarSubMenuControl::WMTimer(TMessage& m) {
    (void)m;
    ScrollTick();
}
