// The table view's fill of 1,000 curves of 1,000 points through FillTable,
// on its worker, while the UI thread runs a 10 ms timer of the layer, against
// the yardstick of the same run: the same 1,000,000 values formatted with
// their axis format ("%g") by snprintf in a plain loop.
//
// The machine's speed drifts by up to twice within minutes, so the two are
// timed in turns: each round (an iteration of TableFill) formats the values
// once and fills the table once, the one going first swapped from round to
// round, and the ratio printed is the median of the rounds' ratios. The time
// of a fill runs from FillTable to its finish; late_ms is the longest gap
// between two ticks less 10 ms over all fills, bytes_per_cell the heap the
// filled grid holds per cell written.

#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/Windows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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

} // namespace

BENCHMARK(BM_TableFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

int main(int argc, char** argv) {
    // Memory a fill freed stays in the heap for the next one, as in other
    // benchmarks: otherwise each round measures a varying share of the
    // kernel's page faults. The first fill still takes it fresh.
    qvbench::KeepFreedMemoryMapped();
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv)) {
        return status;
    }
    if (!fillMs.empty() && fillMs.size() == plainMs.size()) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < fillMs.size(); ++i) {
            ratios.push_back(plainMs[i] > 0 ? fillMs[i] / plainMs[i] : 0.0);
        }
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        const double ratio = qvbench::Median(ratios);
        std::printf("table fill of 1,000 x 1,000 values: %.3g ms, snprintf \"%%g\" of the values "
                    "%.3g ms (medians of %zu alternated rounds): ratio %.2f (target <= 3.0: %s; "
                    "rounds %.2f to %.2f)\n",
                    qvbench::Median(fillMs), qvbench::Median(plainMs), ratios.size(), ratio,
                    ratio <= 3.0 ? "met" : "NOT met", *low, *high);
        // The process's first fill takes its memory fresh from the system,
        // which the later ones find in the heap: shown on its own.
        std::printf("first fill of the process: %.3g ms, snprintf \"%%g\" beside it %.3g ms: "
                    "ratio %.2f (reported)\n",
                    fillMs[0], plainMs[0], ratios[0]);
    }
    if (lateMs >= 0) {
        std::printf("timer during the fill: longest gap less 10 ms %.3g ms (limit 50 ms: "
                    "%s)\n",
                    lateMs, lateMs <= 50 ? "met" : "NOT met");
    }
    if (bytesPerCell >= 0) {
        std::printf("heap per cell of the filled table: %.0f bytes\n", bytesPerCell);
    }
    return 0;
}
