// Loading a data file with TDataFile::Load against reading the same file's
// bytes into a fresh buffer with one fread. The file wraps the data model
// benchmark's spherical measurement (3 MB for one frequency, about 310 MB for
// 100) in the binary container with a parameter set, as the suite writes it.
// The files are written under unique names into the temporary folder (two
// runs at once never share one) and removed at the end;
// the ratio of the two is printed for each file.
//
//   --qv_max_mb=N   write no file larger than N megabytes (default 1024).
//
// The 3 MB file runs under the benchmark library: as in the array benchmark,
// freed memory stays in the heap, so that both reads work on memory that is
// already mapped and the ratio does not measure the kernel's page faults.
// Its target is judged on rounds of a fixed number of runs of each side, the
// side that goes first alternating, after the file's pages have been written
// back and two rounds that are not counted: the median of the rounds' ratios.
// The 310 MB file does not: its load keeps a cache of blocks that repeated
// iterations would reuse while each fread faults in 310 MB afresh, and the
// library would choose a different number of iterations for each side. Each
// of its loads is the first one in a fresh process, as a user opening the
// file sees it, in a fixed number of pairs with the fread's first read:
//
//   --qv_pairs=N    pairs of fresh processes for the 310 MB file (default 5)

#include "DataFileSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Rounds of the 3 MB file's alternated measurement, and runs of each side
// in a round (about 20 ms of each).
constexpr int kRounds = 21;
constexpr int kIterations = 50;

bool LoadOnce(const Measurement& m) {
    TDataFile file;
    if (file.Load(m.path.c_str(), true) != 0)
        return false;
    benchmark::DoNotOptimize(file.GetDataArray(DST_FinalData).size());
    return true;
}

int TakePairs(int& argc, char** argv) {
    int pairs = 5;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--qv_pairs=", 11) == 0)
            pairs = std::max(1, std::atoi(argv[i] + 11));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return pairs;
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
    const long maxMegabytes = MaxMegabytes(argc, argv);
    const int pairs = TakePairs(argc, argv);
    if (!qvbench::StartBenchmarks(argc, argv))
        return 1;
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool) { std::fprintf(stderr, "%s\n", e.GetErrorList().c_str()); });

    const TXYZArray sphere = SphericalTree();
    std::vector<Measurement> files;
    files.push_back({"sphere_3MB", qvbench::UniqueTempPath("bench_datafile_sphere", ".dat"), 1});
    if (qvbench::LargeFileAllowed(maxMegabytes))
        files.push_back({"frequencies_310MB",
                         qvbench::UniqueTempPath("bench_datafile_frequencies", ".dat"), 100});

    bool ok = true;
    for (Measurement& m : files)
        ok = qvbench::WriteMeasurementFile(sphere, m) && ok;
    if (ok) {
        const std::vector<Measurement> small(files.begin(), files.begin() + 1);
        qvbench::RegisterBesideRawRead("TDataFile_Load", LoadDataFile, small);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // The library runs one side after the other, each for as long as it
        // likes: on a busy machine the two see different loads. The target
        // is judged on rounds of both sides in turn.
        for (const Measurement& m : small) {
            const qvbench::TAlternatedRatio r = qvbench::AlternatedRatio(
                [&m] { return LoadOnce(m); }, [&m] { return qvbench::ReadRawOnce(m); }, kRounds,
                kIterations);
            if (r.ratio > 0)
                std::printf("load ratio %s (%.1f MB): TDataFile::Load / one fread of its bytes "
                            "= %.2f (target <= 2.2: %s; %.3f ms against %.3f ms, medians of %d "
                            "alternated rounds, rounds %.2f to %.2f; memory kept mapped on "
                            "both sides)\n",
                            m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, r.ratio,
                            r.ratio <= 2.2 ? "met" : "NOT met", r.oursMs, r.baseMs, kRounds, r.low,
                            r.high);
            else
                ok = false;
        }
        // The target is set for the small file; the large one is shown beside
        // it (bench_datafile_reload measures reopening it).
        for (std::size_t i = 1; i < files.size() && ok; ++i)
            ok = qvbench::PrintFreshProcessRatio("TDataFile::Load", files[i], LoadOnce, pairs, 0);
    }
    for (const Measurement& m : files)
        std::remove(m.path.c_str());
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
