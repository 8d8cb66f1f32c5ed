#pragma once
// Pieces the speed benchmarks share: the spherical measurements they read and
// work on, the raw read they are measured against, the ratio reporter, the
// memory setup and the heap figure.

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/ZuroRova/ZuroRovaCellPool.h"
#include "BasePack/ZuroRova/ZuroRovaFlatMap.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

#include <sys/wait.h>
#include <unistd.h>

namespace qvbench {

// Every allocation stays in the heap and nothing freed goes back to the
// kernel, so that both sides of a comparison work on memory that is already
// mapped; otherwise a ratio measures the kernel's page faults.
inline void KeepFreedMemoryMapped() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// The memory a program's data holds: the heap's blocks in use, the large
// ones the allocator maps apart, and what the grid maps apart from the heap
// (its cells' blocks and its large tables), which the heap's figures do not
// see. A difference of two readings is what the work between them kept.
inline std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + ZuroRovaTableMappingBytes() + ZuroRovaCellBlockBytes();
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

// Seconds that `work` takes in a child process forked for it alone: its
// first run, on memory and caches no earlier run has touched. Negative when
// the work or the child failed.
template <class Work> double SecondsInFreshChild(Work work) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        const double seconds =
            ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
               : -1.0;
        const bool written = write(fds[1], &seconds, sizeof seconds) == sizeof seconds;
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// One fread of the file's bytes into a fresh buffer, every page touched.
template <class File> bool ReadRawOnce(const File& m) {
    std::FILE* file = std::fopen(m.path.c_str(), "rb");
    if (!file)
        return false;
    const std::size_t size = static_cast<std::size_t>(m.bytes);
    std::unique_ptr<char[]> buffer(new char[size]);
    const std::size_t got = std::fread(buffer.get(), 1, size, file);
    std::fclose(file);
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
    return got == size;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Two readers of the same bytes timed in one process, in `rounds` rounds of
// `iterations` runs of each side, the side that goes first alternating from
// round to round, after two rounds that are not counted: both sides see the
// same page cache and the same load of the machine, which a run of one side
// after the other does not give on a busy machine. Each side's runs in a
// round follow one run that is not timed, so that each is measured in the
// caches it leaves itself, as the benchmark library measures it, not in
// those the other side left.
struct TAlternatedRatio {
    double ratio = 0; // median of the rounds' ratios, 0 when a run failed
    double low = 0;   // the smallest and largest of them
    double high = 0;
    double oursMs = 0; // median milliseconds of one run of each side
    double baseMs = 0;
};

template <class Ours, class Base>
TAlternatedRatio AlternatedRatio(Ours ours, Base base, int rounds, int iterations) {
    auto timed = [iterations](auto& run, bool& ok) {
        ok = ok && run();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations && ok; ++i)
            ok = run();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count() /
               iterations;
    };
    std::vector<double> oursMs;
    std::vector<double> baseMs;
    std::vector<double> ratios;
    bool ok = true;
    for (int round = -2; round < rounds && ok; ++round) {
        double o = 0;
        double b = 0;
        if (round % 2 == 0) {
            o = timed(ours, ok);
            b = timed(base, ok);
        } else {
            b = timed(base, ok);
            o = timed(ours, ok);
        }
        if (round < 0)
            continue;
        oursMs.push_back(o);
        baseMs.push_back(b);
        ratios.push_back(o / b);
    }
    TAlternatedRatio result;
    if (!ok || ratios.empty())
        return result;
    result.ratio = Median(ratios);
    result.low = *std::min_element(ratios.begin(), ratios.end());
    result.high = *std::max_element(ratios.begin(), ratios.end());
    result.oursMs = Median(oursMs);
    result.baseMs = Median(baseMs);
    return result;
}

// The first load of a file in a fresh process against one fread of its bytes
// in a fresh process: `pairs` pairs of children, the side that goes first
// alternating, so that both sides start from the same state (no memory
// mapped, no cache of the reader filled, the file in the page cache) and run
// the same number of times, after one pair that is not counted. Prints the medians and the median
// of the pairs' ratios, against `target` when it is above 0. False when a load failed.
template <class File, class Load>
bool PrintFreshProcessRatio(const char* readerLabel, const File& m, Load load, int pairs,
                            double target) {
    std::vector<double> ours;
    std::vector<double> raw;
    std::vector<double> ratios;
    // A file just written reads at another speed than one that has sat in
    // the page cache; the first pair settles it and is not counted.
    SecondsInFreshChild([&] { return load(m); });
    SecondsInFreshChild([&] { return ReadRawOnce(m); });
    for (int pair = 0; pair < pairs; ++pair) {
        double o = 0;
        double r = 0;
        if (pair % 2 == 0) {
            o = SecondsInFreshChild([&] { return load(m); });
            r = SecondsInFreshChild([&] { return ReadRawOnce(m); });
        } else {
            r = SecondsInFreshChild([&] { return ReadRawOnce(m); });
            o = SecondsInFreshChild([&] { return load(m); });
        }
        if (o <= 0 || r <= 0) {
            std::fprintf(stderr, "%s: a load in a fresh process failed\n", m.name.c_str());
            return false;
        }
        ours.push_back(o * 1e3);
        raw.push_back(r * 1e3);
        ratios.push_back(o / r);
    }
    const double ratio = Median(ratios);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s %s (%.1f MB), first load in a fresh process, %d alternated pairs: %.1f ms "
                "against one fread of its bytes %.1f ms (medians): ratio %.2f (pairs %.2f to "
                "%.2f; ",
                readerLabel, m.name.c_str(), static_cast<double>(m.bytes) / 1048576.0, pairs,
                Median(ours), Median(raw), ratio, *low, *high);
    if (target > 0)
        std::printf("target <= %.1f: %s)\n", target, ratio <= target ? "met" : "NOT met");
    else
        std::printf("reported)\n");
    return true;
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
