// The bar item base: caption, glyph, hint, visibility, actions and the click;
// the item's action link; the liveness tokens of the library's objects.

#include "bars/QbbarItems.h"
#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include <algorithm>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Liveness tokens

namespace {

// Gives each bar item its caption, glyph, hint, shortcut, visibility and click, and passes changes
// of these to the controls shown for its links. A setter stores the value, then a change method
// walks the links and calls the same-named reaction of each control concerned. An attached action
// feeds the same setters through the item's action link, which lets a value follow the action only
// as long as the two still agree. A click goes to the manager first, then to the item's own
// handler or to the action. Since handlers may free the item, the table here gives each registered
// object a serial number, which a token compares later.
struct Lives {
    std::unordered_map<const void*, uint64_t> serials;
    uint64_t next = 1;
};

Lives& TheLives() {
    static Lives lives;
    return lives;
}

} // namespace

// Registering again overwrites the entry with a fresh serial. If an object with serial 5 dies and
// another is built at the same address with serial 6, tokens of the first no longer match.
void qbLifeBegin(const void* object) {
    Lives& lives = TheLives();
    lives.serials[object] = lives.next++;
}

void qbLifeEnd(const void* object) {
    TheLives().serials.erase(object);
}

// Serials start at 1, so 0 marks an object that was not registered when the token was made; such a
// token is never alive.
TqbLifeToken::TqbLifeToken(const void* object) : FObject(object) {
    const Lives& lives = TheLives();
    const auto it = lives.serials.find(object);
    FSerial = it != lives.serials.end() ? it->second : 0;
}

// Uses the stored address only as a key and never dereferences it, so the call is valid after the
// object has been freed.
bool TqbLifeToken::Alive() const {
    if (FSerial == 0) {
        return false;
    }
    const Lives& lives = TheLives();
    const auto it = lives.serials.find(FObject);
    return it != lives.serials.end() && it->second == FSerial;
}

// ---------------------------------------------------------------------------
// The item's action link

namespace {

// Null when the action is not a TCustomAction. The link tests below use the result unchecked, so
// the base class test must stand before it in each condition.
TCustomAction* CustomActionOf(const TBasicActionLink* link) {
    return dynamic_cast<TCustomAction*>(link->GetAction());
}

} // namespace

// While the base constructor runs, a virtual call cannot reach this class's override, so the
// client is assigned here to fill FClient.
TqbBarItemActionLink::TqbBarItemActionLink(TObject* client) : TActionLink(client) {
    TqbBarItemActionLink::AssignClient(client);
}

// The cast also yields null for a null client, so that throws as well; FClient keeps its old value
// then.
void TqbBarItemActionLink::AssignClient(TObject* client) {
    auto* item = dynamic_cast<TqbBarItem*>(client);
    if (item == nullptr) {
        throw EInvalidCast("Invalid class typecast");
    }
    FClient = item;
}

void TqbBarItemActionLink::ActionFreed() {
    // The action goes first: the item lets go of this link (which frees it).
    FClient->SetAction(nullptr);
}

// Linked means that the item's handler is still the one of the action; an item given its own
// OnClick stops following.
bool TqbBarItemActionLink::IsOnExecuteLinked() {
    return TActionLink::IsOnExecuteLinked() && GetAction() != nullptr &&
           SameEvent(FClient->OnClick, GetAction()->OnExecute);
}

void TqbBarItemActionLink::SetOnExecute(const TNotifyEvent& value) {
    if (IsOnExecuteLinked()) {
        FClient->OnClick = value;
    }
}

// The link tests compare the item's value with the one the action holds now, so a setter below
// must run before the action takes its new value. With "Open" on both sides, a change to "Load"
// reaches the item; an item renamed "Open file" differs and keeps its caption.
bool TqbBarItemActionLink::IsCaptionLinked() {
    return TActionLink::IsCaptionLinked() &&
           FClient->GetCaption() == CustomActionOf(this)->GetCaption();
}

// Only buttons have a down state, so for other items the checked state is never linked.
bool TqbBarItemActionLink::IsCheckedLinked() {
    auto* button = dynamic_cast<TqbBarButton*>(FClient);
    return TActionLink::IsCheckedLinked() && button != nullptr &&
           button->GetDown() == CustomActionOf(this)->GetChecked();
}

bool TqbBarItemActionLink::IsEnabledLinked() {
    return TActionLink::IsEnabledLinked() &&
           FClient->GetEnabled() == CustomActionOf(this)->GetEnabled();
}

bool TqbBarItemActionLink::IsHelpContextLinked() {
    return TActionLink::IsHelpContextLinked() &&
           FClient->GetHelpContext() == CustomActionOf(this)->GetHelpContext();
}

bool TqbBarItemActionLink::IsHintLinked() {
    return TActionLink::IsHintLinked() && FClient->GetHint() == CustomActionOf(this)->GetHint();
}

bool TqbBarItemActionLink::IsImageIndexLinked() {
    return TActionLink::IsImageIndexLinked() &&
           FClient->GetImageIndex() == CustomActionOf(this)->GetImageIndex();
}

bool TqbBarItemActionLink::IsShortCutLinked() {
    return TActionLink::IsShortCutLinked() &&
           FClient->GetShortCut() == CustomActionOf(this)->GetShortCut();
}

bool TqbBarItemActionLink::IsVisibleLinked() {
    return TActionLink::IsVisibleLinked() &&
           FClient->GetVisible() == VisibleToqbBarVisible(CustomActionOf(this)->GetVisible());
}

void TqbBarItemActionLink::SetCaption(const AnsiString& value) {
    if (IsCaptionLinked()) {
        FClient->SetCaption(value);
    }
}

void TqbBarItemActionLink::SetChecked(bool value) {
    if (IsCheckedLinked()) {
        // The static cast relies on IsCheckedLinked, which has just found a button here.
        static_cast<TqbBarButton*>(FClient)->SetDown(value);
    }
}

void TqbBarItemActionLink::SetEnabled(bool value) {
    if (IsEnabledLinked()) {
        FClient->SetEnabled(value);
    }
}

void TqbBarItemActionLink::SetHelpContext(int value) {
    if (IsHelpContextLinked()) {
        // Help context and hint are written straight to the fields, as no control reaction goes
        // with them; the other values go through the item's setters, which notify the controls.
        FClient->FHelpContext = value;
    }
}

void TqbBarItemActionLink::SetHint(const AnsiString& value) {
    if (IsHintLinked()) {
        FClient->FHint = value;
    }
}

void TqbBarItemActionLink::SetImageIndex(int value) {
    if (IsImageIndexLinked()) {
        FClient->SetImageIndex(value);
    }
}

void TqbBarItemActionLink::SetShortCut(TShortCut value) {
    if (IsShortCutLinked()) {
        FClient->SetShortCut(value);
    }
}

void TqbBarItemActionLink::SetVisible(bool value) {
    if (IsVisibleLinked()) {
        FClient->SetVisible(VisibleToqbBarVisible(value));
    }
}

// ---------------------------------------------------------------------------
// The item: construction and destruction

TqbBarItem::TqbBarItem(TComponent* AOwner) : TComponent(AOwner) {
    // The item registers before the manager hears of it, so a token taken during AddItem is
    // already valid.
    qbLifeBegin(this);
    if (auto* form = dynamic_cast<TCustomForm*>(AOwner)) {
        FBarManager = GetBarManagerByForm(form);
    }
    // An owner that is no form, or a form without a manager, leads to the first manager in the
    // global list. With an empty list the item stays without one, which is why the methods below
    // test FBarManager for null.
    if (FBarManager == nullptr && qbBarManagerList != nullptr && qbBarManagerList->GetCount() > 0) {
        FBarManager = qbBarManagerList->GetBarManager(0);
    }
    if (FBarManager != nullptr) {
        FBarManager->AddItem(this);
    }
    FGlyph = std::make_unique<TBitmap>();
    // Any later change to the bitmap, including an Assign by SetGlyph, arrives through this event
    // and ends in GlyphChanged.
    FGlyph->OnChange = [this](TObject* sender) { OnGlyphChanged(sender); };
}

// The serial goes first, so tokens already report the item dead while OnDestroy runs. That handler
// still finds the links and the manager in place; both are let go only afterwards.
TqbBarItem::~TqbBarItem() {
    qbLifeEnd(this);
    ComponentState << csDestroying;
    if (OnDestroy) {
        TNotifyEvent handler = OnDestroy;
        handler(this);
    }
    std::erase(InternalItemList(), this);
    DestroyLinks();
    if (FBarManager != nullptr) {
        // The local copy stays usable for the form update below, whatever RemoveItem does to the
        // field.
        TqbBarManager* manager = FBarManager;
        manager->RemoveItem(this);
        // An open customising form must not keep listing the item.
        if (!manager->GetIsDestroying() && CustomizedBy(manager)) {
            FullUpdateCustomizingBarItems();
        }
    }
    FActionLink.reset();
    // The event holds a pointer to this item, so it is cut before the bitmap goes.
    FGlyph->OnChange = nullptr;
    FGlyph.reset();
}

// ---------------------------------------------------------------------------
// Read accessors

TBasicAction* TqbBarItem::GetAction() const {
    return FActionLink != nullptr ? FActionLink->GetAction() : nullptr;
}

// An item set to ivInCustomizing shows only while its manager is customising; without a manager it
// counts as hidden.
bool TqbBarItem::GetActuallyVisible() const {
    return FVisible == ivAlways || (FVisible == ivInCustomizing && FBarManager != nullptr &&
                                    FBarManager->GetIsCustomizing());
}

// The first link whose control is active, or null when none is.
TqbBarItemLink* TqbBarItem::GetCurItemLink() const {
    for (TqbBarItemLink* link : FLinks) {
        if (link->GetControl() != nullptr && link->GetControl()->GetActive()) {
            return link;
        }
    }
    return nullptr;
}

bool TqbBarItem::GetEnabled() const {
    // While the user customises, every command of a category can be picked
    // up, whatever its own state.
    if (FBarManager != nullptr && FBarManager->GetIsCustomizing() &&
        !FBarManager->GetIsDesigning() && FCategory >= 0) {
        return true;
    }
    return FEnabled;
}

bool TqbBarItem::GetFlat() const {
    return FBarManager != nullptr && FBarManager->GetFlat();
}

// A linear search through the manager's items; -1 both without a manager and when the item is not
// listed.
int TqbBarItem::GetIndex() const {
    if (FBarManager == nullptr) {
        return -1;
    }
    for (int i = 0; i < FBarManager->GetItemCount(); ++i) {
        if (FBarManager->GetItem(i) == this) {
            return i;
        }
    }
    return -1;
}

bool TqbBarItem::GetIsDesigning() const {
    return ComponentState.Contains(csDesigning);
}

bool TqbBarItem::GetIsDestroying() const {
    return ComponentState.Contains(csDestroying);
}

bool TqbBarItem::GetIsLoading() const {
    return ComponentState.Contains(csLoading);
}

TqbBarItemLink* TqbBarItem::GetLinks(int Index) const {
    if (Index < 0 || Index >= GetLinkCount()) {
        return nullptr;
    }
    return FLinks[static_cast<size_t>(Index)];
}

// One link with a place among the visible ones is enough; an item without links is not visible to
// the user.
bool TqbBarItem::GetVisibleForUser() const {
    return std::any_of(FLinks.begin(), FLinks.end(),
                       [](const TqbBarItemLink* l) { return l->GetCanVisibleIndex() != -1; });
}

bool TqbBarItem::HasControls() const {
    return std::any_of(FLinks.begin(), FLinks.end(),
                       [](const TqbBarItemLink* l) { return l->GetControl() != nullptr; });
}

// The index must lie within the manager's image list: with 3 images, 0 to 2 count as linked, while
// -1 and 3 do not.
bool TqbBarItem::ImageIndexLinked() const {
    TCustomImageList* images = FBarManager != nullptr ? FBarManager->GetImages() : nullptr;
    return images != nullptr && FImageIndex >= 0 && FImageIndex < images->GetCount();
}

// Removes the first "&" and the first "..." only: "&Open..." gives "Open", and "Save && Exit"
// gives "Save & Exit".
AnsiString TqbBarItem::GetHintFromCaption() const {
    AnsiString s = FCaption;
    const int amp = s.Pos("&");
    if (amp > 0) {
        s.Delete(amp, 1);
    }
    const int dots = s.Pos("...");
    if (dots > 0) {
        s.Delete(dots, 3);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Setters

void TqbBarItem::SetAction(TBasicAction* Value) {
    // Dropping the link leaves the values the item took from the action as they are.
    if (Value == nullptr) {
        FActionLink.reset();
        return;
    }
    if (FActionLink == nullptr) {
        FActionLink = GetActionLinkClass();
    }
    FActionLink->SetAction(Value);
    FActionLink->OnChange = [this](TObject* sender) { DoActionChange(sender); };
    // ActionChange ignores a sender that is not the current action, so the link must hold it by
    // now. An action still loading fills only values the item has at their defaults.
    ActionChange(Value, Value->ComponentState.Contains(csLoading));
    // Asks the action to announce its end, upon which Notification drops the link.
    Value->FreeNotification(this);
}

void TqbBarItem::SetAlign(TqbBarItemAlign Value) {
    if (Value != FAlign) {
        FAlign = Value;
        AlignChanged();
    }
}

namespace {

// The hint's short part: before its first "|", all of it without one.
AnsiString ShortHintOf(const AnsiString& hint) {
    // Positions count from 1 and 0 means not found. A hint that starts with the bar has an empty
    // short part.
    const int bar = hint.Pos("|");
    return bar > 0 ? hint.SubString(1, bar - 1) : hint;
}

} // namespace

void TqbBarItem::SetCaption(const AnsiString& Value) {
    if (Value == FCaption) {
        return;
    }
    // Must be worked out before FCaption changes, since it asks whether the hint still matches the
    // old caption. A hint written by hand differs from it and is left alone.
    const bool hintFollows =
        !IsSubItem() && (FHint.IsEmpty() || ShortHintOf(FHint) == GetHintFromCaption());
    FCaption = Value;
    if (GetIsLoading()) {
        return;
    }
    if (hintFollows) {
        const AnsiString h = GetHintFromCaption();
        const int bar = FHint.Pos("|");
        // Only the short part is replaced. With the hint "Open|Opens a file" and the new caption
        // "&Save...", the bar is at 5, the 13 characters from there are kept, and the result is
        // "Save|Opens a file".
        FHint = bar > 0 ? h + FHint.SubString(bar, FHint.Length() - bar + 1) : h;
    }
    CaptionChanged();
}

void TqbBarItem::SetCategory(int Value) {
    // While loading, the number is taken without the range check and without telling the form or
    // the designer.
    if (GetIsLoading()) {
        FCategory = Value;
        return;
    }
    if (Value == FCategory || FBarManager == nullptr || Value < 0 ||
        Value >= FBarManager->GetCategories()->Count()) {
        return;
    }
    FCategory = Value;
    // An open customising form shows the item under its new category.
    if (CustomizedBy(FBarManager)) {
        UpdateCustomizingBarItemsEx(this, false);
    }
    FBarManager->DesignerModified();
}

void TqbBarItem::SetName(const AnsiString& name) {
    // Compared before the base call, which replaces the old name.
    const bool changed = name != GetName();
    TComponent::SetName(name);
    if (changed && CustomizedBy(FBarManager)) {
        UpdateCustomizingAllCommands();
        UpdateGroupItems();
    }
}

void TqbBarItem::SetDescription(const AnsiString& Value) {
    if (Value != FDescription) {
        FDescription = Value;
        if (FBarManager != nullptr) {
            FBarManager->UpdateItems(this);
        }
    }
}

void TqbBarItem::SetEnabled(bool Value) {
    if (Value != FEnabled) {
        FEnabled = Value;
        // While loading only the field is set; the controls are not told.
        if (!GetIsLoading()) {
            EnabledChanged();
        }
    }
}

void TqbBarItem::SetGlyph(TBitmap* Value) {
    // The bitmap's change event tells GlyphChanged; no bitmap empties it.
    const TBitmap empty;
    FGlyph->Assign(Value != nullptr ? Value : &empty);
}

void TqbBarItem::SetImageIndex(int Value) {
    if (Value != FImageIndex) {
        FImageIndex = Value;
        GlyphChanged();
    }
}

void TqbBarItem::SetShortCut(TShortCut Value) {
    if (Value != FShortCut) {
        FShortCut = Value;
        if (!GetIsLoading()) {
            ShortCutChanged();
        }
    }
}

void TqbBarItem::SetVisible(TqbBarItemVisible Value) {
    if (GetIsLoading()) {
        // FVisible stays as it is during loading; the value read is kept apart in FLoadedVisible.
        FLoadedVisible = Value;
        return;
    }
    if (Value != FVisible) {
        FVisible = Value;
        VisibleChanged();
    }
}

// ---------------------------------------------------------------------------
// Stored predicates

bool TqbBarItem::IsCaptionStored() const {
    // A value that still follows the action need not be saved, as the action supplies it again in
    // Loaded. The predicates below apply the same rule to their own value.
    return FActionLink == nullptr || !FActionLink->IsCaptionLinked();
}

bool TqbBarItem::IsEnabledStored() const {
    return FActionLink == nullptr || !FActionLink->IsEnabledLinked();
}

bool TqbBarItem::IsHelpContextStored() const {
    return FActionLink == nullptr || !FActionLink->IsHelpContextLinked();
}

bool TqbBarItem::IsHintStored() const {
    return FActionLink == nullptr || !FActionLink->IsHintLinked();
}

bool TqbBarItem::IsImageIndexStored() const {
    return FActionLink == nullptr || !FActionLink->IsImageIndexLinked();
}

bool TqbBarItem::IsShortCutStored() const {
    return FActionLink == nullptr || !FActionLink->IsShortCutLinked();
}

bool TqbBarItem::IsVisibleStored() const {
    return FActionLink == nullptr || !FActionLink->IsVisibleLinked();
}

bool TqbBarItem::IsOnClickStored() const {
    return FActionLink == nullptr || !FActionLink->IsOnExecuteLinked();
}

// ---------------------------------------------------------------------------
// Links, action and glyph events

void TqbBarItem::DestroyLinks() {
    // Each link leaves the list and loses its item pointer before it is deleted, so its destructor
    // cannot reach back into this item. Reading the list afresh each time also copes with a
    // deletion that removes further links.
    while (!FLinks.empty()) {
        TqbBarItemLink* link = FLinks.back();
        FLinks.pop_back();
        link->FItem = nullptr;
        delete link;
    }
}

void TqbBarItem::DoActionChange(TObject* Sender) {
    // Events from an action that has since been replaced are ignored. A real change overwrites all
    // values, not just the defaults.
    if (Sender != nullptr && Sender == GetAction()) {
        ActionChange(Sender, false);
    }
}

void TqbBarItem::OnGlyphChanged(TObject*) {
    GlyphChanged();
}

// ---------------------------------------------------------------------------
// Change fan-out

template <class F> void TqbBarItem::ForEachControl(bool skipUser, TqbBarUserDefine user, F f) {
    // A control's reaction may re-lay out its window, which never frees
    // links; the copy guards against a handler that does.
    const std::vector<TqbBarItemLink*> links = FLinks;
    for (TqbBarItemLink* link : links) {
        // Looks the pointer up in the live list before using it, because an earlier reaction may
        // have freed that link.
        if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) {
            continue;
        }
        // A link on which the user set a caption or glyph of its own does not show the item's, so
        // it is passed over. With skipUser false the user argument has no effect, and callers pass
        // udCaption merely to fill the place.
        if (skipUser && link->GetUserDefine().Contains(user)) {
            continue;
        }
        if (TqbBarItemControl* control = link->GetControl()) {
            f(control);
        }
    }
}

void TqbBarItem::CaptionChanged() {
    ForEachControl(true, udCaption, [](TqbBarItemControl* c) { c->CaptionChanged(); });
    if (FBarManager != nullptr) {
        FBarManager->UpdateItems(this);
    }
}

void TqbBarItem::EnabledChanged() {
    ForEachControl(false, udCaption, [](TqbBarItemControl* c) { c->EnabledChanged(); });
}

void TqbBarItem::GlyphChanged() {
    ForEachControl(true, udGlyph, [](TqbBarItemControl* c) { c->GlyphChanged(); });
    if (FBarManager != nullptr) {
        FBarManager->UpdateItems(this);
    }
}

void TqbBarItem::ShortCutChanged() {
    ForEachControl(false, udCaption, [](TqbBarItemControl* c) { c->ShortCutChanged(); });
    if (FBarManager != nullptr) {
        FBarManager->UpdateItems(this);
    }
}

void TqbBarItem::AlignChanged() {
    if (!GetIsLoading()) {
        ForEachControl(false, udCaption, [](TqbBarItemControl* c) { c->AlignChanged(); });
    }
}

bool TqbBarItem::HasAccel(TqbBarItemLink*) {
    return GetEnabled();
}

void TqbBarItem::Update() {
    ForEachControl(false, udCaption, [](TqbBarItemControl* c) {
        // The selected control of an active window paints itself as the
        // selection moves.
        TCustomqbBarControl* parent = c->GetParent();
        if (!c->GetIsSelected() || parent == nullptr || !parent->GetIsActive()) {
            c->Repaint();
        }
    });
}

// Repaints the whole bar where Update repaints one control, under the same rule for the selected
// control. A control without a parent is skipped here.
void TqbBarItem::UpdateEx() {
    ForEachControl(false, udCaption, [](TqbBarItemControl* c) {
        TCustomqbBarControl* parent = c->GetParent();
        if (parent != nullptr && (!c->GetIsSelected() || !parent->GetIsActive())) {
            parent->RepaintBar();
        }
    });
}

void TqbBarItem::VisibleChanged() {
    if (GetIsDesigning()) {
        return;
    }
    TqbBarManager* manager = FBarManager;
    // The former lock state is remembered rather than simply cleared, so a caller that had already
    // locked updates finds them still locked afterwards.
    const bool lock = manager != nullptr && manager->GetLockUpdate();
    if (manager != nullptr) {
        manager->SetLockUpdate(true);
    }
    // Runs on both the normal and the exception path; otherwise an error in a control would leave
    // the manager locked. The lock is put back before UpdateItems.
    auto restore = [&] {
        if (manager != nullptr) {
            manager->SetLockUpdate(lock);
            manager->UpdateItems(this);
        }
    };
    try {
        // Works on a copy because creating and destroying controls can run code that changes the
        // list.
        const std::vector<TqbBarItemLink*> links = FLinks;
        for (TqbBarItemLink* link : links) {
            // The bar's visibility lists are brought up to date before CanVisible is asked below.
            link->GetLinks()->RefreshVisibilityLists();
            if (GetActuallyVisible()) {
                link->BringToTopInRecentList(false);
                // Only a link that may show gets a control: a hidden link
                // of a visible item stays without one.
                if (link->GetControl() == nullptr && link->CanVisible()) {
                    link->CreateControl();
                }
                if (TqbBarItemControl* control = link->GetControl()) {
                    control->VisibleChanged();
                }
            } else {
                link->SendToBottomInRecentList();
                if (TqbBarItemControl* control = link->GetControl()) {
                    // The control must still exist to react to the change, so it is told first and
                    // destroyed after.
                    control->VisibleChanged();
                    link->DestroyControl();
                }
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---------------------------------------------------------------------------
// Clicking

void TqbBarItem::Click() {
    if (CanClicked()) {
        DirectClick();
    }
}

// Skips the CanClicked test that Click makes, but a disabled item still does nothing.
void TqbBarItem::DirectClick() {
    if (!GetEnabled()) {
        return;
    }
    // A handler may free this item: ask the token before every further step.
    const TqbLifeToken life(this);
    try {
        if (FBarManager != nullptr) {
            FBarManager->DoClickItem(this);
        }
        if (life.Alive()) {
            DoClick();
        }
    } catch (...) {
        // Exceptions end here and do not reach the caller. The item is named as sender only if it
        // still exists.
        Application->HandleException(life.Alive() ? this : nullptr);
    }
}

void TqbBarItem::DoClick() {
    TBasicAction* action = GetAction();
    // ActionChange copies the action's handler into OnClick, so an equal handler means the click
    // belongs to the action and goes through its link. A different handler runs alone, and the
    // action is not executed. In the designer the action is not executed either.
    if (OnClick && (action == nullptr || !SameEvent(action->OnExecute, OnClick))) {
        // A copy: the handler may free the item and its event with it.
        TNotifyEvent handler = OnClick;
        handler(this);
    } else if (!GetIsDesigning() && FActionLink != nullptr) {
        FActionLink->Execute(this);
    }
}

// ---------------------------------------------------------------------------
// Actions

std::unique_ptr<TqbBarItemActionLink> TqbBarItem::GetActionLinkClass() {
    // Builds the link object itself, not a class reference; SetAction calls it only when the item
    // has no link yet.
    return std::make_unique<TqbBarItemActionLink>(this);
}

// With CheckDefaults set, a value is taken only where the item still has its default: empty
// caption or hint, image -1, shortcut 0, enabled, visible. An item captioned "Open" keeps that
// against an action's "Open File"; without CheckDefaults it becomes "Open File".
void TqbBarItem::ActionChange(TObject* Sender, bool CheckDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (action == nullptr || action != GetAction()) {
        return;
    }
    if (!CheckDefaults || FCaption.IsEmpty()) {
        SetCaption(action->GetCaption());
    }
    if (auto* button = dynamic_cast<TqbBarButton*>(this)) {
        if (!CheckDefaults || !button->GetDown()) {
            button->SetDown(action->GetChecked());
        }
    }
    if (!CheckDefaults || GetEnabled()) {
        SetEnabled(action->GetEnabled());
    }
    if (!CheckDefaults || FHelpContext == 0) {
        FHelpContext = action->GetHelpContext();
    }
    if (!CheckDefaults || FHint.IsEmpty()) {
        // Comes after SetCaption, which may derive a hint from the caption; in a full update the
        // action's own hint therefore wins.
        FHint = action->GetHint();
    }
    if (!CheckDefaults || FImageIndex == -1) {
        SetImageIndex(action->GetImageIndex());
    }
    if (!CheckDefaults || FShortCut == 0) {
        SetShortCut(action->GetShortCut());
    }
    if (!CheckDefaults || FVisible == ivAlways) {
        SetVisible(VisibleToqbBarVisible(action->GetVisible()));
    }
    if (!CheckDefaults || !OnClick) {
        OnClick = action->OnExecute;
    }
}

void TqbBarItem::AssignTo(TPersistent* Dest) const {
    auto* action = dynamic_cast<TCustomAction*>(Dest);
    if (action == nullptr) {
        TComponent::AssignTo(Dest);
        return;
    }
    action->SetCaption(FCaption);
    if (const auto* button = dynamic_cast<const TqbBarButton*>(this)) {
        action->SetChecked(button->GetDown());
    }
    action->SetEnabled(GetEnabled());
    action->SetHelpContext(FHelpContext);
    action->SetHint(FHint);
    action->SetImageIndex(FImageIndex);
    action->SetShortCut(FShortCut);
    // An action knows only shown or hidden, so for ivInCustomizing its visibility is left alone.
    if (FVisible != ivInCustomizing) {
        action->SetVisible(FVisible == ivAlways);
    }
    action->OnExecute = OnClick;
}

// ---------------------------------------------------------------------------
// Streaming and notifications

void TqbBarItem::Loaded() {
    TComponent::Loaded();
    // Runs after the base call has ended the loading state, so the setters notify the controls
    // again. Values read from the stream win over the action's, except where they equal the
    // defaults.
    if (TBasicAction* action = GetAction()) {
        ActionChange(action, true);
    }
    if (OnLoaded) {
        // A copy, since the handler may free the item together with its event.
        TNotifyEvent handler = OnLoaded;
        handler(this);
    }
}

void TqbBarItem::SetParentComponent(TComponent* Value) {
    // While loading, the parent passed in is ignored and the item keeps the manager found in the
    // constructor.
    if (GetIsLoading()) {
        return;
    }
    auto* manager = dynamic_cast<TqbBarManager*>(Value);
    if (manager == nullptr) {
        throw EInvalidCast("Invalid class typecast");
    }
    FBarManager = manager;
    BarManagerChanged();
}

TComponent* TqbBarItem::GetParentComponent() const {
    // An item with a negative category reports no parent, even though it may have a manager.
    return HasParent() ? FBarManager : nullptr;
}

bool TqbBarItem::HasParent() const {
    return FCategory >= 0;
}

void TqbBarItem::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The action is being freed, so the link is dropped before its pointer goes stale. If
    // ActionFreed has already done so, GetAction is null and nothing happens.
    if (Operation == opRemove && AComponent != nullptr && AComponent == GetAction()) {
        SetAction(nullptr);
    }
}
