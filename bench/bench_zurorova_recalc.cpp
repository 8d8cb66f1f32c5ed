// Recalculation speed of the grid's formulas: a chain A(n) = A(n-1)+1 of
// 100,000 formulas and a fan-in B(n) = A(n)*2 over 100,000 rows summed by
// C1 = SUM(B1:B100000). Each case reports its ratio to the same arithmetic
// as a plain C++ loop, and the memory a formula cell costs. A formula joining
// 50,000 and 100,000 texts with "&" reports its time per joined text, which
// stays the same at both lengths when the cost is linear in the result.
// After the runs the targets are printed: each full recalculation against
// its time and beside its plain loop of the same run, a change at the head
// of the chain as a ratio to the chain's full recalculation of the same run,
// and the memory of a formula cell.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "RatioReporter.h"
#include "platform/rtl/Locale.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;

WideString Name(const char* col, int row) {
    return AnsiToWide(AnsiString(col) + IntToStr(row));
}

struct Sheet {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>(nullptr);
    TZuroRova* grid = nullptr;
    double bytesPerFormula = 0;

    explicit Sheet(bool fanIn) {
        SetFormatSettingsPreset("en");
        const std::size_t before = mallinfo2().uordblks;
        grid = new TZuroRova(form.get());
        grid->SetName("Grid1");
        grid->SetColCount(3);
        grid->SetRowCount(kRows + 1);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        for (int r = 1; r <= kRows; ++r) {
            if (fanIn) {
                grid->GetAbsoluteCells(0, r - 1)->SetValue(Variant(static_cast<double>(r)));
                grid->GetAbsoluteCells(1, r - 1)->SetFormula(WideString(u"A") + Name("", r) +
                                                             u"*2");
            } else if (r > 1) {
                grid->GetAbsoluteCells(0, r - 1)->SetFormula(Name("A", r - 1) + u"+1");
            }
        }
        if (fanIn) {
            grid->GetAbsoluteCells(2, 0)->SetFormula(u"SUM(B1:B100000)");
        } else {
            grid->GetAbsoluteCells(0, 0)->SetValue(Variant(1.0));
        }
        grid->SetSpreadsheetEnabled(true);
        const std::size_t after = mallinfo2().uordblks;
        bytesPerFormula = static_cast<double>(after - before) / FormulaCellCount();
    }
};

// The same arithmetic without the grid, in milliseconds.
double PlainChainMs() {
    std::vector<double> a(kRows);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kReps = 200;
    for (int rep = 0; rep < kReps; ++rep) {
        a[0] = rep;
        for (int i = 1; i < kRows; ++i) {
            a[i] = a[i - 1] + 1;
        }
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count() / kReps;
}

double PlainFanInMs() {
    std::vector<double> a(kRows);
    std::vector<double> b(kRows);
    for (int i = 0; i < kRows; ++i) {
        a[i] = i;
    }
    const auto start = std::chrono::steady_clock::now();
    constexpr int kReps = 200;
    double sum = 0;
    for (int rep = 0; rep < kReps; ++rep) {
        a[rep] += 1;
        sum = 0;
        for (int i = 0; i < kRows; ++i) {
            b[i] = a[i] * 2;
            sum += b[i];
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count() / kReps;
}

// Figures of the last run of each case, printed against their targets.
struct Figures {
    double plainMs = 0;
    double bytesPerFormula = 0;
};
Figures chainFigures;
Figures fanInFigures;

template <class Step> void Run(benchmark::State& state, Sheet& sheet, double plainMs, Step step) {
    int i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step(i++);
    }
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    const double ms = d.count() / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ratio_to_plain_loop"] = ms / plainMs;
    state.counters["bytes_per_formula_cell"] = sheet.bytesPerFormula;
}

void BM_ChainFullRecalculation(benchmark::State& state) {
    Sheet sheet(false);
    const double plainMs = PlainChainMs();
    chainFigures = {plainMs, sheet.bytesPerFormula};
    Run(state, sheet, plainMs, [](int) { RecalculateFormulas(nullptr); });
}

void BM_ChainHeadChange(benchmark::State& state) {
    Sheet sheet(false);
    TZuroRovaCell* head = sheet.grid->GetAbsoluteCells(0, 0);
    Run(state, sheet, PlainChainMs(),
        [head](int i) { head->SetValue(Variant(static_cast<double>(i + 2))); });
}

void BM_FanInFullRecalculation(benchmark::State& state) {
    Sheet sheet(true);
    const double plainMs = PlainFanInMs();
    fanInFigures = {plainMs, sheet.bytesPerFormula};
    Run(state, sheet, plainMs, [](int) { RecalculateFormulas(nullptr); });
}

void BM_FanInOneValueChange(benchmark::State& state) {
    Sheet sheet(true);
    TZuroRovaCell* cell = sheet.grid->GetAbsoluteCells(0, 500);
    Run(state, sheet, PlainFanInMs(),
        [cell](int i) { cell->SetValue(Variant(static_cast<double>(i + 1000))); });
}

// One formula "a"&"a"&... of the given number of texts, set into a cell
// (read, evaluated and normalised) at every iteration; the plain loop joins
// the same texts into one string.
void BM_ConcatenationChain(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const int pieces = static_cast<int>(state.range(0));
    std::u16string text;
    for (int i = 0; i < pieces; ++i) {
        text += i == 0 ? u"\"a\"" : u"&\"a\"";
    }
    const WideString formula(text);
    auto form = std::make_unique<TComponent>(nullptr);
    auto* grid = new TZuroRova(form.get());
    grid->SetColCount(1);
    grid->SetRowCount(1);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetSpreadsheetEnabled(true);
    TZuroRovaCell* cell = grid->GetAbsoluteCells(0, 0);

    const auto plainStart = std::chrono::steady_clock::now();
    constexpr int kReps = 20;
    for (int rep = 0; rep < kReps; ++rep) {
        std::u16string joined;
        for (int i = 0; i < pieces; ++i) {
            joined += u"a";
        }
        benchmark::DoNotOptimize(joined.data());
    }
    const std::chrono::duration<double, std::milli> plain =
        std::chrono::steady_clock::now() - plainStart;
    const double plainMs = plain.count() / kReps;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cell->SetFormula(WideString());
        cell->SetFormula(formula);
    }
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    const double ms = d.count() / static_cast<double>(state.iterations());
    if (!cell->Value.IsText() || cell->Value.TextValue().Length() != pieces) {
        state.SkipWithError("the chain did not join every text");
    }
    state.counters["ms"] = ms;
    state.counters["ns_per_text"] = ms * 1e6 / pieces;
    state.counters["ratio_to_plain_loop"] = ms / plainMs;
}

BENCHMARK(BM_ChainFullRecalculation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ChainHeadChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FanInFullRecalculation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FanInOneValueChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConcatenationChain)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void PrintFullRecalculation(const qvbench::RatioReporter& reporter, const char* label,
                            const char* name, const Figures& figures, double bytesTarget) {
    const double ms = reporter.Time(name);
    if (ms <= 0) {
        return;
    }
    std::printf("%s full recalculation: %.3g ms (target < 60 ms: %s), %.2f times its plain loop "
                "of %.3g ms in this run\n",
                label, ms, ms < 60 ? "met" : "NOT met",
                figures.plainMs > 0 ? ms / figures.plainMs : 0.0, figures.plainMs);
    std::printf("%s memory per formula cell: %.0f bytes (target <= %.0f: %s)\n", label,
                figures.bytesPerFormula, bytesTarget,
                figures.bytesPerFormula <= bytesTarget ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintFullRecalculation(reporter, "chain", "BM_ChainFullRecalculation/min_time:2.000",
                           chainFigures, 400);
    PrintFullRecalculation(reporter, "fan-in", "BM_FanInFullRecalculation/min_time:2.000",
                           fanInFigures, 600);
    // A change at the head recalculates the whole chain, and no more.
    qvbench::PrintRatio(reporter, "chain head change", "BM_ChainHeadChange/min_time:2.000",
                        "full recalculation", "BM_ChainFullRecalculation/min_time:2.000", "ms",
                        1.0);
    benchmark::Shutdown();
    return 0;
}
