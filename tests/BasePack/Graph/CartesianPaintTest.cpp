// The paint dispatch and the Cartesian painter, judged by what lands in the
// bitmap: layout at 96 dpi, frame, grid, labels, traces in their colours,
// styles and widths, clipping, and the per-column reduction.

#include "BasePack/Graph/Graph.h"
#include "BasePack/Graph/GraphFont.h"
#include "tests/support/PixelTools.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

TXYZArray Curve(const std::vector<double>& x, const std::vector<double>& y) {
    return xyztest::SweepInDecibels(x, y);
}

// The children at 1, 2, 3... GHz.
TXYZArray Level(const std::vector<TXYZArray>& children) {
    return xyztest::described::Level(xyztest::Steps(1, 1, children.size()), children,
                                     xyztest::kGigahertz);
}

// n flat traces, trace k at height k + 1, over x 0 to 10.
TXYZArray FlatTraces(int n) {
    std::vector<TXYZArray> curves;
    for (int k = 0; k < n; ++k) {
        curves.push_back(Curve({0, 10}, {k + 1.0, k + 1.0}));
    }
    return Level(curves);
}

// The sample sweep's shape: return loss and VSWR of a dipole over frequency.
TXYZArray Sweep() {
    std::vector<double> fs;
    std::vector<double> losses;
    std::vector<double> ratios;
    for (int i = 0; i <= 200; ++i) {
        const double f = 2250.0 + 2.0 * i;
        const double detune = f / 2450.0 - 2450.0 / f;
        const double x = 73.0 * 9.0 * detune;
        const double gamma = std::sqrt((23.0 * 23.0 + x * x) / (123.0 * 123.0 + x * x));
        fs.push_back(f);
        losses.push_back(-20.0 * std::log10(gamma));
        ratios.push_back((1 + gamma) / (1 - gamma));
    }
    using namespace xyztest;
    TXYZArray loss =
        described::Curve(fs, losses, kMegahertz, {DT_UserLabel, UT_Default, UM_None, AF_Decibel});
    loss.Y.SetLabel("Return Loss");
    const TXYZArray vswr = described::Curve(fs, ratios, kMegahertz, {DT_VSWR, UT_None, UM_None, 0});
    return described::Level({4, 6}, {loss, vswr}, {DT_Format, UT_None, UM_None, 0});
}

struct Canvas {
    Canvas(int w, int h, TPixelFormat format = pf24bit) { MakeBitmap(bmp, w, h, format); }
    TColor At(int x, int y) { return bmp.GetCanvas()->GetPixel(x, y); }
    TBitmap bmp;
};

// The graph painted at 96 dpi into a w x h bitmap.
std::unique_ptr<Canvas> Painted(TGraph& g, int w = 600, int h = 400,
                                TPixelFormat format = pf24bit) {
    auto c = std::make_unique<Canvas>(w, h, format);
    g.Paint(c->bmp.GetCanvas(), TRect(0, 0, w, h));
    return c;
}

// Pixels of the box in a that differ from b.
int Differences(TBitmap& a, TBitmap& b, const TRect& box) {
    int n = 0;
    for (int y = box.Top; y < box.Bottom; ++y) {
        for (int x = box.Left; x < box.Right; ++x) {
            n += a.GetCanvas()->GetPixel(x, y) != b.GetCanvas()->GetPixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

// The text as the painter writes a label (normal font of px, clear brush)
// onto a white bitmap of the same size; answers the text's cell.
TRect Reference(TBitmap& ref, int w, int h, int px, const AnsiString& text, int x, int y) {
    MakeBitmap(ref, w, h);
    TCanvas* c = ref.GetCanvas();
    auto font = GraphPaint::MakeGraphFont(px, 0);
    c->GetFont()->Assign(font.get());
    c->GetFont()->SetColor(clBlack);
    c->GetBrush()->SetStyle(bsClear);
    c->TextOut(x, y, text);
    const TSize size = c->TextExtent(text);
    return TRect(x, y, x + size.cx, y + size.cy);
}

int TextWidth(int px, const AnsiString& text) {
    TBitmap probe;
    MakeBitmap(probe, 2, 2);
    auto font = GraphPaint::MakeGraphFont(px, 0);
    probe.GetCanvas()->GetFont()->Assign(font.get());
    return probe.GetCanvas()->TextWidth(text);
}

// Rows of the column x (within [top, bottom)) that hold the colour.
int RunInColumn(Canvas& c, int x, int top, int bottom, TColor colour) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        n += c.At(x, y) == colour ? 1 : 0;
    }
    return n;
}

// Pixels of the colour inside r.
int CountIn(TBitmap& bmp, const TRect& r, TColor colour) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            n += bmp.GetCanvas()->GetPixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

constexpr TColor kRed = 0x0000FF;
constexpr TColor kLime = 0x00FF00;

} // namespace

// ---------------------------------------------------------------------------
// Layout

TEST(CartesianLayout, RectanglesAt96DpiFollowTheFontPixelHeight) {
    struct Case {
        int points;
        AnsiString title;
        TRect paint;
        int px;
        TRect plot;
    };
    const Case cases[] = {
        // px 16: 4 px left, 2.25 px below, px / 4 right, 0.125 px above,
        // then a legend margin of 3 under an empty legend.
        {12, "", TRect(0, 0, 600, 400), 16, TRect(64, 5, 596, 364)},
        {12, "", TRect(10, 20, 610, 420), 16, TRect(74, 25, 606, 384)},
        // A title takes 1.5 px off the top.
        {12, "Title", TRect(0, 0, 600, 400), 16, TRect(64, 29, 596, 364)},
        // px 10: margin 2.
        {8, "", TRect(0, 0, 600, 400), 10, TRect(40, 3, 598, 377)},
    };
    for (const Case& c : cases) {
        TGraph g;
        g.SetFontSize(c.points);
        g.Plot(Curve({0, 1}, {0, 1}));
        if (!c.title.IsEmpty()) {
            g.SetTitle(c.title);
        }
        auto painted = std::make_unique<Canvas>(640, 440);
        g.Paint(painted->bmp.GetCanvas(), c.paint);
        EXPECT_EQ(g.FontPixelHeight, c.px) << c.points;
        EXPECT_EQ(g.GetGraphRect(), c.plot) << c.points << " " << c.title.c_str();
        const int k = std::max(1, c.px / 16);
        EXPECT_EQ(g.ClipRect,
                  TRect(c.plot.Left + k, c.plot.Top + k, c.plot.Right - k, c.plot.Bottom - k));
        EXPECT_EQ(g.PaintRect.Top, c.paint.Top + (c.title.IsEmpty() ? 0 : 24));
        EXPECT_TRUE(g.IsGraphValid());
    }
}

TEST(CartesianLayout, FrameLiesOnThePlotRectanglesEdges) {
    TGraph g;
    g.Plot(Curve({0, 1}, {0, 1}));
    auto c = Painted(g);
    const TRect r = g.GetGraphRect();
    for (int x = r.Left; x < r.Right; ++x) {
        ASSERT_EQ(c->At(x, r.Top), clBlack) << x;
        ASSERT_EQ(c->At(x, r.Bottom - 1), clBlack) << x;
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
        ASSERT_EQ(c->At(r.Left, y), clBlack) << y;
        ASSERT_EQ(c->At(r.Right - 1, y), clBlack) << y;
    }
    // Right and bottom edges lie outside, as for every rectangle.
    EXPECT_EQ(c->At(r.Right, r.Top + 40), clWhite);
    EXPECT_EQ(c->At(r.Left + 40, r.Bottom), clWhite);
}

TEST(CartesianLayout, TitleIsCentredAtTheTop) {
    TGraph g;
    g.Plot(Curve({0, 1}, {0, 1}));
    g.SetTitle("Return Loss");
    auto c = Painted(g);
    TBitmap ref;
    const int w = TextWidth(19, "Return Loss");
    const TRect cell = Reference(ref, 600, 400, 19, "Return Loss", (600 - w) / 2, 0);
    EXPECT_GT(CountOf(ref, clBlack), 50);
    EXPECT_EQ(Differences(c->bmp, ref, cell), 0);
}

// ---------------------------------------------------------------------------
// Axes

TEST(CartesianAxes, LinearTicksGridAndEngineeringExponent) {
    TGraph g;
    g.Plot(Curve({0, 12000}, {0, 10}));
    g.SetScale(12000, 10, 0, 0);
    ASSERT_EQ(g.XScale.Step, 2000.0);
    ASSERT_EQ(g.XScale.Exponent, 3);
    auto c = Painted(g);
    // 600 x 400 at 96 dpi: the plot spans columns 64 to 596, 532 for 12000.
    const TRect r = g.GetGraphRect();
    ASSERT_EQ(r, TRect(64, 5, 596, 364));
    EXPECT_DOUBLE_EQ(g.XFactor, 532 / 12000.0);
    const int mid = (r.Top + r.Bottom) / 2;
    const int quarter = r.Top + (r.Bottom - r.Top) / 4;
    const int columns[5] = {153, 241, 330, 419, 507};
    for (int k = 1; k <= 5; ++k) {
        const int x = columns[k - 1];
        EXPECT_EQ(c->At(x, mid), clBlack) << "grid line " << k;
        EXPECT_EQ(c->At(x + 3, quarter), clWhite);
        // Ticks are labelled 2, 4, ... 10 below the axis.
        const AnsiString label = AnsiString(2 * k);
        const int w = TextWidth(16, label);
        TBitmap ref;
        const TRect cell = Reference(ref, 600, 400, 16, label, x - w / 2, r.Bottom + 2);
        EXPECT_EQ(Differences(c->bmp, ref, cell), 0) << label.c_str();
    }
    // End labels, and "(x10" with a raised 3 and ")" at the right end.
    {
        TBitmap ref;
        const TRect cell = Reference(ref, 600, 400, 16, "0", r.Left, r.Bottom + 2);
        EXPECT_EQ(Differences(c->bmp, ref, cell), 0);
    }
    {
        TBitmap ref;
        MakeBitmap(ref, 600, 400);
        auto normal = GraphPaint::MakeGraphFont(16, 0);
        auto small = GraphPaint::MakeGraphFont(10, 0);
        TCanvas* rc = ref.GetCanvas();
        rc->GetBrush()->SetStyle(bsClear);
        DrawExponentText(rc, normal.get(), small.get(), "(x10", "3", ")", r.Right,
                         r.Bottom + static_cast<int>(1.2 * 16), -1);
        const TRect box = InkBox(ref, clBlack);
        ASSERT_FALSE(box.IsEmpty());
        EXPECT_EQ(Differences(c->bmp, ref, TRect(box.Left - 2, box.Top, r.Right, box.Bottom + 2)),
                  0);
    }
}

TEST(CartesianAxes, HorizontalLabelsKeepTwiceTheirWidthApart) {
    // 0 to 1.2 in steps of 0.2 across a narrow plot: the labels are wider
    // than half the tick spacing, so only some are written; every tick keeps
    // its grid line.
    TGraph g;
    g.Plot(Curve({0, 1.2}, {0, 10}));
    g.SetScale(1.2, 10, 0, 0);
    auto c = Painted(g, 64 + 4 + 160, 300);
    const TRect r = g.GetGraphRect();
    ASSERT_EQ(r.Right - r.Left, 160);
    int last = r.Left;
    int written = 0;
    int skipped = 0;
    const int columns[5] = {91, 117, 144, 171, 197};
    for (int k = 1; k <= 5; ++k) {
        const int x = columns[k - 1];
        // Near the bottom, where the rising trace is still far left.
        EXPECT_EQ(c->At(x, r.Bottom - 4), clBlack);
        const AnsiString label = AnsiString::Format("%g", k * 0.2);
        const int w = TextWidth(16, label);
        TBitmap ref;
        const TRect cell =
            Reference(ref, c->bmp.GetWidth(), 300, 16, label, x - w / 2, r.Bottom + 2);
        if (last + 2 * w < x && x + 2 * w < r.Right) {
            EXPECT_EQ(Differences(c->bmp, ref, cell), 0) << label.c_str();
            last = x;
            ++written;
        } else {
            // Nothing of the skipped label: its place between the end labels
            // stays white.
            EXPECT_NE(Differences(c->bmp, ref, cell), 0) << label.c_str();
            ++skipped;
        }
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(skipped, 0);
}

TEST(CartesianAxes, LogarithmicAxisDrawsTheDecadeGrid) {
    TGraph g;
    g.Plot(Curve({1, 1000}, {0, 10}));
    g.XScale.AutoLog = false;
    g.XScale.Log = true;
    g.CountTracesAndGetAutoSettings();
    ASSERT_EQ(g.XScale.ScaleMin, 1.0);
    ASSERT_EQ(g.XScale.ScaleMax, 1000.0);
    auto c = Painted(g);
    // Three decades over columns 64 to 596.
    const TRect r = g.GetGraphRect();
    ASSERT_EQ(r, TRect(64, 5, 596, 364));
    EXPECT_DOUBLE_EQ(g.LogXFactor, 532 / 3.0);
    // Near the bottom, where the rising trace is still far left.
    const int row = r.Bottom - 4;
    const std::map<int, int> columns = {
        {2, 117},   {3, 149},   {4, 171},   {5, 188},   {6, 202},   {7, 214},   {8, 224},
        {9, 233},   {10, 241},  {20, 295},  {30, 326},  {40, 348},  {50, 365},  {60, 379},
        {70, 391},  {80, 401},  {90, 411},  {100, 419}, {200, 472}, {300, 503}, {400, 525},
        {500, 543}, {600, 557}, {700, 569}, {800, 579}, {900, 588}};
    for (const auto& [value, x] : columns) {
        EXPECT_EQ(c->At(x, row), clBlack) << value;
    }
    // Between 1 and 2 (1.4 on column 90) there is no line.
    EXPECT_EQ(c->At(90, row), clWhite);
    // End labels "10" with exponents 0 and 3, decade labels 10^1 and 10^2.
    TBitmap ref;
    MakeBitmap(ref, 600, 400);
    auto normal = GraphPaint::MakeGraphFont(16, 0);
    auto small = GraphPaint::MakeGraphFont(10, 0);
    TCanvas* rc = ref.GetCanvas();
    rc->GetBrush()->SetStyle(bsClear);
    DrawExponentText(rc, normal.get(), small.get(), "10", "0", "", r.Left, r.Bottom + 2, 1);
    DrawExponentText(rc, normal.get(), small.get(), "10", "3", "", r.Right, r.Bottom + 2, -1);
    DrawExponentText(rc, normal.get(), small.get(), "10", "1", "", 241, r.Bottom + 2, 0);
    DrawExponentText(rc, normal.get(), small.get(), "10", "2", "", 419, r.Bottom + 2, 0);
    EXPECT_EQ(Differences(c->bmp, ref, TRect(r.Left - 20, r.Bottom + 1, r.Right, r.Bottom + 19)),
              0);
}

TEST(CartesianAxes, LogEndLabelWithAMantissa) {
    TGraph g;
    g.Plot(Curve({1, 2}, {0.05, 230}));
    g.YScale.AutoLog = false;
    g.YScale.Log = true;
    g.CountTracesAndGetAutoSettings();
    ASSERT_NEAR(g.YScale.ScaleMin, 0.05, 1e-12);
    auto c = Painted(g);
    const TRect r = g.GetGraphRect();
    TBitmap ref;
    MakeBitmap(ref, 600, 400);
    auto normal = GraphPaint::MakeGraphFont(16, 0);
    auto small = GraphPaint::MakeGraphFont(10, 0);
    ref.GetCanvas()->GetBrush()->SetStyle(bsClear);
    DrawExponentText(ref.GetCanvas(), normal.get(), small.get(), "5x10", "-2", "", r.Left - 2,
                     r.Bottom - 16, -1);
    const TRect box = InkBox(ref, clBlack);
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_EQ(Differences(c->bmp, ref, box), 0);
}

// ---------------------------------------------------------------------------
// Traces

TEST(CartesianTraces, SweepShowsFrameAndTheFirstTwoDefaultColours) {
    TGraph g;
    g.Plot(Sweep());
    ASSERT_EQ(g.NumTraces, 2);
    auto c = Painted(g, 800, 600);
    const TRect r = g.GetGraphRect();
    EXPECT_EQ(c->At(r.Left, (r.Top + r.Bottom) / 2), clBlack);
    EXPECT_EQ(c->At((r.Left + r.Right) / 2, r.Bottom - 1), clBlack);
    int red = 0;
    int lime = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor p = c->At(x, y);
            red += p == kRed ? 1 : 0;
            lime += p == kLime ? 1 : 0;
        }
    }
    EXPECT_GT(red, 500);
    EXPECT_GT(lime, 500);
    // Below the plot no trace colour: traces stay clipped.
    for (int y = r.Bottom; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            ASSERT_NE(c->At(x, y), kRed);
        }
    }
}

TEST(CartesianTraces, FifoCounterShiftsColoursAndStyles) {
    TGraph g;
    TBitmap bmp;
    MakeBitmap(bmp, 10, 10);
    TDrawCanvas dc;
    dc.SetHandle(bmp.GetCanvas()->GetHandle());
    g.DrawCanvas = &dc;
    g.FontPixelHeight = 16;
    g.FIFOCounter = 8;
    struct Case {
        bool colour;
        int trace;
        TColor pen;
        int style;
    };
    const Case cases[] = {
        {true, 0, 0xFF007F, 0},
        {true, 1, 0x7F7F7F, 0},
        {true, 2, kRed, 1},
        {true, 3, kLime, 1},
        // A monochrome device: black, the styles take turns.
        {false, 0, clBlack, 8},
        {false, 1, clBlack, 9},
        {false, 2, clBlack, 0},
    };
    for (const Case& c : cases) {
        g.ColorOutput = c.colour;
        g.TraceNumber = c.trace;
        g.InitCanvasTrace(TTraceInfo());
        EXPECT_EQ(dc.GetPen()->GetColor(), c.pen) << c.colour << " " << c.trace;
        EXPECT_EQ(dc.GetFont()->GetColor(), c.pen);
        EXPECT_EQ(dc.GetLineStyle(), c.style) << c.colour << " " << c.trace;
        EXPECT_EQ(dc.GetPen()->GetWidth(), 1);
    }
    // A counter from a file may be anything: it still picks a table entry.
    for (int fifo : {-1, -13, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        g.FIFOCounter = fifo;
        g.ColorOutput = true;
        g.TraceNumber = 5;
        g.InitCanvasTrace(TTraceInfo());
        const long long k = 5LL + fifo;
        EXPECT_EQ(dc.GetPen()->GetColor(), g.DefaultTraceColors[((k % 10) + 10) % 10]) << fifo;
        EXPECT_EQ(dc.GetLineStyle(), (((k % 100) + 100) % 100) / 10) << fifo;
    }
    // The trace's own settings win.
    TTraceInfo own;
    own.Color = 0x123456;
    own.LineStyle = 4;
    own.LineWidth = 3;
    g.InitCanvasTrace(own);
    EXPECT_EQ(dc.GetPen()->GetColor(), 0x123456);
    EXPECT_EQ(dc.GetLineStyle(), 4);
    EXPECT_EQ(dc.GetPen()->GetWidth(), 3);
    g.DrawCanvas = nullptr;
    dc.SetHandle(nullptr);
}

TEST(CartesianTraces, EleventhTraceIsDashedAndTheMonochromeDeviceDrawsBlack) {
    TGraph g;
    g.Plot(FlatTraces(11));
    g.SetScale(10, 12, 0, 0);
    auto c = Painted(g);
    const TRect clip = g.ClipRect;
    const auto redIn = [&](int y) {
        int n = 0;
        for (int x = clip.Left; x < clip.Right; ++x) {
            n += c->At(x, y) == kRed ? 1 : 0;
        }
        return n;
    };
    // Trace 0 is red and solid; trace 10 is red again, in style 1 (dashes
    // of 12.8 and gaps of 3.2 pixels).
    // Values 1 and 11 lie on rows 337 and 70 below the legend's two rows.
    EXPECT_EQ(redIn(337), clip.Width());
    const int dashed = redIn(70);
    EXPECT_GT(dashed, clip.Width() * 7 / 10);
    EXPECT_LT(dashed, clip.Width() * 9 / 10);

    // On a monochrome device every trace is black and the styles take
    // turns: trace 0 solid, trace 1 in style 1. Both lie between grid lines.
    TGraph m;
    m.Plot(Level({Curve({0, 10}, {1.25, 1.25}), Curve({0, 10}, {2.75, 2.75})}));
    m.SetScale(10, 4, 0, 0);
    auto mono = Painted(m, 600, 400, pf1bit);
    EXPECT_FALSE(m.ColorOutput);
    EXPECT_EQ(CountOf(mono->bmp, clBlack) + CountOf(mono->bmp, clWhite), 600 * 400);
    // 1.25 and 2.75 lie on rows 259 and 132.
    int inked0 = 0;
    int inked1 = 0;
    for (int x = m.ClipRect.Left; x < m.ClipRect.Right; ++x) {
        inked0 += mono->At(x, 259) == clBlack ? 1 : 0;
        inked1 += mono->At(x, 132) == clBlack ? 1 : 0;
    }
    EXPECT_EQ(inked0, m.ClipRect.Width());
    EXPECT_GT(inked1, m.ClipRect.Width() * 7 / 10);
    EXPECT_LT(inked1, m.ClipRect.Width() * 9 / 10);
}

TEST(CartesianTraces, WidthsAndHighlight) {
    TGraph g;
    g.Plot(FlatTraces(2));
    g.SetScale(10, 3, 0, 0);
    g.TraceInfo[1].LineWidth = 2;
    auto c = Painted(g);
    const TRect clip = g.ClipRect;
    const int x = (clip.Left + clip.Right) / 2;
    EXPECT_EQ(RunInColumn(*c, x, clip.Top, clip.Bottom, kRed), 1);
    EXPECT_EQ(RunInColumn(*c, x, clip.Top, clip.Bottom, kLime), 2);
    // Highlighted: three times as thick, drawn over the graph.
    g.HighlightTrace(1, c->bmp.GetCanvas());
    EXPECT_EQ(RunInColumn(*c, x, clip.Top, clip.Bottom, kLime), 6);
    g.HighlightTrace(0, c->bmp.GetCanvas());
    EXPECT_EQ(RunInColumn(*c, x, clip.Top, clip.Bottom, kRed), 3);
    // Out of range or hidden: nothing.
    const std::vector<TColor> before = Snapshot(c->bmp);
    g.HighlightTrace(2, c->bmp.GetCanvas());
    g.HighlightTrace(-1, c->bmp.GetCanvas());
    g.TraceInfo[0].Flags |= TIF_Hidden;
    g.HighlightTrace(0, c->bmp.GetCanvas());
    EXPECT_EQ(Snapshot(c->bmp), before);
    // Nothing outside the clip rectangle of the last paint.
    EXPECT_EQ(RunInColumn(*c, clip.Left - 1, 0, 400, kLime), 0);
}

TEST(CartesianTraces, HiddenTraceIsNotDrawn) {
    TGraph g;
    g.Plot(FlatTraces(2));
    g.SetScale(10, 3, 0, 0);
    g.SetTraceHideFlags({true, false});
    auto c = Painted(g);
    EXPECT_EQ(CountOf(c->bmp, kRed), 0);
    EXPECT_GT(CountOf(c->bmp, kLime), 100);
}

TEST(CartesianTraces, ValuesFarOutsideLeaveThePlotAtItsEdge) {
    // 1e300 and -1e300 map far beyond any integer; the segments are cut in
    // floating point first, keeping their direction: the one between them
    // crosses the whole plot half way between their X positions.
    TGraph g;
    g.Plot(Curve({0, 1, 2, 3}, {1, 1e300, -1e300, 1}));
    g.SetScale(4, 10, -1, 0);
    auto c = Painted(g);
    const TRect clip = g.ClipRect;
    // X from -1 to 4 over columns 64 to 596: 1.5 on column 330.
    ASSERT_EQ(g.GetGraphRect(), TRect(64, 5, 596, 364));
    const int xm = 330;
    int rows = 0;
    for (int y = clip.Top; y < clip.Bottom; ++y) {
        bool any = false;
        for (int x = xm - 1; x <= xm + 1; ++x) {
            any = any || c->At(x, y) == kRed;
        }
        rows += any ? 1 : 0;
    }
    EXPECT_EQ(rows, clip.Height());
    // Above the first and last points (at 1): the climb from the first
    // point towards 1e300 and the crossing. Below them: the crossing and the
    // rise from -1e300 to the last point. Each is one pixel wide.
    const auto redInRow = [&](int y) {
        int red = 0;
        for (int x = clip.Left; x < clip.Right; ++x) {
            red += c->At(x, y) == kRed ? 1 : 0;
        }
        return red;
    };
    // Y from 0 to 10: 5 on row 185, 0.5 on row 346; X 0 and 3 on columns
    // 170 and 490.
    EXPECT_EQ(redInRow(185), 2);
    EXPECT_EQ(redInRow(346), 2);
    EXPECT_EQ(c->At(170, clip.Top), kRed);
    EXPECT_EQ(c->At(490, clip.Bottom - 1), kRed);
}

TEST(CartesianTraces, ExtremeValuesAndAConstantXPaintLikeOtherData) {
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<double> y;
    };
    const Case cases[] = {
        {"all X equal", {3, 3, 3}, {0, 2, 5}},
        {"Y across the whole double range", {0, 1, 2}, {-1e308, 0, 1e308}},
        {"Y next to the largest double", {0, 1, 2}, {1.7e308, 1.75e308, 1.79e308}},
        {"X across the whole double range", {-1.7e308, 0, 1.7e308}, {1, 2, 3}},
        {"Y flat at the largest double", {0, 1, 2}, {1.79e308, 1.79e308, 1.79e308}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TGraph g;
        g.Plot(Curve(k.x, k.y));
        auto c = Painted(g);
        EXPECT_TRUE(g.IsGraphValid());
        EXPECT_GT(CountOf(c->bmp, kRed), 20);
        EXPECT_TRUE(std::isfinite(g.XScale.ScaleMax) && std::isfinite(g.YScale.ScaleMax));
        EXPECT_LT(g.XScale.ScaleMin, g.XScale.ScaleMax);
        EXPECT_LT(g.YScale.ScaleMin, g.YScale.ScaleMax);
    }
}

TEST(CartesianTraces, ValuesThatAreNotFiniteBreakTheLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TGraph g;
    g.Plot(Curve({0, 1, 2, 3, 4, 5, 6}, {1, 1, nan, 1, 1, inf, 1}));
    g.SetScale(6, 2, 0, 0);
    auto c = Painted(g);
    // 600 x 400 at 96 dpi: the plot runs from column 64 to 596, one X unit
    // is 88.67 columns; the value 1 lies on row 185.
    ASSERT_EQ(g.GetGraphRect(), TRect(64, 5, 596, 364));
    const int row = 185;
    const auto red = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x) {
            n += c->At(x, row) == kRed ? 1 : 0;
        }
        return n;
    };
    // 0 to 1 and 3 to 4 are drawn; nothing joins 1 to 3 across the gap, or
    // 4 to 6 across the infinite value.
    EXPECT_EQ(red(66, 152), 152 - 66);
    EXPECT_EQ(red(155, 330), 0);
    EXPECT_EQ(red(333, 418), 418 - 333);
    EXPECT_EQ(red(421, 594), 0);
}

TEST(CartesianTraces, NoVisibleTraceShowsFrameAndCaptionsOnly) {
    {
        TGraph empty;
        auto c = Painted(empty);
        EXPECT_FALSE(empty.IsGraphValid());
        const TRect r = empty.GetGraphRect();
        EXPECT_EQ(c->At(r.Left, r.Top + 10), clBlack);
        EXPECT_EQ(c->At(r.Right - 1, r.Bottom - 10), clBlack);
    }
    TGraph g;
    g.Plot(Curve({0, 0}, {1, 1}));
    g.GraphValid = false;
    // A flat X range: nothing to scale.
    g.XScale.ScaleMax = g.XScale.ScaleMin = 5;
    auto c = Painted(g);
    EXPECT_FALSE(g.IsGraphValid());
    const TRect r = g.GetGraphRect();
    EXPECT_EQ(c->At(r.Left, r.Top + 10), clBlack);
    EXPECT_EQ(CountOf(c->bmp, kRed), 0);
    // The captions are there, the grid is not.
    EXPECT_GT(CountOf(c->bmp, clBlack), 2 * (r.Width() + r.Height()));
    EXPECT_EQ(c->At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), clWhite);

    g.GraphValid = true;
    g.Paint(c->bmp.GetCanvas(), TRect(0, 0, 600, 400));
    EXPECT_TRUE(g.IsGraphValid());
}

TEST(CartesianTraces, TargetCanvasDrawsWithItsOwnToolsAfterwards) {
    TGraph g;
    g.Plot(FlatTraces(1));
    g.TraceInfo[0].LineWidth = 4;
    auto c = Painted(g);
    TCanvas* canvas = c->bmp.GetCanvas();
    canvas->MoveTo(0, 398);
    canvas->LineTo(10, 398);
    EXPECT_EQ(c->At(5, 398), clBlack);
    EXPECT_EQ(c->At(5, 397), clWhite);
    EXPECT_EQ(c->At(5, 399), clWhite);
}

// ---------------------------------------------------------------------------
// Reduction

TEST(CartesianTraces, ColumnReductionIsPixelIdentical) {
    // Dense, noisy data: many points per pixel column, steep jumps, runs
    // that leave the plot and come back.
    std::vector<double> x;
    std::vector<double> y;
    uint32_t seed = 12345;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<double>((seed >> 8) % 1000) / 1000.0;
        x.push_back(i * 0.01);
        y.push_back(std::sin(i * 0.003) * 4 + noise * (i % 700 < 50 ? 12 : 1));
    }
    x.push_back(59.0);
    y.push_back(-1e6);
    x.push_back(60.0);
    y.push_back(0.0);
    // Solid and every dashed style: a dashed trace may merge only what keeps
    // its pixels.
    for (int style = 0; style <= 9; ++style) {
        for (int width : {1, 2}) {
            std::vector<TColor> pictures[2];
            for (bool reduce : {true, false}) {
                TGraph g;
                g.Plot(Level({Curve(x, y)}));
                g.SetScale(60, 6, 0, -6);
                g.TraceInfo[0].LineWidth = static_cast<uint8_t>(width);
                g.TraceInfo[0].LineStyle = static_cast<int8_t>(style);
                g.ReduceColumns = reduce;
                auto c = Painted(g, 300, 200);
                pictures[reduce ? 0 : 1] = Snapshot(c->bmp);
            }
            EXPECT_EQ(pictures[0], pictures[1]) << "style " << style << ", width " << width;

            EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), kRed), 300)
                << "style " << style << ", width " << width;
        }
    }
}

namespace {

// Traces that take every road through the reduction: columns that merge,
// dash pieces that turn inside a column, clipping, gaps and values at the
// ends of the double range.
struct ReductionCase {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    bool dense = false;
    bool logY = false;
};

std::vector<ReductionCase> ReductionCases() {
    std::vector<ReductionCase> cases;
    uint32_t seed = 777;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 10000) / 10000.0 - 0.5;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = std::numeric_limits<double>::max();

    ReductionCase dense{"dense noise, many points and dash turns per column", {}, {}, true};
    for (int i = 0; i < 5000; ++i) {
        dense.x.push_back(i * 0.012);
        dense.y.push_back(std::sin(i * 0.0032) * 3 + noise() * 1.5);
    }
    cases.push_back(dense);

    ReductionCase quiet{"dense and smooth, long runs inside one dash", {}, {}, true};
    for (int i = 0; i < 5000; ++i) {
        quiet.x.push_back(i * 0.012);
        quiet.y.push_back(std::sin(i * 0.0016) * 4 + noise() * 0.05);
    }
    cases.push_back(quiet);

    ReductionCase sparse{"sparse, one point every few columns", {}, {}};
    for (int i = 0; i <= 40; ++i) {
        sparse.x.push_back(i * 1.5);
        sparse.y.push_back(std::cos(i * 0.7) * 5);
    }
    cases.push_back(sparse);

    ReductionCase repeats{"repeated values and steps back and forth", {}, {}, true};
    for (int i = 0; i < 3000; ++i) {
        repeats.x.push_back(i * 0.02);
        repeats.y.push_back((i / 7) % 2 == 0 ? 1.0 : (i % 3) * 0.9 - 2);
    }
    cases.push_back(repeats);

    // Dozens of points per column on a few rows: most runs of eight points
    // stay inside the rows the column has seen, some repeat one row
    // throughout, and now and then one point sets a new extreme anywhere in
    // a run, or a column ends part way through one.
    ReductionCase plateaus{"plateaus with single spikes inside runs of points", {}, {}, true};
    for (int i = 0; i < 9000; ++i) {
        plateaus.x.push_back(i * 0.0061);
        const int k = i % 97;
        plateaus.y.push_back(k == 13 ? 4.5 : k == 58 ? -4.5 : (i / 23) % 3 == 0 ? 1.0 : noise());
    }
    cases.push_back(plateaus);

    ReductionCase clipped{"leaving the plot far and coming back", {}, {}};
    for (int i = 0; i < 4000; ++i) {
        clipped.x.push_back(i * 0.015);
        const int phase = i % 400;
        clipped.y.push_back(phase < 20 ? 1e5 * (phase - 10) : phase < 30 ? -8 : noise() * 4);
    }
    cases.push_back(clipped);

    ReductionCase gaps{"gaps of NaN and infinity", {}, {}};
    for (int i = 0; i < 4000; ++i) {
        gaps.x.push_back(i % 251 == 0 ? nan : i * 0.015);
        gaps.y.push_back(i % 97 == 0 ? nan : i % 131 == 0 ? inf : noise() * 6);
    }
    cases.push_back(gaps);

    ReductionCase extreme{"values near the ends of the double range", {}, {}};
    for (int i = 0; i < 3000; ++i) {
        extreme.x.push_back(i * 0.02);
        const int k = i % 50;
        extreme.y.push_back(k == 0    ? huge
                            : k == 1  ? -huge
                            : k == 2  ? 4.9e-324
                            : k == 25 ? -1e300
                                      : noise() * 5);
    }
    cases.push_back(extreme);

    // Columns left of the canvas: pixel 0 takes the points of (-1, 1), a
    // negative column those of (x - 1, x].
    ReductionCase outside{
        "dense on negative columns, column 0 and past the right edge", {}, {}, true};
    for (int i = 0; i < 8000; ++i) {
        outside.x.push_back(-40 + i * 0.0175);
        outside.y.push_back(std::sin(i * 0.002) * 4 + noise() * 2);
    }
    cases.push_back(outside);

    ReductionCase logY{"logarithmic values axis with values of no logarithm", {}, {}, true, true};
    for (int i = 0; i < 6000; ++i) {
        logY.x.push_back(i * 0.01);
        logY.y.push_back(i % 300 < 5 ? -1.0 : std::exp(std::sin(i * 0.004) * 3 + noise()));
    }
    cases.push_back(logY);
    return cases;
}

} // namespace

TEST(CartesianTraces, ReductionIsPixelIdenticalOnATableOfTraces) {
    // The merged columns of a reduced trace against the trace drawn segment
    // by segment, for styles 0 to 10 and pens of one to three pixels.
    // Dense traces try every style with a thin pen; the rest, and the wider
    // pens, a solid style, dashes alone, dashes with dots and doubled ones.
    for (const ReductionCase& rc : ReductionCases()) {
        for (int style = 0; style <= 10; ++style) {
            for (int width : {1, 2, 3}) {
                const bool some = style == 0 || style == 3 || style == 7 || style == 8;
                if ((width == 1 && !rc.dense && !some) || (width == 2 && !some) ||
                    (width == 3 && (!rc.dense || (style != 0 && style != 9)))) {
                    continue;
                }
                std::vector<TColor> pictures[2];
                for (bool reduce : {true, false}) {
                    TGraph g;
                    g.Plot(Level({Curve(rc.x, rc.y)}));
                    if (rc.logY) {
                        g.YScale.AutoLog = false;
                        g.YScale.Log = true;
                        g.CountTracesAndGetAutoSettings();
                    } else {
                        g.SetScale(60, 6, 0, -6);
                    }
                    g.TraceInfo[0].LineWidth = static_cast<uint8_t>(width);
                    g.TraceInfo[0].LineStyle = static_cast<int8_t>(style);
                    g.ReduceColumns = reduce;
                    auto c = Painted(g, 300, 200);
                    pictures[reduce ? 0 : 1] = Snapshot(c->bmp);
                }
                EXPECT_EQ(pictures[0], pictures[1])
                    << rc.name << ": style " << style << ", width " << width;
                EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), kRed), 100)
                    << rc.name << ": style " << style << ", width " << width;
            }
        }
    }
}

TEST(CartesianTraces, ReducedPolarAndHighlightedTracesArePixelIdentical) {
    // The polar painter and the redraw of a highlighted (three times as wide)
    // trace go through the same reduction.
    std::vector<double> x;
    std::vector<double> y;
    uint32_t seed = 99;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        x.push_back(i * 0.06);
        y.push_back(std::sin(i * 0.01) * 3 + static_cast<double>((seed >> 8) % 1000) / 500.0);
    }
    for (bool polar : {false, true}) {
        for (int style : {0, 1, 4, 8}) {
            std::vector<TColor> pictures[2];
            for (bool reduce : {true, false}) {
                TGraph g;
                g.Plot(Level({Curve(x, y)}));
                if (polar) {
                    g.SetGraphType(GT_Polar);
                }
                g.TraceInfo[0].LineStyle = static_cast<int8_t>(style);
                g.ReduceColumns = reduce;
                auto c = Painted(g, 300, 300);
                if (!polar) {
                    g.HighlightTrace(0, c->bmp.GetCanvas());
                }
                pictures[reduce ? 0 : 1] = Snapshot(c->bmp);
            }
            EXPECT_EQ(pictures[0], pictures[1])
                << (polar ? "polar" : "highlighted") << ", style " << style;
            EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), kRed), 100)
                << (polar ? "polar" : "highlighted") << ", style " << style;
        }
    }
}

TEST(CartesianLayout, PaintRectangleTooSmallForAGraphDrawsWithoutHarm) {
    for (const TRect& rect :
         {TRect(0, 0, 10, 10), TRect(0, 0, 1, 1), TRect(5, 5, 5, 5), TRect(30, 30, 0, 0)}) {
        TGraph g;
        g.Plot(FlatTraces(3));
        g.SetTitle("Title");
        auto c = std::make_unique<Canvas>(40, 40);
        g.Paint(c->bmp.GetCanvas(), rect);
        // Nothing lands beyond the paint rectangle's reach of the bitmap. An
        // inverted rectangle has no such reach: its grid and labels run over
        // the whole bitmap, so only the upright ones are checked.
        if (rect.Right >= rect.Left) {
            EXPECT_EQ(c->At(39, 39), clWhite) << rect.Left << "," << rect.Top;
        }
    }
}

TEST(CartesianAxes, StepsThatCannotBeWalkedDrawNoTicks) {
    // A step of 0, and one that would make more than 10,000 ticks: the axis
    // keeps its end labels and draws no grid; the traces are still drawn.
    for (double step : {0.0, 1e-9}) {
        TGraph g;
        g.Plot(Curve({0, 1}, {0, 1}));
        g.SetScale(1, 2, 0, -1);
        g.XScale.Step = step;
        auto c = Painted(g);
        EXPECT_TRUE(g.IsGraphValid());
        const TRect clip = g.ClipRect;
        const int row = clip.Bottom - 3;
        int black = 0;
        for (int x = clip.Left; x < clip.Right; ++x) {
            black += c->At(x, row) == clBlack ? 1 : 0;
        }
        EXPECT_EQ(black, 0) << step;
        EXPECT_GT(CountOf(c->bmp, kRed), 100) << step;
    }
}

TEST(CartesianAxes, LogarithmicAxisWithoutPositiveRangeDrawsNoDecadeGrid) {
    TGraph g;
    g.Plot(Curve({1, 100}, {0, 1}));
    g.XScale.AutoLog = false;
    g.XScale.Log = true;
    g.CountTracesAndGetAutoSettings();
    // A minimum of 0 or less, or a log step of 0, as a settings block from a
    // file may hold them.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) {
            g.XScale.ScaleMin = -5;
        } else {
            g.XScale.ScaleMin = 1;
            g.XScale.LogStep = 0;
        }
        auto c = Painted(g);
        const TRect clip = g.ClipRect;
        int black = 0;
        for (int x = clip.Left; x < clip.Right; ++x) {
            black += c->At(x, clip.Bottom - 3) == clBlack ? 1 : 0;
        }
        EXPECT_EQ(black, 0) << variant;
    }
}

TEST(CartesianLayout, FontPixelHeightIsAtLeastOne) {
    TGraph g;
    g.Plot(Curve({0, 1}, {0, 1}));
    Canvas c(200, 200);
    g.Paint(c.bmp.GetCanvas(), TRect(0, 0, 200, 200), 0, true);
    EXPECT_EQ(g.FontPixelHeight, 1);
    g.FontSize = 100000; // written straight into the block
    g.Paint(c.bmp.GetCanvas(), TRect(0, 0, 200, 200), 96, true);
    EXPECT_EQ(g.FontPixelHeight, 96 * 500 / 72);
}

TEST(CartesianTraces, TracesTheListDoesNotHoldYetDrawAsNewTraces) {
    TGraph g;
    g.Plot(FlatTraces(3));
    g.SetScale(10, 4, 0, 0);
    g.TraceInfo.resize(1);
    auto c = Painted(g);
    EXPECT_GT(CountIn(c->bmp, g.ClipRect, kRed), 100);
    EXPECT_GT(CountIn(c->bmp, g.ClipRect, kLime), 100);
    EXPECT_GT(CountIn(c->bmp, g.ClipRect, 0xFF0000), 100);
    g.HighlightTrace(2, c->bmp.GetCanvas());
    const int x = (g.ClipRect.Left + g.ClipRect.Right) / 2;
    EXPECT_EQ(RunInColumn(*c, x, g.ClipRect.Top, g.ClipRect.Bottom, 0xFF0000), 3);
}
