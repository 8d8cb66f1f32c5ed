// The controls of sub-items and container items: their sizes and painting
// on toolbars and in menus, and the opening and closing of their menus.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

namespace {

const WORD kVkRight = 39;

int ArrowSizeOf(TCustomqbBarControl* parent) {
    // A fifth of the text height, but at least 4: a height of 16 gives 3 and is raised to 4, while
    // 30 gives 6.
    return std::max(parent->GetTextHeight() / 5, 4);
}

} // namespace

TCustomqbBarSubItem* TqbBarSubItemControl::GetSubItem() const {
    // The result is null when the item is of another class. The size and paint code then behaves
    // as if the caption were shown.
    return dynamic_cast<TCustomqbBarSubItem*>(GetItem());
}

// ---------------------------------------------------------------------------
// Sizes

int TqbBarSubItemControl::GetDefaultHeight() {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || manager == nullptr) {
        return 0;
    }
    const int t = parent->GetTextHeight();
    if (ParentIsMenu()) {
        return t + (GetFlat() ? 2 : 0);
    }
    TCustomqbBarSubItem* item = GetSubItem();
    const bool showCaption = item == nullptr || item->GetShowCaption();
    int height = 0;
    if (ImageExists() || !showCaption) {
        // On a rotated bar the button's width and height trade places, because GetHeight and
        // GetWidth swap the two default sizes there.
        height = parent->IsRotatedWindow() ? manager->GetButtonWidth() : manager->GetButtonHeight();
    }
    // A shown caption must fit, so a button height of 22 grows to 26 for a text height of 26.
    // Without a caption it stays 22, and the text height serves only if the button size is 0.
    if (height == 0 || (showCaption && height < t)) {
        height = t;
    }
    return height;
}

int TqbBarSubItemControl::GetDefaultWidth() {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || manager == nullptr) {
        return 0;
    }
    const int t = parent->GetTextHeight();
    const int captionWidth = CaptionTextWidth();
    if (ParentIsMenu()) {
        // With a caption 50 wide and a text height of 16 this gives 50 + 32 + 3 = 85, or 94 in
        // flat style.
        return captionWidth + 2 * t + 3 + (GetFlat() ? 9 : 0);
    }
    TCustomqbBarSubItem* item = GetSubItem();
    const bool showCaption = item == nullptr || item->GetShowCaption();
    const bool image = ImageExists();
    int width = showCaption ? captionWidth : 0;
    if (image || !showCaption) {
        width += parent->IsRotatedWindow() ? manager->GetButtonHeight() : manager->GetButtonWidth();
        if (showCaption) {
            width += 4;
        }
    } else {
        // A caption alone: room of the font's height around it, even.
        const int h = std::abs(parent->GetFont()->GetHeight());
        width += h / 2 * 2;
    }
    TqbBar* bar = GetItemLink() != nullptr && GetItemLink()->GetLinks() != nullptr
                      ? GetItemLink()->GetLinks()->GetBar()
                      : nullptr;
    // Room for the drop-down arrow, which Paint leaves out on the main menu bar under the same
    // test. The two conditions have to stay alike, or the arrow would lie over the caption or
    // leave a gap.
    if (bar == nullptr || !bar->GetIsMainMenu()) {
        width += t / 2;
    }
    return width;
}

int TqbBarSubItemControl::GetHeight() {
    TCustomqbBarControl* parent = GetParent();
    // The default sizes are worked out along and across the bar, so a rotated bar exchanges them;
    // GetWidth does the opposite exchange.
    return parent != nullptr && parent->IsRotatedWindow() ? GetDefaultWidth() : GetDefaultHeight();
}

int TqbBarSubItemControl::GetWidth() {
    TCustomqbBarControl* parent = GetParent();
    return parent != nullptr && parent->IsRotatedWindow() ? GetDefaultHeight() : GetDefaultWidth();
}

void TqbBarSubItemControl::GlyphChanged() {
    if (GetParent() != nullptr) {
        GetParent()->RepaintBar();
    }
}

// ---------------------------------------------------------------------------
// Keys

bool TqbBarSubItemControl::WantsKey(WORD key) {
    // The right arrow is claimed only in a menu, where it opens the sub-menu. On a toolbar the
    // inherited rule alone decides.
    return TqbBarItemControl::WantsKey(key) || (ParentIsMenu() && key == kVkRight);
}

void TqbBarSubItemControl::KeyDown(WORD key) {
    if (key == kVkRight) {
        Click(false);
    }
}

// ---------------------------------------------------------------------------
// Painting

void TqbBarSubItemControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top || parent == nullptr) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    TqbBarManager* manager = GetBarManager();
    const bool flat = GetFlat();
    const bool selected = DrawSelected();
    const int t = parent->GetTextHeight();
    const int a = ArrowSizeOf(parent);
    if (paintType == ptMenu) {
        TRect r = rect;
        DrawGlyphAndTextInSubMenu(dc, r, selected, true, false);
        // The arrow's box is t - a wide and ends at the right edge. With t = 16, a = 4 and a right
        // edge of 100 it starts at 88.
        r.Left = r.Right + a - t;
        RECT arrow = r;
        DrawLargeItemArrow(dc, arrow, atRight, a, selected && !flat, GetEnabled(), flat);
        return;
    }
    // The control looks open only when it is the active one and the item has a menu window.
    // ControlActivate and ControlInactivate repaint a toolbar control so that this look follows
    // the menu.
    const bool open = GetActive() && GetSubMenuControl() != nullptr;
    TRect r = rect;
    DrawGlyph(r, paintType, false, selected, open && !flat, false, false, false);
    TCustomqbBarSubItem* item = GetSubItem();
    const bool showCaption = item == nullptr || item->GetShowCaption();
    const int h = std::abs(parent->GetFont()->GetHeight());
    TRect text = r;
    int lead;
    if (ImageExists() || !showCaption) {
        // The caption starts after the space of one button when there is an image or no caption,
        // otherwise after half the font height. On a vertical bar this offset is applied to the
        // top instead of the left.
        lead = manager == nullptr
                   ? 0
                   : (paintType == ptVert ? manager->GetButtonHeight() : manager->GetButtonWidth());
    } else {
        lead = h / 2;
    }
    if (paintType == ptVert) {
        text.Top += lead;
    } else {
        text.Left += lead;
    }
    // Outside flat style an open item is drawn pressed, so its text moves one pixel right and down
    // with it.
    if (open && !flat) {
        text.Left += 1;
        text.Right += 1;
        text.Top += 1;
        text.Bottom += 1;
    }
    if (showCaption) {
        DrawItemText(dc, GetCaption(), text, DT_LEFT, GetEnabled(), false, paintType == ptVert,
                     false, flat);
    }
    TqbBar* bar = GetItemLink() != nullptr && GetItemLink()->GetLinks() != nullptr
                      ? GetItemLink()->GetLinks()->GetBar()
                      : nullptr;
    if (bar == nullptr || !bar->GetIsMainMenu()) {
        TRect arrowRect = r;
        RECT arrow;
        if (paintType == ptVert) {
            // The arrow's box takes half the font height plus half the text height at the far end.
            // For 13 and 16 that is 6 + 8 = 14 pixels, the end margin and arrow room that
            // GetDefaultWidth adds for a caption alone.
            arrowRect.Top = arrowRect.Bottom - h / 2 - t / 2;
            arrow = arrowRect;
            DrawLargeItemArrow(dc, arrow, atRight, a - 1, false, GetEnabled(), flat);
        } else {
            arrowRect.Left = arrowRect.Right - h / 2 - t / 2;
            arrow = arrowRect;
            DrawLargeItemArrow(dc, arrow, atDown, a - 1, false, GetEnabled(), flat);
        }
    }
}

// ---------------------------------------------------------------------------
// The container's control

bool TqbBarContainerItemControl::ShowRealCaption() {
    if (ParentIsToolbar()) {
        return true;
    }
    auto* item = dynamic_cast<TCustomqbBarContainerItem*>(GetItem());
    // In a menu, an item whose HideWhenRun is true shows its caption in parentheses, so "Files"
    // reads "(Files)". On a toolbar the plain caption is used.
    return item == nullptr || !item->HideWhenRun();
}

AnsiString TqbBarContainerItemControl::GetCaption() {
    const AnsiString caption = TqbBarSubItemControl::GetCaption();
    return ShowRealCaption() ? caption : "(" + caption + ")";
}

bool TqbBarContainerItemControl::IsExpandable() {
    TqbBarManager* manager = GetBarManager();
    // This matches CreateSubMenuControl below, which builds no menu while the manager is
    // customizing.
    return manager == nullptr || !manager->GetIsCustomizing();
}

void TqbBarContainerItemControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (ParentIsMenu()) {
        if (rect.Right > rect.Left && rect.Bottom > rect.Top && parent != nullptr) {
            TRect r = rect;
            // In a menu the container is drawn without the selected look and without the arrow
            // that the inherited Paint would add.
            DrawGlyphAndTextInSubMenu(parent->GetCanvas()->GetHandle(), r, false, true, false);
        }
        return;
    }
    TqbBarSubItemControl::Paint(rect, paintType);
}

// ---------------------------------------------------------------------------
// Opening and closing

TqbBarSubItemControl::~TqbBarSubItemControl() {
    // A delay still waiting for this control would otherwise fire on a destroyed object.
    qbBarCancelSubMenuDelay(this);
    TqbBarSubMenuControl* menu = GetSubMenuControl();
    if (menu != nullptr && menu->GetSubItemControl() == this) {
        // The menu lets go of this control before it is hidden, so nothing that runs during Hide
        // can reach the half-destroyed control through it. An item that is itself being destroyed
        // is not asked to hide its menu here.
        menu->SetSubItemControl(nullptr);
        TCustomqbBarSubItem* item = GetSubItem();
        if (item != nullptr && !item->GetIsDestroying()) {
            menu->Hide();
        }
    }
}

TqbBarSubMenuControl* TqbBarSubItemControl::GetSubMenuControl() {
    TCustomqbBarSubItem* item = GetSubItem();
    if (item == nullptr) {
        return nullptr;
    }
    // The menu window hangs on the item's links, so several controls of one item share it. A
    // non-null result therefore does not mean that this control opened it; callers compare
    // GetSubItemControl with this to find out.
    return dynamic_cast<TqbBarSubMenuControl*>(item->GetItemLinks()->GetBarControl());
}

void TqbBarSubItemControl::CreateSubMenuControl() {
    if (TCustomqbBarSubItem* item = GetSubItem()) {
        item->GetItemLinks()->CreateBarControl();
    }
}

void TqbBarSubItemControl::ControlActivate(bool immediately) {
    if (!HasSubMenu()) {
        return;
    }
    TCustomqbBarSubItem* item = GetSubItem();
    if (item == nullptr) {
        TqbBarItemControl::ControlActivate(immediately);
        return;
    }
    // The calls below run event handlers and close menus, any of which may free this control or
    // its item. After each such step the tokens are asked before a member is touched again.
    const TqbLifeToken self(this);
    const TqbLifeToken itemLife(item);
    if (GetSubMenuControl() != nullptr) {
        TqbBarItemLink* current = item->GetCurItemLink();
        if (current == nullptr || current->GetControl() == this) {
            // Open here already.
            qbBarCancelSubMenuDelay(this);
            return;
        }
        // Open at another place: it closes there first.
        current->GetControl()->ControlInactivate(true);
        if (!self.Alive() || !itemLife.Alive()) {
            return;
        }
    }
    // Activation comes before the enabled test, so a disabled item still becomes the active one
    // but opens no menu, except in design mode.
    TqbBarItemControl::ControlActivate(immediately);
    TqbBarManager* manager = GetBarManager();
    if (!GetEnabled() && !(manager != nullptr && manager->GetIsDesigning())) {
        return;
    }
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr) {
        return;
    }
    if (!ParentIsMenu()) {
        // A toolbar drops the menu at once, and only in menu mode.
        auto* toolbar = dynamic_cast<TqbBarControl*>(parent);
        if (!parent->GetIsCustomizing() && (toolbar == nullptr || !toolbar->GetMenuTracking())) {
            return;
        }
        immediately = true;
    }
    if (!immediately && !parent->GetIsCustomizing()) {
        // Moving through a menu: the sub-menu opens after the delay; one
        // still waiting to close goes now, unless it lies in this
        // control's own menu.
        TqbBarItemControl* pending = qbBarPendingSubMenuControl();
        qbBarCancelSubMenuDelay(nullptr);
        if (pending != nullptr && pending != this &&
            (GetSubMenuControl() == nullptr || pending->GetParent() != GetSubMenuControl())) {
            try {
                pending->ControlInactivate(true);
            } catch (...) {
                // The closing of another menu must not stop this one.
            }
            if (!self.Alive()) {
                return;
            }
        }
        // True starts a delay that opens; ControlInactivate passes false for one that closes.
        qbBarStartSubMenuDelay(this, true);
        return;
    }
    // DoPopup and DirectClick run before the menu window is created, so links that a handler adds
    // or removes are in place when the window is built.
    item->DoPopup();
    if (!self.Alive() || !itemLife.Alive()) {
        return;
    }
    item->DirectClick();
    if (!self.Alive() || !itemLife.Alive()) {
        return;
    }
    CreateSubMenuControl();
    TqbBarSubMenuControl* menu = GetSubMenuControl();
    // No window is a normal outcome: a container creates none during customizing.
    if (menu == nullptr || !self.Alive()) {
        return;
    }
    // From here on the menu counts as opened by this control, which is what the ownership tests in
    // ControlInactivate, ControlClick and the destructor look at.
    menu->SetSubItemControl(this);
    if (!ParentIsMenu()) {
        Repaint();
    }
    // ControlClick sets openedByMouse_ for one opening, so it is read and cleared together.
    const bool animate = openedByMouse_ || GetMouseSelected();
    openedByMouse_ = false;
    qbBarShowMenuBeside(menu, this, animate);
}

void TqbBarSubItemControl::ControlInactivate(bool immediately) {
    if (!HasSubMenu()) {
        return;
    }
    if (!ParentIsMenu()) {
        immediately = true;
    }
    TqbBarManager* manager = GetBarManager();
    TCustomqbBarControl* parent = GetParent();
    if (!immediately) {
        // The closing waits only if no other delay is running. Otherwise, or during customizing,
        // the menu closes at once.
        if (qbBarPendingSubMenuControl() == nullptr && parent != nullptr &&
            !parent->IsDestroying() && !(manager != nullptr && manager->GetIsCustomizing())) {
            qbBarStartSubMenuDelay(this, false);
            return;
        }
    }
    const TqbLifeToken self(this);
    TqbBarSubMenuControl* menu = GetSubMenuControl();
    // Ownership is noted before the menu is detached, since the same comparison would fail
    // afterwards. The steps below rely on this saved answer.
    const bool mine = menu != nullptr && menu->GetSubItemControl() == this;
    if (mine) {
        menu->SetSubItemControl(nullptr);
    }
    TqbBarItemControl::ControlInactivate(true);
    qbBarCancelSubMenuDelay(this);
    if (mine) {
        // By now the menu is detached and the control inactive, so code run by Hide no longer
        // finds this control as the menu's opener.
        menu->Hide();
        if (!self.Alive()) {
            return;
        }
    }
    if (!ParentIsMenu()) {
        Repaint();
    }
    // Only a menu that was open closes up.
    if (mine) {
        if (TCustomqbBarSubItem* item = GetSubItem()) {
            // This answers the DoPopup of the opening and comes last, after the menu is hidden and
            // the toolbar item redrawn.
            item->DoCloseUp();
        }
    }
}

void TqbBarSubItemControl::ControlClick(bool byMouse) {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    const TqbLifeToken self(this);
    if (TqbBarSubMenuControl* menu = GetSubMenuControl();
        menu != nullptr && menu->GetSubItemControl() == this) {
        // A second click on an open item closes it only in the standard style or while its bar is
        // being customized. In other styles the menu stays open.
        if ((parent != nullptr && parent->GetIsCustomizing()) ||
            (manager != nullptr && manager->GetStyle() == bmsStandard)) {
            ControlInactivate(true);
        }
        return;
    }
    if (byMouse) {
        openedByMouse_ = true;
    }
    ControlActivate(true);
    // For a mouse click the work ends here. A keyboard opening goes on to select the first visible
    // item, provided the activation really opened the menu for this control.
    if (!self.Alive() || byMouse) {
        return;
    }
    TqbBarSubMenuControl* menu = GetSubMenuControl();
    if (menu != nullptr && menu->GetSubItemControl() == this && menu->GetItemLinks() != nullptr) {
        TqbBarItemLinks* links = menu->GetItemLinks();
        if (links->GetVisibleItemCount() > 0) {
            if (TqbBarItemControl* first = links->GetVisibleItem(0)->GetControl()) {
                menu->SetKeySelectedItem(first);
            }
        }
    }
}

void TqbBarContainerItemControl::CreateSubMenuControl() {
    TqbBarManager* manager = GetBarManager();
    auto* item = dynamic_cast<TCustomqbBarContainerItem*>(GetItem());
    if (item == nullptr || (manager != nullptr && manager->GetIsCustomizing())) {
        return;
    }
    auto* menu = new TContainerItemSubMenuControl(manager);
    // Window and links are tied together in both directions before the listed links are added.
    // GetSubMenuControl finds the window through this first tie.
    item->GetItemLinks()->SetBarControl(menu);
    menu->SetItemLinks(item->GetItemLinks());
    menu->SetContainerItem(item);
    // The listed links are generated afresh for each new menu, starting at index 0. DoCloseUp
    // below removes them again from the same index.
    item->AddListedItemLinks(item->GetItemLinks(), 0, true, GetItemLink());
}

// ---------------------------------------------------------------------------
// The menu of a container's listed links

TContainerItemSubMenuControl::~TContainerItemSubMenuControl() {
    if (FContainerItem != nullptr) {
        // The container is told when its menu goes away, so it can drop the item list behind the
        // links.
        FContainerItem->NeedClearItemList();
    }
}

void TContainerItemSubMenuControl::DoCloseUp() {
    if (FContainerItem != nullptr && GetItemLinks() != nullptr) {
        // The generated links are removed before the inherited close-up, while the menu still has
        // its link list. Without this they would remain in the container's own links and appear
        // again beside the next set.
        FContainerItem->DeleteListedItemLinks(GetItemLinks(), 0);
    }
    TqbBarSubMenuControl::DoCloseUp();
}
