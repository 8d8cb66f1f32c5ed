#pragma once
// Shared helpers of the parameter-set and data-file tests: recorders for the
// two dialogs, a scratch folder, and a little-endian byte builder for
// hand-made blocks and files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Dialogs.h"

// Readable AnsiStrings in test failures.
inline std::ostream& operator<<(std::ostream& os, const AnsiString& s) {
    return os << '"' << s.std_str() << '"';
}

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

// Keeps every message box shown while it lives.
struct MessageRecorder {
    MessageRecorder()
        : previous(SetShowMessageHandler([this](const AnsiString& m) { shown.push_back(m); })) {}
    ~MessageRecorder() { SetShowMessageHandler(previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<AnsiString> shown;
    TShowMessageHandler previous;
};

// A folder of its own per test, removed at the end.
struct ScratchDir {
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("qv_datafile_" + std::to_string(::getpid()) + "_" +
                (info ? std::string(info->test_suite_name()) + "_" + info->name() : "x"));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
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

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    unsigned char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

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
