/*
 * Exercises TMemIniFile, which changes an ini file in memory until UpdateFile saves it, and
 * TIniFile, whose reads and writes work on the file directly, along with the hash that ignores the
 * case of names. The fixture gives each test a temporary folder and one path in it; tests put raw
 * bytes there, read or change them through an ini object, and compare the saved file byte for
 * byte. The last part sends scripts of changes through Play to a TMemIniFile and to ModelIni, a
 * simple list, and demands the same answers, order and file text from both.
 */
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NameIndex.h"

#include "FileSizeLimit.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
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
    // An ASSERT in a helper leaves only the helper: after a failed write the test is marked as
    // failed but runs on.
    void WriteFile(const std::string& bytes) { ASSERT_TRUE(qvtest::WriteFile(path_, bytes)); }
    std::string ReadFile() const { return qvtest::ReadFile(path_); }
    bool FileExists() const { return qvtest::PathExists(path_); }
    // Copies the list into a vector, so that one EXPECT_EQ compares count, order and spelling and
    // prints both sides when they differ.
    static std::vector<std::string> Names(const TStrings& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i) {
            names.push_back(list.Get(i).std_str());
        }
        return names;
    }

    AnsiString Path() const { return AnsiString(path_); }

    // Must stay declared before path_: members are initialised in the order of their declaration,
    // and path_ is built from this folder.
    const qvtest::TempFolder folder_;
    const std::string path_ = folder_.File("QuarvelViewer.ini");
};

TEST_F(IniFilesTest, ParsesSectionsKeysAndLineEnds) {
    // The byte order mark at the front must not become part of the first line. Blanks around names
    // and values are dropped, a line without '=' is no key, and a value runs from the first '=',
    // so "File3=a=b" gives "a=b". The second header differs from the first only in case and
    // carries on the same section.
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

    // Keys come back in file order and in the spelling of their first line, whatever case the
    // section is asked for in. File3 is in the list although it stands under the second header.
    TStringList keys;
    ini.ReadSection("mostRecentFiles", &keys);
    EXPECT_EQ(Names(keys), (std::vector<std::string>{"File0", "File1", "File2", "File3"}));
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(Names(sections), (std::vector<std::string>{"MostRecentFiles", "Empty"}));

    EXPECT_TRUE(ini.SectionExists("mostrecentfiles"));
    // A section exists for SectionExists only when it holds a key, although ReadSections lists the
    // bare header too.
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    EXPECT_TRUE(ini.ValueExists("MostRecentFiles", "FILE2"));
    EXPECT_FALSE(ini.ValueExists("MostRecentFiles", "File9"));
    EXPECT_FALSE(ini.ValueExists("Nowhere", "File0"));
    // The base class answers the same through ReadSection.
    const TCustomIniFile& base = ini;
    // The qualified name switches virtual dispatch off, so the base class's own version runs here.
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
    // 99 is the default and marks every text that does not count as an int. 2147483648 is one
    // above the largest int and 0x100000000 needs 33 bits, so both are refused. Hex may fill all
    // 32 bits, which makes 0xFFFFFFFF come back as -1. A number followed by other characters, as
    // in "12abc" or "1.5", is refused whole instead of being cut short.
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
    // Asking with both defaults tells a real answer from a fallback. "zero" is false and "dec",
    // which is 12, is true under either default, whereas "text" follows the default because it
    // holds no integer.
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
    // A comma is not taken as the decimal point, and the text is not read as 1 either: the default
    // comes back.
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
        // Up to this point the writes live in memory only; the file first appears with UpdateFile.
        EXPECT_FALSE(FileExists());
        ini.UpdateFile();
    }
    // Sections and keys stand in the order of their first write. File1 was written after the
    // second section had begun, yet it joins its own section. One empty line separates two
    // sections and none follows the last.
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
    // A value of 4096 bytes cannot fit under the 64 byte limit set below, so saving has to fail.
    ini.WriteString("MostRecentFiles", "File1", std::string(4096, 'x'));
    {
        // The limit lasts for this scope only; the second UpdateFile below needs it gone.
        const FileSizeLimit diskFull(64);
        EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    }
    EXPECT_EQ(ReadFile(), old);
    // Nothing is left beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              1);
    // The failed attempt must not drop the pending change: the same object saves it at the next
    // try.
    ini.UpdateFile();
    EXPECT_EQ(TMemIniFile(Path()).ReadString("MostRecentFiles", "File1", "").Length(), 4096);
}

TEST_F(IniFilesTest, EraseSectionAndDeleteKey) {
    WriteFile("[MostRecentFiles]\nFile0=a|0\nFile1=b|0\nFile2=c|0\n[Other]\nk=v\nj=w\n");
    TMemIniFile ini(Path());
    ini.DeleteKey("other", "K");
    // Deleting a key that is not there, or from a section that is not there, changes nothing and
    // raises nothing. The same goes for EraseSection below.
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
    // Erasing gives up the section's place: MostRecentFiles stood first in the file, but written
    // anew it comes after Other.
    EXPECT_EQ(ReadFile(), "[Other]\r\nj=w\r\n\r\n[MostRecentFiles]\r\nFile0=c|0\r\nFile1=d|5\r\n");

    TMemIniFile again(Path());
    TStringList keys;
    again.ReadSection("MostRecentFiles", &keys);
    EXPECT_EQ(Names(keys), (std::vector<std::string>{"File0", "File1"}));
}

TEST_F(IniFilesTest, EntriesTheSyntaxCannotHoldStayOutOfTheFile) {
    TMemIniFile ini(Path());
    // Each odd entry would read back as something else. The line breaks in "evil" would start a
    // new section, "a=b" would split at its first '=' into the key "a", "[k" with the value "3]"
    // would form the header "[k=3]", and ";k" would turn into a comment.
    ini.WriteString("S", "before", "1");
    ini.WriteString("S", "evil", "/tmp/x\n[Injected]\nkey=1");
    ini.WriteString("S", "a=b", "2");
    ini.WriteString("S", "[k", "3]");
    ini.WriteString("S", ";k", "4");
    ini.WriteString("S", "", "5");
    // Here it is the section name that cannot be written, so its key stays out together with the
    // header.
    ini.WriteString("Bad\r\nSection", "k", "6");
    ini.WriteString("S", "after", "7");
    // In memory everything is still there.
    EXPECT_EQ(ini.ReadString("S", "evil", ""), "/tmp/x\n[Injected]\nkey=1");
    EXPECT_EQ(ini.ReadString("Bad\r\nSection", "k", ""), "6");
    ini.UpdateFile();
    // Leaving out an entry must not end the section early: "after" still follows "before".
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
    // None of the three lines ends in ']', which keeps them from being headers: the first has no
    // closing bracket, the second has text behind it, and the third has '=' behind it.
    WriteFile("[S]\n[k=1\n[j = x] y\n[T]=\n");
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("S", "[k", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "[j", ""), "x] y");
    EXPECT_EQ(ini.ReadString("S", "[T]", "absent"), "");
    ini.UpdateFile();
    // The blanks around '=' were dropped on reading, so "[j = x] y" comes back as "[j=x] y".
    EXPECT_EQ(ReadFile(), "[S]\r\n[k=1\r\n[j=x] y\r\n[T]=\r\n");
}

TEST_F(IniFilesTest, MissingFileIsEmptyAndUnwritableFileRaises) {
    TMemIniFile ini(Path());
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), 0);
    EXPECT_EQ(ini.ReadInteger("DefaultGraphSettings", "GraphInterval", 0), 0);
    EXPECT_FALSE(FileExists());

    // Constructing the object and writing to it succeed even though the directory is missing; the
    // error is raised only when UpdateFile has to create the file.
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

    // With TIniFile each write reaches the file without UpdateFile, and the integer is stored in
    // decimal: 0x7FFF becomes 32767.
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
    // The two removals differ. DeleteKey took the only key of S and left its header standing,
    // while EraseSection took T with its header. With no key left, SectionExists then denies S.
    EXPECT_EQ(ReadFile(), "[S]\r\n");
    EXPECT_FALSE(ini.SectionExists("S"));
}

// Two objects on one file, and writers from outside: each read answers what
// the file holds at that moment, however recently the parse was taken.
TEST_F(IniFilesTest, TIniFileSeesEveryWriteOfOthers) {
    TIniFile first(Path());
    TIniFile second(Path());
    // Both objects read once before the file exists, so an answer kept from this moment would show
    // up as wrong in every step that follows.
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
    // find gives the place of the 'k', and two further on is the digit behind "k=". One character
    // replaces another, so the size stays the same.
    changed[changed.find("k=2") + 2] = '3';
    WriteFile(changed);
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_EQ(first.ReadString("S", "k", "none"), "3");
    EXPECT_EQ(second.ReadInteger("S", "k", 0), 3);

    // Replaced by another file, then removed.
    const std::string other = folder_.File("other.ini");
    ASSERT_TRUE(qvtest::WriteFile(other, "[T]\nk=4\n"));
    // rename puts a different file under the same path, so an object that went on using the old
    // file would still answer from S.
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
    // Big holds 30000 keys, and as many sections with one key each follow it, so both the look-up
    // of keys and that of sections work on a large table.
    constexpr int kKeys = 30000;
    std::string text = "[Big]\n";
    for (int i = 0; i < kKeys; ++i) {
        text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    }
    // This line still belongs to Big, since the first [Sec0] header comes after it. It repeats
    // Key0 in another case, and the earlier value "v0" must win.
    text += "key0=a later duplicate is ignored\n";
    for (int i = 0; i < kKeys; ++i) {
        text += "[Sec" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    }
    WriteFile(text);
    TMemIniFile ini(Path());
    // Steps of 997 take 31 samples across the range, each asked for in a case other than the
    // file's.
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
        // The 3000 rewrites put 300000 bytes of text through a single key. The letter runs through
        // the alphabet, so a leftover older value can be told from the last one.
        ini.WriteString("Big", "Key3",
                        AnsiString(std::string(100, static_cast<char>('a' + i % 26))));
    }
    ini.WriteString("Big", "Added", "new");
    for (int i = 0; i < kKeys; ++i) {
        SCOPED_TRACE(i);
        const bool kept = i % 3 == 0;
        // The last rewrite had i = 2999, and 2999 % 26 is 9, so Key3 must hold a hundred times
        // 'j'. The other kept keys still hold the value from the file.
        const AnsiString expected =
            i == 3 ? AnsiString(std::string(100, 'a' + 2999 % 26)) : "v" + IntToStr(i);
        ASSERT_EQ(ini.ReadString("Big", "key" + IntToStr(i), "gone"), kept ? expected : "gone");
        ASSERT_EQ(ini.ReadString("Sec" + IntToStr(i), "k", "gone"), kept ? IntToStr(i) : "gone");
    }
    TStringList keys;
    ini.ReadSection("Big", &keys);
    // 10000 of the 30000 numbers are multiples of three, and "Added" makes 10001. Survivors keep
    // their order, so Key3 directly follows Key0 and the new key comes last.
    ASSERT_EQ(keys.Count(), kKeys / 3 + 1);
    EXPECT_EQ(keys.Get(0), "Key0");
    EXPECT_EQ(keys.Get(1), "Key3");
    EXPECT_EQ(keys.Get(keys.Count() - 1), "Added");
    TStringList sections;
    ini.ReadSections(&sections);
    // Again 10001: the 10000 surviving Sec sections, with Big in front of them at index 0.
    ASSERT_EQ(sections.Count(), kKeys / 3 + 1);
    EXPECT_EQ(sections.Get(1), "Sec0");
    EXPECT_EQ(sections.Get(2), "Sec3");

    // What is written reads back the same.
    ini.UpdateFile();
    TMemIniFile again(Path());
    TStringList lines;
    TStringList linesAgain;
    // The lines in memory are compared with those of a fresh parse, so the file must carry every
    // entry and the same order.
    ini.GetStrings(&lines);
    again.GetStrings(&linesAgain);
    EXPECT_EQ(Names(linesAgain), Names(lines));
}

// Lines end at CR LF, LF or CR, in any mixture; a CR LF is one end, LF CR
// two.
TEST_F(IniFilesTest, LinesEndAtEveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> keys;
    };
    // Within a case the values count up from 1 in key order, which lets the loop below derive them
    // from the index: the third key has to read "3". A doubled line end only adds an empty line,
    // and a last line without an end still counts. In the case with line ends only there is no
    // section S, so the key list stays empty.
    const std::vector<Case> cases = {
        {"CR only", "[S]\ra=1\rb=2\r", {"a", "b"}},
        {"LF only, no end after the last", "[S]\na=1\nb=2", {"a", "b"}},
        {"CR LF", "[S]\r\na=1\r\nb=2\r\n", {"a", "b"}},
        {"LF CR is two ends", "[S]\n\ra=1\n\rb=2", {"a", "b"}},
        {"CR CR LF", "[S]\r\r\na=1\r\r\nb=2\r\r\n", {"a", "b"}},
        {"mixed", "[S]\ra=1\nb=2\r\nc=3\n\r\rd=4", {"a", "b", "c", "d"}},
        {"a CR in the last line", "[S]\na=1\nb=2\rc=3", {"a", "b", "c"}},
        {"only line ends", "\r\n\r\r\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.text);
        TMemIniFile ini(Path());
        TStringList keys;
        ini.ReadSection("S", &keys);
        EXPECT_EQ(Names(keys), c.keys);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(ini.ReadString("S", c.keys[i], ""), std::to_string(i + 1));
        }
    }
}

// The hash of a name is the same whatever the case of its ASCII letters and
// however it is handed over in pieces, and tells apart the bytes that a
// careless case folding would merge.
TEST(CaselessHash, PiecesAndCasesGiveOneHash) {
    // The lengths lie on and beside 4, 8 and 16 bytes. One name holds the direct neighbours of the
    // letters, such as '@' before 'A' and '[' after 'Z', together with bytes above 0x7F, all of
    // which folding must leave alone.
    const std::vector<std::pair<const char*, std::string>> names = {
        {"empty", ""},
        {"one byte", "Q"},
        {"three bytes", "aBc"},
        {"four bytes", "WxYz"},
        {"seven bytes", "Section"},
        {"eight bytes", "ItemName"},
        {"nine bytes", "ItemLinks"},
        {"sixteen bytes", "FloatClientWidth"},
        {"seventeen bytes", "FloatClientHeight"},
        {"a long section name", "MainForm.BarManager1.SubItem_subFile.ItemLink12"},
        {"bytes around the letters", "@AZ[`az{\x7f\x80\xc1\xda\xe1\xfa\xff"},
        {"a path", "\\Software\\Quarvel\\Viewer\\Bars\\Bar0"},
    };
    // The casts matter because isupper and its relatives are undefined for negative char values.
    // In the C locale only ASCII letters change, so high bytes pass through as they are.
    auto flip = [](std::string s) {
        for (char& c : s) {
            if (std::isupper(static_cast<unsigned char>(c))) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            } else if (std::islower(static_cast<unsigned char>(c))) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        return s;
    };
    for (const auto& [label, name] : names) {
        SCOPED_TRACE(label);
        const uint64_t whole = rtlindex::CaselessHash(name);
        EXPECT_EQ(rtlindex::CaselessHash(flip(name)), whole);
        // Every cut into two pieces, and the name a byte at a time, each
        // beginning answered as its own hash.
        for (std::size_t cut = 0; cut <= name.size(); ++cut) {
            // The cut runs from 0 to the full length inclusive, so an empty first and an empty
            // second piece are both covered. Value is asked for in the middle and must not disturb
            // the pieces added after it.
            rtlindex::CaselessHasher hasher;
            hasher.Add(std::string_view(name).substr(0, cut));
            ASSERT_EQ(hasher.Value(), rtlindex::CaselessHash(name.substr(0, cut))) << cut;
            // The second piece comes in flipped case, so folding has to work across the seam. The
            // flipped string is a temporary that dies at the end of this statement, so the hasher
            // must not hold on to the view after Add returns.
            hasher.Add(std::string_view(flip(name)).substr(cut));
            ASSERT_EQ(hasher.Value(), whole) << cut;
        }
        rtlindex::CaselessHasher bytes;
        for (const char c : name) {
            // Each view covers a single loop variable that is gone in the next round, so again the
            // byte has to be taken in at once.
            bytes.Add(std::string_view(&c, 1));
        }
        EXPECT_EQ(bytes.Value(), whole);
    }
    // Bytes one case folding step apart that are not letters, or not ASCII,
    // stay apart, as CaselessEqual keeps them; so do names that differ only
    // in a trailing zero byte.
    const std::vector<std::pair<std::string, std::string>> apart = {
        {"@", "`"},
        {"[", "{"},
        {"\xc1", "\xe1"},
        {"\xda", "\xfa"},
        {"A\x80", "a\xa0"},
        {"abc", std::string("abc\0", 4)},
        {"ItemLink1", "ItemLink2"},
        {"FloatClientWidth", "FloatClientWidtH!"},
    };
    for (const auto& [a, b] : apart) {
        SCOPED_TRACE(a + " / " + b);
        // '@' is 0x40 and '`' is 0x60, the same distance of 0x20 that lies between 'A' and 'a'; a
        // folding that set this bit in every byte would call them equal. In the pair "A\x80" and
        // "a\xa0" the letters do match, and only the second byte keeps the names apart.
        EXPECT_FALSE(rtlindex::CaselessEqual(a, b));
        // Different names may share a hash in principle, so this holds for the pairs listed here
        // and is no rule for every pair that could be added.
        EXPECT_NE(rtlindex::CaselessHash(a), rtlindex::CaselessHash(b));
    }
}

// ---------------------------------------------------------------------------
// Changes against a plain model: the store finds the section of a run of
// writes without a look-up, leaves an erased section's keys filed until it
// compacts, and marks removed slots of its tables instead of refilling them.
// Each script is played on a TMemIniFile and on a list of sections, and both
// must answer every read alike and write the same file.

struct ModelIni {
    // Sections and keys are plain vectors in the order of their first write, which is also the
    // order expected in the file. Every look-up scans from the front, so there is no index that
    // could go stale.
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<Section> sections;

    static bool Same(const std::string& a, const std::string& b) {
        // The lengths have to be compared first: std::equal with three iterators walks as far as a
        // reaches and would run past the end of a shorter b.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    }
    // The pointer leads into the vector, so it is good only until a section is added or erased.
    Section* Find(const std::string& name) {
        for (Section& s : sections) {
            if (Same(s.name, name)) {
                return &s;
            }
        }
        return nullptr;
    }
    // An existing key takes the new value but keeps its place and spelling. An unknown section
    // goes to the end, so one that was erased and written again comes back last. The pointer is
    // taken after push_back, which may move all sections.
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        Section* s = Find(section);
        if (s == nullptr) {
            sections.push_back(Section{section, {}});
            s = &sections.back();
        }
        for (auto& kv : s->keys) {
            if (Same(kv.first, key)) {
                kv.second = value;
                return;
            }
        }
        s->keys.emplace_back(key, value);
    }
    void Erase(const std::string& section) {
        std::erase_if(sections, [&](const Section& s) { return Same(s.name, section); });
    }
    // Unlike Same, starts_with heeds case: a section spelled "form.bars.Bar0" does not match the
    // prefix "Form.Bars.". The empty prefix matches every section.
    void ErasePrefix(const std::string& prefix) {
        std::erase_if(sections, [&](const Section& s) { return s.name.starts_with(prefix); });
    }
    // The section stays even when its last key goes, and Text then writes the bare header.
    void Delete(const std::string& section, const std::string& key) {
        if (Section* s = Find(section)) {
            std::erase_if(s->keys, [&](const auto& kv) { return Same(kv.first, key); });
        }
    }
    std::string Text() const {
        std::string out;
        for (const Section& s : sections) {
            // Only the very first header finds the text still empty; each later one is preceded by
            // a line break, which makes the empty line between sections.
            out += (out.empty() ? "[" : "\r\n[") + s.name + "]\r\n";
            for (const auto& kv : s.keys) {
                out += kv.first + "=" + kv.second + "\r\n";
            }
        }
        return out;
    }
};

struct IniOp {
    // The kind decides which fields count. For kErasePrefix the section field holds the prefix,
    // and number is the integer for kInteger and 0 or 1 for kBool.
    enum Kind { kString, kInteger, kBool, kErase, kErasePrefix, kDelete } kind;
    std::string section;
    std::string key;
    std::string value;
    int number = 0;
};

// Makes the same change on both sides. The model stores text only, so integers and booleans are
// turned here into the form the ini object must write: plain decimal, and "1" or "0".
void Play(const IniOp& op, TMemIniFile& ini, ModelIni& model) {
    switch (op.kind) {
    case IniOp::kString:
        ini.WriteString(op.section, op.key, op.value);
        model.Set(op.section, op.key, op.value);
        break;
    case IniOp::kInteger:
        ini.WriteInteger(op.section, op.key, op.number);
        model.Set(op.section, op.key, std::to_string(op.number));
        break;
    case IniOp::kBool:
        ini.WriteBool(op.section, op.key, op.number != 0);
        model.Set(op.section, op.key, op.number != 0 ? "1" : "0");
        break;
    case IniOp::kErase:
        ini.EraseSection(op.section);
        model.Erase(op.section);
        break;
    case IniOp::kErasePrefix:
        ini.EraseSectionsStartingWith(op.section);
        model.ErasePrefix(op.section);
        break;
    case IniOp::kDelete:
        ini.DeleteKey(op.section, op.key);
        model.Delete(op.section, op.key);
        break;
    }
}

IniOp Str(std::string section, std::string key, std::string value) {
    return {IniOp::kString, std::move(section), std::move(key), std::move(value)};
}
IniOp Int(std::string section, std::string key, int number) {
    // The empty braces stand for the value field, so that the number lands in the member after it.
    return {IniOp::kInteger, std::move(section), std::move(key), {}, number};
}
IniOp Bool(std::string section, std::string key, bool on) {
    return {IniOp::kBool, std::move(section), std::move(key), {}, on ? 1 : 0};
}
IniOp Erase(std::string section) {
    return {IniOp::kErase, std::move(section), {}, {}};
}
IniOp ErasePrefix(std::string prefix) {
    return {IniOp::kErasePrefix, std::move(prefix), {}, {}};
}
IniOp Delete(std::string section, std::string key) {
    return {IniOp::kDelete, std::move(section), std::move(key), {}};
}

// The layout a toolbar manager saves: its old sections erased (one by one,
// or by their prefix), then runs of values per section.
std::vector<IniOp> LayoutSave(int bars, int links, int round, bool byPrefix) {
    std::vector<IniOp> ops;
    if (byPrefix) {
        ops.push_back(ErasePrefix("Form.Bars."));
    }
    // Erasing one by one reaches two bars and two links past what is written afterwards: for 4
    // bars and 6 links it tries Bar0 to Bar5, each with ItemLink0 to ItemLink7. When the prefix
    // has done the work the bound is 0 and the loop does not run.
    for (int b = 0; b < (byPrefix ? 0 : bars + 2); ++b) {
        ops.push_back(Erase("Form.Bars.Bar" + std::to_string(b)));
        for (int l = 0; l < links + 2; ++l) {
            ops.push_back(
                Erase("Form.Bars.Bar" + std::to_string(b) + ".ItemLink" + std::to_string(l)));
        }
    }
    ops.push_back(Int("Form.Bars.Main", "BarCount", bars));
    for (int b = 0; b < bars; ++b) {
        const std::string bar = "Form.Bars.Bar" + std::to_string(b);
        ops.push_back(Str(bar, "Caption", "Bar " + std::to_string(b)));
        // From the second round on this yields negative rows too, and differs between rounds, so a
        // value left over from the save before would be noticed.
        ops.push_back(Int(bar, "Row", b - round));
        ops.push_back(Bool(bar, "Visible", (b + round) % 2 == 0));
        for (int l = 0; l < links; ++l) {
            const std::string link = bar + ".ItemLink" + std::to_string(l);
            ops.push_back(Str(link, "ItemName", "Button" + std::to_string(l)));
            // Starting at the smallest int covers the longest decimal text an int can have; the
            // sum cannot overflow, since link and round are never negative.
            ops.push_back(Int(link, "UserWidth", INT32_MIN + l * round));
            ops.push_back(Bool(link, "BeginGroup", l == round));
        }
    }
    return ops;
}

std::vector<IniOp> Concat(std::vector<std::vector<IniOp>> parts) {
    std::vector<IniOp> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct ScriptCase {
    const char* name;
    // Content of the file before the first change; the ops then run in order on what was parsed
    // from it.
    std::string before;
    std::vector<IniOp> ops;
};

std::vector<ScriptCase> Scripts() {
    std::vector<ScriptCase> cases;
    // "RUN" and "run" must reach the section first written as "Run", and "A" the key "a". The
    // outcome is [Run] with a=again, b=2, c=1, d=-4 and e=5, followed by [Other] with a=x.
    cases.push_back({"a run of values, then the same section in another case",
                     "",
                     {Str("Run", "a", "1"), Int("Run", "b", 2), Bool("Run", "c", true),
                      Str("RUN", "A", "again"), Int("run", "d", -4), Str("Other", "a", "x"),
                      Str("Run", "e", "5")}});
    // After Erase("run") the next write must start a new section, not go into the one written
    // last. Deleting "C" then leaves Run empty but present, and d=4 is all the file holds in the
    // end.
    cases.push_back({"the section written last erased, then written again",
                     "[Run]\r\nold=1\r\n[Keep]\r\nk=v\r\n",
                     {Str("Run", "a", "1"), Erase("run"), Str("Run", "b", "2"), Erase("Keep"),
                      Erase("Run"), Int("Run", "c", 3), Delete("Run", "C"), Str("Run", "d", "4")}});
    // A key added back goes to the end of its section, so the file lists c=3, b=new, a=back.
    // Deleting from the section Missing must not bring it into being.
    cases.push_back({"keys deleted and added back in their section",
                     "[S]\r\na=1\r\nb=2\r\nc=3\r\n",
                     {Delete("S", "b"), Delete("s", "A"), Str("S", "b", "new"),
                      Delete("S", "missing"), Delete("Missing", "a"), Str("S", "a", "back")}});
    // Nothing survives the empty prefix, so the sections return in the order and spelling of the
    // later writes: New, settings, Other. The z=3 written before it is gone as well.
    cases.push_back({"every section erased by the empty prefix, then written again",
                     "[Settings]\r\nx=1\r\n[Other]\r\ny=2\r\n",
                     {Str("Other", "z", "3"), ErasePrefix(""), Str("New", "a", "1"),
                      Str("settings", "x", "2"), Str("Other", "y", "4")}});
    {
        // One section erased and written again far more often than the store
        // keeps dead entries before it compacts.
        std::vector<IniOp> ops = {Str("Keep", "k", "v")};
        // Every round leaves one dead section with two dead keys behind. At the end Keep comes
        // first, followed by Recent with f5999 and g5999.
        for (int i = 0; i < 6000; ++i) {
            ops.push_back(Erase("Recent"));
            ops.push_back(Str("Recent", "File0", "f" + std::to_string(i)));
            ops.push_back(Str("Recent", "File1", "g" + std::to_string(i)));
        }
        cases.push_back({"one section erased and rewritten 6000 times", "", std::move(ops)});
    }
    {
        std::string before;
        for (int i = 0; i < 3000; ++i) {
            before += "[Sec" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\nj=x\n";
        }
        std::vector<IniOp> ops;
        for (int i = 0; i < 3000; i += 2) {
            ops.push_back(Erase("SEC" + std::to_string(i)));
        }
        // Multiples of six were just erased, so writing k brings them back at the end, spelled
        // "sec", and there is no j to delete. Odd multiples of three still stand: their k changes
        // in place and their j goes. With the 1500 sections never erased and the 500 brought back,
        // 2000 remain.
        for (int i = 0; i < 3000; i += 3) {
            ops.push_back(Int("sec" + std::to_string(i), "k", -i));
            ops.push_back(Delete("Sec" + std::to_string(i), "j"));
        }
        cases.push_back(
            {"half of 3000 sections erased, a third written again", before, std::move(ops)});
    }
    // The first save erases by single names, which match in any case and so remove
    // "form.bars.Bar0". ItemLink9 lies beyond the links it tries and goes only with the prefix of
    // the second save. [Form.Bars] stays throughout, because the prefix ends in a dot.
    cases.push_back(
        {"a layout saved over the one before, three times",
         "[Settings]\r\nx=1\r\n[form.bars.Bar0]\r\nOther=case\r\n[Form.Bars]\r\nno=dot\r\n"
         "[Form.Bars.Bar1.ItemLink9]\r\nstale=1\r\n[After]\r\ny=2\r\n",
         Concat({LayoutSave(4, 6, 0, false),
                 LayoutSave(3, 7, 1, true),
                 LayoutSave(5, 2, 2, true),
                 {ErasePrefix("Nothing.")}})});
    {
        // Pseudo-random writes, erasures and deletions over a few names.
        std::vector<IniOp> ops;
        // The fixed start value makes the sequence the same on every run, so an op number in a
        // failure message can be found again.
        uint32_t state = 12345;
        auto next = [&](uint32_t bound) {
            // Unsigned arithmetic wraps by definition, which this generator relies on. Its lowest
            // bits repeat after very few steps, so the next line shifts them away before taking
            // the remainder.
            state = state * 1103515245u + 12345u;
            return (state >> 8) % bound;
        };
        // Ignoring case, these spellings name four sections, and the five below name four keys, so
        // the same entry is often reached under another spelling.
        const char* const sections[] = {"Alpha", "alpha", "Beta", "BETA.x", "Gamma", "gamma"};
        const char* const keys[] = {"k", "K", "key", "Key2", "other"};
        for (int i = 0; i < 20000; ++i) {
            const std::string section = sections[next(6)];
            const std::string key = keys[next(5)];
            // Of ten outcomes one erases, one deletes and one writes an integer; the other seven
            // write a string. The op number serves as its value, so each such write is distinct.
            switch (next(10)) {
            case 0:
                ops.push_back(Erase(section));
                break;
            case 1:
                ops.push_back(Delete(section, key));
                break;
            case 2:
                // The cast comes before the subtraction, which in unsigned arithmetic would wrap;
                // the result runs from -1000 to 999.
                ops.push_back(Int(section, key, static_cast<int>(next(2000)) - 1000));
                break;
            default:
                ops.push_back(Str(section, key, std::to_string(i)));
                break;
            }
        }
        cases.push_back({"20000 random changes over six sections", "", std::move(ops)});
    }
    return cases;
}

TEST_F(IniFilesTest, ChangesAnswerAndWriteAsAPlainModel) {
    for (const ScriptCase& c : Scripts()) {
        SCOPED_TRACE(c.name);
        WriteFile(c.before);
        TMemIniFile ini(Path());
        ModelIni model;
        {
            // The model is filled through a second object, so that ini itself gets its first
            // change with no read before it. Sections enter the model only through their keys: a
            // bare header in a script's starting text would be missing from it and upset the count
            // of sections below.
            TMemIniFile read(Path());
            TStringList names;
            read.ReadSections(&names);
            for (int i = 0; i < names.Count(); ++i) {
                TStringList keys;
                read.ReadSection(names.Get(i), &keys);
                for (int k = 0; k < keys.Count(); ++k) {
                    model.Set(names.Get(i).std_str(), keys.Get(k).std_str(),
                              read.ReadString(names.Get(i), keys.Get(k), "").std_str());
                }
            }
        }
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            Play(c.ops[i], ini, model);
            // Reads between the writes, of the section just changed.
            if (i % 7 == 0) {
                // Reading after every seventh op only leaves runs of writes unbroken in between,
                // so both paths are covered: a write straight after a write, and one after a read.
                const IniOp& op = c.ops[i];
                ModelIni::Section* s = model.Find(op.section);
                // The model keeps a section that has lost its keys, whereas SectionExists denies
                // it, hence the second condition.
                ASSERT_EQ(ini.SectionExists(op.section), s != nullptr && !s->keys.empty())
                    << "after op " << i;
                if (s != nullptr) {
                    for (const auto& kv : s->keys) {
                        ASSERT_EQ(ini.ReadString(op.section, kv.first, "absent"), kv.second)
                            << "after op " << i;
                    }
                }
            }
        }
        TStringList names;
        ini.ReadSections(&names);
        // Sections without keys count here on both sides. This has to be an ASSERT, because the
        // loop below uses one index for both lists.
        ASSERT_EQ(names.Count(), static_cast<int>(model.sections.size()));
        for (std::size_t i = 0; i < model.sections.size(); ++i) {
            const ModelIni::Section& s = model.sections[i];
            EXPECT_EQ(names.Get(static_cast<int>(i)).std_str(), s.name);
            TStringList keys;
            ini.ReadSection(s.name, &keys);
            ASSERT_EQ(keys.Count(), static_cast<int>(s.keys.size())) << s.name;
            for (std::size_t k = 0; k < s.keys.size(); ++k) {
                EXPECT_EQ(keys.Get(static_cast<int>(k)).std_str(), s.keys[k].first);
                EXPECT_EQ(ini.ReadString(s.name, s.keys[k].first, "absent"), s.keys[k].second);
            }
        }
        // The file, and the lines GetStrings gives, are the model's.
        ini.UpdateFile();
        // Compares the bytes, so order, spelling, the empty lines between sections and the CR LF
        // ends all have to agree.
        EXPECT_EQ(ReadFile(), model.Text());
        TStringList lines;
        ini.GetStrings(&lines);
        std::string joined;
        for (int i = 0; i < lines.Count(); ++i) {
            // GetStrings gives lines without their ends. With CR LF put back, the empty lines
            // between sections included, they must add up to the same text as the file.
            joined += lines.Get(i).std_str() + "\r\n";
        }
        EXPECT_EQ(joined, model.Text());
    }
}

} // namespace
