/*
 * Takes POSIX paths apart as text, tests for files and replaces a file's contents in one step.
 * ReplaceFileContents writes a temporary file beside the target, gives it its permissions, flushes
 * it and renames it over the target, so a reader opening the name finds either the old contents or
 * the complete new ones. On failure it removes the temporary file and raises EFCreateError.
 */
#include "FileUtils.h"

#include "Classes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const AnsiString& fileName) {
    // The system call stops at the first NUL, so a name containing one would test a different,
    // shorter path.
    if (fileName.IsEmpty() || std::memchr(fileName.data(), '\0', fileName.size()) != nullptr)
        return false;
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return false;
    // stat follows links, so a link to a regular file counts, while a directory does not.
    return S_ISREG(info.st_mode);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    const std::string& name = fileName.std_str();
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? fileName : AnsiString(name.substr(slash + 1));
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
    const std::string& name = fileName.std_str();
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? AnsiString() : AnsiString(name.substr(0, slash + 1));
}

AnsiString ExtractFileDrive(const AnsiString&) {
    return AnsiString();
}

AnsiString ExpandFileName(const AnsiString& fileName) {
    std::string name = fileName.std_str();
    if (name.empty())
        return AnsiString();
    if (name.front() != '/') {
        std::string cwd(4096, '\0');
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            // The buffer doubles while the directory does not fit; on any other error, or past the
            // size limit, the name comes back unchanged.
            if (errno != ERANGE || cwd.size() > (1u << 20))
                return fileName;
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::strlen(cwd.c_str()));
        name = cwd + "/" + name;
    }
    const bool trailingSlash = name.back() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // Worked out on the text alone, without resolving links. A ".." at the root is dropped:
        // "/a/../../b" gives "/b".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty() || trailingSlash)
        result += "/";
    return AnsiString(std::move(result));
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    const int dot = fileName.LastDelimiter("./");
    // Positions count from 1, and 0 means no delimiter. A slash found last means the dot belongs
    // to a directory, so "a.b/c" has no extension.
    if (dot == 0 || fileName[dot] != '.')
        return AnsiString();
    return fileName.SubString(dot, fileName.Length() - dot + 1);
}

AnsiString AnsiUpperCase(const AnsiString& text) {
    return text.UpperCase();
}

namespace {

// The permissions a new file gets: 0666 less the process's umask, read from
// the kernel's status so that no other thread sees the umask changed.
mode_t NewFileMode() {
    // Stands when the status cannot be read or has no such line; new files then get 0644.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

[[noreturn]] void CannotWrite(const AnsiString& fileName, int error) {
    throw EFCreateError(AnsiString::Format("Cannot create file \"%s\". %s", fileName.c_str(),
                                           std::strerror(error)));
}

} // namespace

void ReplaceFileContents(const AnsiString& fileName, std::string_view bytes) {
    if (fileName.IsEmpty() || std::memchr(fileName.data(), '\0', fileName.size()) != nullptr)
        CannotWrite(fileName, ENOENT);
    std::string target = fileName.std_str();
    struct stat info {};
    // A link is followed to its file, since renaming over the link would replace the link itself.
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        CannotWrite(fileName, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    const mode_t mode = exists ? (info.st_mode & 07777) : NewFileMode();

    // In the target's own directory, because rename cannot cross file systems. mkostemp fills in
    // the X's in place.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        CannotWrite(fileName, errno);
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop continues from what was done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file for its owner alone; fchmod sets the wanted mode regardless of the
    // umask.
    if (error == 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    // The data must reach the disk before the rename, or a crash could leave the name on a file
    // with missing contents.
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    // The descriptor is closed whatever happened, but the first error is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        CannotWrite(fileName, error);
    }
}
