// The customizing popup: the small menu a right click on an item control
// opens in customising mode, editing that one link.

#include "bars/Qbbar_p.h"

namespace {

TqbBarCustomizingPopup* gPopup = nullptr;
TqbBarItemLink* gPopupItemLink = nullptr;

} // namespace

TqbBarCustomizingPopup* qbBarCustomizingPopup() {
    return gPopup;
}

TqbBarItemLink* qbBarCustomizingPopupItemLink() {
    return gPopupItemLink;
}

TqbBarCustomizingPopup::TqbBarCustomizingPopup(TqbBarManager* manager)
    : TqbBarSubMenuControl((ClearInternalItemList(), manager)) {
    FLinks = new TqbBarItemLinks(manager, this);
    FLinks->SetBarControl(this);
    SetItemLinks(FLinks);
}

TqbBarCustomizingPopup::~TqbBarCustomizingPopup() {
    if (gPopup == this) {
        gPopup = nullptr;
    }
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

TqbBarItem* TqbBarCustomizingPopup::EntryByTag(int tag) const {
    for (int i = 0; FLinks != nullptr && i < FLinks->GetCount(); ++i) {
        TqbBarItem* item = FLinks->GetItem(i)->GetItem();
        if (item != nullptr && item->GetTag() == tag) {
            return item;
        }
    }
    return nullptr;
}

void TqbBarCustomizingPopup::PrepareForItemLink(TqbBarItemLink* link) {
    gPopupItemLink = link;
}

void TqbBarCustomizingPopup::DoCloseUp() {
    TqbBarSubMenuControl::DoCloseUp();
}

void TqbBarCustomizingPopup::NameChanged(TPersistent* sender) {
    (void)sender;
}

void TqbBarCustomizingPopup::ItemClick(TPersistent* sender) {
    (void)sender;
}
