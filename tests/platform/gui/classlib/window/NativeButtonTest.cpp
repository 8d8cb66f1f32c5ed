// The "BUTTON" class: what each style answers, how clicks change the check
// state, owner drawing, and the class's own messages.

#include "WindowTestSupport.h"
#include "platform/gui/Controls.h"

#include <string>
#include <vector>

using namespace wintest;

namespace {

using NativeButtons = LayerFixture;

// A parent that counts BN_CLICKED per button and keeps the owner-draw
// requests.
struct Parent {
    // The handler captures this Parent by address, so a Parent must stay where it is, neither
    // copied nor moved, while its window still receives messages.
    HWND top = nullptr;
    std::vector<HWND> clicked;
    // Copies, because the structure behind WM_DRAWITEM belongs to the sender. The hDC in a copy is
    // of no use once the message has returned; the state and rectangle are what the tests read.
    std::vector<DRAWITEMSTRUCT> drawn;

    // The handler goes in once the window exists, since it is stored under the window's handle.
    // Messages sent during creation therefore never reach it.
    Parent() {
        top = Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
        Handlers()[top] = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // WM_COMMAND carries the notification code in the high word of wParam, the control's
            // id in the low word and the control's handle in lParam. The handle is kept, so
            // buttons sharing an id can still be told apart.
            if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
                clicked.push_back(reinterpret_cast<HWND>(l));
            }
            if (m == WM_DRAWITEM) {
                drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
                // The fill colour encodes the state, red while ODS_SELECTED is set and blue
                // otherwise, so a test can read from one captured pixel which request was drawn
                // last.
                HBRUSH b = CreateSolidBrush((item->itemState & ODS_SELECTED) != 0 ? RGB(200, 0, 0)
                                                                                  : RGB(0, 0, 200));
                FillRect(item->hDC, &item->rcItem, b);
                DeleteObject(b);
                return TRUE;
            }
            return DefWindowProcA(h, m, w, l);
        };
    }

    // For a child window the menu argument holds the control id, hence the cast. The default
    // rectangle is 100 by 25, and buttons made with it lie on top of each other; tests that aim
    // the mouse at one of several buttons pass their own rectangles.
    HWND Button(DWORD style, const char* text = "&Go", int id = 5, RECT r = RECT(10, 10, 110, 35)) {
        return CreateWindowExA(
            0, "BUTTON", text, WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width(), r.Height(),
            top, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

// Raw input takes effect once it is pumped, so the results can be checked as soon as this returns.
// The parent sits at 0,0 with no frame, which makes screen points and its client points the same.
void Click(POINT p) {
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

struct StyleCase {
    const char* name;
    DWORD style;
    // Compared for equality, not as a mask: an extra flag in the answer fails the case.
    LRESULT dlgCode;
    // The check state after each of three BM_CLICKs.
    std::vector<LRESULT> checks;
    // False for the group box, which must stay silent through all three clicks.
    bool notifies;
};

class ButtonStyles : public LayerFixture, public ::testing::WithParamInterface<StyleCase> {};

// Three clicks are enough to take a three-state button round its whole cycle: 0 to 1, to 2, and
// back to 0. The styles that are not automatic announce each click but leave the check state to
// the program.
TEST_P(ButtonStyles, AnswerAndClickAsWindowsDoes) {
    const StyleCase& c = GetParam();
    Parent parent;
    HWND b = parent.Button(c.style);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.dlgCode);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    std::vector<LRESULT> checks;
    for (int i = 0; i < 3; ++i) {
        SendMessageA(b, BM_CLICK, 0, 0);
        checks.push_back(SendMessageA(b, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(parent.clicked.size(), c.notifies ? 3u : 0u);
    for (HWND h : parent.clicked) {
        EXPECT_EQ(h, b);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonStyles,
    ::testing::Values(
        StyleCase{"Push", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, {0, 0, 0}, true},
        StyleCase{"DefPush", BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON, {0, 0, 0}, true},
        StyleCase{"CheckBox", BS_CHECKBOX, DLGC_BUTTON, {0, 0, 0}, true},
        StyleCase{"AutoCheckBox", BS_AUTOCHECKBOX, DLGC_BUTTON, {1, 0, 1}, true},
        StyleCase{"ThreeState", BS_3STATE, DLGC_BUTTON, {0, 0, 0}, true},
        StyleCase{"AutoThreeState", BS_AUTO3STATE, DLGC_BUTTON, {1, 2, 0}, true},
        StyleCase{"Radio", BS_RADIOBUTTON, DLGC_RADIOBUTTON, {0, 0, 0}, true},
        StyleCase{"AutoRadio", BS_AUTORADIOBUTTON, DLGC_RADIOBUTTON, {1, 1, 1}, true},
        StyleCase{"GroupBox", BS_GROUPBOX, DLGC_STATIC, {0, 0, 0}, false},
        StyleCase{"OwnerDraw", BS_OWNERDRAW, DLGC_BUTTON, {0, 0, 0}, true}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

// BST_INDETERMINATE is 2. The three-state box keeps it, the two-state box and the radio button
// bring it down to 1, and the push button stays at 0 whatever is set.
TEST_F(NativeButtons, SetCheckKeepsToWhatTheStyleShows) {
    Parent parent;
    HWND two = parent.Button(BS_CHECKBOX);
    HWND three = parent.Button(BS_3STATE);
    HWND radio = parent.Button(BS_RADIOBUTTON);
    HWND push = parent.Button(BS_PUSHBUTTON);
    SendMessageA(two, BM_SETCHECK, BST_INDETERMINATE, 0);
    SendMessageA(three, BM_SETCHECK, BST_INDETERMINATE, 0);
    SendMessageA(radio, BM_SETCHECK, BST_INDETERMINATE, 0);
    SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(two, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(three, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The program's changes are not the user's: nothing is announced.
    EXPECT_TRUE(parent.clicked.empty());
}

TEST_F(NativeButtons, AClickAnywhereInTheWindowCountsOnceAndOnlyWhenLetGoInside) {
    Parent parent;
    HWND box = parent.Button(BS_AUTOCHECKBOX, "Box", 5, RECT(10, 10, 210, 30));
    // Far right of the window, away from the box and its text.
    Click(POINT{200, 20});
    EXPECT_EQ(parent.clicked, std::vector<HWND>{box});
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(GetFocus(), box);
    // Pressed inside, let go outside: nothing.
    RawMouseInput(RawMouseKind::Press, POINT{50, 20}, 1);
    LayerTest::Pump();
    // The point is right of the box's edge at 210 and below its bottom at 30, yet still inside the
    // parent. The button holds the capture from the press, so it is the one that has to see the
    // release and let the capture go.
    RawMouseInput(RawMouseKind::Move, POINT{250, 100});
    RawMouseInput(RawMouseKind::Release, POINT{250, 100}, 1);
    LayerTest::Pump();
    EXPECT_EQ(parent.clicked.size(), 1u);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(NativeButtons, SpaceBarPressesTheFocusedButton) {
    Parent parent;
    HWND b = parent.Button(BS_PUSHBUTTON);
    HWND drawn = parent.Button(BS_OWNERDRAW, "", 6, RECT(10, 50, 110, 75));
    for (HWND h : {b, drawn}) {
        SetFocus(h);
        RawKeyInput(true, VK_SPACE, 0x39, false, u" ");
        LayerTest::Pump();
        // Key down alone must not click. On the first pass the list is still empty; on the second
        // its last entry is the first button, not the one being pressed.
        EXPECT_TRUE(parent.clicked.empty() || parent.clicked.back() != h);
        RawKeyInput(false, VK_SPACE, 0x39);
        LayerTest::Pump();
        ASSERT_FALSE(parent.clicked.empty());
        EXPECT_EQ(parent.clicked.back(), h);
        // Return is the dialog's, never the button's.
        RawKeyInput(true, VK_RETURN, 0x1C, false, u"\r");
        RawKeyInput(false, VK_RETURN, 0x1C);
        LayerTest::Pump();
    }
    // Exactly one entry per button also proves that neither Return added a click.
    EXPECT_EQ(parent.clicked, (std::vector<HWND>{b, drawn}));
}

// WS_GROUP starts a group, so a, b and plain form one and other begins the next. The click at
// 50,50 lands on b.
TEST_F(NativeButtons, AutoRadioButtonsClearTheirGroupOnly) {
    Parent parent;
    HWND a = parent.Button(BS_AUTORADIOBUTTON | WS_GROUP, "a", 1, RECT(10, 10, 100, 30));
    HWND b = parent.Button(BS_AUTORADIOBUTTON, "b", 2, RECT(10, 40, 100, 60));
    HWND plain = parent.Button(BS_RADIOBUTTON, "p", 3, RECT(10, 70, 100, 90));
    HWND other = parent.Button(BS_AUTORADIOBUTTON | WS_GROUP, "o", 4, RECT(10, 100, 100, 120));
    // All three start checked, so each later reading shows what the click on b did to that button.
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(plain, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
    Click(POINT{50, 50});
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(plain, BM_GETCHECK, 0, 0), BST_CHECKED); // not an auto one
    EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED); // another group
    EXPECT_EQ(parent.clicked, std::vector<HWND>{b});
}

TEST_F(NativeButtons, ARadioButtonReachedByTheKeyboardIsChosen) {
    Parent parent;
    HWND radio = parent.Button(BS_RADIOBUTTON, "r", 1, RECT(10, 10, 100, 30));
    HWND other = parent.Button(BS_PUSHBUTTON, "x", 2, RECT(10, 40, 100, 60));
    SetFocus(radio);
    EXPECT_EQ(parent.clicked, std::vector<HWND>{radio});
    // Checked already: focusing it again says nothing.
    SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
    // The focus has to leave first; otherwise the next SetFocus would change nothing and the check
    // would prove nothing.
    SetFocus(other);
    SetFocus(radio);
    EXPECT_EQ(parent.clicked.size(), 1u);
    // By a click: one BN_CLICKED, from the click.
    SendMessageA(radio, BM_SETCHECK, BST_UNCHECKED, 0);
    SetFocus(other);
    // Unchecked and without focus, the radio button would announce itself for the focus alone. The
    // click brings both focus and press, and together they must give one entry.
    parent.clicked.clear();
    Click(POINT{50, 20});
    EXPECT_EQ(parent.clicked, std::vector<HWND>{radio});
}

TEST_F(NativeButtons, OwnerDrawnButtonAsksItsParentWithItsState) {
    Parent parent;
    HWND b = parent.Button(BS_OWNERDRAW, "", 9, RECT(10, 10, 60, 40));
    LayerTest::Pump();
    ASSERT_FALSE(parent.drawn.empty());
    const DRAWITEMSTRUCT first = parent.drawn.back();
    EXPECT_EQ(first.CtlType, ODT_BUTTON);
    EXPECT_EQ(first.CtlID, 9u);
    EXPECT_EQ(first.hwndItem, b);
    EXPECT_EQ(first.itemState, 0u);
    // The item rectangle is in the button's own coordinates: 10,10 to 60,40 in the parent becomes
    // 0,0 to 50,30. The pixel at 25,15 is its centre.
    EXPECT_EQ(first.rcItem, RECT(0, 0, 50, 30));
    EXPECT_EQ(LayerTest::Capture(b).At(25, 15), RGB(0, 0, 200));
    // Held down it shows pressed and focused; let go it clicks.
    RawMouseInput(RawMouseKind::Press, POINT{20, 20}, 1);
    LayerTest::Pump();
    EXPECT_EQ(parent.drawn.back().itemState, ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(LayerTest::Capture(b).At(25, 15), RGB(200, 0, 0));
    RawMouseInput(RawMouseKind::Release, POINT{20, 20}, 1);
    LayerTest::Pump();
    // The focus gained by the press outlasts the release, so only the selected flag goes.
    EXPECT_EQ(parent.drawn.back().itemState, ODS_FOCUS);
    EXPECT_EQ(parent.clicked, std::vector<HWND>{b});
    EnableWindow(b, FALSE);
    LayerTest::Pump();
    // Equality again: disabling the button must also drop the focus flag.
    EXPECT_EQ(parent.drawn.back().itemState, ODS_DISABLED);
}

TEST_F(NativeButtons, SetStyleChangesTheTypeOnly) {
    Parent parent;
    HWND b = parent.Button(BS_PUSHBUTTON | WS_TABSTOP);
    // WS_GROUP is passed in but must not stick, while WS_TABSTOP, set at creation and not passed
    // here, must survive. Only the type bits are replaced.
    SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON | WS_GROUP, TRUE);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(b, GWL_STYLE)) &
                  (BS_TYPEMASK | WS_TABSTOP | WS_GROUP),
              BS_DEFPUSHBUTTON | WS_TABSTOP);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    // Into a check box and back: the widget follows.
    SendMessageA(b, BM_SETSTYLE, BS_AUTOCHECKBOX, TRUE);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(b, BM_CLICK, 0, 0);
    // One click as a check box and one as a push button; the style changes themselves announce
    // nothing.
    EXPECT_EQ(parent.clicked.size(), 2u);
}

// The procedure NoPress replaced. It is global because a window procedure is a plain function and
// can capture nothing.
WNDPROC buttonProc = nullptr;
int pressesSeen = 0;

// Sees the presses BM_CLICK makes, and keeps them from the button.
LRESULT NoPress(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) {
        ++pressesSeen;
        // Returning without forwarding means the button never becomes pressed, so the rest of
        // BM_CLICK finds nothing to complete: no check change and no BN_CLICKED.
        return 0;
    }
    return CallWindowProcA(buttonProc, h, m, w, l);
}

TEST_F(NativeButtons, SubclassSeesWhatBmClickSends) {
    Parent parent;
    HWND b = parent.Button(BS_AUTOCHECKBOX);
    pressesSeen = 0;
    buttonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoPress)));
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(pressesSeen, 1);
    EXPECT_TRUE(parent.clicked.empty());
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // With the old procedure back, the same message clicks as usual, so it was the swallowed press
    // that stopped it.
    SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buttonProc));
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(parent.clicked, std::vector<HWND>{b});
}

TEST_F(NativeButtons, FontEnableAndUnknownMessages) {
    Parent parent;
    HWND b = parent.Button(BS_PUSHBUTTON, "MMM", 5, RECT(10, 10, 110, 50));
    const auto ink = [b] {
        const CapturedImage img = LayerTest::Capture(b);
        int dark = 0;
        for (uint32_t p : img.rgb) {
            // Adds one for a pixel whose three channels are all below 0x60, that is 96: 0x404040
            // counts, 0x40C040 does not.
            dark += (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60;
        }
        return dark;
    };
    // Measured before WM_SETFONT, as the baseline for the larger font.
    const int before = ink();
    // Twice the default font's size at the device's scale.
    HFONT font =
        CreateFontA(-24 * LayerTest::LayerScale(), 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(b, WM_GETFONT, 0, 0)), font);
    // The caption shows in it: bigger and bolder letters.
    EXPECT_GT(before, 0);
    EXPECT_GT(ink(), before * 2);
    // Disabled, it takes no click.
    EnableWindow(b, FALSE);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_TRUE(parent.clicked.empty());
    EnableWindow(b, TRUE);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(parent.clicked.size(), 1u);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SendMessageA(b, 0x00F7 /* BM_SETIMAGE */, 0, 0), 0);
    // Sent a second time on purpose: the expected log holds a single line, so an unknown message
    // is reported once and not on each arrival.
    EXPECT_EQ(SendMessageA(b, 0x00F7, 0, 0), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "quarvel-layer: \"BUTTON\" does not know message 0x00F7; answered 0\n");
    // The window goes before the font, because WM_SETFONT leaves ownership with the caller and the
    // button uses the font until it is destroyed.
    DestroyWindow(b);
    DeleteObject(font);
}

} // namespace
