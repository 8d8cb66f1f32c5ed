// Sub-items and container items: the item that opens a menu of its own
// links, and the items whose links are made from their data when a menu
// shows them (a string list's numbered buttons, or a list of links).

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

// ---------------------------------------------------------------------------
// The sub-item

TCustomqbBarSubItem::TCustomqbBarSubItem(TComponent* AOwner) : TqbBarItem(AOwner) {
    FItemLinks = new TqbBarItemLinks(GetBarManager(), this);
}

TCustomqbBarSubItem::~TCustomqbBarSubItem() {
    // An open menu of these links closes before they go.
    if (auto* menu = dynamic_cast<TqbBarSubMenuControl*>(FItemLinks->GetBarControl())) {
        menu->Hide();
        // A window already closing finishes without these links.
        if (FItemLinks->GetBarControl() == menu) {
            FItemLinks->SetBarControl(nullptr);
            menu->SetItemLinks(nullptr);
        }
    }
    SetDetachingBar(-1);
    // The links go while the item still answers as a sub-item: a link's
    // control may ask its menu's owner.
    delete FItemLinks;
    FItemLinks = nullptr;
}

void TCustomqbBarSubItem::SetBarSize(int Value) {
    FBarSize = std::max(Value, 0);
}

int TCustomqbBarSubItem::GetDetachingBarIndex() const {
    return FDetachingBar != nullptr ? FDetachingBar->GetIndex() : -1;
}

void TCustomqbBarSubItem::SetDetachingBar(int Index) {
    TqbBarManager* manager = GetBarManager();
    const int count =
        manager != nullptr && manager->GetBars() != nullptr ? manager->GetBars()->GetCount() : 0;
    if (Index < -1 || Index >= count) {
        Index = -1;
    }
    TqbBar* bar = Index >= 0 ? manager->GetBars()->GetItem(Index) : nullptr;
    if (bar == FDetachingBar) {
        return;
    }
    if (FDetachingBar != nullptr) {
        FDetachingBar->RemoveFreeNotification(this);
    }
    FDetachingBar = bar;
    if (FDetachingBar != nullptr) {
        FDetachingBar->AddFreeNotification(this);
    }
}

void TCustomqbBarSubItem::DetachingBarFreed(TqbBar* Bar) {
    if (Bar == FDetachingBar) {
        FDetachingBar = nullptr;
    }
}

void TCustomqbBarSubItem::SetItemLinks(TqbBarItemLinks* Value) {
    FItemLinks->Assign(Value);
}

void TCustomqbBarSubItem::SetShowCaption(bool Value) {
    if (Value != FShowCaption) {
        FShowCaption = Value;
        if (!GetIsLoading()) {
            UpdateEx();
        }
    }
}

void TCustomqbBarSubItem::Loaded() {
    TqbBarItem::Loaded();
    FItemLinks->Loaded(true);
}

bool TCustomqbBarSubItem::CanContainItem(TqbBarItem* Item) {
    auto* sub = dynamic_cast<TCustomqbBarSubItem*>(Item);
    if (sub == nullptr) {
        return true;
    }
    return sub != this && !sub->GetItemLinks()->HasItem(this);
}

void TCustomqbBarSubItem::BarManagerChanged() {
    FItemLinks->SetBarManager(GetBarManager());
}

void TCustomqbBarSubItem::DoPaintBar(TCanvas* Canvas, const TRect& R) {
    if (OnPaintBar) {
        TqbBarPaintSubMenuBarEvent handler = OnPaintBar;
        handler(this, Canvas, R);
    }
}

void TCustomqbBarSubItem::DoCloseUp() {
    if (OnCloseUp) {
        TNotifyEvent handler = OnCloseUp;
        handler(this);
    }
}

void TCustomqbBarSubItem::DoDetaching() {
    if (OnDetaching) {
        TNotifyEvent handler = OnDetaching;
        handler(this);
    }
}

void TCustomqbBarSubItem::DoPopup() {
    if (OnPopup) {
        TNotifyEvent handler = OnPopup;
        handler(this);
    }
}

// ---------------------------------------------------------------------------
// The container base

TCustomqbBarContainerItem::~TCustomqbBarContainerItem() {
    // A descendant has cleared its own list by now; this part only has
    // its flag.
    if (FNeedClearItemList) {
        TCustomqbBarContainerItem::ClearItemList();
    }
}

void TCustomqbBarContainerItem::AddListedItemLinks(TqbBarItemLinks*, int, bool FireGetData,
                                                   TqbBarItemLink*) {
    if (FNeedClearItemList) {
        ClearItemList();
    }
    if (FireGetData && OnGetData) {
        TNotifyEvent handler = OnGetData;
        handler(this);
    }
}

void TCustomqbBarContainerItem::DeleteListedItemLinks(TqbBarItemLinks*, int) {}

void TCustomqbBarContainerItem::ClearItemList() {
    FNeedClearItemList = false;
}

// ---------------------------------------------------------------------------
// The list item

TqbBarListItem::TqbBarListItem(TComponent* AOwner)
    : TCustomqbBarContainerItem(AOwner), FItems(std::make_unique<TStringList>()) {}

TqbBarListItem::~TqbBarListItem() {
    if (GetNeedClearItemList()) {
        ClearItemList();
    }
    // Buttons still shown somewhere stay with their form; this item no
    // longer hears their clicks.
    for (TqbBarButton* button : FButtons) {
        button->OnClick = nullptr;
        button->RemoveFreeNotification(this);
    }
    FButtons.clear();
}

TqbBarButton* TqbBarListItem::GetButton(int Index) const {
    return Index >= 0 && Index < GetButtonCount() ? FButtons[Index] : nullptr;
}

int TqbBarListItem::GetDataIndex() const {
    if (FItemIndex < 0) {
        return -1;
    }
    int n = 0;
    const int last = std::min(FItemIndex, FItems->Count() - 1);
    for (int i = 0; i <= last; ++i) {
        if (FItems->Get(i) != "-") {
            ++n;
        }
    }
    return n - 1;
}

void TqbBarListItem::SetDataIndex(int Value) {
    // Only a real entry can be chosen: any other value chooses none.
    FItemIndex = -1;
    if (Value < 0) {
        return;
    }
    int n = 0;
    for (int i = 0; i < FItems->Count(); ++i) {
        if (FItems->Get(i) == "-") {
            continue;
        }
        if (n == Value) {
            FItemIndex = i;
            return;
        }
        ++n;
    }
}

void TqbBarListItem::SetItems(TStrings* Value) {
    FItems->Assign(Value);
}

void TqbBarListItem::AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index, bool FireGetData,
                                        TqbBarItemLink* ContainerLink) {
    const TqbLifeToken self(this);
    TCustomqbBarContainerItem::AddListedItemLinks(ItemLinks, Index, FireGetData, ContainerLink);
    if (!self.Alive()) {
        return;
    }
    const bool creating = FButtons.empty();
    TqbBarManager* manager = GetBarManager();
    TComponent* form = manager != nullptr ? manager->GetOwner() : nullptr;
    int n = 0;
    bool separator = false;
    for (int i = 0; i < FItems->Count(); ++i) {
        const AnsiString s = FItems->Get(i);
        if (s == "-") {
            separator = true;
            continue;
        }
        TqbBarButton* button;
        if (creating) {
            button = new TqbBarButton(form);
            FButtons.push_back(button);
            button->FreeNotification(this);
            if (FShowCheck && i == FItemIndex) {
                button->SetButtonStyle(bsChecked);
                button->SetDown(true);
            }
            AnsiString caption;
            if (FShowNumbers) {
                caption =
                    AnsiString("&") + AnsiString(static_cast<char>(n < 9 ? '1' + n : n + 56)) + " ";
            }
            caption += GetDisplayText(s);
            // The caption alone: the generated entry keeps no hint.
            button->SetCaption(caption);
            button->SetHint(AnsiString());
            button->SetTag(i);
            button->OnClick = [this](TObject* sender) { ClickItem(sender); };
            button->SetEnabled(GetEnabled());
        } else {
            if (n >= static_cast<int>(FButtons.size())) {
                break;
            }
            button = FButtons[n];
        }
        TqbBarItemLink* link = ItemLinks->Add();
        link->SetRealItemLink(ContainerLink);
        link->SetIndex(Index + n);
        link->SetItem(button);
        if (n == 0 || separator) {
            link->SetBeginGroup(true);
        }
        if (ContainerLink != nullptr) {
            link->Synchronize(ContainerLink);
        }
        separator = false;
        ++n;
    }
}

void TqbBarListItem::DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) {
    TCustomqbBarContainerItem::DeleteListedItemLinks(ItemLinks, Index);
    for (int i = 0; i < FItems->Count(); ++i) {
        if (FItems->Get(i) != "-" && Index < ItemLinks->GetCount()) {
            delete ItemLinks->GetItem(Index);
        }
    }
}

void TqbBarListItem::FreeButtons() {
    while (!FButtons.empty()) {
        TqbBarButton* button = FButtons.back();
        FButtons.pop_back();
        button->RemoveFreeNotification(this);
        delete button;
    }
}

void TqbBarListItem::ClearItemList() {
    if (!FButtons.empty() && FButtons.front()->GetLinkCount() == 0) {
        FreeButtons();
    }
    TCustomqbBarContainerItem::ClearItemList();
}

void TqbBarListItem::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomqbBarContainerItem::Notification(AComponent, Operation);
    if (Operation == opRemove) {
        std::erase(FButtons, AComponent);
    }
}

void TqbBarListItem::ClickItem(TObject* Sender) {
    if (auto* button = dynamic_cast<TqbBarButton*>(Sender)) {
        FItemIndex = button->GetTag();
    }
    DirectClick();
}

void TqbBarListItem::DirectClick() {
    // Opening the list is no choice: only a chosen entry clicks the item.
    if (GetCurItemLink() == nullptr) {
        TCustomqbBarContainerItem::DirectClick();
    }
}

// ---------------------------------------------------------------------------
// The container of links

void TqbBarContainerItem::AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index,
                                             bool FireGetData, TqbBarItemLink* ContainerLink) {
    const TqbLifeToken self(this);
    TCustomqbBarContainerItem::AddListedItemLinks(ItemLinks, Index, FireGetData, ContainerLink);
    if (!self.Alive() || ItemLinks == GetItemLinks()) {
        return;
    }
    TqbBarItemLinks* own = GetItemLinks();
    const int count = own->GetCanVisibleItemCount();
    std::vector<TqbBarItemLink*> sources;
    for (int i = 0; i < count; ++i) {
        sources.push_back(own->GetCanVisibleItem(i));
    }
    for (int i = 0; i < static_cast<int>(sources.size()); ++i) {
        TqbBarItemLink* link = ItemLinks->Add();
        link->SetRealItemLink(ContainerLink);
        link->Assign(sources[i]);
        link->SetIndex(Index + i);
        if (i == 0 && HideWhenRun()) {
            link->SetBeginGroup(true);
        }
        if (ContainerLink != nullptr) {
            link->Synchronize(ContainerLink);
        }
    }
}

void TqbBarContainerItem::DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) {
    TCustomqbBarContainerItem::DeleteListedItemLinks(ItemLinks, Index);
    if (ItemLinks == GetItemLinks()) {
        return;
    }
    const int count = GetItemLinks()->GetCanVisibleItemCount();
    for (int i = 0; i < count && Index < ItemLinks->GetCount(); ++i) {
        delete ItemLinks->GetItem(Index);
    }
}
