// The table view's fill of 1,000 curves of 1,000 points through FillTable,
// on its worker, while the UI thread runs a 10 ms timer of the layer.
//
// A user fills a table once in a process, so the judged figure is the first
// fill of a fresh process: each of 7 rounds starts this program twice more,
// once to fill the table and once to fill the yardstick, the order swapped
// from round to round, and each child reports its own fill's milliseconds
// (the toolkit's start is no part of either). The yardstick does the fill's
// work the plain toolkit way: a standard item model of 1,000 x 1,000 items,
// each given its real as display data, no view attached. Both leave the
// formatting of a value to the paint that shows its cell. Target: the median
// first fill at most 3 times the median first yardstick, and the timer late
// by at most 50 ms (the median over the rounds of each fill's longest gap
// between two ticks less 10 ms).
//
// Reported beside it, in this process: repeated fills (which find the memory
// of the last one still in the heap), each against snprintf "%g" of the same
// 1,000,000 values. That yardstick writes a million texts the fill never
// writes, so its ratio says how the fill's cost compares with formatting
// every value once, not how it compares with a table that does the same
// work. bytes_per_cell is the heap the filled grid holds per cell written.

#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/Windows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCurves = 1000;
constexpr int kPoints = 1000;
constexpr int kRounds = 7;

double lateMs = -1;
double bytesPerCell = -1;
// Per round of the process (repetitions add theirs): the fill's and the
// yardstick's milliseconds.
std::vector<double> fillMs;
std::vector<double> plainMs;

TXYZArray Block() {
    std::vector<double> xs(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        xs[static_cast<std::size_t>(i)] = 0.18 * i;
    }
    TXYZArray block(XYZ_X_AXIS | XYZ_Z_AXIS);
    block.X.SetDataType(DT_PhiAngle);
    for (int c = 0; c < kCurves; ++c) {
        TXYZArray curve(XYZ_X_AXIS | XYZ_Y_AXIS);
        curve.X.SetDataType(DT_ThetaAngle);
        curve.Y.SetDataType(DT_Gain);
        for (int i = 0; i < kPoints; ++i) {
            curve.X.push_back(xs[static_cast<std::size_t>(i)]);
            curve.Y.push_back(-40.0 + 0.037 * i + 0.001 * c);
        }
        block.X.push_back(0.36 * c);
        block.Z.push_back(curve);
    }
    return block;
}

const TXYZArray& Data() {
    static const TXYZArray data = Block();
    return data;
}

struct Result {
    double seconds = 0;
    double lateMs = 0;
    double bytesPerCell = 0;
};

Result FillOnce() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 1280, 800);
    auto* grid = new TKZZuroRova(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    form->Show();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
    const HWND window = form->GetHandle();
    const std::size_t heapBefore = qvbench::HeapInUse();
    SetTimer(window, 1, 10, nullptr);
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    const Clock::time_point start = Clock::now();
    grid->FillTable(Data());
    while (grid->IsFilling() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window) {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    const Clock::time_point end = Clock::now();
    KillTimer(window, 1);
    Result r;
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.lateMs = std::max(0.0, std::chrono::duration<double, std::milli>(longest).count() - 10);
    const double cells = static_cast<double>(kCurves) * kPoints + kPoints + 2.0 * kCurves + 1;
    r.bytesPerCell = static_cast<double>(qvbench::HeapInUse() - heapBefore) / cells;
    form.reset();
    return r;
}

// The yardstick: every Y value written by snprintf "%g"; milliseconds.
double PlainFormatOnce() {
    const TXYZArray& data = Data();
    const Clock::time_point start = Clock::now();
    std::size_t length = 0;
    char buffer[64];
    for (unsigned c = 0; c < data.Z.size(); ++c) {
        const TXYZArray& curve = data.Z[c];
        for (unsigned i = 0; i < curve.Y.size(); ++i) {
            length +=
                static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%g", curve.Y[i]));
        }
    }
    benchmark::DoNotOptimize(length);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_TableFill(benchmark::State& state) {
    InitVCLInterface();
    Data();
    double late = 0;
    double bytes = 0;
    for (auto _ : state) {
        const bool plainFirst = fillMs.size() % 2 == 0;
        double plain = plainFirst ? PlainFormatOnce() : 0;
        const Result r = FillOnce();
        if (!plainFirst) {
            plain = PlainFormatOnce();
        }
        state.SetIterationTime(r.seconds);
        fillMs.push_back(r.seconds * 1e3);
        plainMs.push_back(plain);
        late = std::max(late, r.lateMs);
        bytes = r.bytesPerCell;
    }
    state.counters["late_ms"] = late;
    state.counters["bytes_per_cell"] = bytes;
    state.counters["snprintf_ms"] = qvbench::Median(plainMs);
    lateMs = late;
    bytesPerCell = bytes;
}

// ---- the first fill of a process ----
constexpr int kFreshRounds = 7;
const char* const kFirstFillFlag = "--qv_first_fill=";

// Per round: the first fill's milliseconds and late milliseconds, and the
// yardstick's first fill.
std::vector<double> firstFillMs;
std::vector<double> firstLateMs;
std::vector<double> firstModelMs;
bool freshFailed = false;

// The child's side: the table's fill ("table") or the yardstick's ("model")
// once, printing its milliseconds (and, for the table, the timer's lateness);
// exit status 1 when the yardstick's model did not hold the values.
int FirstFillOfProcess(const std::string& kind) {
    EnsureGuiToolkit();
    const TXYZArray& data = Data();
    if (kind == "table") {
        InitVCLInterface();
        const Result r = FillOnce();
        std::printf("%.3f %.3f\n", r.seconds * 1e3, r.lateMs);
        return 0;
    }
    if (kind != "model") {
        return 1;
    }
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(kCurves) * kPoints);
    for (unsigned c = 0; c < data.Z.size(); ++c) {
        const TXYZArray& curve = data.Z[c];
        for (unsigned i = 0; i < curve.Y.size(); ++i) {
            values.push_back(curve.Y[i]);
        }
    }
    benchkit::StandardItemTable table;
    const Clock::time_point start = Clock::now();
    table.Fill(values.data(), kPoints, kCurves);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (table.Value(kPoints - 1, kCurves - 1) != values.back()) {
        return 1;
    }
    std::printf("%.3f\n", ms);
    return 0;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The first line `command` printed; empty when it did not run or failed.
std::string FirstLine(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    char rest[128];
    while (std::fgets(rest, sizeof rest, pipe) != nullptr) {
    }
    return pclose(pipe) == 0 && got ? std::string(line) : std::string();
}

void MeasureFirstFills() {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string table = Quoted(self) + " " + kFirstFillFlag + "table";
    const std::string model = Quoted(self) + " " + kFirstFillFlag + "model";
    for (int round = 0; round < kFreshRounds && !freshFailed; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool tableNow = (round + k) % 2 == 0;
            const std::string line = FirstLine(tableNow ? table : model);
            double ms = 0;
            double late = 0;
            const int read = std::sscanf(line.c_str(), "%lf %lf", &ms, &late);
            if (ms <= 0 || read < (tableNow ? 2 : 1)) {
                freshFailed = true;
                break;
            }
            (tableNow ? firstFillMs : firstModelMs).push_back(ms);
            if (tableNow) {
                firstLateMs.push_back(late);
            }
        }
    }
}

void PrintFirstFills() {
    if (freshFailed || firstFillMs.empty() || firstModelMs.empty()) {
        std::printf("first fill of a fresh process: not measured, a child process failed\n");
        return;
    }
    const double fill = qvbench::Median(firstFillMs);
    const double model = qvbench::Median(firstModelMs);
    const double ratio = fill / model;
    std::printf("first table fill of a fresh process, 1,000 x 1,000 values: %.3g ms, standard item "
                "model fill of the values in a fresh process %.3g ms (medians of %zu rounds): "
                "ratio %.2f (target <= 3.0: %s)\n",
                fill, model, firstFillMs.size(), ratio, ratio <= 3.0 ? "met" : "NOT met");
    const double late = qvbench::Median(firstLateMs);
    std::printf("timer during a process's first fill: longest gap less 10 ms, median %.3g ms, "
                "largest %.3g ms (limit 50 ms: %s)\n",
                late, *std::max_element(firstLateMs.begin(), firstLateMs.end()),
                late <= 50 ? "met" : "NOT met");
}

} // namespace

BENCHMARK(BM_TableFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(kFirstFillFlag)) {
        return FirstFillOfProcess(argv[1] + std::strlen(kFirstFillFlag));
    }
    // Memory a fill freed stays in the heap for the next one, as in other
    // benchmarks: otherwise each round measures a varying share of the
    // kernel's page faults. The first fill still takes it fresh.
    qvbench::KeepFreedMemoryMapped();
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv)) {
        return status;
    }
    MeasureFirstFills();
    if (!fillMs.empty() && fillMs.size() == plainMs.size()) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < fillMs.size(); ++i) {
            ratios.push_back(plainMs[i] > 0 ? fillMs[i] / plainMs[i] : 0.0);
        }
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        const double ratio = qvbench::Median(ratios);
        std::printf("repeated table fill of 1,000 x 1,000 values: %.3g ms, snprintf \"%%g\" of "
                    "the values %.3g ms (medians of %zu alternated rounds): ratio %.2f (reported: "
                    "the fill formats no value; rounds %.2f to %.2f)\n",
                    qvbench::Median(fillMs), qvbench::Median(plainMs), ratios.size(), ratio, *low,
                    *high);
    }
    PrintFirstFills();
    if (lateMs >= 0) {
        std::printf("timer during the repeated fills: longest gap less 10 ms %.3g ms (reported)\n",
                    lateMs);
    }
    if (bytesPerCell >= 0) {
        std::printf("heap per cell of the filled table: %.0f bytes\n", bytesPerCell);
    }
    return 0;
}
