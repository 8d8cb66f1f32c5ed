// The customizing popup: the small menu a right click on an item control
// opens in customising mode, editing that one link.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Resources.h"

#include <algorithm>
#include <string>

namespace {

// Both pointers are plain file-level state that owns nothing. The entries' handlers capture
// nothing, so gPopupItemLink is the only way they learn which link to edit, and it must be null or
// point at a live link.
TqbBarCustomizingPopup* gPopup = nullptr;
TqbBarItemLink* gPopupItemLink = nullptr;

// The paint-style entries share one radio group of their own.
constexpr int kPaintStyleGroup = -1000;

} // namespace

TqbBarCustomizingPopup* qbBarCustomizingPopup() {
    return gPopup;
}

TqbBarItemLink* qbBarCustomizingPopupItemLink() {
    return gPopupItemLink;
}

void qbBarSetCustomizingPopup(TqbBarCustomizingPopup* popup) {
    gPopup = popup;
}

// Needed when a link is freed by any path other than ItemClick. Otherwise DoCloseUp, NameChanged
// and ItemClick would go on using the freed link. The comparison keeps a link that is not being
// edited from ending the current edit.
void qbBarForgetCustomizingPopupItemLink(TqbBarItemLink* link) {
    if (gPopupItemLink == link) {
        gPopupItemLink = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The manager's side

void TqbBarManager::DoShowCustomizingPopup(TqbBarItemLinks* links) {
    if (OnShowCustomizingPopup) {
        // The handler runs from a local copy, so it may reassign or clear the event without
        // destroying the callable being executed.
        TqbBarShowPopupEvent handler = OnShowCustomizingPopup;
        handler(this, links);
    }
}

// ---------------------------------------------------------------------------
// The popup

TqbBarCustomizingPopup::TqbBarCustomizingPopup(TqbBarManager* manager)
    : TqbBarSubMenuControl((ClearInternalItemList(), manager)) {
    SetAnimate(false);
    FLinks = new TqbBarItemLinks(manager, this);
    FLinks->SetBarControl(this);
    SetItemLinks(FLinks);
    // The tag doubles as loop counter and entry kind, so the limit decides which entries exist. At
    // run time the loop stops before ceVisible. At design time it goes further, and
    // ceMostRecentlyUsed is included for every style but bmsStandard.
    int count = ceVisible;
    if (manager->GetIsDesigning()) {
        count = manager->GetStyle() == bmsStandard ? ceMostRecentlyUsed : ceMostRecentlyUsed + 1;
    }
    const TqbBarItemClass buttonClass = qbItemClassOf<TqbBarButton>("TqbBarButton");
    const TqbBarItemClass editClass = qbItemClassOf<TqbBarEdit>("TqbBarEdit");
    for (int tag = 0; tag < count; ++tag) {
        TqbBarItem* item = qbBarNewInternalItem(manager, tag == ceName ? editClass : buttonClass);
        // Captions are found by arithmetic: tag 4 loads string 39154. Reordering the tags
        // therefore means reordering the strings too.
        item->SetCaption(LoadResourceString(AnsiString(std::to_string(39150 + tag).c_str())));
        item->SetTag(tag);
        item->OnClick = [](TPersistent* sender) { ItemClick(sender); };
        if (auto* button = dynamic_cast<TqbBarButton*>(item); button != nullptr && tag >= 3) {
            button->SetButtonStyle(bsChecked);
            if (tag <= ceImageAndText) {
                button->SetGroupIndex(kPaintStyleGroup);
            }
        }
        TqbBarItemLink* link = FLinks->Add();
        link->SetItem(item);
        link->SetBeginGroup(tag == ceName || tag == ceDefaultStyle || tag == ceBeginGroup);
    }
    // Called last, so the handler receives the complete set of entries and can extend or change
    // it. PrepareForItemLink has not run yet, so no entry reflects a link at this point.
    manager->DoShowCustomizingPopup(FLinks);
}

TqbBarCustomizingPopup::~TqbBarCustomizingPopup() {
    if (gPopup == this) {
        gPopup = nullptr;
    }
    // The window goes while the object is still a complete popup with its links in place.
    if (HandleAllocated()) {
        DestroyHandle();
    }
    // The base class is detached from the links before they are deleted, since its own destructor
    // runs later and would otherwise still hold the pointer.
    SetItemLinks(nullptr);
    if (FLinks != nullptr) {
        FLinks->SetBarControl(nullptr);
        delete FLinks;
        FLinks = nullptr;
    }
}

// Membership in the internal item list is checked as well as the tag, so an item that a handler
// added with the same tag is not mistaken for a built-in entry. Returns null for entries the
// constructor left out, which is why callers test the result.
TqbBarItem* TqbBarCustomizingPopup::EntryByTag(int tag) const {
    for (int i = 0; FLinks != nullptr && i < FLinks->GetCount(); ++i) {
        TqbBarItem* item = FLinks->GetItem(i)->GetItem();
        if (item != nullptr && item->GetTag() == tag &&
            std::find(InternalItemList().begin(), InternalItemList().end(), item) !=
                InternalItemList().end()) {
            return item;
        }
    }
    return nullptr;
}

void TqbBarCustomizingPopup::PrepareForItemLink(TqbBarItemLink* link) {
    gPopupItemLink = link;
    if (link == nullptr) {
        return;
    }
    if (auto* edit = dynamic_cast<TqbBarEdit*>(EntryByTag(ceName))) {
        // The text goes in before the handler is attached, so on the first preparation filling the
        // edit does not count as a rename by the user.
        edit->SetText(link->GetCaption());
        edit->OnChange = [](TPersistent* sender) { NameChanged(sender); };
    }
    auto* linkButton = dynamic_cast<TqbBarButton*>(link->GetItem());
    const bool paintStyles = linkButton != nullptr && linkButton->CanChangePaintStyle();
    for (int tag = ceDefaultStyle; tag <= ceImageAndText; ++tag) {
        if (TqbBarItem* entry = EntryByTag(tag)) {
            entry->SetEnabled(paintStyles);
        }
    }
    // One entry down releases the others of the radio group.
    const int downTag =
        paintStyles ? static_cast<int>(link->GetPaintStyle()) + ceDefaultStyle : ceDefaultStyle;
    if (auto* entry = dynamic_cast<TqbBarButton*>(EntryByTag(downTag))) {
        entry->SetDown(true);
    }
    if (auto* entry = dynamic_cast<TqbBarButton*>(EntryByTag(ceBeginGroup))) {
        // The first link of a bar has nothing before it to be separated from. The pressed state
        // shows the raw flag, the same one that ItemClick toggles.
        entry->SetEnabled(link->GetIndex() > 0);
        entry->SetDown(link->GetRawBeginGroup());
    }
    if (auto* entry = dynamic_cast<TqbBarButton*>(EntryByTag(ceVisible))) {
        entry->SetDown(link->GetVisible());
    }
    if (auto* entry = dynamic_cast<TqbBarButton*>(EntryByTag(ceMostRecentlyUsed))) {
        entry->SetDown(link->GetMostRecentlyUsed());
    }
}

// Drops the selection only if it is still on the edited link's control. After a delete
// gPopupItemLink is null, so the freed link is not touched. The pointer is not cleared here, so a
// click handled after closing still finds its link.
void TqbBarCustomizingPopup::DoCloseUp() {
    TqbBarItemLink* link = gPopupItemLink;
    TqbBarManager* manager = GetBarManager();
    if (link != nullptr && manager != nullptr && !manager->GetIsRunTimeCustomizing()) {
        TCustomqbBarControl* window = link->GetBarControl();
        if (window != nullptr && link->GetControl() != nullptr &&
            window->GetSelectedItem() == link->GetControl()) {
            manager->ClearSelectedItemQuietly();
            window->SetSelectedItem(nullptr);
        }
    }
    TqbBarSubMenuControl::DoCloseUp();
}

void TqbBarCustomizingPopup::NameChanged(TPersistent* sender) {
    auto* edit = dynamic_cast<TqbBarEdit*>(sender);
    TqbBarItemLink* link = gPopupItemLink;
    if (edit == nullptr || link == nullptr) {
        return;
    }
    const AnsiString text = edit->GetText();
    if (!text.IsEmpty()) {
        link->SetUserCaption(text);
        return;
    }
    // A command without a name cannot be found again: refuse it and keep the
    // caption it had.
    if (gPopup != nullptr) {
        // The menu is hidden first so that it is not open while the message box runs its modal
        // loop.
        gPopup->Hide();
    }
    MessageBoxA(nullptr, LoadResourceString("39010").c_str(), nullptr, MB_OK | MB_ICONERROR);
}

void TqbBarCustomizingPopup::ItemClick(TPersistent* sender) {
    auto* entry = dynamic_cast<TComponent*>(sender);
    TqbBarItemLink* link = gPopupItemLink;
    if (entry == nullptr || link == nullptr) {
        return;
    }
    const int tag = entry->GetTag();
    switch (tag) {
    case ceReset:
        link->SetUserDefine(TqbBarUserDefines());
        break;
    case ceDelete:
        // Cleared before the delete, so that nothing running during the link's destruction, or
        // DoCloseUp afterwards, can reach it through this pointer.
        gPopupItemLink = nullptr;
        delete link;
        break;
    case ceDefaultStyle:
    case ceTextOnlyAlways:
    case ceTextOnlyInMenus:
    case ceImageAndText:
        link->SetUserPaintStyle(static_cast<TqbBarPaintStyle>(tag - ceDefaultStyle));
        break;
    case ceBeginGroup:
        link->SetBeginGroup(!link->GetRawBeginGroup());
        break;
    case ceVisible:
        link->SetVisible(!link->GetVisible());
        break;
    case ceMostRecentlyUsed:
        link->SetMostRecentlyUsed(!link->GetMostRecentlyUsed());
        break;
    default:
        break;
    }
}
