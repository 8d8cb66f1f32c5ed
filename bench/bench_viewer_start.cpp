// The viewer's start and memory as a user meets them, each run a process of
// its own with an empty settings folder and runtime folder (so no running
// viewer takes the file over), offscreen:
//
//   - the time from the process's start to the first painted graph of
//     samples/dipole_pattern.pat, the Graph page chosen once the file is in
//     (qvprobe --page 1 --first-paint), the median of 25 starts, against a
//     bare toolkit process that reads the sample's traces from a plain dump
//     and paints them as polylines into one window (bare_toolkit_window
//     --traces), measured the same way in the same run; target at most 1.2
//     times; and, reported, against a bare process of the window layer
//     showing one empty form (bare_window_probe);
//   - the bare layer process's first paint against a bare toolkit process
//     showing one window (bare_toolkit_window), medians of 25 starts each;
//     target at most 1.1 times (the starts of these four run in 25 rounds of
//     one of each, so that the machine's load weighs on all of them alike);
//   - the peak memory (VmHWM) of the same start (qvprobe --page 1
//     --peak-rss), against the bare process's; target under 100 MB;
//   - the peak memory of the start on the 310 MB data file of the reload
//     benchmark's writer, with the phase in which it was reached; target at
//     most 3 times the file's size.
//
//   --qv_max_mb=N   write no file larger than N megabytes (default 1024)

#include "DataFileSupport.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef QV_PROBE
#define QV_PROBE "qvprobe"
#endif
#ifndef QV_BARE_WINDOW
#define QV_BARE_WINDOW "bare_window_probe"
#endif
#ifndef QV_BARE_TOOLKIT_WINDOW
#define QV_BARE_TOOLKIT_WINDOW "bare_toolkit_window"
#endif
#ifndef QV_SAMPLES
#define QV_SAMPLES "samples"
#endif

namespace {

const std::string patternSample = QV_SAMPLES "/dipole_pattern.pat";

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs `command` with a settings folder and a runtime folder made for it
// alone, offscreen; answers the lines it printed (empty when it could not
// run or failed).
std::vector<std::string> RunFresh(const std::string& command) {
    char folder[] = "/tmp/qvbench_start_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return {};
    }
    const std::string config = std::string(folder) + "/config";
    const std::string runtime = std::string(folder) + "/runtime";
    mkdir(config.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    setenv("QV_CONFIG_DIR", config.c_str(), 1);
    setenv("QV_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> lines;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text = line;
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            lines.push_back(text);
        }
        if (pclose(pipe) != 0) {
            lines.clear();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return lines;
}

// The words after `key ` on the first line that starts so.
std::string After(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        if (line.rfind(key + " ", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The sample's curves, every leaf of its whole array, as bare_toolkit_window
// --traces reads them; answers how many were written, 0 when none could be.
int WriteTraces(const std::string& path) {
    TDataFile file;
    if (file.Load(patternSample.c_str(), true) != 0) {
        return 0;
    }
    std::vector<const TXYZArray*> leaves;
    RecurseXYZArray(
        file.GetDataArray(DST_WholeArray),
        [](const TXYZArray& leaf, void* data) {
            if (leaf.HasXAxis() && leaf.HasYAxis() && leaf.X.size() == leaf.Y.size()) {
                static_cast<std::vector<const TXYZArray*>*>(data)->push_back(&leaf);
            }
            return true;
        },
        &leaves);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    const auto count = static_cast<uint32_t>(leaves.size());
    bool ok = std::fwrite(&count, sizeof count, 1, out) == 1;
    std::vector<double> values;
    for (const TXYZArray* leaf : leaves) {
        const auto n = static_cast<uint32_t>(leaf->X.size());
        ok = ok && std::fwrite(&n, sizeof n, 1, out) == 1;
        for (const auto* axis : {&leaf->X, &leaf->Y}) {
            values.assign(n, 0);
            for (uint32_t i = 0; i < n; ++i) {
                values[i] = (*axis)[i];
            }
            ok = ok && std::fwrite(values.data(), sizeof(double), n, out) == n;
        }
    }
    ok = std::fclose(out) == 0 && ok;
    return ok ? static_cast<int>(count) : 0;
}

// The traces' file, made as the program starts and removed however it ends:
// the benchmark library leaves through exit() for --help and a bad flag.
struct TracesFile {
    const std::string path = qvbench::UniqueTempPath("bench_viewer_traces", ".bin");
    TracesFile() = default;
    TracesFile(const TracesFile&) = delete;
    TracesFile& operator=(const TracesFile&) = delete;
    ~TracesFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
};
const TracesFile tracesFile;
const std::string& tracesPath = tracesFile.path;
int traceCount = 0;

// The first paints of the four kinds of start, measured in rounds that run
// one start of each kind in turn, so that a change of the machine's load
// weighs on all of them alike; the benchmarks below report them.
struct TStartRuns {
    std::vector<double> graph;         // the viewer's first painted graph
    std::vector<double> main;          // the viewer's main window
    std::vector<double> bareLayer;     // bare_window_probe
    std::vector<double> bareToolkit;   // bare_toolkit_window
    std::vector<double> toolkitTraces; // bare_toolkit_window --traces
    std::string failure;
};
TStartRuns startRuns;
// A start's time moves by a tenth from one start to the next even on a quiet
// machine, and the clock the figures start from has a tick of 10 ms: the
// ratios are of medians of 25 starts, so that this spread does not decide them.
constexpr int kStartRounds = 25;

// A yardstick process's first paint, as it reports it; 0 when it reported none.
double FirstPaintOf(const std::string& command) {
    const double paint = std::atof(After(RunFresh(command), "first-paint").c_str());
    return paint > 0 ? paint : 0;
}

void MeasureStartRounds() {
    for (int round = 0; round < kStartRounds && startRuns.failure.empty(); ++round) {
        const std::vector<std::string> lines =
            RunFresh(Quoted(QV_PROBE) + " --page 1 --first-paint " + Quoted(patternSample));
        double graph = -1;
        double main = -1;
        if (std::sscanf(After(lines, "first-paint").c_str(), "%lf main %lf", &graph, &main) != 2 ||
            graph <= 0) {
            startRuns.failure = "qvprobe reported no painted graph";
            break;
        }
        startRuns.graph.push_back(graph);
        startRuns.main.push_back(main);
        const struct {
            std::string command;
            std::vector<double>* into;
            const char* name;
        } yardsticks[] = {
            {Quoted(QV_BARE_TOOLKIT_WINDOW) + " --traces " + Quoted(tracesPath),
             &startRuns.toolkitTraces, "bare_toolkit_window --traces"},
            {Quoted(QV_BARE_WINDOW), &startRuns.bareLayer, "bare_window_probe"},
            {Quoted(QV_BARE_TOOLKIT_WINDOW), &startRuns.bareToolkit, "bare_toolkit_window"},
        };
        for (const auto& y : yardsticks) {
            const double paint = FirstPaintOf(y.command);
            if (paint <= 0) {
                startRuns.failure = std::string(y.name) + " reported no paint";
                break;
            }
            y.into->push_back(paint);
        }
    }
}

// Reports one run of the rounds per repetition, in their order.
void ReportRuns(benchmark::State& state, const std::vector<double>& runs) {
    static std::map<const std::vector<double>*, std::size_t> reported;
    std::size_t& next = reported[&runs];
    for (auto _ : state) {
        if (!startRuns.failure.empty() || next >= runs.size()) {
            state.SkipWithError(startRuns.failure.empty() ? "no run measured"
                                                          : startRuns.failure.c_str());
            break;
        }
        state.SetIterationTime(runs[next++] / 1000.0);
    }
}

void BM_ViewerFirstGraphPaint(benchmark::State& state) {
    ReportRuns(state, startRuns.graph);
}

void BM_BareWindowFirstPaint(benchmark::State& state) {
    ReportRuns(state, startRuns.bareLayer);
}

void BM_BareToolkitWindowFirstPaint(benchmark::State& state) {
    ReportRuns(state, startRuns.bareToolkit);
}

void BM_BareToolkitTracesFirstPaint(benchmark::State& state) {
    ReportRuns(state, startRuns.toolkitTraces);
}

// The name the benchmark library reports a first-paint benchmark's runs by.
std::string RunsName(const char* benchmark) {
    return std::string(benchmark) + "/iterations:1/repeats:" + std::to_string(kStartRounds) +
           "/manual_time";
}

void FirstPaintRuns(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(kStartRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ViewerFirstGraphPaint)->Apply(FirstPaintRuns);
BENCHMARK(BM_BareWindowFirstPaint)->Apply(FirstPaintRuns);
BENCHMARK(BM_BareToolkitWindowFirstPaint)->Apply(FirstPaintRuns);
BENCHMARK(BM_BareToolkitTracesFirstPaint)->Apply(FirstPaintRuns);

double Megabytes(const std::string& kilobytes) {
    return std::atof(kilobytes.c_str()) / 1024.0;
}

// Prints what the probe saw of the file (so a figure of a failed load shows
// as one), its memory at each report point and the phase of the peak.
void PrintPhases(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.rfind("rss-kb ", 0) == 0 || line.rfind("dialog ", 0) == 0 || line == "timeout" ||
            line.rfind("main ", 0) == 0 || line.rfind("graph ", 0) == 0) {
            std::printf("    %s\n", line.c_str());
        }
    }
    std::printf("    peak reached before the report point: %s\n",
                After(lines, "peak-rss-phase").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const long maxMegabytes = qvbench::MaxMegabytes(argc, argv);
    traceCount = WriteTraces(tracesPath);
    if (traceCount == 0) {
        std::printf("the sample's traces were not written\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    MeasureStartRounds();
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string median = " (median of " + std::to_string(kStartRounds) + ")";
    const std::string viewer = RunsName("BM_ViewerFirstGraphPaint");
    const std::string bare = RunsName("BM_BareWindowFirstPaint");
    qvbench::PrintRatio(reporter, "bare layer process's first paint of one form" + median, bare,
                        "bare toolkit process's first paint of one window",
                        RunsName("BM_BareToolkitWindowFirstPaint"), "ms", 1.1);
    const double graphMs = reporter.Time(viewer);
    if (graphMs > 0) {
        const std::string label =
            "process start to first painted graph of dipole_pattern.pat" + median;
        qvbench::PrintRatio(
            reporter, label, viewer,
            ("bare toolkit process painting its " + std::to_string(traceCount) + " traces").c_str(),
            RunsName("BM_BareToolkitTracesFirstPaint"), "ms", 1.2);
        qvbench::PrintRatio(reporter, label, viewer, "bare layer process's first paint of one form",
                            bare, "ms", 0);
        std::printf("  the main window's first paint: median %.0f ms\n", Median(startRuns.main));
    }

    const std::vector<std::string> bareRun = RunFresh(Quoted(QV_BARE_WINDOW));
    const double bareMb = Megabytes(After(bareRun, "peak-rss-kb"));
    const std::vector<std::string> pattern =
        RunFresh(Quoted(QV_PROBE) + " --page 1 --peak-rss " + Quoted(patternSample));
    const double patternMb = Megabytes(After(pattern, "peak-rss-kb"));
    if (patternMb <= 0 || bareMb <= 0) {
        std::printf("peak memory not measured: a probe failed\n");
        return 1;
    }
    std::printf("peak memory dipole_pattern.pat: %.1f MB, bare layer process %.1f MB: ratio %.2f "
                "(target < 100 MB: %s)\n",
                patternMb, bareMb, patternMb / bareMb, patternMb < 100 ? "met" : "NOT met");
    PrintPhases(pattern);

    if (!qvbench::LargeFileAllowed(maxMegabytes)) {
        return 0;
    }
    qvbench::DataFileMeasurement m{"frequencies_310MB",
                                   qvbench::UniqueTempPath("bench_viewer_start", ".dat"), 100};
    {
        const TXYZArray sphere = qvbench::SphericalTree();
        if (!qvbench::WriteMeasurementFile(sphere, m)) {
            return 1;
        }
    }
    const std::string path = std::filesystem::absolute(m.path).string();
    const std::vector<std::string> large =
        RunFresh(Quoted(QV_PROBE) + " --page 1 --peak-rss --timeout 600 " + Quoted(path));
    std::remove(m.path.c_str());
    const double largeMb = Megabytes(After(large, "peak-rss-kb"));
    const double fileMb = static_cast<double>(m.bytes) / 1048576.0;
    if (largeMb <= 0) {
        std::printf("peak memory of %s not measured: the probe failed\n", m.name.c_str());
        return 1;
    }
    std::printf("peak memory %s (%.1f MB): %.1f MB, %.2f x the file (target <= 3: %s)\n",
                m.name.c_str(), fileMb, largeMb, largeMb / fileMb,
                largeMb <= 3 * fileMb ? "met" : "NOT met");
    PrintPhases(large);
    return 0;
}
