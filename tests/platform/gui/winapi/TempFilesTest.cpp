/*
 * Checks the temporary path and file name calls against a real folder on disk. Before each test
 * the fixture creates a folder named after the process and points TMPDIR at it, so the path call
 * answers that folder and the new files land there. Afterwards it puts the variable back and
 * removes the folder with its contents.
 */
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A private temporary folder as $TMPDIR, removed afterwards.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Copied because setenv may invalidate the pointer; hadOld_ tells an unset variable from
        // an empty one.
        old_ = old != nullptr ? old : "";
        hadOld_ = old != nullptr;
        // temp_directory_path reads TMPDIR itself, so this has to come before the variable is
        // changed.
        dir_ = fs::temp_directory_path() / ("qv-tempfiles-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) {
            ::setenv("TMPDIR", old_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(TempFiles, PathIsTheLayersFolderWithItsSlash) {
    char buffer[MAX_PATH];
    const std::string expected = dir_.string() + "/";
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);

    // Too small: nothing copied, the size needed answered.
    char small[4] = "abc";
    // The size needed counts the terminating null, while the length answered on success does not.
    EXPECT_EQ(GetTempPathA(sizeof small, small), expected.size() + 1);
    EXPECT_EQ(std::string(small), "abc");
}

TEST_F(TempFiles, NewNamesAreNewEmptyFiles) {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        char name[MAX_PATH];
        // Number 0 asks the call to choose a number and create the file; only three letters of the
        // prefix are used.
        const UINT number = GetTempFileNameA(path, "xlsexport", 0, name);
        ASSERT_NE(number, 0u);
        const fs::path file(name);
        EXPECT_EQ(file.parent_path(), dir_);
        EXPECT_EQ(file.filename().string().substr(0, 3), "xls");
        EXPECT_EQ(file.extension(), ".TMP");
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u) << "every call names a file of its own";
}

TEST_F(TempFiles, GivenNumberOnlyFormsTheNameAndFaultsAnswerZero) {
    char name[MAX_PATH];
    // A nonzero number is used as given, padded to four hex digits, and no file is created.
    EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "ab", 0x1A, name), 0x1Au);
    EXPECT_EQ(std::string(name), dir_.string() + "/ab001A.TMP");
    EXPECT_FALSE(fs::exists(name));

    EXPECT_EQ(GetTempFileNameA((dir_ / "missing").c_str(), "x", 0, name), 0u);
    // A folder whose path leaves no room for the name.
    const fs::path deep = dir_ / std::string(150, 'd') / std::string(150, 'e');
    fs::create_directories(deep);
    // Two names of 150 characters already exceed MAX_PATH, so both forms must fail and leave no
    // file behind.
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "x", 1, name), 0u);
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "x", 0, name), 0u);
    EXPECT_TRUE(fs::is_empty(deep));
}

} // namespace
