// The control container, the recently-used list and the in-place sub-item,
// with their item controls.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

// The virtual key codes of the left and right arrow keys.
const WORD kVkLeft = 37;
const WORD kVkRight = 39;

RECT ShrunkBy1(const RECT& r) {
    return RECT{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
}

// A rectangle with crossed edges counts as empty too, not just one of zero size.
bool IsEmptyRect(const TRect& r) {
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

// The borderless form a container item puts its control on. Given a parent
// window it becomes a child of that window (a bar window), as a form with a
// parent window is.
class TqbContainerPlace : public TCustomForm {
public:
    explicit TqbContainerPlace(TComponent* owner) : TCustomForm(owner) {}

protected:
    void CreateParams(TCreateParams& params) override {
        TCustomForm::CreateParams(params);
        if (GetParentWindow() != nullptr) {
            params.Style |= WS_CHILD;
        }
    }
};

// Reads the colour out of a brush handle. A null brush or a failed query falls back to the button
// face colour, so callers always get a usable value.
COLORREF BrushColor(HBRUSH brush) {
    LOGBRUSH lb{};
    if (brush != nullptr && GetObjectA(brush, sizeof(lb), &lb) != 0) {
        return lb.lbColor;
    }
    return GetSysColor(COLOR_BTNFACE);
}

} // namespace

// ---------------------------------------------------------------------------
// The control container item

TqbBarControlContainerItem::TqbBarControlContainerItem(TComponent* AOwner) : TqbBarItem(AOwner) {
    // The form is created without an owner, so this item alone must delete it. One form serves all
    // links of the item, which means the control can stand on one bar at a time.
    FPlace = NewForm<TqbContainerPlace>(nullptr);
    FPlace->SetBorderStyle(bsNone);
}

TqbBarControlContainerItem::~TqbBarControlContainerItem() {
    // The control is released before its place is deleted; otherwise its window procedure would
    // still point into this item after it is gone.
    SetControl(nullptr);
    delete FPlace;
    FPlace = nullptr;
}

// Searches the other container items of the same manager. This item is left out, so assigning its
// own control again is no conflict, and without a manager the answer is no.
bool TqbBarControlContainerItem::IsControlAssigned(TControl* AControl) const {
    TqbBarManager* manager = GetBarManager();
    if (AControl == nullptr || manager == nullptr) {
        return false;
    }
    for (int i = 0; i < manager->GetItemCount(); ++i) {
        auto* other = dynamic_cast<TqbBarControlContainerItem*>(manager->GetItem(i));
        if (other != nullptr && other != this && other->FControl == AControl) {
            return true;
        }
    }
    return false;
}

void TqbBarControlContainerItem::SetControl(TControl* Value) {
    // Checked before anything changes, so that a refused control leaves the present one fully in
    // place.
    if (Value != nullptr && IsControlAssigned(Value)) {
        throw Exception(LoadResourceString("39456"));
    }
    if (Value == FControl) {
        return;
    }
    if (FControl != nullptr) {
        // Gives the control back the procedure it had when it was assigned, undoing the
        // redirection to ControlWndProc.
        FControl->WindowProc = FSavedWindowProc;
        FSavedWindowProc = TWndMethod();
        FControl->RemoveFreeNotification(this);
        TqbBarManager* manager = GetBarManager();
        // A control that is being destroyed must not be given a new parent, and at design time its
        // parent is left as it is.
        if (!FControl->ComponentState.Contains(csDestroying) &&
            !(manager != nullptr && manager->GetIsDesigning())) {
            FControl->SetParent(nullptr);
        }
    }
    FControl = Value;
    if (FControl != nullptr) {
        FControl->FreeNotification(this);
        // The order matters: the control's own procedure is saved first, since ControlWndProc
        // hands it every message.
        FSavedWindowProc = FControl->WindowProc;
        FControl->WindowProc = TWndMethod(this, &TqbBarControlContainerItem::ControlWndProc);
    }
    UpdateEx();
}

// Finds the control that is in the middle of PlaceControl. Null means that no placing is going on,
// and ControlWndProc relies on this to tell outside size changes from those made by the placing
// itself.
TqbBarItemControl* TqbBarControlContainerItem::GetInPlaceControl() const {
    for (int i = 0; i < GetLinkCount(); ++i) {
        auto* control = dynamic_cast<TqbBarControlContainerControl*>(GetLinks(i)->GetControl());
        if (control != nullptr && control->GetPlacing()) {
            return control;
        }
    }
    return nullptr;
}

void TqbBarControlContainerItem::ControlWndProc(TMessage& Message) {
    const TqbLifeToken self(this);
    // A copy is called because handling the message may free this item or change the control, and
    // either would replace the member during the call.
    const TWndMethod saved = FSavedWindowProc;
    saved(Message);
    // Size messages caused by PlaceControl are ignored; answering them with an update would make
    // the placing start further updates of its own.
    if (!self.Alive() || GetInPlaceControl() != nullptr) {
        return;
    }
    if (Message.Msg == WM_SIZE || (Message.Msg == WM_WINDOWPOSCHANGED && Message.LParam == 0)) {
        UpdateEx();
    }
}

void TqbBarControlContainerItem::Notification(TComponent* AComponent, TOperation Operation) {
    TqbBarItem::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FControl) {
        // The control goes: its window procedure goes with it.
        FSavedWindowProc = TWndMethod();
        FControl = nullptr;
        // An item on its way out has no links worth refreshing.
        if (!GetIsDestroying()) {
            UpdateEx();
        }
    }
}

void TqbBarControlContainerItem::SetName(const AnsiString& NewName) {
    TqbBarItem::SetName(NewName);
    // The name is shown, and measured for the width, just while no control fills the container.
    if (FControl == nullptr && !GetIsLoading()) {
        UpdateEx();
    }
}

// An accelerator makes sense only where the link appears as an entry of a quick list; on a bar the
// control itself takes the input.
bool TqbBarControlContainerItem::HasAccel(TqbBarItemLink* ItemLink) {
    return ItemLink != nullptr && ItemLink->GetControl() != nullptr &&
           dynamic_cast<TqbBarQuickControl*>(ItemLink->GetControl()->GetParent()) != nullptr;
}

void TqbBarControlContainerItem::HideControl(TqbBarItemControl* AControl) {
    auto* control = dynamic_cast<TqbBarControlContainerControl*>(AControl);
    // The place is shared by all links, so a disappearing control may take it down only if it
    // stands on that control's own bar.
    if (control != nullptr && control->IsShowingControl()) {
        FPlace->Hide();
        // Detached from the bar's window so that the place's window is not destroyed together with
        // it.
        FPlace->SetParentWindow(nullptr);
    }
}

// ---------------------------------------------------------------------------
// The control container's control

TqbBarControlContainerControl::~TqbBarControlContainerControl() {
    // The place has to leave the bar before this control disappears.
    if (TqbBarControlContainerItem* item = GetItem()) {
        item->HideControl(this);
    }
}

TqbBarControlContainerItem* TqbBarControlContainerControl::GetItem() const {
    return dynamic_cast<TqbBarControlContainerItem*>(TqbBarItemControl::GetItem());
}

bool TqbBarControlContainerControl::InQuickList() const {
    return dynamic_cast<TqbBarQuickControl*>(GetParent()) != nullptr;
}

// Tells whether the real control belongs here: one is assigned, this is no quick list, and the
// manager is not designing. Whether it stands here at the moment is what IsShowingControl answers.
bool TqbBarControlContainerControl::ShowsControl() {
    TqbBarControlContainerItem* item = GetItem();
    TqbBarManager* manager = GetBarManager();
    return item != nullptr && item->GetControl() != nullptr && !InQuickList() &&
           !(manager != nullptr && manager->GetIsDesigning());
}

// Compares window handles, since of several links showing the item only one has the place on its
// bar.
bool TqbBarControlContainerControl::IsShowingControl() {
    TqbBarControlContainerItem* item = GetItem();
    return item != nullptr && item->GetControl() != nullptr && GetParent() != nullptr &&
           GetParent()->HandleAllocated() &&
           item->GetPlace()->GetParentWindow() == GetParent()->GetHandle();
}

// A quick-list entry behaves like a button. Elsewhere the hosted control deals with the mouse
// itself, so clicking, closing on click and mouse capture are all limited to the quick list.
bool TqbBarControlContainerControl::CanClicked() {
    return InQuickList();
}

bool TqbBarControlContainerControl::IsDestroyOnClick() {
    return InQuickList();
}

bool TqbBarControlContainerControl::NeedCaptureMouse() {
    return InQuickList();
}

bool TqbBarControlContainerControl::CanSelect() {
    TqbBarManager* manager = GetBarManager();
    // At design time the container can be selected as well, because a placeholder is drawn instead
    // of the live control.
    return InQuickList() || (manager != nullptr && manager->GetIsDesigning());
}

// The assigned control's own height decides outside a quick list. Otherwise it is the text height,
// raised to the button height on a bar: text of 13 with buttons of 22 gives 22.
int TqbBarControlContainerControl::GetHeight() {
    TqbBarControlContainerItem* item = GetItem();
    if (item != nullptr && item->GetControl() != nullptr && !InQuickList()) {
        return item->GetControl()->GetHeight();
    }
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    int height = parent != nullptr ? parent->GetTextHeight() : 0;
    if (dynamic_cast<TqbBarControl*>(parent) != nullptr && manager != nullptr) {
        height = std::max(height, manager->GetButtonHeight());
    }
    return height;
}

int TqbBarControlContainerControl::GetWidth() {
    TqbBarControlContainerItem* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (item == nullptr || parent == nullptr) {
        return 0;
    }
    TCanvas* canvas = parent->GetCanvas();
    const int pointSize = parent->GetFont()->GetSize();
    if (InQuickList()) {
        int width = canvas->TextWidth(GetTextOf(GetCaption()));
        if (ImageExists()) {
            // The glyph column is one button wide, with 4 pixels of space added.
            width += (manager != nullptr ? manager->GetButtonWidth() : 0) + 4;
        } else {
            width += pointSize;
        }
        return width;
    }
    if (item->GetControl() != nullptr) {
        return item->GetControl()->GetWidth();
    }
    const int nameWidth = canvas->TextWidth(item->GetName());
    if (ParentIsMenu()) {
        // The placeholder in a menu leaves room around the name: a name of 60 with a text height
        // of 13 takes 60 + 26 + 6 = 92, and 101 in the flat style.
        return nameWidth + 2 * parent->GetTextHeight() + 6 + (GetFlat() ? 9 : 0);
    }
    return nameWidth + pointSize;
}

// Runs while the bar's window still exists. The hosted window's handle is destroyed first and the
// place is then hidden and detached; PlaceControl asks for a new handle when the bar is painted
// again.
void TqbBarControlContainerControl::BeforeDestroyParentHandle() {
    TqbBarItemControl::BeforeDestroyParentHandle();
    TqbBarControlContainerItem* item = GetItem();
    if (item == nullptr || !ShowsControl()) {
        return;
    }
    if (auto* windowed = dynamic_cast<TWinControl*>(item->GetControl())) {
        if (windowed->HandleAllocated()) {
            windowed->DestroyHandle();
        }
        item->GetPlace()->Hide();
        item->GetPlace()->SetParentWindow(nullptr);
    }
}

void TqbBarControlContainerControl::PlaceControl() {
    TqbBarControlContainerItem* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    if (item == nullptr || parent == nullptr || !ShowsControl() || !parent->HandleAllocated()) {
        return;
    }
    TCustomForm* place = item->GetPlace();
    TControl* control = item->GetControl();
    const TRect r = GetItemLink()->GetItemRect();
    const bool empty = IsEmptyRect(r);
    // Raised around the whole placing, so that ControlWndProc does not answer the resulting size
    // messages. It has to be lowered on the exception path too, or later size changes would go
    // unnoticed.
    FPlacing = true;
    try {
        // An empty rectangle means the link has no visible area. Then the place moves here only if
        // this is the sole link; with several, another bar may be showing the control.
        if (!empty || item->GetLinkCount() == 1) {
            place->SetParentWindow(parent->GetHandle());
        }
        // With an empty rectangle the bounds are changed only if the place is already on this bar,
        // which leaves the one on another bar alone.
        if (!empty || IsShowingControl()) {
            place->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        }
        control->SetParent(place);
        if (!empty) {
            // The client area is read after the place has its new bounds, so the control fills the
            // size just set.
            const TRect client = place->GetClientRect();
            control->SetBounds(client.Left, client.Top, client.Right - client.Left,
                               client.Bottom - client.Top);
            control->SetVisible(true);
            // A window whose handle went with an earlier bar window gets
            // one again.
            if (auto* windowed = dynamic_cast<TWinControl*>(control);
                windowed != nullptr && place->HandleAllocated()) {
                windowed->HandleNeeded();
            }
        }
        // The place takes the bar's background colour, so that uncovered parts of it blend in.
        place->GetBrush()->SetColor(static_cast<TColor>(BrushColor(BackgroundBrush())));
        place->SetVisible(true);
    } catch (...) {
        FPlacing = false;
        throw;
    }
    FPlacing = false;
}

// There are three cases: a menu-like entry in a quick list, a hatched placeholder without a
// control or at design time, and otherwise the real control. The last draws nothing itself;
// painting is what moves the control into position.
void TqbBarControlContainerControl::Paint(const TRect& r, TqbBarPaintType paintType) {
    TqbBarControlContainerItem* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (item == nullptr || parent == nullptr) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    if (InQuickList()) {
        // A menu entry: glyph, then the caption.
        const bool flat = GetFlat();
        // Pressed needs all three: selected, being the bar's pressed control, and the mouse button
        // held down.
        const bool down = DrawSelected() && parent->GetPressedControl() == this && MousePressed();
        TRect rect = r;
        DrawGlyph(rect, ptMenu, false, DrawSelected(), down, false, false, false);
        TRect text = r;
        if (ImageExists()) {
            text.Left += manager != nullptr ? manager->GetButtonWidth() : 0;
        } else {
            text.Left += parent->GetFont()->GetSize() / 2;
        }
        // In the non-flat style a pressed entry moves its caption one pixel down and right.
        if (down && !flat) {
            text.Left += 1;
            text.Top += 1;
            text.Right += 1;
            text.Bottom += 1;
        }
        DrawItemText(dc, GetCaption(), text, DT_LEFT, GetEnabled(), DrawSelected(), false, true,
                     flat);
        return;
    }
    (void)paintType;
    if (item->GetControl() == nullptr || (manager != nullptr && manager->GetIsDesigning())) {
        // The placeholder: a hatched frame with the name of what belongs
        // here.
        RECT rect = r;
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
        rect = ShrunkBy1(rect);
        HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, GetSysColor(COLOR_BTNSHADOW));
        // With an opaque mode the gaps between the hatch lines are filled in the background
        // colour, so it is set to that of the bar.
        const COLORREF oldBk = SetBkColor(dc, BrushColor(BackgroundBrush()));
        const int oldMode = SetBkMode(dc, OPAQUE);
        FillRect(dc, &rect, hatch);
        // The hatch brush was created here and is deleted here, unlike the system brushes, which
        // are not ours to free.
        DeleteObject(hatch);
        SetBkColor(dc, oldBk);
        SetBkMode(dc, TRANSPARENT);
        const AnsiString text = item->GetControl() != nullptr
                                    ? LoadResourceString("39459") + item->GetControl()->GetName()
                                    : item->GetName();
        const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SetTextColor(dc, oldText);
        SetBkMode(dc, oldMode);
        return;
    }
    PlaceControl();
}

// ---------------------------------------------------------------------------
// The recently-used list

AnsiString qbBarShortenPath(const AnsiString& S) {
    // A buffer of the text's own length and room for the ellipsis.
    std::vector<char> buffer(static_cast<size_t>(S.Length()) + 5, '\0');
    std::copy(S.c_str(), S.c_str() + S.Length(), buffer.begin());
    HDC dc = GetDC(nullptr);
    // The text is shortened to fit 300 pixels, measured in the font of a fresh screen device
    // context.
    RECT r{0, 0, 300, 100};
    // DT_CALCRECT only measures, and DT_MODIFYSTRING writes the shortened form back into the
    // buffer. DT_NOPREFIX keeps an ampersand in a path an ordinary character.
    DrawTextA(dc, buffer.data(), S.Length(), &r,
              DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
    ReleaseDC(nullptr, dc);
    // Reads up to the first zero, so a shortened text ends where DrawTextA ended it.
    return AnsiString(buffer.data());
}

TqbBarMRUListItem::TqbBarMRUListItem(TComponent* AOwner) : TqbBarListItem(AOwner) {}

void TqbBarMRUListItem::CheckItemCount() {
    // A maximum of 0 means no limit.
    if (FMaxItemCount == 0) {
        return;
    }
    TStringList* items = GetItems();
    while (items->Count() > FMaxItemCount) {
        // Entries go from the end, where the ones used longest ago have moved.
        items->Delete(items->Count() - 1);
    }
}

void TqbBarMRUListItem::SetMaxItemCount(int Value) {
    // A negative limit becomes 0 and so lifts the limit. A lower one trims the list at once: ten
    // entries with a new maximum of 4 lose their last six.
    Value = std::max(Value, 0);
    if (Value != FMaxItemCount) {
        FMaxItemCount = Value;
        CheckItemCount();
    }
}

// Looks for the text first and then, if an object is given, for the object. A known entry just
// moves to the front: adding C to A, B, C gives C, A, B. A new D with a maximum of 3 gives D, A,
// B.
void TqbBarMRUListItem::AddItem(const AnsiString& S, TObject* AObject) {
    TStringList* items = GetItems();
    int index = items->IndexOf(S);
    if (index < 0 && AObject != nullptr) {
        index = items->IndexOfObject(AObject);
    }
    if (index >= 0) {
        items->Move(index, 0);
        return;
    }
    items->InsertObject(0, S, AObject);
    // Trimming follows the insertion at the front, so the entry that falls off is the last one,
    // not the new one.
    CheckItemCount();
}

void TqbBarMRUListItem::RemoveItem(const AnsiString& S, TObject* AObject) {
    TStringList* items = GetItems();
    // An empty text means that the object identifies the entry. If nothing matches, the list stays
    // as it is.
    const int index = S.IsEmpty() ? items->IndexOfObject(AObject) : items->IndexOf(S);
    if (index >= 0) {
        items->Delete(index);
    }
}

void TqbBarMRUListItem::DirectClick() {
    const TqbLifeToken self(this);
    TqbBarListItem::DirectClick();
    if (!self.Alive()) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    // Read after the inherited click, whose handlers may have altered the selection or the list;
    // the range check below covers the second case.
    const int index = GetItemIndex();
    if (GetCurItemLink() == nullptr && !(manager != nullptr && manager->GetIsCustomizing()) &&
        FRemoveItemOnClick && index >= 0 && index < GetItems()->Count()) {
        RemoveItem(GetItems()->Get(index), nullptr);
        // The old index would now point at the entry that moved up into the gap.
        SetItemIndex(-1);
    }
}

AnsiString TqbBarMRUListItem::GetDisplayText(const AnsiString& S) {
    // Only the shown text is shortened. The list keeps the full one, so AddItem and RemoveItem
    // still find entries by their complete text.
    return qbBarShortenPath(TqbBarListItem::GetDisplayText(S));
}

// ---------------------------------------------------------------------------
// The in-place sub-item

void TqbBarInPlaceSubItem::AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index,
                                              bool FireGetData, TqbBarItemLink* ContainerLink) {
    // A collapsed item adds nothing, so just its own row appears in the menu.
    if (FExpanded) {
        TqbBarContainerItem::AddListedItemLinks(ItemLinks, Index, FireGetData, ContainerLink);
    }
}

void TqbBarInPlaceSubItem::DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) {
    // Listed are the links of an expanded item, or, while it changes, of
    // the item that was expanded before.
    if (FExpanded != FChanging) {
        // True in two cases: expanded and at rest, or collapsing, when FExpanded is already false
        // but the old links are still listed. While expanding, both flags are true and there is
        // nothing to delete yet.
        TqbBarContainerItem::DeleteListedItemLinks(ItemLinks, Index);
    }
}

// Sets or clears the group start of the link that follows the expanded block. Both callers run
// while the sub-links are listed, which the index calculation depends on.
void TqbBarInPlaceSubItem::SetBeginGroupAfter(TqbBarItemLink* Link, bool Value) {
    if (!FKeepBeginGroupWhileExpanded || Link == nullptr) {
        return;
    }
    TqbBarItemLinks* links = Link->GetLinks();
    // Links held by a bar of this type are left alone; there the item does not expand in place.
    if (links == nullptr || dynamic_cast<TqbBarControl*>(links->GetBarControl()) != nullptr) {
        return;
    }
    int index = Link->GetVisibleIndex();
    if (index < 0) {
        return;
    }
    if (GetIsDesigning()) {
        index += 1;
    } else {
        // Steps over the listed sub-links: an item at visible index 2 with three visible sub-links
        // is followed by the link at 2 + 3 + 1 = 6.
        index += GetItemLinks()->GetVisibleItemCount() + 1;
    }
    // If the block ends the menu, no link follows and there is nothing to mark.
    if (index < links->GetVisibleItemCount()) {
        links->GetVisibleItem(index)->SetBeginGroup(Value);
    }
}

void TqbBarInPlaceSubItem::DoAfterExpand(TqbBarItemLink* Link) {
    if (OnAfterExpand) {
        // The event is copied before the call, so a handler that assigns a new one does not
        // replace the function that is running.
        TqbBarInPlaceSubItemEvent handler = OnAfterExpand;
        handler(this, Link);
    }
    SetBeginGroupAfter(Link, true);
}

void TqbBarInPlaceSubItem::DoBeforeCollapse(TqbBarItemLink* Link) {
    if (OnBeforeCollapse) {
        TqbBarInPlaceSubItemEvent handler = OnBeforeCollapse;
        handler(this, Link);
    }
    // Clearing has to happen before the collapse, while the sub-links still count in the visible
    // indexes.
    SetBeginGroupAfter(Link, false);
}

// The order is fixed: collapse notices go out with the old state still in force, then the state
// changes, the open menus rebuild, and expand notices follow once the sub-links are listed.
void TqbBarInPlaceSubItem::SetExpanded(bool Value) {
    if (Value == FExpanded) {
        return;
    }
    const TqbLifeToken self(this);
    if (!Value) {
        // A handler may remove links or free the item, so the count and the item's life are tested
        // anew in each round.
        for (int i = 0; i < GetLinkCount() && self.Alive(); ++i) {
            DoBeforeCollapse(GetLinks(i));
        }
        if (!self.Alive()) {
            return;
        }
    }
    FExpanded = Value;
    if (!GetIsLoading()) {
        // The menus are gathered before the first repaint, because rebuilding a menu replaces the
        // controls through which they are found. A menu with several links to this item is listed
        // once.
        std::vector<TqbBarSubMenuControl*> menus;
        for (int i = 0; i < GetLinkCount(); ++i) {
            TqbBarItemControl* control = GetLinks(i)->GetControl();
            auto* menu = control != nullptr
                             ? dynamic_cast<TqbBarSubMenuControl*>(control->GetParent())
                             : nullptr;
            if (menu != nullptr && std::find(menus.begin(), menus.end(), menu) == menus.end()) {
                menus.push_back(menu);
            }
        }
        // Tells DeleteListedItemLinks that the menus still hold the links of the previous state.
        FChanging = true;
        try {
            for (TqbBarSubMenuControl* menu : menus) {
                // Repainting one menu can close another, so the stored pointer is checked before
                // use.
                if (IsBarControlAlive(menu)) {
                    menu->RepaintBar();
                }
                if (!self.Alive()) {
                    // The item is gone, and so is the flag; nothing may be written any more.
                    return;
                }
            }
        } catch (...) {
            if (self.Alive()) {
                FChanging = false;
            }
            throw;
        }
        FChanging = false;
    }
    if (Value) {
        for (int i = 0; i < GetLinkCount() && self.Alive(); ++i) {
            DoAfterExpand(GetLinks(i));
        }
    }
}

// ---------------------------------------------------------------------------
// The in-place sub-item's control

TqbBarInPlaceSubItem* TqbBarInPlaceSubItemControl::GetItem() const {
    return dynamic_cast<TqbBarInPlaceSubItem*>(TqbBarItemControl::GetItem());
}

// In a menu the sub-links open within the menu itself, so a submenu exists only elsewhere.
bool TqbBarInPlaceSubItemControl::HasSubMenu() {
    return !ParentIsMenu();
}

bool TqbBarInPlaceSubItemControl::IsExpandable() {
    return ParentIsMenu() ? false : TqbBarContainerItemControl::IsExpandable();
}

void TqbBarInPlaceSubItemControl::ControlClick(bool byMouse) {
    const TqbLifeToken self(this);
    TqbBarContainerItemControl::ControlClick(byMouse);
    if (!self.Alive() || !ParentIsMenu()) {
        return;
    }
    TqbBarInPlaceSubItem* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    if (item == nullptr || parent == nullptr) {
        return;
    }
    // The rebuild may destroy this control, so from here on the work goes through the local item
    // and parent and their own life checks.
    const TqbLifeToken itemLife(item);
    item->DirectClick();
    if (!itemLife.Alive()) {
        return;
    }
    // Expanding rebuilds the menu, this control with it: the selection
    // goes to the new control of the same link.
    TqbBarItemLink* selectedLink = self.Alive() && GetIsSelected() ? GetItemLink() : nullptr;
    const TqbLifeToken linkLife(selectedLink);
    // A click toggles; opening and closing share this one path, whether it comes from the mouse or
    // the arrow keys.
    item->SetExpanded(!item->GetExpanded());
    if (selectedLink != nullptr && linkLife.Alive() && IsBarControlAlive(parent) &&
        selectedLink->GetControl() != nullptr) {
        parent->SetSelectedItem(selectedLink->GetControl());
    }
}

// The second press of a quick pair arrives as a double click. Treating it as a click makes two
// fast presses toggle twice.
void TqbBarInPlaceSubItemControl::DblClick() {
    if (GetEnabled()) {
        ControlClick(true);
    }
}

// Either arrow toggles without looking at the state. In a menu WantsKey claims Left only while
// expanded and Right only while collapsed, so a claimed key always moves in its own direction.
void TqbBarInPlaceSubItemControl::KeyDown(WORD key) {
    if (key == kVkLeft || key == kVkRight) {
        ControlClick(false);
    }
}

bool TqbBarInPlaceSubItemControl::WantsKey(WORD key) {
    if (!ParentIsMenu()) {
        return TqbBarContainerItemControl::WantsKey(key);
    }
    TqbBarInPlaceSubItem* item = GetItem();
    const bool expanded = item != nullptr && item->GetExpanded();
    return (key == kVkLeft && expanded) || (key == kVkRight && !expanded);
}

int TqbBarInPlaceSubItemControl::GetDefaultHeight() {
    // The extra pixel in a menu is the gap row that Paint leaves at the bottom.
    return TqbBarContainerItemControl::GetDefaultHeight() + (ParentIsMenu() ? 1 : 0);
}

int TqbBarInPlaceSubItemControl::GetDefaultWidth() {
    TCustomqbBarControl* parent = GetParent();
    if (!ParentIsMenu() || parent == nullptr) {
        return TqbBarContainerItemControl::GetDefaultWidth();
    }
    // Caption, an arrow field as wide as the text is high, and the 5-pixel indent used by Paint:
    // 80 + 13 + 5 = 98.
    return CaptionTextWidth() + parent->GetTextHeight() + 5;
}

void TqbBarInPlaceSubItemControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (paintType != ptMenu || parent == nullptr) {
        TqbBarContainerItemControl::Paint(rect, paintType);
        return;
    }
    if (IsEmptyRect(rect)) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    const bool flat = GetFlat();
    const bool selected = DrawSelected();
    // The clip returns to the window's when the item is drawn.
    const int saved = SaveDC(dc);
    RECT r = rect;
    // The last row shows the menu's background: a gap to what follows.
    RECT last{r.Left, r.Bottom - 1, r.Right, r.Bottom};
    FillRect(dc, &last, BackgroundBrush());
    // With the gap row excluded, none of the later fills can paint over it.
    ExcludeClipRect(dc, last.Left, last.Top, last.Right, last.Bottom);
    r.Bottom -= 1;
    HBRUSH fill = selected ? parent->GetToolbarSelBrush() : GetSysColorBrush(COLOR_BTNSHADOW);
    if (flat) {
        if (selected) {
            FrameFlatSelRect(dc, r);
        } else {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        }
        // In the flat style the frame is already drawn, so the fill stays inside it.
        r = ShrunkBy1(r);
    }
    FillRect(dc, &r, fill);
    // The flat selection has a light fill that needs the normal text colour; the other backgrounds
    // take the highlight text colour.
    const COLORREF color = GetSysColor(flat && selected ? COLOR_BTNTEXT : COLOR_HIGHLIGHTTEXT);
    RECT text = r;
    text.Left += 5;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, color);
    SelectObject(dc, parent->GetCanvas()->GetFont()->GetHandle());
    const AnsiString caption = GetCaption();
    DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    if (GetEnabled()) {
        TqbBarInPlaceSubItem* item = GetItem();
        const bool expanded = item != nullptr && item->GetExpanded();
        const int arrowSize = parent->GetTextSize();
        RECT arrow = r;
        // The arrow field sits at the right end. For a collapsed item its left edge moves in by
        // the arrow size, as the arrow pointing right needs less width.
        arrow.Left = arrow.Right - parent->GetTextHeight();
        if (!expanded) {
            arrow.Left += arrowSize;
        }
        // In the caption's colour: the routine's "selected" colour is the
        // highlight text, its plain one the button text.
        DrawLargeItemArrow(dc, arrow, expanded ? atDown : atRight, arrowSize, !(flat && selected),
                           true, flat);
    }
    RestoreDC(dc, saved);
}

// ---------------------------------------------------------------------------
// The progress item

TqbBarProgressItem::TqbBarProgressItem(TComponent* AOwner) : TqbBarStatic(AOwner) {
    SetBorderStyle(sbsLowered);
}

// A maximum below the minimum pulls the minimum down with it: a range of 10 to 100 set to a
// maximum of 5 becomes 5 to 5. SetMin does the reverse, pushing the maximum up.
void TqbBarProgressItem::SetMax(int Value) {
    if (Value != FMax) {
        SetParams(std::min(FMin, Value), Value);
    }
}

void TqbBarProgressItem::SetMin(int Value) {
    if (Value != FMin) {
        SetParams(Value, std::max(FMax, Value));
    }
}

void TqbBarProgressItem::SetParams(int AMin, int AMax) {
    if (AMin == FMin && AMax == FMax) {
        return;
    }
    FMin = AMin;
    FMax = AMax;
    // During loading the values are stored as they come, without adjusting the position, since
    // related properties may not have been read yet.
    if (GetIsLoading()) {
        return;
    }
    // Reached by a direct call with crossed limits; the maximum wins.
    if (FMin > FMax) {
        FMin = FMax;
    }
    // A position outside the new range is moved to the nearer limit, and SetPosition then redraws.
    // Otherwise the bar is redrawn here, because its filled share changed with the range.
    if (FPosition < FMin) {
        SetPosition(FMin);
    } else if (FPosition > FMax) {
        SetPosition(FMax);
    } else {
        UpdateBar();
    }
}

void TqbBarProgressItem::SetPosition(int Value) {
    // std::clamp requires the lower bound not to exceed the upper one, and during loading FMin may
    // be above FMax; the inner max covers that.
    Value = std::clamp(Value, FMin, std::max(FMin, FMax));
    if (Value != FPosition) {
        FPosition = Value;
        UpdateBar();
    }
}

void TqbBarProgressItem::SetSmooth(bool Value) {
    if (Value != FSmooth) {
        FSmooth = Value;
        UpdateBar();
    }
}

namespace {

// A 64-bit sum brought back into the 32-bit range before SetPosition
// clamps it.
int ClampedInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// Stops at the limits and does not wrap: from 95 in a range of 0 to 100, a step of 10 ends at 100.
// The sum is taken in 64 bits so that it cannot overflow.
void TqbBarProgressItem::StepBy(int Delta) {
    SetPosition(ClampedInt(static_cast<int64_t>(FPosition) + Delta));
}

// Unlike StepBy, this runs round at the ends. In a range of 0 to 100, 95 with a step of 10 makes
// 105 and then 5, and 3 with a step of -10 makes -7 and then 93.
void TqbBarProgressItem::StepIt() {
    int64_t p = static_cast<int64_t>(FPosition) + FStep;
    if (p > FMax) {
        p -= FMax;
    } else if (p < FMin) {
        p += static_cast<int64_t>(FMax) - FMin;
    }
    SetPosition(ClampedInt(p));
}

void TqbBarProgressItem::UpdateBar() {
    if (GetIsLoading()) {
        return;
    }
    for (int i = 0; i < GetLinkCount(); ++i) {
        auto* control = dynamic_cast<TqbBarProgressControl*>(GetLinks(i)->GetControl());
        TCustomqbBarControl* parent = control != nullptr ? control->GetParent() : nullptr;
        if (parent != nullptr && parent->HandleAllocated()) {
            const RECT r = control->BarRect();
            // Nothing but the bar area is invalidated, and without erasing, since DrawInterior
            // paints every part of that area itself; this avoids flicker.
            InvalidateRect(parent->GetHandle(), &r, FALSE);
        }
    }
}

// ---------------------------------------------------------------------------
// The progress item's control

TqbBarProgressItem* TqbBarProgressControl::GetItem() const {
    return dynamic_cast<TqbBarProgressItem*>(TqbBarItemControl::GetItem());
}

// The length along the bar, so on a vertical bar it runs downwards. Without a set width it is 150,
// unless the item fills the client space. Otherwise the caption part and the margins come off: a
// width of 200 with 60 for the caption leaves 138.
int TqbBarProgressControl::BarWidth() {
    TqbBarProgressItem* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    if (item == nullptr || parent == nullptr) {
        return 0;
    }
    const bool client = item->GetAlign() == iaClient;
    if (item->GetWidth() == 0 && !client) {
        return 150;
    }
    const TRect r = parent->GetItemRect(this);
    int size;
    if (ParentIsMenu()) {
        size = r.Right - r.Left;
    } else if (client) {
        size = IsVerticalBar() ? r.Bottom - r.Top : r.Right - r.Left;
    } else {
        size = item->GetWidth();
    }
    return std::max(0, size - GetAutoWidth() - (item->GetShowCaption() ? 2 : 4));
}

// The size across the bar: two thirds of the inner extent, rounded. An extent of 22 with a border
// of 1 gives 13, which becomes 14 to leave 4 pixels on both sides.
int TqbBarProgressControl::BarHeight() {
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr) {
        return 0;
    }
    const TRect r = parent->GetItemRect(this);
    const int extent = IsVerticalBar() ? r.Right - r.Left : r.Bottom - r.Top;
    int thickness = MulDiv(extent - 2 * GetBorderWidth(), 2, 3);
    // Centred exactly: the same parity as the extent.
    if ((thickness - extent) % 2 != 0) {
        ++thickness;
    }
    return thickness;
}

TRect TqbBarProgressControl::BarRect() {
    TCustomqbBarControl* parent = GetParent();
    TqbBarProgressItem* item = GetItem();
    if (parent == nullptr || item == nullptr) {
        return TRect(0, 0, 0, 0);
    }
    const TRect r = parent->GetItemRect(this);
    const int length = BarWidth();
    const int thickness = BarHeight();
    // Counted back from the far end, the right or, on a vertical bar, the bottom. With a right
    // edge at 200, a border of 1, a length of 100 and an indent of 4 the offset is 107, so the bar
    // runs from 93 to 193.
    const int offset = GetBorderWidth() + length + 2 + item->GetRightIndent();
    if (IsVerticalBar()) {
        const int left = (r.Left + r.Right - thickness) / 2;
        const int top = r.Bottom - offset;
        return TRect(left, top, left + thickness, top + length);
    }
    const int left = r.Right - offset;
    const int top = (r.Top + r.Bottom - thickness) / 2;
    return TRect(left, top, left + length, top + thickness);
}

int TqbBarProgressControl::GetDefaultWidth() {
    TqbBarProgressItem* item = GetItem();
    int width = TqbBarStaticControl::GetDefaultWidth();
    if (item != nullptr && item->GetWidth() == 0) {
        // Reserves the same 150 pixels and margins that BarWidth assumes for an item without a set
        // width.
        width += 150 + (item->GetShowCaption() ? 2 : 4);
    }
    return width;
}

HBRUSH TqbBarProgressControl::BarBrush() {
    return GetSysColorBrush(COLOR_HIGHLIGHT);
}

void TqbBarProgressControl::DrawInterior(HDC DC, TRect R, TqbBarPaintType PaintType) {
    TqbBarProgressItem* item = GetItem();
    if (item == nullptr) {
        return;
    }
    const TRect bar = BarRect();
    const bool hasBar = !IsEmptyRect(bar);
    if (hasBar) {
        // Glyph and caption around the bar, never over it.
        HRGN saved = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn reports 1 only if a clip region was set. Otherwise the null region passed
        // later removes clipping again, which restores the earlier state.
        const bool hadClip = GetClipRgn(DC, saved) == 1;
        ExcludeClipRect(DC, bar.Left, bar.Top, bar.Right, bar.Bottom);
        TqbBarStaticControl::DrawInterior(DC, R, PaintType);
        SelectClipRgn(DC, hadClip ? saved : nullptr);
        // SelectClipRgn works with a copy of the region, so the handle can be deleted right away.
        DeleteObject(saved);
    } else {
        TqbBarStaticControl::DrawInterior(DC, R, PaintType);
        return;
    }
    const bool vertical = PaintType == ptVert;
    const int start = vertical ? bar.Top : bar.Left;
    const int end = vertical ? bar.Bottom : bar.Right;
    const int length = end - start;
    const int range = item->GetMax() - item->GetMin();
    // An empty range fills nothing.
    const int fillEnd =
        range > 0 ? start + MulDiv(length, item->GetPosition() - item->GetMin(), range) : start;
    auto span = [&](int from, int to, HBRUSH brush) {
        if (to <= from) {
            return;
        }
        const RECT part =
            vertical ? RECT{bar.Left, from, bar.Right, to} : RECT{from, bar.Top, to, bar.Bottom};
        FillRect(DC, &part, brush);
    };
    HBRUSH background = BackgroundBrush();
    if (item->GetSmooth()) {
        span(start, fillEnd, BarBrush());
    } else {
        // A block is two thirds as long as the bar is thick, and at least one pixel: a thickness
        // of 14 gives blocks of 9.
        const int block =
            std::max(1, MulDiv(vertical ? bar.Right - bar.Left : bar.Bottom - bar.Top, 2, 3));
        // Blocks alternate with gaps of 2 pixels, both cut off at the fill end. A fill of 45 with
        // blocks of 9 draws 0 to 9, 11 to 20, 22 to 31, 33 to 42 and a last piece from 44 to 45.
        for (int at = start; at < fillEnd;) {
            const int blockEnd = std::min(fillEnd, at + block);
            span(at, blockEnd, BarBrush());
            const int gapEnd = std::min(fillEnd, blockEnd + 2);
            span(blockEnd, gapEnd, background);
            at = gapEnd;
        }
    }
    // The unfilled rest. Together with the blocks and gaps it covers the whole bar, which
    // UpdateBar relies on when it invalidates without erasing.
    span(fillEnd, end, background);
}
