// The viewer's start and memory as a user meets them, each run a process of
// its own with an empty settings folder and runtime folder (so no running
// viewer takes the file over), offscreen:
//
//   - the time from the process's start to the first painted graph of
//     samples/dipole_pattern.pat, the Graph page chosen once the file is in
//     (qvprobe --page 1 --first-paint), the median of 25 starts, against a
//     bare toolkit process that reads from a plain dump the traces the
//     viewer's graph draws (written once by the viewer itself, qvprobe
//     --traces: the level its sliders show, with the points its painter
//     maps) and paints them as polylines into one window (bare_toolkit_window
//     --traces), measured the same way in the same run; target at most 1.2
//     times; and, reported, against a bare process of the window layer
//     showing one empty form (bare_window_probe);
//   - the bare layer process's first paint against a bare toolkit process
//     showing one window (bare_toolkit_window), medians of 25 starts each;
//     target at most 1.1 times (the starts of these four run in 25 rounds of
//     one of each, so that the machine's load weighs on all of them alike);
//   - when Xvfb is installed, the same start to the screen's pixels: on an X
//     server of the benchmark's own (Xvfb with its screen in a file, no
//     window manager, xcb), the time from the fork to the moment the
//     screen's pixels of the graph first show what they show when the start
//     is done, the median of 9 starts, against a bare toolkit process that
//     shows a splash window, then a main window with an MDI child painting
//     the traces (bare_toolkit_window --splash), target at most 1.3 times;
//     and, reported, against the single window of the first ratio; with the
//     time each process's pixels took after its own paint had returned;
//   - the peak memory (VmHWM) of the same start (qvprobe --page 1
//     --peak-rss), against the bare process's; target under 100 MB;
//   - the peak memory of the start on the 310 MB data file of the reload
//     benchmark's writer, with the phase in which it was reached; target at
//     most 3 times the file's size.
//
//   --qv_max_mb=N   write no file larger than N megabytes (default 1024)

#include "RatioReporter.h"
#include "SampleTraces.h"
#include "ScreenServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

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

const qvbench::TracesFile tracesFile("bench_viewer_traces");
const std::string& tracesPath = tracesFile.path;
// The traces the viewer's graph draws, as it wrote them.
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
    int toolkitTraceCount = -1;        // the traces its paint drew
    std::string failure;
};
TStartRuns startRuns;
// A start's time moves by a tenth from one start to the next even on a quiet
// machine, and the clock the figures start from has a tick of 10 ms: the
// ratios are of medians of 25 starts, so that this spread does not decide them.
constexpr int kStartRounds = 25;

// A yardstick process's first paint, as it reports it (0 when it reported
// none), and the traces it drew when it reports them.
double FirstPaintOf(const std::string& command, int& traces) {
    const std::vector<std::string> lines = RunFresh(command);
    for (const std::string& line : lines) {
        if (qvbench::TracesReported(line) >= 0) {
            traces = qvbench::TracesReported(line);
        }
    }
    const double paint = std::atof(After(lines, "first-paint").c_str());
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
            int* traces;
        } yardsticks[] = {
            {Quoted(QV_BARE_TOOLKIT_WINDOW) + " --traces " + Quoted(tracesPath),
             &startRuns.toolkitTraces, "bare_toolkit_window --traces",
             &startRuns.toolkitTraceCount},
            {Quoted(QV_BARE_WINDOW), &startRuns.bareLayer, "bare_window_probe", nullptr},
            {Quoted(QV_BARE_TOOLKIT_WINDOW), &startRuns.bareToolkit, "bare_toolkit_window",
             nullptr},
        };
        for (const auto& y : yardsticks) {
            int traces = -1;
            const double paint = FirstPaintOf(y.command, traces);
            if (y.traces != nullptr) {
                *y.traces = traces;
            }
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

// ---- to the screen's pixels ----
using qvbench::Clock;
using qvbench::MsBetween;

// One start watched on the screen: from the fork to the graph's pixels, and
// the process's own time to its paint (from its start; the clock it reads
// has a tick of 10 ms).
struct PixelRun {
    double pixelsMs = -1;
    double paintMs = -1;
    // The process reported its end in the same read as the rectangle: the
    // watcher was held up (a busy machine) and saw none of the pixels.
    bool missed = false;
};

// Starts `argv` on the server's display with a settings and runtime folder
// of its own, and watches its output for "graph-rect T X Y W H": from then
// on the screen's pixels in that rectangle are hashed every millisecond
// until the process reports its end ("first-paint"). The graph reached the
// screen when its pixels first became what they were at that end. Answers
// pixelsMs -1 when the process failed or never reported the rectangle.
PixelRun WatchStart(const qvbench::ScreenServer& screen, const std::vector<std::string>& args) {
    PixelRun run;
    qvbench::DisplayProcess process;
    if (!process.Start(screen, args)) {
        return run;
    }
    bool ended = false;
    bool eof = false;
    int rect[4] = {0, 0, 0, 0};
    bool watching = false;
    uint64_t last = 0;
    // The moments the rectangle's pixels changed, with the hash they took.
    std::vector<std::pair<Clock::time_point, uint64_t>> changes;
    while (!ended && !eof && MsBetween(process.Forked(), Clock::now()) < 60000) {
        for (const std::string& line : process.Lines(eof)) {
            if (!watching && std::sscanf(line.c_str(), "graph-rect %lf %d %d %d %d", &run.paintMs,
                                         &rect[0], &rect[1], &rect[2], &rect[3]) == 5) {
                watching = rect[2] > 0 && rect[3] > 0;
            } else if (line.rfind("first-paint ", 0) == 0) {
                ended = true;
            }
        }
        if (ended || eof) {
            break;
        }
        if (watching) {
            const uint64_t hash = screen.Hash(rect[0], rect[1], rect[2], rect[3]);
            if (changes.empty() || hash != last) {
                changes.emplace_back(Clock::now(), hash);
                last = hash;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        process.Kill();
    }
    run.missed = watching && ended && changes.empty();
    if (!process.Succeeded() || !ended || changes.empty()) {
        return run;
    }
    for (const auto& [when, hash] : changes) {
        if (hash == last) {
            run.pixelsMs = MsBetween(process.Forked(), when);
            break;
        }
    }
    return run;
}

constexpr int kPixelRounds = 9;

struct TPixelRuns {
    std::vector<double> viewer, viewerGap;
    std::vector<double> splashPeer, splashPeerGap;
    std::vector<double> windowPeer, windowPeerGap;
    std::string failure;
};

void MeasurePixelRounds(TPixelRuns& runs) {
    qvbench::ScreenServer screen;
    if (!screen.Start(runs.failure)) {
        return;
    }
    // Long enough that the watcher sees the pixels settle before the end.
    const std::string linger = "500";
    const struct {
        std::vector<std::string> args;
        std::vector<double>* pixels;
        std::vector<double>* gap;
        const char* name;
    } kinds[] = {
        {{QV_PROBE, "--page", "1", "--first-paint", "--graph-rect", patternSample},
         &runs.viewer,
         &runs.viewerGap,
         "qvprobe"},
        {{QV_BARE_TOOLKIT_WINDOW, "--traces", tracesPath, "--splash", "--linger", linger},
         &runs.splashPeer,
         &runs.splashPeerGap,
         "bare_toolkit_window --splash"},
        {{QV_BARE_TOOLKIT_WINDOW, "--traces", tracesPath, "--linger", linger},
         &runs.windowPeer,
         &runs.windowPeerGap,
         "bare_toolkit_window --traces"},
    };
    for (int round = 0; round < kPixelRounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const auto& kind = kinds[(round + k) % 3];
            PixelRun run = WatchStart(screen, kind.args);
            // A start the watcher missed is started again, a few times.
            for (int retry = 0; run.missed && retry < 3; ++retry) {
                run = WatchStart(screen, kind.args);
            }
            if (run.pixelsMs <= 0) {
                runs.failure = std::string(kind.name) + " showed no graph on the screen" +
                               (run.missed ? " that the watcher saw" : "");
                return;
            }
            kind.pixels->push_back(run.pixelsMs);
            kind.gap->push_back(run.pixelsMs - run.paintMs);
        }
    }
}

void PrintPixelRounds(const TPixelRuns& runs) {
    if (!runs.failure.empty()) {
        std::printf("note: no start measured to the screen's pixels: %s\n", runs.failure.c_str());
        return;
    }
    const double viewer = Median(runs.viewer);
    const std::string label = "fork to the first graph's pixels of dipole_pattern.pat on Xvfb "
                              "(median of " +
                              std::to_string(runs.viewer.size()) + ")";
    const struct {
        const std::vector<double>& runs;
        std::string name;
        double target;
    } peers[] = {
        {runs.splashPeer,
         "bare toolkit process showing a splash, then a main window with an MDI child painting "
         "its " +
             std::to_string(traceCount) + " traces",
         1.3},
        {runs.windowPeer,
         "bare toolkit process painting its " + std::to_string(traceCount) +
             " traces in one window",
         0},
    };
    for (const auto& peer : peers) {
        const double base = Median(peer.runs);
        const double ratio = viewer / base;
        std::printf("%s: %.0f ms, %s %.0f ms: ratio %.2f", label.c_str(), viewer, peer.name.c_str(),
                    base, ratio);
        if (peer.target > 0) {
            std::printf(" (target <= %.1f: %s)\n", peer.target,
                        ratio <= peer.target ? "met" : "NOT met");
        } else {
            std::printf(" (reported)\n");
        }
    }
    std::printf(
        "  the pixels after the process's own paint returned (medians; the paint's clock "
        "ticks every 10 ms): viewer %.0f ms, splash peer %.0f ms, one-window peer %.0f ms\n",
        Median(runs.viewerGap), Median(runs.splashPeerGap), Median(runs.windowPeerGap));
}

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
    // The viewer writes the traces its graph draws, in a start of its own
    // before any that is timed.
    traceCount = std::atoi(After(RunFresh(Quoted(QV_PROBE) + " --page 1 --traces " +
                                          Quoted(tracesPath) + " " + Quoted(patternSample)),
                                 "traces")
                               .c_str());
    if (traceCount <= 0) {
        std::printf("the traces of the viewer's graph were not written\n");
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
    qvbench::PrintTraces(traceCount, startRuns.toolkitTraceCount);
    if (graphMs > 0) {
        const std::string label =
            "process start to first painted graph of dipole_pattern.pat" + median;
        qvbench::PrintRatio(reporter, label, viewer,
                            ("bare toolkit process painting its " +
                             std::to_string(startRuns.toolkitTraceCount) + " traces")
                                .c_str(),
                            RunsName("BM_BareToolkitTracesFirstPaint"), "ms", 1.2);
        qvbench::PrintRatio(reporter, label, viewer, "bare layer process's first paint of one form",
                            bare, "ms", 0);
        std::printf("  the main window's first paint: median %.0f ms\n", Median(startRuns.main));
    }
    {
        TPixelRuns pixelRuns;
        MeasurePixelRounds(pixelRuns);
        PrintPixelRounds(pixelRuns);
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
