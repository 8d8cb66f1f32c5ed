#pragma once
// File streams of the parser over a POSIX file descriptor, opened with the
// access, sharing and creation values the parser's callers pass.

#include "platform/rtl/Classes.h"

#include <cstdint>

// Access, sharing, creation and attribute values.
constexpr uint32_t xfGenericRead = 0x80000000u;
constexpr uint32_t xfGenericWrite = 0x40000000u;
constexpr uint32_t xfFileShareRead = 0x00000001u;
constexpr uint32_t xfFileShareWrite = 0x00000002u;
constexpr uint32_t xfCreateNew = 1;
constexpr uint32_t xfCreateAlways = 2;
constexpr uint32_t xfOpenExisting = 3;
constexpr uint32_t xfOpenAlways = 4;
constexpr uint32_t xfTruncateExisting = 5;
constexpr uint32_t xfFileAttributeNormal = 0x00000080u;

class TXMLHandleStream : public TStream {
public:
    // Takes a valid handle (a file descriptor) or -1.
    explicit TXMLHandleStream(int handle) : FHandle(handle) {}

    // The number of bytes done; 0 on failure.
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // The new position.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Sets the end of the file there; EStreamError on failure.
    void SetSize(int64_t size) override;

    int Handle() const { return FHandle; }

protected:
    int FHandle;
};

class TXMLFileStream : public TXMLHandleStream {
public:
    // EFCreateError "Error creating file stream for " + name when the file
    // cannot be opened.
    TXMLFileStream(const AnsiString& fileName, uint32_t access, uint32_t shareMode,
                   uint32_t creationDisposition, uint32_t flagsAndAttributes);
    ~TXMLFileStream() override;
};
