// Trace legends: measuring the entries, the two layouts, and what is drawn
// for each trace.

#include "BasePack/Graph/Graph.h"
#include "BasePack/Graph/GraphFont.h"
#include "tests/support/PixelTools.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// n flat traces named "1 GHz", "2 GHz", ...; trace k at height k + 1.5.
TXYZArray NamedTraces(int n) {
    std::vector<TXYZArray> curves;
    for (int k = 0; k < n; ++k) {
        curves.push_back(xyztest::SweepInDecibels({0, 10}, {k + 1.5, k + 1.5}));
    }
    return xyztest::described::Level(xyztest::Steps(1, 1, curves.size()), curves,
                                     xyztest::kGigahertz);
}

// A graph with a drawing canvas on a bitmap, as inside a paint at px 16.
struct LegendBench {
    explicit LegendBench(int traces, int w = 400, int h = 200) {
        g.Plot(NamedTraces(traces));
        MakeBitmap(bmp, w, h);
        canvas.SetHandle(bmp.GetCanvas()->GetHandle());
        font = GraphPaint::MakeGraphFont(16, 0);
        canvas.GetFont()->Assign(font.get());
        g.DrawCanvas = &canvas;
        g.FontPixelHeight = 16;
        g.ColorOutput = true;
    }
    ~LegendBench() {
        g.DrawCanvas = nullptr;
        canvas.SetHandle(nullptr);
    }
    int Width(const AnsiString& text) { return canvas.TextWidth(text); }

    TGraph g;
    TBitmap bmp;
    TDrawCanvas canvas;
    std::unique_ptr<TFont> font;
};

// Pixels of the colour on row y from x0 (inclusive) to x1 (exclusive).
int RunOnRow(TBitmap& bmp, int y, int x0, int x1, TColor colour) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        n += bmp.GetCanvas()->GetPixel(x, y) == colour ? 1 : 0;
    }
    return n;
}

int CountIn(TBitmap& bmp, const TRect& r, TColor colour) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        n += RunOnRow(bmp, y, r.Left, r.Right, colour);
    }
    return n;
}

constexpr TColor kRed = 0x0000FF;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;

} // namespace

TEST(LegendMeasure, StrideIsTheWidestNamePlusHalfAPixelHeight) {
    LegendBench b(2);
    const int widest = std::max(b.Width("1 GHz"), b.Width("2 GHz"));
    EXPECT_TRUE(b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 600, 300));
    EXPECT_EQ(b.g.LegendEntryCount, 2);
    EXPECT_EQ(b.g.LegendStride, widest + 8);
    EXPECT_EQ(b.g.LegendMargin, 3);
    // One row of entries: px plus the two margins.
    EXPECT_EQ(b.g.LegendHeight, 16 + 6);
    EXPECT_EQ(b.g.LegendEntriesPerRow, (600 - 6) / b.g.LegendStride);
}

TEST(LegendMeasure, EntriesWrapIntoRowsAndColumns) {
    LegendBench b(3);
    b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 600, 300);
    const int stride = b.g.LegendStride;
    // Room for two entries a row: two rows.
    b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 2 * stride + 6 + 5, 300);
    EXPECT_EQ(b.g.LegendEntriesPerRow, 2);
    EXPECT_EQ(b.g.LegendHeight, 2 * 16 + 6);
    // Room for one entry a column: three columns.
    b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 600, 16 + 6 + 10);
    EXPECT_EQ(b.g.LegendEntriesPerColumn, 1);
    EXPECT_EQ(b.g.LegendWidth, 3 * stride + 6 - 8);
}

TEST(LegendMeasure, VerticalFormWhenItLeavesMoreRoom) {
    LegendBench b(2);
    // Wide and low: the width a vertical legend takes hurts less.
    EXPECT_TRUE(b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 600, 300));
    EXPECT_GT(600 - b.g.LegendWidth, 300 - b.g.LegendHeight);
    EXPECT_FALSE(b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 100, 600));
}

TEST(LegendMeasure, NoEntryMeansNoLegend) {
    LegendBench b(3);
    for (TTraceInfo& t : b.g.TraceInfo) {
        t.Flags |= TIF_NoLegend;
    }
    EXPECT_FALSE(b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 600, 300));
    EXPECT_EQ(b.g.LegendEntryCount, 0);
    EXPECT_EQ(b.g.LegendHeight, 0);
    EXPECT_EQ(b.g.LegendWidth, 0);
    // Hidden traces and traces without a name have no entry either; a name
    // that measures nothing still leaves a stride to divide by.
    b.g.TraceInfo[0].Flags = TIF_Hidden;
    b.g.TraceInfo[1].Flags = 0;
    b.g.TraceInfo[1].DefaultName = "";
    b.g.TraceInfo[2].Flags = TIF_UserNamed;
    b.g.TraceInfo[2].UserName = "\x01";
    b.g.FontPixelHeight = 1;
    b.g.EvaluateLegendEntries(b.g.GetPlottedArray(), 600, 300);
    EXPECT_EQ(b.g.LegendEntryCount, 1);
    EXPECT_GE(b.g.LegendStride, 1);
}

TEST(LegendDraw, HorizontalLegendSkipsTracesWithoutAnEntryAndClosesUp) {
    TGraph g;
    g.Plot(NamedTraces(3));
    g.SetScale(10, 4, 0, 0);
    g.TraceInfo[1].Flags |= TIF_NoLegend;
    TBitmap bmp;
    MakeBitmap(bmp, 600, 400);
    g.Paint(bmp.GetCanvas(), TRect(0, 0, 600, 400));

    // One row: the plot starts below a 22-pixel legend and its margin.
    EXPECT_EQ(g.LegendHeight, 22);
    EXPECT_EQ(g.GetGraphRect().Top, 2 + 22 + 3);
    const TRect box(g.GetGraphRect().Left, 3, g.GetGraphRect().Right, 3 + 22);
    // The box in the frame pen.
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(box.Left, box.Top + 5), clBlack);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(box.Left + 5, box.Top), clBlack);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(box.Right - 1, box.Top + 5), clBlack);

    // Entries start a margin inside: the line sample along the top of each
    // name, as long as the name, in the trace's colour.
    TBitmap probe;
    MakeBitmap(probe, 4, 4);
    auto font = GraphPaint::MakeGraphFont(16, 0);
    probe.GetCanvas()->GetFont()->Assign(font.get());
    const int w0 = probe.GetCanvas()->TextWidth("1 GHz");
    const int w2 = probe.GetCanvas()->TextWidth("3 GHz");
    const int x0 = box.Left + 3;
    const int y0 = box.Top + 3;
    EXPECT_EQ(RunOnRow(bmp, y0, x0, x0 + w0, kRed), w0);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(x0 + w0, y0), clWhite);
    // The third trace takes the second place.
    const int x1 = x0 + g.LegendStride;
    EXPECT_EQ(RunOnRow(bmp, y0, x1, x1 + w2, kBlue), w2);
    // Names are written in the trace's colour under the sample.
    EXPECT_GT(CountIn(bmp, TRect(x0, y0 + 1, x0 + w0, y0 + 17), kRed), 20);
    EXPECT_GT(CountIn(bmp, TRect(x1, y0 + 1, x1 + w2, y0 + 17), kBlue), 20);
    // The second trace keeps its line in the plot but has no entry.
    EXPECT_EQ(CountIn(bmp, box, kLime), 0);
    EXPECT_GT(CountIn(bmp, g.ClipRect, kLime), 100);
}

TEST(LegendDraw, SingleTraceShowsALegendOnlyWhenNamed) {
    const TXYZArray curve = xyztest::SweepInDecibels({0, 1}, {1, 2});
    TGraph g;
    g.Plot(curve);
    TBitmap bmp;
    MakeBitmap(bmp, 600, 400);
    g.Paint(bmp.GetCanvas(), TRect(0, 0, 600, 400));
    EXPECT_EQ(g.LegendHeight, 0);
    EXPECT_EQ(g.GetGraphRect().Top, 5);

    g.TraceInfo[0].UserName = "Measured";
    g.TraceInfo[0].Flags |= TIF_UserNamed;
    g.Paint(bmp.GetCanvas(), TRect(0, 0, 600, 400));
    EXPECT_EQ(g.LegendHeight, 22);
    EXPECT_EQ(g.GetGraphRect().Top, 27);
}

TEST(LegendDraw, VerticalLegendFillsColumnsRightOfThePlot) {
    LegendBench b(9, 600, 200);
    TGraph& g = b.g;
    g.GraphRect = TRect(10, 10, 200, 150);
    g.EvaluateLegendEntries(g.GetPlottedArray(), 190, 140);
    g.DrawVerticalLegend(g.GetPlottedArray());

    const int ox = 200 + 32;
    EXPECT_EQ(b.bmp.GetCanvas()->GetPixel(ox, 50), clBlack);
    EXPECT_EQ(b.bmp.GetCanvas()->GetPixel(ox + g.LegendWidth - 1, 50), clBlack);
    EXPECT_EQ(b.bmp.GetCanvas()->GetPixel(ox + g.LegendWidth, 50), clWhite);
    // Entries go down a px apart until the bottom limit (150 - 16 - 3),
    // then on in the next column: eight in the first, the ninth at the top
    // of the second.
    const int x0 = ox + 3;
    const int w = b.Width("1 GHz");
    for (int k = 0; k < 8; ++k) {
        const TColor colour = g.DefaultTraceColors[k];
        EXPECT_EQ(RunOnRow(b.bmp, 13 + 16 * k, x0, x0 + w, colour), w) << k;
    }
    const int w8 = b.Width("9 GHz");
    EXPECT_EQ(
        RunOnRow(b.bmp, 13, x0 + g.LegendStride, x0 + g.LegendStride + w8, g.DefaultTraceColors[8]),
        w8);
}

TEST(LegendDraw, LegendThatLeavesNoRoomForThePlotIsLeftOut) {
    TGraph g;
    g.Plot(NamedTraces(300));
    TBitmap bmp;
    MakeBitmap(bmp, 600, 400);
    g.Paint(bmp.GetCanvas(), TRect(0, 0, 600, 400));
    EXPECT_EQ(g.LegendHeight, 0);
    EXPECT_EQ(g.GetGraphRect(), TRect(64, 5, 596, 364));
    EXPECT_TRUE(g.IsGraphValid());
    // The traces are drawn; nothing above the plot but the empty box row.
    EXPECT_GT(CountIn(bmp, g.ClipRect, kRed), 100);
    EXPECT_EQ(CountIn(bmp, TRect(0, 0, 600, 3), kRed), 0);
}
