// Menu layout and painting: the item column from the top index, the
// menu's size and its place on the screen, the frame and the items.

#include "bars/Qbbar_p.h"

#include <algorithm>

void TqbBarSubMenuControl::CalcDrawingConsts() {
    TCustomqbBarControl::CalcDrawingConsts();
    TqbBarManager* manager = GetBarManager();
    FNormalItemHeight = 19 + (manager != nullptr && manager->GetFlat() ? 1 : 0);
}

int TqbBarSubMenuControl::GetBeginGroupSize() {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat() ? 5 : 10;
}

TRect TqbBarSubMenuControl::GetItemRectEx(TqbBarItemControl* control) {
    return GetItemRect(control);
}

void TqbBarSubMenuControl::PaintItem(TqbBarItemControl* control) {
    TCustomqbBarControl::PaintItem(control);
    if (IsDestroying() || control == nullptr || control->GetItemLink() == nullptr ||
        !HandleAllocated()) {
        return;
    }
    const TRect r = GetItemRect(control);
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    HDC dc = GetCanvas()->GetHandle();
    const int saved = SaveDC(dc);
    try {
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
        control->Paint(r, ptMenu);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    DrawSelectedItem(control);
}

void TqbBarSubMenuControl::RepaintBar() {
    if (IsDestroying() || FContainersExpanding || !HandleAllocated()) {
        return;
    }
    const TqbLifeToken self(this);
    const bool wasVisible = GetVisible() && IsWindowVisible(GetHandle());
    TqbBarManager* manager = GetBarManager();
    TqbBarItemLink* remembered = nullptr;
    if (GetIsCustomizing() && manager != nullptr) {
        TqbBarItemControl* selection = manager->GetSelectedItem();
        if (selection != nullptr && selection->GetParent() == this) {
            remembered = selection->GetItemLink();
            manager->SetSelectedItem(nullptr);
        }
        ClearSelectedItem();
    }
    DestroyControls();
    CreateControls();
    SetRecentItemCount();
    if (!self.Alive()) {
        return;
    }
    bool needRepaint = GetLeft() == FInitialLeft && GetTop() == FInitialTop;
    if (!needRepaint) {
        SetVisible(false);
        ShowWindow(GetHandle(), SW_HIDE);
        SetBounds(FInitialLeft, FInitialTop, GetWidth(), GetHeight());
    }
    bool flippedHorizontally = false;
    bool flippedVertically = false;
    SetSizeAndCheckBounds(flippedHorizontally, flippedVertically);
    CalcControlsPositions();
    if (UpArrowExists() && !DownArrowExists()) {
        // Items went while the menu was scrolled: no empty space below.
        const int before = FTopIndex;
        while (FTopIndex > 0 && !DownArrowExists()) {
            --FTopIndex;
            CalcControlsPositions();
        }
        if (DownArrowExists()) {
            ++FTopIndex;
            CalcControlsPositions();
        }
        needRepaint = needRepaint || FTopIndex != before;
    }
    if (wasVisible && !IsWindowVisible(GetHandle())) {
        SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
        SetVisible(true);
    }
    if (needRepaint) {
        CalcControlsPositions();
        Invalidate();
    }
    if (remembered != nullptr && remembered->GetControl() != nullptr) {
        SetKeySelectedItem(remembered->GetControl());
    }
}

namespace {

bool FlatLook(TCustomqbBarControl* window) {
    TqbBarManager* manager = window->GetBarManager();
    return manager != nullptr && manager->GetFlat();
}

} // namespace

// Places the visible items from TopIndex down the item column; measuring
// (`size` given) places them all and answers the menu's outer size.
static void PlaceItems(TqbBarSubMenuControl* menu, TSize* size) {
    TqbBarItemLinks* links = menu->GetItemLinks();
    if (links == nullptr) {
        if (size != nullptr) {
            *size = TSize(100, menu->GetTextHeight());
        }
        return;
    }
    for (int i = 0; i < links->GetCount(); ++i) {
        links->GetItem(i)->SetItemRect(TRect(0, 0, 0, 0));
    }
    const bool flat = FlatLook(menu);
    const int rowHeight = menu->GetTextHeight();
    const int barSize = menu->GetBarSize();
    RECT client{};
    if (menu->HandleAllocated()) {
        ::GetClientRect(menu->GetHandle(), &client);
    }
    const int left = barSize + (flat ? 1 : 2);
    const int right = client.Right - (flat ? 1 : 2);
    int top = flat ? 1 : (menu->Detachable() ? 0 : 2);
    int limit = 0;
    if (size == nullptr) {
        limit = client.Bottom - (flat ? 1 : 2) - (menu->MarkExists() ? rowHeight : 0);
    }
    const int first = size != nullptr ? 0 : menu->GetTopIndex();
    int width = 0;
    int bottom = top;
    for (int i = first; i < links->GetVisibleItemCount(); ++i) {
        TqbBarItemLink* link = links->GetVisibleItem(i);
        TqbBarItemControl* control = link->GetControl();
        if (control == nullptr) {
            continue;
        }
        control->NonRecent = false;
        control->Boundary = false;
        if (i > first && link->GetBeginGroup() &&
            !(i == first + 1 && size == nullptr && menu->UpArrowExists())) {
            top += menu->GetBeginGroupSize();
        }
        const int itemBottom = top + control->GetRealHeight();
        if (size == nullptr && itemBottom > limit) {
            break;
        }
        width = std::max(width, control->GetRealWidth());
        link->SetItemRect(TRect(left, top, right, itemBottom));
        top = itemBottom;
        bottom = itemBottom;
    }
    if (size != nullptr) {
        const int itemWidth = links->GetVisibleItemCount() > 0 ? width + barSize + 6 : 100;
        int height = bottom;
        if (bottom < 3 || menu->MarkExists()) {
            height += rowHeight;
        }
        height += flat ? 5 : 4;
        if (menu->Detachable()) {
            height += menu->DetachCaptionAreaSize();
        }
        *size = TSize(itemWidth, height);
    }
}

void TqbBarSubMenuControl::CalcControlsPositions() {
    PlaceItems(this, nullptr);
}

void TqbBarSubMenuControl::CalcControlsPositions(TSize& size) {
    PlaceItems(this, &size);
    // Measuring placed every item: the window shows those from TopIndex.
    PlaceItems(this, nullptr);
}

int TqbBarSubMenuControl::GetMaxVisibleCount() {
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr) {
        return 0;
    }
    const int count = links->GetVisibleItemCount();
    for (int i = std::max(0, FTopIndex); i < count; ++i) {
        const TRect& r = links->GetVisibleItem(i)->GetItemRect();
        if (r.Right <= r.Left && r.Bottom <= r.Top) {
            return i - FTopIndex;
        }
    }
    return count - FTopIndex;
}

void TqbBarSubMenuControl::SetSizeAndCheckBounds(bool& flippedHorizontally,
                                                 bool& flippedVertically) {
    flippedHorizontally = false;
    flippedVertically = false;
    TSize size;
    PlaceItems(this, &size);
    // The measure is the window's: the frame and the margins are in it.
    int width = size.cx;
    int height = size.cy;
    int left = GetLeft();
    int top = GetTop();
    const RECT area = GetWorkArea(POINT{left, top});
    const int w = FOwnerWidth;
    const int h = FOwnerHeight;
    if (left + width > area.Right) {
        if (w == 0) {
            left = area.Right - width;
        } else if (left - w - area.Left > area.Right - left) {
            left = left - w - width;
            flippedHorizontally = true;
        }
    }
    if (left < area.Left) {
        if (w == 0) {
            left = area.Left;
        } else if (!FOpenRightward && area.Right - (left + width + w) > left + width - area.Left) {
            left = left + width + w;
            flippedHorizontally = true;
        }
    }
    left = std::max(static_cast<int>(area.Left), std::min(left, area.Right - width));
    if (top + height > area.Bottom) {
        if (h != 0) {
            if (top - h - area.Top > area.Bottom - top) {
                top = top - h - height;
                flippedVertically = true;
            } else {
                height = area.Bottom - top;
            }
        } else if (w == 0 && top - height >= area.Top) {
            top = top - height;
            flippedVertically = true;
        } else {
            top = area.Bottom - height;
        }
    }
    if (top < area.Top) {
        if (FOpenDownward) {
            top = area.Top;
            height = std::min(height, area.Bottom - top);
        } else if (h != 0 && area.Bottom - (top + height + h) > top + height - area.Top) {
            top = top + height + h;
            height = std::min(height, area.Bottom - top);
            flippedVertically = true;
        }
    }
    SetBounds(left, top, width, height);
    PlaceItems(this, nullptr);
}

TRect TqbBarSubMenuControl::MarkRect() {
    return TRect(0, 0, 0, 0);
}

void TqbBarSubMenuControl::DrawBar(const TRect&) {}

int TqbBarSubMenuControl::GetBarSize() {
    return 0;
}

HBRUSH TqbBarSubMenuControl::GetToolbarItemsBrush() {
    TqbBarManager* manager = GetBarManager();
    return GetSysColorBrush(manager != nullptr && manager->GetFlat() ? COLOR_WINDOW
                                                                     : COLOR_BTNFACE);
}

void TqbBarSubMenuControl::CreateLightBrush() {}

void TqbBarSubMenuControl::DestroyLightBrush() {}

void TqbBarSubMenuControl::PreparePalette(HDC) {}

void TqbBarSubMenuControl::UnpreparePalette(HDC) {}

void TqbBarSubMenuControl::InvalidateDetachCaption() {}

void TqbBarSubMenuControl::Paint() {
    if (FAnimate || IsDestroying() || !HandleAllocated()) {
        return;
    }
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    FillRect(GetCanvas()->GetHandle(), &client, GetToolbarItemsBrush());
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr || links->GetCanVisibleItemCount() == 0) {
        return;
    }
    CalcControlsPositions();
    const int count = std::max(1, GetMaxVisibleCount());
    const int first = FTopIndex + (UpArrowExists() ? 1 : 0);
    const int last = FTopIndex + count - 1 - (DownArrowExists() ? 1 : 0);
    for (int i = first; i <= last && i < links->GetVisibleItemCount(); ++i) {
        if (TqbBarItemControl* control = links->GetVisibleItem(i)->GetControl()) {
            control->LastInRow = false;
            PaintItem(control);
        }
    }
}

void TqbBarSubMenuControl::WMNCPaint(TMessage& m) {
    (void)m;
}

void TqbBarSubMenuControl::CMFontChanged(TMessage& m) {
    (void)m;
    CalcDrawingConsts();
}
