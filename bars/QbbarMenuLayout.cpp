// Menu layout and painting: the item column from the top index, the menu's
// size and its place on the screen (flipped beside its owner or shortened to
// scroll), the scroll arrows and the expand button, the side bar, the
// separators, the shading of rarely used items, the frame and the tear-off
// caption.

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

namespace {

// FillRect leaves out the right and bottom edges, so RECT{x, y, x + 1, y + 1} is one pixel. Empty
// or inverted rectangles are skipped, which lets callers pass computed ones unchecked. The brush
// lives for this one call.
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Unlike FillSolid, this borrows its brush: callers pass system brushes or ones the menu keeps, so
// it must not be deleted here.
void FillWith(HDC dc, const RECT& r, HBRUSH brush) {
    if (r.Right > r.Left && r.Bottom > r.Top) {
        FillRect(dc, &r, brush);
    }
}

void FrameSolid(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// An empty item rect also serves as the sign that Place gave the item no room.
bool IsEmptyRect(const TRect& r) {
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

// A filled triangle with its base on row `baseY`, `size` rows high, centred
// on column `x`, pointing up (rows above the base) or down (rows below).
void Triangle(HDC dc, int x, int baseY, int size, bool up, COLORREF color) {
    // With size 3 and x = 10 the rows cover columns 8..12, 9..11 and 10, starting from the base. A
    // size of zero or less draws nothing.
    for (int i = 0; i < size; ++i) {
        const int half = size - 1 - i;
        const int y = up ? baseY - i : baseY + i;
        FillSolid(dc, RECT{x - half, y, x + half + 1, y + 1}, color);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing constants and brushes

bool TqbBarSubMenuControl::FlatLook() const {
    // A menu without a manager gets the 3D look.
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat();
}

// The canvas must already hold the right font, since the text is measured here. FMarkHeight has to
// be set before MarkArrowSize is called, because that method derives the glyph size from it.
void TqbBarSubMenuControl::CalcDrawingConsts() {
    TCustomqbBarControl::CalcDrawingConsts();
    const bool flat = FlatLook();
    if (flat) {
        SetTextHeight(GetTextHeight() + 1);
    }
    FMarkHeight = GetCanvas()->TextHeight("0") + 1;
    const int size = MarkArrowSize();
    // The chevrons are drawn in halves: an odd glyph size makes the button
    // one pixel lower instead.
    if (size % 2 != 0) {
        // With a text height of 15 the button starts at 16 and the glyph size is 5, which is odd;
        // the height becomes (5 - 1) * 2 + 6 = 14, from which MarkArrowSize then returns 4.
        FMarkHeight = (size - 1) * 2 + 6;
    }
    FNormalItemHeight = 19 + (flat ? 1 : 0);
}

int TqbBarSubMenuControl::MarkArrowSize() const {
    // Two chevrons together are twice this size high, so the 6 leaves three pixels above and three
    // below them: a height of 14 gives size 4 and a glyph 8 rows high.
    return (FMarkHeight - 6) / 2;
}

void TqbBarSubMenuControl::CMFontChanged(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    // The font goes to the canvas before the constants are computed, because CalcDrawingConsts
    // measures with the canvas. In the other order the sizes would belong to the old font.
    GetCanvas()->GetFont()->Assign(GetFont());
    CalcDrawingConsts();
}

int TqbBarSubMenuControl::GetBeginGroupSize() {
    // The sizes match what PaintItem draws: 5 rows with the line on the middle one, or 10 rows as
    // 4 of background, 2 of etched line and 4 of background.
    return FlatLook() ? 5 : 10;
}

HBRUSH TqbBarSubMenuControl::GetToolbarItemsBrush() {
    // System colour brushes belong to Windows, so callers do not delete them.
    return GetSysColorBrush(FlatLook() ? COLOR_WINDOW : COLOR_BTNFACE);
}

void TqbBarSubMenuControl::CreateLightBrush() {
    // Dropping the old brush first lets this be called again to pick up changed system colours
    // without leaking a GDI object. A brush keeps the colour it was created with until then.
    DestroyLightBrush();
    const int delta = qbBarNonrecentlyUsedItemsColorDelta;
    // The layer's screens have far more than 256 colours, so the brush always
    // has the plain colour and no palette is ever made for it.
    FLightBrush = CreateSolidBrush(AdjustedSystemColor(COLOR_BTNFACE, delta, delta, delta));
}

void TqbBarSubMenuControl::DestroyLightBrush() {
    if (FLightBrush != nullptr) {
        DeleteObject(FLightBrush);
        FLightBrush = nullptr;
    }
}

// Created on first use. The menu keeps ownership, and a returned handle is good until the brush is
// next created anew or destroyed.
HBRUSH TqbBarSubMenuControl::LightBrush() {
    if (FLightBrush == nullptr) {
        CreateLightBrush();
    }
    return FLightBrush;
}

// ---------------------------------------------------------------------------
// Placing the items

void TqbBarSubMenuControl::CalcControlsPositions() {
    Place(nullptr);
}

void TqbBarSubMenuControl::CalcControlsPositions(TSize& size) {
    Place(&size);
}

// One loop serves two purposes. With a size it measures the whole list without a height limit;
// with null it places items from FTopIndex until one no longer fits the client area. Both write
// the item rects, so a measuring call has to be followed by a placing one before the rects are
// used for scrolling or painting.
void TqbBarSubMenuControl::Place(TSize* size) {
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr) {
        if (size != nullptr) {
            *size = TSize(100 + 6, GetTextHeight() + 4);
        }
        return;
    }
    // Items the loop does not reach must keep an empty rect: GetMaxVisibleCount finds the end of
    // the visible run by it.
    links->EmptyItemRects();
    int recent = links->GetMostRecentItemCount();
    // With no recent limit the count of all showable items stands in, so a link then counts as
    // rarely used just when its recent index is negative or beyond that count.
    if (recent == -1) {
        recent = links->GetCanVisibleItemCount();
    }
    const bool expanded = ExtendedView();
    const bool flat = FlatLook();
    const bool detachable = Detachable();
    const bool mark = MarkExists();
    const int r = GetTextHeight();
    const int bar = GetBarSize();
    // Before the window exists the client area is reckoned from the bounds, allowing one pixel of
    // frame on each side.
    const int clientWidth = HandleAllocated() ? GetClientWidth() : GetWidth() - 2;
    const int clientHeight = HandleAllocated() ? GetClientHeight() : GetHeight() - 2;
    const int left = bar + (flat ? 1 : 2);
    const int right = clientWidth - (flat ? 1 : 2);
    int top = flat ? 1 : (detachable ? 0 : 2);
    int limit = INT_MAX;
    if (size == nullptr) {
        // The expand button takes a full text row at the bottom, so items must end above it.
        limit = clientHeight - (flat ? 1 : 2) - (mark ? r : 0);
    }
    // When the menu is scrolled, the item at the top index keeps its rect but its row shows the up
    // arrow.
    const bool upArrow = size == nullptr && FTopIndex > 0;
    const int separator = GetBeginGroupSize();
    int widest = 0;
    bool aboveNonRecent = false;
    bool placedAny = false;
    // Measuring takes the whole menu; placing starts at the top index.
    const int first = size != nullptr ? 0 : std::max(0, FTopIndex);
    for (int v = first; v < links->GetVisibleItemCount(); ++v) {
        TqbBarItemLink* link = links->GetVisibleItem(v);
        TqbBarItemControl* control = link->GetControl();
        if (control == nullptr) {
            continue;
        }
        const int recentIndex = link->GetRecentIndex();
        const bool nonRecent = expanded && (recentIndex < 0 || recentIndex >= recent);
        control->NonRecent = nonRecent;
        // A boundary is where the run changes kind: for recent, rare, rare, recent the second and
        // fourth items get it. The first placed item can have one just in a detachable menu, where
        // the caption lies above it.
        control->Boundary = expanded && nonRecent != aboveNonRecent && (v != first || detachable);
        int itemTop = top;
        // One row is kept free for the highlight or shadow line that PaintNonRecentShading draws
        // there.
        if (!flat && control->Boundary) {
            ++itemTop;
        }
        // No separator goes above the first placed item or directly below the up arrow.
        // GetItemRectEx and PaintItem repeat this test and must agree with it, or bands would be
        // drawn over neighbouring items.
        if (v > first && link->GetBeginGroup() && !(upArrow && v == first + 1)) {
            itemTop += separator;
        }
        const int bottom = itemTop + control->GetRealHeight();
        // An item that would be cut off is not placed at all, and neither is anything after it.
        if (bottom > limit) {
            break;
        }
        if (size != nullptr) {
            widest = std::max(widest, control->GetRealWidth());
        }
        // In the 3D look without a tear-off caption, two 19 pixel items, the second beginning a
        // group, get rows 2..21 and 31..50: 21 plus the separator of 10 gives 31.
        link->SetItemRect(TRect(left, itemTop, right, bottom));
        top = bottom;
        placedAny = true;
        aboveNonRecent = nonRecent;
    }
    if (size == nullptr) {
        return;
    }
    // In the 3D look the 6 is the two pixel margin on either side of the items plus the two pixels
    // of window frame.
    size->cx = (placedAny ? widest : 100) + bar + 6;
    int height = top;
    // One extra row holds the expand button or keeps an empty menu from collapsing; when both
    // apply it is still added once. Two items ending at 50, with the button and a text height of
    // 17, give 50 + 17 + 4 = 71 in the 3D look.
    if (!placedAny || height < 3 || mark) {
        height += r;
    }
    height += flat ? 5 : 4;
    if (detachable) {
        height += DetachCaptionAreaSize();
    }
    size->cy = height;
}

int TqbBarSubMenuControl::GetMaxVisibleCount() {
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr) {
        return 0;
    }
    // Valid just after a placing pass, as measuring gives rects to items beyond the window too.
    // With top index 2, items 2 to 6 placed and item 7 empty, the result is 5.
    const int first = std::max(0, FTopIndex);
    for (int v = first; v < links->GetVisibleItemCount(); ++v) {
        if (IsEmptyRect(links->GetVisibleItem(v)->GetItemRect())) {
            return v - first;
        }
    }
    return std::max(0, links->GetVisibleItemCount() - first);
}

// The visible link on the up arrow's row, and the one on the down arrow's.
TqbBarItemLink* TqbBarSubMenuControl::UpArrowLink() {
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr || !UpArrowExists() || FTopIndex >= links->GetVisibleItemCount()) {
        return nullptr;
    }
    return links->GetVisibleItem(FTopIndex);
}

TqbBarItemLink* TqbBarSubMenuControl::DownArrowLink() {
    TqbBarItemLinks* links = GetItemLinks();
    const int fitting = GetMaxVisibleCount();
    // With nothing fitting, the index below would fall before the top item, hence the check for
    // zero.
    if (links == nullptr || !DownArrowExists() || fitting == 0) {
        return nullptr;
    }
    // Top index 2 with 5 fitting items gives index 6, the last placed one, whose row the down
    // arrow takes over.
    return links->GetVisibleItem(FTopIndex + fitting - 1);
}

TRect TqbBarSubMenuControl::GetItemRectEx(TqbBarItemControl* control) {
    return GetItemRectEx(control, true);
}

TRect TqbBarSubMenuControl::GetItemRectEx(TqbBarItemControl* control, bool withSeparator) {
    TRect r = GetItemRect(control);
    // An unplaced item keeps its empty rect; growing it upward would turn it into a visible strip.
    if (control == nullptr || control->GetItemLink() == nullptr || IsEmptyRect(r)) {
        return r;
    }
    if (!FlatLook() && control->Boundary) {
        --r.Top;
    }
    TqbBarItemLink* link = control->GetItemLink();
    const int v = link->GetVisibleIndex();
    // Adding the boundary line and the separator closes the gap to the item above. If that one
    // ends at 21 and this rarely used item starts at 32, the result starts at 32 - 1 - 10 = 21.
    if (withSeparator && link->GetBeginGroup() && v > FTopIndex &&
        !(UpArrowExists() && v == FTopIndex + 1)) {
        r.Top -= GetBeginGroupSize();
    }
    return r;
}

TRect TqbBarSubMenuControl::MarkRect() {
    if (!HandleAllocated()) {
        return TRect(0, 0, 0, 0);
    }
    // The button sits two pixels above the client bottom and is FMarkHeight high, while Place
    // reserves a whole text row for it; PaintItems fills the difference. A client area of 120 by
    // 100 with no side bar and a mark height of 14 gives (2, 84, 118, 98).
    const int bottom = GetClientHeight() - 2;
    return TRect(GetBarSize() + 2, bottom - FMarkHeight, GetClientWidth() - 2, bottom);
}

// ---------------------------------------------------------------------------
// Size and place on the screen

void TqbBarSubMenuControl::SetSizeAndCheckBounds(bool& flippedHorizontally,
                                                 bool& flippedVertically) {
    TSize size;
    CalcControlsPositions(size);
    const int W = size.cx;
    int H = size.cy;
    int left = GetLeft();
    int top = GetTop();
    // The work area is taken at the requested corner, before any shift, so the flips below are
    // judged against one fixed area.
    const RECT A = GetWorkArea(POINT{left, top});
    flippedHorizontally = false;
    flippedVertically = false;
    const int w = FOwnerWidth;
    const int h = FOwnerHeight;
    // Without an owner width the menu is pushed back to the edge. Otherwise it flips to the
    // owner's other side if there is more room there: in a work area of 0..1000, left 950, W 200
    // and w 100 compare 850 with 50, and the menu moves to 650, ending at 850 where the owner
    // begins.
    if (left + W > A.Right) {
        if (w == 0) {
            left = A.Right - W;
        } else if (left - w - A.Left > A.Right - left) {
            left = left - w - W;
            flippedHorizontally = true;
        }
    }
    // The mirror case, for menus that open leftward: with left -50, W 200 and w 100 the owner
    // spans 150..250, the room of 750 to its right beats 150, and the menu moves to 250.
    if (left < A.Left) {
        if (w == 0) {
            left = A.Left;
        } else if (!FOpenRightward && A.Right - (left + W + w) > left + W - A.Left) {
            left = left + W + w;
            flippedHorizontally = true;
        }
    }
    // The left limit is applied last, so a menu wider than the work area keeps its left edge on
    // the screen.
    left = std::max<int>(std::min<int>(left, A.Right - W), A.Left);
    if (top + H > A.Bottom) {
        if (h != 0) {
            // Above the owner if there is more room there: with a work area of 0..800, top 700, h
            // 20 and H 300, 680 beats 100 and the menu spans 380..680, ending where the owner
            // starts.
            if (top - h - A.Top > A.Bottom - top) {
                top = top - h - H;
                flippedVertically = true;
            } else {
                // The height is cut to what is left below; items that no longer fit stay unplaced
                // and are reached by scrolling.
                H = A.Bottom - top;
            }
        } else if (w == 0 && top - H >= A.Top) {
            // A menu with no owner size opens upward from its point when it fits there; otherwise,
            // or when it has just an owner width, it slides up until its bottom meets the work
            // area's.
            top -= H;
            flippedVertically = true;
        } else {
            top = A.Bottom - H;
        }
    }
    if (top < A.Top) {
        if (!FOpenDownward && h != 0 && A.Bottom - (top + H + h) > top + H - A.Top) {
            top = top + H + h;
            flippedVertically = true;
        } else {
            // Opening downward, or with no more room below than above: the
            // menu starts at the work area's top.
            top = A.Top;
        }
        // A menu taller than the work area is shortened here, whichever branch placed it.
        H = std::min<int>(H, A.Bottom - top);
    }
    // The bounds come first because the placing pass reads the window's client size to find how
    // many items fit.
    SetBounds(left, top, W, H);
    // Measuring placed every item: the window shows those from TopIndex.
    CalcControlsPositions();
    // StartAnimation later derives the direction of the slide from these two flags, so they must
    // describe the final position.
    FFlippedHorizontally = flippedHorizontally;
    FFlippedVertically = flippedVertically;
}

// ---------------------------------------------------------------------------
// Rebuilding in place

void TqbBarSubMenuControl::RepaintBar() {
    if (IsDestroying() || FContainersExpanding || !HandleAllocated()) {
        return;
    }
    const TqbLifeToken self(this);
    HWND hwnd = GetHandle();
    const bool wasVisible = IsWindowVisible(hwnd) != 0;
    TqbBarManager* manager = GetBarManager();
    TqbBarItemLink* customizingLink = nullptr;
    if (GetIsCustomizing()) {
        if (manager != nullptr && manager->GetSelectedItem() != nullptr &&
            manager->GetSelectedItem()->GetParent() == this) {
            // The link is remembered instead of the control, because the controls are destroyed
            // and created anew below; the link then leads to the new one.
            customizingLink = manager->GetSelectedItem()->GetItemLink();
            manager->SetSelectedItem(nullptr);
        }
        ClearSelectedItem();
    }
    DestroyControls();
    CreateControls();
    // This must precede measuring, since it decides whether the size is taken from the short list
    // or the full one.
    SetRecentItemCount();
    bool needRepaint = false;
    // Bounds checking has to start from the position first asked for, not from one already flipped
    // or shifted. If the menu has moved, it is hidden while it goes back there.
    if (GetLeft() == FInitialLeft && GetTop() == FInitialTop) {
        needRepaint = true;
    } else {
        SetVisible(false);
        ShowWindow(hwnd, SW_HIDE);
        SetBounds(FInitialLeft, FInitialTop, GetWidth(), GetHeight());
    }
    bool flippedH = false;
    bool flippedV = false;
    SetSizeAndCheckBounds(flippedH, flippedV);
    CalcControlsPositions();
    if (UpArrowExists() && !DownArrowExists()) {
        // Items went while the menu was scrolled: it scrolls back so that no
        // empty space is left below the last item.
        const int old = FTopIndex;
        // The rects are computed again after each step. With ten equal items and room for six, a
        // top index of 5 goes back to 4 and then 3, where item 9 no longer fits; the step forward
        // afterwards settles on 4. If everything fits from index 0, it stays at 0.
        while (!DownArrowExists() && FTopIndex > 0) {
            --FTopIndex;
            CalcControlsPositions();
        }
        if (DownArrowExists()) {
            ++FTopIndex;
            CalcControlsPositions();
        }
        needRepaint = needRepaint || FTopIndex != old;
    }
    // Shown again just when it was visible before, and without taking the activation from another
    // window.
    if (wasVisible && !IsWindowVisible(hwnd)) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetVisible(true);
    }
    if (needRepaint) {
        CalcControlsPositions();
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    }
    if (customizingLink != nullptr && self.Alive() && customizingLink->GetControl() != nullptr) {
        SetKeySelectedItem(customizingLink->GetControl());
    }
}

// ---------------------------------------------------------------------------
// Frame and tear-off caption

void TqbBarSubMenuControl::WMNCPaint(TMessage& m) {
    // The inherited painting runs first so that the frame below is drawn over it.
    TCustomqbBarControl::Dispatch(m);
    if (!HandleAllocated()) {
        return;
    }
    HWND hwnd = GetHandle();
    RECT wr{};
    ::GetWindowRect(hwnd, &wr);
    // A window DC has its origin at the window's corner, so the screen rectangle is moved to 0, 0.
    // The two pixel shadow at the right and bottom stays outside the frame.
    TRect W(0, 0, wr.Right - wr.Left, wr.Bottom - wr.Top);
    if (HasShadow()) {
        W.Right -= 2;
        W.Bottom -= 2;
    }
    HDC dc = GetWindowDC(hwnd);
    const bool detachable = Detachable();
    if (FlatLook()) {
        FrameSolid(dc, W, GetSysColor(COLOR_BTNTEXT));
        if (detachable) {
            const COLORREF window = GetSysColor(COLOR_WINDOW);
            FillSolid(dc, RECT{1, 1, W.Right - 1, 2}, window);
            FillSolid(dc, RECT{1, 2, 2, 9}, window);
            FillSolid(dc, RECT{W.Right - 2, 2, W.Right - 1, 9}, window);
        }
    } else {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        FillSolid(dc, RECT{0, 0, 1, W.Bottom}, face);
        FillSolid(dc, RECT{0, 0, W.Right, 1}, face);
        RECT edge = W;
        DrawEdge(dc, &edge, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM);
        if (detachable) {
            RECT inner{1, 1, W.Right - 1, W.Bottom - 1};
            DrawEdge(dc, &inner, BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT);
            FrameSolid(dc, RECT{2, 2, W.Right - 2, 2 + DetachCaptionAreaSize() - 1}, face);
        }
    }
    ReleaseDC(hwnd, dc);
    // The caption lies outside the client area and would not be drawn by Paint, so each frame
    // paint repeats it. It fetches its own window DC, after this one is released.
    if (detachable) {
        InvalidateDetachCaption();
    }
}

void TqbBarSubMenuControl::InvalidateDetachCaption() {
    if (!HandleAllocated() || !Detachable()) {
        return;
    }
    // Despite the method's name the caption is painted at once, not queued for a later paint.
    HWND hwnd = GetHandle();
    HDC dc = GetWindowDC(hwnd);
    const TRect r = DetachCaptionRect();
    const COLORREF caption =
        GetSysColor(FDetachCaptionSelected ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    TqbBarManager* manager = GetBarManager();
    if (FlatLook()) {
        HBRUSH fill = FDetachCaptionSelected ? GetToolbarSelBrush()
                                             : (manager != nullptr ? manager->GetFlatToolbarsBrush()
                                                                   : GetToolbarBrush());
        FillWith(dc, r, fill);
        const int width = 33;
        const int left = r.Left + (r.Right - r.Left - width) / 2;
        for (int y = r.Top + 1; y < r.Bottom - 1; y += 2) {
            FillSolid(dc, RECT{left, y, left + width, y + 1}, caption);
        }
    } else {
        FillSolid(dc, r, caption);
    }
    ReleaseDC(hwnd, dc);
}

// ---------------------------------------------------------------------------
// Client painting

void TqbBarSubMenuControl::Paint() {
    // While FAnimate is set, ordinary paints draw nothing. StartAnimation clears it briefly to get
    // the complete menu into its memory bitmap.
    if (FAnimate || IsDestroying() || !HandleAllocated()) {
        return;
    }
    HDC dc = GetCanvas()->GetHandle();
    const bool flat = FlatLook();
    const int r = GetTextHeight();
    const int bar = GetBarSize();
    const int clientWidth = GetClientWidth();
    const int clientHeight = GetClientHeight();
    HBRUSH B = GetToolbarBrush();
    HBRUSH I = GetToolbarItemsBrush();
    TRect R(0, 0, clientWidth, clientHeight);
    if (flat) {
        FrameSolid(dc, R, GetSysColor(COLOR_WINDOW));
        R = TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    } else {
        if (Detachable()) {
            // Moving the top up by two puts the upper edge outside the client area, so no line
            // separates the tear-off caption from the items.
            R.Top -= 2;
        }
        RECT edge = R;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
        R = TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
        FrameRect(dc, &static_cast<RECT&>(R), B);
        R = TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    }
    const TRect sideBar(R.Left, R.Top, R.Left + bar, R.Bottom);
    const int itemsLeft = R.Left + bar;
    // The side bar comes after the items, because in the flat look their background starts one
    // column inside it. It is drawn even if an item throws, before the exception travels on.
    try {
        PaintItems(dc, r, itemsLeft, clientWidth, clientHeight, flat, I);
    } catch (...) {
        if (bar > 0) {
            DrawBar(sideBar);
        }
        throw;
    }
    if (bar > 0) {
        DrawBar(sideBar);
    }
}

void TqbBarSubMenuControl::PaintItems(HDC dc, int r, int itemsLeft, int clientWidth,
                                      int clientHeight, bool flat, HBRUSH I) {
    TqbBarItemLinks* links = GetItemLinks();
    const bool mark = MarkExists();
    const int fillLeft = itemsLeft - (flat ? 1 : 0);
    const int itemsRight = clientWidth - (flat ? 1 : 2);
    const int areaBottom = clientHeight - (flat ? 1 : 2) - (mark ? r : 0);
    // Starts at the same row as Place does and follows the lowest row painted; whatever remains
    // between it and the button or frame is filled afterwards.
    int lastRowBottom = flat ? 1 : (Detachable() ? 0 : 2);
    int n = 0;
    bool up = false;
    bool down = false;
    const int k = r / 3 - 1;
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    const int arrowX = itemsLeft + (itemsRight - itemsLeft) / 2;
    if (links != nullptr && links->GetCanVisibleItemCount() > 0) {
        CalcControlsPositions();
        n = std::max(1, GetMaxVisibleCount());
        up = UpArrowExists();
        down = DownArrowExists();
        if (up) {
            if (TqbBarItemLink* link = UpArrowLink()) {
                const TRect row = link->GetItemRect();
                FillWith(dc, RECT{fillLeft, row.Top, row.Right, row.Bottom}, I);
                // For a text height of 17, k is 17 / 3 - 1 = 4, and the triangle fills rows 6 to 9
                // of the item's row with its tip at the top.
                Triangle(dc, arrowX, row.Top + (r - k) / 2 + k - 1, k, true, text);
                lastRowBottom = std::max(lastRowBottom, row.Bottom);
            }
        }
        // Rows taken by arrows are left out: with top index 2, five fitting items and both arrows,
        // items 3 to 5 are painted.
        const int first = FTopIndex + (up ? 1 : 0);
        const int last = FTopIndex + n - 1 - (down ? 1 : 0);
        TqbBarItemLink* lastPainted = nullptr;
        for (int v = first; v <= last && v < links->GetVisibleItemCount(); ++v) {
            TqbBarItemLink* link = links->GetVisibleItem(v);
            if (TqbBarItemControl* control = link->GetControl()) {
                control->LastInRow = false;
                const TqbLifeToken self(this);
                PaintItem(control);
                if (!self.Alive()) {
                    return;
                }
                lastPainted = link;
                lastRowBottom = std::max(lastRowBottom, link->GetItemRect().Bottom);
            }
        }
        if (down) {
            if (TqbBarItemLink* link = DownArrowLink(); link != nullptr && link->GetControl()) {
                // The row is extended upward over its separator, as the item is not painted and
                // nothing else would cover that band. Its boundary line is still drawn, one pixel
                // high, before the fill.
                TRect row = GetItemRectEx(link->GetControl(), true);
                if (!flat && link->GetControl()->Boundary) {
                    FillSolid(dc, RECT{fillLeft, row.Top, row.Right + 1, row.Top + 1},
                              GetSysColor(link->GetControl()->NonRecent ? COLOR_BTNSHADOW
                                                                        : COLOR_BTNHIGHLIGHT));
                    ++row.Top;
                }
                FillWith(dc, RECT{fillLeft, row.Top, row.Right, row.Bottom}, I);
                // Measured from the bottom of the item area instead of the row, which mirrors the
                // up arrow: for r = 17 and k = 4 the tip has six free rows below it.
                Triangle(dc, arrowX, areaBottom - ((r - k) / 2 + k), k, false, text);
                lastRowBottom = std::max(lastRowBottom, row.Bottom);
            }
        }
        if (lastPainted != nullptr && lastPainted->GetControl() != nullptr) {
            lastPainted->GetControl()->LastInRow = true;
        }
    }
    // In the 3D look PaintNonRecentShading has already filled the space below a rarely used last
    // item with the light brush; a fill here would wipe that out.
    if (!(n > 0 && links != nullptr && IsLastVisibleNonRecent(links, n, down))) {
        FillWith(dc, RECT{fillLeft, lastRowBottom, itemsRight, areaBottom}, I);
    }
    if (mark) {
        // Covers the strip between the items and the button. With a 3D client height of 100, a
        // text row of 17 and a mark height of 14, it is rows 81..84 and the button begins at 84.
        FillWith(dc, RECT{fillLeft, areaBottom, itemsRight, areaBottom + r - FMarkHeight}, I);
        const TRect button = MarkRect();
        RECT inside = button;
        if (markState_ == msSelected) {
            DrawEdge(dc, &inside, BDR_RAISEDINNER, BF_RECT);
            inside = RECT{button.Left + 1, button.Top + 1, button.Right - 1, button.Bottom - 1};
            FillWith(dc, inside, LightBrush());
        } else {
            FillWith(dc, inside, I);
        }
        // Two solid chevrons, one below the other: s rows of V lines, the
        // second half drawn s div 2 lower.
        const int s = MarkArrowSize();
        const int half = s / 2;
        const int glyphWidth = s + 1;
        const int glyphHeight = 2 * s;
        const int x0 = button.Left + (button.Right - button.Left - glyphWidth) / 2;
        const int y0 = button.Top + (button.Bottom - button.Top - glyphHeight) / 2;
        for (int i = 0; i < s; ++i) {
            // For s = 4 the V lines start at rows 0, 1, 4 and 5 and each reaches two rows down,
            // which makes two chevrons of four rows each. Both legs meet in one pixel at d = 2
            // because s is even.
            const int y = y0 + i + (i >= half ? half : 0);
            for (int d = 0; d <= half; ++d) {
                FillSolid(dc, RECT{x0 + d, y + d, x0 + d + 1, y + d + 1}, text);
                FillSolid(dc, RECT{x0 + s - d, y + d, x0 + s - d + 1, y + d + 1}, text);
            }
        }
    }
}

// Whether the last painted item is a rarely used one: it fills the space
// below itself with the light brush.
bool TqbBarSubMenuControl::IsLastVisibleNonRecent(TqbBarItemLinks* links, int n, bool down) {
    // With a down arrow the last row shows the arrow, not an item, so there is no shading to
    // preserve.
    if (down) {
        return false;
    }
    const int v = FTopIndex + n - 1;
    if (v < 0 || v >= links->GetVisibleItemCount()) {
        return false;
    }
    TqbBarItemControl* control = links->GetVisibleItem(v)->GetControl();
    return control != nullptr && control->NonRecent;
}

void TqbBarSubMenuControl::PaintItem(TqbBarItemControl* control) {
    if (IsDestroying() || control == nullptr || control->GetItemLink() == nullptr ||
        !HandleAllocated()) {
        return;
    }
    TCustomqbBarControl::PaintItem(control);
    TqbBarItemLink* link = control->GetItemLink();
    const TRect r = link->GetItemRect();
    // The old separator rect is cleared as well, so a scrolled-out item does not keep a band from
    // an earlier paint.
    if (IsEmptyRect(r)) {
        control->SeparatorRect = TRect(0, 0, 0, 0);
        return;
    }
    const bool flat = FlatLook();
    const bool nonRecent = control->NonRecent;
    const bool boundary = control->Boundary;
    // The brush has to be set before GetBkBrush below reads it for the separator. A recent item in
    // the 3D look keeps the brush in force after the inherited call.
    if (nonRecent) {
        SetBkBrush(LightBrush());
    } else if (flat) {
        SetBkBrush(GetSysColorBrush(COLOR_WINDOW));
    }
    HDC dc = GetCanvas()->GetHandle();
    HBRUSH background = GetBkBrush();
    HBRUSH B = GetToolbarBrush();
    const int bar = GetBarSize();
    const int v = link->GetVisibleIndex();
    const bool separator =
        link->GetBeginGroup() && v > FTopIndex && !(UpArrowExists() && v == FTopIndex + 1);
    const int size = GetBeginGroupSize();
    TqbBarManager* manager = GetBarManager();
    const int indent = manager != nullptr ? manager->GetSeparatorIndent() : 0;
    control->SeparatorRect = TRect(0, 0, 0, 0);
    if (separator) {
        if (flat) {
            TRect band(r.Left, r.Top - size, r.Right, r.Top);
            control->SeparatorRect = band;
            const int textLeft = r.Left + control->GetTextAreaOffset();
            // The band is split at the text: the strip beside the item images gets the toolbar
            // colour, the rest the item background. The line starts past the text offset and the
            // indent.
            FillWith(dc, RECT{band.Left, band.Top, textLeft, band.Bottom},
                     manager != nullptr ? manager->GetFlatToolbarsBrush() : B);
            FillWith(dc, RECT{textLeft, band.Top, band.Right, band.Bottom},
                     nonRecent && boundary ? GetSysColorBrush(COLOR_WINDOW) : background);
            const int middle = band.Top + size / 2;
            FillSolid(dc, RECT{textLeft + indent, middle, band.Right + 1, middle + 1},
                      GetSysColor(COLOR_BTNSHADOW));
        } else {
            // A rarely used boundary item's line lies between its separator
            // and itself, so the band moves up by that line.
            const int bottom = r.Top - (nonRecent && boundary ? 1 : 0);
            const TRect band(r.Left, bottom - size, r.Right, bottom);
            control->SeparatorRect = band;
            HBRUSH brush = nonRecent && boundary ? B : background;
            TRect fill = band;
            // Without a side bar the light band also covers the margins beside the items, one
            // pixel to the left and two to the right, as PaintNonRecentShading does next to the
            // items themselves.
            if (nonRecent && bar == 0) {
                fill.Left -= 1;
                fill.Right += 2;
            }
            // These four fills surround the etched line instead of lying under it: of ten rows the
            // first and last four are filled across, and on the middle two just the ends beside
            // the line.
            FillWith(dc, RECT{fill.Left, fill.Top, fill.Right, fill.Top + 4}, brush);
            FillWith(dc, RECT{fill.Left, fill.Bottom - 4, fill.Right, fill.Bottom}, brush);
            FillWith(dc, RECT{fill.Left, fill.Top + 4, band.Left + indent, fill.Bottom - 4}, brush);
            FillWith(dc, RECT{band.Right - indent, fill.Top + 4, fill.Right, fill.Bottom - 4},
                     brush);
            RECT line{band.Left + indent, band.Top + 4, band.Right - indent, band.Bottom - 4};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        }
    }
    if (!flat) {
        // Must follow the separator code, since it reads the SeparatorRect set there to place the
        // highlight line.
        PaintNonRecentShading(dc, control, r, separator);
    }
    const int saved = SaveDC(dc);
    try {
        // Clipping keeps the control from drawing over its neighbours. The saved state is restored
        // on an exception too, or later items would be painted through this item's clip.
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
        control->Paint(r, ptMenu);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    DrawSelectedItem(control);
}

// A run of rarely used items looks like a sunken band: a highlight line
// above a recent item that follows it, a shadow line above its first item,
// and the light brush beside, above and below the run.
void TqbBarSubMenuControl::PaintNonRecentShading(HDC dc, TqbBarItemControl* control, const TRect& r,
                                                 bool separator) {
    const int bar = GetBarSize();
    const bool nonRecent = control->NonRecent;
    const int lineLeft = r.Left - (bar == 0 ? 1 : 0);
    if (control->Boundary) {
        // The line of a rarely used item lies directly above it, below its separator; that of a
        // recent item goes above its separator. With a recent item at 32 whose separator covers
        // 22..32, the line is on row 21.
        int y = r.Top - 1;
        if (!nonRecent && separator) {
            y = control->SeparatorRect.Top - 1;
        }
        FillSolid(dc, RECT{lineLeft, y, r.Right + 1, y + 1},
                  GetSysColor(nonRecent ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    }
    if (!nonRecent) {
        return;
    }
    HBRUSH light = LightBrush();
    if (bar == 0) {
        FillWith(dc, RECT{r.Left - 1, r.Top, r.Left, r.Bottom}, light);
    }
    // These are the two margin columns between the item's right edge and the client edge.
    FillWith(dc, RECT{r.Right, r.Top, r.Right + 2, r.Bottom}, light);
    TqbBarItemLinks* links = GetItemLinks();
    const int v = control->GetItemLink()->GetVisibleIndex();
    // A rarely used item at the very top has no boundary line in a menu without a caption, so the
    // light brush covers the row above it, and one highlight pixel keeps the corner.
    if (v == FTopIndex && !Detachable()) {
        FillWith(dc, RECT{lineLeft, r.Top - 1, r.Right + 2, r.Top}, light);
        FillSolid(dc, RECT{r.Right + 1, r.Top - 1, r.Right + 2, r.Top},
                  GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    const int n = GetMaxVisibleCount();
    const bool lastVisible = links != nullptr && v == FTopIndex + n - 1 && !DownArrowExists();
    if (lastVisible) {
        // Ends where the expand button's row begins: a client height of 100 and a text height of
        // 17 give 100 - 1 - 18 = 81. Without the button the fill stops one row short of the client
        // bottom.
        const int bottom = GetClientHeight() - 1 - (MarkExists() ? GetTextHeight() + 1 : 0);
        FillWith(dc, RECT{lineLeft, r.Bottom, r.Right + 2, bottom}, light);
        if (bar == 0) {
            FillSolid(dc, RECT{lineLeft, bottom - 1, lineLeft + 1, bottom},
                      GetSysColor(COLOR_BTNHIGHLIGHT));
        }
    }
}

// ---------------------------------------------------------------------------
// Side bar

void TqbBarSubMenuControl::DrawBar(const TRect& r) {
    // The placeholder gradient of design time stays out: the owner paints
    // the side bar.
    TqbBarItemLinks* links = GetItemLinks();
    TPersistent* owner = links != nullptr ? links->GetOwner() : nullptr;
    // The owner is looked up by the same two types as in GetBarSize, so an owner that reports a
    // width is also the one asked to paint. Any other owner, or none, draws nothing.
    if (auto* popup = dynamic_cast<TqbBarPopupMenu*>(owner)) {
        popup->DoPaintBar(GetCanvas(), r);
    } else if (auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(owner)) {
        subItem->DoPaintBar(GetCanvas(), r);
    }
}

int TqbBarSubMenuControl::GetBarSize() {
    TqbBarItemLinks* links = GetItemLinks();
    TPersistent* owner = links != nullptr ? links->GetOwner() : nullptr;
    if (auto* popup = dynamic_cast<TqbBarPopupMenu*>(owner)) {
        return popup->GetBarSize();
    }
    if (auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(owner)) {
        return subItem->GetBarSize();
    }
    // Zero means no side bar: Paint then skips DrawBar, and the items start at the left margin.
    return 0;
}
