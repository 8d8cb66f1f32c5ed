// Popup menus: a list of item links shown as a menu at a screen point, as a
// context menu with its own modal loop or as a button's drop-down; and the
// bindings of a form's controls to popup menus, which the input hooks ask
// on right clicks, Shift+F10 and the Apps key.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The mark of the thread message that wakes Popup's loop after the close.
const LPARAM kPopupWake = 0x51425057;

} // namespace

// ---------------------------------------------------------------------------
// The popup menu

TqbBarPopupMenu::TqbBarPopupMenu(TComponent* AOwner) : TComponent(AOwner) {
    // Checked before qbLifeBegin and any allocation, so the throw leaves nothing to undo. It also
    // guarantees that GetBarManager(0) below has an entry to return.
    if (qbBarManagerList == nullptr || qbBarManagerList->GetCount() == 0) {
        throw Exception(LoadResourceString("39005"));
    }
    qbLifeBegin(this);
    TqbBarManager* manager = nullptr;
    if (auto* form = dynamic_cast<TCustomForm*>(AOwner)) {
        manager = GetBarManagerByForm(form);
    }
    // The owner form's own manager is preferred. The first registered one serves when the owner is
    // not a form or the form has none.
    if (manager == nullptr) {
        manager = qbBarManagerList->GetBarManager(0);
    }
    FFont = std::make_unique<TFont>();
    // Copied before OnChange is attached. With the handler already in place the copy would run
    // FontChanged and mark the manager's font as this menu's own.
    FFont->Assign(manager->GetFont());
    FFont->OnChange = [this](TObject* sender) { FontChanged(sender); };
    FItemLinks = new TqbBarItemLinks(manager, this);
    FItemLinks->SetUseRecentItems(false);
    FAnimate = true;
    // Comes last because SetBarManager passes the manager on to FItemLinks and enters this menu in
    // the manager's list.
    SetBarManager(manager);
}

TqbBarPopupMenu::~TqbBarPopupMenu() {
    // Ends the life record first, so that the tokens held further up the stack by Popup and
    // PopupEx report this menu gone and they leave its fields alone.
    qbLifeEnd(this);
    // Without this flag SetBarManager(nullptr) at the end would return early and leave a dangling
    // pointer in the manager's list.
    FDestroying = true;
    ComponentState << csDestroying;
    // An open window closes without telling this menu; Popup's loop sees
    // both gone.
    if (TqbBarSubMenuControl* menu = GetSubMenuControl()) {
        // Both handlers capture this menu, so they are dropped before Hide can fire them into a
        // half-destroyed object.
        menu->OnCloseUp = nullptr;
        menu->OnPopup = nullptr;
        menu->Hide();
        // A window already closing (this menu freed by its OnCloseUp)
        // finishes without these links.
        if (FItemLinks->GetBarControl() == menu) {
            FItemLinks->SetBarControl(nullptr);
            menu->SetItemLinks(nullptr);
        }
    }
    delete FItemLinks;
    FItemLinks = nullptr;
    // Detached before the font goes, so no late change can reach FontChanged and make a new
    // handle.
    FFont->OnChange = nullptr;
    FFont.reset();
    if (FFontHandle != nullptr) {
        DeleteObject(FFontHandle);
        FFontHandle = nullptr;
    }
    // FItemLinks is already null here, so this call only takes the menu off the manager's list.
    SetBarManager(nullptr);
}

void TqbBarPopupMenu::Loaded() {
    TComponent::Loaded();
    FItemLinks->Loaded(true);
}

void TqbBarPopupMenu::SetBarManager(TqbBarManager* Value) {
    // A null manager is accepted only from the destructor. At other times the call is ignored and
    // the menu keeps the manager it has.
    if (Value == FBarManager || (Value == nullptr && !FDestroying)) {
        return;
    }
    if (FBarManager != nullptr) {
        FBarManager->RemovePopupMenu(this);
    }
    FBarManager = Value;
    if (FItemLinks != nullptr) {
        FItemLinks->SetBarManager(Value);
    }
    if (FBarManager != nullptr) {
        FBarManager->AddPopupMenu(this);
    }
}

void TqbBarPopupMenu::SetBarSize(int Value) {
    FBarSize = std::max(Value, 0);
}

void TqbBarPopupMenu::SetFont(TFont* Value) {
    // The menu's font object stays and only its contents change. The copy fires FontChanged, which
    // turns the own-font flag on and rebuilds the handle.
    FFont->Assign(Value);
}

void TqbBarPopupMenu::FontChanged(TObject*) {
    // Every change to FFont lands here and counts as the user's own font, even a copy made by this
    // class. Code that copies the manager's font must therefore clear the flag afterwards.
    FUseOwnFont = true;
    if (FFontHandle != nullptr) {
        DeleteObject(FFontHandle);
    }
    // The clone belongs to this menu. It is deleted at the next change, when the manager's font is
    // taken back, or in the destructor.
    FFontHandle = CloneFont(FFont->GetHandle());
}

void TqbBarPopupMenu::SetItemLinks(TqbBarItemLinks* Value) {
    FItemLinks->Assign(Value);
}

void TqbBarPopupMenu::SetUseOwnFont(bool Value) {
    if (Value == FUseOwnFont) {
        return;
    }
    if (Value) {
        // Only the flag changes: FFont keeps its contents and FFontHandle is not rebuilt here.
        FUseOwnFont = true;
        return;
    }
    // The manager's font again: the copy fires the change handler, whose
    // own-font flag is cleared afterwards.
    if (FBarManager != nullptr) {
        FFont->Assign(FBarManager->GetFont());
    }
    // The copy above has just made a handle through FontChanged, so it is deleted again. A null
    // FFontHandle goes with the manager's font.
    if (FFontHandle != nullptr) {
        DeleteObject(FFontHandle);
        FFontHandle = nullptr;
    }
    FUseOwnFont = false;
}

void TqbBarPopupMenu::ManagerFontChanged() {
    if (FUseOwnFont) {
        FontChanged(FFont.get());
    } else {
        // SetUseOwnFont ignores a value it already has, so false alone would do nothing here.
        // Going to true first makes the second call copy the manager's new font.
        SetUseOwnFont(true);
        SetUseOwnFont(false);
    }
}

void TqbBarPopupMenu::SetUseRecentItems(bool Value) {
    FUseRecentItems = Value;
    FItemLinks->SetUseRecentItems(Value);
}

void TqbBarPopupMenu::DoPaintBar(TCanvas* Canvas, const TRect& R) {
    if (OnPaintBar) {
        // Calls a copy of the event, so the callable stays alive while it runs even if the handler
        // reassigns the event or frees the menu.
        TqbBarPaintSubMenuBarEvent handler = OnPaintBar;
        handler(this, Canvas, R);
    }
}

void TqbBarPopupMenu::OwnerDesignerModified() {
    if (FBarManager == nullptr || !FBarManager->GetIsDesigning() ||
        ComponentState.Contains(csLoading) || ComponentState.Contains(csDestroying)) {
        return;
    }
    FBarManager->DesignerModified();
}

void TqbBarPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent != nullptr &&
        AComponent == static_cast<TComponent*>(FLoopMenu)) {
        // The window goes, however: the waiting loop wakes to see it gone.
        FLoopMenu = nullptr;
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, kPopupWake);
    }
}

void TqbBarPopupMenu::PopupEx(int X, int Y, int OwnerWidth, int OwnerHeight, bool Animate) {
    // The size and animation travel to Popup through fields. They are put back to 0, 0 and true
    // afterwards, so that a later plain Popup does not inherit them.
    FOwnerWidth = OwnerWidth;
    FOwnerHeight = OwnerHeight;
    FAnimate = Animate;
    const TqbLifeToken self(this);
    Popup(X, Y);
    // Popup may run a whole message loop, in which a handler can free this menu. The fields are
    // reset only if it still exists.
    if (self.Alive()) {
        FOwnerWidth = 0;
        FOwnerHeight = 0;
        FAnimate = true;
    }
}

void TqbBarPopupMenu::PopupFromCursorPos() {
    POINT p{};
    GetCursorPos(&p);
    Popup(p.x, p.y);
}

void TqbBarPopupMenu::SubMenuPopup(TObject*) {
    if (OnPopup) {
        TNotifyEvent handler = OnPopup;
        handler(this);
    }
}

void TqbBarPopupMenu::SubMenuCloseUp(TObject*) {
    if (FRunning) {
        // The loop may wait in GetMessage with nothing queued: a thread
        // message wakes it to see the menu closed.
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, kPopupWake);
    }
    // Cleared before OnCloseUp runs, and nothing touches the menu after the handler, which may
    // therefore free it.
    FRunning = false;
    if (OnCloseUp) {
        TNotifyEvent handler = OnCloseUp;
        handler(this);
    }
}

// ---------------------------------------------------------------------------
// The bindings of controls

TqbBarPopupMenuLink::TqbBarPopupMenuLink(TCollection* Collection) : TCollectionItem(Collection) {
    qbLifeBegin(this);
}

TqbBarPopupMenuLink::~TqbBarPopupMenuLink() {
    qbLifeEnd(this);
}

void TqbBarPopupMenuLink::Assign(const TPersistent* Source) {
    if (const auto* link = dynamic_cast<const TqbBarPopupMenuLink*>(Source)) {
        // The setters are used instead of plain copies so that the control is checked against this
        // link's own manager, which may differ from the source's, and removal notices are
        // requested.
        SetControl(link->FControl);
        SetPopupMenu(link->FPopupMenu);
        return;
    }
    TCollectionItem::Assign(Source);
}

TqbBarManager* TqbBarPopupMenuLink::GetBarManager() const {
    auto* links = dynamic_cast<TqbBarPopupMenuLinks*>(GetCollection());
    return links != nullptr ? links->GetBarManager() : nullptr;
}

void TqbBarPopupMenuLink::SetControl(TWinControl* Value) {
    TqbBarManager* manager = GetBarManager();
    // Only controls on the manager's main form can be bound. Any other control is stored as null
    // without an error, as is every control when the link has no manager.
    if (Value != nullptr &&
        (manager == nullptr || GetParentForm(Value) != manager->GetMainForm())) {
        Value = nullptr;
    }
    FControl = Value;
    if (FControl != nullptr) {
        // The manager cannot be null here, since the test above lets no control through without
        // one. It asks to be told when the control is freed; ComponentRemoved is where the pointer
        // is then cleared.
        FControl->FreeNotification(manager);
    }
}

void TqbBarPopupMenuLink::SetPopupMenu(TqbBarPopupMenu* Value) {
    FPopupMenu = Value;
    TqbBarManager* manager = GetBarManager();
    if (FPopupMenu != nullptr && manager != nullptr) {
        FPopupMenu->FreeNotification(manager);
    }
}

bool TqbBarPopupMenuLink::DoAction(HWND Window, TPoint Point) {
    MSG pending{};
    // Takes one WM_CONTEXTMENU already queued for the window, so that the same request is not
    // answered a second time later.
    PeekMessageA(&pending, Window, WM_CONTEXTMENU, WM_CONTEXTMENU, PM_REMOVE);
    // WM_CONTEXTMENU uses (-1, -1) for a request from the keyboard, so that pair is never treated
    // as a place on the screen.
    const bool byMouse = !(Point.x == -1 && Point.y == -1);
    TWinControl* control = FControl;
    // From here p is in Window's client coordinates and controlPoint in the control's. With
    // Window's client origin at screen (100, 200), a click at (130, 250) gives p (30, 50). If the
    // control's origin lies at (10, 20) inside Window, controlPoint is (20, 30). A keyboard
    // request leaves controlPoint at (-1, -1).
    POINT p{Point.x, Point.y};
    POINT controlPoint{-1, -1};
    if (byMouse) {
        ScreenToClient(Window, &p);
        controlPoint = p;
        if (control != nullptr && control->HandleAllocated()) {
            MapWindowPoints(Window, control->GetHandle(), &controlPoint, 1);
        }
    } else {
        // At the text cursor of the window when it shows one, else at its
        // top-left corner.
        if (!GetCaretPos(&p)) {
            p = POINT{0, 0};
        }
    }
    const TqbLifeToken self(this);
    if (control != nullptr && control->OnContextPopup) {
        bool handled = false;
        TContextPopupEvent handler = control->OnContextPopup;
        handler(control, TPoint(controlPoint.x, controlPoint.y), handled);
        // The control's own handler comes first and can end the matter. No member is read on this
        // path, so it needs no life check.
        if (handled) {
            return true;
        }
        if (!self.Alive()) {
            return false;
        }
    }
    // The default answer is whether a menu is bound. OnAction may turn it either way.
    bool allowPopup = FPopupMenu != nullptr;
    if (OnAction) {
        // OnAction sees the point relative to the control and may move it. The result is mapped
        // back to Window's coordinates, so a handler that adds 5 to x shifts the menu 5 pixels to
        // the right.
        POINT q = p;
        if (control != nullptr && control->HandleAllocated() && IsWindow(Window)) {
            MapWindowPoints(Window, control->GetHandle(), &q, 1);
        }
        int x = q.x;
        int y = q.y;
        TqbBarPopupMenuLinkActionEvent handler = OnAction;
        handler(this, x, y, byMouse, allowPopup);
        if (!self.Alive()) {
            return allowPopup;
        }
        q = POINT{x, y};
        // Read again because the handler may have bound the link to another control or to none.
        control = FControl;
        if (control != nullptr && control->HandleAllocated() && IsWindow(Window)) {
            MapWindowPoints(control->GetHandle(), Window, &q, 1);
        }
        p = q;
    }
    // False lets the caller try the next link of the same control. True without a menu means the
    // handler dealt with the request itself, and the search ends.
    if (!allowPopup || FPopupMenu == nullptr) {
        return allowPopup;
    }
    if (IsWindow(Window) && IsWindowEnabled(Window)) {
        // SetFocus sends focus messages at once, and their handlers may free this link, hence the
        // check after it.
        SetFocus(Window);
        if (!self.Alive()) {
            return true;
        }
    }
    if (IsWindow(Window)) {
        // Popup expects screen coordinates.
        ClientToScreen(Window, &p);
    }
    if (TqbBarPopupMenu* menu = FPopupMenu) {
        menu->Popup(p.x, p.y);
    }
    return true;
}

TqbBarPopupMenuLinks::TqbBarPopupMenuLinks(TqbBarManager* ABarManager)
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TqbBarPopupMenuLink(c); }),
      FBarManager(ABarManager) {}

TqbBarPopupMenuLink* TqbBarPopupMenuLinks::Add() {
    // The static casts here and in GetItem hold because the factory given to the base constructor
    // makes nothing but TqbBarPopupMenuLink objects.
    return static_cast<TqbBarPopupMenuLink*>(TCollection::Add());
}

TqbBarPopupMenuLink* TqbBarPopupMenuLinks::GetItem(int Index) const {
    return static_cast<TqbBarPopupMenuLink*>(TCollection::GetItem(Index));
}

void TqbBarPopupMenuLinks::SetItem(int Index, TqbBarPopupMenuLink* Value) {
    TCollection::SetItem(Index, Value);
}

TPersistent* TqbBarPopupMenuLinks::GetOwner() const {
    return FBarManager;
}

bool TqbBarPopupMenuLinks::DoAction(TWinControl* Control, HWND Window, TPoint Point) {
    if (FBarManager == nullptr || FBarManager->GetIsDesigning() || Control == nullptr) {
        return false;
    }
    const TqbLifeToken self(FBarManager);
    // Several links may name the same control. They are tried in list order until one reports the
    // request as handled.
    for (int i = 0; i < GetCount(); ++i) {
        TqbBarPopupMenuLink* link = GetItem(i);
        if (link->GetControl() != Control) {
            continue;
        }
        if (link->DoAction(Window, Point)) {
            return true;
        }
        // A handler that freed the manager took these links with it.
        if (!self.Alive()) {
            return false;
        }
    }
    return false;
}

void TqbBarPopupMenuLinks::ComponentRemoved(TComponent* AComponent) {
    for (int i = 0; i < GetCount(); ++i) {
        TqbBarPopupMenuLink* link = GetItem(i);
        // Both pointers are tested in every link, as one component can be bound in several of
        // them. Setting null through the setters requests no new notice.
        if (link->GetControl() == AComponent) {
            link->SetControl(nullptr);
        }
        if (link->GetPopupMenu() == AComponent) {
            link->SetPopupMenu(nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// The manager's list of popup menus

TqbBarPopupMenu* TqbBarManager::GetPopupMenu(int index) const {
    return index >= 0 && index < GetPopupMenuCount() ? popupMenus_[static_cast<size_t>(index)]
                                                     : nullptr;
}

void TqbBarManager::AddPopupMenu(TqbBarPopupMenu* menu) {
    // A menu is listed once however often it is added.
    if (std::find(popupMenus_.begin(), popupMenus_.end(), menu) == popupMenus_.end()) {
        popupMenus_.push_back(menu);
    }
}

void TqbBarManager::RemovePopupMenu(TqbBarPopupMenu* menu) {
    std::erase(popupMenus_, menu);
}

void TqbBarManager::SetPopupMenuLinks(TqbBarPopupMenuLinks* value) {
    popupMenuLinks_->Assign(value);
}

// ---------------------------------------------------------------------------
// Showing the menu

TqbBarSubMenuControl* TqbBarPopupMenu::GetSubMenuControl() const {
    // The destructor sets FItemLinks to null, so a call after that finds no window. A null result
    // also means the menu is not open, which Popup relies on.
    if (FItemLinks == nullptr) {
        return nullptr;
    }
    return dynamic_cast<TqbBarSubMenuControl*>(FItemLinks->GetBarControl());
}

void TqbBarPopupMenu::Popup(int X, int Y) {
    // A menu that is already open stays where it is, and the new position is ignored.
    if (GetSubMenuControl() != nullptr) {
        return;
    }
    const TqbLifeToken self(this);
    auto* form = dynamic_cast<TCustomForm*>(GetOwner());
    if (form == nullptr && FBarManager != nullptr) {
        form = FBarManager->GetMainForm();
    }
    if (form != nullptr) {
        // Ends whatever mode the form is in before the menu opens. Handlers run during this call
        // and may free the menu, as they may during the capture message below.
        form->SendCancelMode(nullptr);
        if (!self.Alive()) {
            return;
        }
    }
    if (HWND capture = GetCapture()) {
        SendMessageA(capture, CM_CANCELMODE, 0, 0);
        ReleaseCapture();
        if (!self.Alive()) {
            return;
        }
    }
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(FItemLinks->CreateBarControl());
    if (menu == nullptr) {
        return;
    }
    if (auto* owner = dynamic_cast<TWinControl*>(GetOwner());
        owner != nullptr && owner->HandleAllocated()) {
        menu->SetOwnerWindow(owner->GetHandle());
    }
    menu->OnCloseUp = [this](TObject* sender) { SubMenuCloseUp(sender); };
    menu->OnPopup = [this](TObject* sender) { SubMenuPopup(sender); };
    // Set before the window shows: a menu closed while it opens (by an
    // OnPopup handler) clears it again.
    FRunning = !FIsDropDown;
    // The window can vanish while this menu lives on, so its life is watched separately from self.
    const TqbLifeToken menuLife(menu);
    qbBarShowMenuAt(menu, TPoint(X, Y), FOwnerWidth, FOwnerHeight, FAnimate);
    // A drop-down returns as soon as it is shown and leaves the messages to the caller's loop.
    // Only a context menu goes on to wait here.
    if (!self.Alive() || FIsDropDown) {
        return;
    }
    FLoopMenu = menu;
    menu->FreeNotification(this);
    // The context menu's own loop. It ends when the menu closes, and also
    // when its window is gone without closing (a handler that freed the
    // manager or the form never let SubMenuCloseUp run).
    while (self.Alive() && FRunning && menuLife.Alive()) {
        MSG msg{};
        // No window filter: the whole thread is served from this loop while the menu is open,
        // including messages posted to the thread itself.
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == -1) {
            break;
        }
        if (got == 0 || msg.message == WM_QUIT) {
            // Posted again with its exit code, because the loops further out must see the quit
            // too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        const bool wake = msg.hwnd == nullptr && msg.message == WM_NULL && msg.lParam == kPopupWake;
        // GetMessage also delivers sent messages while it waits, and one of them can close the
        // menu before a posted message is returned. That message is put back in the queue, not
        // handled here.
        if (!self.Alive() || !FRunning || !menuLife.Alive()) {
            // Fetched after the close: the normal loop has it.
            if (wake) {
                // Consumed: it was only for this loop.
            } else if (msg.hwnd == nullptr) {
                PostThreadMessageA(GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
            } else {
                PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            }
            break;
        }
        // The menu is still open, so this wake is left from something else. It is swallowed and
        // the conditions are tested again.
        if (wake) {
            continue;
        }
        // WM_COMMAND messages taken from the queue are dropped while the menu is open. Those sent
        // directly to a window do not pass through here.
        if (msg.message == WM_COMMAND) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (self.Alive()) {
        // Leaving through WM_QUIT or a GetMessage error skips SubMenuCloseUp, so the flag may
        // still be set.
        FRunning = false;
        if (FLoopMenu != nullptr && menuLife.Alive()) {
            FLoopMenu->RemoveFreeNotification(this);
        }
        FLoopMenu = nullptr;
    }
}
