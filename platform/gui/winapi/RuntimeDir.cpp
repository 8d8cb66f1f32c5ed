// The runtime directory that the processes of one user share, its lock, and
// the global atoms stored in it as files (or, when the directory was
// refused, in this process's own table).

#include "CrossProcess.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace winlayer::ipc {

namespace {

// The longest socket name: the widest id and the suffix.
constexpr size_t kLongestSocketName = sizeof("/windows/4294967295.sock") - 1;
// The longest atom file: the widest count, its line feed and the name.
constexpr size_t kLongestAtomFile = 10 + 1 + kMaxAtomName;

std::string Hex4(ATOM atom) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(atom));
    return text;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char buffer[512];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > limit) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

// Makes `path` a directory of ours with mode 0700, or says why it is not.
bool OwnPrivateDir(const std::string& path, std::string& why) {
    if (mkdir(path.c_str(), 0700) == 0) {
        // The creation mask may have taken bits away; the mode is ours to set.
        chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
        why = std::string("cannot create it: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        why = std::string("cannot examine it: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "not a directory";
        return false;
    }
    if (st.st_uid != geteuid()) {
        why = "not ours";
        return false;
    }
    if ((st.st_mode & 07777) != 0700) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = std::string("mode ") + mode + ", not 0700";
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The runtime directory

RuntimeDir OpenRuntimeDir(const char* explicitDir, const char* xdgRuntimeDir) {
    RuntimeDir result;
    std::string path;
    if (explicitDir != nullptr && explicitDir[0] != '\0') {
        path = explicitDir;
    } else if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] != '\0') {
        path = std::string(xdgRuntimeDir) + "/quarvel-layer";
    } else {
        path = "/tmp/quarvel-layer-" + std::to_string(geteuid());
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::string why;
    if (path.size() + kLongestSocketName >= sizeof(sockaddr_un::sun_path)) {
        why = "its path is too long for a socket address";
    } else if (OwnPrivateDir(path, why)) {
        std::string sub;
        if (!OwnPrivateDir(path + "/windows", sub)) {
            why = "its windows folder: " + sub;
        } else if (!OwnPrivateDir(path + "/atoms", sub)) {
            why = "its atoms folder: " + sub;
        }
    }
    if (!why.empty()) {
        result.error = "quarvel-layer: runtime directory " + path + " refused (" + why +
                       "); this process works alone";
        return result;
    }
    result.path = path;
    return result;
}

DirLock::DirLock(const std::string& dir) {
    if (dir.empty()) {
        return; // no directory: the caller's own mutex is the lock
    }
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

DirLock::~DirLock() {
    if (fd_ >= 0) {
        close(fd_); // lets go of the lock
    }
}

// ---------------------------------------------------------------------------
// Atoms

AtomStore::AtomStore(std::string dir) : dir_(std::move(dir)) {}

std::map<ATOM, AtomRecord> AtomStore::Load() {
    if (dir_.empty()) {
        return own_;
    }
    std::map<ATOM, AtomRecord> all;
    const std::string folder = dir_ + "/atoms";
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) {
        return all;
    }
    while (dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() != 4 ||
            name.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
            continue;
        }
        const auto atom = static_cast<ATOM>(std::strtoul(e->d_name, nullptr, 16));
        if (atom < kFirstStringAtom) {
            continue;
        }
        std::string bytes;
        AtomRecord record;
        // A file that does not read as an atom still holds its number: what
        // nobody can read is never overwritten.
        if (ReadSmallFile(folder + "/" + e->d_name, kLongestAtomFile, bytes) == false ||
            !DecodeAtomFile(bytes, record)) {
            record = AtomRecord{};
        }
        all[atom] = record;
    }
    closedir(d);
    return all;
}

void AtomStore::Store(ATOM atom, const AtomRecord& record) {
    if (dir_.empty()) {
        own_[atom] = record;
        return;
    }
    // Readers see the old bytes or the new ones. A failed write leaves the
    // old record: the add or delete is lost, never the atom.
    try {
        ReplaceFileContents(AnsiString((dir_ + "/atoms/" + Hex4(atom)).c_str()),
                            EncodeAtomFile(record));
    } catch (const EFCreateError&) {
    }
}

void AtomStore::Remove(ATOM atom) {
    if (dir_.empty()) {
        own_.erase(atom);
        return;
    }
    unlink((dir_ + "/atoms/" + Hex4(atom)).c_str());
}

ATOM AtomStore::Add(std::string_view name) {
    if (!ValidAtomName(name)) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    DirLock lock(dir_);
    const std::map<ATOM, AtomRecord> all = Load();
    for (const auto& [atom, record] : all) {
        if (record.count != 0 && SameAtomName(record.name, name)) {
            AtomRecord more = record;
            if (more.count < UINT32_MAX) {
                ++more.count;
            }
            Store(atom, more);
            return atom;
        }
    }
    for (uint32_t atom = kFirstStringAtom; atom <= 0xFFFF; ++atom) {
        if (all.count(static_cast<ATOM>(atom)) == 0) {
            Store(static_cast<ATOM>(atom), AtomRecord{1, std::string(name)});
            return static_cast<ATOM>(atom);
        }
    }
    return 0;
}

bool AtomStore::Name(ATOM atom, std::string& name) {
    if (atom < kFirstStringAtom) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    AtomRecord record;
    if (dir_.empty()) {
        auto it = own_.find(atom);
        if (it == own_.end()) {
            return false;
        }
        record = it->second;
    } else {
        DirLock lock(dir_);
        std::string bytes;
        if (!ReadSmallFile(dir_ + "/atoms/" + Hex4(atom), kLongestAtomFile, bytes) ||
            !DecodeAtomFile(bytes, record)) {
            return false;
        }
    }
    name = record.name;
    return true;
}

bool AtomStore::Delete(ATOM atom) {
    if (atom < kFirstStringAtom) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    DirLock lock(dir_);
    const std::map<ATOM, AtomRecord> all = Load();
    auto it = all.find(atom);
    if (it == all.end() || it->second.count == 0) {
        return false;
    }
    if (it->second.count == 1) {
        Remove(atom);
    } else {
        AtomRecord less = it->second;
        --less.count;
        Store(atom, less);
    }
    return true;
}

} // namespace winlayer::ipc

// ---------------------------------------------------------------------------
// The calls

using namespace winlayer::ipc;

ATOM GlobalAddAtomA(const char* name) {
    const auto value = reinterpret_cast<uintptr_t>(name);
    if (value < 0x10000) {
        return value != 0 && value < kFirstStringAtom ? static_cast<ATOM>(value) : 0;
    }
    const int integer = IntegerAtomName(name);
    if (integer != 0) {
        return integer > 0 ? static_cast<ATOM>(integer) : 0;
    }
    return Link().atoms.Add(name);
}

UINT GlobalGetAtomNameA(ATOM atom, char* buffer, int size) {
    if (buffer == nullptr || size <= 0 || atom == 0) {
        return 0;
    }
    std::string name;
    if (atom < kFirstStringAtom) {
        name = "#" + std::to_string(atom);
    } else if (!Link().atoms.Name(atom, name)) {
        return 0;
    }
    const size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    if (atom != 0 && atom < kFirstStringAtom) {
        return 0;
    }
    return Link().atoms.Delete(atom) ? 0 : atom;
}
