// Recalculation speed of the grid's formulas: a chain A(n) = A(n-1)+1 of
// 100,000 formulas and a fan-in B(n) = A(n)*2 over 100,000 rows summed by
// C1 = SUM(B1:B100000). Each case reports its ratio to the same arithmetic
// as a plain C++ loop, and the memory a formula cell costs. A formula joining
// 50,000 and 100,000 texts with "&" reports its time per joined text, which
// stays the same at both lengths when the cost is linear in the result.
// Switching formulas on for the filled chain (every formula read and
// calculated for the first time) and a change at the chain's head are
// measured against a full recalculation in which every value changes (the
// head given a new value that is not passed on), which stores, re-fits and
// reports every formula as they do. The fan-in is also recalculated at a
// tenth of its rows, to show how its time grows with them. When Debian's
// ssconvert (package gnumeric) is installed, the same sheets are written as
// CSV files and recalculated by it ("--recalc") in child processes,
// alternating with an empty sheet: its time and its peak memory above the
// empty sheet's, per formula, are the same-run baselines a full
// recalculation and the memory of a formula cell are judged against
// (QV_SSCONVERT names another program; the comparison is skipped with a
// message when none is found). After the runs the targets are printed: each
// full recalculation against the converter's time and beside its plain loop
// of the same run, a change at the head of the chain and switching formulas
// on as ratios to the recalculation that changes every value, the fan-in's
// growth from 10,000 to 100,000 rows, and the memory of a formula cell.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "BenchSupport.h"
#include "RatioReporter.h"
#include "platform/rtl/Locale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRows = 100000;

WideString Name(const char* col, int row) {
    return AnsiToWide(AnsiString(col) + IntToStr(row));
}

struct Sheet {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>(nullptr);
    TZuroRova* grid = nullptr;
    double bytesPerFormula = 0;

    explicit Sheet(bool fanIn, bool enable = true, int rows = kRows) {
        SetFormatSettingsPreset("en");
        const std::size_t before = qvbench::HeapInUse();
        grid = new TZuroRova(form.get());
        grid->SetName("Grid1");
        grid->SetColCount(3);
        grid->SetRowCount(rows + 1);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        for (int r = 1; r <= rows; ++r) {
            if (fanIn) {
                grid->GetAbsoluteCells(0, r - 1)->SetValue(Variant(static_cast<double>(r)));
                grid->GetAbsoluteCells(1, r - 1)->SetFormula(WideString(u"A") + Name("", r) +
                                                             u"*2");
            } else if (r > 1) {
                grid->GetAbsoluteCells(0, r - 1)->SetFormula(Name("A", r - 1) + u"+1");
            }
        }
        if (fanIn) {
            grid->GetAbsoluteCells(2, 0)->SetFormula(u"SUM(B1:" + Name("B", rows) + u")");
        } else {
            grid->GetAbsoluteCells(0, 0)->SetValue(Variant(1.0));
        }
        if (!enable) {
            return;
        }
        grid->SetSpreadsheetEnabled(true);
        const std::size_t after = qvbench::HeapInUse();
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

// A full recalculation in which every value changes: the head takes a new
// value without passing it on, and the pass then stores every formula's new
// value, re-fits its cell and reports it, as a change at the head does.
void BM_ChainChangingRecalculation(benchmark::State& state) {
    Sheet sheet(false);
    TZuroRovaCell* head = sheet.grid->GetAbsoluteCells(0, 0);
    int i = 0;
    for (auto _ : state) {
        sheet.grid->AssignCellValue(head, Variant(static_cast<double>(i++ + 2)), false);
        RecalculateFormulas(nullptr);
    }
    if (sheet.grid->GetAbsoluteCells(0, kRows - 1)->Value.AsDouble() != i + kRows) {
        state.SkipWithError("the chain was not recalculated");
    }
}

void BM_ChainHeadChange(benchmark::State& state) {
    Sheet sheet(false);
    TZuroRovaCell* head = sheet.grid->GetAbsoluteCells(0, 0);
    Run(state, sheet, PlainChainMs(),
        [head](int i) { head->SetValue(Variant(static_cast<double>(i + 2))); });
}

// The filled chain with formulas off; each iteration switches them on, which
// reads and calculates every formula for the first time.
void BM_ChainSwitchOn(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = std::make_unique<Sheet>(false, false);
        state.ResumeTiming();
        sheet->grid->SetSpreadsheetEnabled(true);
        state.PauseTiming();
        if (sheet->grid->GetAbsoluteCells(0, kRows - 1)->Value.AsDouble() != kRows) {
            state.SkipWithError("the chain was not calculated");
        }
        sheet.reset();
        state.ResumeTiming();
    }
}

void BM_FanInFullRecalculation(benchmark::State& state) {
    Sheet sheet(true);
    const double plainMs = PlainFanInMs();
    fanInFigures = {plainMs, sheet.bytesPerFormula};
    Run(state, sheet, plainMs, [](int) { RecalculateFormulas(nullptr); });
}

// The fan-in's full recalculation at a tenth of its rows and at all of
// them: the second costs ten times the first when the work is linear.
void BM_FanInGrowth(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Sheet sheet(true, true, rows);
    for (auto _ : state) {
        RecalculateFormulas(nullptr);
    }
    if (sheet.grid->GetAbsoluteCells(2, 0)->Value.AsDouble() !=
        static_cast<double>(rows) * (rows + 1)) {
        state.SkipWithError("the sum is wrong");
    }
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
BENCHMARK(BM_ChainChangingRecalculation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ChainHeadChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ChainSwitchOn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FanInFullRecalculation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FanInGrowth)
    ->ArgName("rows")
    ->Arg(kRows / 10)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_FanInOneValueChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConcatenationChain)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// ssconvert's run on one sheet file: wall time and peak resident memory.
struct ChildRun {
    double ms = 0;
    double peakBytes = 0;
};

constexpr const char* kMeasureChild = "--qv_measure_child";

// Runs argv as a child of this small, freshly started process and prints its
// peak resident memory in kilobytes. A process started straight from the
// benchmark would report the benchmark's own peak: the kernel carries the
// peak of the memory a program replaces into the new program's figure.
int MeasureChild(char** argv) {
    const pid_t pid = fork();
    if (pid < 0) {
        return 1;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) {
        return 1;
    }
    std::printf("%ld\n", static_cast<long>(usage.ru_maxrss));
    return WEXITSTATUS(status);
}

std::optional<ChildRun> RunConverter(const std::string& program, const std::string& in,
                                     const std::string& out) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = {
        "bench_zurorova_recalc", kMeasureChild, program, "--recalc", in, out};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string report;
    char buffer[64];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        report.empty()) {
        return std::nullopt;
    }
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return ChildRun{d.count(), std::strtod(report.c_str(), nullptr) * 1024.0};
}

std::string FindConverter() {
    if (const char* named = std::getenv("QV_SSCONVERT"); named && *named) {
        return access(named, X_OK) == 0 ? named : "";
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string candidate = dirs.substr(begin, end - begin) + "/ssconvert";
        if (end > begin && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return "";
}

// The benchmark's sheets as CSV text: a formula cell starts with "=".
std::string SheetCsv(bool fanIn) {
    std::string csv;
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        if (fanIn) {
            csv += n + ",=A" + n + "*2" + (r == 1 ? ",=SUM(B1:B100000)" : "") + "\n";
        } else {
            csv += r == 1 ? std::string("1\n") : "=A" + std::to_string(r - 1) + "+1\n";
        }
    }
    return csv;
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The converter's time and memory per formula above an empty sheet's, the
// medians of alternated runs; nothing when it is missing or fails.
struct ConverterFigures {
    double ms = 0;
    double bytesPerFormula = 0;
};

std::optional<ConverterFigures> MeasureConverter(const std::string& program, bool fanIn) {
    char dirTemplate[] = "/tmp/qv_recalc_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        return std::nullopt;
    }
    const std::string sheet = std::string(dir) + "/sheet.csv";
    const std::string empty = std::string(dir) + "/empty.csv";
    const std::string out = std::string(dir) + "/out.csv";
    std::optional<ConverterFigures> result;
    if (WriteText(sheet, SheetCsv(fanIn)) && WriteText(empty, "1\n")) {
        constexpr int kPairs = 5;
        std::vector<double> ms;
        std::vector<double> bytes;
        bool ok = true;
        for (int i = 0; i < kPairs && ok; ++i) {
            const bool emptyFirst = i % 2 == 0;
            const auto first = RunConverter(program, emptyFirst ? empty : sheet, out);
            const auto second = RunConverter(program, emptyFirst ? sheet : empty, out);
            ok = first && second;
            if (ok) {
                const ChildRun& e = emptyFirst ? *first : *second;
                const ChildRun& s = emptyFirst ? *second : *first;
                ms.push_back(s.ms - e.ms);
                bytes.push_back((s.peakBytes - e.peakBytes) / (fanIn ? kRows + 1 : kRows - 1));
            }
        }
        if (ok) {
            result = ConverterFigures{Median(ms), Median(bytes)};
        }
    }
    std::remove(sheet.c_str());
    std::remove(empty.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return result;
}

void PrintFullRecalculation(const qvbench::RatioReporter& reporter, const char* label,
                            const char* name, const Figures& figures,
                            const std::optional<ConverterFigures>& converter) {
    const double ms = reporter.Time(name);
    if (ms <= 0) {
        return;
    }
    std::printf("%s full recalculation: %.3g ms, %.2f times its plain loop of %.3g ms in this "
                "run (reported)\n",
                label, ms, figures.plainMs > 0 ? ms / figures.plainMs : 0.0, figures.plainMs);
    if (!converter) {
        std::printf("%s full recalculation and memory per formula cell (%.0f bytes): no same-run "
                    "baseline, ssconvert did not run\n",
                    label, figures.bytesPerFormula);
        return;
    }
    // The converter also reads and writes the sheet, so its time is the
    // most a recalculation of ours may take.
    if (converter->ms > 0) {
        const double ratio = ms / converter->ms;
        std::printf("%s full recalculation: %.3g ms, ssconvert --recalc %.3g ms above an empty "
                    "sheet: ratio %.2f (target <= 1.0: %s)\n",
                    label, ms, converter->ms, ratio, ratio <= 1.0 ? "met" : "NOT met");
    }
    std::printf("%s ssconvert --recalc: %.0f bytes of peak memory per formula\n", label,
                converter->bytesPerFormula);
    std::printf("%s memory per formula cell: %.0f bytes, ssconvert %.0f: ratio %.2f (target <= "
                "1.0: %s)\n",
                label, figures.bytesPerFormula, converter->bytesPerFormula,
                figures.bytesPerFormula / converter->bytesPerFormula,
                figures.bytesPerFormula <= converter->bytesPerFormula ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == kMeasureChild) {
        return MeasureChild(argv + 2);
    }
    qvbench::InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::optional<ConverterFigures> chainConverter;
    std::optional<ConverterFigures> fanInConverter;
    const bool recalculated = reporter.Time("BM_ChainFullRecalculation/min_time:2.000") > 0 ||
                              reporter.Time("BM_FanInFullRecalculation/min_time:2.000") > 0;
    if (!recalculated) {
        // No figure to judge against the converter's.
    } else if (const std::string converter = FindConverter(); converter.empty()) {
        std::printf("ssconvert not found (Debian package gnumeric, installed by scripts/setup "
                    "--bench): no same-run baseline for memory\n");
    } else {
        chainConverter = MeasureConverter(converter, false);
        fanInConverter = MeasureConverter(converter, true);
        if (!chainConverter || !fanInConverter) {
            std::printf("%s --recalc failed: no same-run baseline for memory\n", converter.c_str());
        }
    }
    PrintFullRecalculation(reporter, "chain", "BM_ChainFullRecalculation/min_time:2.000",
                           chainFigures, chainConverter);
    PrintFullRecalculation(reporter, "fan-in", "BM_FanInFullRecalculation/min_time:2.000",
                           fanInFigures, fanInConverter);
    // Both change every value of the chain, as the yardstick does: a change
    // at the head recalculates the whole chain, and no more; switching on
    // also reads every formula once.
    qvbench::PrintRatio(reporter, "switching formulas on", "BM_ChainSwitchOn/iterations:5",
                        "full recalculation changing every value",
                        "BM_ChainChangingRecalculation/min_time:2.000", "ms", 1.3);
    qvbench::PrintRatio(reporter, "chain head change", "BM_ChainHeadChange/min_time:2.000",
                        "full recalculation changing every value",
                        "BM_ChainChangingRecalculation/min_time:2.000", "ms", 1.0);
    // Ten times the cells summed cost ten times the time when the work is
    // linear; the cache, which holds the small sheet and not the large one,
    // is allowed the rest.
    qvbench::PrintRatio(reporter, "fan-in of 100,000 against 10,000 into one SUM",
                        "BM_FanInGrowth/rows:100000/min_time:2.000", "10,000 rows",
                        "BM_FanInGrowth/rows:10000/min_time:2.000", "ms", 12.0);
    benchmark::Shutdown();
    return 0;
}
