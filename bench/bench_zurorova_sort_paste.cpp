// Sorting 100,000 rows of three columns by the first (random reals, texts in
// the two others) on a grid that is never shown, against std::stable_sort of
// the same keys timed alongside. Each run sorts freshly shuffled keys; the
// refill is not timed.
//
// Pasting 10,000 lines of ten "%.3f" numbers (about 1.15 MB of clipboard
// text) into an empty 10,001 x 11 grid with the default options, rows
// fitted, against a plain split of the same text with std::from_chars timed
// alongside; with the heap bytes the grid holds per pasted cell afterwards.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaClipboard.h"
#include "BenchSupport.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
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

constexpr int kPasteLines = 10000;
constexpr int kPasteFields = 10;

// The clipboard text: ten random "%.3f" numbers a line, TAB between them,
// CR LF between lines.
std::string PasteText() {
    std::mt19937_64 random{31};
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::string text;
    text.reserve(static_cast<std::size_t>(kPasteLines) * kPasteFields * 12);
    char field[32];
    for (int line = 0; line < kPasteLines; ++line) {
        if (line > 0) {
            text += "\r\n";
        }
        for (int f = 0; f < kPasteFields; ++f) {
            if (f > 0) {
                text += '\t';
            }
            std::snprintf(field, sizeof field, "%.3f", real(random));
            text += field;
        }
    }
    return text;
}

// The yardstick: the fields split at TAB and CR LF and read by from_chars.
double PlainParse(const std::string& text) {
    double sum = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\t' && *stop != '\r') {
            ++stop;
        }
        double value = 0;
        std::from_chars(p, stop, value);
        sum += value;
        p = stop + (stop < end && *stop == '\r' ? 2 : 1);
    }
    return sum;
}

void BM_PasteNumbersIntoEmptyGrid(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const auto previous = SetClipboardBackend(MakeMemoryClipboard());
    const std::string text = PasteText();
    double gridMs = 0;
    double plainMs = 0;
    double bytesPerCell = 0;
    bool pasted = true;
    for (auto _ : state) {
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainParse(text));
        plainMs += Ms(std::chrono::steady_clock::now() - plainStart);
        auto form = std::make_unique<TComponent>(nullptr);
        auto* grid = new TZuroRova(form.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetName("Grid1");
        grid->SetColCount(11);
        grid->SetRowCount(kPasteLines + 1);
        grid->FocusCell(grid->GetFixedCols(), grid->GetFixedRows());
        Clipboard()->Clear();
        Clipboard()->SetAsText(AnsiString(text));
        const std::size_t heapBefore = qvbench::HeapInUse();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        pasted = grid->PasteFromClipboard() && pasted;
        gridMs += Ms(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        // The last field landed as a number in the last cell.
        const TZuroRovaCell* last =
            grid->ReadAbsoluteCell(grid->GetFixedCols() + kPasteFields - 1, kPasteLines);
        pasted = pasted && last && last->Value.VType() == varDouble;
        bytesPerCell = static_cast<double>(qvbench::HeapInUse() - heapBefore) /
                       (static_cast<double>(kPasteLines) * kPasteFields);
        form.reset();
        state.ResumeTiming();
    }
    SetClipboardBackend(previous);
    const auto n = static_cast<double>(state.iterations());
    if (!pasted) {
        state.SkipWithError("the grid refused the paste");
    }
    state.counters["ms"] = gridMs / n;
    state.counters["split_from_chars_ms"] = plainMs / n;
    state.counters["ratio_to_split_from_chars"] = gridMs / plainMs;
    state.counters["bytes_per_cell"] = bytesPerCell;
    state.counters["text_bytes"] = static_cast<double>(text.size());
    state.counters["limit_ms"] = 400;
}
BENCHMARK(BM_PasteNumbersIntoEmptyGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
