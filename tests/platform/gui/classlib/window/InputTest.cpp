/*
 * Feeds raw mouse and keyboard input to the layer and checks the messages, capture, focus,
 * activation and cursor that result. Many tests use a Recorder, which installs a catch-all handler
 * and logs chosen messages; a handler set for one window replaces it there, so such handlers log
 * for themselves when the test needs it. Posted input reaches the log when LayerTest::Pump
 * retrieves it, so the tests pump before reading, while messages that are sent directly, such as
 * WM_CAPTURECHANGED, are there at once. Double-click timing is driven by advancing
 * LayerTest::Clock().
 */
#include "WindowTestSupport.h"

#include <ostream>

#include <string>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

using Input = LayerFixture;

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the listed messages for every window, then lets DefWindowProc
// answer.
class Recorder {
public:
    explicit Recorder(std::vector<UINT> which) : which_(std::move(which)) {
        // The null key stands for windows that have no handler of their own. The lambda holds this
        // object's address, so a recorder must not be copied or moved, and a second one would take
        // the place of the first.
        Handlers()[nullptr] = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (std::find(which_.begin(), which_.end(), m) != which_.end()) {
                // Logging comes before DefWindowProcA, so messages that it sends in turn, such as
                // a wheel message passed to the parent, are listed after the one that caused them.
                seen.push_back(Seen{h, m, w, l});
            }
            return DefWindowProcA(h, m, w, l);
        };
    }
    // Drops the parameters so that a whole sequence of windows and messages can be compared in one
    // go.
    std::vector<std::pair<HWND, UINT>> Pairs() const {
        std::vector<std::pair<HWND, UINT>> r;
        for (const Seen& s : seen) {
            r.emplace_back(s.hwnd, s.msg);
        }
        return r;
    }
    std::vector<Seen> seen;

private:
    std::vector<UINT> which_;
};

// Only feeds the input and does not pump, so a caller can queue several clicks or move the clock
// between them first.
void Click(POINT p, int button = 1) {
    RawMouseInput(RawMouseKind::Press, p, button);
    RawMouseInput(RawMouseKind::Release, p, button);
}

// One pair of clicks: the first is a left click at (50, 50), and the fields describe how the
// second differs from it and which message its press must become.
struct DoubleClickCase {
    const char* name;
    UINT classStyle;
    uint32_t gapMs;
    bool moves;   // the second press moves sideways ...
    int pastHalf; // ... by half the double-click rectangle and this many pixels more
    int secondButton;
    UINT expectedSecond;
};

// Rows print as their names, so test names stay the same in every build.
void PrintTo(const DoubleClickCase& row, std::ostream* os) {
    *os << row.name;
}

class DoubleClicks : public LayerFixture, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClicks, SecondPressBecomesWhatWindowsMakesOfIt) {
    const DoubleClickCase& c = GetParam();
    Recorder rec({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK});
    HWND w = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, c.classStyle);
    LayerTest::Pump();
    Click(POINT{50, 50});
    LayerTest::Clock().Advance(c.gapMs);
    // The double-click rectangle is centred on the first press, so half its width is the furthest
    // the second may lie from it. With a width of 4, a pastHalf of 0 moves 2 pixels and still
    // makes a double click, and 1 moves 3 pixels and does not.
    const int dx = c.moves ? GetSystemMetrics(SM_CXDOUBLECLK) / 2 + c.pastHalf : 0;
    Click(POINT{50 + dx, 50}, c.secondButton);
    LayerTest::Pump();
    // Releases are not among the recorded messages, so two clicks leave two entries.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(rec.seen[1].msg, c.expectedSecond);
    EXPECT_EQ(rec.seen[1].hwnd, w);
}

// Quick is the base case, and each other row varies one condition from it. Both limits are tested
// on either side: 500 ms still counts and 501 does not, and likewise the edge of the rectangle and
// one pixel beyond.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleClicks,
    ::testing::Values(
        DoubleClickCase{"Quick", CS_DBLCLKS, 100, false, 0, 1, WM_LBUTTONDBLCLK},
        DoubleClickCase{"AtTheTimeLimit", CS_DBLCLKS, 500, false, 0, 1, WM_LBUTTONDBLCLK},
        DoubleClickCase{"TooLate", CS_DBLCLKS, 501, false, 0, 1, WM_LBUTTONDOWN},
        DoubleClickCase{"WithinTheRectangle", CS_DBLCLKS, 100, true, 0, 1, WM_LBUTTONDBLCLK},
        DoubleClickCase{"TooFar", CS_DBLCLKS, 100, true, 1, 1, WM_LBUTTONDOWN},
        DoubleClickCase{"OtherButton", CS_DBLCLKS, 100, false, 0, 2, WM_RBUTTONDOWN},
        DoubleClickCase{"ClassWithoutDoubleClicks", 0, 100, false, 0, 1, WM_LBUTTONDOWN}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(Input, ThirdQuickClickIsAPlainPressAgain) {
    Recorder rec({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, CS_DBLCLKS);
    // The presses are 50 ms apart at one point, so the third is close enough to the second to pair
    // with it. It must not, because a double click uses up both of its presses and the count
    // starts afresh.
    for (int i = 0; i < 3; ++i) {
        Click(POINT{10, 10});
        LayerTest::Clock().Advance(50);
    }
    LayerTest::Pump();
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_EQ(rec.seen[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(rec.seen[1].msg, WM_LBUTTONDBLCLK);
    EXPECT_EQ(rec.seen[2].msg, WM_LBUTTONDOWN);
}

TEST_F(Input, CaptureTakesMovesOutsideTheWindowInClientCoordinates) {
    Recorder rec({WM_MOUSEMOVE, WM_CAPTURECHANGED, WM_LBUTTONUP});
    HWND top = Top(100, 100, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 50, 50, 20, 20);
    HWND other = Child(top, 0, 0, 20, 20);
    // SetCapture returns the previous holder, here none. For the same reason no WM_CAPTURECHANGED
    // is logged, and the two mouse messages are the only entries expected below.
    EXPECT_EQ(SetCapture(child), nullptr);
    RawMouseInput(RawMouseKind::Move,
                  POINT{145, 145}); // over `other`'s neighbourhood, left-above child
    RawMouseInput(RawMouseKind::Release, POINT{110, 110}, 1); // over `other`
    LayerTest::Pump();
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].hwnd, child);
    // The child's screen origin is (150, 150), the top window's 100 plus its own 50. The move at
    // 145 is therefore -5 in its client area, and the release at 110 is -40. GET_X_LPARAM keeps
    // the sign, which LOWORD would lose.
    EXPECT_EQ(GET_X_LPARAM(rec.seen[0].lParam), -5);
    EXPECT_EQ(GET_Y_LPARAM(rec.seen[0].lParam), -5);
    EXPECT_EQ(rec.seen[1].hwnd, child);
    EXPECT_EQ(rec.seen[1].msg, WM_LBUTTONUP);
    EXPECT_EQ(GET_X_LPARAM(rec.seen[1].lParam), -40);
    rec.seen.clear();
    EXPECT_EQ(SetCapture(other), child);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // No pump is needed here, since WM_CAPTURECHANGED is sent within SetCapture and
    // ReleaseCapture. It goes to the window losing the capture, and lParam names the new holder:
    // `other` for the first change, null for the release.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].hwnd, child);
    EXPECT_EQ(rec.seen[0].lParam, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(rec.seen[1].hwnd, other);
    EXPECT_EQ(rec.seen[1].lParam, 0);
    // A dying capture holder lets go.
    SetCapture(child);
    DestroyWindow(child);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, HostGrabsThePointerOnlyWhenNoButtonIsDown) {
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 10, 10, 20, 20);
    SetCapture(child);
    // With no button down, the platform would not deliver moves outside the host, so the capture
    // has to be backed by a real pointer grab.
    EXPECT_TRUE(LayerTest::PointerGrabbed(top));
    ReleaseCapture();
    EXPECT_FALSE(LayerTest::PointerGrabbed(top));
    // A drag: the toolkit's implicit grab covers it.
    RawMouseInput(RawMouseKind::Press, POINT{15, 15}, 1);
    SetCapture(child);
    EXPECT_FALSE(LayerTest::PointerGrabbed(top));
    // The button goes up before the capture is released, which leaves no drag in progress for the
    // next step.
    RawMouseInput(RawMouseKind::Release, POINT{15, 15}, 1);
    ReleaseCapture();
    // A hidden host lets go.
    SetCapture(child);
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(LayerTest::PointerGrabbed(top));
}

TEST_F(Input, ApplicationDeactivationLetsGoOfTheGrabAndCancelsTheCapture) {
    Recorder rec({WM_CANCELMODE, WM_CAPTURECHANGED});
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 10, 10, 20, 20);
    SetCapture(child);
    ASSERT_TRUE(LayerTest::PointerGrabbed(top));
    LayerTest::QtApplicationDeactivated();
    EXPECT_FALSE(LayerTest::PointerGrabbed(top));
    EXPECT_EQ(GetCapture(), nullptr);
    using P = std::pair<HWND, UINT>;
    // The order matters: the holder is told to cancel first and hears of the lost capture second.
    // DefWindowProcA answers WM_CANCELMODE by releasing the capture.
    EXPECT_EQ(rec.Pairs(), (std::vector<P>{P{child, WM_CANCELMODE}, P{child, WM_CAPTURECHANGED}}));

    // A holder that keeps the capture through WM_CANCELMODE loses it all the same.
    rec.seen.clear();
    // This handler replaces the recorder's for the child, so it logs the two messages itself.
    // Returning 0 keeps DefWindowProcA from releasing the capture, so the layer has to take it
    // away after WM_CANCELMODE.
    Handlers()[child] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CANCELMODE || m == WM_CAPTURECHANGED) {
            rec.seen.push_back(Seen{h, m, w, l});
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    SetCapture(child);
    LayerTest::QtApplicationDeactivated();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(LayerTest::PointerGrabbed(top));
    EXPECT_EQ(rec.Pairs(), (std::vector<P>{P{child, WM_CANCELMODE}, P{child, WM_CAPTURECHANGED}}));

    // Without a capture nothing is sent.
    rec.seen.clear();
    LayerTest::QtApplicationDeactivated();
    EXPECT_TRUE(rec.seen.empty());
}

// The values are copied out of the MOUSEHOOKSTRUCT because the hook's pointer is good only during
// the call.
struct MouseHookCall {
    int code;
    UINT msg;
    HWND hwnd;
    POINT pt;
    UINT hit;
};
// A hook procedure is a plain function with no context argument, so the test hands it the list
// through this pointer. It must be set before the hook can run, and it points to a local vector of
// the test.
std::vector<MouseHookCall>* mouseHookCalls = nullptr;

LRESULT DropLeftPress(int code, WPARAM msg, LPARAM l) {
    const auto* hs = reinterpret_cast<const MOUSEHOOKSTRUCT*>(l);
    mouseHookCalls->push_back(
        MouseHookCall{code, static_cast<UINT>(msg), hs->hwnd, hs->pt, hs->wHitTestCode});
    // A nonzero result from a mouse hook discards the message; zero lets it through.
    return msg == WM_LBUTTONDOWN ? 1 : 0;
}

TEST_F(Input, MouseHookSeesThePressAndCanDropIt) {
    std::vector<MouseHookCall> calls;
    mouseHookCalls = &calls;
    Recorder rec({WM_LBUTTONDOWN, WM_LBUTTONUP});
    HWND top = Top(30, 40, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 10, 10, 20, 20);
    SetWindowsHookExA(WH_MOUSE, DropLeftPress, nullptr, GetCurrentThreadId());
    Click(POINT{45, 55});
    // Peeking runs the hook with HC_NOREMOVE; the dropped press is gone even so.
    MSG m;
    // The press is first in the queue, but the hook drops it, so the peek moves on and finds the
    // release. PM_NOREMOVE leaves that release in the queue for the pump further down.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONUP));
    ASSERT_FALSE(calls.empty());
    for (const MouseHookCall& c : calls) {
        // No call came with HC_ACTION, so the hook ran when the messages were peeked at and not
        // when the click arrived.
        EXPECT_EQ(c.code, HC_NOREMOVE);
    }
    EXPECT_EQ(calls.front().msg, static_cast<UINT>(WM_LBUTTONDOWN));
    // The hook gets the window that hit testing found. The child starts at (40, 50) on the screen
    // and is 20 pixels wide and high, so (45, 55) lies inside it.
    EXPECT_EQ(calls.front().hwnd, child);
    EXPECT_EQ(calls.front().pt.x, 45); // screen coordinates
    EXPECT_EQ(calls.front().pt.y, 55);
    EXPECT_EQ(calls.front().hit, static_cast<UINT>(HTCLIENT));
    calls.clear();
    LayerTest::Pump();
    using P = std::pair<HWND, UINT>;
    // The window gets the release without a press: a message dropped during a peek must not come
    // back when messages are removed.
    EXPECT_EQ(rec.Pairs(), (std::vector<P>{P{child, WM_LBUTTONUP}}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().code, HC_ACTION);
    EXPECT_EQ(calls.back().msg, static_cast<UINT>(WM_LBUTTONUP));
    mouseHookCalls = nullptr;
}

struct LayoutCase {
    const char* name;
    std::vector<UINT> held; // modifiers down before the key
    UINT vk;
    std::vector<WPARAM> chars;
};

TEST_F(Input, KeysWithoutTextTypeTheUsLayout) {
    // The keys below are sent without any text, so the layer has to work out the character from
    // the virtual key and the held modifiers. Ctrl with a letter gives the letter's place in the
    // alphabet, so Ctrl+C is 3. 0xBA is the semicolon key of the US layout, which types a colon
    // with Shift.
    const std::vector<LayoutCase> cases = {
        {"letter", {}, 'A', {'a'}},
        {"shifted letter", {VK_LSHIFT}, 'Q', {'Q'}},
        {"digit", {}, '7', {'7'}},
        {"shifted digit", {VK_LSHIFT}, '2', {'@'}},
        {"space", {}, VK_SPACE, {' '}},
        {"shifted space", {VK_LSHIFT}, VK_SPACE, {' '}},
        {"punctuation", {VK_LSHIFT}, 0xBA, {':'}},
        {"control letter", {VK_LCONTROL}, 'C', {0x03}},
        {"arrow types nothing", {}, VK_LEFT, {}},
        {"control digit types nothing", {VK_LCONTROL}, '5', {}},
    };
    HWND top = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    SetFocus(top);
    std::vector<WPARAM> chars;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CHAR || m == WM_SYSCHAR) {
            chars.push_back(w);
        }
        return DefWindowProcA(h, m, w, l);
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (UINT vk : c.held) {
            RawKeyInput(true, vk);
        }
        RawKeyInput(true, c.vk);
        RawKeyInput(false, c.vk);
        for (UINT vk : c.held) {
            RawKeyInput(false, vk);
        }
        // Pumping after each case lets the modifier releases be retrieved too, so no Shift or Ctrl
        // carries over into the next one.
        LayerTest::Pump();
        EXPECT_EQ(chars, c.chars);
        chars.clear();
    }
    // A platform that reports the key types nothing (a dead key) is believed.
    RawKeyInput(true, 'E', 0, false, u"");
    RawKeyInput(false, 'E');
    LayerTest::Pump();
    EXPECT_TRUE(chars.empty());
}

TEST_F(Input, HitTestingRoutesThePress) {
    Recorder rec({WM_LBUTTONDOWN, WM_NCLBUTTONDOWN});
    HWND top = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND glass = Child(top, 0, 0, 50, 50);
    HWND off = Child(top, 100, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    HWND edge = Child(top, 0, 100, 50, 50);
    // This handler logs nothing, so a press that wrongly stopped at the glass would be missing
    // from the log and fail the count below.
    Handlers()[glass] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_NCHITTEST ? HTTRANSPARENT : DefWindowProcA(h, m, w, l);
    };
    // A window with its own handler bypasses the recorder, so the non-client press is added to the
    // log by hand.
    Handlers()[edge] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NCHITTEST) {
            return HTBOTTOMRIGHT;
        }
        if (m == WM_NCLBUTTONDOWN) {
            rec.seen.push_back(Seen{h, m, w, l});
        }
        return DefWindowProcA(h, m, w, l);
    };
    Click(POINT{10, 10});  // through the glass to the top window
    Click(POINT{110, 10}); // a disabled child passes it to its parent
    Click(POINT{10, 120}); // not the client area
    LayerTest::Pump();
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_EQ(rec.seen[0].hwnd, top);
    EXPECT_EQ(rec.seen[1].hwnd, top);
    // The top window sits at the origin, so its client x equals the screen x of 110. In the
    // disabled child's own coordinates it would have been 10.
    EXPECT_EQ(GET_X_LPARAM(rec.seen[1].lParam), 110);
    EXPECT_EQ(rec.seen[2].hwnd, edge);
    EXPECT_EQ(rec.seen[2].msg, WM_NCLBUTTONDOWN);
    // A non-client press carries the hit-test code in wParam and screen coordinates in lParam. The
    // edge window starts at y = 100, so a client coordinate would have read 20 and not 120.
    EXPECT_EQ(rec.seen[2].wParam, static_cast<WPARAM>(HTBOTTOMRIGHT));
    EXPECT_EQ(GET_Y_LPARAM(rec.seen[2].lParam), 120); // screen coordinates
    (void)off;
}

TEST_F(Input, WheelGoesUnderThePointerAndUpToTheParents) {
    Recorder rec({WM_MOUSEWHEEL});
    HWND top = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 10, 10, 50, 50);
    // The focus is deliberately not on the child: had the wheel followed the focus, the child
    // would never have seen it.
    SetFocus(top);
    RawMouseInput(RawMouseKind::Wheel, POINT{20, 20}, 0, -WHEEL_DELTA);
    LayerTest::Pump();
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].hwnd, child);
    // The wheel distance is a signed value in the high word. Without the cast, -120 would read as
    // 65416.
    EXPECT_EQ(static_cast<int16_t>(HIWORD(rec.seen[0].wParam)), -WHEEL_DELTA);
    EXPECT_EQ(rec.seen[1].hwnd, top); // unhandled, passed on
}

TEST_F(Input, SetCursorAsksTheParentFirst) {
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = "Beam";
    RegisterClassA(&wc);
    HWND beam = CreateWindowExA(0, "Beam", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr,
                                nullptr, nullptr);
    RawMouseInput(RawMouseKind::Move, POINT{10, 10});
    // The parent is asked first but its default answer is no, so the child falls back on its class
    // cursor. The cursor is read without a pump, so the test relies on it being set as the move
    // arrives.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    bool parentAsked = false;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SETCURSOR) {
            // wParam names the window under the pointer, which remains the child while its parent
            // is being asked.
            parentAsked = reinterpret_cast<HWND>(w) == beam;
            SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
            // TRUE ends the processing, so the child does not go on to set its own cursor over the
            // parent's.
            return TRUE;
        }
        return DefWindowProcA(h, m, w, l);
    };
    RawMouseInput(RawMouseKind::Move, POINT{11, 10});
    EXPECT_TRUE(parentAsked);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
}

TEST_F(Input, TrackMouseEventReportsTheLeaveOnce) {
    Recorder rec({WM_MOUSELEAVE});
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND a = Child(top, 0, 0, 50, 50);
    // The pointer has to be inside the window before tracking starts, because asking to track a
    // window that the pointer is not over reports the leave straight away.
    RawMouseInput(RawMouseKind::Move, POINT{10, 10});
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, 0};
    EXPECT_TRUE(TrackMouseEvent(&t));
    // TME_QUERY starts nothing; it fills the structure with the request now in force.
    TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
    TrackMouseEvent(&q);
    EXPECT_EQ(q.hwndTrack, a);
    RawMouseInput(RawMouseKind::Move, POINT{20, 20}); // still inside
    RawMouseInput(RawMouseKind::Move, POINT{70, 70}); // left
    // A leave request is used up once it has been reported, so this further move outside must add
    // nothing to the log.
    RawMouseInput(RawMouseKind::Move, POINT{80, 80});
    LayerTest::Pump();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].hwnd, a);
    // Cancelled tracking reports nothing.
    RawMouseInput(RawMouseKind::Move, POINT{10, 10});
    TrackMouseEvent(&t);
    // Cancelling takes the flag of the request to cancel together with TME_CANCEL, and the same
    // window.
    TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, a, 0};
    TrackMouseEvent(&cancel);
    RawMouseInput(RawMouseKind::Move, POINT{70, 70});
    LayerTest::Pump();
    EXPECT_EQ(rec.seen.size(), 1u);
}

TEST_F(Input, ContextMenuComesFromRightReleaseShiftF10AndTheAppsKey) {
    Recorder rec({WM_CONTEXTMENU});
    HWND top = Top(100, 100, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 10, 10, 50, 50);
    SetFocus(child);
    Click(POINT{120, 130}, 2);
    RawKeyInput(true, VK_SHIFT);
    RawKeyInput(true, VK_F10);
    RawKeyInput(false, VK_F10);
    RawKeyInput(false, VK_SHIFT);
    RawKeyInput(true, VK_APPS);
    RawKeyInput(false, VK_APPS);
    LayerTest::Pump();
    // Each reaches the child, then travels up to the top window.
    ASSERT_EQ(rec.seen.size(), 6u);
    EXPECT_EQ(rec.seen[0].hwnd, child);
    // The mouse gives the menu's position in screen coordinates; in the child's client area the
    // point would be (10, 20).
    EXPECT_EQ(GET_X_LPARAM(rec.seen[0].lParam), 120);
    EXPECT_EQ(GET_Y_LPARAM(rec.seen[0].lParam), 130);
    EXPECT_EQ(rec.seen[1].hwnd, top);
    // The entries come in pairs, child then top, so 2 and 4 are the child's for Shift+F10 and for
    // the Apps key. A menu asked for by keyboard has no position, which lParam shows as -1.
    EXPECT_EQ(rec.seen[2].lParam, -1);
    EXPECT_EQ(rec.seen[4].lParam, -1);
}

TEST_F(Input, KeysCarryWindowsKeyDataAndTranslateIntoCharacters) {
    Recorder rec(
        {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_SYSCOMMAND});
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = Child(top, 0, 0, 50, 20);
    // No focus: the active window takes the keys.
    SetFocus(nullptr);
    RawKeyInput(true, 'A', 0x1E, false, u"a");
    LayerTest::Pump();
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].hwnd, top);
    // The low word is the repeat count, 1, and the scan code goes into bits 16 to 23, which makes
    // 0x001E0001.
    EXPECT_EQ(rec.seen[0].lParam, 1 | (0x1E << 16));
    EXPECT_EQ(rec.seen[1].msg, WM_CHAR);
    EXPECT_EQ(rec.seen[1].wParam, static_cast<WPARAM>('a'));
    EXPECT_TRUE(GetKeyState('A') & 0x8000);
    RawKeyInput(false, 'A', 0x1E);
    // GetAsyncKeyState follows the input as it arrives, while GetKeyState changes when the thread
    // retrieves the key message. Between the release and the pump, the two must therefore
    // disagree.
    EXPECT_FALSE(GetAsyncKeyState('A') & 0x8000); // as arrived
    EXPECT_TRUE(GetKeyState('A') & 0x8000);       // as retrieved: not yet
    LayerTest::Pump();
    EXPECT_FALSE(GetKeyState('A') & 0x8000);
    // The release has the same count and scan code, plus bit 30 for a key that was down before and
    // bit 31 for a key going up: 0x001E0001 becomes 0xC01E0001.
    EXPECT_EQ(static_cast<uint32_t>(rec.seen.back().lParam), 0xC01E0001u);
    rec.seen.clear();

    // AltGr: right Alt with a synthetic left Ctrl types "@" as a character.
    SetFocus(edit);
    RawKeyInput(true, VK_LCONTROL);
    RawKeyInput(true, VK_RMENU, 0x38, true);
    RawKeyInput(true, 'Q', 0x10, false, u"@");
    RawKeyInput(false, 'Q', 0x10);
    RawKeyInput(false, VK_RMENU, 0x38, true);
    RawKeyInput(false, VK_LCONTROL);
    LayerTest::Pump();
    std::vector<UINT> chars;
    for (const Seen& s : rec.seen) {
        // WM_SYSCHAR is collected as well, so an AltGr mistaken for plain Alt would show up in the
        // comparison below.
        if (s.msg == WM_CHAR || s.msg == WM_SYSCHAR) {
            chars.push_back(s.msg);
            EXPECT_EQ(s.wParam, static_cast<WPARAM>('@'));
            EXPECT_EQ(s.hwnd, edit);
        }
    }
    EXPECT_EQ(chars, (std::vector<UINT>{WM_CHAR}));
    rec.seen.clear();

    // Alt alone opens the menu; Alt+F is a system key whose character, taken
    // by no accelerator, asks for the menu of its letter.
    RawKeyInput(true, VK_MENU, 0x38);
    RawKeyInput(false, VK_MENU, 0x38);
    RawKeyInput(true, VK_MENU, 0x38);
    RawKeyInput(true, 'F', 0x21, false, u"f");
    RawKeyInput(false, 'F', 0x21);
    RawKeyInput(false, VK_MENU, 0x38);
    LayerTest::Pump();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Seen& s : rec.seen) {
        // The catch-all handler logs every window without its own handler, so the list is narrowed
        // to what the focused window itself received.
        if (s.hwnd == edit) {
            got.emplace_back(s.msg, s.wParam);
        }
    }
    // The first Alt goes up with nothing pressed in between, so SC_KEYMENU follows its release. In
    // the second round the F came in between, so that release brings no command. There the command
    // follows WM_SYSCHAR, before the F goes up, because it is sent while the character is being
    // handled.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_SYSKEYDOWN, VK_MENU},    {WM_SYSKEYUP, VK_MENU}, {WM_SYSCOMMAND, SC_KEYMENU},
        {WM_SYSKEYDOWN, VK_MENU},    {WM_SYSKEYDOWN, 'F'},   {WM_SYSCHAR, 'f'},
        {WM_SYSCOMMAND, SC_KEYMENU}, {WM_SYSKEYUP, 'F'},     {WM_SYSKEYUP, VK_MENU}};
    EXPECT_EQ(got, expected);
}

TEST_F(Input, FocusAndActivationMessagesComeInWindowsOrder) {
    HWND a = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND b = Top(60, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND bChild = Child(b, 0, 0, 10, 10);
    SetActiveWindow(a);
    ASSERT_EQ(GetFocus(), a);
    // Created after the first activation, so that the messages of the setup stay out of the log.
    Recorder rec({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    SetFocus(bChild);
    // Focusing a child of an inactive window first activates its top window. That activation gives
    // the focus to b itself, and only then does it move on to the child, so b gains and loses the
    // focus on the way.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {a, WM_NCACTIVATE}, {a, WM_ACTIVATE}, {b, WM_NCACTIVATE}, {b, WM_ACTIVATE},
        {a, WM_KILLFOCUS},  {b, WM_SETFOCUS}, {b, WM_KILLFOCUS},  {bChild, WM_SETFOCUS}};
    EXPECT_EQ(rec.Pairs(), expected);
    // The low word of wParam is the activation state. For the window being activated, lParam names
    // the one it takes over from.
    EXPECT_EQ(rec.seen[1].wParam & 0xFFFF, WA_INACTIVE);
    EXPECT_EQ(rec.seen[3].lParam, reinterpret_cast<LPARAM>(a));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetTopWindow(nullptr), b);
    // A disabled window gives up the focus; a destroyed one too.
    EnableWindow(bChild, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    // A disabled window cannot take the focus, so the call returns null and leaves the focus where
    // it was, here nowhere.
    EXPECT_EQ(SetFocus(bChild), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    SetFocus(b);
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
    // Destroying the active window leaves no window active, although a is still visible.
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Input, ClickActivatesUnlessTheWindowDeclines) {
    HWND a = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND b = Top(100, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), b);
    Handlers()[a] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // MA_NOACTIVATE refuses the activation. The active window is read right after the click
        // with no pump, so the decision must be made as the press arrives.
        return m == WM_MOUSEACTIVATE ? MA_NOACTIVATE : DefWindowProcA(h, m, w, l);
    };
    Click(POINT{10, 10});
    EXPECT_EQ(GetActiveWindow(), b);
    // Without its own handler the window answers WM_MOUSEACTIVATE in the default way, and the same
    // click now activates it.
    Handlers().erase(a);
    Click(POINT{10, 10});
    EXPECT_EQ(GetActiveWindow(), a);
    // Deactivation cancels the capture.
    SetCapture(a);
    SetActiveWindow(b);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, VkKeyScanFollowsTheUsLayout) {
    struct Row {
        char ch;
        short expected;
    };
    // The low byte is the virtual key and 0x100 means that Shift is needed: '@' is Shift with the
    // 2 key, 0x132. A character that no key types gives -1.
    const Row rows[] = {{'a', 'A'},  {'A', 0x100 | 'A'},  {'7', '7'},      {'@', 0x100 | '2'},
                        {';', 0xBA}, {'?', 0x100 | 0xBF}, {' ', VK_SPACE}, {'\x01', -1}};
    for (const Row& r : rows) {
        // The character is printed as a number, since a control character would not be readable in
        // a failure message.
        EXPECT_EQ(VkKeyScanA(r.ch), r.expected) << "character " << static_cast<int>(r.ch);
    }
}

} // namespace
