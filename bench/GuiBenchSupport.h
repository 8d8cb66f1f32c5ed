#pragma once
// The start and end of a benchmark program that drives windows: the toolkit
// comes up before any window is made, then the library runs what the command
// line asks for.

#include "platform/gui/GuiToolkit.h"

#include <benchmark/benchmark.h>

namespace qvbench {

inline int RunGuiBenchmarks(int& argc, char** argv) {
    EnsureGuiToolkit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qvbench
