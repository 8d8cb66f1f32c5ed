// Text placement by the top-left of its cell, fonts by cell height, rotation.

#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every pixel inside rect is one of the allowed colours; every pixel outside
// it is white.
void ExpectOnlyInside(TBitmap& bmp, const TRect& rect, std::initializer_list<TColor> allowed) {
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            const TColor c = bmp.GetCanvas()->GetPixel(x, y);
            if (rect.Contains(TPoint(x, y))) {
                // Blended edge colours would fail here too, so text has to be drawn without
                // smoothing.
                EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), c) != allowed.end())
                    << x << "," << y << " is " << std::hex << c;
            } else {
                EXPECT_EQ(c, clWhite) << x << "," << y;
            }
        }
    }
}

// The sign of height matters: positive sets the cell height, negative the character height. Black
// is fixed so that the tests can find glyph pixels by exact colour.
void UseFont(TCanvas* canvas, const char* name, int height) {
    canvas->GetFont()->SetName(name);
    canvas->GetFont()->SetHeight(height);
    canvas->GetFont()->SetColor(clBlack);
}

} // namespace

TEST(Text, SolidBrushFillsTheCellWhoseTopLeftIsThePoint) {
    TBitmap bmp;
    MakeBitmap(bmp, 60, 30);
    TCanvas* canvas = bmp.GetCanvas();
    UseFont(canvas, "Arial", 16);
    canvas->GetBrush()->SetColor(clYellow);
    canvas->TextOut(5, 4, "HH");
    const TSize extent = canvas->TextExtent("HH");
    EXPECT_EQ(extent.cy, 16);
    EXPECT_GT(extent.cx, 10);
    // The cell is built from the measured extent, so drawing and measuring have to agree to the
    // pixel.
    const TRect cell(5, 4, 5 + extent.cx, 4 + extent.cy);
    ExpectOnlyInside(bmp, cell, {clYellow, clBlack});
    // The yellow has to reach all four edges of the cell, which the colour check above does not
    // prove.
    EXPECT_EQ(InkBox(bmp, clYellow), cell);
    // A cell filled with plain yellow would pass the checks so far; this one proves that glyphs
    // were drawn.
    EXPECT_GT(CountOf(bmp, clBlack), 20);
    // The pen moves right by the text's width and stays at the top of the cell.
    EXPECT_EQ(canvas->GetPenPos(), TPoint(5 + extent.cx, 4));
}

TEST(Text, ClearBrushLeavesTheCellAndDrawsTheSameGlyphs) {
    TBitmap solid;
    MakeBitmap(solid, 60, 30);
    UseFont(solid.GetCanvas(), "Arial", 16);
    solid.GetCanvas()->GetBrush()->SetColor(clYellow);
    solid.GetCanvas()->TextOut(5, 4, "HH");

    TBitmap clear;
    MakeBitmap(clear, 60, 30);
    UseFont(clear.GetCanvas(), "Arial", 16);
    clear.GetCanvas()->GetBrush()->SetStyle(bsClear);
    clear.GetCanvas()->TextOut(5, 4, "HH");

    const TSize extent = clear.GetCanvas()->TextExtent("HH");
    // White is allowed inside the cell here, because a clear brush lets the bitmap's background
    // show through.
    ExpectOnlyInside(clear, TRect(5, 4, 5 + extent.cx, 4 + extent.cy), {clWhite, clBlack});
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Only black or not black is compared, as the backgrounds differ by design.
            EXPECT_EQ(clear.GetCanvas()->GetPixel(x, y) == clBlack,
                      solid.GetCanvas()->GetPixel(x, y) == clBlack)
                << x << "," << y;
        }
    }
}

TEST(Text, TextRectClipsToItsRectangle) {
    TBitmap bmp;
    MakeBitmap(bmp, 60, 30);
    TCanvas* canvas = bmp.GetCanvas();
    UseFont(canvas, "Arial", 16);
    canvas->GetBrush()->SetColor(clYellow);
    // The text starts at 12,8, which leaves 8 pixels up to the right edge, far too few for five
    // Ws. Its 16 pixel cell ends at y 24, above the bottom edge at 25, so the cut is on the right.
    const TRect rect(10, 5, 20, 25);
    canvas->TextRect(rect, 12, 8, "WWWWW");
    ExpectOnlyInside(bmp, rect, {clYellow, clBlack});
    // The brush fills the whole rectangle, including the strips to the left of and above the text.
    EXPECT_EQ(InkBox(bmp, clYellow), rect);
    EXPECT_GT(CountOf(bmp, clBlack), 0);
}

TEST(Text, PositiveHeightIsTheCellNegativeTheCharacterHeight) {
    TBitmap bmp;
    // The tests that only measure need a canvas but no room to draw, so a tiny bitmap will do.
    MakeBitmap(bmp, 4, 4);
    TCanvas* canvas = bmp.GetCanvas();
    for (int cell : {8, 10, 16, 19, 40}) {
        UseFont(canvas, "Arial", cell);
        EXPECT_EQ(canvas->TextHeight("Xg"), cell);
    }
    // Character height 16: the cell adds the internal leading on top.
    UseFont(canvas, "Arial", -16);
    TEXTMETRICA tm;
    // An ASSERT, because tm holds no values if the call fails.
    ASSERT_TRUE(GetTextMetricsA(canvas->GetHandle(), &tm));
    EXPECT_EQ(tm.tmHeight, canvas->TextHeight("X"));
    // The cell is the 16 asked for plus the internal leading, so taking the leading off gives 16
    // again.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    // Wider text, wider extent; an empty text has no width but a height.
    EXPECT_LT(canvas->TextWidth("X"), canvas->TextWidth("XXXX"));
    EXPECT_EQ(canvas->TextExtent(""), TSize(0, tm.tmHeight));
}

TEST(Text, SizeInPointsFollowsPixelsPerInch) {
    TBitmap bmp;
    MakeBitmap(bmp, 4, 4);
    TFont* font = bmp.GetCanvas()->GetFont();
    EXPECT_EQ(font->GetPixelsPerInch(), 96);
    EXPECT_EQ(GetDeviceCaps(bmp.GetCanvas()->GetHandle(), LOGPIXELSY), 96);
    font->SetSize(12);
    // 12 points at 96 pixels per inch are 12 * 96 / 72 = 16 pixels, negative because a size in
    // points means the character height.
    EXPECT_EQ(font->GetHeight(), -16);
    font->SetHeight(-11);
    // Back again, 11 * 72 / 96 = 8.25, which becomes 8.
    EXPECT_EQ(font->GetSize(), 8);
}

TEST(Text, ArialResolvesToLiberationSans) {
    TBitmap arial;
    MakeBitmap(arial, 80, 24);
    UseFont(arial.GetCanvas(), "Arial", 18);
    char face[LF_FACESIZE];
    // The result is the number of characters copied; 0 means failure and would leave face unset.
    ASSERT_GT(GetTextFaceA(arial.GetCanvas()->GetHandle(), sizeof(face), face), 0);
    EXPECT_STREQ(face, "Liberation Sans");
    arial.GetCanvas()->TextOut(1, 1, "Graph 1.5");

    TBitmap liberation;
    MakeBitmap(liberation, 80, 24);
    UseFont(liberation.GetCanvas(), "Liberation Sans", 18);
    liberation.GetCanvas()->TextOut(1, 1, "Graph 1.5");
    EXPECT_EQ(Snapshot(arial), Snapshot(liberation));
    // Two blank bitmaps would also be equal, so some ink is required.
    EXPECT_GT(CountOf(arial, clBlack), 30);
}

TEST(Text, RotatedTextReadsUpwardsFromItsPoint) {
    TBitmap bmp;
    MakeBitmap(bmp, 40, 60);
    TCanvas* canvas = bmp.GetCanvas();
    UseFont(canvas, "Arial", 16);
    // Measured before turning, as the reference for both the extent and the cell below.
    const TSize flat = canvas->TextExtent("HHH");
    // Orientation counts tenths of a degree counterclockwise, so 900 is a quarter turn.
    canvas->GetFont()->SetOrientation(900);
    // The extent is measured along the text, as if it were not turned.
    EXPECT_EQ(canvas->TextExtent("HHH"), flat);
    canvas->GetBrush()->SetColor(clYellow);
    canvas->TextOut(10, 50, "HHH");
    // Width and height change places: the run climbs from y 50 by the flat width, and the cell's
    // height extends to the right from x 10.
    const TRect cell(10, 50 - flat.cx, 10 + flat.cy, 50);
    ExpectOnlyInside(bmp, cell, {clYellow, clBlack});
    EXPECT_EQ(InkBox(bmp, clYellow), cell);
    // Glyphs stand upright along the run: taller than wide.
    const TRect ink = InkBox(bmp, clBlack);
    // The box spans all three letters, so its height is the length of the run and its width the
    // height of a letter.
    EXPECT_GT(ink.Height(), ink.Width());
}

TEST(Text, FontFromAHandleKeepsItsWeightAndOrientation) {
    // Height 16, escapement and orientation 900, and weight 800 are the values read back below.
    HFONT handle = CreateFontA(16, 0, 900, 900, 800, 0, 0, 0, 1, 6, 0, 2, 0x21, "Arial");
    ASSERT_NE(handle, nullptr);
    TFont font;
    font.SetHandle(handle);
    EXPECT_EQ(font.GetHandle(), handle);
    EXPECT_EQ(font.GetHeight(), 16);
    EXPECT_EQ(font.GetOrientation(), 900);
    // Any weight this heavy counts as bold, although 800 is more than FW_BOLD's 700.
    EXPECT_TRUE(font.GetStyle().Contains(fsBold));
    EXPECT_EQ(font.GetName(), "Arial");

    TBitmap bmp;
    MakeBitmap(bmp, 4, 4);
    bmp.GetCanvas()->SetFont(&font);
    LOGFONTA lf;
    ASSERT_EQ(GetObjectA(bmp.GetCanvas()->GetFont()->GetHandle(), sizeof(lf), &lf),
              static_cast<int>(sizeof(lf)));
    // The style set only knows bold or not bold, so the exact 800 must travel with the font when
    // the canvas takes it over; rebuilt from the style it would be 700.
    EXPECT_EQ(lf.lfWeight, 800);
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfEscapement, 900);
    // Dropping bold goes back to the normal weight.
    font.SetStyle(TFontStyles());
    // The handle is asked for again, since the one from before describes the bold font.
    ASSERT_EQ(GetObjectA(font.GetHandle(), sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
}

TEST(Text, Windows1252AndUtf8TextMeasureAlike) {
    TBitmap bmp;
    MakeBitmap(bmp, 4, 4);
    TCanvas* canvas = bmp.GetCanvas();
    UseFont(canvas, "Arial", 16);
    // The byte B0 is the degree sign in Windows-1252 but is not valid UTF-8 by itself.
    const int degree1252 = canvas->TextWidth("90\xB0");
    EXPECT_GT(degree1252, canvas->TextWidth("90"));
    // C2 B0 is the same sign in UTF-8. Taken as Windows-1252 it would be two characters and
    // measure wider.
    EXPECT_EQ(degree1252, canvas->TextWidth("90\xC2\xB0"));
}

// Font objects of one description share what the toolkit made of it, so a
// description that differs in anything the glyphs depend on must draw its
// own glyphs, whichever was drawn first; one equal to an earlier description
// draws the same pixels.
TEST(Text, FontsDifferingInAnyAttributeDrawTheirOwnGlyphs) {
    struct Case {
        const char* name;
        int height;
        int weight;
        BYTE italic;
        BYTE underline;
        BYTE strikeOut;
        BYTE pitch;
        const char* face;
    };
    const Case base{"base", -16, FW_NORMAL, 0, 0, 0, VARIABLE_PITCH, "No Such Face"};
    // Each variant differs from base in one attribute only, so a failure names the attribute that
    // was overlooked.
    const Case variants[] = {
        {"taller", -17, FW_NORMAL, 0, 0, 0, VARIABLE_PITCH, "No Such Face"},
        {"bold", -16, FW_BOLD, 0, 0, 0, VARIABLE_PITCH, "No Such Face"},
        {"italic", -16, FW_NORMAL, 1, 0, 0, VARIABLE_PITCH, "No Such Face"},
        {"underlined", -16, FW_NORMAL, 0, 1, 0, VARIABLE_PITCH, "No Such Face"},
        {"struck out", -16, FW_NORMAL, 0, 0, 1, VARIABLE_PITCH, "No Such Face"},
        {"fixed pitch of an unknown face", -16, FW_NORMAL, 0, 0, 0, FIXED_PITCH, "No Such Face"},
        {"another face", -16, FW_NORMAL, 0, 0, 0, VARIABLE_PITCH, "Times New Roman"},
    };
    // Bitmap and font are new on each call, so whatever two drawings share must live outside these
    // objects.
    auto draw = [](const Case& c) {
        TBitmap bmp;
        MakeBitmap(bmp, 60, 30);
        TFont font;
        font.SetHandle(CreateFontA(c.height, 0, 0, 0, c.weight, c.italic, c.underline, c.strikeOut,
                                   0, 0, 0, 0, c.pitch, c.face));
        font.SetColor(clBlack);
        bmp.GetCanvas()->SetFont(&font);
        // With no cell fill the snapshot holds only glyphs on the blank bitmap, and a difference
        // must come from the font.
        bmp.GetCanvas()->GetBrush()->SetStyle(bsClear);
        bmp.GetCanvas()->TextOut(4, 4, "Agil");
        return Snapshot(bmp);
    };
    const std::vector<TColor> first = draw(base);
    // A blank base would make the comparisons below say nothing about glyphs.
    ASSERT_NE(std::count(first.begin(), first.end(), clBlack), 0);
    for (const Case& c : variants) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(draw(c), first);
        // Base is drawn again after each variant, to show that the variant did not replace what
        // base uses.
        EXPECT_EQ(draw(base), first);
    }
}
