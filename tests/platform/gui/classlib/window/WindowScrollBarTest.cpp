// A window's own scroll bars: the scroll-bar functions, the reports a
// user's action posts, the bands they lie in and how the client area grows
// and shrinks as they come and go.

#include "WindowTestSupport.h"
#include "platform/gui/Controls.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace wintest;

namespace {

struct Report {
    UINT msg;
    WORD code;
    int pos;
    LPARAM bar;
    bool sent;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{" << (r.msg == WM_VSCROLL ? "V" : "H") << " code " << r.code << " pos " << r.pos
              << " bar " << r.bar << (r.sent ? " sent" : " posted") << "}";
}

Report Posted(UINT msg, WORD code, int pos = 0) {
    return Report{msg, code, pos, 0, false};
}

SCROLLINFO Info(UINT mask, int min = 0, int max = 0, UINT page = 0, int pos = 0) {
    return SCROLLINFO{sizeof(SCROLLINFO), mask, min, max, page, pos, 0};
}

int Bar() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// A 200 x 150 pop-up at the screen's origin (window, screen and client
// coordinates agree) recording its reports and its frame and size changes.
struct Scrolled {
    HWND hwnd = nullptr;
    std::vector<Report> log;
    std::vector<UINT> seen;  // WM_NCCALCSIZE, WM_SIZE and mouse messages
    std::vector<SIZE> sizes; // of every WM_SIZE
    std::function<void(UINT msg, WORD code)> answer;

    explicit Scrolled(DWORD bars) {
        hwnd = Top(0, 0, 200, 150, WS_POPUP | WS_VISIBLE | bars);
        Handlers()[hwnd] = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_VSCROLL || m == WM_HSCROLL) {
                log.push_back(Report{m, LOWORD(w), static_cast<int16_t>(HIWORD(w)), l,
                                     InSendMessage() != FALSE});
                if (answer) {
                    answer(m, LOWORD(w));
                }
                return 0;
            }
            if (m == WM_NCCALCSIZE || m == WM_SIZE ||
                (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL)) {
                seen.push_back(m);
            }
            if (m == WM_SIZE) {
                sizes.push_back(
                    SIZE{LOWORD(static_cast<uintptr_t>(l)), HIWORD(static_cast<uintptr_t>(l))});
            }
            return DefWindowProcA(h, m, w, l);
        };
        LayerTest::Pump();
    }

    int Set(UINT mask, int min, int max, UINT page, int pos) {
        const SCROLLINFO si = Info(mask, min, max, page, pos);
        return SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
    SCROLLINFO Read(int bar = SB_VERT) const {
        SCROLLINFO si = Info(SIF_ALL);
        EXPECT_TRUE(GetScrollInfo(hwnd, bar, &si));
        return si;
    }
    RECT Client() const {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r;
    }
    LONG Style() const { return GetWindowLongA(hwnd, GWL_STYLE); }
    LRESULT Hit(int x, int y) const {
        return SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    }
};

// The lower arrow of a vertical bar in the 200 x 150 pop-up, and the upper.
POINT DownArrow(int height = 150) {
    return POINT{200 - Bar() / 2, height - 4};
}
POINT UpArrow() {
    return POINT{200 - Bar() / 2, 4};
}

// A click that the bar tracks: the release comes while the tracking waits.
void TrackedClick(POINT p) {
    LayerTest::OnModalIdle([p] { RawMouseInput(RawMouseKind::Release, p, 1); });
    RawMouseInput(RawMouseKind::Press, p, 1);
    LayerTest::Pump();
}

// A click on a bar that takes no press: nothing waits for the release.
void UntrackedClick(POINT p) {
    RawMouseInput(RawMouseKind::Press, p, 1);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
    // The next press is no double click.
    LayerTest::Advance(1000);
}

TEST_F(ScrollBars, Window) {
    Scrolled s(WS_VSCROLL);
    EXPECT_EQ(s.Client().Right, 200 - Bar());
    // A window made with the style starts with the range 0..100.
    const SCROLLINFO start = s.Read();
    EXPECT_EQ(start.nMin, 0);
    EXPECT_EQ(start.nMax, 100);
    EXPECT_EQ(start.nPos, 0);

    EXPECT_EQ(s.Set(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 127, 16, 40), 40);
    SCROLLINFO si = s.Read();
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 127);
    EXPECT_EQ(si.nPage, 16u);
    EXPECT_EQ(si.nPos, 40);
    EXPECT_EQ(si.nTrackPos, 40);
    int lo = -1;
    int hi = -1;
    EXPECT_TRUE(GetScrollRange(s.hwnd, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 127);

    // A click on the lower arrow: its reports are posted with no bar
    // handle, the window sees none of the mouse, and the position holds.
    s.seen.clear();
    TrackedClick(DownArrow());
    const std::vector<Report> clicked{Posted(WM_VSCROLL, SB_LINEDOWN),
                                      Posted(WM_VSCROLL, SB_ENDSCROLL)};
    EXPECT_EQ(s.log, clicked);
    EXPECT_TRUE(s.seen.empty());
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 40);
    EXPECT_EQ(GetCapture(), nullptr);
    // Until the program sets it.
    EXPECT_EQ(SetScrollPos(s.hwnd, SB_VERT, 41, TRUE), 40);
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 41);
    // The grid's way: only the page changes, the bar stays and the
    // position keeps within the last page.
    EXPECT_EQ(SetScrollPos(s.hwnd, SB_VERT, 127, TRUE), 41);
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 112);
    s.Set(SIF_PAGE, 0, 0, 32, 0);
    EXPECT_EQ(s.Read().nPos, 96);
    EXPECT_NE(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);

    // A range that fits the page hides the bar: the client area grows with
    // WM_NCCALCSIZE and WM_SIZE.
    s.seen.clear();
    s.sizes.clear();
    s.Set(SIF_RANGE | SIF_PAGE, 0, 10, 16, 0);
    EXPECT_EQ(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
    EXPECT_EQ(s.seen, (std::vector<UINT>{WM_NCCALCSIZE, WM_SIZE}));
    ASSERT_EQ(s.sizes.size(), 1u);
    EXPECT_EQ(s.sizes[0].cx, 200);
    EXPECT_EQ(s.sizes[0].cy, 150);
    EXPECT_EQ(s.Hit(200 - Bar() / 2, 70), HTCLIENT);
    // The same values again change nothing.
    s.seen.clear();
    s.Set(SIF_RANGE | SIF_PAGE, 0, 10, 16, 0);
    EXPECT_TRUE(s.seen.empty());
    // A range longer than the page brings it back.
    s.Set(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 127, 16, 5);
    EXPECT_NE(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
    EXPECT_EQ(s.seen, (std::vector<UINT>{WM_NCCALCSIZE, WM_SIZE}));
    EXPECT_EQ(s.sizes.back().cx, 200 - Bar());
    EXPECT_EQ(s.Hit(200 - Bar() / 2, 70), HTVSCROLL);
    // Hidden by the program, a new page alone leaves it hidden; a new range
    // shows it.
    ShowScrollBar(s.hwnd, SB_VERT, FALSE);
    s.Set(SIF_PAGE, 0, 0, 20, 0);
    EXPECT_EQ(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
    EXPECT_EQ(s.Read().nPage, 20u);
    s.Set(SIF_RANGE, 0, 126, 0, 0);
    EXPECT_NE(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
}

TEST_F(ScrollBars, WindowBarFollowedByTheProgram) {
    Scrolled s(WS_VSCROLL);
    s.Set(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 127, 16, 40);
    s.answer = [&](UINT, WORD code) {
        if (code == SB_LINEDOWN) {
            SetScrollPos(s.hwnd, SB_VERT, GetScrollPos(s.hwnd, SB_VERT) + 1, TRUE);
        } else if (code == SB_LINEUP) {
            SetScrollPos(s.hwnd, SB_VERT, GetScrollPos(s.hwnd, SB_VERT) - 1, TRUE);
        }
    };
    TrackedClick(DownArrow());
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 41);
    LayerTest::Advance(1000);
    TrackedClick(UpArrow());
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 40);
    // A second press soon after is a double click, tracked the same way.
    TrackedClick(UpArrow());
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 39);
    ASSERT_EQ(s.log.size(), 6u);
    EXPECT_EQ(s.log[4], Posted(WM_VSCROLL, SB_LINEUP));
}

TEST_F(ScrollBars, WindowThumbDropReadsTheTrackPosition) {
    Scrolled s(WS_VSCROLL);
    // Half a range per page: the thumb covers the upper half of the track.
    s.Set(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 127, 64, 0);
    std::vector<SCROLLINFO> read;
    s.answer = [&](UINT, WORD) {
        SCROLLINFO si = Info(SIF_POS | SIF_TRACKPOS);
        GetScrollInfo(s.hwnd, SB_VERT, &si);
        read.push_back(si);
    };
    const int x = 200 - Bar() / 2;
    LayerTest::OnModalIdle([x] { RawMouseInput(RawMouseKind::Move, POINT{x, 70}, 0); });
    LayerTest::OnModalIdle([x] { RawMouseInput(RawMouseKind::Release, POINT{x, 70}, 1); });
    RawMouseInput(RawMouseKind::Press, POINT{x, 40}, 1);
    LayerTest::Pump();
    ASSERT_EQ(s.log.size(), 3u);
    EXPECT_EQ(s.log[0].code, SB_THUMBTRACK);
    EXPECT_GT(s.log[0].pos, 0);
    EXPECT_EQ(s.log[1], Posted(WM_VSCROLL, SB_THUMBPOSITION, s.log[0].pos));
    EXPECT_EQ(s.log[2].code, SB_ENDSCROLL);
    // The posted drop still reads the dropped thumb; the position holds.
    EXPECT_EQ(read[0].nTrackPos, s.log[0].pos);
    EXPECT_EQ(read[1].nTrackPos, s.log[0].pos);
    EXPECT_EQ(read[1].nPos, 0);
    const SCROLLINFO after = s.Read();
    EXPECT_EQ(after.nPos, 0);
    EXPECT_EQ(after.nTrackPos, 0);
}

TEST_F(ScrollBars, WindowDisableNoScroll) {
    Scrolled s(WS_VSCROLL);
    s.Set(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 127, 16, 40);
    s.seen.clear();
    // Nothing to scroll: the bar stays, disabled, and the client keeps its size.
    s.Set(SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 10, 16, 0);
    EXPECT_NE(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
    EXPECT_EQ(s.Client().Right, 200 - Bar());
    EXPECT_TRUE(s.seen.empty());
    EXPECT_EQ(s.Read().nPos, 0);
    UntrackedClick(DownArrow());
    EXPECT_TRUE(s.log.empty());
    // Something to scroll again enables it.
    s.Set(SIF_RANGE, 0, 127, 0, 0);
    TrackedClick(DownArrow());
    EXPECT_EQ(s.log.size(), 2u);
    // A hidden bar comes back disabled when asked so.
    ShowScrollBar(s.hwnd, SB_VERT, FALSE);
    EXPECT_EQ(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
    s.Set(SIF_RANGE | SIF_DISABLENOSCROLL, 0, 0, 0, 0);
    EXPECT_NE(s.Style() & static_cast<LONG>(WS_VSCROLL), 0);
    UntrackedClick(DownArrow());
    EXPECT_EQ(s.log.size(), 2u);
}

TEST_F(ScrollBars, WindowHitTestsAndSizeBox) {
    Scrolled s(WS_VSCROLL | WS_HSCROLL);
    const int b = Bar();
    EXPECT_EQ(s.Client(), RECT(0, 0, 200 - b, 150 - b));
    EXPECT_EQ(s.Hit(100, 70), HTCLIENT);
    EXPECT_EQ(s.Hit(200 - b / 2, 70), HTVSCROLL);
    EXPECT_EQ(s.Hit(100, 150 - b / 2), HTHSCROLL);
    EXPECT_EQ(s.Hit(200 - b / 2, 150 - b / 2), HTGROWBOX);
    EXPECT_EQ(s.Hit(200 - b, 150 - b), HTGROWBOX);
    EXPECT_EQ(s.Hit(199, 149), HTGROWBOX);
    const CapturedImage frame = LayerTest::CaptureFrame(s.hwnd);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (POINT p : {POINT{200 - b, 150 - b}, POINT{199, 149}, POINT{200 - b / 2, 150 - b / 2}}) {
        EXPECT_EQ(frame.At(p.x, p.y), face) << p.x << "," << p.y;
    }
    // Both bars are drawn over their bands (arrows and track: more than one
    // colour along each).
    std::set<COLORREF> down;
    std::set<COLORREF> across;
    for (int i = 0; i < 150 - b; ++i) {
        down.insert(frame.At(200 - b / 2, i));
    }
    for (int i = 0; i < 200 - b; ++i) {
        across.insert(frame.At(i, 150 - b / 2));
    }
    EXPECT_GT(down.size(), 1u);
    EXPECT_GT(across.size(), 1u);
    // A click on the horizontal bar's right arrow reports SB_LINERIGHT.
    TrackedClick(POINT{200 - b - 4, 150 - b / 2});
    EXPECT_EQ(s.log, (std::vector<Report>{Posted(WM_HSCROLL, SB_LINERIGHT),
                                          Posted(WM_HSCROLL, SB_ENDSCROLL)}));
}

TEST_F(ScrollBars, ChildWindowBarsShowInTheParentsCapture) {
    HWND top = Top(0, 0, 300, 250, WS_POPUP | WS_VISIBLE);
    Handlers()[top] = Painter(RGB(255, 255, 255));
    HWND child = Child(top, 20, 30, 200, 150, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
    Handlers()[child] = Painter(RGB(0, 0, 255));
    LayerTest::Pump();
    const int b = Bar();
    const CapturedImage image = LayerTest::Capture(top);
    EXPECT_EQ(image.At(20 + 200 - b / 2, 30 + 150 - b / 2), GetSysColor(COLOR_BTNFACE));
    std::set<COLORREF> down;
    for (int i = 0; i < 150 - b; ++i) {
        down.insert(image.At(20 + 200 - b / 2, 30 + i));
    }
    EXPECT_GT(down.size(), 1u);
    EXPECT_EQ(down.count(RGB(0, 0, 255)), 0u);
    // Hidden with its window.
    ShowWindow(child, SW_HIDE);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::Capture(top).At(20 + 200 - b / 2, 40), RGB(255, 255, 255));
}

TEST_F(ScrollBars, WindowShowAndEnable) {
    Scrolled s(0);
    // A window that never had a bar: no information, an empty range.
    SCROLLINFO none = Info(SIF_ALL);
    EXPECT_FALSE(GetScrollInfo(s.hwnd, SB_VERT, &none));
    int lo = 7;
    int hi = 7;
    EXPECT_TRUE(GetScrollRange(s.hwnd, SB_HORZ, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(GetScrollPos(s.hwnd, SB_VERT), 0);
    EXPECT_EQ(s.Client(), RECT(0, 0, 200, 150));
    // A range shows it.
    EXPECT_TRUE(SetScrollRange(s.hwnd, SB_VERT, 0, 100, TRUE));
    EXPECT_EQ(s.Client(), RECT(0, 0, 200 - Bar(), 150));
    // ShowScrollBar sets and clears the styles; both at once with SB_BOTH.
    EXPECT_TRUE(ShowScrollBar(s.hwnd, SB_BOTH, TRUE));
    EXPECT_EQ(s.Client(), RECT(0, 0, 200 - Bar(), 150 - Bar()));
    EXPECT_TRUE(ShowScrollBar(s.hwnd, SB_HORZ, FALSE));
    EXPECT_EQ(s.Client(), RECT(0, 0, 200 - Bar(), 150));
    EXPECT_FALSE(ShowScrollBar(s.hwnd, 7, TRUE));
    EXPECT_FALSE(ShowScrollBar(nullptr, SB_VERT, TRUE));

    // Disabled, the bar takes no click; enabling answers whether anything
    // changed.
    EXPECT_TRUE(EnableScrollBar(s.hwnd, SB_VERT, ESB_DISABLE_BOTH));
    EXPECT_FALSE(EnableScrollBar(s.hwnd, SB_VERT, ESB_DISABLE_BOTH));
    UntrackedClick(DownArrow());
    EXPECT_TRUE(s.log.empty());
    EXPECT_TRUE(EnableScrollBar(s.hwnd, SB_VERT, ESB_ENABLE_BOTH));
    // One arrow disabled: it takes no click, the other does.
    EXPECT_TRUE(EnableScrollBar(s.hwnd, SB_VERT, ESB_DISABLE_DOWN));
    TrackedClick(DownArrow());
    EXPECT_TRUE(s.log.empty());
    LayerTest::Advance(1000);
    TrackedClick(UpArrow());
    EXPECT_EQ(s.log, (std::vector<Report>{Posted(WM_VSCROLL, SB_LINEUP),
                                          Posted(WM_VSCROLL, SB_ENDSCROLL)}));
    EXPECT_FALSE(EnableScrollBar(s.hwnd, SB_VERT, 0x10));

    // SB_CTL works on a bar control.
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17,
                               100, s.hwnd, nullptr, nullptr, nullptr);
    SCROLLINFO si = Info(SIF_RANGE | SIF_POS, 0, 50, 0, 20);
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 20);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 30, TRUE), 20);
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(hi, 50);
    EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
    EXPECT_FALSE(IsWindowEnabled(bar));
    EXPECT_TRUE(ShowScrollBar(bar, SB_CTL, FALSE));
    EXPECT_FALSE(IsWindowVisible(bar));
}

TEST_F(ScrollBars, WindowVetoingItsBarInNcCalcSize) {
    // The grid's way of refusing a bar: the style goes before the frame is
    // calculated, and the bar follows the style.
    HWND hwnd = Top(0, 0, 200, 150, WS_POPUP | WS_VISIBLE);
    bool veto = true;
    Handlers()[hwnd] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NCCALCSIZE && veto) {
            SetWindowLongA(h, GWL_STYLE,
                           GetWindowLongA(h, GWL_STYLE) & ~static_cast<LONG>(WS_VSCROLL));
        }
        return DefWindowProcA(h, m, w, l);
    };
    const SCROLLINFO si = Info(SIF_RANGE | SIF_PAGE, 0, 127, 16, 0);
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    LayerTest::Pump();
    RECT r{};
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.Right, 200);
    EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(200 - Bar() / 2, 70)), HTCLIENT);
    const CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    std::set<COLORREF> column;
    for (int y = 0; y < 150; ++y) {
        column.insert(frame.At(200 - Bar() / 2, y));
    }
    EXPECT_EQ(column.size(), 1u);
    // Allowed again, it shows with its range.
    veto = false;
    ShowScrollBar(hwnd, SB_VERT, TRUE);
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.Right, 200 - Bar());
    EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(200 - Bar() / 2, 70)), HTVSCROLL);
    SCROLLINFO read = Info(SIF_RANGE);
    EXPECT_TRUE(GetScrollInfo(hwnd, SB_VERT, &read));
    EXPECT_EQ(read.nMax, 127);
}

TEST_F(ScrollBars, WindowScrollHandlerThrowing) {
    Scrolled s(WS_VSCROLL);
    s.Set(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 127, 16, 40);
    s.answer = [](UINT, WORD code) {
        if (code == SB_LINEDOWN) {
            throw std::runtime_error("scroll handler");
        }
    };
    RawMouseInput(RawMouseKind::Press, DownArrow(), 1);
    EXPECT_THROW(LayerTest::Pump(), std::runtime_error);
    // The tracking let go of the mouse and the bar.
    EXPECT_EQ(GetCapture(), nullptr);
    RawMouseInput(RawMouseKind::Release, DownArrow(), 1);
    LayerTest::Pump();
    EXPECT_EQ(s.log.back(), Posted(WM_VSCROLL, SB_ENDSCROLL));
    s.answer = nullptr;
    s.log.clear();
    LayerTest::Advance(1000);
    TrackedClick(DownArrow());
    EXPECT_EQ(s.log, (std::vector<Report>{Posted(WM_VSCROLL, SB_LINEDOWN),
                                          Posted(WM_VSCROLL, SB_ENDSCROLL)}));
}

TEST_F(ScrollBars, WindowDestroyedByItsScrollHandler) {
    Scrolled s(WS_VSCROLL);
    s.answer = [&](UINT, WORD) { DestroyWindow(s.hwnd); };
    TrackedClick(DownArrow());
    EXPECT_FALSE(IsWindow(s.hwnd));
    EXPECT_EQ(s.log.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    LayerTest::Pump();
}

} // namespace
