/*
 * Drives the registry classes, the text store behind them, the folder lookups and the ini
 * interface, using a store file that the fixture places in its configuration folder. A typical
 * test writes through one object, ends it or closes its key so that the changes reach the file,
 * and then checks with a second object or with the raw text. That order matters: a change stays in
 * memory until a close, the end of an update or the end of the object. The tests also damage the
 * file, limit its size or share it between objects and processes, to show that the old content and
 * other writers' keys survive. The folder tests change environment variables, which their fixture
 * puts back.
 */
#include "platform/rtl/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Locations.h"
#include "platform/rtl/RegistryStore.h"

#include "FileSizeLimit.h"
#include "tests/support/CommonTest.h"
#include "tests/support/ConfigFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The test framework builds a new fixture for each test, so config_ is set up before the test body
// runs and no store file carries over from one test to the next.
class RegistryTest : public ::testing::Test {
protected:
    // The objects under test are never given this path. They find the file themselves, so the name
    // here has to match the one they use inside the configuration folder.
    std::string StoreFile() const { return config_.File("registry"); }
    std::string StoreText() const { return qvtest::ReadFile(StoreFile()); }

    // Returns the names in the order GetKeyNames gives them, without sorting, so comparisons
    // against the result also check the order of the keys.
    static std::vector<std::string> KeyNames(TRegistry& reg) {
        TStringList list;
        reg.GetKeyNames(&list);
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i)
            names.push_back(list.Get(i).std_str());
        // std_str() is used on the way here because a key name may hold bytes such as 0x01 or
        // 0xB0, which have to come through unchanged.
        return names;
    }

    qvtest::ConfigFolder config_;
};

using Registry = RegistryTest;

TEST_F(Registry, Types) {
    {
        // This object is confined to a block, so everything checked after it comes from a second
        // object that had to read the file.
        TRegistry reg;
        // With false a missing key is refused and not created. The next line passes true for the
        // same path and gets it.
        EXPECT_FALSE(reg.OpenKey("Software\\Quarvel\\DSADialogs\\PROFOUTSIZE", false));
        ASSERT_TRUE(reg.OpenKey("Software\\Quarvel\\DSADialogs\\PROFOUTSIZE", true));
        EXPECT_EQ(reg.GetCurrentPath(), "Software\\Quarvel\\DSADialogs\\PROFOUTSIZE");
        reg.WriteBool("DontShow", true);
        reg.WriteInteger("Row", -7);
        reg.WriteString("Caption", "Bar \xB0 1");
        // The bytes include a zero and a line feed, which would cut the value short or break its
        // line if the store treated it as plain text.
        const unsigned char glyph[] = {'B', 'M', 0, 0xFF, '\n'};
        reg.WriteBinaryData("UserGlyph", glyph, sizeof glyph);
        // Nothing reaches the file before the key is closed.
        EXPECT_FALSE(qvtest::PathExists(StoreFile()));
        reg.CloseKey();
        EXPECT_TRUE(qvtest::PathExists(StoreFile()));
    }

    TRegistry reg;
    // The path is spelled in another case and with a leading backslash, yet has to find the key
    // made above: lookups ignore case, and a path from the root may be written either way while no
    // key is open.
    ASSERT_TRUE(reg.OpenKey("\\software\\QUARVEL\\dsadialogs\\profoutsize", false));
    EXPECT_TRUE(reg.ReadBool("dontshow"));
    EXPECT_EQ(reg.ReadInteger("ROW"), -7);
    EXPECT_EQ(reg.ReadString("caption"), "Bar \xB0 1");
    unsigned char read[8] = {};
    EXPECT_EQ(reg.ReadBinaryData("UserGlyph", read, sizeof read), 5);
    // The length 5 is given explicitly because the literal holds a zero byte, at which a string
    // built from the pointer alone would stop after "BM".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 5), std::string("BM\0\xFF\n", 5));

    EXPECT_EQ(reg.GetDataSize("Row"), 4);
    // A string's size counts one byte beyond its text: "Bar \xB0 1" has 7 characters and reports
    // 8. Binary data has no such extra, so the 5 glyph bytes report 5.
    EXPECT_EQ(reg.GetDataSize("Caption"), 7 + 1);
    EXPECT_EQ(reg.GetDataSize("UserGlyph"), 5);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
    EXPECT_TRUE(reg.ValueExists("CAPTION"));
    EXPECT_FALSE(reg.ValueExists("Missing"));

    // Typed reads of a missing value or of another type raise; a missing
    // string reads as empty.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadBool("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData("Missing", read, sizeof read), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Caption"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Row"), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData("Caption", read, sizeof read), ERegistryException);
    // A buffer of 4 bytes cannot hold the 5 stored ones. The read raises and does not hand back a
    // shortened value, so callers should ask GetDataSize first.
    EXPECT_THROW(reg.ReadBinaryData("UserGlyph", read, 4), ERegistryException);

    // Writing a name again replaces the value and its type.
    reg.WriteString("Row", "three");
    EXPECT_EQ(reg.ReadString("row"), "three");
    // The size follows the new type: 5 letters and the extra byte make 6, where the integer
    // reported 4.
    EXPECT_EQ(reg.GetDataSize("Row"), 6);
}

// Values can be listed, typed and deleted, and a deletion reaches the file.
TEST_F(Registry, ValueNamesTypesAndDeletion) {
    {
        // No CloseKey is called in this block. The end of the object has to write the pending
        // values and the deletion.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\App\\Cols", true));
        reg.WriteInteger("Width", 80);
        reg.WriteString("Name", "a");
        const char bytes[] = {1, 2};
        reg.WriteBinaryData("Glyph", bytes, 2);
        EXPECT_EQ(reg.GetDataType("width"), rdInteger);
        EXPECT_EQ(reg.GetDataType("NAME"), rdString);
        EXPECT_EQ(reg.GetDataType("Glyph"), rdBinary);
        EXPECT_EQ(reg.GetDataType("Missing"), rdUnknown);
        EXPECT_TRUE(reg.DeleteValue("NAME"));
        // The first deletion already removed the value under its other spelling, so this one finds
        // nothing and reports false without raising.
        EXPECT_FALSE(reg.DeleteValue("Name"));
        EXPECT_FALSE(reg.ValueExists("Name"));
        TStringList names;
        reg.GetValueNames(&names);
        // The names keep the order in which they were written, and the deleted one leaves no gap
        // between its neighbours.
        EXPECT_EQ(names.GetText(), "Width\r\nGlyph\r\n");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\App\\Cols", false));
    EXPECT_FALSE(reg.ValueExists("Name"));
    EXPECT_EQ(reg.ReadInteger("Width"), 80);
    // The raw text is searched as well, since a deleted value could be hidden from readers and
    // still be left in the file.
    EXPECT_EQ(StoreText().find("Name"), std::string::npos);
}

TEST_F(Registry, KeysOpenCreateListAndDelete) {
    TRegistry reg;
    // The root exists even though no store file has been written yet.
    EXPECT_TRUE(reg.KeyExists("\\"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quarvel\\Bars\\", true));
    // A relative path starts at the open key; a leading "\" at the root.
    ASSERT_TRUE(reg.OpenKey("Bar0\\ItemLink0", true));
    // The current path has neither the leading nor the trailing backslash that was passed in, and
    // the relative part is joined on with a single separator.
    EXPECT_EQ(reg.GetCurrentPath(), "Software\\Quarvel\\Bars\\Bar0\\ItemLink0");
    reg.WriteString("ItemName", "FileOpen");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quarvel\\Bars\\Bar1", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quarvel\\Bars\\SubItem_File", true));
    // The parent has to be opened again before listing, because GetKeyNames reports the keys
    // directly below the open key. ItemLink0, one level further down, is therefore not in the
    // list.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quarvel\\Bars", false));
    EXPECT_EQ(KeyNames(reg), (std::vector<std::string>{"Bar0", "Bar1", "SubItem_File"}));
    EXPECT_TRUE(reg.KeyExists("BAR0\\itemlink0"));
    EXPECT_TRUE(reg.KeyExists("\\Software"));
    EXPECT_FALSE(reg.KeyExists("Bar2"));

    // Deleting takes the keys below along.
    EXPECT_TRUE(reg.DeleteKey("bar0"));
    EXPECT_FALSE(reg.DeleteKey("Bar0"));
    EXPECT_FALSE(reg.KeyExists("Bar0\\ItemLink0"));
    EXPECT_EQ(KeyNames(reg), (std::vector<std::string>{"Bar1", "SubItem_File"}));
    reg.CloseKey();

    // This object is made after the close above, so it shows what the file holds and not what the
    // first object has in memory.
    TRegistry fresh;
    EXPECT_FALSE(fresh.KeyExists("\\Software\\Quarvel\\Bars\\Bar0"));
    EXPECT_TRUE(fresh.KeyExists("\\Software\\Quarvel\\Bars\\Bar1"));
    // A key deleted while open takes no values.
    ASSERT_TRUE(fresh.OpenKey("\\Software\\Quarvel\\Bars\\Bar1", false));
    // Bar1 is the open key here, and it is deleted through its parent, so the write that follows
    // has no key left to go to.
    EXPECT_TRUE(fresh.DeleteKey("\\Software\\Quarvel\\Bars"));
    EXPECT_THROW(fresh.WriteInteger("Row", 1), ERegistryException);

    // Any root but the current user's holds nothing.
    TRegistry other;
    // HKEY is a pointer type, so the 32-bit number is widened to pointer size before it is turned
    // into a handle.
    other.SetRootKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)));
    EXPECT_FALSE(other.OpenKey("Software", true));
    EXPECT_FALSE(other.KeyExists("Software"));
}

TEST_F(Registry, NamesAndValuesKeepEveryByte) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    // The length of 17 takes in the literal's own closing zero: 16 written characters plus that
    // one. The name therefore holds a zero byte in the middle and another at its end, beside the
    // characters the file format uses itself.
    const std::string oddName = std::string("a=b[c]%d\r\n\0e:f\\g", 17);
    // Unlike the value name, this key name has no backslash, since in a path that would split it
    // into two keys.
    const std::string keyName = "Key [1] = %x\x01\xB0";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(AnsiString("\\Software\\") + AnsiString(keyName), true));
        reg.WriteString(AnsiString(oddName), AnsiString(everyByte));
        reg.WriteString("", "the default value");
        reg.WriteBinaryData("bytes", everyByte.data(), 256);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(KeyNames(reg), std::vector<std::string>{keyName});
    ASSERT_TRUE(reg.OpenKey(AnsiString(keyName), false));
    EXPECT_EQ(reg.ReadString(AnsiString(oddName)).std_str(), everyByte);
    EXPECT_EQ(reg.ReadString(""), "the default value");
    std::string bytes(256, '\0');
    EXPECT_EQ(reg.ReadBinaryData("bytes", bytes.data(), 256), 256);
    EXPECT_EQ(bytes, everyByte);
    // The file stays one line per item.
    const std::string text = StoreText();
    // Four line ends are one section line and three value lines. The line feeds inside the name
    // and the data must therefore be stored escaped, and the parent key Software gets no line of
    // its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

// Two programs each read the store, then each writes a key of its own: the
// second write must not bring back the file as the second program read it.
TEST_F(Registry, TwoInstancesLoseNoKeys) {
    {
        TRegistry seed;
        ASSERT_TRUE(seed.OpenKey("\\Software\\Shared", true));
        seed.WriteInteger("Count", 1);
    }
    // Both objects open the shared key before either writes, so each starts from a view that lacks
    // the other's value.
    TRegistry first;
    TRegistry second;
    ASSERT_TRUE(first.OpenKey("\\Software\\Shared", false));
    ASSERT_TRUE(second.OpenKey("\\Software\\Shared", false));
    first.WriteInteger("FromFirst", 1);
    second.WriteInteger("FromSecond", 2);
    ASSERT_TRUE(first.OpenKey("\\Software\\First", true));
    ASSERT_TRUE(second.OpenKey("\\Software\\Second", true));
    first.CloseKey();
    second.CloseKey();
    // Each sees the other's work once it wrote its own.
    EXPECT_TRUE(first.KeyExists("\\Software\\Second"));

    TRegistry check;
    EXPECT_TRUE(check.KeyExists("\\Software\\First"));
    EXPECT_TRUE(check.KeyExists("\\Software\\Second"));
    ASSERT_TRUE(check.OpenKey("\\Software\\Shared", false));
    // Both objects changed the same key, so the merge has to work value by value. Replacing the
    // whole key with the second writer's view would lose FromFirst.
    EXPECT_EQ(check.ReadInteger("Count"), 1);
    EXPECT_EQ(check.ReadInteger("FromFirst"), 1);
    EXPECT_EQ(check.ReadInteger("FromSecond"), 2);
}

// Programs writing at the same moment take turns under the lock, so none
// writes back a file that misses another's keys.
TEST_F(Registry, ProgramsWritingAtOnceLoseNoKeys) {
    constexpr int kPrograms = 4;
    constexpr int kKeys = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        // The child inherits a copy of the fixture and so works on the same store file as its
        // siblings, but as a separate process. This tests the lock between processes and not just
        // between objects.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int k = 0; k < kKeys; ++k) {
                try {
                    TRegistry reg;
                    if (!reg.OpenKey(AnsiString::Format("\\Software\\P%d\\K%d", p, k), true))
                        ++failures;
                    // The number is different for every pair because k stays below 100: program 3
                    // with key 7 writes 307. A value that landed in the wrong key would show up
                    // below.
                    reg.WriteInteger("Value", p * 100 + k);
                    reg.CloseKey();
                } catch (const Exception&) {
                    ++failures;
                }
            }
            // _exit ends the child without running destructors or returning into the test
            // framework. A plain return would tear down the copied fixture and go on to run the
            // remaining tests a second time.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A failure counted in the child's memory is not seen by the parent, so the exit status
        // carries it. WIFEXITED also rules out a child that a signal ended.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry check;
    for (int p = 0; p < kPrograms; ++p) {
        for (int k = 0; k < kKeys; ++k) {
            ASSERT_TRUE(check.OpenKey(AnsiString::Format("\\Software\\P%d\\K%d", p, k), false))
                << p << " " << k;
            EXPECT_EQ(check.ReadInteger("Value"), p * 100 + k);
        }
    }
}

TEST_F(Registry, LinesItCannotReadStayWhereTheyAre) {
    // One line is above the first section, and the others are broken in different ways: too few
    // digits, an unknown type, a bad escape, no colon, a name already taken and a section that
    // cannot be decoded.
    ASSERT_TRUE(qvtest::WriteFile(StoreFile(), "; written by hand\r\n"
                                               "[Software\\App]\r\n"
                                               "dword:Good=0000002a\r\n"
                                               "dword:Short=2a\r\n"
                                               "qword:Wide=0000000000000001\r\n"
                                               "sz:Bad%zz=x\r\n"
                                               "no colon here\r\n"
                                               "sz:Good=second of the name\r\n"
                                               "[Software\\App\\%]\r\n"
                                               "sz:Name=value\r\n"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\App", false));
        // The digits are hexadecimal, so 0000002a is 42. The later string of the same name does
        // not replace it: the first line with a name wins.
        EXPECT_EQ(reg.ReadInteger("Good"), 42);
        EXPECT_FALSE(reg.ValueExists("Short"));
        EXPECT_THROW(reg.ReadInteger("Short"), ERegistryException);
        EXPECT_FALSE(reg.ValueExists("Wide"));
        // This change makes the whole file be written again when the object goes. In the result
        // the line ends become plain line feeds, a blank line sets off the first section, and the
        // new value is placed last in its key.
        reg.WriteInteger("Added", 7);
    }
    // The lines it could not read come back unchanged and in their place;
    // the broken section line is kept among the lines of the key above it.
    EXPECT_EQ(StoreText(), "; written by hand\n"
                           "\n"
                           "[Software\\App]\n"
                           "dword:Good=0000002a\n"
                           "dword:Short=2a\n"
                           "qword:Wide=0000000000000001\n"
                           "sz:Bad%zz=x\n"
                           "no colon here\n"
                           "sz:Good=second of the name\n"
                           "[Software\\App\\%]\n"
                           "sz:Name=value\n"
                           "dword:Added=00000007\n");
}

// Unreadable lines are kept in runs: a run goes on only while nothing else
// came in between, in this key or another, and the lines of a key named twice
// join the first section of that name.
TEST_F(Registry, RunsOfUnreadableLinesKeepTheirPlaces) {
    // [a] and [A] are the same key, as are the two [B]. So x3 has to follow x2 although y1 stood
    // between them, while x4 stays behind the value v. The last line has no line end and must
    // still be kept.
    ASSERT_TRUE(qvtest::WriteFile(StoreFile(), "[A]\n"
                                               "x1\n"
                                               "x2\r\n"
                                               "\n"
                                               "[B]\n"
                                               "y1\n"
                                               "[a]\n"
                                               "x3\n"
                                               "sz:v=1\n"
                                               "x4\n"
                                               "sz:V=second of the name\n"
                                               "[B]\n"
                                               "y2"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\a", false));
        // The first value named v wins over the later V, and it is found under either spelling.
        EXPECT_EQ(reg.ReadString("V"), "1");
        ASSERT_TRUE(reg.OpenKey("\\B", false));
        reg.WriteInteger("n", 1);
    }
    EXPECT_EQ(StoreText(), "[A]\n"
                           "x1\n"
                           "x2\n"
                           "x3\n"
                           "sz:v=1\n"
                           "x4\n"
                           "sz:V=second of the name\n"
                           "\n"
                           "[B]\n"
                           "y1\n"
                           "y2\n"
                           "dword:n=00000001\n");
}

// A key implies the keys above it, under any spelling, until the last key
// below them goes; a path deeper than the platform allows is a line the
// reader cannot read.
TEST_F(Registry, DeepKeysImplyTheKeysAboveThem) {
    // "Deep" and 512 parts named "d" make a path of 513 keys.
    std::string tooDeep = "[Deep";
    for (int i = 0; i < 512; ++i)
        tooDeep += "\\d";
    tooDeep += "]";
    ASSERT_TRUE(qvtest::WriteFile(StoreFile(), "[Soft\\App\\Bars\\Bar0]\n"
                                               "[Soft\\App\\Bars\\Bar1\\Link0]\n"
                                               "[Soft\\Other]\n" +
                                                   tooDeep + "\n"));
    TRegistry reg;
    struct Case {
        const char* name;
        const char* path;
        bool exists;
    };
    const Case cases[] = {
        {"a key of its own", "\\Soft\\App\\Bars\\Bar0", true},
        {"implied one level up", "\\soft\\app\\BARS", true},
        {"implied at the top", "\\SOFT", true},
        {"implied through a deeper key", "\\Soft\\App\\Bars\\Bar1", true},
        {"below a key", "\\Soft\\App\\Bars\\Bar0\\X", false},
        {"a beginning that stops inside a name", "\\Soft\\Ap", false},
        {"doubled separators read as one", "\\Soft\\\\App\\", true},
        {"a sibling name", "\\Soft\\Bars", false},
        {"the part of a path too deep to read", "\\Deep", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.KeyExists(c.path), c.exists);
    }
    // Bar1 has no section line of its own and exists only through Link0. Deleting it takes Link0
    // along, and Bars stays because Bar0 is still below it.
    EXPECT_TRUE(reg.DeleteKey("\\soft\\app\\bars\\bar1"));
    EXPECT_TRUE(reg.KeyExists("\\Soft\\App\\Bars"));
    EXPECT_TRUE(reg.DeleteKey("\\Soft\\App\\Bars\\Bar0"));
    // With Bar0 gone nothing is left below Bars or App, so both vanish without being deleted by
    // name. Soft stays because of Soft\Other.
    EXPECT_FALSE(reg.KeyExists("\\Soft\\App"));
    EXPECT_TRUE(reg.KeyExists("\\Soft"));
    reg.CloseKey();
    // The line that is too deep stays directly under [Soft\Other], with no blank line between
    // them, because it was kept as an unreadable line of that key and not as a section.
    EXPECT_EQ(StoreText(), "[Soft\\Other]\n" + tooDeep + "\n");
}

// Enough keys and values that every lookup table grows many times over, one
// value rewritten until its old data outweighs the rest, and a branch
// deleted: every value left reads back and the text reads back the same.
TEST_F(Registry, LargeStoresKeepEveryValue) {
    using registrystore::Store;
    using registrystore::Value;
    using registrystore::ValueType;
    constexpr int kKeys = 20000;
    std::string text;
    for (int i = 0; i < kKeys; ++i) {
        const std::string n = std::to_string(i);
        text += "[Root\\Group" + std::to_string(i % 7) + "\\Key" + n + "]\n";
        // The number is padded to the eight digits a dword line needs: key 42 gives 00000042.
        // These are read as hexadecimal, so the stored value is 66, and the loop below checks just
        // that N is there. The min keeps the unsigned subtraction from wrapping.
        text += "sz:Name=" + n +
                "\ndword:N=" + std::string(8 - std::min<std::size_t>(8, n.size()), '0') + n +
                "\nnot a value " + n + "\n";
    }
    Store store = Store::Parse(text);
    // Key 3 lies in Group3, since 3 % 7 is 3. Rewriting 100 bytes 3000 times passes 300000 bytes
    // through this one value, and every rewrite has to find it under a different spelling.
    for (int i = 0; i < 3000; ++i)
        store.SetValue("root\\group3\\KEY3",
                       Value{"name", ValueType::Binary, std::string(100, static_cast<char>(i))});
    EXPECT_TRUE(store.DeleteKey("Root\\Group5"));
    for (int i = 0; i < kKeys; ++i) {
        SCOPED_TRACE(i);
        const std::string path =
            "Root\\GROUP" + std::to_string(i % 7) + "\\key" + std::to_string(i);
        const auto name = store.FindValue(path, "NAME");
        // Group5 was deleted above, so keys such as 5, 12 and 19 must be gone, both as values and
        // as keys.
        if (i % 7 == 5) {
            ASSERT_FALSE(name.has_value());
            ASSERT_FALSE(store.KeyExists(path));
            continue;
        }
        ASSERT_TRUE(name.has_value());
        // This holds for key 3 too: its value was rewritten as "name" but keeps the spelling it
        // was first stored with.
        EXPECT_EQ(name->name, "Name");
        if (i == 3) {
            EXPECT_EQ(name->type, ValueType::Binary);
            // The last round had i = 2999, which narrowed to a char is the byte 183 (2999 - 11 *
            // 256).
            EXPECT_EQ(name->data, std::string(100, static_cast<char>(2999)));
        } else {
            EXPECT_EQ(name->data, std::to_string(i));
        }
        ASSERT_TRUE(store.FindValue(path, "n").has_value());
    }
    EXPECT_EQ(store.SubKeyNames("root"), (std::vector<std::string>{"Group0", "Group1", "Group2",
                                                                   "Group3", "Group4", "Group6"}));
    // 20000 is 7 * 2857 + 1. The one key left over goes to Group0, so Group1 has exactly 2857.
    EXPECT_EQ(store.SubKeyNames("Root\\Group1").size(), static_cast<std::size_t>(kKeys / 7));
    const std::string written = store.Serialize();
    EXPECT_EQ(Store::Parse(written).Serialize(), written);
    // Key 19999 is in Group0, since 19999 is 7 * 2857, so the deletion of Group5 must not take its
    // unreadable line away.
    EXPECT_NE(written.find("not a value 19999\n"), std::string::npos);
}

// One way to put something at the store's path that cannot be loaded. make is a plain function
// pointer, so the lambdas given for it cannot capture anything. They return void, as the ASSERT
// macros inside them require.
struct RefusedStore {
    const char* name;
    void (*make)(const std::string& path);
};

class RegistryRefusedStore : public RegistryTest,
                             public ::testing::WithParamInterface<RefusedStore> {};

TEST_P(RegistryRefusedStore, IsReadOnlyAndNeverReplaced) {
    GetParam().make(StoreFile());
    struct stat before {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &before), 0);
    {
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists("\\Software\\App"));
        EXPECT_FALSE(reg.OpenKey("\\Software\\App", true));
        // The root can still be opened for reading. This gives the write below an open key, so its
        // exception comes from the store being read-only and not from a missing key.
        ASSERT_TRUE(reg.OpenKey("\\", false));
        EXPECT_THROW(reg.WriteString("Name", "value"), ERegistryException);
        EXPECT_EQ(reg.ReadString("Name"), "");
    }
    struct stat after {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &after), 0);
    // The same inode shows that no new file was moved into place. The size and both parts of the
    // modification time show that the old one was not written to either.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, RegistryRefusedStore,
    ::testing::Values(
        RefusedStore{"OverSixteenMiB",
                     [](const std::string& path) {
                         ASSERT_TRUE(qvtest::WriteFile(path, "[Software\\App]\nsz:Name=value\n"));
                         // The file starts with a valid key and is then extended with zero bytes
                         // to one byte over the limit. Software\App is thus refused because of the
                         // size and not because its lines are bad.
                         ASSERT_EQ(::truncate(path.c_str(), 16 * 1024 * 1024 + 1), 0);
                     }},
        RefusedStore{"NotAFile",
                     [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }}),
    [](const ::testing::TestParamInfo<RefusedStore>& info) {
        return std::string(info.param.name);
    });

TEST_F(Registry, AStoreOfExactlySixteenMiBIsRead) {
    std::string text = "[Software\\App]\nsz:Name=value\n";
    // The padding is blank lines, which add no keys or values. This puts the file exactly at the
    // limit, the largest size still accepted.
    text.resize(16 * 1024 * 1024, '\n');
    ASSERT_TRUE(qvtest::WriteFile(StoreFile(), text));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\App", false));
    EXPECT_EQ(reg.ReadString("Name"), "value");
}

TEST_F(Registry, AFailedWriteKeepsTheOldFileAndTheChanges) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\App", true));
        reg.WriteString("Name", "old");
    }
    const std::string old = StoreText();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\App", false));
    // The new value alone is 4096 bytes, far above the limit of 64 set below, so the rewritten
    // store cannot fit.
    reg.WriteString("Name", std::string(4096, 'n'));
    {
        // The limit lasts for this block. It has to be gone before the second close, which is
        // expected to succeed.
        const FileSizeLimit diskFull(64);
        EXPECT_THROW(reg.CloseKey(), ERegistryException);
    }
    EXPECT_EQ(StoreText(), old);
    // The change is still pending and goes out with the next close.
    reg.CloseKey();
    TRegistry check;
    ASSERT_TRUE(check.OpenKey("\\Software\\App", false));
    EXPECT_EQ(check.ReadString("Name").Length(), 4096);
}

// Inside an update the keys a writer closes wait in memory: the store is
// rewritten once, at the end of the outermost update, or when the registry
// object goes; a failed write at the end keeps the changes, as a close does.
TEST_F(Registry, AnUpdateWritesItsKeysAtItsEnd) {
    {
        TRegistry seed;
        ASSERT_TRUE(seed.OpenKey("\\Software\\Seed", true));
    }
    const std::string seeded = StoreText();
    TRegistry reg;
    // Updates nest. The inner pair further down must not cause a write when it ends, and just the
    // last EndUpdate, which matches this call, brings the file up to date.
    reg.BeginUpdate();
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bar0", true));
    reg.WriteInteger("Row", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bar1", true));
    reg.WriteString("Caption", "Second");
    reg.CloseKey();
    reg.BeginUpdate();
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bar2", true));
    reg.EndUpdate();
    reg.CloseKey();
    // The writer sees its own keys; the file and other readers do not yet.
    EXPECT_TRUE(reg.KeyExists("\\Software\\App\\Bar1"));
    EXPECT_EQ(StoreText(), seeded);
    {
        // A new object is used so that the answer comes from the file and not from a view loaded
        // earlier.
        TRegistry other;
        EXPECT_FALSE(other.KeyExists("\\Software\\App"));
    }
    reg.EndUpdate();
    {
        TRegistry other;
        // Bar2 was opened inside the inner update and never given a value, so this also shows that
        // an empty key is written.
        EXPECT_TRUE(other.KeyExists("\\Software\\App\\Bar2"));
        ASSERT_TRUE(other.OpenKey("\\Software\\App\\Bar0", false));
        EXPECT_EQ(other.ReadInteger("Row"), 1);
        ASSERT_TRUE(other.OpenKey("\\Software\\App\\Bar1", false));
        EXPECT_EQ(other.ReadString("Caption"), "Second");
    }

    // Gone inside an update: what it wrote is written.
    {
        TRegistry going;
        // There is no matching EndUpdate. The end of the object has to write the closed key even
        // though the update is still open.
        going.BeginUpdate();
        ASSERT_TRUE(going.OpenKey("\\Software\\Going", true));
        going.WriteInteger("Kept", 7);
        going.CloseKey();
    }
    {
        TRegistry other;
        ASSERT_TRUE(other.OpenKey("\\Software\\Going", false));
        EXPECT_EQ(other.ReadInteger("Kept"), 7);
    }

    // A failed write at the end raises and keeps the changes for the next
    // close.
    const std::string before = StoreText();
    reg.BeginUpdate();
    ASSERT_TRUE(reg.OpenKey("\\Software\\Late", true));
    reg.WriteString("Name", std::string(4096, 'n'));
    reg.CloseKey();
    {
        const FileSizeLimit diskFull(64);
        // EndUpdate raises but still ends the update. If the update stayed open, the CloseKey
        // after this block would leave the changes waiting in memory.
        EXPECT_THROW(reg.EndUpdate(), ERegistryException);
    }
    EXPECT_EQ(StoreText(), before);
    reg.CloseKey();
    TRegistry check;
    ASSERT_TRUE(check.OpenKey("\\Software\\Late", false));
    EXPECT_EQ(check.ReadString("Name").Length(), 4096);
}

TEST_F(Registry, ANewStoreIsPrivate) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software", true));
    }
    struct stat info {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &info), 0);
    // The mask drops the file type bits, so just the permissions are compared: the owner may read
    // and write, and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// ---------------------------------------------------------------------------

class LocationsTest : public ::testing::Test {
protected:
    // The value is copied into a string because a later setenv or unsetenv may invalidate the
    // pointer that getenv returned. The flag keeps a variable that was unset apart from one that
    // was empty.
    void SetUp() override {
        for (const char* name : {"QV_CONFIG_DIR", "XDG_CONFIG_HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
    }
    // The framework calls this even when an ASSERT ended the test early, so changed variables do
    // not leak into later tests.
    void TearDown() override {
        for (const auto& [name, value, set] : saved_) {
            if (set)
                setenv(name.c_str(), value.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    struct Saved {
        std::string name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
    qvtest::TempFolder folder_;
};

TEST_F(LocationsTest, FoldersEndInASlash) {
    const std::string exe = ExeDir().std_str();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    char self[4096] = {};
    // readlink adds no closing zero. One byte less than the array is offered, so the zero the
    // array was filled with ends the path.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The folder followed by the file name has to give the full path again, which also shows that
    // there is exactly one slash between them.
    EXPECT_EQ(exe + std::filesystem::path(self).filename().string(), std::string(self));

    setenv("TMPDIR", folder_.Path().c_str(), 1);
    EXPECT_EQ(TempDir().std_str(), folder_.Path() + "/");
    // A TMPDIR that names a missing folder is passed over for /tmp/ and is not created.
    setenv("TMPDIR", folder_.File("missing").c_str(), 1);
    EXPECT_EQ(TempDir(), "/tmp/");
}

TEST_F(LocationsTest, ConfigDirIsMadeForItsOwnerOnly) {
    const std::string configured = folder_.File("settings/viewer");
    // The variable is given with a trailing slash and the result must have just one. The folder
    // lies two levels down and has to be made by the call.
    setenv("QV_CONFIG_DIR", (configured + "/").c_str(), 1);
    EXPECT_EQ(ConfigDir().std_str(), configured + "/");
    struct stat info {};
    ASSERT_EQ(::stat(configured.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Without the override: the executable's folder when it can be written.
    unsetenv("QV_CONFIG_DIR");
    setenv("XDG_CONFIG_HOME", folder_.File("xdg").c_str(), 1);
    // Whether the executable's folder can be written depends on where the tests run, so the
    // expected folder is picked by the same question.
    if (::access(ExeDir().c_str(), W_OK) == 0) {
        EXPECT_EQ(ConfigDir(), ExeDir());
    } else {
        EXPECT_EQ(ConfigDir().std_str(), folder_.File("xdg/QuarvelViewer/"));
    }
}

TEST_F(LocationsTest, AnInstalledCopyInAFolderNamedBinKeepsItsSettingsInTheXdgFolder) {
    unsetenv("QV_CONFIG_DIR");
    setenv("XDG_CONFIG_HOME", folder_.File("xdg").c_str(), 1);
    const std::string xdg = folder_.File("xdg/QuarvelViewer/");
    struct Case {
        const char* name;
        std::string exeDir;
        std::string configDir;
    };
    // The folders really exist and belong to the test, so the bin cases are turned down for their
    // name and not because they cannot be written.
    for (const char* sub : {"unpacked", "local/bin", "bin.old", "usr/local/bin"})
        std::filesystem::create_directories(folder_.File(sub));
    // The usr/local/bin case has no trailing slash, so the last folder name must be recognised
    // with or without one.
    const Case cases[] = {
        {"a folder of one's own", folder_.File("unpacked/"), folder_.File("unpacked/")},
        {"~/.local/bin", folder_.File("local/bin/"), xdg},
        {"/usr/local/bin written by root", folder_.File("usr/local/bin"), xdg},
        {"only the name bin counts", folder_.File("bin.old/"), folder_.File("bin.old/")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigDirForExecutableIn(c.exeDir).std_str(), c.configDir) << c.name;
}

} // namespace

// The ini interface over the registry: the file name is the key path, the
// sections keys below it, integers dword values and strings string values.
using RegistryIniFile = RegistryTest;

TEST_F(RegistryIniFile, IntegersAndStringsAreRegistryValues) {
    const AnsiString file = "Software\\Quarvel\\Lists";
    {
        // The block ends this object, which sends its changes to the store. Both the second ini
        // object and the registry below then read them from there.
        TRegistryIniFile ini(file);
        ini.WriteInteger("Columns", "col0", 120);
        ini.WriteInteger("Columns", "col1", -2);
        // The lowest int has just the top bit set. It checks that a dword is read back as signed
        // and does not overflow on the way.
        ini.WriteInteger("Columns", "col2", static_cast<int>(0x80000000u));
        ini.WriteString("Columns", "Title", "Trace \xB0");
        ini.WriteBool("Flags", "Sorted", true);
        // This object reads its own changes before they reach the store.
        EXPECT_EQ(ini.ReadInteger("Columns", "col0", 0), 120);
    }
    // Another object, and the registry itself, see dwords and strings.
    TRegistryIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("columns", "COL0", 0), 120);
    EXPECT_EQ(ini.ReadInteger("Columns", "col1", 0), -2);
    EXPECT_EQ(ini.ReadInteger("Columns", "col2", 0), INT32_MIN);
    EXPECT_TRUE(ini.ReadBool("Flags", "Sorted", false));
    EXPECT_EQ(ini.ReadString("Columns", "Title", ""), "Trace \xB0");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Quarvel\\Lists\\Columns", false));
        EXPECT_EQ(reg.GetDataType("col0"), rdInteger);
        EXPECT_EQ(reg.ReadInteger("col0"), 120);
        EXPECT_EQ(reg.GetDataType("Title"), rdString);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Quarvel\\Lists\\Flags", false));
        // A bool has no type of its own here: true is stored as the dword 1.
        EXPECT_EQ(reg.ReadInteger("Sorted"), 1);
        // Values of the other kinds, for the reads below.
        reg.WriteString("Number", " 42 ");
        reg.WriteString("Word", "x");
        const char bytes[] = {7};
        // The ini object above has already been read from when these values are stored through
        // another object. It still has to see them in the reads below, so it must not hold on to
        // its first view.
        reg.WriteBinaryData("Blob", bytes, 1);
    }
    // 120 is written as 00000078, eight hexadecimal digits directly below the section line of its
    // key.
    EXPECT_NE(StoreText().find("[Software\\Quarvel\\Lists\\Columns]\ndword:col0=00000078\n"),
              std::string::npos);

    // Reads across the kinds: a dword reads as its decimal text, a string
    // holding a number as that number, anything else as the default.
    const struct {
        const char* name;
        const char* section;
        const char* ident;
        int integer;
        const char* text;
    } reads[] = {
        {"dword", "Columns", "col1", -2, "-2"},
        {"string number", "Flags", "Number", 42, " 42 "},
        {"string word", "Flags", "Word", 5, "x"},
        {"binary", "Flags", "Blob", 5, "def"},
        {"missing value", "Flags", "None", 5, "def"},
        {"missing section", "Nowhere", "col0", 5, "def"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        // The integer default is 5 and the text default "def", values no entry holds, so a
        // fallback cannot be mistaken for stored data. " 42 " reads as 42 with its spaces ignored,
        // while ReadString returns it with them.
        EXPECT_EQ(ini.ReadInteger(r.section, r.ident, 5), r.integer);
        EXPECT_EQ(ini.ReadString(r.section, r.ident, "def"), r.text);
    }
    // Reading creates nothing.
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("\\Software\\Quarvel\\Lists\\Nowhere"));
}

TEST_F(RegistryIniFile, SectionsListsAndErasure) {
    TRegistryIniFile ini("App\\Settings");
    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(list.Count(), 0);
    ini.WriteInteger("Widths", "col0", 60);
    ini.WriteInteger("Widths", "col1", 150);
    ini.WriteString("Window", "State", "max");
    ini.ReadSections(&list);
    EXPECT_EQ(list.GetText(), "Widths\r\nWindow\r\n");
    // The list still holds the section names from the call above. The result shows that it is
    // cleared before being filled.
    ini.ReadSection("widths", &list);
    EXPECT_EQ(list.GetText(), "col0\r\ncol1\r\n");
    EXPECT_TRUE(ini.SectionExists("Window"));
    EXPECT_TRUE(ini.ValueExists("Widths", "COL1"));

    ini.DeleteKey("Widths", "col0");
    EXPECT_FALSE(ini.ValueExists("Widths", "col0"));
    // The column was 60 before. The default of -1 shows that the deletion counts at once, before
    // anything has been sent to the store.
    EXPECT_EQ(ini.ReadInteger("Widths", "col0", -1), -1);
    ini.EraseSection("Window");
    EXPECT_FALSE(ini.SectionExists("Window"));
    // A write after the erasure makes the section again.
    ini.WriteString("Window", "State", "normal");
    EXPECT_EQ(ini.ReadString("Window", "State", ""), "normal");
    ini.EraseSection("Window");
    // The ini object is still alive when the registry is opened below, so its changes have to be
    // sent out by this call.
    ini.UpdateFile();

    // What reached the store.
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("\\App\\Settings\\Window"));
    ASSERT_TRUE(reg.OpenKey("\\App\\Settings\\Widths", false));
    EXPECT_FALSE(reg.ValueExists("col0"));
    EXPECT_EQ(reg.ReadInteger("col1"), 150);
}

TEST_F(RegistryIniFile, AReadOnlyStoreReadsDefaultsAndRefusesWrites) {
    // A folder at the store's path cannot be read or replaced as a file, which leaves the store
    // read-only and empty.
    ASSERT_EQ(::mkdir(StoreFile().c_str(), 0700), 0);
    TRegistryIniFile ini("App");
    EXPECT_EQ(ini.ReadInteger("S", "n", 9), 9);
    EXPECT_EQ(ini.ReadString("S", "t", "d"), "d");
    // The write raises at the call itself and not at a later UpdateFile, so the caller learns
    // which setting was lost.
    EXPECT_THROW(ini.WriteInteger("S", "n", 1), ERegistryException);
    EXPECT_THROW(ini.WriteString("S", "t", "x"), ERegistryException);
}
