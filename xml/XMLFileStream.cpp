/*
 * Implements a seekable byte stream directly on a POSIX descriptor, without buffering. The base
 * class works on whatever descriptor it holds and does not close it; the file class opens one by
 * path, stores it in the shared FHandle and closes it on destruction.
 */
#include "XMLFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int TXMLHandleStream::Read(void* buffer, int count) {
    if (FHandle < 0 || count <= 0)
        return 0;
    int done = 0;
    // One read call may deliver fewer bytes than asked, so the loop goes on until count is reached
    // or the file ends; a short result therefore means end of file.
    while (done < count) {
        ssize_t n =
            ::read(FHandle, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read by earlier passes are not reported, though the file position has moved past
        // them.
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

int TXMLHandleStream::Write(const void* buffer, int count) {
    if (FHandle < 0 || count <= 0)
        return 0;
    int done = 0;
    while (done < count) {
        ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done,
                            static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike Read, a failure here still reports the bytes already written.
        if (n <= 0)
            return done;
        done += static_cast<int>(n);
    }
    return done;
}

int64_t TXMLHandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    // After a failed seek the answer is the unchanged current position, or -1 if that cannot be
    // had either, as with handle -1.
    if (pos < 0)
        pos = ::lseek(FHandle, 0, SEEK_CUR);
    return static_cast<int64_t>(pos);
}

void TXMLHandleStream::SetSize(int64_t size) {
    // The seek comes first, so on success the position is left at the new end.
    if (size < 0 || ::lseek(FHandle, static_cast<off_t>(size), SEEK_SET) < 0 ||
        ::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
        throw EStreamError(AnsiString::Format("Cannot set the end of file. %s",
                                              std::strerror(size < 0 ? EINVAL : errno)));
}

TXMLFileStream::TXMLFileStream(const AnsiString& fileName, uint32_t access, uint32_t shareMode,
                               uint32_t creationDisposition, uint32_t flagsAndAttributes)
    : TXMLHandleStream(-1) {
    (void)shareMode;
    (void)flagsAndAttributes;
    bool read = (access & xfGenericRead) != 0;
    bool write = (access & xfGenericWrite) != 0;
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creationDisposition) {
    case xfCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case xfCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case xfOpenAlways:
        flags |= O_CREAT;
        break;
    case xfTruncateExisting:
        flags |= O_TRUNC;
        break;
    default:
        break;
    }
    int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // A directory opens for reading on POSIX, but it is no file.
        struct stat st;
        // Closed here because the destructor does not run when a constructor throws.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        throw EFCreateError("Error creating file stream for " + fileName);
    FHandle = fd;
}

TXMLFileStream::~TXMLFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}
