// The drawing aids: owned clip regions, the dash walker of the trace styles
// and the raised exponent.

#include "BasePack/Graph/DrawCanvas.h"
#include "BasePack/Graph/GraphFont.h"
#include "tests/support/CommonTest.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A white 24-bit bitmap with a drawing canvas on its context.
struct DashFixture {
    explicit DashFixture(int width, int height = 5) {
        MakeBitmap(bmp, width, height);
        canvas.SetHandle(bmp.GetCanvas()->GetHandle());
    }
    ~DashFixture() { canvas.SetHandle(nullptr); }

    // '#' for black, '.' for white.
    std::string Row(int y) { return Picture(bmp, {{clBlack, '#'}, {clWhite, '.'}})[y]; }

    TBitmap bmp;
    TDrawCanvas canvas;
};

} // namespace

// ---------------------------------------------------------------------------
// Regions

TEST(Region, RectangularRegionClipsTheCanvasAndNullRemovesIt) {
    DashFixture f(10, 4);
    SelectClipRegion(&f.canvas, TRegion(TRect(2, 0, 5, 4)));
    f.canvas.MoveTo(0, 1);
    f.canvas.LineTo(10, 1);
    // Pixels outside the clip region cannot be read: remove it first.
    SelectClipRegion(&f.canvas, TRegion(nullptr, 0));
    EXPECT_EQ(f.Row(1), "..###.....");

    f.canvas.MoveTo(0, 2);
    f.canvas.LineTo(10, 2);
    EXPECT_EQ(f.Row(2), "##########");
}

TEST(Region, CopyHoldsItsOwnAreaAndACopyOfNoClippingStaysNoClipping) {
    DashFixture f(10, 4);
    TRegion original(TRect(1, 0, 3, 4));
    TRegion copy(original);
    ASSERT_NE(copy.GetHandle(), nullptr);
    EXPECT_NE(copy.GetHandle(), original.GetHandle());
    EXPECT_TRUE(EqualRgn(copy, original));

    // A clip region selected first, then the "no clipping" region passed by
    // value: the copy must not turn into an empty region that hides all.
    SelectClipRegion(&f.canvas, TRegion(TRect(0, 0, 1, 1)));
    const TRegion none(nullptr, 0);
    SelectClipRegion(&f.canvas, none);
    f.canvas.MoveTo(0, 3);
    f.canvas.LineTo(10, 3);
    EXPECT_EQ(f.Row(3), "##########");
}

TEST(Region, EllipticRegionClipsToTheEllipse) {
    DashFixture f(12, 12);
    SelectClipRegion(&f.canvas, TRegion(TRect(2, 2, 10, 10), TRegion::Elliptic{}));
    f.canvas.GetBrush()->SetColor(clBlack);
    f.canvas.FillRect(TRect(0, 0, 12, 12));
    SelectClipRegion(&f.canvas, TRegion(nullptr, 0));
    // Corners of the box stay white, the middle row is inked across the box.
    EXPECT_EQ(f.canvas.GetPixel(2, 2), clWhite);
    EXPECT_EQ(f.canvas.GetPixel(9, 9), clWhite);
    EXPECT_EQ(f.Row(6), "..########..");
}

TEST(Region, WrappedHandleIsDeletedOnlyWhenOwned) {
    HRGN kept = CreateRectRgn(0, 0, 4, 4);
    { TRegion borrowed(kept, 0); }
    EXPECT_EQ(GetObjectType(kept), OBJ_REGION);
    { TRegion owner(kept, 1); }
    EXPECT_EQ(GetObjectType(kept), 0u);
}

TEST(Region, FailureIsLoggedAndNeverShownAsAMessageBox) {
    qvtest::MessageRecorder recorder;
    testing::internal::CaptureStderr();
    {
        // Far beyond what a device can hold: GDI refuses the region.
        TRegion region(TRect(-2000000000, -2000000000, 2000000000, 2000000000),
                       TRegion::Elliptic{});
        EXPECT_EQ(region.GetHandle(), nullptr);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Invalid GDI Handle in TGdiBase"), std::string::npos);
    EXPECT_TRUE(recorder.shown.empty());
}

// ---------------------------------------------------------------------------
// Dash walker

TEST(DashedLine, StyleZeroIsAPlainLineAndLeavesThePatternAlone) {
    DashFixture f(16);
    f.canvas.SetDashUnit(10);
    f.canvas.SetLineStyle(2);
    f.canvas.SetLineStyle(0);
    f.canvas.MoveTo(0, 1);
    f.canvas.DashedLineTo(12, 1);
    EXPECT_EQ(f.Row(1), "############....");
    // Back to style 2 from the same pattern state: the first dash is whole.
    f.canvas.SetLineStyle(2);
    f.canvas.MoveTo(0, 2);
    f.canvas.DashedLineTo(16, 2);
    EXPECT_EQ(f.Row(2), "#####.....#####.");
}

TEST(DashedLine, PatternRunsOnAcrossTheJointsOfAPolyline) {
    DashFixture f(32);
    f.canvas.SetDashUnit(10);
    f.canvas.SetLineStyle(2); // dash 5, gap 5
    f.canvas.MoveTo(0, 1);
    f.canvas.DashedLineTo(12, 1);
    EXPECT_EQ(f.Row(1), "#####.....##....................");
    // Three pixels of the dash are left for the next line.
    f.canvas.DashedLineTo(28, 1);
    EXPECT_EQ(f.Row(1), "#####.....#####.....#####.......");
    EXPECT_EQ(f.canvas.GetPenPos(), TPoint(28, 1));
}

TEST(DashedLine, LineToThePenPositionChangesNothing) {
    DashFixture f(16);
    f.canvas.SetDashUnit(10);
    f.canvas.SetLineStyle(2);
    f.canvas.MoveTo(3, 1);
    f.canvas.DashedLineTo(3, 1);
    f.canvas.DashedLineTo(16, 1);
    EXPECT_EQ(f.Row(1), "...#####.....###");
}

TEST(DashedLine, StylesOneToTenAtUnitTen) {
    struct Case {
        int style;
        std::string row;
    };
    // 0.1 x 10 per table step for styles 1 to 5, twice that for 6 to 10;
    // a dash of length 0 is a one-pixel dot.
    const Case cases[] = {
        {1, "########..########..########..##"}, {2, "#####.....#####.....#####.....##"},
        {3, "######..#.######..#.######..#.##"}, {4, "######.##.######.##.######.##.##"},
        {5, "#######.#########.#########.####"}, {6, "################....############"},
        {7, "##########..........##########.."}, {8, "############....#...############"},
        {9, "############..####..############"}, {10, "##############..#.#.############"},
    };
    for (const Case& c : cases) {
        DashFixture f(32);
        f.canvas.SetDashUnit(10);
        f.canvas.SetLineStyle(c.style);
        f.canvas.MoveTo(0, 1);
        f.canvas.DashedLineTo(32, 1);
        EXPECT_EQ(f.Row(1), c.row) << "style " << c.style;
    }
}

TEST(DashedLine, DotIsTwiceHalfThePenWidthPlusOnePixels) {
    // Style 3 at unit 20: dash 12, then a dot 4 further on. The dot is drawn
    // as a horizontal run from h left of its point to h right of it.
    for (int width : {1, 3, 5}) {
        DashFixture f(40, 9);
        f.canvas.GetPen()->SetWidth(width);
        f.canvas.SetDashUnit(20);
        f.canvas.SetLineStyle(3);
        f.canvas.MoveTo(0, 4);
        f.canvas.DashedLineTo(24, 4);
        const int h = width / 2;
        const std::string row = f.Row(4);
        // Columns 13 to 19 hold nothing but the dot at 16.
        EXPECT_EQ(row.substr(13, 7),
                  std::string(3 - h, '.') + std::string(2 * h + 1, '#') + std::string(3 - h, '.'))
            << "width " << width;
    }
}

TEST(DashedLine, StyleAboveTenKeepsThePreviousTables) {
    DashFixture f(16);
    f.canvas.SetDashUnit(10);
    f.canvas.SetLineStyle(2);
    f.canvas.SetLineStyle(11);
    f.canvas.MoveTo(0, 1);
    f.canvas.DashedLineTo(16, 1);
    EXPECT_EQ(f.Row(1), "#####.....#####.");
}

TEST(DashedLine, UnusablePatternsDrawAPlainLine) {
    {
        // No style has filled the tables yet.
        DashFixture f(12);
        f.canvas.SetLineStyle(11);
        f.canvas.MoveTo(0, 1);
        f.canvas.DashedLineTo(12, 1);
        EXPECT_EQ(f.Row(1), "############");
    }
    for (int unit : {0, -10}) {
        // Pieces that add up to nothing, or to less, would never move on.
        DashFixture f(12);
        f.canvas.SetDashUnit(unit);
        f.canvas.SetLineStyle(3);
        f.canvas.MoveTo(0, 1);
        f.canvas.DashedLineTo(12, 1);
        EXPECT_EQ(f.Row(1), "############") << "unit " << unit;
    }
}

TEST(DashedLine, VeryLongSegmentSkipsWholeRoundsOutsideTheClipBox) {
    // Ten million rounds of the pattern lie left of the bitmap; the part that
    // shows keeps the phase it would have had.
    DashFixture f(30);
    f.canvas.SetDashUnit(10);
    f.canvas.SetLineStyle(2);
    f.canvas.MoveTo(-100000000, 1);
    f.canvas.DashedLineTo(100000000, 1);
    EXPECT_EQ(f.Row(1), "#####.....#####.....#####.....");
    EXPECT_EQ(f.canvas.GetPenPos(), TPoint(100000000, 1));
}

TEST(DashedLine, SegmentsPartlyOutsideTheClipBoxKeepThePhase) {
    // A dashed polyline whose points mostly lie outside the clip box draws
    // inside it exactly what the same line in pieces too short to skip does.
    const auto draw = [](int piece, bool clip) {
        DashFixture f(120, 40);
        f.canvas.SetDashUnit(10);
        f.canvas.SetLineStyle(4);
        if (clip) {
            SelectClipRegion(&f.canvas, TRegion(TRect(30, 0, 90, 40)));
        }
        f.canvas.MoveTo(-3007, 3);
        for (int x = -3007 + piece; x < 4000; x += piece) {
            f.canvas.DashedLineTo(x, 3 + (x / piece) % 30);
        }
        SelectClipRegion(&f.canvas, TRegion(nullptr, 0));
        std::vector<std::string> rows;
        for (int y = 0; y < 40; ++y) {
            rows.push_back(f.Row(y).substr(30, 60));
        }
        return rows;
    };
    const auto reference = draw(7, false);
    EXPECT_EQ(draw(7, true), reference);
    int ink = 0;
    for (const std::string& row : reference) {
        ink += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    }
    EXPECT_GT(ink, 30);
}

TEST(DashedLine, DiagonalPiecesEndAtTruncatedPoints) {
    // Style 2, unit 10 along a 3-4-5 line: the first dash ends at (3, 4).
    DashFixture f(12, 12);
    f.canvas.SetDashUnit(10);
    f.canvas.SetLineStyle(2);
    f.canvas.MoveTo(0, 0);
    f.canvas.DashedLineTo(6, 8);
    EXPECT_EQ(f.canvas.GetPixel(0, 0), clBlack);
    EXPECT_EQ(f.canvas.GetPixel(2, 3), clBlack);
    // The gap runs from (3, 4) to the end.
    EXPECT_EQ(f.canvas.GetPixel(3, 4), clWhite);
    EXPECT_EQ(f.canvas.GetPixel(5, 7), clWhite);
    EXPECT_EQ(CountOf(f.bmp, clBlack), 4);
}

// The walk the way it reads, each segment turned into direction and length
// by a square root and stepped piece by piece, drawn with plain MoveTo and
// LineTo. Segments here are too short for the walk to skip rounds.
struct ReferenceWalk {
    TDrawCanvas& c;
    double remaining = 0;
    bool drawing = false;

    void To(int x, int y) {
        const TPoint start = c.GetPenPos();
        if (start.x == x && start.y == y) {
            return;
        }
        const int h = c.GetPen()->GetWidth() / 2;
        const double ex = static_cast<double>(x) - start.x;
        const double ey = static_cast<double>(y) - start.y;
        const double length = std::sqrt(ex * ex + ey * ey);
        const double dx = ex / length;
        const double dy = ey / length;
        double px = start.x;
        double py = start.y;
        double r = length;
        double s = remaining;
        for (;;) {
            if (drawing) {
                if (r < s) {
                    c.LineTo(x, y);
                    remaining = s - r;
                    return;
                }
                if (s != 0) {
                    px += dx * s;
                    py += dy * s;
                    r -= s;
                    c.LineTo(static_cast<int>(px), static_cast<int>(py));
                }
                s = c.NextGap();
                drawing = false;
            } else {
                if (r < s) {
                    break;
                }
                if (s != 0) {
                    px += dx * s;
                    py += dy * s;
                    r -= s;
                    c.MoveTo(static_cast<int>(px), static_cast<int>(py));
                }
                s = c.NextDash();
                if (s != 0) {
                    drawing = true;
                } else {
                    const int ix = static_cast<int>(px);
                    const int iy = static_cast<int>(py);
                    c.MoveTo(static_cast<int>(px - h), iy);
                    c.LineTo(static_cast<int>(px + h + 1), iy);
                    c.MoveTo(ix, iy);
                    s = c.NextGap();
                }
            }
        }
        c.MoveTo(x, y);
        remaining = s - r;
    }
};

TEST(DashedLine, WalkMatchesTheSegmentBySegmentReference) {
    // Upright, level and slanted segments of every length from 0 to 30,
    // with the pattern running on across them: the shortcuts of the walk
    // (no square root for upright and level ones, no stepping for a segment
    // that ends inside its piece) change no pixel and no pattern state.
    for (int style = 1; style <= 10; ++style) {
        for (int width : {1, 2}) {
            for (int unit : {7, 13}) {
                DashFixture walked(120, 120);
                DashFixture reference(120, 120);
                for (DashFixture* f : {&walked, &reference}) {
                    f->canvas.GetPen()->SetWidth(width);
                    f->canvas.SetDashUnit(unit);
                    f->canvas.SetLineStyle(style);
                    f->canvas.MoveTo(60, 60);
                }
                ReferenceWalk walk{reference.canvas};
                uint32_t seed = static_cast<uint32_t>(style * 31 + width * 7 + unit);
                int x = 60;
                int y = 60;
                for (int i = 0; i < 400; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    const int kind = static_cast<int>((seed >> 8) % 4);
                    const int a = static_cast<int>((seed >> 12) % 31) - 15;
                    const int b = static_cast<int>((seed >> 20) % 31) - 15;
                    x = std::clamp(x + (kind == 1 ? 0 : a), 5, 115);
                    y = std::clamp(y + (kind == 2 ? 0 : b), 5, 115);
                    walked.canvas.DashedLineTo(x, y);
                    walk.To(x, y);
                    ASSERT_EQ(walked.canvas.DashLeft(), walk.remaining)
                        << "style " << style << ", width " << width << ", segment " << i;
                    ASSERT_EQ(walked.canvas.DashDrawing(), walk.drawing);
                }
                EXPECT_EQ(Snapshot(walked.bmp), Snapshot(reference.bmp))
                    << "style " << style << ", width " << width << ", unit " << unit;
                EXPECT_GT(CountOf(walked.bmp, clBlack), 500);
            }
        }
    }
}

TEST(DashedLine, BatchDrawsWhatLineAfterLineDraws) {
    // Moves, plain lines (most of them upright, up and down a few columns)
    // and dashed lines, batched and drawn one by one; with a copying pen, where upright
    // lines are merged, and with an inverting one, where every pixel drawn
    // twice must come out twice.
    for (TPenMode mode : {pmCopy, pmXor}) {
        for (int width : {1, 3}) {
            for (int style : {0, 2, 8}) {
                DashFixture batched(100, 100);
                DashFixture plain(100, 100);
                for (DashFixture* f : {&batched, &plain}) {
                    f->canvas.GetPen()->SetMode(mode);
                    f->canvas.GetPen()->SetColor(clRed);
                    f->canvas.GetPen()->SetWidth(width);
                    f->canvas.SetDashUnit(10);
                    f->canvas.SetLineStyle(style);
                    f->canvas.MoveTo(50, 50);
                }
                batched.canvas.BeginBatch();
                uint32_t seed = static_cast<uint32_t>(mode * 17 + width * 5 + style);
                int column = 50;
                for (int i = 0; i < 600; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    const int x = 5 + static_cast<int>((seed >> 8) % 8) * 11;
                    const int y = 5 + static_cast<int>((seed >> 16) % 90);
                    const int kind = static_cast<int>((seed >> 28) % 8);
                    if (kind == 0) {
                        batched.canvas.BatchMoveTo(x, y);
                        plain.canvas.MoveTo(x, y);
                        column = x;
                    } else if (kind == 1) {
                        batched.canvas.BatchLineTo(x, y);
                        plain.canvas.LineTo(x, y);
                        column = x;
                    } else if (kind == 2) {
                        batched.canvas.DashedLineTo(x, y);
                        plain.canvas.DashedLineTo(x, y);
                        column = x;
                    } else {
                        batched.canvas.BatchLineTo(column, y);
                        plain.canvas.LineTo(column, y);
                    }
                }
                batched.canvas.EndBatch();
                EXPECT_EQ(batched.canvas.GetPenPos(), plain.canvas.GetPenPos());
                EXPECT_EQ(Snapshot(batched.bmp), Snapshot(plain.bmp))
                    << "mode " << mode << ", width " << width << ", style " << style;
                EXPECT_GT(100 * 100 - CountOf(plain.bmp, clWhite), 300);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Raised exponent

TEST(ExponentText, PlacesMantissaExponentAndSuffixByAlignment) {
    auto font = GraphPaint::MakeGraphFont(16, 0);
    auto small = GraphPaint::MakeGraphFont(10, 0);

    TBitmap probe;
    MakeBitmap(probe, 4, 4);
    TCanvas* pc = probe.GetCanvas();
    pc->GetFont()->Assign(small.get());
    const int e = pc->TextWidth("3");
    pc->GetFont()->Assign(font.get());
    const int m = pc->TextWidth("(x10");
    const int t = pc->TextWidth(")");
    const int w = m + e + t;

    for (int align : {-1, 0, 1}) {
        DashFixture f(200, 40);
        TCanvas* c = &f.canvas;
        // A solid brush fills each text cell, which shows where it went.
        c->GetBrush()->SetColor(clYellow);
        c->GetFont()->SetColor(clRed);
        DrawExponentText(c, font.get(), small.get(), "(x10", "3", ")", 100, 20, align);
        const int x0 = align < 0 ? 100 - w : align == 0 ? 100 - w / 2 : 100;
        TRect cells = InkBox(f.bmp, clYellow);
        EXPECT_EQ(cells.Left, x0) << "align " << align;
        EXPECT_EQ(cells.Right, x0 + w) << "align " << align;
        // The exponent's cell starts one pixel above the mantissa's.
        EXPECT_EQ(cells.Top, 19);
        // The text keeps the caller's colour, whatever colour the fonts carry.
        EXPECT_GT(CountOf(f.bmp, clRed), 0);
        EXPECT_EQ(CountOf(f.bmp, clBlack), 0);
        EXPECT_EQ(c->GetFont()->GetHeight(), TFont().GetHeight()) << "the font is restored";
    }
}
