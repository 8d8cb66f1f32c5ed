#pragma once
// Pieces the speed benchmarks share: the spherical measurements they read and
// work on, the raw read they are measured against, the ratio reporter and the
// memory setup.

#include "BasePack/XYZArray/XYZArray.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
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

// The start of a speed benchmark program: memory kept mapped, the library's
// own flags taken off the command line. False when an argument is left that
// nothing knows; the program then ends with status 1.
inline bool StartBenchmarks(int& argc, char** argv) {
    KeepFreedMemoryMapped();
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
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

// Two polarisations over `thetas` theta cuts of `points` complex phi values
// from 0 to 360 degrees, phi on the X axis of each curve.
inline TXYZArray SphericalCuts(int thetas, int points = 361) {
    const double step = 360.0 / (points - 1);
    TXYZArray polarisations;
    for (int p = 0; p < 2; ++p) {
        TXYZArray cuts;
        for (int t = 0; t < thetas; ++t) {
            const double theta = 180.0 * t / (thetas - 1);
            TXYZArray curve;
            curve.reserve(static_cast<unsigned int>(points));
            for (int i = 0; i < points; ++i) {
                const double phi = i * step;
                curve.push_back(
                    phi, std::complex<double>(1.0 + 0.001 * theta * phi + p, 0.5 * phi - theta));
            }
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

// Registers `name/<file>` (the reader) beside `raw_fread/<file>` for every
// file; File as for ReadRaw, with a `name`.
template <class File>
void RegisterBesideRawRead(const std::string& name, void (*reader)(benchmark::State&, const File*),
                           const std::vector<File>& files) {
    for (const File& m : files) {
        benchmark::RegisterBenchmark((name + "/" + m.name).c_str(), reader, &m)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("raw_fread/" + m.name).c_str(), ReadRaw<File>, &m)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// The time of `name/<file>` over that of `raw_fread/<file>`; 0 when either
// did not run.
template <class File>
double RawReadRatio(const RatioReporter& reporter, const std::string& name, const File& m) {
    const double time = reporter.Time(name + "/" + m.name + "/real_time");
    const double raw = reporter.Time("raw_fread/" + m.name + "/real_time");
    return time > 0 && raw > 0 ? time / raw : 0.0;
}

// Prints how the time of `name` grew from the 2 x 46 x 361 tree to the
// 2 x 181 x 361 one, against the target of at most 5 for 3.93 times the curves.
inline void PrintGrowth(const RatioReporter& reporter, const std::string& name, const char* shown) {
    const double small = reporter.Seconds(name + "/2x46x361/real_time");
    const double large = reporter.Seconds(name + "/2x181x361/real_time");
    if (small > 0 && large > 0)
        std::printf("growth %s 2x46x361 -> 2x181x361 (%.2fx the curves): %.2f (target <= 5: %s)\n",
                    shown, 181.0 / 46.0, large / small, large / small <= 5 ? "met" : "NOT met");
}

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

// Whether the 100-frequency file may be written: --qv_max_mb and the disk.
inline bool LargeFileAllowed(long maxMegabytes) {
    constexpr long kLargeMegabytes = 310;
    const auto space = std::filesystem::space(".");
    if (maxMegabytes < kLargeMegabytes) {
        std::printf("skipping the 100-frequency file: --qv_max_mb=%ld\n", maxMegabytes);
        return false;
    }
    if (space.available < 2 * static_cast<std::uintmax_t>(kLargeMegabytes) << 20) {
        std::printf("skipping the 100-frequency file: too little disk space\n");
        return false;
    }
    return true;
}

} // namespace qvbench
