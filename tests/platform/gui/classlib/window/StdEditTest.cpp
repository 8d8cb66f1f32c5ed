// The "EDIT" class's messages, edits and memos of the class library, labels,
// and typing into them.

#include "WindowTestSupport.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrlsText.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// Checks the "EDIT" class by sending window messages and raw key input to a live control and
// reading back its text, selection, colours and parent notifications. Each table entry names a
// style, a starting text and a function; the parameterised test at the end builds a new bench for
// the entry and hands it over. The bench creates a parent and an edit and gives the edit the
// focus, because typed keys carry no target window. Its counters run from construction on, so a
// case zeroes them just before the step it measures.
std::string TextOf(HWND hwnd) {
    // Holds 255 characters and the terminator; longer text comes back cut, so the long-text case
    // compares lengths instead.
    char buffer[256];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// Sends a press and a release per character to whichever window has the focus, then pumps, so that
// a check right after the call sees the finished edit.
void Type(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
        // Widens the char as it is, so the keys must be plain ASCII; a byte above 0x7F could
        // sign-extend into another code unit.
        const char16_t text[2] = {static_cast<char16_t>(*c), 0};
        // VkKeyScanA puts the key in the low byte and the shift state in the high one. The mask
        // drops the shift state: no Shift is pressed, and the case of a letter travels in the text
        // alone.
        const UINT vk = *c == '\t'   ? VK_TAB
                        : *c == '\r' ? VK_RETURN
                                     : static_cast<UINT>(VkKeyScanA(*c) & 0xFF);
        RawKeyInput(true, vk, 0, false, text);
        // The release carries no text, so each character is entered once.
        RawKeyInput(false, vk);
    }
    LayerTest::Pump();
}

RECT FormattingRect(HWND edit) {
    RECT r{};
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

// Takes both ends through the pointers. The message's return value packs them into 16 bits each,
// which could not hold the ends of a long text.
std::pair<DWORD, DWORD> Sel(HWND edit) {
    DWORD a = 0;
    DWORD b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
}

// A top-level window holding one edit; the parent counts the edit's
// notifications and may answer its colour messages.
struct EditBench {
    HWND top = nullptr;
    HWND edit = nullptr;
    int changes = 0;
    int maxText = 0;
    COLORREF staticColour = CLR_INVALID;
    // Null leaves the colour message to the default procedure. Once a case sets it, the bench owns
    // the brush and deletes it.
    HBRUSH staticBrush = nullptr;

    EditBench(DWORD style, const char* text) {
        top = Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
        // Registered before the edit exists, so notifications sent while it is created are counted
        // too. The lambda holds this bench's address, so the bench must stay where it was built.
        Handlers()[top] = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
                ++changes;
            }
            if (m == WM_COMMAND && HIWORD(w) == EN_MAXTEXT) {
                ++maxText;
            }
            if (m == WM_CTLCOLORSTATIC && staticBrush != nullptr) {
                return reinterpret_cast<LRESULT>(staticBrush);
            }
            return DefWindowProcA(h, m, w, l);
        };
        edit = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 60, top,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(5)), nullptr, nullptr);
        // Without the focus here, Type would send its keys elsewhere.
        SetFocus(edit);
        LayerTest::Pump();
    }
    ~EditBench() {
        if (staticBrush != nullptr) {
            DeleteObject(staticBrush);
        }
    }
};

struct EditCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    DWORD style;
    const char* text;
    std::function<void(EditBench&)> run;
};

class EditMessages : public LayerFixture, public ::testing::WithParamInterface<EditCase> {};

const EditCase kEditCases[] = {
    {"SetSelAndGetSel", 0, "hello",
     [](EditBench& b) {
         // The end is exclusive: 1 to 3 selects "el".
         SendMessageA(b.edit, EM_SETSEL, 1, 3);
         EXPECT_EQ(Sel(b.edit), (std::pair<DWORD, DWORD>{1, 3}));
         EXPECT_EQ(SendMessageA(b.edit, EM_GETSEL, 0, 0), MAKELRESULT(1, 3));
         SendMessageA(b.edit, EM_SETSEL, 0, -1); // everything
         EXPECT_EQ(Sel(b.edit), (std::pair<DWORD, DWORD>{0, 5}));
         SendMessageA(b.edit, EM_SETSEL, static_cast<WPARAM>(-1), 0); // none, caret kept
         const auto [a, e] = Sel(b.edit);
         EXPECT_EQ(a, e);
         SendMessageA(b.edit, EM_SETSEL, 2, 99); // past the end: to the end
         EXPECT_EQ(Sel(b.edit), (std::pair<DWORD, DWORD>{2, 5}));
     }},
    {"ReplaceSelAnnouncesOnceAndMarksModified", 0, "hello",
     [](EditBench& b) {
         EXPECT_EQ(SendMessageA(b.edit, EM_GETMODIFY, 0, 0), FALSE);
         SendMessageA(b.edit, EM_SETSEL, 1, 4);
         b.changes = 0;
         // Replaces "ell" with "EY". Removing and inserting count as one change, so the parent
         // hears once.
         SendMessageA(b.edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("EY"));
         EXPECT_EQ(TextOf(b.edit), "hEYo");
         EXPECT_EQ(b.changes, 1);
         EXPECT_EQ(SendMessageA(b.edit, EM_GETMODIFY, 0, 0), TRUE);
         SendMessageA(b.edit, EM_SETMODIFY, FALSE, 0);
         EXPECT_EQ(SendMessageA(b.edit, EM_GETMODIFY, 0, 0), FALSE);
     }},
    {"SetTextAnnouncesOnceAndClearsModified", 0, "",
     [](EditBench& b) {
         // Typing first sets the modified flag; otherwise the last check would pass even if
         // setting the text left the flag alone.
         Type("ab");
         EXPECT_EQ(SendMessageA(b.edit, EM_GETMODIFY, 0, 0), TRUE);
         b.changes = 0;
         SetWindowTextA(b.edit, "xyz");
         EXPECT_EQ(b.changes, 1);
         EXPECT_EQ(TextOf(b.edit), "xyz");
         EXPECT_EQ(SendMessageA(b.edit, EM_GETMODIFY, 0, 0), FALSE);
     }},
    {"LimitHoldsTypingOnly", 0, "",
     [](EditBench& b) {
         SendMessageA(b.edit, EM_SETLIMITTEXT, 3, 0);
         EXPECT_EQ(SendMessageA(b.edit, EM_GETLIMITTEXT, 0, 0), 3);
         // The limit of 3 admits "abc"; the "d" is refused and brings the single EN_MAXTEXT.
         Type("abcd");
         EXPECT_EQ(TextOf(b.edit), "abc");
         EXPECT_EQ(b.maxText, 1);
         SetWindowTextA(b.edit, "abcdef"); // the program may pass it
         EXPECT_EQ(TextOf(b.edit), "abcdef");
         SendMessageA(b.edit, EM_SETSEL, 0, 4); // typing over a selection fits again
         // Six characters less the four selected plus one make three, which is just within the
         // limit although the text stood above it before.
         Type("z");
         EXPECT_EQ(TextOf(b.edit), "zef");
     }},
    {"SingleByteTextKeepsItsBytes", 0, "25\xB0",
     [](EditBench& b) {
         EXPECT_EQ(TextOf(b.edit), "25\xB0");
         // A lone 0xB0 is not valid UTF-8, yet it counts as one character, so position 3 is the
         // end of the text.
         SendMessageA(b.edit, EM_SETSEL, 3, 3);
         Type("C");
         // The literal is split because a hex escape would otherwise swallow the "C" as another
         // digit.
         EXPECT_EQ(TextOf(b.edit), "25\xB0"
                                   "C");
         // UTF-8 text stays UTF-8.
         SetWindowTextA(b.edit, "25\xC2\xB0");
         // Positions count characters, not bytes: 3 lies behind the two-byte character. Counted in
         // bytes it would fall between the two and the "F" would split them.
         SendMessageA(b.edit, EM_SETSEL, 3, 3);
         Type("F");
         EXPECT_EQ(TextOf(b.edit), "25\xC2\xB0"
                                   "F");
     }},
    {"LongTextIsKeptWhole", 0, "",
     [](EditBench& b) {
         // 40000 is beyond 32767, so a length or position kept in a signed 16-bit number would
         // fail here.
         const std::string text(40000, 'x');
         SetWindowTextA(b.edit, text.c_str());
         EXPECT_EQ(GetWindowTextLengthA(b.edit), 40000);
         SendMessageA(b.edit, EM_SETSEL, 40000, 40000);
         Type("y");
         EXPECT_EQ(GetWindowTextLengthA(b.edit), 40001);
     }},
    {"ReadOnlyRefusesTypingAndAsksForStaticColours", 0, "keep",
     [](EditBench& b) {
         // Set before the style changes, so that the parent already has an answer when the edit
         // repaints and asks for its colours.
         b.staticBrush = CreateSolidBrush(RGB(0, 128, 0));
         EXPECT_EQ(SendMessageA(b.edit, EM_SETREADONLY, TRUE, 0), TRUE);
         EXPECT_NE(GetWindowLongA(b.edit, GWL_STYLE) & static_cast<LONG>(ES_READONLY), 0);
         SendMessageA(b.edit, EM_SETSEL, 4, 4);
         Type("x");
         EXPECT_EQ(TextOf(b.edit), "keep");
         InvalidateRect(b.edit, nullptr, TRUE);
         LayerTest::Pump();
         const CapturedImage img = LayerTest::Capture(b.edit);
         // The point is near the lower right corner of the 200 by 60 edit, clear of the short
         // text, so it shows pure background.
         EXPECT_EQ(img.At(190, 50), RGB(0, 128, 0));
         SendMessageA(b.edit, EM_SETREADONLY, FALSE, 0);
         LayerTest::Pump();
         // The brush is still set; the window colour returns because a writable edit no longer
         // sends the static colour message.
         EXPECT_EQ(LayerTest::Capture(b.edit).At(190, 50), GetSysColor(COLOR_WINDOW));
     }},
    {"DisabledAsksForStaticColours", 0, "grey",
     [](EditBench& b) {
         b.staticBrush = CreateSolidBrush(RGB(0, 0, 160));
         EnableWindow(b.edit, FALSE);
         // No explicit invalidation here: disabling the edit must itself bring the repaint in the
         // new colour.
         LayerTest::Pump();
         EXPECT_EQ(LayerTest::Capture(b.edit).At(190, 50), RGB(0, 0, 160));
     }},
    {"MultiLineCountsLineBreaksAsTwoCharacters", ES_MULTILINE, "ab\r\ncd\r\ne",
     [](EditBench& b) {
         // Each break takes two positions: "ab" is 0 and 1, its break 2 and 3, "cd" 4 and 5, its
         // break 6 and 7, and "e" 8. The lines therefore start at 0, 4 and 8.
         EXPECT_EQ(TextOf(b.edit), "ab\r\ncd\r\ne");
         EXPECT_EQ(SendMessageA(b.edit, EM_GETLINECOUNT, 0, 0), 3);
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEINDEX, 0, 0), 0);
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEINDEX, 1, 0), 4);
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEINDEX, 2, 0), 8);
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEINDEX, 3, 0), -1);
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEFROMCHAR, 5, 0), 1);
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEFROMCHAR, 8, 0), 2);
         // Takes a character position, not a line number: position 4 lies in "cd", whose length is
         // 2 without its break.
         EXPECT_EQ(SendMessageA(b.edit, EM_LINELENGTH, 4, 0), 2);
         SendMessageA(b.edit, EM_SETSEL, 4, 9);
         EXPECT_EQ(Sel(b.edit), (std::pair<DWORD, DWORD>{4, 9}));
         // Line -1 means the line with the caret; after selecting 4 to 9 that is the last one,
         // which starts at 8.
         EXPECT_EQ(SendMessageA(b.edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 8);
         SendMessageA(b.edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("X\r\nY"));
         EXPECT_EQ(TextOf(b.edit), "ab\r\nX\r\nY");
         PressKey(VK_RETURN); // a multi-line edit takes Return
         EXPECT_EQ(TextOf(b.edit), "ab\r\nX\r\nY\r\n");
     }},
    {"UndoTakesBackTheTyping", 0, "x",
     [](EditBench& b) {
         SendMessageA(b.edit, EM_SETSEL, 1, 1);
         Type("ab");
         EXPECT_EQ(TextOf(b.edit), "xab");
         EXPECT_EQ(SendMessageA(b.edit, EM_CANUNDO, 0, 0), TRUE);
         b.changes = 0;
         // One undo takes back both typed characters and is announced as one change.
         EXPECT_EQ(SendMessageA(b.edit, EM_UNDO, 0, 0), TRUE);
         EXPECT_EQ(TextOf(b.edit), "x");
         EXPECT_EQ(b.changes, 1);
     }},
    {"ClipboardCommands", 0, "hello",
     [](EditBench& b) {
         SendMessageA(b.edit, EM_SETSEL, 0, 2);
         SendMessageA(b.edit, WM_COPY, 0, 0);
         SendMessageA(b.edit, EM_SETSEL, 5, 5);
         b.changes = 0;
         // The copied "he" goes in at the caret behind "hello".
         SendMessageA(b.edit, WM_PASTE, 0, 0);
         EXPECT_EQ(TextOf(b.edit), "hellohe");
         SendMessageA(b.edit, EM_SETSEL, 0, 1);
         SendMessageA(b.edit, WM_CUT, 0, 0);
         EXPECT_EQ(TextOf(b.edit), "ellohe");
         SendMessageA(b.edit, EM_SETSEL, 0, 4);
         SendMessageA(b.edit, WM_CLEAR, 0, 0);
         EXPECT_EQ(TextOf(b.edit), "he");
         // One change each for the paste, the cut and the clear.
         EXPECT_EQ(b.changes, 3);
         SendMessageA(b.edit, EM_SETSEL, 0, 2);
         SendMessageA(b.edit, WM_COPY, 0, 0); // copying changes nothing
         EXPECT_EQ(b.changes, 3);
     }},
    {"MarginsAndTheFormattingRectangle", ES_MULTILINE, "text",
     [](EditBench& b) {
         // The low word is the left margin and the high word the right.
         SendMessageA(b.edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(5, 7));
         EXPECT_EQ(SendMessageA(b.edit, EM_GETMARGINS, 0, 0), MAKELRESULT(5, 7));
         RECT r(2, 3, 150, 40);
         SendMessageA(b.edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
         EXPECT_EQ(FormattingRect(b.edit), r);
     }},
    {"SingleLineIgnoresTheFormattingRectangle", 0, "text",
     [](EditBench& b) {
         // Read before the attempt, since the default rectangle depends on the control; the check
         // is that it stays the same.
         const RECT before = FormattingRect(b.edit);
         RECT r(2, 3, 50, 10);
         SendMessageA(b.edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
         EXPECT_EQ(FormattingRect(b.edit), before);
     }},
    {"FontAndDialogCodes", 0, "",
     [](EditBench& b) {
         HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
         SendMessageA(b.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
         EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(b.edit, WM_GETFONT, 0, 0)), font);
         // All keys are not asked for, so a dialog can keep Return for its default button.
         EXPECT_EQ(SendMessageA(b.edit, WM_GETDLGCODE, 0, 0),
                   DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
     }},
    {"MultiLineWantsAllKeysUnlessReadOnly", ES_MULTILINE, "",
     [](EditBench& b) {
         EXPECT_EQ(SendMessageA(b.edit, WM_GETDLGCODE, 0, 0),
                   DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
         SendMessageA(b.edit, EM_SETREADONLY, TRUE, 0);
         EXPECT_EQ(SendMessageA(b.edit, WM_GETDLGCODE, 0, 0),
                   DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
     }},
    {"EnableFollowsWmEnable", 0, "",
     [](EditBench& b) {
         EnableWindow(b.edit, FALSE);
         // Moves the focus off the disabled edit, so the key goes to the parent. Enabling does not
         // bring the focus back, hence the second SetFocus below.
         SetFocus(b.top);
         Type("q");
         EXPECT_EQ(TextOf(b.edit), "");
         EnableWindow(b.edit, TRUE);
         SetFocus(b.edit);
         Type("q");
         EXPECT_EQ(TextOf(b.edit), "q");
     }},
    {"UnknownMessagesAnswerZero", 0, "abc",
     [](EditBench& b) {
         EXPECT_EQ(SendMessageA(b.edit, 0x00D6 /* EM_POSFROMCHAR */, 1, 0), 0);
         EXPECT_EQ(SendMessageA(b.edit, 0x00D6, 1, 0), 0); // reported only once
         EXPECT_EQ(TextOf(b.edit), "abc");
     }},
};

std::string CaseName(const ::testing::TestParamInfo<EditCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(EditMessages, Answers) {
    // A new window pair per case, so no text, selection or count carries over.
    EditBench bench(GetParam().style, GetParam().text);
    GetParam().run(bench);
}

INSTANTIATE_TEST_SUITE_P(Edit, EditMessages, ::testing::ValuesIn(kEditCases), CaseName);
