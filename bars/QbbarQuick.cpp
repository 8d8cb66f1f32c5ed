// The quick-customisation window: the small floating toolbar a pressed
// "more buttons" mark opens, its "&Add or Remove Buttons" list of check
// entries with the reset and customize entries, their controls and the
// window's close timer.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"

namespace {

// The one quick window. Its constructor sets this and its destructor clears it, and the check
// entries reach the owner toolbar through it.
TqbBarQuickControl* quickControl = nullptr;
// Id of the pending close timer, or 0 when none runs. Each place that kills the timer on its own
// also resets this.
UINT_PTR quickCloseTimer = 0;

TCustomForm* OwnerForm(TqbBarManager* manager) {
    return manager != nullptr ? dynamic_cast<TCustomForm*>(manager->GetOwner()) : nullptr;
}

// The bar the window shows: hidden (no toolbars popup lists it), without a
// mark of its own, with the owner toolbar's font.
TqbBar* MakeOwnBar(TqbBarManager* manager, TqbBarControl* ownerToolbar) {
    // The constructor runs this function to build the argument for its base class, before any
    // member of the window is set. That is why it is a free function working only on its
    // parameters.
    ClearInternalItemList();
    TqbBar* bar = manager->GetBars()->Add();
    bar->SetAllowQuickCustomizing(false);
    bar->SetHidden(true);
    bar->SetDockingStyle(dsNone);
    if (ownerToolbar != nullptr) {
        bar->GetFont()->Assign(ownerToolbar->GetFont());
        if (ownerToolbar->GetBar() != nullptr) {
            bar->SetUseOwnFont(ownerToolbar->GetBar()->GetUseOwnFont());
        }
    }
    return bar;
}

void CloseTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    // The timer is killed on its first tick, which makes it a one-shot although SetTimer repeats.
    if (quickCloseTimer != 0) {
        KillTimer(nullptr, quickCloseTimer);
        quickCloseTimer = 0;
    }
    TqbBarQuickControl* window = quickControl;
    // The window may have closed or lost its handle during the delay.
    if (window == nullptr || !window->HandleAllocated()) {
        return;
    }
    try {
        TqbBarManager* manager = window->GetBarManager();
        TqbBarItemControl* selected = manager != nullptr ? manager->GetSelectedItem() : nullptr;
        // With nothing selected the window stays open.
        if (selected == nullptr) {
            return;
        }
        TCustomqbBarControl* root = GetItemRootToolbarControl(selected);
        // Closes only when the selection belongs to another toolbar. A selection whose root is
        // this window leaves it open. Resetting the owner's mark is what frees the window, so it
        // is not touched afterwards.
        if (root != nullptr && root != window && window->GetOwnerToolbar() != nullptr) {
            window->GetOwnerToolbar()->SetMarkState(msNone);
        }
    } catch (...) {
        // Closing the window never stops the timer's caller.
    }
}

} // namespace

TqbBarQuickControl* qbBarQuickControl() {
    return quickControl;
}

UINT_PTR qbBarQuickCloseTimer() {
    return quickCloseTimer;
}

void StartQuickCloseTimer() {
    // A new start replaces the pending timer, so the delay counts from the latest call and no
    // timer is left without a known id.
    if (quickCloseTimer != 0) {
        KillTimer(nullptr, quickCloseTimer);
    }
    // Without a window SetTimer ignores the id passed in and returns a new one. That id has to be
    // kept, as KillTimer needs it. The delay is 200 milliseconds.
    quickCloseTimer = SetTimer(nullptr, 0, 200, CloseTimerProc);
}

// ---------------------------------------------------------------------------
// The check item and the extra buttons

TqbBarItemLink* qbQuickCustSourceLink(TqbBarItemLink* entry) {
    TqbBarQuickControl* window = quickControl;
    if (entry == nullptr || window == nullptr || window->GetOwnerToolbar() == nullptr ||
        window->GetOwnerToolbar()->GetBar() == nullptr) {
        return nullptr;
    }
    TqbBarItemLinks* links = window->GetOwnerToolbar()->GetBar()->GetItemLinks();
    // The entry carries the position of its source in the owner bar's links, stored by
    // SubItemPopup. Data 3 stands for GetItem(3); a negative number or one past the end gives
    // null.
    const int index = entry->GetData();
    return index >= 0 && index < links->GetCount() ? links->GetItem(index) : nullptr;
}

void TqbBarQuickCustItem::DoClick() {
    const TqbLifeToken self(this);
    // All check entries share one item, so the clicked link alone tells which of them was meant.
    // It is read before the base click, whose handlers may free the item or the link.
    TqbBarItemLink* clicked = GetClickedLink();
    TqbLifeToken clickedWatch(clicked);
    TqbBarButton::DoClick();
    if (!self.Alive() || !clickedWatch.Alive()) {
        return;
    }
    if (TqbBarItemLink* source = qbQuickCustSourceLink(clicked)) {
        // Flips the source link on the owner's bar. The check mark is drawn from that same flag,
        // so no separate checked state has to be kept in step.
        source->SetVisible(!source->GetVisible());
    }
}

namespace {
TqbBarItem* SourceItem(TqbBarItemControl* control) {
    TqbBarItemLink* source = qbQuickCustSourceLink(control->GetItemLink());
    // Null when the entry no longer leads to a link. The getters below then fall back to an empty
    // text, no image or no shortcut.
    return source != nullptr ? source->GetItem() : nullptr;
}
} // namespace

AnsiString TqbBarQuickCustItemControl::GetCaption() {
    TqbBarItemLink* source = qbQuickCustSourceLink(GetItemLink());
    // The shared item has no caption of its own for each entry, so the text comes from the source
    // link. The glyph is found the same way.
    return source != nullptr ? source->GetCaption() : AnsiString();
}

TBitmap* TqbBarQuickCustItemControl::GetGlyph() {
    TqbBarItemLink* source = qbQuickCustSourceLink(GetItemLink());
    return source != nullptr ? source->GetGlyph() : nullptr;
}

int TqbBarQuickCustItemControl::GetImageIndex() {
    TqbBarItem* item = SourceItem(this);
    // The index counts in the image list of the source item's manager, which GetImages returns.
    // The two must come from the same item.
    return item != nullptr ? item->GetImageIndex() : -1;
}

TCustomImageList* TqbBarQuickCustItemControl::GetImages() {
    TqbBarItem* item = SourceItem(this);
    return item != nullptr && item->GetBarManager() != nullptr ? item->GetBarManager()->GetImages()
                                                               : nullptr;
}

AnsiString TqbBarQuickCustItemControl::GetHint() {
    TqbBarItem* item = SourceItem(this);
    return item != nullptr ? item->GetHint() : AnsiString();
}

TShortCut TqbBarQuickCustItemControl::GetShortCut() {
    TqbBarItem* item = SourceItem(this);
    return item != nullptr ? item->GetShortCut() : TShortCut(0);
}

int TqbBarQuickCustItemControl::GetDefaultWidth() {
    // Adds a square as wide as the row is high for the check mark. A button of 120 with a height
    // of 22 becomes 142 wide.
    return TqbBarButtonControl::GetDefaultWidth() + GetDefaultHeight();
}

void TqbBarQuickCustItemControl::ControlUnclick(bool byMouse) {
    const TqbLifeToken self(this);
    TqbBarButtonControl::ControlUnclick(byMouse);
    if (self.Alive()) {
        // The click may have flipped the source's visibility, so the mark is drawn again. The base
        // call runs the click itself and may free this control, hence the token.
        Repaint();
    }
}

void TqbBarQuickCustItemControl::Paint(const TRect& r, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || !parent->HandleAllocated()) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    const bool flat = GetFlat();
    const bool selected = DrawSelected();
    // The row is split into a square for the check mark at the left and the rest, which the base
    // button paints. A flat row (0, 0, 150, 22) gets a square from 0 to 22 and a button part from
    // 23 to 150.
    TRect square(r.Left, r.Top, r.Left + r.Height(), r.Bottom);
    TqbBarManager* manager = GetBarManager();
    HBRUSH face = flat && manager != nullptr ? manager->GetFlatToolbarsBrush()
                                             : GetSysColorBrush(COLOR_BTNFACE);
    RECT box = square;
    // A background brush, when there is one, takes precedence over the face colour.
    FillRect(dc, &box, BackgroundBrush() != nullptr ? BackgroundBrush() : face);
    if (flat) {
        // Leaves a one-pixel edge in the toolbar's colour around the square. A selected row skips
        // it, as it gets a frame around its full width below.
        if (!selected) {
            FrameRect(dc, &box, face);
        }
        // Shrunk by one pixel on each side so that the check mark stays clear of the edge: 0 to 22
        // becomes 1 to 21.
        box = RECT{box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1};
    }
    TqbBarItemLink* source = qbQuickCustSourceLink(GetItemLink());
    if (source != nullptr && source->GetVisible()) {
        DrawCheckMark(dc, TRect(box.Left, box.Top, box.Right, box.Bottom), GetEnabled());
    }
    TRect rest(square.Right + (flat ? 1 : 0), r.Top, r.Right, r.Bottom);
    TqbBarButtonControl::Paint(rest, paintType);
    if (flat && selected) {
        // Drawn after the base button, so that one frame encloses the square and the button part
        // together.
        FrameFlatSelRect(dc, r);
        // Covers the seam between the two parts with the selection colour. In the row of 22 it
        // spans x 22 to 24 and y 1 to 21, which leaves the frame's top and bottom lines untouched.
        RECT strip{square.Right, r.Top + 1, square.Right + 2, r.Bottom - 1};
        FillRect(dc, &strip, parent->GetToolbarSelBrush());
    }
}

int TqbBarQuickCustExtButtonControl::GetTextAreaOffset() {
    // Moves the text right by the width of the check square, so that captions line up with those
    // of the check entries. GetDefaultWidth adds the same amount, or the text would run out of
    // room.
    return TqbBarButtonControl::GetTextAreaOffset() + GetDefaultHeight();
}

int TqbBarQuickCustExtButtonControl::GetDefaultWidth() {
    return TqbBarButtonControl::GetDefaultWidth() + GetDefaultHeight();
}

void TqbBarQuickCustExtButtonControl::Paint(const TRect& r, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || !parent->HandleAllocated()) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    const bool flat = GetFlat();
    const bool selected = DrawSelected();
    // A selected flat row widens the square by one pixel. With a height of 22 the button part
    // starts at 23 instead of 22, and the strip below fills x 23 to 24.
    const int grow = flat && selected ? 1 : 0;
    RECT square{r.Left, r.Top, r.Left + r.Height() + grow, r.Bottom};
    TqbBarManager* manager = GetBarManager();
    // Selection comes first, then the flat toolbar colour, then the system face colour. The last
    // also serves a flat control without a manager.
    HBRUSH brush = selected                     ? parent->GetToolbarSelBrush()
                   : flat && manager != nullptr ? manager->GetFlatToolbarsBrush()
                                                : GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &square, brush);
    TRect rest(square.Right, r.Top, r.Right, r.Bottom);
    TqbBarButtonControl::Paint(rest, paintType);
    if (flat && selected) {
        FrameFlatSelRect(dc, r);
        RECT strip{square.Right, r.Top + 1, square.Right + 1, r.Bottom - 1};
        FillRect(dc, &strip, parent->GetToolbarSelBrush());
    }
}

// ---------------------------------------------------------------------------
// The window

TqbBarQuickControl::TqbBarQuickControl(TqbBarManager* manager, TqbBarControl* ownerToolbar)
    : TqbBarControl(manager, MakeOwnBar(manager, ownerToolbar)), FOwnerToolbar(ownerToolbar) {
    // The bar was made by MakeOwnBar while the base class was being built, so it is fetched back
    // here. The window owns it, and the destructor deletes it.
    FOwnBar = GetBar();
    quickControl = this;
    SetCaptionVisible(false);
    TqbBarItemLinks* links = FOwnBar->GetItemLinks();
    SetItemLinks(links);
    links->SetBarControl(this);

    TqbBar* ownerBar = ownerToolbar != nullptr ? ownerToolbar->GetBar() : nullptr;
    FSubItem = new TqbBarSubItem(OwnerForm(manager));
    InternalItemList().push_back(FSubItem);
    FSubItem->SetCaption(LoadResourceString("39301"));
    const bool allowed = ownerBar != nullptr && ownerBar->GetAllowQuickCustomizing();
    // When the owner bar does not allow customizing, the entry is still listed but disabled, and
    // no handler is attached to fill it.
    FSubItem->SetEnabled(allowed);
    if (allowed) {
        FSubItem->OnPopup = [this](TPersistent* sender) { SubItemPopup(sender); };
    }

    if (ownerBar != nullptr) {
        TqbBarItemLinks* ownerLinks = ownerBar->GetItemLinks();
        for (int i = 0; i < ownerLinks->GetCount(); ++i) {
            TqbBarItemLink* link = ownerLinks->GetItem(i);
            if (!link->CanVisible()) {
                continue;
            }
            TqbBarItemControl* control = link->GetControl();
            // A link counts as shown when it has a visible index and, if it has a control, an item
            // rectangle that is not empty. What remains are links that could be visible but found
            // no room on the owner toolbar.
            const bool shown = link->GetVisibleIndex() >= 0 &&
                               (control == nullptr || !link->GetItemRect().IsEmpty());
            if (shown) {
                continue;
            }
            TqbBarItemLink* copy = links->Add();
            copy->Assign(link);
            // Ties the copy to the link it stands for on the owner toolbar.
            copy->SetRealItemLink(link);
        }
    }
    TqbBarItemLink* subLink = links->Add();
    subLink->SetItem(FSubItem);
    subLink->SetBeginGroup(true);

    BeginInternal();
    try {
        ChangeStyleWinTo(dsNone, nullptr);
    } catch (...) {
        // EndInternal must follow BeginInternal on both paths, so it also runs before the
        // exception goes on.
        EndInternal();
        throw;
    }
    EndInternal();
}

TqbBarQuickControl::~TqbBarQuickControl() {
    // A pending tick has nothing left to close once the window goes.
    if (quickCloseTimer != 0) {
        KillTimer(nullptr, quickCloseTimer);
        quickCloseTimer = 0;
    }
    // Cleared before HideAll. The WM_WINDOWPOSCHANGED branch in Dispatch then fails its
    // quickControl test, and the hiding does not reset the owner's mark from there. A different
    // window in the variable is left alone.
    if (quickControl == this) {
        quickControl = nullptr;
    }
    const TqbLifeToken self(this);
    HideAll();
    if (HandleAllocated()) {
        DestroyHandle();
    }
    if (FOwnBar != nullptr) {
        // The links belong to the bar, which outlives the window's use of them for a few lines, so
        // each side lets go of the other first.
        FOwnBar->GetItemLinks()->SetBarControl(nullptr);
    }
    SetItemLinks(nullptr);
    if (FQuickCustItem != nullptr) {
        delete FQuickCustItem;
        FQuickCustItem = nullptr;
    }
    TqbBar* bar = FOwnBar;
    // The window forgets the bar, both here and in the base class, before it is deleted, so that
    // the rest of the destruction finds no stale pointer.
    FOwnBar = nullptr;
    ForgetBar();
    delete bar;
}

HBRUSH TqbBarQuickControl::GetToolbarBrush() {
    if (GetFlatLook()) {
        return GetSysColorBrush(COLOR_WINDOW);
    }
    return TqbBarControl::GetToolbarBrush();
}

void TqbBarQuickControl::ShowQuickControl(const TRect& markRect) {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr || FOwnerToolbar == nullptr || !HandleAllocated()) {
        return;
    }
    TSize size = GetSizeForWidth(dsNone, 0);
    // The borders count on both sides and a shadow adds 2. A content of 100 by 24 with borders of
    // 3 and a shadow gives 108 by 32.
    int width = size.cx + 2 * manager->BorderSizeX();
    int height = size.cy + 2 * manager->BorderSizeY();
    if (HasShadow()) {
        width += 2;
        height += 2;
    }
    const bool vertical = FOwnerToolbar->IsVerticalWindow();
    int x = 0;
    int y = 0;
    // Beside a vertical toolbar the window opens to the right of the mark. Under a floating flat
    // toolbar it lines up with the mark's left edge, otherwise with its right edge.
    if (vertical) {
        x = markRect.Right;
        y = markRect.Top;
    } else if (FOwnerToolbar->GetDockingStyle() == dsNone && GetFlatLook()) {
        x = markRect.Left;
        y = markRect.Bottom;
    } else {
        x = markRect.Right - width;
        y = markRect.Bottom;
    }
    const RECT work = GetWorkArea(POINT{x, y});
    if (vertical) {
        // No room at the right: the window flips to the other side of the mark. With the mark from
        // 1890 to 1900, a width of 100 and a work area ending at 1920, x becomes 1790.
        if (x + width > work.Right) {
            x = markRect.Left - width;
        }
        if (y < work.Top) {
            y = work.Top;
        }
        // Tested after the top edge, so a window taller than the work area keeps its bottom edge
        // inside.
        if (y + height > work.Bottom) {
            y = work.Bottom - height;
        }
    } else {
        // Sideways the window slides along the mark to stay inside the work area instead of
        // flipping.
        if (x < work.Left) {
            x = work.Left;
        }
        if (x + width > work.Right) {
            x = work.Right - width;
        }
        // Below the work area it flips above the mark. With the mark from 1000 to 1020, a height
        // of 60 and a bottom at 1040, y becomes 940.
        if (y + height > work.Bottom) {
            y = markRect.Top - height;
        }
    }
    // Shown without activation, so the window that is active stays so.
    SetWindowPos(GetWindowHandle(), HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TqbBarQuickControl::HideAll() {
    TqbBarManager* manager = GetBarManager();
    // Read before the base call, which may change the focused control. The owner is copied to a
    // local for the same reason: this window may not survive the call.
    const bool focused = manager != nullptr && qbFocusedBarControl(manager) == this;
    const TqbLifeToken self(this);
    TqbBarControl* owner = FOwnerToolbar;
    const TqbLifeToken ownerWatch(owner);
    TqbBarControl::HideAll();
    // Without the focus, only the base hiding takes place and the owner's mark is left as it is.
    if (!focused || owner == nullptr || !ownerWatch.Alive() || !owner->HandleAllocated()) {
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ::ScreenToClient(owner->GetHandle(), &cursor);
    // The button is down over the mark, so this press is what closes the window. The owner is told
    // to ignore it, or the same press would open the window again. The cursor was converted
    // because MarkRect is in the owner's client coordinates.
    if (LeftButtonPressed() && owner->MarkExists() &&
        static_cast<RECT>(owner->MarkRect()).Contains(cursor)) {
        owner->SetIgnoreMouseClick(true);
    }
    // Frees this window.
    owner->SetMarkState(msNone);
    (void)self;
}

void TqbBarQuickControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCHITTEST:
        TqbBarControl::Dispatch(m);
        if (m.Result != HTCLIENT) {
            // HTBORDER is the edge of a window that cannot be sized, so Windows starts no resizing
            // or dragging from it.
            m.Result = HTBORDER;
        }
        // The stored hit test is the client area whatever was answered to Windows.
        SetHitTest(HTCLIENT);
        return;
    case WM_RBUTTONDOWN:
        // Goes straight to the default handler and so past the toolbar's own handling of the right
        // button.
        DefaultHandler(m);
        return;
    case WM_WINDOWPOSCHANGED: {
        const TqbLifeToken self(this);
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        // Taken before the base call, after which neither the message data nor this window can be
        // relied on.
        const bool hidden = pos != nullptr && (pos->flags & SWP_HIDEWINDOW) != 0;
        TqbBarControl::Dispatch(m);
        // The window was hidden from outside its own destruction. Resetting the owner's mark frees
        // it, so nothing may follow but the return.
        if (hidden && self.Alive() && !IsDestroying() && !IsDestroyingBar() &&
            FOwnerToolbar != nullptr && quickControl == this) {
            FOwnerToolbar->SetMarkState(msNone);
        }
        return;
    }
    default:
        TqbBarControl::Dispatch(m);
    }
}

void TqbBarQuickControl::SubItemPopup(TPersistent*) {
    TqbBarManager* manager = GetBarManager();
    TqbBar* ownerBar = FOwnerToolbar != nullptr ? FOwnerToolbar->GetBar() : nullptr;
    if (manager == nullptr || ownerBar == nullptr || FSubItem == nullptr) {
        return;
    }
    ClearInternalItemList();
    TqbBarItemLinks* links = FSubItem->GetItemLinks();
    // The old entries go before the item they all refer to is deleted.
    links->Clear();
    // The item of the last listing shows nowhere now.
    delete FQuickCustItem;
    // A single item serves all check entries. What tells them apart is the index stored in each
    // link.
    FQuickCustItem = new TqbBarQuickCustItem(OwnerForm(manager));
    TqbBarItemLinks* ownerLinks = ownerBar->GetItemLinks();
    for (int i = 0; i < ownerLinks->GetAvailableItemCount(); ++i) {
        TqbBarItemLink* link = ownerLinks->GetAvailableItem(i);
        TqbBarItemControl* control = link->GetControl();
        // Links whose control refuses customizing are left out. A link without a control is
        // listed, as there is nothing to ask.
        if (control != nullptr && !control->CanCustomize()) {
            continue;
        }
        TqbBarItemLink* entry = links->Add();
        entry->SetItem(FQuickCustItem);
        // The position in the owner bar's full list, not the loop counter, because
        // qbQuickCustSourceLink looks it up there and skipped links would shift the count.
        entry->SetData(link->GetIndex());
    }
    // Both the manager and the bar have to agree before the reset entry is offered.
    const bool reset = manager->CanReset() && ownerBar->CanReset();
    if (reset) {
        auto* button = new TqbBarQuickCustExtButton(OwnerForm(manager));
        InternalItemList().push_back(button);
        button->SetCaption(LoadResourceString("39303"));
        // The bar may be gone by the time the entry is clicked.
        button->OnClick = [manager, ownerBar](TPersistent* sender) {
            TqbBars* bars = manager->GetBars();
            for (int i = 0; i < bars->GetCount(); ++i) {
                // The bar is compared by address alone and used only once found in the list. If it
                // has been deleted, the click does nothing.
                if (bars->GetItem(i) == ownerBar) {
                    ownerBar->ResetToolbarClick(sender);
                    return;
                }
            }
        };
        TqbBarItemLink* entry = links->Add();
        entry->SetItem(button);
        entry->SetBeginGroup(true);
    }
    // The second argument is true only when no reset entry was added. With one, that entry has
    // already begun the group below the check entries.
    manager->AddCustomizeLink(links, !reset,
                              qbItemClassOf<TqbBarQuickCustExtButton>("TqbBarQuickCustExtButton"));
}
