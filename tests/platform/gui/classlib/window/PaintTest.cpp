#include "WindowTestSupport.h"
#include "platform/gui/GdiExtra.h"

#include <ostream>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace wintest;

namespace {

using Painting = LayerFixture;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A repaint of a window with scroll bars shows on the screen to the last
// pixel of its client area, the pixels next to it left as they were. (The
// screen is read a logical pixel at a time, by its first device pixel: the
// window starts on an even one.)
TEST_F(Painting, ARepaintShowsOnTheScreenToTheClientAreasLastPixel) {
    HWND top = Top(0, 0, 81, 61, WS_POPUP | WS_VISIBLE);
    Handlers()[top] = Painter(kGreen);
    HWND child = Child(top, 8, 6, 63, 47, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
    COLORREF colour = kRed;
    Handlers()[child] = [&colour](HWND h, UINT m, WPARAM w, LPARAM l) {
        return Painter(colour)(h, m, w, l);
    };
    LayerTest::Pump();
    RECT client;
    GetClientRect(child, &client);
    ASSERT_GT(client.Right, 2);
    ASSERT_GT(client.Bottom, 2);
    // The last whole logical pixel: at a scale above 1 a native scroll bar
    // covers the logical pixel a client area ends part way through.
    const int scale = LayerTest::LayerScale();
    POINT corners[2] = {{0, 0},
                        {client.Right / scale * scale - 1, client.Bottom / scale * scale - 1}};
    MapWindowPoints(child, top, corners, 2);
    ASSERT_EQ(LayerTest::ScreenPixel(top, corners[0].x, corners[0].y), kRed);
    for (const COLORREF next : {kBlue, kRed}) {
        colour = next;
        InvalidateRect(child, nullptr, FALSE);
        UpdateWindow(child);
        for (const POINT& p : corners) {
            EXPECT_EQ(LayerTest::ScreenPixel(top, p.x, p.y), next) << p.x << "," << p.y;
        }
        EXPECT_EQ(LayerTest::ScreenPixel(top, corners[0].x - 1, corners[0].y), kGreen);
        EXPECT_EQ(LayerTest::ScreenPixel(top, corners[0].x, corners[0].y - 1), kGreen);
    }
}

TEST_F(Painting, EraseUsesTheClassBrushAndTheRegionIsEmptiedBeforeThePaint) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNSHADOW + 1));
    wc.lpszClassName = "Shadowed";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "Shadowed", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20, nullptr,
                             nullptr, nullptr, nullptr);
    EXPECT_TRUE(GetUpdateRect(w, nullptr, FALSE));
    LayerTest::Pump();
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    EXPECT_EQ(LayerTest::Capture(w).At(29, 19), GetSysColor(COLOR_BTNSHADOW));

    // A paint that invalidates again is asked for once more, not lost.
    HWND p = Top(40, 0, 30, 20, WS_POPUP | WS_VISIBLE);
    int paints = 0;
    Handlers()[p] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            if (++paints == 1) {
                InvalidateRect(h, nullptr, FALSE);
            }
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    LayerTest::Pump();
    EXPECT_EQ(paints, 2);
}

TEST_F(Painting, PaintRectangleIsTheUpdateRegionAndDrawingStaysInIt) {
    HWND w = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    Handlers()[w] = Painter(kRed);
    LayerTest::Pump();
    RECT seen{};
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            seen = ps.rcPaint;
            RECT all{0, 0, 50, 50};
            HBRUSH b = CreateSolidBrush(kBlue);
            FillRect(dc, &all, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    RECT r{10, 10, 20, 30};
    InvalidateRect(w, &r, FALSE);
    LayerTest::Pump();
    EXPECT_EQ(seen, r);
    const CapturedImage img = LayerTest::Capture(w);
    EXPECT_EQ(img.At(10, 10), kBlue);
    EXPECT_EQ(img.At(19, 29), kBlue);
    EXPECT_EQ(img.At(20, 10), kRed);
    EXPECT_EQ(img.At(10, 30), kRed);
}

struct ClipCase {
    const char* name;
    DWORD lowerStyle; // the lower child, painted red
    COLORREF overlap; // what the overlap shows after a full repaint
};

// Rows print as their names, so test names stay the same in every build.
void PrintTo(const ClipCase& row, std::ostream* os) {
    *os << row.name;
}

class ChildClipping : public LayerFixture, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ChildClipping, OverlapShowsWhatWindowsShows) {
    const ClipCase& c = GetParam();
    HWND parent = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND lower = Child(parent, 10, 10, 50, 50, WS_CHILD | WS_VISIBLE | c.lowerStyle);
    HWND upper = Child(parent, 40, 40, 50, 50, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    Handlers()[parent] = Painter(kBlue);
    Handlers()[lower] = Painter(kRed);
    Handlers()[upper] = Painter(kGreen);
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(parent);
    EXPECT_EQ(img.At(5, 5), kBlue);
    EXPECT_EQ(img.At(20, 20), kRed);
    EXPECT_EQ(img.At(80, 80), kGreen);
    EXPECT_EQ(img.At(50, 50), c.overlap);
    // Repainting only the lower child changes the overlap the same way.
    RedrawWindow(lower, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(LayerTest::Capture(parent).At(50, 50), c.overlap);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildClipping,
                         ::testing::Values(ClipCase{"ClipSiblings", WS_CLIPSIBLINGS, kGreen},
                                           ClipCase{"NoClipSiblings", 0, kRed}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Painting, ParentContextCoversChildrenUnlessItClipsThem) {
    for (DWORD parentStyle : {DWORD(0), WS_CLIPCHILDREN}) {
        HWND parent = Top(0, 0, 60, 60, WS_POPUP | WS_VISIBLE | parentStyle);
        HWND child = Child(parent, 10, 10, 20, 20);
        Handlers()[child] = Painter(kRed);
        LayerTest::Pump();
        HDC dc = GetDC(parent);
        RECT all{0, 0, 60, 60};
        HBRUSH b = CreateSolidBrush(kBlue);
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(parent, dc);
        EXPECT_EQ(LayerTest::Capture(child).At(5, 5), parentStyle == 0 ? kBlue : kRed)
            << "parent style " << parentStyle;
        DestroyWindow(parent);
    }
}

TEST_F(Painting, ParentClipDrawsOverTheSiblingPanes) {
    // A sizing line drawn from one pane crosses into its neighbour, even
    // though the parent clips its children.
    HWND parent = Top(0, 0, 100, 40, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND left = Child(parent, 0, 0, 50, 40, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    HWND right = Child(parent, 50, 0, 50, 40, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    Handlers()[left] = Painter(kRed);
    Handlers()[right] = Painter(kGreen);
    LayerTest::Pump();
    for (DWORD flags : {DWORD(0), DCX_PARENTCLIP}) {
        HDC dc = GetDCEx(left, nullptr, flags);
        RECT line{45, 0, 55, 40}; // in left's coordinates: 5 pixels into right
        HBRUSH b = CreateSolidBrush(kBlue);
        FillRect(dc, &line, b);
        DeleteObject(b);
        ReleaseDC(left, dc);
        EXPECT_EQ(LayerTest::Capture(left).At(47, 20), kBlue);
        EXPECT_EQ(LayerTest::Capture(right).At(2, 20), flags == 0 ? kGreen : kBlue);
    }
}

TEST_F(Painting, ClipCallsIntersectTheVisibleRegionAndExclusionsAccumulate) {
    HWND parent = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND w = Child(parent, 0, 0, 100, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    HWND cover = Child(parent, 80, 80, 20, 20, WS_CHILD | WS_VISIBLE);
    Handlers()[cover] = Painter(kGreen);
    Handlers()[w] = Painter(kRed);
    LayerTest::Pump();
    HDC dc = GetDC(w);
    ExcludeClipRect(dc, 0, 0, 10, 10);
    ExcludeClipRect(dc, 10, 0, 20, 10);
    // Clearing the clip keeps the visible region.
    HRGN all = CreateRectRgn(0, 0, 100, 100);
    ExtSelectClipRgn(dc, all, RGN_AND);
    DeleteObject(all);
    RECT r{0, 0, 100, 100};
    HBRUSH b = CreateSolidBrush(kBlue);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(w, dc);
    const CapturedImage img = LayerTest::Capture(w);
    EXPECT_EQ(img.At(5, 5), kRed);
    EXPECT_EQ(img.At(15, 5), kRed);
    EXPECT_EQ(img.At(25, 5), kBlue);
    EXPECT_EQ(img.At(90, 90), kGreen); // the sibling above stays
}

TEST_F(Painting, ScrollingBy10LeavesExactlyTheStripInvalid) {
    HWND w = Top(0, 0, 100, 50, WS_POPUP | WS_VISIBLE);
    Handlers()[w] = [](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            for (int y = 0; y < 50; ++y) {
                RECT row{0, y, 100, y + 1};
                HBRUSH b = CreateSolidBrush(RGB(y * 5, 0, 0));
                FillRect(dc, &row, b);
                DeleteObject(b);
            }
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    LayerTest::Pump();
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    EXPECT_EQ(ScrollWindowEx(w, 0, -10, nullptr, nullptr, uncovered, &box, SW_INVALIDATE),
              SIMPLEREGION);
    EXPECT_EQ(box, RECT(0, 40, 100, 50));
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, update, FALSE);
    HRGN strip = CreateRectRgn(0, 40, 100, 50);
    EXPECT_TRUE(EqualRgn(update, strip));
    EXPECT_TRUE(EqualRgn(uncovered, strip));
    const CapturedImage img = LayerTest::Capture(w);
    EXPECT_EQ(img.At(0, 0), RGB(50, 0, 0)); // row 10 moved up to row 0
    EXPECT_EQ(img.At(99, 39), RGB(245, 0, 0));
    DeleteObject(uncovered);
    DeleteObject(update);
    DeleteObject(strip);
}

TEST_F(Painting, ScrollDCMovesTheBlockInsideItsClipOnly) {
    HWND w = Top(0, 0, 40, 40, WS_POPUP | WS_VISIBLE);
    auto colour = [](int x, int y) { return RGB(x * 6, y * 6, 90); };
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    SetPixel(dc, x, y, colour(x, y));
                }
            }
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    LayerTest::Pump();
    HDC dc = GetDC(w);
    const RECT area{0, 0, 30, 30};
    RECT update{};
    EXPECT_TRUE(ScrollDC(dc, 5, 3, &area, &area, nullptr, &update));
    ReleaseDC(w, dc);
    const CapturedImage img = LayerTest::Capture(w);
    EXPECT_EQ(img.At(10, 10), colour(5, 7));
    EXPECT_EQ(img.At(29, 29), colour(24, 26));
    EXPECT_EQ(img.At(5, 3), colour(0, 0));
    // Uncovered and outside pixels keep what they had.
    EXPECT_EQ(img.At(2, 1), colour(2, 1));
    EXPECT_EQ(img.At(32, 32), colour(32, 32));
    EXPECT_EQ(img.At(30, 10), colour(30, 10));
    EXPECT_EQ(update, RECT(0, 0, 30, 30));
}

TEST_F(Painting, LockedWindowDrawsNothingUntilUnlockedAndRedrawsThen) {
    HWND w = Top(0, 0, 20, 20, WS_POPUP | WS_VISIBLE);
    Handlers()[w] = Painter(kRed);
    LayerTest::Pump();
    ASSERT_TRUE(LockWindowUpdate(w));
    EXPECT_FALSE(LockWindowUpdate(w)); // one window at a time
    HDC dc = GetDC(w);
    RECT r{0, 0, 20, 20};
    HBRUSH b = CreateSolidBrush(kBlue);
    FillRect(dc, &r, b);
    ReleaseDC(w, dc);
    dc = GetDCEx(w, nullptr, DCX_LOCKWINDOWUPDATE);
    RECT corner{0, 0, 1, 1};
    FillRect(dc, &corner, b);
    ReleaseDC(w, dc);
    DeleteObject(b);
    EXPECT_EQ(LayerTest::Capture(w).At(10, 10), kRed);
    EXPECT_EQ(LayerTest::Capture(w).At(0, 0), kBlue);
    ASSERT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_TRUE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(Painting, RedrawOffHoldsPaintsBack) {
    HWND w = Top(0, 0, 20, 20, WS_POPUP | WS_VISIBLE);
    int paints = 0;
    Handlers()[w] = Painter(kRed, &paints);
    LayerTest::Pump();
    SendMessageA(w, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(w, nullptr, TRUE);
    LayerTest::Pump();
    EXPECT_EQ(paints, 1);
    SendMessageA(w, WM_SETREDRAW, TRUE, 0);
    LayerTest::Pump();
    EXPECT_EQ(paints, 2);
}

TEST_F(Painting, NeverValidatingWindowIsValidatedAfter1000Paints) {
    HWND w = Top(0, 0, 20, 20, WS_POPUP | WS_VISIBLE);
    int paints = 0;
    Handlers()[w] = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        paints += m == WM_PAINT ? 1 : 0;
        return 0; // never validates
    };
    LayerTest::Pump();
    EXPECT_EQ(paints, 1000);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(Painting, SystemMetricsComeFromOneTable) {
    // Fixed sizes grow with the integer device scale (QT_SCALE_FACTOR here).
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    const int s = factor != nullptr ? std::max(1, std::atoi(factor)) : 1;
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMCAPTION), 16 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXMENUSIZE), 18 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENUSIZE), 18 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4 * s);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32 * s);
    HWND w = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE);
    HDC dc = GetDC(w);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96 * s);
    ReleaseDC(w, dc);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    RECT work{};
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_FALSE(work.IsEmpty());
    MONITORINFO mi{sizeof(MONITORINFO), {}, {}, 0};
    EXPECT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_EQ(mi.rcWork, work);
    EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
}

// The non-client metrics and the icon-title font: fixed sizes times the
// device scale, one font for captions (bold), menus, status bars and
// messages; a structure of the wrong size is refused untouched.
TEST_F(Painting, NonClientMetricsAndTheIconTitleFont) {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    const int s = factor != nullptr ? std::max(1, std::atoi(factor)) : 1;
    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof(m);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0));
    EXPECT_EQ(m.iBorderWidth, 1 * s);
    EXPECT_EQ(m.iScrollWidth, 16 * s);
    EXPECT_EQ(m.iScrollHeight, 16 * s);
    EXPECT_EQ(m.iCaptionWidth, 18 * s);
    EXPECT_EQ(m.iCaptionHeight, 18 * s);
    EXPECT_EQ(m.iSmCaptionHeight, 15 * s);
    EXPECT_EQ(m.iMenuHeight, 18 * s);
    struct Font {
        const char* name;
        const LOGFONTA* font;
        int weight;
    };
    LOGFONTA iconTitle{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(iconTitle), &iconTitle, 0));
    const Font fonts[] = {
        {"caption", &m.lfCaptionFont, FW_BOLD},   {"small caption", &m.lfSmCaptionFont, FW_NORMAL},
        {"menu", &m.lfMenuFont, FW_NORMAL},       {"status", &m.lfStatusFont, FW_NORMAL},
        {"message", &m.lfMessageFont, FW_NORMAL}, {"icon title", &iconTitle, FW_NORMAL}};
    for (const Font& f : fonts) {
        EXPECT_STREQ(f.font->lfFaceName, "MS Sans Serif") << f.name;
        EXPECT_EQ(f.font->lfHeight, -11 * s) << f.name;
        EXPECT_EQ(f.font->lfWeight, f.weight) << f.name;
        EXPECT_EQ(f.font->lfEscapement, 0) << f.name;
    }
    // The font makes a font of that face.
    HFONT status = CreateFontIndirectA(&m.lfStatusFont);
    ASSERT_NE(status, nullptr);
    LOGFONTA back{};
    EXPECT_GT(GetObject(status, sizeof back, &back), 0);
    EXPECT_STREQ(back.lfFaceName, "MS Sans Serif");
    DeleteObject(status);

    NONCLIENTMETRICSA wrong{};
    wrong.cbSize = sizeof(wrong) - 4;
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(wrong), &wrong, 0));
    EXPECT_EQ(wrong.iBorderWidth, 0);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
}

} // namespace

// A memory context reports the resolution of the device it is made for: the
// screen's without a reference (so that a font sized in points comes out at
// the window's size in a bitmap at 2x), else its reference's.
TEST_F(Painting, MemoryContextsReportTheResolutionOfTheirDevice) {
    const int screen = 96 * LayerTest::LayerScale();
    HWND top = Top(0, 0, 100, 80, WS_POPUP | WS_VISIBLE);
    HDC window = GetDC(top);
    ASSERT_EQ(GetDeviceCaps(window, LOGPIXELSY), screen);
    HDC lone = CreateCompatibleDC(nullptr);
    HDC forWindow = CreateCompatibleDC(window);
    const PrinterDeviceCaps caps{600, 4800, 6600, 5100, 6600, 150, 0};
    HDC printer = CreatePrinterDC(caps, nullptr);
    ASSERT_NE(printer, nullptr);
    HDC forPrinter = CreateCompatibleDC(printer);
    EXPECT_EQ(GetDeviceCaps(lone, LOGPIXELSY), screen);
    EXPECT_EQ(GetDeviceCaps(lone, LOGPIXELSX), screen);
    EXPECT_EQ(GetDeviceCaps(forWindow, LOGPIXELSY), screen);
    EXPECT_EQ(GetDeviceCaps(forPrinter, LOGPIXELSY), 600);
    for (HDC dc : {lone, forWindow, forPrinter, printer}) {
        DeleteDC(dc);
    }
    ReleaseDC(top, window);
    DestroyWindow(top);
}

namespace {

// How a window's change is drawn and what the queue hands out next, while
// it stays busy: the screen shows the change by then.
enum class Drawing { Paint, OutsidePaint };
enum class Next { PostedMessage, DueTimer };
struct BusyQueueCase {
    const char* name;
    Drawing drawing;
    Next next;
    bool toolkitPump; // the toolkit's pump serves the queue, else a PeekMessage loop
};

class BusyQueue : public LayerFixture, public ::testing::WithParamInterface<BusyQueueCase> {};

TEST_P(BusyQueue, WhatWasDrawnIsOnTheScreenBeforeTheNextMessage) {
    const BusyQueueCase& c = GetParam();
    constexpr UINT kChange = WM_APP;
    constexpr UINT kLook = WM_APP + 1;
    constexpr UINT_PTR kTimer = 7;
    HWND top = Top(0, 0, 40, 30, WS_POPUP | WS_VISIBLE);
    COLORREF colour = kRed;
    COLORREF seen = CLR_INVALID;
    // After the change is drawn, the next message: a posted one, or a timer
    // that fell due meanwhile.
    const auto next = [&c](HWND h) {
        if (c.next == Next::PostedMessage) {
            PostMessageA(h, kLook, 0, 0);
        } else {
            SetTimer(h, kTimer, 10, nullptr);
            LayerTest::Clock().Advance(10);
        }
    };
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kChange) {
            colour = kBlue;
            if (c.drawing == Drawing::Paint) {
                InvalidateRect(h, nullptr, FALSE);
            } else {
                HDC dc = GetDC(h);
                RECT r{0, 0, 40, 30};
                HBRUSH b = CreateSolidBrush(colour);
                FillRect(dc, &r, b);
                DeleteObject(b);
                ReleaseDC(h, dc);
                next(h);
            }
            return 0;
        }
        if ((m == kLook || (m == WM_TIMER && w == kTimer)) && seen == CLR_INVALID) {
            KillTimer(h, kTimer);
            seen = LayerTest::ScreenPixel(h, 5, 5);
            return 0;
        }
        const LRESULT result = Painter(colour)(h, m, w, l);
        if (m == WM_PAINT && colour == kBlue && c.drawing == Drawing::Paint) {
            next(h);
        }
        return result;
    };
    LayerTest::Pump();
    ASSERT_EQ(LayerTest::ScreenPixel(top, 5, 5), kRed);
    PostMessageA(top, kChange, 0, 0);
    if (c.toolkitPump) {
        LayerTest::PumpFromToolkit(true);
        for (int round = 0; round < 100 && seen == CLR_INVALID; ++round) {
            LayerTest::ProcessToolkitEvents();
        }
        LayerTest::PumpFromToolkit(false);
    } else {
        MSG msg;
        while (seen == CLR_INVALID && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }
    EXPECT_EQ(seen, kBlue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusyQueue,
    ::testing::Values(BusyQueueCase{"PaintThenPostedMessage", Drawing::Paint, Next::PostedMessage,
                                    false},
                      BusyQueueCase{"PaintThenDueTimer", Drawing::Paint, Next::DueTimer, false},
                      BusyQueueCase{"DrawnOutsidePaintThenPostedMessage", Drawing::OutsidePaint,
                                    Next::PostedMessage, false},
                      BusyQueueCase{"PaintThenPostedMessageUnderTheToolkitsPump", Drawing::Paint,
                                    Next::PostedMessage, true},
                      BusyQueueCase{"PaintThenDueTimerUnderTheToolkitsPump", Drawing::Paint,
                                    Next::DueTimer, true}),
    [](const ::testing::TestParamInfo<BusyQueueCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
