// The views other than the Cartesian one, at 96 dpi into an 800 x 600
// bitmap unless a case says otherwise:
//   BM_SphericalFrame/step   a 1 degree pattern (181 x 361 values) as a
//                            spherical surface on a grid of the step (5, 2,
//                            1 degrees): one animation tick (mode 1) and one
//                            paint, edges drawn, as the rotating view does
//   BM_PlainSphereFaces      the yardstick of the 1 degree frame: a plain
//                            painter of the toolkit filling and outlining
//                            the 64,800 faces of the same pattern's 1 degree
//                            surface, projected and sorted back to front
//                            once before the runs
//   BM_SphericalPlot/step    the plot and preparation of the same pattern
//   BM_Polar                 one 1 degree cut of 361 points
//   BM_Temperature/n/w       a map of n curves (37, 91, 181) by 2n - 1 points
//   BM_Radar/n/w             the same data as a radar map; w the bitmap
//                            width (800 or 1600, at 4:3)
//   BM_PlainPerPixelMap/w    the yardstick of the maps: a plain painter of
//                            the toolkit colouring every pixel of a w x 3w/4
//                            image one by one and drawing it onto another
//   BM_DashedFarScale        a dashed 16,000-point trace whose scale lies far
//                            from its data
// After the runs each map at 800 x 600 is printed as a ratio to the plain
// per-pixel map of the same run, against its target; the 1 degree spherical
// frame as a ratio to the plain painter of its faces, against its target.
// The paint runs on the thread that starts the program, which the engine
// takes as the UI thread.

#include "BasePack/Graph/Graph.h"
#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "platform/gui/BenchKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A dipole-like pattern on a grid of the step in degrees.
TXYZArray Pattern(double step) {
    TXYZArray top;
    const int levels = static_cast<int>(std::lround(180 / step)) + 1;
    const int points = static_cast<int>(std::lround(360 / step)) + 1;
    for (int i = 0; i < levels; ++i) {
        const double t = i * step;
        TXYZArray curve;
        curve.reserve(static_cast<unsigned int>(points));
        for (int j = 0; j < points; ++j) {
            const double p = j * step;
            const double s = std::sin(t * kPi / 180);
            const double gain =
                10 * std::log10(std::max(1e-4, s * s * (1 + 0.2 * std::cos(p * kPi / 90))));
            curve.push_back(p, gain);
        }
        curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
        curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
        top.push_back(t, curve);
    }
    top.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    return top;
}

struct Surface {
    Surface(int w, int h) : width(w), height(h) {
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(w, h);
    }
    void Paint(TGraph& g) {
        TCanvas* c = bmp.GetCanvas();
        c->GetBrush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, width, height));
        g.Paint(c, TRect(0, 0, width, height));
    }
    int width;
    int height;
    TBitmap bmp;
};

void BM_SphericalFrame(benchmark::State& state) {
    const int step = static_cast<int>(state.range(0));
    TGraph g;
    g.Plot(Pattern(1));
    g.SetGraphType(GT_Spherical);
    g.SetGridStepSize(step);
    g.SetSurfaceLineType(SLT_Default);
    g.AnimationMode = 1;
    Surface s(800, 600);
    s.Paint(g);
    for (auto _ : state) {
        g.AnimateRotationStep();
        s.Paint(g);
    }
    if (!g.IsGraphValid()) {
        state.SkipWithError("the graph did not paint");
    }
    const TXYZArray& grid = g.GetSurfaceGrid();
    state.counters["faces"] =
        grid.size() > 1 ? static_cast<double>((grid.size() - 1) * (grid.Z[0].size() - 1)) : 0;
}

// The faces of the pattern's 1 degree surface as the spherical view shows
// them: each point at a radius of its gain above -40 dB, turned 30 degrees
// about two axes, projected onto an 800 x 600 image, and the faces sorted
// by depth, farthest first; coloured from blue to red by radius.
std::vector<benchkit::Quad> SphereFaces() {
    const TXYZArray data = Pattern(1);
    const int levels = static_cast<int>(data.size());
    const int points = static_cast<int>(data.Z[0].size());
    const double turn = 30 * kPi / 180;
    struct Point {
        double x, y, z, radius;
    };
    std::vector<Point> projected(static_cast<std::size_t>(levels) * points);
    for (int i = 0; i < levels; ++i) {
        const double theta = i * kPi / 180;
        for (int j = 0; j < points; ++j) {
            const double phi = j * kPi / 180;
            const double radius = std::clamp((data.Z[i].Y[j] + 40) / 40, 0.0, 1.0);
            double x = radius * std::sin(theta) * std::cos(phi);
            double y = radius * std::sin(theta) * std::sin(phi);
            double z = radius * std::cos(theta);
            const double y1 = y * std::cos(turn) - z * std::sin(turn);
            z = y * std::sin(turn) + z * std::cos(turn);
            const double x1 = x * std::cos(turn) + z * std::sin(turn);
            z = -x * std::sin(turn) + z * std::cos(turn);
            x = x1;
            y = y1;
            projected[static_cast<std::size_t>(i) * points + j] = {400 + 280 * x, 300 - 280 * y, z,
                                                                   radius};
        }
    }
    std::vector<std::pair<double, benchkit::Quad>> faces;
    for (int i = 0; i + 1 < levels; ++i) {
        for (int j = 0; j + 1 < points; ++j) {
            const Point* corners[4] = {&projected[static_cast<std::size_t>(i) * points + j],
                                       &projected[static_cast<std::size_t>(i) * points + j + 1],
                                       &projected[static_cast<std::size_t>(i + 1) * points + j + 1],
                                       &projected[static_cast<std::size_t>(i + 1) * points + j]};
            benchkit::Quad q;
            double depth = 0;
            double radius = 0;
            for (int k = 0; k < 4; ++k) {
                q.x[k] = corners[k]->x;
                q.y[k] = corners[k]->y;
                depth += corners[k]->z;
                radius += corners[k]->radius / 4;
            }
            const unsigned red = static_cast<unsigned>(255 * radius);
            q.rgb = red << 16 | (255 - red);
            faces.emplace_back(depth, q);
        }
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<benchkit::Quad> quads;
    quads.reserve(faces.size());
    for (const auto& face : faces) {
        quads.push_back(face.second);
    }
    return quads;
}

void BM_PlainSphereFaces(benchmark::State& state) {
    const std::vector<benchkit::Quad> quads = SphereFaces();
    benchkit::QuadPainter painter(800, 600);
    for (auto _ : state) {
        painter.Paint(quads);
    }
    if (painter.InkedPixels() == 0) {
        state.SkipWithError("the plain painter drew nothing");
    }
    state.counters["faces"] = static_cast<double>(quads.size());
}

void BM_SphericalPlot(benchmark::State& state) {
    const int step = static_cast<int>(state.range(0));
    const TXYZArray data = Pattern(1);
    for (auto _ : state) {
        TGraph g;
        g.SetGridStepSize(step);
        g.SetGraphType(GT_Spherical);
        g.Plot(data);
        benchmark::DoNotOptimize(g.GridReady);
    }
}

void BM_Polar(benchmark::State& state) {
    TXYZArray cut = Pattern(1).Z[90];
    TXYZArray top;
    top.push_back(90.0, cut);
    top.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    TGraph g;
    g.Plot(top);
    g.SetGraphType(GT_Polar);
    Surface s(800, 600);
    for (auto _ : state) {
        s.Paint(g);
    }
    if (!g.IsGraphValid()) {
        state.SkipWithError("the graph did not paint");
    }
}

void MapCase(benchmark::State& state, TGraphType type) {
    const int curves = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    TGraph g;
    g.Plot(Pattern(180.0 / (curves - 1)));
    g.SetGraphType(type);
    Surface s(width, width * 3 / 4);
    for (auto _ : state) {
        s.Paint(g);
    }
    if (!g.IsGraphValid()) {
        state.SkipWithError("the graph did not paint");
    }
}

void BM_Temperature(benchmark::State& state) {
    MapCase(state, GT_Temperature);
}

void BM_Radar(benchmark::State& state) {
    MapCase(state, GT_Radar);
}

void BM_PlainPerPixelMap(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    benchkit::PerPixelMapPainter painter(width, width * 3 / 4);
    for (auto _ : state) {
        painter.Paint();
    }
    if (painter.ColouredPixels() == 0) {
        state.SkipWithError("the plain painter coloured nothing");
    }
}

void BM_DashedFarScale(benchmark::State& state) {
    TXYZArray trace;
    for (int i = 0; i < 16000; ++i) {
        // A noisy pattern: neighbouring points far apart in Y.
        trace.push_back(i * 360.0 / 16000, 20 * std::sin(i * 1.3));
    }
    trace.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    trace.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
    TGraph g;
    g.Plot(trace);
    g.SetGraphType(GT_Cartesian);
    g.TraceInfo[0].LineStyle = 3;
    // The scale shows a sliver far above the data: the trace runs millions
    // of pixels below the plot, yet within the coordinates drawn.
    g.SetScale(360, 1e4 + 1, 0, 1e4);
    Surface s(800, 600);
    for (auto _ : state) {
        s.Paint(g);
    }
}

} // namespace

BENCHMARK(BM_SphericalFrame)
    ->ArgName("step")
    ->Arg(5)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSphereFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphericalPlot)->ArgName("step")->Arg(5)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polar)->Unit(benchmark::kMillisecond);
void MapSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"curves", "width"});
    for (const auto& [curves, width] : {std::pair{37, 800}, {91, 800}, {181, 800}, {181, 1600}}) {
        b->Args({curves, width});
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Temperature)->Apply(MapSizes);
BENCHMARK(BM_Radar)->Apply(MapSizes);
BENCHMARK(BM_PlainPerPixelMap)
    ->ArgName("width")
    ->Arg(800)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashedFarScale)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // Each map, axes, labels and colour bar included, in no more time than a
    // plain painter takes to colour the same area pixel by pixel.
    const char* const maps[] = {"BM_Temperature", "BM_Radar"};
    for (const char* map : maps) {
        for (const int width : {800, 1600}) {
            const std::string size = std::to_string(width) + " x " + std::to_string(width * 3 / 4);
            const std::string name =
                std::string(map) + "/curves:181/width:" + std::to_string(width);
            const bool judged = width == 800;
            qvbench::PrintRatio(reporter, std::string(map + 3) + " map of 181 x 361 at " + size,
                                name, "plain per-pixel map",
                                "BM_PlainPerPixelMap/width:" + std::to_string(width), "ms",
                                judged ? 1.0 : 0);
        }
    }
    // The frame, tick included, in a fifth of the time the plain painter
    // takes for its faces alone.
    qvbench::PrintRatio(reporter, "spherical frame of 1 degree at 800 x 600, edges drawn",
                        "BM_SphericalFrame/step:1", "plain painter of its faces",
                        "BM_PlainSphereFaces", "ms", 0.2);
    return 0;
}
