// AlignZDataWithX of every polarisation node of a spherical measurement onto
// a phi axis shifted by half a step, so that every value is interpolated.
// Two series: 2 x 46 x 361 and 2 x 181 x 361 trees (about four times the
// curves; the time should follow the number of curves, about 4, at most 5),
// and 2 x 10 curves of 361, 3,610 and 36,100 points (the time per point
// should stay flat: at most 1.5 times from the smallest to the largest, where
// a search from the start of the axis for every target grows with the points).
// Freed memory stays mapped, so that the growth measures the alignment, not
// the kernel's page faults for the larger curves' fresh blocks.

#include "BasePack/XYZArray/XYZArray.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPhiCount = 361;

// Phi shifted by half a step: every target between two samples but the last,
// which is extrapolated.
TXYZArray ShiftedPhi(int points) {
    const double step = 360.0 / (points - 1);
    TXYZArray ref;
    for (int i = 0; i < points; ++i)
        ref.push_back((i + 0.5) * step);
    ref.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
    return ref;
}

struct Case {
    std::string name;
    TXYZArray tree;
    int points = kPhiCount;
};

void AlignEveryPolarisation(benchmark::State& state, const Case* c) {
    const TXYZArray ref = ShiftedPhi(c->points);
    for (auto _ : state) {
        TXYZArray work = c->tree; // shares every body; the alignment builds new ones
        for (unsigned int p = 0; p < work.size(); ++p) {
            if (work[p].AlignZDataWithX(ref, FT_Linear) >= 2) {
                state.SkipWithError("alignment failed");
                return;
            }
        }
        benchmark::DoNotOptimize(work);
    }
    state.counters["curves"] = static_cast<double>(c->tree.TotalSize() / c->points);
}

} // namespace

int main(int argc, char** argv) {
    if (!qvbench::StartBenchmarks(argc, argv))
        return 1;

    const std::vector<Case> cases{{"2x46x361", qvbench::SphericalCuts(46)},
                                  {"2x181x361", qvbench::SphericalCuts(181)},
                                  {"2x10x361", qvbench::SphericalCuts(10, 361), 361},
                                  {"2x10x3610", qvbench::SphericalCuts(10, 3610), 3610},
                                  {"2x10x36100", qvbench::SphericalCuts(10, 36100), 36100}};
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("AlignZDataWithX/" + c.name).c_str(), AlignEveryPolarisation,
                                     &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();

    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qvbench::PrintGrowth(reporter, "AlignZDataWithX", "AlignZDataWithX");
    // Time per point over the points per curve.
    double perPoint361 = 0;
    for (const Case& c : cases) {
        if (c.name.rfind("2x10x", 0) != 0)
            continue;
        const double seconds = reporter.Seconds("AlignZDataWithX/" + c.name + "/real_time");
        if (seconds <= 0)
            continue;
        const double perPoint = seconds / (20.0 * c.points);
        if (c.points == 361)
            perPoint361 = perPoint;
        std::printf("time per point AlignZDataWithX %s (memory kept mapped): %.1f ns",
                    c.name.c_str(), perPoint * 1e9);
        if (perPoint361 > 0 && c.points != 361)
            std::printf(", %.2fx that of 361 points%s", perPoint / perPoint361,
                        c.points == 36100
                            ? (perPoint / perPoint361 <= 1.5 ? " (target <= 1.5: met)"
                                                             : " (target <= 1.5: NOT met)")
                            : "");
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
