#pragma once
// The start and end of a benchmark program that drives windows: the toolkit
// comes up before any window is made, then the library runs what the command
// line asks for.

#include "platform/gui/GuiToolkit.h"

#include <benchmark/benchmark.h>

namespace qvbench {

// Runs the benchmarks the command line selects, reporting to `reporter` (the
// console's when none is given). 1 when an argument is left that nothing
// knows.
inline int RunGuiBenchmarks(int& argc, char** argv,
                            benchmark::BenchmarkReporter* reporter = nullptr) {
    EnsureGuiToolkit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace qvbench
