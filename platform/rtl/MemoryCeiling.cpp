/*
 * Draws a load's memory ceiling from the tightest of several system readings, and words byte
 * counts for messages. LoadMemoryCeiling starts from the machine's available memory, lowers it to
 * what the control group and the address-space limit leave, and halves the result. The limit
 * readers answer -1 for no known limit, which must stay distinct from 0, no room left. An override
 * bypasses the readings; it and the read counter are atomics, so threads need no lock.
 */
#include "platform/rtl/MemoryCeiling.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int64_t kFloor = int64_t(64) << 20;
std::atomic<int64_t> g_override{0};
std::atomic<uint64_t> g_reads{0};

// MemAvailable of /proc/meminfo in bytes; the physical memory when the
// kernel does not tell it.
int64_t MachineAvailable() {
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        // Stays -1 until the line is found, so a reported 0 is believed rather than sent to the
        // fallback.
        long long kib = -1;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1)
                break;
        }
        std::fclose(f);
        if (kib >= 0)
            return int64_t(kib) * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return int64_t(pages) * size;
    // With neither source, 1 GiB is assumed, which makes a ceiling of 512 MiB unless a limit
    // lowers it.
    return int64_t(1) << 30;
}

// One number of a control group's file, or -1 ("max", absent, unreadable).
int64_t CgroupValue(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word == "max")
        return -1;
    // stoll throws on text that is no number or does not fit; both count as no limit.
    try {
        return int64_t(std::stoll(word));
    } catch (...) {
        return -1;
    }
}

// What the process's control group (v2) lets it still take, or -1.
int64_t CgroupRoom() {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    while (std::getline(self, line)) {
        // The v2 entry is "0::" and the group's path, so "0::/user.slice" leads to
        // /sys/fs/cgroup/user.slice.
        if (line.rfind("0::", 0) != 0)
            continue;
        const std::string dir = "/sys/fs/cgroup" + line.substr(3);
        const int64_t max = CgroupValue(dir + "/memory.max");
        if (max < 0)
            return -1;
        // Unreadable usage counts as 0, leaving the whole limit as room. Usage above the limit is
        // held at 0, since a negative result would read as no limit.
        const int64_t current = std::max<int64_t>(CgroupValue(dir + "/memory.current"), 0);
        return std::max<int64_t>(max - current, 0);
    }
    return -1;
}

// What the address-space limit leaves beside what the process maps, or -1.
int64_t AddressSpaceRoom() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    int64_t mapped = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        long long pages = 0;
        if (std::fscanf(f, "%lld", &pages) == 1)
            mapped = int64_t(pages) * sysconf(_SC_PAGESIZE);
        std::fclose(f);
    }
    return std::max<int64_t>(int64_t(limit.rlim_cur) - mapped, 0);
}

} // namespace

int64_t LoadMemoryCeiling() {
    g_reads.fetch_add(1, std::memory_order_relaxed);
    // A set ceiling is answered as it is, without the floor, so it may lie below 64 MiB.
    if (const int64_t set = g_override.load(std::memory_order_relaxed); set > 0)
        return set;
    int64_t room = MachineAvailable();
    for (const int64_t other : {CgroupRoom(), AddressSpaceRoom()}) {
        if (other >= 0)
            room = std::min(room, other);
    }
    // With 8 GiB available and 1 GiB left in the control group this gives 512 MiB; with 100 MiB of
    // room, half would be 50 MiB and the floor raises it to 64.
    return std::max(room / 2, kFloor);
}

uint64_t LoadMemoryCeilingReads() {
    return g_reads.load(std::memory_order_relaxed);
}

int64_t SetLoadMemoryCeiling(int64_t bytes) {
    // 0 stands for no override. The exchange stores and fetches in one step, and TLoadCeilingScope
    // passes the fetched value back to restore it.
    return g_override.exchange(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

std::string MemorySizeText(int64_t bytes, TSizeRounding rounding) {
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = double(std::max<int64_t>(bytes, 0));
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    char text[64];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    } else {
        // The figure keeps one decimal below 100 and none above.
        const double step = value < 100.0 ? 10.0 : 1.0;
        if (rounding == TSizeRounding::Up) {
            // The small allowance absorbs binary error in the scaled value, so a figure already
            // exact at its last shown digit is not pushed a step further.
            value = std::ceil(value * step - 1e-9) / step;
        } else if (rounding == TSizeRounding::Down) {
            value = std::floor(value * step + 1e-9) / step;
        }
        std::snprintf(text, sizeof text, value < 100.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
        // "12.0 MB" reads better as "12 MB".
        if (char* dot = std::strstr(text, ".0 "))
            std::memmove(dot, dot + 2, std::strlen(dot + 2) + 1);
    }
    return text;
}

TNeedTexts MemoryNeedTexts(int64_t need, int64_t ceiling) {
    TNeedTexts texts{MemorySizeText(need), MemorySizeText(ceiling)};
    // A need of 12,340,000 and a ceiling of 12,310,000 would both read "12.3 MB"; rounding them
    // apart gives "12.4 MB" against "12.3 MB".
    if (need > ceiling && texts.need == texts.ceiling) {
        texts = {MemorySizeText(need, TSizeRounding::Up),
                 MemorySizeText(ceiling, TSizeRounding::Down)};
    }
    return texts;
}
