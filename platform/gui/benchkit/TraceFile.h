#pragma once
// The traces file the viewer writes for the toolkit yardsticks of its
// benchmarks (qvprobe --traces: the traces its graph draws): a 32-bit count
// of traces, then for each a 32-bit count of points and its X and Y values
// as doubles. Plain C++.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace benchkit {

struct TraceValues {
    std::vector<double> x, y;
};

// The traces of the file, or none when it cannot be read whole.
inline std::vector<TraceValues> ReadTraceFile(const char* path) {
    std::vector<TraceValues> traces;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return traces;
    }
    uint32_t count = 0;
    bool ok = std::fread(&count, sizeof count, 1, file) == 1 && count < (1u << 20);
    for (uint32_t t = 0; ok && t < count; ++t) {
        uint32_t n = 0;
        ok = std::fread(&n, sizeof n, 1, file) == 1 && n < (1u << 26);
        TraceValues trace;
        trace.x.resize(ok ? n : 0);
        trace.y.resize(ok ? n : 0);
        ok = ok && std::fread(trace.x.data(), sizeof(double), n, file) == n &&
             std::fread(trace.y.data(), sizeof(double), n, file) == n;
        traces.push_back(std::move(trace));
    }
    std::fclose(file);
    if (!ok) {
        traces.clear();
    }
    return traces;
}

} // namespace benchkit
