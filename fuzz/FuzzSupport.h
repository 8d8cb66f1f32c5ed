#pragma once
// What every fuzz target shares: the check of a rule that must hold for any
// input, and scratch files of the process's own for readers that take a
// file name.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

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

// A scratch file or folder goes when the process ends, so that runs of
// hours leave nothing behind in memory-backed /dev/shm. A run that aborts
// on a finding keeps its files beside the input that broke it.
inline void RemoveAtExit(const std::string& path) {
    // A set: targets ask for their files' names again for every input.
    static std::set<std::string> paths;
    static const bool registered = [] {
        std::atexit([] {
            for (const std::string& p : paths) {
                std::error_code ignored;
                std::filesystem::remove_all(p, ignored);
            }
        });
        return true;
    }();
    (void)registered;
    paths.insert(path);
}

// The folder for a process's scratch files: /dev/shm where it can be written.
inline const char* ScratchFolder() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

// A file of this process's own, removed when the process ends.
inline std::string ScratchPath(const char* name) {
    static const std::string folder = ScratchFolder();
    std::string path = folder + "/qv_fuzz_" + std::to_string(getpid()) + "_" + name;
    RemoveAtExit(path);
    return path;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "scratch file");
    if (size != 0)
        Check(std::fwrite(data, 1, size, file) == size, "scratch write");
    std::fclose(file);
}

} // namespace qvfuzz
