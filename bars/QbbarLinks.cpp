// Item links: one occurrence of an item on a bar or in a menu, and the
// ordered links of one owner with their derived lists, the recent list of
// personalised menus, keyboard navigation and accelerators.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

namespace {

// A linear search by address. A null or unlisted link gives -1, which the callers use as the mark
// for "not in this list".
int IndexIn(const std::vector<TqbBarItemLink*>& list, const TqbBarItemLink* link) {
    const auto it = std::find(list.begin(), list.end(), link);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// An index outside the list gives null rather than an error, so a caller can pass the result of a
// failed search straight in.
TqbBarItemLink* At(const std::vector<TqbBarItemLink*>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return nullptr;
    }
    return list[static_cast<size_t>(index)];
}

// Without a manager this is false, so a link that belongs to no manager applies its changes at
// once instead of holding them back for a later load.
bool ManagerLoading(const TqbBarManager* manager) {
    return manager != nullptr && manager->GetIsLoading();
}

bool ManagerDesigning(const TqbBarManager* manager) {
    return manager != nullptr && manager->GetIsDesigning();
}

// A link whose control has not been created, or has been destroyed, cannot take the selection, so
// keyboard navigation steps over it.
bool Selectable(const TqbBarItemLink* link) {
    return link->GetControl() != nullptr && link->GetControl()->CanSelect();
}

} // namespace

// Returns the character behind the last single ampersand, or 0 if there is none. In "&Save &&
// E&xit" the S is found first, the doubled ampersand is skipped as literal text, and x then
// replaces S as the answer.
char qbAccelCharOf(const AnsiString& caption) {
    const char* s = caption.c_str();
    const int n = caption.Length();
    char accel = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] != '&') {
            continue;
        }
        // An ampersand at the very end marks nothing, and stopping here keeps the next read inside
        // the caption's characters.
        if (i + 1 >= n) {
            break;
        }
        if (s[i + 1] != '&') {
            accel = s[i + 1];
        }
        // Steps over the second character of the pair, so that the second half of a doubled
        // ampersand is not taken for the start of a new mark.
        ++i;
    }
    return accel;
}

// ---------------------------------------------------------------------------
// The link: construction and destruction

TqbBarItemLink::TqbBarItemLink(TCollection* Collection) : TCollectionItem(Collection) {
    qbLifeBegin(this);
    // Must come before the lines below: the manager and the recent list are both reached through
    // FLinks. A collection of another type leaves it null, and the link then has neither.
    FLinks = dynamic_cast<TqbBarItemLinks*>(Collection);
    FUserGlyph = std::make_unique<TBitmap>();
    TqbBarManager* manager = GetBarManager();
    FUseCount = manager != nullptr ? manager->GetMostRecentlyUsedUseCount() : 0;
    AddToRecentList();
    // Raised last, when the use count and the place in the recent list are set. The link has no
    // item yet at this point, so a handler has to expect a null item.
    if (manager != nullptr && !manager->GetIsLoading() && manager->OnItemLinkAdd) {
        manager->OnItemLinkAdd(manager, this);
    }
}

// The order matters. The manager's event comes first, while item, control and collection are still
// attached; then the selection, the control and the item's back reference go; the link leaves its
// collection last. FLinks is never cleared, because the final steps still reach the bar window
// through it.
TqbBarItemLink::~TqbBarItemLink() {
    qbLifeEnd(this);
    qbBarForgetCustomizingPopupItemLink(this);
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && !manager->GetIsDestroying() && manager->OnItemLinkDelete) {
        manager->OnItemLinkDelete(manager, this);
    }
    // The separator of a link dragged away in customising mode stays in
    // place by the next link's flag; dragging comes with customisation.
    if (FControl != nullptr) {
        TCustomqbBarControl* window = GetBarControl();
        // The selection has to be dropped before the control is deleted, or the window and the
        // manager would go on holding a pointer to a dead control.
        if (window != nullptr && !window->IsDestroying() && window->GetSelectedItem() == FControl) {
            if (manager != nullptr) {
                manager->SetSelectedItem(nullptr);
            }
            window->ClearSelectedItem();
        }
        DestroyControl();
    }
    if (FItem != nullptr) {
        std::erase(FItem->FLinks, this);
        FItem = nullptr;
    }
    if (FLinks != nullptr) {
        RemoveFromRecentList();
        std::erase(FLinks->FAvailable, this);
        std::erase(FLinks->FCanVisible, this);
        std::erase(FLinks->FVisible, this);
    }
    FUserGlyph.reset();
    SetCollection(nullptr);
    // While the collection deletes its own links, FDestroying suppresses the repaint and the
    // OnChange call, which would otherwise run once for every link of a half-emptied list.
    if (FLinks != nullptr && !FLinks->FDestroying) {
        TCustomqbBarControl* window = FLinks->FBarControl;
        if (window != nullptr && window->HandleAllocated() && !window->IsDestroying()) {
            window->RepaintBar();
            if (FLinks->OnChange) {
                // The handler is copied first, so that one which assigns a new OnChange does not
                // replace the callable that is still running.
                TNotifyEvent handler = FLinks->OnChange;
                handler(FLinks);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Derived values

AnsiString TqbBarItemLink::GetCaption() const {
    // The link's own caption counts when udCaption is set, even if it is empty. Without an item it
    // is also the fallback, as there is nothing to inherit from.
    return FUserDefine.Contains(udCaption) || FItem == nullptr ? FUserCaption : FItem->GetCaption();
}

TBitmap* TqbBarItemLink::GetGlyph() const {
    return FUserDefine.Contains(udGlyph) || FItem == nullptr ? FUserGlyph.get() : FItem->GetGlyph();
}

TqbBarPaintStyle TqbBarItemLink::GetPaintStyle() const {
    if (FUserDefine.Contains(udPaintStyle) || FItem == nullptr) {
        return FUserPaintStyle;
    }
    if (const auto* button = dynamic_cast<const TqbBarButton*>(FItem)) {
        return button->GetPaintStyle();
    }
    // Items that are not buttons carry no paint style of their own, so their links are standard
    // unless the link overrides it.
    return psStandard;
}

int TqbBarItemLink::GetWidth() const {
    if (FUserDefine.Contains(udWidth)) {
        return FUserWidth;
    }
    // The cast of a null item is null as well, so a link without an item, or with one that is no
    // edit, reports 0 unless udWidth is set.
    if (const auto* edit = dynamic_cast<const TqbBarEdit*>(FItem)) {
        return edit->GetWidth();
    }
    return 0;
}

// Says whether the link may be shown at all: it has an item, the item is visible and so is the
// link itself. Whether the recent list currently hides it is a separate matter, answered by
// GetVisibleIndex.
bool TqbBarItemLink::CanVisible() const {
    return FItem != nullptr && FItem->GetActuallyVisible() && FVisible;
}

TqbBarManager* TqbBarItemLink::GetBarManager() const {
    return FLinks != nullptr ? FLinks->GetBarManager() : nullptr;
}

TCustomqbBarControl* TqbBarItemLink::GetBarControl() const {
    return FLinks != nullptr ? FLinks->GetBarControl() : nullptr;
}

// Gives the separator as it is to be drawn, which can differ from the stored flag. A link that is
// not shown reports its plain flag, and the first shown link never has a separator because nothing
// stands before it.
bool TqbBarItemLink::GetBeginGroup() const {
    const int v = GetVisibleIndex();
    if (v == -1) {
        return FBeginGroup;
    }
    if (v == 0) {
        return false;
    }
    if (FBeginGroup) {
        return true;
    }
    // A hidden link between the previous visible one and this one passes
    // its separator on.
    const TqbBarItemLink* previous = FLinks->GetVisibleItem(v - 1);
    // Example: the available links are A, B, C, where B is hidden and begins a group, and A and C
    // are shown. For C, from is 0 and to is 2, so B at 1 is examined and C gets the separator.
    const int from = FLinks->AvailableIndexOf(previous);
    const int to = FLinks->AvailableIndexOf(this);
    for (int i = from + 1; i < to; ++i) {
        const TqbBarItemLink* between = FLinks->GetAvailableItem(i);
        if (between->GetVisibleIndex() == -1 && between->FBeginGroup) {
            return true;
        }
    }
    return false;
}

int TqbBarItemLink::GetAvailableIndex() const {
    return FLinks != nullptr ? FLinks->AvailableIndexOf(this) : -1;
}

int TqbBarItemLink::GetCanVisibleIndex() const {
    return FLinks != nullptr ? FLinks->CanVisibleIndexOf(this) : -1;
}

int TqbBarItemLink::GetVisibleIndex() const {
    return FLinks != nullptr ? FLinks->VisibleIndexOf(this) : -1;
}

// ---------------------------------------------------------------------------
// Setters

void TqbBarItemLink::SetItem(TqbBarItem* Value) {
    if (Value == FItem) {
        return;
    }
    // A control shows one item: the old one's goes with it.
    DestroyControl();
    if (FItem != nullptr) {
        std::erase(FItem->FLinks, this);
        FItem = nullptr;
    }
    // Setting no item destroys the link itself, so a caller must not touch the link after passing
    // null.
    if (Value == nullptr) {
        delete this;
        return;
    }
    // Watches whether this link survives the calls below. The catch block asks it before using any
    // member, since the link may have been deleted by the time an exception arrives.
    const TqbLifeToken life(this);
    try {
        auto* ownerItem =
            FLinks != nullptr ? dynamic_cast<TqbBarItem*>(FLinks->GetOwner()) : nullptr;
        // When the links belong to an item, that item may refuse the new one. The old item has
        // been let go by then, so a refused link is left without an item.
        if (ownerItem != nullptr && !ownerItem->CanContainItem(Value)) {
            throw Exception(LoadResourceString("39009"));
        }
        // Both directions of the connection are set before the lists are rebuilt, because
        // RefreshVisibilityLists leaves out links that have no item.
        FItem = Value;
        Value->FLinks.push_back(this);
        if (FLinks != nullptr) {
            FLinks->RefreshVisibilityLists();
            auto* owner = dynamic_cast<TComponent*>(FLinks->GetOwner());
            // While the owner is still loading, the recent order is left alone; Loaded runs the
            // same check for every link that has an item.
            if (owner != nullptr && !owner->ComponentState.Contains(csLoading)) {
                CheckMostRecentlyUsed();
            }
            if (GetBarControl() != nullptr && CanVisible()) {
                CreateControl();
            }
        }
    } catch (...) {
        if (life.Alive()) {
            ItemLinkChanged();
        }
        throw;
    }
    ItemLinkChanged();
}

void TqbBarItemLink::SetVisible(bool Value) {
    TqbBarManager* manager = GetBarManager();
    // During loading or a collection's Assign the value is only noted. Loaded and
    // TqbBarItemLinks::Assign pass it to this setter again once the links are in place.
    if (ManagerLoading(manager) || (FLinks != nullptr && FLinks->FAssigning)) {
        FLoadedVisible = Value;
        return;
    }
    // The pending value follows too, so that a later Loaded re-applies
    // this one rather than one from before.
    FLoadedVisible = Value;
    if (Value == FVisible) {
        return;
    }
    FVisible = Value;
    // In design mode the lists hold every link with an item whatever its flag, so just the flag
    // changes and the control stays.
    if (!ManagerDesigning(manager) && FLinks != nullptr) {
        // Has to run before the recent list is touched: BringToTopInRecentList and
        // SendToBottomInRecentList look up the link's position in these lists.
        FLinks->RefreshVisibilityLists();
        if (Value) {
            BringToTopInRecentList(false);
            if (GetBarControl() != nullptr && CanVisible()) {
                CreateControl();
                if (FControl != nullptr) {
                    FControl->VisibleChanged();
                }
            }
        } else {
            SendToBottomInRecentList();
            if (FControl != nullptr) {
                // The control is told while it still exists; it is deleted straight afterwards.
                FControl->VisibleChanged();
                DestroyControl();
            }
        }
    }
    ItemLinkChanged();
}

void TqbBarItemLink::SetBeginGroup(bool Value) {
    if (Value == FBeginGroup) {
        return;
    }
    FBeginGroup = Value;
    if (FControl != nullptr) {
        FControl->BeginGroupChanged();
    }
    ItemLinkChanged();
}

void TqbBarItemLink::SetMostRecentlyUsed(bool Value) {
    if (Value == FMostRecentlyUsed) {
        return;
    }
    FMostRecentlyUsed = Value;
    // During loading just the flag is kept. Loaded turns it into a use count and a place in the
    // recent list.
    if (!ManagerLoading(GetBarManager())) {
        CheckMostRecentlyUsed();
    }
}

void TqbBarItemLink::SetUserCaption(const AnsiString& Value) {
    // The same text is still a change when udCaption is not set: it turns an inherited caption
    // into one fixed on this link.
    if (Value == FUserCaption && FUserDefine.Contains(udCaption)) {
        return;
    }
    FUserCaption = Value;
    FUserDefine << udCaption;
    if (FControl != nullptr) {
        FControl->CaptionChanged();
    }
    ItemLinkChanged();
}

// Taking a flag away also clears the stored value behind it, so setting the flag again later
// starts from an empty caption or glyph, the standard style or width 0, not from the old override.
void TqbBarItemLink::SetUserDefine(TqbBarUserDefines Value) {
    if (Value == FUserDefine) {
        return;
    }
    FUserDefine = Value;
    if (!Value.Contains(udCaption)) {
        FUserCaption = AnsiString();
    }
    if (!Value.Contains(udGlyph)) {
        const TBitmap empty;
        FUserGlyph->Assign(&empty);
    }
    if (!Value.Contains(udPaintStyle)) {
        FUserPaintStyle = psStandard;
    }
    if (!Value.Contains(udWidth)) {
        FUserWidth = 0;
    }
    if (FControl != nullptr) {
        FControl->CaptionChanged();
        FControl->GlyphChanged();
    }
    ItemLinkChanged();
}

// The picture is copied, so the caller keeps its bitmap. Null stores an empty picture and still
// sets udGlyph, which gives the link a blank glyph rather than the item's.
void TqbBarItemLink::SetUserGlyph(TBitmap* Value) {
    const TBitmap empty;
    FUserGlyph->Assign(Value != nullptr ? Value : &empty);
    FUserDefine << udGlyph;
    if (FControl != nullptr) {
        FControl->GlyphChanged();
    }
    ItemLinkChanged();
}

void TqbBarItemLink::SetUserPaintStyle(TqbBarPaintStyle Value) {
    // Compared with the style in effect, not with the stored one. Choosing the style the item
    // already has creates no override, and the link goes on following the item.
    if (Value == GetPaintStyle()) {
        return;
    }
    FUserPaintStyle = Value;
    FUserDefine << udPaintStyle;
    if (auto* control = dynamic_cast<TqbBarButtonControl*>(FControl)) {
        control->PaintStyleChanged();
    }
    ItemLinkChanged();
}

void TqbBarItemLink::SetUserWidth(int Value) {
    CheckEditWidth(Value);
    // As with the paint style, the effective width decides: if the edit item is 100 wide and 100
    // is set here, udWidth stays unset and later changes of the item's width still show.
    if (Value == GetWidth()) {
        return;
    }
    FUserWidth = Value;
    FUserDefine << udWidth;
    if (auto* control = dynamic_cast<TqbBarEditControl*>(FControl)) {
        control->WidthChanged();
    }
    ItemLinkChanged();
}

// Parks the saved values; they take effect in Loaded, once all links exist and can be put in
// order.
void TqbBarItemLink::SetLoadedUsage(int RecentIndex, int UseCount) {
    FLoadedRecentIndex = RecentIndex;
    FLoadedUseCount = UseCount;
}

// The common end of the setters. The designer is told only during customising and only for links
// that have a window; the change event is held back while the manager is loading.
void TqbBarItemLink::ItemLinkChanged() {
    TqbBarManager* manager = GetBarManager();
    TCustomqbBarControl* window = GetBarControl();
    if (manager != nullptr && window != nullptr && manager->GetIsCustomizing()) {
        manager->DesignerModified();
    }
    if (manager != nullptr && !manager->GetIsLoading() && manager->OnItemLinkChange) {
        manager->OnItemLinkChange(manager, this);
    }
}

void TqbBarItemLink::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TqbBarItemLink*>(Source);
    if (source == nullptr) {
        TCollectionItem::Assign(Source);
        return;
    }
    // The override values are copied before the flags. SetUserDefine below then clears those whose
    // flag the source does not have.
    FData = source->FData;
    FUserCaption = source->FUserCaption;
    FUserGlyph->Assign(source->FUserGlyph.get());
    FUserPaintStyle = source->FUserPaintStyle;
    FUserWidth = source->FUserWidth;
    // A bar reset assigns from a copy of the form: the link takes the item
    // of the same name on its own manager's form (none when the form lacks
    // it; the reset drops such links).
    TqbBarItem* item = source->FItem;
    if (qbBarResetting() && item != nullptr) {
        TqbBarManager* manager = GetBarManager();
        TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
        auto* own = form != nullptr
                        ? dynamic_cast<TqbBarItem*>(form->FindComponent(item->GetName()))
                        : nullptr;
        // The item found by name must also belong to the same manager, since a form can hold items
        // of several.
        item = own != nullptr && own->GetBarManager() == manager ? own : nullptr;
    }
    SetItem(item);
    SetUserDefine(source->FUserDefine);
    // Copies the separator as drawn, not the raw flag. A source link that shows a separator passed
    // on by a hidden neighbour therefore gives its copy a separator of its own.
    SetBeginGroup(source->GetBeginGroup());
    SetVisible(source->FVisible);
}

// ---------------------------------------------------------------------------
// The control

void TqbBarItemLink::CreateControl() {
    TCustomqbBarControl* window = GetBarControl();
    if (FControl != nullptr || window == nullptr || FItem == nullptr) {
        return;
    }
    // A window item on a vertical toolbar shows as a plain button.
    if (dynamic_cast<TqbBarWindowItem*>(FItem) != nullptr && window->IsVerticalWindow()) {
        FControl = new TqbBarButtonControl(this);
        return;
    }
    // The lookup goes by the item's actual class, because typeid on a dereferenced object of a
    // polymorphic type gives its run-time type.
    const TqbBarItemControlClass controlClass = qbBarItemControlClassOf(typeid(*FItem));
    if (controlClass) {
        FControl = controlClass.Create(this);
    }
}

void TqbBarItemLink::DestroyControl() {
    // FControl is cleared before the delete, so code reached from the control's destructor finds
    // no control and cannot delete it twice.
    TqbBarItemControl* control = FControl;
    FControl = nullptr;
    delete control;
}

// ---------------------------------------------------------------------------
// Accelerators and items

bool TqbBarItemLink::IsAccel(WORD Key, TShiftState Shift) const {
    const char accel = qbAccelCharOf(GetCaption());
    if (accel == 0) {
        return false;
    }
    const auto uc = static_cast<unsigned char>(accel);
    const char lower = static_cast<char>(std::tolower(uc));
    // For a capital letter in the caption Shift is ignored, so both S and Shift+S match. Other
    // characters need exactly the Shift state that types them.
    if (std::isupper(uc)) {
        Shift >> ssShift;
    }
    const short scan = VkKeyScan(lower);
    // The layout has no key for this character, so no key press can match it.
    if (scan == -1) {
        return false;
    }
    // VkKeyScan packs two values: the low byte is the virtual key, the high byte the modifiers,
    // with bit 0 for Shift and bit 1 for Ctrl.
    const int vk = scan & 0xFF;
    const int state = (scan >> 8) & 0xFF;
    TShiftState wanted;
    if ((state & 1) != 0) {
        wanted << ssShift;
    }
    if ((state & 2) != 0) {
        wanted << ssCtrl;
    }
    return vk == Key && Shift == wanted;
}

bool TqbBarItemLink::HasItem(TqbBarItem* AItem) const {
    if (FItem == nullptr) {
        return false;
    }
    if (FItem == AItem) {
        return true;
    }
    // A sub-item holds what its own links hold, at any depth.
    auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(FItem);
    return subItem != nullptr && subItem->GetItemLinks()->HasItem(AItem);
}

void TqbBarItemLink::InitiateAction() {
    if (FItem != nullptr && FItem->GetActionLink() != nullptr) {
        FItem->GetActionLink()->Update();
    }
}

// ---------------------------------------------------------------------------
// The recent list

int TqbBarItemLink::GetRecentIndex() const {
    return FLinks != nullptr ? IndexIn(FLinks->FRecent, this) : -1;
}

void TqbBarItemLink::SetRecentIndex(int Value) {
    // Outside a collection there is no list to move in. The index is kept instead, and
    // RestoreRecentIndex can apply it once the link is back in one.
    if (FLinks == nullptr || GetCollection() == nullptr) {
        FSavedRecentIndex = Value;
        return;
    }
    FLinks->MoveInRecentList(this, Value);
    FLinks->RefreshVisibilityLists();
}

void TqbBarItemLink::SaveRecentIndex() {
    FSavedRecentIndex = GetRecentIndex();
}

void TqbBarItemLink::RestoreRecentIndex() {
    SetRecentIndex(FSavedRecentIndex);
}

void TqbBarItemLink::AddToRecentList() {
    if (FLinks != nullptr && IndexIn(FLinks->FRecent, this) == -1) {
        FLinks->FRecent.push_back(this);
    }
}

void TqbBarItemLink::RemoveFromRecentList() {
    if (FLinks != nullptr) {
        std::erase(FLinks->FRecent, this);
    }
}

// Moves and counts without any visibility test or repaint; BringToTopInRecentList adds those
// around it.
void TqbBarItemLink::InternalBringToTopInRecentList(bool IncCount) {
    if (FLinks != nullptr) {
        FLinks->MoveInRecentList(this, 0);
    }
    if (IncCount) {
        ++FUseCount;
    }
}

// Marks the link as just used. Only the recent order changes here, the visible list is not
// rebuilt, so a docked toolbar that did not show the link is asked to repaint and lay itself out
// again.
void TqbBarItemLink::BringToTopInRecentList(bool IncCount) {
    if (!CanVisible() || FLinks == nullptr) {
        return;
    }
    const bool wasVisible = GetVisibleIndex() != -1;
    InternalBringToTopInRecentList(IncCount);
    if (GetCanVisibleIndex() == -1) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    TCustomqbBarControl* window = GetBarControl();
    if (window != nullptr && window->IsToolbarWindow() && window->GetDockingStyle() != dsNone &&
        !wasVisible && manager != nullptr && manager->GetStyle() != bmsStandard &&
        window->HandleAllocated()) {
        // Posted rather than sent, so the repaint runs after the current handling has finished and
        // not in the middle of it.
        PostMessage(window->GetHandle(), TCustomqbBarControl::WM_REPAINTBAR, 0, 0);
    }
    // A click counts for every menu level above: the item that opened this
    // menu (the sub-item owning these links, or the button that dropped
    // this popup menu down) is brought up as well.
    auto* opener = dynamic_cast<TqbBarItem*>(FLinks->GetOwner());
    if (auto* popup = dynamic_cast<TqbBarPopupMenu*>(FLinks->GetOwner())) {
        TqbBarSubMenuControl* menu = popup->GetSubMenuControl();
        TqbBarButtonControl* button = menu != nullptr ? menu->GetButtonControl() : nullptr;
        opener = button != nullptr ? button->GetItem() : nullptr;
    }
    if (opener != nullptr) {
        if (TqbBarItemLink* current = opener->GetCurItemLink()) {
            // This call repeats the same step one level up, and the climb ends at an owner without
            // an opening item or at an opener without a current link.
            current->GetRealItemLink()->BringToTopInRecentList(IncCount);
        }
    }
}

void TqbBarItemLink::SendToBottomInRecentList() {
    if (FLinks == nullptr) {
        return;
    }
    const bool wasVisible = GetVisibleIndex() != -1;
    // MoveInRecentList takes the link out before it inserts. With five links the index is 4, four
    // remain after the removal, and 4 is then the position behind the last.
    FLinks->MoveInRecentList(this, static_cast<int>(FLinks->FRecent.size()) - 1);
    TqbBarManager* manager = GetBarManager();
    TCustomqbBarControl* window = GetBarControl();
    if (window != nullptr && window->IsToolbarWindow() && wasVisible && manager != nullptr &&
        manager->GetStyle() != bmsStandard && window->HandleAllocated()) {
        PostMessage(window->GetHandle(), TCustomqbBarControl::WM_REPAINTBAR, 0, 0);
    }
}

// Turns the flag into list state: a recently used link gets the manager's starting count and goes
// to the top, another gets 0 and goes to the bottom.
void TqbBarItemLink::CheckMostRecentlyUsed() {
    if (FMostRecentlyUsed) {
        TqbBarManager* manager = GetBarManager();
        FUseCount = manager != nullptr ? manager->GetMostRecentlyUsedUseCount() : 0;
        BringToTopInRecentList(false);
    } else {
        FUseCount = 0;
        SendToBottomInRecentList();
    }
}

// Copies count and position from a link of another list. The position is clamped to this list's
// length, so a longer source list does no harm.
void TqbBarItemLink::Synchronize(TqbBarItemLink* Source) {
    FUseCount = Source->FUseCount;
    SetRecentIndex(Source->GetRecentIndex());
}

// ---------------------------------------------------------------------------
// The collection

TqbBarItemLinks::TqbBarItemLinks(TqbBarManager* ABarManager, TPersistent* AOwner, TqbBar* Bar)
    : TCollection(CollectionItemFactory<TqbBarItemLink>()), FBarManager(ABarManager),
      FOwner(AOwner), FBar(Bar) {}

TqbBarItemLinks::~TqbBarItemLinks() {
    // The links go while the derived lists they leave still exist.
    FDestroying = true;
    // Never ended: it holds back the collection's Update, which would otherwise rebuild the lists
    // and raise OnChange after each deletion.
    BeginUpdate();
    while (GetCount() > 0) {
        // Deleting from the end keeps the remaining indexes valid, and each link takes itself out
        // of the collection, so the count falls by one each time.
        delete GetItem(GetCount() - 1);
    }
}

TqbBarItemLink* TqbBarItemLinks::Add() {
    return static_cast<TqbBarItemLink*>(TCollection::Add());
}

TqbBarItemLink* TqbBarItemLinks::GetItem(int Index) const {
    return static_cast<TqbBarItemLink*>(TCollection::GetItem(Index));
}

void TqbBarItemLinks::SetItem(int Index, TqbBarItemLink* Value) {
    TCollection::SetItem(Index, Value);
}

int TqbBarItemLinks::IndexOf(const TqbBarItemLink* Link) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItem(i) == Link) {
            return i;
        }
    }
    return -1;
}

int TqbBarItemLinks::AvailableIndexOf(const TqbBarItemLink* Link) const {
    return IndexIn(FAvailable, Link);
}

int TqbBarItemLinks::CanVisibleIndexOf(const TqbBarItemLink* Link) const {
    return IndexIn(FCanVisible, Link);
}

int TqbBarItemLinks::VisibleIndexOf(const TqbBarItemLink* Link) const {
    return IndexIn(FVisible, Link);
}

TqbBarItemLink* TqbBarItemLinks::GetAvailableItem(int Index) const {
    return At(FAvailable, Index);
}

TqbBarItemLink* TqbBarItemLinks::GetCanVisibleItem(int Index) const {
    return At(FCanVisible, Index);
}

TqbBarItemLink* TqbBarItemLinks::GetVisibleItem(int Index) const {
    return At(FVisible, Index);
}

TqbBarItemLink* TqbBarItemLinks::GetRecentItem(int Index) const {
    return At(FRecent, Index);
}

int TqbBarItemLinks::GetRealVisibleItemCount() const {
    // A toolbar shows only the leading links that fit its window.
    if (FBarControl == nullptr || !FBarControl->IsToolbarWindow()) {
        return GetVisibleItemCount();
    }
    const TRect client = FBarControl->GetClientRect();
    int n = 0;
    for (const TqbBarItemLink* link : FVisible) {
        // Counting stops at the first link that has an empty rectangle or sticks out. With a
        // client width of 100 and links at 0-40, 40-80 and 80-120 the answer is 2. The rectangles
        // are those of the latest layout.
        const TRect& r = link->GetItemRect();
        if (r.Left >= r.Right || r.Top >= r.Bottom || r.Left < client.Left || r.Top < client.Top ||
            r.Right > client.Right || r.Bottom > client.Bottom) {
            break;
        }
        ++n;
    }
    return n;
}

void TqbBarItemLinks::MoveInRecentList(TqbBarItemLink* Link, int Index) {
    const int current = IndexIn(FRecent, Link);
    if (current == -1) {
        return;
    }
    FRecent.erase(FRecent.begin() + current);
    // Clamped after the removal, when the list is one shorter. Moving A to 2 in A, B, C leaves B,
    // C and gives B, C, A; an index that is too large means the end and a negative one the front.
    Index = std::clamp(Index, 0, static_cast<int>(FRecent.size()));
    FRecent.insert(FRecent.begin() + Index, Link);
}

// ---------------------------------------------------------------------------
// Navigation

namespace {

// The k-th link (1-based) of a cyclic walk over `count` links that starts
// behind position `start`; a start outside the list walks from the first.
int CyclicStep(int start, int k, int count, bool forward) {
    if (start < 0 || start >= count) {
        return forward ? k - 1 : count - k;
    }
    // With four links and start 2, forward gives 3, 0, 1, 2 and backward 1, 0, 3, 2; the start
    // itself comes last. The second modulo is needed because the remainder of a negative number is
    // negative: 2 - 3 gives -1, which becomes 3.
    return forward ? (start + k) % count : ((start - k) % count + count) % count;
}

} // namespace

TqbBarItemLink* TqbBarItemLinks::First() const {
    const int n = GetRealVisibleItemCount();
    for (int i = 0; i < n; ++i) {
        if (Selectable(FVisible[static_cast<size_t>(i)])) {
            return FVisible[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

TqbBarItemLink* TqbBarItemLinks::Last() const {
    const int n = GetRealVisibleItemCount();
    for (int i = n - 1; i >= 0; --i) {
        if (Selectable(FVisible[static_cast<size_t>(i)])) {
            return FVisible[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

TqbBarItemLink* TqbBarItemLinks::Next(TqbBarItemLink* Link) const {
    if (Link == nullptr) {
        return First();
    }
    // Every link once: a link that is not in the list starts the walk at
    // the first, so the walk ends even then.
    const int n = GetRealVisibleItemCount();
    // A link that is in the visible list but no longer fits the toolbar counts as outside too, so
    // the walk begins at the first link shown. If the given link is the only selectable one, the
    // walk comes back to it.
    const int start = IndexIn(FVisible, Link) < n ? IndexIn(FVisible, Link) : -1;
    for (int k = 1; k <= n; ++k) {
        TqbBarItemLink* candidate = FVisible[static_cast<size_t>(CyclicStep(start, k, n, true))];
        if (Selectable(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

TqbBarItemLink* TqbBarItemLinks::Prev(TqbBarItemLink* Link) const {
    if (Link == nullptr) {
        return Last();
    }
    const int n = GetRealVisibleItemCount();
    // A start outside the shown links makes the backward walk begin at the last of them.
    const int start = IndexIn(FVisible, Link) < n ? IndexIn(FVisible, Link) : -1;
    for (int k = 1; k <= n; ++k) {
        TqbBarItemLink* candidate = FVisible[static_cast<size_t>(CyclicStep(start, k, n, false))];
        if (Selectable(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

bool TqbBarItemLinks::IsToolbarSearch() const {
    // Links shown in a window that is no menu search like a toolbar's; the
    // links of a menu, and links without a window, walk their can-visible
    // links as a menu does.
    return FBarControl != nullptr && !FBarControl->IsMenuWindow();
}

TqbBarItemLink* TqbBarItemLinks::FindItemWithAccel(WORD Key, TShiftState Shift,
                                                   TqbBarItemLink* After) const {
    // IsAccel compares the modifiers exactly and never expects Alt, so the Alt held down to reach
    // an accelerator has to be removed first.
    Shift >> ssAlt;
    auto accepts = [&](TqbBarItemLink* link) {
        return link->GetItem() != nullptr && link->GetItem()->HasAccel(link) &&
               link->IsAccel(Key, Shift);
    };
    if (IsToolbarSearch()) {
        // From behind `After` (behind the first selectable link without
        // one), every selectable real-visible link once, the start last.
        const int n = GetRealVisibleItemCount();
        TqbBarItemLink* from = After != nullptr ? After : First();
        const int at = IndexIn(FVisible, from);
        const int start = at < n ? at : -1;
        for (int k = 1; k <= n; ++k) {
            TqbBarItemLink* link = FVisible[static_cast<size_t>(CyclicStep(start, k, n, true))];
            if (Selectable(link) && accepts(link)) {
                return link;
            }
        }
        return nullptr;
    }
    const int n = GetCanVisibleItemCount();
    // Without a starting link the walk begins behind the first one: with three links the order is
    // 1, 2, 0. A link that is not in the list gives -1, and the order is then 0, 1, 2. Unlike the
    // toolbar search, this one needs no controls.
    const int at = After != nullptr ? IndexIn(FCanVisible, After) : 0;
    for (int k = 1; k <= n; ++k) {
        TqbBarItemLink* link = FCanVisible[static_cast<size_t>(CyclicStep(at, k, n, true))];
        if (accepts(link)) {
            return link;
        }
    }
    return nullptr;
}

bool TqbBarItemLinks::HasItem(TqbBarItem* AItem) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItem(i)->HasItem(AItem)) {
            return true;
        }
    }
    return false;
}

void TqbBarItemLinks::InitiateActions() {
    for (int i = 0; i < GetCount(); ++i) {
        GetItem(i)->InitiateAction();
    }
}

// Empty rectangles make GetRealVisibleItemCount report 0 for a toolbar until a layout assigns new
// ones.
void TqbBarItemLinks::EmptyItemRects() {
    for (int i = 0; i < GetCount(); ++i) {
        GetItem(i)->SetItemRect(TRect{});
    }
}

// ---------------------------------------------------------------------------
// Visibility lists and recent items

void TqbBarItemLinks::RefreshVisibilityLists() {
    FAvailable.clear();
    FCanVisible.clear();
    FVisible.clear();
    const int count = GetCount();
    if (ManagerDesigning(FBarManager)) {
        for (int i = 0; i < count; ++i) {
            TqbBarItemLink* link = GetItem(i);
            if (link->GetItem() != nullptr) {
                FAvailable.push_back(link);
                FCanVisible.push_back(link);
                FVisible.push_back(link);
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        TqbBarItemLink* link = GetItem(i);
        if (link->GetItem() == nullptr || !link->GetItem()->GetActuallyVisible()) {
            continue;
        }
        FAvailable.push_back(link);
        if (link->GetVisible()) {
            FCanVisible.push_back(link);
            // A limit of -1 means no limit, so every can-visible link is shown. With 0 the visible
            // list stays empty, and a positive limit is handled after the loop.
            if (FRecentItemCount == -1) {
                FVisible.push_back(link);
            }
        }
    }
    if (FRecentItemCount > 0) {
        PickRecentVisible();
    }
}

// Expects FCanVisible to be current and FVisible to be empty. With A, B, C, D can-visible, the
// recent order C, X, A, B and a limit of 2, C and A are taken, X is passed over without counting,
// and FVisible becomes A, C.
void TqbBarItemLinks::PickRecentVisible() {
    // The first FRecentItemCount recent links that can be visible, shown
    // in their order among the links. A toolbar's fitting search comes
    // here once for every count it tries, so the links are found by
    // address in a sorted copy rather than by walking the list each time.
    std::vector<std::pair<const TqbBarItemLink*, size_t>> byAddress;
    byAddress.reserve(FCanVisible.size());
    for (size_t i = 0; i < FCanVisible.size(); ++i) {
        byAddress.emplace_back(FCanVisible[i], i);
    }
    const auto before = [](const auto& a, const auto& b) {
        // std::less orders unrelated pointers consistently, which the built-in comparison does not
        // promise. The search below has to use the same order as the sort.
        return std::less<const TqbBarItemLink*>()(a.first, b.first);
    };
    std::sort(byAddress.begin(), byAddress.end(), before);
    std::vector<int> taken(FCanVisible.size(), 0);
    int found = 0;
    for (const TqbBarItemLink* link : FRecent) {
        if (found >= FRecentItemCount) {
            break;
        }
        const auto at =
            std::lower_bound(byAddress.begin(), byAddress.end(), link,
                             [](const auto& entry, const TqbBarItemLink* l) {
                                 return std::less<const TqbBarItemLink*>()(entry.first, l);
                             });
        if (at != byAddress.end() && at->first == link) {
            ++taken[at->second];
            ++found;
        }
    }
    for (size_t i = 0; i < FCanVisible.size(); ++i) {
        // Going through the can-visible links again restores their order on the bar; a link that
        // was not taken is inserted zero times.
        FVisible.insert(FVisible.end(), static_cast<size_t>(taken[i]), FCanVisible[i]);
    }
}

void TqbBarItemLinks::SetRecentItemCount(int Value) {
    // Remembered for RestoreRecentItemCount. One earlier value is kept, so each further call here
    // or to TryRecentItemCount replaces it.
    FPrevRecentItemCount = FRecentItemCount;
    FRecentItemCount = CanUseRecentItems() ? Value : -1;
    RefreshVisibilityLists();
}

// The cheap form of SetRecentItemCount for trying several limits: it rebuilds FVisible alone and
// relies on FCanVisible being up to date.
void TqbBarItemLinks::TryRecentItemCount(int Value) {
    if (ManagerDesigning(FBarManager)) {
        SetRecentItemCount(Value);
        return;
    }
    FPrevRecentItemCount = FRecentItemCount;
    FRecentItemCount = CanUseRecentItems() ? Value : -1;
    if (FRecentItemCount == -1) {
        FVisible = FCanVisible;
        return;
    }
    FVisible.clear();
    if (FRecentItemCount > 0) {
        PickRecentVisible();
    }
}

void TqbBarItemLinks::RestoreRecentItemCount() {
    // Whether recent items may be used is asked again, as the style or the menu's root may have
    // changed since the count was stored.
    FRecentItemCount = CanUseRecentItems() ? FPrevRecentItemCount : -1;
    RefreshVisibilityLists();
}

bool TqbBarItemLinks::CanUseRecentItems() const {
    if (FBarManager == nullptr || FBarManager->GetStyle() == bmsStandard) {
        return false;
    }
    // The links of a sub-menu follow the root of their menu chain: the
    // links of the window's parent windows, up to a bar's or a popup
    // menu's, or to a window without parent.
    const TqbBarItemLinks* links = this;
    TCustomqbBarControl* window = FBarControl;
    // Stops at the first links that belong to a bar or a popup menu, or where no parent window
    // with links remains; the setting found there decides for the whole chain.
    while (links->FBar == nullptr && dynamic_cast<TqbBarPopupMenu*>(links->FOwner) == nullptr &&
           window != nullptr && window->GetParentBar() != nullptr &&
           window->GetParentBar()->GetItemLinks() != nullptr) {
        window = window->GetParentBar();
        links = window->GetItemLinks();
    }
    return links->FUseRecentItems;
}

// Works out how many leading recent links to show, from how often they were used. -1 means no
// limit and is also the answer when the result would cover every can-visible link.
int TqbBarItemLinks::GetMostRecentItemCount() const {
    if (!CanUseRecentItems()) {
        return -1;
    }
    int64_t lo = INT_MAX;
    int64_t hi = 0;
    for (const TqbBarItemLink* link : FCanVisible) {
        lo = std::min<int64_t>(lo, link->GetUseCount());
        hi = std::max<int64_t>(hi, link->GetUseCount());
    }
    // MulDiv's rounding, in 64 bits: with no can-visible link hi - lo is
    // far below any int.
    const int64_t product = (hi - lo) * (100 - FBarManager->GetMostRecentItemsPercents());
    const int64_t c = product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100);
    const int canVisible = GetCanVisibleItemCount();
    int answer = 0;
    // Searches from the back for the last position that reaches the threshold, so less used links
    // in front of it are included. For 10, 4, 0 and threshold 2, position 1 passes and the answer
    // is 2.
    for (int i = std::min(canVisible, GetRecentItemCountInList()) - 1; i >= 0; --i) {
        if (FRecent[static_cast<size_t>(i)]->GetUseCount() >= lo + c) {
            answer = i + 1;
            break;
        }
    }
    return answer == canVisible ? -1 : answer;
}

// ---------------------------------------------------------------------------
// Loading, usage data and assignment

void TqbBarItemLinks::Loaded(bool CheckVisible) {
    // Runs backwards because each recently used link goes to the top: the first link is moved last
    // and so ends up in front.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (GetItem(i)->GetItem() != nullptr) {
            GetItem(i)->CheckMostRecentlyUsed();
        }
    }
    if (CheckVisible) {
        for (int i = GetCount() - 1; i >= 0; --i) {
            GetItem(i)->SetVisible(GetItem(i)->FLoadedVisible);
        }
    }
    const int count = GetCount();
    // Positions are filled in rising order, so a later insertion does not push away a link already
    // placed. If two links saved the same position, the later one in the collection goes in front.
    for (int position = 0; position < count; ++position) {
        for (int i = 0; i < count; ++i) {
            TqbBarItemLink* link = GetItem(i);
            if (link->FLoadedRecentIndex == position) {
                link->FUseCount = link->FLoadedUseCount;
                MoveInRecentList(link, position);
                // Marks the saved position as used, so that another Loaded keeps the order reached
                // since then.
                link->FLoadedRecentIndex = -1;
            }
        }
    }
    RefreshVisibilityLists();
}

// Links are paired by index, up to the shorter list. Just the recently used flags are taken over;
// counts and order are then derived from them again by Loaded, which leaves visibility alone here.
void TqbBarItemLinks::AssignUsageData(TqbBarItemLinks* Source) {
    const int count = std::min(GetCount(), Source->GetCount());
    for (int i = 0; i < count; ++i) {
        GetItem(i)->FMostRecentlyUsed = Source->GetItem(i)->FMostRecentlyUsed;
    }
    Loaded(false);
    CheckVisibleIntegrity();
}

// Moves the can-visible links to the front of the recent list, keeping their order among
// themselves. With x and y hidden, A, x, B, y, C becomes A, B, x, y, C and then A, B, C, x, y.
void TqbBarItemLinks::CheckVisibleIntegrity() {
    const int count = static_cast<int>(FRecent.size());
    int first = 0;
    while (first < count && IndexIn(FCanVisible, FRecent[static_cast<size_t>(first)]) != -1) {
        ++first;
    }
    int next = first;
    for (int i = first + 1; i < count; ++i) {
        TqbBarItemLink* link = FRecent[static_cast<size_t>(i)];
        if (IndexIn(FCanVisible, link) != -1) {
            // The link moves from i to an earlier place, so the entries behind i keep their
            // positions and the loop can go on.
            MoveInRecentList(link, next++);
        }
    }
}

void TqbBarItemLinks::FreeForeignItems(TqbBarManager* ABarManager) {
    // A link's manager is its collection's: either every link goes or none.
    if (ABarManager != FBarManager) {
        return;
    }
    while (GetCount() > 0) {
        delete GetItem(GetCount() - 1);
    }
}

void TqbBarItemLinks::Assign(const TPersistent* Source) {
    // While this is set, SetVisible in each link just stores its value, so no controls come and go
    // while the list is still being filled.
    FAssigning = true;
    try {
        TCollection::Assign(Source);
    } catch (...) {
        FAssigning = false;
        // The links copied before the failure get their visibility too, so none is left with a
        // pending value when the exception goes on.
        for (int i = 0; i < GetCount(); ++i) {
            GetItem(i)->SetVisible(GetItem(i)->FLoadedVisible);
        }
        throw;
    }
    // Cleared before the loop, as SetVisible would otherwise store the values once more instead of
    // applying them.
    FAssigning = false;
    for (int i = 0; i < GetCount(); ++i) {
        GetItem(i)->SetVisible(GetItem(i)->FLoadedVisible);
    }
}

void TqbBarItemLinks::Update(TCollectionItem* Item) {
    if (FBarManager != nullptr) {
        FBarManager->DesignerModified();
    }
    TCollection::Update(Item);
    // The lists are rebuilt before OnChange, so a handler already sees the new state.
    RefreshVisibilityLists();
    if (OnChange) {
        TNotifyEvent handler = OnChange;
        handler(this);
    }
}

void TqbBarItemLinks::Notify(TCollectionItem* Item, TOperation Action) {
    TCollection::Notify(Item, Action);
    // Runs for links that leave without being destroyed as well as from the link's destructor. The
    // entries may be gone by then, and erasing an absent one changes nothing.
    if (Action == opRemove) {
        auto* link = static_cast<TqbBarItemLink*>(Item);
        std::erase(FRecent, link);
        std::erase(FAvailable, link);
        std::erase(FCanVisible, link);
        std::erase(FVisible, link);
    } else if (Action == opInsert) {
        auto* link = static_cast<TqbBarItemLink*>(Item);
        // The test for presence keeps a link in the recent list once, since its constructor adds
        // it as well; a duplicate would use up two places of the recent limit.
        if (link->FLinks == this && IndexIn(FRecent, link) == -1) {
            FRecent.push_back(link);
        }
    }
}
