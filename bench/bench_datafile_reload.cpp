// Reopening a large data file, as a user reopening files sees it:
// TDataFile::Load of the 310 MB file several times in one fresh process, each
// load's object dropped before the next, with the C library's memory settings
// left as they are (freed memory may go back to the kernel and be faulted in
// again: nothing is kept mapped for the benchmark). The first load runs on
// fresh memory; the median of the later ones is what reopening costs.
//
// The yardstick is numpy.fromfile of the same bytes (bench/numpy_fromfile.py,
// in a fresh python3 process when numpy is installed), the same loads in the
// same order. The two sides run in pairs, each in a fresh process, the side
// that goes first alternating from pair to pair, so that neither is favoured
// by how long the file has sat in the page cache; the file is flushed to disk
// and left to settle before the first pair. python3 runs with
// OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset, as a user's would. Each ratio
// is the median of the pairs' ratios.
//
//   --qv_max_mb=N        write no file larger than N megabytes (default 1024)
//   --qv_repetitions=N   loads in each process (default 8, at least 3)
//   --qv_pairs=N         pairs of processes (default 5, at least 1)
//   --qv_settle_s=N      seconds between writing the file and the first pair
//                        (default 5)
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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/rtl/Dialogs.h"

#ifndef QV_BENCH_SOURCE_DIR
#define QV_BENCH_SOURCE_DIR "bench"
#endif

namespace {

using qvbench::Median;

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

// Takes --<flag>=N off the command line; `fallback` when absent, at least `least`.
int TakeCount(int& argc, char** argv, const char* flag, int fallback, int least) {
    int value = fallback;
    const std::size_t length = std::strlen(flag);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, length) == 0 && argv[i][length] == '=')
            value = std::max(least, std::atoi(argv[i] + length + 1));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

struct TOurFigures {
    bool measured = false;
    double firstMs = 0;
    double medianLaterMs = 0;
    long firstFaults = 0;
    double faultsPerLaterLoad = 0;
    double peakMb = 0;
};

// `repetitions` loads of `path` in a child forked for them, so that its first
// load runs on fresh memory as numpy's does in its fresh interpreter.
TOurFigures RunOurs(const std::string& path, int repetitions) {
    TOurFigures figures;
    int fds[2];
    if (pipe(fds) != 0)
        return figures;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return figures;
    }
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> ms;
        std::vector<double> faults;
        bool ok = true;
        for (int i = 0; i < repetitions && ok; ++i) {
            const long faultsBefore = MinorFaults();
            const auto start = std::chrono::steady_clock::now();
            {
                TDataFile file;
                ok = file.Load(path.c_str(), true) == 0;
                const auto end = std::chrono::steady_clock::now();
                ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
                faults.push_back(static_cast<double>(MinorFaults() - faultsBefore));
            } // the file is closed before the next one opens, outside the time
        }
        TOurFigures result;
        if (ok) {
            result.measured = true;
            result.firstMs = ms.front();
            result.medianLaterMs = Median(std::vector<double>(ms.begin() + 1, ms.end()));
            result.firstFaults = static_cast<long>(faults.front());
            result.faultsPerLaterLoad =
                Median(std::vector<double>(faults.begin() + 1, faults.end()));
            result.peakMb = PeakMegabytes();
        }
        const bool written = write(fds[1], &result, sizeof result) == sizeof result;
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    TOurFigures result;
    const bool got = read(fds[0], &result, sizeof result) == sizeof result;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        figures = result;
    return figures;
}

// The file's bytes on disk and its pages clean, as a file a user reopens.
bool Flush(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

int main(int argc, char** argv) {
    const long maxMegabytes = qvbench::MaxMegabytes(argc, argv);
    const int repetitions = TakeCount(argc, argv, "--qv_repetitions", 8, 3);
    const int pairs = TakeCount(argc, argv, "--qv_pairs", 5, 1);
    const int settleSeconds = TakeCount(argc, argv, "--qv_settle_s", 5, 0);
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool) { std::fprintf(stderr, "%s\n", e.GetErrorList().c_str()); });
    if (!qvbench::LargeFileAllowed(maxMegabytes))
        return 0;
    // Tuning a user's python3 would not have; both children inherit this.
    unsetenv("OPENBLAS_CORETYPE");
    unsetenv("OPENBLAS_L2_SIZE");

    qvbench::DataFileMeasurement m{"frequencies_310MB",
                                   qvbench::UniqueTempPath("bench_datafile_reload", ".dat"), 100};
    {
        const TXYZArray sphere = qvbench::SphericalTree();
        if (!qvbench::WriteMeasurementFile(sphere, m))
            return 1;
    }
    // A file just written reads faster than one that has sat in the page
    // cache; no pair measures it in that state.
    Flush(m.path);
    std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));

    std::vector<TOurFigures> ours;
    std::vector<TNumpyFigures> numpy;
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair % 2 == 0) {
            numpy.push_back(RunNumpy(m.path, repetitions));
            ours.push_back(RunOurs(m.path, repetitions));
        } else {
            ours.push_back(RunOurs(m.path, repetitions));
            numpy.push_back(RunNumpy(m.path, repetitions));
        }
        if (!ours.back().measured) {
            std::remove(m.path.c_str());
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
    }
    std::remove(m.path.c_str());

    std::vector<double> first;
    std::vector<double> later;
    std::vector<double> peak;
    for (const TOurFigures& o : ours) {
        first.push_back(o.firstMs);
        later.push_back(o.medianLaterMs);
        peak.push_back(o.peakMb);
    }
    const double megabytes = static_cast<double>(m.bytes) / 1048576.0;
    std::printf("reload %s (%.1f MB), %d pairs of fresh processes, the first side alternating, "
                "%d loads in each, memory left to the C library (not kept mapped):\n",
                m.name.c_str(), megabytes, pairs, repetitions);
    std::printf("  first load (fresh memory): median %.1f ms, %ld page faults\n", Median(first),
                ours.front().firstFaults);
    std::printf("  median of loads 2..%d (reopening): median %.1f ms, %.0f page faults per load\n",
                repetitions, Median(later), ours.front().faultsPerLaterLoad);
    const double peakMb = *std::max_element(peak.begin(), peak.end());
    std::printf("  peak memory of a loading process: %.1f MB (target: under the file's %.1f MB: "
                "%s)\n",
                peakMb, megabytes, peakMb < megabytes ? "met" : "NOT met");
    std::vector<double> reloadRatios;
    std::vector<double> firstRatios;
    std::vector<double> numpyFirst;
    std::vector<double> numpyLater;
    for (int pair = 0; pair < pairs; ++pair) {
        if (!numpy[pair].measured)
            continue;
        numpyFirst.push_back(numpy[pair].firstMs);
        numpyLater.push_back(numpy[pair].medianLaterMs);
        firstRatios.push_back(ours[pair].firstMs / numpy[pair].firstMs);
        reloadRatios.push_back(ours[pair].medianLaterMs / numpy[pair].medianLaterMs);
    }
    if (firstRatios.empty()) {
        std::printf("  baseline numpy.fromfile not measured: python3 with numpy not found "
                    "(Debian: python3-numpy); ratios not reported\n");
        return 0;
    }
    std::printf("  baseline numpy.fromfile of the same bytes in fresh python3 processes: first "
                "median %.1f ms, later loads median %.1f ms, %ld page faults per load\n",
                Median(numpyFirst), Median(numpyLater), numpy.front().faultsPerLoad);
    const double reloadRatio = Median(reloadRatios);
    const double firstRatio = Median(firstRatios);
    const auto [firstLow, firstHigh] = std::minmax_element(firstRatios.begin(), firstRatios.end());
    const auto [reloadLow, reloadHigh] =
        std::minmax_element(reloadRatios.begin(), reloadRatios.end());
    std::printf("reload ratio %s: median later TDataFile::Load / numpy.fromfile = %.2f "
                "(pairs %.2f to %.2f; target <= 2: %s)\n",
                m.name.c_str(), reloadRatio, *reloadLow, *reloadHigh,
                reloadRatio <= 2 ? "met" : "NOT met");
    std::printf("first-load ratio %s: fresh TDataFile::Load / fresh numpy.fromfile = %.2f "
                "(pairs %.2f to %.2f; target <= 1.2: %s)\n",
                m.name.c_str(), firstRatio, *firstLow, *firstHigh,
                firstRatio <= 1.2 ? "met" : "NOT met");
    return 0;
}
