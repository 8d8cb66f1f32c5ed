// Formatted text: measuring, wrapping, prefixes, ellipses, alignment and
// clipping, that a measured rectangle is filled the same way when drawn,
// and that a drawing lays out only what it shows.

#include "platform/gui/LayerTest.h"
#include "platform/rtl/WideString.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A white bitmap whose canvas has a black Arial font of the height and a
// clear brush; the context is ready for the layer's calls.
class TextCanvas {
public:
    // The font and brush are set before the handle is taken, so the metrics in tm and the raw
    // calls of the tests use this font. A negative height asks GDI for a character height, without
    // internal leading. The 200 x 80 default is relied on elsewhere: the pixel loop of the prefix
    // test and the line counts made from 80 / lh must change with it.
    explicit TextCanvas(int width = 200, int height = 80, int fontHeight = -13) {
        MakeBitmap(bmp, width, height);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetFont()->SetName("Arial");
        canvas->GetFont()->SetHeight(fontHeight);
        canvas->GetFont()->SetColor(clBlack);
        canvas->GetBrush()->SetStyle(bsClear);
        dc = canvas->GetHandle();
        GetTextMetricsA(dc, &tm);
    }
    // The extent call knows nothing of prefixes, tabs or line breaks: an ampersand counts as a
    // character like any other. That makes it a yardstick independent of DrawText, to be given the
    // text as it should appear.
    int Width(const char* text) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        return size.cx;
    }
    // The rectangle DT_CALCRECT gives from (10, 5) with the width.
    RECT Measure(const char* text, UINT flags, int width = 0) {
        // The rectangle starts with no height and away from the origin, so a result that forgot to
        // add Top or Left would show in the checks.
        RECT r{10, 5, 10 + width, 5};
        const int h = DrawTextA(dc, text, -1, &r, flags | DT_CALCRECT);
        EXPECT_EQ(h, r.Bottom - r.Top) << text;
        return r;
    }
    // The rectangle comes by value because DrawText takes a pointer to one it may write to; the
    // caller's box can be used again for the next drawing.
    int Draw(const char* text, RECT r, UINT flags) { return DrawTextA(dc, text, -1, &r, flags); }

    TBitmap bmp;
    HDC dc = nullptr;
    TEXTMETRICA tm{};
};

// The text as shown, read back through DT_MODIFYSTRING.
std::string Shown(TextCanvas& c, const char* text, int width, UINT flags) {
    char buffer[128] = {};
    // DT_MODIFYSTRING may write a few characters more than the text had, so at most 120 of the 128
    // bytes are filled. The zeroed rest also ends the string, which strncpy does not do for a text
    // it cuts.
    std::strncpy(buffer, text, sizeof buffer - 8);
    RECT r{0, 0, width, 100};
    // With DT_CALCRECT nothing is painted, so this may be called on a canvas whose pixels are
    // compared afterwards.
    DrawTextA(c.dc, buffer, -1, &r, flags | DT_MODIFYSTRING | DT_CALCRECT);
    return buffer;
}

} // namespace

// Each case gives a text and a starting width and states the number of lines and the width that
// must come back. The expected widths are measured from the text as it would be shown, so "&File"
// is compared with "File".
TEST(DrawText, MeasuresLinesAndWidths) {
    TextCanvas c;
    const int lh = c.tm.tmHeight;
    // Exactly the width of two words: "aaa bbb" must still fit with no pixel to spare, and the
    // space before "ccc" must not count towards the line.
    const int twoWords = c.Width("aaa bbb");
    struct Case {
        const char* name;
        const char* text;
        UINT flags;
        int width; // of the rectangle given
        int lines;
        int expectWidth;
    };
    // In the long word case the given width holds only "b". The twelve letters widen the
    // rectangle, and "b c" then fits on one line, which makes two; keeping the old width would put
    // "c" on a third. In the tab case "b" starts at the stop and not after "a", so the width of
    // "a" does not enter the sum.
    const Case cases[] = {
        {"three words at two words' width wrap once", "aaa bbb ccc", DT_WORDBREAK, twoWords, 2,
         twoWords},
        {"doubled ampersand measures as one", "A&&B", DT_SINGLELINE, 0, 1, c.Width("A&B")},
        {"prefix is not measured", "&File", DT_SINGLELINE, 0, 1, c.Width("File")},
        {"last ampersand stays", "AB&", DT_SINGLELINE, 0, 1, c.Width("AB&")},
        {"no prefix keeps every ampersand", "A&&B", DT_SINGLELINE | DT_NOPREFIX, 0, 1,
         c.Width("A&&B")},
        {"empty text is one line", "", 0, 0, 1, 0},
        {"empty single line is one line", "", DT_SINGLELINE, 0, 1, 0},
        {"line breaks of every kind", "a\r\nbb\nc\rd", 0, 0, 4, c.Width("bb")},
        {"a break ending the text adds no line", "a\r\n", 0, 0, 1, c.Width("a")},
        {"an empty line between breaks counts", "a\n\nb", 0, 0, 3, c.Width("a")},
        {"single line ignores breaks", "a\r\nb", DT_SINGLELINE, 0, 1, c.Width("ab")},
        {"without word break lines stay whole", "aaa bbb ccc", 0, 10, 1, c.Width("aaa bbb ccc")},
        {"a long word widens the rectangle and the rest is laid out again", "aaaaaaaaaaaa b c",
         DT_WORDBREAK, c.Width("b"), 2, c.Width("aaaaaaaaaaaa")},
        {"tabs expand to eight average widths", "a\tb", DT_EXPANDTABS | DT_SINGLELINE, 0, 1,
         8 * c.tm.tmAveCharWidth + c.Width("b")},
    };
    for (const Case& k : cases) {
        // Measure itself checks that the returned height agrees with the rectangle, so the checks
        // below need to look at the rectangle only.
        const RECT r = c.Measure(k.text, k.flags, k.width);
        EXPECT_EQ(r.Bottom - r.Top, k.lines * lh) << k.name;
        EXPECT_EQ(r.Right - r.Left, k.expectWidth) << k.name;
        EXPECT_EQ(r.Left, 10) << k.name;
        EXPECT_EQ(r.Top, 5) << k.name;
    }
}

TEST(DrawText, TabStopsComeFromTheFlagsOrTheParameters) {
    TextCanvas c;
    // The second field is the tab length in average character widths; the margins are zero, so
    // they add nothing to the width checked below.
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 3, 0, 0, 0};
    RECT m{0, 0, 0, 0};
    DrawTextExA(c.dc, "a\tb", -1, &m, DT_CALCRECT | DT_EXPANDTABS | DT_TABSTOP, &params);
    // The stop is counted from the start of the line: "b" begins at three average widths, whatever
    // room "a" took before it.
    EXPECT_EQ(m.Right, 3 * c.tm.tmAveCharWidth + c.Width("b"));
    // In the flags the count takes bits 8-15, which then mean nothing else.
    TextCanvas byFlags;
    // 3 << 8 is 0x300, the very bits of DT_NOCLIP and DT_EXTERNALLEADING. With DT_TABSTOP set they
    // must be read as the count 3 only.
    byFlags.Draw("a\tb", RECT{0, 0, 100, 20}, DT_EXPANDTABS | DT_TABSTOP | (3u << 8));
    TextCanvas byParams;
    RECT r{0, 0, 100, 20};
    DrawTextExA(byParams.dc, "a\tb", -1, &r, DT_EXPANDTABS | DT_TABSTOP, &params);
    EXPECT_EQ(Snapshot(byFlags.bmp), Snapshot(byParams.bmp));
    // Equal pictures alone would also pass if neither form expanded the tab; ink beyond the third
    // average width shows that "b" was moved to the stop.
    EXPECT_GE(InkBox(byFlags.bmp, clBlack).Right, 3 * c.tm.tmAveCharWidth + 1);
}

// The same fifteen letters are measured twice at the width of five. Without DT_EDITCONTROL the
// word stays whole on one line and the rectangle grows; with it the word is cut and the width is
// kept.
TEST(DrawText, WordsBreakInsideOnlyForAnEditControl) {
    TextCanvas c;
    const int narrow = c.Width("abcde");
    const RECT plain = c.Measure("abcdefghijklmno", DT_WORDBREAK, narrow);
    EXPECT_EQ(plain.Bottom - plain.Top, c.tm.tmHeight);
    const RECT edit = c.Measure("abcdefghijklmno", DT_WORDBREAK | DT_EDITCONTROL, narrow);
    // At least three, since the letters differ in width and a line need not hold exactly five.
    EXPECT_GE(edit.Bottom - edit.Top, 3 * c.tm.tmHeight);
    EXPECT_LE(edit.Right - edit.Left, narrow);
}

TEST(DrawText, ExternalLeadingAndMarginsEnterTheMeasure) {
    TextCanvas c;
    RECT r{0, 0, 0, 0};
    // The external leading is added once for each line, the last one included, so two lines give
    // it twice.
    EXPECT_EQ(DrawTextA(c.dc, "a\nb", -1, &r, DT_CALCRECT | DT_EXTERNALLEADING),
              2 * (c.tm.tmHeight + c.tm.tmExternalLeading));
    // The left margin is 3 and the right one 4. They are different so that the sum below cannot
    // come from counting one of them twice, and they are added as pixels, not as character widths.
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 3, 4, 0};
    RECT m{0, 0, 0, 0};
    DrawTextExA(c.dc, "word", -1, &m, DT_CALCRECT | DT_SINGLELINE, &params);
    EXPECT_EQ(m.Right, 3 + c.Width("word") + 4);
    // The length drawn is written back into the structure: the four characters of "word".
    EXPECT_EQ(params.uiLengthDrawn, 4u);
    // The first field must hold the exact size of the structure. One byte more and the call is
    // refused with 0, as it is below for a missing rectangle or context.
    DRAWTEXTPARAMS bad{sizeof(DRAWTEXTPARAMS) + 1, 0, 0, 0, 0};
    EXPECT_EQ(DrawTextExA(c.dc, "word", -1, &m, DT_CALCRECT, &bad), 0);
    EXPECT_EQ(DrawTextA(c.dc, "word", -1, nullptr, DT_CALCRECT), 0);
    EXPECT_EQ(DrawTextA(nullptr, "word", -1, &m, DT_CALCRECT), 0);
}

// The shortened text is read back through DT_MODIFYSTRING and checked for what it keeps, what it
// drops and that it fits. The measured rectangle must then have the width of that shortened text.
TEST(DrawText, EllipsesShortenWhatDoesNotFit) {
    TextCanvas c;
    const std::string end = Shown(c, "A rather long caption", 30, DT_SINGLELINE | DT_END_ELLIPSIS);
    // One letter and three dots are the least that makes sense here. The test stops if there is
    // less, because the substr below would be given a position that wrapped below zero.
    ASSERT_GE(end.size(), 4u);
    EXPECT_EQ(end.substr(end.size() - 3), "...");
    EXPECT_EQ(end.front(), 'A');
    EXPECT_LE(c.Width(end.c_str()), 30);
    RECT measured{0, 0, 30, 0};
    DrawTextA(c.dc, "A rather long caption", -1, &measured,
              DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    // The rectangle shrinks to the shortened text and does not stay at the 30 pixels given.
    EXPECT_EQ(measured.Right, c.Width(end.c_str()));
    // A text that fits is left alone.
    EXPECT_EQ(Shown(c, "Hi", 30, DT_SINGLELINE | DT_END_ELLIPSIS), "Hi");

    // A path is shortened in the middle: the last part with its slash, the eleven characters of
    // "/run-17.dat", survives along with the beginning. DT_NOPREFIX makes the text be taken
    // literally.
    const std::string path = Shown(c, "/home/user/projects/antenna/2026/run-17.dat", 150,
                                   DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX);
    EXPECT_NE(path.find("..."), std::string::npos) << path;
    EXPECT_EQ(path.substr(0, 2), "/h") << path;
    EXPECT_EQ(path.substr(path.size() - 11), "/run-17.dat") << path;
    EXPECT_LE(c.Width(path.c_str()), 150);

    // The wide form writes back too.
    char16_t wide[64] = u"A rather long caption";
    // The same text, width and flags as the first call of this test, so the 8-bit result serves as
    // the expected one.
    RECT w{0, 0, 30, 0};
    DrawTextW(c.dc, wide, -1, &w, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
    EXPECT_EQ(WideString(wide).ToAnsi(), AnsiString(end.c_str()));

    // A text of two lines is not written back, though its rectangle shows
    // one of them.
    char two[64] = "A rather long caption\nsecond";
    // This call really draws, without DT_CALCRECT, into a place one line high. The first line is
    // too long for 30 pixels and gets an ellipsis on the bitmap, but the buffer must keep its text
    // and its line break.
    RECT oneLine{0, 0, 30, c.tm.tmHeight};
    DrawTextA(c.dc, two, -1, &oneLine, DT_END_ELLIPSIS | DT_MODIFYSTRING);
    EXPECT_STREQ(two, "A rather long caption\nsecond");
}

TEST(DrawText, PrefixesDrawAsTheirTextWithAnUnderline) {
    const RECT box{2, 2, 150, 30};
    TextCanvas doubled;
    doubled.Draw("A&&B", box, DT_SINGLELINE);
    TextCanvas literal;
    literal.Draw("A&B", box, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(Snapshot(doubled.bmp), Snapshot(literal.bmp));
    // Two blank bitmaps would compare equal too, so this makes sure that text was drawn at all.
    EXPECT_GT(CountOf(literal.bmp, clBlack), 10);

    TextCanvas prefixed;
    prefixed.Draw("&File", box, DT_SINGLELINE);
    TextCanvas bare;
    bare.Draw("File", box, DT_SINGLELINE | DT_NOPREFIX);
    TextCanvas hidden;
    hidden.Draw("&File", box, DT_SINGLELINE | DT_HIDEPREFIX);
    // DT_HIDEPREFIX takes the ampersand out but draws no line, so the picture equals that of the
    // plain word.
    EXPECT_EQ(Snapshot(hidden.bmp), Snapshot(bare.bmp));
    // The only difference is a line under the "F", below the baseline.
    const int fWidth = bare.Width("F");
    // The ascent reaches from the top of the line to the baseline, so this is the first row below
    // it. The underline has to lie from this row to the bottom of the line.
    const int underline = box.Top + bare.tm.tmAscent;
    int changed = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            const TColor a = prefixed.bmp.GetCanvas()->GetPixel(x, y);
            const TColor b = bare.bmp.GetCanvas()->GetPixel(x, y);
            // A pixel that differs must be black in the prefixed drawing and stand under the first
            // letter. A letter that had shifted would differ in other places and fail these
            // bounds.
            if (a != b) {
                ++changed;
                EXPECT_EQ(a, clBlack) << x << "," << y;
                EXPECT_GE(x, box.Left);
                EXPECT_LT(x, box.Left + fWidth);
                EXPECT_GT(y, underline - 1);
                EXPECT_LT(y, box.Top + bare.tm.tmHeight);
            }
        }
    }
    // Without a differing pixel the loop would have checked nothing, and a missing underline would
    // pass.
    EXPECT_GT(changed, 0);
}

// The left-aligned drawing is the reference. The others are compared by how far their ink moved
// from it, which cancels the blank columns and rows around the glyphs that the text width and
// height include.
TEST(DrawText, AlignmentPlacesTheText) {
    const RECT box{20, 10, 180, 70};
    TextCanvas left;
    const int w = left.Width("Wide");
    left.Draw("Wide", box, DT_SINGLELINE);
    const TRect l = InkBox(left.bmp, clBlack);
    EXPECT_GE(l.Left, box.Left);
    // One pixel is allowed beyond the measured width for ink that hangs over.
    EXPECT_LE(l.Right, box.Left + w + 1);
    EXPECT_LT(l.Top, box.Top + left.tm.tmHeight);

    TextCanvas right;
    right.Draw("Wide", box, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    const TRect r = InkBox(right.bmp, clBlack);
    // The box is 160 wide and 60 high, so the text moves right by 160 - w and down by 60 less the
    // height of a line.
    EXPECT_EQ(r.Left - l.Left, box.Right - box.Left - w);
    EXPECT_EQ(r.Top - l.Top, box.Bottom - box.Top - right.tm.tmHeight);

    TextCanvas centre;
    const int offset = centre.Draw("Wide", box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const TRect m = InkBox(centre.bmp, clBlack);
    EXPECT_EQ(m.Left - l.Left, (box.Right - box.Left - w) / 2);
    const int down = (box.Bottom - box.Top - centre.tm.tmHeight) / 2;
    EXPECT_EQ(m.Top - l.Top, down);
    EXPECT_EQ(offset, down + centre.tm.tmHeight);
}

TEST(DrawText, ClipsToTheRectangleUnlessToldNot) {
    // 20 pixels wide and 8 high, too small for the text in both directions, so that each edge has
    // something to cut.
    const RECT small{10, 10, 30, 18};
    TextCanvas clipped;
    clipped.Draw("Clipped text", small, DT_SINGLELINE);
    const TRect ink = InkBox(clipped.bmp, clBlack);
    EXPECT_GE(ink.Left, small.Left);
    EXPECT_GE(ink.Top, small.Top);
    EXPECT_LE(ink.Right, small.Right);
    EXPECT_LE(ink.Bottom, small.Bottom);
    // Some ink must be left: clipping cuts the text, it does not drop it.
    EXPECT_GT(CountOf(clipped.bmp, clBlack), 0);
    TextCanvas free;
    free.Draw("Clipped text", small, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(InkBox(free.bmp, clBlack).Right, small.Right);
    TextCanvas empty;
    // Left and right are the same, so the rectangle has no columns and nothing may appear,
    // although it is 20 pixels high.
    empty.Draw("Clipped text", RECT{10, 10, 10, 30}, DT_SINGLELINE);
    EXPECT_EQ(CountOf(empty.bmp, clBlack), 0);
}

// A measured rectangle must be large enough for its own text: drawn into it with and without
// clipping, the pictures are the same. It must also be stable, so that measuring from its width
// gives the same rectangle again.
TEST(DrawText, AMeasuredRectangleDrawsTheSameLinesUnclipped) {
    struct Case {
        const char* name;
        const char* text;
        UINT flags;
        int width;
    };
    // The long word case is the delicate one: the rectangle grows from 20 to the width of the
    // word, and "aa bb cc" has to be wrapped for the grown width when measured, or the drawing
    // would break lines elsewhere than the measure did.
    const Case cases[] = {
        {"wrapped words", "aaa bbb ccc ddd eee", DT_WORDBREAK, 60},
        {"wrapped and centred", "one two three four five", DT_WORDBREAK | DT_CENTER, 70},
        {"a long word widening", "aa bb cc supercalifragilistic", DT_WORDBREAK, 20},
        {"edit control breaks", "abcdefghijklmnopqrstuvwxyz", DT_WORDBREAK | DT_EDITCONTROL, 50},
        {"end ellipsis", "A caption too long for its place", DT_SINGLELINE | DT_END_ELLIPSIS, 60},
        {"single line centred", "Centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 0},
        {"lines and tabs", "a\tb\nc\td", DT_EXPANDTABS, 0},
        {"prefixes", "&Open && close", DT_WORDBREAK, 40},
    };
    for (const Case& k : cases) {
        TextCanvas probe;
        RECT r{12, 6, 12 + k.width, 6};
        // The call replaces r by the measured rectangle, which both drawings below then use.
        DrawTextA(probe.dc, k.text, -1, &r, k.flags | DT_CALCRECT);
        TextCanvas clipped;
        DrawTextA(clipped.dc, k.text, -1, &r, k.flags);
        TextCanvas unclipped;
        DrawTextA(unclipped.dc, k.text, -1, &r, k.flags | DT_NOCLIP);
        // An empty drawing would satisfy the comparison below.
        EXPECT_GT(CountOf(clipped.bmp, clBlack), 0) << k.name;
        EXPECT_EQ(Snapshot(clipped.bmp), Snapshot(unclipped.bmp)) << k.name;
        // Measuring the measured rectangle again gives it back.
        RECT again{r.Left, r.Top, r.Right, r.Top};
        DrawTextA(probe.dc, k.text, -1, &again, k.flags | DT_CALCRECT);
        EXPECT_EQ(again.Right, r.Right) << k.name;
        EXPECT_EQ(again.Bottom, r.Bottom) << k.name;
    }
}

TEST(DrawText, AOneLineTextDrawsWhereTextOutPutsIt) {
    // A text of one line, with or without DT_SINGLELINE and with an ellipsis
    // allowed, lands on the pixels TextOut gives it at the place its
    // alignment says; a text wider than its place is shortened first, one
    // exactly as wide is not.
    struct Case {
        const char* name;
        const char* text;
        UINT flags;
        int slack; // the rectangle's width less the text's
    };
    const Case cases[] = {
        {"right, ellipsis, several lines allowed", "12.345", DT_RIGHT | DT_END_ELLIPSIS, 40},
        {"right, exactly as wide", "12.345", DT_RIGHT | DT_END_ELLIPSIS | DT_NOPREFIX, 0},
        {"centred on one line", "1,000.5", DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 31},
        {"left, an ampersand taken as it is", "R & D", DT_NOPREFIX | DT_PATH_ELLIPSIS, 10},
        {"left, no ellipsis, narrower than the text", "Overflowing", 0, -20},
        {"right, one pixel too narrow", "12.345", DT_RIGHT | DT_END_ELLIPSIS, -1},
        {"left, far too narrow", "A rather long caption", DT_END_ELLIPSIS, -60},
        {"right, words may break, room to spare", "12 345",
         DT_RIGHT | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS, 25},
        {"right, words may break, one pixel to spare", "12 345",
         DT_RIGHT | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS, 1},
        {"words may break, exactly as wide", "12 345", DT_WORDBREAK | DT_NOPREFIX, 0},
    };
    for (const Case& k : cases) {
        TextCanvas drawn;
        // The width is made from the text's own, so slack 0 is an exact fit and -1 the smallest
        // overflow in whatever font is found. The ampersand case sets DT_NOPREFIX, since Width
        // counts the ampersand.
        const int width = drawn.Width(k.text) + k.slack;
        // Eight pixels more than a line, so that the bottom edge never cuts the text and only the
        // sides matter.
        const RECT box{30, 10, 30 + width, 10 + drawn.tm.tmHeight + 8};
        drawn.Draw(k.text, box, k.flags);
        // What a text too wide for its place shows with an ellipsis.
        const bool ellipsis = (k.flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
        // Shown repeats the layout on the same canvas, but only measures, so the drawing to be
        // compared is not touched.
        const std::string shown = ellipsis ? Shown(drawn, k.text, width, k.flags) : k.text;
        // The text must change exactly when an ellipsis is allowed and there is too little room:
        // not at slack 0, and not for "Overflowing", which is cut by the clip alone.
        EXPECT_EQ(shown != k.text, ellipsis && k.slack < 0) << k.name << ": " << shown;

        TextCanvas expected;
        // The width of the text as shown, not of the one given: a shortened text is aligned by
        // what is left of it.
        const int w = expected.Width(shown.c_str());
        int x = box.Left;
        if (k.flags & DT_RIGHT) {
            x = box.Right - w;
        } else if (k.flags & DT_CENTER) {
            // The halving rounds down: with 31 pixels to spare the text starts 15 from the left
            // edge.
            x = box.Left + (width - w) / 2;
        }
        // TextOut does not clip: the rectangle's clip is the only
        // difference where the text overflows.
        HRGN clip = CreateRectRgn(box.Left, box.Top, box.Right, box.Bottom);
        SelectClipRgn(expected.dc, clip);
        // SelectClipRgn works on a copy of the region, so it can be deleted before the text is
        // drawn.
        DeleteObject(clip);
        TextOutA(expected.dc, x, box.Top, shown.c_str(), static_cast<int>(shown.size()));
        SelectClipRgn(expected.dc, nullptr);
        EXPECT_GT(CountOf(expected.bmp, clBlack), 10) << k.name;
        EXPECT_EQ(Snapshot(drawn.bmp), Snapshot(expected.bmp)) << k.name;

        // Measured, the text is one line of its shown width.
        const RECT m = drawn.Measure(k.text, k.flags, width);
        EXPECT_EQ(m.Bottom - m.Top, drawn.tm.tmHeight) << k.name;
        // The given width is not kept: a text with room to spare narrows the rectangle to itself,
        // and "Overflowing", with no ellipsis allowed, widens it to its full width.
        EXPECT_EQ(m.Right - m.Left, w) << k.name;
    }
}

TEST(DrawText, AnEditControlLeavesOutAPartlyVisibleLine) {
    const RECT box{5, 5, 190, 5};
    TextCanvas all;
    RECT tall = box;
    // Two and a half lines high, so the third line is cut through the middle.
    tall.Bottom = box.Top + 2 * all.tm.tmHeight + all.tm.tmHeight / 2;
    all.Draw("one\ntwo\nthree", tall, 0);
    TextCanvas edit;
    edit.Draw("one\ntwo\nthree", tall, DT_EDITCONTROL);
    // The plain drawing shows the upper part of "three" below the second line; with DT_EDITCONTROL
    // that line is left out whole and the ink ends with the second.
    EXPECT_GT(InkBox(all.bmp, clBlack).Bottom, box.Top + 2 * all.tm.tmHeight);
    EXPECT_LE(InkBox(edit.bmp, clBlack).Bottom, box.Top + 2 * edit.tm.tmHeight);
}

TEST(DrawText, WideAndEightBitTextDrawAlike) {
    const RECT box{4, 4, 120, 60};
    TextCanvas narrow;
    narrow.Draw("&Wide text\nsecond line", box, DT_WORDBREAK);
    TextCanvas wide;
    RECT r = box;
    DrawTextW(wide.dc, u"&Wide text\nsecond line", -1, &r, DT_WORDBREAK);
    EXPECT_EQ(Snapshot(wide.bmp), Snapshot(narrow.bmp));
    // Characters beyond Windows-1252 are measured and drawn.
    RECT m{0, 0, 0, 0};
    // A Greek letter, an arrow and a Chinese character. Their width depends on the glyphs at hand,
    // so it only has to be above zero, while the height stays that of the canvas's font.
    EXPECT_EQ(DrawTextW(wide.dc, u"\u03a9\u2192\u4e2d", -1, &m, DT_CALCRECT | DT_SINGLELINE),
              wide.tm.tmHeight);
    EXPECT_GT(m.Right, 0);
}

namespace {

// "line 0\nline 1\n..." up to the count.
std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The last line ends in a break too. As a break at the end adds no line, the text has
        // exactly count lines.
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// "word0 word1 ..." up to the count.
std::string NumberedWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The space goes before each word but the first, so the text does not end in one.
        text += (i > 0 ? " word" : "word") + std::to_string(i);
    }
    return text;
}

// The alphabet repeated to the length.
std::string Letters(size_t length) {
    std::string text;
    while (text.size() < length) {
        // The letter follows from its position: 100,000 letters end in "d" (99999 % 26 = 3), while
        // 100 end in "v" (99 % 26 = 21). The right-aligned case below therefore takes its short
        // text from the end of the long one.
        text += static_cast<char>('a' + text.size() % 26);
    }
    return text;
}

} // namespace

TEST(DrawText, ADrawingLaysOutOnlyWhatItShows) {
    // Each text is far longer than what its rectangle (or, unclipped, the
    // bitmap) shows; it is drawn as a short text holding all that shows
    // is, and lays out a few lines of a few units.
    const int lh = TextCanvas().tm.tmHeight;
    const std::string lines = NumberedLines(3000);
    const std::string words = NumberedWords(3000);
    const std::string letters = Letters(100000);
    struct Case {
        const char* name;
        std::string text;
        std::string shown; // a short text that draws the same pixels
        UINT flags;
        RECT rect;
        int mostLines;
        int mostUnits;
    };
    const Case cases[] = {
        {"thousands of lines, three and a half seen", lines, NumberedLines(6), 0,
         RECT{10, 5, 150, 5 + 3 * lh + lh / 2}, 6, 60},
        {"thousands of lines, the rectangle far above the bitmap", lines, NumberedLines(1010), 0,
         RECT{10, 30 - 1000 * lh, 150, 60}, 10, 100},
        {"thousands of lines unclipped, as many as the bitmap holds", lines,
         NumberedLines(80 / lh + 3), DT_NOCLIP, RECT{10, 5, 150, 20}, 80 / lh + 4, 100},
        {"a wrapped paragraph of thousands of words", words, NumberedWords(40), DT_WORDBREAK,
         RECT{10, 5, 80, 5 + 3 * lh}, 6, 60},
        {"a line of 100,000 letters", letters, letters.substr(0, 100), DT_SINGLELINE,
         RECT{10, 5, 110, 5 + lh}, 1, 100},
        {"a line of 100,000 letters to the right", letters, letters.substr(letters.size() - 100),
         DT_SINGLELINE | DT_RIGHT, RECT{10, 5, 110, 5 + lh}, 1, 100},
        {"a line of 100,000 letters with an ellipsis", letters, letters.substr(0, 100),
         DT_SINGLELINE | DT_END_ELLIPSIS, RECT{10, 5, 110, 5 + lh}, 1, 100},
        {"thousands of lines of 100,000 letters each with ellipses",
         letters + "\n" + letters + "\n" + lines,
         letters.substr(0, 100) + "\n" + letters.substr(0, 100), DT_END_ELLIPSIS,
         RECT{10, 5, 110, 5 + 2 * lh}, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCanvas drawn;
        // The counts run on from test to test, so only the difference around this one drawing is
        // used. The expected picture is drawn after the second reading and does not enter it.
        const TextLayoutCounts before = LayerTest::TextLaidOut();
        drawn.Draw(c.text.c_str(), c.rect, c.flags);
        const TextLayoutCounts after = LayerTest::TextLaidOut();
        EXPECT_LE(after.lines - before.lines, static_cast<uint64_t>(c.mostLines));
        EXPECT_LE(after.units - before.units, static_cast<uint64_t>(c.mostUnits));
        TextCanvas expected;
        expected.Draw(c.shown.c_str(), c.rect, c.flags);
        EXPECT_GT(CountOf(expected.bmp, clBlack), 20);
        EXPECT_EQ(Snapshot(drawn.bmp), Snapshot(expected.bmp));
    }
}

TEST(DrawText, MeasuringCountsEveryLineAndBuildsNone) {
    TextCanvas c;
    const int lh = c.tm.tmHeight;
    const std::string lines = NumberedLines(3000);
    int widest = 0;
    for (int i = 0; i < 3000; ++i) {
        // Found with the extent call on each line alone, so the expected width does not rest on
        // the measure under test.
        widest = std::max(widest, c.Width(("line " + std::to_string(i)).c_str()));
    }
    const TextLayoutCounts before = LayerTest::TextLaidOut();
    const RECT m = c.Measure(lines.c_str(), 0);
    EXPECT_EQ(m.Bottom - m.Top, 3000 * lh);
    EXPECT_EQ(m.Right - m.Left, widest);
    const RECT wrapped = c.Measure(NumberedWords(3000).c_str(), DT_WORDBREAK, 60);
    // More than 1000 lines for 3000 words: at 60 pixels fewer than three words fit on a line on
    // average.
    EXPECT_GT(wrapped.Bottom - wrapped.Top, 1000 * lh);
    EXPECT_LE(wrapped.Right - wrapped.Left, 60);
    const RECT shortened = c.Measure(Letters(100000).c_str(), DT_SINGLELINE | DT_END_ELLIPSIS, 60);
    EXPECT_EQ(shortened.Bottom - shortened.Top, lh);
    EXPECT_LE(shortened.Right - shortened.Left, 60);
    const RECT path = c.Measure("/home/user/projects/antenna/2026/run-17.dat",
                                DT_SINGLELINE | DT_PATH_ELLIPSIS, 150);
    EXPECT_EQ(path.Bottom - path.Top, lh);
    EXPECT_LE(path.Right - path.Left, 150);
    // None of the measurements since the first reading, wrapped, shortened or plain, may have
    // raised the count of lines laid out. The drawings below would raise it, so this check has to
    // come before them.
    EXPECT_EQ(LayerTest::TextLaidOut().lines, before.lines);
    // A drawing tells the height of the lines the rectangle reaches; one
    // that may go beyond it tells the whole text's.
    EXPECT_EQ(c.Draw(lines.c_str(), RECT{10, 5, 150, 5 + 2 * lh + 1}, 0), 3 * lh);
    EXPECT_EQ(c.Draw(lines.c_str(), RECT{10, 5, 150, 5 + 2 * lh + 1}, DT_NOCLIP), 3000 * lh);
}
