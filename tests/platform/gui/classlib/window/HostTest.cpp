/*
 * Checks that a top-level window and the toolkit host showing it agree in both directions. On the
 * input side, keys, clicks and input method text sent through the Qt entry points must give the
 * messages that Windows programs expect; two tests replay the same input as raw input and compare
 * the traces. On the output side, the host's pixels and icons are read back and compared with what
 * the window painted or was given. The tests create windows through the fixture, pump so they are
 * shown, act, and then read a trace, a handler's log or a capture.
 */
#include "WindowTestSupport.h"

#include <cstdlib>
#include <vector>

using namespace wintest;

namespace {

using Host = LayerFixture;

// Keeps the order of the trace, so two filtered runs can be compared index by index. The three
// messages named singly lie outside the WM_MOUSEFIRST to WM_MOUSELAST range, yet they are part of
// how a mouse event is routed.
std::vector<TracedMessage> Mouse(const std::vector<TracedMessage>& all) {
    std::vector<TracedMessage> r;
    for (const TracedMessage& m : all) {
        if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            m.message == WM_SETCURSOR || m.message == WM_NCHITTEST ||
            m.message == WM_MOUSEACTIVATE) {
            r.push_back(m);
        }
    }
    return r;
}

TEST_F(Host, ToolkitClickGivesTheSameMessagesAsRawInput) {
    // With the top window at the screen origin, one point serves both as a position in the window
    // and on the screen. (30, 25) lies in the child, at (10, 5) of its client area. Both windows
    // have CS_DBLCLKS, since without that style a second quick press stays a plain one.
    HWND top = Top(0, 0, 120, 80, WS_POPUP | WS_VISIBLE, CS_DBLCLKS);
    HWND child = Child(top, 20, 20, 40, 30, WS_CHILD | WS_VISIBLE, 0, CS_DBLCLKS);
    LayerTest::Pump();
    auto run = [&](bool viaToolkit) {
        LayerTest::StartTrace({top, child});
        for (int i = 0; i < 2; ++i) { // the second click is a double click
            if (viaToolkit) {
                LayerTest::QtMouse(top, RawMouseKind::Move, POINT{30, 25});
                LayerTest::QtMouse(top, RawMouseKind::Press, POINT{30, 25}, 1);
                LayerTest::QtMouse(top, RawMouseKind::Release, POINT{30, 25}, 1);
            } else {
                RawMouseInput(RawMouseKind::Move, POINT{30, 25});
                RawMouseInput(RawMouseKind::Press, POINT{30, 25}, 1);
                RawMouseInput(RawMouseKind::Release, POINT{30, 25}, 1);
            }
        }
        LayerTest::Pump();
        LayerTest::StopTrace();
        LayerTest::Clock().Advance(1000); // no double click across the two runs
        return Mouse(LayerTest::Trace());
    };
    const std::vector<TracedMessage> raw = run(false);
    const std::vector<TracedMessage> qt = run(true);
    // The sizes must match before the loop, which indexes both traces with one counter. The check
    // for an empty trace keeps two silent runs from passing as equal.
    ASSERT_EQ(raw.size(), qt.size());
    ASSERT_FALSE(raw.empty());
    for (size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(raw[i].hwnd, qt[i].hwnd) << i;
        EXPECT_EQ(raw[i].message, qt[i].message) << i;
        EXPECT_EQ(raw[i].wParam, qt[i].wParam) << i;
        EXPECT_EQ(raw[i].lParam, qt[i].lParam) << i;
    }
    // Equal traces could still be two plain clicks each, so this makes sure that the compared
    // input really included a double click on the child.
    bool sawDouble = false;
    for (const TracedMessage& m : qt) {
        sawDouble = sawDouble || (m.message == WM_LBUTTONDBLCLK && m.hwnd == child);
    }
    EXPECT_TRUE(sawDouble);
}

TEST_F(Host, AltGrTypesACharacterNotASystemCharacter) {
    HWND top = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    std::vector<std::pair<UINT, WPARAM>> chars;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The system messages are logged so that they can spoil the result: a plain Alt+Q would
        // arrive as WM_SYSKEYDOWN and WM_SYSCHAR. The list can equal a single WM_CHAR only if
        // neither the right Alt nor the Q came as a system key.
        if (m == WM_CHAR || m == WM_SYSCHAR || m == WM_SYSKEYDOWN) {
            chars.emplace_back(m, w);
        }
        return DefWindowProcA(h, m, w, l);
    };
    LayerTest::QtKey(top, true, VK_RMENU);
    LayerTest::QtKey(top, true, 'Q', "@");
    LayerTest::QtKey(top, false, 'Q');
    LayerTest::QtKey(top, false, VK_RMENU);
    LayerTest::Pump();
    EXPECT_EQ(chars, (std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, '@'}}));
}

// The kit's keys reach the layer as the keyboard's would: the navigation
// and editing keys and the upper function keys too, not only letters.
TEST_F(Host, QtKeysArriveAsTheirRawInputDoes) {
    HWND top = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    SetFocus(top);
    LayerTest::Pump();
    // The raw path is told whether a key is extended, while the Qt path gets just the virtual key
    // and has to arrive at the same flag. The flag is bit 24 of a key message's lParam, so a wrong
    // one shows up when the lParams are compared.
    struct Key {
        const char* name;
        UINT vk;
        bool extended;
    };
    const Key keys[] = {
        {"Left", VK_LEFT, true},     {"Up", VK_UP, true},         {"Right", VK_RIGHT, true},
        {"Down", VK_DOWN, true},     {"Page Up", VK_PRIOR, true}, {"Page Down", VK_NEXT, true},
        {"Home", VK_HOME, true},     {"End", VK_END, true},       {"Insert", VK_INSERT, true},
        {"Delete", VK_DELETE, true}, {"F5", VK_F1 + 4, false},    {"F13", VK_F1 + 12, false},
    };
    // Presses and releases one key by the chosen path and returns the message and lParam pairs.
    // The virtual key is checked here, so the pairs need not carry it.
    const auto run = [top](const Key& key, bool viaQt) {
        LayerTest::StartTrace({top});
        if (viaQt) {
            LayerTest::QtKey(top, true, key.vk);
            LayerTest::QtKey(top, false, key.vk);
        } else {
            RawKeyInput(true, key.vk, 0, key.extended, u"");
            RawKeyInput(false, key.vk, 0, key.extended);
        }
        LayerTest::Pump();
        LayerTest::StopTrace();
        std::vector<std::pair<UINT, LPARAM>> seen;
        for (const TracedMessage& m : LayerTest::Trace()) {
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
                EXPECT_EQ(m.wParam, key.vk);
                seen.emplace_back(m.message, m.lParam);
            }
        }
        return seen;
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        const auto raw = run(key, false);
        // One press and one release. The filter in run also lets WM_CHAR through, so a key that
        // typed something would make the count three.
        EXPECT_EQ(raw.size(), 2u);
        EXPECT_EQ(run(key, true), raw);
    }
}

TEST_F(Host, InputMethodCommitArrivesAsOneCharacterPerUnit) {
    HWND top = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    std::vector<UINT> seen;
    std::vector<WPARAM> chars;
    // Two logs are kept: chars has the values of the characters, seen has the order of the
    // characters among the composition messages.
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CHAR) {
            chars.push_back(w);
        }
        if (m == WM_CHAR || m == WM_IME_STARTCOMPOSITION || m == WM_IME_ENDCOMPOSITION) {
            seen.push_back(m);
        }
        return DefWindowProcA(h, m, w, l);
    };
    LayerTest::QtInputMethodCommit(top, "\xC3\xA9"); // é
    LayerTest::Pump();
    // The two UTF-8 bytes C3 A9 decode to the single UTF-16 unit 00E9, so one WM_CHAR is expected
    // and not one for each byte.
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9}));
    // The characters arrive inside the composition.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_CHAR, WM_IME_ENDCOMPOSITION}));
}

// Whatever ratio the platform gives the host, a one-pixel line of the
// surface stays visible on it (scaled smoothly when the ratio is not the
// layer's own).
TEST_F(Host, EveryOnePixelLineStaysVisibleOnTheHost) {
    HWND top = Top(0, 0, 61, 41, WS_POPUP | WS_VISIBLE);
    Handlers()[top] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT all{0, 0, 61, 41};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // Black columns at 5, 13 and so on to 53, and black rows at 3, 11 and so on to 35, on
            // white. The gap of seven white pixels keeps a neighbouring line from standing in for
            // one that was lost in scaling.
            for (int x = 5; x < 61; x += 8) {
                RECT line{x, 0, x + 1, 41};
                FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            for (int y = 3; y < 41; y += 8) {
                RECT line{0, y, 61, y + 1};
                FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    LayerTest::Pump();
    // When this variable is set, the run is meant to cover a host ratio unlike the layer's scale.
    // The assertion makes such a run fail if the ratios turn out equal, as it would otherwise pass
    // without testing any scaling.
    if (std::getenv("QV_EXPECT_RATIO_MISMATCH") != nullptr) {
        ASSERT_NE(LayerTest::HostRatio(top), static_cast<double>(LayerTest::LayerScale()));
    }
    const CapturedImage img = LayerTest::CaptureHost(top);
    ASSERT_GT(img.width, 0);
    // Host pixels per surface pixel.
    const double k = LayerTest::HostRatio(top) / static_cast<double>(LayerTest::LayerScale());
    // The threshold is well above black because smooth scaling mixes a thin line with its white
    // surroundings. A line spread evenly over two host pixels is a mid grey near 128 and still
    // counts, while untouched white at 255 does not.
    auto dark = [](COLORREF c) { return GetRValue(c) < 200; };
    // Along each line, somewhere across its width the host shows it dark.
    for (int x = 5; x < 61; x += 8) {
        // Every third host row is sampled, so a line that fades out part of the way fails too, not
        // just one missing altogether.
        for (int y = 0; y < img.height; y += 3) {
            bool seen = false;
            for (int hx = static_cast<int>(x * k) - 1; hx <= static_cast<int>((x + 1) * k); ++hx) {
                seen = seen || (img.At(hx, y) != CLR_INVALID && dark(img.At(hx, y)));
            }
            EXPECT_TRUE(seen) << "column " << x << " at host row " << y;
        }
    }
    for (int y = 3; y < 41; y += 8) {
        for (int x = 0; x < img.width; x += 3) {
            bool seen = false;
            for (int hy = static_cast<int>(y * k) - 1; hy <= static_cast<int>((y + 1) * k); ++hy) {
                seen = seen || (img.At(x, hy) != CLR_INVALID && dark(img.At(x, hy)));
            }
            EXPECT_TRUE(seen) << "row " << y << " at host column " << x;
        }
    }
}

// The host gives the desktop the window's icons (WM_SETICON), else its
// class's, whether set before the host is made or while it shows.
TEST_F(Host, HostShowsTheWindowIconElseTheClassIcon) {
    const HICON classIcon = LoadIcon(HInstance, "MAINICON");
    const HICON big = LoadIcon(HInstance, "Other_Icon");  // 24 by 24
    const HICON small = LoadIcon(HInstance, "Form_Icon"); // 16 by 16
    // A host without an icon also reports "none", so an icon that failed to load could make the
    // comparisons below pass for nothing.
    ASSERT_NE(IconSignature(classIcon), "none");
    ASSERT_NE(IconSignature(big), "none");
    ASSERT_NE(IconSignature(small), "none");
    // The test registers its own class because it needs one with an icon; windows from Top have
    // none, as the bare window below shows.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hIcon = classIcon;
    wc.lpszClassName = "HostIconClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "HostIconClass", "Iconed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                             160, 100, nullptr, nullptr, nullptr, nullptr);
    LayerTest::Pump();
    EXPECT_EQ(HostIconSignature(w), IconSignature(classIcon));
    SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    EXPECT_EQ(HostIconSignature(w), IconSignature(big));
    SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // With both icons set, the signature lists the big one first, then a comma and the small one.
    EXPECT_EQ(HostIconSignature(w), IconSignature(big) + "," + IconSignature(small));
    // The big one taken away: the class's stands in for it.
    SendMessageA(w, WM_SETICON, ICON_BIG, 0);
    EXPECT_EQ(HostIconSignature(w), IconSignature(classIcon) + "," + IconSignature(small));
    // A move keeps the icon.
    SetWindowPos(w, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(HostIconSignature(w), IconSignature(classIcon) + "," + IconSignature(small));

    // Set while hidden: the host shows it once made; without any, none.
    HWND hidden = Top(200, 10, 120, 80, WS_OVERLAPPEDWINDOW);
    HWND bare = Top(200, 120, 120, 80, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SendMessageA(hidden, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    // The window was created without WS_VISIBLE, so it has no host yet to carry the icon. The icon
    // has to be kept with the window until ShowWindow and the pump bring the host up.
    EXPECT_EQ(HostIconSignature(hidden), "none");
    ShowWindow(hidden, SW_SHOW);
    LayerTest::Pump();
    EXPECT_EQ(HostIconSignature(hidden), IconSignature(big));
    EXPECT_EQ(HostIconSignature(bare), "none");
}

TEST_F(Host, HostShowsTheSurface) {
    HWND top = Top(0, 0, 60, 40, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 10, 10, 20, 10);
    Handlers()[child] = Painter(RGB(0, 128, 128));
    LayerTest::Pump();
    const CapturedImage shown = LayerTest::CaptureHost(top);
    const CapturedImage surface = LayerTest::Capture(top);
    // The sizes are asserted first, so that a mismatch in the pixel data below means different
    // colours and not a different shape.
    ASSERT_EQ(shown.width, surface.width);
    ASSERT_EQ(shown.height, surface.height);
    EXPECT_EQ(shown.rgb, surface.rgb);
    // Guards against two captures that agree because both are blank. The child covers x 10 to 30
    // and y 10 to 20, so (15, 15) has to show its colour.
    EXPECT_EQ(shown.At(15, 15), RGB(0, 128, 128));
    // Hidden and destroyed windows take their hosts along.
    ShowWindow(top, SW_HIDE);
    DestroyWindow(top);
    // Capturing the host of a destroyed window yields an empty image, which is how the test sees
    // that the host is gone.
    EXPECT_EQ(LayerTest::CaptureHost(top).width, 0);
}

} // namespace
