// Bitmaps: pixel formats, resizing, copying between canvases, files.

#include "tests/support/CommonTest.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void DrawSample(TBitmap& bmp) {
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    canvas->Rectangle(2, 2, 14, 9);
    canvas->GetPen()->SetColor(clBlue);
    canvas->MoveTo(0, 11);
    canvas->LineTo(20, 0);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetFont()->SetHeight(10);
    canvas->TextOut(1, 1, "A1");
}

} // namespace

TEST(Bitmap, PixelFormatsReportTheirBitsPerPixel) {
    const struct {
        TPixelFormat format;
        int bits;
    } cases[] = {{pfDevice, 32}, {pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},
                 {pf15bit, 16},  {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
    for (const auto& c : cases) {
        TBitmap bmp;
        MakeBitmap(bmp, 3, 2, c.format);
        EXPECT_EQ(bmp.GetPixelFormat(), c.format);
        EXPECT_EQ(GetDeviceCaps(bmp.GetCanvas()->GetHandle(), BITSPIXEL), c.bits)
            << "format " << c.format;
        EXPECT_EQ(GetDeviceCaps(bmp.GetCanvas()->GetHandle(), PLANES), 1);
        EXPECT_EQ(bmp.GetCanvas()->GetPixel(2, 1), clWhite);
        // Black and white survive every format.
        bmp.GetCanvas()->SetPixel(0, 0, clBlack);
        EXPECT_EQ(bmp.GetCanvas()->GetPixel(0, 0), clBlack);
    }
}

TEST(Bitmap, MonochromeBitmapDrawsEveryColourBlackOrWhite) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 3, pf1bit);
    EXPECT_TRUE(bmp.GetMonochrome());
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetPen()->SetColor(clRed);
    canvas->MoveTo(0, 0);
    canvas->LineTo(4, 0);
    canvas->GetPen()->SetColor(clYellow);
    canvas->MoveTo(0, 1);
    canvas->LineTo(4, 1);
    const auto rows = Picture(bmp, {{clBlack, '#'}, {clWhite, '.'}});
    EXPECT_EQ(rows, (std::vector<std::string>{"####..", "......", "......"}));
}

TEST(Bitmap, EightBitBitmapKeepsThePureColours) {
    TBitmap bmp;
    MakeBitmap(bmp, 8, 1, pf8bit);
    const TColor colours[] = {clBlack, clWhite, clRed, clLime, clBlue, clYellow, clMaroon, clGray};
    for (int i = 0; i < 8; ++i) {
        bmp.GetCanvas()->SetPixel(i, 0, colours[i]);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bmp.GetCanvas()->GetPixel(i, 0), colours[i]) << i;
    }
}

TEST(Bitmap, ResizingKeepsPixelsAndAddsWhite) {
    TBitmap bmp;
    MakeBitmap(bmp, 4, 4, pf32bit);
    bmp.GetCanvas()->SetPixel(1, 1, clRed);
    bmp.SetSize(8, 6);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 1), clRed);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(7, 5), clWhite);
    EXPECT_EQ(CountOf(bmp, clWhite), 47);
    bmp.SetWidth(2);
    EXPECT_EQ(bmp.GetWidth(), 2);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 1), clRed);
    bmp.SetSize(0, 0);
    EXPECT_TRUE(bmp.GetEmpty());
}

TEST(Bitmap, FormatChangeMapsToTheNearestColour) {
    TBitmap bmp;
    MakeBitmap(bmp, 3, 1, pf32bit);
    bmp.GetCanvas()->SetPixel(0, 0, clRed);
    bmp.GetCanvas()->SetPixel(1, 0, clSilver);
    bmp.SetMonochrome(true);
    EXPECT_EQ(bmp.GetPixelFormat(), pf1bit);
    EXPECT_EQ(Picture(bmp, {{clBlack, '#'}, {clWhite, '.'}})[0], "#..");
    bmp.SetPixelFormat(pf24bit);
    EXPECT_EQ(Picture(bmp, {{clBlack, '#'}, {clWhite, '.'}})[0], "#..");
}

TEST(Bitmap, DrawAndStretchDrawCopyPixels) {
    TBitmap src;
    MakeBitmap(src, 2, 2);
    src.GetCanvas()->SetPixel(0, 0, clRed);
    src.GetCanvas()->SetPixel(1, 0, clLime);
    src.GetCanvas()->SetPixel(0, 1, clBlue);
    src.GetCanvas()->SetPixel(1, 1, clBlack);
    const std::map<TColor, char> legend = {
        {clRed, 'r'}, {clLime, 'g'}, {clBlue, 'b'}, {clBlack, '#'}, {clWhite, '.'}};

    TBitmap dst;
    MakeBitmap(dst, 5, 4, pf32bit);
    dst.GetCanvas()->Draw(1, 1, &src);
    EXPECT_EQ(Picture(dst, legend), (std::vector<std::string>{".....", ".rg..", ".b#..", "....."}));

    TBitmap big;
    MakeBitmap(big, 5, 4);
    big.GetCanvas()->StretchDraw(TRect(0, 0, 4, 4), &src);
    EXPECT_EQ(Picture(big, legend), (std::vector<std::string>{"rrgg.", "rrgg.", "bb##.", "bb##."}));

    TBitmap part;
    MakeBitmap(part, 3, 2);
    part.GetCanvas()->CopyRect(TRect(1, 0, 2, 2), src.GetCanvas(), TRect(1, 0, 2, 2));
    EXPECT_EQ(Picture(part, legend), (std::vector<std::string>{".g.", ".#."}));
}

TEST(Bitmap, MonochromeAndColourConvertAtTheBackgroundColour) {
    // Colour to monochrome: the source's background colour becomes white.
    TBitmap colour;
    MakeBitmap(colour, 3, 1);
    colour.GetCanvas()->SetPixel(0, 0, clRed);
    colour.GetCanvas()->SetPixel(1, 0, clLime);
    TBitmap mono;
    MakeBitmap(mono, 3, 1, pf1bit);
    const HDC from = colour.GetCanvas()->GetHandle();
    SetBkColor(from, RGB(0, 255, 0));
    BitBlt(mono.GetCanvas()->GetHandle(), 0, 0, 3, 1, from, 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(mono, {{clBlack, '#'}, {clWhite, '.'}})[0], "#.#");

    // Monochrome to colour: black takes the text colour, white the background.
    TBitmap target;
    MakeBitmap(target, 3, 1);
    const HDC to = target.GetCanvas()->GetHandle();
    SetTextColor(to, RGB(255, 0, 0));
    SetBkColor(to, RGB(0, 0, 255));
    BitBlt(to, 0, 0, 3, 1, mono.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(target, {{clRed, 'r'}, {clBlue, 'b'}})[0], "rbr");

    // Drawn as a picture, a monochrome bitmap stays black and white.
    TBitmap shown;
    MakeBitmap(shown, 3, 1);
    shown.GetCanvas()->GetFont()->SetColor(clRed);
    shown.GetCanvas()->Draw(0, 0, &mono);
    EXPECT_EQ(Picture(shown, {{clBlack, '#'}, {clWhite, '.'}})[0], "#.#");
}

TEST(Bitmap, PngRoundTripKeepsPixelsAndFormat) {
    const qvtest::TempFolder dir;
    for (TPixelFormat format : {pf1bit, pf8bit, pf24bit, pf32bit}) {
        TBitmap bmp;
        MakeBitmap(bmp, 21, 12, format);
        DrawSample(bmp);
        const std::string path = dir.File("round.png");
        bmp.SavePNG(path.c_str());
        TBitmap back;
        back.LoadFromFile(path.c_str());
        EXPECT_EQ(back.GetPixelFormat(), format) << "format " << format;
        EXPECT_EQ(back.GetWidth(), 21);
        EXPECT_EQ(back.GetHeight(), 12);
        EXPECT_EQ(Snapshot(back), Snapshot(bmp)) << "format " << format;
    }
}

TEST(Bitmap, BmpRoundTrip) {
    const qvtest::TempFolder dir;
    for (TPixelFormat format : {pf1bit, pf24bit}) {
        TBitmap bmp;
        MakeBitmap(bmp, 21, 12, format);
        DrawSample(bmp);
        const std::string path = dir.File("round.bmp");
        bmp.SaveToFile(path.c_str());
        EXPECT_EQ(qvtest::ReadFile(path).substr(0, 2), "BM");
        TBitmap back;
        back.LoadFromFile(path.c_str());
        EXPECT_EQ(back.GetPixelFormat(), format);
        EXPECT_EQ(Snapshot(back), Snapshot(bmp)) << "format " << format;
    }
}

TEST(Bitmap, FileErrorsAreReported) {
    const qvtest::TempFolder dir;
    const std::string text = dir.File("not_an_image.png");
    ASSERT_TRUE(qvtest::WriteFile(text, "this is not an image"));
    TBitmap bmp;
    MakeBitmap(bmp, 3, 3);
    EXPECT_THROW(bmp.LoadFromFile(text.c_str()), EInvalidGraphic);
    EXPECT_EQ(bmp.GetWidth(), 3);
    EXPECT_THROW(bmp.LoadFromFile(dir.File("missing.png").c_str()), EFOpenError);
    EXPECT_THROW(bmp.SavePNG(dir.File("no/such/dir/x.png").c_str()), EFCreateError);
    TBitmap empty;
    const std::string none = dir.File("empty.png");
    EXPECT_THROW(empty.SavePNG(none.c_str()), EInvalidGraphicOperation);
    EXPECT_FALSE(qvtest::PathExists(none));
}
