// The pixel rules the painters count on: lines leave out their end point,
// rectangles and ellipses their right and bottom edges, nothing is smoothed.

#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Matches the colour exactly, so a blended shade counts as no ink. A set makes the comparison
// independent of the order in which pixels were drawn.
Pixels InkPixels(TBitmap& bmp, TColor colour) {
    Pixels set;
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            if (bmp.GetCanvas()->GetPixel(x, y) == colour) {
                set.insert({x, y});
            }
        }
    }
    return set;
}

struct LineCase {
    TPoint from;
    TPoint to;
    Pixels drawn;
};

} // namespace

TEST(PixelRules, LineToLeavesOutItsEndPoint) {
    // The start is drawn and the end is not, so a line from a point to itself draws nothing. From
    // (6, 4) to (0, 1) y falls by half a pixel per column: 3.5 at x = 5 goes to 4 and 2.5 at x = 3
    // goes to 3, so ties stay on the side of the start.
    const LineCase cases[] = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{6, 4}, {0, 1}, {{6, 4}, {5, 4}, {4, 3}, {3, 3}, {2, 2}, {1, 2}}},
        {{3, 3}, {3, 3}, {}},
    };
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        for (const LineCase& c : cases) {
            TBitmap bmp;
            MakeBitmap(bmp, 8, 6, format);
            TCanvas* canvas = bmp.GetCanvas();
            canvas->MoveTo(c.from.x, c.from.y);
            canvas->LineTo(c.to.x, c.to.y);
            EXPECT_EQ(InkPixels(bmp, clBlack), c.drawn)
                << "(" << c.from.x << "," << c.from.y << ") to (" << c.to.x << "," << c.to.y
                << "), format " << format;
            EXPECT_EQ(canvas->GetPenPos(), c.to);
            EXPECT_EQ(CountOf(bmp, clWhite), 48 - static_cast<int>(c.drawn.size()));
        }
    }
}

TEST(PixelRules, ClippedLinesKeepTheirPixelsAtEveryDepth) {
    // A fan of lines of every slope from inside to far beyond a clip box, through a clip rectangle
    // and through the same rectangle with a hole, at both depths a cache may have: the holed clip
    // lets through exactly the rectangle's pixels outside the hole.
    const TRect box(5, 4, 35, 26);
    const TRect hole(14, 9, 27, 21);
    const auto draw = [&](TPixelFormat format, bool holed) {
        TBitmap bmp;
        MakeBitmap(bmp, 40, 30, format);
        const HDC dc = bmp.GetCanvas()->GetHandle();
        const HRGN clip = CreateRectRgn(box.Left, box.Top, box.Right, box.Bottom);
        if (holed) {
            const HRGN cut = CreateRectRgn(hole.Left, hole.Top, hole.Right, hole.Bottom);
            CombineRgn(clip, clip, cut, RGN_DIFF);
            DeleteObject(cut);
        }
        // The clip goes on the device context behind the canvas, so the canvas's own MoveTo and
        // LineTo run through it. SelectClipRgn copies the region, which is why it can be deleted
        // at once.
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
        // From near two opposite corners, so that lines of either major
        // axis leave the box across each of its sides.
        for (const TPoint from : {TPoint(9, 18), TPoint(31, 8)}) {
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    bmp.GetCanvas()->MoveTo(from.x, from.y);
                    // Each start gets 81 end points, up to 56 pixels away across and 48 down. For
                    // dx = 4 and dy = -1 from (9, 18) the line ends at (60, 3), outside both the
                    // box and the bitmap.
                    bmp.GetCanvas()->LineTo(from.x + 13 * dx + dy, from.y + 11 * dy - dx);
                }
            }
        }
        // Read back whole: a pixel outside the clip reads as none.
        SelectClipRgn(dc, nullptr);
        return InkPixels(bmp, clBlack);
    };
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        const Pixels whole = draw(format, false);
        Pixels outside;
        for (const auto& [x, y] : whole) {
            EXPECT_TRUE(x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom);
            // Dropping the hole's pixels from the plain run gives what the holed clip must let
            // through. A line that restarted its stepping behind the hole could land on other
            // pixels and fail the comparison.
            if (!(x >= hole.Left && x < hole.Right && y >= hole.Top && y < hole.Bottom)) {
                outside.insert({x, y});
            }
        }
        EXPECT_EQ(draw(format, true), outside) << "format " << format;
        EXPECT_EQ(whole, draw(pf24bit, false)) << "format " << format;
        // Two empty sets would be equal too, so this makes sure that the lines were drawn at all.
        EXPECT_GT(outside.size(), 200u);
    }
}

TEST(PixelRules, PolylineJoinsSegmentsAndLeavesOutTheLastPoint) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 4);
    const TPoint points[] = {{0, 0}, {3, 0}, {3, 3}};
    // A position off the path, to show that Polyline neither starts from it nor moves it. The
    // corner (3, 0) is painted as the start of the second segment, and only the last point (3, 3)
    // stays white.
    bmp.GetCanvas()->MoveTo(5, 3);
    bmp.GetCanvas()->Polyline(points, 3);
    EXPECT_EQ(InkPixels(bmp, clBlack), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
    EXPECT_EQ(bmp.GetCanvas()->GetPenPos(), TPoint(5, 3));
}

TEST(PixelRules, PolyPolylineDrawsEachPolylineAsPolylineDoes) {
    // A dashed pen shows where each polyline's pattern starts afresh.
    const TPoint points[] = {{0, 1}, {30, 1}, {0, 3}, {12, 3}, {12, 6}, {29, 6}};
    const DWORD counts[] = {2, 4};
    for (TPenStyle style : {psSolid, psDash}) {
        TBitmap one;
        TBitmap each;
        MakeBitmap(one, 32, 8);
        MakeBitmap(each, 32, 8);
        // The pens are set before the handle is fetched, since the direct call draws with the pen
        // selected in the device context.
        one.GetCanvas()->GetPen()->SetStyle(style);
        each.GetCanvas()->GetPen()->SetStyle(style);
        EXPECT_TRUE(PolyPolyline(one.GetCanvas()->GetHandle(), points, counts, 2));
        each.GetCanvas()->Polyline(points, 2);
        each.GetCanvas()->Polyline(points + 2, 4);
        EXPECT_EQ(Snapshot(one), Snapshot(each)) << "style " << style;
        // A solid pen paints 30 pixels for the first polyline and 12 + 3 + 17 for the second, 62
        // in all. The limit of 40 leaves room for the gaps of the dashed one and still rules out
        // comparing blanks.
        EXPECT_GT(InkPixels(one, clBlack).size(), 40u);
    }
    // A polyline of fewer than two points makes the call fail.
    TBitmap bmp;
    MakeBitmap(bmp, 32, 8);
    // The first polyline is valid by itself, yet nothing of it may appear: the call is refused as
    // a whole.
    const DWORD bad[] = {2, 1};
    EXPECT_FALSE(PolyPolyline(bmp.GetCanvas()->GetHandle(), points, bad, 2));
    EXPECT_TRUE(InkPixels(bmp, clBlack).empty());
}

TEST(PixelRules, PolygonOutlinesArePolylinesRoundThePoints) {
    // Every direction of the short edges of small faces and of the longer
    // ones past them, from a polygon of two points and from a triangle,
    // against the polyline that goes round the same points.
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        TBitmap polygon;
        TBitmap polyline;
        MakeBitmap(polygon, 26, 24, format);
        MakeBitmap(polyline, 26, 24, format);
        polygon.GetCanvas()->GetBrush()->SetStyle(bsClear);
        for (int dy = -9; dy <= 9; ++dy) {
            for (int dx = -9; dx <= 9; ++dx) {
                const TPoint a(12, 11);
                const TPoint b(a.x + dx, a.y + dy);
                // Integer division drops the fraction. b stays within 3 to 21 across and 2 to 20
                // down, and c lies closer in, so no shape touches the bitmap's edge. With dx and
                // dy both 0, c is still one pixel to the right of a.
                const TPoint c(a.x + dy / 2 + 1, a.y - dx / 2);
                const TPoint shapes[2][4] = {{a, b, a}, {a, b, c, a}};
                for (int k = 0; k < 2; ++k) {
                    // Polygon gets n points and closes the shape itself, while Polyline gets n + 1
                    // with a repeated at the end. The last entry of the shorter shape is not used.
                    const int n = k + 2;
                    for (TBitmap* bmp : {&polygon, &polyline}) {
                        PatBlt(bmp->GetCanvas()->GetHandle(), 0, 0, 26, 24, WHITENESS);
                    }
                    ASSERT_TRUE(Polygon(polygon.GetCanvas()->GetHandle(), shapes[k], n));
                    polyline.GetCanvas()->Polyline(shapes[k], n + 1);
                    ASSERT_EQ(Snapshot(polygon), Snapshot(polyline))
                        << "edge " << dx << "," << dy << " of " << n << " points, format "
                        << format;
                    // Ink is missing only where two points coincide, at k = 0 with no offset. This
                    // also keeps two blank bitmaps from passing as equal.
                    EXPECT_EQ(InkPixels(polygon, clBlack).empty(), dx == 0 && dy == 0 && k == 0);
                }
            }
        }
    }
}

TEST(PixelRules, RectangleLeavesOutRightAndBottomEdges) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 5);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    canvas->Rectangle(0, 0, 4, 3);
    // The outline stands on the last column and row inside the edges, 3 and 2, and leaves the
    // brush 2 pixels.
    const std::vector<std::string> expected = {"####..", "#RR#..", "####..", "......", "......"};
    EXPECT_EQ(Picture(bmp, {{clBlack, '#'}, {clRed, 'R'}, {clWhite, '.'}}), expected);
}

TEST(PixelRules, RectangleWithoutPenFillsOnePixelLess) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 5);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    canvas->GetPen()->SetStyle(psClear);
    canvas->Rectangle(0, 0, 4, 3);
    // The column and row of the outline's far sides stay empty even though no pen draws there, so
    // the fill is 3 by 2 and not 4 by 3.
    const std::vector<std::string> expected = {"RRR...", "RRR...", "......", "......", "......"};
    EXPECT_EQ(Picture(bmp, {{clRed, 'R'}, {clWhite, '.'}}), expected);
}

TEST(PixelRules, DefaultPenIsBlackAndDefaultBrushWhite) {
    TBitmap bmp;
    MakeBitmap(bmp, 6, 5);
    // Paint everything red first, so that the default white brush shows.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const TRect all(0, 0, 6, 5);
    ::FillRect(bmp.GetCanvas()->GetHandle(), &all, red);
    DeleteObject(red);
    bmp.GetCanvas()->Rectangle(1, 1, 5, 4);
    // The inner 2 pixels have turned from red to white, so the brush painted them and they are not
    // just untouched ground.
    const std::vector<std::string> expected = {"RRRRRR", "R####R", "R#..#R", "R####R", "RRRRRR"};
    EXPECT_EQ(Picture(bmp, {{clBlack, '#'}, {clRed, 'R'}, {clWhite, '.'}}), expected);
}

TEST(PixelRules, EllipseFitsInsideItsBoxWithoutRightAndBottomEdges) {
    TBitmap bmp;
    MakeBitmap(bmp, 12, 9);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    canvas->Ellipse(1, 1, 10, 8);
    EXPECT_EQ(InkBox(bmp, clBlack), TRect(1, 1, 10, 8));
    EXPECT_GT(CountOf(bmp, clRed), 20);
    // Symmetric about the box's centre lines, and the brush stays inside the
    // outline on every row.
    const auto rows = Picture(bmp, {{clBlack, '#'}, {clRed, 'R'}, {clWhite, '.'}});
    for (int y = 0; y < 9; ++y) {
        // Each row has 12 characters. Columns 1 to 9 are compared with themselves read backwards:
        // rbegin() + 2 starts at column 9 and rend() - 1 stops after column 1.
        EXPECT_EQ(rows[y].substr(1, 9), std::string(rows[y].rbegin() + 2, rows[y].rend() - 1));
        const size_t first = rows[y].find_first_not_of('.');
        if (first != std::string::npos) {
            EXPECT_EQ(rows[y][first], '#') << "row " << y;
            EXPECT_EQ(rows[y][rows[y].find_last_not_of('.')], '#') << "row " << y;
        }
    }
    for (int x = 0; x < 12; ++x) {
        // The box spans rows 1 to 7 with its middle at 4, so row 1 mirrors row 7 and row 2 mirrors
        // row 6.
        EXPECT_EQ(rows[1][x], rows[7][x]) << "column " << x;
        EXPECT_EQ(rows[2][x], rows[6][x]) << "column " << x;
    }
}

TEST(PixelRules, EllipseWithoutPenIsOnePixelSmaller) {
    TBitmap bmp;
    MakeBitmap(bmp, 12, 9);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    canvas->GetPen()->SetStyle(psClear);
    canvas->Ellipse(1, 1, 10, 8);
    EXPECT_EQ(InkBox(bmp, clRed), TRect(1, 1, 9, 7));
    EXPECT_EQ(CountOf(bmp, clBlack), 0);
}

TEST(PixelRules, PolygonOutlineIncludesEveryVertex) {
    const TPoint square[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    TBitmap bmp;
    MakeBitmap(bmp, 6, 5);
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->Polygon(square, 4);
    // The vertex at (4, 3) is painted, so the half-open box ends at 5 and 4. Rectangle with the
    // same numbers would stop one pixel earlier.
    EXPECT_EQ(InkBox(bmp, clBlack), TRect(0, 0, 5, 4));
    EXPECT_EQ(InkBox(bmp, clRed), TRect(1, 1, 4, 3));

    // Without a pen the fill covers the pixels whose corners lie inside.
    TBitmap fill;
    MakeBitmap(fill, 6, 5);
    fill.GetCanvas()->GetBrush()->SetColor(clRed);
    fill.GetCanvas()->GetPen()->SetStyle(psClear);
    fill.GetCanvas()->Polygon(square, 4);
    EXPECT_EQ(InkBox(fill, clRed), TRect(0, 0, 4, 3));
    EXPECT_EQ(CountOf(fill, clRed), 12);
}

TEST(PixelRules, WidePenIsCentredOnTheLineWithFlatEnds) {
    TBitmap bmp;
    MakeBitmap(bmp, 12, 10);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetPen()->SetWidth(3);
    canvas->MoveTo(2, 5);
    canvas->LineTo(8, 5);
    // Rows 4 to 6 lie around the line at 5, and columns 2 to 7 are covered, since the end is left
    // out and no cap is added: 6 * 3 is 18 pixels.
    EXPECT_EQ(InkBox(bmp, clBlack), TRect(2, 4, 8, 7));
    EXPECT_EQ(CountOf(bmp, clBlack), 18);
}

// The dash walker draws a dot of half-width h as MoveTo(x - h, y),
// LineTo(x + h + 1, y): 2h + 1 pixels along the line, pen-wide across it.
TEST(PixelRules, DotOfHalfWidthHCovers2HPlus1Pixels) {
    const struct { int width; } cases[] = {{1}, {2}, {3}, {4}, {5}};
    for (const auto& c : cases) {
        // Halving drops the fraction: width 1 has h = 0 and makes one pixel, width 4 has h = 2 and
        // makes 5 along by 4 across, 20 pixels.
        const int h = c.width / 2;
        TBitmap bmp;
        MakeBitmap(bmp, 20, 12);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetPen()->SetWidth(c.width);
        canvas->MoveTo(10 - h, 6);
        canvas->LineTo(10 + h + 1, 6);
        const TRect box = InkBox(bmp, clBlack);
        EXPECT_EQ(box.Left, 10 - h) << "width " << c.width;
        EXPECT_EQ(box.Width(), 2 * h + 1) << "width " << c.width;
        EXPECT_EQ(box.Height(), c.width) << "width " << c.width;
        EXPECT_EQ(CountOf(bmp, clBlack), (2 * h + 1) * c.width) << "width " << c.width;
    }
}

TEST(PixelRules, NothingIsSmoothed) {
    TBitmap bmp;
    MakeBitmap(bmp, 60, 40, pf32bit);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetPen()->SetWidth(3);
    canvas->MoveTo(2, 3);
    canvas->LineTo(55, 31);
    canvas->GetPen()->SetWidth(1);
    canvas->Ellipse(5, 5, 38, 29);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetFont()->SetName("Arial");
    canvas->GetFont()->SetHeight(18);
    canvas->TextOut(20, 10, "Qg@");
    // Orientation counts tenths of a degree, so 450 slants the text by 45 degrees.
    canvas->GetFont()->SetOrientation(450);
    canvas->TextOut(10, 35, "Wave");
    // Black and white together must make up all 2400 pixels. One blended pixel on a slanted line,
    // the ellipse or a letter would leave the sum short.
    EXPECT_EQ(CountOf(bmp, clBlack) + CountOf(bmp, clWhite), 60 * 40);
    EXPECT_GT(CountOf(bmp, clBlack), 100);
}

TEST(PixelRules, CoordinatesFarOutsideTheBitmapAreClippedNotWalked) {
    TBitmap bmp;
    MakeBitmap(bmp, 20, 6);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->MoveTo(-10000000, 3);
    canvas->LineTo(10000000, 3);
    EXPECT_EQ(InkBox(bmp, clBlack), TRect(0, 3, 20, 4));
    // Beyond the coordinate limit nothing is drawn; the position still moves.
    canvas->MoveTo(0, 1);
    canvas->LineTo(1 << 28, 1);
    EXPECT_EQ(CountOf(bmp, clBlack), 20);
    EXPECT_EQ(canvas->GetPenPos(), TPoint(1 << 28, 1));
    // These corners are beyond the bitmap on every side yet still within the coordinate limit, so
    // the outline stays out of sight and the white brush paints over the black line.
    canvas->Rectangle(-100000000, -100000000, 100000000, 100000000);
    EXPECT_EQ(CountOf(bmp, clWhite), 20 * 6);
}

TEST(PixelRules, WidePenOutlinesAreCentredOnTheEdgeUnlessInsideFrame) {
    const struct {
        TPenStyle style;
        int width;
        TRect ink;
        // Pixels left to the brush. At width 3 the centred outline takes columns 1 to 3 and 6 to 8
        // and rows 1 to 3 and 5 to 7, leaving columns 4 and 5 of row 4. Kept inside, width 3
        // closes the box completely, and width 1 leaves 4 * 3 pixels.
        int brushPixels;
    } cases[] = {
        {psSolid, 3, TRect(1, 1, 9, 8), 2},       // path 2..7 x 2..6, one pixel either side
        {psInsideFrame, 3, TRect(2, 2, 8, 7), 0}, // kept inside the box
        {psInsideFrame, 1, TRect(2, 2, 8, 7), 12},
        {psSolid, 1 << 20, TRect(0, 0, 12, 10), 0}, // absurd widths just cover everything
    };
    for (const auto& c : cases) {
        TBitmap bmp;
        MakeBitmap(bmp, 12, 10);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetPen()->SetStyle(c.style);
        canvas->GetPen()->SetWidth(c.width);
        canvas->GetBrush()->SetColor(clRed);
        canvas->Rectangle(2, 2, 8, 7);
        EXPECT_EQ(InkBox(bmp, clBlack), c.ink) << "width " << c.width;
        EXPECT_EQ(CountOf(bmp, clRed), c.brushPixels) << "width " << c.width;
    }
    // A thick elliptic outline keeps its brush inside and its box.
    for (int width : {9, 99, 1 << 20}) {
        TBitmap bmp;
        MakeBitmap(bmp, 300, 200);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetPen()->SetStyle(psInsideFrame);
        canvas->GetPen()->SetWidth(width);
        canvas->GetBrush()->SetColor(clRed);
        canvas->Ellipse(0, 0, 300, 200);
        EXPECT_EQ(InkBox(bmp, clBlack), TRect(0, 0, 300, 200)) << "width " << width;
        const TRect inside = InkBox(bmp, clRed);
        // Half the height of 200 is the turning point: at 9 and 99 the outlines from both sides do
        // not meet and brush can show between them, while beyond 100 they cover everything.
        if (width < 100) {
            EXPECT_EQ(inside.Left + inside.Right, 300) << "width " << width;
            EXPECT_GE(inside.Left, width) << "width " << width;
        } else {
            EXPECT_EQ(CountOf(bmp, clRed), 0) << "width " << width;
        }
    }
}
