#pragma once
// Shared helpers of the parameter-set and data-file tests: a recorder for the
// exception dialog and a little-endian byte builder for hand-made blocks and
// files (the message recorder, files and folders are in tests/support).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Dialogs.h"
#include "tests/support/CommonTest.h"

namespace qvtest {

// Keeps the error list of every exception dialog shown while it lives.
struct DialogRecorder {
    DialogRecorder()
        : previous(SetShowExceptionDialogHandler([this](TKZExceptions& e, bool filter) {
              lists.push_back(e.GetErrorList());
              messages.push_back(e.GetErrorMessage());
              filters.push_back(filter);
          })) {}
    ~DialogRecorder() { SetShowExceptionDialogHandler(previous); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    std::vector<AnsiString> lists;    // innermost first, joined by " : "
    std::vector<AnsiString> messages; // the outermost message
    std::vector<bool> filters;
    TShowExceptionDialogHandler previous;
};

// Little-endian bytes.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& I8(int v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& I16(int v) {
        for (int i = 0; i < 2; ++i)
            data.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& I32(int64_t v) {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<uint8_t>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& other) {
        data.insert(data.end(), other.begin(), other.end());
        return *this;
    }
    // Overwrites the 32-bit field at `offset`.
    Bytes& Patch32(std::size_t offset, int64_t v) {
        for (int i = 0; i < 4; ++i)
            data[offset + static_cast<std::size_t>(i)] =
                static_cast<uint8_t>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    std::size_t size() const { return data.size(); }
};

// The container header: a header text in its 52-byte field and a version.
inline Bytes ContainerHeader(const char* text = "Quarvel Data File", int32_t version = 5) {
    Bytes b;
    std::string field(52, '\0');
    std::memcpy(field.data(), text, std::min<std::size_t>(std::strlen(text), 52));
    b.Text(field);
    b.I32(version);
    return b;
}

// A version-4 block holding nothing: size 40, version 4, eight zero counts.
inline Bytes EmptyBlock(int32_t version = 4) {
    Bytes b;
    const int sections = version >= 3 ? 8 : 7;
    b.I32(8 + 4 * sections).I32(version);
    for (int i = 0; i < sections; ++i)
        b.I32(0);
    return b;
}

// The record of an array of type 0: version 2, type word 0.
inline Bytes EmptyArrayRecord() {
    Bytes b;
    b.I32(2).I16(0);
    return b;
}

} // namespace qvtest
