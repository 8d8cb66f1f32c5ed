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

using _QRB::_FILE_STREAM;

namespace {

// One polarisation pair over the sphere: 2 x 181 theta x 361 phi complex
// values, phi on the X axis of each curve.
TXYZArray SphericalTree() {
    TXYZArray curve;
    for (int phi = 0; phi <= 360; ++phi)
        curve.push_back(phi, std::complex<double>(0.0, 0.0));
    curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
    curve.C.SetAxisInfo(DT_ElectricField, UT_VoltPerMeter, UM_Micro, AF_Decibel);
    TXYZArray polarisations;
    for (int p = 0; p < 2; ++p) {
        TXYZArray thetas;
        for (int theta = 0; theta <= 180; ++theta) {
            TXYZArray values = curve;
            std::complex<double>* c = values.C.begin();
            for (int phi = 0; phi <= 360; ++phi)
                c[phi] = {0.001 * theta * phi + p, 0.5 * phi - theta};
            thetas.push_back(theta, values);
        }
        thetas.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
        polarisations.push_back(p, thetas);
    }
    polarisations.X.SetDataType(DT_Polarization);
    return polarisations;
}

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

void ReadRaw(benchmark::State& state, const Measurement* m) {
    for (auto _ : state) {
        std::FILE* file = std::fopen(m->path.c_str(), "rb");
        const std::size_t size = static_cast<std::size_t>(m->bytes);
        std::unique_ptr<char[]> buffer(new char[size]);
        const std::size_t got = file ? std::fread(buffer.get(), 1, size, file) : 0;
        if (file)
            std::fclose(file);
        if (got != size) {
            state.SkipWithError("raw read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m->bytes);
}

// Passes every run on to the console and keeps the time of each benchmark:
// the median when repetitions were asked for, else the mean per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                means_[name] = run.GetAdjustedRealTime();
        }
    }
    // The time of `name` in its unit, 0 when it did not run.
    double Time(const std::string& name) const {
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

long MaxMegabytes(int& argc, char** argv) {
    long max = 1024;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--qv_max_mb=", 12) == 0)
            max = std::strtol(argv[i] + 12, nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return max;
}

} // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    const long maxMegabytes = MaxMegabytes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const TXYZArray sphere = SphericalTree();
    std::vector<Measurement> files;
    files.push_back({"sphere_3MB", "bench_xyzarray_sphere.bin"});
    constexpr long kLargeMegabytes = 310;
    const auto space = std::filesystem::space(".");
    if (maxMegabytes < kLargeMegabytes)
        std::printf("skipping the 100-frequency file: --qv_max_mb=%ld\n", maxMegabytes);
    else if (space.available < 2 * static_cast<std::uintmax_t>(kLargeMegabytes) << 20)
        std::printf("skipping the 100-frequency file: too little disk space\n");
    else
        files.push_back({"frequencies_310MB", "bench_xyzarray_frequencies.bin"});

    bool ok = true;
    for (Measurement& m : files) {
        const TXYZArray tree = m.name == "sphere_3MB" ? sphere : FrequencyTree(sphere, 100);
        ok = WriteFile(tree, m) && ok;
    }
    if (ok) {
        for (const Measurement& m : files) {
            benchmark::RegisterBenchmark(("TXYZArray_read/" + m.name).c_str(), ReadArray, &m)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("raw_fread/" + m.name).c_str(), ReadRaw, &m)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (const Measurement& m : files) {
            const double read = reporter.Time("TXYZArray_read/" + m.name + "/real_time");
            const double raw = reporter.Time("raw_fread/" + m.name + "/real_time");
            if (read <= 0 || raw <= 0)
                continue;
            std::printf("read ratio %s (%.1f MB): TXYZArray::read / fread = %.2f (target <= 3)\n",
                        m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, read / raw);
        }
    }
    for (const Measurement& m : files)
        std::remove(m.path.c_str());
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
