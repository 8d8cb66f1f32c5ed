#include "platform/rtl/IniFiles.h"

#include "FileSizeLimit.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class IniFilesTest : public ::testing::Test {
protected:
    void WriteFile(const std::string& bytes) { ASSERT_TRUE(qvtest::WriteFile(path_, bytes)); }
    std::string ReadFile() const { return qvtest::ReadFile(path_); }
    bool FileExists() const { return qvtest::PathExists(path_); }
    static std::vector<std::string> Names(const TStrings& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i) {
            names.push_back(list.Get(i).std_str());
        }
        return names;
    }

    AnsiString Path() const { return AnsiString(path_); }

    const qvtest::TempFolder folder_;
    const std::string path_ = folder_.File("QuarvelViewer.ini");
};

TEST_F(IniFilesTest, ParsesSectionsKeysAndLineEnds) {
    WriteFile("\xEF\xBB\xBF"
              "orphan=before any section\n"
              "[MostRecentFiles]\r\n"
              "File0=/data/run 1.qvl|0\r\n"
              "  File1 =  /data/50\xB0 C.qvl|3  \n"
              "; a comment=not a key\n"
              "\n"
              "no equals sign here\n"
              "File2=\r"
              "file0=duplicate is ignored\n"
              "[ Empty ]\n"
              "[mostrecentfiles]\n"
              "File3=a=b\n");
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.FileName(), AnsiString(path_));

    EXPECT_EQ(ini.ReadString("MostRecentFiles", "File0", "?"), "/data/run 1.qvl|0");
    EXPECT_EQ(ini.ReadString("MOSTRECENTFILES", "file1", "?"), "/data/50\xB0 C.qvl|3");
    EXPECT_EQ(ini.ReadString("MostRecentFiles", "File2", "?"), "");
    EXPECT_EQ(ini.ReadString("MostRecentFiles", "File3", "?"), "a=b");
    EXPECT_EQ(ini.ReadString("MostRecentFiles", "File9", "?"), "?");
    EXPECT_EQ(ini.ReadString("Nowhere", "File0", "?"), "?");
    EXPECT_EQ(ini.ReadString("MostRecentFiles", "orphan", "?"), "?");
    EXPECT_EQ(ini.ReadString("MostRecentFiles", "; a comment", "?"), "?");

    TStringList keys;
    ini.ReadSection("mostRecentFiles", &keys);
    EXPECT_EQ(Names(keys), (std::vector<std::string>{"File0", "File1", "File2", "File3"}));
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(Names(sections), (std::vector<std::string>{"MostRecentFiles", "Empty"}));

    EXPECT_TRUE(ini.SectionExists("mostrecentfiles"));
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    EXPECT_TRUE(ini.ValueExists("MostRecentFiles", "FILE2"));
    EXPECT_FALSE(ini.ValueExists("MostRecentFiles", "File9"));
    EXPECT_FALSE(ini.ValueExists("Nowhere", "File0"));
    // The base class answers the same through ReadSection.
    const TCustomIniFile& base = ini;
    EXPECT_TRUE(base.TCustomIniFile::ValueExists("MostRecentFiles", "file3"));
    EXPECT_FALSE(base.TCustomIniFile::ValueExists("MostRecentFiles", "File9"));
}

TEST_F(IniFilesTest, IntegerBoolAndFloatConversions) {
    WriteFile("[S]\n"
              "dec=12\n"
              "neg=-7\n"
              "plus=+5\n"
              "hex=0x1F\n"
              "HEX=0XfF\n"
              "allbits=0xFFFFFFFF\n"
              "hexwide=0x100000000\n"
              "hexbad=0x1G\n"
              "hexempty=0x\n"
              "big=2147483648\n"
              "min=-2147483648\n"
              "text=yes\n"
              "trail=12abc\n"
              "empty=\n"
              "two=2\n"
              "zero=0\n"
              "float=1.5\n"
              "comma=1,5\n");
    TMemIniFile ini(Path());
    struct Case {
        const char* key;
        int value;
    };
    const std::vector<Case> ints = {
        {"dec", 12},     {"neg", -7},    {"plus", 5},      {"hex", 31},     {"allbits", -1},
        {"hexwide", 99}, {"hexbad", 99}, {"hexempty", 99}, {"big", 99},     {"min", INT32_MIN},
        {"text", 99},    {"trail", 99},  {"empty", 99},    {"missing", 99}, {"float", 99},
    };
    for (const Case& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.value);
    }
    // "HEX" and "hex" are one key: the first line counts.
    EXPECT_EQ(ini.ReadInteger("S", "HEX", 99), 31);

    struct BoolCase {
        const char* key;
        bool withFalseDefault;
        bool withTrueDefault;
    };
    const std::vector<BoolCase> bools = {
        {"zero", false, false},   {"dec", true, true},   {"two", true, true},
        {"neg", true, true},      {"text", false, true}, {"empty", false, true},
        {"missing", false, true},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadBool("S", c.key, false), c.withFalseDefault);
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.withTrueDefault);
    }

    EXPECT_EQ(ini.ReadFloat("S", "float", -1), 1.5);
    EXPECT_EQ(ini.ReadFloat("S", "dec", -1), 12.0);
    EXPECT_EQ(ini.ReadFloat("S", "comma", -1), -1.0);
    EXPECT_EQ(ini.ReadFloat("S", "missing", -1), -1.0);
}

TEST_F(IniFilesTest, UpdateFileWritesCrLfAndReadsBack) {
    {
        TMemIniFile ini(Path());
        ini.WriteString("MostRecentFiles", "File0", "/data/run 1.qvl|0");
        ini.WriteInteger("DefaultGraphSettings", "LineWidth", -1);
        ini.WriteBool("DefaultGraphSettings", "AutoScaleToVisible", true);
        ini.WriteBool("DefaultGraphSettings", "RotatePolarZero", false);
        ini.WriteString("MostRecentFiles", "File1", "/data/\xB0.qvl|12");
        // Writing an existing key changes its value in place, keeping its spelling.
        ini.WriteString("mostrecentfiles", "FILE0", "/data/run 2.qvl|1");
        EXPECT_FALSE(FileExists());
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(), "[MostRecentFiles]\r\n"
                          "File0=/data/run 2.qvl|1\r\n"
                          "File1=/data/\xB0.qvl|12\r\n"
                          "\r\n"
                          "[DefaultGraphSettings]\r\n"
                          "LineWidth=-1\r\n"
                          "AutoScaleToVisible=1\r\n"
                          "RotatePolarZero=0\r\n");

    TMemIniFile again(Path());
    EXPECT_EQ(again.ReadString("MostRecentFiles", "File0", ""), "/data/run 2.qvl|1");
    EXPECT_EQ(again.ReadString("MostRecentFiles", "File1", ""), "/data/\xB0.qvl|12");
    EXPECT_EQ(again.ReadInteger("DefaultGraphSettings", "LineWidth", 0), -1);
    EXPECT_TRUE(again.ReadBool("DefaultGraphSettings", "AutoScaleToVisible", false));
    EXPECT_FALSE(again.ReadBool("DefaultGraphSettings", "RotatePolarZero", true));
}

TEST_F(IniFilesTest, AFailedUpdateKeepsTheOldFile) {
    const std::string old = "[MostRecentFiles]\r\nFile0=/data/run 1.qvl|0\r\n";
    WriteFile(old);
    TMemIniFile ini(Path());
    ini.WriteString("MostRecentFiles", "File1", std::string(4096, 'x'));
    {
        const FileSizeLimit diskFull(64);
        EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    }
    EXPECT_EQ(ReadFile(), old);
    // Nothing is left beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              1);
    ini.UpdateFile();
    EXPECT_EQ(TMemIniFile(Path()).ReadString("MostRecentFiles", "File1", "").Length(), 4096);
}

TEST_F(IniFilesTest, EraseSectionAndDeleteKey) {
    WriteFile("[MostRecentFiles]\nFile0=a|0\nFile1=b|0\nFile2=c|0\n[Other]\nk=v\nj=w\n");
    TMemIniFile ini(Path());
    ini.DeleteKey("other", "K");
    ini.DeleteKey("Other", "absent");
    ini.DeleteKey("Absent", "k");
    EXPECT_FALSE(ini.ValueExists("Other", "k"));
    EXPECT_EQ(ini.ReadString("Other", "j", ""), "w");

    // The recently-used list rewrites its section from scratch.
    ini.EraseSection("mostrecentfiles");
    ini.EraseSection("Absent");
    EXPECT_FALSE(ini.SectionExists("MostRecentFiles"));
    EXPECT_EQ(ini.ReadString("MostRecentFiles", "File2", "gone"), "gone");
    ini.WriteString("MostRecentFiles", "File0", "c|0");
    ini.WriteString("MostRecentFiles", "File1", "d|5");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "[Other]\r\nj=w\r\n\r\n[MostRecentFiles]\r\nFile0=c|0\r\nFile1=d|5\r\n");

    TMemIniFile again(Path());
    TStringList keys;
    again.ReadSection("MostRecentFiles", &keys);
    EXPECT_EQ(Names(keys), (std::vector<std::string>{"File0", "File1"}));
}

TEST_F(IniFilesTest, EntriesTheSyntaxCannotHoldStayOutOfTheFile) {
    TMemIniFile ini(Path());
    ini.WriteString("S", "before", "1");
    ini.WriteString("S", "evil", "/tmp/x\n[Injected]\nkey=1");
    ini.WriteString("S", "a=b", "2");
    ini.WriteString("S", "[k", "3]");
    ini.WriteString("S", ";k", "4");
    ini.WriteString("S", "", "5");
    ini.WriteString("Bad\r\nSection", "k", "6");
    ini.WriteString("S", "after", "7");
    // In memory everything is still there.
    EXPECT_EQ(ini.ReadString("S", "evil", ""), "/tmp/x\n[Injected]\nkey=1");
    EXPECT_EQ(ini.ReadString("Bad\r\nSection", "k", ""), "6");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "[S]\r\nbefore=1\r\nafter=7\r\n");

    TMemIniFile again(Path());
    TStringList sections;
    again.ReadSections(&sections);
    EXPECT_EQ(Names(sections), std::vector<std::string>{"S"});
    EXPECT_EQ(again.ReadString("S", "after", ""), "7");
}

// A line that begins with '[' but is no section header reads as a key; the
// writer keeps it, so that what was read writes back.
TEST_F(IniFilesTest, AKeyBeginningWithABracketWritesBack) {
    WriteFile("[S]\n[k=1\n[j = x] y\n[T]=\n");
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("S", "[k", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "[j", ""), "x] y");
    EXPECT_EQ(ini.ReadString("S", "[T]", "absent"), "");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "[S]\r\n[k=1\r\n[j=x] y\r\n[T]=\r\n");
}

TEST_F(IniFilesTest, MissingFileIsEmptyAndUnwritableFileRaises) {
    TMemIniFile ini(Path());
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), 0);
    EXPECT_EQ(ini.ReadInteger("DefaultGraphSettings", "GraphInterval", 0), 0);
    EXPECT_FALSE(FileExists());

    TMemIniFile nowhere(AnsiString(folder_.File("no/such/dir/x.ini")));
    nowhere.WriteString("S", "k", "v");
    EXPECT_THROW(nowhere.UpdateFile(), EFCreateError);
}

TEST_F(IniFilesTest, TIniFileWorksOnTheFileItself) {
    TIniFile ini(Path());
    // Removing what is not there does not create the file.
    ini.EraseSection("S");
    ini.DeleteKey("S", "k");
    EXPECT_FALSE(FileExists());

    ini.WriteInteger("S", "k", 0x7FFF);
    ini.WriteString("S", "name", "v");
    EXPECT_EQ(ReadFile(), "[S]\r\nk=32767\r\nname=v\r\n");

    // Changes made by others are seen at the next read.
    WriteFile("[S]\nk=4\n[T]\nx=1\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), 4);
    EXPECT_FALSE(ini.ValueExists("S", "name"));
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(Names(sections), (std::vector<std::string>{"S", "T"}));
    TStringList keys;
    ini.ReadSection("t", &keys);
    EXPECT_EQ(Names(keys), std::vector<std::string>{"x"});

    ini.DeleteKey("S", "K");
    ini.EraseSection("T");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "[S]\r\n");
    EXPECT_FALSE(ini.SectionExists("S"));
}

// Two objects on one file, and writers from outside: each read answers what
// the file holds at that moment, however recently the parse was taken.
TEST_F(IniFilesTest, TIniFileSeesEveryWriteOfOthers) {
    TIniFile first(Path());
    TIniFile second(Path());
    EXPECT_EQ(first.ReadString("S", "k", "none"), "none");
    EXPECT_EQ(second.ReadString("S", "k", "none"), "none");

    first.WriteString("S", "k", "1");
    EXPECT_EQ(second.ReadString("S", "k", "none"), "1");
    second.WriteString("S", "k", "2");
    second.WriteString("S", "j", "x");
    EXPECT_EQ(first.ReadString("S", "k", "none"), "2");
    EXPECT_EQ(first.ReadString("s", "J", "none"), "x");
    first.DeleteKey("S", "j");
    EXPECT_FALSE(second.ValueExists("S", "j"));

    // Rewritten in place at the same size with the old modification time put
    // back: only the bytes tell.
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    const std::string text = ReadFile();
    std::string changed = text;
    changed[changed.find("k=2") + 2] = '3';
    WriteFile(changed);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_EQ(first.ReadString("S", "k", "none"), "3");
    EXPECT_EQ(second.ReadInteger("S", "k", 0), 3);

    // Replaced by another file, then removed.
    const std::string other = folder_.File("other.ini");
    ASSERT_TRUE(qvtest::WriteFile(other, "[T]\nk=4\n"));
    ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
    EXPECT_EQ(first.ReadString("T", "k", "none"), "4");
    EXPECT_FALSE(first.SectionExists("S"));
    ASSERT_EQ(std::remove(path_.c_str()), 0);
    EXPECT_EQ(first.ReadString("T", "k", "none"), "none");
    TStringList sections;
    second.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), 0);

    // A write after the file went starts a new one from what is there.
    second.WriteString("U", "k", "5");
    EXPECT_EQ(ReadFile(), "[U]\r\nk=5\r\n");
    EXPECT_EQ(first.ReadString("U", "k", "none"), "5");
}

// Enough keys and sections that the lookup tables grow many times over,
// removal moves entries within them, and what removals and rewrites leave
// behind is reclaimed: every key stays found under any case of its name and
// the file keeps its order.
TEST_F(IniFilesTest, LargeFilesKeepEveryKeyThroughRemovalsAndRewrites) {
    constexpr int kKeys = 30000;
    std::string text = "[Big]\n";
    for (int i = 0; i < kKeys; ++i) {
        text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    }
    text += "key0=a later duplicate is ignored\n";
    for (int i = 0; i < kKeys; ++i) {
        text += "[Sec" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    }
    WriteFile(text);
    TMemIniFile ini(Path());
    for (int i = 0; i < kKeys; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ini.ReadString("big", "KEY" + IntToStr(i), ""), "v" + IntToStr(i));
        EXPECT_EQ(ini.ReadString("SEC" + IntToStr(i), "K", ""), IntToStr(i));
    }

    // Every key but each third goes, and every section but each third.
    for (int i = 0; i < kKeys; ++i) {
        if (i % 3 != 0) {
            ini.DeleteKey("Big", "key" + IntToStr(i));
            ini.EraseSection("sec" + IntToStr(i));
        }
    }
    // One value rewritten until its old texts outweigh everything else.
    for (int i = 0; i < 3000; ++i) {
        ini.WriteString("Big", "Key3",
                        AnsiString(std::string(100, static_cast<char>('a' + i % 26))));
    }
    ini.WriteString("Big", "Added", "new");
    for (int i = 0; i < kKeys; ++i) {
        SCOPED_TRACE(i);
        const bool kept = i % 3 == 0;
        const AnsiString expected =
            i == 3 ? AnsiString(std::string(100, 'a' + 2999 % 26)) : "v" + IntToStr(i);
        ASSERT_EQ(ini.ReadString("Big", "key" + IntToStr(i), "gone"), kept ? expected : "gone");
        ASSERT_EQ(ini.ReadString("Sec" + IntToStr(i), "k", "gone"), kept ? IntToStr(i) : "gone");
    }
    TStringList keys;
    ini.ReadSection("Big", &keys);
    ASSERT_EQ(keys.Count(), kKeys / 3 + 1);
    EXPECT_EQ(keys.Get(0), "Key0");
    EXPECT_EQ(keys.Get(1), "Key3");
    EXPECT_EQ(keys.Get(keys.Count() - 1), "Added");
    TStringList sections;
    ini.ReadSections(&sections);
    ASSERT_EQ(sections.Count(), kKeys / 3 + 1);
    EXPECT_EQ(sections.Get(1), "Sec0");
    EXPECT_EQ(sections.Get(2), "Sec3");

    // What is written reads back the same.
    ini.UpdateFile();
    TMemIniFile again(Path());
    TStringList lines;
    TStringList linesAgain;
    ini.GetStrings(&lines);
    again.GetStrings(&linesAgain);
    EXPECT_EQ(Names(linesAgain), Names(lines));
}

} // namespace
