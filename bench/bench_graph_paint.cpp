// Plot and paint of large graphs into an 800 x 600 bitmap at 96 dpi:
//   Solid1x1M     one trace of 1,000,000 points
//   Solid100x10k  100 traces of 10,000 points, every trace solid
//   Dashed10x100k 10 traces of 100,000 points in the dashed styles 1 to 9
//   Default100x10k 100 traces of 10,000 points in the default trace styles
//                 (traces 10 to 99 dashed)
// Each case is measured twice: the plot pipeline alone (a fresh graph per
// iteration) and the paint of a plotted graph. The paint runs on the thread
// that starts the program, which the engine takes as the UI thread. After the
// runs each paint is printed against its target: met or not met.

#include "BasePack/Graph/Graph.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Target {
        Case c;
        const char* label;
        double ms; // 0: reported only
    };
    const Target targets[] = {{Solid1x1M, "1 x 1,000,000 solid", 10},
                              {Solid100x10k, "100 x 10,000 solid", 20},
                              {Default100x10k, "100 x 10,000 default styles", 40},
                              {Dashed10x100k, "10 x 100,000 dashed styles 1 to 9", 0}};
    for (const Target& t : targets) {
        const double ms = reporter.Time("BM_Paint/case:" + std::to_string(static_cast<int>(t.c)));
        if (ms <= 0) {
            continue;
        }
        if (t.ms > 0) {
            std::printf("paint %s at 800 x 600: %.1f ms (target <= %.0f ms): %s\n", t.label, ms,
                        t.ms, ms <= t.ms ? "met" : "not met");
        } else {
            std::printf("paint %s at 800 x 600: %.1f ms (reported)\n", t.label, ms);
        }
    }
    benchmark::Shutdown();
    return 0;
}
