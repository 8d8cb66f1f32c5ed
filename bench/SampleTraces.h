#pragma once
// The curves of a sample data file as the toolkit yardsticks of the viewer's
// benchmarks read them (bare_toolkit_window --traces, bare_input_window): a
// 32-bit count of traces, then for each a 32-bit count of points and its X
// and Y values as doubles.

#include "DataFileSupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvbench {

// The sample's curves, every leaf of its whole array, written to `path`;
// answers how many were written, 0 when none could be.
inline int WriteSampleTraces(const std::string& sample, const std::string& path) {
    TDataFile file;
    if (file.Load(sample.c_str(), true) != 0) {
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
