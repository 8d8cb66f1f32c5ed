// Plot and paint of large graphs into an 800 x 600 bitmap at 96 dpi:
//   Solid1x1M     one trace of 1,000,000 points
//   Solid100x10k  100 traces of 10,000 points, every trace solid
//   Dashed10x100k 10 traces of 100,000 points in the dashed styles 1 to 9
//   Default100x10k 100 traces of 10,000 points in the default trace styles
//                 (traces 10 to 99 dashed)
// Each case is measured three ways: the plot pipeline alone (a fresh graph
// per iteration), the paint of a plotted graph, and the yardstick: a plain
// painter of the toolkit drawing the same points, reduced to the lowest and
// highest of each pixel column, into an image of the same size. The paints
// run on the thread that starts the program, which the engine takes as the
// UI thread. After the runs each paint is printed as a ratio to its
// yardstick of the same run, against the target ratio of its case.

#include "BasePack/Graph/Graph.h"
#include "BenchSupport.h"
#include "GuiBenchSupport.h"
#include "platform/gui/BenchKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A noisy resonance: the kind of curve a sweep gives, with enough detail
// that many points share a pixel column.
TXYZArray Curve(int points, int seed) {
    TXYZArray c;
    c.reserve(static_cast<unsigned int>(points));
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < points; ++i) {
        state = state * 1103515245u + 12345u;
        const double noise = static_cast<double>((state >> 8) & 0xFFFF) / 65536.0 - 0.5;
        const double x = 2000.0 + 1000.0 * i / points;
        const double y = -20.0 / (1.0 + std::pow((x - 2450.0 - seed) / 40.0, 2)) + 0.5 * noise;
        c.push_back(x, y);
    }
    c.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    c.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
    return c;
}

TXYZArray Traces(int traces, int points) {
    if (traces == 1) {
        return Curve(points, 0);
    }
    TXYZArray top;
    for (int k = 0; k < traces; ++k) {
        top.push_back(static_cast<double>(k), Curve(points, k));
    }
    top.X.SetAxisInfo(DT_Position, UT_Meter, UM_Milli, 0);
    return top;
}

enum Case { Solid1x1M, Solid100x10k, Dashed10x100k, Default100x10k };

TXYZArray DataOf(Case c) {
    switch (c) {
    case Solid1x1M:
        return Traces(1, 1000000);
    case Solid100x10k:
    case Default100x10k:
        return Traces(100, 10000);
    default:
        return Traces(10, 100000);
    }
}

void SetStyles(TGraph& g, Case c) {
    if (c == Default100x10k) {
        return;
    }
    for (std::size_t k = 0; k < g.TraceInfo.size(); ++k) {
        g.TraceInfo[k].LineStyle = c == Dashed10x100k ? static_cast<int8_t>(k % 9 + 1) : 0;
    }
}

void BM_Plot(benchmark::State& state) {
    const Case c = static_cast<Case>(state.range(0));
    const TXYZArray data = DataOf(c);
    for (auto _ : state) {
        TGraph g;
        g.Plot(data);
        benchmark::DoNotOptimize(g.NumTraces);
    }
}

void BM_Paint(benchmark::State& state) {
    const Case c = static_cast<Case>(state.range(0));
    TGraph g;
    g.Plot(DataOf(c));
    SetStyles(g, c);
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(800, 600);
    TCanvas* canvas = bmp.GetCanvas();
    for (auto _ : state) {
        canvas->GetBrush()->SetColor(clWhite);
        canvas->FillRect(TRect(0, 0, 800, 600));
        g.Paint(canvas, TRect(0, 0, 800, 600));
    }
    if (!g.IsGraphValid()) {
        state.SkipWithError("the graph did not paint");
    }
}

// The leaves of the data as the yardstick's traces, dashed where the graph's
// paint of the case dashes them: every trace in the dashed case, traces 10
// and on in the default styles.
std::vector<benchkit::Trace> TracesOf(const TXYZArray& data, Case c, benchkit::Extent& extent) {
    std::vector<benchkit::Trace> traces;
    bool first = true;
    CRecurseXYZArrayC(
        data,
        [&](const TXYZArray& leaf, void*) {
            if (leaf.size() == 0 || !leaf.HasXAxis() || !leaf.HasYAxis()) {
                return true;
            }
            const bool dashed = c == Dashed10x100k || (c == Default100x10k && traces.size() >= 10);
            traces.push_back({leaf.X.begin(), leaf.Y.begin(), leaf.size(), dashed});
            double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
            leaf.X.MinMax(xMin, xMax);
            leaf.Y.MinMax(yMin, yMax);
            if (first) {
                extent = {xMin, xMax, yMin, yMax};
                first = false;
            } else {
                extent = {std::min(extent.xMin, xMin), std::max(extent.xMax, xMax),
                          std::min(extent.yMin, yMin), std::max(extent.yMax, yMax)};
            }
            return true;
        },
        nullptr);
    return traces;
}

void BM_PlainPaint(benchmark::State& state) {
    const Case c = static_cast<Case>(state.range(0));
    const TXYZArray data = DataOf(c);
    benchkit::Extent extent;
    const std::vector<benchkit::Trace> traces = TracesOf(data, c, extent);
    benchkit::TracePainter painter(800, 600);
    for (auto _ : state) {
        painter.Paint(traces, extent);
    }
    if (painter.InkedPixels() == 0) {
        state.SkipWithError("the plain painter drew nothing");
    }
}

// The limit of any painter of the million points: the lowest and highest
// row of each pixel column, one vertical line per column.
void BM_ColumnLimitPaint(benchmark::State& state) {
    const Case c = static_cast<Case>(state.range(0));
    const TXYZArray data = DataOf(c);
    benchkit::Extent extent;
    const std::vector<benchkit::Trace> traces = TracesOf(data, c, extent);
    benchkit::ColumnSpanPainter painter(800, 600);
    for (auto _ : state) {
        painter.Paint(traces, extent);
    }
    if (painter.InkedPixels() == 0) {
        state.SkipWithError("the column painter drew nothing");
    }
}

} // namespace

BENCHMARK(BM_Plot)
    ->ArgName("case")
    ->Arg(Solid1x1M)
    ->Arg(Solid100x10k)
    ->Arg(Dashed10x100k)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)
    ->ArgName("case")
    ->Arg(Solid1x1M)
    ->Arg(Solid100x10k)
    ->Arg(Dashed10x100k)
    ->Arg(Default100x10k)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPaint)
    ->ArgName("case")
    ->Arg(Solid100x10k)
    ->Arg(Dashed10x100k)
    ->Arg(Default100x10k)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnLimitPaint)->ArgName("case")->Arg(Solid1x1M)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // The engine draws through the layer's own rasterizer: solid and default
    // traces are to paint, axes and legend included, in no more time than the
    // toolkit's painter takes for the traces alone. The one trace of a million
    // points is held to 1.5 times the limit of any painter of those points:
    // one vertical line per pixel column between its lowest and highest row.
    // The nine dash styles, which the toolkit's four do not match, are
    // reported only.
    struct Target {
        Case c;
        const char* label;
        const char* peer;
        const char* peerBench;
        double ratio; // 0: reported only
    };
    const Target targets[] = {
        {Solid1x1M, "1 x 1,000,000 solid", "column min/max painter", "BM_ColumnLimitPaint", 1.5},
        {Solid100x10k, "100 x 10,000 solid", "plain painter", "BM_PlainPaint", 1.0},
        {Default100x10k, "100 x 10,000 default styles", "plain painter", "BM_PlainPaint", 1.0},
        {Dashed10x100k, "10 x 100,000 dashed styles 1 to 9", "plain painter", "BM_PlainPaint", 0}};
    for (const Target& t : targets) {
        const std::string arg = "/case:" + std::to_string(static_cast<int>(t.c));
        qvbench::PrintRatio(reporter, std::string("paint ") + t.label + " at 800 x 600",
                            "BM_Paint" + arg, t.peer, std::string(t.peerBench) + arg, "ms",
                            t.ratio);
    }
    return 0;
}
