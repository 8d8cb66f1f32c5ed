#pragma once
// The reporter that keeps the time of every benchmark of a run, so that a
// program prints its own time as a ratio to a yardstick measured in the same
// run on the same machine.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qvbench {

// Passes every run on to the console and keeps the time of each benchmark:
// the median when repetitions were asked for (the machine may be busy), else
// the mean per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal only, as the library's own console reporter is:
    // one given to RunSpecifiedBenchmarks keeps the options it was made with,
    // and colour codes in a piped log would end up in the judged lines that
    // scripts/bench gathers.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const Times times{run.GetAdjustedRealTime(),
                              run.real_accumulated_time / static_cast<double>(run.iterations)};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = times;
            else if (run.run_type == Run::RT_Iteration)
                means_[name] = times;
        }
    }
    // The time of `name` in its unit, 0 when it did not run.
    double Time(const std::string& name) const { return Find(name).inUnit; }
    // The same in seconds.
    double Seconds(const std::string& name) const { return Find(name).seconds; }

private:
    struct Times {
        double inUnit = 0.0;
        double seconds = 0.0;
    };
    Times Find(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end())
            return m->second;
        if (auto m = means_.find(name); m != means_.end())
            return m->second;
        return {};
    }

    std::map<std::string, Times> medians_;
    std::map<std::string, Times> means_;
};

// Prints "<label>: <time> <unit>, <yardstick label> <time> <unit>: ratio R"
// for the runs `name` and `yardstick` (both in `unit`), then " (target <= T:
// met)" or "NOT met" when a target is given, else " (reported)". Prints
// nothing when either did not run.
inline void PrintRatio(const RatioReporter& reporter, const std::string& label,
                       const std::string& name, const char* yardstickLabel,
                       const std::string& yardstick, const char* unit, double target) {
    const double time = reporter.Time(name);
    const double base = reporter.Time(yardstick);
    if (time <= 0 || base <= 0) {
        return;
    }
    const double ratio = time / base;
    std::printf("%s: %.3g %s, %s %.3g %s: ratio %.2f", label.c_str(), time, unit, yardstickLabel,
                base, unit, ratio);
    if (target > 0) {
        std::printf(" (target <= %.1f: %s)\n", target, ratio <= target ? "met" : "NOT met");
    } else {
        std::printf(" (reported)\n");
    }
}

// Asks for `repetitions` runs of every benchmark, shuffled among one
// another's, unless the command line asks otherwise. A subject and its
// yardstick then share the machine's drifts in speed (a virtual machine's
// speed was seen to halve and recover within minutes, which two benchmarks
// run one after the other read as a change of ratio), and the reporter
// judges their medians. Call before benchmark::Initialize; argv then points
// at arguments that live until the program ends.
inline void InterleaveRepetitions(int& argc, char**& argv, int repetitions = 5) {
    static std::vector<std::string> added;
    static std::vector<char*> arguments;
    bool repeated = false;
    bool interleaved = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        repeated = repeated || argument.starts_with("--benchmark_repetitions");
        interleaved = interleaved || argument.starts_with("--benchmark_enable_random_interleaving");
    }
    added.clear();
    if (!repeated) {
        added.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    }
    if (!interleaved) {
        added.emplace_back("--benchmark_enable_random_interleaving=true");
    }
    arguments.assign(argv, argv + argc);
    for (std::string& argument : added) {
        arguments.push_back(argument.data());
    }
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();
}

} // namespace qvbench
