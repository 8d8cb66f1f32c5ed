// The RTF subset of the rich edit: each word read into the control's
// character and paragraph formats, written back and read again to the same
// text and formats; and the reader's limits on hostile streams.

#include "platform/gui/RichText.h"
#include "WindowTestSupport.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "tests/support/RichEditStreams.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using RichText = LayerFixture;

// A character's look and its paragraph's format as the control reports them.
struct Look {
    // The defaults describe an unformatted character in the RtfSubset test, so they have to agree
    // with the default attributes that test gives the control: Arial at 10 points, which is 10 *
    // 20 = 200 twips.
    std::string face = "Arial";
    LONG twips = 200;
    DWORD effects = 0;             // CFE_BOLD ... CFE_STRIKEOUT, CFE_SUPERSCRIPT, CFE_SUBSCRIPT
    COLORREF colour = CLR_INVALID; // CLR_INVALID: automatic
    COLORREF back = CLR_INVALID;   // CLR_INVALID: none of its own
    LONG offset = 0;               // twips raised
    WORD alignment = PFA_LEFT;
    LONG start = 0; // the first line's indent
    LONG right = 0;
    LONG hanging = 0; // the other lines' indent from the first line's

    bool operator==(const Look&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Look.
// A failed comparison then prints the fields instead of raw bytes.
void PrintTo(const Look& l, std::ostream* os) {
    *os << "{" << l.face << " " << l.twips << " effects " << l.effects << " colour " << l.colour
        << " back " << l.back << " offset " << l.offset << " align " << l.alignment << " start "
        << l.start << " right " << l.right << " hanging " << l.hanging << "}";
}

struct Content {
    std::u16string text;
    // One entry per UTF-16 unit of the text, at the same index; a paragraph's CR has its entry
    // too.
    std::vector<Look> looks;

    bool operator==(const Content&) const = default;
};

// Reads the control back through messages: the text in one call, then a selection of one character
// at a time, asked for its character and paragraph formats. The selection is moved on the way and
// not put back.
Content ContentOf(HWND h) {
    Content c;
    char16_t buffer[1024] = {};
    // GT_DEFAULT keeps a paragraph end as a single CR, so an index into the text is also a
    // character position in the control, which the loop below relies on. CR LF pairs would shift
    // the positions after the first break. The size is given in bytes, and a case's text has to
    // fit in the buffer with its terminator.
    GETTEXTEX gt{sizeof buffer, GT_DEFAULT, CP_UNICODE, nullptr, nullptr};
    c.text.assign(buffer,
                  static_cast<size_t>(SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                                                   reinterpret_cast<LPARAM>(buffer))));
    for (size_t i = 0; i < c.text.size(); ++i) {
        CHARRANGE one{static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        PARAFORMAT2 pf{};
        pf.cbSize = sizeof pf;
        SendMessageA(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
        Look l;
        l.face = cf.szFaceName;
        l.twips = cf.yHeight;
        // The automatic-colour bits are left out because colour and back express them as
        // CLR_INVALID. Effects outside this list are not compared.
        l.effects = cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT |
                                    CFE_SUPERSCRIPT | CFE_SUBSCRIPT);
        // The colour field says nothing while the automatic bit is set, so a fixed value stands in
        // for it; otherwise two automatic characters could compare as different.
        l.colour = (cf.dwEffects & CFE_AUTOCOLOR) != 0 ? CLR_INVALID : cf.crTextColor;
        l.back = (cf.dwEffects & CFE_AUTOBACKCOLOR) != 0 ? CLR_INVALID : cf.crBackColor;
        l.offset = cf.yOffset;
        l.alignment = pf.wAlignment;
        l.start = pf.dxStartIndent;
        l.right = pf.dxRightIndent;
        // This is relative to the first line's indent, not to the margin, so a negative value
        // means a first line indented further than the rest.
        l.hanging = pf.dxOffset;
        c.looks.push_back(l);
    }
    return c;
}

TEST_F(RichText, RtfSubset) {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    form->SetBounds(20, 20, 340, 240);
    auto* rich = new TRichEdit(form.get());
    rich->SetParent(form.get());
    rich->SetBounds(10, 10, 300, 200);
    // Name and size repeat the defaults of Look. Changing one without the other makes the
    // comparisons with the plain look fail.
    rich->GetDefAttributes()->SetName("Arial");
    rich->GetDefAttributes()->SetSize(10);
    form->Show();
    LayerTest::Pump();
    const HWND h = rich->GetHandle();

    // Starts from the plain look and applies the given change, so a case names just the fields in
    // which it differs.
    const auto look = [](auto&& change) {
        Look l;
        change(l);
        return l;
    };
    const Look plain;
    struct Part {
        // The first occurrence in the text is the one checked, so a part has to be chosen so that
        // its first match is the intended one.
        std::u16string part; // found in the text; each of its characters looks so
        Look look;
    };
    struct Case {
        const char* name;
        std::string stream;
        std::u16string text;
        std::vector<Part> parts;
        // A word the control writes for what it read.
        std::string written;
    };
    // The empty entry before the first colour is number 0, the automatic colour; red is 1, yellow
    // 2 and green 3. Two cases read \highlight2 and \cb3 but expect \highlight1 back: the written
    // number comes from the table of the saved stream, not from this one.
    const std::string colours =
        R"({\colortbl;\red255\green0\blue0;\red255\green255\blue0;\red0\green255\blue0;})";
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF yellow = RGB(255, 255, 0);
    const COLORREF green = RGB(0, 255, 0);
    const Case cases[] = {
        {"header words and Windows-1252 bytes",
         R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80\'93})",
         u"caf\u00E9 \u20AC\u201C",
         {{u"caf\u00E9", plain}},
         "\\ansicpg1252"},
        {"font table with character sets, \\deff and \\f",
         R"({\rtf1\deff1{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset0 Times New Roman;}})"
         R"(a\f0 b})",
         u"ab",
         {{u"a", look([](Look& l) { l.face = "Times New Roman"; })}, {u"b", plain}},
         "\\fcharset0 Times New Roman;"},
        {"colour table, \\cf and \\plain",
         "{\\rtf1" + colours + R"(\cf1 r\plain n})",
         u"rn",
         {{u"r", look([&](Look& l) { l.colour = red; })}, {u"n", plain}},
         "\\cf1"},
        {"\\highlight",
         "{\\rtf1" + colours + R"(a{\highlight2 h}b})",
         u"ahb",
         {{u"a", plain}, {u"h", look([&](Look& l) { l.back = yellow; })}, {u"b", plain}},
         "\\highlight1"},
        {"\\cb and its automatic entry",
         "{\\rtf1" + colours + R"(\cb3 g\cb0 n})",
         u"gn",
         {{u"g", look([&](Look& l) { l.back = green; })}, {u"n", plain}},
         "\\highlight1"},
        {"\\super and \\nosupersub",
         R"({\rtf1 a\super s\nosupersub n})",
         u"asn",
         {{u"s", look([](Look& l) { l.effects = CFE_SUPERSCRIPT; })}, {u"n", plain}},
         "\\super"},
        {"\\sub ends with its group",
         R"({\rtf1 a{\sub s}n})",
         u"asn",
         {{u"s", look([](Look& l) { l.effects = CFE_SUBSCRIPT; })}, {u"n", plain}},
         "\\sub"},
        {"\\up and \\dn in half-points",
         R"({\rtf1 a{\up6 u}{\dn4 d}{\up x}n})",
         u"audxn",
         {{u"u", look([](Look& l) { l.offset = 60; })},
          {u"d", look([](Look& l) { l.offset = -40; })},
          {u"x", look([](Look& l) { l.offset = 60; })},
          {u"n", plain}},
         "\\dn4"},
        {"character effects, \\f and \\fs",
         R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\f1\fs28\b\i\ul\strike w\ulnone\b0 x})",
         u"wx",
         {{u"w", look([](Look& l) {
               l.face = "Courier New";
               // \fs counts half-points: 28 is 14 points, or 280 twips.
               l.twips = 280;
               l.effects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT;
           })},
          {u"x", look([](Look& l) {
               l.face = "Courier New";
               l.twips = 280;
               l.effects = CFE_ITALIC | CFE_STRIKEOUT;
           })}},
         "\\strike"},
        {"alignments, indents, \\par and \\pard",
         R"({\rtf1\qr r\par\pard\qc c\par\qj\li720\ri360\fi-360 j\par\pard\ql l\par\li-200\fi400 m})",
         u"r\rc\rj\rl\rm",
         {{u"r", look([](Look& l) { l.alignment = PFA_RIGHT; })},
          {u"c", look([](Look& l) { l.alignment = PFA_CENTER; })},
          {u"j", look([](Look& l) {
               l.alignment = PFA_JUSTIFY;
               // \li is the indent of the other lines and \fi the first line's distance from it,
               // while the control counts from the first line: it starts at 720 - 360 = 360, and
               // the others lie 360 further in.
               l.start = 360;
               l.right = 360;
               l.hanging = 360;
           })},
          {u"l", plain},
          {u"m", look([](Look& l) {
               l.start = 200;
               l.hanging = -400;
           })}},
         "\\qj\\li720\\ri360\\fi-360"},
        {"a paragraph's format is the one at its mark",
         R"({\rtf1 a\qc\par b{\qr\par}c})",
         u"a\rb\rc",
         {{u"a", look([](Look& l) { l.alignment = PFA_CENTER; })},
          {u"b", look([](Look& l) { l.alignment = PFA_RIGHT; })},
          {u"c", look([](Look& l) { l.alignment = PFA_CENTER; })}},
         "\\qr"},
        {"\\line and \\tab", R"({\rtf1 a\line b\tab c})", u"a\rb\tc", {{u"b", plain}}, "\\line"},
        {"\\uN with \\ucN",
         R"({\rtf1\uc2\u945 xyb{\uc0\u946 c}\u8364?})",
         u"\u03B1b\u03B2c\u20AC",
         {{u"\u03B1", plain}},
         "\\'80"},
        {"escaped braces, backslash and the hard space",
         R"({\rtf1 \{\}\\\~x})",
         // The control hands out the hard space as a space, and keeps it.
         u"{}\\ x",
         {{u"{}\\ x", plain}},
         "\\~"},
        {"groups keep and restore their formats",
         R"({\rtf1 a{\b b{\i c}d}e})",
         u"abcde",
         {{u"a", plain},
          {u"b", look([](Look& l) { l.effects = CFE_BOLD; })},
          {u"c", look([](Look& l) { l.effects = CFE_BOLD | CFE_ITALIC; })},
          {u"d", look([](Look& l) { l.effects = CFE_BOLD; })},
          {u"e", plain}},
         "{\\b "},
    };
    // Each stream is read, compared with the expected looks, saved, and the saved stream read
    // again. The control is reused, so a load also has to replace what the previous case left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRtf(rich, c.stream);
        const Content first = ContentOf(h);
        EXPECT_EQ(first.text, c.text);
        for (const Part& p : c.parts) {
            // Narrowing the characters serves the trace label alone; the search below uses the
            // full text.
            SCOPED_TRACE(std::string(p.part.begin(), p.part.end()));
            const size_t at = first.text.find(p.part);
            // Has to stop the test here, since the position is used as an index into the looks.
            ASSERT_NE(at, std::u16string::npos);
            for (size_t i = at; i < at + p.part.size(); ++i) {
                EXPECT_EQ(first.looks[i], p.look) << "at " << i;
            }
        }
        const std::string written = SavedRtf(rich);
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
        LoadRtf(rich, written);
        // Compared with the whole first reading, which also covers characters that no part of the
        // case names.
        EXPECT_EQ(ContentOf(h), first) << written;
        // Saving what was just read back has to give the same bytes, so repeated loading and
        // saving cannot drift.
        EXPECT_EQ(SavedRtf(rich), written);
    }

    // Text that is no RTF loads as it is, whatever it holds.
    LoadRtf(rich, "{\\b not rich}\\par");
    // Without the leading {\rtf the braces and control words are ordinary characters and none is
    // interpreted.
    EXPECT_EQ(ContentOf(h).text, u"{\\b not rich}\\par");
}

TEST_F(RichText, RtfLimits) {
    namespace rtf = winlayer::rtf;
    // Joins the runs, so these checks do not depend on where the reader splits the text.
    const auto text = [](const std::string& stream) {
        std::u16string all;
        for (const rtf::Run& r : rtf::Read(stream).runs) {
            all += r.text;
        }
        return all;
    };
    const auto nested = [](int depth, const std::string& inner) {
        return std::string(static_cast<size_t>(depth), '{') + inner +
               std::string(static_cast<size_t>(depth), '}');
    };
    // The document's group and 255 more are read; a deeper group goes whole.
    EXPECT_EQ(text("{\\rtf1 a" + nested(255, "b{c{d}}e") + "f}"), u"abef");
    // One level less lets c in on level 256, and now only d is too deep.
    EXPECT_EQ(text("{\\rtf1 a" + nested(254, "b{c{d}}e") + "f}"), u"abcef");
    // What follows the document's closing brace is no part of it.
    EXPECT_EQ(text("{\\rtf1 a}b{\\rtf1 c}"), u"a");

    // Entries past the 1,024th of either table are ignored.
    std::string fonts = "{\\fonttbl";
    std::string colours = "{\\colortbl;";
    for (int i = 0; i < 1100; ++i) {
        fonts += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
        // The colour table opens with an empty entry, so the colour made for i has number i + 1,
        // while the font made for i is number i.
        colours += "\\red" + std::to_string(i % 256) + "\\green1\\blue2;";
    }
    const std::string tables = fonts + "}" + colours + "}";
    // Numbers 1023 are the last ones kept and 1024 the first ones ignored. The three letters
    // differ in format, hence three runs.
    const rtf::Document d =
        rtf::Read("{\\rtf1" + tables + "\\f1023\\cf1023 a\\f1024\\cf1024 b\\highlight1023 c}");
    ASSERT_EQ(d.runs.size(), 3u);
    EXPECT_EQ(d.runs[0].format.face, u"F1023");
    EXPECT_TRUE(d.runs[0].format.hasColour);
    // Colour 1023 was made with i = 1022, and 1022 % 256 is 254.
    EXPECT_EQ(d.runs[0].format.colour, RGB(1022 % 256, 1, 2));
    // A number with no entry leaves the face empty and the colour unset; it does not keep what the
    // run before had.
    EXPECT_EQ(d.runs[1].format.face, u"");
    EXPECT_FALSE(d.runs[1].format.hasColour);
    EXPECT_TRUE(d.runs[2].format.hasBack);

    // Numeric parameters are clamped to 16 bits, whatever their digits.
    struct Clamp {
        const char* name;
        const char* stream;
        int left;
        int first;
        int offset;
        int halfPoints;
    };
    // Raising and lowering share one offset: \dn70000 is limited to 32767 and then negated, so the
    // lowest value is -32767 and not -32768. The font size has a narrower range of its own, ending
    // at 3276, and a negative size becomes 0.
    const Clamp clamps[] = {
        {"in range", "\\li100\\fi-50\\up3\\fs30", 100, -50, 3, 30},
        {"above", "\\li40000\\fi99999999999999\\up70000\\fs32768", 32767, 32767, 32767, 3276},
        {"below", "\\li-40000\\fi-99999999999999\\dn70000\\fs-5", -32768, -32768, -32767, 0},
    };
    for (const Clamp& c : clamps) {
        SCOPED_TRACE(c.name);
        const rtf::Document clamped = rtf::Read(std::string("{\\rtf1") + c.stream + " x}");
        ASSERT_EQ(clamped.runs.size(), 1u);
        ASSERT_EQ(clamped.paragraphs.size(), 1u);
        // The reader keeps the values of \li and \fi as they were written; the conversion to the
        // control's first-line indent is not done at this level.
        EXPECT_EQ(clamped.paragraphs[0].left, c.left);
        EXPECT_EQ(clamped.paragraphs[0].first, c.first);
        EXPECT_EQ(clamped.runs[0].format.offset, c.offset);
        EXPECT_EQ(clamped.runs[0].format.halfPoints, c.halfPoints);
    }
    EXPECT_EQ(text("{\\rtf1\\uc0\\u70000}"), u"\u7FFF");
    // \bin's count is how many bytes are no RTF, beyond 16 bits too.
    EXPECT_EQ(text("{\\rtf1 a\\bin40000 " + std::string(40000, '}') + "b}"), u"ab");

    // One paragraph format per paragraph, the last mark ending the document.
    EXPECT_EQ(rtf::Read("{\\rtf1 a\\par b\\par}").paragraphs.size(), 2u);
    EXPECT_EQ(rtf::Read("{\\rtf1 a\\par b}").paragraphs.size(), 2u);
    // A document without text still has one paragraph.
    EXPECT_EQ(rtf::Read("{\\rtf1}").paragraphs.size(), 1u);

    // The text alone: breaks as CR LF; bytes that are no RTF as they are.
    EXPECT_EQ(rtf::PlainText("{\\rtf1{\\fonttbl{\\f0 Arial;}}a\\par b\\line c\\tab\\'e9\\par}"),
              u"a\r\nb\r\nc\t\u00E9");
    EXPECT_EQ(rtf::PlainText("caf\xE9 {\\b x}"), u"caf\u00E9 {\\b x}");
}

} // namespace
