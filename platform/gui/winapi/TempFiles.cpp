// Temporary folder and names of new temporary files.

#include "WinBase.h"

#include "platform/rtl/Locations.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names the temporary folder and reserves new files in a given folder. GetTempPathA copies the
// folder when it fits with its NUL, and otherwise returns the size needed. GetTempFileNameA has
// FormName build each candidate name; with a number from the caller it stops there, without one it
// creates an empty file to claim the name.
DWORD GetTempPathA(DWORD size, char* buffer) {
    const AnsiString dir = TempDir();
    const auto length = static_cast<DWORD>(dir.Length());
    if (buffer == nullptr || size <= length) {
        return length + 1;
    }
    std::memcpy(buffer, dir.c_str(), length + 1);
    return length;
}

namespace {

// At most three characters of the prefix and the low 16 bits of the number are used: "abcd" and
// 0x1A2B in "/tmp" give "/tmp/abc1A2B.TMP". The buffer must hold MAX_PATH bytes.
bool FormName(const char* path, const char* prefix, UINT unique, char* buffer) {
    std::string name = path;
    if (!name.empty() && name.back() != '/') {
        name += '/';
    }
    name.append(prefix != nullptr ? prefix : "", 0, 3);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", unique & 0xFFFFu);
    name += digits;
    name += ".TMP";
    if (name.size() + 1 > MAX_PATH) {
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* buffer) {
    if (path == nullptr || buffer == nullptr) {
        return 0;
    }
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
        return 0;
    }
    if (unique != 0) {
        return FormName(path, prefix, unique, buffer) ? unique : 0;
    }
    // A start that differs between calls and processes, so that callers
    // rarely walk over each other's files.
    static std::atomic<unsigned> calls{0};
    const auto now =
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned start = (now ^ static_cast<unsigned>(::getpid()) * 2654435761u) + calls++;
    for (unsigned i = 0; i < 0xFFFFu; ++i) {
        // Stays within 1 to 0xFFFF, because 0 is the failure result.
        const UINT number = (start + i) % 0xFFFFu + 1;
        if (!FormName(path, prefix, number, buffer)) {
            return 0;
        }
        // O_EXCL makes checking and creating one step, so two processes can't both get the same
        // name.
        const int fd = ::open(buffer, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return number;
        }
        // Only a taken name is worth another try; a folder without write permission would fail for
        // every number.
        if (errno != EEXIST) {
            return 0;
        }
    }
    return 0;
}
