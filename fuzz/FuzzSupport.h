#pragma once
// What every fuzz target shares: the check of a rule that must hold for any
// input, and scratch files of the process's own for readers that take a
// file name.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qvfuzz {

// Stops the run with the rule's text when it does not hold, so that the
// fuzzer keeps the input that broke it.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// A file of this process's own, under /dev/shm where it can be written.
inline std::string ScratchPath(const char* name) {
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/qv_fuzz_" + std::to_string(getpid()) + "_" + name;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "scratch file");
    if (size != 0)
        Check(std::fwrite(data, 1, size, file) == size, "scratch write");
    std::fclose(file);
}

} // namespace qvfuzz
