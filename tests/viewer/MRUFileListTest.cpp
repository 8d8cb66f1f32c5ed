// The recently-used file list: what it keeps and in which order, how it
// reads the values of its ini section and what it writes back.

#include "viewer/MRUFileList.h"

#include "tests/support/CommonTest.h"
#include "tests/support/ConfigFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::string, int>;

std::vector<Entry> Entries(const TMRUFileList& list) {
    std::vector<Entry> entries;
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        AnsiString path;
        int tag = -7;
        EXPECT_TRUE(list.GetFile(i, path, tag));
        entries.emplace_back(path.std_str(), tag);
    }
    return entries;
}

std::vector<std::string> Keys(const TCustomIniFile& ini, const char* section) {
    TStringList keys;
    ini.ReadSection(section, &keys);
    std::vector<std::string> names;
    for (int i = 0; i < keys.Count(); ++i) {
        names.push_back(keys.Get(i).std_str());
    }
    return names;
}

class Mru : public ::testing::Test {
protected:
    void SetUp() override { MRUCapacity = 5; }
    void TearDown() override { MRUCapacity = 5; }

    // An ini file holding the text, read into memory.
    std::unique_ptr<TMemIniFile> Ini(const std::string& text, const char* name = "viewer.ini") {
        const std::string path = folder_.File(name);
        EXPECT_TRUE(qvtest::WriteFile(path, text));
        return std::make_unique<TMemIniFile>(path.c_str());
    }

    qvtest::TempFolder folder_;
};

TEST_F(Mru, List) {
    TMemIniFile ini(folder_.File("viewer.ini").c_str());
    TMRUFileList list(&ini);
    for (int i = 1; i <= 6; ++i) {
        list.AddFile(AnsiString("/data/run") + AnsiString(i) + ".qvl", 0);
    }
    // Six files leave the last five, the newest last.
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"/data/run2.qvl", 0},
                                                 {"/data/run3.qvl", 0},
                                                 {"/data/run4.qvl", 0},
                                                 {"/data/run5.qvl", 0},
                                                 {"/data/run6.qvl", 0}}));

    // Opening the oldest again moves it to the end; nothing else goes.
    list.AddFile("/data/run2.qvl", 0);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"/data/run3.qvl", 0},
                                                 {"/data/run4.qvl", 0},
                                                 {"/data/run5.qvl", 0},
                                                 {"/data/run6.qvl", 0},
                                                 {"/data/run2.qvl", 0}}));

    // Paths compare byte for byte, and the tag counts as well.
    TMRUFileList other(&ini);
    other.AddFile("C:\\A.qvl", 0);
    other.AddFile("c:\\a.qvl", 0);
    other.AddFile("c:\\a.qvl", 4);
    other.AddFile("c:\\a.qvl", 0);
    EXPECT_EQ(Entries(other),
              (std::vector<Entry>{{"C:\\A.qvl", 0}, {"c:\\a.qvl", 4}, {"c:\\a.qvl", 0}}));

    // Display names: the name behind "/.../"; the newest entry's first.
    AnsiString name;
    ASSERT_TRUE(list.GetDisplayName(4, name));
    EXPECT_EQ(name, AnsiString("/.../run2.qvl"));
    ASSERT_TRUE(other.GetDisplayName(0, name));
    EXPECT_EQ(name, AnsiString("/.../C:\\A.qvl"));

    // Past the last entry the getters answer false and touch nothing.
    name = "kept";
    AnsiString path = "kept";
    int tag = 9;
    EXPECT_FALSE(list.GetDisplayName(5, name));
    EXPECT_FALSE(list.GetFile(5, path, tag));
    EXPECT_FALSE(list.GetFile(UINT_MAX, path, tag));
    EXPECT_EQ(name, AnsiString("kept"));
    EXPECT_EQ(path, AnsiString("kept"));
    EXPECT_EQ(tag, 9);

    // A capacity set lower takes one entry per addition.
    MRUCapacity = 2;
    list.AddFile("/data/run7.qvl", 0);
    EXPECT_EQ(list.GetCount(), 5u);
}

TEST_F(Mru, DisplayName) {
    const std::pair<const char*, const char*> rows[] = {
        {"/data/2011/run1.qvl", "/.../run1.qvl"},
        {"/run1.qvl", "/.../run1.qvl"},
        {"run1.qvl", "/.../run1.qvl"},
        {"/data/", "/.../"},
        {"C:\\Data\\2011\\run1.qvl", "/.../C:\\Data\\2011\\run1.qvl"},
        {"", "/.../"},
    };
    for (const auto& [path, shown] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(TMRUFileList::MakeDisplayName(path), AnsiString(shown));
    }
}

// One value of the section as the list reads it, and what then reads back
// after a save.
TEST_F(Mru, Values) {
    struct Row {
        const char* name;
        const char* value;
        std::optional<Entry> entry; // none: skipped
    };
    const Row rows[] = {
        {"path and tag", "/data/run1.qvl|0", Entry{"/data/run1.qvl", 0}},
        {"no bar", "C:\\x.qvl", std::nullopt},
        {"text after the tag's digits", "C:\\x.qvl|7abc", Entry{"C:\\x.qvl", 7}},
        {"a bar and a number only", "|5", std::nullopt},
        {"nothing after the bar", "C:\\x.qvl|", std::nullopt},
        {"bars only", "|||", std::nullopt},
        {"path holding a bar", "/data/a|b.qvl|3", Entry{"/data/a|b.qvl", 3}},
        {"path ending in a bar", "/data/a||3", Entry{"/data/a|", 3}},
        {"leading bars skipped", "||/data/a.qvl|2", Entry{"/data/a.qvl", 2}},
        {"blanks after a leading bar skipped", "| \t/data/a.qvl|2", Entry{"/data/a.qvl", 2}},
        {"blanks inside the path kept", "/data/my run .qvl|1", Entry{"/data/my run .qvl", 1}},
        {"negative tag", "/a.qvl|-12", Entry{"/a.qvl", -12}},
        {"blanks and a sign before the tag", "/a.qvl|  +4x", Entry{"/a.qvl", 4}},
        {"tag without a digit", "/a.qvl|abc", Entry{"/a.qvl", 0}},
        {"sign without a digit", "/a.qvl|-", Entry{"/a.qvl", 0}},
        {"largest tag", "/a.qvl|2147483647", Entry{"/a.qvl", INT_MAX}},
        {"tag past 32 bits", "/a.qvl|99999999999999999999", Entry{"/a.qvl", INT_MAX}},
        {"smallest tag", "/a.qvl|-2147483648", Entry{"/a.qvl", INT_MIN}},
        {"tag below 32 bits", "/a.qvl|-2147483649", Entry{"/a.qvl", INT_MIN}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto ini = Ini(std::string("[MostRecentFiles]\r\nFile0=") + row.value + "\r\n");
        TMRUFileList list(ini.get());
        list.LoadFromIni();
        const std::vector<Entry> expected =
            row.entry ? std::vector<Entry>{*row.entry} : std::vector<Entry>{};
        EXPECT_EQ(Entries(list), expected);

        list.SaveToIni();
        ini->UpdateFile();
        TMemIniFile again(ini->FileName());
        TMRUFileList back(&again);
        back.LoadFromIni();
        EXPECT_EQ(Entries(back), expected);
    }
}

TEST_F(Mru, Keys) {
    auto ini = Ini("[Window]\r\nLeft=10\r\n\r\n"
                   "[MostRecentFiles]\r\nFile3=/c.qvl|0\r\nFile0=/a.qvl|0\r\nFile1=/b.qvl|1\r\n"
                   "Junk=no tag\r\n\r\n"
                   "[Colours]\r\nBack=white\r\n");
    TMRUFileList list(ini.get());
    list.LoadFromIni();
    // The keys count in the order they stand, whatever their names: File1's
    // entry is the newest.
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"/c.qvl", 0}, {"/a.qvl", 0}, {"/b.qvl", 1}}));

    list.AddFile("/d.qvl", 0);
    list.SaveToIni();
    ini->UpdateFile();
    TMemIniFile written(ini->FileName());
    EXPECT_EQ(Keys(written, MRUSection),
              (std::vector<std::string>{"File0", "File1", "File2", "File3"}));
    EXPECT_EQ(written.ReadString(MRUSection, "File0", "?"), AnsiString("/c.qvl|0"));
    EXPECT_EQ(written.ReadString(MRUSection, "File2", "?"), AnsiString("/b.qvl|1"));
    EXPECT_EQ(written.ReadString(MRUSection, "File3", "?"), AnsiString("/d.qvl|0"));
    EXPECT_FALSE(written.ValueExists(MRUSection, "Junk"));
    // Other sections stay as they were.
    EXPECT_EQ(written.ReadString("Window", "Left", "?"), AnsiString("10"));
    EXPECT_EQ(written.ReadString("Colours", "Back", "?"), AnsiString("white"));

    // Seven keys leave the last five read; duplicates collapse on the way.
    auto many = Ini("[MostRecentFiles]\r\nFile0=/1|0\r\nFile1=/2|0\r\nFile2=/3|0\r\n"
                    "File3=/4|0\r\nFile4=/5|0\r\nFile5=/2|0\r\nFile6=/6|0\r\n",
                    "many.ini");
    TMRUFileList five(many.get());
    five.LoadFromIni();
    EXPECT_EQ(Entries(five),
              (std::vector<Entry>{{"/3", 0}, {"/4", 0}, {"/5", 0}, {"/2", 0}, {"/6", 0}}));

    // Loading again replaces what was there; an ini file without the section
    // empties the list.
    auto none = Ini("[Window]\r\nLeft=10\r\n", "none.ini");
    TMRUFileList empty(none.get());
    empty.AddFile("/x", 0);
    empty.LoadFromIni();
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST_F(Mru, IniFile) {
    // The ini file lives in the user's settings folder.
    {
        const qvtest::ConfigFolder settings;
        EXPECT_EQ(ViewerIniFileName(), AnsiString(settings.File("QuarvelViewer.ini").c_str()));
    }

    // A file that cannot be written is reported on standard error.
    TMemIniFile ini(folder_.File("missing/QuarvelViewer.ini").c_str());
    TMRUFileList list(&ini);
    list.AddFile("/a.qvl", 0);
    list.SaveToIni();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(UpdateIniFileAtExit(ini));
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        error.find("QuarvelViewer: cannot write " + folder_.File("missing/QuarvelViewer.ini")),
        std::string::npos)
        << error;

    TMemIniFile good(folder_.File("QuarvelViewer.ini").c_str());
    TMRUFileList written(&good);
    written.AddFile("/a.qvl", 0);
    written.SaveToIni();
    EXPECT_TRUE(UpdateIniFileAtExit(good));
    EXPECT_EQ(qvtest::ReadFile(folder_.File("QuarvelViewer.ini")),
              "[MostRecentFiles]\r\nFile0=/a.qvl|0\r\n");
}

} // namespace
