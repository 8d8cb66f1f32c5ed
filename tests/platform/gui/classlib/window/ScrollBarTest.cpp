// The "SCROLLBAR" class: SetScrollInfo's rules, the class's messages, and
// the user's actions reported to the parent while the position stays where
// the program puts it.

#include "WindowTestSupport.h"
#include "platform/gui/Controls.h"

#include <string>
#include <vector>

using namespace wintest;

namespace {

// One notification as the parent received it. The position is the one carried in the message,
// which need not be the bar's own.
struct Scroll {
    UINT msg;
    WORD code;
    int pos;
    HWND bar;
    bool operator==(const Scroll&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Scroll& s) {
    return os << "{" << (s.msg == WM_VSCROLL ? "V" : "H") << " code " << s.code << " pos " << s.pos
              << "}";
}

// A parent recording the scroll notifications; `answer` may set the
// position the way a program does.
struct Host {
    HWND top = nullptr;
    std::vector<Scroll> log;
    std::function<void(HWND bar, WORD code)> answer;

    Host() {
        top = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
        // The handler keeps a pointer to this object, so a Host has to stay where it was
        // constructed and must not be copied or moved.
        Handlers()[top] = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_VSCROLL || m == WM_HSCROLL) {
                // The message carries the position in 16 bits; the cast through a signed type
                // keeps a negative one negative. The entry is stored before the answer runs, so it
                // is there even when the answer destroys the bar.
                log.push_back(Scroll{m, LOWORD(w), static_cast<int16_t>(HIWORD(w)),
                                     reinterpret_cast<HWND>(l)});
                if (answer) {
                    answer(reinterpret_cast<HWND>(l), LOWORD(w));
                }
                return 0;
            }
            return DefWindowProcA(h, m, w, l);
        };
    }

    // The rectangle is in the parent's client coordinates. The parent is the receiver of the bar's
    // notifications.
    HWND Bar(DWORD style, RECT r) {
        return CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | style, r.Left, r.Top,
                               r.Width(), r.Height(), top, nullptr, nullptr, nullptr);
    }
};

// Arguments the mask does not select may hold anything, which the case NothingAsked uses.
SCROLLINFO Info(UINT mask, int min = 0, int max = 0, UINT page = 0, int pos = 0) {
    return SCROLLINFO{sizeof(SCROLLINFO), mask, min, max, page, pos, 0};
}

// SIF_ALL includes the track position, so during a drag this returns both the thumb's place and
// the position the program set.
SCROLLINFO Read(HWND bar) {
    SCROLLINFO si = Info(SIF_ALL);
    SendMessageA(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    return si;
}

struct InfoCase {
    const char* name;
    SCROLLINFO set;
    int min, max;
    UINT page;
    int pos;
};

class ScrollInfoRules : public LayerFixture, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ScrollInfoRules, SetScrollInfoClampsAsWindowsDoes) {
    // Each case changes one bar that starts at range 0..99, page 10, position 20. What the case
    // does not ask for has to come out unchanged, unless a new limit forces it.
    const InfoCase& c = GetParam();
    Host host;
    HWND bar = host.Bar(SBS_VERT, RECT(10, 10, 27, 210));
    SCROLLINFO start = Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 20);
    SendMessageA(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&start));
    SCROLLINFO set = c.set;
    // The message answers the position after limiting, not the one asked for and not the old one.
    EXPECT_EQ(SendMessageA(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&set)), c.pos);
    const SCROLLINFO now = Read(bar);
    EXPECT_EQ(now.nMin, c.min);
    EXPECT_EQ(now.nMax, c.max);
    EXPECT_EQ(now.nPage, c.page);
    EXPECT_EQ(now.nPos, c.pos);
    // Without a drag the track position is the same as the position.
    EXPECT_EQ(now.nTrackPos, c.pos);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), c.pos);
    // Changes made by the program are not reported to the parent; that is for the user's actions.
    EXPECT_TRUE(host.log.empty());
}

// The last position is maximum - page + 1: with 0..99 and page 10 that is 90, so 95 becomes 90.
// Narrowing the range to 0..24 gives 15 and pulls the old 20 back to it. A page is at most the
// length of the range: 500 becomes 100, which leaves 0 as the one position. A minimum above the
// maximum gives the range 0..0, where the page of 10 shrinks to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollInfoRules,
    ::testing::Values(
        InfoCase{"PositionOnly", Info(SIF_POS, 0, 0, 0, 50), 0, 99, 10, 50},
        InfoCase{"PositionPastTheLastPage", Info(SIF_POS, 0, 0, 0, 95), 0, 99, 10, 90},
        InfoCase{"PositionBelowTheMinimum", Info(SIF_POS, 0, 0, 0, -5), 0, 99, 10, 0},
        InfoCase{"PageLongerThanTheRange", Info(SIF_PAGE, 0, 0, 500, 0), 0, 99, 100, 0},
        InfoCase{"NarrowerRangeMovesThePosition", Info(SIF_RANGE, 0, 24, 0, 0), 0, 24, 10, 15},
        InfoCase{"MinimumAboveMaximumEmptiesTheRange", Info(SIF_RANGE, 50, 10, 0, 0), 0, 0, 1, 0},
        InfoCase{"NegativeRange", Info(SIF_RANGE | SIF_POS, -50, -10, 0, -100), -50, -10, 10, -50},
        InfoCase{"NothingAsked", Info(0, 5, 6, 7, 8), 0, 99, 10, 20}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

TEST_F(ScrollBars, ClassMessagesAnswerAsWindowsDoes) {
    Host host;
    HWND bar = host.Bar(SBS_HORZ, RECT(10, 10, 210, 27));
    // A new control's range is empty.
    SCROLLINFO si = Read(bar);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 0);
    EXPECT_EQ(SendMessageA(bar, SBM_SETRANGE, 0, 200), 0);
    // SBM_SETPOS answers the old position when it moved, else 0.
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 30, TRUE), 0);
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 60, TRUE), 30);
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 60, TRUE), 0);
    // 999 is limited to 200, the maximum itself, since no page has been set that would end the
    // positions earlier. The answer is still the old position.
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 999, TRUE), 60);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 200);
    // SBM_SETRANGE moves a position that no longer fits.
    EXPECT_EQ(SendMessageA(bar, SBM_SETRANGE, 0, 100), 200);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 100);
    // Only the parts asked for are written; none asked answers FALSE.
    SCROLLINFO part{sizeof(SCROLLINFO), SIF_POS, -1, -1, 77, -1, -1};
    EXPECT_TRUE(SendMessageA(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&part)));
    // The filler values in the other fields have to survive, which proves that they were not
    // written.
    EXPECT_EQ(part.nPos, 100);
    EXPECT_EQ(part.nMin, -1);
    EXPECT_EQ(part.nPage, 77u);
    SCROLLINFO none{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(SendMessageA(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&none)));
    // This keeps a dialog from using the arrow keys to change the focus, so they reach the bar.
    EXPECT_EQ(SendMessageA(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    ::testing::internal::CaptureStderr();
    // Sent twice, with one line expected on stderr: an unknown message is reported the first time
    // and then answered quietly.
    EXPECT_EQ(SendMessageA(bar, 0x00E3 /* SBM_GETRANGE */, 0, 0), 0);
    EXPECT_EQ(SendMessageA(bar, 0x00E3, 0, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quarvel-layer: \"SCROLLBAR\" does not know message 0x00E3; answered 0\n");
    EXPECT_TRUE(host.log.empty());
}

// A vertical bar 17 x 200 at (10, 10) of the parent, range 0..99, half a
// range per page: the thumb covers the upper half of the track at 0.
struct VerticalBar : Host {
    HWND bar;
    // The base class has made the parent window by now, so the bar can be created in it. With a
    // page of 50 the last position is 99 - 50 + 1 = 50.
    VerticalBar() {
        bar = Bar(SBS_VERT, RECT(10, 10, 27, 210));
        SCROLLINFO si = Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 50, 0);
        SendMessageA(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
    }
};

// The parent's client area starts at the screen's corner, so points here are the parent's own
// coordinates. Pumping lets the bar handle the input before the test looks at the log.
void Press(POINT p) {
    RawMouseInput(RawMouseKind::Press, p, 1);
    LayerTest::Pump();
}
void Release(POINT p) {
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

TEST_F(ScrollBars, ArrowAndPageClicksReportAndLeaveThePositionToTheProgram) {
    VerticalBar v;
    const CapturedImage before = LayerTest::Capture(v.bar);
    // The lower arrow, then the track below the thumb.
    Press(POINT{18, 205});
    Release(POINT{18, 205});
    Press(POINT{18, 170});
    Release(POINT{18, 170});
    // Each click gives its code on the press and SB_ENDSCROLL on the release. The position in
    // these messages stays 0; only the thumb codes carry one.
    const std::vector<Scroll> expected{{WM_VSCROLL, SB_LINEDOWN, 0, v.bar},
                                       {WM_VSCROLL, SB_ENDSCROLL, 0, v.bar},
                                       {WM_VSCROLL, SB_PAGEDOWN, 0, v.bar},
                                       {WM_VSCROLL, SB_ENDSCROLL, 0, v.bar}};
    EXPECT_EQ(v.log, expected);
    EXPECT_EQ(SendMessageA(v.bar, SBM_GETPOS, 0, 0), 0);
    // The thumb did not move either.
    const CapturedImage after = LayerTest::Capture(v.bar);
    EXPECT_EQ(after.rgb, before.rgb);
    // A program that follows the reports moves it.
    v.log.clear();
    // Answers the line code alone. The click also sends SB_ENDSCROLL, and moving on that as well
    // would give 10 instead of 5.
    v.answer = [](HWND bar, WORD code) {
        if (code == SB_LINEDOWN) {
            SendMessageA(bar, SBM_SETPOS, SendMessageA(bar, SBM_GETPOS, 0, 0) + 5, TRUE);
        }
    };
    Press(POINT{18, 205});
    Release(POINT{18, 205});
    EXPECT_EQ(SendMessageA(v.bar, SBM_GETPOS, 0, 0), 5);
    EXPECT_NE(LayerTest::Capture(v.bar).rgb, before.rgb);
    // The bar captures the mouse while a button is down and has to give it back on release.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBars, HeldArrowRepeatsOnTheLayersClock) {
    VerticalBar v;
    Press(POINT{18, 205});
    // The press itself reports once; the repeats come later from the clock.
    EXPECT_EQ(v.log.size(), 1u);
    LayerTest::Advance(200);
    // The first repeat waits longer than the following ones: none has come by 200, one by 260, and
    // two more within the next 100.
    EXPECT_EQ(v.log.size(), 1u);
    LayerTest::Advance(60);
    EXPECT_EQ(v.log.size(), 2u);
    LayerTest::Advance(100);
    EXPECT_EQ(v.log.size(), 4u);
    Release(POINT{18, 205});
    LayerTest::Advance(500);
    // Four line codes and the one SB_ENDSCROLL. The 500 after the release add nothing, so the
    // repeating has stopped.
    ASSERT_EQ(v.log.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.log[i].code, SB_LINEDOWN);
    }
    EXPECT_EQ(v.log.back().code, SB_ENDSCROLL);
}

TEST_F(ScrollBars, ThumbDragReportsTheTrackWhileThePositionHolds) {
    VerticalBar v;
    std::vector<SCROLLINFO> seen;
    // Reads the bar from inside the notification, so seen[i] is its state while log[i] was being
    // reported.
    v.answer = [&](HWND bar, WORD) { seen.push_back(Read(bar)); };
    Press(POINT{18, 50});
    RawMouseInput(RawMouseKind::Move, POINT{18, 80});
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Move, POINT{18, 100});
    LayerTest::Pump();
    // Two moves, two entries: pressing on the thumb reports nothing by itself.
    ASSERT_EQ(v.log.size(), 2u);
    EXPECT_EQ(v.log[0].code, SB_THUMBTRACK);
    EXPECT_EQ(v.log[1].code, SB_THUMBTRACK);
    EXPECT_GT(v.log[0].pos, 0);
    EXPECT_GT(v.log[1].pos, v.log[0].pos);
    // During the drag: the track position is the thumb's, the position the
    // program's.
    EXPECT_EQ(seen[1].nTrackPos, v.log[1].pos);
    EXPECT_EQ(seen[1].nPos, 0);
    const int dragged = v.log[1].pos;
    Release(POINT{18, 100});
    ASSERT_EQ(v.log.size(), 4u);
    EXPECT_EQ(v.log[2], (Scroll{WM_VSCROLL, SB_THUMBPOSITION, dragged, v.bar}));
    // The track position still holds the dragged value while SB_THUMBPOSITION is handled, so a
    // program can take it from there.
    EXPECT_EQ(seen[2].nTrackPos, dragged);
    EXPECT_EQ(v.log[3].code, SB_ENDSCROLL);
    // Nobody set it: the position holds, and the track reads it again.
    const SCROLLINFO after = Read(v.bar);
    EXPECT_EQ(after.nPos, 0);
    EXPECT_EQ(after.nTrackPos, 0);
}

TEST_F(ScrollBars, ProgramFollowingTheDragMovesThePosition) {
    VerticalBar v;
    v.answer = [](HWND bar, WORD code) {
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
            // Asks the bar for the track position instead of using the message, whose 16 bits
            // could not carry a large one.
            SCROLLINFO si = Info(SIF_TRACKPOS);
            SendMessageA(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
            SendMessageA(bar, SBM_SETPOS, si.nTrackPos, TRUE);
        }
    };
    Press(POINT{18, 50});
    RawMouseInput(RawMouseKind::Move, POINT{18, 90});
    LayerTest::Pump();
    const int during = static_cast<int>(SendMessageA(v.bar, SBM_GETPOS, 0, 0));
    EXPECT_GT(during, 0);
    Release(POINT{18, 90});
    // The release reports the place reached by the last move, so following it leaves the position
    // where it was.
    EXPECT_EQ(SendMessageA(v.bar, SBM_GETPOS, 0, 0), during);
}

TEST_F(ScrollBars, KeysReportLinesPagesAndEnds) {
    Host host;
    HWND bar = host.Bar(SBS_HORZ | WS_TABSTOP, RECT(10, 10, 210, 27));
    SendMessageA(bar, SBM_SETRANGE, 0, 100);
    // Key input goes to the window with the focus, so without this the bar would hear nothing.
    SetFocus(bar);
    const struct {
        UINT vk;
        WORD code;
    } keys[] = {{VK_RIGHT, SB_LINEDOWN}, {VK_LEFT, SB_LINEUP}, {VK_NEXT, SB_PAGEDOWN},
                {VK_PRIOR, SB_PAGEUP},   {VK_HOME, SB_TOP},    {VK_END, SB_BOTTOM}};
    std::vector<Scroll> expected;
    // Pressing a key gives its code and letting go gives SB_ENDSCROLL. The parent does not answer,
    // so the position in every entry stays 0.
    for (const auto& k : keys) {
        RawKeyInput(true, k.vk, 0, true);
        RawKeyInput(false, k.vk, 0, true);
        LayerTest::Pump();
        expected.push_back({WM_HSCROLL, k.code, 0, bar});
        expected.push_back({WM_HSCROLL, SB_ENDSCROLL, 0, bar});
    }
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 0);
}

TEST_F(ScrollBars, DisableNoScrollStopsABarWithNothingToScroll) {
    VerticalBar v;
    // A page of 100 covers the whole range 0..99, so nothing is left to scroll; with
    // SIF_DISABLENOSCROLL the bar then stops taking input.
    SCROLLINFO si = Info(SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 100, 0);
    SendMessageA(v.bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
    Press(POINT{18, 205});
    Release(POINT{18, 205});
    EXPECT_TRUE(v.log.empty());
    // Something to scroll again: it answers again.
    si = Info(SIF_PAGE, 0, 0, 10, 0);
    SendMessageA(v.bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
    Press(POINT{18, 205});
    Release(POINT{18, 205});
    EXPECT_EQ(v.log.size(), 2u);
    // A disabled window's bar takes nothing either.
    EnableWindow(v.bar, FALSE);
    // Sent straight to the window, past the input path that would skip a disabled one, so the
    // bar's own check is tested. The point is the lower arrow again in the bar's coordinates: 18 -
    // 10 = 8 and 205 - 10 = 195.
    SendMessageA(v.bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 195));
    SendMessageA(v.bar, WM_LBUTTONUP, 0, MAKELPARAM(8, 195));
    EXPECT_EQ(v.log.size(), 2u);
}

TEST_F(ScrollBars, AHandlerThatDestroysTheBarEndsCleanly) {
    VerticalBar v;
    // The bar goes away while it is still sending its first notification, so after the parent
    // returns it must not touch its own state again.
    v.answer = [](HWND bar, WORD) { DestroyWindow(bar); };
    Press(POINT{18, 205});
    Release(POINT{18, 205});
    EXPECT_FALSE(IsWindow(v.bar));
    // Just the line code: the release finds no bar, so no SB_ENDSCROLL follows.
    EXPECT_EQ(v.log.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    // Whatever is still queued for the destroyed window has to pass without effect.
    LayerTest::Pump();
}

} // namespace
