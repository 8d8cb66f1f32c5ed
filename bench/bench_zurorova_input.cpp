// The grid control's answer to the keyboard, on a grid filled as qvgrid
// fills it (1,000 rows x 50 columns of numbers formatted "0.00", one fixed
// row and column) on a form whose client is 800 x 600:
//   BM_DownKey       a Down key put in the queue as raw input, until the
//                    grid and whatever it invalidated have repainted
//   BM_EditCycle     F2, 20 typed characters and Enter, each key followed by
//                    the repaints it causes (the editor's included); the
//                    edited cell is checked to hold the typed text
//   BM_GridRepaint   the yardstick of both: a whole repaint of the same
//                    grid (InvalidateRect, UpdateWindow), no input at all
// The counters grid_paints and grid_pixels tell how often the grid painted
// per key or edit and how many pixels those paints covered (800 x 600 is
// 480,000).
// Each is the median of 5 repetitions; after the runs the figures are
// printed as ratios to the yardstick, against their targets.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"

#include "BasePack/ZuroRova/ZuroRova.h"
#include "platform/gui/Forms.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kRows = 1000;
constexpr int kCols = 50;
constexpr int kTyped = 20;

// The grid with a count of its paints and of the pixels they covered (the
// clip boxes).
class TCountedGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    int paints = 0;
    double pixels = 0;

protected:
    void Paint() override {
        const TRect clip = GetCanvas()->GetClipRect();
        pixels += static_cast<double>(clip.Width()) * clip.Height();
        TZuroRova::Paint();
        if (GetUpdateCount() == 0) {
            ++paints;
        }
    }
};

// Messages until none waits (the toolkit's round included, where natives
// paint), then every window of the form repainted that waits for it.
void Settle(HWND top) {
    Application->ProcessMessages();
    RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A key down and up as raw input, `text` what it types.
void PressKey(UINT vk, const char16_t* text = u"") {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk, 0, false, u"");
}

// The shown, focused grid of the benchmarks, made once.
struct GridForm {
    std::unique_ptr<TForm> form;
    TCountedGrid* grid = nullptr;

    GridForm() {
        form = std::make_unique<TForm>(nullptr);
        form->SetCaption("bench_zurorova_input");
        form->SetClientSize(kWidth, kHeight);
        grid = new TCountedGrid(form.get());
        grid->SetParent(form.get());
        grid->SetAlign(alClient);
        grid->SetColCount(kCols);
        grid->SetRowCount(kRows);
        // As qvgrid fills it.
        grid->Format = u"0.00";
        for (int r = 1; r < kRows; ++r) {
            for (int c = 1; c < kCols; ++c) {
                grid->GetCells(c, r)->SetValue(Variant(r + c / 100.0));
            }
        }
        form->Show();
        Settle(Top());
        grid->SetFocus();
        Settle(Top());
    }
    HWND Top() const { return form->GetHandle(); }
    // Back to the first cell, the editor closed.
    void Home() {
        if (grid->EditorMode()) {
            PressKey(VK_ESCAPE, u"\x1b");
        }
        grid->FocusCell(1, 1);
        Settle(Top());
    }
};

GridForm& Shown() {
    static GridForm* shown = new GridForm;
    return *shown;
}

void BM_DownKey(benchmark::State& state) {
    GridForm& g = Shown();
    g.Home();
    const int start = g.grid->paints;
    const double startPixels = g.grid->pixels;
    for (auto _ : state) {
        if (g.grid->GetRow() >= kRows - 1) {
            state.PauseTiming();
            g.Home();
            state.ResumeTiming();
        }
        const int row = g.grid->GetRow();
        const int before = g.grid->paints;
        PressKey(VK_DOWN);
        Settle(g.Top());
        if (g.grid->GetRow() != row + 1 || g.grid->paints == before) {
            state.SkipWithError("the Down key did not move the current cell down and repaint");
            break;
        }
    }
    // How many times the grid painted per key (the returns to the first
    // cell included).
    state.counters["grid_paints"] =
        benchmark::Counter(g.grid->paints - start, benchmark::Counter::kAvgIterations);
    state.counters["grid_pixels"] =
        benchmark::Counter(g.grid->pixels - startPixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DownKey)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_EditCycle(benchmark::State& state) {
    GridForm& g = Shown();
    g.Home();
    static const char16_t kLetters[] = u"abcdefghijklmnopqrst";
    const int start = g.grid->paints;
    const double startPixels = g.grid->pixels;
    for (auto _ : state) {
        if (g.grid->GetRow() >= kRows - 2) {
            state.PauseTiming();
            g.Home();
            state.ResumeTiming();
        }
        const int col = g.grid->GetCol();
        const int row = g.grid->GetRow();
        PressKey(VK_F1 + 1); // F2
        Settle(g.Top());
        if (!g.grid->EditorMode()) {
            state.SkipWithError("F2 did not open the editor");
            break;
        }
        for (int n = 0; n < kTyped; ++n) {
            const char16_t typed[2] = {kLetters[n], 0};
            PressKey('A' + static_cast<UINT>(n), typed);
            Settle(g.Top());
        }
        PressKey(VK_RETURN, u"\r");
        Settle(g.Top());
        state.PauseTiming();
        const WideString text = g.grid->GetCells(col, row)->GetPlainText();
        const bool stored = !g.grid->EditorMode() && text.Length() >= kTyped &&
                            text.view().substr(static_cast<std::size_t>(text.Length() - kTyped)) ==
                                std::u16string_view(kLetters, kTyped);
        state.ResumeTiming();
        if (!stored) {
            state.SkipWithError("Enter did not store the typed text");
            break;
        }
    }
    state.counters["grid_paints"] =
        benchmark::Counter(g.grid->paints - start, benchmark::Counter::kAvgIterations);
    state.counters["grid_pixels"] =
        benchmark::Counter(g.grid->pixels - startPixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditCycle)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GridRepaint(benchmark::State& state) {
    GridForm& g = Shown();
    g.Home();
    const HWND h = g.grid->GetHandle();
    const int before = g.grid->paints;
    for (auto _ : state) {
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
    }
    if (g.grid->paints == before) {
        state.SkipWithError("the grid never painted");
    }
}
BENCHMARK(BM_GridRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RecordVCLThread();
    EnsureGuiToolkit();
    Application->Initialize();
    FormatSettings.DecimalSeparator = '.';
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // A Down key repaints the grid about once, and the edit cycle's 22 keys
    // a few times over with the editor's paints: each is held to a number of
    // whole repaints.
    qvbench::PrintRatio(reporter, "Down key to the end of its repaint (median of 5)",
                        "BM_DownKey/repeats:5", "whole repaint of the grid",
                        "BM_GridRepaint/repeats:5", "ms", 5.5);
    qvbench::PrintRatio(reporter, "F2, 20 characters and Enter with the repaints (median of 5)",
                        "BM_EditCycle/repeats:5", "whole repaint of the grid",
                        "BM_GridRepaint/repeats:5", "ms", 14.0);
    return 0;
}
