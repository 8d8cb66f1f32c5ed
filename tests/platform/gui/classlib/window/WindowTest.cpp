/*
 * Checks the window layer's records against the Win32 behaviour they stand for: creation,
 * destruction, position, stacking order, parents, window longs, icons, the system menu and the
 * thread rule. A test builds windows with Top and Child, then watches them either through a
 * handler placed in Handlers() or through the trace that LayerTest::StartTrace begins. It calls
 * the function under test and compares the messages, return values and resulting state with
 * literal expectations. Traces are started after the setup, so that messages from creating the
 * windows stay out of the lists. SetWindowPos is covered by a table of rows run through one
 * parameterised test.
 */
#include "WindowTestSupport.h"

#include "platform/gui/Mdi.h"
#include "platform/gui/WinControls.h"

#include <ostream>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

using WindowRecords = LayerFixture;

// Filters without reordering or merging, so a repeated message stays repeated: {A, B, A} with keep
// {A} gives {A, A}. That lets a caller compare order and count while ignoring messages it makes no
// claim about.
std::vector<UINT> Only(const std::vector<UINT>& all, std::initializer_list<UINT> keep) {
    std::vector<UINT> r;
    for (UINT m : all) {
        if (std::find(keep.begin(), keep.end(), m) != keep.end()) {
            r.push_back(m);
        }
    }
    return r;
}

// The list must match exactly: the client area is calculated before WM_CREATE, the size and move
// reports follow it, and the parent hears of the child before the child is shown.
TEST_F(WindowRecords, CreationSendsItsMessagesInOrderAndFailsCleanly) {
    HWND parent = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    std::vector<std::pair<HWND, UINT>> seen;
    // The child's handle is not known until creation returns, yet its messages arrive during the
    // call. The entry under the null key catches them for a window that has no entry of its own.
    Handlers()[nullptr] = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        seen.emplace_back(h, m);
        return DefWindowProcA(h, m, w, l);
    };
    // The copy captures the same vector by reference, so the parent's WM_PARENTNOTIFY lands in its
    // place among the child's messages instead of in a separate list.
    Handlers()[parent] = Handlers()[nullptr];
    HWND child = Child(parent, 5, 6, 30, 20, WS_CHILD | WS_VISIBLE, 42);
    ASSERT_NE(child, nullptr);
    const std::vector<std::pair<HWND, UINT>> expected = {{child, WM_NCCREATE},
                                                         {child, WM_NCCALCSIZE},
                                                         {child, WM_CREATE},
                                                         {child, WM_SIZE},
                                                         {child, WM_MOVE},
                                                         {parent, WM_PARENTNOTIFY},
                                                         {child, WM_SHOWWINDOW},
                                                         {child, WM_WINDOWPOSCHANGING},
                                                         {child, WM_WINDOWPOSCHANGED}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetDlgCtrlID(child), 42);
    EXPECT_EQ(GetDlgItem(parent, 42), child);

    // A refusing WM_CREATE leaves no window behind.
    Handlers()[nullptr] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Answering -1 to WM_CREATE makes the creation fail, and the caller gets a null handle.
        return m == WM_CREATE ? -1 : DefWindowProcA(h, m, w, l);
    };
    EXPECT_EQ(Child(parent, 0, 0, 1, 1), nullptr);
    // The earlier child is still both first and last among its siblings, so the refused window was
    // not left linked under the parent.
    EXPECT_EQ(GetWindow(child, GW_HWNDFIRST), child);
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
    // Unknown classes and orphaned children are refused.
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    // WS_CHILD with a null parent is the orphan case; the class itself is valid here, so the
    // missing parent is what makes the call fail.
    EXPECT_EQ(CreateWindowExA(0, TestClass(), "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

// Runs the same calls on a destroyed handle, an invented one and null. Each must report failure
// through its return value.
TEST_F(WindowRecords, StaleAndForeignHandlesFailWithoutCrashing) {
    HWND w = Top(0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(w));
    HWND fake = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345));
    for (HWND h : {w, fake, static_cast<HWND>(nullptr)}) {
        // Recognisable values let the test see that a failing GetWindowRect leaves the caller's
        // rectangle untouched.
        RECT r{1, 2, 3, 4};
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_EQ(r, RECT(1, 2, 3, 4));
        EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 1, 1, 0));
        // Null is swapped for the invented handle because PostMessage with a null window means a
        // message to the thread itself, which is no failure in Win32.
        EXPECT_FALSE(PostMessageA(h == nullptr ? fake : h, WM_USER, 0, 0));
        EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetWindowLongPtrA(h, GWL_STYLE), 0);
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_EQ(GetParent(h), nullptr);
    }
    // Handles are never reused.
    HWND again = Top(0, 0, 10, 10);
    // The first window is already destroyed here, so a recycled handle value would show up as
    // equal. A stale handle kept by a caller must not come to mean a newer window.
    EXPECT_NE(again, w);
}

// Builds a tree with a grandchild, two siblings and an owned pop-up, then destroys the root and
// checks the order in which the windows hear of it.
TEST_F(WindowRecords, DestructionHidesThenDestroysParentsFirstAndFinishesChildrenFirst) {
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND a = Child(top, 0, 0, 50, 50);
    HWND a1 = Child(a, 0, 0, 10, 10);
    HWND b = Child(top, 50, 0, 50, 50); // above a
    HWND owned =
        CreateWindowExA(0, TestClass(), "", WS_POPUP, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetWindow(owned, GW_OWNER), top);
    bool payloadFreed = false;
    // Sets the flag from its destructor, which makes the moment the payload is released visible to
    // the test.
    struct Probe {
        explicit Probe(bool* f) : flag(f) {}
        // Without this, a copy of the probe could set the flag when it died, while the posted
        // payload was still alive.
        Probe(const Probe&) = delete;
        ~Probe() { *flag = true; }
        bool* flag;
    };
    // The shared pointer is a temporary, so the test itself keeps no reference. The flag can turn
    // true only once the holders of the posted message have let go.
    ASSERT_TRUE(PostMessageWithPayload(a1, WM_USER, 0, std::make_shared<Probe>(&payloadFreed)));
    LayerTest::StartTrace({top, a, a1, b, owned});
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> seen;
    for (const TracedMessage& m : LayerTest::Trace()) {
        // WM_WINDOWPOSCHANGED is kept beside the two destruction messages because it marks the
        // hiding step, which has to come before them.
        if (m.message == WM_DESTROY || m.message == WM_NCDESTROY ||
            m.message == WM_WINDOWPOSCHANGED) {
            seen.emplace_back(m.hwnd, m.message);
        }
    }
    // WM_DESTROY runs downwards from the top sibling: top, b, a, a1. WM_NCDESTROY runs upwards: a1
    // before a, and top last, so a parent's handle still exists while its children finish. b comes
    // before a in both passes because it was created later and lies above it.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_WINDOWPOSCHANGED},                        // hidden first
        {owned, WM_DESTROY},        {owned, WM_NCDESTROY}, // owned windows go before their owner
        {top, WM_DESTROY},          {b, WM_DESTROY},       {a, WM_DESTROY},   {a1, WM_DESTROY},
        {b, WM_NCDESTROY},          {a1, WM_NCDESTROY},    {a, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    for (HWND h : {top, a, a1, b, owned}) {
        EXPECT_FALSE(IsWindow(h));
    }
    EXPECT_TRUE(payloadFreed); // the dead window's message took its payload with it
    // The WM_USER posted to a1 was never dispatched; it left the queue with its window, so pumping
    // has nothing to do.
    EXPECT_EQ(LayerTest::Pump(), 0);
}

// The handler destroys its own window and then returns 5. The sender must still receive that 5,
// although the window is gone by the time the call returns.
TEST_F(WindowRecords, WindowDestroyedInsideItsOwnHandlerStaysGone) {
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND c = Child(top, 0, 0, 10, 10);
    Handlers()[c] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            DestroyWindow(h);
            return 5;
        }
        return DefWindowProcA(h, m, w, l);
    };
    EXPECT_EQ(SendMessageA(c, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(c));
    // The parent's child list must be empty too; a link to the dead window would send later walks
    // over the children to a stale record.
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
}

// One SetWindowPos call and its outcome. The rows assume the starting layout built by the test: a
// 40 x 30 window at (10, 10) with a sibling above it.
struct PosCase {
    const char* name;
    // Holds the insert-after argument. The value 2 is a placeholder that the test replaces by the
    // real sibling, whose handle does not exist when the table is written.
    HWND after;
    int x, y, cx, cy;
    UINT flags;
    std::vector<UINT> messages; // position messages only
    RECT rect;                  // in the parent's coordinates
    bool visible;
};

// Rows print as their names, so test names stay the same in every build.
void PrintTo(const PosCase& row, std::ostream* os) {
    *os << row.name;
}

// Joins the layer fixture with a row parameter, so each row runs as a test of its own with freshly
// made windows.
class SetWindowPosTable : public LayerFixture, public ::testing::WithParamInterface<PosCase> {};

// Performs the row's call, then checks four things separately: the position messages in order, the
// rectangle, the visibility and the stacking order.
TEST_P(SetWindowPosTable, SendsTheMessagesAndMovesTheWindow) {
    const PosCase& c = GetParam();
    HWND parent = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
    HWND w = Child(parent, 10, 10, 40, 30);
    HWND sibling = Child(parent, 100, 100, 10, 10); // on top of w
    // Other values, such as HWND_TOP, HWND_BOTTOM or null, go to SetWindowPos as they stand.
    HWND after = c.after == reinterpret_cast<HWND>(2) ? sibling : c.after;
    LayerTest::StartTrace({w});
    ASSERT_TRUE(SetWindowPos(w, after, c.x, c.y, c.cx, c.cy, c.flags));
    // Messages outside this list, if the call causes others, are dropped, so a row states just the
    // position protocol.
    EXPECT_EQ(Only(LayerTest::TracedNumbers(),
                   {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              c.messages);
    RECT r;
    GetWindowRect(w, &r);
    // GetWindowRect answers in screen coordinates. Mapping from null to the parent turns them into
    // the parent's, treating the rectangle as two points, hence the count of 2.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r, c.rect);
    EXPECT_EQ(IsWindowVisible(w) != 0, c.visible);
    // In both cases the window belongs under the sibling, so the sibling must be the first child
    // and the window the next one.
    if (c.after == HWND_BOTTOM || c.after == reinterpret_cast<HWND>(2)) {
        EXPECT_EQ(GetWindow(parent, GW_CHILD), sibling);
        EXPECT_EQ(GetWindow(sibling, GW_HWNDNEXT), w);
    } else {
        // Without SWP_NOZORDER the remaining rows ask for the top, so the window comes first. With
        // the flag the sibling, created later, keeps its place above.
        EXPECT_EQ(GetWindow(parent, GW_CHILD), (c.flags & SWP_NOZORDER) ? sibling : w);
    }
}

// A const rather than a constexpr, since a reinterpret_cast is not allowed in a constant
// expression.
const HWND kSibling = reinterpret_cast<HWND>(2);
constexpr UINT P_CHANGING = WM_WINDOWPOSCHANGING;
constexpr UINT P_CHANGED = WM_WINDOWPOSCHANGED;

// Moving to (20, 30) keeps 40 x 30 and gives RECT(20, 30, 60, 60). WM_NCCALCSIZE appears when the
// size changes or SWP_FRAMECHANGED asks for it. A call that changes nothing stops after
// WM_WINDOWPOSCHANGING; that covers ToBottom and AfterSibling too, because of two children the
// window is already the lower one. ToTop really changes the order and so gets WM_WINDOWPOSCHANGED.
// A size of -5 counts as 0, which leaves RECT(10, 10, 10, 10).
INSTANTIATE_TEST_SUITE_P(
    Cases, SetWindowPosTable,
    ::testing::Values(PosCase{"MoveOnly",
                              nullptr,
                              20,
                              30,
                              0,
                              0,
                              SWP_NOSIZE | SWP_NOZORDER,
                              {P_CHANGING, P_CHANGED, WM_MOVE},
                              RECT(20, 30, 60, 60),
                              true},
                      PosCase{"SizeOnly",
                              nullptr,
                              0,
                              0,
                              100,
                              50,
                              SWP_NOMOVE | SWP_NOZORDER,
                              {P_CHANGING, WM_NCCALCSIZE, P_CHANGED, WM_SIZE},
                              RECT(10, 10, 110, 60),
                              true},
                      PosCase{"MoveAndSize",
                              nullptr,
                              1,
                              2,
                              3,
                              4,
                              SWP_NOZORDER,
                              {P_CHANGING, WM_NCCALCSIZE, P_CHANGED, WM_MOVE, WM_SIZE},
                              RECT(1, 2, 4, 6),
                              true},
                      PosCase{"NothingChanges",
                              nullptr,
                              10,
                              10,
                              40,
                              30,
                              SWP_NOZORDER,
                              {P_CHANGING},
                              RECT(10, 10, 50, 40),
                              true},
                      PosCase{"NoSendChanging",
                              nullptr,
                              20,
                              30,
                              0,
                              0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOSENDCHANGING,
                              {P_CHANGED, WM_MOVE},
                              RECT(20, 30, 60, 60),
                              true},
                      PosCase{"Hide",
                              nullptr,
                              0,
                              0,
                              0,
                              0,
                              SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
                              {P_CHANGING, P_CHANGED},
                              RECT(10, 10, 50, 40),
                              false},
                      PosCase{"ShowWhenShown",
                              nullptr,
                              0,
                              0,
                              0,
                              0,
                              SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
                              {P_CHANGING},
                              RECT(10, 10, 50, 40),
                              true},
                      PosCase{"FrameChanged",
                              nullptr,
                              0,
                              0,
                              0,
                              0,
                              SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
                              {P_CHANGING, WM_NCCALCSIZE, P_CHANGED},
                              RECT(10, 10, 50, 40),
                              true},
                      PosCase{"NegativeSizeIsZero",
                              nullptr,
                              0,
                              0,
                              -5,
                              -5,
                              SWP_NOMOVE | SWP_NOZORDER,
                              {P_CHANGING, WM_NCCALCSIZE, P_CHANGED, WM_SIZE},
                              RECT(10, 10, 10, 10),
                              true},
                      PosCase{"ToTop",
                              HWND_TOP,
                              0,
                              0,
                              0,
                              0,
                              SWP_NOMOVE | SWP_NOSIZE,
                              {P_CHANGING, P_CHANGED},
                              RECT(10, 10, 50, 40),
                              true},
                      PosCase{"ToBottom",
                              HWND_BOTTOM,
                              0,
                              0,
                              0,
                              0,
                              SWP_NOMOVE | SWP_NOSIZE,
                              {P_CHANGING},
                              RECT(10, 10, 50, 40),
                              true},
                      PosCase{"AfterSibling",
                              kSibling,
                              0,
                              0,
                              0,
                              0,
                              SWP_NOMOVE | SWP_NOSIZE,
                              {P_CHANGING},
                              RECT(10, 10, 50, 40),
                              true}),
    [](const ::testing::TestParamInfo<PosCase>& info) { return std::string(info.param.name); });

// WM_WINDOWPOSCHANGING carries a WINDOWPOS that the handler may rewrite, and the window must take
// the rewritten values rather than the caller's.
TEST_F(WindowRecords, ChangingHandlerDecidesThePosition) {
    HWND parent = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
    HWND w = Child(parent, 10, 10, 40, 30);
    Handlers()[w] = [](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_WINDOWPOSCHANGING) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(l);
            pos->x = 5;
            pos->cx = 7;
            return 0;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    // The two 99s are replaced by x = 5 and width 7, while y = 20 and height 30 pass through
    // unchanged. The result is a 7 x 30 client area at (5, 20), also in screen coordinates, as the
    // parent sits at the origin.
    SetWindowPos(w, nullptr, 99, 20, 99, 30, SWP_NOZORDER);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r, RECT(0, 0, 7, 30));
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p, POINT(5, 20));
}

// Three windows of the same size at the same place, so stacking order alone decides which one is
// found. From top to bottom the order goes a, b after the first step, then a, c, b once c is made.
TEST_F(WindowRecords, TopmostWindowsStayAboveTheOthers) {
    HWND a = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE);
    HWND b = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE);
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLongPtrA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // A new window goes above the plain ones but below the topmost one, so it lands between a and
    // b.
    HWND c = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(GetTopWindow(nullptr), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetTopWindow(nullptr), a); // a plain window cannot rise above a topmost one
    // Losing the topmost state puts the window at the head of the plain ones, not back where it
    // was: a still covers b and c at (5, 5).
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(GetWindowLongPtrA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), a);
}

// In screen coordinates top starts at (100, 100), panel at (110, 110) and inner at (130, 130), so
// point (5, 6) of inner is (135, 136). The hidden child covers 250 to 290 both ways; the disabled
// one covers 220 to 260 across and 110 to 150 down.
TEST_F(WindowRecords, ParentsOwnersAndPointsFindTheRightWindows) {
    HWND top = Top(100, 100, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND panel = Child(top, 10, 10, 100, 100);
    HWND inner = Child(panel, 20, 20, 30, 30);
    HWND hidden = Child(top, 150, 150, 40, 40, WS_CHILD);
    HWND disabled = Child(top, 120, 10, 40, 40, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    EXPECT_EQ(GetParent(inner), panel);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(inner, top));
    POINT p{5, 6};
    ClientToScreen(inner, &p);
    EXPECT_EQ(p, POINT(135, 136));
    EXPECT_EQ(WindowFromPoint(POINT{135, 136}), inner);
    EXPECT_EQ(WindowFromPoint(POINT{112, 112}), panel);
    EXPECT_EQ(WindowFromPoint(POINT{260, 260}), top);     // the hidden child is passed over
    EXPECT_EQ(WindowFromPoint(POINT{230, 120}), top);     // a disabled child yields its parent
    EXPECT_EQ(WindowFromPoint(POINT{400, 400}), nullptr); // outside everything
    // The point is now in top's client coordinates: (160, 160) lies in the hidden child at (150,
    // 150). When the flags skip the child found there, the parent itself is the answer; a point
    // outside the parent gives null.
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{160, 160}, CWP_ALL), hidden);
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{160, 160}, CWP_SKIPINVISIBLE), top);
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{130, 20}, CWP_SKIPDISABLED), top);
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{500, 5}, CWP_ALL), nullptr);
    // A point passed on by HTTRANSPARENT reaches the window below.
    Handlers()[inner] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The -1 is HTTRANSPARENT, answered here for every point of the window.
        return m == WM_NCHITTEST ? -1 : DefWindowProcA(h, m, w, l);
    };
    EXPECT_EQ(WindowFromPoint(POINT{135, 136}), panel);

    std::vector<HWND> all;
    EnumChildWindows(
        top,
        [](HWND h, LPARAM l) -> BOOL {
            // The callback has to be a plain function, so the lambda captures nothing and the
            // vector travels in the LPARAM.
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    // Siblings come from the top of the stacking order down, newest first here, and a window's
    // descendants follow it directly. Hidden and disabled windows are listed as well.
    EXPECT_EQ(all, (std::vector<HWND>{disabled, hidden, panel, inner}));

    // A new parent: the window keeps its offset, moves to the top of its new
    // siblings, and may not become its own descendant.
    EXPECT_EQ(SetParent(inner, top), panel);
    EXPECT_EQ(GetWindow(top, GW_CHILD), inner);
    // A window cannot be its own parent; null reports the refusal.
    EXPECT_EQ(SetParent(panel, panel), nullptr);
    HWND sub = Child(inner, 0, 0, 5, 5);
    // sub is a child of inner, so accepting this would close a loop in the parent chain, and walks
    // up to the root would never end.
    EXPECT_EQ(SetParent(inner, sub), nullptr);
    // The refused call leaves the earlier, successful change of parent in place.
    EXPECT_EQ(GetParent(inner), top);
}

// Follows one window through its extra bytes, user data, text, properties, window procedure and
// style. The steps build on each other, for example the text set early is measured again after the
// subclassing.
TEST_F(WindowRecords, LongsTextAndPropertiesRoundTrip) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // Room for two 8-byte values, at offsets 0 and 8. A read at offset 9 would need bytes 9 to 16,
    // one past the end, and answers 0.
    wc.cbWndExtra = 16;
    wc.lpszClassName = "WithExtra";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0); // names are unique
    // The class was registered as "WithExtra"; the different case here checks that class names are
    // matched without regard to case.
    HWND w = CreateWindowExA(0, "withextra", "Title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(UnregisterClassA("WithExtra", nullptr)); // still in use
    // The setter answers the previous value, which is 0 because extra bytes start cleared.
    EXPECT_EQ(SetWindowLongPtrA(w, 8, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, 8), 1234);
    EXPECT_EQ(GetWindowLongPtrA(w, 9), 0); // past the extra bytes
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 77);
    char text[16];
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5);
    EXPECT_STREQ(text, "Title");
    EXPECT_TRUE(SetWindowTextA(w, "A longer title"));
    // The size of 5 includes the terminating zero, so four characters fit and the count returned
    // is 4. The full length of 14 is still reported afterwards, so the cut affects the copy and
    // not the stored text.
    EXPECT_EQ(GetWindowTextA(w, text, 5), 4);
    EXPECT_STREQ(text, "A lo");
    EXPECT_EQ(GetWindowTextLengthA(w), 14);
    EXPECT_TRUE(SetPropA(w, "k", reinterpret_cast<HANDLE>(3)));
    EXPECT_EQ(GetPropA(w, "k"), reinterpret_cast<HANDLE>(3));
    EXPECT_EQ(RemovePropA(w, "k"), reinterpret_cast<HANDLE>(3));
    EXPECT_EQ(GetPropA(w, "k"), nullptr);

    // A subclassed procedure sees messages first and passes the rest on.
    static WNDPROC original = nullptr;
    // Both variables are static because the replacement procedure must be a plain function pointer
    // and so cannot capture locals.
    static int seen = 0;
    // The call returns the procedure it replaces, which has to be kept so that other messages can
    // be passed on. The unary plus turns the lambda into a function pointer, which the cast needs.
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        w, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
            if (m == WM_USER) {
                ++seen;
                return 9;
            }
            return CallWindowProcA(original, h, m, wp, l);
        })));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 9);
    EXPECT_EQ(GetWindowTextLengthA(w), 14);
    EXPECT_EQ(seen, 1);

    // Style changes are announced.
    LayerTest::StartTrace({w});
    SetWindowLongPtrA(w, GWL_STYLE, WS_POPUP | WS_CLIPCHILDREN);
    // The unfiltered trace holds these two alone, so changing the style this way neither
    // recalculates the frame nor moves the window.
    EXPECT_EQ(LayerTest::TracedNumbers(), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE)), WS_POPUP | WS_CLIPCHILDREN);
}

// EnableWindow answers whether the window was disabled before the call, so the first one gives
// FALSE. The second changes nothing and sends nothing, which is why three calls leave two
// WM_ENABLE messages.
TEST_F(WindowRecords, EnableWindowReportsThePreviousStateAndSendsWmEnable) {
    HWND w = Top(0, 0, 10, 10);
    LayerTest::StartTrace({w});
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_TRUE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_EQ(LayerTest::TracedNumbers(), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
}

// WM_SETICON keeps a window's icon of each size; WM_GETICON answers it,
// else the class's hIcon (ICON_SMALL2: the small one, else the big one).
TEST_F(WindowRecords, IconsAreTheSetOnesElseTheClassIcon) {
    const HICON classIcon = LoadIcon(HInstance, "MAINICON");
    const HICON big = LoadIcon(HInstance, "Other_Icon");
    const HICON small = LoadIcon(HInstance, "Form_Icon");
    ASSERT_NE(classIcon, nullptr);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hIcon = classIcon;
    wc.lpszClassName = "IconClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // One row: whether the class has an icon, which icons are set on the window, and the answer
    // wanted for each of the three kinds asked.
    struct Case {
        const char* name;
        bool classHasIcon;
        HICON setBig;
        HICON setSmall;
        HICON wantBig;
        HICON wantSmall;
        HICON wantSmall2;
    };
    // ICON_SMALL never falls back to the big icon, while ICON_SMALL2 does. With only the big one
    // set and no class icon, ICON_SMALL gives null and ICON_SMALL2 gives the big one.
    const Case cases[] = {
        {"nothing set, no class icon", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"nothing set: the class icon", true, nullptr, nullptr, classIcon, classIcon, classIcon},
        {"big only", true, big, nullptr, big, classIcon, big},
        {"small only", true, nullptr, small, classIcon, small, small},
        {"both", true, big, small, big, small, small},
        {"big only, no class icon", false, big, nullptr, big, nullptr, big},
        {"small only, no class icon", false, nullptr, small, nullptr, small, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = CreateWindowExA(0, c.classHasIcon ? "IconClass" : TestClass(), "", WS_POPUP, 0, 0,
                                 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        if (c.setBig != nullptr) {
            // The answer is 0 even when the class has an icon: WM_SETICON reports an icon set
            // earlier on the window, not the class's.
            EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(c.setBig)), 0);
        }
        if (c.setSmall != nullptr) {
            EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(c.setSmall)),
                      0);
        }
        auto get = [w](WPARAM kind) {
            return reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, kind, 0));
        };
        EXPECT_EQ(get(ICON_BIG), c.wantBig);
        EXPECT_EQ(get(ICON_SMALL), c.wantSmall);
        EXPECT_EQ(get(ICON_SMALL2), c.wantSmall2);
        DestroyWindow(w);
    }
}

// DrawIconEx scales the icon to cx x cy, each icon pixel a block of
// target pixels; transparent ones leave the surface as it was.
TEST_F(WindowRecords, DrawIconExScalesTheIcon) {
    const HICON icon = LoadIcon(HInstance, "MAINICON");
    TResourceImage image;
    ASSERT_TRUE(GetResourceIconImage(icon, image));
    ASSERT_GT(image.width, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    // The surface must hold the largest drawing plus the pixel just beyond it: 5 + 3 * width and 7
    // + 2 * height have to stay below 200, as GetPixel outside the bitmap gives no usable colour.
    HBITMAP bmp = CreateBitmap(200, 200, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    const COLORREF under = RGB(1, 2, 3);
    HBRUSH brush = CreateSolidBrush(under);
    // Pixels are stored row by row, so the row number is multiplied by the width.
    const auto source = [&](int x, int y) {
        return image.pixels[static_cast<size_t>(y * image.width + x)];
    };
    // The source keeps alpha in the top byte, then red, green and blue, whereas a COLORREF has red
    // lowest. 0xFF102030 becomes RGB(0x10, 0x20, 0x30).
    const auto colour = [](uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); };
    struct Case {
        const char* name;
        int cx;
        int cy;
        int scaleX; // target pixels per icon pixel, 0: icon pixels per target pixel
        int scaleY;
    };
    const int w = image.width;
    const int h = image.height;
    // A width and height of 0 mean the icon's own size, so that row expects a scale of 1. The last
    // row stretches one direction alone, which would expose a factor shared by both axes.
    const Case cases[] = {
        {"own size by zero", 0, 0, 1, 1},
        {"doubled", 2 * w, 2 * h, 2, 2},
        {"wide only", 3 * w, h, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT all{0, 0, 200, 200};
        // Repainting for each row removes the previous drawing, which would otherwise show through
        // transparent pixels and beyond a smaller result.
        FillRect(dc, &all, brush);
        ASSERT_TRUE(DrawIconEx(dc, 5, 7, icon, c.cx, c.cy, 0, nullptr, DI_NORMAL));
        int opaque = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t p = source(x, y);
                // The block's far corner shows the same pixel as its near one.
                for (const POINT at : {POINT{x * c.scaleX, y * c.scaleY},
                                       POINT{(x + 1) * c.scaleX - 1, (y + 1) * c.scaleY - 1}}) {
                    // At double size icon pixel (3, 4) fills the block from (6, 8) to (7, 9); with
                    // the drawing placed at (5, 7) the pixels read are (11, 15) and (12, 16).
                    const COLORREF got = GetPixel(dc, 5 + at.x, 7 + at.y);
                    // Fully opaque and fully transparent pixels have an exact expected colour.
                    // Those with an alpha in between are passed over, so nothing is claimed about
                    // blending.
                    if ((p >> 24) == 0xFF) {
                        EXPECT_EQ(got, colour(p)) << x << "," << y;
                        ++opaque;
                    } else if ((p >> 24) == 0) {
                        EXPECT_EQ(got, under) << x << "," << y;
                    }
                }
            }
        }
        // Guards against an empty check: an icon with no opaque pixel would otherwise pass without
        // one colour having been compared.
        EXPECT_GT(opaque, 0);
        // Nothing beyond cx x cy.
        EXPECT_EQ(GetPixel(dc, 5 + w * c.scaleX, 7), under);
        EXPECT_EQ(GetPixel(dc, 5, 7 + h * c.scaleY), under);
        EXPECT_EQ(GetPixel(dc, 4, 6), under);
    }
    // What it does not draw: no icon, an animation step, other flags.
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, nullptr, 16, 16, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 16, 16, 1, nullptr, DI_NORMAL));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_MASK));
    // The bitmap has to leave the device context before it is deleted, as GDI does not delete one
    // that is still selected.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteObject(brush);
    DeleteDC(dc);
}

// A top-level window's system menu ends with Alt+F4's close; its size and
// boxes grey what the window lacks; a window without WS_SYSMENU has none.
TEST_F(WindowRecords, SystemMenuOfATopLevelWindow) {
    // Has a minimise box but neither a sizing border nor a maximise box, so SC_SIZE and
    // SC_MAXIMIZE are expected grey and SC_MINIMIZE enabled.
    HWND w = Top(0, 0, 100, 100, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    const HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr); // reverting answers none
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    char text[32] = {};
    // Position 6 is the last of the seven entries. The 13 counts the ampersand and the tab: 6 for
    // "&Close", 1 for the tab and 6 for "Alt+F4".
    EXPECT_EQ(GetMenuStringA(menu, 6, text, sizeof text, MF_BYPOSITION), 13);
    EXPECT_STREQ(text, "&Close\tAlt+F4");
    EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND), 0u);
    EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
    // All bits set is the answer for a command the menu does not contain, distinct from 0, which
    // is an enabled item.
    EXPECT_EQ(GetMenuState(menu, SC_NEXTWINDOW, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), SC_CLOSE);
    EXPECT_EQ(GetSystemMenu(Top(0, 0, 10, 10, WS_POPUP), FALSE), nullptr);
    // The address of a local buffer serves as a handle that belongs to no menu. The answer is -1
    // because 0 would mean a valid but empty menu.
    EXPECT_EQ(GetMenuItemCount(reinterpret_cast<HMENU>(&text)), -1);
    EXPECT_EQ(GetMenuItemCount(nullptr), -1);
}

// Each WM_SETICON answers the icon it displaces, so the sequence of answers also shows what was
// stored in between.
TEST_F(WindowRecords, SetIconAnswersTheIconItReplaces) {
    const HICON first = LoadIcon(HInstance, "Other_Icon");
    const HICON second = LoadIcon(HInstance, "Form_Icon");
    HWND w = Top(0, 0, 10, 10);
    const auto set = [w](WPARAM kind, HICON icon) {
        return reinterpret_cast<HICON>(
            SendMessageA(w, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon)));
    };
    EXPECT_EQ(set(ICON_BIG, first), nullptr);
    EXPECT_EQ(set(ICON_BIG, second), first);
    EXPECT_EQ(set(ICON_SMALL, first), nullptr); // each size apart
    // Only the two sizes are kept: another number changes nothing.
    EXPECT_EQ(set(ICON_SMALL2, second), nullptr);
    EXPECT_EQ(set(7, second), nullptr);
    // Setting null clears the slot. Getting first back also proves that the ICON_SMALL2 call above
    // did not overwrite the small icon.
    EXPECT_EQ(set(ICON_SMALL, nullptr), first);
    // With the small icon cleared and no class icon, the answer is null although a big icon is
    // still set.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, ICON_SMALL, 0)), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, ICON_BIG, 0)), second);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, 7, 0)), nullptr);
}

using WindowThreadDeathTest = LayerFixture;

// The suite name ends in DeathTest because GoogleTest runs suites named so ahead of the others,
// before they can start threads. It uses the same fixture class as the rest.
TEST_F(WindowThreadDeathTest, WindowCallsOffTheUIThreadAbort) {
    // In this style GoogleTest starts the program afresh for the dying statement and runs this
    // test up to it, instead of just forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HWND w = Top(0, 0, 10, 10);
    EXPECT_DEATH(
        {
            std::thread t([w] {
                RECT r;
                // The abort happens in the child process, so the test carries on afterwards. The
                // message is matched against what that process wrote to standard error.
                GetWindowRect(w, &r);
            });
            t.join();
        },
        "GetWindowRect called off the UI thread");
    // The calls any thread may make stay allowed.
    BOOL posted = FALSE;
    BOOL alive = FALSE;
    // The expectations stay on the main thread; the worker just records what the two calls
    // answered.
    std::thread t([&] {
        posted = PostMessageA(w, WM_USER, 0, 0);
        alive = IsWindow(w);
    });
    // The results are plain variables written by the other thread, so they may be read only after
    // the join.
    t.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(alive);
}

} // namespace
