// Sorting 100,000 rows of three columns by the first (random reals, texts in
// the two others) on a grid that is never shown, against std::stable_sort of
// the same keys timed alongside. Each run sorts freshly shuffled keys; the
// refill is not timed.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "platform/rtl/Locale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 100000;

struct SortSheet {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>(nullptr);
    TZuroRova* grid = nullptr;
    std::mt19937_64 random{29};
    std::vector<double> keys = std::vector<double>(kRows);

    SortSheet() {
        SetFormatSettingsPreset("en");
        grid = new TZuroRova(form.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetName("Grid1");
        grid->SetColCount(3);
        grid->SetRowCount(kRows + 1);
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        for (int r = 1; r <= kRows; ++r) {
            grid->GetAbsoluteCells(0, r)->SetValue(Variant(0.0));
            grid->GetAbsoluteCells(1, r)->SetValue(Variant(AnsiString("row ") + IntToStr(r)));
            grid->GetAbsoluteCells(2, r)->SetValue(Variant(AnsiString("text ") + IntToStr(r * 7)));
        }
        grid->SetSortColumn(0);
    }

    // New random keys, in the grid and in the plain list.
    void Shuffle() {
        std::uniform_real_distribution<double> real(-1e6, 1e6);
        for (int r = 1; r <= kRows; ++r) {
            keys[static_cast<std::size_t>(r - 1)] = real(random);
            grid->ReadAbsoluteCell(0, r)->Value = Variant(keys[static_cast<std::size_t>(r - 1)]);
        }
    }
};

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_SortRowsByRealColumn(benchmark::State& state) {
    SortSheet sheet;
    double gridMs = 0;
    double plainMs = 0;
    bool sorted = true;
    for (auto _ : state) {
        state.PauseTiming();
        sheet.Shuffle();
        std::vector<double> plain = sheet.keys;
        const auto plainStart = std::chrono::steady_clock::now();
        std::stable_sort(plain.begin(), plain.end());
        benchmark::DoNotOptimize(plain.data());
        plainMs += Ms(std::chrono::steady_clock::now() - plainStart);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        sorted = sheet.grid->Sort() && sorted;
        gridMs += Ms(std::chrono::steady_clock::now() - start);
    }
    const auto n = static_cast<double>(state.iterations());
    if (!sorted) {
        state.SkipWithError("the grid refused to sort");
    }
    state.counters["ms"] = gridMs / n;
    state.counters["stable_sort_ms"] = plainMs / n;
    state.counters["ratio_to_stable_sort"] = gridMs / plainMs;
    state.counters["limit_ms"] = 250;
}
BENCHMARK(BM_SortRowsByRealColumn)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
