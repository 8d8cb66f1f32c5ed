// The grid control at scale, shown on a form whose client is 1920 x 1080:
//   FullPaint       a whole-grid WM_PAINT of 1,000 x 100 numbers formatted
//                   "0.000" (one fixed row and column, default sizes)
//   PageDown        WM_VSCROLL SB_PAGEDOWN and its repaint
//   WorkerFill      a worker writes 1,000,000 cells (value; the column's
//                   format and right alignment) into a hidden, locked
//                   10,000 x 100 grid while the UI thread runs a 10 ms timer;
//                   late_ms is how late the timer came at worst
//   EnableRefit     EnableControls on that grid, whose re-fit measures every
//                   row, then showing it up to its first paint
//   HugeRowCount    SetRowCount(134217725) on the shown grid with its scroll
//                   range and page
//   CellMemory      the heap the filled cells take, per cell, above the
//                   empty grid
// Yardsticks of the same run: the layer's bench kit painting a screen of
// labelled cells with the toolkit's painter, and a plain loop putting the
// same cells into a hash map (its time and its heap per cell). After the runs
// each figure is printed as a ratio to its yardstick, against its target
// where it has one.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BenchSupport.h"
#include "GuiBenchSupport.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/Windows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;
constexpr int kFillRows = 10000;
constexpr int kFillCols = 100;
constexpr long kFillCells = 1000000;

// The grid with a count of its paints.
class TCountedGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    int paints = 0;

protected:
    void Paint() override {
        TZuroRova::Paint();
        if (GetUpdateCount() == 0) {
            ++paints;
        }
    }
};

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool PumpUntilPainted(TCountedGrid* grid, int before) {
    for (int round = 0; round < 200 && grid->paints <= before; ++round) {
        Pump();
        if (grid->paints <= before) {
            UpdateWindow(grid->GetHandle());
        }
    }
    return grid->paints > before;
}

// A form of the benchmark's client size holding one grid, alClient.
struct GridForm {
    std::unique_ptr<TForm> form;
    TCountedGrid* grid = nullptr;

    GridForm() {
        RecordVCLThread();
        form = std::make_unique<TForm>(nullptr);
        form->SetClientSize(kClientWidth, kClientHeight);
        grid = new TCountedGrid(form.get());
        grid->SetParent(form.get());
        grid->SetAlign(alClient);
    }
};

// The columns' format and alignment, which every cell below the fixed row
// shares with its column.
void FormatColumns(TZuroRova* grid) {
    for (int c = 1; c < grid->GetColCount(); ++c) {
        TZuroRovaColumn* column = grid->GetCols(c);
        column->SetFormat(false, u"0.000");
        column->SetHorizontalAlignment(false, haRight);
    }
}

double CellValue(int col, int row) {
    return row + col / 1000.0;
}

// One cell as the fill writes it: its value, format and alignment. The format
// and alignment equal the column's, so the cell keeps sharing them.
void WriteCell(TZuroRova* grid, int col, int row) {
    TZuroRovaCell* cell = grid->GetCells(col, row);
    cell->SetValue(Variant(CellValue(col, row)));
    cell->SetFormat(u"0.000");
    cell->SetHorizontalAlignment(haRight);
}

// The shown 1,000 x 100 grid of the paint and scroll cases, made once.
GridForm& ShownGrid() {
    static GridForm* shown = [] {
        auto* g = new GridForm;
        g->grid->SetColCount(100);
        g->grid->SetRowCount(1000);
        FormatColumns(g->grid);
        for (int r = 1; r < 1000; ++r) {
            for (int c = 1; c < 100; ++c) {
                WriteCell(g->grid, c, r);
            }
        }
        g->form->Show();
        PumpUntilPainted(g->grid, 0);
        return g;
    }();
    return *shown;
}

void BM_FullPaint(benchmark::State& state) {
    GridForm& g = ShownGrid();
    g.grid->SetTopRow(1);
    Pump();
    const HWND h = g.grid->GetHandle();
    for (auto _ : state) {
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
    }
    if (g.grid->paints == 0) {
        state.SkipWithError("the grid never painted");
    }
    // The paint draws formatted numbers, not empty cells.
    if (g.grid->GetCells(1, 1)->GetPlainText() != WideString(u"1.001")) {
        state.SkipWithError("the cells do not show their formatted values");
    }
}

void BM_PageDown(benchmark::State& state) {
    GridForm& g = ShownGrid();
    const HWND h = g.grid->GetHandle();
    g.grid->SetTopRow(1);
    Pump();
    for (auto _ : state) {
        if (g.grid->GetTopRow() > 900) {
            state.PauseTiming();
            g.grid->SetTopRow(1);
            Pump();
            state.ResumeTiming();
        }
        SendMessageA(h, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(h);
    }
    g.grid->SetTopRow(1);
}

// The yardstick of both paints: a screen of cells of the default size
// labelled with the toolkit's painter.
void BM_PlainCellPaint(benchmark::State& state) {
    benchkit::CellGridPainter painter(kClientWidth, kClientHeight, kClientWidth / 64 + 1,
                                      kClientHeight / 17 + 1);
    for (auto _ : state) {
        painter.Paint(false);
    }
    if (painter.LabelPixels() == 0) {
        state.SkipWithError("the plain painter drew nothing");
    }
}

// A hidden, locked 10,000 x 100 grid that a worker fills while the UI
// thread pumps its 10 ms timer. Answers the fill's seconds and the timer's
// worst lateness in milliseconds.
struct FillResult {
    double seconds = 0;
    double lateMs = 0;
};

FillResult FillByWorker(GridForm& g) {
    g.grid->SetVisible(false);
    g.grid->DisableControls();
    g.form->Show();
    Pump();
    const HWND formWindow = g.form->GetHandle();
    std::atomic<bool> done{false};
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    SetTimer(formWindow, 1, 10, nullptr);
    const Clock::time_point start = Clock::now();
    Clock::time_point end;
    std::thread worker([&] {
        TZuroRova* grid = g.grid;
        grid->SetColCount(kFillCols);
        grid->SetRowCount(kFillRows);
        FormatColumns(grid);
        long written = 0;
        for (int r = 1; r < kFillRows && written < kFillCells; ++r) {
            for (int c = 1; c < kFillCols && written < kFillCells; ++c, ++written) {
                WriteCell(grid, c, r);
            }
        }
        end = Clock::now();
        done = true;
        PostMessageA(formWindow, WM_NULL, 0, 0);
    });
    MSG msg;
    while (!done && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == formWindow) {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    worker.join();
    KillTimer(formWindow, 1);
    FillResult result;
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.lateMs = std::max(0.0, std::chrono::duration<double, std::milli>(longest).count() - 10);
    return result;
}

void BM_WorkerFill(benchmark::State& state) {
    double late = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<GridForm>();
        state.ResumeTiming();
        const FillResult r = FillByWorker(*g);
        state.SetIterationTime(r.seconds);
        late = std::max(late, r.lateMs);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.counters["late_ms"] = late;
}

void BM_EnableRefit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<GridForm>();
        FillByWorker(*g);
        const int before = g->grid->paints;
        state.ResumeTiming();
        g->grid->EnableControls();
        g->grid->SetVisible(true);
        if (!PumpUntilPainted(g->grid, before)) {
            state.SkipWithError("the grid never painted");
        }
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}

// The yardstick of the fill: the same cells put into a hash map by a plain
// loop.
void BM_HashMapFill(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<uint64_t, double> cells;
        long written = 0;
        for (int r = 1; r < kFillRows && written < kFillCells; ++r) {
            for (int c = 1; c < kFillCols && written < kFillCells; ++c, ++written) {
                cells[(static_cast<uint64_t>(c) << 32) | static_cast<uint32_t>(r)] =
                    CellValue(c, r);
            }
        }
        benchmark::DoNotOptimize(cells.size());
    }
}

void BM_HugeRowCount(benchmark::State& state) {
    GridForm& g = ShownGrid();
    for (auto _ : state) {
        g.grid->SetRowCount(134217725);
        Pump();
        state.PauseTiming();
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(g.grid->GetHandle(), SB_VERT, &si);
        state.counters["vpage"] = si.nPage;
        g.grid->SetRowCount(1000);
        Pump();
        state.ResumeTiming();
    }
}

// Heap per cell: the grid's above the empty grid, and the hash map's.
void BM_CellMemory(benchmark::State& state) {
    double gridPerCell = 0;
    double mapPerCell = 0;
    for (auto _ : state) {
        GridForm g;
        g.grid->SetColCount(kFillCols);
        g.grid->SetRowCount(kFillRows);
        FormatColumns(g.grid);
        // Locked, as a fill is: no row is re-fitted per cell.
        g.grid->DisableControls();
        const size_t empty = qvbench::HeapInUse();
        for (int r = 1; r < kFillRows; ++r) {
            for (int c = 1; c < kFillCols; ++c) {
                WriteCell(g.grid, c, r);
            }
        }
        const long cells = static_cast<long>(kFillRows - 1) * (kFillCols - 1);
        gridPerCell =
            static_cast<double>(qvbench::HeapInUse() - empty) / static_cast<double>(cells);
        const size_t before = qvbench::HeapInUse();
        {
            std::unordered_map<uint64_t, double> map;
            for (int r = 1; r < kFillRows; ++r) {
                for (int c = 1; c < kFillCols; ++c) {
                    map[(static_cast<uint64_t>(c) << 32) | static_cast<uint32_t>(r)] =
                        CellValue(c, r);
                }
            }
            mapPerCell =
                static_cast<double>(qvbench::HeapInUse() - before) / static_cast<double>(cells);
        }
    }
    state.counters["grid_bytes_per_cell"] = gridPerCell;
    state.counters["map_bytes_per_cell"] = mapPerCell;
}

double gridBytesPerCell = 0;
double mapBytesPerCell = 0;
double fillLateMs = -1;

// Keeps the counters the summary prints.
class GridReporter : public qvbench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The repetitions' own figures: the aggregates that follow them
            // (a standard deviation, a coefficient of variation) carry the
            // same counter names.
            if (run.run_type != Run::RT_Iteration)
                continue;
            if (const auto it = run.counters.find("grid_bytes_per_cell"); it != run.counters.end())
                gridBytesPerCell = it->second;
            if (const auto it = run.counters.find("map_bytes_per_cell"); it != run.counters.end())
                mapBytesPerCell = it->second;
            if (const auto it = run.counters.find("late_ms"); it != run.counters.end())
                fillLateMs = std::max(fillLateMs, static_cast<double>(it->second));
        }
    }
};

void PrintAgainst(const GridReporter& r, const char* label, const std::string& name,
                  const char* yardstickLabel, const std::string& yardstick, double target) {
    const double ms = r.Seconds(name) * 1000;
    const double base = r.Seconds(yardstick) * 1000;
    if (ms <= 0 || base <= 0) {
        return;
    }
    const double ratio = ms / base;
    std::printf("%s: %.3g ms, %s %.3g ms: ratio %.2f", label, ms, yardstickLabel, base, ratio);
    if (target > 0) {
        std::printf(" (target <= %.1f: %s)\n", target, ratio <= target ? "met" : "NOT met");
    } else {
        std::printf(" (reported)\n");
    }
}

} // namespace

BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCellPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_HashMapFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnableRefit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HugeRowCount)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CellMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    GridReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    PrintAgainst(reporter, "full paint of 1,000 x 100 at 1920 x 1080", "BM_FullPaint",
                 "plain cell painter", "BM_PlainCellPaint", 1.5);
    PrintAgainst(reporter, "page down with its repaint", "BM_PageDown", "plain cell painter",
                 "BM_PlainCellPaint", 1.5);
    PrintAgainst(reporter, "worker fill of 1,000,000 cells",
                 "BM_WorkerFill/iterations:3/manual_time", "hash map",
                 "BM_HashMapFill/iterations:3", 0);
    if (fillLateMs >= 0) {
        std::printf("timer during the fill: at worst %.3g ms late (target at most 20 ms: %s)\n",
                    fillLateMs, fillLateMs <= 20 ? "met" : "NOT met");
    }
    PrintAgainst(reporter, "EnableControls re-fit and first paint", "BM_EnableRefit/iterations:3",
                 "hash map fill", "BM_HashMapFill/iterations:3", 0);
    PrintAgainst(reporter, "SetRowCount(134217725) with scroll range",
                 "BM_HugeRowCount/iterations:20", "plain cell painter", "BM_PlainCellPaint", 0);
    if (gridBytesPerCell > 0) {
        std::printf("heap per filled cell: %.0f bytes (target at most 200: %s), hash map %.0f "
                    "bytes: ratio %.2f\n",
                    gridBytesPerCell, gridBytesPerCell <= 200 ? "met" : "NOT met", mapBytesPerCell,
                    mapBytesPerCell > 0 ? gridBytesPerCell / mapBytesPerCell : 0);
    }
    return 0;
}
