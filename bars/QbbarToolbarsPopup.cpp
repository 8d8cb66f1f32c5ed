// The toolbars popup: the menu a right click on a toolbar or a dock site
// opens, listing the manager's bars with check marks and ending with
// "&Customize..."; the manager's side of it and of customising mode.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Resources.h"

namespace {

// Menu entries carry their meaning in the tag: a bar's index from 0 up, or this value for the
// customising command. ToolbarsPopupClick compares with it before reading the tag as an index.
constexpr int kCustomizeTag = 1000;

} // namespace

// The item is created with the manager's form as owner and then taken out of the form's component
// list, so the form no longer counts it among its components. The internal item list keeps track
// of it instead. If the manager's owner is not a form, the cast gives null, the item gets no owner
// and there is nothing to remove.
TqbBarItem* qbBarNewInternalItem(TqbBarManager* manager, const TqbBarItemClass& itemClass) {
    auto* form = dynamic_cast<TCustomForm*>(manager->GetOwner());
    TqbBarItem* item = itemClass.Create(form);
    if (form != nullptr) {
        form->RemoveComponent(item);
    }
    InternalItemList().push_back(item);
    return item;
}

// ---------------------------------------------------------------------------
// The manager's side

void TqbBarManager::Customizing(bool value) {
    // Switching works in phases: take down the controls under the old mode, flip the flag, refresh
    // the visibility lists, build the controls again, and lastly restyle and repaint the bars.
    if (value == isCustomizing_) {
        return;
    }
    // One customising form at a time: while another manager customises,
    // this one waits.
    if (value && qbBarCustomizingForm() != nullptr) {
        return;
    }
    TqbBars* bars = GetBars();
    for (int i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
        if (TqbBarControl* window = bars->GetItem(i)->GetControl()) {
            // HideAll may end in the window being freed, so the token is asked before the window
            // is touched again.
            const TqbLifeToken alive(window);
            window->HideAll();
            if (alive.Alive()) {
                window->DestroyControls();
            }
        }
    }
    // The flag changes between tearing down and rebuilding, so controls are destroyed under the
    // mode they were made in and created under the new one.
    isCustomizing_ = value;
    for (int i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
        TqbBar* bar = bars->GetItem(i);
        // The lists come first because CreateControls walks the links they hold.
        bar->GetItemLinks()->RefreshVisibilityLists();
        if (TqbBarControl* window = bar->GetControl()) {
            // A window without a handle is skipped: it creates its controls when its handle is
            // made.
            if (window->HandleAllocated()) {
                window->CreateControls();
            }
        }
    }
    for (TqbBarItem* item : items_) {
        if (auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(item)) {
            subItem->GetItemLinks()->RefreshVisibilityLists();
        }
    }
    if (TComponent* form = GetOwner()) {
        for (int i = 0; i < form->ComponentCount(); ++i) {
            if (auto* popup = dynamic_cast<TqbBarPopupMenu*>(form->Components(i))) {
                popup->GetItemLinks()->RefreshVisibilityLists();
            }
        }
    }
    qbBarCustomizing(this, value);
    // The collection is fetched again, not reused from before the call above.
    bars = GetBars();
    for (int i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
        if (TqbBarControl* window = bars->GetItem(i)->GetControl()) {
            // The double click style depends on the customising flag, so it is worked out anew
            // after the flag has changed.
            window->UpdateControlStyle();
            window->RepaintBar();
        }
    }
}

// Bars that cannot be closed or are hidden from the list get no entry. The check marks are a
// snapshot of visibility at the time of the call.
void TqbBarManager::CreateToolbarsPopupList(TqbBarItemLinks* links) {
    TqbBars* bars = GetBars();
    for (int i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
        TqbBar* bar = bars->GetItem(i);
        if (!bar->CanClose() || bar->GetHidden()) {
            continue;
        }
        auto* button = static_cast<TqbBarButton*>(
            qbBarNewInternalItem(this, qbItemClassOf<TqbBarButton>("TqbBarButton")));
        button->SetCaption(bar->GetCaption());
        // The click handler finds the bar by this index, so the entry means whichever bar stands
        // at that position when it is clicked.
        button->SetTag(bar->GetIndex());
        button->OnClick = [this](TPersistent* sender) { ToolbarsPopupClick(sender); };
        button->SetButtonStyle(bsChecked);
        button->SetDown(bar->GetVisible());
        links->Add()->SetItem(button);
    }
    // The event runs after the bars and before the customising entry, so links a handler appends
    // land between the two.
    DoShowToolbarsPopup(links);
    AddCustomizeLink(links, true, qbItemClassOf<TqbBarButton>("TqbBarButton"));
}

// Adds nothing when the manager does not allow customising, so the list, and with it the popup,
// can stay empty.
void TqbBarManager::AddCustomizeLink(TqbBarItemLinks* links, bool beginGroup,
                                     const TqbBarItemClass& itemClass) {
    if (!GetCanCustomize() || links == nullptr) {
        return;
    }
    TqbBarItem* item = qbBarNewInternalItem(this, itemClass);
    item->SetCaption(LoadResourceString("39300"));
    // While a customising form is open, customising cannot start again.
    item->SetEnabled(qbBarCustomizingForm() == nullptr);
    item->SetTag(kCustomizeTag);
    item->OnClick = [this](TPersistent* sender) { ToolbarsPopupClick(sender); };
    TqbBarItemLink* link = links->Add();
    link->SetItem(item);
    link->SetBeginGroup(beginGroup);
}

// Serves both kinds of entry. With four bars, tag 2 toggles the third bar, tag 1000 starts
// customising, and tag 7 is ignored because it is out of range.
void TqbBarManager::ToolbarsPopupClick(TPersistent* sender) {
    auto* component = dynamic_cast<TComponent*>(sender);
    if (component == nullptr) {
        return;
    }
    const int tag = component->GetTag();
    if (tag == kCustomizeTag) {
        Customizing(true);
        return;
    }
    TqbBars* bars = GetBars();
    if (bars != nullptr && tag >= 0 && tag < bars->GetCount()) {
        TqbBar* bar = bars->GetItem(tag);
        bar->SetVisible(!bar->GetVisible());
    }
}

void TqbBarManager::DoShowToolbarsPopup(TqbBarItemLinks* links) {
    if (OnShowToolbarsPopup) {
        // The call goes through a local copy, so a handler that reassigns the event does not
        // replace the callable that is running.
        TqbBarShowPopupEvent handler = OnShowToolbarsPopup;
        handler(this, links);
    }
}

// ---------------------------------------------------------------------------
// The popup

TqbBarToolbarsPopup::TqbBarToolbarsPopup(TqbBarManager* manager)
    : TqbBarSubMenuControl((ClearInternalItemList(), manager)) {
    // The comma expression in the base initialiser empties the internal item list before anything
    // is built, so items of an earlier popup are dropped before this one adds its own.
    FLinks = new TqbBarItemLinks(manager, this);
    FLinks->SetBarControl(this);
    SetItemLinks(FLinks);
    manager->CreateToolbarsPopupList(FLinks);
}

// The handle goes first, while the links are still attached, because handle teardown walks them to
// destroy the item controls. The links are then detached from the window before they are deleted,
// so the base destructor does not meet a freed collection.
TqbBarToolbarsPopup::~TqbBarToolbarsPopup() {
    if (HandleAllocated()) {
        DestroyHandle();
    }
    SetItemLinks(nullptr);
    if (FLinks != nullptr) {
        FLinks->SetBarControl(nullptr);
        delete FLinks;
        FLinks = nullptr;
    }
}

void ShowToolbarsPopup(TqbBarManager* manager, TPoint point) {
    if (manager == nullptr) {
        return;
    }
    auto* popup = new TqbBarToolbarsPopup(manager);
    // A popup with no entries is deleted unshown, and bars that are open stay open.
    if (popup->GetPopupLinks()->GetCount() == 0) {
        delete popup;
        return;
    }
    // Hiding the open bars can free the new popup as well, so it is shown only if it survived.
    const TqbLifeToken alive(popup);
    manager->HideAll();
    if (!alive.Alive()) {
        return;
    }
    qbBarShowMenuAt(popup, point, 0, 0, true);
}
