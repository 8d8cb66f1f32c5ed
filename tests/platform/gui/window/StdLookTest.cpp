// The look the standard natives share: the toolkit's style under the
// window core's, colours from the system colour table, the control's font.

#include "WindowTestSupport.h"

#include <ostream>
#include <string>

using namespace wintest;

namespace {

using StdLook = LayerFixture;

// One row per control. className and style go unchanged to CreateWindowExA, while name becomes the
// suffix of the test's name and so must be unique and made of letters, digits or underscores.
struct LookCase {
    const char* name;
    const char* className;
    DWORD style;
    // An edit's and a list's face is the colour their parent gives them;
    // the other roles still come from the table.
    bool ownFace;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class NativeLooks : public LayerFixture, public ::testing::WithParamInterface<LookCase> {};

TEST_P(NativeLooks, FollowTheSystemColoursAndTheirFont) {
    const LookCase& c = GetParam();
    HWND top = Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    HWND hwnd = CreateWindowExA(0, c.className, "Text", WS_CHILD | WS_VISIBLE | c.style, 10, 10,
                                150, 100, top, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // A negative height asks for a character height of 21 pixels; a positive one would mean the
    // cell height, leading included.
    HFONT font = CreateFontA(-21, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    LayerTest::Pump();
    const NativeLook look = LayerTest::NativeLookOf(hwnd);
    EXPECT_EQ(look.style, "fusion");
    EXPECT_TRUE(look.layerStyle);
    if (!c.ownFace) {
        EXPECT_EQ(look.window, GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(look.windowText, GetSysColor(COLOR_BTNTEXT));
    }
    EXPECT_EQ(look.button, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(look.buttonText, GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(look.highlight, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(look.highlightedText, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(look.light, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(look.mid, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(look.dark, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(look.shadow, GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(look.disabledText, GetSysColor(COLOR_GRAYTEXT));
    // The expected size is 21 rounded down to a multiple of the layer scale: at scale 2 it is 21 -
    // 1 = 20, at scale 1 or 3 it stays 21.
    EXPECT_EQ(look.pixelSize, 21 - 21 % LayerTest::LayerScale());
    // WM_GETFONT must give back the very handle that was set, whatever rounding the drawn size
    // went through.
    EXPECT_EQ(SendMessageA(hwnd, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // The window goes first and takes its child along, since WM_SETFONT does not pass ownership
    // and the control refers to the font until it is destroyed.
    DestroyWindow(top);
    DeleteObject(font);
}

const LookCase kLookCases[] = {
    {"PushButton", "BUTTON", BS_PUSHBUTTON, false},
    {"CheckBox", "BUTTON", BS_AUTOCHECKBOX, false},
    {"Edit", "EDIT", 0, true},
    {"Memo", "EDIT", ES_MULTILINE | WS_VSCROLL, true},
    {"ListBox", "LISTBOX", WS_VSCROLL, true},
    {"ScrollBar", "SCROLLBAR", SBS_VERT, false},
    {"TabStrip", "SysTabControl32", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Std, NativeLooks, ::testing::ValuesIn(kLookCases),
                         [](const ::testing::TestParamInfo<LookCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
