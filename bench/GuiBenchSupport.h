#pragma once
// The start and end of a benchmark program that drives windows: the toolkit
// comes up before any window is made, then the library runs what the command
// line asks for.

#include "platform/gui/GuiToolkit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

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

// A new empty file of the temporary folder whose name starts with `prefix`,
// removed when it goes; its path is empty when none could be made.
class TempFile {
public:
    explicit TempFile(const std::string& prefix) {
        std::string name = "/tmp/" + prefix + "_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0) {
            close(fd);
            path_ = name;
        }
    }
    ~TempFile() {
        if (!path_.empty()) {
            std::remove(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace qvbench
