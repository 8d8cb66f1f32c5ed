#pragma once
// The data file the load benchmarks read: the spherical measurement at a
// number of frequencies under the final-data level, with a parameter set, in
// the binary container as the suite writes it (3 MB for one frequency, about
// 310 MB for 100).

#include "BenchSupport.h"

#include "BasePack/DataFile/DataFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace qvbench {

// A new empty file of the temporary folder named `stem`, a unique part and
// `suffix`, so that two runs at once never share a file; empty when none
// could be made. The caller removes it.
inline std::string UniqueTempPath(const std::string& stem, const std::string& suffix) {
    std::string name =
        (std::filesystem::temp_directory_path() / (stem + "_XXXXXX" + suffix)).string();
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return {};
    close(fd);
    return name;
}

inline TXYZArray FinalData(const TXYZArray& sphere, int frequencies) {
    TXYZArray tree;
    for (int f = 0; f < frequencies; ++f)
        tree.push_back(1e9 + 1e7 * f, sphere);
    tree.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0);
    TXYZArray top;
    top.push_back(8.0, tree);
    top.X.SetAxisInfo(DT_DataSetType, UT_None, UM_None, 0);
    return top;
}

inline TParameter MeasurementParameters(int frequencies) {
    TParameter p;
    p.SetParameter(DAT::szTestMethod, "Spherical Pattern");
    p.SetParameter(DAT::szIUTModel, "Benchmark sphere");
    p.SetParameter(DAT::iPointsPerTrace, 361);
    p.SetParameter(DAT::dStartFreqMHz, 1000.0);
    p.SetParameter(DAT::dStopFreqMHz, 1000.0 + 10.0 * (frequencies - 1));
    TParameter node;
    node.SetParameter(DAT::szprmNodeTag, "sphere");
    p.SetParameter(DAT::paNodes, node, 0);
    return p;
}

struct DataFileMeasurement {
    std::string name;
    std::string path;
    int frequencies = 1;
    long bytes = 0;
};

inline bool WriteMeasurementFile(const TXYZArray& sphere, DataFileMeasurement& m) {
    if (!WriteDataFile(m.path.c_str(), MeasurementParameters(m.frequencies),
                       FinalData(sphere, m.frequencies))) {
        std::fprintf(stderr, "cannot write %s\n", m.path.c_str());
        return false;
    }
    m.bytes = static_cast<long>(std::filesystem::file_size(m.path));
    // Written back before anything reads it: a measurement must not race the
    // kernel's writeback of the pages it reads.
    const int fd = open(m.path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

} // namespace qvbench
