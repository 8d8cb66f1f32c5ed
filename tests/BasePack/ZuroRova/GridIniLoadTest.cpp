// Loading grid files: the writer's version and its decoding rules, the row,
// column and cell sections of old and new writers, round trips through our
// writer, and files that fail, which leave the grid as it was.

#include "BasePack/ZuroRova/ZuroRovaIniFile.h"
#include "BasePack/ZuroRova/ZuroRovaIniLoad_p.h"
#include "ZuroRovaTestSupport.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/classlib/Services.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Locale.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zrtest {
namespace {

// The lines of a grid file as a list (the "\n" of the text end the lines).
std::unique_ptr<TStringList> Lines(const std::string& text) {
    auto list = std::make_unique<TStringList>();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        list->Add(AnsiString(line));
    }
    return list;
}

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
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.GetCanvas()->SetPixel(0, 0, 0x0000FF);
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.GetSize()));
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a grid holds, as far as a load changes it: counts, sizes, settings
// and every cell object with its value, formula and attributes.
std::string Describe(TZuroRova* g) {
    std::ostringstream s;
    s << "cols=" << g->GetColCount() << " rows=" << g->GetRowCount()
      << " abscols=" << g->GetAbsoluteColCount() << " absrows=" << g->GetAbsoluteRowCount()
      << " fixed=" << g->GetFixedCols() << "," << g->GetFixedRows()
      << " colobjs=" << g->UsedColumns->Count() << " rowobjs=" << g->UsedRows->Count()
      << " cells=" << g->UsedCells->Count() << " options=" << g->Options
      << " wrap=" << g->WordWrap << " tag=" << g->ExportTag.c_str()
      << " font=" << g->GetFont()->GetName().c_str() << " " << g->GetFont()->GetSize()
      << " defw=" << g->GetDefaultColWidth() << " defh=" << g->GetDefaultRowHeight() << "\n";
    for (int c = 0; c < g->GetColCount(); ++c) {
        s << g->GetColWidths(c) << " ";
    }
    s << "\n";
    for (int r = 0; r < std::min(g->GetRowCount(), 50); ++r) {
        s << g->GetRowHeights(r) << " ";
    }
    s << "\n";
    for (int i = 0; i < g->UsedCells->Count(); ++i) {
        TZuroRovaCell* cell = g->UsedCells->Cell(i);
        s << cell->AbsoluteNumber << "," << cell->AbsoluteRow << " span " << cell->AddCols << ","
          << cell->AddRows << " v=" << Utf8(cell->GetPlainText()) << " f=" << Utf8(cell->GetFormula())
          << " flags=" << cell->Flags << " hint=" << cell->GetHint().c_str()
          << " pic=" << (cell->GetGraphic() != nullptr) << "\n";
    }
    for (int i = 0; i < g->UsedColumns->Count(); ++i) {
        auto* col = static_cast<TZuroRovaColumn*>(g->UsedColumns->Items(i));
        s << "col " << col->AbsoluteNumber << " flags=" << col->Flags << " hidden=" << col->GetHidden()
          << " held=" << col->HeldWidth << " movable=" << col->Movable << "\n";
    }
    for (int i = 0; i < g->UsedRows->Count(); ++i) {
        auto* row = static_cast<TZuroRovaRow*>(g->UsedRows->Items(i));
        s << "row " << row->AbsoluteNumber << " hidden=" << row->GetHidden()
          << " held=" << row->HeldHeight << "\n";
    }
    return s.str();
}

class GridIniLoad : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        LayerTest::Init();
        TZuroRova::MarkedEditionTexts().clear();
    }
    void TearDown() override {
        TZuroRova::MarkedEditionTexts().clear();
        GridTest::TearDown();
        LayerTest::Reset();
    }

    bool Load(const std::string& text, TZuroRova* grid = nullptr) {
        auto list = Lines(text);
        return (grid ? grid : grid_)->LoadFromIniStrings(list.get());
    }

    // A grid holding values, a formula, a merge, a hidden column and own
    // sizes: what a failed load must leave alone.
    void Populate(TZuroRova* g) {
        g->SetColCount(6);
        g->SetRowCount(7);
        g->GetAbsoluteCells(1, 1)->SetValue(Variant(1.5));
        g->GetAbsoluteCells(2, 1)->SetValue(Variant(W("text")));
        g->GetAbsoluteCells(1, 2)->SetFormula(W("A1*2"));
        g->GetAbsoluteCells(3, 3)->SetHint("note");
        g->MergeHoriz(3, 4, 4, W(""));
        g->SetColWidths(2, 91);
        g->HideColumn(5);
    }
};

// ---------------------------------------------------------------------------

TEST_F(GridIniLoad, Smoke) {
    Populate(grid_);
    EXPECT_TRUE(Load("[Grid]\nAbout=v3.4.4.9 GCC Linux\nAbsoluteColCount=4\nAbsoluteRowCount=3\n"
                     "[Value]\n1 1=005 1.50000000000000E+0000\n"));
    EXPECT_EQ(Describe(grid_), "");
}

} // namespace
} // namespace zrtest
