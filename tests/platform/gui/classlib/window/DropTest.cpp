// Files dropped from the desktop: which window gets them, the names' bytes,
// and how long a drop's handle lives.

#include "WindowTestSupport.h"

#include "platform/gui/ShellAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wintest::Handlers;
using wintest::LayerFixture;
using wintest::Top;

class Drop : public LayerFixture {};

// What a window saw of the drops it got, read while handling them.
struct Dropped {
    HWND window = nullptr;
    // Kept past the dispatch only so that a test can show the handle no longer answers.
    HDROP handle = nullptr;
    UINT count = 0;
    std::vector<std::string> names;
    // Starts outside any client area, so a point that was never written cannot pass for a real
    // one.
    POINT point{-1, -1};
    BOOL inClient = FALSE;
};

// Asks for the length first, then copies into a buffer one byte longer, as the length leaves out
// the NUL. For "/tmp/a.raw" that is 10 and 11. The filler byte makes the check of name[length]
// meaningful: a NUL there must have come from the call.
std::string NameAt(HDROP drop, UINT index) {
    const UINT length = DragQueryFileA(drop, index, nullptr, 0);
    std::string name(length + 1, '\x7F');
    const UINT copied = DragQueryFileA(drop, index, name.data(), length + 1);
    EXPECT_EQ(copied, length);
    EXPECT_EQ(name[length], '\0');
    // Cuts the NUL off, so that the string compares equal to a plain name.
    name.resize(copied);
    return name;
}

// Builds a handler that reads the whole drop while the message is being handled, because the
// handle is dead once the dispatch ends. The log is held by reference and has to outlive the
// handler's last message. Other messages go to the default procedure.
wintest::Handler Recorder(std::vector<Dropped>& log, bool finish = false) {
    return [&log, finish](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DROPFILES) {
            Dropped d;
            d.window = h;
            d.handle = reinterpret_cast<HDROP>(w);
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            d.count = DragQueryFileA(d.handle, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < d.count; ++i) {
                d.names.push_back(NameAt(d.handle, i));
            }
            d.inClient = DragQueryPoint(d.handle, &d.point);
            if (finish) {
                DragFinish(d.handle);
                EXPECT_EQ(DragQueryFileA(d.handle, 0xFFFFFFFF, nullptr, 0), 0u);
            }
            log.push_back(d);
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
}

const std::vector<std::string> kUrls = {
    "file:///tmp/a.raw",
    "file:///tmp/m%C3%A4ssung%20b.raw", // UTF-8 "ä" and a blank
    "file:///tmp/%E4.qvl",              // a name that is not UTF-8
};
// In the order of kUrls. The comparison is by bytes: an escape such as %E4 becomes that single
// byte and is not converted or replaced, even where the result is not valid UTF-8.
const std::vector<std::string> kNames = {"/tmp/a.raw", "/tmp/m\xC3\xA4ssung b.raw",
                                         "/tmp/\xE4.qvl"};

TEST_F(Drop, Three) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    std::vector<Dropped> log;
    Handlers()[top] = Recorder(log);
    // Accepting files is kept as an extended window style, which the next check reads back.
    DragAcceptFiles(top, TRUE);
    EXPECT_NE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    ASSERT_TRUE(LayerTest::QtDrop(top, POINT{20, 30}, kUrls));
    // Posted: nothing arrives before the queue is served.
    EXPECT_TRUE(log.empty());
    LayerTest::Pump();
    // Three files make one message, not three.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, top);
    EXPECT_EQ(log[0].count, 3u);
    EXPECT_EQ(log[0].names, kNames);
    EXPECT_EQ(log[0].point.x, 20);
    EXPECT_EQ(log[0].point.y, 30);
    EXPECT_TRUE(log[0].inClient);
    // The handler did not let the drop go: the end of its dispatch did.
    EXPECT_EQ(DragQueryFileA(log[0].handle, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileA(log[0].handle, 0, nullptr, 0), 0u);
    POINT p{7, 7};
    EXPECT_FALSE(DragQueryPoint(log[0].handle, &p));
}

TEST_F(Drop, OverEdit) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    std::vector<Dropped> log;
    Handlers()[top] = Recorder(log);
    // The edit covers x from 10 to 110 and y from 10 to 34, so the drop at (30, 20) lands on it.
    // It does not accept files itself, and its parent gets them.
    HWND edit = CreateWindowExA(0, "EDIT", "abc", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    DragAcceptFiles(top, TRUE);
    LayerTest::Pump();
    // The edit's widget would take the text; natives take no drop.
    ASSERT_TRUE(LayerTest::QtDrop(top, POINT{30, 20}, kUrls, "dropped text"));
    LayerTest::Pump();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, top);
    EXPECT_EQ(log[0].names, kNames);
    // The point is relative to the window that receives the message. Measured from the edit it
    // would have been (20, 10).
    EXPECT_EQ(log[0].point.x, 30);
    EXPECT_EQ(log[0].point.y, 20);
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof text);
    // The drop also carried plain text, which must not have reached the edit.
    EXPECT_STREQ(text, "abc");
}

TEST_F(Drop, QueryCopiesWhatFitsAndFinishLetsGo) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    DragAcceptFiles(top, TRUE);
    // The answer is the return value, which counts the copied bytes without the NUL. A null copied
    // means that there is no buffer to compare. With size 10 the ten-byte name loses its last byte
    // to the NUL: 9 is returned and the buffer holds "/tmp/a.ra".
    struct Case {
        const char* name;
        UINT index;
        bool buffer;
        UINT size;
        UINT answer;
        const char* copied;
    };
    // "/tmp/a.raw" is 10 bytes.
    const Case cases[] = {
        {"count", 0xFFFFFFFF, false, 0, 2, nullptr},
        {"length without a buffer", 0, false, 0, 10, nullptr},
        {"whole name", 0, true, 64, 10, "/tmp/a.raw"},
        {"exactly room for the NUL", 0, true, 11, 10, "/tmp/a.raw"},
        {"one byte short", 0, true, 10, 9, "/tmp/a.ra"},
        {"room for the NUL only", 0, true, 1, 0, ""},
        {"no room at all", 0, true, 0, 0, "untouched"},
        {"second name", 1, true, 64, 8, "/tmp/x y"},
        {"index past the end", 2, true, 64, 0, "untouched"},
    };
    // The expectations below sit in the handler and would pass unnoticed if the message never
    // came; this flag shows that it did.
    bool checked = false;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_DROPFILES) {
            return DefWindowProcA(h, m, w, l);
        }
        const auto drop = reinterpret_cast<HDROP>(w);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Filled anew for each case, so that a call which must write nothing, with size 0 or
            // index 2, can be told from one that writes an empty string, as size 1 does.
            char buffer[64] = "untouched";
            EXPECT_EQ(DragQueryFileA(drop, c.index, c.buffer ? buffer : nullptr, c.size), c.answer);
            if (c.copied != nullptr) {
                EXPECT_STREQ(buffer, c.copied);
            }
        }
        // Ends the handle's life while its message is still being handled. Later queries answer 0
        // and leave the buffer as it was.
        DragFinish(drop);
        EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
        char buffer[8] = "x";
        EXPECT_EQ(DragQueryFileA(drop, 0, buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, "x");
        DragFinish(drop); // twice is harmless
        checked = true;
        return 0;
    };
    // The second name decodes to "/tmp/x y", the 8 bytes that the table expects at index 1.
    ASSERT_TRUE(LayerTest::QtDrop(top, POINT{5, 5}, {"file:///tmp/a.raw", "file:///tmp/x%20y"}));
    LayerTest::Pump();
    EXPECT_TRUE(checked);
    // A handle never handed out reads as no files.
    EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(0x1234), 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(Drop, GoesToTheDeepestWindowThatAcceptsFilesElseIsRefused) {
    struct Case {
        const char* name;
        bool topAccepts;
        bool childAccepts;
        bool childDisabled;
        bool topDisabled;
        std::vector<std::string> urls;
        int receiver; // 0 none (refused), 1 the top-level window, 2 the child
    };
    const std::vector<std::string> one = {"file:///tmp/a.raw"};
    const Case cases[] = {
        {"the child accepts", true, true, false, false, one, 2},
        {"the child does not: its parent", true, false, false, false, one, 1},
        {"only the child accepts", false, true, false, false, one, 2},
        {"nobody accepts", false, false, false, false, one, 0},
        {"a disabled child's point belongs to its parent", true, true, true, false, one, 1},
        {"a disabled window takes nothing", true, false, false, true, one, 0},
        {"files of another machine", true, true, false, false, {"file://elsewhere/tmp/a.raw"}, 0},
        {"no files at all", true, true, false, false, {"https://example.com/a.raw"}, 0},
        {"only the local ones are kept",
         true,
         true,
         false,
         false,
         {"https://example.com/b", "file://localhost/tmp/a.raw"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
        // The child covers x from 10 to 90 and y from 10 to 50, so the drop at (20, 20) falls
        // inside it in all the cases.
        HWND child = CreateWindowExA(0, wintest::TestClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 80,
                                     40, top, nullptr, nullptr, nullptr);
        std::vector<Dropped> log;
        Handlers()[top] = Recorder(log);
        Handlers()[child] = Recorder(log);
        DragAcceptFiles(top, c.topAccepts);
        DragAcceptFiles(child, c.childAccepts);
        // Disabling comes after accepting: a disabled window keeps its accepting style and must be
        // passed over all the same.
        EnableWindow(child, !c.childDisabled);
        EnableWindow(top, !c.topDisabled);
        LayerTest::Pump();
        // The result tells the drag's source whether the drop was taken, so it has to be false
        // exactly when no window receives a message.
        EXPECT_EQ(LayerTest::QtDrop(top, POINT{20, 20}, c.urls), c.receiver != 0);
        LayerTest::Pump();
        if (c.receiver == 0) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].window, c.receiver == 1 ? top : child);
            // One name in every accepted case. Where the list mixes addresses, the web address is
            // left out and the host "localhost" counts as this machine.
            EXPECT_EQ(log[0].names, (std::vector<std::string>{"/tmp/a.raw"}));
            // The parent sits at the origin and sees 20; the child starts at 10 and sees 20 - 10 =
            // 10.
            EXPECT_EQ(log[0].point.x, c.receiver == 1 ? 20 : 10);
        }
        // The recorders refer to this round's log, which ends with the loop body, so they are
        // removed before the windows go.
        Handlers().clear();
        DestroyWindow(top);
    }
}

// The desktop sends a drag to the window the screen shows under the
// pointer. Without a window manager a window shown later covers a topmost
// one on the screen, while the layer still stacks the topmost one above:
// the drop belongs to the window it arrived at all the same.
TEST_F(Drop, GoesToTheWindowItArrivedAtWhateverTheLayerStacksAbove) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    // Covers x from 50 to 150 and y from 10 to 70, which includes the drop point (100, 40).
    HWND splash = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, wintest::TestClass(),
                                  "splash", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 10, 100, 60,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(splash, nullptr);
    std::vector<Dropped> log;
    Handlers()[top] = Recorder(log);
    Handlers()[splash] = Recorder(log);
    DragAcceptFiles(top, TRUE);
    LayerTest::Pump();
    // Without this the test would prove nothing: the layer must really hold the splash window to
    // be the one at that point.
    ASSERT_EQ(WindowFromPoint(POINT{100, 40}), splash);
    ASSERT_TRUE(LayerTest::QtDrop(top, POINT{100, 40}, {"file:///tmp/a.raw"}));
    LayerTest::Pump();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, top);
    EXPECT_EQ(log[0].point.x, 100);
    EXPECT_EQ(log[0].point.y, 40);
    // The topmost window, which takes no files, refuses what arrives at it.
    log.clear();
    // The splash window has no parent to fall back on, and the drop must not slip through to the
    // accepting window beneath it.
    EXPECT_FALSE(LayerTest::QtDrop(splash, POINT{20, 20}, {"file:///tmp/a.raw"}));
    LayerTest::Pump();
    EXPECT_TRUE(log.empty());
    DestroyWindow(splash);
}

} // namespace
