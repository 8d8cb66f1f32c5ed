// Feeds arbitrary bytes to the ini-file readers as a file. Whatever the file
// held, what the in-memory reader makes of it must write out and read back
// the same: every section, every key and every value, and the very same
// lines when written again. The file reader and writer must agree with it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

namespace {

using qvfuzz::Check;
using qvfuzz::ScratchPath;
using qvfuzz::WriteBytes;

AnsiString Lines(const TMemIniFile& ini) {
    TStringList lines;
    ini.GetStrings(&lines);
    AnsiString all;
    for (int i = 0; i < lines.Count(); ++i)
        all += lines.Get(i) + "\n";
    return all;
}

// Every value of `expected` reads the same from `actual`.
void CheckSameValues(const TCustomIniFile& expected, const TCustomIniFile& actual,
                     const char* what) {
    // A key is there with that value when both defaults give the value.
    auto reads = [](const TCustomIniFile& ini, const AnsiString& section, const AnsiString& key,
                    const AnsiString& value) {
        return ini.ReadString(section, key, "a") == value &&
               ini.ReadString(section, key, "b") == value;
    };
    TStringList sections;
    expected.ReadSections(&sections);
    for (int s = 0; s < sections.Count(); ++s) {
        const AnsiString section = sections.Get(s);
        TStringList keys;
        expected.ReadSection(section, &keys);
        for (int k = 0; k < keys.Count(); ++k) {
            const AnsiString key = keys.Get(k);
            const AnsiString value = expected.ReadString(section, key, "a");
            Check(reads(expected, section, key, value), "a listed key reads");
            Check(reads(actual, section, key, value), what);
            // The typed readers never fail on what a file holds.
            (void)expected.ReadInteger(section, key, 0);
            (void)expected.ReadBool(section, key, false);
            (void)expected.ReadFloat(section, key, 0.0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = ScratchPath("ini_input.ini");
    const std::string copy = ScratchPath("ini_copy.ini");
    WriteBytes(input, data, size);
    {
        TMemIniFile first(input.c_str());
        first.UpdateFile();
        TMemIniFile second(input.c_str());
        CheckSameValues(first, second, "written values read back");
        CheckSameValues(second, first, "nothing comes in on the way");
        Check(Lines(first) == Lines(second), "written lines read back");

        // The file form reads what the in-memory one wrote, and what it
        // writes key by key reads back the same. Large inputs are cut short
        // here: each of its writes rewrites the whole file.
        TIniFile direct(input.c_str());
        CheckSameValues(first, direct, "the file reader agrees");
        std::remove(copy.c_str());
        {
            TIniFile target(copy.c_str());
            TStringList sections;
            first.ReadSections(&sections);
            int written = 0;
            for (int s = 0; s < sections.Count() && written < 64; ++s) {
                TStringList keys;
                first.ReadSection(sections.Get(s), &keys);
                for (int k = 0; k < keys.Count() && written < 64; ++k, ++written)
                    target.WriteString(sections.Get(s), keys.Get(k),
                                       first.ReadString(sections.Get(s), keys.Get(k), ""));
            }
            TMemIniFile back(copy.c_str());
            CheckSameValues(back, first, "the file writer's values read back");
        }
    }
    std::remove(input.c_str());
    std::remove(copy.c_str());
    return 0;
}
