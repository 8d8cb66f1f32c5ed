// Speed of a drag on the graph control, the pattern sample's graph at
// 800 x 600 in a form, each case beside its yardstick measured in the same
// run:
//   BM_PanDragStep         one step of a pan drag on its Cartesian view
//                          (73 traces of 37 points): a posted WM_MOUSEMOVE
//                          dispatched until the window's pixels show it
//   BM_EnginePanPaint      its yardstick: the engine's own Pan and Paint of
//                          the same view into a bitmap of the same size
//   BM_RotateDragStep      one step of a rotation drag on its spherical view
//   BM_EngineRotatePaint   its yardstick: the engine's Rotate3D and Paint
//   BM_LinkedPanDragStep   one pan step on one of three linked graphs of a
//                          multi-graph, every graph repainted
//   BM_RightPressToDialog  a posted right press on the Cartesian view to the
//                          settings dialog's first paint (reported, no
//                          yardstick)
// Each step moves the mouse 10 pixels one way, the next back, so that every
// step changes the picture and the view stays where it was.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/KZGraphSettings.h"
#include "BasePack/Views/KZMultiGraph.h"

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kStep = 10;

void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The final data of the pattern sample, as the viewer's load plots it.
const TXYZArray& Sample() {
    static const TXYZArray data = [] {
        TDataFile file;
        const std::string path = QV_SAMPLES "/dipole_pattern.pat";
        if (file.Load(path.c_str(), true) != 0) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            std::exit(2);
        }
        return file.GetDataArray(8);
    }();
    return data;
}

std::unique_ptr<TForm> HostForm(int width, int height) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetClientSize(width, height);
    return form;
}

// A shown graph of the sample filling an 800 x 600 form.
struct ShownGraph {
    std::unique_ptr<TForm> form = HostForm(kWidth, kHeight);
    TKZGraph* graph = nullptr;

    explicit ShownGraph(TGraphType type) {
        graph = new TKZGraph(form.get());
        graph->SetParent(form.get());
        graph->SetAlign(alClient);
        graph->SetColor(clWhite);
        form->Show();
        graph->SetGraphType(type);
        graph->Plot(Sample());
        Drain();
        UpdateWindow(form->GetHandle());
    }
};

// The drag's steps: the press in the middle of the plot, then moves there
// and 10 pixels to the right in turn, each posted and dispatched.
void DragLoop(benchmark::State& state, TKZGraph* graph) {
    const HWND window = graph->GetHandle();
    const TRect& plot = graph->GetGraph().GetGraphRect();
    const int x = (plot.Left + plot.Right) / 2;
    const int y = (plot.Top + plot.Bottom) / 2;
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Drain();
    if (!graph->GetMouseCapture()) {
        state.SkipWithError("the press did not start a drag");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const int to = (++n & 1) != 0 ? x + kStep : x;
        PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, y));
        Drain();
    }
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Drain();
}

// The engine alone, as the control runs it for one step: the operation,
// then a paint of the whole cache.
template <class Op> void EngineLoop(benchmark::State& state, TGraphType type, Op op) {
    TGraph engine;
    engine.SetGraphType(type);
    // The same slice as the control shows.
    TDataPath path = engine.GetDataPath();
    path.resize(Sample().ZDepth() - 1);
    engine.SetDataPathOnly(path);
    engine.Plot(Sample());
    TBitmap cache;
    cache.SetSize(kWidth, kHeight);
    TCanvas* canvas = cache.GetCanvas();
    const auto paint = [&] {
        canvas->GetPen()->SetStyle(psClear);
        canvas->GetBrush()->SetColor(clWhite);
        canvas->Rectangle(0, 0, kWidth + 1, kHeight + 1);
        canvas->GetPen()->SetStyle(psSolid);
        engine.Paint(canvas, TRect(0, 0, kWidth, kHeight));
    };
    paint();
    int n = 0;
    for (auto _ : state) {
        op(engine, (++n & 1) != 0 ? kStep : -kStep);
        paint();
    }
    state.counters["traces"] = engine.NumTraces;
}

void BM_PanDragStep(benchmark::State& state) {
    ShownGraph shown(GT_Cartesian);
    TKZGraph::SetGraphMouseMode(GMM_XYPan);
    state.counters["traces"] = shown.graph->GetGraph().NumTraces;
    DragLoop(state, shown.graph);
}
BENCHMARK(BM_PanDragStep)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_EnginePanPaint(benchmark::State& state) {
    EngineLoop(state, GT_Cartesian, [](TGraph& g, int dx) { g.Pan(dx, 0, false); });
}
BENCHMARK(BM_EnginePanPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RotateDragStep(benchmark::State& state) {
    ShownGraph shown(GT_Spherical);
    TKZGraph::SetGraphMouseMode(GMM_Rotate3D);
    DragLoop(state, shown.graph);
}
BENCHMARK(BM_RotateDragStep)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_EngineRotatePaint(benchmark::State& state) {
    EngineLoop(state, GT_Spherical, [](TGraph& g, int dx) { g.Rotate3D(dx, 0); });
}
BENCHMARK(BM_EngineRotatePaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LinkedPanDragStep(benchmark::State& state) {
    auto form = HostForm(kWidth, kHeight);
    auto* multi = new TKZMultiGraph(form.get());
    multi->SetParent(form.get());
    multi->SetAlign(alClient);
    form->Show();
    multi->SetGraphCount(3);
    for (int i = 0; i < 3; ++i) {
        multi->GetGraph(i)->SetGraphType(GT_Cartesian);
        multi->GetGraph(i)->Plot(Sample());
    }
    multi->GetGraph(0)->SetLinked(1);
    Drain();
    UpdateWindow(form->GetHandle());
    TKZGraph::SetGraphMouseMode(GMM_XYPan);
    TKZGraph* last = multi->GetGraph(2);
    const double before = last->GetGraph().XScale.GetHeader().ScaleMin;
    DragLoop(state, multi->GetGraph(0));
    if (state.iterations() % 2 == 1 && last->GetGraph().XScale.GetHeader().ScaleMin == before) {
        state.SkipWithError("the linked graphs did not follow");
    }
    state.SetLabel("3 graphs");
}
BENCHMARK(BM_LinkedPanDragStep)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RightPressToDialog(benchmark::State& state) {
    ShownGraph shown(GT_Cartesian);
    const HWND window = shown.graph->GetHandle();
    std::chrono::steady_clock::time_point pressed;
    bool painted = false;
    // The program's dialog, as the graph runs it, closed at its first paint.
    SetGraphSettingsRunner([&](TKZGraph* graph, int trace, int& page) {
        const std::unique_ptr<TKZGraphSettings> dialog(
            NewForm<TKZGraphSettings>(graph, trace, page, &graph->GetGraph()));
        dialog->OnPaint = [&](TObject*) {
            if (!painted) {
                painted = true;
                state.SetIterationTime(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed)
                        .count());
                dialog->SetModalResult(mrCancel);
            }
        };
        const int result = dialog->ShowModal();
        page = dialog->PageControl->GetActivePageIndex();
        return result;
    });
    for (auto _ : state) {
        painted = false;
        pressed = std::chrono::steady_clock::now();
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 300));
        Drain();
        PostMessageA(window, WM_RBUTTONUP, 0, MAKELPARAM(400, 300));
        Drain();
        if (!painted) {
            state.SkipWithError("the dialog did not paint");
            break;
        }
    }
    SetGraphSettingsRunner(nullptr);
}
BENCHMARK(BM_RightPressToDialog)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // A drag step does its engine's work, then the message's dispatch and the
    // window's presentation on top; the linked step repaints three graphs.
    qvbench::PrintRatio(reporter, "Pan drag step of the pattern's Cartesian view at 800 x 600",
                        "BM_PanDragStep/repeats:5", "the engine's Pan and Paint",
                        "BM_EnginePanPaint/repeats:5", "ms", 1.5);
    qvbench::PrintRatio(reporter, "Rotation drag step of the pattern's spherical view at 800 x 600",
                        "BM_RotateDragStep/repeats:5", "the engine's Rotate3D and Paint",
                        "BM_EngineRotatePaint/repeats:5", "ms", 1.5);
    qvbench::PrintRatio(reporter, "Pan drag step on one of three linked graphs",
                        "BM_LinkedPanDragStep/repeats:5", "the engine's Pan and Paint of one",
                        "BM_EnginePanPaint/repeats:5", "ms", 3.0);
    const double dialog =
        reporter.Time("BM_RightPressToDialog/iterations:20/repeats:5/manual_time");
    if (dialog > 0) {
        std::printf("Right press to the settings dialog's first paint (median of 5): %.3g ms\n",
                    dialog);
    }
    return 0;
}
