/*
 * Works out each folder afresh at every call from the environment and the file system; nothing is
 * cached. ConfigDir hands the executable's folder to ConfigDirForExecutableIn, which tries its
 * candidates in order and returns at the first that fits. Results either pass through WithSlash or
 * are literals that already end in a slash.
 */
#include "Locations.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

AnsiString WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return AnsiString(std::move(folder));
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and any missing parents; the parents get the usual
// permissions, the folder itself 0700.
void MakeFolders(const std::string& path) {
    if (path.empty() || IsFolder(path))
        return;
    // The search starts past the first character, so the root itself is never tried: "/a/b/c"
    // tries "/a", then "/a/b", and leaves the whole path to the call after the loop.
    std::size_t slash = 0;
    while ((slash = path.find('/', slash + 1)) != std::string::npos) {
        const std::string parent = path.substr(0, slash);
        if (!IsFolder(parent))
            ::mkdir(parent.c_str(), 0755);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return;
}

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

AnsiString ExeDir() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminating zero and cuts a long path without an error, so a result that
    // fills the buffer counts as cut and gives the current folder.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return AnsiString("./");
    path.resize(static_cast<std::size_t>(n));
    return WithSlash(path.substr(0, path.rfind('/') + 1));
}

AnsiString ConfigDir() {
    return ConfigDirForExecutableIn(ExeDir());
}

AnsiString ConfigDirForExecutableIn(const AnsiString& exeDir) {
    if (const char* configured = NonEmptyEnv("QV_CONFIG_DIR")) {
        std::string folder = configured;
        // Stopping at one character keeps "/" as the root instead of emptying it.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        MakeFolders(folder);
        return WithSlash(folder);
    }
    std::string exe = exeDir.std_str();
    while (exe.size() > 1 && exe.back() == '/')
        exe.pop_back();
    // Relies on the slashes stripped above. The slash is part of the comparison, so
    // "/usr/local/bin" matches while "/opt/cabin" does not.
    const bool programsFolder = exe.size() >= 4 && exe.compare(exe.size() - 4, 4, "/bin") == 0;
    if (!exe.empty() && !programsFolder && ::access(exe.c_str(), W_OK) == 0)
        return WithSlash(exe);
    std::string base;
    // A relative XDG_CONFIG_HOME is to be ignored, as the convention says.
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = NonEmptyEnv("HOME")) {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/QuarvelViewer";
    MakeFolders(folder);
    return WithSlash(folder);
}

AnsiString TempDir() {
    if (const char* tmp = NonEmptyEnv("TMPDIR"); tmp != nullptr && IsFolder(tmp))
        return WithSlash(tmp);
    return AnsiString("/tmp/");
}
