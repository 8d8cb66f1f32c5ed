// Transpose(0, 1) of a spherical measurement (polarisation over theta over
// phi becomes theta over polarisation over phi) on 2 x 46 x 361 and
// 2 x 181 x 361 trees (about four times the curves). The growth of the time
// from the small tree to the large one is printed; it should follow the
// number of curves (about 4, at most 5), never their square.
//
// Nothing freed goes back to the kernel: depending on where the first case
// left the top of the heap, the C library may otherwise hand the same pages
// back and fault them in again on every iteration of the second, and the
// growth would measure page faults instead of the exchange.

#include "BasePack/XYZArray/XYZArray.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <complex>
#include <cstdio>
#include <malloc.h>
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

struct Case {
    std::string name;
    TXYZArray tree;
};

// The level exchange must have happened: theta on top, polarisation below.
bool Transposed(const TXYZArray& result, const TXYZArray& source) {
    const unsigned int thetas = source.Z.empty() ? 0 : source.Z[0].size();
    return result.size() == thetas && result.X.GetDataType() == DT_ThetaAngle &&
           result.TotalSize() == source.TotalSize();
}

void TransposeFirstTwoLevels(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        TXYZArray work = c->tree; // shares every body until the exchange writes
        if (work.Transpose(0, 1) != 0) {
            state.SkipWithError("transpose failed");
            return;
        }
        benchmark::DoNotOptimize(work);
    }
    state.counters["curves"] = static_cast<double>(c->tree.TotalSize() / kPhiCount);
}

// Passes every run on to the console and keeps its time per iteration: the
// median when repetitions were asked for (the machine may be busy), else the
// mean of the one run.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            else if (run.run_type == Run::RT_Iteration)
                means_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    // Seconds per iteration of `name`, 0 when it did not run.
    double Seconds(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end())
            return m->second;
        if (auto m = means_.find(name); m != means_.end())
            return m->second;
        return 0.0;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> means_;
};

} // namespace

int main(int argc, char** argv) {
    qvbench::KeepFreedMemoryMapped();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::vector<Case> cases{{"2x46x361", SphericalTree(46)},
                                  {"2x181x361", SphericalTree(181)}};
    for (const Case& c : cases) {
        TXYZArray check = c.tree;
        if (check.Transpose(0, 1) != 0 || !Transposed(check, c.tree)) {
            std::fprintf(stderr, "Transpose(0, 1) on %s gave a wrong result\n", c.name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("Transpose01/" + c.name).c_str(), TransposeFirstTwoLevels, &c)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }

    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.Seconds("Transpose01/2x46x361/real_time");
    const double large = reporter.Seconds("Transpose01/2x181x361/real_time");
    if (small > 0 && large > 0)
        std::printf("growth Transpose(0,1) 2x46x361 -> 2x181x361 (%.2fx the curves): %.2f "
                    "(target <= 5)\n",
                    181.0 / 46.0, large / small);
    benchmark::Shutdown();
    return 0;
}
