// The toolbar window's frame and painting: the non-client sizes, the hit
// test, the grips and borders of a docked bar, the caption of a floating
// one with its close button and mark, the status-bar frame, the client
// area with its separators, the mark and the MDI buttons, and the window's
// use of the layout.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"
#include "platform/gui/WinControls.h"

#include <algorithm>

namespace {

// Length cut off a separator line that runs along the whole bar when a docked mark is there, so
// the line ends before the mark. PaintSeparator applies it to the width of a horizontal bar and
// the height of a vertical one.
const int kMark = 11;

// Positive amounts grow the rectangle on all four sides and negative ones shrink it: (0, 0, 100,
// 20) with -2, -2 becomes (2, 2, 98, 18). The frame painters use it to step inward one border at a
// time.
TRect Inflated(TRect r, int dx, int dy) {
    return TRect(r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy);
}

// The brush lives for this one call, so callers pass a plain colour and have nothing to free.
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// FrameRect draws a border one pixel thick inside the rectangle, which is why callers shrink by 1
// before they draw the next frame.
void FrameSolid(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// A filled triangle pointing down (width w, height w/2 + 1 rows) or left.
void DownTriangle(HDC dc, int x, int y, int width, int height, COLORREF color) {
    // Each row starts one pixel further right and ends one pixel further left, so it loses two
    // pixels. Width 7 and height 4 give rows of 7, 5, 3 and 1; a row with nothing left is skipped.
    for (int row = 0; row < height; ++row) {
        RECT line{x + row, y + row, x + width - row, y + row + 1};
        if (line.Right > line.Left) {
            FillSolid(dc, line, color);
        }
    }
}

// The tip is on the left and the columns grow to the right. Width 3 and height 5 give columns of
// 1, 3 and 5 pixels, centred on the same row.
void LeftTriangle(HDC dc, int x, int y, int width, int height, COLORREF color) {
    for (int col = 0; col < width; ++col) {
        RECT line{x + col, y + width - 1 - col, x + col + 1, y + height - (width - 1 - col)};
        if (line.Bottom > line.Top) {
            FillSolid(dc, line, color);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The links' window

TCustomqbBarControl* TqbBarItemLinks::CreateBarControl() {
    if (FBar == nullptr) {
        // Links of any other owner show in a menu window.
        auto* menu = new TqbBarSubMenuControl(FBarManager);
        menu->SetItemLinks(this);
        SetBarControl(menu);
        return menu;
    }
    // The new window is both registered with the links through SetBarControl and returned, and it
    // has its links before it is registered.
    auto* window = new TqbBarControl(FBarManager, FBar);
    window->SetItemLinks(this);
    SetBarControl(window);
    return window;
}

// ---------------------------------------------------------------------------
// The layout as this window uses it

void TqbBarControl::PrepareLayout() {
    // Copies the window's current state into the layout, which works from these fields and not
    // from the window. The sizing calls below run it first; without it they would measure with the
    // values of an earlier call. FTruncated travels both ways: it goes in here, and
    // CalcControlsPositions and GetTrackSize read it back.
    FLayout->MultiLine = MultiLine();
    FLayout->MDIButtonsOnBar = MDIButtonsOnBar();
    FLayout->RealMDIButtons = RealMDIButtonsOnBar();
    FLayout->MDIButtonWidth = FMDIButtonWidth;
    FLayout->MDIButtonHeight = FMDIButtonHeight;
    FLayout->Truncated = FTruncated;
}

void TqbBarControl::CalcControlsPositions() {
    PrepareLayout();
    FLayout->CalcControlsPositions();
    // The layout decides here whether the bar is truncated. MarkExists depends on the answer, so
    // painting and hit tests must come after this step.
    FTruncated = FLayout->Truncated;
}

void TqbBarControl::GetMultiLineBarSize(TqbBarDockingStyle style, int length, TSize& size) {
    PrepareLayout();
    FLayout->GetMultiLineBarSize(style, length, size);
}

TSize TqbBarControl::GetSizeForWidth(TqbBarDockingStyle style, int width) {
    PrepareLayout();
    return FLayout->GetSizeForWidth(style, width);
}

TSize TqbBarControl::GetSizeForHeight(TqbBarDockingStyle style, int height) {
    PrepareLayout();
    return FLayout->GetSizeForHeight(style, height);
}

int TqbBarControl::GetMinWidth(TqbBarDockingStyle style) {
    PrepareLayout();
    return FLayout->GetMinWidth(style);
}

int TqbBarControl::GetMinHeight(TqbBarDockingStyle style) {
    PrepareLayout();
    return FLayout->GetMinHeight(style);
}

int TqbBarControl::GetMaxWidth(TqbBarDockingStyle style) {
    PrepareLayout();
    return FLayout->GetMaxWidth(style);
}

int TqbBarControl::GetMaxHeight(TqbBarDockingStyle style) {
    PrepareLayout();
    return FLayout->GetMaxHeight(style);
}

// Size the bar would take in the given docking style, which need not be its present one. The call
// also refreshes FTruncated, so it can change what MarkExists answers.
TSize TqbBarControl::GetTrackSize(TqbBarDockingStyle style) {
    PrepareLayout();
    if (FBar == nullptr) {
        return TSize{0, 0};
    }
    TSize dockClient{0, 0};
    TqbDockControl* dock = FDockControl;
    // When asked about a style other than that of the present dock, the measure comes from the
    // dock control the bars hold for that style. If there is none, the dock's client size stays 0
    // by 0.
    if (style != dsNone && (dock == nullptr || dock->GetDockingStyle() != style) &&
        FBar->GetBars() != nullptr) {
        dock = FBar->GetBars()->GetDockControl(style);
    }
    if (dock != nullptr) {
        dockClient = TSize{dock->GetClientWidth(), dock->GetClientHeight()};
    }
    const TSize floatingNC{FBar->BarNCSizeX(dsNone), FBar->BarNCSizeY(dsNone)};
    // A floating target has no docked frame, so its docked non-client size is passed as zero; the
    // floating one is handed over in both cases.
    const TSize dockedNC{style != dsNone ? FBar->BarNCSizeX(style) : 0,
                         style != dsNone ? FBar->BarNCSizeY(style) : 0};
    const TSize size = FLayout->GetTrackSize(style, FBar->GetFloatClientWidth(), floatingNC,
                                             dockedNC, dockClient, FBar->GetWholeRow());
    FTruncated = FLayout->Truncated;
    return size;
}

// Offset of the cursor from the bar's corner during a drag. For the bar being moved, over the
// docking style it started in, the offset comes from the real grab point along the bar and the row
// snap across it. In other cases it is worked out from the size the bar would have in the target
// style.
TPoint TqbBarControl::GetDragPointOffset(TqbBarDockingStyle style) {
    TqbBars* bars = FBar != nullptr ? FBar->GetBars() : nullptr;
    if (style != dsNone && bars != nullptr && bars->GetMovingBarControl() == this &&
        style == bars->GetStartDockingStyle()) {
        const TPoint snap = bars->GetRowSnapOffset();
        const TPoint grab = bars->GetGrabOffset();
        // On a vertical dock the bar runs along y, so the grab point counts there and the snap
        // counts in x. On the other docks the two axes change places.
        if (style == dsLeft || style == dsRight) {
            return TPoint(-snap.x, grab.y);
        }
        return TPoint(grab.x, -snap.y);
    }
    return qbDragPointOffset(GetTrackSize(style), FDragOffsetX, FDragWidth, FDragOffsetY,
                             FDragHeight);
}

// In the standard style the mark shows only while items are cut off. The other styles also show it
// when quick customizing is allowed. A bar whose ShowMark is off has none in either case.
bool TqbBarControl::MarkExists() {
    TqbBarManager* manager = GetBarManager();
    return FBar != nullptr && manager != nullptr && FBar->GetShowMark() &&
           (FTruncated || (manager->GetStyle() != bmsStandard && FBar->GetAllowQuickCustomizing()));
}

// The result is in client coordinates, docked or floating. For a floating bar the mark lies in the
// caption above the client area, so its y values are negative there; painting through a window DC
// needs MarkRectNC instead.
TRect TqbBarControl::MarkRect() {
    TqbBarManager* manager = GetBarManager();
    if (GetDockingStyle() != dsNone) {
        return FLayout->DockedMarkRect(manager != nullptr ? manager->GetStyle() : bmsStandard);
    }
    const TRect caption = GetCaptionRect();
    const int h = caption.Bottom - caption.Top;
    // The flat mark is a square as high as the caption, at its right end. With a close button it
    // moves left by that button's width plus one. For a caption from 0 to 100 and 15 high, the
    // close button takes 85 to 100 and the mark 69 to 84, leaving one column between them.
    if (GetFlatLook()) {
        TRect r(caption.Right - h, caption.Top, caption.Right, caption.Bottom);
        if (FBar != nullptr && FBar->CanClose()) {
            const TRect close = CloseButtonRect();
            r.Left -= (close.Right - close.Left) + 1;
            r.Right -= (close.Right - close.Left) + 1;
        }
        // On a very narrow caption the mark is cut at the caption's left edge instead of reaching
        // past it.
        r.Left = std::max(r.Left, caption.Left);
        return r;
    }
    return TRect(caption.Left, caption.Top, caption.Left + 13, caption.Bottom);
}

TRect TqbBarControl::MarkRectNC() {
    TRect r = MarkRect();
    const TRect client = GetClientRect();
    RECT w{};
    POINT origin{0, 0};
    if (HandleAllocated()) {
        ::GetWindowRect(GetWindowHandle(), &w);
        ::ClientToScreen(GetWindowHandle(), &origin);
    }
    (void)client;
    // Distance from the window's corner to the client's corner. Adding it turns client coordinates
    // into window coordinates; GetCaptionRect subtracts the same distance to go the other way.
    const int dx = origin.x - w.Left;
    const int dy = origin.y - w.Top;
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

bool TqbBarControl::RealMDIButtonsOnBar() {
    // The maximised MDI child's own buttons, read from its system menu.
    TqbBarManager* manager = GetBarManager();
    if (FBar == nullptr || !FBar->GetIsMainMenu() || manager == nullptr ||
        !manager->GetMDIChildMaximized()) {
        return false;
    }
    HWND child = manager->ActiveMDIChild();
    // FALSE asks for the child's menu as it stands; TRUE would reset it to the default. A child
    // without a system menu counts as having no buttons to show.
    return child != nullptr && GetSystemMenu(child, FALSE) != nullptr;
}

// The main menu bar can also carry a close button of the manager's own when no maximised child
// supplies real ones. In that case the painting and hit-test loops start at index 2 and handle the
// close button alone.
bool TqbBarControl::MDIButtonsOnBar() {
    TqbBarManager* manager = GetBarManager();
    return RealMDIButtonsOnBar() || (FBar != nullptr && FBar->GetIsMainMenu() &&
                                     manager != nullptr && manager->GetShowCloseButton());
}

// The flags name the menu states that count as disabled. Restore, and a button that does not stand
// for a real child's, is enabled without a look at any menu; the others follow the matching
// command in the child's system menu.
bool TqbBarControl::MDIButtonEnabled(TqbBarMDIButton button, UINT flags) {
    if (button == mdbRestore || !RealMDIButtonsOnBar()) {
        return true;
    }
    TqbBarManager* manager = GetBarManager();
    HWND child = manager != nullptr ? manager->ActiveMDIChild() : nullptr;
    HMENU menu = child != nullptr ? GetSystemMenu(child, FALSE) : nullptr;
    if (menu == nullptr) {
        return false;
    }
    const UINT state = GetMenuState(menu, qbMDIButtonCommand(button), MF_BYCOMMAND);
    // GetMenuState returns all bits set when the menu lacks the command. That is tested first, so
    // a missing command disables the button whatever flags were passed.
    return state != 0xFFFFFFFFu && (state & flags) == 0;
}

int TqbBarControl::GetMDIWidth() {
    PrepareLayout();
    return FLayout->GetMDIWidth();
}

int TqbBarControl::GetMDIHeight() {
    PrepareLayout();
    return FLayout->GetMDIHeight();
}

TRect TqbBarControl::RectMDI(TqbBarMDIButton button) {
    PrepareLayout();
    // The value is cast straight across, so the two enumerations must keep the same order.
    return FLayout->RectMDI(static_cast<TqbToolbarLayout::MDIButton>(button));
}

// In client coordinates the grip starts exactly at the client's right edge, because WMNCCalcSize
// takes the same SM_CXHSCROLL width off that side. It therefore lies in the non-client area and is
// drawn with the status-bar frame.
TRect TqbBarControl::SizeGripRect() {
    const int width = GetClientWidth();
    const int height = GetClientHeight();
    return TRect(width, height - GetSystemMetrics(SM_CYHSCROLL),
                 width + GetSystemMetrics(SM_CXHSCROLL), height);
}

// Space given to a group separator. PaintSeparator derives the line from it: 5 leaves a margin of
// 2 on each side and a line of 1, while 6 leaves the same margins and a line of 2.
int TqbBarControl::GetBeginGroupSize() {
    return GetFlatLook() ? 5 : 6;
}

TRect TqbBarControl::GetFullItemRect(TqbBarItemControl* control) {
    return FLayout->GetFullItemRect(control);
}

// The caller owns the returned region and must delete it. The separator in it is the one
// PaintSeparator last stored in the control; an empty rectangle means there is none and adds
// nothing.
HRGN TqbBarControl::GetItemRegion(TqbBarItemControl* control) {
    const TRect r = GetFullItemRect(control);
    HRGN region = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
    if (control != nullptr) {
        const TRect s = control->SeparatorRect;
        if (s.Right > s.Left && s.Bottom > s.Top) {
            HRGN separator = CreateRectRgn(s.Left, s.Top, s.Right, s.Bottom);
            // CombineRgn copies the shape into the first region, so the separator's own region can
            // be deleted at once.
            CombineRgn(region, region, separator, RGN_OR);
            DeleteObject(separator);
        }
    }
    return region;
}

// Extends the inherited search to the blank space of a row. When that search finds nothing but the
// point is inside the client area, the item that ends the row under the point is returned, so a
// drop there still has a target.
TqbBarItemControl* TqbBarControl::ItemAtPosEx(TPoint point, bool& outside, bool& vertical,
                                              bool& before) {
    TqbBarItemControl* found = TCustomqbBarControl::ItemAtPosEx(point, outside, vertical, before);
    if (found != nullptr || !static_cast<RECT>(GetClientRect()).Contains(point) ||
        GetItemLinks() == nullptr) {
        return found;
    }
    outside = false;
    before = false;
    TqbBarItemLinks* links = GetItemLinks();
    for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
        TqbBarItemControl* control = links->GetVisibleItem(i)->GetControl();
        // Only the last item of a row can answer for blank space, and only if it may be
        // customized.
        if (control == nullptr || !control->CanCustomize() || !control->LastInRow) {
            continue;
        }
        const TRect r = GetItemRect(control);
        // The band is the item's extent across the bar: its column in a vertical bar, its row
        // otherwise. Right and bottom edges are exclusive, so neighbouring bands do not both claim
        // a point.
        const bool inBand = Vertical() ? point.x >= r.Left && point.x < r.Right
                                       : point.y >= r.Top && point.y < r.Bottom;
        if (!inBand) {
            continue;
        }
        // Past the end of the item the drop goes after it, and before stays false. Anywhere
        // earlier in the band the drop goes in front of it.
        const bool beyond = Vertical() ? point.y >= r.Bottom : point.x >= r.Right;
        if (beyond) {
            return control;
        }
        before = true;
        const TqbBarItemAlign align = control->GetAlign();
        // Before a left- or client-aligned row end the drop lands on it too.
        (void)align;
        return control;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Non-client sizes and hit test

void TqbBarControl::WMNCCalcSize(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    if (FBar == nullptr) {
        return;
    }
    // Remembered at this point because the hit test and the status-bar painting must agree with
    // the size the client area was given.
    FSizeGrip = FBar->HasSizeGrip();
    // With a non-zero WParam Windows passes an NCCALCSIZE_PARAMS, whose first rectangle is the
    // proposed window; otherwise LParam points at a plain rectangle.
    RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<RECT*>(m.LParam);
    if (r == nullptr) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    if (GetDockingStyle() != dsNone) {
        // Two pixels of border go on each side, and the grip band is added on the leading side. A
        // horizontal bar of 200 by 26 with a grip size of 7 keeps a client area from 9 to 198
        // across and from 2 to 24 down.
        if (FBar->GetBorderStyle() == bbsSingle) {
            r->Left += 2;
            r->Top += 2;
            r->Right -= 2;
            r->Bottom -= 2;
            const int grip = manager != nullptr ? manager->GetGripSize() : 0;
            if (Horizontal()) {
                r->Left += grip;
            } else {
                r->Top += grip;
            }
        } else if (FBar->IsStatusBar()) {
            // A status bar gives up two rows at the top and, with a size grip, a strip at the
            // right. PaintStatusBarFrame fills the strip above the grip starting from the same two
            // rows.
            r->Top += 2;
            if (FSizeGrip) {
                r->Right -= GetSystemMetrics(SM_CXHSCROLL);
            }
        }
        return;
    }
    // In the flat look the sizing border is reserved here, since PaintFloatingFrame draws it; for
    // the other look nothing is taken at this step.
    if (GetFlatLook() && manager != nullptr) {
        r->Left += manager->BorderSizeX();
        r->Right -= manager->BorderSizeX();
        r->Top += manager->BorderSizeY();
        r->Bottom -= manager->BorderSizeY();
    }
    if (FCaptionVisible) {
        r->Top += GetSystemMetrics(SM_CYSMCAPTION);
        // These margins of 4, 4, 2 and 1 are the ring that PaintFloatingFrame fills around the
        // client area, so the two places must change together.
        if (!GetFlatLook()) {
            r->Left += 4;
            r->Right -= 4;
            r->Top += 2;
            r->Bottom -= 1;
        }
    }
}

// Gives two answers. m.Result tells Windows how to treat the point, while FHitTest keeps a finer
// code for the window's own use. Many non-client spots are reported as HTCLIENT, and FHitTest is
// what still tells them apart.
void TqbBarControl::WMNCHitTest(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    // HTNOWHERE: a band the window reserved itself (caption, grip).
    const LRESULT common = m.Result;
    FHitTest = 0;
    // These macros keep the sign, which matters on a desktop with monitors left of or above the
    // main one, where screen coordinates are negative.
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    ::ScreenToClient(GetWindowHandle(), &p);
    const TPoint point(p.x, p.y);
    TqbBarManager* manager = GetBarManager();
    const bool styled = manager != nullptr && manager->GetStyle() != bmsStandard;
    auto onMDIButton = [&] {
        if (!MDIButtonsOnBar()) {
            return false;
        }
        // All three buttons are tested when they belong to a real child; otherwise only the close
        // button at index 2.
        for (int b = RealMDIButtonsOnBar() ? 0 : 2; b < 3; ++b) {
            if (static_cast<RECT>(RectMDI(static_cast<TqbBarMDIButton>(b))).Contains(p)) {
                return true;
            }
        }
        return false;
    };
    auto mouseItem = [&]() -> TqbBarItemControl* {
        TqbBarItemControl* item = ItemAtPos(point);
        // While customizing, any item under the point counts, since it may be picked up. At other
        // times an item that does not want the mouse is treated like blank bar.
        return item != nullptr && (GetIsCustomizing() || item->WantMouse()) ? item : nullptr;
    };
    if (GetDockingStyle() != dsNone) {
        TqbBarItemControl* item = common == HTCLIENT ? mouseItem() : nullptr;
        if ((common == HTCLIENT && item == nullptr) || common == HTNOWHERE) {
            // The client area starts after the grip band, so a negative coordinate along the bar
            // means the point is on the grip side. The mark and the MDI buttons are not looked for
            // there.
            const bool gripSide = Horizontal() ? p.x < 0 : p.y < 0;
            if (!gripSide && (onMDIButton() || (styled && MarkExists() &&
                                                static_cast<RECT>(MarkRect()).Contains(p)))) {
                // Over a button or the mark the inherited result is kept and FHitTest stays 0,
                // which sets these spots apart from blank bar.
                m.Result = common;
                return;
            }
            // Tested before the general answer, because the grip lies in a band that would
            // otherwise be reported as plain bar. HTBOTTOMRIGHT lets Windows start its corner
            // sizing.
            if (FSizeGrip && static_cast<RECT>(SizeGripRect()).Contains(p)) {
                m.Result = HTBOTTOMRIGHT;
                FHitTest = 17;
                return;
            }
            // Blank bar, grip and border get the same pair of answers, HTCLIENT with code 2, as do
            // the blank parts of a floating bar's client area and caption.
            m.Result = HTCLIENT;
            FHitTest = 2;
            return;
        }
        FHitTest = static_cast<int>(common);
        m.Result = HTCLIENT;
        return;
    }
    if (common != HTNOWHERE) {
        RECT w{};
        ::GetWindowRect(GetWindowHandle(), &w);
        const int screenY = GET_Y_LPARAM(m.LParam);
        const int border = manager != nullptr ? manager->BorderSizeY() : 4;
        switch (common) {
        case HTCLIENT:
            if (mouseItem() == nullptr && !onMDIButton()) {
                FHitTest = 2;
            }
            m.Result = HTCLIENT;
            return;
        // A corner is turned into one of its two edges, so a floating bar is sized along one axis
        // at a time. With the window's top at 100 and a border of 4, a point at y 102 gives HTTOP,
        // while one at y 110 gives HTLEFT or HTRIGHT.
        case HTTOPLEFT:
        case HTTOPRIGHT:
            m.Result = screenY < w.Top + border ? HTTOP : (common == HTTOPLEFT ? HTLEFT : HTRIGHT);
            break;
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            m.Result = screenY >= w.Bottom - border ? HTBOTTOM
                                                    : (common == HTBOTTOMLEFT ? HTLEFT : HTRIGHT);
            break;
        default:
            m.Result = common;
            break;
        }
        FHitTest = static_cast<int>(m.Result);
        return;
    }
    // What remains is a floating window's own band, its caption. The mark is tried first, then the
    // close button, and the rest of the caption gets code 2.
    m.Result = HTCLIENT;
    // While customizing the mark does not respond, and a point on it falls through to the tests
    // below.
    if (!GetIsCustomizing() && MarkExists() && static_cast<RECT>(MarkRect()).Contains(p)) {
        FHitTest = 1;
        return;
    }
    if (FBar != nullptr && FBar->CanClose()) {
        if (!static_cast<RECT>(CloseButtonRect()).Contains(p)) {
            FHitTest = 2;
        } else if (manager != nullptr && manager->GetStyle() == bmsFlat) {
            // In the flat style the close button keeps HTCLIENT as its result and is known only by
            // this code; the other styles report HTCLOSE to Windows.
            FHitTest = 20;
        } else {
            m.Result = HTCLOSE;
            FHitTest = 1;
        }
        return;
    }
    FHitTest = 2;
}

// ---------------------------------------------------------------------------
// Caption geometry

TRect TqbBarControl::GetCaptionNCRect() {
    RECT w{};
    if (HandleAllocated()) {
        ::GetWindowRect(GetWindowHandle(), &w);
    }
    TqbBarManager* manager = GetBarManager();
    const int bx = manager != nullptr ? manager->BorderSizeX() : 4;
    const int by = manager != nullptr ? manager->BorderSizeY() : 4;
    int width = w.Right - w.Left;
    if (HasShadow()) {
        width -= 2;
    }
    return TRect(bx, by, width - bx, by + GetSmallCaptionHeight());
}

TRect TqbBarControl::GetCaptionRect() {
    TRect r = GetCaptionNCRect();
    RECT w{};
    POINT origin{0, 0};
    if (HandleAllocated()) {
        ::GetWindowRect(GetWindowHandle(), &w);
        ::ClientToScreen(GetWindowHandle(), &origin);
    }
    // Subtracting the distance to the client's corner moves the caption into client coordinates.
    // With the client 24 pixels below the window's top, a caption top of 4 becomes -20.
    const int dx = origin.x - w.Left;
    const int dy = origin.y - w.Top;
    return TRect(r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy);
}

// A square as high as the caption at its right end, in client coordinates for hit tests.
// CloseButtonRectNC gives the same square in window coordinates for painting.
TRect TqbBarControl::CloseButtonRect() {
    const TRect c = GetCaptionRect();
    return TRect(c.Right - (c.Bottom - c.Top), c.Top, c.Right, c.Bottom);
}

TRect TqbBarControl::CloseButtonRectNC() {
    const TRect c = GetCaptionNCRect();
    return TRect(c.Right - (c.Bottom - c.Top), c.Top, c.Right, c.Bottom);
}

// ---------------------------------------------------------------------------
// Frame painting

void TqbBarControl::WMNCPaint(TMessage& m) {
    // The inherited painting comes first, so the frame drawn below ends up on top of it.
    TCustomqbBarControl::Dispatch(m);
    if (FBar == nullptr || !HandleAllocated()) {
        return;
    }
    HWND hwnd = GetWindowHandle();
    RECT wr{};
    ::GetWindowRect(hwnd, &wr);
    // Window rectangle moved to 0, 0, which is the origin of a window DC. A shadow's two columns
    // and rows are left out so the frame ends before them.
    TRect W(0, 0, wr.Right - wr.Left, wr.Bottom - wr.Top);
    if (HasShadow()) {
        W.Right -= 2;
        W.Bottom -= 2;
    }
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    RECT cr{};
    ::GetClientRect(hwnd, &cr);
    // The client area in the same window coordinates. The painters leave out W minus C by region,
    // so both must share one origin.
    const TRect C(origin.x - wr.Left, origin.y - wr.Top, origin.x - wr.Left + cr.Right,
                  origin.y - wr.Top + cr.Bottom);
    HBRUSH B = GetToolbarBrush();
    HDC dc = GetWindowDC(hwnd);
    const bool docked = GetDockingStyle() != dsNone;
    const bool bordered = docked && FBar->GetBorderStyle() == bbsSingle;
    // One of three frames is drawn: floating, docked with a single border, or status bar. A docked
    // bar that is neither bordered nor a status bar gets no frame of its own.
    if (!docked) {
        PaintFloatingFrame(dc, W, C, B);
        if (FCaptionVisible) {
            PaintFloatingCaption(dc, B);
        }
    } else if (bordered) {
        PaintDockedFrame(dc, W, C, B);
    } else if (FBar->IsStatusBar()) {
        PaintStatusBarFrame(dc, W, B);
    }
    ReleaseDC(hwnd, dc);
}

namespace {

// Fills what lies between the two rectangles.
void FillRing(HDC dc, const TRect& outer, const TRect& inner, HBRUSH brush) {
    // The inner rectangle is cut out as a region before the fill, so its pixels are not touched
    // and the client area does not flicker. If both rectangles are equal, the ring is empty and
    // nothing is drawn.
    HRGN ring = CreateRectRgn(outer.Left, outer.Top, outer.Right, outer.Bottom);
    HRGN hole = CreateRectRgn(inner.Left, inner.Top, inner.Right, inner.Bottom);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    FillRgn(dc, ring, brush);
    DeleteObject(hole);
    DeleteObject(ring);
}

} // namespace

void TqbBarControl::PaintFloatingFrame(HDC dc, const TRect& W, const TRect& C, HBRUSH B) {
    const bool flat = GetFlatLook();
    TRect r = W;
    if (flat) {
        // Three frames, each one pixel thick, are nested from outside in: dark, light, then the
        // toolbar's own brush. The other look draws a raised edge two pixels thick and two frames
        // in the face colour, four pixels in all.
        FrameSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
        r = Inflated(r, -1, -1);
        FrameSolid(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT));
        r = Inflated(r, -1, -1);
        FrameRect(dc, &static_cast<RECT&>(r), B);
    } else {
        RECT e = r;
        DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
        r = Inflated(r, -2, -2);
        FrameSolid(dc, r, GetSysColor(COLOR_BTNFACE));
        r = Inflated(r, -1, -1);
        FrameSolid(dc, r, GetSysColor(COLOR_BTNFACE));
    }
    TRect outer = C;
    // Only this case has margins between caption and client area. Otherwise outer equals C and the
    // fill below does nothing.
    if (FCaptionVisible && !flat) {
        outer = TRect(C.Left - 4, C.Top - 2, C.Right + 4, C.Bottom + 1);
    }
    FillRing(dc, outer, C, B);
}

void TqbBarControl::PaintDockedFrame(HDC dc, const TRect& W, const TRect& C, HBRUSH B) {
    // Covers the border and the grip band with the background first; the outermost pixel is left
    // to the frame drawn after it, and the grips go on top last.
    FillRing(dc, Inflated(W, -1, -1), C, B);
    TRect frame = W;
    if (GetFlatLook()) {
        FrameSolid(dc, frame, GetSysColor(COLOR_BTNFACE));
        const TRect in = Inflated(frame, -1, -1);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        // The four corner pixels just inside the frame take the face colour as well, which makes
        // the corners look rounded.
        const POINT corners[4] = {{in.Left, in.Top},
                                  {in.Right - 1, in.Top},
                                  {in.Left, in.Bottom - 1},
                                  {in.Right - 1, in.Bottom - 1}};
        for (const POINT& c : corners) {
            FillSolid(dc, RECT{c.x, c.y, c.x + 1, c.y + 1}, face);
        }
    } else {
        RECT e = frame;
        DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
    }
    // The grips stay inside the two border pixels that WMNCCalcSize reserves on every side.
    PaintGrips(dc, Inflated(frame, -2, -2), B);
}

void TqbBarControl::PaintGrips(HDC dc, const TRect& frame, HBRUSH B) {
    TqbBarManager* manager = GetBarManager();
    const bool flat = GetFlatLook();
    const TqbBarManagerStyle style = manager != nullptr ? manager->GetStyle() : bmsStandard;
    const int offset = manager != nullptr ? manager->GetGripOffset() : 2;
    // Number of pixels the grip is shortened at both ends: none in the standard style, 1 in the
    // enhanced and 3 in the flat one.
    const int shorten = style == bmsEnhanced ? 1 : (style == bmsFlat ? 3 : 0);
    // The standard style has two grips side by side, each 3 pixels thick. With the frame starting
    // at 2 and an offset of 2 they cover 4 to 7 and 7 to 10.
    const int grips = style == bmsStandard ? 2 : 1;
    for (int g = 0; g < grips; ++g) {
        TRect grip = Horizontal() ? TRect(frame.Left + offset + 3 * g, frame.Top + shorten,
                                          frame.Left + offset + 3 * g + 3, frame.Bottom - shorten)
                                  : TRect(frame.Left + shorten, frame.Top + offset + 3 * g,
                                          frame.Right - shorten, frame.Top + offset + 3 * g + 3);
        if (flat) {
            // The flat grip is a row of short strokes across the bar, one pixel each. Even ones
            // are in the shadow colour and odd ones in the background.
            const int lines = Horizontal() ? grip.Bottom - grip.Top : grip.Right - grip.Left;
            for (int i = 0; i < lines; ++i) {
                RECT line = Horizontal()
                                ? RECT{grip.Left, grip.Top + i, grip.Right, grip.Top + i + 1}
                                : RECT{grip.Left + i, grip.Top, grip.Left + i + 1, grip.Bottom};
                if (i % 2 == 0) {
                    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
                } else {
                    FillRect(dc, &line, B);
                }
            }
        } else {
            RECT e = grip;
            FillRect(dc, &e, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
            if (style == bmsStandard) {
                const POINT corner = Horizontal() ? POINT{grip.Left, grip.Bottom - 1}
                                                  : POINT{grip.Right - 1, grip.Top};
                FillSolid(dc, RECT{corner.x, corner.y, corner.x + 1, corner.y + 1},
                          GetSysColor(COLOR_BTNHIGHLIGHT));
            }
            // Keeps later drawing through this DC off the finished grip.
            ExcludeClipRect(dc, grip.Left, grip.Top, grip.Right, grip.Bottom);
        }
    }
}

void TqbBarControl::PaintFloatingCaption(HDC dc, HBRUSH B) {
    const TRect band = GetCaptionNCRect();
    // One row more than the caption is filled, which covers the line between the caption and what
    // lies below.
    RECT fill{band.Left, band.Top, band.Right, band.Bottom + 1};
    FillRect(dc, &fill, B);
    TRect text = band;
    // The text area shrinks step by step: first at the right for the close button, then on the
    // side where the mark sits. Both come before the text, which fills its whole rectangle.
    if (FBar->CanClose()) {
        DrawCloseButton(dc);
        text.Right = CloseButtonRectNC().Left;
    }
    const bool mark = MarkExists();
    if (!mark) {
        // The mark sits at the right in the flat look and limits the text there. In the other look
        // it takes the first 13 pixels, so with a caption starting at 4 it ends at 17 and the text
        // begins at 20.
        text.Left += 2;
    } else if (GetFlatLook()) {
        text.Left += 2;
        text.Right = std::min(text.Right, MarkRectNC().Left);
    } else {
        text.Left = MarkRectNC().Right + 3;
    }
    // On a narrow window nothing may be left for the text, and it is then skipped.
    if (text.Right > text.Left) {
        PaintCaptionText(dc, text);
    }
    if (mark) {
        DrawMark(dc);
    }
}

void TqbBarControl::PaintCaptionText(HDC dc, const TRect& text) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // Starts from the system's small caption font, which keeps its weight and style even when the
    // face name below is replaced by that of the bar's font.
    LOGFONTA lf = metrics.lfSmCaptionFont;
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && !manager->GetUseSystemFont()) {
        const AnsiString face = FBar->GetFont()->GetName();
        // The copy stops one byte before the end of the field, so a long face name is cut short
        // instead of running past it.
        strncpy(lf.lfFaceName, face.c_str(), sizeof(lf.lfFaceName) - 1);
        // A negative height asks for the size of the characters without their internal leading.
        // Sizes below 11 are raised to 11, but only when the bar's own font is used.
        if (std::abs(lf.lfHeight) < 11) {
            lf.lfHeight = -11;
        }
    }
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    SetBkColor(dc, CaptionBkColor());
    const AnsiString caption = FBar->GetCaption();
    SIZE extent{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.Length()), &extent);
    RECT clip = text;
    // Centred by the measured height: a band 15 high with text 13 high starts one pixel down.
    // ETO_OPAQUE fills the rest of the rectangle with the caption colour, and ETO_CLIPPED cuts a
    // long caption at its edge.
    ExtTextOutA(dc, text.Left, text.Top + (text.Bottom - text.Top - extent.cy) / 2,
                ETO_OPAQUE | ETO_CLIPPED, &clip, caption.c_str(),
                static_cast<UINT>(caption.Length()), nullptr);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC.
    SelectObject(dc, old);
    DeleteObject(font);
}

void TqbBarControl::PaintStatusBarFrame(HDC dc, const TRect& W, HBRUSH B) {
    RECT all = W;
    // Fills the whole window rectangle, including the client area, which is painted again by
    // Paint.
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    if (FSizeGrip) {
        const int cx = GetSystemMetrics(SM_CXHSCROLL);
        const int cy = GetSystemMetrics(SM_CYHSCROLL);
        RECT grip{W.Right - cx, W.Bottom - cy, W.Right, W.Bottom};
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        // The strip above the size grip is outside the client area, so it has to be filled here.
        // It leaves the two top rows in the face colour.
        RECT strip{W.Right - cx, W.Top + 2, W.Right, W.Bottom - cy};
        FillRect(dc, &strip, B);
    }
}

// Shared by the flat close button and the flat mark. When selected it gets a frame with the
// selection brush inside; otherwise it melts into the caption's background.
void TqbBarControl::DrawCaptionElement(HDC dc, TRect r, bool selected) {
    if (selected) {
        FrameFlatSelRect(dc, r);
        RECT inner = Inflated(r, -1, -1);
        FillRect(dc, &inner, GetToolbarSelBrush());
    } else {
        FillSolid(dc, r, CaptionBkColor());
    }
}

void TqbBarControl::DrawCloseButton(HDC dc) {
    TRect r = CloseButtonRectNC();
    if (GetFlatLook()) {
        DrawCaptionElement(dc, r, FCloseButtonState != msNone);
        TRect x(r.Left + 3, r.Top + 4, r.Right - 3, r.Bottom - 4);
        // The cross is fitted into the button less its margins: the width is rounded down to an
        // even number and capped by the height. A button 18 by 18 leaves 12 by 10, so side is 10.
        int side = x.Right - x.Left;
        side -= side % 2;
        side = std::min(side, x.Bottom - x.Top);
        const COLORREF color =
            GetSysColor(FCloseButtonState == msSelected ? COLOR_BTNTEXT : COLOR_CAPTIONTEXT);
        // Every row gets two dashes of two pixels, one moving right and one moving left. With a
        // side of 10 the first row has them at offsets 0 and 8, and they cross in the middle.
        for (int i = 0; i < side; ++i) {
            FillSolid(dc, RECT{x.Left + i, x.Top + i, x.Left + i + 2, x.Top + i + 1}, color);
            FillSolid(dc, RECT{x.Left + side - 2 - i, x.Top + i, x.Left + side - i, x.Top + i + 1},
                      color);
        }
        return;
    }
    FrameSolid(dc, r, CaptionBkColor());
    RECT inner = Inflated(r, -1, -1);
    DrawFrameControl(dc, &inner, DFC_CAPTION,
                     DFCS_CAPTIONCLOSE | (FCloseButtonState == msPressed ? DFCS_PUSHED : 0));
}

void TqbBarControl::DrawMark(HDC dc) {
    TRect r = MarkRectNC();
    const bool flat = GetFlatLook();
    if (flat) {
        if (FBar != nullptr && FBar->CanClose()) {
            // Paints the single column that MarkRect leaves between the mark and the close button,
            // which neither of the two covers.
            FillSolid(dc, RECT{r.Right, r.Top, r.Right + 1, r.Bottom}, CaptionBkColor());
        }
        DrawCaptionElement(dc, r, GetMarkState() != msNone);
    } else {
        FillSolid(dc, r, CaptionBkColor());
    }
    const COLORREF color =
        GetSysColor(flat && GetMarkState() == msSelected ? COLOR_BTNTEXT : COLOR_CAPTIONTEXT);
    // Centres a triangle of 7 by 4: for a mark from 69 to 84 it starts at 73 and leaves 4 pixels
    // on either side.
    DownTriangle(dc, (r.Left + r.Right - 7) / 2, (r.Top + r.Bottom - 4 + 1) / 2, 7, 4, color);
}

// Draws through a DC of its own and not the canvas, so it can be called outside Paint, for example
// to show a press.
void TqbBarControl::DrawMDIButton(TqbBarMDIButton button, bool pressed) {
    if (!HandleAllocated()) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    // The manager's own close button can be flat by a separate setting even when the bar itself is
    // not in the flat look.
    const bool flat = GetFlatLook() || (!RealMDIButtonsOnBar() && manager != nullptr &&
                                        manager->GetFlatCloseButton());
    RECT r = RectMDI(button);
    HDC dc = GetDC(GetWindowHandle());
    // Indexed by the button's value, so the order must stay minimise, restore, close, as the loops
    // that start at 2 for the close button also expect.
    const UINT kinds[3] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
    UINT state = kinds[button];
    if (pressed && !GetFlatLook()) {
        state |= DFCS_PUSHED;
    }
    if (flat) {
        state |= DFCS_FLAT;
        // The clip holds back the outermost pixel that DrawFrameControl would paint. It is lifted
        // again below so that the flat border can be drawn in its place.
        IntersectClipRect(dc, r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
    if (!MDIButtonEnabled(button, qbMenuGrayed)) {
        state |= DFCS_INACTIVE;
    }
    DrawFrameControl(dc, &r, DFC_CAPTION, state);
    if (flat) {
        SelectClipRgn(dc, nullptr);
        if (GetFlatLook()) {
            FrameRect(dc, &r, GetToolbarBrush());
        } else {
            DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
    }
    ReleaseDC(GetWindowHandle(), dc);
}

// ---------------------------------------------------------------------------
// Client painting

void TqbBarControl::PaintItem(TqbBarItemControl* control) {
    // The inherited step runs even for a control without a link or while updates are locked; only
    // the drawing below is skipped then.
    TCustomqbBarControl::PaintItem(control);
    if (control == nullptr || control->GetItemLink() == nullptr || !HandleAllocated() ||
        (FBar != nullptr && FBar->GetLockUpdate())) {
        return;
    }
    const TRect r = GetItemRect(control);
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    HDC dc = GetCanvas()->GetHandle();
    // The DC is restored on both ways out, also when the item's Paint throws. Otherwise the clip
    // set here would cut off the items painted after it.
    const int saved = SaveDC(dc);
    try {
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
        control->Paint(r, IsRotatedWindow() ? ptVert : ptHorz);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    // Comes after the restore, so the selection is not limited to the clip of the item's
    // rectangle.
    DrawSelectedItem(control);
}

// Draws the group line in front of an item and takes it out of the region, which Paint later fills
// with the background. The control of the link must exist; Paint checks this before the call.
void TqbBarControl::PaintSeparator(TqbBarItemLink* link, HRGN region) {
    TqbBarItemControl* control = link->GetControl();
    const TRect item = link->GetItemRect();
    // Cleared before any early return, so GetItemRegion does not go on using a line that is no
    // longer drawn.
    control->SeparatorRect = TRect(0, 0, 0, 0);
    if (!link->GetBeginGroup() || item.Right <= item.Left || item.Bottom <= item.Top) {
        return;
    }
    const int size = GetBeginGroupSize();
    const TRect full = GetFullItemRect(control);
    const bool dockedMark = GetDockingStyle() != dsNone && MarkExists();
    bool horizontalLine = false;
    TRect s;
    if (Vertical()) {
        // In a vertical bar an item that is not at the top of its column gets its line just above
        // it, as wide as the column.
        if (item.Top > 0) {
            horizontalLine = true;
            s = TRect(full.Left, item.Top - size, full.Right, item.Top);
        } else if (full.Right < GetClientWidth()) {
            // A new column: a line as high as the bar, right of the column.
            s = TRect(full.Right, 0, full.Right + size,
                      GetClientHeight() - (dockedMark ? kMark : 0));
        } else {
            // An item at the top of a column that reaches the client's right edge has no neighbour
            // to be parted from.
            return;
        }
    } else if (item.Left == 0 && item.Top > 0) {
        horizontalLine = true;
        s = TRect(0, full.Top - size, GetClientWidth() - (dockedMark ? kMark : 0), full.Top);
    } else {
        s = TRect(item.Left - size, full.Top, item.Left, full.Bottom);
    }
    HDC dc = GetCanvas()->GetHandle();
    const bool flat = GetFlatLook();
    // The line is centred in the gap. Both sizes give a margin of 2, which leaves one pixel for
    // the flat line and two for the etched one.
    const int margin = flat ? (size - 1) / 2 : (size - 2) / 2;
    HBRUSH background = GetBkBrush() != nullptr ? GetBkBrush() : GetToolbarBrush();
    RECT all = s;
    FillRect(dc, &all, background);
    RECT line = horizontalLine ? RECT{s.Left, s.Top + margin, s.Right, s.Bottom - margin}
                               : RECT{s.Left + margin, s.Top, s.Right - margin, s.Bottom};
    if (flat) {
        RECT shadow = horizontalLine ? RECT{line.Left, line.Top, line.Right, line.Top + 1}
                                     : RECT{line.Left, line.Top, line.Left + 1, line.Bottom};
        FillRect(dc, &line, GetToolbarBrush());
        FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        DrawEdge(dc, &line, EDGE_ETCHED, horizontalLine ? BF_TOP : BF_LEFT);
    }
    HRGN part = CreateRectRgn(s.Left, s.Top, s.Right, s.Bottom);
    // Without this the final background fill in Paint would wipe out the line just drawn.
    CombineRgn(region, region, part, RGN_DIFF);
    DeleteObject(part);
    control->SeparatorRect = s;
}

void TqbBarControl::PaintDockedMark(HDC dc) {
    TqbBarManager* manager = GetBarManager();
    const TqbBarManagerStyle style = manager != nullptr ? manager->GetStyle() : bmsStandard;
    HBRUSH B = GetToolbarBrush();
    const TRect r = MarkRect();
    RECT rr = r;
    const bool flat = GetFlatLook();
    const int state = GetMarkState();
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // The standard style has no button face here, only the background and, when items are cut off,
    // the arrows below. The other styles show the state in the border and add a small triangle.
    if (style != bmsStandard) {
        RECT inner = Inflated(r, -1, -1);
        if (state == msNone) {
            FrameRect(dc, &rr, B);
        } else if (flat) {
            FrameFlatSelRect(dc, r);
        } else {
            DrawEdge(dc, &rr, state == msSelected ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        FillRect(dc, &inner, flat && state != msNone ? GetToolbarSelBrush() : B);
        if (Horizontal()) {
            // The triangle sits 7 pixels above the bottom, or 6 when the mark is less than 17
            // high, which leaves a little more room for the arrows at the top.
            const int y = r.Bottom - 7 + (r.Bottom - r.Top < 17 ? 1 : 0);
            DownTriangle(dc, r.Left + 3, y, 5, 3, text);
        } else {
            LeftTriangle(dc, r.Left + 5, r.Top + 3, 3, 5, text);
        }
    } else {
        FillRect(dc, &rr, B);
    }
    if (!FTruncated) {
        return;
    }
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 5; ++k) {
            // Gives 0, 1, 2, 1, 0 over the five steps, so the pixels form an arrowhead. Two of
            // them are drawn 4 pixels apart, pointing right in a horizontal bar and down in a
            // vertical one.
            const int bend = k <= 2 ? k : 4 - k;
            if (Horizontal()) {
                const int x = r.Left + 2 + 4 * c + bend;
                const int y = r.Top + 3 + k;
                // The standard style draws each step as a light and a dark pixel side by side for
                // an engraved look; the others use two pixels in the text colour.
                if (style == bmsStandard) {
                    FillSolid(dc, RECT{x, y, x + 1, y + 1}, highlight);
                    FillSolid(dc, RECT{x + 1, y, x + 2, y + 1}, shadow);
                } else {
                    FillSolid(dc, RECT{x, y, x + 2, y + 1}, text);
                }
            } else {
                const int y = r.Bottom - 9 + 4 * c + bend;
                const int x = r.Left + 3 + k;
                if (style == bmsStandard) {
                    FillSolid(dc, RECT{x, y, x + 1, y + 1}, highlight);
                    FillSolid(dc, RECT{x, y + 1, x + 1, y + 2}, shadow);
                } else {
                    FillSolid(dc, RECT{x, y, x + 1, y + 2}, text);
                }
            }
        }
    }
}

void TqbBarControl::Paint() {
    TCustomForm* form = GetBarManager() != nullptr
                            ? dynamic_cast<TCustomForm*>(GetBarManager()->GetOwner())
                            : nullptr;
    // Nothing is drawn while the window is being destroyed, while the form that owns the manager
    // is hidden, or when there are no links.
    if (FDestroying || (form != nullptr && !form->GetVisible()) || GetItemLinks() == nullptr) {
        return;
    }
    const TqbLifeToken self(this);
    // Must come first: the item rectangles, FTruncated and the mark used below all follow from
    // this layout.
    CalcControlsPositions();
    TqbBarManager* manager = GetBarManager();
    TqbBarItemLinks* links = GetItemLinks();
    if (manager != nullptr && !manager->GetIsDesigning()) {
        for (int i = 0; i < links->GetCanVisibleItemCount(); ++i) {
            TqbBarItemLink* link = links->GetCanVisibleItem(i);
            // An item that could be visible but got no place in the layout has a visible index of
            // -1. If it asks for it, its control is hidden, so it does not stay on screen where it
            // was before.
            if (link->GetItem() != nullptr && link->GetControl() != nullptr &&
                link->GetItem()->NeedToBeHidden() && link->GetVisibleIndex() == -1) {
                link->GetItem()->HideControl(link->GetControl());
            }
        }
    }
    if (manager != nullptr && manager->GetStyle() != bmsStandard) {
        // The frame is painted again after the layout, since the mark in a floating caption
        // depends on its result. The 1 asks for the whole frame. The message can run other
        // handlers, so the token is checked before the window is used again.
        SendMessageA(GetWindowHandle(), WM_NCPAINT, 1, 0);
        if (!self.Alive()) {
            return;
        }
    }
    HDC dc = GetCanvas()->GetHandle();
    const TRect client = GetClientRect();
    // Starts as the whole client area and loses each part as it is painted. Only the rest is
    // filled at the end, so finished items are not wiped and do not flicker.
    HRGN region = CreateRectRgn(client.Left, client.Top, client.Right, client.Bottom);
    for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
        TqbBarItemLink* link = links->GetVisibleItem(i);
        TqbBarItemControl* control = link->GetControl();
        if (control == nullptr) {
            continue;
        }
        PaintItem(control);
        const TRect r = link->GetItemRect();
        HRGN part = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
        CombineRgn(region, region, part, RGN_DIFF);
        DeleteObject(part);
        // Runs after its item and changes the same region, so the separator too is left out of the
        // final fill.
        PaintSeparator(link, region);
    }
    if (MDIButtonsOnBar()) {
        // Real buttons are drawn from index 0; the manager's own close button is drawn alone at
        // index 2.
        for (int b = RealMDIButtonsOnBar() ? 0 : 2; b < 3; ++b) {
            DrawMDIButton(static_cast<TqbBarMDIButton>(b), false);
            const TRect r = RectMDI(static_cast<TqbBarMDIButton>(b));
            HRGN part = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
            CombineRgn(region, region, part, RGN_DIFF);
            DeleteObject(part);
        }
    }
    // A floating bar has its mark in the caption, which the frame painting handles, so only a
    // docked one is drawn here.
    if (GetDockingStyle() != dsNone && MarkExists()) {
        PaintDockedMark(dc);
        const TRect r = MarkRect();
        HRGN part = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
        CombineRgn(region, region, part, RGN_DIFF);
        DeleteObject(part);
    }
    FillRgn(dc, region, GetToolbarBrush());
    DeleteObject(region);
}

// ---------------------------------------------------------------------------
// Mark and close button states

void TqbBarControl::InvalidateMark() {
    if (!HandleAllocated()) {
        return;
    }
    // A docked mark is part of the client area and can wait for the next paint. A floating one
    // lies in the caption, which InvalidateRect does not reach, so it is drawn at once through a
    // window DC.
    if (GetDockingStyle() != dsNone) {
        RECT r = MarkRect();
        InvalidateRect(GetWindowHandle(), &r, FALSE);
    } else if (FCaptionVisible && MarkExists()) {
        HDC dc = GetWindowDC(GetWindowHandle());
        DrawMark(dc);
        ReleaseDC(GetWindowHandle(), dc);
    }
}

void TqbBarControl::SetCloseButtonState(TqbBarMarkState state) {
    if (FCloseButtonState == state) {
        return;
    }
    FCloseButtonState = state;
    // The state is stored in any case, but only a floating bar with a visible caption and a close
    // button has something to redraw.
    if (HandleAllocated() && GetDockingStyle() == dsNone && FCaptionVisible && FBar != nullptr &&
        FBar->CanClose()) {
        HDC dc = GetWindowDC(GetWindowHandle());
        DrawCloseButton(dc);
        ReleaseDC(GetWindowHandle(), dc);
    }
}

// Called with a client point; a hit on the mark toggles it. A pressed mark goes back to selected,
// which closes the quick control, and any other state becomes pressed, which opens it.
void TqbBarControl::CheckMarkState(TPoint point) {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr || manager->GetStyle() == bmsStandard || !MarkExists() ||
        !static_cast<RECT>(MarkRect()).Contains(point)) {
        return;
    }
    SetMarkState(GetMarkState() == msPressed ? msSelected : msPressed);
}

// Central place for the mark's changes: it redraws the mark, opens or closes the quick control and
// switches the hint. Repeated values, and calls while customizing, are ignored.
void TqbBarControl::SetMarkState(int value) {
    if (GetIsCustomizing() || value == markState_) {
        return;
    }
    const TqbLifeToken self(this);
    // If the timer is running and the mark is selected, this call sets the state to msNone through
    // this same method before the new value is stored. Going from selected to pressed therefore
    // passes through msNone, which also takes the hint away.
    FinishMoreButtonsHintTimer();
    markState_ = value;
    InvalidateMark();
    TqbBarManager* manager = GetBarManager();
    if (value == msPressed) {
        PlayMenuSound(0);
        // A quick control that is already open is kept and no second one is created.
        if (manager != nullptr && HandleAllocated() && FQuickControl == nullptr) {
            const TRect mark = MarkRect();
            POINT origin{0, 0};
            ::ClientToScreen(GetWindowHandle(), &origin);
            FQuickControl = new TqbBarQuickControl(manager, this);
            // The mark's client rectangle is moved to screen coordinates, since the quick control
            // is a window of its own.
            FQuickControl->ShowQuickControl(TRect(mark.Left + origin.x, mark.Top + origin.y,
                                                  mark.Right + origin.x, mark.Bottom + origin.y));
        }
        return;
    }
    if (FQuickControl != nullptr) {
        // Forgotten first: the window's own closing asks for this state too.
        TqbBarQuickControl* quick = FQuickControl;
        FQuickControl = nullptr;
        delete quick;
        // Deleting the quick control can run code that destroys this window as well, so no member
        // is touched until the token has been asked.
        if (!self.Alive()) {
            return;
        }
    }
    if (value == msSelected) {
        if (GetDockingStyle() == dsNone) {
            StartMoreButtonsHintTimer();
        }
        if (manager != nullptr) {
            manager->HintActivate(true, LoadResourceString("39302"));
        }
    } else if (manager != nullptr && GetSelectedItem() == nullptr && self.Alive()) {
        manager->HintActivate(false);
    }
}

void TqbBarControl::StartMoreButtonsHintTimer() {
    if (HandleAllocated()) {
        // Without a callback the ticks arrive as WM_TIMER messages at this window. SetTimer
        // returns 0 when it fails, which FinishMoreButtonsHintTimer takes as no timer running.
        FMoreButtonsHintTimer = SetTimer(GetWindowHandle(), 1, 50, nullptr);
    }
}

void TqbBarControl::FinishMoreButtonsHintTimer() {
    if (FMoreButtonsHintTimer == 0) {
        return;
    }
    if (HandleAllocated()) {
        KillTimer(GetWindowHandle(), 1);
    }
    // Must be cleared before the state changes, because SetMarkState calls this method again. The
    // zero makes that inner call return at once; otherwise the two would call each other without
    // end.
    FMoreButtonsHintTimer = 0;
    if (markState_ == msSelected && !FDestroying) {
        SetMarkState(msNone);
    }
}

// ---------------------------------------------------------------------------
// The close button's press

void TqbBarControl::WMNCLButtonDown(TMessage& m) {
    if (m.WParam == HTCLOSE || (m.WParam == 20 && FHitTest == 20)) {
        TrackCloseButton();
        return;
    }
    TCustomqbBarControl::Dispatch(m);
}

// Runs its own message loop from the press to the release, as Windows does for a standard close
// button. It ends on the button's release, on loss of the capture, on a quit message or when the
// window is destroyed.
void TqbBarControl::TrackCloseButton() {
    const TqbLifeToken self(this);
    // Closing open menus can destroy this window, so both the token and the handle are checked
    // before going on.
    HideAll();
    if (!self.Alive() || !HandleAllocated()) {
        return;
    }
    HWND hwnd = GetWindowHandle();
    bool close = false;
    SetCloseButtonState(msPressed);
    SetCapture(hwnd);
    MSG msg{};
    while (self.Alive() && GetCapture() == hwnd) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                // The quit message was taken from the queue here, so it is posted again for the
                // outer message loop, which would otherwise never see it.
                PostQuitMessage(static_cast<int>(msg.wParam));
            }
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // With the capture set, moves arrive in this window's client coordinates even outside
            // it, and CloseButtonRect uses the same ones. The button pops up when the cursor
            // leaves it and goes down again on return.
            SetCloseButtonState(static_cast<RECT>(CloseButtonRect()).Contains(p) ? msPressed
                                                                                 : msSelected);
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            // Only a release over the button closes the bar. A loop that ends in another way
            // leaves close false.
            close = FCloseButtonState == msPressed;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (!self.Alive()) {
        return;
    }
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    // Comes before the bar is hidden, while the caption is still there to be redrawn.
    SetCloseButtonState(msNone);
    if (close && FBar != nullptr) {
        // Bar and manager are kept in locals, so nothing is read from this window after
        // SetVisible. The event fires once the bar is already hidden.
        TqbBar* bar = FBar;
        TqbBarManager* manager = GetBarManager();
        bar->SetVisible(false);
        if (manager != nullptr && manager->OnBarClose) {
            manager->OnBarClose(manager, bar);
        }
    }
}

// ---------------------------------------------------------------------------
// Floating sizing

void TqbBarControl::WMSizing(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    if (GetDockingStyle() != dsNone || FBar == nullptr) {
        return;
    }
    auto* r = reinterpret_cast<RECT*>(m.LParam);
    RECT w{};
    ::GetWindowRect(GetWindowHandle(), &w);
    // The layout works on a copy of the rectangle the user is dragging and gets the present window
    // for comparison. The result is written back through LParam, and that is how the window takes
    // the adjusted size.
    TRect asked = *r;
    PrepareLayout();
    FLayout->FloatingSizing(static_cast<int>(m.WParam), asked, w,
                            TSize{FBar->BarNCSizeX(dsNone), FBar->BarNCSizeY(dsNone)});
    *r = asked;
    m.Result = TRUE;
}

void TqbBarControl::WMGetMinMaxInfo(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    // The limits apply to a floating bar only. The layout's function is called through its class,
    // so no PrepareLayout is needed.
    if (GetDockingStyle() == dsNone) {
        TqbToolbarLayout::FloatingMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(m.LParam));
    }
}

void TqbBarControl::WMWindowPosChanging(TMessage& m) {
    TCustomqbBarControl::Dispatch(m);
    auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
    // A change that neither moves nor sizes the window, such as one of order alone, is left
    // untouched, and so is a docked bar.
    if (GetDockingStyle() != dsNone || pos == nullptr || !HandleAllocated() ||
        ((pos->flags & SWP_NOMOVE) != 0 && (pos->flags & SWP_NOSIZE) != 0)) {
        return;
    }
    RECT w{};
    ::GetWindowRect(GetWindowHandle(), &w);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The work area is chosen by the cursor and not by the window, so a bar dragged to another
    // monitor is fitted to the one under the cursor.
    TqbToolbarLayout::KeepOnScreen(*pos, w, GetWorkArea(cursor));
}
