// Feeds arbitrary bytes to the recently-used list as its ini file. Whatever
// the file held, the list keeps at most its capacity, saves its entries as
// File0, File1... and every entry it kept reads back equal from the saved
// file, in the same order.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "viewer/MRUFileList.h"

namespace {

using qvfuzz::Check;
using qvfuzz::ScratchPath;
using qvfuzz::WriteBytes;

struct TEntry {
    AnsiString path;
    AnsiString shown;
    int tag = 0;
};

std::vector<TEntry> Entries(const TMRUFileList& list) {
    std::vector<TEntry> entries;
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        TEntry e;
        Check(list.GetFile(i, e.path, e.tag), "an entry below the count reads");
        Check(list.GetDisplayName(i, e.shown), "its display name reads");
        Check(e.shown == TMRUFileList::MakeDisplayName(e.path), "the display name is the path's");
        entries.push_back(e);
    }
    AnsiString untouched = "x";
    int tag = 1;
    Check(!list.GetFile(list.GetCount(), untouched, tag), "no entry past the count");
    Check(untouched == "x" && tag == 1, "a refused read leaves its values");
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchPath("mru.ini");
    WriteBytes(path, data, size);
    MRUCapacity = 5;
    {
        TMemIniFile ini(path.c_str());
        TMRUFileList list(&ini);
        list.LoadFromIni();
        const std::vector<TEntry> kept = Entries(list);
        Check(kept.size() <= MRUCapacity, "at most the capacity is kept");
        for (const TEntry& e : kept)
            Check(!e.path.IsEmpty() && e.path[1] != '|',
                  "a kept path is not empty nor begins with a bar");

        list.SaveToIni();
        ini.UpdateFile();

        TMemIniFile written(path.c_str());
        TStringList keys;
        written.ReadSection(MRUSection, &keys);
        Check(keys.Count() == static_cast<int>(kept.size()), "one key per entry");
        for (int i = 0; i < keys.Count(); ++i)
            Check(keys.Get(i) == AnsiString("File") + AnsiString(i), "keys numbered from File0");

        TMRUFileList back(&written);
        back.LoadFromIni();
        const std::vector<TEntry> read = Entries(back);
        Check(read.size() == kept.size(), "every entry kept reads back");
        for (std::size_t i = 0; i < kept.size(); ++i) {
            Check(read[i].path == kept[i].path, "the path reads back equal");
            Check(read[i].tag == kept[i].tag, "the tag reads back equal");
        }
    }
    std::remove(path.c_str());
    return 0;
}
