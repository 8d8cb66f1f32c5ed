// The controls of sub-items and container items: their sizes and painting
// on toolbars and in menus, and the opening and closing of their menus.

#include "bars/Qbbar_p.h"

namespace {

const WORD kVkRight = 39;

int ArrowSizeOf(TCustomqbBarControl* parent) {
    return std::max(parent->GetTextHeight() / 5, 4);
}

} // namespace

TCustomqbBarSubItem* TqbBarSubItemControl::GetSubItem() const {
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
        height = parent->IsRotatedWindow() ? manager->GetButtonWidth() : manager->GetButtonHeight();
    }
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
    const int captionWidth = parent->GetCanvas()->TextWidth(GetTextOf(GetCaption()));
    if (ParentIsMenu()) {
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
    if (bar == nullptr || !bar->GetIsMainMenu()) {
        width += t / 2;
    }
    return width;
}

int TqbBarSubItemControl::GetHeight() {
    TCustomqbBarControl* parent = GetParent();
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
        r.Left = r.Right + a - t;
        RECT arrow = r;
        DrawLargeItemArrow(dc, arrow, atRight, a, selected && !flat, GetEnabled(), flat);
        return;
    }
    const bool open = GetActive() && GetSubMenuControl() != nullptr;
    TRect r = rect;
    DrawGlyph(r, paintType, false, selected, open && !flat, false, false, false);
    TCustomqbBarSubItem* item = GetSubItem();
    const bool showCaption = item == nullptr || item->GetShowCaption();
    const int h = std::abs(parent->GetFont()->GetHeight());
    TRect text = r;
    int lead;
    if (ImageExists() || !showCaption) {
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
    return item == nullptr || !item->HideWhenRun();
}

AnsiString TqbBarContainerItemControl::GetCaption() {
    const AnsiString caption = TqbBarSubItemControl::GetCaption();
    return ShowRealCaption() ? caption : "(" + caption + ")";
}

bool TqbBarContainerItemControl::IsExpandable() {
    TqbBarManager* manager = GetBarManager();
    return manager == nullptr || !manager->GetIsCustomizing();
}

void TqbBarContainerItemControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (ParentIsMenu()) {
        if (rect.Right > rect.Left && rect.Bottom > rect.Top && parent != nullptr) {
            TRect r = rect;
            DrawGlyphAndTextInSubMenu(parent->GetCanvas()->GetHandle(), r, false, true, false);
        }
        return;
    }
    TqbBarSubItemControl::Paint(rect, paintType);
}

// ---------------------------------------------------------------------------
// Opening and closing (the menu window follows)

TqbBarSubItemControl::~TqbBarSubItemControl() = default;

TqbBarSubMenuControl* TqbBarSubItemControl::GetSubMenuControl() {
    return nullptr;
}

void TqbBarSubItemControl::CreateSubMenuControl() {}

void TqbBarSubItemControl::ControlActivate(bool immediately) {
    TqbBarItemControl::ControlActivate(immediately);
}

void TqbBarSubItemControl::ControlInactivate(bool immediately) {
    TqbBarItemControl::ControlInactivate(immediately);
}

void TqbBarSubItemControl::ControlClick(bool byMouse) {
    TqbBarItemControl::ControlClick(byMouse);
}

void TqbBarContainerItemControl::CreateSubMenuControl() {}
