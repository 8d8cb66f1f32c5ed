// Feeds arbitrary bytes to the registry as its store file. Whatever the file
// held, what the reader makes of it must write out and read back the same,
// and a value written through TRegistry must leave everything else of the
// file as the reader saw it: every readable value and every line it could
// not read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/RegistryStore.h"

using registrystore::Store;
using registrystore::Value;
using registrystore::ValueType;

namespace {

using qvfuzz::Check;

const std::string& Folder() {
    static const std::string folder = [] {
        std::string path = qvfuzz::ScratchPath("registry");
        mkdir(path.c_str(), 0700);
        setenv("QV_CONFIG_DIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

std::string ReadAll(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

bool SameValue(const Value& a, const Value& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

// Every readable value of `expected` reads the same from `actual`.
void CheckSameValues(const Store& expected, const Store& actual, const char* what) {
    for (const std::string& path : expected.KeyPaths()) {
        Check(actual.KeyExists(path), what);
        for (const Value& value : expected.Values(path)) {
            const auto found = actual.FindValue(path, value.name);
            Check(found.has_value() && SameValue(*found, value), what);
        }
    }
}

std::string Name(const std::string& input) {
    return input.substr(0, std::min<std::size_t>(input.size(), 12));
}

std::string Text(const std::string& input) {
    return input.substr(std::min<std::size_t>(input.size(), 12));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Folder() + "/registry";
    const std::string input(reinterpret_cast<const char*>(data), size);

    const Store parsed = Store::Parse(input);
    const std::string once = parsed.Serialize();
    const Store again = Store::Parse(once);
    Check(again.Serialize() == once, "written text reads back to the same text");
    CheckSameValues(parsed, again, "written values read back");
    CheckSameValues(again, parsed, "nothing comes in on the way");

    // Through the registry: every value it lists reads as the store says.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    Check(out != nullptr, "scratch file");
    if (size != 0)
        Check(std::fwrite(data, 1, size, out) == size, "scratch write");
    std::fclose(out);
    {
        TRegistry reg;
        for (const std::string& path : parsed.KeyPaths()) {
            Check(reg.OpenKey(AnsiString("\\" + path), false), "a listed key opens");
            for (const Value& value : parsed.Values(path)) {
                const AnsiString name(value.name);
                // A later value of the same name, in another spelling, is
                // one the reader skipped: the first one counts.
                const auto first = parsed.FindValue(path, value.name);
                Check(first.has_value() && SameValue(*first, value), "first of a name");
                switch (value.type) {
                case ValueType::String:
                    Check(reg.ReadString(name).std_str() == value.data, "string reads");
                    break;
                case ValueType::DWord:
                    Check(reg.GetDataSize(name) == 4, "dword size");
                    (void)reg.ReadInteger(name);
                    break;
                case ValueType::Binary: {
                    std::string bytes(value.data.size(), '\0');
                    Check(reg.ReadBinaryData(name, bytes.data(), static_cast<int>(bytes.size())) ==
                                  static_cast<int>(bytes.size()) &&
                              bytes == value.data,
                          "binary reads");
                    break;
                }
                }
            }
        }

        // One write, named and filled from the input, into a key of its own.
        Check(reg.OpenKey("\\Fuzz\\Written", true), "a new key opens");
        reg.WriteString(AnsiString(Name(input)), AnsiString(Text(input)));
        reg.CloseKey();
    }
    Store expected = parsed;
    expected.SetValue("Fuzz\\Written", Value{Name(input), ValueType::String, Text(input)});
    Check(ReadAll(file) == expected.Serialize(), "a write keeps the rest of the file");
    std::remove(file.c_str());
    return 0;
}
