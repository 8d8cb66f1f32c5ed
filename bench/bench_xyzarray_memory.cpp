// Memory of the binary array reader on hostile records: 2,000,000 empty child
// records (6 bytes each) under one node, generated here, not committed. The
// peak memory of the read above what the process held before is printed
// against the file's size; the target is at most 16 times. The reader may
// refuse such a record; either way its memory stays bounded.

#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XYZArray.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Put(std::vector<unsigned char>& bytes, uint64_t value, int n) {
    for (int i = 0; i < n; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

} // namespace

int main() {
    constexpr uint32_t kChildren = 2000000;
    const std::string path = "bench_xyzarray_memory.bin";
    {
        std::vector<unsigned char> bytes;
        Put(bytes, 2, 4);          // version
        Put(bytes, XYZ_Z_AXIS, 2); // type
        Put(bytes, 0, 2);          // the Z description: DataType, UnitType, prefix, flags
        Put(bytes, 1, 2);
        Put(bytes, 0, 2);
        Put(bytes, 0, 4);
        for (int i = 0; i < 3; ++i)
            Put(bytes, 0, 4); // Label, Units, Description
        Put(bytes, 2, 4);
        bytes.push_back('%');
        bytes.push_back('g');
        Put(bytes, kChildren, 4);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        // The children go straight to the file: nothing of them stays in memory.
        const unsigned char empty[6] = {2, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < kChildren; ++i)
            std::fwrite(empty, 1, sizeof empty, file);
        std::fclose(file);
    }
    const double fileMegabytes = (6.0 * kChildren + 44) / 1048576.0;
    const long before = PeakKilobytes();
    bool read = false;
    {
        _QRB::_FILE_STREAM stream;
        TXYZArray array;
        read = stream.open(path.c_str(), _QRB::_FILE_STREAM::READ) && array.read(stream);
    }
    const double grown = static_cast<double>(PeakKilobytes() - before) / 1024.0;
    std::remove(path.c_str());
    std::printf("memory 2,000,000 empty child records (%.1f MB file): %s, peak memory above the "
                "process's own %.1f MB = %.1f times the file (target <= 16: %s)\n",
                fileMegabytes, read ? "read" : "refused", grown, grown / fileMegabytes,
                grown / fileMegabytes <= 16 ? "met" : "NOT met");
    return 0;
}
