// Loading a data file with TDataFile::Load against reading the same file's
// bytes into a fresh buffer with one fread. The file wraps the data model
// benchmark's spherical measurement (3 MB for one frequency, about 310 MB for
// 100) in the binary container with a parameter set, as the suite writes it.
// The files are written into the working directory and removed at the end;
// the ratio of the two is printed for each file.
//
//   --qv_max_mb=N   write no file larger than N megabytes (default 1024).
//
// As in the array benchmark, freed memory stays in the heap, so that both
// reads work on memory that is already mapped and the ratio does not measure
// the kernel's page faults.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BasePack/DataFile/DataFile.h"
#include "platform/rtl/Dialogs.h"

namespace {

using qvbench::MaxMegabytes;
using qvbench::RatioReporter;
using qvbench::ReadRaw;
using qvbench::SphericalTree;

// The measurement at `frequencies` frequencies under the final-data level.
TXYZArray FinalData(const TXYZArray& sphere, int frequencies) {
    TXYZArray tree;
    for (int f = 0; f < frequencies; ++f)
        tree.push_back(1e9 + 1e7 * f, sphere);
    tree.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0);
    TXYZArray top;
    top.push_back(8.0, tree);
    top.X.SetAxisInfo(DT_DataSetType, UT_None, UM_None, 0);
    return top;
}

TParameter Parameters(int frequencies) {
    TParameter p;
    p.SetParameter(DAT::szTestMethod, "Spherical Pattern");
    p.SetParameter(DAT::szIUTModel, "Benchmark sphere");
    p.SetParameter(DAT::iPointsPerTrace, 361);
    p.SetParameter(DAT::dStartFreqMHz, 1000.0);
    p.SetParameter(DAT::dStopFreqMHz, 1000.0 + 10.0 * (frequencies - 1));
    TParameter node;
    node.SetParameter(DAT::szprmNodeTag, "sphere");
    p.SetParameter(DAT::paNodes, node, 0);
    return p;
}

struct Measurement {
    std::string name;
    std::string path;
    int frequencies = 1;
    long bytes = 0;
};

bool WriteFile(const TXYZArray& sphere, Measurement& m) {
    if (!WriteDataFile(m.path.c_str(), Parameters(m.frequencies),
                       FinalData(sphere, m.frequencies))) {
        std::fprintf(stderr, "cannot write %s\n", m.path.c_str());
        return false;
    }
    m.bytes = static_cast<long>(std::filesystem::file_size(m.path));
    return true;
}

void LoadDataFile(benchmark::State& state, const Measurement* m) {
    for (auto _ : state) {
        TDataFile file;
        if (file.Load(m->path.c_str(), true) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(file.GetDataArray(DST_FinalData).size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m->bytes);
}

} // namespace

int main(int argc, char** argv) {
    qvbench::KeepFreedMemoryMapped();
    const long maxMegabytes = MaxMegabytes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool) { std::fprintf(stderr, "%s\n", e.GetErrorList().c_str()); });

    const TXYZArray sphere = SphericalTree();
    std::vector<Measurement> files;
    files.push_back({"sphere_3MB", "bench_datafile_sphere.dat", 1});
    constexpr long kLargeMegabytes = 310;
    const auto space = std::filesystem::space(".");
    if (maxMegabytes < kLargeMegabytes)
        std::printf("skipping the 100-frequency file: --qv_max_mb=%ld\n", maxMegabytes);
    else if (space.available < 2 * static_cast<std::uintmax_t>(kLargeMegabytes) << 20)
        std::printf("skipping the 100-frequency file: too little disk space\n");
    else
        files.push_back({"frequencies_310MB", "bench_datafile_frequencies.dat", 100});

    bool ok = true;
    for (Measurement& m : files)
        ok = WriteFile(sphere, m) && ok;
    if (ok) {
        for (const Measurement& m : files) {
            benchmark::RegisterBenchmark(("TDataFile_Load/" + m.name).c_str(), LoadDataFile, &m)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("raw_fread/" + m.name).c_str(), ReadRaw<Measurement>, &m)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (const Measurement& m : files) {
            const double load = reporter.Time("TDataFile_Load/" + m.name + "/real_time");
            const double raw = reporter.Time("raw_fread/" + m.name + "/real_time");
            if (load <= 0 || raw <= 0)
                continue;
            std::printf("load ratio %s (%.1f MB): TDataFile::Load / fread = %.2f (target <= 3)\n",
                        m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, load / raw);
        }
    }
    for (const Measurement& m : files)
        std::remove(m.path.c_str());
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
