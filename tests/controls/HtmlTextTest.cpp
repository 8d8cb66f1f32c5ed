// Formatted text as it comes out: the outputs of DrawFormattedText and the
// pixels it leaves on a white bitmap in the control font, its anchors and
// hit tests, images with and without picture sources, the highlight
// routines and the status bar's variant.

#include "controls/HtmlText.h"
#include "controls/VelaPicture.h"

#include "platform/gui/ImgList.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Windows.h"
#include "tests/support/PixelTools.h"
#include "tools/gif/GifWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Call {
    std::string text;
    int width = 300;
    int height = 100;
    int x = -1, y = -1;
    int focusAnchor = -1;
    int hoverAnchor = -1;
    bool hitTestOnly = false;
    bool measureOnly = false;
    bool selected = false;
    bool blinkOn = true;
    bool hoverStyle = false;
    bool wordWrap = true;
    bool status = false;
    TColor hoverColor = clNone;
    TColor hoverTextColor = clNone;
    TCustomImageList* images = nullptr;
    THtmlPictureCache* cache = nullptr;
    THtmlPictureContainer* container = nullptr;
};

struct Result {
    bool hit = false;
    std::string anchorValue;
    std::string plain;
    std::string focusValue;
    int width = 0, height = 0, anchors = 0, under = -1;
    TRect hover;
};

class HtmlText : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }

    // Draws the call's text on a white bitmap of its size in the control
    // font, black, with anchors in blue.
    Result Render(const Call& c) {
        MakeBitmap(bmp_, c.width, c.height);
        TCanvas* canvas = bmp_.GetCanvas();
        canvas->GetBrush()->SetColor(clWhite);
        canvas->FillRect(TRect(0, 0, c.width, c.height));
        canvas->GetFont()->SetName("MS Sans Serif");
        canvas->GetFont()->SetHeight(-11);
        canvas->GetFont()->SetColor(clBlack);
        AnsiString value("unchanged"), plain("stale"), focus("stale");
        Result r;
        r.anchors = 99;
        const TRect area(0, 0, c.width, c.height);
        if (c.status) {
            r.hit = DrawStatusFormattedText(
                canvas, AnsiString(c.text), area, c.images, c.x, c.y, c.focusAnchor, c.hoverAnchor,
                1, c.hitTestOnly, c.measureOnly, false, c.selected, c.blinkOn, c.hoverStyle,
                c.wordWrap, 1.0, clBlue, c.hoverColor, c.hoverTextColor, clGray, value, plain,
                focus, r.width, r.height, r.anchors, r.under, r.hover);
        } else {
            r.hit = DrawFormattedText(
                canvas, AnsiString(c.text), area, c.images, c.x, c.y, c.focusAnchor, c.hoverAnchor,
                1, c.hitTestOnly, c.measureOnly, false, c.selected, c.blinkOn, c.hoverStyle,
                c.wordWrap, 1.0, clBlue, c.hoverColor, c.hoverTextColor, clGray, value, plain,
                focus, r.width, r.height, r.anchors, r.under, r.hover, c.cache, c.container);
        }
        r.anchorValue = value.std_str();
        r.plain = plain.std_str();
        r.focusValue = focus.std_str();
        return r;
    }
    Result Render(const std::string& text) {
        Call c;
        c.text = text;
        return Render(c);
    }
    int Ink(TColor colour) { return CountOf(bmp_, colour); }
    // Pixels that are not white.
    TRect InkArea() {
        return InkBoxWhere(bmp_, [](TColor c) { return c != clWhite; });
    }
    // The width the control font gives the text, as one run.
    int PlainWidth(const std::string& text, bool bold = false) {
        TBitmap b;
        MakeBitmap(b, 4, 4);
        b.GetCanvas()->GetFont()->SetName("MS Sans Serif");
        b.GetCanvas()->GetFont()->SetHeight(-11);
        TFontStyles s;
        if (bold) {
            s << fsBold;
        }
        b.GetCanvas()->GetFont()->SetStyle(s);
        return b.GetCanvas()->TextWidth(AnsiString(text));
    }
    // The line height of the control font's face at a size in points.
    int LineHeightAt(int points) {
        TBitmap b;
        MakeBitmap(b, 4, 4);
        b.GetCanvas()->GetFont()->SetName("MS Sans Serif");
        b.GetCanvas()->GetFont()->SetSize(points);
        TEXTMETRICA tm{};
        GetTextMetricsA(b.GetCanvas()->GetHandle(), &tm);
        return tm.tmHeight + tm.tmExternalLeading;
    }

    TBitmap bmp_;
};

TEST_F(HtmlText, Layout) {
    const int line = 13; // the control font's line
    struct Row {
        const char* name;
        std::string text;
        std::string plain;
        int height;
    };
    const Row rows[] = {
        {"entity ampersand kept doubled", "A&amp;B", "A&&B", line},
        {"line break", "one<BR>two", "one\rtwo", 2 * line},
        {"carriage return and line feed", "one\r\ntwo", "one\rtwo", 2 * line},
        {"entity decoded once", "&amp;quot; &AMP;lt;", "&&quot; &&lt;", line},
        {"entities of the code page", "&sect;&permil;&reg;&copy;&para;&trade;&euro;&quot;",
         "\xA7\x89\xAE\xA9\xB6\x99\x80\"", line},
        {"angle entities are text", "&lt;B&gt;x", "<B>x", line},
        {"non-breaking blank", "a&nbsp;b", "a b", line},
        {"hash tag shows", "<#FF0000>x", "#FF0000x", line},
        {"tag without end ends the text", "ab<B c", "ab", line},
        {"short trailing tag dropped", "ab<x", "ab", line},
        {"unknown tag removed", "a<Q>b</Q>c", "abc", line},
        {"hidden text in the plain text", "a<Z>hidden</Z>b", "ahiddenb", line},
        {"empty text is one line", "", "", line},
        {"subscript adds a quarter line", "x<SUB>2</SUB>", "x2", line + line / 4},
        {"superscript adds a quarter line", "x<SUP>2</SUP>", "x2", line + line / 4},
        {"list opens a line", "a<UL><LI>b</LI>c</UL>", "abc", 3 * line},
        {"rule ends the line", "a<HR>b", "ab", 2 * line},
        {"paragraph end ends the line", "<P>a</P>b", "ab", 2 * line},
        {"size 3 is 12 points", "<FONT SIZE=3>x</FONT>", "x", LineHeightAt(12)},
        {"size 20 is 20 points", "<FONT SIZE=\"20\">x</FONT>", "x", LineHeightAt(20)},
        {"size 0 keeps the size", "<FONT SIZE=0>x</FONT>", "x", line},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = Render(row.text);
        EXPECT_EQ(row.plain, r.plain);
        EXPECT_EQ(row.height, r.height);
        EXPECT_FALSE(r.hit);
        EXPECT_EQ(0, r.anchors);
    }

    // The first example on pixels: "A&B" in black from x = 1.
    Result r = Render("A&amp;B");
    EXPECT_EQ(21, r.width);
    EXPECT_EQ(PlainWidth("A&B"), r.width);
    TRect ink = InkArea();
    EXPECT_GE(ink.Left, 1);
    EXPECT_LE(ink.Right, 1 + 21);
    EXPECT_LE(ink.Bottom, 13);
    EXPECT_GT(Ink(clBlack), 20);

    // A font size far beyond any face is held at 1,638 points.
    Call huge;
    huge.text = "<FONT SIZE=99999999999999999999>x</FONT>";
    huge.measureOnly = true;
    EXPECT_EQ(LineHeightAt(1638), Render(huge).height);

    // Word wrap never breaks a word continued after a tag, and breaks at
    // blanks.
    Call narrow;
    narrow.width = 30;
    narrow.text = "<B>bold</B>word";
    EXPECT_EQ(13, Render(narrow).height);
    narrow.text = "aaa bbb ccc";
    r = Render(narrow);
    EXPECT_EQ(39, r.height);
    EXPECT_EQ("aaa bbb ccc", r.plain);
    // A run at least as wide as the line stays on it.
    narrow.width = 10;
    EXPECT_EQ(13, Render(narrow).height);
    // A trailing blank does not count in the width.
    EXPECT_EQ(PlainWidth("aaa"), Render("aaa ").width);

    // Without word wrap the line stays one; a run that does not fit ends
    // the text, and the text ends in an ellipsis where it is cut.
    Call nowrap;
    nowrap.width = 40;
    nowrap.wordWrap = false;
    nowrap.text = "aaaa aaaa aaaa <B>bb</B><BR>second";
    r = Render(nowrap);
    EXPECT_EQ(13, r.height);
    EXPECT_EQ("aaaa aaaa aaaa bb", r.plain);
    Call clipped = nowrap;
    clipped.wordWrap = true;
    clipped.text = "Wwwwwwwwwwwwwwwwwww";
    nowrap.text = clipped.text;
    Render(clipped);
    const std::vector<TColor> plainClip = Snapshot(bmp_);
    Render(nowrap);
    EXPECT_NE(plainClip, Snapshot(bmp_)) << "no ellipsis";

    // Lines below the rectangle are not laid out, unless measuring only.
    Call tall;
    tall.height = 30;
    tall.text = "1<BR>2<BR>3<BR>4<BR>5";
    EXPECT_EQ(26, Render(tall).height);
    tall.measureOnly = true;
    EXPECT_EQ(65, Render(tall).height);

    // Bold text is wider.
    EXPECT_EQ(PlainWidth("mmmm", true), Render("<B>mmmm</B>").width);
    EXPECT_EQ(PlainWidth("mmmm"), Render("<B>mmmm</B>mmmm").width - PlainWidth("mmmm", true));

    // Colours: hexadecimal and by name, system colours, unknown names.
    for (const char* red :
         {"<FONT COLOR=\"#FF0000\">mmm</FONT>", "<FONT COLOR=\"clRed\">mmm</FONT>"}) {
        SCOPED_TRACE(red);
        Render(red);
        EXPECT_GT(Ink(RGB(255, 0, 0)), 10);
        EXPECT_EQ(0, Ink(clBlack));
    }
    Render("<FONT COLOR=\"clHighlight\">mmm</FONT>");
    EXPECT_GT(Ink(static_cast<TColor>(ColorToRGB(clHighlight))), 10);
    Render("<FONT COLOR=\"clNoSuchColour\">mmm</FONT>");
    EXPECT_GT(Ink(clBlack), 10);
    Render("<FONT COLOR=\"#00FF\">mmm</FONT>"); // a short pair reads 0
    EXPECT_GT(Ink(static_cast<TColor>(RGB(0, 0xFF, 0))), 10);
    Render("<FONT BGCOLOR=\"#00FF00\">mmm</FONT>x");
    const TRect green = InkBox(bmp_, RGB(0, 255, 0));
    EXPECT_EQ(1, green.Left);
    EXPECT_EQ(1 + PlainWidth("mmm"), green.Right);

    // Positions: the indent tag, right and centred paragraphs, the
    // paragraph indent.
    Render("<IND X=\"50\">x");
    EXPECT_GE(InkArea().Left, 51);
    EXPECT_LT(InkArea().Left, 51 + PlainWidth("x"));
    EXPECT_EQ(32767 + PlainWidth("x"), Render("<IND X=\"99999999999999\">x").width);
    Render("<P ALIGN=\"RIGHT\">mmm</P>");
    EXPECT_LE(InkArea().Right, 300);
    EXPECT_GE(InkArea().Left, 300 - PlainWidth("mmm"));
    Render("<P ALIGN=\"CENTER\">mmm</P>");
    EXPECT_NEAR(150, (InkArea().Left + InkArea().Right) / 2, 2);
    Render("<P INDENT=\"40\">m</P>");
    EXPECT_GE(InkArea().Left, 41);

    // A rule under its line; a list item's bullet and indent.
    Render("a<HR>");
    TRect rule = InkBox(bmp_, clBlack, 13, 20);
    EXPECT_EQ(13, rule.Top);
    EXPECT_EQ(1, rule.Left);
    EXPECT_EQ(300, rule.Right);
    EXPECT_EQ(1, rule.Height());
    Render("<UL><LI>m</UL>");
    ink = InkBox(bmp_, clBlack, 13, 26);
    EXPECT_LT(ink.Left, 13);  // the bullet before the item
    EXPECT_GT(ink.Right, 13); // the item 12 pixels in

    // Paragraph bands, body colour, highlight, error marking, shadow,
    // blinking, underline and strike-out.
    Render("<P BGCOLOR=\"clYellow\">a</P>b");
    EXPECT_EQ(TRect(1, 0, 300, 13), InkBox(bmp_, RGB(255, 255, 0)));
    Render("<P BGCOLOR=\"#FF0000\" BGCOLORTO=\"#0000FF\">a</P>");
    EXPECT_EQ(RGB(255, 0, 0), static_cast<COLORREF>(bmp_.GetCanvas()->GetPixel(1, 12)));
    EXPECT_EQ(RGB(0, 0, 255), static_cast<COLORREF>(bmp_.GetCanvas()->GetPixel(299, 12)));
    Render("<BODY BGCOLOR=\"#00FF00\">x");
    EXPECT_EQ(TRect(1, 0, 300, 100), InkBox(bmp_, RGB(0, 255, 0)));
    Render("<HI>mmm</HI>");
    EXPECT_EQ(1, InkBox(bmp_, static_cast<TColor>(ColorToRGB(clHighlight))).Left);
    EXPECT_GT(Ink(static_cast<TColor>(ColorToRGB(clHighlightText))), 10);
    Render("<E>mmm</E>");
    EXPECT_GT(Ink(clRed), 5);
    Render("mmm");
    EXPECT_EQ(0, Ink(clRed));
    Render("<SHAD>mmm</SHAD>");
    EXPECT_GT(Ink(clGray), 10);
    Call blink;
    blink.text = "<BLINK>mmm</BLINK>";
    blink.blinkOn = false;
    Render(blink);
    EXPECT_EQ(TRect(0, 0, 0, 0), InkArea());
    blink.blinkOn = true;
    Render(blink);
    EXPECT_GT(Ink(clBlack), 10);
    Render("<U>mmm</U>");
    const int underlined = Ink(clBlack);
    Render("mmm");
    EXPECT_GT(underlined, Ink(clBlack));
    Render("<S>mmm</S>");
    EXPECT_GT(Ink(clBlack), underlined - PlainWidth("mmm"));

    // Nesting costs nothing: ten thousand open tags lay out.
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep += "<B><UL><FONT SIZE=2>";
    }
    Call nested;
    nested.text = deep + "x";
    nested.measureOnly = true;
    EXPECT_EQ("x", Render(nested).plain);
}

TEST_F(HtmlText, Anchors) {
    const std::string two = "<A HREF=\"a1\">first</A><BR><A HREF=\"http://x.org/\">second</A>";
    Result r = Render(two);
    EXPECT_EQ(2, r.anchors);
    EXPECT_EQ("first\rsecond", r.plain);
    EXPECT_EQ(26, r.height);
    // Anchors in the anchor colour, underlined.
    EXPECT_GT(Ink(clBlue), 20);
    EXPECT_EQ(0, Ink(clBlack));
    EXPECT_EQ(1 + PlainWidth("first"), InkBox(bmp_, clBlue, 0, 13).Right);

    struct Hit {
        const char* name;
        int x, y;
        bool hit;
        const char* value;
        int number;
        TRect hover;
    };
    const TRect firstBox(1, 0, 1 + PlainWidth("first"), 13);
    const TRect secondBox(1, 13, 1 + PlainWidth("second"), 26);
    const Hit hits[] = {
        {"first anchor", 3, 5, true, "a1", 1, firstBox},
        {"second anchor", 3, 18, true, "http://x.org/", 2, secondBox},
        // The second anchor lies under the point's x too: only the line the
        // point is on counts.
        {"right of the first", 1 + PlainWidth("first") + 2, 5, false, "unchanged", -1, TRect()},
        {"beside both", 100, 5, false, "unchanged", -1, TRect()},
        {"on the line between", 3, 13, false, "unchanged", -1, TRect()},
        {"below the text", 3, 40, false, "unchanged", -1, TRect()},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(h.name);
        Call c;
        c.text = two;
        c.x = h.x;
        c.y = h.y;
        c.hitTestOnly = true;
        r = Render(c);
        EXPECT_EQ(h.hit, r.hit);
        EXPECT_EQ(h.value, r.anchorValue);
        EXPECT_EQ(h.number, r.under);
        if (h.hit) {
            EXPECT_EQ(h.hover, r.hover);
        }
        EXPECT_EQ(TRect(0, 0, 0, 0), InkArea()) << "hit-testing drew";
        // The same point while drawing answers the same.
        c.hitTestOnly = false;
        r = Render(c);
        EXPECT_EQ(h.hit, r.hit);
        EXPECT_EQ(h.number, r.under);
        // Measuring only never hits.
        c.measureOnly = true;
        r = Render(c);
        EXPECT_FALSE(r.hit);
        EXPECT_EQ(-1, r.under);
        EXPECT_EQ(2, r.anchors);
    }

    // An anchor over two lines: its hover rectangle is its part on the
    // line where it ends, from the line's left edge.
    Call wrapped;
    wrapped.width = 60;
    wrapped.text = "xx <A HREF=\"w\">aaaa bbbb</A>";
    wrapped.x = 3;
    wrapped.y = 18;
    r = Render(wrapped);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ("w", r.anchorValue);
    EXPECT_EQ(TRect(1, 13, 1 + PlainWidth("bbbb"), 26), r.hover);

    // Focus anchor 0: a focus rectangle around the first anchor, its value
    // given back.
    Call focus;
    focus.text = "<A HREF=\"one\">mmm</A> <A HREF=\"two\">mmm</A>";
    focus.focusAnchor = 0;
    r = Render(focus);
    EXPECT_EQ("one", r.focusValue);
    const TRect ring = InkArea();
    EXPECT_EQ(0, ring.Left);
    EXPECT_EQ(0, ring.Top);
    focus.focusAnchor = -1;
    r = Render(focus);
    EXPECT_EQ("", r.focusValue);
    EXPECT_EQ(1, InkArea().Left);

    // Hover style: only the hovered anchor is underlined; hover colours
    // paint it.
    Call hover;
    hover.text = "<A HREF=\"one\">mmm</A> <A HREF=\"two\">mmm</A>";
    hover.hoverStyle = true;
    hover.hoverAnchor = 2;
    Render(hover);
    const int mmm = PlainWidth("mmm");
    const TRect firstInk = InkBox(bmp_, clBlue, 0, 13);
    const int secondStart = 1 + mmm + PlainWidth(" ");
    int firstUnder = 0, secondUnder = 0;
    for (int x = 0; x < 300; ++x) {
        for (int y = 10; y < 13; ++y) {
            const bool blue = bmp_.GetCanvas()->GetPixel(x, y) == clBlue;
            (x < secondStart ? firstUnder : secondUnder) += blue ? 1 : 0;
        }
    }
    EXPECT_GT(secondUnder, firstUnder + mmm / 2) << "only the hovered anchor underlined";
    EXPECT_LE(firstInk.Left, 2) << "the first anchor keeps the anchor colour";
    hover.hoverColor = clYellow;
    hover.hoverTextColor = clRed;
    Render(hover);
    EXPECT_EQ(secondStart, InkBox(bmp_, clYellow).Left);
    EXPECT_GT(Ink(clRed), 10);
    EXPECT_GT(Ink(clBlue), 10);

    // Selected text keeps its colours.
    Call selected;
    selected.text = "<A HREF=\"x\">mmm</A><FONT COLOR=\"clRed\">mmm</FONT>";
    selected.selected = true;
    Render(selected);
    EXPECT_EQ(0, Ink(clBlue));
    EXPECT_EQ(0, Ink(clRed));
    EXPECT_GT(Ink(clBlack), 20);

    // Anchor values keep their case and decode their entities once.
    Call value;
    value.text = "<A HREF=\"Mixed&amp;Case\">mmm</A>";
    value.x = 3;
    value.y = 5;
    value.hitTestOnly = true;
    EXPECT_EQ("Mixed&Case", Render(value).anchorValue);
}

// Images drawn from the providers a test gives: pictures of a solid colour.
class SolidPicture : public THtmlPicture {
public:
    SolidPicture(TColor colour, int w, int h) : colour_(colour), w_(w), h_(h) {}
    bool GetEmpty() const override { return empty_; }
    int GetMaxWidth() const override { return w_; }
    int GetMaxHeight() const override { return h_; }
    int GetFrameCount() override { return -1; }
    int GetFrameLeft() const override { return 0; }
    int GetFrameTop() const override { return 0; }
    void SetStretch(bool stretch) override { stretch_ = stretch; }
    void Draw(TCanvas* canvas, const TRect& rect) override {
        ++draws;
        drawn = stretch_ ? rect : TRect(rect.Left, rect.Top, rect.Left + w_, rect.Top + h_);
        canvas->GetBrush()->SetColor(colour_);
        canvas->FillRect(drawn);
    }
    void SetAsynchronous(bool asynchronous) override { async = asynchronous; }
    void LoadFromURL(const AnsiString& address) override {
        loads.push_back(address.std_str());
        identifier = address.std_str();
        empty_ = address.std_str().rfind("RES://", 0) != 0;
    }

    int draws = 0;
    TRect drawn;
    bool async = true;
    std::vector<std::string> loads;
    std::string identifier;
    bool empty_ = false;

private:
    TColor colour_;
    int w_, h_;
    bool stretch_ = false;
};

class Pictures : public THtmlPictureContainer, public THtmlPictureCache {
public:
    THtmlPicture* FindPicture(const AnsiString& name) override {
        for (auto& [n, p] : named) {
            if (AnsiString(n).CompareIC(name) == 0) {
                return p.get();
            }
        }
        return nullptr;
    }
    THtmlPicture* AddPicture() override {
        added.push_back(std::make_unique<SolidPicture>(clLime, 10, 8));
        return added.back().get();
    }
    std::map<std::string, std::unique_ptr<SolidPicture>> named;
    std::vector<std::unique_ptr<SolidPicture>> added;
};

class PictureCache : public THtmlPictureCache {
public:
    THtmlPicture* FindPicture(const AnsiString& identifier) override {
        for (auto& p : added) {
            if (p->identifier == identifier.std_str()) {
                return p.get();
            }
        }
        return nullptr;
    }
    THtmlPicture* AddPicture() override {
        added.push_back(std::make_unique<SolidPicture>(clLime, 10, 8));
        return added.back().get();
    }
    std::vector<std::unique_ptr<SolidPicture>> added;
};

TEST_F(HtmlText, Images) {
    // Without an image list, a container or a cache, images take no room
    // and draw nothing.
    for (const char* text :
         {"<IMG SRC=\"logo\">", "<IMG SRC=\"http://x.org/a.gif\">", "<IMG SRC=\"RES://banner\">",
          "<IMG SRC=\"IDX:0\">", "<IMG SRC=\"SSYS:0\">", "<IMG SRC=\"LSYS:/tmp\">",
          "<IMG SRC=\"logo\" WIDTH=\"20\" HEIGHT=\"20\">", "<BODY BACKGROUND=\"logo\">",
          "<A HREF=\"x\"><IMG SRC=\"logo\" ALT=\"other\"></A>"}) {
        SCOPED_TRACE(text);
        Call c;
        c.text = text;
        c.x = 5;
        c.y = 5;
        const Result r = Render(c);
        EXPECT_EQ(0, r.width);
        EXPECT_EQ(13, r.height);
        EXPECT_FALSE(r.hit);
        EXPECT_EQ(TRect(0, 0, 0, 0), InkArea());
    }

    // An image list's image at x, on the line's top; one that does not fit
    // starts the next line.
    TImageList list(nullptr);
    list.SetWidth(16);
    list.SetHeight(16);
    TBitmap red;
    MakeBitmap(red, 16, 16);
    red.GetCanvas()->GetBrush()->SetColor(clRed);
    red.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
    list.Add(&red, nullptr);
    Call idx;
    idx.images = &list;
    idx.text = "<IMG SRC=\"IDX:0\">";
    Result r = Render(idx);
    EXPECT_EQ(16, r.width);
    EXPECT_EQ(16, r.height);
    EXPECT_EQ(TRect(1, 0, 17, 16), InkBox(bmp_, clRed));
    idx.text = "<IMG SRC=\"IDX:1\">";
    EXPECT_EQ(0, Render(idx).width);
    idx.width = 30;
    idx.text = "mm<IMG SRC=\"idx:0\">";
    r = Render(idx);
    EXPECT_EQ(13 + 16, r.height);
    EXPECT_EQ(TRect(1, 13, 17, 29), InkBox(bmp_, clRed));

    // Pictures by name from a container (ignoring case), sized by WIDTH and
    // HEIGHT when both are given, the ALT picture over a hovered anchor.
    Pictures pictures;
    pictures.named["Logo"] = std::make_unique<SolidPicture>(clRed, 12, 20);
    pictures.named["Over"] = std::make_unique<SolidPicture>(clBlue, 12, 20);
    Call named;
    named.container = &pictures;
    named.text = "<IMG SRC=\"LOGO\">x";
    r = Render(named);
    EXPECT_EQ(12 + PlainWidth("x"), r.width);
    EXPECT_EQ(20, r.height);
    EXPECT_EQ(TRect(1, 0, 13, 20), InkBox(bmp_, clRed));
    named.text = "<IMG SRC=\"logo\" WIDTH=\"30\" HEIGHT=\"5\">";
    r = Render(named);
    EXPECT_EQ(30, r.width);
    EXPECT_EQ(13, r.height);
    EXPECT_EQ(TRect(1, 0, 31, 5), InkBox(bmp_, clRed));
    named.text = "<IMG SRC=\"logo\" WIDTH=\"999999999999\" HEIGHT=\"5\">";
    EXPECT_EQ(32767, Render(named).width);
    // Text beside a tall image sits on the line's bottom, or 7 pixels up
    // (line 20 less the text's 13) with ALIGN="TOP".
    named.text = "<IMG SRC=\"logo\">mmm";
    Render(named);
    const TRect bottomText = InkBox(bmp_, clBlack);
    EXPECT_EQ(20 - 3, bottomText.Bottom); // "m" stands on the baseline, 3 above the bottom
    named.text = "<IMG SRC=\"logo\" ALIGN=\"TOP\">mmm";
    Render(named);
    EXPECT_EQ(bottomText.Top - 7, InkBox(bmp_, clBlack).Top);
    named.text = "<IMG SRC=\"logo\" ALIGN=\"MIDDLE\">mmm";
    Render(named);
    EXPECT_EQ(bottomText.Top - 3, InkBox(bmp_, clBlack).Top);
    named.text = "<A HREF=\"pic\"><IMG SRC=\"logo\" ALT=\"over\"></A>";
    named.x = 5;
    named.y = 5;
    r = Render(named);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ("pic", r.anchorValue);
    EXPECT_EQ(1, r.under);
    EXPECT_EQ(0, Ink(clRed));
    EXPECT_EQ(TRect(1, 0, 13, 20), InkBox(bmp_, clBlue));
    named.x = 40;
    r = Render(named);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(TRect(1, 0, 13, 20), InkBox(bmp_, clRed));

    // Pictures by address from a cache: added once with background loading
    // off, then found by the address.
    PictureCache cache;
    Call address;
    address.cache = &cache;
    address.text =
        "<IMG SRC=\"RES://banner\"><IMG SRC=\"RES://banner\"><IMG SRC=\"http://x/y.gif\">";
    r = Render(address);
    ASSERT_EQ(2u, cache.added.size());
    EXPECT_FALSE(cache.added[0]->async);
    EXPECT_EQ(std::vector<std::string>{"RES://banner"}, cache.added[0]->loads);
    EXPECT_EQ(20, r.width) << "the remote picture stays empty and takes no room";
    EXPECT_EQ(TRect(1, 0, 21, 8), InkBox(bmp_, clLime));
    Render(address);
    EXPECT_EQ(2u, cache.added.size());

    // A body background tiles its picture over the whole area.
    Call body;
    body.container = &pictures;
    body.text = "<BODY BACKGROUND=\"logo\">";
    Render(body);
    EXPECT_EQ(TRect(1, 0, 300, 100), InkBox(bmp_, clRed));
    EXPECT_EQ(299 * 100, Ink(clRed));

    // Decoded pictures of the picture container: an animation takes the
    // room of its logical screen and draws its selected frame once, at the
    // frame's offsets.
    TVelaPictureContainer real(nullptr);
    TPictureItem* anim = real.GetItems()->Add();
    anim->Name = "Anim";
    const std::string gif = gifwriter::MakeGif(
        40, 30, {{0, 0, 40, 30, 20, 1}, {5, 5, 10, 10, 30, 2}, {20, 10, 8, 6, 10, 3}});
    TMemoryStream gifBytes;
    gifBytes.WriteBuffer(gif.data(), static_cast<int>(gif.size()));
    anim->GetPicture()->LoadFromStream(&gifBytes);
    anim->GetPicture()->SetFrame(2);
    Call decoded;
    decoded.container = &real;
    decoded.text = "<IMG SRC=\"anim\">x";
    r = Render(decoded);
    EXPECT_EQ(40 + PlainWidth("x"), r.width);
    EXPECT_EQ(30, r.height);
    EXPECT_EQ(TRect(6, 5, 16, 15), InkBox(bmp_, clLime));
    EXPECT_EQ(100, Ink(clLime));
    EXPECT_EQ(0, Ink(clRed));
    anim->GetPicture()->SetFrame(1);
    Render(decoded);
    EXPECT_EQ(TRect(1, 0, 41, 30), InkBox(bmp_, clRed));
    EXPECT_EQ(0, Ink(clLime));
}

TEST_F(HtmlText, Highlight) {
    struct Strip {
        const char* name;
        const char* text;
        const char* visible;
    };
    const Strip strips[] = {
        {"tags removed", "<B>a</B>b", "ab"},
        {"no tags", "plain", "plain"},
        {"a tag without end ends the text", "ab<B c", "ab"},
        {"a closing angle alone is text", "a>b", "a>b"},
        {"only tags", "<a><b>", ""},
    };
    for (const Strip& s : strips) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.visible, StripFormattingTags(s.text).std_str());
    }

    struct Insert {
        const char* name;
        const char* text;
        const char* pattern;
        bool matchCase;
        const char* result;
    };
    const Insert inserts[] = {
        {"match across a tag", "a<B>bc</B>", "bc", false, "a<hi><B>bc</hi></B>"},
        {"case ignored", "ABC", "b", false, "A<hi>B</hi>C"},
        {"case kept", "ABC", "b", true, "ABC"},
        {"every occurrence", "abab", "ab", true, "<hi>ab</hi><hi>ab</hi>"},
        {"adjacent single characters", "aaa", "a", true, "<hi>a</hi><hi>a</hi><hi>a</hi>"},
        {"match at the start before a tag", "<B>ab</B>", "a", true, "<hi><B>a</hi>b</B>"},
        {"match at the end", "x<B>ab</B>", "b", true, "x<B>a<hi>b</hi></B>"},
        {"no match", "abc", "z", true, "abc"},
        {"empty pattern", "abc", "", true, "abc"},
        {"text after an open tag is not searched", "ab<xab", "ab", true, "<hi>ab</hi><xab"},
    };
    for (const Insert& i : inserts) {
        SCOPED_TRACE(i.name);
        const AnsiString out = InsertHighlightTags(i.text, i.pattern, "hi", i.matchCase);
        EXPECT_EQ(i.result, out.std_str());
        EXPECT_EQ(std::string(i.text), RemoveHighlightTags(out, "hi").std_str());
    }

    EXPECT_EQ("a<e>b", RemoveHighlightTags("<HI>a</hi><e>b", "hi").std_str());
    EXPECT_EQ("", RemoveHighlightTags("<h<hi>i></</hi>hi>", "hi").std_str());
    EXPECT_EQ("x", RemoveHighlightTags("<e>x</E>", "e").std_str());

    // Long texts stay linear: a thousand matches in one text.
    std::string many;
    for (int i = 0; i < 1000; ++i) {
        many += "<B>ab</B>";
    }
    const AnsiString marked = InsertHighlightTags(many, "ab", "hi", true);
    EXPECT_EQ(many.size() + 1000 * 9, marked.size());
    EXPECT_EQ(many, RemoveHighlightTags(marked, "hi").std_str());

    // Highlighted text draws in the highlight colours.
    Render(InsertHighlightTags("some text", "text", "hi", false).std_str());
    EXPECT_EQ(1 + PlainWidth("some "),
              InkBox(bmp_, static_cast<TColor>(ColorToRGB(clHighlight))).Left);
}

TEST_F(HtmlText, StatusVariant) {
    struct Row {
        const char* name;
        std::string text;
        std::string plain;
        int height;
    };
    const Row rows[] = {
        {"ampersand entity is one ampersand", "A&amp;B", "A&B", 13},
        {"angle entities per run", "&lt;B&gt;", "<B>", 13},
        {"quote entity", "&quot;", "\"", 13},
        {"no other entities", "&nbsp;&copy;", "&nbsp;&copy;", 13},
        {"line breaks stay as they are", "a\r\nb", "a\r\nb", 13},
        {"list opens no line", "a<UL>b", "ab", 13},
        {"closing list item ends no line", "<LI>a</LI>b", "ab", 13},
        {"every H tag is a rule", "a<HI>b", "ab", 26},
        {"line break tag", "a<BR>b", "a\rb", 26},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Call c;
        c.text = row.text;
        c.status = true;
        const Result r = Render(c);
        EXPECT_EQ(row.plain, r.plain);
        EXPECT_EQ(row.height, r.height);
    }

    // Ampersands draw as they are: no prefix characters.
    Call amp;
    amp.status = true;
    amp.text = "a&b";
    EXPECT_EQ(PlainWidth("a&b"), Render(amp).width);
    EXPECT_EQ(PlainWidth("ab"), Render("a&b").width);

    // Anchors take the HREF value.
    Call anchor;
    anchor.status = true;
    anchor.text = "<a title=\"t\" href=\"home\">home</a> <a href=\"mailto:a@b.org\">mail</a>";
    anchor.x = 6;
    anchor.y = 6;
    anchor.hitTestOnly = true;
    Result r = Render(anchor);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ("home", r.anchorValue);
    EXPECT_EQ(1, r.under);
    EXPECT_EQ(2, r.anchors);
    anchor.x = 1 + PlainWidth("home ") + 3;
    r = Render(anchor);
    EXPECT_EQ("mailto:a@b.org", r.anchorValue);
    EXPECT_EQ(2, r.under);

    // Tags written with more letters: the full variant takes them by their
    // first letters, the status bar only written in full.
    Call strike;
    strike.text = "<Sx>mmm";
    Render(strike);
    const int struck = Ink(clBlack);
    strike.status = true;
    Render(strike);
    EXPECT_GT(struck, Ink(clBlack));
    strike.text = "<S>mmm";
    Render(strike);
    EXPECT_EQ(struck, Ink(clBlack));
    strike.text = "<SUB>x</SUB>";
    EXPECT_EQ(16, Render(strike).height);
    strike.text = "<SUBSCRIPT>x</SUBSCRIPT>";
    EXPECT_EQ(13, Render(strike).height);
    strike.status = false;
    EXPECT_EQ(16, Render(strike).height);

    // Error marking does not exist here.
    Call error;
    error.status = true;
    error.text = "<E>mmm</E>";
    Render(error);
    EXPECT_EQ(0, Ink(clRed));

    // Bitmaps by resource and by file; a device is no file.
    Call res;
    res.status = true;
    res.text = "<IMG SRC=\"res://NO_SUCH_BITMAP\">";
    EXPECT_EQ(0, Render(res).width);
    TBitmap file;
    MakeBitmap(file, 6, 4);
    file.GetCanvas()->GetBrush()->SetColor(clRed);
    file.GetCanvas()->FillRect(TRect(0, 0, 6, 4));
    const std::string path = "/tmp/qv_html_status_" + std::to_string(getpid()) + ".bmp";
    file.SaveToFile(AnsiString(path));
    res.text = "<img src=\"file://" + path + "\">";
    r = Render(res);
    EXPECT_EQ(6, r.width);
    EXPECT_EQ(TRect(1, 0, 7, 4), InkBox(bmp_, clRed));
    res.text = "<img src=\"file://" + path + "\" width=\"12\" height=\"8\">";
    EXPECT_EQ(TRect(1, 0, 13, 8), (Render(res), InkBox(bmp_, clRed)));
    res.text = "<body background=\"file://" + path + "\">";
    Render(res);
    EXPECT_EQ(299 * 100, Ink(clRed));
    std::remove(path.c_str());
    res.text = "<img src=\"file:///dev/zero\">";
    EXPECT_EQ(0, Render(res).width);
}

TEST(HtmlColors, Names) {
    struct Row {
        const char* name;
        TColor colour;
    };
    const Row rows[] = {
        {"clred", static_cast<TColor>(RGB(255, 0, 0))},
        {"clgreen", static_cast<TColor>(RGB(0, 128, 0))},
        {"clmaroon", static_cast<TColor>(RGB(128, 0, 0))},
        {"clblack", 0},
        {"clbackground", static_cast<TColor>(0x80000001u)},
        {"clhighlight", static_cast<TColor>(0x8000000Du)},
        {"clinfobk", static_cast<TColor>(0x80000018u)},
        {"clRed", 0}, // names are given lower-cased
        {"clnothing", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.colour, HtmlColorFromName(row.name));
    }
}

} // namespace
