#pragma once
// Pieces the speed benchmarks share: the spherical measurement they read, the
// raw read they are measured against, the ratio reporter and the memory setup.

#include "BasePack/XYZArray/XYZArray.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvbench {

// Every allocation stays in the heap and nothing freed goes back to the
// kernel, so that both sides of a comparison work on memory that is already
// mapped; otherwise a ratio measures the kernel's page faults.
inline void KeepFreedMemoryMapped() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// One polarisation pair over the sphere: 2 x 181 theta x 361 phi complex
// values (about 3 MB), phi on the X axis of each curve.
inline TXYZArray SphericalTree() {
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

// File: anything with a `path` and its size in `bytes`.
template <class File> void ReadRaw(benchmark::State& state, const File* m) {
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

// Takes --qv_max_mb=N off the command line (default 1024).
inline long MaxMegabytes(int& argc, char** argv) {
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

} // namespace qvbench
