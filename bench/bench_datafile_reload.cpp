// Reopening a large data file in a running process, as a user reopening files
// sees it: TDataFile::Load of the 310 MB file several times in one process,
// each load's object dropped before the next, with the C library's memory
// settings left as they are (freed memory may go back to the kernel and be
// faulted in again: nothing is kept mapped for the benchmark). The first load
// runs on fresh memory; the median of the later ones is what reopening costs.
//
// The yardstick is numpy.fromfile of the same bytes (bench/numpy_fromfile.py,
// run in a fresh python3 process when numpy is installed): its first load
// against ours, and its median of later loads against ours.
//
//   --qv_max_mb=N        write no file larger than N megabytes (default 1024)
//   --qv_repetitions=N   loads in this process (default 8, at least 3)
//
// QV_PYTHON names the interpreter (default /usr/bin/python3, then python3).

#include "DataFileSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/rtl/Dialogs.h"

#ifndef QV_BENCH_SOURCE_DIR
#define QV_BENCH_SOURCE_DIR "bench"
#endif

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TNumpyFigures {
    bool measured = false;
    double firstMs = 0;
    double medianLaterMs = 0;
    long faultsPerLoad = 0;
};

TNumpyFigures RunNumpy(const std::string& path, int repetitions) {
    TNumpyFigures figures;
    std::vector<std::string> interpreters;
    if (const char* chosen = std::getenv("QV_PYTHON"))
        interpreters.push_back(chosen);
    interpreters.push_back("/usr/bin/python3");
    interpreters.push_back("python3");
    const std::string script = QV_BENCH_SOURCE_DIR "/numpy_fromfile.py";
    for (const std::string& python : interpreters) {
        const std::string command = "'" + python + "' '" + script + "' '" + path + "' " +
                                    std::to_string(repetitions) + " 2>/dev/null";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            continue;
        char line[512] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        const int status = pclose(pipe);
        double peak = 0;
        if (got && status == 0 &&
            std::sscanf(line, "first_ms=%lf median_later_ms=%lf faults_per_load=%ld peak_mb=%lf",
                        &figures.firstMs, &figures.medianLaterMs, &figures.faultsPerLoad,
                        &peak) == 4) {
            figures.measured = true;
            return figures;
        }
    }
    return figures;
}

int TakeRepetitions(int& argc, char** argv) {
    int repetitions = 8;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--qv_repetitions=", 17) == 0)
            repetitions = std::max(3, std::atoi(argv[i] + 17));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return repetitions;
}

} // namespace

int main(int argc, char** argv) {
    const long maxMegabytes = qvbench::MaxMegabytes(argc, argv);
    const int repetitions = TakeRepetitions(argc, argv);
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool) { std::fprintf(stderr, "%s\n", e.GetErrorList().c_str()); });
    if (!qvbench::LargeFileAllowed(maxMegabytes))
        return 0;

    qvbench::DataFileMeasurement m{"frequencies_310MB", "bench_datafile_reload.dat", 100};
    {
        const TXYZArray sphere = qvbench::SphericalTree();
        if (!qvbench::WriteMeasurementFile(sphere, m))
            return 1;
    }

    const TNumpyFigures numpy = RunNumpy(m.path, repetitions);

    std::vector<double> ms;
    std::vector<long> faults;
    bool ok = true;
    for (int i = 0; i < repetitions && ok; ++i) {
        const long faultsBefore = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        {
            TDataFile file;
            ok = file.Load(m.path.c_str(), true) == 0;
            const auto end = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            faults.push_back(MinorFaults() - faultsBefore);
        } // the file is closed before the next one opens, outside the time
    }
    std::remove(m.path.c_str());
    if (!ok) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }

    const double megabytes = static_cast<double>(m.bytes) / 1048576.0;
    const double first = ms.front();
    const double later = Median(std::vector<double>(ms.begin() + 1, ms.end()));
    std::vector<double> laterFaults(faults.begin() + 1, faults.end());
    std::printf("reload %s (%.1f MB), %d loads in one process, memory left to the C library "
                "(not kept mapped):\n",
                m.name.c_str(), megabytes, repetitions);
    std::printf("  first load (fresh memory): %.1f ms, %ld page faults\n", first, faults.front());
    std::printf("  median of loads 2..%d (reopening): %.1f ms, %.0f page faults per load\n",
                repetitions, later, Median(laterFaults));
    const double peak = PeakMegabytes();
    std::printf("  peak memory of the process: %.1f MB (target: under the file's %.1f MB: %s)\n",
                peak, megabytes, peak < megabytes ? "met" : "NOT met");
    if (!numpy.measured) {
        std::printf("  baseline numpy.fromfile not measured: python3 with numpy not found "
                    "(Debian: python3-numpy); ratios not reported\n");
        return 0;
    }
    std::printf("  baseline numpy.fromfile of the same bytes in a fresh python3: first %.1f ms, "
                "median of later loads %.1f ms, %ld page faults per load\n",
                numpy.firstMs, numpy.medianLaterMs, numpy.faultsPerLoad);
    const double reloadRatio = later / numpy.medianLaterMs;
    const double firstRatio = first / numpy.firstMs;
    std::printf("reload ratio %s: median later TDataFile::Load / numpy.fromfile = %.2f "
                "(target <= 2: %s)\n",
                m.name.c_str(), reloadRatio, reloadRatio <= 2 ? "met" : "NOT met");
    std::printf("first-load ratio %s: fresh TDataFile::Load / fresh numpy.fromfile = %.2f "
                "(target <= 1.2: %s)\n",
                m.name.c_str(), firstRatio, firstRatio <= 1.2 ? "met" : "NOT met");
    return 0;
}
