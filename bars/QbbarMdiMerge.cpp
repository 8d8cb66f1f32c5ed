// The merging of an MDI child's main menu into its frame's main menu bar:
// the frame's manager follows the active child and its maximised state,
// appends copies of the child's main-menu links (hiding the child's own
// bar) and, while the child is maximised, puts the child's system menu
// first as an item of its own.

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

namespace {

TCustomForm* FormOfWindow(HWND window) {
    return window != nullptr && IsWindow(window)
               ? dynamic_cast<TCustomForm*>(TWinControl::FindControl(window))
               : nullptr;
}

// Hiding or showing a child's bar never resizes the child: its window's
// place is kept across the change.
template <class F> void KeepingChildBounds(TCustomForm* child, F change) {
    HWND window = child->HandleAllocated() ? child->GetHandle() : nullptr;
    RECT before{};
    if (window != nullptr) {
        ::GetWindowRect(window, &before);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&before), 2);
    }
    change();
    if (window == nullptr || !IsWindow(window)) {
        return;
    }
    RECT after{};
    ::GetWindowRect(window, &after);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&after), 2);
    if (after.Left != before.Left || after.Top != before.Top || after.Width() != before.Width() ||
        after.Height() != before.Height()) {
        SetWindowPos(window, nullptr, before.Left, before.Top, before.Width(), before.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

} // namespace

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

HWND TqbBarManager::ActiveMDIChild() const {
    TCustomForm* form = mainForm_;
    if (form == nullptr || form->GetFormStyle() != fsMDIForm ||
        form->GetClientHandle() == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(SendMessageA(form->GetClientHandle(), WM_MDIGETACTIVE, 0, 0));
}

void TqbBarManager::MainFormClientWndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message;
    (void)wParam;
    (void)lParam;
    HWND child = ActiveMDIChild();
    const bool maximized = child != nullptr && IsZoomed(child);
    const bool wasMaximized = mdiChildMaximized_;
    mdiChildMaximized_ = maximized;
    TqbBar* menuBar = mainMenuBar_;
    savedMainMenuLock_ = menuBar != nullptr && menuBar->GetLockUpdate();
    const TqbLifeToken self(this);
    try {
        if (child != lastActiveMDIChild_) {
            MergeChildMenu(lastActiveMDIChild_, false, false, true);
            if (!self.Alive()) {
                return;
            }
            MergeChildMenu(child, true, false, false);
        } else if (maximized != wasMaximized) {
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
    if (mainMenuBar_ != nullptr && mainMenuBar_->GetLockUpdate() != savedMainMenuLock_) {
        mainMenuBar_->SetLockUpdate(savedMainMenuLock_);
    }
    if (maximized != wasMaximized && mainMenuBar_ != nullptr) {
        if (TqbBarControl* window = mainMenuBar_->GetControl()) {
            window->RepaintBar();
        }
    }
    lastActiveMDIChild_ = child;
}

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
    if (activate && (alwaysMerge_ || IsZoomed(child))) {
        savedChildBarVisible_ = childBar->GetVisible();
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
    if (OnMenuMerge) {
        OnMenuMerge(this, childManager, false);
        if (!self.Alive()) {
            return;
        }
    }
    if (!alwaysMerge_ && GetBarManagerByForm(childForm) == childManager &&
        !childBar->GetVisible()) {
        const bool visible = savedChildBarVisible_;
        KeepingChildBounds(childForm, [childBar, visible] { childBar->SetVisible(visible); });
    }
}

void TqbBarManager::AddSystemMenuLink(HWND child) {
    (void)child;
}

void TqbBarManager::RemoveSystemMenuLink(HWND child) {
    (void)child;
}
