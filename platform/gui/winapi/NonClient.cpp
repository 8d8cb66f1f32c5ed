// The non-client area: the default client-area calculation, hit testing of
// frame, caption and scroll-bar bands, and the default painting of frame,
// edges, caption and size box; also the allowance a top-level window leaves
// to the desktop's window manager, which draws its caption and frame.

#include "Integration.h"
#include "LayerInternal.h"
#include "Mdi_p.h"
#include "WinControls.h"

#include <algorithm>
#include <utility>

namespace winlayer {

namespace {

// The tests run from the strongest style down, because the styles share bits: WS_CAPTION is
// WS_BORDER plus WS_DLGFRAME, so a captioned window without a sizing frame stops at the dialog
// frame and does not fall through to the thin border. One thickness serves all four sides.
int FrameThickness(DWORD style, DWORD exStyle) {
    if ((style & WS_THICKFRAME) != 0) {
        return GetSystemMetrics(SM_CXFRAME);
    }
    if ((style & WS_DLGFRAME) != 0 || (exStyle & WS_EX_DLGMODALFRAME) != 0) {
        return GetSystemMetrics(SM_CXDLGFRAME);
    }
    if ((style & WS_BORDER) != 0) {
        return GetSystemMetrics(SM_CXBORDER);
    }
    return 0;
}

// The two edges add up when both styles are set, since DrawNonClient nests the static edge inside
// the client edge.
int EdgeThickness(DWORD exStyle) {
    return ((exStyle & WS_EX_CLIENTEDGE) != 0 ? GetSystemMetrics(SM_CXEDGE) : 0) +
           ((exStyle & WS_EX_STATICEDGE) != 0 ? GetSystemMetrics(SM_CXBORDER) : 0);
}

// WS_CAPTION is two bits, so the whole mask is compared; a test for nonzero would take a window
// with just WS_BORDER for a captioned one.
bool HasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

int CaptionHeight(DWORD style, DWORD exStyle) {
    if (!HasCaption(style)) {
        return 0;
    }
    return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) != 0 ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// The clamps keep the result from turning inside out when the bands are larger than the window: a
// 10 wide rectangle from 0, shrunk by 8 on both sides, gives left 8 and right 2, which becomes 8,
// so the width is 0 and not negative.
RECT Shrunk(const RECT& r, int l, int t, int rt, int b) {
    RECT out(r.Left + l, r.Top + t, r.Right - rt, r.Bottom - b);
    out.Right = std::max(out.Right, out.Left);
    out.Bottom = std::max(out.Bottom, out.Top);
    return out;
}

// Where everything lies in a window of these styles, in window coordinates.
struct Layout {
    // Thickness taken off all four sides of the window; 0 for a window without a frame.
    int frame = 0;
    RECT caption; // the caption band, its bottom line included
    RECT menu;    // the menu band, under the caption
    RECT edge;    // the rectangle the client edge is drawn around
    RECT vscroll; // the vertical bar's band
    RECT hscroll; // the horizontal bar's band
    RECT sizeBox; // the square where both bands meet
    RECT client;
    RECT sysMenu, minButton, maxButton, closeButton; // empty when absent
};

// Bands come off from the outside inwards: frame, caption, menu, edges, scroll bars, and what
// remains is the client. With a frame of 4, a caption of 19 and an edge of 2, a 200 x 100 window
// has its caption in rows 4 to 22 and its client at (6, 25) to (194, 94), right and bottom
// excluded. Painting, hit testing and the client calculation share this function, so a change here
// moves them together.
Layout LayoutOf(DWORD style, DWORD exStyle, int width, int height, bool menu = false) {
    Layout l;
    const RECT whole(0, 0, width, height);
    l.frame = FrameThickness(style, exStyle);
    const RECT inFrame = Shrunk(whole, l.frame, l.frame, l.frame, l.frame);
    const int cap = CaptionHeight(style, exStyle);
    // The minimum cuts the caption off at the frame's inner bottom when the window is too low for
    // it.
    l.caption =
        RECT(inFrame.Left, inFrame.Top, inFrame.Right, std::min(inFrame.Bottom, inFrame.Top + cap));
    l.edge = Shrunk(inFrame, 0, l.caption.Height(), 0, 0);
    if (menu) {
        l.menu = RECT(l.edge.Left, l.edge.Top, l.edge.Right,
                      std::min(l.edge.Bottom, l.edge.Top + GetSystemMetrics(SM_CYMENU)));
        l.edge = Shrunk(l.edge, 0, l.menu.Height(), 0, 0);
    }
    const int e = EdgeThickness(exStyle);
    const RECT inner = Shrunk(l.edge, e, e, e, e);
    // The vertical bar's width also serves as the horizontal bar's height.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const bool v = (style & WS_VSCROLL) != 0;
    const bool h = (style & WS_HSCROLL) != 0;
    l.client = Shrunk(inner, 0, 0, v ? bar : 0, h ? bar : 0);
    // The bars take what lies between the client and the inner rectangle, not a fixed width. If
    // the inner rectangle is 10 wide and the bar metric 16, the client shrinks to width 0 and the
    // bar gets the 10 that exist.
    if (v) {
        l.vscroll = RECT(l.client.Right, inner.Top, inner.Right, l.client.Bottom);
    }
    if (h) {
        l.hscroll = RECT(inner.Left, l.client.Bottom, l.client.Right, inner.Bottom);
    }
    if (v && h) {
        l.sizeBox = RECT(l.client.Right, l.client.Bottom, inner.Right, inner.Bottom);
    }
    if (cap > 0 && (style & WS_SYSMENU) != 0) {
        // Buttons of the caption height less its line and a margin, close
        // button apart at the right, maximise and minimise beside it.
        const int bh = std::max(0, cap - 5 * GetSystemMetrics(SM_CXBORDER));
        const int bw = bh + 2 * GetSystemMetrics(SM_CXBORDER);
        const int gap = 2 * GetSystemMetrics(SM_CXBORDER);
        const int top = l.caption.Top + gap;
        int right = l.caption.Right - gap;
        l.closeButton = RECT(right - bw, top, right, top + bh);
        const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
        // Either box style makes room for both buttons; DrawCaption greys the one whose style is
        // missing. Tool windows get just the close button.
        if (!tool && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0) {
            right = l.closeButton.Left - gap;
            l.maxButton = RECT(right - bw, top, right, top + bh);
            l.minButton = RECT(l.maxButton.Left - bw, top, l.maxButton.Left, top + bh);
        }
        if (!tool) {
            // A caption of 19 with a border of 1 leaves a 16 x 16 square for the icon.
            const int icon = cap - 3 * GetSystemMetrics(SM_CXBORDER);
            const int line = GetSystemMetrics(SM_CYBORDER);
            l.sysMenu = RECT(l.caption.Left + gap, l.caption.Top + line,
                             l.caption.Left + gap + icon, l.caption.Top + line + icon);
        }
    }
    return l;
}

// Takes only the size from the window's rectangle, never its position, so the bands come out in
// window coordinates.
Layout LayoutOf(const WindowRecord& w) {
    return LayoutOf(w.style, w.exStyle, w.rect.Width(), w.rect.Height(), HasMenuBand(w));
}

// Expects p in window coordinates. The tests go from the general to the particular: outside,
// client, frame, then the bands, and the first match decides.
LRESULT HitTest(const WindowRecord& w, POINT p) {
    const int width = w.rect.Width();
    const int height = w.rect.Height();
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) {
        return HTNOWHERE;
    }
    if (w.windowRgn != nullptr && !PtInRegion(w.windowRgn, p.x, p.y)) {
        return HTNOWHERE;
    }
    // The stored client rectangle is asked, not the layout's, because a window procedure may have
    // chosen another one in WM_NCCALCSIZE; where it covers a default band, the client wins.
    if (w.client.Contains(p)) {
        return HTCLIENT;
    }
    const Layout l = LayoutOf(w);
    const int f = l.frame;
    const bool inFrame = p.x < f || p.y < f || p.x >= width - f || p.y >= height - f;
    if (inFrame) {
        // Without a sizing frame the whole frame answers HTBORDER, so no resize direction is
        // reported.
        if ((w.style & WS_THICKFRAME) == 0) {
            return HTBORDER;
        }
        // Corners reach along the edges as far as a caption button is high.
        const int corner = GetSystemMetrics(SM_CYCAPTION);
        const bool left = p.x < corner;
        const bool right = p.x >= width - corner;
        const bool top = p.y < corner;
        const bool bottom = p.y >= height - corner;
        // With a frame of 4 and a corner reach of 19, the point (2, 10) lies on the left side but
        // within the top 19 rows and so gives HTTOPLEFT, as (10, 2) does; (100, 2) in a window 200
        // wide gives HTTOP. Top and left are tested first and win where the corners of a tiny
        // window overlap.
        if (p.y < f || (top && (p.x < f || p.x >= width - f))) {
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        }
        if (p.y >= height - f || (bottom && (p.x < f || p.x >= width - f))) {
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        }
        return p.x < f ? HTLEFT : HTRIGHT;
    }
    // The buttons lie inside the caption, so they are asked first.
    const std::pair<RECT, LRESULT> zones[] = {
        {l.closeButton, HTCLOSE}, {l.maxButton, HTMAXBUTTON}, {l.minButton, HTMINBUTTON},
        {l.sysMenu, HTSYSMENU},   {l.caption, HTCAPTION},     {l.menu, HTMENU},
        {l.sizeBox, HTGROWBOX},   {l.vscroll, HTVSCROLL},     {l.hscroll, HTHSCROLL}};
    for (const auto& [zone, code] : zones) {
        if (zone.Contains(p)) {
            return code;
        }
    }
    // The client edge is a border; any other band is one the window's own
    // WM_NCCALCSIZE reserved (a toolbar's grip or caption), which the
    // default procedure knows nothing of.
    const int e = EdgeThickness(w.exStyle);
    if (e > 0 && l.edge.Contains(p) && !Shrunk(l.edge, e, e, e, e).Contains(p)) {
        return HTBORDER;
    }
    return HTNOWHERE;
}

// Skipping empty rectangles lets callers pass bands that are absent. The brush belongs to the
// system and must not be deleted.
void FillWith(HDC dc, const RECT& r, int colour) {
    if (!r.IsEmpty()) {
        FillRect(dc, &r, GetSysColorBrush(colour));
    }
}

// A band `thickness` wide inside r.
void FillBand(HDC dc, const RECT& r, int thickness, int colour) {
    // Draws one-pixel rings from the outside in. A thickness of zero or less draws nothing, which
    // covers a frame that its edge lines already fill.
    for (int i = 0; i < thickness; ++i) {
        const RECT ring = Shrunk(r, i, i, i, i);
        if (!ring.IsEmpty()) {
            FrameRect(dc, &ring, GetSysColorBrush(colour));
        }
    }
}

void DrawCaption(WindowRecord& w, HDC dc, const Layout& l) {
    // A top-level window's caption is the window manager's and lies outside
    // its surface: nothing of it would show, and its title alone would make
    // the toolkit load its whole font database at the first activation.
    if (l.caption.IsEmpty() || !RectVisible(dc, &l.caption)) {
        return;
    }
    // The activation state comes from the record, so WM_NCACTIVATE has to store it before it asks
    // for a repaint.
    const bool active = w.captionActive;
    const int line = GetSystemMetrics(SM_CYBORDER);
    // The last line of the caption is kept out of the coloured band and filled in the button face
    // colour, as a separator.
    RECT band = l.caption;
    band.Bottom -= line;
    FillWith(dc, band, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    FillWith(dc, RECT(l.caption.Left, band.Bottom, l.caption.Right, l.caption.Bottom),
             COLOR_BTNFACE);
    // The title, in bold, between the icon place and the buttons.
    RECT text = band;
    // The title starts after the icon square if there is one. At the right it stops at the
    // leftmost button: the minimise button when present, else the close button, else the end of
    // the band.
    text.Left = l.sysMenu.IsEmpty() ? band.Left + 2 * line : l.sysMenu.Right + 2 * line;
    if (!l.minButton.IsEmpty()) {
        text.Right = l.minButton.Left;
    } else if (!l.closeButton.IsEmpty()) {
        text.Right = l.closeButton.Left;
    }
    if (!w.text.empty() && !text.IsEmpty()) {
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        // A negative height asks for a character height rather than a cell height. Eight points at
        // 96 dpi give 8 * 96 / 72, rounded to 11 pixels.
        HFONT font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0,
                                 "MS Sans Serif");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        // Centres the line by the real font height: a 13 pixel font in an 18 pixel band starts 2
        // pixels down. ETO_CLIPPED then cuts a long title at the text rectangle.
        const int y = band.Top + (band.Height() - tm.tmHeight) / 2;
        ExtTextOutA(dc, text.Left, y, ETO_CLIPPED, &text, w.text.c_str(),
                    static_cast<UINT>(w.text.size()), nullptr);
        // The old font goes back first, because GDI does not delete an object that is still
        // selected into a device context.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // A disabled window shows its caption buttons greyed, whatever box styles it has.
    const UINT inactive = (w.style & WS_DISABLED) != 0 ? DFCS_INACTIVE : 0;
    if (!l.closeButton.IsEmpty()) {
        RECT r = l.closeButton;
        DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | inactive);
    }
    if (!l.maxButton.IsEmpty()) {
        RECT r = l.maxButton;
        const UINT kind = (w.style & WS_MAXIMIZE) != 0 ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX;
        DrawFrameControl(dc, &r, DFC_CAPTION,
                         kind | ((w.style & WS_MAXIMIZEBOX) == 0 ? DFCS_INACTIVE : inactive));
    }
    if (!l.minButton.IsEmpty()) {
        RECT r = l.minButton;
        const UINT kind = (w.style & WS_MINIMIZE) != 0 ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN;
        DrawFrameControl(dc, &r, DFC_CAPTION,
                         kind | ((w.style & WS_MINIMIZEBOX) == 0 ? DFCS_INACTIVE : inactive));
    }
}

// Each line of a frame or edge is as thick as the border metric, so the
// drawing fills the bands the layout takes off at every device scale.
void DrawLines(HDC dc, RECT& r, UINT outer, UINT inner) {
    // BF_ADJUST shrinks r after each line, so the caller gets back the rectangle inside the lines
    // just drawn. With a border metric of 2 and both edges given, four calls leave r smaller by 4
    // on each side. An inner value of 0 means there is no second edge.
    const int line = GetSystemMetrics(SM_CXBORDER);
    for (int i = 0; i < line; ++i) {
        DrawEdge(dc, &r, outer, BF_RECT | BF_ADJUST);
    }
    for (int i = 0; i < line && inner != 0; ++i) {
        DrawEdge(dc, &r, inner, BF_RECT | BF_ADJUST);
    }
}

// Paints from the outside in, following the same layout as hit testing. A null region or the value
// 1 stands for the whole frame; otherwise painting is limited to the given region.
void DrawNonClient(WindowRecord& w, HRGN screenRegion) {
    const HWND hwnd = w.handle;
    HDC dc = nullptr;
    if (screenRegion != nullptr && reinterpret_cast<uintptr_t>(screenRegion) != 1) {
        // The region comes in screen coordinates.
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(clip, screenRegion, nullptr, RGN_COPY);
        const POINT o = WindowScreenOrigin(w);
        OffsetRgn(clip, -o.x, -o.y);
        // By the GetDCEx contract the region passes to the system with DCX_INTERSECTRGN, which is
        // why it is not deleted here.
        dc = GetDCEx(hwnd, clip, DCX_WINDOW | DCX_CLIPSIBLINGS | DCX_INTERSECTRGN);
    } else {
        dc = GetWindowDC(hwnd);
    }
    if (dc == nullptr) {
        return;
    }
    const Layout l = LayoutOf(w);
    // Keeps the painting below off the client area, which matters when a window's own client
    // rectangle reaches into a default band.
    ExcludeClipRect(dc, w.client.Left, w.client.Top, w.client.Right, w.client.Bottom);
    const RECT whole(0, 0, w.rect.Width(), w.rect.Height());
    // The choice goes by thickness, not by style: a frame as thin as the border metric has no room
    // for raised edges and is drawn as a flat line.
    if (l.frame == GetSystemMetrics(SM_CXBORDER)) {
        RECT r = whole;
        for (int i = 0; i < l.frame; ++i) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            r = Shrunk(r, 1, 1, 1, 1);
        }
    } else if (l.frame > 0) {
        RECT r = whole;
        DrawLines(dc, r, BDR_RAISEDOUTER, BDR_RAISEDINNER);
        const bool active = w.captionActive;
        // DrawLines has already taken two border lines off r, so just the rest of the frame is
        // filled: 2 pixels for a frame of 4 and a border of 1.
        FillBand(dc, r, l.frame - 2 * GetSystemMetrics(SM_CXBORDER),
                 (w.style & WS_THICKFRAME) != 0
                     ? (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                     : COLOR_BTNFACE);
    }
    DrawCaption(w, dc, l);
    // The bar's widget covers the band on the screen.
    FillWith(dc, l.menu, COLOR_MENU);
    // These buttons must follow the menu fill, which would otherwise paint over them.
    if (!l.menu.IsEmpty()) {
        ClassLibrary().DrawMdiBandButtons(hwnd, dc);
    }
    if ((w.exStyle & WS_EX_CLIENTEDGE) != 0) {
        RECT r = l.edge;
        DrawLines(dc, r, BDR_SUNKENOUTER, BDR_SUNKENINNER);
        // r has been shrunk by the client edge at this point, so the static edge lands directly
        // inside it, in the space EdgeThickness added for it.
        if ((w.exStyle & WS_EX_STATICEDGE) != 0) {
            DrawLines(dc, r, BDR_SUNKENOUTER, 0);
        }
    } else if ((w.exStyle & WS_EX_STATICEDGE) != 0) {
        RECT r = l.edge;
        DrawLines(dc, r, BDR_SUNKENOUTER, 0);
    }
    // The window's scroll bars lie over their bands.
    FillWith(dc, l.vscroll, COLOR_SCROLLBAR);
    FillWith(dc, l.hscroll, COLOR_SCROLLBAR);
    if (!l.sizeBox.IsEmpty()) {
        FillWith(dc, l.sizeBox, COLOR_BTNFACE);
        // The grip is drawn just for windows with a sizing frame; others get a plain square.
        if ((w.style & WS_THICKFRAME) != 0) {
            RECT r = l.sizeBox;
            DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        }
    }
    ReleaseDC(hwnd, dc);
}

// Compares the real client with the whole window, so scroll bars and space reserved by the
// window's own procedure count as well as a frame.
bool HasFrame(const WindowRecord& w) {
    return !(w.client == RECT(0, 0, w.rect.Width(), w.rect.Height()));
}

} // namespace

// The band follows from the styles, not from the stored client, and is empty when the window lacks
// the matching scroll-bar style. Any value other than SB_VERT selects the horizontal bar.
RECT ScrollBarBand(const WindowRecord& w, int bar) {
    const Layout l = LayoutOf(w);
    return bar == SB_VERT ? l.vscroll : l.hscroll;
}

// The result holds four margins, not a rectangle: a frame of 4 and a caption of 19 give (4, 23, 4,
// 4). The menu flag is ignored for child windows, which cannot carry a menu bar.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu) {
    // Laid out on a window large enough for every band.
    const int big = 10000;
    const Layout l = LayoutOf(style, exStyle, big, big, menu && (style & WS_CHILD) == 0);
    return RECT(l.client.Left, l.client.Top, big - l.client.Right, big - l.client.Bottom);
}

RECT MenuBandRect(const WindowRecord& w) {
    return LayoutOf(w).menu;
}

// A top-level window counts as decorated unless it is a popup without a full caption; an
// overlapped window counts even without caption bits.
bool Decorated(const WindowRecord& w) {
    if (w.parent != nullptr || (w.style & WS_CHILD) != 0) {
        return false;
    }
    return HasCaption(w.style) || (w.style & WS_POPUP) == 0;
}

// Four margins again, here for frame and caption alone; menu, edges and scroll bars are left out.
RECT DecorationInsets(const WindowRecord& w) {
    if (!Decorated(w)) {
        return RECT();
    }
    const int f = FrameThickness(w.style, w.exStyle);
    return RECT(f, f + CaptionHeight(w.style, w.exStyle), f, f);
}

// Asks the window procedure for the client area and stores it relative to the window's corner.
// With params the message takes its TRUE form and the procedure's answer is returned; the caller
// must have filled the other fields. Without them a bare rectangle is sent and the result is 0.
LRESULT RecalcClient(HWND hwnd, const RECT& rect, NCCALCSIZE_PARAMS* params) {
    RECT result = rect;
    LRESULT answer = 0;
    if (params != nullptr) {
        params->rgrc[0] = rect;
        answer = SendMessageA(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(params));
        result = params->rgrc[0];
    } else {
        SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&result));
    }
    // The record is looked up after the message, since the procedure may have destroyed the
    // window; a pointer fetched earlier could dangle.
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    // A procedure may answer anything; the client area stays inside the window.
    RECT c(result.Left - rect.Left, result.Top - rect.Top, result.Right - rect.Left,
           result.Bottom - rect.Top);
    // Left and top come first because they are the lower bounds for right and bottom. In a window
    // 100 wide, an answer of 120 to 90 becomes 100 to 100, an empty client. std::clamp needs
    // ordered bounds, so rect must not have a negative width or height.
    c.Left = std::clamp(c.Left, 0, rect.Width());
    c.Top = std::clamp(c.Top, 0, rect.Height());
    c.Right = std::clamp(c.Right, c.Left, rect.Width());
    c.Bottom = std::clamp(c.Bottom, c.Top, rect.Height());
    w->client = c;
    return answer;
}

LRESULT DefNonClient(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCALCSIZE: {
        // A nonzero wParam means lParam points to the parameter structure, whose first rectangle
        // is the proposed window; otherwise it points to that rectangle itself.
        RECT* r = wParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                              : reinterpret_cast<RECT*>(lParam);
        if (r == nullptr) {
            return 0;
        }
        // The layout uses the size of the proposed rectangle, which can differ from the one in the
        // record. It starts at (0, 0), so the proposed corner is added back to return the client
        // in the coordinates that came in.
        const Layout l = LayoutOf(w.style, w.exStyle, r->Width(), r->Height(), HasMenuBand(w));
        *r = RECT(r->Left + l.client.Left, r->Top + l.client.Top, r->Left + l.client.Right,
                  r->Top + l.client.Bottom);
        return 0;
    }
    case WM_NCHITTEST: {
        // The message carries screen coordinates. The signed macros matter, as positions left of
        // or above the primary monitor are negative.
        const POINT o = WindowScreenOrigin(w);
        return HitTest(w, POINT{GET_X_LPARAM(lParam) - o.x, GET_Y_LPARAM(lParam) - o.y});
    }
    case WM_NCPAINT:
        if (HasFrame(w) && IsVisibleChain(w)) {
            DrawNonClient(w, reinterpret_cast<HRGN>(wParam));
        }
        return 0;
    case WM_NCACTIVATE: {
        const bool active = wParam != 0;
        // Repaints on a real change and just for captioned windows. Calling DefWindowProcA
        // directly paints the default frame without passing through the window's own WM_NCPAINT
        // handler.
        if (w.captionActive != active) {
            w.captionActive = active;
            if (HasCaption(w.style)) {
                DefWindowProcA(w.handle, WM_NCPAINT, 1, 0);
            }
        }
        // TRUE lets the activation change go ahead.
        return TRUE;
    }
    default:
        return 0;
    }
}

// Takes the rectangles from the same layout as HitTest, so a button that was hit is the one found
// here. Other codes and absent buttons give an empty rectangle.
RECT CaptionButtonRect(const WindowRecord& w, LRESULT hit) {
    const Layout l = LayoutOf(w);
    switch (hit) {
    case HTMINBUTTON:
        return l.minButton;
    case HTMAXBUTTON:
        return l.maxButton;
    case HTCLOSE:
        return l.closeButton;
    default:
        return RECT();
    }
}

void DrawCaptionButton(WindowRecord& w, LRESULT hit, bool pushed) {
    RECT r = CaptionButtonRect(w, hit);
    if (r.IsEmpty() || !IsVisibleChain(w)) {
        return;
    }
    // Other hit codes have already left through the empty rectangle, so the default here stands
    // for HTCLOSE.
    UINT kind = DFCS_CAPTIONCLOSE;
    if (hit == HTMAXBUTTON) {
        kind = (w.style & WS_MAXIMIZE) != 0 ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX;
    } else if (hit == HTMINBUTTON) {
        kind = (w.style & WS_MINIMIZE) != 0 ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN;
    }
    HDC dc = GetWindowDC(w.handle);
    if (dc == nullptr) {
        return;
    }
    DrawFrameControl(dc, &r, DFC_CAPTION, kind | (pushed ? DFCS_PUSHED : 0));
    ReleaseDC(w.handle, dc);
}

void PaintFrameIfDirty(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || !w->frameDirty) {
        return;
    }
    // The flag stays set when the window cannot be painted yet, so a later call still does the
    // work.
    if (!HasFrame(*w) || !IsVisibleChain(*w)) {
        return;
    }
    // Cleared before sending: a handler that dirties the frame again is not overruled, and w is
    // not touched after a message that may destroy the window.
    w->frameDirty = false;
    SendMessageA(hwnd, WM_NCPAINT, 1, 0);
}

} // namespace winlayer

using namespace winlayer;

// Grows a client rectangle into a window rectangle, the reverse of the default WM_NCCALCSIZE. With
// margins (4, 23, 4, 4), the client (0, 0, 300, 200) becomes (-4, -23, 304, 204).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    RequireUIThread("AdjustWindowRectEx");
    if (rect == nullptr) {
        return FALSE;
    }
    const RECT in = NonClientInsets(style, exStyle, menu != FALSE);
    *rect = RECT(rect->Left - in.Left, rect->Top - in.Top, rect->Right + in.Right,
                 rect->Bottom + in.Bottom);
    return TRUE;
}
