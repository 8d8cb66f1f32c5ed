/*
 * Checks the helpers that split, expand and upper-case file names and the test for an existing
 * file. Splitting and upper-casing are tried on plain text, with tables or single calls. Expansion
 * and existence need a real temporary folder, with symbolic links that show whether a link is
 * followed.
 */
#include "platform/rtl/FileUtils.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(FileUtils, ExtractFileExtTakesTheLastDotOfTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"pattern.dat", ".dat"},
        {"/data/run.1/pattern.PRMX", ".PRMX"},
        {"/data/run.1/pattern", ""}, // the dot belongs to a folder
        {"pattern.", "."},           // a lone dot is an extension
        {"archive.tar.gz", ".gz"},
        {".hidden", ".hidden"},
        {"", ""},
        {"noext", ""},
        {"dir.d/", ""},
        {"a\\b.c", ".c"}, // a backslash is an ordinary byte here
        {"x.prmx.bak", ".bak"},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(ExtractFileExt(name), AnsiString(ext)) << name;
}

TEST(FileUtils, NameAndPathSplitAtTheLastSlash) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
    };
    const Case cases[] = {
        {"/data/run1.qvl", "/data/", "run1.qvl"},
        {"run1.qvl", "", "run1.qvl"},
        {"/data/sub/", "/data/sub/", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"a\\b.qvl", "", "a\\b.qvl"}, // a backslash is an ordinary byte here
        {"../x|1.dat", "../", "x|1.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), AnsiString(c.path));
        EXPECT_EQ(ExtractFileName(c.name), AnsiString(c.file));
        // The two parts must add up to the whole name, so the slash is neither lost nor counted
        // twice.
        EXPECT_EQ(ExtractFilePath(c.name) + ExtractFileName(c.name), AnsiString(c.name));
        // These names have no drive letter, so the drive part is empty.
        EXPECT_EQ(ExtractFileDrive(c.name), AnsiString());
    }
}

TEST(FileUtils, ExpandFileNameIsAbsoluteAndLexical) {
    const qvtest::TempFolder dir;
    // The system reports the current folder with its links resolved. If the temporary folder were
    // reached through a link, an unresolved base would not match the expanded names.
    const std::string base = std::filesystem::canonical(dir.Path()).string();
    std::filesystem::create_directories(base + "/real/deep");
    // Following this link would turn link/../f.dat into real/f.dat; working on the text alone
    // gives f.dat in the base folder.
    std::filesystem::create_directory_symlink(base + "/real/deep", base + "/link");
    const std::filesystem::path saved = std::filesystem::current_path();
    // Relative names are expanded against the current folder, which belongs to the whole process
    // and so is changed only for this test.
    std::filesystem::current_path(base);
    struct Case {
        const char* name;
        std::string expanded;
    };
    const std::string cwd = base;
    const Case cases[] = {
        {"link/../f.dat", base + "/f.dat"}, // the link is not followed
        {"link/f.dat", base + "/link/f.dat"},
        {"a.dat", cwd + "/a.dat"},
        {"./a.dat", cwd + "/a.dat"},
        {"../a.dat", std::filesystem::path(base).parent_path().string() + "/a.dat"},
        {"sub/../x/./y.dat", base + "/x/y.dat"},
        {"sub//y.dat", cwd + "/sub/y.dat"},
        {"sub/", cwd + "/sub/"},
        {".", cwd},
        {"/abs/../other/./f", "/other/f"},
        {"/../../f", "/f"}, // nothing above the root
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandFileName(c.name).std_str(), c.expanded) << c.name;
    // Reached even when a row above fails, since EXPECT does not leave the test. Otherwise later
    // tests would start in this test's folder.
    std::filesystem::current_path(saved);
}

TEST(FileUtils, AnsiUpperCaseChangesAsciiLettersOnly) {
    EXPECT_EQ(AnsiUpperCase(".prmx"), AnsiString(".PRMX"));
    EXPECT_EQ(AnsiUpperCase(".Prmx1"), AnsiString(".PRMX1"));
    // Windows-1252 letters above 0x7F stay (0xE9 is e acute).
    EXPECT_EQ(AnsiUpperCase(AnsiString("\xE9t\xE9")), AnsiString("\xE9T\xE9"));
    // The length is carried with the text, so the letter after the NUL is raised as well.
    EXPECT_EQ(AnsiUpperCase(AnsiString("a\0b", 3)), AnsiString("A\0B", 3));
}

TEST(FileUtils, FileExistsOnlyForRegularFiles) {
    const qvtest::TempFolder dir;
    const std::string file = dir.File("file.dat");
    // Stops the test here if the file cannot be made, as the checks below depend on it.
    ASSERT_TRUE(qvtest::WriteFile(file, ""));
    const std::string link = dir.File("link.dat");
    std::filesystem::create_symlink(file, link);

    EXPECT_TRUE(FileExists(file.c_str()));
    // A link counts by what it leads to, here a regular file.
    EXPECT_TRUE(FileExists(link.c_str()));
    EXPECT_FALSE(FileExists(dir.Path().c_str()));
    EXPECT_FALSE(FileExists(dir.File("missing.dat").c_str()));
    EXPECT_FALSE(FileExists(""));
    // It exists, but as a device and not as a regular file.
    EXPECT_FALSE(FileExists("/dev/null"));
    // A name with a NUL inside would name the file before the NUL.
    EXPECT_FALSE(FileExists(AnsiString(file) + AnsiString("\0x", 2)));
}

} // namespace
