#pragma once
// Time since this process started and its memory as the kernel counts them,
// for the probes and the benchmarks that spawn them. The start is the
// kernel's record of it (/proc/self/stat, field 22, in clock ticks since
// boot): it comes before the dynamic loader maps the toolkit's libraries, so
// a figure holds all a user waits for. The record has the resolution of a
// clock tick (10 ms at 100 ticks a second) and is cut down to it, so a figure
// is at most one tick too long, never too short.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

namespace qvclock {

// Milliseconds from the process's start to now; -1 when /proc cannot tell.
inline double MsSinceProcessStart() {
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (file == nullptr) {
        return -1;
    }
    char line[1024] = {};
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The command name in parentheses may hold blanks: count fields after it.
    const char* field = got ? std::strrchr(line, ')') : nullptr;
    if (field == nullptr) {
        return -1;
    }
    // Field 3 (the state) follows ") "; the start time is field 22.
    for (int n = 2; n < 22 && field != nullptr; ++n) {
        field = std::strchr(field + 1, ' ');
    }
    if (field == nullptr) {
        return -1;
    }
    const unsigned long long ticks = std::strtoull(field + 1, nullptr, 10);
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return -1;
    }
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - static_cast<double>(ticks) * 1000.0 / static_cast<double>(perSecond);
}

// A "Name:  N kB" line of /proc/self/status (VmRSS, VmHWM); -1 when absent.
inline long StatusKilobytes(const char* name) {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return -1;
    }
    const std::string key = std::string(name) + ":";
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key.c_str(), key.size()) == 0) {
            kilobytes = std::strtol(line + key.size(), nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return kilobytes;
}

} // namespace qvclock
