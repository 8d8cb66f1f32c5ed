// Loading grid files: the writer's version and its decoding rules, the row,
// column and cell sections of old and new writers, round trips through our
// writer, and files that fail, which leave the grid as it was.

#include "BasePack/ZuroRova/ZuroRovaIniFile.h"
#include "BasePack/ZuroRova/ZuroRovaIniLoad_p.h"
#include "ZuroRovaTestSupport.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Jpeg.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Services.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MemoryCeiling.h"
#include "tests/support/CommonTest.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zrtest {
namespace {

// The lines of a grid file as a list (the "\n" of the text end the lines).
std::unique_ptr<TStringList> Lines(const std::string& text) {
    // getline ends a line at "\n" and drops it, so a text that ends in "\n" gives no extra empty
    // line at the end, while an empty line inside the text stays an entry. An empty text gives a
    // list without lines.
    auto list = std::make_unique<TStringList>();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        list->Add(AnsiString(line));
    }
    return list;
}

// Two upper-case digits per byte, high half first: the byte 0xD7 becomes "D7". The loop variable
// is unsigned so that bytes from 0x80 on give an index of 0 to 15 and not a negative one. The
// metafile test searches saved text for this exact form, so the case of the digits matters.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A BMP file image of a 3 x 2 bitmap.
std::string BitmapBytes() {
    // The bitmap goes through its own stream writer, so the bytes are what a real file would hold.
    // The returned string is a copy with an explicit length; it survives the stream and keeps zero
    // bytes.
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.GetCanvas()->SetPixel(0, 0, 0x0000FF);
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.GetSize()));
}

// What a grid holds, as far as a load changes it: counts, sizes, settings
// and every cell object with its value, formula and attributes.
// The headers of a BMP file image of 100,000 x 100,000 pixels at 32 bits:
// beyond every picture reader's bound, refused before the pixels are read.
std::string HugeBitmapHeader() {
    std::string bytes = "BM";
    // Writes the low byte first whatever the byte order of the machine: 100000 is 0x000186A0 and
    // goes out as A0 86 01 00.
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    const auto put16 = [&](uint16_t v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    };
    // The first and third of these numbers are both 54, because the headers are all there is: 2
    // bytes of "BM", three numbers of 4 bytes, then the 40-byte block whose own size is written
    // next.
    put32(54);
    put32(0);
    put32(54);
    put32(40);
    put32(100000);
    put32(100000);
    put16(1);
    put16(32);
    // Six zero numbers fill the 40-byte block: 4 + 4 + 4 + 2 + 2 + 24 = 40, which with the 14
    // bytes before it makes 54. No pixel data follow, so a reader that got past the size check
    // would find nothing to read.
    for (int i = 0; i < 6; ++i) {
        put32(0);
    }
    return bytes;
}

// An icon file image with one PNG entry of 6 x 5 pixels.
std::string IconBytes() {
    // SavePNG is given a path here, so the picture takes a detour through a temporary file, read
    // back in binary mode to keep its bytes unchanged. The 6 x 5 size has to agree with the first
    // two bytes of the entry below.
    TBitmap bitmap;
    bitmap.SetSize(6, 5);
    qvtest::TempFolder folder;
    const std::string path = folder.File("entry.png");
    bitmap.SavePNG(AnsiString(path));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream png;
    png << in.rdbuf();
    const std::string data = png.str();
    // The length 6 is passed because the literal begins with a zero byte; built from the pointer
    // alone, the string would be empty.
    std::string ico = std::string("\0\0\1\0\1\0", 6);
    const uint32_t size = static_cast<uint32_t>(data.size());
    // The data size is split into four bytes, lowest first. The 22 is where the PNG data start: 6
    // bytes of header and the 16 bytes of this entry.
    const unsigned char entry[16] = {6,
                                     5,
                                     0,
                                     0,
                                     1,
                                     0,
                                     32,
                                     0,
                                     static_cast<unsigned char>(size),
                                     static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 24),
                                     22,
                                     0,
                                     0,
                                     0};
    ico.append(reinterpret_cast<const char*>(entry), 16);
    return ico + data;
}

// Turns the visible state of a grid into one text, so that two grids, or one grid before and after
// a failed load, compare with a single EXPECT_EQ. It walks the used objects instead of asking for
// cells by position, so a cell object that exists but holds nothing still changes the text.
std::string Describe(TZuroRova* g) {
    std::ostringstream s;
    s << "cols=" << g->GetColCount() << " rows=" << g->GetRowCount()
      << " abscols=" << g->GetAbsoluteColCount() << " absrows=" << g->GetAbsoluteRowCount()
      << " fixed=" << g->GetFixedCols() << "," << g->GetFixedRows()
      << " colobjs=" << g->UsedColumns->Count() << " rowobjs=" << g->UsedRows->Count()
      << " cells=" << g->UsedCells->Count() << " options=" << g->Options << " wrap=" << g->WordWrap
      << " tag=" << g->ExportTag.c_str() << " font=" << g->GetFont()->GetName().c_str() << " "
      << g->GetFont()->GetSize() << " defw=" << g->GetDefaultColWidth()
      << " defh=" << g->GetDefaultRowHeight() << "\n";
    for (int c = 0; c < g->GetColCount(); ++c) {
        s << g->GetColWidths(c) << " ";
    }
    s << "\n";
    // At most 50 row heights are written, which bounds this part for grids with a great many rows.
    // A height that differs further down shows only through the row objects or the saved text.
    for (int r = 0; r < std::min(g->GetRowCount(), 50); ++r) {
        s << g->GetRowHeights(r) << " ";
    }
    s << "\n";
    std::vector<TZuroRovaCell*> cells;
    for (int i = 0; i < g->UsedCells->Count(); ++i) {
        cells.push_back(g->UsedCells->Cell(i));
    }
    // The order of cells in UsedCells depends on how they were made, by hand or by a load. Sorting
    // by column and then row takes that order out of the comparison. Columns and rows below are
    // written in the order of their collections, so for them the order does count.
    std::sort(cells.begin(), cells.end(), [](TZuroRovaCell* a, TZuroRovaCell* b) {
        return std::pair(a->AbsoluteNumber, a->AbsoluteRow) <
               std::pair(b->AbsoluteNumber, b->AbsoluteRow);
    });
    // For a picture only its presence is noted. Tests that care about the picture's content
    // compare the saved text or the graphic itself.
    for (TZuroRovaCell* cell : cells) {
        s << cell->AbsoluteNumber << "," << cell->AbsoluteRow << " span " << cell->AddCols << ","
          << cell->AddRows << " v=" << Utf8(cell->GetPlainText())
          << " f=" << Utf8(cell->GetFormula()) << " flags=" << cell->Flags
          << " hint=" << cell->GetHint().c_str() << " pic=" << (cell->GetGraphic() != nullptr)
          << "\n";
    }
    for (int i = 0; i < g->UsedColumns->Count(); ++i) {
        auto* col = static_cast<TZuroRovaColumn*>(g->UsedColumns->Items(i));
        s << "col " << col->AbsoluteNumber << " flags=" << col->Flags
          << " hidden=" << col->GetHidden() << " held=" << col->HeldWidth
          << " movable=" << col->Movable << "\n";
    }
    for (int i = 0; i < g->UsedRows->Count(); ++i) {
        auto* row = static_cast<TZuroRovaRow*>(g->UsedRows->Items(i));
        s << "row " << row->AbsoluteNumber << " hidden=" << row->GetHidden()
          << " held=" << row->HeldHeight << "\n";
    }
    return s.str();
}

// Fixture for loads into grid_ and into further grids. The list of marked texts belongs to the
// class TZuroRova and not to one grid, so it is emptied before and after each test; a text left
// behind would change how a later test reads the writer's version.
class GridIniLoad : public Checked<GridTest> {
protected:
    void SetUp() override {
        GridTest::SetUp();
        LayerTest::Init();
        TZuroRova::MarkedEditionTexts().clear();
    }
    // Takes down in the reverse order of SetUp: the grid goes while the test layer is still in
    // place, and the layer is reset last.
    void TearDown() override {
        TZuroRova::MarkedEditionTexts().clear();
        Checked<GridTest>::TearDown();
        LayerTest::Reset();
    }

    // Without a second argument the text goes into the fixture's grid_. A refusal reaches the
    // caller either as false or as an exception, so tests of bad texts need both a check of the
    // result and a catch.
    bool Load(const std::string& text, TZuroRova* grid = nullptr) {
        auto list = Lines(text);
        return (grid ? grid : grid_)->LoadFromIniStrings(list.get());
    }

    // A grid holding values, a formula, a merge, a hidden column and own
    // sizes: what a failed load must leave alone.
    void Populate(TZuroRova* g) {
        // The counts come first, because what follows uses columns up to 5 and rows up to 4, which
        // must lie inside the grid.
        g->SetColCount(6);
        g->SetRowCount(7);
        g->GetAbsoluteCells(1, 1)->SetValue(Variant(1.5));
        g->GetAbsoluteCells(2, 1)->SetValue(Variant(W("text")));
        // The spreadsheet headers are not switched on here, and "B2" then names the absolute cell
        // (1, 1). The cell (1, 2) therefore shows 1.5 * 2 = 3, the value BadFiles checks after
        // each failed load. With the headers on, as in RoundTrip, the same cell is called "A1".
        g->GetAbsoluteCells(1, 2)->SetFormula(W("B2*2"));
        g->GetAbsoluteCells(3, 3)->SetHint("note");
        g->MergeHoriz(3, 4, 4, W(""));
        g->SetColWidths(2, 91);
        g->HideColumn(5);
    }

    // The grid saved into a list, as one text.
    static std::string Saved(TZuroRova* g) {
        // A failed save is reported here, but the text is returned all the same, so the comparison
        // in the calling test still runs.
        TStringList list;
        EXPECT_TRUE(g->SaveToIniStrings(&list));
        std::string text;
        for (int i = 0; i < list.Count(); ++i) {
            // The machine section is the writer's own, not the grid's.
            if (list.Get(i).view().rfind("[Windows]", 0) == 0) {
                // Moves on to the last line of the section; the loop's own step then lands on the
                // empty line that ends it. That empty line is still added to the text, so removing
                // the section leaves one blank line where it stood.
                while (i + 1 < list.Count() && !list.Get(i + 1).IsEmpty()) {
                    ++i;
                }
                continue;
            }
            text += list.Get(i).std_str() + "\n";
        }
        return text;
    }
};

// Ends inside the [Grid] section. A test can add further grid keys straight after it or open a
// section of its own. It names no counts, so such a load gives the default of five columns, 0 to
// 4, and column 5 is the first one outside.
constexpr const char* kCurrent = "[Grid]\nAbout=v3.4.4.9 GCC Linux\n";

// ---------------------------------------------------------------------------
// Versions

TEST_F(GridIniLoad, Versions) {
    // Each case feeds a version text to ReadVersion alone, without loading a grid, and checks the
    // three results that the rest of a load depends on: the number, the way numbers are read and
    // the way text is decoded.
    struct Case {
        const char* name;
        const char* about; // null: no About key
        const char* marks; // marker texts, "|" between
        bool fromFile;
        int64_t version;
        bool localeFree;
        bool utf8;
    };
    const Case cases[] = {
        {"current writer from strings", "v3.4.4.9 GCC Linux", "", false, 34409, true, true},
        {"current writer from a file", "v3.4.4.9 GCC Linux", "", true, 34409, true, true},
        {"marked current from strings", "v3.4.4.9 .ab1", ".ab1|Mark7 8", false, 34409, true, false},
        {"marked current from a file", "v3.4.4.9 Mark7 8", ".ab1|Mark7 8", true, 34409, true, true},
        {"marks are case-sensitive", "v3.4.4.9 .AB1", ".ab1", false, 34409, true, true},
        {"3.4.4.6 unmarked", "v3.4.4.6 x", ".ab1", false, 34406, false, true},
        {"3.4.0.0 marked from a file", "v3.4.0.0 .ab1", ".ab1", true, 34000, false, false},
        {"3.3.9.9", "v3.3.9.9 x", "", false, 33909, false, false},
        {"major 2, release not a number", "v2.32 x", "", false, 23200, false, false},
        {"major 2 with a release", "v2.25 17", "", false, 22517, false, false},
        {"no version text", nullptr, "", false, 0, false, false},
        {"empty version text", "", "", false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list outlives the case, so it is emptied to keep the marks of one case out of the
        // next.
        TZuroRova::MarkedEditionTexts().clear();
        std::string marks = c.marks;
        // Splits the marks at "|": ".ab1|Mark7 8" gives ".ab1" and "Mark7 8". When no bar is left,
        // find returns npos, and min turns that into the length of the text; npos + 1 would wrap
        // to 0 and the loop would start over without end.
        for (std::size_t from = 0; !marks.empty() && from <= marks.size();) {
            const std::size_t bar = std::min(marks.find('|', from), marks.size());
            TZuroRova::MarkedEditionTexts().push_back(AnsiString(marks.substr(from, bar - from)));
            from = bar + 1;
        }
        std::string text = "[Grid]\n";
        // A null pointer leaves the key out, while an empty text writes "About=". Both must give
        // version 0, but they reach the reader in different ways.
        if (c.about) {
            text += std::string("About=") + c.about + "\n";
        }
        auto list = Lines(text);
        TZuroRovaIniFile ini(AnsiString(), list.get(), false);
        TZuroRova::TIniLoad load(grid_, &ini, c.fromFile);
        load.ReadVersion();
        EXPECT_EQ(load.WriterVersion, c.version);
        EXPECT_EQ(load.LocaleFreeNumbers, c.localeFree);
        EXPECT_EQ(load.Utf8Strings, c.utf8);
    }
}

TEST_F(GridIniLoad, VersionsDecideDecodingAndKeyNames) {
    // The UTF-8 of "α" in the grid's format and a real in a row's data.
    const std::string alpha = "\xCE\xB1";
    {
        SCOPED_TRACE("current writer: UTF-8 text, numbers without the locale");
        // The comma would make "1.5" unreadable under the user's conventions. The value still has
        // to arrive as 1.5 and without a message box, which shows that the locale was not asked.
        FormatSettings.DecimalSeparator = ',';
        ASSERT_TRUE(Load(std::string(kCurrent) + "Format=" + alpha +
                         "\n[Row.CustomData]\n1=005 1.50000000000000E+0000\n"));
        EXPECT_EQ(Utf8(grid_->Format), "α");
        EXPECT_EQ(grid_->ReadAbsoluteRow(1)->CustomData.AsDouble(), 1.5);
        EXPECT_TRUE(LayerTest::Dialogs().log.empty());
    }
    {
        SCOPED_TRACE("a marked text of 3.4.0.5 reads its UTF-8 keys as code-page text");
        TZuroRova::MarkedEditionTexts().push_back(".ab1");
        ASSERT_TRUE(Load("[Grid]\nAbout=v3.4.0.5 .ab1\nFormat=" + alpha + "\n"));
        // The letter is two bytes in UTF-8. A length of 2 means that each byte became a character
        // of its own; decoded as UTF-8 the length would be 1.
        EXPECT_EQ(grid_->Format.Length(), 2);
        TZuroRova::MarkedEditionTexts().clear();
    }
    {
        SCOPED_TRACE("no version: old key names, row heights follow the cells, locale numbers");
        // Now the comma is needed: the stored "0051,25" is the kind 005 followed by "1,25", and it
        // has to read as 1.25 because a text without a version counts as an old one with numbers
        // in the locale.
        FormatSettings.DecimalSeparator = ',';
        ASSERT_TRUE(Load("[Grid]\nColCount=7\nAbsoluteColCount=9\nRowCount=3\nFixedCols=2\n"
                         "Options=0\nFormat=" +
                         alpha + "\n[Row.CustomData]\n1=0051,25\n"));
        EXPECT_EQ(grid_->GetColCount(), 7);
        EXPECT_EQ(grid_->GetRowCount(), 3);
        EXPECT_EQ(grid_->GetFixedCols(), 2);
        // The text says Options=0, yet two options are set afterwards: for such an old writer the
        // load adds them itself.
        EXPECT_EQ(grid_->Options, pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights);
        // Below 23000 the editor follows the two options.
        EXPECT_EQ(grid_->EditorOptions & 3, eoAutoIncreaseRowHeight | eoAutoDecreaseRowHeight);
        EXPECT_EQ(grid_->Format.Length(), 2);
        EXPECT_EQ(grid_->ReadAbsoluteRow(1)->CustomData.AsDouble(), 1.25);
    }
    {
        SCOPED_TRACE("3.1.0.0: absolute column and row counts");
        ASSERT_TRUE(Load("[Grid]\nAbout=v3.1.0.0 x\nColCount=7\nAbsoluteColCount=9\n"
                         "RowCount=3\nAbsoluteRowCount=4\n"));
        EXPECT_EQ(grid_->GetColCount(), 9);
        EXPECT_EQ(grid_->GetRowCount(), 4);
    }
    {
        SCOPED_TRACE("2.50: absolute columns, rows still by their old name");
        // 2.50 counts as 25000. Columns already take the absolute key here and rows do not, so the
        // two key names changed at different versions and cannot share one limit.
        ASSERT_TRUE(Load("[Grid]\nAbout=v2.50 x\nColCount=7\nAbsoluteColCount=9\n"
                         "RowCount=3\nAbsoluteRowCount=4\n"));
        EXPECT_EQ(grid_->GetColCount(), 9);
        EXPECT_EQ(grid_->GetRowCount(), 3);
    }
}

TEST_F(GridIniLoad, OldNumbersTheLocaleDoesNotReadShowAMessage) {
    FormatSettings.DecimalSeparator = '.';
    // One answer for each box the load is going to show. The third value reads without a box, and
    // the size of the log below would give away an extra one.
    LayerTest::Dialogs().Answer("Check your system locale:", mrOk);
    LayerTest::Dialogs().Answer("Check your system locale:", mrOk);
    ASSERT_TRUE(
        Load("[Grid]\nAbout=v3.4.0.0 x\n[Row.CustomData]\n1=0051,5\n2=0052.50\n3=0053.5\n"));
    // Each box shows, the value becomes "?", and reading goes on.
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 2u);
    // 27 is the length of the first line of the message, 25 characters and the CR LF.
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text.view().substr(0, 27),
              "Check your system locale:\r\n");
    EXPECT_NE(LayerTest::Dialogs().log[0].Text.view().find("\"1,5\""), std::string_view::npos);
    // "2.50" does read as a number, but writing that number gives "2.5". The load compares the two
    // texts, and a difference is enough to refuse the value.
    EXPECT_EQ(LayerTest::Dialogs().log[1].Text, "Check your system locale:\r\n\"2.50\" <> \"2.5\"");
    EXPECT_EQ(grid_->ReadAbsoluteRow(1)->CustomData.AsString(), "?");
    EXPECT_EQ(grid_->ReadAbsoluteRow(2)->CustomData.AsString(), "?");
    EXPECT_EQ(grid_->ReadAbsoluteRow(3)->CustomData.AsDouble(), 3.5);
}

TEST_F(GridIniLoad, GridKeysAndTheirDefaults) {
    // Headers are on before the load and the text switches them off, so the checks below can tell
    // whether a default was taken from the state before or after.
    grid_->SetSpreadsheetHeaders(true);
    ASSERT_TRUE(Load(std::string(kCurrent) +
                     "FixedColor=255\nSpreadsheetHeaders=0\nExportTag=\nWordWrap=0\n"
                     "CellMargins.Left=300\n"));
    // FixedColor=255 does not reach ButtonColor, which has its default. The text has no key for
    // the colour of the sort indicator, and there the 255 turns up.
    EXPECT_EQ(grid_->ButtonColor, clBtnFace);
    // SortColumn follows the headers the grid had before the load.
    EXPECT_EQ(grid_->GetSortColumn(), 1);
    EXPECT_FALSE(grid_->GetSpreadsheetHeaders());
    EXPECT_EQ(grid_->SortIndicatorColor, 255);
    // An empty tag is stored as it is, past the setter's refusal.
    EXPECT_TRUE(grid_->ExportTag.IsEmpty());
    EXPECT_FALSE(grid_->WordWrap);
    // The margin keeps one byte, so 300 becomes 44 without an error.
    EXPECT_EQ(grid_->CellMargins.Left, 300 % 256);
    EXPECT_EQ(grid_->GetFont()->GetName(), "Arial");
    EXPECT_EQ(grid_->GetFont()->GetSize(), 10);

    ASSERT_TRUE(Load(kCurrent));
    // The load before this one switched the headers off, and now the sort column comes out as 0.
    // The two loads must stay in this order, or both results change.
    EXPECT_EQ(grid_->GetSortColumn(), 0);
    // A key that is absent gives the default tag, in contrast to the empty key above, which left
    // the tag empty.
    EXPECT_EQ(grid_->ExportTag, "ZuroRovaTag");
    EXPECT_EQ(grid_->GetColCount(), 5);
    EXPECT_EQ(grid_->GetFixedRows(), 1);

    // Below 32100 the text border widens the four margins.
    ASSERT_TRUE(Load("[Grid]\nAbout=v3.2.0.0 x\nBorderForText=3\n"));
    EXPECT_EQ(grid_->CellMargins.Left, 5);
    EXPECT_EQ(grid_->CellMargins.Top, 3);
    EXPECT_EQ(grid_->CellMargins.Right, 7);
}

// ---------------------------------------------------------------------------
// Rows, columns and cells

TEST_F(GridIniLoad, RowsColumnsCells) {
    {
        SCOPED_TRACE("below 23000: one section per cell, CheckBox, codes shifted");
        // The section name holds column and row, and its numbered lines are joined with CR LF. In
        // "0==A1*2" the first "=" ends the key and the second marks a formula. The cell at 9 9
        // lies outside the 4 x 4 counts and is passed over here, whereas the sections of a current
        // writer refuse such a cell.
        ASSERT_TRUE(Load("[Grid]\nAbout=v2.25 x\nColCount=4\nRowCount=4\n"
                         "[1 1]\n0=x\n1=y\n[2 1]\n0==A1*2\n[9 9]\n0=beyond the counts\n"
                         "[CheckBox]\n1 2=12\n2 2=0x\n"
                         "[Cell.TextLayout]\n1 1=1\n[Cell.TextAlignment]\n1 1=2\n"
                         "[OuterBorders]\n1 1=255 2\n"));
        // Four cells: two from their own sections and two from [CheckBox]. The count comes before
        // the calls of GetAbsoluteCells, so that a cell made by a lookup could not change it.
        EXPECT_EQ(grid_->UsedCells->Count(), 4);
        const Variant v = grid_->GetAbsoluteCells(1, 1)->Value;
        EXPECT_EQ(v.VType(), varString);
        EXPECT_EQ(v.AsString(), "x\r\ny");
        EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(2, 1)->GetFormula()), "A1*2");
        EXPECT_EQ(Text("B1"), "");
        TZuroRovaCell* check = grid_->GetAbsoluteCells(1, 2);
        EXPECT_TRUE(check->GetCheckBox());
        // The value "12" is two characters: the first is the check state, the second the
        // alignment. "0x" has no digit for the alignment and still makes a check box, one that is
        // not checked.
        EXPECT_TRUE(check->GetCheckBoxChecked());
        EXPECT_EQ(check->GetCheckBoxAlignment(), taCenter);
        EXPECT_TRUE(grid_->GetAbsoluteCells(2, 2)->GetCheckBox());
        EXPECT_FALSE(grid_->GetAbsoluteCells(2, 2)->GetCheckBoxChecked());
        TZuroRovaCell* cell = grid_->GetAbsoluteCells(1, 1);
        EXPECT_EQ(cell->GetTextLayout(), tlCenter);
        EXPECT_EQ(cell->GetHorizontalAlignment(), haCenter);
        const TZuroRovaCellOuterBorder* border = cell->ReadFOuterBorder();
        ASSERT_NE(border, nullptr);
        EXPECT_EQ(border->GetColor(), 255);
        EXPECT_EQ(border->GetWidth(), 2);
    }
    {
        SCOPED_TRACE("alignment and word-wrap offsets by version");
        struct Case {
            const char* about;
            const char* lines;
            TZuroRovaHorizontalAlignment alignment;
            bool wordWrap;
        };
        const Case cases[] = {
            {"v3.0.0.0 x", "[Cell.TextAlignment]\n1 1=2\n[Cell.WordWrap]\n1 1=1\n", haRight, false},
            {"v3.4.3.0 x", "[Cell.HorizontalAlignment]\n1 1=3\n[Cell.WordWrap]\n1 1=2\n", haCenter,
             true},
            {"v3.4.4.9 x", "[Cell.HorizontalAlignment]\n1 1=3\n[Cell.WordWrap]\n1 1=1\n", haRight,
             true},
            {"v3.4.4.9 x", "[Cell.HorizontalAlignment]\n1 1=7\n[Cell.WordWrap]\n1 1=0\n", haGeneral,
             false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.about) + " " + c.lines);
            ASSERT_TRUE(Load(std::string("[Grid]\nAbout=") + c.about + "\n" + c.lines));
            TZuroRovaCell* cell = grid_->GetAbsoluteCells(1, 1);
            EXPECT_EQ(cell->GetHorizontalAlignment(), c.alignment);
            EXPECT_EQ(cell->GetWordWrap(), c.wordWrap);
        }
    }
    {
        SCOPED_TRACE("values equal to the inherited ones are the cell's own");
        ASSERT_TRUE(Load(std::string(kCurrent) + "[Cell.HorizontalAlignment]\n1 1=0\n"
                                                 "[Cell.WordWrap]\n1 1=1\n[Col.Format]\n2=\n"));
        TZuroRovaCell* cell = grid_->GetAbsoluteCells(1, 1);
        // The getters would return the same values for a cell that merely inherits them. Only
        // these questions show that the load stored them in the cell. For the column, "2=" with
        // nothing behind it is enough to end the inheritance of the format.
        EXPECT_TRUE(cell->IsHorizontalAlignmentStored());
        EXPECT_TRUE(cell->IsWordWrapStored());
        EXPECT_FALSE(grid_->GetAbsoluteCols(2)->GetParentFormat(false));
    }
    {
        SCOPED_TRACE("borders in twelve numbers");
        ASSERT_TRUE(
            Load(std::string(kCurrent) + "[InnerBorders]\n2 2=1 2 3 4 10 20 30 40 50 60 70 80\n"));
        const TZuroRovaCellInnerBorder* b = grid_->GetAbsoluteCells(2, 2)->ReadFInnerBorder();
        ASSERT_NE(b, nullptr);
        // Each width gets its own decimal place: 1 + 2 * 10 + 3 * 100 + 4 * 1000 = 4321. Two sides
        // read in the wrong order would give another number. The widths come first in the line and
        // the eight colours follow, so 20 is the second colour and 80 the last.
        EXPECT_EQ(b->GetWidthLeft() + b->GetWidthTop() * 10 + b->GetWidthRight() * 100 +
                      b->GetWidthBottom() * 1000,
                  4321);
        EXPECT_EQ(b->GetColorTop(), 20);
        EXPECT_EQ(b->GetColorBottomRight(), 80);
    }
    {
        SCOPED_TRACE("columns: widths of hidden lines kept, word wrap, old alignments");
        ASSERT_TRUE(Load(std::string(kCurrent) +
                         "AbsoluteColCount=5\nAbsoluteRowCount=6\nWordWrap=0\n"
                         "[Col.Width]\n2=100\n[Col.Visible]\n2=\n[RowHeights]\n3=40\n"
                         "[Row.Visible]\n3=\n[Col.WordWrap]\n1=\n"
                         "[Col.FixedRowsColor]\n4=255\n"));
        // Column 2 is listed in [Col.Visible] with an empty value, which hides it: four of the
        // five absolute columns remain. Its width of 100 is not lost but kept in HeldWidth, as the
        // height of row 3 is in HeldHeight.
        EXPECT_EQ(grid_->GetColCount(), 4);
        EXPECT_EQ(grid_->GetAbsoluteColCount(), 5);
        EXPECT_EQ(grid_->ReadAbsoluteColumn(2)->HeldWidth, 100);
        EXPECT_EQ(grid_->ReadAbsoluteRow(3)->HeldHeight, 40);
        // Column 1 is listed and wraps although the grid does not, so the value is its own. Column
        // 3 is not listed and takes the grid's setting.
        EXPECT_TRUE(grid_->GetAbsoluteCols(1)->GetWordWrap(false));
        EXPECT_FALSE(grid_->GetAbsoluteCols(1)->GetParentWordWrap(false));
        EXPECT_FALSE(grid_->GetAbsoluteCols(3)->GetWordWrap(false));
        EXPECT_TRUE(grid_->GetAbsoluteCols(3)->GetParentWordWrap(false));
        // The argument true asks for the fixed rows of the column and false for the rest. A colour
        // read for the fixed rows must leave the other part inheriting.
        EXPECT_EQ(grid_->GetAbsoluteCols(4)->GetColor(true), 255);
        EXPECT_TRUE(grid_->GetAbsoluteCols(4)->GetParentColor(false));

        ASSERT_TRUE(Load("[Grid]\nAbout=v3.4.0.0 x\n[Col.TextAlignment]\n1=0\n2=1\n3=2\n"));
        // In these old codes 0 leaves the column with the alignment of the grid, 1 is right and 2
        // is centre.
        EXPECT_TRUE(grid_->GetAbsoluteCols(1)->GetParentHorizontalAlignment(false));
        EXPECT_EQ(grid_->GetAbsoluteCols(2)->GetHorizontalAlignment(false), haRight);
        EXPECT_EQ(grid_->GetAbsoluteCols(3)->GetHorizontalAlignment(false), haCenter);
    }
    {
        SCOPED_TRACE("column fonts: only the keys present, defaults from the grid's font");
        ASSERT_TRUE(Load(std::string(kCurrent) + "Font.Name=Liberation Serif\nFont.Size=12\n"
                                                 "[Col.Font.Size]\n2=20\n2=30\n"
                                                 "[Col.FixedRowsFont.Style]\n3=1\n"));
        // Two columns have objects, one for each column named. The key 2 appears twice, and the
        // first line counts, so the size is 20 and not 30. Column 3 brings only a style; its size
        // of 12 comes from the grid's font.
        EXPECT_EQ(grid_->UsedColumns->Count(), 2);
        const TFont& font = grid_->GetAbsoluteCols(2)->CalcFont(false);
        EXPECT_EQ(font.GetSize(), 20);
        EXPECT_EQ(font.GetName(), "Liberation Serif");
        EXPECT_TRUE(grid_->GetAbsoluteCols(3)->CalcFont(true).GetStyle().Contains(fsBold));
        EXPECT_EQ(grid_->GetAbsoluteCols(3)->CalcFont(true).GetSize(), 12);
    }
    {
        SCOPED_TRACE("crossing merges grow the area");
        // The first area covers columns and rows 1 to 2, the second 2 to 3; they share the cell
        // (2, 2). The result is one area from 1 to 3, which is two added columns and rows, and
        // asking for (3, 3) returns the cell at its corner.
        ASSERT_TRUE(Load(std::string(kCurrent) + "[Unions]\n1 1=2 2\n2 2=3 3\n"));
        TZuroRovaCell* merged = grid_->ReadAbsoluteCell(1, 1);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->AddCols, 2);
        EXPECT_EQ(merged->AddRows, 2);
        EXPECT_EQ(grid_->ReadAbsoluteCell(3, 3), merged);
    }
    {
        SCOPED_TRACE("formula and value: the formula's result wins");
        // The stored result is deliberately wrong: A1 holds 1.5, so the formula gives 3, while the
        // text says 9. The formula also stands before the value it refers to, so it cannot be
        // final until the whole text has been read.
        ASSERT_TRUE(Load(std::string(kCurrent) + "SpreadsheetHeaders=1\n"
                                                 "[Formula]\n1 2=A1*2\n[Value]\n"
                                                 "1 1=005 1.50000000000000E+0000\n"
                                                 "1 2=005 9.00000000000000E+0000\n"));
        EXPECT_EQ(grid_->GetAbsoluteCells(1, 2)->Value.AsDouble(), 3.0);
    }
}

TEST_F(GridIniLoad, Pictures) {
    const std::string bmp = Hex(BitmapBytes());
    TBitmap source;
    source.SetSize(4, 3);
    TJPEGImage jpeg;
    jpeg.Assign(&source);
    TMemoryStream jpegStream;
    jpeg.SaveToStream(&jpegStream);
    const std::string jpegHex = Hex(std::string(reinterpret_cast<const char*>(jpegStream.Memory()),
                                                static_cast<std::size_t>(jpegStream.GetSize())));
    // A bitmap entry is "B", a digit for transparency, eight digits of the transparent colour and
    // the file in hexadecimal; "J" has the digit but no colour, "I" neither. From 1 2 on the
    // entries are broken one way each: a colour that is not hexadecimal, data cut short, an
    // unknown letter, a metafile of two bytes, a bitmap labelled as JPEG and a bitmap of excessive
    // size. The value section comes last to show that reading went on past them.
    ASSERT_TRUE(Load(std::string(kCurrent) + "[Graphic]\n1 1=B000FFFFFF" + bmp +
                     "\n2 1=B100FF0000" + bmp + "\n3 1=J1" + jpegHex + "\n4 1=I" +
                     Hex(IconBytes()) + "\n1 2=B1ZZZZZZZZ" + bmp + "\n2 2=B000000000" +
                     bmp.substr(0, 20) + "ZZ" + "\n3 2=Q00" + "\n4 2=M0102\n1 3=J0" + bmp +
                     "\n2 3=B000000000" + Hex(HugeBitmapHeader()) + "\n[Value]\n4 4=008after\n"));
    const auto graphic = [&](int c, int r) { return grid_->GetAbsoluteCells(c, r)->GetGraphic(); };
    ASSERT_NE(graphic(1, 1), nullptr);
    EXPECT_EQ(graphic(1, 1)->GetWidth(), 3);
    EXPECT_FALSE(graphic(1, 1)->GetTransparent());
    ASSERT_NE(graphic(2, 1), nullptr);
    EXPECT_TRUE(graphic(2, 1)->GetTransparent());
    EXPECT_EQ(static_cast<TBitmap*>(graphic(2, 1))->GetTransparentColor(), 0x00FF0000);
    // The cast checks the class that was created, not just that a picture exists. The width of 4
    // differs from the 3 of the bitmap entries, so a mix-up between the cells would show as well.
    ASSERT_NE(dynamic_cast<TJPEGImage*>(graphic(3, 1)), nullptr);
    EXPECT_EQ(graphic(3, 1)->GetWidth(), 4);
    EXPECT_TRUE(graphic(3, 1)->GetTransparent());
    ASSERT_NE(dynamic_cast<TIcon*>(graphic(4, 1)), nullptr);
    EXPECT_EQ(graphic(4, 1)->GetWidth(), 6);
    // What does not load leaves no picture, and the load goes on.
    for (auto [c, r] : {std::pair{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}}) {
        SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
        EXPECT_EQ(graphic(c, r), nullptr);
    }
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(4, 4)->GetPlainText()), "after");
}

// Metafile pictures ("M") load and save through the metafile class: an
// enhanced metafile keeps its bytes and size through a save and a load; a
// placeable Windows metafile loads, saves back in its own form and plays
// the same picture.
TEST_F(GridIniLoad, MetafilePictures) {
    TMetafile enhanced;
    enhanced.SetWidth(30);
    enhanced.SetHeight(20);
    {
        // The block matters: the drawing is put into the metafile when the canvas is destroyed.
        // Assign below has to come after that, or it would copy an empty picture.
        TMetafileCanvas canvas(&enhanced, nullptr);
        canvas.GetBrush()->SetColor(clRed);
        canvas.FillRect(TRect(0, 0, 15, 20));
        canvas.GetBrush()->SetColor(clBlue);
        canvas.FillRect(TRect(15, 0, 30, 20));
    }
    TMetafile placeable;
    placeable.Assign(&enhanced);
    // Only the copy changes to the Windows form, so the test has the same drawing in both forms.
    placeable.SetEnhanced(false);
    grid_->SetColCount(4);
    grid_->SetRowCount(4);
    grid_->GetAbsoluteCells(1, 1)->SetGraphic(&enhanced);
    grid_->GetAbsoluteCells(2, 1)->SetGraphic(&placeable);
    const std::string saved = Saved(grid_);
    // "M" and the metafile's own stream form: the enhanced header record,
    // the placeable key.
    EXPECT_NE(saved.find("\n1 1=M" + Hex(enhanced.EnhancedBytes()) + "\n"), std::string::npos);
    EXPECT_NE(saved.find("\n2 1=MD7CDC69A"), std::string::npos);

    TZuroRova* other = MakeGrid("Grid2", 3, 3);
    ASSERT_TRUE(Load(saved, other));
    // The bytes of the Windows form are not compared; the picture is. It is played into a 30 x 20
    // bitmap, and one pixel is taken from each half: x = 5 lies in the red part, which ends at 15,
    // and x = 25 in the blue one.
    const auto played = [](TGraphic* graphic) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(30, 20);
        graphic->Draw(bitmap.GetCanvas(), TRect(0, 0, 30, 20));
        return std::pair{bitmap.GetCanvas()->GetPixel(5, 10), bitmap.GetCanvas()->GetPixel(25, 10)};
    };
    auto* first = dynamic_cast<TMetafile*>(other->GetAbsoluteCells(1, 1)->GetGraphic());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetEnhanced());
    EXPECT_EQ(first->GetWidth(), 30);
    EXPECT_EQ(first->GetHeight(), 20);
    EXPECT_EQ(first->EnhancedBytes(), enhanced.EnhancedBytes());
    auto* second = dynamic_cast<TMetafile*>(other->GetAbsoluteCells(2, 1)->GetGraphic());
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->GetEnhanced());
    EXPECT_EQ(second->GetWidth(), 30);
    EXPECT_EQ(played(second), played(&enhanced));
    // Equality alone would also hold if both pictures played as nothing, so the colours themselves
    // are checked too.
    EXPECT_EQ(played(second), (std::pair{clRed, clBlue}));
    // Saved again, the enhanced picture writes the same bytes and the
    // Windows one its own form again.
    const std::string again = Saved(other);
    EXPECT_NE(again.find("\n1 1=M" + Hex(enhanced.EnhancedBytes()) + "\n"), std::string::npos);
    EXPECT_NE(again.find("\n2 1=MD7CDC69A"), std::string::npos);
}

TEST_F(GridIniLoad, LinesOutsideTheKeyFormArePassedOver) {
    // The second line of a multi-line hint, as the writer leaves it.
    ASSERT_TRUE(Load(std::string(kCurrent) + "[Hint]\n1 1=first line\nsecond line\n"
                                             "[Value]\n2 1=008a\nx y=008b\n1=008c\n"
                                             "[Col.MaxWidth]\nwide=9\n2=40abc\n"));
    // A line whose key is not two numbers is skipped in cell sections: "second line" has no "=",
    // "x y" has no numbers and "1" has just one. What remains is the cell with the hint and the
    // cell 2 1, which gives the count of two.
    EXPECT_EQ(grid_->GetAbsoluteCells(1, 1)->GetHint(), "first line");
    EXPECT_EQ(grid_->UsedCells->Count(), 2);
    // The integer scanner takes what it read before the letters.
    EXPECT_EQ(grid_->ReadAbsoluteColumn(2)->MaxWidth, 40);
    EXPECT_EQ(grid_->UsedColumns->Count(), 1);
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(GridIniLoad, RoundTrip) {
    // Sets a value that differs from the default in as many kinds of section as possible, then
    // checks that save, load and save again give the same text. A new stored property belongs in
    // this list, otherwise nothing here notices that it is lost.
    TZuroRova* g = grid_;
    g->SetColCount(8);
    g->SetRowCount(9);
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->SetSpreadsheetHeaders(true);
    g->WordWrap = false;
    g->ExportTag = "TAG";
    g->PrintHeader->GetLines()->Add("head line");
    g->PrintFooter->Alignment = taCenter;
    // 0.125 is exact in binary, so the stored text and the value read from it cannot differ by
    // rounding.
    g->PrintMargins->Left = 0.125;
    g->Format = W("0.00");
    TFont big;
    big.Assign(g->GetFont());
    big.SetSize(14);
    g->SetFont(&big);
    g->GetAbsoluteCells(1, 1)->SetValue(Variant(1.5));
    // Holds two things the text form has to convert: a line break, which would split the value
    // over two lines of the ini text, and a letter outside ASCII.
    g->GetAbsoluteCells(2, 1)->SetValue(Variant(W("a\r\nb α")));
    g->GetAbsoluteCells(3, 1)->SetValue(Variant(int32_t{7}));
    g->GetAbsoluteCells(4, 1)->SetValue(Variant::FromError(kErrorDiv0Code));
    g->GetAbsoluteCells(5, 1)->SetValue(Variant(std::numeric_limits<double>::infinity()));
    g->GetAbsoluteCells(1, 2)->SetFormula(W("A1*2"));
    TZuroRovaCell* c = g->GetAbsoluteCells(2, 3);
    c->SetHint("hint");
    c->SetColor(0x123456);
    c->SetFormat(W("#,##0"));
    c->SetHorizontalAlignment(haRight);
    c->SetWordWrap(true);
    c->SetCheckBox(true);
    c->SetCheckBoxChecked(true);
    c->SetReadOnly(true);
    c->SetMaxLength(12);
    c->SetCustomData(Variant(W("custom")));
    c->GetFont()->SetName("Liberation Mono");
    c->GetFont()->SetStyle(TFontStyles() << fsItalic);
    c->GetOuterBorder()->SetColor(0x00FF00);
    c->GetOuterBorder()->SetWidth(2);
    c->GetInnerBorder()->SetWidthLeft(3);
    c->SetSelectedColor(0x0000FF);
    TBitmap bitmap;
    bitmap.SetSize(5, 4);
    g->GetAbsoluteCells(3, 3)->GetPicture()->SetGraphic(&bitmap);
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    g->GetAbsoluteCells(4, 3)->GetPicture()->SetGraphic(&jpeg);
    TZuroRovaColumn* col = g->GetAbsoluteCols(3);
    col->SetColor(false, 0x202020);
    col->SetColor(true, 0x303030);
    col->SetFormat(true, W("@"));
    col->SetHorizontalAlignment(false, haCenter);
    col->SetReadOnly(false, true);
    col->SetWordWrap(false, true);
    col->Movable = false;
    col->SetMinWidth(10);
    col->CustomData = Variant(2.25);
    TFont colFont;
    colFont.Assign(g->GetFont());
    colFont.SetSize(9);
    // The column font is 9 while the grid's is 14. With equal sizes a column that had lost its own
    // font would look the same.
    col->SetFont(false, colFont);
    TZuroRovaRow* row = g->GetAbsoluteRows(4);
    row->Resizable = false;
    row->SetMaxHeight(90);
    g->SetColWidths(2, 80);
    g->SetRowHeights(5, 33);
    g->MergeHoriz(5, 6, 6, W(""));
    g->HideColumn(7);
    g->HideRow(8);

    const std::string first = Saved(g);
    TZuroRova* other = MakeGrid("Grid2", 3, 3);
    // From strings and from a file alike, the copy saves the same text.
    ASSERT_TRUE(Load(first, other));
    // Equal texts show that nothing the writer stores was lost. Describe then compares what the
    // text alone does not show, such as the number of objects. The target started as a 3 x 3 grid,
    // so its counts too must have come from the text.
    EXPECT_EQ(Saved(other), first);
    EXPECT_EQ(other->GetAbsoluteCells(1, 2)->Value.AsDouble(), 3.0);
    EXPECT_EQ(Describe(other), Describe(g));

    qvtest::TempFolder folder;
    const std::string path = folder.File("grid.ini");
    ASSERT_TRUE(g->SaveToIniFile(AnsiString(path)));
    TZuroRova* third = MakeGrid("Grid3", 3, 3);
    ASSERT_TRUE(third->LoadFromIniFile(AnsiString(path)));
    EXPECT_EQ(Saved(third), first);

    // Loading twice gives the same grid: nothing of the first load stays.
    ASSERT_TRUE(third->LoadFromIniFile(AnsiString(path)));
    EXPECT_EQ(Describe(third), Describe(other));
    EXPECT_EQ(Saved(third), first);
}

// ---------------------------------------------------------------------------
// Files that fail

TEST_F(GridIniLoad, BadFiles) {
    // All cases run on this one grid, and both pictures of it are taken once. Anything a failed
    // load leaves behind therefore fails the checks of that case and of those after it.
    Populate(grid_);
    const std::string before = Describe(grid_);
    const std::string saved = Saved(grid_);
    struct Case {
        const char* name;
        std::string text;
        // What a file of the text is refused for; none for a conversion
        // error or the assertion.
        const char* outOfRange;
    };
    // The counts are raised so that column 65537 and row 70000 lie inside the grid. With smaller
    // counts the merges would be refused for their position, and the limit on the span would not
    // be reached.
    const std::string big = "[Grid]\nAbout=v3.4.4.9 x\nAbsoluteColCount=100000\n"
                            "AbsoluteRowCount=100000\n";
    const char* const column = "it names a column outside the grid's column count";
    const char* const row = "it names a row outside the grid's row count";
    const char* const span = "it merges more than 65,536 columns or rows into one cell";
    // With the default counts column 5 is just outside. The row number 99999999999 does not fit
    // into 32 bits and must still be reported as a row outside the grid, not wrap round to a valid
    // one. The last case fails after a good value has been read, so it shows that earlier sections
    // are not kept either.
    const Case cases[] = {
        {"version not of the pattern", "[Grid]\nAbout=vX.4.4.9\n", nullptr},
        {"version release not a number", "[Grid]\nAbout=v3.4.4.x9\n", nullptr},
        {"flag key not a number", std::string(kCurrent) + "[Col.Movable]\nfirst=\n", nullptr},
        {"flag line without a key", std::string(kCurrent) + "[Row.Visible]\nnothing\n", nullptr},
        {"strict value not a number", std::string(kCurrent) + "[Col.Color]\n1=red\n", nullptr},
        {"cell font size not a number", std::string(kCurrent) + "[Cell.Font.Size]\n1 1=big\n",
         nullptr},
        {"typed value that does not scan", std::string(kCurrent) + "[Value]\n1 1=005 1.5x\n",
         nullptr},
        {"error code not decimal", std::string(kCurrent) + "[Value]\n1 1=00Aabc\n", nullptr},
        {"kind not hexadecimal", std::string(kCurrent) + "[Col.CustomData]\n1=0G5 1\n", nullptr},
        {"cell beyond the counts", std::string(kCurrent) + "[Value]\n5 1=008x\n", column},
        {"negative cell", std::string(kCurrent) + "[Hint]\n-1 1=x\n", column},
        {"column beyond the counts", std::string(kCurrent) + "[Col.Width]\n5=10\n", column},
        {"row beyond the counts", std::string(kCurrent) + "[RowHeights]\n99999999999=10\n", row},
        {"hidden column beyond", std::string(kCurrent) + "[Col.Visible]\n7=\n", column},
        {"merge key beyond", std::string(kCurrent) + "[Unions]\n6 1=7 1\n", column},
        {"merge wider than a span", big + "[Unions]\n1 1=65537 1\n", span},
        {"merge taller than a span", big + "[Unions]\n1 1=1 70000\n", span},
        {"late failure after good sections",
         std::string(kCurrent) + "[Value]\n1 1=008ok\n[Row.Visible]\n9=\n", row},
    };
    // A load that fails leaves the grid as it was, and its finishing steps
    // ran: the formula is current, the cursor home.
    const auto unchanged = [&] {
        // Describe and the saved text cover different things, so both are compared.
        EXPECT_EQ(Describe(grid_), before);
        EXPECT_EQ(Saved(grid_), saved);
        EXPECT_EQ(grid_->GetAbsoluteCells(1, 2)->Value.AsDouble(), 3.0);
        EXPECT_EQ(grid_->GetCol(), grid_->GetFixedCols());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this flag a text that loaded without complaint would run past both handlers, and
        // the case would fail only through the changed grid.
        bool threw = false;
        try {
            Load(c.text);
        } catch (const EInvalidGridOperation& e) {
            threw = true;
            // Both kinds of refusal arrive as the same class, so the message has to tell them
            // apart: a fixed text for a position or span, and the beginning of an assertion for a
            // text that breaks the form.
            if (c.outOfRange) {
                EXPECT_EQ(e.Message, "Grid index out of range");
            } else {
                EXPECT_EQ(e.Message.view().substr(0, 17), "Assertion failure");
            }
        } catch (const EConvertError&) {
            threw = true;
            EXPECT_FALSE(c.outOfRange);
        }
        EXPECT_TRUE(threw);
        unchanged();
        if (!c.outOfRange)
            continue;

        // From a file, the refusal names the file, as its other refusals do.
        qvtest::TempFile file(c.text, "bad.ini");
        // Stays empty if the load throws nothing, and the comparison below then fails, so no
        // separate flag is needed.
        std::string message;
        try {
            grid_->LoadFromIniFile(AnsiString(file.Path()));
        } catch (const EInvalidGridOperation& e) {
            message = e.Message.c_str();
        }
        EXPECT_EQ(message, "The file \"" + file.Path() + "\" cannot be opened: " + c.outOfRange +
                               ". The grid is unchanged.");
        unchanged();
    }

    // An empty file answers false and changes nothing; so does a missing one.
    qvtest::TempFile empty("", "empty.ini");
    // These three answer false instead of throwing: there is no text to refuse, so the caller gets
    // no message either.
    EXPECT_FALSE(grid_->LoadFromIniFile(AnsiString(empty.Path())));
    EXPECT_FALSE(grid_->LoadFromIniFile(AnsiString(empty.Path() + ".none")));
    EXPECT_FALSE(grid_->LoadFromIniStrings(nullptr));
    EXPECT_EQ(Describe(grid_), before);
}

TEST_F(GridIniLoad, ACutFileLoadsOrFailsWhole) {
    TZuroRova* source = MakeGrid("Source", 4, 4);
    Populate(source);
    source->GetAbsoluteCells(2, 2)->GetOuterBorder()->SetWidth(1);
    source->GetAbsoluteRows(3)->CustomData = Variant(W("row data"));
    auto all = Lines(Saved(source));
    int failed = 0;
    // Runs from no line at all up to and including the full count, so the last pass is the
    // complete text. Each pass builds new grids, because a load that succeeds changes its target.
    for (int cut = 0; cut <= all->Count(); ++cut) {
        SCOPED_TRACE("lines kept: " + std::to_string(cut));
        TStringList part;
        for (int i = 0; i < cut; ++i) {
            part.Add(all->Get(i));
        }
        std::unique_ptr<TZuroRova> target(MakeGrid("Target", 3, 3));
        Populate(target.get());
        const std::string before = Describe(target.get());
        bool loaded = false;
        try {
            // If this throws, loaded keeps its false. A refusal by exception and one by result are
            // then treated alike: in both the target must be as it was.
            loaded = target->LoadFromIniStrings(&part);
        } catch (const EInvalidGridOperation&) {
        } catch (const EConvertError&) {
        }
        if (!loaded) {
            ++failed;
            EXPECT_EQ(Describe(target.get()), before);
            continue;
        }
        // A load that completes gives what the same text gives any grid.
        std::unique_ptr<TZuroRova> fresh(MakeGrid("Fresh", 2, 2));
        // The second grid was empty and of another size. If the two agree, nothing of what
        // Populate had put into the target came through the load.
        ASSERT_TRUE(fresh->LoadFromIniStrings(&part));
        EXPECT_EQ(Describe(target.get()), Describe(fresh.get()));
    }
    // Cuts inside the counts' key, before the values, fail: the test covers
    // both roads.
    EXPECT_GT(failed, 0);
    // There is one pass more than there are lines, so fewer failures than lines means that at
    // least two cuts loaded.
    EXPECT_LT(failed, all->Count());
}

TEST_F(GridIniLoad, OldFilesMakeOnlyTheCellsTheyHold) {
    // The counts describe ten thousand million positions, of which three are filled, among them
    // the first and the last valid one. Making an object for each position would not finish.
    ASSERT_TRUE(Load("[Grid]\nAbout=v2.20 x\nColCount=100000\nRowCount=100000\n"
                     "[0 0]\n0=a\n[99999 99999]\n0=b\n[5 7]\n0=c\n"));
    EXPECT_EQ(grid_->UsedCells->Count(), 3);
    EXPECT_EQ(grid_->GetAbsoluteCells(99999, 99999)->Value.AsString(), "b");
}

TEST_F(GridIniLoad, FixturesOfOldWriters) {
    const std::string dir = qvtest::TestData("/zurorova/");
    {
        SCOPED_TRACE("a file of a 2.x writer");
        // The fixtures are whole files and go through the file road, where the tests above use
        // short texts. Both load into the same grid, so the second also replaces what the first
        // left.
        ASSERT_TRUE(grid_->LoadFromIniFile(AnsiString(dir + "grid_v22500.ini")));
        EXPECT_EQ(grid_->GetColCount(), 4);
        EXPECT_EQ(grid_->UsedCells->Count(), 3);
        EXPECT_EQ(grid_->GetAbsoluteCells(1, 1)->Value.AsString(), "Name");
        EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(2, 2)->GetFormula()), "B2+1");
        EXPECT_TRUE(grid_->GetAbsoluteCells(3, 1)->GetCheckBoxChecked());
    }
    {
        SCOPED_TRACE("a file of a 3.4.3 writer");
        ASSERT_TRUE(grid_->LoadFromIniFile(AnsiString(dir + "grid_v34300.ini")));
        EXPECT_EQ(grid_->GetAbsoluteCells(1, 1)->GetHorizontalAlignment(), haCenter);
        EXPECT_FALSE(grid_->GetAbsoluteCells(1, 1)->GetWordWrap());
        EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(1, 1)->GetFormat()), "0.0");
        EXPECT_EQ(grid_->GetAbsoluteCells(2, 1)->Value.AsDouble(), 2.5);
    }
}

} // namespace
} // namespace zrtest

namespace zrtest {
namespace {

// A grid file of the largest counts whose value section holds `values`
// one-character texts down the second column.
std::string ManyValues(int values) {
    // The huge counts keep all row numbers used here inside the grid, so a refusal cannot come
    // from a position. Each line such as "1 300000=008x" makes one cell; 008 is the kind for text
    // and "x" the value.
    std::string text =
        std::string(kCurrent) + "AbsoluteColCount=134217725\nAbsoluteRowCount=134217725\n[Value]\n";
    for (int i = 1; i <= values; ++i) {
        text += "1 " + std::to_string(i) + "=008x\n";
    }
    return text;
}

TEST_F(GridIniLoad, CellsPastTheCeilingAreRefusedWithTheGridAsItWas) {
    // Lines of a dozen bytes that each make a cell take many times the
    // file: past the load's ceiling they are refused before the grid
    // changes, with a message that says what they would need.
    Populate(grid_);
    const std::string before = Describe(grid_);
    const std::string saved = Saved(grid_);
    std::string message;
    {
        // 16 << 20 is 16,777,216 bytes, which the message gives as 16.8 MB in decimal units. The
        // text of 300000 lines takes only about 4 MB, so it is the estimate for the cells that
        // passes the ceiling. The ceiling ends with this block, before the larger one below is
        // set.
        TLoadCeilingScope ceiling(int64_t(16) << 20);
        try {
            Load(ManyValues(300000));
        } catch (const EReadError& e) {
            message = e.Message.c_str();
        }
        // Only parts of the message are checked, since the amount needed depends on the size of
        // the objects in memory.
        EXPECT_NE(message.find("would need about"), std::string::npos) << message;
        EXPECT_NE(message.find("more than the 16.8 MB"), std::string::npos) << message;
        EXPECT_EQ(Describe(grid_), before);
        EXPECT_EQ(Saved(grid_), saved);

        // The same kind of file at a size its cells fit loads whole.
        ASSERT_TRUE(Load(ManyValues(5000)));
        EXPECT_EQ(grid_->GetAbsoluteColCount(), 134217725);
        EXPECT_EQ(grid_->UsedCells->Count(), 5000);
        EXPECT_EQ(grid_->GetAbsoluteCells(1, 5000)->Value.AsString(), "x");
    }
    // Under a ceiling with room the larger file opens too, whatever it
    // spends per byte of its text.
    TLoadCeilingScope ceiling(int64_t(1) << 30);
    // The very text that was refused above now loads with all its cells, so the refusal came from
    // the ceiling and not from the text.
    ASSERT_TRUE(Load(ManyValues(300000)));
    EXPECT_EQ(grid_->UsedCells->Count(), 300000);
    EXPECT_EQ(grid_->GetAbsoluteCells(1, 300000)->Value.AsString(), "x");
}

} // namespace
} // namespace zrtest
