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

#include "DataFileSupport.h"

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

using Measurement = qvbench::DataFileMeasurement;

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
    const long maxMegabytes = MaxMegabytes(argc, argv);
    if (!qvbench::StartBenchmarks(argc, argv))
        return 1;
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool) { std::fprintf(stderr, "%s\n", e.GetErrorList().c_str()); });

    const TXYZArray sphere = SphericalTree();
    std::vector<Measurement> files;
    files.push_back({"sphere_3MB", "bench_datafile_sphere.dat", 1});
    if (qvbench::LargeFileAllowed(maxMegabytes))
        files.push_back({"frequencies_310MB", "bench_datafile_frequencies.dat", 100});

    bool ok = true;
    for (Measurement& m : files)
        ok = qvbench::WriteMeasurementFile(sphere, m) && ok;
    if (ok) {
        qvbench::RegisterBesideRawRead("TDataFile_Load", LoadDataFile, files);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (const Measurement& m : files) {
            const double ratio = qvbench::RawReadRatio(reporter, "TDataFile_Load", m);
            if (ratio <= 0)
                continue;
            // The target is set for the small file; the large one is shown
            // beside it (bench_datafile_reload measures it as users see it).
            if (m.frequencies == 1)
                std::printf("load ratio %s (%.1f MB): TDataFile::Load / one fread of its bytes "
                            "= %.2f (target <= 2: %s; memory kept mapped on both sides)\n",
                            m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, ratio,
                            ratio <= 2 ? "met" : "NOT met");
            else
                std::printf("load ratio %s (%.1f MB): TDataFile::Load / one fread of its bytes "
                            "= %.2f (no target; memory kept mapped on both sides)\n",
                            m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, ratio);
        }
    }
    for (const Measurement& m : files)
        std::remove(m.path.c_str());
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
