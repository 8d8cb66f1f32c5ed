#include "WindowTestSupport.h"

#include <string>
#include <vector>

using namespace wintest;

namespace {

using DragDetect = LayerFixture;

// What the user does while the press waits to become a drag, one step each
// time the detection loop waits: offsets are from the pressed point.
enum class Act { Move, Release, Escape, LoseCapture, PostUser };
struct Step {
    Act act;
    int dx = 0;
    int dy = 0;
};

struct BoxCase {
    const char* name;
    std::vector<Step> steps;
    BOOL drags;
};

// A press in a window asks DragDetect; the answer, the capture while it
// waits and whatever the window's procedure received meanwhile are noted.
TEST_F(DragDetect, Box) {
    const int half = GetSystemMetrics(SM_CXDRAG) / 2;
    ASSERT_GT(half, 0);
    ASSERT_EQ(GetSystemMetrics(SM_CYDRAG) / 2, half);
    const int out = half + 1;
    const BoxCase cases[] = {
        {"StaysOnTheBoxEdgesThenReleases",
         {{Act::Move, half, 0},
          {Act::Move, -half, half},
          {Act::Move, half, -half},
          {Act::PostUser},
          {Act::Release}},
         FALSE},
        {"LeavesRight", {{Act::Move, 1, 0}, {Act::Move, out, 0}}, TRUE},
        {"LeavesLeft", {{Act::Move, -out, 0}}, TRUE},
        {"LeavesBelow", {{Act::Move, 0, out}}, TRUE},
        {"LeavesAbove", {{Act::Move, -half, -out}}, TRUE},
        // Beyond the window: the capture brings the move all the same.
        {"LeavesTheWindow", {{Act::Move, 300, 0}}, TRUE},
        {"ReleasedWithoutMoving", {{Act::Release}}, FALSE},
        {"Escape", {{Act::Move, half, 0}, {Act::Escape}}, FALSE},
        {"CaptureTakenElsewhere", {{Act::LoseCapture}}, FALSE},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = Top(100, 100, 200, 150, WS_POPUP | WS_VISIBLE);
        HWND other = Top(400, 100, 50, 50, WS_POPUP | WS_VISIBLE);
        SetFocus(top);
        LayerTest::Pump();
        const POINT pressed{50, 60}; // the top's client coordinates
        bool asked = false;
        BOOL answer = -1;
        HWND captureMeanwhile = nullptr;
        bool userSeenDuring = false;
        bool releaseSeen = false;
        Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_LBUTTONDOWN && !asked) {
                asked = true;
                POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
                ClientToScreen(h, &p);
                answer = ::DragDetect(h, p);
                return 0;
            }
            if (m == WM_USER) {
                userSeenDuring = asked && answer == -1;
                return 0;
            }
            if (m == WM_LBUTTONUP) {
                releaseSeen = true;
            }
            return DefWindowProcA(h, m, w, l);
        };
        for (const Step& s : c.steps) {
            LayerTest::OnModalIdle([&, s] {
                captureMeanwhile = GetCapture();
                const POINT at{pressed.x + s.dx, pressed.y + s.dy};
                switch (s.act) {
                case Act::Move:
                    LayerTest::QtMouse(top, RawMouseKind::Move, at);
                    break;
                case Act::Release:
                    LayerTest::QtMouse(top, RawMouseKind::Release, at, 1);
                    break;
                case Act::Escape:
                    LayerTest::QtKey(top, true, VK_ESCAPE);
                    LayerTest::QtKey(top, false, VK_ESCAPE);
                    break;
                case Act::LoseCapture:
                    SetCapture(other);
                    break;
                case Act::PostUser:
                    PostMessageA(top, WM_USER, 0, 0);
                    break;
                }
            });
        }
        LayerTest::QtMouse(top, RawMouseKind::Press, pressed, 1);
        LayerTest::Pump();
        ASSERT_TRUE(asked);
        EXPECT_EQ(answer, c.drags);
        EXPECT_EQ(captureMeanwhile, top);
        EXPECT_EQ(GetCapture(), c.steps.back().act == Act::LoseCapture ? other : nullptr);
        if (c.steps.size() > 1 && c.steps[c.steps.size() - 2].act == Act::PostUser) {
            EXPECT_TRUE(userSeenDuring);
        }
        // A release the detection ended on is its own; one after the answer
        // reaches the window.
        const bool released = c.steps.back().act == Act::Release;
        EXPECT_FALSE(releaseSeen);
        ReleaseCapture();
        if (!released) {
            LayerTest::QtMouse(top, RawMouseKind::Release, pressed, 1);
            LayerTest::Pump();
            EXPECT_TRUE(releaseSeen);
        }
        Handlers().erase(top);
        DestroyWindow(other);
        DestroyWindow(top);
    }
}

// Without a button down there is nothing to detect, and nothing to wait for.
TEST_F(DragDetect, NeedsAButtonDownAndAWindow) {
    HWND top = Top(100, 100, 200, 150, WS_POPUP | WS_VISIBLE);
    LayerTest::Pump();
    EXPECT_FALSE(::DragDetect(top, POINT{150, 150}));
    EXPECT_EQ(GetCapture(), nullptr);
    LayerTest::QtMouse(top, RawMouseKind::Press, POINT{50, 50}, 1);
    LayerTest::Pump();
    DestroyWindow(top);
    EXPECT_FALSE(::DragDetect(top, POINT{150, 150}));
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
