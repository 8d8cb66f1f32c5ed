#include "office/OfficeLibraries.h"

#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The libraries the running program names as needed at its start (its
// DT_NEEDED entries), read from its file.
std::vector<std::string> NeededAtStart() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    auto read = [&](std::uint64_t at, void* into, std::size_t size) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(
            in.read(static_cast<char*>(into), static_cast<std::streamsize>(size)));
    };
    std::vector<std::string> needed;
    Elf64_Ehdr header{};
    if (!read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return needed;
    }
    auto section = [&](std::size_t i) {
        Elf64_Shdr s{};
        read(header.e_shoff + i * sizeof(Elf64_Shdr), &s, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) {
            continue;
        }
        const Elf64_Shdr strings = section(dynamic.sh_link);
        std::string names(strings.sh_size, '\0');
        std::vector<Elf64_Dyn> entries(dynamic.sh_size / sizeof(Elf64_Dyn));
        if (!read(strings.sh_offset, names.data(), names.size()) ||
            !read(dynamic.sh_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))) {
            return needed;
        }
        for (const Elf64_Dyn& entry : entries) {
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < names.size()) {
                needed.emplace_back(names.c_str() + entry.d_un.d_val);
            }
        }
    }
    return needed;
}

} // namespace

TEST(OfficeLibraries, AProgramStartsWithoutTheFileLibraries) {
    const std::vector<std::string> needed = NeededAtStart();
    // The reading works: the C library is always named.
    ASSERT_TRUE(std::any_of(needed.begin(), needed.end(),
                            [](const std::string& n) { return n.rfind("libc.so", 0) == 0; }));
    for (const std::string& n : needed) {
        for (const char* late : {"libzip", "libxlsxwriter", "libfreexl", "libcrypto"}) {
            EXPECT_NE(n.rfind(late, 0), 0u) << n << " is loaded at the start";
        }
    }
}

TEST(OfficeLibraries, ASymbolNotFoundIsAnErrorNamingItsLibrary) {
    const struct {
        const char* name;
        qvoffice::TLibrary library;
        const char* found;
        const char* library_name;
    } cases[] = {
        {"zip", qvoffice::TLibrary::Zip, "zip_open", "libzip"},
        {"xlsx writer", qvoffice::TLibrary::XlsxWriter, "workbook_new_opt", "libxlsxwriter"},
        {"xls reader", qvoffice::TLibrary::FreeXL, "freexl_open", "libfreexl"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(qvoffice::LibrarySymbol(c.library, c.found), nullptr) << c.name;
        try {
            qvoffice::LibrarySymbol(c.library, "qv_no_such_function");
            ADD_FAILURE() << c.name << ": a missing function was found";
        } catch (EOleException& e) {
            const std::string message = e.Message.c_str();
            EXPECT_NE(message.find(c.library_name), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find("qv_no_such_function"), std::string::npos) << c.name;
        }
    }
}
