// The rich edit: attributes and paragraphs read back from the document,
// lines and line ends, resize requests, format ranges and plain pasting.

#include "WindowTestSupport.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

struct RichForm {
    std::unique_ptr<TForm> form;
    TRichEdit* rich = nullptr;
};

RichForm MakeRich(int width = 300, int height = 200) {
    RichForm f;
    f.form = std::make_unique<TForm>(nullptr);
    f.form->SetBorderStyle(bsNone);
    f.form->SetBounds(20, 20, width + 20, height + 20);
    f.rich = new TRichEdit(f.form.get());
    f.rich->SetParent(f.form.get());
    f.rich->SetBounds(10, 10, width, height);
    f.form->Show();
    LayerTest::Pump();
    return f;
}

// The parameters page's paragraph styles: each changes only what it names.
void SetParagraphStyle(TRichEdit* rich, int style) {
    TTextAttributes* sel = rich->GetSelAttributes();
    TParaAttributes* para = rich->GetParagraph();
    TFontStyles s = sel->GetStyle();
    switch (style) {
    case 0:
        para->SetAlignment(taCenter);
        sel->SetStyle(s << fsBold << fsItalic << fsUnderline);
        sel->SetHeight(sel->GetHeight() + 5);
        break;
    case 1:
        para->SetAlignment(taCenter);
        sel->SetStyle(s << fsBold);
        break;
    case 2:
        sel->SetStyle(s << fsBold << fsUnderline);
        para->SetAlignment(taLeftJustify);
        break;
    case 3:
        para->SetFirstIndent(10);
        break;
    default:
        para->SetFirstIndent(0);
        para->SetLeftIndent(0);
        para->SetAlignment(taLeftJustify);
        para->SetNumbering(nsNone);
        break;
    }
}

// afterLine runs after each line is added.
void FillParameters(TRichEdit* rich, int blocks, const std::function<void()>& afterLine = {}) {
    const auto add = [&](const AnsiString& line) {
        rich->GetLines()->Add(line);
        if (afterLine) {
            afterLine();
        }
    };
    rich->GetParagraph()->SetTabCount(1);
    rich->GetParagraph()->SetTab(0, 72);
    rich->GetLines()->Clear();
    SetParagraphStyle(rich, 0);
    add("Far-field pattern");
    SetParagraphStyle(rich, 1);
    add("FileName:  horn.raw");
    add("");
    add("");
    for (int b = 0; b < blocks; ++b) {
        SetParagraphStyle(rich, 2);
        add(AnsiString("Frame ") + AnsiString(std::to_string(b).c_str()));
        SetParagraphStyle(rich, 3);
        for (const char* label :
             {"szIUTManufacturer", "szIUTModel", "szIUTSerialNo", "szIUTType"}) {
            add(AnsiString(label) + ":\tvalue");
        }
        SetParagraphStyle(rich, 4);
        add("");
    }
    SetParagraphStyle(rich, 2);
    add("Operator Comments");
    SetParagraphStyle(rich, 3);
    add("measured twice");
    SetParagraphStyle(rich, 4);
    add("");
}

// The character position where paragraph `line` starts.
int ParagraphStart(HWND rich, int line) {
    GETTEXTLENGTHEX gl{GTL_DEFAULT, CP_UNICODE};
    const auto n = static_cast<size_t>(
        SendMessageA(rich, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0));
    std::u16string text(n + 1, u'\0');
    GETTEXTEX gt{static_cast<DWORD>(text.size() * 2), GT_DEFAULT, CP_UNICODE, nullptr, nullptr};
    SendMessageA(rich, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                 reinterpret_cast<LPARAM>(text.data()));
    int at = 0;
    for (int i = 0; i < line; ++i) {
        at = static_cast<int>(text.find(u'\r', static_cast<size_t>(at))) + 1;
    }
    return at;
}

struct Read {
    CHARFORMAT2A cf{};
    PARAFORMAT2 pf{};
};

// The formats of paragraph `line`'s text (its first character when empty).
Read FormatsOf(HWND rich, int line, int length) {
    const int start = ParagraphStart(rich, line);
    CHARRANGE cr{start, start + length};
    SendMessageA(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    Read r;
    r.cf.cbSize = sizeof r.cf;
    r.pf.cbSize = sizeof r.pf;
    SendMessageA(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&r.cf));
    SendMessageA(rich, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&r.pf));
    return r;
}

TEST_F(Com, Rich) {
    RichForm f = MakeRich();
    std::vector<int> heights;
    f.rich->OnResizeRequest = [&](TObject*, const TRect& r) { heights.push_back(r.Height()); };
    FillParameters(f.rich, 2);
    const HWND h = f.rich->GetHandle();
    ASSERT_EQ(f.rich->GetLines()->Count(), 4 + 2 * 6 + 3);

    struct Expect {
        const char* name;
        int line;
        int length;
        DWORD effects; // bold, italic, underline
        LONG twips;    // character height
        WORD alignment;
        LONG startIndent;
    };
    const DWORD biu = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE;
    // 8 points and 5 pixels more (at 96 pixels per inch 11 + 5 = 16 pixels,
    // 12 points).
    const int ppi = Screen->GetPixelsPerInch();
    const LONG big = MulDiv(MulDiv(8, ppi, 72) + 5, 72, ppi) * 20;
    const Expect cases[] = {
        {"title", 0, 17, biu, big, PFA_CENTER, 0},
        {"file name keeps the title's look, bold added", 1, 19, biu, big, PFA_CENTER, 0},
        {"heading goes left", 4, 7, biu, big, PFA_LEFT, 0},
        {"block line indented", 5, 23, biu, big, PFA_LEFT, 200},
        {"block end back at 0", 9, 0, biu, big, PFA_LEFT, 0},
        {"second block's line", 11, 23, biu, big, PFA_LEFT, 200},
        {"comments line", 17, 14, biu, big, PFA_LEFT, 200},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.name);
        const Read r = FormatsOf(h, e.line, e.length);
        EXPECT_EQ(r.cf.dwEffects & biu, e.effects);
        EXPECT_EQ(r.cf.dwMask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE),
                  CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE);
        EXPECT_EQ(r.cf.yHeight, e.twips);
        EXPECT_STREQ(r.cf.szFaceName, "MS Sans Serif");
        EXPECT_EQ(r.pf.wAlignment, e.alignment);
        EXPECT_EQ(r.pf.dxStartIndent, e.startIndent);
        EXPECT_EQ(r.pf.dxOffset, 0);
        // The tab stop set before the lines were cleared holds everywhere.
        EXPECT_EQ(r.pf.cTabCount, 1);
        EXPECT_EQ(r.pf.rgxTabs[0], 1440);
    }
    // A selection over lines of two alignments reports the alignment as mixed.
    CHARRANGE both{ParagraphStart(h, 1), ParagraphStart(h, 5)};
    SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&both));
    PARAFORMAT2 mixed{};
    mixed.cbSize = sizeof mixed;
    SendMessageA(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&mixed));
    EXPECT_EQ(mixed.dwMask & PFM_ALIGNMENT, 0u);
    EXPECT_EQ(mixed.dwMask & PFM_TABSTOPS, PFM_TABSTOPS);

    // Every added line grew the content, and the control asked for it.
    ASSERT_FALSE(heights.empty());
    for (size_t i = 1; i < heights.size(); ++i) {
        EXPECT_GT(heights[i], heights[i - 1]);
    }
    const size_t before = heights.size();
    SendMessageA(h, EM_REQUESTRESIZE, 0, 0);
    ASSERT_EQ(heights.size(), before + 1);
    EXPECT_EQ(heights.back(), heights[before - 1]);
    // Without the mask bit nothing is asked.
    SendMessageA(h, EM_SETEVENTMASK, 0, ENM_CHANGE);
    SendMessageA(h, EM_REQUESTRESIZE, 0, 0);
    f.rich->GetLines()->Add("more");
    EXPECT_EQ(heights.size(), before + 1);

    // Filling again (the next file) starts from the default look: the title
    // does not grow with every fill.
    FillParameters(f.rich, 2);
    const Read again = FormatsOf(h, 0, 17);
    EXPECT_EQ(again.cf.yHeight, big);
    EXPECT_EQ(again.pf.rgxTabs[0], 1440);
    EXPECT_EQ(f.rich->GetLines()->Count(), 4 + 2 * 6 + 3);
}

TEST_F(Com, RichTextUsesCrLfAndAddedLinesKeepTheAttributesSetBefore) {
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    int changes = 0;
    f.rich->OnChange = [&](TObject*) { ++changes; };
    f.rich->GetSelAttributes()->SetStyle(TFontStyles() << fsBold);
    f.rich->GetSelAttributes()->SetColor(clRed);
    f.rich->GetLines()->Add("one");
    f.rich->GetLines()->Add("two");
    f.rich->GetSelAttributes()->SetStyle(TFontStyles());
    f.rich->GetLines()->Add("three");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(f.rich->GetTextLen(), 17);

    char16_t buffer[64] = {};
    GETTEXTEX gt{sizeof buffer, GT_DEFAULT, CP_UNICODE, nullptr, nullptr};
    EXPECT_EQ(SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                           reinterpret_cast<LPARAM>(buffer)),
              14);
    EXPECT_EQ(std::u16string(buffer), u"one\rtwo\rthree\r");
    gt.flags = GT_USECRLF;
    SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(std::u16string(buffer), u"one\r\ntwo\r\nthree\r\n");
    // A small buffer is cut with its terminator.
    gt.cb = 4 * sizeof(char16_t);
    EXPECT_EQ(SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                           reinterpret_cast<LPARAM>(buffer)),
              3);
    EXPECT_EQ(std::u16string(buffer), u"one");

    const struct {
        const char* name;
        int line;
        bool bold;
    } rows[] = {
        {"first added", 0, true}, {"second added", 1, true}, {"after the change", 2, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Read r = FormatsOf(h, row.line, 3);
        EXPECT_EQ((r.cf.dwEffects & CFE_BOLD) != 0, row.bold);
        EXPECT_EQ(r.cf.dwEffects & CFE_AUTOCOLOR, 0u);
        EXPECT_EQ(r.cf.crTextColor, RGB(255, 0, 0));
    }

    // An offset alone (the list view's superscript) leaves the rest.
    CHARRANGE second{4, 7};
    SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&second));
    CHARFORMAT2A raise{};
    raise.cbSize = sizeof raise;
    raise.dwMask = CFM_OFFSET;
    raise.yOffset = 40;
    SendMessageA(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&raise));
    const Read raised = FormatsOf(h, 1, 3);
    EXPECT_EQ(raised.cf.yOffset, 40);
    EXPECT_EQ(raised.cf.dwEffects & CFE_BOLD, CFE_BOLD);
    EXPECT_EQ(FormatsOf(h, 0, 3).cf.yOffset, 0);

    // Code page 1200 in and out, characters outside any 8-bit page kept.
    SETTEXTEX st{ST_DEFAULT, CP_UNICODE};
    EXPECT_EQ(SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                           reinterpret_cast<LPARAM>(u"\u03A9 x\r\ny")),
              1);
    gt.cb = sizeof buffer;
    gt.flags = GT_DEFAULT;
    SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(std::u16string(buffer), u"\u03A9 x\ry");
    CHARRANGE caret{2, 3};
    SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    st.flags = ST_SELECTION;
    EXPECT_EQ(SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                           reinterpret_cast<LPARAM>(u"zz")),
              2);
    EXPECT_EQ(f.rich->GetLines()->Count(), 2);
    EXPECT_EQ(std::string(f.rich->GetLines()->Get(0).c_str()), "\xCE\xA9 zz");
    f.rich->GetLines()->Delete(0);
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "y");
}

void TypeKeys(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
        const char16_t text[2] = {static_cast<char16_t>(*c), 0};
        const UINT vk = *c == '\r' ? VK_RETURN : static_cast<UINT>(VkKeyScanA(*c) & 0xFF);
        RawKeyInput(true, vk, 0, false, text);
        RawKeyInput(false, vk);
        LayerTest::Pump();
    }
}

TEST_F(Com, RichTypingNotifiesOnceAKeyAndTheOwnMenuOpens) {
    RichForm f = MakeRich();
    int changes = 0;
    int selections = 0;
    f.rich->OnChange = [&](TObject*) { ++changes; };
    f.rich->OnSelectionChange = [&](TObject*) { ++selections; };
    f.rich->SetFocus();
    LayerTest::Pump();
    TypeKeys("ab\rc");
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "ab\r\nc");
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(selections, 4);
    EXPECT_EQ(f.rich->GetLines()->Count(), 2);

    // A right click nobody takes opens the rich edit's own menu, unwaited.
    int popups = 0;
    f.rich->OnContextPopup = [&](TObject*, TPoint, bool&) { ++popups; };
    const TPoint at = f.rich->ClientToScreen(TPoint(40, 40));
    RawMouseInput(RawMouseKind::Press, POINT{at.x, at.y}, 2);
    RawMouseInput(RawMouseKind::Release, POINT{at.x, at.y}, 2);
    LayerTest::Pump();
    EXPECT_EQ(popups, 1);
    const std::vector<std::string> items = LayerTest::PopupMenuItems();
    EXPECT_NE(std::find(items.begin(), items.end(), "Select All"), items.end());
    EXPECT_TRUE(LayerTest::ChoosePopupMenuItem("Select All"));
    LayerTest::Pump();
    EXPECT_EQ(f.rich->GetSelLength(), 4);
    // Its paste takes the layer's clipboard, after the menu closed.
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    Clipboard()->SetAsText("pasted");
    RawMouseInput(RawMouseKind::Press, POINT{at.x, at.y}, 2);
    RawMouseInput(RawMouseKind::Release, POINT{at.x, at.y}, 2);
    LayerTest::Pump();
    const int before = changes;
    EXPECT_TRUE(LayerTest::ChoosePopupMenuItem("Paste"));
    EXPECT_EQ(changes, before);
    LayerTest::Pump();
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "pasted");
    EXPECT_EQ(changes, before + 1);
    SetClipboardBackend(previous);

    // A change handler may free the rich edit.
    TRichEdit* rich = f.rich;
    rich->OnChange = [rich](TObject*) { delete rich; };
    rich->SetSelStart(0);
    TypeKeys("x");
    EXPECT_EQ(f.form->ControlCount(), 0);
}

TEST_F(Com, RichKeepsTheProgramsEightBitCoding) {
    RichForm f = MakeRich();
    // Windows-1252 in, Windows-1252 out: "25°C" from a data file.
    f.rich->GetLines()->Add("25\xB0"
                            "C");
    EXPECT_EQ(std::string(f.rich->GetLines()->Get(0).c_str()), "25\xB0"
                                                               "C");
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "25\xB0"
                                                      "C\r\n");
    char16_t wide[8] = {};
    GETTEXTEX gt{sizeof wide, GT_DEFAULT, CP_UNICODE, nullptr, nullptr};
    SendMessageA(f.rich->GetHandle(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                 reinterpret_cast<LPARAM>(wide));
    EXPECT_EQ(std::u16string(wide), u"25\u00B0C\r");
    // Text with a character that has no byte there answers UTF-8.
    f.rich->GetLines()->Add("\xCE\xA9");
    EXPECT_EQ(std::string(f.rich->GetLines()->Get(1).c_str()), "\xCE\xA9");
    EXPECT_EQ(std::string(f.rich->GetLines()->Get(0).c_str()), "25\xB0"
                                                               "C");
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "25\xC2\xB0"
                                                      "C\r\n\xCE\xA9\r\n");
    f.rich->SetText("plain");
    f.rich->SelectAll();
    EXPECT_EQ(std::string(f.rich->GetSelText().c_str()), "plain");
}

TEST_F(Com, RichDefaultAttributesComeFromAFont) {
    RichForm f = MakeRich();
    TFont font;
    font.SetName("Arial");
    font.SetSize(12);
    font.SetStyle(TFontStyles() << fsItalic);
    font.SetColor(clBlue);
    f.rich->GetDefAttributes()->Assign(&font);
    EXPECT_EQ(f.rich->GetDefAttributes()->GetName(), AnsiString("Arial"));
    EXPECT_EQ(f.rich->GetDefAttributes()->GetSize(), 12);
    EXPECT_EQ(f.rich->GetDefAttributes()->GetHeight(), MulDiv(12, Screen->GetPixelsPerInch(), 72));
    EXPECT_TRUE(f.rich->GetDefAttributes()->GetStyle().Contains(fsItalic));
    EXPECT_EQ(f.rich->GetDefAttributes()->GetColor(), clBlue);
    // Text set afterwards shows in them.
    f.rich->SetText("x");
    const Read r = FormatsOf(f.rich->GetHandle(), 0, 1);
    EXPECT_STREQ(r.cf.szFaceName, "Arial");
    EXPECT_EQ(r.cf.yHeight, 240);
    EXPECT_EQ(r.cf.dwEffects & CFE_ITALIC, CFE_ITALIC);
    EXPECT_EQ(r.cf.crTextColor, RGB(0, 0, 255));
    // And the selection's attributes read back into a font.
    TFont back;
    f.rich->GetSelAttributes()->AssignTo(&back);
    EXPECT_EQ(back.GetName(), AnsiString("Arial"));
    EXPECT_EQ(back.GetSize(), 12);
    // A font assigned from them asks them the same way.
    TFont assigned;
    assigned.Assign(f.rich->GetSelAttributes());
    EXPECT_EQ(assigned.GetName(), AnsiString("Arial"));
    EXPECT_EQ(assigned.GetSize(), 12);
    EXPECT_TRUE(assigned.GetStyle().Contains(fsItalic));
}

TEST_F(Com, RichParagraphsNumberAndIndent) {
    RichForm f = MakeRich();
    TParaAttributes* para = f.rich->GetParagraph();
    para->SetNumbering(nsBullet);
    para->SetFirstIndent(12);
    para->SetLeftIndent(6);
    para->SetRightIndent(4);
    f.rich->GetLines()->Add("first");
    f.rich->GetLines()->Add("second");
    para->SetNumbering(nsNone);
    para->SetAlignment(taRightJustify);
    f.rich->GetLines()->Add("third");
    const HWND h = f.rich->GetHandle();
    const struct {
        const char* name;
        int line;
        WORD numbering;
        WORD alignment;
    } rows[] = {{"first bulleted", 0, PFN_BULLET, PFA_LEFT},
                {"second bulleted", 1, PFN_BULLET, PFA_LEFT},
                {"third plain, right", 2, 0, PFA_RIGHT}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Read r = FormatsOf(h, row.line, 1);
        EXPECT_EQ(r.pf.wNumbering, row.numbering);
        EXPECT_EQ(r.pf.wAlignment, row.alignment);
        EXPECT_EQ(r.pf.dxStartIndent, 240);
        EXPECT_EQ(r.pf.dxOffset, 120);
        EXPECT_EQ(r.pf.dxRightIndent, 80);
    }
    EXPECT_EQ(para->GetFirstIndent(), 12);
    EXPECT_EQ(para->GetLeftIndent(), 6);
    EXPECT_EQ(para->GetRightIndent(), 4);
    EXPECT_EQ(para->GetAlignment(), taRightJustify);
    EXPECT_EQ(para->GetNumbering(), nsNone);
}

TEST_F(Com, RichSelectionNotifiesOnceAndFindsText) {
    RichForm f = MakeRich();
    int selChanges = 0;
    f.rich->OnSelectionChange = [&](TObject*) { ++selChanges; };
    f.rich->SetText("alpha beta Beta");
    const int afterSet = selChanges;
    f.rich->SetSelStart(6);
    f.rich->SetSelLength(4);
    EXPECT_EQ(std::string(f.rich->GetSelText().c_str()), "beta");
    EXPECT_EQ(selChanges, afterSet + 2);
    // Setting the same selection again says nothing.
    f.rich->SetSelLength(4);
    EXPECT_EQ(selChanges, afterSet + 2);
    EXPECT_EQ(f.rich->FindText("Beta", 0, -1, TSearchTypes{stMatchCase}), 11);
    EXPECT_EQ(f.rich->FindText("beta", 7, -1, TSearchTypes{}), 11);
    EXPECT_EQ(f.rich->FindText("gamma", 0, -1, TSearchTypes{}), -1);
    EXPECT_EQ(f.rich->FindText("alp", 0, -1, TSearchTypes{stWholeWord}), -1);
}

TEST_F(Com, RichFindsWideTextsByWholeWordAndCase) {
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    SETTEXTEX st{ST_DEFAULT, CP_UNICODE};
    SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                 reinterpret_cast<LPARAM>(u"concatenate a cat \u0391\u03B2 \u03B1\u03B2 Cat"));
    struct Case {
        const char* name;
        const char16_t* text;
        int start;
        int length;
        TSearchTypes options;
        int at;
    };
    const Case cases[] = {
        {"inside a word", u"cat", 0, -1, TSearchTypes{}, 3},
        {"whole word skips the one inside", u"cat", 0, -1, TSearchTypes{stWholeWord}, 14},
        {"whole word with case", u"Cat", 0, -1, TSearchTypes{stWholeWord, stMatchCase}, 24},
        {"from a start past the first", u"cat", 15, -1, TSearchTypes{stMatchCase}, -1},
        {"outside the 8-bit page, any case", u"\u03B1\u03B2", 0, -1, TSearchTypes{}, 18},
        {"outside the 8-bit page, with case", u"\u03B1\u03B2", 0, -1, TSearchTypes{stMatchCase},
         21},
        {"within a length that ends too soon", u"\u03B1\u03B2", 19, 3, TSearchTypes{stMatchCase},
         -1},
        {"absent", u"dog", 0, -1, TSearchTypes{}, -1},
        {"empty", u"", 0, -1, TSearchTypes{}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.rich->FindText(WideString(c.text), c.start, c.length, c.options), c.at);
    }

    // The message also answers the match's range.
    FINDTEXTEXW ft{{0, -1}, u"\u03B1\u03B2", {0, 0}};
    EXPECT_EQ(
        SendMessageA(h, EM_FINDTEXTEXW, FR_DOWN | FR_MATCHCASE, reinterpret_cast<LPARAM>(&ft)), 21);
    EXPECT_EQ(ft.chrgText.cpMin, 21);
    EXPECT_EQ(ft.chrgText.cpMax, 23);
    // Upwards from the end of the range.
    FINDTEXTEXW up{{0, -1}, u"cat", {0, 0}};
    EXPECT_EQ(SendMessageA(h, EM_FINDTEXTEXW, FR_WHOLEWORD, reinterpret_cast<LPARAM>(&up)), 24);
}

TEST_F(Com, RichLineQueriesCountVisualLines) {
    RichForm f = MakeRich(120, 200);
    const HWND h = f.rich->GetHandle();
    f.rich->GetLines()->Add("short");
    f.rich->GetLines()->Add(
        "a paragraph long enough to wrap over several lines of this narrow box");
    const LRESULT lines = SendMessageA(h, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 3);
    // The second visual line starts the second paragraph.
    EXPECT_EQ(SendMessageA(h, EM_LINEINDEX, 1, 0), 6);
    EXPECT_EQ(SendMessageA(h, EM_EXLINEFROMCHAR, 0, 6), 1);
    const LRESULT third = SendMessageA(h, EM_LINEINDEX, 2, 0);
    EXPECT_GT(third, 6);
    EXPECT_EQ(SendMessageA(h, EM_EXLINEFROMCHAR, 0, third), 2);
    EXPECT_EQ(SendMessageA(h, EM_LINEINDEX, 1000, 0), -1);
    // Without word wrap a paragraph is one line.
    f.rich->SetWordWrap(false);
    EXPECT_EQ(SendMessageA(h, EM_GETLINECOUNT, 0, 0), 3);
    f.rich->SetWordWrap(true);
    EXPECT_EQ(SendMessageA(h, EM_GETLINECOUNT, 0, 0), lines);
    // Positions round-trip through points.
    POINTL at{};
    SendMessageA(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), third);
    POINTL inside{at.x + 1, at.y + 2};
    EXPECT_EQ(SendMessageA(h, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&inside)), third);

    // Scrolling counts visual lines too.
    for (int i = 0; i < 40; ++i) {
        f.rich->GetLines()->Add("line");
    }
    // Adding lines kept the caret at the end in view; back to the top.
    EXPECT_GT(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
    POINT origin{0, 0};
    SendMessageA(h, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&origin));
    EXPECT_EQ(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_TRUE(SendMessageA(h, EM_LINESCROLL, 0, 5));
    EXPECT_EQ(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
    POINT pos{};
    SendMessageA(h, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_GT(pos.y, 0);
    EXPECT_EQ(LOWORD(SendMessageA(h, EM_SCROLL, SB_LINEUP, 0)), static_cast<WORD>(-1));
    EXPECT_EQ(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0), 4);
    // The caret at the end is brought into view.
    f.rich->SetSelStart(f.rich->GetTextLen());
    SendMessageA(h, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&origin));
    EXPECT_EQ(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessageA(h, EM_SCROLLCARET, 0, 0);
    EXPECT_GT(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
}

// A rich edit on a panel, as on a page of a page control: the panel hidden
// while the text goes in, as a page not chosen is; or shown, the text
// either laid out after every line (asked for its line count) or left to be
// laid out when it is painted or asked.
struct PanelRich {
    std::unique_ptr<TForm> form;
    TPanel* panel = nullptr;
    TRichEdit* rich = nullptr;
};

enum class Filled { hidden, shown, shownAskedEveryLine };

PanelRich MakePanelRich(Filled filled, TScrollStyle bars) {
    const bool hidden = filled == Filled::hidden;
    PanelRich f;
    f.form = std::make_unique<TForm>(nullptr);
    f.form->SetBorderStyle(bsNone);
    f.form->SetBounds(20, 20, 320, 220);
    f.panel = new TPanel(f.form.get());
    f.panel->SetParent(f.form.get());
    f.panel->SetBevelOuter(bvNone);
    f.panel->SetBounds(0, 0, 320, 220);
    f.panel->SetVisible(!hidden);
    f.rich = new TRichEdit(f.form.get());
    f.rich->SetParent(f.panel);
    f.rich->SetBounds(10, 10, 300, 200);
    f.rich->SetScrollBars(bars);
    f.rich->SetParentFont(false);
    f.rich->GetFont()->SetName("MS Sans Serif");
    f.rich->GetFont()->SetHeight(-11);
    f.form->Show();
    LayerTest::Pump();
    // No resize requests, which would have it laid out after every change.
    SendMessageA(f.rich->GetHandle(), EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    // More than the box shows, with a line longer than it is wide.
    TRichEdit* rich = f.rich;
    FillParameters(f.rich, 3, [&] {
        if (filled == Filled::shownAskedEveryLine) {
            SendMessageA(rich->GetHandle(), EM_GETLINECOUNT, 0, 0);
        }
    });
    f.rich->GetLines()->Add(AnsiString(std::string(30, ' ').c_str()) +
                            "a line longer than the box is wide, to wrap or to scroll sideways");
    return f;
}

TEST_F(Com, RichFilledWhileHiddenAnswersAndPaintsAsFilledWhileShown) {
    using Answer = std::vector<long long>;
    struct Question {
        const char* name;
        std::function<Answer(TRichEdit*)> ask;
    };
    const auto send = [](TRichEdit* r, UINT msg, WPARAM w, LPARAM l) {
        return static_cast<long long>(SendMessageA(r->GetHandle(), msg, w, l));
    };
    const Question questions[] = {
        {"line count", [&](TRichEdit* r) { return Answer{send(r, EM_GETLINECOUNT, 0, 0)}; }},
        {"first visible line",
         [&](TRichEdit* r) { return Answer{send(r, EM_GETFIRSTVISIBLELINE, 0, 0)}; }},
        {"line starts",
         [&](TRichEdit* r) {
             Answer a;
             for (int line = 0; line < 40; ++line) {
                 a.push_back(send(r, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
             }
             return a;
         }},
        {"line length and line of a character",
         [&](TRichEdit* r) {
             return Answer{send(r, EM_LINELENGTH, 300, 0), send(r, EM_EXLINEFROMCHAR, 0, 300)};
         }},
        {"position of a character",
         [&](TRichEdit* r) {
             POINTL at{};
             send(r, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 300);
             return Answer{at.x, at.y};
         }},
        {"character at a point",
         [&](TRichEdit* r) {
             POINTL at{40, 30};
             return Answer{send(r, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at))};
         }},
        {"scroll position",
         [&](TRichEdit* r) {
             POINT at{};
             send(r, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&at));
             return Answer{at.x, at.y};
         }},
        {"a page up",
         [&](TRichEdit* r) {
             return Answer{send(r, EM_SCROLL, SB_PAGEUP, 0) & 0xFFFF,
                           send(r, EM_GETFIRSTVISIBLELINE, 0, 0)};
         }},
        {"requested height",
         [&](TRichEdit* r) {
             Answer heights;
             r->OnResizeRequest = [&](TObject*, const TRect& rc) {
                 heights.push_back(rc.Height());
             };
             send(r, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
             send(r, EM_REQUESTRESIZE, 0, 0);
             r->OnResizeRequest = nullptr;
             return heights;
         }},
        {"lines text",
         [&](TRichEdit* r) {
             const AnsiString text = r->GetLines()->GetText();
             return Answer(text.c_str(), text.c_str() + text.Length());
         }},
        {"format range",
         [&](TRichEdit* r) {
             HDC dc = CreateCompatibleDC(nullptr);
             FORMATRANGE fr{};
             fr.hdc = dc;
             fr.hdcTarget = dc;
             fr.rc = RECT(0, 0, 1440 * 3, 1440 * 2);
             fr.rcPage = fr.rc;
             fr.chrg = CHARRANGE{0, -1};
             const long long next = send(r, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr));
             send(r, EM_FORMATRANGE, FALSE, 0);
             DeleteDC(dc);
             return Answer{next, fr.rc.Bottom};
         }},
    };
    for (const TScrollStyle bars : {ssVertical, ssBoth}) {
        SCOPED_TRACE(bars == ssBoth ? "without word wrap" : "word wrapped");
        for (const Filled filled : {Filled::hidden, Filled::shown}) {
            SCOPED_TRACE(filled == Filled::hidden ? "filled hidden" : "filled shown");
            // Each question to edits of its own: some move the text.
            for (const Question& q : questions) {
                SCOPED_TRACE(q.name);
                PanelRich laid = MakePanelRich(Filled::shownAskedEveryLine, bars);
                PanelRich f = MakePanelRich(filled, bars);
                const Answer expected = q.ask(laid.rich);
                EXPECT_EQ(q.ask(f.rich), expected);
            }
            // Shown at last, it shows what the other does.
            PanelRich laid = MakePanelRich(Filled::shownAskedEveryLine, bars);
            PanelRich f = MakePanelRich(filled, bars);
            f.panel->SetVisible(true);
            // Neither shows a caret, whichever form came last.
            SetFocus(nullptr);
            LayerTest::Pump();
            const CapturedImage a = LayerTest::Capture(f.rich->GetHandle());
            const CapturedImage b = LayerTest::Capture(laid.rich->GetHandle());
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            EXPECT_TRUE(a.rgb == b.rgb);
            // The caret went to the end with each line, and the end is in view.
            EXPECT_GT(SendMessageA(f.rich->GetHandle(), EM_GETFIRSTVISIBLELINE, 0, 0), 10);
            // Something of the text shows.
            EXPECT_NE(std::count(a.rgb.begin(), a.rgb.end(), a.rgb.front()),
                      static_cast<std::ptrdiff_t>(a.rgb.size()));
        }
    }
}

TEST_F(Com, RichShowsAFaceNameInTheFaceEveryOtherControlShowsItIn) {
    auto form = PlainForm();
    auto* edit = AddControl<TEdit>(form.get(), "Edit1", TRect(10, 10, 200, 30));
    auto* rich = AddControl<TRichEdit>(form.get(), "Rich1", TRect(10, 40, 200, 140));
    for (TWinControl* c : {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(rich)}) {
        c->SetParentFont(false);
        c->GetFont()->SetName("MS Sans Serif");
        c->GetFont()->SetHeight(-11);
    }
    form->Show();
    LayerTest::Pump();
    const std::string shown = LayerTest::NativeLookOf(edit->GetHandle()).family;
    EXPECT_EQ(LayerTest::NativeLookOf(rich->GetHandle()).family, shown);
    // The program reads back the names it gave.
    EXPECT_EQ(rich->GetDefAttributes()->GetName(), AnsiString("MS Sans Serif"));
    rich->GetSelAttributes()->SetName("Arial");
    rich->GetLines()->Add("text");
    rich->SelectAll();
    EXPECT_EQ(rich->GetSelAttributes()->GetName(), AnsiString("Arial"));
}

TEST_F(Com, RichFormatRangeMeasuresWhatItRenders) {
    RichForm f = MakeRich();
    FillParameters(f.rich, 3);
    const HWND h = f.rich->GetHandle();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(400, 600, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 400, 600};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ASSERT_GT(dpi, 0);
    const LRESULT length = f.rich->GetTextLen() - f.rich->GetLines()->Count();

    FORMATRANGE fr{};
    fr.hdc = dc;
    fr.hdcTarget = dc;
    fr.rc = RECT(0, 0, MulDiv(300, 1440, dpi), MulDiv(100, 1440, dpi));
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{0, -1};
    FORMATRANGE measured = fr;
    const LRESULT fits =
        SendMessageA(h, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&measured));
    EXPECT_GT(fits, 0);
    EXPECT_LT(fits, length);
    EXPECT_LE(measured.rc.Bottom, fr.rc.Bottom);
    EXPECT_GT(measured.rc.Bottom, 0);

    FORMATRANGE rendered = fr;
    EXPECT_EQ(SendMessageA(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&rendered)), fits);
    EXPECT_EQ(rendered.rc.Bottom, measured.rc.Bottom);
    const int bottomPx = MulDiv(measured.rc.Bottom, dpi, 1440);
    int lowestInk = -1;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 400; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) {
                lowestInk = y;
            }
        }
    }
    EXPECT_GE(lowestInk, 0);
    EXPECT_LT(lowestInk, bottomPx);
    // Nothing is drawn right of the range.
    for (int y = 0; y < 600; y += 3) {
        EXPECT_EQ(GetPixel(dc, 350, y), RGB(255, 255, 255));
    }
    // The range's background is the rich edit's, down to the last line.
    f.rich->SetColor(clYellow);
    FORMATRANGE yellow = fr;
    SendMessageA(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&yellow));
    EXPECT_EQ(GetPixel(dc, 299, 0), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dc, 299, bottomPx - 1), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dc, 299, bottomPx), RGB(255, 255, 255));
    SendMessageA(h, EM_FORMATRANGE, FALSE, 0);

    // The next page starts where the first stopped; the whole range fits a
    // tall enough rectangle.
    FORMATRANGE next = fr;
    next.chrg.cpMin = static_cast<LONG>(fits);
    EXPECT_GT(SendMessageA(h, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&next)), fits);
    FORMATRANGE tall = fr;
    tall.rc.Bottom = MulDiv(5000, 1440, dpi);
    EXPECT_EQ(SendMessageA(h, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&tall)), length);
    // A changed text is measured anew.
    f.rich->GetLines()->Clear();
    FORMATRANGE empty = fr;
    EXPECT_EQ(SendMessageA(h, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&empty)), 0);
    SendMessageA(h, EM_FORMATRANGE, FALSE, 0);

    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// A recording context (a metafile's, a printer's page) keeps the range it
// is given: played back at its own size it shows what the range draws on a
// bitmap directly.
TEST_F(Com, RichFormatRangeOnARecordingContext) {
    RichForm f = MakeRich();
    FillParameters(f.rich, 3);
    const HWND h = f.rich->GetHandle();
    // A page of 4 x 3 inches at the bitmaps' resolution (the screen's).
    const int dpi = [] {
        HDC probe = CreateCompatibleDC(nullptr);
        const int d = GetDeviceCaps(probe, LOGPIXELSY);
        DeleteDC(probe);
        return d;
    }();
    ASSERT_EQ(dpi, 96 * LayerTest::LayerScale());
    const int width = 4 * dpi;
    const int height = 3 * dpi;
    auto whitePage = [&](HBITMAP& bmp) {
        HDC dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(width, height, 1, 32, nullptr);
        SelectObject(dc, bmp);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return dc;
    };
    HBITMAP directBmp = nullptr;
    HBITMAP playedBmp = nullptr;
    HDC direct = whitePage(directBmp);
    HDC played = whitePage(playedBmp);
    auto render = [&](HDC dc) {
        FORMATRANGE fr{};
        fr.hdc = dc;
        fr.hdcTarget = dc;
        // The text's rectangle, in twips: 20 to 300 by 10 to 250 pixels at 96.
        fr.rc = RECT(MulDiv(20, 1440, 96), MulDiv(10, 1440, 96), MulDiv(300, 1440, 96),
                     MulDiv(250, 1440, 96));
        fr.rcPage = fr.rc;
        fr.chrg = CHARRANGE{0, -1};
        const LRESULT next = SendMessageA(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr));
        SendMessageA(h, EM_FORMATRANGE, FALSE, 0);
        return next;
    };
    const LRESULT drawn = render(direct);
    EXPECT_GT(drawn, 0);
    const RECT frame{0, 0, 10160, 7620}; // the whole page, in 0.01 mm
    HDC recording = CreateEnhMetaFileA(direct, nullptr, &frame, nullptr);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(render(recording), drawn);
    HENHMETAFILE meta = CloseEnhMetaFile(recording);
    ASSERT_NE(meta, nullptr);
    const RECT page{0, 0, width, height};
    EXPECT_TRUE(PlayEnhMetaFile(played, meta, &page));
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(direct, x, y);
            inked += c != RGB(255, 255, 255) ? 1 : 0;
            differing += GetPixel(played, x, y) != c ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(differing, 0);
    DeleteEnhMetaFile(meta);
    DeleteDC(direct);
    DeleteDC(played);
    DeleteObject(directBmp);
    DeleteObject(playedBmp);
}

TEST_F(Com, RichKeepsOutlandishRecordsInBounds) {
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    f.rich->GetLines()->Add("some text");
    f.rich->SelectAll();
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_OFFSET;
    cf.yHeight = 0x7FFFFFFF;
    cf.yOffset = -0x7FFFFFFF;
    EXPECT_EQ(SendMessageA(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)), 1);
    CHARFORMAT2A back{};
    back.cbSize = sizeof back;
    SendMessageA(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.yHeight, 32760);
    EXPECT_EQ(back.yOffset, -1440000);
    PARAFORMAT2 pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_STARTINDENT | PFM_TABSTOPS;
    pf.dxStartIndent = 0x7FFFFFFF;
    pf.cTabCount = 500;
    EXPECT_EQ(SendMessageA(h, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)), 1);
    PARAFORMAT2 pback{};
    pback.cbSize = sizeof pback;
    SendMessageA(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pback));
    EXPECT_EQ(pback.dxStartIndent, 1440000);
    EXPECT_EQ(pback.cTabCount, MAX_TAB_STOPS);
    // Records too small for their kind, and missing ones, do nothing.
    CHARFORMATA small{};
    small.cbSize = 4;
    EXPECT_EQ(SendMessageA(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&small)),
              0);
    EXPECT_EQ(SendMessageA(h, EM_GETPARAFORMAT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, EM_GETTEXTEX, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, EM_EXSETSEL, 0, 0), 0);

    // A range far larger than its context draws within the context.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(50, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    FORMATRANGE fr{};
    fr.hdc = dc;
    fr.hdcTarget = dc;
    fr.rc = RECT(-1440, -1440, 0x7FFFFFF, 0x7FFFFFF);
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{0, -1};
    EXPECT_EQ(SendMessageA(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr)),
              f.rich->GetTextLen() - 1);
    FORMATRANGE none = fr;
    none.hdc = nullptr;
    none.hdcTarget = nullptr;
    EXPECT_EQ(SendMessageA(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&none)), 0);
    SendMessageA(h, EM_FORMATRANGE, 0, 0);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST_F(Com, RichPastesPlainText) {
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    Clipboard()->SetAsText("pasted\r\nline");
    f.rich->GetSelAttributes()->SetStyle(TFontStyles() << fsItalic);
    f.rich->PasteFromClipboard();
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "pasted\r\nline");
    // The pasted text takes the caret's attributes, nothing of its own.
    const Read r = FormatsOf(h, 1, 4);
    EXPECT_EQ(r.cf.dwEffects & CFE_ITALIC, CFE_ITALIC);
    f.rich->SetSelStart(f.rich->GetTextLen());
    SendMessageA(h, EM_PASTESPECIAL, CF_TEXT, 0);
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "pasted\r\nlinepasted\r\nline");
    f.rich->SelectAll();
    f.rich->CutToClipboard();
    EXPECT_EQ(f.rich->GetTextLen(), 0);
    EXPECT_EQ(std::string(Clipboard()->GetAsText().c_str()), "pasted\r\nlinepasted\r\nline");
    // The clipboard keys take the same road.
    Clipboard()->SetAsText("keyed");
    f.rich->SetFocus();
    RawKeyInput(true, VK_CONTROL);
    RawKeyInput(true, 'V', 0, false, u"");
    RawKeyInput(false, 'V');
    LayerTest::Pump();
    EXPECT_EQ(std::string(f.rich->GetText().c_str()), "keyed");
    f.rich->SelectAll();
    RawKeyInput(true, 'X', 0, false, u"");
    RawKeyInput(false, 'X');
    RawKeyInput(false, VK_CONTROL);
    LayerTest::Pump();
    EXPECT_EQ(f.rich->GetTextLen(), 0);
    EXPECT_EQ(std::string(Clipboard()->GetAsText().c_str()), "keyed");
    f.rich->SetReadOnly(true);
    f.rich->PasteFromClipboard();
    EXPECT_EQ(f.rich->GetTextLen(), 0);
    f.form.reset();
    SetClipboardBackend(previous);
}

} // namespace
