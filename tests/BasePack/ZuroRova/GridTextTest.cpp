// The grid's text and picture exchange: delimited text files written and
// read back byte for byte, the lenient reading of other programs' files
// (quotes, encodings, counts), the lines of a string list and the picture
// of a shown grid.

#include "GridWindowSupport.h"
#include "ZuroRovaTestSupport.h"
#include "tests/support/CommonTest.h"

#include "BasePack/ZuroRova/ZuroRova_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"

#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/Sanitizer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifdef QV_ADDRESS_SANITIZED
// The address sanitizer's count of the heap in use (its runtime has it; this
// compiler ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zrtest {
namespace {

// A grid that counts how often its counts changed.
class CountingGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    int sizeChanges = 0;

protected:
    void SizeChanged(int oldColCount, int oldRowCount) override {
        ++sizeChanges;
        TZuroRova::SizeChanged(oldColCount, oldRowCount);
    }
};

class GridText : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        owner_ = std::make_unique<TComponent>(nullptr);
        grid_ = MakeGrid(5, 4);
    }
    void TearDown() override {
        // Whatever a load did or refused, every grid it touched holds
        // together.
        ExpectGridsConsistent(*owner_);
        owner_.reset();
        FormatSettings = saved_;
    }

    CountingGrid* MakeGrid(int cols, int rows) {
        auto* grid = new CountingGrid(owner_.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetSpreadsheetEnabled(true);
        return grid;
    }
    // Typed text at an absolute position.
    void Put(int col, int row, const char* utf8, TZuroRova* grid = nullptr) {
        Variant value;
        StrToCellValue(value, W(utf8), -1, true);
        (grid ? grid : grid_)->GetAbsoluteCells(col, row)->SetValue(value);
    }
    std::string At(int col, int row, TZuroRova* grid = nullptr) const {
        const TZuroRovaCell* cell = (grid ? grid : grid_)->ReadAbsoluteCell(col, row);
        return cell != nullptr ? Utf8(cell->GetPlainText()) : std::string();
    }
    std::string Saved(int kind) {
        const std::string path = folder_.File(kind == 0 ? "out.csv" : "out.txt");
        EXPECT_TRUE(kind == 0 ? grid_->SaveToCSV(AnsiString(path.c_str()))
                              : grid_->SaveToTabDelimited(AnsiString(path.c_str())));
        return qvtest::ReadFile(path);
    }
    bool Load(const std::string& bytes, int kind = 0, int col = 0, int row = 0,
              TZuroRova* grid = nullptr) {
        const std::string path = folder_.File("in.txt");
        EXPECT_TRUE(qvtest::WriteFile(path, bytes));
        TZuroRova* g = grid ? grid : grid_;
        return kind == 0 ? g->LoadFromCSV(AnsiString(path.c_str()), col, row)
                         : g->LoadFromTabDelimited(AnsiString(path.c_str()), col, row);
    }

    // A 3 x 3 grid holding "keep" at A1, its size changes counted from now.
    void KeepOneCell() {
        grid_ = MakeGrid(3, 3);
        Put(0, 0, "keep");
        grid_->sizeChanges = 0;
    }
    // The message of the read error a load ends with; empty when none.
    std::string LoadError(const std::string& bytes) {
        try {
            Load(bytes);
        } catch (const EReadError& e) {
            return e.Message.c_str();
        }
        return {};
    }
    // A load refused as too large left KeepOneCell's grid as it was.
    void ExpectRefusedAsTooLarge(const std::string& message) {
        EXPECT_NE(message.find("would need about"), std::string::npos) << message;
        EXPECT_EQ(grid_->sizeChanges, 0);
        EXPECT_EQ(grid_->GetColCount(), 3);
        EXPECT_EQ(grid_->GetRowCount(), 3);
        EXPECT_EQ(grid_->UsedCells->Count(), 1);
        EXPECT_EQ(At(0, 0), "keep");
    }

    std::unique_ptr<TComponent> owner_;
    CountingGrid* grid_ = nullptr;
    qvtest::TempFolder folder_;
    TFormatSettings saved_;
};

// ---------------------------------------------------------------------------
// Writing

TEST_F(GridText, SaveDelimited) {
    // Headings are left out; hidden lines, check boxes of cells and of
    // columns are written; a merged span leaves its covered places empty;
    // no separator follows the last column.
    grid_->SetSpreadsheetHeaders(true); // row 0 and column 0 are headings
    Put(1, 1, "1234.5");
    grid_->GetAbsoluteCells(1, 1)->SetFormat(u"#,##0.00");
    Put(2, 1, "a\r\nb");
    grid_->GetAbsoluteCells(3, 1)->SetValue(Variant(W("say \"hi\"")));
    grid_->GetAbsoluteCells(1, 2)->SetCheckBox(true);
    grid_->GetAbsoluteCells(1, 2)->SetCheckBoxChecked(true);
    grid_->GetAbsoluteCells(2, 2)->SetCheckBox(true);
    grid_->GetAbsoluteCols(4)->SetCheckBox(false, true); // no cells: the column's box
    Put(1, 3, "tab\there");
    grid_->DoMergeAbsolute(2, 3, 3, 3);
    Put(2, 3, "wide");
    grid_->HideColumn(3);
    grid_->HideRow(2);
    EXPECT_EQ(Saved(0), "\"1,234.50\",\"a\nb\",\"say \"\"hi\"\"\",FALSE\r\n"
                        "TRUE,FALSE,,FALSE\r\n"
                        "tab\there,wide,,FALSE\r\n");
    // The same tab-delimited: the comma needs no quotes, the TAB does.
    EXPECT_EQ(Saved(1), "1,234.50\t\"a\nb\"\t\"say \"\"hi\"\"\"\tFALSE\r\n"
                        "TRUE\tFALSE\t\tFALSE\r\n"
                        "\"tab\there\"\twide\t\tFALSE\r\n");

    // One cell outside Windows-1252 puts the whole file in UTF-8 behind its
    // mark, the lines that would fit too; reading it back gives the texts.
    Put(3, 2, "\xCE\xB1\xE2\x82\xAC"); // alpha, euro
    const std::string utf8 = Saved(0);
    EXPECT_EQ(utf8, "\xEF\xBB\xBF\"1,234.50\",\"a\nb\",\"say \"\"hi\"\"\",FALSE\r\n"
                    "TRUE,FALSE,\xCE\xB1\xE2\x82\xAC,FALSE\r\n"
                    "tab\there,wide,,FALSE\r\n");
    CountingGrid* back = MakeGrid(2, 2);
    back->SetSpreadsheetHeaders(true);
    ASSERT_TRUE(Load(utf8, 0, 0, 0, back));
    EXPECT_EQ(At(1, 1, back), "1234.5");
    EXPECT_EQ(At(2, 1, back), "a\r\nb");
    EXPECT_EQ(At(3, 1, back), "say \"hi\"");
    EXPECT_EQ(At(1, 2, back), "TRUE");
    EXPECT_EQ(At(3, 2, back), "\xCE\xB1\xE2\x82\xAC");
    EXPECT_EQ(At(1, 3, back), "tab\there");
}

TEST_F(GridText, SaveDelimitedFollowsTheLocaleAndReadsBackAsWritten) {
    struct Case {
        const char* name;
        const char* locale;
        const char* cell; // typed into A1 of a 2 x 1 grid, B1 "x"
        const char* bytes;
    };
    const Case cases[] = {
        {"a comma decimal needs no quotes beside a semicolon", "de", "1,5", "1,5;x\r\n"},
        {"the list separator is quoted", "de", "a;b", "\"a;b\";x\r\n"},
        {"a full stop decimal with the comma separator", "en", "1.5", "1.5,x\r\n"},
        // Windows-1252 bytes that would read back as UTF-8 (or as a mark)
        // are written in UTF-8 behind its mark.
        {"8-bit text that reads as UTF-8", "en", "\xC3\x83\xC2\xA9",
         "\xEF\xBB\xBF\xC3\x83\xC2\xA9,x\r\n"},
        {"8-bit text that begins with a mark", "en", "\xC3\xBF\xC3\xBE",
         "\xEF\xBB\xBF\xC3\xBF\xC3\xBE,x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetFormatSettingsPreset(c.locale));
        grid_ = MakeGrid(2, 1);
        Put(0, 0, c.cell);
        Put(1, 0, "x");
        const std::string bytes = Saved(0);
        EXPECT_EQ(bytes, c.bytes);
        CountingGrid* back = MakeGrid(1, 1);
        ASSERT_TRUE(Load(bytes, 0, 0, 0, back));
        EXPECT_EQ(At(0, 0, back), At(0, 0));
        EXPECT_EQ(At(1, 0, back), "x");
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(GridText, LoadDelimited) {
    struct Case {
        const char* name;
        const char* bytes;
        int kind;
        int col, row;
        // Absolute column, row and the plain text expected there.
        std::vector<std::tuple<int, int, const char*>> cells;
    };
    const Case cases[] = {
        {"fields and rows",
         "1,b\r\nc,2.5\r\n",
         0,
         0,
         0,
         {{0, 0, "1"}, {1, 0, "b"}, {0, 1, "c"}, {1, 1, "2.5"}}},
        {"offsets", "a,b\r\nc", 0, 2, 1, {{2, 1, "a"}, {3, 1, "b"}, {2, 2, "c"}, {0, 0, "old"}}},
        {"a last field without a line end", "a,b", 0, 0, 0, {{0, 0, "a"}, {1, 0, "b"}}},
        {"a line ending in a separator empties the cell after it",
         "a,\r\n",
         0,
         0,
         0,
         {{0, 0, "a"}, {1, 0, ""}}},
        {"a final separator without a line end stores nothing after it",
         "a,",
         0,
         0,
         0,
         {{0, 0, "a"}, {1, 0, "old"}}},
        {"lines ending in LF alone", "a,b\nc,d\n", 0, 0, 0, {{1, 0, "b"}, {0, 1, "c"}}},
        {"tab-delimited keeps commas", "1,5\tx\r\n", 1, 0, 0, {{0, 0, "1,5"}, {1, 0, "x"}}},
        // Quotes open a field only at its start.
        {"a quote inside a field is a character",
         "5\" screen,3\r\n",
         0,
         0,
         0,
         {{0, 0, "5\" screen"}, {1, 0, "3"}}},
        {"quoted separator, doubled quote and line break",
         "\"a,\"\"b\"\"\nc\",d",
         0,
         0,
         0,
         {{0, 0, "a,\"b\"\r\nc"}, {1, 0, "d"}}},
        {"text after a closing quote is added",
         "\"ab\"cd\"e,f",
         0,
         0,
         0,
         {{0, 0, "abcd\"e"}, {1, 0, "f"}}},
        {"an empty quoted field empties the cell",
         "\"\",x\r\n",
         0,
         0,
         0,
         {{0, 0, ""}, {1, 0, "x"}}},
        {"an unclosed quote is read again as text",
         "x,\"unclosed\r\ny,z\r\n",
         0,
         0,
         0,
         {{0, 0, "x"}, {1, 0, "\"unclosed"}, {0, 1, "y"}, {1, 1, "z"}}},
        // The quote at the start of the second field opens a field that
        // its neighbour closes: an empty quoted text, then "b".
        {"an unclosed quote with separators and doubled quotes after it",
         "\"a,\"\"b\r\nc,d",
         0,
         0,
         0,
         {{0, 0, "\"a"}, {1, 0, "b"}, {0, 1, "c"}, {1, 1, "d"}}},
        {"a quoted field after an unclosed one closes",
         "\"a\r\n\"\"\"\",x",
         0,
         0,
         0,
         {{0, 0, "\"a"}, {0, 1, "\""}, {1, 1, "x"}}},
        {"carriage returns are dropped",
         "a\rb,\"c\r\rd\"\r\n",
         0,
         0,
         0,
         {{0, 0, "ab"}, {1, 0, "cd"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(2, 2);
        Put(0, 0, "old");
        Put(1, 0, "old");
        ASSERT_TRUE(Load(c.bytes, c.kind, c.col, c.row));
        for (const auto& [col, row, text] : c.cells) {
            EXPECT_EQ(At(col, row), text) << "at " << col << "," << row;
        }
    }
}

TEST_F(GridText, LoadDelimitedSeesEveryFieldEndInLongRuns) {
    // Runs of ordinary characters are read many at a time: a separator, a
    // line end, a carriage return inside a field or a character above 0x7F
    // is still seen at every place of a run.
    for (std::size_t at = 0; at <= 17; ++at) {
        const std::string head(at, 'x');
        const std::string tail(17 - at, 'y');
        struct Case {
            const char* name;
            std::string bytes;
            std::vector<std::tuple<int, int, std::string>> cells;
        };
        const Case cases[] = {
            {"separator", head + "," + tail + ",z\r\n", {{0, 0, head}, {1, 0, tail}, {2, 0, "z"}}},
            {"line end", head + "\r\n" + tail + ",z", {{0, 0, head}, {0, 1, tail}, {1, 1, "z"}}},
            {"bare line feed",
             head + "\n" + tail + ",z",
             {{0, 0, head}, {0, 1, tail}, {1, 1, "z"}}},
            {"carriage return inside",
             head + "\r" + tail + ",z\r\n",
             {{0, 0, head + tail}, {1, 0, "z"}}},
            {"carriage returns before the line end",
             head + "\r\r\n" + tail + "\r,z",
             {{0, 0, head}, {0, 1, tail}, {1, 1, "z"}}},
            {"tab and other control bytes",
             head + "\t\x01" + tail + ",z",
             {{0, 0, head + "\t\x01" + tail}, {1, 0, "z"}}},
            {"UTF-8 character",
             head + "\xC3\xA9" + tail + ",z\r\n",
             {{0, 0, head + "\xC3\xA9" + tail}, {1, 0, "z"}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(at));
            grid_ = MakeGrid(1, 1);
            ASSERT_TRUE(Load(c.bytes));
            for (const auto& [col, row, text] : c.cells) {
                EXPECT_EQ(At(col, row), text) << col << "," << row;
            }
        }
    }
    // Reals read in place and through a copy (a leading plus sign).
    grid_ = MakeGrid(1, 1);
    ASSERT_TRUE(Load("+1.5,-123456.789012345678,1e5,12345678901234567890\r\n"));
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(grid_->ReadAbsoluteCell(col, 0)->Value.VType(), varDouble) << col;
    }
    EXPECT_EQ(At(0, 0), "1.5");
    EXPECT_EQ(At(1, 0), "-123456.789012346");
    EXPECT_EQ(At(2, 0), "100000");
}

TEST_F(GridText, LoadDelimitedStoresByCellKind) {
    grid_->SetSpreadsheetHeaders(true);
    grid_->SetColCount(6);
    // Heading row and column are skipped: offsets 0, 0 fill from A1.
    TZuroRovaCell* box = grid_->GetAbsoluteCells(1, 1);
    box->SetCheckBox(true);
    grid_->GetAbsoluteCells(2, 1)->SetFormat(u"@");
    grid_->DoMergeAbsolute(3, 1, 4, 1);
    Put(3, 1, "merged");
    grid_->GetAbsoluteCells(1, 2)->SetFormula(u"5+5");
    grid_->GetAbsoluteCells(5, 2)->SetFormula(u"A2*2");
    grid_->GetAbsoluteCells(1, 3)->SetFormula(u"B2+1");
    ASSERT_TRUE(Load("TRUE,007,over,covered,x\r\n21,\"=A1\",\r\n"));
    // A check-box cell takes the Boolean as its state and keeps no value.
    EXPECT_TRUE(box->GetCheckBoxChecked());
    EXPECT_TRUE(box->Value.IsEmpty());
    // "@" keeps the text; elsewhere the text converts.
    EXPECT_EQ(grid_->ReadAbsoluteCell(2, 1)->Value.VType(), varOleStr);
    EXPECT_EQ(At(2, 1), "007");
    // The merged cell takes its own field; the covered place's is dropped.
    EXPECT_EQ(At(3, 1), "over");
    EXPECT_EQ(At(5, 1), "x");
    // A loaded field replaces a formula; fields are never formulas; the
    // formulas left are recalculated.
    EXPECT_EQ(At(1, 2), "21");
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(1, 2)->GetFormula()), "");
    EXPECT_EQ(At(2, 2), "=A1");
    EXPECT_EQ(At(5, 2), "42");
    EXPECT_EQ(At(1, 3), "#VALUE!");

    // "FALSE" turns an on box off.
    ASSERT_TRUE(Load("FALSE"));
    EXPECT_FALSE(box->GetCheckBoxChecked());
}

TEST_F(GridText, LoadDelimitedGrowsTheCountsOnceOrNotAtAll) {
    grid_->HideColumn(1);
    Put(0, 0, "keep");
    grid_->sizeChanges = 0;
    // Ten rows of three fields at row 2: absolute rows 2 .. 11 and columns
    // 4 .. 6 (the hidden column counts among the absolute ones).
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += "a,b,c\r\n";
    }
    ASSERT_TRUE(Load(text, 0, 4, 2));
    EXPECT_EQ(grid_->GetAbsoluteColCount(), 7);
    EXPECT_EQ(grid_->GetAbsoluteRowCount(), 12);
    EXPECT_EQ(grid_->GetColCount(), 6);
    EXPECT_LE(grid_->sizeChanges, 2);
    EXPECT_EQ(At(6, 11), "c");

    // Refused whole: nothing stored, no count changed.
    struct Case {
        const char* name;
        const char* bytes;
        int col, row;
    };
    const Case refused[] = {
        {"a negative column offset", "x", -1, 0},
        {"a negative row offset", "x", 0, -1},
        {"rows beyond the largest count", "x\r\ny", 0, 134217724},
        // One hidden column: absolute 134,217,726 is one visible too many.
        {"columns beyond the largest count", "x,y", 134217725, 0},
    };
    const int cols = grid_->GetColCount();
    const int rows = grid_->GetRowCount();
    const int cells = grid_->UsedCells->Count();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        grid_->sizeChanges = 0;
        EXPECT_FALSE(Load(c.bytes, 0, c.col, c.row));
        EXPECT_EQ(grid_->GetColCount(), cols);
        EXPECT_EQ(grid_->GetRowCount(), rows);
        EXPECT_EQ(grid_->UsedCells->Count(), cells);
        EXPECT_EQ(grid_->sizeChanges, 0);
    }
    // The last position the counts reach is taken.
    EXPECT_TRUE(Load("x", 0, 134217725, 0));
    EXPECT_EQ(grid_->GetColCount(), 134217725);
    EXPECT_EQ(At(134217725, 0), "x");

    EXPECT_FALSE(grid_->LoadFromCSV(AnsiString(folder_.File("missing.csv").c_str()), 0, 0));
    EXPECT_EQ(At(0, 0), "keep");
}

TEST_F(GridText, TextExchangeGivesUpWhileTheEditorStaysOpen) {
    auto* host = new RecordingHost(grid_);
    grid_->SetHost(host, true);
    host->editorOpen = true;
    host->editorRefuses = true;
    Put(0, 0, "keep");
    TStringList lines;
    EXPECT_FALSE(Load("x"));
    EXPECT_FALSE(grid_->SaveToCSV(AnsiString(folder_.File("e.csv").c_str())));
    EXPECT_FALSE(qvtest::PathExists(folder_.File("e.csv")));
    EXPECT_FALSE(grid_->SaveToStrings(&lines));
    EXPECT_EQ(At(0, 0), "keep");
    // An editor that closes lets them run, and the savers ask for it back.
    host->editorRefuses = false;
    host->reopenRequests = 0;
    EXPECT_TRUE(grid_->SaveToCSV(AnsiString(folder_.File("e.csv").c_str())));
    EXPECT_EQ(host->reopenRequests, 1);
}

// ---------------------------------------------------------------------------
// Encodings

TEST_F(GridText, Encodings) {
    // One text: "Grüße,€5" then a quoted two-line field and "x".
    const std::u16string text = u"Gr\u00FC\u00DFe,\u20AC5\r\n\"a\r\nb\",x\r\n";
    const auto utf16 = [&](bool big, bool oddByte) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t u : text) {
            const char hi = static_cast<char>(u >> 8);
            const char lo = static_cast<char>(u & 0xFF);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        return oddByte ? out + "\x41" : out;
    };
    const std::string utf8 = Utf8(WideString(text));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"Windows-1252", "Gr\xFC\xDF"
                         "e,\x80"
                         "5\r\n\"a\r\nb\",x\r\n"},
        {"UTF-8 without a mark", utf8},
        {"UTF-8 behind its mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16 little-endian with an odd final byte", utf16(false, true)},
        {"UTF-16 big-endian with an odd final byte", utf16(true, true)},
        {"UTF-16 big-endian", utf16(true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(2, 2);
        ASSERT_TRUE(Load(c.bytes));
        EXPECT_EQ(At(0, 0), "Gr\xC3\xBC\xC3\x9F"
                            "e");
        EXPECT_EQ(At(1, 0), "\xE2\x82\xAC"
                            "5");
        EXPECT_EQ(At(0, 1), "a\r\nb");
        EXPECT_EQ(At(1, 1), "x");
        EXPECT_EQ(grid_->GetAbsoluteRowCount(), 2);
    }
}

TEST_F(GridText, EncodingsOfDamagedText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string a1;
    };
    const Case cases[] = {
        // One U+FFFD per bad sequence, behind a mark too.
        {"a cut-off sequence",
         "\xEF\xBB\xBF"
         "a\xE2\x82"
         "b",
         u"a\uFFFDb"},
        {"a stray continuation byte and a bad lead",
         "\xEF\xBB\xBF"
         "\x80\xFF"
         "c",
         u"\uFFFD\uFFFDc"},
        {"an overlong form",
         "\xEF\xBB\xBF"
         "\xC0\xAF",
         u"\uFFFD\uFFFD"},
        {"a sequence cut by the end",
         "\xEF\xBB\xBF"
         "z\xF0\x9F\x98",
         u"z\uFFFD"},
        {"a character above U+FFFF", "\xEF\xBB\xBF\xF0\x9F\x98\x80", u"\U0001F600"},
        // Without a mark, text that is not valid UTF-8 is Windows-1252.
        {"8-bit text that is no UTF-8", "caf\xE9 \xC3\xA9", u"caf\u00E9 \u00C3\u00A9"},
        {"valid UTF-8 without a mark", "caf\xC3\xA9", u"caf\u00E9"},
        // UTF-16 keeps unpaired surrogates; NUL shows as U+FFFD.
        {"an unpaired surrogate",
         std::string("\xFF\xFE\x00\xD8"
                     "a\x00",
                     6),
         u"\xD800"
         "a"},
        {"a NUL in 8-bit text", std::string("a\0b", 3), u"a\uFFFDb"},
        {"a NUL in UTF-16",
         std::string("\xFE\xFF\x00"
                     "a\x00\x00\x00"
                     "b",
                     8),
         u"a\uFFFDb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(1, 1);
        ASSERT_TRUE(Load(c.bytes));
        const TZuroRovaCell* cell = grid_->ReadAbsoluteCell(0, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetPlainText(), WideString(c.a1));
    }
}

// ---------------------------------------------------------------------------
// Numbers, bounds and large texts

// The heap in use now, as the allocator of this build counts it, and the
// cells' blocks, which are mapped apart from it.
std::size_t HeapInUse() {
#ifdef QV_ADDRESS_SANITIZED
    return __sanitizer_get_current_allocated_bytes() + ZuroRovaCellBlockBytes();
#else
    return mallinfo2().uordblks + ZuroRovaCellBlockBytes();
#endif
}

TEST_F(GridText, LoadDelimitedReadsEachFieldAsTypedText) {
    // Plain numbers are read straight; whatever the road, a field becomes
    // the value its text converts to in a cell.
    struct Case {
        const char* name;
        const char* locale;
        const char* field;
    };
    const Case cases[] = {
        {"a real", "en", "-123.4567"},
        {"a whole number with zeros in front", "en", "007"},
        {"a plus sign", "en", "+5"},
        {"a negative zero", "en", "-0"},
        {"an exponent", "en", "1.5E-3"},
        {"an exponent with a plus", "en", "2e+10"},
        {"an exponent without digits", "en", "1e"},
        {"a point without digits after it", "en", "1."},
        {"a point first", "en", ".5"},
        {"an overflow", "en", "1e400"},
        {"an underflow", "en", "1e-400"},
        {"two points", "en", "1.2.3"},
        {"thousands", "en", "1,234.5"},
        {"a date", "en", "3/4/2024"},
        {"a time", "en", "10:30"},
        {"currency", "en", "$12.50"},
        {"a Boolean", "en", "TRUE"},
        {"a comma decimal", "de", "-1,25"},
        {"a full stop where commas are decimals", "de", "1.5"},
        {"a German date", "de", "12.3.2024"},
        {"German thousands", "de", "1.234,5"},
        {"euro", "de", "5\x80"},
        {"blanks around", "en", " 42 "},
        {"a blank after", "en", "42 "},
        {"hex-looking text", "en", "0x1A"},
        {"infinity as text", "en", "inf"},
        {"not a number as text", "en", "nan"},
        {"more digits than a real holds", "en", "123456789012345678901234567890.5"},
        {"more characters than read straight", "en",
         "1.000000000000000000000000000000000000000000000000000000000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetFormatSettingsPreset(c.locale));
        const char separator = FormatSettings.ListSeparator;
        grid_ = MakeGrid(2, 1);
        // Quoted, so that a separator inside stays in the field.
        ASSERT_TRUE(Load(std::string("x") + separator + "\"" + c.field + "\"\r\n"));
        Variant expected;
        StrToCellValue(expected, AnsiToWide(AnsiString(c.field)), -1, false);
        const TZuroRovaCell* cell = grid_->ReadAbsoluteCell(1, 0);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->Value.VType(), expected.VType());
        if (expected.VType() == varDouble) {
            const double a = cell->Value.AsDouble();
            const double b = expected.AsDouble();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " against " << b;
        } else {
            EXPECT_TRUE(VarSameValue(cell->Value, expected));
        }
    }
}

TEST(GridTextDigits, ADigitRunEndsAtTheFirstByteThatIsNoDigit) {
    // Every byte value at every place of the eight read at once, and past
    // them where the run goes on to the byte-by-byte tail: a run ends
    // exactly at the first byte outside '0'..'9', bytes just beside the
    // digits and of the upper half included.
    for (int b = 0; b < 256; ++b) {
        const bool isDigit = b >= '0' && b <= '9';
        for (std::size_t at = 0; at < 19; ++at) {
            for (const std::size_t from : {std::size_t(0), std::size_t(3)}) {
                if (from > at) {
                    continue;
                }
                std::string text(20, '7');
                text[at] = static_cast<char>(b);
                const std::size_t end = zurorova_detail::DigitRunEnd(std::string_view(text), from);
                ASSERT_EQ(end, isDigit ? text.size() : at) << "byte " << b << " at " << at;
            }
        }
    }
    // The run stops at the view's end, not at the bytes beyond it.
    const std::string digits = "123456789012345678";
    EXPECT_EQ(zurorova_detail::DigitRunEnd(std::string_view(digits).substr(0, 9), 0), 9u);
    EXPECT_EQ(zurorova_detail::DigitRunEnd(std::u16string_view(u"12345678901x"), 2), 11u);
}

TEST_F(GridText, LoadDelimitedWithASeparatorOutsideASCII) {
    // A separator of the code page's upper half splits 8-bit text in place
    // and UTF-8 text after decoding alike.
    FormatSettings.ListSeparator = '\xA7'; // section sign
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"Windows-1252", "1.5\xA7"
                         "caf\xE9\r\n"},
        {"UTF-8", "1.5\xC2\xA7"
                  "caf\xC3\xA9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(1, 1);
        ASSERT_TRUE(Load(c.bytes));
        EXPECT_EQ(grid_->ReadAbsoluteCell(0, 0)->Value.VType(), varDouble);
        EXPECT_EQ(At(0, 0), "1.5");
        EXPECT_EQ(At(1, 0), "caf\xC3\xA9");
    }
}

TEST_F(GridText, LoadDelimitedMakesNoCellsForEmptyFields) {
    // A megabyte of separators or of line breaks only grow the counts: no
    // cell is made, and the heap the grid keeps stays within 16 times the
    // file. A cell already there is still emptied by its empty field.
    constexpr std::size_t kBytes = 1 << 20;
    struct Case {
        const char* name;
        char fill;
        int cols, rows; // absolute counts afterwards
    };
    const Case cases[] = {
        // The empty field after the last separator ends no line: not stored.
        {"separators", ',', int(kBytes), 4},
        {"line breaks", '\n', 5, int(kBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(5, 4);
        Put(0, 0, "old");
        Put(1, 0, "kept");
        const int cells = grid_->UsedCells->Count();
        const std::size_t before = HeapInUse();
        ASSERT_TRUE(Load(std::string(kBytes, c.fill)));
        const std::size_t after = HeapInUse();
        EXPECT_EQ(grid_->UsedCells->Count(), cells);
        EXPECT_EQ(At(0, 0), "");
        EXPECT_EQ(At(1, 0), c.fill == ',' ? "" : "kept");
        EXPECT_EQ(grid_->GetAbsoluteColCount(), c.cols);
        EXPECT_EQ(grid_->GetAbsoluteRowCount(), c.rows);
        EXPECT_LE(after, before + 16 * kBytes);
    }
}

TEST_F(GridText, LoadDelimitedFitsRowsAsTheWholeFitDoes) {
    // A load into a grid without cells measures its rows' heights a few
    // thousand cells at a time as it makes them; a grid that already holds a
    // cell is fitted in one walk at the end. Both must give every row the
    // same height, also where a tall cell is the first, last or one next to
    // where a part of the measure ends (cell 4,096 and every multiple) and
    // where rows of one-line cells fall back to the default height.
    constexpr int kCols = 3;
    constexpr int kRows = 5000;
    const auto field = [](int index) -> std::string {
        switch (index) {
        case 0:
        case 4095:
        case 4096:
        case 4097:
        case 8191:
        case 8192:
        case 12289:
        case kCols* kRows - 1:
            return "\"three\nline\ntext\"";
        default:
            break;
        }
        if (index % 97 == 5) {
            return "words that wrap in a narrow column of the grid";
        }
        if (index % 89 == 7) {
            return "-123456.789012345";
        }
        if (index % 83 == 3) {
            return "TRUE";
        }
        return std::to_string(index % 1000) + ".25";
    };
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            text += field(row * kCols + col);
            text += col + 1 < kCols ? "," : "\r\n";
        }
    }
    CountingGrid* measured = MakeGrid(1, 1);
    CountingGrid* whole = MakeGrid(kCols + 2, kRows + 3);
    Put(kCols + 1, kRows + 2, "beyond the text", whole);
    for (CountingGrid* grid : {measured, whole}) {
        grid->Options |= pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights;
        ASSERT_TRUE(Load(text, 0, 0, 0, grid));
    }
    const int h = measured->HeadersOffset();
    const int normal = measured->GetDefaultRowHeight();
    int tall = 0;
    int plain = 0;
    for (int row = h; row < h + kRows; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(measured->GetRowHeights(row), whole->GetRowHeights(row));
        tall += measured->GetRowHeights(row) > normal;
        plain += measured->GetRowHeights(row) == normal;
    }
    // The text has rows of each kind, and the tall cells made theirs taller.
    EXPECT_GT(tall, 8);
    EXPECT_GT(plain, kRows / 2);
    EXPECT_GT(measured->GetRowHeights(h), normal);
    EXPECT_GT(measured->GetRowHeights(h + 4096 / kCols), normal);
    EXPECT_GT(measured->GetRowHeights(h + kRows - 1), normal);
}

// Restores the settings of parsing ahead when it goes.
class ParsingAhead {
public:
    ParsingAhead() : saved_(zurorova_detail::DelimitedAhead()) {}
    ~ParsingAhead() { zurorova_detail::DelimitedAhead() = saved_; }
    ParsingAhead(const ParsingAhead&) = delete;
    ParsingAhead& operator=(const ParsingAhead&) = delete;

private:
    zurorova_detail::TDelimitedAhead saved_;
};

// Measures every text the long way: never a line's height without its text.
class MeasuringEveryTextHost : public TZuroRovaHeadlessHost {
public:
    using TZuroRovaHeadlessHost::TZuroRovaHeadlessHost;
    int PlainLineHeight(const TFont&, std::u16string_view, int, int, bool) override { return -1; }
    int KnownTextHeight(std::u16string_view, const TFont&, int, bool) override { return -1; }
    int RealTextHeight(const TFloatTextForm&, char, const TFont&, int, bool) override { return -1; }
};

TEST_F(GridText, LoadDelimitedRowHeightsAreThoseOfEveryTextMeasured) {
    // The heights a load gives its rows, with the reals' heights taken from
    // their shapes or from one line of the font, are those that measuring
    // every cell's text gives: reals of every form and length, whole
    // numbers, texts of two lines, under each column setting that makes a
    // height depend on the text or not (columns word-wrap unless told).
    struct Case {
        const char* name;
        const char* preset;
        int width;       // 0: the default
        int wrap;        // -1: the default (on)
        int fontSize;    // 0: the default
        int orientation; // tenths of a degree
        const char16_t* format;
    };
    const Case cases[] = {
        {"word wrap by default", "en", 0, -1, 0, 0, u""},
        {"no wrap", "en", 0, 0, 0, 0, u""},
        {"narrow, no wrap", "en", 9, 0, 0, 0, u""},
        {"word wrap", "en", 30, 1, 0, 0, u""},
        {"word wrap, very narrow", "en", 9, 1, 0, 0, u""},
        {"bigger font", "en", 0, -1, 22, 0, u""},
        {"bigger font wrapped", "en", 40, 1, 22, 0, u""},
        {"rotated font", "en", 0, -1, 0, 900, u""},
        {"rotated font, no wrap", "en", 0, 0, 0, 900, u""},
        {"format of zeros", "en", 0, -1, 0, 0, u"0.000"},
        {"decimal comma", "de", 0, -1, 0, 0, u""},
        {"decimal comma, no wrap", "de", 0, 0, 0, 0, u""},
        {"decimal comma wrapped", "de", 30, 1, 0, 0, u""},
    };
    const char* const reals[] = {"0",
                                 "-7",
                                 "123456",
                                 "-0.5",
                                 "1.5e-7",
                                 "100000000000000.5",
                                 "-123456.789012345",
                                 "1e300",
                                 "99999999",
                                 "0.1",
                                 "-4.25e+21"};
    constexpr int kCols = 3;
    constexpr int kRows = 40;
    std::set<int> heights;
    const ParsingAhead restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFormatSettingsPreset(c.preset);
        const char separator = FormatSettings.ListSeparator;
        std::string text;
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kCols; ++col) {
                if (row % 13 == 6 && col == 1) {
                    text += "\"two\nlines\"";
                } else {
                    std::string real = reals[(row * kCols + col * 5) % std::size(reals)];
                    if (FormatSettings.DecimalSeparator != '.') {
                        std::replace(real.begin(), real.end(), '.',
                                     FormatSettings.DecimalSeparator);
                    }
                    text += real;
                }
                text += col + 1 < kCols ? std::string(1, separator) : "\r\n";
            }
        }
        // Parsed ahead in parts of a row or so, the reals' shapes come from
        // the workers.
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "parsed ahead" : "walked whole");
            zurorova_detail::DelimitedAhead() = {ahead ? 0 : SIZE_MAX, 40, 3, 0};
            CountingGrid* grids[2] = {MakeGrid(kCols, 1), MakeGrid(kCols, 1)};
            grids[1]->SetHost(new MeasuringEveryTextHost(grids[1]), true);
            for (CountingGrid* grid : grids) {
                grid->Options |= pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights;
                const int h = grid->HeadersOffset();
                grid->SetColCount(h + kCols);
                for (int col = 0; col < kCols; ++col) {
                    TZuroRovaColumn* column = grid->GetAbsoluteCols(h + col);
                    if (c.width != 0) {
                        column->SetWidth(c.width);
                    }
                    if (c.wrap >= 0) {
                        column->SetWordWrap(false, c.wrap != 0);
                    }
                    if (c.fontSize != 0) {
                        column->GetFont(false)->SetSize(c.fontSize);
                    }
                    if (c.orientation != 0) {
                        column->GetFont(false)->SetOrientation(c.orientation);
                    }
                    if (*c.format != 0) {
                        column->SetFormat(false, WideString(c.format));
                    }
                }
                ASSERT_TRUE(Load(text, 0, 0, 0, grid));
                EXPECT_EQ(zurorova_detail::DelimitedAhead().partsAhead > 1, ahead);
            }
            const int h = grids[0]->HeadersOffset();
            ASSERT_EQ(grids[0]->GetAbsoluteRowCount(), h + kRows);
            for (int row = h; row < h + kRows; ++row) {
                EXPECT_EQ(grids[0]->GetRowHeights(row), grids[1]->GetRowHeights(row))
                    << "row " << row;
                heights.insert(grids[1]->GetRowHeights(row));
            }
            // The fields landed as reals.
            ASSERT_NE(grids[0]->ReadAbsoluteCell(h, h), nullptr);
            EXPECT_EQ(grids[0]->ReadAbsoluteCell(h, h)->Value.VType(), varDouble);
        }
    }
    // The settings gave the rows heights of many kinds.
    EXPECT_GT(heights.size(), 4u);
}

TEST_F(GridText, LoadDelimitedIntoAnEmptyGridKeepsTextWhereItsColumnSaysSo) {
    // A load into a grid without cells asks once per column and kind of row
    // whether its new cells show the text format: each field must still be
    // text exactly where its cell's format is "@".
    struct Case {
        const char* name;
        int fixedRows;
        bool headings;
        std::function<void(TZuroRova*)> columns;
    };
    const Case cases[] = {
        {"a text column", 0, false,
         [](TZuroRova* g) { g->GetAbsoluteCols(2)->SetFormat(false, u"@"); }},
        {"text in a column's fixed rows", 2, false,
         [](TZuroRova* g) { g->GetAbsoluteCols(1)->SetFormat(true, u"@"); }},
        {"text in a column's other rows", 1, false,
         [](TZuroRova* g) {
             g->GetAbsoluteCols(1)->SetFormat(false, u"@");
             g->GetAbsoluteCols(1)->SetFormat(true, u"0.0");
         }},
        {"headings shown", 0, true,
         [](TZuroRova* g) { g->GetAbsoluteCols(1)->SetFormat(false, u"@"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(5, 6);
        grid_->SetSpreadsheetHeaders(c.headings);
        grid_->SetFixedRows(c.fixedRows);
        c.columns(grid_);
        ASSERT_EQ(grid_->UsedCells->Count(), 0);
        std::string text;
        for (int row = 0; row < 6; ++row) {
            text += "007,007,007,007\r\n";
        }
        ASSERT_TRUE(Load(text));
        int texts = 0;
        int numbers = 0;
        grid_->UsedCells->ForEachCell([&](const TZuroRovaCell* cell) {
            const bool text = cell->GetFormat() == WideString(u"@");
            SCOPED_TRACE(testing::Message()
                         << cell->GetAbsoluteCol() << ", " << cell->GetAbsoluteRow());
            if (text) {
                EXPECT_EQ(cell->Value.VType(), varOleStr);
                EXPECT_EQ(Utf8(cell->GetPlainText()), "007");
            } else {
                ASSERT_EQ(cell->Value.VType(), varDouble);
                EXPECT_EQ(cell->Value.AsDouble(), 7.0);
            }
            ++(text ? texts : numbers);
        });
        EXPECT_GT(texts, 0);
        EXPECT_GT(numbers, 0);
        EXPECT_EQ(texts + numbers, 24);
    }
}

TEST_F(GridText, LoadDelimitedIntoAnEmptyGridFindsCellsItsHandlerMade) {
    // Into a grid without cells a load makes each field's cell without
    // looking for one; a handler of stored values that makes a cell at a
    // place further on must still have that cell found and filled, not a
    // second one made beside it.
    struct Case {
        const char* name;
        bool handler;
    };
    for (const Case& c : {Case{"no handler", false}, Case{"handler makes C2", true}}) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(1, 1);
        if (c.handler) {
            grid_->OnCellValueSet = [this](TComponent*, TZuroRovaCell* cell) {
                if (cell->GetAbsoluteCol() == 0 && cell->GetAbsoluteRow() == 0) {
                    Put(2, 1, "early");
                }
            };
        }
        ASSERT_TRUE(Load("1,2,3\r\n4,5,6\r\n"));
        EXPECT_EQ(grid_->UsedCells->Count(), 6);
        EXPECT_EQ(At(2, 1), "6");
        EXPECT_EQ(At(0, 0), "1");
        int atC2 = 0;
        grid_->UsedCells->ForEachCell([&](const TZuroRovaCell* cell) {
            atC2 += cell->GetAbsoluteCol() == 2 && cell->GetAbsoluteRow() == 1;
        });
        EXPECT_EQ(atC2, 1);
    }
}

// The settings of parsing ahead, put back when the test ends.
// What a reader of the grid sees after a load: its answer or its error, the
// counts, each cell in the grid's order with its place, value (a real to
// the bit), text and check box, and each row's height.
std::vector<std::string> SeenAfterLoad(TZuroRova* grid, const std::function<bool()>& load) {
    std::vector<std::string> seen;
    try {
        seen.push_back(load() ? "loaded" : "not loaded");
    } catch (const EReadError& e) {
        seen.push_back(std::string("refused: ") + e.Message.c_str());
    }
    seen.push_back(std::to_string(grid->GetColCount()) + " x " +
                   std::to_string(grid->GetRowCount()));
    grid->UsedCells->ForEachCell([&](const TZuroRovaCell* cell) {
        std::string line = std::to_string(cell->GetAbsoluteCol()) + "," +
                           std::to_string(cell->GetAbsoluteRow()) + " type " +
                           std::to_string(cell->Value.VType()) + " [" + Utf8(cell->GetPlainText()) +
                           "]";
        if (cell->Value.VType() == varDouble) {
            char bits[64];
            std::snprintf(bits, sizeof bits, " %a", cell->Value.AsDouble());
            line += bits;
        }
        if (cell->GetCheckBox()) {
            line += cell->GetCheckBoxChecked() ? " checked" : " unchecked";
        }
        seen.push_back(line);
    });
    std::string heights = "heights";
    for (int row = 0; row < grid->GetRowCount(); ++row) {
        heights += " " + std::to_string(grid->GetRowHeights(row));
    }
    seen.push_back(heights);
    return seen;
}

std::string Utf16LeWithMark(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST_F(GridText, LoadDelimitedParsedAheadStoresWhatTheWholeWalkStores) {
    // A large text read into a grid without cells is parsed ahead by
    // workers, in parts that start at rows. With parts of a row or a few
    // each small text here crosses many part ends: quoted fields holding
    // separators and line breaks, every kind of line end and fields the
    // reader keeps as text must land exactly as a walk of the whole text
    // puts them.
    struct Case {
        const char* name;
        std::string bytes;
        int kind = 0;
        int col = 0;
        int row = 0;
        const char* preset = "en";
        std::function<void(TZuroRova*)> setup = nullptr;
    };
    const Case cases[] = {
        {"quoted separators and line breaks",
         "a,\"x,y\r\nz\",1\r\n\"q\"\"uote\",2.5\r\n3,\"multi\nline\n\",4\n\"\",\"5\"\n"
         "\"\n\",\"7,\n8\"\n"},
        {"CR LF, LF and CR line ends", "1,2\r\n3,4\n5,6\r7,8\r\n\r\r9\r\n10\r\r\n\r"},
        {"empty fields and lines", ",1,,3\n\n,,\n\r\n4,\n\n\n"},
        {"texts among numbers",
         "1,abc,2.5e3,-0\n+7,1e400,.5,5.\nTRUE,=1+2,007,$1\n1e,-,0x10,inf\n12345678901234567890,"
         "-123456.789012345678,1E-5,\" 3\"\n"},
        {"rows of different lengths", "1\n1,2,3,4,5,6,7\n\n1,2\n9"},
        {"a quote that never closes", "1,\"never closed\n2,3\n4,\"5\"\n6,7"},
        {"quotes inside fields", "x\"y,\"a\nb\"c,d\n\"e\"\"\n\"f\"g\"\nh\n"},
        {"UTF-8 text", "\xC3\xA9,1\n\"\xC3\xBC\n\xC3\x9F\",2\n\xE6\x97\xA5\xE6\x9C\xAC,3.5\n"},
        {"Windows-1252 text", "\xE9,1\n\xFC\xDF,2\n\"\xB0\n\",3\n"},
        {"UTF-16 text", Utf16LeWithMark(u"1,a\r\n\"b\nc\",2.5\r\n\u00E9,\"3\"\r\n,\r\n")},
        {"tab delimited", "1\t2\n\"a\tb\"\t3,5\n\t\n", 1},
        {"a decimal comma", "1,5;2\n\"3;4\";-1,25e2\n1.5;x;\"2,5\"\n", 0, 0, 0, "de"},
        {"at column and row offsets", "1,2\n3,\"4\n5\"\n,6\n", 0, 2, 3},
        {"a text column", "007,007,x\n1,\"2\",3\n007\n", 0, 0, 0, "en",
         [](TZuroRova* g) { g->GetAbsoluteCols(1)->SetFormat(false, u"@"); }},
        {"headings and fixed rows", "1,2\nTRUE,b\n3\n4,5\n", 0, 0, 0, "en",
         [](TZuroRova* g) {
             g->SetSpreadsheetHeaders(true);
             g->SetFixedRows(2);
         }},
        {"too many columns", "1,2\n3,4\n", 0, 134217725},
        // The measure's stretches begin after line feeds, which quotes may
        // hold: wherever a cut falls, the rows are those of one walk.
        {"line feeds mostly inside quotes",
         "\"a\nb\nc\",1\n\"\n\n\",\"d\ne\"\n\"f\ng\nh\",2\n\"\n\"\n\"i\nj\",3,\"k\n\"\n"},
        {"a quote left open before the cuts", "1,\"2\n3,4\n5,6\n7,8\n9,10\n11,12\n"},
        {"a long row and a short one", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n21"},
        {"rows of many columns after short ones", "1\n2\n3\n1,2,3,4,5,6,7,8,9,10,11,12\n4\n"},
    };
    const ParsingAhead restore;
    for (const Case& c : cases) {
        SetFormatSettingsPreset(c.preset);
        for (const std::size_t part : {1, 2, 7}) {
            SCOPED_TRACE(testing::Message() << c.name << ", parts of " << part);
            const auto seen = [&](bool ahead) {
                zurorova_detail::DelimitedAhead() = {ahead ? 0 : SIZE_MAX, part, 3, 0};
                CountingGrid* grid = MakeGrid(2, 2);
                grid->Options |= pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights;
                if (c.setup) {
                    c.setup(grid);
                }
                return SeenAfterLoad(grid,
                                     [&] { return Load(c.bytes, c.kind, c.col, c.row, grid); });
            };
            const std::vector<std::string> whole = seen(false);
            EXPECT_EQ(zurorova_detail::DelimitedAhead().partsAhead, 0u);
            const std::vector<std::string> ahead = seen(true);
            if (whole.front() == "loaded") {
                EXPECT_GT(zurorova_detail::DelimitedAhead().partsAhead, 1u);
            }
            EXPECT_EQ(ahead, whole);
        }
    }
}

TEST_F(GridText, LoadDelimitedKeepsItsCellsWithinSixteenTimesTheFile) {
    // Half a megabyte of reals of 24 characters: every field a cell.
    std::string text;
    int fields = 0;
    while (text.size() < (1u << 19)) {
        text += "-123456.7890123456789012";
        text += ++fields % 10 == 0 ? "\r\n" : ",";
    }
    grid_ = MakeGrid(1, 1);
    const std::size_t before = HeapInUse();
    ASSERT_TRUE(Load(text));
    const std::size_t after = HeapInUse();
    EXPECT_EQ(grid_->UsedCells->Count(), fields);
    EXPECT_EQ(grid_->ReadAbsoluteCell(9, fields / 10 - 1)->Value.VType(), varDouble);
    EXPECT_LE(after, before + 16 * text.size());
}

TEST_F(GridText, SavingAnAreaPastTheCeilingIsRefusedBeforeAFileIsTouched) {
    // A grid file of 76 bytes naming the largest counts loads; its text
    // would hold a separator for every column of every row, far more than
    // any machine holds: the save says so at once, makes no file and
    // leaves one of that name as it was.
    const std::string ini = folder_.File("counts.ini");
    ASSERT_TRUE(qvtest::WriteFile(ini, "[Grid]\r\nAbout=v3.4.3.0\r\nAbsoluteColCount=134217725\r\n"
                                       "AbsoluteRowCount=134217725\r\n"));
    grid_->SetName("Grid1");
    ASSERT_TRUE(grid_->LoadFromIniFile(AnsiString(ini.c_str())));
    ASSERT_EQ(grid_->GetAbsoluteColCount(), 134217725);
    Put(2, 3, "one");
    TLoadCeilingScope ceiling(int64_t(1) << 30);
    const std::string kept = folder_.File("kept.csv");
    ASSERT_TRUE(qvtest::WriteFile(kept, "old\r\n"));
    const std::string fresh = folder_.File("fresh.txt");
    for (const auto& [kind, path] : {std::pair{0, kept}, std::pair{1, fresh}}) {
        SCOPED_TRACE(path);
        std::string message;
        try {
            const AnsiString name(path.c_str());
            kind == 0 ? grid_->SaveToCSV(name) : grid_->SaveToTabDelimited(name);
        } catch (const EWriteError& e) {
            message = e.Message.c_str();
        }
        EXPECT_NE(message.find("would take about 18014 TB"), std::string::npos) << message;
        EXPECT_NE(message.find("Nothing was written"), std::string::npos) << message;
    }
    EXPECT_EQ(qvtest::ReadFile(kept), "old\r\n");
    EXPECT_FALSE(qvtest::PathExists(fresh));
}

TEST_F(GridText, SavingOneTextSharedByManyCellsIsChargedForEachCell) {
    // The cells hold one text of 20,000 characters; each writes it. Ten
    // fit the ceiling and read back; a thousand, 20 MB, are refused as the
    // text grows, before a file is made.
    TLoadCeilingScope ceiling(int64_t(4) << 20);
    const Variant shared(WideString(std::u16string(20000, u'x')));
    grid_->SetColCount(2);
    for (const int cells : {10, 1000}) {
        SCOPED_TRACE(cells);
        grid_->SetRowCount(cells);
        for (int row = 0; row < cells; ++row) {
            grid_->GetAbsoluteCells(1, row)->SetValue(shared);
        }
        for (const int kind : {0, 1}) {
            const std::string path = folder_.File(kind == 0 ? "shared.csv" : "shared.txt");
            const AnsiString name(path.c_str());
            std::string message;
            try {
                kind == 0 ? grid_->SaveToCSV(name) : grid_->SaveToTabDelimited(name);
            } catch (const EWriteError& e) {
                message = e.Message.c_str();
            }
            if (cells == 10) {
                EXPECT_EQ(message, "");
                EXPECT_EQ(qvtest::ReadFile(path).size(), 10 * (20000 + 3));
            } else {
                EXPECT_EQ(message.find("The grid's text cannot be written"), 0u) << message;
                EXPECT_FALSE(qvtest::PathExists(path));
            }
            std::remove(path.c_str());
        }
    }
}

TEST_F(GridText, LoadDelimitedPastTheCeilingIsRefusedWithTheGridUnchanged) {
    // Fields of one character, in rows or on one long line, make cells many
    // times larger than the text: past the load's ceiling they are refused
    // with a message naming the file and what it would need, before
    // anything changes; under a ceiling with room the same text opens.
    constexpr std::size_t kBytes = 1 << 20;
    std::string rows;
    while (rows.size() < kBytes) {
        rows += "1,2,3,4,5,6,7,8,9,0\r\n";
    }
    std::string line;
    while (line.size() < kBytes) {
        line += "a,";
    }
    struct Case {
        const char* name;
        const std::string* bytes;
        int cells;
    };
    const Case cases[] = {
        {"rows of short numbers", &rows, int(rows.size() / 21 * 10)},
        {"one long line of short texts", &line, int(line.size() / 2)},
    };
    for (const auto& [name, bytes, cells] : cases) {
        SCOPED_TRACE(name);
        KeepOneCell();
        {
            TLoadCeilingScope ceiling(int64_t(8) << 20);
            const std::string message = LoadError(*bytes);
            ExpectRefusedAsTooLarge(message);
            EXPECT_NE(message.find(folder_.File("in.txt")), std::string::npos) << message;
            EXPECT_NE(message.find("more than the 8.4 MB"), std::string::npos) << message;
        }
        TLoadCeilingScope ceiling(int64_t(512) << 20);
        EXPECT_EQ(LoadError(*bytes), "");
        EXPECT_EQ(grid_->UsedCells->Count(), cells);
        ExpectConsistent(*grid_);
    }
}

TEST_F(GridText, LoadDelimitedChargesEachTextWhatItsCellReallyHolds) {
    // What a load is charged before it starts is what its cells then keep:
    // a ceiling a tenth below the heap the loaded cells really take refuses
    // the text, the grid as it was, and one twice above it lets it open.
    // Short texts live inside their strings, long ones take blocks of their
    // own: both are charged what they hold.
    constexpr std::size_t kBytes = 1 << 20;
    struct Case {
        const char* name;
        std::size_t length; // characters of each text
    };
    const Case cases[] = {
        {"short texts", 5},
        {"texts of 15 characters", 15},
        {"texts of 40 characters", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        std::string field(c.length, 'x');
        for (int i = 0; text.size() < kBytes; ++i) {
            field[0] = char('a' + i % 26);
            field[1] = char('a' + i / 26 % 26);
            text += field;
            text += i % 20 == 19 ? '\n' : ',';
        }
        int64_t kept = 0;
        {
            TLoadCeilingScope ceiling(int64_t(1) << 30);
            grid_ = MakeGrid(1, 1);
            const std::size_t before = HeapInUse();
            ASSERT_TRUE(Load(text));
            kept = int64_t(HeapInUse()) - int64_t(before);
            EXPECT_EQ(grid_->UsedCells->Count(), int(text.size() / (c.length + 1)));
            EXPECT_EQ(At(0, 0), std::string(1, 'a') + 'a' + std::string(c.length - 2, 'x'));
        }
        ASSERT_GT(kept, 0);
        KeepOneCell();
        {
            TLoadCeilingScope ceiling(kept * 9 / 10);
            ExpectRefusedAsTooLarge(LoadError(text));
        }
        TLoadCeilingScope ceiling(2 * kept + int64_t(text.size()));
        EXPECT_EQ(LoadError(text), "");
    }
}

TEST_F(GridText, LoadDelimitedReadsLargeQuotedAndUnclosedTexts) {
    // An unclosed quote before 256 KB of fields, a quoted field and one
    // long line of long fields: each read whole. (The texts stay small: the
    // re-fit after the load measures each cell's wrapped text, which is not
    // what is tested here.)
    constexpr std::size_t kBytes = 1 << 18;
    // Doubled quotes inside the fields keep the first quote from closing.
    const std::string word(60, 'w');
    std::string fields;
    while (fields.size() < kBytes) {
        fields += word + ",c\"\"d\r\n";
    }
    const std::string longText(1 << 12, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::tuple<int, int, std::string>> cells;
    };
    const Case cases[] = {
        {"an unclosed quote first",
         "\"open," + fields,
         {{0, 0, "\"open"}, {1, 0, word}, {2, 0, "c\"\"d"}, {0, 1, word}, {1, 1, "c\"\"d"}}},
        {"a quoted field of the whole file",
         "\"" + longText + "\r\n\"\"" + longText + "\"",
         {{0, 0, longText + "\r\n\"" + longText}}},
        {"one line of long fields",
         longText + "," + longText + ",end",
         {{0, 0, longText}, {1, 0, longText}, {2, 0, "end"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(1, 1);
        ASSERT_TRUE(Load(c.bytes));
        for (const auto& [col, row, text] : c.cells) {
            EXPECT_TRUE(At(col, row) == text) << "at " << col << "," << row;
        }
    }
}

TEST_F(GridText, SaveDelimitedWritesRealsAsTheirCellsShowThem) {
    // Reals without a format are written from their digits, as the cell's
    // plain text gives them; a decimal comma that is also the separator is
    // quoted; every real reads back to its value as shown.
    const double reals[] = {0.0,      -0.5, 1.0 / 3, 1e-7,     123456789012345678.0,
                            -2.5e300, 1e15, 99999.5, 0.000123, 6.02214076e23};
    struct Case {
        const char* name;
        char decimal, list;
    };
    const Case cases[] = {
        {"full stop and comma", '.', ','},
        {"decimal comma and semicolon", ',', ';'},
        {"decimal comma as the separator", ',', ','},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatSettings.DecimalSeparator = c.decimal;
        FormatSettings.ListSeparator = c.list;
        grid_ = MakeGrid(static_cast<int>(std::size(reals)), 1);
        std::string expected;
        for (std::size_t i = 0; i < std::size(reals); ++i) {
            grid_->GetAbsoluteCells(int(i), 0)->SetValue(Variant(reals[i]));
            std::string shown = At(int(i), 0);
            if (shown.find(c.list) != std::string::npos) {
                shown = "\"" + shown + "\"";
            }
            expected += (i > 0 ? std::string(1, c.list) : std::string()) + shown;
        }
        const std::string bytes = Saved(0);
        EXPECT_EQ(bytes, expected + "\r\n");
        CountingGrid* back = MakeGrid(1, 1);
        ASSERT_TRUE(Load(bytes, 0, 0, 0, back));
        for (std::size_t i = 0; i < std::size(reals); ++i) {
            EXPECT_EQ(At(int(i), 0, back), At(int(i), 0)) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Lines and a picture

// A grid filling a borderless form shown through the layer's test kit:
// 8 columns and 30 rows, one fixed of each.
struct ShownForm {
    ShownForm() {
        LayerTest::Init();
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 300, 200);
        form->SetClientSize(300, 200);
        grid = new OpenGrid(form.get());
        grid->SetParent(form.get());
        grid->SetAlign(alClient);
        grid->SetColCount(8);
        grid->SetRowCount(30);
        form->Show();
        LayerTest::Pump();
    }
    ~ShownForm() {
        form.reset();
        LayerTest::Reset();
    }
    std::unique_ptr<TForm> form;
    OpenGrid* grid = nullptr;
};

TEST_F(GridText, StringsAndBitmap) {
    // The lines: shown rows and columns after the headings, Windows-1252.
    grid_->SetSpreadsheetHeaders(true);
    Put(1, 1, "1");
    Put(2, 1, "hidden");
    Put(3, 1, "\xCE\xB1\xE2\x82\xAC\xC3\xA9"); // alpha is not in Windows-1252
    Put(1, 2, "row hidden");
    grid_->DoMergeAbsolute(1, 3, 3, 3);
    Put(1, 3, "a\r\nb");
    grid_->GetAbsoluteCells(4, 3)->SetCheckBox(true);
    grid_->HideColumn(2);
    grid_->HideRow(2);
    TStringList lines;
    lines.Add("gone");
    ASSERT_TRUE(grid_->SaveToStrings(&lines));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Get(0), AnsiString("1\t?\x80\xE9\t"));
    EXPECT_EQ(lines.Get(1), AnsiString("a\r\nb\t\t"));
    EXPECT_FALSE(grid_->SaveToStrings(nullptr));

    // The picture of a shown grid.
    ShownForm shown;
    OpenGrid* grid = shown.grid;
    const int w = grid->GetDefaultColWidth();
    const int h = grid->GetDefaultRowHeight();
    // Sizes the picture has: the widths and heights plus the border.
    grid->SetColWidths(2, 90);
    grid->SetRowHeights(3, 40);
    const int width = 7 * w + 90;
    const int height = 29 * h + 40;
    struct Border {
        const char* name;
        TBorderStyle style;
        bool ctl3D;
        int border;
    };
    const Border borders[] = {
        {"a single border with the 3-D look", bsSingle, true, 2},
        {"a single plain border", bsSingle, false, 1},
        {"no border", bsNone, true, 0},
    };
    // The first scrolled row, scrolled away, shows in the picture in its own
    // colour; the selected cells show unselected.
    grid->GetCells(3, 1)->SetColor(clRed);
    grid->SetSelection(2, 5, 3, 6);
    grid->SetTopRow(10);
    grid->SetLeftCol(2);
    LayerTest::Pump();
    for (const Border& b : borders) {
        SCOPED_TRACE(b.name);
        grid->SetBorderStyle(b.style);
        grid->SetCtl3D(b.ctl3D);
        LayerTest::Pump();
        const TRect bounds(grid->GetLeft(), grid->GetTop(), grid->GetWidth(), grid->GetHeight());
        const TGridRect selection = grid->GetSelection();
        TBitmap bitmap;
        ASSERT_TRUE(grid->SaveToBitmap(&bitmap));
        EXPECT_EQ(bitmap.GetWidth(), width + b.border);
        EXPECT_EQ(bitmap.GetHeight(), height + b.border);
        // Everything as it was.
        EXPECT_EQ(grid->GetTopRow(), 10);
        EXPECT_EQ(grid->GetLeftCol(), 2);
        EXPECT_EQ(grid->GetAlign(), alClient);
        EXPECT_EQ(TRect(grid->GetLeft(), grid->GetTop(), grid->GetWidth(), grid->GetHeight()),
                  bounds);
        EXPECT_EQ(grid->GetSelection(), selection);
        EXPECT_TRUE(grid->GetCellSelection()->IsCoordSelected(3, 6));
        // The picture: the red cell of row 1 right below the fixed row, and
        // the window's colour where the selection is.
        HDC dc = bitmap.GetCanvas()->GetHandle();
        const int col3 = b.border + 2 * w + 90;
        EXPECT_EQ(GetPixel(dc, col3 + 20, b.border + h + 5), static_cast<COLORREF>(0x0000FF));
        const int row5 = b.border + 4 * h + 40;
        EXPECT_EQ(GetPixel(dc, b.border + 2 * w + 20, row5 + 5), static_cast<COLORREF>(0xFFFFFF));
    }

    // A hidden grid draws nothing.
    grid->SetVisible(false);
    TBitmap untouched;
    untouched.SetSize(3, 3);
    EXPECT_FALSE(grid->SaveToBitmap(&untouched));
    EXPECT_EQ(untouched.GetWidth(), 3);
    EXPECT_EQ(untouched.GetHeight(), 3);
}

TEST_F(GridText, ABitmapTooLargeIsRefusedWithTheGridUntouched) {
    ShownForm shown;
    OpenGrid* grid = shown.grid;
    const int w = grid->GetDefaultColWidth();
    const int h = grid->GetDefaultRowHeight();
    struct Case {
        const char* name;
        int cols;
        int rows;
    };
    const Case cases[] = {
        // The width alone passes 32 bits.
        {"wider than 32 bits count", static_cast<int>((int64_t(1) << 31) / w + 10), 2},
        // Just over 256 MiB at 32 bits a pixel.
        {"more than 256 MiB of pixels",
         static_cast<int>((int64_t(64) << 20) / (30 * h + 2) / w) + 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetColCount(c.cols);
        grid->SetRowCount(c.rows);
        grid->SetLeftCol(5);
        LayerTest::Pump();
        const int left = grid->GetLeftCol();
        const int widthBefore = grid->GetWidth();
        TBitmap bitmap;
        bitmap.SetSize(2, 2);
        EXPECT_FALSE(grid->SaveToBitmap(&bitmap));
        EXPECT_EQ(bitmap.GetWidth(), 2);
        EXPECT_EQ(grid->GetLeftCol(), left);
        EXPECT_EQ(grid->GetWidth(), widthBefore);
        EXPECT_EQ(grid->GetAlign(), alClient);
    }
}

} // namespace
} // namespace zrtest
