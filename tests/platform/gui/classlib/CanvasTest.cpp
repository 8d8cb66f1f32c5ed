// The device-context model: canvases sharing one context, clipping, pen
// modes, dash styles and the canvas's own objects.

#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

TEST(Canvas, TwoCanvasesOnOneContextShareThePosition) {
    TBitmap bmp;
    MakeBitmap(bmp, 10, 4);
    TCanvas* own = bmp.GetCanvas();
    TControlCanvas other;
    other.SetHandle(own->GetHandle());
    other.GetPen()->SetColor(clRed);

    own->MoveTo(1, 1);
    other.LineTo(5, 1); // starts where the other canvas moved to
    own->LineTo(8, 1);  // goes on from there in its own black pen
    EXPECT_EQ(Picture(bmp, {{clBlack, '#'}, {clRed, 'R'}, {clWhite, '.'}})[1], ".RRRR###..");
    EXPECT_EQ(other.GetPenPos(), TPoint(8, 1));
    other.SetHandle(nullptr);
    own->LineTo(8, 3);
    EXPECT_EQ(own->GetPixel(8, 2), clBlack);
}

TEST(Canvas, TwoCanvasesOnOneContextShareTheClipRegion) {
    TBitmap bmp;
    MakeBitmap(bmp, 8, 8);
    TControlCanvas other;
    other.SetHandle(bmp.GetCanvas()->GetHandle());
    HRGN clip = CreateRectRgn(2, 2, 5, 6);
    SelectClipRgn(other.GetHandle(), clip);
    DeleteObject(clip);
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 8, 8));
    EXPECT_EQ(InkBox(bmp, clRed), TRect(2, 2, 5, 6));
    EXPECT_EQ(CountOf(bmp, clRed), 12);
    EXPECT_EQ(bmp.GetCanvas()->GetClipRect(), TRect(2, 2, 5, 6));
}

TEST(Canvas, EachCanvasSelectsItsOwnObjectsBeforeDrawing) {
    TBitmap bmp;
    MakeBitmap(bmp, 8, 6);
    TCanvas* own = bmp.GetCanvas();
    const HDC dc = own->GetHandle();
    TControlCanvas other;
    other.SetHandle(dc);
    other.GetPen()->SetColor(clBlue);
    other.GetBrush()->SetColor(clYellow);
    other.Rectangle(0, 0, 3, 3);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), other.GetPen()->GetHandle());
    // A refreshed canvas puts stock objects in place of its own.
    other.Refresh();
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(HOLLOW_BRUSH));
    // The bitmap's canvas draws with its own black pen and white brush.
    own->Rectangle(4, 0, 8, 4);
    EXPECT_EQ(own->GetPixel(1, 1), clYellow);
    EXPECT_EQ(own->GetPixel(0, 0), clBlue);
    EXPECT_EQ(own->GetPixel(4, 0), clBlack);
    EXPECT_EQ(own->GetPixel(5, 1), clWhite);
    // And the other canvas selects its blue pen again.
    other.MoveTo(0, 5);
    other.LineTo(3, 5);
    EXPECT_EQ(own->GetPixel(2, 5), clBlue);
}

TEST(Canvas, ClipRegionsExcludePixels) {
    TBitmap bmp;
    MakeBitmap(bmp, 14, 10);
    HDC dc = bmp.GetCanvas()->GetHandle();
    HRGN ellipse = CreateEllipticRgn(1, 1, 12, 9);
    ASSERT_NE(ellipse, nullptr);
    SelectClipRgn(dc, ellipse);
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 14, 10));
    int inside = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 14; ++x) {
            const bool in = PtInRegion(ellipse, x, y) != FALSE;
            inside += in ? 1 : 0;
            EXPECT_EQ(bmp.GetCanvas()->GetPixel(x, y), in ? clRed : -1) << x << "," << y;
        }
    }
    EXPECT_GT(inside, 50);

    // The elliptic region holds exactly the pixels Ellipse draws with a
    // one-pixel pen.
    SelectClipRgn(dc, nullptr);
    TBitmap drawn;
    MakeBitmap(drawn, 14, 10);
    drawn.GetCanvas()->GetBrush()->SetColor(clBlack);
    drawn.GetCanvas()->Ellipse(1, 1, 12, 9);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 14; ++x) {
            EXPECT_EQ(drawn.GetCanvas()->GetPixel(x, y) == clBlack,
                      PtInRegion(ellipse, x, y) != FALSE)
                << x << "," << y;
        }
    }

    // Lines are clipped too; without clipping the rest fills.
    HRGN rect = CreateRectRgn(0, 0, 7, 10);
    SelectClipRgn(dc, rect);
    bmp.GetCanvas()->MoveTo(0, 0);
    bmp.GetCanvas()->LineTo(14, 0);
    EXPECT_EQ(InkBox(bmp, clBlack), TRect(0, 0, 7, 1));
    SelectClipRgn(dc, nullptr);
    bmp.GetCanvas()->FillRect(TRect(0, 1, 14, 10));
    EXPECT_EQ(CountOf(bmp, clRed), 14 * 9);
    DeleteObject(ellipse);
    DeleteObject(rect);
}

TEST(Canvas, XorAndNotPenModesUndoThemselves) {
    for (TPenMode mode : {pmXor, pmNot, pmNotXor}) {
        TBitmap bmp;
        MakeBitmap(bmp, 12, 8);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetBrush()->SetColor(clRed);
        canvas->FillRect(TRect(0, 0, 6, 8));
        const std::vector<TColor> before = Snapshot(bmp);
        canvas->GetPen()->SetMode(mode);
        canvas->GetPen()->SetColor(clRed);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->Rectangle(2, 1, 10, 7);
        canvas->MoveTo(0, 4);
        canvas->LineTo(12, 4);
        EXPECT_NE(Snapshot(bmp), before) << "mode " << mode;
        canvas->MoveTo(0, 4);
        canvas->LineTo(12, 4);
        canvas->Rectangle(2, 1, 10, 7);
        EXPECT_EQ(Snapshot(bmp), before) << "mode " << mode;
    }
}

TEST(Canvas, NotModeInvertsWhatIsUnderThePen) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 2);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clBlack);
    canvas->FillRect(TRect(0, 0, 3, 2));
    canvas->GetPen()->SetMode(pmNot);
    canvas->MoveTo(0, 0);
    canvas->LineTo(6, 0);
    EXPECT_EQ(Picture(bmp, {{clBlack, '#'}, {clWhite, '.'}})[0], "...###");
}

TEST(Canvas, DotStyleGapsTakeTheBrushColourUnlessTheBrushIsClear) {
    TBitmap bmp;
    MakeBitmap(bmp, 14, 2);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetPen()->SetStyle(psDot);
    canvas->GetBrush()->SetColor(clYellow);
    canvas->MoveTo(0, 0);
    canvas->LineTo(13, 0);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->MoveTo(0, 1);
    canvas->LineTo(13, 1);
    const auto rows = Picture(bmp, {{clBlack, '#'}, {clYellow, 'y'}, {clWhite, '.'}});
    EXPECT_EQ(rows[0], "###yyy###yyy#.");
    EXPECT_EQ(rows[1], "###...###...#.");
}

TEST(Canvas, ExcludeAndIntersectClipRectWorkInLogicalCoordinates) {
    TBitmap bmp;
    MakeBitmap(bmp, 10, 6);
    HDC dc = bmp.GetCanvas()->GetHandle();
    SetViewportOrgEx(dc, 2, 1, nullptr);
    IntersectClipRect(dc, 0, 0, 6, 4); // device 2..7 x 1..4
    ExcludeClipRect(dc, 1, 1, 3, 2);   // device 3..4 x 2
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect(TRect(-5, -5, 20, 20));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box, TRect(0, 0, 6, 4));
    // Pixels read back in device coordinates.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(InkBox(bmp, clRed), TRect(2, 1, 8, 5));
    EXPECT_EQ(CountOf(bmp, clRed), 24 - 2);
}

TEST(Canvas, SavedStateComesBack) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 6);
    HDC dc = bmp.GetCanvas()->GetHandle();
    const int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    IntersectClipRect(dc, 0, 0, 2, 2);
    SetBkColor(dc, RGB(1, 2, 3));
    MoveToEx(dc, 4, 4, nullptr);
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, TRect(0, 0, 6, 6));
    EXPECT_FALSE(RestoreDC(dc, 1));
}

TEST(Canvas, ACanvasWithoutContextRefusesToDraw) {
    TCanvas canvas;
    EXPECT_THROW(canvas.LineTo(1, 1), EInvalidGraphicOperation);
    EXPECT_THROW(canvas.TextOut(0, 0, "x"), EInvalidGraphicOperation);
}

TEST(Canvas, StockAndDeletedObjects) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 2);
    HDC dc = bmp.GetCanvas()->GetHandle();
    // A pen deleted while selected keeps drawing until it is replaced.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, red);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), 0u);
    MoveToEx(dc, 0, 0, nullptr);
    EXPECT_TRUE(LineTo(dc, 3, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    // Stale and foreign handles fail cleanly.
    EXPECT_FALSE(LineTo(reinterpret_cast<HDC>(red), 1, 1));
    EXPECT_EQ(SelectObject(dc, red), nullptr);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
}

TEST(Canvas, SetBkModeOnTheHandleHoldsUntilTheBrushChanges) {
    TBitmap bmp;
    MakeBitmap(bmp, 40, 20);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clYellow);
    SetBkMode(canvas->GetHandle(), TRANSPARENT);
    canvas->TextOut(2, 2, "Ab");
    EXPECT_EQ(CountOf(bmp, clYellow), 0);
    EXPECT_GT(CountOf(bmp, clBlack), 0);
    canvas->GetBrush()->SetColor(clAqua);
    canvas->TextOut(2, 2, "Ab");
    EXPECT_GT(CountOf(bmp, clAqua), 0);
}

TEST(Canvas, HatchedBrushesAndFrames) {
    TBitmap bmp;
    MakeBitmap(bmp, 8, 8);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetStyle(bsHorizontal);
    canvas->GetBrush()->SetColor(clBlack);
    canvas->FillRect(TRect(0, 0, 8, 8));
    EXPECT_EQ(CountOf(bmp, clBlack), 8);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(clRed);
    canvas->FrameRect(TRect(2, 2, 6, 6));
    EXPECT_EQ(CountOf(bmp, clRed), 12);
    EXPECT_EQ(InkBox(bmp, clRed), TRect(2, 2, 6, 6));
}

TEST(Canvas, FocusRectangleDrawnTwiceDisappears) {
    TBitmap bmp;
    MakeBitmap(bmp, 10, 8);
    const std::vector<TColor> before = Snapshot(bmp);
    bmp.GetCanvas()->DrawFocusRect(TRect(1, 1, 9, 7));
    EXPECT_EQ(CountOf(bmp, clBlack), 12);
    EXPECT_EQ(InkBox(bmp, clBlack), TRect(1, 1, 9, 7));
    bmp.GetCanvas()->DrawFocusRect(TRect(1, 1, 9, 7));
    EXPECT_EQ(Snapshot(bmp), before);
}
