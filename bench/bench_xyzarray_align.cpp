// AlignZDataWithX of every polarisation node of a spherical measurement onto
// a phi axis shifted by half a step, so that every value is interpolated, on
// 2 x 46 x 361 and 2 x 181 x 361 trees (about four times the curves). The
// growth of the time from the small tree to the large one is printed; it
// should follow the number of curves (about 4, at most 5), never their square.

#include "BasePack/XYZArray/XYZArray.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPhiCount = 361;

// Two polarisations over `thetas` theta cuts of 361 complex phi values, phi
// on the X axis of each curve.
TXYZArray SphericalTree(int thetas) {
    TXYZArray polarisations;
    for (int p = 0; p < 2; ++p) {
        TXYZArray cuts;
        for (int t = 0; t < thetas; ++t) {
            const double theta = 180.0 * t / (thetas - 1);
            TXYZArray curve;
            curve.reserve(kPhiCount);
            for (int phi = 0; phi < kPhiCount; ++phi)
                curve.push_back(
                    phi, std::complex<double>(1.0 + 0.001 * theta * phi + p, 0.5 * phi - theta));
            curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
            curve.C.SetAxisInfo(DT_ElectricField, UT_VoltPerMeter, UM_Micro, AF_Decibel);
            cuts.push_back(theta, curve);
        }
        cuts.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
        polarisations.push_back(p, cuts);
    }
    polarisations.X.SetDataType(DT_Polarization);
    return polarisations;
}

// Phi from 0.5 to 360.5 degrees: every target between two samples but the
// last, which is extrapolated.
TXYZArray ShiftedPhi() {
    TXYZArray ref;
    for (int phi = 0; phi < kPhiCount; ++phi)
        ref.push_back(phi + 0.5);
    ref.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
    return ref;
}

struct Case {
    std::string name;
    TXYZArray tree;
};

void AlignEveryPolarisation(benchmark::State& state, const Case* c) {
    const TXYZArray ref = ShiftedPhi();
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
    state.counters["curves"] = static_cast<double>(c->tree.TotalSize() / kPhiCount);
}

// Passes every run on to the console and keeps its time per iteration.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::vector<Case> cases{{"2x46x361", SphericalTree(46)},
                                  {"2x181x361", SphericalTree(181)}};
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("AlignZDataWithX/" + c.name).c_str(), AlignEveryPolarisation,
                                     &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();

    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto small = reporter.seconds.find("AlignZDataWithX/2x46x361/real_time");
    const auto large = reporter.seconds.find("AlignZDataWithX/2x181x361/real_time");
    if (small != reporter.seconds.end() && large != reporter.seconds.end() && small->second > 0)
        std::printf("growth AlignZDataWithX 2x46x361 -> 2x181x361 (%.2fx the curves): %.2f "
                    "(target <= 5)\n",
                    181.0 / 46.0, large->second / small->second);
    benchmark::Shutdown();
    return 0;
}
