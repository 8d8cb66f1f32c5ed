// Speed of the graph control, each case beside its yardstick measured in the
// same run:
//   BM_GraphCacheRepaint       a shown 800 x 600 graph control repainted from
//                              its valid cache (InvalidateRect, UpdateWindow;
//                              the engine does not run)
//   BM_PanelCacheRepaint       its yardstick: a shown layer panel of the same
//                              size copying a cache bitmap of the same size
//                              in its Paint
//   BM_ThreadsafePlot          a worker offers 10,000-point arrays to
//                              ThreadsafePlot without pause for 250 ms while
//                              the UI thread runs its message loop: arrays
//                              plotted (and painted) and dropped per second
//   BM_MultiGraphResizeStep    a resize step of a shown 1600 x 1200
//                              multi-graph of 8 graphs, each one 10,000-point
//                              Cartesian trace: every cache repainted
//   BM_PanelsResizeStep        its yardstick: 8 layer panels in 4 rows of 2,
//                              each painting an engine with the same trace
//                              into its own cache on resize and copying it
// The program's plot interval is not loaded, so nothing holds arrays back
// but the one the UI thread is plotting.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"

#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/KZMultiGraph.h"

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kPoints = 10000;
// A colour no graph paints: it marks the cache, so that a repaint that ran
// the engine shows.
constexpr TColor kMarker = static_cast<TColor>(0x123456);

// One Cartesian trace of 10,000 points, offset by `phase`.
TXYZArray Trace(double phase = 0) {
    TXYZArray trace;
    trace.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        trace.push_back(1000 + i * 0.1, 10 * std::sin(i * 0.01 + phase) - 20);
    }
    trace.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    trace.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
    return trace;
}

// Dispatches whatever the queue holds.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A borderless form of the given client size.
std::unique_ptr<TForm> HostForm(int width, int height) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetClientSize(width, height);
    return form;
}

// The graph control counting its paints and plots.
class TCountedGraph : public TKZGraph {
public:
    using TKZGraph::TKZGraph;
    void Plot(const TXYZArray& array) override {
        TKZGraph::Plot(array);
        ++plots;
    }
    int paints = 0;
    std::atomic<long> plots{0};

protected:
    void Paint() override {
        TKZGraph::Paint();
        ++paints;
    }
};

// The yardstick: a layer panel that copies its cache in its Paint, as the
// graph control does, without frame or engine.
class TCachePanel : public TCustomControl {
public:
    explicit TCachePanel(TComponent* owner) : TCustomControl(owner) {
        ControlStyle = TControlStyle{csOpaque};
    }
    TBitmap cache;
    int paints = 0;

protected:
    void Paint() override {
        BitBlt(GetCanvas()->GetHandle(), 0, 0, cache.GetWidth(), cache.GetHeight(),
               cache.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        ++paints;
    }
};

// Repaints `window` once per iteration; an error unless every repaint
// reached `paints`.
template <typename Count> void RepaintLoop(benchmark::State& state, HWND window, Count paints) {
    const int before = paints();
    for (auto _ : state) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    if (paints() - before != static_cast<int>(state.iterations())) {
        state.SkipWithError("a repaint did not reach the control's Paint");
    }
}

void BM_GraphCacheRepaint(benchmark::State& state) {
    auto form = HostForm(kWidth, kHeight);
    auto* graph = new TCountedGraph(form.get());
    graph->SetParent(form.get());
    graph->SetAlign(alClient);
    form->Show();
    graph->Plot(Trace());
    Drain();
    UpdateWindow(form->GetHandle());
    TBitmap* cache = graph->GetCache();
    if (!graph->IsGraphValid() || cache->GetWidth() != kWidth || cache->GetHeight() != kHeight) {
        state.SkipWithError("the graph did not paint its cache");
        return;
    }
    cache->GetCanvas()->SetPixel(0, 0, kMarker);
    RepaintLoop(state, graph->GetHandle(), [&] { return graph->paints; });
    // The marker survives only when no repaint ran the engine.
    if (cache->GetCanvas()->GetPixel(0, 0) != kMarker) {
        state.SkipWithError("a repaint ran the engine");
    }
}
BENCHMARK(BM_GraphCacheRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PanelCacheRepaint(benchmark::State& state) {
    auto form = HostForm(kWidth, kHeight);
    auto* panel = new TCachePanel(form.get());
    panel->SetParent(form.get());
    panel->SetAlign(alClient);
    panel->cache.SetSize(kWidth, kHeight);
    TGraph engine;
    engine.Plot(Trace());
    engine.Paint(panel->cache.GetCanvas(), TRect(0, 0, kWidth, kHeight));
    form->Show();
    Drain();
    UpdateWindow(form->GetHandle());
    RepaintLoop(state, panel->GetHandle(), [&] { return panel->paints; });
}
BENCHMARK(BM_PanelCacheRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ThreadsafePlot(benchmark::State& state) {
    auto form = HostForm(kWidth, kHeight);
    auto* graph = new TCountedGraph(form.get());
    graph->SetParent(form.get());
    graph->SetAlign(alClient);
    form->Show();
    Drain();
    const HWND window = graph->GetHandle();
    // Two arrays to alternate, so that every plot changes the picture.
    const TXYZArray arrays[2] = {Trace(), Trace(1.5)};
    long offered = 0;
    long plotted = 0;
    double seconds = 0;
    for (auto _ : state) {
        const long plotsBefore = graph->plots.load();
        std::atomic<bool> done{false};
        std::atomic<long> offers{0};
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            const auto end = start + std::chrono::milliseconds(250);
            long n = 0;
            while (std::chrono::steady_clock::now() < end) {
                graph->ThreadsafePlot(arrays[n & 1]);
                ++n;
            }
            offers = n;
            done = true;
            // Wakes the loop should it wait when the last array ran already.
            PostMessageA(window, WM_NULL, 0, 0);
        });
        MSG msg;
        while (!done.load()) {
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else {
                WaitMessage();
            }
        }
        worker.join();
        // The array the slot still holds is plotted as well.
        Drain();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        offered += offers.load();
        plotted += graph->plots.load() - plotsBefore;
    }
    if (plotted == 0) {
        state.SkipWithError("no array was plotted");
        return;
    }
    state.counters["plotted_per_s"] = static_cast<double>(plotted) / seconds;
    state.counters["dropped_per_s"] = static_cast<double>(offered - plotted) / seconds;
    state.counters["offered_per_s"] = static_cast<double>(offered) / seconds;
}
BENCHMARK(BM_ThreadsafePlot)->Unit(benchmark::kMillisecond)->Iterations(8);

// The size of a resize step's client: it alternates between the full size
// and one 20 pixels narrower, at 4:3.
constexpr int kBigWidth = 1600;
constexpr int kBigHeight = 1200;
void ResizeStep(TForm* form, int& width) {
    width = width == kBigWidth ? kBigWidth - 20 : kBigWidth;
    form->SetClientSize(width, width * 3 / 4);
    RedrawWindow(form->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// True when every graph's cache has the size of its plot area.
bool CachesFit(TKZMultiGraph* multi) {
    for (int i = 0; i < multi->GetGraphCount(); ++i) {
        const TKZGraph* graph = multi->GetGraph(i);
        const int frame = graph->GetFrameWidth();
        const TBitmap* cache = graph->GetCache();
        if (cache->GetWidth() != graph->GetWidth() - 2 * frame ||
            cache->GetHeight() != graph->GetHeight() - 2 * frame || !graph->IsGraphValid()) {
            return false;
        }
    }
    return true;
}

void BM_MultiGraphResizeStep(benchmark::State& state) {
    auto form = HostForm(kBigWidth, kBigHeight);
    auto* multi = new TKZMultiGraph(form.get());
    multi->SetParent(form.get());
    multi->SetAlign(alClient);
    form->Show();
    multi->SetGraphCount(8);
    for (int i = 0; i < multi->GetGraphCount(); ++i) {
        multi->GetGraph(i)->SetGraphType(GT_Cartesian);
        multi->GetGraph(i)->Plot(Trace(i));
    }
    Drain();
    int width = kBigWidth;
    for (auto _ : state) {
        ResizeStep(form.get(), width);
        if (!CachesFit(multi)) {
            state.SkipWithError("a graph's cache did not follow its size");
            break;
        }
    }
    state.SetLabel("8 graphs in 4 rows of 2");
}
BENCHMARK(BM_MultiGraphResizeStep)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A layer panel that paints its engine into its cache whenever its size
// changes and copies the cache in its Paint.
class TEnginePanel : public TCustomControl {
public:
    TEnginePanel(TComponent* owner, const TXYZArray& trace) : TCustomControl(owner) {
        ControlStyle = TControlStyle{csOpaque};
        engine.SetGraphType(GT_Cartesian);
        engine.Plot(trace);
    }
    TGraph engine;
    TBitmap cache;
    int cachePaints = 0;

protected:
    void Resize() override {
        TCustomControl::Resize();
        const int w = GetClientWidth();
        const int h = GetClientHeight();
        cache.SetSize(w, h);
        TCanvas* canvas = cache.GetCanvas();
        canvas->GetBrush()->SetColor(clWhite);
        canvas->FillRect(TRect(0, 0, w, h));
        engine.Paint(canvas, TRect(0, 0, w, h));
        ++cachePaints;
    }
    void Paint() override {
        BitBlt(GetCanvas()->GetHandle(), 0, 0, cache.GetWidth(), cache.GetHeight(),
               cache.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    }
};

// Lays its eight panels out in 4 rows of 2.
class TPanelGrid : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    TEnginePanel* panels[8] = {};

protected:
    void Resize() override {
        TCustomControl::Resize();
        const int w = GetClientWidth();
        const int h = GetClientHeight();
        for (int i = 0; i < 8; ++i) {
            if (panels[i] == nullptr) {
                continue;
            }
            const int col = i % 2;
            const int row = i / 2;
            panels[i]->SetBounds(col * w / 2, row * h / 4, (col + 1) * w / 2 - col * w / 2,
                                 (row + 1) * h / 4 - row * h / 4);
        }
    }
};

void BM_PanelsResizeStep(benchmark::State& state) {
    auto form = HostForm(kBigWidth, kBigHeight);
    auto* grid = new TPanelGrid(form.get());
    grid->SetParent(form.get());
    for (int i = 0; i < 8; ++i) {
        grid->panels[i] = new TEnginePanel(form.get(), Trace(i));
        grid->panels[i]->SetParent(grid);
    }
    grid->SetAlign(alClient);
    form->Show();
    Drain();
    int width = kBigWidth;
    const int before = grid->panels[0]->cachePaints;
    for (auto _ : state) {
        ResizeStep(form.get(), width);
    }
    // A step may resize a panel more than once (its width, then its height).
    TEnginePanel* last = grid->panels[7];
    if (grid->panels[0]->cachePaints - before < static_cast<int>(state.iterations()) ||
        last->cache.GetWidth() != last->GetClientWidth() ||
        last->cache.GetHeight() != last->GetClientHeight() || !last->engine.IsGraphValid()) {
        state.SkipWithError("a step did not repaint the caches");
    }
    state.SetLabel("8 panels in 4 rows of 2");
}
BENCHMARK(BM_PanelsResizeStep)
    ->Unit(benchmark::kMillisecond)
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
    // Each does the work of its yardstick and no more: a repaint copies one
    // cache of the same size, a resize step paints eight engines into their
    // caches and copies them.
    qvbench::PrintRatio(reporter, "Repaint of an 800 x 600 graph control from its cache",
                        "BM_GraphCacheRepaint/repeats:5", "layer panel copying a cache",
                        "BM_PanelCacheRepaint/repeats:5", "ms", 1.1);
    qvbench::PrintRatio(reporter, "Resize step of a 1600 x 1200 multi-graph of 8 graphs",
                        "BM_MultiGraphResizeStep/repeats:5", "8 layer panels painting engines",
                        "BM_PanelsResizeStep/repeats:5", "ms", 1.0);
    return 0;
}
