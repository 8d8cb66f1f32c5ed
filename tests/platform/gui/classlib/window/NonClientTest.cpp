#include "WindowTestSupport.h"

#include <algorithm>
#include <ostream>
#include <vector>

using namespace wintest;

namespace {

using NonClient = LayerFixture;

constexpr COLORREF kRed = RGB(255, 0, 0);

// A parent for framed children: a plain pop-up, so nothing of the window
// manager's allowance is involved.
HWND Desk(int w = 300, int h = 200) {
    return Top(0, 0, w, h, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
}

HWND Framed(HWND parent, DWORD style, DWORD exStyle, int x, int y, int w, int h) {
    return CreateWindowExA(exStyle, TestClass(), "", WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                           parent, nullptr, nullptr, nullptr);
}

RECT ClientInWindow(HWND h) {
    RECT wr{};
    GetWindowRect(h, &wr);
    POINT o{0, 0};
    ClientToScreen(h, &o);
    RECT cr{};
    GetClientRect(h, &cr);
    return RECT(o.x - wr.Left, o.y - wr.Top, o.x - wr.Left + cr.Right, o.y - wr.Top + cr.Bottom);
}

// Device pixels to a one-pixel line: the frame, edge, caption and bar
// metrics are whole multiples of it, so a layout drawn in lines holds at
// every scale.
int Px(int lines) {
    return lines * GetSystemMetrics(SM_CXBORDER);
}

LRESULT HitAt(HWND h, int x, int y) {
    RECT wr{};
    GetWindowRect(h, &wr);
    return SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.Left + x, wr.Top + y));
}

struct InsetCase {
    const char* name;
    DWORD style;
    DWORD exStyle;
    RECT insets; // left, top, right, bottom taken off a 200 x 150 window, in lines
};

void PrintTo(const InsetCase& row, std::ostream* os) {
    *os << row.name;
}

class NonClientInsets : public LayerFixture, public ::testing::WithParamInterface<InsetCase> {};

TEST_P(NonClientInsets, DefaultCalculationTakesOffFrameEdgesCaptionAndBars) {
    const InsetCase& c = GetParam();
    HWND parent = Desk();
    HWND h = Framed(parent, c.style, c.exStyle, 10, 10, 200, 150);
    ASSERT_NE(h, nullptr);
    const RECT in = ClientInWindow(h);
    EXPECT_EQ(in, RECT(Px(c.insets.Left), Px(c.insets.Top), 200 - Px(c.insets.Right),
                       150 - Px(c.insets.Bottom)));
    // AdjustWindowRectEx is the same calculation run backwards.
    RECT grown(0, 0, in.Width(), in.Height());
    AdjustWindowRectEx(&grown, WS_CHILD | c.style, FALSE, c.exStyle);
    EXPECT_EQ(grown.Width(), 200);
    EXPECT_EQ(grown.Height(), 150);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NonClientInsets,
    ::testing::Values(
        InsetCase{"NoFrame", 0, 0, RECT(0, 0, 0, 0)},
        InsetCase{"Border", WS_BORDER, 0, RECT(1, 1, 1, 1)},
        InsetCase{"DialogFrame", WS_DLGFRAME, 0, RECT(3, 3, 3, 3)},
        InsetCase{"ModalFrameExStyle", 0, WS_EX_DLGMODALFRAME, RECT(3, 3, 3, 3)},
        InsetCase{"ThickFrameWinsOverBorder", WS_THICKFRAME | WS_BORDER, 0, RECT(4, 4, 4, 4)},
        InsetCase{"ClientEdge", 0, WS_EX_CLIENTEDGE, RECT(2, 2, 2, 2)},
        InsetCase{"StaticEdge", 0, WS_EX_STATICEDGE, RECT(1, 1, 1, 1)},
        InsetCase{"BorderAndClientEdge", WS_BORDER, WS_EX_CLIENTEDGE, RECT(3, 3, 3, 3)},
        InsetCase{"Caption", WS_CAPTION, 0, RECT(3, 22, 3, 3)},
        InsetCase{"ToolCaption", WS_CAPTION, WS_EX_TOOLWINDOW, RECT(3, 19, 3, 3)},
        InsetCase{"SizableCaption", WS_CAPTION | WS_THICKFRAME, 0, RECT(4, 23, 4, 4)},
        InsetCase{"VerticalBar", WS_VSCROLL, 0, RECT(0, 0, 16, 0)},
        InsetCase{"HorizontalBar", WS_HSCROLL, 0, RECT(0, 0, 0, 16)},
        InsetCase{"EverythingAtOnce", WS_CAPTION | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL,
                  WS_EX_CLIENTEDGE, RECT(6, 25, 22, 22)}),
    [](const ::testing::TestParamInfo<InsetCase>& info) { return std::string(info.param.name); });

TEST_F(NonClient, ThickFrameChildKeepsItsClientSizeAndAnswersHitCodes) {
    // The fixture of the skeleton's line "nc 108,58 4,4 13 1 11".
    HWND parent = Desk(Px(300), Px(200));
    const int cw = Px(100);
    const int ch = Px(50);
    RECT r(0, 0, cw, ch);
    AdjustWindowRectEx(&r, WS_CHILD | WS_THICKFRAME, FALSE, 0);
    HWND h = Framed(parent, WS_THICKFRAME, 0, Px(150), Px(120), r.Width(), r.Height());
    RECT wr{};
    GetWindowRect(h, &wr);
    RECT cr{};
    GetClientRect(h, &cr);
    const int f = GetSystemMetrics(SM_CXFRAME);
    const int ww = cw + 2 * f;
    const int wh = ch + 2 * f;
    EXPECT_EQ(wr.Width(), ww);
    EXPECT_EQ(wr.Height(), wh);
    EXPECT_EQ(cr, RECT(0, 0, cw, ch));
    EXPECT_EQ(ClientInWindow(h).TopLeft(), POINT(f, f));
    EXPECT_EQ(HitAt(h, 1, 1), HTTOPLEFT);
    EXPECT_EQ(HitAt(h, ww / 2, wh / 2), HTCLIENT);
    EXPECT_EQ(HitAt(h, ww - f, Px(30)), HTRIGHT);
    EXPECT_EQ(HitAt(h, ww, Px(30)), HTNOWHERE);
    // Corner zones reach a caption's height along each edge.
    const int corner = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(HitAt(h, corner - 1, 1), HTTOPLEFT);
    EXPECT_EQ(HitAt(h, corner, 1), HTTOP);
    EXPECT_EQ(HitAt(h, 1, corner - 1), HTTOPLEFT);
    EXPECT_EQ(HitAt(h, 1, corner), HTLEFT);
    EXPECT_EQ(HitAt(h, ww - 1, wh - 1), HTBOTTOMRIGHT);
    EXPECT_EQ(HitAt(h, 0, wh - 1), HTBOTTOMLEFT);
    EXPECT_EQ(HitAt(h, ww - 1, 0), HTTOPRIGHT);
    EXPECT_EQ(HitAt(h, ww / 2, wh - 1), HTBOTTOM);
    // WM_MOVE and WM_SIZE speak of the client area.
    LPARAM size = 0;
    LPARAM move = 0;
    Handlers()[h] = [&](HWND hw, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SIZE) {
            size = l;
        } else if (m == WM_MOVE) {
            move = l;
        }
        return DefWindowProcA(hw, m, w, l);
    };
    SetWindowPos(h, nullptr, 140, 110, ww + 10, wh + 10, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(size, MAKELPARAM(cw + 10, ch + 10));
    EXPECT_EQ(move, MAKELPARAM(140 + f, 110 + f));
}

TEST_F(NonClient, CaptionButtonsBarsAndBordersHaveTheirCodes) {
    // Sizes in lines: at scale 1 the caption band is y 4..22, the client
    // edge starts at y 23 and the bars are 16 wide inside it.
    HWND parent = Desk(Px(400), Px(300));
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME |
                        WS_VSCROLL | WS_HSCROLL;
    HWND h = Framed(parent, style, WS_EX_CLIENTEDGE, Px(10), Px(10), Px(300), Px(200));
    EXPECT_EQ(HitAt(h, Px(100), Px(10)), HTCAPTION);
    EXPECT_EQ(HitAt(h, Px(8), Px(10)), HTSYSMENU);
    EXPECT_EQ(HitAt(h, Px(300 - 4 - 2 - 8), Px(10)), HTCLOSE);
    EXPECT_EQ(HitAt(h, Px(300 - 4 - 2 - 16 - 2 - 8), Px(10)), HTMAXBUTTON);
    EXPECT_EQ(HitAt(h, Px(300 - 4 - 2 - 16 - 2 - 16 - 8), Px(10)), HTMINBUTTON);
    EXPECT_EQ(HitAt(h, Px(300 - 6 - 8), Px(100)), HTVSCROLL);
    EXPECT_EQ(HitAt(h, Px(100), Px(200 - 6 - 8)), HTHSCROLL);
    EXPECT_EQ(HitAt(h, Px(300 - 6 - 8), Px(200 - 6 - 8)), HTGROWBOX);
    EXPECT_EQ(HitAt(h, Px(5), Px(100)), HTBORDER); // the client edge
    EXPECT_EQ(HitAt(h, Px(100), Px(100)), HTCLIENT);

    // A tool window's caption has only the close button.
    HWND tool =
        Framed(parent, WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, Px(10), Px(220), Px(200), Px(60));
    EXPECT_EQ(HitAt(tool, Px(8), Px(8)), HTCAPTION);
    EXPECT_EQ(HitAt(tool, Px(200 - 3 - 2 - 6), Px(8)), HTCLOSE);
    // A dialog frame does not size.
    HWND dialog = Framed(parent, WS_DLGFRAME, 0, Px(320), Px(220), Px(60), Px(60));
    EXPECT_EQ(HitAt(dialog, 1, 1), HTBORDER);
}

TEST_F(NonClient, ProcedureThatEnlargesTheFrameLaysChildrenInsideIt) {
    HWND parent = Desk();
    HWND group = Framed(parent, WS_CLIPCHILDREN, 0, 20, 20, 120, 80);
    Handlers()[group] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        const LRESULT r = DefWindowProcA(h, m, w, l);
        if (m == WM_NCCALCSIZE) {
            RECT* rc = w != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0]
                              : reinterpret_cast<RECT*>(l);
            rc->Left += 10;
            rc->Top += 15;
            rc->Right -= 10;
            rc->Bottom -= 5;
        }
        return r;
    };
    SetWindowPos(group, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT cr{};
    GetClientRect(group, &cr);
    EXPECT_EQ(cr, RECT(0, 0, 100, 60));
    HWND child = Child(group, 0, 0, 20, 20);
    Handlers()[child] = Painter(kRed);
    LayerTest::Pump();
    // The child sits at the client origin, inside the enlarged frame.
    RECT childRect{};
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.TopLeft(), POINT(30, 35));
    const CapturedImage frame = LayerTest::CaptureFrame(group);
    EXPECT_EQ(frame.At(10, 15), kRed);
    EXPECT_NE(frame.At(9, 15), kRed);
    EXPECT_NE(frame.At(10, 14), kRed);
    EXPECT_EQ(LayerTest::Capture(parent).At(30, 35), kRed);
    EXPECT_EQ(WindowFromPoint(POINT(31, 36)), child);
    EXPECT_EQ(WindowFromPoint(POINT(25, 25)), group);
    // The band is not client area, nor a zone the default procedure knows:
    // a press there is a non-client one at no zone.
    EXPECT_EQ(HitAt(group, 5, 5), HTNOWHERE);
}

// A sizing frame around a band of the window's own (a floating toolbar's
// caption above its client area, a docked one's grip beside it): the frame
// answers its edges, the band no zone, the client edge stays a border.
TEST_F(NonClient, BandOfTheWindowsOwnAnswersNoZone) {
    HWND parent = Desk(Px(300), Px(200));
    const auto reserving = [](int left, int top) {
        return [left, top](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            const LRESULT r = DefWindowProcA(h, m, w, l);
            if (m == WM_NCCALCSIZE) {
                RECT* rc = w != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0]
                                  : reinterpret_cast<RECT*>(l);
                rc->Left += left;
                rc->Top += top;
            }
            return r;
        };
    };
    const struct {
        const char* name;
        DWORD style;
        DWORD exStyle;
        int left, top; // the band, in lines
        POINT band, frame, client, edge;
        LRESULT frameCode;
    } cases[] = {
        {"floating caption", WS_BORDER | WS_THICKFRAME | WS_SYSMENU, 0, 0, 15,
         POINT(Px(50), Px(10)), POINT(Px(50), Px(1)), POINT(Px(50), Px(30)), POINT(-1, -1), HTTOP},
        {"docked grip", 0, 0, 9, 0, POINT(Px(4), Px(20)), POINT(-1, -1), POINT(Px(20), Px(20)),
         POINT(-1, -1), 0},
        {"grip inside a client edge", 0, WS_EX_CLIENTEDGE, 9, 0, POINT(Px(6), Px(20)),
         POINT(-1, -1), POINT(Px(20), Px(20)), POINT(Px(1), Px(20)), 0},
    };
    int x = Px(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = Framed(parent, c.style, c.exStyle, x, Px(10), Px(90), Px(60));
        x += Px(95);
        Handlers()[h] = reserving(Px(c.left), Px(c.top));
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        EXPECT_EQ(HitAt(h, c.band.x, c.band.y), HTNOWHERE);
        EXPECT_EQ(HitAt(h, c.client.x, c.client.y), HTCLIENT);
        if (c.frame.x >= 0) {
            EXPECT_EQ(HitAt(h, c.frame.x, c.frame.y), c.frameCode);
        }
        if (c.edge.x >= 0) {
            EXPECT_EQ(HitAt(h, c.edge.x, c.edge.y), HTBORDER);
        }
    }
}

TEST_F(NonClient, FrameChangedRecomputesAndRepaintsTheFrame) {
    HWND parent = Desk();
    HWND h = Framed(parent, 0, 0, 10, 10, 100, 60);
    LayerTest::Pump();
    RECT cr{};
    GetClientRect(h, &cr);
    EXPECT_EQ(cr, RECT(0, 0, 100, 60));
    SetWindowLongPtrA(h, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    LayerTest::StartTrace({h});
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    const std::vector<UINT> seen = LayerTest::TracedNumbers();
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_NCCALCSIZE), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_NCPAINT), seen.end());
    GetClientRect(h, &cr);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    EXPECT_EQ(cr, RECT(0, 0, 100 - 2 * edge, 60 - 2 * edge));
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::CaptureFrame(h).At(0, 0), GetSysColor(COLOR_BTNSHADOW));

    // RedrawWindow(RDW_FRAME) paints the frame again: at once with
    // RDW_UPDATENOW, else through BeginPaint before the erase.
    LayerTest::ClearTrace();
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(LayerTest::TracedNumbers().front(), WM_NCPAINT);
    LayerTest::ClearTrace();
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
    LayerTest::Pump();
    const std::vector<UINT> paint = LayerTest::TracedNumbers();
    const auto nc = std::find(paint.begin(), paint.end(), WM_NCPAINT);
    const auto erase = std::find(paint.begin(), paint.end(), WM_ERASEBKGND);
    ASSERT_NE(nc, paint.end());
    ASSERT_NE(erase, paint.end());
    EXPECT_LT(nc - paint.begin(), erase - paint.begin());
    LayerTest::StopTrace();
}

TEST_F(NonClient, BorderAndClientEdgePixels) {
    HWND parent = Desk();
    HWND bordered = Framed(parent, WS_BORDER, 0, 10, 10, 40, 30);
    HWND edged = Framed(parent, 0, WS_EX_CLIENTEDGE, 60, 10, 40, 30);
    HWND stat = Framed(parent, 0, WS_EX_STATICEDGE, 110, 10, 40, 30);
    LayerTest::Pump();
    // Each line of a border or edge is a border metric thick: the frame
    // fills the band the client calculation takes off, at every scale.
    const int line = GetSystemMetrics(SM_CXBORDER);
    const int in = line - 1; // the innermost pixel of the outer line
    const CapturedImage b = LayerTest::CaptureFrame(bordered);
    EXPECT_EQ(b.At(0, 0), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(b.At(in, in), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(b.At(39, 29), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(b.At(20, 0), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_NE(b.At(line, line), GetSysColor(COLOR_WINDOWFRAME));

    const CapturedImage e = LayerTest::CaptureFrame(edged);
    EXPECT_EQ(e.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(e.At(in, in), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(e.At(line, line), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(e.At(line + in, line + in), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(e.At(39, 29), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(e.At(39 - in, 29 - in), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(e.At(39 - line, 29 - line), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(e.At(39 - line - in, 29 - line - in), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(e.At(20, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(e.At(20, 29), GetSysColor(COLOR_BTNHIGHLIGHT));

    const CapturedImage s = LayerTest::CaptureFrame(stat);
    EXPECT_EQ(s.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.At(in, in), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.At(39, 29), GetSysColor(COLOR_BTNHIGHLIGHT));

    // The client area is the window's to paint; the frame is not touched
    // by a client context.
    HDC dc = GetDC(edged);
    RECT all(-5, -5, 100, 100);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(edged, dc);
    const CapturedImage after = LayerTest::CaptureFrame(edged);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    EXPECT_EQ(after.At(edge, edge), kRed);
    EXPECT_EQ(after.At(edge - 1, edge - 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(after.At(39 - edge, 29 - edge), kRed);
    EXPECT_EQ(after.At(40 - edge, 30 - edge), GetSysColor(COLOR_3DLIGHT));
}

TEST_F(NonClient, ActivationRepaintsTheCaptionInItsColours) {
    HWND parent = Desk();
    HWND h = Framed(parent, WS_CAPTION | WS_SYSMENU, 0, 10, 10, 160, 80);
    LayerTest::Pump();
    const int y = 3 + 4;
    const int x = 80;
    EXPECT_EQ(LayerTest::CaptureFrame(h).At(x, y), GetSysColor(COLOR_INACTIVECAPTION));
    SendMessageA(h, WM_NCACTIVATE, TRUE, 0);
    EXPECT_EQ(LayerTest::CaptureFrame(h).At(x, y), GetSysColor(COLOR_ACTIVECAPTION));
    SendMessageA(h, WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(LayerTest::CaptureFrame(h).At(x, y), GetSysColor(COLOR_INACTIVECAPTION));
}

TEST_F(NonClient, DecoratedTopLevelLeavesCaptionAndFrameToTheWindowManager) {
    // A dialog whose client area is Windows' 323 x 104.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT r(100, 100, 100 + 323, 100 + 104);
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
    HWND dialog =
        CreateWindowExA(WS_EX_DLGMODALFRAME, TestClass(), "Error", style | WS_VISIBLE, r.Left,
                        r.Top, r.Width(), r.Height(), nullptr, nullptr, nullptr, nullptr);
    Handlers()[dialog] = Painter(kRed);
    LayerTest::Pump();
    RECT wr{};
    GetWindowRect(dialog, &wr);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    EXPECT_EQ(wr.Width(), 323 + 2 * frame);
    EXPECT_EQ(wr.Height(), 104 + 2 * frame + GetSystemMetrics(SM_CYCAPTION));
    RECT cr{};
    GetClientRect(dialog, &cr);
    EXPECT_EQ(cr, RECT(0, 0, 323, 104));
    POINT o{0, 0};
    ClientToScreen(dialog, &o);
    EXPECT_EQ(o, POINT(100, 100));
    // The surface and the host hold the client area only.
    const CapturedImage img = LayerTest::Capture(dialog);
    EXPECT_EQ(img.width, 323);
    EXPECT_EQ(img.height, 104);
    EXPECT_EQ(img.At(0, 0), kRed);
    EXPECT_EQ(img.At(322, 103), kRed);
    // The host covers the client area in whole logical pixels.
    const int line = GetSystemMetrics(SM_CXBORDER);
    const CapturedImage host = LayerTest::CaptureHost(dialog);
    EXPECT_EQ(host.width, (323 + line - 1) / line * line);
    EXPECT_EQ(host.height, (104 + line - 1) / line * line);
    EXPECT_EQ(host.At(0, 0), kRed);
    // A press on the client origin arrives as client (0, 0).
    EXPECT_EQ(WindowFromPoint(POINT(100, 100)), dialog);
    EXPECT_EQ(SendMessageA(dialog, WM_NCHITTEST, 0, MAKELPARAM(150, 100 - 10)), HTCAPTION);
}

} // namespace

namespace {

// Answers HTBOTTOMRIGHT for the 10 x 10 pixels at its bottom-right corner,
// and a minimum tracking size of 100 x 100.
LRESULT OwnGripProc(HWND hw, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCHITTEST) {
        RECT wr{};
        GetWindowRect(hw, &wr);
        const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (p.x >= wr.Right - 10 && p.y >= wr.Bottom - 10) {
            return HTBOTTOMRIGHT;
        }
    }
    if (m == WM_GETMINMAXINFO) {
        DefWindowProcA(hw, m, w, l);
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{100, 100};
        return 0;
    }
    return DefWindowProcA(hw, m, w, l);
}

} // namespace

TEST_F(NonClient, AWindowAnsweringACornerItselfIsSizedFromIt) {
    // A frameless pop-up that draws its own grip answers the corner code
    // for it: a press there runs the size loop, bounded by its minimum
    // tracking size; the keyboard's Size still needs a sizing frame, and a
    // child's own grip sizes nothing.
    HWND h = Top(100, 100, 150, 120, WS_POPUP | WS_VISIBLE);
    Handlers()[h] = OwnGripProc;
    const POINT grip{100 + 150 - 3, 100 + 120 - 3};
    LayerTest::OnModalIdle([&] {
        RawMouseInput(RawMouseKind::Move, POINT{grip.x + 20, grip.y + 10});
        RawMouseInput(RawMouseKind::Release, POINT{grip.x + 20, grip.y + 10}, 1);
    });
    RawMouseInput(RawMouseKind::Move, grip);
    RawMouseInput(RawMouseKind::Press, grip, 1);
    LayerTest::Pump();
    RECT wr{};
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr, RECT(100, 100, 270, 230));

    LayerTest::OnModalIdle([&] {
        RawMouseInput(RawMouseKind::Move, POINT{grip.x - 200, grip.y - 200});
        RawMouseInput(RawMouseKind::Release, POINT{grip.x - 200, grip.y - 200}, 1);
    });
    const POINT moved{270 - 3, 230 - 3};
    LayerTest::Advance(1000);
    RawMouseInput(RawMouseKind::Move, moved);
    RawMouseInput(RawMouseKind::Press, moved, 1);
    LayerTest::Pump();
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr, RECT(100, 100, 200, 200));
    EXPECT_EQ(GetCapture(), nullptr);

    SendMessageA(h, WM_SYSCOMMAND, SC_SIZE, 0);
    LayerTest::Pump();
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr, RECT(100, 100, 200, 200));

    HWND child = Framed(h, 0, 0, 10, 10, 50, 40);
    Handlers()[child] = OwnGripProc;
    const POINT corner{100 + 10 + 50 - 3, 100 + 10 + 40 - 3};
    ASSERT_EQ(SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
    LayerTest::Advance(1000);
    RawMouseInput(RawMouseKind::Move, corner);
    RawMouseInput(RawMouseKind::Press, corner, 1);
    RawMouseInput(RawMouseKind::Move, POINT{corner.x + 30, corner.y + 30});
    RawMouseInput(RawMouseKind::Release, POINT{corner.x + 30, corner.y + 30}, 1);
    LayerTest::Pump();
    GetWindowRect(child, &wr);
    EXPECT_EQ(wr, RECT(110, 110, 160, 150));
}
