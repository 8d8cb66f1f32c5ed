// The merging of an MDI child's main menu into its frame's main menu bar:
// the frame's manager follows the active child and its maximised state,
// appends copies of the child's main-menu links (hiding the child's own
// bar) and, while the child is maximised, puts the child's system menu
// first as an item of its own.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WinControls.h"

namespace {

// Null, a handle whose window is already gone, and a window whose control is no form all give
// null, so callers have one case to test.
TCustomForm* FormOfWindow(HWND window) {
    return window != nullptr && IsWindow(window)
               ? dynamic_cast<TCustomForm*>(TWinControl::FindControl(window))
               : nullptr;
}

// Hiding or showing a child's bar never resizes the child: its window's
// place is kept across the change.
template <class F> void KeepingChildBounds(TCustomForm* child, F change) {
    // A child without a window has no place to keep; the change still runs, and the function then
    // ends at the window test after it.
    HWND window = child->HandleAllocated() ? child->GetHandle() : nullptr;
    RECT before{};
    if (window != nullptr) {
        ::GetWindowRect(window, &before);
        // Turns both corners from screen into parent coordinates, the ones SetWindowPos expects
        // for a child window. With the parent's client area starting at screen (100, 150), a child
        // at screen (300, 200) is kept as (200, 50).
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&before), 2);
    }
    change();
    // The change can destroy the window, so from here on only the local handle is used, and
    // `child` is not touched again.
    if (window == nullptr || !IsWindow(window)) {
        return;
    }
    RECT after{};
    ::GetWindowRect(window, &after);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&after), 2);
    // The window is put back only when place or size really differ, which spares the child
    // needless position and size messages.
    if (after.Left != before.Left || after.Top != before.Top || after.Width() != before.Width() ||
        after.Height() != before.Height()) {
        SetWindowPos(window, nullptr, before.Left, before.Top, before.Width(), before.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

} // namespace

// Translates a caption button of the maximised child into its WM_SYSCOMMAND value; whatever is
// neither minimize nor restore closes.
WPARAM qbMDIButtonCommand(TqbBarMDIButton button) {
    switch (button) {
    case mdbMinimize:
        return SC_MINIMIZE;
    case mdbRestore:
        return SC_RESTORE;
    default:
        return SC_CLOSE;
    }
}

// Asks the MDI client window each time instead of keeping a record. A child that is just being
// destroyed is still named by the client and is turned into null here, so its menu is taken out
// like that of a child that lost activation.
HWND TqbBarManager::ActiveMDIChild() const {
    TCustomForm* form = mainForm_;
    if (form == nullptr || form->GetFormStyle() != fsMDIForm ||
        form->GetClientHandle() == nullptr) {
        return nullptr;
    }
    HWND child =
        reinterpret_cast<HWND>(SendMessageA(form->GetClientHandle(), WM_MDIGETACTIVE, 0, 0));
    return child != destroyingMDIChild_ ? child : nullptr;
}

// The message's content is not used: the method compares the client's present state with what the
// last call recorded, so any of the forwarded messages may arrive in any order, and one that
// changed nothing merges nothing.
void TqbBarManager::MainFormClientWndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message;
    (void)wParam;
    (void)lParam;
    HWND child = ActiveMDIChild();
    const bool maximized = child != nullptr && IsZoomed(child);
    const bool wasMaximized = mdiChildMaximized_;
    mdiChildMaximized_ = maximized;
    TqbBar* menuBar = mainMenuBar_;
    // MergeChildMenu puts the bar's lock back to this value, so it must be read before the first
    // merge call. A bar that was locked by someone else stays locked afterwards.
    savedMainMenuLock_ = menuBar != nullptr && menuBar->GetLockUpdate();
    // An OnMenuMerge handler can destroy this manager; the token is asked after each merge call
    // before a field is touched again.
    const TqbLifeToken self(this);
    try {
        if (child != lastActiveMDIChild_) {
            // The old child's links leave first. keepLock leaves the bar locked between the two
            // calls, so that it does not update in the half-changed state.
            MergeChildMenu(lastActiveMDIChild_, false, false, true);
            if (!self.Alive()) {
                return;
            }
            MergeChildMenu(child, true, false, false);
        } else if (maximized != wasMaximized) {
            // The same child was maximised or restored. With alwaysMerge_ its links are in the bar
            // in either state, so skipItems limits the work to the system menu.
            MergeChildMenu(child, maximized, alwaysMerge_, false);
        }
    } catch (...) {
        if (self.Alive() && mainMenuBar_ != nullptr) {
            mainMenuBar_->SetLockUpdate(savedMainMenuLock_);
        }
        throw;
    }
    if (!self.Alive()) {
        return;
    }
    // Some paths through MergeChildMenu return with the bar still locked, such as adding the
    // system menu with skipItems; this ends the lock for them.
    if (mainMenuBar_ != nullptr && mainMenuBar_->GetLockUpdate() != savedMainMenuLock_) {
        mainMenuBar_->SetLockUpdate(savedMainMenuLock_);
    }
    if (maximized != wasMaximized && mainMenuBar_ != nullptr) {
        if (TqbBarControl* window = mainMenuBar_->GetControl()) {
            window->RepaintBar();
        }
    }
    // Set last, because the removal above needs the former child's handle. An exception leaves the
    // former child recorded.
    lastActiveMDIChild_ = child;
}

// Adds (activate) or removes one child's part of the main menu bar: the system menu first, then,
// unless skipItems, the child's main-menu links. The caller must have set savedMainMenuLock_, and
// must check that the manager still lives afterwards, since OnMenuMerge runs in here.
void TqbBarManager::MergeChildMenu(HWND child, bool activate, bool skipItems, bool keepLock) {
    TqbBar* menuBar = mainMenuBar_;
    if (menuBar == nullptr) {
        return;
    }
    TCustomForm* childForm = FormOfWindow(child);
    if (childForm == nullptr) {
        // A child that went before its frame heard of it leaves no system
        // menu behind.
        if (!activate) {
            RemoveSystemMenuLink(child);
        }
        return;
    }
    TqbBarItemLinks* links = menuBar->GetItemLinks();
    const TqbLifeToken self(this);
    if (activate && IsZoomed(child)) {
        AddSystemMenuLink(child);
    } else if (!activate) {
        RemoveSystemMenuLink(child);
    }
    if (skipItems) {
        return;
    }
    TqbBarManager* childManager = GetBarManagerByForm(childForm);
    TqbBar* childBar = childManager != nullptr ? childManager->GetMainMenuBar() : nullptr;
    if (childBar == nullptr) {
        return;
    }
    // A child that is not maximised merges only under alwaysMerge_. Its bar's visibility is noted
    // before the bar is hidden, for the removal to restore.
    if (activate && (alwaysMerge_ || IsZoomed(child))) {
        savedChildBarVisible_ = childBar->GetVisible();
        // A handler replaces the built-in copying altogether; hiding the child's bar below happens
        // either way.
        if (OnMenuMerge) {
            OnMenuMerge(this, childManager, true);
            if (!self.Alive()) {
                return;
            }
        } else {
            menuBar->SetLockUpdate(true);
            TqbBarItemLinks* childLinks = childBar->GetItemLinks();
            for (int i = 0; i < childLinks->GetCount(); ++i) {
                TqbBarItemLink* source = childLinks->GetItem(i);
                if (source->CanVisible()) {
                    // The copy shows the same item as the child's link, so that item still belongs
                    // to the child's manager. The removal below recognises merged links by exactly
                    // this.
                    links->Add()->Assign(source);
                }
            }
            menuBar->SetLockUpdate(savedMainMenuLock_);
        }
        // The child's manager may have gone with a handler's work.
        if (GetBarManagerByForm(childForm) == childManager) {
            KeepingChildBounds(childForm, [childBar] { childBar->SetVisible(false); });
        }
        return;
    }
    if (activate) {
        return;
    }
    menuBar->SetLockUpdate(true);
    // Runs from the end, so that deleting a link does not shift the indexes still to be visited.
    for (int i = links->GetCount(); i-- > 0;) {
        TqbBarItemLink* link = links->GetItem(i);
        if (link->CanVisible() && link->GetItem() != nullptr &&
            link->GetItem()->GetBarManager() == childManager) {
            delete link;
        }
    }
    if (!keepLock) {
        menuBar->SetLockUpdate(savedMainMenuLock_);
    }
    // Unlike on merging, the handler comes in addition to the built-in removal and is called after
    // it.
    if (OnMenuMerge) {
        OnMenuMerge(this, childManager, false);
        if (!self.Alive()) {
            return;
        }
    }
    // Under alwaysMerge_ the child's bar stays hidden. Otherwise the manager is looked up again
    // before childBar is used, as the handler may have freed both.
    if (!alwaysMerge_ && GetBarManagerByForm(childForm) == childManager &&
        !childBar->GetVisible()) {
        const bool visible = savedChildBarVisible_;
        KeepingChildBounds(childForm, [childBar, visible] { childBar->SetVisible(visible); });
    }
}

// Leaves the bar locked on return; MergeChildMenu or MainFormClientWndProc puts the lock back.
void TqbBarManager::AddSystemMenuLink(HWND child) {
    TqbBar* menuBar = mainMenuBar_;
    if (menuBar == nullptr || mainForm_ == nullptr) {
        return;
    }
    // One system menu at a time: a child that went without a word leaves
    // its own behind.
    RemoveSystemMenuLink(child);
    menuBar->SetLockUpdate(true);
    ClearInternalItemList();
    auto* item = new TSystemMenuSubItem(mainForm_);
    // Listed as internal, so the next ClearInternalItemList covers this item too.
    InternalItemList().push_back(item);
    item->SetChildWindow(child);
    TqbBarItemLink* link = menuBar->GetItemLinks()->Add();
    link->SetItem(item);
    // First place is a rule and not only looks: RemoveSystemMenuLink examines link 0 alone.
    link->SetIndex(0);
}

// The child is ignored because the bar holds one system menu at most. Without one the method
// returns before locking; otherwise the bar stays locked for the caller to release.
void TqbBarManager::RemoveSystemMenuLink(HWND child) {
    (void)child;
    TqbBar* menuBar = mainMenuBar_;
    TqbBarItemLinks* links = menuBar != nullptr ? menuBar->GetItemLinks() : nullptr;
    if (links == nullptr || links->GetCount() == 0 ||
        dynamic_cast<TSystemMenuSubItem*>(links->GetItem(0)->GetItem()) == nullptr) {
        return;
    }
    menuBar->SetLockUpdate(true);
    // The link goes before the internal list is cleared, so that it no longer refers to the item
    // when the list is worked through.
    delete links->GetItem(0);
    ClearInternalItemList();
}

// ---------------------------------------------------------------------------
// The system-menu item

namespace {

// The library's glyph for a standard menu bitmap; null for any other.
const char* StandardGlyphName(HBITMAP bitmap) {
    // The HBMMENU_ values are predefined marks, not bitmaps that could be drawn from, so they are
    // compared by value and replaced by a resource name.
    if (bitmap == HBMMENU_POPUP_CLOSE) {
        return "QBBARCLOSE";
    }
    if (bitmap == HBMMENU_POPUP_RESTORE) {
        return "QBBARRESTORE";
    }
    if (bitmap == HBMMENU_POPUP_MAXIMIZE) {
        return "QBBARMAXIMIZE";
    }
    if (bitmap == HBMMENU_POPUP_MINIMIZE) {
        return "QBBARMINIMIZE";
    }
    return nullptr;
}

// Fills `links` from `menu`: every new item owned by `owner` and listed as
// internal. Commands send `child` WM_SYSCOMMAND.
void FillFromMenu(TqbBarItemLinks* links, HMENU menu, TComponent* owner, HWND child, int depth) {
    // A failed count is -1, and the loop then does not run.
    const int count = GetMenuItemCount(menu);
    // Separators make no link of their own; they set BeginGroup on the next entry. Restore,
    // separator, Close gives Restore without and Close with a group start. Several separators in a
    // row count as one, and a trailing one has no effect.
    bool beginGroup = false;
    for (int i = 0; i < count; ++i) {
        char text[1025] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE;
        if (qbBarExtendedMenuInfo) {
            info.fMask |= MIIM_BITMAP;
        }
        info.dwTypeData = text;
        info.cch = sizeof(text) - 1;
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) {
            continue;
        }
        if ((info.fType & MFT_SEPARATOR) != 0) {
            beginGroup = true;
            continue;
        }
        AnsiString caption;
        // For a bitmap entry the type data holds a bitmap handle instead of text, so the string is
        // asked for separately, by position.
        if ((info.fType & MFT_BITMAP) != 0) {
            char bitmapText[1025] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), bitmapText, sizeof(bitmapText),
                           MF_BYPOSITION);
            caption = bitmapText;
        } else {
            caption = text;
        }
        AnsiString shortCutText;
        // Positions count from 1. In "Close\tAlt+F4" the tab is at 6 and the length is 12: the
        // shortcut takes 6 characters from 7, "Alt+F4", and the caption the first 5, "Close".
        if (const int tab = caption.Pos("\t"); tab > 0) {
            shortCutText = caption.SubString(tab + 1, caption.Length() - tab);
            caption = caption.SubString(1, tab - 1);
        }
        TqbBarItem* item = nullptr;
        // A sub-menu within a sub-menu is as deep as menus here go.
        if (info.hSubMenu != nullptr && depth < 8) {
            // The top menu has depth 0, so the filling reaches depth 8 at most; an entry there
            // that has a sub-menu becomes a plain button.
            auto* sub = new TqbBarSubItem(owner);
            FillFromMenu(sub->GetItemLinks(), info.hSubMenu, owner, child, depth + 1);
            item = sub;
        } else {
            auto* button = new TqbBarButton(owner);
            const UINT command = info.wID;
            button->SetTag(static_cast<int>(command));
            // Handle and command are captured by value and the window is tested at the click,
            // since the child may have gone while the menu was open. Nothing is used after the
            // send, which may close the child.
            button->OnClick = [child, command](TObject*) {
                if (IsWindow(child)) {
                    SendMessageA(child, WM_SYSCOMMAND, command, 0);
                }
            };
            if ((info.fState & MFS_CHECKED) != 0) {
                button->SetButtonStyle(bsChecked);
                button->SetDown(true);
            }
            item = button;
        }
        InternalItemList().push_back(item);
        item->SetCaption(caption);
        // Either flag, grayed or disabled, disables the item.
        item->SetEnabled((info.fState & (MF_GRAYED | MF_DISABLED)) == 0);
        item->SetShortCut(TextToShortCut(shortCutText));
        if (const char* glyph = StandardGlyphName(info.hbmpItem)) {
            TBitmap bitmap;
            if (LoadResourceBitmap(glyph, &bitmap)) {
                item->SetGlyph(&bitmap);
            }
        }
        TqbBarItemLink* link = links->Add();
        link->SetItem(item);
        link->SetBeginGroup(beginGroup);
        beginGroup = false;
    }
}

} // namespace

// Makes the entries anew from the child's present system menu, so enabled and checked states are
// current. Without a living child the item is left with no links.
void TSystemMenuSubItem::BuildLinks() {
    ClearInternalItemList();
    TqbBarItemLinks* links = GetItemLinks();
    // Entries still listed (an item that kept a control) go with their links.
    while (links->GetCount() > 0) {
        delete links->GetItem(links->GetCount() - 1);
    }
    // FALSE asks for the window's menu as it stands; TRUE would reset it to the system's default.
    HMENU menu = FChildWindow != nullptr && IsWindow(FChildWindow)
                     ? GetSystemMenu(FChildWindow, FALSE)
                     : nullptr;
    if (menu == nullptr) {
        return;
    }
    FillFromMenu(links, menu, GetOwner(), FChildWindow, 0);
}

// The links must be built before the inherited click, which then works with the fresh entries.
void TSystemMenuSubItem::DirectClick() {
    BuildLinks();
    TCustomqbBarSubItem::DirectClick();
}

// Gives null also for a window that no longer exists, so callers need only a null test.
HWND TSystemMenuSubItemControl::ChildWindow() const {
    auto* item = dynamic_cast<TSystemMenuSubItem*>(GetItem());
    HWND child = item != nullptr ? item->GetChildWindow() : nullptr;
    return child != nullptr && IsWindow(child) ? child : nullptr;
}

// A control without a parent counts as selectable.
bool TSystemMenuSubItemControl::CanSelect() {
    return GetParent() == nullptr || !GetParent()->GetIsCustomizing();
}

int TSystemMenuSubItemControl::GetHeight() {
    return GetSystemMetrics(SM_CYSMICON);
}

int TSystemMenuSubItemControl::GetWidth() {
    return GetSystemMetrics(SM_CXSMICON);
}

void TSystemMenuSubItemControl::Paint(const TRect& r, TqbBarPaintType paintType) {
    (void)paintType;
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || !parent->HandleAllocated()) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    RECT cell = r;
    // The background is filled first, so a child that is gone or has no icon leaves an empty cell
    // and not old pixels.
    FillRect(dc, &cell, BackgroundBrush());
    HWND child = ChildWindow();
    if (child == nullptr) {
        return;
    }
    // The small icon is preferred, with the big one as fallback. Both handles remain the child
    // window's property and are not destroyed here.
    auto icon = reinterpret_cast<HICON>(SendMessageA(child, WM_GETICON, ICON_SMALL, 0));
    if (icon == nullptr) {
        icon = reinterpret_cast<HICON>(SendMessageA(child, WM_GETICON, ICON_BIG, 0));
    }
    if (icon == nullptr) {
        return;
    }
    // Drawn at a fixed 16 by 16 and centred, whatever the cell's size: in a cell 20 wide it starts
    // (20 - 16) / 2 = 2 from the left.
    const int size = 16;
    DrawIconEx(dc, r.Left + (r.Width() - size) / 2, r.Top + (r.Height() - size) / 2, icon, size,
               size, 0, nullptr, DI_NORMAL);
}

void TSystemMenuSubItemControl::DblClick() {
    TqbBarSubItemControl::DblClick();
    // Fetched before the menus are closed; after HideAll only this local handle is used, not the
    // control.
    HWND child = ChildWindow();
    if (GetParent() != nullptr) {
        GetParent()->HideAll();
    }
    HMENU menu = child != nullptr ? GetSystemMenu(child, FALSE) : nullptr;
    // Runs the system menu's default command. The result is -1 when there is none, and with flags
    // 0 a disabled default is not returned; in both cases, as without a child, nothing is sent.
    const UINT command =
        menu != nullptr ? GetMenuDefaultItem(menu, FALSE, 0) : static_cast<UINT>(-1);
    if (command != static_cast<UINT>(-1) && IsWindow(child)) {
        SendMessageA(child, WM_SYSCOMMAND, command, 0);
    }
}
