// Reading a spherical measurement with TXYZArray::read against reading the
// same file's bytes into a fresh buffer with one fread. The files are written
// into the working directory (the build directory under scripts/bench) and
// removed at the end; the ratio of the two is printed for each file.
//
//   --qv_max_mb=N   write no file larger than N megabytes (default 1024); the
//                   100-frequency file takes about 310 MB.
//
// Every allocation stays in the heap and nothing freed goes back to the
// kernel, so that both reads work on memory that is already mapped. Otherwise
// the C library hands the one raw buffer back and forth without a page fault
// while the tree's many blocks are returned and faulted in again on every
// iteration: the ratio would measure the kernel's page faults, which cost the
// same for any reader of the same bytes and differ widely between machines.

#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XYZArray.h"

#include "BenchSupport.h"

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

using _QRB::_FILE_STREAM;

namespace {

using qvbench::MaxMegabytes;
using qvbench::RatioReporter;
using qvbench::ReadRaw;
using qvbench::SphericalTree;

// The same sphere at each of `frequencies` frequencies. The copies share
// their bodies in memory; the file holds every one of them.
TXYZArray FrequencyTree(const TXYZArray& sphere, int frequencies) {
    TXYZArray tree;
    for (int f = 0; f < frequencies; ++f)
        tree.push_back(1e9 + 1e7 * f, sphere);
    tree.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0);
    return tree;
}

struct Measurement {
    std::string name;
    std::string path;
    long bytes = 0;
};

bool WriteFile(const TXYZArray& tree, Measurement& m) {
    _FILE_STREAM stream;
    if (!stream.open(m.path.c_str(), _FILE_STREAM::WRITE) || !tree.write(stream)) {
        std::fprintf(stderr, "cannot write %s\n", m.path.c_str());
        return false;
    }
    m.bytes = stream.file_position();
    return true;
}

bool ReadOnce(const Measurement& m) {
    _FILE_STREAM stream;
    TXYZArray array;
    if (!stream.open(m.path.c_str(), _FILE_STREAM::READ) || !array.read(stream))
        return false;
    benchmark::DoNotOptimize(array);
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

void ReadArray(benchmark::State& state, const Measurement* m) {
    for (auto _ : state) {
        _FILE_STREAM stream;
        TXYZArray array;
        if (!stream.open(m->path.c_str(), _FILE_STREAM::READ) || !array.read(stream)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(array);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m->bytes);
}

} // namespace

int main(int argc, char** argv) {
    const long maxMegabytes = MaxMegabytes(argc, argv);
    const int pairs = TakePairs(argc, argv);
    if (!qvbench::StartBenchmarks(argc, argv))
        return 1;

    const TXYZArray sphere = SphericalTree();
    std::vector<Measurement> files;
    files.push_back({"sphere_3MB", "bench_xyzarray_sphere.bin"});
    if (qvbench::LargeFileAllowed(maxMegabytes))
        files.push_back({"frequencies_310MB", "bench_xyzarray_frequencies.bin"});

    bool ok = true;
    for (Measurement& m : files) {
        const TXYZArray tree = m.name == "sphere_3MB" ? sphere : FrequencyTree(sphere, 100);
        ok = WriteFile(tree, m) && ok;
    }
    if (ok) {
        const std::vector<Measurement> small(files.begin(), files.begin() + 1);
        qvbench::RegisterBesideRawRead("TXYZArray_read", ReadArray, small);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (const Measurement& m : small) {
            const double ratio = qvbench::RawReadRatio(reporter, "TXYZArray_read", m);
            if (ratio > 0)
                std::printf(
                    "read ratio %s (%.1f MB): TXYZArray::read / fread = %.2f (target <= 3: %s)\n",
                    m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, ratio,
                    ratio <= 3 ? "met" : "NOT met");
        }
        for (std::size_t i = 1; i < files.size() && ok; ++i)
            ok = qvbench::PrintFreshProcessRatio("TXYZArray::read", files[i], ReadOnce, pairs, 3);
    }
    for (const Measurement& m : files)
        std::remove(m.path.c_str());
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
