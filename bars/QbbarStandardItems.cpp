// The standard item classes: the window item (text and editor events), the
// button with its radio groups and drop-down menu, and the edit.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// The window item

TqbBarWindowItem::TqbBarWindowItem(TComponent* AOwner) : TqbBarItem(AOwner) {}

// The current link's editor holds the text being edited; without a current
// link the stored Text is the current one.
AnsiString TqbBarWindowItem::GetCurText() const {
    // Only the current link is consulted. If its control is missing or is not a window control,
    // the result is an empty string rather than the stored FText.
    TqbBarItemLink* link = GetCurItemLink();
    if (link == nullptr) {
        return FText;
    }
    auto* control = dynamic_cast<TqbBarWinControl*>(link->GetControl());
    return control != nullptr ? control->GetText() : AnsiString();
}

void TqbBarWindowItem::SetCurText(const AnsiString& Value) {
    TqbBarItemLink* link = GetCurItemLink();
    // With a current link the value goes to its control alone and FText is left as it was. If that
    // link has no window control, the call does nothing.
    if (link == nullptr) {
        SetText(Value);
    } else if (auto* control = dynamic_cast<TqbBarWinControl*>(link->GetControl())) {
        control->SetText(Value);
    }
}

TqbBarItemLink* TqbBarWindowItem::GetFocusedItemLink() const {
    TqbBarItemLink* link = GetCurItemLink();
    auto* control = link != nullptr ? dynamic_cast<TqbBarWinControl*>(link->GetControl()) : nullptr;
    // Focus counts only when it lies in the current link's control; an editor belonging to another
    // link of this item yields null. DrawInterior relies on this to choose between the text being
    // typed and the stored text.
    return control != nullptr && control->GetFocused() ? link : nullptr;
}

void TqbBarWindowItem::HideControl(TqbBarItemControl* control) {
    if (auto* windowControl = dynamic_cast<TqbBarWinControl*>(control)) {
        windowControl->SetFocused(false);
    }
}

void TqbBarWindowItem::SetText(const AnsiString& Value) {
    if (Value != FText) {
        FText = Value;
        // The change handler runs between two updates: the first comes after the new text is
        // stored, and the second follows whatever the handler altered. Setting an equal text does
        // none of this, so a handler that sets the same value again does not recurse.
        Update();
        Change();
        Update();
    }
}

void TqbBarWindowItem::Change() {
    // While the item is loading, the text is stored without raising the event. The handler is
    // copied to a local before the call, here and in the methods below, so a handler that
    // reassigns or clears the event does not replace the one being run.
    if (!GetIsLoading() && OnChange) {
        TNotifyEvent handler = OnChange;
        handler(this);
    }
}

void TqbBarWindowItem::CurChange() {
    // Unlike Change, this does not look at the loading state.
    if (OnCurChange) {
        TNotifyEvent handler = OnCurChange;
        handler(this);
    }
}

void TqbBarWindowItem::DoEnter() {
    if (OnEnter) {
        TNotifyEvent handler = OnEnter;
        handler(this);
    }
}

void TqbBarWindowItem::DoExit() {
    if (OnExit) {
        TNotifyEvent handler = OnExit;
        handler(this);
    }
}

// Key travels by reference through to the handler, so a handler can replace it and the caller sees
// the result. KeyPress and KeyUp work the same way.
void TqbBarWindowItem::KeyDown(WORD& Key, TShiftState Shift) {
    if (OnKeyDown) {
        TKeyEvent handler = OnKeyDown;
        handler(this, Key, Shift);
    }
}

void TqbBarWindowItem::KeyPress(char& Key) {
    if (OnKeyPress) {
        TKeyPressEvent handler = OnKeyPress;
        handler(this, Key);
    }
}

void TqbBarWindowItem::KeyUp(WORD& Key, TShiftState Shift) {
    if (OnKeyUp) {
        TKeyEvent handler = OnKeyUp;
        handler(this, Key, Shift);
    }
}

// ---------------------------------------------------------------------------
// The button

TqbBarButton::TqbBarButton(TComponent* AOwner) : TqbBarItem(AOwner) {
    SetUnclickAfterDoing(true);
}

namespace {

// Every button of the manager's item list that is a check button of group
// `group`, in list order.
template <class F> void ForEachGroupButton(TqbBarManager* manager, int group, F f) {
    // A button without a manager has no reachable group, so f is not called at all. Otherwise f
    // returns true to go on and false to stop. Only the group index is tested here, so callers
    // that care about the style check FButtonStyle themselves.
    if (manager == nullptr) {
        return;
    }
    for (int i = 0; i < manager->GetItemCount(); ++i) {
        auto* button = dynamic_cast<TqbBarButton*>(manager->GetItem(i));
        if (button != nullptr && button->GetGroupIndex() == group) {
            if (!f(button)) {
                return;
            }
        }
    }
}

} // namespace

void TqbBarButton::SetAllowAllUp(bool Value) {
    if (Value == FAllowAllUp) {
        return;
    }
    FAllowAllUp = Value;
    if (FGroupIndex != 0) {
        // The other members' fields are written directly rather than through the setter, which
        // would start this walk again from each of them. Group 0 means no group, so such a button
        // changes only itself.
        ForEachGroupButton(GetBarManager(), FGroupIndex, [&](TqbBarButton* b) {
            b->FAllowAllUp = Value;
            return true;
        });
    }
}

void TqbBarButton::SetButtonStyle(TqbBarButtonStyle Value) {
    if (Value == FButtonStyle) {
        return;
    }
    FButtonStyle = Value;
    // The new style is stored first on purpose. When a pressed button leaves bsChecked, SetDown no
    // longer applies the group rule, so the button comes up even if it was the only pressed one in
    // its group.
    SetDown(false);
    if (!GetIsLoading()) {
        ButtonStyleChanged();
    }
    if (GetBarManager() != nullptr) {
        GetBarManager()->UpdateItems(this);
    }
}

void TqbBarButton::SetDown(bool Value) {
    // A press is refused unless the style is bsChecked, also while loading, so the style has to be
    // set before Down. SetGroupIndex calls SetDown(false), so the group index has to come before
    // Down as well.
    if (Value == FDown || (Value && FButtonStyle != bsChecked)) {
        return;
    }
    TqbBarButton* release = nullptr;
    // While loading, the group is not examined, since its other members may not have their final
    // state yet.
    if (!GetIsLoading() && FButtonStyle == bsChecked && FGroupIndex != 0) {
        if (Value) {
            ForEachGroupButton(GetBarManager(), FGroupIndex, [&](TqbBarButton* b) {
                if (b != this && b->FButtonStyle == bsChecked && b->FDown) {
                    // The other pressed button is only remembered here. It is released at the end,
                    // once this one is down.
                    release = b;
                    return false;
                }
                return true;
            });
        } else {
            bool otherDown = false;
            ForEachGroupButton(GetBarManager(), FGroupIndex, [&](TqbBarButton* b) {
                otherDown = b != this && b->FButtonStyle == bsChecked && b->FDown;
                return !otherDown;
            });
            if (!FAllowAllUp && !otherDown) {
                // The only pressed button of a group that must keep one.
                return;
            }
        }
    }
    FDown = Value;
    if (GetIsLoading()) {
        return;
    }
    DownChanged();
    // This must come after FDown is set. If A is down and B is pressed, B goes down first; A's own
    // SetDown(false) then finds B pressed and may come up even when FAllowAllUp is false. In the
    // reverse order A would refuse as the last pressed button.
    if (release != nullptr) {
        release->SetDown(false);
    }
}

void TqbBarButton::SetDropDownEnabled(bool Value) {
    if (Value != FDropDownEnabled) {
        FDropDownEnabled = Value;
        if (!GetIsLoading()) {
            DropDownEnabledChanged();
        }
    }
}

void TqbBarButton::SetDropDownMenu(TqbBarPopupMenu* Value) {
    FDropDownMenu = Value;
    if (Value != nullptr) {
        // Asking for the free notification makes the menu's destruction reach Notification below,
        // which clears the pointer before it can dangle.
        Value->FreeNotification(this);
    }
}

void TqbBarButton::Notification(TComponent* AComponent, TOperation Operation) {
    TqbBarItem::Notification(AComponent, Operation);
    // The null test keeps a null component from matching an unset FDropDownMenu.
    if (Operation == opRemove && AComponent != nullptr && AComponent == FDropDownMenu) {
        SetDropDownMenu(nullptr);
    }
}

void TqbBarButton::SetGroupIndex(int Value) {
    // Only a bsChecked button can join a group; with another style the index becomes 0. The index
    // is stored before SetDown, so the release is judged by the new group: a pressed button stays
    // down if nothing else there is pressed and FAllowAllUp is false.
    FGroupIndex = FButtonStyle == bsChecked ? Value : 0;
    SetDown(false);
}

void TqbBarButton::SetLowered(bool Value) {
    if (Value != FLowered) {
        FLowered = Value;
        if (!GetIsLoading()) {
            UpdateEx();
        }
    }
}

void TqbBarButton::SetPaintStyle(TqbBarPaintStyle Value) {
    if (Value != FPaintStyle) {
        FPaintStyle = Value;
        if (!GetIsLoading()) {
            PaintStyleChanged();
        }
    }
}

bool TqbBarButton::IsDownStored() const {
    // Down needs storing only when no action link supplies the checked state.
    return GetActionLink() == nullptr || !GetActionLink()->IsCheckedLinked();
}

namespace {

template <class F> void ForEachButtonControl(TqbBarItem* item, bool skipPaintStyle, F f) {
    const int count = item->GetLinkCount();
    // The links are gathered before the first call, so a callback that changes the link list does
    // not shift the loop's index.
    std::vector<TqbBarItemLink*> links;
    for (int i = 0; i < count; ++i) {
        links.push_back(item->GetLinks(i));
    }
    for (TqbBarItemLink* link : links) {
        // A link with its own paint style is unaffected by the item's, so PaintStyleChanged passes
        // it over. The other notices go to such links too.
        if (skipPaintStyle && link->GetUserDefine().Contains(udPaintStyle)) {
            continue;
        }
        if (auto* control = dynamic_cast<TqbBarButtonControl*>(link->GetControl())) {
            f(control);
        }
    }
}

} // namespace

void TqbBarButton::ButtonStyleChanged() {
    ForEachButtonControl(this, false, [](TqbBarButtonControl* c) { c->ButtonStyleChanged(); });
}

void TqbBarButton::DownChanged() {
    ForEachButtonControl(this, false, [](TqbBarButtonControl* c) { c->DownChanged(); });
}

void TqbBarButton::DropDownEnabledChanged() {
    ForEachButtonControl(this, false, [](TqbBarButtonControl* c) { c->DropDownEnabledChanged(); });
}

void TqbBarButton::PaintStyleChanged() {
    ForEachButtonControl(this, true, [](TqbBarButtonControl* c) { c->PaintStyleChanged(); });
}

bool TqbBarButton::HasAccel(TqbBarItemLink* ItemLink) {
    if (!GetEnabled()) {
        return false;
    }
    // In a sub-menu or a popup menu every caption's accelerator works; on a
    // toolbar only a caption that shows.
    if (ItemLink == nullptr || ItemLink->GetLinks() == nullptr ||
        ItemLink->GetLinks()->GetBar() == nullptr) {
        return true;
    }
    TqbBarPaintStyle style = ItemLink->GetPaintStyle();
    // The link's style may not name a caption although the control ends up showing one, so the
    // control's resolved style has the last word.
    if (style != psCaption && style != psCaptionGlyph) {
        if (auto* control = dynamic_cast<TqbBarButtonControl*>(ItemLink->GetControl())) {
            style = control->GetPaintStyle();
        }
    }
    return style == psCaption || style == psCaptionGlyph;
}

void TqbBarButton::Click() {
    if (GetEnabled() && FButtonStyle == bsChecked) {
        // The state flips before the inherited click, so whatever that runs sees the new FDown. In
        // a group that must keep one pressed, clicking the pressed button leaves it down.
        SetDown(!FDown);
    }
    TqbBarItem::Click();
}

void TqbBarButton::DoDropDown(int X, int Y, bool ByMouse) {
    TqbBarPopupMenu* menu = FDropDownMenu;
    if (menu == nullptr) {
        return;
    }
    TqbBarItemLink* link = GetCurItemLink();
    auto* control =
        link != nullptr ? dynamic_cast<TqbBarButtonControl*>(link->GetControl()) : nullptr;
    int ownerWidth = 0;
    int ownerHeight = 0;
    if (link != nullptr) {
        TCustomqbBarControl* bar = link->GetBarControl();
        const TRect r =
            bar != nullptr && control != nullptr ? bar->GetItemRect(control) : link->GetItemRect();
        // Only one extent is passed on and the other stays 0. A 60 by 22 item gives (60, 0) in a
        // menu or on a vertical bar, and (0, 22) on a horizontal one.
        if (bar != nullptr && (bar->IsMenuWindow() || bar->IsVerticalWindow())) {
            ownerWidth = r.Width();
        } else {
            ownerHeight = r.Height();
        }
    }
    // PopupEx can run code that frees the menu or the button's control, so both are tracked and
    // tested before they are used again.
    const TqbLifeToken menuLife(menu);
    const TqbLifeToken controlLife(control);
    menu->SetIsDropDown(true);
    menu->PopupEx(X, Y, ownerWidth, ownerHeight,
                  control != nullptr && control->GetClickedByMouse());
    if (!menuLife.Alive()) {
        return;
    }
    menu->SetIsDropDown(false);
    TqbBarSubMenuControl* window = menu->GetSubMenuControl();
    if (window == nullptr) {
        return;
    }
    if (control != nullptr && controlLife.Alive()) {
        window->SetButtonControl(control);
    }
    TqbBarItemLinks* links = menu->GetItemLinks();
    // Opened from the keyboard, the menu starts with its first visible item selected, so the arrow
    // keys have a place to start from.
    if (!ByMouse && links->GetVisibleItemCount() > 0) {
        if (TqbBarItemControl* first = links->GetVisibleItem(0)->GetControl()) {
            window->SetKeySelectedItem(first);
        }
    }
}

// ---------------------------------------------------------------------------
// The edit

TqbBarEdit::TqbBarEdit(TComponent* AOwner) : TqbBarWindowItem(AOwner) {}

void TqbBarEdit::SetMaxLength(int Value) {
    // Negative lengths are stored as 0.
    FMaxLength = std::max(Value, 0);
}

void TqbBarEdit::SetShowCaption(bool Value) {
    if (Value != FShowCaption) {
        FShowCaption = Value;
        if (!GetIsLoading()) {
            UpdateEx();
        }
    }
}

void TqbBarEdit::SetWidth(int Value) {
    CheckEditWidth(Value);
    if (Value != FWidth) {
        FWidth = Value;
        if (!GetIsLoading()) {
            WidthChanged();
        }
    }
}

void TqbBarEdit::WidthChanged() {
    for (int i = 0; i < GetLinkCount(); ++i) {
        TqbBarItemLink* link = GetLinks(i);
        // A link that sets its own width keeps it when the item's width changes.
        if (link->GetUserDefine().Contains(udWidth)) {
            continue;
        }
        if (auto* control = dynamic_cast<TqbBarEditControl*>(link->GetControl())) {
            control->WidthChanged();
        }
    }
}

bool TqbBarEdit::HasAccel(TqbBarItemLink* ItemLink) {
    if (!GetEnabled()) {
        return false;
    }
    const bool onToolbar = ItemLink != nullptr && ItemLink->GetLinks() != nullptr &&
                           ItemLink->GetLinks()->GetBar() != nullptr;
    // Away from a toolbar the accelerator works whenever the item is enabled; on a toolbar it
    // needs the caption to be showing.
    return !onToolbar || FShowCaption;
}

void TqbBarEdit::DrawInterior(TCanvas* Canvas, TRect R, TqbBarItemLink* ItemLink) {
    // The whole rectangle is filled before the insets, which only move the text: 0 to 100 across
    // becomes 2 to 98. In flat style the top alone moves by 2, so in a height of 20 the centre
    // line goes from 10 to 11.
    Canvas->FillRect(R);
    R.Left += 2;
    R.Right -= 2;
    if (GetFlat()) {
        R.Top += 2;
    }
    const AnsiString text =
        ItemLink != nullptr && ItemLink == GetFocusedItemLink() ? GetCurText() : GetText();
    const int oldMode = SetBkMode(Canvas->GetHandle(), TRANSPARENT);
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    // DT_NOPREFIX draws an ampersand in the text as it is, and DT_VCENTER takes effect only
    // together with DT_SINGLELINE.
    DrawTextA(Canvas->GetHandle(), text.c_str(), text.Length(), &r,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The device context belongs to the canvas, so its background mode is put back for later
    // drawing.
    SetBkMode(Canvas->GetHandle(), oldMode);
}
