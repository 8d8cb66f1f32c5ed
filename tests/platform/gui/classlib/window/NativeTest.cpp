#include "WindowTestSupport.h"

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <string>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

using Natives = LayerFixture;

std::string TextOf(HWND hwnd) {
    char buffer[128];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

void Type(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
        const char16_t text[2] = {static_cast<char16_t>(*c), 0};
        const UINT vk = static_cast<UINT>(VkKeyScanA(*c) & 0xFF);
        RawKeyInput(true, vk, 0, false, text);
        RawKeyInput(false, vk);
    }
    LayerTest::Pump();
}

WNDPROC editProc = nullptr;

// Swallows the character 'x' before the edit sees it.
LRESULT NoX(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CHAR && w == 'x') {
        return 0;
    }
    return CallWindowProcA(editProc, h, m, w, l);
}

// GetCaretPos answers the focused edit's text cursor in its client
// coordinates, following typing and EM_SETSEL; FALSE when the focus is
// elsewhere.
TEST_F(Natives, CaretPosIsTheFocusedEditsTextCursor) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    POINT at{-1, -1};
    SetFocus(top);
    EXPECT_FALSE(GetCaretPos(&at));
    EXPECT_EQ(at.x, -1); // untouched
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    ASSERT_TRUE(GetCaretPos(&at));
    const POINT empty = at;
    EXPECT_GE(empty.x, 0);
    EXPECT_LT(empty.x, 10);
    EXPECT_GE(empty.y, 0);
    EXPECT_LT(empty.y, 24);
    Type("abc");
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_GT(at.x, empty.x + 6); // three characters on
    EXPECT_EQ(at.y, empty.y);
    const POINT typed = at;
    SendMessageA(edit, EM_SETSEL, 1, 1);
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_GT(at.x, empty.x);
    EXPECT_LT(at.x, typed.x);
    EXPECT_FALSE(GetCaretPos(nullptr));
}

TEST_F(Natives, EditTakesTypedCharactersAndReportsEachChange) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    int changes = 0;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
            ++changes;
        }
        return DefWindowProcA(h, m, w, l);
    };
    HWND edit =
        CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(SendMessageA(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, DLGC_WANTCHARS);
    RawMouseInput(RawMouseKind::Press, POINT{20, 20}, 1);
    RawMouseInput(RawMouseKind::Release, POINT{20, 20}, 1);
    LayerTest::Pump();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    Type("abc");
    EXPECT_EQ(TextOf(edit), "abc");
    EXPECT_EQ(changes, 3);
    // A character its subclass swallowed never reaches the widget.
    editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoX)));
    Type("xd");
    EXPECT_EQ(TextOf(edit), "abcd");
    RawKeyInput(true, VK_BACK, 0x0E, false, u"\b");
    RawKeyInput(false, VK_BACK, 0x0E);
    LayerTest::Pump();
    EXPECT_EQ(TextOf(edit), "abc");
    // Text set by the program is shown and announced once.
    changes = 0;
    SetWindowTextA(edit, "set");
    EXPECT_EQ(TextOf(edit), "set");
    EXPECT_EQ(changes, 1);
}

TEST_F(Natives, ReplayedKeysCarryTheirModifiers) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top, nullptr,
                                nullptr, nullptr);
    SetFocus(edit);
    Type("abc");
    // Ctrl+A selects everything; the next character replaces it.
    RawKeyInput(true, VK_CONTROL, 0x1D);
    RawKeyInput(true, 'A', 0x1E);
    RawKeyInput(false, 'A', 0x1E);
    RawKeyInput(false, VK_CONTROL, 0x1D);
    LayerTest::Pump();
    Type("z");
    EXPECT_EQ(TextOf(edit), "z");
    // Shift+Home selects back to the start; digits and punctuation type.
    Type("1;");
    RawKeyInput(true, VK_SHIFT, 0x2A);
    RawKeyInput(true, VK_HOME, 0x47, true);
    RawKeyInput(false, VK_HOME, 0x47, true);
    RawKeyInput(false, VK_SHIFT, 0x2A);
    LayerTest::Pump();
    RawKeyInput(true, VK_DELETE, 0x53, true);
    RawKeyInput(false, VK_DELETE, 0x53, true);
    LayerTest::Pump();
    EXPECT_EQ(TextOf(edit), "");
}

TEST_F(Natives, WidgetsOwnChangeIsSentLaterNotPosted) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    int changes = 0;
    bool inside = false;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
            ++changes;
            if (inside) {
                throw 1; // reaches the dispatch barrier, not the test
            }
        }
        return DefWindowProcA(h, m, w, l);
    };
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top, nullptr,
                                nullptr, nullptr);
    LayerTest::QtNativeSetText(edit, "auto");
    EXPECT_EQ(changes, 0); // not from inside the widget's own signal
    MSG m;
    // Nothing waits in the layer's queue; the toolkit's round sends it.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(TextOf(edit), "auto");
    // A handler's exception stops at the barrier.
    int errors = 0;
    static int* counter = nullptr;
    counter = &errors;
    const DispatchExceptionHandler previous =
        SetDispatchExceptionHandler(+[](std::exception_ptr) { ++*counter; });
    inside = true;
    LayerTest::QtNativeSetText(edit, "again");
    LayerTest::Pump();
    inside = false;
    SetDispatchExceptionHandler(previous);
    counter = nullptr;
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(errors, 1);
}

TEST_F(Natives, InputMethodCommitReachesTheEditAsOneCharacter) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top, nullptr,
                                nullptr, nullptr);
    std::vector<WPARAM> chars;
    editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_WNDPROC));
    static std::vector<WPARAM>* seen = nullptr;
    seen = &chars;
    SetWindowLongPtrA(
        edit, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_CHAR) {
                seen->push_back(w);
            }
            return CallWindowProcA(editProc, h, m, w, l);
        }));
    SetFocus(edit);
    LayerTest::QtInputMethodCommit(top, "\xC3\xA9");
    LayerTest::Pump();
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9}));
    EXPECT_EQ(TextOf(edit), "\xC3\xA9");
    seen = nullptr;
}

TEST_F(Natives, PreeditGoesToTheEditAndTheCommitThroughTheQueue) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, top, nullptr,
                                nullptr, nullptr);
    std::vector<UINT> seen;
    editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_WNDPROC));
    static std::vector<UINT>* messages = nullptr;
    static bool swallow = false;
    messages = &seen;
    SetWindowLongPtrA(
        edit, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_CHAR || m == WM_IME_STARTCOMPOSITION || m == WM_IME_ENDCOMPOSITION) {
                messages->push_back(m);
                if (m == WM_CHAR && swallow) {
                    return 0;
                }
            }
            return CallWindowProcA(editProc, h, m, w, l);
        }));
    SetFocus(edit);
    // The composition shows in the widget only; the edit's text is unchanged.
    LayerTest::QtInputMethod(edit, "e", "");
    LayerTest::Pump();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_IME_STARTCOMPOSITION}));
    EXPECT_EQ(TextOf(edit), "");
    LayerTest::QtInputMethod(edit, "", "\xC3\xA9");
    LayerTest::Pump();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_CHAR, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(TextOf(edit), "\xC3\xA9");
    // A swallowed committed character never reaches the widget.
    swallow = true;
    LayerTest::QtInputMethod(edit, "", "x");
    LayerTest::Pump();
    EXPECT_EQ(TextOf(edit), "\xC3\xA9");
    swallow = false;
    messages = nullptr;
}

TEST_F(Natives, InputMethodsServeOnlyWindowsThatWantCharacters) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND plain = Child(top, 0, 0, 50, 50);
    HWND typing = Child(top, 60, 0, 50, 50);
    Handlers()[typing] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_GETDLGCODE ? DLGC_WANTCHARS : DefWindowProcA(h, m, w, l);
    };
    SetFocus(typing);
    EXPECT_TRUE(LayerTest::InputMethodEnabled(top));
    SetFocus(plain);
    EXPECT_FALSE(LayerTest::InputMethodEnabled(top));
    // A commit into the host reaches the focus window as characters.
    SetFocus(typing);
    std::vector<WPARAM> chars;
    Handlers()[typing] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CHAR) {
            chars.push_back(w);
        }
        return m == WM_GETDLGCODE ? DLGC_WANTCHARS : DefWindowProcA(h, m, w, l);
    };
    LayerTest::QtInputMethod(typing, "", "ab");
    LayerTest::Pump();
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'b'}));
}

TEST_F(Natives, NativeSitsOnWholeLogicalPixelsCoveringItsWindow) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 11, 13, 51, 21, top, nullptr,
                                nullptr, nullptr);
    LayerTest::Pump();
    const int s = LayerTest::LayerScale();
    const RECT g = LayerTest::NativeGeometry(edit);
    // Snapped outward to multiples of the scale: at 2, even device pixels.
    EXPECT_EQ(g.Left, (11 / s) * s);
    EXPECT_EQ(g.Top, (13 / s) * s);
    EXPECT_EQ(g.Right, ((11 + 51 + s - 1) / s) * s);
    EXPECT_EQ(g.Bottom, ((13 + 21 + s - 1) / s) * s);
    EXPECT_LE(g.Left, 11);
    EXPECT_GE(g.Right, 62);
}

// Natives made while their top-level window is hidden are only hidden then;
// when it shows, each covers its own window and draws there, the one under
// a sibling too.
TEST_F(Natives, NativesMadeBeforeTheirWindowShowsArePlacedWhenItShows) {
    HWND top = Top(0, 0, 240, 120, WS_POPUP);
    Handlers()[top] = Painter(RGB(0, 0, 255));
    struct Made {
        HWND hwnd;
        RECT rect;
    };
    std::vector<Made> made;
    for (const RECT& r : {RECT(10, 10, 80, 32), RECT(100, 12, 171, 35), RECT(60, 20, 140, 60)}) {
        const HWND h =
            CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r.Left, r.Top,
                            r.Width(), r.Height(), top, nullptr, nullptr, nullptr);
        made.push_back({h, r});
        LayerTest::Pump();
    }
    ShowWindow(top, SW_SHOW);
    LayerTest::Pump();
    const int s = LayerTest::LayerScale();
    const CapturedImage img = LayerTest::Capture(top);
    for (const Made& m : made) {
        SCOPED_TRACE(m.rect.Left);
        const RECT g = LayerTest::NativeGeometry(m.hwnd);
        EXPECT_EQ(g.Left, (m.rect.Left / s) * s);
        EXPECT_EQ(g.Top, (m.rect.Top / s) * s);
        EXPECT_EQ(g.Right, ((m.rect.Right + s - 1) / s) * s);
        EXPECT_EQ(g.Bottom, ((m.rect.Bottom + s - 1) / s) * s);
    }
    // Each edit draws where no sibling lies over it.
    EXPECT_NE(img.At(20, 20), RGB(0, 0, 255));
    EXPECT_NE(img.At(160, 25), RGB(0, 0, 255));
    EXPECT_NE(img.At(100, 50), RGB(0, 0, 255));
    EXPECT_EQ(img.At(200, 100), RGB(0, 0, 255));
}

// A destroyed window's native and host are deleted later; with no toolkit
// loop running (the layer's message loop pumps the toolkit) the next round
// deletes them, so closed forms leave no widgets behind.
TEST_F(Natives, DestroyedWindowsLeaveNoToolkitWidgetsAfterTheNextRound) {
    LayerTest::Pump();
    const int before = LayerTest::ToolkitWidgetCount();
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    for (const char* cls : {"EDIT", "LISTBOX", "BUTTON"}) {
        CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 40, top, nullptr, nullptr,
                        nullptr);
    }
    LayerTest::Pump();
    EXPECT_GT(LayerTest::ToolkitWidgetCount(), before + 3);
    DestroyWindow(top);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::ToolkitWidgetCount(), before);
}

TEST_F(Natives, TabStripAsksBeforeChangingAndCanBeRefused) {
    // The tabs' text grows with the device scale, and so does the strip.
    const int line = GetSystemMetrics(SM_CXBORDER);
    HWND top = Top(0, 0, 300 * line, 100 * line, WS_POPUP | WS_VISIBLE);
    std::vector<UINT> notes;
    bool refuse = false;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFY) {
            const auto* nm = reinterpret_cast<const NMHDR*>(l);
            notes.push_back(nm->code);
            return nm->code == TCN_SELCHANGING && refuse ? TRUE : FALSE;
        }
        return DefWindowProcA(h, m, w, l);
    };
    HWND tabs = CreateWindowExA(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE, 0, 0, 300 * line,
                                24 * line, top, nullptr, nullptr, nullptr);
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(names[i]);
        EXPECT_EQ(SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(&item)),
                  i);
    }
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    auto clickTab = [&](int index) {
        RECT r{};
        ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(&r)));
        const POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        RawMouseInput(RawMouseKind::Press, p, 1);
        RawMouseInput(RawMouseKind::Release, p, 1);
        LayerTest::Pump();
    };
    clickTab(1);
    EXPECT_EQ(notes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), tabs);
    notes.clear();
    refuse = true;
    clickTab(2);
    EXPECT_EQ(notes, (std::vector<UINT>{TCN_SELCHANGING}));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    // A program's change sends no notification.
    notes.clear();
    EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 0, 0), 1);
    EXPECT_TRUE(notes.empty());
}

// What the layer relies on in the toolkit's widgets.
TEST_F(Natives, ToolkitFactsTheLayerReliesOn) {
    HWND top = Top(0, 0, 300, 100, WS_POPUP | WS_VISIBLE);
    HWND tabs = CreateWindowExA(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 24, top,
                                nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 40, 100, 24, top, nullptr,
                                nullptr, nullptr);
    for (const char* name : {"One", "Two"}) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(name);
        SendMessageA(tabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
    }
    // A wheel notch replayed to the tab strip changes nothing.
    RawMouseInput(RawMouseKind::Wheel, POINT{10, 10}, 0, -WHEEL_DELTA);
    RawMouseInput(RawMouseKind::Wheel, POINT{10, 10}, 0, WHEEL_DELTA);
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    // A replayed key reaches the edit without the toolkit's focus.
    SetFocus(tabs);
    SendMessageA(edit, WM_CHAR, 'k', 1);
    EXPECT_EQ(TextOf(edit), "k");
    // Alt alone and Alt+F leave a toolkit menu bar and the toolkit's focus
    // alone; both still ask for the layer's menu.
    std::vector<WPARAM> commands;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SYSCOMMAND) {
            commands.push_back(w & 0xFFF0);
        }
        return DefWindowProcA(h, m, w, l);
    };
    SetFocus(top);
    EXPECT_TRUE(LayerTest::MenuBarUntouchedByAlt(top));
    LayerTest::Pump();
    EXPECT_EQ(commands, (std::vector<WPARAM>{SC_KEYMENU, SC_KEYMENU}));
}

TEST_F(Natives, LayerWindowsAboveANativeShowThroughIt) {
    HWND top = Top(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "zzz", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10,
                                150, 30, top, nullptr, nullptr, nullptr);
    HWND badge = Child(top, 100, 15, 20, 20, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    Handlers()[badge] = Painter(RGB(255, 0, 0));
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(top);
    EXPECT_EQ(img.At(110, 25), RGB(255, 0, 0));
    EXPECT_NE(img.At(99, 25), RGB(255, 0, 0)); // the edit right beside the badge
    EXPECT_NE(img.At(120, 25), RGB(255, 0, 0));
    EXPECT_EQ(TextOf(edit), "zzz");
}

} // namespace

// Handlers that free their own native control and throw, each run by the
// modal loop: after a typed key, a click on a check box and a command of
// the edit's own menu. The sanitizers see no use of what was freed, every
// exception reaches OnException, and the dialog goes on working.
TEST_F(Natives, Teardown) {
    TForm* form = NewForm<TForm>(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 320, 240);
    auto* typed = AddControl<TEdit>(form, "typed", TRect(10, 10, 110, 31));
    auto* box = AddControl<TCheckBox>(form, "box", TRect(10, 40, 150, 57), "Box");
    auto* menuEdit = AddControl<TEdit>(form, "menuEdit", TRect(10, 70, 110, 91));
    menuEdit->SetText("gone");
    auto* ok = AddControl<TButton>(form, "ok", TRect(200, 200, 275, 225), "OK");
    ok->SetModalResult(mrOk);
    std::vector<std::string> caught;
    Application->OnException = [&caught](TObject*, Exception* e) {
        caught.push_back(e->Message.std_str());
    };
    // Each frees its control, and with it the handler itself: nothing of
    // the handler is read after the delete.
    typed->OnChange = [&typed](TObject*) {
        delete std::exchange(typed, nullptr);
        throw Exception("typed");
    };
    box->OnClick = [&box](TObject*) {
        delete std::exchange(box, nullptr);
        throw Exception("clicked");
    };
    menuEdit->OnChange = [&menuEdit](TObject*) {
        delete std::exchange(menuEdit, nullptr);
        throw Exception("menu");
    };
    const auto click = [](POINT screen, int button) {
        RawMouseInput(RawMouseKind::Press, screen, button);
        RawMouseInput(RawMouseKind::Release, screen, button);
    };
    LayerTest::OnModalIdle([&] {
        typed->SetFocus();
        RawKeyInput(true, 'X', 0, false, u"x");
        RawKeyInput(false, 'X');
    });
    LayerTest::OnModalIdle([&] { click(POINT{20 + 60, 20 + 48}, 1); });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(box, nullptr);
        menuEdit->SetFocus();
        menuEdit->SelectAll();
        click(POINT{20 + 50, 20 + 78}, 2);
    });
    LayerTest::OnModalIdle([&] { EXPECT_TRUE(LayerTest::ChoosePopupMenuItem("Delete")); });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(menuEdit, nullptr);
        click(POINT{20 + 230, 20 + 210}, 1);
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(typed, nullptr);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(menuEdit, nullptr);
    EXPECT_EQ(caught, (std::vector<std::string>{"typed", "clicked", "menu"}));
    EXPECT_EQ(form->ControlCount(), 1);
    delete form;
}
