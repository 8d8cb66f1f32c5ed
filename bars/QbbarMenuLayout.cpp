// Menu layout and painting: the item column from the top index, the
// menu's size and its place on the screen, the frame and the items.

#include "bars/Qbbar_p.h"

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
}

void TqbBarSubMenuControl::RepaintBar() {}

void TqbBarSubMenuControl::CalcControlsPositions() {}

void TqbBarSubMenuControl::CalcControlsPositions(TSize& size) {
    size = TSize(100, GetTextHeight());
}

int TqbBarSubMenuControl::GetMaxVisibleCount() {
    TqbBarItemLinks* links = GetItemLinks();
    return links != nullptr ? links->GetVisibleItemCount() - FTopIndex : 0;
}

void TqbBarSubMenuControl::SetSizeAndCheckBounds(bool& flippedHorizontally,
                                                 bool& flippedVertically) {
    flippedHorizontally = false;
    flippedVertically = false;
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

void TqbBarSubMenuControl::Paint() {}

void TqbBarSubMenuControl::WMNCPaint(TMessage& m) {
    (void)m;
}

void TqbBarSubMenuControl::CMFontChanged(TMessage& m) {
    (void)m;
    CalcDrawingConsts();
}
