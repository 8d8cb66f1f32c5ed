/*
 * Drives the window layer through Win32 calls and through simulated desktop and mouse input, then
 * checks which window ends up active, focused, capturing or destroyed, and which messages it was
 * sent on the way. The three suite names are aliases of one fixture, so they differ in the names
 * of the tests and not in set-up. A typical test creates windows, starts a trace, performs one
 * action, pumps the queue where input was sent, and compares the trace with an expected list.
 * Tests that need a window to answer or record messages put a lambda into the handler map under
 * its handle. The trace, the handler map, the beep counter and the hook pointer are shared state,
 * so the order of starting, clearing and restoring them matters.
 */
#include "WindowTestSupport.h"

#include "platform/gui/LayerInternal.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

using namespace wintest;

namespace {

using Activation = LayerFixture;
using Modality = LayerFixture;
using Desktop = LayerFixture;

using Step = std::tuple<HWND, UINT, WPARAM>;

// The traced messages of these numbers, with their wParam.
std::vector<Step> Traced(const std::vector<UINT>& which) {
    // The trace order is kept and other messages are dropped, so comparing the result checks the
    // order and also that nothing else from the wanted set came in between. The lParam is left
    // out; tests that need it walk the trace themselves.
    std::vector<Step> out;
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (std::find(which.begin(), which.end(), m.message) != which.end()) {
            out.emplace_back(m.hwnd, m.message, m.wParam);
        }
    }
    return out;
}

// A test comparing against this whole set also proves absences: moving between two windows of the
// same program must not add a WM_ACTIVATEAPP, or the lists would differ in length.
const std::vector<UINT> kActivation{WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS,
                                    WM_SETFOCUS};

// Stops at the first match and ignores wParam and lParam. A false result says something just for
// windows that the running trace covers, so name the window in StartTrace before relying on it.
bool Received(HWND h, UINT msg) {
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.hwnd == h && m.message == msg) {
            return true;
        }
    }
    return false;
}

// The point is in screen coordinates: 210,10 hits a window placed at 200,0. Both halves of the
// click are fed in before the queue is pumped, so callers can check the outcome as soon as this
// returns.
void Click(POINT p) {
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

// Created without WS_VISIBLE, so the caller decides how it is first shown. WS_EX_NOACTIVATE is the
// style that the test relies on to have later activation refused.
HWND NeverActivatedTool(int x, int y) {
    return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TestClass(), "", WS_POPUP, x, y, 40,
                           40, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Activation, SetActiveWindowMovesActivationAndFocusInWindowsOrder) {
    HWND a = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND control = Child(a, 10, 10, 20, 20);
    HWND b = Top(200, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    // Window b was created last and visible, which leaves it active. Giving the focus to a child
    // of a makes a active again, so the traced switch to b starts from a known state.
    SetFocus(control);
    ASSERT_EQ(GetActiveWindow(), a);
    LayerTest::StartTrace();
    SetActiveWindow(b);
    // The old window is deactivated first, then the new one activated, and the focus moves last.
    // The wParam of WM_KILLFOCUS names the window gaining the focus, and that of WM_SETFOCUS the
    // window losing it.
    EXPECT_EQ(Traced(kActivation),
              (std::vector<Step>{Step{a, WM_NCACTIVATE, FALSE}, Step{a, WM_ACTIVATE, WA_INACTIVE},
                                 Step{b, WM_NCACTIVATE, TRUE}, Step{b, WM_ACTIVATE, WA_ACTIVE},
                                 Step{control, WM_KILLFOCUS, reinterpret_cast<WPARAM>(b)},
                                 Step{b, WM_SETFOCUS, reinterpret_cast<WPARAM>(control)}}));
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(Activation, NeverActivatedWindowsStayInactiveWhateverShowsOrClicksThem) {
    HWND main = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), main);
    HWND tool = NeverActivatedTool(200, 0);
    // An ordinary pop-up with no special style. It stays inactive because of how it is shown,
    // while the tool window stays inactive because of its extended style.
    HWND quiet = Top(300, 0, 40, 40, WS_POPUP);
    LayerTest::StartTrace({tool, quiet});
    // SW_SHOW would normally activate a window, so this checks the extended style; SW_SHOWNA on
    // the next line asks for no activation by itself.
    ShowWindow(tool, SW_SHOW);
    ShowWindow(quiet, SW_SHOWNA);
    EXPECT_EQ(GetActiveWindow(), main);
    // The desktop's activation of their hosts is ignored.
    LayerTest::QtActivate(tool);
    LayerTest::QtActivate(quiet);
    EXPECT_EQ(GetActiveWindow(), main);
    // A click on the tool window answers MA_NOACTIVATE by default.
    Click(POINT{210, 10});
    EXPECT_EQ(GetActiveWindow(), main);
    // Declining activation does not eat the click: the button message must still arrive.
    EXPECT_TRUE(Received(tool, WM_LBUTTONDOWN));
    EXPECT_FALSE(Received(tool, WM_ACTIVATE));
    EXPECT_FALSE(Received(tool, WM_NCACTIVATE));
    EXPECT_FALSE(Received(quiet, WM_ACTIVATE));
    // Programmatic activation of a WS_EX_NOACTIVATE window is refused too.
    SetActiveWindow(tool);
    EXPECT_EQ(GetActiveWindow(), main);
    // A window shown quietly may still be activated by the program.
    SetActiveWindow(quiet);
    // This separates the two windows: being shown quietly is no lasting refusal, whereas
    // WS_EX_NOACTIVATE is.
    EXPECT_EQ(GetActiveWindow(), quiet);
}

// The four answers to WM_MOUSEACTIVATE: whether the click activates the
// window's top level, and whether the click itself is eaten.
TEST_F(Activation, EachMouseActivateAnswerActivatesAndEatsAsItSays) {
    // The two flags are independent, and the table below goes through their four combinations.
    struct Case {
        const char* name;
        LRESULT answer;
        bool activates;
        bool eaten;
    };
    const Case cases[] = {
        {"activate", MA_ACTIVATE, true, false},
        {"activate and eat", MA_ACTIVATEANDEAT, true, true},
        {"no activate", MA_NOACTIVATE, false, false},
        {"no activate and eat", MA_NOACTIVATEANDEAT, false, true},
    };
    for (const Case& c : cases) {
        // Fresh windows for each case. Because b is created after a, it is active at the start,
        // and a click on a shows clearly whether the activation moved.
        HWND a = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
        HWND b = Top(100, 0, 50, 50, WS_POPUP | WS_VISIBLE);
        ASSERT_EQ(GetActiveWindow(), b) << c.name;
        // A lambda can't capture a member by its plain name, so the answer is copied into a local
        // and captured by value.
        const LRESULT answer = c.answer;
        Handlers()[a] = [answer](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return m == WM_MOUSEACTIVATE ? answer : DefWindowProcA(h, m, w, l);
        };
        LayerTest::StartTrace({a});
        Click(POINT{10, 10});
        EXPECT_TRUE(Received(a, WM_MOUSEACTIVATE)) << c.name;
        EXPECT_EQ(GetActiveWindow(), c.activates ? a : b) << c.name;
        // A click that is eaten still produces WM_MOUSEACTIVATE, but no WM_LBUTTONDOWN follows it.
        EXPECT_EQ(Received(a, WM_LBUTTONDOWN), !c.eaten) << c.name;
        // The map is keyed by handle, so an entry left behind would answer for a later window that
        // happened to get the same handle value.
        Handlers().erase(a);
        DestroyWindow(a);
        DestroyWindow(b);
    }
}

// A desktop may activate a host on its own account after a click. Here the window has just
// answered MA_NOACTIVATE, so that activation must not override the answer. Without the declined
// click the same request succeeds, as the next test shows.
TEST_F(Activation, AWindowThatDeclinedAClickIgnoresTheDesktopsActivation) {
    HWND a = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND b = Top(100, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), b);
    Handlers()[a] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_MOUSEACTIVATE ? MA_NOACTIVATE : DefWindowProcA(h, m, w, l);
    };
    Click(POINT{10, 10});
    LayerTest::QtActivate(a);
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(Activation, DesktopActivationActivatesTheHostsWindow) {
    HWND a = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND b = Top(100, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), b);
    // Both windows are traced, so the list shows the order across them: b is deactivated
    // completely before a hears of its activation.
    LayerTest::StartTrace({a, b});
    LayerTest::QtActivate(a);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(Traced({WM_NCACTIVATE, WM_ACTIVATE}),
              (std::vector<Step>{Step{b, WM_NCACTIVATE, FALSE}, Step{b, WM_ACTIVATE, WA_INACTIVE},
                                 Step{a, WM_NCACTIVATE, TRUE}, Step{a, WM_ACTIVATE, WA_ACTIVE}}));
}

// The desktop's activation is taken, never answered with a request of the
// layer's own for the same window: a window manager that hands the focus on
// meanwhile would be answered back, and the two would trade it for ever. A
// disabled owner's activation is still handed on to its enabled pop-up.
TEST_F(Activation, TheDesktopsActivationIsNotRequestedBack) {
    HWND owner = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND other = Top(100, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), other);
    std::vector<HWND> requested;
    std::function<void(HWND)>& hook = winlayer::HostActivationHook();
    // This must be a copy. The hook variable is a reference to the layer's own slot, which is
    // overwritten next; a wrapper that forwarded through a reference to it would call itself
    // without end.
    const std::function<void(HWND)> saved = hook;
    // Records each requested top level and still passes it on, so the layer behaves as it would
    // without the test.
    hook = [&requested, saved](HWND top) {
        requested.push_back(top);
        if (saved) {
            saved(top);
        }
    };
    LayerTest::QtActivate(owner);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(requested, std::vector<HWND>{});

    // Owned by the window that is disabled below, which makes it the window the activation should
    // be handed to.
    HWND popup = CreateWindowExA(0, TestClass(), "", WS_POPUP | WS_VISIBLE, 200, 0, 40, 40, owner,
                                 nullptr, nullptr, nullptr);
    // Moves the activation away from the owner and its pop-up, so that the desktop's next
    // activation is a real change.
    SetActiveWindow(other);
    EnableWindow(owner, FALSE);
    // Creating the pop-up and activating the other window may have made requests of their own;
    // they are dropped so that the last comparison covers just the desktop's activation.
    requested.clear();
    LayerTest::QtActivate(owner);
    EXPECT_EQ(GetActiveWindow(), popup);
    // Exactly one request, and for the pop-up: the desktop activated the owner, so it has to be
    // told that a different window takes over.
    EXPECT_EQ(requested, std::vector<HWND>{popup});
    // The wrapper refers to a local vector, so it has to be taken out before the test returns.
    hook = saved;
    DestroyWindow(popup);
}

TEST_F(Activation, ApplicationDeactivationSendsItsMessagesAndCancelsTheCapture) {
    HWND main = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND child = Child(main, 10, 10, 20, 20);
    // The capture is given to a child, so the trace can tell the window that loses the capture
    // from the top level that loses the activation.
    SetCapture(child);
    LayerTest::StartTrace({main, child});
    LayerTest::QtApplicationDeactivated();
    // The top level hears of its own deactivation before that of the application. WM_CANCELMODE
    // goes to the capture holder, not to the top level.
    EXPECT_EQ(
        Traced({WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_CANCELMODE}),
        (std::vector<Step>{Step{main, WM_NCACTIVATE, FALSE}, Step{main, WM_ACTIVATE, WA_INACTIVE},
                           Step{main, WM_ACTIVATEAPP, FALSE}, Step{child, WM_CANCELMODE, 0}}));
    // Traced drops lParam, so the trace is walked directly. For WM_ACTIVATE it carries the handle
    // of the other window involved, which is null here.
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.message == WM_ACTIVATE) {
            EXPECT_EQ(m.lParam, 0); // another application's window
        }
    }
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    // Coming back: WM_ACTIVATEAPP(TRUE) before the activation.
    LayerTest::ClearTrace();
    LayerTest::QtActivate(main);
    EXPECT_EQ(Traced({WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP}),
              (std::vector<Step>{Step{main, WM_ACTIVATEAPP, TRUE}, Step{main, WM_NCACTIVATE, TRUE},
                                 Step{main, WM_ACTIVATE, WA_ACTIVE}}));
    EXPECT_EQ(GetForegroundWindow(), main);
}

TEST_F(Activation, ForegroundOfAHiddenWindowBringsTheLastActiveTopLevel) {
    HWND a = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND b = Top(100, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    // Lacks WS_VISIBLE, so creating it leaves b active, and b is what the layer should remember as
    // last active.
    HWND hidden = Top(0, 0, 10, 10, WS_POPUP);
    ASSERT_EQ(GetActiveWindow(), b);
    LayerTest::QtApplicationDeactivated();
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // The call reports success although the window named is not the one that comes forward.
    EXPECT_TRUE(SetForegroundWindow(hidden));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetForegroundWindow(), b);
    // A visible window comes forward itself, raised above the others.
    EXPECT_TRUE(SetForegroundWindow(a));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetTopWindow(nullptr), a);
    // A handle value that belongs to none of the windows created here; the call is expected to
    // report failure.
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0))));
}

TEST_F(Activation, ChildSetLooseFloatsWithoutActivation) {
    HWND main = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND bar = Child(main, 10, 10, 50, 20);
    ASSERT_EQ(GetActiveWindow(), main);
    // An empty kind means the window has no host of its own: as a child it lives inside the host
    // of its top level.
    EXPECT_EQ(LayerTest::HostKind(bar), "");
    SetParent(bar, nullptr);
    // The zero width and height are ignored because of SWP_NOSIZE, so the bar keeps its 50 by 20
    // and covers 300,300 to 350,320. The click at 310,310 below therefore lands on it.
    SetWindowPos(bar, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    bool frameless = false;
    EXPECT_EQ(LayerTest::HostKind(bar, &frameless), "tool");
    EXPECT_TRUE(frameless);
    LayerTest::QtActivate(bar);
    Click(POINT{310, 310});
    EXPECT_EQ(GetActiveWindow(), main);
    // Back under its parent, the bar must give up the host it got while it floated.
    SetParent(bar, main);
    EXPECT_EQ(LayerTest::HostKind(bar), "");
}

// A caption-less pop-up tool window (a floating hint or bar) gets a
// frameless tool host that shows without taking the activation or the
// keyboard focus; topmost, it stays above the active window. With a
// caption, or without the tool style, it is an ordinary window again.
TEST_F(Activation, ACaptionlessToolPopupGetsAToolHost) {
    HWND main = CreateWindowExA(0, TestClass(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), main);
    HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TestClass(), "", WS_POPUP, 50, 50,
                                60, 20, nullptr, nullptr, nullptr, nullptr);
    // Shown through SWP_SHOWWINDOW and not ShowWindow, so this path too has to respect the request
    // for no activation.
    SetWindowPos(tool, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    bool frameless = false;
    EXPECT_EQ(LayerTest::HostKind(tool, &frameless), "tool");
    EXPECT_TRUE(frameless);
    EXPECT_EQ(GetActiveWindow(), main);
    LayerTest::QtActivate(tool);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    // Bringing main forward raises it among ordinary windows, yet the topmost tool window must
    // remain first in the order.
    SetForegroundWindow(main);
    EXPECT_EQ(GetTopWindow(nullptr), tool);

    // A change of style takes effect with the frame's change.
    const auto restyle = [tool](DWORD style, DWORD exStyle) {
        // Both style words are replaced whole, so callers repeat WS_VISIBLE to keep the window
        // shown. SWP_FRAMECHANGED in the last call makes the layer look at the new styles; the
        // other flags leave place, size, order and activation alone.
        SetWindowLongA(tool, GWL_STYLE, style);
        SetWindowLongA(tool, GWL_EXSTYLE, exStyle);
        SetWindowPos(tool, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    };
    restyle(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
    EXPECT_EQ(LayerTest::HostKind(tool), "window");
    restyle(WS_POPUP | WS_CAPTION | WS_VISIBLE, WS_EX_TOOLWINDOW);
    // Says just that a caption rules out a tool host, without fixing which other kind it becomes.
    EXPECT_NE(LayerTest::HostKind(tool), "tool");
    // Going back to the first kind of style checks that the host can change in both directions.
    restyle(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    EXPECT_EQ(LayerTest::HostKind(tool), "tool");
}

// A floating toolbar: an owned caption-less pop-up with a sizing frame
// and no tool style. Shown without activation it gets a frameless tool
// host above its owner; neither the desktop's activation nor a click takes
// the activation or the keyboard focus from the owner. Without an owner it
// is an ordinary window.
TEST_F(Activation, AnOwnedSizablePopupGetsAToolHost) {
    HWND main = CreateWindowExA(0, TestClass(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), main);
    // WS_VISIBLE is left out, so the bar can be shown without activation below. The ownerless
    // window later reuses this style, which leaves the owner as the difference that decides the
    // host kind.
    const DWORD style = WS_POPUP | WS_BORDER | WS_THICKFRAME | WS_SYSMENU;
    HWND bar = CreateWindowExA(0, TestClass(), "Bar", style, 50, 50, 80, 40, main, nullptr, nullptr,
                               nullptr);
    // The bar itself declines the activation on a click. Unlike the window in the earlier tests,
    // it has no WS_EX_NOACTIVATE to do it.
    Handlers()[bar] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_MOUSEACTIVATE ? MA_NOACTIVATE : DefWindowProcA(h, m, w, l);
    };
    ShowWindow(bar, SW_SHOWNA);
    bool frameless = false;
    EXPECT_EQ(LayerTest::HostKind(bar, &frameless), "tool");
    EXPECT_TRUE(frameless);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    EXPECT_EQ(GetTopWindow(nullptr), bar);
    LayerTest::QtActivate(bar);
    // The bar covers 50,50 to 130,90, so this point is inside it.
    Click(POINT{90, 70});
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    SetForegroundWindow(main);
    EXPECT_EQ(GetTopWindow(nullptr), bar);

    HWND loose = CreateWindowExA(0, TestClass(), "", style | WS_VISIBLE, 100, 100, 80, 40, nullptr,
                                 nullptr, nullptr, nullptr);
    EXPECT_EQ(LayerTest::HostKind(loose), "window");
}

// An edit in a tool pop-up (a menu window or a floating bar) takes the
// layer's focus, and with it the keys, while the form keeps the activation:
// no activation message reaches either window. An owned pop-up without a
// tool host is activated as before.
TEST_F(Activation, FocusInAToolPopupLeavesTheActivationWithTheForm) {
    // The last field tells which branch of checks applies: true where the pop-up is expected to
    // get a tool host, false where focus activates it as usual.
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        bool keepsActivation;
    };
    const Case cases[] = {
        {"floating bar", WS_POPUP | WS_BORDER | WS_THICKFRAME, 0, true},
        {"menu window", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true},
        {"plain owned pop-up", WS_POPUP | WS_BORDER, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND main = CreateWindowExA(0, TestClass(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                    200, 150, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(GetActiveWindow(), main);
        HWND popup = CreateWindowExA(c.exStyle, TestClass(), "", c.style, 50, 50, 120, 60, main,
                                     nullptr, nullptr, nullptr);
        HWND edit = Child(popup, 5, 5, 80, 20);
        ShowWindow(popup, SW_SHOWNA);
        // Messages left over from creating and showing the windows are handled here, before the
        // loggers are installed, so they can't appear in the log.
        LayerTest::Pump();
        ASSERT_EQ(GetActiveWindow(), main);
        std::vector<std::string> log;
        // Makes one handler per window, each with its own label but writing to the same log, so
        // the order across windows is visible. WM_KEYDOWN adds its wParam, the key.
        auto logger = [&log](const char* who) {
            return [&log, who](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_ACTIVATE || m == WM_NCACTIVATE || m == WM_SETFOCUS ||
                    m == WM_KILLFOCUS || m == WM_KEYDOWN) {
                    log.push_back(std::string(who) + " " + std::to_string(m) +
                                  (m == WM_KEYDOWN ? " " + std::to_string(w) : ""));
                }
                return DefWindowProcA(h, m, w, l);
            };
        };
        Handlers()[main] = logger("main");
        Handlers()[popup] = logger("popup");
        Handlers()[edit] = logger("edit");
        SetFocus(edit);
        PressKey('K');
        EXPECT_EQ(GetFocus(), edit);
        if (c.keepsActivation) {
            EXPECT_EQ(GetActiveWindow(), main);
            // The numbers are message values: 8 is WM_KILLFOCUS, 7 is WM_SETFOCUS and 256 is
            // WM_KEYDOWN, with 75 for the key K. Comparing the whole log also proves that no
            // WM_ACTIVATE or WM_NCACTIVATE was sent.
            EXPECT_EQ(log, (std::vector<std::string>{"main 8", "edit 7", "edit 256 75"}));
            // The edit has no host of its own, so the keyboard focus of the desktop has to be on
            // the host of its pop-up for keys to arrive.
            EXPECT_TRUE(LayerTest::HostHoldsKeyboardFocus(popup));
            // Back to the form: its focus returns with no activation either.
            log.clear();
            SetFocus(main);
            EXPECT_EQ(GetActiveWindow(), main);
            EXPECT_EQ(log, (std::vector<std::string>{"edit 8", "main 7"}));
            EXPECT_TRUE(LayerTest::HostHoldsKeyboardFocus(main));
        } else {
            EXPECT_EQ(GetActiveWindow(), popup);
        }
        // The loggers refer to the log of this pass, which ends with the loop body, so they must
        // not stay in the map.
        for (HWND h : {main, popup, edit}) {
            Handlers().erase(h);
        }
        DestroyWindow(main);
    }
}

TEST_F(Activation, HostKindFollowsTheWindowKind) {
    HWND main = CreateWindowExA(0, TestClass(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                150, nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExA(WS_EX_DLGMODALFRAME, TestClass(), "Dialog",
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 100, 80, main,
                                  nullptr, nullptr, nullptr);
    HWND splash = Top(40, 40, 60, 40, WS_POPUP | WS_VISIBLE);
    HWND hint =
        CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST, TestClass(), "",
                        WS_POPUP | WS_VISIBLE, 60, 60, 30, 10, nullptr, nullptr, nullptr, nullptr);
    // Starts as true so that the first check fails unless the call really writes the value.
    bool frameless = true;
    EXPECT_EQ(LayerTest::HostKind(main, &frameless), "window");
    EXPECT_FALSE(frameless);
    EXPECT_EQ(LayerTest::HostKind(dialog, &frameless), "dialog");
    EXPECT_FALSE(frameless);
    EXPECT_EQ(LayerTest::HostKind(splash, &frameless), "window");
    EXPECT_TRUE(frameless);
    EXPECT_EQ(LayerTest::HostKind(hint, &frameless), "tooltip");
    EXPECT_TRUE(frameless);
    // The hint was created visible after the splash but has WS_EX_NOACTIVATE, so the splash keeps
    // the activation.
    EXPECT_EQ(GetActiveWindow(), splash);
    EXPECT_EQ(LayerTest::HostTitle(main), "Main");
    SetWindowTextA(main, "Renamed \xB0");
    EXPECT_EQ(LayerTest::HostTitle(main), "Renamed \xC2\xB0"); // Windows-1252 shown as UTF-8
}

// A global because the sound function is a plain function and can't carry a counter. It keeps its
// value from test to test, so each test that counts sets it to zero first.
int beeps = 0;
void CountBeep(UINT) {
    ++beeps;
}

// The hook's data is copied into this, since the structure that lParam points to is valid just
// during the hook call.
struct HookCall {
    UINT msg;
    UINT hit;
};
// Points to a test's local list while that test collects, and is null otherwise, which the hook
// checks before writing.
std::vector<HookCall>* hookCalls = nullptr;
LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && hookCalls != nullptr) {
        const auto* hs = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        hookCalls->push_back(HookCall{static_cast<UINT>(wParam), hs->wHitTestCode});
    }
    // Passing the call on keeps the hook an observer: it does not swallow the mouse message.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A main window disabled by its modal dialog, and an unrelated window
// active meanwhile.
struct ModalScene {
    HWND main;
    HWND dialog;
    HWND other;
    ModalScene() {
        // The order of creation matters: each visible window takes the activation as it appears,
        // so the unrelated one ends up active and a test can see the dialog being brought back.
        // The main window is disabled last. Nothing here destroys the windows, so a test that
        // builds several scenes does it itself.
        main = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
        dialog = CreateWindowExA(0, TestClass(), "", WS_POPUP | WS_VISIBLE, 300, 0, 80, 60, main,
                                 nullptr, nullptr, nullptr);
        other = Top(500, 0, 50, 50, WS_POPUP | WS_VISIBLE);
        EnableWindow(main, FALSE);
    }
};

TEST_F(Modality, ClickOnADisabledWindowIsRefusedWithABeepAndBringsItsDialog) {
    ModalScene scene;
    ASSERT_EQ(GetActiveWindow(), scene.other);
    beeps = 0;
    SetSoundFunction(CountBeep);
    std::vector<HookCall> calls;
    hookCalls = &calls;
    HHOOK hook = SetWindowsHookExA(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
    LayerTest::StartTrace({scene.main});
    Click(POINT{50, 50});
    // The hook, its list and the sound function are withdrawn before the first assertion that can
    // end the test, because the list is a local and the others outlive the test.
    UnhookWindowsHookEx(hook);
    hookCalls = nullptr;
    SetSoundFunction(nullptr);

    ASSERT_FALSE(calls.empty());
    // The hook sees the refused press as a non-client one with the hit code HTERROR, while the
    // window itself gets no button message at all.
    EXPECT_EQ(calls.front().msg, WM_NCLBUTTONDOWN);
    EXPECT_EQ(calls.front().hit, static_cast<UINT>(HTERROR));
    EXPECT_FALSE(Received(scene.main, WM_LBUTTONDOWN));
    EXPECT_FALSE(Received(scene.main, WM_NCLBUTTONDOWN));
    EXPECT_FALSE(Received(scene.main, WM_LBUTTONUP));
    bool cursor = false;
    for (const TracedMessage& m : LayerTest::Trace()) {
        // The low word of lParam is the hit code and the high word the mouse message that led to
        // the question, so this finds the cursor request made for the press.
        if (m.hwnd == scene.main && m.message == WM_SETCURSOR &&
            m.lParam == MAKELPARAM(HTERROR, WM_LBUTTONDOWN)) {
            cursor = true;
        }
    }
    EXPECT_TRUE(cursor);
    // One beep for a press and a release: the release is refused silently.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(GetActiveWindow(), scene.dialog);

    // A move over it asks for the cursor but does not beep.
    LayerTest::ClearTrace();
    // The counter is connected again but not reset, so an unchanged count of one proves that the
    // move made no sound.
    SetSoundFunction(CountBeep);
    RawMouseInput(RawMouseKind::Move, POINT{60, 60});
    LayerTest::Pump();
    SetSoundFunction(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(Received(scene.main, WM_MOUSEMOVE));
    EXPECT_TRUE(Received(scene.main, WM_SETCURSOR));
}

TEST_F(Modality, ToolkitClickOnADisabledWindowIsRefusedToo) {
    ModalScene scene;
    beeps = 0;
    SetSoundFunction(CountBeep);
    LayerTest::StartTrace({scene.main});
    // The same refusal, with the mouse arriving through the window's host instead of as raw input.
    // The host sits at 0,0, so host and screen coordinates agree here.
    LayerTest::QtMouse(scene.main, RawMouseKind::Press, POINT{50, 50}, 1);
    LayerTest::QtMouse(scene.main, RawMouseKind::Release, POINT{50, 50}, 1);
    LayerTest::Pump();
    SetSoundFunction(nullptr);
    EXPECT_FALSE(Received(scene.main, WM_LBUTTONDOWN));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(GetActiveWindow(), scene.dialog);
}

// A drag begun in the dialog captures a window the dialog has disabled (its
// owner, or a window inside it): the mouse goes to that window all the same,
// in its client coordinates, wherever the pointer is, until the capture
// ends; then the owner refuses the mouse again.
TEST_F(Modality, CaptureHolderGetsTheMouseWhileItOrItsTopLevelIsDisabled) {
    // Each row picks who holds the capture and whether a button is already down when the capture
    // starts.
    struct Row {
        const char* name;
        bool childOfMain;
        bool buttonDown; // the drag began with a press in the dialog
    };
    const Row rows[] = {
        {"the disabled window itself", false, true},
        {"a window inside the disabled one", true, true},
        {"the disabled window, no button down", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ModalScene scene;
        HWND holder = r.childOfMain ? Child(scene.main, 20, 30, 40, 40) : scene.main;
        ASSERT_FALSE(IsWindowEnabled(scene.main));
        // Mouse positions on the dialog's host; the dialog sits at 300,0.
        const POINT overDialog{10, 10};
        // Host positions are relative to the dialog at 300,0, so x is 300 - 250 = 50 on the
        // screen. A pointer that leaves the host during a drag gives such negative values.
        const POINT overMain{-250, 50};     // screen 50,50
        const POINT overNothing{-250, 300}; // screen 50,300
        // The press comes before the trace starts and is pumped out, so the dialog's own button
        // message is not among those examined.
        if (r.buttonDown) {
            LayerTest::QtMouse(scene.dialog, RawMouseKind::Press, overDialog, 1);
        }
        LayerTest::Pump();
        LayerTest::StartTrace({scene.main, holder, scene.dialog});
        SetCapture(holder);
        EXPECT_EQ(GetCapture(), holder);
        // Three moves: over the disabled window, over no window, and back over the dialog. Under
        // capture the place must make no difference to who receives them.
        LayerTest::QtMouse(scene.dialog, RawMouseKind::Move, overMain);
        LayerTest::QtMouse(scene.dialog, RawMouseKind::Move, overNothing);
        LayerTest::QtMouse(scene.dialog, RawMouseKind::Move, overDialog);
        if (r.buttonDown) {
            // The last event is the button change that is still possible: a release if the button
            // is down, otherwise a press.
            LayerTest::QtMouse(scene.dialog, RawMouseKind::Release, overMain, 1);
        } else {
            LayerTest::QtMouse(scene.dialog, RawMouseKind::Press, overMain, 1);
        }
        LayerTest::Pump();
        std::vector<std::pair<UINT, POINT>> got;
        for (const TracedMessage& m : LayerTest::Trace()) {
            // The dialog is left out here and checked on its own below. WM_NCMOUSEMOVE is included
            // so that a captured move sent as a non-client one would show up as a wrong message.
            if ((m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP ||
                 m.message == WM_LBUTTONDOWN || m.message == WM_NCMOUSEMOVE) &&
                m.hwnd != scene.dialog) {
                EXPECT_EQ(m.hwnd, holder) << m.message;
                // The signed macros are needed because client coordinates can be negative: for the
                // child, the move over the dialog gives y = 10 - 30 = -20.
                got.emplace_back(m.message, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
            }
        }
        // The top left of the holder's client area on the screen. For the child, screen 50,50
        // becomes 50 - 20 = 30 and 50 - 30 = 20.
        const POINT origin = r.childOfMain ? POINT{20, 30} : POINT{0, 0};
        const UINT button = r.buttonDown ? WM_LBUTTONUP : WM_LBUTTONDOWN;
        // Three moves and one button event. This has to stop the test on a mismatch, because the
        // loop below indexes two arrays of four by the same counter.
        ASSERT_EQ(got.size(), 4u);
        const UINT messages[] = {WM_MOUSEMOVE, WM_MOUSEMOVE, WM_MOUSEMOVE, button};
        const POINT screen[] = {{50, 50}, {50, 300}, {310, 10}, {50, 50}};
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, messages[i]) << i;
            EXPECT_EQ(got[i].second.x, screen[i].x - origin.x) << i;
            EXPECT_EQ(got[i].second.y, screen[i].y - origin.y) << i;
        }
        EXPECT_FALSE(Received(scene.dialog, WM_MOUSEMOVE));
        // That row ended with a press, so the button is released while the capture still holds,
        // and the next click starts with no button down.
        if (!r.buttonDown) {
            LayerTest::QtMouse(scene.dialog, RawMouseKind::Release, overMain, 1);
            LayerTest::Pump();
        }

        ReleaseCapture();
        LayerTest::ClearTrace();
        // With the capture gone, the same point on the disabled window must be refused again, both
        // by the window and by the child that held the capture.
        LayerTest::QtMouse(scene.main, RawMouseKind::Press, POINT{50, 50}, 1);
        LayerTest::QtMouse(scene.main, RawMouseKind::Release, POINT{50, 50}, 1);
        LayerTest::Pump();
        EXPECT_FALSE(Received(holder, WM_LBUTTONDOWN));
        EXPECT_FALSE(Received(scene.main, WM_LBUTTONDOWN));
        // Tracing ends before the windows do, and the owned dialog is destroyed before its owner.
        // The next row then builds its scene anew.
        LayerTest::StopTrace();
        DestroyWindow(scene.other);
        DestroyWindow(scene.dialog);
        DestroyWindow(scene.main);
    }
}

TEST_F(Desktop, CloseRequestBecomesSysCommandCloseAndDestroysUnlessDisabled) {
    ModalScene scene;
    LayerTest::StartTrace({scene.main});
    // The main window is still disabled by the scene, so the desktop's request must be dropped
    // without a single close message.
    LayerTest::QtClose(scene.main);
    LayerTest::Pump();
    EXPECT_TRUE(IsWindow(scene.main));
    EXPECT_FALSE(Received(scene.main, WM_SYSCOMMAND));
    EXPECT_FALSE(Received(scene.main, WM_CLOSE));

    EnableWindow(scene.main, TRUE);
    LayerTest::ClearTrace();
    LayerTest::QtClose(scene.main);
    LayerTest::Pump();
    // The request enters as a system command, whose default handling sends WM_CLOSE, whose default
    // handling destroys the window. A program can therefore step in at either stage.
    EXPECT_EQ(Traced({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<Step>{Step{scene.main, WM_SYSCOMMAND, SC_CLOSE},
                                 Step{scene.main, WM_CLOSE, 0}, Step{scene.main, WM_DESTROY, 0}}));
    EXPECT_FALSE(IsWindow(scene.main));
}

TEST_F(Desktop, StateRequestsGoThroughShowWindowWithTheirSizeKinds) {
    HWND main = CreateWindowExA(0, TestClass(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
    RECT before{};
    GetWindowRect(main, &before);
    std::vector<WPARAM> kinds;
    // Logs the wParam of each WM_SIZE and then lets the default handling run, so the state changes
    // themselves are not disturbed.
    Handlers()[main] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SIZE) {
            kinds.push_back(w);
        }
        return DefWindowProcA(h, m, w, l);
    };
    // As the checks show, state 1 minimizes, 2 maximizes and 0 restores.
    LayerTest::QtWindowState(main, 1);
    EXPECT_TRUE(IsIconic(main));
    // Goes straight from minimized to maximized, so the minimized state has to be cleared without
    // a restore in between.
    LayerTest::QtWindowState(main, 2);
    EXPECT_TRUE(IsZoomed(main));
    EXPECT_FALSE(IsIconic(main));
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT wr{};
    GetWindowRect(main, &wr);
    EXPECT_EQ(wr, work);
    LayerTest::QtWindowState(main, 0);
    EXPECT_FALSE(IsZoomed(main));
    GetWindowRect(main, &wr);
    // The rectangle from before minimizing must survive both changes of state.
    EXPECT_EQ(wr, before);
    // One WM_SIZE per request: an extra SIZE_RESTORED between minimized and maximized would fail
    // here.
    EXPECT_EQ(kinds, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED}));

    // Disabled, the window keeps its state.
    EnableWindow(main, FALSE);
    kinds.clear();
    LayerTest::QtWindowState(main, 1);
    EXPECT_FALSE(IsIconic(main));
    EXPECT_TRUE(kinds.empty());
}

TEST_F(Desktop, MovesAndResizesByTheDesktopGoThroughSetWindowPos) {
    HWND main = CreateWindowExA(0, TestClass(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
    LPARAM size = 0;
    // Keeps the lParam of the latest WM_SIZE, so the check at the end sees the final size.
    Handlers()[main] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SIZE) {
            size = l;
        }
        return DefWindowProcA(h, m, w, l);
    };
    // The rectangle describes the client area on the screen, as the checks below show: its origin
    // is 100,120 and its size 250 by 150, although the window has a caption and a sizing frame.
    LayerTest::QtPlace(main, RECT(100, 120, 100 + 250, 120 + 150));
    POINT o{0, 0};
    ClientToScreen(main, &o);
    EXPECT_EQ(o, POINT(100, 120));
    RECT cr{};
    GetClientRect(main, &cr);
    EXPECT_EQ(cr, RECT(0, 0, 250, 150));
    // WM_SIZE carries the client width in the low word and the height in the high word, so the
    // program is told the same size that GetClientRect reports.
    EXPECT_EQ(size, MAKELPARAM(250, 150));
}

} // namespace
