// Files as people make them open in the grid whatever they spend per byte of
// their file, as long as they fit the load's ceiling; files that amplify keep
// their bounds, and a file past the ceiling is refused with the grid as it
// was. Each row makes its file, sets the ceiling, reads the file through the
// grid's public load and checks what the grid then holds.

#include "ZuroRovaTestSupport.h"
#include "tests/support/CommonTest.h"
#include "tests/support/DataScripts.h"
#include "tests/support/SourcePaths.h"

#include "office/OfficeServers.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace zrtest {
namespace {

enum class TRoad { Csv, Ini, Import };

class GridOrdinaryFiles : public Checked<GridTest> {
protected:
    void SetUp() override {
        Checked<GridTest>::SetUp();
        RegisterOfficeServers();
        previousClipboard_ = SetClipboardBackend(MakeMemoryClipboard());
    }
    void TearDown() override {
        SetClipboardBackend(previousClipboard_);
        UnregisterOfficeServers();
        Checked<GridTest>::TearDown();
    }

    // Reads the file as the road reads it; the message of a refusal, or
    // empty when the file opened.
    std::string Open(TZuroRova* grid, TRoad road, const std::string& path) {
        const AnsiString name(path.c_str());
        if (road == TRoad::Import) {
            qvtest::MessageRecorder messages;
            if (grid->ImportFromExcelFile(name, Variant::Null(), false)) {
                return messages.shown.empty() ? std::string() : messages.shown[0].std_str();
            }
            return messages.shown.empty() ? std::string("the import answered false")
                                          : messages.shown[0].std_str();
        }
        try {
            const bool loaded =
                road == TRoad::Csv ? grid->LoadFromCSV(name) : grid->LoadFromIniFile(name);
            return loaded ? std::string() : std::string("the load answered false");
        } catch (const EReadError& e) {
            return e.Message.c_str();
        }
    }

    qvtest::TempFolder folder_;
    std::shared_ptr<ClipboardBackend> previousClipboard_;
};

// The workbooks of tests/data/office/make_ordinary_workbooks.py, made once
// into the folder; the path of the one named.
std::string Workbook(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    if (!qvtest::PathExists(path)) {
        EXPECT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_ordinary_workbooks.py"),
                                         {folder}),
                  "");
    }
    return path;
}

// 1,000,000 rows of two one-digit numbers: 4 MB.
std::string DigitPairs(const std::string& path) {
    std::string text;
    text.reserve(4000000);
    for (int i = 0; i < 1000000; ++i) {
        text += char('0' + i % 10);
        text += ',';
        text += char('0' + (i / 10) % 10);
        text += '\n';
    }
    qvtest::WriteFile(path, text);
    return path;
}

// The real of a field of six significant digits.
double SixDigits(int i, std::string* text = nullptr) {
    char field[32];
    std::snprintf(field, sizeof field, "%.6g", i * 0.0137 + 0.5);
    if (text != nullptr) {
        *text += field;
    }
    return std::strtod(field, nullptr);
}

// 100,000 rows of ten reals written with six significant digits: 6.6 MB.
std::string ShortReals(const std::string& path) {
    std::string text;
    for (int row = 0; row < 100000; ++row) {
        for (int col = 0; col < 10; ++col) {
            SixDigits(row * 10 + col, &text);
            text += col == 9 ? '\n' : ',';
        }
    }
    qvtest::WriteFile(path, text);
    return path;
}

// A grid file naming the largest counts and holding 1,000 values: the counts
// are limits, so only the values make cells.
std::string LargestCounts(const std::string& path) {
    std::string text = "[Grid]\nAbout=v3.4.3.0\nAbsoluteColCount=134217725\n"
                       "AbsoluteRowCount=134217725\n[Value]\n";
    for (int i = 1; i <= 1000; ++i) {
        text += "1 " + std::to_string(i) + "=008x\n";
    }
    qvtest::WriteFile(path, text);
    return path;
}

TEST_F(GridOrdinaryFiles, OpenWhileTheyFitAndAreRefusedPastTheCeiling) {
    constexpr int64_t kMachine = int64_t(1) << 30;
    constexpr int64_t kSmall = int64_t(64) << 20;
    // A grid of 200,000 values as the grid saves it.
    const auto savedGrid = [this](const std::string& path) {
        TZuroRova* source = MakeGrid("Source", 20, 10000);
        for (int row = 0; row < 10000; ++row) {
            for (int col = 0; col < 20; ++col) {
                source->GetAbsoluteCells(col, row)->SetValue(Variant(double(row * 20 + col)));
            }
        }
        EXPECT_TRUE(source->SaveToIniFile(AnsiString(path.c_str())));
        delete source;
        return path;
    };
    struct Row {
        const char* name;
        std::function<std::string(const std::string&)> make;
        TRoad road;
        int64_t ceiling;
        int cells; // -1: refused
        int lastCol;
        int lastRow;
        double lastValue;
    };
    const std::string books = folder_.File("books");
    const auto book = [&](const char* name) {
        return [&books, name](const std::string&) { return Workbook(books, name); };
    };
    const Row rows[] = {
        {"CSV of a million rows of two one-digit numbers", DigitPairs, TRoad::Csv, kMachine,
         2000000, 1, 999999, 9},
        {"CSV of 100,000 rows of ten reals of six digits", ShortReals, TRoad::Csv, kMachine,
         1000000, 9, 99999, SixDigits(999999)},
        {"grid file saved with 200,000 values", savedGrid, TRoad::Ini, kMachine, 200000, 19, 9999,
         199999},
        {"grid file of the largest counts and 1,000 values", LargestCounts, TRoad::Ini, kSmall,
         1000, 1, 1000, 0},
        {"xlsx of 16,000 rows of ten whole numbers", book("table.xlsx"), TRoad::Import, kMachine,
         160000, 9, 15999, 159999},
        {"the same table as ods", book("table.ods"), TRoad::Import, kMachine, 160000, 9, 15999,
         159999},
        {"xlsx of 160,000 plain numbers in a few kB", book("numbers.xlsx"), TRoad::Import, kMachine,
         160000, 15, 9999, 7},
        {"the million rows past a ceiling of 64 MiB", DigitPairs, TRoad::Csv, kSmall, -1, 0, 0, 0},
        {"the xlsx table past a ceiling of 8 MiB", book("table.xlsx"), TRoad::Import,
         int64_t(8) << 20, -1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = r.make(folder_.File("file"));
        TZuroRova* grid = MakeGrid("Target", 3, 3);
        if (r.cells < 0) {
            grid->GetAbsoluteCells(1, 1)->SetValue(Variant(WideString(u"kept")));
        }
        TLoadCeilingScope ceiling(r.ceiling);
        const std::string message = Open(grid, r.road, path);
        if (r.cells < 0) {
            // The workbook's reader may be the first to see that it does not
            // fit; the grid's own refusal names the file and its need.
            EXPECT_TRUE(message.find("memory") != std::string::npos ||
                        message.find("a file of its size") != std::string::npos)
                << message;
            if (r.road != TRoad::Import) {
                EXPECT_NE(message.find("would need about"), std::string::npos) << message;
                EXPECT_NE(message.find(path), std::string::npos) << message;
            }
            EXPECT_EQ(grid->GetColCount(), 3);
            EXPECT_EQ(grid->GetRowCount(), 3);
            EXPECT_EQ(grid->UsedCells->Count(), 1);
            EXPECT_EQ(Utf8(grid->GetAbsoluteCells(1, 1)->Value.TextValue()), "kept");
        } else {
            EXPECT_EQ(message, "");
            EXPECT_EQ(grid->UsedCells->Count(), r.cells);
            const TZuroRovaCell* last = grid->ReadAbsoluteCell(r.lastCol, r.lastRow);
            ASSERT_NE(last, nullptr);
            if (r.lastValue != 0) {
                EXPECT_NEAR(last->Value.AsDouble(), r.lastValue, 1e-9 * r.lastValue);
            }
        }
        ExpectConsistent(*grid);
        delete grid;
    }
}

} // namespace
} // namespace zrtest
