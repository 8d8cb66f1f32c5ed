#pragma once
// The traces the viewer's graph draws, as the toolkit yardsticks of the
// viewer's benchmarks read them (bare_toolkit_window --traces,
// bare_input_window): the viewer itself writes them (qvprobe --traces, from
// its first graph's plotted array), so that a yardstick draws the selection
// the viewer's levels make and the very points its painter maps, not the
// whole array of the file. The file: a 32-bit count of traces, then for each
// a 32-bit count of points and its X and Y values as doubles.

#include "DataFileSupport.h"

#include <cstdio>
#include <string>

namespace qvbench {

// The count of a line "traces N" (qvprobe --traces, and the yardsticks as
// they report what they drew); -1 for any other line.
inline int TracesReported(const std::string& line) {
    int count = -1;
    char rest = 0;
    if (std::sscanf(line.c_str(), "traces %d%c", &count, &rest) != 1) {
        return -1;
    }
    return count;
}

// The line that shows both sides drew the same traces.
inline void PrintTraces(int viewer, int peer) {
    std::printf("traces: viewer %d, peer %d%s\n", viewer, peer,
                viewer == peer ? "" : " (NOT the same)");
}

// The traces' file, made as the program starts and removed however it ends:
// the benchmark library leaves through exit() for --help and a bad flag.
struct TracesFile {
    const std::string path;
    explicit TracesFile(const std::string& stem) : path(UniqueTempPath(stem, ".bin")) {}
    TracesFile(const TracesFile&) = delete;
    TracesFile& operator=(const TracesFile&) = delete;
    ~TracesFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
};

} // namespace qvbench
