#pragma once
// What the data-path and transposition-bridge code share: their failure, the
// children a walk over a possibly damaged tree may enter, and the stored form
// of their entries. Internal to the graph module.

#include "SmartVector.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace PathSupport {

[[noreturn]] inline void Fail(const char* message) {
    throw TKZExceptions(AnsiString(message));
}

// The children a walk may enter. A node read from a damaged file may hold
// fewer children than its size() says; the walks never go past either.
inline unsigned int ChildLimit(const TXYZArray& node) {
    if (!node.HasZAxis())
        return 0;
    return std::min(node.size(), node.Z.size());
}

// The entries as one binary block of little-endian 32-bit words; the count
// is the caller's to write before it.
inline void WriteEntryWords(TWriter* writer, const TSmartVector<unsigned int>& entries) {
    const unsigned int count = entries.size();
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * 4);
    for (unsigned int i = 0; i < count; ++i) {
        const uint32_t entry = entries[i];
        for (unsigned int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<uint8_t>(entry >> (8 * b));
    }
    if (!bytes.empty())
        writer->Write(bytes.data(), static_cast<int>(bytes.size()));
}

// Reads count entries written by WriteEntryWords. A count that is negative,
// larger than the stream holds or than one block can be fails with
// tooMany before anything is read.
inline TSmartVector<unsigned int> ReadEntryWords(TReader* reader, int64_t count,
                                                 const char* tooMany) {
    if (count < 0 || count * 4 > reader->BytesLeft() ||
        count * 4 > std::numeric_limits<int32_t>::max())
        Fail(tooMany);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * 4);
    if (!bytes.empty())
        reader->Read(bytes.data(), static_cast<int>(bytes.size()));
    TSmartVector<unsigned int> entries;
    entries.resize(static_cast<unsigned int>(count));
    for (unsigned int i = 0; i < static_cast<unsigned int>(count); ++i) {
        uint32_t entry = 0;
        for (unsigned int b = 0; b < 4; ++b)
            entry |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
        entries[i] = entry;
    }
    return entries;
}

} // namespace PathSupport
