// The rich edit's streams (RTF and plain text through Lines), its length
// limit and undo, and what an in-place editor built on it asks of it:
// Unicode text requests, input-method compositions, its scroll bar, its
// frame and its pop-up menu.

#include "WindowTestSupport.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MenuService.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ServiceScope.h"
#include "tests/support/RichEditStreams.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Rich = LayerFixture;

struct RichForm {
    std::unique_ptr<TForm> form;
    TRichEdit* rich = nullptr;
};

template <class Edit = TRichEdit> RichForm MakeRich(int width = 300, int height = 200) {
    RichForm f;
    f.form = std::make_unique<TForm>(nullptr);
    f.form->SetBorderStyle(bsNone);
    f.form->SetBounds(20, 20, width + 20, height + 20);
    f.rich = new Edit(f.form.get());
    f.rich->SetParent(f.form.get());
    f.rich->SetBounds(10, 10, width, height);
    // A known default for what a stream leaves unsaid.
    f.rich->GetDefAttributes()->SetName("Arial");
    f.rich->GetDefAttributes()->SetSize(10);
    f.form->Show();
    LayerTest::Pump();
    return f;
}

// A character's look as the control reports it.
struct Look {
    std::string face;
    LONG twips = 0;
    DWORD effects = 0;             // CFE_BOLD, _ITALIC, _UNDERLINE, _STRIKEOUT
    COLORREF colour = CLR_INVALID; // CLR_INVALID: automatic

    bool operator==(const Look&) const = default;
};

void PrintTo(const Look& l, std::ostream* os) {
    *os << "{" << l.face << " " << l.twips << " effects " << l.effects << " colour " << l.colour
        << "}";
}

// The text (CR between paragraphs) and every character's look.
struct Content {
    std::u16string text;
    std::vector<Look> looks;

    bool operator==(const Content&) const = default;
};

std::u16string TextOf(HWND h, DWORD flags = GT_DEFAULT) {
    char16_t buffer[4096] = {};
    GETTEXTEX gt{sizeof buffer, flags, CP_UNICODE, nullptr, nullptr};
    const auto n = SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                                reinterpret_cast<LPARAM>(buffer));
    return std::u16string(buffer, static_cast<size_t>(n));
}

Content ContentOf(HWND h) {
    Content c;
    c.text = TextOf(h);
    for (size_t i = 0; i < c.text.size(); ++i) {
        CHARRANGE one{static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        Look l;
        l.face = cf.szFaceName;
        l.twips = cf.yHeight;
        l.effects = cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT);
        l.colour = (cf.dwEffects & CFE_AUTOCOLOR) != 0 ? CLR_INVALID : cf.crTextColor;
        c.looks.push_back(l);
    }
    return c;
}

// Every character of `part` (found in the text) looks so.
struct Span {
    const char16_t* part;
    const char* face; // null: the default, Arial
    int points;       // 0: the default, 10
    DWORD effects;
    COLORREF colour;
};

constexpr COLORREF kAuto = CLR_INVALID;
constexpr DWORD B = CFE_BOLD;
constexpr DWORD I = CFE_ITALIC;
constexpr DWORD U = CFE_UNDERLINE;
constexpr DWORD S = CFE_STRIKEOUT;

std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '{') + inner +
           std::string(static_cast<size_t>(depth), '}');
}

// Each stream loads to its text and looks, and what the control writes of
// it loads back to the same text and looks.
TEST_F(Rich, RtfRoundTrip) {
    struct Case {
        const char* name;
        std::string stream;
        std::u16string text;
        std::vector<Span> spans;
    };
    const std::string tables = R"({\fonttbl{\f0 Arial;}{\f1\froman\fcharset0 Times New Roman;})"
                               R"(}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})";
    const Case cases[] = {
        {"formats and their off forms",
         "{\\rtf1" + tables +
             R"(\f0 plain {\b bold} {\i it\i0 al} {\ul under\ulnone lined} {\strike gone}{\b\b0 thin})"
             R"( {\uldb double}\par\f1 times \fs32 big\plain  small \cf1 red\cf2 blue\cf0 auto})",
         u"plain bold ital underlined gonethin double\rtimes big small redblueauto",
         {{u"bold", nullptr, 0, B, kAuto},
          {u"it", nullptr, 0, I, kAuto},
          {u"al ", nullptr, 0, 0, kAuto},
          {u"under", nullptr, 0, U, kAuto},
          {u"lined", nullptr, 0, 0, kAuto},
          {u"gone", nullptr, 0, S, kAuto},
          {u"thin", nullptr, 0, 0, kAuto},
          {u"double", nullptr, 0, U, kAuto},
          {u"times ", "Times New Roman", 0, 0, kAuto},
          {u"big", "Times New Roman", 16, 0, kAuto},
          {u"small ", nullptr, 0, 0, kAuto},
          {u"red", nullptr, 0, 0, RGB(255, 0, 0)},
          {u"blue", nullptr, 0, 0, RGB(0, 0, 255)},
          {u"auto", nullptr, 0, 0, kAuto}}},
        {"a grid cell's bold coloured word",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl ;\red0\green128\blue0;})"
         "\r\n"
         R"(\viewkind4\uc1\pard\f0\fs20 Gain {\b\cf1 12.5} dB\par})",
         u"Gain 12.5 dB",
         {{u"Gain ", "Arial", 10, 0, kAuto}, {u"12.5", "Arial", 10, B, RGB(0, 128, 0)}}},
        {"Windows-1252 bytes",
         R"({\rtf1 caf\'e9 \'80 \'93q\'94 \'E9})",
         u"caf\u00E9 \u20AC \u201Cq\u201D \u00E9",
         {}},
        {"Unicode with its fallback characters",
         R"({\rtf1 a\u945?b{\uc2\u946 xyc}{\uc0\u947 d}\u8364\'80e\u-10179?\u-8704?})",
         u"a\u03B1b\u03B2c\u03B3d\u20ACe\U0001F600",
         {}},
        {"groups deeper than 256 are skipped whole",
         "{\\rtf1 a" + Nested(255, "b{deep{deeper}\\b c}") + " d}",
         u"ab d",
         {}},
        {"indexes outside the tables are the default",
         "{\\rtf1" + tables + R"(\f7 x\f1 y\cf9 z\cf1\f-3 w})",
         u"xyzw",
         {{u"x", nullptr, 0, 0, kAuto},
          {u"y", "Times New Roman", 0, 0, kAuto},
          {u"z", "Times New Roman", 0, 0, kAuto},
          {u"w", nullptr, 0, 0, RGB(255, 0, 0)}}},
        {"\\deff names the face of text without \\f",
         R"({\rtf1\deff1{\fonttbl\f0 Arial;\f1 Times New Roman;}a{\plain b}\f0 c})",
         u"abc",
         {{u"ab", "Times New Roman", 0, 0, kAuto}, {u"c", "Arial", 0, 0, kAuto}}},
        {"other destinations and words are skipped",
         R"({\rtf1{\*\generator Writer;}{\stylesheet{\s0 Normal;}}{\info{\title T}})"
         R"({\pict\pngblip 89504e47}\pard\qc\li200 a{\*\bkmkstart m}b\bin3 {}\c\unknown12 d})",
         u"abcd",
         {}},
        {"breaks, tables and escapes",
         R"({\rtf1 one\line two\tab\trowd\cellx900 x\cell y\cell\row \{\}\\\~\_\-z\par})",
         u"one\rtwo\tx\ty\t\r{}\\ -z",
         {}},
        {"a stream cut short keeps what it held",
         R"({\rtf1{\fonttbl{\f0 Arial;}}\b bold \i it)",
         u"bold it",
         {{u"bold ", nullptr, 0, B, kAuto}, {u"it", nullptr, 0, B | I, kAuto}}},
        {"a stream that is no RTF is plain text",
         "plain {\\b not} rich\x14\r\nsecond\r\n",
         u"plain {\\b not} rich\x14"
         u"\rsecond\r",
         {{u"not", nullptr, 0, 0, kAuto}}},
        {"controls and lone surrogates are characters",
         R"({\rtf1 a\'14b\u-10179?c{\b\u-8704?}\u0?d})",
         u"a\x14"
         u"b\xD83D"
         u"c\xDE00"
         u"d",
         {{u"\xDE00", nullptr, 0, B, kAuto}}},
    };
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRtf(f.rich, c.stream);
        const Content first = ContentOf(h);
        EXPECT_EQ(first.text, c.text);
        for (const Span& s : c.spans) {
            SCOPED_TRACE(std::string(s.part, s.part + std::char_traits<char16_t>::length(s.part)));
            const size_t at = first.text.find(s.part);
            ASSERT_NE(at, std::u16string::npos);
            const Look expected{s.face != nullptr ? s.face : "Arial",
                                (s.points != 0 ? s.points : 10) * 20, s.effects, s.colour};
            for (size_t i = at; i < at + std::char_traits<char16_t>::length(s.part); ++i) {
                EXPECT_EQ(first.looks[i], expected) << "at " << i;
            }
        }
        const std::string written = SavedRtf(f.rich);
        EXPECT_EQ(written.rfind("{\\rtf1", 0), 0u) << written;
        LoadRtf(f.rich, written);
        EXPECT_EQ(ContentOf(h), first) << written;
    }
}

// Written text survives what the stream must escape, and the stream's
// plain-text form follows PlainText.
TEST_F(Rich, StreamsFollowPlainText) {
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    SETTEXTEX st{ST_DEFAULT, CP_UNICODE};
    const std::u16string text = u"{x}\\ \u00E9\u03A9;\t\U0001F600\r2nd";
    SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                 reinterpret_cast<LPARAM>(text.c_str()));
    f.rich->SelectAll();
    f.rich->GetSelAttributes()->SetName("Odd;{Face}");
    const Content before = ContentOf(h);
    LoadRtf(f.rich, SavedRtf(f.rich));
    EXPECT_EQ(ContentOf(h), before);

    f.rich->SetPlainText(true);
    EXPECT_EQ(SavedRtf(f.rich), "{x}\\ \xC3\xA9\xCE\xA9;\t\xF0\x9F\x98\x80\r\n2nd");
    LoadRtf(f.rich, "{\\rtf1 {\\b raw}}\r\nline");
    EXPECT_EQ(TextOf(h), u"{\\rtf1 {\\b raw}}\rline");
    EXPECT_EQ(ContentOf(h).looks[8].effects, 0u);
    // Windows-1252 in, Windows-1252 out.
    LoadRtf(f.rich, "25\xB0"
                    "C");
    EXPECT_EQ(SavedRtf(f.rich), "25\xB0"
                                "C");
    // A failing stream is the stream's error.
    class Failing : public TStringStream {
    public:
        int Write(const void*, int) override { return 0; }
    } failing;
    EXPECT_THROW(f.rich->GetLines()->SaveToStream(&failing), EWriteError);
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

std::string Text(TRichEdit* rich) {
    return std::string(rich->GetText().c_str());
}

// Counts EN_MAXTEXT, which the parent reflects to the control.
class CountingRich : public TRichEdit {
public:
    using TRichEdit::TRichEdit;
    int full = 0;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_MAXTEXT) {
            ++full;
        }
        TRichEdit::Dispatch(m);
    }
};

TEST_F(Rich, MaxLength) {
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    RichForm f = MakeRich<CountingRich>();
    TRichEdit* rich = f.rich;
    const HWND h = rich->GetHandle();
    int& full = static_cast<CountingRich*>(rich)->full;
    rich->SetMaxLength(5);
    EXPECT_EQ(rich->GetMaxLength(), 5);
    EXPECT_EQ(SendMessageA(h, EM_GETLIMITTEXT, 0, 0), 5);
    // The program's text is kept whole.
    rich->SetText("longer than five");
    EXPECT_EQ(Text(rich), "longer than five");
    rich->GetLines()->Add("more");
    EXPECT_EQ(rich->GetLines()->Count(), 2);

    // Typing stops at the limit; Return counts one.
    rich->Clear();
    rich->SetFocus();
    LayerTest::Pump();
    TypeKeys("abcdefg");
    EXPECT_EQ(Text(rich), "abcde");
    EXPECT_EQ(full, 2);
    TypeKeys("\r");
    EXPECT_EQ(Text(rich), "abcde");
    // Typed over a selection, the selection's room counts.
    rich->SetSelStart(1);
    rich->SetSelLength(2);
    TypeKeys("xyz");
    EXPECT_EQ(Text(rich), "axyde");
    rich->SetSelStart(1);
    rich->SetSelLength(1);
    TypeKeys("\r");
    EXPECT_EQ(Text(rich), "a\r\nyde");

    // Pasting takes what fits, a CR LF counting one.
    struct Paste {
        const char* name;
        int limit;
        const char* before;
        const char* clipboard;
        const char* after;
    };
    const Paste pastes[] = {
        {"cut at the limit", 5, "ab", "12345", "ab123"},
        {"a line break is one character", 4, "", "a\r\nbcd", "a\r\nbc"},
        {"nothing when full", 2, "ab", "x", "ab"},
        {"whole without a limit", 0, "ab", "123456", "ab123456"},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.name);
        rich->SetMaxLength(p.limit);
        rich->SetText(p.before);
        rich->SetSelStart(rich->GetTextLen());
        Clipboard()->SetAsText(p.clipboard);
        rich->PasteFromClipboard();
        EXPECT_EQ(Text(rich), p.after);
    }
    SendMessageA(h, EM_EXLIMITTEXT, 0, 6);
    rich->SetText("ab");
    rich->SetSelStart(2);
    SendMessageA(h, EM_PASTESPECIAL, CF_TEXT, 0);
    EXPECT_EQ(Text(rich), "ab1234");

    // An input method's commit takes the room there is, never half a
    // surrogate pair.
    rich->SetMaxLength(4);
    rich->SetText("ab");
    rich->SetSelStart(2);
    LayerTest::QtInputMethod(h, "", "\xCE\xB1\xF0\x9F\x98\x80");
    LayerTest::Pump();
    EXPECT_EQ(TextOf(h), u"ab\u03B1");
    rich->SetMaxLength(0);
    TypeKeys("cdefgh");
    EXPECT_EQ(TextOf(h), u"ab\u03B1cdefgh");
    f.form.reset();
    SetClipboardBackend(previous);
}

TEST_F(Rich, Undo) {
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    RichForm f = MakeRich();
    TRichEdit* rich = f.rich;
    const HWND h = rich->GetHandle();
    int changes = 0;
    rich->OnChange = [&](TObject*) { ++changes; };
    rich->SetText("start");
    EXPECT_FALSE(rich->CanUndo());
    rich->SetFocus();
    rich->SetSelStart(5);
    LayerTest::Pump();
    TypeKeys(" ab");
    EXPECT_TRUE(rich->CanUndo());
    changes = 0;
    rich->Undo();
    EXPECT_EQ(Text(rich), "start");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(rich->CanUndo());
    EXPECT_EQ(SendMessageA(h, EM_UNDO, 0, 0), FALSE);

    // A paste and a cut are steps of their own, taken back by either
    // message.
    Clipboard()->SetAsText("P");
    rich->PasteFromClipboard();
    rich->SelectAll();
    rich->CutToClipboard();
    EXPECT_EQ(Text(rich), "");
    EXPECT_EQ(SendMessageA(h, EM_CANUNDO, 0, 0), TRUE);
    EXPECT_EQ(SendMessageA(h, WM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(Text(rich), "startP");
    EXPECT_EQ(SendMessageA(h, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(Text(rich), "start");

    // Text the program sets ends what can be taken back, unless it asks to
    // keep it; EM_EMPTYUNDOBUFFER forgets it too.
    struct Program {
        const char* name;
        std::function<void()> change;
        bool undoable;
    };
    const Program programs[] = {
        {"whole text", [&] { rich->SetText("new"); }, false},
        {"a selection replaced", [&] { rich->SetSelText("sel"); }, false},
        {"a line added", [&] { rich->GetLines()->Add("line"); }, false},
        {"a stream loaded", [&] { LoadRtf(rich, "{\\rtf1 rich}"); }, false},
        {"the buffer emptied", [&] { SendMessageA(h, EM_EMPTYUNDOBUFFER, 0, 0); }, false},
        {"a replacement the user may undo",
         [&] { SendMessageA(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("kept")); }, true},
        {"Unicode text keeping the history",
         [&] {
             SETTEXTEX st{ST_SELECTION | ST_KEEPUNDO, CP_UNICODE};
             SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                          reinterpret_cast<LPARAM>(u"\u03B1"));
         },
         true},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        rich->SetSelStart(rich->GetTextLen());
        TypeKeys("q");
        ASSERT_TRUE(rich->CanUndo());
        p.change();
        EXPECT_EQ(rich->CanUndo(), p.undoable);
    }
    f.form.reset();
    SetClipboardBackend(previous);
}

// The Unicode requests an editor makes: the selection with CR LF breaks,
// the answer of a replaced selection, and caret positions that count a
// break as one.
TEST_F(Rich, UnicodeSelectionRequests) {
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    SETTEXTEX st{ST_DEFAULT, CP_UNICODE};
    SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                 reinterpret_cast<LPARAM>(u"\u03B1\r\n\u03B2\u03B3"));
    CHARRANGE sel{0, 3};
    SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    EXPECT_EQ(TextOf(h, GT_SELECTION), u"\u03B1\r\u03B2");
    EXPECT_EQ(TextOf(h, GT_SELECTION | GT_USECRLF), u"\u03B1\r\n\u03B2");
    EXPECT_EQ(TextOf(h, GT_USECRLF), u"\u03B1\r\n\u03B2\u03B3");
    // A line break put in at the caret: the answer counts its two units,
    // the caret moves by one.
    f.rich->SetSelStart(4);
    st.flags = ST_SELECTION;
    EXPECT_EQ(SendMessageA(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                           reinterpret_cast<LPARAM>(u"\r\n")),
              2);
    EXPECT_EQ(f.rich->GetSelStart(), 5);
    EXPECT_EQ(SendMessageA(h, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(h, EM_EXLINEFROMCHAR, 0, f.rich->GetSelStart()), 2);
    EXPECT_EQ(SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 5);
}

TEST_F(Rich, InputMethodComposition) {
    RichForm f = MakeRich();
    const HWND h = f.rich->GetHandle();
    f.rich->SetText("ab");
    f.rich->SetSelStart(2);
    EXPECT_FALSE(f.rich->IsComposing());
    LayerTest::QtInputMethod(h, "ka", "");
    EXPECT_TRUE(f.rich->IsComposing());
    char16_t buffer[8] = {};
    IMECOMPTEXT ict{sizeof buffer, ICT_RESULTREADSTR};
    EXPECT_EQ(SendMessageA(h, EM_GETIMECOMPTEXT, reinterpret_cast<WPARAM>(&ict),
                           reinterpret_cast<LPARAM>(buffer)),
              2);
    EXPECT_EQ(std::u16string(buffer), u"ka");
    // The composition is no part of the text until committed.
    EXPECT_EQ(TextOf(h), u"ab");
    LayerTest::QtInputMethod(h, "", "\xE3\x81\x8B");
    LayerTest::Pump();
    EXPECT_FALSE(f.rich->IsComposing());
    EXPECT_EQ(TextOf(h), u"ab\u304B");
}

// Non-white pixels in the rich edit's right-hand strip, where a vertical
// scroll bar stands.
int RightStripInk(TRichEdit* rich) {
    const CapturedImage image = LayerTest::Capture(rich->GetHandle());
    int ink = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = image.width - 8; x < image.width; ++x) {
            ink += image.At(x, y) != RGB(255, 255, 255) ? 1 : 0;
        }
    }
    return ink;
}

TEST_F(Rich, ScrollBarSwitch) {
    RichForm f = MakeRich(200, 60);
    const HWND h = f.rich->GetHandle();
    f.rich->SetColor(clWhite);
    for (int i = 0; i < 20; ++i) {
        f.rich->GetLines()->Add("x");
    }
    LayerTest::Pump();
    EXPECT_EQ(RightStripInk(f.rich), 0);
    SendMessageA(h, EM_SHOWSCROLLBAR, SB_VERT, TRUE);
    LayerTest::Pump();
    EXPECT_GT(RightStripInk(f.rich), 0);
    SendMessageA(h, EM_SHOWSCROLLBAR, SB_VERT, FALSE);
    LayerTest::Pump();
    EXPECT_EQ(RightStripInk(f.rich), 0);
    // The style is the layer's: no band of its own around the widget.
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & static_cast<LONG>(WS_VSCROLL), 0);
}

// A descendant shrinks the client area in WM_NCCALCSIZE and paints the
// ring it left in WM_NCPAINT: the text sits inside the ring.
class RingedRich : public TRichEdit {
public:
    using TRichEdit::TRichEdit;
    int calcs = 0;
    int paints = 0;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_NCCALCSIZE) {
            TRichEdit::Dispatch(m);
            ++calcs;
            RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                    : reinterpret_cast<RECT*>(m.LParam);
            *r = RECT(r->Left + 4, r->Top + 3, r->Right - 5, r->Bottom - 6);
            return;
        }
        if (m.Msg == WM_NCPAINT) {
            ++paints;
            HDC dc = GetWindowDC(GetHandle());
            RECT whole;
            GetWindowRect(GetHandle(), &whole);
            RECT ring(0, 0, whole.Width(), whole.Height());
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &ring, red);
            DeleteObject(red);
            ReleaseDC(GetHandle(), dc);
            m.Result = 0;
            return;
        }
        TRichEdit::Dispatch(m);
    }
};

TEST_F(Rich, DescendantFrame) {
    RichForm f = MakeRich<RingedRich>(120, 60);
    auto* rich = static_cast<RingedRich*>(f.rich);
    rich->SetBorderStyle(bsNone);
    rich->SetColor(clWhite);
    LayerTest::Pump();
    EXPECT_GT(rich->calcs, 0);
    EXPECT_GT(rich->paints, 0);
    RECT client;
    GetClientRect(rich->GetHandle(), &client);
    EXPECT_EQ(client.Width(), 120 - 9);
    EXPECT_EQ(client.Height(), 60 - 9);
    const CapturedImage frame = LayerTest::CaptureFrame(rich->GetHandle());
    struct Point {
        const char* name;
        int x;
        int y;
        COLORREF colour;
    };
    const Point points[] = {
        {"left ring", 1, 30, RGB(255, 0, 0)},    {"top ring", 60, 1, RGB(255, 0, 0)},
        {"right ring", 117, 30, RGB(255, 0, 0)}, {"bottom ring", 60, 57, RGB(255, 0, 0)},
        {"client", 60, 30, RGB(255, 255, 255)},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(frame.At(p.x, p.y), p.colour);
    }
}

// A pop-up menu of the program's wins over the rich edit's own.
TEST_F(Rich, PopupMenu) {
    auto menus = std::make_shared<ScriptedMenu>();
    menus->picks = {"Select All"};
    ServiceScope<MenuService, SetMenuService> scope(menus);
    RichForm f = MakeRich();
    f.rich->SetText("some text");
    auto* popup = new TPopupMenu(f.form.get());
    std::vector<std::string> clicked;
    for (const char* caption :
         {"Undo", "-", "Cu&t", "Copy", "Paste", "Delete", "-", "Select All"}) {
        auto* item = new TMenuItem(f.form.get());
        item->SetCaption(caption);
        item->OnClick = [&clicked, item](TObject*) {
            clicked.push_back(item->GetCaption().c_str());
        };
        popup->GetItems()->Add(item);
    }
    f.rich->SetPopupMenu(popup);
    const TPoint at = f.rich->ClientToScreen(TPoint(40, 20));
    RawMouseInput(RawMouseKind::Press, POINT{at.x, at.y}, 2);
    RawMouseInput(RawMouseKind::Release, POINT{at.x, at.y}, 2);
    LayerTest::Pump();
    EXPECT_EQ(clicked, (std::vector<std::string>{"Select All"}));
    ASSERT_EQ(menus->shown.size(), 1u);
    EXPECT_EQ(popup->GetPopupComponent(), f.rich);
    EXPECT_TRUE(LayerTest::PopupMenuItems().empty());
}

} // namespace
