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

} // namespace

int main(int argc, char** argv) {
    if (!qvbench::StartBenchmarks(argc, argv))
        return 1;

    const std::vector<Case> cases{{"2x46x361", qvbench::SphericalCuts(46)},
                                  {"2x181x361", qvbench::SphericalCuts(181)}};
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

    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qvbench::PrintGrowth(reporter, "Transpose01", "Transpose(0,1)");
    benchmark::Shutdown();
    return 0;
}
