// The look the standard natives share: the toolkit's style under the
// window core's, colours from the system colour table, the control's font.

#include "WindowTestSupport.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/StdCtrls.h"

#include <ostream>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using StdLook = LayerFixture;

struct LookCase {
    const char* name;
    const char* className;
    DWORD style;
    // An edit's and a list's face is the colour their parent gives them;
    // the other roles still come from the table.
    bool ownFace;
};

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
    // The toolkit sizes fonts by whole logical pixels: at a device scale of
    // 2 an odd em shows a pixel smaller.
    EXPECT_EQ(look.pixelSize, 21 - 21 % LayerTest::LayerScale());
    EXPECT_EQ(SendMessageA(hwnd, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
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
    {"TrackBar", "msctls_trackbar32", 0, false},
    {"ProgressBar", "msctls_progress32", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Std, NativeLooks, ::testing::ValuesIn(kLookCases),
                         [](const ::testing::TestParamInfo<LookCase>& i) {
                             return std::string(i.param.name);
                         });

// Rows of the window's client area where text ink (near black) shows.
int InkHeight(HWND hwnd) {
    const CapturedImage img = LayerTest::Capture(hwnd);
    int rows = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const COLORREF c = img.At(x, y);
            if (GetRValue(c) < 0x50 && GetGValue(c) < 0x50 && GetBValue(c) < 0x50) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

int CellHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

// The class library gives every windowed control's window its font, at
// creation and on each change (here the form's, which its children take).
TEST_F(StdLook, WindowedControlsShowTheirFont) {
    auto form = PlainForm(20, 20, 500, 400);
    auto* edit = AddControl<TEdit>(form.get(), "edit", TRect(10, 10, 200, 60));
    edit->SetAutoSize(false);
    edit->SetText("Hg");
    auto* list = AddControl<TListBox>(form.get(), "list", TRect(10, 70, 200, 190));
    list->GetItems()->Add("Hg");
    auto* button = AddControl<TButton>(form.get(), "button", TRect(210, 10, 400, 60), "Hg");
    auto* bare = AddControl<EditControl>(form.get(), "bare", TRect(210, 70, 400, 120));
    auto* pages = AddControl<TPageControl>(form.get(), "pages", TRect(10, 200, 300, 380));
    auto* sheet = new TTabSheet(form.get());
    sheet->SetPageControl(pages);
    sheet->SetCaption("Hg");
    form->Show();
    LayerTest::Pump();
    // No selection shows the text white on the highlight.
    button->SetFocus();
    SendMessageA(edit->GetHandle(), EM_SETSEL, 0, 0);
    LayerTest::Pump();
    const int smallInk = InkHeight(edit->GetHandle());
    const int sheetTop = sheet->GetTop();
    form->GetFont()->SetHeight(-40);
    // Made after the change: it takes the font with its window.
    auto* late = AddControl<TEdit>(form.get(), "late", TRect(210, 130, 400, 190));
    late->SetAutoSize(false);
    late->SetText("Hg");
    LayerTest::Pump();
    SetWindowTextA(bare->GetHandle(), "Hg");
    LayerTest::Pump();
    const int cell = CellHeight(edit->GetFont()->GetHandle());
    ASSERT_GE(cell, 40);
    for (TWinControl* c : std::vector<TWinControl*>{edit, list, button, bare, pages, late}) {
        SCOPED_TRACE(c->GetName().c_str());
        EXPECT_EQ(SendMessageA(c->GetHandle(), WM_GETFONT, 0, 0),
                  reinterpret_cast<LRESULT>(c->GetFont()->GetHandle()));
        const int ink = InkHeight(c->GetHandle());
        EXPECT_GE(ink, cell / 2);
        EXPECT_LE(ink, cell);
    }
    EXPECT_GT(InkHeight(edit->GetHandle()), 2 * smallInk);
    // The strip's row grew with its font; the sheet lies below it.
    EXPECT_GT(sheet->GetTop(), sheetTop + 10);
    EXPECT_EQ(sheet->GetBoundsRect(), pages->GetDisplayRect());
}

} // namespace
